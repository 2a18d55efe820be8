// Built into every program of the sanitizer configuration: the address
// sanitizer's defaults, which ASAN_OPTIONS still overrides name by name.
//
// intercept_tls_get_addr=0: with the interception on, the sanitizer records
// each block of thread-local data that the C library allocates for a library
// loaded at run time (the picture libraries' format modules, for instance).
// This C library allocates those blocks with malloc, which the sanitizer does
// not expect: for a block that happens to start 16 bytes into a page it
// takes the 16 bytes before it for the C library's own block header, and at
// exit the leak check scans an address made of them and dies ("Tracer caught
// signal 11"). Without it the leak check still reaches those blocks, through
// the thread's table of them.
extern "C" const char* __asan_default_options() {
    return "intercept_tls_get_addr=0";
}

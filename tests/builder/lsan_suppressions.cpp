// Leak reports to ignore in the sanitizer build: GIO keeps its file type
// database for the life of the process and never frees it.
extern "C" __attribute__((visibility("default"), used)) const char* __lsan_default_suppressions() {
    return "leak:libgio-2.0.so\n";
}

// Loads each library named on the command line and touches its thread-local
// block from the main thread, then ends: what the leak check at exit then
// scans is the subject of the test that runs this program.
#include <dlfcn.h>

#include <cstdio>

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        void* library = dlopen(argv[i], RTLD_NOW | RTLD_LOCAL);
        if (library == nullptr) {
            std::fprintf(stderr, "load_tls_module: %s\n", dlerror());
            return 2;
        }
        auto touch = reinterpret_cast<int (*)(int)>(dlsym(library, "touch_block"));
        if (touch == nullptr || touch(i) != 2 * static_cast<char>(i)) {
            std::fprintf(stderr, "load_tls_module: %s: no working touch_block\n", argv[i]);
            return 2;
        }
    }
    std::puts("loaded");
    return 0;
}

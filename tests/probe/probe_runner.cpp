// Loads a probe library the way the program does (by path, dlopen) and prints what its
// Test() returns, so that the probe can run inside a test's network namespace and as
// another user.
#include <dlfcn.h>

#include <cstdio>

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s LIBRARY\n", argv[0]);
        return 2;
    }
    void *library = ::dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        std::fprintf(stderr, "%s\n", ::dlerror());
        return 1;
    }
    using Entry = const char *(*)();
    auto test = reinterpret_cast<Entry>(::dlsym(library, "Test"));
    if (!test) {
        std::fprintf(stderr, "no Test in %s\n", argv[1]);
        return 1;
    }
    const char *text = test();
    if (!text)
        return 3;
    std::fputs(text, stdout);
    return 0;
}

// Planted under the name of a library a program needs, in a folder someone else handed over:
// if the program, started there, loads it, this file appears beside it.
#include <fcntl.h>
#include <unistd.h>

namespace {
__attribute__((constructor)) void sayItWasLoaded()
{
    const int file = ::open("planted-library-was-loaded", O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (file >= 0)
        ::close(file);
}
}  // namespace

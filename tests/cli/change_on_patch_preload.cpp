// Preloaded into marvek-scan by a test: the first time the patcher makes a
// file for a layer of the copy (memfd_create "marvek-patch"), the file named
// by MARVEK_TEST_CHANGE_STATE gets one more byte, as if the emulator saved
// into the state while --patch had it half read.

#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

extern "C" int memfd_create(const char* name, unsigned int flags)
{
    using Real = int (*)(const char*, unsigned int);
    static const Real real = reinterpret_cast<Real>(::dlsym(RTLD_NEXT, "memfd_create"));
    static bool changed = false;
    const char* state = std::getenv("MARVEK_TEST_CHANGE_STATE");
    if (!changed && state != nullptr && std::strcmp(name, "marvek-patch") == 0) {
        changed = true;
        const int fd = ::open(state, O_WRONLY | O_APPEND | O_CLOEXEC);
        if (fd >= 0) {
            const char byte = 0;
            (void)!::write(fd, &byte, 1);
            ::close(fd);
        }
    }
    return real(name, flags);
}

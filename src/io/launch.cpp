// launch.cpp - standard descriptors, SIGPIPE and SIGXFSZ on POSIX, the heap's growth with glibc.
//
// Cost and tests: see launch.hpp.
#include "io/launch.hpp"

#if !defined(_WIN32)
#include <cerrno>
#include <csignal>

#include <fcntl.h>
#endif
#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace zelk {

void settle_standard_streams()
{
#if !defined(_WIN32)
    // In order from 0, so that open() takes the number being filled: every lower one is open by then.
    const int modes[] = {O_WRONLY, O_RDONLY, O_RDONLY};
    // The root folder, for want of /dev/null, opened in a way that needs no permission on it where the
    // system has one: a chroot whose root is mode 0711 refuses to be read by a user other than root.
#if defined(O_PATH)
    const int root_mode = O_PATH;
#elif defined(O_SEARCH)
    const int root_mode = O_SEARCH;
#else
    const int root_mode = O_RDONLY;
#endif
    for (int fd = 0; fd <= 2; ++fd) {
        // The filler stays open for the life of the process. Without /dev/null (a bare chroot), the
        // root folder fails a write the same way (EBADF; and a read of standard input, which is never
        // read); where even that cannot be opened for lack of descriptors, no file of the run can be
        // opened either. A system that refuses the mode without permission still gets the read-only one.
        if (fcntl(fd, F_GETFD) == -1 && errno == EBADF && open("/dev/null", modes[fd]) < 0 &&
            open("/", root_mode) < 0 && root_mode != O_RDONLY)
            static_cast<void>(open("/", O_RDONLY));
    }
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);
#endif
}

void settle_heap()
{
#if defined(__GLIBC__)
    mallopt(M_TOP_PAD, 0);
#endif
}

} // namespace zelk

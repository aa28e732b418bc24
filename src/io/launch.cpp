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
    for (int fd = 0; fd <= 2; ++fd) {
        // The filler stays open for the life of the process. Without /dev/null (a bare chroot), the
        // root folder read-only fails a write the same way (and a read, EISDIR, of standard input,
        // which is never read); where even that cannot be opened for lack of descriptors, no file of
        // the run can be opened either.
        if (fcntl(fd, F_GETFD) == -1 && errno == EBADF && open("/dev/null", modes[fd]) < 0)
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

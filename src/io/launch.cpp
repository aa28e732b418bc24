// launch.cpp - standard descriptors, SIGPIPE and SIGXFSZ on POSIX, the heap's growth with glibc.
//
// Cost and tests: see launch.hpp.
#include "io/launch.hpp"

#if !defined(_WIN32)
#include <csignal>
#include <initializer_list>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>
#endif
#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace zelk {
#if !defined(_WIN32)
namespace launching {
namespace {

// Whether `fd` is open now that a filler for it has been `opened`, at the lowest free number (which
// is `fd` once every lower one is filled). The filler stays open for the life of the process, but
// only in its own place: one that took a higher number found `fd` open after all, one that took a
// lower number found a lower one that could not be filled, and both are closed again.
bool fills(int fd, int opened)
{
    if (opened >= 0 && opened != fd)
        close(opened);
    return opened >= fd;
}

} // namespace
} // namespace launching
#endif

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
        // Filled unless the probe shows it open: a sandbox may refuse the probe itself (EPERM), and
        // a descriptor that is then open after all keeps its file. Without /dev/null (a bare chroot),
        // the root folder fails a write the same way (EBADF; and a read of standard input, which is
        // never read); a system that refuses the mode without permission still gets the read-only
        // one. Where none can be had, the run's files are kept off the number as they are opened
        // (io/files_posix.cpp).
        if (fcntl(fd, F_GETFD) == -1 && !launching::fills(fd, open("/dev/null", modes[fd])) &&
            !launching::fills(fd, open("/", root_mode)) && root_mode != O_RDONLY)
            launching::fills(fd, open("/", O_RDONLY));
    }
    // Where a sandbox refuses to set the action, the signal is blocked instead, which fails the
    // write the same way (EPIPE, EFBIG) and leaves the signal pending; only where that is refused
    // too does its default stay.
    for (const int number : {SIGPIPE, SIGXFSZ}) {
        if (std::signal(number, SIG_IGN) == SIG_ERR) {
            sigset_t one;
            sigemptyset(&one);
            sigaddset(&one, number);
            sigprocmask(SIG_BLOCK, &one, nullptr);
        }
    }
#endif
}

void settle_heap()
{
#if defined(__GLIBC__)
    mallopt(M_TOP_PAD, 0);
#endif
}

} // namespace zelk

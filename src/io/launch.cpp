// launch.cpp - standard descriptors, SIGPIPE and SIGXFSZ, on POSIX.
//
// Cost and tests: see launch.hpp.
#include "io/launch.hpp"

#if !defined(_WIN32)
#include <cerrno>
#include <csignal>

#include <fcntl.h>
#endif

namespace zelk {

void settle_standard_streams()
{
#if !defined(_WIN32)
    // In order from 0, so that open() takes the number being filled: every lower one is open by then.
    const int modes[] = {O_WRONLY, O_RDONLY, O_RDONLY};
    for (int fd = 0; fd <= 2; ++fd) {
        // The filler stays open for the life of the process. Without /dev/null
        // (a bare chroot) there is nothing better to fill the gap with, and the run goes on.
        if (fcntl(fd, F_GETFD) == -1 && errno == EBADF)
            static_cast<void>(open("/dev/null", modes[fd]));
    }
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);
#endif
}

} // namespace zelk

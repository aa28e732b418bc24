// fail_shim.cpp - an LD_PRELOAD library that makes chosen stdio, stat, ftruncate, fallocate, open,
// fcntl and signal calls fail.
//
// /dev/full only shows a failure at the first write. To prove that a failure
// at any later point is caught too, the write-failure tests preload this
// library into the real program. It interposes fwrite, fflush and fclose,
// fstat and stat (whose failure, as a network or FUSE file system may give
// it, must stop the run rather than skip a check), ftruncate (the emptying of
// zelk.out, the cut after a failed write, and the space taken ahead given
// back), fallocate (the space taken ahead for zelk.out, which a full disk, a
// limit or a file system may refuse), open (of /dev/null, which a
// bare chroot lacks, and of its root folder, which a chroot of mode 0711 lets
// no other user read), and the calls that a sandbox's filter may refuse:
// fcntl (the probe of a standard descriptor, and the move of a run file off
// one), signal and sigprocmask. It leaves every call alone except those named by
//     ZELK_FAIL=CALL:TARGET:N    (e.g. fwrite:zelk.out:3, fclose:zelk.out:1, fflush:stdout:1, fstat:zelk.in:2)
// which fail with ENOSPC, as a full disk would (fstat, stat and ftruncate:
// with EIO; open of /dev/null: with ENOENT, of "/": with EACCES, and only an
// open that would read it; open_path, an open of "/" with O_PATH: with EPERM;
// fcntl: with EPERM for a standard descriptor, EMFILE for a file; signal and
// sigprocmask: with EPERM; fallocate under the names fallocate/ENOSPC,
// fallocate/EFBIG and fallocate/EOPNOTSUPP: with that error, ENOSPC after
// taking the first half of the range, as a disk that fills meanwhile does).
// N is the count of the call on its target, or "*"
// for every call; several rules are separated by commas. TARGET is "stdout"
// or a file name that the stream's path ends with (zelk.out; for fstat, stat,
// ftruncate, fallocate and fcntl also zelk.in); for fstat also "stdout" and "stderr"
// (descriptors 1 and 2, whatever file they are), for fcntl "stdin", "stdout"
// and "stderr" (F_GETFD of descriptors 0, 1 and 2) or a file (F_DUPFD_CLOEXEC
// of it); for open and open_path, "/dev/null" or "/"; for signal, the signal
// whose action is set to be ignored ("SIGPIPE", "SIGXFSZ"); for sigprocmask,
// a signal in a set that SIG_BLOCK would add ("SIGPIPE", "SIGXFSZ", "SIGTERM").
// A refused sigprocmask leaves in the old set an empty one, as what a set
// never saved holds may well be. With ZELK_COUNT=PATH set, it writes how many
// stdio calls of each kind reached each target to PATH when the program ends,
// so that a test can aim at the last block, and for zelk.out also how many
// fallocate and ftruncate calls reached it. fstat and stat are functions of their own in
// glibc from 2.33 on; before, the shim cannot reach them.
//
// Used only by tests/write_failure_test.cpp, tests/identity_failure_test.cpp,
// tests/output_space_test.cpp and tests/e2e_test.cpp; the program itself has no seam.
#ifndef _GNU_SOURCE
#define _GNU_SOURCE
#endif
#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>
#include <utility>

#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

struct Counts {
    unsigned long fwrite = 0, fflush = 0, fclose = 0, fstat = 0, stat = 0, ftruncate = 0, fallocate = 0, open = 0,
                  open_path = 0, fcntl = 0, signal = 0, sigprocmask = 0;
};

Counts zelk_out_counts, zelk_in_counts, stdin_counts, stdout_counts, stderr_counts, dev_null_counts, root_counts,
    sigpipe_counts, sigxfsz_counts, sigterm_counts;

bool ends_with(const std::string& path, const char* name)
{
    const std::string end = name;
    return path == end || (path.size() > end.size() && path.compare(path.size() - end.size() - 1, std::string::npos,
                                                                     "/" + end) == 0);
}

// Which target a path is, if any.
Counts* target_of(const char* path)
{
    if (ends_with(path, "zelk.out"))
        return &zelk_out_counts;
    return ends_with(path, "zelk.in") ? &zelk_in_counts : nullptr;
}

// Which file target a descriptor is, if any.
Counts* file_target_of(int fd)
{
    char link[64], path[4096];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t n = readlink(link, path, sizeof path - 1);
    if (n <= 0)
        return nullptr;
    path[n] = '\0';
    return target_of(path);
}

// Which target a stream is, if any.
Counts* target_of(std::FILE* stream)
{
    if (stream == nullptr)
        return nullptr;
    if (stream == stdout)
        return &stdout_counts;
    Counts* target = file_target_of(fileno(stream));
    return target == &zelk_out_counts ? target : nullptr;
}

// Which target a descriptor is for fstat: the standard output and error by their numbers.
Counts* fstat_target_of(int fd)
{
    return fd == 1 ? &stdout_counts : fd == 2 ? &stderr_counts : file_target_of(fd);
}

// Whether this call (the count-th of its kind on its target) is one to fail.
bool chosen(const char* call, const Counts* target, unsigned long count)
{
    const char* rules = std::getenv("ZELK_FAIL");
    if (rules == nullptr || target == nullptr)
        return false;
    const char* name = target == &stdin_counts      ? "stdin"
                       : target == &stdout_counts   ? "stdout"
                       : target == &stderr_counts   ? "stderr"
                       : target == &dev_null_counts ? "/dev/null"
                       : target == &root_counts     ? "/"
                       : target == &sigpipe_counts  ? "SIGPIPE"
                       : target == &sigxfsz_counts  ? "SIGXFSZ"
                       : target == &sigterm_counts  ? "SIGTERM"
                       : target == &zelk_in_counts  ? "zelk.in"
                                                    : "zelk.out";
    const std::string aim = std::string{call} + ":" + name + ":";
    const std::string list = rules;
    for (std::size_t start = 0; start <= list.size();) {
        const std::size_t end = std::min(list.find(',', start), list.size());
        const std::string rule = list.substr(start, end - start);
        if (rule == aim + "*" || rule == aim + std::to_string(count))
            return true;
        start = end + 1;
    }
    return false;
}

template <class F>
F next(const char* name)
{
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

// Under 64-bit file offsets (the build defines _FILE_OFFSET_BITS=64) glibc's headers give the calls
// that take an offset or a struct stat the names of their 64-bit forms: the program calls fstat64,
// and the fstat below is defined as fstat64. The real one is found under that name too, as on
// 32-bit systems the other is the call with 32-bit offsets. On 64-bit glibc both name one function.
template <class F>
F next_with_offsets(const char* name)
{
#if defined(__USE_FILE_OFFSET64)
    return next<F>((std::string{name} + "64").c_str());
#else
    return next<F>(name);
#endif
}

__attribute__((destructor)) void write_counts()
{
    const char* path = std::getenv("ZELK_COUNT");
    if (path == nullptr)
        return;
    char text[256];
    const int n = std::snprintf(text, sizeof text, "zelk.out %lu %lu %lu %lu %lu\nstdout %lu %lu %lu\n",
                                zelk_out_counts.fwrite, zelk_out_counts.fflush, zelk_out_counts.fclose,
                                zelk_out_counts.fallocate, zelk_out_counts.ftruncate, stdout_counts.fwrite,
                                stdout_counts.fflush, stdout_counts.fclose);
    const int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd >= 0) {
        if (write(fd, text, static_cast<std::size_t>(n)) != n)
            std::abort();
        close(fd);
    }
}

} // namespace

extern "C" std::size_t fwrite(const void* data, std::size_t size, std::size_t count, std::FILE* stream)
{
    static const auto real = next<std::size_t (*)(const void*, std::size_t, std::size_t, std::FILE*)>("fwrite");
    Counts* target = target_of(stream);
    if (target && chosen("fwrite", target, ++target->fwrite)) {
        errno = ENOSPC;
        return 0;
    }
    return real(data, size, count, stream);
}

extern "C" int fflush(std::FILE* stream)
{
    static const auto real = next<int (*)(std::FILE*)>("fflush");
    Counts* target = target_of(stream);
    if (target && chosen("fflush", target, ++target->fflush)) {
        errno = ENOSPC;
        return EOF;
    }
    return real(stream);
}

extern "C" int fclose(std::FILE* stream)
{
    static const auto real = next<int (*)(std::FILE*)>("fclose");
    Counts* target = target_of(stream);
    const bool fail = target && chosen("fclose", target, ++target->fclose);
    const int result = real(stream);
    if (fail) {
        errno = ENOSPC;
        return EOF;
    }
    return result;
}

extern "C" int fstat(int fd, struct stat* status) noexcept
{
    static const auto real = next_with_offsets<int (*)(int, struct stat*)>("fstat");
    Counts* target = fstat_target_of(fd);
    if (target && chosen("fstat", target, ++target->fstat)) {
        errno = EIO;
        return -1;
    }
    return real(fd, status);
}

extern "C" int stat(const char* path, struct stat* status) noexcept
{
    static const auto real = next_with_offsets<int (*)(const char*, struct stat*)>("stat");
    Counts* target = target_of(path);
    if (target && chosen("stat", target, ++target->stat)) {
        errno = EIO;
        return -1;
    }
    return real(path, status);
}

extern "C" int ftruncate(int fd, off_t length) noexcept
{
    static const auto real = next_with_offsets<int (*)(int, off_t)>("ftruncate");
    Counts* target = file_target_of(fd);
    if (target && chosen("ftruncate", target, ++target->ftruncate)) {
        errno = EIO;
        return -1;
    }
    return real(fd, length);
}

extern "C" int fallocate(int fd, int mode, off_t offset, off_t length)
{
    static const auto real = next_with_offsets<int (*)(int, int, off_t, off_t)>("fallocate");
    Counts* target = file_target_of(fd);
    if (target) {
        const unsigned long count = ++target->fallocate;
        for (const auto& [call, error] : {std::pair{"fallocate/ENOSPC", ENOSPC}, std::pair{"fallocate/EFBIG", EFBIG},
                                          std::pair{"fallocate/EOPNOTSUPP", EOPNOTSUPP}}) {
            if (!chosen(call, target, count))
                continue;
            if (error == ENOSPC && length / 2 > 0)
                real(fd, mode, offset, length / 2);
            errno = error;
            return -1;
        }
    }
    return real(fd, mode, offset, length);
}

extern "C" int open(const char* path, int flags, ...)
{
    static const auto real = next_with_offsets<int (*)(const char*, int, ...)>("open");
    mode_t mode = 0;
    if (flags & O_CREAT) {
        va_list rest;
        va_start(rest, flags);
        mode = static_cast<mode_t>(va_arg(rest, unsigned));
        va_end(rest);
    }
    // The root folder refuses to be read, not to be opened for its path alone: that only a sandbox refuses.
    Counts* target = std::strcmp(path, "/dev/null") == 0 ? &dev_null_counts
                     : std::strcmp(path, "/") == 0       ? &root_counts
                                                         : nullptr;
    if (target && (flags & O_PATH) && chosen("open_path", target, ++target->open_path)) {
        errno = EPERM;
        return -1;
    }
    if (target && !(flags & O_PATH) && chosen("open", target, ++target->open)) {
        errno = target == &root_counts ? EACCES : ENOENT;
        return -1;
    }
    return real(path, flags, mode);
}

// The probe of a standard descriptor, as a filter that allows only some commands refuses it; the move
// of a run file off a standard descriptor's number, as when no number above 2 is left.
extern "C" int fcntl(int fd, int command, ...)
{
    static const auto real = next_with_offsets<int (*)(int, int, ...)>("fcntl");
    va_list rest;
    va_start(rest, command);
    void* const argument = va_arg(rest, void*);
    va_end(rest);
    Counts* const standard = fd == 0 ? &stdin_counts : fd == 1 ? &stdout_counts : fd == 2 ? &stderr_counts : nullptr;
    Counts* const target = command == F_GETFD           ? standard
                           : command == F_DUPFD_CLOEXEC ? file_target_of(fd)
                                                        : nullptr;
    if (target && chosen("fcntl", target, ++target->fcntl)) {
        errno = command == F_GETFD ? EPERM : EMFILE;
        return -1;
    }
    return real(fd, command, argument);
}

extern "C" sighandler_t signal(int number, sighandler_t action) noexcept
{
    static const auto real = next<sighandler_t (*)(int, sighandler_t)>("signal");
    Counts* target = number == SIGPIPE ? &sigpipe_counts : number == SIGXFSZ ? &sigxfsz_counts : nullptr;
    if (target && action == SIG_IGN && chosen("signal", target, ++target->signal)) {
        errno = EPERM;
        return SIG_ERR;
    }
    return real(number, action);
}

extern "C" int sigprocmask(int how, const sigset_t* set, sigset_t* before) noexcept
{
    static const auto real = next<int (*)(int, const sigset_t*, sigset_t*)>("sigprocmask");
    for (const auto& [number, target] : {std::pair{SIGPIPE, &sigpipe_counts}, std::pair{SIGXFSZ, &sigxfsz_counts},
                                         std::pair{SIGTERM, &sigterm_counts}}) {
        if (how == SIG_BLOCK && set && sigismember(set, number) == 1 &&
            chosen("sigprocmask", target, ++target->sigprocmask)) {
            if (before)
                sigemptyset(before);
            errno = EPERM;
            return -1;
        }
    }
    return real(how, set, before);
}

// fail_shim.cpp - an LD_PRELOAD library that makes chosen stdio calls fail.
//
// /dev/full only shows a failure at the first write. To prove that a failure
// at any later point is caught too, the write-failure tests preload this
// library into the real program. It interposes fwrite, fflush and fclose and
// leaves every call alone except the one named by
//     ZELK_FAIL=CALL:TARGET:N    (e.g. fwrite:zelk.out:3, fclose:zelk.out:1, fflush:stdout:1)
// which fails with ENOSPC, as a full disk would. TARGET is "stdout" or a file
// name that the stream's path ends with. With ZELK_COUNT=PATH set, it writes
// how many calls of each kind reached each target to PATH when the program
// ends, so that a test can aim at the last block.
//
// Used only by tests/write_failure_test.cpp; the program itself has no seam.
#ifndef _GNU_SOURCE
#define _GNU_SOURCE
#endif
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

namespace {

struct Counts {
    unsigned long fwrite = 0, fflush = 0, fclose = 0;
};

Counts zelk_out_counts, stdout_counts;

// Which target a stream is, if any.
Counts* target_of(std::FILE* stream)
{
    if (stream == nullptr)
        return nullptr;
    if (stream == stdout)
        return &stdout_counts;
    char link[64], path[4096];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fileno(stream));
    const ssize_t n = readlink(link, path, sizeof path - 1);
    if (n <= 0)
        return nullptr;
    path[n] = '\0';
    const std::string name = path;
    return name.size() >= 9 && name.compare(name.size() - 9, 9, "/zelk.out") == 0 ? &zelk_out_counts : nullptr;
}

// Whether this call (the count-th of its kind on its target) is the one to fail.
bool chosen(const char* call, const Counts* target, unsigned long count)
{
    const char* rule = std::getenv("ZELK_FAIL");
    if (rule == nullptr || target == nullptr)
        return false;
    const std::string wanted = std::string{call} + ":" + (target == &stdout_counts ? "stdout" : "zelk.out") + ":" +
                               std::to_string(count);
    return wanted == rule;
}

template <class F>
F next(const char* name)
{
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

__attribute__((destructor)) void write_counts()
{
    const char* path = std::getenv("ZELK_COUNT");
    if (path == nullptr)
        return;
    char text[256];
    const int n = std::snprintf(text, sizeof text, "zelk.out %lu %lu %lu\nstdout %lu %lu %lu\n", zelk_out_counts.fwrite,
                                zelk_out_counts.fflush, zelk_out_counts.fclose, stdout_counts.fwrite,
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

// files_posix.cpp - zelk.in and zelk.out on POSIX systems: zelk.in read from
// its descriptor, zelk.out written through unbuffered stdio with the
// terminating signals held, its space taken ahead of the writes on ext4, and
// cut back to its last whole line after a failed write, identities from fstat
// and stat.
//
// Cost: see files.hpp; holding the signals is two sigprocmask calls per
// block, taking space one fallocate call per 4 MiB of answers. Tested: see
// files.hpp.
#include "io/files.hpp"

#include "io/fault.hpp"

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <cstdio>
#include <limits>
#include <new>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#if defined(__linux__)
#include <linux/magic.h>
#include <sys/vfs.h>
#endif

namespace zelk {
namespace posix {

// zelk.in, zelk.out and a log that a standard stream is appended to may be past 2 GiB, which
// 32-bit glibc reaches only with _FILE_OFFSET_BITS=64 (the build and the one file define it).
static_assert(sizeof(off_t) >= 8, "files past 2 GiB need 64-bit offsets: compile with -D_FILE_OFFSET_BITS=64");

namespace {

// Gives up a file whose descriptor is open: the reason is the failure's, not the close's.
[[noreturn]] void abandon(int fd, const char* action, const std::string& name)
{
    const int error = errno;
    ::close(fd);
    throw io_fault(action, name, error);
}

// A run file's descriptor kept off the standard numbers, one of which is free only where
// io/launch.cpp could fill it with nothing: there the console line or a message would land in the
// file. Moved above them, and the number it took freed again; -1, the file closed and errno set, if it
// cannot be moved.
int above_standard(int fd)
{
    if (fd < 0 || fd > 2)
        return fd;
    const int moved = fcntl(fd, F_DUPFD_CLOEXEC, 3);
    // A limit on descriptors that leaves no number above 2 is told by EINVAL: there is none left.
    const int error = errno == EINVAL ? EMFILE : errno;
    ::close(fd);
    if (moved < 0)
        errno = error;
    return moved;
}

FileIdentity identity_of(const struct stat& status)
{
    return {static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino)};
}

// The signals whose default action ends the process without a core dump, which the kernel lets stop
// a write to a file at a page boundary and so leave a line cut in two: a user's or a supervisor's
// (Ctrl-C, kill, a closed terminal), a judge's wall-clock timer, the profiling timers, the user
// signals, the real-time ones. Ctrl-\ too, as it always was, though a core-dumping signal lets a
// write finish first. SIGPIPE and SIGXFSZ are ignored, or blocked, from start-up. The program's own
// faults (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT) are never held: what a blocked one does when the
// program raises it is undefined.
sigset_t ending_signals()
{
    sigset_t set;
    sigemptyset(&set);
    for (const int number : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGALRM, SIGUSR1, SIGUSR2, SIGPROF, SIGVTALRM})
        sigaddset(&set, number);
#if defined(SIGIO)
    sigaddset(&set, SIGIO);
#endif
#if defined(SIGPOLL)
    sigaddset(&set, SIGPOLL);
#endif
#if defined(SIGPWR)
    sigaddset(&set, SIGPWR);
#endif
#if defined(SIGSTKFLT)
    sigaddset(&set, SIGSTKFLT);
#endif
#if defined(SIGLOST)
    sigaddset(&set, SIGLOST);
#endif
#if defined(SIGRTMIN) && defined(SIGRTMAX)
    for (int number = SIGRTMIN; number <= SIGRTMAX; ++number)
        sigaddset(&set, number);
#endif
    return set;
}

// Holds those signals for its lifetime. One that came meanwhile is delivered at the end, and ends the
// process as it would have. Where the system refuses to block them (a sandbox's filter), the write
// goes on unheld, and no mask is restored: none was saved, and what a launcher blocked stays blocked.
class TerminationHeld {
public:
    TerminationHeld()
    {
        static const sigset_t held = ending_signals();
        saved_ = sigprocmask(SIG_BLOCK, &held, &before_) == 0;
    }
    ~TerminationHeld()
    {
        if (saved_)
            sigprocmask(SIG_SETMASK, &before_, nullptr);
    }
    TerminationHeld(const TerminationHeld&) = delete;
    TerminationHeld& operator=(const TerminationHeld&) = delete;

private:
    sigset_t before_;
    bool saved_;
};

// Space for zelk.out is taken ahead of its writes in steps of kAheadStep, and only once the answers
// pass kAheadFrom: giving back what is left past the end at close costs a fixed 0.07 ms, which a
// zelk.out of a few megabytes does not earn back, and a small run makes the system calls it always
// made. Each step may become an extent of its own, and past the four that an ext4 inode holds the
// file needs a block for its extent tree: in steps of 1 MiB the 11 MB of answers of 10^6 queries of
// zero wide took 6 extents and that block, in steps of 4 MiB 3. A run that is killed leaves at most
// one step's space taken past zelk.out's end.
constexpr std::uint64_t kAheadStep = std::uint64_t{1} << 22;
constexpr std::uint64_t kAheadFrom = std::uint64_t{1} << 22;

// Whether space taken ahead pays on the file system that holds `fd`. On ext4 a file's new blocks are
// otherwise reserved block by block as they are written (delayed allocation): a write of 2 MB into
// space taken before took 0.53 of its time. On tmpfs taking space zeroes the pages that the writes
// then fill, and on XFS and btrfs it took longer too (docs/performance.md); on every other file
// system it is not tried.
bool ahead_pays(int fd)
{
#if defined(__linux__)
    struct statfs system {};
    return fstatfs(fd, &system) == 0 && system.f_type == EXT4_SUPER_MAGIC;
#else
    static_cast<void>(fd);
    return false;
#endif
}

// How far zelk.out may grow: space past the file size limit could never be written.
std::uint64_t size_limit()
{
    struct rlimit limit {};
    if (getrlimit(RLIMIT_FSIZE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return std::numeric_limits<std::uint64_t>::max();
    return static_cast<std::uint64_t>(limit.rlim_cur);
}

// Space from `from` to `to` in the file, its length kept: the file's bytes are not touched.
bool take_space(int fd, std::uint64_t from, std::uint64_t to)
{
#if defined(__linux__)
    return fallocate(fd, FALLOC_FL_KEEP_SIZE, static_cast<off_t>(from), static_cast<off_t>(to - from)) == 0;
#else
    static_cast<void>(fd), static_cast<void>(from), static_cast<void>(to);
    return false;
#endif
}

} // namespace
} // namespace posix

// A zelk.in that cannot be kept off the standard numbers is told as one that cannot be opened.
InputFile::InputFile(const char* path)
    : Source{path}, fd_{posix::above_standard(::open(path, O_RDONLY | O_CLOEXEC))}, open_error_{fd_ >= 0 ? 0 : errno}
{
}

std::size_t InputFile::read(char* into, std::size_t capacity)
{
    if (fd_ < 0)
        throw io_fault("open", name(), open_error_);
    for (;;) {
        const ssize_t n = ::read(fd_, into, capacity);
        if (n >= 0)
            return static_cast<std::size_t>(n);
        if (errno != EINTR)
            throw io_fault("read", name(), errno);
    }
}

void InputFile::close()
{
    // Nothing written can be lost by closing an input, so its result has nothing to report.
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
}

std::optional<FileIdentity> InputFile::identity() const
{
    if (fd_ < 0)
        return std::nullopt;
    struct stat status {};
    if (fstat(fd_, &status) != 0)
        throw io_fault("stat", name(), errno);
    return posix::identity_of(status);
}

// A path that leads to no file (nothing there, a loop of links, a link through a file or to a name
// too long) is none: no stream can be that file. A folder on the way that cannot be searched is a
// fault, as the file may be there.
std::optional<FileIdentity> identity_at(const std::string& path)
{
    struct stat status {};
    if (stat(path.c_str(), &status) == 0)
        return posix::identity_of(status);
    if (errno != ENOENT && errno != ELOOP && errno != ENOTDIR && errno != ENAMETOOLONG)
        throw io_fault("stat", path, errno);
    return std::nullopt;
}

// Opened without O_TRUNC, so that it can be compared with zelk.in and the standard streams before
// anything of it is lost. zelk.in's identity is read first, so that a failure to read it leaves
// no zelk.out behind. One that cannot be kept off the standard numbers is told as one that cannot be
// created, before anything is written.
void OutputFile::open()
{
    const std::optional<FileIdentity> input = input_.identity();
    const int fd = posix::above_standard(::open(name().c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666));
    if (fd < 0)
        throw io_fault("create", name(), errno);
    struct stat status {};
    if (fstat(fd, &status) != 0)
        posix::abandon(fd, "stat", name());
    try {
        refuse_to_empty(input, posix::identity_of(status));
    } catch (...) {
        ::close(fd);
        throw;
    }
    // Only a regular file has a length to cut: a device or a FIFO is written as it is, as O_TRUNC would
    // leave it. An empty one, as a new one is, is not cut either: ext4 writes out at close a file that
    // was cut to nothing and written again, which makes the close, and an exit by a signal, wait.
    // The stream first, so that a lack of memory for it, which is told as such, leaves the old
    // zelk.out whole, as any other lack of memory before zelk.out is created does.
    file_ = fdopen(fd, "w");
    if (!file_) {
        if (errno == ENOMEM) {
            ::close(fd);
            throw std::bad_alloc{};
        }
        posix::abandon(fd, "create", name());
    }
    std::setvbuf(file_, nullptr, _IONBF, 0);
    regular_ = S_ISREG(status.st_mode);
    if (regular_ && status.st_size != 0 && ftruncate(fd, 0) != 0) {
        const int error = errno;
        std::fclose(file_);
        file_ = nullptr;
        throw io_fault("create", name(), error);
    }
}

std::optional<FileIdentity> StandardStream::identity() const
{
    struct stat status {};
    if (fstat(fileno(stream_), &status) != 0) {
        if (errno == EBADF)
            return std::nullopt;
        throw io_fault("stat", name(), errno);
    }
    if (!S_ISREG(status.st_mode))
        return std::nullopt;
    return posix::identity_of(status);
}

OutputFile::~OutputFile()
{
    if (file_)
        std::fclose(file_);
}

// Decided once, at the first write that passes kAheadFrom: a regular zelk.out on a file system where
// it pays. Refused once (a full disk, a file system or a file that has no such call, a limit), it is
// never asked again, and whatever the refused call took is given back: the writes then find the
// space that they find without it, and fail where they would have failed.
void OutputFile::take_ahead(std::size_t size)
{
    const std::uint64_t end = written_ + size;
    if (end <= taken_ || end <= posix::kAheadFrom || ahead_ == Ahead::never)
        return;
    if (ahead_ == Ahead::undecided) {
        ahead_ = regular_ && posix::ahead_pays(fileno(file_)) ? Ahead::taking : Ahead::never;
        ahead_limit_ = ahead_ == Ahead::taking ? posix::size_limit() : 0;
        if (ahead_ == Ahead::never)
            return;
    }
    // The first step takes the space of the answers before it too, which ext4 would otherwise place
    // apart when it writes them out: zelk.out is then fewer extents (2 against 3 for 11 MB).
    const std::uint64_t from = taken_;
    const std::uint64_t to = std::min(std::max(end, written_ + posix::kAheadStep), ahead_limit_);
    if (to <= from)
        return;
    if (posix::take_space(fileno(file_), from, to)) {
        taken_ = to;
        return;
    }
    ahead_ = Ahead::never;
    taken_ = std::max(taken_, to); // a refused call may have taken part of its range
    give_back(written_);
}

// Cutting a file to its own length frees what lies past its end and leaves its bytes as they are. A
// failure leaves only that space taken, as a kill would: nothing to report.
void OutputFile::give_back(std::uint64_t end)
{
    if (taken_ > end)
        static_cast<void>(ftruncate(fileno(file_), static_cast<off_t>(end)));
    taken_ = 0;
}

// A device or a FIFO is written with the signals free: its write can wait for as long as its reader
// pleases, and Ctrl-C must still end that wait. A failed write is cut back before they are let go,
// and the space taken past what it kept given back. The cut is made, and its failure found, before
// the message is formed, which may need memory.
void OutputFile::write(std::string_view bytes)
{
    assert(file_ && "zelk.out is written only between open() and close()");
    take_ahead(bytes.size());
    std::optional<posix::TerminationHeld> held;
    if (regular_)
        held.emplace();
    errno = 0;
    const std::size_t reached = std::fwrite(bytes.data(), 1, bytes.size(), file_);
    if (reached == bytes.size() && std::fflush(file_) == 0) {
        written_ += reached;
        return;
    }
    const int error = errno;
    failed_ = true;
    const std::optional<std::uint64_t> end = whole_lines_end(bytes, reached);
    const bool cut_failed = end && ftruncate(fileno(file_), static_cast<off_t>(*end)) != 0;
    const int cut_error = cut_failed ? errno : 0;
    if (!end)
        give_back(written_ + reached); // a cut gives back what lies past it too; a failed one is told
    taken_ = 0;
    Fault fault = io_fault("write to", name(), error);
    if (cut_failed)
        fault.message += std::string{"; cannot cut it back to its last whole line: "} + errno_reason(cut_error);
    throw fault;
}

void OutputFile::close()
{
    if (file_)
        give_back(written_);
    std::FILE* file = file_;
    file_ = nullptr;
    errno = 0;
    // After a failed write the loss is already reported; closing only releases the file.
    if (file && std::fclose(file) != 0 && !failed_)
        throw io_fault("close", name(), errno);
}

} // namespace zelk

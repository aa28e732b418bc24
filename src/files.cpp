// files.cpp - the POSIX files behind the Source and Sink interfaces, and what
// every platform shares: the standard streams through stdio, and which files
// are compared with which before zelk.out is emptied.
//
// Cost and tests: see files.hpp.
#include "files.hpp"

#include "fault.hpp"

#include <algorithm>
#include <cerrno>

#if !defined(_WIN32)
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace zelk {
namespace {

// fwrite and fflush, each checked; errno is cleared first so that a reason found afterwards belongs to this write.
void put(std::FILE* stream, std::string_view bytes, const std::string& name)
{
    errno = 0;
    if (std::fwrite(bytes.data(), 1, bytes.size(), stream) != bytes.size() || std::fflush(stream) != 0)
        throw io_fault("write to", name, errno);
}

// Two known identities that are equal: a stream whose identity is unknown is no regular file.
bool same(const std::optional<FileIdentity>& one, const std::optional<FileIdentity>& other)
{
    return one && other && *one == *other;
}

#if !defined(_WIN32)
// Gives up a file whose descriptor is open: the reason is the failure's, not the close's.
[[noreturn]] void abandon(int fd, const char* action, const std::string& name)
{
    const int error = errno;
    ::close(fd);
    throw io_fault(action, name, error);
}

FileIdentity identity_of(const struct stat& status)
{
    return {static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino)};
}

// After a write that failed part way (a full disk, the file size limit), cuts the file back to the
// last line end that reached it, as each block ends at one. Only a regular file has a length to cut;
// if the cut itself fails, the failed write is already being reported and nothing more can be done.
void keep_whole_lines(int fd, std::uint64_t before, std::string_view block)
{
    struct stat status {};
    if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode))
        return;
    const auto size = static_cast<std::uint64_t>(status.st_size);
    if (size <= before)
        return;
    const std::size_t reached = static_cast<std::size_t>(std::min<std::uint64_t>(size - before, block.size()));
    const std::size_t last = block.substr(0, reached).rfind('\n');
    const std::uint64_t keep = before + (last == std::string_view::npos ? 0 : last + 1);
    if (keep < size) {
        [[maybe_unused]] const int cut = ftruncate(fd, static_cast<off_t>(keep));
    }
}
#endif

} // namespace

#if !defined(_WIN32)

InputFile::InputFile(const char* path) : Source{path}, fd_{::open(path, O_RDONLY | O_CLOEXEC)}, open_error_{fd_ >= 0 ? 0 : errno}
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
    return identity_of(status);
}

std::optional<FileIdentity> OutputFile::existing_identity() const
{
    struct stat status {};
    if (stat(name().c_str(), &status) == 0)
        return identity_of(status);
    if (errno != ENOENT)
        throw io_fault("stat", name(), errno);
    return std::nullopt;
}

// Opened without O_TRUNC, so that it can be compared with zelk.in and the standard streams before
// anything of it is lost. zelk.in's identity is read first, so that a failure to read it leaves
// no zelk.out behind.
void OutputFile::open()
{
    const std::optional<FileIdentity> input = input_.identity();
    const int fd = ::open(name().c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0)
        throw io_fault("create", name(), errno);
    struct stat status {};
    if (fstat(fd, &status) != 0)
        abandon(fd, "stat", name());
    try {
        refuse_to_empty(input, identity_of(status));
    } catch (...) {
        ::close(fd);
        throw;
    }
    // Only a regular file has a length to cut: a device or a FIFO is written as it is, as O_TRUNC would leave it.
    if (S_ISREG(status.st_mode) && ftruncate(fd, 0) != 0)
        abandon(fd, "create", name());
    file_ = fdopen(fd, "w");
    if (!file_)
        abandon(fd, "create", name());
    std::setvbuf(file_, nullptr, _IONBF, 0);
}

std::optional<FileIdentity> StandardStream::identity() const
{
    struct stat status {};
    if (fstat(fileno(stream_), &status) != 0 || !S_ISREG(status.st_mode))
        return std::nullopt;
    return identity_of(status);
}

#endif

InputFile::~InputFile() { close(); }

OutputFile::OutputFile(const char* path, const InputFile& input, const StandardStream& console,
                       StandardStream& errors)
    : Sink{path}, input_{input}, console_{console}, errors_{errors}
{
}

void OutputFile::prepare()
{
    const std::optional<FileIdentity> input = input_.identity();
    // zelk.out as it is now matters only where a standard stream could be it; none yet is no fault.
    std::optional<FileIdentity> output;
    if (console_.identity() || errors_.identity())
        output = existing_identity();
    refuse_shared(input, output);
}

// Standard error first, so that a message is never written into one of the two files; then
// standard output. Each with zelk.in, then with zelk.out.
void OutputFile::refuse_shared(const std::optional<FileIdentity>& input, const std::optional<FileIdentity>& output)
{
    const auto refusal = [](const StandardStream& stream, const std::string& file) {
        return Fault{Status::io_failure, stream.name() + " is the same file as " + file};
    };
    const std::optional<FileIdentity> errors = errors_.identity();
    if (same(errors, input) || same(errors, output)) {
        errors_.silence();
        throw refusal(errors_, same(errors, input) ? input_.name() : name());
    }
    const std::optional<FileIdentity> console = console_.identity();
    if (same(console, input))
        throw refusal(console_, input_.name());
    if (same(console, output))
        throw refusal(console_, name());
}

// The standard streams first, as at start-up, so that a message never lands in zelk.out.
void OutputFile::refuse_to_empty(const std::optional<FileIdentity>& input, const FileIdentity& output)
{
    refuse_shared(input, output);
    if (input == output)
        throw Fault{Status::io_failure, name() + " is the same file as " + input_.name()};
}

#if !defined(_WIN32)
OutputFile::~OutputFile()
{
    if (file_)
        std::fclose(file_);
}

void OutputFile::write(std::string_view bytes)
{
    try {
        put(file_, bytes, name());
    } catch (...) {
        failed_ = true;
#if !defined(_WIN32)
        keep_whole_lines(fileno(file_), written_, bytes);
#endif
        throw;
    }
    written_ += bytes.size();
}

void OutputFile::close()
{
    std::FILE* file = file_;
    file_ = nullptr;
    errno = 0;
    // After a failed write the loss is already reported; closing only releases the file.
    if (file && std::fclose(file) != 0 && !failed_)
        throw io_fault("close", name(), errno);
}
#endif

void StandardStream::write(std::string_view bytes)
{
    if (!silent_)
        put(stream_, bytes, name());
}

} // namespace zelk

// files_posix.cpp - zelk.in and zelk.out on POSIX systems: zelk.in read from
// its descriptor, zelk.out written through unbuffered stdio and cut back to its
// last whole line after a failed write, identities from fstat and stat.
//
// Cost and tests: see files.hpp.
#include "io/files.hpp"

#include "io/fault.hpp"

#include <algorithm>
#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zelk {
namespace {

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

} // namespace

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

OutputFile::~OutputFile()
{
    if (file_)
        std::fclose(file_);
}

void OutputFile::write(std::string_view bytes)
{
    try {
        write_stdio(file_, bytes, name());
    } catch (...) {
        failed_ = true;
        keep_whole_lines(fileno(file_), written_, bytes);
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

} // namespace zelk

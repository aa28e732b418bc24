// files.cpp - the POSIX files behind the Source and Sink interfaces, and what
// every platform shares: the standard streams through stdio.
//
// Cost and tests: see files.hpp.
#include "files.hpp"

#include "fault.hpp"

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

#if !defined(_WIN32)
// Gives up creating a file whose descriptor is open: the reason is the failure's, not the close's.
[[noreturn]] void abandon(int fd, const std::string& name)
{
    const int error = errno;
    ::close(fd);
    throw io_fault("create", name, error);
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
    struct stat status {};
    if (fd_ < 0 || fstat(fd_, &status) != 0)
        return std::nullopt;
    return FileIdentity{static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino)};
}

// Opened without O_TRUNC, so that it can be compared with zelk.in before anything of it is lost.
void OutputFile::open()
{
    const int fd = ::open(name().c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0)
        throw io_fault("create", name(), errno);
    struct stat status {};
    if (fstat(fd, &status) != 0)
        abandon(fd, name());
    const FileIdentity output{static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino)};
    if (input_.identity() == output) {
        ::close(fd);
        throw Fault{Status::io_failure, name() + " is the same file as " + input_.name()};
    }
    // Only a regular file has a length to cut: a device or a FIFO is written as it is, as O_TRUNC would leave it.
    if (S_ISREG(status.st_mode) && ftruncate(fd, 0) != 0)
        abandon(fd, name());
    file_ = fdopen(fd, "w");
    if (!file_)
        abandon(fd, name());
    std::setvbuf(file_, nullptr, _IONBF, 0);
}

#endif

InputFile::~InputFile() { close(); }

OutputFile::OutputFile(const char* path, const InputFile& input) : Sink{path}, input_{input} {}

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
    } catch (const Fault&) {
        failed_ = true;
        throw;
    }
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

void StandardStream::write(std::string_view bytes) { put(stream_, bytes, name()); }

} // namespace zelk

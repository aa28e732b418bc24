// files.cpp - stdio behind the Source and Sink interfaces.
//
// Cost and tests: see files.hpp.
#include "files.hpp"

#include "fault.hpp"

#include <cerrno>

namespace zelk {
namespace {

// fwrite and fflush, each checked; errno is cleared first so that a reason found afterwards belongs to this write.
void put(std::FILE* stream, std::string_view bytes, const std::string& name)
{
    errno = 0;
    if (std::fwrite(bytes.data(), 1, bytes.size(), stream) != bytes.size() || std::fflush(stream) != 0)
        throw io_fault("write to", name, errno);
}

} // namespace

InputFile::InputFile(const char* path) : Source{path}, file_{std::fopen(path, "r")}, open_error_{file_ ? 0 : errno}
{
    if (file_)
        std::setvbuf(file_, nullptr, _IONBF, 0);
}

InputFile::~InputFile() { close(); }

std::size_t InputFile::read(char* into, std::size_t capacity)
{
    if (!file_)
        throw io_fault("open", name(), open_error_);
    errno = 0;
    const std::size_t n = std::fread(into, 1, capacity, file_);
    if (n == 0 && std::ferror(file_))
        throw io_fault("read", name(), errno);
    return n;
}

void InputFile::close()
{
    // Nothing written can be lost by closing an input, so its result has nothing to report.
    if (file_)
        std::fclose(file_);
    file_ = nullptr;
}

OutputFile::OutputFile(const char* path) : Sink{path} {}

OutputFile::~OutputFile()
{
    if (file_)
        std::fclose(file_);
}

void OutputFile::open()
{
    errno = 0;
    file_ = std::fopen(name().c_str(), "w");
    if (!file_)
        throw io_fault("create", name(), errno);
    std::setvbuf(file_, nullptr, _IONBF, 0);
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

void StandardStream::write(std::string_view bytes) { put(stream_, bytes, name()); }

} // namespace zelk

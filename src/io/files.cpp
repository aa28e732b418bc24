// files.cpp - what the files of every platform share: the standard streams
// through stdio, and which files are compared with which before zelk.out is
// emptied. The platforms' own halves: files_posix.cpp, files_windows.cpp.
//
// Cost and tests: see files.hpp.
#include "io/files.hpp"

#include "io/fault.hpp"

#include <cerrno>

namespace zelk {

// errno is cleared first so that a reason found afterwards belongs to this write.
void write_stdio(std::FILE* stream, std::string_view bytes, const std::string& name)
{
    errno = 0;
    if (std::fwrite(bytes.data(), 1, bytes.size(), stream) != bytes.size() || std::fflush(stream) != 0)
        throw io_fault("write to", name, errno);
}

namespace files {
namespace {

// Two identities, both known, that are equal: none (no regular file, or no file yet) is never the same.
bool same(const std::optional<FileIdentity>& one, const std::optional<FileIdentity>& other)
{
    return one && other && *one == *other;
}

Fault refusal(const Sink& stream, const std::string& file)
{
    return Fault{Status::io_failure, stream.name() + " is the same file as " + file};
}

} // namespace
} // namespace files

InputFile::~InputFile() { close(); }

OutputFile::OutputFile(const char* path, const InputFile& input, const StandardStream& console,
                       StandardStream& errors)
    : Sink{path}, input_{input}, console_{console}, errors_{errors}
{
}

// Standard error first, before anything else can fail and report; until it is known to be neither
// file, it says nothing of a failure to tell. A zelk.in that could not be opened is still compared
// by path, as the message that tells so would land in it. zelk.out as it is now matters only where
// a standard stream could be it; none yet is no fault.
void OutputFile::prepare()
{
    try {
        errors_file_ = errors_.identity();
    } catch (const Fault&) {
        errors_.silence(); // it could be either file
        throw;
    }
    std::optional<FileIdentity> input, output;
    try {
        input = input_.identity();
        if (errors_file_) {
            if (files::same(errors_file_, input_.opened() ? input : identity_at(input_.name())))
                throw files::refusal(errors_, input_.name());
            output = identity_at(name());
            if (files::same(errors_file_, output))
                throw files::refusal(errors_, name());
        }
    } catch (const Fault&) {
        // A regular standard error that is one of the files, or could be.
        if (errors_file_)
            errors_.silence();
        throw;
    }
    console_file_ = console_.identity();
    if (console_file_ && !errors_file_)
        output = identity_at(name());
    refuse_shared(input, output);
}

// By the identities of the standard streams that prepare() read. Standard error first, so that a
// message is never written into one of the two files; then standard output. Each with zelk.in,
// then with zelk.out.
void OutputFile::refuse_shared(const std::optional<FileIdentity>& input,
                               const std::optional<FileIdentity>& output) const
{
    if (files::same(errors_file_, input) || files::same(errors_file_, output)) {
        errors_.silence();
        throw files::refusal(errors_, files::same(errors_file_, input) ? input_.name() : name());
    }
    if (files::same(console_file_, input))
        throw files::refusal(console_, input_.name());
    if (files::same(console_file_, output))
        throw files::refusal(console_, name());
}

// The standard streams first, as at start-up, so that a message never lands in zelk.out.
void OutputFile::refuse_to_empty(const std::optional<FileIdentity>& input, const FileIdentity& output) const
{
    refuse_shared(input, output);
    if (input == output)
        throw Fault{Status::io_failure, name() + " is the same file as " + input_.name()};
}

// Each block ends at a line end, so the file holds whole lines up to the failed block.
std::optional<std::uint64_t> OutputFile::whole_lines_end(std::string_view block, std::size_t reached) const
{
    if (!regular_)
        return std::nullopt;
    const std::size_t last = block.substr(0, reached).rfind('\n');
    const std::size_t kept = last == std::string_view::npos ? 0 : last + 1;
    if (kept == reached)
        return std::nullopt;
    return written_ + kept;
}

void StandardStream::write(std::string_view bytes)
{
    if (!silent_)
        write_stdio(stream_, bytes, name());
}

} // namespace zelk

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

namespace {

// Two known identities that are equal: a stream whose identity is unknown is no regular file.
bool same(const std::optional<FileIdentity>& one, const std::optional<FileIdentity>& other)
{
    return one && other && *one == *other;
}

} // namespace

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

void StandardStream::write(std::string_view bytes)
{
    if (!silent_)
        write_stdio(stream_, bytes, name());
}

} // namespace zelk

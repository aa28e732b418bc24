// files_windows.cpp - zelk.in and zelk.out on Windows: binary mode with text mode's meaning.
//
// The C runtime's text mode would turn CR LF into LF when reading and LF into
// CR LF when writing, but it translates through a small buffer of its own (2
// KiB under Wine), one system call each. Here both files are binary: each block of the
// reader is one _read, each block of the line writer (which puts the CR LF in
// itself) one _write, and each of those one ReadFile or WriteFile. The reader
// takes CR as white space, so reading CR LF as it is gives the same integers
// and positions; what is left of text mode's reading is that a Ctrl-Z byte
// ends the input, done here.
//
// Which file a handle is comes from GetFileInformationByHandle: the volume's
// serial number and the file's index there, for zelk.in, zelk.out and a
// standard stream that is a file on disk (a console, a pipe or NUL never is).
//
// Cost: one system call per block and a memchr over it, a few at start-up;
// no memory of their own.
// Tested: tests/e2e_test.cpp under Wine (CR LF, lone CRs, Ctrl-Z before,
// inside and after a token and in a later block, zelk.out a hard or symbolic
// link to zelk.in, zelk.in or zelk.out a folder, standard output or error
// emptying or appending to zelk.in or zelk.out).
#include "io/files.hpp"

#include "io/fault.hpp"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

namespace zelk {
namespace {

// Where text mode ends a file's input.
constexpr char kCtrlZ = '\x1A';

// What one _read or _write may be asked for: its count is an unsigned int, its result an int.
constexpr std::size_t kMostPerCall = INT_MAX;

HANDLE handle_of(int fd) { return reinterpret_cast<HANDLE>(_get_osfhandle(fd)); }

// Windows' own wording of an error, without the full stop and line end that end it.
std::string system_reason(DWORD error)
{
    char text[256];
    DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0, text,
                             sizeof text, nullptr);
    while (n > 0 && (text[n - 1] == '\n' || text[n - 1] == '\r' || text[n - 1] == '.' || text[n - 1] == ' '))
        --n;
    return n > 0 ? std::string(text, n) : "error " + std::to_string(error);
}

// A hard link or a symbolic link opens the same file: the same volume, and the same index on it.
// None when the system cannot tell, the reason left in GetLastError().
std::optional<FileIdentity> identity_of(HANDLE file)
{
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(file, &info))
        return std::nullopt;
    return FileIdentity{info.dwVolumeSerialNumber, std::uint64_t{info.nFileIndexHigh} << 32 | info.nFileIndexLow};
}

[[noreturn]] void cannot_stat(const std::string& name, DWORD error)
{
    throw Fault{Status::io_failure, "cannot stat " + name + ": " + system_reason(error)};
}

// One of the run's own files, which must be known.
FileIdentity identity_of(HANDLE file, const std::string& name)
{
    const std::optional<FileIdentity> identity = identity_of(file);
    if (!identity)
        cannot_stat(name, GetLastError());
    return *identity;
}

} // namespace

InputFile::InputFile(const char* path)
    : Source{path}, fd_{_open(path, _O_RDONLY | _O_BINARY | _O_NOINHERIT)}, open_error_{fd_ >= 0 ? 0 : errno}
{
}

// Text mode stops at a Ctrl-Z byte and reads nothing after it; so does this.
std::size_t InputFile::read(char* into, std::size_t capacity)
{
    if (fd_ < 0)
        throw io_fault("open", name(), open_error_);
    if (ended_)
        return 0;
    errno = 0;
    const int n = _read(fd_, into, static_cast<unsigned>(std::min(capacity, kMostPerCall)));
    if (n < 0)
        throw io_fault("read", name(), errno);
    const auto size = static_cast<std::size_t>(n);
    const void* const ctrl_z = std::memchr(into, kCtrlZ, size);
    if (!ctrl_z)
        return size;
    ended_ = true;
    return static_cast<std::size_t>(static_cast<const char*>(ctrl_z) - into);
}

void InputFile::close()
{
    // Nothing written can be lost by closing an input, so its result has nothing to report.
    if (fd_ >= 0)
        _close(fd_);
    fd_ = -1;
}

std::optional<FileIdentity> InputFile::identity() const
{
    if (fd_ < 0)
        return std::nullopt;
    return identity_of(handle_of(fd_), name());
}

// Opened for its attributes alone, which neither creates nor empties it and takes no share of its
// data that another program's open could refuse. Backup semantics open a folder too, as stat(2)
// reads one, so that a folder there is reported as it is on POSIX, when it cannot be created.
std::optional<FileIdentity> OutputFile::existing_identity() const
{
    const HANDLE file = CreateFileA(name().c_str(), FILE_READ_ATTRIBUTES,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND)
            return std::nullopt;
        cannot_stat(name(), error);
    }
    const std::optional<FileIdentity> identity = identity_of(file);
    const DWORD error = GetLastError();
    CloseHandle(file);
    if (!identity)
        cannot_stat(name(), error);
    return identity;
}

// Opened without _O_TRUNC, so that it can be compared with zelk.in and the standard streams before
// anything of it is lost. zelk.in's identity is read first, so that a failure to read it leaves no
// zelk.out behind.
void OutputFile::open()
{
    const std::optional<FileIdentity> input = input_.identity();
    errno = 0;
    const int fd = _open(name().c_str(), _O_WRONLY | _O_CREAT | _O_BINARY | _O_NOINHERIT, _S_IREAD | _S_IWRITE);
    if (fd < 0)
        throw io_fault("create", name(), errno);
    try {
        refuse_to_empty(input, identity_of(handle_of(fd), name()));
        // Only a file on disk has a length to cut: a device is written as it is.
        errno = 0;
        if (GetFileType(handle_of(fd)) == FILE_TYPE_DISK && _chsize(fd, 0) != 0)
            throw io_fault("create", name(), errno);
    } catch (...) {
        _close(fd);
        throw;
    }
    fd_ = fd;
}

OutputFile::~OutputFile()
{
    if (fd_ >= 0)
        _close(fd_);
}

// A whole block in one _write; one that the system takes only in part is continued, as a full disk
// then fails the next.
void OutputFile::write(std::string_view bytes)
{
    while (!bytes.empty()) {
        errno = 0;
        const int n = _write(fd_, bytes.data(), static_cast<unsigned>(std::min(bytes.size(), kMostPerCall)));
        if (n <= 0) {
            failed_ = true;
            throw io_fault("write to", name(), errno);
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
}

void OutputFile::close()
{
    const int fd = fd_;
    fd_ = -1;
    errno = 0;
    // After a failed write the loss is already reported; closing only releases the file.
    if (fd >= 0 && _close(fd) != 0 && !failed_)
        throw io_fault("close", name(), errno);
}

// A stream with no descriptor (a program started without one) or no handle behind it is no file.
std::optional<FileIdentity> StandardStream::identity() const
{
    const int fd = _fileno(stream_);
    if (fd < 0)
        return std::nullopt;
    const HANDLE handle = handle_of(fd);
    if (handle == INVALID_HANDLE_VALUE || GetFileType(handle) != FILE_TYPE_DISK)
        return std::nullopt;
    return identity_of(handle);
}

} // namespace zelk

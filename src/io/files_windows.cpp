// files_windows.cpp - zelk.in and zelk.out on Windows: binary mode with text mode's meaning.
//
// The C runtime's text mode would turn CR LF into LF when reading and LF into
// CR LF when writing, but it translates through a small buffer of its own (2
// KiB under Wine), one system call each. Here both files are binary: each block of the
// reader is one _read, one ReadFile, and each block of the line writer (which
// puts the CR LF in itself) one WriteFile on zelk.out's handle, whose failure
// keeps the system's own reason (the runtime's _write fails a short write with
// an errno of its own) and tells how much of the block reached the file, so
// that a failed write is cut back to the last whole line, as on POSIX. The
// reader takes CR as white space, so reading CR LF as it is gives the same
// integers and positions; what is left of text mode's reading is that a Ctrl-Z
// byte ends the input, done here.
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
// emptying or appending to zelk.in or zelk.out, also with zelk.out a loop of
// symbolic links, a write of zelk.out beyond the host's file size limit).
#include "io/files.hpp"

#include "io/fault.hpp"

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <climits>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

// Guarded, not undefined after: windows.h is read once, and whoever reads it first decides.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

namespace zelk {
namespace win {
namespace {

// Where text mode ends a file's input.
constexpr char kCtrlZ = '\x1A';

// What one _read or WriteFile may be asked for: _read's count is an unsigned int, its result an int.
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

Fault windows_fault(const char* action, const std::string& name, DWORD error)
{
    return Fault{Status::io_failure, std::string{"cannot "} + action + " " + name + ": " + system_reason(error)};
}

[[noreturn]] void cannot_stat(const std::string& name, DWORD error) { throw windows_fault("stat", name, error); }

// One of the run's own files, which must be known.
FileIdentity identity_of(HANDLE file, const std::string& name)
{
    const std::optional<FileIdentity> identity = identity_of(file);
    if (!identity)
        cannot_stat(name, GetLastError());
    return *identity;
}

} // namespace
} // namespace win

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
    const int n = _read(fd_, into, static_cast<unsigned>(std::min(capacity, win::kMostPerCall)));
    if (n < 0)
        throw io_fault("read", name(), errno);
    const auto size = static_cast<std::size_t>(n);
    const void* const ctrl_z = std::memchr(into, win::kCtrlZ, size);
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
    return win::identity_of(win::handle_of(fd_), name());
}

// Opened for its attributes alone, which neither creates nor empties it and takes no share of its
// data that another program's open could refuse. Backup semantics open a folder too, as stat(2)
// reads one, so that a folder there is reported as it is on POSIX, when it cannot be created. A
// path that leads to no file (nothing there, a loop of links, a link through a file) is none.
std::optional<FileIdentity> identity_at(const std::string& path)
{
    const HANDLE file = CreateFileA(path.c_str(), FILE_READ_ATTRIBUTES,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND || error == ERROR_CANT_RESOLVE_FILENAME ||
            error == ERROR_DIRECTORY)
            return std::nullopt;
        win::cannot_stat(path, error);
    }
    // A device (Wine's /dev/full, say) is never a file on disk that a standard stream could be.
    if (GetFileType(file) != FILE_TYPE_DISK) {
        CloseHandle(file);
        return std::nullopt;
    }
    const std::optional<FileIdentity> identity = win::identity_of(file);
    const DWORD error = GetLastError();
    CloseHandle(file);
    if (!identity)
        win::cannot_stat(path, error);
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
        refuse_to_empty(input, win::identity_of(win::handle_of(fd), name()));
        // Only a file on disk has a length to cut: a device is written as it is.
        regular_ = GetFileType(win::handle_of(fd)) == FILE_TYPE_DISK;
        errno = 0;
        if (regular_ && _chsize(fd, 0) != 0)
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

// A whole block in one WriteFile; one that the system takes only in part is continued, as a full
// disk then fails the next. The cut after a failure is made, and its failure found, before the
// message is formed, which may need memory.
void OutputFile::write(std::string_view bytes)
{
    assert(fd_ >= 0 && "zelk.out is written only between open() and close()");
    const HANDLE file = win::handle_of(fd_);
    std::size_t reached = 0;
    DWORD error = ERROR_SUCCESS;
    while (reached < bytes.size()) {
        DWORD done = 0;
        const auto size = static_cast<DWORD>(std::min(bytes.size() - reached, win::kMostPerCall));
        const bool wrote = WriteFile(file, bytes.data() + reached, size, &done, nullptr);
        reached += done;
        if (!wrote || done == 0) {
            error = wrote ? ERROR_WRITE_FAULT : GetLastError();
            break;
        }
    }
    if (reached == bytes.size()) {
        written_ += reached;
        return;
    }
    failed_ = true;
    const std::optional<std::uint64_t> end = whole_lines_end(bytes, reached);
    LARGE_INTEGER position{};
    if (end)
        position.QuadPart = static_cast<LONGLONG>(*end);
    const bool cut_failed = end && !(SetFilePointerEx(file, position, nullptr, FILE_BEGIN) && SetEndOfFile(file));
    const DWORD cut_error = cut_failed ? GetLastError() : ERROR_SUCCESS;
    Fault fault = win::windows_fault("write to", name(), error);
    if (cut_failed)
        fault.message += "; cannot cut it back to its last whole line: " + win::system_reason(cut_error);
    throw fault;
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

// A stream with no descriptor (a program started without one) or no valid handle behind it is no
// file, as a closed descriptor is none on POSIX. Wine calls a file that the host's shell handed
// over (`wine zelk-80.exe > out.txt`) a disk file, but reads nothing of it: "invalid handle".
std::optional<FileIdentity> StandardStream::identity() const
{
    const int fd = _fileno(stream_);
    if (fd < 0)
        return std::nullopt;
    const HANDLE handle = win::handle_of(fd);
    if (handle == INVALID_HANDLE_VALUE || GetFileType(handle) != FILE_TYPE_DISK)
        return std::nullopt;
    const std::optional<FileIdentity> identity = win::identity_of(handle);
    if (!identity && GetLastError() != ERROR_INVALID_HANDLE)
        win::cannot_stat(name(), GetLastError());
    return identity;
}

} // namespace zelk

// files.hpp - the real streams: zelk.in, zelk.out, standard output and error.
//
// zelk.in is read with one read(2) per refill on POSIX. That returns what the
// file, pipe or FIFO holds now, so a driver that feeds zelk.in through a FIFO
// and waits for the console line before it sends the queries is never kept
// waiting for a full block.
//
// zelk.out and the standard streams go through C stdio on POSIX: zelk.out
// with stdio's buffer turned off, the standard streams flushed after each
// write. The line writer already moves large blocks, so every write reaches
// the system at once, and its failure is seen at the block that caused it.
//
// On Windows (io/files_windows.cpp) both files are opened in binary mode:
// zelk.in is read with one _read per block, zelk.out written with one
// WriteFile per block. The C runtime's text mode translates through small
// buffers of its own, and its _write hides the reason for a short write.
// Text mode's meaning is kept all the same: the reader takes CR as white
// space, a Ctrl-Z byte ends zelk.in, and the line writer puts CR LF at each
// line end itself. The standard streams stay in text mode.
//
// zelk.out is never emptied when it names the same file as zelk.in (a link or
// a hard link): that would destroy the input still being read. Nor, on POSIX,
// when it is empty already (a new one): there is nothing to lose, and ext4
// writes out at close a file that was cut to nothing.
//
// Neither file keeps a standard descriptor's number, which is free only where
// none could be filled at start-up (io/launch.hpp). The file is moved above
// them, or given up as one that cannot be opened.
//
// The run neither reads nor writes anything while standard output or error is
// zelk.in or zelk.out (`zelk-80 >> zelk.in`, `zelk-80 > zelk.out`): the
// console line or a message would land in the run's own files. A file or
// standard stream whose identity cannot be read counts as a fault ("cannot
// stat"), never as a different file. Which pairs are compared, and when, is
// shared (io/files.cpp); only reading an identity is the system's
// (io/files_posix.cpp, io/files_windows.cpp).
//
// Standard error is compared first, before anything else can fail and report,
// so that no message is ever written into one of the run's files. Its
// identity is read before the files', and compared with zelk.in's by path
// when zelk.in could not be opened. Where it is one of them, or it is a
// regular file and a file's identity cannot be read (it could be that file),
// nothing is written there, and the status alone tells.
//
// A failed write of zelk.out (a full disk, the file size limit) leaves it cut
// back to its last whole line, by what the write itself took of the block. If
// that cut fails too, the message tells both.
//
// On POSIX a block reaches a regular zelk.out whole or not at all when a
// signal ends the process, where the signal can be held. Every signal that
// ends the process at its default action without a core dump is held while
// the block is written: those a user, a supervisor or a judge's timer sends
// (SIGINT, SIGTERM, SIGHUP, SIGALRM, the user, profiling and real-time
// signals), and SIGQUIT. The signal then ends the process as it would have.
// Where the system refuses to block them, the block is written unheld. A
// core-dumping signal lets a write finish before it ends the process; SIGKILL
// cannot be held.
//
// On Linux, a regular zelk.out on ext4 has its space taken ahead of the
// writes once the answers pass 4 MiB (fallocate, the file's length kept), 4 MiB
// at a time, which spares ext4 reserving each block as it is written. What lies
// past the last line is given back (the file cut to its own length) at close,
// after a failed write and when a call is refused, after which the run writes
// without it: a full disk or the file size limit fails the same write as it
// would have. A run killed meanwhile leaves at most 4 MiB taken past the end,
// which no byte of zelk.out shows.
//
// Cost: one system call per block (POSIX: and two sigprocmask calls per block
// of a regular zelk.out, and on ext4 one fallocate per 4 MiB past the first
// 4 MiB), a few at start-up; no memory of their own.
// Tested: tests/e2e_test.cpp (missing or unreadable zelk.in, zelk.out a
// folder, /dev/full, zelk.out a link to zelk.in, either file a loop of links,
// standard streams on zelk.in and zelk.out crossed with each failure that can
// come before the comparison, also under Wine, zelk.in a FIFO, the limits of
// file size and descriptors, CR and Ctrl-Z under Wine, a run file that would
// take a standard descriptor's number, a new zelk.out never cut and an old one
// cut, a hold whose block is refused),
// tests/write_failure_test.cpp (failures at any write, and of the cut after
// one), tests/output_space_test.cpp (space taken ahead and given back, each
// refusal of it, what a small run, a FIFO, /dev/null and tmpfs get),
// tests/identity_failure_test.cpp (a file or standard stream whose
// identity cannot be read), tests/signal_test.cpp (each held signal at many
// moments of a large run) and .ci/linux-i386 (files past 2 GiB, on 32-bit
// Linux as on 64-bit).
#pragma once

#include "io/streams.hpp"

#include <cstdint>
#include <cstdio>
#include <optional>

namespace zelk {

// Which file an open stream is, where the system can tell (POSIX: device and
// inode; Windows: the volume's serial number and the file's index there).
struct FileIdentity {
    std::uint64_t device;
    std::uint64_t inode;

    friend bool operator==(const FileIdentity& x, const FileIdentity& y)
    {
        return x.device == y.device && x.inode == y.inode;
    }
};

// Which file `path` names now, or none where it leads to no file (nothing there, a loop of links).
// The file is neither created nor emptied nor opened for its data. Throws a Fault "cannot stat
// PATH" where the system cannot tell, as when a folder on the way cannot be searched.
std::optional<FileIdentity> identity_at(const std::string& path);

// Opened at construction; a failure to open is reported at the first read.
class InputFile final : public Source {
public:
    explicit InputFile(const char* path);
    ~InputFile() override;

    std::size_t read(char* into, std::size_t capacity) override;
    void close() override;

    bool opened() const { return fd_ >= 0; }
    // Which file zelk.in is, from its descriptor, or none where it could not be opened (which the
    // first read tells). Throws a Fault "cannot stat zelk.in" where the system cannot tell.
    std::optional<FileIdentity> identity() const;

private:
    int fd_;
    int open_error_;
#if defined(_WIN32)
    bool ended_ = false; // a Ctrl-Z byte has been read
#endif
};

class StandardStream;

// fwrite and fflush, each checked: a Fault "cannot write to NAME: REASON" when either fails.
void write_stdio(std::FILE* stream, std::string_view bytes, const std::string& name);

// Created (or emptied) by open(), not before, and never over `input`, nor while a standard
// stream is it or `input`.
class OutputFile final : public Sink {
public:
    OutputFile(const char* path, const InputFile& input, const StandardStream& console, StandardStream& errors);
    ~OutputFile() override;

    // Compares both standard streams with zelk.in and with zelk.out as it exists now (as a
    // shell's `> zelk.out` creates it). Standard error first: it is silenced when it is one of
    // them, or may be one of them.
    void prepare() override;
    // Compares the file it opens with zelk.in and the standard streams again before it empties it.
    void open() override;
    // Only between open() and close().
    void write(std::string_view bytes) override;
    void close() override;

private:
    // Refuses to go on when a standard stream is `input` or `output`.
    void refuse_shared(const std::optional<FileIdentity>& input, const std::optional<FileIdentity>& output) const;
    // The file just opened, before anything of it is lost: neither a standard stream nor zelk.in.
    void refuse_to_empty(const std::optional<FileIdentity>& input, const FileIdentity& output) const;
    // Where the file must end to keep only whole lines after a failed write that took `reached`
    // bytes of `block`, or none where it ends so already.
    std::optional<std::uint64_t> whole_lines_end(std::string_view block, std::size_t reached) const;
#if !defined(_WIN32)
    // Space for a write of `size` bytes and the next ones, taken before it where that pays.
    void take_ahead(std::size_t size);
    // Frees the space taken past `end`, where the file ends.
    void give_back(std::uint64_t end);
#endif

    const InputFile& input_;
    const StandardStream& console_;
    StandardStream& errors_;
    std::optional<FileIdentity> console_file_; // the regular files that the standard streams are
    std::optional<FileIdentity> errors_file_;
#if defined(_WIN32)
    int fd_ = -1;
#else
    std::FILE* file_ = nullptr;
    enum class Ahead : unsigned char { undecided, taking, never };
    Ahead ahead_ = Ahead::undecided;
    std::uint64_t ahead_limit_ = 0; // the file size limit, past which no space is taken
    std::uint64_t taken_ = 0;       // where the space taken ahead ends, 0 when none lies past the file's end
#endif
    bool regular_ = false;      // a file with a length to cut (POSIX: S_ISREG; Windows: on disk)
    bool failed_ = false;
    std::uint64_t written_ = 0; // bytes of whole blocks that reached the file
};

// Standard output or error: written and flushed, never closed, as the runtime owns them.
class StandardStream final : public Sink {
public:
    StandardStream(std::FILE* stream, const char* name) : Sink{name}, stream_{stream} {}

    void write(std::string_view bytes) override;

    // The regular file it writes to, or none where it writes to no regular file. A terminal or
    // console, a pipe, /dev/null or NUL is never one of the run's files, nor is a closed stream.
    // Throws a Fault "cannot stat NAME" where the system cannot tell.
    std::optional<FileIdentity> identity() const;
    // Writes nothing from now on: for a standard error that is one of the run's files.
    void silence() { silent_ = true; }

private:
    std::FILE* stream_;
    bool silent_ = false;
};

} // namespace zelk

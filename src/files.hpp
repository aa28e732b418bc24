// files.hpp - the real streams: zelk.in, zelk.out, standard output and error.
//
// zelk.in is read with one read(2) per refill on POSIX, which returns what the
// file, pipe or FIFO holds now: a driver that feeds zelk.in through a FIFO and
// waits for the console line before it sends the queries is never kept
// waiting for a full block. zelk.out and the standard streams go through C
// stdio there, unbuffered at the stdio level: the line writer already moves
// large blocks, and so every write reaches the system at once and its failure
// is seen at the block that caused it.
//
// On Windows (files_windows.cpp) both files are opened in binary mode, read
// and written with one _read or _write per block, because the C runtime's text
// mode translates through small buffers of its own. Text mode's meaning is
// kept: the reader takes CR as white space, a Ctrl-Z byte ends zelk.in, and the
// line writer puts CR LF at each line end itself. The standard streams stay in
// text mode.
//
// zelk.out is never emptied when it names the same file as zelk.in (a link or
// a hard link), which would destroy the input still being read.
//
// Cost: one system call per block; no memory of their own.
// Tested: tests/e2e_test.cpp (missing or unreadable zelk.in, zelk.out a
// folder, /dev/full, zelk.out a link to zelk.in, zelk.in a FIFO, CR and
// Ctrl-Z under Wine) and tests/write_failure_test.cpp (failures at any write).
#pragma once

#include "streams.hpp"

#include <cstdint>
#include <cstdio>
#include <optional>

namespace zelk {

// Which file an open stream is, where the system can tell (POSIX: device and
// inode; Windows: the volume's serial number and the file's index there).
struct FileIdentity {
    std::uint64_t device;
    std::uint64_t inode;

    friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

// Opened at construction; a failure to open is reported at the first read.
class InputFile final : public Source {
public:
    explicit InputFile(const char* path);
    ~InputFile() override;

    std::size_t read(char* into, std::size_t capacity) override;
    void close() override;

    // nullopt where the system cannot tell; on Windows that is a fault ("cannot stat zelk.in: ...").
    std::optional<FileIdentity> identity() const;

private:
    int fd_;
    int open_error_;
#if defined(_WIN32)
    bool ended_ = false; // a Ctrl-Z byte has been read
#endif
};

// Created (or emptied) by open(), not before, and never over `input`.
class OutputFile final : public Sink {
public:
    OutputFile(const char* path, const InputFile& input);
    ~OutputFile() override;

    void open() override;
    void write(std::string_view bytes) override;
    void close() override;

private:
    const InputFile& input_;
#if defined(_WIN32)
    int fd_ = -1;
#else
    std::FILE* file_ = nullptr;
#endif
    bool failed_ = false;
};

// Standard output or error: written and flushed, never closed, as the runtime owns them.
class StandardStream final : public Sink {
public:
    StandardStream(std::FILE* stream, const char* name) : Sink{name}, stream_{stream} {}

    void write(std::string_view bytes) override;

private:
    std::FILE* stream_;
};

} // namespace zelk

// files.hpp - the real streams: zelk.in, zelk.out, standard output and error.
//
// zelk.in is read with one read(2) per refill on POSIX, which returns what the
// file, pipe or FIFO holds now: a driver that feeds zelk.in through a FIFO and
// waits for the console line before it sends the queries is never kept
// waiting for a full block. (Windows keeps stdio's text-mode reading.) The
// outputs go through C stdio in text mode, so line ends are those of the
// platform, unbuffered at the stdio level: the line writer already moves large
// blocks, and so every write reaches the system at once and its failure is
// seen at the block that caused it.
//
// zelk.out is never emptied when it names the same file as zelk.in (a link or
// a hard link), which would destroy the input still being read.
//
// Cost: one system call per block; no memory of their own.
// Tested: tests/e2e_test.cpp (missing or unreadable zelk.in, zelk.out a
// folder, /dev/full, zelk.out a link to zelk.in, zelk.in a FIFO) and
// tests/write_failure_test.cpp (failures at any write).
#pragma once

#include "streams.hpp"

#include <cstdint>
#include <cstdio>
#include <optional>

namespace zelk {

// Which file an open stream is, where the system can tell (POSIX: device and inode).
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

    std::optional<FileIdentity> identity() const;

private:
#if defined(_WIN32)
    std::FILE* file_;
#else
    int fd_;
#endif
    int open_error_;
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
    std::FILE* file_ = nullptr;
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

// files.hpp - the real streams: zelk.in, zelk.out, standard output and error.
//
// All go through C stdio in text mode, so line ends are those of the platform.
// The files are unbuffered at the stdio level: the reader and the line writer
// already move large blocks, and so every write reaches the system at once and
// its failure is seen at the block that caused it.
//
// Cost: one system call per block; no memory of their own.
// Tested: tests/e2e_test.cpp (missing or unreadable zelk.in, zelk.out a
// folder, /dev/full) and tests/write_failure_test.cpp (failures at any write).
#pragma once

#include "streams.hpp"

#include <cstdio>

namespace zelk {

// Opened at construction; a failure to open is reported at the first read.
class InputFile final : public Source {
public:
    explicit InputFile(const char* path);
    ~InputFile() override;

    std::size_t read(char* into, std::size_t capacity) override;
    void close() override;

private:
    std::FILE* file_;
    int open_error_;
};

// Created (or emptied) by open(), not before.
class OutputFile final : public Sink {
public:
    explicit OutputFile(const char* path);
    ~OutputFile() override;

    void open() override;
    void write(std::string_view bytes) override;
    void close() override;

private:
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

// memory_streams.hpp - in-memory streams for driving the run inside a test.
//
// MemorySource hands out its text in chunks of a chosen size, so that one-byte
// chunks put a block boundary inside every token. MemorySink keeps what it is
// given and whether it was opened and closed.
#pragma once

#include "io/streams.hpp"

#include <algorithm>
#include <cstring>
#include <string>

namespace zelk::testing {

class MemorySource final : public Source {
public:
    explicit MemorySource(std::string text, std::size_t chunk = std::string::npos)
        : Source{"zelk.in"}, text_{std::move(text)}, chunk_{chunk} {}

    std::size_t read(char* into, std::size_t capacity) override
    {
        const std::size_t n = std::min({capacity, chunk_, text_.size() - pos_});
        std::memcpy(into, text_.data() + pos_, n);
        pos_ += n;
        return n;
    }

private:
    std::string text_;
    std::size_t chunk_;
    std::size_t pos_ = 0;
};

class MemorySink final : public Sink {
public:
    explicit MemorySink(std::string name = "zelk.out") : Sink{std::move(name)} {}

    void open() override { opened = true; }
    void write(std::string_view bytes) override { text.append(bytes); }
    void close() override { closed = true; }

    std::string text;
    bool opened = false;
    bool closed = false;
};

} // namespace zelk::testing

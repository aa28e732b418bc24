// streams.hpp - where the run's bytes come from and go to.
//
// The run reads zelk.in through a Source and writes zelk.out, standard output
// and standard error through Sinks, so that main can hand it real files and
// the tests can hand it memory. Each stream has the name that its messages use.
// Every failure is thrown as a Fault (io/fault.hpp).
//
// Cost: interfaces only. Tested: through every implementation (io/files.hpp in
// the end-to-end tests, tests/memory_streams.hpp in the in-process tests).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>

namespace zelk {

class Source {
public:
    explicit Source(std::string name) : name_{std::move(name)} {}
    virtual ~Source() = default;
    Source(const Source&) = delete;
    Source& operator=(const Source&) = delete;

    const std::string& name() const { return name_; }

    // Up to `capacity` bytes into `into`; 0 only at the end of the input.
    virtual std::size_t read(char* into, std::size_t capacity) = 0;
    virtual void close() {}

private:
    std::string name_;
};

class Sink {
public:
    explicit Sink(std::string name) : name_{std::move(name)} {}
    virtual ~Sink() = default;
    Sink(const Sink&) = delete;
    Sink& operator=(const Sink&) = delete;

    const std::string& name() const { return name_; }

    // Refuses to go on, before anything is read, where writing here later would do harm (for a
    // file sink: where a standard stream is one of the run's files). Touches nothing.
    virtual void prepare() {}
    // Creates the destination; a file sink touches nothing before this.
    virtual void open() {}
    // Hands the bytes on at once: nothing is held back between calls.
    virtual void write(std::string_view bytes) = 0;
    virtual void close() {}

private:
    std::string name_;
};

} // namespace zelk

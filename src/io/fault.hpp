// fault.hpp - what can go wrong in a run, how it is told, and the exit status.
//
// A Fault is thrown where the problem is found and caught at the step of the
// run that it ends. Report prints each one as a single line "zelk-80: ..." on
// standard error and keeps the exit status of the first. A failed allocation
// (std::bad_alloc, wherever in a step) is such a fault too: "out of memory",
// told even when nothing more can be allocated (then in three writes that
// need no memory, instead of one).
//
// Cost: nothing on the success path; a message is built only on failure.
// Tested: the end-to-end table checks every message form and exit status;
// tests/allocation_failure_test.cpp fails each allocation of a run in turn.
#pragma once

#include "io/streams.hpp"

#include <new>
#include <string>
#include <string_view>

namespace zelk {

enum class Status : int {
    ok = 0,
    bad_data = 1,  // zelk.in holds something that is not the expected integer
    io_failure = 2 // a file or standard stream could not be opened, read or written, or memory ran out
};

struct Fault {
    Status status;
    std::string message;
};

// The system's reason for errno: that of EIO when none was set (a short write can leave it unset),
// so that the reason still says something true.
const char* errno_reason(int error_number);

// "cannot <action> <file>: <the system's reason for errno>".
Fault io_fault(const std::string& action, const std::string& file, int error_number);

class Report {
public:
    explicit Report(Sink& errors) : errors_{errors} {}

    // Runs one step of the run; a Fault or std::bad_alloc it throws is reported, and the answer is
    // whether the step completed.
    template <class Step>
    bool attempt(Step&& step)
    {
        try {
            step();
            return true;
        } catch (const Fault& fault) {
            add(fault.status, fault.message);
        } catch (const std::bad_alloc&) {
            add(Status::io_failure, "out of memory");
        }
        return false;
    }

    int status() const { return static_cast<int>(status_); }

private:
    void add(Status status, std::string_view message);
    void tell(std::string_view message);

    Sink& errors_;
    Status status_ = Status::ok;
};

} // namespace zelk

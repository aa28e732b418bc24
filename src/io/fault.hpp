// fault.hpp - what can go wrong in a run, how it is told, and the exit status.
//
// A Fault is thrown where the problem is found and caught at the step of the
// run that it ends. Report prints each one as a single line "zelk-80: ..." on
// standard error and keeps the exit status of the first. A failed allocation
// (std::bad_alloc, wherever in a step) is such a fault too: "out of memory",
// told even when nothing more can be allocated (then in three writes that
// need no memory, instead of one). Any other exception is a fault of the
// program itself: "internal error: " and what it says, status 2, so that it
// never ends the run without a word.
//
// Cost: nothing on the success path; a message is built only on failure.
// Tested: the end-to-end table checks every message form and exit status;
// tests/allocation_failure_test.cpp fails each allocation of a run in turn.
#pragma once

#include "io/streams.hpp"

#include <exception>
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

    // Runs one step of the run; whatever it throws is reported, and the answer is whether the step
    // completed.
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
        } catch (const std::exception& error) {
            add(Status::io_failure, kInternal, error.what());
        } catch (...) {
            add(Status::io_failure, kInternal, "an exception of no standard type");
        }
        return false;
    }

    int status() const { return static_cast<int>(status_); }

private:
    static constexpr std::string_view kInternal = "internal error: ";

    // The message is `message` followed by `detail`, kept apart so that telling it needs no memory.
    void add(Status status, std::string_view message, std::string_view detail = {});
    void tell(std::string_view message, std::string_view detail);

    Sink& errors_;
    Status status_ = Status::ok;
};

} // namespace zelk

// fault.cpp - forming and printing fault messages.
//
// Cost and tests: see fault.hpp.
#include "fault.hpp"

#include <cerrno>
#include <cstring>

namespace zelk {

Fault io_fault(const std::string& action, const std::string& file, int error_number)
{
    // A short write can leave errno unset; the reason must still say something true.
    const char* reason = error_number != 0 ? std::strerror(error_number) : std::strerror(EIO);
    return {Status::io_failure, "cannot " + action + " " + file + ": " + reason};
}

void Report::add(const Fault& fault)
{
    if (status_ == Status::ok)
        status_ = fault.status;
    // Standard error is the last resort: if it fails too, there is nobody left to tell.
    try {
        errors_.write("zelk-80: " + fault.message + "\n");
    } catch (const Fault&) {
    }
}

} // namespace zelk

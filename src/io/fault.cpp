// fault.cpp - forming and printing fault messages.
//
// Cost and tests: see fault.hpp.
#include "io/fault.hpp"

#include <cerrno>
#include <cstring>
#include <new>

namespace zelk {
namespace faults {
namespace {

constexpr std::string_view kPrefix = "zelk-80: ";

} // namespace
} // namespace faults

const char* errno_reason(int error_number) { return std::strerror(error_number != 0 ? error_number : EIO); }

Fault io_fault(const std::string& action, const std::string& file, int error_number)
{
    return {Status::io_failure, "cannot " + action + " " + file + ": " + errno_reason(error_number)};
}

void Report::add(Status status, std::string_view message, std::string_view detail)
{
    if (status_ == Status::ok)
        status_ = status;
    // Standard error is the last resort: if it fails too, there is nobody left to tell.
    try {
        tell(message, detail);
    } catch (const Fault&) {
    } catch (const std::bad_alloc&) {
    }
}

// The line in one write where memory allows, so that lines of processes sharing standard error stay whole;
// else in its three parts, which need no memory.
void Report::tell(std::string_view message, std::string_view detail)
{
    std::string line;
    try {
        line.reserve(faults::kPrefix.size() + message.size() + detail.size() + 1);
    } catch (const std::bad_alloc&) {
        errors_.write(faults::kPrefix);
        errors_.write(message);
        if (!detail.empty())
            errors_.write(detail);
        errors_.write("\n");
        return;
    }
    line.append(faults::kPrefix).append(message).append(detail).append("\n");
    errors_.write(line);
}

} // namespace zelk

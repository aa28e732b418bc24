// writer.cpp - formatting into blocks.
//
// Cost and tests: see writer.hpp.
#include "writer.hpp"

#include <charconv>

namespace zelk {
namespace {

// The longest line: 20 digits of 2^64 - 1 and the line end.
constexpr std::size_t kLongestLine = 21;

} // namespace

std::string console_line(std::int64_t a, std::int64_t b)
{
    std::string line;
    for (const std::int64_t value : {a, b}) {
        char digits[20]; // -2^63 has 19 digits and a sign
        line.append(digits, std::to_chars(digits, digits + sizeof digits, value).ptr);
        line += ' ';
    }
    line.back() = '\n';
    return line;
}

LineWriter::LineWriter(Sink& sink, std::size_t block)
    : sink_{sink}, block_{std::make_unique_for_overwrite<char[]>(block + kLongestLine)}, capacity_{block + kLongestLine}
{
}

void LineWriter::put(std::uint64_t count)
{
    char* end = std::to_chars(block_.get() + used_, block_.get() + capacity_, count).ptr;
    *end++ = '\n';
    used_ = static_cast<std::size_t>(end - block_.get());
    if (used_ >= capacity_ - kLongestLine)
        flush();
}

void LineWriter::close()
{
    flush();
    sink_.close();
}

void LineWriter::flush()
{
    if (used_ == 0)
        return;
    const std::size_t size = used_;
    used_ = 0;
    sink_.write({block_.get(), size});
}

} // namespace zelk

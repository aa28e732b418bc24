// writer.cpp - formatting into blocks.
//
// Cost and tests: see writer.hpp.
#include "io/writer.hpp"

#include "io/decimal.hpp"
#include "compat.hpp"

#include <charconv>

namespace zelk {
namespace writing {
namespace {

// What one line may write from its start: the formatter's room covers the line end (20 digits at most).
constexpr std::size_t kLineRoom = kDecimalRoom;
static_assert(20 + kLineEnd.size() <= kLineRoom);

} // namespace
} // namespace writing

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
    : sink_{sink}, block_{make_unique_for_overwrite<char[]>(block + writing::kLineRoom)}, block_size_{block}
{
}

void LineWriter::put(span<const std::uint64_t> counts)
{
    // The position is kept in a local: through the char stores the compiler would
    // otherwise have to assume that used_ changes, and reload it for every line.
    char* const start = block_.get();
    char* const full = start + block_size_;
    char* end = start + used_;
    for (const std::uint64_t count : counts) {
        end = format_decimal(count, end);
        if constexpr (kLineEnd.size() == 2)
            *end++ = '\r';
        *end++ = '\n';
        if (end >= full) {
            used_ = static_cast<std::size_t>(end - start);
            flush();
            end = start;
        }
    }
    used_ = static_cast<std::size_t>(end - start);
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

// writer.cpp - formatting into blocks.
//
// Cost and tests: see writer.hpp.
#include "io/writer.hpp"

#include "io/format_paths.hpp"
#include "compat.hpp"

#include <charconv>

namespace zelk {

std::string console_line(std::int64_t a, std::int64_t b)
{
    std::string line;
    for (const std::int64_t value : {a, b}) {
        char digits[20]; // -2^63 has 19 digits and a sign
        line.append(digits, std::to_chars(digits, digits + sizeof digits, value).ptr);
        line += ' ';
    }
    // Both values were appended with a space after them, so for 2 and 6 the text "2 6 " becomes "2
    // 6\n" here.
    line.back() = '\n';
    return line;
}

LineWriter::LineWriter(Sink& sink, std::size_t block)
    : sink_{sink},
      path_{format::chosen()},
      block_{make_unique_for_overwrite<char[]>(block + format::kLineRoom)},
      block_size_{block}
{
}

void LineWriter::put(span<const std::uint64_t> counts)
{
    char* const start = block_.get();
    char* const full = start + block_size_;
    char* end = start + used_;
    const std::uint64_t* next = counts.data();
    std::size_t left = counts.size();
    while (left > 0) {
        const format::Lines written = path_.lines(next, left, end, full);
        next += written.count;
        left -= written.count;
        end = written.end;
        // The last line may end past full, in the spare kLineRoom. used_ is stored first because
        // flush() takes its size from there.
        if (end >= full) {
            used_ = static_cast<std::size_t>(end - start);
            flush();
            end = start;
        }
    }
    // A partly filled block is kept for the next put() or for close() to send.
    used_ = static_cast<std::size_t>(end - start);
}

void LineWriter::close()
{
    // If this throws, the sink's close() is not reached.
    flush();
    sink_.close();
}

void LineWriter::flush()
{
    if (used_ == 0)
        return;
    const std::size_t size = used_;
    // Cleared before the write, so that after a write that throws, a later flush() does not send
    // the same bytes again.
    used_ = 0;
    sink_.write({block_.get(), size});
}

} // namespace zelk

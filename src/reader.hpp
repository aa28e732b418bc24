// reader.hpp - the integers of zelk.in, one at a time, with their positions.
//
// Reads the source in large blocks and parses from the buffer, eight digits
// at a time where the buffer allows (std::from_chars goes byte by byte and
// would still need the checks below). An integer is
// an optional '+' or '-' and one or more ASCII digits (leading zeros allowed);
// white space is space, \t, \n, \v, \f and \r, so CR LF reads as LF. A UTF-8
// byte-order mark at the very start is skipped. Line and column (1-based,
// counted in bytes) of each token are kept for messages.
//
// Bytes glued to an integer ("12abc") make it a fault, except after the last
// integer the run needs: nothing after that one is looked at beyond the end of
// its digits.
//
// Cost: O(1) per byte; memory is the block (1 MiB by default, 64 KiB until
// the input proves larger) plus a few dozen bytes, whatever the length of a
// token or a line.
// Tested: tests/reader_test.cpp (formats, faults, block boundaries with tiny
// blocks and one-byte reads), and the end-to-end table for the messages.
#pragma once

#include "fault.hpp"
#include "streams.hpp"

#include <cstdint>
#include <memory>
#include <string>

namespace zelk {

// Which integer of the input is being read, for messages.
struct Field {
    enum class Name : std::uint8_t { a, b, k, l, r };

    Name name;
    std::int32_t query = 0;

    static Field a() { return {Name::a}; }
    static Field b() { return {Name::b}; }
    static Field k() { return {Name::k}; }
    static Field l(std::int32_t query) { return {Name::l, query}; }
    static Field r(std::int32_t query) { return {Name::r, query}; }

    // "a", "b", "k", "query N: l" or "query N: r".
    std::string text() const;
};

enum class Width { i32, i64 };

class Reader {
public:
    static constexpr std::size_t kDefaultBlock = std::size_t{1} << 20;
    static constexpr std::size_t kFirstBlock = std::size_t{1} << 16;

    explicit Reader(Source& source, std::size_t block = kDefaultBlock);

    // The next integer, which must fit a signed integer of the given width and
    // end at white space or at the end of the input. Throws a bad_data Fault
    // naming the field, or what the source throws.
    std::int64_t read(Field field, Width width = Width::i64);

    // The same for what may be the last integer the run needs: whatever is
    // glued to its digits is left alone.
    std::int64_t read_last(Field field, Width width = Width::i64);

    // For an integer taken by read_last that turns out not to be the last after all.
    void expect_separator();

private:
    // How much of a token a message shows.
    static constexpr std::size_t kShown = 40;

    std::int64_t parse(Field field, Width width);
    int slow_digits(std::uint64_t& value);
    void skip_byte_order_mark();
    bool skip_space();
    bool refill();
    std::string shown_token(bool numeric_part);
    [[noreturn]] void fail(const std::string& what, std::uint64_t line, std::uint64_t column) const;
    [[noreturn]] void fail_not_integer();
    [[noreturn]] void fail_out_of_range(Width width);

    Source& source_;
    // Small at first, so that a small input costs little; the full block once the input proves larger.
    std::unique_ptr<char[]> buffer_;
    std::size_t capacity_;
    std::size_t full_capacity_;
    std::size_t pos_ = 0;
    std::size_t end_ = 0;
    std::uint64_t base_ = 0; // offset in the input of buffer_[0]
    bool at_end_ = false;
    bool started_ = false;
    std::uint64_t line_ = 1;
    std::uint64_t line_start_ = 0; // offset of the current line's first byte

    // The token read last.
    Field field_{Field::Name::a};
    std::uint64_t token_offset_ = 0;
    std::uint64_t token_line_ = 0;
    std::uint64_t token_column_ = 0;
    bool token_in_buffer_ = false; // else its first bytes are in token_start_
    std::string token_start_;
    bool glued_ = false;
};

} // namespace zelk

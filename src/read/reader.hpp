// reader.hpp - the integers of zelk.in, one at a time, with their positions.
//
// An integer is an optional '+' or '-' and one or more ASCII digits (leading
// zeros allowed). White space is space, \t, \n, \v, \f and \r, so CR LF
// reads as LF. A UTF-8 byte-order mark at the very start is skipped. Bytes
// glued to an integer ("12abc") make it a fault, except after the last
// integer the run needs: nothing after that one is looked at beyond the end
// of its digits.
//
// The source is read in large blocks, and asked for more only when the
// buffered bytes do not decide a token: an integer followed by white space in
// the buffer is returned at once. A token that the buffered bytes decide goes
// through the fastest path the processor has (read/paths.hpp: SIMD or SWAR);
// std::from_chars would go byte by byte and still need the checks. Every
// other token, faults included, goes through one careful byte-by-byte path,
// the same whatever the processor.
//
// Line and column (1-based, counted in bytes) are worked out only for a
// message, from the line ends counted in each block before it is dropped.
//
// Cost: O(1) per byte; memory is the block (256 KiB by default, 64 KiB until
// the input proves larger) plus 1.25 KiB for the tokens decided ahead,
// whatever the length of a token or a line. Only the pages that the input
// fills are touched.
// Tested: tests/reader_test.cpp (formats, faults, block boundaries with tiny
// blocks and one-byte reads, every path against the others), and the
// end-to-end table for the messages.
#pragma once

#include "io/fault.hpp"
#include "read/paths.hpp"
#include "io/streams.hpp"
#include "compat.hpp"

#include <array>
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

// What may follow the last integer of a read_bounds.
enum class AfterLast : std::uint8_t {
    separator, // white space or the end of the input, as after any integer
    anything   // as after the last integer the run needs, whose glued bytes are never looked at
};

class Reader {
public:
    static constexpr std::size_t kDefaultBlock = std::size_t{1} << 18;
    static constexpr std::size_t kFirstBlock = std::size_t{1} << 16;

    // Reads `source` in blocks of `block` bytes (kFirstBlock until the input proves larger), through
    // the path scan::chosen() gives.
    explicit Reader(Source& source, std::size_t block = kDefaultBlock);

    // The next integer, which must fit a signed integer of `width` and end at white space or at
    // the end of the input. Throws a bad_data Fault naming `field` where it does not, or what the
    // source throws.
    std::int64_t read(Field field, Width width = Width::i64)
    {
        const std::int64_t value = read_last(field, width);
        expect_separator();
        return value;
    }

    // The next integer as read gives it, but with whatever is glued to its digits left alone. For
    // what may be the last integer the run needs, after which nothing is to be looked at.
    std::int64_t read_last(Field field, Width width = Width::i64)
    {
        return next_ < queued_ ? take(field, width) : read_unqueued(field, width);
    }

    // Throws the fault that read would have thrown where something is glued to the integer read
    // last. For one taken by read_last that turns out not to be the last after all.
    void expect_separator();

    // Reads values.size() integers into values, as that many reads would. Messages name them the
    // bounds of queries `query`, `query` + 1, ..., l and r of each by turns. The last is read as
    // read_last reads it where `after` is AfterLast::anything. The path decides tokens straight
    // into values, and read's careful path takes the rest. On a throw, bounds_read() tells how
    // many were read before it.
    void read_bounds(std::int32_t query, span<std::int64_t> values, AfterLast after);

    // How many integers the last read_bounds put into its values. That is all of them once it has
    // returned, and those before the fault (or the failed refill) once it has thrown. Kept here, not
    // in a variable of the caller's, so that nothing the caller hands in has to outlive the throw.
    std::size_t bounds_read() const { return bounds_read_; }

    // How many tokens the path has decided so far, read or queued; the careful code read the rest.
    // A test seam: the values are the same either way.
    std::uint64_t path_decided_for_tests() const { return path_decided_; }

private:
    // How much of a token a message shows.
    static constexpr std::size_t kShown = 40;

    // The next token of the queue, as read gives it. The path decided it, so only its width is left
    // to check: it ends at white space, never glued, and lies within the 64-bit range.
    std::int64_t take(Field field, Width width)
    {
        const std::size_t i = next_++;
        took(field, pos_, ends_[i]);
        if (__builtin_expect(width == Width::i32 && !fits_i32(values_[i]), 0))
            fail_out_of_range(width);
        return values_[i];
    }

    // Makes the token that the path decided after `from`, ending at `end`, the one read last. The
    // next message then tells of it as `field`, and the next read starts at its end.
    void took(Field field, std::size_t from, std::size_t end)
    {
        field_ = field;
        token_offset_ = base_ + token_start(from);
        token_in_buffer_ = true;
        glued_ = false;
        pos_ = end;
    }

    // How many tokens the path decides from pos_ on, up to `max`, their values into `values`. That
    // is the queue, or the caller's array where read_bounds lets the path decide straight into it.
    std::size_t decide_batch(std::size_t max, std::int64_t* values)
    {
        const std::size_t decided = path_->tokens(buffer_, pos_, end_, max, values, ends_.data());
        path_decided_ += decided;
        return decided;
    }

    // Where the token after `from` (the end of the one before it, or pos_) starts.
    std::size_t token_start(std::size_t from) const
    {
        while (scan::is_space(buffer_[from]))
            ++from;
        return from;
    }

    std::int64_t checked(std::uint64_t magnitude, bool negative, Width width);
    std::int64_t read_unqueued(Field field, Width width);
    std::int64_t careful_parse(Width width);
    int slow_digits(std::uint64_t& value);
    void skip_byte_order_mark();
    bool skip_space();
    bool refill();
    void count_lines_to(std::uint64_t offset);
    std::string shown_token(bool numeric_part);
    [[noreturn]] void fail(const std::string& what, std::uint64_t offset);
    [[noreturn]] void fail_not_integer();
    [[noreturn]] void fail_out_of_range(Width width);

    Source& source_;
    const scan::Path* path_;
    // Small at first, so that a small input costs little; the full block once the input proves larger.
    // The paths may load scan::kPadding bytes on either side of it.
    std::unique_ptr<char[]> storage_;
    char* buffer_;
    std::size_t capacity_;
    std::size_t full_capacity_;
    std::size_t pos_ = 0;
    std::size_t end_ = 0;
    std::uint64_t base_ = 0; // offset in the input of buffer_[0]
    bool at_end_ = false;
    // Tokens that the path has decided ahead, each to be taken at its turn; dropped at a refill.
    // The ends are also those of a run that read_bounds had decided into its caller's array.
    std::array<std::int64_t, scan::kTokenBatch> values_;
    std::array<std::size_t, scan::kSpans> ends_;
    std::size_t next_ = 0;
    std::size_t queued_ = 0;
    std::size_t bounds_read_ = 0;
    std::uint64_t path_decided_ = 0;
    bool started_ = false;
    // The line ends before counted_ are counted: the last one's line, and the offset of its first byte.
    std::uint64_t counted_ = 0;
    std::uint64_t line_ = 1;
    std::uint64_t line_start_ = 0;

    // The token read last.
    Field field_{Field::Name::a};
    std::uint64_t token_offset_ = 0;
    bool token_in_buffer_ = false; // else its first bytes are in token_start_
    std::string token_start_;
    bool glued_ = false;
};

} // namespace zelk

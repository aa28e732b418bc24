// reader.cpp - block reading, the careful path, line ends and the faults.
//
// Cost and tests: see reader.hpp.
#include "read/reader.hpp"
#include "compat.hpp"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace zelk {
namespace reading {
namespace {

// Left uninitialised but for the padding before the buffer: zeroing the whole block would touch
// every page of it, where a small input needs one or two. What the paths load after the bytes
// read is zeroed at each read (see refill).
std::unique_ptr<char[]> padded_storage(std::size_t capacity)
{
    auto storage = make_unique_for_overwrite<char[]>(scan::kPadding + capacity + scan::kPadding);
    std::memset(storage.get(), 0, scan::kPadding);
    return storage;
}

// A token as a message shows it: printable ASCII as it is but for `"` and `\`, which take a backslash
// before them (the message puts the token in double quotes), everything else as \xNN.
std::string escaped(const std::string& raw)
{
    std::string out;
    for (const char c : raw) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (c >= 0x20 && c < 0x7f) {
            out += c;
        } else {
            char hex[5];
            std::snprintf(hex, sizeof hex, "\\x%02X", static_cast<unsigned char>(c));
            out += hex;
        }
    }
    return out;
}

} // namespace
} // namespace reading

std::string Field::text() const
{
    if (name == Name::l || name == Name::r)
        return "query " + std::to_string(query) + (name == Name::l ? ": l" : ": r");
    return name == Name::a ? "a" : name == Name::b ? "b" : "k";
}

Reader::Reader(Source& source, std::size_t block)
    : source_{source}, path_{&scan::chosen()}, capacity_{std::min(block, kFirstBlock) + kShown + 1},
      full_capacity_{block + kShown + 1}
{
    storage_ = reading::padded_storage(capacity_);
    buffer_ = storage_.get() + scan::kPadding;
}

void Reader::expect_separator()
{
    if (glued_)
        fail_not_integer();
}

void Reader::read_bounds(std::int32_t query, span<std::int64_t> values, AfterLast after)
{
    const auto field = [query](std::size_t i) {
        const std::int32_t q = query + static_cast<std::int32_t>(i / 2);
        return i % 2 == 0 ? Field::l(q) : Field::r(q);
    };
    bounds_read_ = 0;
    while (bounds_read_ < values.size()) {
        const span<std::int64_t> rest = values.subspan(bounds_read_);
        // What read and read_last left queued first; then straight into values, as the path decides
        // them there. Either way the run is ends_[first, first + n).
        std::size_t first = next_;
        std::size_t n = std::min(queued_ - next_, rest.size());
        if (n > 0) {
            std::copy_n(values_.data() + next_, n, rest.data());
            next_ += n;
        } else {
            first = 0;
            n = decide_batch(std::min(rest.size(), scan::kTokenBatch), rest.data());
            if (n == 0) {
                field_ = field(bounds_read_);
                rest[0] = careful_parse(Width::i64);
                if (after == AfterLast::separator || rest.size() > 1)
                    expect_separator();
                ++bounds_read_;
                continue;
            }
        }
        const std::size_t last = first + n - 1;
        took(field(bounds_read_ + n - 1), last > first ? ends_[last - 1] : pos_, ends_[last]);
        bounds_read_ += n;
    }
}

// The next integer when none is queued: the first of a new batch that the path decides, or, where
// it decides none, what the careful path reads.
std::int64_t Reader::read_unqueued(Field field, Width width)
{
    next_ = 0;
    queued_ = decide_batch(scan::kTokenBatch, values_.data());
    if (queued_ == 0) {
        field_ = field;
        return careful_parse(width);
    }
    return take(field, width);
}

std::int64_t Reader::checked(std::uint64_t magnitude, bool negative, Width width)
{
    std::int64_t value = 0;
    const bool in_range = scan::signed_value(magnitude, negative, value) && (width != Width::i32 || fits_i32(value));
    if (__builtin_expect(!in_range, 0))
        fail_out_of_range(width);
    return value;
}

// The token at pos_ or after it, byte by byte and across block boundaries.
std::int64_t Reader::careful_parse(Width width)
{
    if (__builtin_expect(!started_, 0))
        skip_byte_order_mark();
    if (!skip_space())
        fail(field_.text() + ": the input ends early", base_ + end_);

    token_offset_ = base_ + pos_;
    token_in_buffer_ = true;
    const char first = buffer_[pos_];
    const bool negative = first == '-';
    pos_ += negative || first == '+' ? 1 : 0;
    const std::uint64_t digits_start = base_ + pos_;
    std::uint64_t value = 0;
    const int significant = slow_digits(value);
    if (base_ + pos_ == digits_start)
        fail_not_integer();
    if (significant > 19)
        fail_out_of_range(width);
    glued_ = pos_ < end_ && !scan::is_space(buffer_[pos_]);
    return checked(value, negative, width);
}

// Leading zeros carry no value and are not counted; more than 19 significant
// digits exceed 2^63 whatever they are, so counting stops at 20.
int Reader::slow_digits(std::uint64_t& value)
{
    int significant = 0;
    for (;;) {
        for (; pos_ < end_ && scan::is_digit(buffer_[pos_]); ++pos_) {
            const auto digit = static_cast<unsigned>(buffer_[pos_] - '0');
            if (significant > 0 || digit != 0) {
                significant += significant < 20 ? 1 : 0;
                if (significant <= 19)
                    value = value * 10 + digit;
            }
        }
        if (pos_ < end_ || !refill())
            return significant;
    }
}

void Reader::skip_byte_order_mark()
{
    started_ = true;
    while (end_ < 3 && refill()) {
    }
    if (end_ >= 3 && std::memcmp(buffer_, "\xEF\xBB\xBF", 3) == 0) {
        pos_ = 3;
        counted_ = 3;
        line_start_ = 3;
    }
}

// Moves to the next token's first byte; false at the end of the input.
bool Reader::skip_space()
{
    for (;;) {
        for (; pos_ < end_; ++pos_) {
            if (!scan::is_space(buffer_[pos_]))
                return true;
        }
        if (!refill())
            return false;
    }
}

// Called when every buffered byte has been used: reads the next block. The
// first bytes of the current token stay in the buffer (or are copied aside
// when the token is long) so that a message can still show them.
bool Reader::refill()
{
    if (at_end_)
        return false;
    next_ = queued_ = 0;
    std::size_t keep = pos_;
    if (token_in_buffer_) {
        const auto start = static_cast<std::size_t>(token_offset_ - base_);
        if (pos_ - start <= kShown) {
            keep = start;
        } else {
            token_start_.assign(buffer_ + start, kShown + 1);
            token_in_buffer_ = false;
        }
    }
    // Past the token's start only within the token, which holds no line end.
    count_lines_to(base_ + keep);
    std::memmove(buffer_, buffer_ + keep, end_ - keep);
    base_ += keep;
    pos_ -= keep;
    end_ -= keep;
    if (capacity_ < full_capacity_ && base_ > 0) {
        auto larger = reading::padded_storage(full_capacity_);
        std::memcpy(larger.get() + scan::kPadding, buffer_, end_);
        storage_ = std::move(larger);
        buffer_ = storage_.get() + scan::kPadding;
        capacity_ = full_capacity_;
        std::memset(buffer_ + end_, 0, scan::kPadding);
    }
    const std::size_t n = source_.read(buffer_ + end_, capacity_ - end_);
    if (n == 0) {
        at_end_ = true;
        return false;
    }
    end_ += n;
    std::memset(buffer_ + end_, 0, scan::kPadding);
    return true;
}

// Counts the line ends up to `offset`, whose bytes from counted_ on are still in the buffer.
// Each byte is counted once, and searched for the last line end at most once.
void Reader::count_lines_to(std::uint64_t offset)
{
    if (offset <= counted_)
        return;
    const char* from = buffer_ + (counted_ - base_);
    const auto count = static_cast<std::size_t>(offset - counted_);
    const std::size_t lines = path_->line_ends(from, count);
    if (lines > 0) {
        line_ += lines;
        std::size_t after = count;
        while (from[after - 1] != '\n')
            --after;
        line_start_ = counted_ + after;
    }
    counted_ = offset;
}

// The current token up to white space (or, with numeric_part, up to its
// first byte that is neither a leading sign nor a digit), cut to kShown bytes.
std::string Reader::shown_token(bool numeric_part)
{
    std::string raw;
    if (!token_in_buffer_) {
        raw = token_start_;
    } else {
        pos_ = static_cast<std::size_t>(token_offset_ - base_);
        while (raw.size() <= kShown && (pos_ < end_ || refill())) {
            const char c = buffer_[pos_];
            const bool ends = numeric_part ? !scan::is_digit(c) && !(raw.empty() && (c == '+' || c == '-')) : scan::is_space(c);
            if (ends)
                break;
            raw += c;
            ++pos_;
        }
    }
    if (raw.size() <= kShown)
        return reading::escaped(raw);
    raw.resize(kShown);
    return reading::escaped(raw) + "...";
}

// Names the line and column of the byte at `offset`: it is either in the
// buffer, or within a token whose start was counted.
void Reader::fail(const std::string& what, std::uint64_t offset)
{
    count_lines_to(offset);
    throw Fault{Status::bad_data, source_.name() + ":" + std::to_string(line_) + ":" +
                                      std::to_string(offset - line_start_ + 1) + ": " + what};
}

void Reader::fail_not_integer()
{
    fail(field_.text() + ": expected an integer, found \"" + shown_token(false) + "\"", token_offset_);
}

void Reader::fail_out_of_range(Width width)
{
    const char* type = width == Width::i64 ? "a signed 64-bit integer" : "a signed 32-bit integer";
    fail(field_.text() + ": " + shown_token(true) + " is out of range for " + type, token_offset_);
}

} // namespace zelk

// reader.cpp - block reading, white space, digits and the faults of each.
//
// Cost and tests: see reader.hpp.
#include "reader.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdio>
#include <cstring>
#include <string_view>

namespace zelk {
namespace {

constexpr auto kSpaceTable = [] {
    std::array<bool, 256> table{};
    for (const char c : std::string_view{" \n\t\r\v\f"})
        table[static_cast<unsigned char>(c)] = true;
    return table;
}();

bool is_space(char c) { return kSpaceTable[static_cast<unsigned char>(c)]; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// A token as a message shows it: printable ASCII as it is, everything else as \xNN.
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

constexpr std::uint64_t kPowersOfTen[9] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000};

// How many of the eight bytes of w, first byte lowest, are ASCII digits before the first that is not.
// With t = byte ^ '0', a digit has t <= 9: neither t nor t + 0x76 reaches 0x80. A carry out of
// a byte can only disturb the bytes after it, never the first non-digit.
int leading_digits(std::uint64_t w)
{
    const std::uint64_t t = w ^ 0x3030303030303030U;
    const std::uint64_t not_digit = ((t + 0x7676767676767676U) | t) & 0x8080808080808080U;
    return not_digit == 0 ? 8 : std::countr_zero(not_digit) / 8;
}

// The value of the first n (<= 8) bytes of w, all digits: shifted to the top, the
// empty low bytes read as leading zeros, and three multiplications combine the
// digits pairwise into 2-, 4- and 8-digit numbers.
std::uint64_t digits_value(std::uint64_t w, int n)
{
    if (n == 0)
        return 0;
    w <<= 8 * (8 - n);
    w = ((w & 0x0F0F0F0F0F0F0F0FU) * 2561) >> 8;
    w = ((w & 0x00FF00FF00FF00FFU) * 6553601) >> 16;
    return ((w & 0x0000FFFF0000FFFFU) * 42949672960001U) >> 32;
}

// The digits at p, of which at least 24 bytes are readable: how many there
// are, with their value, or -1 for a run of 20 or more (which the careful
// path then takes, leading zeros and all). Eight digits at a time.
inline int fast_digits(const char* p, std::uint64_t& value)
{
    std::uint64_t w0, w1, w2;
    std::memcpy(&w0, p, 8);
    const int n0 = leading_digits(w0);
    if (n0 < 8) {
        value = digits_value(w0, n0);
        return n0;
    }
    std::memcpy(&w1, p + 8, 8);
    const int n1 = leading_digits(w1);
    if (n1 < 8) {
        value = digits_value(w0, 8) * kPowersOfTen[n1] + digits_value(w1, n1);
        return 8 + n1;
    }
    std::memcpy(&w2, p + 16, 8);
    const int n2 = leading_digits(w2);
    if (n2 > 3)
        return -1;
    value = (digits_value(w0, 8) * kPowersOfTen[8] + digits_value(w1, 8)) * kPowersOfTen[n2] + digits_value(w2, n2);
    return 16 + n2;
}

} // namespace

std::string Field::text() const
{
    if (name == Name::l || name == Name::r)
        return "query " + std::to_string(query) + (name == Name::l ? ": l" : ": r");
    return name == Name::a ? "a" : name == Name::b ? "b" : "k";
}

Reader::Reader(Source& source, std::size_t block)
    : source_{source}, capacity_{std::min(block, kFirstBlock) + kShown + 1}, full_capacity_{block + kShown + 1}
{
    buffer_ = std::make_unique_for_overwrite<char[]>(capacity_);
}

std::int64_t Reader::read(Field field, Width width)
{
    const std::int64_t value = parse(field, width);
    expect_separator();
    return value;
}

std::int64_t Reader::read_last(Field field, Width width) { return parse(field, width); }

void Reader::expect_separator()
{
    if (glued_)
        fail_not_integer();
}

std::int64_t Reader::parse(Field field, Width width)
{
    if (!started_) [[unlikely]]
        skip_byte_order_mark();
    if (!skip_space()) [[unlikely]]
        fail(field.text() + ": the input ends early", line_, base_ + end_ - line_start_ + 1);

    field_ = field;
    token_offset_ = base_ + pos_;
    token_line_ = line_;
    token_column_ = token_offset_ - line_start_ + 1;
    token_in_buffer_ = true;

    const char first = buffer_[pos_];
    const bool negative = first == '-';
    pos_ += negative || first == '+' ? 1 : 0;
    const std::uint64_t digits_start = base_ + pos_;
    std::uint64_t value = 0;
    int significant = -1;
    if (std::endian::native == std::endian::little && end_ - pos_ >= 24)
        significant = fast_digits(buffer_.get() + pos_, value);
    if (significant >= 0) [[likely]]
        pos_ += static_cast<std::size_t>(significant);
    else
        significant = slow_digits(value);
    if (base_ + pos_ == digits_start) [[unlikely]]
        fail_not_integer();
    const std::uint64_t largest = width == Width::i64 ? std::uint64_t{1} << 63 : std::uint64_t{1} << 31;
    if (significant > 19 || value > largest - (negative ? 0 : 1)) [[unlikely]]
        fail_out_of_range(width);
    glued_ = pos_ < end_ && !is_space(buffer_[pos_]);
    // Modular conversion (exact since C++20) gives -2^63 for the magnitude 2^63.
    return static_cast<std::int64_t>(negative ? 0 - value : value);
}

// Byte by byte, across block boundaries. Leading zeros carry no value and are
// not counted; more than 19 significant digits exceed 2^63 whatever they are,
// so counting stops at 20.
int Reader::slow_digits(std::uint64_t& value)
{
    int significant = 0;
    for (;;) {
        for (; pos_ < end_ && is_digit(buffer_[pos_]); ++pos_) {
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
    if (end_ >= 3 && std::memcmp(buffer_.get(), "\xEF\xBB\xBF", 3) == 0) {
        pos_ = 3;
        line_start_ = 3;
    }
}

// Moves to the next token's first byte; false at the end of the input.
bool Reader::skip_space()
{
    for (;;) {
        for (; pos_ < end_; ++pos_) {
            const char c = buffer_[pos_];
            if (!is_space(c))
                return true;
            // Without a branch: blanks and line ends alternate unpredictably in real files.
            const bool line_end = c == '\n';
            line_ += line_end ? 1 : 0;
            line_start_ = line_end ? base_ + pos_ + 1 : line_start_;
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
    std::size_t keep = pos_;
    if (token_in_buffer_) {
        const auto start = static_cast<std::size_t>(token_offset_ - base_);
        if (pos_ - start <= kShown) {
            keep = start;
        } else {
            token_start_.assign(buffer_.get() + start, kShown + 1);
            token_in_buffer_ = false;
        }
    }
    std::memmove(buffer_.get(), buffer_.get() + keep, end_ - keep);
    base_ += keep;
    pos_ -= keep;
    end_ -= keep;
    if (capacity_ < full_capacity_ && base_ > 0) {
        auto larger = std::make_unique_for_overwrite<char[]>(full_capacity_);
        std::memcpy(larger.get(), buffer_.get(), end_);
        buffer_ = std::move(larger);
        capacity_ = full_capacity_;
    }
    const std::size_t n = source_.read(buffer_.get() + end_, capacity_ - end_);
    if (n == 0) {
        at_end_ = true;
        return false;
    }
    end_ += n;
    return true;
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
            const bool ends = numeric_part ? !is_digit(c) && !(raw.empty() && (c == '+' || c == '-')) : is_space(c);
            if (ends)
                break;
            raw += c;
            ++pos_;
        }
    }
    if (raw.size() <= kShown)
        return escaped(raw);
    raw.resize(kShown);
    return escaped(raw) + "...";
}

void Reader::fail(const std::string& what, std::uint64_t line, std::uint64_t column) const
{
    throw Fault{Status::bad_data,
                source_.name() + ":" + std::to_string(line) + ":" + std::to_string(column) + ": " + what};
}

void Reader::fail_not_integer()
{
    fail(field_.text() + ": expected an integer, found \"" + shown_token(false) + "\"", token_line_, token_column_);
}

void Reader::fail_out_of_range(Width width)
{
    const char* type = width == Width::i64 ? "a signed 64-bit integer" : "a signed 32-bit integer";
    fail(field_.text() + ": " + shown_token(true) + " is out of range for " + type, token_line_, token_column_);
}

} // namespace zelk

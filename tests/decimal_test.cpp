// The count formatter against std::to_chars: every digit length, the powers
// of ten and their neighbours, 2^64 - 1, and random values of every length.
#include "io/decimal.hpp"

#include <gtest/gtest.h>

#include <charconv>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

using u64 = std::uint64_t;

std::string formatted(u64 value)
{
    // Bytes after the digits are the formatter's to overwrite; they must not be taken for digits.
    char out[zelk::kDecimalRoom];
    char* end = zelk::format_decimal(value, out);
    return {out, end};
}

std::string expected(u64 value)
{
    char out[20];
    return {out, std::to_chars(out, out + sizeof out, value).ptr};
}

TEST(Decimal, PowersOfTenAndTheirNeighbours)
{
    std::vector<u64> values{0, 1, 9, std::numeric_limits<u64>::max(), std::numeric_limits<u64>::max() - 1};
    for (u64 power = 10;; power *= 10) {
        values.insert(values.end(), {power - 1, power, power + 1});
        if (power > std::numeric_limits<u64>::max() / 10)
            break;
    }
    for (int bits = 1; bits < 64; ++bits)
        values.insert(values.end(), {(u64{1} << bits) - 1, u64{1} << bits});
    for (const u64 value : values)
        EXPECT_EQ(formatted(value), expected(value)) << value;
}

TEST(Decimal, RandomValuesOfEveryLength)
{
    std::mt19937_64 random{80};
    u64 low = 1;
    for (int digits = 1; digits <= 20; ++digits) {
        const u64 high = digits == 20 ? std::numeric_limits<u64>::max() : low * 10 - 1;
        std::uniform_int_distribution<u64> draw{low, high};
        for (int i = 0; i < 2000; ++i) {
            const u64 value = draw(random);
            ASSERT_EQ(formatted(value), expected(value)) << value;
        }
        low *= 10;
    }
}

} // namespace

// The 128-bit product on both of its paths, and Montgomery arithmetic, against
// the compiler's own 128-bit integers; the bit counts, conversions and span of
// compat.hpp at their edges (its own equivalents in the C++17 builds).
#include "compat.hpp"
#include "number/montgomery.hpp"
#include "number/wide.hpp"

#include "reference_math.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

namespace {

using u64 = std::uint64_t;

#if defined(__SIZEOF_INT128__)
using zelk::testing::u128;
#endif
using zelk::testing::mulmod;

// The seed is fixed, so each call returns the same list: ten edge values at indices 0 to 9, then
// 2000 random ones.
std::vector<u64> operands()
{
    std::vector<u64> values{0, 1, 2, 3, 0xffffffffU, 0x100000000U, 0x7fffffffffffffffU, 0x8000000000000000U,
                            0xfffffffffffffffeU, 0xffffffffffffffffU};
    std::mt19937_64 random{42};
    // The shift of 0 to 63 bits spreads the values over all bit lengths; unshifted draws would
    // almost all be near 2^64.
    for (int i = 0; i < 2000; ++i)
        values.push_back(random() >> (random() % 64));
    return values;
}

TEST(WideProduct, PortablePathMatchesTheProductOfItsHalves)
{
    const auto values = operands();
    // Each value is multiplied by its successor, so the order of the edge values matters: the last
    // two give (2^64 - 2)(2^64 - 1), whose halves are hi = 2^64 - 3 and lo = 2.
    for (std::size_t i = 0; i + 1 < values.size(); ++i) {
        const u64 a = values[i], b = values[i + 1];
        const zelk::U128 fast = zelk::mul_wide(a, b);
        const zelk::U128 portable = zelk::mul_wide_portable(a, b);
        ASSERT_EQ(fast.hi, portable.hi) << a << " * " << b;
        ASSERT_EQ(fast.lo, portable.lo) << a << " * " << b;
        // Unsigned multiplication wraps modulo 2^64, which gives the low half even where the
        // compiler has no 128-bit type.
        ASSERT_EQ(portable.lo, a * b);
#if defined(__SIZEOF_INT128__)
        ASSERT_EQ(portable.hi, static_cast<u64>((static_cast<u128>(a) * b) >> 64));
#endif
    }
}

#if defined(__SIZEOF_INT128__)
TEST(Montgomery, ProductsSumsAndPowersMatchPlainModularArithmetic)
{
    std::mt19937_64 random{7};
    // All moduli are odd, as Montgomery reduction needs an inverse of n modulo a power of two.
    // Modulus 1 leaves 0 as the only residue; those above 2^63 let the sum of two residues pass 64
    // bits.
    std::vector<u64> moduli{1, 3, 5, 0xffffffffU, 0x7fffffffffffffffU, 0x8000000000000001U, 0xffffffffffffffffU,
                            0xffffffffffffffc5U};
    for (int i = 0; i < 200; ++i)
        moduli.push_back((random() >> (random() % 63)) | 1);
    for (const u64 n : moduli) {
        const zelk::Montgomery m{n};
        for (int i = 0; i < 50; ++i) {
            const u64 x = random() % n, y = random() % n;
            const u64 mx = m.to(x), my = m.to(y);
            ASSERT_EQ(m.from(mx), x) << n;
            ASSERT_EQ(m.from(m.mul(mx, my)), mulmod(x, y, n)) << n;
            ASSERT_EQ(m.from(m.add(mx, my)), static_cast<u64>((static_cast<u128>(x) + y) % n)) << n;
            // Adding n first keeps the unsigned difference from going below zero: x = 1, y = 3, n
            // = 5 gives 3.
            ASSERT_EQ(m.from(m.sub(mx, my)), static_cast<u64>((static_cast<u128>(x) + n - y) % n)) << n;
        }
        const u64 base = random() % n;
        // For n = 1 even the zeroth power is 0, hence the reduction.
        u64 expected = 1 % n;
        // On entry to each round expected is base^e mod n, built by one plain multiplication per
        // round.
        for (u64 e = 0; e < 70; ++e) {
            ASSERT_EQ(m.from(m.pow(m.to(base), e)), expected) << n << " " << e;
            expected = mulmod(expected, base, n);
        }
    }
}
#endif

// The counts are those of x read as 64 bits; width is 64 - leading.
struct BitCounts {
    u64 x;
    int leading, trailing, ones, width;
};

TEST(Compat, BitCountsAtTheEdgesOfBothWidths)
{
    const BitCounts cases[] = {
        {0, 64, 64, 0, 0},
        {1, 63, 0, 1, 1},
        {0x80000000U, 32, 31, 1, 32},
        {0xffffffffU, 32, 0, 32, 32},
        {0x100000000U, 31, 32, 1, 33},
        {0x8000000000000000U, 0, 63, 1, 64},
        {0xffffffffffffffffU, 0, 0, 64, 64},
        {0x00f0000000000f00U, 8, 8, 8, 56},
    };
    for (const BitCounts& c : cases) {
        EXPECT_EQ(zelk::countl_zero(c.x), c.leading) << c.x;
        EXPECT_EQ(zelk::countr_zero(c.x), c.trailing) << c.x;
        EXPECT_EQ(zelk::popcount(c.x), c.ones) << c.x;
        EXPECT_EQ(static_cast<int>(zelk::bit_width(c.x)), c.width) << c.x;
        // The 32-bit overloads see 32 fewer leading zeros: 0x80000000 goes from 32 to 0. Trailing
        // zeros stay the same except for 0, which has 32 instead of 64.
        if (c.x <= 0xffffffffU) {
            const auto narrow = static_cast<std::uint32_t>(c.x);
            EXPECT_EQ(zelk::countl_zero(narrow), c.leading - 32) << c.x;
            EXPECT_EQ(zelk::countr_zero(narrow), c.x == 0 ? 32 : c.trailing) << c.x;
            EXPECT_EQ(zelk::popcount(narrow), c.ones) << c.x;
        }
    }
}

TEST(Compat, WrapToSignedIsTheTwosComplementReading)
{
    constexpr auto min = std::numeric_limits<std::int64_t>::min();
    constexpr auto max = std::numeric_limits<std::int64_t>::max();
    static_assert(zelk::wrap_to_signed(0) == 0);
    static_assert(zelk::wrap_to_signed(0x7fffffffffffffffU) == max);
    static_assert(zelk::wrap_to_signed(0x8000000000000000U) == min);
    static_assert(zelk::wrap_to_signed(0x8000000000000001U) == min + 1);
    static_assert(zelk::wrap_to_signed(0xffffffffffffffffU) == -1);
    static_assert(zelk::wrap_to_signed(0 - u64{12}) == -12);
    static_assert(zelk::fits_i32(2147483647) && zelk::fits_i32(-2147483647 - 1));
    // The low 32 bits of min are all zero, so a check of the low half alone would accept it.
    static_assert(!zelk::fits_i32(2147483648) && !zelk::fits_i32(-2147483649) && !zelk::fits_i32(min));
    // Index 12 is the third random value, so this conversion is also tried on a value not known at
    // compile time.
    EXPECT_EQ(zelk::wrap_to_signed(operands()[12]), static_cast<std::int64_t>(operands()[12]));
}

TEST(Compat, SpanViewsWithoutCopying)
{
    std::array<std::int64_t, 6> values{1, 2, 3, 4, 5, 6};
    const zelk::span<std::int64_t> all{values};
    EXPECT_EQ(all.data(), values.data());
    EXPECT_EQ(all.size(), 6U);
    // The steps view 2 3 4 5, then 3 4 5, then 3 4, so the result starts at index 2 of the array.
    const zelk::span<const std::int64_t> middle = all.subspan(1, 4).last(3).first(2);
    EXPECT_EQ(middle.data(), values.data() + 2);
    ASSERT_EQ(middle.size(), 2U);
    EXPECT_EQ(middle[0], 3);
    EXPECT_EQ(middle.back(), 4);
    // An offset equal to the size is valid and leaves nothing.
    EXPECT_TRUE(all.subspan(6).empty());
    all.subspan(5)[0] = 7;
    EXPECT_EQ(values[5], 7);
    std::int64_t sum = 0;
    for (const std::int64_t v : zelk::span{values}.first(3))
        sum += v;
    EXPECT_EQ(sum, 6);
}

} // namespace

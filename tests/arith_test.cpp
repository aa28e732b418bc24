// The 128-bit product on both of its paths, and Montgomery arithmetic, against
// the compiler's own 128-bit integers.
#include "number/montgomery.hpp"
#include "number/wide.hpp"

#include "reference_math.hpp"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace {

using u64 = std::uint64_t;

#if defined(__SIZEOF_INT128__)
using zelk::testing::u128;
#endif
using zelk::testing::mulmod;

std::vector<u64> operands()
{
    std::vector<u64> values{0, 1, 2, 3, 0xffffffffU, 0x100000000U, 0x7fffffffffffffffU, 0x8000000000000000U,
                            0xfffffffffffffffeU, 0xffffffffffffffffU};
    std::mt19937_64 random{42};
    for (int i = 0; i < 2000; ++i)
        values.push_back(random() >> (random() % 64));
    return values;
}

TEST(WideProduct, PortablePathMatchesTheProductOfItsHalves)
{
    const auto values = operands();
    for (std::size_t i = 0; i + 1 < values.size(); ++i) {
        const u64 a = values[i], b = values[i + 1];
        const zelk::U128 fast = zelk::mul_wide(a, b);
        const zelk::U128 portable = zelk::mul_wide_portable(a, b);
        ASSERT_EQ(fast.hi, portable.hi) << a << " * " << b;
        ASSERT_EQ(fast.lo, portable.lo) << a << " * " << b;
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
            ASSERT_EQ(m.from(m.sub(mx, my)), static_cast<u64>((static_cast<u128>(x) + n - y) % n)) << n;
        }
        const u64 base = random() % n;
        u64 expected = 1 % n;
        for (u64 e = 0; e < 70; ++e) {
            ASSERT_EQ(m.from(m.pow(m.to(base), e)), expected) << n << " " << e;
            expected = mulmod(expected, base, n);
        }
    }
}
#endif

} // namespace

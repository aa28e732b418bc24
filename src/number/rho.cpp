// rho.cpp - Brent's cycle search with batched gcds.
//
// Cost and tests: see rho.hpp.
#include "number/rho.hpp"

#include "number/montgomery.hpp"

#include <algorithm>
#include <numeric>

namespace zelk {
namespace pollard {
namespace {

using u64 = std::uint64_t;

u64 abs_diff(u64 x, u64 y) { return x > y ? x - y : y - x; }

// A nontrivial factor of odd composite n, or n when this c fails.
// Brent's cycle search with products of 128 differences per gcd.
u64 rho(const Montgomery& m, u64 c)
{
    constexpr u64 kStepsPerGcd = 128;
    const u64 n = m.modulus();
    const auto f = [&](u64 v) { return m.add(m.mul(v, v), c); };
    u64 y = m.one(), x = y, saved = y;
    u64 g = 1;
    for (u64 length = 1; g == 1; length *= 2) {
        x = y;
        for (u64 i = 0; i < length; ++i)
            y = f(y);
        for (u64 done = 0; done < length && g == 1; done += kStepsPerGcd) {
            saved = y;
            u64 q = m.one();
            for (u64 i = 0; i < std::min(kStepsPerGcd, length - done); ++i) {
                y = f(y);
                q = m.mul(q, abs_diff(x, y));
            }
            g = std::gcd(q, n);
        }
    }
    if (g == n) {
        // The last product overshot: walk its steps again one at a time.
        do {
            saved = f(saved);
            g = std::gcd(abs_diff(x, saved), n);
        } while (g == 1);
    }
    return g;
}

} // namespace
} // namespace pollard

std::uint64_t rho_factor(std::uint64_t n)
{
    const Montgomery m{n};
    for (std::uint64_t c = 1;; ++c) {
        const std::uint64_t d = pollard::rho(m, m.to(c));
        if (d != n)
            return d;
    }
}

} // namespace zelk

// ecm.cpp - Suyama curves, the Montgomery ladder, and a baby-step giant-step stage 2.
//
// Cost and tests: see ecm.hpp.
#include "number/ecm.hpp"

#include "number/montgomery.hpp"
#include "compat.hpp"

#include <array>
#include <numeric>

namespace zelk {
namespace elliptic {
namespace {

using u64 = std::uint64_t;

// Stage 2 writes each prime q in (B1, B2] as m*D +- j with j odd, coprime to D and below D/2:
// [q]Q = 0 exactly when x([m*D]Q) = x([j]Q), since x(-P) = x(P). One comparison covers both
// m*D - j and m*D + j.
constexpr int kD = 210;
constexpr int kBabies = 24; // odd j < 105 coprime to 210
constexpr int kMaxB2 = 10000;
constexpr int kMaxGiants = (kMaxB2 + kD / 2) / kD;

constexpr std::array<int, kBabies> kBaby = [] {
    std::array<int, kBabies> baby{};
    int count = 0;
    for (int j = 1; j < kD / 2; j += 2) {
        if (std::gcd(j, kD) == 1)
            baby[static_cast<std::size_t>(count++)] = j;
    }
    return baby;
}();
static_assert(kBaby.back() == 103);

// The smoothness bounds for one size of n, with what they need built at compile time.
struct Plan {
    int b1;
    int b2;
    std::array<u64, 4> k{}; // the product of every prime power up to B1, little end first
    int k_bits = 0;
    int giants = 0; // m runs from 1 to giants
    std::array<std::uint32_t, kMaxGiants + 1> pairs{}; // bit i of pairs[m]: m*D -+ kBaby[i] holds a prime in (B1, B2]
};

// Eratosthenes' sieve up to the largest stage-2 prime, built once for every plan (clang bounds
// the steps of one constant expression, and three sieves in the plans' exceed it).
constexpr std::array<bool, kMaxB2 + kD> kComposite = [] {
    std::array<bool, kMaxB2 + kD> composite{};
    composite[0] = composite[1] = true;
    for (std::size_t i = 2; i * i < composite.size(); ++i) {
        for (std::size_t j = i * i; !composite[i] && j < composite.size(); j += i)
            composite[j] = true;
    }
    return composite;
}();

constexpr Plan make_plan(int b1, int b2)
{
    const auto& composite = kComposite;
    Plan plan{b1, b2};
    // k as a multi-word product: each prime's largest power up to B1, one small factor at a time.
    plan.k[0] = 1;
    for (int p = 2; p <= b1; ++p) {
        if (composite[static_cast<std::size_t>(p)])
            continue;
        for (int power = p; power <= b1; power *= p) {
            u64 carry = 0;
            for (u64& word : plan.k) {
                const U128 product = mul_wide(word, static_cast<u64>(p));
                word = product.lo + carry;
                carry = product.hi + (word < carry ? 1 : 0);
            }
            if (carry != 0)
                throw "B1 too large for four words";
            if (power > b1 / p)
                break;
        }
    }
    for (int w = 3; w >= 0; --w) {
        if (plan.k[static_cast<std::size_t>(w)] != 0) {
            plan.k_bits = 64 * w + static_cast<int>(bit_width(plan.k[static_cast<std::size_t>(w)]));
            break;
        }
    }
    plan.giants = (b2 + kD / 2) / kD;
    if (plan.giants < 4 || plan.giants > kMaxGiants)
        throw "stage 2 makes its first four giants apart and holds at most kMaxGiants";
    for (int m = 1; m <= plan.giants; ++m) {
        for (int i = 0; i < kBabies; ++i) {
            for (const int q : {m * kD - kBaby[static_cast<std::size_t>(i)], m * kD + kBaby[static_cast<std::size_t>(i)]}) {
                if (q > b1 && q <= b2 && !composite[static_cast<std::size_t>(q)])
                    plan.pairs[static_cast<std::size_t>(m)] |= std::uint32_t{1} << i;
            }
        }
    }
    return plan;
}

// Larger factors need larger bounds; n's size caps its smallest factor at sqrt(n).
constexpr Plan kPlans[] = {make_plan(70, 3000), make_plan(85, 4000), make_plan(150, 10000)};

const Plan& plan_for(u64 n)
{
    const auto bits = bit_width(n);
    return bits <= 48 ? kPlans[0] : bits <= 56 ? kPlans[1] : kPlans[2];
}

// A point in projective x coordinates (X : Z); Z = 0 is the group's zero.
struct Point {
    u64 x;
    u64 z;
};

class Curve {
public:
    // a24 = (A + 2) / 4, the one constant that doubling needs.
    Curve(const Montgomery& m, u64 a24) : m_{m}, a24_{a24} {}

    // 2P: X = (X+Z)^2 (X-Z)^2, Z = 4XZ ((X-Z)^2 + a24 * 4XZ), with 4XZ = (X+Z)^2 - (X-Z)^2.
    Point twice(Point p) const
    {
        const u64 s = m_.add(p.x, p.z), d = m_.sub(p.x, p.z);
        const u64 ss = m_.mul(s, s), dd = m_.mul(d, d);
        const u64 t = m_.sub(ss, dd);
        return {m_.mul(ss, dd), m_.mul(t, m_.add(dd, m_.mul(a24_, t)))};
    }

    // P + Q from P, Q and their difference: X = Zd (u + v)^2, Z = Xd (u - v)^2
    // with u = (XP - ZP)(XQ + ZQ), v = (XP + ZP)(XQ - ZQ).
    Point sum(Point p, Point q, Point diff) const
    {
        const u64 u = m_.mul(m_.sub(p.x, p.z), m_.add(q.x, q.z));
        const u64 v = m_.mul(m_.add(p.x, p.z), m_.sub(q.x, q.z));
        const u64 plus = m_.add(u, v), minus = m_.sub(u, v);
        return {m_.mul(diff.z, m_.mul(plus, plus)), m_.mul(diff.x, m_.mul(minus, minus))};
    }

    // The same with Zd = 1, one product fewer.
    Point sum_affine_diff(Point p, Point q, u64 diff_x) const
    {
        const u64 u = m_.mul(m_.sub(p.x, p.z), m_.add(q.x, q.z));
        const u64 v = m_.mul(m_.add(p.x, p.z), m_.sub(q.x, q.z));
        const u64 plus = m_.add(u, v), minus = m_.sub(u, v);
        return {m_.mul(plus, plus), m_.mul(diff_x, m_.mul(minus, minus))};
    }

    // [k]P by the ladder, for P = (x : 1): R0 = [i]P and R1 = [i + 1]P differ by P throughout. The
    // bits choose by swapping rather than by branching, which the predictor could not follow.
    Point multiple(const Plan& plan, u64 x) const
    {
        Point r0{x, m_.one()}, r1 = twice(r0);
        for (int i = plan.k_bits - 2; i >= 0; --i) {
            const u64 mask = 0 - ((plan.k[static_cast<std::size_t>(i / 64)] >> (i % 64)) & 1);
            swap_if(mask, r0, r1);
            r1 = sum_affine_diff(r0, r1, x);
            r0 = twice(r0);
            swap_if(mask, r0, r1);
        }
        return r0;
    }

private:
    static void swap_if(u64 mask, Point& a, Point& b)
    {
        const u64 dx = (a.x ^ b.x) & mask, dz = (a.z ^ b.z) & mask;
        a.x ^= dx;
        b.x ^= dx;
        a.z ^= dz;
        b.z ^= dz;
    }

    const Montgomery& m_;
    u64 a24_;
};

// x^-1 mod n for 0 <= x < n, or 0 when gcd(x, n) = g is not 1. Euclid's algorithm keeps
// r_i = s_i * x mod n; the s_i alternate in sign and grow in size up to n / g, so their sizes
// fit in 64 bits and the sign follows from the step count (std has no modular inverse).
u64 inverse_mod(u64 x, u64 n, u64& g)
{
    u64 a = n, b = x, sa = 0, sb = 1;
    bool positive = false; // the sign of s for a
    while (b != 0) {
        const u64 q = a / b, r = a - q * b, s = sa + q * sb;
        a = b;
        b = r;
        sa = sb;
        sb = s;
        positive = !positive;
    }
    g = a;
    if (g != 1)
        return 0;
    return positive ? sa : n - sa;
}

// The slot of odd j < 108 in the baby table, or -1 for j not coprime to D.
constexpr std::array<int, 108> kSlot = [] {
    std::array<int, 108> slot{};
    for (int& s : slot)
        s = -1;
    for (std::size_t i = 0; i < kBaby.size(); ++i)
        slot[static_cast<std::size_t>(kBaby[i])] = static_cast<int>(i);
    return slot;
}();

// Stage 2: the product over every stage-2 pair of x([m*D]Q) - x([j]Q). Every baby and giant is
// first brought to Z = 1 by one shared inverse (Montgomery's trick: prefix products, one inverse,
// and back down), so that a pair costs one product instead of two; the pairs go to four
// accumulators in turn, as one chain of dependent products would wait on each. The babies come
// from two chains of step 6, and the giants from two of step 2D, which the processor overlaps.
u64 stage2(const Montgomery& m, const Curve& curve, const Plan& plan, Point q, u64 acc)
{
    constexpr std::size_t kMaxPoints = kBabies + kMaxGiants;
    std::array<Point, kMaxPoints> points{}; // the babies by slot, then the giants
    // j = 1, 7, 13, ... and j = 5, 11, 17, ...: every j coprime to 6, by two chains of step 6.
    const Point q2 = curve.twice(q), q3 = curve.sum(q2, q, q), q4 = curve.twice(q2);
    const Point q5 = curve.sum(q3, q2, q), q6 = curve.twice(q3);
    Point a_before = q5, a = q, b_before = q, b = q5; // a: j = 1 mod 6 after [-5]Q; b: j = 5 mod 6 after [-1]Q
    for (int j = 1;; j += 6) {
        if (const int slot = kSlot[static_cast<std::size_t>(j)]; slot >= 0)
            points[static_cast<std::size_t>(slot)] = a;
        if (const int slot = kSlot[static_cast<std::size_t>(j + 4)]; slot >= 0)
            points[static_cast<std::size_t>(slot)] = b;
        if (j + 4 == kD / 2 + 2)
            break;
        const Point a_next = curve.sum(a, q6, a_before), b_next = curve.sum(b, q6, b_before);
        a_before = a;
        a = a_next;
        b_before = b;
        b = b_next;
    }
    // Now a = [103]Q and b = [107]Q; [D]Q = [107]Q + [103]Q, their difference [4]Q.
    const Point giant_step = curve.sum(b, a, q4);
    const auto giants = static_cast<std::size_t>(plan.giants);
    Point* giant = points.data() + kBabies; // giant[i] = [(i + 1) D]Q
    giant[0] = giant_step;
    giant[1] = curve.twice(giant_step);
    giant[2] = curve.sum(giant[1], giant_step, giant_step);
    giant[3] = curve.twice(giant[1]);
    for (std::size_t g = 4; g < giants; ++g)
        giant[g] = curve.sum(giant[g - 2], giant[1], giant[g - 4]);
    const std::size_t count = kBabies + giants;
    std::array<u64, kMaxPoints> prefix{};
    prefix[0] = points[0].z;
    for (std::size_t i = 1; i < count; ++i)
        prefix[i] = m.mul(prefix[i - 1], points[i].z);
    u64 g = 1;
    const u64 inverse_plain = inverse_mod(m.from(prefix[count - 1]), m.modulus(), g);
    if (g != 1)
        return m.mul(acc, prefix[count - 1]); // some Z, and so the product, shares a factor with n
    // inverse is that of Z_0 ... Z_i on the way down; x_i = X_i / Z_i.
    u64 inverse = m.to(inverse_plain);
    for (std::size_t i = count - 1; i > 0; --i) {
        const u64 z_inverse = m.mul(inverse, prefix[i - 1]);
        inverse = m.mul(inverse, points[i].z);
        points[i].x = m.mul(points[i].x, z_inverse);
    }
    points[0].x = m.mul(points[0].x, inverse);
    std::array<u64, 4> accs{acc, m.one(), m.one(), m.one()};
    std::size_t lane = 0;
    for (std::size_t gi = 0; gi < giants; ++gi) {
        const u64 giant_x = giant[gi].x;
        for (std::uint32_t bits = plan.pairs[gi + 1]; bits != 0; bits &= bits - 1) {
            const auto i = static_cast<std::size_t>(countr_zero(bits));
            accs[lane] = m.mul(accs[lane], m.sub(giant_x, points[i].x));
            lane = (lane + 1) & 3;
        }
    }
    return m.mul(m.mul(accs[0], accs[1]), m.mul(accs[2], accs[3]));
}

// Curve `curve` of Suyama's family: sigma = curve + 6, u = sigma^2 - 5, v = 4 sigma, and
// x0 = u^3 / v^3, a24 = (v - u)^3 (3u + v) / (16 u^3 v), over the common denominator 16 u^3 v^4
// so that one inverse serves both. A denominator that shares a factor with n is itself the find.
u64 run_curve(const Montgomery& m, const Plan& plan, unsigned curve)
{
    const u64 n = m.modulus();
    const u64 sigma = m.to(u64{curve} + 6);
    const u64 u = m.sub(m.mul(sigma, sigma), m.to(5));
    const u64 v = m.add(m.add(sigma, sigma), m.add(sigma, sigma));
    const u64 u3 = m.mul(m.mul(u, u), u), v3 = m.mul(m.mul(v, v), v);
    u64 w = m.mul(u3, v); // 16 u^3 v
    for (int i = 0; i < 4; ++i)
        w = m.add(w, w);
    u64 g = 1;
    const u64 inverse_plain = inverse_mod(m.from(m.mul(w, v3)), n, g);
    if (g != 1)
        return g;
    const u64 inverse = m.to(inverse_plain);
    const u64 x0 = m.mul(m.mul(w, u3), inverse);
    const u64 v_minus_u = m.sub(v, u);
    const u64 a24 = m.mul(m.mul(m.mul(m.mul(v_minus_u, v_minus_u), v_minus_u), m.add(m.add(m.add(u, u), u), v)),
                          m.mul(v3, inverse));

    const Curve c{m, a24};
    const Point q = c.multiple(plan, x0);
    // Stage 1 finds p when Z = 0 mod p; that stays so through stage 2, whose product starts from Z.
    return std::gcd(stage2(m, c, plan, q, q.z), n);
}

} // namespace
} // namespace elliptic

std::uint64_t ecm_factor(std::uint64_t n, unsigned curves)
{
    const Montgomery m{n};
    const elliptic::Plan& plan = elliptic::plan_for(n);
    for (unsigned curve = 0; curve < curves; ++curve) {
        const std::uint64_t g = elliptic::run_curve(m, plan, curve);
        if (g != 1 && g != n)
            return g;
    }
    return 0;
}

std::uint64_t ecm_curve_for_tests(std::uint64_t n, unsigned curve)
{
    const Montgomery m{n};
    return elliptic::run_curve(m, elliptic::plan_for(n), curve);
}

} // namespace zelk

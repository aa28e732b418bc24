// zelk-80.cpp - GENERATED from src/ by `python3 scripts/one_file.py`: do not edit; edit src/ and run it again.
//
// zelk-80 1.0.0, the whole program in one source file, for a judge or a grader that
// compiles one file. It reads two signed 64-bit values and a list of ranges from zelk.in in
// the current folder, prints the two values (the smaller first) on standard output, and writes
// to zelk.out, one line per range, how many integers in it divide both values.
//
// Compile (C++17 or later: g++ 11 or later, clang++ 13 or later, MinGW-w64 g++):
//   g++ -O2 zelk-80.cpp -o zelk-80                       (or with -std=c++17, -std=c++20, ...)
//   clang++ -O2 -std=c++17 zelk-80.cpp -o zelk-80        (clang++ 16 and later need no -std)
//   x86_64-w64-mingw32-g++-posix -O2 -static zelk-80.cpp -o zelk-80.exe
//   i686-w64-mingw32-g++-posix -O2 -static zelk-80.cpp -o zelk-80.exe     (32-bit Windows)
// No other flag is needed: the fast paths for SSE2, AVX2 and the like are compiled for their
// instruction sets function by function and chosen when the program starts, by the processor.
// Below C++17, and with Microsoft's cl.exe (use MinGW-w64 or clang on Windows), the compiler
// stops at one clear error.
//
// What it holds, in order (line, file of src/, what the file does); main is at line 7194:
//     130  number/ecm.hpp: Lenstra's elliptic-curve method for factors of a 64-bit integer.
//     171  number/montgomery.hpp: arithmetic modulo an odd 64-bit n in Montgomery form.
//     183  number/wide.hpp: the full 128-bit product of two 64-bit integers.
//     299  compat.hpp: the few C++20 library names the program uses, for C++17 as well.
//     456  number/factor.hpp: prime factorisation of 64-bit integers.
//     498  number/rho.hpp: Pollard-Brent rho: a factor of an odd composite 64-bit integer.
//     518  number/roots.hpp: integer square, cube and fifth roots, and the perfect-power check.
//     583  io/fault.hpp: what can go wrong in a run, how it is told, and the exit status.
//     599  io/streams.hpp: where the run's bytes come from and go to.
//     720  io/files.hpp: the real streams: zelk.in, zelk.out, standard output and error.
//     928  io/launch.hpp: what a launcher may have left undone, set right before anything is
//            opened.
//     983  io/format_paths.hpp: the count lines' formatters, one per instruction set.
//    1001  cpu/features.hpp: what a fast path needs of the processor, and what this processor has.
//    1120  io/decimal.hpp: unsigned 64-bit integers in decimal, for the count lines.
//    1297  cpu/path_registry.hpp: a family of fast paths: the ones this build has, the ones this
//            processor runs, and the one in use.
//    1344  io/writer.hpp: the text that the run writes: the console line and the count lines.
//    1401  count/bucket_index.hpp: range counts over a large set through an index on the keys'
//            leading bits.
//    1435  count/range_group.hpp: the ranges that a counter counts together, as the reader leaves
//            their bounds.
//    1530  count/divisor_list.hpp: the positive divisors of g, in increasing order: all of them, or
//            those below 2^20.
//    1567  count/range_keys.hpp: a range count as two ranks of nonnegative keys, signs and all.
//    1615  count/divisor_walk.hpp: how many divisors of g lie in [1, m], without the list of them
//            all.
//    1656  count/divisors.hpp: the common divisors of two values and how many lie in a range.
//    1689  count/large_set.hpp: range counts over a large set: large keys by reflection, the rest
//            by the bucket index, which is built only once a key needs it.
//    1722  count/reflection.hpp: the ranks of large keys, from the divisors at the other end of the
//            list.
//    1751  count/rank_paths.hpp: the look-ups of the sorted ranks and of the reflection, one set
//            per instruction set.
//    1942  count/sorted_ranks.hpp: range counts over a small set by a fixed chain of halvings.
//    2051  read/paths.hpp: the reader's inner loops, one set per instruction set.
//    2178  read/reader.hpp: the integers of zelk.in, one at a time, with their positions.
//    2374  run.hpp: one whole run of zelk-80 over the streams it is handed.
//    2399  number/ecm.cpp: Suyama curves, the Montgomery ladder, and a baby-step giant-step stage
//            2.
//    2723  number/factor.cpp: trial division, Miller-Rabin and Fermat's method, and the order in
//            which the splitting methods are tried.
//    2894  number/rho.cpp: Brent's cycle search with batched gcds.
//    2958  io/fault.cpp: forming and printing fault messages.
//    3015  io/files.cpp: what the files of every platform share: the standard streams through
//            stdio, and which files are compared with which before zelk.out is emptied.
//    3139  io/files_posix.cpp: zelk.in and zelk.out on POSIX systems: zelk.in read from its
//            descriptor, zelk.out written through unbuffered stdio with the terminating signals
//            held, its space taken ahead of the writes on ext4, and cut back to its last whole line
//            after a failed write, identities from fstat and stat.
//    3513  io/files_windows.cpp: zelk.in and zelk.out on Windows: binary mode with text mode's
//            meaning.
//    3778  io/launch.cpp: standard descriptors, SIGPIPE and SIGXFSZ on POSIX, the heap's growth
//            with glibc.
//    3864  io/format_paths.cpp: the count lines' formatters, fastest first, and which of them this
//            processor runs.
//    3900  io/format_portable.cpp: the count lines' formatter for any processor: a count at a time
//            by format_decimal (io/decimal.hpp), eight digits a step.
//    3933  io/format_sse41.cpp: the count lines' formatter for x86-64 processors with SSE4.1: the
//            digits of counts made in 128-bit vectors, without a branch on their length.
//    4247  io/writer.cpp: formatting into blocks.
//    4316  count/bucket_index.cpp: building the index on the divisors' leading bits, and counting
//            through it.
//    4455  count/divisor_list.cpp: building the sorted divisor list from the prime powers.
//    4581  count/divisor_walk.cpp: counting the divisors up to m from two short lists.
//    4630  count/divisors.cpp: choosing how a divisor set counts, and handing it the ranges.
//    4723  count/large_set.cpp: which part of a large set counts each group, and the index built
//            when one needs it.
//    4791  count/rank_avx512.cpp: the rank path for x86 processors with AVX-512 F and DQ: eight
//            entries per compare, and the reflection's eight keys a step.
//    4984  count/rank_paths.cpp: the sorted ranks' paths, fastest first, and which of them this
//            processor runs.
//    5019  count/reflection.cpp: the table and the short list of the reflection, the rank from the
//            list, and the portable path's ranks from the table.
//    5074  count/sorted_ranks.cpp: the halvings over the signed divisors, one unrolled chain per
//            list length.
//    5189  read/path_avx2.cpp: the reader's path for x86 processors with AVX2: 32 bytes at a time.
//    5307    read/simd_token_ends.hpp: stage 1 of the SIMD reader paths: where the tokens end.
//    5378    read/simd_stage2.hpp: stage 2 of the reader paths with 256-bit vectors or wider (AVX2,
//              AVX-512): the tokens that stage 1 found, short ones several at a time by the path's
//              own vectors, medium ones two at a time, the rest one at a time, each converted from
//              the 32 bytes that end at it.
//    5657    read/line_ends.hpp: how many line feeds a run of bytes holds, for every reader path.
//    5706  read/path_avx512.cpp: the reader's path for x86 processors with AVX-512 (F, BW and VL):
//            64 bytes at a time.
//    5850    read/simd_token_ends.hpp: stage 1 of the SIMD reader paths: where the tokens end.
//    5921    read/simd_stage2.hpp: stage 2 of the reader paths with 256-bit vectors or wider (AVX2,
//              AVX-512): the tokens that stage 1 found, short ones several at a time by the path's
//              own vectors, medium ones two at a time, the rest one at a time, each converted from
//              the 32 bytes that end at it.
//    6199    read/line_ends.hpp: how many line feeds a run of bytes holds, for every reader path.
//    6253  read/path_portable.cpp: the reader's path for any processor: eight bytes at a time in
//            64-bit integers (SWAR), on either byte order.
//    6377    read/line_ends.hpp: how many line feeds a run of bytes holds, for every reader path.
//    6422  read/path_sse2.cpp: the reader's path for x86 processors with SSE2 (every x86-64 one):
//            16 bytes at a time.
//    6578    read/simd_token_ends.hpp: stage 1 of the SIMD reader paths: where the tokens end.
//    6704    read/line_ends.hpp: how many line feeds a run of bytes holds, for every reader path.
//    6753  read/paths.cpp: the reader's paths, fastest first, and which of them this processor
//            runs.
//    6790  read/reader.cpp: block reading, the careful path, line ends and the faults.
//    7086  run.cpp: the steps of a run, in order.
//    7182  main.cpp: main: the standard streams made safe, the files by their fixed names, then the
//            run.
// Before any system header: 64-bit file offsets on 32-bit systems too, for files past 2 GiB.
#define _FILE_OFFSET_BITS 64
#if defined(_MSC_VER) && !defined(__clang__)
#error "zelk-80 does not build with Microsoft's cl.exe: on Windows compile it with MinGW-w64 g++ or with clang"
#elif (defined(_MSVC_LANG) ? _MSVC_LANG : __cplusplus) < 201703L
#error "zelk-80 needs C++17 or later: compile with -std=c++17"
#else
// ---- src/number/ecm.hpp ----
// ecm.hpp - Lenstra's elliptic-curve method for factors of a 64-bit integer.
//
// Each curve is a group modulo every prime p of n, of an order near p that
// varies from curve to curve; a curve whose order modulo p is smooth (stage 1:
// every prime power below B1; stage 2: one more prime below B2) reveals p in
// a gcd with n. Curves are Suyama's family on Montgomery's form
// B y^2 = x^3 + A x^2 + x, whose orders are all divisible by 12, handled by x
// coordinates alone (the Montgomery ladder), with every residue in Montgomery
// form (number/montgomery.hpp), so it is exact for every odd n < 2^64 and
// needs no 128-bit type. The curve sequence is fixed, so a run is reproducible.
//
// Cost per curve: stage 1 one ladder step (a doubling and an addition, ten
// modular products) per bit of the product of the prime powers up to B1,
// O(B1) products; stage 2 one product per pair that holds a prime in
// (B1, B2], after O(D + B2 / D) point steps and one inverse they share
// (D = 210); two modular inverses and one gcd. B1 and B2 grow with n, up to
// 150 and 10000. The curves needed grow with n's smallest prime. No
// allocation. Measured: docs/performance.md, "Figures behind the code's
// constants".
// Tested: tests/factor_test.cpp calls both functions alone on every hard
// shape, including n whose first curve finds all its primes at once.

#include <cstdint>

namespace zelk {

// A divisor d of odd n > 1 with 1 < d < n, from the first of `curves` curves that finds one; 0
// when none does. None does for a prime, often none for a prime power (which factoring takes
// apart before), and none when each curve finds every prime at once (its gcd is n) or by bad
// luck. Below 2^42, where both primes of n can be small enough for every curve to find both, rho
// does the splitting instead (factor.cpp).
std::uint64_t ecm_factor(std::uint64_t n, unsigned curves);

// What curve number `curve` (0, 1, ...) of ecm_factor's sequence finds for odd n > 1: a divisor
// of n, 1 for none, n for every prime at once. A test seam, as ecm_factor's result cannot show a
// curve that finds every prime at once.
std::uint64_t ecm_curve_for_tests(std::uint64_t n, unsigned curve);

} // namespace zelk
// ---- end of src/number/ecm.hpp ----
// ---- src/number/montgomery.hpp ----
// montgomery.hpp - arithmetic modulo an odd 64-bit n in Montgomery form.
//
// A residue x is kept as x*2^64 mod n, so a modular product costs two wide
// multiplications and a subtraction instead of a 128-by-64-bit division. The
// reduction below is exact for every odd n < 2^64 (no floating point, no
// assumption that n < 2^63).
//
// Cost: construction O(64) steps; mul, add, sub O(1). No allocation.
// Tested: tests/arith_test.cpp against plain 128-bit arithmetic; indirectly by
// every factoring test.

// ---- src/number/wide.hpp ----
// wide.hpp - the full 128-bit product of two 64-bit integers.
//
// Factoring multiplies residues modulo a 64-bit n, which needs the high half
// of a 64x64-bit product. Compilers with unsigned __int128 give it in one
// instruction; 32-bit targets have no such type, so there the product is put
// together from four 32x32-bit products. The choice is made at compile time and
// both paths give the same result.
//
// Cost: O(1), a handful of instructions; no memory.
// Tested: tests/arith_test.cpp checks the portable path against the native one
// on random and extreme operands, so both paths are exercised on every build.


namespace zelk {

struct U128 {
    std::uint64_t hi;
    std::uint64_t lo;
};

constexpr U128 mul_wide_portable(std::uint64_t a, std::uint64_t b)
{
    const std::uint64_t a_lo = a & 0xffffffffU, a_hi = a >> 32;
    const std::uint64_t b_lo = b & 0xffffffffU, b_hi = b >> 32;
    const std::uint64_t ll = a_lo * b_lo, lh = a_lo * b_hi;
    const std::uint64_t hl = a_hi * b_lo, hh = a_hi * b_hi;
    // The middle column sums three values below 2^32 each, so it cannot overflow.
    const std::uint64_t mid = (ll >> 32) + (lh & 0xffffffffU) + (hl & 0xffffffffU);
    return {hh + (lh >> 32) + (hl >> 32) + (mid >> 32), (mid << 32) | (ll & 0xffffffffU)};
}

constexpr U128 mul_wide(std::uint64_t a, std::uint64_t b)
{
#if defined(__SIZEOF_INT128__)
    __extension__ using u128 = unsigned __int128; // a GNU extension that pedantic mode would flag
    const u128 p = static_cast<u128>(a) * b;
    return {static_cast<std::uint64_t>(p >> 64), static_cast<std::uint64_t>(p)};
#else
    return mul_wide_portable(a, b);
#endif
}

} // namespace zelk
// ---- end of src/number/wide.hpp ----


namespace zelk {

class Montgomery {
public:
    using u64 = std::uint64_t;

    // n must be odd.
    explicit constexpr Montgomery(u64 n) : n_{n}, inv_{inverse(n)}, one_{(0 - n) % n}, r2_{square_of_r(n, one_)} {}

    constexpr u64 modulus() const { return n_; }
    constexpr u64 one() const { return one_; }

    constexpr u64 to(u64 x) const { return mul(x % n_, r2_); }
    constexpr u64 from(u64 x) const { return reduce({0, x}); }

    constexpr u64 mul(u64 x, u64 y) const { return reduce(mul_wide(x, y)); }

    constexpr u64 add(u64 x, u64 y) const { return x >= n_ - y ? x - (n_ - y) : x + y; }
    constexpr u64 sub(u64 x, u64 y) const { return x >= y ? x - y : x + (n_ - y); }

    constexpr u64 pow(u64 base, u64 e) const
    {
        u64 result = one_;
        for (; e != 0; e >>= 1) {
            if (e & 1)
                result = mul(result, base);
            base = mul(base, base);
        }
        return result;
    }

private:
    // t * 2^-64 mod n for t < n * 2^64. With m = t.lo * n^-1, m*n and t agree
    // in their low halves, so t - m*n is (t.hi - hi(m*n)) * 2^64 exactly and lies in (-n*2^64, n*2^64).
    constexpr u64 reduce(U128 t) const
    {
        const u64 m = t.lo * inv_;
        const u64 mn_hi = mul_wide(m, n_).hi;
        // By a mask, not a choice: compilers turn the choice into a branch that goes either way
        // at random, whose mispredictions cost more than the product (bench/micro_factor.cpp).
        const u64 borrow = 0 - static_cast<u64>(t.hi < mn_hi);
        return t.hi - mn_hi + (n_ & borrow);
    }

    // n^-1 mod 2^64 by Newton's iteration: n is its own inverse mod 8, and each step doubles the correct bits.
    static constexpr u64 inverse(u64 n)
    {
        u64 x = n;
        for (int i = 0; i < 5; ++i)
            x *= 2 - n * x;
        return x;
    }

    // 2^128 mod n by doubling 2^64 mod n another 64 times; needs no 128-bit division.
    static constexpr u64 square_of_r(u64 n, u64 r)
    {
        for (int i = 0; i < 64; ++i)
            r = r >= n - r ? r - (n - r) : r + r;
        return r;
    }

    u64 n_;
    u64 inv_;
    u64 one_;
    u64 r2_;
};

} // namespace zelk
// ---- end of src/number/montgomery.hpp ----
// ---- src/compat.hpp ----
// compat.hpp - the few C++20 library names the program uses, for C++17 as well.
//
// Judges and older libraries (libc++ before 16 has no make_unique_for_overwrite) compile the
// program as C++17. It is written against these names in `zelk`: the standard's own where the
// library has them (chosen by its feature-test macros), small equivalents where it has not.
// Nothing is added to `std`. (Branch hints are __builtin_expect, not C++20's [[likely]],
// which clang calls an extension under C++17.) Each equivalent compiles to what the standard one does: a
// bit count is one instruction, a span is a pointer and a size.
//
// Cost: no run time of its own. Tested: the whole suite builds and runs as C++17 (preset cxx17)
// and with libc++ (preset libcxx) as well as C++20, and the one file is compiled as each by
// .ci/one-file; tests/arith_test.cpp holds the bit counts and wrap_to_signed at their edges.
// Its guard, below, is the first error of a compiler that the program does not build with. The
// one file opens with these lines and holds the rest under their #else, so that there it is the
// only error. In the CMake build each source that includes this file gives it (the first source
// listed does, before any C++17 of its own).


#include <cstddef>
#include <limits>
#include <memory>
#include <type_traits>
#if __has_include(<version>)
#include <version>
#endif

#if defined(__cpp_lib_bitops) || defined(__cpp_lib_endian)
#include <bit>
#endif
#if defined(__cpp_lib_span)
#include <span>
#endif

namespace zelk {

#if defined(__cpp_lib_span)
using std::span;
#else
// The part of std::span the program uses: a view of count contiguous T, never owning them.
template <class T>
class span {
public:
    constexpr span() noexcept = default;
    constexpr span(T* data, std::size_t size) noexcept : data_(data), size_(size) {}
    template <std::size_t N>
    constexpr span(T (&array)[N]) noexcept : data_(array), size_(N) {}
    // Any contiguous container whose elements convert as pointers do (std::array, std::vector, a span of T).
    template <class Container, class = std::enable_if_t<std::is_convertible_v<
                                   std::remove_pointer_t<decltype(std::declval<Container&>().data())> (*)[], T (*)[]>>>
    constexpr span(Container& container) noexcept : data_(container.data()), size_(container.size()) {}
    template <class U, class = std::enable_if_t<std::is_convertible_v<U (*)[], T (*)[]>>>
    constexpr span(const span<U>& other) noexcept : data_(other.data()), size_(other.size()) {}

    constexpr T* data() const noexcept { return data_; }
    constexpr std::size_t size() const noexcept { return size_; }
    constexpr bool empty() const noexcept { return size_ == 0; }
    constexpr T& operator[](std::size_t i) const noexcept { return data_[i]; }
    constexpr T& front() const noexcept { return data_[0]; }
    constexpr T& back() const noexcept { return data_[size_ - 1]; }
    constexpr T* begin() const noexcept { return data_; }
    constexpr T* end() const noexcept { return data_ + size_; }
    constexpr span first(std::size_t n) const noexcept { return {data_, n}; }
    constexpr span last(std::size_t n) const noexcept { return {data_ + size_ - n, n}; }
    constexpr span subspan(std::size_t offset) const noexcept { return {data_ + offset, size_ - offset}; }
    constexpr span subspan(std::size_t offset, std::size_t n) const noexcept { return {data_ + offset, n}; }

private:
    T* data_ = nullptr;
    std::size_t size_ = 0;
};

template <class T, std::size_t N>
span(T (&)[N]) -> span<T>;
template <class Container>
span(Container&) -> span<std::remove_pointer_t<decltype(std::declval<Container&>().data())>>;
#endif

#if defined(__cpp_lib_endian)
using std::endian;
#else
enum class endian { little = __ORDER_LITTLE_ENDIAN__, big = __ORDER_BIG_ENDIAN__, native = __BYTE_ORDER__ };
#endif

#if defined(__cpp_lib_bitops)
using std::bit_width;
using std::countl_zero;
using std::countr_zero;
using std::popcount;
#else
// Defined at 0 as the standard's are, for the 32- and 64-bit unsigned types the program counts
// bits of; each is one instruction where the processor has it.
template <class T>
constexpr int countl_zero(T x) noexcept
{
    static_assert(std::is_unsigned_v<T> && (sizeof(T) == 4 || sizeof(T) == 8));
    if constexpr (sizeof(T) == 4)
        return x == 0 ? 32 : __builtin_clz(x);
    else
        return x == 0 ? 64 : __builtin_clzll(x);
}
template <class T>
constexpr int countr_zero(T x) noexcept
{
    static_assert(std::is_unsigned_v<T> && (sizeof(T) == 4 || sizeof(T) == 8));
    if constexpr (sizeof(T) == 4)
        return x == 0 ? 32 : __builtin_ctz(x);
    else
        return x == 0 ? 64 : __builtin_ctzll(x);
}
template <class T>
constexpr int popcount(T x) noexcept
{
    static_assert(std::is_unsigned_v<T> && (sizeof(T) == 4 || sizeof(T) == 8));
    if constexpr (sizeof(T) == 4)
        return __builtin_popcount(x);
    else
        return __builtin_popcountll(x);
}
template <class T>
constexpr T bit_width(T x) noexcept
{
    return static_cast<T>(static_cast<int>(sizeof(T) * 8) - countl_zero(x));
}
#endif

// An array of n elements left uninitialised (for blocks that are written before they are read),
// called as the standard's is: make_unique_for_overwrite<char[]>(n).
template <class Array, class = std::enable_if_t<std::is_array_v<Array> && std::extent_v<Array> == 0>>
std::unique_ptr<Array> make_unique_for_overwrite(std::size_t n)
{
#if defined(__cpp_lib_smart_ptr_for_overwrite)
    return std::make_unique_for_overwrite<Array>(n);
#else
    return std::unique_ptr<Array>(new std::remove_extent_t<Array>[n]);
#endif
}

// The two's-complement reading of x: what static_cast gives since C++20, written so that C++17,
// which leaves the conversion of a value above 2^63 - 1 to the implementation, means it too.
// Compilers make it no instruction at all.
constexpr std::int64_t wrap_to_signed(std::uint64_t x) noexcept
{
    constexpr std::uint64_t kHalf = std::uint64_t{1} << 63;
    return x < kHalf ? static_cast<std::int64_t>(x)
                     : static_cast<std::int64_t>(x - kHalf) + std::numeric_limits<std::int64_t>::min();
}

// Whether x is a signed 32-bit value, without the narrowing conversion that C++17 leaves to the
// implementation for values outside it.
constexpr bool fits_i32(std::int64_t x) noexcept
{
    return x >= std::numeric_limits<std::int32_t>::min() && x <= std::numeric_limits<std::int32_t>::max();
}

} // namespace zelk
// ---- end of src/compat.hpp ----
// ---- src/number/factor.hpp ----
// factor.hpp - prime factorisation of 64-bit integers.
//
// Small primes go by trial division; what is left is tested with a
// deterministic Miller-Rabin, taken apart if it is a square, cube or fifth
// power, and split, after a few steps of Fermat's method for factors close to
// each other, by Pollard-Brent rho below 2^42 (number/rho.hpp) and by elliptic
// curves above (number/ecm.hpp), with rho as their fallback, until every part
// is prime.
//
// Cost: trial division by the 172 primes below 2^10, then per part a prime
// test and, for a composite part, a split: below 2^42 rho's expected
// O(n^(1/4)) modular products, above it curves whose number grows with the
// smaller prime, the most for a product of two primes near 2^32; memory
// O(number of prime factors), at most 64. Measured: docs/performance.md,
// "Figures behind the code's constants".
// Tested: tests/factor_test.cpp (random and hard values, each factor checked
// by slow trial division).

#include <vector>

namespace zelk {

struct PrimePower {
    std::uint64_t prime;
    int exponent;

    friend bool operator==(const PrimePower& x, const PrimePower& y)
    {
        return x.prime == y.prime && x.exponent == y.exponent;
    }
};

// Exact for every n < 2^64.
bool is_prime(std::uint64_t n);

// The prime powers of n >= 1, by increasing prime; empty for n = 1. n = 0 has none and would keep
// the trial division dividing for ever, so it is asserted against here, for every caller.
std::vector<PrimePower> factor(std::uint64_t n);

} // namespace zelk
// ---- end of src/number/factor.hpp ----
// ---- src/number/rho.hpp ----
// rho.hpp - Pollard-Brent rho: a factor of an odd composite 64-bit integer.
//
// The walk x -> x^2 + c modulo n repeats modulo each prime p of n after about
// sqrt(p) steps, and a gcd with n then shows p. For factors below about 2^21
// (n below 2^42) this is quicker than any curve (bench/micro_factor.cpp,
// SplitBits), and it is the fallback that always ends.
//
// Cost: an expected O(sqrt(p)) modular products for the smallest prime p of
// n, two per step, and a gcd per 128 steps; no memory.
// Tested: tests/factor_test.cpp calls it alone on every hard shape.


namespace zelk {

// A divisor d of odd composite n with 1 < d < n. Not for prime n, on which it never ends.
std::uint64_t rho_factor(std::uint64_t n);

} // namespace zelk
// ---- end of src/number/rho.hpp ----
// ---- src/number/roots.hpp ----
// roots.hpp - integer square, cube and fifth roots, and the perfect-power check.
//
// Neither rho nor a curve splits p^e well: every prime of p^e is the same, so
// a gcd that catches one catches them all and comes back as n. Factoring
// therefore takes such powers apart before any curve runs. A double's root is
// within one of the true one for every 64-bit value; the integer corrections
// below make it exact (std has no integer root).
//
// Cost: a few floating-point operations and products; no memory.
// Tested: tests/factor_test.cpp (every root near squares and cubes of primes,
// at 2^64 - 1, and the power check against powers and their neighbours).

#include <cmath>

namespace zelk {

// k-th power of r, for r no larger than the largest 64-bit k-th root.
template <int K>
constexpr std::uint64_t power(std::uint64_t r)
{
    std::uint64_t p = 1;
    for (int i = 0; i < K; ++i)
        p *= r;
    return p;
}

// floor(x^(1/K)) for every 64-bit x, K = 2, 3 or 5.
template <int K>
std::uint64_t iroot(std::uint64_t x)
{
    static_assert(K == 2 || K == 3 || K == 5);
    // The largest r whose K-th power fits in 64 bits.
    constexpr std::uint64_t kMax = K == 2 ? 0xffffffffU : K == 3 ? 2642245 : 7131;
    const double estimate = K == 2 ? std::sqrt(static_cast<double>(x)) : std::pow(static_cast<double>(x), 1.0 / K);
    auto r = static_cast<std::uint64_t>(estimate);
    r = r > kMax ? kMax : r;
    while (power<K>(r) > x)
        --r;
    while (r < kMax && power<K>(r + 1) <= x)
        ++r;
    return r;
}

struct Power {
    std::uint64_t root;
    int exponent; // 1 when n is no square, cube or fifth power
};

// n as root^exponent with exponent 2, 3 or 5 where n is such a power (the smallest exponent
// first), else n^1. Applied again to the root, it takes every power apart: p^4 = (p^2)^2,
// p^6 = (p^3)^2, and with no prime below 1024 left p^7 > 2^64.
inline Power perfect_power(std::uint64_t n)
{
    if (const std::uint64_t r = iroot<2>(n); r * r == n)
        return {r, 2};
    if (const std::uint64_t r = iroot<3>(n); power<3>(r) == n)
        return {r, 3};
    if (const std::uint64_t r = iroot<5>(n); power<5>(r) == n)
        return {r, 5};
    return {n, 1};
}

} // namespace zelk
// ---- end of src/number/roots.hpp ----
// ---- src/io/fault.hpp ----
// fault.hpp - what can go wrong in a run, how it is told, and the exit status.
//
// A Fault is thrown where the problem is found and caught at the step of the
// run that it ends. Report prints each one as a single line "zelk-80: ..." on
// standard error and keeps the exit status of the first. A failed allocation
// (std::bad_alloc, wherever in a step) is such a fault too: "out of memory",
// told even when nothing more can be allocated (then in three writes that
// need no memory, instead of one). Any other exception is a fault of the
// program itself: "internal error: " and what it says, status 2, so that it
// never ends the run without a word.
//
// Cost: nothing on the success path; a message is built only on failure.
// Tested: the end-to-end table checks every message form and exit status;
// tests/allocation_failure_test.cpp fails each allocation of a run in turn.

// ---- src/io/streams.hpp ----
// streams.hpp - where the run's bytes come from and go to.
//
// The run reads zelk.in through a Source and writes zelk.out, standard output
// and standard error through Sinks, so that main can hand it real files and
// the tests can hand it memory. Each stream has the name that its messages use.
// Every failure is thrown as a Fault (io/fault.hpp).
//
// Cost: interfaces only. Tested: through every implementation (io/files.hpp in
// the end-to-end tests, tests/memory_streams.hpp in the in-process tests).

#include <string>
#include <string_view>
#include <utility>

namespace zelk {

class Source {
public:
    explicit Source(std::string name) : name_{std::move(name)} {}
    virtual ~Source() = default;
    Source(const Source&) = delete;
    Source& operator=(const Source&) = delete;

    const std::string& name() const { return name_; }

    // Up to `capacity` bytes into `into`; 0 only at the end of the input.
    virtual std::size_t read(char* into, std::size_t capacity) = 0;
    virtual void close() {}

private:
    std::string name_;
};

class Sink {
public:
    explicit Sink(std::string name) : name_{std::move(name)} {}
    virtual ~Sink() = default;
    Sink(const Sink&) = delete;
    Sink& operator=(const Sink&) = delete;

    const std::string& name() const { return name_; }

    // Refuses to go on, before anything is read, where writing here later would do harm (for a
    // file sink: where a standard stream is one of the run's files). Touches nothing.
    virtual void prepare() {}
    // Creates the destination; a file sink touches nothing before this.
    virtual void open() {}
    // Hands the bytes on at once: nothing is held back between calls.
    virtual void write(std::string_view bytes) = 0;
    virtual void close() {}

private:
    std::string name_;
};

} // namespace zelk
// ---- end of src/io/streams.hpp ----

#include <exception>
#include <new>

namespace zelk {

enum class Status : int {
    ok = 0,
    bad_data = 1,  // zelk.in holds something that is not the expected integer
    io_failure = 2 // a file or standard stream could not be opened, read or written, or memory ran out
};

struct Fault {
    Status status;
    std::string message;
};

// The system's reason for errno: that of EIO when none was set (a short write can leave it unset),
// so that the reason still says something true.
const char* errno_reason(int error_number);

// "cannot <action> <file>: <the system's reason for errno>".
Fault io_fault(const std::string& action, const std::string& file, int error_number);

class Report {
public:
    explicit Report(Sink& errors) : errors_{errors} {}

    // Runs one step of the run; whatever it throws is reported, and the answer is whether the step
    // completed.
    template <class Step>
    bool attempt(Step&& step)
    {
        try {
            step();
            return true;
        } catch (const Fault& fault) {
            add(fault.status, fault.message);
        } catch (const std::bad_alloc&) {
            add(Status::io_failure, "out of memory");
        } catch (const std::exception& error) {
            add(Status::io_failure, kInternal, error.what());
        } catch (...) {
            add(Status::io_failure, kInternal, "an exception of no standard type");
        }
        return false;
    }

    int status() const { return static_cast<int>(status_); }

private:
    static constexpr std::string_view kInternal = "internal error: ";

    // The message is `message` followed by `detail`, kept apart so that telling it needs no memory.
    void add(Status status, std::string_view message, std::string_view detail = {});
    void tell(std::string_view message, std::string_view detail);

    Sink& errors_;
    Status status_ = Status::ok;
};

} // namespace zelk
// ---- end of src/io/fault.hpp ----
// ---- src/io/files.hpp ----
// files.hpp - the real streams: zelk.in, zelk.out, standard output and error.
//
// zelk.in is read with one read(2) per refill on POSIX. That returns what the
// file, pipe or FIFO holds now, so a driver that feeds zelk.in through a FIFO
// and waits for the console line before it sends the queries is never kept
// waiting for a full block.
//
// zelk.out and the standard streams go through C stdio on POSIX: zelk.out
// with stdio's buffer turned off, the standard streams flushed after each
// write. The line writer already moves large blocks, so every write reaches
// the system at once, and its failure is seen at the block that caused it.
//
// On Windows (io/files_windows.cpp) both files are opened in binary mode:
// zelk.in is read with one _read per block, zelk.out written with one
// WriteFile per block. The C runtime's text mode translates through small
// buffers of its own, and its _write hides the reason for a short write.
// Text mode's meaning is kept all the same: the reader takes CR as white
// space, a Ctrl-Z byte ends zelk.in, and the line writer puts CR LF at each
// line end itself. The standard streams stay in text mode.
//
// zelk.out is never emptied when it names the same file as zelk.in (a link or
// a hard link): that would destroy the input still being read. Nor, on POSIX,
// when it is empty already (a new one): there is nothing to lose, and ext4
// writes out at close a file that was cut to nothing.
//
// Neither file keeps a standard descriptor's number, which is free only where
// none could be filled at start-up (io/launch.hpp). The file is moved above
// them, or given up as one that cannot be opened.
//
// The run neither reads nor writes anything while standard output or error is
// zelk.in or zelk.out (`zelk-80 >> zelk.in`, `zelk-80 > zelk.out`): the
// console line or a message would land in the run's own files. A file or
// standard stream whose identity cannot be read counts as a fault ("cannot
// stat"), never as a different file. Which pairs are compared, and when, is
// shared (io/files.cpp); only reading an identity is the system's
// (io/files_posix.cpp, io/files_windows.cpp).
//
// Standard error is compared first, before anything else can fail and report,
// so that no message is ever written into one of the run's files. Its
// identity is read before the files', and compared with zelk.in's by path
// when zelk.in could not be opened. Where it is one of them, or it is a
// regular file and a file's identity cannot be read (it could be that file),
// nothing is written there, and the status alone tells.
//
// A failed write of zelk.out (a full disk, the file size limit) leaves it cut
// back to its last whole line, by what the write itself took of the block. If
// that cut fails too, the message tells both.
//
// On POSIX a block reaches a regular zelk.out whole or not at all when a
// signal ends the process, where the signal can be held. Every signal that
// ends the process at its default action without a core dump is held while
// the block is written: those a user, a supervisor or a judge's timer sends
// (SIGINT, SIGTERM, SIGHUP, SIGALRM, the user, profiling and real-time
// signals), and SIGQUIT. The signal then ends the process as it would have.
// Where the system refuses to block them, the block is written unheld. A
// core-dumping signal lets a write finish before it ends the process; SIGKILL
// cannot be held.
//
// On Linux, a regular zelk.out on ext4 has its space taken ahead of the
// writes once the answers pass 4 MiB (fallocate, the file's length kept), 4 MiB
// at a time, which spares ext4 reserving each block as it is written. What lies
// past the last line is given back (the file cut to its own length) at close,
// after a failed write and when a call is refused, after which the run writes
// without it: a full disk or the file size limit fails the same write as it
// would have. A run killed meanwhile leaves at most 4 MiB taken past the end,
// which no byte of zelk.out shows.
//
// Cost: one system call per block (POSIX: and two sigprocmask calls per block
// of a regular zelk.out, and on ext4 one fallocate per 4 MiB past the first
// 4 MiB), a few at start-up; no memory of their own.
// Tested: tests/e2e_test.cpp (missing or unreadable zelk.in, zelk.out a
// folder, /dev/full, zelk.out a link to zelk.in, either file a loop of links,
// standard streams on zelk.in and zelk.out crossed with each failure that can
// come before the comparison, also under Wine, zelk.in a FIFO, the limits of
// file size and descriptors, CR and Ctrl-Z under Wine, a run file that would
// take a standard descriptor's number, a new zelk.out never cut and an old one
// cut, a hold whose block is refused),
// tests/write_failure_test.cpp (failures at any write, and of the cut after
// one), tests/output_space_test.cpp (space taken ahead and given back, each
// refusal of it, what a small run, a FIFO, /dev/null and tmpfs get),
// tests/identity_failure_test.cpp (a file or standard stream whose
// identity cannot be read), tests/signal_test.cpp (each held signal at many
// moments of a large run) and .ci/linux-i386 (files past 2 GiB, on 32-bit
// Linux as on 64-bit).


#include <cstdio>
#include <optional>

namespace zelk {

// Which file an open stream is, where the system can tell (POSIX: device and
// inode; Windows: the volume's serial number and the file's index there).
struct FileIdentity {
    std::uint64_t device;
    std::uint64_t inode;

    friend bool operator==(const FileIdentity& x, const FileIdentity& y)
    {
        return x.device == y.device && x.inode == y.inode;
    }
};

// Which file `path` names now, or none where it leads to no file (nothing there, a loop of links).
// The file is neither created nor emptied nor opened for its data. Throws a Fault "cannot stat
// PATH" where the system cannot tell, as when a folder on the way cannot be searched.
std::optional<FileIdentity> identity_at(const std::string& path);

// Opened at construction; a failure to open is reported at the first read.
class InputFile final : public Source {
public:
    explicit InputFile(const char* path);
    ~InputFile() override;

    std::size_t read(char* into, std::size_t capacity) override;
    void close() override;

    bool opened() const { return fd_ >= 0; }
    // Which file zelk.in is, from its descriptor, or none where it could not be opened (which the
    // first read tells). Throws a Fault "cannot stat zelk.in" where the system cannot tell.
    std::optional<FileIdentity> identity() const;

private:
    int fd_;
    int open_error_;
#if defined(_WIN32)
    bool ended_ = false; // a Ctrl-Z byte has been read
#endif
};

class StandardStream;

// fwrite and fflush, each checked: a Fault "cannot write to NAME: REASON" when either fails.
void write_stdio(std::FILE* stream, std::string_view bytes, const std::string& name);

// Created (or emptied) by open(), not before, and never over `input`, nor while a standard
// stream is it or `input`.
class OutputFile final : public Sink {
public:
    OutputFile(const char* path, const InputFile& input, const StandardStream& console, StandardStream& errors);
    ~OutputFile() override;

    // Compares both standard streams with zelk.in and with zelk.out as it exists now (as a
    // shell's `> zelk.out` creates it). Standard error first: it is silenced when it is one of
    // them, or may be one of them.
    void prepare() override;
    // Compares the file it opens with zelk.in and the standard streams again before it empties it.
    void open() override;
    // Only between open() and close().
    void write(std::string_view bytes) override;
    void close() override;

private:
    // Refuses to go on when a standard stream is `input` or `output`.
    void refuse_shared(const std::optional<FileIdentity>& input, const std::optional<FileIdentity>& output) const;
    // The file just opened, before anything of it is lost: neither a standard stream nor zelk.in.
    void refuse_to_empty(const std::optional<FileIdentity>& input, const FileIdentity& output) const;
    // Where the file must end to keep only whole lines after a failed write that took `reached`
    // bytes of `block`, or none where it ends so already.
    std::optional<std::uint64_t> whole_lines_end(std::string_view block, std::size_t reached) const;
#if !defined(_WIN32)
    // Space for a write of `size` bytes and the next ones, taken before it where that pays.
    void take_ahead(std::size_t size);
    // Frees the space taken past `end`, where the file ends.
    void give_back(std::uint64_t end);
#endif

    const InputFile& input_;
    const StandardStream& console_;
    StandardStream& errors_;
    std::optional<FileIdentity> console_file_; // the regular files that the standard streams are
    std::optional<FileIdentity> errors_file_;
#if defined(_WIN32)
    int fd_ = -1;
#else
    std::FILE* file_ = nullptr;
    enum class Ahead : unsigned char { undecided, taking, never };
    Ahead ahead_ = Ahead::undecided;
    std::uint64_t ahead_limit_ = 0; // the file size limit, past which no space is taken
    std::uint64_t taken_ = 0;       // where the space taken ahead ends, 0 when none lies past the file's end
#endif
    bool regular_ = false;      // a file with a length to cut (POSIX: S_ISREG; Windows: on disk)
    bool failed_ = false;
    std::uint64_t written_ = 0; // bytes of whole blocks that reached the file
};

// Standard output or error: written and flushed, never closed, as the runtime owns them.
class StandardStream final : public Sink {
public:
    StandardStream(std::FILE* stream, const char* name) : Sink{name}, stream_{stream} {}

    void write(std::string_view bytes) override;

    // The regular file it writes to, or none where it writes to no regular file. A terminal or
    // console, a pipe, /dev/null or NUL is never one of the run's files, nor is a closed stream.
    // Throws a Fault "cannot stat NAME" where the system cannot tell.
    std::optional<FileIdentity> identity() const;
    // Writes nothing from now on: for a standard error that is one of the run's files.
    void silence() { silent_ = true; }

private:
    std::FILE* stream_;
    bool silent_ = false;
};

} // namespace zelk
// ---- end of src/io/files.hpp ----
// ---- src/io/launch.hpp ----
// launch.hpp - what a launcher may have left undone, set right before anything is opened.
//
// A process can be started with standard descriptors closed (some process
// managers and cron set-ups do so), with SIGPIPE at its default, which kills
// it at the first write to a reader that has gone, and under a file size limit
// (`ulimit -f`, as judges set it), whose SIGXFSZ kills it at the first write
// beyond the limit. Either would break the run's contract: the first file
// opened would take a standard descriptor's number, so that the console line
// or a message lands in zelk.out; or the process would die without a word and
// with a line of zelk.out cut in two.
//
// A limit on address space (`ulimit -v`) can leave a dynamically linked
// program too little for the C++ runtime's emergency exception pool, which it
// allocates as it is loaded, and too little for glibc's malloc to grow the
// heap by the 128 KiB it adds to every request by default: then not even the
// exception that tells of the failure can be allocated, and the runtime
// aborts. settle_heap() makes the heap grow by what is asked for alone.
//
// Cost: three fcntl calls, two std::signal calls and a mallopt at start-up
// (where a sandbox refuses them, a few opens and sigprocmask calls more); no
// memory.
// Tested: tests/e2e_test.cpp runs the program with standard descriptors closed
// (also with /dev/null failing to open, the root folder refusing to be read as
// well, the probe of a descriptor refused, and in a sandbox that refuses every
// filler, each build), with standard output a pipe whose reader has gone and
// under a file size limit (also with the signal's action refused), and under a
// limit on address space (the dynamic build's too).

namespace zelk {

// Fills the standard descriptors that are not open and keeps SIGPIPE and SIGXFSZ from ending the
// process (POSIX; nothing to do on Windows, whose runtime keeps the standard descriptors apart
// from the files and has neither signal).
//
// A descriptor 0, 1 or 2 that cannot be shown to be open (closed, or its probe refused) gets
// /dev/null in the mode that makes its use fail (write-only for 0, read-only for 1 and 2), so
// that a write to a closed standard output still fails and is reported. Where /dev/null cannot
// be opened (a bare chroot), it gets the root folder, which fails a write the same way: opened
// for its path alone (O_PATH) where the system can, as a root that the user may not read can
// still be opened so, else read-only. Where none of them can be opened, the descriptor stays
// free, and zelk.in and zelk.out are moved off it as they are opened (io/files_posix.cpp).
//
// SIGPIPE and SIGXFSZ are ignored, or blocked where their action cannot be set, so that such
// writes fail with EPIPE and EFBIG instead.
void settle_standard_streams();

// Makes the heap grow by what each allocation needs, without glibc's default 128 KiB of room on
// top (elsewhere nothing to do). Under a tight limit on address space, a small allocation (the
// exception object of std::bad_alloc, a message) then still succeeds, and the run ends with "out
// of memory".
void settle_heap();

} // namespace zelk
// ---- end of src/io/launch.hpp ----
// ---- src/io/format_paths.hpp ----
// io/format_paths.hpp - the count lines' formatters, one per instruction set.
//
// A path writes counts as lines, each in decimal and ended as a text file's line
// is on the platform, into the writer's block, and stops after the line that
// reaches the block's end, so that the writer hands its sink whole blocks. The
// portable path (io/format_portable.cpp) formats a count at a time by
// format_decimal (io/decimal.hpp); the SSE4.1 one (io/format_sse41.cpp, x86-64
// only) writes a batch of small counts from a table of whole lines and makes
// the digits of other batches in vectors, without a branch on their length.
// Every path writes the same bytes. The best one the processor supports is chosen once, at
// the first writer.
//
// Cost: O(1) per line on every path (the figures per path are in
// docs/performance.md); no memory of their own. Tested: tests/decimal_test.cpp
// runs every path the machine has on the same counts, compares each with
// std::to_chars and checks how many lines the vector path formatted itself.

// ---- src/cpu/features.hpp ----
// cpu/features.hpp - what a fast path needs of the processor, and what this processor has.
//
// Each path writes its needs once, as the list of instruction sets in a target attribute
// ("avx2,popcnt,bmi"), in a macro of its own file. That one string is both the attribute its
// functions are compiled with (ZELK_TARGET_FOR) and, read at compile time by needs(), the set
// of features the processor must report for the path to be chosen (cpu/path_registry.hpp), so
// that the two cannot disagree: a path compiled for an instruction set that its check leaves out
// would end the program by SIGILL on a processor without it, and no test on a machine that has
// it could tell. A name not in the table below stops the compile.
//
// Cost: needs() runs at compile time; supported() asks the processor once (cpuid, by the
// compiler's __builtin_cpu_supports), at the first path choice. Tested: tests/reader_path_test.cpp
// and tests/fast_path_test.cpp compare each family's choice with what Linux says the processor
// has (tests/cpu_flags.hpp, by the same declarations).


// Every feature a path may name: X(its enumerator, its name in target attributes and in
// __builtin_cpu_supports, which GCC and clang spell alike). A new one also needs its name in
// Linux's /proc/cpuinfo, in tests/cpu_flags.hpp, which -Wswitch asks for.
#define ZELK_CPU_FEATURES(X) \
    X(sse2, "sse2") \
    X(ssse3, "ssse3") \
    X(sse41, "sse4.1") \
    X(popcnt, "popcnt") \
    X(bmi, "bmi") \
    X(bmi2, "bmi2") \
    X(avx2, "avx2") \
    X(avx512f, "avx512f") \
    X(avx512dq, "avx512dq") \
    X(avx512bw, "avx512bw") \
    X(avx512vl, "avx512vl") \
    X(avx512vbmi, "avx512vbmi") \
    X(avx512vbmi2, "avx512vbmi2")

// The attribute that compiles a function for the instruction sets of `needs`, a string literal.
// A build may define it beforehand to compile a path for no instruction set of its own (the
// tests' copies of the paths, whose intrinsics are emulated).
#ifndef ZELK_TARGET_FOR
#define ZELK_TARGET_FOR(needs) __attribute__((target(needs)))
#endif

namespace zelk::cpu {

enum class Feature : unsigned {
#define ZELK_ENUMERATOR(feature, name) feature,
    ZELK_CPU_FEATURES(ZELK_ENUMERATOR)
#undef ZELK_ENUMERATOR
};

inline constexpr std::string_view kFeatureNames[] = {
#define ZELK_NAME(feature, name) name,
    ZELK_CPU_FEATURES(ZELK_NAME)
#undef ZELK_NAME
};

// A set of features, one bit each.
class Features {
public:
    constexpr Features() = default;
    constexpr explicit Features(Feature feature) : bits_{std::uint32_t{1} << static_cast<unsigned>(feature)} {}

    constexpr bool has(Feature feature) const { return (bits_ & Features{feature}.bits_) != 0; }
    constexpr bool covers(Features other) const { return (other.bits_ & ~bits_) == 0; }
    constexpr Features operator|(Features other) const { return from_bits(bits_ | other.bits_); }
    constexpr bool operator==(Features other) const { return bits_ == other.bits_; }

private:
    static constexpr Features from_bits(std::uint32_t bits)
    {
        Features set;
        set.bits_ = bits;
        return set;
    }

    std::uint32_t bits_ = 0;
};

// The features of a target attribute's list ("avx2,popcnt,bmi"), at compile time: the path's
// object is constexpr, so that a name not in the table stops the compile at the throw.
constexpr Features needs(std::string_view list)
{
    Features set;
    while (!list.empty()) {
        const std::size_t comma = list.find(',');
        const std::string_view name = list.substr(0, comma);
        std::size_t known = 0;
        while (known < std::size(kFeatureNames) && kFeatureNames[known] != name)
            ++known;
        if (known == std::size(kFeatureNames))
            throw "a path needs a feature that cpu/features.hpp does not list";
        set = set | Features{static_cast<Feature>(known)};
        list = comma == std::string_view::npos ? std::string_view{} : list.substr(comma + 1);
    }
    return set;
}

// The features this processor has, asked once (none but on x86).
inline Features supported()
{
    static const Features found = [] {
        Features set;
#if defined(__x86_64__) || defined(__i386__)
        __builtin_cpu_init();
#define ZELK_PROBE(feature, name) \
    if (__builtin_cpu_supports(name)) \
        set = set | Features{Feature::feature};
        ZELK_CPU_FEATURES(ZELK_PROBE)
#undef ZELK_PROBE
#endif
        return set;
    }();
    return found;
}

} // namespace zelk::cpu

#undef ZELK_CPU_FEATURES
// ---- end of src/cpu/features.hpp ----
// ---- src/io/decimal.hpp ----
// decimal.hpp - unsigned 64-bit integers in decimal, for the count lines.
//
// std::to_chars does the job, but it finds the length first and then emits
// two digits per step, a loop whose trip count changes from count to count.
// Here eight digits at a time are made at once, without branches: the value
// is split into halves, quarters and eighths inside one 64-bit word (each
// split a multiplication by a reciprocal), and the leading zeros are dropped
// afterwards by counting zero bytes. Values below 10^8 take one such step;
// the 20 digits of 2^64 - 1 take three. Values below 100, the counts of
// narrow ranges, are copied from a table of pairs, which is quicker still.
//
// Cost: O(1), about a dozen multiplications at most; a 200-byte table.
// Tested: tests/decimal_test.cpp against std::to_chars (every length, the
// powers of ten and their neighbours, 2^64 - 1, random values).


#include <cstring>

namespace zelk {

// Bytes that format_decimal may write from its start: 20 digits, and up to 4 more that it leaves undefined.
inline constexpr std::size_t kDecimalRoom = 24;

namespace detail {

// "0?" ... "9?", "10" ... "99": the digits of 0-99, a one-digit value's followed by a byte that does not count.
inline constexpr char kPairs[200] = {
#define ZELK_TEN(t) t, '0', t, '1', t, '2', t, '3', t, '4', t, '5', t, '6', t, '7', t, '8', t, '9'
    '0', '0', '1', '0', '2', '0', '3', '0', '4', '0', '5', '0', '6', '0', '7', '0', '8', '0', '9', '0',
    ZELK_TEN('1'), ZELK_TEN('2'), ZELK_TEN('3'), ZELK_TEN('4'), ZELK_TEN('5'), ZELK_TEN('6'), ZELK_TEN('7'),
    ZELK_TEN('8'), ZELK_TEN('9'),
#undef ZELK_TEN
};

// The eight decimal digits of v < 10^8 as the bytes of a word, most significant first in
// memory, each still 0-9 (not yet ASCII). Each line splits every lane of the word into the
// quotient and remainder of a division, quotient in the lower half: by 10^4 (done directly),
// then 10^2 and 10 (multiplied by 10486 / 2^20 and 103 / 2^10, exact below 10^4 and 10^2).
inline std::uint64_t eight_digits(std::uint32_t v)
{
    std::uint64_t x = v / 10000 | std::uint64_t{v % 10000} << 32;
    std::uint64_t q = (x * 10486 >> 20) & 0x0000007F0000007FU;
    x = q | (x - q * 100) << 16;
    q = (x * 103 >> 10) & 0x000F000F000F000FU;
    x = q | (x - q * 10) << 8;
    if constexpr (endian::native == endian::big)
        x = __builtin_bswap64(x);
    return x;
}

// v < 10^8 without leading zeros (0 as "0"); writes 8 bytes, returns the end of the digits.
inline char* up_to_eight(std::uint32_t v, char* out)
{
    const std::uint64_t digits = eight_digits(v);
    // Zero bytes first in memory are leading zeros; the last digit always stays.
    const std::uint64_t last_kept = endian::native == endian::little ? std::uint64_t{1} << 56 : 1;
    const int zeros = (endian::native == endian::little ? countr_zero(digits | last_kept)
                                                                  : countl_zero(digits | last_kept)) / 8;
    std::uint64_t ascii = digits + 0x3030303030303030U;
    ascii = endian::native == endian::little ? ascii >> (8 * zeros) : ascii << (8 * zeros);
    std::memcpy(out, &ascii, 8);
    return out + (8 - zeros);
}

// v < 10^8 as exactly eight digits, leading zeros kept.
inline char* eight(std::uint32_t v, char* out)
{
    const std::uint64_t ascii = eight_digits(v) + 0x3030303030303030U;
    std::memcpy(out, &ascii, 8);
    return out + 8;
}

} // namespace detail

// Writes value in decimal at out (kDecimalRoom bytes must be writable) and returns the end of its digits.
inline char* format_decimal(std::uint64_t value, char* out)
{
    constexpr std::uint64_t e8 = 100000000;
    if (value < 100) {
        std::memcpy(out, &detail::kPairs[2 * value], 2);
        return out + (value < 10 ? 1 : 2);
    }
    if (value < e8)
        return detail::up_to_eight(static_cast<std::uint32_t>(value), out);
    if (value < e8 * e8) {
        out = detail::up_to_eight(static_cast<std::uint32_t>(value / e8), out);
        return detail::eight(static_cast<std::uint32_t>(value % e8), out);
    }
    const std::uint64_t below_top = value % (e8 * e8);
    out = detail::up_to_eight(static_cast<std::uint32_t>(value / (e8 * e8)), out);
    out = detail::eight(static_cast<std::uint32_t>(below_top / e8), out);
    return detail::eight(static_cast<std::uint32_t>(below_top % e8), out);
}

} // namespace zelk
// ---- end of src/io/decimal.hpp ----


namespace zelk {

// How each count line ends, chosen with the platform (why: io/writer.hpp).
#if defined(_WIN32)
inline constexpr std::string_view kLineEnd = "\r\n";
#else
inline constexpr std::string_view kLineEnd = "\n";
#endif

} // namespace zelk

namespace zelk::format {

// Bytes that one line may write from its start: 20 digits and the line end, and a few more that
// the next line overwrites.
inline constexpr std::size_t kLineRoom = 24;
static_assert(20 + kLineEnd.size() <= kLineRoom);

// What a path wrote: how many lines, and where the last one ends.
struct Lines {
    std::size_t count;
    char* end;
};

struct Path {
    std::string_view name;
    // The instruction sets its functions are compiled for, which the processor must have.
    cpu::Features needs;
    // One line for each of counts[0, n), from out on, until all are written or a line ends at or
    // past `full` (which out is before); kLineRoom bytes past `full` must be writable.
    Lines (*lines)(const std::uint64_t* counts, std::size_t n, char* out, const char* full);
    // As `lines`, and into *by_vector how many of those lines its vector step formatted; the
    // portable path has none and gives 0. For the tests: the bytes alone cannot tell which step
    // made a line.
    Lines (*lines_by_step)(const std::uint64_t* counts, std::size_t n, char* out, const char* full,
                           std::size_t* by_vector);
};

extern const Path portable;
#if defined(__x86_64__)
extern const Path sse41;
#endif

// Every path of this build, fastest first; the portable one is last.
span<const Path* const> every();

// The paths this processor supports, fastest first; the portable one is last.
span<const Path* const> available();

// The path that new writers use: the fastest, unless choose_for_tests chose another.
const Path& chosen();

// Makes `path` the one that new writers use. A test seam, for the tests and benchmarks of each path.
void choose_for_tests(const Path& path);

inline char* end_line(char* out)
{
    if constexpr (kLineEnd.size() == 2)
        *out++ = '\r';
    *out++ = '\n';
    return out;
}

// The lines of counts[0, n) a count at a time by format_decimal, stopping after the line that
// reaches `full`: the portable path's way, and the vector path's near a block's end.
inline Lines lines_one_at_a_time(const std::uint64_t* counts, std::size_t n, char* out, const char* full)
{
    std::size_t i = 0;
    while (i < n) {
        out = end_line(format_decimal(counts[i++], out));
        if (out >= full)
            break;
    }
    return {i, out};
}

} // namespace zelk::format
// ---- end of src/io/format_paths.hpp ----
// ---- src/cpu/path_registry.hpp ----
// cpu/path_registry.hpp - a family of fast paths: the ones this build has, the ones this
// processor runs, and the one in use.
//
// A family (the reader's paths, the sorted ranks' look-ups, ...) lists its paths once, fastest
// first and the portable one, which needs nothing, last; each path carries its needs
// (cpu/features.hpp). The registry keeps those the processor supports, in the same order, and
// uses the first of them until a test or benchmark chooses another. A family holds one registry
// in a function-local static and forwards every(), available(), chosen() and choose_for_tests()
// to it (see read/paths.cpp).
//
// Cost: one pass over the family's few paths, at its first use; no allocation. Tested: each
// family's tests (read/paths.hpp, count/rank_paths.hpp).


#include <array>

namespace zelk::cpu {

template <class Path, std::size_t N>
class PathRegistry {
public:
    explicit PathRegistry(const std::array<const Path*, N>& every) : every_{every}
    {
        for (const Path* path : every_) {
            if (supported().covers(path->needs))
                available_[count_++] = path;
        }
        chosen_ = available_[0];
    }

    // Every path of the family in this build, fastest first.
    span<const Path* const> every() const { return every_; }
    // Those this processor supports, fastest first; the portable one is last.
    span<const Path* const> available() const { return {available_.data(), count_}; }
    const Path& chosen() const { return *chosen_; }
    void choose(const Path& path) { chosen_ = &path; }

private:
    std::array<const Path*, N> every_;
    std::array<const Path*, N> available_{};
    std::size_t count_ = 0;
    const Path* chosen_ = nullptr;
};

} // namespace zelk::cpu
// ---- end of src/cpu/path_registry.hpp ----
// ---- src/io/writer.hpp ----
// writer.hpp - the text that the run writes: the console line and the count lines.
//
// Counts are formatted by the fastest of the count lines' formatters that the
// processor supports (io/format_paths.hpp) into a block that goes to the sink
// in one write whenever it is full, and at close.
//
// A count line ends as a text file's line does on the platform: LF, or CR LF
// on Windows, where zelk.out is written in binary mode (io/files_windows.cpp) so
// that each block goes out in one call. The CR is put into the block with the
// rest, so the block is as large there as anywhere. The console line is
// written with LF alone: standard output stays a text stream, which gives it
// the platform's line end.
//
// Cost: O(1) per line; memory is the block (256 KiB, 64 KiB on Windows). Speed:
// bench/micro_writer.cpp against std::to_chars, per formatter.
// Tested: tests/run_test.cpp (in memory, including block boundaries) and the
// end-to-end table; failures of the sink in tests/write_failure_test.cpp;
// whole blocks in tests/fast_path_test.cpp.



namespace zelk {

// "a b\n", the smaller value first as the caller ordered them.
std::string console_line(std::int64_t a, std::int64_t b);

class LineWriter {
public:
    // Fewer, larger writes: 256 KiB took 0.96-0.99 of the zero shapes' runs on Linux' ext4
    // (docs/performance.md); Windows keeps the block its writes were measured with (docs/windows.md).
#if defined(_WIN32)
    static constexpr std::size_t kDefaultBlock = std::size_t{1} << 16;
#else
    static constexpr std::size_t kDefaultBlock = std::size_t{1} << 18;
#endif

    explicit LineWriter(Sink& sink, std::size_t block = kDefaultBlock);

    // One line per count, in decimal.
    void put(span<const std::uint64_t> counts);

    // Writes what is left, then closes the sink.
    void close();

private:
    void flush();

    Sink& sink_;
    const format::Path& path_;
    std::unique_ptr<char[]> block_; // uninitialised, as the reader's; room for one more line after block_size_
    std::size_t block_size_;
    std::size_t used_ = 0;
};

} // namespace zelk
// ---- end of src/io/writer.hpp ----
// ---- src/count/bucket_index.hpp ----
// bucket_index.hpp - range counts over a large set through an index on the keys' leading bits.
//
// A binary search over up to 161280 divisors (1.3 MB, beyond the L2 cache)
// would be about 18 dependent cache misses. Instead a small index on the
// leading bits of |key|, like a floating-point exponent and mantissa, leads
// straight to the divisors that share them. Each octave gets just as many
// mantissa bits as keep its buckets at kWindow divisors at most, so the
// look-up ends in one window of kWindow list entries from where the bucket
// starts. The window is counted without a branch: whatever lies past the
// bucket is above the key. That is one index read (the index lies in L2) and
// one or two list lines (in L3) per key, with no search chain and no test of
// the bucket's length.
//
// The reads are still two cache misses in a row, so the ranges of a group are
// counted together: the index entries of every bound in the group are
// prefetched, then the windows they point to, and only then are the windows
// counted, so that the misses of a group are in flight together.
//
// Where a set would need more index than a bucket per divisor, the octaves
// are coarsened, and a few halvings narrow a bucket down to a window first.
// The index is built when it is first needed (large_set.hpp), into memory
// taken when it is made, so that the build itself asks for none.
//
// Cost: building, the divisor list and two passes over it. Memory: 8 bytes
// per divisor and 4 per bucket, taken whole when the index is made, at most a
// bucket per divisor (80500 buckets, 314 KiB, for the 161280 divisors of the
// most below 2^63); and 8 bytes more per divisor of the list's longest merge
// run, given back once it is built. A range count allocates nothing and is
// two index reads and two windows (and the halvings of a coarsened index).
// Tested: tests/count_test.cpp against a brute-force scan, with a set whose
// index is coarsened; tests/fast_path_test.cpp that the largest sets are not;
// speed in bench/micro_count.cpp (RangeCount/buckets_*).

// ---- src/count/range_group.hpp ----
// range_group.hpp - the ranges that a counter counts together, as the reader leaves their bounds.
//
// The run reads the bounds of its queries into one array, l and r of each by
// turns, and every counter takes a group of them through this view, without
// copying them. A group holds at most kMost ranges, whatever its maker hands
// over: the counters keep their keys and positions in arrays of that size on
// the stack, so the limit is part of the type, not of each counter's contract.
//
// Cost: a pointer and a size, passed in two registers; nothing per range.
// Tested: through every counter, in groups of every length, by
// tests/count_test.cpp and tests/fast_path_test.cpp.


#include <algorithm>

namespace zelk {

class RangeGroup {
public:
    // Ranges counted together, their look-ups overlapped (measured, see docs/performance.md).
    static constexpr std::size_t kMost = 32;

    // The first ranges of `bounds`, l and r of each by turns: as many whole ones as it holds, and
    // kMost at most.
    static RangeGroup first_of(span<const std::int64_t> bounds)
    {
        return RangeGroup{bounds.data(), std::min(bounds.size() / 2, kMost)};
    }

    std::size_t size() const { return size_; }
    std::int64_t l(std::size_t i) const { return bounds_[2 * i]; }
    std::int64_t r(std::size_t i) const { return bounds_[2 * i + 1]; }

    // The 2 * size() bounds themselves, for the vector code that loads several at once.
    const std::int64_t* bounds() const { return bounds_; }

private:
    RangeGroup(const std::int64_t* bounds, std::size_t size) : bounds_{bounds}, size_{size} {}

    const std::int64_t* bounds_;
    std::size_t size_;
};

} // namespace zelk
// ---- end of src/count/range_group.hpp ----


namespace zelk {

class BucketIndex {
public:
    // The most divisors in a bucket: one cache line of them.
    static constexpr std::size_t kWindow = 8;

    // Room for the index over the divisors of g >= 1, given as its prime powers (in any order):
    // all the memory that building it takes.
    explicit BucketIndex(std::vector<PrimePower> powers);

    // Lists the divisors and indexes them, asking for no memory; once, before the first count.
    void build();
    bool built() const { return !positive_.empty(); }

    // The counts of a group's ranges, counts[i] for range i. Once built.
    void count(RangeGroup group, std::uint64_t* counts) const;

    // How many halvings narrow a bucket down to a window before it is counted: 0 but where the
    // index had to be coarsened. A test seam: the counts are the same either way.
    int search_steps_for_tests() const { return search_steps_; }

private:
    // The index bucket of m >= 1: its bit length, then as many bits after its leading one as its octave has.
    std::size_t bucket(std::uint64_t m) const;

    // g's prime powers by increasing exponent, as the list is made from them.
    std::vector<PrimePower> powers_;
    // The positive divisors in increasing order, then a window of 2^64 - 1 (above every key, 2^63 at
    // most); empty until built.
    std::vector<std::uint64_t> positive_;
    std::vector<std::uint64_t> run_; // the list's merge runs while it is made
    // Per number of leading zeros of m (per octave): where its buckets start in the index, less
    // the value of m's top bits at the first of them, and how far to shift m << zeros to get those bits.
    struct Octave {
        std::uint64_t first_bucket;
        std::uint64_t shift;
    };
    std::array<Octave, 64> octaves_{};
    int search_steps_ = 0; // halvings that narrow the longest bucket down to kWindow divisors
    std::vector<std::uint32_t> first_in_bucket_; // per bucket: how many divisors lie in earlier buckets
    // At most a bucket per divisor and one per octave (see build), and one past the last.
    static std::size_t most_buckets(std::uint64_t divisors) { return static_cast<std::size_t>(divisors) + 64 + 1; }
};

} // namespace zelk
// ---- end of src/count/bucket_index.hpp ----
// ---- src/count/divisor_list.hpp ----
// divisor_list.hpp - the positive divisors of g, in increasing order: all of them, or those below 2^20.
//
// Cost: O(d * sum of exponents) for d divisors, by one merge pass per prime
// power; memory 8 bytes per divisor and a run of at most half of them beside.
// Those below 2^20: O(their number * sum of exponents) to find them, and two
// passes of a radix sort; 4 bytes per divisor, twice.
// Tested: tests/count_test.cpp (against the definition, and the most divisors below 2^63).



namespace zelk {

// How many positive divisors the number with these prime powers has.
std::uint64_t divisor_count(const std::vector<PrimePower>& powers);

// The positive divisors of g >= 1, in increasing order.
std::vector<std::uint64_t> divisors_of(std::uint64_t g);

// The same from g's prime powers, in any order (none for g = 1), with room for
// `spare` more elements, so that padding them does not move the list.
std::vector<std::uint64_t> divisors_of(std::vector<PrimePower> powers, std::size_t spare = 0);

// The longest run that one pass of divisors_into merges in, for powers as it takes them.
std::size_t merge_run(const std::vector<PrimePower>& powers);

// The positive divisors of g >= 1 into `list` in increasing order, from its prime powers in
// increasing order of exponent (as divisors_of sorts them), `run` holding what each merge pass
// takes in. It asks for no memory where list has room for divisor_count(powers) and run for
// merge_run(powers), so that a list can be made at a step where memory must not run out.
void divisors_into(const std::vector<PrimePower>& powers, std::vector<std::uint64_t>& list, std::vector<std::uint64_t>& run);

// The divisors of g >= 1 below 2^20, from its prime powers (in any order), in increasing order.
std::vector<std::uint32_t> divisors_below_2_to_20(std::vector<PrimePower> powers);

} // namespace zelk
// ---- end of src/count/divisor_list.hpp ----
// ---- src/count/range_keys.hpp ----
// range_keys.hpp - a range count as two ranks of nonnegative keys, signs and all.
//
// With N(x) the number of signed divisors <= x, the count in [l, r] is
// N(r) - N(l - 1). Both carry the same number of negative divisors, which
// cancels, so what is kept of N is its offset from 0: +(divisors in [1, x])
// for x >= 0, and -(divisors in [1, |x| - 1]) below 0. The offsets wrap
// modulo 2^64; the true count is below 2^64, so their difference is exact.
// l - 1 is never formed as a signed value: for l <= 0, |l - 1| - 1 = |l|,
// which fits in u64 even at -2^63 (so a key is at most 2^63). The keys are
// the m of l's rank "divisors in [1, m]" and that of r's. Signs are applied
// as masks, not branches: the bounds of wide ranges are negative as often as
// not. For x < 0, |x| - 1 is ~x, and 0 - v is (v ^ ~0) + 1.
//
// Cost: a few instructions per bound. Tested: through every counting method
// in tests/count_test.cpp.



namespace zelk::range_keys {

inline std::uint64_t below_mask(std::int64_t l) { return 0 - static_cast<std::uint64_t>(l < 1); }
inline std::uint64_t up_to_mask(std::int64_t r) { return 0 - static_cast<std::uint64_t>(r < 0); }
inline std::uint64_t below_key(std::int64_t l) { return (static_cast<std::uint64_t>(l) - 1) ^ below_mask(l); }
inline std::uint64_t up_to_key(std::int64_t r) { return static_cast<std::uint64_t>(r) ^ up_to_mask(r); }

// The count in [l, r] from the ranks of their keys; 0 for l > r.
inline std::uint64_t count_from_ranks(std::int64_t l, std::int64_t r, std::uint64_t below, std::uint64_t up_to)
{
    const std::uint64_t below_offset = (below ^ below_mask(l)) - below_mask(l);
    const std::uint64_t up_to_offset = (up_to ^ up_to_mask(r)) - up_to_mask(r);
    return (up_to_offset - below_offset) & (0 - static_cast<std::uint64_t>(l <= r));
}

// The counts of a group into counts[0, group.size()), each key ranked alone by rank(m), the
// number of members in [1, m].
template <class Rank>
void count_by_rank(RangeGroup group, std::uint64_t* counts, Rank rank)
{
    for (std::size_t i = 0; i < group.size(); ++i) {
        const std::int64_t l = group.l(i);
        const std::int64_t r = group.r(i);
        counts[i] = count_from_ranks(l, r, rank(below_key(l)), rank(up_to_key(r)));
    }
}

} // namespace zelk::range_keys
// ---- end of src/count/range_keys.hpp ----
// ---- src/count/divisor_walk.hpp ----
// divisor_walk.hpp - how many divisors of g lie in [1, m], without the list of them all.
//
// A run with few queries would spend most of its time building the sorted
// divisor list of a large set. Instead g's prime powers are split in two: the "tail" gets those with
// the most exponents while its divisors stay few (kTailMost), the "head" the
// rest, and each part gets its own sorted list of divisors. Every divisor of g
// is one product h * t, so the divisors up to m are, summed over the head's
// h <= m, the tail's t <= m / h: one division and one binary search per h.
//
// Cost: building the two lists, O(kTailMost) or less; per key at most
// (head divisors) * (a division and log2(kTailMost) steps); memory 8 bytes
// per divisor of either part.
// Tested: tests/count_test.cpp against the sorted list and a brute-force scan;
// speed in bench/micro_count.cpp (WalkOrBuild).



namespace zelk {

class DivisorWalk {
public:
    // The most divisors the tail may have (32 KiB of them, within L1).
    static constexpr std::uint64_t kTailMost = 4096;

    // The walk over g >= 1, given as its prime powers (in any order); empty for g = 1.
    explicit DivisorWalk(std::vector<PrimePower> powers);

    // The number of divisors d of g with 1 <= d <= m.
    std::uint64_t up_to(std::uint64_t m) const;

    // The counts of a group's ranges, counts[i] for range i.
    void count(RangeGroup group, std::uint64_t* counts) const;

private:
    std::vector<std::uint64_t> head_;
    std::vector<std::uint64_t> tail_;
};

} // namespace zelk
// ---- end of src/count/divisor_walk.hpp ----
// ---- src/count/divisors.hpp ----
// divisors.hpp - the common divisors of two values and how many lie in a range.
//
// Every integer j that divides both a and b divides g = gcd(|a|, |b|), and so
// does -j. A range count is two rank look-ups: how many of those integers lie
// up to r, and how many below l. The sorted method looks both up in the list
// of signed divisors itself (rank_paths.hpp); the others rank two nonnegative
// keys among the positive divisors, the signs applied apart (range_keys.hpp).
// When both values are 0, every nonzero integer divides them and a rank is
// the key itself. 0 itself is never counted: nothing is divided by it.
//
// How a rank is found is chosen once, by the size of the set and the number
// of ranges to count (Method), and the set holds that method's state alone:
// - sorted (sorted_ranks.hpp): most g have under 100 divisors; up to
//   kSortedMost a fixed chain of halvings over the signed divisors.
// - buckets (large_set.hpp): for the largest sets, the large keys by
//   reflection from the divisors at the other end (reflection.hpp), the rest
//   by an index on the keys' leading bits that leads to a window of a few
//   divisors (bucket_index.hpp), built when the first key needs it.
// - walk (divisor_walk.hpp): with few ranges on a large set, building the
//   list would cost more than all of them; each key is counted from two short
//   lists.
//
// Cost: construction is the factorisation, then the method's own: for sorted
// the list, O(d * sum of exponents) for d divisors; for buckets the divisors
// up to 2^20 and the walk's lists, and the whole list and its index when a
// key first needs them; for the walk its two short lists. A range count
// allocates nothing and is O(log d) for sorted, O(1) for buckets and
// O(head divisors * log(tail divisors)) for the walk. Tested:
// tests/count_test.cpp against a brute-force scan with every method, one
// range at a time and in groups of every length, and where the choice
// switches; speed in bench/micro_count.cpp.

// ---- src/count/large_set.hpp ----
// large_set.hpp - range counts over a large set: large keys by reflection, the rest by the
// bucket index, which is built only once a key needs it.
//
// A key above (g - 1) / 2^20 is ranked by reflection (reflection.hpp), from a
// table in L1 or a short list, and needs neither the list of every divisor
// nor its index. Of uniform 64-bit bounds on a g near 2^63, that is all but
// about one key in a million.
//
// The other keys are ranked by the bucket index (bucket_index.hpp), which is
// built only when a group needs it: the list of every divisor and its index
// take some milliseconds for the most divisors below 2^63. Until then the
// walk (divisor_walk.hpp) counts such keys from the factorisation, the first
// kWalkedMost of them and up to kWalkedAtOnce in a group, so that a run whose
// keys all but never land there never builds it. Once built, the index counts
// every range: the keys of such a run mostly need it, and sorting out a group
// of both kinds key by key costs more than its windows (docs/performance.md).
//
// The index's memory is taken when the set is made all the same, so that a
// run that cannot have it fails where it did, before the first query is
// counted.
//
// Cost: building, the reflection's table and short list, the walk's two
// lists, and the index's room (untouched until built). While the index is not
// built, a key above (g - 1) / 1024 costs a division and a table read, one
// above (g - 1) / 2^20 a binary search of the short list, one below that a
// walk; once it is, a range costs its two reads and two windows. Memory as
// the parts'. Tested: tests/count_test.cpp against divisors listed
// independently, at the edges of each part and where the index is built;
// tests/fast_path_test.cpp that uniform 64-bit bounds are counted by
// reflection alone, with no index built; speed in bench/micro_count.cpp
// (RangeCount/buckets_*).

// ---- src/count/reflection.hpp ----
// reflection.hpp - the ranks of large keys, from the divisors at the other end of the list.
//
// For a divisor d of g >= 1 and a key m >= 1, d lies above m exactly when its
// cofactor g / d lies at most floor((g - 1) / m): d > m <=> g/d < g/m <=>
// (g/d) m < g <=> g/d <= (g - 1) / m. So the rank of m, the divisors in
// [1, m], is d(g) less the divisors up to q = floor((g - 1) / m), and a large
// key has a small q. Above (g - 1) / kTable, q < kTable, and the rank is one
// division and one read of a table of kTable ranks (4 KiB, in L1). Above
// (g - 1) / kListed, q < kListed, and the divisors up to q are found by a
// binary search of the short list of those below kListed. Of uniform 64-bit
// bounds on a g near 2^63, all but about one key in a thousand lie above
// (g - 1) / kTable, and all but one in a million above (g - 1) / kListed.
// Neither needs the list of all divisors, which the keys below are left to
// (large_set.hpp).
//
// Cost: building, the divisors below kListed (O(their number * sum of
// exponents) and a radix sort: 12384 of them for the most divisors below
// 2^63, some 30 us) and the table. Memory: 4 bytes per such divisor and the
// table's 4 KiB. A rank is one 64-bit division and a table read, or a
// division and a binary search of the short list. The table's ranks of a
// group are made by the rank path (rank_paths.hpp), several keys at a time.
// Tested: tests/count_test.cpp against divisors listed independently, at
// every key next to an exact quotient (next to each divisor whose cofactor
// lies below kListed, to (g - 1) / q and g / q) and at the edges of each
// part, for g = 1, 2^63, 2^63 - 1, the most divisors below 2^63 and one more
// than that, on every rank path; tests/fast_path_test.cpp each path's own
// counts, and through a large set (large_set.hpp).

// ---- src/count/rank_paths.hpp ----
// rank_paths.hpp - the look-ups of the sorted ranks and of the reflection, one set per instruction set.
//
// A path counts ranges over the signed divisors of a small set (sorted_ranks.hpp),
// laid out once for all of them (Layout): the list in increasing order, the
// first `listed` entries divisors and the rest the largest int64, 2^halvings
// long and at least kFewest; and, for lists of at most kMost entries, the
// last entry of every block of kBlock, the splitters. The portable path
// (count/sorted_ranks.cpp) halves the list, one dependent load per halving.
// The AVX-512 one (count/rank_avx512.cpp) compares a key with every splitter
// at once, then with the kBlock entries of the one block it falls in: two
// loads, whatever the size.
//
// A path also ranks the large keys of a large set by reflection
// (reflection.hpp), a division and a table read each. The portable one
// (count/reflection.cpp) divides in 64-bit integers. The AVX-512 one (in
// count/rank_avx512.cpp too) divides eight keys at a time in double
// precision, each quotient then made exact by one product.
//
// Each path says what it needs of the processor (cpu/features.hpp). The best
// one the processor supports is chosen once, at the first set that asks
// (cpu/path_registry.hpp).
//
// Cost: O(log entries) per range for the halvings, O(entries / 64) vector
// compares for the splitters; per large key, one division and a table read;
// no memory of their own. Tested: tests/count_test.cpp runs every path the
// machine has on the same sets, ranges and keys and compares each with a
// brute-force count or an independent list; tests/fast_path_test.cpp calls
// each path's own count on the lists it must take, and its own ranks of
// large keys.



namespace zelk::rank {

// Entries per block, and the fewest and most entries of a list with splitters.
inline constexpr std::size_t kBlock = 8;
inline constexpr std::size_t kFewest = 64;
inline constexpr std::size_t kMost = 256;

struct Layout {
    const std::int64_t* list;
    const std::int64_t* splitters; // entries kBlock - 1, 2 kBlock - 1, ... of list, where it has at most kMost
    std::size_t listed;
    int halvings;
};

// The count in [l, r] from how many entries of a layout's list lie below l and how many up to r;
// 0 for l > r. r = 2^63 - 1 also counts the padding, which the cap at `listed` takes off.
inline std::uint64_t count_in_list(std::int64_t l, std::int64_t r, std::size_t below_l, std::size_t up_to_r,
                                   std::size_t listed)
{
    return static_cast<std::uint64_t>(std::min(up_to_r, listed) - below_l) & (0 - static_cast<std::uint64_t>(l <= r));
}

// What large keys are ranked from by reflection (reflection.hpp).
struct Table {
    static constexpr std::uint64_t kTable = 1024;
    const std::uint32_t* ranks; // for each q below kTable, the rank of every key m above `above` with (g - 1) / m = q
    std::uint64_t cofactors;    // g - 1
    std::uint64_t above;        // the keys' edge, (g - 1) / kTable
};

struct Path {
    std::string_view name;
    // The instruction sets its functions are compiled for, which the processor must have.
    cpu::Features needs;
    // The counts of a group's ranges, counts[i] for range i.
    void (*count)(const Layout& layout, RangeGroup group, std::uint64_t* counts);
    // Whether it counts lists of 2^halvings entries (else the portable path does).
    bool (*takes)(int halvings);
    // Whether every key of a group (range_keys.hpp) lies above table.above, and where it does, the
    // group's counts by the table, counts[i] for range i; else counts is left to the caller.
    bool (*by_table)(const Table& table, RangeGroup group, std::uint64_t* counts);
};

extern const Path portable;
#if defined(__x86_64__) || defined(__i386__)
extern const Path avx512;
#endif

// The portable path's ranks by reflection (count/reflection.cpp), which its Path holds.
namespace by_table {
bool portable(const Table& table, RangeGroup group, std::uint64_t* counts);
} // namespace by_table

// Every path of this build, fastest first; the portable one is last.
span<const Path* const> every();

// The paths this processor supports, fastest first; the portable one is last.
span<const Path* const> available();

// The path that new sets use: the fastest, unless choose_for_tests chose another.
const Path& chosen();

// Makes `path` the one that new sets use. A test seam, for the tests and benchmarks of each path.
void choose_for_tests(const Path& path);

} // namespace zelk::rank
// ---- end of src/count/rank_paths.hpp ----


namespace zelk {

class Reflection {
public:
    static constexpr std::uint64_t kTable = rank::Table::kTable;
    static constexpr std::uint64_t kListed = std::uint64_t{1} << 20; // as divisors_below_2_to_20 lists them

    // The reflection of g >= 1, given as its prime powers (in any order).
    Reflection(std::uint64_t g, const std::vector<PrimePower>& powers);

    // The keys ranked from the table lie above this, those from the list above list_above().
    std::uint64_t table_above() const { return table_above_; }
    std::uint64_t list_above() const { return list_above_; }

    // The number of divisors in [1, m]: for m > table_above(), and for m > list_above().
    std::uint64_t rank_by_table(std::uint64_t m) const { return ranks_[cofactors_ / m]; }
    std::uint64_t rank_by_list(std::uint64_t m) const;

    // The counts of a group by the table, where every key of it lies above table_above(): true;
    // else false, with counts left to the caller. On the rank path chosen for the processor
    // (rank_paths.hpp).
    bool by_table(RangeGroup group, std::uint64_t* counts) const { return path_->by_table(table(), group, counts); }

    // The table as the paths see it, and the path that ranks from it. Test seams, for the tests of
    // each path.
    rank::Table table_for_tests() const { return table(); }
    const rank::Path& path_for_tests() const { return *path_; }

private:
    rank::Table table() const { return {ranks_.data(), cofactors_, table_above_}; }

    std::uint64_t cofactors_;   // g - 1
    std::uint64_t divisors_;    // d(g)
    std::uint64_t table_above_; // (g - 1) / kTable
    std::uint64_t list_above_;  // (g - 1) / kListed
    std::vector<std::uint32_t> short_list_; // the divisors below kListed, in increasing order
    // For each q < kTable, d(g) less the divisors in [1, q]: the rank of every key m with
    // (g - 1) / m = q. Not in the object, which the divisor set holds in its variant: the stack of
    // every run, large set or not, would be 4 KiB deeper.
    std::vector<std::uint32_t> ranks_;
    const rank::Path* path_;
};

} // namespace zelk
// ---- end of src/count/reflection.hpp ----


namespace zelk {

class LargeSet {
public:
    // Keys below the reflection's reach counted by the walk before the index is built, in all
    // and in one group: a group with more shows bounds that land there often, which will need
    // the index soon.
    static constexpr std::uint64_t kWalkedMost = 64;
    static constexpr std::uint64_t kWalkedAtOnce = 8;

    // The set of g >= 1, given as its prime powers (in any order).
    LargeSet(std::uint64_t g, std::vector<PrimePower> powers);

    // The counts of a group's ranges, counts[i] for range i. Builds the index where the group
    // needs it; the counts are the same either way.
    void count(RangeGroup group, std::uint64_t* counts) const;

    // How many keys each part has ranked.
    struct Tally {
        std::uint64_t by_table, by_list, walked, by_index;
    };

    // How many keys each part has ranked so far, and whether the index is built. Test seams, for
    // the tests of each part: the counts are the same whichever part ranks a key.
    const Tally& tally_for_tests() const { return tally_; }
    bool index_built_for_tests() const { return index_.built(); }

private:
    // The counts of a group by reflection and the walk alone; false, with counts left to the
    // index, where the group has more keys for the walk than it takes.
    bool by_reflection(RangeGroup group, std::uint64_t* counts) const;

    Reflection reflection_;
    DivisorWalk walk_;
    // Built by the first group that needs it, as count() is called: a cache of the set, which its
    // callers see as unchanged.
    mutable BucketIndex index_;
    mutable Tally tally_{};
};

} // namespace zelk
// ---- end of src/count/large_set.hpp ----
// ---- src/count/sorted_ranks.hpp ----
// sorted_ranks.hpp - range counts over a small set by a fixed chain of halvings.
//
// The signed divisors, padded with the largest int64 to a power of two, fit
// in a few cache lines. A rank is found without a branch on the key and
// without sign work, by the path chosen for the processor (rank_paths.hpp):
// a fixed number of halvings, each a compare and a conditional move, several
// ranges side by side, as each halving waits for the load before it; or, for
// lists of up to rank::kMost entries, vector compares with the splitters and
// then with one block.
//
// Cost: building, O(d) from the sorted list of d divisors; memory 16 bytes
// per divisor, padded to a power of two (at least 64 entries), and 8 bytes
// per block of 8; a range count allocates nothing and is
// 2 * (log2(2d) + 1) halvings, or two blocks' compares. Tested:
// tests/count_test.cpp against a brute-force scan, on every path; speed in
// bench/micro_count.cpp (RangeCount/sorted_*).



namespace zelk {

class SortedRanks {
public:
    // From the positive divisors of g >= 1, in increasing order.
    explicit SortedRanks(const std::vector<std::uint64_t>& positive);

    // The counts of a group's ranges, counts[i] for range i.
    void count(RangeGroup group, std::uint64_t* counts) const;

    // The list as the paths see it, and the path that counts it. Test seams, for the tests of each
    // path.
    rank::Layout layout_for_tests() const { return layout(); }
    const rank::Path& path_for_tests() const { return *path_; }

private:
    rank::Layout layout() const { return {signed_.data(), splitters_.data(), listed_, halvings_}; }

    // Every signed divisor in int64 in increasing order, then padding up to 2^halvings_ entries,
    // and at least rank::kFewest.
    std::vector<std::int64_t> signed_;
    std::vector<std::int64_t> splitters_; // for lists of at most rank::kMost entries
    std::size_t listed_ = 0;
    int halvings_ = 0;
    const rank::Path* path_ = nullptr;
};

} // namespace zelk
// ---- end of src/count/sorted_ranks.hpp ----

#include <variant>

namespace zelk {

// gcd(|a|, |b|); |-2^63| = 2^63 is representable here.
std::uint64_t common_divisor(std::int64_t a, std::int64_t b);

// The set of g = 0: every nonzero integer, whose rank is the key itself.
class EveryNonzero {
public:
    void count(RangeGroup group, std::uint64_t* counts) const;
};

class DivisorSet {
public:
    enum class Method : std::uint8_t { sorted, buckets, walk };
    // The largest set kept sorted (64 KiB of signed divisors); measured, see docs/performance.md.
    static constexpr std::uint64_t kSortedMost = 4096;
    // Fewer ranges than this on a larger set are counted by the walk (measured as above).
    static constexpr std::uint64_t kWalkBelow = 512;

    // The method that costs least for `ranges` range counts on a set of `divisors` positive divisors.
    static Method method_for(std::uint64_t divisors, std::uint64_t ranges);

    // The integers that divide every multiple of g (all nonzero integers for g = 0),
    // to count `ranges` ranges with.
    explicit DivisorSet(std::uint64_t g, std::uint64_t ranges = std::numeric_limits<std::uint64_t>::max());

    // How many of them lie in [l, r]: at most 2^64 - 1, reached by g = 0 on the widest range.
    std::uint64_t count(std::int64_t l, std::int64_t r) const;

    // The same for each range of a group, into counts[i] for range i.
    void count(RangeGroup group, std::uint64_t* counts) const;

    // The same for every range of `bounds`, l and r of each by turns, counted a group at a
    // time; counts is at least half as long as bounds.
    void count(span<const std::int64_t> bounds, span<std::uint64_t> counts) const;

    // The set of g counting by `method`, whatever its size (g = 0 needs none). A test seam, for the
    // tests and benchmarks of each method.
    static DivisorSet with_method_for_tests(std::uint64_t g, Method method);
    // The method the set counts with (for g = 0, the one asked for or chosen, which does not run).
    // A test seam, for the tests of the choice.
    Method method_for_tests() const { return method_; }

private:
    using Counter = std::variant<EveryNonzero, SortedRanks, LargeSet, DivisorWalk>;

    DivisorSet(std::uint64_t g, std::vector<PrimePower> powers, std::uint64_t ranges);
    DivisorSet(std::uint64_t g, std::vector<PrimePower> powers, Method method);

    static Counter counter_for(std::uint64_t g, std::vector<PrimePower> powers, Method method);

    Method method_;
    Counter counter_;
};

} // namespace zelk
// ---- end of src/count/divisors.hpp ----
// ---- src/read/paths.hpp ----
// read/paths.hpp - the reader's inner loops, one set per instruction set.
//
// A path finds the next tokens in the reader's buffer and converts them, but
// only those that the buffered bytes alone decide: optional white space, an
// optional sign, 1 to 19 digits and a white-space byte after them, all before
// the buffer's end, with a value that fits a signed 64-bit integer. It stops
// at the first token that is anything else (one that needs a refill, a
// fault, a glued byte, a long run of digits, a value out of range) and leaves
// that to the reader's careful byte-by-byte code, which is the same for every
// path, so the messages cannot differ between paths.
//
// Tokens come in batches. The SIMD paths first classify whole blocks of bytes
// into bit masks, which give where every token ends and the first byte that
// no token may hold. Then they convert the tokens apart from each other, each
// from the bytes before its end, so that the processor overlaps them (AVX2
// four short ones in one vector, and two medium ones).
//
// A path also counts line ends, which the reader needs only for messages.
//
// The paths: portable (read/path_portable.cpp, SWAR, any processor and byte
// order), SSE2, AVX2 and AVX-512 (read/path_sse2.cpp, read/path_avx2.cpp,
// read/path_avx512.cpp, x86 only), each with what it needs of the processor
// (cpu/features.hpp). The best one the processor supports is chosen once, at
// the first Reader (cpu/path_registry.hpp); which is best was measured with
// each forced (bench/paths.sh, docs/performance.md).
//
// Cost: O(1) per token and O(1) per block of bytes on every path (the
// figures per path are in docs/performance.md); no memory of their own.
// Tested: tests/reader_test.cpp runs every path the machine has on the same
// inputs and compares all they produce; the fuzz target does the same on its
// inputs; tests/fast_path_test.cpp calls each path's own functions on clean
// text and checks what that path decided by itself.



namespace zelk::scan {

// A path may load this many bytes before the buffer and after its end (the
// buffer has that much padding on both sides); what it finds there never
// decides anything.
constexpr std::size_t kPadding = 64;

// How many tokens a path is asked for at most.
constexpr std::size_t kTokenBatch = 64;

// The room a path may use in the array of where tokens end: it may fill it past the tokens it
// decides, by up to the 32 that 64 bytes can hold.
constexpr std::size_t kSpans = kTokenBatch + 32;

// How many of the tokens of one call a path's steps converted; a path without such a step gives 0.
struct Steps {
    // Up to 7 digits: on SSE2 each from the 64-bit word before its end, on AVX2 four and on
    // AVX-512 eight at once in one vector.
    std::size_t short_tokens = 0;
    // Up to 15 bytes (sign and digits), two at once in one 256-bit vector: AVX2 and AVX-512.
    std::size_t medium_tokens = 0;
};

struct Path {
    std::string_view name;
    // The instruction sets its functions are compiled for, which the processor must have.
    cpu::Features needs;
    // How many tokens, up to `max` (at most kTokenBatch), the bytes buffer[pos, end) decide from
    // buffer[pos] on (white space or a token's first byte). Their values go into `values` in
    // order, and the offsets of the white-space bytes after them into `ends` (kSpans entries).
    std::size_t (*tokens)(const char* buffer, std::size_t pos, std::size_t end, std::size_t max, std::int64_t* values,
                          std::size_t* ends);
    // How many of the `count` bytes at `bytes` are line feeds.
    std::size_t (*line_ends)(const char* bytes, std::size_t count);
    // As `tokens`, and into *steps how many of those tokens each of its steps converted. A test
    // seam, as the values alone cannot tell which step converted a token.
    std::size_t (*tokens_by_step_for_tests)(const char* buffer, std::size_t pos, std::size_t end, std::size_t max,
                                            std::int64_t* values, std::size_t* ends, Steps* steps);
};

extern const Path portable;
#if defined(__x86_64__) || defined(__i386__)
extern const Path sse2;
extern const Path avx2;
extern const Path avx512;
#endif

// Every path of this build, fastest first; the portable one is last.
span<const Path* const> every();

// The paths this processor supports, fastest first; the portable one is last.
span<const Path* const> available();

// The path that new Readers use: the fastest, unless choose_for_tests chose another.
const Path& chosen();

// Makes `path` the one that new Readers use. A test seam, for the tests, benchmarks and fuzz
// target of each path.
void choose_for_tests(const Path& path);

inline constexpr std::array<bool, 256> kSpace = [] {
    std::array<bool, 256> table{};
    for (const char c : std::string_view{" \n\t\r\v\f"})
        table[static_cast<unsigned char>(c)] = true;
    return table;
}();

inline bool is_space(char c) { return kSpace[static_cast<unsigned char>(c)]; }

inline bool is_digit(char c) { return c >= '0' && c <= '9'; }

// A token's value from its magnitude and sign, where it fits a signed 64-bit integer: there,
// |x| + (x >= 0) <= 2^63. Without a branch on the sign (a mispredicted one costs more than the whole
// token), and modular, so that the magnitude 2^63 gives -2^63.
inline bool signed_value(std::uint64_t magnitude, bool negative, std::int64_t& value)
{
    const std::uint64_t minus = negative ? 1 : 0;
    value = wrap_to_signed((magnitude ^ (0 - minus)) + minus);
    return magnitude + 1 - minus <= std::uint64_t{1} << 63;
}

// Byte i of this is 0 for i < 32, else 0xFF: the 32 bytes from kTail + n keep the last n of a 32-byte window.
alignas(64) inline constexpr std::array<unsigned char, 64> kTail = [] {
    std::array<unsigned char, 64> table{};
    for (std::size_t i = 32; i < 64; ++i)
        table[i] = 0xFF;
    return table;
}();

} // namespace zelk::scan
// ---- end of src/read/paths.hpp ----
// ---- src/read/reader.hpp ----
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
// ---- end of src/read/reader.hpp ----
// ---- src/run.hpp ----
// run.hpp - one whole run of zelk-80 over the streams it is handed.
//
// Lets zelk.out check that it can be written without harm, reads a and b,
// orders them, creates zelk.out, writes the console line, reads k and answers
// the queries in small batches, then closes both files. Each fault is reported
// as it happens; the first decides the exit status. Running out of memory is a
// fault of the step where it happens, like any other.
//
// Cost: factoring gcd(|a|, |b|) once, then O(log d) per query for d common
// divisors (a run of few queries on a large set counts each from the
// factorisation instead of building the list: count/divisors.hpp); memory is the
// divisor list and the two blocks, whatever k is.
// Tested: tests/run_test.cpp in process, tests/allocation_failure_test.cpp with
// each allocation failing in turn, tests/e2e_test.cpp through main.


namespace zelk {

// The exit status: 0 after a complete run, else that of the first fault.
int run(Source& fin, Sink& fout, Sink& console, Sink& errors);

} // namespace zelk
// ---- end of src/run.hpp ----

// ---- src/number/ecm.cpp ----
// ecm.cpp - Suyama curves, the Montgomery ladder, and a baby-step giant-step stage 2.
//
// Cost and tests: see ecm.hpp.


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
// ---- end of src/number/ecm.cpp ----

// ---- src/number/factor.cpp ----
// factor.cpp - trial division, Miller-Rabin and Fermat's method, and the order
// in which the splitting methods are tried.
//
// Cost: trial division by the 172 primes below 2^10, up to the square root of
// what is left; then per prime test 12 modular exponentiations, and per split a
// power check, at most eight Fermat steps, and rho (below 2^42) or curves
// (number/ecm.hpp).
// Tested: tests/factor_test.cpp.


#include <cassert>

namespace zelk {
namespace factoring {
namespace {

using u64 = std::uint64_t;

constexpr u64 kTrialLimit = 1024;

constexpr auto kSmallPrimes = [] {
    std::array<bool, kTrialLimit> composite{};
    std::array<std::uint16_t, 172> primes{};
    std::size_t count = 0;
    for (std::size_t i = 2; i < kTrialLimit; ++i) {
        if (composite[i])
            continue;
        primes[count++] = static_cast<std::uint16_t>(i);
        for (std::size_t j = i * i; j < kTrialLimit; j += i)
            composite[j] = true;
    }
    return primes;
}();
static_assert(kSmallPrimes.back() == 1021, "172 primes lie below 1024");

// Strong probable prime test of odd n > 2 to one base, in Montgomery form.
bool strong_probable_prime(const Montgomery& m, u64 base)
{
    const u64 n = m.modulus();
    u64 d = n - 1;
    const int s = countr_zero(d);
    d >>= s;
    const u64 minus_one = m.sub(0, m.one());
    u64 x = m.pow(m.to(base), d);
    if (x == m.one() || x == minus_one)
        return true;
    for (int i = 1; i < s; ++i) {
        x = m.mul(x, x);
        if (x == minus_one)
            return true;
    }
    return false;
}

// A factor of odd composite n < 2^63 by a few steps of Fermat's method, or 0.
// Two close primes make n = a^2 - b^2 with a just above sqrt(n): p, q within
// 2^16 of each other near 2^31 are found at the first step, before any curve.
// Elsewhere it costs a few square roots.
u64 close_factor(u64 n)
{
    constexpr int kSteps = 8;
    u64 a = iroot<2>(n);
    a += a * a < n ? 1 : 0;
    for (int i = 0; i < kSteps; ++i, ++a) {
        const u64 b2 = a * a - n;
        const u64 b = iroot<2>(b2);
        if (b * b == b2 && a - b > 1)
            return a - b;
    }
    return 0;
}

// Below this, rho's sqrt(p) steps cost less than the curves (bench/micro_factor.cpp, SplitBits).
constexpr u64 kRhoBelow = u64{1} << 42;
// Enough that the curves almost never all fail (about 1 in 10^6 for 31-bit factors); rho then ends it.
constexpr unsigned kCurves = 200;

// A divisor d of odd composite n, no prime power, with 1 < d < n. A curve's find is checked to
// divide n before it is used, so that a fault in the curves could never be mistaken for a factor.
u64 find_factor(u64 n)
{
    if (n < (u64{1} << 63)) {
        if (const u64 d = close_factor(n))
            return d;
    }
    if (n >= kRhoBelow) {
        if (const u64 d = ecm_factor(n, kCurves); d > 1 && d < n && n % d == 0)
            return d;
    }
    return rho_factor(n);
}

// Appends the prime factors of n > 1, which has no factor below kTrialLimit. Each part
// goes through the prime test before it is kept, whatever found it.
void split(u64 n, std::vector<u64>& primes)
{
    if (is_prime(n)) {
        primes.push_back(n);
        return;
    }
    if (const Power power = perfect_power(n); power.exponent > 1) {
        for (int i = 0; i < power.exponent; ++i)
            split(power.root, primes);
        return;
    }
    const u64 d = find_factor(n);
    split(d, primes);
    split(n / d, primes);
}

} // namespace
} // namespace factoring

bool is_prime(std::uint64_t n)
{
    using namespace factoring;
    if (n < 2)
        return false;
    for (const u64 p : kSmallPrimes) {
        if (n % p == 0)
            return n == p;
        if (p * p > n)
            return true;
    }
    // The first twelve primes as bases decide every n < 3.3 * 10^24.
    const Montgomery m{n};
    for (const u64 base : span{kSmallPrimes}.first(12)) {
        if (!strong_probable_prime(m, base))
            return false;
    }
    return true;
}

std::vector<PrimePower> factor(std::uint64_t n)
{
    using namespace factoring;
    assert(n >= 1);
    std::vector<PrimePower> powers;
    for (const u64 p : kSmallPrimes) {
        if (p * p > n)
            break;
        if (n % p != 0)
            continue;
        int e = 0;
        do {
            n /= p;
            ++e;
        } while (n % p == 0);
        powers.push_back({p, e});
    }
    if (n == 1)
        return powers;
    std::vector<u64> large;
    if (n < kTrialLimit * kTrialLimit)
        large.push_back(n);
    else
        split(n, large);
    std::sort(large.begin(), large.end());
    for (const u64 p : large) {
        if (!powers.empty() && powers.back().prime == p)
            ++powers.back().exponent;
        else
            powers.push_back({p, 1});
    }
    return powers;
}

} // namespace zelk
// ---- end of src/number/factor.cpp ----

// ---- src/number/rho.cpp ----
// rho.cpp - Brent's cycle search with batched gcds.
//
// Cost and tests: see rho.hpp.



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
// ---- end of src/number/rho.cpp ----

// ---- src/io/fault.cpp ----
// fault.cpp - forming and printing fault messages.
//
// Cost and tests: see fault.hpp.

#include <cerrno>

namespace zelk {
namespace faults {
namespace {

constexpr std::string_view kPrefix = "zelk-80: ";

} // namespace
} // namespace faults

const char* errno_reason(int error_number) { return std::strerror(error_number != 0 ? error_number : EIO); }

Fault io_fault(const std::string& action, const std::string& file, int error_number)
{
    return {Status::io_failure, "cannot " + action + " " + file + ": " + errno_reason(error_number)};
}

void Report::add(Status status, std::string_view message, std::string_view detail)
{
    if (status_ == Status::ok)
        status_ = status;
    // Standard error is the last resort: if it fails too, there is nobody left to tell.
    try {
        tell(message, detail);
    } catch (const Fault&) {
    } catch (const std::bad_alloc&) {
    }
}

// The line in one write where memory allows, so that lines of processes sharing standard error stay whole;
// else in its three parts, which need no memory.
void Report::tell(std::string_view message, std::string_view detail)
{
    std::string line;
    try {
        line.reserve(faults::kPrefix.size() + message.size() + detail.size() + 1);
    } catch (const std::bad_alloc&) {
        errors_.write(faults::kPrefix);
        errors_.write(message);
        if (!detail.empty())
            errors_.write(detail);
        errors_.write("\n");
        return;
    }
    line.append(faults::kPrefix).append(message).append(detail).append("\n");
    errors_.write(line);
}

} // namespace zelk
// ---- end of src/io/fault.cpp ----

// ---- src/io/files.cpp ----
// files.cpp - what the files of every platform share: the standard streams
// through stdio, and which files are compared with which before zelk.out is
// emptied. The platforms' own halves: files_posix.cpp, files_windows.cpp.
//
// Cost and tests: see files.hpp.



namespace zelk {

// errno is cleared first so that a reason found afterwards belongs to this write.
void write_stdio(std::FILE* stream, std::string_view bytes, const std::string& name)
{
    errno = 0;
    if (std::fwrite(bytes.data(), 1, bytes.size(), stream) != bytes.size() || std::fflush(stream) != 0)
        throw io_fault("write to", name, errno);
}

namespace files {
namespace {

// Two identities, both known, that are equal: none (no regular file, or no file yet) is never the same.
bool same(const std::optional<FileIdentity>& one, const std::optional<FileIdentity>& other)
{
    return one && other && *one == *other;
}

Fault refusal(const Sink& stream, const std::string& file)
{
    return Fault{Status::io_failure, stream.name() + " is the same file as " + file};
}

} // namespace
} // namespace files

InputFile::~InputFile() { close(); }

OutputFile::OutputFile(const char* path, const InputFile& input, const StandardStream& console,
                       StandardStream& errors)
    : Sink{path}, input_{input}, console_{console}, errors_{errors}
{
}

// Standard error first, before anything else can fail and report; until it is known to be neither
// file, it says nothing of a failure to tell. A zelk.in that could not be opened is still compared
// by path, as the message that tells so would land in it. zelk.out as it is now matters only where
// a standard stream could be it; none yet is no fault.
void OutputFile::prepare()
{
    try {
        errors_file_ = errors_.identity();
    } catch (const Fault&) {
        errors_.silence(); // it could be either file
        throw;
    }
    std::optional<FileIdentity> input, output;
    try {
        input = input_.identity();
        if (errors_file_) {
            if (files::same(errors_file_, input_.opened() ? input : identity_at(input_.name())))
                throw files::refusal(errors_, input_.name());
            output = identity_at(name());
            if (files::same(errors_file_, output))
                throw files::refusal(errors_, name());
        }
    } catch (const Fault&) {
        // A regular standard error that is one of the files, or could be.
        if (errors_file_)
            errors_.silence();
        throw;
    }
    console_file_ = console_.identity();
    if (console_file_ && !errors_file_)
        output = identity_at(name());
    refuse_shared(input, output);
}

// By the identities of the standard streams that prepare() read. Standard error first, so that a
// message is never written into one of the two files; then standard output. Each with zelk.in,
// then with zelk.out.
void OutputFile::refuse_shared(const std::optional<FileIdentity>& input,
                               const std::optional<FileIdentity>& output) const
{
    if (files::same(errors_file_, input) || files::same(errors_file_, output)) {
        errors_.silence();
        throw files::refusal(errors_, files::same(errors_file_, input) ? input_.name() : name());
    }
    if (files::same(console_file_, input))
        throw files::refusal(console_, input_.name());
    if (files::same(console_file_, output))
        throw files::refusal(console_, name());
}

// The standard streams first, as at start-up, so that a message never lands in zelk.out.
void OutputFile::refuse_to_empty(const std::optional<FileIdentity>& input, const FileIdentity& output) const
{
    refuse_shared(input, output);
    if (input == output)
        throw Fault{Status::io_failure, name() + " is the same file as " + input_.name()};
}

// Each block ends at a line end, so the file holds whole lines up to the failed block.
std::optional<std::uint64_t> OutputFile::whole_lines_end(std::string_view block, std::size_t reached) const
{
    if (!regular_)
        return std::nullopt;
    const std::size_t last = block.substr(0, reached).rfind('\n');
    const std::size_t kept = last == std::string_view::npos ? 0 : last + 1;
    if (kept == reached)
        return std::nullopt;
    return written_ + kept;
}

void StandardStream::write(std::string_view bytes)
{
    if (!silent_)
        write_stdio(stream_, bytes, name());
}

} // namespace zelk
// ---- end of src/io/files.cpp ----

#if !defined(_WIN32)
// ---- src/io/files_posix.cpp ----
// files_posix.cpp - zelk.in and zelk.out on POSIX systems: zelk.in read from
// its descriptor, zelk.out written through unbuffered stdio with the
// terminating signals held, its space taken ahead of the writes on ext4, and
// cut back to its last whole line after a failed write, identities from fstat
// and stat.
//
// Cost: see files.hpp; holding the signals is two sigprocmask calls per
// block, taking space one fallocate call per 4 MiB of answers. Tested: see
// files.hpp.


#include <algorithm>
#include <cassert>
#include <cerrno>
#include <cstdio>
#include <limits>
#include <new>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#if defined(__linux__)
#include <linux/magic.h>
#include <sys/vfs.h>
#endif

namespace zelk {
namespace posix {

// zelk.in, zelk.out and a log that a standard stream is appended to may be past 2 GiB, which
// 32-bit glibc reaches only with _FILE_OFFSET_BITS=64 (the build and the one file define it).
static_assert(sizeof(off_t) >= 8, "files past 2 GiB need 64-bit offsets: compile with -D_FILE_OFFSET_BITS=64");

namespace {

// Gives up a file whose descriptor is open: the reason is the failure's, not the close's.
[[noreturn]] void abandon(int fd, const char* action, const std::string& name)
{
    const int error = errno;
    ::close(fd);
    throw io_fault(action, name, error);
}

// A run file's descriptor kept off the standard numbers, one of which is free only where
// io/launch.cpp could fill it with nothing: there the console line or a message would land in the
// file. Moved above them, and the number it took freed again; -1, the file closed and errno set, if it
// cannot be moved.
int above_standard(int fd)
{
    if (fd < 0 || fd > 2)
        return fd;
    const int moved = fcntl(fd, F_DUPFD_CLOEXEC, 3);
    // A limit on descriptors that leaves no number above 2 is told by EINVAL: there is none left.
    const int error = errno == EINVAL ? EMFILE : errno;
    ::close(fd);
    if (moved < 0)
        errno = error;
    return moved;
}

FileIdentity identity_of(const struct stat& status)
{
    return {static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino)};
}

// The signals whose default action ends the process without a core dump, which the kernel lets stop
// a write to a file at a page boundary and so leave a line cut in two: a user's or a supervisor's
// (Ctrl-C, kill, a closed terminal), a judge's wall-clock timer, the profiling timers, the user
// signals, the real-time ones. Ctrl-\ too, as it always was, though a core-dumping signal lets a
// write finish first. SIGPIPE and SIGXFSZ are ignored, or blocked, from start-up. The program's own
// faults (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT) are never held: what a blocked one does when the
// program raises it is undefined.
sigset_t ending_signals()
{
    sigset_t set;
    sigemptyset(&set);
    for (const int number : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGALRM, SIGUSR1, SIGUSR2, SIGPROF, SIGVTALRM})
        sigaddset(&set, number);
#if defined(SIGIO)
    sigaddset(&set, SIGIO);
#endif
#if defined(SIGPOLL)
    sigaddset(&set, SIGPOLL);
#endif
#if defined(SIGPWR)
    sigaddset(&set, SIGPWR);
#endif
#if defined(SIGSTKFLT)
    sigaddset(&set, SIGSTKFLT);
#endif
#if defined(SIGLOST)
    sigaddset(&set, SIGLOST);
#endif
#if defined(SIGRTMIN) && defined(SIGRTMAX)
    for (int number = SIGRTMIN; number <= SIGRTMAX; ++number)
        sigaddset(&set, number);
#endif
    return set;
}

// Holds those signals for its lifetime. One that came meanwhile is delivered at the end, and ends the
// process as it would have. Where the system refuses to block them (a sandbox's filter), the write
// goes on unheld, and no mask is restored: none was saved, and what a launcher blocked stays blocked.
class TerminationHeld {
public:
    TerminationHeld()
    {
        static const sigset_t held = ending_signals();
        saved_ = sigprocmask(SIG_BLOCK, &held, &before_) == 0;
    }
    ~TerminationHeld()
    {
        if (saved_)
            sigprocmask(SIG_SETMASK, &before_, nullptr);
    }
    TerminationHeld(const TerminationHeld&) = delete;
    TerminationHeld& operator=(const TerminationHeld&) = delete;

private:
    sigset_t before_;
    bool saved_;
};

// Space for zelk.out is taken ahead of its writes in steps of kAheadStep, and only once the answers
// pass kAheadFrom: giving back what is left past the end at close costs a fixed 0.07 ms, which a
// zelk.out of a few megabytes does not earn back, and a small run makes the system calls it always
// made. Each step may become an extent of its own, and past the four that an ext4 inode holds the
// file needs a block for its extent tree: in steps of 1 MiB the 11 MB of answers of 10^6 queries of
// zero wide took 6 extents and that block, in steps of 4 MiB 3. A run that is killed leaves at most
// one step's space taken past zelk.out's end.
constexpr std::uint64_t kAheadStep = std::uint64_t{1} << 22;
constexpr std::uint64_t kAheadFrom = std::uint64_t{1} << 22;

// Whether space taken ahead pays on the file system that holds `fd`. On ext4 a file's new blocks are
// otherwise reserved block by block as they are written (delayed allocation): a write of 2 MB into
// space taken before took 0.53 of its time. On tmpfs taking space zeroes the pages that the writes
// then fill, and on XFS and btrfs it took longer too (docs/performance.md); on every other file
// system it is not tried.
bool ahead_pays(int fd)
{
#if defined(__linux__)
    struct statfs system {};
    return fstatfs(fd, &system) == 0 && system.f_type == EXT4_SUPER_MAGIC;
#else
    static_cast<void>(fd);
    return false;
#endif
}

// How far zelk.out may grow: space past the file size limit could never be written.
std::uint64_t size_limit()
{
    struct rlimit limit {};
    if (getrlimit(RLIMIT_FSIZE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return std::numeric_limits<std::uint64_t>::max();
    return static_cast<std::uint64_t>(limit.rlim_cur);
}

// Space from `from` to `to` in the file, its length kept: the file's bytes are not touched.
bool take_space(int fd, std::uint64_t from, std::uint64_t to)
{
#if defined(__linux__)
    return fallocate(fd, FALLOC_FL_KEEP_SIZE, static_cast<off_t>(from), static_cast<off_t>(to - from)) == 0;
#else
    static_cast<void>(fd), static_cast<void>(from), static_cast<void>(to);
    return false;
#endif
}

} // namespace
} // namespace posix

// A zelk.in that cannot be kept off the standard numbers is told as one that cannot be opened.
InputFile::InputFile(const char* path)
    : Source{path}, fd_{posix::above_standard(::open(path, O_RDONLY | O_CLOEXEC))}, open_error_{fd_ >= 0 ? 0 : errno}
{
}

std::size_t InputFile::read(char* into, std::size_t capacity)
{
    if (fd_ < 0)
        throw io_fault("open", name(), open_error_);
    for (;;) {
        const ssize_t n = ::read(fd_, into, capacity);
        if (n >= 0)
            return static_cast<std::size_t>(n);
        if (errno != EINTR)
            throw io_fault("read", name(), errno);
    }
}

void InputFile::close()
{
    // Nothing written can be lost by closing an input, so its result has nothing to report.
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
}

std::optional<FileIdentity> InputFile::identity() const
{
    if (fd_ < 0)
        return std::nullopt;
    struct stat status {};
    if (fstat(fd_, &status) != 0)
        throw io_fault("stat", name(), errno);
    return posix::identity_of(status);
}

// A path that leads to no file (nothing there, a loop of links, a link through a file or to a name
// too long) is none: no stream can be that file. A folder on the way that cannot be searched is a
// fault, as the file may be there.
std::optional<FileIdentity> identity_at(const std::string& path)
{
    struct stat status {};
    if (stat(path.c_str(), &status) == 0)
        return posix::identity_of(status);
    if (errno != ENOENT && errno != ELOOP && errno != ENOTDIR && errno != ENAMETOOLONG)
        throw io_fault("stat", path, errno);
    return std::nullopt;
}

// Opened without O_TRUNC, so that it can be compared with zelk.in and the standard streams before
// anything of it is lost. zelk.in's identity is read first, so that a failure to read it leaves
// no zelk.out behind. One that cannot be kept off the standard numbers is told as one that cannot be
// created, before anything is written.
void OutputFile::open()
{
    const std::optional<FileIdentity> input = input_.identity();
    const int fd = posix::above_standard(::open(name().c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666));
    if (fd < 0)
        throw io_fault("create", name(), errno);
    struct stat status {};
    if (fstat(fd, &status) != 0)
        posix::abandon(fd, "stat", name());
    try {
        refuse_to_empty(input, posix::identity_of(status));
    } catch (...) {
        ::close(fd);
        throw;
    }
    // Only a regular file has a length to cut: a device or a FIFO is written as it is, as O_TRUNC would
    // leave it. An empty one, as a new one is, is not cut either: ext4 writes out at close a file that
    // was cut to nothing and written again, which makes the close, and an exit by a signal, wait.
    // The stream first, so that a lack of memory for it, which is told as such, leaves the old
    // zelk.out whole, as any other lack of memory before zelk.out is created does.
    file_ = fdopen(fd, "w");
    if (!file_) {
        if (errno == ENOMEM) {
            ::close(fd);
            throw std::bad_alloc{};
        }
        posix::abandon(fd, "create", name());
    }
    std::setvbuf(file_, nullptr, _IONBF, 0);
    regular_ = S_ISREG(status.st_mode);
    if (regular_ && status.st_size != 0 && ftruncate(fd, 0) != 0) {
        const int error = errno;
        std::fclose(file_);
        file_ = nullptr;
        throw io_fault("create", name(), error);
    }
}

std::optional<FileIdentity> StandardStream::identity() const
{
    struct stat status {};
    if (fstat(fileno(stream_), &status) != 0) {
        if (errno == EBADF)
            return std::nullopt;
        throw io_fault("stat", name(), errno);
    }
    if (!S_ISREG(status.st_mode))
        return std::nullopt;
    return posix::identity_of(status);
}

OutputFile::~OutputFile()
{
    if (file_)
        std::fclose(file_);
}

// Decided once, at the first write that passes kAheadFrom: a regular zelk.out on a file system where
// it pays. Refused once (a full disk, a file system or a file that has no such call, a limit), it is
// never asked again, and whatever the refused call took is given back: the writes then find the
// space that they find without it, and fail where they would have failed.
void OutputFile::take_ahead(std::size_t size)
{
    const std::uint64_t end = written_ + size;
    if (end <= taken_ || end <= posix::kAheadFrom || ahead_ == Ahead::never)
        return;
    if (ahead_ == Ahead::undecided) {
        ahead_ = regular_ && posix::ahead_pays(fileno(file_)) ? Ahead::taking : Ahead::never;
        ahead_limit_ = ahead_ == Ahead::taking ? posix::size_limit() : 0;
        if (ahead_ == Ahead::never)
            return;
    }
    // The first step takes the space of the answers before it too, which ext4 would otherwise place
    // apart when it writes them out: zelk.out is then fewer extents (2 against 3 for 11 MB).
    const std::uint64_t from = taken_;
    const std::uint64_t to = std::min(std::max(end, written_ + posix::kAheadStep), ahead_limit_);
    if (to <= from)
        return;
    if (posix::take_space(fileno(file_), from, to)) {
        taken_ = to;
        return;
    }
    ahead_ = Ahead::never;
    taken_ = std::max(taken_, to); // a refused call may have taken part of its range
    give_back(written_);
}

// Cutting a file to its own length frees what lies past its end and leaves its bytes as they are. A
// failure leaves only that space taken, as a kill would: nothing to report.
void OutputFile::give_back(std::uint64_t end)
{
    if (taken_ > end)
        static_cast<void>(ftruncate(fileno(file_), static_cast<off_t>(end)));
    taken_ = 0;
}

// A device or a FIFO is written with the signals free: its write can wait for as long as its reader
// pleases, and Ctrl-C must still end that wait. A failed write is cut back before they are let go,
// and the space taken past what it kept given back. The cut is made, and its failure found, before
// the message is formed, which may need memory.
void OutputFile::write(std::string_view bytes)
{
    assert(file_ && "zelk.out is written only between open() and close()");
    take_ahead(bytes.size());
    std::optional<posix::TerminationHeld> held;
    if (regular_)
        held.emplace();
    errno = 0;
    const std::size_t reached = std::fwrite(bytes.data(), 1, bytes.size(), file_);
    if (reached == bytes.size() && std::fflush(file_) == 0) {
        written_ += reached;
        return;
    }
    const int error = errno;
    failed_ = true;
    const std::optional<std::uint64_t> end = whole_lines_end(bytes, reached);
    const bool cut_failed = end && ftruncate(fileno(file_), static_cast<off_t>(*end)) != 0;
    const int cut_error = cut_failed ? errno : 0;
    if (!end)
        give_back(written_ + reached); // a cut gives back what lies past it too; a failed one is told
    taken_ = 0;
    Fault fault = io_fault("write to", name(), error);
    if (cut_failed)
        fault.message += std::string{"; cannot cut it back to its last whole line: "} + errno_reason(cut_error);
    throw fault;
}

void OutputFile::close()
{
    if (file_)
        give_back(written_);
    std::FILE* file = file_;
    file_ = nullptr;
    errno = 0;
    // After a failed write the loss is already reported; closing only releases the file.
    if (file && std::fclose(file) != 0 && !failed_)
        throw io_fault("close", name(), errno);
}

} // namespace zelk
// ---- end of src/io/files_posix.cpp ----
#endif // !defined(_WIN32)

#if defined(_WIN32)
// ---- src/io/files_windows.cpp ----
// files_windows.cpp - zelk.in and zelk.out on Windows: binary mode with text mode's meaning.
//
// The C runtime's text mode would turn CR LF into LF when reading and LF into
// CR LF when writing, but it translates through a small buffer of its own (2
// KiB under Wine), one system call each. Here both files are binary: each block of the
// reader is one _read, one ReadFile, and each block of the line writer (which
// puts the CR LF in itself) one WriteFile on zelk.out's handle, whose failure
// keeps the system's own reason (the runtime's _write fails a short write with
// an errno of its own) and tells how much of the block reached the file, so
// that a failed write is cut back to the last whole line, as on POSIX. The
// reader takes CR as white space, so reading CR LF as it is gives the same
// integers and positions; what is left of text mode's reading is that a Ctrl-Z
// byte ends the input, done here.
//
// Which file a handle is comes from GetFileInformationByHandle: the volume's
// serial number and the file's index there, for zelk.in, zelk.out and a
// standard stream that is a file on disk (a console, a pipe or NUL never is).
//
// Cost: one system call per block and a memchr over it, a few at start-up;
// no memory of their own.
// Tested: tests/e2e_test.cpp under Wine (CR LF, lone CRs, Ctrl-Z before,
// inside and after a token and in a later block, zelk.out a hard or symbolic
// link to zelk.in, zelk.in or zelk.out a folder, standard output or error
// emptying or appending to zelk.in or zelk.out, also with zelk.out a loop of
// symbolic links, a write of zelk.out beyond the host's file size limit).


#include <algorithm>
#include <cassert>
#include <cerrno>
#include <climits>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

// Guarded, not undefined after: windows.h is read once, and whoever reads it first decides.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

namespace zelk {
namespace win {
namespace {

// Where text mode ends a file's input.
constexpr char kCtrlZ = '\x1A';

// What one _read or WriteFile may be asked for: _read's count is an unsigned int, its result an int.
constexpr std::size_t kMostPerCall = INT_MAX;

HANDLE handle_of(int fd) { return reinterpret_cast<HANDLE>(_get_osfhandle(fd)); }

// Windows' own wording of an error, without the full stop and line end that end it.
std::string system_reason(DWORD error)
{
    char text[256];
    DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0, text,
                             sizeof text, nullptr);
    while (n > 0 && (text[n - 1] == '\n' || text[n - 1] == '\r' || text[n - 1] == '.' || text[n - 1] == ' '))
        --n;
    return n > 0 ? std::string(text, n) : "error " + std::to_string(error);
}

// A hard link or a symbolic link opens the same file: the same volume, and the same index on it.
// None when the system cannot tell, the reason left in GetLastError().
std::optional<FileIdentity> identity_of(HANDLE file)
{
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(file, &info))
        return std::nullopt;
    return FileIdentity{info.dwVolumeSerialNumber, std::uint64_t{info.nFileIndexHigh} << 32 | info.nFileIndexLow};
}

Fault windows_fault(const char* action, const std::string& name, DWORD error)
{
    return Fault{Status::io_failure, std::string{"cannot "} + action + " " + name + ": " + system_reason(error)};
}

[[noreturn]] void cannot_stat(const std::string& name, DWORD error) { throw windows_fault("stat", name, error); }

// One of the run's own files, which must be known.
FileIdentity identity_of(HANDLE file, const std::string& name)
{
    const std::optional<FileIdentity> identity = identity_of(file);
    if (!identity)
        cannot_stat(name, GetLastError());
    return *identity;
}

} // namespace
} // namespace win

InputFile::InputFile(const char* path)
    : Source{path}, fd_{_open(path, _O_RDONLY | _O_BINARY | _O_NOINHERIT)}, open_error_{fd_ >= 0 ? 0 : errno}
{
}

// Text mode stops at a Ctrl-Z byte and reads nothing after it; so does this.
std::size_t InputFile::read(char* into, std::size_t capacity)
{
    if (fd_ < 0)
        throw io_fault("open", name(), open_error_);
    if (ended_)
        return 0;
    errno = 0;
    const int n = _read(fd_, into, static_cast<unsigned>(std::min(capacity, win::kMostPerCall)));
    if (n < 0)
        throw io_fault("read", name(), errno);
    const auto size = static_cast<std::size_t>(n);
    const void* const ctrl_z = std::memchr(into, win::kCtrlZ, size);
    if (!ctrl_z)
        return size;
    ended_ = true;
    return static_cast<std::size_t>(static_cast<const char*>(ctrl_z) - into);
}

void InputFile::close()
{
    // Nothing written can be lost by closing an input, so its result has nothing to report.
    if (fd_ >= 0)
        _close(fd_);
    fd_ = -1;
}

std::optional<FileIdentity> InputFile::identity() const
{
    if (fd_ < 0)
        return std::nullopt;
    return win::identity_of(win::handle_of(fd_), name());
}

// Opened for its attributes alone, which neither creates nor empties it and takes no share of its
// data that another program's open could refuse. Backup semantics open a folder too, as stat(2)
// reads one, so that a folder there is reported as it is on POSIX, when it cannot be created. A
// path that leads to no file (nothing there, a loop of links, a link through a file) is none.
std::optional<FileIdentity> identity_at(const std::string& path)
{
    const HANDLE file = CreateFileA(path.c_str(), FILE_READ_ATTRIBUTES,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND || error == ERROR_CANT_RESOLVE_FILENAME ||
            error == ERROR_DIRECTORY)
            return std::nullopt;
        win::cannot_stat(path, error);
    }
    // A device (Wine's /dev/full, say) is never a file on disk that a standard stream could be.
    if (GetFileType(file) != FILE_TYPE_DISK) {
        CloseHandle(file);
        return std::nullopt;
    }
    const std::optional<FileIdentity> identity = win::identity_of(file);
    const DWORD error = GetLastError();
    CloseHandle(file);
    if (!identity)
        win::cannot_stat(path, error);
    return identity;
}

// Opened without _O_TRUNC, so that it can be compared with zelk.in and the standard streams before
// anything of it is lost. zelk.in's identity is read first, so that a failure to read it leaves no
// zelk.out behind.
void OutputFile::open()
{
    const std::optional<FileIdentity> input = input_.identity();
    errno = 0;
    const int fd = _open(name().c_str(), _O_WRONLY | _O_CREAT | _O_BINARY | _O_NOINHERIT, _S_IREAD | _S_IWRITE);
    if (fd < 0)
        throw io_fault("create", name(), errno);
    try {
        refuse_to_empty(input, win::identity_of(win::handle_of(fd), name()));
        // Only a file on disk has a length to cut: a device is written as it is.
        regular_ = GetFileType(win::handle_of(fd)) == FILE_TYPE_DISK;
        errno = 0;
        if (regular_ && _chsize(fd, 0) != 0)
            throw io_fault("create", name(), errno);
    } catch (...) {
        _close(fd);
        throw;
    }
    fd_ = fd;
}

OutputFile::~OutputFile()
{
    if (fd_ >= 0)
        _close(fd_);
}

// A whole block in one WriteFile; one that the system takes only in part is continued, as a full
// disk then fails the next. The cut after a failure is made, and its failure found, before the
// message is formed, which may need memory.
void OutputFile::write(std::string_view bytes)
{
    assert(fd_ >= 0 && "zelk.out is written only between open() and close()");
    const HANDLE file = win::handle_of(fd_);
    std::size_t reached = 0;
    DWORD error = ERROR_SUCCESS;
    while (reached < bytes.size()) {
        DWORD done = 0;
        const auto size = static_cast<DWORD>(std::min(bytes.size() - reached, win::kMostPerCall));
        const bool wrote = WriteFile(file, bytes.data() + reached, size, &done, nullptr);
        reached += done;
        if (!wrote || done == 0) {
            error = wrote ? ERROR_WRITE_FAULT : GetLastError();
            break;
        }
    }
    if (reached == bytes.size()) {
        written_ += reached;
        return;
    }
    failed_ = true;
    const std::optional<std::uint64_t> end = whole_lines_end(bytes, reached);
    LARGE_INTEGER position{};
    if (end)
        position.QuadPart = static_cast<LONGLONG>(*end);
    const bool cut_failed = end && !(SetFilePointerEx(file, position, nullptr, FILE_BEGIN) && SetEndOfFile(file));
    const DWORD cut_error = cut_failed ? GetLastError() : ERROR_SUCCESS;
    Fault fault = win::windows_fault("write to", name(), error);
    if (cut_failed)
        fault.message += "; cannot cut it back to its last whole line: " + win::system_reason(cut_error);
    throw fault;
}

void OutputFile::close()
{
    const int fd = fd_;
    fd_ = -1;
    errno = 0;
    // After a failed write the loss is already reported; closing only releases the file.
    if (fd >= 0 && _close(fd) != 0 && !failed_)
        throw io_fault("close", name(), errno);
}

// A stream with no descriptor (a program started without one) or no valid handle behind it is no
// file, as a closed descriptor is none on POSIX. Wine calls a file that the host's shell handed
// over (`wine zelk-80.exe > out.txt`) a disk file, but reads nothing of it: "invalid handle".
std::optional<FileIdentity> StandardStream::identity() const
{
    const int fd = _fileno(stream_);
    if (fd < 0)
        return std::nullopt;
    const HANDLE handle = win::handle_of(fd);
    if (handle == INVALID_HANDLE_VALUE || GetFileType(handle) != FILE_TYPE_DISK)
        return std::nullopt;
    const std::optional<FileIdentity> identity = win::identity_of(handle);
    if (!identity && GetLastError() != ERROR_INVALID_HANDLE)
        win::cannot_stat(name(), GetLastError());
    return identity;
}

} // namespace zelk
// ---- end of src/io/files_windows.cpp ----
#endif // defined(_WIN32)

// ---- src/io/launch.cpp ----
// launch.cpp - standard descriptors, SIGPIPE and SIGXFSZ on POSIX, the heap's growth with glibc.
//
// Cost and tests: see launch.hpp.

#if !defined(_WIN32)
#include <csignal>
#include <initializer_list>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>
#endif
#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace zelk {
#if !defined(_WIN32)
namespace launching {
namespace {

// Whether `fd` is open now that a filler for it has been `opened`, at the lowest free number (which
// is `fd` once every lower one is filled). The filler stays open for the life of the process, but
// only in its own place: one that took a higher number found `fd` open after all, one that took a
// lower number found a lower one that could not be filled, and both are closed again.
bool fills(int fd, int opened)
{
    if (opened >= 0 && opened != fd)
        close(opened);
    return opened >= fd;
}

} // namespace
} // namespace launching
#endif

void settle_standard_streams()
{
#if !defined(_WIN32)
    // In order from 0, so that open() takes the number being filled: every lower one is open by then.
    const int modes[] = {O_WRONLY, O_RDONLY, O_RDONLY};
    // The root folder, for want of /dev/null, opened in a way that needs no permission on it where the
    // system has one: a chroot whose root is mode 0711 refuses to be read by a user other than root.
#if defined(O_PATH)
    const int root_mode = O_PATH;
#elif defined(O_SEARCH)
    const int root_mode = O_SEARCH;
#else
    const int root_mode = O_RDONLY;
#endif
    for (int fd = 0; fd <= 2; ++fd) {
        // Filled unless the probe shows it open: a sandbox may refuse the probe itself (EPERM), and
        // a descriptor that is then open after all keeps its file. Without /dev/null (a bare chroot),
        // the root folder fails a write the same way (EBADF; and a read of standard input, which is
        // never read); a system that refuses the mode without permission still gets the read-only
        // one. Where none can be had, the run's files are kept off the number as they are opened
        // (io/files_posix.cpp).
        if (fcntl(fd, F_GETFD) == -1 && !launching::fills(fd, open("/dev/null", modes[fd])) &&
            !launching::fills(fd, open("/", root_mode)) && root_mode != O_RDONLY)
            launching::fills(fd, open("/", O_RDONLY));
    }
    // Where a sandbox refuses to set the action, the signal is blocked instead, which fails the
    // write the same way (EPIPE, EFBIG) and leaves the signal pending; only where that is refused
    // too does its default stay.
    for (const int number : {SIGPIPE, SIGXFSZ}) {
        if (std::signal(number, SIG_IGN) == SIG_ERR) {
            sigset_t one;
            sigemptyset(&one);
            sigaddset(&one, number);
            sigprocmask(SIG_BLOCK, &one, nullptr);
        }
    }
#endif
}

void settle_heap()
{
#if defined(__GLIBC__)
    mallopt(M_TOP_PAD, 0);
#endif
}

} // namespace zelk
// ---- end of src/io/launch.cpp ----

// ---- src/io/format_paths.cpp ----
// io/format_paths.cpp - the count lines' formatters, fastest first, and which of them this
// processor runs.
//
// Cost: a few cpuid queries, once. Tested: tests/decimal_test.cpp (every path
// listed here against std::to_chars, and the choice).


namespace zelk::format {
namespace format_table {
namespace {

auto& registry()
{
    static cpu::PathRegistry paths{std::array{
#if defined(__x86_64__)
        &sse41,
#endif
        &portable}};
    return paths;
}

} // namespace
} // namespace format_table

span<const Path* const> every() { return format_table::registry().every(); }

span<const Path* const> available() { return format_table::registry().available(); }

const Path& chosen() { return format_table::registry().chosen(); }

void choose_for_tests(const Path& path) { format_table::registry().choose(path); }

} // namespace zelk::format
// ---- end of src/io/format_paths.cpp ----

// ---- src/io/format_portable.cpp ----
// io/format_portable.cpp - the count lines' formatter for any processor: a
// count at a time by format_decimal (io/decimal.hpp), eight digits a step.
//
// Cost: O(1) per line, a dozen multiplications at most. Tested: see
// io/format_paths.hpp.

namespace zelk::format::portable_path {
namespace {

static_assert(kDecimalRoom <= kLineRoom);

Lines lines(const std::uint64_t* counts, std::size_t n, char* out, const char* full)
{
    return lines_one_at_a_time(counts, n, out, full);
}

Lines lines_by_step(const std::uint64_t* counts, std::size_t n, char* out, const char* full, std::size_t* by_vector)
{
    *by_vector = 0;
    return lines(counts, n, out, full);
}

} // namespace
} // namespace zelk::format::portable_path

namespace zelk::format {

constexpr Path portable{"portable", {}, portable_path::lines, portable_path::lines_by_step};

} // namespace zelk::format
// ---- end of src/io/format_portable.cpp ----

// ---- src/io/format_sse41.cpp ----
// io/format_sse41.cpp - the count lines' formatter for x86-64 processors with
// SSE4.1: the digits of counts made in 128-bit vectors, without a branch on
// their length.
//
// Every lane of a vector is split at once into quotient and remainder, by
// 10^4, 100 and 10 in turn (multiply-high steps), which leaves eight digits
// in each 64-bit lane, most significant first. Counts below 10^8 go two to a
// vector, loaded as they lie; each lane's leading zeros are found from its
// lowest set bit and shifted out, and its eight bytes stored at once. A
// longer count is split by multiplications into its top four digits (the
// count over 10^16, below 1845, made in a 32-bit word as the portable
// formatter makes them) and two halves of eight, which share a vector; a
// shuffle drops the leading zeros of all 20, and two stores write them. The
// portable formatter branches on a count's length at 10^2, 10^8 and 10^16,
// which wide ranges make unpredictable (zero values' counts are 0 or of 17 to
// 20 digits at random, hcn values' mostly 0 or of six). The step is chosen
// per batch of 32 lines, by the counts' bits together: a batch of counts below
// 2^7 (narrow ranges give them) is written from a table of whole lines, a word
// a line; one with no more than two counts of 2^7 or more a count at a time
// by format_decimal (io/decimal.hpp), whose branches then mostly go one way;
// any other batch by vector, two counts to a vector where all are below 2^26,
// else one.
//
// Cost: O(1) per line: about 28 instructions below 10^8 and 85 up to 20
// digits, 6 from the table, and 1 to 2 per line to choose; tables of 32 bytes
// and 1 KiB.
// Tested: see io/format_paths.hpp.

#if defined(__x86_64__)

#include <algorithm>
#include <array>
#include <cstring>

#include <immintrin.h>

// What the path needs of the processor, written once: its functions' target and the check that
// chooses it (cpu/features.hpp). On the functions, not the file: inline functions of shared
// headers must stay plain in this object.
#define ZELK_NEEDS "sse4.1,ssse3"
#define ZELK_TARGET ZELK_TARGET_FOR(ZELK_NEEDS)

namespace zelk::format::sse41_path {
namespace {

using u64 = std::uint64_t;

constexpr u64 kE8 = 100000000;
constexpr u64 kE16 = kE8 * kE8;

// Lines per choice of step, as the run hands them over, and the longest line.
constexpr std::size_t kBatch = 32;
constexpr std::size_t kLongestLine = 20 + kLineEnd.size();

// Whether the lines of n counts surely end before `full`: where they may not, they go a line at a
// time, to stop after the one that reaches it.
inline bool room_for(std::size_t n, const char* out, const char* full)
{
    return static_cast<std::size_t>(full - out) > n * kLongestLine;
}

// How many counts of 2^7 or more a batch may hold and still go a count at a time: each costs that a
// mispredicted branch, two cost less than a batch by vector.
constexpr std::size_t kFewLong = 2;

// 0, 1, ..., 31: the 16 bytes from kShift + z, as a shuffle, move a vector's bytes z places to the
// front; those past the end come round again, as bytes after a line that the next overwrites.
alignas(32) constexpr unsigned char kShift[32] = {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15,
                                                  16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31};

// v, which the compiler then cannot know: it makes a multiplication by a known constant of shifts
// and adds, four instructions where one multiplication does.
ZELK_TARGET inline __m128i hidden(__m128i v)
{
    asm("" : "+x"(v));
    return v;
}

// The decimal digits of the two values below 10^8 in the 64-bit lanes of x, eight to a lane in its
// bytes, most significant first, each still 0-9. Each step splits every lane into the quotient and
// remainder of a division, quotient in the lower half: by 10^4 (x * 0xD1B71759 >> 45, exact for
// every 32-bit x), by 100 (the high half of x * 5243, shifted by 3 more, exact below 43699), by 10
// (the high half of x * 6554, exact below 16389). The last step makes its pair of bytes as
// (x << 8) - q * 2559, which is q + (x - 10 q) * 256.
ZELK_TARGET inline __m128i eight_digits_each(__m128i x)
{
    __m128i q = _mm_srli_epi64(_mm_mul_epu32(x, _mm_set1_epi32(static_cast<int>(0xD1B71759U))), 45);
    x = _mm_or_si128(q, _mm_slli_epi64(_mm_sub_epi32(x, _mm_mul_epu32(q, _mm_set1_epi32(10000))), 32));
    q = _mm_srli_epi16(_mm_mulhi_epu16(x, _mm_set1_epi32(5243)), 3);
    x = _mm_or_si128(q, _mm_slli_epi32(_mm_sub_epi16(x, _mm_mullo_epi16(q, _mm_set1_epi32(100))), 16));
    q = _mm_mulhi_epu16(x, _mm_set1_epi16(6554));
    return _mm_sub_epi16(_mm_slli_epi16(x, 8), _mm_mullo_epi16(q, hidden(_mm_set1_epi16(2559))));
}

// The 16 decimal digits of v < 10^16, as eight_digits_each gives them: its halves in the lanes.
ZELK_TARGET inline __m128i sixteen_digits(u64 v)
{
    const u64 high = v / kE8;
    return eight_digits_each(_mm_insert_epi64(_mm_cvtsi64_si128(static_cast<long long>(high)),
                                              static_cast<long long>(v - high * kE8), 1));
}

// The eight digits of one lane (a word, first byte lowest: x86 is little-endian) without their
// leading zeros (the last digit always stays), at out; returns the end of the digits.
inline char* put_eight(u64 digits, char* out)
{
    const auto shift = static_cast<unsigned>(countr_zero(digits | u64{1} << 56)) & ~7U;
    const u64 ascii = (digits + 0x3030303030303030U) >> shift;
    std::memcpy(out, &ascii, 8);
    return out + 8 - shift / 8;
}

// How many of the digits' first 15 bytes are leading zeros: the last digit always stays.
ZELK_TARGET inline unsigned leading_zeros(__m128i digits)
{
    const auto zero = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(digits, _mm_setzero_si128())));
    return static_cast<unsigned>(countr_zero(~zero | 0x8000U));
}

// Any count: the top four digits first, then the 16 lower ones. Where the top is 0, its word
// goes out empty and the lower digits lose their leading zeros; else they keep them all.
ZELK_TARGET inline char* up_to_twenty(u64 count, char* out)
{
    const auto top = static_cast<std::uint32_t>(count / kE16);
    const __m128i digits = sixteen_digits(count - top * kE16);
    // The four digits of top < 10^4 in the bytes of a word, most significant first in memory, by
    // the portable formatter's steps.
    const std::uint32_t hundreds = top * 5243 >> 19;
    std::uint32_t word = hundreds | (top - hundreds * 100) << 16;
    const std::uint32_t tens = (word * 103 >> 10) & 0x000F000FU;
    word = tens | (word - tens * 10) << 8;
    const auto top_zeros = static_cast<unsigned>(countr_zero(u64{word} | u64{1} << 32)) / 8; // 4 where top is 0
    const u64 top_ascii = (u64{word} + 0x30303030U) >> (8 * top_zeros);
    std::memcpy(out, &top_ascii, 4);
    out += 4 - top_zeros;
    // The lower digits' leading zeros where top_zeros is 4, else none; by a mask, as a branch here
    // would be mispredicted as often as a count of 17 to 20 digits follows a shorter one.
    const unsigned zeros = leading_zeros(digits) & (0 - (top_zeros >> 2));
    const __m128i ascii = _mm_or_si128(digits, _mm_set1_epi8('0'));
    const __m128i shift = _mm_loadu_si128(reinterpret_cast<const __m128i*>(kShift + zeros));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_shuffle_epi8(ascii, shift));
    return out + 16 - zeros;
}

// The whole line of each count below 2^7 in the bytes of a word, first byte lowest (x86 is
// little-endian), and its length in the highest byte, past the line (which has at most 3 digits
// and the line end).
constexpr std::array<u64, 128> kSmallLines = [] {
    std::array<u64, 128> table{};
    for (unsigned v = 0; v < 128; ++v) {
        unsigned length = 0;
        const auto put = [&](char c) { table[v] |= u64{static_cast<unsigned char>(c)} << (8 * length++); };
        if (v >= 100)
            put(static_cast<char>('0' + v / 100));
        if (v >= 10)
            put(static_cast<char>('0' + v / 10 % 10));
        put(static_cast<char>('0' + v % 10));
        for (const char c : kLineEnd)
            put(c);
        table[v] |= u64{length} << 56;
    }
    return table;
}();

// Lines for counts[0, n), each below 2^7, a word from the table each: fewer instructions than
// format_decimal's table of pairs, and no branch.
static_assert(kLineRoom >= 8);
inline char* small_lines(const u64* counts, std::size_t n, char* out)
{
    for (std::size_t i = 0; i < n; ++i) {
        const u64 line = kSmallLines[counts[i]];
        std::memcpy(out, &line, 8);
        out += line >> 56;
    }
    return out;
}

// Lines for counts[0, n), as the portable formatter writes them one by one.
inline char* pairs(const u64* counts, std::size_t n, char* out)
{
    for (std::size_t i = 0; i < n; ++i)
        out = end_line(format_decimal(counts[i], out));
    return out;
}

// Lines for counts[0, n), each below 10^8, two to a vector. Not inlined, nor twenties: their
// constants are loaded where they are called, not for every batch.
[[gnu::noinline]] ZELK_TARGET char* eights(const u64* counts, std::size_t n, char* out)
{
    std::size_t i = 0;
    for (; i + 2 <= n; i += 2) {
        const __m128i digits = eight_digits_each(_mm_loadu_si128(reinterpret_cast<const __m128i*>(counts + i)));
        out = end_line(put_eight(static_cast<u64>(_mm_cvtsi128_si64(digits)), out));
        out = end_line(put_eight(static_cast<u64>(_mm_extract_epi64(digits, 1)), out));
    }
    if (i < n) {
        const __m128i digits = eight_digits_each(_mm_cvtsi64_si128(static_cast<long long>(counts[i])));
        out = end_line(put_eight(static_cast<u64>(_mm_cvtsi128_si64(digits)), out));
    }
    return out;
}

// Lines for counts[0, n), any.
[[gnu::noinline]] ZELK_TARGET char* twenties(const u64* counts, std::size_t n, char* out)
{
    for (std::size_t i = 0; i < n; ++i)
        out = end_line(up_to_twenty(counts[i], out));
    return out;
}

// Every bit that is set in one of the kBatch counts from counts on.
ZELK_TARGET inline u64 set_bits(const u64* counts)
{
    __m128i bits = _mm_setzero_si128();
#pragma GCC unroll 16
    for (std::size_t i = 0; i < kBatch; i += 2)
        bits = _mm_or_si128(bits, _mm_loadu_si128(reinterpret_cast<const __m128i*>(counts + i)));
    return static_cast<u64>(_mm_cvtsi128_si64(bits)) | static_cast<u64>(_mm_extract_epi64(bits, 1));
}

// The rest of this file is out of line, as the batches that need it are few: the table of whole
// lines takes most, whose loop then keeps its values in registers.

// The same of counts[0, n), a batch shorter than the others.
[[gnu::noinline]] u64 set_bits_of_fewer(const u64* counts, std::size_t n)
{
    u64 bits = 0;
    for (std::size_t i = 0; i < n; ++i)
        bits |= counts[i];
    return bits;
}

// Whether more than kFewLong of counts[0, n) are at or above 2^7.
[[gnu::noinline]] ZELK_TARGET bool many_long(const u64* counts, std::size_t n)
{
    std::size_t long_ones = 0;
    if (n != kBatch) {
        for (std::size_t i = 0; i < n; ++i)
            long_ones += counts[i] >> 7 != 0 ? 1 : 0;
        return long_ones > kFewLong;
    }
    __m128i short_ones = _mm_setzero_si128();
#pragma GCC unroll 16
    for (std::size_t i = 0; i < kBatch; i += 2) {
        const __m128i high = _mm_srli_epi64(_mm_loadu_si128(reinterpret_cast<const __m128i*>(counts + i)), 7);
        short_ones = _mm_sub_epi64(short_ones, _mm_cmpeq_epi64(high, _mm_setzero_si128()));
    }
    long_ones = kBatch - static_cast<std::size_t>(_mm_cvtsi128_si64(short_ones) + _mm_extract_epi64(short_ones, 1));
    return long_ones > kFewLong;
}

// Near the block's end, where a batch may fill it: a line at a time, as the portable formatter
// writes them, to stop after the line that does.
[[gnu::noinline]] Lines near_the_end(const u64* counts, std::size_t n, char* out, const char* full)
{
    return lines_one_at_a_time(counts, n, out, full);
}

template <bool Tally>
ZELK_TARGET Lines lines_of(const u64* counts, std::size_t n, char* out, const char* full, std::size_t* by_vector)
{
    std::size_t done = 0;
    if constexpr (Tally)
        *by_vector = 0;
    while (done < n) {
        const std::size_t size = std::min(n - done, kBatch);
        const u64* const batch = counts + done;
        if (!room_for(size, out, full)) {
            const Lines rest = near_the_end(batch, n - done, out, full);
            return {done + rest.count, rest.end};
        }
        // By the bits of the batch's counts together, and where some count has more than 7, by
        // how many do.
        const u64 bits = size == kBatch ? set_bits(batch) : set_bits_of_fewer(batch, size);
        if (bits >> 7 == 0) {
            out = small_lines(batch, size, out);
        } else if (!many_long(batch, size)) {
            out = pairs(batch, size, out);
        } else {
            out = bits >> 26 == 0 ? eights(batch, size, out) : twenties(batch, size, out);
            if constexpr (Tally)
                *by_vector += size;
        }
        done += size;
    }
    return {done, out};
}

ZELK_TARGET Lines lines(const u64* counts, std::size_t n, char* out, const char* full)
{
    return lines_of<false>(counts, n, out, full, nullptr);
}

ZELK_TARGET Lines lines_by_step(const u64* counts, std::size_t n, char* out, const char* full, std::size_t* by_vector)
{
    return lines_of<true>(counts, n, out, full, by_vector);
}

} // namespace
} // namespace zelk::format::sse41_path

namespace zelk::format {

constexpr Path sse41{"sse41", cpu::needs(ZELK_NEEDS), sse41_path::lines, sse41_path::lines_by_step};

} // namespace zelk::format

#undef ZELK_TARGET
#undef ZELK_NEEDS

#endif
// ---- end of src/io/format_sse41.cpp ----

// ---- src/io/writer.cpp ----
// writer.cpp - formatting into blocks.
//
// Cost and tests: see writer.hpp.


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
        if (end >= full) {
            used_ = static_cast<std::size_t>(end - start);
            flush();
            end = start;
        }
    }
    used_ = static_cast<std::size_t>(end - start);
}

void LineWriter::close()
{
    flush();
    sink_.close();
}

void LineWriter::flush()
{
    if (used_ == 0)
        return;
    const std::size_t size = used_;
    used_ = 0;
    sink_.write({block_.get(), size});
}

} // namespace zelk
// ---- end of src/io/writer.cpp ----

// ---- src/count/bucket_index.cpp ----
// bucket_index.cpp - building the index on the divisors' leading bits, and counting through it.
//
// Cost and tests: see bucket_index.hpp.



namespace zelk {

BucketIndex::BucketIndex(std::vector<PrimePower> powers) : powers_{std::move(powers)}
{
    std::stable_sort(powers_.begin(), powers_.end(),
                     [](const PrimePower& x, const PrimePower& y) { return x.exponent < y.exponent; });
    const std::uint64_t divisors = divisor_count(powers_);
    positive_.reserve(static_cast<std::size_t>(divisors) + kWindow);
    run_.reserve(merge_run(powers_));
    first_in_bucket_.reserve(most_buckets(divisors));
}

void BucketIndex::build()
{
    assert(!built());
    divisors_into(powers_, positive_, run_);
    std::vector<std::uint64_t>{}.swap(run_);
    // Octave o needs as many bits after the leading one as any kWindow + 1 divisors in a row
    // within it share, plus one, so that they never meet in one bucket (for a run that ends in
    // a higher octave that number comes out below 0). An octave never needs more buckets than
    // twice the divisors. Where all of them would need more index than a bucket per divisor (none
    // below 2^63 does: its most divisors need half that), the octaves that need the most bits give
    // up bits, and the search halves the longest bucket before the window.
    const std::size_t divisors = positive_.size();
    const int most_bits = static_cast<int>(bit_width(divisors));
    std::array<int, 64> bits{};
    int zeros_here = countl_zero(positive_.front());
    int needed = 0;
    for (std::size_t i = 0; i + kWindow < divisors; ++i) {
        const int zeros = countl_zero(positive_[i]);
        if (zeros != zeros_here) {
            bits[static_cast<std::size_t>(63 - zeros_here)] = needed;
            zeros_here = zeros;
            needed = 0;
        }
        needed = std::max(needed, countl_zero(positive_[i] ^ positive_[i + kWindow]) - zeros);
    }
    bits[static_cast<std::size_t>(63 - zeros_here)] = needed;
    for (int& b : bits)
        b = std::min(b, most_bits);
    const auto buckets = [&] {
        std::uint64_t sum = 0;
        for (const int b : bits)
            sum += std::uint64_t{1} << b;
        return sum;
    };
    while (buckets() > divisors + 64)
        --*std::max_element(bits.begin(), bits.end());
    std::uint64_t first = 0;
    for (std::size_t octave = 0; octave < 64; ++octave) {
        const int b = bits[octave];
        // m << zeros has its leading one at bit 63; shifted down, that one is worth 2^b.
        octaves_[63 - octave] = {first - (std::uint64_t{1} << b), static_cast<std::uint64_t>(63 - b)};
        first += std::uint64_t{1} << b;
    }
    // Count the divisors of each bucket one place further on, then sum up.
    first_in_bucket_.assign(static_cast<std::size_t>(first) + 1, 0);
    for (const std::uint64_t d : positive_)
        ++first_in_bucket_[bucket(d) + 1];
    std::uint32_t longest = 1;
    for (const std::uint32_t in_bucket : first_in_bucket_)
        longest = std::max(longest, in_bucket);
    std::partial_sum(first_in_bucket_.begin(), first_in_bucket_.end(), first_in_bucket_.begin());
    for (; longest > kWindow; longest -= longest / 2)
        ++search_steps_;
    positive_.resize(divisors + kWindow, std::numeric_limits<std::uint64_t>::max());
    assert(first_in_bucket_.size() <= most_buckets(divisors) && positive_.size() == divisors + kWindow);
}

std::size_t BucketIndex::bucket(std::uint64_t m) const
{
    const auto zeros = static_cast<std::size_t>(countl_zero(m));
    const Octave& octave = octaves_[zeros];
    return static_cast<std::size_t>(octave.first_bucket + ((m << zeros) >> octave.shift));
}

void BucketIndex::count(RangeGroup group, std::uint64_t* counts) const
{
    // The keys (range_keys.hpp), and for each its bucket. First every index entry is asked
    // for, then every window they lead to, then the windows are counted on what has arrived
    // meanwhile. m is looked up as m | 1: if that moves it to the next bucket, m + 1 starts
    // it, so every divisor before lies up to m, and the window, which starts above m, adds
    // none. That also takes m = 0 to the bucket of 1, whose window starts at 1.
    const std::size_t n = group.size();
    std::uint64_t key[2 * RangeGroup::kMost];
    std::size_t at[2 * RangeGroup::kMost];
    for (std::size_t i = 0; i < n; ++i) {
        key[2 * i] = range_keys::below_key(group.l(i));
        key[2 * i + 1] = range_keys::up_to_key(group.r(i));
        at[2 * i] = bucket(key[2 * i] | 1);
        at[2 * i + 1] = bucket(key[2 * i + 1] | 1);
        __builtin_prefetch(&first_in_bucket_[at[2 * i]]);
        __builtin_prefetch(&first_in_bucket_[at[2 * i + 1]]);
    }
    const std::uint64_t* const list = positive_.data();
    std::uint32_t first[2 * RangeGroup::kMost];
    for (std::size_t j = 0; j < 2 * n; ++j) {
        first[j] = first_in_bucket_[at[j]];
        __builtin_prefetch(list + first[j]);
        __builtin_prefetch(list + first[j] + kWindow - 1);
    }
    // Only a set whose index was coarsened halves its buckets first: the divisors up to the
    // middle one are all up to m if it is, and the rest all above m if it is not.
    for (std::size_t j = 0; j < 2 * n && search_steps_ > 0; ++j) {
        std::uint32_t left = first_in_bucket_[at[j] + 1] - first[j];
        for (int step = 0; step < search_steps_; ++step) {
            const std::uint32_t half = left / 2;
            first[j] += list[first[j] + half] <= key[j] ? half : 0;
            left -= half;
        }
    }
    // Divisors in earlier buckets are all below m; of the window, those up to m are m's bucket's.
    for (std::size_t i = 0; i < n; ++i) {
        const std::int64_t l = group.l(i);
        const std::int64_t r = group.r(i);
        const std::uint64_t* const below_window = list + first[2 * i];
        const std::uint64_t* const up_to_window = list + first[2 * i + 1];
        std::uint64_t below = first[2 * i];
        std::uint64_t up_to = first[2 * i + 1];
        // Unrolled whatever the optimisation level: -O3 does so by itself, -O2 not.
#pragma GCC unroll 8
        for (std::size_t w = 0; w < kWindow; ++w) {
            below += below_window[w] <= key[2 * i] ? 1 : 0;
            up_to += up_to_window[w] <= key[2 * i + 1] ? 1 : 0;
        }
        counts[i] = range_keys::count_from_ranks(l, r, below, up_to);
    }
}

} // namespace zelk
// ---- end of src/count/bucket_index.cpp ----

// ---- src/count/divisor_list.cpp ----
// divisor_list.cpp - building the sorted divisor list from the prime powers.
//
// Cost and tests: see divisor_list.hpp.


namespace zelk {

std::uint64_t divisor_count(const std::vector<PrimePower>& powers)
{
    std::uint64_t total = 1;
    for (const PrimePower& pp : powers)
        total *= static_cast<std::uint64_t>(pp.exponent) + 1;
    return total;
}

std::vector<std::uint64_t> divisors_of(std::uint64_t g)
{
    // factor(0) would never return.
    assert(g >= 1);
    return divisors_of(factor(g));
}

namespace divisor_list {
namespace {

// divisors_into, into a list of the size of the divisors; inlined into divisors_of.
[[gnu::always_inline]] inline void merge_into(const std::vector<PrimePower>& powers, std::vector<std::uint64_t>& list,
                                              std::vector<std::uint64_t>& run)
{
    // Kept sorted as it grows, which is cheaper than one sort at the end: the
    // divisors with p^i are those without p, times p^i, a sorted run of their
    // own, merged in for i = 1, ..., e. Each merge runs from the back into the
    // list itself, so that besides it only that run needs memory: every page
    // touched for the first time costs a fault, worth some thousands of merge steps.
    list[0] = 1;
    std::size_t size = 1;
    for (const PrimePower& pp : powers) {
        run.assign(list.begin(), list.begin() + static_cast<std::ptrdiff_t>(size));
        for (int e = 1; e <= pp.exponent; ++e) {
            for (std::uint64_t& d : run)
                d *= pp.prime;
            std::size_t from = size;
            std::size_t to = size + run.size();
            for (std::size_t taken = run.size(); taken > 0;)
                list[--to] = from > 0 && list[from - 1] > run[taken - 1] ? list[--from] : run[--taken];
            size += run.size();
        }
    }
}

} // namespace
} // namespace divisor_list

std::vector<std::uint64_t> divisors_of(std::vector<PrimePower> powers, std::size_t spare)
{
    // With the largest exponent last, the run each pass merges in is the shortest it can be.
    std::stable_sort(powers.begin(), powers.end(),
                     [](const PrimePower& x, const PrimePower& y) { return x.exponent < y.exponent; });
    const auto total = static_cast<std::size_t>(divisor_count(powers));
    std::vector<std::uint64_t> result;
    result.reserve(total + spare);
    result.resize(total);
    std::vector<std::uint64_t> run;
    run.reserve(powers.empty() ? 0 : total / (static_cast<std::size_t>(powers.back().exponent) + 1));
    divisor_list::merge_into(powers, result, run);
    return result;
}

std::size_t merge_run(const std::vector<PrimePower>& powers)
{
    return powers.empty() ? 0 : static_cast<std::size_t>(divisor_count(powers)) / (static_cast<std::size_t>(powers.back().exponent) + 1);
}

void divisors_into(const std::vector<PrimePower>& powers, std::vector<std::uint64_t>& list, std::vector<std::uint64_t>& run)
{
    list.resize(static_cast<std::size_t>(divisor_count(powers)));
    divisor_list::merge_into(powers, list, run);
}

std::vector<std::uint32_t> divisors_below_2_to_20(std::vector<PrimePower> powers)
{
    // Found in no order, the largest primes first, so that the products stay few until the
    // small primes multiply them. Then sorted by two counting passes over 10 bits each: for the
    // most divisors below 2^63 that is a fourteenth of std::sort's time, and a fifth of merging
    // them in order as divisors_into does, whose merges mispredict (docs/performance.md).
    constexpr std::uint64_t kBelow = std::uint64_t{1} << 20;
    // n * x < 2^20 exactly when n lies below this (2^20 / x rounded up), which cannot overflow.
    const auto below = [](std::uint64_t x) { return (kBelow + x - 1) / x; };
    std::sort(powers.begin(), powers.end(), [](const PrimePower& x, const PrimePower& y) { return x.prime > y.prime; });
    // Found into room for as many as there can be, so that growing never copies (only what is
    // found is touched), then copied to a list of their own size: the sort's two passes end in it.
    std::vector<std::uint32_t> made;
    made.reserve(static_cast<std::size_t>(std::min(divisor_count(powers), kBelow)));
    made.push_back(1);
    for (const PrimePower& pp : powers) {
        const std::size_t without = made.size();
        std::uint64_t power = 1;
        for (int e = 1; e <= pp.exponent && power < below(pp.prime); ++e) {
            power *= pp.prime;
            const std::uint64_t times_below = below(power);
            for (std::size_t i = 0; i < without; ++i) {
                if (made[i] < times_below)
                    made.push_back(static_cast<std::uint32_t>(made[i] * power));
            }
        }
    }
    std::vector<std::uint32_t> found(made.begin(), made.end());
    std::vector<std::uint32_t>{}.swap(made);
    std::vector<std::uint32_t> sorted(found.size());
    for (const int shift : {0, 10}) {
        std::size_t start[1024 + 1] = {};
        for (const std::uint32_t d : found)
            ++start[((d >> shift) & 1023) + 1];
        for (std::size_t digit = 1; digit <= 1024; ++digit)
            start[digit] += start[digit - 1];
        for (const std::uint32_t d : found)
            sorted[start[(d >> shift) & 1023]++] = d;
        found.swap(sorted);
    }
    return found;
}

} // namespace zelk
// ---- end of src/count/divisor_list.cpp ----

// ---- src/count/divisor_walk.cpp ----
// divisor_walk.cpp - counting the divisors up to m from two short lists.
//
// Cost and tests: see divisor_walk.hpp.



namespace zelk {

DivisorWalk::DivisorWalk(std::vector<PrimePower> powers)
{
    // The most exponents first, so that the tail takes in as many divisors as it can hold,
    // and the head, which each key walks, keeps as few.
    std::sort(powers.begin(), powers.end(), [](const PrimePower& x, const PrimePower& y) { return x.exponent > y.exponent; });
    std::vector<PrimePower> head;
    std::vector<PrimePower> tail;
    std::uint64_t in_tail = 1;
    for (const PrimePower& pp : powers) {
        const auto times = static_cast<std::uint64_t>(pp.exponent) + 1;
        if (in_tail * times <= kTailMost) {
            in_tail *= times;
            tail.push_back(pp);
        } else {
            head.push_back(pp);
        }
    }
    head_ = divisors_of(std::move(head));
    tail_ = divisors_of(std::move(tail));
}

std::uint64_t DivisorWalk::up_to(std::uint64_t m) const
{
    std::uint64_t n = 0;
    for (const std::uint64_t h : head_) {
        if (h > m)
            break;
        n += static_cast<std::uint64_t>(std::upper_bound(tail_.begin(), tail_.end(), m / h) - tail_.begin());
    }
    return n;
}

void DivisorWalk::count(RangeGroup group, std::uint64_t* counts) const
{
    range_keys::count_by_rank(group, counts, [this](std::uint64_t m) { return up_to(m); });
}

} // namespace zelk
// ---- end of src/count/divisor_walk.cpp ----

// ---- src/count/divisors.cpp ----
// divisors.cpp - choosing how a divisor set counts, and handing it the ranges.
//
// Cost and tests: see divisors.hpp.



namespace zelk {
namespace divisor_set {
namespace {

// |x| without the overflow of std::abs at -2^63.
std::uint64_t magnitude(std::int64_t x)
{
    return x < 0 ? 0 - static_cast<std::uint64_t>(x) : static_cast<std::uint64_t>(x);
}

std::vector<PrimePower> powers_of(std::uint64_t g) { return g == 0 ? std::vector<PrimePower>{} : factor(g); }

} // namespace
} // namespace divisor_set

std::uint64_t common_divisor(std::int64_t a, std::int64_t b)
{
    return std::gcd(divisor_set::magnitude(a), divisor_set::magnitude(b));
}

void EveryNonzero::count(RangeGroup group, std::uint64_t* counts) const
{
    range_keys::count_by_rank(group, counts, [](std::uint64_t m) { return m; });
}

DivisorSet::Method DivisorSet::method_for(std::uint64_t divisors, std::uint64_t ranges)
{
    // The sizes where one method overtakes another are measured in bench/micro_count.cpp.
    if (divisors <= kSortedMost)
        return Method::sorted;
    return ranges < kWalkBelow ? Method::walk : Method::buckets;
}

DivisorSet::DivisorSet(std::uint64_t g, std::uint64_t ranges) : DivisorSet{g, divisor_set::powers_of(g), ranges} {}

DivisorSet::DivisorSet(std::uint64_t g, std::vector<PrimePower> powers, std::uint64_t ranges)
    : DivisorSet{g, powers, method_for(divisor_count(powers), ranges)}
{
}

DivisorSet::DivisorSet(std::uint64_t g, std::vector<PrimePower> powers, Method method)
    : method_{method}, counter_{counter_for(g, std::move(powers), method)}
{
}

DivisorSet DivisorSet::with_method_for_tests(std::uint64_t g, Method method)
{
    return DivisorSet{g, divisor_set::powers_of(g), method};
}

DivisorSet::Counter DivisorSet::counter_for(std::uint64_t g, std::vector<PrimePower> powers, Method method)
{
    if (g == 0)
        return EveryNonzero{};
    if (method == Method::sorted)
        return SortedRanks{divisors_of(std::move(powers))};
    // Made in place: a large set moved into the variant would add its moves to every run's code.
    if (method == Method::buckets)
        return Counter{std::in_place_type<LargeSet>, g, std::move(powers)};
    return DivisorWalk{std::move(powers)};
}

std::uint64_t DivisorSet::count(std::int64_t l, std::int64_t r) const
{
    const std::int64_t bounds[2] = {l, r};
    std::uint64_t result = 0;
    count(RangeGroup::first_of(bounds), &result);
    return result;
}

void DivisorSet::count(span<const std::int64_t> bounds, span<std::uint64_t> counts) const
{
    const std::size_t ranges = bounds.size() / 2;
    assert(counts.size() >= ranges);
    for (std::size_t i = 0; i < ranges; i += RangeGroup::kMost)
        count(RangeGroup::first_of(bounds.subspan(2 * i)), counts.data() + i);
}

void DivisorSet::count(RangeGroup group, std::uint64_t* counts) const
{
    std::visit([&](const auto& counter) { counter.count(group, counts); }, counter_);
}

} // namespace zelk
// ---- end of src/count/divisors.cpp ----

// ---- src/count/large_set.cpp ----
// large_set.cpp - which part of a large set counts each group, and the index built when one needs it.
//
// Cost and tests: see large_set.hpp.



namespace zelk {

LargeSet::LargeSet(std::uint64_t g, std::vector<PrimePower> powers)
    : reflection_{g, powers}, walk_{powers}, index_{std::move(powers)}
{
}

void LargeSet::count(RangeGroup group, std::uint64_t* counts) const
{
    if (!index_.built() && by_reflection(group, counts))
        return;
    if (!index_.built())
        index_.build();
    index_.count(group, counts);
    tally_.by_index += 2 * group.size();
}

bool LargeSet::by_reflection(RangeGroup group, std::uint64_t* counts) const
{
    // Uniform bounds send nearly every key of a group above the table's edge: such a group is
    // counted by the rank path, without a branch; one of several kinds key by key.
    const std::size_t n = group.size();
    if (reflection_.by_table(group, counts)) {
        tally_.by_table += 2 * n;
        return true;
    }
    constexpr std::size_t kKeys = 2 * RangeGroup::kMost;
    std::uint64_t key[kKeys];
    for (std::size_t i = 0; i < n; ++i) {
        key[2 * i] = range_keys::below_key(group.l(i));
        key[2 * i + 1] = range_keys::up_to_key(group.r(i));
    }
    const std::uint64_t table_above = reflection_.table_above();
    const std::uint64_t list_above = reflection_.list_above();
    std::uint64_t deep = 0;
    for (std::size_t j = 0; j < 2 * n; ++j)
        deep += static_cast<std::uint64_t>(key[j] <= list_above);
    if (deep > kWalkedAtOnce || tally_.walked + deep > kWalkedMost)
        return false;
    std::uint64_t rank[kKeys];
    for (std::size_t j = 0; j < 2 * n; ++j) {
        const std::uint64_t m = key[j];
        if (m > table_above) {
            rank[j] = reflection_.rank_by_table(m);
            ++tally_.by_table;
        } else if (m > list_above) {
            rank[j] = reflection_.rank_by_list(m);
            ++tally_.by_list;
        } else {
            rank[j] = walk_.up_to(m);
            ++tally_.walked;
        }
    }
    for (std::size_t i = 0; i < n; ++i)
        counts[i] = range_keys::count_from_ranks(group.l(i), group.r(i), rank[2 * i], rank[2 * i + 1]);
    return true;
}

} // namespace zelk
// ---- end of src/count/large_set.cpp ----

// ---- src/count/rank_avx512.cpp ----
// rank_avx512.cpp - the rank path for x86 processors with AVX-512 F and DQ:
// eight entries per compare, and the reflection's eight keys a step.
//
// Sorted ranks: a key is compared with every splitter at once (one to four
// 512-bit compares into mask registers); the splitters up to it, counted, name
// the block it falls in, and one more compare counts the entries of that block
// up to it. The ranges of a group have no chain between them, so the processor
// overlaps their loads.
//
// Reflection: the keys of four ranges are made in one vector, l's in the even lanes and
// r's in the odd (range_keys.hpp), and tested against the table's edge. Their
// quotients (g - 1) / m are divided in double precision, then made exact:
// both operands are rounded to 53 bits and the quotient once more, so it lies
// within 2^-50 of the true one relative to its size, and as q lies below 1024
// for every key here, its truncation lies within one of floor((g - 1) / m).
// One 64-bit product tells which: q m above g - 1 is one too many, g - 1 - q m
// at least m one too few; neither can overflow, (q + 1) m being at most
// g - 1 + m < 2^64. The ranks are gathered from the table, signed as
// range_keys.hpp signs them, and each odd lane less the even one beside it is
// a count. The ranges past the last four take lanes of their own, masked.
//
// Cost: O(entries / 64) compares and two loads per key; per four ranges of
// large keys two conversions, a division, a product, a gather and some twenty
// other vector steps; no memory of its own.
// Tested: see count/rank_paths.hpp.

#if defined(__x86_64__) || defined(__i386__)

#include <cstddef>
#include <cstdint>
#include <limits>

#include <immintrin.h>

// What the path needs of the processor, written once: its functions' target and the check that
// chooses it (cpu/features.hpp).
#define ZELK_NEEDS "avx512f,avx512dq,popcnt"
// On the functions, not the file, as in the reader's paths.
#define ZELK_TARGET ZELK_TARGET_FOR(ZELK_NEEDS)

namespace zelk::rank::avx512_path {
namespace {

// How many entries of a list with Vectors vectors of splitters lie below l (Below) or up to r.
template <std::size_t Vectors, bool Below>
ZELK_TARGET inline std::size_t rank_of(const std::int64_t* list, const __m512i* splitters, std::int64_t bound)
{
    const __m512i key = _mm512_set1_epi64(bound);
    std::uint64_t blocks = 0;
#pragma GCC unroll 4
    for (std::size_t v = 0; v < Vectors; ++v) {
        const __mmask8 in = Below ? _mm512_cmplt_epi64_mask(splitters[v], key) : _mm512_cmple_epi64_mask(splitters[v], key);
        blocks |= std::uint64_t{in} << (8 * v);
    }
    // Bit b set where all of block b lies below the key; the last block is searched if every
    // other one is, so that a block is always one of the list's.
    constexpr std::uint64_t kAllButLast = (std::uint64_t{1} << (8 * Vectors - 1)) - 1;
    const auto block = static_cast<std::size_t>(popcount(blocks & kAllButLast));
    const __m512i entries = _mm512_loadu_si512(list + kBlock * block);
    const __mmask8 in = Below ? _mm512_cmplt_epi64_mask(entries, key) : _mm512_cmple_epi64_mask(entries, key);
    return kBlock * block + static_cast<std::size_t>(popcount(static_cast<unsigned>(in)));
}

template <std::size_t Vectors>
ZELK_TARGET void count_by_splitters(const Layout& layout, RangeGroup group, std::uint64_t* counts)
{
    __m512i splitters[Vectors];
    for (std::size_t v = 0; v < Vectors; ++v)
        splitters[v] = _mm512_loadu_si512(layout.splitters + kBlock * v);
    for (std::size_t i = 0; i < group.size(); ++i) {
        const std::int64_t l = group.l(i);
        const std::int64_t r = group.r(i);
        const std::size_t below_l = rank_of<Vectors, true>(layout.list, splitters, l);
        const std::size_t up_to_r = rank_of<Vectors, false>(layout.list, splitters, r);
        counts[i] = count_in_list(l, r, below_l, up_to_r, layout.listed);
    }
}

ZELK_TARGET void count(const Layout& layout, RangeGroup group, std::uint64_t* counts)
{
    // A list of at least kFewest entries: 64 << (halvings - 6) of them, in one to four vectors of splitters.
    if (layout.halvings <= 6)
        count_by_splitters<1>(layout, group, counts);
    else if (layout.halvings == 7)
        count_by_splitters<2>(layout, group, counts);
    else
        count_by_splitters<4>(layout, group, counts);
}

bool takes(int halvings) { return (std::size_t{1} << halvings) <= kMost; }

} // namespace
} // namespace zelk::rank::avx512_path

// GCC 12's AVX-512 intrinsics fill the lanes they leave alone from a vector initialised from
// itself, which -Wmaybe-uninitialized reports at every use (and -Wuninitialized under the
// sanitizers); those lanes are never read.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC diagnostic ignored "-Wuninitialized"
#endif

namespace zelk::rank::reflection_avx512 {
namespace {

struct Constants {
    __m512i cofactors;
    __m512d cofactors_as_double;
    __m512i above;
};

// The ranks of eight keys, each above the table's edge.
ZELK_TARGET inline __m512i ranks_of(const Table& table, const Constants& c, __m512i keys)
{
    const __m512i one = _mm512_set1_epi64(1);
    __m512i q = _mm512_cvttpd_epu64(_mm512_div_pd(c.cofactors_as_double, _mm512_cvtepu64_pd(keys)));
    const __m512i product = _mm512_mullo_epi64(q, keys);
    const __mmask8 too_many = _mm512_cmpgt_epu64_mask(product, c.cofactors);
    const __mmask8 too_few = _mm512_mask_cmpge_epu64_mask(static_cast<__mmask8>(~too_many),
                                                          _mm512_sub_epi64(c.cofactors, product), keys);
    q = _mm512_mask_sub_epi64(q, too_many, q, one);
    q = _mm512_mask_add_epi64(q, too_few, q, one);
    return _mm512_cvtepu32_epi64(_mm512_i64gather_epi32(q, table.ranks, 4));
}

// Four ranges, l and r by turns in the lanes of `bounds`: their counts in the even lanes of
// *counts; false where a key lies at or below the table's edge.
ZELK_TARGET inline bool counts_of(const Table& table, const Constants& c, __m512i bounds, __m512i* counts)
{
    // As range_keys.hpp: l - 1 and r, their bits flipped where l < 1 and r < 0.
    const __m512i in_l = _mm512_set_epi64(0, 1, 0, 1, 0, 1, 0, 1);
    const __m512i flip = _mm512_movm_epi64(_mm512_cmplt_epi64_mask(bounds, in_l));
    const __m512i keys = _mm512_xor_si512(_mm512_sub_epi64(bounds, in_l), flip);
    if (_mm512_cmpgt_epu64_mask(keys, c.above) != 0xFF)
        return false;
    // Each rank as an offset from 0, negated where its bits were flipped; r's less l's where l <= r
    // (the odd lanes, which hold l's less r's, are never stored).
    const __m512i offsets = _mm512_sub_epi64(_mm512_xor_si512(ranks_of(table, c, keys), flip), flip);
    const __m512i beside = _mm512_permutex_epi64(offsets, _MM_SHUFFLE(2, 3, 0, 1));
    const __mmask8 ordered = _mm512_cmple_epi64_mask(bounds, _mm512_permutex_epi64(bounds, _MM_SHUFFLE(2, 3, 0, 1)));
    *counts = _mm512_maskz_sub_epi64(ordered, beside, offsets);
    return true;
}

ZELK_TARGET bool by_table(const Table& table, RangeGroup group, std::uint64_t* counts)
{
    const std::int64_t* const bounds = group.bounds();
    const std::size_t n = group.size();
    const Constants c{_mm512_set1_epi64(static_cast<long long>(table.cofactors)),
                                         _mm512_cvtepu64_pd(_mm512_set1_epi64(static_cast<long long>(table.cofactors))),
                                         _mm512_set1_epi64(static_cast<long long>(table.above))};
    __m512i four;
    std::size_t i = 0;
    for (; i + 4 <= n; i += 4) {
        if (!counts_of(table, c, _mm512_loadu_si512(bounds + 2 * i), &four))
            return false;
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(counts + i), _mm512_castsi512_si256(_mm512_maskz_compress_epi64(0x55, four)));
    }
    if (i < n) {
        // The lanes past the last range hold [-2^63, 2^63 - 1], whose keys lie above every edge.
        constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
        constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
        const __m512i widest = _mm512_set_epi64(kMax, kMin, kMax, kMin, kMax, kMin, kMax, kMin);
        const auto lanes = static_cast<__mmask8>((1U << (2 * (n - i))) - 1);
        if (!counts_of(table, c, _mm512_mask_loadu_epi64(widest, lanes, bounds + 2 * i), &four))
            return false;
        _mm512_mask_storeu_epi64(counts + i, static_cast<__mmask8>((1U << (n - i)) - 1), _mm512_maskz_compress_epi64(0x55, four));
    }
    return true;
}

} // namespace
} // namespace zelk::rank::reflection_avx512

#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

namespace zelk::rank {

constexpr Path avx512{"avx512", cpu::needs(ZELK_NEEDS), avx512_path::count, avx512_path::takes,
                      reflection_avx512::by_table};

} // namespace zelk::rank

#undef ZELK_TARGET
#undef ZELK_NEEDS

#endif
// ---- end of src/count/rank_avx512.cpp ----

// ---- src/count/rank_paths.cpp ----
// rank_paths.cpp - the sorted ranks' paths, fastest first, and which of them this processor runs.
//
// Cost: a few cpuid queries, once. Tested: tests/count_test.cpp (every path
// listed here against a brute-force count), tests/fast_path_test.cpp (the choice).


namespace zelk::rank {
namespace rank_table {
namespace {

auto& registry()
{
    static cpu::PathRegistry paths{std::array{
#if defined(__x86_64__) || defined(__i386__)
        &avx512,
#endif
        &portable}};
    return paths;
}

} // namespace
} // namespace rank_table

span<const Path* const> every() { return rank_table::registry().every(); }

span<const Path* const> available() { return rank_table::registry().available(); }

const Path& chosen() { return rank_table::registry().chosen(); }

void choose_for_tests(const Path& path) { rank_table::registry().choose(path); }

} // namespace zelk::rank
// ---- end of src/count/rank_paths.cpp ----

// ---- src/count/reflection.cpp ----
// reflection.cpp - the table and the short list of the reflection, the rank from the list, and
// the portable path's ranks from the table.
//
// Cost and tests: see reflection.hpp.



namespace zelk {

Reflection::Reflection(std::uint64_t g, const std::vector<PrimePower>& powers)
    : cofactors_{g - 1}, divisors_{divisor_count(powers)}, table_above_{(g - 1) / kTable}, list_above_{(g - 1) / kListed},
      path_{&rank::chosen()}
{
    short_list_ = divisors_below_2_to_20(powers);
    ranks_.resize(kTable);
    std::size_t up_to = 0;
    for (std::uint64_t q = 0; q < kTable; ++q) {
        while (up_to < short_list_.size() && short_list_[up_to] <= q)
            ++up_to;
        ranks_[q] = static_cast<std::uint32_t>(divisors_ - up_to);
    }
}

std::uint64_t Reflection::rank_by_list(std::uint64_t m) const
{
    const std::uint64_t q = cofactors_ / m;
    return divisors_ - static_cast<std::uint64_t>(std::upper_bound(short_list_.begin(), short_list_.end(), q) - short_list_.begin());
}

bool rank::by_table::portable(const Table& table, RangeGroup group, std::uint64_t* counts)
{
    const std::size_t n = group.size();
    std::uint64_t key[2 * RangeGroup::kMost];
    bool above = true;
    for (std::size_t i = 0; i < n; ++i) {
        key[2 * i] = range_keys::below_key(group.l(i));
        key[2 * i + 1] = range_keys::up_to_key(group.r(i));
        above &= key[2 * i] > table.above && key[2 * i + 1] > table.above;
    }
    if (!above)
        return false;
    // A 64-bit division each, exact; none depends on another, so the divider's pipeline holds
    // several at once.
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint64_t below = table.ranks[table.cofactors / key[2 * i]];
        const std::uint64_t up_to = table.ranks[table.cofactors / key[2 * i + 1]];
        counts[i] = range_keys::count_from_ranks(group.l(i), group.r(i), below, up_to);
    }
    return true;
}

} // namespace zelk
// ---- end of src/count/reflection.cpp ----

// ---- src/count/sorted_ranks.cpp ----
// sorted_ranks.cpp - the halvings over the signed divisors, one unrolled chain per list length.
//
// Cost and tests: see sorted_ranks.hpp.


namespace zelk {
namespace sorted_ranks {
namespace {

using u64 = std::uint64_t;
using i64 = std::int64_t;

constexpr std::size_t kTogether = 3;

// One halving of a rank: a select of two positions, which the compilers make a conditional move.
template <std::size_t Half, bool Below>
[[gnu::always_inline]] inline std::size_t step(const i64* list, std::size_t at, i64 bound)
{
    const std::size_t next = at + Half;
    return (Below ? list[next - 1] < bound : list[next - 1] <= bound) ? next : at;
}

template <std::size_t Half>
[[gnu::always_inline]] inline void halve(const i64* list, const i64* l, const i64* r, std::size_t* below_l,
                                         std::size_t* up_to_r)
{
    if constexpr (Half > 0) {
        up_to_r[0] = step<Half, false>(list, up_to_r[0], r[0]);
        below_l[0] = step<Half, true>(list, below_l[0], l[0]);
        up_to_r[1] = step<Half, false>(list, up_to_r[1], r[1]);
        below_l[1] = step<Half, true>(list, below_l[1], l[1]);
        up_to_r[2] = step<Half, false>(list, up_to_r[2], r[2]);
        below_l[2] = step<Half, true>(list, below_l[2], l[2]);
        halve<Half / 2>(list, l, r, below_l, up_to_r);
    }
}

// Counts a group's ranges in a sorted list of 2^Halvings signed divisors (the first `listed`,
// then padding) from those below l and those up to r (rank::count_in_list).
// Each halving waits for the one before (a load, a compare, a conditional move), so kTogether
// ranges are searched side by side, the group's last range again where fewer are left.
// The halvings are a chain of templates, not a loop, so that they do not depend on the
// optimiser's choice to unroll one (-O2 does not).
template <std::size_t Halvings>
void count_in_sorted(const i64* list, std::size_t listed, RangeGroup group, u64* counts)
{
    const std::size_t n = group.size();
    for (std::size_t first = 0; first < n; first += kTogether) {
        const std::size_t i[kTogether] = {first, std::min(first + 1, n - 1), std::min(first + 2, n - 1)};
        const i64 l[kTogether] = {group.l(i[0]), group.l(i[1]), group.l(i[2])};
        const i64 r[kTogether] = {group.r(i[0]), group.r(i[1]), group.r(i[2])};
        std::size_t up_to_r[kTogether] = {0, 0, 0};
        std::size_t below_l[kTogether] = {0, 0, 0};
        halve<(std::size_t{1} << Halvings) / 2>(list, l, r, below_l, up_to_r);
        counts[i[2]] = rank::count_in_list(l[2], r[2], below_l[2], up_to_r[2], listed);
        counts[i[1]] = rank::count_in_list(l[1], r[1], below_l[1], up_to_r[1], listed);
        counts[i[0]] = rank::count_in_list(l[0], r[0], below_l[0], up_to_r[0], listed);
    }
}

using SortedCount = void (*)(const i64*, std::size_t, RangeGroup, u64*);

template <std::size_t... Halvings>
constexpr std::array<SortedCount, sizeof...(Halvings)> sorted_counts(std::index_sequence<Halvings...>)
{
    return {&count_in_sorted<Halvings>...};
}

// For every list length up to that of the most divisors below 2^63, 161280, signed and padded
// (more than the run keeps sorted, for the tests and benchmarks that ask for this method).
constexpr auto kSortedCounts = sorted_counts(std::make_index_sequence<bit_width(2 * 161280U) + 1>{});

void count_by_halvings(const rank::Layout& layout, RangeGroup group, u64* counts)
{
    kSortedCounts[static_cast<std::size_t>(layout.halvings)](layout.list, layout.listed, group, counts);
}

bool takes_all(int) { return true; }

} // namespace
} // namespace sorted_ranks

const rank::Path rank::portable{"portable", {}, sorted_ranks::count_by_halvings, sorted_ranks::takes_all,
                                rank::by_table::portable};

SortedRanks::SortedRanks(const std::vector<std::uint64_t>& positive)
{
    // -2^63 is an int64, 2^63 is not (and lies above every bound).
    for (auto d = positive.rbegin(); d != positive.rend(); ++d)
        signed_.push_back(wrap_to_signed(0 - *d));
    for (const std::uint64_t d : positive) {
        if (d <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            signed_.push_back(static_cast<std::int64_t>(d));
    }
    // One padding element at least, so that a rank can reach every count up to the whole list.
    listed_ = signed_.size();
    halvings_ = static_cast<int>(bit_width(listed_));
    const std::size_t entries = std::max(std::size_t{1} << halvings_, rank::kFewest);
    signed_.resize(entries, std::numeric_limits<std::int64_t>::max());
    if (entries <= rank::kMost) {
        for (std::size_t last = rank::kBlock - 1; last < entries; last += rank::kBlock)
            splitters_.push_back(signed_[last]);
    }
    path_ = rank::chosen().takes(halvings_) ? &rank::chosen() : &rank::portable;
}

void SortedRanks::count(RangeGroup group, std::uint64_t* counts) const
{
    path_->count(layout(), group, counts);
}

} // namespace zelk
// ---- end of src/count/sorted_ranks.cpp ----

// ---- src/read/path_avx2.cpp ----
// read/path_avx2.cpp - the reader's path for x86 processors with AVX2: 32 bytes
// at a time.
//
// As read/path_sse2.cpp, with one 32-byte compare for each question, and four
// short tokens (up to 7 digits: almost every bound of most files) checked and
// converted at once, one per 64-bit lane: the 8 bytes before each token's
// end, their digits found by compares and the bytes below them masked off,
// become a value by two multiply-adds (pmaddubsw, pmaddwd) and one
// multiplication. That step and the longer tokens' are written once in
// read/simd_stage2.hpp, shared with the AVX-512 path; this file gives them its
// vectors, one line each.
//
// Cost: O(1) per token, four short ones per step, and O(1) per 32 bytes of
// white-space and line-end masks; no memory of its own. Tested: see
// read/paths.hpp.

#if defined(__x86_64__) || defined(__i386__)

#include <algorithm>

#include <immintrin.h>

// What the path needs of the processor, written once: its functions' target and the check that
// chooses it (cpu/features.hpp).
#define ZELK_NEEDS "avx2,popcnt,bmi"
// On the functions, not the file: inline functions of shared headers must stay plain in this object.
#define ZELK_TARGET ZELK_TARGET_FOR(ZELK_NEEDS)

namespace zelk::scan::avx2_path {
namespace {

ZELK_TARGET inline __m256i load(const void* p) { return _mm256_loadu_si256(static_cast<const __m256i*>(p)); }

ZELK_TARGET inline std::uint32_t mask(__m256i bytes) { return static_cast<std::uint32_t>(_mm256_movemask_epi8(bytes)); }

// Bytes that are at most `top` above `low`.
ZELK_TARGET inline __m256i in_range(__m256i v, char low, char top)
{
    const __m256i t = _mm256_sub_epi8(v, _mm256_set1_epi8(low));
    return _mm256_cmpeq_epi8(_mm256_min_epu8(t, _mm256_set1_epi8(top)), t);
}

ZELK_TARGET inline std::uint32_t space_mask(__m256i v)
{
    return mask(_mm256_or_si256(_mm256_cmpeq_epi8(v, _mm256_set1_epi8(' ')), in_range(v, '\t', '\r' - '\t')));
}

// The white-space bytes of the 64 at p, one bit each, the first lowest.
ZELK_TARGET inline std::uint64_t spaces64(const char* p)
{
    return std::uint64_t{space_mask(load(p))} | std::uint64_t{space_mask(load(p + 32))} << 32;
}

// Hidden from the compiler once made (the empty asm), for the constants of read/simd_stage2.hpp.
ZELK_TARGET inline __m256i hidden(__m256i v)
{
    asm("" : "+x"(v));
    return v;
}

// How many tokens short_tokens takes at once, one to a 64-bit lane; its vector and what it does
// to one, for read/simd_stage2.hpp.
constexpr std::size_t kShortTokens = 4;
using ShortVector = __m256i;

ZELK_TARGET inline __m128i eight_before(const char* p) { return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p - 8)); }

ZELK_TARGET inline __m256i eight_before_each(const char* buffer, const std::size_t* ends)
{
    return _mm256_inserti128_si256(
        _mm256_castsi128_si256(_mm_unpacklo_epi64(eight_before(buffer + ends[0]), eight_before(buffer + ends[1]))),
        _mm_unpacklo_epi64(eight_before(buffer + ends[2]), eight_before(buffer + ends[3])), 1);
}
ZELK_TARGET inline __m256i every_lane(__m256i v) { return v; }
ZELK_TARGET inline __m256i bytes_of(char b) { return _mm256_set1_epi8(b); }
ZELK_TARGET inline __m256i words_of(short w) { return _mm256_set1_epi16(w); }
ZELK_TARGET inline __m256i doubles_of(int d) { return _mm256_set1_epi32(d); }
ZELK_TARGET inline __m256i quads_of(long long q) { return _mm256_set1_epi64x(q); }
ZELK_TARGET inline __m256i sub_bytes(__m256i a, __m256i b) { return _mm256_sub_epi8(a, b); }
// All ones in the bytes of a that are at least those of b, unsigned.
ZELK_TARGET inline __m256i at_least(__m256i a, __m256i b) { return _mm256_cmpeq_epi8(_mm256_max_epu8(a, b), a); }
ZELK_TARGET inline __m256i equal_bytes(__m256i a, __m256i b) { return _mm256_cmpeq_epi8(a, b); }
ZELK_TARGET inline __m256i either(__m256i a, __m256i b) { return _mm256_or_si256(a, b); }
ZELK_TARGET inline __m256i both(__m256i a, __m256i b) { return _mm256_and_si256(a, b); }
// b without the bits of a.
ZELK_TARGET inline __m256i but_not(__m256i a, __m256i b) { return _mm256_andnot_si256(a, b); }
template <int bits> ZELK_TARGET inline __m256i lanes_down(__m256i v) { return _mm256_srli_epi64(v, bits); }
template <int bits> ZELK_TARGET inline __m256i lanes_up(__m256i v) { return _mm256_slli_epi64(v, bits); }
ZELK_TARGET inline __m256i pick_bytes(__m256i table, __m256i v) { return _mm256_shuffle_epi8(table, v); }
ZELK_TARGET inline __m256i add_byte_pairs(__m256i a, __m256i b) { return _mm256_maddubs_epi16(a, b); }
ZELK_TARGET inline __m256i add_pairs(__m256i a, __m256i b) { return _mm256_madd_epi16(a, b); }
ZELK_TARGET inline __m256i low_products(__m256i a, __m256i b) { return _mm256_mul_epu32(a, b); }
ZELK_TARGET inline __m256i add_lanes(__m256i a, __m256i b) { return _mm256_add_epi64(a, b); }
// Whether no 64-bit lane is zero.
ZELK_TARGET inline bool every_lane_set(__m256i v)
{
    const __m256i refused = _mm256_cmpeq_epi64(v, _mm256_setzero_si256());
    return _mm256_testz_si256(refused, refused);
}
// The lanes of magnitude into values, negated in those where minus and below share a bit.
ZELK_TARGET inline void store_signed(std::int64_t* values, __m256i magnitude, __m256i minus, __m256i below)
{
    const __m256i positive = _mm256_cmpeq_epi64(_mm256_and_si256(minus, below), _mm256_setzero_si256());
    // p - (x ^ p) is x where p is all ones, and -x where it is 0.
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(values), _mm256_sub_epi64(positive, _mm256_xor_si256(magnitude, positive)));
}

// Every batch tries the short step: where it fails, its first try costs less than a test before it.
ZELK_TARGET inline bool short_step_worth(const char*, const std::size_t*) { return true; }

// The digits among 32 bytes, one bit each, for read/simd_stage2.hpp.
ZELK_TARGET inline std::uint32_t digit_bits(__m256i v) { return mask(in_range(v, '0', 9)); }

// For read/simd_token_ends.hpp: popcnt and tzcnt.
ZELK_TARGET inline int bit_count(std::uint64_t bits) { return popcount(bits); }
ZELK_TARGET inline int lowest_bit(std::uint64_t bits) { return countr_zero(bits); }

// ---- src/read/simd_token_ends.hpp ----
// simd_token_ends.hpp - stage 1 of the SIMD reader paths: where the tokens end.
//
// Written once and included by each SIMD path into its own namespace (so no
// #pragma once), after the path has defined ZELK_TARGET, its target attribute;
// spaces64, the white-space mask of 64 bytes; and bit_count(bits) and
// lowest_bit(bits), the set bits of a 64-bit word and the index of its lowest
// one, which need not be right for 0 (popcnt and tzcnt where the path has
// them): the functions here are then compiled for that instruction set, as GCC
// does not inline target-specific intrinsics into a function without the
// target.
//
// Cost: a few instructions per 64 bytes and per token end. Tested: see
// read/paths.hpp.

#ifndef ZELK_TARGET
#error "read/simd_token_ends.hpp: the including path defines ZELK_TARGET, spaces64, bit_count and lowest_bit first"
#endif

// The positions of the set bits of `bits`, plus `at`, into out[0] on; how many. They are written
// four at a time whether there are so many or not (at most 3 entries past the last): a loop that
// stopped at the last one would be mispredicted once per block.
ZELK_TARGET inline std::size_t set_bit_positions(std::uint64_t bits, std::size_t at, std::size_t* out)
{
    const auto count = static_cast<std::size_t>(bit_count(bits));
    for (std::size_t written = 0; written < count; written += 4) {
#pragma GCC unroll 4
        for (std::size_t i = 0; i < 4; ++i) {
            out[written + i] = at + static_cast<std::size_t>(lowest_bit(bits));
            bits &= bits - 1;
        }
    }
    return count;
}

// Stage 1 asks for more ends while it holds fewer than kTokenBatch, and 64 bytes end at most 32
// tokens, which set_bit_positions writes four at a time: the ends array needs that much room.
static_assert(kSpans >= kTokenBatch - 1 + (32 + 3) / 4 * 4);

// Stage 1 finds where tokens end, 64 bytes at a time, from the white-space
// mask alone: at white space after a byte that is not (buffer[pos] counts as
// after white space). Stage 2 decides each token from the bytes before its
// end, independently of the others, up to the first one that it cannot: they
// must be digits, and below them white space, or a sign with white space
// below it. That holds for a token at buffer[pos] as well (the bytes before
// pos are looked at, not taken), as the reader leaves pos after white space,
// or at the byte after a token's digits, which is no digit; where the byte
// before a digit at pos is a digit or a sign all the same, the careful path
// reads the token.
// Returns how many ends (at most max) it wrote to `ends`, or 0 for a token at pos that the careful
// path must read.
ZELK_TARGET inline std::size_t token_ends(const char* buffer, std::size_t pos, std::size_t end, std::size_t max,
                                          std::size_t* ends)
{
    const char before = (buffer + pos)[-1];
    if (__builtin_expect(pos < end && is_digit(buffer[pos]) && (is_digit(before) || before == '-' || before == '+'), 0))
        return 0;
    std::size_t found = 0;
    std::uint64_t after_text = 0;
    for (std::size_t at = pos; at < end && found < max; at += 64) {
        std::uint64_t space = spaces64(buffer + at);
        // Bytes past the end are no one's.
        if (end - at < 64)
            space &= (std::uint64_t{1} << (end - at)) - 1;
        const std::uint64_t text = ~space;
        found += set_bit_positions(space & (text << 1 | after_text), at, ends + found);
        after_text = text >> 63;
    }
    return std::min(found, max);
}
// ---- end of src/read/simd_token_ends.hpp ----
// ---- src/read/simd_stage2.hpp ----
// simd_stage2.hpp - stage 2 of the reader paths with 256-bit vectors or wider
// (AVX2, AVX-512): the tokens that stage 1 found, short ones several at a time
// by the path's own vectors, medium ones two at a time, the rest one at a
// time, each converted from the 32 bytes that end at it.
//
// Written once and included by each such path into its own namespace (so no
// #pragma once), after read/simd_token_ends.hpp. The path defines first:
// ZELK_TARGET, its target attribute; digit_bits(v), which of the 32 bytes of
// the __m256i v are ASCII digits, one bit each; hidden(v), v hidden from the
// compiler, for its ShortVector and for __m256i; short_step_worth(buffer,
// ends), whether a batch that starts with those ends is to try the short step
// at all; and for short_tokens, kShortTokens, the tokens it takes at once, and
// ShortVector, the vector of as many 64-bit lanes, with what the path does to
// one: eight_before_each(buffer, ends), every_lane(a __m256i), bytes_of,
// words_of, doubles_of and quads_of (one value in every lane of that width),
// sub_bytes, at_least and equal_bytes (all ones where true), either, both,
// but_not(a, b) (b without a), lanes_down<bits> and lanes_up<bits> (shifts
// within 64-bit lanes), pick_bytes (pshufb), add_byte_pairs (pmaddubsw),
// add_pairs (pmaddwd), low_products (pmuludq), add_lanes, every_lane_set (no
// 64-bit lane zero) and store_signed(values, magnitude, minus, below).
//
// Cost: O(1) a token, the same for every long one whatever its length (the
// window is masked, not cut). Tested: see read/paths.hpp.

#ifndef ZELK_TARGET
#error "read/simd_stage2.hpp: the including path defines ZELK_TARGET and the primitives listed above first"
#endif
static_assert(sizeof(ShortVector) == 8 * kShortTokens, "read/simd_stage2.hpp: short_tokens takes one token to a 64-bit lane");

// Converts the token that ends at buffer[end] into `value`: how many digits it has if it is 1 to 19
// digits after white space, or after a sign after white space, with a value in range, or 0.
ZELK_TARGET inline std::size_t digits_converted(const char* buffer, std::size_t end, std::int64_t& value)
{
    const __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(buffer + end - 32));
    const auto n = static_cast<std::size_t>(countl_zero(~digit_bits(bytes)));
    // As a pointer: an index below 0 would wrap around.
    const char* const digits = buffer + end - n;
    const char below = digits[-1];
    const bool sign = below == '-' || below == '+';
    if (n - 1 > 18 || !is_space(digits[sign ? -2 : -1]))
        return 0;

    // The 32 bytes up to the last digit, its n digits as values and the rest zero.
    const __m256i window = _mm256_and_si256(_mm256_and_si256(bytes, _mm256_set1_epi8(0x0F)), _mm256_loadu_si256(reinterpret_cast<const __m256i*>(kTail.data() + n)));
    const __m256i pairs = _mm256_maddubs_epi16(window, _mm256_set1_epi16(0x010A));
    const __m256i fours = _mm256_madd_epi16(pairs, _mm256_set1_epi32(0x00010064));
    // Within each 16-byte half: its four 4-digit numbers, twice, then its two 8-digit numbers, twice.
    const __m256i eights =
        _mm256_madd_epi16(_mm256_packus_epi32(fours, fours), _mm256_set1_epi32(0x00012710));
    // At most 19 digits: the window's first 8 bytes give 0. The value is p1 * 10^16 + p4 * 10^8 + p5
    // for the 8-digit numbers p1 (bytes 8-15), p4 and p5 (bytes 16-31), the last two combined in
    // the vector: a store and three loads would wait for the store to be forwarded.
    const __m128i low = _mm256_castsi256_si128(eights);
    const __m128i high = _mm256_extracti128_si256(eights, 1);
    const __m128i e8 = _mm_set1_epi64x(100000000);
    const __m128i lower = _mm_add_epi64(_mm_mul_epu32(high, e8), _mm_srli_epi64(high, 32));
    const auto top = static_cast<std::uint64_t>(_mm_extract_epi32(low, 1));
    std::uint64_t below_top; // _mm_cvtsi128_si64 would do, but only on x86-64
    _mm_storel_epi64(reinterpret_cast<__m128i*>(&below_top), lower);
    return signed_value(top * 10000000000000000 + below_top, below == '-', value) ? n : 0;
}

// A byte is white space (a sign) exactly where its low four bits pick itself from this table, in
// each 16-byte lane: pshufb gives 0 for a byte with the top bit set, and each other entry is 0xFF,
// which no byte without it equals.
ZELK_TARGET inline __m256i space_table()
{
    constexpr char x = -1;
    return _mm256_setr_epi8(' ', x, x, x, x, x, x, x, x, '\t', '\n', '\v', '\f', '\r', x, x, ' ', x, x, x, x, x, x, x, x, '\t',
                            '\n', '\v', '\f', '\r', x, x);
}

ZELK_TARGET inline __m256i sign_table()
{
    constexpr char x = -1;
    return _mm256_setr_epi8(x, x, x, x, x, x, x, x, x, x, x, '+', x, '-', x, x, x, x, x, x, x, x, x, x, x, x, x, '+', x, '-', x,
                            x);
}

// The constants of short_tokens, made once per call of tokens. Each is hidden from the compiler
// once made (the empty asm), which then keeps it in a register or on the stack: knowing its value,
// GCC makes it anew, in two or three instructions, for every step.
struct Constants {
    ShortVector zeros, tens, spaces, signs, minus, pairs, fours, ten_thousand;
};

ZELK_TARGET inline Constants constants()
{
    const ShortVector spaces = every_lane(space_table());
    const ShortVector signs = every_lane(sign_table());
    return {hidden(bytes_of('0')), hidden(bytes_of(10)), hidden(spaces), hidden(signs), hidden(bytes_of('-')),
            hidden(words_of(0x010A)), hidden(doubles_of(0x00010064)), hidden(quads_of(10000))};
}

// kShortTokens tokens of at most 7 digits each, into values[0, kShortTokens); false, with nothing
// written, where one is not such a token.
ZELK_TARGET inline bool short_tokens(const char* buffer, const std::size_t* ends, std::int64_t* values, const Constants& k)
{
    // The eight bytes before each end, one token to a 64-bit lane, its last byte highest.
    const ShortVector words = eight_before_each(buffer, ends);
    const ShortVector values09 = sub_bytes(words, k.zeros);
    const ShortVector not_digit = at_least(values09, k.tens);
    // Bytes with a non-digit at or above them: every one but the token's digits.
    ShortVector before = either(not_digit, lanes_down<8>(not_digit));
    before = either(before, lanes_down<16>(before));
    before = either(before, lanes_down<32>(before));
    // The byte just below the digits must be white space, or a sign with white space below it,
    // within the lane, and not its top byte (where there are no digits), shifted out.
    const ShortVector below = but_not(lanes_down<8>(before), before);
    const ShortVector space = equal_bytes(pick_bytes(k.spaces, words), words);
    const ShortVector sign = equal_bytes(pick_bytes(k.signs, words), words);
    const ShortVector starts = either(space, both(sign, lanes_up<8>(space)));
    if (!every_lane_set(lanes_up<8>(both(below, starts))))
        return false;
    const ShortVector digits = but_not(before, values09);
    // Each lane: its first four digits' value in the low half, the last four's in the high one.
    const ShortVector fours = add_pairs(add_byte_pairs(digits, k.pairs), k.fours);
    const ShortVector magnitude = add_lanes(low_products(fours, k.ten_thousand), lanes_down<32>(fours));
    // Negative in the lanes whose byte below the digits is '-'.
    store_signed(values, magnitude, equal_bytes(words, k.minus), below);
    return true;
}

// The constants of medium_tokens, made once per call of tokens and hidden, as the path's own.
struct MediumConstants {
    __m256i zeros, tens, spaces, signs, minus, pairs, fours, eights, e8;
};

ZELK_TARGET inline MediumConstants medium_constants()
{
    const __m256i spaces = space_table();
    const __m256i signs = sign_table();
    return {hidden(_mm256_set1_epi8('0')), hidden(_mm256_set1_epi8(10)), hidden(spaces), hidden(signs),
            hidden(_mm256_set1_epi8('-')), hidden(_mm256_set1_epi16(0x010A)), hidden(_mm256_set1_epi32(0x00010064)),
            hidden(_mm256_set1_epi32(0x00012710)), hidden(_mm256_set1_epi64x(100000000))};
}

// Two tokens of up to 15 bytes each (at most 15 digits, or a sign and 14), the 16 bytes before
// each end in one 128-bit lane, its last byte highest: into values[0, 2) those that are such
// tokens, with white space below them, and which they are (bit 0 for the first, bit 1 for the
// second). The other value is left undefined, for the caller to decide one at a time.
ZELK_TARGET inline unsigned medium_tokens(const char* buffer, std::size_t end0, std::size_t end1, std::int64_t& value0,
                                          std::int64_t& value1, const MediumConstants& k)
{
    const __m256i words =
        _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(buffer + end0 - 16))),
                                _mm_loadu_si128(reinterpret_cast<const __m128i*>(buffer + end1 - 16)), 1);
    const __m256i values09 = _mm256_sub_epi8(words, k.zeros);
    const __m256i not_digit = _mm256_cmpeq_epi8(_mm256_max_epu8(values09, k.tens), values09);
    // Bytes with a non-digit at or above them within the lane: every one but the token's digits.
    __m256i before = _mm256_or_si256(not_digit, _mm256_bsrli_epi128(not_digit, 1));
    before = _mm256_or_si256(before, _mm256_bsrli_epi128(before, 2));
    before = _mm256_or_si256(before, _mm256_bsrli_epi128(before, 4));
    before = _mm256_or_si256(before, _mm256_bsrli_epi128(before, 8));
    // The byte just below the digits: white space, or a sign with white space below it, within the
    // lane; shifted up onto the first digit, so that a lane with no digits (its top byte below
    // them) or none but digits gives no bit.
    const __m256i below = _mm256_andnot_si256(_mm256_bsrli_epi128(before, 1), before);
    const __m256i space = _mm256_cmpeq_epi8(_mm256_shuffle_epi8(k.spaces, words), words);
    const __m256i sign = _mm256_cmpeq_epi8(_mm256_shuffle_epi8(k.signs, words), words);
    const __m256i starts = _mm256_or_si256(space, _mm256_and_si256(sign, _mm256_bslli_epi128(space, 1)));
    const auto first_digit =
        static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_bslli_epi128(_mm256_and_si256(below, starts), 1)));
    const __m256i digits = _mm256_andnot_si256(before, values09);
    // Each lane: four 4-digit numbers, then two 8-digit ones (twice), then the value in its low half.
    const __m256i fours = _mm256_madd_epi16(_mm256_maddubs_epi16(digits, k.pairs), k.fours);
    const __m256i eights = _mm256_madd_epi16(_mm256_packus_epi32(fours, fours), k.eights);
    const __m256i magnitude = _mm256_add_epi64(_mm256_mul_epu32(eights, k.e8), _mm256_srli_epi64(eights, 32));
    // All ones in the lane's low half where the byte below the digits is not '-'.
    const __m256i minus = _mm256_sad_epu8(_mm256_and_si256(_mm256_cmpeq_epi8(words, k.minus), below), _mm256_setzero_si256());
    const __m256i positive =
        _mm256_cmpeq_epi64(_mm256_add_epi64(minus, _mm256_bsrli_epi128(minus, 8)), _mm256_setzero_si256());
    // p - (x ^ p) is x where p is all ones, and -x where it is 0.
    const __m256i value = _mm256_sub_epi64(positive, _mm256_xor_si256(magnitude, positive));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(&value0), _mm256_castsi256_si128(value));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(&value1), _mm256_extracti128_si256(value, 1));
    return ((first_digit & 0xFFFF) != 0 ? 1U : 0U) | (first_digit >> 16 != 0 ? 2U : 0U);
}

// How many of the `count` tokens from ends[first] on end more than `gap` bytes after the one
// before them (the first after pos, where the token before it ended): those that may be longer
// than gap - 1 bytes, sign and digits.
ZELK_TARGET inline std::size_t wider_than(const std::size_t* ends, std::size_t pos, std::size_t first, std::size_t count,
                                          std::size_t gap)
{
    std::size_t wider = 0;
    std::size_t before = first == 0 ? pos : ends[first - 1];
    for (std::size_t i = first; i < first + count; ++i) {
        wider += ends[i] - before > gap ? 1 : 0;
        before = ends[i];
    }
    return wider;
}

// Medium tokens are taken two at a time only in a batch whose first kSample tokens after the
// short ones include at most kSampleLong that may be long: where lengths are mixed, each pair
// with a long token costs its vector work and the long one's conversion, and files whose bounds
// lie near a divisor of 19 digits as often as near one of 1 (a prime's) would lose more than
// their medium pairs gain.
constexpr std::size_t kSample = 8;
constexpr std::size_t kSampleLong = 1;

// Stage 2 of the tokens that stage 1 (read/simd_token_ends.hpp) found; how many each step
// converted into `steps`.
// Inlined into both functions below, so that `tokens` keeps no such counts.
[[gnu::always_inline]] ZELK_TARGET inline std::size_t convert(const char* buffer, std::size_t pos, std::size_t end,
                                                              std::size_t max, std::int64_t* values, std::size_t* ends,
                                                              Steps& steps)
{
    const std::size_t wanted = token_ends(buffer, pos, end, max, ends);
    std::size_t count = 0;
    if (wanted >= kShortTokens && short_step_worth(buffer, ends)) {
        const Constants k = constants();
        while (wanted - count >= kShortTokens && short_tokens(buffer, ends + count, values + count, k))
            count += kShortTokens;
    }
    steps.short_tokens = count;
    if (wanted - count >= 2 && wider_than(ends, pos, count, std::min(kSample, wanted - count), 16) <= kSampleLong) {
        // Every pair to the end of the batch, with no branch on what each held (bit i for the token
        // first + i, where medium_tokens took it); then those it did not take, in order, one at a
        // time.
        const std::size_t first = count;
        const MediumConstants k = medium_constants();
        std::uint64_t taken = 0;
        for (; wanted - count >= 2; count += 2)
            taken |= std::uint64_t{medium_tokens(buffer, ends[count], ends[count + 1], values[count], values[count + 1], k)}
                     << (count - first);
        const std::uint64_t paired = ~std::uint64_t{0} >> (64 - (count - first));
        for (std::uint64_t left = paired & ~taken; left != 0; left &= left - 1) {
            const auto i = static_cast<std::size_t>(countr_zero(left));
            if (digits_converted(buffer, ends[first + i], values[first + i]) == 0) {
                steps.medium_tokens = static_cast<std::size_t>(popcount(taken & ((std::uint64_t{1} << i) - 1)));
                return first + i;
            }
        }
        steps.medium_tokens = static_cast<std::size_t>(popcount(taken));
    }
    // The rest one at a time, long or short: where lengths are mixed, going back to short_tokens at
    // every short token mispredicts a branch at each switch.
    for (; count < wanted; ++count) {
        if (digits_converted(buffer, ends[count], values[count]) == 0)
            return count;
    }
    return count;
}

ZELK_TARGET std::size_t tokens(const char* buffer, std::size_t pos, std::size_t end, std::size_t max,
                             std::int64_t* values, std::size_t* ends)
{
    Steps steps;
    return convert(buffer, pos, end, max, values, ends, steps);
}

ZELK_TARGET std::size_t tokens_by_step(const char* buffer, std::size_t pos, std::size_t end, std::size_t max,
                                       std::int64_t* values, std::size_t* ends, Steps* steps)
{
    *steps = {};
    return convert(buffer, pos, end, max, values, ends, *steps);
}
// ---- end of src/read/simd_stage2.hpp ----


// One compare per 32 bytes adds one per line feed to a byte of the count.
using LineCount = __m256i;
constexpr std::size_t kLineBytes = 32;

ZELK_TARGET inline __m256i add_line_feeds(__m256i count, const char* p)
{
    return _mm256_sub_epi8(count, _mm256_cmpeq_epi8(load(p), _mm256_set1_epi8('\n')));
}

ZELK_TARGET inline std::size_t sum_bytes(__m256i count)
{
    alignas(32) std::uint64_t sums[4];
    _mm256_store_si256(reinterpret_cast<__m256i*>(sums), _mm256_sad_epu8(count, _mm256_setzero_si256()));
    return static_cast<std::size_t>(sums[0] + sums[1] + sums[2] + sums[3]);
}

// ---- src/read/line_ends.hpp ----
// line_ends.hpp - how many line feeds a run of bytes holds, for every reader path.
//
// Written once and included by each path into its own namespace (so no
// #pragma once), after the path has defined ZELK_TARGET (its target attribute,
// or nothing), LineCount (a register of byte-wide counters), kLineBytes (how
// many bytes it covers), add_line_feeds(count, p) (one more per line feed among
// the kLineBytes bytes at p) and sum_bytes(count).
//
// Cost: one step of the path per kLineBytes bytes, and a sum per 255 steps,
// before a byte's counter could overflow. Tested: see read/paths.hpp.

#ifndef ZELK_TARGET
#error "read/line_ends.hpp: the including path defines ZELK_TARGET, LineCount, kLineBytes, add_line_feeds and sum_bytes first"
#endif

// How many of the `count` bytes at `bytes` are line feeds.
ZELK_TARGET std::size_t line_ends(const char* bytes, std::size_t count)
{
    std::size_t lines = 0;
    std::size_t i = 0;
    while (count - i >= kLineBytes) {
        const std::size_t stop = i + std::min((count - i) / kLineBytes, std::size_t{255}) * kLineBytes;
        LineCount counts{};
        for (; i < stop; i += kLineBytes)
            counts = add_line_feeds(counts, bytes + i);
        lines += sum_bytes(counts);
    }
    for (; i < count; ++i)
        lines += bytes[i] == '\n' ? 1 : 0;
    return lines;
}
// ---- end of src/read/line_ends.hpp ----

} // namespace
} // namespace zelk::scan::avx2_path

namespace zelk::scan {

constexpr Path avx2{"avx2", cpu::needs(ZELK_NEEDS), avx2_path::tokens, avx2_path::line_ends, avx2_path::tokens_by_step};

} // namespace zelk::scan

#undef ZELK_TARGET
#undef ZELK_NEEDS

#endif
// ---- end of src/read/path_avx2.cpp ----

// ---- src/read/path_avx512.cpp ----
// read/path_avx512.cpp - the reader's path for x86 processors with AVX-512
// (F, BW and VL): 64 bytes at a time.
//
// As read/path_avx2.cpp, with one 64-byte compare into a mask register for
// each question of stage 1, and eight short tokens (up to 7 digits) checked
// and converted at once, one per 64-bit lane of a 512-bit vector, in the same
// way as AVX2 does four (the same code, read/simd_stage2.hpp, over this
// file's one-line primitives); the sign is applied by a masked subtraction.
// Medium and longer tokens are converted by the same shared code as AVX2's.
//
// Cost: O(1) per token, eight short ones per step, and O(1) per 64 bytes of
// white-space and line-end masks; no memory of its own. Tested: see
// read/paths.hpp.

#if defined(__x86_64__) || defined(__i386__)

#include <algorithm>
#include <cstring>

#include <immintrin.h>

// GCC 12's AVX-512 intrinsics fill the lanes they leave alone from a vector initialised from
// itself, which -Wmaybe-uninitialized reports at every use (and -Wuninitialized, under the
// sanitizers, where stage 2 is inlined twice); those lanes are never read.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC diagnostic ignored "-Wuninitialized"
#endif

// What the path needs of the processor, written once: its functions' target and the check that
// chooses it (cpu/features.hpp).
#define ZELK_NEEDS "avx512f,avx512bw,avx512vl,avx2,popcnt,bmi"
// On the functions, not the file: inline functions of shared headers must stay plain in this object.
#define ZELK_TARGET ZELK_TARGET_FOR(ZELK_NEEDS)

namespace zelk::scan::avx512_path {
namespace {

ZELK_TARGET inline __m512i load(const void* p) { return _mm512_loadu_si512(p); }

// The white-space bytes of the 64 at p, one bit each, the first lowest.
ZELK_TARGET inline std::uint64_t spaces64(const char* p)
{
    const __m512i v = load(p);
    const __mmask64 blank = _mm512_cmpeq_epi8_mask(v, _mm512_set1_epi8(' '));
    const __mmask64 controls = _mm512_cmple_epu8_mask(_mm512_sub_epi8(v, _mm512_set1_epi8('\t')), _mm512_set1_epi8('\r' - '\t'));
    return static_cast<std::uint64_t>(blank | controls);
}

// Hidden from the compiler once made (the empty asm), for the constants of read/simd_stage2.hpp.
ZELK_TARGET inline __m512i hidden(__m512i v)
{
    asm("" : "+v"(v));
    return v;
}

ZELK_TARGET inline __m256i hidden(__m256i v)
{
    asm("" : "+v"(v));
    return v;
}

// How many tokens short_tokens takes at once, one to a 64-bit lane; its vector and what it does
// to one, for read/simd_stage2.hpp.
constexpr std::size_t kShortTokens = 8;
using ShortVector = __m512i;

ZELK_TARGET inline __m128i eight_before(const char* p) { return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p - 8)); }

// The eight bytes before two ends, one to a 64-bit lane.
ZELK_TARGET inline __m128i two_before(const char* buffer, const std::size_t* ends)
{
    return _mm_unpacklo_epi64(eight_before(buffer + ends[0]), eight_before(buffer + ends[1]));
}

ZELK_TARGET inline __m512i eight_before_each(const char* buffer, const std::size_t* ends)
{
    const __m256i low = _mm256_inserti128_si256(_mm256_castsi128_si256(two_before(buffer, ends)),
                                                two_before(buffer, ends + 2), 1);
    const __m256i high = _mm256_inserti128_si256(_mm256_castsi128_si256(two_before(buffer, ends + 4)),
                                                 two_before(buffer, ends + 6), 1);
    return _mm512_inserti64x4(_mm512_castsi256_si512(low), high, 1);
}

ZELK_TARGET inline __m512i vector_of(__mmask64 bytes) { return _mm512_movm_epi8(bytes); }

ZELK_TARGET inline __m512i every_lane(__m256i v) { return _mm512_broadcast_i32x4(_mm256_castsi256_si128(v)); }
ZELK_TARGET inline __m512i bytes_of(char b) { return _mm512_set1_epi8(b); }
ZELK_TARGET inline __m512i words_of(short w) { return _mm512_set1_epi16(w); }
ZELK_TARGET inline __m512i doubles_of(int d) { return _mm512_set1_epi32(d); }
ZELK_TARGET inline __m512i quads_of(long long q) { return _mm512_set1_epi64(q); }
ZELK_TARGET inline __m512i sub_bytes(__m512i a, __m512i b) { return _mm512_sub_epi8(a, b); }
// All ones in the bytes of a that are at least those of b, unsigned.
ZELK_TARGET inline __m512i at_least(__m512i a, __m512i b) { return vector_of(_mm512_cmpge_epu8_mask(a, b)); }
ZELK_TARGET inline __m512i equal_bytes(__m512i a, __m512i b) { return vector_of(_mm512_cmpeq_epi8_mask(a, b)); }
ZELK_TARGET inline __m512i either(__m512i a, __m512i b) { return _mm512_or_si512(a, b); }
ZELK_TARGET inline __m512i both(__m512i a, __m512i b) { return _mm512_and_si512(a, b); }
// b without the bits of a.
ZELK_TARGET inline __m512i but_not(__m512i a, __m512i b) { return _mm512_andnot_si512(a, b); }
template <int bits> ZELK_TARGET inline __m512i lanes_down(__m512i v) { return _mm512_srli_epi64(v, bits); }
template <int bits> ZELK_TARGET inline __m512i lanes_up(__m512i v) { return _mm512_slli_epi64(v, bits); }
ZELK_TARGET inline __m512i pick_bytes(__m512i table, __m512i v) { return _mm512_shuffle_epi8(table, v); }
ZELK_TARGET inline __m512i add_byte_pairs(__m512i a, __m512i b) { return _mm512_maddubs_epi16(a, b); }
ZELK_TARGET inline __m512i add_pairs(__m512i a, __m512i b) { return _mm512_madd_epi16(a, b); }
ZELK_TARGET inline __m512i low_products(__m512i a, __m512i b) { return _mm512_mul_epu32(a, b); }
ZELK_TARGET inline __m512i add_lanes(__m512i a, __m512i b) { return _mm512_add_epi64(a, b); }
// Whether no 64-bit lane is zero.
ZELK_TARGET inline bool every_lane_set(__m512i v) { return _mm512_test_epi64_mask(v, v) == 0xFF; }
// The lanes of magnitude into values, negated, by a masked subtraction, in those where minus and
// below share a bit.
ZELK_TARGET inline void store_signed(std::int64_t* values, __m512i magnitude, __m512i minus, __m512i below)
{
    const __mmask8 negative = _mm512_test_epi64_mask(minus, below);
    _mm512_storeu_si512(values, _mm512_mask_sub_epi64(magnitude, negative, _mm512_setzero_si512(), magnitude));
}

// Whether the first eight tokens may all be short (none with 8 digits before its end; by SWAR: with
// t = byte ^ '0', a digit has t <= 9, and (t & 0x7F) + 0x76 reaches 0x80 only for the others).
// Where they are not, the short step would fail, and merely making its 512-bit constants slowed a
// batch of longer tokens by some 4% on AMD Zen 4 (docs/performance.md).
ZELK_TARGET inline bool short_step_worth(const char* buffer, const std::size_t* ends)
{
    std::uint64_t long_ones = 0;
    for (std::size_t i = 0; i < kShortTokens; ++i) {
        std::uint64_t word;
        std::memcpy(&word, buffer + ends[i] - 8, 8);
        const std::uint64_t t = word ^ 0x3030303030303030U;
        long_ones |= (((t & 0x7F7F7F7F7F7F7F7FU) + 0x7676767676767676U) | t) & 0x8080808080808080U ? 0 : 1;
    }
    return long_ones == 0;
}

// The digits among 32 bytes, one bit each, for read/simd_stage2.hpp.
ZELK_TARGET inline std::uint32_t digit_bits(__m256i v)
{
    return _mm256_cmple_epu8_mask(_mm256_sub_epi8(v, _mm256_set1_epi8('0')), _mm256_set1_epi8(9));
}

// For read/simd_token_ends.hpp: popcnt and tzcnt.
ZELK_TARGET inline int bit_count(std::uint64_t bits) { return popcount(bits); }
ZELK_TARGET inline int lowest_bit(std::uint64_t bits) { return countr_zero(bits); }

// ---- src/read/simd_token_ends.hpp ----
// simd_token_ends.hpp - stage 1 of the SIMD reader paths: where the tokens end.
//
// Written once and included by each SIMD path into its own namespace (so no
// #pragma once), after the path has defined ZELK_TARGET, its target attribute;
// spaces64, the white-space mask of 64 bytes; and bit_count(bits) and
// lowest_bit(bits), the set bits of a 64-bit word and the index of its lowest
// one, which need not be right for 0 (popcnt and tzcnt where the path has
// them): the functions here are then compiled for that instruction set, as GCC
// does not inline target-specific intrinsics into a function without the
// target.
//
// Cost: a few instructions per 64 bytes and per token end. Tested: see
// read/paths.hpp.

#ifndef ZELK_TARGET
#error "read/simd_token_ends.hpp: the including path defines ZELK_TARGET, spaces64, bit_count and lowest_bit first"
#endif

// The positions of the set bits of `bits`, plus `at`, into out[0] on; how many. They are written
// four at a time whether there are so many or not (at most 3 entries past the last): a loop that
// stopped at the last one would be mispredicted once per block.
ZELK_TARGET inline std::size_t set_bit_positions(std::uint64_t bits, std::size_t at, std::size_t* out)
{
    const auto count = static_cast<std::size_t>(bit_count(bits));
    for (std::size_t written = 0; written < count; written += 4) {
#pragma GCC unroll 4
        for (std::size_t i = 0; i < 4; ++i) {
            out[written + i] = at + static_cast<std::size_t>(lowest_bit(bits));
            bits &= bits - 1;
        }
    }
    return count;
}

// Stage 1 asks for more ends while it holds fewer than kTokenBatch, and 64 bytes end at most 32
// tokens, which set_bit_positions writes four at a time: the ends array needs that much room.
static_assert(kSpans >= kTokenBatch - 1 + (32 + 3) / 4 * 4);

// Stage 1 finds where tokens end, 64 bytes at a time, from the white-space
// mask alone: at white space after a byte that is not (buffer[pos] counts as
// after white space). Stage 2 decides each token from the bytes before its
// end, independently of the others, up to the first one that it cannot: they
// must be digits, and below them white space, or a sign with white space
// below it. That holds for a token at buffer[pos] as well (the bytes before
// pos are looked at, not taken), as the reader leaves pos after white space,
// or at the byte after a token's digits, which is no digit; where the byte
// before a digit at pos is a digit or a sign all the same, the careful path
// reads the token.
// Returns how many ends (at most max) it wrote to `ends`, or 0 for a token at pos that the careful
// path must read.
ZELK_TARGET inline std::size_t token_ends(const char* buffer, std::size_t pos, std::size_t end, std::size_t max,
                                          std::size_t* ends)
{
    const char before = (buffer + pos)[-1];
    if (__builtin_expect(pos < end && is_digit(buffer[pos]) && (is_digit(before) || before == '-' || before == '+'), 0))
        return 0;
    std::size_t found = 0;
    std::uint64_t after_text = 0;
    for (std::size_t at = pos; at < end && found < max; at += 64) {
        std::uint64_t space = spaces64(buffer + at);
        // Bytes past the end are no one's.
        if (end - at < 64)
            space &= (std::uint64_t{1} << (end - at)) - 1;
        const std::uint64_t text = ~space;
        found += set_bit_positions(space & (text << 1 | after_text), at, ends + found);
        after_text = text >> 63;
    }
    return std::min(found, max);
}
// ---- end of src/read/simd_token_ends.hpp ----
// ---- src/read/simd_stage2.hpp ----
// simd_stage2.hpp - stage 2 of the reader paths with 256-bit vectors or wider
// (AVX2, AVX-512): the tokens that stage 1 found, short ones several at a time
// by the path's own vectors, medium ones two at a time, the rest one at a
// time, each converted from the 32 bytes that end at it.
//
// Written once and included by each such path into its own namespace (so no
// #pragma once), after read/simd_token_ends.hpp. The path defines first:
// ZELK_TARGET, its target attribute; digit_bits(v), which of the 32 bytes of
// the __m256i v are ASCII digits, one bit each; hidden(v), v hidden from the
// compiler, for its ShortVector and for __m256i; short_step_worth(buffer,
// ends), whether a batch that starts with those ends is to try the short step
// at all; and for short_tokens, kShortTokens, the tokens it takes at once, and
// ShortVector, the vector of as many 64-bit lanes, with what the path does to
// one: eight_before_each(buffer, ends), every_lane(a __m256i), bytes_of,
// words_of, doubles_of and quads_of (one value in every lane of that width),
// sub_bytes, at_least and equal_bytes (all ones where true), either, both,
// but_not(a, b) (b without a), lanes_down<bits> and lanes_up<bits> (shifts
// within 64-bit lanes), pick_bytes (pshufb), add_byte_pairs (pmaddubsw),
// add_pairs (pmaddwd), low_products (pmuludq), add_lanes, every_lane_set (no
// 64-bit lane zero) and store_signed(values, magnitude, minus, below).
//
// Cost: O(1) a token, the same for every long one whatever its length (the
// window is masked, not cut). Tested: see read/paths.hpp.

#ifndef ZELK_TARGET
#error "read/simd_stage2.hpp: the including path defines ZELK_TARGET and the primitives listed above first"
#endif
static_assert(sizeof(ShortVector) == 8 * kShortTokens, "read/simd_stage2.hpp: short_tokens takes one token to a 64-bit lane");

// Converts the token that ends at buffer[end] into `value`: how many digits it has if it is 1 to 19
// digits after white space, or after a sign after white space, with a value in range, or 0.
ZELK_TARGET inline std::size_t digits_converted(const char* buffer, std::size_t end, std::int64_t& value)
{
    const __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(buffer + end - 32));
    const auto n = static_cast<std::size_t>(countl_zero(~digit_bits(bytes)));
    // As a pointer: an index below 0 would wrap around.
    const char* const digits = buffer + end - n;
    const char below = digits[-1];
    const bool sign = below == '-' || below == '+';
    if (n - 1 > 18 || !is_space(digits[sign ? -2 : -1]))
        return 0;

    // The 32 bytes up to the last digit, its n digits as values and the rest zero.
    const __m256i window = _mm256_and_si256(_mm256_and_si256(bytes, _mm256_set1_epi8(0x0F)), _mm256_loadu_si256(reinterpret_cast<const __m256i*>(kTail.data() + n)));
    const __m256i pairs = _mm256_maddubs_epi16(window, _mm256_set1_epi16(0x010A));
    const __m256i fours = _mm256_madd_epi16(pairs, _mm256_set1_epi32(0x00010064));
    // Within each 16-byte half: its four 4-digit numbers, twice, then its two 8-digit numbers, twice.
    const __m256i eights =
        _mm256_madd_epi16(_mm256_packus_epi32(fours, fours), _mm256_set1_epi32(0x00012710));
    // At most 19 digits: the window's first 8 bytes give 0. The value is p1 * 10^16 + p4 * 10^8 + p5
    // for the 8-digit numbers p1 (bytes 8-15), p4 and p5 (bytes 16-31), the last two combined in
    // the vector: a store and three loads would wait for the store to be forwarded.
    const __m128i low = _mm256_castsi256_si128(eights);
    const __m128i high = _mm256_extracti128_si256(eights, 1);
    const __m128i e8 = _mm_set1_epi64x(100000000);
    const __m128i lower = _mm_add_epi64(_mm_mul_epu32(high, e8), _mm_srli_epi64(high, 32));
    const auto top = static_cast<std::uint64_t>(_mm_extract_epi32(low, 1));
    std::uint64_t below_top; // _mm_cvtsi128_si64 would do, but only on x86-64
    _mm_storel_epi64(reinterpret_cast<__m128i*>(&below_top), lower);
    return signed_value(top * 10000000000000000 + below_top, below == '-', value) ? n : 0;
}

// A byte is white space (a sign) exactly where its low four bits pick itself from this table, in
// each 16-byte lane: pshufb gives 0 for a byte with the top bit set, and each other entry is 0xFF,
// which no byte without it equals.
ZELK_TARGET inline __m256i space_table()
{
    constexpr char x = -1;
    return _mm256_setr_epi8(' ', x, x, x, x, x, x, x, x, '\t', '\n', '\v', '\f', '\r', x, x, ' ', x, x, x, x, x, x, x, x, '\t',
                            '\n', '\v', '\f', '\r', x, x);
}

ZELK_TARGET inline __m256i sign_table()
{
    constexpr char x = -1;
    return _mm256_setr_epi8(x, x, x, x, x, x, x, x, x, x, x, '+', x, '-', x, x, x, x, x, x, x, x, x, x, x, x, x, '+', x, '-', x,
                            x);
}

// The constants of short_tokens, made once per call of tokens. Each is hidden from the compiler
// once made (the empty asm), which then keeps it in a register or on the stack: knowing its value,
// GCC makes it anew, in two or three instructions, for every step.
struct Constants {
    ShortVector zeros, tens, spaces, signs, minus, pairs, fours, ten_thousand;
};

ZELK_TARGET inline Constants constants()
{
    const ShortVector spaces = every_lane(space_table());
    const ShortVector signs = every_lane(sign_table());
    return {hidden(bytes_of('0')), hidden(bytes_of(10)), hidden(spaces), hidden(signs), hidden(bytes_of('-')),
            hidden(words_of(0x010A)), hidden(doubles_of(0x00010064)), hidden(quads_of(10000))};
}

// kShortTokens tokens of at most 7 digits each, into values[0, kShortTokens); false, with nothing
// written, where one is not such a token.
ZELK_TARGET inline bool short_tokens(const char* buffer, const std::size_t* ends, std::int64_t* values, const Constants& k)
{
    // The eight bytes before each end, one token to a 64-bit lane, its last byte highest.
    const ShortVector words = eight_before_each(buffer, ends);
    const ShortVector values09 = sub_bytes(words, k.zeros);
    const ShortVector not_digit = at_least(values09, k.tens);
    // Bytes with a non-digit at or above them: every one but the token's digits.
    ShortVector before = either(not_digit, lanes_down<8>(not_digit));
    before = either(before, lanes_down<16>(before));
    before = either(before, lanes_down<32>(before));
    // The byte just below the digits must be white space, or a sign with white space below it,
    // within the lane, and not its top byte (where there are no digits), shifted out.
    const ShortVector below = but_not(lanes_down<8>(before), before);
    const ShortVector space = equal_bytes(pick_bytes(k.spaces, words), words);
    const ShortVector sign = equal_bytes(pick_bytes(k.signs, words), words);
    const ShortVector starts = either(space, both(sign, lanes_up<8>(space)));
    if (!every_lane_set(lanes_up<8>(both(below, starts))))
        return false;
    const ShortVector digits = but_not(before, values09);
    // Each lane: its first four digits' value in the low half, the last four's in the high one.
    const ShortVector fours = add_pairs(add_byte_pairs(digits, k.pairs), k.fours);
    const ShortVector magnitude = add_lanes(low_products(fours, k.ten_thousand), lanes_down<32>(fours));
    // Negative in the lanes whose byte below the digits is '-'.
    store_signed(values, magnitude, equal_bytes(words, k.minus), below);
    return true;
}

// The constants of medium_tokens, made once per call of tokens and hidden, as the path's own.
struct MediumConstants {
    __m256i zeros, tens, spaces, signs, minus, pairs, fours, eights, e8;
};

ZELK_TARGET inline MediumConstants medium_constants()
{
    const __m256i spaces = space_table();
    const __m256i signs = sign_table();
    return {hidden(_mm256_set1_epi8('0')), hidden(_mm256_set1_epi8(10)), hidden(spaces), hidden(signs),
            hidden(_mm256_set1_epi8('-')), hidden(_mm256_set1_epi16(0x010A)), hidden(_mm256_set1_epi32(0x00010064)),
            hidden(_mm256_set1_epi32(0x00012710)), hidden(_mm256_set1_epi64x(100000000))};
}

// Two tokens of up to 15 bytes each (at most 15 digits, or a sign and 14), the 16 bytes before
// each end in one 128-bit lane, its last byte highest: into values[0, 2) those that are such
// tokens, with white space below them, and which they are (bit 0 for the first, bit 1 for the
// second). The other value is left undefined, for the caller to decide one at a time.
ZELK_TARGET inline unsigned medium_tokens(const char* buffer, std::size_t end0, std::size_t end1, std::int64_t& value0,
                                          std::int64_t& value1, const MediumConstants& k)
{
    const __m256i words =
        _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(buffer + end0 - 16))),
                                _mm_loadu_si128(reinterpret_cast<const __m128i*>(buffer + end1 - 16)), 1);
    const __m256i values09 = _mm256_sub_epi8(words, k.zeros);
    const __m256i not_digit = _mm256_cmpeq_epi8(_mm256_max_epu8(values09, k.tens), values09);
    // Bytes with a non-digit at or above them within the lane: every one but the token's digits.
    __m256i before = _mm256_or_si256(not_digit, _mm256_bsrli_epi128(not_digit, 1));
    before = _mm256_or_si256(before, _mm256_bsrli_epi128(before, 2));
    before = _mm256_or_si256(before, _mm256_bsrli_epi128(before, 4));
    before = _mm256_or_si256(before, _mm256_bsrli_epi128(before, 8));
    // The byte just below the digits: white space, or a sign with white space below it, within the
    // lane; shifted up onto the first digit, so that a lane with no digits (its top byte below
    // them) or none but digits gives no bit.
    const __m256i below = _mm256_andnot_si256(_mm256_bsrli_epi128(before, 1), before);
    const __m256i space = _mm256_cmpeq_epi8(_mm256_shuffle_epi8(k.spaces, words), words);
    const __m256i sign = _mm256_cmpeq_epi8(_mm256_shuffle_epi8(k.signs, words), words);
    const __m256i starts = _mm256_or_si256(space, _mm256_and_si256(sign, _mm256_bslli_epi128(space, 1)));
    const auto first_digit =
        static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_bslli_epi128(_mm256_and_si256(below, starts), 1)));
    const __m256i digits = _mm256_andnot_si256(before, values09);
    // Each lane: four 4-digit numbers, then two 8-digit ones (twice), then the value in its low half.
    const __m256i fours = _mm256_madd_epi16(_mm256_maddubs_epi16(digits, k.pairs), k.fours);
    const __m256i eights = _mm256_madd_epi16(_mm256_packus_epi32(fours, fours), k.eights);
    const __m256i magnitude = _mm256_add_epi64(_mm256_mul_epu32(eights, k.e8), _mm256_srli_epi64(eights, 32));
    // All ones in the lane's low half where the byte below the digits is not '-'.
    const __m256i minus = _mm256_sad_epu8(_mm256_and_si256(_mm256_cmpeq_epi8(words, k.minus), below), _mm256_setzero_si256());
    const __m256i positive =
        _mm256_cmpeq_epi64(_mm256_add_epi64(minus, _mm256_bsrli_epi128(minus, 8)), _mm256_setzero_si256());
    // p - (x ^ p) is x where p is all ones, and -x where it is 0.
    const __m256i value = _mm256_sub_epi64(positive, _mm256_xor_si256(magnitude, positive));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(&value0), _mm256_castsi256_si128(value));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(&value1), _mm256_extracti128_si256(value, 1));
    return ((first_digit & 0xFFFF) != 0 ? 1U : 0U) | (first_digit >> 16 != 0 ? 2U : 0U);
}

// How many of the `count` tokens from ends[first] on end more than `gap` bytes after the one
// before them (the first after pos, where the token before it ended): those that may be longer
// than gap - 1 bytes, sign and digits.
ZELK_TARGET inline std::size_t wider_than(const std::size_t* ends, std::size_t pos, std::size_t first, std::size_t count,
                                          std::size_t gap)
{
    std::size_t wider = 0;
    std::size_t before = first == 0 ? pos : ends[first - 1];
    for (std::size_t i = first; i < first + count; ++i) {
        wider += ends[i] - before > gap ? 1 : 0;
        before = ends[i];
    }
    return wider;
}

// Medium tokens are taken two at a time only in a batch whose first kSample tokens after the
// short ones include at most kSampleLong that may be long: where lengths are mixed, each pair
// with a long token costs its vector work and the long one's conversion, and files whose bounds
// lie near a divisor of 19 digits as often as near one of 1 (a prime's) would lose more than
// their medium pairs gain.
constexpr std::size_t kSample = 8;
constexpr std::size_t kSampleLong = 1;

// Stage 2 of the tokens that stage 1 (read/simd_token_ends.hpp) found; how many each step
// converted into `steps`.
// Inlined into both functions below, so that `tokens` keeps no such counts.
[[gnu::always_inline]] ZELK_TARGET inline std::size_t convert(const char* buffer, std::size_t pos, std::size_t end,
                                                              std::size_t max, std::int64_t* values, std::size_t* ends,
                                                              Steps& steps)
{
    const std::size_t wanted = token_ends(buffer, pos, end, max, ends);
    std::size_t count = 0;
    if (wanted >= kShortTokens && short_step_worth(buffer, ends)) {
        const Constants k = constants();
        while (wanted - count >= kShortTokens && short_tokens(buffer, ends + count, values + count, k))
            count += kShortTokens;
    }
    steps.short_tokens = count;
    if (wanted - count >= 2 && wider_than(ends, pos, count, std::min(kSample, wanted - count), 16) <= kSampleLong) {
        // Every pair to the end of the batch, with no branch on what each held (bit i for the token
        // first + i, where medium_tokens took it); then those it did not take, in order, one at a
        // time.
        const std::size_t first = count;
        const MediumConstants k = medium_constants();
        std::uint64_t taken = 0;
        for (; wanted - count >= 2; count += 2)
            taken |= std::uint64_t{medium_tokens(buffer, ends[count], ends[count + 1], values[count], values[count + 1], k)}
                     << (count - first);
        const std::uint64_t paired = ~std::uint64_t{0} >> (64 - (count - first));
        for (std::uint64_t left = paired & ~taken; left != 0; left &= left - 1) {
            const auto i = static_cast<std::size_t>(countr_zero(left));
            if (digits_converted(buffer, ends[first + i], values[first + i]) == 0) {
                steps.medium_tokens = static_cast<std::size_t>(popcount(taken & ((std::uint64_t{1} << i) - 1)));
                return first + i;
            }
        }
        steps.medium_tokens = static_cast<std::size_t>(popcount(taken));
    }
    // The rest one at a time, long or short: where lengths are mixed, going back to short_tokens at
    // every short token mispredicts a branch at each switch.
    for (; count < wanted; ++count) {
        if (digits_converted(buffer, ends[count], values[count]) == 0)
            return count;
    }
    return count;
}

ZELK_TARGET std::size_t tokens(const char* buffer, std::size_t pos, std::size_t end, std::size_t max,
                             std::int64_t* values, std::size_t* ends)
{
    Steps steps;
    return convert(buffer, pos, end, max, values, ends, steps);
}

ZELK_TARGET std::size_t tokens_by_step(const char* buffer, std::size_t pos, std::size_t end, std::size_t max,
                                       std::int64_t* values, std::size_t* ends, Steps* steps)
{
    *steps = {};
    return convert(buffer, pos, end, max, values, ends, *steps);
}
// ---- end of src/read/simd_stage2.hpp ----


// One compare per 64 bytes adds one per line feed to a byte of the count.
using LineCount = __m512i;
constexpr std::size_t kLineBytes = 64;

ZELK_TARGET inline __m512i add_line_feeds(__m512i count, const char* p)
{
    return _mm512_mask_add_epi8(count, _mm512_cmpeq_epi8_mask(load(p), _mm512_set1_epi8('\n')), count,
                                _mm512_set1_epi8(1));
}

ZELK_TARGET inline std::size_t sum_bytes(__m512i count)
{
    return static_cast<std::size_t>(_mm512_reduce_add_epi64(_mm512_sad_epu8(count, _mm512_setzero_si512())));
}

// ---- src/read/line_ends.hpp ----
// line_ends.hpp - how many line feeds a run of bytes holds, for every reader path.
//
// Written once and included by each path into its own namespace (so no
// #pragma once), after the path has defined ZELK_TARGET (its target attribute,
// or nothing), LineCount (a register of byte-wide counters), kLineBytes (how
// many bytes it covers), add_line_feeds(count, p) (one more per line feed among
// the kLineBytes bytes at p) and sum_bytes(count).
//
// Cost: one step of the path per kLineBytes bytes, and a sum per 255 steps,
// before a byte's counter could overflow. Tested: see read/paths.hpp.

#ifndef ZELK_TARGET
#error "read/line_ends.hpp: the including path defines ZELK_TARGET, LineCount, kLineBytes, add_line_feeds and sum_bytes first"
#endif

// How many of the `count` bytes at `bytes` are line feeds.
ZELK_TARGET std::size_t line_ends(const char* bytes, std::size_t count)
{
    std::size_t lines = 0;
    std::size_t i = 0;
    while (count - i >= kLineBytes) {
        const std::size_t stop = i + std::min((count - i) / kLineBytes, std::size_t{255}) * kLineBytes;
        LineCount counts{};
        for (; i < stop; i += kLineBytes)
            counts = add_line_feeds(counts, bytes + i);
        lines += sum_bytes(counts);
    }
    for (; i < count; ++i)
        lines += bytes[i] == '\n' ? 1 : 0;
    return lines;
}
// ---- end of src/read/line_ends.hpp ----

} // namespace
} // namespace zelk::scan::avx512_path

namespace zelk::scan {

constexpr Path avx512{"avx512", cpu::needs(ZELK_NEEDS), avx512_path::tokens, avx512_path::line_ends,
                      avx512_path::tokens_by_step};

} // namespace zelk::scan

#undef ZELK_TARGET
#undef ZELK_NEEDS

#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

#endif
// ---- end of src/read/path_avx512.cpp ----

// ---- src/read/path_portable.cpp ----
// read/path_portable.cpp - the reader's path for any processor: eight bytes at a
// time in 64-bit integers (SWAR), on either byte order.
//
// Cost: white space byte by byte, digits eight at a time with three
// multiplications per eight; line ends eight bytes at a time. Tested: see
// read/paths.hpp (on big-endian machines by the cross builds' tests).


namespace zelk::scan::portable_path {
namespace {

using u64 = std::uint64_t;

constexpr u64 kPowersOfTen[9] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000};

// Eight bytes with the first one lowest, whatever the byte order.
u64 load_first_lowest(const char* p)
{
    u64 w;
    std::memcpy(&w, p, 8);
    if constexpr (endian::native == endian::big)
        w = __builtin_bswap64(w);
    return w;
}

// How many of the eight bytes of w, first byte lowest, are ASCII digits before the first that is not.
// With t = byte ^ '0', a digit has t <= 9: neither t nor t + 0x76 reaches 0x80. A carry out of
// a byte can only disturb the bytes after it, never the first non-digit.
int leading_digits(u64 w)
{
    const u64 t = w ^ 0x3030303030303030U;
    const u64 not_digit = ((t + 0x7676767676767676U) | t) & 0x8080808080808080U;
    return not_digit == 0 ? 8 : countr_zero(not_digit) / 8;
}

// The value of the first n (<= 8) bytes of w, all digits: shifted to the top, the
// empty low bytes read as leading zeros, and three multiplications combine the
// digits pairwise into 2-, 4- and 8-digit numbers.
u64 digits_value(u64 w, int n)
{
    if (n == 0)
        return 0;
    w <<= 8 * (8 - n);
    w = ((w & 0x0F0F0F0F0F0F0F0FU) * 2561) >> 8;
    w = ((w & 0x00FF00FF00FF00FFU) * 6553601) >> 16;
    return ((w & 0x0000FFFF0000FFFFU) * 42949672960001U) >> 32;
}

// The digits at p (24 bytes readable): how many there are, with their value,
// or -1 for a run of 20 or more.
int leading_run(const char* p, u64& value)
{
    const u64 w0 = load_first_lowest(p);
    const int n0 = leading_digits(w0);
    if (n0 < 8) {
        value = digits_value(w0, n0);
        return n0;
    }
    const u64 w1 = load_first_lowest(p + 8);
    const int n1 = leading_digits(w1);
    if (n1 < 8) {
        value = digits_value(w0, 8) * kPowersOfTen[n1] + digits_value(w1, n1);
        return 8 + n1;
    }
    const u64 w2 = load_first_lowest(p + 16);
    const int n2 = leading_digits(w2);
    if (n2 > 3)
        return -1;
    value = (digits_value(w0, 8) * kPowersOfTen[8] + digits_value(w1, 8)) * kPowersOfTen[n2] + digits_value(w2, n2);
    return 16 + n2;
}

std::size_t tokens(const char* buffer, std::size_t pos, std::size_t end, std::size_t max, std::int64_t* values,
                   std::size_t* ends)
{
    std::size_t count = 0;
    for (; count < max; ++count) {
        while (pos < end && is_space(buffer[pos]))
            ++pos;
        if (pos >= end)
            break;
        const char first = buffer[pos];
        const std::size_t digits = pos + (first == '-' || first == '+' ? 1 : 0);
        u64 magnitude = 0;
        const int n = leading_run(buffer + digits, magnitude);
        const std::size_t after = digits + static_cast<std::size_t>(n);
        if (n <= 0 || after >= end || !is_space(buffer[after]) || !signed_value(magnitude, first == '-', values[count]))
            break;
        ends[count] = after;
        pos = after;
    }
    return count;
}

std::size_t tokens_by_step(const char* buffer, std::size_t pos, std::size_t end, std::size_t max,
                           std::int64_t* values, std::size_t* ends, Steps* steps)
{
    *steps = {};
    return tokens(buffer, pos, end, max, values, ends);
}

// Eight bytes at a time: a line feed is a zero byte of w ^ 0x0A..., and
// ((x & 0x7F) + 0x7F) | x has its top bit clear exactly for a zero byte x,
// with no carry between bytes.
using LineCount = u64;
constexpr std::size_t kLineBytes = 8;

inline u64 add_line_feeds(u64 count, const char* p)
{
    constexpr u64 kLow7 = 0x7F7F7F7F7F7F7F7FU;
    u64 w;
    std::memcpy(&w, p, 8);
    const u64 x = w ^ 0x0A0A0A0A0A0A0A0AU;
    return count + ((~(((x & kLow7) + kLow7) | x) >> 7) & 0x0101010101010101U);
}

inline std::size_t sum_bytes(u64 count)
{
    const u64 pairs = (count & 0x00FF00FF00FF00FFU) + ((count >> 8) & 0x00FF00FF00FF00FFU);
    return static_cast<std::size_t>((pairs * 0x0001000100010001U) >> 48);
}

#define ZELK_TARGET
// ---- src/read/line_ends.hpp ----
// line_ends.hpp - how many line feeds a run of bytes holds, for every reader path.
//
// Written once and included by each path into its own namespace (so no
// #pragma once), after the path has defined ZELK_TARGET (its target attribute,
// or nothing), LineCount (a register of byte-wide counters), kLineBytes (how
// many bytes it covers), add_line_feeds(count, p) (one more per line feed among
// the kLineBytes bytes at p) and sum_bytes(count).
//
// Cost: one step of the path per kLineBytes bytes, and a sum per 255 steps,
// before a byte's counter could overflow. Tested: see read/paths.hpp.

#ifndef ZELK_TARGET
#error "read/line_ends.hpp: the including path defines ZELK_TARGET, LineCount, kLineBytes, add_line_feeds and sum_bytes first"
#endif

// How many of the `count` bytes at `bytes` are line feeds.
ZELK_TARGET std::size_t line_ends(const char* bytes, std::size_t count)
{
    std::size_t lines = 0;
    std::size_t i = 0;
    while (count - i >= kLineBytes) {
        const std::size_t stop = i + std::min((count - i) / kLineBytes, std::size_t{255}) * kLineBytes;
        LineCount counts{};
        for (; i < stop; i += kLineBytes)
            counts = add_line_feeds(counts, bytes + i);
        lines += sum_bytes(counts);
    }
    for (; i < count; ++i)
        lines += bytes[i] == '\n' ? 1 : 0;
    return lines;
}
// ---- end of src/read/line_ends.hpp ----
#undef ZELK_TARGET

} // namespace
} // namespace zelk::scan::portable_path

namespace zelk::scan {

const Path portable{"portable", {}, portable_path::tokens, portable_path::line_ends, portable_path::tokens_by_step};

} // namespace zelk::scan
// ---- end of src/read/path_portable.cpp ----

// ---- src/read/path_sse2.cpp ----
// read/path_sse2.cpp - the reader's path for x86 processors with SSE2 (every
// x86-64 one): 16 bytes at a time.
//
// White space is found by compares into a bit mask, from which bit arithmetic
// gives where tokens end (stage 1, see tokens). A token of up to 7 digits is
// converted from the 8 bytes before its end in a 64-bit integer (SWAR: the
// bytes below its digits masked to leading zeros, three multiplications join
// the digits pairwise into 2-, 4- and 8-digit numbers); a longer one from a
// 32-byte window that ends at its last digit, so that every such token costs
// the same without a branch on its length: the bytes before the first digit
// are masked to leading zeros, a multiplication joins them into 2-digit
// numbers and multiply-adds into 4- and 8-digit ones. Tokens go two at a time,
// in two copies of the code (see convert).
//
// Cost: O(1) per token, whatever its length, and O(1) per 16 bytes of
// white-space and line-end masks; no memory of its own. Tested: see
// read/paths.hpp.

#if defined(__x86_64__) || defined(__i386__)

#include <algorithm>
#include <cstring>

#include <emmintrin.h>

// What the path needs of the processor, written once: its functions' target and the check that
// chooses it (cpu/features.hpp).
#define ZELK_NEEDS "sse2"
// On the functions, not the file: inline functions of shared headers must stay plain in this object.
#define ZELK_TARGET ZELK_TARGET_FOR(ZELK_NEEDS)

namespace zelk::scan::sse2_path {
namespace {

ZELK_TARGET inline __m128i load(const void* p) { return _mm_loadu_si128(static_cast<const __m128i*>(p)); }

ZELK_TARGET inline unsigned mask(__m128i bytes) { return static_cast<unsigned>(_mm_movemask_epi8(bytes)); }

// Bit i set where byte i is at most `top` above `low`.
ZELK_TARGET inline __m128i in_range(__m128i v, char low, char top)
{
    const __m128i t = _mm_sub_epi8(v, _mm_set1_epi8(low));
    return _mm_cmpeq_epi8(_mm_min_epu8(t, _mm_set1_epi8(top)), t);
}

ZELK_TARGET inline unsigned space_mask(__m128i v)
{
    return mask(_mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8(' ')), in_range(v, '\t', '\r' - '\t')));
}

ZELK_TARGET inline unsigned digit_mask(__m128i v) { return mask(in_range(v, '0', 9)); }

// The white-space bytes of the 64 at p, one bit each, the first lowest.
ZELK_TARGET inline std::uint64_t spaces64(const char* p)
{
    return std::uint64_t{space_mask(load(p))} | std::uint64_t{space_mask(load(p + 16))} << 16 |
           std::uint64_t{space_mask(load(p + 32))} << 32 | std::uint64_t{space_mask(load(p + 48))} << 48;
}

// The 8 bytes before p as a little-endian word: its last byte highest.
ZELK_TARGET inline std::uint64_t eight_before(const char* p)
{
    std::uint64_t w;
    std::memcpy(&w, p - 8, 8);
    return w;
}

// Where the 8 bytes of w are not ASCII digits: with t = byte ^ '0', a digit has t <= 9, so that
// (t & 0x7F) + 0x76 (which never carries out of its byte) reaches 0x80 only for the others.
ZELK_TARGET inline std::uint64_t not_digits(std::uint64_t w)
{
    const std::uint64_t t = w ^ 0x3030303030303030U;
    return (((t & 0x7F7F7F7F7F7F7F7FU) + 0x7676767676767676U) | t) & 0x8080808080808080U;
}

// The value of the n (1 to 7) digits at the top of w: the bytes below them masked to leading
// zeros, three multiplications join them pairwise into 2-, 4- and 8-digit numbers. (n is 0 for a
// token that is refused anyway; the shift must stay defined.)
ZELK_TARGET inline std::uint64_t short_value(std::uint64_t w, std::size_t n)
{
    w &= 0x0F0F0F0F0F0F0F0FU & ~std::uint64_t{0} << ((64 - 8 * n) % 64);
    w = (w * 2561) >> 8;
    w = ((w & 0x00FF00FF00FF00FFU) * 6553601) >> 16;
    return ((w & 0x0000FFFF0000FFFFU) * 42949672960001U) >> 32;
}

// The value of the last n (8 to 19) of the 32 bytes `high` (the first 16) and `low`, all digits.
ZELK_TARGET inline std::uint64_t long_value(__m128i high, __m128i low, std::size_t n)
{
    // The 32 bytes up to the last digit, its n digits as values and the rest zero.
    const __m128i zero = _mm_set1_epi8('0');
    const __m128i h = _mm_and_si128(_mm_sub_epi8(high, zero), load(kTail.data() + n));
    const __m128i l = _mm_and_si128(_mm_sub_epi8(low, zero), load(kTail.data() + n + 16));
    // Each 16-bit lane: ten times its first byte (the earlier digit) and its second.
    const __m128i first = _mm_set1_epi16(0x00FF);
    const __m128i ten = _mm_set1_epi16(10);
    const __m128i ph = _mm_add_epi16(_mm_mullo_epi16(_mm_and_si128(h, first), ten), _mm_srli_epi16(h, 8));
    const __m128i pl = _mm_add_epi16(_mm_mullo_epi16(_mm_and_si128(l, first), ten), _mm_srli_epi16(l, 8));
    const __m128i hundred = _mm_set1_epi32(0x00010064);
    // The four 8-digit numbers of the 32 bytes, then the first two and the last two joined.
    const __m128i eights =
        _mm_madd_epi16(_mm_packs_epi32(_mm_madd_epi16(ph, hundred), _mm_madd_epi16(pl, hundred)), _mm_set1_epi32(0x00012710));
    const __m128i halves = _mm_add_epi64(_mm_mul_epu32(eights, _mm_set1_epi64x(100000000)), _mm_srli_epi64(eights, 32));
    // At most 19 digits: the first 8 bytes are zero, and the first half is below 10^3.
    alignas(16) std::uint64_t part[2];
    _mm_store_si128(reinterpret_cast<__m128i*>(part), halves);
    return part[0] * 10000000000000000 + part[1];
}

// Converts the token that ends at buffer[end] into `value`: true if it is 1 to 19 digits after white
// space, or after a sign after white space, with a value in range. A token of up to 7 digits is
// converted from the word before its end, and counted in `from_word`.
ZELK_TARGET inline bool convert_one(const char* buffer, std::size_t end, std::int64_t& value, std::size_t& from_word)
{
    const std::uint64_t word = eight_before(buffer + end);
    const std::uint64_t others = not_digits(word);
    std::size_t n = static_cast<std::size_t>(countl_zero(others)) / 8;
    std::uint64_t magnitude = 0;
    bool by_word = false;
    if (__builtin_expect(others != 0, 1)) {
        magnitude = short_value(word, n);
        by_word = true;
    } else {
        const __m128i high = load(buffer + end - 32);
        const __m128i low = load(buffer + end - 16);
        n = static_cast<std::size_t>(countl_zero(~(digit_mask(high) | digit_mask(low) << 16)));
        magnitude = long_value(high, low, n);
    }
    // As a pointer: an index below 0 would wrap around.
    const char* const digits = buffer + end - n;
    const char below = digits[-1];
    const bool sign = below == '-' || below == '+';
    // White space below the digits, or below their sign (a sign is no white space), both bytes
    // loaded and tested without a branch on the sign: half the tokens of a file may have one, and
    // a branch there is mispredicted at every other token.
    const unsigned starts = unsigned{is_space(below)} | (unsigned{sign} & unsigned{is_space(digits[-2])});
    const bool decided = n - 1 <= 18 && starts != 0 && signed_value(magnitude, below == '-', value);
    from_word += by_word && decided ? 1 : 0;
    return decided;
}

// For read/simd_token_ends.hpp, without popcnt and tzcnt, which SSE2 does not promise: the bits
// counted by halves (GCC would call a function for std::popcount), and bsf, which leaves 0
// undefined, on a word with its top bit set, as std::countr_zero's test for 0 is a branch that is
// mispredicted at the end of every block.
ZELK_TARGET inline int bit_count(std::uint64_t bits)
{
    bits -= (bits >> 1) & 0x5555555555555555U;
    bits = (bits & 0x3333333333333333U) + ((bits >> 2) & 0x3333333333333333U);
    bits = (bits + (bits >> 4)) & 0x0F0F0F0F0F0F0F0FU;
    return static_cast<int>((bits * 0x0101010101010101U) >> 56);
}

ZELK_TARGET inline int lowest_bit(std::uint64_t bits) { return countr_zero(bits | std::uint64_t{1} << 63); }

// ---- src/read/simd_token_ends.hpp ----
// simd_token_ends.hpp - stage 1 of the SIMD reader paths: where the tokens end.
//
// Written once and included by each SIMD path into its own namespace (so no
// #pragma once), after the path has defined ZELK_TARGET, its target attribute;
// spaces64, the white-space mask of 64 bytes; and bit_count(bits) and
// lowest_bit(bits), the set bits of a 64-bit word and the index of its lowest
// one, which need not be right for 0 (popcnt and tzcnt where the path has
// them): the functions here are then compiled for that instruction set, as GCC
// does not inline target-specific intrinsics into a function without the
// target.
//
// Cost: a few instructions per 64 bytes and per token end. Tested: see
// read/paths.hpp.

#ifndef ZELK_TARGET
#error "read/simd_token_ends.hpp: the including path defines ZELK_TARGET, spaces64, bit_count and lowest_bit first"
#endif

// The positions of the set bits of `bits`, plus `at`, into out[0] on; how many. They are written
// four at a time whether there are so many or not (at most 3 entries past the last): a loop that
// stopped at the last one would be mispredicted once per block.
ZELK_TARGET inline std::size_t set_bit_positions(std::uint64_t bits, std::size_t at, std::size_t* out)
{
    const auto count = static_cast<std::size_t>(bit_count(bits));
    for (std::size_t written = 0; written < count; written += 4) {
#pragma GCC unroll 4
        for (std::size_t i = 0; i < 4; ++i) {
            out[written + i] = at + static_cast<std::size_t>(lowest_bit(bits));
            bits &= bits - 1;
        }
    }
    return count;
}

// Stage 1 asks for more ends while it holds fewer than kTokenBatch, and 64 bytes end at most 32
// tokens, which set_bit_positions writes four at a time: the ends array needs that much room.
static_assert(kSpans >= kTokenBatch - 1 + (32 + 3) / 4 * 4);

// Stage 1 finds where tokens end, 64 bytes at a time, from the white-space
// mask alone: at white space after a byte that is not (buffer[pos] counts as
// after white space). Stage 2 decides each token from the bytes before its
// end, independently of the others, up to the first one that it cannot: they
// must be digits, and below them white space, or a sign with white space
// below it. That holds for a token at buffer[pos] as well (the bytes before
// pos are looked at, not taken), as the reader leaves pos after white space,
// or at the byte after a token's digits, which is no digit; where the byte
// before a digit at pos is a digit or a sign all the same, the careful path
// reads the token.
// Returns how many ends (at most max) it wrote to `ends`, or 0 for a token at pos that the careful
// path must read.
ZELK_TARGET inline std::size_t token_ends(const char* buffer, std::size_t pos, std::size_t end, std::size_t max,
                                          std::size_t* ends)
{
    const char before = (buffer + pos)[-1];
    if (__builtin_expect(pos < end && is_digit(buffer[pos]) && (is_digit(before) || before == '-' || before == '+'), 0))
        return 0;
    std::size_t found = 0;
    std::uint64_t after_text = 0;
    for (std::size_t at = pos; at < end && found < max; at += 64) {
        std::uint64_t space = spaces64(buffer + at);
        // Bytes past the end are no one's.
        if (end - at < 64)
            space &= (std::uint64_t{1} << (end - at)) - 1;
        const std::uint64_t text = ~space;
        found += set_bit_positions(space & (text << 1 | after_text), at, ends + found);
        after_text = text >> 63;
    }
    return std::min(found, max);
}
// ---- end of src/read/simd_token_ends.hpp ----

// Stage 2 of the tokens that stage 1 (read/simd_token_ends.hpp) found; how many of them came
// from one word into `from_word`.
// Inlined into both functions below, so that `tokens` keeps no such count.
[[gnu::always_inline]] ZELK_TARGET inline std::size_t convert(const char* buffer, std::size_t pos, std::size_t end,
                                                              std::size_t max, std::int64_t* values, std::size_t* ends,
                                                              std::size_t& from_word)
{
    const std::size_t wanted = token_ends(buffer, pos, end, max, ends);
    std::size_t count = 0;
    // Two at a time, in two copies of convert_one: the bounds of a range, l and r, most often have the
    // same length, so that where lengths are mixed at random the branch between the two
    // conversions in the second copy follows the first, which the processor learns; in one copy it
    // is mispredicted at every other token.
    for (; wanted - count >= 2; count += 2) {
        if (!convert_one(buffer, ends[count], values[count], from_word))
            return count;
        if (!convert_one(buffer, ends[count + 1], values[count + 1], from_word))
            return count + 1;
    }
    while (count < wanted && convert_one(buffer, ends[count], values[count], from_word))
        ++count;
    return count;
}

ZELK_TARGET std::size_t tokens(const char* buffer, std::size_t pos, std::size_t end, std::size_t max,
                             std::int64_t* values, std::size_t* ends)
{
    std::size_t from_word = 0;
    return convert(buffer, pos, end, max, values, ends, from_word);
}

ZELK_TARGET std::size_t tokens_by_step(const char* buffer, std::size_t pos, std::size_t end, std::size_t max,
                                       std::int64_t* values, std::size_t* ends, Steps* steps)
{
    *steps = {};
    return convert(buffer, pos, end, max, values, ends, steps->short_tokens);
}

// One compare per 16 bytes adds one per line feed to a byte of the count.
using LineCount = __m128i;
constexpr std::size_t kLineBytes = 16;

ZELK_TARGET inline __m128i add_line_feeds(__m128i count, const char* p)
{
    return _mm_sub_epi8(count, _mm_cmpeq_epi8(load(p), _mm_set1_epi8('\n')));
}

ZELK_TARGET inline std::size_t sum_bytes(__m128i count)
{
    const __m128i sums = _mm_sad_epu8(count, _mm_setzero_si128());
    return static_cast<std::size_t>(_mm_cvtsi128_si32(sums)) +
           static_cast<std::size_t>(_mm_cvtsi128_si32(_mm_srli_si128(sums, 8)));
}

// ---- src/read/line_ends.hpp ----
// line_ends.hpp - how many line feeds a run of bytes holds, for every reader path.
//
// Written once and included by each path into its own namespace (so no
// #pragma once), after the path has defined ZELK_TARGET (its target attribute,
// or nothing), LineCount (a register of byte-wide counters), kLineBytes (how
// many bytes it covers), add_line_feeds(count, p) (one more per line feed among
// the kLineBytes bytes at p) and sum_bytes(count).
//
// Cost: one step of the path per kLineBytes bytes, and a sum per 255 steps,
// before a byte's counter could overflow. Tested: see read/paths.hpp.

#ifndef ZELK_TARGET
#error "read/line_ends.hpp: the including path defines ZELK_TARGET, LineCount, kLineBytes, add_line_feeds and sum_bytes first"
#endif

// How many of the `count` bytes at `bytes` are line feeds.
ZELK_TARGET std::size_t line_ends(const char* bytes, std::size_t count)
{
    std::size_t lines = 0;
    std::size_t i = 0;
    while (count - i >= kLineBytes) {
        const std::size_t stop = i + std::min((count - i) / kLineBytes, std::size_t{255}) * kLineBytes;
        LineCount counts{};
        for (; i < stop; i += kLineBytes)
            counts = add_line_feeds(counts, bytes + i);
        lines += sum_bytes(counts);
    }
    for (; i < count; ++i)
        lines += bytes[i] == '\n' ? 1 : 0;
    return lines;
}
// ---- end of src/read/line_ends.hpp ----

} // namespace
} // namespace zelk::scan::sse2_path

namespace zelk::scan {

constexpr Path sse2{"sse2", cpu::needs(ZELK_NEEDS), sse2_path::tokens, sse2_path::line_ends, sse2_path::tokens_by_step};

} // namespace zelk::scan

#undef ZELK_TARGET
#undef ZELK_NEEDS

#endif
// ---- end of src/read/path_sse2.cpp ----

// ---- src/read/paths.cpp ----
// read/paths.cpp - the reader's paths, fastest first, and which of them this processor runs.
//
// Cost: a few cpuid queries, once. Tested: tests/reader_test.cpp (every path
// listed here against the portable one), tests/reader_path_test.cpp (the choice).


namespace zelk::scan {
namespace path_table {
namespace {

// Fastest first, as every path forced through the whole run measured it on each shape of
// bench/e2e.sh (bench/paths.sh; the figures in docs/performance.md).
auto& registry()
{
    static cpu::PathRegistry paths{std::array{
#if defined(__x86_64__) || defined(__i386__)
        &avx512, &avx2, &sse2,
#endif
        &portable}};
    return paths;
}

} // namespace
} // namespace path_table

span<const Path* const> every() { return path_table::registry().every(); }

span<const Path* const> available() { return path_table::registry().available(); }

const Path& chosen() { return path_table::registry().chosen(); }

void choose_for_tests(const Path& path) { path_table::registry().choose(path); }

} // namespace zelk::scan
// ---- end of src/read/paths.cpp ----

// ---- src/read/reader.cpp ----
// reader.cpp - block reading, the careful path, line ends and the faults.
//
// Cost and tests: see reader.hpp.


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
// ---- end of src/read/reader.cpp ----

// ---- src/run.cpp ----
// run.cpp - the steps of a run, in order.
//
// Cost and tests: see run.hpp.



namespace zelk {
namespace running {
namespace {

// Queries read before their answers are written: one group of ranges, whose
// look-ups overlap (count/range_group.hpp), few enough to keep memory constant.
constexpr std::size_t kQueryBatch = RangeGroup::kMost;

// Reads k, then the queries in batches of a fixed size, each batch answered
// and written before the next is read. A batch stops at query k, so nothing
// after its last integer is read. A faulty query ends its batch early: the
// queries before it are still answered and written. Its fault came first, so
// it is reported first and decides the status; a failure to write those
// answers is reported after it.
void answer_queries(Reader& in, std::int64_t a, std::int64_t b, LineWriter& out, Report& report)
{
    const std::int64_t k = in.read_last(Field::k(), Width::i32);
    if (k <= 0)
        return;
    in.expect_separator();
    const DivisorSet divisors{common_divisor(a, b), static_cast<std::uint64_t>(k)};
    std::array<std::int64_t, 2 * kQueryBatch> bounds;
    std::array<std::uint64_t, kQueryBatch> counts;
    std::size_t n = 0;
    const auto answer = [&] {
        divisors.count(span{bounds}.first(2 * n), counts);
        out.put(span{counts}.first(n));
    };
    for (std::int64_t first = 1; first <= k; first += static_cast<std::int64_t>(n)) {
        const auto size = static_cast<std::size_t>(std::min(static_cast<std::int64_t>(kQueryBatch), k - first + 1));
        const bool ends_at_k = first + static_cast<std::int64_t>(size) - 1 == k;
        std::exception_ptr fault; // a faulty token, or a buffer that could not grow
        try {
            in.read_bounds(static_cast<std::int32_t>(first), span{bounds}.first(2 * size),
                           ends_at_k ? AfterLast::anything : AfterLast::separator);
        } catch (...) {
            fault = std::current_exception();
        }
        if (fault) {
            // The queries read whole before it are still answered, after the fault is told.
            n = in.bounds_read() / 2;
            report.attempt([&] { std::rethrow_exception(fault); });
            report.attempt(answer);
            return;
        }
        n = size;
        answer();
    }
}

} // namespace
} // namespace running

int run(Source& fin, Sink& fout, Sink& console, Sink& errors)
{
    Report report{errors};
    std::optional<Reader> in;
    std::optional<LineWriter> out;
    std::int64_t a = 0;
    std::int64_t b = 0;
    // Nothing is read while a standard stream is one of the run's files. zelk.out is created only
    // once both values are known to be good and the reader's and the writer's blocks are in hand.
    const bool started = report.attempt([&] {
        fout.prepare();
        in.emplace(fin);
        out.emplace(fout);
        a = in->read(Field::a());
        b = in->read(Field::b());
        if (a > b)
            std::swap(a, b);
        fout.open();
    });
    if (!started)
        return report.status();

    // A lost console line is reported, but the answers are still wanted in zelk.out.
    report.attempt([&] { console.write(console_line(a, b)); });
    // A fault in a query stops the reading; the answers before it are kept.
    report.attempt([&] { running::answer_queries(*in, a, b, *out, report); });
    report.attempt([&] {
        fin.close();
        out->close();
    });
    return report.status();
}

} // namespace zelk
// ---- end of src/run.cpp ----

// ---- src/main.cpp ----
// main.cpp - main: the standard streams made safe, the files by their fixed names, then the run.
//
// zelk-80 reads two values and a list of ranges from zelk.in, prints the two
// values (the smaller first) on standard output, and writes to zelk.out, one
// line per range, how many integers in it divide both values. Arguments and
// the environment are ignored.
//
// Cost: see run.hpp. Tested: tests/e2e_test.cpp runs this program, built by CMake and as the one
// source file (zelk-80.cpp, made from src/ by scripts/one_file.py).


int main()
{
    zelk::settle_heap();             // before the first allocation of the run
    zelk::settle_standard_streams(); // before any file can take a standard descriptor's number
    zelk::InputFile fin{"zelk.in"};
    zelk::StandardStream console{stdout, "standard output"};
    zelk::StandardStream errors{stderr, "standard error"};
    // Checked against the other three before anything is read, created by the run once a and b are read.
    zelk::OutputFile fout{"zelk.out", fin, console, errors};
    return zelk::run(fin, fout, console, errors);
}
// ---- end of src/main.cpp ----

#endif // the guard of compat.hpp

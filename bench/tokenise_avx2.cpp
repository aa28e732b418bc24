// tokenise_avx2.cpp - end-to-end comparator: a bare AVX2 tokeniser that writes.
//
// What one core can do with zelk.in at best, without any of zelk-80's checks:
// read(2) in 256 KiB blocks, find the tokens 64 bytes at a time with AVX2
// (a byte above ' ' is part of one), convert each with eight digits per step,
// and for every pair format one short number (|r - l| mod 200000) into a block
// that goes to a truncated zelk.out by write(2). No validation, no positions,
// no divisors. Exits with status 77, writing nothing, where the processor
// lacks AVX2, and bench/e2e.sh then leaves it out.
//
// Cost: O(1) per byte; memory is the two blocks. Not a test: never run by ctest.
#include <immintrin.h>

#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace {

using u64 = std::uint64_t;

constexpr std::size_t kBlock = 1 << 18;
constexpr std::size_t kPad = 64; // blanks after the data, so that every load may run past it

// Bit i set where byte i of the 64 is part of a token.
__attribute__((target("avx2"))) u64 token_bytes(const char* p)
{
    const __m256i blank = _mm256_set1_epi8(' ');
    const __m256i lo = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    const __m256i hi = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32));
    const auto lo_bits = static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpgt_epi8(lo, blank)));
    const auto hi_bits = static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpgt_epi8(hi, blank)));
    return u64{lo_bits} | u64{hi_bits} << 32;
}

int leading_digits(u64 w)
{
    const u64 t = w ^ 0x3030303030303030U;
    const u64 not_digit = ((t + 0x7676767676767676U) | t) & 0x8080808080808080U;
    return not_digit == 0 ? 8 : std::countr_zero(not_digit) / 8;
}

u64 digits_value(u64 w, int n)
{
    if (n == 0)
        return 0;
    w <<= 8 * (8 - n);
    w = ((w & 0x0F0F0F0F0F0F0F0FU) * 2561) >> 8;
    w = ((w & 0x00FF00FF00FF00FFU) * 6553601) >> 16;
    return ((w & 0x0000FFFF0000FFFFU) * 42949672960001U) >> 32;
}

constexpr u64 kTens[9] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000};

// The integer at p: an optional '-' and up to 24 digits (19 are meaningful).
std::int64_t parse(const char* p)
{
    const bool negative = *p == '-';
    p += negative ? 1 : 0;
    u64 value = 0, w;
    for (int word = 0; word < 3; ++word, p += 8) {
        std::memcpy(&w, p, 8);
        const int n = leading_digits(w);
        value = value * kTens[n] + digits_value(w, n);
        if (n < 8)
            break;
    }
    return static_cast<std::int64_t>(negative ? 0 - value : value);
}

struct Output {
    int fd;
    char block[kBlock + 32];
    std::size_t used = 0;

    // v < 10^6, two digits per step.
    void put(u64 v)
    {
        static constexpr auto pairs = [] {
            struct { char c[200]; } t{};
            for (int i = 0; i < 100; ++i) {
                t.c[2 * i] = static_cast<char>('0' + i / 10);
                t.c[2 * i + 1] = static_cast<char>('0' + i % 10);
            }
            return t;
        }();
        char digits[16];
        char* const end = digits + 8;
        char* p = end;
        for (; v >= 100; v /= 100)
            std::memcpy(p -= 2, &pairs.c[2 * (v % 100)], 2);
        if (v >= 10)
            std::memcpy(p -= 2, &pairs.c[2 * v], 2);
        else
            *--p = static_cast<char>('0' + v);
        std::memcpy(block + used, p, 8);
        used += static_cast<std::size_t>(end - p);
        block[used++] = '\n';
        if (used >= kBlock)
            flush();
    }
    void flush()
    {
        if (write(fd, block, used) != static_cast<ssize_t>(used))
            std::perror("tokenise_avx2: zelk.out");
        used = 0;
    }
};

struct Tokens {
    Output& out;
    long seen = 0; // tokens so far: a, b and k come first, then l and r by turns
    std::int64_t l = 0;

    void take(const char* p)
    {
        const std::int64_t value = parse(p);
        if (++seen > 3) {
            if (seen % 2 == 0) {
                l = value;
            } else {
                const u64 d = static_cast<u64>(value) - static_cast<u64>(l);
                out.put((static_cast<std::int64_t>(d) < 0 ? 0 - d : d) % 200000);
            }
        }
    }
};

} // namespace

int main(int argc, char** argv)
{
    if (!__builtin_cpu_supports("avx2")) {
        std::fprintf(stderr, "tokenise_avx2: this processor has no AVX2; skipped\n");
        return 77;
    }
    const int in = open(argc > 1 ? argv[1] : "zelk.in", O_RDONLY);
    static Output out;
    out.fd = open("zelk.out", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || out.fd < 0) {
        std::perror("tokenise_avx2");
        return 2;
    }
    static char buffer[kBlock + kPad];
    Tokens tokens{out};
    std::size_t kept = 0; // the unfinished token at the end of the previous block, moved to the front
    for (bool more = true; more;) {
        const ssize_t n = read(in, buffer + kept, kBlock - kept);
        more = n > 0;
        std::size_t end = kept + static_cast<std::size_t>(more ? n : 0);
        std::memset(buffer + end, ' ', kPad);
        // Up to the last blank only, unless the input has ended: a token may go on in the next block.
        std::size_t complete = end;
        if (more)
            while (complete > 0 && static_cast<unsigned char>(buffer[complete - 1]) > ' ')
                --complete;
        u64 previous = 0; // the last bit of the 64 before, as a carry into the next
        for (std::size_t at = 0; at < complete; at += 64) {
            u64 bits = token_bytes(buffer + at);
            if (complete - at < 64)
                bits &= (u64{1} << (complete - at)) - 1;
            u64 starts = bits & ~(bits << 1 | previous);
            previous = bits >> 63;
            for (; starts != 0; starts &= starts - 1)
                tokens.take(buffer + at + static_cast<std::size_t>(std::countr_zero(starts)));
        }
        kept = end - complete;
        std::memmove(buffer, buffer + complete, kept);
    }
    out.flush();
    close(out.fd);
    close(in);
    return 0;
}

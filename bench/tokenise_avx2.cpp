// tokenise_avx2.cpp - end-to-end comparator: a bare AVX2 tokeniser that writes.
//
// What one core can do with zelk.in at best, without any of zelk-80's checks:
// read(2) in 256 KiB blocks, find the tokens 64 bytes at a time with AVX2
// (a byte above ' ' is part of one), convert each without branches, eight digits per step,
// and for every pair format one short number (|r - l| mod 200000) into a block
// that goes to a truncated zelk.out by write(2). No validation, no positions,
// no divisors. Exits with status 77, writing nothing, where the processor
// lacks AVX2, and bench/e2e.sh then leaves it out.
//
// Prints its tokens per second to standard error.
//
// Cost: O(1) per byte; memory is the two blocks. Not a test: never run by ctest.
#include <immintrin.h>

#include <algorithm>
#include <bit>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace {

using u64 = std::uint64_t;

// Everything that runs per byte or per token is compiled for AVX2 (and the bit instructions that come
// with it), so that it inlines into one loop; main checks for AVX2 before it calls any of it.
#define ZELK_AVX2 __attribute__((target("avx2,bmi,bmi2,lzcnt,popcnt")))

constexpr std::size_t kBlock = 1 << 18;
static_assert(std::endian::native == std::endian::little, "x86 only");
constexpr std::size_t kPad = 64; // blanks before and after the data, so that every load may run past it

// Bit i set where byte i of the 64 is part of a token.
ZELK_AVX2 u64 token_bytes(const char* p)
{
    const __m256i blank = _mm256_set1_epi8(' ');
    const __m256i lo = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    const __m256i hi = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32));
    const auto lo_bits = static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpgt_epi8(lo, blank)));
    const auto hi_bits = static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpgt_epi8(hi, blank)));
    return u64{lo_bits} | u64{hi_bits} << 32;
}

// The value of the eight digit bytes of w whose lowest (first in memory) is the most significant:
// pairs, then quadruples, then the eight combined by three multiplications.
ZELK_AVX2 u64 eight_value(u64 w)
{
    w = ((w & 0x0F0F0F0F0F0F0F0FU) * 2561) >> 8;
    w = ((w & 0x00FF00FF00FF00FFU) * 6553601) >> 16;
    return ((w & 0x0000FFFF0000FFFFU) * 42949672960001U) >> 32;
}

// The integer at p, an optional '-' and at most 19 digits, without branches: its
// length from the token mask at p, then three words that end where it ends, with
// the bytes before its digits masked out.
ZELK_AVX2 std::int64_t parse(const char* p)
{
    const auto length = static_cast<unsigned>(std::countr_one(token_bytes(p)));
    const unsigned negative = *p == '-' ? 1 : 0;
    const unsigned digits = length - negative;
    const char* end = p + length;
    u64 value = 0;
    for (unsigned word = 0; word < 3; ++word) {
        u64 w;
        std::memcpy(&w, end - 24 + 8 * word, 8);
        const unsigned after = 16 - 8 * word; // digits of the token after this word
        const unsigned kept = digits > after ? std::min(digits - after, 8U) : 0;
        const u64 mask = kept == 0 ? 0 : ~u64{0} << (64 - 8 * kept);
        value = value * 100000000 + eight_value((w & mask) ^ (0x3030303030303030U & mask));
    }
    return static_cast<std::int64_t>(negative ? 0 - value : value);
}

// v < 10^6 at out and a line end; returns the end of the line. Three pairs from a table,
// put together in a register, the leading zeros shifted out: no branch on the length.
ZELK_AVX2 char* put(u64 v, char* out)
{
    static constexpr auto pairs = [] {
        struct {
            std::uint16_t pair[100];
        } t{};
        for (int i = 0; i < 100; ++i)
            t.pair[i] = static_cast<std::uint16_t>(('0' + i / 10) | ('0' + i % 10) << 8);
        return t;
    }();
    const auto length = static_cast<unsigned>(1 + (v >= 10) + (v >= 100) + (v >= 1000) + (v >= 10000) + (v >= 100000));
    const u64 low = v % 10000;
    u64 digits = u64{pairs.pair[v / 10000]} | u64{pairs.pair[low / 100]} << 16 | u64{pairs.pair[low % 100]} << 32;
    digits = digits >> (8 * (6 - length)) | u64{'\n'} << (8 * length);
    std::memcpy(out, &digits, 8);
    return out + length + 1;
}

void write_all(int fd, const char* block, std::size_t size)
{
    if (write(fd, block, size) != static_cast<ssize_t>(size))
        std::perror("tokenise_avx2: zelk.out");
}

// Returns how many tokens it read.
ZELK_AVX2 long tokenise(int in, int out)
{
    static char padded[kPad + kBlock + kPad];
    char* const buffer = padded + kPad;
    std::memset(padded, ' ', kPad);
    static char block[kBlock + 32];
    // Kept in locals, which no store through a char pointer can change, so that they stay in registers.
    char* line = block;
    long seen = 0; // tokens so far: a, b and k come first, then l and r by turns
    std::int64_t l = 0;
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
            for (; starts != 0; starts &= starts - 1) {
                const std::int64_t value = parse(buffer + at + static_cast<std::size_t>(std::countr_zero(starts)));
                if (++seen <= 3)
                    continue;
                if (seen % 2 == 0) {
                    l = value;
                    continue;
                }
                const u64 d = static_cast<u64>(value) - static_cast<u64>(l);
                line = put((static_cast<std::int64_t>(d) < 0 ? 0 - d : d) % 200000, line);
                if (line >= block + kBlock) {
                    write_all(out, block, static_cast<std::size_t>(line - block));
                    line = block;
                }
            }
        }
        kept = end - complete;
        std::memmove(buffer, buffer + complete, kept);
    }
    write_all(out, block, static_cast<std::size_t>(line - block));
    return seen;
}

} // namespace

int main(int argc, char** argv)
{
    if (!__builtin_cpu_supports("avx2")) {
        std::fprintf(stderr, "tokenise_avx2: this processor has no AVX2; skipped\n");
        return 77;
    }
    const int in = open(argc > 1 ? argv[1] : "zelk.in", O_RDONLY);
    const int out = open("zelk.out", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || out < 0) {
        std::perror("tokenise_avx2");
        return 2;
    }
    const auto start = std::chrono::steady_clock::now();
    const long tokens = tokenise(in, out);
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    std::fprintf(stderr, "tokenise_avx2: %ld tokens, %.0f million per second\n", tokens,
                 static_cast<double>(tokens) / took.count() / 1e6);
    close(out);
    close(in);
    return 0;
}

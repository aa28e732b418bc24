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

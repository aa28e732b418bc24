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
#pragma once

#include "compat.hpp"
#include "cpu/features.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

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

// reader_paths.hpp - the reader's inner loops, one set per instruction set.
//
// A path finds the next tokens in the reader's buffer and converts them, but
// only those that the buffered bytes alone decide: optional white space, an
// optional sign, 1 to 19 digits and a white-space byte after them, all before
// the buffer's end. It stops at the first token that is anything else (one
// that needs a refill, a fault, a glued byte, a long run of digits) and
// leaves that to the reader's careful byte-by-byte code, which is the same
// for every path, so the messages cannot differ between paths. Tokens come
// in batches: the SIMD paths first find every token's start in a block with
// masks, then convert each one apart from the others, so that the processor
// overlaps them. A path also counts line ends, which the reader needs only
// for messages.
//
// The paths: portable (reader_portable.cpp, SWAR, any processor and byte
// order), SSE2 and AVX2 (reader_sse2.cpp, reader_avx2.cpp, x86 only). The
// best one the processor supports is chosen once, at the first Reader.
//
// Cost: each token costs a few dozen instructions; line ends cost well under
// a cycle per byte, once per byte. Tested: tests/reader_test.cpp runs every
// path the machine has on the same inputs and compares all they produce; the
// fuzz target does the same on its inputs.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace zelk::scan {

// A path may load this many bytes before the buffer and after its end (the
// buffer has that much padding on both sides); what it finds there never
// decides anything.
constexpr std::size_t kPadding = 64;

struct Token {
    std::uint64_t magnitude;
    std::size_t start; // its first byte
    std::size_t end;   // the white-space byte after its digits
    bool negative;
};

// How many tokens a path is asked for at once.
constexpr std::size_t kBatch = 64;

struct Path {
    std::string_view name;
    // Up to kBatch tokens from buffer[pos] on (white space or a token's first
    // byte), in order, as far as the bytes buffer[pos, end) decide them; how many.
    std::size_t (*tokens)(const char* buffer, std::size_t pos, std::size_t end, Token* tokens);
    // How many of the `count` bytes at `bytes` are line feeds.
    std::size_t (*line_ends)(const char* bytes, std::size_t count);
};

extern const Path portable;
#if defined(__x86_64__) || defined(__i386__)
extern const Path sse2;
extern const Path avx2;
#endif

// The paths this processor supports, fastest first; the portable one is last.
std::span<const Path* const> available();

// The path that new Readers use: the fastest, unless a test or the fuzz target chose another.
const Path& chosen();
void choose(const Path& path);

inline constexpr std::array<bool, 256> kSpace = [] {
    std::array<bool, 256> table{};
    for (const char c : std::string_view{" \n\t\r\v\f"})
        table[static_cast<unsigned char>(c)] = true;
    return table;
}();

inline bool is_space(char c) { return kSpace[static_cast<unsigned char>(c)]; }

// Byte i of this is 0 for i < 32, else 0xFF: the 32 bytes from kTail + n keep the last n of a 32-byte window.
alignas(64) inline constexpr std::array<unsigned char, 64> kTail = [] {
    std::array<unsigned char, 64> table{};
    for (std::size_t i = 32; i < 64; ++i)
        table[i] = 0xFF;
    return table;
}();

} // namespace zelk::scan

// sum_loop.cpp - end-to-end comparator: a plain scalar loop that parses zelk.in.
//
// read(2) in 4 MiB blocks, and every integer of them converted, its sign and
// its digits (value * 10 + digit, a byte at a time, the sign applied at its
// end), with no check of any kind: no range, no token rules, no line count.
// The sum of all the integers is printed at the end, so that the compiler
// cannot drop the work, and nothing else is written: no answers, no zelk.out.
// As tight as plain scalar C++ went here (no SIMD, no words of several bytes
// at once): one pass over each block, with a sentinel byte after it, so that
// the loop has one bound check a byte and no state but the token's value and
// sign; a token that the block's end cuts is moved to the front and read
// whole with the next block. Tried and slower on this machine (the figures in
// docs/performance.md): a loop over each token's digits (1.10-1.15 times this
// one's time), masks in place of the conditions (twice as long on wide bounds,
// a longer chain per digit, though 0.76 of it on small tiny), the state
// carried from block to block instead of the cut token (1.01-1.10).
// bench/e2e.sh times zelk-80 against it, built with -O2
// (bench/CMakeLists.txt). On Windows (bench/wine.sh builds it with MinGW-w64
// -O2) it reads in binary mode, or with --text in the C runtime's text mode,
// which drops the CR of CR LF and stops at Ctrl-Z through a pass of its own
// over each block.
//
// Cost: O(1) per byte; memory is the block (4 MiB). Not a test: never run by ctest.
#include <cstdint>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#if defined(_WIN32)
#include <io.h>
#else
#include <unistd.h>
#endif

namespace {

constexpr std::size_t kBlock = std::size_t{4} << 20;
// The most bytes of a cut token that are kept for the next block; a longer run of digits is
// taken as it is cut.
constexpr std::size_t kKept = 64;

bool in_token(unsigned char c) { return static_cast<unsigned>(c - '0') <= 9 || c == '-'; }

// The sum of the integers of bytes[0, size), where bytes[size] is a byte that no token holds: a
// byte at a time, each byte after a token adding the token's value with its sign.
std::uint64_t sum_of(const unsigned char* p, std::size_t size)
{
    const unsigned char* const stop = p + size;
    std::uint64_t sum = 0, value = 0, negative = 0;
    for (; p <= stop; ++p) {
        const unsigned c = *p;
        const unsigned digit = c - '0';
        const bool is_digit = digit <= 9;
        const std::uint64_t ended = is_digit ? 0 : value;
        sum += (ended ^ negative) - negative;
        negative = c == '-' ? ~std::uint64_t{0} : is_digit ? negative : 0;
        value = is_digit ? value * 10 + digit : 0;
    }
    return sum;
}

} // namespace

int main(int argc, char** argv)
{
#if defined(_WIN32)
    const bool text = argc > 1 && std::strcmp(argv[1], "--text") == 0;
    const int fd = _open("zelk.in", _O_RDONLY | (text ? _O_TEXT : _O_BINARY));
#else
    const int fd = open(argc > 1 ? argv[1] : "zelk.in", O_RDONLY);
#endif
    if (fd < 0) {
        std::perror("sum_loop: zelk.in");
        return 2;
    }
    static unsigned char buffer[kKept + kBlock + 1];
    std::uint64_t sum = 0;
    std::size_t kept = 0;
    for (;;) {
        const auto n = read(fd, buffer + kept, kBlock);
        const std::size_t size = kept + (n > 0 ? static_cast<std::size_t>(n) : 0);
        // Up to the last byte that no token holds, the rest perhaps cut by the block's end; all at
        // the end of the file.
        std::size_t end = size;
        if (n > 0) {
            while (end > 0 && size - end < kKept && in_token(buffer[end - 1]))
                --end;
            if (end == 0 || size - end == kKept)
                end = size;
        }
        // A byte that ends the last token, in place of the first one kept for the next block.
        const unsigned char first = buffer[end];
        buffer[end] = ' ';
        sum += sum_of(buffer, end);
        buffer[end] = first;
        if (n <= 0)
            break;
        kept = size - end;
        std::memmove(buffer, buffer + end, kept);
    }
    std::printf("%llu\n", static_cast<unsigned long long>(sum));
    close(fd);
    return 0;
}

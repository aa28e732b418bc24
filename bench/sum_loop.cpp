// sum_loop.cpp - end-to-end comparator: the plainest loop that reads zelk.in.
//
// read(2) in 256 KiB blocks, value = value * 10 + digit byte by byte, and the
// sum of all the integers printed at the end: no checks, no answers, nothing
// written but the sum. bench/e2e.sh times zelk-80 against it, built with -O2
// (bench/CMakeLists.txt). On Windows (bench/wine.sh builds it with MinGW-w64
// -O2) it reads in binary mode, or with --text in the C runtime's text mode,
// which drops the CR of CR LF and stops at Ctrl-Z through a pass of its own
// over each block.
//
// Cost: O(1) per byte; memory is the block. Not a test: never run by ctest.
#include <cstdint>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#if defined(_WIN32)
#include <io.h>
#else
#include <unistd.h>
#endif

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
    static char block[1 << 18];
    std::uint64_t sum = 0, value = 0;
    bool negative = false, in_number = false;
    for (int n; (n = static_cast<int>(read(fd, block, sizeof block))) > 0;) {
        for (int i = 0; i < n; ++i) {
            const unsigned char c = static_cast<unsigned char>(block[i]);
            if (static_cast<unsigned>(c - '0') < 10U) {
                value = value * 10 + (c - '0');
                in_number = true;
            } else if (c == '-') {
                negative = true;
            } else if (in_number) {
                sum += negative ? 0 - value : value;
                value = 0;
                negative = in_number = false;
            }
        }
    }
    sum += negative ? 0 - value : value;
    std::printf("%llu\n", static_cast<unsigned long long>(sum));
    close(fd);
    return 0;
}

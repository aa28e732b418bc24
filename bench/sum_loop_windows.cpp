// sum_loop_windows.cpp - end-to-end comparator on Windows: sum_loop.cpp's loop
// over the C runtime's _read.
//
// The same plain loop as bench/sum_loop.cpp (256 KiB blocks, value = value *
// 10 + digit byte by byte, the sum printed at the end), reading zelk.in in
// binary mode, or with --text in the runtime's text mode, which drops the CR
// of CR LF and stops at Ctrl-Z through a pass of its own over each block.
// bench/wine.sh builds it with MinGW-w64 -O2 and times zelk-80.exe against both.
//
// Cost: O(1) per byte; memory is the block. Not a test: never run by ctest.
#include <cstdint>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <io.h>

int main(int argc, char** argv)
{
    const bool text = argc > 1 && std::strcmp(argv[1], "--text") == 0;
    const int fd = _open("zelk.in", _O_RDONLY | (text ? _O_TEXT : _O_BINARY));
    if (fd < 0) {
        std::perror("sum_loop_windows: zelk.in");
        return 2;
    }
    static char block[1 << 18];
    std::uint64_t sum = 0, value = 0;
    bool negative = false, in_number = false;
    for (int n; (n = _read(fd, block, sizeof block)) > 0;) {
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
    _close(fd);
    return 0;
}

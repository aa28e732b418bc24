// sum_loop.cpp - end-to-end comparator: the plainest loop that reads zelk.in.
//
// read(2) in 256 KiB blocks, value = value * 10 + digit byte by byte, and the
// sum of all the integers printed at the end: no checks, no answers, nothing
// written but the sum. bench/e2e.sh times zelk-80 against it; built with -O2
// (bench/CMakeLists.txt) as the figures were.
//
// Cost: O(1) per byte; memory is the block. Not a test: never run by ctest.
#include <cstdint>
#include <cstdio>

#include <fcntl.h>
#include <unistd.h>

int main(int argc, char** argv)
{
    const int fd = open(argc > 1 ? argv[1] : "zelk.in", O_RDONLY);
    if (fd < 0) {
        std::perror("sum_loop: zelk.in");
        return 2;
    }
    static char block[1 << 18];
    std::uint64_t sum = 0, value = 0;
    bool negative = false, in_number = false;
    for (ssize_t n; (n = read(fd, block, sizeof block)) > 0;) {
        for (ssize_t i = 0; i < n; ++i) {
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

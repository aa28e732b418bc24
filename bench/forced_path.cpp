// forced_path.cpp - zelk-80 with its reader path forced: the whole run of
// src/main.cpp, reading with the path named by the one argument (portable,
// sse2, avx2, avx512) through the program's own scan::choose_for_tests,
// instead of the fastest one the processor has.
//
// For bench/paths.sh, which times every path the processor has against the
// portable one on the same files. Exits with status 77, writing nothing, where
// the processor lacks the path (or the name is none of them), and with 64
// without exactly one argument.
//
// Cost: that of zelk-80. Not a test: never run by ctest.
#include "io/files.hpp"
#include "io/launch.hpp"
#include "read/paths.hpp"
#include "run.hpp"

#include <cstdio>
#include <string_view>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: forced_path portable|sse2|avx2|avx512\n");
        return 64;
    }
    const std::string_view name{argv[1]};
    const zelk::scan::Path* forced = nullptr;
    for (const zelk::scan::Path* path : zelk::scan::available())
        forced = path->name == name ? path : forced;
    if (forced == nullptr) {
        std::fprintf(stderr, "forced_path: this processor has no %s path\n", argv[1]);
        return 77;
    }
    zelk::scan::choose_for_tests(*forced);

    // As src/main.cpp does (the list of paths above is made before settle_heap: it tunes only how
    // the heap grows, not what is allocated).
    zelk::settle_heap();
    zelk::settle_standard_streams();
    zelk::InputFile fin{"zelk.in"};
    zelk::StandardStream console{stdout, "standard output"};
    zelk::StandardStream errors{stderr, "standard error"};
    zelk::OutputFile fout{"zelk.out", fin, console, errors};
    return zelk::run(fin, fout, console, errors);
}

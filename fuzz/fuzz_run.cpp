// fuzz_run.cpp - libFuzzer target: the whole run, in process, on any bytes as zelk.in.
//
// Needs no outside oracle. For every input it checks that
//  - the run ends with status 0 and nothing on standard error, or with status
//    1 and exactly one message line (in memory nothing can fail to be written,
//    so status 2 is itself a finding);
//  - on success zelk.out has exactly k lines, and every query whose range is
//    at most 10^4 wide has the count that a direct scan of the range gives;
//  - the run is deterministic and does not depend on how the input arrives:
//    a second run fed in 7-byte reads gives the same output;
//  - nor on the reader's path: a run on each other path the machine has
//    (read/paths.hpp) gives the same output too.
// Sanitizers (address, undefined) turn any undefined behaviour into a crash.
//
// Cost per input: linear in its size, plus one factorisation and at most
// 10^4 remainders per checked query. Run: see docs/soundness.md, "Fuzzing".
#include "count/divisors.hpp"
#include "read/reader.hpp"
#include "read/paths.hpp"
#include "run.hpp"

#include "memory_streams.hpp"
#include "reference_math.hpp"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

using zelk::testing::MemorySink;
using zelk::testing::MemorySource;

struct Outcome {
    int status;
    std::string console, zelk_out, errors;
};

Outcome run_on(const std::string& input, std::size_t chunk)
{
    MemorySource fin{input, chunk};
    MemorySink fout, console{"standard output"}, errors{"standard error"};
    const int status = zelk::run(fin, fout, console, errors);
    return {status, console.text, fout.text, errors.text};
}

void check(bool ok)
{
    if (!ok)
        std::abort();
}

// Checks zelk.out line by line against the queries, reading them back.
void check_answers(const std::string& input, const std::string& zelk_out)
{
    MemorySource source{input};
    zelk::Reader in{source};
    const std::int64_t a = in.read(zelk::Field::a()), b = in.read(zelk::Field::b());
    const std::int64_t k = in.read_last(zelk::Field::k(), zelk::Width::i32);
    std::size_t lines = 0, pos = 0;
    for (const char c : zelk_out)
        lines += c == '\n';
    check(lines == static_cast<std::size_t>(k < 0 ? 0 : k));
    for (std::int32_t i = 1; i <= k; ++i) {
        const std::int64_t l = in.read(zelk::Field::l(i)), r = in.read_last(zelk::Field::r(i));
        const std::size_t end = zelk_out.find('\n', pos);
        const std::string line = zelk_out.substr(pos, end - pos);
        pos = end + 1;
        // r - l in unsigned arithmetic is exact once l <= r.
        if (l > r || static_cast<std::uint64_t>(r) - static_cast<std::uint64_t>(l) > 10000)
            continue;
        check(line == std::to_string(zelk::testing::brute_count(a, b, l, r)));
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string input{reinterpret_cast<const char*>(data), size};
    const Outcome first = run_on(input, std::string::npos);
    const Outcome again = run_on(input, 7);
    const auto same = [&](const Outcome& other) {
        check(first.status == other.status && first.console == other.console && first.zelk_out == other.zelk_out &&
              first.errors == other.errors);
    };
    same(again);
    const zelk::scan::Path& fastest = zelk::scan::chosen();
    for (const zelk::scan::Path* path : zelk::scan::available()) {
        if (path == &fastest)
            continue;
        zelk::scan::choose_for_tests(*path);
        same(run_on(input, path == &zelk::scan::portable ? 3 : std::string::npos));
        zelk::scan::choose_for_tests(fastest);
    }
    if (first.status == 0) {
        check(first.errors.empty());
        check_answers(input, first.zelk_out);
    } else {
        check(first.status == 1);
        check(first.errors.rfind("zelk-80: zelk.in:", 0) == 0);
        check(first.errors.find('\n') == first.errors.size() - 1);
    }
    return 0;
}

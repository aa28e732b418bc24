// Write failures at any point of a large output, injected into the real
// program by fail_shim.cpp: a write of zelk.out failing at its first, middle
// and last block, its final flush or its close failing, and standard output
// failing. Each must end with status 2 and a message naming the file, and
// what reached zelk.out must be a clean prefix of the full output. Last, the
// cut back to the last whole line after a write beyond the file size limit
// failing too: the message tells both.
#include "program_runner.hpp"

#include <gtest/gtest.h>

#include <string>

#include <sys/resource.h>

namespace {

using namespace zelk::testing;

// Both values 0 and the widest range: every line is 21 bytes, so the
// output spans several blocks.
constexpr int kQueries = 40000;

std::string large_input()
{
    std::string text = "0 0 " + std::to_string(kQueries) + "\n";
    for (int i = 0; i < kQueries; ++i)
        text += "-9223372036854775808 9223372036854775807\n";
    return text;
}

std::string full_output()
{
    std::string text;
    for (int i = 0; i < kQueries; ++i)
        text += "18446744073709551615\n";
    return text;
}

RunResult run_with(const Folder& folder, const std::string& rule, const std::string& count_file = "",
                   unsigned long long file_size_limit = 0)
{
    std::ofstream{folder / "zelk.in", std::ios::binary} << large_input();
    RunOptions options;
    if (file_size_limit != 0)
        options.limits = {{RLIMIT_FSIZE, file_size_limit}};
    options.env = {{"LD_PRELOAD", FAIL_SHIM}, {"ZELK_FAIL", rule}, {"ASAN_OPTIONS", "verify_asan_link_order=0"}};
    if (!count_file.empty())
        options.env.emplace_back("ZELK_COUNT", count_file);
    return run_program(folder.path(), options);
}

// How many fwrite calls reach zelk.out in a run that does not fail.
unsigned long blocks_written()
{
    const Folder folder;
    const RunResult result = run_with(folder, "", (folder / "counts").string());
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(slurp(folder / "zelk.out"), full_output());
    std::istringstream counts{slurp(folder / "counts")};
    std::string name;
    unsigned long fwrites = 0;
    counts >> name >> fwrites;
    EXPECT_EQ(name, "zelk.out");
    return fwrites;
}

TEST(WriteFailure, AtAnyBlockOfZelkOut)
{
    const unsigned long blocks = blocks_written();
    ASSERT_GE(blocks, 3U) << "the output must span several blocks for this test to mean anything";
    const std::string expected = full_output();
    for (const unsigned long failing : {1UL, blocks / 2, blocks}) {
        for (const char* call : {"fwrite", "fflush"}) {
            const Folder folder;
            const std::string rule = std::string{call} + ":zelk.out:" + std::to_string(failing);
            const RunResult result = run_with(folder, rule);
            EXPECT_EQ(result.status, 2) << rule;
            EXPECT_EQ(result.console, "0 0\n") << rule;
            EXPECT_EQ(result.errors, "zelk-80: cannot write to zelk.out: No space left on device\n") << rule;
            const std::string written = slurp(folder / "zelk.out");
            // A failed flush may come after the bytes were written; a failed write must lose its block.
            if (std::string{call} == "fwrite") {
                EXPECT_LT(written.size(), expected.size()) << rule;
            }
            EXPECT_EQ(expected.compare(0, written.size(), written), 0) << rule << ": zelk.out is not a prefix";
        }
    }
}

TEST(WriteFailure, AtTheCloseOfZelkOut)
{
    const Folder folder;
    const RunResult result = run_with(folder, "fclose:zelk.out:1");
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.errors, "zelk-80: cannot close zelk.out: No space left on device\n");
}

TEST(WriteFailure, OfStandardOutputStillAnswersEveryQuery)
{
    for (const char* rule : {"fwrite:stdout:1", "fflush:stdout:1"}) {
        const Folder folder;
        const RunResult result = run_with(folder, rule);
        EXPECT_EQ(result.status, 2) << rule;
        EXPECT_EQ(result.errors, "zelk-80: cannot write to standard output: No space left on device\n") << rule;
        EXPECT_EQ(slurp(folder / "zelk.out"), full_output()) << rule;
    }
}

// The limit falls inside a line (100000 is no multiple of 21), and zelk.out is new: it is not
// emptied, so the first ftruncate of it is the cut.
TEST(WriteFailure, WhoseCutFailsTooIsToldWithIt)
{
    constexpr std::size_t limit = 100000;
    const Folder folder;
    const RunResult result = run_with(folder, "ftruncate:zelk.out:1", "", limit);
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.console, "0 0\n");
    EXPECT_EQ(result.errors, "zelk-80: cannot write to zelk.out: File too large; "
                             "cannot cut it back to its last whole line: Input/output error\n");
    EXPECT_EQ(slurp(folder / "zelk.out"), full_output().substr(0, limit));
}

} // namespace

// The identity of zelk.in, zelk.out or a standard stream unreadable (fstat or
// stat failing with EIO, injected into the real program by fail_shim.cpp) at
// each point where the program reads one: the run must stop with "cannot
// stat", status 2, before zelk.out is emptied and before anything is written,
// and never take the file for a different one. Each case runs with standard
// error a regular file and a pipe: until standard error has been compared with
// both files, a regular one could be the file that cannot be told, and stays
// silent; the status alone tells then.
#include "param_name.hpp"
#include "program_runner.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace zelk::testing;

struct Case {
    const char* name;
    const char* rule;
    bool hard_link; // zelk.out a hard link to zelk.in, else a file of its own holding "old\n"
    const char* errors;
    bool silent_to_a_file; // standard error is not yet known to be neither file
};

const Case kCases[] = {
    {"zelk.in at start-up", "fstat:zelk.in:1", false, "zelk-80: cannot stat zelk.in: Input/output error\n", true},
    {"zelk.in when zelk.out is opened", "fstat:zelk.in:2", true, "zelk-80: cannot stat zelk.in: Input/output error\n",
     false},
    {"zelk.out at start-up", "stat:zelk.out:1", false, "zelk-80: cannot stat zelk.out: Input/output error\n", true},
    {"zelk.out once opened", "fstat:zelk.out:1", false, "zelk-80: cannot stat zelk.out: Input/output error\n", false},
    {"zelk.out once opened as a link to zelk.in", "fstat:zelk.out:1", true,
     "zelk-80: cannot stat zelk.out: Input/output error\n", false},
    {"standard output", "fstat:stdout:1", false, "zelk-80: cannot stat standard output: Input/output error\n", false},
    // Standard error that cannot be told could be either file, whatever it is.
    {"standard error", "fstat:stderr:1", false, "", false},
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class IdentityFailure : public ::testing::TestWithParam<Case> {};

TEST_P(IdentityFailure, StopsTheRunBeforeAnythingIsWritten)
{
    const Case& c = GetParam();
    for (const bool pipe : {false, true}) {
        const Folder folder;
        const std::string input = "12 18 1 1 6\n";
        std::ofstream{folder / "zelk.in", std::ios::binary} << input;
        if (c.hard_link)
            fs::create_hard_link(folder / "zelk.in", folder / "zelk.out");
        else
            std::ofstream{folder / "zelk.out", std::ios::binary} << "old\n";
        RunOptions options;
        options.env = {{"LD_PRELOAD", FAIL_SHIM}, {"ZELK_FAIL", c.rule}, {"ASAN_OPTIONS", "verify_asan_link_order=0"}};
        options.stderr_pipe = pipe;
        const RunResult result = run_program(folder.path(), options);
        const char* const where = pipe ? "standard error a pipe" : "standard error a file";
        EXPECT_EQ(result.status, 2) << where;
        EXPECT_EQ(result.console, "") << where;
        EXPECT_EQ(result.errors, !pipe && c.silent_to_a_file ? "" : c.errors) << where;
        EXPECT_EQ(slurp(folder / "zelk.in"), input) << where;
        EXPECT_EQ(slurp(folder / "zelk.out"), c.hard_link ? input : "old\n") << where;
    }
}

INSTANTIATE_TEST_SUITE_P(Table, IdentityFailure, ::testing::ValuesIn(kCases), param_name<Case>);

} // namespace

// The identity of zelk.in or zelk.out unreadable (fstat or stat failing with
// EIO, injected into the real program by fail_shim.cpp) at each point where
// the program reads one: the run must stop with "cannot stat", status 2, before
// zelk.out is emptied and before anything is written, and never take the file
// for a different one.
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
};

const Case kCases[] = {
    {"zelk.in at start-up", "fstat:zelk.in:1", false, "zelk-80: cannot stat zelk.in: Input/output error\n"},
    {"zelk.in when zelk.out is opened", "fstat:zelk.in:2", true, "zelk-80: cannot stat zelk.in: Input/output error\n"},
    {"zelk.out at start-up", "stat:zelk.out:1", false, "zelk-80: cannot stat zelk.out: Input/output error\n"},
    {"zelk.out once opened", "fstat:zelk.out:1", false, "zelk-80: cannot stat zelk.out: Input/output error\n"},
    {"zelk.out once opened as a link to zelk.in", "fstat:zelk.out:1", true,
     "zelk-80: cannot stat zelk.out: Input/output error\n"},
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class IdentityFailure : public ::testing::TestWithParam<Case> {};

TEST_P(IdentityFailure, StopsTheRunBeforeAnythingIsWritten)
{
    const Case& c = GetParam();
    const Folder folder;
    const std::string input = "12 18 1 1 6\n";
    std::ofstream{folder / "zelk.in", std::ios::binary} << input;
    if (c.hard_link)
        fs::create_hard_link(folder / "zelk.in", folder / "zelk.out");
    else
        std::ofstream{folder / "zelk.out", std::ios::binary} << "old\n";
    RunOptions options;
    options.env = {{"LD_PRELOAD", FAIL_SHIM}, {"ZELK_FAIL", c.rule}, {"ASAN_OPTIONS", "verify_asan_link_order=0"}};
    const RunResult result = run_program(folder.path(), options);
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.console, "");
    EXPECT_EQ(result.errors, c.errors);
    EXPECT_EQ(slurp(folder / "zelk.in"), input);
    EXPECT_EQ(slurp(folder / "zelk.out"), c.hard_link ? input : "old\n");
}

std::string case_name(const ::testing::TestParamInfo<Case>& info)
{
    std::string name = info.param.name;
    for (char& ch : name)
        ch = std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(Table, IdentityFailure, ::testing::ValuesIn(kCases), case_name);

} // namespace

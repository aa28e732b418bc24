// reader_path_test.cpp - which reader path this machine runs: the portable one
// is there and last, the chosen one is the fastest, and no slower than the
// processor allows by the needs each path declares. Built twice
// (tests/CMakeLists.txt): linked with the library, and with the one source
// file, whose choices must be the same.
#include "cpu_flags.hpp"
#include "read/paths.hpp"

#include <gtest/gtest.h>

#include <iostream>
#include <string>

TEST(ReaderPaths, TheMachineHasThePortablePathAndTheFastestFirst)
{
    const auto paths = zelk::scan::available();
    ASSERT_FALSE(paths.empty());
    EXPECT_EQ(paths.back(), &zelk::scan::portable);
    EXPECT_EQ(&zelk::scan::chosen(), paths.front());
}

// The path a build runs is named in the test's output, so that a build for
// another system on the same processor (Windows under Wine) can be compared
// with the native one. Where Linux's own account of the processor can be
// read (under Wine too, through drive Z:), the chosen path is the first of the
// table whose needs it reports.
TEST(ReaderPaths, TheChosenPathIsNamedAndNoSlowerThanTheProcessorAllows)
{
    const std::string chosen{zelk::scan::chosen().name};
    std::cout << "reader path: " << chosen << "\n";
    RecordProperty("reader_path", chosen);
    const auto flags = zelk::testing::CpuFlags::read();
    if (!flags)
        GTEST_SKIP() << "no /proc/cpuinfo to compare with";
    const zelk::scan::Path* fastest = flags->fastest(zelk::scan::every());
    ASSERT_NE(fastest, nullptr);
    EXPECT_EQ(chosen, fastest->name);
}

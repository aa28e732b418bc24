// sweep_test.cpp - where the domain is small, all of it: every token of 1 to 7 digits (leading
// zeros too), unsigned, after '-' and after '+', through each reader path's own token function,
// natively and emulated (tests/tested_paths.hpp), which must decide every one by itself with its
// value and its end; and the count formatter on every value below 10^8 against std::to_chars,
// format_decimal and each formatter path, natively and emulated, by itself.
// Seconds, not milliseconds: label "slow" (tests/CMakeLists.txt).
#include "io/decimal.hpp"
#include "io/format_paths.hpp"
#include "read/paths.hpp"
#include "tested_paths.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

namespace {

using i64 = std::int64_t;
using u64 = std::uint64_t;

namespace scan = zelk::scan;
namespace format = zelk::format;
using zelk::testing::TestedPath;

class ShortTokens : public ::testing::TestWithParam<TestedPath<scan::Path>> {};

// A text at a time, each token after one white-space byte of every kind in turn, the text ending
// with one, and digits in the padding on both sides.
TEST_P(ShortTokens, EveryOneOfUpTo7DigitsIsDecidedByThePathItself)
{
    if (!GetParam().runs)
        GTEST_SKIP() << GetParam().lacking();
    const scan::Path& path = *GetParam().path;
    constexpr std::size_t kText = 8192;
    constexpr std::string_view kSpaces{" \n\t\r\v\f"};
    std::vector<i64> expected_values(kText);
    std::vector<std::size_t> expected_ends(kText);
    std::array<i64, scan::kTokenBatch> values{};
    std::array<std::size_t, scan::kSpans> ends{};
    for (const std::string sign : {"", "-", "+"}) {
        for (int digits = 1; digits <= 7; ++digits) {
            i64 tokens = 1;
            for (int d = 0; d < digits; ++d)
                tokens *= 10;
            std::string counter(static_cast<std::size_t>(digits), '0');
            for (i64 first = 0; first < tokens; first += static_cast<i64>(kText)) {
                const auto n = static_cast<std::size_t>(std::min(tokens - first, static_cast<i64>(kText)));
                std::string buffer(scan::kPadding, '7');
                for (std::size_t i = 0; i < n; ++i) {
                    buffer += kSpaces[i % kSpaces.size()];
                    buffer += sign;
                    buffer += counter;
                    const i64 value = first + static_cast<i64>(i);
                    expected_values[i] = sign == "-" ? -value : value;
                    expected_ends[i] = buffer.size() - scan::kPadding;
                    // The next value's digits: carry from the last one up.
                    for (auto digit = counter.rbegin(); digit != counter.rend() && ++*digit > '9'; ++digit)
                        *digit = '0';
                }
                buffer += ' ';
                const std::size_t end = buffer.size() - scan::kPadding;
                buffer += std::string(scan::kPadding, '7');
                const char* const text = buffer.data() + scan::kPadding;
                std::size_t pos = 0;
                for (std::size_t done = 0; done < n;) {
                    const std::size_t decided = path.tokens(text, pos, end, scan::kTokenBatch, values.data(), ends.data());
                    // Made only for a failure's message.
                    const auto what = [&] {
                        std::ostringstream out;
                        out << "tokens of " << digits << " digits after \"" << sign << "\" from " << first + static_cast<i64>(done)
                            << ", path " << GetParam().name();
                        return out.str();
                    };
                    ASSERT_EQ(decided, std::min(scan::kTokenBatch, n - done)) << what();
                    for (std::size_t i = 0; i < decided; ++i) {
                        // As in the formatter's sweep below, an assertion only where one would fail.
                        if (values[i] != expected_values[done + i] || ends[i] != expected_ends[done + i]) {
                            ASSERT_EQ(values[i], expected_values[done + i]) << what() << ", token " << i;
                            ASSERT_EQ(ends[i], expected_ends[done + i]) << what() << ", token " << i;
                        }
                    }
                    pos = ends[decided - 1];
                    done += decided;
                }
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Each, ShortTokens, ::testing::ValuesIn(zelk::testing::tested_reader_paths()),
                         zelk::testing::tested_path_name<scan::Path>);

TEST(Decimal, EveryValueBelow10To8AsStdToChars)
{
    char out[zelk::kDecimalRoom];
    char expected[20];
    // Compared by hand first: a gtest assertion per value would take most of the time.
    for (u64 value = 0; value < 100'000'000; ++value) {
        const char* const end = zelk::format_decimal(value, out);
        const char* const expected_end = std::to_chars(expected, expected + sizeof expected, value).ptr;
        if (end - out != expected_end - expected || std::memcmp(out, expected, static_cast<std::size_t>(end - out)) != 0) {
            ASSERT_EQ(std::string(out, static_cast<std::size_t>(end - out)),
                      std::string(expected, static_cast<std::size_t>(expected_end - expected)))
                << value;
        }
    }
}

// The same through each formatter path's own lines, 32 counts at a time as the run hands them
// over, into a block of 1 MiB at a time: the vector path must format every line from 128 on
// itself (each batch from there holds only counts of 2^7 or more).
class EveryCount : public ::testing::TestWithParam<TestedPath<format::Path>> {};

TEST_P(EveryCount, BelowTenTo8IsWrittenAsStdToCharsWritesIt)
{
    if (!GetParam().runs)
        GTEST_SKIP() << GetParam().lacking();
    const format::Path& path = *GetParam().path;
    constexpr u64 kEnd = 100'000'000;
    constexpr std::size_t kBlock = std::size_t{1} << 20;
    std::vector<char> block(kBlock + format::kLineRoom), expected(kBlock + 32);
    std::array<u64, 32> counts{};
    std::size_t by_vector = 0;
    for (u64 first = 0; first < kEnd;) {
        char* out = block.data();
        char* expected_out = expected.data();
        const u64 block_first = first;
        while (first < kEnd && out < block.data() + kBlock - 32 * format::kLineRoom) {
            for (std::size_t i = 0; i < counts.size(); ++i) {
                counts[i] = first + i;
                expected_out = std::to_chars(expected_out, expected.data() + expected.size(), counts[i]).ptr;
                for (const char c : zelk::kLineEnd)
                    *expected_out++ = c;
            }
            std::size_t batch_by_vector = 0;
            const format::Lines lines = path.lines_by_step(counts.data(), counts.size(), out, block.data() + kBlock,
                                                           &batch_by_vector);
            ASSERT_EQ(lines.count, counts.size()) << "from " << first << ", path " << GetParam().name();
            out = lines.end;
            by_vector += batch_by_vector;
            first += counts.size();
        }
        // Compared by hand first, as above.
        if (out - block.data() != expected_out - expected.data() ||
            std::memcmp(block.data(), expected.data(), static_cast<std::size_t>(out - block.data())) != 0) {
            ASSERT_EQ(std::string(block.data(), out), std::string(expected.data(), expected_out))
                << "lines from " << block_first << ", path " << GetParam().name();
        }
    }
    EXPECT_EQ(by_vector, path.name == format::portable.name ? 0 : kEnd - 128) << GetParam().name();
}

INSTANTIATE_TEST_SUITE_P(Each, EveryCount, ::testing::ValuesIn(zelk::testing::tested_format_paths()),
                         zelk::testing::tested_path_name<format::Path>);

} // namespace

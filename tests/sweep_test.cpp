// sweep_test.cpp - where the domain is small, all of it: every token of 1 to 7 digits (leading
// zeros too), unsigned, after '-' and after '+', through each reader path's own token function,
// natively and emulated (tests/tested_paths.hpp), which must decide every one by itself with its
// value and its end; and the count formatter on every value below 10^8 against std::to_chars.
// Seconds, not milliseconds: label "slow" (tests/CMakeLists.txt).
#include "io/decimal.hpp"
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

} // namespace

// The count formatter against std::to_chars: every digit length, the powers
// of ten and their neighbours, 2^64 - 1, and random values of every length;
// then every formatter path on the same counts, natively and emulated
// (tests/tested_paths.hpp), each against std::to_chars, with how many lines the
// vector path formatted by itself, where each stops at the block's end, that
// the fastest is chosen, and that the line writer formats through the chosen
// one. A path that runs neither way here is skipped by name.
#include "cpu_flags.hpp"
#include "tested_paths.hpp"
#include "io/decimal.hpp"
#include "io/format_paths.hpp"
#include "io/writer.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace {

using u64 = std::uint64_t;

constexpr u64 kMax = std::numeric_limits<u64>::max();

std::string formatted(u64 value)
{
    // Bytes after the digits are the formatter's to overwrite; they must not be taken for digits.
    char out[zelk::kDecimalRoom];
    char* end = zelk::format_decimal(value, out);
    return {out, end};
}

std::string expected(u64 value)
{
    char out[20];
    return {out, std::to_chars(out, out + sizeof out, value).ptr};
}

// 0, 1, 9, every power of ten and its neighbours, every power of two and the one below it, 2^64 - 2
// and 2^64 - 1.
std::vector<u64> edge_values()
{
    std::vector<u64> values{0, 1, 9, kMax, kMax - 1};
    for (u64 power = 10;; power *= 10) {
        values.insert(values.end(), {power - 1, power, power + 1});
        if (power > kMax / 10)
            break;
    }
    for (int bits = 1; bits < 64; ++bits)
        values.insert(values.end(), {(u64{1} << bits) - 1, u64{1} << bits});
    return values;
}

// `each` values of every length from 1 to 20 digits.
std::vector<u64> random_values(int each)
{
    std::mt19937_64 random{80};
    std::vector<u64> values;
    u64 low = 1;
    for (int digits = 1; digits <= 20; ++digits) {
        const u64 high = digits == 20 ? kMax : low * 10 - 1;
        std::uniform_int_distribution<u64> draw{low, high};
        for (int i = 0; i < each; ++i)
            values.push_back(draw(random));
        low *= 10;
    }
    return values;
}

TEST(Decimal, PowersOfTenAndTheirNeighbours)
{
    for (const u64 value : edge_values())
        EXPECT_EQ(formatted(value), expected(value)) << value;
}

TEST(Decimal, RandomValuesOfEveryLength)
{
    for (const u64 value : random_values(2000))
        ASSERT_EQ(formatted(value), expected(value)) << value;
}

// ---- The formatter paths

namespace format = zelk::format;
using zelk::testing::TestedPath;

std::string lines_of(const std::vector<u64>& counts)
{
    std::string text;
    for (const u64 c : counts)
        text += expected(c) + std::string{zelk::kLineEnd};
    return text;
}

struct Written {
    std::size_t lines;
    std::size_t by_vector;
    std::string text;
};

// The counts through path.lines_by_step from the start of a buffer whose `full` lies `room` bytes on.
Written through(const format::Path& path, const std::vector<u64>& counts, std::size_t room)
{
    std::vector<char> buffer(room + format::kLineRoom, '#');
    std::size_t by_vector = 0;
    const format::Lines lines =
        path.lines_by_step(counts.data(), counts.size(), buffer.data(), buffer.data() + room, &by_vector);
    return {lines.count, by_vector, std::string(buffer.data(), lines.end)};
}

// Batches of 32, as the run hands counts over: in each, up to 16 of the `tested` values (in order),
// each followed by `neighbour`, and the last batch filled up with more of it.
std::vector<u64> among(const std::vector<u64>& tested, u64 neighbour)
{
    std::vector<u64> counts;
    for (const u64 value : tested)
        counts.insert(counts.end(), {value, neighbour});
    while (counts.size() % 32 != 0)
        counts.push_back(neighbour);
    return counts;
}

class FormatPath : public ::testing::TestWithParam<TestedPath<format::Path>> {};

// Every length, the edges and random values, each between long counts, so that the vector path
// has to format every line itself: between counts of 20 digits, and (for those below 2^26) between
// counts of eight, which it makes two to a vector; and batches of small counts alone, which it
// leaves to the table of pairs.
TEST_P(FormatPath, WritesEveryCountAsToCharsDoes)
{
    if (!GetParam().runs)
        GTEST_SKIP() << GetParam().lacking();
    const format::Path& path = *GetParam().path;
    std::vector<u64> values = edge_values();
    const std::vector<u64> random = random_values(300);
    values.insert(values.end(), random.begin(), random.end());
    std::vector<u64> short_values;
    std::copy_if(values.begin(), values.end(), std::back_inserter(short_values), [](u64 v) { return v < u64{1} << 26; });
    const bool vector = path.name != format::portable.name;
    for (const auto& counts : {among(values, kMax), among(values, u64{10000000000000000000U}),
                               among(short_values, 12345678), among(short_values, 99999)}) {
        const Written written = through(path, counts, 1 << 20);
        EXPECT_EQ(written.lines, counts.size());
        EXPECT_EQ(written.text, lines_of(counts)) << "path " << GetParam().name();
        EXPECT_EQ(written.by_vector, vector ? counts.size() : 0) << "path " << GetParam().name();
    }
    std::vector<u64> small;
    for (u64 i = 0; i < 1000; ++i)
        small.push_back(i * 7 % 128);
    const Written written = through(path, small, 1 << 20);
    EXPECT_EQ(written.lines, small.size());
    EXPECT_EQ(written.text, lines_of(small)) << "path " << GetParam().name();
}

// Any number of long counts, odd ones too (the last of a batch alone in its vector).
TEST_P(FormatPath, WritesBatchesOfEverySize)
{
    if (!GetParam().runs)
        GTEST_SKIP() << GetParam().lacking();
    const format::Path& path = *GetParam().path;
    for (std::size_t n = 0; n <= 70; ++n) {
        for (const u64 first : {u64{1000}, u64{10000000}, u64{123456789012}, kMax - 7 * 70}) {
            std::vector<u64> counts;
            for (u64 i = 0; i < n; ++i)
                counts.push_back(first + i * 7);
            const Written written = through(path, counts, 1 << 16);
            ASSERT_EQ(written.lines, n) << n << " from " << first << ", path " << GetParam().name();
            ASSERT_EQ(written.text, lines_of(counts)) << n << " from " << first << ", path " << GetParam().name();
        }
    }
}

// Near the block's end: every line up to the first that ends at or past `full`, and none after it.
TEST_P(FormatPath, StopsAfterTheLineThatReachesTheEnd)
{
    if (!GetParam().runs)
        GTEST_SKIP() << GetParam().lacking();
    const format::Path& path = *GetParam().path;
    std::mt19937_64 random{34};
    std::vector<u64> any_length, small;
    for (int i = 0; i < 100; ++i) {
        any_length.push_back(random() >> (random() % 64));
        small.push_back(random() % 128);
    }
    for (const auto& counts : {any_length, small}) {
        const std::string all = lines_of(counts);
        for (std::size_t room = 1; room <= all.size() + 10; ++room) {
            const Written written = through(path, counts, room);
            std::size_t lines = 0, end = 0;
            while (lines < counts.size() && end < room) {
                end = all.find('\n', end) + 1;
                ++lines;
            }
            ASSERT_EQ(written.lines, lines) << "room " << room << ", path " << GetParam().name();
            ASSERT_EQ(written.text, all.substr(0, end)) << "room " << room << ", path " << GetParam().name();
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Each, FormatPath, ::testing::ValuesIn(zelk::testing::tested_format_paths()),
                         zelk::testing::tested_path_name<format::Path>);

// The fastest there is, and where Linux's account of the processor can be read, the first of the
// table whose needs it reports.
TEST(FormatPaths, TheFastestThereIsIsChosen)
{
    const auto paths = format::available();
    ASSERT_FALSE(paths.empty());
    EXPECT_EQ(paths.back(), &format::portable);
    EXPECT_EQ(&format::chosen(), paths.front());
    const auto flags = zelk::testing::CpuFlags::read();
    if (!flags)
        GTEST_SKIP() << "no /proc/cpuinfo to compare with";
    const format::Path* fastest = flags->fastest(format::every());
    ASSERT_NE(fastest, nullptr);
    EXPECT_EQ(format::chosen().name, fastest->name);
}

// A path that writes every count as "x" and tells how often it was called.
std::size_t marked_calls = 0;

format::Lines marked_lines(const u64*, std::size_t n, char* out, const char*)
{
    ++marked_calls;
    for (std::size_t i = 0; i < n; ++i)
        *out++ = 'x';
    return {n, out};
}

format::Lines marked_lines_by_step(const u64* counts, std::size_t n, char* out, const char* full, std::size_t* by_vector)
{
    *by_vector = 0;
    return marked_lines(counts, n, out, full);
}

class TextSink final : public zelk::Sink {
public:
    TextSink() : Sink{"zelk.out"} {}
    void write(std::string_view bytes) override { text += bytes; }
    std::string text;
};

// A writer formats through the path chosen when it was made.
TEST(FormatPaths, TheWriterFormatsThroughTheChosenPath)
{
    const format::Path marked{"marked", {}, marked_lines, marked_lines_by_step};
    const format::Path& fastest = format::chosen();
    format::choose_for_tests(marked);
    TextSink sink;
    zelk::LineWriter writer{sink};
    format::choose_for_tests(fastest);
    marked_calls = 0;
    const std::vector<u64> counts(40, 7);
    writer.put(counts);
    writer.close();
    EXPECT_EQ(sink.text, std::string(40, 'x'));
    EXPECT_EQ(marked_calls, 1U);
}

} // namespace

// Each fast path doing its own work, not handing it to the code behind it
// that gives the same answers: every reader path called directly on clean
// text of the kinds it is made for (how many tokens it decided by itself,
// their values and ends, and how many its steps for short and for medium
// tokens converted);
// every rank path's count on the lists it must take, and that it takes them,
// its own counts by reflection, and the fastest chosen;
// the bucket index counting from its window alone where no coarsening is
// needed; a large set ranking its large keys by reflection, with no index
// built; the line writer handing its sink whole blocks. Each path runs
// natively where the processor has it and, where SIMDe was found, as its
// emulated copy too (tests/tested_paths.hpp), named so; a path that runs
// neither way is skipped by name.
#include "count/bucket_index.hpp"
#include "count/divisor_list.hpp"
#include "count/large_set.hpp"
#include "count/range_keys.hpp"
#include "count/range_group.hpp"
#include "count/rank_paths.hpp"
#include "count/reflection.hpp"
#include "count/sorted_ranks.hpp"
#include "cpu_flags.hpp"
#include "io/writer.hpp"
#include "number/factor.hpp"
#include "read/paths.hpp"
#include "reference_math.hpp"
#include "tested_paths.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

using i64 = std::int64_t;
using u64 = std::uint64_t;

using zelk::testing::TestedPath;
using zelk::testing::tested_path_name;

// ---- The reader's paths

namespace scan = zelk::scan;

// Which lengths a text's tokens have: up to 7 digits, which a path's step for short tokens is
// for; 8 digits or more, up to 13 bytes with their sign and with at most 3 bytes of white space
// before each, which its step for medium tokens is for; more than 7 digits of any length; or
// some of each.
enum class Lengths { short_ones, medium_ones, long_ones, mixed };

// How much of a text a path must decide by itself (up to a batch at a time): all its tokens,
// or as many as stand before the first it must leave to the reader's careful code.
struct Text {
    const char* what;
    std::string text;
    std::size_t decidable;
    Lengths lengths;
};

// `count` tokens made by `token(i)`, each after the separator `space(i)`, and one more at the end.
template <class Token, class Space>
std::string joined(int count, Token token, Space space)
{
    std::string text;
    for (int i = 0; i < count; ++i)
        text += space(i) + token(i);
    return text + space(count);
}

std::string digits(int length, int seed)
{
    std::string out;
    // A first digit below 9: 19 of them stay below 2^63.
    out += static_cast<char>('1' + seed % 8);
    for (int d = 1; d < length; ++d)
        out += static_cast<char>('0' + (seed * 7 + d * 3) % 10);
    return out;
}

std::string one_space(int) { return " "; }

std::string every_space(int i)
{
    const char* const spaces[] = {" ", "\n", "\t", "\r\n", "  \v", "\f", "\r"};
    return spaces[i % 7];
}

std::string short_token(int i) { return digits(1 + i % 7, i); }
std::string medium_token(int i) { return digits(8 + i % 8, i); }
std::string long_token(int i) { return digits(8 + i % 12, i); }

const std::vector<Text>& texts()
{
    static const std::vector<Text> list = {
        {"short tokens", joined(64, short_token, one_space), 64, Lengths::short_ones},
        {"short tokens with signs, leading zeros and every white space",
         joined(64, [](int i) { return std::string{i % 3 == 0 ? "-" : i % 3 == 1 ? "+" : ""} + (i % 5 == 0 ? "00" : "") +
                                       digits(1 + i % 5, i); }, every_space),
         64, Lengths::short_ones},
        {"medium tokens", joined(64, medium_token, one_space), 64, Lengths::medium_ones},
        {"medium tokens with signs, leading zeros and every white space",
         joined(64, [](int i) { return std::string{i % 3 == 0 ? "-" : i % 3 == 1 ? "+" : ""} + (i % 4 == 0 ? "000" : "") +
                                       digits(8 + i % 2, i); }, every_space),
         64, Lengths::medium_ones},
        {"long tokens", joined(64, long_token, one_space), 64, Lengths::long_ones},
        {"long tokens with signs and the extremes",
         joined(64, [](int i) {
             if (i % 8 < 2)
                 return std::string{i % 8 == 0 ? "-9223372036854775808" : "9223372036854775807"};
             std::string token{i % 2 == 0 ? "-" : "+"};
             token += long_token(i);
             return token;
         }, every_space),
         64, Lengths::long_ones},
        {"mixed lengths", joined(64, [](int i) { return i % 3 == 2 ? long_token(i) : short_token(i); }, every_space),
         64, Lengths::mixed},
        {"more tokens than a batch", joined(100, short_token, one_space), 100, Lengths::short_ones},
        {"runs of white space longer than a block",
         joined(24, short_token, [](int i) { return std::string(static_cast<std::size_t>(30 + 37 * (i % 4)), ' '); }),
         24, Lengths::short_ones},
        {"a last token with no white space after it", joined(16, short_token, one_space) + "12", 16, Lengths::short_ones},
        {"a letter glued to a token", joined(12, short_token, one_space) + "5x " + joined(8, short_token, one_space), 12,
         Lengths::short_ones},
        {"a run of 20 digits", joined(8, long_token, one_space) + "12345678901234567890 7 ", 8, Lengths::long_ones},
    };
    return list;
}

// The tokens of a text as white space separates them: the values (clamped to the type, those
// beyond what a path decides do not matter) and where each ends.
void reference(const std::string& text, std::vector<i64>& values, std::vector<std::size_t>& ends)
{
    std::size_t at = 0;
    while (true) {
        at = text.find_first_not_of(" \n\t\r\v\f", at);
        if (at == std::string::npos)
            return;
        const std::size_t end = std::min(text.find_first_of(" \n\t\r\v\f", at), text.size());
        values.push_back(std::strtoll(text.substr(at, end - at).c_str(), nullptr, 10));
        ends.push_back(end);
        at = end;
    }
}

class ReaderPath : public ::testing::TestWithParam<TestedPath<scan::Path>> {};

TEST_P(ReaderPath, DecidesCleanTextByItself)
{
    if (!GetParam().runs)
        GTEST_SKIP() << GetParam().lacking();
    const scan::Path& path = *GetParam().path;
    const std::string name = GetParam().name();
    for (const Text& t : texts()) {
        // Digits in the padding on both sides, which no token may take.
        const std::string buffer = std::string(scan::kPadding, '7') + t.text + std::string(scan::kPadding, '7');
        std::vector<i64> expected_values;
        std::vector<std::size_t> expected_ends;
        reference(t.text, expected_values, expected_ends);
        // From the start, and from the white space after the first token (stage 1 starts there).
        for (const std::size_t first : {std::size_t{0}, std::size_t{1}}) {
            const std::size_t pos = first == 0 ? 0 : expected_ends[0];
            const std::size_t wanted = std::min(t.decidable - first, scan::kTokenBatch);
            std::vector<i64> values(scan::kTokenBatch, 0);
            std::vector<std::size_t> ends(scan::kSpans, 0);
            scan::Steps steps;
            const std::size_t decided = path.tokens_by_step_for_tests(buffer.data() + scan::kPadding, pos, t.text.size(),
                                                                      scan::kTokenBatch, values.data(), ends.data(), &steps);
            const std::string what = std::string{t.what} + ", from token " + std::to_string(first) + ", path " + name;
            ASSERT_EQ(decided, wanted) << what;
            for (std::size_t i = 0; i < decided; ++i) {
                EXPECT_EQ(values[i], expected_values[first + i]) << what << ", token " << first + i;
                EXPECT_EQ(ends[i], expected_ends[first + i]) << what << ", token " << first + i;
            }
            // A step for short tokens takes them in groups of 1, 4 or 8 from the first on, so at
            // least every whole eight of a text of short ones; never a longer one.
            if (&path == &scan::portable || t.lengths == Lengths::long_ones || t.lengths == Lengths::medium_ones) {
                EXPECT_EQ(steps.short_tokens, 0U) << what;
            } else if (t.lengths == Lengths::short_ones) {
                EXPECT_GE(steps.short_tokens, decided / 8 * 8) << what;
            }
            // The step for medium tokens, where a path has one, takes them two at a time: every
            // pair of a text of medium ones.
            const bool medium_step = path.name == "avx2" || path.name == "avx512";
            if (!medium_step) {
                EXPECT_EQ(steps.medium_tokens, 0U) << what;
            } else if (t.lengths == Lengths::medium_ones) {
                EXPECT_GE(steps.medium_tokens, decided / 2 * 2) << what;
            }
            EXPECT_LE(steps.short_tokens + steps.medium_tokens, decided) << what;
            // The function that the reader calls decides the same, and no more than it is asked for.
            for (const std::size_t max : {scan::kTokenBatch, std::size_t{5}}) {
                const std::size_t asked = std::min(max, wanted);
                std::vector<i64> same(scan::kTokenBatch, 0);
                ASSERT_EQ(path.tokens(buffer.data() + scan::kPadding, pos, t.text.size(), max, same.data(), ends.data()),
                          asked)
                    << what << ", " << max << " asked for";
                for (std::size_t i = 0; i < asked; ++i)
                    EXPECT_EQ(same[i], expected_values[first + i]) << what << ", " << max << " asked for";
            }
        }
    }
}

TEST_P(ReaderPath, CountsLineEnds)
{
    if (!GetParam().runs)
        GTEST_SKIP() << GetParam().lacking();
    const scan::Path& path = *GetParam().path;
    // Past 255 vectors of bytes, where the byte counters are summed, on every path.
    std::string text;
    for (int i = 0; text.size() < 70'000; ++i)
        text += i % 5 == 0 ? "\n\n" : i % 3 == 0 ? "12\r\n" : "7 ";
    for (const std::size_t length : {std::size_t{0}, std::size_t{1}, std::size_t{63}, std::size_t{64}, std::size_t{65},
                                     std::size_t{1000}, std::size_t{255 * 64 + 1}, text.size()}) {
        const auto expected = static_cast<std::size_t>(std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(length), '\n'));
        EXPECT_EQ(path.line_ends(text.data(), length), expected) << length << " bytes, path " << GetParam().name();
    }
}

INSTANTIATE_TEST_SUITE_P(Each, ReaderPath, ::testing::ValuesIn(zelk::testing::tested_reader_paths()),
                         tested_path_name<scan::Path>);

// ---- The sorted ranks' paths

namespace rank = zelk::rank;

// How many of the divisors of g and their negatives lie in [l, r], one by one.
u64 signed_divisors_within(u64 g, i64 l, i64 r)
{
    u64 count = 0;
    for (const u64 d : zelk::divisors_of(g)) {
        // -d as an int64 (-2^63 for d = 2^63), and d where it is one.
        const i64 negative = static_cast<i64>(0 - d);
        if (l <= negative && negative <= r)
            ++count;
        if (d <= static_cast<u64>(std::numeric_limits<i64>::max()) && l <= static_cast<i64>(d) && static_cast<i64>(d) <= r)
            ++count;
    }
    return count;
}

class RankPath : public ::testing::TestWithParam<TestedPath<rank::Path>> {};

// On lists of every layout: 1 to 4 divisors, 2^30 and 2^31 (62 and 64 signed, each side of the
// fewest entries), 2^62 and 2^63 (127 signed), 360, 2^63 - 1 (192 signed), and 510510 (256
// signed, a list beyond the splitters' reach). The portable path takes every
// list; a path with splitters takes those that have them.
TEST_P(RankPath, CountsTheListsItTakesByItself)
{
    if (!GetParam().runs)
        GTEST_SKIP() << GetParam().lacking();
    const rank::Path& path = *GetParam().path;
    const std::string name = GetParam().name();
    const u64 values[] = {1, 2, 6, u64{1} << 30, u64{1} << 31, u64{1} << 62, u64{1} << 63, 360, 9223372036854775807U,
                          510510};
    const rank::Path& fastest = rank::chosen();
    for (const u64 g : values) {
        rank::choose_for_tests(path);
        const zelk::SortedRanks ranks{zelk::divisors_of(g)};
        rank::choose_for_tests(fastest);
        const rank::Layout layout = ranks.layout_for_tests();
        const std::size_t entries = std::max(std::size_t{1} << layout.halvings, rank::kFewest);
        const bool must_take = &path == &rank::portable || entries <= rank::kMost;
        ASSERT_EQ(path.takes(layout.halvings), must_take) << g << ", " << entries << " entries, path " << name;
        EXPECT_EQ(&ranks.path_for_tests(), must_take ? &path : &rank::portable) << g << ", path " << name;
        if (!must_take)
            continue;
        // Single values, narrow and empty ranges at signed divisors (every one, or a spread of
        // them), and the widest range.
        std::vector<i64> bounds{std::numeric_limits<i64>::min(), std::numeric_limits<i64>::max()};
        const std::vector<u64> divisors = zelk::divisors_of(g);
        for (std::size_t i = 0; i < divisors.size(); i += 1 + divisors.size() / 64) {
            const u64 d = divisors[i];
            for (const i64 x : {static_cast<i64>(0 - d), static_cast<i64>(std::min(d, u64{1} << 62))}) {
                const auto at = [&](i64 offset) {
                    i64 sum = 0;
                    return __builtin_add_overflow(x, offset, &sum) ? offset < 0 ? std::numeric_limits<i64>::min()
                                                                                : std::numeric_limits<i64>::max()
                                                                   : sum;
                };
                bounds.insert(bounds.end(), {at(0), at(0), at(-1), at(1), at(1), at(-1), at(0), at(2), at(-3), at(0)});
            }
        }
        std::vector<u64> counts(bounds.size() / 2);
        for (std::size_t first = 0; first < counts.size(); first += zelk::RangeGroup::kMost)
            path.count(layout, zelk::RangeGroup::first_of(zelk::span{bounds}.subspan(2 * first)), counts.data() + first);
        for (std::size_t i = 0; i < counts.size(); ++i)
            ASSERT_EQ(counts[i], signed_divisors_within(g, bounds[2 * i], bounds[2 * i + 1]))
                << g << " [" << bounds[2 * i] << ", " << bounds[2 * i + 1] << "], path " << name;
    }
}

// Each path's own ranks by reflection, not another path's, and the set that asks for them given
// the path chosen: uniform 64-bit ranges on the most divisors below 2^63, whose keys all lie above
// the table's edge, in groups of every length.
TEST_P(RankPath, CountsByTheTableItself)
{
    if (!GetParam().runs)
        GTEST_SKIP() << GetParam().lacking();
    const rank::Path& path = *GetParam().path;
    const std::string name = GetParam().name();
    EXPECT_TRUE(&path == &rank::portable || path.by_table != rank::portable.by_table) << name;
    const u64 g = 9200527969062830400U;
    const rank::Path& fastest = rank::chosen();
    rank::choose_for_tests(path);
    const zelk::Reflection reflection{g, zelk::factor(g)};
    rank::choose_for_tests(fastest);
    EXPECT_EQ(&reflection.path_for_tests(), &path);
    const std::vector<u64> divisors = zelk::divisors_of(g);
    std::mt19937_64 random{80};
    std::vector<i64> bounds;
    while (bounds.size() < 2 * 4000) {
        const i64 l = static_cast<i64>(random());
        const i64 r = static_cast<i64>(random());
        if (zelk::range_keys::below_key(l) > reflection.table_above() && zelk::range_keys::up_to_key(r) > reflection.table_above())
            bounds.insert(bounds.end(), {l, r});
    }
    std::vector<u64> counts(zelk::RangeGroup::kMost);
    for (std::size_t first = 0, n = 1; first + n <= bounds.size() / 2; first += n, n = n % zelk::RangeGroup::kMost + 1) {
        const auto group = zelk::RangeGroup::first_of(zelk::span{bounds}.subspan(2 * first, 2 * n));
        ASSERT_TRUE(path.by_table(reflection.table_for_tests(), group, counts.data())) << name;
        for (std::size_t i = 0; i < n; ++i) {
            const i64 l = bounds[2 * (first + i)];
            const i64 r = bounds[2 * (first + i) + 1];
            ASSERT_EQ(counts[i], zelk::testing::signed_count_in(divisors, l, r)) << "[" << l << ", " << r << "], path " << name;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Each, RankPath, ::testing::ValuesIn(zelk::testing::tested_rank_paths()),
                         tested_path_name<rank::Path>);

// The sets count with the fastest path there is, and, where Linux's account of the processor can
// be read, with the first of the table whose needs it reports.
TEST(RankPaths, TheFastestThereIsIsChosen)
{
    const auto paths = rank::available();
    ASSERT_FALSE(paths.empty());
    EXPECT_EQ(paths.back(), &rank::portable);
    EXPECT_EQ(&rank::chosen(), paths.front());
    const auto flags = zelk::testing::CpuFlags::read();
    if (!flags)
        GTEST_SKIP() << "no /proc/cpuinfo to compare with";
    const rank::Path* fastest = flags->fastest(rank::every());
    ASSERT_NE(fastest, nullptr);
    EXPECT_EQ(rank::chosen().name, fastest->name);
}

// ---- The emulated copies

// Each copy is a path of its family's table, with the same needs, and its own code: its
// functions are not the native path's, so that a test of the copy runs the emulation. (That the
// copies hold no instruction beyond the processor's baseline, the test emulated_paths_baseline
// checks in their object code.)
template <class Path>
const Path* native_of(const Path& copy, zelk::span<const Path* const> every)
{
    const auto found = std::find_if(every.begin(), every.end(), [&](const Path* path) { return path->name == copy.name; });
    return found == every.end() || *found == &copy ? nullptr : *found;
}

TEST(EmulatedPaths, AreCopiesOfTheTablesPathsWithCodeOfTheirOwn)
{
#if defined(ZELK_EMULATED_PATHS)
    ASSERT_FALSE(zelk::emulated::reader_paths().empty());
    for (const scan::Path* copy : zelk::emulated::reader_paths()) {
        const scan::Path* native = native_of(*copy, scan::every());
        ASSERT_NE(native, nullptr) << copy->name;
        EXPECT_TRUE(native->needs == copy->needs) << copy->name;
        EXPECT_NE(native->tokens, copy->tokens) << copy->name;
        EXPECT_NE(native->line_ends, copy->line_ends) << copy->name;
        EXPECT_NE(native->tokens_by_step_for_tests, copy->tokens_by_step_for_tests) << copy->name;
    }
    ASSERT_FALSE(zelk::emulated::rank_paths().empty());
    for (const rank::Path* copy : zelk::emulated::rank_paths()) {
        const rank::Path* native = native_of(*copy, rank::every());
        ASSERT_NE(native, nullptr) << copy->name;
        EXPECT_TRUE(native->needs == copy->needs) << copy->name;
        EXPECT_NE(native->count, copy->count) << copy->name;
        EXPECT_NE(native->takes, copy->takes) << copy->name;
        EXPECT_NE(native->by_table, copy->by_table) << copy->name;
    }
    ASSERT_FALSE(zelk::emulated::format_paths().empty());
    for (const zelk::format::Path* copy : zelk::emulated::format_paths()) {
        const zelk::format::Path* native = native_of(*copy, zelk::format::every());
        ASSERT_NE(native, nullptr) << copy->name;
        EXPECT_TRUE(native->needs == copy->needs) << copy->name;
        EXPECT_NE(native->lines, copy->lines) << copy->name;
        EXPECT_NE(native->lines_by_step, copy->lines_by_step) << copy->name;
    }
#else
    GTEST_SKIP() << zelk::testing::kNoCopies;
#endif
}

// ---- The bucket index

// Its buckets hold a window each, with no halvings before it, for every set below 2^63 (the most
// divisors, a power of two, 2^63 - 1, a square of a prime); only a set that crowds its octaves
// (991 * 997 * ... * 1021) coarsens the index, and halves its buckets first.
TEST(BucketIndex, CountsFromItsWindowAloneWhereTheIndexNeedsNoCoarsening)
{
    const auto search_steps = [](u64 g) {
        zelk::BucketIndex index{zelk::factor(g)};
        index.build();
        return index.search_steps_for_tests();
    };
    for (const u64 g : {9200527969062830400U, u64{1} << 63, 9223372036854775807U, 9223371994482243049U, u64{720720}})
        EXPECT_EQ(search_steps(g), 0) << g;
    EXPECT_GT(search_steps(1050677302683430441U), 0);
}

// ---- A large set's reflection

// Uniform 64-bit bounds on the most divisors below 2^63: all but about one key in a thousand
// above (g - 1) / 1024, for the table, nearly all the rest for the short list, and none that
// needs the index, which is never built.
TEST(LargeSet, RanksLargeKeysByReflectionWithNoIndex)
{
    const u64 g = 9200527969062830400U;
    const std::vector<u64> divisors = zelk::divisors_of(g);
    std::mt19937_64 random{34};
    std::vector<i64> bounds(2 * 20'000);
    for (i64& bound : bounds)
        bound = static_cast<i64>(random());
    constexpr std::size_t group = zelk::RangeGroup::kMost;
    const zelk::LargeSet set{g, zelk::factor(g)};
    std::vector<u64> counts(group);
    for (std::size_t first = 0; first < bounds.size() / 2; first += group) {
        set.count(zelk::RangeGroup::first_of(zelk::span{bounds}.subspan(2 * first, 2 * group)), counts.data());
        for (std::size_t i = 0; i < group; ++i) {
            const i64 l = bounds[2 * (first + i)];
            const i64 r = bounds[2 * (first + i) + 1];
            ASSERT_EQ(counts[i], zelk::testing::signed_count_in(divisors, l, r)) << "[" << l << ", " << r << "]";
        }
    }
    const zelk::LargeSet::Tally& tally = set.tally_for_tests();
    EXPECT_FALSE(set.index_built_for_tests());
    EXPECT_EQ(tally.by_index, 0U);
    EXPECT_EQ(tally.by_table + tally.by_list + tally.walked, bounds.size());
    EXPECT_GT(tally.by_table, bounds.size() * 99 / 100);
    EXPECT_GT(tally.by_list, 0U);
    EXPECT_LE(tally.walked, 2U);
}

// ---- The line writer

class RecordingSink final : public zelk::Sink {
public:
    RecordingSink() : Sink{"zelk.out"} {}
    void write(std::string_view bytes) override { writes.emplace_back(bytes); }
    std::vector<std::string> writes;
};

// Every write but the last is one whole block (up to the end of the line that fills it).
TEST(LineWriter, HandsItsSinkWholeBlocks)
{
    for (const std::size_t block : {std::size_t{64}, std::size_t{1000}, zelk::LineWriter::kDefaultBlock}) {
        RecordingSink sink;
        zelk::LineWriter writer{sink, block};
        std::vector<u64> counts;
        for (u64 i = 0; i < 30'000; ++i)
            counts.push_back(i * i * i);
        std::string expected;
        for (const u64 c : counts)
            expected += std::to_string(c) + std::string{zelk::kLineEnd};
        writer.put(counts);
        writer.close();
        ASSERT_FALSE(sink.writes.empty());
        std::string written;
        for (std::size_t i = 0; i < sink.writes.size(); ++i) {
            if (i + 1 < sink.writes.size()) {
                EXPECT_GE(sink.writes[i].size(), block) << "write " << i << ", block " << block;
                EXPECT_LT(sink.writes[i].size(), block + 20 + zelk::kLineEnd.size()) << "write " << i << ", block " << block;
            }
            written += sink.writes[i];
        }
        EXPECT_EQ(written, expected) << "block " << block;
    }
}

} // namespace

// Range counts against a brute-force scan of the range with every method, on
// small random cases and on narrow ranges at the 64-bit extremes, one range at
// a time and in groups of every length; every rank path of the sorted method
// on lists of every layout; which method is chosen where; the walk against the
// sorted list; the reflection's ranks at every key next to an exact quotient,
// and which part of a large set counts when, against divisors listed
// independently; the divisor lists against their definition.
#include "count/divisor_list.hpp"
#include "count/divisor_walk.hpp"
#include "count/divisors.hpp"
#include "count/large_set.hpp"
#include "count/range_group.hpp"
#include "count/rank_paths.hpp"
#include "count/reflection.hpp"
#include "number/factor.hpp"

#include "reference_math.hpp"
#include "compat.hpp"
#include "tested_paths.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <random>
#include <utility>
#include <vector>

namespace {

using i64 = std::int64_t;
using u64 = std::uint64_t;

constexpr i64 kMin = std::numeric_limits<i64>::min();
constexpr i64 kMax = std::numeric_limits<i64>::max();

using zelk::testing::brute_count;
using zelk::testing::rank_in;
using zelk::testing::signed_count_in;
using Method = zelk::DivisorSet::Method;

constexpr Method kMethods[] = {Method::sorted, Method::buckets, Method::walk};

const char* name(Method method)
{
    return method == Method::sorted ? "sorted" : method == Method::buckets ? "buckets" : "walk";
}

u64 fast_count(i64 a, i64 b, i64 l, i64 r, Method method)
{
    return zelk::DivisorSet::with_method_for_tests(zelk::common_divisor(a, b), method).count(l, r);
}

// The bounds of each range, l and r by turns, as the run hands them over.
struct Range {
    i64 l, r;
};

std::vector<i64> interleaved(zelk::span<const Range> ranges)
{
    std::vector<i64> bounds;
    for (const Range& q : ranges)
        bounds.insert(bounds.end(), {q.l, q.r});
    return bounds;
}

TEST(Count, MatchesBruteForceOnSmallValuesAndBounds)
{
    std::mt19937_64 random{2024};
    std::uniform_int_distribution<i64> small{-200, 200};
    for (int i = 0; i < 20000; ++i) {
        // Zeros are common enough in the draw: one value in four.
        const i64 a = random() % 4 == 0 ? 0 : small(random);
        const i64 b = random() % 4 == 0 ? 0 : small(random);
        const i64 l = small(random), r = small(random);
        for (const Method method : kMethods)
            ASSERT_EQ(fast_count(a, b, l, r, method), brute_count(a, b, l, r))
                << a << " " << b << " [" << l << ", " << r << "] " << name(method);
    }
}

TEST(Count, MatchesBruteForceOnNarrowRangesAtTheExtremes)
{
    const std::vector<i64> values{kMin, kMin + 1, -1, 0, 1, kMax};
    const std::vector<i64> anchors{kMin, kMin + 1, kMin / 2, -1, 0, 1, kMax / 2, kMax - 1, kMax};
    for (const i64 a : values) {
        for (const i64 b : values) {
            for (const i64 anchor : anchors) {
                // Ranges of up to 7 values that start or end at the anchor, clipped to the type.
                for (i64 width = 0; width < 7; ++width) {
                    const i64 l1 = anchor, r1 = anchor <= kMax - width ? anchor + width : kMax;
                    const i64 r2 = anchor, l2 = anchor >= kMin + width ? anchor - width : kMin;
                    for (const Method method : kMethods) {
                        ASSERT_EQ(fast_count(a, b, l1, r1, method), brute_count(a, b, l1, r1))
                            << a << " " << b << " " << l1 << " " << name(method);
                        ASSERT_EQ(fast_count(a, b, l2, r2, method), brute_count(a, b, l2, r2))
                            << a << " " << b << " " << l2 << " " << name(method);
                    }
                }
            }
        }
    }
}

// Narrow ranges (and empty ones) at the extremes, around 0 and around signed divisors of g.
std::vector<Range> ranges_around_divisors(u64 g, std::mt19937_64& random)
{
    std::vector<i64> anchors{kMin, kMin + 1, -1, 0, 1, kMax - 1, kMax};
    if (g != 0) {
        const std::vector<u64> divisors = zelk::divisors_of(g);
        for (int i = 0; i < 40; ++i) {
            const u64 d = divisors[static_cast<std::size_t>(random() % divisors.size())];
            // 2^63 itself is no i64; its negative is kMin, already an anchor.
            if (d <= static_cast<u64>(kMax))
                anchors.insert(anchors.end(), {static_cast<i64>(d), -static_cast<i64>(d)});
        }
    }
    std::vector<Range> ranges;
    for (const i64 anchor : anchors) {
        for (i64 width = 0; width < 5; ++width) {
            const i64 offset = static_cast<i64>(random() % 3) - 1;
            const i64 l = anchor >= kMin + 1 && offset < 0 ? anchor - 1 : anchor <= kMax - 1 && offset > 0 ? anchor + 1 : anchor;
            const i64 r = l > kMax - width ? kMax : l + width;
            ranges.push_back({l, r});
            ranges.push_back({r, l}); // empty once r > l
        }
    }
    std::shuffle(ranges.begin(), ranges.end(), random);
    return ranges;
}

TEST(Count, GroupsOfEveryLengthMatchBruteForce)
{
    constexpr std::size_t group = zelk::RangeGroup::kMost;
    const i64 hcn = 9200527969062830400;
    // Values giving g = 0, 1, 2^63, the most divisors below 2^63, 2^63 - 1, a small one, the
    // square of the largest prime below 2^31.5, 2 * 3 * ... * 37 and twice it (4096 and 6144), and
    // 991 * 997 * ... * 1021, six primes whose products of two, three and four crowd their octaves
    // so much that the bucket index is coarsened and its buckets are halved before the window.
    const std::vector<std::pair<i64, i64>> values{
        {0, 0},        {1, -7},           {kMin, kMin},        {hcn, -hcn},
        {kMax, kMax},  {-12, 18},         {9223371994482243049, 9223371994482243049},
        {7420738134810, -7420738134810},  {14841476269620, 14841476269620},
        {1050677302683430441, -1050677302683430441}};
    std::mt19937_64 random{63};
    for (const auto& [a, b] : values) {
        const std::vector<Range> ranges = ranges_around_divisors(zelk::common_divisor(a, b), random);
        const std::vector<i64> bounds = interleaved(ranges);
        std::vector<u64> expected;
        for (const Range& q : ranges)
            expected.push_back(brute_count(a, b, q.l, q.r));
        for (const Method method : kMethods) {
            const auto set = zelk::DivisorSet::with_method_for_tests(zelk::common_divisor(a, b), method);
            // Groups that end early, fill up exactly, or spill into one more, from every kind of start.
            for (const std::size_t length : {std::size_t{1}, std::size_t{2}, group - 1, group, group + 1, 3 * group + 5, ranges.size()}) {
                for (std::size_t start = 0; start + length <= ranges.size(); start += length + 3) {
                    std::vector<u64> counts(length);
                    set.count(zelk::span{bounds}.subspan(2 * start, 2 * length), counts);
                    for (std::size_t i = 0; i < length; ++i) {
                        const Range& q = ranges[start + i];
                        ASSERT_EQ(counts[i], expected[start + i]) << a << " " << b << " [" << q.l << ", " << q.r << "], "
                                                                  << i << " of " << length << ", " << name(method);
                    }
                }
            }
        }
    }
}

// Each path that runs here (native and emulated: tests/tested_paths.hpp), on sets whose signed lists take every number of halvings up to
// those beyond the splitters' reach, the edges of their blocks included.
TEST(Count, EveryRankPathMatchesBruteForce)
{
    // 1, 2 and 4 divisors; 2^30, 2^31 (31 and 32: 62 and 64 signed, each side of 64 entries);
    // 2^62 and 2^63 (63 and 64: 2^63 is no int64, so 127 signed); 360 (24); 2^63 - 1 (96: 192
    // signed); 30030 * 17 (128: beyond 256 entries).
    const u64 values[] = {1, 2, 6, u64{1} << 30, u64{1} << 31, u64{1} << 62, u64{1} << 63, 360, 9223372036854775807U, 510510};
    const zelk::rank::Path& fastest = zelk::rank::chosen();
    for (const auto& path : zelk::testing::running(zelk::testing::tested_rank_paths())) {
        zelk::rank::choose_for_tests(*path.path);
        std::mt19937_64 random{17};
        for (const u64 g : values) {
            const i64 a = g == u64{1} << 63 ? kMin : static_cast<i64>(g);
            const std::vector<Range> ranges = ranges_around_divisors(g, random);
            const std::vector<i64> bounds = interleaved(ranges);
            const auto set = zelk::DivisorSet::with_method_for_tests(g, Method::sorted);
            std::vector<u64> counts(ranges.size());
            set.count(bounds, counts);
            for (std::size_t i = 0; i < ranges.size(); ++i)
                ASSERT_EQ(counts[i], brute_count(a, a, ranges[i].l, ranges[i].r))
                    << g << " [" << ranges[i].l << ", " << ranges[i].r << "], path " << path.name();
        }
    }
    zelk::rank::choose_for_tests(fastest);
}

// The choice at each side of the limits, whatever they are tuned to, and a set counts with what
// is chosen for its size.
TEST(Count, TheMethodFollowsTheSizeAndTheNumberOfRanges)
{
    constexpr u64 sorted_most = zelk::DivisorSet::kSortedMost;
    constexpr u64 walk_below = zelk::DivisorSet::kWalkBelow;
    constexpr u64 many = std::numeric_limits<u64>::max();
    const struct {
        u64 divisors, ranges;
        Method expected;
    } cases[] = {
        {1, 1, Method::sorted},
        {sorted_most, 1, Method::sorted},
        {sorted_most, many, Method::sorted},
        {sorted_most + 1, many, Method::buckets},
        {sorted_most + 1, walk_below, Method::buckets},
        {sorted_most + 1, walk_below - 1, Method::walk},
        {161280, walk_below - 1, Method::walk},
        {161280, walk_below, Method::buckets},
    };
    for (const auto& c : cases)
        EXPECT_EQ(zelk::DivisorSet::method_for(c.divisors, c.ranges), c.expected) << c.divisors << " " << c.ranges;
    // 12, 2 * 3 * ... * 37 and twice it (4096 and 6144 divisors), and the most divisors below 2^63.
    for (const u64 g : {u64{12}, u64{7420738134810}, u64{14841476269620}, u64{9200527969062830400U}}) {
        const u64 divisors = zelk::divisors_of(g).size();
        for (const u64 ranges : {u64{1}, walk_below - 1, walk_below, many})
            EXPECT_EQ(zelk::DivisorSet(g, ranges).method_for_tests(), zelk::DivisorSet::method_for(divisors, ranges)) << g << " " << ranges;
    }
}

TEST(Walk, CountsAsTheSortedListDoes)
{
    // Values with many divisors, few, large primes, and squares whose root lies just below 2^31.5
    // (2^63 >= g, as every gcd of two int64 magnitudes is).
    const u64 values[] = {1, 2, 9200527969062830400U, u64{1} << 63, 9223372036854775783U, 9223372036854775807U,
                          9223371994482243049U, 4611686014132420609U, 9223372021822390277U, 735134400};
    std::mt19937_64 random{7};
    for (const u64 g : values) {
        const std::vector<u64> divisors = zelk::divisors_of(g);
        const zelk::DivisorWalk walk{zelk::factor(g)};
        std::vector<u64> keys{0, 1, 2, g - 1, g, g + 1, u64{1} << 63, 3037000499, 3037000500, 4294967295, 4294967296};
        for (int i = 0; i < 300; ++i) {
            const u64 d = divisors[static_cast<std::size_t>(random() % divisors.size())];
            keys.insert(keys.end(), {d - 1, d, d + 1, random() >> (random() % 64)});
        }
        for (const u64 m : keys) {
            const auto expected = static_cast<u64>(std::upper_bound(divisors.begin(), divisors.end(), m) - divisors.begin());
            ASSERT_EQ(walk.up_to(m), expected) << g << " " << m;
        }
    }
}

// Values whose divisors are listed independently of the program, from factors known here: 1,
// 2^63, 2^63 - 1 and the most divisors below 2^63 (161280); and one more than that, whose
// g - 1 has 449 divisors below 1024, so that many keys m have an integer (g - 1) / m, 21 of them
// one that division in double precision puts just below it (its factors the program's own).
struct Known {
    u64 g;
    std::vector<u64> divisors;
};

const std::vector<Known>& known_values()
{
    static const std::vector<Known> values = [] {
        const u64 hcn = 9200527969062830400U;
        std::vector<std::pair<u64, int>> above_hcn;
        for (const zelk::PrimePower& pp : zelk::factor(hcn + 1))
            above_hcn.emplace_back(pp.prime, pp.exponent);
        return std::vector<Known>{
            {1, zelk::testing::divisors_from({})},
            {u64{1} << 63, zelk::testing::divisors_from({{2, 63}})},
            {9223372036854775807U, zelk::testing::divisors_from({{7, 2}, {73, 1}, {127, 1}, {337, 1}, {92737, 1}, {649657, 1}})},
            {hcn, zelk::testing::divisors_from({{2, 6}, {3, 4}, {5, 2}, {7, 2}, {11, 1}, {13, 1}, {17, 1}, {19, 1}, {23, 1},
                                                {29, 1}, {31, 1}, {37, 1}, {41, 1}})},
            {hcn + 1, zelk::testing::divisors_from(above_hcn)},
        };
    }();
    return values;
}

// The keys (at most 2^63) where a rank by reflection could slip: next to every divisor whose
// cofactor is below 2^20, next to (g - 1) / q and g / q for every q below 2^12 and for a spread
// of larger q beyond 2^20, at the edges of the table and the list, and at the extremes.
std::vector<u64> keys_next_to_quotients(const Known& value, const zelk::Reflection& reflection)
{
    const u64 g = value.g;
    std::vector<u64> near;
    for (const u64 d : value.divisors) {
        if (g / d < zelk::Reflection::kListed)
            near.insert(near.end(), {d - 1, d, d + 1});
    }
    for (u64 q = 1; q <= 2 * zelk::Reflection::kListed; q += q < 4096 ? 1 : 997) {
        for (const u64 exact : {(g - 1) / q, g / q})
            near.insert(near.end(), {exact - 1, exact, exact + 1});
    }
    for (const u64 edge : {reflection.table_above(), reflection.list_above()}) {
        for (u64 offset = 0; offset < 4; ++offset)
            near.insert(near.end(), {edge - offset, edge + offset});
    }
    near.insert(near.end(), {0, 1, 2, g - 1, g, g + 1, (u64{1} << 63) - 1, u64{1} << 63});
    std::vector<u64> keys;
    for (const u64 m : near) {
        if (m >= 1 && m <= u64{1} << 63)
            keys.push_back(m);
    }
    return keys;
}

// The n ranges of `bounds` from range `first` on, as a counter takes them.
zelk::RangeGroup group_in(const std::vector<i64>& bounds, std::size_t first, std::size_t n)
{
    return zelk::RangeGroup::first_of(zelk::span{bounds}.subspan(2 * first, 2 * n));
}

// Ranges [-a, b] whose keys are a and b: no rank cancels another in the count.
std::vector<i64> ranges_on_keys(zelk::span<const u64> keys)
{
    std::vector<i64> bounds;
    for (std::size_t j = 0; j + 1 < keys.size(); j += 2)
        bounds.insert(bounds.end(), {zelk::wrap_to_signed(0 - keys[j]), static_cast<i64>(std::min(keys[j + 1], u64{kMax}))});
    return bounds;
}

TEST(Reflection, RanksEveryKeyNextToAnExactQuotient)
{
    for (const Known& value : known_values()) {
        const zelk::Reflection reflection{value.g, zelk::factor(value.g)};
        EXPECT_EQ(reflection.table_above(), (value.g - 1) / 1024) << value.g;
        EXPECT_EQ(reflection.list_above(), (value.g - 1) >> 20) << value.g;
        std::size_t by_table = 0;
        std::size_t by_list = 0;
        for (const u64 m : keys_next_to_quotients(value, reflection)) {
            const u64 expected = rank_in(value.divisors, m);
            if (m > reflection.table_above()) {
                ASSERT_EQ(reflection.rank_by_table(m), expected) << value.g << " " << m << ", by the table";
                ++by_table;
            }
            if (m > reflection.list_above()) {
                ASSERT_EQ(reflection.rank_by_list(m), expected) << value.g << " " << m << ", by the list";
                ++by_list;
            }
        }
        EXPECT_GT(by_table, 0U) << value.g;
        EXPECT_GE(by_list, by_table) << value.g;
    }
}

// Every rank path the processor has, on groups of every length of ranges whose keys lie above
// the table's edge and next to exact quotients; and a group with one key at or below the edge,
// wherever it stands in the group, is left to the caller.
TEST(Reflection, EveryRankPathCountsByTheTable)
{
    constexpr std::size_t group = zelk::RangeGroup::kMost;
    const zelk::rank::Path& fastest = zelk::rank::chosen();
    for (const zelk::rank::Path* path : zelk::rank::available()) {
        zelk::rank::choose_for_tests(*path);
        for (const Known& value : known_values()) {
            const zelk::Reflection reflection{value.g, zelk::factor(value.g)};
            ASSERT_EQ(&reflection.path_for_tests(), path);
            std::vector<u64> large_keys;
            for (const u64 m : keys_next_to_quotients(value, reflection)) {
                if (m > reflection.table_above())
                    large_keys.push_back(m);
            }
            const std::vector<i64> bounds = ranges_on_keys(large_keys);
            const std::size_t ranges = bounds.size() / 2;
            std::vector<u64> counts(group);
            for (std::size_t first = 0, length = 1; first < ranges; first += length, length = length % group + 1) {
                const std::size_t n = std::min(length, ranges - first);
                ASSERT_TRUE(reflection.by_table(group_in(bounds, first, n), counts.data())) << value.g << ", path " << path->name;
                for (std::size_t i = 0; i < n; ++i) {
                    const i64 l = bounds[2 * (first + i)];
                    const i64 r = bounds[2 * (first + i) + 1];
                    ASSERT_EQ(counts[i], signed_count_in(value.divisors, l, r))
                        << value.g << " [" << l << ", " << r << "], " << i << " of " << n << ", path " << path->name;
                }
            }
            // The edge itself as l's key (l = -edge) or as r's, in each place of a full group and a short one.
            const u64 edge = reflection.table_above();
            for (const std::size_t n : {group, std::size_t{7}}) {
                for (std::size_t at = 0; at < 2 * n; ++at) {
                    std::vector<i64> group_bounds(bounds.begin(), bounds.begin() + static_cast<std::ptrdiff_t>(2 * n));
                    group_bounds[at] = at % 2 == 0 ? -static_cast<i64>(edge) : static_cast<i64>(edge);
                    EXPECT_FALSE(reflection.by_table(group_in(group_bounds, 0, n), counts.data()))
                        << value.g << ", bound " << at << " of " << 2 * n << ", path " << path->name;
                }
            }
        }
    }
    zelk::rank::choose_for_tests(fastest);
}

// Counts n = bounds.size() / 2 ranges in groups, each checked against the independent list.
void count_in_groups(const zelk::LargeSet& set, const Known& value, const std::vector<i64>& bounds, const char* what)
{
    constexpr std::size_t group = zelk::RangeGroup::kMost;
    const std::size_t ranges = bounds.size() / 2;
    std::vector<u64> counts(group);
    for (std::size_t first = 0; first < ranges; first += group) {
        const std::size_t n = std::min(group, ranges - first);
        set.count(group_in(bounds, first, n), counts.data());
        for (std::size_t i = 0; i < n; ++i) {
            const i64 l = bounds[2 * (first + i)];
            const i64 r = bounds[2 * (first + i) + 1];
            ASSERT_EQ(counts[i], signed_count_in(value.divisors, l, r)) << value.g << " [" << l << ", " << r << "], " << what;
        }
    }
}

// A large set counts by reflection and the walk until a group has more keys below the
// reflection's reach than kWalkedAtOnce, or than the walk has left of kWalkedMost; from then on
// by the index, with the same counts.
TEST(LargeSet, BuildsItsIndexOnTheFirstGroupBeyondTheWalk)
{
    constexpr u64 at_once = zelk::LargeSet::kWalkedAtOnce;
    constexpr u64 most = zelk::LargeSet::kWalkedMost;
    static_assert(most % at_once == 0 && 2 * (at_once + 1) <= zelk::RangeGroup::kMost);
    for (const Known& value : known_values()) {
        const zelk::Reflection reflection{value.g, zelk::factor(value.g)};
        std::vector<u64> large_keys;
        for (const u64 m : keys_next_to_quotients(value, reflection)) {
            if (m > reflection.list_above())
                large_keys.push_back(m);
        }
        const std::vector<i64> large = ranges_on_keys(large_keys);
        // Ranges [-d, b] with one key d below the reflection's reach, d spread over [0, its edge],
        // between ranges above it.
        std::vector<u64> deep_keys;
        for (u64 i = 0; i <= 4 * most; ++i)
            deep_keys.push_back(reflection.list_above() / (4 * most) * i);
        auto with_deep = [&, next = std::size_t{0}](std::size_t deep) mutable {
            std::vector<i64> bounds;
            for (std::size_t i = 0; i < deep; ++i, ++next) {
                bounds.insert(bounds.end(), {large[2 * next], large[2 * next + 1]});
                bounds.insert(bounds.end(), {-static_cast<i64>(deep_keys[next]), large[2 * next + 1]});
            }
            return bounds;
        };
        {
            const zelk::LargeSet set{value.g, zelk::factor(value.g)};
            count_in_groups(set, value, large, "keys above the list's edge");
            EXPECT_FALSE(set.index_built_for_tests()) << value.g;
            EXPECT_EQ(set.tally_for_tests().by_table + set.tally_for_tests().by_list, 2 * (large.size() / 2)) << value.g;
            // kWalkedAtOnce keys below in a group, until the walk has none left.
            for (u64 walked = 0; walked < most; walked += at_once) {
                count_in_groups(set, value, with_deep(at_once), "a few keys for the walk");
                EXPECT_FALSE(set.index_built_for_tests()) << value.g << " after " << walked + at_once << " walked";
            }
            EXPECT_EQ(set.tally_for_tests().walked, most) << value.g;
            count_in_groups(set, value, with_deep(1), "one key more than the walk takes");
            EXPECT_TRUE(set.index_built_for_tests()) << value.g;
            count_in_groups(set, value, large, "keys above the list's edge, once the index is built");
            EXPECT_EQ(set.tally_for_tests().by_index, 2 * (2 + large.size() / 2)) << value.g;
        }
        {
            const zelk::LargeSet set{value.g, zelk::factor(value.g)};
            count_in_groups(set, value, with_deep(at_once + 1), "more keys for the walk than a group may have");
            EXPECT_TRUE(set.index_built_for_tests()) << value.g;
            EXPECT_EQ(set.tally_for_tests().walked, 0U) << value.g;
        }
    }
}

struct WideCase {
    i64 a, b, l, r;
    u64 expected;
};

TEST(Count, WideRangesHaveExactCounts)
{
    const WideCase cases[] = {
        // Both values 0: every nonzero integer, up to 2^64 - 1 of them.
        {0, 0, kMin, kMax, std::numeric_limits<u64>::max()},
        {0, 0, kMin, -1, u64{1} << 63},
        {0, 0, 0, kMax, (u64{1} << 63) - 1},
        {0, 0, kMin, 0, u64{1} << 63},
        {0, 0, -5, 5, 10},
        {0, 0, 1, 10, 10},
        {0, 0, -3, -1, 3},
        {0, 0, kMax - 2, kMax, 3},
        {0, 0, kMin, kMin + 2, 3},
        // gcd 2^63: the powers of two and their negatives; -2^63 is in range, 2^63 is not.
        {kMin, kMin, kMin, kMax, 127},
        {kMin, kMin, kMin, kMin, 1},
        {kMin, 0, 1, kMax, 63},
        {kMin, 2, -1, -1, 1},
        {kMin, 2, kMin, kMax, 4},
        // The common divisors of 12 and 18 are +-1, +-2, +-3, +-6; 0 is not one of them.
        {12, 18, kMin, kMax, 8},
        {-12, 18, -6, 6, 8},
        {12, 18, 0, 0, 0},
        {12, 18, 5, 1, 0},
        // 2^63 - 1 = 7^2 * 73 * 127 * 337 * 92737 * 649657 has 3 * 2^5 divisors.
        {kMax, kMax, kMin, kMax, 2 * 96},
        {1000000000000, 3000000000000, 500000000000, 500000000002, 1},
        {1000000000000, 3000000000000, 999999999999, 1000000000001, 1},
        {4294967296, 4294967296, 4294967296, 4294967298, 1},
    };
    for (const WideCase& c : cases) {
        for (const Method method : kMethods)
            EXPECT_EQ(fast_count(c.a, c.b, c.l, c.r, method), c.expected)
                << c.a << " " << c.b << " [" << c.l << ", " << c.r << "] " << name(method);
    }
}

TEST(Divisors, AreExactlyTheDivisorsInOrder)
{
    std::mt19937_64 random{5};
    for (int i = 0; i < 300; ++i) {
        const u64 g = 1 + random() % 100000;
        std::vector<u64> expected;
        for (u64 d = 1; d <= g; ++d) {
            if (g % d == 0)
                expected.push_back(d);
        }
        ASSERT_EQ(zelk::divisors_of(g), expected) << g;
    }
}

TEST(Divisors, BelowTwoToTwentyAreExactlyThoseOfTheWholeList)
{
    std::mt19937_64 random{9};
    std::vector<u64> values{1, 2, 1 << 20, (1 << 20) - 1, (1 << 20) + 1, u64{1} << 63, 9223372036854775807U,
                            9200527969062830400U, 9223371994482243049U, 1048573ULL * 1048571ULL};
    for (int i = 0; i < 200; ++i)
        values.push_back(1 + (random() >> (random() % 64)));
    for (const u64 g : values) {
        const std::vector<u64> all = zelk::divisors_of(g);
        const std::vector<std::uint32_t> below = zelk::divisors_below_2_to_20(zelk::factor(g));
        const std::vector<u64> expected(all.begin(), std::lower_bound(all.begin(), all.end(), u64{1} << 20));
        ASSERT_EQ(std::vector<u64>(below.begin(), below.end()), expected) << g;
    }
}

TEST(Divisors, TheMostDivisorsBelow2To63)
{
    // 2^6 3^4 5^2 7^2 11 13 17 19 23 29 31 37 41 has (7*5*3*3) * 2^9 = 161280 divisors.
    const u64 g = 9200527969062830400U;
    const auto d = zelk::divisors_of(g);
    ASSERT_EQ(d.size(), 161280U);
    EXPECT_TRUE(std::is_sorted(d.begin(), d.end()));
    EXPECT_EQ(std::adjacent_find(d.begin(), d.end()), d.end());
    EXPECT_TRUE(std::all_of(d.begin(), d.end(), [&](u64 x) { return g % x == 0; }));
    for (const Method method : kMethods)
        EXPECT_EQ(fast_count(static_cast<i64>(g), -static_cast<i64>(g), kMin, kMax, method), 2 * 161280U) << name(method);
}

} // namespace

// The run in process, on memory streams: the order of its steps, what each
// fault leaves behind, and outputs large enough to span many blocks.
#include "run.hpp"

#include "count/divisors.hpp"
#include "count/range_group.hpp"
#include "io/fault.hpp"
#include "io/writer.hpp"
#include "memory_streams.hpp"
#include "native_lines.hpp"
#include "reference_math.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <random>
#include <stdexcept>
#include <string>
#include <utility>

namespace {

using zelk::testing::MemorySink;
using zelk::testing::MemorySource;
using zelk::testing::native_lines;

struct Outcome {
    int status;
    std::string console;
    std::string zelk_out;
    std::string errors;
    bool created;
    bool closed;
};

Outcome run_on(const std::string& input, std::size_t chunk = std::string::npos)
{
    MemorySource fin{input, chunk};
    MemorySink fout, console{"standard output"}, errors{"standard error"};
    const int status = zelk::run(fin, fout, console, errors);
    return {status, console.text, fout.text, errors.text, fout.opened, fout.closed};
}

// A sink whose every write fails, as a full disk would.
class BrokenSink final : public zelk::Sink {
public:
    explicit BrokenSink(const char* name) : Sink{name} {}
    void write(std::string_view) override { throw zelk::io_fault("write to", name(), ENOSPC); }
};

TEST(Run, TheSmallExample)
{
    const Outcome o = run_on("12 18\n4\n1 6\n4 10\n7 7\n-6 -1\n");
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(o.console, "12 18\n");
    EXPECT_EQ(o.zelk_out, native_lines("4\n1\n0\n4\n"));
    EXPECT_EQ(o.errors, "");
    EXPECT_TRUE(o.closed);
}

TEST(Run, OneByteReadsGiveTheSameRun)
{
    for (const std::string input : {"18 12 3 1 6 -6 6 0 0", "12 18 2 1 6 1O 3", "0 0 1 -9223372036854775808 9223372036854775807"}) {
        const Outcome whole = run_on(input), bytewise = run_on(input, 1);
        EXPECT_EQ(bytewise.status, whole.status) << input;
        EXPECT_EQ(bytewise.console, whole.console) << input;
        EXPECT_EQ(bytewise.zelk_out, whole.zelk_out) << input;
        EXPECT_EQ(bytewise.errors, whole.errors) << input;
    }
}

TEST(Run, ZelkOutIsNotCreatedUntilBothValuesAreGood)
{
    for (const std::string input : {"", "12", "12x 18 0", "12 18x 0", "12 99999999999999999999 0"}) {
        const Outcome o = run_on(input);
        EXPECT_EQ(o.status, 1) << input;
        EXPECT_FALSE(o.created) << input;
        EXPECT_EQ(o.console, "") << input;
    }
    const Outcome k_missing = run_on("12 18");
    EXPECT_EQ(k_missing.status, 1);
    EXPECT_TRUE(k_missing.created);
    EXPECT_TRUE(k_missing.closed);
    EXPECT_EQ(k_missing.console, "12 18\n");
    EXPECT_EQ(k_missing.errors, "zelk-80: zelk.in:1:6: k: the input ends early\n");
}

TEST(Run, AFaultyQueryKeepsEveryAnswerBeforeIt)
{
    const Outcome o = run_on("12 18 5\n1 6\n-6 -1\n2 3x\n1 1\n1 1\n");
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.zelk_out, native_lines("4\n4\n"));
    EXPECT_EQ(o.errors, "zelk-80: zelk.in:4:3: query 3: r: expected an integer, found \"3x\"\n");
    EXPECT_TRUE(o.closed);
}

// The queries are read in batches of RangeGroup::kMost and answered a batch at
// a time; none of that may show. Query i is "i i+5" on the values 12 and 18.
std::string query(int i) { return std::to_string(i) + " " + std::to_string(i + 5) + "\n"; }
std::string answer(int i) { return std::to_string(zelk::testing::brute_count(12, 18, i, i + 5)) + "\n"; }

TEST(Run, AFaultAnywhereInABatchKeepsEveryAnswerBeforeIt)
{
    constexpr int batch = static_cast<int>(zelk::RangeGroup::kMost);
    for (const int k : {2 * batch, 3 * batch + 5}) {
        for (int faulty = 1; faulty <= k; ++faulty) {
            // The fault is in l or in r, or the input ends within the query, by turns.
            std::string input = "12 18 " + std::to_string(k) + "\n", before;
            for (int i = 1; i < faulty; ++i) {
                input += query(i);
                before += answer(i);
            }
            std::string message = "zelk-80: zelk.in:" + std::to_string(faulty + 1) + ":";
            switch (faulty % 3) {
            case 0:
                input += "1O 3\n" + query(faulty + 1);
                message += "1: query " + std::to_string(faulty) + ": l: expected an integer, found \"1O\"\n";
                break;
            case 1:
                input += "1 -x\n" + query(faulty + 1);
                message += "3: query " + std::to_string(faulty) + ": r: expected an integer, found \"-x\"\n";
                break;
            default:
                input += "1 ";
                message += "3: query " + std::to_string(faulty) + ": r: the input ends early\n";
                break;
            }
            const Outcome o = run_on(input);
            EXPECT_EQ(o.status, 1) << "k " << k << ", query " << faulty;
            EXPECT_EQ(o.zelk_out, native_lines(before)) << "k " << k << ", query " << faulty;
            EXPECT_EQ(o.errors, message) << "k " << k << ", query " << faulty;
            EXPECT_TRUE(o.closed);
        }
    }
}

TEST(Run, BatchesStopAtQueryK)
{
    constexpr int batch = static_cast<int>(zelk::RangeGroup::kMost);
    for (const int k : {1, batch - 1, batch, batch + 1, 2 * batch + 3}) {
        std::string queries, expected;
        for (int i = 1; i <= k; ++i) {
            queries += query(i);
            expected += answer(i);
        }
        // Whatever follows query k is never read: glued to its last integer, or a faulty query k + 1.
        queries.pop_back();
        for (const std::string after : {"xyz", "\n1O 3\n"}) {
            const Outcome o = run_on("12 18 " + std::to_string(k) + "\n" + queries + after);
            EXPECT_EQ(o.status, 0) << "k " << k << " " << after;
            EXPECT_EQ(o.zelk_out, native_lines(expected)) << "k " << k << " " << after;
            EXPECT_EQ(o.errors, "") << "k " << k << " " << after;
        }
    }
}

TEST(Run, FewQueriesOrManyOnALargeSetGiveTheSameCounts)
{
    // 2^2 3 5 ... 37 has 6144 divisors: too many to keep sorted, so below DivisorSet::kWalkBelow
    // queries they are walked, from there on looked up in buckets.
    constexpr std::int64_t g = 14841476269620;
    constexpr auto walk_below = static_cast<int>(zelk::DivisorSet::kWalkBelow);
    std::mt19937_64 random{3};
    for (const int k : {1, walk_below - 1, walk_below}) {
        std::string input = std::to_string(g) + " " + std::to_string(-3 * g) + " " + std::to_string(k) + "\n", expected;
        for (int i = 0; i < k; ++i) {
            const std::int64_t l = static_cast<std::int64_t>(random() % 4000) - 2000;
            const std::int64_t r = l + static_cast<std::int64_t>(random() % 60);
            input += std::to_string(l) + " " + std::to_string(r) + "\n";
            expected += std::to_string(zelk::testing::brute_count(g, -3 * g, l, r)) + "\n";
        }
        const Outcome o = run_on(input);
        EXPECT_EQ(o.status, 0) << k;
        EXPECT_EQ(o.zelk_out, native_lines(expected)) << k;
    }
}

TEST(Run, AFailingConsoleDoesNotStopTheAnswers)
{
    MemorySource fin{"12 18 2 1 6 7 7"};
    MemorySink fout, errors{"standard error"};
    BrokenSink console{"standard output"};
    EXPECT_EQ(zelk::run(fin, fout, console, errors), 2);
    EXPECT_EQ(fout.text, native_lines("4\n0\n"));
    EXPECT_EQ(errors.text, "zelk-80: cannot write to standard output: " + std::string{std::strerror(ENOSPC)} + "\n");
}

// A console whose write throws what no part of the program throws: the fault of a future change,
// or of a library call that grows an exception of its own.
template <class Thrown>
class StrangeSink final : public zelk::Sink {
public:
    StrangeSink(const char* name, Thrown thrown) : Sink{name}, thrown_{std::move(thrown)} {}
    void write(std::string_view) override { throw thrown_; }

private:
    Thrown thrown_;
};

TEST(Run, AnyOtherExceptionIsAnInternalErrorAndTheAnswersAreKept)
{
    const auto run_with = [](auto console) {
        MemorySource fin{"12 18 2 1 6 7 7"};
        MemorySink fout, errors{"standard error"};
        EXPECT_EQ(zelk::run(fin, fout, console, errors), 2);
        EXPECT_EQ(fout.text, native_lines("4\n0\n"));
        EXPECT_TRUE(fout.closed);
        return errors.text;
    };
    EXPECT_EQ(run_with(StrangeSink{"standard output", std::runtime_error{"console gone"}}),
              "zelk-80: internal error: console gone\n");
    EXPECT_EQ(run_with(StrangeSink{"standard output", 7}),
              "zelk-80: internal error: an exception of no standard type\n");
}

TEST(Run, AFailingZelkOutIsReportedOnce)
{
    MemorySource fin{"12 18 2 1 6 7 7"};
    MemorySink console{"standard output"}, errors{"standard error"};
    BrokenSink fout{"zelk.out"};
    EXPECT_EQ(zelk::run(fin, fout, console, errors), 2);
    EXPECT_EQ(console.text, "12 18\n");
    EXPECT_EQ(errors.text, "zelk-80: cannot write to zelk.out: " + std::string{std::strerror(ENOSPC)} + "\n");
}

// A faulty token in the middle of a batch, where the answers before it, answered after it was found,
// fill the first block: the write of that block fails after the fault, which came first and
// decides the status. The first answer is longer, so that the block fills at a query that is not
// the last of its batch.
TEST(Run, AFaultyTokenIsToldBeforeTheFailedWriteOfTheAnswersBeforeIt)
{
    const std::size_t first = 3 + zelk::kLineEnd.size(), other = 1 + zelk::kLineEnd.size();
    const std::size_t queries = 1 + (zelk::LineWriter::kDefaultBlock - first + other - 1) / other;
    ASSERT_NE(queries % zelk::RangeGroup::kMost, 0U) << "the block must fill inside a batch";
    std::string input = "0 0 " + std::to_string(2 * queries) + "\n1 100\n";
    for (std::size_t i = 1; i < queries; ++i)
        input += "1 1\n";
    input += "1O 1\n";
    MemorySource fin{input};
    MemorySink console{"standard output"}, errors{"standard error"};
    BrokenSink fout{"zelk.out"};
    EXPECT_EQ(zelk::run(fin, fout, console, errors), 1);
    EXPECT_EQ(console.text, "0 0\n");
    EXPECT_EQ(errors.text, "zelk-80: zelk.in:" + std::to_string(queries + 2) + ":1: query " +
                               std::to_string(queries + 1) + ": l: expected an integer, found \"1O\"\n" +
                               "zelk-80: cannot write to zelk.out: " + std::strerror(ENOSPC) + "\n");
}

TEST(Run, ManyQueriesSpanManyBlocks)
{
    // Values 720720 and 1081080 (gcd 360360); ranges narrow enough to count by trying every integer.
    std::mt19937_64 random{1};
    std::string input = "1081080 720720 200000\n", expected;
    for (int i = 0; i < 200000; ++i) {
        const std::int64_t l = static_cast<std::int64_t>(random() % 2000) - 1000;
        const std::int64_t r = l + static_cast<std::int64_t>(random() % 100);
        input += std::to_string(l) + " " + std::to_string(r) + "\n";
        expected += std::to_string(zelk::testing::brute_count(1081080, 720720, l, r)) + "\n";
    }
    const Outcome o = run_on(input);
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(o.console, "720720 1081080\n");
    EXPECT_EQ(o.zelk_out, native_lines(expected));
}

} // namespace

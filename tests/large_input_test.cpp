// Large inputs through the real program: a million queries from a file, and
// a gigabyte streamed through a named pipe (which also shows that zelk.in is
// only ever read forward). Answers are checked against a brute-force count,
// and the program's peak memory must stay under 16 MiB however large k is.
#include "program_runner.hpp"
#include "reference_math.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <sys/stat.h>

namespace {

using namespace zelk::testing;
using i64 = std::int64_t;
using u64 = std::uint64_t;

constexpr long kMemoryLimitKib = 16 * 1024;
// Sanitizer shadow memory and coverage counters are no part of the program's own footprint,
// and under an emulator (a cross build's tests under qemu-user) the peak is the emulator's.
#if defined(ZELK_INSTRUMENTED) || defined(ZELK_EMULATOR)
constexpr bool kCheckMemory = false;
#else
constexpr bool kCheckMemory = true;
#endif

// Queries of width up to 30 around signed divisors of g (and some around
// arbitrary values), with their counts found by trying every integer.
struct Queries {
    std::string text;
    std::string answers;
};

Queries narrow_queries(u64 g, const std::vector<u64>& divisors, int count, std::mt19937_64& random)
{
    Queries q;
    for (int i = 0; i < count; ++i) {
        const i64 centre = random() % 8 == 0 ? static_cast<i64>(random() % 2000000) - 1000000
                                             : static_cast<i64>(divisors[random() % divisors.size()]);
        const i64 l = (random() % 2 ? centre : -centre) - static_cast<i64>(random() % 16);
        const i64 r = l + static_cast<i64>(random() % 31) - 2;
        q.text += std::to_string(l) + " " + std::to_string(r) + "\n";
        q.answers += std::to_string(brute_count(static_cast<i64>(g), static_cast<i64>(g), l, r)) + "\n";
    }
    return q;
}

// The products of every choice of prime powers.
std::vector<u64> divisors_from(const std::vector<std::pair<u64, int>>& prime_powers)
{
    std::vector<u64> divisors{1};
    for (const auto& [p, e] : prime_powers) {
        const std::size_t n = divisors.size();
        u64 power = 1;
        for (int i = 1; i <= e; ++i) {
            power *= p;
            for (std::size_t j = 0; j < n; ++j)
                divisors.push_back(divisors[j] * power);
        }
    }
    return divisors;
}

TEST(LargeInput, AMillionQueriesFromAFile)
{
    const u64 g = 9200527969062830400U;
    const auto divisors = divisors_from(
        {{2, 6}, {3, 4}, {5, 2}, {7, 2}, {11, 1}, {13, 1}, {17, 1}, {19, 1}, {23, 1}, {29, 1}, {31, 1}, {37, 1}, {41, 1}});
    ASSERT_EQ(divisors.size(), 161280U);
    std::mt19937_64 random{17};
    const Folder folder;
    std::string answers;
    {
        std::ofstream in{folder / "zelk.in", std::ios::binary};
        in << g << " -" << g << "\n1000000\n";
        for (int block = 0; block < 10; ++block) {
            const Queries q = narrow_queries(g, divisors, 100000, random);
            in << q.text;
            answers += q.answers;
        }
    }
    const RunResult result = run_program(folder.path());
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.errors, "");
    EXPECT_EQ(result.console, "-9200527969062830400 9200527969062830400\n");
    EXPECT_TRUE(slurp(folder / "zelk.out") == answers) << "zelk.out differs from the brute-force counts";
    if (kCheckMemory) {
        EXPECT_LT(result.peak_kib, kMemoryLimitKib);
    }
}

TEST(LargeInput, AGigabyteThroughANamedPipe)
{
    const u64 g = 360360;
    std::mt19937_64 random{23};
    const Queries block = narrow_queries(g, divisors_from({{2, 3}, {3, 2}, {5, 1}, {7, 1}, {11, 1}, {13, 1}}), 20000, random);
    const std::size_t repeats = (std::size_t{1} << 30) / block.text.size() + 1;
    const Folder folder;
    ASSERT_EQ(mkfifo((folder / "zelk.in").c_str(), 0600), 0);

    std::thread writer{[&] {
        std::ofstream pipe{folder / "zelk.in", std::ios::binary};
        pipe << "720720 1081080 " << repeats * 20000 << "\n";
        for (std::size_t i = 0; i < repeats; ++i)
            pipe << block.text;
    }};
    const RunResult result = run_program(folder.path());
    writer.join();

    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.errors, "");
    EXPECT_EQ(result.console, "720720 1081080\n");
    if (kCheckMemory) {
        EXPECT_LT(result.peak_kib, kMemoryLimitKib);
    }
    std::ifstream out{folder / "zelk.out", std::ios::binary};
    std::string chunk(block.answers.size(), '\0');
    for (std::size_t i = 0; i < repeats; ++i) {
        ASSERT_TRUE(out.read(chunk.data(), static_cast<std::streamsize>(chunk.size()))) << "zelk.out ends at block " << i;
        ASSERT_TRUE(chunk == block.answers) << "zelk.out differs in block " << i;
    }
    EXPECT_EQ(out.get(), std::ifstream::traits_type::eof()) << "zelk.out is too long";
}

} // namespace

// Every allocation of a run failing in turn. This executable replaces the
// global operator new with one that, once armed, fails its n-th request; the
// run goes in process on memory streams (whose room is reserved beforehand, so
// that they ask for none), for n = 1, 2, ... until a run makes fewer than n
// requests. Each failure must end in the state that the manual page gives for a
// fault at its step, told as "out of memory" with status 2, with every answer
// read before it in zelk.out; and every step must be reached by some n.
#include "memory_streams.hpp"
#include "run.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <new>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

namespace {

bool armed = false;
std::size_t requests = 0; // since arming
std::size_t failing = 0;  // the request that fails

void* allocate(std::size_t size)
{
    if (armed && ++requests == failing)
        throw std::bad_alloc{};
    if (void* block = std::malloc(size == 0 ? 1 : size))
        return block;
    throw std::bad_alloc{};
}

} // namespace

// The nothrow forms too (std::stable_sort's buffer comes from them), so that every block is
// given back to the allocator it came from.
void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    try {
        return allocate(size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t& nothrow) noexcept { return operator new(size, nothrow); }
void operator delete(void* block) noexcept { std::free(block); }
void operator delete[](void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }
void operator delete[](void* block, std::size_t) noexcept { std::free(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { std::free(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { std::free(block); }

namespace {

using zelk::testing::MemorySink;
using zelk::testing::MemorySource;

struct Outcome {
    int status;
    std::string console;
    bool created;
    std::string zelk_out;
    std::string errors;

    friend bool operator==(const Outcome& x, const Outcome& y)
    {
        return std::tie(x.status, x.console, x.created, x.zelk_out, x.errors) ==
               std::tie(y.status, y.console, y.created, y.zelk_out, y.errors);
    }
};

void PrintTo(const Outcome& o, std::ostream* os)
{
    *os << "status " << o.status << ", console \"" << o.console << "\", zelk.out "
        << (o.created ? "\"" + o.zelk_out + "\"" : std::string{"not created"}) << ", errors \"" << o.errors << "\"";
}

// The run with request `fail` failing (0: none), and whether that request was made.
Outcome run_failing(const std::string& input, std::size_t fail, bool& reached)
{
    MemorySource fin{input};
    MemorySink fout, console{"standard output"}, errors{"standard error"};
    for (MemorySink* sink : {&fout, &console, &errors})
        sink->text.reserve(1 << 12);
    requests = 0;
    failing = fail;
    armed = true;
    const int status = zelk::run(fin, fout, console, errors);
    armed = false;
    reached = fail != 0 && requests >= fail;
    EXPECT_TRUE(!fout.opened || fout.closed) << "zelk.out was created but not closed";
    return {status, console.text, fout.opened, fout.text, errors.text};
}

// Query i is "i i+5" on values whose console line is too long to be kept inside a std::string
// (so that it is allocated too: longer than 22 bytes, libc++'s room, as well as libstdc++'s 15).
// The first kBefore queries fit in the reader's first block; white space then makes it grow to
// its full size before query kBefore + 1.
constexpr int kBefore = 40;
constexpr int kQueries = 50;

std::string input_with(const std::string& last_query)
{
    std::string text = "12000000000000 18000000000000 " + std::to_string(kQueries) + "\n";
    for (int i = 1; i < kQueries; ++i) {
        text += std::to_string(i) + " " + std::to_string(i + 5) + "\n";
        if (i == kBefore)
            text += std::string(100'000, ' ');
    }
    return text + last_query;
}

// The answers to the first n queries, as the unfailed run wrote them.
std::string first_answers(const std::string& all, int n)
{
    std::size_t end = 0;
    for (int i = 0; i < n; ++i)
        end = all.find('\n', end) + 1;
    return all.substr(0, end);
}

// Runs with each request failing in turn; every outcome must be one of `allowed`, and each of them
// must occur but the first, the run's own outcome: a failed request that the run does without is
// the library's (libstdc++'s std::stable_sort asks for a buffer, libc++'s does not on small sets).
void fail_each_request(const std::string& input, const std::vector<Outcome>& allowed)
{
    std::vector<bool> seen(allowed.size(), false);
    bool reached = true;
    std::size_t fail = 1;
    for (; reached; ++fail) {
        const Outcome o = run_failing(input, fail, reached);
        if (!reached)
            break;
        std::size_t match = 0;
        while (match < allowed.size() && !(allowed[match] == o))
            ++match;
        ASSERT_LT(match, allowed.size()) << "request " << fail << " failing ends as no fault at any step: "
                                         << ::testing::PrintToString(o);
        seen[match] = true;
    }
    for (std::size_t i = 1; i < allowed.size(); ++i)
        EXPECT_TRUE(seen[i]) << "no failing request of " << fail - 1 << " ends so: " << ::testing::PrintToString(allowed[i]);
}

const std::string kOutOfMemory = "zelk-80: out of memory\n";

// A complete run, and one whose last query is faulty, which also makes the message.
TEST(AllocationFailure, AtEachRequestOfARun)
{
    for (const bool faulty : {false, true}) {
        SCOPED_TRACE(faulty ? "a faulty last query" : "a complete run");
        const std::string input = input_with(faulty ? "5O 55\n" : "50 55\n");
        bool reached = false;
        const Outcome whole = run_failing(input, 0, reached);
        ASSERT_EQ(whole.status, faulty ? 1 : 0);
        std::vector<Outcome> allowed = {
            whole,                                                                       // a buffer std::stable_sort does without (and the message's line, told in parts)
            {2, "", false, "", kOutOfMemory},                                            // the reader's or writer's block
            {2, "", true, whole.zelk_out, kOutOfMemory + whole.errors},                  // the console line
            {2, whole.console, true, "", kOutOfMemory},                                  // the divisor set
            {2, whole.console, true, first_answers(whole.zelk_out, kBefore), kOutOfMemory}, // the reader growing
        };
        if (faulty)
            allowed.push_back({2, whole.console, true, whole.zelk_out, kOutOfMemory});  // the message
        fail_each_request(input, allowed);
    }
}

} // namespace

// Every signal that ends zelk-80 at its default action without a core dump, at many moments of a
// run that writes 5 MB of answers (20 bytes and a line end each, 80 blocks): zelk.out must always
// end at a line end and hold the first answers of the whole run. The kernel would stop a block's
// write at a page boundary, were the signal not held while it is written. Each signal comes by
// kill(2), as from a user, a supervisor or a profiler, once zelk.out has grown to the moment's
// size (spread over the first half of the answers), so that it always comes while the run writes;
// and SIGALRM also from a timer armed before the program is started, as a judge's wall-clock limit
// is, at moments spread over the first half of the run's length as the quickest of three runs to
// its end measures it. The moments are taken in turn by each build there is (the CMake build, the
// dynamically linked one, the one source file).
#include "program_runner.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <string>
#include <thread>
#include <vector>

#include <sys/stat.h>
#include <sys/time.h>

namespace {

using namespace zelk::testing;

struct Row {
    std::string name;
    int signal;
    bool timer; // from ITIMER_REAL armed before exec, else sent by kill(2)
};

void PrintTo(const Row& row, std::ostream* os) { *os << row.name; }

std::vector<Row> rows()
{
    std::vector<Row> list{
        {"SIGTERM", SIGTERM, false}, {"SIGINT", SIGINT, false},   {"SIGHUP", SIGHUP, false},
        {"SIGALRM", SIGALRM, false}, {"SIGALRM_by_a_timer", SIGALRM, true},
        {"SIGUSR1", SIGUSR1, false}, {"SIGUSR2", SIGUSR2, false}, {"SIGPROF", SIGPROF, false},
        {"SIGVTALRM", SIGVTALRM, false}, {"SIGIO", SIGIO, false},
    };
#if defined(SIGPWR)
    list.push_back({"SIGPWR", SIGPWR, false});
#endif
    list.push_back({"SIGRTMIN", SIGRTMIN, false});
    list.push_back({"SIGRTMAX", SIGRTMAX, false});
    return list;
}

const char* const kBuilds[] = {ZELK_80_BUILDS};

// Starts `program` in `folder` with standard output on /dev/null and `signal` at its default
// action and unblocked, whatever the test process does with it; with `timer`, SIGALRM comes
// after `delay` from a timer that the program inherits.
pid_t start(const fs::path& folder, const std::string& program, int signal, bool timer,
            std::chrono::microseconds delay)
{
    const pid_t child = fork();
    if (child == 0) {
        const int null = open("/dev/null", O_WRONLY);
        if (chdir(folder.c_str()) != 0 || null < 0 || dup2(null, 1) < 0)
            _exit(127);
        for (int fd = 3; fd < 1024; ++fd)
            close(fd);
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        std::signal(signal, SIG_DFL);
        const auto count = static_cast<long>(delay.count());
        const itimerval once{{0, 0}, {count / 1'000'000, count % 1'000'000}};
        if (timer && setitimer(ITIMER_REAL, &once, nullptr) != 0)
            _exit(127);
        exec_program(program);
    }
    return child;
}

class Signal : public ::testing::TestWithParam<Row> {};

TEST_P(Signal, NeverLeavesZelkOutInsideALine)
{
    const Row& row = GetParam();
#if defined(ZELK_EMULATOR)
    if (row.signal >= SIGRTMIN)
        GTEST_SKIP() << "qemu-user keeps real-time signals of the host for itself and numbers the guest's otherwise";
#endif
    constexpr int kQueries = 250'000, kMoments = 40;
    const std::string line = "18446744073709551615\n";
    const Folder folder;
    {
        std::ofstream in{folder / "zelk.in", std::ios::binary};
        in << "0 0 " << kQueries << "\n";
        for (int i = 0; i < kQueries; ++i)
            in << "-9223372036854775808 9223372036854775807\n";
    }
    // The timer's moments need the run's length, the quickest of three; kill(2)'s only its answers.
    auto length = std::chrono::steady_clock::duration::max();
    for (int i = 0; i < (row.timer ? 3 : 1); ++i) {
        const auto begin = std::chrono::steady_clock::now();
        ASSERT_EQ(run_program(folder.path()).status, 0);
        length = std::min(length, std::chrono::steady_clock::now() - begin);
    }
    const std::string full = slurp(folder / "zelk.out");
    ASSERT_EQ(full.size(), line.size() * kQueries);

    int ended = 0;
    for (int moment = 0; moment < kMoments; ++moment) {
        const std::string program = kBuilds[static_cast<std::size_t>(moment) % std::size(kBuilds)];
        const std::string at = program + ", moment " + std::to_string(moment);
        const fs::path zelk_out = folder / "zelk.out";
        fs::remove(zelk_out);
        const auto delay = std::chrono::duration_cast<std::chrono::microseconds>(length * (2 * moment + 1) /
                                                                                 (4 * kMoments));
        const pid_t child = start(folder.path(), program, row.signal, row.timer, delay);
        ASSERT_GT(child, 0);
        int raw = 0;
        bool waited = false;
        if (!row.timer) {
            // Spread over the first half of the answers, as the timer's over the first half of the run.
            const auto size = static_cast<off_t>(full.size() * static_cast<std::size_t>(2 * moment + 1) /
                                                 static_cast<std::size_t>(4 * kMoments));
            struct stat status {};
            // Looked at every 100 us, not in a busy loop that would take a lone core from the run.
            while (!(stat(zelk_out.c_str(), &status) == 0 && status.st_size >= size) && !waited) {
                waited = waitpid(child, &raw, WNOHANG) == child;
                std::this_thread::sleep_for(std::chrono::microseconds{100});
            }
            if (!waited)
                kill(child, row.signal);
        }
        if (!waited) {
            ASSERT_EQ(waitpid(child, &raw, 0), child);
        }
        const bool completed = WIFEXITED(raw) && WEXITSTATUS(raw) == 0;
        ASSERT_TRUE(completed || (WIFSIGNALED(raw) && WTERMSIG(raw) == row.signal)) << at << ": wait status " << raw;
        ended += !completed;
        const std::string written = fs::exists(zelk_out) ? slurp(zelk_out) : "";
        ASSERT_TRUE(written.empty() || written.back() == '\n')
            << at << ": zelk.out ends inside a line, after " << written.size() << " bytes";
        ASSERT_EQ(full.compare(0, written.size(), written), 0) << at << ": not the first answers";
    }
    EXPECT_GT(ended, kMoments / 2) << "too few runs were ended by the signal for this test to mean anything";
}

std::string row_name(const ::testing::TestParamInfo<Row>& info) { return info.param.name; }

INSTANTIATE_TEST_SUITE_P(Held, Signal, ::testing::ValuesIn(rows()), row_name);

} // namespace

// The built program end to end: each case is a zelk.in text and a setup of
// the folder and the launch, run in a fresh temporary folder, with the expected
// standard output, zelk.out (or that it was left as it was), standard error and
// exit status; zelk.in must always be left as it was. A second table crosses
// the standard streams on zelk.in or zelk.out with each failure that can come
// before they are compared with the files; last, every limit on address space
// under which the program starts.
#include "param_name.hpp"
#include "program_runner.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#if defined(_WIN32)
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
#include <csignal>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

// AddressSanitizer reserves terabytes of address space for its shadow memory.
#if defined(__SANITIZE_ADDRESS__)
#define ZELK_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZELK_ASAN 1
#endif
#endif

namespace {

using namespace zelk::testing;

// What is in the folder before the run, beside zelk.in.
enum class Setup {
    plain,
    old_zelk_out,       // zelk.out holds "old\n"
    no_zelk_in,         // there is no zelk.in
    zelk_in_folder,     // zelk.in is a folder
    zelk_out_folder,    // zelk.out is a folder
    zelk_out_dev_full,  // zelk.out is a link to /dev/full
    stdout_dev_full,    // standard output is /dev/full
    stderr_dev_full,    // standard error is /dev/full
    stdout_reader_gone, // standard output is a pipe whose reader has gone
    closed_in_out,      // started with standard input and output closed
    closed_out_err,     // started with standard output and error closed
    closed_all,         // started with all three standard descriptors closed
    closed_in_out_no_dev_null,  // as closed_in_out, with /dev/null failing to open (fail_shim.cpp)
    closed_out_err_no_dev_null, // as closed_out_err, likewise
    closed_all_no_dev_null,     // as closed_all, likewise
    closed_in_out_no_root,      // as closed_in_out_no_dev_null, with `/` refusing to be read as well
    closed_out_err_no_root,     // as closed_out_err_no_dev_null, likewise
    probe_refused,               // fcntl's probe (F_GETFD) of each standard descriptor refused, as a sandbox may
    closed_in_out_probe_refused, // as closed_in_out, likewise
    probe_refused_descriptor_limit_4, // as probe_refused, with RLIMIT_NOFILE 4: a filler kept would take zelk.in's
    closed_out_no_filler,        // started with standard output closed, every way to fill it refused
    closed_all_no_filler,        // as closed_all, with every filler and the probe refused
    closed_out_zelk_in_stuck,    // as closed_out_no_filler, with zelk.in's move off descriptor 1 refused
    closed_out_zelk_out_stuck,   // likewise zelk.out's, which holds "old\n"
    reader_gone_not_ignored,     // as stdout_reader_gone, with SIGPIPE's action refused
    file_size_limit_not_ignored, // as file_size_limit, with SIGXFSZ's action refused
    hold_refused,                // SIGTERM blocked and pending from the launch, the hold around each write refused
    new_zelk_out_cut_refused,    // every ftruncate of zelk.out refused
    old_zelk_out_cut_refused,    // likewise, with zelk.out holding "old\n"
    zelk_out_symlink,   // zelk.out is a symbolic link to zelk.in
    zelk_out_hard_link, // zelk.out is a hard link to zelk.in
    zelk_out_loop,      // zelk.out is a symbolic link to itself
    zelk_in_loop,       // zelk.in is a symbolic link to itself
    file_size_limit,    // RLIMIT_FSIZE of 100 KiB (ulimit -f 100)
    address_space_limit, // RLIMIT_AS enough for a small run, too little for the divisor set of the hcn value
    descriptor_limit_3, // RLIMIT_NOFILE 3: only the standard descriptors
    descriptor_limit_4, // RLIMIT_NOFILE 4: room for zelk.in only
    stdout_on_zelk_out,     // zelk.out holds "old\n", then `> zelk.out`
    stdout_append_zelk_out, // zelk.out holds "old\n", then `>> zelk.out`
    stderr_append_zelk_out, // zelk.out holds "old\n", then `2>> zelk.out`
    stdout_on_zelk_in,      // `> zelk.in`
    stdout_append_zelk_in,  // `>> zelk.in`
    stderr_append_zelk_in,  // `2>> zelk.in`
};

// What the launch of a setup does to zelk.out before the run.
enum class Before { nothing, old, emptied };

Before zelk_out_before(Setup setup)
{
    switch (setup) {
    case Setup::old_zelk_out:
    case Setup::closed_out_zelk_in_stuck:
    case Setup::closed_out_zelk_out_stuck:
    case Setup::old_zelk_out_cut_refused:
    case Setup::no_zelk_in:
    case Setup::zelk_in_folder:
    case Setup::zelk_in_loop:
    case Setup::descriptor_limit_3:
    case Setup::descriptor_limit_4:
    case Setup::probe_refused_descriptor_limit_4:
    case Setup::stdout_append_zelk_out:
    case Setup::stderr_append_zelk_out: return Before::old;
    case Setup::stdout_on_zelk_out: return Before::emptied;
    default: return Before::nothing;
    }
}

[[maybe_unused]] bool uses_dev_full(Setup setup)
{
    return setup == Setup::zelk_out_dev_full || setup == Setup::stdout_dev_full || setup == Setup::stderr_dev_full;
}

// The setups, beside /dev/full, that only a POSIX system can make.
[[maybe_unused]] bool posix_only(Setup setup)
{
    return (setup >= Setup::stdout_reader_gone && setup <= Setup::old_zelk_out_cut_refused) ||
           (setup >= Setup::file_size_limit && setup <= Setup::descriptor_limit_4);
}

// The setups that inject a failure into the program (fail_shim.cpp, preloaded: Linux only).
[[maybe_unused]] bool injects(Setup setup)
{
    return setup >= Setup::closed_in_out_no_dev_null && setup <= Setup::old_zelk_out_cut_refused;
}

// What they inject: the shim's rules.
[[maybe_unused]] std::string injected(Setup setup)
{
    const std::string probe = "fcntl:stdin:*,fcntl:stdout:*,fcntl:stderr:*";
    const std::string no_filler = "open:/dev/null:*,open:/:*,open_path:/:*";
    switch (setup) {
    case Setup::closed_in_out_no_root:
    case Setup::closed_out_err_no_root: return "open:/dev/null:*,open:/:*";
    case Setup::probe_refused:
    case Setup::closed_in_out_probe_refused:
    case Setup::probe_refused_descriptor_limit_4: return probe;
    case Setup::closed_out_no_filler: return no_filler;
    case Setup::closed_all_no_filler: return no_filler + "," + probe;
    case Setup::closed_out_zelk_in_stuck: return no_filler + ",fcntl:zelk.in:*";
    case Setup::closed_out_zelk_out_stuck: return no_filler + ",fcntl:zelk.out:*";
    case Setup::reader_gone_not_ignored: return "signal:SIGPIPE:*";
    case Setup::file_size_limit_not_ignored: return "signal:SIGXFSZ:*";
    case Setup::hold_refused: return "sigprocmask:SIGTERM:*";
    case Setup::new_zelk_out_cut_refused:
    case Setup::old_zelk_out_cut_refused: return "ftruncate:zelk.out:*";
    default: return "open:/dev/null:*";
    }
}

// The standard descriptors that a setup closes before the program starts.
[[maybe_unused]] std::vector<int> closed_at_start(Setup setup)
{
    switch (setup) {
    case Setup::closed_in_out:
    case Setup::closed_in_out_no_dev_null:
    case Setup::closed_in_out_no_root:
    case Setup::closed_in_out_probe_refused: return {0, 1};
    case Setup::closed_out_err:
    case Setup::closed_out_err_no_dev_null:
    case Setup::closed_out_err_no_root: return {1, 2};
    case Setup::closed_all:
    case Setup::closed_all_no_dev_null:
    case Setup::closed_all_no_filler: return {0, 1, 2};
    case Setup::closed_out_no_filler:
    case Setup::closed_out_zelk_in_stuck:
    case Setup::closed_out_zelk_out_stuck: return {1};
    default: return {};
    }
}

// The environment that preloads fail_shim.cpp with `rule`, into a program that may be sanitized.
[[maybe_unused]] std::vector<std::pair<std::string, std::string>> injecting(const std::string& rule)
{
#if defined(FAIL_SHIM)
    return {{"LD_PRELOAD", FAIL_SHIM}, {"ZELK_FAIL", rule}, {"ASAN_OPTIONS", "verify_asan_link_order=0"}};
#else
    return {{"ZELK_FAIL", rule}};
#endif
}

// The limits that qemu-user, being the process, would have to live within itself.
[[maybe_unused]] bool limits_the_emulator(Setup setup)
{
    return setup == Setup::address_space_limit || setup == Setup::descriptor_limit_3 ||
           setup == Setup::descriptor_limit_4;
}

#if defined(_WIN32)
// Starts a program of the host system in `folder`, which only Wine can do: it gives no handle to
// wait on, so `done` is polled for up to ten seconds; whether it came true.
template <class Done>
bool run_on_host(const fs::path& folder, const char* program, std::string command, Done done)
{
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    const std::string directory = folder.string();
    if (CreateProcessA(program, command.data(), nullptr, nullptr, FALSE, 0, nullptr, directory.c_str(), &startup,
                       &process)) {
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
    }
    for (int waited = 0; !done() && waited < 10'000; waited += 10)
        Sleep(10);
    return done();
}

// Windows has no limit on file size, but Wine runs under the host's: the host's bash sets one of
// `kib`, ignores SIGXFSZ (which would kill the process without a word, at a point inside a line,
// and which a Windows program cannot ignore itself) and starts the program through wine, its
// standard streams files of the folder.
RunResult run_under_file_size_limit(const fs::path& folder, unsigned kib)
{
    const std::string program = std::string{ZELK_80}.substr(2); // its host path, without Wine's Z:
    const fs::path status = folder / ".status";
    RunResult result;
    run_on_host(folder, "Z:\\bin\\bash",
                "bash -c \"ulimit -f " + std::to_string(kib) + "; trap '' XFSZ; wine " + program +
                    " > .stdout 2> .stderr; echo $? > .status\"",
                [&] { return slurp(status).ends_with('\n'); });
    const std::string code = slurp(status);
    result.status = code.empty() ? -1 : std::stoi(code);
    result.console = slurp(folder / ".stdout");
    result.errors = slurp(folder / ".stderr");
    return result;
}
#endif

// A symbolic link in a test's folder, made if the system lets the test make one, and removed
// before the folder: under Wine, deleting a link deletes the file it names instead.
class SymbolicLink {
public:
    SymbolicLink(const fs::path& folder, const char* target, const char* name)
        : folder_{folder}, link_{folder / name}
    {
#if defined(_WIN32)
        marker_ = folder / (std::string{name} + ".made");
        // Windows makes one without privileges in developer mode. Wine accepts the call and makes
        // nothing, but its files are the host's, and it follows a link that the host's ln makes.
        // The host's shell then leaves a marker beside it, which Wine sees whatever the link is:
        // one that leads nowhere (a loop) seems to be no file at all.
        CreateSymbolicLinkW(link_.wstring().c_str(), fs::path{target}.wstring().c_str(),
                            SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE);
        std::error_code unknown;
        made_ = fs::exists(fs::symlink_status(link_, unknown));
        if (!made_) {
            by_host_ = run_on_host(folder_, "Z:\\bin\\sh",
                                   std::string{"sh -c \"ln -s "} + target + " " + name + " && : > " +
                                       marker_.filename().string() + "\"",
                                   [&] { return fs::exists(marker_); });
            made_ = by_host_;
        }
#else
        fs::create_symlink(target, link_);
        made_ = true;
#endif
    }
    ~SymbolicLink()
    {
#if defined(_WIN32)
        if (by_host_)
            run_on_host(folder_, "Z:\\bin\\sh",
                        "sh -c \"rm " + link_.filename().string() + " " + marker_.filename().string() + "\"",
                        [&] { return !fs::exists(marker_); });
#endif
    }
    SymbolicLink(const SymbolicLink&) = delete;
    SymbolicLink& operator=(const SymbolicLink&) = delete;

    bool made() const { return made_; }

private:
    fs::path folder_;
    fs::path link_;
    bool made_ = false;
#if defined(_WIN32)
    fs::path marker_;
    bool by_host_ = false;
#endif
};

const std::string kOld = "old\n";

// What a run leaves: its standard output, zelk.out, standard error and exit status.
struct Outcome {
    std::string console;
    std::optional<std::string> zelk_out; // nullopt: not created, or left as it was
    std::string errors;
    int status;
};

// A text of a row, made when the row runs: each test process runs one row, and the largest texts
// (up to 10 MB) would otherwise be made in every process, with the table. A row writes it as a
// string, or as a function that makes it.
class Text {
public:
    Text(std::string text) : make_{[text = std::move(text)] { return text; }} {}
    Text(const char* text) : Text{std::string{text}} {}
    template <class Make, std::enable_if_t<std::is_invocable_r_v<std::string, Make>, int> = 0>
    Text(Make make) : make_{std::move(make)} {}

    std::string operator()() const { return make_(); }

private:
    std::function<std::string()> make_;
};

struct Case {
    const char* name;
    Text input;
    Setup setup;
    std::string console;
    std::optional<Text> zelk_out; // nullopt: not created, or left as it was
    std::string errors;
    int status;
    std::optional<std::string> windows_errors = std::nullopt; // where the system gives another reason there
    std::optional<Outcome> windows = std::nullopt;            // where Windows' text files read otherwise (Ctrl-Z)
};

const std::string kMin = "-9223372036854775808", kMax = "9223372036854775807";

// Both values 0 and the widest range, 20000 times: lines of 21 bytes, 420000 in all.
std::string widest_ranges()
{
    std::string text = "0 0 20000\n";
    for (int i = 0; i < 20000; ++i)
        text += kMin + " " + kMax + "\n";
    return text;
}

// The whole lines of those answers that fit in 100 KiB: 4876, a 4877th cut by the limit (4654 and
// a 4655th where each line ends in CR LF).
std::string widest_answers_within_100_kib()
{
    const std::size_t line = native_lines("18446744073709551615\n").size();
    std::string text;
    for (std::size_t i = 0; i < 102400 / line; ++i)
        text += "18446744073709551615\n";
    return text;
}

// All the answers of widest_ranges().
std::string widest_answers()
{
    std::string text;
    for (int i = 0; i < 20000; ++i)
        text += "18446744073709551615\n";
    return text;
}

// The value below 2^63 with the most divisors (161280): its divisor set takes about 2 MiB.
const std::string kHcn = "9200527969062830400";

// Enough queries on the values with the most divisors that the run builds their whole set
// rather than counting a few queries from the factorisation.
std::string many_queries_on_hcn()
{
    std::string text = "-" + kHcn + " " + kHcn + " 1000\n";
    for (int i = 0; i < 1000; ++i)
        text += "1 6\n";
    return text;
}

std::string repeated(const std::string& text, int times)
{
    std::string out;
    for (int i = 0; i < times; ++i)
        out += text;
    return out;
}

const Case kCases[] = {
    {"the example", "12 18\n4\n1 6\n4 10\n7 7\n-6 -1\n", Setup::plain, "12 18\n", "4\n1\n0\n4\n", "", 0},
    {"values in the other order", "18 12\n4\n1 6\n4 10\n7 7\n-6 -1\n", Setup::plain, "12 18\n", "4\n1\n0\n4\n", "", 0},
    {"a negative value", "-12 18\n4\n1 6\n4 10\n7 7\n-6 -1\n", Setup::plain, "-12 18\n", "4\n1\n0\n4\n", "", 0},
    {"an empty range", "12 18 1 5 1", Setup::plain, "12 18\n", "0\n", "", 0},
    {"no queries", "12 18 0 1 2", Setup::old_zelk_out, "12 18\n", "", "", 0},
    {"a negative query count", "12 18 -3", Setup::old_zelk_out, "12 18\n", "", "", 0},
    {"both values 0", "0 0 2 1 10 -3 -1", Setup::plain, "0 0\n", "10\n3\n", "", 0},
    {"values beyond 32 bits", "1000000000000 3000000000000 2 500000000000 500000000002 999999999999 1000000000001",
     Setup::plain, "1000000000000 3000000000000\n", "1\n1\n", "", 0},
    {"both values 2^32", "4294967296 4294967296 1 4294967296 4294967298", Setup::plain, "4294967296 4294967296\n",
     "1\n", "", 0},
    {"-2^63 is divided by -1", kMin + " 2 1 -1 -1", Setup::plain, kMin + " 2\n", "1\n", "", 0},
    {"both values 0 at the top and bottom of the range",
     "0 0 2 9223372036854775805 " + kMax + " " + kMin + " -9223372036854775806", Setup::plain, "0 0\n", "3\n3\n", "",
     0},
    {"the candidate 0 is not counted", "12 18 3 -6 6 0 0 -1 1", Setup::plain, "12 18\n", "8\n0\n2\n", "", 0},
    {"a count beyond 2^31 - 1", "0 0 2 " + kMin + " " + kMax + " -5 2147483647", Setup::plain, "0 0\n",
     "18446744073709551615\n2147483652\n", "", 0},
    {"the widest range with gcd 2^63", kMin + " " + kMin + " 1 " + kMin + " " + kMax, Setup::plain,
     kMin + " " + kMin + "\n", "127\n", "", 0},
    {"one integer per line", "12\n18\n2\n1\n6\n4\n10\n", Setup::plain, "12 18\n", "4\n1\n", "", 0},
    {"blank lines and tabs", "\n\n12\t18\n\n\n2\n\n1 6\n\t4 10", Setup::plain, "12 18\n", "4\n1\n", "", 0},
    {"CR LF line ends", "12 18\r\n2\r\n1 6\r\n4 10\r\n", Setup::plain, "12 18\n", "4\n1\n", "", 0},
    {"a byte-order mark", "\xEF\xBB\xBF" "12 18\n1\n1 6\n", Setup::plain, "12 18\n", "4\n", "", 0},
    {"text after the last integer", "12 18 1 1 6xyz and more", Setup::plain, "12 18\n", "4\n", "", 0},
    {"text glued to a query count of 0", "12 18 0garbage", Setup::plain, "12 18\n", "", "", 0},
    {"answers over several blocks", [] { return "12 18 400000" + repeated(" 1 6 7 7", 200'000); }, Setup::plain, "12 18\n",
     [] { return repeated("4\n0\n", 200'000); }, "", 0},
    {"a value with a million leading zeros", [] { return std::string(1'000'000, '0') + "12 18 1 1 6"; }, Setup::plain,
     "12 18\n", "4\n", "", 0},
    {"a lone CR between tokens", "12\r18\r2\r1 6\r4 10", Setup::plain, "12 18\n", "4\n1\n", "", 0},
    {"CR CR LF line ends", "12 18\r\r\n1\r\r\n1 6\r\r\n", Setup::plain, "12 18\n", "4\n", "", 0},
    {"a file that ends in CR", "12 18 1 1 6\r", Setup::plain, "12 18\n", "4\n", "", 0},
    {"Ctrl-Z after the last integer", "12 18 1 1 6\x1A" "7 7", Setup::plain, "12 18\n", "4\n", "", 0},
    {"a hundred thousand blank lines first", [] { return std::string(100'000, '\n') + "12 18 1 1 6"; }, Setup::plain,
     "12 18\n", "4\n", "", 0},
    {"a line of ten million spaces", [] { return "12 18 1" + std::string(10'000'000, ' ') + "1 6"; }, Setup::plain,
     "12 18\n", "4\n", "", 0},

    {"only white space", " \t\r\n\n  \v\f ", Setup::old_zelk_out, "", std::nullopt,
     "zelk-80: zelk.in:3:6: a: the input ends early\n", 1},
    {"a number of a million digits", [] { return "1" + std::string(1'000'000, '0') + " 18 0"; }, Setup::old_zelk_out, "",
     std::nullopt,
     "zelk-80: zelk.in:1:1: a: 1" + std::string(39, '0') + "... is out of range for a signed 64-bit integer\n", 1},
    {"a fault after a hundred thousand blank lines", [] { return std::string(100'000, '\n') + "12 x"; }, Setup::old_zelk_out,
     "", std::nullopt, "zelk-80: zelk.in:100001:4: b: expected an integer, found \"x\"\n", 1},
    {"a fault after a hundred thousand CR LF lines", [] { return repeated("\r\n", 100'000) + "12 x"; }, Setup::old_zelk_out,
     "", std::nullopt, "zelk-80: zelk.in:100001:4: b: expected an integer, found \"x\"\n", 1},
    {"a letter in a bound", "12 18\n3\n1 6\n4 1O\n7 7\n", Setup::old_zelk_out, "12 18\n", "4\n",
     "zelk-80: zelk.in:4:3: query 2: r: expected an integer, found \"1O\"\n", 1},
    {"a out of range", "9223372036854775808 1 0", Setup::old_zelk_out, "", std::nullopt,
     "zelk-80: zelk.in:1:1: a: 9223372036854775808 is out of range for a signed 64-bit integer\n", 1},
    {"b not an integer", "12 0x1f 0", Setup::old_zelk_out, "", std::nullopt,
     "zelk-80: zelk.in:1:4: b: expected an integer, found \"0x1f\"\n", 1},
    {"b missing", "12\n", Setup::old_zelk_out, "", std::nullopt, "zelk-80: zelk.in:2:1: b: the input ends early\n", 1},
    {"an empty zelk.in", "", Setup::old_zelk_out, "", std::nullopt, "zelk-80: zelk.in:1:1: a: the input ends early\n",
     1},
    {"k out of range", "12 18 2147483648 1 6", Setup::old_zelk_out, "12 18\n", "",
     "zelk-80: zelk.in:1:7: k: 2147483648 is out of range for a signed 32-bit integer\n", 1},
    {"k not an integer", "12 18 +-1", Setup::old_zelk_out, "12 18\n", "",
     "zelk-80: zelk.in:1:7: k: expected an integer, found \"+-1\"\n", 1},
    {"k with letters glued", "12 18 2x 1 6", Setup::old_zelk_out, "12 18\n", "",
     "zelk-80: zelk.in:1:7: k: expected an integer, found \"2x\"\n", 1},
    {"the input ends early", "12 18\n5\n1 6\n1 6\n1 6\n", Setup::plain, "12 18\n", "4\n4\n4\n",
     "zelk-80: zelk.in:6:1: query 4: l: the input ends early\n", 1},
    {"a decimal point", "12 18 2 1.5 6 1 1", Setup::plain, "12 18\n", "",
     "zelk-80: zelk.in:1:9: query 1: l: expected an integer, found \"1.5\"\n", 1},
    {"a lone sign", "12 18 2 1 6 - 1", Setup::plain, "12 18\n", "4\n",
     "zelk-80: zelk.in:1:13: query 2: l: expected an integer, found \"-\"\n", 1},
    {"a NUL byte", std::string{"12 18 1 1 \0", 11}, Setup::plain, "12 18\n", "",
     "zelk-80: zelk.in:1:11: query 1: r: expected an integer, found \"\\x00\"\n", 1},
    {"a bound below -2^63", "12 18 1 -9223372036854775809 0", Setup::plain, "12 18\n", "",
     "zelk-80: zelk.in:1:9: query 1: l: -9223372036854775809 is out of range for a signed 64-bit integer\n", 1},
    {"a fault after CR LF line ends", "12 18\r\n3\r\n1 6\r\n4 1O\r\n7 7\r\n", Setup::plain, "12 18\n", "4\n",
     "zelk-80: zelk.in:4:3: query 2: r: expected an integer, found \"1O\"\n", 1},
    {"a fault after lone CRs", "12\r18\r2\r1 6\r4 x", Setup::plain, "12 18\n", "4\n",
     "zelk-80: zelk.in:1:15: query 2: r: expected an integer, found \"x\"\n", 1},
    {"the input ends early after CR CR LF", "12 18\r\r\n", Setup::old_zelk_out, "12 18\n", "",
     "zelk-80: zelk.in:2:1: k: the input ends early\n", 1},
    {"the input ends early after CR LF", "12 18\r\n2\r\n1 6\r\n", Setup::plain, "12 18\n", "4\n",
     "zelk-80: zelk.in:4:1: query 2: l: the input ends early\n", 1},
    {"the input ends early after a lone CR", "12 18 2 1 6\r", Setup::plain, "12 18\n", "4\n",
     "zelk-80: zelk.in:1:13: query 2: l: the input ends early\n", 1},
    {"Ctrl-Z first", "\x1A" "12 18 0", Setup::old_zelk_out, "", std::nullopt,
     "zelk-80: zelk.in:1:1: a: expected an integer, found \"\\x1A12\"\n", 1, std::nullopt,
     Outcome{"", std::nullopt, "zelk-80: zelk.in:1:1: a: the input ends early\n", 1}},
    {"Ctrl-Z before a token", "12 18\r\n2\r\n1 6\r\n\x1A" "4 10\r\n", Setup::plain, "12 18\n", "4\n",
     "zelk-80: zelk.in:4:1: query 2: l: expected an integer, found \"\\x1A4\"\n", 1, std::nullopt,
     Outcome{"12 18\n", "4\n", "zelk-80: zelk.in:4:1: query 2: l: the input ends early\n", 1}},
    {"Ctrl-Z inside a token", "12 1\x1A" "8 0", Setup::old_zelk_out, "", std::nullopt,
     "zelk-80: zelk.in:1:4: b: expected an integer, found \"1\\x1A8\"\n", 1, std::nullopt,
     Outcome{"1 12\n", "", "zelk-80: zelk.in:1:5: k: the input ends early\n", 1}},
    {"Ctrl-Z right after a token", "12 18 3 1 6 7 7\x1A 4 10", Setup::plain, "12 18\n", "4\n",
     "zelk-80: zelk.in:1:15: query 2: r: expected an integer, found \"7\\x1A\"\n", 1, std::nullopt,
     Outcome{"12 18\n", "4\n0\n", "zelk-80: zelk.in:1:16: query 3: l: the input ends early\n", 1}},
    {"Ctrl-Z after a token, then blocks of text", [] { return "12 18 1 \x1A" + std::string(200'000, ' ') + "1 6"; }, Setup::plain,
     "12 18\n", "", "zelk-80: zelk.in:1:9: query 1: l: expected an integer, found \"\\x1A\"\n", 1, std::nullopt,
     Outcome{"12 18\n", "", "zelk-80: zelk.in:1:9: query 1: l: the input ends early\n", 1}},
    {"Ctrl-Z in a later block", [] { return "12 18 1" + std::string(100'000, ' ') + "\x1A" "1 6"; }, Setup::plain, "12 18\n", "",
     "zelk-80: zelk.in:1:100008: query 1: l: expected an integer, found \"\\x1A" "1\"\n", 1, std::nullopt,
     Outcome{"12 18\n", "", "zelk-80: zelk.in:1:100008: query 1: l: the input ends early\n", 1}},

    {"zelk.in missing", "", Setup::no_zelk_in, "", std::nullopt,
     "zelk-80: cannot open zelk.in: No such file or directory\n", 2},
    {"zelk.in a folder", "", Setup::zelk_in_folder, "", std::nullopt, "zelk-80: cannot read zelk.in: Is a directory\n",
     2, "zelk-80: cannot open zelk.in: Permission denied\n"},
    {"zelk.out a folder", "12 18 1 1 6", Setup::zelk_out_folder, "", std::nullopt,
     "zelk-80: cannot create zelk.out: Is a directory\n", 2, "zelk-80: cannot create zelk.out: Permission denied\n"},
    {"zelk.out on a full disk", "12 18 1 1 6", Setup::zelk_out_dev_full, "12 18\n", std::nullopt,
     "zelk-80: cannot write to zelk.out: No space left on device\n", 2},
    {"standard output on a full disk", "12 18 2 1 6 7 7", Setup::stdout_dev_full, "", "4\n0\n",
     "zelk-80: cannot write to standard output: No space left on device\n", 2},
    {"standard error on a full disk", "12 18 1 x 1", Setup::stderr_dev_full, "12 18\n", "", "", 1},

    {"standard output's reader has gone", "12 18 2 1 6 7 7", Setup::stdout_reader_gone, "", "4\n0\n",
     "zelk-80: cannot write to standard output: Broken pipe\n", 2},
    {"standard input and output closed", "12 18 2 1 6 7 7", Setup::closed_in_out, "", "4\n0\n",
     "zelk-80: cannot write to standard output: Bad file descriptor\n", 2},
    {"standard output and error closed", "12 18 2 1 6 7 7", Setup::closed_out_err, "", "4\n0\n", "", 2},
    {"all standard descriptors closed", "12 18 2 1 6 7 7", Setup::closed_all, "", "4\n0\n", "", 2},
    {"standard input and output closed, no /dev/null", "12 18 2 1 6 7 7", Setup::closed_in_out_no_dev_null, "",
     "4\n0\n", "zelk-80: cannot write to standard output: Bad file descriptor\n", 2},
    {"standard output and error closed, no /dev/null", "12 18 2 1 6 7 7", Setup::closed_out_err_no_dev_null, "",
     "4\n0\n", "", 2},
    {"all standard descriptors closed, no /dev/null", "12 18 2 1 6 7 7", Setup::closed_all_no_dev_null, "",
     "4\n0\n", "", 2},
    {"standard input and output closed, no /dev/null, / unreadable", "12 18 2 1 6 7 7", Setup::closed_in_out_no_root,
     "", "4\n0\n", "zelk-80: cannot write to standard output: Bad file descriptor\n", 2},
    {"standard output and error closed, no /dev/null, / unreadable", "12 18 2 1 6 7 7", Setup::closed_out_err_no_root,
     "", "4\n0\n", "", 2},
    {"the probe of the standard descriptors refused", "12 18 2 1 6 7 7", Setup::probe_refused, "12 18\n", "4\n0\n", "",
     0},
    {"standard input and output closed, their probe refused", "12 18 2 1 6 7 7", Setup::closed_in_out_probe_refused, "",
     "4\n0\n", "zelk-80: cannot write to standard output: Bad file descriptor\n", 2},
    // Each filler opened for a descriptor that was open after all is closed again: zelk.in still gets its descriptor.
    {"the probe refused, no descriptor for zelk.out", "12 18 1 1 6", Setup::probe_refused_descriptor_limit_4, "",
     std::nullopt, "zelk-80: cannot create zelk.out: Too many open files\n", 2},
    // zelk.in takes descriptor 1, and is moved off it: the console line fails, and the message is told.
    {"standard output closed, every filler refused", "12 18 3 1 6 7 7 x 1", Setup::closed_out_no_filler, "",
     "4\n0\n",
     "zelk-80: cannot write to standard output: Bad file descriptor\n"
     "zelk-80: zelk.in:1:17: query 3: l: expected an integer, found \"x\"\n",
     2},
    {"all standard descriptors closed, every filler and the probe refused", "12 18 2 1 6 7 7",
     Setup::closed_all_no_filler, "", "4\n0\n", "", 2},
    {"standard output closed, no filler, zelk.in kept on its number", "12 18 2 1 6 7 7",
     Setup::closed_out_zelk_in_stuck, "", std::nullopt, "zelk-80: cannot open zelk.in: Too many open files\n", 2},
    {"standard output closed, no filler, zelk.out kept on its number", "12 18 2 1 6 7 7",
     Setup::closed_out_zelk_out_stuck, "", std::nullopt, "zelk-80: cannot create zelk.out: Too many open files\n", 2},
    {"standard output's reader has gone, SIGPIPE not ignored", "12 18 2 1 6 7 7", Setup::reader_gone_not_ignored, "",
     "4\n0\n", "zelk-80: cannot write to standard output: Broken pipe\n", 2},
    // A hold that cannot block writes all the same, and unblocks nothing: the launch's SIGTERM stays pending.
    {"the hold around each write refused", widest_ranges, Setup::hold_refused, "0 0\n", widest_answers, "", 0},
    // A new zelk.out is not cut (the refused ftruncate is never called); an old one is.
    {"a new zelk.out, its cut refused", "12 18 2 1 6 7 7", Setup::new_zelk_out_cut_refused, "12 18\n", "4\n0\n", "",
     0},
    {"an old zelk.out, its cut refused", "12 18 2 1 6 7 7", Setup::old_zelk_out_cut_refused, "", std::nullopt,
     "zelk-80: cannot create zelk.out: Input/output error\n", 2},
    {"zelk.out a symbolic link to zelk.in", "12 18 1 1 6", Setup::zelk_out_symlink, "", std::nullopt,
     "zelk-80: zelk.out is the same file as zelk.in\n", 2},
    {"zelk.out a hard link to zelk.in", "12 18 1 1 6", Setup::zelk_out_hard_link, "", std::nullopt,
     "zelk-80: zelk.out is the same file as zelk.in\n", 2},
    // Standard error is a file here: a path that leads to no file cannot be it, so the failure is told.
    {"zelk.out a loop of links", "12 18 1 1 6", Setup::zelk_out_loop, "", std::nullopt,
     "zelk-80: cannot create zelk.out: Too many levels of symbolic links\n", 2,
     "zelk-80: cannot create zelk.out: Invalid argument\n"},
    {"zelk.in a loop of links", "", Setup::zelk_in_loop, "", std::nullopt,
     "zelk-80: cannot open zelk.in: Too many levels of symbolic links\n", 2,
     "zelk-80: cannot open zelk.in: Invalid argument\n"},

    {"zelk.out beyond the file size limit", widest_ranges, Setup::file_size_limit, "0 0\n",
     widest_answers_within_100_kib, "zelk-80: cannot write to zelk.out: File too large\n", 2,
     "zelk-80: cannot write to zelk.out: General failure\n"},
    {"zelk.out beyond the file size limit, SIGXFSZ not ignored", widest_ranges, Setup::file_size_limit_not_ignored,
     "0 0\n", widest_answers_within_100_kib, "zelk-80: cannot write to zelk.out: File too large\n", 2},
    {"no memory for the divisor set", many_queries_on_hcn, Setup::address_space_limit,
     "-" + kHcn + " " + kHcn + "\n", "", "zelk-80: out of memory\n", 2},
    {"no descriptor for zelk.in", "12 18 1 1 6", Setup::descriptor_limit_3, "", std::nullopt,
     "zelk-80: cannot open zelk.in: Too many open files\n", 2},
    {"no descriptor for zelk.out", "12 18 1 1 6", Setup::descriptor_limit_4, "", std::nullopt,
     "zelk-80: cannot create zelk.out: Too many open files\n", 2},
    {"standard output emptying zelk.out", "12 18 1 1 6", Setup::stdout_on_zelk_out, "", "",
     "zelk-80: standard output is the same file as zelk.out\n", 2},
    {"standard output appending to zelk.out", "12 18 1 1 6", Setup::stdout_append_zelk_out, "", std::nullopt,
     "zelk-80: standard output is the same file as zelk.out\n", 2},
    {"standard error appending to zelk.out", "12x 18 1 1 6", Setup::stderr_append_zelk_out, "", std::nullopt, "", 2},
    {"standard output emptying zelk.in", "", Setup::stdout_on_zelk_in, "", std::nullopt,
     "zelk-80: standard output is the same file as zelk.in\n", 2},
    {"standard output appending to zelk.in", "12 18 1 1 6", Setup::stdout_append_zelk_in, "", std::nullopt,
     "zelk-80: standard output is the same file as zelk.in\n", 2},
    {"standard error appending to zelk.in", "12 18 1 1 6", Setup::stderr_append_zelk_in, "", std::nullopt, "", 2},
};

#if !defined(_WIN32)
// The least address space, to `step`, in which `program` completes a run of one small query:
// what its start-up and its two blocks take in that build. Found by halving.
unsigned long long least_address_space(const std::string& program, unsigned long long step)
{
    unsigned long long fails = 0, completes = 1ULL << 32;
    while (completes - fails > step) {
        const unsigned long long limit = fails + (completes - fails) / 2;
        const Folder folder;
        std::ofstream{folder / "zelk.in", std::ios::binary} << "12 18 1 1 6\n";
        RunOptions options;
        options.program = program;
        options.limits = {{RLIMIT_AS, limit}};
        (run_program(folder.path(), options).status == 0 ? completes : fails) = limit;
    }
    return completes;
}

// The same for the program under test, to 64 KiB, found once.
unsigned long long small_run_address_space()
{
    static const unsigned long long least = least_address_space(ZELK_80, 64ULL << 10);
    return least;
}
#endif

// Names the case in failure messages instead of dumping its bytes.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class EndToEnd : public ::testing::TestWithParam<Case> {};

TEST_P(EndToEnd, Run)
{
    const Case& c = GetParam();
#if defined(_WIN32)
    if (uses_dev_full(c.setup) || (posix_only(c.setup) && c.setup != Setup::file_size_limit))
        GTEST_SKIP() << "Windows has no /dev/full, no SIGPIPE, no closed standard descriptors and no resource limits "
                        "but Wine's file size limit";
#else
#if !defined(__linux__)
    // Linux always has it; other POSIX systems (macOS among them) may not.
    if (uses_dev_full(c.setup) && !fs::exists("/dev/full"))
        GTEST_SKIP() << "this system has no /dev/full";
#endif
#if defined(ZELK_EMULATOR)
    if (limits_the_emulator(c.setup))
        GTEST_SKIP() << "the limit would bind qemu-user itself, which maps the guest's memory and opens files";
#endif
#if !defined(FAIL_SHIM)
    if (injects(c.setup))
        GTEST_SKIP() << "failures are injected only where a preloaded library reaches the program (Linux)";
#endif
#if defined(ZELK_ASAN)
    if (c.setup == Setup::address_space_limit)
        GTEST_SKIP() << "AddressSanitizer reserves terabytes of address space for its shadow memory";
#endif
#if !defined(ZELK_80_STATIC)
    if (c.setup == Setup::descriptor_limit_3 || c.setup == Setup::descriptor_limit_4 ||
        c.setup == Setup::probe_refused_descriptor_limit_4)
        GTEST_SKIP() << "a dynamically linked program's loader, and the sanitizers' runtime, need descriptors "
                        "of their own";
#endif
#endif
    const std::string input = c.input();
    const Folder folder;
    const fs::path zelk_in = folder.path() / "zelk.in", zelk_out = folder.path() / "zelk.out";
    switch (c.setup) {
    case Setup::no_zelk_in:
    case Setup::zelk_in_loop: break;
    case Setup::zelk_in_folder: fs::create_directory(zelk_in); break;
    default: std::ofstream{zelk_in, std::ios::binary} << input;
    }
    if (c.setup == Setup::zelk_out_folder)
        fs::create_directory(zelk_out);
    if (c.setup == Setup::zelk_out_dev_full)
        fs::create_symlink("/dev/full", zelk_out);
    std::optional<SymbolicLink> link;
    if (c.setup == Setup::zelk_out_symlink && !link.emplace(folder.path(), "zelk.in", "zelk.out").made())
        GTEST_SKIP() << "this system makes no symbolic link here";
    const char* const loop = c.setup == Setup::zelk_out_loop ? "zelk.out" : "zelk.in";
    if ((c.setup == Setup::zelk_out_loop || c.setup == Setup::zelk_in_loop) &&
        !link.emplace(folder.path(), loop, loop).made())
        GTEST_SKIP() << "this system makes no symbolic link here";
    if (c.setup == Setup::zelk_out_hard_link)
        fs::create_hard_link(zelk_in, zelk_out);
    if (zelk_out_before(c.setup) != Before::nothing)
        std::ofstream{zelk_out, std::ios::binary} << kOld;

    RunOptions options;
    if (c.setup == Setup::stdout_dev_full)
        options.stdout_path = "/dev/full";
    if (c.setup == Setup::stderr_dev_full)
        options.stderr_path = "/dev/full";
    options.stdout_reader_gone = c.setup == Setup::stdout_reader_gone || c.setup == Setup::reader_gone_not_ignored;
    options.closed = closed_at_start(c.setup);
#if defined(FAIL_SHIM)
    if (injects(c.setup)) {
        options.program = ZELK_80_PRELOADABLE;
        options.env = injecting(injected(c.setup));
    }
#endif
#if !defined(_WIN32)
    switch (c.setup) {
    case Setup::hold_refused: options.pending = {SIGTERM}; break;
    case Setup::file_size_limit:
    case Setup::file_size_limit_not_ignored: options.limits = {{RLIMIT_FSIZE, 100 << 10}}; break;
    case Setup::address_space_limit: options.limits = {{RLIMIT_AS, small_run_address_space() + (512 << 10)}}; break;
    case Setup::descriptor_limit_3: options.limits = {{RLIMIT_NOFILE, 3}}; break;
    case Setup::descriptor_limit_4:
    case Setup::probe_refused_descriptor_limit_4: options.limits = {{RLIMIT_NOFILE, 4}}; break;
    default: break;
    }
#endif
    if (c.setup == Setup::stdout_append_zelk_out || c.setup == Setup::stderr_append_zelk_out ||
        c.setup == Setup::stdout_append_zelk_in || c.setup == Setup::stderr_append_zelk_in)
        options.redirection = Redirection::append;
    if (c.setup == Setup::stdout_on_zelk_out || c.setup == Setup::stdout_append_zelk_out)
        options.stdout_path = zelk_out.string();
    if (c.setup == Setup::stderr_append_zelk_out)
        options.stderr_path = zelk_out.string();
    if (c.setup == Setup::stdout_on_zelk_in || c.setup == Setup::stdout_append_zelk_in)
        options.stdout_path = zelk_in.string();
    if (c.setup == Setup::stderr_append_zelk_in)
        options.stderr_path = zelk_in.string();
#if defined(_WIN32)
    const RunResult result = c.setup == Setup::file_size_limit ? run_under_file_size_limit(folder.path(), 100)
                                                               : run_program(folder.path(), options);
#else
    const RunResult result = run_program(folder.path(), options);
#endif

    const std::optional<std::string> written = c.zelk_out ? std::optional<std::string>{(*c.zelk_out)()} : std::nullopt;
#if defined(_WIN32)
    const Outcome expected = c.windows.value_or(Outcome{c.console, written, c.windows_errors.value_or(c.errors), c.status});
#else
    const Outcome expected{c.console, written, c.errors, c.status};
#endif
    EXPECT_EQ(result.status, expected.status);
    EXPECT_EQ(result.console, native_lines(expected.console));
    EXPECT_EQ(result.errors, native_lines(expected.errors));
    if (expected.zelk_out) {
        EXPECT_EQ(slurp(zelk_out), native_lines(*expected.zelk_out));
    } else if (zelk_out_before(c.setup) == Before::old) {
        EXPECT_EQ(slurp(zelk_out), kOld) << "zelk.out was touched";
    } else if (c.setup != Setup::zelk_out_symlink && c.setup != Setup::zelk_out_hard_link &&
               c.setup != Setup::zelk_out_dev_full && c.setup != Setup::zelk_out_folder &&
               c.setup != Setup::zelk_out_loop) {
        EXPECT_FALSE(fs::exists(zelk_out)) << "zelk.out was created";
    }
    if (c.setup != Setup::no_zelk_in && c.setup != Setup::zelk_in_folder && c.setup != Setup::zelk_in_loop) {
        EXPECT_EQ(slurp(zelk_in), input) << "zelk.in was touched";
    }
}

// The rows this build runs. The one file (ZELK_ONE_FILE) is the CMake build's code in one translation
// unit, and the in-process tests, linked with it as well, hold how it reads, counts and tells a fault
// in the data; against it run the rows that can tell the two builds apart: each whose files or launch
// are not plain, each that Windows reads otherwise, and of the rest the example, answers over several
// blocks, and one of each kind of message about the data.
std::vector<Case> table()
{
    std::vector<Case> rows;
    for (const Case& c : kCases) {
#if defined(ZELK_ONE_FILE)
        const bool plain = c.setup == Setup::plain || c.setup == Setup::old_zelk_out;
        const std::string name = c.name;
        const bool kept = name == "the example" || name == "answers over several blocks" ||
                          name == "a letter in a bound" || name == "a out of range" || name == "an empty zelk.in";
        if (plain && !c.windows && !c.windows_errors && !kept)
            continue;
#endif
        rows.push_back(c);
    }
    return rows;
}

INSTANTIATE_TEST_SUITE_P(Table, EndToEnd, ::testing::ValuesIn(table()), param_name<Case>);

// What can fail before a standard stream is compared with the files.
enum class Failing {
    nothing,
    zelk_out_loop,      // zelk.out a symbolic link to itself: its identity cannot be read
    descriptor_limit_3, // RLIMIT_NOFILE 3: zelk.in cannot be opened (a static build only)
    unreadable_zelk_in, // zelk.in of mode 0222, the run as a user other than root: it cannot be opened
    zelk_in_fstat,      // zelk.in's fstat failing (fail_shim.cpp)
    zelk_out_stat,      // zelk.out's stat failing, likewise
    own_fstat,          // the fstat of the standard stream itself failing, likewise
    console_fstat,      // standard output's fstat failing, likewise (for standard error on a file)
};

struct Launch {
    std::string name;
    bool errors;              // standard error on the file, else standard output
    Redirection redirection;  // append (`>>`) or write_over (`<>`)
    bool on_zelk_in;          // the stream on zelk.in, else on zelk.out
    Failing failing;
    std::string messages;     // standard error, when it is not on the file
};

void PrintTo(const Launch& l, std::ostream* os) { *os << l.name; }

// Standard error by `2>>` and `2<>` on either file, crossed with each failure; standard output the
// same way with its own fstat failing. Whatever fails, nothing is read or written, status 2.
std::vector<Launch> launches()
{
    const std::pair<Failing, const char*> failures[] = {
        {Failing::nothing, ""},
        {Failing::zelk_out_loop, ", zelk.out a loop of links"},
        {Failing::descriptor_limit_3, ", no descriptor for zelk.in"},
        {Failing::unreadable_zelk_in, ", zelk.in unreadable"},
        {Failing::zelk_in_fstat, ", zelk.in's fstat failing"},
        {Failing::zelk_out_stat, ", zelk.out's stat failing"},
        {Failing::own_fstat, ", its own fstat failing"},
        {Failing::console_fstat, ", standard output's fstat failing"},
    };
    std::vector<Launch> list;
    for (const bool errors : {true, false}) {
        for (const Redirection redirection : {Redirection::append, Redirection::write_over}) {
            for (const bool on_zelk_in : {true, false}) {
                const std::string file = on_zelk_in ? "zelk.in" : "zelk.out";
                const std::string name = std::string{errors ? "standard error" : "standard output"} +
                                         (redirection == Redirection::append ? " appending to " : " writing over ") +
                                         file;
                for (const auto& [failing, what] : failures) {
                    // A shell cannot open a loop of links for the stream; standard output is compared after
                    // standard error, whose file in these runs is one whose identity cannot be doubted.
                    if ((failing == Failing::zelk_out_loop && !on_zelk_in) ||
                        (!errors && failing != Failing::nothing && failing != Failing::own_fstat) ||
                        (errors && failing == Failing::console_fstat && on_zelk_in))
                        continue;
                    std::string messages;
                    if (!errors)
                        messages = failing == Failing::own_fstat
                                       ? "zelk-80: cannot stat standard output: Input/output error\n"
                                       : "zelk-80: standard output is the same file as " + file + "\n";
                    list.push_back({name + what, errors, redirection, on_zelk_in, failing, messages});
                }
            }
        }
    }
    return list;
}

class StandardStreamOnAFile : public ::testing::TestWithParam<Launch> {};

TEST_P(StandardStreamOnAFile, WritesNothingIntoEither)
{
    const Launch& l = GetParam();
#if defined(_WIN32)
    if (l.redirection == Redirection::write_over || (l.failing != Failing::nothing && l.failing != Failing::zelk_out_loop))
        GTEST_SKIP() << "cmd.exe has no `<>`; Windows has no limits on descriptors, and no failure is injected there";
#else
    const bool root = geteuid() == 0;
    if (l.failing == Failing::unreadable_zelk_in && l.redirection == Redirection::write_over && l.on_zelk_in && !root)
        GTEST_SKIP() << "only root can open a file of mode 0222 for reading and writing";
#if !defined(ZELK_80_STATIC) || defined(ZELK_EMULATOR)
    if (l.failing == Failing::descriptor_limit_3)
        GTEST_SKIP() << "a dynamically linked program's loader, or qemu-user, needs descriptors of its own";
#endif
#if !defined(FAIL_SHIM)
    if (l.failing >= Failing::zelk_in_fstat)
        GTEST_SKIP() << "failures are injected only where a preloaded library reaches the program (Linux)";
#endif
#endif
    const Folder folder;
    const fs::path zelk_in = folder / "zelk.in", zelk_out = folder / "zelk.out";
    const std::string input = "12 18\n1\n1 6\n";
    std::ofstream{zelk_in, std::ios::binary} << input;
    std::optional<SymbolicLink> loop;
    if (l.failing == Failing::zelk_out_loop) {
        if (!loop.emplace(folder.path(), "zelk.out", "zelk.out").made())
            GTEST_SKIP() << "this system makes no symbolic link here";
    } else {
        std::ofstream{zelk_out, std::ios::binary} << kOld;
    }

    RunOptions options;
    options.redirection = l.redirection;
    (l.errors ? options.stderr_path : options.stdout_path) = (l.on_zelk_in ? zelk_in : zelk_out).string();
#if !defined(_WIN32)
    switch (l.failing) {
    case Failing::descriptor_limit_3: options.limits = {{RLIMIT_NOFILE, 3}}; break;
    case Failing::unreadable_zelk_in:
        fs::permissions(zelk_in, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write);
        if (root) {
            options.user = 65534; // nobody
            // Nobody may be unable to reach the build's program (a clone in a folder of mode 0700,
            // as root's home is): it runs a copy in this run's folder, which it can enter, by a
            // path from there, so that no folder above need let it through.
            fs::permissions(folder.path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                               fs::perms::others_read | fs::perms::others_exec);
            fs::create_directory(folder / "program");
            fs::copy_file(ZELK_80, folder / "program" / "zelk-80");
            fs::permissions(folder / "program", fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
            fs::permissions(folder / "program" / "zelk-80", fs::perms::owner_all | fs::perms::group_read |
                                                                fs::perms::group_exec | fs::perms::others_read |
                                                                fs::perms::others_exec);
            options.program = "program/zelk-80";
#if defined(ZELK_GCOV)
            // A coverage build's counts cannot be written by nobody beside the build's: gcov's runtime
            // would say so on standard error, which these rows aim at the run's files. They go to a
            // folder of this run's own, which no earlier build's counts can disagree with.
            fs::create_directory(folder / "gcov");
            fs::permissions(folder / "gcov", fs::perms::all);
            options.env = {{"GCOV_PREFIX", (folder / "gcov").string()}};
#endif
        }
        break;
    default: break;
    }
#if defined(FAIL_SHIM)
    const char* const rules[] = {"fstat:zelk.in:1", "stat:zelk.out:1", l.errors ? "fstat:stderr:1" : "fstat:stdout:1",
                                 "fstat:stdout:1"};
    if (l.failing >= Failing::zelk_in_fstat) {
        options.program = ZELK_80_PRELOADABLE;
        options.env = injecting(rules[static_cast<int>(l.failing) - static_cast<int>(Failing::zelk_in_fstat)]);
    }
#endif
#endif
    const RunResult result = run_program(folder.path(), options);
    fs::permissions(zelk_in, fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.console, "");
    if (!l.errors) {
        EXPECT_EQ(result.errors, native_lines(l.messages));
    }
    EXPECT_EQ(slurp(zelk_in), input) << "zelk.in was touched";
    if (!loop) {
        EXPECT_EQ(slurp(zelk_out), kOld) << "zelk.out was touched";
    }
}

INSTANTIATE_TEST_SUITE_P(Table, StandardStreamOnAFile, ::testing::ValuesIn(launches()), param_name<Launch>);

#if !defined(_WIN32)
// Under every limit on address space, from where the program can no longer start up to where a
// small run completes, it ends with "out of memory" and status 2, or completes: never an abort.
// Below, its start-up fails (the loader's, or glibc's "Cannot allocate TLS block", status 127)
// or it dies of SIGSEGV. Page by page, for each build there is: static and dynamic.
TEST(EndToEndMemory, EveryLimitOnAddressSpaceEndsInOutOfMemoryOrCompletes)
{
#if defined(ZELK_ASAN) || defined(ZELK_EMULATOR)
    GTEST_SKIP() << "sanitizers and qemu-user map memory of their own";
#else
    std::vector<std::string> programs{ZELK_80};
#if defined(ZELK_80_PRELOADABLE)
    if (std::string{ZELK_80_PRELOADABLE} != ZELK_80)
        programs.emplace_back(ZELK_80_PRELOADABLE);
#endif
    constexpr unsigned long long kPage = 4096;
    for (const std::string& program : programs) {
        const unsigned long long completes = least_address_space(program, kPage);
        int ends_in_out_of_memory = 0;
        for (unsigned long long limit = completes - kPage;; limit -= kPage) {
            const Folder folder;
            std::ofstream{folder / "zelk.in", std::ios::binary} << "12 18 1 1 6\n";
            std::ofstream{folder / "zelk.out", std::ios::binary} << kOld;
            RunOptions options;
            options.program = program;
            options.limits = {{RLIMIT_AS, limit}};
            const RunResult result = run_program(folder.path(), options);
            if (result.status == 127 || result.signal == SIGSEGV)
                break;
            const std::string at = program + " at " + std::to_string(limit / 1024) + " KiB";
            if (result.status == 0) {
                EXPECT_EQ(slurp(folder / "zelk.out"), native_lines("4\n")) << at;
                continue;
            }
            ++ends_in_out_of_memory;
            EXPECT_EQ(result.status, 2) << at << ": " << result.errors << (result.signal ? " (killed by a signal)" : "");
            EXPECT_EQ(result.errors, "zelk-80: out of memory\n") << at;
            // Out of memory before zelk.out is created, or for the divisor set once it is.
            const std::string written = slurp(folder / "zelk.out");
            EXPECT_TRUE(written == kOld || written.empty()) << at << ": zelk.out holds " << written;
        }
        EXPECT_GT(ends_in_out_of_memory, 0) << program << ": no limit ends in out of memory";
    }
#endif
}
#endif

#if defined(ZELK_SANDBOX_ARCH) && !defined(ZELK_EMULATOR)
// Whether this system lets a process enter the sandbox (a container may not).
[[maybe_unused]] bool sandbox_available()
{
    const pid_t child = fork();
    if (child == 0)
        _exit(enter_sandbox() ? 0 : 1);
    int raw = 0;
    return child > 0 && waitpid(child, &raw, 0) == child && WIFEXITED(raw) && WEXITSTATUS(raw) == 0;
}

// Each build started in a sandbox that refuses the probe of a standard descriptor and every way to
// fill it (sandbox.hpp), with standard descriptors closed: zelk.in or zelk.out is opened on a
// standard descriptor's number, and must be moved off it. Every such launch gives what the same
// launch gives without the sandbox: the answers alone in zelk.out, and a message on standard error
// where it is open; under `ulimit -n 3`, where zelk.in cannot be moved, the lack of a descriptor.
TEST(EndToEndSandbox, NoRunFileKeepsAStandardDescriptorsNumber)
{
#if defined(ZELK_ASAN) || defined(ZELK_GCOV)
    GTEST_SKIP() << "LeakSanitizer at exit and gcov's runtime open files without O_CLOEXEC, which the sandbox "
                    "refuses, and say so";
#else
    if (!sandbox_available())
        GTEST_SKIP() << "this system lets no process install a seccomp filter";
    std::vector<std::string> programs{ZELK_80};
#if defined(ZELK_80_PRELOADABLE)
    if (std::string{ZELK_80_PRELOADABLE} != ZELK_80)
        programs.emplace_back(ZELK_80_PRELOADABLE);
#endif
    struct Closing {
        const char* launch;
        std::vector<int> closed;
        unsigned long long descriptors; // RLIMIT_NOFILE, 0 for none
        const char* zelk_out;           // what both runs leave in it ("" where it is not created)
    };
    const Closing closings[] = {
        {"<&-", {0}, 0, "4\n0\n"},
        {">&-", {1}, 0, "4\n0\n"},
        {"2>&-", {2}, 0, "4\n0\n"},
        {"<&- >&-", {0, 1}, 0, "4\n0\n"},
        {"<&- 2>&-", {0, 2}, 0, "4\n0\n"},
        {">&- 2>&-", {1, 2}, 0, "4\n0\n"},
        {"<&- >&- 2>&-", {0, 1, 2}, 0, "4\n0\n"},
        {">&-, ulimit -n 3", {1}, 3, ""},
    };
    for (const std::string& program : programs) {
        for (const auto& [launch, closed, descriptors, zelk_out] : closings) {
            for (const std::string input : {"12 18 2 1 6 7 7", "12 18 3 1 6 7 7 x 1"}) {
                const std::string at = program + " " + launch + ", zelk.in " + input;
                Outcome outcomes[2];
                for (const bool sandboxed : {false, true}) {
                    const Folder folder;
                    std::ofstream{folder / "zelk.in", std::ios::binary} << input;
                    RunOptions options;
                    options.program = program;
                    options.closed = closed;
                    if (descriptors != 0)
                        options.limits = {{RLIMIT_NOFILE, descriptors}};
                    options.sandboxed = sandboxed;
                    const RunResult result = run_program(folder.path(), options);
                    outcomes[sandboxed] = {result.console, slurp(folder / "zelk.out"), result.errors, result.status};
                }
                const Outcome &plain = outcomes[0], &sandboxed = outcomes[1];
                EXPECT_EQ(sandboxed.status, plain.status) << at;
                EXPECT_EQ(sandboxed.console, plain.console) << at;
                EXPECT_EQ(sandboxed.errors, plain.errors) << at;
                EXPECT_EQ(sandboxed.zelk_out, plain.zelk_out) << at;
                EXPECT_EQ(sandboxed.zelk_out, zelk_out) << at;
            }
        }
    }
#endif
}
#endif

#if !defined(_WIN32)
// A driver that feeds zelk.in through a FIFO in two parts, and sends the
// queries only once it has seen the console line: the program must answer
// from the bytes that have come, not wait for a full block.
TEST(EndToEndFifo, TheQueriesFollowTheConsoleLine)
{
    const Folder folder;
    ASSERT_EQ(mkfifo((folder / "zelk.in").c_str(), 0600), 0);
    StartedProgram program{folder.path()};
    // Opening a FIFO for writing waits for its reader: the program, once it has started.
    int fifo = -1;
    for (int tries = 0; fifo < 0 && tries < 1000; ++tries) {
        fifo = open((folder / "zelk.in").c_str(), O_WRONLY | O_NONBLOCK);
        if (fifo < 0)
            usleep(10'000);
    }
    ASSERT_GE(fifo, 0) << "the program never opened zelk.in";
    const auto send = [&](const std::string& text) {
        return write(fifo, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    };
    ASSERT_TRUE(send("12 18\n"));
    const std::string console = program.console_line(10'000);
    EXPECT_TRUE(send("2\n1 6\n4 10\n"));
    close(fifo);
    ASSERT_EQ(console, "12 18\n") << "no console line while the writer waits";
    EXPECT_EQ(program.wait(10'000), 0);
    EXPECT_EQ(slurp(folder / "zelk.out"), "4\n1\n");
}
#endif

} // namespace

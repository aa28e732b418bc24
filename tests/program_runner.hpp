// program_runner.hpp - runs the built zelk-80 in a folder of its own.
//
// Each test gets a fresh temporary folder; the program runs there with its
// standard output and error captured (or sent elsewhere, emptied, appended to
// or written over as a shell's `>`, `>>` and `<>` would), with extra
// environment variables, resource limits, signals blocked and pending, another
// user and a sandbox if asked, and its own exit status and peak memory are read
// back (under an emulator, the emulator's peak memory).
#pragma once

#include "native_lines.hpp"
#include "sandbox.hpp"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#if defined(_WIN32)
#include <cstdlib>
#else
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace zelk::testing {

namespace fs = std::filesystem;

inline std::string slurp(const fs::path& path)
{
    std::ifstream in{path, std::ios::binary};
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

class Folder {
public:
    Folder()
    {
        std::random_device seed;
        path_ = fs::temp_directory_path() / ("zelk-test-" + std::to_string(seed()) + "-" + std::to_string(seed()));
        fs::create_directories(path_);
    }
    ~Folder() { fs::remove_all(path_); }
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;

    const fs::path& path() const { return path_; }
    fs::path operator/(const char* name) const { return path_ / name; }

private:
    fs::path path_;
};

// How stdout_path and stderr_path are opened: as `>` (emptied), `>>` (appended to) or, on POSIX
// only, `<>` (opened for reading and writing, neither emptied nor appended to: written over from
// its start).
enum class Redirection { empty, append, write_over };

struct RunOptions {
    std::string program;                                     // empty: ZELK_80; a relative path is taken from `folder`
    std::string stdout_path;                                 // empty: captured
    std::string stderr_path;                                 // empty: captured in a file
    std::vector<std::pair<std::string, std::string>> env;    // added to the program's environment
    Redirection redirection = Redirection::empty;
    bool stdout_reader_gone = false;                         // POSIX: standard output a pipe nobody reads any more
    bool stderr_pipe = false;                                // POSIX: standard error captured through a pipe
    std::vector<int> closed;                                 // POSIX: descriptors closed before the program starts
    std::vector<std::pair<int, unsigned long long>> limits;  // POSIX: setrlimit(resource, value) before it starts
    std::vector<int> pending;                                // POSIX: signals blocked and sent before it starts
    unsigned user = 0;                                       // POSIX, as root: the user it runs as, if not 0
    bool sandboxed = false;                                  // Linux: started in sandbox.hpp's filter
};

struct RunResult {
    int status = -1; // the exit status, or -1 if the program did not exit normally
    int signal = 0;  // POSIX: the signal that ended it, if one did
    std::string console;
    std::string errors;
    long peak_kib = 0;
};

#if !defined(_WIN32)
// In a child process: becomes the program under test, or `program` if one is named.
[[noreturn]] inline void exec_program(const std::string& program = "")
{
    const char* const path = program.empty() ? ZELK_80 : program.c_str();
#if defined(ZELK_EMULATOR)
    // A cross build's test runs under qemu-user, which cannot start the foreign program by
    // itself unless the machine has binfmt_misc set up for it: start it through qemu too.
    const char* const argv[] = {ZELK_EMULATOR, path, nullptr};
#else
    const char* const argv[] = {path, nullptr};
#endif
    execv(argv[0], const_cast<char* const*>(argv));
    _exit(127);
}
#endif

inline RunResult run_program(const fs::path& folder, const RunOptions& options = {})
{
    const fs::path out = options.stdout_path.empty() ? folder / ".stdout" : fs::path{options.stdout_path};
    const fs::path err = options.stderr_path.empty() ? folder / ".stderr" : fs::path{options.stderr_path};
    RunResult result;
#if defined(_WIN32)
    // cmd.exe does the redirection and hands back the program's exit status; no peak memory here.
    const std::string redirect = options.redirection == Redirection::append ? ">>" : ">";
    const std::string program = options.program.empty() ? ZELK_80 : options.program;
    const std::string command = "cd /d \"" + folder.string() + "\" && \"" + program + "\" " + redirect + "\"" +
                                out.string() + "\" 2" + redirect + "\"" + err.string() + "\"";
    result.status = std::system(command.c_str());
#else
    int errors[2] = {-1, -1};
    if (options.stderr_pipe && pipe(errors) != 0)
        return result;
    const pid_t child = fork();
    if (child == 0) {
        const int mode = options.redirection == Redirection::write_over ? O_RDWR | O_CREAT
                         : options.redirection == Redirection::append   ? O_WRONLY | O_CREAT | O_APPEND
                                                                        : O_WRONLY | O_CREAT | O_TRUNC;
        const int out_fd = open(out.c_str(), mode, 0644);
        const int err_fd = options.stderr_pipe ? errors[1] : open(err.c_str(), mode, 0644);
        if (out_fd < 0 || err_fd < 0 || chdir(folder.c_str()) != 0 || dup2(out_fd, 1) < 0 || dup2(err_fd, 2) < 0)
            _exit(127);
        // Whatever else the test process holds open, so that the program finds the descriptors
        // as a launch by a shell leaves them, from 3 on free.
        for (int fd = 3; fd < 1024; ++fd)
            close(fd);
        int gone[2];
        if (options.stdout_reader_gone && (pipe(gone) != 0 || close(gone[0]) != 0 || dup2(gone[1], 1) < 0 || close(gone[1]) != 0))
            _exit(127);
        for (const int fd : options.closed)
            close(fd);
        for (const auto& [name, value] : options.env)
            setenv(name.c_str(), value.c_str(), 1);
        if (options.user != 0 && (setgid(options.user) != 0 || setuid(options.user) != 0))
            _exit(127);
        for (const auto& [resource, value] : options.limits) {
            const rlimit limit{static_cast<rlim_t>(value), static_cast<rlim_t>(value)};
            if (setrlimit(static_cast<decltype(RLIMIT_FSIZE)>(resource), &limit) != 0)
                _exit(127);
        }
        // A blocked signal stays blocked, and pending, in the program it becomes.
        sigset_t blocked;
        sigemptyset(&blocked);
        for (const int number : options.pending)
            sigaddset(&blocked, number);
        if (sigprocmask(SIG_BLOCK, &blocked, nullptr) != 0)
            _exit(127);
        for (const int number : options.pending)
            kill(getpid(), number);
#if defined(ZELK_SANDBOX_ARCH)
        if (options.sandboxed && !enter_sandbox())
            _exit(127);
#else
        if (options.sandboxed)
            _exit(127);
#endif
        exec_program(options.program);
    }
    if (options.stderr_pipe)
        close(errors[1]);
    int raw = 0;
    rusage usage{};
    if (child > 0 && wait4(child, &raw, 0, &usage) == child) {
        result.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
        result.signal = WIFSIGNALED(raw) ? WTERMSIG(raw) : 0;
        result.peak_kib = usage.ru_maxrss;
    }
    // A message or two: the pipe's buffer held them all while the program ran.
    if (options.stderr_pipe) {
        char text[4096];
        for (ssize_t n; (n = read(errors[0], text, sizeof text)) > 0;)
            result.errors.append(text, static_cast<std::size_t>(n));
        close(errors[0]);
    }
#endif
    if (options.stdout_path.empty())
        result.console = slurp(out);
    if (options.stderr_path.empty() && !options.stderr_pipe)
        result.errors = slurp(err);
    return result;
}

#if !defined(_WIN32)
// The program started in a folder with its standard output a pipe that the
// test reads while it runs, for drivers that wait for the console line. Killed
// at destruction if it is still running.
class StartedProgram {
public:
    explicit StartedProgram(const fs::path& folder)
    {
        int console[2];
        if (pipe(console) != 0)
            return;
        child_ = fork();
        if (child_ == 0) {
            if (chdir(folder.c_str()) != 0 || dup2(console[1], 1) < 0)
                _exit(127);
            close(console[0]);
            close(console[1]);
            exec_program();
        }
        close(console[1]);
        console_ = console[0];
    }
    ~StartedProgram()
    {
        if (child_ > 0) {
            kill(child_, SIGKILL);
            waitpid(child_, nullptr, 0);
        }
        if (console_ >= 0)
            close(console_);
    }
    StartedProgram(const StartedProgram&) = delete;
    StartedProgram& operator=(const StartedProgram&) = delete;

    // What the program writes to standard output within the timeout, up to the first line end.
    std::string console_line(int timeout_ms)
    {
        std::string line;
        char c = 0;
        while (line.empty() || line.back() != '\n') {
            pollfd ready{console_, POLLIN, 0};
            if (poll(&ready, 1, timeout_ms) != 1 || read(console_, &c, 1) != 1)
                break;
            line += c;
        }
        return line;
    }

    // Sends the program a signal, as a user or a supervisor would.
    void signal(int number) { kill(child_, number); }

    // The exit status, or -1 if the program has not exited within the timeout (it is then killed)
    // or was ended by a signal (ended_by() tells which).
    int wait(int timeout_ms)
    {
        for (int waited = 0; waited <= timeout_ms; waited += 10) {
            int raw = 0;
            if (waitpid(child_, &raw, WNOHANG) == child_) {
                child_ = -1;
                ended_by_ = WIFSIGNALED(raw) ? WTERMSIG(raw) : 0;
                return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
            }
            usleep(10'000);
        }
        return -1;
    }

    // The signal that ended the program, 0 if it exited (or has not ended).
    int ended_by() const { return ended_by_; }

private:
    pid_t child_ = -1;
    int console_ = -1;
    int ended_by_ = 0;
};
#endif

} // namespace zelk::testing

// program_runner.hpp - runs the built zelk-80 in a folder of its own.
//
// Each test gets a fresh temporary folder; the program runs there with its
// standard output and error captured (or sent elsewhere, emptied or appended
// to as a shell's `>` and `>>` would), with extra environment variables and
// resource limits if asked, and its own exit status and peak memory are read
// back (under an emulator, the emulator's peak memory).
#pragma once

#include "native_lines.hpp"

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

struct RunOptions {
    std::string stdout_path;                                 // empty: captured
    std::string stderr_path;                                 // empty: captured
    std::vector<std::pair<std::string, std::string>> env;    // added to the program's environment
    bool append = false;                                     // stdout_path and stderr_path appended to, not emptied
    bool stdout_reader_gone = false;                         // POSIX: standard output a pipe nobody reads any more
    std::vector<int> closed;                                 // POSIX: descriptors closed before the program starts
    std::vector<std::pair<int, unsigned long long>> limits;  // POSIX: setrlimit(resource, value) before it starts
};

struct RunResult {
    int status = -1; // the exit status, or -1 if the program did not exit normally
    std::string console;
    std::string errors;
    long peak_kib = 0;
};

#if !defined(_WIN32)
// In a child process: becomes the program under test.
[[noreturn]] inline void exec_program()
{
#if defined(ZELK_EMULATOR)
    // A cross build's test runs under qemu-user, which cannot start the foreign program by
    // itself unless the machine has binfmt_misc set up for it: start it through qemu too.
    const char* const argv[] = {ZELK_EMULATOR, ZELK_80, nullptr};
#else
    const char* const argv[] = {ZELK_80, nullptr};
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
    const std::string redirect = options.append ? ">>" : ">";
    const std::string command = "cd /d \"" + folder.string() + "\" && \"" ZELK_80 "\" " + redirect + "\"" + out.string() +
                                "\" 2" + redirect + "\"" + err.string() + "\"";
    result.status = std::system(command.c_str());
#else
    const pid_t child = fork();
    if (child == 0) {
        const int mode = O_WRONLY | O_CREAT | (options.append ? O_APPEND : O_TRUNC);
        const int out_fd = open(out.c_str(), mode, 0644);
        const int err_fd = open(err.c_str(), mode, 0644);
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
        for (const auto& [resource, value] : options.limits) {
            const rlimit limit{static_cast<rlim_t>(value), static_cast<rlim_t>(value)};
            if (setrlimit(static_cast<decltype(RLIMIT_FSIZE)>(resource), &limit) != 0)
                _exit(127);
        }
        exec_program();
    }
    int raw = 0;
    rusage usage{};
    if (child > 0 && wait4(child, &raw, 0, &usage) == child) {
        result.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
        result.peak_kib = usage.ru_maxrss;
    }
#endif
    if (options.stdout_path.empty())
        result.console = slurp(out);
    if (options.stderr_path.empty())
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

    // The exit status, or -1 if the program has not ended within the timeout (it is then killed).
    int wait(int timeout_ms)
    {
        for (int waited = 0; waited <= timeout_ms; waited += 10) {
            int raw = 0;
            if (waitpid(child_, &raw, WNOHANG) == child_) {
                child_ = -1;
                return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
            }
            usleep(10'000);
        }
        return -1;
    }

private:
    pid_t child_ = -1;
    int console_ = -1;
};
#endif

} // namespace zelk::testing

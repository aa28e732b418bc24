// sandbox.hpp - a judge's sandbox, as far as the launch of zelk-80 can tell: a seccomp filter that
// refuses the calls by which a standard descriptor is probed and filled.
//
// Whitelists of system calls refuse what they do not name, and the failure injected by
// fail_shim.cpp cannot reach a statically linked program; a filter reaches every build. This one
// refuses, with EPERM, fcntl's F_GETFD and every open that does not ask for O_CLOEXEC: those are
// the probe and the fillers of a standard descriptor, while zelk.in, zelk.out and a dynamic loader's
// shared libraries are opened with O_CLOEXEC. LeakSanitizer, which reads /proc at exit, and
// gcov's runtime, which writes its counts, open files without it, which the filter refuses as well.
//
// Used by tests/e2e_test.cpp through program_runner.hpp (RunOptions::sandboxed).
#pragma once

#if defined(__linux__)
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <vector>

#include <fcntl.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#endif

namespace zelk::testing {

// The architecture's number in a filter's view of a call, where the filter below knows where the
// low half of an argument lies (little-endian) and which calls open and probe.
#if defined(__linux__) && defined(__x86_64__)
#define ZELK_SANDBOX_ARCH AUDIT_ARCH_X86_64
#elif defined(__linux__) && defined(__aarch64__) && defined(__AARCH64EL__)
#define ZELK_SANDBOX_ARCH AUDIT_ARCH_AARCH64
#endif

#if defined(ZELK_SANDBOX_ARCH)
// In a child process, before it becomes the program: installs the filter, for this process and
// every program it becomes; whether it could.
inline bool enter_sandbox()
{
    std::vector<sock_filter> program;
    const auto load = [&](std::size_t offset) {
        program.push_back(BPF_STMT(BPF_LD | BPF_W | BPF_ABS, static_cast<std::uint32_t>(offset)));
    };
    const auto allow = [&] { program.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW)); };
    // For the call `number`: its argument `argument` decides by the test `test` against `value`;
    // `refused_if` whether the test's truth refuses the call. Any other call goes on to the next rule.
    const auto rule = [&](int number, int argument, std::uint16_t test, std::uint32_t value, bool refused_if) {
        load(offsetof(seccomp_data, nr));
        program.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<std::uint32_t>(number), 0, 4));
        load(offsetof(seccomp_data, args) + sizeof(std::uint64_t) * static_cast<std::size_t>(argument));
        const std::uint8_t to_refusal = refused_if ? 1 : 0, otherwise = refused_if ? 0 : 1;
        program.push_back(BPF_JUMP(BPF_JMP | test | BPF_K, value, to_refusal, otherwise));
        allow();
        program.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EPERM));
    };
    load(offsetof(seccomp_data, arch));
    program.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, ZELK_SANDBOX_ARCH, 1, 0));
    allow();
    rule(SYS_openat, 2, BPF_JSET, O_CLOEXEC, false);
#if defined(SYS_open)
    rule(SYS_open, 1, BPF_JSET, O_CLOEXEC, false);
#endif
    rule(SYS_fcntl, 1, BPF_JEQ, F_GETFD, true);
    allow();
    const sock_fprog filter{static_cast<unsigned short>(program.size()), program.data()};
    return prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 && prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &filter) == 0;
}
#endif

} // namespace zelk::testing

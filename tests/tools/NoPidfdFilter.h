#pragma once
// A system without pidfds, for tests: a seccomp filter makes pidfd_open fail
// with ENOSYS, as a kernel before 5.3 does (or a sandbox that refuses the
// call), for the calling thread and every program it starts or executes
// afterwards. The tool keymox_no_pidfd runs a program under it; a test runs
// some of its own cases under it through RunSelfWithoutPidfd.

#include "harness/TestSupport.h"

#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <string>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace keymox_test {

// Installs the filter in the calling thread (start no thread before it); true
// once pidfd_open fails with ENOSYS.
inline bool RefusePidfdOpen() {
#if defined(__x86_64__)
    constexpr unsigned kArch = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
    constexpr unsigned kArch = AUDIT_ARCH_AARCH64;
#else
#error "the filter knows no system-call numbers for this architecture"
#endif
    sock_filter program[] = {
        // Calls of another architecture's numbers are left alone.
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, kArch, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_pidfd_open, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (ENOSYS & SECCOMP_RET_DATA)),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    sock_fprog filter{static_cast<unsigned short>(sizeof program / sizeof program[0]), program};
    if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 ||
        ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &filter) != 0)
        return false;
    return ::syscall(SYS_pidfd_open, ::getpid(), 0u) == -1 && errno == ENOSYS;
}

// Set in a test program that RunSelfWithoutPidfd started.
inline bool RunWithoutPidfd() {
    return std::getenv("KEYMOX_NO_PIDFD") != nullptr;
}

// Runs the cases of this test program that `gtestFilter` names again, in a
// forked child under the filter that executes the program anew (so that the
// cases run with the sanitizers' leak check at their end); its exit code.
inline int RunSelfWithoutPidfd(const std::string& gtestFilter) {
    const std::string filterArg = "--gtest_filter=" + gtestFilter;
    const pid_t child = testsupport::Fork([&] {
        if (!RefusePidfdOpen())
            return 126;
        ::setenv("KEYMOX_NO_PIDFD", "1", 1);
        ::execl("/proc/self/exe", "/proc/self/exe", filterArg.c_str(), nullptr);
        return 127;
    });
    return testsupport::Join(child);
}

} // namespace keymox_test

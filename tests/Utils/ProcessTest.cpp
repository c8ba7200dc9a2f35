/*
 * Tests finding, starting, waiting on and ending programs by their executable path. TwoSleepers
 * copies one sleeper helper into two temporary folders, so two processes can run the same program
 * from different paths, and its destructor ends whatever either copy left running. Two tests start
 * a copy of this test binary. One checks that the calling process is found but never ended. The
 * other runs under a filter that makes pidfd_open fail, where NoPidfdHelpers checks the fallback
 * paths. MessageLog captures message boxes, so most tests end by asserting that nothing was shown.
 */
#include "Utils/InterProcessCommunicationUnit.h"
#include "Utils/Utils.h"
#include "Utils/Utils_Admin.h"
#include "Utils/Utils_Handle.h"
#include "Utils/Utils_Run.h"
#include "Utils/Utils_Wait_Functions.h"

#include "platform/ModulePath.h"
#include "platform/Process.h"
#include "platform/RuntimeDir.h"
#include "tests/support/MessageLog.h"
#include "tests/support/TempFolder.h"
#include "tests/tools/NoPidfdFilter.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>

namespace {

// Two copies of the sleeping helper program, in two folders.
class TwoSleepers : public ::testing::Test {
protected:
    TwoSleepers() {
        // The built helper is looked for under KEYMOX_TEST_DIR; without that variable the current
        // folder is used, giving ./keymox_test_sleeper.
        const char* testDir = std::getenv("KEYMOX_TEST_DIR");
        const std::string helper = std::string(testDir ? testDir : ".") + "/keymox_test_sleeper";
        std::filesystem::create_directory(first.path() / "bin");
        std::filesystem::create_directory(second.path() / "bin");
        // copy_file throws if the target exists; each fixture has fresh folders, so each copy is
        // new.
        std::filesystem::copy_file(helper, firstExe);
        std::filesystem::copy_file(helper, secondExe);
    }
    ~TwoSleepers() override {
        for (const char* exe : {firstExe.c_str(), secondExe.c_str()}) {
            // KillProcess is repeated until it reports that nothing was ended, so every leftover
            // instance of either copy is gone before the folders are removed.
            while (KillProcess(exe, true)) {
            }
        }
    }

    std::uint32_t start(const std::string& exe) {
        // Starts exe hidden without waiting and returns its pid, or 0 when it cannot start; the
        // tests assert against 0.
        return RunFile(exe, "", false, 0, true, 0, false, SW_HIDE, "");
    }

    // Collects message boxes shown during the test; the tests expect it empty unless a failure is
    // the point.
    MessageLog log;
    TempFolder first;
    TempFolder second;
    // Built from first and second, so those members must be declared above; member order decides
    // initialisation.
    const std::string firstExe = first / "bin/keymox_test_sleeper";
    const std::string secondExe = second / "bin/keymox_test_sleeper";
};

TEST_F(TwoSleepers, FindsAndEndsExactlyTheProgramAtThatPath) {
    const std::uint32_t firstPid = start(firstExe);
    ASSERT_NE(firstPid, 0u);
    // Started, but not yet running the helper: wait until it has replaced the spawning child.
    while (platform::ProcessExePath(static_cast<pid_t>(firstPid)) != firstExe)
        std::this_thread::yield();
    // An exact path match returns the one running pid, while the other copy's path, with nothing
    // running from it, gives 0.
    EXPECT_EQ(FindProcessByExe(firstExe, true), firstPid);
    EXPECT_EQ(FindProcessByExe(secondExe, true), 0u); // the copy is not running
    // With the second argument false, a bare file name is enough to find a match.
    EXPECT_NE(FindProcessByExe("keymox_test_sleeper", false), 0u);
    // The upper-case name finds nothing, because paths are compared case by case.
    EXPECT_EQ(FindProcessByExe(first / "bin/KEYMOX_TEST_SLEEPER", true), 0u);
    // A path through a link names the same program.
    std::filesystem::create_directory_symlink(first.path() / "bin", first / "linked");
    // The symlinked folder leads to the same executable, so the pid is found through it.
    EXPECT_EQ(FindProcessByExe(first / "linked/keymox_test_sleeper", true), firstPid);

    const std::uint32_t secondPid = start(secondExe);
    ASSERT_NE(secondPid, 0u);
    while (platform::ProcessExePath(static_cast<pid_t>(secondPid)) != secondExe)
        std::this_thread::yield();
    EXPECT_EQ(FindProcessByExe(secondExe, true), secondPid);

    // The pidfds are taken before anything is ended, so the test can tell exactly which process
    // ended even if a pid were reused.
    const platform::PidFd firstProcess(static_cast<pid_t>(firstPid));
    const platform::PidFd secondProcess(static_cast<pid_t>(secondPid));
    ASSERT_TRUE(firstProcess.valid() && secondProcess.valid());
    EXPECT_TRUE(KillProcess(firstExe, true));
    EXPECT_TRUE(firstProcess.ended());
    EXPECT_FALSE(secondProcess.ended());
    EXPECT_EQ(FindProcessByExe(firstExe, true), 0u);
    EXPECT_FALSE(KillProcess(firstExe, true)); // nothing left to end

    EXPECT_TRUE(KillProcess(secondExe, true));
    EXPECT_TRUE(secondProcess.ended());
    EXPECT_TRUE(log.shown.empty());
}

TEST_F(TwoSleepers, WaitingEndsAtTheTimeOutWhileTheProgramRuns) {
    const auto begin = std::chrono::steady_clock::now();
    // Waiting with a 200 ms limit on a sleeper that keeps running returns 0 after at least that
    // long and leaves it running; the fixture's destructor ends it.
    EXPECT_EQ(RunFile(firstExe, "", true, 200, false, 0, false, SW_HIDE, ""), 0u);
    EXPECT_GE(std::chrono::steady_clock::now() - begin, std::chrono::milliseconds(200));
    EXPECT_NE(FindProcessByExe(firstExe, true), 0u);
}

TEST(Process, RunFilePassesParametersAndFolderWithoutAShell) {
    TempFolder dir;
    MessageLog log;
    const std::string script = dir / "args.sh";
    // The script writes each argument followed by |, then its working folder, then eof if its
    // input is already at end.
    writeBytes(script,
               "#!/bin/sh\nprintf '%s|' \"$@\" > out; pwd >> out; read x || echo eof >> out\n");
    ASSERT_EQ(chmod(script.c_str(), 0700), 0);
    // The quotes group b c, doubled spaces add nothing, $HOME and ;true stay literal because no
    // shell reads them, and "" gives an empty argument; the last argument sets the working folder.
    EXPECT_EQ(RunFile(script, "a \"b c\"  $HOME;true \"\"", true, INFINITE, false, 0, false,
                      SW_HIDE, dir.path().string()),
              0u);
    // The trailing eof shows that the program's input was at end, not left open.
    EXPECT_EQ(readBytes(dir / "out"), "a|b c|$HOME;true||" + dir.path().string() + "\neof\n");
    EXPECT_TRUE(log.shown.empty());
}

TEST(Process, RunFileServesSynchronizedCallsWhileItWaits) {
    TempFolder dir;
    MessageLog log;
    const std::string script = dir / "waits.sh";
    // The program ends once a worker's synchronized call has run on this thread.
    writeBytes(script, "#!/bin/sh\nwhile [ ! -e flag ]; do sleep 0.02; done\n");
    ASSERT_EQ(chmod(script.c_str(), 0700), 0);
    // Synchronize blocks the worker until the main thread serves the call. The script ends only
    // once the flag exists, so it can end only if RunFile serves the call while it waits.
    std::thread worker(
        [&] { platform::TThread::Synchronize([&] { writeBytes(dir / "flag", ""); }); });
    const std::uint64_t start = platform::TickCount();
    EXPECT_EQ(RunFile(script, "", true, 20000, false, 0, false, SW_HIDE, dir.path().string()), 0u);
    // Unserved, the wait would run to its 20 s limit; under 15 s shows that the flag was written.
    EXPECT_LT(platform::TickCount() - start, 15000u) << "the program ended: the call was served";
    // Serves the call here if RunFile did not, so that join cannot hang.
    platform::TThread::CheckSynchronize(); // lets a worker that was not served go
    worker.join();
    EXPECT_TRUE(log.shown.empty());
}

TEST(Process, TheKeyingServersOutputGoesToItsLogInTheRuntimeFolder) {
    TempFolder dir;
    MessageLog log;
    const std::string server = dir / "Keymoxd";
    writeBytes(server, "#!/bin/sh\necho \"out $1\"; echo err >&2; read x || echo eof\n");
    ASSERT_EQ(chmod(server.c_str(), 0700), 0);
    // For example, a server at dir/Keymoxd logs to the runtime folder plus ChannelIDFromPath of
    // that path, plus .log.
    const std::string logFile = KeyingServerLogPath(server);
    EXPECT_EQ(logFile, platform::RuntimeDir() + ChannelIDFromPath(server) + ".log");
    // The earlier text is longer than a run's output, so a log that was overwritten without
    // truncation would keep its tail and fail the comparison.
    writeBytes(logFile, "an earlier run's messages, longer than this one's\n");
    const auto logOf = [&](const char* param) {
        platform::PidFd process;
        EXPECT_NE(RunKeyingServer(server, param, process), 0u);
        EXPECT_TRUE(process.waitEnded(10000));
        // Waits up to 5 s for the final eof line instead of assuming the file is complete when the
        // process has ended.
        WaitForCondition(5000, [&] { return readBytes(logFile).ends_with("eof\n"); });
        return readBytes(logFile);
    };
    EXPECT_EQ(logOf("first"), "out first\nerr\neof\n") << "the log holds the latest start";
    EXPECT_EQ(logOf("second"), "out second\nerr\neof\n");
    struct stat st {};
    ASSERT_EQ(stat(logFile.c_str(), &st), 0);
    // Only the owner may read or write the log.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_TRUE(log.shown.empty());
    // The log lives in the runtime folder, not the temporary one, so it is removed here.
    std::filesystem::remove(logFile);
}

TEST(Process, RunFileReportsWhatCannotStart) {
    TempFolder dir;
    MessageLog log;
    // A missing file and a file that is not a program each give 0 and one message: first the
    // not-found text with caption Error!, then the errno text with plain MB_OK.
    EXPECT_EQ(RunFile(dir / "missing", "", false, 0, true, 0, false, SW_HIDE, ""), 0u);
    writeBytes(dir / "plain", "not a program");
    EXPECT_EQ(RunFile(dir / "plain", "", false, 0, true, 0, false, SW_HIDE, ""), 0u);
    ASSERT_EQ(log.shown.size(), 2u);
    EXPECT_EQ(log.shown[0].text, "Can not find file to run:\r\n" + (dir / "missing"));
    EXPECT_EQ(log.shown[0].caption, "Error!");
    EXPECT_EQ(log.shown[1].text, "Permission denied");
    EXPECT_EQ(log.shown[1].flags, platform::MB_OK);
}

// Runs in a copy of this test program that no other process runs, so that the
// calling process is the first match; the test below starts it.
TEST(Process, OwnExecutableCheck) {
    if (std::getenv("KEYMOX_OWN_EXE_CHECK") == nullptr)
        GTEST_SKIP() << "runs only when started by TheCallingProcessIsNeverEnded";
    // The copy finds itself by its own path, yet KillProcess refuses to end the caller and reports
    // false.
    EXPECT_EQ(FindProcessByExe(platform::ModuleFileName(), true),
              static_cast<std::uint32_t>(getpid()));
    EXPECT_FALSE(KillProcess(platform::ModuleFileName(), true));
}

TEST(Process, TheCallingProcessIsNeverEnded) {
    TempFolder dir;
    const std::string copy = dir / "own_copy";
    std::filesystem::copy_file(platform::ModuleFileName(), copy);
    // The variable is set only around the spawn, so in this process OwnExecutableCheck keeps
    // skipping.
    setenv("KEYMOX_OWN_EXE_CHECK", "1", 1);
    int error = 0;
    const pid_t child =
        platform::SpawnProcess(copy, {"--gtest_filter=Process.OwnExecutableCheck"}, "", error);
    unsetenv("KEYMOX_OWN_EXE_CHECK");
    ASSERT_GT(child, 0) << error;
    int status = 0;
    // An exit status of 0 from the copy means that all its expectations passed.
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);

    // Also checks that IsWinNT and EnablePrivilege both report true here.
    EXPECT_TRUE(IsWinNT);
    EXPECT_TRUE(EnablePrivilege(true, "SeDebugPrivilege"));
}

// Where no pidfd can be had (a kernel before 5.3, a filter refusing the
// call), programs are held through a watching thread and ended by their id.
// The cases of NoPidfdHelpers run in a copy of this program under a filter
// that makes pidfd_open fail; this test starts them.
TEST(Process, TheHelpersWorkWhereNoPidfdCanBeHad) {
    // Returns the exit status of the filtered copy; 0 means that every NoPidfdHelpers case passed.
    EXPECT_EQ(keymox_test::RunSelfWithoutPidfd("NoPidfdHelpers.*"), 0);
}

class NoPidfdHelpers : public TwoSleepers {
protected:
    void SetUp() override {
        if (!keymox_test::RunWithoutPidfd())
            GTEST_SKIP() << "runs only under TheHelpersWorkWhereNoPidfdCanBeHad";
        const platform::PidFd own(getpid());
        // Confirms that the filter is active: a pidfd even for this process fails with ENOSYS.
        ASSERT_EQ(own.error(), ENOSYS) << "pidfd_open works here";
    }

    // Started and running the helper (no longer the spawning child).
    std::uint32_t started(const std::string& exe) {
        const std::uint32_t pid = start(exe);
        // Yields until the pid shows the helper's path; a pid of 0 is returned at once.
        while (pid != 0 && platform::ProcessExePath(static_cast<pid_t>(pid)) != exe)
            std::this_thread::yield();
        return pid;
    }

    // Gone for good: ended and reaped, no zombie left.
    static bool Gone(std::uint32_t pid) {
        // kill with signal 0 keeps succeeding for a zombie, so failure means the process was also
        // reaped; it polls for up to 5 s.
        return WaitForCondition(5000, [&] { return ::kill(static_cast<pid_t>(pid), 0) != 0; });
    }
};

TEST_F(NoPidfdHelpers, KillProcessEndsExactlyTheProgramAtThatPath) {
    const std::uint32_t firstPid = started(firstExe);
    const std::uint32_t secondPid = started(secondExe);
    ASSERT_NE(firstPid, 0u);
    ASSERT_NE(secondPid, 0u);
    const std::uint64_t begin = platform::TickCount();
    EXPECT_TRUE(KillProcess(firstExe, true));
    // The time is only printed, never asserted.
    const std::uint64_t tookMs = platform::TickCount() - begin;
    EXPECT_EQ(FindProcessByExe(firstExe, true), 0u);
    // The second copy must survive with its pid unchanged.
    EXPECT_EQ(FindProcessByExe(secondExe, true), secondPid) << "the other copy was hit";
    EXPECT_FALSE(KillProcess(firstExe, true)); // nothing left to end
    EXPECT_TRUE(KillProcess(secondExe, true));
    EXPECT_TRUE(Gone(firstPid));
    EXPECT_TRUE(Gone(secondPid));
    EXPECT_TRUE(log.shown.empty());
    std::printf("ended by its id and seen ended after %llu ms\n",
                static_cast<unsigned long long>(tookMs));
}

TEST_F(NoPidfdHelpers, RunFileWaitsAndTheKeyingServerIsHeldUntilItEnds) {
    const std::uint64_t begin = platform::TickCount();
    EXPECT_EQ(RunFile(firstExe, "", true, 200, false, 0, false, SW_HIDE, ""), 0u);
    // Without a pidfd the wait must still last the full 200 ms.
    EXPECT_GE(platform::TickCount() - begin, 200u) << "the program was not waited for";

    TempFolder dir;
    const std::string server = dir / "Keymoxd";
    // The server reads one line and ends once its input is at end.
    writeBytes(server, "#!/bin/sh\nread x\n");
    ASSERT_EQ(chmod(server.c_str(), 0700), 0);
    std::uint32_t pid = 0;
    {
        platform::PidFd process;
        pid = RunKeyingServer(server, "", process);
        ASSERT_NE(pid, 0u);
        // Without a pidfd the handle must still be valid through the watching thread; an invalid
        // one would be taken as already ended.
        ASSERT_TRUE(process.valid()) << "the keying server would be taken for ended";
        EXPECT_TRUE(process.waitEnded(10000)) << "its end (at the end of its input) not seen";
    }
    // With the handle gone out of scope, the server must be reaped, not left as a zombie.
    EXPECT_TRUE(Gone(pid));
    std::filesystem::remove(KeyingServerLogPath(server));
    EXPECT_TRUE(log.shown.empty());
}

} // namespace

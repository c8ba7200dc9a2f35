// The real Keymoxd, copied into a folder of its own for each test and started
// the way the keyboard program starts it; the test plays the keyboard side of
// the channel.

#include "harness/KeymoxdCopy.h"

#include "platform/NamedMapping.h"
#include "platform/RuntimeDir.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>

using namespace e2e;
using namespace platform;

namespace {

// The runtime folder's files of a channel: every named object, whoever holds it.
std::vector<std::string> ObjectsOf(const std::string& id) {
    // Matches on a substring of the file name, so any runtime file whose name holds the channel id
    // is listed, whatever its prefix or suffix.
    std::vector<std::string> files;
    for (const auto& entry : fs::directory_iterator(RuntimeDir()))
        if (entry.path().filename().string().find(id) != std::string::npos)
            files.push_back(entry.path().filename().string());
    return files;
}

} // namespace

TEST(Keymoxd, QuitEndsItAndItsObjectsGo) {
    KeymoxdCopy copy;
    // The buffer is created and dirtied before Keymoxd starts, so the wait below can succeed only
    // if Keymoxd clears the first byte when it starts.
    NamedMapping buffer(copy.ID() + ".CWMap", IPC_MAP_SIZE, NamedMapping::Mode::OpenOrCreate);
    ASSERT_TRUE(buffer.valid());
    std::strcpy(buffer.data(), "left over");
    // The server end exists before Start, so Connected can succeed as soon as Keymoxd opens its
    // end.
    auto server = TIPCServerMox::Create(copy.ID());

    const pid_t pid = copy.Start();
    ASSERT_TRUE(Connected(server));
    // Start-up empties the character buffer.
    EXPECT_TRUE(WaitForCondition(kPatienceMs, [&] { return buffer.data()[0] == '\0'; }));
    EXPECT_TRUE(server->WriteString("QUIT\n"));
    EXPECT_EQ(copy.WaitExit(pid), 0);
    EXPECT_EQ(copy.Errors(0), "");
    EXPECT_EQ(copy.Output(0), "");

    // What only Keymoxd held is gone with it; the rest goes with the keyboard side.
    const auto held = ObjectsOf(copy.ID());
    // Counting files that end in ".MoxMutex" lets the keyboard side's files still be present here
    // while none of Keymoxd's lock files may remain.
    EXPECT_EQ(std::count_if(held.begin(), held.end(),
                            [](const std::string& f) { return f.ends_with(".MoxMutex"); }),
              0);
    // Dropping the server end removes the keyboard side's objects, leaving exactly one file of
    // this id: the buffer mapping this test still holds.
    server.reset();
    EXPECT_EQ(ObjectsOf(copy.ID()).size(), 1u); // the test's own buffer
}

// Keymoxd stays a lean real-time process: no Qt library in its address space.
TEST(Keymoxd, LoadsNoQtLibrary) {
    KeymoxdCopy copy;
    auto server = TIPCServerMox::Create(copy.ID());
    const pid_t pid = copy.Start();
    ASSERT_TRUE(Connected(server));

    // /proc/<pid>/maps has one line per mapped region with its file path, so any loaded Qt shared
    // library shows up as a path containing "libQt".
    std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
    std::string line;
    int mapped = 0;
    while (std::getline(maps, line)) {
        ++mapped;
        EXPECT_EQ(line.find("libQt"), std::string::npos) << line;
    }
    // Without this, an unreadable maps file would pass, because the loop would see no lines and
    // run no check.
    EXPECT_GT(mapped, 0);
    EXPECT_TRUE(server->WriteString("QUIT\n"));
    EXPECT_EQ(copy.WaitExit(pid), 0);
}

TEST(Keymoxd, CarriesOutCommandsWrittenBeforeItStarted) {
    KeymoxdCopy copy;
    auto server = TIPCServerMox::Create(copy.ID());
    // Written before any Keymoxd exists; the exit with status 0 and no error text shows they were
    // kept and read in order, with QUIT last.
    EXPECT_TRUE(server->WriteString("SETSPEED1#0100032501000300\n"));
    EXPECT_TRUE(server->WriteString("CW_OFF1\n"));
    EXPECT_TRUE(server->WriteString("QUIT\n"));
    // No Connected wait is needed: the exit depends only on Keymoxd reading the queued QUIT.
    const pid_t pid = copy.Start();
    EXPECT_EQ(copy.WaitExit(pid), 0);
    EXPECT_EQ(copy.Errors(0), "");
}

TEST(Keymoxd, ConnectsToAServerEndCreatedAfterItStarted) {
    KeymoxdCopy copy;
    const pid_t pid = copy.Start();
    // Keymoxd is looking for the server end once its lookup mapping exists.
    const std::string lookup =
        RuntimeDir() + "map." + ObjectFileName(copy.ID() + ".MoxThreadIDMapFile");
    // The server end is created only after this file appears, so the test covers Keymoxd starting
    // first instead of racing its start-up.
    ASSERT_TRUE(WaitForCondition(kPatienceMs, [&] { return fs::exists(lookup); }));
    auto server = TIPCServerMox::Create(copy.ID());
    EXPECT_TRUE(server->WriteString("QUIT\n"));
    EXPECT_EQ(copy.WaitExit(pid), 0);
    EXPECT_EQ(copy.Errors(0), "");
}

TEST(Keymoxd, ASecondCopyFromTheSameFolderEndsAndLeavesTheFirstAlone) {
    KeymoxdCopy copy;
    auto server = TIPCServerMox::Create(copy.ID());
    const pid_t first = copy.Start();
    ASSERT_TRUE(Connected(server));
    // Read while only the first copy runs; the same value after the second copy exits shows that
    // copy made no channel end.
    const std::uint32_t firstReader = server->WriteThreadID();

    // The same folder gives the same id, so the second start meets the first one's single-instance
    // lock; Errors(1) is the error text of this second start.
    const pid_t second = copy.Start();
    EXPECT_EQ(copy.WaitExit(second), 1);
    EXPECT_EQ(copy.Errors(1), "Error!: Another copy Keymoxd running! Close Keymoxd!\n");
    EXPECT_TRUE(copy.StillRunning(first));
    EXPECT_EQ(server->WriteThreadID(), firstReader) << "the second copy made no channel end";

    EXPECT_TRUE(server->WriteString("QUIT\n"));
    EXPECT_EQ(copy.WaitExit(first), 0);
}

TEST(Keymoxd, CopiesInTwoFoldersRunSideBySide) {
    // Each KeymoxdCopy has its own id, so the channels and locks are separate and quitting one
    // must leave the other running.
    KeymoxdCopy one, two;
    auto serverOne = TIPCServerMox::Create(one.ID());
    auto serverTwo = TIPCServerMox::Create(two.ID());
    const pid_t a = one.Start();
    const pid_t b = two.Start();
    ASSERT_TRUE(Connected(serverOne));
    ASSERT_TRUE(Connected(serverTwo));
    EXPECT_TRUE(serverOne->WriteString("QUIT\n"));
    EXPECT_EQ(one.WaitExit(a), 0);
    EXPECT_TRUE(two.StillRunning(b));
    EXPECT_TRUE(serverTwo->WriteString("QUIT\n"));
    EXPECT_EQ(two.WaitExit(b), 0);
    EXPECT_EQ(one.Errors(0) + two.Errors(0), "");
}

TEST(Keymoxd, StartsAgainAtOnceAfterBeingKilled) {
    KeymoxdCopy copy;
    auto server = TIPCServerMox::Create(copy.ID());
    const pid_t killed = copy.Start();
    ASSERT_TRUE(Connected(server));
    // The killed copy removes nothing, so the restart has to connect despite what it left behind.
    copy.Kill(killed);
    // Assigning a new server end drops the one whose channel the killed copy had opened.
    server = TIPCServerMox::Create(copy.ID()); // the keyboard side starts over as well
    const pid_t again = copy.Start();
    ASSERT_TRUE(Connected(server));
    EXPECT_TRUE(server->WriteString("QUIT\n"));
    EXPECT_EQ(copy.WaitExit(again), 0);
    // The restart's error text must be empty: what the killed copy left is not reported as another
    // running copy.
    EXPECT_EQ(copy.Errors(1), "");
}

TEST(Keymoxd, AnswersCommandsWithoutACharacterBuffer) {
    KeymoxdCopy copy;
    // A folder where the buffer's file belongs makes the buffer impossible.
    const std::string blocker = RuntimeDir() + "map." + ObjectFileName(copy.ID() + ".CWMap");
    // A directory at the mapping's file path makes creating the character buffer fail, while the
    // command channel still works.
    ASSERT_TRUE(fs::create_directory(blocker));
    auto server = TIPCServerMox::Create(copy.ID());
    const pid_t pid = copy.Start();
    ASSERT_TRUE(Connected(server));
    EXPECT_TRUE(server->WriteString("QUIT\n"));
    EXPECT_EQ(copy.WaitExit(pid), 0);
    // The failure is reported on the error stream, yet QUIT is still handled and the exit status
    // stays 0.
    EXPECT_EQ(copy.Errors(0), "Keymoxsvc error!: Can not create FileMapping!\n");
    fs::remove(blocker);
}

TEST(Keymoxd, AnEscapedErrorIsOneConsoleLine) {
    KeymoxdCopy copy;
    // A runtime folder that others could write is refused.
    const fs::path unsafe = fs::temp_directory_path() / testsupport::UniqueName("xdg");
    fs::create_directories(unsafe / "keymox");
    // fs::perms::all gives group and others write access on the folder Keymoxd would use under
    // this XDG_RUNTIME_DIR.
    fs::permissions(unsafe / "keymox", fs::perms::all);
    // Only the child's environment changes; the test's own RuntimeDir stays as it was.
    const pid_t pid = copy.Start({"XDG_RUNTIME_DIR=" + unsafe.string()});
    EXPECT_EQ(copy.WaitExit(pid), 1);
    const std::string line = copy.Output(0);
    EXPECT_TRUE(line.starts_with("platform::RuntimeDirError: ")) << line;
    // Exactly one newline means the escaped exception appears as a single line.
    EXPECT_EQ(std::count(line.begin(), line.end(), '\n'), 1);
    fs::remove_all(unsafe);
}

TEST(Keymoxd, ARuntimeFolderLockedElsewhereAtItsStartEndsItWithALogLine) {
    KeymoxdCopy copy;
    const UniqueFd lock(
        ::open((RuntimeDir() + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
    ASSERT_EQ(::flock(lock.get(), LOCK_EX), 0);
    const std::uint64_t start = TickCount();
    const pid_t pid = copy.Start();
    EXPECT_EQ(copy.WaitExit(pid), 1);
    const std::uint64_t tookMs = TickCount() - start;
    // Keymoxd must have kept trying for at least RuntimeDirLockMs before it gave up.
    EXPECT_GE(tookMs, RuntimeDirLockMs);
    const std::string line = copy.Output(0);
    EXPECT_TRUE(line.starts_with("platform::RuntimeDirLocked: The folder " +
                                 RuntimeDir().substr(0, RuntimeDir().size() - 1) +
                                 " is locked: another process (pid " + std::to_string(::getpid()) +
                                 ")"))
        << line;
    // Printed rather than asserted, so the real wait shows in the test log.
    std::printf("Keymoxd ended %llu ms after its start on a locked runtime folder\n",
                static_cast<unsigned long long>(tookMs));
}

TEST(Keymoxd, QuitEndsItEvenWhenItsQueueCannotBeReached) {
    KeymoxdCopy copy;
    const std::shared_ptr<TIPCServerMox> server = TIPCServerMox::Create(copy.ID());
    const pid_t pid = copy.Start();
    ASSERT_TRUE(Connected(server));
    // The main thread's queue is gone from the runtime folder: WM_QUIT cannot be posted.
    ASSERT_EQ(::unlink((platform::RuntimeDir() + "q." + std::to_string(pid)).c_str()), 0);
    ASSERT_TRUE(server->WriteString("QUIT\n"));
    EXPECT_EQ(copy.WaitExit(pid), 0);
}

TEST(Keymoxd, ObjectsPlantedAtItsNamesStopItWithAMessage) {
    // The links point to this file outside the runtime folder, and its text is checked at the end.
    const std::string target = (fs::temp_directory_path() / testsupport::UniqueName("target"));
    std::ofstream(target) << "keep me";
    const struct {
        const char* what;
        const char* object;
        std::function<int(const std::string&)> plant;
    } cases[] = {
        {"a FIFO at the single-instance lock", "mtx.%.MoxMutex",
         [](const std::string& at) { return ::mkfifo(at.c_str(), 0600); }},
        {"a symbolic link at the single-instance lock", "mtx.%.MoxMutex",
         [&](const std::string& at) { return ::symlink(target.c_str(), at.c_str()); }},
        {"a hard link at the command channel", "map.%.MoxWriteMapFile",
         [&](const std::string& at) { return ::link(target.c_str(), at.c_str()); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        KeymoxdCopy copy;
        std::string file = c.object;
        // Each case gets a fresh copy; '%' is replaced with its id to form the object's file name
        // in the runtime folder.
        file.replace(file.find('%'), 1, copy.ID());
        ASSERT_EQ(c.plant(RuntimeDir() + file), 0);
        const pid_t pid = copy.Start();
        // Keymoxd must refuse the planted object, exit with status 1 and say that the object
        // "cannot be opened".
        EXPECT_EQ(copy.WaitExit(pid), 1) << "it never runs without its own objects";
        EXPECT_NE(copy.Output(0).find("cannot be opened"), std::string::npos) << copy.Output(0);
        // For the links this removes only the link, not the target file.
        fs::remove(RuntimeDir() + file);
    }
    std::ifstream in(target);
    std::string text;
    std::getline(in, text);
    // A hard link shares the target's inode, so any write through the channel file would have
    // changed "keep me".
    EXPECT_EQ(text, "keep me") << "nothing was written through a link";
    fs::remove(target);
}

TEST(Keymoxd, WhatAKilledCopyLeftBehindGoesAtTheNextStart) {
    KeymoxdCopy copy;
    auto server = TIPCServerMox::Create(copy.ID());
    const pid_t killed = copy.Start();
    ASSERT_TRUE(Connected(server));
    // Both files are named after the pid of the copy about to be killed.
    const std::string broker = RuntimeDir() + "broker." + std::to_string(killed);
    const std::string queue = RuntimeDir() + "q." + std::to_string(killed);
    ASSERT_TRUE(WaitForCondition(kPatienceMs, [&] { return fs::exists(broker); }));
    ASSERT_TRUE(fs::exists(queue));
    copy.Kill(killed);
    // The files are still there after the kill, so the checks below show that the next start
    // removes them.
    ASSERT_TRUE(fs::exists(broker)) << "a killed program removes nothing itself";

    server = TIPCServerMox::Create(copy.ID());
    const pid_t again = copy.Start();
    ASSERT_TRUE(Connected(server));
    EXPECT_FALSE(fs::exists(broker));
    EXPECT_FALSE(fs::exists(queue));
    EXPECT_TRUE(server->WriteString("QUIT\n"));
    EXPECT_EQ(copy.WaitExit(again), 0);
}

TEST(Keymoxd, StartedByAnotherProgramItOutlivesThatProgram) {
    KeymoxdCopy copy;
    // "Launcher" is put in the folder and started instead of Keymoxd; StartedBy gives a pid
    // descriptor for the Keymoxd it started.
    copy.AddFile(KEYMOX_STAND_IN, "Launcher");
    auto server = TIPCServerMox::Create(copy.ID());
    const pid_t launcher = copy.Start({}, "Launcher");
    const platform::PidFd& keymoxd = copy.StartedBy(launcher);
    ASSERT_TRUE(keymoxd.valid());
    ASSERT_TRUE(Connected(server));
    copy.Kill(launcher);
    // Keymoxd must still run a second after its launcher is killed.
    EXPECT_FALSE(keymoxd.waitEnded(1000)) << "only the end of its Keymox ends it";
    EXPECT_TRUE(server->WriteString("QUIT\n"));
    // Only the QUIT written through the channel ends it, within kPatienceMs.
    EXPECT_TRUE(keymoxd.waitEnded(static_cast<int>(kPatienceMs)));
    EXPECT_EQ(copy.Errors(0), "");
}

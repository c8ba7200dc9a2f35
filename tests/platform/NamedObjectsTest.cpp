/*
 * Tests named mappings, named mutexes and registered message ids shared between processes, each
 * kept as an entry in the user's runtime folder. It checks how object names become file names and
 * that the folder is private. A folder with the wrong mode, a symbolic link in its place, or one
 * made for everyone is refused. Mappings and mutexes are shared with forked children and vanish or
 * report abandonment when their holder dies. Message ids agree across processes and letter case,
 * planted links and FIFOs are refused, and only stale entries of dead processes are swept.
 */
#include "harness/TestSupport.h"

#include "platform/NamedMapping.h"
#include "platform/NamedMutex.h"
#include "platform/RegisteredMessage.h"
#include "platform/RuntimeDir.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <vector>

using namespace platform;
using namespace testsupport;
using Mode = NamedObject::Mode;

namespace {

// Looks only at the top level of the runtime folder for any entry whose file name contains part,
// to tell whether an object's file still exists.
bool anyFileContains(const std::string& part) {
    for (const auto& entry : std::filesystem::directory_iterator(RuntimeDir()))
        if (entry.path().filename().string().find(part) != std::string::npos)
            return true;
    return false;
}

} // namespace

TEST(ObjectNames, MapToFileNames) {
    const struct {
        std::string name, file;
    } cases[] = {
        {"Global\\C_Ham_Keymoxd.MoxMutex", "C_Ham_Keymoxd.MoxMutex"},
        {"Local\\x", "x"},
        {"_opt_keymox_Keymoxd.MoxReadMapFile", "_opt_keymox_Keymoxd.MoxReadMapFile"},
        {"a/b\\c", "a_b_c"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ObjectFileName(c.name), c.file);

    // A 300-character name comes out at 200 characters. Two such names differing only past the cut
    // still give different results, so the whole name is hashed into it rather than simply cut.
    const std::string longName(300, 'k');
    const std::string file = ObjectFileName(longName);
    EXPECT_EQ(file.size(), 200u);
    EXPECT_NE(file, ObjectFileName(longName + "x")) << "long names keep a hash of the whole";
}

TEST(RuntimeDir, IsPrivateToTheUser) {
    struct stat st {};
    ASSERT_EQ(::stat(RuntimeDir().c_str(), &st), 0);
    // Mode 0700 and the caller's uid make the folder the user's alone.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(st.st_uid, ::getuid());
}

TEST(RuntimeDir, RefusesUnsafeFolders) {
    const std::string base = std::filesystem::temp_directory_path() / UniqueName("xdg");
    std::filesystem::create_directories(base);
    const std::string dir = base + "/keymox/";
    // CheckRuntimeDir creates the missing last folder with mode 0700 and accepts it. Modes 0770
    // and 0702, or a symbolic link in its place, each make it throw RuntimeDirError.
    EXPECT_NO_THROW(CheckRuntimeDir(dir));
    struct stat st {};
    ASSERT_EQ(::stat(dir.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    ::chmod(dir.c_str(), 0770);
    EXPECT_THROW(CheckRuntimeDir(dir), RuntimeDirError);
    ::chmod(dir.c_str(), 0702);
    EXPECT_THROW(CheckRuntimeDir(dir), RuntimeDirError);
    std::filesystem::remove(base + "/keymox");
    ::symlink("/tmp", (base + "/keymox").c_str());
    EXPECT_THROW(CheckRuntimeDir(dir), RuntimeDirError);
    std::filesystem::remove_all(base);
}

TEST(NamedMapping, IsSharedBetweenProcessesAndVanishesWithItsLastHolder) {
    const std::string name = UniqueName("map");
    {
        NamedMapping mine(name, 256, Mode::OpenOrCreate);
        ASSERT_TRUE(mine.valid());
        EXPECT_FALSE(mine.alreadyExisted());
        // A newly created mapping starts zeroed.
        EXPECT_EQ(mine.data()[0], 0);
        const pid_t child = Fork([&] {
            // OpenOnly in the child succeeds only because the parent's mapping is live, and what
            // the child writes shows up in the parent's view.
            NamedMapping theirs(name, 256, Mode::OpenOnly);
            if (!theirs.valid() || !theirs.alreadyExisted())
                return 1;
            std::strcpy(theirs.data(), "CQ CQ");
            return 0;
        });
        ASSERT_EQ(Join(child), 0);
        EXPECT_STREQ(mine.data(), "CQ CQ");
        EXPECT_TRUE(anyFileContains(name));
    }
    // Once the last holder's NamedMapping is destroyed, its file is gone and OpenOnly fails.
    EXPECT_FALSE(anyFileContains(name));
    NamedMapping gone(name, 256, Mode::OpenOnly);
    EXPECT_FALSE(gone.valid());
}

TEST(NamedMapping, StaleObjectOfAKilledHolderIsNeverSeen) {
    const std::string name = UniqueName("stale");
    Pipe ready;
    const pid_t child = Fork([&] {
        NamedMapping m(name, 256, Mode::OpenOrCreate);
        std::strcpy(m.data(), "old text");
        ready.send();
        ::pause();
        return 0;
    });
    ready.receive();
    ::kill(child, SIGKILL);
    Join(child);
    EXPECT_FALSE(NamedMapping(name, 256, Mode::OpenOnly).valid());
    NamedMapping fresh(name, 256, Mode::OpenOrCreate);
    ASSERT_TRUE(fresh.valid());
    EXPECT_FALSE(fresh.alreadyExisted());
    EXPECT_EQ(fresh.data()[0], 0);
}

TEST(NamedMutex, WaitTimesOutWhileAnotherProcessHoldsIt) {
    const std::string name = UniqueName("mtx");
    NamedMutex mine(name);
    ASSERT_TRUE(mine.valid());
    Pipe held, release;
    const pid_t child = Fork([&] {
        NamedMutex theirs(name);
        if (theirs.wait(1000) != WAIT_OBJECT_0)
            return 1;
        held.send();
        release.receive();
        theirs.release();
        return 0;
    });
    held.receive();
    const std::uint64_t start = TickCount();
    // The wait must fail while the child holds the mutex, and not before about 200 ms; the 190 ms
    // bound leaves 10 ms of slack.
    EXPECT_EQ(mine.wait(200), WAIT_TIMEOUT);
    EXPECT_GE(TickCount() - start, 190u);
    release.send();
    EXPECT_EQ(Join(child), 0);
    // Once the child has released the mutex and ended, the parent gets it.
    EXPECT_EQ(mine.wait(1000), WAIT_OBJECT_0);
    mine.release();
}

TEST(NamedMutex, KilledHolderLeavesItAbandonedThenUsable) {
    const std::string name = UniqueName("abandon");
    NamedMutex mine(name);
    Pipe held;
    const pid_t child = Fork([&] {
        NamedMutex theirs(name);
        theirs.wait(INFINITE);
        held.send();
        ::pause();
        return 0;
    });
    held.receive();
    ::kill(child, SIGKILL);
    Join(child);
    // The first wait after the holder was killed reports WAIT_ABANDONED and leaves the caller
    // holding the mutex, as the release that follows assumes. The next wait then sees plain
    // WAIT_OBJECT_0.
    EXPECT_EQ(mine.wait(1000), WAIT_ABANDONED);
    mine.release();
    EXPECT_EQ(mine.wait(1000), WAIT_OBJECT_0);
    mine.release();
}

TEST(NamedMutex, RecursiveAndReleaseByNonHolderDoesNothing) {
    const std::string name = UniqueName("rec");
    NamedMutex a(name);
    NamedMutex b(name);
    EXPECT_TRUE(b.alreadyExisted());
    a.release(); // not held: nothing happens
    // Two zero-timeout waits by one thread both succeed, so the mutex counts recursion: after one
    // release, a still holds it once.
    ASSERT_EQ(a.wait(0), WAIT_OBJECT_0);
    ASSERT_EQ(a.wait(0), WAIT_OBJECT_0);
    a.release();
    std::uint32_t other = WAIT_FAILED;
    // b names the same mutex, but in another thread its release frees nothing and its wait times
    // out, because this thread took it through a.
    std::thread([&] {
        b.release(); // another thread's release does not free it
        other = b.wait(50);
    }).join();
    EXPECT_EQ(other, WAIT_TIMEOUT);
    // The second release brings the count to zero, so the other thread can now take it.
    a.release();
    std::thread([&] {
        other = b.wait(50);
        b.release();
    }).join();
    EXPECT_EQ(other, WAIT_OBJECT_0);
}

TEST(NamedMutex, SingleInstanceTestSeesALiveCopyOnly) {
    // The name is shaped like a single-instance mutex. alreadyExisted is true only while the
    // creating child is alive, and false again once that child has ended.
    const std::string name = "Global\\" + UniqueName("single") + ".MoxMutex";
    Pipe ready, done;
    const pid_t child = Fork([&] {
        NamedMutex first(name);
        ready.send(first.alreadyExisted() ? 'y' : 'n');
        done.receive();
        return 0;
    });
    EXPECT_EQ(ready.receive(), 'n');
    EXPECT_TRUE(NamedMutex(name).alreadyExisted());
    done.send();
    Join(child);
    EXPECT_FALSE(NamedMutex(name).alreadyExisted());
}

TEST(RegisteredMessage, SameNameSameIdInEveryProcess) {
    const std::string name = UniqueName("msg") + ".MoxReadMessage";
    const std::string other = UniqueName("msg") + ".MoxWriteMessage";
    Pipe ids;
    const pid_t child = Fork([&] {
        ids.sendValue(RegisterWindowMessage(other));
        ids.sendValue(RegisterWindowMessage(name));
        return 0;
    });
    const auto otherId = ids.receiveValue<std::uint32_t>();
    const auto nameId = ids.receiveValue<std::uint32_t>();
    Join(child);
    // Ids are 0xC000 or above, and each name gets its own id. That id is the same in another
    // process and in upper case.
    EXPECT_GE(nameId, 0xC000u);
    EXPECT_NE(nameId, otherId);
    EXPECT_EQ(RegisterWindowMessage(name), nameId);
    std::string upper = name;
    for (char& c : upper)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_EQ(RegisterWindowMessage(upper), nameId);
    EXPECT_EQ(RegisterWindowMessage(""), 0u);
}

TEST(NamedObject, RefusesAnythingButItsOwnRegularFile) {
    const std::string target = std::filesystem::temp_directory_path() / UniqueName("target");
    std::ofstream(target) << "keep me";
    const struct {
        const char* what;
        std::function<int(const std::string&)> plant;
    } cases[] = {
        {"symbolic link",
         [&](const std::string& at) { return ::symlink(target.c_str(), at.c_str()); }},
        {"hard link", [&](const std::string& at) { return ::link(target.c_str(), at.c_str()); }},
        {"FIFO", [](const std::string& at) { return ::mkfifo(at.c_str(), 0600); }},
    };
    // For each planted kind, the entry sits at the exact file each object would use (map. or mtx.
    // plus ObjectFileName) before the object is opened. Both constructors must then report
    // failure.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string name = UniqueName("planted");
        const std::string map = RuntimeDir() + "map." + ObjectFileName(name);
        const std::string mutex = RuntimeDir() + "mtx." + ObjectFileName(name);
        ASSERT_EQ(c.plant(map), 0);
        ASSERT_EQ(c.plant(mutex), 0);
        EXPECT_FALSE(NamedMapping(name, 256, Mode::OpenOrCreate).valid());
        EXPECT_FALSE(NamedMutex(name).valid());
        std::filesystem::remove(map);
        std::filesystem::remove(mutex);
    }
    // The target's first line is unchanged, so no object was opened through the links.
    std::ifstream in(target);
    std::string text;
    std::getline(in, text);
    EXPECT_EQ(text, "keep me") << "nothing was written through a link";
    std::filesystem::remove(target);
}

TEST(RuntimeDir, TestsRunInARuntimeFolderOfTheirOwn) {
    const char* xdg = std::getenv("XDG_RUNTIME_DIR");
    ASSERT_NE(xdg, nullptr);
    // The run's XDG_RUNTIME_DIR must name a folder of its own, and RuntimeDir is a subfolder of it
    // with a trailing slash.
    EXPECT_NE(std::string(xdg).find("keymox-test-run-"), std::string::npos);
    EXPECT_EQ(RuntimeDir(), std::string(xdg) + "/keymox/");
}

TEST(RuntimeDir, WhatDeadProcessesLeftIsRemovedAndNothingElse) {
    const std::string dir = std::filesystem::temp_directory_path() / (UniqueName("stale") + "/");
    CheckRuntimeDir(dir);
    // A child that has been forked and reaped leaves a process id known to be dead, at least until
    // the system reuses it.
    const pid_t gone = Fork([] { return 0; });
    Join(gone);
    const std::string self = std::to_string(::getpid());
    const std::string dead = std::to_string(gone);
    const auto socketAt = [&](const std::string& name) {
        const int s = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::strncpy(addr.sun_path, (dir + name).c_str(), sizeof addr.sun_path - 1);
        EXPECT_EQ(::bind(s, reinterpret_cast<const sockaddr*>(&addr), sizeof addr), 0);
        ::close(s);
    };
    const auto fifoAt = [&](const std::string& name) {
        EXPECT_EQ(::mkfifo((dir + name).c_str(), 0600), 0);
    };
    socketAt("broker." + dead);
    fifoAt("q." + dead);
    socketAt("broker." + self);
    fifoAt("q." + self);
    fifoAt("q." + dead + "x");
    std::ofstream(dir + "map.q." + dead) << "";
    fifoAt("broker.1" + dead); // not a socket

    // Only the socket broker.<dead> and the FIFO q.<dead> are removed. This process's entries
    // stay, and so do the name with characters after the pid, the regular file map.q.<dead> and a
    // FIFO under a broker name with another number. .lock is also expected to remain.
    RemoveStaleEntries(dir);
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(dir))
        left.push_back(entry.path().filename().string());
    std::sort(left.begin(), left.end());
    std::vector<std::string> kept = {".lock",         "broker." + self,  "broker.1" + dead,
                                     "map.q." + dead, "q." + dead + "x", "q." + self};
    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(left, kept);
    std::filesystem::remove_all(dir);
}

TEST(RuntimeDir, AFolderSomeoneElseMadeIsPassedOverForOneInTheUsersCache) {
    const std::string base = std::filesystem::temp_directory_path() / UniqueName("fallback");
    const std::string shared = base + "/keymox-0/";
    const std::string fallback = base + "/home/.cache/keymox-runtime/";
    std::filesystem::create_directories(shared);
    // A freshly created shared folder is chosen as given.
    EXPECT_EQ(ChooseRuntimeDir(shared, fallback), shared);

    ::chmod(shared.c_str(), 0777); // made by another user for everyone
    // Once the folder is mode 0777, ChooseRuntimeDir passes it over and returns the fallback,
    // created with mode 0700. With an empty fallback it throws instead.
    EXPECT_EQ(ChooseRuntimeDir(shared, fallback), fallback);
    struct stat st {};
    ASSERT_EQ(::stat(fallback.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_THROW(ChooseRuntimeDir(shared, ""), RuntimeDirError);
    std::filesystem::remove_all(base);

    // The cache folder is $XDG_CACHE_HOME, else ~/.cache. (Each test runs in a
    // process of its own: the environment changed here goes with it.)
    ::unsetenv("XDG_CACHE_HOME");
    ::setenv("HOME", "/home/op", 1);
    // The fallback is XDG_CACHE_HOME when it is set, else HOME plus /.cache, with the same fixed
    // subfolder appended.
    EXPECT_EQ(FallbackRuntimeDir(), "/home/op/.cache/keymox-runtime/");
    ::setenv("XDG_CACHE_HOME", "/var/cache/op", 1);
    EXPECT_EQ(FallbackRuntimeDir(), "/var/cache/op/keymox-runtime/");
}

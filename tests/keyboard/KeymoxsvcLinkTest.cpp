// The link's command lines, its character buffer, the port hand-over's
// failure path and when it gives up, Keymoxd's last words, and the claim that
// keeps a second keyboard program away and refuses files planted at its names.
#include "keyboard/core/KeymoxsvcLinkUnit.h"

#include "tests/support/BufferHolder.h"

#include "Utils/InterProcessCommunicationUnit.h"
#include "Utils/Utils_Wait_Functions.h"
#include "platform/RuntimeDir.h"
#include "platform/Thread.h"
#include "tests/support/LockHolder.h"
#include "tests/support/MessageLog.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string FolderOf(const TempFolder& Folder) {
    return Folder.path().string() + "/";
}

} // namespace

TEST(KeymoxsvcLinkTest, CommandLinesHaveFourDigitFieldsCutOrPadded) {
    struct Case {
        std::string Got, Want;
    };
    const Case Cases[] = {
        {TKeymoxsvcLink::SetSpeedCommand(1, 100, 325, 100, 300), "SETSPEED1#0100032501000300"},
        {TKeymoxsvcLink::SetSpeedCommand(1, 1234, 325, 100, 300), "SETSPEED1#1234032501000300"},
        {TKeymoxsvcLink::SetSpeedCommand(1, 12345, 325, 100, 300), "SETSPEED1#1234032501000300"},
        {TKeymoxsvcLink::StartCWCommand(1, 100, 325, 100, 300, 1), "STARTCW1#01000325010003001"},
        {TKeymoxsvcLink::StopCWCommand(1), "STOPCW1"},
        {TKeymoxsvcLink::SetupComPortCommand(1, 1234, 0), "SETUPCOMPORT#1#1234#0"},
        {TKeymoxsvcLink::SetupComPortCommand(1, -1, 2), "SETUPCOMPORT#1#4294967295#2"},
        {TKeymoxsvcLink::CWOnCommand(1), "CW_ON1"},
        {TKeymoxsvcLink::CWOffCommand(1), "CW_OFF1"},
    };
    for (const Case& C : Cases)
        EXPECT_EQ(C.Got, C.Want);
}

TEST(KeymoxsvcLinkTest, TheBufferReadsBackWhatWasWrittenAndEmptyAfterClearing) {
    TempFolder Folder;
    MessageLog Messages;
    TKeymoxsvcLink Link(FolderOf(Folder));
    // No server is started here: the channel end and the buffer only.
    Link.LoadKeymoxsvc(true);
    ASSERT_TRUE(Link.BufferMapped());
    EXPECT_TRUE(Link.KeymoxsvcWriteToMapFile("(R"));
    EXPECT_EQ(Link.KeymoxsvcReadFromMapFile(), "(R");
    EXPECT_TRUE(Link.ClearTXBuffer());
    EXPECT_EQ(Link.KeymoxsvcReadFromMapFile(), "");
    Link.DeinitKeymoxsvc();
    EXPECT_FALSE(Link.BufferMapped());
    EXPECT_EQ(Link.KeymoxsvcReadFromMapFile(), "");
    EXPECT_FALSE(Link.KeymoxsvcWriteToMapFile("E"));
    EXPECT_TRUE(Messages.shown.empty());
}

TEST(KeymoxsvcLinkTest, AFailedHandOverClosesTheOwnDescriptorAndGivesMinusOne) {
    TempFolder Folder;
    TKeymoxsvcLink Link(FolderOf(Folder));
    Link.FindKeymoxsvcMs = 50;
    const int Port = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    ASSERT_GE(Port, 0);
    EXPECT_EQ(Link.Keymoxsvc_DuplicateHandle(Port, true), -1);
    EXPECT_EQ(::fcntl(Port, F_GETFD), -1) << "the port is still open here";
}

TEST(KeymoxsvcLinkTest, OnlyOneKeyboardProgramClaimsTheKeyingServerOfAFolder) {
    TempFolder Folder, Other;
    auto First = TKeymoxsvcLink::ClaimKeymoxsvc(FolderOf(Folder));
    ASSERT_NE(First, nullptr);
    EXPECT_EQ(TKeymoxsvcLink::ClaimKeymoxsvc(FolderOf(Folder)), nullptr);
    EXPECT_NE(TKeymoxsvcLink::ClaimKeymoxsvc(FolderOf(Other)), nullptr);
    First.reset();
    EXPECT_NE(TKeymoxsvcLink::ClaimKeymoxsvc(FolderOf(Folder)), nullptr);
}

// A FIFO, a link or another user's file at the name of the claim's lock, of an
// object of the channel or of the character buffer: the claim is refused with
// a message naming the object, and so is a link that meets it later (no
// channel end is kept then, so TX does not go on).
TEST(KeymoxsvcLinkTest, AFileNotOursAtTheLockTheChannelOrTheBufferIsRefusedWithAMessage) {
    const struct {
        const char* file;
        std::string message;
    } Objects[] = {
        {"mtx.%.KeymoxMutex",
         "The single-instance lock cannot be opened: the file of %.KeymoxMutex"},
        {"map.%.MoxThreadIDMapFile",
         "The command channel cannot be opened: the file of %.MoxThreadIDMapFile"},
        {"mtx.%.MoxMutexWrite",
         "The command channel cannot be opened: the file of %.MoxMutexWrite"},
        {"map.%.CWMap", "The character buffer cannot be opened: the file of %.CWMap"},
        {"mtx.%.Mutex", "The character buffer cannot be opened: the file of %.Mutex"},
    };
    TempFolder Elsewhere;
    const std::string Target = Elsewhere / "target";
    writeBytes(Target, "");
    enum class Kind { Fifo, Link, ForeignFile };
    for (const Kind Planted : {Kind::Fifo, Kind::Link, Kind::ForeignFile}) {
        // Only root can make a file another user owns.
        if (Planted == Kind::ForeignFile && ::getuid() != 0)
            continue;
        for (const auto& O : Objects) {
            SCOPED_TRACE(std::string(O.file) + " as kind " +
                         std::to_string(static_cast<int>(Planted)));
            TempFolder Folder;
            const std::string ID =
                ChannelIDFromPath(FolderOf(Folder) + TKeymoxsvcLink::KeymoxsvcFileName);
            const auto Named = [&](std::string Text) {
                Text.replace(Text.find('%'), 1, ID);
                return Text;
            };
            const std::string File = platform::RuntimeDir() + Named(O.file);
            switch (Planted) {
            case Kind::Fifo:
                ASSERT_EQ(::mkfifo(File.c_str(), 0600), 0);
                break;
            case Kind::Link:
                ASSERT_EQ(::symlink(Target.c_str(), File.c_str()), 0);
                break;
            case Kind::ForeignFile:
                writeBytes(File, std::string(256, '\0'));
                ASSERT_EQ(::chown(File.c_str(), 65534, 65534), 0);
                break;
            }
            const std::string Message = Named(O.message) + " in " + platform::RuntimeDir() +
                                        " is not a file of ours. Remove it and start again.";
            try {
                TKeymoxsvcLink::ClaimKeymoxsvc(FolderOf(Folder));
                ADD_FAILURE() << "claimed";
            } catch (const std::runtime_error& Error) {
                EXPECT_EQ(Error.what(), Message);
            }
            // Planted once the claim was made: the link says so and keeps no end.
            if (!Named(O.file).ends_with(".KeymoxMutex")) {
                MessageLog Messages;
                TKeymoxsvcLink Link(FolderOf(Folder));
                Link.LoadKeymoxsvc(true);
                EXPECT_EQ(Link.KeymoxsvcIPCServer(), nullptr);
                EXPECT_TRUE(Link.KeymoxsvcGone());
                ASSERT_EQ(Messages.shown.size(), 1u);
                EXPECT_EQ(Messages.shown[0].text, Message);
                EXPECT_EQ(Link.KeymoxsvcFolderLocked(), "") << "not the folder's lock";
            }
            ::unlink(File.c_str());
            EXPECT_NE(TKeymoxsvcLink::ClaimKeymoxsvc(FolderOf(Folder)), nullptr);
        }
    }
}

// Another process holds the runtime folder's lock past its limit when Keymoxd
// is to be started: that is no file of somebody else's. Nothing is said (the
// form says it), the Keymoxd just started is ended, and the words name the
// folder and the holder. The load is done again for the same end until the
// lock is free, without counting toward the restart limit; then a Keymoxd
// comes up and takes the keying port, and only the end counted.
TEST(KeymoxsvcLinkTest, ARestartRefusedByTheFolderLockIsToldAsSuchAndDoneAgainOnceItIsFree) {
    TempFolder Folder;
    std::filesystem::copy_file(KEYMOX_STANDIN, Folder / TKeymoxsvcLink::KeymoxsvcFileName);
    MessageLog Messages;
    TKeymoxsvcLink Link(FolderOf(Folder));
    Link.LoadKeymoxsvc();
    ASSERT_NE(Link.KeymoxsvcIPCServer(), nullptr);
    const std::string& Dir = platform::RuntimeDir();

    std::optional<testsupport::LockHolder> Holder(Dir);
    // As after an end nobody asked for: counted once.
    ASSERT_TRUE(Link.RestartKeymoxsvc());
    EXPECT_EQ(Link.KeymoxsvcIPCServer(), nullptr);
    EXPECT_FALSE(Link.BufferMapped());
    EXPECT_TRUE(Link.KeymoxsvcGone());
    EXPECT_TRUE(Messages.shown.empty()) << Messages.shown.front().text;
    EXPECT_EQ(Link.KeymoxsvcFolderLocked(),
              "The folder " + Dir.substr(0, Dir.size() - 1) + " is locked: another process (pid " +
                  std::to_string(Holder->pid()) +
                  ") has held its lock file .lock for more than 1.5 s. Keymoxd will be started "
                  "again once the folder is free.");
    // No Keymoxd is started without Keymox's own objects, and no end is one
    // to start anew for.
    EXPECT_EQ(Link.KeymoxsvcProcessFd(), -1);
    EXPECT_FALSE(Link.KeymoxsvcEndedUnasked());
    // Done again while the lock is still held: more times than the limit,
    // none of them counted, each soon over.
    for (int I = 0; I <= TKeymoxsvcLink::MaxRestarts; ++I) {
        const std::uint64_t Start = platform::TickCount();
        ASSERT_TRUE(Link.RestartKeymoxsvc());
        EXPECT_LT(platform::TickCount() - Start, platform::RuntimeDirLockMs);
        EXPECT_FALSE(Link.KeymoxsvcFolderLocked().empty());
    }
    EXPECT_FALSE(platform::RuntimeDirLockFree(Dir));

    Holder.reset();
    EXPECT_TRUE(platform::RuntimeDirLockFree(Dir));
    ASSERT_TRUE(Link.RestartKeymoxsvc());
    EXPECT_EQ(Link.KeymoxsvcFolderLocked(), "");
    EXPECT_NE(Link.KeymoxsvcIPCServer(), nullptr);
    EXPECT_TRUE(Link.BufferMapped());
    const int Port = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    ASSERT_GE(Port, 0);
    EXPECT_GE(Link.Keymoxsvc_DuplicateHandle(Port, true), 0) << "no Keymoxd took the port";
    EXPECT_TRUE(Messages.shown.empty()) << Messages.shown.front().text;
    // One end counted: the limit leaves the others.
    for (int I = 1; I < TKeymoxsvcLink::MaxRestarts; ++I)
        EXPECT_TRUE(Link.RestartKeymoxsvc()) << I;
    EXPECT_FALSE(Link.RestartKeymoxsvc());
    Link.DeinitKeymoxsvc();
}

// The hand-over looks for the keying server for up to 10 s, but not for one
// that will never come: the Keymoxd the link started has ended (a program
// that exits at once, or a script in its place, whose process runs the
// shell), or an end signal waits for the program.
TEST(KeymoxsvcLinkTest, TheHandOverGivesUpAtOnceOnAnEndedKeymoxdOrAnEndSignal) {
    const std::string Script = "#!/bin/sh\necho broken >&2\nexit 1\n";
    for (const char* Case : {"program", "script", "signal"}) {
        SCOPED_TRACE(Case);
        const bool Signal = std::string_view(Case) == "signal";
        TempFolder Folder;
        MessageLog Messages;
        TKeymoxsvcLink Link(FolderOf(Folder));
        sigset_t Term;
        sigemptyset(&Term);
        sigaddset(&Term, SIGTERM);
        if (Signal) {
            // Blocked, as in Keymox, where the signal waits on its descriptor.
            ASSERT_EQ(::pthread_sigmask(SIG_BLOCK, &Term, nullptr), 0);
            ::raise(SIGTERM);
            Link.LoadKeymoxsvc(true);
        } else {
            const std::filesystem::path Keymoxd = Folder / TKeymoxsvcLink::KeymoxsvcFileName;
            if (std::string_view(Case) == "program") {
                std::filesystem::copy_file("/bin/true", Keymoxd);
            } else {
                writeBytes(Keymoxd, Script);
                std::filesystem::permissions(Keymoxd, std::filesystem::perms::owner_all);
            }
            Link.LoadKeymoxsvc();
            ASSERT_TRUE(WaitForCondition(10000, [&] { return Link.StartedKeymoxsvcEnded(); }));
            EXPECT_TRUE(Link.KeymoxsvcEndedUnasked());
            EXPECT_TRUE(Link.KeymoxsvcGone());
        }
        ASSERT_EQ(Link.FindKeymoxsvcMs, KeymoxsvcLink::FindServerMs);
        const int Port = ::open("/dev/null", O_RDWR | O_CLOEXEC);
        ASSERT_GE(Port, 0);
        const std::uint64_t Start = platform::TickCount();
        EXPECT_EQ(Link.Keymoxsvc_DuplicateHandle(Port, true), -1);
        EXPECT_LT(platform::TickCount() - Start, 2000u);
        if (Signal) {
            const timespec None{};
            EXPECT_EQ(::sigtimedwait(&Term, nullptr, &None), SIGTERM);
            ::pthread_sigmask(SIG_UNBLOCK, &Term, nullptr);
        }
        Link.DeinitKeymoxsvc();
        EXPECT_TRUE(Messages.shown.empty()) << Messages.shown.front().text;
    }
}

// Why Keymoxd ended, as its log has it: the last line that says something,
// cut to a length a message can show.
TEST(KeymoxsvcLinkTest, TheLastWordsOfKeymoxdAreTheLastLineOfItsLog) {
    TempFolder Folder;
    const TKeymoxsvcLink Link(FolderOf(Folder));
    const std::string Log = Link.KeymoxsvcLogPath();
    ASSERT_FALSE(Log.empty());
    EXPECT_EQ(Link.KeymoxsvcLastWords(), "");
    writeBytes(Log, "Started.\nError!: Another copy Keymoxd running! Close Keymoxd!\n\n  \n");
    EXPECT_EQ(Link.KeymoxsvcLastWords(), "Error!: Another copy Keymoxd running! Close Keymoxd!");
    writeBytes(Log, "x\n" + std::string(5000, 'y'));
    EXPECT_EQ(Link.KeymoxsvcLastWords(), std::string(300, 'y') + "…");
    ::unlink(Log.c_str());
}

// A send thread being stopped gives up its wait for a buffer that a keying
// server which hangs holds; a bounded access waits no longer than asked.
TEST(KeymoxsvcLinkTest, WaitsForAHeldBufferEndWithTheThreadOrTheirBound) {
    TempFolder Folder;
    MessageLog Messages;
    TKeymoxsvcLink Link(FolderOf(Folder));
    Link.LoadKeymoxsvc(true);
    ASSERT_TRUE(Link.BufferMapped());
    const BufferHolder Held(Link.KeymoxsvcID());

    std::uint64_t Start = platform::TickCount();
    EXPECT_EQ(Link.KeymoxsvcReadFromMapFile(100), std::nullopt);
    EXPECT_FALSE(Link.ClearTXBuffer(100));
    EXPECT_LT(platform::TickCount() - Start, 2000u);

    class Reader final : public platform::TThread {
    public:
        explicit Reader(TKeymoxsvcLink& Link) : L(Link) {}
        std::optional<std::string> Got{"not read"};

    protected:
        void Execute() override { Got = L.KeymoxsvcReadFromMapFile(); }

    private:
        TKeymoxsvcLink& L;
    };
    auto Thread = platform::TThread::Create<Reader>(true, Link);
    Thread->Start();
    PreciseSleep(200);
    Start = platform::TickCount();
    Thread->Terminate();
    Thread->WaitFor();
    EXPECT_LT(platform::TickCount() - Start, 2000u) << "waited for the buffer's full 10 s";
    EXPECT_EQ(Thread->Got, std::nullopt);
    Link.DeinitKeymoxsvc();
}

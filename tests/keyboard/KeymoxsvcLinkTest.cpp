// The link's command lines, its character buffer, the port hand-over's
// failure path and the claim that keeps a second keyboard program away.
#include "keyboard/core/KeymoxsvcLinkUnit.h"

#include "Utils/InterProcessCommunicationUnit.h"
#include "platform/RuntimeDir.h"
#include "tests/support/MessageLog.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdexcept>
#include <string>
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

TEST(KeymoxsvcLinkTest, AFileNotOursAtTheLockOrTheChannelIsRefusedWithAMessage) {
    const struct {
        const char* file;
        std::string message;
    } Cases[] = {
        {"mtx.%.KeymoxMutex",
         "The single-instance lock cannot be opened: the file of %.KeymoxMutex"},
        {"map.%.MoxThreadIDMapFile",
         "The command channel cannot be opened: the file of %.MoxThreadIDMapFile"},
        {"mtx.%.MoxMutexWrite",
         "The command channel cannot be opened: the file of %.MoxMutexWrite"},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.file);
        TempFolder Folder;
        const std::string ID =
            ChannelIDFromPath(FolderOf(Folder) + TKeymoxsvcLink::KeymoxsvcFileName);
        const auto Named = [&](std::string Text) {
            Text.replace(Text.find('%'), 1, ID);
            return Text;
        };
        const std::string Planted = platform::RuntimeDir() + Named(C.file);
        ASSERT_EQ(::mkfifo(Planted.c_str(), 0600), 0);
        const std::string Message = Named(C.message) + " in " + platform::RuntimeDir() +
                                    " is not a file of ours. Remove it and start again.";
        try {
            TKeymoxsvcLink::ClaimKeymoxsvc(FolderOf(Folder));
            ADD_FAILURE() << "claimed";
        } catch (const std::runtime_error& Error) {
            EXPECT_EQ(Error.what(), Message);
        }
        // Planted once the claim was made: the link says so and keeps no end.
        if (!Named(C.file).ends_with(".KeymoxMutex")) {
            MessageLog Messages;
            TKeymoxsvcLink Link(FolderOf(Folder));
            EXPECT_FALSE(
                Link.ConnectToExternalProgram(TKeymoxsvcLink::KeymoxsvcFileName, "", true));
            EXPECT_EQ(Link.KeymoxsvcIPCServer(), nullptr);
            ASSERT_EQ(Messages.shown.size(), 1u);
            EXPECT_EQ(Messages.shown[0].text, Message);
        }
        ::unlink(Planted.c_str());
        EXPECT_NE(TKeymoxsvcLink::ClaimKeymoxsvc(FolderOf(Folder)), nullptr);
    }
}

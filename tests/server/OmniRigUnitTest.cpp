#include "server/OmniRigUnit.h"

#include "harness/PseudoTerminal.h"
#include "harness/RecorderRun.h"
#include "tests/support/TempFolder.h"

#include <fstream>
#include <gtest/gtest.h>
#include <sys/wait.h>

using namespace keymox_test;

namespace {

// A rig server settings file of its own, naming two pseudo-terminals per version.
class OmniRigUnitTest : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("KEYMOX_RIG_SERVER_INI", (dir / "RigServer.ini").c_str(), 1);
        writeSettings("[Version1]\nRig1=" + v1.slavePath() + "\nRig2=" + v1b.slavePath() +
                      "\n[Version2]\nRig1=" + v2.slavePath() + "\n");
    }
    void TearDown() override {
        for (bool version2 : {false, true})
            for (std::int32_t radio : {1, 2})
                CloseConnectToOmniRig(radio, version2);
        unsetenv("KEYMOX_RIG_SERVER_INI");
    }
    void writeSettings(const std::string& text) { std::ofstream(dir / "RigServer.ini") << text; }

    TempFolder dir;
    PseudoTerminal v1, v1b, v2;
};

} // namespace

TEST_F(OmniRigUnitTest, TwoRadiosShareOneConnectionUntilTheLastCloses) {
    ASSERT_TRUE(AddConnectToOmniRig(1, false));
    TOmniRigX* connection = RigInterface.get();
    ASSERT_NE(connection, nullptr);
    ASSERT_TRUE(AddConnectToOmniRig(2, false));
    EXPECT_EQ(RigInterface.get(), connection);
    EXPECT_EQ(RigInterface_Active, 3);
    EXPECT_EQ(GetRigInterface(1), connection->Rig1());
    EXPECT_EQ(GetRigInterface(2), connection->Rig2());
    EXPECT_NE(GetRigInterface(1), GetRigInterface(2));

    CloseConnectToOmniRig(1, false);
    EXPECT_EQ(RigInterface.get(), connection);
    EXPECT_EQ(RigInterface_Active, 2);
    CloseConnectToOmniRig(2, false);
    EXPECT_EQ(RigInterface, nullptr);
    EXPECT_EQ(RigInterface_Active, 0);
    EXPECT_EQ(GetRigInterface(1), nullptr);
}

TEST_F(OmniRigUnitTest, VersionsAreIndependent) {
    ASSERT_TRUE(AddConnectToOmniRig(1, false));
    ASSERT_TRUE(AddConnectToOmniRig(2, true));
    EXPECT_EQ(RigInterface_Active, 1);
    EXPECT_EQ(RigInterface_v2_Active, 2);
    EXPECT_NE(GetRigInterface_v2(1), nullptr);

    CloseConnectToOmniRig(2, false); // radio 2 is not on version 1: nothing closes
    EXPECT_NE(RigInterface, nullptr);
    CloseConnectToOmniRig(1, false);
    EXPECT_EQ(RigInterface, nullptr);
    EXPECT_NE(RigInterface_v2, nullptr);
    EXPECT_EQ(RigInterface_v2_Active, 2);

    CloseConnectToOmniRig(1, false); // no version-1 connection: changes nothing
    EXPECT_EQ(RigInterface_v2_Active, 2);
    CloseConnectToOmniRig(2, true);
    EXPECT_EQ(RigInterface_v2, nullptr);
}

// A server that cannot be created: no file, no section, no port named, a port that
// does not open. The result is false and no mask changes.
TEST_F(OmniRigUnitTest, FailedCreationReturnsFalseAndKeepsTheMasks) {
    ASSERT_TRUE(AddConnectToOmniRig(1, true));
    const std::string settings[] = {
        "", // no file at all
        "[Version2]\nRig1=" + v2.slavePath() + "\n",
        "[Version1]\nRig1=\nRig2=\n",
        "[Version1]\nRig1=" + v1.slavePath() + "\nRig2=ttyKeymoxNoSuchPort\n",
    };
    for (const auto& text : settings) {
        SCOPED_TRACE(text);
        if (text.empty())
            std::remove((dir / "RigServer.ini").c_str());
        else
            writeSettings(text);
        EXPECT_FALSE(AddConnectToOmniRig(2, false));
        EXPECT_EQ(RigInterface, nullptr);
        EXPECT_EQ(RigInterface_Active, 0);
        EXPECT_EQ(RigInterface_v2_Active, 1);
    }
}

// Under the recorder: Rts and Dtr written through the port bits switch the line of
// the pseudo-terminal the settings name, for each version, and nothing once the
// connection has closed. The lines are read per terminal: both start on, as a real
// port's after open, and the rig server clears them when it opens the port.
TEST(OmniRigLines, PortBitsSwitchTheConfiguredPseudoTerminal) {
    TempFolder dir;
    const auto result = RunUnderRecorder({PORT_LINE_HELPER, "rig"}, dir / "log",
                                         {"KEYMOX_RIG_SERVER_INI=" + dir / "rig.ini"});
    ASSERT_TRUE(WIFEXITED(result.status) && WEXITSTATUS(result.status) == 0) << result.out;
    EXPECT_EQ(result.out, "connected 1 1\n"
                          "lines 0 0\n"   // opened, lines off
                          "lines 4 2\n"   // version 1 radio 2 RTS on, version 2 radio 1 DTR on
                          "lines 0 2\n"   // RTS off; a rig record without a line switches nothing
                          "lines 0 2\n"); // closed: the record switches nothing
}

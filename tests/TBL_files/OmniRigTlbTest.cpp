/*
 * Checks where the rig server's settings file is looked for, and how TOmniRigX connects to the
 * rigs that its version's section names. The ports are pseudo-terminal slaves, so no serial
 * hardware is needed. Each test points KEYMOX_RIG_SERVER_INI at a file in a temporary folder
 * through ScopedEnv, which puts the environment back when the test ends. A failed connect must
 * throw EOleSysError and leave no rig behind.
 */
#include "TBL_files/OmniRig_TLB.h"
#include "TBL_files/RigServer.h"

#include "harness/RecorderRun.h"
#include "tests/support/TempFolder.h"

#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <gtest/gtest.h>
#include <optional>
#include <unistd.h>

namespace {

// Sets an environment variable for one scope, or removes it when value is null. On destruction it
// restores the old value, or removes the variable again if there was none. name_ is kept only as a
// pointer, so the string it points to must outlive the object.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name))
            old_ = old;
        if (value != nullptr)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~ScopedEnv() {
        if (old_)
            setenv(name_, old_->c_str(), 1);
        else
            unsetenv(name_);
    }

private:
    const char* name_;
    std::optional<std::string> old_;
};

// A pseudo-terminal slave path to name as a rig port.
class Pty {
public:
    // The master end stays open until destruction, so the slave path from ptsname names a terminal
    // for as long as the object lives.
    Pty() : master_(posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC)) {
        grantpt(master_);
        unlockpt(master_);
        path_ = ptsname(master_);
    }
    ~Pty() { close(master_); }
    const std::string& path() const { return path_; }

private:
    int master_;
    std::string path_;
};

} // namespace

TEST(RigServerSettings, PathFromEnvironmentThenConfigFolderThenHome) {
    // An empty or relative setting does not count: in the third case both the empty file setting
    // and the relative config folder are skipped, and the path comes from HOME.
    struct Case {
        const char* ini;
        const char* config;
        const char* home;
        std::string expected;
    } cases[] = {
        {"/x/rig.ini", "/cfg", "/home/op", "/x/rig.ini"},
        {nullptr, "/cfg", "/home/op", "/cfg/keymox/RigServer.ini"},
        {"", "relative", "/home/op", "/home/op/.config/keymox/RigServer.ini"},
        {nullptr, nullptr, "/home/op", "/home/op/.config/keymox/RigServer.ini"},
    };
    for (const auto& c : cases) {
        ScopedEnv ini("KEYMOX_RIG_SERVER_INI", c.ini);
        ScopedEnv config("XDG_CONFIG_HOME", c.config);
        ScopedEnv home("HOME", c.home);
        EXPECT_EQ(RigServerSettingsPath(), c.expected);
    }
}

// The settings file: sections and keys in any case, spaces, comments and a byte-order
// mark; each version reads its own section only.
TEST(OmniRigX, ConnectsToTheRigsItsVersionNames) {
    TempFolder dir;
    Pty one, two;
    // The version1 section gives Rig2 the first terminal and Rig1 none, the VERSION2 section gives
    // Rig1 the second, and the Rig3 line is not read by either version.
    std::ofstream(dir / "rig.ini")
        << "\xEF\xBB\xBF; ports of the rigs\n"
        << "[version1]\n  rig2 = " << one.path() << "  \n# Rig1 has none\n"
        << "[ VERSION2 ]\nRIG1=" << two.path() << "\nRig3=ttyIgnored\n";
    ScopedEnv ini("KEYMOX_RIG_SERVER_INI", (dir / "rig.ini").c_str());

    for (const TGUID& id : {CLASS_OmniRigX, CLASS_OmniRigX_v2}) {
        TOmniRigX rig(id);
        EXPECT_EQ(rig.Rig1(), nullptr);
        ASSERT_NO_THROW(rig.Connect());
        // Both rigs exist after a connect, even when the section gives one of them no port.
        ASSERT_NE(rig.Rig1(), nullptr);
        ASSERT_NE(rig.Rig2(), nullptr);
        // Rig1 hands back the same object on every call.
        EXPECT_EQ(rig.Rig1(), rig.Rig1());
        EXPECT_NE(rig.Rig1(), rig.Rig2());

        // The port bits keep what was written, also those of a rig without a port.
        const auto bits = rig.Rig1()->PortBits();
        bits->Set_Rts(true);
        bits->Set_Dtr(false);
        EXPECT_TRUE(bits->Rts());
        EXPECT_FALSE(bits->Dtr());

        rig.Disconnect();
        EXPECT_EQ(rig.Rig1(), nullptr);
        bits->Set_Dtr(true); // bits held past the server switch nothing, and do not fail
        EXPECT_TRUE(bits->Dtr());
    }
}

TEST(OmniRigX, ConnectFailsAsAnAbsentServerWould) {
    TempFolder dir;
    Pty one;
    ScopedEnv ini("KEYMOX_RIG_SERVER_INI", (dir / "rig.ini").c_str());
    const TGUID unknown = {0x12345678, 0x1234, 0x1234, {1, 2, 3, 4, 5, 6, 7, 8}};
    struct Case {
        TGUID id;
        std::string settings; // empty: no file
    } cases[] = {
        {unknown, "[Version1]\nRig1=" + one.path() + "\n"},
        {CLASS_OmniRigX, ""},
        {CLASS_OmniRigX, "[Version2]\nRig1=" + one.path() + "\n"},
        {CLASS_OmniRigX, "[Version1]\nRig1=\n"},
        {CLASS_OmniRigX_v2, "[Version2]\nRig1=" + one.path() + "\nRig2=ttyKeymoxNoSuchPort\n"},
        {CLASS_OmniRigX_v2, "[Version2]\nRig2=relative/path\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.settings);
        // The file is removed first, so a case with empty settings runs with no file at all rather
        // than with the previous case's file.
        std::remove((dir / "rig.ini").c_str());
        if (!c.settings.empty())
            std::ofstream(dir / "rig.ini") << c.settings;
        TOmniRigX rig(c.id);
        EXPECT_THROW(rig.Connect(), EOleSysError);
        EXPECT_EQ(rig.Rig1(), nullptr);
    }
}

// The real Keymoxd, copied into a folder of its own for each test and started
// the way the keyboard program starts it; the test plays the keyboard side of
// the channel.

#include "Utils/InterProcessCommunicationUnit.h"
#include "Utils/Utils_Wait_Functions.h"
#include "platform/NamedMapping.h"
#include "platform/RuntimeDir.h"
#include "tests/platform/TestSupport.h"

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <spawn.h>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>

extern char** environ;

namespace fs = std::filesystem;
using namespace platform;

namespace {

constexpr std::uint32_t kPatienceMs = 10000;

// One copy of Keymoxd in a temporary folder, and the runs started from it.
class KeymoxdCopy {
public:
    KeymoxdCopy() : folder_(fs::temp_directory_path() / testsupport::UniqueName("e2e")) {
        const char* bin = std::getenv("KEYMOX_BIN_DIR");
        fs::create_directories(folder_);
        fs::copy_file(fs::path(bin != nullptr ? bin : ".") / "Keymoxd", Path());
    }
    ~KeymoxdCopy() {
        for (const auto& [pid, run] : running_) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
        fs::remove_all(folder_);
    }
    KeymoxdCopy(const KeymoxdCopy&) = delete;
    KeymoxdCopy& operator=(const KeymoxdCopy&) = delete;

    std::string Path() const { return (folder_ / "Keymoxd").string(); }
    std::string ID() const { return ChannelIDFromPath(Path()); }

    // Starts a run with the test's environment (without a desktop session bus)
    // plus `extra`; its standard output and error go to files of its own.
    pid_t Start(const std::vector<std::string>& extra = {}) {
        const int run = runs_++;
        std::vector<std::string> env(extra);
        for (char** e = environ; *e != nullptr; ++e)
            if (std::string_view(*e).rfind("DBUS_SESSION_BUS_ADDRESS=", 0) != 0)
                env.emplace_back(*e);
        std::vector<char*> envp;
        for (auto& e : env)
            envp.push_back(e.data());
        envp.push_back(nullptr);

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        const std::string out = OutFile(run), err = ErrFile(run);
        posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0600);
        posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0600);
        const std::string path = Path();
        char* argv[] = {const_cast<char*>(path.c_str()), nullptr};
        pid_t pid = 0;
        const int r = posix_spawn(&pid, path.c_str(), &actions, nullptr, argv, envp.data());
        posix_spawn_file_actions_destroy(&actions);
        if (r != 0)
            return -1;
        running_[pid] = run;
        return pid;
    }

    // The run's exit code, or -1 when it did not end in time.
    int WaitExit(pid_t pid) {
        int status = 0;
        const bool ended =
            WaitForCondition(kPatienceMs, [&] { return ::waitpid(pid, &status, WNOHANG) == pid; });
        if (!ended)
            return -1;
        running_.erase(pid);
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

    bool StillRunning(pid_t pid) { return ::waitpid(pid, nullptr, WNOHANG) == 0; }

    void Kill(pid_t pid) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
        running_.erase(pid);
    }

    std::string Output(int run) const { return readFile(OutFile(run)); }
    std::string Errors(int run) const { return readFile(ErrFile(run)); }

private:
    std::string OutFile(int run) const {
        return (folder_ / ("out." + std::to_string(run))).string();
    }
    std::string ErrFile(int run) const {
        return (folder_ / ("err." + std::to_string(run))).string();
    }
    static std::string readFile(const std::string& path) {
        std::ifstream in(path);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    fs::path folder_;
    int runs_ = 0;
    std::map<pid_t, int> running_;
};

// The runtime folder's files of a channel: every named object, whoever holds it.
std::vector<std::string> ObjectsOf(const std::string& id) {
    std::vector<std::string> files;
    for (const auto& entry : fs::directory_iterator(RuntimeDir()))
        if (entry.path().filename().string().find(id) != std::string::npos)
            files.push_back(entry.path().filename().string());
    return files;
}

bool Connected(const std::shared_ptr<TIPCServerMox>& server) {
    return WaitForCondition(kPatienceMs, [&] { return server->WriteThreadID() != 0; });
}

} // namespace

TEST(Keymoxd, QuitEndsItAndItsObjectsGo) {
    KeymoxdCopy copy;
    NamedMapping buffer(copy.ID() + ".CWMap", IPC_MAP_SIZE, NamedMapping::Mode::OpenOrCreate);
    ASSERT_TRUE(buffer.valid());
    std::strcpy(buffer.data(), "left over");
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
    EXPECT_EQ(std::count_if(held.begin(), held.end(),
                            [](const std::string& f) { return f.ends_with(".MoxMutex"); }),
              0);
    server.reset();
    EXPECT_EQ(ObjectsOf(copy.ID()).size(), 1u); // the test's own buffer
}

TEST(Keymoxd, CarriesOutCommandsWrittenBeforeItStarted) {
    KeymoxdCopy copy;
    auto server = TIPCServerMox::Create(copy.ID());
    EXPECT_TRUE(server->WriteString("SETSPEED1#0100032501000300\n"));
    EXPECT_TRUE(server->WriteString("CW_OFF1\n"));
    EXPECT_TRUE(server->WriteString("QUIT\n"));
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
    const std::uint32_t firstReader = server->WriteThreadID();

    const pid_t second = copy.Start();
    EXPECT_EQ(copy.WaitExit(second), 1);
    EXPECT_EQ(copy.Errors(1), "Error!: Another copy Keymoxd running! Close Keymoxd!\n");
    EXPECT_TRUE(copy.StillRunning(first));
    EXPECT_EQ(server->WriteThreadID(), firstReader) << "the second copy made no channel end";

    EXPECT_TRUE(server->WriteString("QUIT\n"));
    EXPECT_EQ(copy.WaitExit(first), 0);
}

TEST(Keymoxd, CopiesInTwoFoldersRunSideBySide) {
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
    copy.Kill(killed);
    server = TIPCServerMox::Create(copy.ID()); // the keyboard side starts over as well
    const pid_t again = copy.Start();
    ASSERT_TRUE(Connected(server));
    EXPECT_TRUE(server->WriteString("QUIT\n"));
    EXPECT_EQ(copy.WaitExit(again), 0);
    EXPECT_EQ(copy.Errors(1), "");
}

TEST(Keymoxd, AnswersCommandsWithoutACharacterBuffer) {
    KeymoxdCopy copy;
    // A folder where the buffer's file belongs makes the buffer impossible.
    const std::string blocker = RuntimeDir() + "map." + ObjectFileName(copy.ID() + ".CWMap");
    ASSERT_TRUE(fs::create_directory(blocker));
    auto server = TIPCServerMox::Create(copy.ID());
    const pid_t pid = copy.Start();
    ASSERT_TRUE(Connected(server));
    EXPECT_TRUE(server->WriteString("QUIT\n"));
    EXPECT_EQ(copy.WaitExit(pid), 0);
    EXPECT_EQ(copy.Errors(0), "Keymoxsvc error!: Can not create FileMapping!\n");
    fs::remove(blocker);
}

TEST(Keymoxd, AnEscapedErrorIsOneConsoleLine) {
    KeymoxdCopy copy;
    // A runtime folder that others could write is refused.
    const fs::path unsafe = fs::temp_directory_path() / testsupport::UniqueName("xdg");
    fs::create_directories(unsafe / "keymox");
    fs::permissions(unsafe / "keymox", fs::perms::all);
    const pid_t pid = copy.Start({"XDG_RUNTIME_DIR=" + unsafe.string()});
    EXPECT_EQ(copy.WaitExit(pid), 1);
    const std::string line = copy.Output(0);
    EXPECT_TRUE(line.starts_with("platform::RuntimeDirError: ")) << line;
    EXPECT_EQ(std::count(line.begin(), line.end(), '\n'), 1);
    fs::remove_all(unsafe);
}

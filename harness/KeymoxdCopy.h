#pragma once
// One copy of Keymoxd in a temporary folder of its own, and the runs started
// from it the way the keyboard program starts it.

#include "Utils/InterProcessCommunicationUnit.h"
#include "Utils/Utils_Wait_Functions.h"
#include "harness/TestSupport.h"
#include "platform/Process.h"

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <list>
#include <map>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <vector>

extern char** environ;

namespace e2e {

namespace fs = std::filesystem;

inline constexpr std::uint32_t kPatienceMs = 10000;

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
        for (const platform::PidFd& started : started_) {
            int error = 0;
            if (started.valid() && started.sendSignal(SIGKILL, error))
                started.waitEnded(static_cast<int>(kPatienceMs));
        }
        fs::remove_all(folder_);
    }
    KeymoxdCopy(const KeymoxdCopy&) = delete;
    KeymoxdCopy& operator=(const KeymoxdCopy&) = delete;

    std::string Path() const { return (folder_ / "Keymoxd").string(); }
    // The copy's folder, with a trailing '/'.
    std::string Folder() const { return folder_.string() + "/"; }
    std::string File(const std::string& name) const { return (folder_ / name).string(); }
    // Puts a copy of `source` beside the program under `name`.
    void AddFile(const std::string& source, const std::string& name) {
        fs::copy_file(source, folder_ / name);
    }
    std::string ID() const { return ChannelIDFromPath(Path()); }

    // Starts a run of `program` (a file of the folder) in the folder, with the
    // test's environment (without a desktop session bus) plus `extra`; its
    // standard output and error go to files of its own. With a `wrapper`, that
    // program is started with the program's path as its argument (to execute
    // it in its place).
    pid_t Start(const std::vector<std::string>& extra = {}, const std::string& program = "Keymoxd",
                const std::string& wrapper = "") {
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
        posix_spawn_file_actions_addchdir_np(&actions, folder_.c_str());
        const std::string path = File(program);
        std::vector<char*> argv;
        if (!wrapper.empty())
            argv.push_back(const_cast<char*>(wrapper.c_str()));
        argv.push_back(const_cast<char*>(path.c_str()));
        argv.push_back(nullptr);
        pid_t pid = 0;
        const int r = posix_spawn(&pid, argv.front(), &actions, nullptr, argv.data(), envp.data());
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

    // The Keymoxd that a run of the Keymox stand-in started (the stand-in's
    // first output line), held through a pidfd: it is no child of the test.
    // Invalid when none was started; killed with the copy if it still runs.
    const platform::PidFd& StartedBy(pid_t standIn) {
        std::string out;
        WaitForCondition(kPatienceMs, [&] {
            out = Output(running_.at(standIn));
            return out.find('\n') != std::string::npos;
        });
        started_.emplace_back(static_cast<pid_t>(std::atoi(out.c_str())));
        return started_.back();
    }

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
    std::list<platform::PidFd> started_;
};

// Waits until Keymoxd has connected to the keyboard side's channel end.
inline bool Connected(const std::shared_ptr<TIPCServerMox>& server) {
    return WaitForCondition(kPatienceMs, [&] { return server->WriteThreadID() != 0; });
}

} // namespace e2e

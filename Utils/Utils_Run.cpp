#include "Utils/Utils_Run.h"

#include "Utils/InterProcessCommunicationUnit.h"
#include "Utils/Utils_Wait_Functions.h"
#include "platform/MessageBox.h"
#include "platform/ModulePath.h"
#include "platform/Process.h"
#include "platform/RuntimeDir.h"
#include "platform/UniqueFd.h"

#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

// The arguments of a parameter text: words separated by blanks or tabs; a
// double-quoted part keeps its blanks and loses its quotes ("" is an empty word).
std::vector<std::string> splitParams(const std::string& params) {
    std::vector<std::string> args;
    std::string word;
    bool inWord = false;
    bool quoted = false;
    for (const char c : params) {
        if (c == '"') {
            quoted = !quoted;
            inWord = true;
        } else if ((c == ' ' || c == '\t') && !quoted) {
            if (inWord)
                args.push_back(std::move(word));
            word.clear();
            inWord = false;
        } else {
            word += c;
            inWord = true;
        }
    }
    if (inWord)
        args.push_back(std::move(word));
    return args;
}

bool fileExists(const std::string& name) {
    struct stat st {};
    return stat(name.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

std::string programName() {
    const std::string path = platform::ModuleFileName();
    return path.substr(path.rfind('/') + 1);
}

constexpr unsigned kErrorFlags = platform::MB_ICONERROR | platform::MB_SYSTEMMODAL |
                                 platform::MB_SETFOREGROUND | platform::MB_TOPMOST;

// Starts a program without waiting: its id, or 0 after a message. With
// process, the child is held there before it is reaped.
std::uint32_t startProgram(const std::string& program, const std::vector<std::string>& args,
                           const std::string& directory, int output,
                           platform::PidFd* process = nullptr) {
    int error = 0;
    const pid_t child = platform::SpawnProcess(program, args, directory, error, output);
    if (child < 0) {
        platform::MessageBox(std::strerror(error), programName(), platform::MB_OK);
        return 0;
    }
    // Held (and reaped once it has ended) from here on, so that its id cannot
    // stand for another process while it is held, with or without a pidfd.
    platform::PidFd held = platform::PidFd::OfChild(child);
    if (process != nullptr)
        *process = std::move(held);
    return static_cast<std::uint32_t>(child);
}

// Opens the log for writing from its start, as our own single-named regular
// file (never through a link planted at its name).
platform::UniqueFd openLog(const std::string& path) {
    platform::UniqueFd fd(
        ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600));
    struct stat st {};
    if (!fd || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::getuid() ||
        st.st_nlink != 1 || ::fchmod(fd.get(), 0600) != 0 || ::ftruncate(fd.get(), 0) != 0)
        return {};
    return fd;
}

} // namespace

std::string KeyingServerLogPath(const std::string& FileName) {
    return platform::RuntimeDir() + ChannelIDFromPath(FileName) + ".log";
}

std::uint32_t RunKeyingServer(const std::string& FileName, const std::string& Params,
                              platform::PidFd& Process) {
    if (!fileExists(FileName)) {
        platform::MessageBox("Can not find file to run:\r\n" + FileName, "Error!", kErrorFlags);
        return 0;
    }
    platform::UniqueFd log;
    try {
        log = openLog(KeyingServerLogPath(FileName));
    } catch (const platform::RuntimeDirError&) {
        // The server refuses that folder itself and says why.
    }
    if (!log)
        std::fprintf(stderr, "Can not open the keying server's log; its messages come here.\n");
    return startProgram(FileName, splitParams(Params), "", log.get(), &Process);
}

std::uint32_t RunFile(const std::string& FileName, const std::string& Params, bool Wait,
                      std::uint32_t WaitTimeout, bool /*WaitForInputIdle*/,
                      std::uint32_t /*InputIdleTimeout*/, bool RunAsAdmin, int /*ShowCmd*/,
                      const std::string& Directory) {
    if (!fileExists(FileName)) {
        platform::MessageBox("Can not find file to run:\r\n" + FileName, "Error!", kErrorFlags);
        return 0;
    }
    std::vector<std::string> args = splitParams(Params);
    std::string program = FileName;
    if (RunAsAdmin) {
        args.insert(args.begin(), FileName);
        program = "/usr/bin/pkexec";
    }
    if (!Wait)
        return startProgram(program, args, Directory, -1);
    int error = 0;
    const pid_t child = platform::SpawnProcess(program, args, Directory, error);
    if (child < 0) {
        platform::MessageBox(std::strerror(error), programName(), platform::MB_OK);
        return 0;
    }
    // Waited for like any handle: on the main thread synchronized calls are
    // served meanwhile, so a worker waiting in Synchronize is not deadlocked.
    // The holder reaps it once it has ended, now or later.
    const platform::PidFd process = platform::PidFd::OfChild(child);
    if (process.valid())
        WaitEventMox(process.fd(), WaitTimeout);
    return 0;
}

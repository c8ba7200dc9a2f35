#include "Utils/Utils_Run.h"

#include "platform/MessageBox.h"
#include "platform/ModulePath.h"
#include "platform/Process.h"

#include <algorithm>
#include <cstring>
#include <sys/stat.h>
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

} // namespace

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
    int error = 0;
    const pid_t child = platform::SpawnProcess(program, args, Directory, error);
    if (child < 0) {
        platform::MessageBox(std::strerror(error), programName(), platform::MB_OK);
        return 0;
    }
    if (!Wait) {
        platform::ReapInBackground(child);
        return static_cast<std::uint32_t>(child);
    }
    const platform::PidFd process(child);
    const int timeout = WaitTimeout == INFINITE
                            ? -1
                            : static_cast<int>(std::min<std::uint32_t>(WaitTimeout, 0x7FFFFFFF));
    if (process.valid() && process.waitEnded(timeout))
        platform::ReapEnded(child);
    else
        platform::ReapInBackground(child);
    return 0;
}

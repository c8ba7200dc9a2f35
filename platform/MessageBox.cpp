#include "platform/MessageBox.h"

#include "platform/Codec1251.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <sys/wait.h>
#include <syslog.h>
#include <unistd.h>

namespace platform {
namespace {

std::mutex gHandlerLock;
MessageBoxHandler gHandler;

// The longest message text a log line carries, in bytes: a message of
// megabytes would not reach syslog or the desktop at all.
constexpr std::size_t kMaxLogText = 4096;

// The text on one line, cut to kMaxLogText bytes (between UTF-8 characters)
// and marked with "…" where it was cut.
std::string oneLine(const std::string& text) {
    const std::size_t length = utf8CutLength(text, kMaxLogText);
    std::string line;
    line.reserve(length + 3);
    for (std::size_t i = 0; i < length; ++i) {
        const char c = text[i];
        if (c == '\r')
            continue;
        line += (c == '\n') ? ' ' : c;
    }
    if (length < text.size())
        line += "\xE2\x80\xA6";
    return line;
}

// Starts notify-send detached (a grandchild of ours, so no zombie is left) when a
// session bus is there; waits only for the short-lived middle process.
void notifyDesktop(const std::string& caption, const std::string& line) {
    if (std::getenv("DBUS_SESSION_BUS_ADDRESS") == nullptr)
        return;
    const char* argv[] = {"notify-send", caption.c_str(), line.c_str(), nullptr};
    const pid_t child = fork();
    if (child == 0) {
        setsid();
        if (fork() == 0) {
            execvp(argv[0], const_cast<char* const*>(argv));
        }
        _exit(0);
    }
    if (child > 0)
        waitpid(child, nullptr, 0);
}

} // namespace

int LogMessageBox(const std::string& text, const std::string& caption, unsigned flags) {
    const std::string line = oneLine(text);
    std::fprintf(stderr, "%s: %s\n", caption.c_str(), line.c_str());
    std::fflush(stderr);
    const int priority = (flags & 0xF0) == MB_ICONERROR     ? LOG_ERR
                         : (flags & 0xF0) == MB_ICONWARNING ? LOG_WARNING
                                                            : LOG_NOTICE;
    syslog(LOG_USER | priority, "%s: %s", caption.c_str(), line.c_str());
    notifyDesktop(caption, line);
    return IDOK;
}

void SetMessageBoxHandler(MessageBoxHandler handler) {
    std::lock_guard lock(gHandlerLock);
    gHandler = std::move(handler);
}

int MessageBox(const std::string& text, const std::string& caption, unsigned flags) {
    MessageBoxHandler handler;
    {
        std::lock_guard lock(gHandlerLock);
        handler = gHandler;
    }
    return handler ? handler(text, caption, flags) : LogMessageBox(text, caption, flags);
}

} // namespace platform

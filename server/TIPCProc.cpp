#include "server/TIPCProc.h"

#include "platform/Codec1251.h"
#include "platform/ThreadQueue.h"
#include "server/KeymoxdUnit.h"

void TIPCProc::ReadEventProc(TIPCCustomMox& Sender) {
    for (const std::string& line : SplitLines(platform::cp1251ToUtf8(Sender.ReadString())))
        if (!ExecuteCommand(Sender, line))
            break;
}

std::vector<std::string> SplitLines(std::string_view text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\r' && text[i] != '\n')
            continue;
        lines.emplace_back(text.substr(start, i - start));
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
            ++i;
        start = i + 1;
    }
    if (start < text.size())
        lines.emplace_back(text.substr(start));
    return lines;
}

bool ExecuteCommand(TIPCCustomMox& Sender, const std::string& Line) {
    if (Line == "QUIT") {
        // Ends the main thread's message loop; text arriving later stays unread.
        Sender.SetOnReadEvent(nullptr);
        platform::PostThreadMessage(WorkThreadID.load(), platform::WM_QUIT, 0, 0);
        return false;
    }
    return true; // anything else is ignored
}

#pragma once
// The keying server's read event on the command channel: it takes all pending
// text, splits it into lines and carries out each line as a command, in order.

#include "Utils/InterProcessCommunicationUnit.h"

#include <string>
#include <string_view>
#include <vector>

class TIPCProc {
public:
    // Runs on the channel's reader thread, one batch at a time.
    static void ReadEventProc(TIPCCustomMox& Sender);
};

// The lines of a text: each CR, LF or CR LF ends one; a last line needs no end.
std::vector<std::string> SplitLines(std::string_view text);

// Carries out one command line; false when the rest of the batch must not run.
bool ExecuteCommand(TIPCCustomMox& Sender, const std::string& Line);

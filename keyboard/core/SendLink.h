#pragma once
// What the send thread needs of the link to the keying server: command lines
// over the channel and the character buffer. The keyboard program's link
// implements it; tests put a stand-in in its place.
//
// Every member may be called from the main thread and from the send thread.

#include "platform/Process.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

class TSendLink {
public:
    virtual ~TSendLink() = default;

    // Sends one command line (a line feed is added), converted to Windows-1251.
    // Dropped when there is no channel.
    virtual void SendCommandToKeymoxsvc(const std::string& command) = 0;
    // The same, trying for at most TimeoutMs (a keying server that hangs may
    // hold the channel): false when the line could not be placed in time.
    virtual bool SendCommandToKeymoxsvc(const std::string& command, std::uint32_t TimeoutMs) = 0;
    // The zero-terminated Windows-1251 text now in the character buffer;
    // nothing when the buffer's mutex could not be taken in time (which is not
    // an empty buffer).
    virtual std::optional<std::string> KeymoxsvcReadFromMapFile() = 0;
    // Puts `text` (Windows-1251, shorter than the buffer) into the character
    // buffer; false when the access was skipped.
    virtual bool KeymoxsvcWriteToMapFile(std::string_view text) = 0;
    // Empties the character buffer; false when the access was skipped.
    virtual bool ClearTXBuffer() = 0;
    // The same three, waiting at most TimeoutMs for the buffer: nothing may
    // wait long on a keying server that hangs while it holds the buffer.
    virtual std::optional<std::string> KeymoxsvcReadFromMapFile(std::uint32_t TimeoutMs) = 0;
    virtual bool KeymoxsvcWriteToMapFile(std::string_view text, std::uint32_t TimeoutMs) = 0;
    virtual bool ClearTXBuffer(std::uint32_t TimeoutMs) = 0;
    // No keying server can answer any more: none was started, or the one
    // started has ended. Nobody is then left to confirm a stop.
    virtual bool KeymoxsvcGone() = 0;
    // What the keying server's process is doing (platform::ActivityOf);
    // Gone once KeymoxsvcGone holds.
    virtual platform::ProcessActivity KeymoxsvcActivity() = 0;
};

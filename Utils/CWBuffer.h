#pragma once
// The character buffer between the keyboard program and the keying server: a
// 256-byte named mapping ID + ".CWMap" holding zero-terminated Windows-1251
// text, guarded by the named mutex ID + ".Mutex". It is a one-slot mailbox:
// the keyboard program writes the next chunk only into an empty buffer, the
// keying server empties it when it wants more and writes "(R" when keying has
// finished. Whichever program comes first creates the objects; they vanish
// when both have closed them.
//
// One object may be used by several threads of a process at once.

#include "platform/NamedMapping.h"
#include "platform/NamedMutex.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

class CWBuffer {
public:
    static constexpr std::size_t Size = 256;
    // The most characters the buffer holds before its terminating zero.
    static constexpr std::size_t MaxText = Size - 1;

    // In-band marks written by the keyboard program.
    static constexpr char EndMark = '\x14';   // end of transmission: key what came before, reply
    static constexpr char SpeedMark = '\x15'; // followed by three digits: new speed in cpm
    static constexpr char WordPause = ' ';
    static constexpr char SilentDot = '_';
    static constexpr char JoinToggle = '|'; // toggles letter joining (prosigns)
    static constexpr char SpeedUp = '<';    // speed offset +SpeedStepCpm
    static constexpr char SpeedDown = '>';  // speed offset -SpeedStepCpm
    // What one '<' or '>' moves the speed by, in characters per minute: the
    // keying and the keyboard program's speed box alike.
    static constexpr int SpeedStepCpm = 25;
    // The keying server's reply once keying has finished.
    static constexpr std::string_view ReadyReply = "(R";

    // How long each side waits for the mutex before it skips an access.
    static constexpr std::uint32_t ServerWaitMs = 1000;
    static constexpr std::uint32_t KeyboardWaitMs = 10000;

    static std::string mapName(std::string_view id) { return std::string(id) + ".CWMap"; }
    static std::string mutexName(std::string_view id) { return std::string(id) + ".Mutex"; }

    // Opens or creates the mapping and the mutex of the channel ID `id`.
    explicit CWBuffer(std::string_view id);
    CWBuffer(const CWBuffer&) = delete;
    CWBuffer& operator=(const CWBuffer&) = delete;

    // The mapping is open and mapped (the mutex alone is not enough to use it).
    bool mapped() const { return map_.valid() && mutex_.valid(); }
    // The name of the buffer's first object that could not be had (a file at
    // its name in the runtime folder that is not ours, say): the mutex, then
    // the mapping; empty when the buffer is mapped.
    const std::string& RefusedObject() const { return refused_; }
    // The same for the buffer of the channel ID `id`, whose objects are
    // opened and closed again.
    static std::string RefusedObjectAt(std::string_view id) { return CWBuffer(id).RefusedObject(); }
    // An object was refused while the runtime folder's lock was held
    // elsewhere past its limit: no file at its name was to blame.
    bool RefusedByFolderLock() const { return refusedByLock_; }

    // The zero-terminated text at the start of the buffer, never more than the
    // buffer's bytes; nothing when the wait timed out or the buffer is not mapped.
    std::optional<std::string> read(std::uint32_t timeoutMs);
    // Copies `text` with its terminating zero into the buffer, cut to MaxText
    // characters. False when the access was skipped.
    bool write(std::string_view text, std::uint32_t timeoutMs);
    // Empties the buffer (the request for the next chunk).
    bool clear(std::uint32_t timeoutMs) { return write({}, timeoutMs); }
    // Writes the ready reply "(R".
    bool writeReady(std::uint32_t timeoutMs) { return write(ReadyReply, timeoutMs); }
    // Writes the ready reply into an empty buffer; one holding the reply
    // already stays as it is. A chunk is never overwritten: false then, and
    // when the access was skipped.
    bool writeReadyIfEmpty(std::uint32_t timeoutMs);
    // The buffer holds exactly the ready reply.
    bool IsReadyToRx(std::uint32_t timeoutMs);

private:
    // With the mutex held: the buffer's bytes this process may use (a mapping
    // made by someone else may be smaller), the text they hold (maybe with no
    // zero at all), and a text put in with its zero, cut to the room.
    std::size_t room() const { return std::min(map_.size(), Size); }
    std::string_view held() const;
    bool put(std::string_view text);

    // Guards of this thread that had given up on the folder's lock before the
    // objects were opened.
    std::uint64_t lockGiveUps_;
    platform::NamedMutex mutex_;
    platform::NamedMapping map_;
    std::string refused_;
    bool refusedByLock_;
};

#pragma once
// A text channel between two processes of one user, built only from named
// objects: two 256-byte mappings (one per direction), a mutex for each, two
// registered messages that wake the reader, one reader thread per end, and a
// third mapping through which the client end learns the server end's reader
// thread. The writer appends zero-terminated Windows-1251 text; the reader
// takes it whole.
//
// Ownership: an end is made by its class's Create and owned through the
// pointer Create returns. Dropping the last copy of that pointer ends the
// reader thread (posted WM_QUIT, waited for up to 5000 ms). The reader thread
// holds a reference of its own, so a reader that has not ended by then still
// finds every object of its end alive; they are closed when it ends.

#include "platform/NamedMapping.h"
#include "platform/NamedMutex.h"
#include "platform/Thread.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <latch>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>

// The wParam of the handshake message that tells the server end the client's reader thread.
inline constexpr std::uint64_t REMOTE_THREAD_ID = 1;
// Size of each mapping of the channel; it holds at most 255 bytes of pending text.
inline constexpr std::size_t IPC_MAP_SIZE = 256;
// How long WriteString tries to place its text, and ReadString waits for the mutex.
inline constexpr std::uint32_t IPC_WAIT_MS = 1000;
// How long a client end looks for the server end's reader thread.
inline constexpr std::uint32_t IPC_FIND_SERVER_MS = 3000;

// The channel name derived from a program's full path: every '/' and ':' becomes '_'.
std::string ChannelIDFromPath(std::string_view path);

// Opens the named mapping or, when there is none, creates it with IPC_MAP_SIZE
// bytes; nullptr when it can be neither opened nor created nor viewed.
std::unique_ptr<platform::NamedMapping> CreateMapFile(const std::string& Name);

class TMessagesThread;

class TIPCCustomMox : public std::enable_shared_from_this<TIPCCustomMox> {
public:
    // Called with the end that received text; the end is alive for the whole call.
    using TNotifyEvent = std::function<void(TIPCCustomMox& Sender)>;
    // The suffixes of one end's objects.
    struct TEndNames {
        const char* readMutex;
        const char* writeMutex;
        const char* readMessage;
        const char* writeMessage;
        const char* readMap;
        const char* writeMap;
    };

    virtual ~TIPCCustomMox();
    TIPCCustomMox(const TIPCCustomMox&) = delete;
    TIPCCustomMox& operator=(const TIPCCustomMox&) = delete;

    // Appends S (up to its first zero byte) to the write mapping and wakes the
    // peer. When the mutex cannot be had, or the pending text leaves no room
    // for all of S, it tries again for up to TimeoutMs and then drops S whole:
    // false. S is never split. A caller with a deadline of its own passes what
    // is left of it, so that a peer which holds the channel cannot stretch it.
    bool WriteString(std::string_view S, std::uint32_t TimeoutMs = IPC_WAIT_MS);
    // Takes the pending text of the read mapping and empties it; "" when the
    // mutex could not be had within IPC_WAIT_MS: the text stays, and the read
    // event runs again to take it.
    std::string ReadString();

    // Runs on the reader thread when text arrives, only while text is
    // pending: a wake whose text an earlier read already took runs nothing.
    void SetOnReadEvent(TNotifyEvent event);
    // Runs on the main thread (through Synchronize) when text arrives, on
    // the same terms.
    void SetOnReadEventSynch(TNotifyEvent event);

    // True when every object of this end could be opened: both mappings, both
    // mutexes and both messages, and at the server end its thread-id mapping.
    // An end that is not usable never hears anything.
    bool Usable() const { return FRefusedObject.empty(); }
    // The name of the first object of this end that could not be opened (a
    // file at its name in the runtime folder that is not ours, say); empty
    // when the end is usable.
    const std::string& RefusedObject() const { return FRefusedObject; }
    // An object was refused while the runtime folder's lock was held
    // elsewhere past its limit: no file at its name was to blame, and the end
    // may be had once the lock is free.
    bool RefusedByFolderLock() const { return FRefusedByFolderLock; }

    const std::string& ChannelName() const { return FChannelName; }
    std::uint32_t ReadMessage() const { return FReadMessage; }
    std::uint32_t ReadThreadID() const { return FReadThreadID.load(); }
    // The peer's reader thread; 0 while unknown.
    std::uint32_t WriteThreadID() const { return FWriteThreadID.load(); }

protected:
    TIPCCustomMox(std::string channelName, const TEndNames& names);

    // Notes the object ChannelName + suffix as refused unless it was opened.
    void NoteOpened(bool opened, const char* suffix);
    // Starts the reader thread and returns once it has its message queue.
    void StartReader();
    // Ends the reader thread: WM_QUIT, then a wait of up to 5000 ms.
    void Destroy();
    // The owner's pointer to an end: it shares the end's object, and dropping
    // its last copy runs Destroy, then lets go of the end.
    struct TOwnerRef {
        explicit TOwnerRef(std::shared_ptr<TIPCCustomMox> anEnd) : end(std::move(anEnd)) {}
        std::shared_ptr<TIPCCustomMox> end;
        ~TOwnerRef() { end->Destroy(); }
    };
    template <class T> static std::shared_ptr<T> OwnerPointer(const std::shared_ptr<T>& end) {
        return std::shared_ptr<T>(std::make_shared<TOwnerRef>(end), end.get());
    }

    std::string FChannelName;
    std::unique_ptr<platform::NamedMapping> FMapFileRead;
    std::unique_ptr<platform::NamedMapping> FMapFileWrite;
    std::unique_ptr<platform::NamedMutex> FReadFileMutex;
    std::unique_ptr<platform::NamedMutex> FWriteFileMutex;
    std::uint32_t FReadMessage = 0;
    std::uint32_t FWriteMessage = 0;
    std::atomic<std::uint32_t> FReadThreadID{0};
    std::atomic<std::uint32_t> FWriteThreadID{0};
    std::string FRefusedObject;
    bool FRefusedByFolderLock = false;
    // Guards of this thread that had given up on the folder's lock before
    // the end's objects were opened.
    std::uint64_t FLockGiveUps = 0;

private:
    friend class TMessagesThread;
    void ProcessMessage(std::uint32_t Message, std::uint64_t wParam, std::int64_t lParam);
    // Wakes the peer when text is pending for it (after the handshake).
    void WakePeerIfPending();
    // Whether text waits in the read mapping; false also when the mutex could
    // not be had within IPC_WAIT_MS (the read message is then posted again).
    bool TextPending() const;
    // Whether lock, a wait for the read mapping's mutex, got it; on a timeout
    // the read message is posted again, so the text waiting is read later.
    bool ReadLockOwned(const platform::NamedMutexLock& lock) const;

    std::mutex FEventLock;
    TNotifyEvent FReadEvent;
    TNotifyEvent FReadEventSynch;
    std::shared_ptr<TMessagesThread> MessagesThread;
};

// The end of the program that publishes its reader thread (the keyboard program).
class TIPCServerMox : public TIPCCustomMox {
    struct Token {
        explicit Token() = default;
    };

public:
    static std::shared_ptr<TIPCServerMox> Create(const std::string& ChannelName);
    TIPCServerMox(Token, const std::string& ChannelName);

    // The first object of a server end on ChannelName that cannot be opened,
    // empty when all can: the end's objects are opened and closed again
    // without starting its reader, so nothing is published.
    static std::string RefusedObjectAt(const std::string& ChannelName);

private:
    void PublishReadThreadID();
    std::unique_ptr<platform::NamedMapping> FMapFileThreadID;
};

// The end of the program that finds the server end's reader thread (the keying server).
class TIPCClientMox : public TIPCCustomMox {
    struct Token {
        explicit Token() = default;
    };

public:
    // Looks for the server end's reader thread for up to findServerMs and sends
    // it the handshake; when none is found: the message "WriteThreadID = 0!".
    static std::shared_ptr<TIPCClientMox> Create(const std::string& ChannelName,
                                                 std::uint32_t findServerMs = IPC_FIND_SERVER_MS);
    TIPCClientMox(Token, const std::string& ChannelName);

private:
    bool Handshake(std::uint32_t findServerMs);
};

// The reader thread of one end: passes every message of its queue to its end
// until WM_QUIT.
class TMessagesThread : public platform::TThread {
public:
    explicit TMessagesThread(std::shared_ptr<TIPCCustomMox> Owner);
    // Returns once the thread's message queue exists (a peer can post to it).
    void WaitForQueue() { FQueueReady.wait(); }

protected:
    void Execute() override;

private:
    std::shared_ptr<TIPCCustomMox> FOwner;
    std::latch FQueueReady{1};
};

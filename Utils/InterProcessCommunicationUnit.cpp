#include "Utils/InterProcessCommunicationUnit.h"

#include "Utils/TextForms.h"
#include "Utils/Utils_Wait_Functions.h"
#include "platform/MessageBox.h"
#include "platform/RegisteredMessage.h"
#include "platform/RuntimeDir.h"
#include "platform/ThreadQueue.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <exception>
#include <thread>

using namespace platform;

namespace {

constexpr std::uint32_t kReaderEndMs = 5000;
constexpr auto kRetryPause = std::chrono::milliseconds(5);
constexpr auto kFindServerPause = std::chrono::milliseconds(10);

constexpr TIPCCustomMox::TEndNames kServerNames{".MoxMutexRead",   ".MoxMutexWrite",
                                                ".MoxReadMessage", ".MoxWriteMessage",
                                                ".MoxReadMapFile", ".MoxWriteMapFile"};
constexpr TIPCCustomMox::TEndNames kClientNames{".MoxMutexWrite",   ".MoxMutexRead",
                                                ".MoxWriteMessage", ".MoxReadMessage",
                                                ".MoxWriteMapFile", ".MoxReadMapFile"};
constexpr const char* kThreadIDMap = ".MoxThreadIDMapFile";

// The usable bytes of a mapping: its size, never more than the channel's 256.
std::size_t room(const NamedMapping& map) {
    return std::min(map.size(), IPC_MAP_SIZE);
}

// Length of the zero-terminated text at the start of a mapping, never past its end.
std::size_t textLength(const NamedMapping& map) {
    return strnlen(map.data(), room(map));
}

// The server end's reader thread id published in the thread-id mapping; 0
// while there is none or the text is not a number.
std::uint32_t publishedThreadID(const NamedMapping& map) {
    // The first byte is written last, so once it is set the whole text is there.
    if (std::atomic_ref<char>(map.data()[0]).load(std::memory_order_acquire) == '\0')
        return 0;
    const char* text = map.data();
    return ParseNumber<std::uint32_t>(std::string_view(text, textLength(map))).value_or(0);
}

} // namespace

std::string ChannelIDFromPath(std::string_view path) {
    std::string id(path);
    std::replace(id.begin(), id.end(), '/', '_');
    std::replace(id.begin(), id.end(), ':', '_');
    return id;
}

std::unique_ptr<NamedMapping> CreateMapFile(const std::string& Name) {
    auto map = std::make_unique<NamedMapping>(Name, IPC_MAP_SIZE, NamedMapping::Mode::OpenOrCreate);
    if (!map->valid())
        return nullptr;
    return map;
}

// ---------------------------------------------------------------------------
// TIPCCustomMox

TIPCCustomMox::TIPCCustomMox(std::string channelName, const TEndNames& names)
    : FChannelName(std::move(channelName)), FLockGiveUps(RuntimeDirLockGiveUps()) {
    FReadFileMutex = std::make_unique<NamedMutex>(FChannelName + names.readMutex);
    NoteOpened(FReadFileMutex->valid(), names.readMutex);
    FWriteFileMutex = std::make_unique<NamedMutex>(FChannelName + names.writeMutex);
    NoteOpened(FWriteFileMutex->valid(), names.writeMutex);
    FReadMessage = RegisterWindowMessage(FChannelName + names.readMessage);
    NoteOpened(FReadMessage != 0, names.readMessage);
    FWriteMessage = RegisterWindowMessage(FChannelName + names.writeMessage);
    NoteOpened(FWriteMessage != 0, names.writeMessage);
    FMapFileRead = CreateMapFile(FChannelName + names.readMap);
    NoteOpened(FMapFileRead != nullptr, names.readMap);
    FMapFileWrite = CreateMapFile(FChannelName + names.writeMap);
    NoteOpened(FMapFileWrite != nullptr, names.writeMap);
}

TIPCCustomMox::~TIPCCustomMox() = default;

void TIPCCustomMox::NoteOpened(bool opened, const char* suffix) {
    if (opened)
        return;
    if (FRefusedObject.empty())
        FRefusedObject = FChannelName + suffix;
    if (RuntimeDirLockGiveUps() != FLockGiveUps)
        FRefusedByFolderLock = true;
}

void TIPCCustomMox::StartReader() {
    auto thread = TThread::Create<TMessagesThread>(false, shared_from_this());
    thread->WaitForQueue();
    FReadThreadID = thread->ThreadID();
    MessagesThread = std::move(thread);
}

void TIPCCustomMox::Destroy() {
    std::shared_ptr<TMessagesThread> thread = std::move(MessagesThread);
    if (!thread)
        return;
    const std::uint32_t reader = FReadThreadID.load();
    const auto quit = [reader] { PostThreadMessage(reader, WM_QUIT, 0, 0); };
    if (GetCurrentThreadId() == reader) {
        // Dropped from inside a read event: the reader ends once the event returns.
        quit();
        return;
    }
    WaitTerminateThread(thread, kReaderEndMs, quit);
}

bool TIPCCustomMox::WriteString(std::string_view S, std::uint32_t TimeoutMs) {
    S = S.substr(0, S.find('\0'));
    if (!FMapFileWrite || !FWriteFileMutex)
        return false;
    const std::size_t capacity = room(*FMapFileWrite) - 1; // one byte for the terminating zero
    if (S.size() > capacity)
        return false;
    const std::uint64_t start = TickCount();
    for (;;) {
        // Tried once at least, also with no time to wait.
        const std::uint64_t spent = TickCount() - start;
        // On the main thread in slices, between which it serves: a peer that
        // hangs holding the mutex, or never empties the text, keeps no
        // window from answering.
        const std::uint32_t left =
            spent < TimeoutMs ? TimeoutMs - static_cast<std::uint32_t>(spent) : 0;
        {
            NamedMutexLock lock(*FWriteFileMutex,
                                IsMainThread() ? std::min(left, MainWaitSliceMs) : left);
            if (lock.result() == WAIT_FAILED)
                return false;
            if (lock.owned()) {
                char* text = FMapFileWrite->data();
                const std::size_t pending = textLength(*FMapFileWrite);
                if (pending + S.size() <= capacity) {
                    std::memcpy(text + pending, S.data(), S.size());
                    text[pending + S.size()] = '\0';
                    const std::uint32_t peer = FWriteThreadID.load();
                    if (peer != 0)
                        PostThreadMessage(peer, FWriteMessage, 0, 0);
                    return true;
                }
            }
        }
        if (TickCount() - start >= TimeoutMs)
            return false;
        // No room yet: the peer has been woken for the pending text and empties it soon.
        std::this_thread::sleep_for(kRetryPause);
        ServeWhileWaiting();
    }
}

bool TIPCCustomMox::ReadLockOwned(const NamedMutexLock& lock) const {
    if (lock.owned())
        return true;
    // The writer held the mutex too long (descheduled inside its write): the
    // read message comes again, so text written meanwhile never waits for the
    // next write to wake the reader.
    if (lock.result() == WAIT_TIMEOUT)
        PostThreadMessage(FReadThreadID.load(), FReadMessage, 0, 0);
    return false;
}

bool TIPCCustomMox::TextPending() const {
    if (!FMapFileRead || !FReadFileMutex)
        return false;
    NamedMutexLock lock(*FReadFileMutex, IPC_WAIT_MS);
    return ReadLockOwned(lock) && FMapFileRead->data()[0] != '\0';
}

std::string TIPCCustomMox::ReadString() {
    if (!FMapFileRead || !FReadFileMutex)
        return {};
    NamedMutexLock lock(*FReadFileMutex, IPC_WAIT_MS);
    if (!ReadLockOwned(lock))
        return {};
    std::string text(FMapFileRead->data(), textLength(*FMapFileRead));
    FMapFileRead->data()[0] = '\0';
    return text;
}

void TIPCCustomMox::SetOnReadEvent(TNotifyEvent event) {
    std::lock_guard lock(FEventLock);
    FReadEvent = std::move(event);
}

void TIPCCustomMox::SetOnReadEventSynch(TNotifyEvent event) {
    std::lock_guard lock(FEventLock);
    FReadEventSynch = std::move(event);
}

void TIPCCustomMox::WakePeerIfPending() {
    if (!FMapFileWrite || !FWriteFileMutex)
        return;
    bool pending = true;
    {
        NamedMutexLock lock(*FWriteFileMutex, IPC_WAIT_MS);
        if (lock.owned())
            pending = FMapFileWrite->data()[0] != '\0';
    }
    if (pending)
        PostThreadMessage(FWriteThreadID.load(), FWriteMessage, 0, 0);
}

void TIPCCustomMox::ProcessMessage(std::uint32_t Message, std::uint64_t wParam,
                                   std::int64_t lParam) {
    if (Message != FReadMessage || FReadMessage == 0)
        return;
    try {
        if (wParam == REMOTE_THREAD_ID) {
            FWriteThreadID = static_cast<std::uint32_t>(lParam);
            // Text written before the peer was known woke nobody; wake it now.
            WakePeerIfPending();
            return;
        }
        TNotifyEvent event, synch;
        {
            std::lock_guard lock(FEventLock);
            event = FReadEvent;
            synch = FReadEventSynch;
        }
        // A writer wakes the reader once per text, and the peer wakes it again
        // for text pending at the handshake; one read takes all that is
        // pending. A wake whose text was read with an earlier one runs no
        // event: a handler never receives an empty message.
        if (event && TextPending())
            event(*this);
        if (synch && TextPending())
            TThread::Synchronize([&] { synch(*this); });
    } catch (...) {
        // The reader goes on: the next message is served as usual.
        MessageBox("The channel's read event failed: " +
                       platform::ExceptionMessage(std::current_exception()),
                   "Error " + FChannelName, MB_OK | MB_ICONERROR);
    }
}

// ---------------------------------------------------------------------------
// TIPCServerMox

TIPCServerMox::TIPCServerMox(Token, const std::string& ChannelName)
    : TIPCCustomMox(ChannelName, kServerNames) {
    // Opened with the other objects, so that the end is usable only with it;
    // the reader's id is written into it once the reader runs.
    FMapFileThreadID = CreateMapFile(FChannelName + kThreadIDMap);
    NoteOpened(FMapFileThreadID != nullptr, kThreadIDMap);
}

std::string TIPCServerMox::RefusedObjectAt(const std::string& ChannelName) {
    return TIPCServerMox(Token{}, ChannelName).RefusedObject();
}

std::shared_ptr<TIPCServerMox> TIPCServerMox::Create(const std::string& ChannelName) {
    const auto end = std::make_shared<TIPCServerMox>(Token{}, ChannelName);
    auto owner = OwnerPointer(end);
    end->StartReader();
    end->PublishReadThreadID();
    return owner;
}

void TIPCServerMox::PublishReadThreadID() {
    if (!FMapFileThreadID)
        return;
    const std::string digits = std::to_string(FReadThreadID.load());
    if (digits.size() >= room(*FMapFileThreadID))
        return;
    char* text = FMapFileThreadID->data();
    std::atomic_ref<char> first(text[0]);
    // A client polling the mapping sees either no text or all of it: the
    // first byte is cleared first and set last.
    first.store('\0', std::memory_order_release);
    std::memcpy(text + 1, digits.data() + 1, digits.size() - 1);
    text[digits.size()] = '\0';
    first.store(digits[0], std::memory_order_release);
}

// ---------------------------------------------------------------------------
// TIPCClientMox

TIPCClientMox::TIPCClientMox(Token, const std::string& ChannelName)
    : TIPCCustomMox(ChannelName, kClientNames) {}

std::shared_ptr<TIPCClientMox> TIPCClientMox::Create(const std::string& ChannelName,
                                                     std::uint32_t findServerMs) {
    const auto end = std::make_shared<TIPCClientMox>(Token{}, ChannelName);
    auto owner = OwnerPointer(end);
    end->StartReader();
    if (!end->Handshake(findServerMs))
        MessageBox("WriteThreadID = 0!", "Error " + ChannelName, MB_OK);
    return owner;
}

bool TIPCClientMox::Handshake(std::uint32_t findServerMs) {
    // Held open while polling, so a server end created meanwhile writes into
    // this same mapping; closed (and gone, if the server end never came) after.
    const auto map = CreateMapFile(FChannelName + kThreadIDMap);
    if (!map)
        return false;
    const std::uint64_t start = TickCount();
    for (;;) {
        const std::uint32_t server = publishedThreadID(*map);
        if (server != 0 &&
            PostThreadMessage(server, FWriteMessage, REMOTE_THREAD_ID, FReadThreadID.load())) {
            FWriteThreadID = server;
            return true;
        }
        if (TickCount() - start >= findServerMs)
            return false;
        std::this_thread::sleep_for(kFindServerPause);
    }
}

// ---------------------------------------------------------------------------
// TMessagesThread

TMessagesThread::TMessagesThread(std::shared_ptr<TIPCCustomMox> Owner) : FOwner(std::move(Owner)) {}

void TMessagesThread::Execute() {
    Message message;
    {
        // Counted down however the peek ends, so the creator never waits forever.
        struct Ready {
            std::latch& latch;
            ~Ready() { latch.count_down(); }
        } ready{FQueueReady};
        PeekMessage(message, PM_NOREMOVE); // makes this thread's queue
    }
    while (GetMessage(message) > 0)
        FOwner->ProcessMessage(message.message, message.wParam, message.lParam);
    FOwner.reset();
}

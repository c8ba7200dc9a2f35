#include "keyboard/core/KeymoxsvcLinkUnit.h"

#include "Utils/InterProcessCommunicationUnit.h"
#include "Utils/TextForms.h"
#include "Utils/Utils.h"
#include "Utils/Utils_Handle.h"
#include "Utils/Utils_Run.h"
#include "Utils/Utils_Wait_Functions.h"
#include "platform/Codec1251.h"
#include "platform/MessageBox.h"
#include "platform/RuntimeDir.h"
#include "platform/Thread.h"
#include "platform/Wait.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <exception>
#include <fcntl.h>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace {

constexpr unsigned kErrorFlags = platform::MB_ICONERROR;

std::string fullPath(const std::string& folder, const std::string& fileName) {
    return folder + fileName;
}

// How long one wait for the buffer lasts at most when a thread of ours waits.
constexpr std::uint32_t kBufferSliceMs = 50;

// Runs Access (a buffer access that waits at most the milliseconds it is
// given) so that it waits TimeoutMs in all. A thread of ours waits in short
// slices and gives up once it is asked to end: a send thread that is being
// stopped must not wait on a keying server that hangs while it holds the
// buffer. A false Result (nothing read, nothing written) means skipped.
template <class Result, class Access> Result WaitForBuffer(std::uint32_t TimeoutMs, Access Try) {
    const platform::TThread* Caller = platform::TThread::Current();
    if (Caller == nullptr)
        return Try(TimeoutMs);
    const std::uint64_t Start = platform::TickCount();
    for (;;) {
        const std::uint64_t Spent = platform::TickCount() - Start;
        const std::uint32_t Left =
            Spent < TimeoutMs ? TimeoutMs - static_cast<std::uint32_t>(Spent) : 0;
        Result Got = Try(std::min(Left, kBufferSliceMs));
        if (Got || Left <= kBufferSliceMs || Caller->Terminated())
            return Got;
    }
}

// One of the program's own objects is taken by a file that is not ours (a
// link, a FIFO, another user's file): Keymoxd's words for the same case.
std::string refusedMessage(const std::string& what, const std::string& object) {
    return what + " cannot be opened: the file of " + object + " in " + platform::RuntimeDir() +
           " is not a file of ours. Remove it and start again.";
}

// The runtime folder's lock is held elsewhere: the folder and its holder, and
// what becomes of Keymoxd.
std::string FolderLockedSaid() {
    return platform::RuntimeDirLockedSaid(platform::RuntimeDir()) +
           " Keymoxd will be started again once the folder is free.";
}

} // namespace

TKeymoxsvcLink::TKeymoxsvcLink(std::string Folder)
    : FFolder(std::move(Folder)), FPath(fullPath(FFolder, KeymoxsvcFileName)),
      FID(ChannelIDFromPath(FPath)), FHandOver(FPath) {}

TKeymoxsvcLink::~TKeymoxsvcLink() = default;

std::unique_ptr<platform::NamedMutex> TKeymoxsvcLink::ClaimKeymoxsvc(const std::string& Folder) {
    const std::string id = ChannelIDFromPath(fullPath(Folder, KeymoxsvcFileName));
    auto claim = std::make_unique<platform::NamedMutex>(id + ".KeymoxMutex");
    if (!claim->valid())
        throw std::runtime_error(refusedMessage("The single-instance lock", id + ".KeymoxMutex"));
    if (claim->alreadyExisted())
        return nullptr;
    // Checked before anything starts: without its channel the program would
    // run deaf to its keying server.
    if (const std::string refused = TIPCServerMox::RefusedObjectAt(id); !refused.empty())
        throw std::runtime_error(refusedMessage("The command channel", refused));
    // Nor would it key anything without its character buffer, however TX looks.
    if (const std::string refused = CWBuffer::RefusedObjectAt(id); !refused.empty())
        throw std::runtime_error(refusedMessage("The character buffer", refused));
    return claim;
}

bool TKeymoxsvcLink::ConnectToExternalProgram(const std::string& FileName, const std::string& Param,
                                              bool DebugMode) {
    FPath = fullPath(FFolder, FileName);
    FID = ChannelIDFromPath(FPath);
    FHandOver = KeymoxsvcLink(FPath);
    if (!DebugMode) {
        try {
            KillProcess(FPath, true);
        } catch (const std::exception& e) {
            // A server that cannot be ended keeps its channel; the new start
            // then fails on the server's single-instance rule and says so.
            platform::MessageBox(e.what(), "Error!", kErrorFlags);
        }
        ForgetKeymoxsvc();
    }
    // Made before the server starts (see above): Keymoxd would have nobody to
    // talk to without it, so none is started then.
    auto server = TIPCServerMox::Create(FID);
    if (!server->Usable()) {
        // Refused by the runtime folder's lock, the whole load is done again
        // once the lock is free.
        if (server->RefusedByFolderLock())
            FFolderLocked = FolderLockedSaid();
        else
            platform::MessageBox(refusedMessage("The command channel", server->RefusedObject()),
                                 "Error!", kErrorFlags);
        return false;
    }
    if (!DebugMode) {
        // Its standard output and error go to its log in the runtime folder.
        platform::PidFd process;
        if (RunKeyingServer(FPath, Param, process) == 0) {
            platform::MessageBox("Unable to run " + FPath, "Error!", kErrorFlags);
            return false;
        }
        // Watched from now on, so that an end nobody asked for is noticed,
        // however soon it comes: the server is held from its start (whatever
        // it runs: a wrapper script that ends is a server that ended).
        const std::lock_guard lock(FLock);
        FStartedEnded = !process.valid();
        FProcess = std::move(process);
    }
    const std::lock_guard lock(FLock);
    FIPCServer = std::move(server);
    return true;
}

void TKeymoxsvcLink::ForgetKeymoxsvc() {
    FQuitSent = false;
    const std::lock_guard lock(FLock);
    FProcess = platform::PidFd();
    FStartedEnded = false;
    FNotAnswering = false;
}

void TKeymoxsvcLink::LoadKeymoxsvc(bool DebugMode) {
    FFolderLocked.clear();
    // Made before the server starts, as the channel's end is. Without its
    // buffer Keymoxd would key nothing while TX raised PTT: none is started.
    auto buffer = std::make_shared<CWBuffer>(FID);
    if (!buffer->mapped()) {
        // The one started before has been told of: its end starts none.
        ForgetKeymoxsvc();
        // Refused by the runtime folder's lock, the whole load is done again
        // once the lock is free.
        if (buffer->RefusedByFolderLock())
            FFolderLocked = FolderLockedSaid();
        else
            platform::MessageBox(refusedMessage("The character buffer", buffer->RefusedObject()),
                                 "Error!", kErrorFlags);
        return;
    }
    {
        const std::lock_guard lock(FLock);
        FBuffer = std::move(buffer);
    }
    ConnectToExternalProgram(KeymoxsvcFileName, "", DebugMode);
}

void TKeymoxsvcLink::DeinitKeymoxsvc() {
    // Nobody would read it: a channel whose reader has gone only fills up.
    if (!KeymoxsvcGone())
        SendCommandToKeymoxsvc(QuitCommand);
    FQuitSent = true;
    // A server that has not reached the channel yet would never read "QUIT"
    // once the channel is gone: it is asked to end by its end signal instead.
    const auto server = KeymoxsvcIPCServer();
    if (server && server->WriteThreadID() == 0 && FProcess.valid() && !FProcess.ended()) {
        int error = 0; // a server that has gone meanwhile needs no signal
        FProcess.sendSignal(SIGTERM, error);
    }
    Release();
    // One that hangs reads neither: it is ended.
    if (FProcess.valid() && WaitEventMox(FProcess.fd(), QuitWaitMs) != platform::WAIT_OBJECT_0)
        EndKeymoxsvc();
}

bool TKeymoxsvcLink::RestartKeymoxsvc() {
    Release();
    const std::uint64_t now = platform::TickCount();
    while (!FRestarts.empty() && now - FRestarts.front() >= RestartWindowMs)
        FRestarts.pop_front();
    // A load the folder's lock refused is done again for the same end.
    if (FFolderLocked.empty()) {
        if (FRestarts.size() >= static_cast<std::size_t>(MaxRestarts))
            return false;
        FRestarts.push_back(now);
    }
    LoadKeymoxsvc();
    return true;
}

std::string TKeymoxsvcLink::KeymoxsvcLogPath() const {
    try {
        return KeyingServerLogPath(FPath);
    } catch (const platform::RuntimeDirError&) {
        return {};
    }
}

std::string TKeymoxsvcLink::KeymoxsvcLastWords() const {
    constexpr off_t Tail = 4096;
    constexpr std::size_t Longest = 300;
    const std::string Log = KeymoxsvcLogPath();
    if (Log.empty())
        return {};
    // Read as the log is made: our own regular file, never through a link.
    const platform::UniqueFd Fd(
        ::open(Log.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
    struct stat St {};
    if (!Fd || ::fstat(Fd.get(), &St) != 0 || !S_ISREG(St.st_mode) || St.st_uid != ::getuid())
        return {};
    const off_t From = St.st_size > Tail ? St.st_size - Tail : 0;
    std::string Text(static_cast<std::size_t>(St.st_size - From), '\0');
    const ssize_t Read = ::pread(Fd.get(), Text.data(), Text.size(), From);
    Text.resize(Read > 0 ? static_cast<std::size_t>(Read) : 0);
    const auto Blank = [](char C) { return C == ' ' || C == '\t' || C == '\r' || C == '\n'; };
    while (!Text.empty() && Blank(Text.back()))
        Text.pop_back();
    std::string Line = Text.substr(Text.find_last_of('\n') + 1);
    while (!Line.empty() && Blank(Line.front()))
        Line.erase(0, 1);
    if (Line.size() > Longest) {
        // Not in the middle of a UTF-8 sequence.
        Line.resize(platform::utf8CutLength(Line, Longest));
        Line += "…";
    }
    return Line;
}

std::string TKeymoxsvcLink::KeymoxsvcEndReason() const {
    std::string Said = KeymoxsvcLastWords();
    return Said.starts_with(std::string(KeymoxsvcErrorCaption) + ": ") ? Said : std::string();
}

bool TKeymoxsvcLink::EndNotAnswering(std::uint32_t WaitMs) {
    if (!FProcess.valid() || FProcess.ended())
        return true;
    {
        const std::lock_guard lock(FLock);
        FNotAnswering = true;
    }
    return EndKeymoxsvc(WaitMs);
}

bool TKeymoxsvcLink::EndKeymoxsvc(std::uint32_t WaitMs) {
    if (!FProcess.valid() || FProcess.ended())
        return true;
    int error = 0;
    if (!FProcess.sendSignal(SIGKILL, error))
        return FProcess.ended();
    return WaitEventMox(FProcess.fd(), WaitMs) == platform::WAIT_OBJECT_0;
}

bool TKeymoxsvcLink::KeymoxsvcEndedNotAnswering() const {
    const std::lock_guard lock(FLock);
    return FNotAnswering;
}

void TKeymoxsvcLink::Release() {
    std::shared_ptr<TIPCServerMox> server;
    std::shared_ptr<CWBuffer> buffer;
    {
        const std::lock_guard lock(FLock);
        server = std::exchange(FIPCServer, nullptr);
        buffer = std::exchange(FBuffer, nullptr);
    }
    // Dropped outside the lock: ending the channel's reader thread waits for it.
    server.reset();
    buffer.reset();
}

std::shared_ptr<TIPCServerMox> TKeymoxsvcLink::KeymoxsvcIPCServer() const {
    const std::lock_guard lock(FLock);
    return FIPCServer;
}

bool TKeymoxsvcLink::BufferMapped() const {
    const std::lock_guard lock(FLock);
    return FBuffer && FBuffer->mapped();
}

bool TKeymoxsvcLink::KeymoxsvcGone() {
    const std::lock_guard lock(FLock);
    return !FIPCServer || FNotAnswering || FStartedEnded || (FProcess.valid() && FProcess.ended());
}

platform::ProcessActivity TKeymoxsvcLink::KeymoxsvcActivity() {
    if (KeymoxsvcGone())
        return platform::ProcessActivity::Gone;
    pid_t pid = 0;
    {
        const std::lock_guard lock(FLock);
        // A server started by someone else (debug mode) is not looked at.
        if (!FProcess.valid())
            return platform::ProcessActivity::Running;
        pid = FProcess.pid();
    }
    return platform::ActivityOf(pid);
}

bool TKeymoxsvcLink::StartedKeymoxsvcEnded() const {
    const std::lock_guard lock(FLock);
    return FStartedEnded || (FProcess.valid() && FProcess.ended());
}

bool TKeymoxsvcLink::KeymoxsvcEndedUnasked() const {
    return !FQuitSent && StartedKeymoxsvcEnded();
}

void TKeymoxsvcLink::SendCommandToKeymoxsvc(const std::string& command) {
    SendCommandToKeymoxsvc(command, IPC_WAIT_MS);
}

bool TKeymoxsvcLink::SendCommandToKeymoxsvc(const std::string& command, std::uint32_t TimeoutMs) {
    const auto server = KeymoxsvcIPCServer();
    return server && server->WriteString(platform::utf8ToCp1251(command + "\n"), TimeoutMs);
}

std::optional<std::string> TKeymoxsvcLink::KeymoxsvcReadFromMapFile() {
    return KeymoxsvcReadFromMapFile(BufferWaitMs);
}

std::optional<std::string> TKeymoxsvcLink::KeymoxsvcReadFromMapFile(std::uint32_t TimeoutMs) {
    std::shared_ptr<CWBuffer> buffer;
    {
        const std::lock_guard lock(FLock);
        buffer = FBuffer;
    }
    if (!buffer || !buffer->mapped())
        return std::string();
    return WaitForBuffer<std::optional<std::string>>(
        TimeoutMs, [&](std::uint32_t Ms) { return buffer->read(Ms); });
}

bool TKeymoxsvcLink::KeymoxsvcWriteToMapFile(std::string_view text) {
    return KeymoxsvcWriteToMapFile(text, BufferWaitMs);
}

bool TKeymoxsvcLink::KeymoxsvcWriteToMapFile(std::string_view text, std::uint32_t TimeoutMs) {
    std::shared_ptr<CWBuffer> buffer;
    {
        const std::lock_guard lock(FLock);
        buffer = FBuffer;
    }
    if (!buffer || !buffer->mapped())
        return false;
    return WaitForBuffer<bool>(TimeoutMs,
                               [&](std::uint32_t Ms) { return buffer->write(text, Ms); });
}

bool TKeymoxsvcLink::ClearTXBuffer() {
    return ClearTXBuffer(BufferWaitMs);
}

bool TKeymoxsvcLink::ClearTXBuffer(std::uint32_t TimeoutMs) {
    return KeymoxsvcWriteToMapFile({}, TimeoutMs);
}

void TKeymoxsvcLink::KeymoxsvcSetSpeed(int NumberRadio, int DotLength, int DashLength,
                                       int DashDotDelay, int LetterDelay) {
    SendCommandToKeymoxsvc(
        SetSpeedCommand(NumberRadio, DotLength, DashLength, DashDotDelay, LetterDelay));
}

int TKeymoxsvcLink::Keymoxsvc_DuplicateHandle(int H, bool CloseSourceHandle, int& Error) {
    // A server that has ended, or none started, will never take the port:
    // nothing is waited for.
    return FHandOver.DuplicateHandle(
        H, CloseSourceHandle, FindKeymoxsvcMs, [this] { return KeymoxsvcGone(); }, Error);
}

bool TKeymoxsvcLink::Keymoxsvc_CloseDuplicateHandle(int H, int& Error) {
    return FHandOver.CloseDuplicateHandle(H, Error);
}

std::string TKeymoxsvcLink::Field4(int Value) {
    return ZeroPaddedFixed(Value, 4);
}

std::string TKeymoxsvcLink::SetSpeedCommand(int NumberRadio, int DotLength, int DashLength,
                                            int DashDotDelay, int LetterDelay) {
    return "SETSPEED" + std::to_string(NumberRadio) + "#" + Field4(DotLength) + Field4(DashLength) +
           Field4(DashDotDelay) + Field4(LetterDelay);
}

std::string TKeymoxsvcLink::StartCWCommand(int NumberRadio, int Speed, int DashLength,
                                           int DashDotDelay, int LetterDelay, int Priority) {
    return "STARTCW" + std::to_string(NumberRadio) + "#" + Field4(Speed) + Field4(DashLength) +
           Field4(DashDotDelay) + Field4(LetterDelay) + std::to_string(Priority);
}

std::string TKeymoxsvcLink::StopCWCommand(int NumberRadio) {
    return "STOPCW" + std::to_string(NumberRadio);
}

std::string TKeymoxsvcLink::SetupComPortCommand(int NumberRadio, int Handle, int Pin) {
    return "SETUPCOMPORT#" + std::to_string(NumberRadio) + "#" +
           std::to_string(static_cast<std::uint32_t>(Handle)) + "#" + std::to_string(Pin);
}

std::string TKeymoxsvcLink::CWOnCommand(int NumberRadio) {
    return "CW_ON" + std::to_string(NumberRadio);
}

std::string TKeymoxsvcLink::CWOffCommand(int NumberRadio) {
    return "CW_OFF" + std::to_string(NumberRadio);
}

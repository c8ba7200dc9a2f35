#include "keyboard/core/KeymoxsvcLinkUnit.h"

#include "Utils/InterProcessCommunicationUnit.h"
#include "Utils/TextForms.h"
#include "Utils/Utils.h"
#include "Utils/Utils_Handle.h"
#include "Utils/Utils_Run.h"
#include "platform/Codec1251.h"
#include "platform/MessageBox.h"
#include "platform/RuntimeDir.h"
#include "platform/Wait.h"

#include <csignal>
#include <exception>
#include <stdexcept>
#include <utility>

namespace {

constexpr unsigned kErrorFlags = platform::MB_ICONERROR;

std::string fullPath(const std::string& folder, const std::string& fileName) {
    return folder + fileName;
}

// One of the program's own objects is taken by a file that is not ours (a
// link, a FIFO, another user's file): Keymoxd's words for the same case.
std::string refusedMessage(const std::string& what, const std::string& object) {
    return what + " cannot be opened: the file of " + object + " in " + platform::RuntimeDir() +
           " is not a file of ours. Remove it and start again.";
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
        FQuitSent = false;
        {
            const std::lock_guard lock(FLock);
            FProcess = platform::PidFd();
        }
        // Its standard output and error go to its log in the runtime folder.
        const std::uint32_t pid = RunKeyingServer(FPath, Param);
        if (pid == 0) {
            platform::MessageBox("Unable to run " + FPath, "Error!", kErrorFlags);
            return false;
        }
        // Watched from now on, so that an end nobody asked for is noticed.
        platform::PidFd process(static_cast<pid_t>(pid));
        if (process.valid() && ProcessRunsExe(static_cast<pid_t>(pid), FPath, true)) {
            const std::lock_guard lock(FLock);
            FProcess = std::move(process);
        }
    }
    auto server = TIPCServerMox::Create(FID);
    if (!server->Usable()) {
        // Keymoxd would have nobody to talk to: it is ended, and no end is kept.
        FQuitSent = true;
        if (FProcess.valid() && !FProcess.ended()) {
            int error = 0; // a server that has gone meanwhile needs no signal
            FProcess.sendSignal(SIGTERM, error);
        }
        platform::MessageBox(refusedMessage("The command channel", server->RefusedObject()),
                             "Error!", kErrorFlags);
        return false;
    }
    const std::lock_guard lock(FLock);
    FIPCServer = std::move(server);
    return true;
}

void TKeymoxsvcLink::LoadKeymoxsvc(bool DebugMode) {
    ConnectToExternalProgram(KeymoxsvcFileName, "", DebugMode);
    auto buffer = std::make_shared<CWBuffer>(FID);
    if (!buffer->mapped()) {
        platform::MessageBox("Can not open FileMapping!", "Error!", platform::MB_OK);
        platform::MessageBox("Can not connest FileMapping!", "Error!", platform::MB_OK);
    }
    const std::lock_guard lock(FLock);
    FBuffer = std::move(buffer);
}

void TKeymoxsvcLink::DeinitKeymoxsvc() {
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
}

bool TKeymoxsvcLink::RestartKeymoxsvc() {
    Release();
    const std::uint64_t now = platform::TickCount();
    while (!FRestarts.empty() && now - FRestarts.front() >= RestartWindowMs)
        FRestarts.pop_front();
    if (FRestarts.size() >= static_cast<std::size_t>(MaxRestarts))
        return false;
    FRestarts.push_back(now);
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
    return !FIPCServer || (FProcess.valid() && FProcess.ended());
}

bool TKeymoxsvcLink::KeymoxsvcEndedUnasked() const {
    return FProcess.valid() && !FQuitSent && FProcess.ended();
}

void TKeymoxsvcLink::SendCommandToKeymoxsvc(const std::string& command) {
    if (const auto server = KeymoxsvcIPCServer())
        server->WriteString(platform::utf8ToCp1251(command + "\n"));
}

std::optional<std::string> TKeymoxsvcLink::KeymoxsvcReadFromMapFile() {
    std::shared_ptr<CWBuffer> buffer;
    {
        const std::lock_guard lock(FLock);
        buffer = FBuffer;
    }
    if (!buffer || !buffer->mapped())
        return std::string();
    return buffer->read(BufferWaitMs);
}

bool TKeymoxsvcLink::KeymoxsvcWriteToMapFile(std::string_view text) {
    std::shared_ptr<CWBuffer> buffer;
    {
        const std::lock_guard lock(FLock);
        buffer = FBuffer;
    }
    if (!buffer || !buffer->mapped())
        return false;
    return buffer->write(text, BufferWaitMs);
}

bool TKeymoxsvcLink::ClearTXBuffer() {
    return KeymoxsvcWriteToMapFile({});
}

void TKeymoxsvcLink::KeymoxsvcSetSpeed(int NumberRadio, int DotLength, int DashLength,
                                       int DashDotDelay, int LetterDelay) {
    SendCommandToKeymoxsvc(
        SetSpeedCommand(NumberRadio, DotLength, DashLength, DashDotDelay, LetterDelay));
}

int TKeymoxsvcLink::Keymoxsvc_DuplicateHandle(int H, bool CloseSourceHandle) {
    return FHandOver.DuplicateHandle(H, CloseSourceHandle, FindKeymoxsvcMs);
}

bool TKeymoxsvcLink::Keymoxsvc_CloseDuplicateHandle(int H) {
    return FHandOver.CloseDuplicateHandle(H);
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

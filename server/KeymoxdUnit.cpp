#include "server/KeymoxdUnit.h"

#include "platform/MessageBox.h"
#include "platform/ModulePath.h"
#include "platform/ThreadQueue.h"
#include "server/TIPCProc.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cxxabi.h>
#include <exception>
#include <stdexcept>
#include <typeinfo>

using namespace platform;

std::string MutexName;
std::unique_ptr<NamedMutex> AppMutex;
std::atomic<std::uint32_t> WorkThreadID{0};
std::shared_ptr<TIPCClientMox> KeymoxsvcServerIPCClient;
std::shared_ptr<NamedMapping> hFileMapObj;
char* lpBaseAddress = nullptr;
std::unique_ptr<NamedMutex> ReadWriteMapFileMutex;

namespace {

constexpr std::uint32_t kBufferWaitMs = 1000;

std::string OwnPath() {
    std::string path = ModuleFileName();
    if (path.empty())
        throw std::runtime_error("cannot read the program's own path");
    return path;
}

// Opens or creates the character buffer and its guard, and empties the buffer.
void OpenCharBuffer(const std::string& ID) {
    ReadWriteMapFileMutex = std::make_unique<NamedMutex>(ID + ".Mutex");
    {
        NamedMutexLock lock(*ReadWriteMapFileMutex, INFINITE);
        auto map = std::make_shared<NamedMapping>(ID + ".CWMap", IPC_MAP_SIZE,
                                                  NamedMapping::Mode::OpenOrCreate);
        if (!map->valid() || map->size() < IPC_MAP_SIZE) {
            MessageBox("Can not create FileMapping!", "Keymoxsvc error!", MB_OK);
            return;
        }
        lpBaseAddress = map->data();
        hFileMapObj = std::move(map);
    }
    NamedMutexLock lock(*ReadWriteMapFileMutex, kBufferWaitMs);
    if (lock.owned())
        lpBaseAddress[0] = '\0';
}

// Closes whatever is still open; the state is empty afterwards.
void ReleaseProcessState() {
    std::shared_ptr<TIPCClientMox> client = std::move(KeymoxsvcServerIPCClient);
    client.reset(); // ends the reader thread
    lpBaseAddress = nullptr;
    hFileMapObj.reset();
    if (ReadWriteMapFileMutex) {
        ReadWriteMapFileMutex->Release();
        ReadWriteMapFileMutex.reset();
    }
}

// One console line for an exception that escaped: its type, ": ", its message.
void ReportEscapedException() {
    std::string type = "unknown exception";
    if (const std::type_info* info = abi::__cxa_current_exception_type()) {
        int status = 0;
        char* name = abi::__cxa_demangle(info->name(), nullptr, nullptr, &status);
        type = status == 0 && name != nullptr ? name : info->name();
        std::free(name);
    }
    std::string message;
    try {
        throw;
    } catch (const std::exception& e) {
        message = e.what();
    } catch (...) {
    }
    std::printf("%s: %s\n", type.c_str(), message.c_str());
    std::fflush(stdout);
}

} // namespace

std::string MutexNameFromPath(std::string_view programPath) {
    std::string name(programPath.substr(0, programPath.rfind('/') + 1));
    std::erase(name, ':');
    std::replace(name.begin(), name.end(), '/', '_');
    return name + "Keymoxd";
}

bool IsCopyRun(const std::string& MutexName) {
    // The mutex lives in the user's own runtime folder, so only this user's
    // copies can see or hold it.
    AppMutex = std::make_unique<NamedMutex>(MUTEX_GLOBAL + MutexName + ".MoxMutex");
    return AppMutex->alreadyExisted();
}

void CloseRunFlag() {
    if (AppMutex) {
        AppMutex->Release();
        AppMutex.reset();
    }
}

void Init() {
    // The main thread's queue must exist before a "QUIT" can be posted to it.
    Message message;
    PeekMessage(message, PM_NOREMOVE);
    WorkThreadID = GetCurrentThreadId();

    const std::string ID = ChannelIDFromPath(OwnPath());
    KeymoxsvcServerIPCClient = TIPCClientMox::Create(ID);
    OpenCharBuffer(ID);

    // The read event is set once the buffer is in place, so no command runs
    // against a half-made buffer; commands written meanwhile wait in the
    // channel. They run on the reader thread like every later batch, so two
    // batches never run at once.
    TIPCClientMox& channel = *KeymoxsvcServerIPCClient;
    channel.SetOnReadEvent(&TIPCProc::ReadEventProc);
    if (!PostThreadMessage(channel.ReadThreadID(), channel.ReadMessage(), 0, 0))
        TIPCProc::ReadEventProc(channel); // the reader has no queue: nothing else reads
}

void DeInit() {
    ReleaseProcessState();
}

int KeymoxdMain() {
    int exitCode = 0;
    try {
        MutexName = MutexNameFromPath(OwnPath());
        if (IsCopyRun(MutexName)) {
            MessageBox("Another copy Keymoxd running!\r\nClose Keymoxd!", "Error!", MB_OK);
            exitCode = 1;
        } else {
            try {
                Init();
                Message msg;
                int bRet;
                // No windows: a message other than WM_QUIT has nothing to go to.
                while ((bRet = GetMessage(msg)) != 0 && bRet != -1) {
                }
                DeInit();
            } catch (...) {
                ReportEscapedException();
                exitCode = 1;
            }
            CloseRunFlag();
        }
    } catch (...) {
        ReportEscapedException();
        exitCode = 1;
    }
    // What an escaped exception left open closes here, before the program ends.
    ReleaseProcessState();
    AppMutex.reset();
    MutexName.clear();
    return exitCode;
}

#include "server/KeymoxdUnit.h"

#include "platform/MessageBox.h"
#include "platform/ModulePath.h"
#include "platform/Process.h"
#include "platform/RuntimeDir.h"
#include "platform/SerialPort.h"
#include "platform/ThreadQueue.h"
#include "server/EndSignals.h"
#include "server/OmniRigUnit.h"
#include "server/TIPCProc.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cxxabi.h>
#include <exception>
#include <mutex>
#include <stdexcept>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <typeinfo>
#include <unistd.h>

using namespace platform;

std::string MutexName;
std::unique_ptr<NamedMutex> AppMutex;
std::atomic<std::uint32_t> WorkThreadID{0};
std::shared_ptr<TIPCClientMox> KeymoxsvcServerIPCClient;
std::shared_ptr<CWBuffer> CWMap;
std::unique_ptr<HandleBroker> PortBroker;

namespace {

// One radio's state, made once and never destroyed.
struct RadioState {
    explicit RadioState(std::int32_t number) : Line(Data) { Data.NumberRadio = number; }
    TCWPTTData Data;
    TCWPortLine Line;
    CWSendThreadSlot Thread;
};

RadioState& Radio1 = *new RadioState(1);
RadioState& Radio2 = *new RadioState(2);

// Guards the decision to start keying against the end of the process.
std::mutex& KeyingLock = *new std::mutex;
// Set at the end of the process: nothing starts keying or switches a line on.
std::atomic<bool> KeyingClosed{false};
// A line failed: the process ends for it.
std::atomic<bool> LineFailedEnd{false};

// The message loop's second way out, for when WM_QUIT cannot be posted.
// Never closed: a late command may still signal it while the process ends.
int QuitEvent() {
    static const int event = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    return event;
}

bool IsSerial(TCWPTTPortType type) {
    return type == cwpttCOMPort || type == cwpttRadioPort;
}

std::string OwnPath() {
    std::string path = ModuleFileName();
    if (path.empty())
        throw std::runtime_error("cannot read the program's own path");
    return path;
}

// Opens or creates the character buffer and empties it.
void OpenCharBuffer(const std::string& ID) {
    auto buffer = std::make_shared<CWBuffer>(ID);
    if (!buffer->mapped())
        MessageBox("Can not create FileMapping!", "Keymoxsvc error!", MB_OK);
    else
        buffer->clear(CWBuffer::ServerWaitMs);
    CWMap = std::move(buffer);
}

// Starts the broker that receives the serial ports; the program runs on
// without it (no serial port can be set up then), but not when the runtime
// folder's lock is held elsewhere: it ends then, saying so in its log, and the
// keyboard program starts it again as after any end.
void StartPortBroker() {
    try {
        PortBroker = std::make_unique<HandleBroker>(&BeforePortClose);
    } catch (const RuntimeDirLocked&) {
        throw;
    } catch (const std::exception& e) {
        MessageBox(std::string("Can not receive serial ports: ") + e.what(), "Keymoxsvc error!",
                   MB_OK);
    }
}

// The radios' records of the serial descriptor fd forget it, each radio's
// thread is told to stop and its line is switched off. fd is still held.
void ForgetSerialPort(int fd) {
    for (RadioState* radio : {&Radio1, &Radio2}) {
        TCWPTTData& data = radio->Data;
        std::lock_guard lock(data.Lock);
        if (!IsSerial(data.PortType) || data.PortHandle != fd)
            continue;
        // A keying thread that still runs keys nothing once the record has
        // forgotten the descriptor; it ends after its element.
        if (const auto thread = radio->Thread.Get())
            thread->Terminate();
        SetPortLevel(data, false);
        data.PortHandle = -1;
    }
}

// Closes whatever is still open; the state is empty afterwards.
void ReleaseProcessState() {
    std::shared_ptr<TIPCClientMox> client = std::move(KeymoxsvcServerIPCClient);
    client.reset(); // ends the reader thread
    CWMap.reset();
    PortBroker.reset();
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

TCWPTTData& CWData1 = Radio1.Data;
TCWPTTData& CWData2 = Radio2.Data;
TCWPortLine& CWLine1 = Radio1.Line;
TCWPortLine& CWLine2 = Radio2.Line;
CWSendThreadSlot& CWSendThread1 = Radio1.Thread;
CWSendThreadSlot& CWSendThread2 = Radio2.Thread;

bool TCWPortLine::BeginKeying() {
    {
        std::lock_guard lock(data_.Lock);
        rig_ = data_.PortType == cwpttOmniRig || data_.PortType == cwpttOmniRig_v2;
        v2_ = data_.PortType == cwpttOmniRig_v2;
    }
    return !rig_ || AddConnectToOmniRig(data_.NumberRadio, v2_);
}

void TCWPortLine::EndKeying() {
    if (rig_)
        CloseConnectToOmniRig(data_.NumberRadio, v2_);
}

bool TCWPortLine::SetLevel(bool on) {
    std::string reason;
    try {
        int error = 0;
        if (SwitchPortLine(data_, on, error))
            return true;
        reason = std::strerror(error);
    } catch (const std::exception& e) {
        reason = e.what(); // the rig server's error
    }
    std::lock_guard lock(failureLock_);
    failure_ = reason;
    return false;
}

void TCWPortLine::KeyingFailed() {
    std::string reason;
    {
        std::lock_guard lock(failureLock_);
        reason = failure_;
    }
    ReportFailedLine(data_, reason);
}

void SwitchPortLine(TCWPTTData& data, bool on) {
    int error = 0;
    SwitchPortLine(data, on, error);
}

bool SwitchPortLine(TCWPTTData& data, bool on, int& error) {
    std::lock_guard lock(data.Lock);
    // Tested under the record's lock: a line switched off at the end of the
    // process is not switched on again by a command still being carried out.
    if (on && KeyingClosed)
        return true;
    if (IsSerial(data.PortType) && !(PortBroker && PortBroker->Holds(data.PortHandle)))
        return true;
    return SetPortLevel(data, on, error);
}

void ReportFailedLine(const TCWPTTData& data, const std::string& Reason) {
    // Once: every later call on the same port fails as well. At the end of
    // the process the lines are switched off on the way out, failing or not.
    if (KeyingClosed || LineFailedEnd.exchange(true))
        return;
    const std::string radio = " of radio " + std::to_string(data.NumberRadio);
    std::string line;
    {
        std::lock_guard lock(data.Lock);
        if (data.PortType == cwpttOmniRig || data.PortType == cwpttOmniRig_v2)
            line = "The CW port bit" + radio + " (rig server version " +
                   (data.PortType == cwpttOmniRig_v2 ? "2" : "1") + ")";
        else
            line = "The CW port " + (data.PortName.empty() ? "(no name)" : data.PortName) + radio;
    }
    MessageBox(line + " failed: " + Reason + ". Keying has stopped and Keymoxd ends.",
               "Keymoxsvc error!", MB_OK);
    RequestQuit();
}

std::string SerialPortPath(int fd) {
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    std::array<char, 4096> path{};
    const ssize_t n = ::readlink(link.c_str(), path.data(), path.size() - 1);
    if (n <= 0)
        return "descriptor " + std::to_string(fd);
    return std::string(path.data(), static_cast<std::size_t>(n));
}

void BeforePortClose(int fd) {
    ForgetSerialPort(fd);
    if (KeyingClosed)
        SetModemLines(fd, TIOCM_RTS | TIOCM_DTR, false);
}

void CloseSerialPort(int fd) {
    if (!PortBroker || !PortBroker->Holds(fd))
        return;
    ForgetSerialPort(fd);
    PortBroker->Close(fd);
}

void StartKeying(CWSendThreadSlot& slot, CWLine& line, std::int32_t CWSpeed, double DashLength,
                 double DashDotDelay, double LetterDelay, std::int32_t CWPriority) {
    std::lock_guard lock(KeyingLock);
    if (KeyingClosed)
        return;
    StartCWSend(slot, line, std::make_shared<CWBufferMailbox>(CWMap), CWSpeed, DashLength,
                DashDotDelay, LetterDelay, CWPriority);
}

void CloseKeying() {
    {
        std::lock_guard lock(KeyingLock);
        KeyingClosed = true;
    }
    StopCWSend(CWSendThread1, CWLine1);
    StopCWSend(CWSendThread2, CWLine2);
}

void RequestQuit() {
    if (PostThreadMessage(WorkThreadID.load(), WM_QUIT, 0, 0))
        return;
    const std::uint64_t one = 1;
    [[maybe_unused]] const auto n = ::write(QuitEvent(), &one, sizeof one);
}

void RunMessageLoop() {
    for (;;) {
        Message msg;
        // No windows: a message other than WM_QUIT has nothing to go to.
        while (PeekMessage(msg, PM_REMOVE))
            if (msg.message == WM_QUIT)
                return;
        if (WaitForAny({ThreadQueueHandle(), QuitEvent()}, INFINITE) != WAIT_OBJECT_0)
            return; // the quit event, or no usable queue
    }
}

std::string MutexNameFromPath(std::string_view programPath) {
    std::string name(programPath.substr(0, programPath.rfind('/') + 1));
    std::erase(name, ':');
    std::replace(name.begin(), name.end(), '/', '_');
    return name + "Keymoxd";
}

bool IsCopyRun(const std::string& MutexName) {
    // The mutex lives in the user's own runtime folder, so only this user's
    // copies can see or hold it. Without it no copy could be told from
    // another: the program does not run then.
    AppMutex = std::make_unique<NamedMutex>(MUTEX_GLOBAL + MutexName + ".MoxMutex");
    if (!AppMutex->valid())
        throw std::runtime_error("The single-instance lock " + MutexName +
                                 ".MoxMutex cannot be opened: its file in " + RuntimeDir() +
                                 " is not a file of ours. Remove it and start again.");
    return AppMutex->alreadyExisted();
}

void CloseRunFlag() {
    if (AppMutex) {
        AppMutex->release();
        AppMutex.reset();
    }
}

void Init() {
    // The main thread's queue must exist before a "QUIT" can be posted to it.
    Message message;
    PeekMessage(message, PM_NOREMOVE);
    WorkThreadID = GetCurrentThreadId();
    // A quit requested in an earlier run of this process is over.
    std::uint64_t pending = 0;
    [[maybe_unused]] const auto n = ::read(QuitEvent(), &pending, sizeof pending);

    // The broker comes first: the keyboard program hands its port over as soon
    // as it finds this process.
    StartPortBroker();
    const std::string ID = ChannelIDFromPath(OwnPath());
    // The buffer is emptied before the channel's handshake: once the keyboard
    // program sees this end, a chunk it writes is never wiped out by start-up.
    OpenCharBuffer(ID);
    KeymoxsvcServerIPCClient = TIPCClientMox::Create(ID);
    if (!KeymoxsvcServerIPCClient->Usable())
        throw std::runtime_error("The command channel " + ID +
                                 " cannot be opened: one of its files in " + RuntimeDir() +
                                 " is not a file of ours. Remove it and start again.");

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

namespace {

// Closes what the process holds on every way out of KeymoxdMain: the keying
// threads first, so that no line stays on, then the process state and the run
// flag. A step that throws is reported, makes the exit code 1, and the next
// step still runs.
class ProcessEnd {
public:
    explicit ProcessEnd(int& ExitCode) : FExitCode(ExitCode) {}
    ~ProcessEnd() {
        Step(CloseKeying);
        Step(DeInit);
        Step(CloseRunFlag);
        MutexName.clear();
    }
    ProcessEnd(const ProcessEnd&) = delete;
    ProcessEnd& operator=(const ProcessEnd&) = delete;

private:
    void Step(void (*Close)()) const {
        try {
            Close();
        } catch (...) {
            ReportEscapedException();
            FExitCode = 1;
        }
    }

    int& FExitCode;
};

} // namespace

int KeymoxdMain() {
    int exitCode = 0;
    // An end signal ends the message loop as "QUIT" does; it is posted once
    // the main thread has its queue. So does the end of the Keymox that
    // started this program (a kill or a crash leaves no "QUIT"): nothing else
    // would switch the lines off then. Started any other way (by hand, by a
    // test or the benchmark) the program watches no process.
    const EndSignalWatcher signals(
        [] {
            if (WorkThreadID.load() == 0)
                return false;
            RequestQuit();
            return true;
        },
        ParentRunning(ModuleFolder() + "Keymox"));
    {
        const ProcessEnd end(exitCode);
        try {
            MutexName = MutexNameFromPath(OwnPath());
            if (IsCopyRun(MutexName)) {
                MessageBox("Another copy Keymoxd running!\r\nClose Keymoxd!", "Error!", MB_OK);
                exitCode = 1;
            } else {
                Init();
                RunMessageLoop();
                if (LineFailedEnd)
                    exitCode = 1;
            }
        } catch (...) {
            ReportEscapedException();
            exitCode = 1;
        }
    }
    return exitCode;
}

#pragma once
// The keying server's program unit: the process-wide state shared by the
// server's threads, the single-instance test, start-up, the orderly end and
// the program block itself (main only calls KeymoxdMain).

#include "Utils/CWBuffer.h"
#include "Utils/InterProcessCommunicationUnit.h"
#include "platform/HandleBroker.h"
#include "platform/NamedMutex.h"
#include "ports/PortMox.h"
#include "server/CWSendThread.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

inline constexpr const char* MUTEX_GLOBAL = "Global\\";

// Name part of the single-instance mutex.
extern std::string MutexName;
// The single-instance mutex; empty until IsCopyRun ran.
extern std::unique_ptr<platform::NamedMutex> AppMutex;
// The main thread; the command "QUIT" posts WM_QUIT to it.
extern std::atomic<std::uint32_t> WorkThreadID;
// This program's end of the command channel.
extern std::shared_ptr<TIPCClientMox> KeymoxsvcServerIPCClient;
// The character buffer (ID + ".CWMap" with its guard ID + ".Mutex"); set up by
// Init before any command runs. A running keying thread keeps its own copy.
extern std::shared_ptr<CWBuffer> CWMap;
// Receives the serial ports the keyboard program hands over; none when it
// could not be started (then no serial port can be set up).
extern std::unique_ptr<platform::HandleBroker> PortBroker;

// The keyed line of one radio: its port record, switched through the port unit.
class TCWPortLine : public CWLine {
public:
    explicit TCWPortLine(TCWPTTData& data) : data_(data) {}
    // The rig kind is taken when keying begins: the channel thread may describe
    // the record anew while keying runs.
    bool BeginKeying() override;
    void EndKeying() override;
    // False for a call the port refuses, or a rig server's error; the
    // reason is kept for KeyingFailed.
    bool SetLevel(bool on) override;
    // Reports the last refused call (ReportFailedLine): the process ends.
    void KeyingFailed() override;

private:
    TCWPTTData& data_;
    std::mutex failureLock_;
    std::string failure_;
    bool rig_ = false;
    bool v2_ = false;
};

// The state of the two radios: port records, keyed lines and keying threads.
// They are never destroyed, so a thread still running while the process ends
// never meets a destroyed object.
extern TCWPTTData& CWData1;
extern TCWPTTData& CWData2;
extern TCWPortLine& CWLine1;
extern TCWPortLine& CWLine2;
extern CWSendThreadSlot& CWSendThread1;
extern CWSendThreadSlot& CWSendThread2;

// Switches a radio's line. A serial port is switched only while its
// descriptor is one the broker holds: a number handed back (and maybe reused
// for something else since) is never touched. The form with `error` is false
// when the port refused the call (error: the system's reason); a call not
// made counts as done.
void SwitchPortLine(TCWPTTData& data, bool on);
bool SwitchPortLine(TCWPTTData& data, bool on, int& error);

// A radio's line that the port refused to switch while keying (the keying
// thread, "CW_ON", "CW_OFF"), Reason saying why: the first such failure is
// written to the log (the last line it gets, naming the port and the
// reason), and the process ends with exit code 1, switching every line off
// on its way out. The keyboard program, which watches it, then ends the
// transmission and starts a new Keymoxd. Nothing once the process is ending
// anyway. (A line switched off on the way out of keying, which fails, is
// switched off as far as it goes, and not reported.)
void ReportFailedLine(const TCWPTTData& data, const std::string& Reason);

// The device a serial descriptor opens ("/dev/ttyUSB0"); "descriptor N" when
// that cannot be read.
std::string SerialPortPath(int fd);

// Before the serial descriptor fd, which the broker still holds, is let go:
// every radio keyed through it is told to stop keying, has its line switched
// off explicitly and forgets the descriptor, so no switch can reach it any
// more. The broker's hook; at the end of the process (once CloseKeying ran)
// both RTS and DTR of fd are switched off as well, for a port shared by keying
// and PTT carries the keyboard program's PTT, which nobody else drops then.
void BeforePortClose(int fd);
// Closes a serial descriptor the broker holds, after BeforePortClose's
// release of the radios keyed through it; nothing for a descriptor it does
// not hold.
void CloseSerialPort(int fd);

// Starts keying for a radio unless it keys already, or keying has been closed
// for the end of the process.
void StartKeying(CWSendThreadSlot& slot, CWLine& line, std::int32_t CWSpeed, double DashLength,
                 double DashDotDelay, double LetterDelay, std::int32_t CWPriority);
// The end of the process: no keying starts and no line is switched on any
// more, both radios' keying threads are stopped after their current element,
// and both lines are off.
void CloseKeying();

// Ends the main thread's message loop: posts WM_QUIT to it, and where that
// fails (its queue cannot be reached) signals the loop's quit event, so the
// program ends either way. Any thread may call it.
void RequestQuit();
// The main thread's message loop: returns on WM_QUIT, on RequestQuit, or when
// the thread has no usable queue.
void RunMessageLoop();

// The single-instance mutex's name part for a program path: the folder with
// its trailing '/', every ':' removed and every '/' made '_', then "Keymoxd".
std::string MutexNameFromPath(std::string_view programPath);

// Creates or opens the single-instance mutex; true when it existed already.
// Throws std::runtime_error when the mutex cannot be opened.
bool IsCopyRun(const std::string& MutexName);
// Releases and closes the single-instance mutex.
void CloseRunFlag();

// Start-up after the single-instance test: the port broker, the channel's
// client end, the character buffer, and the commands queued before start-up.
void Init();
// Orderly end after the message loop: closes the channel, the buffer and the
// port broker (with the ports it still holds, their lines switched off first).
void DeInit();

// The program block; returns the process's exit code.
int KeymoxdMain();

#pragma once
// The keying thread: takes the text the keyboard program places in the
// character buffer, turns each character into dots and dashes through the
// Morse tables and switches the radio's line with millisecond timing. It obeys
// the in-band marks (speed steps, speed changes, letter joining, end of
// transmission) and a speed left pending by the speed command. At most one
// such thread runs per radio.
//
// The thread works against three seams so that its timing can be tested
// exactly: the line it keys, the clock it sleeps on and the mailbox (the
// character buffer) it reads.

#include "platform/Thread.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

class CWBuffer;

// The keyed line of one radio (the keying server backs it with the radio's
// port record). All calls come from the keying thread, except SetLevel(false)
// from StopCWSend.
class CWLine {
public:
    virtual ~CWLine() = default;
    // Before keying: false when the line cannot be used (a rig connection that
    // cannot be made); the thread then ends without keying.
    virtual bool BeginKeying() { return true; }
    // After keying, on every way out (also after a failed BeginKeying).
    virtual void EndKeying() {}
    // Switches the line on (true) or off (false). False when the port
    // refused the call (an adapter unplugged): nothing is keyed through it
    // any more, and the keying thread ends with the line asked off.
    virtual bool SetLevel(bool on) = 0;
    // The keying thread ended because the line refused a switch; called
    // once, after the line was asked off, before EndKeying.
    virtual void KeyingFailed() {}
};

// Time for the keying thread.
class CWClock {
public:
    virtual ~CWClock() = default;
    virtual std::int64_t NowNs() = 0;
    // Returns once the clock has reached deadlineNs (at once when it has).
    // A precise wait is for the end of an interval: it may spend its last
    // moments spinning rather than trust the scheduler's wake-up; a wait
    // toward a later deadline (an idle poll, a slice of a gap) never does.
    virtual void SleepUntilNs(std::int64_t deadlineNs, bool precise) = 0;
};

// The monotonic clock of the system.
CWClock& SystemCWClock();

// The keying thread's side of the character buffer.
class CWMailbox {
public:
    virtual ~CWMailbox() = default;
    // The text in the buffer, left there; nothing when the access was skipped.
    virtual std::optional<std::string> Read() = 0;
    // Empties the buffer: the request for the next chunk. False when skipped.
    virtual bool Clear() = 0;
    // Writes the ready reply "(R". False when skipped.
    virtual bool WriteReady() = 0;
    // Writes the ready reply unless the buffer holds a chunk, which it never
    // overwrites. False when skipped or a chunk is there.
    virtual bool WriteReadyIfEmpty() = 0;
};

// The shared character buffer with the keying server's mutex waits. The
// mailbox keeps the buffer alive while a keying thread uses it; without a
// buffer (it could not be created) it reads nothing and writes nothing.
class CWBufferMailbox : public CWMailbox {
public:
    explicit CWBufferMailbox(std::shared_ptr<CWBuffer> buffer) : buffer_(std::move(buffer)) {}
    std::optional<std::string> Read() override;
    bool Clear() override;
    bool WriteReady() override;
    bool WriteReadyIfEmpty() override;

private:
    std::shared_ptr<CWBuffer> buffer_;
};

class TCWSendThread;

// The variable that holds the running keying thread of one radio, or none.
// The channel thread starts, stops and retunes through it while the ending
// keying thread clears it, so every access is guarded.
class CWSendThreadSlot {
public:
    CWSendThreadSlot() = default;
    CWSendThreadSlot(const CWSendThreadSlot&) = delete;
    CWSendThreadSlot& operator=(const CWSendThreadSlot&) = delete;

    std::shared_ptr<TCWSendThread> Get() const;
    // Runs `start` and keeps the thread it returns, unless a thread is held
    // already (then nothing happens and the result is empty).
    std::shared_ptr<TCWSendThread>
    StartIfNone(const std::function<std::shared_ptr<TCWSendThread>()>& start);
    // Clears the slot when it still holds `thread` (the thread's own end).
    void Release(const TCWSendThread* thread);

private:
    mutable std::mutex lock_;
    std::shared_ptr<TCWSendThread> thread_;
};

class TCWSendThread : public platform::TThread {
public:
    // Keys `inCWData` for the radio whose variable is `slot`, at inCWSpeed
    // characters per minute with the dash length and the two gaps in dots.
    // Frees itself when it ends and then clears `slot`.
    TCWSendThread(CWSendThreadSlot& slot, CWLine& inCWData, std::shared_ptr<CWMailbox> mailbox,
                  CWClock& clock, std::int32_t inCWSpeed, double inDashLength,
                  double inDashDotDelay, double inLetterDelay);

    // Speed requested by the speed command; taken over at the next letter gap.
    std::atomic<std::int32_t> NewCWSpeed;
    // The ratios, brought into the ranges of the keyboard program's boxes.
    const double DashLength;
    const double DashDotDelay;
    const double LetterDelay;

    // Bounds of what is keyed, whatever a command or an in-band mark asks for:
    // the effective speed (after marks and '<'/'>' steps) in characters per
    // minute, and the ratios in dots. With them every element lasts between
    // 6 ms and 1 s, so a stop is carried out within one bounded element.
    static constexpr std::int32_t MinCWSpeed = 30;
    static constexpr std::int32_t MaxCWSpeed = 1000;
    static constexpr double MinDashLength = 3.0, MaxDashLength = 5.0;
    static constexpr double MinDashDotDelay = 1.0, MaxDashDotDelay = 3.0;
    static constexpr double MinLetterDelay = 2.0, MaxLetterDelay = 10.0;

    // An element or gap that starts more than this behind the timeline starts
    // a new timeline at its own start, so lateness stretches what came before
    // and never shortens what follows. Within it (the jitter of an edge that
    // came on time) the timeline is kept, so that the few microseconds each
    // edge costs do not add up to drift.
    static constexpr std::int64_t LateToleranceNs = 50000;

    // A stop ends a gap, a word pause or a silent dot within about this long:
    // they are slept in slices toward their deadline, the last one precise.
    static constexpr std::int64_t StopSliceNs = 5000000;

protected:
    void Execute() override;
    // Clears the radio's variable however the thread ends, also when a stop
    // came before the thread ran at all.
    void DoTerminate() override;

private:
    // Keys until the end mark (true) or a stop (false).
    bool Keying();
    void ChangeSpeed();
    void ReadChar();
    void RequestNextChar();
    char GetDashDot();
    void ReadyToRx();
    // An element: the line on for `ms`, then off. Once on, the element is
    // completed whatever comes; after a stop the line is not switched on.
    // False when the line failed: no gap follows.
    bool KeyElement(std::int32_t ms);
    // Switches the line; the interval that follows starts when the switch is
    // asked for, not when the port has carried it out. False when the port
    // refused it (LineFailed is set then).
    bool SwitchLine(bool on);
    void Gap();
    void SetSpeedFromMark();
    // An element's time with the line on: slept to its end whatever comes.
    void CWSleep(std::int32_t MSec);
    // Time with the line off (a gap, a word pause, a silent dot): a stop ends
    // it at once.
    void CWPause(std::int32_t MSec);
    // Starts an interval of MSec on the timeline; its deadline, or nothing
    // for an interval of no length.
    std::optional<std::int64_t> NextDeadline(std::int32_t MSec);
    // One millisecond of polling while there is nothing to key.
    void IdleSleep();
    // Starts a new timeline at `startNs` when that is later than the
    // tolerance allows.
    void CatchUp(std::int64_t startNs);

    CWSendThreadSlot& Slot;
    CWLine& CWData;
    std::shared_ptr<CWMailbox> Mailbox;
    CWClock& Clock;

    // Used by the keying thread alone once it runs.
    std::int32_t CWSpeed;
    std::string GetCharFromLog;
    std::string DecodeCharToTX;
    std::int32_t UpDownSpeed = 0;
    bool NoSpace = false;
    std::int32_t FDotLength = 0;
    std::int32_t FDashLength = 0;
    std::int32_t FDashDotDelay = 0;
    std::int32_t FLetterDelay = 0;
    // The deadline the last sleep ended at: the next one is measured from it.
    std::int64_t Deadline = 0;
    // When the line was last switched, until the interval after it begins.
    std::optional<std::int64_t> SwitchedAtNs;
    // Text was read that has not been answered with a request for more yet.
    bool RequestPending = false;
    // The port refused a switch: keying is over, nothing counts as keyed
    // after it, and no ready reply is written.
    bool LineFailed = false;
};

// The thread priority of a start command's priority code.
platform::TThreadPriority GetCWPriority(std::int32_t CWPriority);

// Starts keying `line` unless `slot` holds a keying thread already (then
// nothing changes and the result is empty); returns the thread started.
std::shared_ptr<TCWSendThread> StartCWSend(CWSendThreadSlot& slot, CWLine& line,
                                           std::shared_ptr<CWMailbox> mailbox, std::int32_t CWSpeed,
                                           double DashLength, double DashDotDelay,
                                           double LetterDelay, std::int32_t CWPriority,
                                           CWClock& clock = SystemCWClock());

// Stops the radio's keying thread and waits for its end: an element being
// keyed is completed, a gap is cut. With or without a thread the line is then
// switched off. False when the wait for the thread ended without its end (the
// waiting thread was told to quit).
bool StopCWSend(CWSendThreadSlot& slot, CWLine& line);

// The stop command: StopCWSend, then, once the thread has ended and the line
// has been switched off, the ready reply "(R" in the mailbox. The keyboard
// program takes that reply, read after it emptied the buffer and sent the
// stop, as "the line is off". A chunk written after that emptying (a new
// transmission that did not wait) is left as it is.
void StopCWSendAndReply(CWSendThreadSlot& slot, CWLine& line, CWMailbox& mailbox);

#include "server/CWSendThread.h"

#include "Utils/CWBuffer.h"
#include "Utils/Utils_Wait_Functions.h"
#include "platform/Timing.h"
#include "server/MorseCode.h"

#include <algorithm>
#include <cmath>
#include <exception>

namespace {

class SystemClock : public CWClock {
public:
    std::int64_t NowNs() override { return platform::MonotonicNs(); }
    void SleepUntilNs(std::int64_t deadlineNs, bool precise) override {
        if (precise)
            platform::SleepPreciselyUntilNs(deadlineNs);
        else
            platform::SleepUntilNs(deadlineNs);
    }
};

constexpr std::int64_t NsPerMs = 1000000;

// Milliseconds of `dots` dot lengths, rounded half to even (the ratios are
// bounded, so the result is small).
std::int32_t RoundMs(double dots) {
    return static_cast<std::int32_t>(std::nearbyint(dots));
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

} // namespace

CWClock& SystemCWClock() {
    static SystemClock clock;
    return clock;
}

std::optional<std::string> CWBufferMailbox::Read() {
    if (!buffer_)
        return std::nullopt;
    return buffer_->read(CWBuffer::ServerWaitMs);
}

bool CWBufferMailbox::Clear() {
    return buffer_ && buffer_->clear(CWBuffer::ServerWaitMs);
}

bool CWBufferMailbox::WriteReady() {
    return buffer_ && buffer_->writeReady(CWBuffer::ServerWaitMs);
}

bool CWBufferMailbox::WriteReadyIfEmpty() {
    return buffer_ && buffer_->writeReadyIfEmpty(CWBuffer::ServerWaitMs);
}

std::shared_ptr<TCWSendThread> CWSendThreadSlot::Get() const {
    std::lock_guard lock(lock_);
    return thread_;
}

std::shared_ptr<TCWSendThread>
CWSendThreadSlot::StartIfNone(const std::function<std::shared_ptr<TCWSendThread>()>& start) {
    // Held while the thread starts, so a stop cannot come between the test and the start.
    std::lock_guard lock(lock_);
    if (thread_)
        return nullptr;
    thread_ = start();
    return thread_;
}

void CWSendThreadSlot::Release(const TCWSendThread* thread) {
    std::lock_guard lock(lock_);
    if (thread_.get() == thread)
        thread_.reset();
}

TCWSendThread::TCWSendThread(CWSendThreadSlot& slot, CWLine& inCWData,
                             std::shared_ptr<CWMailbox> mailbox, CWClock& clock,
                             std::int32_t inCWSpeed, double inDashLength, double inDashDotDelay,
                             double inLetterDelay)
    : NewCWSpeed(inCWSpeed), DashLength(std::clamp(inDashLength, MinDashLength, MaxDashLength)),
      DashDotDelay(std::clamp(inDashDotDelay, MinDashDotDelay, MaxDashDotDelay)),
      LetterDelay(std::clamp(inLetterDelay, MinLetterDelay, MaxLetterDelay)), Slot(slot),
      CWData(inCWData), Mailbox(std::move(mailbox)), Clock(clock), CWSpeed(inCWSpeed) {
    FreeOnTerminate = true;
}

void TCWSendThread::Execute() {
    platform::TimerSlackGuard slack;
    std::exception_ptr error;
    bool endMark = false;
    try {
        if (CWData.BeginKeying())
            endMark = Keying();
    } catch (...) {
        error = std::current_exception();
    }
    // Every way out leaves the line off: end mark, stop, a failed rig
    // connection, a failed line and an exception alike (a failed line is
    // asked off once more: whatever of it still answers goes off).
    bool off = false;
    try {
        off = CWData.SetLevel(false);
    } catch (...) {
        if (!error)
            error = std::current_exception();
    }
    if (LineFailed) {
        try {
            CWData.KeyingFailed();
        } catch (...) {
            if (!error)
                error = std::current_exception();
        }
    }
    // The ready reply tells the keyboard program that keying is over and the
    // line is off, so it comes only once the line has been switched off.
    if (endMark && off) {
        try {
            ReadyToRx();
        } catch (...) {
            if (!error)
                error = std::current_exception();
        }
    }
    try {
        CWData.EndKeying();
    } catch (...) {
        if (!error)
            error = std::current_exception();
    }
    if (error)
        std::rethrow_exception(error); // reported by the thread's entry
}

void TCWSendThread::DoTerminate() {
    Slot.Release(this);
    TThread::DoTerminate();
}

bool TCWSendThread::Keying() {
    DecodeCharToTX.clear();
    UpDownSpeed = 0;
    NoSpace = false;
    ChangeSpeed();
    Deadline = Clock.NowNs();
    IdleSleep();
    bool idle = false;
    while (!Terminated() && !LineFailed) {
        if (DecodeCharToTX.empty()) {
            // A chunk that ended without an element to key (a trailing speed
            // mark) still owes its request for the next one; while that
            // request cannot be made the chunk is not read again.
            if (RequestPending)
                RequestNextChar();
            if (!RequestPending)
                ReadChar();
        }
        if (DecodeCharToTX.empty()) {
            // Text without anything to key asks for the next chunk at once,
            // or keying would wait for good on a buffer nobody empties.
            if (RequestPending)
                RequestNextChar();
            CatchUp(Clock.NowNs());
            IdleSleep();
            idle = true;
            continue;
        }
        if (idle) {
            // After idle polling the timeline starts anew at the first element.
            Deadline = Clock.NowNs();
            idle = false;
        }
        // Ask for the next chunk while the last element is still to be keyed,
        // so it can arrive during that element and its gap.
        if (DecodeCharToTX.size() == 1)
            RequestNextChar();
        const char e = GetDashDot();
        switch (e) {
        case '.':
            if (KeyElement(FDotLength))
                Gap();
            break;
        case '-':
            if (KeyElement(FDashLength))
                Gap();
            break;
        case CWBuffer::SilentDot:
            CWPause(FDotLength);
            Gap();
            break;
        case CWBuffer::JoinToggle:
            NoSpace = !NoSpace;
            Gap();
            break;
        case CWBuffer::WordPause:
            CWPause(FLetterDelay);
            break;
        case CWBuffer::SpeedUp:
            UpDownSpeed += CWBuffer::SpeedStepCpm;
            ChangeSpeed();
            break;
        case CWBuffer::SpeedDown:
            UpDownSpeed -= CWBuffer::SpeedStepCpm;
            ChangeSpeed();
            break;
        case CWBuffer::SpeedMark:
            SetSpeedFromMark();
            break;
        case CWBuffer::EndMark:
            return true;
        default:
            break;
        }
    }
    return false;
}

void TCWSendThread::ChangeSpeed() {
    const auto speed =
        std::clamp<std::int64_t>(std::int64_t{CWSpeed} + UpDownSpeed, MinCWSpeed, MaxCWSpeed);
    FDotLength = static_cast<std::int32_t>(6000 / speed);
    FDashLength = RoundMs(FDotLength * DashLength);
    FDashDotDelay = RoundMs(FDotLength * DashDotDelay);
    FLetterDelay = RoundMs(FDotLength * LetterDelay);
}

void TCWSendThread::ReadChar() {
    GetCharFromLog = Mailbox->Read().value_or(std::string());
    if (!GetCharFromLog.empty())
        RequestPending = true;
    // The server's own reply, left from an earlier transmission or stop, is no
    // text (the keyboard program never writes two characters to key in one
    // chunk): nothing is keyed, and emptying it asks for the first chunk.
    if (GetCharFromLog == CWBuffer::ReadyReply)
        return;
    for (std::size_t i = 0; i < GetCharFromLog.size(); ++i) {
        const char c = GetCharFromLog[i];
        switch (c) {
        case CWBuffer::EndMark:
        case CWBuffer::WordPause:
        case CWBuffer::SpeedUp:
        case CWBuffer::SpeedDown:
        case CWBuffer::SilentDot:
        case CWBuffer::JoinToggle:
            DecodeCharToTX += c;
            break;
        case CWBuffer::SpeedMark: {
            // The mark travels with its three characters (fewer at the end).
            const std::size_t n = std::min<std::size_t>(4, GetCharFromLog.size() - i);
            DecodeCharToTX.append(GetCharFromLog, i, n);
            i += n - 1;
            break;
        }
        default:
            DecodeCharToTX += CharToCode(c);
            break;
        }
    }
}

void TCWSendThread::RequestNextChar() {
    // A request that could not be made is made again before the buffer is
    // read again, so the same chunk is never keyed twice.
    if (Mailbox->Clear())
        RequestPending = false;
}

char TCWSendThread::GetDashDot() {
    if (DecodeCharToTX.empty())
        return '\0';
    const char e = DecodeCharToTX.front();
    DecodeCharToTX.erase(0, 1);
    return e;
}

void TCWSendThread::ReadyToRx() {
    Mailbox->WriteReady();
}

bool TCWSendThread::KeyElement(std::int32_t ms) {
    // Tested right before the switch: a stop that came while the element was
    // being read is obeyed before anything is keyed.
    if (Terminated())
        return true;
    // A line that did not go on keys no element: nothing is waited for.
    if (!SwitchLine(true))
        return false;
    CWSleep(ms);
    return SwitchLine(false);
}

bool TCWSendThread::SwitchLine(bool on) {
    // A port may take a while to carry a switch out (a USB adapter takes up to
    // a millisecond); it takes about as long at every edge, so the lengths
    // between edges stay whole, and that time is no lateness.
    SwitchedAtNs = Clock.NowNs();
    if (!CWData.SetLevel(on))
        LineFailed = true;
    return !LineFailed;
}

void TCWSendThread::Gap() {
    if (!DecodeCharToTX.empty() || NoSpace) {
        CWPause(FDashDotDelay); // inside a letter
        return;
    }
    CWPause(FLetterDelay); // end of a letter: a pending command speed applies from here
    const std::int32_t pending = NewCWSpeed.load();
    if (pending != CWSpeed) {
        CWSpeed = pending;
        ChangeSpeed();
    }
}

void TCWSendThread::SetSpeedFromMark() {
    if (DecodeCharToTX.size() < 3)
        return; // the characters left are taken one by one and ignored
    const std::string digits = DecodeCharToTX.substr(0, 3);
    DecodeCharToTX.erase(0, 3);
    // Anything but three digits is dropped with the mark: nothing is keyed for it.
    if (!std::all_of(digits.begin(), digits.end(), IsDigit))
        return;
    CWSpeed = (digits[0] - '0') * 100 + (digits[1] - '0') * 10 + (digits[2] - '0');
    NewCWSpeed.store(CWSpeed);
    ChangeSpeed();
}

std::optional<std::int64_t> TCWSendThread::NextDeadline(std::int32_t MSec) {
    // The interval starts at the switch just made, or now when there was none.
    const std::int64_t startNs = SwitchedAtNs ? *SwitchedAtNs : Clock.NowNs();
    SwitchedAtNs.reset();
    if (MSec <= 0)
        return std::nullopt;
    // Each interval ends a fixed time after the previous deadline, not after
    // "now": the time spent switching the line never adds up. An interval
    // that starts late (a stall, a late wake-up) still gets its whole length.
    CatchUp(startNs);
    Deadline += MSec * NsPerMs;
    return Deadline;
}

void TCWSendThread::CWSleep(std::int32_t MSec) {
    if (const auto deadline = NextDeadline(MSec))
        Clock.SleepUntilNs(*deadline, true);
}

void TCWSendThread::CWPause(std::int32_t MSec) {
    const auto deadline = NextDeadline(MSec);
    if (!deadline)
        return;
    // Slices end a whole slice before the deadline at the latest, so a late
    // wake-up from one never reaches into the next interval; the rest is the
    // same precise wait as an element's.
    const std::int64_t lastSliceEnd = *deadline - StopSliceNs;
    while (!Terminated()) {
        const std::int64_t now = Clock.NowNs();
        if (now >= lastSliceEnd) {
            Clock.SleepUntilNs(*deadline, true);
            return;
        }
        Clock.SleepUntilNs(std::min(now + StopSliceNs, lastSliceEnd), false);
    }
}

void TCWSendThread::IdleSleep() {
    Deadline += NsPerMs;
    Clock.SleepUntilNs(Deadline, false);
}

void TCWSendThread::CatchUp(std::int64_t startNs) {
    if (startNs - Deadline > LateToleranceNs)
        Deadline = startNs;
}

platform::TThreadPriority GetCWPriority(std::int32_t CWPriority) {
    switch (CWPriority) {
    case 0:
        return platform::TThreadPriority::tpNormal;
    case 1:
        return platform::TThreadPriority::tpHigher;
    case 2:
        return platform::TThreadPriority::tpHighest;
    default:
        return platform::TThreadPriority::tpTimeCritical;
    }
}

std::shared_ptr<TCWSendThread> StartCWSend(CWSendThreadSlot& slot, CWLine& line,
                                           std::shared_ptr<CWMailbox> mailbox, std::int32_t CWSpeed,
                                           double DashLength, double DashDotDelay,
                                           double LetterDelay, std::int32_t CWPriority,
                                           CWClock& clock) {
    return slot.StartIfNone([&] {
        auto thread = platform::TThread::Create<TCWSendThread>(true, slot, line, std::move(mailbox),
                                                               clock, CWSpeed, DashLength,
                                                               DashDotDelay, LetterDelay);
        thread->SetPriority(GetCWPriority(CWPriority));
        thread->Start();
        return thread;
    });
}

bool StopCWSend(CWSendThreadSlot& slot, CWLine& line) {
    // The thread stays in its variable until it has really ended (it clears
    // the variable itself as it ends, also when it was stopped before it began),
    // so a start or a second stop meanwhile sees it.
    bool ended = true;
    if (std::shared_ptr<TCWSendThread> thread = slot.Get()) {
        const std::shared_ptr<TCWSendThread> held = thread;
        WaitTerminateThread(thread, platform::INFINITE);
        ended = held->Finished();
    }
    line.SetLevel(false);
    return ended;
}

void StopCWSendAndReply(CWSendThreadSlot& slot, CWLine& line, CWMailbox& mailbox) {
    if (StopCWSend(slot, line))
        mailbox.WriteReadyIfEmpty();
}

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
    try {
        if (CWData.BeginKeying())
            Keying();
    } catch (...) {
        error = std::current_exception();
    }
    // Every way out leaves the line off: end mark, stop, a failed rig
    // connection and an exception alike.
    try {
        CWData.SetLevel(false);
    } catch (...) {
        if (!error)
            error = std::current_exception();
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

void TCWSendThread::Keying() {
    DecodeCharToTX.clear();
    UpDownSpeed = 0;
    NoSpace = false;
    ChangeSpeed();
    Deadline = Clock.NowNs();
    IdleSleep();
    bool idle = false;
    while (!Terminated()) {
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
            KeyElement(FDotLength);
            Gap();
            break;
        case '-':
            KeyElement(FDashLength);
            Gap();
            break;
        case CWBuffer::SilentDot:
            CWSleep(FDotLength);
            Gap();
            break;
        case CWBuffer::JoinToggle:
            NoSpace = !NoSpace;
            Gap();
            break;
        case CWBuffer::WordPause:
            CWSleep(FLetterDelay);
            break;
        case CWBuffer::SpeedUp:
            UpDownSpeed += 25;
            ChangeSpeed();
            break;
        case CWBuffer::SpeedDown:
            UpDownSpeed -= 25;
            ChangeSpeed();
            break;
        case CWBuffer::SpeedMark:
            SetSpeedFromMark();
            break;
        case CWBuffer::EndMark:
            ReadyToRx();
            return;
        default:
            break;
        }
    }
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

void TCWSendThread::KeyElement(std::int32_t ms) {
    SwitchLine(true);
    CWSleep(ms);
    SwitchLine(false);
}

void TCWSendThread::SwitchLine(bool on) {
    // A port may take a while to carry a switch out (a USB adapter takes up to
    // a millisecond); it takes about as long at every edge, so the lengths
    // between edges stay whole, and that time is no lateness.
    SwitchedAtNs = Clock.NowNs();
    CWData.SetLevel(on);
}

void TCWSendThread::Gap() {
    if (!DecodeCharToTX.empty() || NoSpace) {
        CWSleep(FDashDotDelay); // inside a letter
        return;
    }
    CWSleep(FLetterDelay); // end of a letter: a pending command speed applies from here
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

void TCWSendThread::CWSleep(std::int32_t MSec) {
    // The interval starts at the switch just made, or now when there was none.
    const std::int64_t startNs = SwitchedAtNs ? *SwitchedAtNs : Clock.NowNs();
    SwitchedAtNs.reset();
    if (MSec <= 0)
        return;
    // Each sleep ends a fixed time after the previous deadline, not after
    // "now": the time spent switching the line never adds up. An interval
    // that starts late (a stall, a late wake-up) still gets its whole length.
    CatchUp(startNs);
    Deadline += MSec * NsPerMs;
    Clock.SleepUntilNs(Deadline, true);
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

void StopCWSend(CWSendThreadSlot& slot, CWLine& line) {
    // The thread stays in its variable until it has really ended (it clears
    // the variable itself as it ends, also when it was stopped before it began),
    // so a start or a second stop meanwhile sees it.
    if (std::shared_ptr<TCWSendThread> thread = slot.Get())
        WaitTerminateThread(thread, platform::INFINITE);
    line.SetLevel(false);
}

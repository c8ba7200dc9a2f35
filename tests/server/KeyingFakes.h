#pragma once
// Seams for the keying thread's tests: a clock that jumps to every deadline at
// once (with actions due at given times), a line that records its switching,
// and a keyboard side that puts the next chunk into the buffer as soon as the
// keying thread empties it.

#include "server/CWSendThread.h"

#include <algorithm>
#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace keyingtest {

constexpr std::int64_t kMs = 1000000;

class FakeClock : public CWClock {
public:
    std::int64_t NowNs() override {
        std::lock_guard lock(lock_);
        return now_;
    }
    void SleepUntilNs(std::int64_t deadlineNs, bool) override {
        if (realPause.count() > 0)
            std::this_thread::sleep_for(realPause);
        if (deadlineNs > kRunawayNs) {
            // A keying thread that never gets anywhere: stop it instead of hanging the test.
            ranAway = true;
            platform::TThread::Current()->Terminate();
        }
        for (;;) {
            std::function<void()> action;
            {
                std::lock_guard lock(lock_);
                const auto next = actions_.begin();
                if (next == actions_.end() || next->first > deadlineNs) {
                    now_ = std::max(now_, deadlineNs);
                    return;
                }
                now_ = std::max(now_, next->first);
                action = std::move(next->second);
                actions_.erase(next);
            }
            action();
        }
    }
    // The process stalls (stopped and continued): time moves on to `toNs`
    // while the keying thread stands still. Called from an action.
    void Stall(std::int64_t toNs) {
        std::lock_guard lock(lock_);
        now_ = std::max(now_, toNs);
    }
    // Runs `action` on the sleeping thread once the clock passes `atNs`.
    void At(std::int64_t atNs, std::function<void()> action) {
        std::lock_guard lock(lock_);
        actions_.emplace(atNs, std::move(action));
    }

    // Real time each sleep takes, for keying against another process.
    std::chrono::microseconds realPause{0};
    bool ranAway = false;
    static constexpr std::int64_t kRunawayNs = 3600 * 1000 * kMs;

private:
    std::mutex lock_;
    std::int64_t now_ = 0;
    std::multimap<std::int64_t, std::function<void()>> actions_;
};

class RecordingLine : public CWLine {
public:
    explicit RecordingLine(CWClock& clock) : clock_(clock) {}

    struct Switch {
        std::int64_t at;
        bool on;
    };

    bool BeginKeying() override {
        std::lock_guard lock(lock_);
        ++begins;
        return beginResult;
    }
    void EndKeying() override {
        std::lock_guard lock(lock_);
        ++ends;
        endAt = clock_.NowNs();
    }
    bool SetLevel(bool on) override {
        bool took = true;
        {
            std::lock_guard lock(lock_);
            switches.push_back({clock_.NowNs(), on});
            if (on && throwOnOn)
                throw std::runtime_error("the rig refused the port bit");
            took = failFrom < 0 || static_cast<int>(switches.size()) <= failFrom;
        }
        if (onSwitch)
            onSwitch();
        return took;
    }
    void KeyingFailed() override {
        std::lock_guard lock(lock_);
        ++failures;
    }
    bool IsOn() {
        std::lock_guard lock(lock_);
        return !switches.empty() && switches.back().on;
    }

    // The line's course from `fromNs` to `toNs` as "+on -off" milliseconds;
    // repeated switching to the same level does not split a span.
    std::string Waveform(std::int64_t fromNs, std::int64_t toNs) {
        std::lock_guard lock(lock_);
        std::string out;
        bool level = false;
        std::int64_t since = fromNs;
        const auto span = [&](std::int64_t until) {
            if (until > since)
                out += std::string(out.empty() ? "" : " ") + (level ? "+" : "-") +
                       std::to_string((until - since) / kMs);
            since = until;
        };
        for (const Switch& s : switches)
            if (s.on != level) {
                span(s.at);
                level = s.on;
            }
        span(toNs);
        return out;
    }
    // The elements only: from the first switch on to the end of the last element.
    std::string Elements() {
        std::int64_t first = -1, last = -1;
        {
            std::lock_guard lock(lock_);
            bool level = false;
            for (const Switch& s : switches) {
                if (s.on && first < 0)
                    first = s.at;
                if (level && !s.on)
                    last = s.at;
                level = s.on;
            }
        }
        return first < 0 ? std::string() : Waveform(first, last);
    }

    std::vector<Switch> switches;
    int begins = 0;
    int ends = 0;
    int failures = 0;
    std::int64_t endAt = -1;
    bool beginResult = true;
    bool throwOnOn = false;
    // The port refuses every switch after the first failFrom (-1: never).
    int failFrom = -1;
    // Runs after each switch is recorded (a port that takes its time).
    std::function<void()> onSwitch;

private:
    CWClock& clock_;
    std::mutex lock_;
};

// The keyboard program's side, infinitely quick: the next chunk is in the
// buffer as soon as the keying thread empties it.
class ScriptedKeyboard : public CWMailbox {
public:
    ScriptedKeyboard(CWClock& clock, std::deque<std::string> chunks)
        : clock_(clock), chunks_(std::move(chunks)) {
        NextChunk();
    }
    std::optional<std::string> Read() override {
        std::lock_guard lock(lock_);
        ++reads;
        return buffer;
    }
    bool Clear() override {
        {
            std::lock_guard lock(lock_);
            if (failClears > 0) {
                --failClears; // the mutex wait timed out: the chunk stays
                return false;
            }
            NextChunk();
        }
        if (onClear)
            onClear();
        return true;
    }
    bool WriteReadyIfEmpty() override {
        {
            std::lock_guard lock(lock_);
            if (!buffer.empty() && buffer != "(R")
                return false;
        }
        return WriteReady();
    }
    bool WriteReady() override {
        {
            std::lock_guard lock(lock_);
            buffer = "(R";
            replyAt = clock_.NowNs();
            ++replies;
        }
        if (onReady)
            onReady();
        return true;
    }

    std::string buffer;
    int failClears = 0;
    int reads = 0;
    int replies = 0;
    std::int64_t replyAt = -1;
    // Run after each request for the next chunk and after each reply.
    std::function<void()> onClear;
    std::function<void()> onReady;

private:
    void NextChunk() {
        buffer.clear();
        if (!chunks_.empty()) {
            buffer = chunks_.front();
            chunks_.pop_front();
        }
    }

    CWClock& clock_;
    std::deque<std::string> chunks_;
    std::mutex lock_;
};

} // namespace keyingtest

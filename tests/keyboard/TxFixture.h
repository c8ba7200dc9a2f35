#pragma once
// The TX state and the send thread without a window: a stand-in main form
// with one send window, a link over a real character buffer whose accesses
// can be made to time out, the PTT line on a parallel-port pin of the
// in-memory driver, and the keying server played on the main thread.

#include "harness/TestSupport.h"
#include "tests/controls/TestEditMox.h"
#include "tests/support/BufferHolder.h"

#include "Utils/CWBuffer.h"
#include "Utils/Utils_Wait_Functions.h"
#include "keyboard/core/GetCharThread.h"
#include "keyboard/core/SendLink.h"
#include "keyboard/core/TxState.h"

#include <QString>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <dlfcn.h>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace txtest {

// What the link got (a command line, "clear" for the buffer emptied, "(R"
// for the ready reply read), with the PTT line's level at that moment.
struct Command {
    std::string line;
    bool ptt;
    bool operator==(const Command&) const = default;
};

inline std::ostream& operator<<(std::ostream& os, const Command& c) {
    return os << '"' << c.line << '"' << (c.ptt ? " (PTT on)" : " (PTT off)");
}

inline const std::string Cleared = "clear";
inline const std::string ReplyRead(CWBuffer::ReadyReply);
// The view switched the CW line off without the keying server.
inline const std::string LineOffHere = "CW line off here";

// The link as the keyboard program's, over a real character buffer. It
// answers "STOPCW1" with "(R" in the buffer, as the keying server does once
// its line is off, unless told not to confirm; told to hang, it takes the
// buffer for good on "STOPCW1" instead, as a server that stops in the middle
// of a buffer access does, or right after its "(R" has been read. A command
// line goes through a named mutex as the channel's do: one held elsewhere
// (ChannelMutex) keeps the line from going out.
class FakeLink final : public TSendLink {
public:
    explicit FakeLink(const std::string& id, std::function<bool()> ptt)
        : Id(id), Buffer(id), Channel(ChannelMutex()), Ptt(std::move(ptt)) {}

    void SendCommandToKeymoxsvc(const std::string& command) override {
        SendCommandToKeymoxsvc(command, 1000);
    }
    // Noted once tried, whether it went out or not.
    bool SendCommandToKeymoxsvc(const std::string& command, std::uint32_t TimeoutMs) override {
        {
            const platform::NamedMutexLock lock(Channel, TimeoutMs);
            Note(command);
            if (!lock.owned())
                return false;
        }
        if (command == "STOPCW1" && HangsOnStop)
            Holder = std::make_unique<BufferHolder>(Id);
        else if (command == "STOPCW1" && ConfirmsStop)
            Buffer.writeReady(CWBuffer::ServerWaitMs);
        return true;
    }
    // The channel's mutex, for a MutexHolder.
    std::string ChannelMutex() const { return Id + ".Channel"; }
    std::optional<std::string> KeymoxsvcReadFromMapFile() override {
        return KeymoxsvcReadFromMapFile(CWBuffer::KeyboardWaitMs);
    }
    std::optional<std::string> KeymoxsvcReadFromMapFile(std::uint32_t TimeoutMs) override {
        std::optional<std::string> text = Buffer.read(TimeoutMs);
        // The mutex wait timing out while the server still holds a chunk.
        if (text && !text->empty() && SkipReadsWhileHeld > 0) {
            --SkipReadsWhileHeld;
            return std::nullopt;
        }
        if (text == ReplyRead) {
            Note(ReplyRead);
            if (HangsAfterReply && !Holder)
                Holder = std::make_unique<BufferHolder>(Id);
        }
        return text;
    }
    bool KeymoxsvcWriteToMapFile(std::string_view text) override {
        return KeymoxsvcWriteToMapFile(text, CWBuffer::KeyboardWaitMs);
    }
    bool KeymoxsvcWriteToMapFile(std::string_view text, std::uint32_t TimeoutMs) override {
        if (SkipWrites > 0) {
            --SkipWrites;
            return false;
        }
        return Buffer.write(text, TimeoutMs);
    }
    bool ClearTXBuffer() override { return ClearTXBuffer(CWBuffer::KeyboardWaitMs); }
    bool ClearTXBuffer(std::uint32_t TimeoutMs) override {
        Note(Cleared);
        return Buffer.clear(TimeoutMs);
    }
    bool KeymoxsvcGone() override { return Gone; }
    platform::ProcessActivity KeymoxsvcActivity() override {
        return Gone ? platform::ProcessActivity::Gone : Activity.load();
    }

    // Everything in the order it happened.
    std::vector<Command> Events() const {
        std::lock_guard lock(Lock);
        return Events_;
    }
    // The command lines only.
    std::vector<Command> Commands() const {
        std::vector<Command> commands;
        for (const Command& c : Events())
            if (c.line != Cleared && c.line != ReplyRead)
                commands.push_back(c);
        return commands;
    }
    std::vector<std::string> Lines() const {
        std::vector<std::string> lines;
        for (const Command& c : Commands())
            lines.push_back(c.line);
        return lines;
    }

    void Note(const std::string& what) {
        std::lock_guard lock(Lock);
        Events_.push_back({what, Ptt()});
    }

    const std::string Id;
    CWBuffer Buffer;
    std::atomic<int> SkipReadsWhileHeld{0};
    std::atomic<int> SkipWrites{0};
    std::atomic<bool> ConfirmsStop{true};
    std::atomic<bool> HangsOnStop{false};
    std::atomic<bool> HangsAfterReply{false};
    std::atomic<bool> Gone{false};
    // What the server's process is doing while it is not gone.
    std::atomic<platform::ProcessActivity> Activity{platform::ProcessActivity::Running};
    // The buffer held since a stop, while HangsOnStop or HangsAfterReply;
    // the test lets it go.
    std::unique_ptr<BufferHolder> Holder;

private:
    platform::NamedMutex Channel;
    std::function<bool()> Ptt;
    mutable std::mutex Lock;
    std::vector<Command> Events_;
};

// The main form as the TX state sees it: its send window (or the type
// window's, while one is set), a speed box of 30 to 800.
class FakeView final : public TTxView {
public:
    EditMoxModel& GetCurrentTxWindow() override {
        return TypeWindow != nullptr ? *TypeWindow : Window;
    }
    int CurrentSpeed() override { return Speed; }
    void SetSpeedEditValue(int Value) override { Speed = std::clamp(Value, 30, 800); }
    double DashLength() override { return 3.25; }
    double DashDotDelay() override { return 1.0; }
    double LetterDelay() override { return 3.0; }
    bool Short0() override { return Short0Checked; }
    int NumberStyle() override { return 3; }
    bool ClearNothingTransmit() override { return NothingToTransmit; }
    TColor SendTextColor() override {
        if (OnMarkForward)
            OnMarkForward();
        return clSilver;
    }
    std::uint32_t TXDelay() override { return TXDelayMs; }
    std::uint32_t RXDelay() override { return RXDelayMs; }
    bool TypeWindowOpen() override { return false; }
    bool AutoCQ() override { return false; }
    bool ClearSentTextAfterRX() override { return ClearAfterRX; }
    bool KeyingPortAway() override { return PortAway; }
    void EnableAutoCQTimer() override {}
    void DisableAutoStartCWTimer() override {}
    void ShowTxOn(bool On) override { TxShown.push_back(On); }
    void ShowPause(bool Down) override { PauseShown = Down; }
    bool TuneDown() override { return Tune; }
    void SetTuneDown(bool Down) override { Tune = Down; }
    void StopNotConfirmed() override {
        if (OnStopNotConfirmed)
            OnStopNotConfirmed();
    }

    TestEditMox Window;
    EditMoxModel* TypeWindow = nullptr;
    int Speed = 100;
    bool Short0Checked = false;
    bool NothingToTransmit = false;
    std::uint32_t TXDelayMs = 0;
    std::uint32_t RXDelayMs = 0;
    std::vector<bool> TxShown;
    bool PauseShown = false;
    bool Tune = false;
    // The option "After switch to RX", and the keying port out of the keying
    // server's hands.
    bool ClearAfterRX = false;
    bool PortAway = false;
    // Called whenever the sent mark moves forward (the recolouring asks for the colour).
    std::function<void()> OnMarkForward;
    // Called when no keying server confirmed a stop.
    std::function<void()> OnStopNotConfirmed;
};

// PTT on pin 2 of LPT1 (bit 0 of the data register) of the in-memory driver.
class MemoryPort {
public:
    MemoryPort() {
        SetInpOutLibraryPath(INPOUT_MEMORY);
        module = dlopen(INPOUT_MEMORY, RTLD_NOW);
        inp = reinterpret_cast<Inp32>(dlsym(module, "Inp32"));
        data.NumberRadio = 1;
        data.PortType = cwpttLPTPort;
        data.PortName = "LPT1";
        data.ControlPin = 2;
        OpenPort(data);
    }
    ~MemoryPort() {
        ClosePort(data);
        SetInpOutLibraryPath("");
        if (module != nullptr)
            dlclose(module);
    }
    bool On() const { return inp != nullptr && (inp(0x378) & 1) != 0; }

    TCWPTTData data;

private:
    using Inp32 = std::uint8_t (*)(std::uint16_t);
    void* module = nullptr;
    Inp32 inp = nullptr;
};

class TxFixture : public ::testing::Test {
protected:
    TxFixture()
        : link(id, [this] { return port.On(); }), keyer(id), tx(view, link, port.data, afterRX) {
        view.OnStopNotConfirmed = [this] { link.Note(LineOffHere); };
    }

    void TearDown() override {
        tx.SetTxOn(false);
        EXPECT_FALSE(port.On()) << "PTT left on";
    }

    void SetText(const QString& text) { view.Window.SetText(text); }

    // Plays the keying server on the main thread, serving the send thread's
    // synchronized calls meanwhile: takes every chunk the thread writes, notes
    // it with the sent mark at that moment, and replies "(R" after the end
    // mark. After each chunk, afterChunk(count) may act. Runs until TX is off
    // (or, with untilChunks, until that many chunks came). False on time-out.
    bool Key(const std::function<void(std::size_t)>& afterChunk = {}, std::size_t untilChunks = 0,
             std::uint32_t timeoutMs = 20000) {
        return WaitForCondition(timeoutMs, [&] {
            if (!tx.TxOn() && !tx.GetCharThread())
                return true;
            if (untilChunks > 0 && chunks.size() >= untilChunks)
                return true;
            // The server reads the buffer only once its keying was started.
            if (!KeyingStarted())
                return false;
            const std::optional<std::string> text = keyer.read(CWBuffer::ServerWaitMs);
            // "(R" is the server's own reply, never a chunk.
            if (!text || text->empty() || *text == CWBuffer::ReadyReply)
                return false;
            chunks.push_back(*text);
            marks.push_back(tx.TxPosition());
            if (text->find(CWBuffer::EndMark) != std::string::npos) {
                keyer.writeReady(CWBuffer::ServerWaitMs);
                replied = true;
            } else {
                keyer.clear(CWBuffer::ServerWaitMs);
            }
            if (afterChunk)
                afterChunk(chunks.size());
            return false;
        });
    }

    bool KeyingStarted() const {
        const std::vector<std::string> lines = link.Lines();
        return std::any_of(lines.begin(), lines.end(),
                           [](const std::string& l) { return l.starts_with("STARTCW1#"); });
    }

    const std::string id = testsupport::UniqueName("txstate");
    MemoryPort port;
    FakeView view;
    FakeLink link;
    CWBuffer keyer; // the keying server's handle of the buffer
    TMacrosAfterRX afterRX;
    TTxState tx;
    std::vector<std::string> chunks;
    std::vector<int> marks;
    bool replied = false;
};

inline const std::string StartLine = "STARTCW1#01000325010003001";

} // namespace txtest

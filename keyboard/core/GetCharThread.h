#pragma once
// The send thread: while TX is on it starts the keying server's keying, then
// feeds it the current send window one letter at a time through the character
// buffer, turning the macros and special characters it meets into in-band
// controls, and ends the transmission with the end mark and the stop command.
// Everything that touches a window (the fetch) runs on the main thread through
// Synchronize; the thread itself only polls the buffer and sends commands.
// Tune's thread sends no text at all: it only ends with the same stop.
//
// Self-freeing and created suspended by the TX state, which starts it. Its end
// (on the main thread) forgets it in the TX state, waits the RX delay and
// switches TX off.

#include "keyboard/core/KeyingProgress.h"
#include "platform/Thread.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class EditMoxModel;
class TSendLink;
class TTxState;
struct TTakenCommand;

// The cut-number form of a digit: see the table in the .cpp. Characters other
// than "0" to "9", and styles other than 1 to 9, pass unchanged.
char ConvertNumberByStyle(char Ch, std::uint16_t Style, bool IsLeading);

// What a send thread keys: the current send window's text, or only Tune's
// steady carrier, which the keying server holds on by hand ("CW_ON1"). A
// carrier thread sends no start command and never fetches, so the text in
// the window stays unsent and unmarked, for TX afterwards.
enum class TSendKind { Text, Carrier };

class TGetCharThread : public platform::TThread {
public:
    explicit TGetCharThread(TTxState& inCWForm, TSendKind Kind = TSendKind::Text);
    // Out of line, where the commands taken are a complete type: this header
    // stays free of Qt for the harness.
    ~TGetCharThread() override;

    // Ends the transmission at the next empty buffer, a carrier at once (any
    // thread).
    void Pause() { DoPause.store(true); }

    // The fetch, on the main thread: puts the next chunk into CharsToSend —
    // controls up to and including one character to key, or up to the end
    // mark, or up to the end of the text — and marks it as sent.
    void GetCharsFromTxWindow();
    // The character at RequestCharPos of the current send window, macros
    // there resolved; 0 at the end of the text (or before a "[" not closed yet).
    // Characters that have no place in the buffer (control characters other
    // than line breaks, and those Windows-1251 cannot carry) are passed over
    // and count as sent.
    char GetNextChar();
    const std::string& Chunk() const { return CharsToSend; }

    // The start command: speed and ratios of the boxes, radio 1, priority 1.
    std::string StartCommand() const;

    // How long the end of a transmission waits for the keying server to
    // confirm that its line is off; without the confirmation the main form
    // switches the line off itself (TTxView::StopNotConfirmed) before PTT.
    static constexpr std::uint32_t StopConfirmMs = 1500;
    // How long one look at the character buffer waits for it: a server holds
    // it for moments only, and one that holds it longer is looked at (it
    // may hang) between the looks.
    static constexpr std::uint32_t LookWaitMs = 50;

protected:
    void Execute() override;
    // A thread stopped before it ran still stops the keying: Tune may have
    // keyed the line with no text sent, and its release waits for the
    // confirmation like any other way out.
    void DoTerminate() override;

private:
    // Start command, chunks until the end mark, and the wait for the server's
    // reply; for a carrier, only the wait for its end. Ends early, with Hung
    // set, when the server hangs while it holds a chunk.
    void SendLoop();
    // The buffer looked at: a chunk taken, or the end confirmed, is noted.
    // Nothing when the buffer could not be had.
    std::optional<std::string> LookAtBuffer();
    // The server holds something and shows no progress (TKeyingProgress).
    bool KeymoxsvcHangs();
    // Tune: waits, sending nothing, until TX goes off or a pause ends it.
    void HoldCarrier();
    // Tune's carrier off, the stop command, the keying server's
    // confirmation waited for, and the buffer emptied, all within
    // StopConfirmMs from the start of the stop. When any of it runs out (or
    // the server hangs, which is not asked at all) the line is switched off
    // without the server, and the letters it had not keyed whole go back to
    // unsent.
    void StopKeying();
    // Polls for the confirmation "(R"; false when none came by Deadline (on
    // the tick count) or no keying server is left to give one.
    bool WaitStopConfirmed(std::uint64_t Deadline);
    // Milliseconds from now to Deadline, 0 once it has passed.
    static std::uint32_t MsLeft(std::uint64_t Deadline);

    // Every wait on the keying server from TX on counts against one bound,
    // StopConfirmMs from the moment it stopped answering: the start of the
    // first wait it has not answered since. Waiting starts that moment when
    // none is running, and gives the milliseconds left of its bound;
    // Answered ends it.
    std::uint32_t WaitLeft();
    void Answered() { SilentSince = 0; }
    // Runs Try (an access to the server that waits at most the milliseconds
    // it is given) in short slices until it succeeds, the server's bound has
    // passed (Hung is then set) or the thread is terminated: a stop cuts the
    // wait short, and the stop's own waits go on within the same bound.
    template <class Access> bool Ask(Access Try);
    // Nothing went into the buffer or the channel within the bound: the server hangs.
    bool SilentTooLong();
    // Writes a chunk into the buffer, again and again while the access is
    // skipped, and notes it; false when the thread was terminated first or
    // the server hangs.
    bool WriteChunk(const std::string& Chunk);
    void AddOrdinaryChar(char Ch);
    void ApplySpeedChange(int& Step);
    void EndOfThread();

    TTxState& CWForm;
    TSendLink& Link;
    const TSendKind Kind;
    std::string CharsToSend;
    bool IsNextCharLeading = true;
    bool SetNumberStyle = false;
    int RequestCharPos = 1;
    std::atomic<bool> DoPause{false};
    // The stop has been sent (and its confirmation waited for).
    bool Stopped = false;
    // The keying server hangs: it is not asked to stop.
    bool Hung = false;
    // The start of the wait the server has not answered yet (tick count); 0: none.
    std::uint64_t SilentSince = 0;
    int SetSpeed = 0;
    // A window the text came from in this transmission: where the last
    // fetch left its sent mark, and the commands taken out of its text.
    struct TSentWindow {
        EditMoxModel* Window;
        int Mark;
        std::vector<TTakenCommand> Taken;
    };
    // W's entry, added when W gave nothing yet (main thread).
    TSentWindow& SentFrom(EditMoxModel& W);
    // Tells the TX state what goes back to unsent (main thread).
    void UnsendNotKeyedWhole();

    // The window the text comes from, the text positions of the last fetch
    // and the keying's timing then (set on the main thread).
    EditMoxModel* Window = nullptr;
    int FetchFrom = 0;
    int FetchTo = 0;
    TKeyingProgress::TTiming Timing;
    TKeyingProgress Progress;
    std::vector<TSentWindow> Sent;
};

#pragma once
// The main form's TX state without its window: the PTT line around every
// transmission, the TX delay, the send thread's lifecycle, the pause, the sent
// mark of the current send window with the recolouring of sent text, the
// actions after RX, and Tune. The form's handlers delegate to it; tests drive
// it with a stand-in form. Main thread only: the send thread reaches it
// through synchronized calls.

#include "keyboard/core/SendLink.h"
#include "keyboard/core/TxView.h"
#include "ports/PortMox.h"

#include <QString>

#include <bitset>
#include <cstddef>
#include <memory>
#include <vector>

class EditMoxModel;
class TGetCharThread;
enum class TSendKind;

// Actions due after switching to RX; member 0: clear the sent text.
using TMacrosAfterRX = std::bitset<8>;
inline constexpr std::size_t marClearSentText = 0;

// An in-text command that the fetch took out of a send window: at Position
// (0-based), Written, as the operator wrote it ("[RX]", "[SETSPEED:120]",
// "[MYCALL]"), gave way to Left (a name sent as text, or nothing).
struct TTakenCommand {
    int Position;
    QString Written;
    QString Left;
    // It asked for the sent text to be cleared after RX, which was not due before.
    bool SetClear;
};

class TTxState {
public:
    // PTTData is the PTT port's record; it switches nothing while no port is
    // open. MacrosAfterRX is the form's set of actions due after RX.
    TTxState(TTxView& View, TSendLink& Link, TCWPTTData& PTTData, TMacrosAfterRX& MacrosAfterRX);
    // Switches TX off when it is still on (view, link and PTT record must
    // still be there).
    ~TTxState();
    TTxState(const TTxState&) = delete;
    TTxState& operator=(const TTxState&) = delete;

    TTxView& View() { return FView; }
    TSendLink& Link() { return FLink; }

    // On: pause cleared, PTT on, the TX delay waited, a send thread started
    // when none runs, the TX button shows TX; nothing at all without a keying
    // server (none started, or the last one ended), nor while the keying
    // port is not in its hands (TTxView::KeyingPortAway), nor while Tune
    // holds TX for its carrier (the text waits, a pause kept, for TX after
    // Tune). Off: Tune's carrier off, the send thread ended (its synchronized
    // calls are served meanwhile; it ends once the keying server has
    // confirmed that the CW line is off, or once the view has switched the
    // line off without a confirmation), only then PTT off, the letters the
    // server had not keyed whole unsent again (UnsendFrom), the Tune button
    // released, the TX button shows RX, the after-RX actions unless the type
    // window runs them, the carrier ended (it sent no text) or letters went
    // back to unsent. Each runs whole every time, also when TX is already in
    // that state.
    bool TxOn() const { return FTxOn; }
    void SetTxOn(bool Value);
    // Switches TX off, as above, while TX is on or a send thread still runs.
    void EndTx();

    bool Pause() const { return FPause; }
    void SetPause(bool Value);

    // The sent mark: the number of characters of the current send window that
    // have been sent. Moving it recolours the characters between the old and
    // the new mark; 0 or less clears the window.
    int TxPosition();
    void SetTxPosition(int Value);

    // Asks the send thread to end the transmission once the keying server has
    // keyed what it holds; the rest of the text stays unsent.
    void TxPause();
    // Shows the TX state on the TX button, and runs the after-RX actions in RX.
    void TxOnChangeProc();
    // Nothing while paused; else the sent text is cleared when asked for,
    // the actions forgotten, and auto CQ resumed when on.
    void DoAfterRX();
    // A click into the main send window at CaretPosition: while paused, the
    // sent mark moves there (to 0: all is sent again); the window is never
    // cleared by it.
    void TxWindowClick(int CaretPosition);
    // The Tune toggle: from RX, TX on with a send thread that keys no text,
    // and the CW line keyed on: one steady carrier, the send window's text
    // left unsent (a pause kept). Pressed again, the line off and TX off, as
    // on every way out. Refused while TX is on for sending (the operator ends
    // that first), without a keying server, and while the keying port is not
    // in its hands (as TX is: PTT must not rise with nobody to key).
    void ButtonTuneClick();
    // Replaces the current window's text by S and keeps the sent mark.
    void SetTxWindowTextOverride(const QString& S);

    // The keying server did not confirm the end of keying: the text of
    // Window (the current send window, or the main one when the type window
    // opened meanwhile) from Position on was not keyed whole. Once PTT is
    // off, the sent mark goes back there (never forward), and the commands
    // the fetch took out of the text from there on (Taken, in the order
    // taken) go back in their places, byte for byte, so that TX sends it
    // again as the operator wrote it, an [RX] ending it. Mark is where the
    // last fetch left Window's sent mark: when it stands elsewhere now (the
    // window was cleared), the commands have no place in it any more. The
    // caret keeps its place in the text; what was typed after the end stays
    // after the commands that come back.
    //
    // A window named twice in one end was cleared between the two chunks:
    // the first Position is in the text it held before, the second in the
    // text put in after. Text the operator cleared stays cleared; what
    // "Nothing to transmit" cleared in this transmission comes back, before
    // the text typed since, as far as the keying server had not keyed it
    // whole (the clear is undone, that text's sent letters shown as sent).
    void UnsendFrom(EditMoxModel& Window, int Position, int Mark, std::vector<TTakenCommand> Taken);
    // Letters (or the commands after them) went back to unsent since this
    // was last asked: true once, for telling the operator. Until TX goes on
    // again no after-RX action runs.
    bool TakeUnsentAgain();

    // Actions due after switching to RX; the send thread adds to them.
    TMacrosAfterRX& MacrosAfterRX;

    // The running send thread, or nothing.
    const std::shared_ptr<TGetCharThread>& GetCharThread() const { return FGetCharThread; }
    // The send thread's end, on the main thread: forgets the thread when it is
    // the one held.
    void SendThreadEnded(const TGetCharThread* Thread);

private:
    // TX on, the pause left alone: PTT on, the TX delay, a send thread of
    // that kind when none runs, the TX button.
    void SwitchTxOn(TSendKind Kind);
    // Moves the sent mark of W to Value (kept within its text) and recolours
    // the characters between the old and the new mark.
    void MoveTxMark(EditMoxModel& W, int Value);

    // Moves the sent marks back, and puts the commands back, as UnsendFrom asked.
    void ApplyUnsend();
    struct TUnsend {
        EditMoxModel* Window;
        int Position;
        int Mark;
        std::vector<TTakenCommand> Taken;
    };
    // True when anything went back.
    bool Unsend(const TUnsend& What);
    // The same for a window's entries (After: the second, of the text put in
    // after a clear), with the texts "Nothing to transmit" cleared from it.
    bool Unsend(const TUnsend& What, const TUnsend* After, const std::vector<QString>& Cleared);
    // Puts the commands taken from From on back into Text, the last taken
    // first, the caret following; true when any went back.
    bool PutBack(QString& Text, int& Caret, int From, const std::vector<TTakenCommand>& Taken);
    // Text "Nothing to transmit" cleared from a window during the
    // transmission, as it stood: the last two of each window.
    struct TCleared {
        EditMoxModel* Window;
        QString Text;
    };
    std::vector<TCleared> FCleared;

    TTxView& FView;
    TSendLink& FLink;
    TCWPTTData& FPTTData;
    bool FTxOn = false;
    bool FPause = false;
    // Tune's carrier is being ended: nothing was sent, nothing is done after RX.
    bool FCarrierEnding = false;
    // What UnsendFrom asked for, per window.
    std::vector<TUnsend> FUnsend;
    // Letters went back to unsent in the transmission that ended last, and
    // the operator is still to be told.
    bool FUnsentAgain = false;
    bool FUnsentToTell = false;
    std::shared_ptr<TGetCharThread> FGetCharThread;
};

#pragma once
// What the TX state and the send thread need of the main form: the current
// send window and speed box, the ratio boxes, the menu options and delays they
// read, and the buttons that show the TX state. The main form implements it;
// tests put a stand-in in its place. Called on the main thread only.

#include "Utils/Colors.h"

#include <cstdint>

class EditMoxModel;

class TTxView {
public:
    virtual ~TTxView() = default;

    // The type window's editor while the type window is open, else the main one.
    virtual EditMoxModel& GetCurrentTxWindow() = 0;
    // The current speed box's value in characters per minute.
    virtual int CurrentSpeed() = 0;
    // Gives the current speed box a value, kept within the box's bounds,
    // without running its change handler (no speed command goes out).
    virtual void SetSpeedEditValue(int Value) = 0;
    // The main form's ratio boxes, in dots.
    virtual double DashLength() = 0;
    virtual double DashDotDelay() = 0;
    virtual double LetterDelay() = 0;
    // The option "Short "0"": a plain "0" is sent as "T".
    virtual bool Short0() = 0;
    // The cut-number style used between "{" and "}" (3: every "0" as "T").
    virtual int NumberStyle() = 0;
    // The option "Nothing to transmit": the window is cleared once all is sent.
    virtual bool ClearNothingTransmit() = 0;
    // Font colour of sent text.
    virtual TColor SendTextColor() = 0;
    // Milliseconds with PTT on before the send thread starts, and after the
    // keying server has finished before PTT goes off.
    virtual std::uint32_t TXDelay() = 0;
    virtual std::uint32_t RXDelay() = 0;
    // The type window is open (it runs the after-RX actions itself).
    virtual bool TypeWindowOpen() = 0;
    // Auto CQ: whether it is on, and its timer.
    virtual bool AutoCQ() = 0;
    virtual void EnableAutoCQTimer() = 0;
    virtual void DisableAutoStartCWTimer() = 0;
    // Back in RX: auto send watches the typing again (when it is on).
    virtual void EnableAutoStartCWTimer() {}
    // The option "After switch to RX": the sent text is cleared after RX.
    virtual bool ClearSentTextAfterRX() { return false; }
    // The TX button: down, red and "RX" while TX is on; up, black and "TX" else.
    virtual void ShowTxOn(bool On) = 0;
    // The pause button's Down.
    virtual void ShowPause(bool Down) = 0;
    // The keying port is open but no keying server holds it (handing it
    // over failed): TX would raise PTT and key nothing.
    virtual bool KeyingPortAway() { return false; }
    // The Tune button's Down.
    virtual bool TuneDown() = 0;
    virtual void SetTuneDown(bool Down) = 0;
    // The keying server did not confirm the end of keying (it hangs, or it
    // has gone): nobody has switched the CW line off. A server that hangs is
    // ended, and the line is switched off without it, before PTT goes off
    // (the TX state lets PTT go only after this).
    virtual void StopNotConfirmed() = 0;
};

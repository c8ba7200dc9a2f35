// Minimal stand-ins for handlers that the form's lifecycle already calls and
// whose full versions belong to topics of their own (ports and TX/RX, macro
// keys, the hot key). Each is removed here when its topic's file brings the
// full version.
#include "keyboard/CWf.h"

// Macro keys: the buttons keep the captions of the form description.
void TCWForm::SetButtonCaption(std::int32_t) {}

void TCWForm::ShiftStateTimerTimer() {}

void TCWForm::ButtonTXClick() {
    if (!TxOn())
        SetTxOn(true);
}

// No type window yet: the main form's own.
TEditMox* TCWForm::GetCurrentTxWindow() const {
    return TxWindow;
}

TsSpinEdit* TCWForm::GetCurrentSpeedEdit() const {
    return SpeedEdit;
}

// Hot key: Ctrl+K does nothing yet.
void TCWForm::RegisterHotKeyCtrlK() {}

void TCWForm::UnregisterHotKeyCtrlK() {}

// Minimal stand-ins for handlers that the form's lifecycle already calls and
// whose full versions belong to topics of their own (ports and TX/RX, macro
// keys). Each is removed here when its topic's file brings the full version.
#include "keyboard/CWf.h"

#include "keyboard/TypeForm.h"

// Macro keys: the buttons keep the captions of the form description.
void TCWForm::SetButtonCaption(std::int32_t) {}

void TCWForm::ShiftStateTimerTimer() {}

void TCWForm::ButtonTXClick() {
    if (!TxOn())
        SetTxOn(true);
}

// The type window's editor and speed box while it is open, else the main form's own.
TEditMox* TCWForm::GetCurrentTxWindow() const {
    return TypeForm != nullptr ? TypeForm->TxWindow : TxWindow;
}

TsSpinEdit* TCWForm::GetCurrentSpeedEdit() const {
    return TypeForm != nullptr ? TypeForm->SpeedEdit : SpeedEdit;
}

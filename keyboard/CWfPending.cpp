// Minimal stand-ins for handlers that the form's lifecycle already calls and
// whose full versions belong to topics of their own (ports and TX/RX, macro
// keys, the hot key). Each is removed here when its topic's file brings the
// full version.
#include "keyboard/CWf.h"

#include "controls/EditMox.h"

#include <QTimer>

// Ports: none are opened yet, so the keying server gets no port.
void TCWForm::OpenCOMPorts() {}

void TCWForm::CloseCOMPorts() {
    SetPortLevel(FPTTData, false);
}

// TX: only the state, no PTT, TX delay or send thread yet.
void TCWForm::SetTxOn(bool Value) {
    FTxOn = Value;
}

void TCWForm::SetPause(bool Value) {
    FPause = Value;
}

// The sent mark is the current send window's read-only prefix.
int TCWForm::TxPosition() const {
    return GetCurrentTxWindow()->ReadOnlyPos();
}

void TCWForm::SetTxPosition(int Value) {
    GetCurrentTxWindow()->SetReadOnlyPos(Value);
}

// Auto CQ has no working parts: it is on while its timer's Tag is above 0,
// which nothing sets, and switching it does nothing.
bool TCWForm::AutoCQ() const {
    return AutoCQTimer->property("Tag").toInt() > 0;
}

void TCWForm::SetAutoCQ(bool) {}

// Hot key: Ctrl+K does nothing yet.
void TCWForm::RegisterHotKeyCtrlK() {}

void TCWForm::UnregisterHotKeyCtrlK() {}

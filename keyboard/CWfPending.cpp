// Minimal stand-ins for handlers that the form's lifecycle already calls and
// whose full versions belong to topics of their own (ports and TX/RX, macro
// keys). Each is removed here when its topic's file brings the full version.
#include "keyboard/CWf.h"

// Ports: none are opened yet, so the keying server gets no port.
void TCWForm::OpenCOMPorts() {}

void TCWForm::CloseCOMPorts() {
    SetPortLevel(FPTTData, false);
}

// Macro keys: the buttons keep the captions of the form description.
void TCWForm::SetButtonCaption(std::int32_t) {}

void TCWForm::ShiftStateTimerTimer() {}

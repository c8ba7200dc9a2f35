// Minimal stand-ins for handlers that the form's lifecycle already calls and
// whose full versions belong to topics of their own (the hot key). Each is
// removed here when its topic's file brings the full version.
#include "keyboard/CWf.h"

// Hot key: Ctrl+K does nothing yet.
void TCWForm::RegisterHotKeyCtrlK() {}

void TCWForm::UnregisterHotKeyCtrlK() {}

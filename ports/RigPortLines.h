#pragma once
// The RTS and DTR bits of a radio's port, which the port unit switches for a
// line of the rig kinds. What stands behind them is chosen when a program is
// linked: Keymoxd links its rig connections (server/OmniRigUnit.cpp), through
// which they switch the radio's port lines; Keymox, which keys no radio's port
// lines itself, links the stand-in of this folder (NoRigPortLines.cpp), where
// they switch nothing.

#include <cstdint>

// Sets the RTS bit (ControlPin RTS) or the DTR bit (DTR) of radio
// NumberRadio's port through the rig server of version 1 or 2; nothing while
// that version is not connected, nor for any other pin.
void SetRigPortLine(std::int32_t NumberRadio, bool Version2, std::int32_t ControlPin, bool Level);

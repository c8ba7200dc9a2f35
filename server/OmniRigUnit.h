#pragma once
// The connections to the rig server, at most one per version, shared by the two
// radios: each radio that uses a version marks itself in that version's mask, and
// the connection closes when the last one leaves. Safe to call from any thread.
// The port unit's rig-port lines (ports/RigPortLines.h) switch through them in
// Keymoxd.

#include "TBL_files/OmniRig_TLB.h"

#include <cstdint>
#include <memory>
#include <mutex>

// Guards the four connection globals below; the routines take it themselves.
extern std::mutex OmniRigLock;
extern std::unique_ptr<TOmniRigX> RigInterface;    // the version-1 connection, or none
extern std::unique_ptr<TOmniRigX> RigInterface_v2; // the version-2 connection, or none
extern std::int32_t RigInterface_Active;           // radios on version 1: 1 radio 1, 2 radio 2
extern std::int32_t RigInterface_v2_Active;        // the same for version 2

// Connects the version when not yet connected and marks the radio as a user. False,
// with the mask unchanged, when the server object cannot be created. Radio numbers
// other than 1 count as radio 2.
bool AddConnectToOmniRig(std::int32_t RigNumber, bool Version2);
// Unmarks the radio and closes the version's connection when no radio uses it.
void CloseConnectToOmniRig(std::int32_t RigNumber, bool Version2);
// Rig1 of the connection for radio 1, Rig2 for any other number; none while the
// version is not connected.
std::shared_ptr<IRigX> GetRigInterface(std::int32_t RigNumber);
std::shared_ptr<IRigX> GetRigInterface_v2(std::int32_t RigNumber);

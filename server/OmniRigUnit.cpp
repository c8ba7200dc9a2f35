/*
 * Keeps at most one rig server connection per version, shared by both radios, with a bitmask per
 * version of the radios using it. The four globals are read and changed only while OmniRigLock is
 * held. A radio first calls AddConnectToOmniRig, then switches its DTR or RTS line through
 * SetRigPortLine, and calls CloseConnectToOmniRig when done. The last radio to leave disconnects
 * the connection and drops it.
 */
#include "server/OmniRigUnit.h"

#include "ports/PortMox.h"
#include "ports/RigPortLines.h"

#include <cstdio>

std::mutex OmniRigLock;
std::unique_ptr<TOmniRigX> RigInterface;
std::unique_ptr<TOmniRigX> RigInterface_v2;
std::int32_t RigInterface_Active = 0;
std::int32_t RigInterface_v2_Active = 0;

namespace {

// Radio 1 is bit 1; every other number, for example 0 or 3, maps to bit 2.
std::int32_t radioBit(std::int32_t RigNumber) {
    return RigNumber == 1 ? 1 : 2;
}

std::shared_ptr<IRigX> rigOf(const std::unique_ptr<TOmniRigX>& connection, std::int32_t RigNumber) {
    if (!connection)
        return nullptr;
    return RigNumber == 1 ? connection->Rig1() : connection->Rig2();
}

} // namespace

bool AddConnectToOmniRig(std::int32_t RigNumber, bool Version2) {
    std::lock_guard lock(OmniRigLock);
    auto& connection = Version2 ? RigInterface_v2 : RigInterface;
    if (!connection) {
        try {
            auto created =
                std::make_unique<TOmniRigX>(Version2 ? CLASS_OmniRigX_v2 : CLASS_OmniRigX);
            created->Connect();
            // Stored only after Connect succeeds, so a failed attempt leaves no connection behind
            // and the next call tries again.
            connection = std::move(created);
        } catch (const std::exception& e) {
            // The keying thread gives up quietly; the log tells the operator why.
            std::fprintf(stderr, "Rig %d: no rig server connection: %s\n", RigNumber, e.what());
            return false;
        }
    }
    (Version2 ? RigInterface_v2_Active : RigInterface_Active) |= radioBit(RigNumber);
    return true;
}

void CloseConnectToOmniRig(std::int32_t RigNumber, bool Version2) {
    std::lock_guard lock(OmniRigLock);
    auto& connection = Version2 ? RigInterface_v2 : RigInterface;
    auto& mask = Version2 ? RigInterface_v2_Active : RigInterface_Active;
    if (!connection)
        return;
    // Clearing a bit that is not set changes nothing. Example: mask 3, radio 2 leaves, mask
    // becomes 1 and the connection stays.
    mask &= ~radioBit(RigNumber);
    // Closed under the lock, so a new connection never meets the old one's ports.
    if (mask == 0) {
        connection->Disconnect();
        connection.reset();
    }
}

std::shared_ptr<IRigX> GetRigInterface(std::int32_t RigNumber) {
    std::lock_guard lock(OmniRigLock);
    return rigOf(RigInterface, RigNumber);
}

std::shared_ptr<IRigX> GetRigInterface_v2(std::int32_t RigNumber) {
    std::lock_guard lock(OmniRigLock);
    return rigOf(RigInterface_v2, RigNumber);
}

void SetRigPortLine(std::int32_t NumberRadio, bool Version2, std::int32_t ControlPin, bool Level) {
    // The rig is fetched under the lock but used after it is released. A pin other than DTR or RTS
    // switches nothing.
    const auto rig = Version2 ? GetRigInterface_v2(NumberRadio) : GetRigInterface(NumberRadio);
    if (!rig)
        return;
    if (ControlPin == DTR)
        rig->PortBits()->Set_Dtr(Level);
    else if (ControlPin == RTS)
        rig->PortBits()->Set_Rts(Level);
}

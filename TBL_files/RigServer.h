#pragma once
// Our rig server behind the object model: per version and rig, the serial port named
// in its settings file (format in the README). Creating it opens those ports with
// their lines off; releasing it closes them.

#include "TBL_files/OmniRig_TLB.h"

#include <string>

// The settings file: $KEYMOX_RIG_SERVER_INI when set, else RigServer.ini in
// $XDG_CONFIG_HOME/keymox (default ~/.config/keymox).
std::string RigServerSettingsPath();

class RigLine;

class RigServer {
public:
    // The server of a class id. Throws EOleSysError for an unknown class id, a missing
    // settings file, a version without any rig port, or a port that does not open.
    static std::shared_ptr<RigServer> Create(const TGUID& ClassId);
    ~RigServer();

    // Rig 0 or 1.
    std::shared_ptr<IRigX> Rig(int Index) const;
    // Closes the ports; rigs handed out before switch nothing afterwards.
    void Shutdown();

private:
    RigServer() = default;
    std::array<std::shared_ptr<RigLine>, 2> FRigs;
};

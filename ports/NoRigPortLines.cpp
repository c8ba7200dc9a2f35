// The rig-port lines of a program without rig connections: Keymox keys no
// radio's port lines, so a line of the rig kinds switches nothing there.
#include "ports/RigPortLines.h"

void SetRigPortLine(std::int32_t, bool, std::int32_t, bool) {}

#pragma once
// The platform flag that picks between the older and the current code paths of
// the system calls. Linux always takes the current ones.

// True: the process runs on the current platform family.
extern const bool IsWinNT;

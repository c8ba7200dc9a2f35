/*
 * Defines the header's platform flag as a constant, always true.
 */
#include "Utils/Utils_Admin.h"

const bool IsWinNT = true;

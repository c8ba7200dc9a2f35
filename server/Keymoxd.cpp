// Keymoxd: the keying server.

#include "server/KeymoxdUnit.h"

int main() {
    return KeymoxdMain();
}

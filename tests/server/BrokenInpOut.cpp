// Driver libraries with a fault, one per build: an export left out, or a driver that
// reports itself not usable.

#include <cstdint>

#define EXPORT extern "C" __attribute__((visibility("default")))

#ifndef NO_INP32
EXPORT std::uint8_t Inp32(std::uint16_t) {
    return 0;
}
#endif
#ifndef NO_OUT32
EXPORT void Out32(std::uint16_t, std::uint8_t) {}
#endif
#ifndef NO_IS_OPEN
EXPORT int IsInpOutDriverOpen() {
    return DRIVER_OPEN;
}
#endif

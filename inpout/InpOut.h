#pragma once
// The parallel-port driver library libinpout32.so: three C exports that read and
// write the byte of a 16-bit I/O port address. The keying server and the keyboard
// program load it at run time from their own folder and bind these names.

#include <stdint.h>

#define INPOUT_EXPORT extern "C" __attribute__((visibility("default")))

// The byte at an I/O port address; 0 where the port cannot be reached.
INPOUT_EXPORT uint8_t Inp32(uint16_t port);
// Writes a byte to an I/O port address; nothing where the port cannot be reached.
INPOUT_EXPORT void Out32(uint16_t port, uint8_t value);
// Non-zero when port registers can really be read and written.
INPOUT_EXPORT int IsInpOutDriverOpen();

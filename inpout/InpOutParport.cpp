// Port registers through the kernel's ppdev interface: an address within the three
// registers of a listed parallel port goes to its /dev/parportN device, claimed once
// and kept for the life of the process. Other addresses, and machines without ppdev,
// fall back to direct port access (ioperm), where the process is allowed it.

#include "inpout/InpOut.h"
#include "inpout/ParportMap.h"

#include <bitset>
#include <fcntl.h>
#include <linux/ppdev.h>
#include <mutex>
#include <sys/ioctl.h>
#include <unistd.h>
#if defined(__x86_64__) || defined(__i386__)
#include <sys/io.h>
#define INPOUT_HAS_IOPERM 1
#endif

namespace {

struct Device {
    unsigned base = 0;
    std::string path;
    int fd = -1;        // open and claimed
    bool tried = false; // open attempted (a failure is not retried on every access)
};

constexpr unsigned kData = 0, kStatus = 1, kControl = 2;

std::mutex gLock;

// The listed ports, read on first use. Never destroyed: the claimed descriptors stay
// for the life of the process, and no exit-time destructor races a late call.
std::vector<Device>& devices() {
    static std::vector<Device>& list = *[] {
        auto* found = new std::vector<Device>;
        for (auto& entry : inpout::ReadParportMap("/proc/sys/dev/parport"))
            found->push_back({entry.base, entry.device, -1, false});
        return found;
    }();
    return list;
}

bool claim(Device& device) {
    if (!device.tried) {
        device.tried = true;
        const int fd = open(device.path.c_str(), O_RDWR | O_CLOEXEC);
        if (fd >= 0 && ioctl(fd, PPCLAIM) == 0)
            device.fd = fd;
        else if (fd >= 0)
            close(fd);
    }
    return device.fd >= 0;
}

// The claimed device whose registers hold the address, and the register's offset.
Device* deviceFor(uint16_t port, unsigned& offset) {
    for (auto& device : devices()) {
        if (port >= device.base && port <= device.base + kControl) {
            offset = port - device.base;
            return claim(device) ? &device : nullptr;
        }
    }
    return nullptr;
}

#ifdef INPOUT_HAS_IOPERM
// Direct access is granted per thread, so each thread asks once per port.
bool directAccess(uint16_t port) {
    thread_local std::bitset<0x10000> granted;
    if (!granted.test(port) && ioperm(port, 1, 1) == 0)
        granted.set(port);
    return granted.test(port);
}
#endif

} // namespace

uint8_t Inp32(uint16_t port) {
    std::lock_guard lock(gLock);
    unsigned offset = 0;
    if (Device* device = deviceFor(port, offset)) {
        unsigned char value = 0;
        const unsigned long request = offset == kData     ? PPRDATA
                                      : offset == kStatus ? PPRSTATUS
                                                          : PPRCONTROL;
        return ioctl(device->fd, request, &value) == 0 ? value : 0;
    }
#ifdef INPOUT_HAS_IOPERM
    if (directAccess(port))
        return inb(port);
#endif
    return 0;
}

void Out32(uint16_t port, uint8_t value) {
    std::lock_guard lock(gLock);
    unsigned offset = 0;
    if (Device* device = deviceFor(port, offset)) {
        unsigned char byte = value;
        if (offset == kData)
            ioctl(device->fd, PPWDATA, &byte);
        else if (offset == kControl)
            ioctl(device->fd, PPWCONTROL, &byte);
        return;
    }
#ifdef INPOUT_HAS_IOPERM
    if (directAccess(port))
        outb(value, port);
#endif
}

int IsInpOutDriverOpen() {
    std::lock_guard lock(gLock);
    for (auto& device : devices())
        if (claim(device))
            return 1;
#ifdef INPOUT_HAS_IOPERM
    for (uint16_t base : {0x378, 0x278, 0x3BC})
        if (directAccess(base))
            return 1;
#endif
    return 0;
}

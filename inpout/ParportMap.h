#pragma once
// Which /dev/parportN device serves which I/O base address, as the kernel lists it
// under /proc/sys/dev/parport/<name>/base-addr.

#include <string>
#include <vector>

namespace inpout {

struct ParportEntry {
    unsigned base = 0;  // I/O base address of the data register
    std::string device; // "/dev/parport0"
};

// The ports listed under procDir (normally /proc/sys/dev/parport); entries without
// a readable base address are left out.
std::vector<ParportEntry> ReadParportMap(const std::string& procDir);

} // namespace inpout

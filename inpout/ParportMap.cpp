/*
 * Lists each parport entry of a proc directory with its base address and /dev path; a missing
 * directory gives an empty list, since the error goes to ec instead of throwing.
 */
#include "inpout/ParportMap.h"

#include <filesystem>
#include <fstream>

namespace inpout {

std::vector<ParportEntry> ReadParportMap(const std::string& procDir) {
    std::vector<ParportEntry> ports;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(procDir, ec)) {
        const std::string name = entry.path().filename().string();
        if (!name.starts_with("parport"))
            continue;
        // The file holds the base address and the extended base, in decimal.
        std::ifstream in(entry.path() / "base-addr");
        unsigned long base = 0;
        // Only the first number is read; zero or above 0xFFFF is skipped.
        if (!(in >> base) || base == 0 || base > 0xFFFF)
            continue;
        ports.push_back({static_cast<unsigned>(base), "/dev/" + name});
    }
    return ports;
}

} // namespace inpout

/*
 * Tests the two builds of the Inp32/Out32 port library, loaded by path with dlopen, and the reader
 * of the kernel's parallel-port list. Both builds must export the same three functions. The memory
 * build must return what was written to a port and, while KEYMOX_INPOUT_LOG names a file, append
 * one line per write to it. ReadParportMap turns a folder of parport entries into base addresses
 * and device paths.
 */
#include "inpout/ParportMap.h"

#include "harness/RecorderRun.h"
#include "tests/support/TempFolder.h"

#include <algorithm>
#include <dlfcn.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

namespace {

using TInp32 = std::uint8_t (*)(std::uint16_t);
using TOut32 = void (*)(std::uint16_t, std::uint8_t);
using TIsInpOutDriverOpen = int (*)();

// dlopen's handle, or null when loading failed, closed with dlclose on scope exit; get casts
// dlsym's result to the wanted function type and gives null for a name the library does not
// export.
struct Library {
    explicit Library(const std::string& path) : handle(dlopen(path.c_str(), RTLD_NOW)) {}
    ~Library() {
        if (handle != nullptr)
            dlclose(handle);
    }
    template <typename F> F get(const char* name) {
        return reinterpret_cast<F>(dlsym(handle, name));
    }
    void* handle;
};

} // namespace

TEST(InpOut, BothBuildsExportTheThreeNames) {
    // The two paths come from the build definitions INPOUT_MEMORY and INPOUT_PARPORT; SCOPED_TRACE
    // tags each failure with the build it came from.
    for (const std::string& path : {std::string(INPOUT_MEMORY), std::string(INPOUT_PARPORT)}) {
        SCOPED_TRACE(path);
        Library lib(path);
        ASSERT_NE(lib.handle, nullptr) << dlerror();
        EXPECT_NE(lib.get<TInp32>("Inp32"), nullptr);
        EXPECT_NE(lib.get<TOut32>("Out32"), nullptr);
        EXPECT_NE(lib.get<TIsInpOutDriverOpen>("IsInpOutDriverOpen"), nullptr);
    }
}

// The test build keeps every register and logs each write with a rising time.
TEST(InpOut, MemoryBuildKeepsRegistersAndLogsWrites) {
    TempFolder dir;
    setenv("KEYMOX_INPOUT_LOG", (dir / "log").c_str(), 1);
    Library lib(INPOUT_MEMORY);
    auto inp = lib.get<TInp32>("Inp32");
    auto out = lib.get<TOut32>("Out32");
    EXPECT_EQ(lib.get<TIsInpOutDriverOpen>("IsInpOutDriverOpen")(), 1);

    out(0x378, 0xA5);
    out(0x37A, 0x0C);
    // 0xFFFF is the highest 16-bit port, so the top of the address range must be stored as well.
    out(0xFFFF, 0x01);
    EXPECT_EQ(inp(0x378), 0xA5);
    EXPECT_EQ(inp(0x37A), 0x0C);
    EXPECT_EQ(inp(0xFFFF), 0x01);
    // A port that was never written reads back as 0.
    EXPECT_EQ(inp(0x379), 0x00);
    unsetenv("KEYMOX_INPOUT_LOG");
    out(0x378, 0x00); // not logged without the variable

    std::ifstream in(dir / "log");
    long long ns = 0, previous = 0;
    unsigned port = 0, value = 0;
    std::vector<std::pair<unsigned, unsigned>> writes;
    // Each log line holds a time in nanoseconds, a port and a value, read as decimal numbers; the
    // times must never go down.
    while (in >> ns >> port >> value) {
        EXPECT_GE(ns, previous);
        previous = ns;
        writes.emplace_back(port, value);
    }
    // Only the three writes made while the variable was set are expected; the later write of 0x00
    // must be missing from the log.
    EXPECT_EQ(writes, (std::vector<std::pair<unsigned, unsigned>>{
                          {0x378, 0xA5}, {0x37A, 0x0C}, {0xFFFF, 0x01}}));
}

// Parallel ports as the kernel lists them: base addresses in decimal, other entries
// and unreadable addresses left out.
TEST(InpOut, ParportMapReadsBaseAddresses) {
    TempFolder dir;
    const auto entry = [&](const std::string& name, const char* base) {
        std::filesystem::create_directories(dir / name);
        if (base != nullptr)
            std::ofstream(dir / name + "/base-addr") << base;
    };
    // 888 is 0x378 and 632 is 0x278; only the first number on each line is expected to count.
    entry("parport0", "888\t1912\n");
    entry("parport1", "632\t-1\n");
    entry("parport2", "garbage\n");
    entry("parport3", nullptr);
    // Left out although its address reads fine, so only the parportN entries give ports.
    entry("default", "956\n");

    auto ports = inpout::ReadParportMap(dir.path());
    // Directory order is unspecified, so the ports are sorted by device path before they are
    // compared.
    std::sort(ports.begin(), ports.end(),
              [](const auto& a, const auto& b) { return a.device < b.device; });
    ASSERT_EQ(ports.size(), 2u);
    EXPECT_EQ(ports[0].base, 0x378u);
    EXPECT_EQ(ports[0].device, "/dev/parport0");
    EXPECT_EQ(ports[1].base, 0x278u);
    EXPECT_EQ(ports[1].device, "/dev/parport1");
    EXPECT_TRUE(inpout::ReadParportMap(dir / "missing").empty());
}

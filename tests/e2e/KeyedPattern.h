#pragma once
// What a keyed line must show: the elements of a Morse pattern in order, with
// loose durations.

#include "harness/RecorderRun.h"

#include <gtest/gtest.h>
#include <map>
#include <string>
#include <sys/ioctl.h>
#include <tuple>
#include <vector>

namespace e2e {

// The elements of `pattern` (letters of '.' and '-' separated by blanks) keyed in
// order with loose durations at a dot of dotMs, and the line off at the end. No
// element or gap is shortened beyond the keying timeline's tolerance; each upper
// bound stays below the length of the other kind, so a swapped element or gap
// shows.
inline void ExpectKeyedPattern(const std::vector<keymox_test::LineSwitch>& switches,
                               const std::string& pattern, double dotMs) {
    ASSERT_FALSE(switches.empty());
    EXPECT_FALSE(switches.back().on) << "the line ends off";
    const std::vector<keymox_test::LineSwitch> edges = keymox_test::LevelChanges(switches);
    std::string elements;
    for (const char c : pattern)
        if (c != ' ')
            elements += c;
    ASSERT_EQ(edges.size(), 2 * elements.size());
    const double tolerance = 1.5, late = 35;
    std::size_t i = 0;
    for (std::size_t p = 0; p < pattern.size(); ++p) {
        if (pattern[p] == ' ')
            continue;
        SCOPED_TRACE("element " + std::to_string(i));
        const double on = (edges[2 * i + 1].ns - edges[2 * i].ns) / 1e6;
        const double nominal = pattern[p] == '.' ? dotMs : 3 * dotMs;
        EXPECT_GE(on, nominal - tolerance);
        EXPECT_LE(on, nominal + late);
        if (2 * i + 2 < edges.size()) {
            const double off = (edges[2 * i + 2].ns - edges[2 * i + 1].ns) / 1e6;
            if (pattern[p + 1] == ' ') {
                EXPECT_GE(off, 3 * dotMs - tolerance) << "letter gap";
            } else {
                EXPECT_GE(off, dotMs - tolerance) << "element gap";
                EXPECT_LE(off, dotMs + late) << "element gap";
            }
        }
        ++i;
    }
}

// Every modem line of every descriptor in the records ends off.
inline void ExpectAllLinesOff(const std::vector<keymox_test::IoctlRecord>& records) {
    std::map<std::tuple<int, int, int>, bool> level;
    for (const keymox_test::IoctlRecord& r : records)
        if (r.request == "TIOCMBIS" || r.request == "TIOCMBIC")
            for (const int bit : {TIOCM_RTS, TIOCM_DTR})
                if ((r.bits & bit) != 0)
                    level[{r.pid, r.fd, bit}] = r.request == "TIOCMBIS";
    for (const auto& [line, on] : level)
        EXPECT_FALSE(on) << "pid " << std::get<0>(line) << " fd " << std::get<1>(line)
                         << (std::get<2>(line) == TIOCM_RTS ? " RTS" : " DTR") << " left on";
}

} // namespace e2e

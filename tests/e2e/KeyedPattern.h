#pragma once
// What a keyed line must show: the elements of a Morse pattern in order, with
// loose durations.

#include "harness/RecorderRun.h"

#include <algorithm>
#include <cstdint>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <sys/ioctl.h>
#include <tuple>
#include <vector>

namespace e2e {

// The Morse elements of a letter from A to Z.
inline const std::string& MorseOf(char letter) {
    static const std::map<char, std::string> table = {
        {'A', ".-"},   {'B', "-..."}, {'C', "-.-."}, {'D', "-.."},  {'E', "."},    {'F', "..-."},
        {'G', "--."},  {'H', "...."}, {'I', ".."},   {'J', ".---"}, {'K', "-.-"},  {'L', ".-.."},
        {'M', "--"},   {'N', "-."},   {'O', "---"},  {'P', ".--."}, {'Q', "--.-"}, {'R', ".-."},
        {'S', "..."},  {'T', "-"},    {'U', "..-"},  {'V', "...-"}, {'W', ".--"},  {'X', "-..-"},
        {'Y', "-.--"}, {'Z', "--.."}};
    return table.at(letter);
}

// The Morse pattern of letters (blanks between words left out), as
// ExpectKeyedPattern reads it.
inline std::string Pattern(const std::string& letters) {
    std::string pattern;
    for (const char c : letters)
        if (c != ' ')
            pattern += (pattern.empty() ? "" : " ") + MorseOf(c);
    return pattern;
}

// The elements of `pattern` (letters of '.' and '-' separated by blanks) keyed in
// order at a dot of dotMs, and the line off at the end. What a busy machine
// cannot cause is checked for each element and gap: none is missing or extra,
// none is shorter than its length by 5 ms or more (a late wake-up only ever
// lengthens; the recorder, which stamps a switch as it passes it on, may stamp
// the edge that begins one a few milliseconds late when the machine is busy),
// and none lasts for ever. A late wake-up may stretch any one of them, so the
// kinds are told apart by their medians: the dots and the element gaps, taken
// together, stay nearer one dot than three. How precisely each edge comes is
// the keying benchmark's business.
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
    const double tolerance = 5, stuck = 1000;
    std::vector<double> dots, elementGaps;
    std::size_t i = 0;
    for (std::size_t p = 0; p < pattern.size(); ++p) {
        if (pattern[p] == ' ')
            continue;
        SCOPED_TRACE("element " + std::to_string(i));
        const double on = (edges[2 * i + 1].ns - edges[2 * i].ns) / 1e6;
        const double nominal = pattern[p] == '.' ? dotMs : 3 * dotMs;
        EXPECT_GE(on, nominal - tolerance);
        EXPECT_LE(on, nominal + stuck);
        if (pattern[p] == '.')
            dots.push_back(on);
        if (2 * i + 2 < edges.size()) {
            const double off = (edges[2 * i + 2].ns - edges[2 * i + 1].ns) / 1e6;
            const bool letterGap = pattern[p + 1] == ' ';
            EXPECT_GE(off, (letterGap ? 3 : 1) * dotMs - tolerance)
                << (letterGap ? "letter gap" : "element gap");
            EXPECT_LE(off, 3 * dotMs + stuck);
            if (!letterGap)
                elementGaps.push_back(off);
        }
        ++i;
    }
    const auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    if (!dots.empty()) {
        EXPECT_LT(median(dots), 2 * dotMs) << "dots keyed as dashes";
    }
    if (!elementGaps.empty()) {
        EXPECT_LT(median(elementGaps), 2 * dotMs) << "element gaps keyed as letter gaps";
    }
}

// The level of a line at time ns, from its level changes.
inline bool OnAt(const std::vector<keymox_test::LineSwitch>& changes, std::int64_t ns) {
    bool on = false;
    for (const keymox_test::LineSwitch& s : changes)
        if (s.ns <= ns)
            on = s.on;
    return on;
}

// PTT (ptt: every switch of its line) is on around everything keyed on the
// CW line (cw: every switch of it): each element begins while PTT is on, and
// PTT goes off only with the CW line off, switched off by an explicit call
// at least rxDelayMs before. Gives, for each PTT off after keying, how long
// before it the CW line went off, in ms.
inline std::vector<double> ExpectPttAroundKeying(const std::vector<keymox_test::LineSwitch>& cw,
                                                 const std::vector<keymox_test::LineSwitch>& ptt,
                                                 double rxDelayMs) {
    const std::vector<keymox_test::LineSwitch> cwChanges = keymox_test::LevelChanges(cw);
    const std::vector<keymox_test::LineSwitch> pttChanges = keymox_test::LevelChanges(ptt);
    for (const keymox_test::LineSwitch& c : cwChanges) {
        if (c.on) {
            EXPECT_TRUE(OnAt(pttChanges, c.ns)) << "keyed at " << c.ns << " with PTT off";
        }
    }
    std::vector<double> margins;
    std::int64_t pttOn = 0;
    for (const keymox_test::LineSwitch& p : pttChanges) {
        if (p.on) {
            pttOn = p.ns;
            continue;
        }
        EXPECT_FALSE(OnAt(cwChanges, p.ns)) << "PTT off at " << p.ns << " while keyed";
        const auto lastCall =
            std::find_if(cw.rbegin(), cw.rend(), [&](const auto& c) { return c.ns <= p.ns; });
        if (lastCall != cw.rend()) {
            EXPECT_FALSE(lastCall->on) << "no explicit CW off before PTT off at " << p.ns;
        }
        const auto lastChange = std::find_if(cwChanges.rbegin(), cwChanges.rend(),
                                             [&](const auto& c) { return c.ns <= p.ns; });
        // Keyed in this transmission: the CW line went off after PTT went on.
        if (lastChange != cwChanges.rend() && lastChange->ns > pttOn) {
            margins.push_back((p.ns - lastChange->ns) / 1e6);
            EXPECT_GE(margins.back(), rxDelayMs - 1) << "the RX delay before PTT off at " << p.ns;
        }
    }
    return margins;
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

#pragma once
// How far the keying server has come with a transmission, as the send thread
// sees it through the character buffer: which chunks it holds, whether it
// still makes progress, and up to where the text is keyed whole.
//
// The server takes a chunk and empties the buffer once only the chunk's last
// element is left to key; it reads the next chunk only after that element
// and its letter gap. So a chunk found taken proves every chunk before it
// keyed whole, and the chunk taken last is whole once the server still runs
// after its last element. A transmission that ends without the server's
// confirmation (it died, hung, or was ended) returns the rest to unsent. A
// chunk names the send window it came from: the type window may open in the
// middle of a transmission, and what the main window had given stays its own.
// Nor is a window's text one text for the whole transmission: a chunk that
// begins before the window's last one ended comes from a text put in after a
// clear, which is its own text.
//
// The send thread's own object; it does no waiting and no system call itself.

#include "platform/Process.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

class EditMoxModel;

class TKeyingProgress {
public:
    // How long the server may hold a chunk without a sign of progress before
    // it is looked at (a server found stopped then hangs).
    static constexpr std::uint32_t HangMs = 1500;
    // How often a server that shows no progress is looked at after that.
    static constexpr std::uint32_t LookMs = 100;
    // The most elements a character of the Morse tables has.
    static constexpr std::uint32_t LongestCode = 8;

    // The server's timing as the keyboard program's boxes give it.
    struct TTiming {
        std::uint32_t DashMs = 0;
        std::uint32_t ElementGapMs = 0;
        std::uint32_t LetterGapMs = 0;
        // The longest one character can take, its letter gap included.
        std::uint32_t LetterMs() const;
        // The longest from the server's taking a chunk to the end of its last
        // element, with a letter gap to spare for a server woken late.
        std::uint32_t LastElementMs() const;
    };
    // Speed in characters per minute (at least 1), the ratios in dots.
    static TTiming TimingAt(int Speed, double DashLength, double DashDotDelay, double LetterDelay);

    // The text positions [From, To) of Window went into the buffer at Now as
    // one chunk of Length characters, keyed with Timing.
    void Written(const EditMoxModel* Window, int From, int To, std::size_t Length,
                 std::uint64_t Now, const TTiming& Timing);
    // The buffer was found empty at Now: the server took what was written.
    void Taken(std::uint64_t Now);
    // The server confirmed the end of keying: all written is keyed whole.
    void Confirmed();

    // What the server's process is doing (platform::ActivityOf).
    using TActivity = std::function<platform::ProcessActivity()>;

    // Looks at the keying at Now: true when the server hangs. It hangs when
    // it holds something and shows no progress: gone, found stopped once
    // HangMs have passed since its last sign (or found in the kernel at every
    // look for HangMs), or silent past the longest its letters can take.
    // Activity is asked only when something depends on it (the chunk taken
    // last is whole once the server is found running after its last
    // element), at most every LookMs.
    bool Hangs(std::uint64_t Now, const TActivity& Activity);

    // Since when the server has held something without a sign of progress
    // (tick count); nothing while it holds nothing.
    std::optional<std::uint64_t> SilentSince() const {
        return FWritten || FTaken ? std::optional<std::uint64_t>(FLastSign) : std::nullopt;
    }

    // Where a window's text stops being keyed whole: every position of it
    // before From is.
    struct TNotWhole {
        const EditMoxModel* Window;
        int From;
        bool operator==(const TNotWhole&) const = default;
    };
    // Per text of a window the first position not keyed whole, the earliest
    // chunk first; empty when all written is keyed whole. A window comes
    // twice only when its text was cleared between the two chunks: the first
    // entry is of the text it held before (and its positions are that
    // text's), the second of the text after.
    std::vector<TNotWhole> NotKeyedWhole() const;

private:
    struct TChunk {
        const EditMoxModel* Window;
        int From;
        int To;
        std::uint32_t LastElementMs;
        // Which text of the window it came from (counted per transmission).
        std::uint32_t Text;
    };
    // The last chunk written: a chunk that does not go on from it begins a
    // new text.
    std::optional<TChunk> FLast;
    // In the buffer, not taken yet.
    std::optional<TChunk> FWritten;
    // Taken: its last element being keyed; whole once the server still runs at FWholeAt.
    std::optional<TChunk> FTaken;
    std::uint64_t FWholeAt = 0;
    // The last sign of progress, and when the server must have shown the next.
    std::uint64_t FLastSign = 0;
    std::uint64_t FDue = 0;
    std::uint64_t FNextLook = 0;
    // The server has been found in the kernel at every look since then (0: not).
    std::uint64_t FInKernelSince = 0;
};

#include "keyboard/core/KeyingProgress.h"

#include <algorithm>
#include <cmath>

std::uint32_t TKeyingProgress::TTiming::LetterMs() const {
    return LongestCode * (DashMs + ElementGapMs) + LetterGapMs;
}

std::uint32_t TKeyingProgress::TTiming::LastElementMs() const {
    // The last element of a space is its letter gap.
    return std::max(DashMs, LetterGapMs) + LetterGapMs;
}

TKeyingProgress::TTiming TKeyingProgress::TimingAt(int Speed, double DashLength,
                                                   double DashDotDelay, double LetterDelay) {
    // As the keying server reckons: the dot from the speed by integer
    // division, the rest rounded from it.
    const int Dot = 6000 / std::max(Speed, 1);
    const auto Dots = [Dot](double Ratio) {
        return static_cast<std::uint32_t>(std::max(0.0, std::nearbyint(Dot * Ratio)));
    };
    return {Dots(DashLength), Dots(DashDotDelay), Dots(LetterDelay)};
}

void TKeyingProgress::Written(const EditMoxModel* Window, int From, int To, std::size_t Length,
                              std::uint64_t Now, const TTiming& Timing) {
    if (!FWritten && !FTaken)
        FLastSign = Now; // the server had nothing to do: it has not been silent
    // A chunk of the window that begins before its last one ended: the text
    // was cleared in between (the sent mark went back to its start). One
    // that begins further on went past what keys nothing (line breaks).
    const bool SameText = FLast && FLast->Window == Window && From >= FLast->To;
    const std::uint32_t Text = !FLast ? 0 : SameText ? FLast->Text : FLast->Text + 1;
    FWritten = TChunk{Window, From, To, Timing.LastElementMs(), Text};
    FLast = FWritten;
    // What it holds, and the chunk on top, at the longest they can take.
    const std::uint64_t Due =
        Now + (FTaken ? Timing.LastElementMs() : 0) +
        static_cast<std::uint64_t>(std::max<std::size_t>(Length, 1)) * Timing.LetterMs() + HangMs;
    FDue = std::max(FDue, Due);
}

void TKeyingProgress::Taken(std::uint64_t Now) {
    if (!FWritten)
        return;
    // The server reads a chunk only after the one before has been keyed whole.
    FTaken = FWritten;
    FWritten.reset();
    FWholeAt = Now + FTaken->LastElementMs;
    FLastSign = Now;
    FDue = FWholeAt + HangMs;
    FInKernelSince = 0;
}

void TKeyingProgress::Confirmed() {
    FWritten.reset();
    FTaken.reset();
}

std::vector<TKeyingProgress::TNotWhole> TKeyingProgress::NotKeyedWhole() const {
    std::vector<TNotWhole> NotWhole;
    // The chunk taken comes before the one written: from the same text, the
    // first says where it stops being whole.
    if (FTaken)
        NotWhole.push_back({FTaken->Window, FTaken->From});
    if (FWritten && (!FTaken || FTaken->Text != FWritten->Text))
        NotWhole.push_back({FWritten->Window, FWritten->From});
    return NotWhole;
}

bool TKeyingProgress::Hangs(std::uint64_t Now, const TActivity& Activity) {
    if (!FWritten && !FTaken)
        return false;
    if (Now >= FDue)
        return true;
    const bool WholeDue = FTaken && Now >= FWholeAt;
    const bool Silent = Now >= FLastSign + HangMs;
    if ((!WholeDue && !Silent) || Now < FNextLook)
        return false;
    FNextLook = Now + LookMs;
    switch (Activity()) {
    case platform::ProcessActivity::Running:
        FInKernelSince = 0;
        // The last element of the chunk taken is over: the server went on.
        if (WholeDue)
            FTaken.reset();
        return false;
    case platform::ProcessActivity::InKernel:
        // A moment there is a device's driver at work; the whole chunk is
        // left undecided meanwhile.
        if (FInKernelSince == 0)
            FInKernelSince = Now;
        return Silent && Now - FInKernelSince >= HangMs;
    case platform::ProcessActivity::Stopped:
        return Silent;
    case platform::ProcessActivity::Gone:
        return true;
    }
    return false;
}

#include "keyboard/core/GetCharThread.h"

#include "keyboard/core/KeymoxsvcLinkUnit.h"

#include "Utils/CWBuffer.h"
#include "Utils/ComponentsUtil.h"
#include "Utils/Utils_Wait_Functions.h"
#include "controls/EditMoxModel.h"
#include "keyboard/core/MacrosUnit.h"
#include "keyboard/core/SendLink.h"
#include "keyboard/core/TxState.h"
#include "platform/Codec1251.h"

#include <algorithm>
#include <array>
#include <cmath>

using namespace Qt::Literals::StringLiterals;

namespace {

// What each style puts in place of the digits "0" to "9"; 0 keeps the digit.
// Styles 1 and 2 replace "0" only at the start of a word.
constexpr std::array<std::array<char, 10>, 10> CutDigits = {{
    {},                                         // 0 "01234567890"
    {'T'},                                      // 1 "T1234567890 (leading T)"
    {'O'},                                      // 2 "O1234567890 (leading O)"
    {'T'},                                      // 3 "T123456789T (all T)"
    {'O'},                                      // 4 "O123456789O (all O)"
    {'T', 0, 0, 0, 0, 0, 0, 0, 0, 'N'},         // 5 "T12345678NT (NT)"
    {'O', 0, 0, 0, 0, 0, 0, 0, 0, 'N'},         // 6 "O12345678NO (ON)"
    {'T', 'A', 0, 0, 0, 0, 0, 0, 0, 'N'},       // 7 "TA2345678NT (TAN)"
    {'T', 'A', 0, 0, 0, 'E', 0, 0, 0, 'N'},     // 8 "TA234E678NT (TAEN)"
    {'T', 'A', 'U', 0, 0, 'E', 0, 0, 'D', 'N'}, // 9 "TAU34E67DNT"
}};

// Control characters other than the line breaks, which the fetch passes over.
constexpr bool IsControlChar(char32_t Code) {
    return (Code < 0x20 && Code != '\n' && Code != '\r') || Code == 0x7F;
}

// The worst a fetch adds in one step: the speed mark and its three digits.
constexpr std::size_t LongestControl = 4;
// A chunk leaves room for the end mark that a pause adds to it.
constexpr std::size_t ChunkLimit = CWBuffer::MaxText - 1;

} // namespace

char ConvertNumberByStyle(char Ch, std::uint16_t Style, bool IsLeading) {
    if (Ch < '0' || Ch > '9' || Style < 1 || Style > 9)
        return Ch;
    if ((Style == 1 || Style == 2) && !IsLeading)
        return Ch;
    const char cut = CutDigits[Style][static_cast<std::size_t>(Ch - '0')];
    return cut != 0 ? cut : Ch;
}

TGetCharThread::TGetCharThread(TTxState& inCWForm, TSendKind Kind)
    : CWForm(inCWForm), Link(inCWForm.Link()), Kind(Kind) {
    FreeOnTerminate = true;
    SetOnTerminate([this] { EndOfThread(); });
}

TGetCharThread::~TGetCharThread() = default;

std::string TGetCharThread::StartCommand() const {
    TTxView& view = CWForm.View();
    const auto ratio = [](double value) { return static_cast<int>(std::nearbyint(value * 100)); };
    // Priority code 1: above normal.
    return TKeymoxsvcLink::StartCWCommand(1, view.CurrentSpeed(), ratio(view.DashLength()),
                                          ratio(view.DashDotDelay()), ratio(view.LetterDelay()), 1);
}

void TGetCharThread::Execute() {
    // The keying is stopped on every way out, a failed fetch included.
    try {
        SendLoop();
    } catch (...) {
        StopKeying();
        throw;
    }
    StopKeying();
}

void TGetCharThread::DoTerminate() {
    if (!Stopped)
        StopKeying();
    TThread::DoTerminate();
}

void TGetCharThread::StopKeying() {
    Stopped = true;
    bool Confirmed = false;
    if (!Hung) {
        // Every wait of the stop, on the channel as on the buffer, within the
        // one bound of a server that does not answer: from the stop's start,
        // or from the start of the wait the stop cut short. A keying server
        // that hangs while it holds either cannot stretch the stop, and PTT
        // waits for nothing longer.
        std::uint64_t From = SilentSince != 0 ? SilentSince : platform::TickCount();
        // A server found stopped while it holds a chunk stopped answering at
        // its last sign of progress, where the keying watch counts from too.
        if (const std::optional<std::uint64_t> Since = Progress.SilentSince();
            Since && Link.KeymoxsvcActivity() == platform::ProcessActivity::Stopped)
            From = std::min(From, *Since);
        const std::uint64_t Deadline = From + StopConfirmMs;
        // Tune's carrier off first; the stop's confirmation covers it.
        const bool CarrierOff =
            Kind != TSendKind::Carrier ||
            Link.SendCommandToKeymoxsvc(TKeymoxsvcLink::CWOffCommand(1), MsLeft(Deadline));
        // The server answers the stop with "(R" once its line is off; a reply or a
        // chunk still in the buffer must not pass for that answer.
        Link.ClearTXBuffer(MsLeft(Deadline));
        Confirmed =
            CarrierOff &&
            Link.SendCommandToKeymoxsvc(TKeymoxsvcLink::StopCWCommand(1), MsLeft(Deadline)) &&
            WaitStopConfirmed(Deadline) && Link.ClearTXBuffer(MsLeft(Deadline));
    }
    if (Confirmed)
        return;
    // Nobody has switched the CW line off, or the server stopped answering
    // right after: the main form does it without the server (ending one that
    // hangs), before anything lets PTT go; what the server had not keyed
    // whole is sent again by the next TX. A server that did not answer is
    // not waited for again.
    Synchronize([this] {
        CWForm.View().StopNotConfirmed();
        UnsendNotKeyedWhole();
    });
    Link.ClearTXBuffer(0);
}

void TGetCharThread::UnsendNotKeyedWhole() {
    for (const TKeyingProgress::TNotWhole& NotWhole : Progress.NotKeyedWhole()) {
        const auto From = std::find_if(Sent.begin(), Sent.end(), [&](const TSentWindow& S) {
            return S.Window == NotWhole.Window;
        });
        if (From != Sent.end())
            CWForm.UnsendFrom(*From->Window, NotWhole.From, From->Mark, From->Taken);
    }
}

TGetCharThread::TSentWindow& TGetCharThread::SentFrom(EditMoxModel& W) {
    const auto Found = std::find_if(Sent.begin(), Sent.end(),
                                    [&](const TSentWindow& S) { return S.Window == &W; });
    if (Found != Sent.end())
        return *Found;
    return Sent.emplace_back(TSentWindow{&W, W.ReadOnlyPos(), {}});
}

std::uint32_t TGetCharThread::MsLeft(std::uint64_t Deadline) {
    const std::uint64_t now = platform::TickCount();
    return now < Deadline ? static_cast<std::uint32_t>(Deadline - now) : 0;
}

bool TGetCharThread::WaitStopConfirmed(std::uint64_t Deadline) {
    while (!Link.KeymoxsvcGone()) {
        if (Link.KeymoxsvcReadFromMapFile(MsLeft(Deadline)) ==
            std::optional<std::string>(CWBuffer::ReadyReply)) {
            Progress.Confirmed();
            return true;
        }
        if (platform::TickCount() >= Deadline)
            return false;
        PreciseSleep(1);
    }
    return false;
}

std::uint32_t TGetCharThread::WaitLeft() {
    const std::uint64_t Now = platform::TickCount();
    if (SilentSince == 0)
        SilentSince = Now;
    return MsLeft(SilentSince + StopConfirmMs);
}

bool TGetCharThread::SilentTooLong() {
    Hung = Hung || (SilentSince != 0 && platform::TickCount() >= SilentSince + StopConfirmMs);
    return Hung;
}

template <class Access> bool TGetCharThread::Ask(Access Try) {
    for (;;) {
        if (Try(std::min(LookWaitMs, WaitLeft()))) {
            Answered();
            return true;
        }
        if (Terminated() || SilentTooLong() || KeymoxsvcHangs())
            return false;
        PreciseSleep(1);
    }
}

std::optional<std::string> TGetCharThread::LookAtBuffer() {
    std::optional<std::string> Held =
        Link.KeymoxsvcReadFromMapFile(std::min(LookWaitMs, WaitLeft()));
    if (Held)
        Answered();
    if (Held == std::optional<std::string>(CWBuffer::ReadyReply))
        Progress.Confirmed();
    else if (Held && Held->empty())
        Progress.Taken(platform::TickCount());
    return Held;
}

bool TGetCharThread::KeymoxsvcHangs() {
    Hung =
        Hung || Progress.Hangs(platform::TickCount(), [this] { return Link.KeymoxsvcActivity(); });
    return Hung;
}

void TGetCharThread::SendLoop() {
    if (Kind == TSendKind::Carrier) {
        HoldCarrier();
        return;
    }
    // A reply left over from an earlier transmission would end this one at
    // once. A server that keeps the buffer to itself past the bound hangs.
    if (!Ask([this](std::uint32_t Ms) { return Link.ClearTXBuffer(Ms); }))
        return;
    std::string start;
    Synchronize([&] {
        start = StartCommand();
        Window = &CWForm.View().GetCurrentTxWindow();
        FetchTo = CWForm.TxPosition();
        SentFrom(*Window);
    });
    // Within the same bound: a server that keeps the channel to itself
    // cannot add the write's own wait to it.
    if (!Ask([&](std::uint32_t Ms) { return Link.SendCommandToKeymoxsvc(start, Ms); }))
        return;
    CharsToSend.clear();
    IsNextCharLeading = true;

    while (!Terminated()) {
        // A read that was skipped tells nothing: the server may still hold a
        // chunk, or hang holding the buffer.
        const std::optional<std::string> held = LookAtBuffer();
        if (!held && SilentTooLong())
            return;
        if (held && held->empty()) {
            std::string chunk;
            // A pause before the fetch sends nothing more than the end mark.
            FetchFrom = FetchTo;
            if (!DoPause.load()) {
                Synchronize([this] { GetCharsFromTxWindow(); });
                chunk = CharsToSend;
                if (const auto end = chunk.find(CWBuffer::EndMark); end != std::string::npos) {
                    chunk.resize(end + 1);
                    WriteChunk(chunk);
                    break;
                }
            }
            if (DoPause.load()) {
                // What was just fetched is already shown as sent: it is keyed first.
                WriteChunk(chunk + CWBuffer::EndMark);
                break;
            }
            if (!chunk.empty())
                WriteChunk(chunk);
            else
                IsNextCharLeading = true;
        }
        if (KeymoxsvcHangs())
            return;
        PreciseSleep(1);
    }

    while (!Terminated() && !Hung) {
        const std::optional<std::string> held = LookAtBuffer();
        if (held == std::optional<std::string>(CWBuffer::ReadyReply))
            break;
        if ((!held && SilentTooLong()) || KeymoxsvcHangs())
            return;
        PreciseSleep(1);
    }
}

void TGetCharThread::HoldCarrier() {
    // No start command and no fetch: the keying server keys nothing but the
    // carrier, and what the operator has typed, before or during the tuning,
    // stays unsent. The stop after this loop ends the carrier as it ends text.
    while (!Terminated() && !DoPause.load())
        PreciseSleep(1);
}

bool TGetCharThread::WriteChunk(const std::string& Chunk) {
    if (!Ask([&](std::uint32_t Ms) { return Link.KeymoxsvcWriteToMapFile(Chunk, Ms); }))
        return false;
    Progress.Written(Window, FetchFrom, FetchTo, Chunk.size(), platform::TickCount(), Timing);
    return true;
}

void TGetCharThread::EndOfThread() {
    CWForm.SendThreadEnded(this);
    PreciseSleep(CWForm.View().RXDelay());
    CWForm.SetTxOn(false);
}

void TGetCharThread::AddOrdinaryChar(char Ch) {
    CharsToSend +=
        SetNumberStyle
            ? ConvertNumberByStyle(Ch, static_cast<std::uint16_t>(CWForm.View().NumberStyle()),
                                   IsNextCharLeading)
            : Ch;
    IsNextCharLeading = Ch == ' ';
}

void TGetCharThread::ApplySpeedChange(int& Step) {
    TTxView& view = CWForm.View();
    if (Step != 0) {
        view.SetSpeedEditValue(view.CurrentSpeed() + Step);
        Step = 0;
    }
    if (SetSpeed > 0) {
        view.SetSpeedEditValue(SetSpeed);
        SetSpeed = 0;
    }
}

void TGetCharThread::GetCharsFromTxWindow() {
    TTxView& view = CWForm.View();
    CharsToSend.clear();
    int step = 0;
    {
        const EditMoxModel::UpdateBracket update(view.GetCurrentTxWindow());
        RequestCharPos = CWForm.TxPosition() + 1;
        FetchFrom = RequestCharPos - 1;
        // The type window may have opened: its text is fetched from now on,
        // and what the main window gave is still that window's own.
        Window = &view.GetCurrentTxWindow();
        // A sent mark elsewhere than the last fetch left it: the window was
        // cleared (or the mark moved), and the commands taken out of its
        // text have no place in it any more.
        if (TSentWindow& sent = SentFrom(*Window); sent.Mark != FetchFrom) {
            sent.Mark = FetchFrom;
            sent.Taken.clear();
        }
        bool more = true;
        // Controls stop before the chunk could outgrow the buffer; the rest
        // comes with the next fetch.
        while (more && CharsToSend.size() + LongestControl <= ChunkLimit) {
            const char Ch = GetNextChar();
            switch (Ch) {
            case 0:
                more = false;
                break;
            case '\n':
            case '\r':
                ++RequestCharPos;
                break;
            case CWBuffer::EndMark:
                CharsToSend += CWBuffer::EndMark;
                more = false;
                break;
            case CWBuffer::SpeedMark:
                CharsToSend += CWBuffer::SpeedMark;
                CharsToSend += IntToStrZero(SetSpeed, 3).toStdString();
                view.SetSpeedEditValue(SetSpeed);
                break;
            case '<':
            case '>':
                CharsToSend += Ch;
                ++RequestCharPos;
                step += Ch == '<' ? CWBuffer::SpeedStepCpm : -CWBuffer::SpeedStepCpm;
                break;
            case '{':
            case '}':
                SetNumberStyle = Ch == '{';
                ++RequestCharPos;
                break;
            case '0':
                AddOrdinaryChar(view.Short0() ? 'T' : '0');
                ++RequestCharPos;
                more = false;
                break;
            case '@':
                AddOrdinaryChar('0');
                ++RequestCharPos;
                more = false;
                break;
            default:
                AddOrdinaryChar(Ch);
                ++RequestCharPos;
                more = false;
                break;
            }
        }
        ApplySpeedChange(step);
        if (RequestCharPos > 1)
            CWForm.SetTxPosition(RequestCharPos - 1);
    }
    // What the server keys this chunk with: the speed the box shows now.
    FetchTo = RequestCharPos - 1;
    SentFrom(*Window).Mark = FetchTo;
    Timing = TKeyingProgress::TimingAt(view.CurrentSpeed(), view.DashLength(), view.DashDotDelay(),
                                       view.LetterDelay());
}

char TGetCharThread::GetNextChar() {
    EditMoxModel& W = CWForm.View().GetCurrentTxWindow();
    int caret = W.TextPosition();
    bool changed = false;
    // The caret goes back where it was, in the text as it is now.
    const auto result = [&](char Ch) {
        if (changed)
            W.SetTextPosition(caret);
        return Ch;
    };
    for (;;) {
        const QString text = W.Text();
        const int index = RequestCharPos - 1;
        if (index < 0 || index >= text.size())
            return result(0);
        const QChar c = text.at(index);
        if (c != u'[') {
            char32_t code = c.unicode();
            int units = 1;
            if (c.isHighSurrogate() && index + 1 < text.size() &&
                text.at(index + 1).isLowSurrogate()) {
                code = QChar::surrogateToUcs4(c, text.at(index + 1));
                units = 2;
            }
            // A control character would be read as an in-band mark (the end
            // or speed mark) or end the text (a zero): it is skipped like a
            // character the code page cannot carry, never keyed as something
            // else; it counts as sent.
            if (!IsControlChar(code))
                if (const auto byte = platform::unicodeToCp1251(code))
                    return result(static_cast<char>(*byte));
            RequestCharPos += units;
            continue;
        }
        int EndPos = 0;
        QString Cmd, Param;
        const bool keyword = ParseMacros(text.mid(index), EndPos, Cmd, Param);
        // A macro still being typed: wait for its closing bracket.
        if (EndPos == 0)
            return result(0);
        QString rest = text;
        rest.remove(index, EndPos);
        if (!keyword)
            rest.insert(index, Cmd);
        if (caret > index)
            caret = std::max(index, caret - EndPos) + (keyword ? 0 : static_cast<int>(Cmd.size()));
        CWForm.SetTxWindowTextOverride(rest);
        changed = true;
        // Noted as written, to go back should the text from here on go back to unsent.
        const bool Clears =
            keyword && (Cmd == u"RXCLEAR"_s || Cmd == u"RXANDCLEAR"_s ||
                        (Cmd == u"RX"_s && Param.contains(u'C', Qt::CaseInsensitive)));
        SentFrom(W).Taken.push_back({index, text.mid(index, EndPos), keyword ? QString() : Cmd,
                                     Clears && !CWForm.MacrosAfterRX.test(marClearSentText)});
        if (Clears)
            CWForm.MacrosAfterRX.set(marClearSentText);
        if (!keyword)
            continue;
        if (Cmd == u"RX"_s || Cmd == u"RXCLEAR"_s || Cmd == u"RXANDCLEAR"_s)
            return result(CWBuffer::EndMark);
        if (Cmd == u"SETSPEED"_s) {
            // A speed that is no number, or none above 0, changes nothing.
            if (const int speed = MacroSpeed(Param); speed > 0) {
                SetSpeed = speed;
                return result(CWBuffer::SpeedMark);
            }
        }
        // Any other keyword is removed without effect.
    }
}

#include "keyboard/core/TxState.h"

#include "Utils/Utils_Wait_Functions.h"
#include "controls/EditMoxModel.h"
#include "keyboard/core/GetCharThread.h"
#include "keyboard/core/KeymoxsvcLinkUnit.h"

#include <algorithm>
#include <utility>

TTxState::TTxState(TTxView& View, TSendLink& Link, TCWPTTData& PTTData,
                   TMacrosAfterRX& MacrosAfterRX)
    : MacrosAfterRX(MacrosAfterRX), FView(View), FLink(Link), FPTTData(PTTData) {}

TTxState::~TTxState() {
    // The send thread refers to this object: it must have ended, and PTT be off.
    EndTx();
}

void TTxState::EndTx() {
    if (FTxOn || FGetCharThread)
        SetTxOn(false);
}

void TTxState::SetTxOn(bool Value) {
    if (Value) {
        // Without a keying server, or with the keying port out of its hands,
        // nothing would be keyed: PTT stays off. Tune holds TX for its
        // carrier only: the text waits for TX after it, a pause with it.
        if (FLink.KeymoxsvcGone() || FView.KeyingPortAway() || FView.TuneDown())
            return;
        FUnsentAgain = false;
        SetPause(false);
        SwitchTxOn(TSendKind::Text);
        return;
    }
    FTxOn = false;
    // The button follows TX, whichever way TX goes off; the steady carrier
    // goes off with the carrier thread's stop below, whose confirmation
    // covers it.
    const bool EndsCarrier = FView.TuneDown() && !FCarrierEnding;
    if (EndsCarrier) {
        FCarrierEnding = true;
        FView.SetTuneDown(false);
    }
    // The CW line first: the thread ends once the keying server has confirmed
    // that its line is off, or, when it cannot, once the view has switched the
    // line off without it (StopNotConfirmed). Its end runs inside this wait
    // and switches TX off once more after the RX delay; it then finds no
    // thread here.
    if (FGetCharThread)
        WaitTerminateThread(FGetCharThread, platform::INFINITE);
    SetPortLevel(FPTTData, false);
    ApplyUnsend();
    FView.ShowTxOn(false);
    FView.EnableAutoStartCWTimer();
    // The carrier sent nothing, and letters that went back are still to be
    // sent: nothing is done after RX for them.
    if (!FView.TypeWindowOpen() && !FCarrierEnding && !FUnsentAgain)
        DoAfterRX();
    if (EndsCarrier)
        FCarrierEnding = false;
}

void TTxState::UnsendFrom(EditMoxModel& Window, int Position, int Mark,
                          std::vector<TTakenCommand> Taken) {
    FUnsend.push_back({&Window, Position, Mark, std::move(Taken)});
}

void TTxState::ApplyUnsend() {
    const std::vector<TUnsend> All = std::exchange(FUnsend, {});
    const std::vector<TCleared> Cleared = std::exchange(FCleared, {});
    bool Any = false;
    for (std::size_t I = 0; I < All.size(); ++I) {
        const TUnsend& What = All[I];
        // A window's second entry is of the text put in after a clear.
        const TUnsend* After =
            I + 1 < All.size() && All[I + 1].Window == What.Window ? &All[++I] : nullptr;
        std::vector<QString> Texts;
        for (const TCleared& C : Cleared)
            if (C.Window == What.Window)
                Texts.push_back(C.Text);
        Any = Unsend(What, After, Texts) || Any;
    }
    if (Any) {
        FUnsentAgain = true;
        FUnsentToTell = true;
    }
}

bool TTxState::PutBack(QString& Text, int& Caret, int From,
                       const std::vector<TTakenCommand>& Taken) {
    bool Restored = false;
    // The last taken first, each into the text as it was then; one taken
    // before From took effect and stays out.
    for (auto It = Taken.rbegin(); It != Taken.rend(); ++It) {
        const int At = It->Position;
        const int Left = static_cast<int>(It->Left.size());
        // A name sent as text that the operator has changed since stays as it is.
        if (At < From || At > Text.size() || QStringView(Text).mid(At, Left) != It->Left)
            continue;
        Text.replace(At, Left, It->Written);
        const int Grown = static_cast<int>(It->Written.size()) - Left;
        if (Caret >= At + Left)
            Caret += Grown;
        else if (Caret >= At)
            Caret = At + static_cast<int>(It->Written.size());
        if (It->SetClear)
            MacrosAfterRX.reset(marClearSentText);
        Restored = true;
    }
    return Restored;
}

bool TTxState::Unsend(const TUnsend& What, const TUnsend* After,
                      const std::vector<QString>& Cleared) {
    EditMoxModel& W = *What.Window;
    const TUnsend& Last = After != nullptr ? *After : What;
    // The last fetch was in the window's text as it stands, or in the text
    // "Nothing to transmit" cleared last (it was as long as the fetch left
    // the mark); else the operator cleared it, and it stays cleared.
    const bool InText = W.ReadOnlyPos() == Last.Mark;
    const bool InCleared =
        !InText && !Cleared.empty() && Cleared.back().size() == static_cast<qsizetype>(Last.Mark);
    if (!InCleared && (After == nullptr || !InText))
        return Unsend(What);
    // The cleared text the first entry is of, when it is one of those.
    const std::size_t Back = InCleared ? 2 : 1;
    const QString* First =
        After != nullptr && Cleared.size() >= Back ? &Cleared[Cleared.size() - Back] : nullptr;
    bool Any = false;
    if (InText)
        Any = Unsend(*After);
    // What comes back before the window's text: the cleared texts, their
    // commands (those of the last fetch's text) in their places again.
    QString Before;
    int Mark = -1;
    if (First != nullptr) {
        Before = *First;
        Mark = std::max(What.Position, 0);
    }
    if (InCleared) {
        QString Text = Cleared.back();
        int Unused = 0;
        PutBack(Text, Unused, std::max(Last.Position, 0), Last.Taken);
        if (Mark < 0)
            Mark = static_cast<int>(Before.size()) + std::max(Last.Position, 0);
        Before += Text;
    }
    if (Mark < 0)
        return Any;
    const EditMoxModel::UpdateBracket Update(W);
    const int Caret = W.TextPosition() + static_cast<int>(Before.size());
    W.SetText(Before + W.Text());
    MoveTxMark(W, Mark);
    W.SetTextPosition(Caret);
    return true;
}

bool TTxState::Unsend(const TUnsend& What) {
    EditMoxModel& W = *What.Window;
    const int From = std::max(What.Position, 0);
    const int Mark = W.ReadOnlyPos();
    QString Text = W.Text();
    int Caret = W.TextPosition();
    // Only where the last fetch left the text: a window cleared since holds
    // other text.
    const bool Restored = Mark == What.Mark && PutBack(Text, Caret, From, What.Taken);
    if (!Restored && From >= Mark)
        return false;
    const EditMoxModel::UpdateBracket Update(W);
    if (Restored) {
        W.SetText(Text);
        MoveTxMark(W, std::min(From, Mark));
        W.SetTextPosition(Caret);
    } else {
        MoveTxMark(W, From);
    }
    return true;
}

bool TTxState::TakeUnsentAgain() {
    return std::exchange(FUnsentToTell, false);
}

void TTxState::SwitchTxOn(TSendKind Kind) {
    FTxOn = true;
    SetPortLevel(FPTTData, true);
    PreciseSleep(FView.TXDelay());
    FView.DisableAutoStartCWTimer();
    if (!FGetCharThread) {
        FGetCharThread = platform::TThread::Create<TGetCharThread>(true, *this, Kind);
        FGetCharThread->Start();
    }
    FView.ShowTxOn(true);
}

void TTxState::SetPause(bool Value) {
    if (Value == FPause)
        return;
    FPause = Value;
    FView.ShowPause(Value);
}

int TTxState::TxPosition() {
    return FView.GetCurrentTxWindow().ReadOnlyPos();
}

void TTxState::SetTxPosition(int Value) {
    EditMoxModel& W = FView.GetCurrentTxWindow();
    if (Value == W.ReadOnlyPos())
        return;
    if (Value <= 0) {
        W.ClearAll();
        return;
    }
    MoveTxMark(W, Value);
    if (FView.ClearNothingTransmit() && W.ReadOnlyPos() == static_cast<int>(W.Text().size())) {
        // The keying server may not key the last of it whole: kept, to come
        // back should it not.
        if (FGetCharThread && W.ReadOnlyPos() > 0) {
            const auto Earlier = std::find_if(FCleared.begin(), FCleared.end(),
                                              [&](const TCleared& C) { return C.Window == &W; });
            const bool Two = Earlier != FCleared.end() &&
                             std::any_of(Earlier + 1, FCleared.end(),
                                         [&](const TCleared& C) { return C.Window == &W; });
            if (Two)
                FCleared.erase(Earlier);
            FCleared.push_back({&W, W.Text()});
        }
        W.ClearAll();
    }
}

void TTxState::MoveTxMark(EditMoxModel& W, int Value) {
    const int mark = W.ReadOnlyPos();
    const int length = static_cast<int>(W.Text().size());
    Value = std::clamp(Value, 0, length);
    if (Value == mark)
        return;
    const TStringListAttr& lines = W.StringListAttr();
    const EditMoxModel::UpdateBracket update(W);
    int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    if (mark < Value) {
        lines.FromPosToPosXY(mark, x1, y1);
        lines.FromPosToPosXY(Value - 1, x2, y2);
        W.SetFontXY(x1, y1, x2, y2, FView.SendTextColor(), W.Color(),
                    W.Font().Style() | Vcl::fsUnderline);
    } else if (Value < length) {
        // Through the old mark, as long as it stands on a character.
        lines.FromPosToPosXY(Value, x1, y1);
        lines.FromPosToPosXY(std::min(mark, length - 1), x2, y2);
        W.SetFontXY(x1, y1, x2, y2, W.Font().Color, W.Color(), W.Font().Style());
    }
    W.SetReadOnlyPos(Value);
}

void TTxState::TxPause() {
    SetPause(true);
    if (FGetCharThread)
        FGetCharThread->Pause();
}

void TTxState::TxOnChangeProc() {
    FView.ShowTxOn(FTxOn);
    if (!FTxOn)
        DoAfterRX();
}

void TTxState::DoAfterRX() {
    if (FPause)
        return;
    if (FView.ClearSentTextAfterRX())
        MacrosAfterRX.set(marClearSentText);
    if (MacrosAfterRX.any()) {
        if (MacrosAfterRX.test(marClearSentText))
            SetTxPosition(0);
        MacrosAfterRX.reset();
    }
    if (FView.AutoCQ())
        FView.EnableAutoCQTimer();
}

void TTxState::TxWindowClick(int CaretPosition) {
    // The start included: everything is sent again. A click never clears.
    if (FPause)
        MoveTxMark(FView.GetCurrentTxWindow(), CaretPosition);
}

void TTxState::ButtonTuneClick() {
    if (FView.TuneDown()) {
        // "CW_OFF1", the stop confirmed, then PTT off and the button released.
        SetTxOn(false);
        return;
    }
    // A steady carrier in the middle of a text would key neither: the
    // operator ends the transmission first. Without a keying server, or with
    // the keying port out of its hands, nothing would key the carrier:
    // refused, as TX is.
    if (FTxOn || FGetCharThread || FLink.KeymoxsvcGone() || FView.KeyingPortAway())
        return;
    FView.SetTuneDown(true);
    // A pause stays as it was: the text it left waits, unsent, for TX.
    SwitchTxOn(TSendKind::Carrier);
    FLink.SendCommandToKeymoxsvc(TKeymoxsvcLink::CWOnCommand(1));
}

void TTxState::SetTxWindowTextOverride(const QString& S) {
    const int mark = TxPosition();
    FView.GetCurrentTxWindow().SetText(S);
    if (mark > 0)
        SetTxPosition(mark);
}

void TTxState::SendThreadEnded(const TGetCharThread* Thread) {
    if (FGetCharThread.get() == Thread)
        FGetCharThread.reset();
}

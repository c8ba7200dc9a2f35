// The main form's ports and TX/RX: the two control lines from the settings,
// TX switching, the pause, the sent mark and Tune. The work is done by the
// widget-free ports unit and TX state; the form gives them its buttons, boxes,
// send window and link.
#include "keyboard/forms/CWf.h"

#include "controls/ColorButtonMox.h"
#include "controls/EditMox.h"
#include "controls/StdCtrlsMox.h"
#include "keyboard/core/ComPorts.h"
#include "keyboard/core/GetCharThread.h"

#include "Utils/MoxIniFile.h"

#include <QSignalBlocker>
#include <QTimer>

using namespace Qt::Literals::StringLiterals;

// The form as the TX state and the send thread see it, and its link as the
// send thread uses it.
class TCWForm::TCWFormTx final : public TTxView, public TSendLink {
public:
    // Holds only a reference to the form and is owned by the form through FTxSide, so it must not
    // outlive the form. Each override reads or drives a form control or forwards to the form's
    // keying-server link.
    explicit TCWFormTx(TCWForm& Form) : F(Form) {}

    // --- TTxView ------------------------------------------------------------
    EditMoxModel& GetCurrentTxWindow() override { return *F.GetCurrentTxWindow(); }
    // Reads the speed edit of whichever send window is current, so with the type window open it is
    // that window's speed, not the main form's.
    int CurrentSpeed() override { return F.GetCurrentSpeedEdit()->value(); }
    void SetSpeedEditValue(int Value) override {
        // Without the change handler: the speed goes in-band, not as a command.
        TsSpinEdit* Edit = F.GetCurrentSpeedEdit();
        // The blocker stops the edit's signals until the end of this scope, so the new value fires
        // no change handler.
        const QSignalBlocker Blocker(Edit);
        Edit->setValue(Value);
    }
    double DashLength() override { return F.DashLengthEdit->value(); }
    double DashDotDelay() override { return F.DashDotDelayEdit->value(); }
    double LetterDelay() override { return F.LetterDelayEdit->value(); }
    bool Short0() override { return F.Short0Menu->Checked(); }
    int NumberStyle() override { return F.NumberStyle; }
    bool ClearNothingTransmit() override {
        // The item is found by object name on every call; if no such menu item exists, the answer
        // is false.
        const auto* Item = F.findChild<TMenuItem*>(u"ClearNothingTransmitMenu"_s);
        return Item != nullptr && Item->Checked();
    }
    TColor SendTextColor() override { return F.FSendTextColor; }
    std::uint32_t TXDelay() override { return static_cast<std::uint32_t>(F.TXDelay); }
    std::uint32_t RXDelay() override { return static_cast<std::uint32_t>(F.RXDelay); }
    // The type window counts as open whenever the current send window is anything other than the
    // main TxWindow.
    bool TypeWindowOpen() override { return F.GetCurrentTxWindow() != F.TxWindow; }
    bool AutoCQ() override { return F.AutoCQ(); }
    void EnableAutoCQTimer() override { F.AutoCQTimer->start(); }
    void DisableAutoStartCWTimer() override { F.AutoStartCWTimer->stop(); }
    void EnableAutoStartCWTimer() override { F.StartAutoSend(); }
    bool ClearSentTextAfterRX() override { return F.MenuItems.ClearRXMenu->Checked(); }
    void ShowTxOn(bool On) override {
        F.ButtonTX->SetDown(On);
        TFont Font = F.ButtonTX->Font();
        Font.Color = On ? clRed : clBlack;
        F.ButtonTX->SetFont(Font);
        F.ButtonTX->SetCaption(On ? u"RX"_s : u"TX"_s);
    }
    void ShowPause(bool Down) override { F.ButtonCQ->SetDown(Down); }
    // The keying port counts as away when FCWData says opened but holds no handle (-1).
    bool KeyingPortAway() override { return F.FCWData.Opened && F.FCWData.PortHandle == -1; }
    bool TuneDown() override { return F.ButtonTune->Down(); }
    void SetTuneDown(bool Down) override { F.ButtonTune->SetDown(Down); }
    void StopNotConfirmed() override { F.KeymoxsvcNotConfirmed(); }

    // --- TSendLink: the form's link, whichever keying server runs -----------
    void SendCommandToKeymoxsvc(const std::string& Command) override {
        F.SendCommandToKeymoxsvc(Command);
    }
    // The overloads with a timeout go straight to the Keymoxsvc() object, while the ones without
    // go through the form's own methods.
    bool SendCommandToKeymoxsvc(const std::string& Command, std::uint32_t TimeoutMs) override {
        return F.Keymoxsvc().SendCommandToKeymoxsvc(Command, TimeoutMs);
    }
    std::optional<std::string> KeymoxsvcReadFromMapFile() override {
        return F.KeymoxsvcReadFromMapFile();
    }
    bool KeymoxsvcWriteToMapFile(std::string_view S) override {
        return F.KeymoxsvcWriteToMapFile(S);
    }
    bool ClearTXBuffer() override { return F.ClearTXBuffer(); }
    std::optional<std::string> KeymoxsvcReadFromMapFile(std::uint32_t TimeoutMs) override {
        return F.Keymoxsvc().KeymoxsvcReadFromMapFile(TimeoutMs);
    }
    bool KeymoxsvcWriteToMapFile(std::string_view S, std::uint32_t TimeoutMs) override {
        return F.Keymoxsvc().KeymoxsvcWriteToMapFile(S, TimeoutMs);
    }
    bool ClearTXBuffer(std::uint32_t TimeoutMs) override {
        return F.Keymoxsvc().ClearTXBuffer(TimeoutMs);
    }
    bool KeymoxsvcGone() override { return F.Keymoxsvc().KeymoxsvcGone(); }
    platform::ProcessActivity KeymoxsvcActivity() override {
        return F.Keymoxsvc().KeymoxsvcActivity();
    }

private:
    TCWForm& F;
};

// Defined here, where TCWFormTx is a complete type, so the form's unique_ptr can be declared with
// the class still incomplete.
void TCWForm::TCWFormTxDeleter::operator()(TCWFormTx* Side) const {
    delete Side;
}

void TCWForm::CreatePortsAndTx() {
    // FTxSide must exist before FTx, because TTxState keeps references to it.
    FTxSide.reset(new TCWFormTx(*this));
    // The same adapter is passed twice, once as the TTxView and once as the TSendLink, along with
    // the PTT port data and the after-RX macros.
    FTx = std::make_unique<TTxState>(*FTxSide, *FTxSide, FPTTData, MacrosAfterRX);
    connect(ButtonTX, &QAbstractButton::clicked, this, [this] { ButtonTXClick(); });
    connect(ButtonCQ, &QAbstractButton::clicked, this, [this] { ButtonCQClick(); });
    connect(ButtonTune, &QAbstractButton::clicked, this, [this] { ButtonTuneClick(); });
    TxWindow->SetOnClick([this](TEditMox*) { TxWindowClick(); });
}

void TCWForm::OpenCOMPorts() {
    // Reopening drops PTT: a transmission ends first, its keying confirmed off.
    Tx().EndTx();
    // Builds a TComPortSettings from two keys of the CW ini file: the port name and the control
    // line to use on it.
    const auto Settings = [](const KeymoxIni::TTextKey& Port, const KeymoxIni::TTextKey& Signal) {
        const TMoxIniFile& Ini = *CWfUnit.CWIniFile;
        return TComPortSettings{KeymoxIni::Read(Ini, Port).toStdString(),
                                KeymoxIni::Read(Ini, Signal).toStdString()};
    };
    ::OpenCOMPorts(
        FCWData, FPTTData, Settings(KeymoxIni::CWPort, KeymoxIni::CWSignal),
        Settings(KeymoxIni::PTTPort, KeymoxIni::PTTSignal),
        {[this](int H, bool CloseSource) { return Keymoxsvc_DuplicateHandle(H, CloseSource); },
         [this](int H) { Keymoxsvc_CloseDuplicateHandle(H); },
         [this](const std::string& Command) { SendCommandToKeymoxsvc(Command); }});
}

void TCWForm::CloseCOMPorts() {
    // Closing also ends any transmission first. The first callback, which duplicates a handle, is
    // left empty, since nothing is opened here.
    Tx().EndTx();
    ::CloseCOMPorts(FCWData, FPTTData,
                    {{},
                     [this](int H) { Keymoxsvc_CloseDuplicateHandle(H); },
                     [this](const std::string& Command) { SendCommandToKeymoxsvc(Command); }});
}

// TX on, the pause and the sent-text position all live in TTxState. These accessors and setters
// only forward to it.
bool TCWForm::TxOn() const {
    return FTx->TxOn();
}

void TCWForm::SetTxOn(bool Value) {
    FTx->SetTxOn(Value);
}

bool TCWForm::Pause() const {
    return FTx->Pause();
}

void TCWForm::SetPause(bool Value) {
    FTx->SetPause(Value);
}

int TCWForm::TxPosition() const {
    return FTx->TxPosition();
}

void TCWForm::SetTxPosition(int Value) {
    FTx->SetTxPosition(Value);
}

bool TCWForm::AutoCQ() const {
    // Auto CQ is on while the timer's "Tag" property is a positive integer. A missing property
    // converts to 0 and so reads as off.
    return AutoCQTimer->property("Tag").toInt() > 0;
}

void TCWForm::SetAutoCQ(bool) {}

void TCWForm::TxOnChangeProc() {
    FTx->TxOnChangeProc();
}

void TCWForm::DoAfterRX() {
    FTx->DoAfterRX();
}

void TCWForm::TxPause() {
    FTx->TxPause();
}

void TCWForm::ButtonCQClick() {
    TxPause();
}

void TCWForm::TxWindowClick() {
    // The click's text position in the main TxWindow tells TTxState where in the text the click
    // fell.
    FTx->TxWindowClick(TxWindow->TextPosition());
}

void TCWForm::ButtonTuneClick() {
    // The typed numbers are taken in before TTxState handles Tune, as the hot-key handler does
    // before showing the type window.
    TakeTypedNumbers();
    FTx->ButtonTuneClick();
}

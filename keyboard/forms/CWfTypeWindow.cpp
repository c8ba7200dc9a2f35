// The main form's type window and the global hot key Ctrl+K that opens it.
#include "keyboard/forms/CWf.h"

#include "controls/StdCtrlsMox.h"
#include "keyboard/forms/TypeForm.h"
#include "platform/MainThreadWait.h"

#include <cmath>

namespace {

// The main form as the type window sees it.
class TCWFormTypeHost : public TTypeFormHost {
public:
    explicit TCWFormTypeHost(TCWForm& Form) : FForm(Form) {}

    TMoxIniFile& FormIniFile() override { return *CWfUnit.FormIniFile; }
    void SetTxPosition(int Value) override { FForm.SetTxPosition(Value); }
    void SetTxOn(bool Value) override { FForm.TypeWindowSetTxOn(Value); }
    void Typed() override { FForm.TypeWindowTyped(); }
    void SetCurrentSendWindow(TEditMox* TxWindow, TsSpinEdit* SpeedEdit) override {
        FForm.SetTypeFormControls(TxWindow, SpeedEdit);
    }
    void SendSpeed(int Speed) override {
        FForm.KeymoxsvcSetSpeed(1, Speed, Hundredths(FForm.DashLengthEdit->value()),
                                Hundredths(FForm.DashDotDelayEdit->value()),
                                Hundredths(FForm.LetterDelayEdit->value()));
    }

private:
    // Ties to the even hundredth.
    static int Hundredths(double Value) { return static_cast<int>(std::nearbyint(Value * 100)); }

    TCWForm& FForm;
};

} // namespace

void TCWForm::RegisterHotKeyCtrlK() {
    FHotKey = std::make_unique<GlobalHotKey>(this, [this] { WMHotKey(); });
}

void TCWForm::UnregisterHotKeyCtrlK() {
    FHotKey.reset();
}

void TCWForm::WMHotKey() {
    // The type window keys at once, with the main form's ratios.
    TakeTypedNumbers();
    // A transmission lost before belongs to no window opened now, nor to the
    // next one once this one has closed.
    const bool Opens = TypeForm == nullptr;
    if (Opens)
        FTypeTxLost = false;
    TCWFormTypeHost Host(*this);
    ShowTypeForm(Host);
    if (!Opens)
        return;
    FTypeTxLost = false;
    // A box about the keying server still up could take no key while the
    // type window was open (it blocks every other window): it takes the
    // focus now. Else no window of the program has it, and the key that
    // answers the box reaches whatever lies under the pointer: an Esc over
    // the main window would clear its text. Not while the program closes.
    if (FKeymoxsvcBox && !FClosing && !FDestroyed) {
        FKeymoxsvcBox->raise();
        FKeymoxsvcBox->activateWindow();
    }
}

void TCWForm::TypeWindowSetTxOn(bool Value) {
    SetTxOn(Value);
    FTypeTxLost = Value && !TxOn();
}

void TCWForm::TypeWindowTyped() {
    // TX switched off by the text's own [RX] stays off; so does TX while a
    // wait on the keying server is under way (the letter comes after it).
    if (!FTypeTxLost || TxOn() || platform::InsideWaitTurn())
        return;
    TakeTypedNumbers();
    SetTxOn(true);
    FTypeTxLost = !TxOn();
}

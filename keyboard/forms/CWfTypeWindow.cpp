// The main form's type window and the global hot key Ctrl+K that opens it.
#include "keyboard/forms/CWf.h"

#include "controls/StdCtrlsMox.h"
#include "keyboard/forms/TypeForm.h"

#include <cmath>

namespace {

// The main form as the type window sees it.
class TCWFormTypeHost : public TTypeFormHost {
public:
    explicit TCWFormTypeHost(TCWForm& Form) : FForm(Form) {}

    TMoxIniFile& FormIniFile() override { return *CWfUnit.FormIniFile; }
    void SetTxPosition(int Value) override { FForm.SetTxPosition(Value); }
    void SetTxOn(bool Value) override { FForm.SetTxOn(Value); }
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
    TCWFormTypeHost Host(*this);
    ShowTypeForm(Host);
}

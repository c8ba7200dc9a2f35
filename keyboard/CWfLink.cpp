// The main form's link to the keying server: each handler hands on to the
// link object; the form watches the server's process and starts a new one
// when it ends unasked.
#include "keyboard/CWf.h"

#include "platform/MessageBox.h"
#include "platform/ModulePath.h"

#include <QSocketNotifier>

void TCWForm::LoadKeymoxsvc() {
    if (!CWfUnit.Keymoxsvc) {
        const std::string Folder =
            CWfUnit.KeymoxsvcFolder.empty() ? platform::ModuleFolder() : CWfUnit.KeymoxsvcFolder;
        CWfUnit.Keymoxsvc = std::make_unique<TKeymoxsvcLink>(Folder);
    }
    CWfUnit.Keymoxsvc->LoadKeymoxsvc();
    WatchKeymoxsvc();
}

void TCWForm::DeinitKeymoxsvc() {
    FKeymoxsvcWatch.reset();
    if (CWfUnit.Keymoxsvc)
        CWfUnit.Keymoxsvc->DeinitKeymoxsvc();
}

void TCWForm::SendCommandToKeymoxsvc(const std::string& Command) {
    Keymoxsvc().SendCommandToKeymoxsvc(Command);
}

void TCWForm::KeymoxsvcSetSpeed(int NumberRadio, int DotLength, int DashLength, int DashDotDelay,
                                int LetterDelay) {
    Keymoxsvc().KeymoxsvcSetSpeed(NumberRadio, DotLength, DashLength, DashDotDelay, LetterDelay);
}

bool TCWForm::KeymoxsvcWriteToMapFile(std::string_view S) {
    return Keymoxsvc().KeymoxsvcWriteToMapFile(S);
}

std::optional<std::string> TCWForm::KeymoxsvcReadFromMapFile() {
    return Keymoxsvc().KeymoxsvcReadFromMapFile();
}

bool TCWForm::ClearTXBuffer() {
    return Keymoxsvc().ClearTXBuffer();
}

int TCWForm::Keymoxsvc_DuplicateHandle(int H, bool CloseSourceHandle) {
    return Keymoxsvc().Keymoxsvc_DuplicateHandle(H, CloseSourceHandle);
}

void TCWForm::Keymoxsvc_CloseDuplicateHandle(int H) {
    Keymoxsvc().Keymoxsvc_CloseDuplicateHandle(H);
}

void TCWForm::WatchKeymoxsvc() {
    FKeymoxsvcWatch.reset();
    const int Fd = Keymoxsvc().KeymoxsvcProcessFd();
    if (Fd < 0)
        return;
    FKeymoxsvcWatch = std::make_unique<QSocketNotifier>(Fd, QSocketNotifier::Read);
    connect(FKeymoxsvcWatch.get(), &QSocketNotifier::activated, this, [this] { KeymoxsvcEnded(); });
}

void TCWForm::KeymoxsvcEnded() {
    // Told once per end: the notifier would fire again and again.
    FKeymoxsvcWatch.reset();
    if (!Keymoxsvc().KeymoxsvcEndedUnasked())
        return;
    // Nothing may stay keyed: TX off (the send thread ended), the PTT line off,
    // and the CW line too where the keyboard program still holds its port (CW
    // and PTT on one port).
    if (TxOn() || Tx().GetCharThread())
        SetTxOn(false);
    SetPortLevel(FPTTData, false);
    if (FPTTData.Opened && FCWData.Opened && FCWData.PortName == FPTTData.PortName &&
        FCWData.ControlPin != None)
        COMPinOn(FPTTData, FCWData.ControlPin, false);
    platform::MessageBox("Keymoxd has ended unexpectedly: nothing is keyed.\nA new Keymoxd is "
                         "started and the keying port handed over again.",
                         "Error!", platform::MB_ICONERROR);
    // The CW port's number belonged to the ended server; the new one gets the
    // port afresh.
    FCWData.PortHandle = -1;
    Keymoxsvc().RestartKeymoxsvc();
    WatchKeymoxsvc();
    OpenCOMPorts();
    if (FShown)
        SpeedEditChange();
}

// The main form's link to the keying server: each handler hands on to the
// link object; the form watches the server's process and starts a new one
// when it ends unasked.
#include "keyboard/forms/CWf.h"

#include "keyboard/core/ComPorts.h"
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
    // Nobody is left to confirm a stop: the CW line and then PTT go off at
    // once, then TX (the send thread ends without waiting for an answer).
    LinesOffWithoutServer(FCWData, FPTTData);
    Tx().EndTx();
    // The CW port's number belonged to the ended server; a new one gets the
    // port afresh.
    FCWData.PortHandle = -1;
    // The operator is told without a modal box: the window stays usable, and
    // nothing waits for a click.
    constexpr unsigned Flags = platform::MB_ICONERROR | platform::MB_MODELESS;
    if (!Keymoxsvc().RestartKeymoxsvc()) {
        const std::string Log = Keymoxsvc().KeymoxsvcLogPath();
        platform::MessageBox("Keymoxd cannot be kept running: it ended " +
                                 std::to_string(TKeymoxsvcLink::MaxRestarts + 1) +
                                 " times within " +
                                 std::to_string(TKeymoxsvcLink::RestartWindowMs / 1000) +
                                 " seconds. TX stays off; nothing is keyed until Keymox is "
                                 "started again." +
                                 (Log.empty() ? std::string() : "\nIts log: " + Log),
                             "Error!", Flags);
        return;
    }
    WatchKeymoxsvc();
    OpenCOMPorts();
    if (FShown)
        SpeedEditChange();
    platform::MessageBox("Keymoxd has ended unexpectedly: nothing is keyed. A new Keymoxd has been "
                         "started and the keying port handed over again.",
                         "Error!", Flags);
}

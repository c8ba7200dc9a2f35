// Keymox: the operator's window of the CW keyboard. It starts its keying
// server Keymoxd from its own folder and drives it.
#include "keyboard/forms/CWf.h"
#include "keyboard/glue/CloseOnSignals.h"

#include "Utils/UtilsForms.h"
#include "platform/EndSignals.h"
#include "platform/MessageBox.h"
#include "platform/ModulePath.h"

#include <QApplication>
#include <exception>
#include <memory>

int main(int argc, char** argv) {
    platform::UniqueFd Signals = platform::BlockEndSignals();
    QApplication Application(argc, argv);
    InstallSynchronizeNotifier(Application);
    InstallWaitTurns();
    InstallMsgAsMessageBoxHandler();
    CloseOnEndSignals(Application, std::move(Signals));

    // A second Keymox of this folder would end the first one's keying server
    // and take its channel: the running one is left working.
    std::unique_ptr<platform::NamedMutex> Claim;
    try {
        Claim = TKeymoxsvcLink::ClaimKeymoxsvc(platform::ModuleFolder());
    } catch (const std::exception& Error) {
        // Asked to end while the runtime folder's lock was waited for: it ends
        // at once, with no box to wait on.
        if (platform::EndAsked())
            return 0;
        // A file that is not ours at one of Keymox's own names, an unsafe
        // runtime folder, or one whose lock another process holds: nothing is
        // started.
        platform::MessageBox(Error.what(), "Error!", platform::MB_ICONERROR);
        return 1;
    }
    if (!Claim) {
        platform::MessageBox("Another copy of Keymox is running from " + platform::ModuleFolder() +
                                 "!",
                             "Error!", platform::MB_ICONERROR);
        return 1;
    }

    TCWForm Form;
    // Its close box ends Keymox also while the type window or a box is open.
    CloseWhenBlocked(Form);
    // Asked to end while the form was being created (a message box open): it
    // is not shown.
    if (platform::EndAsked())
        return 0;
    Form.show();
    return Application.exec();
}

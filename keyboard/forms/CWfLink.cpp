// The main form's link to the keying server: each handler hands on to the
// link object; the form watches the server's process and starts a new one
// when it ends unasked.
#include "keyboard/forms/CWf.h"

#include "keyboard/core/ComPorts.h"
#include "keyboard/core/GetCharThread.h"
#include "platform/EndSignals.h"
#include "platform/MainThreadWait.h"
#include "platform/MessageBox.h"
#include "platform/ModulePath.h"
#include "platform/RuntimeDir.h"

#include <QApplication>
#include <QMessageBox>
#include <QSocketNotifier>
#include <QTimer>

void TCWForm::LoadKeymoxsvc() {
    if (!CWfUnit.Keymoxsvc) {
        const std::string Folder =
            CWfUnit.KeymoxsvcFolder.empty() ? platform::ModuleFolder() : CWfUnit.KeymoxsvcFolder;
        CWfUnit.Keymoxsvc = std::make_unique<TKeymoxsvcLink>(Folder);
    }
    CWfUnit.Keymoxsvc->LoadKeymoxsvc();
    WatchKeymoxsvc();
    // Another process took the runtime folder's lock after Keymox claimed its
    // keying server: Keymoxd is started once the lock is free.
    if (const std::string& Locked = Keymoxsvc().KeymoxsvcFolderLocked(); !Locked.empty()) {
        ShowKeymoxsvcMessage("Keymoxd cannot be started yet. " + Locked);
        WaitForFreeFolder();
    }
}

void TCWForm::DeinitKeymoxsvc() {
    FFolderLook.reset();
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
    int Error = 0;
    const int Remote = Keymoxsvc().Keymoxsvc_DuplicateHandle(H, CloseSourceHandle, Error);
    // A server that does not take the port in time hangs: it is ended (and
    // started anew as after a death), the CW line switched off without it.
    if (Remote == -1 && Error == ETIMEDOUT)
        KeymoxsvcNotConfirmed();
    return Remote;
}

void TCWForm::Keymoxsvc_CloseDuplicateHandle(int H) {
    int Error = 0;
    // A server that has stopped answering would keep the port, and live on
    // after this program: it is ended as when it does not confirm a stop.
    if (!Keymoxsvc().Keymoxsvc_CloseDuplicateHandle(H, Error) && Error == ETIMEDOUT)
        KeymoxsvcNotConfirmed();
}

void TCWForm::WatchKeymoxsvc() {
    FKeymoxsvcWatch.reset();
    const int Fd = Keymoxsvc().KeymoxsvcProcessFd();
    if (Fd < 0) {
        // Gone before it could be watched: its end is handled as any other,
        // from the event loop.
        if (Keymoxsvc().KeymoxsvcEndedUnasked())
            QTimer::singleShot(0, this, [this] { KeymoxsvcEnded(); });
        return;
    }
    FKeymoxsvcWatch = std::make_unique<QSocketNotifier>(Fd, QSocketNotifier::Read);
    connect(FKeymoxsvcWatch.get(), &QSocketNotifier::activated, this, [this] { KeymoxsvcEnded(); });
}

void TCWForm::KeymoxsvcEnded() {
    // Told once per end: the notifier would fire again and again.
    FKeymoxsvcWatch.reset();
    if (FDestroyed || !CWfUnit.Keymoxsvc)
        return;
    // A wait that turns the event loop is in the middle of something: the
    // end is handled once it is over.
    if (platform::InsideWaitTurn()) {
        QTimer::singleShot(platform::MainWaitSliceMs, this, [this] { KeymoxsvcEnded(); });
        return;
    }
    TKeymoxsvcLink& Link = Keymoxsvc();
    if (!Link.KeymoxsvcEndedUnasked())
        return;
    // A server that died: nobody is left to confirm a stop, so the CW line
    // and then PTT go off at once, then TX (the send thread ends without
    // waiting for an answer). One that Keymox ended for not answering had its
    // CW line switched off then: the transmission ends as any other, PTT
    // after the RX delay.
    if (!Link.KeymoxsvcEndedNotAnswering())
        LinesOffWithoutServer(FCWData, FPTTData);
    // The open type window's transmission ends here: the next letter typed
    // there switches TX on again, once a new server holds the port.
    if (GetCurrentTxWindow() != TxWindow && (Tx().TxOn() || Tx().GetCharThread()))
        FTypeTxLost = true;
    Tx().EndTx();
    // The CW port's number belonged to the ended server; a new one gets the
    // port afresh.
    FCWData.PortHandle = -1;
    // What the operator did while Keymox waited (the close box among it) is
    // taken first: a new server is started only for a window that stays.
    QTimer::singleShot(platform::MainWaitSliceMs, this, [this] { RestartKeymoxsvc(); });
}

void TCWForm::RestartKeymoxsvc() {
    if (FDestroyed || FClosing || platform::EndAsked())
        return;
    if (platform::InsideWaitTurn()) {
        QTimer::singleShot(platform::MainWaitSliceMs, this, [this] { RestartKeymoxsvc(); });
        return;
    }
    TKeymoxsvcLink& Link = Keymoxsvc();
    const bool NotAnswering = Link.KeymoxsvcEndedNotAnswering();
    // A start that the runtime folder's lock refused, tried again: the end
    // was told then.
    const bool Again = !Link.KeymoxsvcFolderLocked().empty();
    // Why it ended, when it said so (a keying port that failed), read before
    // a new one starts its log afresh.
    const std::string Reason = NotAnswering || Again ? std::string() : Link.KeymoxsvcEndReason();
    const std::string ReasonSaid = Reason.empty() ? std::string() : "\nKeymoxd said: " + Reason;
    // Said once, in the box that tells of the end.
    const auto Unsent = [this] {
        return Tx().TakeUnsentAgain()
                   ? std::string(" The letters it may not have keyed whole stand unsent in the "
                                 "window again, with the commands after them: TX sends them, so "
                                 "the letter before the cut may go out twice.")
                   : std::string();
    };
    if (!Link.RestartKeymoxsvc()) {
        const std::string Said = Link.KeymoxsvcLastWords();
        const std::string Log = Link.KeymoxsvcLogPath();
        ShowKeymoxsvcMessage(
            "Keymoxd cannot be kept running: it ended " +
            std::to_string(TKeymoxsvcLink::MaxRestarts + 1) + " times within " +
            std::to_string(TKeymoxsvcLink::RestartWindowMs / 1000) +
            " seconds. TX stays off; nothing is keyed until Keymox is started again." + Unsent() +
            (Said.empty() ? std::string() : "\nKeymoxd said: " + Said) +
            (Log.empty() ? std::string() : "\nIts log: " + Log));
        return;
    }
    WatchKeymoxsvc();
    const std::string Ended =
        NotAnswering ? "Keymoxd stopped answering: it gave no answer within " +
                           std::to_string(TGetCharThread::StopConfirmMs) +
                           " ms, so Keymox ended it and switched the CW line off itself."
                     : "Keymoxd has ended unexpectedly: nothing is keyed.";
    // The keying port is handed over once a server can take it.
    if (const std::string& Locked = Link.KeymoxsvcFolderLocked(); !Locked.empty()) {
        if (!Again)
            ShowKeymoxsvcMessage(Ended + Unsent() + " A new Keymoxd cannot be started yet. " +
                                 Locked + ReasonSaid);
        WaitForFreeFolder();
        return;
    }
    OpenCOMPorts();
    // A new server that could not be started, or was refused its channel or
    // buffer, has been reported as such; one that hung at once is ended and
    // told of by its own end.
    if (!Link.KeymoxsvcIPCServer() || Link.KeymoxsvcEndedNotAnswering())
        return;
    if (FShown)
        SpeedEditChange();
    ShowKeymoxsvcMessage(
        (Again ? std::string("The runtime folder is free again.") : Ended + Unsent()) +
        " A new Keymoxd has been started" + KeyingPortSaid() + ReasonSaid);
}

void TCWForm::WaitForFreeFolder() {
    if (!FFolderLook) {
        FFolderLook = std::make_unique<QTimer>();
        FFolderLook->setInterval(FolderLookMs);
        connect(FFolderLook.get(), &QTimer::timeout, this, [this] {
            if (FDestroyed || FClosing || platform::EndAsked() ||
                Keymoxsvc().KeymoxsvcFolderLocked().empty()) {
                FFolderLook->stop();
                return;
            }
            // A look that does not wait: the window goes on answering.
            if (!platform::RuntimeDirLockFree(platform::RuntimeDir()))
                return;
            FFolderLook->stop();
            RestartKeymoxsvc();
        });
    }
    FFolderLook->start();
}

// The box names one bound for every wait on the keying server.
static_assert(TGetCharThread::StopConfirmMs == KeymoxsvcLink::TakeBackMs &&
              TGetCharThread::StopConfirmMs == KeymoxsvcLink::FindServerMs &&
              TGetCharThread::StopConfirmMs == TKeyingProgress::HangMs);

void TCWForm::KeymoxsvcNotConfirmed() {
    // A transmission of the open type window that the send thread found
    // hanging ends here (one that the end of this server ends is noted there).
    if (Tx().GetCharThread() && GetCurrentTxWindow() != TxWindow)
        FTypeTxLost = true;
    if (!Keymoxsvc().EndNotAnswering())
        ShowKeymoxsvcMessage(
            "Keymoxd stopped answering and could not be ended (a process stuck in the kernel, as "
            "on a failing USB adapter, does not end even then). Keymox has switched PTT off, but "
            "the CW line may still be keyed: switch the radio or its adapter off. A new Keymoxd "
            "is started once that one has ended.");
    CWLineOffWithoutServer(FCWData, FPTTData);
}

std::string TCWForm::KeyingPortSaid() const {
    if (FCWData.PortName.empty())
        return "; no CW port is set up, so no keying port was handed over.";
    if (!FCWData.Opened)
        return ", but the CW port " + FCWData.PortName + " could not be opened: nothing is keyed.";
    if (FCWData.PortHandle == -1)
        return ", but the keying port could not be handed over to it: nothing is keyed.";
    return " and the keying port handed over to it.";
}

void TCWForm::ShowKeymoxsvcMessage(const std::string& Text) {
    if (FKeymoxsvcBox)
        FKeymoxsvcBox->close();
    // The box is a new window of the program once the call returns.
    const QWidgetList Before = QApplication::topLevelWidgets();
    platform::MessageBox(Text, "Error!", platform::MB_ICONERROR | platform::MB_MODELESS);
    for (QWidget* Widget : QApplication::topLevelWidgets())
        if (!Before.contains(Widget) && qobject_cast<QMessageBox*>(Widget) != nullptr)
            FKeymoxsvcBox = Widget;
}

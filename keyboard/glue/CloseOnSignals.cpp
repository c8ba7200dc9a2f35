#include "keyboard/glue/CloseOnSignals.h"

#include "Utils/UtilsForms.h"
#include "platform/MainThreadWait.h"

#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QGuiApplication>
#include <QPointer>
#include <QSocketNotifier>
#include <QTimer>
#include <QWidget>

#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <sys/signalfd.h>
#include <xcb/xcb.h>

namespace {

// An atom of Qt's own X connection; XCB_ATOM_NONE when it cannot be had.
xcb_atom_t AtomOf(xcb_connection_t* Connection, const char* Name) {
    const xcb_intern_atom_cookie_t Cookie =
        xcb_intern_atom(Connection, 0, static_cast<std::uint16_t>(std::strlen(Name)), Name);
    const std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> Reply(
        xcb_intern_atom_reply(Connection, Cookie, nullptr), &std::free);
    return Reply ? Reply->atom : xcb_atom_t{XCB_ATOM_NONE};
}

// Closes Window from the event loop, never inside a wait's turn of it: the
// close box's click comes in as the operator's input, which such a turn
// leaves for later.
void CloseLater(const QPointer<QWidget>& Window) {
    QTimer::singleShot(platform::InsideWaitTurn() ? platform::MainWaitSliceMs : 0, [Window] {
        if (Window.isNull())
            return;
        if (platform::InsideWaitTurn()) {
            CloseLater(Window);
            return;
        }
        Window->close();
    });
}

// Watches X for the window manager's request to close the window (its close
// box) and closes it when a modal window blocks it.
class TBlockedCloseBox : public QObject, public QAbstractNativeEventFilter {
public:
    TBlockedCloseBox(QWidget& Window, xcb_atom_t Protocols, xcb_atom_t DeleteWindow)
        : QObject(&Window), FWindow(&Window), FProtocols(Protocols), FDeleteWindow(DeleteWindow) {
        QCoreApplication::instance()->installNativeEventFilter(this);
    }
    ~TBlockedCloseBox() override {
        if (QCoreApplication::instance() != nullptr)
            QCoreApplication::instance()->removeNativeEventFilter(this);
    }
    TBlockedCloseBox(const TBlockedCloseBox&) = delete;
    TBlockedCloseBox& operator=(const TBlockedCloseBox&) = delete;

    bool nativeEventFilter(const QByteArray& EventType, void* Message, qintptr*) override {
        if (EventType != "xcb_generic_event_t" || FWindow.isNull())
            return false;
        const auto* Event = static_cast<const xcb_generic_event_t*>(Message);
        if ((Event->response_type & 0x7f) != XCB_CLIENT_MESSAGE)
            return false;
        const auto* Client = reinterpret_cast<const xcb_client_message_event_t*>(Event);
        if (Client->format != 32 || Client->type != FProtocols ||
            Client->data.data32[0] != FDeleteWindow ||
            Client->window != static_cast<xcb_window_t>(FWindow->internalWinId()))
            return false;
        // Without a modal window Qt closes it as usual.
        const QWidget* Modal = QApplication::activeModalWidget();
        if (Modal == nullptr || Modal == FWindow.data())
            return false;
        CloseLater(FWindow);
        return true;
    }

private:
    QPointer<QWidget> FWindow;
    xcb_atom_t FProtocols;
    xcb_atom_t FDeleteWindow;
};

} // namespace

void CloseOnEndSignals(QObject& Owner, platform::UniqueFd Signals) {
    if (!Signals)
        return;
    const int Fd = Signals.release();
    auto* Notifier = new QSocketNotifier(Fd, QSocketNotifier::Read, &Owner);
    QObject::connect(Notifier, &QSocketNotifier::activated, Notifier, [Fd] {
        signalfd_siginfo info;
        while (read(Fd, &info, sizeof info) == static_cast<ssize_t>(sizeof info)) {
        }
        platform::NoteEndSignalArrived();
        // Ending must not wait on a dialog: what would be a box (a settings
        // file that cannot be written) goes to stderr and syslog from now on.
        SetMsgLogOnly(true);
        QApplication::closeAllWindows();
    });
    QObject::connect(Notifier, &QObject::destroyed, [Fd] { close(Fd); });
}

void CloseWhenBlocked(QWidget& Window) {
    auto* X11 = qGuiApp != nullptr ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>()
                                   : nullptr;
    xcb_connection_t* Connection = X11 != nullptr ? X11->connection() : nullptr;
    if (Connection == nullptr)
        return;
    const xcb_atom_t Protocols = AtomOf(Connection, "WM_PROTOCOLS");
    const xcb_atom_t DeleteWindow = AtomOf(Connection, "WM_DELETE_WINDOW");
    if (Protocols != XCB_ATOM_NONE && DeleteWindow != XCB_ATOM_NONE)
        new TBlockedCloseBox(Window, Protocols, DeleteWindow);
}

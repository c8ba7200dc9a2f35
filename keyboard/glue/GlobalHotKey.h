#pragma once
// The global hot key Ctrl+K. Under X11 it is a passive grab of the key on the
// root window, taken with and without Caps Lock and Num Lock, so it arrives
// whichever program has the focus; the key press is read from Qt's own X
// connection through a native event filter. Where no grab is possible (a
// Wayland session, the offscreen platform, another client holding the grab)
// it is an application-wide shortcut of the given window instead, so Ctrl+K
// still works while Keymox has the focus. Neither way reports a failure.
// The grab is released when the object is destroyed.

#include <QAbstractNativeEventFilter>
#include <QObject>
#include <QPointer>
#include <functional>
#include <vector>

class QShortcut;
class QWidget;

class GlobalHotKey : public QObject, public QAbstractNativeEventFilter {
    Q_OBJECT

public:
    enum class Mode { X11Grab, Shortcut };

    // onPressed runs from the event loop after each Ctrl+K. window owns the
    // stand-in shortcut when no grab is possible.
    GlobalHotKey(QWidget* window, std::function<void()> onPressed);
    ~GlobalHotKey() override;
    GlobalHotKey(const GlobalHotKey&) = delete;
    GlobalHotKey& operator=(const GlobalHotKey&) = delete;

    Mode mode() const { return mode_; }

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

private:
    bool grab();
    void ungrab();
    void pressed();
    // Runs the handler, once no wait turns the event loop.
    void handle();

    std::function<void()> onPressed_;
    Mode mode_ = Mode::Shortcut;
    QPointer<QShortcut> shortcut_;
    // The grab: the root window, the keycodes that carry K and the modifier
    // sets taken (Ctrl with each combination of Caps Lock and Num Lock).
    std::uint32_t root_ = 0;
    std::vector<std::uint8_t> keycodes_;
    std::vector<std::uint16_t> modifiers_;
    std::uint16_t ignoredMask_ = 0;
};

// Runs under Xvfb: Ctrl+K pressed as a real key event (XTest) while a window
// of another X client has the focus reaches the hot key, with Caps Lock and
// Num Lock on or off; the grab keeps others from taking the key and is
// released when the hot key goes; a grab held by another client leaves the
// stand-in shortcut.
#include "keyboard/glue/GlobalHotKey.h"

#include <QApplication>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>
// After gtest: Xlib's macros (None, Bool …) clash with its names.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <initializer_list>
#include <memory>

namespace {

int gLastError = 0;
int RecordError(Display*, XErrorEvent* Event) {
    gLastError = Event->error_code;
    return 0;
}

// Another program on the display: a window of its own that holds the input
// focus, a keyboard driven through XTest, and key grabs of its own.
class OtherClient {
public:
    OtherClient() : Dpy(XOpenDisplay(nullptr)) {
        if (Dpy == nullptr)
            return;
        Root = DefaultRootWindow(Dpy);
        Win = XCreateSimpleWindow(Dpy, Root, 400, 300, 200, 100, 0, 0, 0xffffff);
        XSelectInput(Dpy, Win, KeyPressMask | StructureNotifyMask);
        XMapRaised(Dpy, Win);
        XEvent Event;
        do
            XWindowEvent(Dpy, Win, StructureNotifyMask, &Event);
        while (Event.type != MapNotify);
        XSetInputFocus(Dpy, Win, RevertToParent, CurrentTime);
        XSync(Dpy, False);
    }
    ~OtherClient() {
        if (Dpy != nullptr)
            XCloseDisplay(Dpy);
    }
    OtherClient(const OtherClient&) = delete;
    OtherClient& operator=(const OtherClient&) = delete;

    bool Usable() const { return Dpy != nullptr; }
    Window Focus() const {
        Window Focused = 0;
        int Revert = 0;
        XGetInputFocus(Dpy, &Focused, &Revert);
        return Focused;
    }
    Window Own() const { return Win; }

    // Presses the keys in order and lets them go in reverse order.
    void Chord(std::initializer_list<KeySym> Keys) {
        for (KeySym Key : Keys)
            XTestFakeKeyEvent(Dpy, XKeysymToKeycode(Dpy, Key), True, 0);
        for (auto Key = std::rbegin(Keys); Key != std::rend(Keys); ++Key)
            XTestFakeKeyEvent(Dpy, XKeysymToKeycode(Dpy, *Key), False, 0);
        XSync(Dpy, False);
    }

    // How many presses of the K key this window has received so far.
    int KPresses() {
        XSync(Dpy, False);
        XEvent Event;
        while (XCheckWindowEvent(Dpy, Win, KeyPressMask, &Event))
            if (Event.xkey.keycode == XKeysymToKeycode(Dpy, XK_k))
                ++KCount;
        return KCount;
    }

    // Tries to take Ctrl+K on the root window as a hot key; false when
    // another client holds it.
    bool GrabCtrlK() {
        gLastError = 0;
        auto* Previous = XSetErrorHandler(RecordError);
        XGrabKey(Dpy, XKeysymToKeycode(Dpy, XK_k), ControlMask, Root, False, GrabModeAsync,
                 GrabModeAsync);
        XSync(Dpy, False);
        XSetErrorHandler(Previous);
        return gLastError == 0;
    }
    void UngrabCtrlK() {
        XUngrabKey(Dpy, XKeysymToKeycode(Dpy, XK_k), ControlMask, Root);
        XSync(Dpy, False);
    }

private:
    Display* Dpy;
    Window Root = 0;
    Window Win = 0;
    int KCount = 0;
};

TEST(GlobalHotKeyX11, CtrlKReachesTheProgramWhileAnotherWindowHasTheFocus) {
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    OtherClient Other;
    ASSERT_TRUE(Other.Usable());
    ASSERT_EQ(Other.Focus(), Other.Own());

    QWidget MainForm;
    int Pressed = 0;
    auto HotKey = std::make_unique<GlobalHotKey>(&MainForm, [&] { ++Pressed; });
    ASSERT_EQ(HotKey->mode(), GlobalHotKey::Mode::X11Grab);

    // K without Ctrl, or with Shift as well, belongs to the focused window.
    Other.Chord({XK_k});
    Other.Chord({XK_Control_L, XK_Shift_L, XK_k});
    EXPECT_EQ(Other.KPresses(), 2);

    const struct {
        const char* Name;
        KeySym Lock; // toggled on before and off after; 0 for none
        std::initializer_list<KeySym> Keys;
    } Cases[] = {
        {"left Ctrl", 0, {XK_Control_L, XK_k}},
        {"right Ctrl", 0, {XK_Control_R, XK_k}},
        {"Caps Lock on", XK_Caps_Lock, {XK_Control_L, XK_k}},
        {"Num Lock on", XK_Num_Lock, {XK_Control_L, XK_k}},
    };
    int Expected = 0;
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Name);
        if (C.Lock != 0)
            Other.Chord({C.Lock});
        Other.Chord(C.Keys);
        ++Expected;
        EXPECT_TRUE(QTest::qWaitFor([&] { return Pressed == Expected; }, 5000));
        if (C.Lock != 0)
            Other.Chord({C.Lock});
        // The focused window never saw the K of the hot key, and kept the focus.
        EXPECT_EQ(Other.KPresses(), 2);
        EXPECT_EQ(Other.Focus(), Other.Own());
    }
    QTest::qWait(100);
    EXPECT_EQ(Pressed, Expected);

    // Held by us, the key cannot be taken by another program; once the hot key
    // is gone it can, and K reaches the focused window again.
    EXPECT_FALSE(Other.GrabCtrlK());
    HotKey.reset();
    Other.Chord({XK_Control_L, XK_k});
    QTest::qWait(100);
    EXPECT_EQ(Pressed, Expected);
    EXPECT_EQ(Other.KPresses(), 3);
    ASSERT_TRUE(Other.GrabCtrlK());

    // With the grab held elsewhere the hot key falls back to its shortcut,
    // silently.
    HotKey = std::make_unique<GlobalHotKey>(&MainForm, [&] { ++Pressed; });
    EXPECT_EQ(HotKey->mode(), GlobalHotKey::Mode::Shortcut);
    HotKey.reset();
    Other.UngrabCtrlK();
}

} // namespace

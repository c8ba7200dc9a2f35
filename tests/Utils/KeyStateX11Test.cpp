// Runs under Xvfb: keys and buttons held through the XTest extension are seen
// with their left or right side.

#include "Utils/KeyState.h"

#include <QApplication>
#include <gtest/gtest.h>
// After gtest: Xlib's macros (None, Bool …) clash with its names.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <vector>

namespace {

// Holds or lets go of keys and buttons as a person at the keyboard would.
class FakeInput {
public:
    FakeInput() : display_(XOpenDisplay(nullptr)) {}
    ~FakeInput() {
        if (display_ != nullptr)
            XCloseDisplay(display_);
    }
    FakeInput(const FakeInput&) = delete;
    FakeInput& operator=(const FakeInput&) = delete;

    bool usable() const { return display_ != nullptr; }
    // XSync returns once the server has handled the event, so every later
    // query (on any connection) sees it.
    void key(KeySym sym, bool down) {
        XTestFakeKeyEvent(display_, XKeysymToKeycode(display_, sym), down ? True : False, 0);
        XSync(display_, False);
    }
    void keyCode(KeyCode code, bool down) {
        XTestFakeKeyEvent(display_, code, down ? True : False, 0);
        XSync(display_, False);
    }
    // Gives the key `code` the symbol `sym` on every level, as a layout does.
    void remap(KeyCode code, KeySym sym) {
        int perCode = 0;
        KeySym* old = XGetKeyboardMapping(display_, code, 1, &perCode);
        XFree(old);
        std::vector<KeySym> syms(static_cast<std::size_t>(perCode), sym);
        XChangeKeyboardMapping(display_, code, perCode, syms.data(), 1);
        XSync(display_, False);
    }
    KeyCode code(KeySym sym) { return XKeysymToKeycode(display_, sym); }
    void button(unsigned number, bool down) {
        XTestFakeButtonEvent(display_, number, down ? True : False, 0);
        XSync(display_, False);
    }

private:
    Display* display_;
};

bool down(int virtualKey) {
    return GetKeyState(virtualKey) < 0;
}

} // namespace

TEST(KeyStateX11, TellsLeftFromRight) {
    int argc = 1;
    char name[] = "keystate";
    char* argv[] = {name, nullptr};
    QApplication app(argc, argv);
    auto x11 = MakeX11KeyStateSource();
    ASSERT_NE(x11, nullptr);
    SetKeyStateSource(x11);
    FakeInput input;
    ASSERT_TRUE(input.usable());

    const struct {
        KeySym key;
        int held;
        int otherSide;
        int either;
    } cases[] = {
        {XK_Control_L, VK_LCONTROL, VK_RCONTROL, VK_CONTROL},
        {XK_Control_R, VK_RCONTROL, VK_LCONTROL, VK_CONTROL},
        {XK_Shift_L, VK_LSHIFT, VK_RSHIFT, VK_SHIFT},
        {XK_Shift_R, VK_RSHIFT, VK_LSHIFT, VK_SHIFT},
        {XK_Alt_L, VK_LMENU, VK_RMENU, VK_MENU},
        {XK_Alt_R, VK_RMENU, VK_LMENU, VK_MENU},
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(down(c.held)) << c.key;
        input.key(c.key, true);
        EXPECT_TRUE(down(c.held)) << c.key;
        EXPECT_TRUE(down(c.either)) << c.key;
        EXPECT_FALSE(down(c.otherSide)) << c.key;
        input.key(c.key, false);
        EXPECT_FALSE(down(c.held)) << c.key;
    }
    // A change of the keyboard mapping made while the source runs is followed:
    // the left Shift key given the right Shift's symbol counts as right Shift.
    const KeyCode leftShift = input.code(XK_Shift_L);
    input.remap(leftShift, XK_Shift_R);
    input.keyCode(leftShift, true);
    EXPECT_TRUE(down(VK_RSHIFT));
    EXPECT_FALSE(down(VK_LSHIFT));
    input.keyCode(leftShift, false);
    input.remap(leftShift, XK_Shift_L);

    // An AltGr layout: the right Alt key carries ISO_Level3_Shift, which the
    // server's map also puts on a lower, virtual keycode; a source started
    // under that layout still sees the real key.
    const KeyCode rightAlt = input.code(XK_Alt_R);
    ASSERT_NE(rightAlt, 0);
    ASSERT_NE(input.code(XK_ISO_Level3_Shift), rightAlt);
    input.remap(rightAlt, XK_ISO_Level3_Shift);
    SetKeyStateSource(MakeX11KeyStateSource());
    input.keyCode(rightAlt, true);
    EXPECT_TRUE(down(VK_RMENU));
    EXPECT_FALSE(down(VK_LMENU));
    input.keyCode(rightAlt, false);
    EXPECT_FALSE(down(VK_RMENU));
    input.remap(rightAlt, XK_Alt_R);

    input.button(3, true);
    EXPECT_TRUE(down(VK_RBUTTON));
    EXPECT_FALSE(down(VK_LBUTTON));
    input.button(3, false);
    EXPECT_FALSE(down(VK_RBUTTON));
    SetKeyStateSource(nullptr);
}

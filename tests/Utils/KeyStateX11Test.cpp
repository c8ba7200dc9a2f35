// Runs under Xvfb: keys and buttons held through the XTest extension are seen
// with their left or right side.

#include "Utils/KeyState.h"

#include <QApplication>
#include <gtest/gtest.h>
// After gtest: Xlib's macros (None, Bool …) clash with its names.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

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
    input.button(3, true);
    EXPECT_TRUE(down(VK_RBUTTON));
    EXPECT_FALSE(down(VK_LBUTTON));
    input.button(3, false);
    EXPECT_FALSE(down(VK_RBUTTON));
    SetKeyStateSource(nullptr);
}

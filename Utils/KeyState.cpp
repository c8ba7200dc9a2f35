#include "Utils/KeyState.h"

#include <QGuiApplication>
#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <array>
#include <mutex>

namespace {

class X11KeyState : public TKeyStateSource {
public:
    explicit X11KeyState(Display* display) : display_(display) {}
    ~X11KeyState() override { XCloseDisplay(display_); }
    X11KeyState(const X11KeyState&) = delete;
    X11KeyState& operator=(const X11KeyState&) = delete;

    bool IsDown(int virtualKey) const override {
        switch (virtualKey) {
        case VK_LBUTTON:
            return (pointerMask() & Button1Mask) != 0;
        case VK_MBUTTON:
            return (pointerMask() & Button2Mask) != 0;
        case VK_RBUTTON:
            return (pointerMask() & Button3Mask) != 0;
        case VK_SHIFT:
            return IsDown(VK_LSHIFT) || IsDown(VK_RSHIFT);
        case VK_CONTROL:
            return IsDown(VK_LCONTROL) || IsDown(VK_RCONTROL);
        case VK_MENU:
            return IsDown(VK_LMENU) || IsDown(VK_RMENU);
        case VK_LSHIFT:
            return keyDown(XK_Shift_L);
        case VK_RSHIFT:
            return keyDown(XK_Shift_R);
        case VK_LCONTROL:
            return keyDown(XK_Control_L);
        case VK_RCONTROL:
            return keyDown(XK_Control_R);
        case VK_LMENU:
            return keyDown(XK_Alt_L);
        case VK_RMENU:
            return keyDown(XK_Alt_R) || keyDown(XK_ISO_Level3_Shift);
        default:
            return false;
        }
    }

private:
    bool keyDown(KeySym sym) const {
        const KeyCode code = XKeysymToKeycode(display_, sym);
        if (code == 0)
            return false;
        std::array<char, 32> keys{};
        XQueryKeymap(display_, keys.data());
        return (static_cast<unsigned char>(keys[code / 8]) & (1u << (code % 8))) != 0;
    }

    unsigned pointerMask() const {
        Window root = 0, child = 0;
        int rootX = 0, rootY = 0, x = 0, y = 0;
        unsigned mask = 0;
        XQueryPointer(display_, DefaultRootWindow(display_), &root, &child, &rootX, &rootY, &x, &y,
                      &mask);
        return mask;
    }

    Display* display_;
};

class QtKeyState : public TKeyStateSource {
public:
    bool IsDown(int virtualKey) const override {
        const Qt::KeyboardModifiers mods = QGuiApplication::queryKeyboardModifiers();
        const Qt::MouseButtons buttons = QGuiApplication::mouseButtons();
        switch (virtualKey) {
        case VK_LBUTTON:
            return buttons.testFlag(Qt::LeftButton);
        case VK_RBUTTON:
            return buttons.testFlag(Qt::RightButton);
        case VK_MBUTTON:
            return buttons.testFlag(Qt::MiddleButton);
        case VK_SHIFT:
        case VK_LSHIFT:
            return mods.testFlag(Qt::ShiftModifier);
        case VK_CONTROL:
        case VK_LCONTROL:
            return mods.testFlag(Qt::ControlModifier);
        case VK_MENU:
        case VK_LMENU:
            return mods.testFlag(Qt::AltModifier);
        default:
            return false;
        }
    }
};

std::mutex gSourceLock;
std::shared_ptr<TKeyStateSource> gSource;

std::shared_ptr<TKeyStateSource> defaultSource() {
    if (QGuiApplication::platformName() == QStringLiteral("xcb"))
        if (auto x11 = MakeX11KeyStateSource())
            return x11;
    return MakeQtKeyStateSource();
}

} // namespace

std::shared_ptr<TKeyStateSource> MakeX11KeyStateSource() {
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr)
        return nullptr;
    return std::make_shared<X11KeyState>(display);
}

std::shared_ptr<TKeyStateSource> MakeQtKeyStateSource() {
    return std::make_shared<QtKeyState>();
}

void SetKeyStateSource(std::shared_ptr<TKeyStateSource> source) {
    std::lock_guard lock(gSourceLock);
    gSource = std::move(source);
}

std::int16_t GetKeyState(int virtualKey) {
    std::shared_ptr<TKeyStateSource> source;
    {
        std::lock_guard lock(gSourceLock);
        if (!gSource)
            gSource = defaultSource();
        source = gSource;
    }
    return source->IsDown(virtualKey) ? static_cast<std::int16_t>(0x8000) : 0;
}

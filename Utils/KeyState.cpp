#include "Utils/KeyState.h"

#include <QGuiApplication>
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <algorithm>
#include <array>
#include <initializer_list>
#include <mutex>
#include <vector>

namespace {

class X11KeyState : public TKeyStateSource {
public:
    explicit X11KeyState(Display* display) : display_(display) {
        // Under XKB the server tells of a new mapping only to those who ask.
        XkbSelectEvents(display_, XkbUseCoreKbd, XkbMapNotifyMask, XkbMapNotifyMask);
        loadKeyboardMapping();
    }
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
            return keyDown({XK_Shift_L});
        case VK_RSHIFT:
            return keyDown({XK_Shift_R});
        case VK_LCONTROL:
            return keyDown({XK_Control_L});
        case VK_RCONTROL:
            return keyDown({XK_Control_R});
        case VK_LMENU:
            return keyDown({XK_Alt_L});
        case VK_RMENU:
            // Many layouts turn the right Alt key into AltGr.
            return keyDown({XK_Alt_R, XK_ISO_Level3_Shift});
        default:
            return false;
        }
    }

private:
    // True when any key whose unshifted symbol is one of syms is down. A symbol
    // may sit on several keycodes (AltGr layouts put ISO_Level3_Shift on a
    // virtual keycode below the real right Alt key), so all of them count.
    bool keyDown(std::initializer_list<KeySym> syms) const {
        std::array<char, 32> keys{};
        XQueryKeymap(display_, keys.data());
        // After the round trip every mapping change made before it has arrived.
        followMappingChanges();
        for (int code = minCode_; code <= maxCode_; ++code) {
            const KeySym sym = symbols_[static_cast<std::size_t>((code - minCode_) * perCode_)];
            if (std::find(syms.begin(), syms.end(), sym) != syms.end() &&
                (static_cast<unsigned char>(keys[static_cast<std::size_t>(code / 8)]) &
                 (1u << (code % 8))) != 0)
                return true;
        }
        return false;
    }

    // Reloads the keycode table after the server announced a new keyboard
    // mapping (a layout switched while the program runs). This connection
    // selects nothing else, so any event it receives is such news.
    void followMappingChanges() const {
        bool changed = false;
        while (XPending(display_) > 0) {
            XEvent event;
            XNextEvent(display_, &event);
            changed = true;
        }
        if (changed)
            loadKeyboardMapping();
    }

    void loadKeyboardMapping() const {
        XDisplayKeycodes(display_, &minCode_, &maxCode_);
        int perCode = 0;
        KeySym* symbols = XGetKeyboardMapping(display_, static_cast<KeyCode>(minCode_),
                                              maxCode_ - minCode_ + 1, &perCode);
        if (symbols == nullptr || perCode < 1) {
            if (symbols != nullptr)
                XFree(symbols);
            maxCode_ = minCode_ - 1;
            symbols_.clear();
            perCode_ = 1;
            return;
        }
        perCode_ = perCode;
        symbols_.assign(symbols,
                        symbols + static_cast<std::ptrdiff_t>(maxCode_ - minCode_ + 1) * perCode);
        XFree(symbols);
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
    // The keyboard mapping: perCode_ symbols for each keycode minCode_..maxCode_.
    mutable int minCode_ = 0;
    mutable int maxCode_ = -1;
    mutable int perCode_ = 1;
    mutable std::vector<KeySym> symbols_;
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

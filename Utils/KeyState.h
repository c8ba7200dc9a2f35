#pragma once
// The state of the modifier keys (left and right Ctrl, Alt, Shift) and the
// mouse buttons, by the older system's virtual-key codes. Under X11 it is read
// from the X server (the keys really held now, left and right apart); on other
// platforms from Qt's modifier and button state, where left and right cannot
// be told apart and a held modifier counts as its left key.

#include <cstdint>
#include <memory>

inline constexpr int VK_LBUTTON = 0x01;
inline constexpr int VK_RBUTTON = 0x02;
inline constexpr int VK_MBUTTON = 0x04;
inline constexpr int VK_SHIFT = 0x10;
inline constexpr int VK_CONTROL = 0x11;
inline constexpr int VK_MENU = 0x12;
inline constexpr int VK_LSHIFT = 0xA0;
inline constexpr int VK_RSHIFT = 0xA1;
inline constexpr int VK_LCONTROL = 0xA2;
inline constexpr int VK_RCONTROL = 0xA3;
inline constexpr int VK_LMENU = 0xA4;
inline constexpr int VK_RMENU = 0xA5;

// Where key states come from.
class TKeyStateSource {
public:
    virtual ~TKeyStateSource() = default;
    virtual bool IsDown(int virtualKey) const = 0;
};

// The X server's key state; nullptr when no X display can be opened.
std::shared_ptr<TKeyStateSource> MakeX11KeyStateSource();
// Qt's modifier and mouse-button state.
std::shared_ptr<TKeyStateSource> MakeQtKeyStateSource();

// Replaces the source (tests use a fake); nullptr restores the default, which
// is X11 on the xcb platform and Qt's state elsewhere.
void SetKeyStateSource(std::shared_ptr<TKeyStateSource> source);

// The key's state with the high bit set (a negative value) when it is down.
// Main thread only: the X11 source keeps one display connection of its own.
std::int16_t GetKeyState(int virtualKey);

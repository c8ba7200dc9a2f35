/*
 * Turns Qt key codes into the older virtual-key codes, and Qt modifiers and mouse buttons into
 * shift-state flags. A key is tried in a fixed order: number-pad rules, then letters and digits,
 * then function keys, then the table of named keys. A key that matches none of these gives 0.
 */
#include "controls/VirtualKeys.h"

#include "Utils/KeyState.h"

namespace {

struct KeyCode {
    int Qt;
    std::uint16_t Vk;
};

// Several Qt keys share one code here: Backtab and Tab, Enter and Return, AltGr and Alt.
constexpr KeyCode Named[] = {
    {Qt::Key_Backspace, VK_BACK},    {Qt::Key_Tab, VK_TAB},
    {Qt::Key_Backtab, VK_TAB},       {Qt::Key_Clear, VK_CLEAR},
    {Qt::Key_Return, VK_RETURN},     {Qt::Key_Enter, VK_RETURN},
    {Qt::Key_Shift, VK_SHIFT},       {Qt::Key_Control, VK_CONTROL},
    {Qt::Key_Alt, VK_MENU},          {Qt::Key_AltGr, VK_MENU},
    {Qt::Key_Pause, VK_PAUSE},       {Qt::Key_CapsLock, VK_CAPITAL},
    {Qt::Key_Escape, VK_ESCAPE},     {Qt::Key_Space, VK_SPACE},
    {Qt::Key_PageUp, VK_PRIOR},      {Qt::Key_PageDown, VK_NEXT},
    {Qt::Key_End, VK_END},           {Qt::Key_Home, VK_HOME},
    {Qt::Key_Left, VK_LEFT},         {Qt::Key_Up, VK_UP},
    {Qt::Key_Right, VK_RIGHT},       {Qt::Key_Down, VK_DOWN},
    {Qt::Key_Print, VK_SNAPSHOT},    {Qt::Key_Insert, VK_INSERT},
    {Qt::Key_Delete, VK_DELETE},     {Qt::Key_Help, VK_HELP},
    {Qt::Key_Menu, VK_APPS},         {Qt::Key_NumLock, VK_NUMLOCK},
    {Qt::Key_ScrollLock, VK_SCROLL},
};

// Keys of the number pad that have codes of their own there.
constexpr KeyCode Keypad[] = {
    {Qt::Key_Asterisk, VK_MULTIPLY}, {Qt::Key_Plus, VK_ADD},      {Qt::Key_Minus, VK_SUBTRACT},
    {Qt::Key_Period, VK_DECIMAL},    {Qt::Key_Comma, VK_DECIMAL}, {Qt::Key_Slash, VK_DIVIDE},
};

} // namespace

std::uint16_t VirtualKeyFromQt(int Key, bool KeypadKey) {
    if (KeypadKey) {
        // A number-pad 7 gives VK_NUMPAD0 + 7 = 0x67.
        if (Key >= Qt::Key_0 && Key <= Qt::Key_9)
            return static_cast<std::uint16_t>(VK_NUMPAD0 + (Key - Qt::Key_0));
        // A number-pad key that is not in this table falls through to the general rules below.
        for (const KeyCode& code : Keypad)
            if (code.Qt == Key)
                return code.Vk;
    }
    // Qt's codes for A–Z and 0–9 equal their ASCII capitals and digits, so they pass through
    // unchanged.
    if ((Key >= Qt::Key_A && Key <= Qt::Key_Z) || (Key >= Qt::Key_0 && Key <= Qt::Key_9))
        return static_cast<std::uint16_t>(Key);
    // F5 gives VK_F1 + 4 = 0x74.
    if (Key >= Qt::Key_F1 && Key <= Qt::Key_F24)
        return static_cast<std::uint16_t>(VK_F1 + (Key - Qt::Key_F1));
    for (const KeyCode& code : Named)
        if (code.Qt == Key)
            return code.Vk;
    return 0;
}

TShiftState ShiftStateFromQt(Qt::KeyboardModifiers Modifiers, Qt::MouseButtons Buttons) {
    // Starts empty. ssDouble is never set here.
    TShiftState shift;
    if (Modifiers & Qt::ShiftModifier)
        shift |= ssShift;
    if (Modifiers & Qt::AltModifier)
        shift |= ssAlt;
    if (Modifiers & Qt::ControlModifier)
        shift |= ssCtrl;
    if (Buttons & Qt::LeftButton)
        shift |= ssLeft;
    if (Buttons & Qt::RightButton)
        shift |= ssRight;
    if (Buttons & Qt::MiddleButton)
        shift |= ssMiddle;
    return shift;
}

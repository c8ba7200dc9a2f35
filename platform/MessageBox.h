#pragma once
// The message box of Qt-free code. By default a box becomes one line on stderr
// and in syslog, plus a desktop notification when a session bus is there; it
// never blocks (LogMessageBox). The keyboard program installs a handler that
// shows a real box on its main thread.

#include <functional>
#include <string>

namespace platform {

// Button and icon flags, with the values of the older system.
inline constexpr unsigned MB_OK = 0x0;
inline constexpr unsigned MB_OKCANCEL = 0x1;
inline constexpr unsigned MB_YESNOCANCEL = 0x3;
inline constexpr unsigned MB_YESNO = 0x4;
inline constexpr unsigned MB_ICONERROR = 0x10;
inline constexpr unsigned MB_ICONQUESTION = 0x20;
inline constexpr unsigned MB_ICONWARNING = 0x30;
inline constexpr unsigned MB_ICONINFORMATION = 0x40;
inline constexpr unsigned MB_SYSTEMMODAL = 0x1000;
inline constexpr unsigned MB_SETFOREGROUND = 0x10000;
inline constexpr unsigned MB_TOPMOST = 0x40000;
// Ours: the box does not block. The call returns IDOK at once; the box stays
// until the operator closes it, and the window behind it stays usable.
inline constexpr unsigned MB_MODELESS = 0x1000000;

// Answers.
inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;
inline constexpr int IDYES = 6;
inline constexpr int IDNO = 7;

// text and caption are UTF-8; the result is the button pressed.
using MessageBoxHandler =
    std::function<int(const std::string& text, const std::string& caption, unsigned flags)>;

// Installs the handler every later MessageBox call goes to; an empty one restores the default.
void SetMessageBoxHandler(MessageBoxHandler handler);

// Shows a message box through the installed handler (thread-safe).
int MessageBox(const std::string& text, const std::string& caption, unsigned flags);

// What a message box becomes without a window: one line on stderr and in
// syslog, plus a desktop notification when a session bus is there; a text
// longer than a few kilobytes is cut there, marked with "…". Never blocks;
// returns IDOK.
int LogMessageBox(const std::string& text, const std::string& caption, unsigned flags);

} // namespace platform

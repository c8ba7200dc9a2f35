#include "controls/CaptionPanelMox.h"

#include "Utils/SaveRestoreFormUnit.h"
#include "Utils/UtilsForms.h"

void TCaptionPanelForm::SetCaption(const QString& Value) {
    if (Value == windowTitle())
        return;
    setWindowTitle(Value);
    if (CaptionPanel != nullptr)
        CaptionPanel->repaint();
}

void TCaptionPanelForm::SetBorderStyle(Vcl::TFormBorderStyle Value) {
    if (Value == FBorderStyle)
        return;
    FBorderStyle = Value;
    using enum Vcl::TFormBorderStyle;
    Qt::WindowFlags flags = windowFlags() & Qt::WindowStaysOnTopHint;
    switch (Value) {
    case bsNone:
        flags |= Qt::Window | Qt::FramelessWindowHint;
        break;
    case bsDialog:
        flags |= Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
        break;
    case bsToolWindow:
    case bsSizeToolWin:
        flags |= Qt::Tool;
        break;
    case bsSingle:
    case bsSizeable:
        flags |= Qt::Window;
        break;
    }
    // New flags hide a visible window.
    const bool visible = isVisible();
    setWindowFlags(flags);
    // Qt stops a tool window from ending the program when it closes, and keeps
    // that after the window becomes a plain one: a form designed as a tool
    // window and shown as a plain one would never end the program.
    setAttribute(Qt::WA_QuitOnClose, Value != bsToolWindow && Value != bsSizeToolWin);
    if (visible)
        show();
}

Vcl::TFormStyle TCaptionPanelForm::FormStyle() const {
    return FormStyleOf(*this);
}

void TCaptionPanelForm::SetFormStyle(Vcl::TFormStyle Value) {
    SetFormStyleKeep(*this, Value == Vcl::TFormStyle::fsStayOnTop ? fsStayOnTop : fsNormal);
}

Vcl::TWindowState TCaptionPanelForm::WindowState() const {
    return FormWindowState(*this);
}

void TCaptionPanelForm::SetWindowState(Vcl::TWindowState Value) {
    Qt::WindowStates state =
        windowState() & ~(Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen);
    if (Value == Vcl::wsMinimized)
        state |= Qt::WindowMinimized;
    else if (Value == Vcl::wsMaximized)
        state |= Qt::WindowMaximized;
    setWindowState(state);
}

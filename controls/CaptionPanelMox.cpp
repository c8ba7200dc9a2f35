#include "controls/CaptionPanelMox.h"

void TCaptionPanelForm::SetCaption(const QString& Value) {
    if (Value == windowTitle())
        return;
    setWindowTitle(Value);
    if (CaptionPanel != nullptr)
        CaptionPanel->repaint();
}

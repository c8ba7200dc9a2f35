// The main form's layout: the macro buttons in three rows of four filling the
// top panel, the boxes and control buttons of the bottom panel, and which
// rows of macro buttons are shown.
#include "keyboard/CWf.h"

#include "controls/ColorButtonMox.h"
#include "controls/StdCtrlsMox.h"

#include <QEvent>

#include <cmath>

bool TCWForm::eventFilter(QObject* Watched, QEvent* Event) {
    if (Event->type() == QEvent::Resize) {
        if (Watched == TopPanel)
            TopPanelResize();
        else if (Watched == BottomPanel)
            BottomPanelResize();
    }
    return TCaptionPanelForm::eventFilter(Watched, Event);
}

void TCWForm::TopPanelResize() {
    // Rounded to the nearest, ties to even; hidden rows keep their place.
    const int W = static_cast<int>(std::nearbyint(TopPanel->width() / 4.0));
    const int H = static_cast<int>(std::nearbyint((TopPanel->height() - 1) / 3.0));
    for (std::size_t I = 0; I < MacroButtons.size(); ++I) {
        TColorButtonMox* Button = MacroButtons[I];
        const int Row = static_cast<int>(I / 4);
        const int Column = static_cast<int>(I % 4);
        const int Left = Column == 0 ? Button->x() : Column * W;
        Button->setGeometry(Left, Row * H + 1, W, H);
    }
}

void TCWForm::BottomPanelResize() {
    // Integer division cuts toward zero.
    const int T = (BottomPanel->height() - DashLengthEdit->height()) / 2;
    for (QWidget* Edit : std::initializer_list<QWidget*>{DashLengthEdit, DashDotDelayEdit,
                                                         LetterDelayEdit, SpeedEdit})
        Edit->move(Edit->x(), T);
    const int ButtonHeight = BottomPanel->height() - 1;
    WinKeyButton->setGeometry(WinKeyButton->x(), 0, WinKeyButton->width(), ButtonHeight);
    const int R = SpeedEdit->x() + SpeedEdit->width();
    const int B = (BottomPanel->width() - R) / 4;
    int Left = R;
    for (TColorButtonMox* Button : {ButtonTX, ButtonCQ, ButtonESC, ButtonTune}) {
        Button->setGeometry(Left, 0, B, ButtonHeight);
        Left = Button->x() + Button->width();
    }
}

void TCWForm::ShowSecondButtonsLine() {
    const bool Shown = ShowSecondButtonsLineMenu->Checked();
    ShowThridButtonsLineMenu->setEnabled(Shown);
    for (std::size_t I = 4; I < 8; ++I)
        MacroButtons[I]->setVisible(Shown);
    TopPanelResize();
}

void TCWForm::ShowThirdButtonsLine() {
    const bool Shown = ShowThridButtonsLineMenu->Checked();
    ShowSecondButtonsLineMenu->setEnabled(!Shown);
    for (std::size_t I = 8; I < 12; ++I)
        MacroButtons[I]->setVisible(Shown);
    TopPanelResize();
}

// The main form's layout: the macro buttons in rows of four filling the top
// panel, the boxes and control buttons of the bottom panel, which rows of
// macro buttons are shown, and the panels kept within the window.
#include "keyboard/forms/CWf.h"

#include "controls/ColorButtonMox.h"
#include "controls/SplitterMox.h"
#include "controls/StdCtrlsMox.h"

#include <QEvent>

#include <algorithm>
#include <cmath>

namespace {

constexpr std::size_t kButtonsPerRow = 4;
constexpr std::size_t kButtonRows = 3;

// The rows of macro buttons shown. Rows hide from the bottom up, so these are
// the first ones; the first row is always there.
int ShownRows(const TCWForm& Form) {
    int Rows = 0;
    for (std::size_t Row = 0; Row < kButtonRows; ++Row)
        Rows += Form.MacroButtons[Row * kButtonsPerRow]->isHidden() ? 0 : 1;
    return std::max(Rows, 1);
}

// Shows or hides one row of macro buttons. A row hidden gives its height to
// the send window; shown again it takes it back, so the other rows keep theirs.
void ShowButtonRow(TCWForm& Form, std::size_t Row, bool Shown) {
    const int Before = ShownRows(Form);
    for (std::size_t I = Row * kButtonsPerRow; I < (Row + 1) * kButtonsPerRow; ++I)
        Form.MacroButtons[I]->setVisible(Shown);
    const int After = ShownRows(Form);
    if (After != Before) {
        const int RowHeight =
            static_cast<int>(std::nearbyint((Form.TopPanel->height() - 1) / double(Before)));
        Form.TopPanel->SetHeight(Form.TopPanel->height() + (After - Before) * RowHeight);
        Form.KeepPanelsInWindow();
    }
    Form.TopPanelResize();
}

} // namespace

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
    // Rounded to the nearest, ties to even; the rows shown share the panel.
    const int W = static_cast<int>(std::nearbyint(TopPanel->width() / 4.0));
    const int H =
        static_cast<int>(std::nearbyint((TopPanel->height() - 1) / double(ShownRows(*this))));
    for (std::size_t I = 0; I < MacroButtons.size(); ++I) {
        TColorButtonMox* Button = MacroButtons[I];
        const int Row = static_cast<int>(I / kButtonsPerRow);
        const int Column = static_cast<int>(I % kButtonsPerRow);
        const int Left = Column == 0 ? Button->x() : Column * W;
        Button->setGeometry(Left, Row * H + 1, W, H);
    }
}

void TCWForm::KeepPanelsInWindow() {
    const int TopLeast = TopPanel->minimumHeight();
    const int BottomLeast = BottomPanel->minimumHeight();
    // The send window keeps at least what a splitter leaves it.
    const int Splitters = TopSplitter->height() + BottomSplitter->height();
    const int Least = TopLeast + BottomLeast + Splitters + BottomSplitter->MinSize();
    const int Client = contentsRect().height();
    if (Client < Least)
        resize(width(), height() + Least - Client);
    const int Room = std::max(Client, Least) - Splitters - BottomSplitter->MinSize();
    int Top = std::clamp(TopPanel->height(), TopLeast, Room - BottomLeast);
    int Bottom = std::clamp(BottomPanel->height(), BottomLeast, Room - TopLeast);
    // Together too tall: the panel further above its minimum gives way (each
    // alone leaves the other its minimum, so one giving way is enough).
    if (Top + Bottom > Room) {
        if (Top - TopLeast >= Bottom - BottomLeast)
            Top = Room - Bottom;
        else
            Bottom = Room - Top;
    }
    TopPanel->SetHeight(Top);
    BottomPanel->SetHeight(Bottom);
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
    ShowButtonRow(*this, 1, Shown);
}

void TCWForm::ShowThirdButtonsLine() {
    const bool Shown = ShowThridButtonsLineMenu->Checked();
    ShowSecondButtonsLineMenu->setEnabled(!Shown);
    ShowButtonRow(*this, 2, Shown);
}

// The main form's layout: the macro buttons in rows of four filling the top
// panel, the boxes and control buttons of the bottom panel, which rows of
// macro buttons are shown, and the panels kept within the window.
#include "keyboard/forms/CWf.h"

#include "controls/ColorButtonMox.h"
#include "controls/EditMox.h"
#include "controls/SplitterMox.h"
#include "controls/StdCtrlsMox.h"

#include <QEvent>
#include <QScreen>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

constexpr std::size_t kButtonsPerRow = 4;
constexpr int kButtonRows = 3;
// The macro buttons' designed height; rows start 1 pixel below the panel's top.
constexpr int kDesignedButtonHeight = 25;
// The top panel's least height from the settings file: every row of macro
// buttons at its designed height, the last one ending at the panel's bottom.
constexpr int kAllRowsLeast = 1 + kButtonRows * kDesignedButtonHeight;
// The send window's least from the settings file, in lines of its text.
constexpr int kSendWindowLines = 3;

// The rows of macro buttons shown. Rows hide from the bottom up, so these are
// the first ones; the first row is always there.
int ShownRows(const TCWForm& Form) {
    int Rows = 0;
    for (std::size_t Row = 0; Row < std::size_t{kButtonRows}; ++Row)
        Rows += Form.MacroButtons[Row * kButtonsPerRow]->isHidden() ? 0 : 1;
    return std::max(Rows, 1);
}

// The height of each of Rows rows sharing a top panel PanelHeight high, below
// its first pixel; rounded to the nearest, ties to even.
int RowHeight(int PanelHeight, int Rows) {
    return static_cast<int>(std::nearbyint((PanelHeight - 1) / double(Rows)));
}

// The send window's height for Lines lines of its text: the lines, its
// margins, and its frame (with a scroll bar, if shown).
int SendWindowHeight(const TEditMox& Window, int Lines) {
    const QMargins Margins = Window.Margins();
    const int Frame = Window.height() - Window.EditorClientRect().height();
    return Frame + Margins.top() + Margins.bottom() +
           Lines * std::max(Window.StringListAttr().FontHeight(), 1);
}

// The most height the form's contents can have on the screen it stands on:
// the screen's height less its panels and the form's frame.
int MostContentsHeight(const QWidget& Form) {
    const QScreen* Screen = Form.screen();
    if (Screen == nullptr)
        return std::numeric_limits<int>::max();
    const int Frame = Form.frameGeometry().height() - Form.contentsRect().height();
    return Screen->availableGeometry().height() - Frame;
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
    // Rounded to the nearest, ties to even. Rows are as high as with every
    // row shown: the rows hidden gave their height to the send window.
    const int W = static_cast<int>(std::nearbyint(TopPanel->width() / 4.0));
    const int H = RowHeight(TopPanelAllRowsHeight(), kButtonRows);
    for (std::size_t I = 0; I < MacroButtons.size(); ++I) {
        TColorButtonMox* Button = MacroButtons[I];
        const int Row = static_cast<int>(I / kButtonsPerRow);
        const int Column = static_cast<int>(I % kButtonsPerRow);
        const int Left = Column == 0 ? Button->x() : Column * W;
        Button->setGeometry(Left, Row * H + 1, W, H);
    }
}

int TCWForm::TopPanelAllRowsHeight() const {
    const int Shown = ShownRows(*this);
    const int Height = TopPanel->height();
    if (Shown == kButtonRows)
        return Height;
    if (Height == FRowsHiddenHeight)
        return FAllRowsHeight;
    return Height + (kButtonRows - Shown) * RowHeight(Height, Shown);
}

void TCWForm::KeepPanelsInWindow(int TopLeast, int WindowLeast) {
    const int BottomLeast = BottomPanel->minimumHeight();
    const int Splitters = TopSplitter->height() + BottomSplitter->height();
    const int PanelsLeast = TopLeast + BottomLeast + Splitters;
    // The window grows to hold WindowLeast of the send window as far as the
    // screen lets it, and what a splitter leaves it whatever the screen.
    const int Least = PanelsLeast + BottomSplitter->MinSize();
    const int Wanted =
        std::max(Least, std::min(PanelsLeast + WindowLeast, MostContentsHeight(*this)));
    const int Client = contentsRect().height();
    if (Client < Wanted)
        resize(width(), height() + Wanted - Client);
    // What the panels may have: the send window keeps WindowLeast of the
    // rest where there is room for it.
    const int Panels = std::max(Client, Wanted) - Splitters;
    const int Room = std::max(Panels - WindowLeast, TopLeast + BottomLeast);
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

void TCWForm::KeepStoredPanelsInWindow() {
    KeepPanelsInWindow(kAllRowsLeast, SendWindowHeight(*TxWindow, kSendWindowLines));
}

void TCWForm::ShowSecondButtonsLine() {
    const bool Shown = ShowSecondButtonsLineMenu->Checked();
    ShowThridButtonsLineMenu->setEnabled(Shown);
    ShowButtonRow(1, Shown);
}

void TCWForm::ShowThirdButtonsLine() {
    const bool Shown = ShowThridButtonsLineMenu->Checked();
    ShowSecondButtonsLineMenu->setEnabled(!Shown);
    ShowButtonRow(2, Shown);
}

// A row hidden gives its height to the send window; shown again it takes it
// back, so the other rows keep theirs. What the hidden rows gave is kept, so
// that showing them gives back exactly that, and the form state keeps the
// height with every row shown.
void TCWForm::ShowButtonRow(std::size_t Row, bool Shown) {
    const int AllRows = TopPanelAllRowsHeight();
    const int Before = ShownRows(*this);
    for (std::size_t I = Row * kButtonsPerRow; I < (Row + 1) * kButtonsPerRow; ++I)
        MacroButtons[I]->setVisible(Shown);
    const int After = ShownRows(*this);
    if (After != Before) {
        FAllRowsHeight = AllRows;
        FRowsHiddenHeight = AllRows - (kButtonRows - After) * RowHeight(AllRows, kButtonRows);
        TopPanel->SetHeight(FRowsHiddenHeight);
        KeepPanelsInWindow(TopPanel->minimumHeight(), BottomSplitter->MinSize());
        // The height the panel could have (at least its minimum).
        FRowsHiddenHeight = TopPanel->height();
    }
    TopPanelResize();
}

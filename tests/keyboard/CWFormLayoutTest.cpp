// The main form's layout: macro buttons filling the top panel, the bottom
// row, and the splitters that resize one panel each.
#include "CWFormFixture.h"

#include "controls/ColorButtonMox.h"
#include "controls/EditMox.h"
#include "controls/SplitterMox.h"
#include "controls/StdCtrlsMox.h"

#include <QAbstractSpinBox>
#include <QGuiApplication>
#include <QLayout>
#include <QMouseEvent>
#include <QScreen>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <string>

using namespace Qt::Literals::StringLiterals;

namespace {

// Lays the form out, as the event loop does.
void LayOut(TCWForm& Form) {
    Form.layout()->activate();
    QCoreApplication::processEvents();
}

// Drags Splitter by Dy pixels with the mouse.
void Drag(TSplitter* Splitter, int Dy) {
    const QPointF At(10, 2);
    const QPointF Global = Splitter->mapToGlobal(At);
    QMouseEvent Press(QEvent::MouseButtonPress, At, Global, Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(Splitter, &Press);
    QMouseEvent Move(QEvent::MouseMove, At + QPointF(0, Dy), Global + QPointF(0, Dy), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(Splitter, &Move);
    QMouseEvent Release(QEvent::MouseButtonRelease, At + QPointF(0, Dy), Global + QPointF(0, Dy),
                        Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(Splitter, &Release);
}

class CWFormLayoutTest : public CWFormTest {
protected:
    void SetUp() override {
        CWFormTest::SetUp();
        CreateAndShow();
        Layout();
    }
    void Layout() { LayOut(*Form); }
    template <class T> T* Find(const QString& Name) const {
        T* Control = Form->findChild<T*>(Name);
        EXPECT_NE(Control, nullptr) << Name.toStdString();
        return Control;
    }
    TColorButtonMox* Button(int Number) const {
        return Find<TColorButtonMox>(u"Button%1"_s.arg(Number));
    }
};

} // namespace

TEST_F(CWFormLayoutTest, MacroButtonsFillTheTopPanelInRowsRoundedToEven) {
    auto* Panel = Find<TsPanel>(u"TopPanel"_s);
    Form->resize(302, Form->height());
    Panel->SetHeight(85);
    Layout();
    ASSERT_EQ(Panel->width(), 302);
    ASSERT_EQ(Panel->height(), 85);

    // Rows: Round(84 / 3) = 28 high. Columns: Round(302 / 4) = Round(75.5) = 76.
    const int Tops[] = {1, 29, 57};
    const int Lefts[] = {0, 76, 152, 228};
    for (int I = 0; I < 12; ++I) {
        const QRect Want(Lefts[I % 4], Tops[I / 4], 76, 28);
        EXPECT_EQ(Button(I + 1)->geometry(), Want) << "Button" << I + 1;
    }
}

// The boxes side by side from the left, each wide enough for its largest
// value; the four buttons share what is right of the speed box.
TEST_F(CWFormLayoutTest, TheBottomRowCentresTheBoxesAndSharesTheRestAmongFourButtons) {
    const QString Boxes[] = {u"DashLengthEdit"_s, u"DashDotDelayEdit"_s, u"LetterDelayEdit"_s,
                             u"SpeedEdit"_s};
    const int DesignedLefts[] = {0, 51, 101, 151};
    int Right = 0;
    for (std::size_t I = 0; I < std::size(Boxes); ++I) {
        auto* Box = Find<QAbstractSpinBox>(Boxes[I]);
        EXPECT_GE(Box->x(), std::max(DesignedLefts[I], Right)) << Boxes[I].toStdString();
        EXPECT_GE(Box->width(), Box->sizeHint().width()) << Boxes[I].toStdString();
        Right = Box->geometry().right() + 1;
    }
    ASSERT_GE(Right, 200);
    struct Case {
        int Width, Height;
        int BoxTop;
    };
    // Boxes 21 high.
    for (const Case& C : {Case{371, 24, 1}, Case{503, 40, 9}}) {
        Form->resize(C.Width, Form->height());
        Find<TsPanel>(u"BottomPanel"_s)->SetHeight(C.Height);
        Layout();
        for (const QString& Name : Boxes)
            EXPECT_EQ(Find<QWidget>(Name)->y(), C.BoxTop) << Name.toStdString();
        const int ButtonWidth = (C.Width - Right) / 4;
        int Left = Right;
        for (const QString& Name :
             {u"ButtonTX"_s, u"ButtonCQ"_s, u"ButtonESC"_s, u"ButtonTune"_s}) {
            EXPECT_EQ(Find<QWidget>(Name)->geometry(), QRect(Left, 0, ButtonWidth, C.Height - 1))
                << Name.toStdString() << " at width " << C.Width;
            Left += ButtonWidth;
        }
    }
}

TEST_F(CWFormLayoutTest, EachSplitterResizesOnlyItsPanelWithinTheMinimumSizes) {
    auto* Top = Find<TsPanel>(u"TopPanel"_s);
    auto* Bottom = Find<TsPanel>(u"BottomPanel"_s);
    auto* Window = Find<TEditMox>(u"TxWindow"_s);
    const int Total = Top->height() + Bottom->height() + Window->height();
    ASSERT_EQ(Top->height(), 84);
    ASSERT_EQ(Bottom->height(), 24);

    Drag(Find<TSplitter>(u"TopSplitter"_s), -30);
    Layout();
    EXPECT_EQ(Top->height(), 54);
    EXPECT_EQ(Bottom->height(), 24);
    EXPECT_EQ(Top->height() + Bottom->height() + Window->height(), Total);
    EXPECT_EQ(Find<TSplitter>(u"TopSplitter"_s)->y(), 54);

    Drag(Find<TSplitter>(u"TopSplitter"_s), -1000);
    Layout();
    EXPECT_EQ(Top->height(), 14);

    Drag(Find<TSplitter>(u"BottomSplitter"_s), 1000);
    Layout();
    EXPECT_EQ(Top->height(), 14);
    EXPECT_EQ(Window->height(), 21);
    EXPECT_EQ(Top->height() + Bottom->height() + Window->height(), Total);

    Drag(Find<TSplitter>(u"BottomSplitter"_s), -1000);
    Layout();
    EXPECT_EQ(Bottom->height(), 21);
}

// Hiding a row of macro buttons gives its height to the send window; the rows
// left keep theirs, and showing the row again takes the height back.
TEST_F(CWFormLayoutTest, AHiddenRowGivesItsHeightToTheSendWindow) {
    auto* Top = Find<TsPanel>(u"TopPanel"_s);
    auto* Window = Find<TEditMox>(u"TxWindow"_s);
    ASSERT_EQ(Top->height(), 84);
    const int WindowHeight = Window->height();
    auto* Third = Find<TMenuItem>(u"ShowThridButtonsLineMenu"_s);

    Third->trigger();
    Layout();
    EXPECT_EQ(Top->height(), 56);
    EXPECT_EQ(Window->height(), WindowHeight + 28);
    EXPECT_EQ(Button(1)->geometry(), QRect(0, 1, Button(1)->width(), 28));
    EXPECT_EQ(Button(5)->geometry(), QRect(0, 29, Button(5)->width(), 28));
    EXPECT_TRUE(Button(9)->isHidden());

    Third->trigger();
    Layout();
    EXPECT_EQ(Top->height(), 84);
    EXPECT_EQ(Window->height(), WindowHeight);
    EXPECT_EQ(Button(9)->geometry(), QRect(0, 57, Button(9)->width(), 28));
}

// Geometry from the settings file, stale or hostile, comes back usable: the
// window on the screen with its title bar, its size at least its minimum,
// every row of macro buttons at its designed height (25), the bottom panel at
// least its minimum, and three lines of the send window where the window's
// height allows; the save keeps what the start made of it.
class CWFormGeometryTest : public CWFormTest {
protected:
    // Starts the form on a settings file holding Lines in section "CWForm".
    void StartWith(const std::string& Lines) {
        writeBytes(Folder / "Keymox.ini", "[CWForm]\r\n" + Lines);
        Start();
    }
    // Starts the form on the settings file as it is.
    void Start() {
        CreateAndShow();
        LayOut(*Form);
    }
    // Closes the form as the operator does; a value it saved.
    int CloseAndRead(const QString& Ident) {
        Form->close();
        Form.reset();
        const TMoxIniFile Saved(QString::fromStdString(Folder / "Keymox.ini"));
        return Saved.ReadInteger(u"CWForm"_s, Ident, -1);
    }
    TsPanel* Top() const { return Form->findChild<TsPanel*>(u"TopPanel"_s); }
    TsPanel* Bottom() const { return Form->findChild<TsPanel*>(u"BottomPanel"_s); }
    TEditMox* Window() const { return Form->findChild<TEditMox*>(u"TxWindow"_s); }
    TMenuItem* RowItem(int Row) const {
        return Form->findChild<TMenuItem*>(Row == 2 ? u"ShowSecondButtonsLineMenu"_s
                                                    : u"ShowThridButtonsLineMenu"_s);
    }
};

TEST_F(CWFormGeometryTest, StoredGeometryIsBroughtIntoAUsableRange) {
    const QRect Screen = QGuiApplication::primaryScreen()->geometry();
    // The panels' heights and the send window's lines wanted (0: any within
    // the bounds).
    const struct {
        const char* Name;
        const char* Lines;
        int Top, Bottom, WindowLines;
    } Cases[] = {
        {"far right", "Left=32767\r\nTop=100\r\n", 84, 24, 0},
        {"above the top", "Left=10\r\nTop=-45\r\n", 84, 24, 0},
        {"no width", "Width=-5\r\n", 84, 24, 0},
        {"top panel below its minimum", "TopPanel_Height=-50\r\n", 76, 24, 0},
        {"top panel of no height", "TopPanel_Height=0\r\n", 76, 24, 0},
        {"top panel too low for the rows", "TopPanel_Height=75\r\n", 76, 24, 0},
        {"top panel beyond the window", "TopPanel_Height=5000\r\n", 0, 24, 3},
        {"bottom panel below its minimum", "BottomPanel_Height=-5\r\n", 84, 21, 0},
        {"bottom panel of no height", "BottomPanel_Height=0\r\n", 84, 21, 0},
        {"bottom panel beyond the window", "BottomPanel_Height=5000\r\n", 84, 0, 3},
        {"both panels beyond the window", "TopPanel_Height=5000\r\nBottomPanel_Height=5000\r\n", 0,
         0, 3},
        {"all at once",
         "Left=32767\r\nTop=-45\r\nWidth=-5\r\nTopPanel_Height=-50\r\n"
         "BottomPanel_Height=5000\r\n",
         76, 0, 3},
        // A window too low for the panels and three lines grows to hold them.
        {"window too low for three lines", "Height=150\r\nBottomPanel_Height=60\r\n", 76, 21, 3},
        {"window of 100", "Height=100\r\n", 76, 21, 3},
        {"window of 60", "Height=60\r\n", 76, 21, 3},
        {"window too low for the panels", "Height=10\r\n", 76, 21, 3},
        {"window of 1", "Height=1\r\n", 76, 21, 3},
        {"window of no height", "Height=0\r\n", 84, 24, 0},
        {"ends of the int range",
         "Left=2147483647\r\nTop=-2147483648\r\nWidth=-999999999\r\nHeight=999999999\r\n", 84, 24,
         0},
        {"other ends of the int range",
         "Left=-2147483648\r\nTop=2147483647\r\nWidth=2147483647\r\nHeight=-2147483648\r\n", 84, 24,
         0},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Name);
        StartWith(C.Lines);
        const QRect At = Form->geometry();
        EXPECT_GE(At.top(), Screen.top());
        EXPECT_LE(At.left(), Screen.right() + 1 - 20);
        EXPECT_GE(At.right() + 1, Screen.left() + 20);
        EXPECT_GE(At.width(), std::max(Form->minimumWidth(), 1));
        EXPECT_GE(At.height(), Form->minimumHeight());

        EXPECT_GE(Top()->height(), 76);
        // Each at least 25 high within the panel (the last row of rows rounded
        // up may reach a pixel past it).
        for (TColorButtonMox* Button : Form->MacroButtons)
            EXPECT_GE(std::min(Button->geometry().bottom() + 1, Top()->height()) - Button->y(), 25)
                << Button->objectName().toStdString();
        EXPECT_GE(Bottom()->height(), 21);
        EXPECT_GE(Window()->height(), 21);
        EXPECT_TRUE(Form->rect().contains(Window()->geometry()));
        EXPECT_EQ(Window()->geometry().bottom() + 1, Form->contentsRect().bottom() + 1);
        if (C.Top > 0) {
            EXPECT_EQ(Top()->height(), C.Top);
        }
        if (C.Bottom > 0) {
            EXPECT_EQ(Bottom()->height(), C.Bottom);
        }
        if (C.WindowLines > 0) {
            EXPECT_EQ(Window()->VisibleLineCount(), C.WindowLines);
        } else {
            EXPECT_GE(Window()->VisibleLineCount(), 3);
        }

        const int Kept[] = {Top()->height(), Bottom()->height(), Form->height()};
        EXPECT_EQ(CloseAndRead(u"TopPanel_Height"_s), Kept[0]);
        const TMoxIniFile Saved(QString::fromStdString(Folder / "Keymox.ini"));
        EXPECT_EQ(Saved.ReadInteger(u"CWForm"_s, u"BottomPanel_Height"_s, -1), Kept[1]);
        EXPECT_EQ(Saved.ReadInteger(u"CWForm"_s, u"Height"_s, -1), Kept[2]);
    }

    // A window too low grows just enough: a pixel lower, the send window
    // would show two lines. A window high enough keeps its height.
    StartWith("Height=60\r\n");
    EXPECT_EQ(Form->height(), 76 + 21 + 10 + Window()->height());
    Form->resize(Form->width(), Form->height() - 1);
    LayOut(*Form);
    EXPECT_EQ(Window()->VisibleLineCount(), 2);
    Form.reset();
    StartWith("Height=170\r\n");
    EXPECT_EQ(Form->height(), 170);
    Form.reset();

    // Three lines taller than the screen: the window grows as far as the
    // screen has room for it.
    StartWith("Height=60\r\nTxWindow_Font=Tahoma,200,,0,clWindowText,1\r\n");
    EXPECT_EQ(Form->height(), Form->screen()->availableGeometry().height());
    EXPECT_EQ(Top()->height(), 76);
    EXPECT_EQ(Bottom()->height(), 21);
    Form.reset();

    // What the hostile cases come to: the designed width, the rows at their
    // designed height, three lines of the send window, the bottom panel with
    // the rest, the window against the screen's right edge.
    StartWith("Left=32767\r\nTop=-45\r\nWidth=-5\r\nTopPanel_Height=-50\r\n"
              "BottomPanel_Height=5000\r\n");
    EXPECT_EQ(Form->width(), 371);
    EXPECT_EQ(Form->pos(), QPoint(Screen.right() + 1 - 371, Screen.top()));
    EXPECT_EQ(Top()->height(), 76);
    for (int I = 0; I < 12; ++I)
        EXPECT_EQ(Form->MacroButtons[static_cast<std::size_t>(I)]->geometry(),
                  QRect(Form->MacroButtons[static_cast<std::size_t>(I)]->x(), 1 + 25 * (I / 4),
                        Form->MacroButtons[static_cast<std::size_t>(I)]->width(), 25));
    EXPECT_EQ(Window()->VisibleLineCount(), 3);
    EXPECT_EQ(Top()->height() + Bottom()->height() + Window()->height() + 10, 234);
}

// Rows hidden give their height to the send window while the form runs; the
// form state keeps the top panel's height with every row shown, as every start
// shows them. Across restarts the rows keep their height, whatever the panel's
// height and however many rows are hidden.
TEST_F(CWFormGeometryTest, HiddenRowsKeepTheirHeightAcrossRestarts) {
    const struct {
        int Height, RowsHidden;
    } Cases[] = {{84, 1}, {84, 2}, {83, 1}, {83, 2}, {100, 1}, {100, 2}};
    for (const auto& C : Cases) {
        SCOPED_TRACE(testing::Message() << C.Height << " px, " << C.RowsHidden << " rows hidden");
        // Rows of Round((Height - 1) / 3), ties to even.
        const int Row = static_cast<int>(std::nearbyint((C.Height - 1) / 3.0));
        writeBytes(Folder / "Keymox.ini",
                   "[CWForm]\r\nTopPanel_Height=" + std::to_string(C.Height) + "\r\n");
        for (int Cycle = 1; Cycle <= 4; ++Cycle) {
            SCOPED_TRACE(testing::Message() << "start " << Cycle);
            Start();
            ASSERT_EQ(Top()->height(), C.Height);
            for (int I = 0; I < 12; ++I)
                EXPECT_EQ(Form->MacroButtons[static_cast<std::size_t>(I)]->geometry().top(),
                          1 + Row * (I / 4));
            EXPECT_EQ(Form->Button9->height(), Row);
            const int WindowHeight = Window()->height();

            RowItem(3)->trigger();
            if (C.RowsHidden == 2)
                RowItem(2)->trigger();
            LayOut(*Form);
            EXPECT_EQ(Top()->height(), C.Height - C.RowsHidden * Row);
            EXPECT_EQ(Window()->height(), WindowHeight + C.RowsHidden * Row);
            EXPECT_EQ(Form->Button1->height(), Row);
            EXPECT_TRUE(Form->Button9->isHidden());

            EXPECT_EQ(CloseAndRead(u"TopPanel_Height"_s), C.Height);
        }
    }
}

// The splitter moved while rows are hidden sets the height of every row: the
// rows shown again, in this run or at the next start, are as high as the rows
// were left.
TEST_F(CWFormGeometryTest, TheSplitterMovedWhileRowsAreHiddenSetsTheHeightOfEveryRow) {
    // From the designed panel, 84 high: rows of 28.
    const struct {
        int RowsHidden, Dy;
        int Row;     // the rows' height after the move
        int AllRows; // the panel with every row shown
    } Cases[] = {
        {1, 25, 40, 121}, // two rows in 56 + 25 = 81: Round(80 / 2) = 40; 81 + 40
        {1, -16, 20, 60}, // two rows in 40: Round(39 / 2) = Round(19.5) = 20; 40 + 20
        {2, 12, 39, 118}, // one row in 28 + 12 = 40: 39; 40 + 2 * 39
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(testing::Message() << C.RowsHidden << " rows hidden, moved " << C.Dy);
        StartWith("");
        ASSERT_EQ(Top()->height(), 84);
        RowItem(3)->trigger();
        if (C.RowsHidden == 2)
            RowItem(2)->trigger();
        LayOut(*Form);
        Drag(Form->TopSplitter, C.Dy);
        LayOut(*Form);
        EXPECT_EQ(Form->Button1->height(), C.Row);
        const int AllRows = C.AllRows;
        EXPECT_EQ(Form->TopPanelAllRowsHeight(), AllRows);

        // Shown again in this run: every row as high.
        if (C.RowsHidden == 2)
            RowItem(2)->trigger();
        RowItem(3)->trigger();
        LayOut(*Form);
        EXPECT_EQ(Top()->height(), AllRows);
        EXPECT_EQ(Form->Button9->geometry().top(), 1 + 2 * C.Row);
        EXPECT_EQ(Form->Button9->height(), C.Row);

        // Hidden again and saved: the next start shows every row as high,
        // where that shows every row at its designed height.
        RowItem(3)->trigger();
        LayOut(*Form);
        EXPECT_EQ(CloseAndRead(u"TopPanel_Height"_s), AllRows);
        Start();
        EXPECT_EQ(Top()->height(), std::max(AllRows, 76));
        EXPECT_EQ(Form->Button9->height(), std::max(C.Row, 25));
        Form.reset();
    }
}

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
#include <iterator>

using namespace Qt::Literals::StringLiterals;

namespace {

class CWFormLayoutTest : public CWFormTest {
protected:
    void SetUp() override {
        CWFormTest::SetUp();
        CreateAndShow();
        Layout();
    }
    void Layout() {
        Form->layout()->activate();
        QCoreApplication::processEvents();
    }
    template <class T> T* Find(const QString& Name) const {
        T* Control = Form->findChild<T*>(Name);
        EXPECT_NE(Control, nullptr) << Name.toStdString();
        return Control;
    }
    TColorButtonMox* Button(int Number) const {
        return Find<TColorButtonMox>(u"Button%1"_s.arg(Number));
    }
    // Drags Splitter by Dy pixels with the mouse.
    static void Drag(TSplitter* Splitter, int Dy) {
        const QPointF At(10, 2);
        const QPointF Global = Splitter->mapToGlobal(At);
        QMouseEvent Press(QEvent::MouseButtonPress, At, Global, Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QApplication::sendEvent(Splitter, &Press);
        QMouseEvent Move(QEvent::MouseMove, At + QPointF(0, Dy), Global + QPointF(0, Dy),
                         Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(Splitter, &Move);
        QMouseEvent Release(QEvent::MouseButtonRelease, At + QPointF(0, Dy),
                            Global + QPointF(0, Dy), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(Splitter, &Release);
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
// window on the screen with its title bar, its size at least its minimum, each
// panel within its minimum and the window, and the send window visible.
class CWFormGeometryTest : public CWFormTest {};

TEST_F(CWFormGeometryTest, StoredGeometryIsBroughtIntoAUsableRange) {
    const QRect Screen = QGuiApplication::primaryScreen()->geometry();
    const struct {
        const char* Name;
        const char* Lines;
    } Cases[] = {
        {"far right", "Left=32767\r\nTop=100\r\n"},
        {"above the top", "Left=10\r\nTop=-45\r\n"},
        {"no width", "Width=-5\r\n"},
        {"top panel below its minimum", "TopPanel_Height=-50\r\n"},
        {"bottom panel beyond the window", "BottomPanel_Height=5000\r\n"},
        {"all at once", "Left=32767\r\nTop=-45\r\nWidth=-5\r\nTopPanel_Height=-50\r\n"
                        "BottomPanel_Height=5000\r\n"},
        {"window too low for the panels", "Height=10\r\n"},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Name);
        writeBytes(Folder / "Keymox.ini", std::string("[CWForm]\r\n") + C.Lines);
        CreateAndShow();
        Form->layout()->activate();
        QCoreApplication::processEvents();
        const QRect At = Form->geometry();
        EXPECT_GE(At.top(), Screen.top());
        EXPECT_LE(At.left(), Screen.right() + 1 - 20);
        EXPECT_GE(At.right() + 1, Screen.left() + 20);
        EXPECT_GE(At.width(), std::max(Form->minimumWidth(), 1));
        EXPECT_GE(At.height(), Form->minimumHeight());

        auto* Top = Form->findChild<TsPanel*>(u"TopPanel"_s);
        auto* Bottom = Form->findChild<TsPanel*>(u"BottomPanel"_s);
        auto* Window = Form->findChild<TEditMox*>(u"TxWindow"_s);
        EXPECT_GE(Top->height(), 14);
        EXPECT_GE(Bottom->height(), 21);
        EXPECT_GE(Window->height(), 21);
        EXPECT_TRUE(Form->rect().contains(Window->geometry()));
        Form.reset();
    }

    // What the cases above come to: the designed width, the panels at their
    // nearest bounds, the window against the screen's right edge.
    writeBytes(Folder / "Keymox.ini",
               "[CWForm]\r\nLeft=32767\r\nTop=-45\r\nWidth=-5\r\nTopPanel_Height=-50\r\n"
               "BottomPanel_Height=5000\r\n");
    CreateAndShow();
    Form->layout()->activate();
    QCoreApplication::processEvents();
    EXPECT_EQ(Form->width(), 371);
    EXPECT_EQ(Form->pos(), QPoint(Screen.right() + 1 - 371, Screen.top()));
    EXPECT_EQ(Form->findChild<TsPanel*>(u"TopPanel"_s)->height(), 14);
    EXPECT_EQ(Form->findChild<TEditMox*>(u"TxWindow"_s)->height(), 21);
}

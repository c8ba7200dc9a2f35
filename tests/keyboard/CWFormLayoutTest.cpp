// The main form's layout: macro buttons filling the top panel, the bottom
// row, and the splitters that resize one panel each.
#include "CWFormFixture.h"

#include "controls/ColorButtonMox.h"
#include "controls/EditMox.h"
#include "controls/SplitterMox.h"
#include "controls/StdCtrlsMox.h"

#include <QLayout>
#include <QMouseEvent>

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

TEST_F(CWFormLayoutTest, TheBottomRowCentresTheBoxesAndSharesTheRestAmongFourButtons) {
    struct Case {
        int Width, Height;
        int BoxTop, ButtonWidth;
    };
    // Boxes 21 high; the four buttons share what is right of the speed box (200).
    for (const Case& C : {Case{371, 24, 1, 42}, Case{503, 40, 9, 75}}) {
        Form->resize(C.Width, Form->height());
        Find<TsPanel>(u"BottomPanel"_s)->SetHeight(C.Height);
        Layout();
        for (const QString& Name :
             {u"DashLengthEdit"_s, u"DashDotDelayEdit"_s, u"LetterDelayEdit"_s, u"SpeedEdit"_s})
            EXPECT_EQ(Find<QWidget>(Name)->y(), C.BoxTop) << Name.toStdString();
        int Left = 200;
        for (const QString& Name :
             {u"ButtonTX"_s, u"ButtonCQ"_s, u"ButtonESC"_s, u"ButtonTune"_s}) {
            EXPECT_EQ(Find<QWidget>(Name)->geometry(), QRect(Left, 0, C.ButtonWidth, C.Height - 1))
                << Name.toStdString() << " at width " << C.Width;
            Left += C.ButtonWidth;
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

// The key preview and the hint handler of the forms, on the offscreen platform.
#include "keyboard/glue/HintHandler.h"
#include "keyboard/glue/KeyPreview.h"

#include <QApplication>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolTip>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace {

// A form with an editor that has the focus and records the keys it gets.
struct Form {
    Form() {
        auto* layout = new QVBoxLayout(&Window);
        layout->addWidget(Editor);
        layout->addWidget(Button);
        Window.show();
        Editor->setFocus();
        QApplication::setActiveWindow(&Window);
    }
    QWidget Window;
    QLineEdit* Editor = new QLineEdit(&Window);
    QPushButton* Button = new QPushButton(u"F1"_s, &Window);
};

TEST(KeyPreview, FormSeesEachKeyOnceBeforeTheFocusedControlAndMayTakeIt) {
    Form form;
    std::vector<int> previewed;
    QStringList editorSaw;
    TKeyPreview preview(form.Window, [&](QKeyEvent& Key) {
        previewed.push_back(Key.key());
        editorSaw << form.Editor->text();
        return Key.key() == Qt::Key_PageUp;
    });
    QTest::keyClick(form.Window.windowHandle(), Qt::Key_A);
    QTest::keyClick(form.Window.windowHandle(), Qt::Key_PageUp);
    QTest::keyClick(form.Window.windowHandle(), Qt::Key_B);
    QTest::keyClick(form.Window.windowHandle(), Qt::Key_F1, Qt::ControlModifier);
    // Ctrl+F1 is two presses, Ctrl's own and F1's.
    EXPECT_EQ(previewed, (std::vector<int>{Qt::Key_A, Qt::Key_PageUp, Qt::Key_B, Qt::Key_Control,
                                           Qt::Key_F1}));
    // Each key was previewed before the editor had it; Page Up was taken.
    EXPECT_EQ(editorSaw, (QStringList{u""_s, u"a"_s, u"a"_s, u"ab"_s, u"ab"_s}));
    EXPECT_EQ(form.Editor->text(), u"ab"_s);

    // Keys of another window are not the form's.
    QWidget other;
    other.show();
    QTest::keyClick(other.windowHandle(), Qt::Key_F2);
    EXPECT_EQ(previewed.size(), 5u);
}

// The hint window now shown: its text and background colour.
struct ShownHint {
    QString Text;
    QColor Color;
    bool Visible = false;
};

ShownHint HintOf(QWidget& Control) {
    QHelpEvent help(QEvent::ToolTip, QPoint(5, 5), Control.mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(&Control, &help);
    ShownHint shown;
    for (QWidget* window : QApplication::topLevelWidgets())
        if (window->objectName() == u"qtooltip_label"_s && window->isVisible()) {
            shown.Visible = true;
            shown.Color = window->palette().color(QPalette::ToolTipBase);
        }
    shown.Text = QToolTip::text();
    return shown;
}

TEST(HintHandler, HandlerSetsTextColourAndWidthOrKeepsTheHintAway) {
    Form form;
    form.Button->setToolTip(u"design hint"_s);
    bool allow = true;
    QString text;
    std::vector<QString> asked;
    THintHandler handler(&form.Window, [&](QString& HintStr, bool& CanShow, THintInfo& Info) {
        asked.push_back(HintStr);
        EXPECT_EQ(Info.HintControl, form.Button);
        CanShow = allow;
        HintStr = text;
        Info.HintColor = 0xFFFF00;
        Info.HintMaxWidth = 200;
    });
    handler.Watch(form.Button);

    text = u"CQ CQ DE X"_s;
    ShownHint shown = HintOf(*form.Button);
    EXPECT_EQ(asked, std::vector<QString>{u"design hint"_s});
    EXPECT_TRUE(shown.Visible);
    EXPECT_EQ(shown.Text, u"CQ CQ DE X"_s);
    EXPECT_EQ(shown.Color, QColor(0x00, 0xFF, 0xFF));

    // Wider than 200 pixels: wrapped at that width, the text kept as it is.
    text = u"CQ CQ CQ DE X X X <LONG> CQ CQ CQ DE X X X CQ CQ CQ DE X X X K"_s;
    shown = HintOf(*form.Button);
    EXPECT_TRUE(shown.Text.contains(u"width=\"200\""_s)) << shown.Text.toStdString();
    EXPECT_TRUE(shown.Text.contains(u"&lt;LONG&gt;"_s));

    allow = false;
    HintOf(*form.Button);
    EXPECT_TRUE(QTest::qWaitFor([] { return !QToolTip::isVisible(); }, 2000));
}

} // namespace

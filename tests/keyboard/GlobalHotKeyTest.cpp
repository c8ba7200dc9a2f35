// Without an X server to grab the key on (here the offscreen platform) Ctrl+K
// is an application-wide shortcut: it works in any of the program's windows
// and stops with the hot key.
#include "keyboard/glue/GlobalHotKey.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <memory>

namespace {

TEST(GlobalHotKeyOffscreen, FallsBackToAnApplicationWideShortcut) {
    QWidget MainForm;
    QWidget Other;
    auto* Editor = new QLineEdit(&Other);
    (new QVBoxLayout(&Other))->addWidget(Editor);
    int Pressed = 0;
    auto HotKey = std::make_unique<GlobalHotKey>(&MainForm, [&] { ++Pressed; });
    EXPECT_EQ(HotKey->mode(), GlobalHotKey::Mode::Shortcut);

    MainForm.show();
    Other.show();
    Other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&Other));
    Editor->setFocus();

    // Only Ctrl+K counts, and it never reaches the editor.
    QTest::keyClick(Editor, Qt::Key_K);
    QTest::keyClick(Editor, Qt::Key_K, Qt::ControlModifier | Qt::AltModifier);
    const QString Typed = Editor->text();
    QTest::keyClick(Editor, Qt::Key_K, Qt::ControlModifier);
    EXPECT_TRUE(QTest::qWaitFor([&] { return Pressed == 1; }, 2000));
    QTest::qWait(50);
    EXPECT_EQ(Pressed, 1);
    EXPECT_EQ(Editor->text(), Typed);

    HotKey.reset();
    QTest::keyClick(Editor, Qt::Key_K, Qt::ControlModifier);
    QTest::qWait(50);
    EXPECT_EQ(Pressed, 1);
}

} // namespace

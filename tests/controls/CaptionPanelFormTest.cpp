/*
 * Checks that TCaptionPanelForm::SetCaption repaints an attached caption panel at once, with the
 * new title already set, and skips the repaint for unchanged text or when no panel is attached.
 * RecordingPanel overrides paintEvent to record window()->windowTitle() instead of drawing, so
 * Painted shows both when a paint happened and with which text. SetUp clears the record after the
 * first show so only later paints count.
 */
#include "controls/CaptionPanelMox.h"

#include <QPaintEvent>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// A panel that notes the form's text each time it paints.
class RecordingPanel : public TCaptionPanelMox {
public:
    using TCaptionPanelMox::TCaptionPanelMox;
    QStringList Painted;

protected:
    void paintEvent(QPaintEvent*) override { Painted.append(window()->windowTitle()); }
};

class CaptionPanelFormTest : public ::testing::Test {
protected:
    void SetUp() override {
        Form.setWindowTitle(QStringLiteral("CW"));
        Form.resize(200, 100);
        Panel = new RecordingPanel(&Form);
        Panel->setGeometry(0, 0, 200, 16);
        Form.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&Form));
        QCoreApplication::processEvents();
        Panel->Painted.clear();
    }

    TCaptionPanelForm Form;
    RecordingPanel* Panel = nullptr;
};

TEST_F(CaptionPanelFormTest, NewCaptionRepaintsTheAttachedPanelAtOnceWithTheNewText) {
    // SetCaption repaints only a panel assigned to CaptionPanel.
    Form.CaptionPanel = Panel;
    Form.SetCaption(QStringLiteral("CW 2"));
    EXPECT_EQ(Form.windowTitle(), QStringLiteral("CW 2"));
    EXPECT_EQ(Panel->Painted, QStringList{QStringLiteral("CW 2")});

    // The same text again changes and repaints nothing.
    Form.SetCaption(QStringLiteral("CW 2"));
    EXPECT_EQ(Panel->Painted.size(), 1);
}

TEST_F(CaptionPanelFormTest, WithoutAPanelOnlyTheWindowTextChanges) {
    // The Caption property goes through the same path and reads back the window title.
    EXPECT_TRUE(Form.setProperty("Caption", QStringLiteral("Type")));
    EXPECT_EQ(Form.windowTitle(), QStringLiteral("Type"));
    EXPECT_EQ(Form.property("Caption").toString(), QStringLiteral("Type"));
    EXPECT_TRUE(Panel->Painted.isEmpty());

    // A panel that is gone is no longer repainted.
    Form.CaptionPanel = Panel;
    delete Panel;
    Form.SetCaption(QStringLiteral("CW"));
    EXPECT_EQ(Form.windowTitle(), QStringLiteral("CW"));
}

} // namespace

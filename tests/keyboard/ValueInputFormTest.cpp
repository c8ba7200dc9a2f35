/*
 * Tests the value dialog in two ways: through ValueInput, which shows it modally and returns a
 * modal result with the value in a reference, and as a bare TValueInputForm for its layout. Each
 * ValueInput test first queues its actions with WhenModal so they run once the dialog is up, then
 * makes the blocking call and checks the result and the value. AskTxDelay fixes one set of
 * arguments: shown value 200, default 150, bounds 0 to 1000 and step 100, and the expected numbers
 * below follow from them.
 */
#include "keyboard/forms/ValueInputForm.h"

#include "controls/StdCtrlsMox.h"
#include "tests/keyboard/WhenModal.h"
#include "tests/support/QtSupport.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include <functional>

using namespace Qt::Literals::StringLiterals;

namespace {

// Runs Act on the value dialog once it is shown modally.
void WhenShown(std::function<void(TValueInputForm&)> Act) {
    // Must be called before the blocking ValueInput call, since Act only runs once the dialog is
    // modal.
    WhenModal<TValueInputForm>(std::move(Act));
}

// The delay dialog as the main window asks for a TX delay.
int AskTxDelay(double& NewValue) {
    return ValueInput(u"TX Delay"_s, u"TX Delay \r\nin msec."_s, 0, 200, 150, 0, 1000, 100,
                      NewValue);
}

// Types Text over the whole number.
void Retype(TValueInputForm& Form, const QString& Text) {
    // Selecting all first makes the keys replace the shown 200 instead of adding to it.
    Form.ValueEdit->selectAll();
    QTest::keyClicks(Form.ValueEdit, Text);
}

TEST(ValueInput, EnterAcceptsTheEditedValueWhereverTheFocusIs) {
    const struct {
        const char* focus;
        Qt::Key key;
    } cases[] = {{"ValueEdit", Qt::Key_Return},
                 {"ValueEdit", Qt::Key_Enter},
                 {"CancelButton", Qt::Key_Return}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.focus);
        WhenShown([&](TValueInputForm& form) {
            // The number box has the focus when the dialog opens, so typing goes there without a
            // click.
            EXPECT_EQ(form.focusWidget(), form.ValueEdit);
            Retype(form, u"350"_s);
            QWidget* target = form.findChild<QWidget*>(QString::fromLatin1(c.focus));
            ASSERT_NE(target, nullptr);
            // Return on the Cancel button still accepts, and gives the edited 350 rather than the
            // default.
            QTest::keyClick(target, c.key);
        });
        double value = -1;
        EXPECT_EQ(AskTxDelay(value), mrOk);
        EXPECT_EQ(value, 350);
    }
}

// Typed and taken with Enter: the number typed, within the delay's bounds.
TEST(ValueInput, TheDelayIsTheNumberTyped) {
    // 1e3 and 5e2 are read with their exponent; -5 lies below the bound 0 and gives 0; letters
    // change nothing, so the shown 200 stays.
    const struct {
        const char* typed;
        double value;
    } cases[] = {{"1e3", 1000}, {"5e2", 500}, {"-5", 0}, {"abc", 200}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        WhenShown([&](TValueInputForm& form) {
            Retype(form, QString::fromLatin1(c.typed));
            QTest::keyClick(form.ValueEdit, Qt::Key_Return);
        });
        double value = -1;
        EXPECT_EQ(AskTxDelay(value), mrOk);
        EXPECT_EQ(value, c.value);
    }
}

// Esc, Cancel and the close box all return mrCancel, even after 350 was typed.
TEST(ValueInput, EveryOtherWayOutGivesTheDefault) {
    const struct {
        const char* name;
        std::function<void(TValueInputForm&)> close;
    } cases[] = {
        {"Esc", [](TValueInputForm& f) { QTest::keyClick(f.ValueEdit, Qt::Key_Escape); }},
        {"Cancel", [](TValueInputForm& f) { QTest::mouseClick(f.CancelButton, Qt::LeftButton); }},
        {"close box", [](TValueInputForm& f) { f.close(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WhenShown([&](TValueInputForm& form) {
            Retype(form, u"350"_s);
            c.close(form);
        });
        double value = -1;
        EXPECT_EQ(AskTxDelay(value), mrCancel);
        // The default, neither the value shown at the start nor the edited one.
        EXPECT_EQ(value, 150);
    }
}

TEST(ValueInput, ShowsCaptionInfoAndTheValueWithinItsBoundsAndStep) {
    WhenShown([](TValueInputForm& form) {
        EXPECT_EQ(form.windowTitle(), u"TX Delay"_s);
        EXPECT_EQ(form.InfoLabel->text(), u"TX Delay \r\nin msec."_s);
        EXPECT_TRUE(form.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        EXPECT_EQ(form.ValueEdit->text(), u"200"_s);
        EXPECT_EQ(form.ValueEdit->minimum(), 0);
        EXPECT_EQ(form.ValueEdit->maximum(), 1000);
        // Up adds one step of 100 to the shown 200.
        QTest::keyClick(form.ValueEdit, Qt::Key_Up);
        EXPECT_EQ(form.ValueEdit->text(), u"300"_s);
        Retype(form, u"5000"_s);
        form.OKButtonClick();
    });
    double value = -1;
    EXPECT_EQ(AskTxDelay(value), mrOk);
    // A number beyond the maximum gives the maximum.
    EXPECT_EQ(value, 1000);

    // A value with decimals keeps them.
    WhenShown([](TValueInputForm& form) {
        EXPECT_EQ(form.ValueEdit->text(), u"2.5"_s);
        QTest::mouseClick(form.OKButton, Qt::LeftButton);
    });
    // After the first number the arguments follow AskTxDelay's order: shown 2.5, default 1, bounds
    // 1 to 3, step 0.1.
    EXPECT_EQ(ValueInput(u"Ratio"_s, u"Ratio"_s, 1, 2.5, 1, 1, 3, 0.1, value), mrOk);
    EXPECT_EQ(value, 2.5);
}

// The height stays 98 at every width asked for, and the number box, starting at x 104, ends 2
// pixels short of the right edge. Below 291 the width stops at 291, so the box is 291 - 2 - 104 =
// 185 wide.
TEST(ValueInputForm, TheNumberStretchesWithTheWidthAndTheHeightStaysFixed) {
    TValueInputForm form;
    form.show();
    for (const int width : {291, 400, 640}) {
        SCOPED_TRACE(width);
        form.resize(width, 200);
        EXPECT_EQ(form.height(), 98);
        EXPECT_EQ(form.width(), width);
        EXPECT_EQ(form.ValueEdit->geometry().right() + 1, width - 2);
        EXPECT_EQ(form.ValueEdit->x(), 104);
    }
    form.resize(100, 20);
    EXPECT_EQ(form.size(), QSize(291, 98));
    EXPECT_EQ(form.ValueEdit->width(), 291 - 2 - 104);
}

// The explanation is never cut off: the label holds its whole text, lines
// broken where the text breaks them or, past a width, wrapped; the number box
// and the buttons move right of it and the window grows to hold them.
TEST(ValueInputForm, TheExplanationFitsWhole) {
    const QString Texts[] = {
        u"TX On at keyboard,\r\nif at least\r\nsymbols are entered"_s,
        u"TX Delay \r\nin msec."_s,
        u"A long explanation without a single line break in it that goes on and on "
        u"well beyond any sensible width for one line of a small dialog"_s,
    };
    for (const QString& Text : Texts) {
        SCOPED_TRACE(Text.toStdString());
        TValueInputForm form;
        form.InfoLabel->setText(Text);
        form.show();
        const QRect Info = form.InfoLabel->geometry();
        // At the width it got, the label must be tall enough for its text, so no wrapped line is
        // cut off.
        EXPECT_GE(Info.height(), form.InfoLabel->heightForWidth(Info.width()));
        EXPECT_LE(Info.width(), 320);
        // The long text has to wrap within 320, so only the texts with line breaks must fit their
        // widest line unwrapped.
        if (!Text.contains(u"long"_s)) {
            EXPECT_GE(Info.width(), form.InfoLabel->fontMetrics().size(0, Text).width());
        }
        for (QWidget* Control :
             std::initializer_list<QWidget*>{form.ValueEdit, form.OKButton, form.CancelButton}) {
            EXPECT_GT(Control->x(), Info.right());
            EXPECT_TRUE(form.rect().contains(Control->geometry()));
        }
        EXPECT_TRUE(form.rect().contains(Info));
        EXPECT_EQ(form.ValueEdit->geometry().right() + 1, form.width() - 2);
        // Equal minimum and maximum heights keep the height fixed whatever the text.
        EXPECT_EQ(form.minimumHeight(), form.maximumHeight());
    }
}

} // namespace

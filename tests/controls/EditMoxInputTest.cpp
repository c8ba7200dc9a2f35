// The editor widget's keys, mouse, wheel, focus and clipboard, driven
// through real Qt events on the offscreen platform.
#include "tests/controls/EditMoxFixture.h"

#include "Utils/KeyState.h"

#include <QClipboard>
#include <QContextMenuEvent>
#include <QDialog>
#include <QMenu>
#include <QPushButton>

#include <functional>

using namespace Qt::StringLiterals;

namespace {

using EditMoxKeys = EditMoxFixture;

// The text typed here is replaced by Show in each case below, so every case starts from
// "ab\ncd\nef".
TEST_F(EditMoxKeys, TypingEnterBackspaceAndDeleteEditTheText) {
    Type(u"ab"_s);
    Key(Qt::Key_Return);
    Type(u"cd"_s);
    EXPECT_EQ(Editor->Text(), u"ab\ncd"_s);
    EXPECT_EQ(Editor->CaretXY(), CaretCoord(2, 1));

    struct Case {
        const char* what;
        TCaretCoord caret;
        Qt::Key key;
        QString text;
        TCaretCoord after;
    };
    // Backspace at a line start joins the line to the one above and leaves the caret at its old
    // end, (2,0). Backspace at (0,0) and delete at (2,2) have nothing to remove. Enter at (1,1)
    // cuts "cd" into "c" and "d" and puts the caret at (0,2).
    const Case cases[] = {
        {"backspace after a hard break joins", {0, 1}, Qt::Key_Backspace, u"abcd\nef"_s, {2, 0}},
        {"backspace mid-line", {1, 1}, Qt::Key_Backspace, u"ab\nd\nef"_s, {0, 1}},
        {"backspace at the start", {0, 0}, Qt::Key_Backspace, u"ab\ncd\nef"_s, {0, 0}},
        {"delete before a hard break joins", {2, 0}, Qt::Key_Delete, u"abcd\nef"_s, {2, 0}},
        {"delete at the end of the text", {2, 2}, Qt::Key_Delete, u"ab\ncd\nef"_s, {2, 2}},
        {"enter cuts the line", {1, 1}, Qt::Key_Return, u"ab\nc\nd\nef"_s, {0, 2}},
    };
    for (const Case& c : cases) {
        Show(u"ab\ncd\nef"_s);
        Caret(c.caret.Char, c.caret.Line);
        Key(c.key);
        EXPECT_EQ(Editor->Text(), c.text) << c.what;
        EXPECT_EQ(Editor->CaretXY(), c.after) << c.what;
    }
}

TEST_F(EditMoxKeys, EditingKeysWorkAcrossSoftBreaks) {
    // Three rows of one paragraph: "abcd" wraps at four characters' width.
    Editor->SetWordWrap(true);
    Show(u"abcdefghij"_s);
    // The width gives room for exactly four characters per row, and the ASSERT below checks the
    // wrap before any key is pressed.
    Editor->resize(4 * CharWidth() + 6 + 2 + 1, 120);
    Settle();
    ASSERT_EQ(Layout(), u"abcd|efgh|ij"_s);

    // (0,1) follows a soft break with no break character to remove, so backspace takes the "d"
    // before it, and the paragraph rewraps as "abce|fghi|j".
    Caret(0, 1);
    Key(Qt::Key_Backspace);
    EXPECT_EQ(Editor->Text(), u"abcefghij"_s) << "the last character of the row above goes";
    ASSERT_EQ(Layout(), u"abce|fghi|j"_s);
    Caret(4, 0);
    Key(Qt::Key_Delete);
    EXPECT_EQ(Editor->Text(), u"abceghij"_s) << "the first character of the next row goes";
}

TEST_F(EditMoxKeys, CaretMovesWrapAtLineEnds) {
    struct Case {
        const char* what;
        TCaretCoord from;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        TCaretCoord to;
    };
    // The text is "ab", "cd", "efg", "h". Left at (0,3) goes to the end of "efg", (3,2). Up from
    // column 3 lands on "cd", which has only 2 columns, so the caret clamps to (2,1).
    const Case cases[] = {
        {"left at a line start", {0, 3}, Qt::Key_Left, {}, {3, 2}},
        {"left at the text start", {0, 0}, Qt::Key_Left, {}, {0, 0}},
        {"right at a line end", {2, 0}, Qt::Key_Right, {}, {0, 1}},
        {"right at the text end", {1, 3}, Qt::Key_Right, {}, {1, 3}},
        {"up keeps the column within the line", {3, 2}, Qt::Key_Up, {}, {2, 1}},
        {"down", {1, 0}, Qt::Key_Down, {}, {1, 1}},
        {"home", {2, 1}, Qt::Key_Home, {}, {0, 1}},
        {"end", {0, 2}, Qt::Key_End, {}, {3, 2}},
        {"ctrl+home", {2, 2}, Qt::Key_Home, Qt::ControlModifier, {0, 0}},
        {"ctrl+end", {0, 0}, Qt::Key_End, Qt::ControlModifier, {1, 3}},
    };
    for (const Case& c : cases) {
        Show(u"ab\ncd\nefg\nh"_s);
        Caret(c.from.Char, c.from.Line);
        Key(c.key, c.modifiers);
        EXPECT_EQ(Editor->CaretXY(), c.to) << c.what;
    }
}

TEST_F(EditMoxKeys, CtrlEndShowsTheLastLineAtTheBottom) {
    QStringList lines;
    for (int i = 0; i < 40; ++i)
        lines << QString::number(i);
    Show(lines.join(u'\n'));
    // Forty lines must not all fit, or the scroll checks below prove nothing.
    ASSERT_LT(Editor->VisibleLineCount(), 40);
    Key(Qt::Key_End, Qt::ControlModifier);
    EXPECT_EQ(Editor->CaretXY(), CaretCoord(2, 39));
    EXPECT_EQ(Editor->FirstVisibleLine(), 40 - Editor->VisibleLineCount());
    Key(Qt::Key_PageUp);
    // PageUp moves the caret up by one page, VisibleLineCount lines.
    EXPECT_EQ(Editor->CaretY(), 39 - Editor->VisibleLineCount());
}

TEST_F(EditMoxKeys, ShiftExtendsTheSelectionFromItsAnchor) {
    Show(u"abcdef\nghij"_s);
    Caret(2, 0);
    // From the anchor at 2, two shifted Right presses select columns 2..4, which is "cd".
    Key(Qt::Key_Right, Qt::ShiftModifier);
    Key(Qt::Key_Right, Qt::ShiftModifier);
    EXPECT_EQ(Editor->SelText(), u"cd"_s);
    EXPECT_EQ(Editor->SelStartX(), 2);
    EXPECT_EQ(Editor->SelEndX(), 4);
    // A plain Left drops the selection and steps the caret from 4 to 3, not to the selection
    // start.
    Key(Qt::Key_Left);
    EXPECT_EQ(Editor->SelText(), QString());
    EXPECT_EQ(Editor->CaretXY(), CaretCoord(3, 0));

    // The selection runs from the anchor (3,0) to (3,1), and its text joins lines with CR-LF.
    Key(Qt::Key_Down, Qt::ShiftModifier);
    EXPECT_EQ(Editor->SelText(), u"def\r\nghi"_s);
    Key(Qt::Key_Backspace);
    EXPECT_EQ(Editor->Text(), u"abcj"_s) << "backspace removes the selection only";
}

TEST_F(EditMoxKeys, TheSentPrefixRefusesEdits) {
    struct Case {
        const char* what;
        std::function<void()> act;
        QString text;
    };
    // "ab\ncd" with "ab" and the break sent; the caret at the mark (0, 1).
    const Case cases[] = {
        {"typing at the mark", [&] { Type(u"x"_s); }, u"ab\nxcd"_s},
        {"backspace at the mark", [&] { Key(Qt::Key_Backspace); }, u"ab\ncd"_s},
        {"delete at the mark", [&] { Key(Qt::Key_Delete); }, u"ab\nd"_s},
        {"enter before the mark",
         [&] {
             Caret(1, 0);
             Key(Qt::Key_Return);
         },
         u"ab\ncd"_s},
        {"typing over a selection that starts before the mark",
         [&] {
             Caret(1, 0);
             Key(Qt::Key_Down, Qt::ShiftModifier);
             Type(u"x"_s);
             EXPECT_EQ(Editor->SelText(), QString()) << "the selection collapses";
         },
         u"ab\ncd"_s},
    };
    for (const Case& c : cases) {
        Show(u"ab\ncd"_s);
        Editor->SetReadOnlyPos(3);
        Caret(0, 1);
        c.act();
        EXPECT_EQ(Editor->Text(), c.text) << c.what;
    }
}

TEST_F(EditMoxKeys, HandlersSeeVirtualKeysAndCanCancel) {
    std::vector<int> seen;
    // OnKeyDown sees virtual key codes, and setting the key to 0 cancels it. Here that drops Q and
    // Ctrl+Left, so the caret stays at 1. OnKeyPress may replace a character or null it: x is
    // dropped and z becomes Z.
    Editor->SetOnKeyDown([&](TEditMox* sender, std::uint16_t& key, TShiftState shift) {
        EXPECT_EQ(sender, Editor);
        seen.push_back(key);
        if (key == 'Q' || (key == VK_LEFT && shift.testFlag(ssCtrl)))
            key = 0;
    });
    Editor->SetOnKeyPress([](TEditMox*, QChar& key) {
        if (key == u'z')
            key = u'Z';
        if (key == u'x')
            key = QChar();
    });
    Show(u"ab"_s);
    Caret(1, 0);
    Key(Qt::Key_F1);
    Key(Qt::Key_F12);
    Key(Qt::Key_Left, Qt::ControlModifier);
    EXPECT_EQ(Editor->CaretX(), 1) << "a cancelled key does nothing";
    Type(u"qxz"_s);
    // Q was cancelled on key down, so only Z is typed. Its virtual code is still recorded as 'Q',
    // since the codes are upper case.
    EXPECT_EQ(Editor->Text(), u"aZb"_s);
    // The Ctrl key itself comes down before the arrow.
    EXPECT_EQ(seen, (std::vector<int>{VK_F1, VK_F12, VK_CONTROL, VK_LEFT, 'Q', 'X', 'Z'}));

    // Ctrl with a letter is a control character, never typed.
    Key(Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(Editor->Text(), u"aZb"_s);
}

// A dialog with a default button, the editor and a second field.
class EditMoxInDialog : public ::testing::Test {
protected:
    // The OK button is the dialog's default, and Clicks counts its presses, so the test can tell
    // whether Return reached it.
    void SetUp() override {
        Dialog.resize(300, 200);
        Editor = new TEditMox(&Dialog);
        Editor->setGeometry(0, 0, 300, 100);
        Second = new QLineEdit(&Dialog);
        Second->setGeometry(0, 110, 300, 24);
        auto* ok = new QPushButton(u"OK"_s, &Dialog);
        ok->setGeometry(0, 150, 80, 25);
        ok->setDefault(true);
        QObject::connect(ok, &QPushButton::clicked, [this] { ++Clicks; });
        Dialog.show();
        Dialog.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&Dialog));
        Editor->setFocus();
        ASSERT_TRUE(Editor->hasFocus());
    }

    QDialog Dialog;
    TEditMox* Editor = nullptr;
    QLineEdit* Second = nullptr;
    int Clicks = 0;
};

TEST_F(EditMoxInDialog, EnterAndTabGoToTheDialogUnlessWanted) {
    // By default the editor wants Return, so Return inserts a break and the button is not pressed,
    // but it does not want Tab, which moves the focus to Second.
    QTest::keyClick(Editor, Qt::Key_Return);
    EXPECT_EQ(Editor->Text(), u"\n"_s);
    EXPECT_EQ(Clicks, 0);
    QTest::keyClick(Editor, Qt::Key_Tab);
    EXPECT_TRUE(Second->hasFocus()) << "tab moves the focus";
    EXPECT_EQ(Editor->Text(), u"\n"_s);

    Editor->SetText(QString());
    // The wants are then flipped, so Return goes to the default button and Tab is typed into the
    // editor.
    Editor->SetWantReturns(false);
    Editor->SetWantTabs(true);
    Editor->setFocus();
    QTest::keyClick(Editor, Qt::Key_Return);
    EXPECT_EQ(Clicks, 1) << "the default button takes the enter key";
    EXPECT_EQ(Editor->Text(), QString());
    QTest::keyClick(Editor, Qt::Key_Tab);
    EXPECT_TRUE(Editor->hasFocus());
    EXPECT_EQ(Editor->Text(), u"\t"_s);
}

using EditMoxMouse = EditMoxFixture;

TEST_F(EditMoxMouse, ClickPlacesTheCaretAndDragSelects) {
    Show(u"hello world\nsecond line"_s);
    int clicks = 0;
    Editor->SetOnClick([&](TEditMox*) { ++clicks; });
    // A click puts the caret at the gap it hits and fires OnClick once.
    QTest::mouseClick(Editor, Qt::LeftButton, {}, At(3, 1));
    Settle();
    EXPECT_EQ(Editor->CaretXY(), CaretCoord(3, 1));
    EXPECT_EQ(clicks, 1);

    QTest::mousePress(Editor, Qt::LeftButton, {}, At(6, 0));
    // The move carries the left button as held, so it drags a selection from the press at (6,0);
    // the text between joins with CR-LF.
    QMouseEvent move(QEvent::MouseMove, At(2, 1), Editor->mapToGlobal(At(2, 1)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(Editor, &move);
    QTest::mouseRelease(Editor, Qt::LeftButton, {}, At(2, 1));
    Settle();
    EXPECT_EQ(Editor->SelText(), u"world\r\nse"_s);
    EXPECT_EQ(Editor->SelStartX(), 6) << "the anchor is where the button went down";
    EXPECT_EQ(Editor->CaretXY(), CaretCoord(2, 1));
}

TEST_F(EditMoxMouse, RightClickKeepsTheSelectionItLandsIn) {
    Show(u"one two three\nfour five"_s);
    // Made backwards, so the anchor lies after the moving end.
    Caret(3, 1);
    // Nine Left presses from (3,1) go back over "fou", the break and "three", to (8,0), so the
    // anchor is the later end.
    for (int i = 0; i < 9; ++i)
        Key(Qt::Key_Left, Qt::ShiftModifier);
    ASSERT_EQ(Editor->SelText(), u"three\r\nfou"_s);

    // Both ends count as inside: (8,0) is the selection's start and (3,1) its anchor.
    const TCaretCoord inside[] = {{8, 0}, {12, 0}, {1, 1}, {3, 1}};
    for (const TCaretCoord& point : inside) {
        QTest::mouseClick(Editor, Qt::RightButton, {}, At(point.Char, point.Line));
        Settle();
        EXPECT_EQ(Editor->SelText(), u"three\r\nfou"_s) << point;
    }
    // A right click outside the selection drops it and moves the caret there.
    QTest::mouseClick(Editor, Qt::RightButton, {}, At(2, 0));
    Settle();
    EXPECT_EQ(Editor->SelText(), QString());
    EXPECT_EQ(Editor->CaretXY(), CaretCoord(2, 0));
}

TEST_F(EditMoxMouse, DoubleClickSelectsTheWord) {
    Show(u"cq de test, k"_s);
    int doubleClicks = 0;
    Editor->SetOnDblClick([&](TEditMox*) { ++doubleClicks; });
    // "cq de " is six characters, so column 7 falls inside "test". The single click places the
    // caret there first.
    QTest::mouseClick(Editor, Qt::LeftButton, {}, At(7, 0));
    QTest::mouseDClick(Editor, Qt::LeftButton, {}, At(7, 0));
    Settle();
    EXPECT_EQ(Editor->SelText(), u"test"_s);
    EXPECT_EQ(doubleClicks, 1);
    EXPECT_EQ(Editor->CaretXY(), CaretCoord(7, 0)) << "the caret stays at the first click";
}

TEST_F(EditMoxMouse, WheelScrollsThreeLinesAndLeavesTheCaret) {
    QStringList lines;
    for (int i = 0; i < 30; ++i)
        lines << QString::number(i);
    Show(lines.join(u'\n'));
    Caret(1, 0);
    // The wheel event is sent at (50,50) in the editor, with 120 per notch; a negative delta
    // scrolls down.
    auto wheel = [&](int delta) {
        QWheelEvent event(QPointF(50, 50), Editor->mapToGlobal(QPointF(50, 50)), QPoint(),
                          QPoint(0, delta), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(Editor, &event);
        Settle();
    };
    wheel(-120);
    EXPECT_EQ(Editor->FirstVisibleLine(), 3);
    EXPECT_EQ(Editor->CaretXY(), CaretCoord(1, 0));
    EXPECT_FALSE(Editor->CaretVisible()) << "the caret line scrolled out of view";
    wheel(-60);
    wheel(-60);
    EXPECT_EQ(Editor->FirstVisibleLine(), 6) << "two half notches make one";
    // Two notches up scroll back six lines to the top.
    wheel(240);
    EXPECT_EQ(Editor->FirstVisibleLine(), 0);
    EXPECT_TRUE(Editor->CaretVisible());
}

using EditMoxFocus = EditMoxFixture;

TEST_F(EditMoxFocus, LosingTheFocusDropsTheSelectionButAMenuDoesNot) {
    QMenu menu;
    QString copied;
    menu.addAction(u"Copy"_s, [&] { copied = Editor->SelText(); });
    Editor->SetPopupMenu(&menu);
    Show(u"abc def"_s);
    ASSERT_TRUE(Editor->CaretVisible());
    Caret(4, 0);
    Key(Qt::Key_End, Qt::ShiftModifier);

    // A right click inside the selection, then the context menu it asks for.
    QTest::mouseClick(Editor, Qt::RightButton, {}, At(5, 0));
    QContextMenuEvent request(QContextMenuEvent::Mouse, At(5, 0), Editor->mapToGlobal(At(5, 0)));
    QApplication::sendEvent(Editor, &request);
    ASSERT_TRUE(QTest::qWaitFor([&] { return menu.isVisible(); }));
    EXPECT_EQ(Editor->SelText(), u"def"_s) << "the menu's Copy needs the selection";
    menu.actions().front()->trigger();
    menu.close();
    EXPECT_EQ(copied, u"def"_s);
    EXPECT_EQ(Editor->SelText(), u"def"_s);

    // Moving the focus to another widget drops the selection and hides the caret.
    Other->setFocus();
    EXPECT_EQ(Editor->SelText(), QString());
    EXPECT_FALSE(Editor->CaretVisible());
}

using EditMoxClipboard = EditMoxFixture;

TEST_F(EditMoxClipboard, CopyCutAndPasteKeepTheSentText) {
    QClipboard* clipboard = QGuiApplication::clipboard();
    Show(u"ab\ncd"_s);
    Editor->SelectAll();
    Editor->CopyToClipboard();
    // The clipboard gets CR-LF line breaks.
    EXPECT_EQ(clipboard->text(), u"ab\r\ncd"_s);

    Editor->SetReadOnlyPos(3);
    // With the mark at 3, (1,1) is after it, so the paste goes in as "ab" and "cd", splitting
    // "cd".
    Caret(1, 1);
    Editor->PasteFromClipboard();
    EXPECT_EQ(Editor->Text(), u"ab\ncab\ncdd"_s);
    Caret(1, 0);
    Editor->PasteFromClipboard();
    EXPECT_EQ(Editor->Text(), u"ab\ncab\ncdd"_s) << "no paste into the sent text";

    clipboard->setText(u"untouched"_s);
    Editor->SelectAll();
    // The selection covers the sent prefix, so the text stays, but the copy part of the cut still
    // happens.
    Editor->CutToClipboard();
    EXPECT_EQ(clipboard->text(), u"ab\r\ncab\r\ncdd"_s) << "copied all the same";
    EXPECT_EQ(Editor->Text(), u"ab\ncab\ncdd"_s);
    Caret(0, 1);
    Key(Qt::Key_End, Qt::ShiftModifier);
    Editor->CutToClipboard();
    EXPECT_EQ(clipboard->text(), u"cab"_s);
    EXPECT_EQ(Editor->Text(), u"ab\n\ncdd"_s);

    QString handed;
    // With a paste handler set, the clipboard text is given to it instead, and the editor inserts
    // nothing.
    Editor->SetOnPasteFromClipboard([&](EditMoxModel*, const QString& s) { handed = s; });
    Editor->PasteFromClipboard();
    EXPECT_EQ(handed, u"cab"_s);
    EXPECT_EQ(Editor->Text(), u"ab\n\ncdd"_s);
}

} // namespace

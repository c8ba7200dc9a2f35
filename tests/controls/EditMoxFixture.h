#pragma once
// A shown editor widget on the offscreen platform, 300 x 120 pixels in a
// form with a line edit below it (somewhere for the focus to go), with a
// fixed-pitch font and helpers to click at a column and line and to press
// keys.

#include "controls/EditMox.h"
#include "tests/controls/EditMoxLayout.h"
#include "tests/support/QtSupport.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>

class EditMoxFixture : public ::testing::Test {
protected:
    void SetUp() override {
        Form = std::make_unique<QWidget>();
        Form->resize(300, 160);
        Editor = new TEditMox(Form.get());
        Editor->setObjectName(QStringLiteral("TxWindow"));
        Editor->setGeometry(0, 0, 300, 120);
        Other = new QLineEdit(Form.get());
        Other->setGeometry(0, 130, 300, 24);
        TFont font = Editor->Font();
        font.setName(QStringLiteral("DejaVu Sans Mono"));
        font.setSize(10);
        Editor->SetFont(font);
        Form->show();
        Form->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(Form.get()));
        Editor->setFocus();
        ASSERT_TRUE(Editor->hasFocus());
    }

    // Replaces the text and paints it, so the lines know what they show.
    void Show(const QString& text) {
        Editor->SetText(text);
        Settle();
    }
    void Settle() {
        QCoreApplication::processEvents();
        Editor->repaint();
    }

    int LineHeight() const { return Editor->StringListAttr().FontHeight(); }
    int CharWidth() const { return Editor->CharToX(1, 0) - Editor->CharToX(0, 0); }
    // A point at the gap before column Col of line Line, in the row's upper half.
    QPoint At(int Col, int Line) const {
        return {Editor->CharToX(Col, Line), Editor->LineToY(Line) + LineHeight() / 4};
    }

    // Whether every row fits the text area.
    bool RowsFit() const {
        for (int i = 0; i < Editor->StringListAttr().Count(); ++i)
            if (Editor->StringListAttr().GetStrings(i)->Width() > Editor->EditorTextRect().width())
                return false;
        return true;
    }

    void Key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(Editor, key, modifiers);
        Settle();
    }
    void Type(const QString& text) {
        QTest::keyClicks(Editor, text);
        Settle();
    }
    void Caret(int Col, int Line) {
        Editor->SetCaretXY(CaretCoord(Col, Line));
        Settle();
    }

    // The lines joined by "|", each followed by "$" when a hard break ends it.
    QString Layout() const { return EditorLayout(*Editor); }

    std::unique_ptr<QWidget> Form;
    TEditMox* Editor = nullptr;
    QLineEdit* Other = nullptr;
};

// Prints caret points in failure messages.
inline std::ostream& operator<<(std::ostream& out, const TCaretCoord& point) {
    return out << "(" << point.Char << "," << point.Line << ")";
}

// The type window against a stand-in main form: TX on when shown and off on
// Esc or closing, one window however often Ctrl+K comes, the speed box within
// its bounds, and the window's state in section "TypeForm".
#include "keyboard/forms/TypeForm.h"

#include "Utils/MoxIniFile.h"
#include "controls/EditMox.h"
#include "controls/StdCtrlsMox.h"
#include "keyboard/forms/FontColorDialog.h"
#include "tests/keyboard/WhenModal.h"
#include "tests/support/TempFolder.h"

#include <QApplication>
#include <QColorDialog>
#include <QLineEdit>
#include <QMenu>
#include <QSpinBox>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace {

// Type windows that exist, shown or not.
int TypeWindows() {
    int Count = 0;
    for (QWidget* Window : QApplication::topLevelWidgets())
        Count += qobject_cast<TTypeForm*>(Window) != nullptr ? 1 : 0;
    return Count;
}

// The main form as the type window sees it; records what it is asked to do.
class FakeHost : public TTypeFormHost {
public:
    explicit FakeHost(TMoxIniFile& Ini) : Ini(Ini) {}
    TMoxIniFile& FormIniFile() override { return Ini; }
    void SetTxPosition(int Value) override { Calls << u"TxPosition %1"_s.arg(Value); }
    void SetTxOn(bool Value) override {
        Calls << (Value ? u"TxOn"_s : u"TxOff"_s);
        // The current send window while TX switches: the type window's.
        CurrentOpen << (Current != nullptr && Current == TypeForm->TxWindow);
    }
    void Typed() override { ++TypedLetters; }
    void SetCurrentSendWindow(TEditMox* TxWindow, TsSpinEdit*) override { Current = TxWindow; }
    void SendSpeed(int Speed) override { Speeds.push_back(Speed); }

    TMoxIniFile& Ini;
    QStringList Calls;
    QList<bool> CurrentOpen;
    // Letters typed into the window, as told.
    int TypedLetters = 0;
    TEditMox* Current = nullptr;
    std::vector<int> Speeds;
};

class TypeFormTest : public ::testing::Test {
protected:
    // Opens the type window as Ctrl+K does, lets Drive act on it once it is
    // up, and returns when it has closed.
    void RunTypeForm(const std::function<void(TTypeForm&)>& Drive) {
        QTimer::singleShot(0, [&] {
            ASSERT_NE(TypeForm, nullptr);
            ASSERT_EQ(QApplication::activeModalWidget(), TypeForm);
            Drive(*TypeForm);
        });
        ShowTypeForm(Host);
    }
    QString Stored(const QString& Ident) const {
        return Ini->ReadString(u"TypeForm"_s, Ident, u"<absent>"_s);
    }

    TempFolder Folder;
    std::unique_ptr<TMoxIniFile> Ini =
        std::make_unique<TMoxIniFile>(QString::fromStdString(Folder / "Keymox.ini"));
    FakeHost Host{*Ini};
};

TEST_F(TypeFormTest, IsBuiltAsDescribed) {
    TTypeForm Form(Host);
    EXPECT_EQ(Form.windowTitle(), u"Type"_s);
    EXPECT_EQ(Form.size(), QSize(443, 180));
    EXPECT_EQ(Form.parent(), nullptr);
    for (const QString& Name : {u"TopPanel"_s, u"SpeedEdit"_s, u"TxWindow"_s})
        EXPECT_NE(Form.findChild<QWidget*>(Name), nullptr) << Name.toStdString();
    EXPECT_NE(Form.findChild<QMenu*>(u"TypePopupMenu"_s), nullptr);
    EXPECT_EQ(Form.SetFontMenu->text(), u"Set Font"_s);
    EXPECT_EQ(Form.SetColorMenu->text(), u"Set Color"_s);
    EXPECT_EQ(Form.TxWindow->PopupMenu(), Form.TypePopupMenu);
    EXPECT_EQ(Form.SpeedEdit->minimum(), 30);
    EXPECT_EQ(Form.SpeedEdit->maximum(), 800);
    EXPECT_EQ(Form.SpeedEdit->value(), 100);
    EXPECT_EQ(Form.TxWindow->Color(), clWhite);
    EXPECT_TRUE(Form.TxWindow->WordWrap());
    EXPECT_TRUE(Form.TxWindow->CursorAftertReadOnlyPos);
    EXPECT_TRUE(Form.TxWindow->Text().isEmpty());
    // Creating the window switches and sends nothing.
    EXPECT_TRUE(Host.Calls.isEmpty());
    EXPECT_TRUE(Host.Speeds.empty());
}

// Every way of closing switches TX off once, after the showing switched it on
// with the sent mark at the start; the window is gone afterwards.
TEST_F(TypeFormTest, ShowingSwitchesTxOnAndClosingSwitchesItOff) {
    const struct {
        const char* Name;
        std::function<void(TTypeForm&)> Close;
    } Ways[] = {
        {"Esc in the editor",
         [](TTypeForm& F) {
             F.TxWindow->setFocus();
             QTest::keyClick(F.windowHandle(), Qt::Key_Escape);
         }},
        {"Esc in the speed box",
         [](TTypeForm& F) {
             F.SpeedEdit->setFocus();
             QTest::keyClick(F.windowHandle(), Qt::Key_Escape);
         }},
        {"close box", [](TTypeForm& F) { F.close(); }},
    };
    for (const auto& Way : Ways) {
        SCOPED_TRACE(Way.Name);
        Host.Calls.clear();
        Host.CurrentOpen.clear();
        Host.TypedLetters = 0;
        RunTypeForm([&](TTypeForm& Form) {
            EXPECT_EQ(Host.Calls, (QStringList{u"TxPosition 0"_s, u"TxOn"_s}));
            Form.TxWindow->setFocus();
            QTest::keyClicks(Form.TxWindow, u"TEST"_s);
            EXPECT_EQ(Form.TxWindow->Text(), u"TEST"_s);
            // Each letter is told to the main form (which may switch TX on again).
            EXPECT_EQ(Host.TypedLetters, 4);
            Way.Close(Form);
        });
        EXPECT_EQ(Host.Calls, (QStringList{u"TxPosition 0"_s, u"TxOn"_s, u"TxOff"_s}));
        // TX went off while the type window was still the current send window.
        EXPECT_EQ(Host.CurrentOpen, (QList<bool>{true, true}));
        EXPECT_EQ(TypeForm, nullptr);
        EXPECT_EQ(TypeWindows(), 0);
        EXPECT_EQ(Host.Current, nullptr);
    }
}

TEST_F(TypeFormTest, CtrlKWhileOpenRaisesTheOpenWindowAndOpensNoSecond) {
    RunTypeForm([&](TTypeForm& Form) {
        ShowTypeForm(Host);
        ShowTypeForm(Host);
        EXPECT_EQ(TypeForm, &Form);
        EXPECT_EQ(TypeWindows(), 1);
        EXPECT_EQ(Host.Calls, (QStringList{u"TxPosition 0"_s, u"TxOn"_s}));
        Form.close();
    });
    EXPECT_EQ(Host.Calls.count(u"TxOn"_s), 1);
}

TEST_F(TypeFormTest, SpeedGoesOutAndIsStoredOnlyWithinItsBounds) {
    Ini->WriteInteger(u"TypeForm"_s, u"SpeedEdit_Value"_s, 250);
    TTypeForm Form(Host);
    EXPECT_EQ(Form.SpeedEdit->value(), 250);
    EXPECT_TRUE(Host.Speeds.empty());

    Form.SpeedEdit->setValue(300);
    EXPECT_EQ(Host.Speeds, (std::vector<int>{300}));
    EXPECT_EQ(Stored(u"SpeedEdit_Value"_s), u"300"_s);

    // Typed digit by digit: "9" and "900" lie outside 30 to 800, "90" inside.
    auto* Line = Form.SpeedEdit->findChild<QLineEdit*>();
    for (const QString& Typed : {u"900"_s, u"25"_s}) {
        Host.Speeds.clear();
        Line->selectAll();
        QTest::keyClicks(Line, Typed);
        for (int Speed : Host.Speeds) {
            EXPECT_GE(Speed, 30) << Typed.toStdString();
            EXPECT_LE(Speed, 800) << Typed.toStdString();
        }
        const int Kept = Stored(u"SpeedEdit_Value"_s).toInt();
        EXPECT_GE(Kept, 30);
        EXPECT_LE(Kept, 800);
    }
}

TEST_F(TypeFormTest, StateIsRestoredAndSavedInItsSection) {
    {
        TTypeForm Form(Host);
        Form.SpeedEdit->setValue(180);
        Form.TxWindow->SetColor(clYellow);
        TFont Font = Form.TxWindow->Font();
        Font.setSize(14);
        Form.TxWindow->SetFont(Font);
        Form.resize(500, 220);
    }
    EXPECT_EQ(Stored(u"SpeedEdit_Value"_s), u"180"_s);
    EXPECT_EQ(Ini->ReadColor(u"TypeForm"_s, u"TxWindow_Color"_s, clNone), clYellow);
    EXPECT_EQ(Stored(u"Width"_s), u"500"_s);
    TTypeForm Form(Host);
    EXPECT_EQ(Form.SpeedEdit->value(), 180);
    EXPECT_EQ(Form.TxWindow->Color(), clYellow);
    EXPECT_EQ(Form.TxWindow->Font().Size(), 14);
    EXPECT_EQ(Form.size(), QSize(500, 220));
}

TEST_F(TypeFormTest, ColourMenuItemGivesTheEditorTheChosenColour) {
    TTypeForm Form(Host);
    QTimer::singleShot(0, [] {
        auto* Dialog = qobject_cast<QColorDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(Dialog, nullptr);
        Dialog->setCurrentColor(QColor(0x12, 0x34, 0x56));
        Dialog->accept();
    });
    Form.SetColorMenu->trigger();
    EXPECT_EQ(Form.TxWindow->Color(), 0x563412);
}

// A font sized in pixels, confirmed unchanged in the font dialog, is stored
// exactly as it was; the dialog shows its size in pixels.
TEST_F(TypeFormTest, APixelSizedFontStaysInPixelsThroughTheFontDialog) {
    TFont Font;
    Font.setName(u"Tahoma"_s);
    Font.setSize(-13);
    Ini->WriteFont(u"TypeForm"_s, u"TxWindow_Font"_s, Font);
    const QString Before = Stored(u"TxWindow_Font"_s);
    ASSERT_TRUE(Before.contains(u",-13,"_s)) << Before.toStdString();
    {
        TTypeForm Form(Host);
        ASSERT_EQ(Form.TxWindow->Font().Size(), -13);
        WhenModal<TFontDialogForm>([](TFontDialogForm& Dialog) {
            EXPECT_EQ(Dialog.findChild<QSpinBox*>(u"SizeEdit"_s)->text(), u"13 px"_s);
            Dialog.accept();
        });
        Form.SetFontMenu->trigger();
    }
    EXPECT_EQ(Stored(u"TxWindow_Font"_s), Before);

    // A new size chosen there stays in pixels too.
    TTypeForm Form(Host);
    WhenModal<TFontDialogForm>([](TFontDialogForm& Dialog) {
        Dialog.findChild<QSpinBox*>(u"SizeEdit"_s)->setValue(16);
        Dialog.accept();
    });
    Form.SetFontMenu->trigger();
    EXPECT_EQ(Form.TxWindow->Font().Size(), -16);
}

// Clicks on the speed box's arrows or on the panel leave the focus in the
// editor: what is typed goes on into it.
TEST_F(TypeFormTest, TypingStaysInTheEditorWhateverIsClicked) {
    TTypeForm Form(Host);
    Form.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&Form));
    Form.TxWindow->setFocus();
    QTest::keyClicks(QApplication::focusWidget(), u"AAA "_s);
    QTest::mouseClick(Form.SpeedEdit, Qt::LeftButton, {}, QPoint(Form.SpeedEdit->width() - 4, 4));
    QTest::mouseClick(Form.TopPanel, Qt::LeftButton, {}, QPoint(2, 2));
    EXPECT_EQ(Form.SpeedEdit->value(), 101);
    QTest::keyClicks(QApplication::focusWidget(), u"BBB"_s);
    EXPECT_EQ(Form.TxWindow->Text(), u"AAA BBB"_s);
}

} // namespace

// The main form's macro keys: sending a key's text with its leading command
// macros, the layers of the modifiers held, the key preview, Esc, the macro
// editor from a right press, the button hints and the speed keys. The keying
// server is a stand-in that records its command lines.
#include "CWFormFixture.h"

#include "Utils/ComponentsUtil.h"
#include "Utils/KeyState.h"
#include "controls/ColorButtonMox.h"
#include "controls/EditMox.h"
#include "controls/StdCtrlsMox.h"
#include "keyboard/core/FunctionalKeys.h"
#include "keyboard/forms/MacrosSetupForm.h"
#include "keyboard/forms/TypeForm.h"
#include "tests/keyboard/WhenModal.h"
#include "tests/support/QtSupport.h"

#include "Utils/UtilsForms.h"

#include <QApplication>
#include <QHelpEvent>
#include <QLineEdit>
#include <QPointer>
#include <QSocketNotifier>
#include <QTimer>
#include <QToolTip>

#include <algorithm>
#include <cmath>
#include <functional>
#include <set>

using namespace Qt::Literals::StringLiterals;

namespace {

const QString Section = u"CWMacros"_s;

// Reports exactly the keys it holds as down.
class FakeKeys : public TKeyStateSource {
public:
    bool IsDown(int VirtualKey) const override { return Down.count(VirtualKey) != 0; }
    std::set<int> Down;
};

class MacroKeysTest : public CWFormTest {
protected:
    void SetUp() override {
        CWFormTest::SetUp();
        SetKeyStateSource(Keys);
        PutKeymoxd();
        CreateAndShow();
        WaitForCommands(1);
    }
    void TearDown() override {
        CWFormTest::TearDown();
        SetKeyStateSource(nullptr);
    }

    void Macro(const QString& Key, const QString& Text) {
        CWfUnit.CWIniFile->WriteString(Section, Key, Text);
    }
    QString Window() const { return Form->TxWindow->Text(); }
    void SetWindow(const QString& Text) { Form->TxWindow->SetText(Text); }
    void Press(Qt::Key Key) { QTest::keyClick(Form->windowHandle(), Key); }
    // Checks or unchecks a menu item of the form's menus (made here while
    // the menus do not have it).
    void SetMenuItem(const QString& Name, bool Checked) {
        auto* Item = Form->findChild<TMenuItem*>(Name);
        if (Item == nullptr) {
            Item = new TMenuItem(Form.get());
            Item->setObjectName(Name);
        }
        Item->SetChecked(Checked);
    }
    int Speed() const { return Form->SpeedEdit->value(); }
    int SavedSpeed() const {
        return CWfUnit.CWIniFile->ReadInteger(u"CWForm"_s, u"SpeedEdit_Value"_s, 0);
    }

    std::shared_ptr<FakeKeys> Keys = std::make_shared<FakeKeys>();
};

TEST_F(MacroKeysTest, LeadingMacrosAreCarriedOutAndTheRestAppended) {
    const struct {
        const char* Stored;
        const char* Before;
        bool TxBefore;
        const char* After;
        bool TxAfter;
    } Cases[] = {
        {"CQ CQ[LF]DE X", "", false, "CQ CQ\nDE X", false},
        {"CQ CQ[LF]DE X", "", true, "CQ CQ\nDE X", true},
        {"[TX]CQ", "", false, "CQ", true},
        {"[TX:C]CQ", "old ", false, "CQ", true},
        {"[TX]", "old", false, "old", true},
        {"[TXCLEAR]CQ", "old", false, "CQ", true},
        // The contradictory pairs go, in any letter case.
        {"[RX][TX]hello", "", false, "hello", false},
        {"[tx][rx]hello", "", true, "hello", true},
        {"[RX]hello", "", true, "hello", false},
        {"[RXCLEAR]CQ", "old", true, "CQ", false},
        // Only leading macros: the rest waits for the send thread.
        {"hello [RX]", "", false, "hello [RX]", false},
        {"[XYZ]hello", "", false, "[XYZ]hello", false},
        {"[xyz]hello", "", false, "[xyz]hello", false},
        // Keywords and their parameters in any letter case.
        {"[tx]hello", "", false, "hello", true},
        {"[Tx:c]CQ", "old ", false, "CQ", true},
        {"[txClear]CQ", "old", false, "CQ", true},
        {"[rx]hello", "", true, "hello", false},
        {"[RxClear]CQ", "old", true, "CQ", false},
        // An unclosed bracket is text.
        {"[TX", "", false, "[TX", false},
        {"[TX]hello [", "", false, "hello [", true},
        {"", "old", false, "old", false},
    };
    for (const auto& C : Cases) {
        Macro(u"F1"_s, QString::fromUtf8(C.Stored));
        SetWindow(QString::fromUtf8(C.Before));
        Form->SetTxOn(C.TxBefore);
        Form->Button1->click();
        EXPECT_EQ(Window(), QString::fromUtf8(C.After)) << C.Stored;
        EXPECT_EQ(Form->TxOn(), C.TxAfter) << C.Stored;
    }
    Form->SetTxOn(false);
}

TEST_F(MacroKeysTest, AppendedTextLeavesTheCaretWhereTheTextEnded) {
    Macro(u"F2"_s, u"DE X[LF]K"_s);
    SetWindow(u"CQ\nCQ "_s);
    Form->TxWindow->SetCaretXY(CaretCoord(0, 0));
    Form->Button2->click();
    EXPECT_EQ(Window(), u"CQ\nCQ DE X\nK"_s);
    EXPECT_EQ(Form->TxWindow->CaretXY(), CaretCoord(3, 1));
}

// A leading speed macro: a usable speed comes into 30..800, goes to the box,
// is sent and saved; anything else changes nothing. The macro is used up either way.
TEST_F(MacroKeysTest, LeadingSpeedMacro) {
    const auto Line = [](int Speed) {
        return "SETSPEED1#" + IntToStrZeroFixed(Speed, 4).toStdString() + "032501000300";
    };
    const struct {
        const char* Stored;
        int Speed; // the box afterwards, sent and saved when not 100
    } Cases[] = {
        {"[SETSPEED:abc]A", 100},  {"[SETSPEED:0]A", 100},    {"[SETSPEED:-5]A", 100},
        {"[SETSPEED:12.5]A", 100}, {"[SETSPEED:5000]A", 800}, {"[SETSPEED:120]A", 120},
        {"[setspeed:150]A", 150},
    };
    std::vector<std::string> Sent = Commands();
    for (const auto& C : Cases) {
        Macro(u"F3"_s, QString::fromUtf8(C.Stored));
        SetWindow(QString());
        Form->Button3->click();
        EXPECT_EQ(Speed(), C.Speed) << C.Stored;
        EXPECT_EQ(SavedSpeed(), C.Speed) << C.Stored;
        EXPECT_EQ(Window(), u"A"_s) << C.Stored;
        EXPECT_FALSE(Form->TxOn()) << C.Stored;
        if (C.Speed != 100) {
            Sent.push_back(Line(C.Speed));
            Form->SpeedEdit->setValue(100);
            Sent.push_back(Line(100));
        }
    }
    // A last speed marks the end: every line before it is one asked for.
    Form->SpeedEdit->setValue(105);
    Sent.push_back(Line(105));
    EXPECT_EQ(WaitForCommands(Sent.size()), Sent);
}

TEST_F(MacroKeysTest, FunctionKeysSendTheLayerHeldAlsoFromHiddenButtons) {
    Macro(u"F5"_s, u"plain "_s);
    Macro(u"F5CTRL"_s, u"ctrl "_s);
    Macro(u"F9SHIFT"_s, u"shift "_s);
    Form->Button9->hide();

    Press(Qt::Key_F5);
    Keys->Down = {VK_LCONTROL};
    Press(Qt::Key_F5);
    Keys->Down = {VK_RSHIFT};
    Press(Qt::Key_F9);
    Keys->Down.clear();
    Press(Qt::Key_F11);
    EXPECT_EQ(Window(), u"plain ctrl shift "_s);
}

TEST_F(MacroKeysTest, ButtonsFollowTheModifiersHeld) {
    Macro(u"F5CaptionCTRL"_s, u"TEST"_s);
    CWfUnit.CWIniFile->WriteColor(Section, u"F5ColorCTRL"_s, 0x80FFFF);
    CWfUnit.CWIniFile->WriteString(Section, u"F5FontCTRL"_s, u"Arial,10,B,0,clRed,1"_s);
    Macro(u"F6Caption"_s, u"5NN"_s);
    Macro(u"TXCaption"_s, u"never"_s);

    // A tick after none shown yet relabels whatever the modifiers.
    CWfUnit.LastShiftState = -1;
    ASSERT_TRUE(QTest::qWaitFor([&] { return Form->Button6->Caption() == u"5NN"_s; }, 2000));
    EXPECT_EQ(Form->Button5->Caption(), u"F5"_s);

    Keys->Down = {VK_RCONTROL};
    ASSERT_TRUE(QTest::qWaitFor([&] { return Form->Button5->Caption() == u"TEST"_s; }, 2000));
    EXPECT_EQ(Form->Button5->Color(), 0x80FFFF);
    EXPECT_EQ(Form->Button5->OnMouseColor(), 0x80FFFF);
    EXPECT_EQ(Form->Button5->Font().Name(), u"Arial"_s);
    EXPECT_EQ(Form->Button5->Font().Color, clRed);
    EXPECT_EQ(Form->Button6->Caption(), u"F6"_s);
    // The control buttons keep the plain layer; TX keeps its own caption.
    EXPECT_EQ(Form->ButtonCQ->Caption(), u"Pause"_s);
    EXPECT_NE(Form->ButtonTX->Caption(), u"never"_s);

    Keys->Down.clear();
    ASSERT_TRUE(QTest::qWaitFor([&] { return Form->Button5->Caption() == u"F5"_s; }, 2000));
    EXPECT_EQ(Form->Button5->Color(), clBtnFace);
}

TEST_F(MacroKeysTest, TxButtonKeepsItsStateWhenRelabelled) {
    CWfUnit.CWIniFile->WriteString(Section, u"TXFont"_s, u"Arial,9,,0,clBlue,1"_s);
    Form->SetTxOn(true);
    Form->SetButtonCaption(0);
    EXPECT_EQ(Form->ButtonTX->Font().Name(), u"Arial"_s);
    EXPECT_EQ(Form->ButtonTX->Font().Color, clRed);
    EXPECT_EQ(Form->ButtonTX->Caption(), u"RX"_s);
    Form->SetTxOn(false);
    Form->SetButtonCaption(0);
    EXPECT_EQ(Form->ButtonTX->Font().Color, clBlack);
    EXPECT_EQ(Form->ButtonTX->Caption(), u"TX"_s);
}

TEST_F(MacroKeysTest, TextSentWhileTxIsOnRunsTheSwitchOnAgain) {
    Macro(u"F1"_s, u"CQ"_s);
    Form->SetTxOn(true);
    Form->SetPause(true);
    Form->Button1->click();
    EXPECT_FALSE(Form->Pause());
    EXPECT_TRUE(Form->TxOn());
    EXPECT_EQ(Window(), u"CQ"_s);
    Form->SetTxOn(false);
}

TEST_F(MacroKeysTest, EscSendsItsMacrosClearsSwitchesTxOffAndRestoresTheSavedSpeed) {
    Macro(u"ESC"_s, u"[TX]bye"_s);
    SetWindow(u"CQ CQ"_s);
    Form->SetTxOn(true);
    // A speed changed in passing (by the send thread), not saved.
    {
        const QSignalBlocker Quiet(Form->SpeedEdit);
        Form->SpeedEdit->setValue(150);
    }
    Press(Qt::Key_Escape);
    EXPECT_EQ(Window(), QString());
    EXPECT_FALSE(Form->TxOn());
    EXPECT_EQ(Speed(), 100);
    EXPECT_TRUE(Form->isVisible());

    // Only the send queue is cleared: TX stays on (here switched on by the ESC macro).
    SetMenuItem(u"ESCClearSendQueueMenu"_s, true);
    Form->ButtonESC->click();
    EXPECT_EQ(Window(), QString());
    EXPECT_TRUE(Form->TxOn());

    SetMenuItem(u"ESCCloseWindowMenu"_s, true);
    Press(Qt::Key_Escape);
    EXPECT_FALSE(Form->isVisible());
    Form->SetTxOn(false);
}

TEST_F(MacroKeysTest, TxButtonSwitchesTxOnOnly) {
    Form->ButtonTX->click();
    EXPECT_TRUE(Form->TxOn());
    Form->ButtonTX->click();
    EXPECT_TRUE(Form->TxOn());
    Form->SetTxOn(false);
}

TEST_F(MacroKeysTest, RightPressOpensTheMacroEditorForTheButtonsKey) {
    const struct {
        TColorButtonMox* TCWForm::*Button;
        const char* Key;
    } Cases[] = {
        {&TCWForm::Button7, "F7"},    {&TCWForm::ButtonCQ, "Pause"},  {&TCWForm::ButtonTX, "TX"},
        {&TCWForm::ButtonESC, "ESC"}, {&TCWForm::ButtonTune, "Tune"},
    };
    for (const auto& C : Cases) {
        QString Edited;
        QTimer::singleShot(0, [&] {
            auto* Editor = qobject_cast<TMacrosSetupForm*>(QApplication::activeModalWidget());
            if (Editor == nullptr) {
                ADD_FAILURE() << "no macro editor came up";
                return;
            }
            Edited = Editor->Ident();
            Editor->reject();
        });
        QTest::mouseClick(Form.get()->*C.Button, Qt::RightButton);
        EXPECT_EQ(Edited, QString::fromUtf8(C.Key));
    }
    // A left click opens nothing.
    Macro(u"F7"_s, u"left"_s);
    QTest::mouseClick(Form->Button7, Qt::LeftButton);
    EXPECT_EQ(Window(), u"left"_s);
}

TEST_F(MacroKeysTest, CaptionChangedInTheEditorShowsAndIsSaved) {
    QTimer::singleShot(0, [] {
        auto* Editor = qobject_cast<TMacrosSetupForm*>(QApplication::activeModalWidget());
        if (Editor == nullptr) {
            ADD_FAILURE() << "no macro editor came up";
            return;
        }
        Editor->ButtonCaptionEdit->setText(u"Wait"_s);
        Editor->OKButton->click();
    });
    QTest::mouseClick(Form->ButtonCQ, Qt::RightButton);
    EXPECT_EQ(Form->ButtonCQ->Caption(), u"Wait"_s);
    TMoxIniFile Saved(QString::fromStdString(Folder / "Keymox.ini"));
    EXPECT_EQ(Saved.ReadString(Section, u"PauseCaption"_s, {}), u"Wait"_s);
}

TEST_F(MacroKeysTest, MacroButtonHintShowsTheLayersTextInAquaWhileTheOptionIsOn) {
    Macro(u"F3"_s, u"5NN TU"_s);
    const auto HintOf = [&](QWidget* Control) {
        QHelpEvent Help(QEvent::ToolTip, QPoint(5, 5), Control->mapToGlobal(QPoint(5, 5)));
        QApplication::sendEvent(Control, &Help);
        return QToolTip::isVisible() ? QToolTip::text() : QString();
    };
    EXPECT_EQ(HintOf(Form->Button3), u"5NN TU"_s);
    QColor Shown;
    for (QWidget* Window : QApplication::topLevelWidgets())
        if (Window->objectName() == u"qtooltip_label"_s && Window->isVisible())
            Shown = Window->palette().color(QPalette::ToolTipBase);
    EXPECT_EQ(Shown, QColor(0, 0xFF, 0xFF));
    EXPECT_EQ(HintOf(Form->Button4), u"nil"_s);

    // Other controls keep their own hints.
    QString Hint = u"own"_s;
    bool CanShow = true;
    THintInfo Info;
    Info.HintControl = Form->ButtonESC;
    Form->DoShowHint(Hint, CanShow, Info);
    EXPECT_EQ(Hint, u"own"_s);
    EXPECT_EQ(Info.HintColor, clInfoBk);

    SetMenuItem(u"ShowButtonHintMenu"_s, false);
    HintOf(Form->Button3);
    EXPECT_TRUE(QTest::qWaitFor([] { return !QToolTip::isVisible(); }, 2000));
}

TEST_F(MacroKeysTest, PageUpAndPageDownStepTheSpeed) {
    SetWindow(u"one\ntwo\nthree"_s);
    Form->TxWindow->SetCaretXY(CaretCoord(1, 1));
    Press(Qt::Key_PageUp);
    EXPECT_EQ(Speed(), 105);
    EXPECT_EQ(SavedSpeed(), 105);
    Press(Qt::Key_PageDown);
    Press(Qt::Key_PageDown);
    EXPECT_EQ(Speed(), 95);
    EXPECT_EQ(WaitForCommands(4).back(), "SETSPEED1#0095032501000300");
    // The keys are the speed's: the send window does not page.
    EXPECT_EQ(Form->TxWindow->CaretXY(), CaretCoord(1, 1));

    for (int Code : {1000, 1001, 999})
        Form->HotKeys(Code);
    EXPECT_EQ(Speed(), 95);
    EXPECT_FALSE(Form->AutoCQ());
}

TEST_F(MacroKeysTest, InsertMenusAppendTheirMacroOrSendIt) {
    QObject RX, RXClear, TX;
    RX.setObjectName(u"InsertRXMenu"_s);
    RXClear.setObjectName(u"InsertRXCLEARMenu"_s);
    TX.setObjectName(u"InsertTXMenu"_s);
    SetWindow(u"CQ "_s);
    Form->InsertTXMenuClick(&RX);
    Form->InsertTXMenuClick(&RXClear);
    EXPECT_EQ(Window(), u"CQ [RX][RXCLEAR]"_s);
    EXPECT_FALSE(Form->TxOn());
    Form->InsertTXMenuClick(&TX);
    EXPECT_EQ(Window(), u"CQ [RX][RXCLEAR]"_s);
    EXPECT_TRUE(Form->TxOn());
    Form->SetTxOn(false);
}

TEST_F(MacroKeysTest, TextGoesIntoTheCurrentSendWindowInThreeWays) {
    SetWindow(u"CQ CQ"_s);
    Form->SetTxPosition(3);
    Form->SetTxWindowText(u"TEST DE X"_s, TCWForm::hitOverride);
    EXPECT_EQ(Window(), u"TEST DE X"_s);
    EXPECT_EQ(Form->TxPosition(), 3);

    SetWindow(u"CQDE"_s);
    Form->TxWindow->SetCaretXY(CaretCoord(2, 0));
    Form->SetTxWindowText(u" "_s, TCWForm::hitInsert);
    EXPECT_EQ(Window(), u"CQ DE"_s);

    // While the type window is open its send window and speed box are current.
    auto Typed = std::make_unique<TEditMox>();
    auto TypedSpeed = std::make_unique<TsSpinEdit>();
    Form->SetTypeFormControls(Typed.get(), TypedSpeed.get());
    EXPECT_EQ(Form->GetCurrentTxWindow(), Typed.get());
    EXPECT_EQ(Form->GetCurrentSpeedEdit(), TypedSpeed.get());
    Form->SetTxWindowText(u"typed"_s, TCWForm::hitAdd);
    EXPECT_EQ(Typed->Text(), u"typed"_s);
    EXPECT_EQ(Window(), u"CQ DE"_s);
    Typed.reset();
    TypedSpeed.reset();
    EXPECT_EQ(Form->GetCurrentTxWindow(), Form->TxWindow);
    EXPECT_EQ(Form->GetCurrentSpeedEdit(), Form->SpeedEdit);
}

// Text typed into a speed or ratio box and not taken yet: no Enter, and the box
// never left, since the buttons and the keys the form handles take no focus.
class TypedBoxTest : public MacroKeysTest {
protected:
    void SetUp() override {
        MacroKeysTest::SetUp();
        Form->TXDelay = 0;
        Form->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(Form.get()));
    }

    QAbstractSpinBox* Box(const char* Name) const {
        return Form->findChild<QAbstractSpinBox*>(QString::fromUtf8(Name));
    }
    static double ValueOf(const QAbstractSpinBox* Box) {
        if (const auto* Whole = qobject_cast<const QSpinBox*>(Box))
            return Whole->value();
        return qobject_cast<const QDoubleSpinBox*>(Box)->value();
    }
    // Types Text over what the box shows, the focus in the box.
    static void TypeInto(QAbstractSpinBox* Box, const char* Text) {
        Box->setFocus();
        auto* Line = Box->findChild<QLineEdit*>();
        Line->selectAll();
        QTest::keyClicks(Line, QString::fromUtf8(Text));
    }
    // The boxes as a first start has them.
    void ResetBoxes() const {
        Form->DashLengthEdit->setValue(3.25);
        Form->DashDotDelayEdit->setValue(1);
        Form->LetterDelayEdit->setValue(3);
        Form->SpeedEdit->setValue(100);
    }
    // The speed and the three ratios as a command line carries them, with
    // Name's box at Value and the others as a first start has them.
    static std::string Fields(int Speed, const std::string& Name, double Value) {
        const auto Field = [&](const char* Box, double Default, double Scale) {
            const double V = Name == Box ? Value : Default;
            return IntToStrZeroFixed(static_cast<int>(std::nearbyint(V * Scale)), 4).toStdString();
        };
        return Field("SpeedEdit", Speed, 1) + Field("DashLengthEdit", 3.25, 100) +
               Field("DashDotDelayEdit", 1, 100) + Field("LetterDelayEdit", 3, 100);
    }
    std::size_t Count(const std::string& Prefix) const {
        const std::vector<std::string> Lines = Commands();
        return static_cast<std::size_t>(
            std::count_if(Lines.begin(), Lines.end(),
                          [&](const std::string& L) { return L.starts_with(Prefix); }));
    }
    // The last line that starts with Prefix, and the one before it.
    std::pair<std::string, std::string> Last(const std::string& Prefix) const {
        const std::vector<std::string> Lines = Commands();
        const auto Found = std::find_if(Lines.rbegin(), Lines.rend(), [&](const std::string& L) {
            return L.starts_with(Prefix);
        });
        if (Found == Lines.rend())
            return {};
        return {*Found, std::next(Found) != Lines.rend() ? *std::next(Found) : std::string()};
    }

    // The send thread's synchronized calls are served by the event loop, as in Keymox.
    const std::unique_ptr<QSocketNotifier> Sync{InstallSynchronizeNotifier(*qApp)};
};

// What the box shows is what is keyed: TX, a macro key and Tune take the text
// being typed as Enter does (a number beyond the bounds gives the bound, text
// that is no number keeps the value), and a speed so taken goes out and is
// saved as after Enter.
TEST_F(TypedBoxTest, TextBeingTypedInABoxIsTakenAsEnterTakesItBeforeAnythingIsKeyed) {
    const struct {
        const char* Box;
        const char* Typed;
        double Taken;
    } Cases[] = {
        {"SpeedEdit", "1000", 800},      {"SpeedEdit", "2147483648", 800},
        {"SpeedEdit", "10", 30},         {"SpeedEdit", "-5", 30},
        {"SpeedEdit", "abc", 100},       {"DashLengthEdit", "9", 5},
        {"DashLengthEdit", "abc", 3.25}, {"DashDotDelayEdit", "7", 3},
        {"DashDotDelayEdit", "-5", 1},   {"LetterDelayEdit", "20", 10},
        {"LetterDelayEdit", "1", 2},     {"LetterDelayEdit", "x", 3},
    };
    Macro(u"F1"_s, u"[TX]"_s);
    const struct {
        const char* Name;
        std::function<void()> Key, Release;
    } Ways[] = {
        {"TX", [&] { QTest::mouseClick(Form->ButtonTX, Qt::LeftButton); },
         [&] { Form->SetTxOn(false); }},
        {"F1 with [TX]", [&] { Press(Qt::Key_F1); }, [&] { Form->SetTxOn(false); }},
        {"Tune", [&] { QTest::mouseClick(Form->ButtonTune, Qt::LeftButton); },
         [&] { QTest::mouseClick(Form->ButtonTune, Qt::LeftButton); }},
    };
    for (const auto& W : Ways) {
        for (const auto& C : Cases) {
            SCOPED_TRACE(std::string(W.Name) + ": " + C.Box + " \"" + C.Typed + "\"");
            QAbstractSpinBox* Edit = Box(C.Box);
            const std::string Name = C.Box;
            const int Speed = Name == "SpeedEdit" ? static_cast<int>(C.Taken) : 100;

            // Enter takes the same.
            ResetBoxes();
            TypeInto(Edit, C.Typed);
            QTest::keyClick(Edit, Qt::Key_Return);
            EXPECT_EQ(ValueOf(Edit), C.Taken) << "Enter";

            ResetBoxes();
            // The speed is back at the start's before anything is typed.
            ASSERT_TRUE(QTest::qWaitFor(
                [&] { return Last("SETSPEED1#").first == "SETSPEED1#" + Fields(100, "", 0); },
                10000));
            TypeInto(Edit, C.Typed);
            const std::size_t Started = Count("STARTCW1#");
            W.Key();
            EXPECT_TRUE(Edit->hasFocus()) << "the box was left";
            EXPECT_EQ(ValueOf(Edit), C.Taken);
            EXPECT_EQ(QLocale().toDouble(Edit->text()), C.Taken) << Edit->text().toStdString();
            if (Speed != 100) {
                // Sent as Enter sends it, with the ratios, and saved.
                EXPECT_TRUE(QTest::qWaitFor(
                    [&] {
                        return Last("SETSPEED1#").first ==
                               "SETSPEED1#" + Fields(Speed, Name, C.Taken);
                    },
                    10000))
                    << Last("SETSPEED1#").first;
                EXPECT_EQ(SavedSpeed(), Speed);
            }
            if (W.Name != std::string("Tune")) {
                ASSERT_TRUE(QTest::qWaitFor([&] { return Count("STARTCW1#") > Started; }, 10000));
                const auto [Start, Before] = Last("STARTCW1#");
                EXPECT_EQ(Start, "STARTCW1#" + Fields(Speed, Name, C.Taken) + "1");
                if (Speed != 100) {
                    EXPECT_EQ(Before, "SETSPEED1#" + Fields(Speed, Name, C.Taken));
                }
            }
            W.Release();
            EXPECT_FALSE(Form->TxOn());
        }
    }
}

// The type window keys with the main form's ratios: one being typed in is
// taken when Ctrl+K opens the window, and so is a speed being typed.
TEST_F(TypedBoxTest, TextBeingTypedInTheMainBoxesIsTakenBeforeTheTypeWindowKeys) {
    CWfUnit.CWIniFile->WriteInteger(u"TypeForm"_s, u"SpeedEdit_Value"_s, 240);
    const struct {
        const char* Box;
        const char* Typed;
        double Taken;
        const char* Start;
        const char* Speed; // the line sent for the main speed box, if any
    } Cases[] = {
        {"DashLengthEdit", "9", 5, "STARTCW1#02400500010003001", ""},
        {"LetterDelayEdit", "abc", 3, "STARTCW1#02400325010003001", ""},
        {"SpeedEdit", "1000", 800, "STARTCW1#02400325010003001", "SETSPEED1#0800032501000300"},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(std::string(C.Box) + " \"" + C.Typed + "\"");
        ResetBoxes();
        QAbstractSpinBox* Edit = Box(C.Box);
        TypeInto(Edit, C.Typed);
        const std::size_t Started = Count("STARTCW1#");
        bool Keyed = false;
        WhenModal<TTypeForm>([&](TTypeForm& Type) {
            Keyed = QTest::qWaitFor([&] { return Count("STARTCW1#") > Started; }, 10000);
            QTest::keyClick(Type.windowHandle(), Qt::Key_Escape);
        });
        Form->WMHotKey();
        ASSERT_TRUE(Keyed);
        EXPECT_EQ(Last("STARTCW1#").first, C.Start);
        if (*C.Speed != 0) {
            EXPECT_EQ(Last("STARTCW1#").second, C.Speed);
        }
        EXPECT_EQ(ValueOf(Edit), C.Taken);
        EXPECT_EQ(QLocale().toDouble(Edit->text()), C.Taken) << Edit->text().toStdString();
    }
}

// Page Up and Page Down step from the speed the box shows, a typed one taken first.
TEST_F(TypedBoxTest, SpeedStepsStartFromTheTypedSpeedTaken) {
    const struct {
        const char* Typed;
        Qt::Key Key;
        int Speed;
    } Cases[] = {
        {"1000", Qt::Key_PageUp, 800}, {"10", Qt::Key_PageDown, 30}, {"250", Qt::Key_PageUp, 255}};
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Typed);
        ResetBoxes();
        TypeInto(Form->SpeedEdit, C.Typed);
        Press(C.Key);
        EXPECT_EQ(Speed(), C.Speed);
        EXPECT_EQ(Form->SpeedEdit->text(), QString::number(C.Speed));
        EXPECT_EQ(SavedSpeed(), C.Speed);
    }
}

} // namespace

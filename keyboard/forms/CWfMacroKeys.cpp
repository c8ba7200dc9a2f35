// The main form's macro keys and the sending of texts: the buttons labelled
// from the macro settings and relabelled as Ctrl, Alt and Shift change, a key
// press turned into its macro text, the command macros at the start of a text
// carried out, the rest put into the send window, and the macro editor opened
// from a button.
#include "keyboard/forms/CWf.h"

#include "Utils/ComponentsUtil.h"
#include "Utils/MoxIniFile.h"
#include "Utils/glLanguageLoader.h"
#include "controls/ColorButtonMox.h"
#include "controls/EditMox.h"
#include "controls/StdCtrlsMox.h"
#include "controls/VirtualKeys.h"
#include "keyboard/core/FunctionalKeys.h"
#include "keyboard/core/MacrosUnit.h"
#include "keyboard/forms/MacrosSetupForm.h"
#include "keyboard/glue/HintHandler.h"
#include "keyboard/glue/KeyPreview.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPointer>

#include <algorithm>
#include <initializer_list>

using namespace Qt::Literals::StringLiterals;

namespace {

const QString kMacros = KeymoxIni::MacrosSection.toString();

// The characters of a component's name from the 7th on: "Button7" gives "7",
// "ButtonTX" "TX", "InsertRXMenu" "RXMenu".
QString NameTail(const QObject* Sender) {
    return Sender != nullptr ? Sender->objectName().mid(6) : QString();
}

// The macro key of a macro button: "F" and the button's number ("Button7": "F7").
QString FunctionKeyOf(const QObject* Button) {
    return KeymoxIni::FunctionKeyPrefix.toString() + NameTail(Button);
}

constexpr TColor kMacroHintColor = 0xFFFF00;
constexpr int kMacroHintMaxWidth = 200;

} // namespace

void TCWForm::CreateMacroKeys() {
    for (TColorButtonMox* Button : MacroButtons) {
        connect(Button, &QPushButton::clicked, this, [this, Button] { Button1Click(Button); });
        connect(Button, &TColorButtonMox::OnMouseDown, this, &TCWForm::Button1MouseDown);
    }
    for (TColorButtonMox* Button : {ButtonTX, ButtonCQ, ButtonESC, ButtonTune})
        connect(Button, &TColorButtonMox::OnMouseDown, this, &TCWForm::Button1MouseDown);
    connect(ButtonESC, &QPushButton::clicked, this, [this] { ButtonESCClick(); });

    new TKeyPreview(*this, [this](QKeyEvent& Event) { return PreviewKey(Event); });

    auto* Hints =
        new THintHandler(this, [this](QString& HintStr, bool& CanShow, THintInfo& HintInfo) {
            DoShowHint(HintStr, CanShow, HintInfo);
        });
    for (TColorButtonMox* Button : MacroButtons)
        Hints->Watch(Button);
}

bool TCWForm::PreviewKey(QKeyEvent& Event) {
    // Speed steps on Page Up and Page Down, taken from the send window.
    if (Event.key() == Qt::Key_PageUp || Event.key() == Qt::Key_PageDown) {
        HotKeys(Event.key() == Qt::Key_PageUp ? 1002 : 1003);
        return true;
    }
    std::uint16_t Key =
        VirtualKeyFromQt(Event.key(), Event.modifiers().testFlag(Qt::KeypadModifier));
    if (Key != 0)
        FormKeyDown(Key, ShiftStateFromQt(Event.modifiers()));
    return false;
}

bool TCWForm::MenuChecked(const QString& Name, bool Default) const {
    if (const auto* Item = findChild<TMenuItem*>(Name))
        return Item->Checked();
    return Default;
}

void TCWForm::SetButtonCaption(std::int32_t ShiftState) {
    for (std::size_t N = 0; N < MacroButtons.size(); ++N)
        SetMacrosButton(MacroButtons[N], KeymoxIni::FunctionKey(static_cast<int>(N) + 1),
                        ShiftState);
    SetMacrosButton(ButtonTX, KeymoxIni::TXMacroKey.toString(), 0);
    SetMacrosButton(ButtonESC, KeymoxIni::ESCMacroKey.toString(), 0);
    SetMacrosButton(ButtonTune, KeymoxIni::TuneMacroKey.toString(), 0);
    SetMacrosButton(ButtonCQ, KeymoxIni::PauseMacroKey.toString(), 0);
}

void TCWForm::SetMacrosButton(TColorButtonMox* Button, const QString& Key,
                              std::int32_t ShiftState) {
    TMoxIniFile& Ini = *CWfUnit.CWIniFile;
    const TColor FontColor = Button->Font().Color;
    if (Button != ButtonTX) {
        QString Caption;
        ReadMacrosCaption(Ini, kMacros, Key, Caption, Key, ShiftState);
        Button->SetCaption(Caption);
        const TColor Color = ReadMacrosColor(Ini, kMacros, Key, ShiftState);
        Button->SetColor(Color);
        Button->SetOnMouseColor(Color);
    }
    TFont Font;
    ReadMacrosFont(Ini, kMacros, Key, Font, ShiftState);
    // The TX and pause buttons show their state in their font colour.
    if (Button == ButtonTX || Button == ButtonCQ)
        Font.Color = FontColor;
    Button->SetFont(Font);
}

void TCWForm::ShiftStateTimerTimer() {
    const std::int32_t Mask = GetShiftState(false);
    if (Mask != CWfUnit.LastShiftState) {
        CWfUnit.LastShiftState = Mask;
        SetButtonCaption(Mask);
    }
}

void TCWForm::Button1Click(QObject* Sender) {
    if (AutoCQ())
        SetAutoCQ(false);
    QString Text;
    ReadMacros(*CWfUnit.CWIniFile, kMacros, FunctionKeyOf(Sender), Text, GetShiftState(false));
    SendText(Text.replace(u"[LF]"_s, u"\r\n"_s));
}

void TCWForm::FormKeyDown(std::uint16_t& Key, TShiftState) {
    if (Key >= VK_F1 && Key <= VK_F12) {
        Button1Click(MacroButtons[static_cast<std::size_t>(Key - VK_F1)]);
    } else if (Key == VK_ESCAPE) {
        ButtonESCClick();
        if (MenuChecked(u"ESCCloseWindowMenu"_s, false))
            close();
    }
}

void TCWForm::ButtonESCClick() {
    QString Text;
    ReadMacros(*CWfUnit.CWIniFile, kMacros, KeymoxIni::ESCMacroKey.toString(), Text, 0);
    SendText(Text);
    MacrosAfterRX.reset();
    SetPause(false);
    TxWindow->ClearAll();
    if (AutoCQ())
        SetAutoCQ(false);
    if (!MenuChecked(u"ESCClearSendQueueMenu"_s, false))
        SetTxOn(false);
    // The speed the operator saved comes back after a text changed it in passing.
    SpeedEdit->setValue(KeymoxIni::Read(*CWfUnit.CWIniFile, KeymoxIni::Speed, SpeedEdit->value()));
}

void TCWForm::ButtonTXClick() {
    TakeTypedNumbers();
    if (!TxOn())
        SetTxOn(true);
}

void TCWForm::CheckMacros(QString& InStr) {
    InStr.remove(u"[RX][TX]"_s, Qt::CaseInsensitive);
    InStr.remove(u"[TX][RX]"_s, Qt::CaseInsensitive);
}

void TCWForm::SendText(QString S) {
    TakeTypedNumbers();
    CheckMacros(S);
    bool TxWanted = false;
    int EndPos = 0;
    QString Cmd, Param;
    // Each macro carried out is cut off; a text that starts with no whole
    // bracketed keyword (an unclosed "[" among them) ends the loop.
    while (ParseMacros(S, EndPos, Cmd, Param)) {
        if (Cmd == u"TX"_s) {
            if (Param.contains(u'C', Qt::CaseInsensitive))
                TxWindow->ClearAll();
            if (Param.contains(u'F', Qt::CaseInsensitive))
                TxWindow->setFocus();
            TxWanted = true;
        } else if (Cmd == u"TXCLEAR"_s || Cmd == u"TXANDCLEAR"_s) {
            TxWindow->ClearAll();
            TxWanted = true;
        } else if (Cmd == u"TXFOCUS"_s) {
            if (isVisible() && QApplication::focusWidget() != TxWindow) {
                activateWindow();
                TxWindow->setFocus();
            }
            TxWanted = true;
        } else if (Cmd == u"SETSPEED"_s) {
            // A speed that is no number, or none above 0, changes nothing;
            // the box's change handler sends and saves any other.
            if (const int Speed = MacroSpeed(Param); Speed > 0)
                SpeedEdit->setValue(Speed);
        } else if (Cmd == u"RX"_s) {
            SetTxOn(false);
        } else if (Cmd == u"RXCLEAR"_s || Cmd == u"RXANDCLEAR"_s) {
            SetTxOn(false);
            TxWindow->ClearAll();
        }
        S = S.mid(EndPos);
    }
    if (S.isEmpty()) {
        if (TxWanted)
            SetTxOn(true);
        return;
    }
    {
        const EditMoxModel::UpdateBracket Bracket(*TxWindow);
        SetTxWindowText(S, hitAdd);
        if (TxWanted || TxOn())
            SetTxOn(true);
    }
    QCoreApplication::processEvents();
}

void TCWForm::SetTxWindowText(const QString& S, THowInsertText HowInsertText) {
    TEditMox& W = *GetCurrentTxWindow();
    switch (HowInsertText) {
    case hitOverride: {
        const int Mark = TxPosition();
        W.SetText(S);
        if (Mark > 0)
            SetTxPosition(Mark);
        break;
    }
    case hitInsert:
        W.InsertString(S, W.CaretX(), W.CaretY(), W.CaretX(), W.CaretY(), false);
        break;
    case hitAdd: {
        const int L = static_cast<int>(W.Text().size());
        int X = 0, Y = 0;
        W.StringListAttr().FromPosToPosXY(L, X, Y);
        W.InsertStringPos(S, L, false);
        W.SetCaretXY(CaretCoord(X, Y));
        break;
    }
    }
}

void TCWForm::InsertTXMenuClick(QObject* Sender) {
    const QString Name = Sender != nullptr ? Sender->objectName() : QString();
    const qsizetype MenuAt = Name.indexOf(u"Menu"_s);
    const QString M = u"["_s + Name.mid(6, MenuAt < 0 ? -1 : MenuAt - 6) + u"]"_s;
    if (M.startsWith(u"[TX"_s))
        SendText(M);
    else
        SetTxWindowText(M, hitAdd);
}

void TCWForm::Button1MouseDown(TColorButtonMox* Sender, Qt::MouseButton Button,
                               Qt::KeyboardModifiers, int, int) {
    if (Button != Qt::RightButton)
        return;
    QString Key = NameTail(Sender);
    if (IsIntegerText(Key))
        Key = FunctionKeyOf(Sender);
    else if (Key == u"CQ"_s)
        Key = KeymoxIni::PauseMacroKey.toString();

    // The dialog frees itself when its modal loop ends.
    QPointer<TMacrosSetupForm> Form =
        new TMacrosSetupForm(this, *CWfUnit.CWIniFile, kMacros, Key, QString());
    connect(Form, &TMacrosSetupForm::SetButtonCaption, this, &TCWForm::SetButtonCaption);
    LoadLanguage(Form, u"Keymox.lng"_s);
    for (const QString& Hidden : {u"PathToFileMenu"_s, u"N1"_s})
        if (auto* Item = Form->findChild<QAction*>(Hidden))
            Item->setVisible(false);
    Form->exec();
    delete Form.data();
    CWfUnit.CWIniFile->SaveIniFile();
    SetButtonCaption(0);
}

TEditMox* TCWForm::GetCurrentTxWindow() const {
    return FTypeTxWindow != nullptr ? FTypeTxWindow.data() : TxWindow;
}

TsSpinEdit* TCWForm::GetCurrentSpeedEdit() const {
    return FTypeSpeedEdit != nullptr ? FTypeSpeedEdit.data() : SpeedEdit;
}

void TCWForm::SetTypeFormControls(TEditMox* TypeTxWindow, TsSpinEdit* TypeSpeedEdit) {
    FTypeTxWindow = TypeTxWindow;
    FTypeSpeedEdit = TypeSpeedEdit;
}

void TCWForm::TakeTypedNumbers() {
    // The ratios first: a speed taken goes out with them.
    for (QAbstractSpinBox* Box : std::initializer_list<QAbstractSpinBox*>{
             DashLengthEdit, DashDotDelayEdit, LetterDelayEdit, GetCurrentSpeedEdit()})
        Box->interpretText();
}

void TCWForm::DoShowHint(QString& HintStr, bool& CanShow, THintInfo& HintInfo) {
    const auto Found = std::find(MacroButtons.begin(), MacroButtons.end(), HintInfo.HintControl);
    if (Found == MacroButtons.end())
        return;
    CanShow = MenuChecked(u"ShowButtonHintMenu"_s, true);
    HintInfo.HintColor = kMacroHintColor;
    HintInfo.HintMaxWidth = kMacroHintMaxWidth;
    ReadMacros(*CWfUnit.CWIniFile, kMacros, FunctionKeyOf(*Found), HintStr, GetShiftState(false));
    if (HintStr.isEmpty())
        HintStr = u"nil"_s;
}

void TCWForm::HotKeys(std::int32_t IdKey) {
    // A step goes from the speed the box shows.
    TakeTypedNumbers();
    switch (IdKey) {
    case 1001:
        // Auto CQ: its timer handler and switch do nothing.
        break;
    case 1002:
        SpeedEdit->setValue(SpeedEdit->value() + 5);
        break;
    case 1003:
        SpeedEdit->setValue(SpeedEdit->value() - 5);
        break;
    default:
        break;
    }
}

// The main form's menus and options: the send window's context menu and its
// clipboard keys, the options menu behind its last item, the delays and the
// count of typed characters asked through the value dialog, the number style,
// auto send, font and colours.
#include "keyboard/forms/CWf.h"

#include "Utils/ComponentsUtil.h"
#include "Utils/MoxIniFile.h"
#include "Utils/UtilsForms.h"
#include "controls/EditMox.h"
#include "controls/StdCtrlsMox.h"
#include "keyboard/forms/FontColorDialog.h"
#include "keyboard/forms/SetupForm.h"
#include "keyboard/forms/ValueInputForm.h"
#include "platform/MainThreadWait.h"

#include <QClipboard>
#include <QColorDialog>
#include <QGuiApplication>
#include <QMenu>
#include <QTimer>

#include <algorithm>
#include <cmath>

using namespace Qt::Literals::StringLiterals;

namespace {

// The value dialog's number as a whole number, ties to the even one.
std::int32_t RoundValue(double Value) {
    return static_cast<std::int32_t>(std::nearbyint(Value));
}

// Asks for the PTT delay `Name` in the value dialog, within the key's range;
// on OK keeps the new value in `Delay` and saves it.
void AskDelay(const QString& Name, std::int32_t& Delay, const KeymoxIni::TIntegerKey& Key) {
    double NewValue = 0;
    if (ValueInput(Name, Name + u" \r\nin msec."_s, 0, Delay, 200, Key.Min, Key.Max, 100,
                   NewValue) == mrOk) {
        Delay = RoundValue(NewValue);
        KeymoxIni::Write(*CWfUnit.CWIniFile, Key, Delay);
    }
}

} // namespace

void TCWForm::CreateMenus() {
    MenuItems = FillMainPopupMenus(*MainPopupMenu_Keymox, *MainPopupMenu_Tarmox);
    Short0Menu = MenuItems.Short0Menu;
    ShowSecondButtonsLineMenu = MenuItems.ShowSecondButtonsLineMenu;
    ShowThridButtonsLineMenu = MenuItems.ShowThridButtonsLineMenu;

    const auto On = [this](TMenuItem* Item, void (TCWForm::*Handler)(TMenuItem*)) {
        connect(Item, &QAction::triggered, this, [this, Item, Handler] { (this->*Handler)(Item); });
    };
    const TMainPopupMenuItems& m = MenuItems;
    On(m.CopyMenu, &TCWForm::CopyMenuClick);
    On(m.PasteMenu, &TCWForm::PasteMenuClick);
    On(m.PasteGroupMenu, &TCWForm::PasteGroupMenuClick);
    On(m.Short0Menu, &TCWForm::N01234567890Click);
    for (TMenuItem* Item : m.NumberStyleItems)
        On(Item, &TCWForm::N01234567890Click);
    On(m.TXDelayMenu, &TCWForm::TXDelayMenuClick);
    On(m.TXDelayMenu2, &TCWForm::TXDelayMenuClick);
    On(m.RXDelayMenu, &TCWForm::RXDelayMenuClick);
    On(m.RXDelayMenu2, &TCWForm::RXDelayMenuClick);
    On(m.AutoSendMenu, &TCWForm::AutoSendMenuClick);
    On(m.ShowButtonHintMenu, &TCWForm::ShowButtonHintMenuClick);
    On(m.ShowSecondButtonsLineMenu, &TCWForm::ShowSecondButtonsLineMenuClick);
    On(m.ShowThridButtonsLineMenu, &TCWForm::ShowThridButtonsLineMenuClick);
    On(m.FontWindowMenu, &TCWForm::FontWindowMenuClick);
    On(m.ColorWindowMenu, &TCWForm::ColorWindowMenuClick);
    On(m.ColorSentTextMenu, &TCWForm::ColorSentTextMenuClick);
    On(m.SetupMenu, &TCWForm::SetupMenuClick);
    On(m.SetupPortsMenu, &TCWForm::SetupMenuClick);
    for (TMenuItem* Item : {m.InsertRXMenu, m.InsertRXCLEARMenu})
        connect(Item, &QAction::triggered, this, [this, Item] { InsertTXMenuClick(Item); });

    TxWindow->SetOnKeyDown([this](TEditMox* Sender, std::uint16_t& Key, TShiftState Shift) {
        TxWindowKeyDown(Sender, Key, Shift);
    });
    connect(AutoStartCWTimer, &QTimer::timeout, this, [this] { AutoStartCWTimerTimer(); });
}

void TCWForm::ReadMenuOptions() {
    NumberStyle = KeymoxIni::Read(*CWfUnit.CWIniFile, KeymoxIni::NumberStyle);
    CheckNumberStyleItem(MenuItems, NumberStyle);
}

void TCWForm::CopyMenuClick(TMenuItem* /*Sender*/) {
    TxWindow->CopyToClipboard();
}

void TCWForm::PasteMenuClick(TMenuItem* /*Sender*/) {
    TxWindow->PasteFromClipboard();
}

void TCWForm::PasteGroupMenuClick(TMenuItem* /*Sender*/) {
    const QString Text = GroupText(QGuiApplication::clipboard()->text(), 5, 10);
    TxWindow->InsertString(Text, TxWindow->SelStartX(), TxWindow->SelStartY(), TxWindow->SelEndX(),
                           TxWindow->SelEndY(), true);
}

void TCWForm::TxWindowKeyDown(TEditMox* /*Sender*/, std::uint16_t& Key, TShiftState Shift) {
    const bool Ctrl = Shift.testFlag(ssCtrl);
    if ((Key == VK_INSERT && Ctrl) || (Key == 'C' && Ctrl))
        CopyMenuClick(MenuItems.CopyMenu);
    else if ((Key == VK_INSERT && Shift.testFlag(ssShift)) || (Key == 'V' && Ctrl))
        PasteMenuClick(MenuItems.PasteMenu);
}

void TCWForm::N01234567890Click(TMenuItem* Sender) {
    // "Short "0"" toggles itself; a style item chooses the style.
    if (Sender == MenuItems.Short0Menu) {
        Sender->SetChecked(!Sender->Checked());
        return;
    }
    NumberStyle = Sender->Tag();
    CheckNumberStyleItem(MenuItems, NumberStyle);
    KeymoxIni::Write(*CWfUnit.CWIniFile, KeymoxIni::NumberStyle, NumberStyle);
}

void TCWForm::TXDelayMenuClick(TMenuItem* /*Sender*/) {
    AskDelay(u"TX Delay"_s, TXDelay, KeymoxIni::TXDelay);
}

void TCWForm::RXDelayMenuClick(TMenuItem* /*Sender*/) {
    AskDelay(u"RX Delay"_s, RXDelay, KeymoxIni::RXDelay);
}

void TCWForm::AutoSendMenuClick(TMenuItem* Sender) {
    Sender->SetChecked(!Sender->Checked());
    if (Sender->Checked()) {
        double NewValue = 0;
        if (ValueInput(u"TX On at keyboard"_s,
                       u"TX On at keyboard,\r\nif at least\r\nsymbols are entered"_s, 0,
                       CountSymbolToTx, 1, KeymoxIni::CountSymbolToTx.Min,
                       KeymoxIni::CountSymbolToTx.Max, 1, NewValue) == mrOk) {
            CountSymbolToTx = RoundValue(NewValue);
            KeymoxIni::Write(*CWfUnit.CWIniFile, KeymoxIni::CountSymbolToTx, CountSymbolToTx);
        }
    }
    if (Sender->Checked())
        StartAutoSend();
    else
        AutoStartCWTimer->stop();
}

int TCWForm::UnsentCount() const {
    const TEditMox* Window = GetCurrentTxWindow();
    return std::max(0, static_cast<int>(Window->Text().size()) - Window->ReadOnlyPos());
}

void TCWForm::StartAutoSend() {
    if (!MenuItems.AutoSendMenu->Checked())
        return;
    FAutoSendUnsent = UnsentCount();
    AutoStartCWTimer->start();
}

void TCWForm::AutoStartCWTimerTimer() {
    // Not from inside a wait's turn of the event loop: TX is switched on
    // after the wait, by the next tick.
    if (platform::InsideWaitTurn())
        return;
    // Only typing switches TX on: text left unsent by a pause or a stop does not.
    const int Unsent = UnsentCount();
    const bool Typed = Unsent > FAutoSendUnsent;
    FAutoSendUnsent = Unsent;
    if (Typed && Unsent >= CountSymbolToTx && MenuItems.AutoSendMenu->Checked() && !TxOn() &&
        !Pause())
        SetTxOn(true);
}

void TCWForm::ShowButtonHintMenuClick(TMenuItem* Sender) {
    Sender->SetChecked(!Sender->Checked());
}

void TCWForm::ShowSecondButtonsLineMenuClick(TMenuItem* Sender) {
    Sender->SetChecked(!Sender->Checked());
    ShowSecondButtonsLine();
}

void TCWForm::ShowThridButtonsLineMenuClick(TMenuItem* Sender) {
    Sender->SetChecked(!Sender->Checked());
    ShowThirdButtonsLine();
}

// The dialogs belong to the form, so they open above it even while it stays
// on top of other windows.
void TCWForm::FontWindowMenuClick(TMenuItem* /*Sender*/) {
    if (FontDialog == nullptr) {
        FontDialog = new TFontDialog(this);
        FontDialog->setObjectName(u"FontDialog"_s);
    }
    // The form's own dialog keeps a size in pixels as pixels.
    FontDialog->SetFont(TxWindow->Font());
    if (FontDialog->Execute(this))
        TxWindow->SetFont(FontDialog->Font());
}

// The colour dialog starting with Start; the colour chosen, or nothing.
std::optional<TColor> TCWForm::ExecuteColorDialog(TColor Start) {
    if (ColorDialog == nullptr) {
        ColorDialog = new QColorDialog(this);
        ColorDialog->setObjectName(u"ColorDialog"_s);
    }
    ColorDialog->setCurrentColor(toQColor(Start));
    if (ColorDialog->exec() != QDialog::Accepted)
        return std::nullopt;
    return fromQColor(ColorDialog->selectedColor());
}

void TCWForm::ColorWindowMenuClick(TMenuItem* /*Sender*/) {
    if (const std::optional<TColor> Chosen = ExecuteColorDialog(TxWindow->Color()))
        TxWindow->SetColor(*Chosen);
}

void TCWForm::ColorSentTextMenuClick(TMenuItem* /*Sender*/) {
    // Text already sent keeps its colour.
    if (const std::optional<TColor> Chosen = ExecuteColorDialog(FSendTextColor)) {
        FSendTextColor = *Chosen;
        KeymoxIni::Write(*CWfUnit.CWIniFile, KeymoxIni::SendTextColor, FSendTextColor);
    }
}

void TCWForm::SetupMenuClick(TMenuItem* /*Sender*/) {
    TSetupFormActions Actions;
    Actions.FontWindow = [this] { FontWindowMenuClick(nullptr); };
    Actions.ColorWindow = [this] { ColorWindowMenuClick(nullptr); };
    Actions.Accepted = [this] {
        OpenCOMPorts();
        FSendTextColor = KeymoxIni::Read(*CWfUnit.CWIniFile, KeymoxIni::SendTextColorInSetup);
    };
    ShowSetupForm(this, *CWfUnit.CWIniFile, std::move(Actions));
}

void TCWForm::OntopMenuClick(QAction& Sender) {
    ToggleStayOnTop(*this, Sender);
}

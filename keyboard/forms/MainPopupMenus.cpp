/*
 * Builds the two popup menus through small helpers that create each TMenuItem as a child of its
 * menu, set its object name, caption and tag, and then mark it checked or disabled, or make it
 * flip its own check mark. FillMainPopupMenus fills the options menu and then the send window's
 * menu, whose last item opens the options menu as a sub-menu. Every item created is stored in one
 * TMainPopupMenuItems, which is returned by value. The number-style items share an exclusive
 * action group, and CheckNumberStyleItem sets their marks by tag.
 */
#include "keyboard/forms/MainPopupMenus.h"

#include "controls/StdCtrlsMox.h"

#include <QActionGroup>
#include <QMenu>

using namespace Qt::Literals::StringLiterals;

namespace {

// Appends one item to Menu, which owns it.
TMenuItem* AddItem(QMenu& Menu, const QString& Name, const QString& Caption, int Tag = 0) {
    // Parenting to Menu makes Menu delete the item, and addAction appends, so the order of calls
    // is the order shown in the menu.
    auto* item = new TMenuItem(&Menu);
    item->setObjectName(Name);
    item->setText(Caption);
    item->SetTag(Tag);
    Menu.addAction(item);
    return item;
}

// A separator has no text: a style may show a separator's text as a heading.
TMenuItem* AddSeparator(QMenu& Menu, const QString& Name) {
    TMenuItem* item = AddItem(Menu, Name, QString());
    item->setSeparator(true);
    return item;
}

// Appends an item that opens SubMenu.
TMenuItem* AddSubMenuItem(QMenu& Menu, QMenu& SubMenu, const QString& Name,
                          const QString& Caption) {
    TMenuItem* item = AddItem(Menu, Name, Caption);
    // The item only opens SubMenu; it does not own it, so SubMenu must live as long as the item.
    item->setMenu(&SubMenu);
    return item;
}

// Appends an item that opens a sub-menu of its own (owned by Menu).
TMenuItem* AddSubMenu(QMenu& Menu, const QString& Name, const QString& Caption, QMenu*& SubMenu) {
    // The new sub-menu is a child of Menu and is named after its item, so "ESCMenu" gives
    // "ESCMenuItems"; the out parameter then points at it, so the caller can fill it.
    SubMenu = new QMenu(&Menu);
    SubMenu->setObjectName(Name + u"Items"_s);
    return AddSubMenuItem(Menu, *SubMenu, Name, Caption);
}

// An item that turns its own check mark over whenever it is chosen.
TMenuItem* AutoCheck(TMenuItem* Item) {
    // Item is also the context object, so the connection ends when the item is deleted.
    QObject::connect(Item, &QAction::triggered, Item,
                     [Item] { Item->SetChecked(!Item->Checked()); });
    return Item;
}

// Returns the same item so these wrappers nest, as in Disabled(Checked(AddItem(...))).
TMenuItem* Checked(TMenuItem* Item) {
    Item->SetChecked(true);
    return Item;
}

TMenuItem* Disabled(TMenuItem* Item) {
    Item->setEnabled(false);
    return Item;
}

void FillKeymox(QMenu& Menu, QMenu& Options, TMainPopupMenuItems& Items) {
    Items.CopyMenu = AddItem(Menu, u"CopyMenu"_s, u"Copy"_s);
    Items.PasteMenu = AddItem(Menu, u"PasteMenu"_s, u"Paste"_s);
    Items.PasteGroupMenu = AddItem(Menu, u"PasteGroupMenu"_s, u"Paste (Split into groups)"_s);
    Items.N5 = AddSeparator(Menu, u"N5"_s);
    Items.SetupMenu = AddItem(Menu, u"SetupMenu"_s, u"Setup"_s);
    Items.Short0Menu = AddItem(Menu, u"Short0Menu"_s, u"Short \"0\""_s, 3);
    Items.N4 = AddSeparator(Menu, u"N4"_s);
    Items.TXDelayMenu2 = AddItem(Menu, u"TXDelayMenu2"_s, u"TX Delay"_s);
    Items.RXDelayMenu2 = AddItem(Menu, u"RXDelayMenu2"_s, u"RX Delay"_s);
    Items.N6 = AddSeparator(Menu, u"N6"_s);
    Items.InsertRXMenu = AddItem(Menu, u"InsertRXMenu"_s, u"Insert [RX]"_s);
    Items.InsertRXCLEARMenu = AddItem(Menu, u"InsertRXCLEARMenu"_s, u"Insert [RXCLEAR]"_s);
    // Options is the caller's menu, not a child of Menu, so deleting the send window's menu leaves
    // it in place.
    Items.OptionsMenu = AddSubMenuItem(Menu, Options, u"OptionsMenu"_s, u"Options"_s);
}

void FillNumberStyles(QMenu& Menu, TMainPopupMenuItems& Items) {
    static const struct {
        QString Name;
        QString Caption;
    } styles[NumberStyleCount] = {
        {u"N01234567890"_s, u"01234567890"_s},
        {u"NT1234567890"_s, u"T1234567890 (leading T)"_s},
        {u"NO1234567890"_s, u"O1234567890 (leading O)"_s},
        {u"NT123456789T"_s, u"T123456789T (all T)"_s},
        {u"NO123456789O"_s, u"O123456789O (all O)"_s},
        {u"NT12345678NT"_s, u"T12345678NT (NT)"_s},
        {u"NO12345678NO"_s, u"O12345678NO (ON)"_s},
        {u"NTA2345678NT"_s, u"TA2345678NT (TAN)"_s},
        {u"NTA234E678NT"_s, u"TA234E678NT (TAEN)"_s},
        {u"NTAU34E67DNT"_s, u"TAU34E67DNT"_s},
    };
    // One exclusive group, so that the chosen style shows a radio mark.
    auto* group = new QActionGroup(&Menu);
    // Each item's tag is its style number and also its index in NumberStyleItems;
    // CheckNumberStyleItem finds items by tag, so the two must stay equal.
    for (int style = 0; style < NumberStyleCount; ++style) {
        TMenuItem* item = AddItem(Menu, styles[style].Name, styles[style].Caption, style);
        group->addAction(item);
        Items.NumberStyleItems[style] = item;
    }
    // Style 0 starts checked; the caller sets the stored style later through the same function.
    CheckNumberStyleItem(Items, 0);
}

void FillTarmox(QMenu& Menu, TMainPopupMenuItems& Items) {
    // The same pointer is reused for every sub-menu: each AddSubMenu call repoints it, so items
    // added through *sub go into the sub-menu created last.
    QMenu* sub = nullptr;
    Items.FontWindowMenu = AddItem(Menu, u"FontWindowMenu"_s, u"Font window"_s);
    // The first letter is the Cyrillic Es, as the language files know it.
    Items.ColorSentTextMenu = AddItem(Menu, u"ColorSentTextMenu"_s, u"\u0421olor for sent text"_s);
    Items.ColorWindowMenu = AddItem(Menu, u"ColorWindowMenu"_s, u"Color window"_s);

    Items.Showhidebuttons1 = AddSubMenu(Menu, u"Showhidebuttons1"_s, u"Show/hide buttons"_s, sub);
    Items.ShowSecondButtonsLineMenu = Disabled(
        Checked(AddItem(*sub, u"ShowSecondButtonsLineMenu"_s, u"Show second buttons line"_s)));
    Items.ShowThridButtonsLineMenu =
        Checked(AddItem(*sub, u"ShowThridButtonsLineMenu"_s, u"Show thrid buttons line"_s));

    Items.ShowButtonHintMenu =
        Checked(AddItem(Menu, u"ShowButtonHintMenu"_s, u"Show button hint"_s));
    Items.N3 = AddSeparator(Menu, u"N3"_s);
    Items.TXDelayMenu = AddItem(Menu, u"TXDelayMenu"_s, u"TX Delay"_s);
    Items.RXDelayMenu = AddItem(Menu, u"RXDelayMenu"_s, u"RX Delay"_s);

    Items.NumberStyleMenu = AddSubMenu(Menu, u"NumberStyleMenu"_s, u"Number Style"_s, sub);
    // Fills the "Number Style" sub-menu just created, which must be empty, so that its items
    // follow the order of the style table.
    FillNumberStyles(*sub, Items);

    Items.SetupPortsMenu = AddItem(Menu, u"SetupPortsMenu"_s, u"Setup CW/PTT"_s);
    Items.AutoSendMenu = AddItem(Menu, u"AutoSendMenu"_s, u"Auto send"_s);

    Items.AutoClearWindowMenu =
        AddSubMenu(Menu, u"AutoClearWindowMenu"_s, u"Auto clear Window"_s, sub);
    Items.ClearRXMenu = AutoCheck(AddItem(*sub, u"ClearRXMenu"_s, u"After switch to RX"_s));
    Items.ClearNothingTransmitMenu =
        AutoCheck(AddItem(*sub, u"ClearNothingTransmitMenu"_s, u"Nothing to transmit"_s));

    Items.AutoCQMenu = AddSubMenu(Menu, u"AutoCQMenu"_s, u"Auto CQ"_s, sub);
    Items.StartAutoCQMenu =
        Disabled(AddItem(*sub, u"StartAutoCQMenu"_s, u"Start Auto CQ (Alt+R - on/off)"_s, 0));
    Items.StopAutoCQMenu =
        Disabled(AddItem(*sub, u"StopAutoCQMenu"_s, u"Stop Auto CQ (Alt+R - on/off)"_s, 1));
    Items.N2 = AddSeparator(*sub, u"N2"_s);
    Items.TextForAutoCQMenu = Disabled(AddItem(*sub, u"TextForAutoCQMenu"_s, u"Text..."_s));
    Items.DelayForAutoCQMenu = Disabled(AddItem(*sub, u"DelayForAutoCQMenu"_s, u"Delay..."_s, 3));

    Items.ESCMenu = AddSubMenu(Menu, u"ESCMenu"_s, u"ESC..."_s, sub);
    Items.ESCCloseWindowMenu =
        AutoCheck(AddItem(*sub, u"ESCCloseWindowMenu"_s, u"ESC - close window"_s));
    Items.ESCClearSendQueueMenu =
        AutoCheck(AddItem(*sub, u"ESCClearSendQueueMenu"_s, u"ESC - only clear send queue"_s));

    Items.N1 = AddSeparator(Menu, u"N1"_s);
    Items.SetMacrosFileMenu = Disabled(AddItem(Menu, u"SetMacrosFileMenu"_s, u"Set Macros file"_s));
}

} // namespace

TMainPopupMenuItems FillMainPopupMenus(QMenu& MainPopupMenu_Keymox, QMenu& MainPopupMenu_Tarmox) {
    TMainPopupMenuItems items;
    // The two fill functions set separate fields of the same struct, so together they fill every
    // field.
    FillTarmox(MainPopupMenu_Tarmox, items);
    FillKeymox(MainPopupMenu_Keymox, MainPopupMenu_Tarmox, items);
    return items;
}

// Two passes by tag: for Style 4 the first pass clears tags 0 to 3 and 5 to 9, and the second
// checks tag 4. For a style with no item, such as 12, only the first pass has any effect, so every
// item ends up cleared.
void CheckNumberStyleItem(const TMainPopupMenuItems& Items, int Style) {
    // Clear first: the group allows one mark, and a cleared item shows none.
    for (TMenuItem* item : Items.NumberStyleItems)
        if (item->Tag() != Style)
            item->SetChecked(false);
    for (TMenuItem* item : Items.NumberStyleItems)
        if (item->Tag() == Style)
            item->SetChecked(true);
}

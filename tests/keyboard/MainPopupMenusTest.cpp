/*
 * Builds the main window's two popup menus with FillMainPopupMenus and checks them item by item:
 * object names, captions, tags, check marks and enabled state, including the submenus. It also
 * checks which items flip their own mark when chosen and that only one number style is marked at a
 * time. Items holds direct pointers to the created items, and the tests check that these are the
 * same objects found by name under the owning form. Translation is checked by loading a language
 * file onto that form.
 */
#include "keyboard/forms/MainPopupMenus.h"

#include "Utils/glLanguageLoader.h"
#include "controls/StdCtrlsMox.h"
#include "tests/support/QtSupport.h"
#include "tests/support/TempFolder.h"

#include <QFile>
#include <QMenu>
#include <QWidget>
#include <gtest/gtest.h>

#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace {

// The main window's two menus as the form owns them.
struct Menus {
    // The constructor body runs after the member initializers, so FillMainPopupMenus has already
    // filled both menus before they get their object names.
    Menus() {
        Form.setObjectName(u"CWForm"_s);
        Keymox->setObjectName(u"MainPopupMenu_Keymox"_s);
        Tarmox->setObjectName(u"MainPopupMenu_Tarmox"_s);
    }

    // Both menus are children of Form and are freed with it; Items, declared after them, is filled
    // from the two menus during construction.
    QWidget Form;
    QMenu* Keymox = new QMenu(&Form);
    QMenu* Tarmox = new QMenu(&Form);
    TMainPopupMenuItems Items = FillMainPopupMenus(*Keymox, *Tarmox);
};

// The defaults describe a plain item, so an expected list spells out only what differs: the tag,
// then the mark, then the enabled state.
struct Item {
    QString Name;
    QString Caption;
    int Tag = 0;
    bool Checked = false;
    bool Enabled = true;
};

// The items of Menu as the operator sees them; a separator's caption is "-".
std::vector<Item> ItemsOf(const QMenu& Menu) {
    std::vector<Item> items;
    for (QAction* action : Menu.actions()) {
        auto* item = qobject_cast<TMenuItem*>(action);
        // Every action must be a TMenuItem; any other action fails the check and is left out of
        // the list.
        EXPECT_NE(item, nullptr) << action->objectName().toStdString();
        if (item == nullptr)
            continue;
        items.push_back({item->objectName(), item->isSeparator() ? u"-"_s : item->text(),
                         item->Tag(), item->isChecked(), item->isEnabled()});
        // The item's own Checked flag and the action's check state must agree.
        EXPECT_EQ(item->Checked(), item->isChecked()) << item->objectName().toStdString();
    }
    return items;
}

void ExpectItems(const QMenu& Menu, const std::vector<Item>& Expected) {
    const std::vector<Item> actual = ItemsOf(Menu);
    // A size mismatch stops the comparison here, so the loop below never indexes past either list.
    ASSERT_EQ(actual.size(), Expected.size());
    for (std::size_t i = 0; i < actual.size(); ++i) {
        // Names the item in any failure below, since the captions alone can repeat (TX Delay
        // appears in both menus).
        SCOPED_TRACE(Expected[i].Name.toStdString());
        EXPECT_EQ(actual[i].Name, Expected[i].Name);
        EXPECT_EQ(actual[i].Caption, Expected[i].Caption);
        EXPECT_EQ(actual[i].Tag, Expected[i].Tag);
        EXPECT_EQ(actual[i].Checked, Expected[i].Checked);
        EXPECT_EQ(actual[i].Enabled, Expected[i].Enabled);
    }
}

const QMenu& SubMenuOf(const TMenuItem* Item) {
    EXPECT_NE(Item->menu(), nullptr) << Item->objectName().toStdString();
    return *Item->menu();
}

TEST(MainPopupMenus, TheSendWindowsMenuEndsWithTheOptions) {
    Menus m;
    // Short0Menu carries tag 3, and the Options item opens the second menu itself rather than a
    // copy.
    ExpectItems(*m.Keymox, {
                               {u"CopyMenu"_s, u"Copy"_s},
                               {u"PasteMenu"_s, u"Paste"_s},
                               {u"PasteGroupMenu"_s, u"Paste (Split into groups)"_s},
                               {u"N5"_s, u"-"_s},
                               {u"SetupMenu"_s, u"Setup"_s},
                               {u"Short0Menu"_s, u"Short \"0\""_s, 3},
                               {u"N4"_s, u"-"_s},
                               {u"TXDelayMenu2"_s, u"TX Delay"_s},
                               {u"RXDelayMenu2"_s, u"RX Delay"_s},
                               {u"N6"_s, u"-"_s},
                               {u"InsertRXMenu"_s, u"Insert [RX]"_s},
                               {u"InsertRXCLEARMenu"_s, u"Insert [RXCLEAR]"_s},
                               {u"OptionsMenu"_s, u"Options"_s},
                           });
    EXPECT_EQ(m.Items.OptionsMenu->menu(), m.Tarmox);
    EXPECT_EQ(m.Items.Short0Menu, m.Form.findChild<TMenuItem*>(u"Short0Menu"_s));
}

TEST(MainPopupMenus, TheOptionsMenuItemByItem) {
    Menus m;
    ExpectItems(*m.Tarmox, {
                               {u"FontWindowMenu"_s, u"Font window"_s},
                               {u"ColorSentTextMenu"_s, u"\u0421olor for sent text"_s},
                               {u"ColorWindowMenu"_s, u"Color window"_s},
                               {u"Showhidebuttons1"_s, u"Show/hide buttons"_s},
                               {u"ShowButtonHintMenu"_s, u"Show button hint"_s, 0, true},
                               {u"N3"_s, u"-"_s},
                               {u"TXDelayMenu"_s, u"TX Delay"_s},
                               {u"RXDelayMenu"_s, u"RX Delay"_s},
                               {u"NumberStyleMenu"_s, u"Number Style"_s},
                               {u"SetupPortsMenu"_s, u"Setup CW/PTT"_s},
                               {u"AutoSendMenu"_s, u"Auto send"_s},
                               {u"AutoClearWindowMenu"_s, u"Auto clear Window"_s},
                               {u"AutoCQMenu"_s, u"Auto CQ"_s},
                               {u"ESCMenu"_s, u"ESC..."_s},
                               {u"N1"_s, u"-"_s},
                               {u"SetMacrosFileMenu"_s, u"Set Macros file"_s, 0, false, false},
                           });
    // The second buttons line item is checked yet disabled, and all four Auto CQ entries start
    // disabled.
    ExpectItems(SubMenuOf(m.Items.Showhidebuttons1),
                {
                    {u"ShowSecondButtonsLineMenu"_s, u"Show second buttons line"_s, 0, true, false},
                    {u"ShowThridButtonsLineMenu"_s, u"Show thrid buttons line"_s, 0, true},
                });
    // Tags run 0 to 9 in menu order and only the first style starts checked.
    ExpectItems(SubMenuOf(m.Items.NumberStyleMenu),
                {
                    {u"N01234567890"_s, u"01234567890"_s, 0, true},
                    {u"NT1234567890"_s, u"T1234567890 (leading T)"_s, 1},
                    {u"NO1234567890"_s, u"O1234567890 (leading O)"_s, 2},
                    {u"NT123456789T"_s, u"T123456789T (all T)"_s, 3},
                    {u"NO123456789O"_s, u"O123456789O (all O)"_s, 4},
                    {u"NT12345678NT"_s, u"T12345678NT (NT)"_s, 5},
                    {u"NO12345678NO"_s, u"O12345678NO (ON)"_s, 6},
                    {u"NTA2345678NT"_s, u"TA2345678NT (TAN)"_s, 7},
                    {u"NTA234E678NT"_s, u"TA234E678NT (TAEN)"_s, 8},
                    {u"NTAU34E67DNT"_s, u"TAU34E67DNT"_s, 9},
                });
    ExpectItems(SubMenuOf(m.Items.AutoClearWindowMenu),
                {
                    {u"ClearRXMenu"_s, u"After switch to RX"_s},
                    {u"ClearNothingTransmitMenu"_s, u"Nothing to transmit"_s},
                });
    ExpectItems(SubMenuOf(m.Items.AutoCQMenu),
                {
                    {u"StartAutoCQMenu"_s, u"Start Auto CQ (Alt+R - on/off)"_s, 0, false, false},
                    {u"StopAutoCQMenu"_s, u"Stop Auto CQ (Alt+R - on/off)"_s, 1, false, false},
                    {u"N2"_s, u"-"_s},
                    {u"TextForAutoCQMenu"_s, u"Text..."_s, 0, false, false},
                    {u"DelayForAutoCQMenu"_s, u"Delay..."_s, 3, false, false},
                });
    ExpectItems(SubMenuOf(m.Items.ESCMenu),
                {
                    {u"ESCCloseWindowMenu"_s, u"ESC - close window"_s},
                    {u"ESCClearSendQueueMenu"_s, u"ESC - only clear send queue"_s},
                });
}

TEST(MainPopupMenus, ClearingAndEscItemsTurnTheirOwnMarkOverOthersLeaveIt) {
    Menus m;
    // These four flip their mark on each trigger, so two triggers bring them back to unchecked.
    for (TMenuItem* item : {m.Items.ClearRXMenu, m.Items.ClearNothingTransmitMenu,
                            m.Items.ESCCloseWindowMenu, m.Items.ESCClearSendQueueMenu}) {
        SCOPED_TRACE(item->objectName().toStdString());
        item->trigger();
        EXPECT_TRUE(item->Checked());
        EXPECT_TRUE(item->isChecked());
        item->trigger();
        EXPECT_FALSE(item->Checked());
        EXPECT_FALSE(item->isChecked());
    }
    // Items whose handler decides keep their mark when chosen.
    for (TMenuItem* item : {m.Items.Short0Menu, m.Items.AutoSendMenu, m.Items.ShowButtonHintMenu,
                            m.Items.NumberStyleItems[0], m.Items.NumberStyleItems[4]}) {
        SCOPED_TRACE(item->objectName().toStdString());
        const bool before = item->Checked();
        item->trigger();
        EXPECT_EQ(item->Checked(), before);
        EXPECT_EQ(item->isChecked(), before);
    }
}

TEST(MainPopupMenus, OneNumberStyleIsCheckedAtATime) {
    Menus m;
    // Each call leaves checked exactly the item whose tag equals the style. The run 3, 9, 0, 3
    // shows the old mark being cleared, and -1 matches no tag, leaving every item unchecked.
    for (const int style : {3, 9, 0, 3, -1}) {
        SCOPED_TRACE(style);
        CheckNumberStyleItem(m.Items, style);
        for (TMenuItem* item : m.Items.NumberStyleItems) {
            EXPECT_EQ(item->Checked(), item->Tag() == style) << item->objectName().toStdString();
            EXPECT_EQ(item->isChecked(), item->Tag() == style) << item->objectName().toStdString();
        }
    }
}

TEST(MainPopupMenus, TheLanguageFileReachesEveryItemUnderTheForm) {
    Menus m;
    TempFolder folder;
    const QString file = QString::fromStdString(folder / "Keymox.lng");
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    // One source=translation pair per CRLF line. ClearRXMenu sits inside a submenu, so its
    // translation shows that nested items are reached too.
    out.write(u"Options=Optionen\r\n\u0421olor for sent text=Farbe gesendet\r\n"
              u"After switch to RX=Nach RX\r\n"_s.toUtf8());
    out.close();
    LoadLanguage(&m.Form, file);
    EXPECT_EQ(m.Items.OptionsMenu->text(), u"Optionen"_s);
    EXPECT_EQ(m.Items.ColorSentTextMenu->text(), u"Farbe gesendet"_s);
    EXPECT_EQ(m.Items.ClearRXMenu->text(), u"Nach RX"_s);
    // The loaded translations stay in a shared list; clearing it keeps later tests on the
    // untranslated captions.
    TranslationList().Clear();
}

} // namespace

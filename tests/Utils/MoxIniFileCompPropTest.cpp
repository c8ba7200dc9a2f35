/*
 * Tests how TMoxIniFile::SaveCompProp and RestoreCompProp turn "Component.Property" paths into
 * entries named "Component_Property", in the section named after the form. The fixture builds a
 * store with an empty file name, a form named "CWForm" and two TPublished components, one nested
 * inside the other, so that the lookup of a name must search below the form's direct children.
 * Stored reads an entry with "-" as the default, which tells an absent entry from an empty one.
 */
#include "Utils/MoxIniFile.h"

#include "Utils/ComponentsUtil.h"
#include "tests/Utils/PublishedFixture.h"

#include <QLocale>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

QStringList Paths(std::initializer_list<const char*> paths) {
    QStringList list;
    for (const char* path : paths)
        list << QString::fromUtf8(path);
    return list;
}

// The main form with a speed box and a few more components.
class CompProp : public ::testing::Test {
protected:
    CompProp() { Form.setObjectName(u"CWForm"_s); }

    QString Stored(const char* ident) {
        return Store.ReadString(u"CWForm"_s, QString::fromUtf8(ident), u"-"_s);
    }

    TMoxIniFile Store{QString()};
    QWidget Form;
    TPublished* SpeedEdit = new TPublished(u"SpeedEdit"_s, &Form);
    // Nested inside another component, as a control on a panel.
    TPublished* TxWindow = new TPublished(u"TxWindow"_s, SpeedEdit);
};

// Both paths are saved, the nested TxWindow included, and restoring them puts back the saved
// values over the changed ones.
TEST_F(CompProp, SavedUnderComponentAndPropertyAndRestored) {
    SpeedEdit->Value = 120;
    TxWindow->Color = clRed;
    Store.SaveCompProp(&Form, Paths({"SpeedEdit.Value", "TxWindow.Color"}));
    EXPECT_EQ(Stored("SpeedEdit_Value"), u"120"_s);
    EXPECT_EQ(Stored("TxWindow_Color"), u"255"_s);
    EXPECT_EQ(Store.Count(), 2);

    SpeedEdit->Value = 30;
    TxWindow->Color = clWhite;
    Store.RestoreCompProp(&Form, Paths({"SpeedEdit.Value", "TxWindow.Color"}));
    EXPECT_EQ(SpeedEdit->Value, 120);
    EXPECT_EQ(TxWindow->Color, clRed);
}

// The component name matches without case, and the key keeps the path's spelling:
// "speededit.Value" is saved as "speededit_Value". A wrongly cased property, an extra part, a
// missing part and an unknown component are each skipped, so one entry is saved. On restore,
// entries written for those paths are ignored.
TEST_F(CompProp, ComponentNamesIgnoreCasePropertyNamesDoNot) {
    SpeedEdit->Value = 120;
    Store.SaveCompProp(&Form, Paths({"speededit.Value", "SpeedEdit.value", "SpeedEdit.Value.X",
                                     "Value", ".Value", "Missing.Value", "SpeedEdit."}));
    EXPECT_EQ(Stored("speededit_Value"), u"120"_s);
    EXPECT_EQ(Store.Count(), 1);

    Store.WriteString(u"CWForm"_s, u"SpeedEdit_value"_s, u"50"_s);
    Store.WriteString(u"CWForm"_s, u"SpeedEdit_Value.X"_s, u"50"_s);
    Store.WriteString(u"CWForm"_s, u"_Value"_s, u"50"_s);
    Store.RestoreCompProp(&Form,
                          Paths({"SpeedEdit.value", "SpeedEdit.Value.X", "Value", ".Value"}));
    EXPECT_EQ(SpeedEdit->Value, 120);
    SpeedEdit->Value = 7;
    Store.RestoreCompProp(&Form, Paths({"speededit.Value"}));
    EXPECT_EQ(SpeedEdit->Value, 120);
}

// OnClick has no text form, so the pass stops there: Caption, which follows it, is neither saved
// nor restored. Later, BoundsRect stops the save in the same way, so the "Other" written earlier
// stays.
TEST_F(CompProp, APropertyWithoutTextFormEndsThePass) {
    SpeedEdit->Value = 120;
    SpeedEdit->Checked = true;
    SpeedEdit->Caption = u"Speed"_s;
    const QStringList paths =
        Paths({"SpeedEdit.Value", "SpeedEdit.Checked", "SpeedEdit.OnClick", "SpeedEdit.Caption"});
    Store.SaveCompProp(&Form, paths);
    EXPECT_EQ(Stored("SpeedEdit_Value"), u"120"_s);
    EXPECT_EQ(Stored("SpeedEdit_Checked"), u"True"_s);
    EXPECT_EQ(Store.Count(), 2);

    Store.WriteString(u"CWForm"_s, u"SpeedEdit_Caption"_s, u"Other"_s);
    SpeedEdit->Value = 0;
    SpeedEdit->Checked = false;
    Store.RestoreCompProp(&Form, paths);
    EXPECT_EQ(SpeedEdit->Value, 120);
    EXPECT_TRUE(SpeedEdit->Checked);
    EXPECT_EQ(SpeedEdit->Caption, u"Speed"_s);

    // A record has no text form either.
    Store.SaveCompProp(&Form, Paths({"SpeedEdit.BoundsRect", "SpeedEdit.Caption"}));
    EXPECT_EQ(Stored("SpeedEdit_Caption"), u"Other"_s);
}

// With no entries at all, Value, Style and PopupMenu keep their values, but Font is reset to a
// default TFont. A Count of 0 shows that a restore adds no entries. Saving then writes an empty
// text for the menu and the default font's text form.
TEST_F(CompProp, AbsentKeysKeepValuesButAFontBecomesTheDefaultFont) {
    SpeedEdit->Value = 120;
    SpeedEdit->Style = Vcl::fsBold;
    TextToFont(u"Tahoma,12,B,0,clRed,204"_s, TxWindow->Font);
    QObject menu;
    TxWindow->PopupMenu = &menu;
    Store.RestoreCompProp(&Form, Paths({"SpeedEdit.Value", "SpeedEdit.Style", "TxWindow.Font",
                                        "TxWindow.PopupMenu"}));
    EXPECT_EQ(SpeedEdit->Value, 120);
    EXPECT_EQ(SpeedEdit->Style, Vcl::fsBold);
    EXPECT_EQ(TxWindow->Font, TFont());
    EXPECT_EQ(TxWindow->PopupMenu, &menu);
    EXPECT_EQ(Store.Count(), 0);

    Store.SaveCompProp(&Form, Paths({"TxWindow.PopupMenu", "TxWindow.Font"}));
    EXPECT_EQ(Stored("TxWindow_PopupMenu"), QString());
    EXPECT_EQ(Stored("TxWindow_Font"), u"MS Sans Serif,8,,0,clWindowText,1"_s);
}

// With the C locale as the default, "1,5" is no number. The unreadable integer "fast" sets Value
// to 0, while the unknown alignment, the ratio and the font with a bad colour keep their values.
// The pass still reaches Caption and restores it.
TEST_F(CompProp, ARefusedValueAffectsOnlyItsOwnPath) {
    QLocale::setDefault(QLocale::c());
    SpeedEdit->Value = 120;
    SpeedEdit->Alignment = TPublished::taCenter;
    SpeedEdit->Ratio = 3.25;
    TxWindow->Font.setName(u"Tahoma"_s);
    const char* stored[][2] = {
        {"SpeedEdit_Value", "fast"}, {"SpeedEdit_Alignment", "middle"},
        {"SpeedEdit_Ratio", "1,5"},  {"TxWindow_Font", "Arial,10,,0,nocolour,1"},
        {"SpeedEdit_Count", "9"},    {"SpeedEdit_Caption", "Speed cpm"},
    };
    for (const auto& [ident, value] : stored)
        Store.WriteString(u"CWForm"_s, QString::fromUtf8(ident), QString::fromUtf8(value));
    Store.RestoreCompProp(&Form, Paths({"SpeedEdit.Value", "SpeedEdit.Alignment", "SpeedEdit.Ratio",
                                        "TxWindow.Font", "SpeedEdit.Count", "SpeedEdit.Caption"}));
    EXPECT_EQ(SpeedEdit->Value, 0);
    EXPECT_EQ(SpeedEdit->Alignment, TPublished::taCenter);
    EXPECT_EQ(SpeedEdit->Ratio, 3.25);
    EXPECT_EQ(TxWindow->Font.Name(), u"Tahoma"_s);
    EXPECT_EQ(SpeedEdit->Caption, u"Speed cpm"_s);
}

// A drop-down list picks the item whose text matches without case ("ttyusb1" gives index 2), and
// falls back to the first item when none matches. A list with no items stays at -1, and an
// editable box takes the stored text as it is. The index is reset to -1 before each restore, so
// any selection comes from the restore.
TEST_F(CompProp, DropDownListSelectsByItemText) {
    auto* list = new TPublishedComboBox(u"CWPortComboBox"_s, &Form);
    list->addItems({u"ttyS0"_s, u"ttyUSB0"_s, u"ttyUSB1"_s});
    auto* empty = new TPublishedComboBox(u"EmptyComboBox"_s, &Form);
    auto* editable = new TPublishedComboBox(u"EditComboBox"_s, &Form);
    editable->setEditable(true);
    editable->addItems({u"ttyS0"_s, u"ttyUSB0"_s});
    const QStringList paths =
        Paths({"CWPortComboBox.Text", "EmptyComboBox.Text", "EditComboBox.Text"});

    const struct {
        const char* stored;
        int index;
        const char* editText;
    } cases[] = {
        {"ttyusb1", 2, "ttyusb1"},
        {"ttyACM0", 0, "ttyACM0"},
        {"ttyUSB0", 1, "ttyUSB0"},
    };
    for (const auto& c : cases) {
        for (const char* ident : {"CWPortComboBox_Text", "EmptyComboBox_Text", "EditComboBox_Text"})
            Store.WriteString(u"CWForm"_s, QString::fromUtf8(ident), QString::fromUtf8(c.stored));
        list->setCurrentIndex(-1);
        Store.RestoreCompProp(&Form, paths);
        EXPECT_EQ(list->currentIndex(), c.index) << c.stored;
        EXPECT_EQ(empty->currentIndex(), -1) << c.stored;
        EXPECT_EQ(editable->currentText(), QString::fromUtf8(c.editText)) << c.stored;
    }

    // Without a stored value a list with no selection gets its first item.
    Store.Clear();
    list->setCurrentIndex(-1);
    Store.RestoreCompProp(&Form, paths);
    EXPECT_EQ(list->currentIndex(), 0);
}

// A form with no object name saves and restores under the section "".
TEST_F(CompProp, AFormWithoutNameUsesTheEmptySection) {
    Form.setObjectName(QString());
    SpeedEdit->Value = 60;
    Store.SaveCompProp(&Form, Paths({"SpeedEdit.Value"}));
    EXPECT_EQ(Store.ReadString(QString(), u"SpeedEdit_Value"_s, u"-"_s), u"60"_s);
    SpeedEdit->Value = 0;
    Store.RestoreCompProp(&Form, Paths({"SpeedEdit.Value"}));
    EXPECT_EQ(SpeedEdit->Value, 60);
}

} // namespace

#include "Utils/MoxIniFile.h"

#include "PublishedFixture.h"
#include "Utils/ComponentsUtil.h"

#include <QLocale>
#include <gtest/gtest.h>

namespace {

QString Q(const char* text) {
    return QString::fromUtf8(text);
}

QStringList Paths(std::initializer_list<const char*> paths) {
    QStringList list;
    for (const char* path : paths)
        list << Q(path);
    return list;
}

// The main form with a speed box and a few more components.
class CompProp : public ::testing::Test {
protected:
    CompProp() { Form.setObjectName(Q("CWForm")); }

    QString Stored(const char* ident) { return Store.ReadString(Q("CWForm"), Q(ident), Q("-")); }

    TMoxIniFile Store{QString()};
    QWidget Form;
    TPublished* SpeedEdit = new TPublished(Q("SpeedEdit"), &Form);
    // Nested inside another component, as a control on a panel.
    TPublished* TxWindow = new TPublished(Q("TxWindow"), SpeedEdit);
};

TEST_F(CompProp, SavedUnderComponentAndPropertyAndRestored) {
    SpeedEdit->Value = 120;
    TxWindow->Color = clRed;
    Store.SaveCompProp(&Form, Paths({"SpeedEdit.Value", "TxWindow.Color"}));
    EXPECT_EQ(Stored("SpeedEdit_Value"), Q("120"));
    EXPECT_EQ(Stored("TxWindow_Color"), Q("255"));
    EXPECT_EQ(Store.Count(), 2);

    SpeedEdit->Value = 30;
    TxWindow->Color = clWhite;
    Store.RestoreCompProp(&Form, Paths({"SpeedEdit.Value", "TxWindow.Color"}));
    EXPECT_EQ(SpeedEdit->Value, 120);
    EXPECT_EQ(TxWindow->Color, clRed);
}

TEST_F(CompProp, ComponentNamesIgnoreCasePropertyNamesDoNot) {
    SpeedEdit->Value = 120;
    Store.SaveCompProp(&Form, Paths({"speededit.Value", "SpeedEdit.value", "SpeedEdit.Value.X",
                                     "Value", ".Value", "Missing.Value", "SpeedEdit."}));
    EXPECT_EQ(Stored("speededit_Value"), Q("120"));
    EXPECT_EQ(Store.Count(), 1);

    Store.WriteString(Q("CWForm"), Q("SpeedEdit_value"), Q("50"));
    Store.WriteString(Q("CWForm"), Q("SpeedEdit_Value.X"), Q("50"));
    Store.WriteString(Q("CWForm"), Q("_Value"), Q("50"));
    Store.RestoreCompProp(&Form,
                          Paths({"SpeedEdit.value", "SpeedEdit.Value.X", "Value", ".Value"}));
    EXPECT_EQ(SpeedEdit->Value, 120);
    SpeedEdit->Value = 7;
    Store.RestoreCompProp(&Form, Paths({"speededit.Value"}));
    EXPECT_EQ(SpeedEdit->Value, 120);
}

TEST_F(CompProp, APropertyWithoutTextFormEndsThePass) {
    SpeedEdit->Value = 120;
    SpeedEdit->Checked = true;
    SpeedEdit->Caption = Q("Speed");
    const QStringList paths =
        Paths({"SpeedEdit.Value", "SpeedEdit.Checked", "SpeedEdit.OnClick", "SpeedEdit.Caption"});
    Store.SaveCompProp(&Form, paths);
    EXPECT_EQ(Stored("SpeedEdit_Value"), Q("120"));
    EXPECT_EQ(Stored("SpeedEdit_Checked"), Q("True"));
    EXPECT_EQ(Store.Count(), 2);

    Store.WriteString(Q("CWForm"), Q("SpeedEdit_Caption"), Q("Other"));
    SpeedEdit->Value = 0;
    SpeedEdit->Checked = false;
    Store.RestoreCompProp(&Form, paths);
    EXPECT_EQ(SpeedEdit->Value, 120);
    EXPECT_TRUE(SpeedEdit->Checked);
    EXPECT_EQ(SpeedEdit->Caption, Q("Speed"));

    // A record has no text form either.
    Store.SaveCompProp(&Form, Paths({"SpeedEdit.BoundsRect", "SpeedEdit.Caption"}));
    EXPECT_EQ(Stored("SpeedEdit_Caption"), Q("Other"));
}

TEST_F(CompProp, AbsentKeysKeepValuesButAFontBecomesTheDefaultFont) {
    SpeedEdit->Value = 120;
    SpeedEdit->Style = Vcl::fsBold;
    TextToFont(Q("Tahoma,12,B,0,clRed,204"), TxWindow->Font);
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
    EXPECT_EQ(Stored("TxWindow_Font"), Q("MS Sans Serif,8,,0,clWindowText,1"));
}

TEST_F(CompProp, ARefusedValueAffectsOnlyItsOwnPath) {
    QLocale::setDefault(QLocale::c());
    SpeedEdit->Value = 120;
    SpeedEdit->Alignment = TPublished::taCenter;
    SpeedEdit->Ratio = 3.25;
    TxWindow->Font.setName(Q("Tahoma"));
    const char* stored[][2] = {
        {"SpeedEdit_Value", "fast"}, {"SpeedEdit_Alignment", "middle"},
        {"SpeedEdit_Ratio", "1,5"},  {"TxWindow_Font", "Arial,10,,0,nocolour,1"},
        {"SpeedEdit_Count", "9"},    {"SpeedEdit_Caption", "Speed cpm"},
    };
    for (const auto& [ident, value] : stored)
        Store.WriteString(Q("CWForm"), Q(ident), Q(value));
    Store.RestoreCompProp(&Form, Paths({"SpeedEdit.Value", "SpeedEdit.Alignment", "SpeedEdit.Ratio",
                                        "TxWindow.Font", "SpeedEdit.Count", "SpeedEdit.Caption"}));
    EXPECT_EQ(SpeedEdit->Value, 0);
    EXPECT_EQ(SpeedEdit->Alignment, TPublished::taCenter);
    EXPECT_EQ(SpeedEdit->Ratio, 3.25);
    EXPECT_EQ(TxWindow->Font.Name(), Q("Tahoma"));
    EXPECT_EQ(SpeedEdit->Caption, Q("Speed cpm"));
}

TEST_F(CompProp, DropDownListSelectsByItemText) {
    auto* list = new TPublishedComboBox(Q("CWPortComboBox"), &Form);
    list->addItems({Q("ttyS0"), Q("ttyUSB0"), Q("ttyUSB1")});
    auto* empty = new TPublishedComboBox(Q("EmptyComboBox"), &Form);
    auto* editable = new TPublishedComboBox(Q("EditComboBox"), &Form);
    editable->setEditable(true);
    editable->addItems({Q("ttyS0"), Q("ttyUSB0")});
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
            Store.WriteString(Q("CWForm"), Q(ident), Q(c.stored));
        list->setCurrentIndex(-1);
        Store.RestoreCompProp(&Form, paths);
        EXPECT_EQ(list->currentIndex(), c.index) << c.stored;
        EXPECT_EQ(empty->currentIndex(), -1) << c.stored;
        EXPECT_EQ(editable->currentText(), Q(c.editText)) << c.stored;
    }

    // Without a stored value a list with no selection gets its first item.
    Store.Clear();
    list->setCurrentIndex(-1);
    Store.RestoreCompProp(&Form, paths);
    EXPECT_EQ(list->currentIndex(), 0);
}

TEST_F(CompProp, AFormWithoutNameUsesTheEmptySection) {
    Form.setObjectName(QString());
    SpeedEdit->Value = 60;
    Store.SaveCompProp(&Form, Paths({"SpeedEdit.Value"}));
    EXPECT_EQ(Store.ReadString(QString(), Q("SpeedEdit_Value"), Q("-")), Q("60"));
    SpeedEdit->Value = 0;
    Store.RestoreCompProp(&Form, Paths({"SpeedEdit.Value"}));
    EXPECT_EQ(SpeedEdit->Value, 60);
}

} // namespace

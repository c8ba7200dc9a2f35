/*
 * Tests the thin controls (spin boxes, panel, menu item, colour button) together with TMoxIniFile.
 * Properties named "Component.Property" are saved under the form's object name, keyed with the dot
 * turned into an underscore, and are restored by the same list. Further tests check that a menu
 * item's check mark is left to its triggered handlers, that a typed number is clamped or refused
 * on Enter, and that clicks on a box's arrows step the value without taking the focus. MainForm
 * rebuilds the main form's layout, so a restored panel height is checked as the layout leaves it.
 */
#include "controls/StdCtrlsMox.h"

#include "controls/ColorButtonMox.h"

#include "Utils/MoxIniFile.h"
#include "tests/support/TempFolder.h"

#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QTest>
#include <QVBoxLayout>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

// The main form's components that keep properties, laid out as on the form.
struct MainForm {
    MainForm() {
        // The form's object name becomes the settings section, and each component's object name
        // becomes the first half of its key.
        Form.setObjectName(u"CWForm"_s);
        auto* layout = new QVBoxLayout(&Form);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        TopPanel->setObjectName(u"TopPanel"_s);
        BottomPanel->setObjectName(u"BottomPanel"_s);
        Rest->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        layout->addWidget(TopPanel);
        layout->addWidget(BottomPanel);
        layout->addWidget(Rest);
        DashLengthEdit->setObjectName(u"DashLengthEdit"_s);
        // These ranges bound what restoring may set; 3.25 and 120 lie inside them.
        DashLengthEdit->setRange(3, 5);
        SpeedEdit->setObjectName(u"SpeedEdit"_s);
        SpeedEdit->setRange(30, 800);
        Short0Menu->setObjectName(u"Short0Menu"_s);
        // The item's parent is the menu and the menu's parent is the form, so Short0Menu sits in
        // the form's object tree under its name.
        Menu->addAction(Short0Menu);
    }

    QWidget Form;
    TsPanel* TopPanel = new TsPanel(&Form);
    TsPanel* BottomPanel = new TsPanel(&Form);
    QWidget* Rest = new QWidget(&Form);
    TsDecimalSpinEdit* DashLengthEdit = new TsDecimalSpinEdit(BottomPanel);
    TsSpinEdit* SpeedEdit = new TsSpinEdit(BottomPanel);
    QMenu* Menu = new QMenu(&Form);
    TMenuItem* Short0Menu = new TMenuItem(Menu);
};

// TxWindow.Font has no component on MainForm, and the file check below expects no line for it.
const QStringList kPaths = {
    u"DashLengthEdit.Value"_s, u"TxWindow.Font"_s,      u"TopPanel.Height"_s,
    u"BottomPanel.Height"_s,   u"Short0Menu.Checked"_s, u"SpeedEdit.Value"_s,
};

TEST(StdCtrlsMox, MainFormPropertiesSurviveTheSettingsFile) {
    TempFolder folder;
    const QString file = QString::fromStdString(folder / "Keymox.ini");
    {
        MainForm main;
        main.DashLengthEdit->setValue(3.25);
        main.SpeedEdit->setValue(120);
        main.TopPanel->SetHeight(84);
        main.BottomPanel->SetHeight(24);
        main.Short0Menu->SetChecked(true);
        TMoxIniFile store(file);
        store.SaveCompProp(&main.Form, kPaths);
    }
    // Every line ends in CR LF, keys join component and property with an underscore, and a checked
    // item is written as True.
    const std::string saved = readBytes(folder / "Keymox.ini");
    for (const char* line :
         {"[CWForm]\r\n", "DashLengthEdit_Value=3.25\r\n", "TopPanel_Height=84\r\n",
          "BottomPanel_Height=24\r\n", "Short0Menu_Checked=True\r\n", "SpeedEdit_Value=120\r\n"})
        EXPECT_NE(saved.find(line), std::string::npos) << line;

    MainForm main;
    TMoxIniFile store(file);
    store.SaveWhenExit = false;
    store.RestoreCompProp(&main.Form, kPaths);
    // Showing the form and processing events lets the layout run, so the heights below are what
    // the layout keeps, not just what was set.
    main.Form.resize(300, 200);
    main.Form.show();
    QApplication::processEvents();
    EXPECT_EQ(main.DashLengthEdit->value(), 3.25);
    EXPECT_EQ(main.SpeedEdit->value(), 120);
    EXPECT_TRUE(main.Short0Menu->isChecked());
    // The restored heights hold inside the form's layout.
    EXPECT_EQ(main.TopPanel->height(), 84);
    EXPECT_EQ(main.BottomPanel->height(), 24);
}

// Every thin control's published properties as "Component.Property" text:
// what the settings file gives is what is saved back.
TEST(StdCtrlsMox, PublishedPropertiesRoundTripAsText) {
    // Each case is written into a store with an empty file name and restored onto the named
    // controls. It is then saved into a second such store and read back; the "-" default would
    // show a key that was never saved.
    QWidget form;
    form.setObjectName(u"CWForm"_s);
    const auto name = [](QObject* component, const QString& Name) {
        component->setObjectName(Name);
    };
    name(new TsSpinEdit(&form), u"Spin"_s);
    name(new TsDecimalSpinEdit(&form), u"Decimal"_s);
    name(new TsPanel(&form), u"Panel"_s);
    name(new TMenuItem(&form), u"Item"_s);
    name(new TColorButtonMox(&form), u"Button"_s);
    const struct {
        const char* path;
        const char* text;
    } cases[] = {
        {"Spin.Value", "42"},      {"Spin.Hint", "Speed"},    {"Spin.Tag", "7"},
        {"Decimal.Value", "3.25"}, {"Decimal.Hint", "Dash"},  {"Decimal.Tag", "-2"},
        {"Panel.Width", "120"},    {"Panel.Height", "84"},    {"Panel.Hint", "Top"},
        {"Panel.Tag", "3"},        {"Item.Caption", "Short"}, {"Item.Checked", "True"},
        {"Item.Hint", "Keys"},     {"Item.Tag", "5"},         {"Button.Caption", "CQ"},
        {"Button.Hint", "Call"},   {"Button.Tag", "9"},
    };
    // This builds the key for a path: "Spin.Value" becomes "Spin_Value", matching the lines
    // checked in the previous test.
    const auto ident = [](const char* path) { return QString::fromUtf8(path).replace(u'.', u'_'); };
    TMoxIniFile given{QString()};
    QStringList paths;
    for (const auto& c : cases) {
        paths << QString::fromUtf8(c.path);
        given.WriteString(u"CWForm"_s, ident(c.path), QString::fromUtf8(c.text));
    }
    given.RestoreCompProp(&form, paths);
    TMoxIniFile saved{QString()};
    saved.SaveCompProp(&form, paths);
    for (const auto& c : cases)
        EXPECT_EQ(saved.ReadString(u"CWForm"_s, ident(c.path), u"-"_s), QString::fromUtf8(c.text))
            << c.path;
}

TEST(StdCtrlsMox, ChoosingAMenuItemLeavesItsCheckMarkToItsHandler) {
    // The item is not checkable as a QAction (checked at the end), so trigger() does not flip the
    // mark. Checked() and isChecked() both report what SetChecked set.
    TMenuItem item;
    int handled = 0;
    // This handler runs inside trigger(), so the mark set beforehand must already show through
    // both getters.
    QObject::connect(&item, &QAction::triggered, [&] {
        ++handled;
        EXPECT_TRUE(item.Checked());
        EXPECT_TRUE(item.isChecked());
    });
    item.SetChecked(true);
    item.trigger();
    EXPECT_EQ(handled, 1);
    EXPECT_TRUE(item.isChecked());

    // A handler that toggles the mark, as the "Short 0" option's does.
    QObject::connect(&item, &QAction::triggered, [&] { item.SetChecked(!item.Checked()); });
    item.trigger();
    EXPECT_FALSE(item.Checked());
    EXPECT_FALSE(item.isChecked());
    EXPECT_FALSE(item.isCheckable());
}

// A number typed into a box and taken with Enter: never a different number than
// the one typed. Beyond the bounds gives the nearest bound, no number (or one
// finer than the box's decimals) leaves the value as it was.
TEST(StdCtrlsMox, NumberBoxesReadWhatWasTyped) {
    struct Box {
        double Min, Max, Value;
        int Decimals; // -1: a box of whole numbers
    };
    // There are four kinds of box: whole numbers, two decimals starting on a fraction, two
    // decimals with whole bounds, and zero decimals on a TsDecimalSpinEdit.
    const Box Speed{30, 800, 100, -1};
    const Box Dash{3, 5, 3.25, 2};
    const Box LetterGap{2, 10, 3, 2};
    const Box TxDelay{0, 1000, 200, 0};
    // Worked cases: "1e3" in the speed box reads as 1000 and is clamped to 800, while "120.5" in a
    // whole box gives 120. "4.567" with two decimals gives 4.56 rather than 4.57, and "x1" or an
    // empty text keeps the starting value.
    const struct {
        Box Kind;
        const char* Typed;
        double Expected;
    } Cases[] = {
        {Speed, "250", 250},   {Speed, "99999", 800},  {Speed, "-5", 30},
        {Speed, "12", 30},     {Speed, "1e3", 800},    {Speed, "abc", 100},
        {Speed, "", 100},      {Speed, "120.5", 120},  {Dash, "4.5", 4.5},
        {Dash, "-5", 3},       {Dash, "99", 5},        {Dash, "x1", 3.25},
        {Dash, "4.567", 4.56}, {LetterGap, "10", 10},  {TxDelay, "1e3", 1000},
        {TxDelay, "5e2", 500}, {TxDelay, "1e5", 1000}, {TxDelay, "-5", 0},
        {TxDelay, "350", 350},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Typed);
        // Owned deletes the box at the end of each case, and Value reads either kind as a double.
        std::unique_ptr<QAbstractSpinBox> Owned;
        std::function<double()> Value;
        if (C.Kind.Decimals < 0) {
            auto* Edit = new TsSpinEdit;
            Edit->setRange(static_cast<int>(C.Kind.Min), static_cast<int>(C.Kind.Max));
            Edit->setValue(static_cast<int>(C.Kind.Value));
            Value = [Edit] { return double(Edit->value()); };
            Owned.reset(Edit);
        } else {
            auto* Edit = new TsDecimalSpinEdit;
            Edit->setDecimals(C.Kind.Decimals);
            Edit->setRange(C.Kind.Min, C.Kind.Max);
            Edit->setValue(C.Kind.Value);
            Value = [Edit] { return Edit->value(); };
            Owned.reset(Edit);
        }
        QLineEdit* Line = Owned->findChild<QLineEdit*>();
        // Selecting all first makes the typed text replace the starting value, and Enter then goes
        // to the box itself, not to its line edit.
        Line->selectAll();
        QTest::keyClicks(Line, QString::fromUtf8(C.Typed));
        QTest::keyClick(Owned.get(), Qt::Key_Return);
        EXPECT_DOUBLE_EQ(Value(), C.Expected);
        // The box shows the number it holds.
        EXPECT_DOUBLE_EQ(QLocale().toDouble(Owned->text()), C.Expected);
    }
}

// A click on a box's arrows steps it and leaves the focus in the editor; a
// click on its number gives it the focus, to type a number.
TEST(StdCtrlsMox, TheArrowsLeaveTheFocusWhereItWas) {
    QWidget Form;
    auto* Editor = new QLineEdit(&Form);
    Editor->setGeometry(0, 0, 100, 21);
    auto* Speed = new TsSpinEdit(&Form);
    Speed->setRange(30, 800);
    Speed->setSingleStep(5);
    Speed->setValue(100);
    Speed->setGeometry(0, 30, 80, 24);
    auto* Ratio = new TsDecimalSpinEdit(&Form);
    Ratio->setGeometry(0, 60, 80, 24);
    Form.resize(120, 100);
    Form.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&Form));
    // The editor takes the focus first. A click 4 pixels in from each box's top right corner lands
    // on its up arrow.
    Editor->setFocus();
    for (QAbstractSpinBox* Box : std::initializer_list<QAbstractSpinBox*>{Speed, Ratio}) {
        QTest::mouseClick(Box, Qt::LeftButton, {}, QPoint(Box->width() - 4, 4));
        EXPECT_TRUE(Editor->hasFocus());
    }
    // Only Speed is checked: 100 plus its single step of 5.
    EXPECT_EQ(Speed->value(), 105);
    // A click on the number area, the inner line edit, does take the focus.
    QTest::mouseClick(Speed->findChild<QLineEdit*>(), Qt::LeftButton, {}, QPoint(4, 8));
    EXPECT_TRUE(Speed->hasFocus());
}

} // namespace

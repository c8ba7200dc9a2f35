#include "controls/StdCtrlsMox.h"

#include "Utils/MoxIniFile.h"
#include "tests/support/TempFolder.h"

#include <QApplication>
#include <QMenu>
#include <QVBoxLayout>
#include <gtest/gtest.h>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

// The main form's components that keep properties, laid out as on the form.
struct MainForm {
    MainForm() {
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
        DashLengthEdit->setRange(3, 5);
        SpeedEdit->setObjectName(u"SpeedEdit"_s);
        SpeedEdit->setRange(30, 800);
        Short0Menu->setObjectName(u"Short0Menu"_s);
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
    const std::string saved = readBytes(folder / "Keymox.ini");
    for (const char* line :
         {"[CWForm]\r\n", "DashLengthEdit_Value=3.25\r\n", "TopPanel_Height=84\r\n",
          "BottomPanel_Height=24\r\n", "Short0Menu_Checked=True\r\n", "SpeedEdit_Value=120\r\n"})
        EXPECT_NE(saved.find(line), std::string::npos) << line;

    MainForm main;
    TMoxIniFile store(file);
    store.SaveWhenExit = false;
    store.RestoreCompProp(&main.Form, kPaths);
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

TEST(StdCtrlsMox, ChoosingAMenuItemLeavesItsCheckMarkToItsHandler) {
    TMenuItem item;
    int handled = 0;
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

} // namespace

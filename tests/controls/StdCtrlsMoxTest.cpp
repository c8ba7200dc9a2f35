#include "controls/StdCtrlsMox.h"

#include "../Utils/TempFolder.h"
#include "Utils/MoxIniFile.h"

#include <QApplication>
#include <QMenu>
#include <QVBoxLayout>
#include <gtest/gtest.h>
#include <memory>

namespace {

QString Q(const char* text) {
    return QString::fromUtf8(text);
}

// The main form's components that keep properties, laid out as on the form.
struct MainForm {
    MainForm() {
        Form.setObjectName(Q("CWForm"));
        auto* layout = new QVBoxLayout(&Form);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        TopPanel->setObjectName(Q("TopPanel"));
        BottomPanel->setObjectName(Q("BottomPanel"));
        Rest->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        layout->addWidget(TopPanel);
        layout->addWidget(BottomPanel);
        layout->addWidget(Rest);
        DashLengthEdit->setObjectName(Q("DashLengthEdit"));
        DashLengthEdit->setRange(3, 5);
        SpeedEdit->setObjectName(Q("SpeedEdit"));
        SpeedEdit->setRange(30, 800);
        Short0Menu->setObjectName(Q("Short0Menu"));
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
    Q("DashLengthEdit.Value"), Q("TxWindow.Font"),      Q("TopPanel.Height"),
    Q("BottomPanel.Height"),   Q("Short0Menu.Checked"), Q("SpeedEdit.Value"),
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

// The macro editor for F1 drawn by a real X server, kept as a test artefact
// (artifacts/macros_setup_f1.png) so that a person can see what the operator sees.
#include "keyboard/forms/MacrosSetupForm.h"
#include "tests/support/QtScreenshot.h"

#include "Utils/MoxIniFile.h"
#include "tests/support/TempFolder.h"

#include <QApplication>
#include <QDir>
#include <QListWidget>
#include <QScreen>
#include <QTest>
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace {

TEST(MacrosSetupScreenshot, EditorForF1) {
    ASSERT_EQ(QGuiApplication::platformName(), u"xcb"_s);

    TempFolder Folder;
    TMoxIniFile Ini(QString::fromStdString(Folder / "Keymox.ini"));
    const QString Section = u"CWMacros"_s;
    Ini.WriteString(Section, u"F1"_s, u"[TX]CQ CQ DE X[LF]CQ CQ DE X K[RX]"_s);
    Ini.WriteString(Section, u"F1Caption"_s, u"CQ"_s);
    Ini.WriteColor(Section, u"F1Color"_s, 0xA0F0A0);
    Ini.WriteString(Section, u"F1Font"_s, u"DejaVu Sans,9,B,0,clNavy,1"_s);

    auto* Form = new TMacrosSetupForm(nullptr, Ini, Section, u"F1"_s, QString());
    const std::unique_ptr<TMacrosSetupForm> Owned(Form);
    Form->setAttribute(Qt::WA_DeleteOnClose, false);
    Form->show();
    Form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(Form));
    Form->MacrosListBox->setCurrentRow(4);

    const ScreenPicture Picture = GrabFromScreen(*Form);
    ASSERT_TRUE(SaveArtifact(Picture.Shown, u"macros_setup_f1.png"_s));
    EXPECT_TRUE(Picture.Same) << "the screen differs from the drawing";
}

} // namespace

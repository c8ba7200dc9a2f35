// Draws the type window on a real X server, part of its text sent and
// recoloured, and keeps the picture as a test artefact
// (artifacts/type_form.png).
#include "keyboard/forms/TypeForm.h"
#include "tests/support/QtScreenshot.h"

#include "Utils/MoxIniFile.h"
#include "controls/EditMox.h"
#include "tests/support/TempFolder.h"

#include <QDir>
#include <QGuiApplication>
#include <QScreen>
#include <QTest>
#include <gtest/gtest.h>

#include <cstdlib>

using namespace Qt::Literals::StringLiterals;

namespace {

// StandInHost satisfies TTypeFormHost with hooks that do nothing; only FormIniFile matters,
// returning the temporary ini so the form reads its speed and position from it.
class StandInHost : public TTypeFormHost {
public:
    explicit StandInHost(TMoxIniFile& Ini) : Ini(Ini) {}
    TMoxIniFile& FormIniFile() override { return Ini; }
    void SetTxPosition(int) override {}
    void SetTxOn(bool) override {}
    void Typed() override {}
    void SendSpeed(int) override {}
    void SetCurrentSendWindow(TEditMox*, TsSpinEdit*) override {}
    TMoxIniFile& Ini;
};

TEST(TypeFormScreenshot, PartlySentText) {
    // The picture is compared against the real screen, so the test needs the X server platform
    // "xcb" and stops on any other.
    ASSERT_EQ(QGuiApplication::platformName(), u"xcb"_s);

    TempFolder Folder;
    TMoxIniFile Ini(QString::fromStdString(Folder / "Keymox.ini"));
    // Written before the form is built, since the form reads its state from section "TypeForm"
    // when it is constructed.
    Ini.WriteInteger(u"TypeForm"_s, u"SpeedEdit_Value"_s, 120);
    Ini.WriteInteger(u"TypeForm"_s, u"Left"_s, 0);
    Ini.WriteInteger(u"TypeForm"_s, u"Top"_s, 0);
    StandInHost Host(Ini);
    TTypeForm Form(Host);
    Form.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&Form));
    Form.TxWindow->SetText(u"TEST DE DL1ABC UR RST 599 599 BK"_s);
    // The first two words are sent.
    const int Sent = 8;
    // "TEST DE " is 8 characters, so positions 0 to 7 of the first line are marked sent and drawn
    // gray on white.
    Form.TxWindow->SetReadOnlyPos(Sent);
    Form.TxWindow->SetFontXY(0, 0, Sent - 1, 0, clGray, clWhite, {});

    const ScreenPicture Picture = GrabFromScreen(Form);
    ASSERT_TRUE(SaveArtifact(Picture.Shown, u"type_form.png"_s));
    EXPECT_TRUE(Picture.Same) << "the screen differs from the drawing";
}

} // namespace

// The main window at its defaults, drawn by a real X server and kept as a
// test artefact (artifacts/main_window.png), so that a person can see what
// the operator sees at a first start; and with its third row of macro buttons
// hidden and the letter gap at its largest (artifacts/main_window_two_rows.png);
// and started on panel heights out of range in the settings file, as it keeps
// them (artifacts/main_window_stored_panels.png); and started on a window
// height too low for the panels, as it grows
// (artifacts/main_window_stored_low.png).
#include "CWFormFixture.h"
#include "tests/support/QtScreenshot.h"

#include "controls/EditMox.h"
#include "controls/StdCtrlsMox.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>

using namespace Qt::Literals::StringLiterals;

TEST_F(CWFormTest, MainWindowAtItsDefaults) {
    ASSERT_EQ(QGuiApplication::platformName(), u"xcb"_s);
    PutKeymoxd();
    Create();
    ASSERT_TRUE(ShowActiveAtTopLeft(*Form));

    const ScreenPicture Picture = GrabFromScreen(*Form);
    ASSERT_TRUE(SaveArtifact(Picture.Shown, u"main_window.png"_s));
    EXPECT_TRUE(Picture.Same) << "the screen differs from the drawing";
}

TEST_F(CWFormTest, MainWindowWithTheThirdRowHidden) {
    ASSERT_EQ(QGuiApplication::platformName(), u"xcb"_s);
    PutKeymoxd();
    Create();
    ASSERT_TRUE(ShowActiveAtTopLeft(*Form));
    Form->findChild<TMenuItem*>(u"ShowThridButtonsLineMenu"_s)->trigger();
    // The letter gap at its largest shows whole.
    Form->LetterDelayEdit->setValue(10);
    // Laid out anew, as the event loop does.
    QCoreApplication::processEvents();

    const ScreenPicture Picture = GrabFromScreen(*Form);
    ASSERT_TRUE(SaveArtifact(Picture.Shown, u"main_window_two_rows.png"_s));
    EXPECT_TRUE(Picture.Same) << "the screen differs from the drawing";
}

namespace {

class CWFormStored : public CWFormTest {
protected:
    // The main window started on stored settings, with Text in its send
    // window, kept as the artefact Name.
    void ShowStartedOn(const std::string& Settings, const QString& Text, const QString& Name) {
        ASSERT_EQ(QGuiApplication::platformName(), u"xcb"_s);
        PutKeymoxd();
        writeBytes(Folder / "Keymox.ini", Settings);
        Create();
        ASSERT_TRUE(ShowActiveAtTopLeft(*Form));
        Form->TxWindow->SetText(Text);
        QCoreApplication::processEvents();

        const ScreenPicture Picture = GrabFromScreen(*Form);
        ASSERT_TRUE(SaveArtifact(Picture.Shown, Name));
        EXPECT_TRUE(Picture.Same) << "the screen differs from the drawing";
    }
};

} // namespace

TEST_F(CWFormStored, MainWindowStartedOnPanelHeightsOutOfRange) {
    ShowStartedOn("[CWForm]\r\nTopPanel_Height=-50\r\nBottomPanel_Height=5000\r\n",
                  u"CQ CQ DE TEST TEST K\nSECOND LINE\nTHIRD LINE"_s,
                  u"main_window_stored_panels.png"_s);
}

TEST_F(CWFormStored, MainWindowStartedTooLow) {
    ShowStartedOn("[CWForm]\r\nHeight=60\r\n",
                  u"CQ CQ DE TEST TEST K\nSECOND LINE\nTHIRD LINE\nFOURTH LINE"_s,
                  u"main_window_stored_low.png"_s);
}

// The main window with Ctrl held: the macro buttons show the Ctrl layer's
// captions, colours and fonts. Drawn by a real X server and kept as a test
// artefact (artifacts/main_window_ctrl_layer.png).
#include "CWFormFixture.h"
#include "tests/support/QtScreenshot.h"

#include "Utils/KeyState.h"
#include "controls/ColorButtonMox.h"

#include <QGuiApplication>
#include <QScreen>

using namespace Qt::Literals::StringLiterals;

namespace {

// Left Ctrl held, whatever the X server's keyboard says.
class CtrlHeld : public TKeyStateSource {
public:
    bool IsDown(int VirtualKey) const override { return VirtualKey == VK_LCONTROL; }
};

} // namespace

TEST_F(CWFormTest, MainWindowWithTheCtrlLayer) {
    ASSERT_EQ(QGuiApplication::platformName(), u"xcb"_s);
    {
        TMoxIniFile Ini(QString::fromStdString(Folder / "Keymox.ini"));
        const QString Section = u"CWMacros"_s;
        const struct {
            int Key;
            const char* Caption;
            TColor Color;
            const char* Font;
        } Keys[] = {
            {1, "CQ", 0xA0F0A0, "DejaVu Sans,8,B,0,clNavy,1"},
            {2, "QRZ?", 0xF0D0A0, ""},
            {3, "5NN TU", 0xA0E0FF, "DejaVu Sans,8,I,0,clMaroon,1"},
            {4, "TU 73", clBtnFace, ""},
            {6, "AGN?", 0xC0C0FF, "DejaVu Sans,8,,0,clRed,1"},
            {9, "TEST", 0xFFE0C0, "DejaVu Sans,8,BU,0,clBlack,1"},
        };
        for (const auto& K : Keys) {
            const QString Key = u"F%1"_s.arg(K.Key);
            Ini.WriteString(Section, Key + u"CaptionCTRL"_s, QString::fromUtf8(K.Caption));
            Ini.WriteColor(Section, Key + u"ColorCTRL"_s, K.Color);
            if (*K.Font != 0)
                Ini.WriteString(Section, Key + u"FontCTRL"_s, QString::fromUtf8(K.Font));
        }
        Ini.SaveIniFile();
    }
    SetKeyStateSource(std::make_shared<CtrlHeld>());
    PutKeymoxd();
    Create();
    ASSERT_TRUE(ShowActiveAtTopLeft(*Form));
    ASSERT_TRUE(QTest::qWaitFor([&] { return Form->Button1->Caption() == u"CQ"_s; }, 5000));

    const ScreenPicture Picture = GrabFromScreen(*Form);
    SetKeyStateSource(nullptr);

    ASSERT_TRUE(SaveArtifact(Picture.Shown, u"main_window_ctrl_layer.png"_s));
    EXPECT_TRUE(Picture.Same) << "the screen differs from the drawing";
}

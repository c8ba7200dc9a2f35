/*
 * Tests the function-key macro store and the shift-state mask that picks its layer. GetShiftState
 * reads the keys down from whatever TKeyStateSource is installed, and GetShiftStatePrefix turns a
 * mask into the layer suffix added to each value name. Macro text, caption, colour and font are
 * written to and read from a settings section under names built from the key, the kind of value
 * and that suffix. Line breaks are stored as [LF], and text after the first [RX] is cut on both
 * read and write with a warning. Each store test runs on a fresh file in a temporary folder, with
 * shown messages captured.
 */
#include "keyboard/core/FunctionalKeys.h"

#include "Utils/KeyState.h"
#include "Utils/MoxIniFile.h"
#include "tests/support/MessageLog.h"
#include "tests/support/TempFolder.h"

#include <QPlainTextEdit>
#include <gtest/gtest.h>

#include <initializer_list>
#include <set>

namespace {

const QString Section = QStringLiteral("CWMacros");

// Reports exactly the keys it is given as down.
class FakeKeys : public TKeyStateSource {
public:
    // The keys are copied into a set, so repeated codes count once.
    explicit FakeKeys(std::initializer_list<int> down) : down_(down) {}
    // A key is down exactly when it was passed to the constructor.
    bool IsDown(int virtualKey) const override { return down_.count(virtualKey) != 0; }

private:
    std::set<int> down_;
};

// A settings store on a file of its own that is not there yet.
class MacroStoreTest : public ::testing::Test {
protected:
    QString iniPath() const { return QString::fromStdString(dir / "Keymox.ini"); }

    TempFolder dir;
    // Declared after dir, so the folder exists when the store takes its path. Members are built in
    // declaration order.
    TMoxIniFile ini{iniPath()};
    // Captures the messages the code under test shows; each test checks them.
    MessageLog log;
};

} // namespace

// Ctrl outranks Alt and Alt outranks Shift in the prefix: all six keys give CTRL, and left Alt
// with right Shift gives ALT. Mouse buttons count only when withMouse is true: right button alone
// gives 0 without it, and with left Ctrl it gives 0xA03.
TEST(MacroShiftState, MaskAndLayerFromTheKeysDown) {
    const struct {
        std::initializer_list<int> down;
        bool withMouse;
        std::int32_t mask;
        const char* prefix;
    } cases[] = {
        {{}, true, 0, ""},
        {{VK_LCONTROL, VK_RSHIFT}, false, 0x143, "CTRL"},
        {{VK_RMENU}, false, 0x28, "ALT"},
        {{VK_LSHIFT}, false, 0xC0, "SHIFT"},
        {{VK_LMENU, VK_RSHIFT}, false, 0x158, "ALT"},
        {{VK_LCONTROL, VK_RCONTROL, VK_LMENU, VK_RMENU, VK_LSHIFT, VK_RSHIFT},
         false,
         0x1FF,
         "CTRL"},
        {{VK_RBUTTON}, false, 0, ""},
        {{VK_LCONTROL, VK_RBUTTON}, true, 0xA03, "CTRL"},
        {{VK_LBUTTON, VK_MBUTTON}, true, 0x1600, ""},
        // The generic codes are no keys of their own: only left and right count.
        {{VK_CONTROL, VK_MENU, VK_SHIFT}, true, 0, ""},
    };
    for (const auto& c : cases) {
        // Each case installs its own fake, so no key state carries over between cases.
        SetKeyStateSource(std::make_shared<FakeKeys>(c.down));
        const std::int32_t mask = GetShiftState(c.withMouse);
        EXPECT_EQ(mask, c.mask) << std::hex << c.mask;
        EXPECT_EQ(GetShiftStatePrefix(mask), QString::fromUtf8(c.prefix)) << std::hex << c.mask;
    }
    // Removes the fake so it does not outlive this test.
    SetKeyStateSource(nullptr);
}

// Each layer writes four values named key, key plus Caption, Color or Font, each followed by the
// layer suffix. With F1 and Ctrl set, for example, they are F1CTRL, F1CaptionCTRL, F1ColorCTRL and
// F1FontCTRL.
TEST_F(MacroStoreTest, EachLayerHasItsOwnValueNames) {
    const struct {
        std::int32_t mask;
        const char* suffix;
    } layers[] = {
        {0, ""},
        {ShiftStateCtrl | ShiftStateLeftCtrl | ShiftStateAlt, "CTRL"},
        {ShiftStateAlt | ShiftStateRightAlt | ShiftStateShift, "ALT"},
        {ShiftStateShift, "SHIFT"},
    };
    QPlainTextEdit editor;
    for (const auto& layer : layers) {
        const QString suffix = QString::fromUtf8(layer.suffix);
        editor.setPlainText(QStringLiteral("CQ ") + suffix);
        WriteMacros(ini, Section, QStringLiteral("F1"), editor, layer.mask);
        WriteMacrosCaption(ini, Section, QStringLiteral("F1"), QStringLiteral("Cap") + suffix,
                           layer.mask);
        WriteMacrosColor(ini, Section, QStringLiteral("F1"), clRed, layer.mask);
        TFont font;
        font.setSize(10);
        WriteMacrosFont(ini, Section, QStringLiteral("F1"), font, layer.mask);

        EXPECT_EQ(ini.ReadString(Section, QStringLiteral("F1") + suffix, {}),
                  QStringLiteral("CQ ") + suffix);
        EXPECT_EQ(ini.ReadString(Section, QStringLiteral("F1Caption") + suffix, {}),
                  QStringLiteral("Cap") + suffix);
        EXPECT_EQ(ini.ReadString(Section, QStringLiteral("F1Color") + suffix, {}),
                  QStringLiteral("clRed"));
        // A TFont with only its size set is stored as a string starting with the name MS Sans.
        EXPECT_TRUE(
            ini.ReadString(Section, QStringLiteral("F1Font") + suffix, {}).startsWith(u"MS Sans"))
            << layer.suffix;
    }
    // Four layers of four values, nothing else; mouse bits pick no layer.
    EXPECT_EQ(ini.Count(), 16);
    QString text;
    // The mouse and right-button bits alone pick the unsuffixed layer, so the first layer's text
    // comes back.
    ReadMacros(ini, Section, QStringLiteral("F1"), text, ShiftStateMouse | ShiftStateRightButton);
    EXPECT_EQ(text, QStringLiteral("CQ "));
    EXPECT_TRUE(log.shown.empty());
}

// An absent key overwrites the outputs with defaults: text becomes empty, the caption the given
// fallback, and the colour 0xFF00000F. The font becomes MS Sans Serif 8, plain and black, and the
// editor is cleared. None of this shows a message.
TEST_F(MacroStoreTest, KeyNeverStoredGivesTheDefaults) {
    QString text = QStringLiteral("old"), caption;
    ReadMacros(ini, Section, QStringLiteral("F7"), text, 0);
    EXPECT_EQ(text, QString());
    ReadMacrosCaption(ini, Section, QStringLiteral("F7"), caption, QStringLiteral("F7"),
                      ShiftStateAlt);
    EXPECT_EQ(caption, QStringLiteral("F7"));
    EXPECT_EQ(ReadMacrosColor(ini, Section, QStringLiteral("F7"), 0),
              static_cast<TColor>(0xFF00000F));

    TFont font;
    font.setName(QStringLiteral("Courier New"));
    font.setSize(14);
    font.setStyle(Vcl::fsBold);
    font.Color = clRed;
    ReadMacrosFont(ini, Section, QStringLiteral("F7"), font, ShiftStateShift);
    EXPECT_EQ(font.Name(), QStringLiteral("MS Sans Serif"));
    EXPECT_EQ(font.Size(), 8);
    EXPECT_EQ(font.Style(), Vcl::TFontStyles());
    EXPECT_EQ(font.Color, clBlack);

    QPlainTextEdit editor;
    editor.setPlainText(QStringLiteral("old"));
    ReadMacrosToStrings(ini, Section, QStringLiteral("F7"), editor, 0);
    EXPECT_EQ(editor.toPlainText(), QString());
    EXPECT_TRUE(log.shown.empty());
}

// On read, [LF] becomes a line break and everything after the first [RX], matched in any letter
// case, is dropped with one warning. [Rx:C] is a different macro and is kept, and the stored value
// itself stays unchanged.
TEST_F(MacroStoreTest, ReadingIntoTheEditorCutsAfterRx) {
    const struct {
        const char* stored;
        const char* shown;
        bool warned;
    } cases[] = {
        {"CQ CQ[LF]DE X [RX]", "CQ CQ\nDE X [RX]", false},
        {"CQ [RX] TU", "CQ [RX]", true},
        {"CQ [RX][LF]", "CQ [RX]", true},
        {"[RX][LF]TU [RX]", "[RX]", true},
        {"CQ [rx] TU", "CQ [rx]", true},
        {"CQ [Rx:C] TU", "CQ [Rx:C] TU", false},
        {"CQ[LF][LF]TEST[LF]", "CQ\n\nTEST\n", false},
    };
    for (const auto& c : cases) {
        const QString stored = QString::fromUtf8(c.stored);
        ini.WriteString(Section, QStringLiteral("F2"), stored);
        log.shown.clear();
        QPlainTextEdit editor;
        ReadMacrosToStrings(ini, Section, QStringLiteral("F2"), editor, 0);
        EXPECT_EQ(editor.toPlainText(), QString::fromUtf8(c.shown)) << c.stored;
        // One warning when text was cut, none otherwise.
        EXPECT_EQ(log.shown.size(), c.warned ? 1u : 0u) << c.stored;
        // The stored value is left as it was.
        EXPECT_EQ(ini.ReadString(Section, QStringLiteral("F2"), {}), stored);
    }
}

// On write, line breaks become [LF] and the same cut after [RX] applies, both to the stored value
// and to the editor. The absent default shows that an empty editor still writes an empty value
// under F3CTRL.
TEST_F(MacroStoreTest, WritingCutsAfterRxInTheStoreAndTheEditor) {
    const struct {
        const char* lines;
        const char* stored;
        bool warned;
    } cases[] = {
        {"CQ\nDE X [RX]", "CQ[LF]DE X [RX]", false},
        {"CQ [RX]\nTU", "CQ [RX]", true},
        {"CQ [RX]\n", "CQ [RX]", true}, // a line break after [RX] is text after it
        {"CQ\n\nTEST", "CQ[LF][LF]TEST", false},
        {"", "", false},
    };
    for (const auto& c : cases) {
        log.shown.clear();
        QPlainTextEdit editor;
        editor.setPlainText(QString::fromUtf8(c.lines));
        WriteMacros(ini, Section, QStringLiteral("F3"), editor, ShiftStateCtrl);
        EXPECT_EQ(ini.ReadString(Section, QStringLiteral("F3CTRL"), QStringLiteral("absent")),
                  QString::fromUtf8(c.stored))
            << c.lines;
        // The editor keeps its lines, less the cut.
        EXPECT_EQ(editor.toPlainText(),
                  QString::fromUtf8(c.stored).replace(QStringLiteral("[LF]"), QStringLiteral("\n")))
            << c.lines;
        // ASSERT keeps the message checks below from reading past an empty log.
        ASSERT_EQ(log.shown.size(), c.warned ? 1u : 0u) << c.lines;
        if (c.warned) {
            EXPECT_EQ(log.shown[0].text, "All text after macros [RX] was deleted!");
            EXPECT_EQ(log.shown[0].caption, "Warning!");
            EXPECT_EQ(log.shown[0].flags, platform::MB_OK);
        }
    }
}

// All four values of one layer round-trip through a saved file, Cyrillic text included. The font's
// name, size, bold and italic style and colour all come back equal.
TEST_F(MacroStoreTest, ValuesSurviveTheSettingsFile) {
    TFont font;
    font.setName(QStringLiteral("DejaVu Sans"));
    font.setSize(11);
    font.setStyle(Vcl::fsBold | Vcl::fsItalic);
    font.Color = static_cast<TColor>(0x123456);
    const TColor colour = static_cast<TColor>(0x00A0B0C0);
    {
        QPlainTextEdit editor;
        editor.setPlainText(QStringLiteral("CQ CQ ДЕ X\n[SETSPEED:120]TEST [RX]"));
        WriteMacros(ini, Section, QStringLiteral("F12"), editor, ShiftStateAlt);
        WriteMacrosCaption(ini, Section, QStringLiteral("F12"), QStringLiteral("Тест CQ"),
                           ShiftStateAlt);
        WriteMacrosColor(ini, Section, QStringLiteral("F12"), colour, ShiftStateAlt);
        WriteMacrosFont(ini, Section, QStringLiteral("F12"), font, ShiftStateAlt);
        // Saved before a second store is opened on the same path.
        ini.SaveIniFile();
    }

    const TMoxIniFile reread(iniPath());
    QString text, caption;
    ReadMacros(reread, Section, QStringLiteral("F12"), text, ShiftStateAlt);
    EXPECT_EQ(text, QStringLiteral("CQ CQ ДЕ X[LF][SETSPEED:120]TEST [RX]"));
    QPlainTextEdit editor;
    ReadMacrosToStrings(reread, Section, QStringLiteral("F12"), editor, ShiftStateAlt);
    EXPECT_EQ(editor.toPlainText(), QStringLiteral("CQ CQ ДЕ X\n[SETSPEED:120]TEST [RX]"));
    ReadMacrosCaption(reread, Section, QStringLiteral("F12"), caption, QStringLiteral("F12"),
                      ShiftStateAlt);
    EXPECT_EQ(caption, QStringLiteral("Тест CQ"));
    EXPECT_EQ(ReadMacrosColor(reread, Section, QStringLiteral("F12"), ShiftStateAlt), colour);
    TFont readFont;
    ReadMacrosFont(reread, Section, QStringLiteral("F12"), readFont, ShiftStateAlt);
    EXPECT_EQ(readFont, font);
    // The other layers of the key are still empty.
    ReadMacros(reread, Section, QStringLiteral("F12"), text, 0);
    // Writing the Alt layer left the unsuffixed layer of F12 empty.
    EXPECT_EQ(text, QString());
    EXPECT_TRUE(log.shown.empty());
}

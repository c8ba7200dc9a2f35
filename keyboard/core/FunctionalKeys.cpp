/*
 * Reads and writes each macro key's text, caption, colour and font in the settings store, under a
 * value name built from the key, the kind of value and the layer prefix of a modifier mask. The
 * mask comes from polling key states, and its layer is chosen with Ctrl ahead of Alt and Alt ahead
 * of Shift. Text passes through two conversions: "[LF]" marks become line breaks on reading and go
 * back on writing, and anything after the first "[RX]" is cut with a warning box.
 */
#include "keyboard/core/FunctionalKeys.h"

#include "Utils/KeyState.h"
#include "Utils/MoxIniFile.h"
#include "keyboard/core/KeymoxIni.h"
#include "platform/MessageBox.h"

namespace {

const QString LineBreakMark = QStringLiteral("[LF]");
const QString RxMacro = QStringLiteral("[RX]");

// The keys and buttons of the mask with the bits each sets when down.
struct TMaskKey {
    int VirtualKey;
    std::int32_t Bits;
};

// For example, right Alt down gives 0x8 | 0x20 = 0x28, and with left Ctrl down as well the mask is
// 0x28 | 0x1 | 0x2 = 0x2B.
constexpr TMaskKey ModifierKeys[] = {
    {VK_LCONTROL, ShiftStateCtrl | ShiftStateLeftCtrl},
    {VK_RCONTROL, ShiftStateCtrl | ShiftStateRightCtrl},
    {VK_LMENU, ShiftStateAlt | ShiftStateLeftAlt},
    {VK_RMENU, ShiftStateAlt | ShiftStateRightAlt},
    {VK_LSHIFT, ShiftStateShift | ShiftStateLeftShift},
    {VK_RSHIFT, ShiftStateShift | ShiftStateRightShift},
};

constexpr TMaskKey MouseButtons[] = {
    {VK_LBUTTON, ShiftStateMouse | ShiftStateLeftButton},
    {VK_RBUTTON, ShiftStateMouse | ShiftStateRightButton},
    {VK_MBUTTON, ShiftStateMouse | ShiftStateMiddleButton},
};

template <std::size_t N> std::int32_t bitsDown(const TMaskKey (&keys)[N]) {
    std::int32_t mask = 0;
    for (const TMaskKey& key : keys)
        if (GetKeyState(key.VirtualKey) < 0)
            mask |= key.Bits;
    return mask;
}

QString valueName(const QString& Key, QStringView Kind, std::int32_t ShiftState) {
    return KeymoxIni::MacroValueName(Key, Kind, GetShiftStatePrefix(ShiftState));
}

// Cuts Text right after its first "[RX]", in any letter case as the send
// thread reads it, when anything follows it (a line break too) and tells the
// user; true when it did.
bool cutAfterRx(QString& Text) {
    const qsizetype rx = Text.indexOf(RxMacro, 0, Qt::CaseInsensitive);
    // "CQ [RX]" has size 7 with "[RX]" at 3, and 3 + 4 = 7, so nothing follows and nothing is cut.
    // "CQ [RX] K" has size 9 and is cut back to 7 characters.
    if (rx < 0 || rx + RxMacro.size() >= Text.size())
        return false;
    Text.truncate(rx + RxMacro.size());
    // The box appears on every cut, both when reading for the editor and when writing.
    platform::MessageBox("All text after macros [RX] was deleted!", "Warning!", platform::MB_OK);
    return true;
}

} // namespace

std::int32_t GetShiftState(bool WithMouse) {
    return bitsDown(ModifierKeys) | (WithMouse ? bitsDown(MouseButtons) : 0);
}

QString GetShiftStatePrefix(std::int32_t ShiftState) {
    const auto& Layers = KeymoxIni::MacroLayers;
    // Ctrl wins over Alt and Alt wins over Shift, so a mask of 0x48 (Alt and Shift) picks
    // Layers[2].
    if ((ShiftState & ShiftStateCtrl) != 0)
        return Layers[1].toString();
    if ((ShiftState & ShiftStateAlt) != 0)
        return Layers[2].toString();
    if ((ShiftState & ShiftStateShift) != 0)
        return Layers[3].toString();
    return Layers[0].toString();
}

const TFont& DefaultMacrosFont() {
    // Built once, on first use. Only the colour is set here; every other field keeps TFont's own
    // default.
    static const TFont font = [] {
        TFont value;
        value.Color = clBlack;
        return value;
    }();
    return font;
}

void ReadMacros(const TMoxIniFile& Ini, const QString& Section, const QString& Key, QString& Text,
                std::int32_t ShiftState) {
    Text = Ini.ReadString(Section, valueName(Key, KeymoxIni::MacroTextKind, ShiftState), QString());
}

QString ReadMacrosLines(const TMoxIniFile& Ini, const QString& Section, const QString& Key,
                        std::int32_t ShiftState) {
    QString text;
    ReadMacros(Ini, Section, Key, text, ShiftState);
    // The cut works only on the local copy, so the stored text keeps what follows "[RX]" until it
    // is written again.
    cutAfterRx(text);
    // The mark is matched in its exact case, unlike "[RX]".
    return text.replace(LineBreakMark, QStringLiteral("\n"));
}

void ReadMacrosCaption(const TMoxIniFile& Ini, const QString& Section, const QString& Key,
                       QString& Caption, const QString& Default, std::int32_t ShiftState) {
    Caption =
        Ini.ReadString(Section, valueName(Key, KeymoxIni::MacroCaptionKind, ShiftState), Default);
}

TColor ReadMacrosColor(const TMoxIniFile& Ini, const QString& Section, const QString& Key,
                       std::int32_t ShiftState) {
    // An absent colour falls back to KeymoxIni::MacroColorDefault.
    return Ini.ReadColor(Section, valueName(Key, KeymoxIni::MacroColorKind, ShiftState),
                         KeymoxIni::MacroColorDefault);
}

void ReadMacrosFont(const TMoxIniFile& Ini, const QString& Section, const QString& Key, TFont& Font,
                    std::int32_t ShiftState) {
    Ini.ReadFont(Font, Section, valueName(Key, KeymoxIni::MacroFontKind, ShiftState),
                 DefaultMacrosFont());
}

bool WriteMacrosLines(TMoxIniFile& Ini, const QString& Section, const QString& Key, QString& Lines,
                      std::int32_t ShiftState) {
    // Lines itself is cut so that the caller can show the shortened text, and cut reports whether
    // it changed.
    const bool cut = cutAfterRx(Lines);
    // The lines joined by the mark, built apart from Lines so that they stay lines.
    QString joined = Lines;
    Ini.WriteString(Section, valueName(Key, KeymoxIni::MacroTextKind, ShiftState),
                    joined.replace(QLatin1Char('\n'), LineBreakMark));
    return cut;
}

void WriteMacrosCaption(TMoxIniFile& Ini, const QString& Section, const QString& Key,
                        const QString& Caption, std::int32_t ShiftState) {
    Ini.WriteString(Section, valueName(Key, KeymoxIni::MacroCaptionKind, ShiftState), Caption);
}

void WriteMacrosColor(TMoxIniFile& Ini, const QString& Section, const QString& Key, TColor Color,
                      std::int32_t ShiftState) {
    Ini.WriteColor(Section, valueName(Key, KeymoxIni::MacroColorKind, ShiftState), Color);
}

void WriteMacrosFont(TMoxIniFile& Ini, const QString& Section, const QString& Key,
                     const TFont& Font, std::int32_t ShiftState) {
    Ini.WriteFont(Section, valueName(Key, KeymoxIni::MacroFontKind, ShiftState), Font);
}

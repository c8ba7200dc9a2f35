#pragma once
// Keymox.ini: every section and key the keyboard program keeps in its settings
// file, with its default and range, and the typed reads and writes that apply
// them. The forms read and write their settings through this table only. The
// form-state persistence derives the keys of a form's place and of its kept
// component properties itself (Utils/FormStateKeys.h); the table lists the
// paths each form keeps, and Keys gives every key of a section.

#include "Utils/Colors.h"

#include <QString>
#include <QStringList>
#include <QStringView>
#include <array>
#include <cstdint>
#include <span>

class TMoxIniFile;

namespace KeymoxIni {

// The file, in the folder Keymox is started from.
inline constexpr QStringView FileName = u"Keymox.ini";

// --- Sections -------------------------------------------------------------
// The main form: its place and kept properties, the speed, the delays, the
// options and the colour of sent text.
inline constexpr QStringView CWFormSection = u"CWForm";
// The keying line and the PTT line: each one's port and signal.
inline constexpr QStringView CWSection = u"CW";
inline constexpr QStringView PTTSection = u"PTT";
// The type window and the macro editor: their place and kept properties.
inline constexpr QStringView TypeFormSection = u"TypeForm";
inline constexpr QStringView MacrosSetupFormSection = u"MacrosSetupForm";
// The macro keys: a text, caption, colour and font per key and layer.
inline constexpr QStringView MacrosSection = u"CWMacros";

// --- Kinds of keys ----------------------------------------------------------
// What a stored integer beyond the key's range gives.
enum class TOutOfRange {
    Clamp,      // the nearest bound
    UseDefault, // the key's default
};

struct TIntegerKey {
    QStringView Section;
    QStringView Name;
    std::int32_t Default;
    std::int32_t Min;
    std::int32_t Max;
    TOutOfRange OutOfRange = TOutOfRange::Clamp;
};

struct TColorKey {
    QStringView Section;
    QStringView Name;
    TColor Default;
};

struct TTextKey {
    QStringView Section;
    QStringView Name;
    QStringView Default;
};

// --- Section "CWForm" -------------------------------------------------------
// Characters per minute within the speed boxes' range (a speed sent in-band
// has three digits); written at every change.
inline constexpr TIntegerKey Speed{CWFormSection, u"SpeedEdit_Value", 100, 30, 800};
// Milliseconds of PTT before sending and after it. The file may be edited by
// hand: a delay beyond the range would freeze the window in the TX and RX waits.
inline constexpr TIntegerKey TXDelay{CWFormSection, u"TXDelay_Value", 200, 0, 1000};
inline constexpr TIntegerKey RXDelay{CWFormSection, u"RXDelay_Value", 0, 0, 1000};
// Characters typed before auto send switches TX on.
inline constexpr TIntegerKey CountSymbolToTx{CWFormSection, u"CountSymbolToTx_Value", 1, 1, 10};
// The cut-number style of "{" … "}", one of ten; any other value gives
// style 3, every "0" as "T".
inline constexpr TIntegerKey NumberStyle{CWFormSection,          u"NumberStyle_Value", 3, 0, 9,
                                         TOutOfRange::UseDefault};
// The colour of sent text as the main form reads it when it is shown: silver
// while none is stored.
inline constexpr TColorKey SendTextColor{CWFormSection, u"SendTextColor", clSilver};
// The same key as the setup dialog reads it, and the main form again after
// the dialog's OK: grey while none is stored, the colour the dialog's colour
// box starts with. Both defaults are kept on purpose: OK stores what the box
// shows, so confirming the dialog while no colour is stored turns sent text
// from silver to grey, as the box showed it (and the main form's read after
// OK always finds the value just stored).
inline constexpr TColorKey SendTextColorInSetup{CWFormSection, u"SendTextColor", clGray};

// --- Sections "CW" and "PTT" --------------------------------------------------
// A device name under /dev or an absolute path; nothing stored: no port.
inline constexpr TTextKey CWPort{CWSection, u"COMPort", u""};
inline constexpr TTextKey PTTPort{PTTSection, u"COMPort", u""};
// "RTS" or "0", "DTR" or "1"; anything else, nothing stored included, opens
// the port but switches no line.
inline constexpr TTextKey CWSignal{CWSection, u"Signal", u""};
inline constexpr TTextKey PTTSignal{PTTSection, u"Signal", u""};
// The same keys as the setup dialog reads them: the line it offers while
// none is stored, which its OK stores.
inline constexpr TTextKey CWSignalInSetup{CWSection, u"Signal", u"RTS"};
inline constexpr TTextKey PTTSignalInSetup{PTTSection, u"Signal", u"DTR"};

// --- Section "TypeForm" ---------------------------------------------------------
// The type window's speed, written at every change; also kept by its form
// state as the path "SpeedEdit.Value".
inline constexpr TIntegerKey TypeFormSpeed{TypeFormSection, u"SpeedEdit_Value", 100, 30, 800};

// --- Form state -------------------------------------------------------------------
// Each form's place and state (FormPlaceKeys) and the component properties it
// keeps (paths "Component.Property", each kept under CompPropKey of its path),
// in the section named after the form.
inline constexpr std::array<QStringView, 8> CWFormStatePaths = {
    u"DashLengthEdit.Value", u"DashDotDelayEdit.Value", u"LetterDelayEdit.Value",
    u"TxWindow.Font",        u"TxWindow.Color",         u"TopPanel.Height",
    u"BottomPanel.Height",   u"Short0Menu.Checked",
};
inline constexpr std::array<QStringView, 3> TypeFormStatePaths = {
    u"SpeedEdit.Value", u"TxWindow.Font", u"TxWindow.Color"};
inline constexpr std::array<QStringView, 1> MacrosSetupFormStatePaths = {u"RightPanel.Width"};

// The paths as the form-state persistence takes them.
QStringList StatePaths(std::span<const QStringView> Paths);

// --- Section "CWMacros" -----------------------------------------------------------
// The main form's macro keys: F1 … F12, and its control buttons.
inline constexpr QStringView FunctionKeyPrefix = u"F";
inline constexpr int FunctionKeyCount = 12;
inline constexpr QStringView TXMacroKey = u"TX";
inline constexpr QStringView ESCMacroKey = u"ESC";
inline constexpr QStringView TuneMacroKey = u"Tune";
inline constexpr QStringView PauseMacroKey = u"Pause";
// "F1" … "F12".
QString FunctionKey(int Number);

// A key's values are named key + kind + layer: "F1", "F1CaptionCTRL",
// "F1ColorALT", "F1FontSHIFT" …. The text (its line breaks as "[LF]") is
// empty and the caption the caller's while none is stored, the colour
// MacroColorDefault, the font DefaultMacrosFont (FunctionalKeys.h).
inline constexpr QStringView MacroTextKind = u"";
inline constexpr QStringView MacroCaptionKind = u"Caption";
inline constexpr QStringView MacroColorKind = u"Color";
inline constexpr QStringView MacroFontKind = u"Font";
// The layers by the modifier held: none, Ctrl, Alt, Shift.
inline constexpr std::array<QStringView, 4> MacroLayers = {u"", u"CTRL", u"ALT", u"SHIFT"};
inline constexpr TColor MacroColorDefault = clBtnFace;
QString MacroValueName(const QString& Key, QStringView Kind, QStringView Layer);

// --- Reads and writes ---------------------------------------------------------------
// The stored integer brought into the key's range; the key's default (or the
// one given) when none is stored or the text is no integer, which is reported
// under the caption "Error!".
std::int32_t Read(const TMoxIniFile& Ini, const TIntegerKey& Key);
std::int32_t Read(const TMoxIniFile& Ini, const TIntegerKey& Key, std::int32_t Default);
// Stores Value brought into the key's range.
void Write(TMoxIniFile& Ini, const TIntegerKey& Key, std::int32_t Value);
TColor Read(const TMoxIniFile& Ini, const TColorKey& Key);
void Write(TMoxIniFile& Ini, const TColorKey& Key, TColor Value);
QString Read(const TMoxIniFile& Ini, const TTextKey& Key);
void Write(TMoxIniFile& Ini, const TTextKey& Key, const QString& Value);

// Every key the keyboard program keeps in Section, those that the form state
// derives and the macro keys' values included; empty for any other section.
QStringList Keys(QStringView Section);

} // namespace KeymoxIni

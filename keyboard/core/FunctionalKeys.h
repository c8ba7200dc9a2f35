#pragma once
// The macro keys' store. Every macro key has four layers, picked by the
// modifier held — none, Ctrl, Alt, Shift — and for each layer a macro text, a
// button caption, a button colour and a button font, kept in the settings
// store under the key's name plus the layer's prefix ("F1", "F1CaptionCTRL",
// "F1ColorALT", "F1FontSHIFT" …). The writers change the store in memory only;
// saving the file is the caller's business.
//
// The macro text's line breaks are stored as "[LF]". Nothing after the first
// "[RX]" is ever sent, so the editor's reader and the writer cut the text
// right after it and say so in a box captioned "Warning!".

#include "Utils/Colors.h"
#include "Utils/FontValue.h"

#include <QString>
#include <cstdint>

class TMoxIniFile;

// Bits of the modifier mask. A key down sets its own bit and its kind's.
inline constexpr std::int32_t ShiftStateCtrl = 0x1;
inline constexpr std::int32_t ShiftStateLeftCtrl = 0x2;
inline constexpr std::int32_t ShiftStateRightCtrl = 0x4;
inline constexpr std::int32_t ShiftStateAlt = 0x8;
inline constexpr std::int32_t ShiftStateLeftAlt = 0x10;
inline constexpr std::int32_t ShiftStateRightAlt = 0x20;
inline constexpr std::int32_t ShiftStateShift = 0x40;
inline constexpr std::int32_t ShiftStateLeftShift = 0x80;
inline constexpr std::int32_t ShiftStateRightShift = 0x100;
inline constexpr std::int32_t ShiftStateMouse = 0x200;
inline constexpr std::int32_t ShiftStateLeftButton = 0x400;
inline constexpr std::int32_t ShiftStateRightButton = 0x800;
inline constexpr std::int32_t ShiftStateMiddleButton = 0x1000;

// The modifier mask now, from the key-state source; the mouse buttons only
// WithMouse.
std::int32_t GetShiftState(bool WithMouse);

// The layer of a mask: "CTRL", else "ALT", else "SHIFT", else empty. Mouse
// bits play no part.
QString GetShiftStatePrefix(std::int32_t ShiftState);

// The key font used where none is stored: "MS Sans Serif", 8 points, no style, black.
const TFont& DefaultMacrosFont();

// The stored macro text as it is ("[LF]" kept), empty when absent.
void ReadMacros(const TMoxIniFile& Ini, const QString& Section, const QString& Key, QString& Text,
                std::int32_t ShiftState);

// The macro text as the macro editor's lines: cut after the first "[RX]" with
// the warning (the stored value stays), each "[LF]" a line break.
QString ReadMacrosLines(const TMoxIniFile& Ini, const QString& Section, const QString& Key,
                        std::int32_t ShiftState);
// The same into an editor's text (anything with setPlainText: the macro
// editor's memo); a template, so that the store needs no widget.
template <class TEditor>
void ReadMacrosToStrings(const TMoxIniFile& Ini, const QString& Section, const QString& Key,
                         TEditor& Strings, std::int32_t ShiftState) {
    Strings.setPlainText(ReadMacrosLines(Ini, Section, Key, ShiftState));
}

// The button caption, or Default when absent.
void ReadMacrosCaption(const TMoxIniFile& Ini, const QString& Section, const QString& Key,
                       QString& Caption, const QString& Default, std::int32_t ShiftState);

// The button colour, or clBtnFace.
TColor ReadMacrosColor(const TMoxIniFile& Ini, const QString& Section, const QString& Key,
                       std::int32_t ShiftState);

// Font from the stored font text, or DefaultMacrosFont when absent.
void ReadMacrosFont(const TMoxIniFile& Ini, const QString& Section, const QString& Key, TFont& Font,
                    std::int32_t ShiftState);

// Stores the lines joined by "[LF]". Text after the first "[RX]" is first cut
// from Lines too, with the warning; true when it was.
bool WriteMacrosLines(TMoxIniFile& Ini, const QString& Section, const QString& Key, QString& Lines,
                      std::int32_t ShiftState);
// The same from an editor's text (anything with toPlainText and setPlainText:
// the macro editor's memo), which is given the cut text when there was one
// and otherwise keeps its lines.
template <class TEditor>
void WriteMacros(TMoxIniFile& Ini, const QString& Section, const QString& Key, TEditor& Strings,
                 std::int32_t ShiftState) {
    QString Lines = Strings.toPlainText();
    if (WriteMacrosLines(Ini, Section, Key, Lines, ShiftState))
        Strings.setPlainText(Lines);
}

void WriteMacrosCaption(TMoxIniFile& Ini, const QString& Section, const QString& Key,
                        const QString& Caption, std::int32_t ShiftState);
void WriteMacrosColor(TMoxIniFile& Ini, const QString& Section, const QString& Key, TColor Color,
                      std::int32_t ShiftState);
void WriteMacrosFont(TMoxIniFile& Ini, const QString& Section, const QString& Key,
                     const TFont& Font, std::int32_t ShiftState);

#pragma once
// The command-macro keywords and the parser of one bracketed macro —
// "[NAME]" or "[NAME:PARAM]", brackets counted for nesting — at the start of a text.

#include <QString>
#include <array>

// The keywords, spelt in upper case; a text's macro matches one in any letter
// case. Entry 0 is never matched.
inline const std::array<QString, 23> MacrosNames = {
    QStringLiteral("Custom"),     QStringLiteral("TX"),      QStringLiteral("RX"),
    QStringLiteral("RXSAVE"),     QStringLiteral("SAVE"),    QStringLiteral("RXCLEAR"),
    QStringLiteral("RXANDCLEAR"), QStringLiteral("TXCLEAR"), QStringLiteral("TXANDCLEAR"),
    QStringLiteral("AUTOCQ"),     QStringLiteral("SETFREQ"), QStringLiteral("CATMODE"),
    QStringLiteral("SETMODE"),    QStringLiteral("CATCMD"),  QStringLiteral("CLEARTX"),
    QStringLiteral("CLEARRX"),    QStringLiteral("WIPE"),    QStringLiteral("SETSPEED"),
    QStringLiteral("TXFOCUS"),    QStringLiteral("TUNE_ON"), QStringLiteral("TUNE_OFF"),
    QStringLiteral("TUNE"),       QStringLiteral("ALIGN"),
};

// The index 1..22 of the keyword equal to Name in any letter case, or -1.
int GetMacrosIndex(const QString& Name);

// Recognises the bracketed macro at the start of Text; true when its name is a
// keyword. EndPos is the macro's length from its "[" up to and including its
// closing "]"; Cmd is the text inside up to the first ":", Param the rest.
// A keyword's Cmd is given as the table spells it ("[rx]" gives "RX"), so
// callers compare it exactly; any other Cmd is the text as it stands.
// A text not starting with "[" sets nothing; one without its closing bracket
// sets EndPos to 0 and leaves Cmd and Param alone (never a keyword then, so a
// caller never loops on it).
bool ParseMacros(const QString& Text, int& EndPos, QString& Cmd, QString& Param);

// The speed in cpm that a [SETSPEED:n] asks for, brought into 30..800; 0 when
// n is no integer or not above 0 (the macro then changes nothing).
int MacroSpeed(const QString& Param);

// Runs the command-macro action on the main thread (handing it over from
// another thread and waiting for it).
void CommandMacros(const QString& Cmd, const QString& Param);

// The command-macro action itself: it does nothing.
void DoCommandMacros(const QString& Cmd, const QString& Param);

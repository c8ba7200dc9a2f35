/*
 * Recognises one bracketed macro at a text's start and looks its name up among the keywords in any
 * letter case. A recognised macro is handed to CommandMacros, which runs the action on the main
 * thread through Synchronize. MacroSpeed brings a speed parameter into the configured range.
 */
#include "keyboard/core/MacrosUnit.h"

#include "Utils/ComponentsUtil.h"
#include "keyboard/core/KeymoxIni.h"
#include "platform/Thread.h"

#include <algorithm>

int GetMacrosIndex(const QString& Name) {
    // Starts at 1, so entry 0 never matches.
    for (std::size_t i = 1; i < MacrosNames.size(); ++i)
        if (MacrosNames[i].compare(Name, Qt::CaseInsensitive) == 0)
            return static_cast<int>(i);
    return -1;
}

bool ParseMacros(const QString& Text, int& EndPos, QString& Cmd, QString& Param) {
    if (Text.isEmpty() || Text[0] != QLatin1Char('['))
        return false;
    // EndPos stays 0 when no closing bracket is found.
    EndPos = 0;
    int depth = 0;
    for (qsizetype i = 1; i < Text.size(); ++i) {
        if (Text[i] == QLatin1Char('[')) {
            ++depth;
        } else if (Text[i] == QLatin1Char(']')) {
            // Nested brackets are counted: "[A[B]]" ends at the second "]", giving EndPos 6.
            if (depth == 0) {
                EndPos = static_cast<int>(i) + 1;
                break;
            }
            --depth;
        }
    }
    if (EndPos == 0)
        return false;
    // Drops both brackets: "[SETSPEED:120]" has EndPos 14, giving "SETSPEED:120".
    const QString inner = Text.mid(1, EndPos - 2);
    const qsizetype colon = inner.indexOf(QLatin1Char(':'));
    Cmd = colon < 0 ? inner : inner.left(colon);
    Param = colon < 0 ? QString() : inner.mid(colon + 1);
    const int index = GetMacrosIndex(Cmd);
    if (index == -1)
        return false;
    // The table's spelling replaces the text's own, so "rx" becomes "RX".
    Cmd = MacrosNames[static_cast<std::size_t>(index)];
    CommandMacros(Cmd, Param);
    return true;
}

int MacroSpeed(const QString& Param) {
    const int speed = TextToIntDef(Param, 0);
    // A value of 0 or less gives 0 rather than the range's minimum.
    return speed > 0 ? std::clamp(speed, KeymoxIni::Speed.Min, KeymoxIni::Speed.Max) : 0;
}

void CommandMacros(const QString& Cmd, const QString& Param) {
    const QString cmd = Cmd;
    const QString param = Param;
    platform::TThread::Synchronize([&] { DoCommandMacros(cmd, param); });
}

void DoCommandMacros(const QString&, const QString&) {}

/*
 * Recognises a bracketed macro at the start of a text and hands a known one on, through
 * platform::TThread::Synchronize, to DoCommandMacros. ParseMacros finds the matching bracket,
 * splits command from parameter at the first colon and checks the command with GetMacrosIndex.
 */
#include "keyboard/MacrosUnit.h"

#include "platform/Thread.h"

int GetMacrosIndex(const QString& Name) {
    // Entry 0 of MacrosNames is never matched, and a name that is not found gives -1.
    for (std::size_t i = 1; i < MacrosNames.size(); ++i)
        if (MacrosNames[i] == Name)
            return static_cast<int>(i);
    return -1;
}

bool ParseMacros(const QString& Text, int& EndPos, QString& Cmd, QString& Param) {
    if (Text.isEmpty() || Text[0] != QLatin1Char('['))
        return false;
    EndPos = 0;
    int depth = 0;
    for (qsizetype i = 1; i < Text.size(); ++i) {
        if (Text[i] == QLatin1Char('[')) {
            ++depth;
        } else if (Text[i] == QLatin1Char(']')) {
            if (depth == 0) {
                EndPos = static_cast<int>(i) + 1;
                break;
            }
            --depth;
        }
    }
    if (EndPos == 0)
        return false;
    // For "[SETSPEED:20]x", ']' is at 12, so EndPos is 13, inner is "SETSPEED:20", Cmd is
    // "SETSPEED" and Param is "20". For an unknown command the function returns false but still
    // leaves EndPos, Cmd and Param set.
    const QString inner = Text.mid(1, EndPos - 2);
    const qsizetype colon = inner.indexOf(QLatin1Char(':'));
    Cmd = colon < 0 ? inner : inner.left(colon);
    Param = colon < 0 ? QString() : inner.mid(colon + 1);
    if (GetMacrosIndex(Cmd) == -1)
        return false;
    CommandMacros(Cmd, Param);
    return true;
}

void CommandMacros(const QString& Cmd, const QString& Param) {
    const QString cmd = Cmd;
    const QString param = Param;
    platform::TThread::Synchronize([&] { DoCommandMacros(cmd, param); });
}

void DoCommandMacros(const QString&, const QString&) {}

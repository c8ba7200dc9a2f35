#pragma once
// An editor's lines as one compact text, for comparing layouts in tests.

#include "controls/EditMoxModel.h"

#include <QStringList>

// The lines joined by "|", each followed by "$" when a hard break ends it.
inline QString EditorLayout(const EditMoxModel& editor) {
    QStringList rows;
    for (int i = 0; i < editor.StringListAttr().Count(); ++i)
        rows << editor.Strings(i) + (editor.StringListAttr().GetStrings(i)->LineBreak
                                         ? QStringLiteral("$")
                                         : QString());
    return rows.join(u'|');
}

#pragma once
// The interface language: a text file of lines "design text=translated text"
// ("Keymox.lng") that replaces the captions and hints of a form and of every
// component it owns.
//
// What is translated, per object:
//   - its published "Caption" and "Hint" when it has them as strings (the
//     system's own controls);
//   - otherwise Qt's own texts: the caption is a window's title, a label's or
//     a button's text, a group box's title or an action's text (menu items,
//     a menu's title); the hint is a widget's tool tip or an action's status
//     tip. An editor's text is never touched.
// An object whose "Tag" (a published property, or a dynamic property on a
// plain Qt object) is 555 is left as it is, and so is everything it owns:
// in Qt an object owns its children, so a panel with that Tag also keeps the
// texts of the controls placed on it. List views are left as they are (their
// children are still visited).

#include <QHash>
#include <QString>
#include <QStringList>
#include <optional>

class QObject;
class QWidget;

// The lines of the language file, sorted without regard to letter case by
// the locale's order; a line equal to an earlier one apart from letter case
// is dropped.
class TTranslationList {
public:
    void Clear();
    // Replaces the lines by those of Text (ended by CR LF, LF or CR).
    void SetText(const QString& Text);
    const QStringList& Lines() const { return FLines; }

    // The value of the first line whose name (the text before its first "=")
    // equals Name in any letter case.
    std::optional<QString> ExactValue(const QString& Name) const;

private:
    QStringList FLines;
    // Case-folded name -> index in FLines of the first line with that name.
    QHash<QString, qsizetype> FNames;
};

// The list of the language file last loaded, shared by all forms (main
// thread only); empty until a file is loaded.
TTranslationList& TranslationList();

// Translates Form and everything it owns from FileName, a file read whole
// with the settings file's encoding rule. Without such a file nothing
// changes; a file that cannot be read is reported and changes nothing.
void LoadLanguage(QWidget* Form, const QString& FileName);

// The translation of Text: Text trimmed of blanks and control characters and
// without its first "&" is the key. A line whose name is the key (any letter
// case) gives its value; otherwise the first line in list order whose name
// starts the key (letter case counts) and is followed there by a blank, ".",
// "," or ":" gives its value followed by the rest of the key; otherwise the
// key itself.
QString TranslateText(const TTranslationList& List, const QString& Text);

// Translates the caption and the hint of one object. Empty texts and "-"
// stay as they are; a text is set only when its translation differs.
void TranslateComponent(QObject* Component);

// Translates Component and, in order, everything it owns, unless its Tag is
// 555. A failure on one object is shown in a message box and the walk goes on.
void TranslateComponentTree(QObject* Component);

// Text without its first "&".
QString RemoveFirstAmpersand(const QString& Text);

// List views keep their texts.
bool IsExcludedFromTranslation(const QObject* Component);

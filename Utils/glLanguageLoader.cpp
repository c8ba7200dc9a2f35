/*
 * Loads a language file into one shared, sorted list and rewrites the captions and hints of a form
 * and the objects it owns from it. LoadLanguage fills the list with SetText and then starts
 * TranslateComponentTree. That walk visits each object and its children in turn. For each object
 * it picks a TextAccess pair, either from a published "Caption"/"Hint" string property or from the
 * matching Qt text. TranslateOne then looks the text up with TranslateText against the
 * process-wide list, so the list must be loaded before the walk.
 */
#include "Utils/glLanguageLoader.h"

#include "Utils/ComponentsUtil.h"
#include "Utils/ComponentsUtilProps.h"
#include "Utils/Utils_Files.h"
#include "platform/MessageBox.h"

#include <QAbstractButton>
#include <QAction>
#include <QCollator>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QListView>
#include <QRegularExpression>
#include <QSet>
#include <QWidget>
#include <algorithm>
#include <exception>
#include <functional>

namespace {

// The Tag of a component whose texts, and those of everything it owns, are
// not translated (the macro keys, whose captions are the operator's own).
constexpr int kNoTranslateTag = 555;

// Reads and writes one text of a component.
struct TextAccess {
    // Both are empty when the object has no text of this kind; TranslateOne checks Get before
    // calling either.
    std::function<QString()> Get;
    std::function<void(const QString&)> Set;
};

// The published string property Name; none when the component publishes no
// property of that name, an empty access when it is not a string.
std::optional<TextAccess> PublishedText(QObject* Component, const char* Name) {
    const QMetaProperty prop = FindPublishedProp(Component, QString::fromLatin1(Name));
    // Nullopt lets the caller fall back to the Qt text; a non-string property gives an empty
    // access instead, so value_or keeps it and the object's text is left alone.
    if (!prop.isValid())
        return std::nullopt;
    const TTypeKind kind = PropKind(prop);
    if (kind != TTypeKind::tkUString && kind != TTypeKind::tkLString)
        return TextAccess{};
    return TextAccess{
        [Component, prop] { return GetStringPropText(Component, prop); },
        [Component, prop](const QString& Text) { SetStringPropText(Component, Text, prop); }};
}

// The Qt text that plays the caption of a plain Qt object.
TextAccess QtCaption(QObject* Component) {
    // The window check comes first, so a top-level label or button gets its window title
    // translated, not its own text.
    if (auto* widget = qobject_cast<QWidget*>(Component); widget != nullptr && widget->isWindow())
        return {[widget] { return widget->windowTitle(); },
                [widget](const QString& Text) { widget->setWindowTitle(Text); }};
    if (auto* label = qobject_cast<QLabel*>(Component))
        return {[label] { return label->text(); },
                [label](const QString& Text) { label->setText(Text); }};
    if (auto* button = qobject_cast<QAbstractButton*>(Component))
        return {[button] { return button->text(); },
                [button](const QString& Text) { button->setText(Text); }};
    if (auto* group = qobject_cast<QGroupBox*>(Component))
        return {[group] { return group->title(); },
                [group](const QString& Text) { group->setTitle(Text); }};
    // Menu items, and a menu's title, which is the text of its own action.
    if (auto* action = qobject_cast<QAction*>(Component);
        action != nullptr && !action->isSeparator())
        return {[action] { return action->text(); },
                [action](const QString& Text) { action->setText(Text); }};
    return {};
}

// The Qt text that plays the hint of a plain Qt object.
TextAccess QtHint(QObject* Component) {
    // Every widget takes this branch, so the action branch is reached only for objects that are
    // not widgets.
    if (auto* widget = qobject_cast<QWidget*>(Component))
        return {[widget] { return widget->toolTip(); },
                [widget](const QString& Text) { widget->setToolTip(Text); }};
    if (auto* action = qobject_cast<QAction*>(Component);
        action != nullptr && !action->isSeparator())
        return {[action] { return action->statusTip(); },
                [action](const QString& Text) { action->setStatusTip(Text); }};
    return {};
}

void TranslateOne(const TextAccess& Access) {
    if (!Access.Get)
        return;
    const QString current = Access.Get();
    if (current.isEmpty() || current == QStringLiteral("-"))
        return;
    // TranslateText returns the trimmed key even without a matching line, so "&Open " becomes
    // "Open" and is set.
    const QString translated = TranslateText(TranslationList(), current);
    if (translated != current)
        Access.Set(translated);
}

bool IsSeparator(QChar c) {
    return c == u' ' || c == u'.' || c == u',' || c == u':';
}

void ShowTranslateError(const std::string& Text) {
    platform::MessageBox(Text, "Error!", platform::MB_ICONERROR);
}

} // namespace

void TTranslationList::Clear() {
    FLines.clear();
    FNames.clear();
}

void TTranslationList::SetText(const QString& Text) {
    Clear();
    QStringList lines = Text.split(QRegularExpression(QStringLiteral("\r\n|\r|\n")));
    // Without this, a file ending in a line break would add one empty line.
    if (!lines.isEmpty() && lines.back().isEmpty())
        lines.removeLast(); // the break that ends the last line
    QSet<QString> seen;
    // Duplicates are dropped before sorting, so the line kept is the first one in file order.
    for (const QString& line : lines)
        if (const QString folded = line.toCaseFolded(); !seen.contains(folded)) {
            seen.insert(folded);
            FLines.append(line);
        }

    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    // stable_sort keeps lines that collate equal in their file order.
    std::stable_sort(FLines.begin(), FLines.end(), [&collator](const QString& a, const QString& b) {
        return collator.compare(a, b) < 0;
    });

    // Backwards, so that the first line of each name is the one kept.
    for (qsizetype i = FLines.size() - 1; i >= 0; --i) {
        const qsizetype equals = FLines[i].indexOf(u'=');
        if (equals >= 0)
            FNames.insert(FLines[i].left(equals).toCaseFolded(), i);
    }
}

std::optional<QString> TTranslationList::ExactValue(const QString& Name) const {
    const auto found = FNames.constFind(Name.toCaseFolded());
    if (found == FNames.constEnd())
        return std::nullopt;
    const QString& line = FLines[*found];
    // The value is everything after the first "=", including any further "=".
    return line.mid(line.indexOf(u'=') + 1);
}

TTranslationList& TranslationList() {
    // A function-local static, built on first use and shared by every caller.
    static TTranslationList list;
    return list;
}

void LoadLanguage(QWidget* Form, const QString& FileName) {
    if (!QFileInfo(FileName).isFile())
        return;
    // The file is opened only to test that it can be read; ReadTextFile reads the text separately.
    if (QFile file(FileName); !file.open(QIODevice::ReadOnly)) {
        platform::MessageBox((QStringLiteral("Error read from file: ") + FileName +
                              QStringLiteral("\r\n") + file.errorString())
                                 .toStdString(),
                             "Error!",
                             platform::MB_ICONERROR | platform::MB_SYSTEMMODAL |
                                 platform::MB_SETFOREGROUND | platform::MB_TOPMOST);
        return;
    }
    TranslationList().SetText(QString::fromStdString(ReadTextFile(FileName.toStdString())));
    TranslateComponentTree(Form);
}

QString RemoveFirstAmpersand(const QString& Text) {
    const qsizetype at = Text.indexOf(u'&');
    return at < 0 ? Text : Text.left(at) + Text.mid(at + 1);
}

QString TranslateText(const TTranslationList& List, const QString& Text) {
    const QString key = RemoveFirstAmpersand(TrimBlanks(Text));
    if (key.isEmpty())
        return {};
    if (std::optional<QString> value = List.ExactValue(key))
        return *value;
    for (const QString& line : List.Lines()) {
        const qsizetype equals = line.indexOf(u'=');
        // For line "File=Datei" and key "File: new", equals is 4 and key[4] is ':', so the result
        // is "Datei: new". The check key.size() > equals keeps key[equals] in range, and an exact
        // name match has already been tried.
        if (equals >= 0 && key.size() > equals && IsSeparator(key[equals]) &&
            key.startsWith(QStringView(line).left(equals)))
            return line.mid(equals + 1) + key.mid(equals);
    }
    // With no match, the key comes back unchanged apart from the trimming and the removed "&".
    return key;
}

bool IsExcludedFromTranslation(const QObject* Component) {
    return qobject_cast<const QListView*>(Component) != nullptr;
}

void TranslateComponent(QObject* Component) {
    if (Component == nullptr || IsExcludedFromTranslation(Component))
        return;
    // QtCaption is built eagerly as the argument, but it is used only when no "Caption" property
    // exists.
    TranslateOne(PublishedText(Component, "Caption").value_or(QtCaption(Component)));
    TranslateOne(PublishedText(Component, "Hint").value_or(QtHint(Component)));
}

void TranslateComponentTree(QObject* Component) {
    // A missing or non-numeric Tag converts to 0, so such objects are translated.
    if (Component == nullptr || Component->property("Tag").toInt() == kNoTranslateTag)
        return;
    // The error is caught per object, so the walk still reaches the children and later siblings.
    try {
        TranslateComponent(Component);
    } catch (const std::exception& e) {
        ShowTranslateError(e.what());
    } catch (...) {
        ShowTranslateError("Unknown error");
    }
    // The loop runs over a copy of the children list, so children added or removed while
    // translating do not disturb it.
    const QObjectList owned = Component->children();
    for (QObject* child : owned)
        TranslateComponentTree(child);
}

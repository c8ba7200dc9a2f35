// Saving and restoring chosen component properties of a form in the form's
// section of the settings store, through the properties' text forms.

#include "Utils/ComponentsUtilProps.h"
#include "Utils/FormStateKeys.h"
#include "Utils/MoxIniFile.h"

#include <QComboBox>
#include <QWidget>
#include <optional>

namespace {

// "Component.Property": split at the first "."; further dots stay in the
// property name, and a path without "." has no component name.
struct PropPath {
    explicit PropPath(const QString& Path) : Key(CompPropKey(Path)) {
        const qsizetype dot = Path.indexOf(u'.');
        Component = dot < 0 ? QString() : Path.left(dot);
        Property = Path.mid(dot + 1);
    }

    QString Component;
    QString Property;
    // The key the value is kept under.
    QString Key;
};

// The component of the form with that name, letters compared without regard
// to case; none for the empty name.
QObject* FindComponent(const QWidget* FormOwner, const QString& Name) {
    if (Name.isEmpty())
        return nullptr;
    for (QObject* child : FormOwner->findChildren<QObject*>())
        if (child->objectName().compare(Name, Qt::CaseInsensitive) == 0)
            return child;
    return nullptr;
}

// The property's text by the getter of its kind; none for a kind without one.
std::optional<QString> PropText(const QObject* Component, const QMetaProperty& Prop) {
    switch (PropKind(Prop)) {
    case TTypeKind::tkInteger:
        return GetIntegerPropText(Component, Prop);
    case TTypeKind::tkChar:
    case TTypeKind::tkWChar:
        return GetCharPropText(Component, Prop);
    case TTypeKind::tkEnumeration:
        return GetEnumPropText(Component, Prop);
    case TTypeKind::tkFloat:
        return GetFloatPropText(Component, Prop);
    case TTypeKind::tkLString:
    case TTypeKind::tkUString:
        return GetStringPropText(Component, Prop);
    case TTypeKind::tkSet:
        return GetSetPropText(Component, Prop);
    case TTypeKind::tkClass:
        return GetClassPropText(Component, Prop);
    case TTypeKind::tkVariant:
        return GetVariantPropText(Component, Prop);
    case TTypeKind::tkInt64:
        return GetInt64PropText(Component, Prop);
    case TTypeKind::tkUnknown:
        break;
    }
    return std::nullopt;
}

// Sets the property from text by the setter of its kind (never called for a
// kind without a text form).
void SetPropText(QObject* Component, const QString& Text, const QMetaProperty& Prop) {
    switch (PropKind(Prop)) {
    case TTypeKind::tkInteger:
        return SetIntegerPropText(Component, Text, Prop);
    case TTypeKind::tkChar:
        return SetCharPropText(Component, Text, Prop);
    case TTypeKind::tkWChar:
        return SetWideCharPropText(Component, Text, Prop);
    case TTypeKind::tkEnumeration:
        return SetEnumPropText(Component, Text, Prop);
    case TTypeKind::tkFloat:
        return SetFloatPropText(Component, Text, Prop);
    case TTypeKind::tkLString:
    case TTypeKind::tkUString:
        return SetStringPropText(Component, Text, Prop);
    case TTypeKind::tkSet:
        return SetSetPropText(Component, Text, Prop);
    case TTypeKind::tkClass:
        return SetClassPropText(Component, Text, Prop);
    case TTypeKind::tkVariant:
        return SetVariantPropText(Component, Text, Prop);
    case TTypeKind::tkInt64:
        return SetInt64PropText(Component, Text, Prop);
    case TTypeKind::tkUnknown:
        break;
    }
}

// A drop-down list shows one of its items: the one whose text is Value (any
// letter case), else the first one.
void SelectComboBoxItem(QComboBox& ComboBox, const QString& Value) {
    int index = ComboBox.findText(Value, Qt::MatchFixedString);
    if (index < 0 && ComboBox.count() > 0)
        index = 0;
    ComboBox.setCurrentIndex(index);
}

} // namespace

void TMoxIniFile::SaveCompProp(QWidget* FormOwner, const QStringList& PropList) {
    if (FormOwner == nullptr)
        return;
    const QString section = FormOwner->objectName();
    for (const QString& path : PropList) {
        const PropPath names(path);
        FComponent = FindComponent(FormOwner, names.Component);
        const QMetaProperty prop = FindPublishedProp(FComponent, names.Property);
        if (!prop.isValid())
            continue;
        const std::optional<QString> text = PropText(FComponent, prop);
        if (!text)
            return; // no text form: this path and all later ones stay unwritten
        WriteString(section, names.Key, *text);
    }
}

void TMoxIniFile::RestoreCompProp(QWidget* FormOwner, const QStringList& PropList) {
    if (FormOwner == nullptr)
        return;
    const QString section = FormOwner->objectName();
    for (const QString& path : PropList) {
        const PropPath names(path);
        FComponent = FindComponent(FormOwner, names.Component);
        const QMetaProperty prop = FindPublishedProp(FComponent, names.Property);
        if (!prop.isValid())
            continue;
        try {
            const std::optional<QString> current = PropText(FComponent, prop);
            if (!current)
                return; // no text form: this path and all later ones stay as they are
            // A class property without a stored value gets the empty text, so
            // a font falls back to a new default font.
            const QString defaultText = PropKind(prop) == TTypeKind::tkClass ? QString() : *current;
            const QString value = ReadString(section, names.Key, defaultText);
            auto* comboBox = qobject_cast<QComboBox*>(FComponent.data());
            if (names.Property == QStringLiteral("Text") && comboBox != nullptr &&
                !comboBox->isEditable())
                SelectComboBoxItem(*comboBox, value);
            else
                SetPropText(FComponent, value, prop);
        } catch (...) {
            // A value that does not convert or that the property refuses
            // leaves this property as it was; the next path follows.
        }
    }
}

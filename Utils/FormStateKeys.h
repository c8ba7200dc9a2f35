#pragma once
// The keys that the form-state persistence keeps in a form's section (named
// after the form): its place and state (SaveRestoreFormUnit) and the chosen
// properties of its components (TMoxIniFile::SaveCompProp and
// RestoreCompProp).

#include <QString>
#include <QStringView>
#include <array>

inline constexpr QStringView FormLeftKey = u"Left";
inline constexpr QStringView FormTopKey = u"Top";
inline constexpr QStringView FormWindowStateKey = u"State";
inline constexpr QStringView FormWidthKey = u"Width";
inline constexpr QStringView FormHeightKey = u"Height";
inline constexpr QStringView FormStyleKey = u"FormStyle";
inline constexpr std::array<QStringView, 6> FormPlaceKeys = {
    FormLeftKey, FormTopKey, FormWindowStateKey, FormWidthKey, FormHeightKey, FormStyleKey};

// The key of the property path "Component.Property": "Component_Property".
// The path splits at its first "."; further dots stay in the property name,
// and a path without "." has no component name ("_Property").
inline QString CompPropKey(QStringView Path) {
    const qsizetype dot = Path.indexOf(u'.');
    return (dot < 0 ? QStringView() : Path.left(dot)).toString() + u'_' +
           Path.mid(dot + 1).toString();
}

#pragma once
// Published properties of components as text. A published property is a
// Q_PROPERTY with the older system's spelling: its name begins with an
// upper-case letter ("Value", "Height", "Checked", "Font"); Qt's own
// lower-case properties ("value", "width", "objectName") are not published.
// Every kind of property that has a text form gets one getter and one setter.
//
// How Qt types map to the kinds:
//   integer      int, uint, short, ushort, signed char, uchar (and long where it
//                has 32 bits); colours are TColor, an int, so they are integers
//   int64        qlonglong, qulonglong (and a 64-bit long, ulong)
//   char         char (8 bits)
//   wide char    QChar, char16_t
//   enumeration  a Q_ENUM, and bool ("False", "True")
//   set          a Q_FLAG: its single-bit values are the elements
//   float        float (7 digits), double (15 digits)
//   string       QString
//   ANSI string  QByteArray, held in Windows-1251
//   variant      QVariant
//   class        TFont (the font text); pointers to QObjects, QStringList and
//                Qt's GUI value classes (QFont, QPixmap, QColor ...) have the
//                empty text and are never set
// Any other type (signals stand for events and are no properties; a
// std::function, QRect, QSize, a Q_GADGET, an enumeration without Q_ENUM ...)
// has no text form: tkUnknown.

#include <QMetaProperty>
#include <QMetaType>
#include <QString>
#include <stdexcept>

class QObject;

// The kind of a published property, by the text form of its values.
enum class TTypeKind {
    tkUnknown,
    tkInteger,
    tkChar,
    tkEnumeration,
    tkFloat,
    tkSet,
    tkClass,
    tkWChar,
    tkLString,
    tkUString,
    tkVariant,
    tkInt64,
};

// A property that cannot be set (it has no setter, or it refused the value).
class EPropertyError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The published property Name of Instance's class (inherited ones included),
// by its exact, case-sensitive name; an invalid property when Instance is null
// or has none of that name.
QMetaProperty FindPublishedProp(const QObject* Instance, const QString& Name);

// The property's type.
QMetaType PropTypeInfo(const QMetaProperty& PropInfo);

// The kind that picks the property's getter and setter.
TTypeKind PropKind(const QMetaProperty& PropInfo);

// Getters: the property's current value as text.
// Signed decimal (a 32-bit unsigned value above the signed range shows as negative).
QString GetIntegerPropText(const QObject* Instance, const QMetaProperty& PropInfo);
// Signed decimal of the 64-bit value.
QString GetInt64PropText(const QObject* Instance, const QMetaProperty& PropInfo);
// The one character whose code is the value.
QString GetCharPropText(const QObject* Instance, const QMetaProperty& PropInfo);
// The name of the current value; empty when the value has none.
QString GetEnumPropText(const QObject* Instance, const QMetaProperty& PropInfo);
// General format with the digits of the float type, "." as the separator,
// an exponent only when needed ("1.5", "0.1", "1E20").
QString GetFloatPropText(const QObject* Instance, const QMetaProperty& PropInfo);
// The text unchanged (an ANSI string decoded from Windows-1251).
QString GetStringPropText(const QObject* Instance, const QMetaProperty& PropInfo);
// "[" element names joined by "," "]"; "[]" for the empty set.
QString GetSetPropText(const QObject* Instance, const QMetaProperty& PropInfo);
// The variant's text; empty for an empty or null variant.
QString GetVariantPropText(const QObject* Instance, const QMetaProperty& PropInfo);
// A font in the font text; the empty text for any other class.
QString GetClassPropText(const QObject* Instance, const QMetaProperty& PropInfo);

// Setters: the property set from text through its own setter. A property
// that cannot be set throws EPropertyError.
// TextToIntDef with the default 0 (so letters set 0), cut to the property's size.
void SetIntegerPropText(QObject* Instance, const QString& Text, const QMetaProperty& PropInfo);
// The 64-bit integer syntax with the default 0.
void SetInt64PropText(QObject* Instance, const QString& Text, const QMetaProperty& PropInfo);
// The code of the first character, cut to 8 bits; an empty text changes nothing.
void SetCharPropText(QObject* Instance, const QString& Text, const QMetaProperty& PropInfo);
// The code of the first character; an empty text changes nothing.
void SetWideCharPropText(QObject* Instance, const QString& Text, const QMetaProperty& PropInfo);
// The first value, lowest first, whose name equals the text in any letter
// case; a text that names no value changes nothing.
void SetEnumPropText(QObject* Instance, const QString& Text, const QMetaProperty& PropInfo);
// "." or the locale's separator for the decimals, an optional exponent,
// blanks around; throws EConvertError for anything else and for a value
// the property's type cannot hold.
void SetFloatPropText(QObject* Instance, const QString& Text, const QMetaProperty& PropInfo);
// The text unchanged (an ANSI string encoded in Windows-1251).
void SetStringPropText(QObject* Instance, const QString& Text, const QMetaProperty& PropInfo);
// Exactly the elements named between blanks, ",", "[" and "]" (any letter
// case); unknown names are skipped.
void SetSetPropText(QObject* Instance, const QString& Text, const QMetaProperty& PropInfo);
// A string variant holding the text.
void SetVariantPropText(QObject* Instance, const QString& Text, const QMetaProperty& PropInfo);
// Fonts only: a new default font with the text applied (TextToFont; its
// EConvertError passes on); any other class is left unchanged.
void SetClassPropText(QObject* Instance, const QString& Text, const QMetaProperty& PropInfo);

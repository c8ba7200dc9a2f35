/*
 * Converts the published Qt properties of QObjects to and from text. FindPublishedProp finds a
 * property, and PropKind maps its metatype to a TTypeKind. The caller then picks the matching
 * getter and setter pair. Getters read through readProp and format the value. Setters parse the
 * text and write through writeProp, which throws EPropertyError when Qt refuses the value.
 * Enumerations and sets read the property's QMetaEnum through enumValues and setElements, and the
 * integer setters pass through ordinalValue so the variant written has the property's own type.
 */
#include "Utils/ComponentsUtilProps.h"

#include "Utils/ComponentsUtil.h"
#include "Utils/FontValue.h"
#include "platform/Codec1251.h"

#include <QLocale>
#include <QMetaEnum>
#include <QObject>
#include <QVariant>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace {

// Only the names in the older system's spelling are published.
bool isPublishedName(const QString& Name) {
    // The first character must be an ASCII capital, so "value" is rejected. A name containing a
    // NUL is also rejected, because the lookup passes a C string that would end at that NUL.
    return !Name.isEmpty() && Name[0] >= u'A' && Name[0] <= u'Z' && !Name.contains(QChar(0));
}

QVariant readProp(const QObject* Instance, const QMetaProperty& PropInfo) {
    return PropInfo.read(Instance);
}

// QMetaProperty::write returns false for a read-only property or for a value it cannot convert.
// Throwing here means no setter fails silently.
void writeProp(QObject* Instance, const QMetaProperty& PropInfo, const QVariant& Value) {
    if (!PropInfo.write(Instance, Value))
        throw EPropertyError(std::string("Property ") + PropInfo.name() + " cannot be set");
}

// GetInt64PropText reads these types through toULongLong, so values above the signed 64-bit range
// keep their bits. For example, 2^64-1 prints as -1.
bool isUnsigned64(const QMetaType& type) {
    return type.id() == QMetaType::ULongLong || type.id() == QMetaType::ULong;
}

// An ordinal as a value of the property's own integer type, cut to its size.
QVariant ordinalValue(const QMetaType& type, std::int64_t value) {
    // The casts wrap: 300 into a UChar becomes 44, and -1 into a UInt becomes 4294967295. Int and
    // any type not listed fall back to int.
    switch (type.id()) {
    case QMetaType::UInt:
        return QVariant::fromValue(static_cast<std::uint32_t>(value));
    case QMetaType::Short:
        return QVariant::fromValue(static_cast<short>(value));
    case QMetaType::UShort:
        return QVariant::fromValue(static_cast<unsigned short>(value));
    case QMetaType::SChar:
        return QVariant::fromValue(static_cast<signed char>(value));
    case QMetaType::UChar:
        return QVariant::fromValue(static_cast<unsigned char>(value));
    case QMetaType::Char:
        return QVariant::fromValue(static_cast<char>(value));
    case QMetaType::Char16:
        return QVariant::fromValue(static_cast<char16_t>(value));
    case QMetaType::QChar:
        return QVariant::fromValue(QChar(static_cast<char16_t>(value)));
    case QMetaType::Long:
        return QVariant::fromValue(static_cast<long>(value));
    case QMetaType::ULong:
        return QVariant::fromValue(static_cast<unsigned long>(value));
    case QMetaType::LongLong:
        return QVariant::fromValue(static_cast<qlonglong>(value));
    case QMetaType::ULongLong:
        return QVariant::fromValue(static_cast<qulonglong>(value));
    default:
        return QVariant::fromValue(static_cast<int>(value));
    }
}

// One named value of an enumeration or one element of a set.
struct NamedValue {
    std::int64_t Value;
    QString Name;
};

// The names of an enumeration, lowest value first (declaration order among equals).
std::vector<NamedValue> enumValues(const QMetaProperty& PropInfo) {
    // bool is handled as a two-valued enumeration, 0 "False" and 1 "True", so the enumeration
    // getter and setter serve it as well.
    if (PropInfo.metaType().id() == QMetaType::Bool)
        return {{0, QStringLiteral("False")}, {1, QStringLiteral("True")}};
    const QMetaEnum e = PropInfo.enumerator();
    std::vector<NamedValue> values;
    for (int i = 0; i < e.keyCount(); ++i)
        values.push_back({e.value(i), QString::fromUtf8(e.key(i))});
    // stable_sort keeps declaration order among aliases that share a value. The getter therefore
    // returns the first declared name, and the setter tries names in this order.
    std::stable_sort(values.begin(), values.end(),
                     [](const NamedValue& a, const NamedValue& b) { return a.Value < b.Value; });
    return values;
}

// The set's elements: its single-bit values.
std::vector<NamedValue> setElements(const QMetaProperty& PropInfo) {
    const QMetaEnum e = PropInfo.enumerator();
    std::vector<NamedValue> elements;
    for (int i = 0; i < e.keyCount(); ++i) {
        // Only values with exactly one bit set become elements, so zero and combined masks are
        // dropped. For example, 0x6 fails because 6 & 5 = 4. The value is cast to 32 bits so that
        // bit 31 also works.
        const auto bits = static_cast<std::uint32_t>(e.value(i));
        if (bits != 0 && (bits & (bits - 1)) == 0)
            elements.push_back({bits, QString::fromUtf8(e.key(i))});
    }
    return elements;
}

// The general number format with Precision significant digits: fixed
// notation for magnitudes from 0.00001 up to Precision digits before the
// separator, else "d.dddE[-]x"; "." as the separator.
QString floatToGeneralText(double value, int precision) {
    if (std::isnan(value))
        return QStringLiteral("NAN");
    if (std::isinf(value))
        return value < 0 ? QStringLiteral("-INF") : QStringLiteral("INF");
    if (value == 0)
        return QStringLiteral("0");
    char buffer[64];
    // Scientific form with precision-1 fraction digits gives exactly precision significant digits.
    // For example, 1234.5 at 15 gives "1.23450000000000e+03".
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value,
                                      std::chars_format::scientific, precision - 1);
    std::string_view text(buffer, static_cast<std::size_t>(result.ptr - buffer));
    const bool negative = text.front() == '-';
    if (negative)
        text.remove_prefix(1);
    const std::size_t e = text.find('e');
    std::string digits;
    for (const char c : text.substr(0, e))
        if (c != '.')
            digits += c;
    // Trailing zeros are dropped, so "123450000000000" becomes "12345". At least one digit always
    // remains.
    while (digits.size() > 1 && digits.back() == '0')
        digits.pop_back();
    std::string_view exponentText = text.substr(e + 1);
    if (exponentText.front() == '+')
        exponentText.remove_prefix(1);
    int exponent = 0;
    std::from_chars(exponentText.data(), exponentText.data() + exponentText.size(), exponent);

    std::string out = negative ? "-" : "";
    // For 1234.5 the exponent is 3, so point is 4.
    const int point = exponent + 1; // digits before the decimal separator
    const auto count = static_cast<int>(digits.size());
    // The exponent form is used past precision integer digits or below 0.00001. 1e20 at 15 digits
    // gives point 21, so the output is "1E20". 0.00001 gives point -4 and stays fixed, while 1e-6
    // gives point -5 and becomes "1E-6".
    if (point > precision || point < -4) {
        out += digits.front();
        if (count > 1)
            out += '.' + digits.substr(1);
        out += 'E' + std::to_string(exponent);
    } else if (point <= 0) {
        // 0.05 has exponent -2 and point -1, so the output is "0." plus one "0" plus "5", giving
        // "0.05".
        out += "0." + std::string(static_cast<std::size_t>(-point), '0') + digits;
    } else if (count <= point) {
        // 1000 has digits "1" and point 4, so three zeros are padded, giving "1000".
        out += digits + std::string(static_cast<std::size_t>(point - count), '0');
    } else {
        // 1234.5 splits into "1234", ".", "5".
        out += digits.substr(0, static_cast<std::size_t>(point)) + '.' +
               digits.substr(static_cast<std::size_t>(point));
    }
    return QString::fromLatin1(out);
}

[[noreturn]] void notAFloat(const QString& Text) {
    throw EConvertError(
        QStringLiteral("'%1' is not a valid floating point value").arg(Text).toStdString());
}

// Blanks, an optional sign, digits with one optional separator ("." or the
// locale's), an optional exponent, blanks.
double textToFloat(const QString& Text) {
    // Only a one-character locale separator is accepted in addition to ".".
    const QString localeSeparator = QLocale().decimalPoint();
    const auto isSeparator = [&](QChar c) {
        return c == u'.' || (localeSeparator.size() == 1 && c == localeSeparator[0]);
    };
    const auto isDigit = [](QChar c) { return c >= u'0' && c <= u'9'; };
    const qsizetype n = Text.size();
    qsizetype i = 0;
    while (i < n && Text[i] == u' ')
        ++i;
    // ascii is rebuilt with "." as the separator and with any leading "+" dropped, because
    // std::from_chars accepts neither a "+" sign nor a locale separator.
    std::string ascii;
    if (i < n && (Text[i] == u'+' || Text[i] == u'-'))
        if (Text[i++] == u'-')
            ascii += '-';
    int digits = 0;
    for (; i < n && isDigit(Text[i]); ++i, ++digits)
        ascii += static_cast<char>(Text[i].unicode());
    if (i < n && isSeparator(Text[i])) {
        ascii += '.';
        for (++i; i < n && isDigit(Text[i]); ++i, ++digits)
            ascii += static_cast<char>(Text[i].unicode());
    }
    // digits counts both sides of the separator, so ".5" and "5." pass, while "", "-" and "."
    // throw.
    if (digits == 0)
        notAFloat(Text);
    if (i < n && (Text[i] == u'e' || Text[i] == u'E')) {
        ascii += 'e';
        ++i;
        if (i < n && (Text[i] == u'+' || Text[i] == u'-'))
            ascii += static_cast<char>(Text[i++].unicode());
        int exponentDigits = 0;
        for (; i < n && isDigit(Text[i]); ++i, ++exponentDigits)
            ascii += static_cast<char>(Text[i].unicode());
        // "1e" with no exponent digits throws rather than reading as 1.
        if (exponentDigits == 0)
            notAFloat(Text);
    }
    while (i < n && Text[i] == u' ')
        ++i;
    if (i != n)
        notAFloat(Text);
    double value = 0;
    const char* end = ascii.data() + ascii.size();
    const auto [ptr, ec] = std::from_chars(ascii.data(), end, value);
    // Overflow such as "1e400" gives result_out_of_range and throws like malformed text.
    if (ec != std::errc() || ptr != end)
        notAFloat(Text);
    return value;
}

} // namespace

// A null instance or an unpublished name gives the same invalid QMetaProperty as a name that is
// not found.
QMetaProperty FindPublishedProp(const QObject* Instance, const QString& Name) {
    if (Instance == nullptr || !isPublishedName(Name))
        return {};
    const QMetaObject* meta = Instance->metaObject();
    // The most derived class's property of that name wins.
    const int index = meta->indexOfProperty(Name.toUtf8().constData());
    return index < 0 ? QMetaProperty() : meta->property(index);
}

QMetaType PropTypeInfo(const QMetaProperty& PropInfo) {
    return PropInfo.metaType();
}

TTypeKind PropKind(const QMetaProperty& PropInfo) {
    // Flags are tested before enumerations, so a property that is both becomes a set.
    if (!PropInfo.isValid())
        return TTypeKind::tkUnknown;
    if (PropInfo.isFlagType())
        return TTypeKind::tkSet;
    if (PropInfo.isEnumType())
        return TTypeKind::tkEnumeration;
    const QMetaType type = PropInfo.metaType();
    // TFont and pointers to QObjects are classes: TFont has a text form, and pointers read as
    // empty.
    if (type == QMetaType::fromType<TFont>() || type.flags().testFlag(QMetaType::PointerToQObject))
        return TTypeKind::tkClass;
    switch (type.id()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::SChar:
    case QMetaType::UChar:
        return TTypeKind::tkInteger;
    case QMetaType::Long:
    case QMetaType::ULong:
        // long is 32 or 64 bits depending on the platform, and sizeOf picks the kind at run time.
        return type.sizeOf() == 8 ? TTypeKind::tkInt64 : TTypeKind::tkInteger;
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return TTypeKind::tkInt64;
    case QMetaType::Char:
        return TTypeKind::tkChar;
    case QMetaType::QChar:
    case QMetaType::Char16:
        return TTypeKind::tkWChar;
    case QMetaType::Bool:
        return TTypeKind::tkEnumeration;
    case QMetaType::Float:
    case QMetaType::Double:
        return TTypeKind::tkFloat;
    case QMetaType::QString:
        return TTypeKind::tkUString;
    case QMetaType::QByteArray:
        return TTypeKind::tkLString;
    case QMetaType::QVariant:
        return TTypeKind::tkVariant;
    case QMetaType::QStringList:
        return TTypeKind::tkClass;
    default:
        break;
    }
    // Qt's GUI value types, such as QFont and QColor, fall in this id range.
    if (type.id() >= QMetaType::FirstGuiType && type.id() <= QMetaType::LastGuiType)
        return TTypeKind::tkClass;
    return TTypeKind::tkUnknown;
}

QString GetIntegerPropText(const QObject* Instance, const QMetaProperty& PropInfo) {
    // The value is cut to 32 bits, so a UInt of 4294967295 prints as "-1".
    return QString::number(static_cast<std::int32_t>(readProp(Instance, PropInfo).toLongLong()));
}

QString GetInt64PropText(const QObject* Instance, const QMetaProperty& PropInfo) {
    const QVariant value = readProp(Instance, PropInfo);
    return QString::number(isUnsigned64(PropInfo.metaType())
                               ? static_cast<std::int64_t>(value.toULongLong())
                               : static_cast<std::int64_t>(value.toLongLong()));
}

QString GetCharPropText(const QObject* Instance, const QMetaProperty& PropInfo) {
    const QVariant value = readProp(Instance, PropInfo);
    switch (PropInfo.metaType().id()) {
    case QMetaType::QChar:
        return QString(value.value<QChar>());
    case QMetaType::Char16:
        return QString(QChar(value.value<char16_t>()));
    default:
        // For char, only the low byte is kept and taken as code point 0..255. For example, a
        // stored -1 gives U+00FF.
        return QString(QChar(static_cast<char16_t>(value.toLongLong() & 0xFF)));
    }
}

QString GetEnumPropText(const QObject* Instance, const QMetaProperty& PropInfo) {
    // A value with no name gives empty text. A bool reads as 0 or 1 and matches "False" or "True".
    const std::int64_t value = readProp(Instance, PropInfo).toLongLong();
    for (const NamedValue& named : enumValues(PropInfo))
        if (named.Value == value)
            return named.Name;
    return {};
}

QString GetFloatPropText(const QObject* Instance, const QMetaProperty& PropInfo) {
    // The float type gets 7 digits. A float 0.1f, read as the double 0.100000001490116, formats as
    // "0.1" once its trailing zeros are dropped.
    const int digits = PropInfo.metaType().id() == QMetaType::Float ? 7 : 15;
    return floatToGeneralText(readProp(Instance, PropInfo).toDouble(), digits);
}

QString GetStringPropText(const QObject* Instance, const QMetaProperty& PropInfo) {
    const QVariant value = readProp(Instance, PropInfo);
    if (PropInfo.metaType().id() == QMetaType::QByteArray)
        return QString::fromStdString(platform::cp1251ToUtf8(value.toByteArray().toStdString()));
    return value.toString();
}

QString GetSetPropText(const QObject* Instance, const QMetaProperty& PropInfo) {
    // Scanning from bit 0 upward lists elements in ascending bit order, so fsBold|fsUnderline
    // gives "[fsBold,fsUnderline]". Bits with no named element are left out.
    const auto bits = static_cast<std::uint32_t>(readProp(Instance, PropInfo).toLongLong());
    const std::vector<NamedValue> elements = setElements(PropInfo);
    QString text = QStringLiteral("[");
    for (int bit = 0; bit < 32; ++bit) {
        const std::uint32_t element = 1u << bit;
        if ((bits & element) == 0)
            continue;
        const auto named = std::find_if(elements.begin(), elements.end(),
                                        [&](const NamedValue& e) { return e.Value == element; });
        if (named == elements.end())
            continue;
        // A size above 1 means something already follows "[", so a comma is needed.
        if (text.size() > 1)
            text += u',';
        text += named->Name;
    }
    return text + u']';
}

QString GetVariantPropText(const QObject* Instance, const QMetaProperty& PropInfo) {
    const QVariant value = readProp(Instance, PropInfo);
    if (!value.isValid() || value.isNull())
        return {};
    // Bool is matched here so it reads "True" or "False" like the enumeration form, not QVariant's
    // lower-case "true".
    if (value.metaType().id() == QMetaType::Bool)
        return value.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    return value.toString();
}

QString GetClassPropText(const QObject* Instance, const QMetaProperty& PropInfo) {
    if (PropInfo.metaType() != QMetaType::fromType<TFont>())
        return {};
    return FontToText(readProp(Instance, PropInfo).value<TFont>());
}

void SetIntegerPropText(QObject* Instance, const QString& Text, const QMetaProperty& PropInfo) {
    // The parsed value passes through ordinalValue, so 300 written to a UChar property becomes 44.
    writeProp(Instance, PropInfo, ordinalValue(PropInfo.metaType(), TextToIntDef(Text, 0)));
}

void SetInt64PropText(QObject* Instance, const QString& Text, const QMetaProperty& PropInfo) {
    std::int64_t value = 0;
    // Text that TryTextToInt64 rejects writes 0 rather than leaving the property unchanged.
    if (!TryTextToInt64(Text, value))
        value = 0;
    writeProp(Instance, PropInfo, ordinalValue(PropInfo.metaType(), value));
}

void SetCharPropText(QObject* Instance, const QString& Text, const QMetaProperty& PropInfo) {
    if (Text.isEmpty())
        return;
    // Only the low byte of the first UTF-16 unit is kept, so U+0416 gives 0x16.
    writeProp(Instance, PropInfo, ordinalValue(PropInfo.metaType(), Text[0].unicode() & 0xFF));
}

void SetWideCharPropText(QObject* Instance, const QString& Text, const QMetaProperty& PropInfo) {
    if (Text.isEmpty())
        return;
    // Only the first UTF-16 unit is taken, so a character outside the BMP stores its high
    // surrogate.
    writeProp(Instance, PropInfo, ordinalValue(PropInfo.metaType(), Text[0].unicode()));
}

void SetEnumPropText(QObject* Instance, const QString& Text, const QMetaProperty& PropInfo) {
    // Names are compared in ascending-value order. Unmatched text writes nothing and throws
    // nothing.
    for (const NamedValue& named : enumValues(PropInfo)) {
        if (named.Name.compare(Text, Qt::CaseInsensitive) != 0)
            continue;
        // A bool property receives a bool, and every other enumeration receives an int.
        if (PropInfo.metaType().id() == QMetaType::Bool)
            writeProp(Instance, PropInfo, QVariant(named.Value != 0));
        else
            writeProp(Instance, PropInfo, QVariant(static_cast<int>(named.Value)));
        return;
    }
}

void SetFloatPropText(QObject* Instance, const QString& Text, const QMetaProperty& PropInfo) {
    const double value = textToFloat(Text);
    if (PropInfo.metaType().id() == QMetaType::Float) {
        // A value beyond float range throws the same EConvertError as malformed text.
        if (std::fabs(value) > std::numeric_limits<float>::max())
            notAFloat(Text);
        writeProp(Instance, PropInfo, QVariant(static_cast<float>(value)));
    } else {
        writeProp(Instance, PropInfo, QVariant(value));
    }
}

void SetStringPropText(QObject* Instance, const QString& Text, const QMetaProperty& PropInfo) {
    if (PropInfo.metaType().id() == QMetaType::QByteArray)
        writeProp(Instance, PropInfo,
                  QVariant(QByteArray::fromStdString(platform::utf8ToCp1251(Text.toStdString()))));
    else
        writeProp(Instance, PropInfo, QVariant(Text));
}

void SetSetPropText(QObject* Instance, const QString& Text, const QMetaProperty& PropInfo) {
    // The brackets count as delimiters, so "[a, b]", "a b" and "a,,b" all give the words a and b.
    const TSysCharSet delimiters = CharSet(" ,[]");
    const std::vector<NamedValue> elements = setElements(PropInfo);
    std::uint32_t bits = 0;
    const int words = WordCount(Text, delimiters);
    for (int n = 1; n <= words; ++n) {
        const QString word = ExtractWord(n, Text, delimiters);
        for (const NamedValue& element : elements) {
            if (element.Name.compare(word, Qt::CaseInsensitive) == 0) {
                bits |= static_cast<std::uint32_t>(element.Value);
                break;
            }
        }
    }
    // The old value is replaced by the named elements, and empty text clears the set.
    writeProp(Instance, PropInfo, QVariant(static_cast<int>(bits)));
}

void SetVariantPropText(QObject* Instance, const QString& Text, const QMetaProperty& PropInfo) {
    // No type is inferred, so "5" is stored as a string.
    writeProp(Instance, PropInfo, QVariant(Text));
}

void SetClassPropText(QObject* Instance, const QString& Text, const QMetaProperty& PropInfo) {
    if (PropInfo.metaType() != QMetaType::fromType<TFont>())
        return;
    // The font starts from the default rather than the property's current font, so attributes the
    // text omits take default values.
    TFont font;
    TextToFont(Text, font);
    writeProp(Instance, PropInfo, QVariant::fromValue(font));
}

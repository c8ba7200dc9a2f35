// TMoxIniFile: typed values and lists. Every operation goes through
// WriteString and ReadString, so each single access takes the store's lock.
// The members that take a widget are in MoxIniFileControls.cpp.

#include "Utils/MoxIniFile.h"

#include "Utils/ComponentsUtil.h"
#include "Utils/TextForms.h"
#include "platform/MessageBox.h"

#include <QLocale>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>

namespace {

// A number as the older system's text-to-Boolean conversion reads it: blanks
// around, a sign, digits with the locale's decimal separator, an exponent.
bool tryTextToNumber(const QString& Text, double& Value) {
    // The locale's separator becomes '.'. A literal '.' that is not the separator, or any
    // non-ASCII character, rejects the text. A leading '+' is removed before ParseNumber. With ','
    // as separator, "2,5" goes on as "2.5", while "2.5" is refused. Infinite or NaN results count
    // as no number.
    const QString separator = QLocale().decimalPoint();
    std::string text;
    for (const QChar c : TrimBlanks(Text)) {
        if (separator.size() == 1 && c == separator[0])
            text += '.';
        else if (c == u'.' || c.unicode() > 0x7F)
            return false;
        else
            text += static_cast<char>(c.unicode());
    }
    if (text.starts_with('+'))
        text.erase(0, 1);
    const auto value = ParseNumber<double>(text);
    if (!value || !std::isfinite(*value))
        return false;
    Value = *value;
    return true;
}

// The general floating text: up to 15 significant digits, fixed notation from
// 0.00001 up to 15 digits before the separator, scientific otherwise ("1E20",
// "1.5E-7"); the locale's decimal separator.
QString floatToText(double Value) {
    if (std::isnan(Value))
        return QStringLiteral("NAN");
    if (std::isinf(Value))
        return Value < 0 ? QStringLiteral("-INF") : QStringLiteral("INF");
    if (Value == 0)
        return QStringLiteral("0");
    char buffer[32];
    // The magnitude is printed with 15 significant digits as d.dddddddddddddde±x, and the sign is
    // added back at the end. The exponent is read after the rounding, so 9.999999999999999e14
    // comes out as 1E15.
    std::snprintf(buffer, sizeof buffer, "%.14e", std::fabs(Value));
    const std::string text = buffer;
    const std::size_t e = text.find('e');
    // This takes the first digit plus the 14 after the point. Trailing zeros then go, keeping at
    // least one digit.
    std::string digits = text.substr(0, 1) + text.substr(2, e - 2);
    const int exponent = std::stoi(text.substr(e + 1));
    while (digits.size() > 1 && digits.back() == '0')
        digits.pop_back();
    const QString separator = QLocale().decimalPoint();
    QString result = Value < 0 ? QStringLiteral("-") : QString();
    if (exponent >= -5 && exponent < 15) {
        if (exponent < 0) {
            // For 0.00012 the digits are "12" and the exponent is -4, giving "0", the separator,
            // three zeros and "12".
            result += u'0' + separator + QString(-exponent - 1, u'0') + QString::fromLatin1(digits);
        } else {
            // For 1234.5 the digits are "12345" and the exponent is 3, giving 4 whole digits
            // "1234" and then "5" after the separator. For 1E14 the digits "1" are padded with
            // zeros to 15 whole digits.
            const auto whole = static_cast<std::size_t>(exponent) + 1;
            if (digits.size() < whole)
                digits.append(whole - digits.size(), '0');
            result += QString::fromLatin1(digits.substr(0, whole));
            if (digits.size() > whole)
                result += separator + QString::fromLatin1(digits.substr(whole));
        }
    } else {
        // 1E20 has digits "1" and gives "1E20". 0.0000015 has exponent -6 and gives "1.5E-6".
        result += QChar::fromLatin1(digits[0]);
        if (digits.size() > 1)
            result += separator + QString::fromLatin1(digits.substr(1));
        result += u'E' + QString::number(exponent);
    }
    return result;
}

// Drops one pair of enclosing brackets: "(", "[" or "{" first and ")", "]" or
// "}" last, in any pairing.
QString withoutBrackets(const QString& Text) {
    // The pair need not match, so "(1,2]" gives "1,2". A single character is kept as it is.
    if (Text.size() >= 2 && QStringView(u"([{").contains(Text.front()) &&
        QStringView(u")]}").contains(Text.back()))
        return Text.mid(1, Text.size() - 2);
    return Text;
}

// Cuts the field before the first "," off Text and converts it; false (Text
// unchanged) when there is no ",".
bool takeField(QString& Text, std::int32_t& Field, std::int32_t Fallback) {
    // From "10, 20" the Field comes from the trimmed "10", and " 20" is left in Text.
    const qsizetype comma = Text.indexOf(u',');
    if (comma < 0)
        return false;
    Field = TextToIntDef(TrimBlanks(Text.left(comma)), Fallback);
    Text.remove(0, comma + 1);
    return true;
}

// The text form of a plain string list: every line followed by CR LF.
QString stringsText(const QStringList& Strings) {
    // An empty list gives empty text, and a list of one empty line gives a lone CR LF.
    QString text;
    for (const QString& line : Strings)
        text += line + QStringLiteral("\r\n");
    return text;
}

// Sets a plain string list from text: CR LF, LF and CR each end a line; a
// break at the very end adds no empty line.
void setStringsText(QStringList& Strings, const QString& Text) {
    // Each break ends one line, so "a\r\nb\n\rc\r" gives "a", "b", "" and "c": LF followed by CR
    // counts as two breaks. Empty text gives an empty list.
    Strings.clear();
    qsizetype start = 0;
    while (start < Text.size()) {
        qsizetype end = start;
        while (end < Text.size() && Text[end] != u'\r' && Text[end] != u'\n')
            ++end;
        Strings.append(Text.mid(start, end - start));
        if (end + 1 < Text.size() && Text[end] == u'\r' && Text[end + 1] == u'\n')
            ++end;
        start = end + 1;
    }
}

// True when Suffix is the decimal text of a number below Count, written as
// the list writer writes it (no sign, no leading zeros).
bool isListIndex(QStringView Suffix, std::int64_t Count) {
    // The limit of 18 digits keeps value * 10 within 64 bits. With Count 3, the suffixes "0" to
    // "2" match, while "3", "02", "X" and the empty suffix of the count key itself do not.
    if (Suffix.isEmpty() || Suffix.size() > 18 || (Suffix.size() > 1 && Suffix.front() == u'0'))
        return false;
    std::int64_t value = 0;
    for (const QChar c : Suffix) {
        if (c < u'0' || c > u'9')
            return false;
        value = value * 10 + (c.unicode() - u'0');
    }
    return value < Count;
}

// A stored text far longer than any valid typed value (a hand-edited or
// damaged file): bad without being looked at.
bool overlong(const QString& Value) {
    return Value.size() > TMoxIniFile::MaxTypedValueLength;
}

} // namespace

void TMoxIniFile::ReportBadValue(const QString& Section, const QString& Ident,
                                 const QString& Value) {
    // This shows, for example, "Main,Left = abc" with an OK button.
    platform::MessageBox((Section + u',' + Ident + QStringLiteral(" = ") + Value).toStdString(),
                         "Error!", platform::MB_OK);
}

QString TMoxIniFile::ReadStringWithoutMarks(const QString& Section, const QString& Ident,
                                            const QString& Default) const {
    const QString value = ReadString(Section, Ident, Default);
    // Only one pair of quote marks comes off. A lone quote mark is both first and last and gives
    // empty text.
    if (!value.isEmpty() && value.front() == u'"' && value.back() == u'"')
        return value.size() == 1 ? QString() : value.mid(1, value.size() - 2);
    return value;
}

void TMoxIniFile::WriteChar(const QString& Section, const QString& Ident, QChar Value) {
    // A null character is stored as empty text, which ReadChar reads back as its Default.
    WriteString(Section, Ident, Value.isNull() ? QString() : QString(Value));
}

QChar TMoxIniFile::ReadChar(const QString& Section, const QString& Ident, QChar Default) const {
    const QString value = ReadString(Section, Ident, QString());
    // Only the first character of a longer stored text is taken.
    return value.isEmpty() ? Default : value.front();
}

void TMoxIniFile::WriteInteger(const QString& Section, const QString& Ident, std::int32_t Value) {
    WriteString(Section, Ident, QString::number(Value));
}

template <typename Int>
Int TMoxIniFile::ReadIntegral(const QString& Section, const QString& Ident, Int Default,
                              bool OutExceptInfo, bool (*TryText)(const QString&, Int&)) const {
    // A missing or empty value gives Default without any report. The text is read with an empty
    // default, so Default itself never goes through TryText.
    const QString value = ReadString(Section, Ident, QString());
    Int result = Default;
    if (!value.isEmpty() && (overlong(value) || !TryText(value, result))) {
        if (OutExceptInfo)
            ReportBadValue(Section, Ident, value);
        // TryText may have written to result before failing, so Default is set again.
        result = Default;
    }
    return result;
}

std::int32_t TMoxIniFile::ReadInteger(const QString& Section, const QString& Ident,
                                      std::int32_t Default, bool OutExceptInfo) const {
    return ReadIntegral(Section, Ident, Default, OutExceptInfo, TryTextToInt);
}

void TMoxIniFile::WriteInt64(const QString& Section, const QString& Ident, std::int64_t Value) {
    WriteString(Section, Ident, QString::number(Value));
}

std::int64_t TMoxIniFile::ReadInt64(const QString& Section, const QString& Ident,
                                    std::int64_t Default, bool OutExceptInfo) const {
    return ReadIntegral(Section, Ident, Default, OutExceptInfo, TryTextToInt64);
}

void TMoxIniFile::WriteUInt64(const QString& Section, const QString& Ident, std::uint64_t Value) {
    WriteString(Section, Ident, QString::number(Value));
}

std::uint64_t TMoxIniFile::ReadUInt64(const QString& Section, const QString& Ident,
                                      std::uint64_t Default, bool OutExceptInfo) const {
    return ReadIntegral(Section, Ident, Default, OutExceptInfo, TryTextToUInt64);
}

std::int32_t TMoxIniFile::ReadIntegerHex(const QString& Section, const QString& Ident,
                                         std::int32_t Default) const {
    const QString value = ReadString(Section, Ident, QString());
    std::int32_t result = Default;
    // The stored text gets "$" in front before TryTextToInt, so the stored form carries none.
    // Unlike ReadInteger, a bad value here is always reported.
    if (!value.isEmpty() && (overlong(value) || !TryTextToInt(u'$' + value, result))) {
        ReportBadValue(Section, Ident, value);
        result = Default;
    }
    return result;
}

void TMoxIniFile::WriteColor(const QString& Section, const QString& Ident, TColor Value) {
    WriteString(Section, Ident, ColorToString(Value));
}

TColor TMoxIniFile::ReadColor(const QString& Section, const QString& Ident, TColor Default) const {
    // A missing key yields Default's own text, converted back. Only EConvertError is caught, so
    // any other exception from StringToColor reaches the caller.
    const QString value = ReadString(Section, Ident, ColorToString(Default));
    if (overlong(value))
        return Default;
    try {
        return StringToColor(value);
    } catch (const EConvertError&) {
        return Default;
    }
}

void TMoxIniFile::WriteBool(const QString& Section, const QString& Ident, bool Value) {
    WriteString(Section, Ident, Value ? QStringLiteral("True") : QStringLiteral("False"));
}

bool TMoxIniFile::ReadBool(const QString& Section, const QString& Ident, bool Default) const {
    const QString value = ReadString(Section, Ident, QString());
    if (value.isEmpty() || overlong(value))
        return Default;
    // The checks run in order: exact "1" and "0", then True and False in any letter case, then any
    // number, where non-zero means true. The upper-cased text goes to the number test, so "1e3"
    // arrives as "1E3".
    if (value == u"1")
        return true;
    if (value == u"0")
        return false;
    const QString upper = value.toUpper();
    if (upper == u"TRUE")
        return true;
    if (upper == u"FALSE")
        return false;
    double number = 0;
    return tryTextToNumber(upper, number) ? number != 0 : Default;
}

void TMoxIniFile::WriteFloat(const QString& Section, const QString& Ident, double Value) {
    // floatToText writes the current locale's decimal separator, and NAN, INF or -INF for values
    // without digits.
    WriteString(Section, Ident, floatToText(Value));
}

double TMoxIniFile::ReadFloat(const QString& Section, const QString& Ident, double Default) const {
    const QString value = ReadString(Section, Ident, QString());
    // Empty and overlong texts give Default before TextToFloatDef sees them.
    return value.isEmpty() || overlong(value) ? Default : TextToFloatDef(value, Default);
}

void TMoxIniFile::WriteFont(const QString& Section, const QString& Ident, const TFont& Font) {
    WriteString(Section, Ident, FontToText(Font));
}

void TMoxIniFile::ReadFont(TFont& SetFont, const QString& Section, const QString& Ident,
                           const TFont& DefFont) const {
    const QString defaultText = FontToText(DefFont);
    const QString value = ReadString(Section, Ident, defaultText);
    // TextToFont works on a copy, so a conversion that throws halfway leaves SetFont as it was.
    TFont font = SetFont;
    bool applied = false;
    if (!overlong(value)) {
        try {
            TextToFont(value, font);
            applied = true;
        } catch (const EConvertError&) {
        }
    }
    if (!applied) {
        // A hand-edited font with a broken colour, or a text far too long: the
        // caller's default font rather than a half-applied one.
        font = SetFont;
        // The default text is not guarded. If it throws too, the exception leaves this method
        // before SetFont is assigned.
        TextToFont(defaultText, font);
    }
    SetFont = font;
}

QString RectToText(const TRect& Value) {
    // The rect is written as [Left,Top,Right,Bottom], for example "[0,0,640,480]", which
    // TextToRect reads back.
    return QStringLiteral("[%1,%2,%3,%4]")
        .arg(Value.Left)
        .arg(Value.Top)
        .arg(Value.Right)
        .arg(Value.Bottom);
}

QString PointToText(const TPoint& Value) {
    return QStringLiteral("[%1,%2]").arg(Value.X).arg(Value.Y);
}

TRect TextToRect(const QString& Text, const TRect& Default) {
    TRect result = Default;
    QString rest = withoutBrackets(Text);
    // A field is taken only while a comma follows it, and the rest keep Default. "[10, 20, 30]"
    // sets Left 10 and Top 20 but keeps Default's Right and Bottom, because " 30" has no comma
    // after it.
    if (takeField(rest, result.Left, Default.Left) && takeField(rest, result.Top, Default.Top) &&
        takeField(rest, result.Right, Default.Right))
        result.Bottom = TextToIntDef(TrimBlanks(rest), Default.Bottom);
    return result;
}

TPoint TextToPoint(const QString& Text, const TPoint& Default) {
    TPoint result = Default;
    QString rest = withoutBrackets(Text);
    // Without a comma both coordinates keep Default, so "[5]" gives Default.
    if (takeField(rest, result.X, Default.X))
        result.Y = TextToIntDef(TrimBlanks(rest), Default.Y);
    return result;
}

void TMoxIniFile::WriteRect(const QString& Section, const QString& Ident, const TRect& Value) {
    WriteString(Section, Ident, RectToText(Value));
}

TRect TMoxIniFile::ReadRect(const QString& Section, const QString& Ident,
                            const TRect& Default) const {
    const QString value = ReadString(Section, Ident, QString());
    // A missing key reads as empty text, which has no comma and so gives Default.
    return overlong(value) ? Default : TextToRect(value, Default);
}

void TMoxIniFile::WritePoint(const QString& Section, const QString& Ident, const TPoint& Value) {
    WriteString(Section, Ident, PointToText(Value));
}

TPoint TMoxIniFile::ReadPoint(const QString& Section, const QString& Ident,
                              const TPoint& Default) const {
    const QString value = ReadString(Section, Ident, QString());
    return overlong(value) ? Default : TextToPoint(value, Default);
}

void TMoxIniFile::WriteStringsToString(QStringList& Strings, const QString& Section,
                                       const QString& Ident, const QString& Delim) {
    // The list itself is rewritten into one line. ["a", "b"] with Delim "|" becomes "a\r\nb\r\n",
    // then "a|b|". The list then holds "a|b|" and the stored text is "a|b|\r\n"; the last line's
    // CR LF is what gives the trailing Delim.
    setStringsText(Strings, ReplaceAll(stringsText(Strings), QStringLiteral("\r\n"), Delim));
    WriteString(Section, Ident, stringsText(Strings));
}

void TMoxIniFile::ReadStringToStrings(QStringList& Strings, const QString& Section,
                                      const QString& Ident, const QString& Default,
                                      const QString& Delim) const {
    setStringsText(Strings, ReadString(Section, Ident, Default));
    // The stored text is first split at its line breaks, then rejoined with CR LF with each Delim
    // turned into LF, and split again. "a|b" with Delim "|" gives "a" and "b".
    setStringsText(Strings, ReplaceAll(stringsText(Strings), Delim, QStringLiteral("\n")));
}

int TMoxIniFile::SectionSize(const QString& Section) const {
    const std::lock_guard lock(FLock);
    // Only the unbroken run of entries from the index CheckSection returns is counted, so a
    // section's entries must sit together in FNameValueRec. The "/" keeps a section "Main" from
    // counting entries of "MainForm". Every key of the section counts, a list's count key
    // included.
    const int first = CheckSection(Section);
    if (first < 0)
        return 0;
    const QString prefix = Section + u'/';
    int last = first;
    while (last < Count() &&
           TextStartsWith(FNameValueRec[static_cast<std::size_t>(last)].Name(), prefix))
        ++last;
    return last - first;
}

void TMoxIniFile::DeleteNumberedKeys(const QString& Section, const QString& Ident,
                                     std::int64_t Count) {
    // One pass over the store rather than one deletion per number, so a
    // hand-edited huge count costs nothing.
    const QString prefix = Section + u'/' + Ident;
    const std::lock_guard lock(FLock);
    // A key must match the prefix and then a list index. With Ident "Files" and Count 2,
    // "Section/Files0" and "Section/Files1" go, while "Section/Files" itself, "Section/Files2" and
    // "Section/FilesOld" stay.
    std::erase_if(FNameValueRec, [&](const TNameValueRec& entry) {
        return entry.Name().startsWith(prefix) &&
               isListIndex(QStringView(entry.Name()).mid(prefix.size()), Count);
    });
}

void TMoxIniFile::ReadListParam(const QString& Section, const QString& Ident, bool Append,
                                QStringList& List, const QStringList* Default,
                                bool UseDefaultIfEmpty) const {
    // The defaults are copied before List is cleared, so Default may even point at List itself.
    const QStringList defaults = Default != nullptr ? *Default : QStringList();
    if (!Append)
        List.clear();
    if (CheckSection(Section) == -1) {
        // A missing section gives the defaults whatever UseDefaultIfEmpty says.
        if (Default != nullptr)
            List.append(defaults);
        return;
    }
    std::int32_t count = ReadInteger(Section, Ident, 0, true);
    // A list needs an entry per item besides its count: a larger count was
    // edited by hand and would only fill the list with empty lines.
    if (count > SectionSize(Section)) {
        // SectionSize counts the count key too, so Files=3 with Files0 to Files2 is a size of 4
        // and passes. Files=10 in that section is reported and read as 0.
        ReportBadValue(Section, Ident, ReadString(Section, Ident, QString()));
        count = 0;
    }
    if (count > 0) {
        // A missing numbered key reads as an empty line.
        for (std::int32_t i = 0; i < count; ++i)
            List.append(ReadString(Section, Ident + QString::number(i), QString()));
    } else if (UseDefaultIfEmpty && Default != nullptr && List.isEmpty()) {
        // Defaults fill in only when no item was read and List is still empty. Appending to a list
        // that already has items adds nothing, and a negative count counts as none.
        List.append(defaults);
    }
}

void TMoxIniFile::ReadClearList(const QString& Section, const QString& Ident, QStringList& List,
                                const QStringList* Default, bool UseDefaultIfEmpty) const {
    ReadListParam(Section, Ident, false, List, Default, UseDefaultIfEmpty);
}

void TMoxIniFile::ReadList(const QString& Section, const QString& Ident, QStringList& List,
                           const QStringList* Default, bool UseDefaultIfEmpty) const {
    // This keeps List's items and adds the stored ones after them.
    ReadListParam(Section, Ident, true, List, Default, UseDefaultIfEmpty);
}

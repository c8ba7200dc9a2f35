/*
 * Implements the text conversions over QString, counting positions in UTF-16 code units. Delimiter
 * sets have 256 bits, so a character above 255 is never a delimiter. The strict integer parsers
 * share one template that checks for overflow before each digit. TextToInt and TextToFloatDef
 * instead filter characters out first. The token and word functions walk the text with 1-based
 * positions, and TextToFont reads its fields through NextToken and StringToColor.
 */
#include "Utils/ComponentsUtil.h"

#include "Utils/TextForms.h"

#include <QLocale>
#include <limits>
#include <string>
#include <type_traits>

namespace {

bool isDelimiter(QChar c, const TSysCharSet& delimiters) {
    return c.unicode() <= 0xFF && delimiters.test(c.unicode());
}

// 99 marks a non-digit and is above any base used here. A digit not below base, such as 'a' in
// base 10, also gives -1.
int digitValue(QChar c, int base) {
    const char16_t u = c.unicode();
    int value = 99;
    if (u >= '0' && u <= '9')
        value = u - '0';
    else if (u >= 'a' && u <= 'f')
        value = u - 'a' + 10;
    else if (u >= 'A' && u <= 'F')
        value = u - 'A' + 10;
    return value < base ? value : -1;
}

// A view into the string's UTF-16 storage, valid only while text lives unchanged.
std::u16string_view units(const QString& text) {
    return {reinterpret_cast<const char16_t*>(text.utf16()), static_cast<std::size_t>(text.size())};
}

} // namespace

QString TrimBlanks(const QString& text) {
    const std::u16string_view trimmed = TrimBlanks(units(text));
    return QString::fromUtf16(trimmed.data(), static_cast<qsizetype>(trimmed.size()));
}

TSysCharSet CharSet(std::string_view chars) {
    TSysCharSet set;
    for (const char c : chars)
        set.set(static_cast<unsigned char>(c));
    return set;
}

double TextToFloatDef(const QString& Text, double Default) {
    const QString localeSeparator = QLocale().decimalPoint();
    std::string filtered;
    // Everything except digits, '-' and separators is dropped, so '1 234,5 kg' becomes '1234.5'.
    for (const QChar c : Text) {
        if (c == u'-' || (c >= u'0' && c <= u'9'))
            filtered += static_cast<char>(c.unicode());
        else if (c == u',' || c == u'.' || (localeSeparator.size() == 1 && c == localeSeparator[0]))
            filtered += '.';
    }
    // Accept an optional sign, digits and at most one separator, nothing else.
    const std::size_t start = filtered.starts_with('-') ? 1 : 0;
    bool digit = false;
    int separators = 0;
    // A '-' after the first character gives Default, as do more than one separator or no digit at
    // all. So '1-2', '1.2.3' and '.' all fail.
    for (std::size_t i = start; i < filtered.size(); ++i) {
        if (filtered[i] == '.')
            ++separators;
        else if (filtered[i] == '-')
            return Default;
        else
            digit = true;
    }
    if (!digit || separators > 1)
        return Default;
    return ParseNumber<double>(filtered).value_or(Default);
}

std::int32_t TextToInt(const QString& Text) {
    const bool negative = Text.startsWith(u'-');
    std::int64_t magnitude = 0;
    bool digit = false;
    for (qsizetype i = negative ? 1 : 0; i < Text.size(); ++i) {
        // Non-digits are skipped, not rejected, so '-1a2' gives -12.
        const int d = digitValue(Text[i], 10);
        if (d < 0)
            continue;
        digit = true;
        magnitude = magnitude * 10 + d;
        // The magnitude may reach 2147483648 so that -2147483648 fits. A positive 2147483648 is
        // then refused as above INT32_MAX.
        if (magnitude > 2147483648LL)
            return 0;
    }
    if (!digit)
        return 0;
    const std::int64_t value = negative ? -magnitude : magnitude;
    return value > INT32_MAX ? 0 : static_cast<std::int32_t>(value);
}

namespace {

// The integer syntax shared by the conversions: leading blanks, a sign, then
// decimal digits, or hexadecimal digits after "$", "x", "X", "0x" or "0X".
// Hexadecimal text may use all bits of Int; decimal text must fit its range;
// unsigned types take no "-".
template <typename Int> bool tryTextToInteger(const QString& Text, Int& Value) {
    using Unsigned = std::make_unsigned_t<Int>;
    const qsizetype n = Text.size();
    qsizetype i = 0;
    while (i < n && Text[i] == u' ')
        ++i;
    bool negative = false;
    if (i < n && (Text[i] == u'+' || Text[i] == u'-')) {
        negative = Text[i] == u'-';
        ++i;
    }
    // A '-' in front of an unsigned type fails outright, while '+' is accepted for every type.
    if (negative && !std::numeric_limits<Int>::is_signed)
        return false;
    int base = 10;
    if (i < n && (Text[i] == u'$' || Text[i] == u'x' || Text[i] == u'X')) {
        base = 16;
        ++i;
    } else if (i + 1 < n && Text[i] == u'0' && (Text[i + 1] == u'x' || Text[i + 1] == u'X')) {
        base = 16;
        i += 2;
    }
    // Empty, blank-only or sign-only text fails, and so does a hex prefix with no digits after it,
    // such as '0x' or '$'.
    if (i == n)
        return false;
    const Unsigned max = static_cast<Unsigned>(std::numeric_limits<Int>::max());
    // Hex may use every bit, so '$FFFFFFFF' read as int32 gives -1. Decimal allows one more for a
    // negative value: '-2147483648' fits and '2147483648' does not.
    const Unsigned limit = base == 16 ? std::numeric_limits<Unsigned>::max()
                           : negative ? max + 1
                                      : max;
    Unsigned magnitude = 0;
    for (; i < n; ++i) {
        const int d = digitValue(Text[i], base);
        if (d < 0)
            return false;
        const auto digit = static_cast<Unsigned>(d);
        // The check comes before multiplying. With limit 2147483647, magnitude 214748364 takes a
        // final 7, since (2147483647-7)/10 is 214748364. A final 8 fails, since (2147483647-8)/10
        // is 214748363.
        if (magnitude > (limit - digit) / static_cast<Unsigned>(base))
            return false;
        magnitude = magnitude * static_cast<Unsigned>(base) + digit;
    }
    // A negative value is formed by unsigned wraparound, so magnitude 2147483648 becomes INT32_MIN
    // without signed overflow.
    Value = static_cast<Int>(negative ? Unsigned(0) - magnitude : magnitude);
    return true;
}

} // namespace

bool TryTextToInt(const QString& Text, std::int32_t& Value) {
    return tryTextToInteger<std::int32_t>(Text, Value);
}

bool TryTextToInt64(const QString& Text, std::int64_t& Value) {
    return tryTextToInteger<std::int64_t>(Text, Value);
}

bool TryTextToUInt64(const QString& Text, std::uint64_t& Value) {
    return tryTextToInteger<std::uint64_t>(Text, Value);
}

std::int32_t TextToIntDef(const QString& Text, std::int32_t Default) {
    std::int32_t value = 0;
    return TryTextToInt(Text, value) ? value : Default;
}

bool IsIntegerText(const QString& Text) {
    std::int32_t value = 0;
    return TryTextToInt(Text, value);
}

QString IntToStrZero(std::int32_t Value, int Width) {
    return QString::fromStdString(ZeroPadded(Value, Width));
}

QString IntToStrZeroFixed(std::int32_t Value, int Width) {
    return QString::fromStdString(ZeroPaddedFixed(Value, Width));
}

bool TextStartsWith(const QString& Text, const QString& Prefix) {
    return !Text.isEmpty() && !Prefix.isEmpty() && Text.startsWith(Prefix, Qt::CaseSensitive);
}

int ComparePrefix(const QString& Text, const QString& Prefix) {
    if (TextStartsWith(Text, Prefix))
        return 0;
    // When Prefix is not at the start, the two texts are compared whole. So 'ab' against 'abc' is
    // negative, and an empty Prefix gives 0 only when Text is empty too.
    const int order = units(Text).compare(units(Prefix));
    return order < 0 ? -1 : order > 0 ? 1 : 0;
}

QString NextToken(const QString& Text, int& Position, const TSysCharSet& Delimiters) {
    // Positions below 1 count as 1. In 'a,b' starting from 1, the token is 'a' and Position
    // becomes 3; the next token is 'b' and Position becomes 4, past the end.
    const qsizetype start = std::max(Position, 1);
    qsizetype i = start;
    while (i <= Text.size() && !isDelimiter(Text[i - 1], Delimiters))
        ++i;
    const QString token = Text.mid(start - 1, i - start);
    if (i <= Text.size())
        ++i;
    Position = static_cast<int>(i);
    return token;
}

QString ReplaceAll(const QString& Text, const QString& Pattern, const QString& Replacement) {
    if (Pattern.isEmpty())
        return Text;
    QString result;
    qsizetype from = 0;
    for (;;) {
        const qsizetype at = Text.indexOf(Pattern, from, Qt::CaseSensitive);
        if (at < 0)
            break;
        result += QStringView(Text).mid(from, at - from);
        result += Replacement;
        // The search resumes after the match, so 'aaa' with pattern 'aa' is replaced once and
        // keeps the final 'a'.
        from = at + Pattern.size();
    }
    result += QStringView(Text).mid(from);
    return result;
}

int WordPosition(int N, const QString& Text, const TSysCharSet& Delimiters) {
    int count = 0;
    qsizetype i = 0;
    const qsizetype n = Text.size();
    // N of 0 or less gives 0. The result is i + 1, a 1-based position, so in '  ab cd' word 2
    // starts at 6.
    while (i < n && count != N) {
        while (i < n && isDelimiter(Text[i], Delimiters))
            ++i;
        if (i < n)
            ++count;
        if (count == N)
            return static_cast<int>(i + 1);
        while (i < n && !isDelimiter(Text[i], Delimiters))
            ++i;
    }
    return 0;
}

int WordCount(const QString& Text, const TSysCharSet& Delimiters) {
    int count = 0;
    qsizetype i = 0;
    const qsizetype n = Text.size();
    while (i < n) {
        while (i < n && isDelimiter(Text[i], Delimiters))
            ++i;
        if (i < n)
            ++count;
        while (i < n && !isDelimiter(Text[i], Delimiters))
            ++i;
    }
    return count;
}

QString ExtractWord(int N, const QString& Text, const TSysCharSet& Delimiters) {
    const int start = WordPosition(N, Text, Delimiters);
    if (start == 0)
        return {};
    // start - 1 turns the 1-based position back into an index, and the word runs to the next
    // delimiter or the end.
    qsizetype end = start - 1;
    while (end < Text.size() && !isDelimiter(Text[end], Delimiters))
        ++end;
    return Text.mid(start - 1, end - (start - 1));
}

QString FontStylesToText(Vcl::TFontStyles Styles) {
    QString text;
    if (Styles.testFlag(Vcl::fsBold))
        text += u'B';
    if (Styles.testFlag(Vcl::fsItalic))
        text += u'I';
    if (Styles.testFlag(Vcl::fsUnderline))
        text += u'U';
    if (Styles.testFlag(Vcl::fsStrikeOut))
        text += u'S';
    return text;
}

Vcl::TFontStyles TextToFontStyles(const QString& Text) {
    const auto has = [&](char16_t upper) {
        return Text.contains(QChar(upper)) || Text.contains(QChar(upper + 0x20));
    };
    Vcl::TFontStyles styles;
    styles.setFlag(Vcl::fsBold, has(u'B'));
    styles.setFlag(Vcl::fsItalic, has(u'I'));
    styles.setFlag(Vcl::fsUnderline, has(u'U'));
    styles.setFlag(Vcl::fsStrikeOut, has(u'S'));
    return styles;
}

// Pitch is written as its number and the colour as ColorToString's name or hex text. TextToFont
// reads them back in the same order.
QString FontToText(const TFont& Font) {
    return QStringLiteral("%1,%2,%3,%4,%5,%6")
        .arg(Font.Name())
        .arg(Font.Size())
        .arg(FontStylesToText(Font.Style()))
        .arg(static_cast<int>(Font.Pitch))
        .arg(ColorToString(Font.Color))
        .arg(Font.Charset);
}

void TextToFont(const QString& Text, TFont& Font) {
    const TSysCharSet delimiters = CharSet(",;");
    int position = 1;
    int field = 0;
    // The loop stops once Position passes the end. A trailing delimiter therefore adds no empty
    // field, and an empty text changes nothing.
    while (position <= Text.size()) {
        const QString value = TrimBlanks(NextToken(Text, position, delimiters));
        switch (++field) {
        case 1:
            if (!value.isEmpty())
                Font.setName(value);
            break;
        case 2:
            Font.setSize(TextToIntDef(value, Font.Size()));
            break;
        case 3:
            // The style field replaces all styles, so an empty field clears them.
            Font.setStyle(TextToFontStyles(value));
            break;
        case 4: {
            // Text that is not an integer keeps the current value. So does a pitch outside
            // fpDefault to fpFixed, or a charset outside 0 to 255.
            const int pitch = TextToIntDef(value, Font.Pitch);
            if (pitch >= Vcl::fpDefault && pitch <= Vcl::fpFixed)
                Font.Pitch = static_cast<Vcl::TFontPitch>(pitch);
            break;
        }
        case 5:
            // An empty or unknown colour field makes StringToColor throw, leaving the earlier
            // fields applied.
            Font.Color = StringToColor(value);
            break;
        case 6: {
            const int charset = TextToIntDef(value, Font.Charset);
            if (charset >= 0 && charset <= 255)
                Font.Charset = charset;
            break;
        }
        default:
            break;
        }
    }
}

QString GroupText(const QString& Text, int GroupLength, int GroupsPerLine) {
    QString clean = Text;
    clean.remove(u' ').remove(u'\r').remove(u'\n');
    if (GroupLength < 1 || GroupsPerLine < 1)
        return clean;
    // line is the number of characters to a line. With groups of 5, two to a line, 'abcdefghijk'
    // becomes 'abcde fghij \r\nk'.
    const qsizetype line = static_cast<qsizetype>(GroupLength) * GroupsPerLine;
    QString result;
    for (qsizetype i = 1; i <= clean.size(); ++i) {
        result += clean[i - 1];
        if (i == clean.size())
            break;
        if (i % line == 0)
            result += QStringLiteral(" \r\n");
        else if (i % GroupLength == 0)
            result += u' ';
    }
    return result;
}

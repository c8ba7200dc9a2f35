/*
 * Tests how published properties of a component are found, sorted into type kinds and turned into
 * text and back, as a settings store does it. getText and setText pick the getter or setter by
 * PropKind, so a kind with no text form fails the test. TPublished is the fixture component, and
 * each text case starts from a new one so that the starting values are known.
 */
#include "Utils/ComponentsUtilProps.h"

#include "Utils/ComponentsUtil.h"
#include "tests/Utils/PublishedFixture.h"

#include <QLocale>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Looks a property up by its published name and fails the test, naming it, when none is found; the
// invalid property is still returned.
QMetaProperty prop(const QObject& component, const char* name) {
    const QMetaProperty found = FindPublishedProp(&component, QString::fromUtf8(name));
    EXPECT_TRUE(found.isValid()) << name;
    return found;
}

// The getter of the property's kind, as the settings store picks it.
QString getText(const QObject& component, const char* name) {
    const QMetaProperty p = prop(component, name);
    switch (PropKind(p)) {
    case TTypeKind::tkInteger:
        return GetIntegerPropText(&component, p);
    case TTypeKind::tkInt64:
        return GetInt64PropText(&component, p);
    case TTypeKind::tkChar:
    case TTypeKind::tkWChar:
        return GetCharPropText(&component, p);
    case TTypeKind::tkEnumeration:
        return GetEnumPropText(&component, p);
    case TTypeKind::tkSet:
        return GetSetPropText(&component, p);
    case TTypeKind::tkFloat:
        return GetFloatPropText(&component, p);
    case TTypeKind::tkUString:
    case TTypeKind::tkLString:
        return GetStringPropText(&component, p);
    case TTypeKind::tkVariant:
        return GetVariantPropText(&component, p);
    case TTypeKind::tkClass:
        return GetClassPropText(&component, p);
    case TTypeKind::tkUnknown:
        break;
    }
    ADD_FAILURE() << name << " has no text form";
    return {};
}

// tkChar and tkWChar share one getter but each has its own setter.
void setText(QObject& component, const char* name, const QString& text) {
    const QMetaProperty p = prop(component, name);
    switch (PropKind(p)) {
    case TTypeKind::tkInteger:
        return SetIntegerPropText(&component, text, p);
    case TTypeKind::tkInt64:
        return SetInt64PropText(&component, text, p);
    case TTypeKind::tkChar:
        return SetCharPropText(&component, text, p);
    case TTypeKind::tkWChar:
        return SetWideCharPropText(&component, text, p);
    case TTypeKind::tkEnumeration:
        return SetEnumPropText(&component, text, p);
    case TTypeKind::tkSet:
        return SetSetPropText(&component, text, p);
    case TTypeKind::tkFloat:
        return SetFloatPropText(&component, text, p);
    case TTypeKind::tkUString:
    case TTypeKind::tkLString:
        return SetStringPropText(&component, text, p);
    case TTypeKind::tkVariant:
        return SetVariantPropText(&component, text, p);
    case TTypeKind::tkClass:
        return SetClassPropText(&component, text, p);
    case TTypeKind::tkUnknown:
        break;
    }
    ADD_FAILURE() << name << " has no text form";
}

TEST(PublishedProps, FoundByTheirExactDelphiName) {
    TPublished component(u"Edit"_s);
    EXPECT_TRUE(FindPublishedProp(&component, u"Value"_s).isValid());
    EXPECT_TRUE(FindPublishedProp(&component, u"Caption"_s).isValid());
    // Only the exact published name matches: a different case, a trailing blank, an empty name and
    // names that are not published all miss.
    for (const char* name : {"value", "VALUE", "Value ", "width", "objectName", "", "Nothing"})
        EXPECT_FALSE(FindPublishedProp(&component, QString::fromUtf8(name)).isValid()) << name;
    // A null component finds nothing, and so does a plain QObject with no published properties.
    EXPECT_FALSE(FindPublishedProp(nullptr, u"Value"_s).isValid());
    QObject plain;
    EXPECT_FALSE(FindPublishedProp(&plain, u"ObjectName"_s).isValid());
}

TEST(PublishedProps, KindsOfQtTypes) {
    TPublished component(u"Edit"_s);
    const struct {
        const char* name;
        TTypeKind kind;
    } cases[] = {
        {"Value", TTypeKind::tkInteger},       {"Mask", TTypeKind::tkInteger},
        {"Small", TTypeKind::tkInteger},       {"Color", TTypeKind::tkInteger},
        {"Big", TTypeKind::tkInt64},           {"UBig", TTypeKind::tkInt64},
        {"Letter", TTypeKind::tkChar},         {"WideLetter", TTypeKind::tkWChar},
        {"Checked", TTypeKind::tkEnumeration}, {"Alignment", TTypeKind::tkEnumeration},
        {"Style", TTypeKind::tkSet},           {"Ratio", TTypeKind::tkFloat},
        {"Single", TTypeKind::tkFloat},        {"Caption", TTypeKind::tkUString},
        {"AnsiCaption", TTypeKind::tkLString}, {"Data", TTypeKind::tkVariant},
        {"Font", TTypeKind::tkClass},          {"PopupMenu", TTypeKind::tkClass},
        {"BoundsRect", TTypeKind::tkUnknown},  {"OnClick", TTypeKind::tkUnknown},
    };
    // Kinds follow the property's Qt type: several integer types are all tkInteger, and properties
    // such as BoundsRect and OnClick are tkUnknown, with no text form.
    for (const auto& c : cases)
        EXPECT_EQ(PropKind(prop(component, c.name)), c.kind) << c.name;
    // For a class property the type info is the property's own meta type, here TFont.
    EXPECT_EQ(PropTypeInfo(prop(component, "Font")), QMetaType::fromType<TFont>());
}

// Each case starts from a fresh component, sets the text and reads the text
// back; a refused text leaves the property's starting value.
TEST(PublishedProps, TextBothWays) {
    // Worked cases: Small keeps the low 16 bits, so 70000 becomes 70000 - 65536 = 4464. Mask is
    // unsigned, yet $FFFFFFFF reads back as -1. A text out of range, with a trailing blank or not
    // a number leaves the starting 0. A char takes the first character of the text, and an empty
    // text keeps the starting 'a'. Checked takes only True, in any case. A set drops unknown names
    // and writes the rest in a fixed order. A double prints at most 15 significant digits, a
    // Single 7.
    const struct {
        const char* name;
        const char* text;
        const char* expected;
    } cases[] = {
        {"Value", "17", "17"},
        {"Value", "-5", "-5"},
        {"Value", "$10", "16"},
        {"Value", "abc", "0"},
        {"Value", "12 ", "0"},
        {"Color", "-16777201", "-16777201"},
        {"Mask", "$FFFFFFFF", "-1"},
        {"Small", "70000", "4464"},
        {"Big", "9223372036854775807", "9223372036854775807"},
        {"Big", "-9223372036854775808", "-9223372036854775808"},
        {"Big", "$FFFFFFFFFFFFFFFF", "-1"},
        {"Big", "9223372036854775808", "0"},
        {"UBig", "-1", "-1"},
        {"Letter", "Zed", "Z"},
        {"Letter", "", "a"},
        {"WideLetter", "Яблоко", "Я"},
        {"WideLetter", "", "a"},
        {"Checked", "True", "True"},
        {"Checked", "true", "True"},
        {"Checked", "TRUE", "True"},
        {"Checked", "1", "False"},
        {"Checked", "yes", "False"},
        {"Alignment", "TACENTER", "taCenter"},
        {"Alignment", "taRightJustify", "taRightJustify"},
        {"Alignment", "centre", "taLeftJustify"},
        {"Style", "[fsBold, nonsense]", "[fsBold]"},
        {"Style", "[fsStrikeOut,FSITALIC,fsBold]", "[fsBold,fsItalic,fsStrikeOut]"},
        {"Style", "", "[]"},
        {"Style", "[]", "[]"},
        {"Ratio", "1.5", "1.5"},
        {"Ratio", " -0.1 ", "-0.1"},
        {"Ratio", "3", "3"},
        {"Ratio", "1E20", "1E20"},
        {"Ratio", "2.5e-7", "2.5E-7"},
        {"Ratio", "0.00001", "0.00001"},
        {"Ratio", "123456789012345", "123456789012345"},
        {"Ratio", "1234567890123456", "1.23456789012346E15"},
        {"Ratio", "0.1234567890123456789", "0.123456789012346"},
        {"Single", "0.1", "0.1"},
        {"Single", "3.25", "3.25"},
        {"Single", "1.23456789", "1.234568"},
        {"Caption", "Speed cpm, ключ", "Speed cpm, ключ"},
        {"AnsiCaption", "Привет", "Привет"},
        {"Data", "abc", "abc"},
    };
    for (const auto& c : cases) {
        TPublished component(u"Edit"_s);
        setText(component, c.name, QString::fromUtf8(c.text));
        EXPECT_EQ(getText(component, c.name), QString::fromUtf8(c.expected))
            << c.name << " = " << c.text;
    }
}

TEST(PublishedProps, ValuesReachTheProperties) {
    TPublished component(u"Edit"_s);
    setText(component, "Mask", u"-1"_s);
    setText(component, "AnsiCaption", u"Привет"_s);
    setText(component, "Data", u"12"_s);
    setText(component, "Style", u"[fsItalic,fsUnderline]"_s);
    // Mask holds the unsigned 0xFFFFFFFF that the text -1 stands for, and Data keeps the text 12
    // as a QString, not as a number.
    EXPECT_EQ(component.Mask, 0xFFFFFFFFu);
    EXPECT_EQ(component.AnsiCaption, QByteArray("\xcf\xf0\xe8\xe2\xe5\xf2"));
    EXPECT_EQ(component.Data.metaType(), QMetaType::fromType<QString>());
    EXPECT_EQ(component.Style, Vcl::fsItalic | Vcl::fsUnderline);

    component.Checked = true;
    component.Color = clBtnFace;
    // An empty variant reads as empty text, and a bool reads as True.
    component.Data = QVariant();
    EXPECT_EQ(getText(component, "Checked"), u"True"_s);
    EXPECT_EQ(getText(component, "Color"), u"-16777201"_s);
    EXPECT_EQ(getText(component, "Data"), QString());
    component.Data = true;
    EXPECT_EQ(getText(component, "Data"), u"True"_s);
}

TEST(PublishedProps, FloatTextIsTheSameUnderEveryLocale) {
    TPublished component(u"Edit"_s);
    const QMetaProperty ratio = prop(component, "Ratio");
    for (const char* locale : {"de_DE", "C"}) {
        QLocale::setDefault(QLocale(QString::fromUtf8(locale)));
        component.Ratio = 1.5;
        // The float text always uses a point, whatever the default locale is.
        EXPECT_EQ(GetFloatPropText(&component, ratio), u"1.5"_s) << locale;
        component.Ratio = 0;
        SetFloatPropText(&component, u"1.5"_s, ratio);
        EXPECT_EQ(component.Ratio, 1.5) << locale;
    }
    // The locale's own separator is read too.
    QLocale::setDefault(QLocale(u"de_DE"_s));
    // The setter also accepts the default locale's own decimal comma.
    SetFloatPropText(&component, u"2,25"_s, ratio);
    EXPECT_EQ(component.Ratio, 2.25);
    // The default locale is global, so it is put back for the tests that follow.
    QLocale::setDefault(QLocale::c());
}

TEST(PublishedProps, FloatSetterRefusesWhatIsNoNumber) {
    // Under the C locale a comma is no separator, so 1,5 is refused along with the rest.
    QLocale::setDefault(QLocale::c());
    TPublished component(u"Edit"_s);
    component.Ratio = 7;
    component.Single = 7;
    for (const char* text :
         {"1,5", "abc", "", " ", "-", ".", "1.2.3", "1e", "1e5x", "1e400", "$10"}) {
        EXPECT_THROW(
            SetFloatPropText(&component, QString::fromUtf8(text), prop(component, "Ratio")),
            EConvertError)
            << text;
        EXPECT_EQ(component.Ratio, 7) << text;
    }
    // 1e39 fits a double but not a Single, so the Single setter refuses it.
    EXPECT_THROW(SetFloatPropText(&component, u"1e39"_s, prop(component, "Single")), EConvertError);
    EXPECT_EQ(component.Single, 7);
}

TEST(PublishedProps, FontsOnlyAmongClasses) {
    TPublished component(u"Edit"_s);
    TextToFont(u"Tahoma,12,BI,2,clRed,204"_s, component.Font);
    EXPECT_EQ(getText(component, "Font"), u"Tahoma,12,BI,2,clRed,204"_s);

    // Fields the text leaves out take a new font's defaults, not the old values.
    setText(component, "Font", u"Arial"_s);
    TFont expected;
    expected.setName(u"Arial"_s);
    EXPECT_EQ(component.Font, expected);
    // The fields left out print as a new font's defaults: size 8, no styles, pitch 0, clWindowText
    // and charset 1.
    EXPECT_EQ(getText(component, "Font"), u"Arial,8,,0,clWindowText,1"_s);

    component.Font = TFont();
    // A colour that does not convert throws, and the font stays as it was.
    EXPECT_THROW(setText(component, "Font", u"Arial,10,B,0,notacolour,1"_s), EConvertError);
    EXPECT_EQ(component.Font, TFont());

    QObject menu;
    component.PopupMenu = &menu;
    // Class properties other than fonts have no text: the menu reads as empty text, and setting
    // empty text leaves the pointer alone.
    EXPECT_EQ(getText(component, "PopupMenu"), QString());
    setText(component, "PopupMenu", QString());
    EXPECT_EQ(component.PopupMenu, &menu);
}

TEST(PublishedProps, ReadOnlyPropertyRefusesAValue) {
    TPublished component(u"Edit"_s);
    EXPECT_EQ(getText(component, "Count"), u"3"_s);
    // Count can be read, but setting it throws EPropertyError.
    EXPECT_THROW(setText(component, "Count", u"4"_s), EPropertyError);
}

} // namespace

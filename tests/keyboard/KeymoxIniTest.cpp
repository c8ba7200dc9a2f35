// The table of Keymox.ini: its typed reads and writes keep each key's default
// and range, and every key the README shows in a Keymox.ini example is one of
// the table's.
#include "keyboard/core/KeymoxIni.h"

#include "Utils/FormStateKeys.h"
#include "Utils/MoxIniFile.h"
#include "tests/support/MessageLog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

// Key is held by reference to one of the table's entries; Read is the value expected back and
// Reported whether exactly one message is shown while reading.
struct IntegerCase {
    const KeymoxIni::TIntegerKey& Key;
    const char* Stored; // nullptr: nothing stored
    std::int32_t Read;
    bool Reported;
};

// The README's text, split into its "## " parts.
std::vector<std::string> ReadmeParts() {
    const char* source = std::getenv("KEYMOX_SOURCE_DIR");
    std::ifstream in(std::string(source != nullptr ? source : ".") + "/README.md");
    // Starts with one part, so text before the first "## " heading has a part of its own; each
    // heading line opens a new part and belongs to it.
    std::vector<std::string> parts(1);
    for (std::string line; std::getline(in, line);) {
        if (line.starts_with("## "))
            parts.emplace_back();
        parts.back() += line + '\n';
    }
    return parts;
}

// The "[Section]" and "Key=Value" lines of the indented examples of a part,
// as (section, key).
std::vector<std::pair<QString, QString>> IniExampleKeys(const std::string& Part) {
    std::vector<std::pair<QString, QString>> keys;
    std::istringstream lines(Part);
    QString section;
    for (std::string line; std::getline(lines, line);) {
        // Only lines indented four spaces, the README's example blocks, are looked at.
        if (!line.starts_with("    "))
            continue;
        const QString text = QString::fromStdString(line).trimmed();
        // A "[Section]" line sets the section for the key lines after it; key lines before any
        // section, and lines starting with '=', are skipped.
        if (text.startsWith(u'[') && text.endsWith(u']'))
            section = text.mid(1, text.size() - 2);
        else if (const qsizetype equals = text.indexOf(u'='); equals > 0 && !section.isEmpty())
            keys.emplace_back(section, text.left(equals).trimmed());
    }
    return keys;
}

} // namespace

TEST(KeymoxIni, IntegerReadsAndWritesKeepDefaultAndRange) {
    // Out-of-range numbers are brought to the nearer bound (TXDelay 5000 gives 1000, -3 gives 0),
    // while text that is no number gives the default (200) and one message. For NumberStyle, both
    // 10 and -1 give 3.
    const IntegerCase Cases[] = {
        {KeymoxIni::TXDelay, nullptr, 200, false},   {KeymoxIni::TXDelay, "350", 350, false},
        {KeymoxIni::TXDelay, "5000", 1000, false},   {KeymoxIni::TXDelay, "-3", 0, false},
        {KeymoxIni::TXDelay, "fast", 200, true},     {KeymoxIni::RXDelay, nullptr, 0, false},
        {KeymoxIni::CountSymbolToTx, "0", 1, false}, {KeymoxIni::CountSymbolToTx, "11", 10, false},
        {KeymoxIni::Speed, "10", 30, false},         {KeymoxIni::Speed, "900", 800, false},
        {KeymoxIni::NumberStyle, "5", 5, false},     {KeymoxIni::NumberStyle, "10", 3, false},
        {KeymoxIni::NumberStyle, "-1", 3, false},
    };
    for (const IntegerCase& c : Cases) {
        SCOPED_TRACE(c.Key.Name.toString().toStdString() + " = " +
                     (c.Stored != nullptr ? c.Stored : "(none)"));
        // A fresh file and log for each case, so nothing stored or reported carries over from the
        // case before.
        TMoxIniFile Ini{QString()};
        MessageLog Log;
        if (c.Stored != nullptr)
            Ini.WriteString(c.Key.Section.toString(), c.Key.Name.toString(),
                            QString::fromUtf8(c.Stored));
        EXPECT_EQ(KeymoxIni::Read(Ini, c.Key), c.Read);
        EXPECT_EQ(Log.shown.size(), c.Reported ? 1u : 0u);
    }

    // A default of the caller's, and writes brought into the range.
    TMoxIniFile Ini{QString()};
    // Nothing is stored, so the caller's default of 150 is returned.
    EXPECT_EQ(KeymoxIni::Read(Ini, KeymoxIni::Speed, 150), 150);
    KeymoxIni::Write(Ini, KeymoxIni::TXDelay, 5000);
    KeymoxIni::Write(Ini, KeymoxIni::NumberStyle, 42);
    KeymoxIni::Write(Ini, KeymoxIni::Speed, 120);
    // Writes are brought into range too (5000 is stored as 1000, 42 as 3). Speed is kept in the
    // file under the name SpeedEdit_Value.
    EXPECT_EQ(Ini.ReadString(u"CWForm"_s, u"TXDelay_Value"_s, {}), u"1000"_s);
    EXPECT_EQ(Ini.ReadString(u"CWForm"_s, u"NumberStyle_Value"_s, {}), u"3"_s);
    EXPECT_EQ(Ini.ReadString(u"CWForm"_s, u"SpeedEdit_Value"_s, {}), u"120"_s);
}

TEST(KeymoxIni, TheTypeWindowWritesItsSpeedUnderTheKeyItsFormStateRestores) {
    const auto& Paths = KeymoxIni::TypeFormStatePaths;
    // At least one of the type form's state paths must give, through CompPropKey, the same key
    // name TypeFormSpeed writes, or a restore would not read the written speed.
    EXPECT_TRUE(std::any_of(Paths.begin(), Paths.end(), [](QStringView Path) {
        return CompPropKey(Path) == KeymoxIni::TypeFormSpeed.Name;
    }));
}

TEST(KeymoxIni, TheReadmeShowsOnlyKeysOfTheTable) {
    int Shown = 0;
    for (const std::string& Part : ReadmeParts()) {
        // Only parts that name Keymox.ini hold examples of it.
        if (Part.find("Keymox.ini") == std::string::npos)
            continue;
        for (const auto& [Section, Key] : IniExampleKeys(Part)) {
            ++Shown;
            EXPECT_TRUE(KeymoxIni::Keys(Section).contains(Key))
                << "[" << Section.toStdString() << "] " << Key.toStdString();
        }
    }
    // The README has Keymox.ini examples at all (else this test checks nothing).
    EXPECT_GT(Shown, 0);
}

#include "Utils/MoxIniFile.h"

#include "tests/support/MessageLog.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

const std::string kHyphens = ";" + std::string(59, '-');

const std::string kUtf8Mark = "\xEF\xBB\xBF";

// The saved file without its three header lines (and the UTF-8 mark of a
// file beyond ASCII), after checking them.
std::string bodyOf(const std::string& file) {
    std::string bytes = readBytes(file);
    if (bytes.starts_with(kUtf8Mark))
        bytes.erase(0, kUtf8Mark.size());
    const std::string first = kHyphens + "\r\n; Created at ";
    EXPECT_EQ(bytes.substr(0, first.size()), first);
    const std::size_t third = bytes.find(kHyphens + "\r\n", first.size());
    EXPECT_NE(third, std::string::npos);
    return bytes.substr(third + kHyphens.size() + 2);
}

TEST(MoxIniFile, LoadsTheAcceptedLineFormsAndSavesThemBack) {
    TempFolder dir;
    const std::string file = dir / "Keymox.ini";
    writeBytes(file, "; comment\r\n"
                     "\r\n"
                     "top=1\r\n"
                     "[CW]\r\n"
                     "COMPort=ttyUSB0\r\n"
                     " Signal = RTS \r\n"
                     "Dup=a\n"
                     "Dup=b\r"
                     "no equals sign\n"
                     "[Bad] trailing words\n"
                     "[x=1\n"
                     "=empty ident\n"
                     "[]\n"
                     "e=2\n"
                     "[Cyr]\n"
                     "Имя=Привет");
    {
        TMoxIniFile ini(QString::fromUtf8(file));
        EXPECT_EQ(ini.Count(), 9);
        EXPECT_EQ(ini.ReadString(u""_s, u"top"_s, u"-"_s), u"1"_s);
        EXPECT_EQ(ini.ReadString(u"CW"_s, u" Signal "_s, u"-"_s), u" RTS "_s);
        EXPECT_EQ(ini.ReadString(u"CW"_s, u"Signal"_s, u"-"_s), u"-"_s);
        EXPECT_EQ(ini.ReadString(u"CW"_s, u"[x"_s, u"-"_s), u"1"_s);
        EXPECT_EQ(ini.ReadString(u"CW"_s, u""_s, u"-"_s), u"empty ident"_s);
        EXPECT_EQ(ini.ReadString(u"Cyr"_s, u"Имя"_s, u"-"_s), u"Привет"_s);
        const QString dup = ini.ReadString(u"CW"_s, u"Dup"_s, u"-"_s);
        EXPECT_TRUE(dup == u"a"_s || dup == u"b"_s);
    } // saved on destruction
    EXPECT_EQ(bodyOf(file), "e=2\r\n"
                            "top=1\r\n"
                            "\r\n[CW]\r\n"
                            "=empty ident\r\n"
                            " Signal = RTS \r\n"
                            "COMPort=ttyUSB0\r\n"
                            "Dup=a\r\n"
                            "Dup=b\r\n"
                            "[x=1\r\n"
                            "\r\n[Cyr]\r\n"
                            "Имя=Привет\r\n");

    // What was saved loads to the same store.
    const std::string saved = bodyOf(file);
    TMoxIniFile again(QString::fromUtf8(file));
    again.SaveWhenExit = false;
    EXPECT_EQ(again.Count(), 9);
    again.SaveIniFile();
    EXPECT_EQ(bodyOf(file), saved);
}

TEST(MoxIniFile, ReadsByteOrderMarksAndOlderFilesAndWritesUtf8) {
    struct Case {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"utf-8 with mark", "\xEF\xBB\xBF[S]\r\nK=Привет\r\n"},
        {"utf-8 without mark", "[S]\r\nK=Привет\r\n"},
        {"windows-1251", "[S]\r\nK=\xCF\xF0\xE8\xE2\xE5\xF2\r\n"},
        {"utf-16le",
         bytes("\xFF\xFE[\0S\0]\0\r\0\n\0K\0=\0\x1F\x04\x40\x04\x38\x04\x32\x04\x35\x04\x42\x04")},
        {"utf-16be",
         bytes("\xFE\xFF\0[\0S\0]\0\n\0K\0=\x04\x1F\x04\x40\x04\x38\x04\x32\x04\x35\x04\x42")},
    };
    for (const auto& c : cases) {
        TempFolder dir;
        const std::string file = dir / "Keymox.ini";
        writeBytes(file, c.bytes);
        TMoxIniFile ini(QString::fromUtf8(file));
        EXPECT_EQ(ini.ReadString(u"S"_s, u"K"_s, u"-"_s), u"Привет"_s) << c.name;
        ini.SaveIniFile();
        EXPECT_EQ(bodyOf(file), "\r\n[S]\r\nK=Привет\r\n") << c.name;
    }
}

TEST(MoxIniFile, AStrayByteWithoutAMarkChangesOnlyItsOwnLine) {
    TempFolder dir;
    const std::string file = dir / "Keymox.ini";
    // UTF-8 macros, and one line with a Windows-1251 number sign.
    writeBytes(file, "[CWMacros]\r\nF1=CQ de Вася\r\nF2=QSO \xB9 5\r\nF3=Спасибо за QSO\r\n");
    {
        TMoxIniFile ini(QString::fromUtf8(file));
        EXPECT_EQ(ini.ReadString(u"CWMacros"_s, u"F1"_s, {}), u"CQ de Вася"_s);
        EXPECT_EQ(ini.ReadString(u"CWMacros"_s, u"F2"_s, {}), u"QSO № 5"_s);
        EXPECT_EQ(ini.ReadString(u"CWMacros"_s, u"F3"_s, {}), u"Спасибо за QSO"_s);
    }
    EXPECT_EQ(bodyOf(file),
              "\r\n[CWMacros]\r\nF1=CQ de Вася\r\nF2=QSO № 5\r\nF3=Спасибо за QSO\r\n");
}

TEST(MoxIniFile, MarksAFileAsUtf8OnlyWhenItHoldsMoreThanAscii) {
    for (const char* value : {"Привет", "plain"}) {
        SCOPED_TRACE(value);
        TempFolder dir;
        const std::string file = dir / "Keymox.ini";
        {
            TMoxIniFile ini(QString::fromUtf8(file));
            ini.WriteString(u"S"_s, u"K"_s, QString::fromUtf8(value));
        }
        const bool ascii = std::string(value) == "plain";
        EXPECT_EQ(readBytes(file).starts_with(kUtf8Mark), !ascii);
        EXPECT_EQ(bodyOf(file), "\r\n[S]\r\nK=" + std::string(value) + "\r\n");
        EXPECT_EQ(TMoxIniFile(QString::fromUtf8(file)).ReadString(u"S"_s, u"K"_s, u"-"_s),
                  QString::fromUtf8(value));
    }
}

TEST(MoxIniFile, KeysAreCaseSensitiveAndOrdinallySorted) {
    TempFolder dir;
    const std::string file = dir / "Keymox.ini";
    TMoxIniFile ini(QString::fromUtf8(file));
    ini.WriteString(u"CW"_s, u"Signal"_s, u"RTS"_s);
    ini.WriteString(u"CW"_s, u"Signal"_s, u"DTR"_s); // overwrites
    ini.WriteString(u"A"_s, u"K2"_s, u"2"_s);
    ini.WriteString(u"A"_s, u"K10"_s, u"10"_s);
    ini.WriteString(u"A-B"_s, u"x"_s, u"y"_s);
    EXPECT_EQ(ini.Count(), 4);
    EXPECT_EQ(ini.ReadString(u"cw"_s, u"signal"_s, u"none"_s), u"none"_s);
    EXPECT_EQ(ini.ReadString(u"CW"_s, u"Signal"_s, u"none"_s), u"DTR"_s);
    int index = -1;
    EXPECT_FALSE(ini.GetNameIndex(u"A"_s, u"K3"_s, index));
    EXPECT_EQ(index, 3); // after A/K2, before CW/Signal
    ini.DeleteString(u"CW"_s, u"Signal"_s);
    ini.DeleteString(u"CW"_s, u"Signal"_s);
    EXPECT_EQ(ini.Count(), 3);
    ini.SaveIniFile();
    EXPECT_EQ(bodyOf(file), "\r\n[A-B]\r\nx=y\r\n\r\n[A]\r\nK10=10\r\nK2=2\r\n");
}

class IniSections : public ::testing::Test {
protected:
    IniSections() {
        for (const char* section : {"CW", "CW/Sub", "CWForm", "PTT"}) {
            ini.WriteString(QString::fromUtf8(section), u"a"_s,
                            QString::fromUtf8(section) + u"1"_s);
            ini.WriteString(QString::fromUtf8(section), u"b"_s,
                            QString::fromUtf8(section) + u"2"_s);
        }
    }
    QStringList section(const char* name) const {
        QStringList lines;
        ini.ReadSection(QString::fromUtf8(name), lines);
        return lines;
    }
    TMoxIniFile ini{QString()};
};

TEST_F(IniSections, FindReadAndList) {
    EXPECT_EQ(ini.CheckSection(u"CW"_s), 0);
    EXPECT_EQ(ini.CheckSection(u"CWForm"_s), 4);
    EXPECT_EQ(ini.CheckSection(u"PTT"_s), 6);
    EXPECT_EQ(ini.CheckSection(u"Missing"_s), -1);
    EXPECT_EQ(TMoxIniFile(QString()).CheckSection(u"CW"_s), -1);

    QStringList lines{u"kept"_s};
    ini.ReadSection(u"PTT"_s, lines);
    EXPECT_EQ(lines, QStringList({u"kept"_s, u"PTT/a=PTT1"_s, u"PTT/b=PTT2"_s}));

    ini.WriteString(u"cw"_s, u"z"_s, u"1"_s);
    QStringList sections{u"stale"_s};
    ini.GetSectionList(sections);
    EXPECT_EQ(sections, QStringList({u"CW"_s, u"CWForm"_s, u"PTT"_s})); // "cw" counts as "CW"
}

TEST_F(IniSections, EraseTakesSubSectionsAlong) {
    ini.EraseSection(u"CW"_s);
    EXPECT_EQ(ini.Count(), 4);
    EXPECT_EQ(ini.CheckSection(u"CW"_s), -1);
    EXPECT_EQ(ini.CheckSection(u"CW/Sub"_s), -1);
    EXPECT_EQ(section("CWForm").size(), 2);
    ini.EraseSection(u"Missing"_s);
    EXPECT_EQ(ini.Count(), 4);
}

TEST_F(IniSections, RenameKeepsEntriesAndOrder) {
    ini.RenameSection(u"PTT"_s, u"AAAA_Longer"_s);
    EXPECT_EQ(ini.CheckSection(u"AAAA_Longer"_s), 0);
    EXPECT_EQ(ini.ReadString(u"AAAA_Longer"_s, u"b"_s, u"-"_s), u"PTT2"_s);
    EXPECT_EQ(ini.CheckSection(u"PTT"_s), -1);
    ini.RenameSection(u"AAAA_Longer"_s, u"Z"_s);
    EXPECT_EQ(section("Z"), QStringList({u"Z/a=PTT1"_s, u"Z/b=PTT2"_s}));
    int index = -1;
    EXPECT_TRUE(ini.GetNameIndex(u"Z"_s, u"b"_s, index));
    EXPECT_EQ(index, ini.Count() - 1);
}

TEST_F(IniSections, CopyBetweenAndWithinStores) {
    TMoxIniFile other{QString()};
    other.WriteString(u"T"_s, u"a"_s, u"old"_s);
    other.CopySection(ini, u"PTT"_s, u"T"_s, false);
    EXPECT_EQ(other.Count(), 3); // the copy of "a" lies beside the old one
    other.CopySection(ini, u"PTT"_s, u"T"_s, true);
    EXPECT_EQ(section("PTT"), QStringList({u"PTT/a=PTT1"_s, u"PTT/b=PTT2"_s}));
    QStringList copied;
    other.ReadSection(u"T"_s, copied);
    EXPECT_EQ(copied, QStringList({u"T/a=PTT1"_s, u"T/b=PTT2"_s}));

    ini.CopySection(ini, u"PTT"_s, u"PTT"_s, false);
    EXPECT_EQ(section("PTT").size(), 4);
    ini.CopySection(ini, u"PTT"_s, u"PTT"_s, true);
    EXPECT_EQ(section("PTT").size(), 0);

    // An ident holding "=" is cut at it, as a saved line would be.
    ini.WriteString(u"E"_s, u"x=y"_s, u"v"_s);
    ini.CopySection(ini, u"E"_s, u"F"_s, false);
    EXPECT_EQ(ini.ReadString(u"F"_s, u"x"_s, u"-"_s), u"y=v"_s);
}

TEST(MoxIniFile, BindingsOfLoadSaveAndCopy) {
    TempFolder dir;
    const std::string own = dir / "sub/deeper/Keymox.ini";
    const std::string other = dir / "Other.ini";
    writeBytes(other, "[O]\r\nk=v\r\n");
    {
        TMoxIniFile ini(QString::fromUtf8(own)); // missing: empty, bound, saved on destruction
        EXPECT_EQ(ini.Count(), 0);
        EXPECT_TRUE(ini.SaveWhenExit);
    }
    EXPECT_EQ(bodyOf(own), "");

    TMoxIniFile ini(QString::fromUtf8(own));
    ini.WriteString(u"A"_s, u"k"_s, u"1"_s);
    ini.CopyToFile(QString::fromUtf8(dir / "Copy.ini"));
    EXPECT_EQ(ini.FileName(), QString::fromUtf8(own));
    EXPECT_EQ(bodyOf(dir / "Copy.ini"), "\r\n[A]\r\nk=1\r\n");

    ini.ReloadIniFile(); // drops the unsaved entry
    EXPECT_EQ(ini.Count(), 0);

    ini.CopyFromFile(QString::fromUtf8(other));
    EXPECT_EQ(ini.FileName(), QString::fromUtf8(own));
    EXPECT_EQ(ini.ReadString(u"O"_s, u"k"_s, u"-"_s), u"v"_s);
    ini.WriteString(u"O"_s, u"n"_s, u"2"_s);
    ini.LoadNewIniFile(QString::fromUtf8(other), true); // saves the own file first
    EXPECT_EQ(bodyOf(own), "\r\n[O]\r\nk=v\r\nn=2\r\n");
    EXPECT_EQ(ini.FileName(), QString::fromUtf8(other));
    EXPECT_EQ(ini.Count(), 1);

    ini.SaveIniFileAs(QString::fromUtf8(dir / "As.ini"));
    EXPECT_EQ(ini.FileName(), QString::fromUtf8(dir / "As.ini"));
    EXPECT_EQ(bodyOf(dir / "As.ini"), "\r\n[O]\r\nk=v\r\n");
}

TEST(MoxIniFile, AFailedSaveIsReportedAndKeepsTheOldFile) {
    TempFolder dir;
    const std::string blocker = dir / "file";
    writeBytes(blocker, "not a folder");
    MessageLog log;
    TMoxIniFile ini(QString{});
    ini.WriteString(u"A"_s, u"k"_s, u"1"_s);
    ini.SaveIniFileAs(QString::fromUtf8(blocker + "/Keymox.ini"));
    ASSERT_EQ(log.shown.size(), 1u);
    EXPECT_EQ(log.shown[0].text.rfind("Error write to file: " + blocker + "/Keymox.ini\r\n", 0),
              0u);
    EXPECT_EQ(log.shown[0].caption, "Error!");
    EXPECT_EQ(readBytes(blocker), "not a folder");
}

// A store whose entries all carry the generation number, so that a file from
// one complete save is recognisable.
// A file of a few megabytes: large enough that a kill can land while it is
// written, small enough to be saved many times over on a busy machine.
constexpr int kFillKeys = 1000;
constexpr int kFillLength = 2000;

void fill(TMoxIniFile& ini, int generation) {
    const QString value = QString::number(generation).repeated(kFillLength);
    for (int i = 0; i < kFillKeys; ++i)
        ini.WriteString(QStringLiteral("S%1").arg(i / 100), QStringLiteral("K%1").arg(i), value);
}

void expectOneCompleteGeneration(const std::string& file) {
    TMoxIniFile ini(QString::fromUtf8(file));
    ini.SaveWhenExit = false;
    ASSERT_EQ(ini.Count(), kFillKeys);
    const QString first = ini.ReadString(u"S0"_s, u"K0"_s, QString());
    ASSERT_EQ(first.size() % kFillLength, 0);
    for (int i = 0; i < kFillKeys; ++i)
        ASSERT_EQ(ini.ReadString(QStringLiteral("S%1").arg(i / 100), QStringLiteral("K%1").arg(i),
                                 QString()),
                  first);
}

TEST(MoxIniFile, KillingASaveHalfWayKeepsACompleteFile) {
    TempFolder dir;
    const std::string file = dir / "Keymox.ini";
    {
        TMoxIniFile ini(QString::fromUtf8(file));
        fill(ini, 0);
    }
    // Writes into the folder show up here: the kill comes while a save writes.
    const int watch = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    ASSERT_GE(watch, 0);
    ASSERT_GE(inotify_add_watch(watch, dir.path().c_str(), IN_MODIFY), 0);
    const auto drain = [watch] {
        alignas(inotify_event) char events[4096];
        while (read(watch, events, sizeof events) > 0) {
        }
    };
    for (int round = 1; round <= 3; ++round) {
        int pipefd[2];
        ASSERT_EQ(pipe(pipefd), 0);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            close(pipefd[0]);
            TMoxIniFile ini(QString::fromUtf8(file));
            ini.SaveWhenExit = false;
            for (int generation = 1;; ++generation) {
                fill(ini, generation);
                ini.SaveIniFile();
                if (write(pipefd[1], "s", 1) != 1)
                    _exit(1);
            }
        }
        close(pipefd[1]);
        // Let the child finish `round - 1` saves, then kill it while the next one writes.
        char done = 0;
        for (int saves = 1; saves < round; ++saves)
            ASSERT_EQ(read(pipefd[0], &done, 1), 1);
        drain();
        pollfd written{watch, POLLIN, 0};
        ASSERT_EQ(poll(&written, 1, 60000), 1);
        kill(child, SIGKILL);
        waitpid(child, nullptr, 0);
        close(pipefd[0]);
        expectOneCompleteGeneration(file);
    }
    close(watch);
}

TEST(MoxIniFile, ASaveToAFullDiskKeepsTheOldFile) {
    TempFolder dir;
    const std::string file = dir / "Keymox.ini";
    {
        TMoxIniFile ini(QString::fromUtf8(file));
        fill(ini, 7);
    }
    const std::string before = readBytes(file);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // A file size limit makes the write fail part-way, as a full disk would.
        signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{100000, 100000};
        setrlimit(RLIMIT_FSIZE, &limit);
        MessageLog log;
        TMoxIniFile ini(QString::fromUtf8(file));
        ini.SaveWhenExit = false;
        fill(ini, 8);
        ini.SaveIniFile();
        const bool reported = log.shown.size() == 1 &&
                              log.shown[0].text.rfind("Error write to file: " + file, 0) == 0;
        _exit(reported ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(readBytes(file), before);
    // Nothing but the settings file is left in the folder.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()),
                            std::filesystem::directory_iterator()),
              1);
}

} // namespace

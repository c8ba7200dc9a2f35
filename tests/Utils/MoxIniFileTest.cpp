#include "Utils/MoxIniFile.h"

#include "tests/support/MessageLog.h"
#include "tests/support/TempFolder.h"

#include <algorithm>
#include <atomic>
#include <functional>
#include <gtest/gtest.h>
#include <iostream>
#include <map>
#include <poll.h>
#include <random>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

const std::string kHyphens = std::string(";").append(59, '-');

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
        {"utf-16le without mark",
         bytes("[\0S\0]\0\r\0\n\0K\0=\0\x1F\x04\x40\x04\x38\x04\x32\x04\x35\x04\x42\x04\r\0\n\0")},
        {"utf-16be without mark",
         bytes("\0[\0S\0]\0\n\0K\0=\x04\x1F\x04\x40\x04\x38\x04\x32\x04\x35\x04\x42\0\n")},
    };
    for (const auto& c : cases) {
        TempFolder dir;
        MessageLog log;
        const std::string file = dir / "Keymox.ini";
        writeBytes(file, c.bytes);
        TMoxIniFile ini(QString::fromUtf8(file));
        EXPECT_EQ(ini.Count(), 1) << c.name;
        EXPECT_EQ(ini.ReadString(u"S"_s, u"K"_s, u"-"_s), u"Привет"_s) << c.name;
        ini.SaveIniFile();
        EXPECT_EQ(bodyOf(file), "\r\n[S]\r\nK=Привет\r\n") << c.name;
        EXPECT_TRUE(log.shown.empty()) << c.name;
    }
}

// A settings file as the store saves it, with its ports, speed and macros.
const std::string kSettings = kHyphens + "\r\n; Created at noon\r\n" + kHyphens +
                              "\r\n\r\n[CW]\r\nCOMPort=ttyUSB0\r\nSignal=RTS\r\n"
                              "\r\n[CWForm]\r\nSpeed=120\r\nCall=R1ABC\r\n"
                              "\r\n[CWMacros]\r\nF1=CQ CQ de R1ABC\r\nF2=Привет 73\r\n"
                              "\r\n[PTT]\r\nCOMPort=ttyUSB1\r\n";

struct Entry {
    const char* section;
    const char* ident;
    const char* value;
};
const std::vector<Entry> kSettingsEntries = {
    {"CW", "COMPort", "ttyUSB0"},         {"CW", "Signal", "RTS"},
    {"CWForm", "Speed", "120"},           {"CWForm", "Call", "R1ABC"},
    {"CWMacros", "F1", "CQ CQ de R1ABC"}, {"CWMacros", "F2", "Привет 73"},
    {"PTT", "COMPort", "ttyUSB1"},
};

// ASCII text in UTF-16 little-endian, without a mark.
std::string asUtf16(std::string_view ascii) {
    std::string out;
    for (const char c : ascii) {
        out += c;
        out += '\0';
    }
    return out;
}

// The same, big-endian.
std::string asUtf16Be(std::string_view ascii) {
    std::string out;
    for (const char c : ascii) {
        out += '\0';
        out += c;
    }
    return out;
}

// Bytes of a fixed pseudo-random sequence.
std::string noise(std::size_t size, std::uint32_t seed) {
    std::string out;
    for (std::size_t i = 0; i < size; ++i) {
        seed = seed * 1103515245u + 12345u;
        out += static_cast<char>(seed >> 24);
    }
    return out;
}

void expectEntries(const TMoxIniFile& ini, const std::vector<Entry>& entries) {
    for (const Entry& e : entries)
        EXPECT_EQ(ini.ReadString(QString::fromUtf8(e.section), QString::fromUtf8(e.ident), u"-"_s),
                  QString::fromUtf8(e.value))
            << e.section << "/" << e.ident;
}

// The entries of the store as "Section/Ident=Value" lines.
QStringList entriesOf(const TMoxIniFile& ini) {
    QStringList sections;
    ini.GetSectionList(sections);
    QStringList lines;
    for (const QString& section : sections)
        ini.ReadSection(section, lines);
    return lines;
}

// The files of a folder and their bytes.
std::map<std::string, std::string> folderContent(const TempFolder& dir) {
    std::map<std::string, std::string> content;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
        content[entry.path().filename().string()] = readBytes(entry.path().string());
    return content;
}

// Settings files with lines that cannot be read. Every other line is read and
// used, the file is kept byte for byte beside it under a name that the
// message gives, and only then does a save write a new file, which holds what
// was read. A later start with another such file keeps it under a name of
// its own.
TEST(MoxIniFile, LinesThatCannotBeReadAreKeptAsideAndTheOthersUsed) {
    std::string utf16 = bytes("[\0C\0W\0]\0\r\0\n\0S\0i\0g\0n\0a\0l\0=\0R\0T\0S\0\r\0\n\0");
    utf16.erase(7, 1); // one byte lost: the zero bytes stand at both kinds of offset
    const std::vector<Entry> none;
    const std::vector<Entry> signal = {{"CW", "Signal", "RTS"}};
    const struct {
        const char* what;
        std::string bytes;
        std::vector<Entry> read; // exactly these entries
        bool unreadable;
    } cases[] = {
        {"a zero byte in a macro", kSettings + bytes("[CWMacros]\r\nF4=AB\0CD\r\nF5=TU\r\n"),
         [] {
             auto read = kSettingsEntries;
             read.push_back({"CWMacros", "F5", "TU"});
             return read;
         }(),
         true},
        {"a trailing section of zero bytes",
         kSettings + "\r\n[Tail]\r\n" + std::string(4096, '\0') + "\r\nK=after\r\n",
         [] {
             auto read = kSettingsEntries;
             read.push_back({"Tail", "K", "after"});
             return read;
         }(),
         true},
        {"a section header that is no text: its entries are not used",
         bytes("[CW]\r\nSignal=RTS\r\n[P\0T]\r\nCOMPort=ttyS1\r\n"), signal, true},
        {"a section header behind zero bytes: its entries are not used",
         bytes("[CW]\r\nSignal=RTS\r\n\0\0\0\0[TypeForm]\r\nLeft=5\r\n"), signal, true},
        {"UTF-16 without a mark, an odd last byte", asUtf16("[CW]\r\nSignal=RTS\r\n") + "x", signal,
         true},
        {"big-endian UTF-16 without a mark, an odd last byte", asUtf16Be("[CW]\nSignal=RTS") + "R",
         signal, true},
        {"UTF-8, a line break, a zero byte", bytes("[CW]\nSignal=RTS\n\0"), signal, true},
        {"a line of no form", "[CW]\r\n[x]; comment\r\nSignal=RTS\r\nno equals sign\r\n", signal,
         true},
        {"a malformed sequence in marked UTF-8", "\xEF\xBB\xBF[CW]\r\nSignal=RTS\r\nF1=\xC3(\r\n",
         signal, true},
        {"a lone surrogate in UTF-16",
         bytes("\xFF\xFE[\0C\0W\0]\0\n\0S\0i\0g\0n\0a\0l\0=\0R\0T\0S\0\n\0F\0=\0\x00\xD8\n\0"),
         signal, true},
        {"a byte that Windows-1251 lacks", "[CW]\r\nSignal=RTS\r\nF1=\xCF\xF0\x98\r\n", signal,
         true},
        {"UTF-16 without a mark, a block zeroed",
         asUtf16("[CW]\r\nSignal=RTS\r\nF1=CQ") + std::string(16, '\0') + asUtf16("\r\nF2=73\r\n"),
         {{"CW", "Signal", "RTS"}, {"CW", "F2", "73"}},
         true},
        {"binary, no \"=\"",
         [] {
             std::string random = noise(4096, 12345);
             std::replace(random.begin(), random.end(), '=', '-');
             return random;
         }(),
         none, true},
        {"UTF-16 without a mark, a byte lost", utf16, none, true},
        {"zeroed blocks", std::string(8192, '\0'), none, true},
        {"words, no settings line", "This is no settings file.\r\nJust words.\r\n", none, true},
        {"only the header lines", kHyphens + "\r\n; Created at noon\r\n" + kHyphens + "\r\n", none,
         false},
        {"blank lines: empty, blanks, tabs", "\r\n \r\n\t \r\n[CW]\r\n  \r\nSignal=RTS\r\n", signal,
         false},
    };
    TempFolder dir;
    const std::string file = dir / "Keymox.ini";
    std::vector<std::pair<std::string, std::string>> kept; // name, bytes
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        writeBytes(file, c.bytes);
        MessageLog log;
        QStringList read;
        {
            TMoxIniFile ini(QString::fromUtf8(file));
            EXPECT_EQ(ini.Count(), int(c.read.size()));
            expectEntries(ini, c.read);
            read = entriesOf(ini);
        } // saved on destruction
        {
            TMoxIniFile saved(QString::fromUtf8(file));
            saved.SaveWhenExit = false;
            EXPECT_EQ(entriesOf(saved), read) << "the save keeps what was read";
        }
        if (!c.unreadable) {
            EXPECT_TRUE(log.shown.empty());
            continue;
        }
        const std::string name = kept.empty()
                                     ? file + ".unreadable"
                                     : file + ".unreadable." + std::to_string(kept.size() + 1);
        kept.emplace_back(name, c.bytes);
        ASSERT_EQ(log.shown.size(), 1u);
        EXPECT_EQ(log.shown[0].caption, "Warning!");
        EXPECT_EQ(log.shown[0].text,
                  "The settings file " + file +
                      " has lines that cannot be read: bytes that are no text, or lines that are "
                      "no section, setting or comment.\r\nIt is kept unchanged as " +
                      name + ".\r\n" +
                      (c.read.empty() ? "No setting could be read from it: the settings start "
                                        "from their defaults."
                                      : "The settings that could be read from it are in use."));
        for (const auto& [copy, content] : kept)
            EXPECT_EQ(readBytes(copy), content) << copy;
    }
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()),
                            std::filesystem::directory_iterator()),
              1 + std::ptrdiff_t(kept.size()));
}

// Files that earlier versions read: a one-line UTF-16 file without a mark
// and without a line break, one whose character holds a line break's byte,
// and values with control characters other than a tab (an escape, a form
// feed, the ^Z that ends old files). Each is read whole, with no box, and
// what Keymox saves of it is read back whole, with no box, again and again.
TEST(MoxIniFile, OlderFilesAndControlCharactersAreReadWholeAndSavedSo) {
    const std::string cq = "CQ \x1B\x0C\x01\x7F de R1ABC\x1A";
    const struct {
        const char* what;
        std::string bytes;
        std::vector<Entry> read;
    } cases[] = {
        {"UTF-16 of one line", asUtf16("Call=AB1CD"), {{"", "Call", "AB1CD"}}},
        {"big-endian UTF-16 of one line", asUtf16Be("Call=AB1CD"), {{"", "Call", "AB1CD"}}},
        {"UTF-16 of one line with U+4E0A",
         asUtf16("Call=") + "\x0A\x4E" + asUtf16("\r\n"),
         {{"", "Call", "上"}}},
        {"control characters in values",
         "[CWMacros]\r\nF1=" + cq + "\r\nF2=\x1B\x1B\r\n[CW]\r\nSignal=RTS\x1A",
         {{"CWMacros", "F1", "CQ \x1B\x0C\x01\x7F de R1ABC\x1A"},
          {"CWMacros", "F2", "\x1B\x1B"},
          {"CW", "Signal", "RTS\x1A"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder dir;
        const std::string file = dir / "Keymox.ini";
        writeBytes(file, c.bytes);
        MessageLog log;
        for (int start = 0; start < 3; ++start) {
            TMoxIniFile ini(QString::fromUtf8(file));
            EXPECT_EQ(ini.Count(), int(c.read.size())) << start;
            expectEntries(ini, c.read);
        } // saved on destruction
        EXPECT_TRUE(log.shown.empty()) << log.shown.front().text;
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()),
                                std::filesystem::directory_iterator()),
                  1);
    }
}

// Noise before the settings, and files of random bytes with and without "="
// on their lines: whatever is read is saved on the close, and the original
// bytes are still in the folder, as the file or as its copy.
TEST(MoxIniFile, NoiseNeverCostsTheSettingsOrTheOriginalBytes) {
    struct Case {
        std::string what;
        std::string bytes;
        bool settings; // kSettings follows the noise
    };
    std::vector<Case> cases{
        {"64 KB of noise before the settings", noise(65536, 7) + kSettings, true}};
    for (std::uint32_t seed = 1; seed <= 24; ++seed) {
        std::string random = noise(300, seed);
        std::replace(random.begin(), random.end(), '=', '-');
        cases.push_back({"300 random bytes, no '=', seed " + std::to_string(seed), random, false});
        for (std::size_t at = seed % 7; at < random.size(); at += 37)
            random[at] = '=';
        cases.push_back({"300 random bytes with '=', seed " + std::to_string(seed), random, false});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder dir;
        const std::string file = dir / "Keymox.ini";
        writeBytes(file, c.bytes);
        MessageLog log;
        QStringList read;
        {
            TMoxIniFile ini(QString::fromUtf8(file));
            if (c.settings)
                expectEntries(ini, kSettingsEntries);
            read = entriesOf(ini);
        }
        TMoxIniFile saved(QString::fromUtf8(file));
        saved.SaveWhenExit = false;
        EXPECT_EQ(entriesOf(saved), read) << "the save keeps what was read";
        // Bytes with neither a zero byte nor the one byte that Windows-1251
        // lacks are text in it, control characters and all: when each of
        // their lines holds "=", they are settings, read whole.
        if (c.bytes.find_first_of(std::string("\0\x98", 2)) == std::string::npos &&
            log.shown.empty())
            continue;
        const auto content = folderContent(dir);
        EXPECT_TRUE(std::any_of(content.begin(), content.end(), [&](const auto& kept) {
            return kept.second == c.bytes;
        })) << "the original bytes are kept";
        ASSERT_EQ(log.shown.size(), 1u) << "said once, on the first load";
        EXPECT_EQ(log.shown[0].caption, "Warning!");
    }
}

// Runs a start and a close of a store on file in a child process as the
// user writer, and gives the messages it showed.
std::vector<ShownMessage> startAndCloseAs(uid_t writer, const std::string& file) {
    int pipefd[2];
    if (pipe(pipefd) != 0)
        return {};
    const pid_t child = fork();
    if (child == 0) {
        close(pipefd[0]);
        if (writer != geteuid() && (setgid(writer) != 0 || setuid(writer) != 0))
            _exit(2);
        MessageLog log;
        {
            TMoxIniFile ini(QString::fromUtf8(file));
            ini.WriteString(u"S"_s, u"K"_s, u"new"_s);
        }
        std::string out;
        for (const ShownMessage& shown : log.shown)
            out += shown.caption + '\x1F' + shown.text + '\x1E';
        const bool written = write(pipefd[1], out.data(), out.size()) == ssize_t(out.size());
        _exit(written ? 0 : 3);
    }
    close(pipefd[1]);
    std::string in;
    char chunk[4096];
    for (ssize_t n = 0; (n = read(pipefd[0], chunk, sizeof chunk)) > 0;)
        in.append(chunk, std::size_t(n));
    close(pipefd[0]);
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    std::vector<ShownMessage> shown;
    for (std::size_t start = 0, end = 0; (end = in.find('\x1E', start)) != std::string::npos;
         start = end + 1) {
        const std::size_t cut = in.find('\x1F', start);
        shown.push_back({in.substr(cut + 1, end - cut - 1), in.substr(start, cut - start), 0});
    }
    return shown;
}

// A settings file that can be neither read whole nor kept aside stays as it
// is: the start says so, and a save is refused and said, where it would
// otherwise overwrite the file in place (a folder that may not be written) or
// replace it (a file that may not be read).
TEST(MoxIniFile, AnUnreadableFileThatCannotBeKeptAsideIsNeverReplaced) {
    // Root may read and write anything: there the writer is another user.
    const uid_t writer = geteuid() == 0 ? 65534 : geteuid();
    const std::string binary = bytes("\x01\0\xFF\r\n[CW]\r\nSignal=RTS\r\nF4=AB\0CD\x7F");
    const struct {
        const char* what;
        mode_t folderMode, fileMode;
        std::string firstMessage;
    } cases[] = {
        {"a folder that may not be written", 0555, 0600,
         "Keymox.ini.unreadable: Permission denied.\r\nThe settings that could be read from it "
         "are in use, but they are not saved over that file, which stays as it is."},
        {"a file that may not be read", 0755, 0200, "Error read from file: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder dir;
        const std::string file = dir / "Keymox.ini";
        writeBytes(file, binary);
        ASSERT_EQ(chown(dir.path().c_str(), writer, writer), 0);
        ASSERT_EQ(chown(file.c_str(), writer, writer), 0);
        ASSERT_EQ(chmod(file.c_str(), c.fileMode), 0);
        ASSERT_EQ(chmod(dir.path().c_str(), c.folderMode), 0);
        const std::vector<ShownMessage> shown = startAndCloseAs(writer, file);
        chmod(dir.path().c_str(), 0700);
        chmod(file.c_str(), 0600);
        EXPECT_EQ(readBytes(file), binary);
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()),
                                std::filesystem::directory_iterator()),
                  1);
        ASSERT_EQ(shown.size(), 2u);
        EXPECT_EQ(shown[0].caption, "Error!");
        EXPECT_NE(shown[0].text.find(c.firstMessage), std::string::npos) << shown[0].text;
        EXPECT_EQ(shown[1].caption, "Error!");
        EXPECT_EQ(shown[1].text, "The settings were not saved: " + file +
                                     " could not be read whole when it was loaded, nor kept "
                                     "aside, and stays as it is.");
    }
}

constexpr uid_t kOtherUser = 65534;

// Another user's file named Keymox.ini in a folder that all may write, as an
// operator who is not root starts and closes Keymox there: not read, and
// never written. The save puts the operator's own file in its place, or,
// where the folder is sticky (only a file's owner may replace it), says that
// it could not.
TEST(MoxIniFile, AnotherUsersFileInASharedFolderIsNeverWritten) {
    if (geteuid() != 0)
        GTEST_SKIP() << "another user's file needs root to set up";
    constexpr uid_t kOperator = 65533;
    const std::string others = "[CWForm]\r\nSpeedEdit_Value=555\r\n";
    for (const mode_t folderMode : {01777, 0777}) {
        SCOPED_TRACE(folderMode);
        TempFolder dir;
        const std::string file = dir / "Keymox.ini";
        writeBytes(file, others);
        ASSERT_EQ(chown(file.c_str(), kOtherUser, kOtherUser), 0);
        ASSERT_EQ(chmod(file.c_str(), 0666), 0);
        ASSERT_EQ(link(file.c_str(), (dir / "kept").c_str()), 0);
        ASSERT_EQ(chmod(dir.path().c_str(), folderMode), 0);
        const std::vector<ShownMessage> shown = startAndCloseAs(kOperator, file);
        EXPECT_EQ(readBytes(dir / "kept"), others) << "that user's file is not written";
        ASSERT_EQ(shown.size(), folderMode == 01777 ? 2u : 1u);
        EXPECT_EQ(shown[0].caption, "Warning!");
        EXPECT_NE(shown[0].text.find("is another user's file"), std::string::npos);
        struct stat st {};
        ASSERT_EQ(lstat(file.c_str(), &st), 0);
        if (folderMode == 01777) {
            EXPECT_EQ(shown[1].caption, "Error!");
            EXPECT_EQ(shown[1].text,
                      "Error write to file: " + file + "\r\nOperation not permitted");
            EXPECT_EQ(st.st_uid, kOtherUser);
        } else {
            EXPECT_EQ(st.st_uid, kOperator);
            EXPECT_EQ(st.st_mode & 022, 0u);
            EXPECT_EQ(bodyOf(file), "\r\n[S]\r\nK=new\r\n");
        }
    }
}

// The setting that a save of the tests below adds.
const Entry kSaved = {"S", "K", "saved"};

// Keymox.ini as a link, or another user's file, loaded, its way changed or
// not, and saved. The operator's own link to the operator's file is read and
// saved through while it leads there. Another user's link or file is not
// read, a box says why, and the save puts the operator's own file in its
// place, whatever the way leads to by then. The operator's own link that
// leads nowhere is not read, and neither it nor what it leads to by the save
// is written. A save never writes into a file that the load did not read.
// Cases with another user's links and files need root to set up.
TEST(MoxIniFile, ASaveWritesOnlyIntoTheFileTheLoadRead) {
    struct Paths {
        std::string file, target, other, via;
    };
    enum class Save { Through, ReplacesName, NotSaved };
    const auto giveAway = [](const std::string& name) {
        ASSERT_EQ(lchown(name.c_str(), kOtherUser, kOtherUser), 0) << name;
    };
    const auto link = [](const std::string& to, const std::string& name) {
        std::filesystem::remove(name);
        std::filesystem::create_symlink(to, name);
    };
    const std::string foreignLinkBox = "is a symbolic link that does not lead";
    const std::string toNothingBox = "is your own symbolic link, but it leads to no file";
    const std::string foreignFileBox = "is another user's file (or a hard link to one)";
    const struct {
        const char* what;
        bool needsRoot;
        std::function<void(const Paths&)> atLoad, beforeSave;
        std::string loadBox; // empty: read, no box
        Save save;
    } cases[] = {
        {"the operator's link",
         false,
         [&](const Paths& p) { link(p.target, p.file); },
         {},
         {},
         Save::Through},
        {"the operator's link through the operator's folder link",
         false,
         [&](const Paths& p) { link(p.via + "/Keymox.ini", p.file); },
         {},
         {},
         Save::Through},
        {"the operator's link, led elsewhere before the save",
         false,
         [&](const Paths& p) { link(p.target, p.file); },
         [&](const Paths& p) { link(p.other, p.file); },
         {},
         Save::NotSaved},
        {"the operator's link, its drive gone before the save",
         false,
         [&](const Paths& p) { link(p.target, p.file); },
         [&](const Paths& p) {
             std::filesystem::rename(std::filesystem::path(p.target).parent_path(),
                                     std::filesystem::path(p.target).parent_path().string() +
                                         ".gone");
         },
         {},
         Save::NotSaved},
        {"the operator's link to a drive not mounted, mounted before the save", false,
         [&](const Paths& p) {
             std::filesystem::remove(p.target);
             link(p.target, p.file);
         },
         [&](const Paths& p) { writeBytes(p.target, kSettings); }, toNothingBox, Save::NotSaved},
        {"the operator's link in a loop, put right before the save", false,
         [&](const Paths& p) { link("Keymox.ini", p.file); },
         [&](const Paths& p) { link(p.target, p.file); }, toNothingBox, Save::NotSaved},
        {"another user's link",
         true,
         [&](const Paths& p) {
             link(p.target, p.file);
             giveAway(p.file);
         },
         {},
         foreignLinkBox,
         Save::ReplacesName},
        {"the operator's link through another user's folder link, given back before the save", true,
         [&](const Paths& p) {
             link(p.via + "/Keymox.ini", p.file);
             giveAway(p.via);
         },
         [&](const Paths& p) { ASSERT_EQ(lchown(p.via.c_str(), geteuid(), getegid()), 0); },
         foreignLinkBox, Save::ReplacesName},
        {"the operator's link to another user's file",
         true,
         [&](const Paths& p) {
             link(p.target, p.file);
             giveAway(p.target);
         },
         {},
         foreignLinkBox,
         Save::ReplacesName},
        {"another user's file, writable by all",
         true,
         [&](const Paths& p) {
             writeBytes(p.file, kSettings);
             giveAway(p.file);
             ASSERT_EQ(chmod(p.file.c_str(), 0666), 0);
         },
         {},
         foreignFileBox,
         Save::ReplacesName},
        {"another user's hard link",
         true,
         [&](const Paths& p) {
             giveAway(p.target);
             ASSERT_EQ(::link(p.target.c_str(), p.file.c_str()), 0);
         },
         {},
         foreignFileBox,
         Save::ReplacesName},
        {"the operator's file, another user's link put in its place before the save",
         true,
         [&](const Paths& p) { writeBytes(p.file, kSettings); },
         [&](const Paths& p) {
             link(p.target, p.file);
             giveAway(p.file);
         },
         {},
         Save::ReplacesName},
    };
    const bool root = geteuid() == 0;
    const mode_t umaskWas = umask(0);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.needsRoot && !root) {
            std::cout << "skipped, needs root: " << c.what << '\n';
            continue;
        }
        TempFolder dir;
        TempFolder synced;
        TempFolder shared;
        const Paths p{dir / "Keymox.ini", synced / "Keymox.ini", synced / "Other.ini",
                      shared / "via"};
        writeBytes(p.target, kSettings);
        writeBytes(p.other, "[Other]\r\nK=v\r\n");
        std::filesystem::create_symlink(synced.path(), p.via);
        c.atLoad(p);
        MessageLog log;
        {
            TMoxIniFile ini(QString::fromUtf8(p.file));
            if (c.loadBox.empty()) {
                expectEntries(ini, kSettingsEntries);
                EXPECT_TRUE(log.shown.empty());
            } else {
                EXPECT_EQ(ini.Count(), 0);
                ASSERT_EQ(log.shown.size(), 1u);
                EXPECT_EQ(log.shown[0].caption, "Warning!");
                EXPECT_NE(log.shown[0].text.find(c.loadBox), std::string::npos)
                    << log.shown[0].text;
            }
            ini.WriteString(u"S"_s, u"K"_s, u"saved"_s);
            if (c.beforeSave)
                c.beforeSave(p);
            log.shown.clear();
        } // saved on destruction
        // The files of the synced folder, where its drive went or not.
        const std::string gone = synced.path().string() + ".gone/";
        const auto synced_ = [&](const std::string& name) {
            return std::filesystem::exists(synced / name) ? readBytes(synced / name)
                                                          : readBytes(gone + name);
        };
        const std::string target = synced_("Keymox.ini");
        switch (c.save) {
        case Save::Through:
            EXPECT_TRUE(log.shown.empty());
            EXPECT_TRUE(std::filesystem::is_symlink(p.file));
            EXPECT_NE(target.find("K=saved"), std::string::npos);
            break;
        case Save::ReplacesName: {
            EXPECT_TRUE(log.shown.empty());
            struct stat st {};
            ASSERT_EQ(lstat(p.file.c_str(), &st), 0);
            EXPECT_TRUE(S_ISREG(st.st_mode));
            EXPECT_EQ(st.st_uid, geteuid());
            EXPECT_EQ(st.st_mode & 022, 0u) << "writable by the operator only";
            TMoxIniFile saved(QString::fromUtf8(p.file));
            saved.SaveWhenExit = false;
            // What the load read, if anything, and the new setting.
            std::vector<Entry> entries{kSaved};
            if (c.loadBox.empty())
                entries.insert(entries.end(), kSettingsEntries.begin(), kSettingsEntries.end());
            EXPECT_EQ(saved.Count(), int(entries.size()));
            expectEntries(saved, entries);
            EXPECT_EQ(target, kSettings) << "the file not read is left alone";
            break;
        }
        case Save::NotSaved:
            ASSERT_EQ(log.shown.size(), 1u);
            EXPECT_EQ(log.shown[0].caption, "Error!");
            EXPECT_TRUE(log.shown[0].text.starts_with("The settings were not saved: " + p.file))
                << log.shown[0].text;
            EXPECT_TRUE(std::filesystem::is_symlink(p.file)) << "the link is kept";
            EXPECT_EQ(target, kSettings) << "nor is the file it leads to written";
            break;
        }
        EXPECT_EQ(synced_("Other.ini"), "[Other]\r\nK=v\r\n");
        EXPECT_EQ(std::filesystem::read_symlink(p.via), synced.path());
        std::filesystem::remove_all(gone);
    }
    umask(umaskWas);
}

// Keymox.ini as the operator's link, changed by another thread at random
// moments while a store loads and saves it: to the operator's file, to
// another of the operator's files, to nothing, round in a loop, and (as
// root) to another user's link. Whatever the moment, a file gets the saved
// setting only when it is the file the load read. Seeded: the same rounds
// each run, the moments as the threads meet.
TEST(MoxIniFile, ALinkChangedBetweenLoadAndSaveNeverGetsTheSettingsOfAnotherFile) {
    TempFolder dir;
    TempFolder synced;
    const std::string file = dir / "Keymox.ini";
    const std::string files[] = {synced / "A.ini", synced / "B.ini"};
    const std::string missing = synced / "missing.ini";
    const bool root = geteuid() == 0;
    std::atomic<bool> stop{false};
    std::thread changer([&] {
        std::mt19937 random(46);
        const std::string temp = dir / "next";
        while (!stop) {
            std::filesystem::remove(temp);
            switch (random() % (root ? 5 : 4)) {
            case 0:
            case 1:
                std::filesystem::create_symlink(files[random() % 2], temp);
                break;
            case 2:
                std::filesystem::create_symlink(missing, temp);
                break;
            case 3:
                std::filesystem::create_symlink("Keymox.ini", temp);
                break;
            default:
                std::filesystem::create_symlink(files[random() % 2], temp);
                EXPECT_EQ(lchown(temp.c_str(), kOtherUser, kOtherUser), 0);
            }
            std::filesystem::rename(temp, file);
            std::this_thread::sleep_for(std::chrono::microseconds(random() % 400));
        }
    });
    MessageLog log;
    int written = 0;
    for (int round = 0; round < 400; ++round) {
        SCOPED_TRACE(round);
        for (int n = 0; n < 2; ++n)
            writeBytes(files[n], "[S]\r\nWho=" + std::to_string(n) + "\r\n");
        const QString value = QString::number(round);
        QString who;
        {
            TMoxIniFile ini(QString::fromUtf8(file));
            who = ini.ReadString(u"S"_s, u"Who"_s, u"-"_s);
            ini.WriteString(u"S"_s, u"K"_s, value);
        }
        for (int n = 0; n < 2; ++n) {
            const bool got =
                readBytes(files[n]).find("K=" + value.toStdString() + "\r\n") != std::string::npos;
            written += got ? 1 : 0;
            EXPECT_TRUE(!got || who == QString::number(n)) << "read " << who.toStdString();
        }
    }
    stop = true;
    changer.join();
    EXPECT_GT(written, 0) << "some saves went through the link";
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

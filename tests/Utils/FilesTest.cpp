#include "Utils/Utils_Files.h"

#include "tests/support/MessageLog.h"
#include "tests/support/TempFolder.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <iostream>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

TEST(Files, SizesAndFolders) {
    TempFolder dir;
    writeBytes(dir / "empty", "");
    writeBytes(dir / "five", "12345");
    const std::string big = dir / "big";
    {
        const int fd = open(big.c_str(), O_CREAT | O_WRONLY, 0600);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(ftruncate(fd, 5LL << 30), 0); // sparse: no disk used
        close(fd);
    }
    EXPECT_EQ(GetFileSize64(dir / "missing"), -1);
    EXPECT_EQ(GetFileSize64(dir / "empty"), 0);
    EXPECT_EQ(GetFileSize64(dir / "five"), 5);
    EXPECT_EQ(GetFileSize64(dir.path().string()), 0);
    EXPECT_EQ(GetFileSize64(big), 5LL << 30);

    EXPECT_EQ(CreateFolder(""), 0);
    EXPECT_EQ(CreateFolder(dir.path().string()), 0);
    EXPECT_EQ(CreateFolder(dir / "a/b/c"), 1);
    EXPECT_TRUE(std::filesystem::is_directory(dir / "a/b/c"));
    EXPECT_EQ(CreateFolder(dir / "five/sub"), 2);
}

TEST(Files, ReadsTextInItsEncoding) {
    TempFolder dir;
    MessageLog log;
    struct Case {
        std::string bytes;
        TEncoding encoding;
        std::string text;
    } cases[] = {
        {"\xEF\xBB\xBFZ\xC3\xA9", TEncoding::None, "Z\xC3\xA9"},
        {"Z\xC3\xA9", TEncoding::None, "Z\xC3\xA9"},
        {"\xCF\xF0", TEncoding::None, "Пр"}, // not UTF-8: Windows-1251
        {bytes("\xFF\xFE"
               "A\0"),
         TEncoding::None, "A"},
        {bytes("\xFF\xFE"
               "=\xD8\x00\xDE"),
         TEncoding::None, "\xF0\x9F\x98\x80"}, // a surrogate pair
        // Decided line by line: a stray byte keeps the UTF-8 lines UTF-8.
        {"Пр\r\n\xCF\xF0\x98\rДа\nok\xCF", TEncoding::None, "Пр\r\nПр\rДа\nokП"},
        {"\xEF\xBB\xBF\xCF", TEncoding::ANSI, "п»їП"}, // ANSI has no mark to skip
        {"\xEF\xBB\xBFok", TEncoding::UTF8, "ok"},
        {"\xCF", TEncoding::UTF8, "\xEF\xBF\xBD"}, // malformed UTF-8 becomes U+FFFD
        {bytes("\0A"), TEncoding::BigEndianUnicode, "A"},
        {"", TEncoding::None, ""},
        // UTF-16 without a mark: zero bytes all at odd offsets, or all at even ones.
        {bytes("[\0S\0]\0\r\0\n\0K\0=\0\x1F\x04\x40\x04"), TEncoding::None, "[S]\r\nK=Пр"},
        {bytes("\0[\0S\0]\0\n\0K\0=\x04\x1F\x04\x40"), TEncoding::None, "[S]\nK=Пр"},
        {bytes("K\0=\0v\0\n"), TEncoding::None, "K=v"}, // a line break added in 8 bits
        // Zero bytes at both kinds of offset: no UTF-16.
        {bytes("K\0=\0\0v"), TEncoding::None, bytes("K\0=\0\0v")},
        // An odd last byte of UTF-16 is a line of its own (no text).
        {bytes("K\0=\0v"), TEncoding::None, "K="},
        {bytes("[\0S\0]\0\r\0\n\0K\0=\0v\0x"), TEncoding::None, "[S]\r\nK=v"},
        {bytes("\0[\0S\0]\0\n\0K\0=\0vx"), TEncoding::None, "[S]\nK=v"},
        // One line without a line break; a character that holds a line
        // break's byte, and no other line.
        {bytes("C\0a\0l\0l\0=\0A\0B\0"
               "1\0C\0D\0"),
         TEncoding::None, "Call=AB1CD"},
        {bytes("\0C\0a\0l\0l\0=\0A\0B\0"
               "1\0C\0D"),
         TEncoding::None, "Call=AB1CD"},
        {bytes("C\0a\0l\0l\0=\0\x0A\x4E\r\0\n\0"), TEncoding::None, "Call=\xE4\xB8\x8A\r\n"},
        {bytes("\0C\0a\0l\0l\0=\x4E\x0A\0\r\0\n"), TEncoding::None, "Call=\xE4\xB8\x8A\r\n"},
        {bytes("K\0=\0\x0A\x04\r\0\n\0"), TEncoding::None, "K=Њ\r\n"},         // U+040A holds 0x0A
        {bytes("K\0=\0\0\0\0\0v\0\n\0"), TEncoding::None, bytes("K=\0\0v\n")}, // zero units
        // A character with a line break's byte beside a high byte (U+4E0A):
        // read both ways, UTF-16 gives more lines of text.
        {bytes("K\0=\0\x0A\x4E\r\0\n\0M\0=\0v\0"), TEncoding::None, "K=\xE4\xB8\x8A\r\nM=v"},
        // 8-bit text with one stray zero byte, all zero bytes at one kind of
        // offset: its line breaks are no UTF-16, nor is one line without any.
        {bytes("[S]\r\nF4=AB\0CD\r\n"), TEncoding::None, bytes("[S]\r\nF4=AB\0CD\r\n")},
        {bytes("[S]\nF4=AB\0CD\n"), TEncoding::None, bytes("[S]\nF4=AB\0CD\n")},
        {bytes("[Sx]\nF4=A\0CD"), TEncoding::None, bytes("[Sx]\nF4=A\0CD")},
        {bytes("ab=\0"), TEncoding::None, bytes("ab=\0")},
        // UTF-8 with a zero byte after its line break, or plainly UTF-16 by
        // its bytes: the reading with the ASCII text wins.
        {bytes("Call=ABC\n\0"), TEncoding::None, bytes("Call=ABC\n\0")},
        {bytes("Call=ABC\n\0x"), TEncoding::None, bytes("Call=ABC\n\0x")},
    };
    int n = 0;
    for (const auto& c : cases) {
        const std::string file = dir / std::to_string(n++);
        writeBytes(file, c.bytes);
        EXPECT_EQ(ReadTextFile(file, c.encoding), c.text) << n;
    }
    EXPECT_EQ(ReadTextFile(dir / "missing"), "");
    EXPECT_TRUE(ReadFileToBytes(dir.path().string()).empty());
    EXPECT_TRUE(log.shown.empty());
}

// Which lines are text: those of zero bytes and of bytes that are no
// characters in their encoding are not; other control characters are text.
TEST(Files, TellsTheLinesThatAreNoText) {
    struct Line {
        std::string text;
        bool isText;
        bool operator==(const Line&) const = default;
    };
    const struct {
        const char* what;
        std::string bytes;
        std::vector<Line> lines;
    } cases[] = {
        {"breaks of every kind, a tab, a blank line",
         "a\tb\r\n\r\nc\rd\ne",
         {{"a\tb", true}, {"", true}, {"c", true}, {"d", true}, {"e", true}}},
        {"a zero byte, control characters, DEL",
         bytes("a\0b\nc\x1B\nd\x7F\x0C\nok\x1A"),
         {{bytes("a\0b"), false}, {"c\x1B", true}, {"d\x7F\x0C", true}, {"ok\x1A", true}}},
        {"a zero character and an escape in UTF-16",
         bytes("\xFF\xFE"
               "a\0\0\0\n\0\x1B\0"),
         {{bytes("a\0"), false}, {"\x1B", true}}},
        {"Windows-1251 and its one unassigned byte",
         "\xCF\xF0\n\xCF\xF0\x98\n",
         {{"Пр", true}, {"Пр", false}}},
        {"malformed UTF-8 in a marked file",
         "\xEF\xBB\xBFok\n\xC3(\n",
         {{"ok", true}, {"\xEF\xBF\xBD(", false}}},
        {"a lone surrogate, an odd last byte in UTF-16",
         bytes("\xFF\xFE"
               "a\0\n\0\x00\xD8\n\0b\0x"),
         {{"a", true}, {"\xEF\xBF\xBD", false}, {"b", true}, {"", false}}},
        {"an odd last line break in UTF-16",
         bytes("\xFF\xFE"
               "a\0\n"),
         {{"a", true}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<Line> lines;
        for (const TTextLine& line :
             DecodeTextLines(TBytes(c.bytes.begin(), c.bytes.end()), TEncoding::None))
            lines.push_back({line.Text, line.IsText});
        EXPECT_EQ(lines, c.lines);
    }
}

TEST(Files, WritesReplaceOrAppend) {
    TempFolder dir;
    MessageLog log;
    const std::string file = dir / "out";
    EXPECT_TRUE(WriteToFile(file, "abc", 3, true, true)); // append to nothing creates
    EXPECT_EQ(readBytes(file), "abc\r\n");
    EXPECT_TRUE(WriteToFile(file, "de", 2, true, false));
    EXPECT_EQ(readBytes(file), "abc\r\nde");
    EXPECT_TRUE(WriteToFile(file, "xyz", 1, false, false));
    EXPECT_EQ(readBytes(file), "x");

    EXPECT_TRUE(WriteStringToFile(file, "", TEncoding::None, false)); // nothing happens
    EXPECT_EQ(readBytes(file), "x");
    EXPECT_TRUE(WriteStringToFile(dir / "never", "", TEncoding::None, false));
    EXPECT_FALSE(std::filesystem::exists(dir / "never"));

    struct Case {
        TEncoding encoding;
        std::string bytes;
    } cases[] = {
        {TEncoding::None, "Я\xF0\x9F\x98\x80"},
        {TEncoding::UTF8, "Я\xF0\x9F\x98\x80"},
        {TEncoding::ANSI, "\xDF"}, // what Windows-1251 cannot carry is dropped
        {TEncoding::Unicode, bytes("\x2F\x04\x3D\xD8\x00\xDE")},
        {TEncoding::BigEndianUnicode, bytes("\x04\x2F\xD8\x3D\xDE\x00")},
    };
    for (const auto& c : cases) {
        EXPECT_TRUE(WriteStringToFile(file, "Я\xF0\x9F\x98\x80", c.encoding, false));
        EXPECT_EQ(readBytes(file), c.bytes);
        EXPECT_EQ(ReadTextFile(file, c.encoding),
                  c.encoding == TEncoding::ANSI ? "Я" : "Я\xF0\x9F\x98\x80");
    }
    EXPECT_TRUE(log.shown.empty());
}

int countEntries(const std::filesystem::path& dir) {
    return static_cast<int>(std::distance(std::filesystem::directory_iterator(dir),
                                          std::filesystem::directory_iterator()));
}

// Runs WriteToFile(file, bytes) in a child process as the user writer, with
// writes past sizeLimit failing (a disk that fills up part-way). 0 saved,
// 1 failed and said so, anything else a fault of the test or the save.
int saveAs(uid_t writer, const std::string& file, const std::string& bytes,
           rlim_t sizeLimit = RLIM_INFINITY) {
    const pid_t child = fork();
    if (child == 0) {
        if (writer != geteuid() && (setgid(writer) != 0 || setuid(writer) != 0))
            _exit(2);
        signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{sizeLimit, sizeLimit};
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0)
            _exit(2);
        MessageLog log;
        const bool saved =
            WriteToFile(file, bytes.data(), static_cast<std::int32_t>(bytes.size()), false, false);
        _exit(saved ? 0 : log.shown.size() == 1 ? 1 : 3);
    }
    int status = 0;
    if (waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

// Root may write any folder: there the writer is another user.
constexpr uid_t kOtherUser = 65534;
uid_t writerUid() {
    return geteuid() == 0 ? kOtherUser : geteuid();
}

// Gives a file or a link (not what it points to) to another user; root only.
void giveAway(const std::string& name, uid_t owner = kOtherUser) {
    ASSERT_EQ(lchown(name.c_str(), owner, owner), 0) << name << ": " << std::strerror(errno);
}

std::string linkOf(const std::string& name) {
    return std::filesystem::read_symlink(name).string();
}

TEST(Files, ReplacingKeepsTheMode) {
    TempFolder dir;
    MessageLog log;
    const std::string file = dir / "Keymox.ini";
    writeBytes(file, "old");
    ASSERT_EQ(chmod(file.c_str(), 0640), 0);
    EXPECT_TRUE(WriteToFile(file, "new", 3, false, false));
    EXPECT_EQ(readBytes(file), "new");
    struct stat st {};
    ASSERT_EQ(stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(countEntries(dir.path()), 1) << "no temporary file left";
    EXPECT_TRUE(log.shown.empty());
}

// Keymox.ini as a link: the operator's own link to the operator's own file
// (a settings file kept in a synced folder) is saved through, the file
// replaced in its own folder; any other link is replaced by the saved file
// and what it points to stays as it was.
TEST(Files, ASaveGoesThroughTheOperatorsOwnLinksOnly) {
    enum Owner { Own, Other, Nobody };
    enum class Target { OwnFile, OtherFile, Missing };
    const struct {
        const char* what;
        std::vector<Owner> links; // Keymox.ini first, then the links it leads through
        Target target;
        Owner folderLink; // whose folder link, in a shared folder, Keymox.ini leads through
        bool followed;
    } cases[] = {
        {"the operator's link to a file elsewhere", {Own}, Target::OwnFile, Nobody, true},
        {"a chain of the operator's links", {Own, Own}, Target::OwnFile, Nobody, true},
        {"another user's link", {Other}, Target::OwnFile, Nobody, false},
        {"the operator's link through another user's link",
         {Own, Other},
         Target::OwnFile,
         Nobody,
         false},
        {"the operator's link to another user's file", {Own}, Target::OtherFile, Nobody, false},
        {"the operator's link to nothing", {Own}, Target::Missing, Nobody, false},
        {"the operator's link through the operator's folder link",
         {Own},
         Target::OwnFile,
         Own,
         true},
        {"a chain through the operator's folder link", {Own, Own}, Target::OwnFile, Own, true},
        {"the operator's link through another user's folder link",
         {Own},
         Target::OwnFile,
         Other,
         false},
        {"a chain through another user's folder link", {Own, Own}, Target::OwnFile, Other, false},
    };
    const bool root = geteuid() == 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const bool needsRoot = c.target == Target::OtherFile || c.folderLink == Other ||
                               std::count(c.links.begin(), c.links.end(), Other) > 0;
        if (needsRoot && !root) {
            std::cout << "[ SKIPPED  ] " << c.what << ": giving a file away needs root\n";
            continue;
        }
        TempFolder dir;
        TempFolder synced;
        // Where the folder link is. Not sticky: there the kernel may refuse to
        // follow another user's link by itself (fs.protected_symlinks).
        TempFolder shared;
        MessageLog log;
        const std::string file = dir / "Keymox.ini";
        const std::string target = synced / "Keymox.ini";
        // shared/via -> synced: Keymox.ini's own text then leads through it.
        const std::string via = shared / "via";
        if (c.folderLink != Nobody) {
            std::filesystem::create_symlink(synced.path(), via);
            if (c.folderLink == Other)
                giveAway(via);
        }
        if (c.target != Target::Missing) {
            writeBytes(target, "old");
            ASSERT_EQ(chmod(target.c_str(), 0640), 0);
            if (c.target == Target::OtherFile)
                giveAway(target);
        }
        // Keymox.ini -> synced/link1 -> ... -> synced/Keymox.ini, the later
        // links relative to their folder.
        std::vector<std::string> chain{file};
        for (std::size_t k = 1; k < c.links.size(); ++k)
            chain.push_back(synced / ("link" + std::to_string(k)));
        chain.push_back(target);
        for (std::size_t k = 0; k < c.links.size(); ++k) {
            const std::string leaf = std::filesystem::path(chain[k + 1]).filename().string();
            const std::string to = k > 0                    ? leaf
                                   : c.folderLink != Nobody ? via + "/" + leaf
                                                            : chain[1];
            std::filesystem::create_symlink(to, chain[k]);
            if (c.links[k] == Other)
                giveAway(chain[k]);
        }
        std::vector<std::string> before;
        for (std::size_t k = 0; k < c.links.size(); ++k)
            before.push_back(linkOf(chain[k]));

        EXPECT_TRUE(WriteToFile(file, "settings", 8, false, false));
        EXPECT_TRUE(log.shown.empty());
        if (c.followed) {
            EXPECT_TRUE(std::filesystem::is_symlink(file)) << "the link stays";
            EXPECT_EQ(readBytes(target), "settings");
            struct stat st {};
            ASSERT_EQ(lstat(target.c_str(), &st), 0);
            EXPECT_TRUE(S_ISREG(st.st_mode));
            EXPECT_EQ(st.st_mode & 07777, 0640u);
        } else {
            EXPECT_FALSE(std::filesystem::is_symlink(file)) << "the link is replaced";
            EXPECT_EQ(readBytes(file), "settings");
            if (c.target == Target::Missing)
                EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(target)));
            else
                EXPECT_EQ(readBytes(target), "old");
        }
        for (std::size_t k = c.followed ? 0 : 1; k < c.links.size(); ++k)
            EXPECT_EQ(linkOf(chain[k]), before[k]) << "links on the way stay as they were";
        if (c.folderLink != Nobody) {
            EXPECT_EQ(linkOf(via), synced.path().string());
        }
        EXPECT_EQ(countEntries(dir.path()), 1) << "no temporary file left";
        EXPECT_EQ(countEntries(shared.path()), c.folderLink != Nobody ? 1 : 0);
        EXPECT_EQ(countEntries(synced.path()),
                  int(c.links.size()) - 1 + (c.target == Target::Missing ? 0 : 1));
    }
}

// A copy kept beside a file takes a name that nothing holds: a link planted
// at the first name is neither written through nor replaced, nor is an
// earlier copy.
TEST(Files, ACopyKeptBesideAFileReplacesNothing) {
    TempFolder dir;
    MessageLog log;
    const std::string file = dir / "Keymox.ini";
    const std::string secret = dir / "secret";
    writeBytes(secret, "private");
    std::filesystem::create_symlink(secret, file + ".unreadable");
    const TBytes first{'\0', 'a', 0xFF};
    const TBytes second{'b'};
    int error = -1;
    EXPECT_EQ(KeepCopyBeside(file, first, ".unreadable", error), file + ".unreadable.2");
    EXPECT_EQ(error, 0);
    EXPECT_EQ(KeepCopyBeside(file, second, ".unreadable", error), file + ".unreadable.3");
    EXPECT_EQ(readBytes(file + ".unreadable.2"), bytes("\0a\xFF"));
    EXPECT_EQ(readBytes(file + ".unreadable.3"), "b");
    EXPECT_EQ(linkOf(file + ".unreadable"), secret);
    EXPECT_EQ(readBytes(secret), "private");

    EXPECT_EQ(KeepCopyBeside(dir / "no/Keymox.ini", first, ".unreadable", error), "");
    EXPECT_EQ(error, ENOENT);
    EXPECT_EQ(countEntries(dir.path()), 4);
    EXPECT_TRUE(log.shown.empty());
}

// The temporary file's name cannot be guessed: names taken in advance at
// every name a save of the old scheme would try (".Keymox.ini.tmp-<pid>-<n>",
// the pid being public), by links to a private file and by files, block
// nothing and are left alone.
TEST(Files, NamesPlantedInAdvanceDoNotBlockASave) {
    TempFolder dir;
    const std::string file = dir / "Keymox.ini";
    const std::string secret = dir / "secret";
    writeBytes(file, "old");
    writeBytes(secret, "private");
    constexpr int kPlanted = 1000;
    const pid_t child = fork();
    if (child == 0) {
        for (int k = 0; k < kPlanted; ++k) {
            const std::string name =
                dir / (".Keymox.ini.tmp-" + std::to_string(getpid()) + "-" + std::to_string(k));
            if (k % 2 == 0 ? symlink(secret.c_str(), name.c_str()) != 0
                           : (writeBytes(name, "planted"), !std::filesystem::exists(name)))
                _exit(2);
            if (geteuid() == 0 && lchown(name.c_str(), kOtherUser, kOtherUser) != 0)
                _exit(2);
        }
        MessageLog log;
        const bool saved = WriteToFile(file, "again", 5, false, false);
        _exit(saved && log.shown.empty() ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the save succeeds";
    EXPECT_EQ(readBytes(file), "again");
    EXPECT_EQ(readBytes(secret), "private");
    EXPECT_EQ(countEntries(dir.path()), kPlanted + 2)
        << "the planted names stay, no temporary left";
}

TEST(Files, AReadOnlyFolderIsSavedInPlaceOnlyIntoTheWritersOwnRegularFile) {
    const std::string old = "old settings, longer than the new ones";
    const bool root = geteuid() == 0;
    const uid_t writer = writerUid();
    // Keymox.ini in a read-only folder: a file, nothing, the writer's link to a
    // file beside it or to one in a folder that may be written, another
    // user's link, another user's file.
    enum class Plant { Nothing, Missing, Link, LinkOut, OtherLink, OtherOwner };
    const struct {
        const char* what;
        Plant plant;
        std::string bytes;
        rlim_t sizeLimit;
        bool saved;
    } cases[] = {
        {"a shorter file", Plant::Nothing, "new", RLIM_INFINITY, true},
        {"a longer file", Plant::Nothing, old + old, RLIM_INFINITY, true},
        {"a write that fails part-way", Plant::Nothing, old + old, old.size() + 5, false},
        {"no file", Plant::Missing, "new", RLIM_INFINITY, false},
        {"the writer's link to the writer's file", Plant::Link, "new", RLIM_INFINITY, true},
        {"the writer's link, a failing write", Plant::Link, old + old, old.size() + 5, false},
        {"the writer's link to a writable folder", Plant::LinkOut, "new", RLIM_INFINITY, true},
        {"another user's link to the writer's file", Plant::OtherLink, "new", RLIM_INFINITY, false},
        {"another user's file", Plant::OtherOwner, "new", RLIM_INFINITY, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const bool other = c.plant == Plant::OtherLink || c.plant == Plant::OtherOwner;
        if (other && !root) {
            std::cout << "[ SKIPPED  ] " << c.what << ": giving a file away needs root\n";
            continue;
        }
        TempFolder dir;
        TempFolder elsewhere;
        const std::string file = dir / "Keymox.ini";
        const std::string target =
            c.plant == Plant::LinkOut ? elsewhere / "target" : dir / "target";
        writeBytes(target, old);
        ASSERT_EQ(chmod(target.c_str(), 0666), 0);
        const bool link =
            c.plant == Plant::Link || c.plant == Plant::LinkOut || c.plant == Plant::OtherLink;
        if (link)
            std::filesystem::create_symlink(target, file);
        else if (c.plant != Plant::Missing)
            writeBytes(file, old);
        if (root) {
            for (const std::string& name : {target, elsewhere.path().string()})
                giveAway(name, writer);
            if (c.plant != Plant::Missing)
                giveAway(file, other ? writer - 1 : writer);
        }
        if (c.plant == Plant::OtherOwner) {
            ASSERT_EQ(chmod(file.c_str(), 0666), 0) << "the writer may write it";
        }
        ASSERT_EQ(chmod(dir.path().c_str(), 0555), 0);
        const int result = saveAs(writer, file, c.bytes, c.sizeLimit);
        chmod(dir.path().c_str(), 0700);
        EXPECT_EQ(result, c.saved ? 0 : 1);
        const bool through = c.plant == Plant::Link || c.plant == Plant::LinkOut;
        EXPECT_EQ(readBytes(target), through && c.saved ? c.bytes : old)
            << "only the writer's own link is written through";
        if (link) {
            EXPECT_TRUE(std::filesystem::is_symlink(file));
        } else if (c.plant != Plant::Missing) {
            EXPECT_EQ(readBytes(file), c.saved ? c.bytes : old);
        }
        EXPECT_EQ(countEntries(dir.path()),
                  c.plant == Plant::Missing || c.plant == Plant::LinkOut ? 1 : 2);
        EXPECT_EQ(countEntries(elsewhere.path()), c.plant == Plant::LinkOut ? 1 : 0);
    }
}

// A tmpfs of a few pages and inodes mounted for one test (root only), and
// filled up to its last block or inode.
class SmallFileSystem {
public:
    SmallFileSystem() {
        if (geteuid() != 0) {
            reason_ = "mounting a file system needs root";
            return;
        }
        // The writer, another user, must reach the mount point.
        chmod(mountPoint_.path().c_str(), 0711);
        if (mount("keymox-test", mountPoint_.path().c_str(), "tmpfs", MS_NOSUID | MS_NODEV,
                  "size=64k,nr_inodes=32,mode=0755") != 0)
            reason_ = std::string("cannot mount a tmpfs here: ") + std::strerror(errno);
    }
    ~SmallFileSystem() {
        if (reason_.empty())
            umount2(mountPoint_.path().c_str(), MNT_DETACH);
    }
    SmallFileSystem(const SmallFileSystem&) = delete;
    SmallFileSystem& operator=(const SmallFileSystem&) = delete;

    // Empty when the file system is there, else why not.
    const std::string& reason() const { return reason_; }
    std::string operator/(const std::string& name) const { return mountPoint_ / name; }

    // Takes every inode left.
    void fillInodes() {
        for (int n = 0;; ++n) {
            const int fd = open((*this / ("inode" + std::to_string(n))).c_str(),
                                O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0600);
            if (fd < 0)
                return;
            close(fd);
        }
    }
    // Takes every block left, in a file made while an inode was still free.
    void fillBlocks(int fd) {
        const std::string page(4096, 'x');
        while (write(fd, page.data(), page.size()) > 0) {
        }
        close(fd);
    }

private:
    TempFolder mountPoint_;
    std::string reason_;
};

TEST(Files, ASaveOnAFullFileSystemLeavesTheOldFileOrTheNewOne) {
    // The settings file of the report: 3,913 bytes of macros.
    std::string old;
    for (int n = 0; old.size() < 3913; ++n)
        old.append("F")
            .append(std::to_string(n % 12 + 1))
            .append("_Macro_")
            .append(std::to_string(n))
            .append("=CQ CQ TEST\r\n");
    old.resize(3913);
    const std::string longer = old + "F12_Macro_Last=TU 73\r\n" + std::string(2000, 'k');
    const std::string shorter = old.substr(0, 3000);
    const struct {
        const char* what;
        bool blocksFull, inodesFull, readOnlyFolder;
        const std::string& bytes;
        bool saved;
    } cases[] = {
        {"blocks full", true, false, false, longer, false},
        {"inodes full", false, true, false, longer, false},
        {"blocks and inodes full", true, true, false, longer, false},
        {"blocks and inodes full, a shorter file", true, true, false, shorter, false},
        {"read-only folder, all full, a longer file", true, true, true, longer, false},
        {"read-only folder, all full, a shorter file", true, true, true, shorter, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SmallFileSystem fs;
        if (!fs.reason().empty())
            GTEST_SKIP() << fs.reason();
        const std::string folder = fs / "station";
        const std::string file = folder + "/Keymox.ini";
        ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
        writeBytes(file, old);
        ASSERT_EQ(chown(folder.c_str(), kOtherUser, kOtherUser), 0);
        ASSERT_EQ(chown(file.c_str(), kOtherUser, kOtherUser), 0);
        const int filler = open((fs / "filler").c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600);
        ASSERT_GE(filler, 0);
        if (c.inodesFull)
            fs.fillInodes();
        if (c.blocksFull)
            fs.fillBlocks(filler);
        else
            close(filler);
        if (c.readOnlyFolder) {
            ASSERT_EQ(chmod(folder.c_str(), 0555), 0);
        }
        EXPECT_EQ(saveAs(kOtherUser, file, c.bytes), c.saved ? 0 : 1);
        EXPECT_EQ(readBytes(file), c.saved ? c.bytes : old);
        EXPECT_EQ(countEntries(folder), 1) << "no temporary file left";
    }
}

TEST(Files, WriteFailuresAreShown) {
    TempFolder dir;
    MessageLog log;
    const unsigned flags = platform::MB_ICONERROR | platform::MB_SYSTEMMODAL |
                           platform::MB_SETFOREGROUND | platform::MB_TOPMOST;
    EXPECT_FALSE(WriteToFile("", "a", 1, false, false));
    EXPECT_FALSE(WriteToFile(dir / "no/folder", "a", 1, false, false));
    ASSERT_EQ(log.shown.size(), 2u);
    EXPECT_EQ(log.shown[0].text, "WriteToFile: File name is empty!");
    EXPECT_EQ(log.shown[1].text,
              "Error write to file: " + (dir / "no/folder") + "\r\nNo such file or directory");
    for (const auto& shown : log.shown) {
        EXPECT_EQ(shown.caption, "Error!");
        EXPECT_EQ(shown.flags, flags);
    }
}

} // namespace

#include "Utils/Utils_Files.h"

#include "tests/support/MessageLog.h"
#include "tests/support/TempFolder.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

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
         TEncoding::None, "\xF0\x9F\x98\x80"},         // a surrogate pair
        {"\xEF\xBB\xBF\xCF", TEncoding::ANSI, "п»їП"}, // ANSI has no mark to skip
        {"\xEF\xBB\xBFok", TEncoding::UTF8, "ok"},
        {"\xCF", TEncoding::UTF8, "\xEF\xBF\xBD"}, // malformed UTF-8 becomes U+FFFD
        {bytes("\0A"), TEncoding::BigEndianUnicode, "A"},
        {"", TEncoding::None, ""},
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

TEST(Files, ReplacingKeepsModeAndLinks) {
    TempFolder dir;
    const std::string real = dir / "real";
    const std::string link = dir / "link";
    writeBytes(real, "old");
    ASSERT_EQ(chmod(real.c_str(), 0640), 0);
    std::filesystem::create_symlink(real, link);
    EXPECT_TRUE(WriteToFile(link, "new", 3, false, false));
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(readBytes(real), "new");
    struct stat st {};
    ASSERT_EQ(stat(real.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()),
                            std::filesystem::directory_iterator()),
              2); // no temporary file left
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

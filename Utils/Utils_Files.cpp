#include "Utils/Utils_Files.h"

#include "platform/Codec1251.h"
#include "platform/MessageBox.h"
#include "platform/UniqueFd.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <filesystem>
#include <string_view>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr unsigned kErrorFlags = platform::MB_ICONERROR | platform::MB_SYSTEMMODAL |
                                 platform::MB_SETFOREGROUND | platform::MB_TOPMOST;

void showError(const std::string& text) {
    platform::MessageBox(text, "Error!", kErrorFlags);
}

void showErrno(const char* what, const std::string& fileName, int error) {
    showError(what + fileName + "\r\n" + std::strerror(error));
}

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";
constexpr std::string_view kUtf16LeBom = "\xFF\xFE";
constexpr std::string_view kUtf16BeBom = "\xFE\xFF";

// Decodes one well-formed UTF-8 sequence at text[i]; malformed bytes give U+FFFD.
char32_t nextCodePoint(std::string_view text, std::size_t& i) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = byte(i);
    const int length = lead < 0x80         ? 1
                       : (lead >> 5) == 6  ? 2
                       : (lead >> 4) == 14 ? 3
                       : (lead >> 3) == 30 ? 4
                                           : 0;
    if (length == 0 || i + length > text.size() ||
        !platform::isValidUtf8(text.substr(i, static_cast<std::size_t>(length)))) {
        ++i;
        return 0xFFFD;
    }
    char32_t cp = length == 1 ? lead : lead & (0x7F >> length);
    for (int k = 1; k < length; ++k)
        cp = (cp << 6) | (byte(i + k) & 0x3F);
    i += static_cast<std::size_t>(length);
    return cp;
}

std::string utf8ToUtf16(std::string_view text, bool bigEndian) {
    std::string out;
    const auto put = [&](char16_t u) {
        const char hi = static_cast<char>(u >> 8);
        const char lo = static_cast<char>(u & 0xFF);
        out += bigEndian ? hi : lo;
        out += bigEndian ? lo : hi;
    };
    for (std::size_t i = 0; i < text.size();) {
        const char32_t cp = nextCodePoint(text, i);
        if (cp >= 0x10000) {
            put(static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10)));
            put(static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF)));
        } else {
            put(static_cast<char16_t>(cp));
        }
    }
    return out;
}

std::string_view preambleOf(TEncoding encoding) {
    switch (encoding) {
    case TEncoding::UTF8:
        return kUtf8Bom;
    case TEncoding::Unicode:
        return kUtf16LeBom;
    case TEncoding::BigEndianUnicode:
        return kUtf16BeBom;
    case TEncoding::None:
    case TEncoding::ANSI:
        break;
    }
    return {};
}

// UTF-16 without a byte-order mark, when the bytes plainly are UTF-16 of
// settings or language lines, little-endian or big-endian:
// - they hold zero bytes in high-byte places, the high bytes of the ASCII
//   characters that every such line has ("[", "]", "=", ";"), and none in a
//   low-byte place but in a character that is zero as a whole (U+0000, as in
//   blocks zeroed in a crash);
// - they hold a line break, and every CR or LF byte is in a low-byte place
//   with a high byte below 0x20: a line break of UTF-16 (high byte 0) or a
//   letter such as Cyrillic Њ (U+040A).
// An odd last byte is left out (a CR or LF that an 8-bit tool added counts
// as a line break; any other byte is a piece of no text of its own).
// In UTF-8 or Windows-1251 text a line break is one byte, in either kind of
// place (the two of a CR LF pair are in both), and the byte after it begins
// the next line, a printable character: one stray zero byte there does not
// make it UTF-16. Nor do zero bytes beside other bytes in both kinds of
// place (a binary file, a byte lost). Characters whose high byte is CR or LF
// (U+0A00 to U+0AFF, U+0D00 to U+0DFF), whose low byte is zero (U+0400 Ѐ) or
// whose low byte is CR or LF after a high byte of 0x20 or more (U+200D) make
// a file without a mark unknown as UTF-16. None when the bytes are not
// plainly UTF-16.
TEncoding unmarkedUtf16(std::string_view bytes) {
    bool lineBreak = false;
    if (bytes.size() % 2 != 0) {
        lineBreak = bytes.back() == '\r' || bytes.back() == '\n';
        bytes.remove_suffix(1);
    }
    const auto isBreak = [](unsigned char byte) { return byte == '\r' || byte == '\n'; };
    // Index 0 little-endian (the low byte first), 1 big-endian.
    bool fits[2] = {true, true};
    bool zeroHigh[2] = {false, false};
    for (std::size_t i = 0; i < bytes.size(); i += 2) {
        const auto first = static_cast<unsigned char>(bytes[i]);
        const auto second = static_cast<unsigned char>(bytes[i + 1]);
        lineBreak = lineBreak || isBreak(first) || isBreak(second);
        for (const int big : {0, 1}) {
            const unsigned char low = big != 0 ? second : first;
            const unsigned char high = big != 0 ? first : second;
            if ((low == 0 && high != 0) || isBreak(high) || (isBreak(low) && high >= 0x20))
                fits[big] = false;
            zeroHigh[big] = zeroHigh[big] || (high == 0 && low != 0);
        }
    }
    if (!lineBreak)
        return TEncoding::None;
    if (fits[0] && zeroHigh[0])
        return TEncoding::Unicode;
    if (fits[1] && zeroHigh[1])
        return TEncoding::BigEndianUnicode;
    return TEncoding::None;
}

// Zero bytes, all at odd offsets (little-endian) or all at even ones
// (big-endian), an odd last byte left out: bytes that may be UTF-16 without
// a mark, though not plainly (unmarkedUtf16). None otherwise.
TEncoding zerosOfOneOrder(std::string_view bytes) {
    if (bytes.size() % 2 != 0)
        bytes.remove_suffix(1);
    bool zeroAtEven = false;
    bool zeroAtOdd = false;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '\0')
            (i % 2 == 0 ? zeroAtEven : zeroAtOdd) = true;
    }
    if (zeroAtEven == zeroAtOdd)
        return TEncoding::None;
    return zeroAtOdd ? TEncoding::Unicode : TEncoding::BigEndianUnicode;
}

// No text: a zero byte. Other control characters (an escape, a form feed, the
// end-of-file mark ^Z of old files) are text that a line may hold.
bool holdsZero(std::string_view text) {
    return text.find('\0') != std::string_view::npos;
}

// Windows-1251 to UTF-8; false when a byte is none of its characters (0x98,
// dropped).
bool fromCp1251(std::string_view bytes, std::string& text) {
    text = platform::cp1251ToUtf8(bytes);
    return bytes.find('\x98') == std::string_view::npos;
}

// One line of 8-bit text without its line break, decoded into line.Text;
// false when its bytes are no text in the encoding. Without one (no mark), a
// line that is valid UTF-8 is UTF-8 and any other line Windows-1251 (a file
// of the older system): deciding per line keeps one stray byte from turning
// a whole UTF-8 file into Windows-1251. Marked UTF-8 has its malformed
// sequences as U+FFFD.
bool decode8Bit(std::string_view bytes, TEncoding encoding, std::string& text) {
    if (encoding == TEncoding::ANSI ||
        (encoding == TEncoding::None && !platform::isValidUtf8(bytes)))
        return fromCp1251(bytes, text);
    if (platform::isValidUtf8(bytes)) {
        text = bytes;
        return true;
    }
    text.clear();
    for (std::size_t i = 0; i < bytes.size();)
        platform::appendUtf8(text, nextCodePoint(bytes, i));
    return false;
}

// 8-bit text cut into lines at CR LF, a lone CR and a lone LF, which are
// single ASCII bytes in UTF-8 and Windows-1251 alike.
void lines8Bit(std::string_view bytes, TEncoding encoding, std::vector<TTextLine>& lines) {
    while (!bytes.empty()) {
        const std::size_t cut = std::min(bytes.find_first_of("\r\n"), bytes.size());
        const std::size_t breakLength = cut == bytes.size()              ? 0
                                        : bytes.substr(cut, 2) == "\r\n" ? 2
                                                                         : 1;
        TTextLine& line = lines.emplace_back();
        line.Break = std::string(bytes.substr(cut, breakLength));
        line.IsText = decode8Bit(bytes.substr(0, cut), encoding, line.Text);
        bytes.remove_prefix(cut + breakLength);
    }
}

// UTF-16 cut into lines at the units CR LF, a lone CR and a lone LF. A lone
// surrogate is no text (U+FFFD in the line). An odd last byte is dropped:
// when it is a CR or LF (added by an 8-bit tool) it ends the last line, and
// any other byte is a piece of no text of its own, an empty line.
void lines16Bit(std::string_view bytes, bool bigEndian, std::vector<TTextLine>& lines) {
    const std::size_t units = bytes.size() / 2;
    const auto unit = [&](std::size_t k) -> char16_t {
        const auto a = static_cast<unsigned char>(bytes[2 * k]);
        const auto b = static_cast<unsigned char>(bytes[2 * k + 1]);
        return static_cast<char16_t>(bigEndian ? (a << 8) | b : (b << 8) | a);
    };
    TTextLine line;
    for (std::size_t k = 0; k < units; ++k) {
        const char16_t u = unit(k);
        if (u == u'\r' || u == u'\n') {
            line.Break = u == u'\r' && k + 1 < units && unit(k + 1) == u'\n'
                             ? "\r\n"
                             : std::string(1, char(u));
            k += line.Break.size() - 1;
            lines.push_back(std::move(line));
            line = {};
            continue;
        }
        if (u >= 0xD800 && u < 0xDC00 && k + 1 < units) {
            const char16_t low = unit(k + 1);
            if (low >= 0xDC00 && low < 0xE000) {
                platform::appendUtf8(line.Text,
                                     0x10000 + ((char32_t(u) - 0xD800) << 10) + (low - 0xDC00));
                ++k;
                continue;
            }
        }
        if (u >= 0xD800 && u < 0xE000) {
            platform::appendUtf8(line.Text, 0xFFFD);
            line.IsText = false;
            continue;
        }
        platform::appendUtf8(line.Text, u);
    }
    if (!line.Text.empty() || !line.IsText)
        lines.push_back(std::move(line));
    if (bytes.size() % 2 != 0 && bytes.back() != '\r' && bytes.back() != '\n')
        lines.push_back({{}, {}, false});
}

// The bytes (after any byte-order mark) read as lines in the encoding.
std::vector<TTextLine> linesIn(std::string_view bytes, TEncoding encoding) {
    std::vector<TTextLine> lines;
    if (encoding == TEncoding::Unicode || encoding == TEncoding::BigEndianUnicode)
        lines16Bit(bytes, encoding == TEncoding::BigEndianUnicode, lines);
    else
        lines8Bit(bytes, encoding, lines);
    for (TTextLine& line : lines)
        line.IsText = line.IsText && !holdsZero(line.Text);
    return lines;
}

// What the lines of text of one reading hold: printable ASCII characters,
// and the characters below U+0800 (ASCII, Latin, Greek, Cyrillic, Hebrew,
// Arabic) and from U+0800 on (CJK and most other scripts).
struct TextMakeUp {
    std::size_t ascii = 0;
    std::size_t narrow = 0;
    std::size_t wide = 0;
};

TextMakeUp makeUpOf(const std::vector<TTextLine>& lines) {
    TextMakeUp makeUp;
    for (const TTextLine& line : lines) {
        if (!line.IsText)
            continue;
        for (std::size_t i = 0; i < line.Text.size();) {
            const char32_t cp = nextCodePoint(line.Text, i);
            makeUp.ascii += cp >= 0x20 && cp < 0x7F ? 1 : 0;
            (cp < 0x800 ? makeUp.narrow : makeUp.wide) += 1;
        }
    }
    return makeUp;
}

// Whether bytes that may be UTF-16 (plainly, or by their zero bytes) are
// read so rather than as 8-bit text. Settings and language lines are mostly
// ASCII (names, "=", "[", "]"); read in the wrong width the same bytes give
// lines of zero bytes (UTF-16 read as 8 bits), or characters made of two
// 8-bit characters each (8 bits read as UTF-16), mostly from U+0800 on, with
// an ASCII character only where a zero byte stands beside one. So UTF-16 is
// taken when its lines of text hold more printable ASCII characters (plainly
// UTF-16: at least as many), and more characters below U+0800 than above.
bool readAsUtf16(const std::vector<TTextLine>& eight, const std::vector<TTextLine>& sixteen,
                 bool plain) {
    const TextMakeUp of8 = makeUpOf(eight);
    const TextMakeUp of16 = makeUpOf(sixteen);
    return (of16.ascii > of8.ascii || (plain && of16.ascii == of8.ascii)) &&
           (of16.wide == 0 || of16.narrow > of16.wide);
}

std::string encode(const std::string& text, TEncoding encoding) {
    switch (encoding) {
    case TEncoding::ANSI:
        return platform::utf8ToCp1251(text);
    case TEncoding::Unicode:
        return utf8ToUtf16(text, false);
    case TEncoding::BigEndianUnicode:
        return utf8ToUtf16(text, true);
    case TEncoding::None:
    case TEncoding::UTF8:
        break;
    }
    return text;
}

// Writes every byte; 0 or the errno.
int writeAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return 0;
}

// Writes every byte at offset 0 onwards; 0 or the errno.
int writeAllAt(int fd, std::string_view bytes) {
    for (std::size_t done = 0; done < bytes.size();) {
        const ssize_t n = pwrite(fd, bytes.data() + done, bytes.size() - done, off_t(done));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        done += static_cast<std::size_t>(n);
    }
    return 0;
}

// The whole content of an open file, read to its end rather than up to the
// size it had (it may change meanwhile), into a string or a byte array; 0 or
// the errno.
template <class Bytes> int readAll(int fd, Bytes& content) {
    char chunk[65536];
    for (;;) {
        const ssize_t n = pread(fd, chunk, sizeof chunk, off_t(content.size()));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        if (n == 0)
            return 0;
        content.insert(content.end(), chunk, chunk + n);
    }
}

// A file that a save writes: the folder it is in, held open (O_PATH), and its
// name there. Every later step works relative to that folder, so a link on
// the way that is changed after it was checked cannot lead the save elsewhere.
struct SaveTarget {
    platform::UniqueFd folder;
    std::string name;
};

// Flushes a folder's entries (a new or renamed file in it) to disk.
void syncFolder(int folder) {
    const platform::UniqueFd dir(openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir)
        fsync(dir.get());
}

// Overwrites the target where it stands, for a folder in which no temporary
// file can be made; 0 or the errno. Only a regular file of this user is
// written, never a link (O_NOFOLLOW) and never a FIFO or device: they are
// checked on the opened descriptor, so nothing can be swapped in between. The
// new content is written and flushed before the old length is cut, and a
// write that fails part-way puts the old content back, so a full disk leaves
// the file as it was.
int overwriteInPlace(const SaveTarget& target, std::string_view bytes) {
    // O_NONBLOCK: opening a planted FIFO must not hang; it is refused below.
    platform::UniqueFd file(openat(target.folder.get(), target.name.c_str(),
                                   O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!file)
        return errno;
    struct stat st {};
    if (fstat(file.get(), &st) != 0)
        return errno;
    if (!S_ISREG(st.st_mode) || st.st_uid != geteuid())
        return EACCES;
    std::string old;
    if (const int error = readAll(file.get(), old); error != 0)
        return error;
    const int fd = file.get();
    int error = writeAllAt(fd, bytes);
    if (error == 0 && fsync(fd) != 0)
        error = errno;
    if (error == 0 && bytes.size() < old.size() &&
        (ftruncate(fd, off_t(bytes.size())) != 0 || fsync(fd) != 0))
        error = errno;
    if (error != 0) {
        // The old bytes go back where they were, which needs no new space on a
        // file system that overwrites in place.
        if (writeAllAt(fd, old) == 0 && ftruncate(fd, off_t(old.size())) == 0)
            fsync(fd);
        return error;
    }
    return close(file.release()) == 0 ? 0 : errno;
}

// The folder part of a path with its closing "/", empty for a bare name.
std::string folderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// The folder of a path's folder part ("." for a bare name), held open; the
// links in that part are followed as the kernel follows them.
platform::UniqueFd openFolderOf(const std::string& path) {
    const std::string folder = folderOf(path);
    return platform::UniqueFd(
        open(folder.empty() ? "." : folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
}

// Puts the names of a link's text in front of the names still to resolve. A
// closing "/" becomes ".", so that the name before it must be a folder, as
// the kernel requires.
void prependNames(std::deque<std::string>& pending, std::string_view text) {
    std::vector<std::string> names;
    for (std::size_t start = 0; start < text.size();) {
        const std::size_t slash = std::min(text.find('/', start), text.size());
        if (slash > start)
            names.emplace_back(text.substr(start, slash - start));
        start = slash + 1;
    }
    if (text.ends_with('/'))
        names.emplace_back(".");
    pending.insert(pending.begin(), names.begin(), names.end());
}

// Where a name in a folder leads through symbolic links of this user,
// resolved one name at a time, each opened without following it.
struct LinkWalk {
    // Reached: the way ends at a name that is no link, there or not.
    // ForeignLink: another user's link on the way (anyone who may write a
    // shared folder can plant one). Nowhere: the way is cut (a name on it
    // missing, no folder, not to be searched) or goes round in a loop.
    enum class End { Reached, ForeignLink, Nowhere } end = End::Nowhere;
    int links = 0;       // links followed
    SaveTarget at;       // Reached: the folder of the last name, held open, and that name
    bool exists = false; // Reached: the last name is there
    struct stat last {}; // Reached and there: the last name's entry
};

// Walks the way from name in folder, folder links included. Each link is read
// through a descriptor of the link itself, so the link read is the link whose
// owner was checked.
LinkWalk walkOwnLinks(int folder, const std::string& name) {
    constexpr int kMaxLinks = 40; // as many as the kernel follows in one name
    LinkWalk walk;
    platform::UniqueFd at(fcntl(folder, F_DUPFD_CLOEXEC, 0));
    std::deque<std::string> pending{name};
    while (at && !pending.empty()) {
        std::string next = std::move(pending.front());
        pending.pop_front();
        platform::UniqueFd entry(openat(at.get(), next.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
        const int error = entry ? 0 : errno;
        struct stat st {};
        if (!entry || fstat(entry.get(), &st) != 0) {
            if (error == ENOENT && pending.empty()) {
                walk.end = LinkWalk::End::Reached;
                walk.at = SaveTarget{std::move(at), std::move(next)};
            }
            return walk;
        }
        if (S_ISLNK(st.st_mode)) {
            if (st.st_uid != geteuid()) {
                walk.end = LinkWalk::End::ForeignLink;
                return walk;
            }
            if (++walk.links > kMaxLinks)
                return walk;
            char text[PATH_MAX];
            const ssize_t n = readlinkat(entry.get(), "", text, sizeof text);
            if (n <= 0 || std::size_t(n) == sizeof text)
                return walk;
            if (text[0] == '/')
                at = platform::UniqueFd(open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
            prependNames(pending, std::string_view(text, std::size_t(n)));
        } else if (!pending.empty()) {
            if (!S_ISDIR(st.st_mode))
                return walk;
            at = std::move(entry);
        } else {
            walk.end = LinkWalk::End::Reached;
            walk.at = SaveTarget{std::move(at), std::move(next)};
            walk.exists = true;
            walk.last = st;
            return walk;
        }
    }
    return walk;
}

// Followed only when every link met on the way is this user's and the way
// ends at a regular file of this user (an operator's own link to a settings
// file kept elsewhere).
bool leadsToOwnFile(const LinkWalk& walk) {
    return walk.end == LinkWalk::End::Reached && walk.links > 0 && walk.exists &&
           S_ISREG(walk.last.st_mode) && walk.last.st_uid == geteuid();
}

// The folder of fileName's folder part, held open, and the name in it;
// 0 or the errno.
int nameInFolder(const std::string& fileName, SaveTarget& target) {
    target.folder = openFolderOf(fileName);
    if (!target.folder)
        return errno;
    target.name = fileName.substr(folderOf(fileName).size());
    return target.name.empty() ? EISDIR : 0;
}

// The file that a save of fileName writes when no load tells where:
// fileName itself, in its folder as named, or where this user's own links
// lead from there to a file of this user (walkOwnLinks). Any other link stays
// the name that a save replaces. 0 or the errno.
int fileTarget(const std::string& fileName, SaveTarget& target) {
    if (const int error = nameInFolder(fileName, target); error != 0)
        return error;
    LinkWalk walk = walkOwnLinks(target.folder.get(), target.name);
    if (leadsToOwnFile(walk))
        target = std::move(walk.at);
    return 0;
}

// The identity of an open folder; false when it cannot be had.
bool folderIdentity(int folder, std::uint64_t& device, std::uint64_t& inode) {
    struct stat st {};
    if (fstat(folder, &st) != 0)
        return false;
    device = st.st_dev;
    inode = st.st_ino;
    return true;
}

// The place is the folder, by identity, and the name of target.
bool isPlace(const SaveTarget& target, const TReadPlace& place) {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    return folderIdentity(target.folder.get(), device, inode) && device == place.FolderDevice &&
           inode == place.FolderInode && target.name == place.Name;
}

// Twelve letters and digits from the kernel's random source (about 71 bits),
// so the name of a temporary file cannot be known, nor taken, in advance;
// 0 or the errno.
int randomName(std::string& name) {
    static constexpr std::string_view kAlphabet =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    unsigned char raw[12];
    ssize_t got = 0;
    do
        got = getrandom(raw, sizeof raw, 0);
    while (got < 0 && errno == EINTR);
    if (got != ssize_t(sizeof raw))
        return got < 0 ? errno : EIO;
    name.clear();
    for (const unsigned char byte : raw)
        name += kAlphabet[byte % kAlphabet.size()];
    return 0;
}

// Creates a temporary file of a random name beside the target, never through
// a link (O_EXCL, O_NOFOLLOW); a name that is taken is passed over for
// another. The descriptor, or -1 with errno set.
int createTemporary(const SaveTarget& target, std::string& temp) {
    const std::string prefix = "." + target.name + ".tmp-";
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string suffix;
        if (const int error = randomName(suffix); error != 0) {
            errno = error;
            return -1;
        }
        temp = prefix + suffix;
        const int fd = openat(target.folder.get(), temp.c_str(),
                              O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    errno = EEXIST;
    return -1;
}

// Replaces the target with the bytes through a temporary file in its folder
// that is flushed to disk and renamed over it; 0 or the errno. A failure
// removes the temporary file and leaves the target untouched. A link at the
// target is replaced: whatever it points to stays as it is. The new file
// keeps the mode of this user's own file that it replaces; any other new file
// is writable by this user only. Only where the folder may not be written (no
// temporary file for EACCES or EROFS; a full disk or any other error is a
// failure) is an existing regular file of this user overwritten in place.
int replaceAt(const SaveTarget& target, std::string_view bytes) {
    const int folder = target.folder.get();
    const char* name = target.name.c_str();
    struct stat old {};
    const bool replacing =
        fstatat(folder, name, &old, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(old.st_mode);
    const bool ownFile = replacing && old.st_uid == geteuid();
    std::string temp;
    const int fd = createTemporary(target, temp);
    if (fd < 0) {
        const int error = errno;
        return ownFile && (error == EACCES || error == EROFS) ? overwriteInPlace(target, bytes)
                                                              : error;
    }
    platform::UniqueFd file(fd);
    int error = 0;
    if (ownFile && fchmod(fd, old.st_mode & 07777) != 0)
        error = errno;
    if (error == 0)
        error = writeAll(fd, bytes.data(), bytes.size());
    if (error == 0 && fsync(fd) != 0)
        error = errno;
    // Closing reports a delayed write error.
    if (error == 0 && close(file.release()) != 0)
        error = errno;
    if (error == 0 && renameat(folder, temp.c_str(), folder, name) != 0)
        error = errno;
    if (error != 0) {
        unlinkat(folder, temp.c_str(), 0);
        return error;
    }
    // Make the rename itself durable.
    syncFolder(folder);
    return 0;
}

// Replaces the file of fileName (fileTarget) with the bytes; 0 or the errno.
int replaceFile(const std::string& fileName, std::string_view bytes) {
    SaveTarget target;
    if (const int error = fileTarget(fileName, target); error != 0)
        return error;
    return replaceAt(target, bytes);
}

int appendToFile(const std::string& fileName, std::string_view bytes) {
    platform::UniqueFd file(open(fileName.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC));
    if (!file)
        return errno;
    if (const int error = writeAll(file.get(), bytes.data(), bytes.size()); error != 0)
        return error;
    return close(file.release()) == 0 ? 0 : errno;
}

} // namespace

std::int64_t GetFileSize64(const std::string& FileName) {
    struct stat st {};
    if (FileName.empty() || stat(FileName.c_str(), &st) != 0)
        return -1;
    return S_ISDIR(st.st_mode) ? 0 : static_cast<std::int64_t>(st.st_size);
}

int CreateFolder(const std::string& Path) {
    std::error_code error;
    if (Path.empty() || std::filesystem::is_directory(Path, error))
        return 0;
    std::filesystem::create_directories(Path, error);
    return !error && std::filesystem::is_directory(Path, error) ? 1 : 2;
}

TBytes ReadFileToBytes(const std::string& FileName, int& error) {
    error = 0;
    TBytes bytes;
    struct stat st {};
    if (FileName.empty() || stat(FileName.c_str(), &st) != 0 || S_ISDIR(st.st_mode))
        return bytes;
    const platform::UniqueFd file(open(FileName.c_str(), O_RDONLY | O_CLOEXEC));
    error = file ? readAll(file.get(), bytes) : errno;
    if (error != 0) {
        showErrno("Error read from file: ", FileName, error);
        bytes.clear();
    }
    return bytes;
}

TBytes ReadFileToBytes(const std::string& FileName) {
    int error = 0;
    return ReadFileToBytes(FileName, error);
}

TOwnRead ReadOwnFileToBytes(const std::string& FileName, TBytes& Bytes, int& error,
                            TReadPlace& Place) {
    Bytes.clear();
    error = 0;
    Place = {};
    if (FileName.empty())
        return TOwnRead::Read;
    SaveTarget target;
    // A name whose folder cannot be opened has nothing to read, as a missing
    // file; a save may make the folder and the file.
    if (nameInFolder(FileName, target) != 0)
        return TOwnRead::Read;
    Place.Way = TReadPlace::TWay::Name;
    Place.Name = target.name;
    Place.FolderFound = folderIdentity(target.folder.get(), Place.FolderDevice, Place.FolderInode);
    LinkWalk walk = walkOwnLinks(target.folder.get(), target.name);
    if (walk.end == LinkWalk::End::ForeignLink)
        return TOwnRead::ForeignLink;
    if (walk.links > 0) {
        if (walk.end == LinkWalk::End::Nowhere || !walk.exists) {
            Place.Way = TReadPlace::TWay::Nowhere;
            return TOwnRead::OwnLinkToNothing;
        }
        if (!leadsToOwnFile(walk))
            return TOwnRead::ForeignLink;
        target = std::move(walk.at);
        Place.Way = TReadPlace::TWay::OwnLinks;
        Place.Name = target.name;
        Place.FolderFound =
            folderIdentity(target.folder.get(), Place.FolderDevice, Place.FolderInode);
    }
    // O_NOFOLLOW: what is read is the file the walk found, no link swapped in
    // since; O_NONBLOCK: a FIFO does not hang the open (nor is it read).
    const platform::UniqueFd file(openat(target.folder.get(), target.name.c_str(),
                                         O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat st {};
    if (!file && errno == ENOENT)
        return TOwnRead::Read;
    error = !file ? errno : fstat(file.get(), &st) != 0 ? errno : 0;
    if (error == 0 && !S_ISREG(st.st_mode))
        return TOwnRead::Read;
    if (error == 0 && st.st_uid != geteuid())
        return TOwnRead::ForeignFile;
    if (error == 0)
        error = readAll(file.get(), Bytes);
    if (error == 0)
        return TOwnRead::Read;
    showErrno("Error read from file: ", FileName, error);
    Bytes.clear();
    return TOwnRead::Failed;
}

std::vector<TTextLine> DecodeTextLines(const TBytes& Bytes, TEncoding Encoding) {
    std::string_view bytes(reinterpret_cast<const char*>(Bytes.data()), Bytes.size());
    if (Encoding == TEncoding::None) {
        for (const TEncoding marked :
             {TEncoding::UTF8, TEncoding::Unicode, TEncoding::BigEndianUnicode}) {
            if (bytes.starts_with(preambleOf(marked))) {
                Encoding = marked;
                break;
            }
        }
    }
    // Without a mark, bytes that may be UTF-16 are read both ways, and the
    // reading that looks like settings lines is taken (readAsUtf16).
    if (Encoding == TEncoding::None) {
        const TEncoding plain = unmarkedUtf16(bytes);
        const TEncoding maybe = plain != TEncoding::None ? plain : zerosOfOneOrder(bytes);
        if (maybe == TEncoding::None)
            return linesIn(bytes, TEncoding::None);
        std::vector<TTextLine> eight = linesIn(bytes, TEncoding::None);
        std::vector<TTextLine> sixteen = linesIn(bytes, maybe);
        return readAsUtf16(eight, sixteen, plain != TEncoding::None) ? sixteen : eight;
    }
    const std::string_view preamble = preambleOf(Encoding);
    if (!preamble.empty() && bytes.starts_with(preamble))
        bytes.remove_prefix(preamble.size());
    return linesIn(bytes, Encoding);
}

std::string DecodeText(const TBytes& Bytes, TEncoding Encoding) {
    std::string text;
    for (const TTextLine& line : DecodeTextLines(Bytes, Encoding))
        text += line.Text + line.Break;
    return text;
}

std::string ReadTextFile(const std::string& FileName, TEncoding Encoding) {
    return DecodeText(ReadFileToBytes(FileName), Encoding);
}

std::string KeepCopyBeside(const std::string& FileName, const TBytes& Bytes,
                           const std::string& Suffix, int& error) {
    constexpr int kMostCopies = 1000;
    const platform::UniqueFd folder = openFolderOf(FileName);
    if (!folder) {
        error = errno;
        return {};
    }
    const std::string name = FileName.substr(folderOf(FileName).size()) + Suffix;
    for (int n = 1; n <= kMostCopies; ++n) {
        const std::string copy = n == 1 ? name : name + "." + std::to_string(n);
        platform::UniqueFd file(openat(folder.get(), copy.c_str(),
                                       O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (!file) {
            error = errno;
            if (error == EEXIST)
                continue;
            return {};
        }
        error = writeAll(file.get(), reinterpret_cast<const char*>(Bytes.data()), Bytes.size());
        if (error == 0 && fsync(file.get()) != 0)
            error = errno;
        if (error == 0 && close(file.release()) != 0)
            error = errno;
        if (error != 0) {
            unlinkat(folder.get(), copy.c_str(), 0);
            return {};
        }
        syncFolder(folder.get());
        return folderOf(FileName) + copy;
    }
    error = EEXIST;
    return {};
}

bool WriteToFile(const std::string& FileName, const void* Buffer, std::int32_t Size, bool Append,
                 bool AddCRLF) {
    if (FileName.empty()) {
        showError("WriteToFile: File name is empty!");
        return false;
    }
    std::string bytes(static_cast<const char*>(Buffer), Size > 0 ? std::size_t(Size) : 0);
    if (AddCRLF)
        bytes += "\r\n";
    struct stat st {};
    const int error = Append && stat(FileName.c_str(), &st) == 0 ? appendToFile(FileName, bytes)
                                                                 : replaceFile(FileName, bytes);
    if (error != 0) {
        showErrno("Error write to file: ", FileName, error);
        return false;
    }
    return true;
}

TPlaceWrite WriteToReadPlace(const std::string& FileName, const TReadPlace& Place,
                             std::string_view Bytes) {
    if (Place.Way == TReadPlace::TWay::None)
        return WriteToFile(FileName, Bytes.data(), static_cast<std::int32_t>(Bytes.size()), false,
                           false)
                   ? TPlaceWrite::Written
                   : TPlaceWrite::Failed;
    if (Place.Way == TReadPlace::TWay::Nowhere)
        return TPlaceWrite::NotThere;
    SaveTarget target;
    int error = nameInFolder(FileName, target);
    if (error == 0 && Place.Way == TReadPlace::TWay::OwnLinks) {
        LinkWalk walk = walkOwnLinks(target.folder.get(), target.name);
        if (walk.end != LinkWalk::End::Reached || walk.links == 0)
            return TPlaceWrite::NotThere;
        target = std::move(walk.at);
    }
    if (error == 0 && (Place.FolderFound || Place.Way == TReadPlace::TWay::OwnLinks) &&
        !isPlace(target, Place))
        return TPlaceWrite::NotThere;
    if (error == 0)
        error = replaceAt(target, Bytes);
    if (error == 0)
        return TPlaceWrite::Written;
    showErrno("Error write to file: ", FileName, error);
    return TPlaceWrite::Failed;
}

bool WriteStringToFile(const std::string& FileName, const std::string& Text, TEncoding Encoding,
                       bool Append) {
    const std::string bytes = encode(Text, Encoding);
    if (bytes.empty())
        return true;
    return WriteToFile(FileName, bytes.data(), static_cast<std::int32_t>(bytes.size()), Append,
                       false);
}

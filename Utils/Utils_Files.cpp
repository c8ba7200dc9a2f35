#include "Utils/Utils_Files.h"

#include "platform/Codec1251.h"
#include "platform/MessageBox.h"
#include "platform/UniqueFd.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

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

// UTF-16 bytes to UTF-8; a lone surrogate becomes U+FFFD, an odd last byte is dropped.
std::string utf16ToUtf8(std::string_view bytes, bool bigEndian) {
    std::string out;
    out.reserve(bytes.size());
    const auto unit = [&](std::size_t i) -> char16_t {
        const auto a = static_cast<unsigned char>(bytes[i]);
        const auto b = static_cast<unsigned char>(bytes[i + 1]);
        return static_cast<char16_t>(bigEndian ? (a << 8) | b : (b << 8) | a);
    };
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
        const char16_t u = unit(i);
        if (u >= 0xD800 && u < 0xDC00 && i + 3 < bytes.size()) {
            const char16_t low = unit(i + 2);
            if (low >= 0xDC00 && low < 0xE000) {
                platform::appendUtf8(out,
                                     0x10000 + ((char32_t(u) - 0xD800) << 10) + (low - 0xDC00));
                i += 2;
                continue;
            }
        }
        platform::appendUtf8(out, (u >= 0xD800 && u < 0xE000) ? char32_t(0xFFFD) : char32_t(u));
    }
    return out;
}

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

std::string decode(std::string_view bytes, TEncoding encoding) {
    switch (encoding) {
    case TEncoding::ANSI:
        return platform::cp1251ToUtf8(bytes);
    case TEncoding::Unicode:
        return utf16ToUtf8(bytes, false);
    case TEncoding::BigEndianUnicode:
        return utf16ToUtf8(bytes, true);
    case TEncoding::UTF8:
        break;
    case TEncoding::None:
        if (!platform::isValidUtf8(bytes))
            return platform::cp1251ToUtf8(bytes);
        break;
    }
    // Malformed sequences become U+FFFD, so the text handed on is valid UTF-8.
    if (platform::isValidUtf8(bytes))
        return std::string(bytes);
    std::string out;
    for (std::size_t i = 0; i < bytes.size();)
        platform::appendUtf8(out, nextCodePoint(bytes, i));
    return out;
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

// Where a replacement of fileName goes: a link is followed to the file it names,
// so the link itself stays.
std::string replacementTarget(const std::string& fileName) {
    struct stat st {};
    if (lstat(fileName.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        std::unique_ptr<char, decltype(&std::free)> resolved(realpath(fileName.c_str(), nullptr),
                                                             &std::free);
        if (resolved)
            return resolved.get();
    }
    return fileName;
}

// Replaces target with the bytes through a temporary file in its folder that is
// flushed to disk and renamed over it; 0 or the errno. A failure removes the
// temporary file and leaves target untouched.
int replaceFile(const std::string& fileName, std::string_view bytes) {
    static std::atomic<unsigned> counter{0};
    const std::string target = replacementTarget(fileName);
    const std::size_t slash = target.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : target.substr(0, slash + 1);
    const std::string base = target.substr(slash == std::string::npos ? 0 : slash + 1);

    struct stat old {};
    const bool replacing = stat(target.c_str(), &old) == 0;
    std::string temp;
    int fd = -1;
    for (int attempt = 0; fd < 0 && attempt < 100; ++attempt) {
        temp = (slash == std::string::npos ? std::string() : folder) + "." + base + ".tmp-" +
               std::to_string(getpid()) + "-" + std::to_string(counter++);
        fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST)
            return errno;
    }
    if (fd < 0)
        return EEXIST;
    platform::UniqueFd file(fd);
    int error = 0;
    if (replacing && fchmod(fd, old.st_mode & 07777) != 0)
        error = errno;
    if (error == 0)
        error = writeAll(fd, bytes.data(), bytes.size());
    if (error == 0 && fsync(fd) != 0)
        error = errno;
    // Closing reports a delayed write error.
    if (error == 0 && close(file.release()) != 0)
        error = errno;
    if (error == 0 && rename(temp.c_str(), target.c_str()) != 0)
        error = errno;
    if (error != 0) {
        unlink(temp.c_str());
        return error;
    }
    // Make the rename itself durable.
    const platform::UniqueFd dir(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir)
        fsync(dir.get());
    return 0;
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

TBytes ReadFileToBytes(const std::string& FileName) {
    TBytes bytes;
    struct stat st {};
    if (FileName.empty() || stat(FileName.c_str(), &st) != 0 || S_ISDIR(st.st_mode))
        return bytes;
    const platform::UniqueFd file(open(FileName.c_str(), O_RDONLY | O_CLOEXEC));
    if (!file) {
        showErrno("Error read from file: ", FileName, errno);
        return bytes;
    }
    // Read to the end rather than trusting the size: the file may change meanwhile.
    std::uint8_t chunk[65536];
    for (;;) {
        const ssize_t n = read(file.get(), chunk, sizeof chunk);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            showErrno("Error read from file: ", FileName, errno);
            return {};
        }
        if (n == 0)
            return bytes;
        bytes.insert(bytes.end(), chunk, chunk + n);
    }
}

std::string ReadTextFile(const std::string& FileName, TEncoding Encoding) {
    const TBytes data = ReadFileToBytes(FileName);
    std::string_view bytes(reinterpret_cast<const char*>(data.data()), data.size());
    if (Encoding == TEncoding::None) {
        for (const TEncoding marked :
             {TEncoding::UTF8, TEncoding::Unicode, TEncoding::BigEndianUnicode}) {
            if (bytes.starts_with(preambleOf(marked))) {
                Encoding = marked;
                break;
            }
        }
    }
    const std::string_view preamble = preambleOf(Encoding);
    if (!preamble.empty() && bytes.starts_with(preamble))
        bytes.remove_prefix(preamble.size());
    return decode(bytes, Encoding);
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

bool WriteStringToFile(const std::string& FileName, const std::string& Text, TEncoding Encoding,
                       bool Append) {
    const std::string bytes = encode(Text, Encoding);
    if (bytes.empty())
        return true;
    return WriteToFile(FileName, bytes.data(), static_cast<std::int32_t>(bytes.size()), Append,
                       false);
}

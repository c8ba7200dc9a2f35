/*
 * Makes a uniquely named folder under the system temporary directory when constructed and deletes
 * it recursively when destroyed; small helpers read and write whole files as raw bytes.
 */
#pragma once
// A temporary folder of one test, removed with everything in it.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>

class TempFolder {
public:
    TempFolder() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "keymox-test-XXXXXX").string();
        // mkdtemp replaces the XXXXXX inside the buffer itself, so pattern holds the real folder
        // name afterwards.
        if (mkdtemp(pattern.data()) == nullptr)
            throw std::runtime_error("mkdtemp failed");
        path_ = pattern;
    }
    ~TempFolder() {
        std::error_code ignored;
        // The error_code overload keeps the destructor from throwing when removal fails.
        std::filesystem::remove_all(path_, ignored);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    // The full path of name inside the folder.
    std::string operator/(const std::string& name) const { return (path_ / name).string(); }
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

inline std::string readBytes(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    // A file that cannot be opened yields an empty string.
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void writeBytes(const std::string& file, const std::string& bytes) {
    std::ofstream(file, std::ios::binary) << bytes;
}

// A string literal's bytes, NULs included.
template <std::size_t N> std::string bytes(const char (&literal)[N]) {
    // N counts the terminating NUL, so the literal "a\0b" gives three bytes: a, NUL, b.
    return std::string(literal, N - 1);
}

/*
 * Maps a name to an id shared by all of the user's processes through a register file named
 * messages in the runtime folder. The file holds one name per line, and a name's id is 0xC000 plus
 * the index of its line. The folder's guard is taken before the file is opened, so a read followed
 * by an append runs under the folder's lock whenever the lock is had. Any failure gives 0,
 * including a RuntimeDirError from the folder or its guard.
 */
#include "platform/RegisteredMessage.h"

#include "platform/RuntimeDir.h"
#include "platform/UniqueFd.h"

#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {
namespace {

constexpr std::uint32_t kFirstId = 0xC000;
constexpr std::uint32_t kLastId = 0xFFFF;

// Only A to Z are folded, so "Keyer" matches "KEYER", but bytes outside ASCII must match exactly.
bool sameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; };
        if (lower(a[i]) != lower(b[i]))
            return false;
    }
    return true;
}

} // namespace

std::uint32_t RegisterWindowMessage(std::string_view name) {
    // A newline inside a name would split it over two lines and shift every later name's id.
    if (name.empty() || name.find('\n') != std::string_view::npos)
        return 0;
    try {
        const std::string path = RuntimeDir() + "messages";
        RuntimeDirGuard guard;
        UniqueFd fd(
            ::open(path.c_str(), O_RDWR | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW, 0600));
        struct stat st {};
        // Accepted only as a regular file of our user with a single link, so a hard link to
        // another file is refused.
        if (!fd || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != getuid() ||
            st.st_nlink != 1)
            return 0;
        // The register is one name per line; a name's id is its line's index.
        std::string all(static_cast<std::size_t>(st.st_size), '\0');
        if (::pread(fd.get(), all.data(), all.size(), 0) != static_cast<ssize_t>(all.size()))
            return 0;
        std::uint32_t id = kFirstId;
        // For "A\nB\n", A gives 0xC000 and B gives 0xC001, and the loop ends with id 0xC002, the
        // id a new name gets. A last line without a newline still counts.
        for (std::size_t pos = 0; pos < all.size(); ++id) {
            std::size_t end = all.find('\n', pos);
            if (end == std::string::npos)
                end = all.size();
            if (sameName(std::string_view(all).substr(pos, end - pos), name))
                return id;
            pos = end + 1;
        }
        // 0xFFFF - 0xC000 + 1 = 16384 names fit; once they are all taken, a new name gets 0.
        if (id > kLastId)
            return 0;
        const std::string line = std::string(name) + "\n";
        if (::write(fd.get(), line.data(), line.size()) != static_cast<ssize_t>(line.size()))
            return 0;
        return id;
    } catch (const RuntimeDirError&) {
        return 0;
    }
}

} // namespace platform

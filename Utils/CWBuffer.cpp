/*
 * Each public access first checks that both the mapping and the mutex are valid, then holds the
 * named mutex for at most the timeout. If the mutex is not acquired in time, the access returns
 * nothing or false, and held and put only run while it is held.
 */
#include "Utils/CWBuffer.h"

#include "platform/RuntimeDir.h"

#include <algorithm>
#include <cstring>

// The give-up count of the folder lock is read before the objects are opened and again after.
// refusedByLock_ is set only when a refusal came with a new give-up in between.
CWBuffer::CWBuffer(std::string_view id)
    : lockGiveUps_(platform::RuntimeDirLockGiveUps()), mutex_(mutexName(id)),
      map_(mapName(id), Size, platform::NamedMapping::Mode::OpenOrCreate),
      refused_(!mutex_.valid() ? mutexName(id)
               : !map_.valid() ? mapName(id)
                               : std::string()),
      refusedByLock_(!refused_.empty() && platform::RuntimeDirLockGiveUps() != lockGiveUps_) {}

std::string_view CWBuffer::held() const {
    return {map_.data(), ::strnlen(map_.data(), room())};
}

bool CWBuffer::put(std::string_view text) {
    if (room() == 0)
        return false;
    // One byte is kept for the terminating zero, so a 300-character text in the 256-byte room
    // keeps 255 characters.
    const std::size_t n = std::min(text.size(), room() - 1);
    if (n > 0)
        std::memcpy(map_.data(), text.data(), n);
    map_.data()[n] = '\0';
    return true;
}

std::optional<std::string> CWBuffer::read(std::uint32_t timeoutMs) {
    if (!mapped())
        return std::nullopt;
    platform::NamedMutexLock lock(mutex_, timeoutMs);
    if (!lock.owned())
        return std::nullopt;
    return std::string(held());
}

bool CWBuffer::write(std::string_view text, std::uint32_t timeoutMs) {
    if (!mapped())
        return false;
    platform::NamedMutexLock lock(mutex_, timeoutMs);
    return lock.owned() && put(text);
}

bool CWBuffer::writeReadyIfEmpty(std::uint32_t timeoutMs) {
    if (!mapped())
        return false;
    platform::NamedMutexLock lock(mutex_, timeoutMs);
    // A reply cut short would be no reply.
    if (!lock.owned() || room() <= ReadyReply.size())
        return false;
    const std::string_view text = held();
    if (text.empty())
        return put(ReadyReply);
    return text == ReadyReply;
}

bool CWBuffer::IsReadyToRx(std::uint32_t timeoutMs) {
    const auto text = read(timeoutMs);
    return text && *text == ReadyReply;
}

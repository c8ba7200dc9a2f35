#include "Utils/CWBuffer.h"

#include <algorithm>
#include <cstring>

CWBuffer::CWBuffer(std::string_view id)
    : mutex_(mutexName(id)), map_(mapName(id), Size, platform::NamedMapping::Mode::OpenOrCreate) {}

std::optional<std::string> CWBuffer::read(std::uint32_t timeoutMs) {
    if (!mapped())
        return std::nullopt;
    platform::NamedMutexLock lock(mutex_, timeoutMs);
    if (!lock.owned())
        return std::nullopt;
    // A mapping made by someone else may be smaller, or hold no zero at all.
    const std::size_t bytes = std::min(map_.size(), Size);
    return std::string(map_.data(), ::strnlen(map_.data(), bytes));
}

bool CWBuffer::write(std::string_view text, std::uint32_t timeoutMs) {
    if (!mapped())
        return false;
    platform::NamedMutexLock lock(mutex_, timeoutMs);
    if (!lock.owned())
        return false;
    const std::size_t room = std::min(map_.size(), Size);
    if (room == 0)
        return false;
    const std::size_t n = std::min(text.size(), room - 1);
    if (n > 0)
        std::memcpy(map_.data(), text.data(), n);
    map_.data()[n] = '\0';
    return true;
}

bool CWBuffer::writeReadyIfEmpty(std::uint32_t timeoutMs) {
    if (!mapped())
        return false;
    platform::NamedMutexLock lock(mutex_, timeoutMs);
    if (!lock.owned())
        return false;
    const std::size_t room = std::min(map_.size(), Size);
    if (room <= ReadyReply.size())
        return false;
    const std::string_view held(map_.data(), ::strnlen(map_.data(), room));
    if (held.empty()) {
        std::memcpy(map_.data(), ReadyReply.data(), ReadyReply.size());
        map_.data()[ReadyReply.size()] = '\0';
    }
    return held.empty() || held == ReadyReply;
}

bool CWBuffer::IsReadyToRx(std::uint32_t timeoutMs) {
    const auto text = read(timeoutMs);
    return text && *text == ReadyReply;
}

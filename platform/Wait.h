#pragma once
// Waitable handles are file descriptors that poll readable when signalled
// (eventfd events and thread ends, timerfd timers, pidfd processes), so a
// wait on several is one poll. Results keep the older system's values.

#include <cstdint>
#include <initializer_list>

namespace platform {

using HANDLE = int;
inline constexpr HANDLE INVALID_HANDLE = -1;

inline constexpr std::uint32_t INFINITE = 0xFFFFFFFFu;
inline constexpr std::uint32_t WAIT_OBJECT_0 = 0;
inline constexpr std::uint32_t WAIT_ABANDONED = 0x80;
inline constexpr std::uint32_t WAIT_TIMEOUT = 258;
inline constexpr std::uint32_t WAIT_FAILED = 0xFFFFFFFFu;

// Waits until one of the handles is signalled: WAIT_OBJECT_0 + its index,
// WAIT_TIMEOUT, or WAIT_FAILED (a bad handle). Interrupted polls are resumed
// with the time that remains.
std::uint32_t WaitForAny(std::initializer_list<HANDLE> handles, std::uint32_t timeoutMs);

// WaitForAny with one handle.
inline std::uint32_t WaitForSingleObject(HANDLE handle, std::uint32_t timeoutMs) {
    return WaitForAny({handle}, timeoutMs);
}

// Milliseconds on the monotonic clock (the tick count of the waits).
std::uint64_t TickCount();

} // namespace platform

#pragma once
// A main thread that waits (for the keying server, a lock, a thread's end)
// keeps the program's windows answering: between the slices of its wait it
// serves synchronized calls and turns the program's event loop once. The
// program installs what a turn does (Keymox: its window events, while the
// operator's input waits for the wait's end); without one, a turn only serves
// synchronized calls.

#include <cstdint>
#include <functional>

namespace platform {

// The longest a wait on the main thread goes between two turns.
inline constexpr std::uint32_t MainWaitSliceMs = 100;

// Installs what one turn of the event loop does; an empty one removes it.
void SetEventLoopTurn(std::function<void()> turn);

// On the main thread: serves pending synchronized calls, then turns the event
// loop once (never from inside a turn: a handler that waits there only serves
// synchronized calls). Elsewhere: nothing.
void ServeWhileWaiting();

// True while a turn runs inside a wait: a handler that would start or end
// something (a transmission, a keying server) leaves that for the event
// loop's own turn, after the wait.
bool InsideWaitTurn();

} // namespace platform

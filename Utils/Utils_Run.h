#pragma once
// Starting another program.

#include "platform/Process.h"
#include "platform/Wait.h"

#include <cstdint>
#include <string>

using platform::INFINITE;

// Window show commands; a program started here gets no window from us, so the
// command is accepted for the callers' sake and has no effect.
inline constexpr int SW_HIDE = 0;
inline constexpr int SW_SHOWNORMAL = 1;

// Starts FileName directly (no shell), in a session of its own, with Params
// split at blanks into its arguments (double quotes group blanks into one
// argument). Directory, when not empty, becomes its working folder. RunAsAdmin
// starts it through pkexec, which asks for the administrator's consent.
// Without Wait the result is the new process's id; with Wait the call waits up
// to WaitTimeout milliseconds (INFINITE: no limit) for the program to end and
// the result is 0. A missing file or a refused start is shown in a message box
// and gives 0. WaitForInputIdle and InputIdleTimeout have nothing to wait for
// here: a program started this way has no window system input queue.
std::uint32_t RunFile(const std::string& FileName, const std::string& Params, bool Wait,
                      std::uint32_t WaitTimeout, bool WaitForInputIdle,
                      std::uint32_t InputIdleTimeout, bool RunAsAdmin, int ShowCmd,
                      const std::string& Directory);

// Starts the keying server at FileName with Params as RunFile does (no wait),
// with its standard output and error going to "<ID>.log" in the runtime
// folder, ID being the server's channel ID (its path with every '/' and ':'
// made '_'), so an operator finds why a port did not open. The log holds the
// latest start (when it cannot be opened, the messages go to our own standard
// error). Returns the server's process id, or 0 after a message. Process
// then holds the server (platform::PidFd::OfChild), taken before anything
// could reap it, so that an end however early is seen as this server's; it is
// valid also where no pidfd can be had.
std::uint32_t RunKeyingServer(const std::string& FileName, const std::string& Params,
                              platform::PidFd& Process);

// The log file of the keying server at FileName.
std::string KeyingServerLogPath(const std::string& FileName);

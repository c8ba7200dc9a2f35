#pragma once
// The keying server's program unit: the process-wide state shared by the
// server's threads, the single-instance test, start-up, the orderly end and
// the program block itself (main only calls KeymoxdMain).

#include "Utils/InterProcessCommunicationUnit.h"
#include "platform/NamedMapping.h"
#include "platform/NamedMutex.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

inline constexpr const char* MUTEX_GLOBAL = "Global\\";

// Name part of the single-instance mutex.
extern std::string MutexName;
// The single-instance mutex; empty until IsCopyRun ran.
extern std::unique_ptr<platform::NamedMutex> AppMutex;
// The main thread; the command "QUIT" posts WM_QUIT to it.
extern std::atomic<std::uint32_t> WorkThreadID;
// This program's end of the command channel.
extern std::shared_ptr<TIPCClientMox> KeymoxsvcServerIPCClient;
// The character buffer (ID + ".CWMap"), this program's view of its 256 bytes
// (nullptr without a buffer) and its guard (ID + ".Mutex"). Set up by Init
// before any command runs. Holders that may outlive DeInit keep a copy of
// hFileMapObj.
extern std::shared_ptr<platform::NamedMapping> hFileMapObj;
extern char* lpBaseAddress;
extern std::unique_ptr<platform::NamedMutex> ReadWriteMapFileMutex;

// The single-instance mutex's name part for a program path: the folder with
// its trailing '/', every ':' removed and every '/' made '_', then "Keymoxd".
std::string MutexNameFromPath(std::string_view programPath);

// Creates or opens the single-instance mutex; true when it existed already.
bool IsCopyRun(const std::string& MutexName);
// Releases and closes the single-instance mutex.
void CloseRunFlag();

// Start-up after the single-instance test: the channel's client end, the
// character buffer, and the commands queued before start-up.
void Init();
// Orderly end after the message loop: closes the channel and the buffer.
void DeInit();

// The program block; returns the process's exit code.
int KeymoxdMain();

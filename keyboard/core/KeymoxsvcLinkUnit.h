#pragma once
// TKeymoxsvcLink: the keyboard program's link to its keying server Keymoxd.
// It ends a keying server left running from the same folder, starts a new one,
// holds the server end of the command channel and the character buffer, hands
// the keying port over to the server and takes it back, watches the server's
// process, and writes every command line the keyboard program sends. No
// widgets: the main form, the end-to-end tests and the benchmark drive it.
//
// Threads: the members of TSendLink may be called from the main thread and
// from the send thread at the same time; everything else runs on the main
// thread.

#include "keyboard/core/SendLink.h"

#include "Utils/CWBuffer.h"
#include "Utils/KeymoxsvcLink.h"
#include "platform/NamedMutex.h"
#include "platform/Process.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

class TIPCServerMox;

class TKeymoxsvcLink final : public TSendLink {
public:
    // The keying server's file name, looked for in the given folder.
    static constexpr const char* KeymoxsvcFileName = "Keymoxd";
    // How long the buffer's mutex is waited for before an access is skipped.
    static constexpr std::uint32_t BufferWaitMs = CWBuffer::KeyboardWaitMs;

    // Folder: where Keymoxd lives, with a trailing '/' (the folder of the
    // keyboard program's own executable in the program).
    explicit TKeymoxsvcLink(std::string Folder);
    ~TKeymoxsvcLink() override;
    TKeymoxsvcLink(const TKeymoxsvcLink&) = delete;
    TKeymoxsvcLink& operator=(const TKeymoxsvcLink&) = delete;

    // --- Starting and ending the keying server -------------------------------

    // Claims the keying server of Folder for this process: nothing when another
    // keyboard program already runs with that server (it must be left alone).
    // The claim lasts as long as the returned object. Throws std::runtime_error
    // with a message for the operator when the claim's lock, an object of the
    // channel's server end or one of the character buffer is taken by a file
    // that is not ours, or when the runtime folder is unsafe.
    static std::unique_ptr<platform::NamedMutex> ClaimKeymoxsvc(const std::string& Folder);

    // FileName (a name in the link's folder): the channel ID is derived from
    // its full path. Unless DebugMode, ends any process running exactly that
    // path. Then creates the server end of the channel; when one of its
    // objects is taken by a file that is not ours, that is said, no server is
    // started and no end is kept (false); when the runtime folder's lock held
    // elsewhere refuses them, the same without a word:
    // KeymoxsvcFolderLocked() says why. Unless DebugMode, then starts the
    // server with Param; when the start fails, "Unable to run " + path under
    // "Error!" and no channel end (false). In DebugMode the caller starts the
    // server itself.
    //
    // This program's objects are all made before the server starts: the
    // server takes the runtime folder's lock for its own, and one that hangs
    // while it holds that lock must keep nothing of this program waiting (it
    // does not take the port, and the hand-over's bound ends it).
    bool ConnectToExternalProgram(const std::string& FileName, const std::string& Param,
                                  bool DebugMode);
    // Opens or creates the character buffer, then starts Keymoxd
    // (ConnectToExternalProgram). A buffer that cannot be had (an object of
    // it taken by a file that is not ours) is reported naming the object, and
    // no server is started. Refused by the runtime folder's lock, channel or
    // buffer, nothing is said and no server started: KeymoxsvcFolderLocked()
    // tells it.
    void LoadKeymoxsvc(bool DebugMode = false);
    // The last load was refused because another process held the runtime
    // folder's lock: the words for the operator, naming the folder and the
    // holder; empty otherwise. The load is to be done again (RestartKeymoxsvc)
    // once the lock is free (platform::RuntimeDirLockFree).
    const std::string& KeymoxsvcFolderLocked() const { return FFolderLocked; }
    // "QUIT" to the keying server (none to one that has gone), then the
    // channel end and the buffer released; the server this link started is
    // then waited for up to QuitWaitMs and, when it lives on (it hangs),
    // ended: nothing this link started outlives it.
    void DeinitKeymoxsvc();
    static constexpr std::uint32_t QuitWaitMs = 1500;
    // A keying server that keeps ending is started again at most MaxRestarts
    // times within RestartWindowMs.
    static constexpr int MaxRestarts = 3;
    static constexpr std::uint64_t RestartWindowMs = 30000;
    // After the keying server ended unasked: the old channel end and buffer
    // dropped (nobody to tell "QUIT"), then LoadKeymoxsvc again. False, and no
    // server started, once it has been restarted MaxRestarts times within
    // RestartWindowMs: the link then holds no server. A load that the runtime
    // folder's lock refused is done again here for the same end, and not
    // counted again: one end, one restart.
    bool RestartKeymoxsvc();
    // Where the keying server's standard output and error go; empty when the
    // runtime folder cannot be used.
    std::string KeymoxsvcLogPath() const;
    // The last line the keying server wrote to its log (why it ended, as a
    // rule), cut to a length a message can show; empty when there is none.
    std::string KeymoxsvcLastWords() const;
    // The caption under which Keymoxd writes its errors to its log.
    static constexpr const char* KeymoxsvcErrorCaption = "Keymoxsvc error!";
    // The last words when they are one of Keymoxd's errors (a keying port
    // that failed says which and why, and that Keymoxd ends for it); empty
    // otherwise: a notice written earlier in a run is no reason for an end.
    std::string KeymoxsvcEndReason() const;

    // How long a keying server that was sent SIGKILL is waited for.
    static constexpr std::uint32_t EndWaitMs = 500;
    // The keying server did not confirm a stop: the one this link started is
    // ended (SIGKILL through the PidFd that holds it: it is our own child) and waited for up
    // to WaitMs, so that the descriptors it held are closed. From then on it
    // counts as gone, and its end as one nobody asked for (it is started
    // anew as after a death). True once it has ended, or when it had ended
    // already or none was started; false when it lives on (a process stuck
    // in the kernel does not end even on SIGKILL).
    bool EndNotAnswering(std::uint32_t WaitMs = EndWaitMs);
    // Ends the server this link started (SIGKILL) and waits up to WaitMs for
    // its end; true once it has ended (or none runs).
    bool EndKeymoxsvc(std::uint32_t WaitMs = EndWaitMs);
    // The server started last was ended by EndNotAnswering.
    bool KeymoxsvcEndedNotAnswering() const;

    // --- What the send thread uses (TSendLink) --------------------------------
    void SendCommandToKeymoxsvc(const std::string& command) override;
    bool SendCommandToKeymoxsvc(const std::string& command, std::uint32_t TimeoutMs) override;
    std::optional<std::string> KeymoxsvcReadFromMapFile() override;
    bool KeymoxsvcWriteToMapFile(std::string_view text) override;
    bool ClearTXBuffer() override;
    std::optional<std::string> KeymoxsvcReadFromMapFile(std::uint32_t TimeoutMs) override;
    bool KeymoxsvcWriteToMapFile(std::string_view text, std::uint32_t TimeoutMs) override;
    bool ClearTXBuffer(std::uint32_t TimeoutMs) override;
    bool KeymoxsvcGone() override;
    platform::ProcessActivity KeymoxsvcActivity() override;

    // "SETSPEED<radio>#" with the speed and the three ratios (×100).
    void KeymoxsvcSetSpeed(int NumberRadio, int DotLength, int DashLength, int DashDotDelay,
                           int LetterDelay);

    // --- Handing the keying port over ----------------------------------------

    // How long a hand-over looks for the keying server.
    std::uint32_t FindKeymoxsvcMs = KeymoxsvcLink::FindServerMs;

    // Hands the descriptor H to the keying server (looking for it and waiting
    // for its answer up to FindKeymoxsvcMs, and no longer once no server can
    // take it: none was started, or the one started has ended; nor once an
    // end signal waits); the number it has there, or -1, with Error saying
    // why (ETIMEDOUT: the server did not answer in time, it hangs). With
    // CloseSourceHandle, H is closed here whether or not the hand-over works.
    int Keymoxsvc_DuplicateHandle(int H, bool CloseSourceHandle, int& Error);
    int Keymoxsvc_DuplicateHandle(int H, bool CloseSourceHandle) {
        int Error = 0;
        return Keymoxsvc_DuplicateHandle(H, CloseSourceHandle, Error);
    }
    // Takes a number handed over back, which closes it in the server; nothing
    // for -1. False when that fails; Error then says why (ETIMEDOUT: the
    // server has stopped answering; ENOENT: it did not hold the number).
    bool Keymoxsvc_CloseDuplicateHandle(int H, int& Error);
    bool Keymoxsvc_CloseDuplicateHandle(int H) {
        int Error = 0;
        return Keymoxsvc_CloseDuplicateHandle(H, Error);
    }
    // The server process of the last hand-over; 0 before one was found.
    pid_t KeymoxsvcProcessId() const { return FHandOver.ServerProcess(); }

    // --- Command lines ---------------------------------------------------------
    // A four-digit field: left-padded with "0", a longer number cut to four.
    static std::string Field4(int Value);
    static std::string SetSpeedCommand(int NumberRadio, int DotLength, int DashLength,
                                       int DashDotDelay, int LetterDelay);
    static std::string StartCWCommand(int NumberRadio, int Speed, int DashLength, int DashDotDelay,
                                      int LetterDelay, int Priority);
    static std::string StopCWCommand(int NumberRadio);
    // Handle: the number inside the server, written as an unsigned 32-bit
    // decimal (-1 gives 4294967295); Pin: 0 RTS, 1 DTR, 2 none.
    static std::string SetupComPortCommand(int NumberRadio, int Handle, int Pin);
    static std::string CWOnCommand(int NumberRadio);
    static std::string CWOffCommand(int NumberRadio);
    static constexpr const char* QuitCommand = "QUIT";

    // --- State -------------------------------------------------------------------
    const std::string& Folder() const { return FFolder; }
    // The full path of the keying server, and the channel ID derived from it.
    const std::string& KeymoxsvcPath() const { return FPath; }
    const std::string& KeymoxsvcID() const { return FID; }
    // The channel's server end; null when the keying server could not be started.
    std::shared_ptr<TIPCServerMox> KeymoxsvcIPCServer() const;
    // The character buffer is open and mapped.
    bool BufferMapped() const;

    // The keying server this link started: a pidfd that becomes readable when
    // it ends (-1 when the link watches none: it started none, or the one it
    // started had ended and gone before it could be watched), whether it has
    // ended, and whether it ended without having been told "QUIT".
    int KeymoxsvcProcessFd() const { return FProcess.valid() ? FProcess.fd() : -1; }
    bool StartedKeymoxsvcEnded() const;
    bool KeymoxsvcEndedUnasked() const;

private:
    // Drops the channel end and the buffer.
    void Release();
    // Watches no server any more (none started yet, none ended, none to
    // start anew for).
    void ForgetKeymoxsvc();

    std::string FFolder;
    std::string FPath;
    std::string FID;
    KeymoxsvcLink FHandOver;
    bool FQuitSent = false;
    // When each restart happened (monotonic milliseconds), the oldest first.
    std::deque<std::uint64_t> FRestarts;
    // Why the last load was refused by the runtime folder's lock; empty when it was not.
    std::string FFolderLocked;

    // Guards the channel end, the buffer and the server's process, which the
    // main thread replaces while the send thread may use them.
    mutable std::mutex FLock;
    platform::PidFd FProcess;
    // The server started last could not be watched: it is taken for ended.
    bool FStartedEnded = false;
    // The server started last was ended for not confirming a stop.
    bool FNotAnswering = false;
    std::shared_ptr<TIPCServerMox> FIPCServer;
    std::shared_ptr<CWBuffer> FBuffer;
};

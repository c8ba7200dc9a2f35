// Stands in for the keying server in the keyboard program's tests: copied
// beside a test's program as "Keymoxd", it opens the client end of the
// channel named after its own path and the character buffer, appends every
// command line it receives to "commands.txt" in its folder, and ends on
// "QUIT" (or after a minute). It keys nothing: a chunk stays in the buffer,
// but the end mark is answered at once with "(R", and so is "STOPCW1" (the
// line is off).
//
// It takes the keying port as Keymoxd does, through a handle broker; with a
// file "noport" in its folder it never does (as a server that hangs before
// its broker is up), and takes that file away, so that the next start does.
//
// With a file "ends" in its folder it is a server that keeps ending: it notes
// its start as a line in "starts.txt" and ends 300 ms later. With a file
// "exits" it is one that cannot start: it notes its start, says why on its
// standard error (Keymoxd's log) and ends at once.

#include "Utils/CWBuffer.h"
#include "Utils/InterProcessCommunicationUnit.h"
#include "platform/HandleBroker.h"
#include "platform/ModulePath.h"
#include "platform/ThreadQueue.h"

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>

int main() {
    const std::string Path = platform::ModuleFileName();
    const std::string Folder = platform::ModuleFolder();
    const std::string Log = Folder + "commands.txt";
    const bool Ends = std::filesystem::exists(Folder + "ends");
    const bool Exits = std::filesystem::exists(Folder + "exits");
    if (Ends || Exits)
        std::ofstream(Folder + "starts.txt", std::ios::app) << ::getpid() << '\n';
    if (Exits) {
        std::fprintf(stderr, "Error!: the stand-in was told to exit at once\n");
        return 1;
    }
    std::optional<platform::HandleBroker> Broker;
    std::error_code NoPort;
    if (!std::filesystem::remove(Folder + "noport", NoPort))
        Broker.emplace();
    std::mutex Lock;
    std::condition_variable Quit;
    bool Quitting = false;

    const std::string ID = ChannelIDFromPath(Path);
    CWBuffer Buffer(ID);
    auto Client = TIPCClientMox::Create(ID);
    Client->SetOnReadEvent([&](TIPCCustomMox& Sender) {
        std::istringstream Lines(Sender.ReadString());
        std::ofstream Out(Log, std::ios::app);
        for (std::string Line; std::getline(Lines, Line);) {
            Out << Line << '\n';
            if (Line == "STOPCW1")
                Buffer.writeReady(CWBuffer::ServerWaitMs);
            if (Line == "QUIT") {
                const std::lock_guard Guard(Lock);
                Quitting = true;
                Quit.notify_all();
            }
        }
    });
    // Lines that came before the handler was set wait in the channel: read them now.
    platform::PostThreadMessage(Client->ReadThreadID(), Client->ReadMessage(), 0, 0);
    const std::jthread Replies([&](const std::stop_token& Stop) {
        while (!Stop.stop_requested()) {
            const std::optional<std::string> Held = Buffer.read(CWBuffer::ServerWaitMs);
            if (Held && Held->find(CWBuffer::EndMark) != std::string::npos)
                Buffer.writeReady(CWBuffer::ServerWaitMs);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });
    std::unique_lock Guard(Lock);
    const auto Life = Ends ? std::chrono::milliseconds(300) : std::chrono::minutes(1);
    Quit.wait_for(Guard, Life, [&] { return Quitting; });
    return 0;
}

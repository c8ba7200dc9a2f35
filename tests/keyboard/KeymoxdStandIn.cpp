// Stands in for the keying server in the keyboard program's tests: copied
// beside a test's program as "Keymoxd", it opens the client end of the
// channel named after its own path, appends every command line it receives
// to "commands.txt" in its folder, and ends on "QUIT" (or after a minute).

#include "Utils/InterProcessCommunicationUnit.h"
#include "platform/ModulePath.h"
#include "platform/ThreadQueue.h"

#include <chrono>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>

int main() {
    const std::string Path = platform::ModuleFileName();
    const std::string Log = platform::ModuleFolder() + "commands.txt";
    std::mutex Lock;
    std::condition_variable Quit;
    bool Quitting = false;

    auto Client = TIPCClientMox::Create(ChannelIDFromPath(Path));
    Client->SetOnReadEvent([&](TIPCCustomMox& Sender) {
        std::istringstream Lines(Sender.ReadString());
        std::ofstream Out(Log, std::ios::app);
        for (std::string Line; std::getline(Lines, Line);) {
            Out << Line << '\n';
            if (Line == "QUIT") {
                const std::lock_guard Guard(Lock);
                Quitting = true;
                Quit.notify_all();
            }
        }
    });
    // Lines that came before the handler was set wait in the channel: read them now.
    platform::PostThreadMessage(Client->ReadThreadID(), Client->ReadMessage(), 0, 0);
    std::unique_lock Guard(Lock);
    Quit.wait_for(Guard, std::chrono::minutes(1), [&] { return Quitting; });
    return 0;
}

#include "Utils/InterProcessCommunicationUnit.h"

#include "Utils/Utils_Wait_Functions.h"
#include "harness/TestSupport.h"
#include "platform/MessageBox.h"
#include "platform/NamedMutex.h"
#include "platform/RegisteredMessage.h"
#include "platform/RuntimeDir.h"
#include "platform/ThreadQueue.h"
#include "tests/support/TempFolder.h"

#include <condition_variable>
#include <filesystem>
#include <gtest/gtest.h>
#include <latch>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

using namespace platform;
using testsupport::UniqueName;

namespace {

// What a read event saw: the texts it read and the threads it ran on.
class EventLog {
public:
    void add(std::string text) {
        std::lock_guard lock(lock_);
        texts_.push_back(std::move(text));
        threads_.push_back(GetCurrentThreadId());
        changed_.notify_all();
    }
    // Waits until n events were seen (or 5 s passed) and returns the texts.
    std::vector<std::string> waitFor(std::size_t n) {
        std::unique_lock lock(lock_);
        changed_.wait_for(lock, std::chrono::seconds(5), [&] { return texts_.size() >= n; });
        return texts_;
    }
    std::vector<std::uint32_t> threads() {
        std::lock_guard lock(lock_);
        return threads_;
    }

private:
    std::mutex lock_;
    std::condition_variable changed_;
    std::vector<std::string> texts_;
    std::vector<std::uint32_t> threads_;
};

// Collects the message boxes shown meanwhile instead of printing them.
class MessageBoxes {
public:
    MessageBoxes() {
        SetMessageBoxHandler([this](const std::string& text, const std::string& caption, unsigned) {
            log_.add(caption + "|" + text);
            return IDOK;
        });
    }
    ~MessageBoxes() { SetMessageBoxHandler({}); }
    std::vector<std::string> waitFor(std::size_t n) { return log_.waitFor(n); }

private:
    EventLog log_;
};

std::string threadIdMapFile(const std::string& channel) {
    return RuntimeDir() + "map." + ObjectFileName(channel + ".MoxThreadIDMapFile");
}

// A server end and a connected client end on a fresh channel.
struct Channel {
    std::string name = UniqueName("ipc");
    std::shared_ptr<TIPCServerMox> server = TIPCServerMox::Create(name);
    std::shared_ptr<TIPCClientMox> client = TIPCClientMox::Create(name);

    // The server end learns the client's reader from the handshake, on its own reader thread.
    bool connected() const {
        return WaitForCondition(5000, [&] { return server->WriteThreadID() != 0; });
    }
};

} // namespace

TEST(ChannelID, FollowsTheProgramPath) {
    EXPECT_EQ(ChannelIDFromPath("/opt/keymox/Keymoxd"), "_opt_keymox_Keymoxd");
    EXPECT_EQ(ChannelIDFromPath("/a:b/Keymoxd"), "_a_b_Keymoxd");
    EXPECT_EQ(ChannelIDFromPath("Keymoxd"), "Keymoxd");
}

TEST(Channel, HandshakeConnectsBothEndsAndWritesAccumulateForOneRead) {
    Channel c;
    EXPECT_EQ(c.client->WriteThreadID(), c.server->ReadThreadID());
    ASSERT_TRUE(c.connected());
    EXPECT_EQ(c.server->WriteThreadID(), c.client->ReadThreadID());

    // The client end sets no read event: the text waits in the mapping.
    EXPECT_TRUE(c.server->WriteString("SETSPEED1#0100\n"));
    EXPECT_TRUE(c.server->WriteString("CW_ON1\n"));
    EXPECT_TRUE(c.server->WriteString("QUIT\n"));
    EXPECT_EQ(c.client->ReadString(), "SETSPEED1#0100\nCW_ON1\nQUIT\n");
    EXPECT_EQ(c.client->ReadString(), "");

    // An idle reader ends at once through the posted WM_QUIT.
    const std::uint64_t start = TickCount();
    c.server.reset();
    c.client.reset();
    EXPECT_LT(TickCount() - start, 4000u);
}

// Every wake that finds no text runs no event: another registered message, a
// handshake, a read message with nothing written, and the wake of a text that
// an earlier read took together with its own (two writes, one read).
TEST(Channel, ReadEventRunsOnTheReaderForTextOnly) {
    // Made before the channel, so that they outlive its reader.
    EventLog events;
    std::latch firstRead(1);
    Channel c;
    c.server->SetOnReadEvent([&](TIPCCustomMox& end) {
        std::string text = end.ReadString();
        const bool first = text == "first";
        events.add(std::move(text));
        if (first)
            firstRead.wait();
    });
    ASSERT_TRUE(c.connected());

    ASSERT_TRUE(
        PostThreadMessage(c.server->ReadThreadID(), RegisterWindowMessage(UniqueName("x")), 0, 0));
    ASSERT_TRUE(PostThreadMessage(c.server->ReadThreadID(), c.server->ReadMessage(),
                                  REMOTE_THREAD_ID, c.client->ReadThreadID()));
    ASSERT_TRUE(PostThreadMessage(c.server->ReadThreadID(), c.server->ReadMessage(), 0, 0));
    EXPECT_TRUE(c.client->WriteString("first"));
    EXPECT_EQ(events.waitFor(1).size(), 1u);
    // Both wait while the reader is still in the first event: the next read takes both.
    EXPECT_TRUE(c.client->WriteString("second"));
    EXPECT_TRUE(c.client->WriteString("third"));
    firstRead.count_down();
    EXPECT_EQ(events.waitFor(2).size(), 2u);
    EXPECT_TRUE(c.client->WriteString("fourth"));
    EXPECT_EQ(events.waitFor(3), (std::vector<std::string>{"first", "secondthird", "fourth"}));
    for (std::uint32_t id : events.threads())
        EXPECT_EQ(id, c.server->ReadThreadID());
}

TEST(Channel, ClientCreatedBeforeTheServerStillConnects) {
    MessageBoxes boxes;
    EventLog events; // outlives both ends' readers
    const std::string name = UniqueName("late");
    std::shared_ptr<TIPCClientMox> client;
    std::thread clientStart([&] { client = TIPCClientMox::Create(name); });
    // The client is polling once its lookup mapping exists.
    ASSERT_TRUE(
        WaitForCondition(5000, [&] { return std::filesystem::exists(threadIdMapFile(name)); }));
    const auto server = TIPCServerMox::Create(name);
    clientStart.join();
    ASSERT_NE(client, nullptr);
    EXPECT_EQ(client->WriteThreadID(), server->ReadThreadID());
    EXPECT_TRUE(WaitForCondition(5000, [&] { return server->WriteThreadID() != 0; }));

    client->SetOnReadEvent([&](TIPCCustomMox& end) { events.add(end.ReadString()); });
    EXPECT_TRUE(server->WriteString("QUIT\n"));
    EXPECT_EQ(events.waitFor(1), std::vector<std::string>{"QUIT\n"});
}

TEST(Channel, ClientWithoutServerReportsAndLeavesNothingBehind) {
    MessageBoxes boxes;
    const std::string name = UniqueName("alone");
    auto client = TIPCClientMox::Create(name, 100);
    EXPECT_EQ(client->WriteThreadID(), 0u);
    EXPECT_EQ(boxes.waitFor(1), std::vector<std::string>{"Error " + name + "|WriteThreadID = 0!"});
    EXPECT_FALSE(std::filesystem::exists(threadIdMapFile(name)));
}

TEST(Channel, AServerEndNamesTheFirstOfItsObjectsTakenByAFileNotOurs) {
    const std::string target = std::filesystem::temp_directory_path() / UniqueName("target");
    writeBytes(target, "keep me");
    const struct {
        const char* file;
        const char* object;
    } cases[] = {
        {"mtx.%.MoxMutexRead", ".MoxMutexRead"},
        {"map.%.MoxWriteMapFile", ".MoxWriteMapFile"},
        {"map.%.MoxThreadIDMapFile", ".MoxThreadIDMapFile"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.object);
        const std::string name = UniqueName("planted");
        std::string file = c.file;
        file.replace(file.find('%'), 1, ObjectFileName(name));
        ASSERT_EQ(::symlink(target.c_str(), (RuntimeDir() + file).c_str()), 0);
        EXPECT_EQ(TIPCServerMox::RefusedObjectAt(name), name + c.object);
        const auto server = TIPCServerMox::Create(name);
        EXPECT_FALSE(server->Usable());
        EXPECT_EQ(server->RefusedObject(), name + c.object);
        std::filesystem::remove(RuntimeDir() + file);
        EXPECT_EQ(TIPCServerMox::RefusedObjectAt(name), "");
    }
    EXPECT_EQ(readBytes(target), "keep me") << "nothing was written through a link";
    std::filesystem::remove(target);
}

TEST(WriteString, NeverPassesTheMappingAndDropsTextWhole) {
    Channel c;
    const std::string big(200, 'A');
    const std::string rest(55, 'B');
    EXPECT_TRUE(c.server->WriteString(big));
    EXPECT_TRUE(c.server->WriteString(rest));                   // exactly 255 bytes pending
    EXPECT_FALSE(c.server->WriteString("C"));                   // no room within the wait: dropped
    EXPECT_FALSE(c.server->WriteString(std::string(256, 'D'))); // can never fit
    EXPECT_EQ(c.client->ReadString(), big + rest);

    // Text up to a zero byte only; the rest would hide everything written later.
    EXPECT_TRUE(c.server->WriteString(std::string_view("E\0F", 3)));
    EXPECT_TRUE(c.server->WriteString("G"));
    EXPECT_EQ(c.client->ReadString(), "EG");

    // A write waiting for room goes in once the reader has emptied the mapping.
    EXPECT_TRUE(c.server->WriteString(std::string(251, 'H')));
    bool written = false;
    std::thread writer([&] { written = c.server->WriteString("tail\n"); });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(c.client->ReadString(), std::string(251, 'H'));
    writer.join();
    EXPECT_TRUE(written);
    EXPECT_EQ(c.client->ReadString(), "tail\n");
}

// A write given a bound of its own (what is left of a caller's deadline)
// gives up within it, whether the peer holds the channel's mutex or leaves no
// room; with no time left it still tries once.
TEST(WriteString, GivesUpWithinTheBoundItIsGiven) {
    Channel c;
    {
        platform::NamedMutex mutex(c.name + ".MoxMutexWrite");
        bool held = false;
        std::mutex lock;
        std::condition_variable changed;
        bool release = false;
        std::thread holder([&] {
            platform::NamedMutex own(c.name + ".MoxMutexWrite");
            const platform::NamedMutexLock hold(own, platform::INFINITE);
            std::unique_lock guard(lock);
            held = true;
            changed.notify_all();
            changed.wait(guard, [&] { return release; });
        });
        {
            std::unique_lock guard(lock);
            changed.wait(guard, [&] { return held; });
        }
        const std::uint64_t start = TickCount();
        EXPECT_FALSE(c.server->WriteString("STOPCW1\n", 200));
        const std::uint64_t took = TickCount() - start;
        EXPECT_GE(took, 190u);
        EXPECT_LT(took, 700u) << "not the channel's own 1000 ms";
        {
            const std::lock_guard guard(lock);
            release = true;
        }
        changed.notify_all();
        holder.join();
    }
    EXPECT_TRUE(c.server->WriteString(std::string(255, 'A'), 0)) << "tried once";
    const std::uint64_t start = TickCount();
    EXPECT_FALSE(c.server->WriteString("B", 100)) << "no room";
    EXPECT_LT(TickCount() - start, 600u);
    EXPECT_EQ(c.client->ReadString(), std::string(255, 'A'));
}

TEST(ReadEvent, TextWrittenWhileTheReaderCouldNotTakeTheMutexIsReadWithoutAnotherWrite) {
    Channel c;
    EventLog events;
    c.client->SetOnReadEvent([&](TIPCCustomMox& end) {
        if (std::string text = end.ReadString(); !text.empty())
            events.add(std::move(text));
    });
    ASSERT_TRUE(c.connected());
    {
        // A writer that keeps the mutex past the reader's wait, its text already in place.
        NamedMutex mutex(c.name + ".MoxMutexWrite");
        NamedMutexLock held(mutex, IPC_WAIT_MS);
        ASSERT_TRUE(held.owned());
        ASSERT_TRUE(c.server->WriteString("CW_ON1\n"));
        std::this_thread::sleep_for(std::chrono::milliseconds(IPC_WAIT_MS + 300));
    }
    EXPECT_EQ(events.waitFor(1), std::vector<std::string>{"CW_ON1\n"});
}

TEST(ReadEvent, AnExceptionIsReportedAndTheReaderGoesOn) {
    MessageBoxes boxes;
    Channel c;
    EventLog events;
    c.server->SetOnReadEvent([&](TIPCCustomMox& end) {
        const std::string text = end.ReadString();
        if (text == "bad")
            throw std::runtime_error("cannot handle it");
        events.add(text);
    });
    EXPECT_TRUE(c.client->WriteString("bad"));
    const auto shown = boxes.waitFor(1);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_NE(shown[0].find("cannot handle it"), std::string::npos);
    EXPECT_TRUE(c.client->WriteString("good"));
    EXPECT_EQ(events.waitFor(1), std::vector<std::string>{"good"});
}

TEST(Destroy, AReaderOutlivingTheWaitStillFindsItsEndAlive) {
    Channel c;
    std::mutex gate;
    std::unique_lock closed(gate);
    std::weak_ptr<TIPCCustomMox> end;
    EventLog events;
    c.server->SetOnReadEvent([&](TIPCCustomMox& sender) {
        end = sender.weak_from_this();
        events.add("started");
        std::lock_guard wait(gate);
        // Runs after the owner has let go: every object of the end must still be there.
        events.add(sender.ReadString() + (sender.WriteString("late") ? "+written" : "+dropped"));
    });
    ASSERT_TRUE(c.client->WriteString("x"));
    ASSERT_EQ(events.waitFor(1).size(), 1u);

    c.server.reset(); // gives up waiting for the busy reader after its 5000 ms
    closed.unlock();
    EXPECT_EQ(events.waitFor(2), (std::vector<std::string>{"started", "x+written"}));
    // The reader ends on the WM_QUIT it was sent and takes the last reference with it.
    EXPECT_TRUE(WaitForCondition(5000, [&] { return end.expired(); }));
    EXPECT_EQ(c.client->ReadString(), "late");
}

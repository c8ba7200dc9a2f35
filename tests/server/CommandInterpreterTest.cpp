// The command interpreter against the keying server's process-wide state: port
// records, keying threads, a port broker of this process, and parallel-port
// lines on the in-memory driver, whose registers show every line's level.

#include "server/KeymoxdUnit.h"
#include "server/TIPCProc.h"

#include "Utils/Utils_Wait_Functions.h"
#include "harness/TestSupport.h"
#include "platform/ThreadQueue.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <random>
#include <unistd.h>

using namespace platform;

namespace {

// Upper bound, in milliseconds, for each WaitForCondition poll in the timing test before its
// assertion fails.
constexpr std::uint32_t kPatienceMs = 10000;
// Data-register base addresses that SETUPLPT is expected to store in LPTBase for LPT1 and LPT2;
// Pin2On reads these same addresses back through inp32.
constexpr std::uint16_t kLpt1 = 0x378;
constexpr std::uint16_t kLpt2 = 0x278;

class Interpreter : public ::testing::Test {
protected:
    // The peek runs before WorkThreadID is set, so the test thread has the message queue that
    // QUIT's WM_QUIT is later read from.
    void SetUp() override {
        Message message;
        PeekMessage(message, PM_NOREMOVE);
        WorkThreadID = GetCurrentThreadId();
        // One unique ID gives the server, the client and the character buffer a shared channel
        // that no other test uses.
        const std::string id = testsupport::UniqueName("interp");
        server = TIPCServerMox::Create(id);
        client = TIPCClientMox::Create(id);
        CWMap = std::make_shared<CWBuffer>(id);
        PortBroker = std::make_unique<HandleBroker>();
        // The interpreter's LPT lines and the test's own dlopen handle both go to the in-memory
        // driver, so inp32 sees the levels the commands set.
        SetInpOutLibraryPath(INPOUT_MEMORY);
        driver = dlopen(INPOUT_MEMORY, RTLD_NOW);
        ASSERT_NE(driver, nullptr);
        inp32 = reinterpret_cast<std::uint8_t (*)(std::uint16_t)>(dlsym(driver, "Inp32"));
    }
    // The order matters: the read event is detached so no batch runs meanwhile, keying threads
    // stop before their ports close, and the broker, map and driver go last. TearDown also runs
    // between cases in SetsUpAndClosesPorts.
    void TearDown() override {
        client->SetOnReadEvent(nullptr);
        StopCWSend(CWSendThread1, CWLine1);
        StopCWSend(CWSendThread2, CWLine2);
        for (TCWPTTData* data : {&CWData1, &CWData2}) {
            if (data->PortType != cwpttCOMPort) // serial descriptors are the broker's
                ClosePort(*data);
            ClearCWPTTData(*data);
        }
        client.reset();
        server.reset();
        PortBroker.reset();
        CWMap.reset();
        dlclose(driver);
    }

    // Carries out a batch of command lines as the read event does.
    void Run(const std::string& batch) {
        // ReadEventProc is called directly on the test thread, so the whole batch has run when Run
        // returns; the last test relies on the client's own read event instead.
        ASSERT_TRUE(server->WriteString(batch));
        TIPCProc::ReadEventProc(*client);
    }
    // A descriptor handed to this process's broker; its number here.
    static int Handed() {
        // Opens /dev/null and hands it to this process's own broker; the result is the descriptor
        // number that SETUPCOMPORT commands then name.
        return DuplicateHandleToProcess(::getpid(), ::open("/dev/null", O_RDWR | O_CLOEXEC), true);
    }
    // Pin 2 of a parallel port: bit 0 of its data register.
    bool Pin2On(std::uint16_t base) { return (inp32(base) & 1) != 0; }

    std::shared_ptr<TIPCServerMox> server;
    std::shared_ptr<TIPCClientMox> client;
    void* driver = nullptr;
    std::uint8_t (*inp32)(std::uint16_t) = nullptr;
};

// The state one radio's TCWPTTData is expected to hold after a batch.
struct Record {
    TCWPTTPortType type;
    int handle; // kHeld: the descriptor handed over for the case
    std::int32_t pin;
    std::uint16_t base;
};
// kHeld differs from -1 so a row can ask for the handed descriptor; kNone is the record a radio
// keeps when no command reached it.
constexpr int kHeld = -100;
const Record kNone{cwpttNone, -1, -1, 0};

TEST_F(Interpreter, SetsUpAndClosesPorts) {
    // Rows show the parsing rules: a radio field other than 1 selects radio 2, pin 0 gives RTS, 1
    // DTR and 2 None, and an OmniRig version of 2 gives cwpttOmniRig_v2. A missing, empty or
    // non-numeric field, or a lower-case keyword, drops the line. CLOSEPORT keeps type, pin and
    // base but sets the handle to -1.
    const struct {
        const char* batch; // "%d" is the descriptor handed over for the case
        Record radio1, radio2;
    } cases[] = {
        {"SETUPCOMPORT#1#%d#0", {cwpttCOMPort, kHeld, RTS, 0}, kNone},
        {"SETUPCOMPORT#2#%d#1", kNone, {cwpttCOMPort, kHeld, DTR, 0}},
        {"SETUPCOMPORT#x#%d#1", kNone, {cwpttCOMPort, kHeld, DTR, 0}},
        {"SETUPCOMPORT#1#%d#1#",
         {cwpttCOMPort, kHeld, DTR, 0},
         kNone}, // no field after the last '#'
        {"SETUPCOMPORT#1#%d", kNone, kNone},
        {"SETUPCOMPORT#1##%d#0", kNone, kNone},
        {"setupcomport#1#%d#0", kNone, kNone},
        // Only descriptors that came through the broker count; others are no port.
        {"SETUPCOMPORT#1#4242#0", {cwpttCOMPort, -1, RTS, 0}, kNone},
        {"SETUPCOMPORT#1#4294967295#2", {cwpttCOMPort, -1, None, 0}, kNone},
        // A garbled number ignores the line, and the batch goes on.
        {"SETUPCOMPORT#1#12ab#0\nSETUPOMNIRIG#2#1#1", kNone, {cwpttOmniRig, -1, DTR, 0}},
        {"SETUPCOMPORT#1#%d#x", kNone, kNone},
        {"SETUPOMNIRIG#1#1#0", {cwpttOmniRig, -1, RTS, 0}, kNone},
        {"SETUPOMNIRIG#1#2#1", {cwpttOmniRig_v2, -1, DTR, 0}, kNone},
        {"SETUPOMNIRIG#1#1#-", kNone, kNone},
        {"SETUPLPT#1#LPT1#17", {cwpttLPTPort, 1, 17, kLpt1}, kNone},
        {"SETUPLPT#2#LPT2#5", kNone, {cwpttLPTPort, 1, 5, kLpt2}},
        {"SETUPLPT#1#LPT1#17\nCLOSEPORT#1", {cwpttLPTPort, -1, 17, kLpt1}, kNone},
        {"SETUPCOMPORT#1#%d#0\nCLOSEPORT#1", {cwpttCOMPort, -1, RTS, 0}, kNone},
        {"SETUPCOMPORT#2#%d#0\nCLOSEPORT#2#", kNone, {cwpttCOMPort, -1, RTS, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.batch);
        // A descriptor is handed over in every round, even for rows without "%d", where snprintf
        // ignores the extra argument.
        const int held = Handed();
        ASSERT_GE(held, 0);
        char batch[128];
        std::snprintf(batch, sizeof batch, c.batch, held);
        Run(std::string(batch) + "\n");
        // Both radios are checked, so a command for one radio must leave the other at kNone.
        for (auto [data, want] : {std::pair{&CWData1, c.radio1}, std::pair{&CWData2, c.radio2}}) {
            SCOPED_TRACE(data->NumberRadio);
            EXPECT_EQ(data->PortType, want.type);
            // For an open LPT record the expected handle 1 only means any positive value; after
            // CLOSEPORT the expected -1 takes the exact comparison below.
            if (want.type == cwpttLPTPort && want.handle > 0)
                EXPECT_GT(data->PortHandle, 0);
            else
                EXPECT_EQ(data->PortHandle, want.handle == kHeld ? held : want.handle);
            EXPECT_EQ(data->ControlPin, want.pin);
            EXPECT_EQ(data->LPTBase, want.base);
        }
        // Resets the process-wide records, threads and broker before the next row; the framework's
        // own TearDown then runs once more at the end.
        TearDown();
        SetUp();
    }
}

TEST_F(Interpreter, ReplacedAndClosedSerialPortsGoBackToTheBroker) {
    const int first = Handed(), second = Handed();
    // Describing the same descriptor a second time with a new pin leaves it with the broker; only
    // a different descriptor releases the first one.
    Run("SETUPCOMPORT#1#" + std::to_string(first) + "#0\n");
    Run("SETUPCOMPORT#1#" + std::to_string(first) + "#1\n");
    EXPECT_TRUE(PortBroker->Holds(first)) << "the same port described again stays";
    Run("SETUPCOMPORT#1#" + std::to_string(second) + "#0\n");
    EXPECT_FALSE(PortBroker->Holds(first));
    EXPECT_TRUE(PortBroker->Holds(second));
    Run("CLOSEPORT#1\n");
    EXPECT_FALSE(PortBroker->Holds(second));
    EXPECT_EQ(CWData1.PortHandle, -1);
}

TEST_F(Interpreter, SwitchesLinesByHandAndQuitEndsTheBatch) {
    // Pin 2 of both ports, so each radio's level is bit 0 of its own register.
    Run("SETUPLPT#1#LPT1#2\nSETUPLPT#2#LPT2#2\n");
    Run("CW_ON1\n");
    EXPECT_TRUE(Pin2On(kLpt1));
    EXPECT_FALSE(Pin2On(kLpt2));
    Run("CW_ON2\nCW_OFF1\n");
    EXPECT_FALSE(Pin2On(kLpt1));
    EXPECT_TRUE(Pin2On(kLpt2));
    // The lower-case keyword and the trailing space both drop the line, so radio 1 stays off and
    // only CW_OFF2 takes effect.
    Run("cw_on1\nCW_ON1 \nCW_OFF2\n");
    EXPECT_FALSE(Pin2On(kLpt1)) << "keywords are exact and case-sensitive";
    EXPECT_FALSE(Pin2On(kLpt2));

    // Radio 1 is off here, so a line on afterwards would mean CW_ON1 ran after QUIT.
    Run("QUIT\nCW_ON1\n");
    EXPECT_FALSE(Pin2On(kLpt1)) << "nothing after QUIT runs";
    Message message;
    // PM_REMOVE also takes WM_QUIT out of the queue, so it does not linger.
    ASSERT_TRUE(PeekMessage(message, PM_REMOVE));
    EXPECT_EQ(message.message, WM_QUIT);
}

TEST_F(Interpreter, DescribingOrClosingAPortStopsKeyingAndSwitchesItsLineOffFirst) {
    const int held = Handed();
    const std::string commands[] = {
        "SETUPCOMPORT#1#" + std::to_string(held) + "#0",
        "SETUPOMNIRIG#1#1#0",
        "SETUPLPT#1#LPT2#3",
        "CLOSEPORT#1",
    };
    for (const std::string& command : commands) {
        SCOPED_TRACE(command);
        // Each round starts over, because the previous command may have moved radio 1 to LPT2 or
        // closed it. The columns 0100, 0300, 0100, 0300 give speed 100 and 3.0, 1.0, 3.0.
        Run("SETUPLPT#1#LPT1#2\nCW_ON1\nSTARTCW1#0100030001000300\n");
        ASSERT_TRUE(Pin2On(kLpt1));
        ASSERT_NE(CWSendThread1.Get(), nullptr);
        Run(command + "\n");
        // LPT1 is read even after radio 1 moved to LPT2, which shows the old line was switched off
        // before the record was replaced.
        EXPECT_FALSE(Pin2On(kLpt1));
        EXPECT_EQ(CWSendThread1.Get(), nullptr) << "the keying has ended";
    }
}

TEST_F(Interpreter, TheStopCommandRepliesInTheBufferOnceTheLineIsOff) {
    Run("SETUPLPT#1#LPT1#2\nCW_ON1\n");
    // The buffer is emptied first, so a later read shows whether the command wrote anything.
    ASSERT_TRUE(CWMap->clear(CWBuffer::KeyboardWaitMs));
    Run("CW_OFF1\n");
    EXPECT_EQ(CWMap->read(CWBuffer::KeyboardWaitMs), std::optional<std::string>(""))
        << "a plain line-off is no stop";
    Run("CW_ON1\nSTOPCW1\n");
    EXPECT_FALSE(Pin2On(kLpt1));
    // Run returns only after the stop, so the line is already off and the ready reply already in
    // the buffer.
    EXPECT_TRUE(CWMap->IsReadyToRx(CWBuffer::KeyboardWaitMs));

    // A chunk written after the emptying (a transmission that did not wait
    // for the reply) is never overwritten.
    ASSERT_TRUE(CWMap->write("E", CWBuffer::KeyboardWaitMs));
    Run("STOPCW1\n");
    EXPECT_EQ(CWMap->read(CWBuffer::KeyboardWaitMs), std::optional<std::string>("E"));
}

TEST_F(Interpreter, StartsRetunesAndStopsKeying) {
    // Columns: speed, dash, element gap, letter gap (x 100), then the priority.
    Run("STARTCW1#0120032501500300\n");
    // "0120032501500300" splits into four-digit columns 0120, 0325, 0150 and 0300: speed 120, then
    // 3.25, 1.5 and 3.0 after dividing by 100.
    const auto thread = CWSendThread1.Get();
    ASSERT_NE(thread, nullptr);
    EXPECT_EQ(thread->NewCWSpeed, 120);
    EXPECT_DOUBLE_EQ(thread->DashLength, 3.25);
    EXPECT_DOUBLE_EQ(thread->DashDotDelay, 1.5);
    EXPECT_DOUBLE_EQ(thread->LetterDelay, 3.0);
    EXPECT_EQ(thread->Priority(), TThreadPriority::tpNormal) << "no priority column";

    // The second STARTCW1 would set a dash of 3.00; the unchanged 3.25 shows it was ignored, and
    // SETSPEED1 only sets the speed to 90.
    Run("STARTCW1#0060030001000300\nSETSPEED1#0090032501000300\n");
    EXPECT_EQ(CWSendThread1.Get(), thread) << "a radio that keys is not started again";
    EXPECT_DOUBLE_EQ(thread->DashLength, 3.25);
    EXPECT_EQ(thread->NewCWSpeed, 90);
    Run("SETSPEED1#12x4\n");
    EXPECT_EQ(thread->NewCWSpeed, 0) << "a column that is not a number counts as 0";

    // SETSPEED2 finds no thread and does nothing, and the lower-case stop is dropped, so thread 1
    // keeps keying.
    Run("SETSPEED2#0100\nstopcw1\n");
    EXPECT_EQ(CWSendThread2.Get(), nullptr) << "no thread, no speed";
    EXPECT_EQ(CWSendThread1.Get(), thread);
    Run("STOPCW1\n");
    EXPECT_EQ(CWSendThread1.Get(), nullptr);
    // Finished right after Run shows that STOPCW waits for the keying thread to end before the
    // batch goes on.
    EXPECT_TRUE(thread->Finished());

    // The space-separated column after the timings is the priority; 2 gives tpHighest.
    Run("STARTCW2#0100030001000300 2\n");
    ASSERT_NE(CWSendThread2.Get(), nullptr);
    EXPECT_EQ(CWSendThread2.Get()->Priority(), TThreadPriority::tpHighest);
}

TEST_F(Interpreter, CommandsArrivingWhileStopWaitsRunAfterItInOrder) {
    Run("SETUPLPT#1#LPT1#2\n");
    // From here the client's reader runs batches by itself as they arrive, not through Run.
    client->SetOnReadEvent(&TIPCProc::ReadEventProc);
    // 20 characters per minute: a dash of 900 ms and a letter gap of 900 ms.
    ASSERT_TRUE(CWMap->write("T", CWBuffer::KeyboardWaitMs));
    ASSERT_TRUE(server->WriteString("STARTCW1#0020030001000300\n"));
    ASSERT_TRUE(WaitForCondition(kPatienceMs, [&] { return Pin2On(kLpt1); }));
    const auto thread = CWSendThread1.Get();
    ASSERT_NE(thread, nullptr);

    ASSERT_TRUE(server->WriteString("STOPCW1\n"));
    // Terminated means the stop was taken up; the reader now blocks until the thread finishes.
    ASSERT_TRUE(WaitForCondition(kPatienceMs, [&] { return thread->Terminated(); }));
    // The reader is waiting for the keying thread now.
    ASSERT_TRUE(server->WriteString("CW_ON1\n"));
    ASSERT_TRUE(server->WriteString("CW_OFF1\nCW_ON1\n"));
    // The thread is still inside its dash, so both writes above arrived while the stop was
    // waiting.
    EXPECT_FALSE(thread->Finished()) << "the dash is slow enough to stop during it";

    ASSERT_TRUE(WaitForCondition(kPatienceMs, [&] { return thread->Finished(); }));
    // The line ends on only if CW_OFF1 and then CW_ON1 ran after the stop had switched the line
    // off.
    EXPECT_TRUE(WaitForCondition(kPatienceMs, [&] { return Pin2On(kLpt1); }))
        << "the commands written meanwhile were carried out after the stop";
}

} // namespace

// A bounded random campaign: batches of real commands, garbled a little, in a
// fixed sequence (the same seed every run), must neither crash nor hang nor
// leave the interpreter unable to carry out the next good command.
TEST_F(Interpreter, GarbledCommandBatchesLeaveItWorking) {
    const std::vector<std::string> commands = {
        "SETUPLPT#1#LPT1#2",
        "SETUPLPT#2#LPT2#17",
        "SETUPOMNIRIG#1#1#0",
        "SETUPCOMPORT#1#7#0",
        "CLOSEPORT#1",
        "CLOSEPORT#2",
        "STARTCW1#0100032501000300",
        "STARTCW2#0030999999999999 3",
        "STOPCW1",
        "STOPCW2",
        "SETSPEED1#0120032501000300",
        "SETSPEED2#9999",
        "CW_ON1",
        "CW_OFF1",
        "CW_ON2",
        "CW_OFF2",
        "QUIT",
        "#",
    };
    // Separators, digits, CR and LF, control and high bytes; an inserted line break splits a
    // command into two lines.
    const std::string noise = "#0123456789\r\n \x15\x14-+|<>_ABCxyz\xC0\xFF";
    // A fixed seed gives the same 400 batches every run, so a failure is reproducible from the
    // batch SCOPED_TRACE prints.
    std::mt19937 random(19);
    // Uniform in [0, n-1]; each caller passes n of at least 1, e.g. line.size() + 1 for an emptied
    // line.
    const auto pick = [&](std::size_t n) {
        return std::uniform_int_distribution<std::size_t>(0, n - 1)(random);
    };
    for (int round = 0; round < 400; ++round) {
        std::string batch;
        // 1 to 4 lines per batch, each with 0 to 3 edits.
        for (std::size_t lines = 1 + pick(4); lines > 0; --lines) {
            std::string line = commands[pick(commands.size())];
            for (std::size_t edits = pick(4); edits > 0; --edits) {
                // at may equal the line's size: an insert then appends, replace and erase skip,
                // and resize changes nothing.
                const std::size_t at = pick(line.size() + 1);
                switch (pick(4)) {
                case 0:
                    line.insert(at, 1, noise[pick(noise.size())]);
                    break;
                case 1:
                    if (at < line.size())
                        line[at] = noise[pick(noise.size())];
                    break;
                case 2:
                    if (at < line.size())
                        line.erase(at, 1);
                    break;
                default:
                    line.resize(at);
                    break;
                }
            }
            // LF and CRLF endings are mixed, so both terminators reach the line splitter.
            batch += line + (pick(2) == 0 ? "\n" : "\r\n");
        }
        SCOPED_TRACE(batch);
        // Each batch must fit in one write to the channel, at most IPC_MAP_SIZE - 1 bytes.
        ASSERT_LE(batch.size(), IPC_MAP_SIZE - 1);
        Run(batch);
    }
    // Garbled batches may have run QUIT several times; the queue is drained so no WM_QUIT remains.
    Message quit;
    while (PeekMessage(quit, PM_REMOVE)) {
    }

    // Whatever came before, the next good commands are carried out.
    Run("STOPCW1\nSTOPCW2\nSETUPLPT#1#LPT1#2\nCW_ON1\n");
    EXPECT_TRUE(Pin2On(kLpt1));
    Run("STARTCW1#0300030001000300\nSTOPCW1\n");
    EXPECT_FALSE(Pin2On(kLpt1)) << "a stop leaves the line off";
    EXPECT_EQ(CWSendThread1.Get(), nullptr);
    EXPECT_EQ(CWSendThread2.Get(), nullptr);
}

// The main form's start, close and destruction, and its link to the keying
// server, with a stand-in Keymoxd that records the command lines it gets.
#include "CWFormFixture.h"

#include "keyboard/glue/CloseOnSignals.h"

#include "controls/ColorButtonMox.h"
#include "controls/EditMox.h"
#include "controls/StdCtrlsMox.h"

#include "Utils/InterProcessCommunicationUnit.h"
#include "Utils/UtilsForms.h"
#include "Utils/Utils_Handle.h"
#include "harness/PseudoTerminal.h"
#include "harness/TestSupport.h"
#include "keyboard/core/GetCharThread.h"
#include "platform/Process.h"
#include "platform/RuntimeDir.h"
#include "tests/support/LockHolder.h"

#include <QApplication>
#include <QMessageBox>
#include <QSocketNotifier>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <functional>
#include <optional>
#include <pthread.h>
#include <thread>

using namespace Qt::Literals::StringLiterals;

namespace {

// The pid of the process running exactly Path, 0 when none.
pid_t Running(const std::string& Path) {
    return static_cast<pid_t>(FindProcessByExe(Path, true));
}

// Starts Path directly, as a server left from an earlier run would be.
pid_t StartLeftOver(const std::string& Path) {
    int Error = 0;
    const pid_t Pid = platform::SpawnProcess(Path, {}, "", Error);
    platform::ReapInBackground(Pid);
    [[maybe_unused]] const bool Started =
        QTest::qWaitFor([&] { return Running(Path) == Pid; }, 10000);
    return Pid;
}

} // namespace

TEST_F(CWFormTest, FirstStartWithoutSettingsSendsTheDefaultSpeedAndQuitsOnDestruction) {
    PutKeymoxd();
    CreateAndShow();

    EXPECT_EQ(Form->findChild<TsSpinEdit*>(u"SpeedEdit"_s)->value(), 100);
    EXPECT_DOUBLE_EQ(Form->findChild<TsDecimalSpinEdit*>(u"DashLengthEdit"_s)->value(), 3.25);
    EXPECT_DOUBLE_EQ(Form->findChild<TsDecimalSpinEdit*>(u"DashDotDelayEdit"_s)->value(), 1.00);
    EXPECT_DOUBLE_EQ(Form->findChild<TsDecimalSpinEdit*>(u"LetterDelayEdit"_s)->value(), 3.00);
    EXPECT_EQ(Form->TXDelay, 200);
    EXPECT_EQ(Form->RXDelay, 0);
    EXPECT_EQ(Form->CountSymbolToTx, 1);
    for (const QString& Name : {u"Button1"_s, u"Button5"_s, u"Button9"_s, u"Button12"_s})
        EXPECT_TRUE(Form->findChild<TColorButtonMox*>(Name)->isVisible()) << Name.toStdString();
    EXPECT_FALSE(Form->findChild<TColorButtonMox*>(u"WinKeyButton"_s)->isVisible());
    EXPECT_EQ(Form->findChild<TColorButtonMox*>(u"ButtonCQ"_s)->Caption(), u"Pause"_s);

    ASSERT_FALSE(WaitForCommands(1).empty());
    EXPECT_EQ(Commands().front(), "SETSPEED1#"
                                  "0100"
                                  "0325"
                                  "0100"
                                  "0300");

    Form.reset();
    const auto Lines = WaitForCommands(2);
    EXPECT_EQ(Lines.back(), "QUIT");
    TMoxIniFile Saved(QString::fromStdString(Folder / "Keymox.ini"));
    EXPECT_EQ(Saved.ReadInteger(u"CWForm"_s, u"SpeedEdit_Value"_s, 0), 100);
    EXPECT_TRUE(Messages.shown.empty()) << Messages.shown.front().text;
}

TEST_F(CWFormTest, EverySpeedChangeIsSentWithTheRoundedRatiosAndSaved) {
    PutKeymoxd();
    CreateAndShow();
    WaitForCommands(1);
    // 1.15 × 100 is 114.99999999999999 in binary: rounded, not cut.
    Form->findChild<TsDecimalSpinEdit*>(u"DashLengthEdit"_s)->setValue(3.3);
    Form->findChild<TsDecimalSpinEdit*>(u"DashDotDelayEdit"_s)->setValue(1.15);
    Form->findChild<TsDecimalSpinEdit*>(u"LetterDelayEdit"_s)->setValue(2.5);
    Form->findChild<TsSpinEdit*>(u"SpeedEdit"_s)->setValue(125);

    EXPECT_EQ(WaitForCommands(2).back(), "SETSPEED1#"
                                         "0125"
                                         "0330"
                                         "0115"
                                         "0250");
    EXPECT_EQ(CWfUnit.CWIniFile->ReadInteger(u"CWForm"_s, u"SpeedEdit_Value"_s, 0), 125);
}

TEST_F(CWFormTest, TheRealKeymoxdEndsOnQuitWhenTheFormIsDestroyed) {
    PutKeymoxd(KEYMOXD);
    CreateAndShow();
    const pid_t Server = Running(KeymoxdPath());
    ASSERT_NE(Server, 0);
    const platform::PidFd Process(Server);
    ASSERT_TRUE(Process.valid());
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return Form->Keymoxsvc().KeymoxsvcIPCServer()->WriteThreadID() != 0; }, 10000));

    Form.reset();
    EXPECT_TRUE(Process.waitEnded(10000));
    EXPECT_TRUE(Messages.shown.empty()) << Messages.shown.front().text;
}

// A Keymoxd that hangs while it holds the keying port (stopped, as one on a
// failing USB adapter): closing waits for the port no longer than the
// take-back's bound, ends that Keymoxd, and leaves nothing running.
TEST_F(CWFormTest, ClosingWithAKeymoxdThatHoldsThePortAndHangsEndsItWithinTheBound) {
    PutKeymoxd(KEYMOXD);
    PseudoTerminal Port;
    KeyOn(Port.slavePath());
    CreateAndShow();
    const pid_t Server = Running(KeymoxdPath());
    ASSERT_NE(Server, 0);
    const platform::PidFd Process(Server);
    ASSERT_EQ(Form->Keymoxsvc().KeymoxsvcProcessId(), Server) << "the port was not handed over";
    ASSERT_TRUE(testsupport::StopWholly(Server));

    const std::uint64_t Start = platform::TickCount();
    Form.reset();
    const std::uint64_t Took = platform::TickCount() - Start;
    EXPECT_TRUE(Process.ended()) << "the stopped Keymoxd outlives the form";
    EXPECT_GE(Took + 50, KeymoxsvcLink::TakeBackMs);
    EXPECT_LT(Took, KeymoxsvcLink::TakeBackMs + TKeymoxsvcLink::EndWaitMs + 3000);
    EXPECT_TRUE(Messages.shown.empty()) << Messages.shown.front().text;
}

TEST_F(CWFormTest, AKeymoxdLeftRunningFromThisFolderIsReplacedOneFromElsewhereLeftAlone) {
    PutKeymoxd();
    const pid_t LeftOver = StartLeftOver(KeymoxdPath());
    TempFolder Elsewhere;
    std::filesystem::copy_file(KEYMOX_STANDIN, Elsewhere / "Keymoxd");
    const pid_t Other = StartLeftOver(Elsewhere / "Keymoxd");
    const platform::PidFd OtherProcess(Other);

    CreateAndShow();
    const pid_t Started = Running(KeymoxdPath());
    EXPECT_NE(Started, 0);
    EXPECT_NE(Started, LeftOver);
    EXPECT_FALSE(OtherProcess.ended());
    int Error = 0;
    EXPECT_TRUE(OtherProcess.sendSignal(SIGKILL, Error)) << Error;
}

TEST_F(CWFormTest, WithoutKeymoxdTheOperatorIsToldAndTheFormStillWorks) {
    CreateAndShow();
    ASSERT_FALSE(Messages.shown.empty());
    EXPECT_EQ(Messages.shown.back().text, "Unable to run " + KeymoxdPath());
    EXPECT_EQ(Messages.shown.back().caption, "Error!");
    EXPECT_EQ(Form->Keymoxsvc().KeymoxsvcIPCServer(), nullptr);

    // Commands go nowhere; the buffer still works and the speed is still kept.
    Form->findChild<TsSpinEdit*>(u"SpeedEdit"_s)->setValue(150);
    EXPECT_TRUE(Form->KeymoxsvcWriteToMapFile("(R"));
    EXPECT_EQ(Form->KeymoxsvcReadFromMapFile(), "(R");
    EXPECT_TRUE(Form->ClearTXBuffer());
    EXPECT_EQ(Form->KeymoxsvcReadFromMapFile(), "");
    Form.reset();
    TMoxIniFile Saved(QString::fromStdString(Folder / "Keymox.ini"));
    EXPECT_EQ(Saved.ReadInteger(u"CWForm"_s, u"SpeedEdit_Value"_s, 0), 150);
}

TEST_F(CWFormTest, ClosingSavesTheFormStateAndDestructionSavesTheSameAgain) {
    PutKeymoxd();
    CreateAndShow();
    Form->findChild<TsDecimalSpinEdit*>(u"DashLengthEdit"_s)->setValue(4.5);
    Form->findChild<TsPanel*>(u"TopPanel"_s)->SetHeight(60);
    Form->close();

    const auto Value = [](TMoxIniFile& Store, const QString& Ident) {
        return Store.ReadString(u"CWForm"_s, Ident, u"absent"_s);
    };
    QStringList Idents = {u"Left"_s, u"Top"_s, u"Width"_s, u"Height"_s};
    for (const QString& Path : TCWForm::FormStatePaths())
        Idents << QString(Path).replace(u'.', u'_');
    QStringList OnClose;
    for (const QString& Ident : Idents)
        OnClose << Value(*CWfUnit.CWIniFile, Ident);
    EXPECT_EQ(Value(*CWfUnit.CWIniFile, u"TopPanel_Height"_s), u"60"_s);

    Form.reset();
    TMoxIniFile Saved(QString::fromStdString(Folder / "Keymox.ini"));
    QStringList OnDestruction;
    for (const QString& Ident : Idents)
        OnDestruction << Value(Saved, Ident);
    EXPECT_EQ(OnDestruction, OnClose);
    EXPECT_FALSE(OnClose.contains(u"absent"_s));
}

TEST_F(CWFormTest, DelaysFromAHandEditedFileComeBackInRange) {
    struct Case {
        const char* TX;
        const char* RX;
        const char* Count;
        int WantTX, WantRX, WantCount;
    };
    for (const Case& C :
         {Case{"100000", "-5", "99", 1000, 0, 10}, Case{"-1", "2147483647", "0", 0, 1000, 1},
          Case{"350", "40", "4", 350, 40, 4}}) {
        writeBytes(Folder / "Keymox.ini", std::string("[CWForm]\nTXDelay_Value=") + C.TX +
                                              "\nRXDelay_Value=" + C.RX +
                                              "\nCountSymbolToTx_Value=" + C.Count + "\n");
        Create();
        EXPECT_EQ(Form->TXDelay, C.WantTX) << C.TX;
        EXPECT_EQ(Form->RXDelay, C.WantRX) << C.RX;
        EXPECT_EQ(Form->CountSymbolToTx, C.WantCount) << C.Count;
        Form.reset();
        std::filesystem::remove(Folder / "Keymox.ini");
    }
}

TEST_F(CWFormTest, AKeymoxdThatDiesIsReportedOnceAndReplacedWithTheSpeedSentAgain) {
    PutKeymoxd();
    CreateAndShow();
    WaitForCommands(1);
    const pid_t First = Running(KeymoxdPath());
    ASSERT_NE(First, 0);
    Messages.shown.clear();

    ::kill(First, SIGKILL);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !Messages.shown.empty(); }, 10000));
    EXPECT_EQ(Messages.shown.size(), 1u);
    EXPECT_EQ(Messages.shown.front().caption, "Error!");
    EXPECT_NE(Messages.shown.front().flags & platform::MB_MODELESS, 0u) << "nothing waits for it";
    const pid_t Second = Running(KeymoxdPath());
    EXPECT_NE(Second, 0);
    EXPECT_NE(Second, First);
    // The new server got the speed: a second speed line, from the new channel.
    EXPECT_EQ(WaitForCommands(2).back(), "SETSPEED1#"
                                         "0100"
                                         "0325"
                                         "0100"
                                         "0300");
}

TEST_F(CWFormTest, EndSignalsCloseTheWindowAsItsCloseBoxDoes) {
    PutKeymoxd();
    std::size_t Lines = 0;
    for (const int Signal : {SIGTERM, SIGINT, SIGHUP}) {
        CreateAndShow();
        CloseOnEndSignals(*Form, platform::BlockEndSignals());
        ASSERT_GT(WaitForCommands(Lines + 1).size(), Lines) << "the speed";
        ASSERT_EQ(CWfUnit.CWIniFile->ReadString(u"CWForm"_s, u"Width"_s, {}), QString());

        // Sent to this thread, which has the signals blocked: no other thread takes it.
        ::raise(Signal);
        EXPECT_TRUE(QTest::qWaitFor([&] { return !Form->isVisible(); }, 10000)) << Signal;
        EXPECT_EQ(CWfUnit.CWIniFile->ReadString(u"CWForm"_s, u"Width"_s, {}), u"371"_s);
        Form.reset();
        Lines += 2;
        ASSERT_EQ(WaitForCommands(Lines).size(), Lines);
        EXPECT_EQ(Commands().back(), "QUIT");
        std::filesystem::remove(Folder / "Keymox.ini");
    }
}

TEST_F(CWFormTest, ClosingTheWindowEndsTheProgramsEventLoop) {
    PutKeymoxd();
    CreateAndShow();
    bool TimedOut = false;
    QTimer::singleShot(0, Form.get(), [&] { Form->close(); });
    QTimer::singleShot(5000, qApp, [&] {
        TimedOut = true;
        QCoreApplication::quit();
    });
    QApplication::exec();
    EXPECT_FALSE(TimedOut);
}

// A Keymoxd that keeps ending is started again three times, each end told in
// a box that leaves the window usable and takes the place of the last one;
// the fourth end within 30 seconds leaves TX off for good, with a message
// that says why Keymoxd ended (where its log says) and where its log is. One
// that cannot start at all ends before the keying port can be handed over:
// nothing waits for it, so the window comes at once and the ends follow each
// other quickly, and the boxes say that the port was not handed over.
TEST_F(CWFormTest, AKeymoxdThatKeepsEndingIsRestartedThreeTimesThenGivenUp) {
    const struct {
        const char* Mode;
        bool CWPort;
        std::string PortSaid;
        std::string Said;
    } Cases[] = {
        {"ends", false, "; no CW port is set up, so no keying port was handed over.", ""},
        {"exits", true, ", but the keying port could not be handed over to it: nothing is keyed.",
         "\nKeymoxd said: Error!: the stand-in was told to exit at once"},
    };
    PutKeymoxd();
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Mode);
        PseudoTerminal Port;
        if (C.CWPort)
            KeyOn(Port.slavePath());
        writeBytes(Folder / C.Mode, "");
        // Each message also as the box Keymox shows.
        platform::SetMessageBoxHandler([&](const std::string& Text, const std::string& Caption,
                                           unsigned Flags) {
            Messages.shown.push_back({Text, Caption, Flags});
            return MSG(QString::fromStdString(Text), QString::fromStdString(Caption), Flags, true);
        });
        const std::uint64_t Start = platform::TickCount();
        CreateAndShow();
        EXPECT_LT(platform::TickCount() - Start, 5000u) << "the window came late";
        Form->SetTxOn(true);
        const auto Starts = [&] { return readBytes(Folder / "starts.txt"); };
        const auto Count = [](const std::string& Text) {
            return std::count(Text.begin(), Text.end(), '\n');
        };
        ASSERT_TRUE(QTest::qWaitFor([&] { return Messages.shown.size() >= 4; }, 20000));
        EXPECT_LT(platform::TickCount() - Start, 15000u);
        EXPECT_FALSE(Form->TxOn());
        // No further start, however long one waits.
        QTest::qWait(1000);
        EXPECT_EQ(Count(Starts()), 4) << Starts();
        EXPECT_EQ(Running(KeymoxdPath()), 0);
        ASSERT_EQ(Messages.shown.size(), 4u);
        for (const ShownMessage& Shown : Messages.shown)
            EXPECT_NE(Shown.flags & platform::MB_MODELESS, 0u) << Shown.text;
        for (std::size_t I = 0; I < 3; ++I)
            EXPECT_EQ(Messages.shown[I].text, "Keymoxd has ended unexpectedly: nothing is keyed. "
                                              "A new Keymoxd has been started" +
                                                  C.PortSaid);
        const std::string& Last = Messages.shown.back().text;
        EXPECT_EQ(Last, "Keymoxd cannot be kept running: it ended 4 times within 30 seconds. TX "
                        "stays off; nothing is keyed until Keymox is started again." +
                            C.Said + "\nIts log: " + Form->Keymoxsvc().KeymoxsvcLogPath());
        int Boxes = 0;
        for (QWidget* Widget : QApplication::topLevelWidgets())
            if (qobject_cast<QMessageBox*>(Widget) != nullptr && Widget->isVisible()) {
                ++Boxes;
                Widget->close();
            }
        EXPECT_EQ(Boxes, 1) << "one box at a time";
        // Nothing would be keyed: TX stays off.
        Form->ButtonTX->click();
        EXPECT_FALSE(Form->TxOn());

        Form.reset();
        Messages.shown.clear();
        for (const char* File : {"Keymox.ini", "starts.txt", C.Mode})
            std::filesystem::remove(Folder / File);
    }
}

// A Keymoxd that stops answering (stopped, as one that hangs on a failing USB
// adapter) while it keys: Esc waits for its confirmation no longer than the
// bound, then Keymox ends it, and a new one is started as after a death, which
// counts toward the restart limit.
TEST_F(CWFormTest, AKeymoxdThatStopsAnsweringIsEndedAndStartedAgainAsAfterADeath) {
    const std::unique_ptr<QSocketNotifier> Sync(InstallSynchronizeNotifier(*qApp));
    PutKeymoxd();
    CreateAndShow();
    WaitForCommands(1);
    const pid_t First = Running(KeymoxdPath());
    ASSERT_NE(First, 0);
    const platform::PidFd FirstProcess(First);
    Form->TxWindow->SetText(u"CQ CQ"_s);
    Form->ButtonTX->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return Commands().size() >= 2; }, 10000));
    ASSERT_TRUE(testsupport::StopWholly(First));

    const std::uint64_t Start = platform::TickCount();
    Form->ButtonESC->click();
    const std::uint64_t Took = platform::TickCount() - Start;
    EXPECT_FALSE(Form->TxOn());
    EXPECT_TRUE(FirstProcess.ended()) << "the stopped Keymoxd lives on";
    EXPECT_GE(Took + 50, TGetCharThread::StopConfirmMs);
    EXPECT_LT(Took, TGetCharThread::StopConfirmMs + TKeymoxsvcLink::EndWaitMs + 3000);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !Messages.shown.empty(); }, 10000));
    EXPECT_EQ(Messages.shown.front().text,
              "Keymoxd stopped answering: it gave no answer within 1500 ms, so Keymox ended it and "
              "switched the CW line off itself. A new Keymoxd has been started; no CW port is set "
              "up, so no keying port was handed over.");
    EXPECT_NE(Messages.shown.front().flags & platform::MB_MODELESS, 0u);
    ASSERT_TRUE(QTest::qWaitFor([&] { return Running(KeymoxdPath()) != 0; }, 10000));
    EXPECT_NE(Running(KeymoxdPath()), First);
    Form->TxWindow->SetText(u"E"_s);
    Form->ButtonTX->click();
    EXPECT_TRUE(Form->TxOn()) << "the new Keymoxd takes the next transmission";
    Form->ButtonESC->click();

    // The end counted: three more ends reach the limit.
    writeBytes(Folder / "ends", "");
    ::kill(Running(KeymoxdPath()), SIGKILL);
    ASSERT_TRUE(QTest::qWaitFor([&] { return Messages.shown.size() >= 4; }, 20000));
    EXPECT_TRUE(Messages.shown.back().text.starts_with("Keymoxd cannot be kept running"))
        << Messages.shown.back().text;
}

namespace {

// The longest the event loop went without a turn while Action ran, in
// milliseconds: a timer that ticks every 10 ms notes each turn.
std::uint64_t LongestWithoutTurn(const std::function<void()>& Action) {
    QTimer Ticks;
    std::uint64_t Last = platform::TickCount();
    std::uint64_t Longest = 0;
    QObject::connect(&Ticks, &QTimer::timeout, [&] {
        const std::uint64_t Now = platform::TickCount();
        Longest = std::max(Longest, Now - Last);
        Last = Now;
    });
    Ticks.start(10);
    Action();
    QTest::qWait(20);
    return std::max(Longest, platform::TickCount() - Last);
}

} // namespace

// A Keymoxd that hangs before it takes the keying port, at the start or as
// one started anew after a death: the hand-over gives it 1.5 s, then Keymox
// ends it, as one that does not answer, and starts another, which takes the
// port; the end counts toward the restart limit and the box says what
// happened. Meanwhile the event loop keeps turning (the window answers), and
// TX stays off: PTT would rise with nobody to key.
//
// The event loop's longest pause is held against what the machine does to it
// at that moment without a hang: a start with a Keymoxd that takes the port
// at once (the form's own work between its turns) and the shown window at
// rest. On a busy machine both grow alike; a wait on the hung Keymoxd that
// did not turn the loop would add the hand-over's whole 1.5 s to them.
TEST_F(CWFormTest, AKeymoxdThatHangsAtTheHandOverIsEndedAndStartedAgainWhileTheWindowAnswers) {
    InstallWaitTurns();
    const std::unique_ptr<QSocketNotifier> Sync(InstallSynchronizeNotifier(*qApp));
    PutKeymoxd();
    PseudoTerminal Port;
    KeyOn(Port.slavePath());
    const std::string Handed = "Keymoxd stopped answering: it gave no answer within 1500 ms, so "
                               "Keymox ended it and switched the CW line off itself. A new Keymoxd "
                               "has been started and the keying port handed over to it.";
    // The one that hangs: the stand-in takes "noport" away as it starts.
    pid_t Hung = 0;
    pid_t First = 0;
    QTimer Watch;
    QObject::connect(&Watch, &QTimer::timeout, [&] {
        if (const pid_t Now = Running(KeymoxdPath());
            Hung == 0 && Now != 0 && Now != First && !std::filesystem::exists(Folder / "noport"))
            Hung = Now;
    });
    Watch.start(5);
    // Less than the hand-over's wait, and more than a wait's turns take.
    constexpr std::uint64_t MoreThanUsualMs = KeymoxsvcLink::FindServerMs * 2 / 3;
    // The process's first form pays its one-time costs (the font database).
    CreateAndShow();
    Form.reset();
    const std::uint64_t UsualStart = LongestWithoutTurn([&] { CreateAndShow(); });
    Form.reset();
    for (const bool AtStart : {true, false}) {
        SCOPED_TRACE(AtStart ? "at the start" : "after a restart");
        Messages.shown.clear();
        First = 0;
        std::uint64_t Usual = UsualStart;
        if (!AtStart) {
            // The first one takes the port, then dies; the next one hangs.
            CreateAndShow();
            First = Form->Keymoxsvc().KeymoxsvcProcessId();
            ASSERT_NE(First, 0);
            Usual = LongestWithoutTurn([] { QTest::qWait(1000); });
        }
        writeBytes(Folder / "noport", "");
        Hung = 0;
        if (!AtStart)
            ::kill(First, SIGKILL);
        std::uint64_t Took = 0;
        const std::uint64_t Longest = LongestWithoutTurn([&] {
            const std::uint64_t Start = platform::TickCount();
            if (AtStart)
                CreateAndShow();
            Took = platform::TickCount() - Start;
            // Nothing would key: TX stays off until a Keymoxd holds the port.
            if (AtStart) {
                Form->TxWindow->SetText(u"E"_s);
                Form->ButtonTX->click();
                EXPECT_FALSE(Form->TxOn());
            }
            ASSERT_TRUE(QTest::qWaitFor([&] { return !Messages.shown.empty(); }, 10000));
        });
        ASSERT_NE(Hung, 0) << "no Keymoxd hung";
        EXPECT_TRUE(platform::PidFd(Hung).ended()) << "the hung Keymoxd lives on";
        std::printf("%s: the window after %llu ms, the event loop at most %llu ms without a turn "
                    "(%llu ms without a hang)\n",
                    AtStart ? "hung at the start" : "hung after a restart",
                    static_cast<unsigned long long>(Took), static_cast<unsigned long long>(Longest),
                    static_cast<unsigned long long>(Usual));
        if (AtStart) {
            EXPECT_LT(Took, KeymoxsvcLink::FindServerMs + 3000) << "the window came late";
        }
        EXPECT_LT(Longest, Usual + MoreThanUsualMs)
            << "the window did not answer: " << Usual << " ms without a turn without a hang";
        ASSERT_EQ(Messages.shown.size(), 1u) << Messages.shown.back().text;
        EXPECT_EQ(Messages.shown.front().text, Handed);
        // The new Keymoxd keys.
        Form->TxWindow->SetText(u"E"_s);
        Form->ButtonTX->click();
        EXPECT_TRUE(Form->TxOn());
        Form->ButtonESC->click();
        Form.reset();
        EXPECT_EQ(Running(KeymoxdPath()), 0) << "a Keymoxd outlives the form";
    }
}

// A Keymoxd that dies while another process holds the runtime folder's lock:
// the box names the folder and the holder and says that Keymoxd will be
// started again (no word of a file that is not ours), the window answers
// meanwhile and TX stays off; once the lock is free a new Keymoxd is started
// without the operator doing anything, it gets the keying port, and TX keys.
// The tries while the lock was held do not count toward the restart limit:
// two more ends are still started again, the third is the fourth end.
TEST_F(CWFormTest, AKeymoxdThatDiesWhileTheRuntimeFolderIsLockedIsStartedAgainOnceItIsFree) {
    InstallWaitTurns();
    const std::unique_ptr<QSocketNotifier> Sync(InstallSynchronizeNotifier(*qApp));
    PutKeymoxd();
    PseudoTerminal Port;
    KeyOn(Port.slavePath());
    CreateAndShow();
    const pid_t First = Form->Keymoxsvc().KeymoxsvcProcessId();
    ASSERT_NE(First, 0);
    Messages.shown.clear();

    const std::string& Dir = platform::RuntimeDir();
    std::optional<testsupport::LockHolder> Holder(Dir);
    ::kill(First, SIGKILL);
    const std::uint64_t Longest = LongestWithoutTurn(
        [&] { ASSERT_TRUE(QTest::qWaitFor([&] { return !Messages.shown.empty(); }, 10000)); });
    EXPECT_LT(Longest, 1500u) << "the window did not answer";
    ASSERT_EQ(Messages.shown.size(), 1u);
    EXPECT_EQ(Messages.shown.front().text,
              "Keymoxd has ended unexpectedly: nothing is keyed. A new Keymoxd cannot be started "
              "yet. The folder " +
                  Dir.substr(0, Dir.size() - 1) + " is locked: another process (pid " +
                  std::to_string(Holder->pid()) +
                  ") has held its lock file .lock for more than 1.5 s. Keymoxd will be started "
                  "again once the folder is free.");
    EXPECT_NE(Messages.shown.front().flags & platform::MB_MODELESS, 0u);
    // Nothing runs to key, however long the lock is held.
    EXPECT_TRUE(QTest::qWaitFor([&] { return Running(KeymoxdPath()) == 0; }, 10000));
    QTest::qWait(500);
    EXPECT_EQ(Running(KeymoxdPath()), 0);
    EXPECT_EQ(Messages.shown.size(), 1u) << Messages.shown.back().text;
    Form->TxWindow->SetText(u"E"_s);
    Form->ButtonTX->click();
    EXPECT_FALSE(Form->TxOn());

    Holder.reset();
    ASSERT_TRUE(QTest::qWaitFor([&] { return Messages.shown.size() >= 2; }, 10000));
    EXPECT_EQ(Messages.shown.back().text, "The runtime folder is free again. A new Keymoxd has "
                                          "been started and the keying port handed over to it.");
    const pid_t Second = Running(KeymoxdPath());
    EXPECT_NE(Second, 0);
    EXPECT_NE(Second, First);
    Form->ButtonTX->click();
    EXPECT_TRUE(Form->TxOn()) << "the new Keymoxd takes the next transmission";
    Form->ButtonESC->click();

    // One end counted: two more are started again, the next is one too many.
    writeBytes(Folder / "ends", "");
    ::kill(Second, SIGKILL);
    ASSERT_TRUE(QTest::qWaitFor([&] { return Messages.shown.size() >= 5; }, 20000));
    EXPECT_TRUE(Messages.shown[3].text.starts_with("Keymoxd has ended unexpectedly"))
        << Messages.shown[3].text;
    EXPECT_TRUE(Messages.shown[4].text.starts_with("Keymoxd cannot be kept running: it ended 4 "
                                                   "times"))
        << Messages.shown[4].text;
}

// An end signal during the first hand-over of the keying port (in FormCreate,
// before the event loop runs, with a Keymoxd that never takes the port) ends
// the hand-over's wait, and the window then closes as the signal asks.
TEST_F(CWFormTest, AnEndSignalEndsTheFirstHandOversWait) {
    PutKeymoxd();
    writeBytes(Folder / "noport", ""); // the stand-in never takes the port
    PseudoTerminal Port;
    KeyOn(Port.slavePath());
    platform::UniqueFd Signals = platform::BlockEndSignals();
    // To this thread, which has the signal blocked, as Keymox has on every thread.
    const pthread_t Main = ::pthread_self();
    std::jthread Sender([Main] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        ::pthread_kill(Main, SIGTERM);
    });
    const std::uint64_t Start = platform::TickCount();
    CreateAndShow();
    EXPECT_LT(platform::TickCount() - Start, 5000u) << "the hand-over waited on";
    CloseOnEndSignals(*Form, std::move(Signals));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !Form->isVisible(); }, 5000));
    EXPECT_LT(platform::TickCount() - Start, 5000u);
    SetMsgLogOnly(false);
}

// After an end signal nothing waits on a dialog: a settings file that cannot
// be written is reported on stderr, and the form is gone at once.
TEST_F(CWFormTest, AnEndSignalWaitsOnNoBoxWhenTheSettingsCannotBeWritten) {
    InstallMsgAsMessageBoxHandler();
    PutKeymoxd();
    CreateAndShow();
    CloseOnEndSignals(*Form, platform::BlockEndSignals());
    WaitForCommands(1);
    std::filesystem::create_directory(Folder / "Keymox.ini"); // no file can replace it
    // A box that did appear would be closed here, and the test fail.
    bool BoxShown = false;
    QTimer Watch;
    QObject::connect(&Watch, &QTimer::timeout, [&] {
        if (auto* Box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            BoxShown = true;
            Box->done(0);
        }
    });
    Watch.start(100);

    ::raise(SIGTERM);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !Form->isVisible(); }, 10000));
    testing::internal::CaptureStderr();
    const std::uint64_t Start = platform::TickCount();
    Form.reset();
    const std::uint64_t Took = platform::TickCount() - Start;
    const std::string Said = testing::internal::GetCapturedStderr();
    SetMsgLogOnly(false);
    EXPECT_FALSE(BoxShown);
    EXPECT_LT(Took, 2000u);
    EXPECT_NE(Said.find("Error write to file: "), std::string::npos) << Said;
    EXPECT_EQ(WaitForCommands(2).back(), "QUIT");
}

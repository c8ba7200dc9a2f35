// The main form's start, close and destruction, and its link to the keying
// server, with a stand-in Keymoxd that records the command lines it gets.
#include "CWFormFixture.h"

#include "keyboard/glue/CloseOnSignals.h"

#include "controls/ColorButtonMox.h"
#include "controls/StdCtrlsMox.h"

#include "Utils/InterProcessCommunicationUnit.h"
#include "Utils/UtilsForms.h"
#include "Utils/Utils_Handle.h"
#include "platform/Process.h"

#include <QApplication>
#include <QMessageBox>
#include <QTimer>

#include <algorithm>
#include <csignal>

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

// A Keymoxd that keeps ending is started again three times, each end told
// without a modal box; the fourth end within 30 seconds leaves TX off for
// good, with one message that says where Keymoxd's log is.
TEST_F(CWFormTest, AKeymoxdThatKeepsEndingIsRestartedThreeTimesThenGivenUp) {
    PutKeymoxd();
    writeBytes(Folder / "ends", "");
    CreateAndShow();
    Form->SetTxOn(true);
    const auto Starts = [&] { return readBytes(Folder / "starts.txt"); };
    const auto Count = [](const std::string& Text) {
        return std::count(Text.begin(), Text.end(), '\n');
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return Messages.shown.size() >= 4; }, 20000));
    EXPECT_FALSE(Form->TxOn());
    // No further start, however long one waits.
    QTest::qWait(1000);
    EXPECT_EQ(Count(Starts()), 4) << Starts();
    EXPECT_EQ(Running(KeymoxdPath()), 0);
    ASSERT_EQ(Messages.shown.size(), 4u);
    for (const ShownMessage& Shown : Messages.shown)
        EXPECT_NE(Shown.flags & platform::MB_MODELESS, 0u) << Shown.text;
    for (std::size_t I = 0; I < 3; ++I)
        EXPECT_TRUE(Messages.shown[I].text.starts_with("Keymoxd has ended unexpectedly"));
    const std::string& Last = Messages.shown.back().text;
    EXPECT_TRUE(Last.starts_with("Keymoxd cannot be kept running")) << Last;
    EXPECT_NE(Last.find(Form->Keymoxsvc().KeymoxsvcLogPath()), std::string::npos) << Last;
    // Nothing would be keyed: TX stays off.
    Form->ButtonTX->click();
    EXPECT_FALSE(Form->TxOn());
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

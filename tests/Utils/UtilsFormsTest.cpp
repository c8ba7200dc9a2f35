/*
 * Exercises the message-box, form-style and serial-port helpers under a running QApplication.
 * Boxes are watched by BoxCloser, whose timer ticks on whatever event loop the main thread is in,
 * including a modal box's own. It records each visible box and clicks a chosen button, so the
 * tests can compare MSG's answer with what was shown. A box asked for from a worker appears only
 * when the main thread serves it, through WaitEventMox, CheckSynchronize or an installed notifier,
 * so creating the closer, starting the worker and serving must come in that order. The port tests
 * check FillComPortList against a listing built independently, and feed the name scanners fake
 * trees.
 */
#include "Utils/UtilsForms.h"

#include "Utils/Utils_Wait_Functions.h"
#include "platform/Event.h"
#include "platform/MessageBox.h"
#include "tests/support/TempFolder.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QEventLoop>
#include <QGuiApplication>
#include <QMessageBox>
#include <QScreen>
#include <QSocketNotifier>
#include <QTimer>
#include <QWidget>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <thread>
#include <unistd.h>

using namespace Qt::StringLiterals;

using namespace platform;

namespace {

// Watches the main thread's event loop (a box's own loop included) for a
// message box, notes what it shows and presses one of its buttons.
class BoxCloser {
public:
    // One snapshot per pressed box, taken before the click while the box is still shown and sized.
    struct Seen {
        QString text;
        QString caption;
        QMessageBox::Icon icon;
        bool onTop;
        Qt::WindowModality modality;
        QRect geometry;
    };

    explicit BoxCloser(QMessageBox::StandardButton press) {
        // Each tick scans all top-level widgets. A box already clicked is hidden, so the
        // visibility check records each box once.
        QObject::connect(&Timer, &QTimer::timeout, [this, press] {
            for (QWidget* widget : QApplication::topLevelWidgets()) {
                auto* box = qobject_cast<QMessageBox*>(widget);
                if (box == nullptr || !box->isVisible())
                    continue;
                seen.push_back({box->text(), box->windowTitle(), box->icon(),
                                box->windowFlags().testFlag(Qt::WindowStaysOnTopHint),
                                box->windowModality(), box->frameGeometry()});
                // The pressed button must be one the box has, because button() gives null for any
                // other.
                box->button(press)->click();
            }
        });
        // Ticks every 10 ms, but only while an event loop on the main thread turns. A test that
        // creates the closer must therefore serve the main thread for anything to be pressed.
        Timer.start(10);
    }

    std::vector<Seen> seen;

private:
    // Owned by the closer and stopped with it, so a closer never presses the boxes of a later
    // case.
    QTimer Timer;
};

// Counts shown message boxes. Closed boxes still waiting for deletion are hidden, so they are not
// counted.
int visibleBoxes() {
    int count = 0;
    for (QWidget* widget : QApplication::topLevelWidgets())
        count += qobject_cast<QMessageBox*>(widget) != nullptr && widget->isVisible();
    return count;
}

// The worker's MSG blocks until the main thread serves its box while it waits on done through
// WaitEventMox. The closer presses No, so the answer is IDNO and the wait ends with WAIT_OBJECT_0
// well before 60 s.
TEST(Msg, FromAWorkerWhileTheMainThreadWaitsReturnsTheAnswer) {
    BoxCloser closer(QMessageBox::No);
    Event done;
    std::atomic<int> answer{-1};
    std::thread worker([&] {
        // With the last argument true, the worker waits for the answer. The error flags are
        // expected to give a critical icon, the stay-on-top hint and application modality.
        answer = MSG(u"Can not open FileMapping!"_s, u"Error!"_s, MB_YESNO | MB_ICONERROR, true);
        done.set();
    });
    const std::uint32_t waited = WaitEventMox(done.handle(), 60000);
    worker.join();
    EXPECT_EQ(waited, WAIT_OBJECT_0);
    EXPECT_EQ(answer, IDNO);
    ASSERT_EQ(closer.seen.size(), 1u);
    EXPECT_EQ(closer.seen[0].text, u"Can not open FileMapping!"_s);
    EXPECT_EQ(closer.seen[0].caption, u"Error!"_s);
    EXPECT_EQ(closer.seen[0].icon, QMessageBox::Critical);
    EXPECT_TRUE(closer.seen[0].onTop);
    EXPECT_EQ(closer.seen[0].modality, Qt::ApplicationModal);
}

// With the last argument false, MSG returns 0 from the worker at once, before any box exists. The
// box appears only when CheckSynchronize runs the queued call on the main thread.
TEST(Msg, WithoutWaitingReturnsAtOnceAndTheBoxComesLater) {
    std::atomic<int> answer{-1};
    std::thread worker(
        [&] { answer = MSG(u"Unable to run Keymoxd"_s, u"Error!"_s, MB_OK, false); });
    worker.join(); // the main thread serves nothing meanwhile, so no box can hold it up
    EXPECT_EQ(answer, 0);

    // Checked before any serving, so a count of 0 shows that nothing was shown while the worker
    // ran.
    EXPECT_EQ(visibleBoxes(), 0);
    BoxCloser closer(QMessageBox::Ok);
    // Reports true because a queued call was run. The box's own loop ticks the closer, which
    // presses Ok.
    EXPECT_TRUE(TThread::CheckSynchronize());
    ASSERT_EQ(closer.seen.size(), 1u);
    EXPECT_EQ(closer.seen[0].text, u"Unable to run Keymoxd"_s);
    EXPECT_EQ(closer.seen[0].icon, QMessageBox::NoIcon);
}

// On the main thread the box is shown at once, and MSG returns only after the closer presses. Each
// case pairs MB_ flags with the button to press, the ID that button must give and the icon the
// flags must give.
TEST(Msg, OnTheMainThreadShowsTheBoxAtOnce) {
    struct Case {
        unsigned flags;
        QMessageBox::StandardButton press;
        int answer;
        QMessageBox::Icon icon;
    } cases[] = {
        {MB_OK, QMessageBox::Ok, IDOK, QMessageBox::NoIcon},
        {MB_OKCANCEL | MB_ICONWARNING, QMessageBox::Cancel, IDCANCEL, QMessageBox::Warning},
        {MB_YESNOCANCEL | MB_ICONQUESTION, QMessageBox::Yes, IDYES, QMessageBox::Question},
        {MB_YESNO | MB_ICONINFORMATION, QMessageBox::No, IDNO, QMessageBox::Information},
    };
    for (const Case& c : cases) {
        // A fresh closer per case, so seen holds only this case's box.
        BoxCloser closer(c.press);
        EXPECT_EQ(MSG(u"text"_s, u"caption"_s, c.flags, false), c.answer) << c.flags;
        ASSERT_EQ(closer.seen.size(), 1u) << c.flags;
        EXPECT_EQ(closer.seen[0].icon, c.icon) << c.flags;
    }
}

// Code that knows only platform::MessageBox reaches MSG through the installed handler. The
// worker's call is served by the synchronize notifier while an ordinary QEventLoop runs, and the
// worker ends that loop once its call returns.
TEST(Msg, ServesTheMessageBoxesOfQtFreeCodeFromTheEventLoop) {
    QSocketNotifier* notifier = InstallSynchronizeNotifier(*qApp);
    InstallMsgAsMessageBoxHandler();
    BoxCloser closer(QMessageBox::Cancel);
    QEventLoop loop;
    std::atomic<int> answer{-1};
    std::thread worker([&] {
        answer = platform::MessageBox("Port busy", "Error!", MB_OKCANCEL);
        // Queued, so quit runs on the main thread inside exec(), even if the worker finishes
        // before exec() starts.
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    // Upper limit: the loop ends after 60 s even if the box is never served.
    QTimer::singleShot(60000, &loop, &QEventLoop::quit);
    loop.exec();
    worker.join();
    // The handler and notifier are removed before the assertions, so a failing check leaves
    // neither behind for later tests.
    SetMessageBoxHandler({});
    delete notifier;
    EXPECT_EQ(answer, IDCANCEL);
    ASSERT_EQ(closer.seen.size(), 1u);
    EXPECT_EQ(closer.seen[0].text, u"Port busy"_s);
}

// A box that blocks nothing: the call returns at once, from any thread and
// whatever it asked for; the box stays, on top, until it is closed.
TEST(Msg, AModelessBoxBlocksNothing) {
    // Longer than 64 characters, so the box is expected to show its wrapped form.
    const QString Text = u"Keymoxd has ended unexpectedly: nothing is keyed. A new Keymoxd has "
                         u"been started and the keying port handed over again."_s;
    // MB_MODELESS makes MSG return IDOK without waiting, even when asked to wait.
    EXPECT_EQ(MSG(Text, u"Error!"_s, MB_ICONERROR | MB_MODELESS, true), IDOK);
    std::atomic<int> answer{-1};
    std::thread worker([&] { answer = MSG(u"second"_s, u"Error!"_s, MB_MODELESS, true); });
    worker.join(); // nothing served meanwhile: the worker did not wait
    EXPECT_EQ(answer, IDOK);
    // Serves the worker's queued box, so both modeless boxes are shown now.
    EXPECT_TRUE(TThread::CheckSynchronize());

    std::vector<QMessageBox*> boxes;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(widget); box != nullptr && box->isVisible())
            boxes.push_back(box);
    ASSERT_EQ(boxes.size(), 2u);
    for (QMessageBox* box : boxes) {
        EXPECT_EQ(box->windowModality(), Qt::NonModal);
        EXPECT_TRUE(box->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        // No modal widget is active, although two boxes are shown.
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
        if (box->text() != u"second"_s) {
            // The long text appears as WrapMessageText gives it at 64 characters. The short second
            // text is left out of this check.
            EXPECT_EQ(box->text(), WrapMessageText(Text, 64)) << "the long line wraps";
        }
        box->close();
    }
    QApplication::processEvents(); // the closed boxes are deleted
    EXPECT_EQ(visibleBoxes(), 0);
}

// Once the program is ending on a signal, no box appears: the message goes
// to stderr, and not even a waiting worker blocks.
TEST(Msg, AfterAnEndSignalMessagesGoToTheLogOnly) {
    // In log-only mode MSG writes the caption, a colon, a space and the text to stderr and returns
    // IDOK without a box, on the main thread and on a worker alike.
    SetMsgLogOnly(true);
    testing::internal::CaptureStderr();
    EXPECT_EQ(MSG(u"Error write to file: Keymox.ini"_s, u"Error!"_s, MB_ICONERROR, true), IDOK);
    std::atomic<int> answer{-1};
    std::thread worker([&] { answer = MSG(u"from a worker"_s, u"Error!"_s, MB_OK, true); });
    worker.join();
    const std::string said = testing::internal::GetCapturedStderr();
    SetMsgLogOnly(false);
    EXPECT_EQ(answer, IDOK);
    // False shows that the worker's call queued nothing for the main thread.
    EXPECT_FALSE(TThread::CheckSynchronize()) << "nothing handed to the main thread";
    EXPECT_EQ(visibleBoxes(), 0);
    EXPECT_NE(said.find("Error!: Error write to file: Keymox.ini"), std::string::npos) << said;
    EXPECT_NE(said.find("Error!: from a worker"), std::string::npos) << said;

    // A text of a megabyte makes a line of a few kilobytes, marked where it was cut.
    SetMsgLogOnly(true);
    testing::internal::CaptureStderr();
    // A million characters go in. The logged line keeps its start and must stay under 5000 bytes.
    MSG(u"CWForm,RXDelay_Value = "_s + QString(1'000'000, u'7'), u"Error!"_s, MB_ICONERROR, true);
    const std::string line = testing::internal::GetCapturedStderr();
    SetMsgLogOnly(false);
    EXPECT_TRUE(line.starts_with("Error!: CWForm,RXDelay_Value = 7777")) << line.substr(0, 80);
    EXPECT_TRUE(line.ends_with("7\xE2\x80\xA6\n")) << line.substr(line.size() - 20);
    EXPECT_LT(line.size(), 5000u);
}

// Wraps each line of the text on its own at width 7, at the last space that keeps the piece within
// the width. Example: "aaaa bbbb cccc" breaks at the space at index 4, giving "aaaa". The rest,
// "bbbb cccc", is 9 long, so it breaks again into "bbbb" and "cccc". Text with no usable space
// stays whole.
TEST(Msg, LongLinesWrapAtTheLastSpaceBeforeTheWidth) {
    const struct {
        QString text, wrapped;
    } cases[] = {
        {u"short"_s, u"short"_s},
        {u"aaaa bbbb cccc"_s, u"aaaa\nbbbb\ncccc"_s},
        {u"aaaaaa bb"_s, u"aaaaaa\nbb"_s},
        {u"aaaaaaaaaaa bb"_s, u"aaaaaaaaaaa\nbb"_s}, // a word longer than the width stays whole
        {u"/a/very/long/path"_s, u"/a/very/long/path"_s},
        {u"aaaa bbb\ncccc dd"_s, u"aaaa\nbbb\ncccc dd"_s}, // line by line
        {u"aaa bbb"_s, u"aaa bbb"_s},                      // exactly the width
    };
    for (const auto& c : cases)
        EXPECT_EQ(WrapMessageText(c.text, 7).toStdString(), c.wrapped.toStdString());
}

// Arguments: wrap width 4, at most 8 characters per line, at most 3 lines. A line over 8 keeps 7
// characters plus the mark, so "abcdefghij" becomes "abcdefg…". From a fourth line on the text is
// dropped, and the mark replaces the third line.
TEST(Msg, LongTextsAreCutToWhatABoxShows) {
    const QString e = u"…"_s;
    const struct {
        QString text, shown;
    } cases[] = {
        {u"short"_s, u"short"_s},
        {u"aaaa bbbb"_s, u"aaaa\nbbbb"_s},           // wrapped at the width, 4
        {u"abcdefghij"_s, u"abcdefg"_s + e},         // a word cut at 8 characters
        {u"abcdefgh"_s, u"abcdefgh"_s},              // exactly 8
        {u"a\nb\nc"_s, u"a\nb\nc"_s},                // exactly 3 lines
        {u"a\nb\nc\nd"_s, u"a\nb\n"_s + e},          // a fourth line is left out
        {u"abcdefg\U0001F600x"_s, u"abcdefg"_s + e}, // never half a surrogate pair
        {QString(1'000'000, u'7'), u"7777777"_s + e},
        {u"aa "_s.repeated(300'000), u"aa\naa\n"_s + e},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CutMessageText(c.text, 4, 8, 3).toStdString(), c.shown.toStdString());
}

// A text of any length gives a box that fits the screen, modal or not, at
// once: its lines and their length are cut, marked with "…".
TEST(Msg, AHugeTextMakesABoxThatFitsTheScreen) {
    // Ten thousand short lines, far more than a screen holds.
    QStringList manyLines;
    for (int n = 0; n < 10'000; ++n)
        manyLines.append(u"line %1"_s.arg(n));
    // A theme may give the text a font of its own, much larger than the box's.
    const QString largeText = u"QMessageBox QLabel { font-size: 40px; }"_s;
    const struct {
        const char* what;
        QString text;
        QString styleSheet;
    } cases[] = {
        {"a million digits", u"CWForm,RXDelay_Value = "_s + QString(1'000'000, u'7'), {}},
        {"ten thousand lines", manyLines.join(u'\n'), {}},
        {"a megabyte of words", u"word "_s.repeated(200'000), {}},
        {"ten thousand lines in large letters", manyLines.join(u'\n'), largeText},
        {"a million digits in large letters", QString(1'000'000, u'7'), largeText},
    };
    // The screen area left free by the desktop's own panels, which every box's frame must fit
    // inside.
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case sets its own sheet, and the line after the loop resets it so later tests draw
        // with the default.
        qApp->setStyleSheet(c.styleSheet);
        const auto start = std::chrono::steady_clock::now();
        BoxCloser closer(QMessageBox::Ok);
        EXPECT_EQ(MSG(c.text, u"Error!"_s, MB_ICONERROR, true), IDOK);
        // Five seconds bounds the whole show-and-press, so laying out the full text must not be
        // needed.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
        ASSERT_EQ(closer.seen.size(), 1u);
        EXPECT_TRUE(available.contains(closer.seen[0].geometry))
            << "box " << closer.seen[0].geometry.width() << "x" << closer.seen[0].geometry.height()
            << " at " << closer.seen[0].geometry.x() << "," << closer.seen[0].geometry.y()
            << ", screen " << available.width() << "x" << available.height();
        EXPECT_TRUE(closer.seen[0].text.endsWith(u"…"_s));
        EXPECT_LT(closer.seen[0].text.size(), 5000);

        // Modeless and without waiting, MSG returns at once, so the box is found and closed right
        // here.
        EXPECT_EQ(MSG(c.text, u"Error!"_s, MB_ICONERROR | MB_MODELESS, false), IDOK);
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* box = qobject_cast<QMessageBox*>(widget);
                box != nullptr && box->isVisible()) {
                EXPECT_TRUE(available.contains(box->frameGeometry()))
                    << box->width() << "x" << box->height();
                box->close();
            }
        QApplication::processEvents();
    }
    qApp->setStyleSheet({});
}

// A long path the box can wrap (at its "/" and "-") is shown whole: only what
// the box cannot show is cut.
TEST(Msg, ALongPathThatCanWrapIsShownWhole) {
    // The path has no spaces, so only a break at its slashes or dashes can make it fit.
    const QString path = u"/run/user/1000/keymox/_home_operator_.local_opt_keymox-2026-12_bin_"
                         u"Keymoxd-with-a-longer-name.log"_s;
    BoxCloser closer(QMessageBox::Ok);
    EXPECT_EQ(MSG(u"Keymoxd cannot be kept running.\nIts log: "_s + path, u"Error!"_s, MB_ICONERROR,
                  true),
              IDOK);
    ASSERT_EQ(closer.seen.size(), 1u);
    // The whole path must be in the shown text, with no cut mark anywhere.
    EXPECT_TRUE(closer.seen[0].text.contains(path)) << closer.seen[0].text.toStdString();
    EXPECT_FALSE(closer.seen[0].text.contains(u"…"_s));
}

// A form that counts how often it is shown.
class ShowCounter : public QWidget {
public:
    int shown = 0;

protected:
    // Counts show events and passes none on.
    void showEvent(QShowEvent*) override { ++shown; }
};

// SetFormStyleKeep changes the stay-on-top hint of a shown form without a second show event, and
// leaves a hidden form hidden.
TEST(FormStyle, SetFormStyleKeepDoesNotRunTheShowHandler) {
    ShowCounter form;
    form.show();
    ASSERT_EQ(form.shown, 1);
    SetFormStyleKeep(form, fsStayOnTop);
    EXPECT_TRUE(form.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_TRUE(form.isVisible());
    EXPECT_EQ(form.shown, 1);
    SetFormStyleKeep(form, fsNormal);
    EXPECT_FALSE(form.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_TRUE(form.isVisible());
    EXPECT_EQ(form.shown, 1);
    // The handler is there again for the next real show.
    form.hide();
    form.show();
    EXPECT_EQ(form.shown, 2);

    // A never-shown form gets the hint but is not shown by the call.
    ShowCounter hidden;
    SetFormStyleKeep(hidden, fsStayOnTop);
    EXPECT_TRUE(hidden.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_FALSE(hidden.isVisible());
}

// ToggleStayOnTop flips the clicked item's check and sets the form's hint to match. It marks the
// actions named OntopMenu and OntopMenuCaptionPanel the same way and shows the form no second
// time.
TEST(FormStyle, ToggleStayOnTopFollowsTheItemAndMarksTheFormsMenus) {
    ShowCounter form;
    auto* ontop = new QAction(&form);
    ontop->setObjectName(u"OntopMenu"_s);
    auto* panelMenu = new QAction(new QWidget(&form)); // found among children's children too
    panelMenu->setObjectName(u"OntopMenuCaptionPanel"_s);
    QAction clicked;
    form.show();

    // clicked is no child of the form, yet its new state drives the form's own items.
    ToggleStayOnTop(form, clicked);
    EXPECT_TRUE(clicked.isChecked());
    EXPECT_TRUE(form.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_TRUE(ontop->isChecked());
    EXPECT_TRUE(panelMenu->isChecked());
    ToggleStayOnTop(form, *ontop);
    EXPECT_FALSE(ontop->isChecked());
    EXPECT_FALSE(panelMenu->isChecked());
    EXPECT_FALSE(form.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_EQ(form.shown, 1);

    // A form without such items only gets the hint.
    QWidget plain;
    QAction item;
    ToggleStayOnTop(plain, item);
    EXPECT_TRUE(plain.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
}

// The serial ports under /sys/class/tty, found through the driver links:
// every tty with a device that has a driver, but 8250 ports only with a UART.
QStringList expectedPorts() {
    namespace fs = std::filesystem;
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator("/sys/class/tty")) {
        std::error_code error;
        // The error overload keeps a missing device link from throwing. Such ttys, like virtual
        // consoles, are skipped.
        if (!fs::is_symlink(entry.path() / "device" / "driver", error))
            continue;
        const std::string name = entry.path().filename().string();
        if (name.rfind("ttyS", 0) == 0) {
            int type = 0;
            // A missing type file leaves type at 0, so that ttyS is left out.
            std::ifstream(entry.path() / "type") >> type;
            if (type == 0)
                continue;
        }
        names.push_back(name);
    }
    QStringList ports;
    for (const std::string& name : names)
        ports.append(QString::fromStdString(name));
    // The adapters' stable names, as absolute paths.
    std::error_code error;
    // The error overload gives an empty range when the folder is missing, as on a machine with no
    // adapter plugged in.
    for (const auto& entry : fs::directory_iterator("/dev/serial/by-id", error))
        if (fs::exists(entry.path()))
            ports.append(QString::fromStdString(entry.path().string()));
    return ports;
}

// Compared as sorted lists, so order is not checked here. The stale entry must be gone, which
// shows the list is replaced, not extended.
TEST(ComPortList, ListsThisMachinesSerialPorts) {
    QStringList ports{u"stale"_s};
    FillComPortList(ports, true);
    QStringList sorted = ports;
    sorted.sort();
    QStringList expected = expectedPorts();
    expected.sort();
    EXPECT_EQ(sorted, expected);
    for (const QString& port : ports) {
        // Plain names live under /dev; stable names are already absolute.
        const std::string path =
            port.startsWith(u'/') ? port.toStdString() : "/dev/" + port.toStdString();
        EXPECT_TRUE(std::filesystem::exists(path)) << path;
    }

    // With false the list is the fixed ttyS0 to ttyS29, 30 names, whatever the machine has.
    FillComPortList(ports, false);
    ASSERT_EQ(ports.size(), 30);
    EXPECT_EQ(ports.front(), u"ttyS0"_s);
    EXPECT_EQ(ports.back(), u"ttyS29"_s);
}

// A tty counts only with a device/driver link, and a ttyS only with a nonzero type file as well.
// The result is sorted by text, so ttyS10 follows ttyS0, and a missing root gives an empty list.
TEST(ComPortList, LeavesOutTtysWithoutDriverOrUart) {
    namespace fs = std::filesystem;
    TempFolder root;
    fs::create_directories(root.path() / "drivers" / "serial");
    const auto tty = [&](const std::string& name, bool driver, const char* type) {
        fs::create_directories(root.path() / "tty" / name / "device");
        if (driver)
            fs::create_directory_symlink(root.path() / "drivers" / "serial",
                                         root.path() / "tty" / name / "device" / "driver");
        if (type != nullptr)
            writeBytes(root / ("tty/" + name + "/type"), type);
    };
    tty("ttyS0", true, "4\n");
    tty("ttyS1", true, "0\n");   // reserved 8250 port without a UART
    tty("ttyS2", false, "4\n");  // no driver
    tty("ttyS3", true, nullptr); // type unknown
    tty("ttyS10", true, "4\n");
    tty("ttyUSB0", true, nullptr);
    tty("ttyACM0", true, nullptr);
    tty("tty1", false, nullptr); // virtual console
    // console has no device folder at all.
    fs::create_directories(root.path() / "tty" / "console");
    EXPECT_EQ(SerialPortNames(QString::fromStdString(root / "tty")),
              (QStringList{u"ttyACM0"_s, u"ttyS0"_s, u"ttyS10"_s, u"ttyUSB0"_s}));
    EXPECT_TRUE(SerialPortNames(QString::fromStdString(root / "missing")).isEmpty());
}

// Only links whose target exists count. The result is absolute paths in name order, though the
// links were made in the other order.
TEST(ComPortList, StableNamesAreTheLinksThatLeadToADevice) {
    namespace fs = std::filesystem;
    TempFolder root;
    writeBytes(root / "ttyUSB0", "");
    writeBytes(root / "ttyUSB1", "");
    fs::create_directories(root.path() / "by-id");
    fs::create_symlink("../ttyUSB1", root.path() / "by-id" / "usb-FTDI_B-if00-port0");
    fs::create_symlink("../ttyUSB0", root.path() / "by-id" / "usb-FTDI_A-if00-port0");
    // Its target was never made.
    fs::create_symlink("../ttyUSB9", root.path() / "by-id" / "usb-Gone-if00-port0");
    const QString folder = QString::fromStdString(root / "by-id");
    EXPECT_EQ(StableSerialPortNames(folder), (QStringList{folder + u"/usb-FTDI_A-if00-port0"_s,
                                                          folder + u"/usb-FTDI_B-if00-port0"_s}));
    EXPECT_TRUE(StableSerialPortNames(QString::fromStdString(root / "missing")).isEmpty());
}

} // namespace

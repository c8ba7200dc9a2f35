#include "Utils/UtilsForms.h"

#include "platform/MainThreadWait.h"
#include "platform/MessageBox.h"
#include "platform/Thread.h"
#include "platform/ThreadQueue.h"

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLayout>
#include <QMessageBox>
#include <QScreen>
#include <QSocketNotifier>
#include <QTextLayout>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <memory>

namespace {

// Button sets and answers of the message-box flags beyond those of platform/MessageBox.h.
constexpr unsigned kButtonMask = 0xF;
constexpr unsigned kIconMask = 0xF0;
constexpr unsigned kAbortRetryIgnore = 0x2;
constexpr unsigned kRetryCancel = 0x5;
constexpr int kIdAbort = 3;
constexpr int kIdRetry = 4;
constexpr int kIdIgnore = 5;

// The longest line a message box shows before it wraps, in characters.
constexpr int kBoxLineWidth = 64;
// The most a box shows: a line of up to twice that (a word that cannot wrap,
// such as a path), and a few dozen lines, fewer on a low screen.
constexpr int kBoxMaxLineLength = 2 * kBoxLineWidth;
constexpr int kBoxMinLineLength = kBoxLineWidth / 4;
constexpr int kBoxMaxLines = 30;

// Set once the program is ending on a signal: boxes go to the log instead.
std::atomic<bool> gLogOnly{false};

// What one call of MSG needs; shared, so that it outlives a call that does not wait.
struct TMsgRecord {
    QString Text;
    QString Caption;
    unsigned Flags = 0;
    std::atomic<int> res{0};
};

QMessageBox::StandardButtons buttonsOf(unsigned flags) {
    switch (flags & kButtonMask) {
    case platform::MB_OKCANCEL:
        return QMessageBox::Ok | QMessageBox::Cancel;
    case kAbortRetryIgnore:
        return QMessageBox::Abort | QMessageBox::Retry | QMessageBox::Ignore;
    case platform::MB_YESNOCANCEL:
        return QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
    case platform::MB_YESNO:
        return QMessageBox::Yes | QMessageBox::No;
    case kRetryCancel:
        return QMessageBox::Retry | QMessageBox::Cancel;
    default:
        return QMessageBox::Ok;
    }
}

QMessageBox::Icon iconOf(unsigned flags) {
    switch (flags & kIconMask) {
    case platform::MB_ICONERROR:
        return QMessageBox::Critical;
    case platform::MB_ICONQUESTION:
        return QMessageBox::Question;
    case platform::MB_ICONWARNING:
        return QMessageBox::Warning;
    case platform::MB_ICONINFORMATION:
        return QMessageBox::Information;
    default:
        return QMessageBox::NoIcon;
    }
}

int answerOf(QMessageBox::StandardButton button) {
    switch (button) {
    case QMessageBox::Ok:
        return platform::IDOK;
    case QMessageBox::Cancel:
        return platform::IDCANCEL;
    case QMessageBox::Abort:
        return kIdAbort;
    case QMessageBox::Retry:
        return kIdRetry;
    case QMessageBox::Ignore:
        return kIdIgnore;
    case QMessageBox::Yes:
        return platform::IDYES;
    case QMessageBox::No:
        return platform::IDNO;
    default:
        return 0;
    }
}

int LogMsg(const TMsgRecord& record) {
    return platform::LogMessageBox(record.Text.toStdString(), record.Caption.toStdString(),
                                   record.Flags);
}

// True when the label that shows the box's text has a line it cannot fit:
// one that does not wrap (a long word with no place to break it, such as a
// run of digits) runs out of sight at the box's edge.
bool LinesOverflow(QMessageBox& box) {
    box.layout()->activate();
    for (const QLabel* label : box.findChildren<QLabel*>()) {
        if (label->text() != box.text())
            continue;
        const int width = label->contentsRect().width();
        QTextOption option;
        option.setWrapMode(label->wordWrap() ? QTextOption::WordWrap : QTextOption::NoWrap);
        // Laid out as the label lays it out: wrapped where it may wrap.
        for (const QString& paragraph : label->text().split(u'\n')) {
            QTextLayout layout(paragraph, label->font());
            layout.setTextOption(option);
            layout.beginLayout();
            bool overflows = false;
            for (QTextLine line = layout.createLine(); line.isValid() && !overflows;
                 line = layout.createLine()) {
                line.setLineWidth(width);
                overflows = line.naturalTextWidth() > width;
            }
            layout.endLayout();
            if (overflows)
                return true;
        }
    }
    return false;
}

// Shows box with as much of Text as fits the screen: cut to the lines that
// half the screen's height holds (kBoxMaxLines at most); should a line still
// not fit the box or the box with its window frame not fit the screen's
// width, the lines are made shorter (wrapped and cut at half
// the length, down to kBoxMinLineLength), and should the box be too tall, it loses a line at a
// time; a box so shortened is placed in the middle of the screen again.
void ShowWithinScreen(QMessageBox& box, const QString& Text) {
    // The screen that QMessageBox sizes itself for.
    const QScreen* screen = QGuiApplication::screenAt(QCursor::pos());
    if (screen == nullptr)
        screen = QGuiApplication::primaryScreen();
    const QRect available = screen != nullptr ? screen->availableGeometry() : QRect();
    const QFontMetrics metrics = box.fontMetrics();
    int lines =
        std::clamp(available.height() / 2 / std::max(1, metrics.lineSpacing()), 1, kBoxMaxLines);
    int lineLength = kBoxMaxLineLength;
    const auto setText = [&] {
        box.setText(CutMessageText(Text, std::min(kBoxLineWidth, lineLength), lineLength, lines));
    };
    setText();
    box.show();
    if (available.isEmpty())
        return;
    // The window's frame, and room for a title bar where the window manager
    // has not framed the window yet.
    const QMargins frame =
        box.windowHandle() != nullptr ? box.windowHandle()->frameMargins() : QMargins();
    const int frameWidth = frame.left() + frame.right();
    const int frameHeight = std::max(frame.top() + frame.bottom(), 2 * metrics.height());
    bool shortened = false;
    for (;;) {
        if ((box.width() + frameWidth > available.width() || LinesOverflow(box)) &&
            lineLength > kBoxMinLineLength)
            lineLength /= 2;
        else if (box.height() + frameHeight > available.height() && lines > 1)
            --lines;
        else
            break;
        setText();
        shortened = true;
    }
    if (shortened)
        box.move(available.center() - box.rect().center());
    box.raise();
    box.activateWindow();
}

// Shows the box on the main thread and returns the answer.
int ShowMsgBox(const TMsgRecord& record) {
    if (gLogOnly.load())
        return LogMsg(record);
    if (qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr) {
        // No window system (yet or any more): the message still reaches the operator's log.
        std::fprintf(stderr, "%s: %s\n", qUtf8Printable(record.Caption),
                     qUtf8Printable(record.Text));
        return 0;
    }
    if ((record.Flags & platform::MB_MODELESS) != 0) {
        // Lives until the operator closes it; nothing waits for that.
        auto* box = new QMessageBox(iconOf(record.Flags), record.Caption, QString(),
                                    buttonsOf(record.Flags));
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->setWindowModality(Qt::NonModal);
        box->setWindowFlag(Qt::WindowStaysOnTopHint, true);
        ShowWithinScreen(*box, record.Text);
        return platform::IDOK;
    }
    QMessageBox box(iconOf(record.Flags), record.Caption, QString(), buttonsOf(record.Flags));
    box.setWindowModality(Qt::ApplicationModal);
    box.setWindowFlag(Qt::WindowStaysOnTopHint, true);
    ShowWithinScreen(box, record.Text);
    box.exec();
    return answerOf(box.standardButton(box.clickedButton()));
}

// Eats the show events of the object it filters.
class TShowEventBlocker : public QObject {
public:
    bool eventFilter(QObject*, QEvent* event) override { return event->type() == QEvent::Show; }
};

// "ttyS10" after "ttyS2": names compare by their stem, then by the number at their end.
bool naturalLess(const QString& a, const QString& b) {
    const auto split = [](const QString& name) {
        qsizetype digits = name.size();
        while (digits > 0 && name[digits - 1].isDigit())
            --digits;
        return std::pair(name.left(digits), name.mid(digits).toULongLong());
    };
    return split(a) < split(b);
}

} // namespace

int MSG(const QString& Text, const QString& Caption, unsigned Flags, bool Wait) {
    auto record = std::make_shared<TMsgRecord>();
    record->Text = Text;
    record->Caption = Caption;
    record->Flags =
        Flags | platform::MB_SYSTEMMODAL | platform::MB_SETFOREGROUND | platform::MB_TOPMOST;
    if (gLogOnly.load())
        return LogMsg(*record);
    if (platform::IsMainThread())
        return ShowMsgBox(*record);
    const auto show = [record] { record->res = ShowMsgBox(*record); };
    if ((Flags & platform::MB_MODELESS) != 0) {
        platform::TThread::Queue(show);
        return platform::IDOK;
    }
    if (!Wait) {
        platform::TThread::Queue(show);
        return 0;
    }
    platform::TThread::Synchronize(show);
    return record->res;
}

void SetMsgLogOnly(bool Value) {
    gLogOnly.store(Value);
}

QString WrapMessageText(const QString& Text, int Width) {
    QStringList lines;
    for (QString line : Text.split(u'\n')) {
        while (line.size() > Width) {
            qsizetype cut = line.lastIndexOf(u' ', Width);
            if (cut <= 0)
                cut = line.indexOf(u' ', Width);
            if (cut <= 0)
                break;
            lines.append(line.left(cut));
            line = line.mid(cut + 1);
        }
        lines.append(line);
    }
    return lines.join(u'\n');
}

QString CutMessageText(const QString& Text, int Width, int MaxLineLength, int MaxLines) {
    MaxLines = std::max(MaxLines, 1);
    const QString ellipsis(QChar(0x2026));
    // Text cut to Length characters and marked, never between the halves of a
    // surrogate pair.
    const auto cut = [&](const QString& text, qsizetype length) {
        if (length > 0 && text[length - 1].isHighSurrogate())
            --length;
        return text.left(length) + ellipsis;
    };
    // No more of the text than its lines can show is wrapped at all.
    const qsizetype most = qsizetype(MaxLineLength + 1) * MaxLines;
    QStringList lines =
        WrapMessageText(Text.size() > most ? cut(Text, most) : Text, Width).split(u'\n');
    for (QString& line : lines)
        if (line.size() > MaxLineLength)
            line = cut(line, MaxLineLength - 1);
    if (lines.size() > MaxLines) {
        lines.resize(MaxLines - 1);
        lines.append(ellipsis);
    }
    return lines.join(u'\n');
}

QSocketNotifier* InstallSynchronizeNotifier(QCoreApplication& app) {
    auto* notifier =
        new QSocketNotifier(platform::TThread::SyncEvent(), QSocketNotifier::Read, &app);
    QObject::connect(notifier, &QSocketNotifier::activated, notifier,
                     [] { platform::TThread::CheckSynchronize(); });
    return notifier;
}

void InstallWaitTurns() {
    platform::SetEventLoopTurn([] {
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents |
                                        QEventLoop::ExcludeSocketNotifiers);
    });
}

void InstallMsgAsMessageBoxHandler() {
    platform::SetMessageBoxHandler(
        [](const std::string& text, const std::string& caption, unsigned flags) {
            return MSG(QString::fromStdString(text), QString::fromStdString(caption), flags, true);
        });
}

void SetFormStyleKeep(QWidget& Form, TFormStyle Style) {
    const bool onTop = Style == fsStayOnTop;
    if (Form.windowFlags().testFlag(Qt::WindowStaysOnTopHint) == onTop)
        return;
    // Changing the flags hides a visible window; showing it again must not
    // count as the form being shown.
    TShowEventBlocker blocker;
    Form.installEventFilter(&blocker);
    const bool visible = Form.isVisible();
    Form.setWindowFlag(Qt::WindowStaysOnTopHint, onTop);
    if (visible)
        Form.show();
    Form.removeEventFilter(&blocker);
}

void ToggleStayOnTop(QWidget& Form, QAction& Item) {
    Item.setCheckable(true);
    Item.setChecked(!Item.isChecked());
    const bool checked = Item.isChecked();
    SetFormStyleKeep(Form, checked ? fsStayOnTop : fsNormal);
    for (const char* name : {"OntopMenu", "OntopMenuCaptionPanel"}) {
        if (auto* action = Form.findChild<QAction*>(QString::fromLatin1(name))) {
            action->setCheckable(true);
            action->setChecked(checked);
        }
    }
}

QStringList SerialPortNames(const QString& TtyClassFolder) {
    const QDir folder(TtyClassFolder);
    QStringList names;
    for (const QString& name :
         folder.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
        const QString entry = folder.filePath(name);
        if (!QFileInfo::exists(entry + QStringLiteral("/device/driver")))
            continue;
        if (name.startsWith(QStringLiteral("ttyS"))) {
            // Every 8250 port the kernel reserves is listed; type 0 marks one without a UART.
            QFile type(entry + QStringLiteral("/type"));
            bool known = false;
            if (type.open(QIODevice::ReadOnly))
                known = QString::fromLatin1(type.readAll()).trimmed().toInt() != 0;
            if (!known)
                continue;
        }
        names.append(name);
    }
    std::sort(names.begin(), names.end(), naturalLess);
    return names;
}

QStringList StableSerialPortNames(const QString& ByIdFolder) {
    const QDir folder(ByIdFolder);
    QStringList paths;
    for (const QString& name :
         folder.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot, QDir::Name)) {
        const QString path = folder.absoluteFilePath(name);
        // A link left behind by an adapter since unplugged leads nowhere.
        if (QFileInfo::exists(path))
            paths.append(path);
    }
    return paths;
}

void FillComPortList(QStringList& Strings, bool FromSystem) {
    Strings.clear();
    if (FromSystem) {
        Strings = SerialPortNames(QStringLiteral("/sys/class/tty")) +
                  StableSerialPortNames(QStringLiteral("/dev/serial/by-id"));
        return;
    }
    for (int i = 0; i < 30; ++i)
        Strings.append(QStringLiteral("ttyS%1").arg(i));
}

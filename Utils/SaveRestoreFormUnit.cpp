#include "Utils/SaveRestoreFormUnit.h"

#include "Utils/FormStateKeys.h"
#include "Utils/MoxIniFile.h"
#include "platform/MessageBox.h"

#include <QAction>
#include <QGuiApplication>
#include <QLayout>
#include <QMenu>
#include <QScreen>
#include <QWidget>
#include <algorithm>

namespace {

// How much of a form stays on its screen at least, to be grabbed and moved.
constexpr int kGrip = 20;

constexpr unsigned kErrorFlags = platform::MB_ICONERROR | platform::MB_SYSTEMMODAL |
                                 platform::MB_SETFOREGROUND | platform::MB_TOPMOST;

void ShowError(const QString& Text) {
    platform::MessageBox(Text.toStdString(), "Error!", kErrorFlags);
}

// Runs one step of restoring; a failure is shown and the next step follows.
template <typename Step> void RestoreStep(const char* Failure, Step&& step) {
    try {
        step();
    } catch (...) {
        ShowError(QString::fromLatin1(Failure));
    }
}

// The pixels from one edge up to the other along one axis, the far one
// excluded; a negative length reaches back from At, as a QRect's does.
struct Span {
    qint64 From;
    qint64 To;
};

Span SpanOf(int At, int Length) {
    const qint64 End = qint64(At) + Length;
    return {std::min<qint64>(At, End), std::max<qint64>(At, End)};
}

// How many pixels two spans share.
qint64 Overlap(Span A, Span B) {
    return std::max<qint64>(0, std::min(A.To, B.To) - std::max(A.From, B.From));
}

// A dialog or a tool window keeps its designed size.
bool HasFixedFrame(const QWidget& Form) {
    const Vcl::TFormBorderStyle style = FormBorderStyle(Form);
    return style == Vcl::TFormBorderStyle::bsDialog || style == Vcl::TFormBorderStyle::bsToolWindow;
}

bool SizesItself(const QWidget& Form) {
    return Form.layout() != nullptr && Form.layout()->sizeConstraint() == QLayout::SetFixedSize;
}

// The popup menu of the form named "MainPopupMenu" (any letter case).
QMenu* MainPopupMenu(const QWidget& Form) {
    for (QMenu* menu : Form.findChildren<QMenu*>())
        if (menu->objectName().compare(QStringLiteral("MainPopupMenu"), Qt::CaseInsensitive) == 0)
            return menu;
    return nullptr;
}

void InsertOnTopItem(QWidget& Form, QMenu& Menu, const TOnTopClick& OnTopClick) {
    auto* item = new QAction(QStringLiteral("Stay on top"), &Form);
    item->setObjectName(QStringLiteral("OntopMenu"));
    QObject::connect(item, &QAction::triggered, item, [item, OnTopClick] { OnTopClick(*item); });
    Menu.insertAction(Menu.actions().value(0), item);

    auto* separator = new QAction(&Menu);
    separator->setSeparator(true);
    Menu.insertAction(Menu.actions().value(1), separator);
}

} // namespace

Vcl::TWindowState FormWindowState(const QWidget& Form) {
    const Qt::WindowStates state = Form.windowState();
    if (state.testFlag(Qt::WindowMinimized))
        return Vcl::wsMinimized;
    if (state.testFlag(Qt::WindowMaximized) || state.testFlag(Qt::WindowFullScreen))
        return Vcl::wsMaximized;
    return Vcl::wsNormal;
}

Vcl::TFormStyle FormStyleOf(const QWidget& Form) {
    return Form.windowFlags().testFlag(Qt::WindowStaysOnTopHint) ? Vcl::TFormStyle::fsStayOnTop
                                                                 : Vcl::TFormStyle::fsNormal;
}

Vcl::TFormBorderStyle FormBorderStyle(const QWidget& Form) {
    const QVariant value = Form.property("BorderStyle");
    if (value.metaType() == QMetaType::fromType<Vcl::TFormBorderStyle>())
        return value.value<Vcl::TFormBorderStyle>();
    return Vcl::TFormBorderStyle::bsSizeable;
}

void SaveRestoreForm(QWidget* Form, TMoxIniFile& Store, std::uint8_t Mode, const QStringList& Paths,
                     const TOnTopClick& OnTopClick) {
    if (Form == nullptr)
        return;
    switch (Mode) {
    case 0:
        // A Qt form is shown where it is placed: there is no monitor to pick
        // before the position below is applied.
        if (!Paths.isEmpty())
            RestoreStep("CreateForm: Can not RestoreCompProp",
                        [&] { Store.RestoreCompProp(Form, Paths); });
        RestoreStep("CreateForm: Can not RestoreFormPos",
                    [&] { RestoreFormPos(*Form, Store, OnTopClick); });
        break;
    case 1:
        try {
            SaveFormPos(*Form, Store);
            if (!Paths.isEmpty())
                Store.SaveCompProp(Form, Paths);
        } catch (...) {
            ShowError(QStringLiteral("Error Destroy ") + Form->objectName());
        }
        break;
    default:
        break;
    }
}

void SaveFormPos(const QWidget& Form, TMoxIniFile& Store) {
    const QString section = Form.objectName();
    Store.WriteInteger(section, FormLeftKey.toString(), Form.x());
    Store.WriteInteger(section, FormTopKey.toString(), Form.y());
    Store.WriteInteger(section, FormWindowStateKey.toString(), FormWindowState(Form));
    if (!HasFixedFrame(Form)) {
        Store.WriteInteger(section, FormWidthKey.toString(), Form.width());
        Store.WriteInteger(section, FormHeightKey.toString(), Form.height());
    }
    Store.WriteInteger(section, FormStyleKey.toString(), static_cast<int>(FormStyleOf(Form)));
}

void RestoreFormPos(QWidget& Form, const TMoxIniFile& Store, const TOnTopClick& OnTopClick) {
    Form.setWindowState(Form.windowState() &
                        ~(Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen));

    const QString section = Form.objectName();
    const int left = Store.ReadInteger(section, FormLeftKey.toString(), 0, true);
    const int top = Store.ReadInteger(section, FormTopKey.toString(), 0, true);
    QSize size = Form.size();
    if (!HasFixedFrame(Form) && !SizesItself(Form)) {
        size.setWidth(Store.ReadInteger(section, FormWidthKey.toString(), Form.width(), true));
        size.setHeight(Store.ReadInteger(section, FormHeightKey.toString(), Form.height(), true));
    }
    const QRect place = UsablePlace(Form, QPoint(left, top), size);
    Form.resize(place.size());
    Form.move(place.topLeft());

    if (OnTopClick)
        if (QMenu* menu = MainPopupMenu(Form))
            InsertOnTopItem(Form, *menu, OnTopClick);
}

QRect UsablePlace(const QWidget& Form, QPoint WantedAt, QSize WantedSize) {
    // Stored by hand, position and size may be anything an int holds: every
    // sum of them is taken in 64 bits.
    const Span across = SpanOf(WantedAt.x(), WantedSize.width());
    const Span down = SpanOf(WantedAt.y(), WantedSize.height());
    const QList<QScreen*> screens = QGuiApplication::screens();
    // The screen the form stands on most, else (on none at all: saved on a
    // monitor since removed, say) the primary one.
    const QScreen* on = QGuiApplication::primaryScreen();
    qint64 most = 0;
    for (const QScreen* screen : screens) {
        const QRect geometry = screen->geometry();
        const qint64 area = Overlap(across, SpanOf(geometry.x(), geometry.width())) *
                            Overlap(down, SpanOf(geometry.y(), geometry.height()));
        if (area > most) {
            most = area;
            on = screen;
        }
    }
    // Without a screen there is nothing to measure the stored place against.
    if (on == nullptr)
        return Form.geometry();
    const QRect screen = on->geometry();

    // A size that is no size at all keeps the designed one; any other is at
    // least the form's minimum (its layout's minimum it gets when shown) and
    // at most the screen.
    QSize size = WantedSize;
    if (size.width() <= 0)
        size.setWidth(Form.width());
    if (size.height() <= 0)
        size.setHeight(Form.height());
    size = size.expandedTo(Form.minimumSize()).boundedTo(screen.size());

    // At or beyond the right or bottom edge, so that too little of it shows
    // to be grabbed: back against that edge. So far off the left edge that
    // too little shows: back against it. Above the top edge, where its title
    // bar could not be grabbed: down to the top. So the place ends up within
    // a screen's width or height of the screen, where an int holds it.
    const qint64 right = qint64(screen.x()) + screen.width();
    const qint64 bottom = qint64(screen.y()) + screen.height();
    qint64 left = WantedAt.x();
    qint64 top = WantedAt.y();
    if (left >= right - kGrip)
        left = std::max<qint64>(screen.left(), right - size.width());
    if (top >= bottom - kGrip)
        top = std::max<qint64>(screen.top(), bottom - size.height());
    if (left + size.width() < qint64(screen.left()) + kGrip)
        left = screen.left();
    top = std::max<qint64>(top, screen.top());
    return {QPoint(static_cast<int>(left), static_cast<int>(top)), size};
}

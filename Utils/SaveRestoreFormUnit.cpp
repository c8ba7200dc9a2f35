#include "Utils/SaveRestoreFormUnit.h"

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
    Store.WriteInteger(section, QStringLiteral("Left"), Form.x());
    Store.WriteInteger(section, QStringLiteral("Top"), Form.y());
    Store.WriteInteger(section, QStringLiteral("State"), FormWindowState(Form));
    if (!HasFixedFrame(Form)) {
        Store.WriteInteger(section, QStringLiteral("Width"), Form.width());
        Store.WriteInteger(section, QStringLiteral("Height"), Form.height());
    }
    Store.WriteInteger(section, QStringLiteral("FormStyle"), static_cast<int>(FormStyleOf(Form)));
}

void RestoreFormPos(QWidget& Form, const TMoxIniFile& Store, const TOnTopClick& OnTopClick) {
    Form.setWindowState(Form.windowState() &
                        ~(Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen));

    const QString section = Form.objectName();
    int left = Store.ReadInteger(section, QStringLiteral("Left"), 0, true);
    int top = Store.ReadInteger(section, QStringLiteral("Top"), 0, true);
    if (!HasFixedFrame(Form) && !SizesItself(Form)) {
        const int width = Store.ReadInteger(section, QStringLiteral("Width"), Form.width(), true);
        const int height =
            Store.ReadInteger(section, QStringLiteral("Height"), Form.height(), true);
        Form.resize(width, height);
    }

    // A form left beyond the right or bottom edge of the only screen (one
    // that has since become smaller, say) comes back onto it.
    const QList<QScreen*> screens = QGuiApplication::screens();
    if (screens.size() == 1) {
        const QRect screen = screens.front()->geometry();
        const QSize frame = Form.frameGeometry().size();
        if (left >= screen.width() - 20)
            left = std::max(0, screen.width() - frame.width());
        if (top >= screen.height() - 20)
            top = std::max(0, screen.height() - frame.height());
    }
    // A form that would stand on no screen at all (saved off the left or top
    // edge, or on a monitor since removed) could never be reached: it comes
    // back onto the primary screen.
    const QRect wanted(QPoint(left, top), Form.frameGeometry().size());
    const bool visible = std::any_of(screens.begin(), screens.end(), [&](const QScreen* s) {
        return s->geometry().intersects(wanted);
    });
    if (!visible && !screens.isEmpty()) {
        const QRect primary = QGuiApplication::primaryScreen()->geometry();
        left = std::max(primary.left(), std::min(left, primary.right() + 1 - wanted.width()));
        top = std::max(primary.top(), std::min(top, primary.bottom() + 1 - wanted.height()));
    }
    Form.move(left, top);

    if (OnTopClick)
        if (QMenu* menu = MainPopupMenu(Form))
            InsertOnTopItem(Form, *menu, OnTopClick);
}

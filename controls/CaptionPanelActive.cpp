// An active caption panel: the toolbar copy of the form's menu bar, the hidden
// title bar, and the hooks through which the panel works as the form's
// caption (activation colours, moving, maximising, the menus).
#include "controls/CaptionPanelMox.h"

#include "Utils/SaveRestoreFormUnit.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QLayout>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QToolBar>
#include <QToolButton>
#include <QWindow>

namespace {

using Item = TColorButtonCollectionItem;

// The narrowest a form may become while its panel is its caption.
constexpr int kMinFormWidth = 120;

// The hints of a title bar, which a hidden caption leaves out.
constexpr Qt::WindowFlags kCaptionHints = Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                                          Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint |
                                          Qt::WindowContextHelpButtonHint;

// The form's menu bar: its first child menu bar that is not hidden.
QMenuBar* FormMenuBar(const QWidget& Form) {
    // Only direct children count. A bar that CopyMainMenu has hidden is skipped.
    for (QMenuBar* Bar : Form.findChildren<QMenuBar*>(QString(), Qt::FindDirectChildrenOnly))
        if (!Bar->isHidden())
            return Bar;
    return nullptr;
}

// A menu bar item's name: the action's, else its drop-down menu's.
QString MenuItemName(const QAction& TopItem) {
    if (TopItem.objectName().isEmpty() && TopItem.menu() != nullptr)
        return TopItem.menu()->objectName();
    return TopItem.objectName();
}

// Moves every action, in order, from one widget's action list to the other's. The action objects
// stay where they are; only the lists change.
void MoveActions(QWidget& From, QWidget& To) {
    for (QAction* Action : From.actions()) {
        From.removeAction(Action);
        To.addAction(Action);
    }
}

} // namespace

// Repeating the current value does nothing. Visibility follows Value even without a form. With a
// form, switching on docks the panel at the top, puts a toolbar in place of the menu bar and then
// hooks. Switching off undoes these in reverse, so the menu bar is shown again before
// UnhookWindows has the layout work out the form's minimum.
void TCaptionPanelMox::SetActive(bool Value) {
    if (Value == FActive)
        return;
    FActive = Value;
    setVisible(Value);
    if (FForm == nullptr)
        return;
    if (Value) {
        SetTop(0);
        SetAlign(alTop);
        if (QMenuBar* Menu = FormMenuBar(*FForm))
            CopyMainMenu(*Menu);
        ActivateHooks();
    } else {
        RestoreMainMenu();
        DeactivateHooks();
        SetAlign(alNone);
    }
}

// The value is kept at all times but reaches the form only while active. Otherwise ActivateHooks
// applies it at the next switch on.
void TCaptionPanelMox::SetHideWindowCaption(bool Value) {
    FHideWindowCaption = Value;
    if (FActive)
        HideOwnerCaption(Value);
}

void TCaptionPanelMox::CopyMainMenu(QMenuBar& Menu) {
    // The menu bar is hidden, not removed, and FMainMenu remembers it for RestoreMainMenu and
    // ReInitMainMenu.
    FMainMenu = &Menu;
    Menu.hide();
    auto* Bar = new QToolBar(FForm);
    Bar->setObjectName(UniqueChildName(*FForm, QStringLiteral("ToolBarMainMenu")));
    Bar->setMovable(false);
    Bar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    FToolBarMainMenu = Bar;

    // One tool button per menu bar item, in order; an item's sub-items move
    // into the drop-down menu of its button until the panel is switched off.
    FreeButtonsPopupMenus();
    for (QAction* TopItem : Menu.actions()) {
        auto* Button = new QToolButton(Bar);
        Button->setObjectName(
            UniqueChildName(*Bar, MenuItemName(*TopItem) + QStringLiteral("_Button")));
        Button->setText(TopItem->text());
        Button->setEnabled(TopItem->isEnabled());
        Button->setAutoRaise(true);
        Button->setToolButtonStyle(Qt::ToolButtonTextOnly);
        std::unique_ptr<QMenu> Popup;
        QMenu* SubItems = TopItem->menu();
        // An item whose menu has no actions counts as plain: its button triggers the action
        // itself.
        if (SubItems != nullptr && !SubItems->actions().isEmpty()) {
            // The popup has no Qt parent, and setMenu does not take ownership of it. The
            // unique_ptr kept in FButtonsPopupMenu owns it, and it is null for plain items.
            Popup = std::make_unique<QMenu>();
            MoveActions(*SubItems, *Popup);
            Button->setMenu(Popup.get());
            Button->setPopupMode(QToolButton::InstantPopup);
        } else {
            connect(Button, &QToolButton::clicked, TopItem, &QAction::trigger);
        }
        Bar->addWidget(Button);
        FToolBarItems.emplace_back(TopItem);
        FToolButtons.emplace_back(Button);
        FButtonsPopupMenu.push_back(std::move(Popup));
    }
    Bar->show();
    AlignStrips();
}

void TCaptionPanelMox::RestoreMainMenu() {
    // Each popup's sub-items go back into the menu of the item at the same index, where that item
    // and its menu still exist.
    for (std::size_t I = 0; I < FButtonsPopupMenu.size(); ++I) {
        QMenu* Popup = FButtonsPopupMenu[I].get();
        QAction* TopItem = FToolBarItems[I];
        if (Popup != nullptr && TopItem != nullptr && TopItem->menu() != nullptr)
            MoveActions(*Popup, *TopItem->menu());
    }
    if (FMainMenu != nullptr)
        FMainMenu->show();
    FMainMenu = nullptr;
    // Deleting the toolbar deletes the tool buttons it parents before FreeButtonsPopupMenus frees
    // the popups they show. Deleting null does nothing when no toolbar was made.
    delete FToolBarMainMenu.data();
    FreeButtonsPopupMenus();
    AlignStrips();
}

void TCaptionPanelMox::FreeButtonsPopupMenus() {
    FButtonsPopupMenu.clear();
    FToolBarItems.clear();
    FToolButtons.clear();
}

void TCaptionPanelMox::ReInitMainMenu() {
    if (FToolBarMainMenu == nullptr || FMainMenu == nullptr)
        return;
    const QList<QAction*> TopItems = FMainMenu->actions();
    // Pairs buttons and menu bar items by position and stops at the shorter list. Sub-items and
    // the set of buttons are not rebuilt.
    for (std::size_t I = 0; I < FToolButtons.size() && I < std::size_t(TopItems.size()); ++I) {
        if (QToolButton* Button = FToolButtons[I]) {
            Button->setText(TopItems[static_cast<qsizetype>(I)]->text());
            Button->setEnabled(TopItems[static_cast<qsizetype>(I)]->isEnabled());
        }
    }
}

void TCaptionPanelMox::HideOwnerCaption(bool Hide) {
    // Asking for the state already in force does nothing, so a second hide cannot overwrite the
    // saved flags.
    if (FForm == nullptr || Hide == FCaptionHidden)
        return;
    Qt::WindowFlags Flags = FForm->windowFlags();
    if (Hide) {
        // Saves the title-bar hints and CustomizeWindowHint as they were. Showing again clears
        // CustomizeWindowHint and puts the saved bits back, so a form that had CustomizeWindowHint
        // before keeps it.
        FRemovedCaptionFlags = Flags & (kCaptionHints | Qt::CustomizeWindowHint);
        Flags = (Flags & ~kCaptionHints) | Qt::CustomizeWindowHint;
    } else {
        Flags = (Flags & ~Qt::CustomizeWindowHint) | FRemovedCaptionFlags;
    }
    FCaptionHidden = Hide;
    // New flags hide a visible window.
    const bool Shown = FForm->isVisible();
    FForm->setWindowFlags(Flags);
    if (Shown)
        FForm->show();
}

void TCaptionPanelMox::ActivateHooks() {
    HookWindows();
    HideOwnerCaption(FHideWindowCaption);
}

void TCaptionPanelMox::DeactivateHooks() {
    UnhookWindows();
    HideOwnerCaption(false);
}

void TCaptionPanelMox::HookWindows() {
    // FHooked is only set with a form present, and UnhookWindows relies on that when it uses FForm
    // unchecked.
    if (FForm == nullptr || FHooked)
        return;
    FHooked = true;
    // What the form's layout makes its minimum, worked out first, tells the
    // minimum the form set itself from the one its layout gave it.
    if (QLayout* Layout = FForm->layout()) {
        Layout->activate();
        FLayoutMinimumSize = Layout->totalMinimumSize();
    }
    FSavedMinimumSize = FForm->minimumSize();
    // A form with no minimum of its own and a panel 24 high gets 120 × 24.
    FForm->setMinimumSize(FSavedMinimumSize.expandedTo(QSize(kMinFormWidth, height())));
    // Activation events only report changes, so the starting state is read here.
    FWndActivate = FForm->isActiveWindow();
    update();
}

void TCaptionPanelMox::UnhookWindows() {
    if (!FHooked)
        return;
    FHooked = false;
    FDragOffset.reset();
    FPressPos.reset();
    if (QLayout* Layout = FForm->layout()) {
        // A minimum the form set itself comes back; where it had the layout's,
        // the layout works it out again.
        const auto Own = [](int Saved, int FromLayout) { return Saved == FromLayout ? 0 : Saved; };
        // With a layout minimum of 300 × 200 and a saved one of 400 × 200, the form gets 400 × 0.
        FForm->setMinimumSize(Own(FSavedMinimumSize.width(), FLayoutMinimumSize.width()),
                              Own(FSavedMinimumSize.height(), FLayoutMinimumSize.height()));
        Layout->activate();
    } else {
        FForm->setMinimumSize(FSavedMinimumSize);
    }
}

// Activation changes FWndActivate for the next paint. An icon change can move the buttons, since
// ArangeButtons makes room for the icon.
void TCaptionPanelMox::FormEvent(QEvent& Event) {
    switch (Event.type()) {
    case QEvent::WindowActivate:
        FWndActivate = true;
        update();
        break;
    case QEvent::WindowDeactivate:
        FWndActivate = false;
        update();
        break;
    case QEvent::WindowIconChange:
        ArangeButtons();
        update();
        break;
    case QEvent::Resize:
    case QEvent::WindowStateChange:
    case QEvent::WindowTitleChange:
        update();
        break;
    default:
        break;
    }
}

bool TCaptionPanelMox::OnIcon(const QPoint& Pos) const {
    return FIconRect.contains(Pos);
}

void TCaptionPanelMox::mousePressEvent(QMouseEvent* event) {
    // Only a hooked panel takes left presses, and a press on the icon starts no move.
    if (!FHooked || event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    const QPoint Pos = event->position().toPoint();
    if (OnIcon(Pos)) {
        ShowSystemMenu(Pos);
        return;
    }
    // The form moves once the pointer leaves the press point, so that a
    // double click still reaches the panel.
    FPressPos = event->globalPosition().toPoint();
}

void TCaptionPanelMox::mouseMoveEvent(QMouseEvent* event) {
    const QPoint Global = event->globalPosition().toPoint();
    // A manual drag in progress: the form follows the pointer at the offset taken when the drag
    // began.
    if (FDragOffset) {
        FForm->move(Global - *FDragOffset);
        return;
    }
    // With a drag distance of 10, moving from (100, 100) to (104, 103) is 7 and stays a press.
    if (!FPressPos || !(event->buttons() & Qt::LeftButton) ||
        (Global - *FPressPos).manhattanLength() < QApplication::startDragDistance()) {
        QWidget::mouseMoveEvent(event);
        return;
    }
    // The window system's own move where it has one, else by hand.
    const QPoint Press = *FPressPos;
    // The press is used up, so each press starts at most one move.
    FPressPos.reset();
    QWindow* Window = FForm->windowHandle();
    if (Window == nullptr || !Window->startSystemMove()) {
        // A form at (50, 40) pressed at (300, 60) gives offset (250, 20). The pointer at (310, 70)
        // then puts the form at (60, 50).
        FDragOffset = Press - FForm->pos();
        FForm->move(Global - *FDragOffset);
    }
}

void TCaptionPanelMox::mouseReleaseEvent(QMouseEvent* event) {
    FPressPos.reset();
    // A release that ends a manual drag goes no further. OnClick needs an unhooked panel, the left
    // button and a release inside it.
    if (FDragOffset) {
        FDragOffset.reset();
        return;
    }
    if (!FHooked && event->button() == Qt::LeftButton &&
        rect().contains(event->position().toPoint()) && FOnClick)
        FOnClick(this);
    QWidget::mouseReleaseEvent(event);
}

void TCaptionPanelMox::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QWidget::mouseDoubleClickEvent(event);
        return;
    }
    if (!FHooked) {
        if (FOnDblClick)
            FOnDblClick(this);
        return;
    }
    // Dropping the pending press keeps the second click from starting a move.
    FPressPos.reset();
    if (FIcon != icoNone && FormHasIcon() && OnIcon(event->position().toPoint()))
        WndSysCommand(Item::wscClose);
    else
        ToggleMaximized();
}

void TCaptionPanelMox::contextMenuEvent(QContextMenuEvent* event) {
    // Ignoring passes the event on to the parent.
    if (FPopupMenu == nullptr || (FForm != nullptr && FForm->isMinimized())) {
        event->ignore();
        return;
    }
    FPopupMenu->popup(event->globalPos());
}

void TCaptionPanelMox::ShowSystemMenu(const QPoint& Pos) {
    // Built on first use, with each action holding its command in its data. The actions are
    // enabled anew on each showing; Close, which no case touches, stays enabled.
    if (FSystemMenu == nullptr) {
        FSystemMenu = std::make_unique<QMenu>();
        FSystemMenu->setObjectName(QStringLiteral("SystemMenu"));
        const std::pair<TWndSysCommand, const char*> Commands[] = {{Item::wscRestore, "Restore"},
                                                                   {Item::wscSize, "Size"},
                                                                   {Item::wscMinimized, "Minimize"},
                                                                   {Item::wscMaximized, "Maximize"},
                                                                   {Item::wscClose, "Close"}};
        for (const auto& [Command, Text] : Commands) {
            if (Command == Item::wscClose)
                FSystemMenu->addSeparator();
            QAction* Action = FSystemMenu->addAction(QString::fromLatin1(Text));
            Action->setData(static_cast<int>(Command));
            connect(Action, &QAction::triggered, this, [this, C = Command] { WndSysCommand(C); });
        }
    }
    const Vcl::TWindowState State = FormWindowState(*FForm);
    for (QAction* Action : FSystemMenu->actions()) {
        if (Action->isSeparator())
            continue;
        switch (Action->data().toInt()) {
        case Item::wscRestore:
            Action->setEnabled(State != Vcl::wsNormal);
            break;
        case Item::wscSize:
            Action->setEnabled(State == Vcl::wsNormal);
            break;
        case Item::wscMinimized:
            Action->setEnabled(State != Vcl::wsMinimized);
            break;
        case Item::wscMaximized:
            Action->setEnabled(State != Vcl::wsMaximized);
            break;
        default:
            break;
        }
    }
    // Below the panel, at the press.
    FSystemMenu->popup(mapToGlobal(QPoint(Pos.x(), height())));
}

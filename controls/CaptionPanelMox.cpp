/*
 * The panel's properties, its lifecycle and alignment, and the form base class's window setters.
 * The constructor makes the owner form the panel's parent, filters the form's events and listens
 * for its destruction. Most setters store the value only when it changes, then either repaint or
 * rebuild the buttons and repaint. AlignStrips keeps an alTop panel and the toolbar copy along the
 * form's top and pushes the form's content down by their height; it runs on alignment changes,
 * panel height changes and form resizes. The destructor undoes activation and alignment unless
 * OwnerDestroyed has already cut the panel off from the form.
 */
#include "controls/CaptionPanelMox.h"

#include "Utils/SaveRestoreFormUnit.h"
#include "Utils/UtilsForms.h"

#include <QEvent>
#include <QMenu>
#include <QMenuBar>
#include <QResizeEvent>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>

#include <algorithm>
#include <stdexcept>

namespace {

// This runs as the base class argument, so a missing or non-window owner throws before any widget
// is built.
QWidget* RequireForm(QWidget* AOwner) {
    if (AOwner == nullptr || !AOwner->isWindow())
        throw std::invalid_argument("TCaptionPanelMox: the owner must be a form");
    return AOwner;
}

} // namespace

// CY_ICON is declared after CX_ICON, so it copies an initialised value and the icon bitmap is a
// square at the style's large icon size.
TCaptionPanelMox::TCaptionPanelMox(QWidget* AOwner)
    : QWidget(RequireForm(AOwner)), FForm(AOwner),
      FButtons(std::make_unique<TColorButtonsCollection>(this)), FColorAStart(clActiveCaption),
      FColorAEnd(LightenColor(clActiveCaption, 125)), FColorIStart(clInactiveCaption),
      FColorIEnd(LightenColor(clInactiveCaption, 125)),
      CX_ICON(style()->pixelMetric(QStyle::PM_LargeIconSize)), CY_ICON(CX_ICON) {
    // Every paint covers the whole client area with the off-screen image, so Qt need not erase the
    // background first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setGeometry(0, 0, 200, 16);
    // The panel watches its form for the alignment and, while hooked, as its caption.
    FForm->installEventFilter(this);
    connect(FForm, &QObject::destroyed, this, [this] { OwnerDestroyed(); });
    // The panel is not active yet, so this does not throw.
    SetWinSizeButton({TColorButtonCollectionItem::wscMinimized,
                      TColorButtonCollectionItem::wscMaximizeRestore,
                      TColorButtonCollectionItem::wscClose});
    QFont Bold = font();
    Bold.setBold(true);
    setFont(Bold);
}

// The menu bar comes back before the hooks are removed. SetAlign(alNone) runs AlignStrips, which
// gives the reserved height back to the form's top margin when no toolbar copy is left.
TCaptionPanelMox::~TCaptionPanelMox() {
    if (FForm != nullptr) {
        if (FActive) {
            RestoreMainMenu();
            DeactivateHooks();
        }
        FActive = false;
        SetAlign(alNone);
        FForm->removeEventFilter(this);
    }
}

void TCaptionPanelMox::OwnerDestroyed() {
    // The form and its other children are going: nothing of them is touched
    // again, and the form's events no longer reach the panel.
    FHooked = false;
    // With FForm null, the destructor, AlignStrips and FormHasIcon all leave the form alone.
    FForm = nullptr;
    FMainMenu = nullptr;
    FToolBarMainMenu = nullptr;
}

// The colour setters share this compare-and-repaint step; the gradient tables are rebuilt at every
// paint, so update() is enough.
void TCaptionPanelMox::SetColor(TColor& Field, TColor Value) {
    if (Value == Field)
        return;
    Field = Value;
    update();
}

void TCaptionPanelMox::SetBackground(const QPixmap& Value) {
    FBackImg = Value;
    // dsBackground cannot draw without a picture; a non-null picture does not switch the style to
    // dsBackground.
    if (FBackImg.isNull())
        FDrawStyle = dsStartEndGradient;
    update();
}

void TCaptionPanelMox::SetAutoButtonsWidth(bool Value) {
    if (Value == FAutoButtonsWidth)
        return;
    FAutoButtonsWidth = Value;
    CreateButtons();
    update();
}

void TCaptionPanelMox::SetButtonsWidth(int Value) {
    if (Value == FBtnWidth)
        return;
    FBtnWidth = Value;
    CreateButtons();
    update();
}

void TCaptionPanelMox::SetCaptionAlignment(TAlignment Value) {
    if (Value == FCaptionAlignment)
        return;
    FCaptionAlignment = Value;
    update();
}

void TCaptionPanelMox::SetDrawStyle(TWndCapDrawStyle Value) {
    TWndCapDrawStyle Style = Value;
    // For example, asking for dsBackground without a picture keeps dsStartColorOnly if that is
    // current, and turns a current dsBackground into dsStartEndGradient.
    if (Value == dsBackground && FBackImg.isNull())
        Style = FDrawStyle == dsBackground ? dsStartEndGradient : FDrawStyle;
    if (Style == FDrawStyle)
        return;
    FDrawStyle = Style;
    update();
}

void TCaptionPanelMox::SetFormIcon(TWndCapIcon Value) {
    if (Value == FIcon)
        return;
    FIcon = Value;
    CreateButtons();
    update();
}

void TCaptionPanelMox::SetIndentIcon(int Value) {
    Value = std::clamp(Value, 0, 16);
    if (Value == FIndentIcon)
        return;
    FIndentIcon = Value;
    CreateButtons();
    update();
}

void TCaptionPanelMox::SetMargin(int Value) {
    // The bound follows the height at the time of the call: at a height of 15 the margin is at
    // most 7. A later resize does not clamp it again.
    Value = std::clamp(Value, 0, std::max(0, height() / 2));
    if (Value == FMargin)
        return;
    FMargin = Value;
    CreateButtons();
    update();
}

int TCaptionPanelMox::HeightToolBar() const {
    return FToolBarMainMenu != nullptr ? FToolBarMainMenu->height() : 0;
}

TFont TCaptionPanelMox::Font() const {
    TFont Result = FFont;
    // FFont's other parts stay, but the font is the widget's current one, so a setFont made
    // elsewhere shows here.
    Result.Font = font();
    return Result;
}

void TCaptionPanelMox::SetFont(const TFont& Value) {
    FFont = Value;
    setFont(Value.Font);
    update();
}

bool TCaptionPanelMox::FormHasIcon() const {
    // Qt sets WA_SetWindowIcon only when the form was given an icon of its own, so an inherited
    // application icon is not drawn.
    return FForm != nullptr && FForm->testAttribute(Qt::WA_SetWindowIcon) &&
           !FForm->windowIcon().isNull();
}

void TCaptionPanelMox::SetAlign(TAlign Value) {
    if (Value == FAlign)
        return;
    FAlign = Value;
    AlignStrips();
}

void TCaptionPanelMox::AlignStrips() {
    if (FForm == nullptr)
        return;
    const int FormWidth = FForm->width();
    if (FAlign == alTop)
        setGeometry(0, 0, FormWidth, height());
    // With a panel height of 20 and a toolbar hint of 24, Reserve is 44 whatever the alignment. An
    // alTop panel without a toolbar reserves 20, and alNone without one reserves 0.
    int Reserve = FAlign == alTop ? height() : 0;
    if (FToolBarMainMenu != nullptr) {
        const int BarHeight = FToolBarMainMenu->sizeHint().height();
        FToolBarMainMenu->setGeometry(0, height(), FormWidth, BarHeight);
        Reserve = height() + BarHeight;
    }
    // The form's own content keeps clear of the strips, as under a menu bar.
    if (Reserve != FReservedTop) {
        QMargins Margins = FForm->contentsMargins();
        // Only the change is applied: a top margin of 50 that held 20 becomes 74 for a reserve of
        // 44. Margins the form set itself are kept.
        Margins.setTop(Margins.top() - FReservedTop + Reserve);
        FReservedTop = Reserve;
        FForm->setContentsMargins(Margins);
    }
}

void TCaptionPanelMox::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (FOnResize)
        FOnResize(this);
    ArangeButtons();
    // The width follows the form in AlignStrips, so only a height change moves the toolbar and the
    // reserve.
    if (event->size().height() != event->oldSize().height())
        AlignStrips();
}

bool TCaptionPanelMox::eventFilter(QObject* Watched, QEvent* Event) {
    if (Watched == FForm) {
        if (Event->type() == QEvent::Resize)
            AlignStrips();
        else if (Event->type() == QEvent::WindowStateChange)
            UpdateMaximizeRestoreGlyphs();
        // While hooked, FormEvent sees every form event, including resizes and state changes.
        if (FHooked)
            FormEvent(*Event);
    }
    return QWidget::eventFilter(Watched, Event);
}

void TCaptionPanelForm::SetCaption(const QString& Value) {
    if (Value == windowTitle())
        return;
    setWindowTitle(Value);
    // repaint() draws at once, so the panel shows the new text before control returns.
    if (CaptionPanel != nullptr)
        CaptionPanel->repaint();
}

void TCaptionPanelForm::SetBorderStyle(Vcl::TFormBorderStyle Value) {
    if (Value == FBorderStyle)
        return;
    FBorderStyle = Value;
    using enum Vcl::TFormBorderStyle;
    // Only the stay-on-top hint survives from the old flags; the frame flags are rebuilt from
    // scratch.
    Qt::WindowFlags flags = windowFlags() & Qt::WindowStaysOnTopHint;
    switch (Value) {
    case bsNone:
        flags |= Qt::Window | Qt::FramelessWindowHint;
        break;
    case bsDialog:
        flags |= Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
        break;
    case bsToolWindow:
    case bsSizeToolWin:
        flags |= Qt::Tool;
        break;
    case bsSingle:
    case bsSizeable:
        flags |= Qt::Window;
        break;
    }
    // New flags hide a visible window.
    const bool visible = isVisible();
    setWindowFlags(flags);
    // setWindowFlags hides a visible window, so it is shown again here.
    if (visible)
        show();
}

Vcl::TFormStyle TCaptionPanelForm::FormStyle() const {
    return FormStyleOf(*this);
}

void TCaptionPanelForm::SetFormStyle(Vcl::TFormStyle Value) {
    SetFormStyleKeep(*this, Value == Vcl::TFormStyle::fsStayOnTop ? fsStayOnTop : fsNormal);
}

Vcl::TWindowState TCaptionPanelForm::WindowState() const {
    return FormWindowState(*this);
}

void TCaptionPanelForm::SetWindowState(Vcl::TWindowState Value) {
    // Only the minimised, maximised and full-screen bits are cleared. wsNormal sets none of them,
    // and other state bits such as WindowActive are kept.
    Qt::WindowStates state =
        windowState() & ~(Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen);
    if (Value == Vcl::wsMinimized)
        state |= Qt::WindowMinimized;
    else if (Value == Vcl::wsMaximized)
        state |= Qt::WindowMaximized;
    setWindowState(state);
}

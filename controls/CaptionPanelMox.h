#pragma once
// The caption panel unit: TCaptionPanelMox, a custom-drawn caption bar a form
// can carry in place of its system caption, and TCaptionPanelForm, the form
// base class that keeps such a panel's drawing in step with the form's text.
//
// The panel paints a colour gradient, a single colour or a row of copies of a
// picture, the form's icon and caption, and carries window buttons of its own
// (CaptionPanelButtons.h). Switched Active, it lies along the top of its form,
// hides the form's title bar, shows the form's menu bar as a flat toolbar below
// itself and works as the form's caption: dragging it moves the form, a double
// click maximises or restores it, a double click on the icon closes it.
//
// The source files follow the seams: CaptionPanelMox.cpp (properties,
// lifecycle, alignment, the form base), CaptionPanelDraw.cpp (drawing),
// CaptionPanelButtons.cpp (the items and their buttons) and
// CaptionPanelActive.cpp (Active, the menu copy and the window hooks).
// Positions are in the panel's client coordinates throughout.

#include "Utils/FontValue.h"
#include "controls/CaptionPanelButtons.h"

#include <QAction>
#include <QImage>
#include <QMenu>
#include <QMenuBar>
#include <QPixmap>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QToolBar>
#include <QToolButton>
#include <QWidget>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class TColorButtonMox;

// The colour with Amount added to each of red, green and blue (system colours
// resolved first), each channel capped at 255.
TColor LightenColor(TColor Color, std::uint8_t Amount);

class TCaptionPanelMox : public QWidget {
    Q_OBJECT

    Q_PROPERTY(bool Active READ Active WRITE SetActive)
    Q_PROPERTY(TAlign Align READ Align WRITE SetAlign)
    Q_PROPERTY(QPixmap Background READ Background WRITE SetBackground)
    Q_PROPERTY(TColorButtonsCollection* Buttons READ Buttons)
    Q_PROPERTY(bool AutoButtonsWidth READ AutoButtonsWidth WRITE SetAutoButtonsWidth)
    Q_PROPERTY(int ButtonsWidth READ ButtonsWidth WRITE SetButtonsWidth)
    Q_PROPERTY(TAlignment CaptionAlignment READ CaptionAlignment WRITE SetCaptionAlignment)
    Q_PROPERTY(TColor ColorActiveStart READ ColorActiveStart WRITE SetColorActiveStart)
    Q_PROPERTY(TColor ColorActiveEnd READ ColorActiveEnd WRITE SetColorActiveEnd)
    Q_PROPERTY(TColor ColorInactiveStart READ ColorInactiveStart WRITE SetColorInactiveStart)
    Q_PROPERTY(TColor ColorInactiveEnd READ ColorInactiveEnd WRITE SetColorInactiveEnd)
    Q_PROPERTY(TWndCapDrawStyle DrawStyle READ DrawStyle WRITE SetDrawStyle)
    Q_PROPERTY(TColor FontColorActive READ FontColorActive WRITE SetFontColorActive)
    Q_PROPERTY(TColor FontColorInactive READ FontColorInactive WRITE SetFontColorInactive)
    Q_PROPERTY(TWndCapIcon FormIcon READ FormIcon WRITE SetFormIcon)
    Q_PROPERTY(bool HideWindowCaption READ HideWindowCaption WRITE SetHideWindowCaption)
    Q_PROPERTY(int IndentIcon READ IndentIcon WRITE SetIndentIcon)
    Q_PROPERTY(int Margin READ Margin WRITE SetMargin)
    Q_PROPERTY(int HeightTotal READ HeightTotal)
    Q_PROPERTY(int HeightMenu READ HeightMenu)
    Q_PROPERTY(int HeightToolBar READ HeightToolBar)

    // The control's own properties under the names the forms and the settings use.
    Q_PROPERTY(TFont Font READ Font WRITE SetFont)
    Q_PROPERTY(bool Enabled READ isEnabled WRITE setEnabled)
    Q_PROPERTY(bool Visible READ Visible WRITE setVisible)
    Q_PROPERTY(QMenu* PopupMenu READ PopupMenu WRITE SetPopupMenu)
    Q_PROPERTY(int Left READ x WRITE SetLeft)
    Q_PROPERTY(int Top READ y WRITE SetTop)
    Q_PROPERTY(int Width READ width WRITE SetWidth)
    Q_PROPERTY(int Height READ height WRITE SetHeight)

public:
    enum TWndCapDrawStyle {
        dsStartColorOnly,
        dsStartEndGradient,
        dsStartLightGradient,
        dsBackground
    };
    Q_ENUM(TWndCapDrawStyle)
    enum TWndCapIcon { icoNone, icoOnLeft, icoOnRight };
    Q_ENUM(TWndCapIcon)
    enum TAlignment { taLeftJustify, taRightJustify, taCenter };
    Q_ENUM(TAlignment)
    // A caption bar lies along the top of its form or stands where it was put.
    enum TAlign { alNone, alTop };
    Q_ENUM(TAlign)

    using TNotifyEvent = std::function<void(TCaptionPanelMox* Sender)>;
    using TColorTable = std::array<TColor, 256>;

    // AOwner must be a form (a window); it is also the panel's parent. Throws
    // std::invalid_argument otherwise.
    explicit TCaptionPanelMox(QWidget* AOwner);
    // An active panel gives its form back its title bar and menu bar, and its
    // hooks go with it.
    ~TCaptionPanelMox() override;

    bool Active() const { return FActive; }
    void SetActive(bool Value);
    TAlign Align() const { return FAlign; }
    void SetAlign(TAlign Value);
    QPixmap Background() const { return FBackImg; }
    void SetBackground(const QPixmap& Value);
    TColorButtonsCollection* Buttons() const { return FButtons.get(); }
    bool AutoButtonsWidth() const { return FAutoButtonsWidth; }
    void SetAutoButtonsWidth(bool Value);
    int ButtonsWidth() const { return FBtnWidth; }
    void SetButtonsWidth(int Value);
    TAlignment CaptionAlignment() const { return FCaptionAlignment; }
    void SetCaptionAlignment(TAlignment Value);
    TColor ColorActiveStart() const { return FColorAStart; }
    void SetColorActiveStart(TColor Value) { SetColor(FColorAStart, Value); }
    TColor ColorActiveEnd() const { return FColorAEnd; }
    void SetColorActiveEnd(TColor Value) { SetColor(FColorAEnd, Value); }
    TColor ColorInactiveStart() const { return FColorIStart; }
    void SetColorInactiveStart(TColor Value) { SetColor(FColorIStart, Value); }
    TColor ColorInactiveEnd() const { return FColorIEnd; }
    void SetColorInactiveEnd(TColor Value) { SetColor(FColorIEnd, Value); }
    TWndCapDrawStyle DrawStyle() const { return FDrawStyle; }
    // dsBackground without a background picture is refused (and a current
    // dsBackground becomes dsStartEndGradient).
    void SetDrawStyle(TWndCapDrawStyle Value);
    TColor FontColorActive() const { return FActiveFontColor; }
    void SetFontColorActive(TColor Value) { SetColor(FActiveFontColor, Value); }
    TColor FontColorInactive() const { return FInactiveFontColor; }
    void SetFontColorInactive(TColor Value) { SetColor(FInactiveFontColor, Value); }
    TWndCapIcon FormIcon() const { return FIcon; }
    void SetFormIcon(TWndCapIcon Value);
    bool HideWindowCaption() const { return FHideWindowCaption; }
    void SetHideWindowCaption(bool Value);
    // 0..16.
    int IndentIcon() const { return FIndentIcon; }
    void SetIndentIcon(int Value);
    // 0..half the client height.
    int Margin() const { return FMargin; }
    void SetMargin(int Value);
    int HeightTotal() const { return HeightMenu() + HeightToolBar(); }
    int HeightMenu() const { return height(); }
    int HeightToolBar() const;

    TFont Font() const;
    void SetFont(const TFont& Value);
    bool Visible() const { return !isHidden(); }
    QMenu* PopupMenu() const { return FPopupMenu; }
    // The menu a right click on the panel pops up; not owned.
    void SetPopupMenu(QMenu* Value) { FPopupMenu = Value; }
    void SetLeft(int Value) { move(Value, y()); }
    void SetTop(int Value) { move(x(), Value); }
    void SetWidth(int Value) { resize(Value, height()); }
    void SetHeight(int Value) { resize(width(), Value); }

    // The panel's events. Clicks and double clicks reach OnClick and
    // OnDblClick only while the panel does not work as the form's caption;
    // OnResize follows every resize.
    void SetOnClick(TNotifyEvent Value) { FOnClick = std::move(Value); }
    void SetOnDblClick(TNotifyEvent Value) { FOnDblClick = std::move(Value); }
    void SetOnResize(TNotifyEvent Value) { FOnResize = std::move(Value); }

    // The window commands that the buttons are made from. Throws
    // std::logic_error while the panel is active.
    TSetOfWndSysCommand WinSizeButton() const { return FWinSizeButton; }
    void SetWinSizeButton(TSetOfWndSysCommand Value);
    // The form's menu bar while the toolbar copy stands in for it.
    QMenuBar* MainMenu() const { return FMainMenu; }
    QToolBar* ToolBarMainMenu() const { return FToolBarMainMenu; }
    // The drop-down menus of the toolbar copy's buttons (null for a button
    // without sub-items).
    const std::vector<std::unique_ptr<QMenu>>& ButtonsPopupMenu() const {
        return FButtonsPopupMenu;
    }

    // Where the icon was drawn last; empty when no icon is drawn.
    QRect IconRect() const { return FIconRect; }
    // The panel draws with the active colours: its form is the active window.
    bool WndActivate() const { return FWndActivate; }
    // The form's events reach the panel's caption handling.
    bool Hooked() const { return FHooked; }

    // Lays the buttons out along their sides.
    void ArangeButtons();
    // Refreshes the button of item Index from the item.
    void InvalidateButton(int Index);
    // Sends a window command to the form: minimise, maximise, maximise or
    // restore by the window state, close, restore, interactive resize;
    // wscCustom does nothing.
    void WndSysCommand(TWndSysCommand SysCommand);
    // Gives the toolbar copy's buttons the captions and enabled states of the
    // menu bar's items again.
    void ReInitMainMenu();
    // Draws the panel again at once.
    void DrawPanel() { repaint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    friend class TColorButtonsCollection;

    void SetColor(TColor& Field, TColor Value);
    bool FormHasIcon() const;
    // Keeps an alTop panel and the toolbar copy along the top of the form and
    // the form's content below them.
    void AlignStrips();

    // Drawing (CaptionPanelDraw.cpp).
    void BuildColorTables();
    void RenderPanel();
    void DrawFormIcon(QPainter& Canvas, const QRect& Rect);

    // Buttons (CaptionPanelButtons.cpp).
    void CreateButtons();
    void LoadButtonBitmap(TColorButtonMox& Button, TWndSysCommand Command);
    void SysButtonClick(TColorButtonMox& Sender);
    void BindButton(TColorButtonMox& Button, const TColorButtonCollectionItem& Source);
    // Gives the maximise-or-restore buttons the glyph of the window state.
    void UpdateMaximizeRestoreGlyphs();
    void ToggleMaximized();
    // Base, or Base with "_1", "_2" … when a sibling already has that name.
    static QString UniqueChildName(const QObject& Parent, const QString& Base);

    // Active, menu copy and hooks (CaptionPanelActive.cpp).
    void CopyMainMenu(QMenuBar& Menu);
    void RestoreMainMenu();
    void FreeButtonsPopupMenus();
    void HideOwnerCaption(bool Hide);
    void ActivateHooks();
    void DeactivateHooks();
    void HookWindows();
    void UnhookWindows();
    void FormEvent(QEvent& Event);
    bool OnIcon(const QPoint& Pos) const;
    void ShowSystemMenu(const QPoint& Pos);
    void OwnerDestroyed();

    // The owner form, null once it is being destroyed.
    QWidget* FForm;
    bool FActive = false;
    bool FHideWindowCaption = true;
    bool FWndActivate = false;
    bool FHooked = false;
    TAlign FAlign = alNone;
    QImage FPanelBitMap;
    TAlignment FCaptionAlignment = taLeftJustify;
    QPointer<QMenuBar> FMainMenu;
    QPointer<QToolBar> FToolBarMainMenu;
    // Per tool button of the toolbar copy: the menu bar item it stands for.
    std::vector<QPointer<QAction>> FToolBarItems;
    std::vector<QPointer<QToolButton>> FToolButtons;
    std::vector<std::unique_ptr<QMenu>> FButtonsPopupMenu;
    std::unique_ptr<TColorButtonsCollection> FButtons;
    int FBtnWidth = 16;
    int FMargin = 1;
    int FIndentIcon = 0;
    bool FAutoButtonsWidth = true;
    QPixmap FBackImg;
    TColor FColorAStart;
    TColor FColorAEnd;
    TColor FColorIStart;
    TColor FColorIEnd;
    TColor FActiveFontColor = clCaptionText;
    TColor FInactiveFontColor = clInactiveCaptionText;
    TWndCapDrawStyle FDrawStyle = dsStartEndGradient;
    TColorTable FActivColorTable{};
    TColorTable FInactivColorTable{};
    TWndCapIcon FIcon = icoNone;
    QRect FIconRect;
    TSetOfWndSysCommand FWinSizeButton;
    // The system icon size the form's icon is drawn at before it is scaled.
    int CX_ICON;
    int CY_ICON;

    TFont FFont;
    QPointer<QMenu> FPopupMenu;
    TNotifyEvent FOnClick;
    TNotifyEvent FOnDblClick;
    TNotifyEvent FOnResize;

    // What the panel changed on its form, to give it back.
    int FReservedTop = 0;
    Qt::WindowFlags FRemovedCaptionFlags;
    bool FCaptionHidden = false;
    QSize FSavedMinimumSize;
    // The minimum the form's layout gave it when the panel took over.
    QSize FLayoutMinimumSize;
    // A press on the panel that moves the form by hand, where the window
    // system cannot move it: the press point relative to the form.
    std::optional<QPoint> FDragOffset;
    // Where the left button went down on the panel, until the form moves.
    std::optional<QPoint> FPressPos;
    std::unique_ptr<QMenu> FSystemMenu;
};

using TWndCapDrawStyle = TCaptionPanelMox::TWndCapDrawStyle;
using TWndCapIcon = TCaptionPanelMox::TWndCapIcon;

class TCaptionPanelForm : public QWidget {
    Q_OBJECT

    Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)
    Q_PROPERTY(Vcl::TFormBorderStyle BorderStyle READ BorderStyle WRITE SetBorderStyle)
    Q_PROPERTY(Vcl::TFormStyle FormStyle READ FormStyle WRITE SetFormStyle)
    Q_PROPERTY(Vcl::TWindowState WindowState READ WindowState WRITE SetWindowState)

public:
    using QWidget::QWidget;

    // The panel that shows this form's caption; not owned by the form, unset
    // unless a derived form sets it (and unset again when the panel goes).
    QPointer<TCaptionPanelMox> CaptionPanel;

    // The form's window text.
    QString Caption() const { return windowTitle(); }
    // Changes the window text only when it differs, then repaints the caption
    // panel at once so that it shows the new text.
    void SetCaption(const QString& Value);

    // The frame the form asks of the window manager: none, a tool window's
    // or a dialog's (without minimise and maximise buttons), or a plain
    // window's for bsSingle and bsSizeable. A dialog or a tool window keeps
    // its designed size when the form state is restored.
    Vcl::TFormBorderStyle BorderStyle() const { return FBorderStyle; }
    void SetBorderStyle(Vcl::TFormBorderStyle Value);
    // Stay on top or normal (Qt has no MDI forms: those two set normal).
    Vcl::TFormStyle FormStyle() const;
    void SetFormStyle(Vcl::TFormStyle Value);
    // Qt's window state as normal, minimised or maximised.
    Vcl::TWindowState WindowState() const;
    void SetWindowState(Vcl::TWindowState Value);

private:
    Vcl::TFormBorderStyle FBorderStyle = Vcl::TFormBorderStyle::bsSizeable;
};

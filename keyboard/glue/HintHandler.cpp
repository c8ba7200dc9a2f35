/*
 * Routes the tool-tip event of each watched control through the handler, then shows, reshapes or
 * hides the hint. Watch installs this object as the control's event filter. eventFilter fills a
 * THintInfo from the control and the help event's global position, lets the handler change the
 * text, the show flag and the info, and passes the result to ShowHintText. ShowHintText wraps a
 * too-wide text in a fixed-width table and recolours Qt's tool-tip label.
 */
#include "keyboard/glue/HintHandler.h"

#include <QApplication>
#include <QFontMetrics>
#include <QHelpEvent>
#include <QPalette>
#include <QToolTip>
#include <QWidget>

using namespace Qt::Literals::StringLiterals;

THintHandler::THintHandler(QObject* Owner, TShowHintEvent OnShowHint)
    : QObject(Owner), FOnShowHint(std::move(OnShowHint)) {}

void THintHandler::Watch(QWidget* Control) {
    Control->installEventFilter(this);
}

bool THintHandler::eventFilter(QObject* Watched, QEvent* Event) {
    // Only tool-tip events of widgets are taken, and only while a handler is set; every other
    // event goes on to the control untouched.
    if (Event->type() != QEvent::ToolTip || !Watched->isWidgetType() || !FOnShowHint)
        return false;
    auto& control = *static_cast<QWidget*>(Watched);
    const auto& help = *static_cast<QHelpEvent*>(Event);
    QString hint = control.toolTip();
    bool canShow = true;
    THintInfo info;
    info.HintControl = &control;
    info.CursorPos = help.globalPos();
    FOnShowHint(hint, canShow, info);
    if (canShow && !hint.isEmpty())
        ShowHintText(control, info.CursorPos, hint, info.HintColor, info.HintMaxWidth);
    else
        QToolTip::hideText();
    // True on both paths, so Qt's own tool-tip handling never shows the unedited hint as well.
    return true;
}

void ShowHintText(QWidget& Control, const QPoint& CursorPos, const QString& Text, TColor Color,
                  int MaxWidth) {
    // A text wider than allowed becomes rich text of that width, which wraps.
    QString shown = Text;
    // Example: with MaxWidth 200, a text 350 pixels wide in the tool-tip font becomes a 200-wide
    // table; a 150-pixel text stays plain.
    if (MaxWidth > 0 && QFontMetrics(QToolTip::font()).horizontalAdvance(Text) > MaxWidth)
        shown = u"<table width=\"%1\"><tr><td>%2</td></tr></table>"_s.arg(MaxWidth).arg(
            Text.toHtmlEscaped());
    QToolTip::showText(CursorPos, shown, &Control, Control.rect());
    // The hint window is Qt's one tool-tip label, made anew or reused.
    for (QWidget* window : QApplication::topLevelWidgets())
        if (window->objectName() == u"qtooltip_label"_s && window->isVisible()) {
            // The colour is set after showText, on whichever visible label it made or reused.
            QPalette palette = window->palette();
            palette.setColor(QPalette::ToolTipBase, toQColor(Color));
            window->setPalette(palette);
        }
}

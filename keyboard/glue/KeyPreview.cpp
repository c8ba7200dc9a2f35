/*
 * Filters every event of the application and hands each key press aimed at the form's
 * window-system window to the handler, whose answer decides whether the press stops there.
 */
#include "keyboard/glue/KeyPreview.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QWindow>

TKeyPreview::TKeyPreview(QWidget& Form, TOnKeyDown OnKeyDown)
    : QObject(&Form), FForm(&Form), FOnKeyDown(std::move(OnKeyDown)) {
    // Installed on the application, because the presses come to the QWindow, not to the form
    // widget.
    QCoreApplication::instance()->installEventFilter(this);
}

bool TKeyPreview::eventFilter(QObject* Watched, QEvent* Event) {
    if (Event->type() != QEvent::KeyPress || FForm == nullptr || !FOnKeyDown)
        return false;
    const QWindow* window = FForm->windowHandle();
    if (window == nullptr || Watched != window)
        return false;
    return FOnKeyDown(*static_cast<QKeyEvent*>(Event));
}

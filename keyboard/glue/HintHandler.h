#pragma once
// Hints of chosen controls through a handler that may change the hint's
// text, colour and width, or keep it from showing, just before it shows.

#include "Utils/Colors.h"

#include <QObject>
#include <QPoint>
#include <QString>
#include <functional>

class QWidget;

struct THintInfo {
    // The control whose hint is due, and where the mouse stands (global).
    QWidget* HintControl = nullptr;
    QPoint CursorPos;
    // The hint window's colour.
    TColor HintColor = clInfoBk;
    // The widest the hint may grow, in pixels; longer texts wrap. 0: no limit
    // of its own.
    int HintMaxWidth = 0;
};

// HintStr starts as the control's hint, CanShow as true.
using TShowHintEvent = std::function<void(QString& HintStr, bool& CanShow, THintInfo& HintInfo)>;

class THintHandler : public QObject {
    Q_OBJECT

public:
    THintHandler(QObject* Owner, TShowHintEvent OnShowHint);

    // The hints of Control go through the handler from now on.
    void Watch(QWidget* Control);

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    TShowHintEvent FOnShowHint;
};

// Shows Text as a hint of Control at CursorPos in Color, wrapped at MaxWidth
// pixels when it is wider (0: unwrapped).
void ShowHintText(QWidget& Control, const QPoint& CursorPos, const QString& Text, TColor Color,
                  int MaxWidth);

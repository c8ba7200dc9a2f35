#pragma once
// A form's key preview: the form sees every key pressed in its window before
// the focused control does. The handler may take the key (return true), so
// that no control sees it; otherwise the key goes on as usual.
//
// Keys come to a window through its window-system window first; the preview
// watches that step, so it sees each press once, whichever control has the focus.

#include <QObject>
#include <QPointer>
#include <QWidget>
#include <functional>

class QKeyEvent;

class TKeyPreview : public QObject {
    Q_OBJECT

public:
    using TOnKeyDown = std::function<bool(QKeyEvent& Key)>;

    // Watches the keys of Form's window for as long as both live.
    TKeyPreview(QWidget& Form, TOnKeyDown OnKeyDown);

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    QPointer<QWidget> FForm;
    TOnKeyDown FOnKeyDown;
};

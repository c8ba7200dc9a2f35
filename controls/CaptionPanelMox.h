#pragma once
// The caption panel unit: TCaptionPanelMox, a custom-drawn caption bar a form
// can carry in place of its system caption, and TCaptionPanelForm, the form
// base class that keeps such a panel's drawing in step with the form's text.

#include <QPointer>
#include <QString>
#include <QWidget>

// The caption bar. The form needs no more of it than a widget to repaint.
class TCaptionPanelMox : public QWidget {
    Q_OBJECT

public:
    using QWidget::QWidget;
};

class TCaptionPanelForm : public QWidget {
    Q_OBJECT

    Q_PROPERTY(QString Caption READ Caption WRITE SetCaption)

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
};

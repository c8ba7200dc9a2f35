#pragma once
// The caption panel unit: TCaptionPanelMox, a custom-drawn caption bar a form
// can carry in place of its system caption, and TCaptionPanelForm, the form
// base class that keeps such a panel's drawing in step with the form's text.

#include "Utils/FontValue.h"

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

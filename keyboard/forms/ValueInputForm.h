#pragma once
// The value input dialog: asks the operator for one number (a delay, a count
// of characters) in a small modal window created for one call.

#include "controls/VirtualKeys.h"

#include <QDialog>
#include <QString>

#include <cstdint>

class QLabel;
class QPushButton;
class TsDecimalSpinEdit;

// The results a modal form closes with.
inline constexpr int mrOk = 1;
inline constexpr int mrCancel = 2;

// A window of fixed height that stays on top: an explanation on the left, the
// number box stretching with the window's width, OK and Cancel below it. When
// shown, the explanation gets the room its text needs (its lines wrap past a
// width) and the window grows with it. The
// form sees the keys before its controls: Enter is OK and Esc is Cancel
// wherever the focus is. Every other way of closing it is Cancel.
class TValueInputForm : public QDialog {
    Q_OBJECT

public:
    explicit TValueInputForm(QWidget* AOwner = nullptr);

    QLabel* InfoLabel;
    TsDecimalSpinEdit* ValueEdit;
    QPushButton* OKButton;
    QPushButton* CancelButton;

    void FormShow();
    void FormResize();
    void FormKeyDown(std::uint16_t& Key, TShiftState Shift);
    void OKButtonClick();
    void CancelButtonClick();

    // The close box and the platform's own Esc close with Cancel.
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Sizes the explanation to its text, moves the controls along and sizes
    // the window to hold them.
    void FitInfo();
    // Runs FormKeyDown for a key press; true when the key closed the form.
    bool PreviewKey(QKeyEvent* event);
};

// Shows the dialog with Caption, Info (line breaks allowed) and Value shown
// with Decimals places, within MinValue and MaxValue, stepping by Increment.
// Returns mrOk with NewValue := the value shown, or mrCancel with
// NewValue := Default.
int ValueInput(const QString& Caption, const QString& Info, int Decimals, double Value,
               double Default, double MinValue, double MaxValue, double Increment,
               double& NewValue);

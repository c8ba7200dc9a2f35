#pragma once
// TSetupForm: the dialog in which the operator picks the serial port and the
// control line (RTS or DTR) of the keying line and of the PTT line, and the
// colour of sent text. A port is picked from the ports found or typed as a
// device name or an absolute path; the stored port is always on offer. Its two buttons run the main
// form's font and colour choices for the send window at once. The port and line settings take
// effect when the main form reopens its ports after OK.

#include <QDialog>
#include <QLineEdit>
#include <QStringList>
#include <functional>

class QComboBox;
class QGroupBox;
class QPushButton;
class TMoxIniFile;
class TsColorBox;
namespace KeymoxIni {
struct TTextKey;
}

// The text box of a port list. A port path longer than the box is shown with
// its middle left out ("/dev/ser…-port0"), its start and its end in view,
// until the operator clicks into it or types; then it shows the whole text to
// edit, until the box loses the focus. The text itself, what OK stores, is
// always the whole path.
class TPortPathEdit : public QLineEdit {
    Q_OBJECT

public:
    using QLineEdit::QLineEdit;

    // What the box shows now.
    QString ShownText() const;

protected:
    void paintEvent(QPaintEvent* Event) override;
    void focusOutEvent(QFocusEvent* Event) override;
    void keyPressEvent(QKeyEvent* Event) override;
    void mousePressEvent(QMouseEvent* Event) override;

private:
    // Where the text is drawn, as the line edit places it.
    QRect TextRect() const;

    bool FEditing = false;
};

// What the dialog needs of the main form.
struct TSetupFormActions {
    // The main form's font choice for the send window.
    std::function<void()> FontWindow;
    // The main form's colour choice for the send window.
    std::function<void()> ColorWindow;
    // After OK: reopen the ports from the new settings and read the sent-text
    // colour again.
    std::function<void()> Accepted;
    // The serial ports to list; the system's own when unset.
    std::function<QStringList()> ComPorts;
};

class TSetupForm : public QDialog {
    Q_OBJECT

public:
    // Owner: the main form, over which the dialog stands centred.
    TSetupForm(QWidget* Owner, TMoxIniFile& Ini, TSetupFormActions Actions);

    QGroupBox* CWGroupBox;
    QComboBox* CWPortComboBox;
    QComboBox* CWSignalComboBox;
    QGroupBox* PTTGroupBox;
    QComboBox* PTTPortComboBox;
    QComboBox* PTTSignalComboBox;
    QPushButton* SetFontButton;
    QPushButton* SetColorButton;
    TsColorBox* SetColorForSendTextColorBox;
    QPushButton* OKButton;
    QPushButton* CancelButton;

    void FormShow();
    void OKButtonClick();
    void CancelButtonClick();
    void SetFontButtonClick();
    void SetColorButtonClick();

protected:
    void showEvent(QShowEvent* Event) override;

private:
    void FormCreate();
    // Selects the stored line (or the key's default) in List; "0" and "1"
    // select the line they stand for.
    void ReadSignal(const KeymoxIni::TTextKey& Signal, QComboBox& List);
    // Stores the line chosen in List, when one is and the stored text does not
    // stand for it already.
    void WriteSignal(const KeymoxIni::TTextKey& Signal, const QComboBox& List);

    TMoxIniFile& FIni;
    TSetupFormActions FActions;
};

// Creates the dialog over Owner, shows it modally and frees it; after OK runs
// Actions.Accepted. Returns the dialog's result (QDialog::Accepted or Rejected).
int ShowSetupForm(QWidget* Owner, TMoxIniFile& Ini, TSetupFormActions Actions);

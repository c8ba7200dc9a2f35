#pragma once
// TTypeForm: the small modal window that Ctrl+K opens for sending typed text
// straight away. While it is open its editor and speed box are the current
// send window and speed box of the program: the send thread fetches from
// them and the sent mark and its colours act on them. Showing it switches TX
// on (and, after a keying server's end, the next letter typed there: the main
// form decides); Esc or closing it switches TX off, dropping whatever is not
// sent yet.
// Its position, size, speed, font and colour are kept in section "TypeForm".

#include <QDialog>
#include <QStringList>

class QMenu;
class TColorDialog;
class TEditMox;
class TFontDialog;
class TMenuItem;
class TMoxIniFile;
class TsPanel;
class TsSpinEdit;

// What the type window needs of the main form.
class TTypeFormHost {
public:
    virtual ~TTypeFormHost() = default;
    // The store the forms keep their state in.
    virtual TMoxIniFile& FormIniFile() = 0;
    // The sent mark of the current send window (the type window's while it is open).
    virtual void SetTxPosition(int Value) = 0;
    virtual void SetTxOn(bool Value) = 0;
    // A letter was typed into the window (before it lands in the text).
    virtual void Typed() = 0;
    // Sends the speed, with the main form's three ratios, to the keying server.
    virtual void SendSpeed(int Speed) = 0;
    // The send window and speed box that sending uses: the type window's
    // while it is open, nulls (the main form's own) once it has closed.
    virtual void SetCurrentSendWindow(TEditMox* TxWindow, TsSpinEdit* SpeedEdit) = 0;
};

class TTypeForm : public QDialog {
    Q_OBJECT

public:
    explicit TTypeForm(TTypeFormHost& Host);
    // Runs FormDestroy.
    ~TTypeForm() override;

    // The component properties kept in section "TypeForm".
    static const QStringList& FormStatePaths();

    TsPanel* TopPanel;
    TsSpinEdit* SpeedEdit;
    TEditMox* TxWindow;
    QMenu* TypePopupMenu;
    TMenuItem* SetFontMenu;
    TMenuItem* SetColorMenu;
    TFontDialog* FontDialog;
    TColorDialog* ColorDialog;

    void FormShow();
    void FormClose();
    void SpeedEditChange();
    void SetFontMenuClick();
    void SetColorMenuClick();

    // Closing the window by any way (Esc, the close box, close()) ends here.
    void done(int Result) override;

protected:
    void showEvent(QShowEvent* Event) override;

private:
    void FormCreate();
    void FormDestroy();
    // Esc closes the window, whichever control has the focus.
    bool FormKeyDown(int Key);

    TTypeFormHost& FHost;
};

// The open type window, null while none is open.
extern TTypeForm* TypeForm;

// Ctrl+K: shows a new type window modally and frees it when it closes; while
// one is open, brings that one to the front instead.
void ShowTypeForm(TTypeFormHost& Host);

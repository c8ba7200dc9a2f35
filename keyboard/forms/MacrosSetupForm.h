#pragma once
// TMacrosSetupForm: the macro editor. It edits what one macro key of the main
// form holds — the macro text, the button caption, the button colour and the
// button font — for one modifier layer at a time (none, Ctrl, Alt, Shift),
// through the macro key store. Apply and OK store the layer shown, save the
// settings file and ask the main form to relabel its buttons.
//
// The keys: "F1" … "F12" have all four layers and a macro text; "ESC",
// "Tune" and "Pause" have the plain layer only and no text; "TX" has the
// plain layer only and its font alone.
//
// The dialog is made for one use and deletes itself once it has closed.

#include "keyboard/forms/FontColorDialog.h"

#include <QDialog>
#include <QString>
#include <cstdint>

class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QSplitter;
class TColorButtonMox;
class TMenuItem;
class TMoxIniFile;
class TsPanel;

class TMacrosSetupForm : public QDialog {
    Q_OBJECT

public:
    // Owner is the main form (or none); IniFile must outlive the dialog.
    // Section holds the macro values, Ident is the key's name, DefMacros the
    // text shown for a layer without a macro text.
    TMacrosSetupForm(QWidget* Owner, TMoxIniFile& IniFile, const QString& Section,
                     const QString& Ident, const QString& DefMacros);
    ~TMacrosSetupForm() override;

    // The key edited.
    const QString& Ident() const { return FIdent; }
    // The modifier mask of the layer chosen in ShiftKeyComboBox.
    std::int32_t LayerMask() const;

    // Event handlers.
    void FormCreate();
    void FormShow();
    void ShiftKeyComboBoxChange();
    void MacrosListBoxDblClick();
    void FontButtonMouseUp(TColorButtonMox* Sender, Qt::MouseButton Button,
                           Qt::KeyboardModifiers Shift, int X, int Y);
    void ApplyButtonClick();
    void OKButtonClick();
    void CancelButtonClick();
    void FormDestroy();
    void CopyMenuClick();
    void PasteMenuClick();

    // Components.
    TsPanel* TopPanel;
    QLabel* InfoLabel;
    QLineEdit* ButtonCaptionEdit;
    TColorButtonMox* FontButton;
    QLabel* WithKeyLabel;
    QComboBox* ShiftKeyComboBox;
    QSplitter* RightSplitter;
    TsPanel* LeftPanel;
    QPlainTextEdit* MacrosMemo;
    TsPanel* RightPanel;
    QComboBox* MacrosCategoryComboBox;
    QListWidget* MacrosListBox;
    QLabel* InfoLabel2;
    TsPanel* BottomPanel;
    QPushButton* ApplyButton;
    QPushButton* OKButton;
    QPushButton* CancelButton;
    QMenu* MacrosMemoMenu;
    TMenuItem* CopyMenu;
    TMenuItem* PasteMenu;
    TFontDialog* FontDialog;
    TColorDialog* ColorDialog;

Q_SIGNALS:
    // Apply has stored the layer: the main form relabels its macro buttons
    // for the modifier mask given (the plain layer, 0).
    void SetButtonCaption(std::int32_t ShiftState);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void CreateComponents();
    // The key's font button shows its font only (tag 1), not its colour.
    bool FontOnly() const;

    QWidget* FOwnerForm;
    TMoxIniFile* FIniFile;
    QString FSection;
    QString FIdent;
    QString FDefMacros;
};

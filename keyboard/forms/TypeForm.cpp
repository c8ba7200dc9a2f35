/*
 * Builds the Ctrl+K type window and keeps at most one open through the global TypeForm. The
 * constructor lays out the speed panel, the editor, the popup menu and the two dialogs. FormCreate
 * restores the stored state, and the destructor's FormDestroy saves it again. ShowTypeForm hands
 * the editor and speed box to the host for the length of exec and takes them back afterwards.
 * Showing the window resets the sent mark and switches TX on, and done switches TX off; speed
 * changes go to the host and the store.
 */
#include "keyboard/forms/TypeForm.h"

#include "Utils/MoxIniFile.h"
#include "Utils/SaveRestoreFormUnit.h"
#include "Utils/glLanguageLoader.h"
#include "controls/EditMox.h"
#include "controls/StdCtrlsMox.h"
#include "keyboard/core/KeymoxIni.h"
#include "keyboard/forms/FontColorDialog.h"
#include "keyboard/glue/KeyPreview.h"

#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QShowEvent>
#include <QVBoxLayout>

#include <memory>

using namespace Qt::Literals::StringLiterals;

// Set by ShowTypeForm before exec and cleared after it. FormDestroy also clears it, but only while
// it still points at that form.
TTypeForm* TypeForm = nullptr;

const QStringList& TTypeForm::FormStatePaths() {
    // Built from KeymoxIni's list on the first call; later calls return the same list.
    static const QStringList Paths = KeymoxIni::StatePaths(KeymoxIni::TypeFormStatePaths);
    return Paths;
}

TTypeForm::TTypeForm(TTypeFormHost& Host) : QDialog(nullptr), FHost(Host) {
    // The form state is kept in the section named after the form.
    setObjectName(KeymoxIni::TypeFormSection.toString());
    setWindowTitle(u"Type"_s);
    // A window of its own without an owner, yet closing it never ends the program.
    setAttribute(Qt::WA_QuitOnClose, false);
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint);
    resize(443, 180);
    QFont FormFont(u"Tahoma"_s);
    FormFont.setPixelSize(11);
    setFont(FormFont);

    TopPanel = new TsPanel(this);
    TopPanel->setObjectName(u"TopPanel"_s);
    TopPanel->SetHeight(25);
    TopPanel->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto* SpeedLabel = new QLabel(u"Speed"_s, TopPanel);
    SpeedLabel->setGeometry(4, 2, 40, 21);
    SpeedEdit = new TsSpinEdit(TopPanel);
    SpeedEdit->setObjectName(u"SpeedEdit"_s);
    SpeedEdit->setGeometry(44, 2, 60, 21);
    SpeedEdit->setRange(KeymoxIni::TypeFormSpeed.Min, KeymoxIni::TypeFormSpeed.Max);
    SpeedEdit->setValue(KeymoxIni::TypeFormSpeed.Default);
    QFont SpeedFont(u"MS Sans Serif"_s);
    SpeedFont.setPixelSize(13);
    SpeedEdit->setFont(SpeedFont);

    TxWindow = new TEditMox(this);
    TxWindow->setObjectName(u"TxWindow"_s);
    TxWindow->SetColor(clWhite);
    TFont WindowFont;
    WindowFont.setName(u"Tahoma"_s);
    // 11 pixels on a 96 dpi screen; kept in points like every stored font.
    WindowFont.setSize(8);
    TxWindow->SetFont(WindowFont);
    TxWindow->SetBorderStyle(Vcl::bsSingle);
    TxWindow->SetBorderWidth(1);
    TxWindow->SetBorderColor(clGray);
    TxWindow->SetScrollBars(Vcl::ssNone);

    auto* Layout = new QVBoxLayout(this);
    Layout->setContentsMargins(0, 0, 0, 0);
    Layout->setSpacing(0);
    Layout->addWidget(TopPanel);
    Layout->addWidget(TxWindow, 1);

    TypePopupMenu = new QMenu(this);
    TypePopupMenu->setObjectName(u"TypePopupMenu"_s);
    SetFontMenu = new TMenuItem(TypePopupMenu);
    SetFontMenu->setObjectName(u"SetFontMenu"_s);
    SetFontMenu->setText(u"Set Font"_s);
    SetColorMenu = new TMenuItem(TypePopupMenu);
    SetColorMenu->setObjectName(u"SetColorMenu"_s);
    SetColorMenu->setText(u"Set Color"_s);
    TypePopupMenu->addAction(SetFontMenu);
    TypePopupMenu->addAction(SetColorMenu);
    connect(SetFontMenu, &QAction::triggered, this, &TTypeForm::SetFontMenuClick);
    connect(SetColorMenu, &QAction::triggered, this, &TTypeForm::SetColorMenuClick);
    TxWindow->SetPopupMenu(TypePopupMenu);
    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& Pos) { TypePopupMenu->popup(mapToGlobal(Pos)); });

    FontDialog = new TFontDialog(this);
    FontDialog->setObjectName(u"FontDialog"_s);
    ColorDialog = new TColorDialog(this);
    ColorDialog->setObjectName(u"ColorDialog"_s);

    // Key preview: the form sees the keys of its controls first.
    new TKeyPreview(*this, [this](QKeyEvent& Key) { return FormKeyDown(Key.key()); });

    // The speed signal is connected only after FormCreate, so restoring the stored speed neither
    // sends it to the host nor writes it back to the store.
    FormCreate();
    connect(SpeedEdit, &QSpinBox::valueChanged, this, &TTypeForm::SpeedEditChange);
}

TTypeForm::~TTypeForm() {
    FormDestroy();
}

void TTypeForm::FormCreate() {
    LoadLanguage(this, u"Keymox.lng"_s);
    SaveRestoreForm(this, FHost.FormIniFile(), 0, FormStatePaths());
    TxWindow->SetWordWrap(true);
    // A sent mark that moves past the caret pulls the caret along.
    TxWindow->CursorAftertReadOnlyPos = true;
    // Typing is what the window is for: the main form may have TX to switch on again.
    TxWindow->SetOnKeyPress([this](TEditMox*, QChar& Key) {
        // Control characters below 32 (Backspace 8, Enter 13) and DEL 127 are not letters, so only
        // printable characters reach Typed.
        if (Key.unicode() >= 32 && Key.unicode() != 127)
            FHost.Typed();
    });
    TxWindow->setFocus();
}

void TTypeForm::showEvent(QShowEvent* Event) {
    QDialog::showEvent(Event);
    // Only shows started by the program (exec, show) run FormShow. A window-system show, such as
    // restoring the minimized window, leaves the sent mark and TX alone.
    if (!Event->spontaneous())
        FormShow();
}

void TTypeForm::FormShow() {
    // Opened from another program by the hot key: come to the front.
    raise();
    activateWindow();
    // Sending starts again from the first character of the editor's text.
    FHost.SetTxPosition(0);
    FHost.SetTxOn(true);
}

bool TTypeForm::FormKeyDown(int Key) {
    if (Key != Qt::Key_Escape)
        return false;
    // close() ends in done, which switches TX off; returning true keeps Esc from reaching the
    // focused control.
    close();
    return true;
}

void TTypeForm::done(int Result) {
    // A done on a window that is already hidden does not call SetTxOn(false) a second time.
    if (isVisible())
        FormClose();
    QDialog::done(Result);
}

void TTypeForm::FormClose() {
    FHost.SetTxOn(false);
}

void TTypeForm::FormDestroy() {
    SaveRestoreForm(this, FHost.FormIniFile(), 1, FormStatePaths());
    if (TypeForm == this)
        TypeForm = nullptr;
}

void TTypeForm::SpeedEditChange() {
    const int Speed = SpeedEdit->value();
    if (Speed < SpeedEdit->minimum() || Speed > SpeedEdit->maximum())
        return;
    // The speed goes to the keying server first and is then stored as the form's speed.
    FHost.SendSpeed(Speed);
    KeymoxIni::Write(FHost.FormIniFile(), KeymoxIni::TypeFormSpeed, Speed);
}

void TTypeForm::SetFontMenuClick() {
    FontDialog->SetFont(TxWindow->Font());
    // A cancelled dialog leaves the editor's font as it was; the colour menu below works the same
    // way.
    if (FontDialog->Execute(this))
        TxWindow->SetFont(FontDialog->Font());
}

void TTypeForm::SetColorMenuClick() {
    ColorDialog->SetColor(TxWindow->Color());
    if (ColorDialog->Execute(this))
        TxWindow->SetColor(ColorDialog->Color());
}

void ShowTypeForm(TTypeFormHost& Host) {
    if (TypeForm != nullptr) {
        // Clears only the minimized bit, so a maximized window comes back maximized.
        TypeForm->setWindowState(TypeForm->windowState() & ~Qt::WindowMinimized);
        TypeForm->raise();
        TypeForm->activateWindow();
        return;
    }
    // The unique_ptr frees the form when this function returns, and its destructor saves the
    // form's state through FormDestroy.
    auto Form = std::make_unique<TTypeForm>(Host);
    // Set before exec, so a second Ctrl+K that arrives while the window runs its own event loop
    // finds it and only raises it.
    TypeForm = Form.get();
    Host.SetCurrentSendWindow(Form->TxWindow, Form->SpeedEdit);
    Form->exec();
    // Both are reset while the form still exists. From here on the host sends from its own window
    // again, and FormDestroy finds TypeForm already null.
    TypeForm = nullptr;
    Host.SetCurrentSendWindow(nullptr, nullptr);
}

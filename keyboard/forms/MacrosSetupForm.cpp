/*
 * Edits one macro key's caption, text, font and colour, stored in an ini section under the key's
 * identifier, separately for each modifier layer. The constructor builds the widgets, then calls
 * SaveRestoreForm with 0. The destructor calls it with 1, and WA_DeleteOnClose makes closing the
 * window run the destructor. On each show the program itself asks for, FormShow decides which
 * controls apply to this key and loads the None layer. Choosing a layer reloads the enabled fields
 * for that layer's mask. Apply writes back only the enabled fields under the current mask, saves
 * the file and emits SetButtonCaption(0).
 */
#include "keyboard/forms/MacrosSetupForm.h"

#include "Utils/MoxIniFile.h"
#include "Utils/SaveRestoreFormUnit.h"
#include "controls/ColorButtonMox.h"
#include "controls/StdCtrlsMox.h"
#include "keyboard/core/FunctionalKeys.h"
#include "keyboard/core/KeymoxIni.h"

#include <QComboBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QSplitter>
#include <QTextCursor>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace {

// The form's kept component properties.
const QStringList KeptProperties = KeymoxIni::StatePaths(KeymoxIni::MacrosSetupFormStatePaths);

// The layers in the order of ShiftKeyComboBox, with the mask each stands for.
struct TLayer {
    QString Name;
    // Passed to every macro read and write to pick that layer's entries. 0 stands for no modifier.
    std::int32_t Mask;
};

// The order must match ShiftKeyComboBox's entries, because LayerMask indexes this array by the
// combo's current index.
const TLayer Layers[] = {
    {u"None"_s, 0},
    {u"Ctrl"_s, ShiftStateCtrl},
    {u"Alt"_s, ShiftStateAlt},
    {u"Shift"_s, ShiftStateShift},
};

// Each line is a macro, a blank, a dash and a description. MacrosListBoxDblClick depends on that
// layout to cut out the macro.
const QStringList HelpLines = {
    u"[TX] - Начало передачи"_s,
    u"[RX] - Окончание передачи"_s,
    u"[TXCLEAR] - Очистить окно и начать передачу"_s,
    u"[RXCLEAR] - Перейти на прием и очистить окно"_s,
    u"[SETSPEED:120] - Установить заданную скорость"_s,
};

// The background of a macro text that cannot be edited.
constexpr TColor DisabledMemoColor = 0xC0C0C0;

// Sets the object name and hands back the same pointer, so creating and naming a component fit in
// one expression.
template <typename T> T* Named(T* Component, const QString& Name) {
    Component->setObjectName(Name);
    return Component;
}

} // namespace

// IniFile is kept by pointer and written again by the destructor, so it must outlive this form.
TMacrosSetupForm::TMacrosSetupForm(QWidget* Owner, TMoxIniFile& IniFile, const QString& Section,
                                   const QString& Ident, const QString& DefMacros)
    : QDialog(Owner, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                         Qt::WindowCloseButtonHint),
      FOwnerForm(Owner), FIniFile(&IniFile), FSection(Section), FIdent(Ident),
      FDefMacros(DefMacros) {
    // The form state is kept in the section named after the form.
    setObjectName(KeymoxIni::MacrosSetupFormSection.toString());
    setWindowTitle(u"Macros setup"_s);
    // Closing deletes the form, which runs FormDestroy.
    setAttribute(Qt::WA_DeleteOnClose);
    QFont formFont(u"Tahoma"_s);
    formFont.setPixelSize(11);
    setFont(formFont);
    CreateComponents();
    // The default size is applied before FormCreate, so anything the restore brings back replaces
    // it.
    resize(609, 252);
    FormCreate();
}

TMacrosSetupForm::~TMacrosSetupForm() {
    // Runs on deletion, including the delete that closing triggers.
    FormDestroy();
}

void TMacrosSetupForm::CreateComponents() {
    TopPanel = Named(new TsPanel(this), u"TopPanel"_s);
    TopPanel->SetHeight(29);
    TopPanel->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    InfoLabel = Named(new QLabel(u"Button caption"_s, TopPanel), u"InfoLabel"_s);
    ButtonCaptionEdit = Named(new QLineEdit(TopPanel), u"ButtonCaptionEdit"_s);
    FontButton = Named(new TColorButtonMox(TopPanel), u"FontButton"_s);
    FontButton->setFixedSize(135, 25);
    FontButton->SetCaption(u"Font/color"_s);
    FontButton->SetHint(u"Left click - set Font, RIght click - set Color"_s);
    FontButton->SetShowHint(true);
    WithKeyLabel = Named(new QLabel(u"with key"_s, TopPanel), u"WithKeyLabel"_s);
    ShiftKeyComboBox = Named(new QComboBox(TopPanel), u"ShiftKeyComboBox"_s);
    for (const TLayer& layer : Layers)
        ShiftKeyComboBox->addItem(layer.Name);
    ShiftKeyComboBox->setCurrentIndex(0);
    auto* top = new QHBoxLayout(TopPanel);
    top->setContentsMargins(4, 2, 4, 2);
    top->addWidget(InfoLabel);
    top->addWidget(ButtonCaptionEdit, 1);
    top->addWidget(FontButton);
    top->addWidget(WithKeyLabel);
    top->addWidget(ShiftKeyComboBox);

    RightSplitter = Named(new QSplitter(Qt::Horizontal, this), u"RightSplitter"_s);
    RightSplitter->setChildrenCollapsible(false);
    LeftPanel = Named(new TsPanel(RightSplitter), u"LeftPanel"_s);
    MacrosMemo = Named(new QPlainTextEdit(LeftPanel), u"MacrosMemo"_s);
    MacrosMemo->setLineWrapMode(QPlainTextEdit::NoWrap);
    MacrosMemo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    MacrosMemo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // The menu is shown by the customContextMenuRequested connection made at the end of
    // CreateComponents.
    MacrosMemo->setContextMenuPolicy(Qt::CustomContextMenu);
    auto* left = new QVBoxLayout(LeftPanel);
    left->setContentsMargins(0, 0, 0, 0);
    left->addWidget(MacrosMemo);

    RightPanel = Named(new TsPanel(RightSplitter), u"RightPanel"_s);
    RightPanel->SetWidth(217);
    MacrosCategoryComboBox = Named(new QComboBox(RightPanel), u"MacrosCategoryComboBox"_s);
    MacrosListBox = Named(new QListWidget(RightPanel), u"MacrosListBox"_s);
    InfoLabel2 =
        Named(new QLabel(u"Dubble click - to insert macros"_s, RightPanel), u"InfoLabel2"_s);
    auto* right = new QVBoxLayout(RightPanel);
    right->setContentsMargins(0, 0, 0, 0);
    right->setSpacing(2);
    right->addWidget(MacrosCategoryComboBox);
    right->addWidget(MacrosListBox, 1);
    right->addWidget(InfoLabel2);
    RightSplitter->addWidget(LeftPanel);
    RightSplitter->addWidget(RightPanel);
    // The memo takes what the form gains; the help keeps its width.
    RightSplitter->setStretchFactor(0, 1);
    RightSplitter->setStretchFactor(1, 0);

    BottomPanel = Named(new TsPanel(this), u"BottomPanel"_s);
    BottomPanel->SetHeight(41);
    BottomPanel->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    ApplyButton = Named(new QPushButton(u"Apply"_s, BottomPanel), u"ApplyButton"_s);
    OKButton = Named(new QPushButton(u"OK"_s, BottomPanel), u"OKButton"_s);
    CancelButton = Named(new QPushButton(u"Cancel"_s, BottomPanel), u"CancelButton"_s);
    auto* bottom = new QHBoxLayout(BottomPanel);
    bottom->setContentsMargins(8, 8, 8, 8);
    bottom->addStretch(1);
    for (QPushButton* button : {ApplyButton, OKButton, CancelButton}) {
        // With no auto-default button, Enter in the caption edit presses none of these buttons.
        button->setAutoDefault(false);
        button->setFixedSize(75, 25);
        bottom->addWidget(button);
    }

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(TopPanel);
    layout->addWidget(RightSplitter, 1);
    layout->addWidget(BottomPanel);

    MacrosMemoMenu = Named(new QMenu(this), u"MacrosMemoMenu"_s);
    CopyMenu = Named(new TMenuItem(MacrosMemoMenu), u"CopyMenu"_s);
    CopyMenu->setText(u"Copy"_s);
    PasteMenu = Named(new TMenuItem(MacrosMemoMenu), u"PasteMenu"_s);
    PasteMenu->setText(u"Paste"_s);
    MacrosMemoMenu->addAction(CopyMenu);
    MacrosMemoMenu->addAction(PasteMenu);

    FontDialog = Named(new TFontDialog(this), u"FontDialog"_s);
    ColorDialog = Named(new TColorDialog(this), u"ColorDialog"_s);

    connect(ShiftKeyComboBox, &QComboBox::currentIndexChanged, this,
            &TMacrosSetupForm::ShiftKeyComboBoxChange);
    connect(MacrosListBox, &QListWidget::itemDoubleClicked, this,
            &TMacrosSetupForm::MacrosListBoxDblClick);
    connect(FontButton, &TColorButtonMox::OnMouseUp, this, &TMacrosSetupForm::FontButtonMouseUp);
    connect(ApplyButton, &QPushButton::clicked, this, &TMacrosSetupForm::ApplyButtonClick);
    connect(OKButton, &QPushButton::clicked, this, &TMacrosSetupForm::OKButtonClick);
    connect(CancelButton, &QPushButton::clicked, this, &TMacrosSetupForm::CancelButtonClick);
    connect(CopyMenu, &QAction::triggered, this, &TMacrosSetupForm::CopyMenuClick);
    connect(PasteMenu, &QAction::triggered, this, &TMacrosSetupForm::PasteMenuClick);
    connect(MacrosMemo, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& At) { MacrosMemoMenu->popup(MacrosMemo->mapToGlobal(At)); });
}

std::int32_t TMacrosSetupForm::LayerMask() const {
    const int index = ShiftKeyComboBox->currentIndex();
    // An index outside the array, such as -1 for an empty combo, falls back to mask 0.
    return index >= 0 && index < static_cast<int>(std::size(Layers)) ? Layers[index].Mask : 0;
}

bool TMacrosSetupForm::FontOnly() const {
    // Tag 1 is set by FormShow for the TX key: only the font is edited, never the colour.
    return FontButton->Tag() == 1;
}

void TMacrosSetupForm::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Shows that come from the window system, such as restoring a minimised window, neither
    // re-centre the form nor run FormShow again.
    if (event->spontaneous())
        return;
    // Centred on the screen whatever position the settings kept.
    QScreen* screen = FOwnerForm != nullptr ? FOwnerForm->screen() : nullptr;
    if (screen == nullptr)
        screen = QGuiApplication::primaryScreen();
    if (screen != nullptr) {
        QRect frame = frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
    FormShow();
}

void TMacrosSetupForm::FormCreate() {
    SaveRestoreForm(this, *FIniFile, 0, KeptProperties);
}

void TMacrosSetupForm::FormDestroy() {
    SaveRestoreForm(this, *FIniFile, 1, KeptProperties);
}

void TMacrosSetupForm::FormShow() {
    MacrosCategoryComboBox->setEnabled(false);
    // Drops every connection from the category box to this form and empties it, so the box offers
    // nothing.
    MacrosCategoryComboBox->disconnect(this);
    MacrosCategoryComboBox->clear();
    MacrosListBox->addItems(HelpLines);

    // ESC, Tune and Pause keep only a caption and font. The layer choice, macro text and help list
    // are shut off.
    const bool plainOnly = FIdent == KeymoxIni::ESCMacroKey || FIdent == KeymoxIni::TuneMacroKey ||
                           FIdent == KeymoxIni::PauseMacroKey;
    // TX additionally gets a fixed caption "TX" and a font-only button.
    const bool tx = FIdent == KeymoxIni::TXMacroKey;
    if (plainOnly || tx) {
        WithKeyLabel->setVisible(false);
        ShiftKeyComboBox->setVisible(false);
        MacrosMemo->setEnabled(false);
        QPalette palette = MacrosMemo->palette();
        for (QPalette::ColorGroup group :
             {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
            palette.setColor(group, QPalette::Base, toQColor(DisabledMemoColor));
        MacrosMemo->setPalette(palette);
        MacrosCategoryComboBox->setVisible(false);
        MacrosListBox->setEnabled(false);
    }
    if (tx) {
        ButtonCaptionEdit->setEnabled(false);
        ButtonCaptionEdit->setText(u"TX"_s);
        FontButton->SetCaption(u"Font"_s);
        FontButton->SetTag(1);
    }
    // Runs after the enabling decisions above, because it loads only the controls that are still
    // enabled.
    ShiftKeyComboBoxChange();
}

void TMacrosSetupForm::ShiftKeyComboBoxChange() {
    const std::int32_t mask = LayerMask();
    if (ButtonCaptionEdit->isEnabled()) {
        QString caption;
        ReadMacrosCaption(*FIniFile, FSection, FIdent, caption, FIdent, mask);
        ButtonCaptionEdit->setText(caption);
    }
    if (MacrosMemo->isEnabled()) {
        ReadMacrosToStrings(*FIniFile, FSection, FIdent, *MacrosMemo, mask);
        // A layer with no stored macro shows the default text given to the constructor.
        if (MacrosMemo->toPlainText().isEmpty())
            MacrosMemo->setPlainText(FDefMacros);
    }
    if (FontButton->isEnabled()) {
        TFont font;
        ReadMacrosFont(*FIniFile, FSection, FIdent, font, mask);
        // In font-only mode no colour is read; the font's colour is forced to black.
        if (FontOnly()) {
            font.Color = clBlack;
        } else {
            const TColor color = ReadMacrosColor(*FIniFile, FSection, FIdent, mask);
            FontButton->SetColor(color);
            FontButton->SetOnMouseColor(color);
        }
        FontButton->SetFont(font);
    }
}

void TMacrosSetupForm::MacrosListBoxDblClick() {
    const QListWidgetItem* item = MacrosListBox->currentItem();
    if (item == nullptr)
        return;
    // The macro is the line up to the blank in front of its first "-".
    const QString line = item->text();
    // For "[TX] - Начало передачи" the dash is at 5, so left(4) inserts "[TX]". A line with no
    // dash, or a dash at 0 or 1, inserts nothing.
    const qsizetype dash = line.indexOf(u'-');
    if (dash < 2)
        return;
    QTextCursor cursor = MacrosMemo->textCursor();
    const int at = cursor.selectionStart();
    // Inserts at the start of any selection without replacing it. The cursor then returns to the
    // front of the inserted text.
    cursor.setPosition(at);
    cursor.insertText(line.left(dash - 1));
    cursor.setPosition(at);
    MacrosMemo->setTextCursor(cursor);
}

void TMacrosSetupForm::FontButtonMouseUp(TColorButtonMox* Sender, Qt::MouseButton Button,
                                         Qt::KeyboardModifiers, int, int) {
    if (Button == Qt::LeftButton) {
        FontDialog->SetFont(Sender->Font());
        // Underline, strike-out and colour are offered only when the key is not font-only.
        FontDialog->SetEffects(!FontOnly());
        if (FontDialog->Execute(this))
            Sender->SetFont(FontDialog->Font());
    } else if (Button == Qt::RightButton && !FontOnly()) {
        ColorDialog->SetColor(Sender->Color());
        if (ColorDialog->Execute(this)) {
            Sender->SetColor(ColorDialog->Color());
            // The chosen colour becomes both the button's normal colour and its mouse-over colour.
            Sender->SetOnMouseColor(ColorDialog->Color());
        }
    }
}

void TMacrosSetupForm::ApplyButtonClick() {
    // Only the current layer is written. Edits made under another layer were replaced when the
    // layer changed, unless they were applied first.
    const std::int32_t mask = LayerMask();
    if (ButtonCaptionEdit->isEnabled())
        WriteMacrosCaption(*FIniFile, FSection, FIdent, ButtonCaptionEdit->text(), mask);
    if (MacrosMemo->isEnabled())
        WriteMacros(*FIniFile, FSection, FIdent, *MacrosMemo, mask);
    if (FontButton->isEnabled()) {
        WriteMacrosFont(*FIniFile, FSection, FIdent, FontButton->Font(), mask);
        if (!FontOnly())
            WriteMacrosColor(*FIniFile, FSection, FIdent, FontButton->Color(), mask);
    }
    // The file is saved before SetButtonCaption(0) is emitted.
    FIniFile->SaveIniFile();
    Q_EMIT SetButtonCaption(0);
}

void TMacrosSetupForm::OKButtonClick() {
    ApplyButtonClick();
    accept();
}

void TMacrosSetupForm::CancelButtonClick() {
    // Edits not applied are dropped.
    reject();
}

void TMacrosSetupForm::CopyMenuClick() {
    MacrosMemo->copy();
}

void TMacrosSetupForm::PasteMenuClick() {
    MacrosMemo->paste();
}

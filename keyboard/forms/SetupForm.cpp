#include "keyboard/forms/SetupForm.h"

#include "Utils/MoxIniFile.h"
#include "Utils/UtilsForms.h"
#include "Utils/glLanguageLoader.h"
#include "controls/ColorBox.h"
#include "keyboard/core/ComPorts.h"
#include "keyboard/core/KeymoxIni.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QCompleter>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QStyle>
#include <QStyleOptionFrame>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace {

QLabel* AddLabel(QWidget* Owner, const QString& Caption, int Left, int Top) {
    auto* Label = new QLabel(Caption, Owner);
    Label->move(Left, Top);
    Label->adjustSize();
    return Label;
}

QComboBox* AddList(QWidget* Owner, const QString& Name, QRect Place) {
    auto* List = new QComboBox(Owner);
    List->setObjectName(Name);
    List->setGeometry(Place);
    return List;
}

// A port list the operator may also type a path into. Port names are
// compared as the system does, letter case included. The box's hint is the
// whole path, which the box itself may show shortened.
void MakePortList(QComboBox& List) {
    List.setLineEdit(new TPortPathEdit(&List));
    List.setInsertPolicy(QComboBox::NoInsert);
    List.completer()->setCaseSensitivity(Qt::CaseSensitive);
    QObject::connect(&List, &QComboBox::currentTextChanged, &List,
                     [&List](const QString& Text) { List.setToolTip(Text); });
}

// Makes List's drop-down as wide as its longest entry, as far as the screen
// allows, however narrow the box.
void FitDropDownToEntries(QComboBox& List) {
    QAbstractItemView& View = *List.view();
    int Width = View.sizeHintForColumn(0) + 2 * View.frameWidth();
    if (List.count() > List.maxVisibleItems())
        Width += View.style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, &View);
    if (const QScreen* Screen = List.screen()) {
        // The drop-down's frame around the view takes its share of the screen.
        const QWidget& DropDown = *View.parentWidget();
        int Frame = DropDown.contentsMargins().left() + DropDown.contentsMargins().right();
        if (const QLayout* Layout = DropDown.layout())
            Frame += Layout->contentsMargins().left() + Layout->contentsMargins().right();
        Width = std::min(Width, Screen->availableGeometry().width() - Frame);
    }
    View.setMinimumWidth(Width);
}

// Lists the ports found and the stored one, whatever its form (a name under
// /dev or an absolute path, present now or not), and shows the stored one
// exactly as it is stored, so that OK with the list left alone keeps it.
void FillPortList(QComboBox& List, const QStringList& Found, const QString& Stored) {
    List.clear();
    List.addItems(Found);
    if (!Stored.isEmpty() && !Found.contains(Stored))
        List.addItem(Stored);
    List.setCurrentIndex(Stored.isEmpty() ? -1 : List.findText(Stored));
    List.setEditText(Stored);
    FitDropDownToEntries(List);
}

// The entry of the signal lists for the line a stored signal stands for
// ("0" is RTS and "1" DTR, as the keying reads them); empty for no line.
QString LineName(const QString& Signal) {
    switch (SignalToControlPin(Signal.toStdString())) {
    case RTS:
        return u"RTS"_s;
    case DTR:
        return u"DTR"_s;
    default:
        return {};
    }
}

QPushButton* AddButton(QWidget* Owner, const QString& Name, const QString& Caption, QRect Place) {
    auto* Button = new QPushButton(Caption, Owner);
    Button->setObjectName(Name);
    Button->setGeometry(Place);
    Button->setAutoDefault(false);
    return Button;
}

// A group of one line's port and signal lists.
QGroupBox* AddLineGroup(QWidget* Owner, const QString& Name, const QString& Caption, int Left,
                        QComboBox*& PortList, const QString& PortName, QComboBox*& SignalList,
                        const QString& SignalName) {
    auto* Group = new QGroupBox(Caption, Owner);
    Group->setObjectName(Name);
    Group->setGeometry(Left, 4, 156, 80);
    AddLabel(Group, u"COM port"_s, 8, 24);
    PortList = AddList(Group, PortName, {64, 20, 84, 21});
    MakePortList(*PortList);
    AddLabel(Group, u"Signal"_s, 8, 52);
    SignalList = AddList(Group, SignalName, {64, 48, 84, 21});
    SignalList->addItems({u"RTS"_s, u"DTR"_s});
    return Group;
}

} // namespace

QString TPortPathEdit::ShownText() const {
    if (FEditing)
        return text();
    return fontMetrics().elidedText(text(), Qt::ElideMiddle, TextRect().width());
}

QRect TPortPathEdit::TextRect() const {
    QStyleOptionFrame Panel;
    initStyleOption(&Panel);
    const QRect Contents = style()
                               ->subElementRect(QStyle::SE_LineEditContents, &Panel, this)
                               .marginsRemoved(textMargins());
    // A line edit keeps 2 px clear on either side and centres its one line.
    const int Height = fontMetrics().height();
    return {Contents.x() + 2, Contents.y() + (Contents.height() - Height + 1) / 2,
            Contents.width() - 4, Height};
}

void TPortPathEdit::paintEvent(QPaintEvent* Event) {
    const QString Shown = ShownText();
    if (Shown == text()) {
        QLineEdit::paintEvent(Event);
        return;
    }
    QPainter Painter(this);
    QStyleOptionFrame Panel;
    initStyleOption(&Panel);
    style()->drawPrimitive(QStyle::PE_PanelLineEdit, &Panel, &Painter, this);
    const QRect Place = TextRect();
    QPalette::ColorRole Role = QPalette::Text;
    // Tab into the box selects the whole path, ready to be typed over.
    if (hasFocus() && selectedText() == text()) {
        Painter.fillRect(
            QRect(Place.topLeft(), QSize(fontMetrics().horizontalAdvance(Shown), Place.height())),
            palette().brush(QPalette::Highlight));
        Role = QPalette::HighlightedText;
    }
    Painter.setPen(palette().color(Role));
    Painter.drawText(Place, Qt::AlignLeft | Qt::AlignVCenter, Shown);
}

void TPortPathEdit::focusOutEvent(QFocusEvent* Event) {
    QLineEdit::focusOutEvent(Event);
    FEditing = false;
    update();
}

void TPortPathEdit::keyPressEvent(QKeyEvent* Event) {
    QLineEdit::keyPressEvent(Event);
    if (Event->isAccepted()) {
        FEditing = true;
        update();
    }
}

void TPortPathEdit::mousePressEvent(QMouseEvent* Event) {
    FEditing = true;
    QLineEdit::mousePressEvent(Event);
    update();
}

TSetupForm::TSetupForm(QWidget* Owner, TMoxIniFile& Ini, TSetupFormActions Actions)
    : QDialog(Owner), FIni(Ini), FActions(std::move(Actions)) {
    setObjectName(u"SetupForm"_s);
    setWindowTitle(u"Setup"_s);
    // A dialog's frame, above other windows; Qt centres a dialog on its owner.
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint);
    setFixedSize(336, 186);
    QFont FormFont(u"Tahoma"_s);
    FormFont.setPixelSize(11);
    setFont(FormFont);

    CWGroupBox = AddLineGroup(this, u"CWGroupBox"_s, u"Set CW"_s, 8, CWPortComboBox,
                              u"CWPortComboBox"_s, CWSignalComboBox, u"CWSignalComboBox"_s);
    CWSignalComboBox->setCurrentIndex(0);
    PTTGroupBox = AddLineGroup(this, u"PTTGroupBox"_s, u"Set PTT"_s, 172, PTTPortComboBox,
                               u"PTTPortComboBox"_s, PTTSignalComboBox, u"PTTSignalComboBox"_s);
    PTTSignalComboBox->setCurrentIndex(1);

    SetFontButton = AddButton(this, u"SetFontButton"_s, u"Font for window"_s, {8, 92, 156, 25});
    SetColorButton =
        AddButton(this, u"SetColorButton"_s, u"Color for window"_s, {172, 92, 156, 25});
    AddLabel(this, u"Color for send text"_s, 8, 130);
    SetColorForSendTextColorBox = new TsColorBox(this);
    SetColorForSendTextColorBox->setObjectName(u"SetColorForSendTextColorBox"_s);
    SetColorForSendTextColorBox->setGeometry(172, 126, 156, 22);
    SetColorForSendTextColorBox->SetSelected(KeymoxIni::SendTextColorInSetup.Default);
    OKButton = AddButton(this, u"OKButton"_s, u"OK"_s, {172, 156, 75, 25});
    CancelButton = AddButton(this, u"CancelButton"_s, u"Cancel"_s, {253, 156, 75, 25});

    connect(OKButton, &QPushButton::clicked, this, &TSetupForm::OKButtonClick);
    connect(CancelButton, &QPushButton::clicked, this, &TSetupForm::CancelButtonClick);
    connect(SetFontButton, &QPushButton::clicked, this, &TSetupForm::SetFontButtonClick);
    connect(SetColorButton, &QPushButton::clicked, this, &TSetupForm::SetColorButtonClick);
    FormCreate();
}

void TSetupForm::FormCreate() {
    LoadLanguage(this, u"Keymox.lng"_s);
}

void TSetupForm::showEvent(QShowEvent* Event) {
    QDialog::showEvent(Event);
    if (!Event->spontaneous())
        FormShow();
}

void TSetupForm::FormShow() {
    QStringList Ports;
    if (FActions.ComPorts)
        Ports = FActions.ComPorts();
    else
        FillComPortList(Ports, true);
    FillPortList(*CWPortComboBox, Ports, KeymoxIni::Read(FIni, KeymoxIni::CWPort));
    ReadSignal(KeymoxIni::CWSignalInSetup, *CWSignalComboBox);
    FillPortList(*PTTPortComboBox, Ports, KeymoxIni::Read(FIni, KeymoxIni::PTTPort));
    ReadSignal(KeymoxIni::PTTSignalInSetup, *PTTSignalComboBox);
    SetColorForSendTextColorBox->SetSelected(
        KeymoxIni::Read(FIni, KeymoxIni::SendTextColorInSetup));
}

void TSetupForm::OKButtonClick() {
    KeymoxIni::Write(FIni, KeymoxIni::CWPort, CWPortComboBox->currentText());
    WriteSignal(KeymoxIni::CWSignal, *CWSignalComboBox);
    KeymoxIni::Write(FIni, KeymoxIni::PTTPort, PTTPortComboBox->currentText());
    WriteSignal(KeymoxIni::PTTSignal, *PTTSignalComboBox);
    KeymoxIni::Write(FIni, KeymoxIni::SendTextColorInSetup,
                     SetColorForSendTextColorBox->Selected());
    accept();
}

void TSetupForm::ReadSignal(const KeymoxIni::TTextKey& Signal, QComboBox& List) {
    const QString Stored = FIni.ReadComboBox(Signal.Section.toString(), Signal.Name.toString(),
                                             Signal.Default.toString(), List, false);
    if (List.currentIndex() < 0)
        List.setCurrentIndex(List.findText(LineName(Stored)));
}

void TSetupForm::WriteSignal(const KeymoxIni::TTextKey& Signal, const QComboBox& List) {
    // A stored line the list does not know stays as it is until the operator
    // picks one: OK never empties it behind the operator's back. A stored text
    // that stands for the line chosen ("0" for RTS, "1" for DTR) stays as it
    // is; one the keying would not read as that line ("dtr") becomes its name.
    if (List.currentIndex() >= 0 && LineName(KeymoxIni::Read(FIni, Signal)) != List.currentText())
        KeymoxIni::Write(FIni, Signal, List.currentText());
}

void TSetupForm::CancelButtonClick() {
    reject();
}

void TSetupForm::SetFontButtonClick() {
    if (FActions.FontWindow)
        FActions.FontWindow();
}

void TSetupForm::SetColorButtonClick() {
    if (FActions.ColorWindow)
        FActions.ColorWindow();
}

int ShowSetupForm(QWidget* Owner, TMoxIniFile& Ini, TSetupFormActions Actions) {
    std::function<void()> Accepted = Actions.Accepted;
    TSetupForm Form(Owner, Ini, std::move(Actions));
    const int Result = Form.exec();
    if (Result == QDialog::Accepted && Accepted)
        Accepted();
    return Result;
}

/*
 * Builds a fixed-size setup dialog in code, with a CW group and a PTT group that each hold a port
 * list and a signal list, a send-text colour box, two buttons that call the optional
 * TSetupFormActions callbacks, and OK and Cancel. Each show requested by the program refills the
 * port lists and loads the stored choices from the settings store. OK writes them back and
 * accepts. ShowSetupForm runs the dialog modally and calls the Accepted callback only after an
 * accept.
 */
#include "keyboard/SetupForm.h"

#include "Utils/MoxIniFile.h"
#include "Utils/UtilsForms.h"
#include "Utils/glLanguageLoader.h"
#include "controls/ColorBox.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>

using namespace Qt::Literals::StringLiterals;

namespace {

// A label is only placed, so adjustSize is what sizes it to its caption.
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

QPushButton* AddButton(QWidget* Owner, const QString& Name, const QString& Caption, QRect Place) {
    auto* Button = new QPushButton(Caption, Owner);
    Button->setObjectName(Name);
    Button->setGeometry(Place);
    // Not auto-default, so pressing Enter in the dialog does not click whichever button has focus.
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
    AddLabel(Group, u"Signal"_s, 8, 52);
    SignalList = AddList(Group, SignalName, {64, 48, 84, 21});
    // RTS is index 0 and DTR is index 1, the same order as SignalToControlPin's "0" and "1". The
    // constructor picks RTS for CW and DTR for PTT, which are also the stored defaults read on
    // show.
    SignalList->addItems({u"RTS"_s, u"DTR"_s});
    return Group;
}

} // namespace

TSetupForm::TSetupForm(QWidget* Owner, TMoxIniFile& Ini, TSetupFormActions Actions)
    : QDialog(Owner), FIni(Ini), FActions(std::move(Actions)) {
    setObjectName(u"SetupForm"_s);
    setWindowTitle(u"Setup"_s);
    // A dialog's frame, above other windows; Qt centres a dialog on its owner.
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint);
    // The two 156-pixel groups at left 8 and 172 end at 328, which leaves an 8-pixel margin inside
    // the 336 width.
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
    // Gray matches the default that FormShow reads when no send-text colour is stored.
    SetColorForSendTextColorBox->SetSelected(clGray);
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
    // Only a show that the program asks for reloads the lists and settings. A spontaneous show
    // from the window system, such as restoring the window, keeps what the user has picked.
    if (!Event->spontaneous())
        FormShow();
}

void TSetupForm::FormShow() {
    QStringList Ports;
    if (FActions.ComPorts)
        Ports = FActions.ComPorts();
    else
        FillComPortList(Ports, true);
    // The lists are cleared first because the dialog may be shown more than once, and the same
    // port names would otherwise be added again.
    for (QComboBox* List : {CWPortComboBox, PTTPortComboBox}) {
        List->clear();
        List->addItems(Ports);
    }
    // The stored choices are applied after the lists are refilled. A missing CW or PTT port falls
    // back to an empty name.
    FIni.ReadComboBox(u"CW"_s, u"COMPort"_s, QString(), *CWPortComboBox, false);
    FIni.ReadComboBox(u"CW"_s, u"Signal"_s, u"RTS"_s, *CWSignalComboBox, false);
    FIni.ReadComboBox(u"PTT"_s, u"COMPort"_s, QString(), *PTTPortComboBox, false);
    FIni.ReadComboBox(u"PTT"_s, u"Signal"_s, u"DTR"_s, *PTTSignalComboBox, false);
    SetColorForSendTextColorBox->SetSelected(
        FIni.ReadColor(u"CWForm"_s, u"SendTextColor"_s, clGray));
}

void TSetupForm::OKButtonClick() {
    // A port list with no items writes an empty name, which OpenCOMPorts treats as a port that is
    // not configured.
    FIni.WriteString(u"CW"_s, u"COMPort"_s, CWPortComboBox->currentText());
    FIni.WriteString(u"CW"_s, u"Signal"_s, CWSignalComboBox->currentText());
    FIni.WriteString(u"PTT"_s, u"COMPort"_s, PTTPortComboBox->currentText());
    FIni.WriteString(u"PTT"_s, u"Signal"_s, PTTSignalComboBox->currentText());
    FIni.WriteColor(u"CWForm"_s, u"SendTextColor"_s, SetColorForSendTextColorBox->Selected());
    // Accepting only after the writes is what lets ShowSetupForm call the Accepted callback.
    accept();
}

void TSetupForm::CancelButtonClick() {
    reject();
}

void TSetupForm::SetFontButtonClick() {
    // Without the callback the button does nothing.
    if (FActions.FontWindow)
        FActions.FontWindow();
}

void TSetupForm::SetColorButtonClick() {
    if (FActions.ColorWindow)
        FActions.ColorWindow();
}

int ShowSetupForm(QWidget* Owner, TMoxIniFile& Ini, TSetupFormActions Actions) {
    // Accepted is copied out before Actions is moved into the form, because the moved-from Actions
    // can no longer be relied on to hold it.
    std::function<void()> Accepted = Actions.Accepted;
    TSetupForm Form(Owner, Ini, std::move(Actions));
    // exec blocks until OK, Cancel or the close button ends the dialog, and the form is destroyed
    // when the function returns.
    const int Result = Form.exec();
    if (Result == QDialog::Accepted && Accepted)
        Accepted();
    return Result;
}

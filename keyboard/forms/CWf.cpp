// The main form: its components, creation, showing, closing and destruction,
// and the speed box.
#include "keyboard/forms/CWf.h"

#include "controls/ColorButtonMox.h"
#include "controls/EditMox.h"
#include "controls/SplitterMox.h"
#include "controls/StdCtrlsMox.h"

#include "Utils/FormStateKeys.h"
#include "Utils/MoxIniFile.h"
#include "Utils/SaveRestoreFormUnit.h"
#include "Utils/glLanguageLoader.h"
#include "platform/ModulePath.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QMenu>
#include <QShowEvent>
#include <QSocketNotifier>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

using namespace Qt::Literals::StringLiterals;

// The one instance of the unit's globals declared in the header: FormCreate fills it, and
// FormDestroy empties it again in reverse order.
TCWfUnit CWfUnit;

namespace {

// Round as the form's arithmetic has it: to the nearest integer, ties to even.
int RoundEven(double Value) {
    // std::nearbyint follows the current rounding mode, which by default rounds ties to even: 2.5
    // gives 2, 3.5 gives 4, and 3.25 gives 3.
    return static_cast<int>(std::nearbyint(Value));
}

// A two-decimal box on the bottom panel, 50 by 21 at (Left, 1). The range is set before the value,
// so the value lands inside it. CreateComponents may later widen the box or move it right.
TsDecimalSpinEdit* NewDecimalEdit(QWidget* Parent, const QString& Name, int Left, double Min,
                                  double Max, double Value, const QString& Hint) {
    auto* Edit = new TsDecimalSpinEdit(Parent);
    Edit->setObjectName(Name);
    Edit->setDecimals(2);
    Edit->setRange(Min, Max);
    Edit->setSingleStep(0.1);
    Edit->setValue(Value);
    Edit->setToolTip(Hint);
    Edit->setGeometry(Left, 1, 50, 21);
    return Edit;
}

TColorButtonMox* NewButton(QWidget* Parent, const QString& Name, const QString& Caption) {
    auto* Button = new TColorButtonMox(Parent);
    Button->setObjectName(Name);
    Button->SetCaption(Caption);
    return Button;
}

} // namespace

// Built once, on the first call, and shared by every later restore and save of the form state.
const QStringList& TCWForm::FormStatePaths() {
    static const QStringList Paths = KeymoxIni::StatePaths(KeymoxIni::CWFormStatePaths);
    return Paths;
}

// Order matters: the ports, TX state and macro keys connect to components that must already exist.
// FormCreate runs last because it reads the menus, the send window and the settings.
TCWForm::TCWForm(QWidget* AOwner) : TCaptionPanelForm(AOwner) {
    CreateComponents();
    CreatePortsAndTx();
    CreateMacroKeys();
    FormCreate();
}

// FormDestroy is guarded by FDestroyed, so a form already torn down does nothing here.
TCWForm::~TCWForm() {
    FormDestroy();
}

void TCWForm::CreateComponents() {
    // The form state is kept in the section named after the form.
    setObjectName(KeymoxIni::CWFormSection.toString());
    SetCaption(u"CW"_s);
    // Designed as a sizeable tool window; showing the form makes it a plain one.
    SetBorderStyle(Vcl::TFormBorderStyle::bsSizeToolWin);
    QFont FormFont(u"MS Sans Serif"_s);
    FormFont.setPixelSize(11);
    setFont(FormFont);
    move(919, 567);
    resize(371, 234);

    TopPanel = new TsPanel(this);
    TopPanel->setObjectName(u"TopPanel"_s);
    TopPanel->setMinimumHeight(14);
    TopPanel->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    TopPanel->SetHeight(84);
    for (int I = 0; I < 12; ++I) {
        auto* Button = NewButton(TopPanel, u"Button%1"_s.arg(I + 1), u"F%1"_s.arg(I + 1));
        // Four buttons a row, three rows, 24 pixels apart, each 25 high, so rows overlap by one
        // pixel. For example, I = 5 (F6) gives column 1, row 1: x = 75, y = 25.
        Button->setGeometry(75 * (I % 4), 1 + 24 * (I / 4), 75, 25);
        Button->SetTag(555);
        Button->SetShowHint(true);
        MacroButtons[static_cast<std::size_t>(I)] = Button;
    }
    // These named fields alias the array's entries; they are the same button objects, not copies.
    Button1 = MacroButtons[0];
    Button2 = MacroButtons[1];
    Button3 = MacroButtons[2];
    Button4 = MacroButtons[3];
    Button5 = MacroButtons[4];
    Button6 = MacroButtons[5];
    Button7 = MacroButtons[6];
    Button8 = MacroButtons[7];
    Button9 = MacroButtons[8];
    Button10 = MacroButtons[9];
    Button11 = MacroButtons[10];
    Button12 = MacroButtons[11];

    TopSplitter = new TSplitter(this);
    TopSplitter->setObjectName(u"TopSplitter"_s);
    TopSplitter->SetHeight(5);
    TopSplitter->SetMinSize(14);
    TopSplitter->SetBeveled(true);
    TopSplitter->SetAutoSnap(false);

    BottomPanel = new TsPanel(this);
    BottomPanel->setObjectName(u"BottomPanel"_s);
    BottomPanel->setMinimumHeight(21);
    BottomPanel->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    BottomPanel->SetHeight(24);
    DashLengthEdit =
        NewDecimalEdit(BottomPanel, u"DashLengthEdit"_s, 0, 3.0, 5.0, 3.25, u"Dash/Dot"_s);
    DashDotDelayEdit =
        NewDecimalEdit(BottomPanel, u"DashDotDelayEdit"_s, 51, 1.0, 3.0, 1.0, u"Dash/Dot Delay"_s);
    LetterDelayEdit =
        NewDecimalEdit(BottomPanel, u"LetterDelayEdit"_s, 101, 2.0, 10.0, 3.0, u"Letter Delay"_s);
    SpeedEdit = new TsSpinEdit(BottomPanel);
    SpeedEdit->setObjectName(u"SpeedEdit"_s);
    SpeedEdit->setRange(KeymoxIni::Speed.Min, KeymoxIni::Speed.Max);
    SpeedEdit->setSingleStep(5);
    SpeedEdit->setValue(KeymoxIni::Speed.Default);
    SpeedEdit->setToolTip(u"Speed cpm"_s);
    SpeedEdit->setGeometry(151, 1, 49, 21);
    // Each box at least as wide as its largest value needs; a box made wider
    // moves those right of it along.
    int BoxesRight = 0;
    // Left to right, so each box starts at or after the right edge of the one before. For example,
    // if DashLengthEdit's size hint asks for 60, it spans 0–60, and DashDotDelayEdit moves from 51
    // to 60.
    for (QAbstractSpinBox* Box : std::initializer_list<QAbstractSpinBox*>{
             DashLengthEdit, DashDotDelayEdit, LetterDelayEdit, SpeedEdit}) {
        Box->setGeometry(std::max(Box->x(), BoxesRight), Box->y(),
                         std::max(Box->width(), Box->sizeHint().width()), Box->height());
        BoxesRight = Box->x() + Box->width();
    }
    WinKeyButton = NewButton(BottomPanel, u"WinKeyButton"_s, u"WinKey"_s);
    ButtonTX = NewButton(BottomPanel, u"ButtonTX"_s, u"TX"_s);
    // The font is taken as a copy, changed, and then set back on the button.
    TFont TXFont = ButtonTX->Font();
    TXFont.Font.setPixelSize(12);
    TXFont.Font.setBold(true);
    ButtonTX->SetFont(TXFont);
    ButtonCQ = NewButton(BottomPanel, u"ButtonCQ"_s, u"CQ"_s);
    ButtonESC = NewButton(BottomPanel, u"ButtonESC"_s, u"ESC"_s);
    ButtonTune = NewButton(BottomPanel, u"ButtonTune"_s, u"Tune"_s);
    for (TColorButtonMox* Button : {ButtonTX, ButtonCQ, ButtonESC, ButtonTune})
        Button->SetFramed(true);

    BottomSplitter = new TSplitter(this);
    BottomSplitter->setObjectName(u"BottomSplitter"_s);
    BottomSplitter->SetHeight(5);
    BottomSplitter->SetMinSize(21);
    BottomSplitter->SetBeveled(true);
    BottomSplitter->SetAutoSnap(false);

    TxWindow = new TEditMox(this);
    TxWindow->setObjectName(u"TxWindow"_s);
    TxWindow->SetColor(clWhite);
    TFont WindowFont;
    WindowFont.setName(u"Tahoma"_s);
    WindowFont.Font.setPixelSize(12);
    WindowFont.Color = clWindowText;
    TxWindow->SetFont(WindowFont);
    TxWindow->SetBorderStyle(Vcl::bsSingle);
    TxWindow->SetBorderWidth(1);
    TxWindow->SetBorderColor(clGray);
    TxWindow->SetReadOnly(false);
    TxWindow->SetScrollBars(Vcl::ssNone);
    TxWindow->SetShowCaret(true);
    TxWindow->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);

    TopSplitter->SetControls(TopPanel, TxWindow);
    BottomSplitter->SetControls(BottomPanel, TxWindow);

    auto* Layout = new QVBoxLayout(this);
    Layout->setContentsMargins(0, 0, 0, 0);
    Layout->setSpacing(0);
    // Top to bottom in this order. The panels are fixed in height and only the send window
    // expands, so any extra height of the window goes to the send window.
    for (QWidget* Control : std::initializer_list<QWidget*>{TopPanel, TopSplitter, BottomPanel,
                                                            BottomSplitter, TxWindow})
        Layout->addWidget(Control);
    // The form's eventFilter receives both panels' events.
    TopPanel->installEventFilter(this);
    BottomPanel->installEventFilter(this);

    MainPopupMenu_Keymox = new QMenu(this);
    MainPopupMenu_Keymox->setObjectName(u"MainPopupMenu_Keymox"_s);
    MainPopupMenu_Tarmox = new QMenu(this);
    MainPopupMenu_Tarmox->setObjectName(u"MainPopupMenu_Tarmox"_s);

    AutoCQTimer = new QTimer(this);
    AutoCQTimer->setObjectName(u"AutoCQTimer"_s);
    // Tag 0 means auto CQ is off; only a value above 0 means on.
    AutoCQTimer->setProperty("Tag", 0);
    AutoStartCWTimer = new QTimer(this);
    AutoStartCWTimer->setObjectName(u"AutoStartCWTimer"_s);
    // Only the interval is set here; StartAutoSend starts the timer when "Auto send" is checked.
    AutoStartCWTimer->setInterval(50);

    // Last in this method, because the menus refer to the components made above.
    CreateMenus();
}

void TCWForm::FormCreate() {
    CWfUnit.CWForm = this;
    // CWIniFile owns the store, and FormIniFile is a plain alias of it; FormDestroy nulls the
    // alias before freeing the owner.
    CWfUnit.CWIniFile = std::make_unique<TMoxIniFile>(KeymoxIni::FileName.toString());
    CWfUnit.FormIniFile = CWfUnit.CWIniFile.get();

    TxWindow->SetPopupMenu(MainPopupMenu_Keymox);

    // The timer has no parent and belongs to the unique_ptr; FormDestroy resets it, which stops
    // the relabelling before the form's components go.
    ShiftStateTimer = std::make_unique<QTimer>();
    ShiftStateTimer->setInterval(100);
    connect(ShiftStateTimer.get(), &QTimer::timeout, this, [this] { ShiftStateTimerTimer(); });
    ShiftStateTimer->start();

    RegisterHotKeyCtrlK();

    LoadLanguage(this, u"Keymox.lng"_s);

    // Mode 0 here reads the state, while SaveFormState passes 1 to write it. The callback handles
    // the "Stay on top" item the form state may add.
    SaveRestoreForm(this, *CWfUnit.FormIniFile, 0, FormStatePaths(),
                    [this](QAction& Item) { OntopMenuClick(Item); });
    // Runs after the restore, because heights read from the settings file may not fit the window.
    KeepStoredPanelsInWindow();

    TxWindow->SetWordWrap(true);
    TxWindow->CursorAftertReadOnlyPos = true;
    TxWindow->SetReadOnlyPos(0);

    const TMoxIniFile& Ini = *CWfUnit.CWIniFile;
    TXDelay = KeymoxIni::Read(Ini, KeymoxIni::TXDelay);
    RXDelay = KeymoxIni::Read(Ini, KeymoxIni::RXDelay);
    CountSymbolToTx = KeymoxIni::Read(Ini, KeymoxIni::CountSymbolToTx);
    ReadMenuOptions();

    MacrosAfterRX.reset();

    // The keying server is loaded first, because OpenCOMPorts hands the CW port over to it.
    LoadKeymoxsvc();
    OpenCOMPorts();
}

void TCWForm::showEvent(QShowEvent* event) {
    TCaptionPanelForm::showEvent(event);
    // A window the window manager restores is not shown anew, nor is the
    // window that FormShow's change of frame shows again.
    if (!event->spontaneous() && !FInFormShow) {
        // FormShow's change of border style shows the window again; the flag keeps that second
        // show event from running FormShow a second time.
        FInFormShow = true;
        FormShow();
        FInFormShow = false;
    }
}

void TCWForm::FormShow() {
    // Replaces the designed tool-window style with a plain sizeable frame.
    SetBorderStyle(Vcl::TFormBorderStyle::bsSizeable);
    SetButtonCaption(0);
    ShowSecondButtonsLine();
    ShowThirdButtonsLine();
    FSendTextColor = KeymoxIni::Read(*CWfUnit.CWIniFile, KeymoxIni::SendTextColor);
    CWView();
    BottomPanelResize();
    TxWindow->setFocus();
    FShown = true;
}

void TCWForm::CWView() {
    // Drops the box's handler so the range and value set below send nothing. Connecting again at
    // the end leaves exactly one handler, however often CWView runs.
    disconnect(SpeedEdit, nullptr, this, nullptr);
    SpeedEdit->setRange(KeymoxIni::Speed.Min, KeymoxIni::Speed.Max);
    // The value already in the box is the default when the settings file holds no speed.
    SpeedEdit->setValue(KeymoxIni::Read(*CWfUnit.CWIniFile, KeymoxIni::Speed, SpeedEdit->value()));
    SpeedEdit->setSingleStep(5);
    WinKeyButton->hide();
    ButtonCQ->SetCaption(u"Pause"_s);
    connect(SpeedEdit, &QSpinBox::valueChanged, this, [this] { SpeedEditChange(); });
    SpeedEditChange();
}

void TCWForm::SpeedEditChange() {
    const int Value = SpeedEdit->value();
    // A value outside the box's bounds is neither sent nor saved.
    if (Value < SpeedEdit->minimum() || Value > SpeedEdit->maximum())
        return;
    // For radio 1, sends the speed, then the three ratios in integer hundredths. For example, a
    // dash of 3.25 gives 325, and a letter delay of 3.00 gives 300.
    KeymoxsvcSetSpeed(1, Value, RoundEven(DashLengthEdit->value() * 100),
                      RoundEven(DashDotDelayEdit->value() * 100),
                      RoundEven(LetterDelayEdit->value() * 100));
    // Saved only once the command has been sent.
    KeymoxIni::Write(*CWfUnit.CWIniFile, KeymoxIni::Speed, Value);
}

void TCWForm::closeEvent(QCloseEvent* event) {
    FormClose();
    event->accept();
    // Closing the main form ends the program, whatever other top-level windows
    // Qt keeps (without a window manager the last-window rule did not fire).
    QCoreApplication::quit();
}

void TCWForm::FormClose() {
    // Marks the program as ending, so later handlers, such as restarting the keying server, do
    // nothing.
    FClosing = true;
    // Stops auto send so it cannot switch TX on again after EndTx.
    AutoStartCWTimer->stop();
    // Closing ends a transmission at once: keying confirmed off, then PTT.
    Tx().EndTx();
    SaveFormState();
}

void TCWForm::SaveFormState() {
    TMoxIniFile& Store = *CWfUnit.FormIniFile;
    // The saved TopPanel height is overwritten just below, so this write must come first.
    SaveRestoreForm(this, Store, 1, FormStatePaths());
    // Every start shows all the rows of macro buttons: the top panel is kept
    // at its height with all of them, whichever are hidden now.
    Store.WriteInteger(objectName(), CompPropKey(u"TopPanel.Height"), TopPanelAllRowsHeight());
}

void TCWForm::FormDestroy() {
    if (FDestroyed)
        return;
    FDestroyed = true;
    // Saved again, because FormDestroy can run without FormClose having run first.
    SaveFormState();
    AutoStartCWTimer->stop();
    // The global stops pointing at the form before anything is torn down.
    CWfUnit.CWForm = nullptr;
    ShiftStateTimer.reset();
    UnregisterHotKeyCtrlK();
    // In this order: a transmission ended (keying confirmed off, then PTT),
    // the lines the keyboard program holds switched off and its port closed,
    // the CW port taken back, the settings file written, and only then the
    // keying server told to quit.
    Tx().EndTx();
    CloseCOMPorts();
    // The settings are written before the keying server is told to quit, in the order described
    // above.
    CWfUnit.CWIniFile->SaveIniFile();
    CWfUnit.CWIniFile->SaveWhenExit = false;
    DeinitKeymoxsvc();
    FKeymoxsvcWatch.reset();
    // The link is freed only after DeinitKeymoxsvc has told the server to quit and the process
    // watch is gone.
    CWfUnit.Keymoxsvc.reset();
    // The alias is nulled before the store it points to is freed, so it never dangles.
    CWfUnit.FormIniFile = nullptr;
    CWfUnit.CWIniFile.reset();
}

#pragma once
// The main form of the keyboard program, TCWForm, and the unit's globals.
//
// The form is split along its topics into files of their own; this header
// declares everything, one section per topic:
//   - creation, layout and lifecycle  (CWf.cpp, CWfLayout.cpp)
//   - the link to the keying server   (CWfLink.cpp)
//   - ports and TX/RX
//   - macro keys and sending text
//   - menus and options
//   - type window and hot key

#include "controls/CaptionPanelMox.h"
#include "controls/VirtualKeys.h"
#include "keyboard/core/KeymoxIni.h"
#include "keyboard/core/KeymoxsvcLinkUnit.h"
#include "keyboard/core/TxState.h"
#include "keyboard/forms/MainPopupMenus.h"
#include "keyboard/glue/GlobalHotKey.h"
#include "keyboard/glue/HintHandler.h"
#include "ports/PortMox.h"

#include "Utils/Colors.h"
#include "controls/VirtualKeys.h"

#include <QPointer>
#include <QStringList>

#include <array>
#include <bitset>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

class QAction;
class QColorDialog;
class QFileDialog;
class QKeyEvent;
class QMenu;
class QSocketNotifier;
class QTimer;
class TColorButtonMox;
class TEditMox;
class TFontDialog;
class TMenuItem;
class TMoxIniFile;
class TSplitter;
class TsDecimalSpinEdit;
class TsPanel;
class TsSpinEdit;

class TCWForm;

// The unit's globals, gathered in one object so that a test can start afresh.
struct TCWfUnit {
    // The main form; set by FormCreate, null again in FormDestroy.
    TCWForm* CWForm = nullptr;
    // The settings store on "Keymox.ini"; created in FormCreate, freed last in FormDestroy.
    std::unique_ptr<TMoxIniFile> CWIniFile;
    // The same store, as the forms hand it to their form-state persistence.
    TMoxIniFile* FormIniFile = nullptr;
    // The link to the keying server (its channel end, ID, buffer and process);
    // created in FormCreate, freed in FormDestroy.
    std::unique_ptr<TKeymoxsvcLink> Keymoxsvc;
    // Modifier mask last shown on the macro buttons; -1 before the first.
    std::int32_t LastShiftState = -1;
    // The folder Keymoxd is started from, with a trailing '/'; empty: the
    // folder of the program's own executable.
    std::string KeymoxsvcFolder;
};
extern TCWfUnit CWfUnit;

class TCWForm : public TCaptionPanelForm {
    Q_OBJECT

public:
    // =========================================================================
    // Creation, layout and lifecycle
    // =========================================================================

    // Builds the form from its description and runs FormCreate.
    explicit TCWForm(QWidget* AOwner = nullptr);
    // Runs FormDestroy.
    ~TCWForm() override;

    // The eight component properties kept in section "CWForm"
    // (KeymoxIni::CWFormStatePaths).
    static const QStringList& FormStatePaths();

    void FormCreate();
    void FormShow();
    // FormClose: the form is closing (its close box, or an end signal).
    void FormClose();
    void FormDestroy();
    // Sets up the speed box and sends the first speed command.
    void CWView();
    // The speed box's change handler: the speed to the keying server, and saved.
    void SpeedEditChange();
    void TopPanelResize();
    void BottomPanelResize();
    // The top panel's height with every row of macro keys shown: its height
    // while they all are; while rows are hidden, the height that showing them
    // again gives back (after the splitter has moved, the height with every
    // row as high as the rows shown). The form state keeps this height, as
    // every start shows all the rows.
    int TopPanelAllRowsHeight() const;
    // Brings the two panels' heights within the window, so that the send
    // window keeps room of its own: the top panel at least TopLeast, the
    // bottom panel at least its minimum, and the send window at least
    // WindowLeast as far as the window's height allows, never less than its
    // splitter leaves it. A window too low for that grows, up to the height
    // the screen has for it (past that only for what the splitter leaves).
    void KeepPanelsInWindow(int TopLeast, int WindowLeast);
    // Brings the panels' heights read from the settings file within what
    // shows every row of macro keys at its designed height and three lines of
    // the send window, and the window's height up to what they need
    // (KeepPanelsInWindow).
    void KeepStoredPanelsInWindow();

    // Milliseconds between PTT on and the start of sending.
    std::int32_t TXDelay = 0;
    // Milliseconds between the end of keying and PTT off.
    std::int32_t RXDelay = 0;
    // Characters to type before automatic TX.
    std::int32_t CountSymbolToTx = 0;
    // Cut-number style.
    std::int32_t NumberStyle = KeymoxIni::NumberStyle.Default;
    TMacrosAfterRX MacrosAfterRX;
    // Id of the Ctrl+K hot key.
    std::uint32_t CtrlK = 0;
    // Relabels the macro buttons every 100 ms; runs from FormCreate to FormDestroy.
    std::unique_ptr<QTimer> ShiftStateTimer;

    // Components, from the top of the window down.
    TsPanel* TopPanel = nullptr;
    TColorButtonMox* Button1 = nullptr;
    TColorButtonMox* Button2 = nullptr;
    TColorButtonMox* Button3 = nullptr;
    TColorButtonMox* Button4 = nullptr;
    TColorButtonMox* Button5 = nullptr;
    TColorButtonMox* Button6 = nullptr;
    TColorButtonMox* Button7 = nullptr;
    TColorButtonMox* Button8 = nullptr;
    TColorButtonMox* Button9 = nullptr;
    TColorButtonMox* Button10 = nullptr;
    TColorButtonMox* Button11 = nullptr;
    TColorButtonMox* Button12 = nullptr;
    // Button1 … Button12 in order.
    std::array<TColorButtonMox*, 12> MacroButtons{};
    TSplitter* TopSplitter = nullptr;
    TsPanel* BottomPanel = nullptr;
    TsDecimalSpinEdit* DashLengthEdit = nullptr;
    TsDecimalSpinEdit* DashDotDelayEdit = nullptr;
    TsDecimalSpinEdit* LetterDelayEdit = nullptr;
    TsSpinEdit* SpeedEdit = nullptr;
    TColorButtonMox* WinKeyButton = nullptr;
    TColorButtonMox* ButtonTX = nullptr;
    TColorButtonMox* ButtonCQ = nullptr;
    TColorButtonMox* ButtonESC = nullptr;
    TColorButtonMox* ButtonTune = nullptr;
    TSplitter* BottomSplitter = nullptr;
    TEditMox* TxWindow = nullptr;
    // The send window's context menu and the menu of all options; their
    // items are added with the menus.
    QMenu* MainPopupMenu_Keymox = nullptr;
    QMenu* MainPopupMenu_Tarmox = nullptr;
    // Menu items the lifecycle already reads: the form state keeps
    // "Short0Menu.Checked", and the button rows follow the two row items.
    // The menus put them in their places.
    TMenuItem* Short0Menu = nullptr;
    TMenuItem* ShowSecondButtonsLineMenu = nullptr;
    TMenuItem* ShowThridButtonsLineMenu = nullptr;
    // Dialogs of the menus; created when first needed.
    TFontDialog* FontDialog = nullptr;
    QColorDialog* ColorDialog = nullptr;
    QFileDialog* OpenDialog = nullptr;
    // Auto CQ (its Tag, a dynamic property, above 0 means on) and auto send.
    QTimer* AutoCQTimer = nullptr;
    QTimer* AutoStartCWTimer = nullptr;

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void CreateComponents();
    // Saves the form state (FormClose, FormDestroy).
    void SaveFormState();
    void ShowSecondButtonsLine();
    void ShowThirdButtonsLine();
    // Shows or hides one row of macro buttons (0 is the first).
    void ShowButtonRow(std::size_t Row, bool Shown);

    // While rows of macro buttons are hidden: the top panel's height with
    // every row shown, and the height that hiding them left it (a height other
    // than this means the splitter has moved it since).
    int FAllRowsHeight = 0;
    int FRowsHiddenHeight = 0;
    bool FShown = false;
    bool FInFormShow = false;
    // The window has been closed: the program is ending.
    bool FClosing = false;
    bool FDestroyed = false;

public:
    // =========================================================================
    // Link to the keying server
    // =========================================================================

    void LoadKeymoxsvc();
    void DeinitKeymoxsvc();
    void SendCommandToKeymoxsvc(const std::string& Command);
    void KeymoxsvcSetSpeed(int NumberRadio, int DotLength, int DashLength, int DashDotDelay,
                           int LetterDelay);
    bool KeymoxsvcWriteToMapFile(std::string_view S);
    std::optional<std::string> KeymoxsvcReadFromMapFile();
    bool ClearTXBuffer();
    int Keymoxsvc_DuplicateHandle(int H, bool CloseSourceHandle);
    // Takes the keying port back; a keying server that does not answer is
    // ended and the CW line switched off without it (KeymoxsvcNotConfirmed).
    void Keymoxsvc_CloseDuplicateHandle(int H);
    // The link itself, as the send thread takes it.
    TKeymoxsvcLink& Keymoxsvc() const { return *CWfUnit.Keymoxsvc; }

private:
    // Watches the keying server's process while the link holds one (one that
    // ended before it could be watched is taken for ended at once).
    void WatchKeymoxsvc();
    // The keying server ended without being told to: lines off and TX off at
    // once, then (RestartKeymoxsvc) the operator told and a new server
    // started with the keying port handed over again.
    void KeymoxsvcEnded();
    // Starts a new keying server after one ended (within the restart limit)
    // and says so; nothing once the program is ending. A start that the
    // runtime folder's lock refused is said once and tried again here once
    // the lock is free (WaitForFreeFolder).
    void RestartKeymoxsvc();
    // Looks at the runtime folder's lock every FolderLookMs, without waiting
    // for it, and starts the keying server (RestartKeymoxsvc) once it is
    // free; stops once the program is ending.
    void WaitForFreeFolder();
    static constexpr int FolderLookMs = 100;
    // The keying server did not confirm the end of keying, or did not give
    // the keying port back: one that hangs is ended (its end is then handled
    // as any other), and the CW line is switched off without it. Before PTT
    // goes off.
    void KeymoxsvcNotConfirmed();
    // What became of the keying port after a new server was started, as the
    // end of a sentence about that start.
    std::string KeyingPortSaid() const;
    // A box about the keying server's ends that leaves the window usable; it
    // takes the place of the last one still shown.
    void ShowKeymoxsvcMessage(const std::string& Text);
    std::unique_ptr<QSocketNotifier> FKeymoxsvcWatch;
    std::unique_ptr<QTimer> FFolderLook;
    QPointer<QWidget> FKeymoxsvcBox;

public:
    // =========================================================================
    // Ports and TX/RX
    // =========================================================================

    // Opens the PTT and CW ports from sections "CW" and "PTT" and hands the
    // CW port to the keying server.
    void OpenCOMPorts();
    // Takes the CW port back from the keying server and closes the PTT port.
    void CloseCOMPorts();

    // TX on: PTT on, the TX delay, the send thread; off: PTT off, the send
    // thread ended, the actions after RX. Runs whole every time.
    bool TxOn() const;
    void SetTxOn(bool Value);
    bool Pause() const;
    void SetPause(bool Value);
    // The sent mark of the current send window.
    int TxPosition() const;
    void SetTxPosition(int Value);
    // Reads false until auto CQ does something; setting it does nothing.
    bool AutoCQ() const;
    void SetAutoCQ(bool Value);
    // Shows the TX state on ButtonTX (and runs the actions after RX in RX).
    void TxOnChangeProc();
    void DoAfterRX();
    void TxPause();
    void ButtonCQClick();
    void TxWindowClick();
    void ButtonTuneClick();
    // The TX state and the send thread behind the handlers above.
    TTxState& Tx() const { return *FTx; }

private:
    class TCWFormTx;
    struct TCWFormTxDeleter {
        void operator()(TCWFormTx* Side) const;
    };
    // Connects the buttons and the send window, and makes the TX state.
    void CreatePortsAndTx();

    TCWPTTData FCWData;
    TCWPTTData FPTTData;
    TColor FSendTextColor = KeymoxIni::SendTextColor.Default;
    // The form as the TX state sees it; declared before the state, which uses it to its end.
    std::unique_ptr<TCWFormTx, TCWFormTxDeleter> FTxSide;
    std::unique_ptr<TTxState> FTx;

public:
    // =========================================================================
    // Macro keys and sending text
    // =========================================================================

    // How SetTxWindowText puts a text into the send window: replacing the
    // whole text (the sent mark kept), at the caret, or at the end.
    enum THowInsertText { hitOverride, hitInsert, hitAdd };

    // Captions, colours and fonts of all macro buttons for a modifier mask;
    // SetMacrosButton does one button from its key's values.
    void SetButtonCaption(std::int32_t ShiftState);
    void SetMacrosButton(TColorButtonMox* Button, const QString& Key, std::int32_t ShiftState);
    // Every 100 ms: relabels the buttons when the modifiers held have changed.
    void ShiftStateTimerTimer();
    // A macro button or its F key: the key's text in the layer held now is sent.
    void Button1Click(QObject* Sender);
    // A right press on a macro or control button opens the macro editor for its key.
    void Button1MouseDown(TColorButtonMox* Sender, Qt::MouseButton Button,
                          Qt::KeyboardModifiers Shift, int X, int Y);
    // The form's key preview: F1 to F12 and Esc.
    void FormKeyDown(std::uint16_t& Key, TShiftState Shift);
    void ButtonESCClick();
    void ButtonTXClick();
    // Removes the pairs "[RX][TX]" and "[TX][RX]" in any letter case.
    static void CheckMacros(QString& InStr);
    // Carries out the command macros at the start of S, appends the rest to
    // the send window and switches TX on when asked or already on.
    void SendText(QString S);
    void SetTxWindowText(const QString& S, THowInsertText HowInsertText);
    // "Insert [RX]" and "Insert [RXCLEAR]": the macro named by the item.
    void InsertTXMenuClick(QObject* Sender);
    // The type window's send window and speed box while it is open, else the
    // main form's own.
    TEditMox* GetCurrentTxWindow() const;
    TsSpinEdit* GetCurrentSpeedEdit() const;
    // The type window tells its send window and speed box when it opens, and
    // nulls when it closes.
    void SetTypeFormControls(TEditMox* TypeTxWindow, TsSpinEdit* TypeSpeedEdit);
    // Text being typed in the three ratio boxes and the current speed box is
    // taken as Enter takes it: a number beyond a box's bounds gives the bound,
    // text that is no number keeps the value, and the box shows what it holds;
    // a speed so taken is sent and saved by the box's change handler. The
    // buttons take no focus, so a click never leaves a box: every handler
    // that keys or sends a speed calls this first.
    void TakeTypedNumbers();
    // The hint of a macro button: its macro text in the layer held now.
    void DoShowHint(QString& HintStr, bool& CanShow, THintInfo& HintInfo);
    // Speed steps by code: 1002 faster by 5, 1003 slower by 5 (Page Up and
    // Page Down); 1000 and 1001 (auto CQ) do nothing.
    void HotKeys(std::int32_t IdKey);

private:
    // Connects the buttons' handlers, the key preview and the button hints.
    void CreateMacroKeys();
    // A key of the form's window, before its focused control: true takes it.
    bool PreviewKey(QKeyEvent& Event);
    // The check mark of the menu item Name, or Default while there is none.
    bool MenuChecked(const QString& Name, bool Default) const;

    QPointer<TEditMox> FTypeTxWindow;
    QPointer<TsSpinEdit> FTypeSpeedEdit;

public:
    // =========================================================================
    // Menus and options
    // =========================================================================

    // The items of the two popup menus (the three above among them).
    TMainPopupMenuItems MenuItems;

    // The send window's clipboard; pasting in groups of five, ten a line.
    void CopyMenuClick(TMenuItem* Sender);
    void PasteMenuClick(TMenuItem* Sender);
    void PasteGroupMenuClick(TMenuItem* Sender);
    // Ctrl+C and Ctrl+Insert copy, Ctrl+V and Shift+Insert paste.
    void TxWindowKeyDown(TEditMox* Sender, std::uint16_t& Key, TShiftState Shift);
    // "Short "0"" toggles itself; a number-style item chooses its style.
    void N01234567890Click(TMenuItem* Sender);
    // The delays and the count of typed characters, asked through the value
    // dialog and saved when confirmed.
    void TXDelayMenuClick(TMenuItem* Sender);
    void RXDelayMenuClick(TMenuItem* Sender);
    void AutoSendMenuClick(TMenuItem* Sender);
    // With "Auto send" checked, TX off and no pause: TX on as soon as typing
    // brings the unsent characters to CountSymbolToTx.
    void AutoStartCWTimerTimer();
    // Starts the auto-send timer when "Auto send" is checked.
    void StartAutoSend();
    void ShowButtonHintMenuClick(TMenuItem* Sender);
    void ShowSecondButtonsLineMenuClick(TMenuItem* Sender);
    void ShowThridButtonsLineMenuClick(TMenuItem* Sender);
    void FontWindowMenuClick(TMenuItem* Sender);
    void ColorWindowMenuClick(TMenuItem* Sender);
    void ColorSentTextMenuClick(TMenuItem* Sender);
    // "Setup" and "Setup CW/PTT": the setup dialog; after OK the ports are
    // reopened and the sent-text colour read again.
    void SetupMenuClick(TMenuItem* Sender);
    // The "Stay on top" item that the form state may add.
    void OntopMenuClick(QAction& Sender);

private:
    // Fills the two menus and connects their items and the send window's keys.
    void CreateMenus();
    // The options kept in the settings file beyond the form state.
    void ReadMenuOptions();
    std::optional<TColor> ExecuteColorDialog(TColor Start);
    // Characters of the current send window after the sent mark.
    int UnsentCount() const;
    // The unsent count at the auto-send timer's last look.
    int FAutoSendUnsent = 0;

public:
    // =========================================================================
    // Type window and hot key
    // =========================================================================

    // Registers and unregisters the global hot key Ctrl+K (CtrlK).
    void RegisterHotKeyCtrlK();
    void UnregisterHotKeyCtrlK();
    // Ctrl+K: opens the type window and frees it once it has closed (a box
    // about the keying server still up then takes the focus); while it is
    // open, brings it to the front instead.
    void WMHotKey();
    // TX switched by the type window: on as it opens, off as it closes. TX
    // refused as it opens (no keying server holds the keying port yet, as
    // during a restart) is switched on by the next letter typed.
    void TypeWindowSetTxOn(bool Value);
    // A letter typed into the open type window: when TX was refused as it
    // opened, or the end of a keying server ended its transmission, TX goes
    // on again as opening the window switches it on (refused while no
    // keying server holds the keying port: the next letter tries again).
    void TypeWindowTyped();

private:
    std::unique_ptr<GlobalHotKey> FHotKey;
    // The type window's TX was refused as it opened, or its transmission
    // ended without the keying server's confirmation (it died, or was ended
    // for not answering) while the window stayed open: typing there switches
    // TX on again.
    bool FTypeTxLost = false;
};

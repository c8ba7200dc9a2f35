#pragma once
// The main window's two popup menus: the send window's context menu
// (clipboard, setup, delays, RX macros) and the options menu (font, colours,
// button rows, hints, number style, auto send, clearing, ESC behaviour),
// reached through the last item of the first. FillMainPopupMenus builds their
// items in order; the menus own them, so the settings store and the language
// file find them by their object names under the form that owns the menus.
// The form connects the handlers.

#include "keyboard/core/KeymoxIni.h"

#include <QString>

#include <array>

class QMenu;
class TMenuItem;

// Number styles of cut numbers, 0 up to the last the settings keep: one radio
// item per style, tagged with it.
static_assert(KeymoxIni::NumberStyle.Min == 0);
inline constexpr int NumberStyleCount = KeymoxIni::NumberStyle.Max + 1;

struct TMainPopupMenuItems {
    // The send window's menu.
    TMenuItem* CopyMenu = nullptr;
    TMenuItem* PasteMenu = nullptr;
    TMenuItem* PasteGroupMenu = nullptr;
    TMenuItem* N5 = nullptr;
    TMenuItem* SetupMenu = nullptr;
    TMenuItem* Short0Menu = nullptr;
    TMenuItem* N4 = nullptr;
    TMenuItem* TXDelayMenu2 = nullptr;
    TMenuItem* RXDelayMenu2 = nullptr;
    TMenuItem* N6 = nullptr;
    TMenuItem* InsertRXMenu = nullptr;
    TMenuItem* InsertRXCLEARMenu = nullptr;
    // Opens the options menu as its sub-menu.
    TMenuItem* OptionsMenu = nullptr;

    // The options menu.
    TMenuItem* FontWindowMenu = nullptr;
    TMenuItem* ColorSentTextMenu = nullptr;
    TMenuItem* ColorWindowMenu = nullptr;
    TMenuItem* Showhidebuttons1 = nullptr;
    TMenuItem* ShowSecondButtonsLineMenu = nullptr;
    TMenuItem* ShowThridButtonsLineMenu = nullptr;
    TMenuItem* ShowButtonHintMenu = nullptr;
    TMenuItem* N3 = nullptr;
    TMenuItem* TXDelayMenu = nullptr;
    TMenuItem* RXDelayMenu = nullptr;
    TMenuItem* NumberStyleMenu = nullptr;
    // In order of their tags, the style numbers 0 to 9.
    std::array<TMenuItem*, NumberStyleCount> NumberStyleItems{};
    TMenuItem* SetupPortsMenu = nullptr;
    TMenuItem* AutoSendMenu = nullptr;
    TMenuItem* AutoClearWindowMenu = nullptr;
    TMenuItem* ClearRXMenu = nullptr;
    TMenuItem* ClearNothingTransmitMenu = nullptr;
    TMenuItem* AutoCQMenu = nullptr;
    TMenuItem* StartAutoCQMenu = nullptr;
    TMenuItem* StopAutoCQMenu = nullptr;
    TMenuItem* N2 = nullptr;
    TMenuItem* TextForAutoCQMenu = nullptr;
    TMenuItem* DelayForAutoCQMenu = nullptr;
    TMenuItem* ESCMenu = nullptr;
    TMenuItem* ESCCloseWindowMenu = nullptr;
    TMenuItem* ESCClearSendQueueMenu = nullptr;
    TMenuItem* N1 = nullptr;
    TMenuItem* SetMacrosFileMenu = nullptr;
};

// Appends the items to the two (empty) menus. The check marks start as
// "Show second buttons line" (checked, not enabled), "Show thrid buttons
// line" and "Show button hint" checked, the first number style checked and
// the rest clear. The clearing and ESC items turn their own check mark over
// when chosen. The auto-CQ items and "Set Macros file" do nothing and are
// not enabled.
TMainPopupMenuItems FillMainPopupMenus(QMenu& MainPopupMenu_Keymox, QMenu& MainPopupMenu_Tarmox);

// Checks the number-style item tagged Style and clears the others (all of
// them for a style that has no item).
void CheckNumberStyleItem(const TMainPopupMenuItems& Items, int Style);

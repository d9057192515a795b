#pragma once
// The System Guards window as a person works it: its switches and their Set buttons, the state shown
// beside a guard, the startup items listed. For every journey that goes there.
#include <windows.h>

#include <string>

#include "app/journeys/Journey.h"

namespace journey {

// A visible list box of the program's windows holding a row with `text` ("" any visible list).
HWND MainList(const Program& program, const std::string& text, DWORD ms = 15000);
bool Checked(HWND box);
// A visible control of the class with the text in one of the program's windows.
bool Shown(const Program& program, const std::string& cls, const std::string& text);
// The text shown on the row of `w`, nearest to its right ("" none).
std::string TextBeside(const Program& program, HWND w);
// True once the window shows `state` beside the text `caption` ("Startup Guard:" "Enabled").
bool ShowsBeside(const Program& program, const std::string& caption, const std::string& state);
// The page's "Set" button on the row of a check box: the nearest one to its right.
HWND SetButtonBeside(const Program& program, HWND check);
// Ticks or clears a switch of the System Guards window, then presses its Set. A switch with its
// guard's state beside the Set is set once that shows the guard on or off; the others show nothing,
// and what the window shows next (the switch after, a page) comes after the Set's work.
bool SetSwitch(const Program& program, const std::string& caption, bool on);
// The System Guards window opened afresh (its summary shown) on a tab.
bool OpenGuardsTab(const Program& program, const std::string& tab);
// The System Guards window's summary, opened afresh: true once it shows the guard on.
bool GuardShownOn(const Program& program, const std::string& guard);
// The startup tab with its items shown ("Edit Startup Items" ticked and set): the list once it
// holds a row with `text`.
HWND OpenStartupItems(const Program& program, const std::string& text, DWORD ms = 10000);

}  // namespace journey

#pragma once
// The keyboard of a whole window, whatever is placed in it: the forms' own controls, a movie's
// face, a page placed in the window's frame. Only what the user sees is reached: a control shown,
// usable, and not lying under another window.
#include <windows.h>

#include <string>
#include <vector>

namespace ui {

// The controls Tab walks in a top-level window, in reading order: the window's own controls before
// a page placed in it, a column read whole before the one beside it, else line by line and left to
// right on a line.
std::vector<HWND> TabOrder(HWND window);

// The control Tab (or Shift+Tab) reaches from `from`, also when `from` is no longer usable (it greyed
// itself): the one that follows its place. nullptr when the window has none.
HWND NextStop(HWND window, HWND from, bool back);

// The keys that belong to the window, not to one of its parts: Tab and Shift+Tab, Enter on a focused
// push button, Alt and a letter. True when taken.
bool TranslateWindowKey(const MSG& msg);

// A caption as it reads: its "&" marks taken out, "&&" an ampersand.
std::string WithoutMnemonic(const std::string& caption);

// The keyboard went nowhere while a key acted (the focused control greyed or went): it moves on to
// the control that follows the one it was on.
void KeepKeyboard(HWND window, HWND before);

// A key acted while the keyboard is on a check box or option button: it is drawn again whole, so its
// focus mark stands. The system draws the pushed and ticked states over the mark and leaves it gone.
void KeepFocusMark();

}  // namespace ui

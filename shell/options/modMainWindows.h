#pragma once
// The window routines of modMain: placing a panel form into the main window's frame, and a
// file's property sheet.
#include <windows.h>
// (after windows.h)
#include <shellapi.h>

#include <functional>
#include <string>

namespace ui {
class Form;
class Control;
}  // namespace ui

namespace modMainWindows {

// Puts `form` into frmMain.FrameMain: filling it (Left = Top = 0, 9000 x 6000 twips) when
// `fill` is true, else centred in it (the frame measured in pixels, the form in twips, at 15
// twips a pixel). Loads the form when it is not loaded. Errors go to the error log.
void SetFormSize(ui::Form& form, bool fill);

// The Flash dialogs' fit of their movie to the form (frminfo::FitFlashToForm), then the main
// window refreshed.
void SizeFlashToForm(ui::Form& form, ui::Control& flash);

// Shows the shell's property sheet of a file (ShellExecuteEx, verb "properties"), never a box of
// the system's own. 0 when it shows, else the call's own error, read right after it (the
// program tells it in its words).
unsigned long DisplayFileProperties(const std::string& path);

// Tests: replaces ShellExecuteExA ("" restores the real call).
using ShellExecuteExFn = std::function<BOOL(SHELLEXECUTEINFOA*)>;
void SetShellExecuteExForTest(ShellExecuteExFn fn);

}  // namespace modMainWindows

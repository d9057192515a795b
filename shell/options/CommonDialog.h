#pragma once
// The common dialog's file open and save, through the modal seam (step kind "CommonDialog",
// the filter as its text). A cancel gives the empty name, never the name chosen last time. The
// dialog is owned by the top-level window of `owner`, which it holds disabled while it shows; a
// name saved without an extension gets the filter's first one.
#include <windows.h>

#include <string>

namespace CommonDialog {

// Filter in the control's form: "Name (*.x)|*.x|All Files (*.*)|*.*".
std::string ShowOpen(HWND owner, const std::string& filter, const std::string& title = {});
std::string ShowSave(HWND owner, const std::string& filter, const std::string& title = {});

// The extension a saved name without one gets: the first pattern's ("Pro" for "... (*.Pro)|*.Pro"),
// or "" when the first pattern has none.
std::string DefaultExtension(const std::string& filter);

// Tests: the name a scripted OK (answer 1) gives to the next dialog.
void SetScriptedFileName(const std::string& name);

}  // namespace CommonDialog

/*
 * A dialog whose face is a movie. Form_Load hands the movie the location names and hooks its
 * player window, the movie's commands arrive at flash_FSCommand, and Add appends one startup row
 * to the System Guards window's list. Form_Unload removes the hook, and ResetFormState clears the
 * inputs and the kept player handle.
 */
#include "shell/guards/frmAddTask.h"

#include "base/MsgBox.h"
#include "base/Text.h"
#include "core/Globals.h"
#include "core/modLanguage.h"
#include "core/modMain.h"
#include "shell/common/CursorPosition.h"
#include "shell/common/FormLanguage.h"
#include "shell/common/MainWindow.h"
#include "shell/guards/frmSysGuards.h"
#include "shell/options/CommonDialog.h"
#include "shell/options/frmMsgBox.h"
#include "shell/options/modMainWindows.h"

frmAddTask::frmAddTask() : ui::Form("frmAddTask") {
    SetCaption("Add Task");
    SetBorderStyle(ui::BorderStyle::None);
    SetStartUpPosition(ui::StartUpPosition::CenterScreen);
    // The form's Move takes fifteen of its units for each unit of the movie's, so both cover the
    // same 420 by 260 face.
    Move(0, 0, 420 * 15, 260 * 15);
    flash.Move(0, 0, 420, 260);
    flash.FSCommand = [this](const std::string& command, const std::string& args) { flash_FSCommand(command, args); };
}

void frmAddTask::Form_Load() {
    formLanguage::applyLanguage(*this);
    mainWindow::Skin().ApplyMask(hWnd(), "SubMask");
    flash.LoadMovie(0, modMain::FullPath_With_Filename("popup.scw"));
    flash.GotoFrame(0);
    flash.ZOrder(0);
    modMain::IntialStr(locationNames);
    cmboAddIn = 0;
    std::string joined;
    // Each name is followed by a bar, so names a, b and c give "a|b|c|" with a trailing bar. The
    // first name is read just below, so the list must not be empty.
    for (const auto& n : locationNames) joined += n + "|";
    flash.SetVariable("_root.selectedAddIn", locationNames[0]);
    flash.SetVariable("_root.updateCombo", "1");
    flash.SetVariable("_root.addIns", joined);
    // The face's list of locations on the list protocol.
    flash.SetVariable("_root.NumberOfAddIn", std::to_string(locationNames.size()));
    flash.SetVariable("_root.AddInString", joined);
    flash.SetVariable("_root.AddInListener", "1");
    flash.SelectListRow("AddIn", 0);
    // Looked up only after the movie is loaded; slot 2 is this dialog's, and the handle is kept
    // for Form_Unload.
    flashWindow_ = CursorPosition::FindFlashPlayerWindow(hWnd());
    if (flashWindow_) CursorPosition::HookFlashMenu2(flashWindow_, true);
    modMainWindows::SizeFlashToForm(*this, flash);
}

void frmAddTask::Form_Unload(int&) {
    if (flashWindow_) CursorPosition::HookFlashMenu2(flashWindow_, false);
}

void frmAddTask::ResetFormState() {
    txtName.clear();
    txtLocation.clear();
    txtNameEnabled = true;
    cmboAddIn = 0;
    flashWindow_ = nullptr;
}

void frmAddTask::flash_FSCommand(const std::string& command, const std::string& args) {
    // Only the command is upper-cased, so commands match in any case while a location name in args
    // must match exactly.
    const std::string c = base::UCase(command);
    if (c == "IDC_FS_DRAG") {
        ui::DragForm(*this, gb_snapWinBorder);
    } else if (c == "IDC_FS_CLOSE" || c == "IDC_FS_CANCEL") {
        Hide();
    } else if (c == "IDC_FS_BROWSE") {
        cmdBrowse_Click();
    } else if (c == "IDC_FS_ADDIN_SELECT") {
        // atol gives 0 for text that is no number, which selects the first location; a number
        // outside the list changes nothing.
        const long i = std::atol(args.c_str());
        if (i >= 0 && i < static_cast<long>(locationNames.size())) {
            cmboAddIn = i;
            cmboAddIn_Click();
        }
    } else if (c == "IDC_FS_ADD") {
        txtName = flash.GetVariable("_root.taskname");
        if (!args.empty()) {
            bool known = false;
            for (size_t i = 0; i < locationNames.size(); ++i)
                if (locationNames[i] == args) cmboAddIn = static_cast<long>(i), known = true;
            if (!known) return;  // a location nobody offered adds nothing
            cmboAddIn_Click();
        }
        cmdAdd_Click();
    } else {
        base::MsgBox(command, MB_OK);
    }
}

// Locations 6 and 7 take no typed name; cmdAdd_Click then uses the location's own name as the
// row's name.
void frmAddTask::cmboAddIn_Click() { txtNameEnabled = cmboAddIn != 6 && cmboAddIn != 7; }

void frmAddTask::cmdBrowse_Click() {
    // A cancel keeps the program chosen before.
    const std::string chosen = CommonDialog::ShowOpen(hWnd(), "Programs (*.exe)|*.exe|All Files (*.*)|*.*");
    if (!chosen.empty()) txtLocation = chosen;
    // Sent even after a cancel, so the face shows the program that is still chosen.
    flash.SetVariable("_root.curLocation", txtLocation);
}

void frmAddTask::cmdAdd_Click() {
    if (txtLocation.empty() || txtName.empty()) {
        // The System Guards window fills the message when it sets its captions.
        const std::string& message = gb_startupMessages[1];
        frmMsgBox.msgboxOK(message.empty() ? modLanguage::getMessage("1019", "You Must fill in Text Boxes") : message,
                           "Corvane");
        return;
    }
    const std::string location = locationNames[static_cast<size_t>(cmboAddIn)];
    // Indexes 0 and 4 count as current-user locations, every other index as all users'.
    const bool currentUser = cmboAddIn == 0 || cmboAddIn == 4;
    // A path with blanks is quoted, so that Windows does not run the path up to its first blank.
    std::string command = txtLocation;
    // Reached only with a non-empty location, so front() has a character. C:\Program Files\a.exe
    // becomes "C:\Program Files\a.exe", and a path that already starts with a quote stays as it
    // is.
    if (command.find(' ') != std::string::npos && command.front() != '"') command = "\"" + command + "\"";
    guards::StartupProfile row{
        txtNameEnabled ? txtName : location,
        modLanguage::getMessage("1017", "Enabled"),
        location,
        currentUser ? modLanguage::getMessage("1029", "Current User") : modLanguage::getMessage("1071", "All Users"),
        modLanguage::getMessage("1094", "logging on"),
        command,
        {}};
    // Loaded first so that its startup list exists to take the row.
    if (!frmSysGuards.Loaded()) frmSysGuards.Load();
    frmSysGuards.startupItems.Add(std::move(row));
    Hide();
}

// Unload, unlike the movie's close and cancel, which only hide the dialog, runs Form_Unload and so
// removes the hook.
void frmAddTask::cmdCancel_Click() { Unload(); }

/*
 * Two modal dialogs, frmSave and frmLoad, share one movie, popup.scw, on frame 1 or 2, and move
 * the System Guards helper-object list to and from named configurations. Save reads the typed name
 * from the movie, refuses an existing name and stores the rows of frmSysGuards.bhoItems. Load
 * lists the stored names, tracks the chosen index and replaces those rows only when a
 * configuration was read. Both hook the movie player's window at load and unhook it at unload, and
 * they hide themselves after success.
 */
#include "base/MsgBox.h"
#include "base/ProgramText.h"
#include "base/RuntimeError.h"
#include "base/Text.h"
#include "base/Trap.h"
#include "core/Globals.h"
#include "core/modLanguage.h"
#include "core/modMain.h"
#include "guards/Bho.h"
#include "shell/common/CursorPosition.h"
#include "shell/common/FormLanguage.h"
#include "shell/common/MainWindow.h"
#include "shell/guards/frmLoad.h"
#include "shell/guards/frmSave.h"
#include "shell/guards/frmSysGuards.h"
#include "shell/options/frmMsgBox.h"
#include "shell/options/modMainWindows.h"

namespace {

// The form is sized in twips and the movie in pixels: 420 by 260 pixels is 6300 by 3900 twips at
// 15 twips a pixel.
void SetUpDialog(ui::Form& form, movie::ShockwaveFlash& flash) {
    form.SetBorderStyle(ui::BorderStyle::None);
    form.SetStartUpPosition(ui::StartUpPosition::CenterScreen);
    form.Move(0, 0, 420 * 15, 260 * 15);
    flash.Move(0, 0, 420, 260);
}

void LoadPage(ui::Form& form, movie::ShockwaveFlash& flash, long frame) {
    // The skin mask shapes the window before the movie loads; the frame picks the dialog's page,
    // and the language captions come last.
    mainWindow::Skin().ApplyMask(form.hWnd(), "SubMask");
    flash.LoadMovie(0, modMain::FullPath_With_Filename("popup.scw"));
    flash.GotoFrame(frame);
    flash.ZOrder(0);
    formLanguage::applyLanguage(form);
}

}  // namespace

// ---- frmSave ----

frmSave::frmSave() : ui::Form("frmSave") {
    SetCaption("Save Configuration");
    SetUpDialog(*this, flash);
    flash.FSCommand = [this](const std::string& command, const std::string& args) {
        base::Trap("frmSave flash_FSCommand", [&] { flash_FSCommand(command, args); });
    };
    // Only keys typed into the name field go through txtProfileName_KeyPress; other keys pass as
    // they came.
    flash.KeyPress = [this](const std::string& variable, int& key) {
        if (base::EqualsNoCase(variable, "_root.profileName")) txtProfileName_KeyPress(key);
    };
}

void frmSave::Form_Load() {
    LoadPage(*this, flash, 1);
    flashWindow_ = CursorPosition::FindFlashPlayerWindow(hWnd());
    if (flashWindow_) CursorPosition::HookFlashMenu9(flashWindow_, true);
    modMainWindows::SizeFlashToForm(*this, flash);
}

// The window's focus goes on to the name field: the user types at once.
bool frmSave::OnMessage(UINT msg, WPARAM, LPARAM, LRESULT& result) {
    // Any other message, or a focus the movie does not take, goes on to default handling.
    if (msg != WM_SETFOCUS || !flash.FocusField("_root.profileName")) return false;
    result = 0;
    return true;
}

void frmSave::txtProfileName_KeyPress(int& KeyAscii) {
    if (KeyAscii == VK_RETURN) {
        // Zero drops the Enter key itself, and the save runs as the movie's save command would,
        // reading the field first.
        KeyAscii = 0;
        base::Trap("frmSave flash_FSCommand", [&] { flash_FSCommand("IDC_FS_SAVE", {}); });
        return;
    }
    // One UTF-16 unit typed: upper-cased when the code page writes it and its upper case is one
    // unit too; a surrogate half or anything else stays as typed.
    const wchar_t typed = static_cast<wchar_t>(KeyAscii);
    std::string text;
    // The key stays as typed when it lies outside one UTF-16 unit or the code page cannot write it
    // exactly.
    if (KeyAscii < 0 || KeyAscii > 0xFFFF || !base::ExactProgramText(&typed, 1, text)) return;
    const std::wstring upper = base::WidePath(base::UCase(text));
    // For example, 'a' (0x61) becomes "A" and the key becomes 0x41; an upper case that takes two
    // units leaves the key unchanged.
    if (upper.size() == 1) KeyAscii = upper[0];
}

void frmSave::Form_Unload(int&) {
    if (flashWindow_) CursorPosition::HookFlashMenu9(flashWindow_, false);
}

void frmSave::ResetFormState() {
    txtProfileName.clear();
    flashWindow_ = nullptr;
}

void frmSave::flash_FSCommand(const std::string& command, const std::string&) {
    const std::string c = base::UCase(command);
    if (c == "IDC_FS_DRAG") {
        ui::DragForm(*this, gb_snapWinBorder);
    } else if (c == "IDC_FS_CLOSE") {
        Hide();
    } else if (c == "IDC_FS_SAVE") {
        // The name is read from the movie only at save time.
        txtProfileName = flash.GetVariable("_root.profileName");
        cmdSave_Click();
    } else {
        base::MsgBox(command, MB_OK);
    }
}

bool frmSave::IsNameExist(const std::string& name) const { return guards::BhoConfigurationExists(name); }

void frmSave::cmdSave_Click() {
    // An empty name does nothing and the dialog stays open.
    if (txtProfileName.empty()) return;
    // The name is checked here and again by SaveBhoConfiguration (NameExists), so a clash is told
    // the same way either way.
    if (IsNameExist(txtProfileName)) {
        frmMsgBox.msgboxOK(modLanguage::getMessage("1090", "Name already exist"), "Corvane");
        return;
    }
    guards::ConfigSave saved = guards::ConfigSave::EmptyName;
    try {
        saved = guards::SaveBhoConfiguration(txtProfileName, frmSysGuards.bhoItems.Rows());
    } catch (const base::RuntimeError& e) {
        // Nothing was saved: told, and the dialog stays for another try.
        base::ReportTrapped(e.number(), e.description(), "frmSave cmdSave_Click");
        frmMsgBox.msgboxOK(modLanguage::getMessage("1355", "The configuration could not be saved:") + "\r\n" +
                               guards::BhoConfigFile() + "\r\n" + e.description(),
                           "Corvane");
        return;
    }
    switch (saved) {
        case guards::ConfigSave::EmptyName:
            return;
        case guards::ConfigSave::NameExists:
            frmMsgBox.msgboxOK(modLanguage::getMessage("1090", "Name already exist"), "Corvane");
            return;
        case guards::ConfigSave::Saved:
            // Only a completed save closes the dialog; an empty name or a clash leaves it open.
            Hide();
            return;
    }
}

// ---- frmLoad ----

frmLoad::frmLoad() : ui::Form("frmLoad") {
    SetCaption("Load Configuration");
    SetUpDialog(*this, flash);
    flash.FSCommand = [this](const std::string& command, const std::string& args) {
        base::Trap("frmLoad flash_FSCommand", [&] { flash_FSCommand(command, args); });
    };
}

void frmLoad::Form_Load() {
    LoadPage(*this, flash, 2);
    base::Trap("frmLoad Form_Load", [&] { cmboLoadProfile = guards::BhoConfigurationNames(); });
    // -1 marks no selection when no configuration is stored; otherwise the first name is chosen.
    selected = cmboLoadProfile.empty() ? -1 : 0;
    std::string joined;
    // Each name gets a trailing bar, so {"A","B"} gives "A|B|"; the string is sent under both list
    // variable names below.
    for (const auto& n : cmboLoadProfile) joined += n + "|";
    // Without a saved configuration the dialog shows an empty list; Load then says so.
    flash.SetVariable("_root.selectedProfile", selected >= 0 ? cmboLoadProfile[0] : std::string());
    flash.SetVariable("_root.profiles", joined);
    flash.SetVariable("_root.updateLoadList", "1");
    flash.SetVariable("_root.NumberOfProfiles", std::to_string(cmboLoadProfile.size()));
    flash.SetVariable("_root.ProfilesString", joined);
    flash.SetVariable("_root.ProfilesListener", "1");
    if (selected >= 0) flash.SelectListRow("Profiles", 0);
    flashWindow_ = CursorPosition::FindFlashPlayerWindow(hWnd());
    if (flashWindow_) CursorPosition::HookFlashMenu6(flashWindow_, true);
    modMainWindows::SizeFlashToForm(*this, flash);
}

void frmLoad::Form_Unload(int&) {
    if (flashWindow_) CursorPosition::HookFlashMenu6(flashWindow_, false);
}

void frmLoad::ResetFormState() {
    cmboLoadProfile.clear();
    selected = -1;
    flashWindow_ = nullptr;
}

void frmLoad::flash_FSCommand(const std::string& command, const std::string& args) {
    const std::string c = base::UCase(command);
    if (c == "IDC_FS_DRAG") {
        ui::DragForm(*this, gb_snapWinBorder);
    } else if (c == "IDC_FS_CLOSE") {
        Hide();
    } else if (c == "IDC_FS_PROFILE_SELECT") {
        // atol turns non-numeric text into 0, which picks the first row; an index outside the list
        // changes nothing.
        const long i = std::atol(args.c_str());
        if (i >= 0 && i < static_cast<long>(cmboLoadProfile.size())) {
            selected = i;
            flash.SetVariable("_root.selectedProfile", cmboLoadProfile[static_cast<size_t>(i)]);
        }
    } else if (c == "IDC_FS_LOAD") {
        // With a name, that entry is chosen (the last match when names repeat); without one, the
        // current selection is loaded.
        if (!args.empty()) {
            long found = -1;
            for (size_t i = 0; i < cmboLoadProfile.size(); ++i)
                if (cmboLoadProfile[i] == args) found = static_cast<long>(i);
            if (found < 0) return;  // a name the list does not hold loads nothing
            selected = found;
        }
        cmdLoad_Click();
    } else {
        base::MsgBox(command, MB_OK);
    }
}

void frmLoad::cmdLoad_Click() {
    if (cmboLoadProfile.empty() || selected < 0) {
        frmMsgBox.msgboxOK(modLanguage::getMessage("1092", "No Profiles Found!"), "Corvane");
        return;
    }
    // The configuration is read first; the list changes only when it was read.
    std::optional<std::vector<guards::BHOProfile>> rows;
    // rows stays empty when the load fails inside the trap or returns nothing, and the list is
    // then left as it was.
    base::Trap("cmdLoad_Click",
               [&] { rows = guards::LoadBhoConfiguration(cmboLoadProfile[static_cast<size_t>(selected)]); });
    if (!rows) {
        frmMsgBox.msgboxOK(modLanguage::getMessage("1092", "No Profiles Found!"), "Corvane");
        return;
    }
    // The rows are moved into the System Guards list; frmSysGuards.load_BHO redraws that list
    // after this modal dialog closes.
    frmSysGuards.bhoItems.ReplaceRows(std::move(*rows));
    Hide();
}

#include "shell/options/frmBackupName.h"

#include "base/MsgBox.h"
#include "base/Text.h"
#include "core/Globals.h"
#include "core/modMain.h"
#include "shell/common/CursorPosition.h"
#include "shell/common/MainWindow.h"
#include "shell/options/modMainWindows.h"

frmBackupName::frmBackupName() : ui::Form("frmBackupName") {
    SetCaption("Enter Backup Name");
    SetBorderStyle(ui::BorderStyle::None);
    SetStartUpPosition(ui::StartUpPosition::CenterScreen);
    Move(0, 0, 420 * 15, 260 * 15);
    flash.Move(0, 0, 420, 260);
    flash.FSCommand = [this](const std::string& c, const std::string& a) { flash_FSCommand(c, a); };
    // Enter in the name field is OK, as in every dialog that asks for one text.
    flash.KeyPress = [this](const std::string&, int& key) {
        if (key != VK_RETURN) return;
        key = 0;
        flash_FSCommand("IDC_FS_OKBACKUP", {});
    };
}

std::optional<std::string> frmBackupName::enterBackupName() {
    if (!Loaded()) Load();
    answer_.reset();
    flash.GotoFrame(5);
    flash.SetVariable("_root.backup_txt.text", "");
    Show(ui::vbModal, mainWindow::Owner());
    return answer_;
}

void frmBackupName::flash_FSCommand(const std::string& command, const std::string&) {
    const std::string upper = base::UCase(command);
    if (upper == "IDC_FS_DRAG") {
        ui::DragForm(*this, gb_snapWinBorder);
    } else if (upper == "IDC_FS_OKBACKUP") {
        answer_ = flash.GetVariable("_root.backup_txt.text");
        Hide();
    } else if (upper == "IDC_FS_CLOSE" || upper == "IDC_FS_CANCELBACKUP") {
        // Cancel and the close box call the backup off: a Cancel that still backed up would
        // surprise the user (and an unnamed backup is what OK with an empty field makes).
        answer_.reset();
        Hide();
    } else {
        base::MsgBox(command, MB_OK, "Corvane");
    }
}

void frmBackupName::Form_Load() {
    mainWindow::Skin().ApplyMask(hWnd(), "SubMask");
    flash.LoadMovie(0, modMain::FullPath_With_Filename("popup.scw"));
    flash.GotoFrame(5);
    flash.ZOrder(0);
    flashWindow = CursorPosition::FindFlashPlayerWindow(hWnd());
    if (flashWindow) CursorPosition::HookFlashMenu3(flashWindow, true);
    modMainWindows::SizeFlashToForm(*this, flash);
}

void frmBackupName::Form_Unload(int&) {
    if (flashWindow) CursorPosition::HookFlashMenu3(flashWindow, false);
}

void frmBackupName::ResetFormState() {
    answer_.reset();
    flashWindow = nullptr;
}

base::modal::Step frmBackupName::ModalStep() const { return {"frmBackupName", "Enter Backup Name", "", MB_OKCANCEL}; }

// A scripted 1 presses OK with the name the test typed into the field; anything else is Cancel.
void frmBackupName::OnScriptedAnswer(long answer) {
    flash.InjectCommand(answer == 1 ? "IDC_FS_OKBACKUP" : "IDC_FS_CANCELBACKUP");
}

// The window's focus goes on to the name field: the user types at once.
bool frmBackupName::OnMessage(UINT msg, WPARAM, LPARAM, LRESULT& result) {
    if (msg != WM_SETFOCUS || !flash.FocusField("_root.backup_txt.text")) return false;
    result = 0;
    return true;
}

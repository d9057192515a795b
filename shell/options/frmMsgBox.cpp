#include "shell/options/frmMsgBox.h"

#include "base/Text.h"
#include "core/Globals.h"
#include "core/modMain.h"
#include "shell/common/CursorPosition.h"
#include "shell/common/MainWindow.h"
#include "ui/MessageLoop.h"

frmMsgBox::frmMsgBox() : ui::Form("frmMsgBox") {
    SetCaption("Corvane");
    Move(0, 0, 400 * 15, 170 * 15);
    flash.Move(0, 0, 400, 170);
    flash.FSCommand = [this](const std::string& command, const std::string& args) { flash_FSCommand(command, args); };
}

long frmMsgBox::msgbox(const std::string& prompt, const std::string& title) { return Ask(prompt, title, 0); }

long frmMsgBox::msgboxOK(const std::string& prompt, const std::string& title) { return Ask(prompt, title, 1); }

long frmMsgBox::Ask(const std::string& prompt, const std::string& title, long frame) {
    // A box on the screen keeps its text and its answer: a second question gets a box of its own,
    // also while an answered box's show is still on the stack (work run under it before the answer).
    if (Visible() || InModalShow()) {
        class frmMsgBox own;
        const long answer = own.Ask(prompt, title, frame);
        own.Unload();
        return answer;
    }
    if (!Loaded()) Load();
    mainWindow::Skin().ApplyMask(hWnd(), "SubAlertMask");
    msgboxResult = 1;
    answered_ = false;  // only the movie's OK gives 1 to a question
    flash.GotoFrame(frame);
    flash.SetVariable("_root.Title", title);
    flash.SetVariable("_root.Message", prompt);
    FitToStage();
    shownTitle_ = title;
    shownPrompt_ = prompt;
    shownFrame_ = frame;
    const bool okOnly = frame == 1;
    if (gb_shuttingDown) {
        // The program is closing: nobody answers this box, so a question is not taken as OK.
        Show(ui::vbModeless, mainWindow::Window());
        return okOnly ? 1 : 2;
    }
    Show(ui::vbModal, mainWindow::Window());
    if (!answered_) msgboxResult = okOnly ? 1 : 2;
    return msgboxResult;
}

base::modal::Step frmMsgBox::ModalStep() const {
    return {"frmMsgBox", shownTitle_, shownPrompt_, shownFrame_ == 1 ? MB_OK : MB_OKCANCEL};
}

void frmMsgBox::OnScriptedAnswer(long answer) {
    // A scripted 1 or 2 presses the movie's button, as the user would.
    if (answer == 1)
        flash.InjectCommand("IDC_FS_OK");
    else if (answer == 2)
        flash.InjectCommand("IDC_FS_CANCEL");
    else
        Hide();
}

void frmMsgBox::Form_Load() {
    flash.LoadMovie(0, modMain::FullPath_With_Filename("alerts.scw"));
    flash.ZOrder(0);
    flashWindow = CursorPosition::FindFlashPlayerWindow(hWnd());
    if (flashWindow) CursorPosition::HookFlashMenu7(flashWindow, true);
    FitToMovie();
}

void frmMsgBox::Form_Activate() { FitToMovie(); }

void frmMsgBox::Form_Unload(int&) { CursorPosition::HookFlashMenu7(flashWindow, false); }

void frmMsgBox::ResetFormState() {
    msgboxResult = 1;
    answered_ = false;
    flashWindow = nullptr;
    shownTitle_.clear();
    shownPrompt_.clear();
    shownFrame_ = 0;
}

void frmMsgBox::FitToMovie() {
    if (!Loaded()) return;
    RECT client;
    GetClientRect(hWnd(), &client);
    const int dx = ui::UnscaleX(client.right) - flash.Width(), dy = ui::UnscaleY(client.bottom) - flash.Height();
    int width = flash.Width(), height = flash.Height();
    if (dx != 0) width += dx;
    if (dy != 0) height += dy;
    flash.Move(0, 0, width, height);
    mainWindow::Refresh();
}

void frmMsgBox::FitToStage() {
    if (!Loaded()) return;
    const SIZE stage = flash.StageSize();  // design pixels
    const int stageWidth = ui::ScaleX(stage.cx), stageHeight = ui::ScaleY(stage.cy);
    RECT now{};
    GetWindowRect(hWnd(), &now);
    const int height = static_cast<int>(now.bottom - now.top);
    if (now.right - now.left == stageWidth && height == stageHeight) return;
    // Grown or shrunk about its middle, and kept on the screen.
    const RECT work = ui::WorkAreaOf(hWnd());
    int top = static_cast<int>(now.top) - (stageHeight - height) / 2;
    if (top + stageHeight > work.bottom) top = static_cast<int>(work.bottom) - stageHeight;
    if (top < work.top) top = static_cast<int>(work.top);
    const int ty = ui::TwipsPerPixelY();
    // A design pixel is 15 twips at any pixels per inch.
    Move(Left(), static_cast<long>(top) * ty, static_cast<long>(stage.cx) * 15, static_cast<long>(stage.cy) * 15);
    flash.Move(0, 0, stage.cx, stage.cy);
    mainWindow::Skin().ApplyMask(hWnd(), "SubAlertMask");  // the shape follows the new size
}

void frmMsgBox::flash_FSCommand(const std::string& command, const std::string&) {
    const std::string upper = base::UCase(command);
    if (upper == "IDC_FS_DRAG") {
        ui::DragForm(*this, gb_snapWinBorder);
    } else if (upper == "IDC_FS_CANCEL") {
        msgboxResult = 2;
        answered_ = true;
        Hide();
    } else if (upper == "IDC_FS_OK") {
        msgboxResult = 1;
        answered_ = true;
        Hide();
    }
}

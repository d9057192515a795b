/*
 * Shows the program-information dialog: a borderless, centred form whose movie gets the three
 * label captions as _root variables and answers through FSCommand. showME loads the form when
 * needed, sends the captions again, grows the window to the movie's stage and shows it modally.
 * Form_Load loads the movie, applies the mask and hooks the player window's menu; Form_Unload
 * unhooks the handle Form_Load found. The movie's drag and close commands move or hide the form.
 */
#include "shell/options/frminfo.h"

#include "base/MsgBox.h"
#include "base/Text.h"
#include "core/Globals.h"
#include "core/modMain.h"
#include "shell/common/CursorPosition.h"
#include "shell/common/MainWindow.h"
#include "shell/options/modMainWindows.h"

frminfo::frminfo() : ui::Form("frminfo") {
    SetCaption("Program Information");
    SetBorderStyle(ui::BorderStyle::None);
    SetStartUpPosition(ui::StartUpPosition::CenterScreen);
    // The form measures in twips and the movie in pixels, at 15 twips a pixel: the 420 x 220 stage
    // makes a 6300 x 3300 twip form.
    Move(0, 0, kWidth * 15, kHeight * 15);
    flash.Move(0, 0, kWidth, kHeight);
    lblpub.SetCaption("Not Found");
    lblprogver.SetCaption("Not Found");
    lblprogname.SetVisible(false);
    lblpub.SetVisible(false);
    lblprogver.SetVisible(false);
    cmdClose.SetCaption("&Close");
    cmdClose.SetVisible(false);
    cmdClose.OnClick = [this] { cmdClose_Click(); };
    flash.FSCommand = [this](const std::string& c, const std::string& a) { flash_FSCommand(c, a); };
}

void frminfo::showME() {
    if (!Loaded()) Load();
    // Form_Load sends these only when it loads the form, so they are sent again here for labels
    // set since.
    flash.SetVariable("_root.progname", lblprogname.Caption());
    flash.SetVariable("_root.publisher", lblpub.Caption());
    flash.SetVariable("_root.version", lblprogver.Caption());
    FitToStage();
    Show(ui::vbModal, mainWindow::Owner());
}

// A long name grows the movie's stage: the window takes its height, so every line shows.
void frminfo::FitToStage() {
    const SIZE stage = flash.StageSize();
    if (stage.cy == flash.Height() && stage.cx == flash.Width()) return;
    flash.Move(0, 0, stage.cx, stage.cy);
    // Only the height follows the stage; the window keeps its width.
    SetHeight(static_cast<long>(stage.cy) * 15);
    mainWindow::Skin().ApplyMask(hWnd(), "SubAlertMask");  // the shape follows the new size
}

void frminfo::cmdClose_Click() { Unload(); }

void frminfo::flash_FSCommand(const std::string& command, const std::string&) {
    const std::string upper = base::UCase(command);
    // The command is compared upper-cased, so the movie's case does not matter; any other command
    // is shown in a box.
    if (upper == "IDC_FS_DRAG") {
        ui::DragForm(*this, gb_snapWinBorder);
    } else if (upper == "IDC_FS_CLOSE") {
        // Hide leaves the form loaded, so Form_Unload and its unhook do not run; the Close button
        // unloads instead.
        Hide();
    } else {
        base::MsgBox(command, MB_OK, "Corvane");
    }
}

void frminfo::Form_Load() {
    mainWindow::Skin().ApplyMask(hWnd(), "SubAlertMask");
    flash.LoadMovie(0, modMain::FullPath_With_Filename("ProgInfo.scw"));
    flash.ZOrder(0);
    flash.SetVariable("_root.progname", lblprogname.Caption());
    flash.SetVariable("_root.publisher", lblpub.Caption());
    flash.SetVariable("_root.version", lblprogver.Caption());
    flashWindow = CursorPosition::FindFlashPlayerWindow(hWnd());
    if (flashWindow) CursorPosition::HookFlashMenu5(flashWindow, true);
    SizeFlashToForm();
}

void frminfo::Form_Unload(int&) {
    if (flashWindow) CursorPosition::HookFlashMenu5(flashWindow, false);
}

// Forgets the player window so the next load finds its own.
void frminfo::ResetFormState() { flashWindow = nullptr; }

// Example: form 6300 x 3300, movie 6000 x 3000 gives dw = dh = 300, so the movie becomes 6360 x
// 3360 and the form 6270 x 3360. A difference of zero or less leaves that dimension unchanged.
frminfo::Sizes frminfo::FitFlashToForm(Sizes s) {
    const float dw = s.formWidth - s.flashWidth;
    const float dh = s.formHeight - s.flashHeight;
    if (dw > 0) {
        s.flashWidth += 1.2f * dw;
        s.formWidth = s.flashWidth - 0.3f * dw;
    }
    if (dh > 0) {
        s.flashHeight += 1.2f * dh;
        s.formHeight = s.flashHeight;
    }
    return s;
}

void frminfo::SizeFlashToForm() { modMainWindows::SizeFlashToForm(*this, flash); }

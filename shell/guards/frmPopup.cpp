/*
 * Shows one alert at a time in a caption-less, top-most pop-up whose movie displays the text.
 * DisplayAlert places the window at a 90-twip start height, and then three timers run in turn.
 * tmrOpen grows the window upwards to the full picture height plus the frame, tmrAlert waits the
 * given duration once, and tmrClose shrinks the window downwards and unloads it. The shared
 * gb_popupCount numbers each pop-up.
 */
#include "shell/guards/frmPopup.h"

#include <algorithm>

#include "base/MsgBox.h"
#include "base/Text.h"
#include "core/modMain.h"
#include "shell/common/CursorPosition.h"
#include "shell/common/FormLanguage.h"
#include "ui/MessageLoop.h"

namespace {
constexpr long kPictureWidth = 3150;   // twips
constexpr long kPictureHeight = 1620;  // twips
// Heights are in twips: the pop-up starts at 90, each tick moves it by at least 30 rounded up to
// whole pixels, and closing ends at 120 or less.
constexpr long kStartHeight = 90;
constexpr long kStep = 30;
constexpr long kClosedHeight = 120;
}  // namespace

// Puts the right edge flush with the full-screen width and the top 300 twips below the full-screen
// height. For example, 1024 pixels at 15 twips gives left = 15360 − (3150 + frame width).
// DisplayAlert then pulls the bottom edge up onto the work area.
PopupPlacement PopupStart(long screenWidthPx, long screenHeightPx, long tppX, long tppY, long pictureWidth,
                          long pictureHeight, long frameWidth, long frameHeight) {
    PopupPlacement p{};
    p.height = kStartHeight;
    p.width = pictureWidth + frameWidth;
    p.left = tppX * screenWidthPx - p.width;
    p.top = tppY * screenHeightPx + 300;
    (void)pictureHeight;
    (void)frameHeight;
    return p;
}

frmPopup::frmPopup() : ui::Form("frmPopup") {
    SetCaption("");
    SetBorderStyle(ui::BorderStyle::None);
    SetStartUpPosition(ui::StartUpPosition::Manual);
    Move(0, 0, kPictureWidth, kPictureHeight);
    picBackground.SetBorder(false);
    picBackground.SetVisible(false);  // its size is the open size; the movie is the face
    picBackground.Move(0, 0, kPictureWidth / 15, kPictureHeight / 15);
    lblAlert.SetCaption("Alert Message");
    lblAlert.Move(8, 40, 190, 30);
    flash.Move(0, 0, kPictureWidth / 15, kPictureHeight / 15);
    tmrOpen.SetInterval(10);
    tmrOpen.SetEnabled(false);
    tmrAlert.SetInterval(5000);
    tmrAlert.SetEnabled(false);
    tmrClose.SetInterval(10);
    tmrClose.SetEnabled(false);
    tmrOpen.OnTimer = [this] { tmrOpen_Timer(); };
    tmrAlert.OnTimer = [this] { tmrAlert_Timer(); };
    tmrClose.OnTimer = [this] { tmrClose_Timer(); };
    flash.FSCommand = [this](const std::string& c, const std::string& a) { flash_FSCommand(c, a); };
}

void frmPopup::Form_Load() {
    formLanguage::setTopMost(*this, true);
    // WS_EX_TOOLWINDOW keeps the pop-up out of the task bar.
    SetWindowLongPtrA(hWnd(), GWL_EXSTYLE, GetWindowLongPtrA(hWnd(), GWL_EXSTYLE) | WS_EX_TOOLWINDOW);
    flash.LoadMovie(0, modMain::FullPath_With_Filename("Popupwin.scw"));
    flash.ZOrder(0);
    // The player window is hooked here, unhooked in Form_Unload and forgotten by ResetFormState.
    flashWindow_ = CursorPosition::FindFlashPlayerWindow(hWnd());
    if (flashWindow_) CursorPosition::HookFlashMenu8(flashWindow_, true);
}

void frmPopup::Form_Unload(int&) {
    if (flashWindow_) CursorPosition::HookFlashMenu8(flashWindow_, false);
}

void frmPopup::ResetFormState() {
    sequence_ = 0;
    frameWidth_ = frameHeight_ = 0;
    flashWindow_ = nullptr;
}

long frmPopup::FullHeight() const { return kPictureHeight + frameHeight_; }

void frmPopup::DisplayAlert(const std::string& MessageText, long Duration, ui::Form* owner) {
    if (!Loaded()) Load();
    // The count stops at its largest value instead of failing every later pop-up.
    if (gb_popupCount < 32767) ++gb_popupCount;
    // This pop-up's number; only a close with the count still equal to it resets the count, so an
    // older pop-up closing after a newer one leaves it alone.
    sequence_ = gb_popupCount;
    lblAlert.SetCaption(MessageText);
    flash.SetVariable("_root.Message", lblAlert.Caption());
    tmrAlert.SetInterval(Duration);
    const long screenW = GetSystemMetrics(SM_CXFULLSCREEN), screenH = GetSystemMetrics(SM_CYFULLSCREEN);
    RECT outer{}, inner{};
    GetWindowRect(hWnd(), &outer);
    GetClientRect(hWnd(), &inner);
    const long tx = ui::TwipsPerPixelX(), ty = ui::TwipsPerPixelY();
    // Window rectangle minus client rectangle, converted to twips; for example, 6 extra pixels at
    // 15 twips a pixel gives 90.
    frameWidth_ = ((outer.right - outer.left) - inner.right) * tx;
    frameHeight_ = ((outer.bottom - outer.top) - inner.bottom) * ty;
    PopupPlacement p = PopupStart(screenW, screenH, tx, ty, kPictureWidth, kPictureHeight, frameWidth_, frameHeight_);
    // The full-screen height need not end above the task bar (nor on the screen): keep the bottom edge
    // on the work area.
    RECT work{};
    // For example, a work area ending at pixel 1040 at 15 twips a pixel gives a limit of 15600, so
    // a 90-twip pop-up gets top 15510.
    if (SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0) && p.top + p.height > work.bottom * ty)
        p.top = work.bottom * ty - p.height;
    Move(p.left, p.top, p.width, p.height);  // it grows upwards from there, its bottom edge staying
    Show(ui::vbModeless, owner);
    tmrOpen.SetEnabled(true);
}

void frmPopup::tmrOpen_Timer() {
    const long full = FullHeight();
    const long h = Height();
    if (full <= h) {
        tmrOpen.SetEnabled(false);
        tmrAlert.SetEnabled(true);
        return;
    }
    // A step of whole pixels, so that the bottom edge stays where it is at any pixels per inch
    // (at 12 twips a pixel, half-pixel steps moved it down, off the screen).
    const long ty = ui::TwipsPerPixelY();
    // At 12 twips a pixel, 90 grows to (90+30+11)/12*12 = 120, then 156, capped at the full
    // height; raising the top by the growth keeps the bottom edge fixed.
    const long grown = std::min((h + kStep + ty - 1) / ty * ty, full);
    Move(Left(), Top() + h - grown, Width(), grown);
}

void frmPopup::tmrAlert_Timer() {
    tmrAlert.SetEnabled(false);
    tmrClose.SetEnabled(true);
}

void frmPopup::tmrClose_Timer() {
    const long h = Height();
    if (h <= kClosedHeight) {
        if (gb_popupCount == sequence_) gb_popupCount = 0;
        Unload();
        return;
    }
    const long ty = ui::TwipsPerPixelY();
    // The step is 30 at 15 twips a pixel and 36 at 12; the top moves down by as much as the height
    // shrinks, so the bottom stays.
    const long step = (kStep + ty - 1) / ty * ty;
    Move(Left(), Top() + step, Width(), h - step);
}

void frmPopup::flash_FSCommand(const std::string& command, const std::string&) {
    // Commands are compared upper-cased; any other command is shown as it came in a message box.
    if (base::UCase(command) == "IDC_FS_SHOWALERT") {
        if (ShowAlerts) ShowAlerts();
        return;
    }
    base::MsgBox(command, MB_OK);
}

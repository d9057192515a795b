/*
 * Watches a message window through a swapped window procedure. Text set on the window goes to
 * frmMessage.reports, and a WM_COPYDATA shows what reports has gathered and then resets the
 * caption. A single stored previous procedure means only one window is hooked at a time.
 */
#include "shell/guards/frmMessage.h"

#include "base/Trap.h"
#include "shell/options/frmMsgBox.h"

namespace {
WNDPROC gb_oldMessageWindowProc = nullptr;
}

frmMessage::frmMessage() : ui::Form("frmMessage") {
    SetCaption(monitors::badsite::kMessageWindowCaption);
    Move(0, 0, 4800, 1800);
}

namespace CursorPosition {

void HookMessageWindow(HWND hWnd, bool install) {
    if (install) {
        if (gb_oldMessageWindowProc != nullptr || hWnd == nullptr) return;  // never hooked twice
        gb_oldMessageWindowProc = reinterpret_cast<WNDPROC>(
            SetWindowLongPtrA(hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&MessageWindowProc)));
        return;
    }
    // Removal puts the kept procedure back on the handle given, then forgets it, so a later
    // install can hook again.
    if (gb_oldMessageWindowProc == nullptr) return;
    SetWindowLongPtrA(hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(gb_oldMessageWindowProc));
    gb_oldMessageWindowProc = nullptr;
}

LRESULT CALLBACK MessageWindowProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
    try {
        if (message == WM_SETTEXT) {
            frmMessage.reports.OnSetText(reinterpret_cast<const char*>(lParam), static_cast<size_t>(wParam));
        } else if (message == WM_COPYDATA) {
            const std::string shown = frmMessage.reports.OnTrigger();
            if (!shown.empty()) frmMsgBox.msgboxOK(shown, "Corvane");
            // SetWindowTextA sends WM_SETTEXT through this same procedure, so reports also sees
            // the reset caption.
            SetWindowTextA(hWnd, monitors::badsite::kMessageWindowCaption);
        }
    } catch (...) {
        // Nothing may leave a window procedure: logged, and the message goes on to the old one.
        base::ReportCurrentException("MessageWindowProc");
    }
    WNDPROC old = gb_oldMessageWindowProc;
    // After removal, a message that still arrives goes to DefWindowProcA.
    return old != nullptr ? CallWindowProcA(old, hWnd, message, wParam, lParam)
                          : DefWindowProcA(hWnd, message, wParam, lParam);
}

}  // namespace CursorPosition

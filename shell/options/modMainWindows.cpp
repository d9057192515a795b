#include "shell/options/modMainWindows.h"

#include <optional>

#include "base/ProgramText.h"
#include "base/Trap.h"
#include "shell/common/MainWindow.h"
#include "shell/options/frminfo.h"
#include "ui/Form.h"
#include "ui/MessageLoop.h"

namespace modMainWindows {
namespace {
ShellExecuteExFn& ShellExecuteExHook() {
    static ShellExecuteExFn fn;
    return fn;
}
}  // namespace

void SizeFlashToForm(ui::Form& form, ui::Control& flash) {
    // The form measures in twips, the movie in design pixels: 15 twips each, at any pixels per inch.
    const float tx = 15.0f, ty = 15.0f;
    const frminfo::Sizes now{static_cast<float>(form.Width()), static_cast<float>(form.Height()), flash.Width() * tx,
                             flash.Height() * ty};
    const frminfo::Sizes fit = frminfo::FitFlashToForm(now);
    if (fit.flashWidth != now.flashWidth || fit.flashHeight != now.flashHeight) {
        flash.Move(0, 0, static_cast<int>(fit.flashWidth / tx), static_cast<int>(fit.flashHeight / ty));
        form.SetWidth(static_cast<long>(fit.formWidth));
        form.SetHeight(static_cast<long>(fit.formHeight));
    }
    mainWindow::Refresh();
}

void SetFormSize(ui::Form& form, bool fill) {
    base::Trap("SetFormSize", [&] {
        if (!form.Loaded()) form.Load();
        // A child of the frame (not a pop-up owned by it): it moves, clips and hides with the
        // main window, and never takes the activation from it.
        if (HWND frame = mainWindow::Frame().hWnd()) {
            const LONG_PTR style = GetWindowLongPtrA(form.hWnd(), GWL_STYLE);
            SetWindowLongPtrA(form.hWnd(), GWL_STYLE, (style & ~static_cast<LONG_PTR>(WS_POPUP)) | WS_CHILD);
            SetParent(form.hWnd(), frame);
        }
        if (fill) {
            form.SetTop(0);
            form.SetLeft(0);
            form.SetWidth(9000);
            form.SetHeight(6000);
        } else {
            form.SetTop(static_cast<long>(mainWindow::Frame().Height()) * 15 / 2 - form.Height() / 2);
            form.SetLeft(static_cast<long>(mainWindow::Frame().Width()) * 15 / 2 - form.Width() / 2);
        }
    });
}

namespace {

// The path the shell is given for the item the program names `path`. The shell cleans a path up as
// the A calls do and takes no "\\?\" form: a part ending in a dot or a blank would name its
// namesake, so such a part goes by its short name. None, with the error set, where the item is gone
// or such a part has no short name (short names off on its volume).
std::optional<std::string> ShellPath(const std::string& path) {
    const std::wstring wide = base::WidePath(path);
    if (!base::HasPartEndingInBlankOrDot(wide)) return base::WalkablePath(path, MAX_PATH - 1);
    std::wstring shorter = base::ShortNamedPath(wide);
    if (!shorter.empty() && shorter.size() >= MAX_PATH) shorter = base::ShortNamedPath(wide, true);
    std::string out;
    if (shorter.empty()) return std::nullopt;
    if (shorter.size() >= MAX_PATH || !base::ExactProgramText(shorter, out)) {
        SetLastError(shorter.size() >= MAX_PATH ? ERROR_FILENAME_EXCED_RANGE : ERROR_NO_UNICODE_TRANSLATION);
        return std::nullopt;
    }
    return out;
}

}  // namespace

unsigned long DisplayFileProperties(const std::string& path) {
    return base::Trap("DisplayFileProperties", static_cast<unsigned long>(ERROR_INVALID_FUNCTION), [&] {
        const std::optional<std::string> file = ShellPath(path);
        // The shell is never given the namesake's name: the item is gone, or cannot be named to it.
        if (!file) return static_cast<unsigned long>(GetLastError() ? GetLastError() : ERROR_FILE_NOT_FOUND);
        SHELLEXECUTEINFOA info{};
        info.cbSize = sizeof info;  // 60 bytes in the 32-bit build
        // A failure is the program's to tell: no box of the shell's own.
        info.fMask = SEE_MASK_INVOKEIDLIST | SEE_MASK_FLAG_NO_UI;
        info.hwnd = nullptr;
        info.lpVerb = "properties";
        info.lpFile = file->c_str();
        info.lpParameters = nullptr;
        info.lpDirectory = nullptr;
        info.nShow = SW_SHOW;
        SetLastError(ERROR_SUCCESS);
        if ((ShellExecuteExHook() ? ShellExecuteExHook()(&info) : ShellExecuteExA(&info)) != FALSE) return 0ul;
        const DWORD error = GetLastError();
        // A refusal that gives no reason is still a refusal.
        return static_cast<unsigned long>(error ? error : ERROR_INVALID_FUNCTION);
    });
}

void SetShellExecuteExForTest(ShellExecuteExFn fn) { ShellExecuteExHook() = std::move(fn); }

}  // namespace modMainWindows

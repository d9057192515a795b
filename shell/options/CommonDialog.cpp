/*
 * Wraps the Windows open and save file dialogs in base::modal::Run, so that tests can answer a
 * dialog by script and supply the name through SetScriptedFileName. Show turns the bar-separated
 * filter into the null-separated list the API reads and runs the dialog. For a save, it adds
 * DefaultExtension's extension to a leaf name that has no dot.
 */
#include "shell/options/CommonDialog.h"

// clang-format off
#include <windows.h>
#include <commdlg.h>  // after windows.h, which it needs
// clang-format on

#include <utility>

#include "base/Modal.h"
#include "base/ProgramText.h"

namespace CommonDialog {
namespace {

// The name a scripted OK takes; std::exchange empties it, so it serves one dialog only.
std::string g_scripted;

std::string Show(HWND owner, const std::string& filter, const std::string& title, bool save) {
    std::string chosen;
    const std::string extension = save ? DefaultExtension(filter) : std::string();
    // The lambda answers 1 for OK and 2 for a cancel or failure; any answer but 1 gives the empty
    // name.
    const long answer = base::modal::Run({"CommonDialog", title, filter, save ? 1 : 0}, [&]() -> long {
        std::string f = filter;
        for (char& c : f)
            if (c == '|') c = '\0';
        // Example: "Text (*.txt)|*.txt" becomes "Text (*.txt)\0*.txt\0\0", and c_str adds one more
        // null after that.
        f += std::string(2, '\0');
        char name[base::kMaxPathBytes] = {};  // MAX_PATH characters in the UTF-8 code page
        OPENFILENAMEA ofn{};
        ofn.lStructSize = sizeof ofn;
        ofn.hwndOwner = owner ? GetAncestor(owner, GA_ROOT) : nullptr;
        ofn.lpstrDefExt = extension.empty() ? nullptr : extension.c_str();
        ofn.lpstrFilter = f.c_str();
        ofn.lpstrFile = name;
        ofn.nMaxFile = sizeof name;
        ofn.lpstrTitle = title.empty() ? nullptr : title.c_str();
        ofn.Flags = OFN_HIDEREADONLY | OFN_PATHMUSTEXIST | (save ? OFN_OVERWRITEPROMPT : OFN_FILEMUSTEXIST);
        const BOOL ok = save ? GetSaveFileNameA(&ofn) : GetOpenFileNameA(&ofn);
        if (!ok) return 2;
        chosen = name;
        return 1;
    });
    if (answer != 1) return {};
    if (base::modal::ScriptingEnabled() && chosen.empty()) chosen = std::exchange(g_scripted, {});
    // A name typed without an extension is saved under the one the dialog offers.
    const size_t leaf = chosen.find_last_of("\\/:");
    const std::string name = leaf == std::string::npos ? chosen : chosen.substr(leaf + 1);
    if (!chosen.empty() && !extension.empty() && name.find('.') == std::string::npos) chosen += "." + extension;
    return chosen;
}

}  // namespace

// Takes the first pattern after the first bar, up to the next bar or semicolon. Example: "Data
// (*.Pro)|*.Pro;*.x" gives "Pro", "All (*.*)|*.*" gives "" because of the wildcard, and a filter
// with no bar gives "".
std::string DefaultExtension(const std::string& filter) {
    const size_t bar = filter.find('|');
    if (bar == std::string::npos) return {};
    const size_t end = filter.find_first_of("|;", bar + 1);
    const std::string pattern = filter.substr(bar + 1, end == std::string::npos ? std::string::npos : end - bar - 1);
    if (pattern.rfind("*.", 0) != 0) return {};
    const std::string ext = pattern.substr(2);
    return ext.find_first_of("*?") == std::string::npos ? ext : std::string();
}

std::string ShowOpen(HWND owner, const std::string& filter, const std::string& title) {
    return Show(owner, filter, title, false);
}
std::string ShowSave(HWND owner, const std::string& filter, const std::string& title) {
    return Show(owner, filter, title, true);
}
void SetScriptedFileName(const std::string& name) { g_scripted = name; }

}  // namespace CommonDialog

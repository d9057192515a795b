/*
 * Finds and drives a running copy of the program from outside it. A caller checks for the instance
 * mutex, reads the main window handle the program published in its settings, then closes it with
 * CloseProgram, which posts WM_CLOSE once and keeps answering the message boxes the program shows
 * until its process ends or the time runs out. Boxes are found by walking the process's visible
 * top-level windows and are answered by posting the button's own click notification.
 */
#include "app/RemoteControl.h"

#include <cerrno>
#include <cstdlib>
#include <string>

#include "base/Handles.h"
#include "core/SettingsStore.h"
#include "shell/main/frmMain.h"

namespace remote {

// Only opens an existing mutex, so a failed open for any reason, such as no such mutex, counts as
// no instance.
bool InstanceRuns(const std::string& folder) {
    const std::string name = frmMain::InstanceMutexName(folder);
    base::Handle lock(OpenMutexA(SYNCHRONIZE, FALSE, name.c_str()));
    return static_cast<bool>(lock);
}

HWND PublishedWindow(const char* section, const char* key, DWORD waitMs) {
    for (DWORD waited = 0;; waited += 50) {
        // A handle the program published, in decimal; anything else (none yet, "-1" after its
        // shut-down, a damaged value) is no window.
        const std::string h = settings::GetSetting(section, key);
        char* end = nullptr;
        errno = 0;
        // A leading '-' is turned away before strtoull, which would otherwise wrap "-1" into a
        // huge value.
        const unsigned long long handle = h.empty() || h[0] == '-' ? 0 : std::strtoull(h.c_str(), &end, 10);
        // The end check turns away trailing text such as "123x", and the width check turns away
        // values too big for a pointer.
        if (handle != 0 && errno == 0 && *end == '\0' && handle <= static_cast<UINT_PTR>(-1))
            return reinterpret_cast<HWND>(static_cast<UINT_PTR>(handle));
        // With waitMs 0 the setting is read once; otherwise it is read every 50 ms, counting
        // sleeps rather than real time.
        if (waited >= waitMs) return nullptr;
        Sleep(50);
    }
}

HWND PublishedMainWindow(DWORD waitMs) {
    HWND w = PublishedWindow("formHandle", "fromhandlewindow", waitMs);
    // Turns away a published handle whose window no longer exists.
    return w != nullptr && IsWindow(w) ? w : nullptr;
}

namespace {

BOOL CALLBACK AddChildText(HWND child, LPARAM list) {
    char text[512] = {};
    GetWindowTextA(child, text, sizeof text);
    // Text longer than 511 characters is cut; EnumChildWindows reports every descendant, not only
    // direct children.
    reinterpret_cast<ChildTextList*>(list)->emplace_back(child, text);
    return TRUE;
}

struct BoxSearch {
    DWORD pid;
    ShownBox box;
};

BOOL CALLBACK CheckForBox(HWND w, LPARAM p) {
    auto& s = *reinterpret_cast<BoxSearch*>(p);
    DWORD owner = 0;
    GetWindowThreadProcessId(w, &owner);
    if (owner != s.pid || !IsWindowVisible(w)) return TRUE;
    ShownBox box{w, {}, {}};
    for (const auto& [child, text] : ChildTexts(w)) {
        char cls[64] = {};
        GetClassNameA(child, cls, sizeof cls);
        // The prompt is the longest Static text, so short labels beside it do not replace it.
        if (_stricmp(cls, "Button") == 0 && (text == "OK" || text == "Cancel"))
            box.buttons.emplace_back(child, text);
        else if (_stricmp(cls, "Static") == 0 && text.size() > box.prompt.size())
            box.prompt = text;
    }
    // Returning FALSE stops EnumWindows at the first box that has an OK or Cancel button.
    if (box.buttons.empty()) return TRUE;
    s.box = box;
    return FALSE;
}

}  // namespace

ChildTextList ChildTexts(HWND parent) {
    ChildTextList out;
    EnumChildWindows(parent, AddChildText, reinterpret_cast<LPARAM>(&out));
    return out;
}

ShownBox FindMessageBox(DWORD pid) {
    BoxSearch search{pid, {}};
    EnumWindows(CheckForBox, reinterpret_cast<LPARAM>(&search));
    return search.box;
}

bool Press(const ShownBox& box, const std::string& caption) {
    for (const auto& [button, text] : box.buttons)
        if (text == caption)
            return PostMessageA(GetParent(button), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(button), BN_CLICKED),
                                reinterpret_cast<LPARAM>(button)) != 0;
    return false;
}

bool CloseProgram(HWND mainWindow, DWORD timeoutMs, DWORD& exitCode, std::vector<std::string>* prompts) {
    DWORD pid = 0;
    GetWindowThreadProcessId(mainWindow, &pid);
    base::Handle process(OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid));
    if (!process) return false;
    const DWORD deadline = GetTickCount() + timeoutMs;
    std::string lastPrompt;
    bool closeSent = false;
    while (WaitForSingleObject(process.get(), 200) == WAIT_TIMEOUT) {
        // The signed difference keeps the deadline test right when GetTickCount wraps around.
        if (static_cast<LONG>(GetTickCount() - deadline) >= 0) return false;
        const ShownBox box = FindMessageBox(pid);
        if (box.window != nullptr) {
            // The same prompt seen again means the last press has not taken effect yet, so it is
            // not pressed twice.
            if (box.prompt == lastPrompt) continue;  // the answer is on its way
            lastPrompt = box.prompt;
            if (prompts) prompts->push_back(box.prompt);
            // The closing question gets OK; any other box is declined, or, with nothing to
            // decline (a box that only tells), answered with the one button it has.
            const bool closing = box.prompt.find("Are you sure") != std::string::npos;
            if (closing || !Press(box, "Cancel")) Press(box, "OK");
            continue;
        }
        // WM_CLOSE is posted only while no box stands, and only until one post succeeds.
        if (!closeSent) closeSent = PostMessageA(mainWindow, WM_CLOSE, 0, 0) != 0;
    }
    // Left at 1 if the exit code cannot be read.
    exitCode = 1;
    GetExitCodeProcess(process.get(), &exitCode);
    return true;
}

}  // namespace remote

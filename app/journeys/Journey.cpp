/*
 * Drives a running Corvane.exe from outside, as a person would, for gtest journeys. A Program
 * copies the build into a fixed install folder, starts it with an environment free of CORVANE_
 * overrides, waits for the main window the program publishes in its settings, and ends it at
 * destruction. Windows are found by enumerating the process's visible top-level windows and their
 * descendants, and text is read through timed messages. List and tree views are read through
 * memory allocated inside the program's process. Clicks are posted messages or real SendInput
 * events, and each action first records its step under a lock. A background Probe pings the main
 * window and reports long silences per step, while a gtest listener saves a screen picture and a
 * window list at each test's first failure.
 */
#include "app/journeys/Journey.h"

#include <commctrl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <functional>
#include <iterator>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "base/FolderWalk.h"
#include "base/ProgramText.h"
#include "base/TextFile.h"
#include "base/testing/Testing.h"
#include "base/testing/seeded/SeededMachine.h"
#include "core/SettingsStore.h"

namespace journey {

namespace {

// ---- another process's memory, for the list view's messages that carry pointers

class Remote {
public:
    // Opens the process that owns `w` with rights to allocate, read and write its memory, then
    // commits `size` bytes there. ok() is false when either step failed, and callers check it
    // before any Read or Write.
    Remote(HWND w, size_t size) : size_(size) {
        DWORD pid = 0;
        GetWindowThreadProcessId(w, &pid);
        process_ = OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE, FALSE, pid);
        if (process_) mem_ = VirtualAllocEx(process_, nullptr, size, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
    }
    // The remote block is released before the process handle it was allocated through is closed.
    ~Remote() {
        if (mem_) VirtualFreeEx(process_, mem_, 0, MEM_RELEASE);
        if (process_) CloseHandle(process_);
    }
    // Copying is deleted because two copies would free the same remote block and close the same
    // handle twice.
    Remote(const Remote&) = delete;
    Remote& operator=(const Remote&) = delete;
    bool ok() const { return mem_ != nullptr; }
    // Returns an address in the other process. It is used only as a message parameter for the list
    // or tree, never dereferenced here.
    char* at(size_t offset) const { return static_cast<char*>(mem_) + offset; }
    // Refuses any range past the block's size. A partial write counts as failure, so a caller
    // never reads a half-built structure back.
    bool Write(size_t offset, const void* data, size_t n) const {
        SIZE_T done = 0;
        return offset + n <= size_ && WriteProcessMemory(process_, at(offset), data, n, &done) && done == n;
    }
    // Has the same bounds rule as Write: a read that returns fewer bytes than asked is a failure.
    bool Read(size_t offset, void* data, size_t n) const {
        SIZE_T done = 0;
        return offset + n <= size_ && ReadProcessMemory(process_, at(offset), data, n, &done) && done == n;
    }

private:
    HANDLE process_ = nullptr;
    void* mem_ = nullptr;
    size_t size_;
};

// Returns -1 when the program did not answer within `ms`, or when Windows judges it hung
// (SMTO_ABORTIFHUNG). Callers use -1 to tell a busy program from a real answer.
LRESULT Send(HWND w, UINT msg, WPARAM wp, LPARAM lp, DWORD ms = 10000) {
    DWORD_PTR result = 0;
    if (!SendMessageTimeoutA(w, msg, wp, lp, SMTO_ABORTIFHUNG, ms, &result)) return -1;
    return static_cast<LRESULT>(result);
}

// Returns the screen centre of the window rectangle by integer halves; for example, left 10 and
// right 21 give x 15.
POINT Centre(HWND w) {
    RECT r{};
    GetWindowRect(w, &r);
    return {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

// The window and its parents up to its top-level window (not its owner) shown and enabled.
bool AncestorsEnabled(HWND w) {
    // Climbs parents only while the window has WS_CHILD, so the loop stops at the top-level
    // window. A disabled owner behind a dialog therefore does not count.
    for (HWND a = w; a != nullptr; a = (GetWindowLongA(a, GWL_STYLE) & WS_CHILD) ? GetParent(a) : nullptr)
        if (!IsWindowEnabled(a) || !IsWindowVisible(a)) return false;
    return true;
}

// True when a click at the screen point reaches `w` (or a child of it).
bool PointReaches(HWND w, POINT screen) {
    // Both parts must hold. The chain must be shown and enabled, and the screen's hit test at the
    // point must land on `w` or inside it, so a box or window lying on top makes this false.
    if (!AncestorsEnabled(w)) return false;
    HWND hit = WindowFromPoint(screen);
    return hit == w || (hit != nullptr && IsChild(w, hit));
}

// Posts a left click at a point of the window's client area.
void PostClick(HWND w, POINT client) {
    // The messages are posted, not sent, so a busy program cannot hold the journey up. The move
    // comes first so controls that track the pointer see it before the press, and the point goes
    // in client coordinates packed into lParam.
    const LPARAM at = MAKELPARAM(client.x, client.y);
    PostMessageA(w, WM_MOUSEMOVE, 0, at);
    PostMessageA(w, WM_LBUTTONDOWN, MK_LBUTTON, at);
    PostMessageA(w, WM_LBUTTONUP, 0, at);
}

// Removes every '&' so a caption like "&Options" compares equal to "Options"; a doubled "&&" loses
// both characters.
std::string StripAmpersand(std::string s) {
    s.erase(std::remove(s.begin(), s.end(), '&'), s.end());
    return s;
}

// Enumeration callbacks are named functions: a lambda has no stdcall conversion in a 32-bit build.
struct TopWindowsOf {
    // The process whose top-level windows are kept, and the list that CollectTopWindow fills.
    DWORD pid;
    std::vector<HWND> out;
};

// Keeps every top-level window of the process, visible or not, and returns TRUE so the enumeration
// goes on to the end.
BOOL CALLBACK CollectTopWindow(HWND w, LPARAM p) {
    auto& s = *reinterpret_cast<TopWindowsOf*>(p);
    DWORD owner = 0;
    GetWindowThreadProcessId(w, &owner);
    if (owner == s.pid) s.out.push_back(w);
    return TRUE;
}

std::vector<HWND> AllTopWindows(DWORD pid) {
    TopWindowsOf s{pid, {}};
    EnumWindows(CollectTopWindow, reinterpret_cast<LPARAM>(&s));
    return s.out;
}

// Holds the filter of CollectChild, where an empty class or text matches anything, and the matches
// in enumeration order.
struct ChildrenLike {
    std::string cls, text;
    std::vector<HWND> out;
};

// The class is compared without case and the text exactly after ampersands are removed.
// EnumChildWindows also reaches grandchildren, so matches lie at every depth under the root.
BOOL CALLBACK CollectChild(HWND w, LPARAM p) {
    auto& s = *reinterpret_cast<ChildrenLike*>(p);
    if (!s.cls.empty() && _stricmp(ClassOf(w).c_str(), s.cls.c_str()) != 0) return TRUE;
    if (!s.text.empty() && StripAmpersand(TextOf(w)) != s.text) return TRUE;
    s.out.push_back(w);
    return TRUE;
}

// An environment block of this process without the test run's overrides of the program's places,
// so the program finds its folder and settings where an installed one does.
std::vector<char> PlainEnvironment() {
    // The block is a run of NUL-ended "NAME=value" entries closed by one more NUL. Entries whose
    // names begin with CORVANE_ in any case are dropped; for example, "A=1\0CORVANE_X=2\0B=3\0\0"
    // becomes "A=1\0B=3\0\0".
    std::vector<char> block;
    char* env = GetEnvironmentStringsA();
    for (const char* p = env; *p; p += std::strlen(p) + 1) {
        const std::string entry = p;
        if (_strnicmp(p, "CORVANE_", 8) == 0) continue;
        block.insert(block.end(), entry.begin(), entry.end());
        block.push_back('\0');
    }
    FreeEnvironmentStringsA(env);
    block.push_back('\0');
    return block;
}

// Set by each Program start and never cleared, so a failure after the program ended still lists
// the last one's windows, if any remain.
DWORD lastPid = 0;  // the program started last, whose windows a failure lists

// The step the journey is at, for the freeze probe, and when it began.
struct StepNow {
    std::string what = "the journey's start";
    // This initializer runs at static initialisation, so the first step counts from when the test
    // executable started.
    DWORD tick = GetTickCount();
    DWORD machineCostMs = 0;  // what the machine adds to this step's intervals (a paste's)
};
// Guards currentStep: the journey's thread writes it in Step and Paste, and the probe thread reads
// it through CurrentStep.
std::mutex stepMutex;
StepNow currentStep;

// Returns a copy taken under the lock, so the probe keeps a consistent step name, start time and
// cost even while the journey moves on.
StepNow CurrentStep() {
    std::lock_guard<std::mutex> lock(stepMutex);
    return currentStep;
}

// A control as a step names it: its class, its text and its window's title, read without a
// message to the program (it may be the one that does not answer).
std::string Named(HWND w) {
    // The text is cut to 60 characters, and the root window's title is added only when `w` is not
    // itself top-level; for example, Button "OK" in "Options".
    char text[256] = {}, title[256] = {};
    GetWindowTextA(w, text, sizeof text);
    GetWindowTextA(GetAncestor(w, GA_ROOT), title, sizeof title);
    std::string out = ClassOf(w) + " \"" + std::string(text).substr(0, 60) + "\"";
    if (GetAncestor(w, GA_ROOT) != w) out += std::string(" in \"") + title + "\"";
    return out;
}

// The first failure of each test leaves a picture of the screen and a list of the program's windows.
class FailurePictures : public ::testing::EmptyTestEventListener {
    // The flag is reset for each test, so each test can leave its own picture.
    void OnTestStart(const ::testing::TestInfo&) override { taken_ = false; }
    void OnTestPartResult(const ::testing::TestPartResult& r) override {
        // Only the first failed part of a test is acted on. Later failures of the same test add no
        // pictures.
        if (!r.failed() || taken_) return;
        taken_ = true;
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // The name "Suite.Test" becomes the picture's file name once SaveScreen replaces its
        // unusual characters.
        const std::string name = info ? std::string(info->test_suite_name()) + "." + info->name() : "journey";
        const std::string path = SaveScreen(name);
        if (!path.empty()) std::printf("journey: the screen at the failure: %s\n", path.c_str());
        if (lastPid) std::printf("journey: the program's windows:\n%s", DescribeWindows(lastPid).c_str());
    }
    bool taken_ = false;
};

struct ListenerInstaller {
    // A static object's constructor adds the listener before any test runs, and gtest's listener
    // list takes ownership of the new object.
    ListenerInstaller() { ::testing::UnitTest::GetInstance()->listeners().Append(new FailurePictures); }
} installer;

}  // namespace

// Names the step for the probe and restarts its clock. The extra machine cost goes back to 0, and
// Paste raises it afterwards under the same lock.
void Step(const std::string& what) {
    std::lock_guard<std::mutex> lock(stepMutex);
    currentStep = {what, GetTickCount(), 0};
}

// The condition is checked before the first sleep, so one already met returns at once and `ms` 0
// checks it exactly once. The unsigned tick difference stays right across GetTickCount's wrap. For
// example, with `ms` 120 the checks fall at about 0, 50, 100 and 150 ms before false.
bool WaitUntil(const std::function<bool()>& done, DWORD ms) {
    const DWORD start = GetTickCount();
    for (;;) {
        if (done()) return true;
        if (GetTickCount() - start >= ms) return false;
        Sleep(50);
    }
}

std::string TextOf(HWND w) {
    // The length is asked with a 1-second limit, so one slow control cannot stall a whole window
    // list.
    const LRESULT n = Send(w, WM_GETTEXTLENGTH, 0, 0, 1000);
    if (n == -1) {
        // A program busy scanning answers late: the window's own caption is read without it.
        char caption[4096] = {};
        GetWindowTextA(w, caption, sizeof caption);
        return caption;
    }
    // A zero length, or any other failed answer, gives an empty string.
    if (n <= 0) return {};
    // One extra character is made for the terminator. The text may also have shrunk by the time
    // WM_GETTEXT is answered.
    std::string text(static_cast<size_t>(n) + 1, '\0');
    const LRESULT got = Send(w, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()), 5000);
    // Keeps only the characters actually copied. A timeout on the second message gives -1 and so
    // an empty string.
    text.resize(got > 0 ? static_cast<size_t>(got) : 0);
    return text;
}

// Asks the system, not the program, so it works while the program is busy. Class names longer than
// 127 characters are cut.
std::string ClassOf(HWND w) {
    char cls[128] = {};
    GetClassNameA(w, cls, sizeof cls);
    return cls;
}

// Only visible windows are kept, so hidden forms that are still loaded never match a search.
std::vector<HWND> TopWindows(DWORD pid) {
    std::vector<HWND> out;
    for (HWND w : AllTopWindows(pid))
        if (IsWindowVisible(w)) out.push_back(w);
    return out;
}

// Passes the class and text filters to CollectChild. An empty one matches any control, and the
// list holds every depth below `root`.
std::vector<HWND> Descendants(HWND root, const std::string& cls, const std::string& text) {
    ChildrenLike s{cls, text, {}};
    EnumChildWindows(root, CollectChild, reinterpret_cast<LPARAM>(&s));
    return s.out;
}

// Lists each visible top window and its visible descendants, with texts cut to 60 characters. For
// each control that cannot be clicked, it says whether a disabled or hidden parent chain is the
// cause, or which window covers its centre.
std::string DescribeWindows(DWORD pid) {
    std::string out;
    for (HWND top : TopWindows(pid)) {
        out += "  window \"" + TextOf(top) + "\" (" + ClassOf(top) + (IsWindowEnabled(top) ? "" : ", disabled") + ")\n";
        for (HWND c : Descendants(top)) {
            if (!IsWindowVisible(c)) continue;
            std::string text = TextOf(c);
            if (text.size() > 60) text = text.substr(0, 60) + "...";
            std::string why;
            if (!Clickable(c)) {
                HWND hit = WindowFromPoint(Centre(c));
                why = !AncestorsEnabled(c) ? " (not clickable: disabled)"
                                           : " (not clickable: under " + ClassOf(hit) + " \"" + TextOf(hit) + "\")";
            }
            out += "    " + ClassOf(c) + " \"" + text + "\"" + why + "\n";
        }
    }
    return out;
}

// IsWindow comes first because the handle may belong to a window that has since gone.
bool Clickable(HWND w) { return IsWindow(w) && PointReaches(w, Centre(w)); }

// Writes a 24-bit bitmap of the primary screen into journey-screens next to the build's program
// folder. It returns the file's path, or "" when the screen or the file cannot be opened.
std::string SaveScreen(const std::string& name) {
    const std::string folder = BuildProgramFolder() + "\\..\\journey-screens";
    CreateDirectoryA(folder.c_str(), nullptr);
    std::string file = name;
    // Any character other than a letter, a digit, '.', '-' or '_' becomes '_'; for example,
    // "Guards.Set on" gives "Guards.Set_on.bmp".
    for (char& c : file)
        if (!isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '-' && c != '_') c = '_';
    const std::string path = folder + "\\" + file + ".bmp";
    HDC screen = GetDC(nullptr);
    if (!screen) return {};
    const int w = GetSystemMetrics(SM_CXSCREEN), h = GetSystemMetrics(SM_CYSCREEN);
    HDC mem = CreateCompatibleDC(screen);
    HBITMAP bmp = CreateCompatibleBitmap(screen, w, h);
    HGDIOBJ old = SelectObject(mem, bmp);
    BitBlt(mem, 0, 0, w, h, screen, 0, 0, SRCCOPY);
    SelectObject(mem, old);
    BITMAPINFOHEADER bi{};
    bi.biSize = sizeof bi;
    bi.biWidth = w;
    // A positive height stores the rows bottom-up, the order a plain bitmap file holds them in.
    bi.biHeight = h;
    bi.biPlanes = 1;
    bi.biBitCount = 24;
    bi.biCompression = BI_RGB;
    // Each row is rounded up to a multiple of 4 bytes; for example, width 1366 gives 4098 bytes,
    // stored as 4100.
    const DWORD stride = ((static_cast<DWORD>(w) * 3 + 3) & ~3u);
    std::vector<char> pixels(static_cast<size_t>(stride) * h);
    // The bitmap was deselected from the memory DC just before, since GetDIBits reads a bitmap
    // that no DC holds selected.
    GetDIBits(mem, bmp, 0, h, pixels.data(), reinterpret_cast<BITMAPINFO*>(&bi), DIB_RGB_COLORS);
    DeleteObject(bmp);
    DeleteDC(mem);
    ReleaseDC(nullptr, screen);
    BITMAPFILEHEADER fh{};
    // Sets the type mark of a bitmap file. The pixels begin straight after the two headers, and
    // the file's size counts the headers plus the pixels.
    fh.bfType = 0x4D42;
    fh.bfOffBits = sizeof fh + sizeof bi;
    fh.bfSize = fh.bfOffBits + static_cast<DWORD>(pixels.size());
    std::string bytes(reinterpret_cast<const char*>(&fh), sizeof fh);
    bytes.append(reinterpret_cast<const char*>(&bi), sizeof bi);
    bytes.append(pixels.data(), pixels.size());
    HANDLE f = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (f == INVALID_HANDLE_VALUE) return {};
    DWORD written = 0;
    WriteFile(f, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    CloseHandle(f);
    return path;
}

// BM_CLICK is posted only when the button's centre is really reachable. True means the message was
// queued, not that the program acted on it.
bool Click(HWND button) {
    if (!Clickable(button)) return false;
    Step("a click on " + Named(button));
    return PostMessageA(button, BM_CLICK, 0, 0) != 0;
}

// Serves controls such as labels, which react to the mouse rather than to BM_CLICK: a posted press
// and release at the centre of the client area.
bool ClickLabel(HWND label) {
    if (!Clickable(label)) return false;
    Step("a click on " + Named(label));
    RECT r{};
    GetClientRect(label, &r);
    PostClick(label, {r.right / 2, r.bottom / 2});
    return true;
}

namespace {

// The window's text read wide, whatever its process's code page.
std::wstring WideTextOf(HWND w) {
    // Uses the wide message, so the text arrives as UTF-16 whatever the program's code page. A
    // timeout gives an empty string, and the length is clamped to the buffer's size.
    std::vector<wchar_t> text(65536, L'\0');
    DWORD_PTR got = 0;
    if (!SendMessageTimeoutW(w, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()), SMTO_ABORTIFHUNG, 5000,
                             &got))
        return {};
    return std::wstring(text.data(), std::min<size_t>(got, text.size()));
}

// The window has its thread's keyboard focus and its top-level window is in the foreground: keys
// typed now reach it.
bool HasKeyboard(HWND w) {
    // Both the focus within the window's own thread and the foreground window are checked, since
    // SendInput keys go to the foreground thread's focus.
    GUITHREADINFO info{};
    info.cbSize = sizeof info;
    return GetGUIThreadInfo(GetWindowThreadProcessId(w, nullptr), &info) && info.hwndFocus == w &&
           GetForegroundWindow() == GetAncestor(w, GA_ROOT);
}

// A left click of the mouse at the window's centre, through the system's input.
void MouseClick(HWND w) {
    // Sends real input, so the click moves the pointer and can bring the window forward as a
    // person's does. Absolute coordinates run from 0 to 65535 across the primary screen; for
    // example, x 960 on a 1920-wide screen gives MulDiv(960, 65535, 1919), about 32785. The
    // std::max keeps the divisor above zero.
    const POINT at = Centre(w);
    const int width = std::max(2, GetSystemMetrics(SM_CXSCREEN)), height = std::max(2, GetSystemMetrics(SM_CYSCREEN));
    INPUT in[3] = {};
    for (INPUT& i : in) {
        i.type = INPUT_MOUSE;
        i.mi.dx = MulDiv(at.x, 65535, width - 1);
        i.mi.dy = MulDiv(at.y, 65535, height - 1);
    }
    in[0].mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
    in[1].mi.dwFlags = MOUSEEVENTF_LEFTDOWN | MOUSEEVENTF_ABSOLUTE;
    in[2].mi.dwFlags = MOUSEEVENTF_LEFTUP | MOUSEEVENTF_ABSOLUTE;
    SendInput(3, in, sizeof(INPUT));
}

// Adds one virtual-key press or release. Callers pair them, so no key is left held down.
void AddKey(std::vector<INPUT>& keys, WORD vk, bool up) {
    INPUT i{};
    i.type = INPUT_KEYBOARD;
    i.ki.wVk = vk;
    i.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
    keys.push_back(i);
}

// One UTF-16 unit as an input method gives it: a surrogate pair is two strokes.
void AddCharacter(std::vector<INPUT>& keys, wchar_t unit) {
    // KEYEVENTF_UNICODE delivers the unit itself, independent of the keyboard layout, and each
    // unit gets a down and an up event.
    INPUT i{};
    i.type = INPUT_KEYBOARD;
    i.ki.wScan = unit;
    i.ki.dwFlags = KEYEVENTF_UNICODE;
    keys.push_back(i);
    i.ki.dwFlags = KEYEVENTF_UNICODE | KEYEVENTF_KEYUP;
    keys.push_back(i);
}

}  // namespace

namespace {

// The field takes the keys: a click on it puts the caret there and its window in front, as a
// person's does. Then what it held is chosen: the caret to its end, Shift+Home.
bool ClickAndChooseAll(HWND edit, std::vector<INPUT>& keys) {
    // The mouse click happens only when the field lacks the keyboard, since a click on a field
    // that has it would only move the caret. End followed by Shift+Home then selects the text, so
    // the next keys replace it.
    if (!Clickable(edit)) return false;
    if (!HasKeyboard(edit)) {
        MouseClick(edit);
        if (!WaitUntil([&] { return HasKeyboard(edit); }, 10000)) return false;
    }
    AddKey(keys, VK_END, false);
    AddKey(keys, VK_END, true);
    AddKey(keys, VK_SHIFT, false);
    AddKey(keys, VK_HOME, false);
    AddKey(keys, VK_HOME, true);
    AddKey(keys, VK_SHIFT, true);
    return true;
}

// Sends the keys; true once the field shows the text, as a person sees it.
bool SendUntilShown(HWND edit, const std::vector<INPUT>& keys, const std::wstring& text) {
    // The vector is copied because SendInput takes a non-const pointer. Fewer events injected than
    // asked counts as failure.
    std::vector<INPUT> sent = keys;
    if (SendInput(static_cast<UINT>(sent.size()), sent.data(), sizeof(INPUT)) != sent.size()) return false;
    // The comparison is exact on the wide text, so a field that adds or drops characters never
    // matches and the wait ends false after 10 seconds.
    return WaitUntil([&] { return WideTextOf(edit) == text; }, 10000);
}

}  // namespace

// Delete clears the selection before typing, so typing "" leaves the field empty and waits for an
// empty field. The step name keeps only the first 60 characters of the text.
bool Type(HWND edit, const std::string& text) {
    Step("typing \"" + text.substr(0, 60) + "\" into " + Named(edit));
    std::vector<INPUT> keys;
    if (!ClickAndChooseAll(edit, keys)) return false;
    AddKey(keys, VK_DELETE, false);
    AddKey(keys, VK_DELETE, true);
    // The text becomes UTF-16 units, each typed as its own pair of events.
    const std::wstring wide = base::WidePath(text);
    for (wchar_t unit : wide) AddCharacter(keys, unit);
    return SendUntilShown(edit, keys, wide);
}

bool Paste(HWND edit, const std::string& text) {
    const std::wstring wide = base::WidePath(text);
    Step("pasting " + std::to_string(wide.size()) + " characters into " + Named(edit));
    {
        std::lock_guard<std::mutex> lock(stepMutex);
        // The step's allowance grows with the paste's length: characters times
        // kPasteCostMicrosecondsPerCharacter, divided by 1000 into milliseconds. For example,
        // 10000 characters at 50 µs each would add 500 ms.
        currentStep.machineCostMs = static_cast<DWORD>(wide.size() * kPasteCostMicrosecondsPerCharacter / 1000);
    }
    if (!OpenClipboard(nullptr)) return false;
    EmptyClipboard();
    // The memory includes the terminator. After SetClipboardData succeeds the system owns it, so
    // only a failed set frees it here.
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, (wide.size() + 1) * sizeof(wchar_t));
    if (memory) {
        std::memcpy(GlobalLock(memory), wide.c_str(), (wide.size() + 1) * sizeof(wchar_t));
        GlobalUnlock(memory);
        if (!SetClipboardData(CF_UNICODETEXT, memory)) GlobalFree(memory), memory = nullptr;
    }
    CloseClipboard();
    std::vector<INPUT> keys;
    // A null `memory` means the clipboard holds no text, so pressing Ctrl+V would paste something
    // else.
    if (!memory || !ClickAndChooseAll(edit, keys)) return false;
    // Ctrl+V is pressed after the selection keys in the same batch, so the paste replaces what the
    // field held.
    AddKey(keys, VK_CONTROL, false);
    AddKey(keys, 'V', false);
    AddKey(keys, 'V', true);
    AddKey(keys, VK_CONTROL, true);
    return SendUntilShown(edit, keys, wide);
}

// Waits only for the control's top-level window to come to the foreground, not for the control's
// own focus, before the key is sent.
bool ClickThenPressKey(HWND w, WORD vk) {
    Step("a click on " + Named(w) + ", then the key " + std::to_string(vk));
    MouseClick(w);
    if (!WaitUntil([&] { return GetForegroundWindow() == GetAncestor(w, GA_ROOT); }, 5000)) return false;
    std::vector<INPUT> keys;
    AddKey(keys, vk, false);
    AddKey(keys, vk, true);
    return SendInput(static_cast<UINT>(keys.size()), keys.data(), sizeof(INPUT)) == keys.size();
}

// Walks every top-level window on the desktop, not just the program's, and takes the first visible
// one titled exactly "Corvane Help".
HWND HelpWindow(DWORD ms) {
    HWND found = nullptr;
    WaitUntil(
        [&] {
            for (HWND w = FindWindowExA(nullptr, nullptr, nullptr, nullptr); w && !found;
                 w = FindWindowExA(nullptr, w, nullptr, nullptr))
                if (IsWindowVisible(w) && TextOf(w) == "Corvane Help") found = w;
            return found != nullptr;
        },
        ms);
    return found;
}

// Held keys go down in order and up in reverse; for example, {Shift, Ctrl} with vk gives Shift↓
// Ctrl↓ vk↓ vk↑ Ctrl↑ Shift↑. The step name mentions only the first held key.
bool PressKey(WORD vk, std::initializer_list<WORD> held) {
    Step("the key " + std::to_string(vk) + (held.size() ? " with " + std::to_string(*held.begin()) : ""));
    std::vector<INPUT> keys;
    for (WORD h : held) AddKey(keys, h, false);
    AddKey(keys, vk, false);
    AddKey(keys, vk, true);
    for (auto h = std::rbegin(held); h != std::rend(held); ++h) AddKey(keys, *h, true);
    return SendInput(static_cast<UINT>(keys.size()), keys.data(), sizeof(INPUT)) == keys.size();
}

// The characters go to whatever has the keyboard now, with no click first and no wait for them to
// show.
bool PressCharacters(const std::string& text) {
    Step("the keys \"" + text.substr(0, 60) + "\"");
    std::vector<INPUT> keys;
    for (wchar_t unit : base::WidePath(text)) AddCharacter(keys, unit);
    return SendInput(static_cast<UINT>(keys.size()), keys.data(), sizeof(INPUT)) == keys.size();
}

std::string FieldText(HWND field) {
    // The field's text is read wide and turned into the program's own text form by
    // base::ProgramText.
    const std::wstring wide = WideTextOf(field);
    return base::ProgramText(wide.data(), wide.size());
}

// Returns the index of the first row containing `text`, or -1. An empty `text` matches row 0
// whenever the list has rows.
int ListBoxRowHolding(HWND list, const std::string& text) {
    const auto rows = ListBoxRows(list);
    for (size_t i = 0; i < rows.size(); ++i)
        if (rows[i].find(text) != std::string::npos) return static_cast<int>(i);
    return -1;
}

std::vector<std::string> ListBoxRows(HWND list) {
    std::vector<std::string> rows;
    // A timed-out count gives -1, so the loop runs zero times and the list reads as empty.
    const LRESULT n = Send(list, LB_GETCOUNT, 0, 0);
    // Across processes the row comes as wide text. It may grow between asking its length and its
    // text: the buffer is far larger than any row.
    std::vector<wchar_t> buffer(65536);
    for (LRESULT i = 0; i < n; ++i) {
        DWORD_PTR len = 0;
        // A row that cannot be measured, or one too long for the buffer, is kept as an empty
        // string, so indices stay aligned with the list's rows.
        if (!SendMessageTimeoutW(list, LB_GETTEXTLEN, i, 0, SMTO_ABORTIFHUNG, 10000, &len) ||
            static_cast<LRESULT>(len) < 0 || len >= buffer.size()) {
            rows.emplace_back();
            continue;
        }
        // The buffer is zeroed, so a failed LB_GETTEXT reads as an empty row rather than the one
        // before.
        std::fill(buffer.begin(), buffer.end(), L'\0');
        DWORD_PTR got = 0;
        SendMessageTimeoutW(list, LB_GETTEXT, i, reinterpret_cast<LPARAM>(buffer.data()), SMTO_ABORTIFHUNG, 10000,
                            &got);
        char text[65536 * 2] = {};
        // Converts to the ANSI code page; the one-byte reserve keeps the result NUL-ended.
        WideCharToMultiByte(CP_ACP, 0, buffer.data(), -1, text, sizeof text - 1, nullptr, nullptr);
        rows.emplace_back(text);
    }
    return rows;
}

bool ClickListBoxRow(HWND list, int row) {
    if (row < 0 || row >= Send(list, LB_GETCOUNT, 0, 0)) return false;
    // Scrolling the row to the top first puts its rectangle inside the visible client area.
    Send(list, LB_SETTOPINDEX, row, 0);
    RECT r{};
    if (Send(list, LB_GETITEMRECT, row, reinterpret_cast<LPARAM>(&r)) == LB_ERR) return false;
    // The click point is the row's centre; it is tested in screen coordinates and posted in client
    // coordinates.
    POINT client{(r.left + r.right) / 2, (r.top + r.bottom) / 2}, screen = client;
    ClientToScreen(list, &screen);
    if (!PointReaches(list, screen)) return false;
    Step("a click on row " + std::to_string(row) + " of " + Named(list));
    PostClick(list, client);
    return true;
}

int ListBoxSelected(HWND list) {
    // LB_ERR and a timeout both come back negative, and both become -1.
    const LRESULT row = Send(list, LB_GETCURSEL, 0, 0);
    return row < 0 ? -1 : static_cast<int>(row);
}

// A list being filled takes no click: the click is given again, as a person clicks again until the
// row shows chosen.
bool ChooseListBoxRow(HWND list, int row) {
    // The outer wait allows 10 seconds in all. Each click then waits up to 1 second for the
    // selection before the row is clicked again.
    return WaitUntil(
        [&] {
            if (ListBoxSelected(list) == row) return true;
            return ClickListBoxRow(list, row) && WaitUntil([&] { return ListBoxSelected(list) == row; }, 1000);
        },
        10000);
}

std::vector<ListViewRow> ListViewRows(HWND list, int columns) {
    std::vector<ListViewRow> rows;
    // Layout inside the 8192-byte block: the LVITEMA at offset 0 and the text at 512, up to 4096
    // characters, so the whole buffer ends at 4608.
    Remote remote(list, 8192);
    if (!remote.ok()) return rows;
    const LRESULT n = Send(list, LVM_GETITEMCOUNT, 0, 0);
    for (LRESULT i = 0; i < n; ++i) {
        ListViewRow row;
        for (int c = 0; c < columns; ++c) {
            LVITEMA item{};
            item.mask = LVIF_TEXT;
            item.iSubItem = c;
            item.pszText = remote.at(512);
            item.cchTextMax = 4096;
            char text[4096] = {};
            // A single NUL is written first, so an empty cell reads back as "". Any failed write
            // returns an empty list rather than a partial one.
            if (!remote.Write(0, &item, sizeof item) || !remote.Write(512, text, 1)) return {};
            Send(list, LVM_GETITEMTEXTA, i, reinterpret_cast<LPARAM>(remote.at(0)));
            // Reads one byte less than the local buffer, so the local text always stays NUL-ended.
            remote.Read(512, text, sizeof text - 1);
            row.cells.emplace_back(text);
        }
        // The state image index sits in bits 12 to 15. Index 2 is the ticked box in a check-box
        // list view, so 1 (unticked) and 0 (no box) both give false.
        row.checked = ((Send(list, LVM_GETITEMSTATE, i, LVIS_STATEIMAGEMASK) & LVIS_STATEIMAGEMASK) >> 12) == 2;
        rows.push_back(row);
    }
    return rows;
}

namespace {
// A point of the row (client coordinates) whose hit test has one of the flags.
std::optional<POINT> ListViewPoint(HWND list, int row, UINT flags) {
    // Scans the row's middle line every 2 pixels, from its left edge up to 300 pixels across,
    // asking the list's own hit test. The first point on this row with one of the flags is the
    // target. The hit-test block sits at offset 64, clear of the rectangle at 0.
    Remote remote(list, 512);
    if (!remote.ok()) return std::nullopt;
    Send(list, LVM_ENSUREVISIBLE, row, FALSE);
    RECT r{};
    // LVM_GETITEMRECT reads which rectangle is wanted from the `left` field of the rectangle it
    // fills.
    r.left = LVIR_BOUNDS;
    if (!remote.Write(0, &r, sizeof r) || !Send(list, LVM_GETITEMRECT, row, reinterpret_cast<LPARAM>(remote.at(0))) ||
        !remote.Read(0, &r, sizeof r))
        return std::nullopt;
    const int y = (r.top + r.bottom) / 2;
    for (int x = r.left + 1; x < std::min<LONG>(r.right, r.left + 300); x += 2) {
        LVHITTESTINFO hit{};
        hit.pt = {x, y};
        if (!remote.Write(64, &hit, sizeof hit)) return std::nullopt;
        const LRESULT at = Send(list, LVM_HITTEST, 0, reinterpret_cast<LPARAM>(remote.at(64)));
        remote.Read(64, &hit, sizeof hit);
        if (at == row && (hit.flags & flags)) return hit.pt;
    }
    return std::nullopt;
}

// Finds the point first and checks that a click there reaches the list. It then records the step
// and posts the click in client coordinates.
bool ClickListViewAt(HWND list, int row, UINT flags) {
    const auto client = ListViewPoint(list, row, flags);
    if (!client) return false;
    POINT screen = *client;
    ClientToScreen(list, &screen);
    if (!PointReaches(list, screen)) return false;
    Step("a click on row " + std::to_string(row) + " of " + Named(list));
    PostClick(list, *client);
    return true;
}
}  // namespace

namespace {
// Uses the same layout as the list view: the TVITEMA at offset 0 and text of up to 512 characters
// at 256, all within 1024 bytes.
std::string TreeItemText(HWND tree, HTREEITEM item) {
    Remote remote(tree, 1024);
    if (!remote.ok()) return {};
    TVITEMA t{};
    t.mask = TVIF_TEXT;
    t.hItem = item;
    t.pszText = remote.at(256);
    t.cchTextMax = 512;
    char text[513] = {};
    if (!remote.Write(0, &t, sizeof t) || !remote.Write(256, text, 1)) return {};
    Send(tree, TVM_GETITEMA, 0, reinterpret_cast<LPARAM>(remote.at(0)));
    remote.Read(256, text, sizeof text - 1);
    return text;
}

// A point left of the item's text whose hit test has one of the flags (the box, the button).
std::optional<POINT> TreeItemPoint(HWND tree, HTREEITEM item, UINT flags) {
    // The scan walks leftward, one pixel at a time, from just left of the item's text for up to 60
    // pixels and never past x 0. The check box and the expand button lie there.
    Remote remote(tree, 512);
    if (!remote.ok()) return std::nullopt;
    Send(tree, TVM_ENSUREVISIBLE, 0, reinterpret_cast<LPARAM>(item));
    // TVM_GETITEMRECT takes the item in the rectangle it fills.
    RECT r{};
    std::memcpy(&r, &item, sizeof item);
    // A wParam of TRUE asks for the text's own rectangle, so the box and the button lie to the
    // left of r.left.
    if (!remote.Write(0, &r, sizeof r) || !Send(tree, TVM_GETITEMRECT, TRUE, reinterpret_cast<LPARAM>(remote.at(0))) ||
        !remote.Read(0, &r, sizeof r))
        return std::nullopt;
    const int y = (r.top + r.bottom) / 2;
    for (int x = r.left - 1; x > std::max<LONG>(0, r.left - 60); --x) {
        TVHITTESTINFO hit{};
        hit.pt = {x, y};
        if (!remote.Write(64, &hit, sizeof hit)) return std::nullopt;
        Send(tree, TVM_HITTEST, 0, reinterpret_cast<LPARAM>(remote.at(64)));
        remote.Read(64, &hit, sizeof hit);
        if (hit.hItem == item && (hit.flags & flags)) return hit.pt;
    }
    return std::nullopt;
}
}  // namespace

// Follows `path` one level at a time, comparing without case; for example, {"A", "B"} finds the
// root item A, then its child B. The first matching sibling wins, and an empty path or any missing
// level returns nullptr.
HTREEITEM TreeItem(HWND tree, const std::vector<std::string>& path) {
    HTREEITEM item = nullptr;
    for (size_t depth = 0; depth < path.size(); ++depth) {
        HTREEITEM i = reinterpret_cast<HTREEITEM>(
            Send(tree, TVM_GETNEXTITEM, depth == 0 ? TVGN_ROOT : TVGN_CHILD, reinterpret_cast<LPARAM>(item)));
        while (i && _stricmp(TreeItemText(tree, i).c_str(), path[depth].c_str()) != 0)
            i = reinterpret_cast<HTREEITEM>(Send(tree, TVM_GETNEXTITEM, TVGN_NEXT, reinterpret_cast<LPARAM>(i)));
        if (!i) return nullptr;
        item = i;
    }
    return item;
}

bool TreeItemChecked(HWND tree, HTREEITEM item) {
    // Uses the same rule as list views: state image index 2 in bits 12 to 15 means ticked.
    return ((Send(tree, TVM_GETITEMSTATE, reinterpret_cast<WPARAM>(item), TVIS_STATEIMAGEMASK) & TVIS_STATEIMAGEMASK) >>
            12) == 2;
}

bool ClickTreeCheck(HWND tree, HTREEITEM item) { return ClickTreeAt(tree, item, TVHT_ONITEMSTATEICON); }
bool ClickTreeButton(HWND tree, HTREEITEM item) { return ClickTreeAt(tree, item, TVHT_ONITEMBUTTON); }

// A click here has the same guards as a list view click: the point must exist and must reach the
// tree before the step is recorded and the click posted.
bool ClickTreeAt(HWND tree, HTREEITEM item, UINT flags) {
    const auto client = TreeItemPoint(tree, item, flags);
    if (!client) return false;
    POINT screen = *client;
    ClientToScreen(tree, &screen);
    if (!PointReaches(tree, screen)) return false;
    Step("a click on an item of " + Named(tree));
    PostClick(tree, *client);
    return true;
}

// Posts a right press and release at the client centre, without checking that the point can be
// reached.
void RightClick(HWND w) {
    Step("a right click on " + Named(w));
    RECT r{};
    GetClientRect(w, &r);
    const LPARAM at = MAKELPARAM(r.right / 2, r.bottom / 2);
    PostMessageA(w, WM_RBUTTONDOWN, MK_RBUTTON, at);
    PostMessageA(w, WM_RBUTTONUP, 0, at);
}

// Looks among the process's visible top windows for one of the system's pop-up menu class #32768,
// the last one found winning. It then posts `line` presses of Down followed by Enter.
bool ChooseMenuLine(DWORD pid, int line) {
    HWND menu = nullptr;
    WaitUntil(
        [&] {
            for (HWND w : TopWindows(pid))
                if (ClassOf(w) == "#32768") menu = w;
            return menu != nullptr;
        },
        10000);
    if (!menu) return false;
    Step("line " + std::to_string(line) + " of the pop-up menu");
    for (int i = 0; i < line; ++i) PostMessageA(menu, WM_KEYDOWN, VK_DOWN, 0);
    PostMessageA(menu, WM_KEYDOWN, VK_RETURN, 0);
    return true;
}

bool ClickListViewCheck(HWND list, int row) { return ClickListViewAt(list, row, LVHT_ONITEMSTATEICON); }
bool ClickListViewRow(HWND list, int row) { return ClickListViewAt(list, row, LVHT_ONITEMLABEL); }

// Clicks the first button whose caption equals `caption`. It returns false when there is none or
// the click was refused.
bool Box::Press(const std::string& caption) const {
    for (const auto& [button, text] : buttons)
        if (text == caption) return Click(button);
    return false;
}

bool Box::Answer(const std::string& caption, DWORD ms) const {
    const bool has = std::any_of(buttons.begin(), buttons.end(), [&](const auto& b) { return b.second == caption; });
    // Presses `caption` when the box offers it; otherwise the box's first button.
    const std::string pressed = has || buttons.empty() ? caption : buttons.front().second;
    // A click the box could not take yet (a window still going on top of it) is given again, as a
    // person clicks again. The message box's window serves the next box too: a box that shows
    // another text is another box, and this one has gone.
    DWORD pid = 0;
    GetWindowThreadProcessId(window, &pid);
    // The box counts as gone when its window has gone or hidden, or when the box now shown is
    // another window or shows other text.
    auto gone = [&] {
        if (!IsWindow(window) || !IsWindowVisible(window)) return true;
        const std::optional<Box> now = ShownBox(pid);
        return !now || now->window != window || now->text != text;
    };
    // Presses at most once every 500 ms while the box stays, until `ms` runs out.
    return WaitUntil(
        [&] {
            if (gone()) return true;
            Press(pressed);
            return WaitUntil(gone, 500);
        },
        ms);
}

// Takes the first visible top window whose visible controls form a message box. Push buttons must
// all carry one of `captions`, no edit, list view or list box may appear, and there must be at
// least one button and some static text. The longest static text is the box's text.
std::optional<Box> ShownBox(DWORD pid, const std::vector<std::string>& captions) {
    for (HWND w : TopWindows(pid)) {
        Box box;
        box.window = w;
        box.title = TextOf(w);
        bool other = false;
        for (HWND child : Descendants(w)) {
            if (!IsWindowVisible(child)) continue;
            const std::string cls = ClassOf(child), text = StripAmpersand(TextOf(child));
            const LONG style = GetWindowLongA(child, GWL_STYLE);
            // The low four bits of the style are the button's type. Only 0 and 1, plain and
            // default push buttons, count, so check boxes, radio buttons and group boxes are
            // skipped.
            if (_stricmp(cls.c_str(), "Button") == 0 && (style & 0xF) <= BS_DEFPUSHBUTTON) {
                if (text == "X" || text == "_") continue;  // the box's own title-bar buttons
                if (std::find(captions.begin(), captions.end(), text) != captions.end())
                    box.buttons.emplace_back(child, text);
                else
                    other = true;
            } else if (_stricmp(cls.c_str(), "Static") == 0 && text.size() > box.text.size()) {
                box.text = text;
                box.field = child;
            } else if (_stricmp(cls.c_str(), "Edit") == 0 || _stricmp(cls.c_str(), WC_LISTVIEWA) == 0 ||
                       _stricmp(cls.c_str(), "ListBox") == 0) {
                other = true;  // a window to work in, not a box
            }
        }
        if (!other && !box.buttons.empty() && !box.text.empty()) return box;
    }
    return std::nullopt;
}

std::optional<Box> WaitForBox(DWORD pid, DWORD ms, const std::vector<std::string>& captions) {
    std::optional<Box> box;
    // ShownBox runs on each poll, and the last box seen is returned, or nullopt after `ms`.
    WaitUntil([&] { return (box = ShownBox(pid, captions)).has_value(); }, ms);
    return box;
}

// A fixed path: a Program start without keepInstall deletes it and fills it afresh.
std::string InstallFolder() { return "C:\\Program Files\\Corvane"; }
std::string BuildProgramFolder() { return testing_support::ProgramDir(); }

namespace {

// The main window the program published (nullptr until it did and shows it).
HWND PublishedMain() {
    // The program stores its main window's handle as decimal text in the settings. An empty value
    // or "-1" means none yet, and IsWindow screens out a handle left from an earlier run.
    const std::string h = settings::GetSetting("formHandle", "fromhandlewindow");
    if (h.empty() || h == "-1") return nullptr;
    HWND w = reinterpret_cast<HWND>(static_cast<UINT_PTR>(std::stoull(h)));
    return IsWindow(w) && IsWindowVisible(w) ? w : nullptr;
}

}  // namespace

// Sends the main window WM_NULL every 250 ms from a thread of its own for as long as the program
// runs, and keeps how long each took to be answered, with the step the journey was at when it was
// sent. A window that went (the program's end) ends the wait without an interval.
class Program::Probe {
public:
    // The event is manual-reset, so Stop's SetEvent wakes every wait of the thread at once and
    // keeps it woken.
    explicit Probe(HANDLE process) : process_(process), start_(GetTickCount()) {
        wake_ = CreateEventA(nullptr, TRUE, FALSE, nullptr);
        thread_ = std::thread([this] { Run(); });
    }
    ~Probe() { Stop(); }
    Probe(const Probe&) = delete;
    Probe& operator=(const Probe&) = delete;

    // The joinable check makes a second Stop, such as the destructor's after the Program's own, do
    // nothing. The join comes before closing the event, so the thread never waits on a closed
    // handle.
    void Stop() {
        if (!thread_.joinable()) return;
        stop_ = true;
        SetEvent(wake_);
        thread_.join();
        CloseHandle(wake_);
    }
    // Returns the longest interval so far and, through `step`, where the journey was, both read
    // under the lock.
    DWORD Longest(std::string* step) const {
        std::lock_guard<std::mutex> lock(mutex_);
        if (step) *step = longestStep_;
        return longest_;
    }
    std::vector<std::string> Freezes() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return freezes_;
    }
    // The longest interval of each step whose longest took more than a period, longest first.
    std::vector<std::pair<DWORD, std::string>> SlowSteps() const {
        std::lock_guard<std::mutex> lock(mutex_);
        std::vector<std::pair<DWORD, std::string>> out;
        // The map is keyed by step name, so the pairs are flipped to sort by milliseconds, largest
        // first; equal times fall back to the name.
        for (const auto& [step, ms] : slowSteps_) out.emplace_back(ms, step);
        std::sort(out.rbegin(), out.rend());
        return out;
    }

private:
    static constexpr DWORD kPeriodMs = 250;

    // Turns a tick into time since the probe began; for example, a tick 12345 ms after start gives
    // "12.3 s".
    std::string Seconds(DWORD tick) const {
        char at[32];
        std::snprintf(at, sizeof at, "%.1f s", static_cast<double>(tick - start_) / 1000.0);
        return at;
    }
    bool Ended() const { return WaitForSingleObject(process_, 0) == WAIT_OBJECT_0; }

    // A program started through another (a Run value's command line) is probed through the main
    // window it published, until that window went and the started process ended.
    void Run() {
        HWND main = nullptr;
        while (!stop_) {
            // The published handle is looked up again whenever none is known or the one known has
            // gone, since the program may publish late or rebuild its window.
            if (!main || !IsWindow(main)) main = PublishedMain();
            if (!main) {
                if (Ended()) return;
                WaitForSingleObject(wake_, kPeriodMs);
                continue;
            }
            const DWORD sent = GetTickCount();
            const StepNow step = CurrentStep();
            bool answered = false, gone = false;
            // Each try waits up to one period. A timeout with the window still there asks again,
            // so `waited` grows until the answer comes; any other failure, or a vanished window,
            // ends the measurement without a record.
            while (!answered && !gone && !stop_) {
                DWORD_PTR result = 0;
                answered = SendMessageTimeoutA(main, WM_NULL, 0, 0, SMTO_NORMAL, kPeriodMs, &result) != 0;
                gone = !answered && (GetLastError() != ERROR_TIMEOUT || !IsWindow(main));
            }
            const DWORD waited = GetTickCount() - sent;
            if (!gone) Record(waited, sent, step, answered);
            // Keeps the probes about one period apart. An answer that took longer is followed at
            // once by the next probe.
            if (waited < kPeriodMs) WaitForSingleObject(wake_, kPeriodMs - waited);
        }
    }

    void Record(DWORD waited, DWORD sent, const StepNow& step, bool answered) {
        // The record names the step as it was when the probe was sent, not when the answer came.
        const std::string at = step.what + " (begun at " + Seconds(step.tick) + ")";
        std::lock_guard<std::mutex> lock(mutex_);
        if (waited > longest_) longest_ = waited, longestStep_ = at;
        // Keeps only the worst interval per step name, and only intervals longer than one period.
        if (waited > kPeriodMs) slowSteps_[step.what] = std::max(slowSteps_[step.what], waited);
        // A freeze is counted only past the allowed limit plus the machine's general cost plus
        // this step's own cost, such as a long paste.
        if (waited <= kUnansweredLimitMs + kMachineCostMs + step.machineCostMs) return;
        freezes_.push_back("the main window went unanswered for " + std::to_string(waited) + " ms" +
                           (answered ? "" : " (still unanswered when the journey stopped asking)") + ", from " +
                           Seconds(sent) + " of the program's run, while the journey was at: " + at);
    }

    HANDLE process_;
    DWORD start_;
    HANDLE wake_ = nullptr;
    // Atomic because Stop writes it from the journey's thread while Run reads it on the probe
    // thread.
    std::atomic<bool> stop_{false};
    std::thread thread_;
    // Mutable, so the const readers can lock it while Record writes from the probe thread.
    mutable std::mutex mutex_;
    DWORD longest_ = 0;
    std::string longestStep_;
    // The worst interval per step name, for SlowSteps.
    std::map<std::string, DWORD> slowSteps_;
    std::vector<std::string> freezes_;
};

namespace {

// The machine as Windows has it when a person starts the program: the Task Scheduler service runs
// from boot. Wine starts it on the first call that needs it, and that call then waits for it
// (about 1.2 s in a fresh session), which the program's first Options page or Save would show as
// a freeze of its own.
void StartSchedulerService() {
    // Runs once per test process. Every failure is ignored, and a start is waited on for up to 30
    // seconds.
    static bool started = false;
    if (started) return;
    started = true;
    SC_HANDLE manager = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_CONNECT);
    if (!manager) return;
    SC_HANDLE service = OpenServiceA(manager, "Schedule", SERVICE_START | SERVICE_QUERY_STATUS);
    if (service) {
        StartServiceA(service, 0, nullptr);
        SERVICE_STATUS status{};
        WaitUntil([&] { return QueryServiceStatus(service, &status) && status.dwCurrentState == SERVICE_RUNNING; },
                  30000);
        CloseServiceHandle(service);
    }
    CloseServiceHandle(manager);
}

}  // namespace

Program::Program(const Options& options, const std::string& commandLine) {
    Step("the program's start");
    StartSchedulerService();
    // Unless `keepInstall` is set, the install folder is rebuilt from the build folder. Only the
    // top-level files with the listed extensions and defs.dat are copied, plus the SKIN, LANGUAGE
    // and HELP folders, and names are compared in upper case.
    if (!options.keepInstall) {
        testing_support::RemoveTree(InstallFolder());
        CreateDirectoryA("C:\\Program Files", nullptr);
        CreateDirectoryA(InstallFolder().c_str(), nullptr);
        const std::string from = BuildProgramFolder();
        WIN32_FIND_DATAA fd;
        HANDLE find = FindFirstFileA((from + "\\*").c_str(), &fd);
        if (find != INVALID_HANDLE_VALUE) {
            // What an installation holds: the program, its libraries and data, not what runs of
            // the build's own folder left there.
            const std::set<std::string> folders = {"SKIN", "LANGUAGE", "HELP"};
            do {
                std::string name = fd.cFileName, upper = name;
                for (char& c : upper) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
                // The last four characters serve as the extension; for example, "Corvane.exe"
                // gives ".EXE". Names of four characters or fewer get none.
                const std::string ext = upper.size() > 4 ? upper.substr(upper.size() - 4) : "";
                if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
                    if (folders.count(upper)) base::CopyTree(from + "\\" + name, InstallFolder() + "\\" + name);
                } else if (ext == ".EXE" || ext == ".DLL" || ext == ".SCW" || ext == ".WAV" || ext == ".SPL" ||
                           upper == "DEFS.DAT") {
                    CopyFileA((from + "\\" + name).c_str(), (InstallFolder() + "\\" + name).c_str(), FALSE);
                }
            } while (FindNextFileA(find, &fd));
            FindClose(find);
        }
    }
    // Deleting the program's settings key gives each journey a first start, unless `keepSettings`
    // asks to carry the last one's over.
    if (!options.keepSettings) RegDeleteTreeA(HKEY_CURRENT_USER, settings::ApplicationKeyPath().c_str());

    std::string cmd = "\"" + InstallFolder() + "\\Corvane.exe\"" + (options.args.empty() ? "" : " " + options.args);
    // A given command line replaces the built one entirely, options' arguments included.
    if (!commandLine.empty()) cmd = commandLine;
    std::vector<char> env = PlainEnvironment();
    STARTUPINFOA si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    // The program runs from the install folder with the plain environment, so it finds its files
    // and settings as an installed copy does.
    if (!CreateProcessA(nullptr, cmd.data(), nullptr, nullptr, FALSE, 0, env.data(), InstallFolder().c_str(), &si,
                        &pi)) {
        std::printf("journey: Corvane.exe could not be started: error %lu\n", GetLastError());
        std::fflush(stdout);
        // On failure `process_` stays null, so Running() is false and the destructor has nothing
        // to end.
        return;
    }
    CloseHandle(pi.hThread);
    process_ = pi.hProcess;
    lastPid = pi.dwProcessId;
    std::printf("journey: Corvane.exe started (process %04lx, thread %04lx; this test's thread %04lx)\n",
                static_cast<unsigned long>(pi.dwProcessId), static_cast<unsigned long>(pi.dwThreadId),
                static_cast<unsigned long>(GetCurrentThreadId()));
    std::fflush(stdout);
    pid_ = pi.dwProcessId;
    // The probe starts before the wait for the main window, so it picks that window up as soon as
    // the program publishes it.
    probe_ = std::make_unique<Probe>(process_);
    if (!options.waitForMain) return;
    // The main window, once the program published it and shows it.
    WaitUntil([&] { return (main_ = PublishedMain()) != nullptr || !Running(); }, 60000);
    if (main_ != nullptr || Running()) return;
    // Ended before its window showed: a crash or a library that did not load ends the program
    // without a word of its own, so its code and error log are the only trace.
    DWORD code = 0;
    GetExitCodeProcess(process_, &code);
    std::printf("journey: Corvane.exe ended before its main window showed, exit code 0x%08lx\n",
                static_cast<unsigned long>(code));
    // The error log's text is printed when the file exists, as the only account of the early end.
    const std::string errorLog = File("logs\\errorlog.txt");
    if (base::FileExists(errorLog)) std::printf("journey: its error log:\n%s\n", base::ReadWhole(errorLog).c_str());
    std::fflush(stdout);
}

// The probe is stopped first, so its figures are final. Its longest and slow intervals are
// printed, and each freeze becomes a non-fatal failure of the current test. A program still
// running is then ended forcibly, with up to 10 seconds allowed for it to go.
Program::~Program() {
    if (probe_) {
        probe_->Stop();
        std::string step;
        const DWORD longest = probe_->Longest(&step);
        std::printf("journey: the main window's longest unanswered interval: %lu ms%s%s\n",
                    static_cast<unsigned long>(longest), step.empty() ? "" : ", at: ", step.c_str());
        for (const auto& [ms, slow] : probe_->SlowSteps())
            std::printf("journey:   %5lu ms unanswered at: %s\n", static_cast<unsigned long>(ms), slow.c_str());
        for (const std::string& freeze : probe_->Freezes()) ADD_FAILURE() << freeze;
        std::fflush(stdout);
    }
    if (process_) {
        if (Running()) {
            TerminateProcess(process_, 1);
            WaitForSingleObject(process_, 10000);
        }
        CloseHandle(process_);
    }
}

// A Program that never started has no probe and reports 0.
DWORD Program::LongestUnanswered(std::string* step) const { return probe_ ? probe_->Longest(step) : 0; }

// WAIT_TIMEOUT on a zero-length wait means the process has not ended.
bool Program::Running() const { return process_ && WaitForSingleObject(process_, 0) == WAIT_TIMEOUT; }

// Gives nullopt when there is no process, or when it still runs after `ms`; otherwise its exit
// code.
std::optional<DWORD> Program::WaitForExit(DWORD ms) {
    if (!process_ || WaitForSingleObject(process_, ms) != WAIT_OBJECT_0) return std::nullopt;
    DWORD code = 0;
    GetExitCodeProcess(process_, &code);
    return code;
}

// Returns the first clickable button, across the visible top windows, whose caption without
// ampersands equals `caption`. An `ms` of 0 looks only once.
HWND Program::FindButton(const std::string& caption, DWORD ms) const {
    HWND found = nullptr;
    WaitUntil(
        [&] {
            for (HWND top : TopWindows(pid_))
                for (HWND b : Descendants(top, "Button", caption))
                    if (Clickable(b)) return (found = b) != nullptr;
            return false;
        },
        ms);
    return found;
}

bool Program::ClickButton(const std::string& caption, DWORD ms) const {
    HWND b = FindButton(caption, ms);
    return b != nullptr && Click(b);
}

// Each try finds and clicks the button, then waits 3 seconds for `done`. A note is printed from
// the second try on.
bool Program::ClickUntil(const std::string& caption, const std::function<bool()>& done, int tries) const {
    for (int i = 0; i < tries; ++i) {
        if (ClickButton(caption) && WaitUntil(done, 3000)) return true;
        if (i > 0) std::printf("journey: \"%s\" clicked again: nothing came of the click before\n", caption.c_str());
    }
    return false;
}

bool Program::SetCheck(const std::string& caption, bool on) const {
    // The page may still be building its face when it first shows: the box is found afresh for
    // each try.
    auto shows = [&] {
        HWND box = FindButton(caption);
        return box != nullptr && (SendMessageA(box, BM_GETCHECK, 0, 0) == BST_CHECKED) == on;
    };
    // At most five clicks, each made only while the box does not yet show the wanted state.
    for (int attempt = 0; attempt < 5 && !shows(); ++attempt) {
        HWND box = FindButton(caption);
        if (!box || !Click(box)) continue;
        // A busy program takes the click late, and a second one would undo it: the box is clicked
        // again only when the face the click went to was rebuilt under it.
        WaitUntil([&] { return shows() || !IsWindow(box); }, 30000);
    }
    return shows();
}

// The first visible top window whose title contains `text` anywhere.
HWND Program::FindWindowTitled(const std::string& text, DWORD ms) const {
    HWND found = nullptr;
    WaitUntil(
        [&] {
            for (HWND top : TopWindows(pid_))
                if (TextOf(top).find(text) != std::string::npos) return (found = top) != nullptr;
            return false;
        },
        ms);
    return found;
}

HWND Program::FindControl(const std::string& cls, DWORD ms, HWND within) const {
    HWND found = nullptr;
    WaitUntil(
        [&] {
            // A `within` window confines the search to its descendants; without one, every visible
            // top window of the program is searched.
            std::vector<HWND> tops = within ? std::vector<HWND>{within} : TopWindows(pid_);
            for (HWND top : tops)
                for (HWND c : Descendants(top, cls))
                    if (IsWindowVisible(c)) return (found = c) != nullptr;
            return false;
        },
        ms);
    return found;
}

// Like FindControl, but the control's centre must also be reachable by a click.
HWND Program::FindClickable(const std::string& cls, DWORD ms) const {
    HWND found = nullptr;
    WaitUntil(
        [&] {
            for (HWND top : TopWindows(pid_))
                for (HWND c : Descendants(top, cls))
                    if (Clickable(c)) return (found = c) != nullptr;
            return false;
        },
        ms);
    return found;
}

// Returns the first visible control whose text begins with `start`, or "". An empty `start`
// matches the first visible control.
std::string Program::ShownTextStarting(const std::string& start) const {
    for (HWND top : TopWindows(pid_))
        for (HWND c : Descendants(top)) {
            if (!IsWindowVisible(c)) continue;
            const std::string t = TextOf(c);
            if (t.compare(0, start.size(), start) == 0) return t;
        }
    return {};
}

bool Program::StartUpCheckDone() const {
    // With no main window known, there is no status line to read, so the check counts as done.
    if (!main_) return true;
    // Only the main window's first status bar is read, since the loop returns inside its first
    // pass.
    for (HWND bar : Descendants(main_, STATUSCLASSNAMEA)) {
        // A bar's own text is its first panel's. A program too busy to answer is still at it.
        char text[512] = {};
        if (Send(bar, WM_GETTEXT, sizeof text, reinterpret_cast<LPARAM>(text), 1000) == -1) return false;
        // A choice made meanwhile waits for the check, and its line says so while the check runs.
        const std::string line = text;
        return line != "Scanning Memory..." && line.rfind("The start-up memory check is running", 0) != 0;
    }
    return true;
}

std::vector<std::string> Program::AnswerBoxes(const std::string& answer, DWORD quietMs) const {
    std::vector<std::string> texts;
    // At most 20 boxes are answered. Their texts are returned in the order they showed.
    for (int i = 0; i < 20; ++i) {
        // The start-up check asks while its line shows: its outcome, a box or none, is waited for.
        std::optional<journey::Box> box;
        WaitUntil([&] { return (box = ShownBox(pid_)).has_value() || StartUpCheckDone(); }, 120000);
        // Once the check has ended with no box showing, up to `quietMs` more is given for a box to
        // appear before the loop stops.
        if (!box) box = WaitForBox(pid_, quietMs);
        if (!box) break;
        texts.push_back(box->text);
        box->Answer(answer, 10000);
    }
    return texts;
}

bool Program::Close(DWORD ms) {
    if (!Running() || !main_) return false;
    // The close button of the main window's title bar.
    HWND close = nullptr;
    // The main window's own "X" button is looked for, since the window draws its own title bar.
    WaitUntil(
        [&] {
            for (HWND b : Descendants(main_, "Button", "X"))
                if (Clickable(b)) close = b;
            return close != nullptr;
        },
        10000);
    if (!close) std::printf("journey: the main window's close button cannot be clicked\n");
    if (!close || !Click(close)) return false;
    Step("the program's close (its close button clicked, its question answered)");
    const DWORD start = GetTickCount();
    // Boxes shown while closing are answered: the "Are you sure" question with OK, and any other
    // box with its first button.
    while (Running() && GetTickCount() - start < ms) {
        if (auto box = ShownBox(pid_)) {
            if (box->text.find("Are you sure") != std::string::npos)
                box->Press("OK");
            else
                box->Press(box->buttons.front().second);
            WaitUntil([&] { return !IsWindow(box->window) || !IsWindowVisible(box->window); }, 5000);
        }
        WaitForSingleObject(process_, 100);
    }
    // A zero wait gives nullopt while the process still runs.
    const auto code = WaitForExit(0);
    if (!code) std::printf("journey: the program still runs after its shut-down was asked for\n");
    if (code && *code != 0) std::printf("journey: the program ended with exit code %lu\n", *code);
    return code && *code == 0;
}

// Told by its title text, read without a message to the program (a scan answers messages late).
bool ScanWindowShown(const Program& program) {
    // Skips the main window, since the scan window is another top-level window of the same
    // process.
    for (HWND top : TopWindows(program.Pid())) {
        if (top == program.Main()) continue;
        for (HWND c : Descendants(top, "Static")) {
            char text[128] = {};
            GetWindowTextA(c, text, sizeof text);
            if (IsWindowVisible(c) && std::string(text).rfind("Corvane - System Scan", 0) == 0) return true;
        }
    }
    return false;
}

HWND OpenNewPassword(const Program& program) {
    // Options is clicked until its Save button shows that the page is up. The password switch is
    // then ticked and Password... pressed, and the window found by its title is returned.
    if (!program.ClickUntil("Options", [&] { return program.FindButton("Save", 0) != nullptr; }) ||
        !program.SetCheck("Password protection", true) || !program.ClickButton("Password..."))
        return nullptr;
    return program.FindWindowTitled("Enter Passwrod", 15000);
}

bool AnswerPasswordPage(const Program& program, const std::vector<std::string>& entries, const std::string& button) {
    HWND page = program.FindWindowTitled("Enter Passwrod", 15000);
    if (!page) return false;
    std::vector<HWND> fields;
    // Waits until the page shows exactly as many visible edit fields as there are entries. Entries
    // are then typed in the order the fields are enumerated.
    journey::WaitUntil(
        [&] {
            fields.clear();
            for (HWND e : journey::Descendants(page, "Edit"))
                if (IsWindowVisible(e)) fields.push_back(e);
            return fields.size() == entries.size();
        },
        10000);
    if (fields.size() != entries.size()) return false;
    for (size_t i = 0; i < entries.size(); ++i)
        if (!journey::Type(fields[i], entries[i])) return false;
    for (HWND b : journey::Descendants(page, "Button", button))
        if (journey::Click(b)) return journey::WaitUntil([&] { return !IsWindowVisible(page); }, 10000);
    return false;
}

bool ChooseScan(const Program& program, const std::string& caption) {
    // Up to ten tries. When the scan button is not showing, Home is pressed first to bring back
    // the page that has it.
    for (int attempt = 0; attempt < 10; ++attempt) {
        HWND b = program.FindButton(caption, 1000);
        if (!b && program.ClickButton("Home", 1000)) b = program.FindButton(caption, 2000);
        if (b) Click(b);
        if (WaitUntil([&] { return ScanWindowShown(program); }, 3000)) return true;
    }
    return false;
}

bool WaitForScanEnd(const Program& program, std::vector<std::string>* boxes, DWORD ms) {
    const DWORD start = GetTickCount();
    // A Continue button means the scan has ended. Boxes met on the way are answered with OK or
    // their first button, and their texts are collected; a timeout or the program's end gives
    // false.
    while (GetTickCount() - start < ms && program.Running()) {
        if (program.FindButton("Continue", 200)) return true;
        if (auto box = ShownBox(program.Pid())) {
            if (boxes) boxes->push_back(box->text);
            box->Press("OK") || box->Press(box->buttons.front().second);
            WaitUntil([&] { return !IsWindowVisible(box->window); }, 5000);
        }
    }
    return false;
}

HWND ResultsList(const Program& program, DWORD ms) {
    HWND list = nullptr;
    WaitUntil(
        [&] {
            // The results window is a top window other than the main one with a visible Quarantine
            // button. Its first visible list view is the list.
            for (HWND top : TopWindows(program.Pid())) {
                if (top == program.Main()) continue;
                const auto offers = Descendants(top, "Button", "Quarantine");
                if (std::none_of(offers.begin(), offers.end(), [](HWND b) { return IsWindowVisible(b) != FALSE; }))
                    continue;
                for (HWND lv : Descendants(top, "SysListView32"))
                    if (IsWindowVisible(lv)) return (list = lv) != nullptr;
            }
            return false;
        },
        ms);
    return list;
}

bool CloseResults(const Program& program) {
    // True once no results list can be found after Close is clicked.
    return program.ClickButton("Close") && WaitUntil([&] { return ResultsList(program, 0) == nullptr; }, 10000);
}

// Returns bare file names, not paths, from `folder` alone. Folders are skipped, and a pattern with
// no match gives an empty list.
std::vector<std::string> FilesIn(const std::string& folder, const std::string& pattern) {
    std::vector<std::string> out;
    WIN32_FIND_DATAA fd;
    HANDLE find = FindFirstFileA((folder + "\\" + pattern).c_str(), &fd);
    if (find == INVALID_HANDLE_VALUE) return out;
    do {
        if (!(fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) out.emplace_back(fd.cFileName);
    } while (FindNextFileA(find, &fd));
    FindClose(find);
    return out;
}

std::vector<std::string> Leftovers() {
    std::vector<std::string> out;
    // Temporary and backup files in the install folder's top level, except rslt.qvl, which the
    // program keeps there.
    for (const char* pattern : {"*.qvl", "*.tmp", "*.bak"})
        for (const std::string& f : FilesIn(InstallFolder(), pattern))
            if (f != "rslt.qvl") out.push_back(f);
    return out;
}

std::string NewestScanLog() {
    const std::string logs = InstallFolder() + "\\logs";
    std::string newest;
    FILETIME newestTime{};
    WIN32_FIND_DATAA fd;
    HANDLE find = FindFirstFileA((logs + "\\ScanLog*.log").c_str(), &fd);
    if (find == INVALID_HANDLE_VALUE) return {};
    do {
        // The newest by last-write time. With equal times the first one found stays, and with no
        // log at all the result is "".
        if (newest.empty() || CompareFileTime(&fd.ftLastWriteTime, &newestTime) > 0) {
            newest = logs + "\\" + fd.cFileName;
            newestTime = fd.ftLastWriteTime;
        }
    } while (FindNextFileA(find, &fd));
    FindClose(find);
    return newest;
}

}  // namespace journey

// ---- the machine's state

namespace journey {

namespace {

// Two lowercase hexadecimal digits per byte; for example, bytes 0x01 0xAB give "01ab".
std::string Hex(const std::string& bytes) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

// Converts by asking the length first, then the text. An empty or unconvertible input gives "".
std::string Utf8(const std::wstring& wide) {
    const int n =
        WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(n > 0 ? n : 0), '\0');
    if (n > 0)
        WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), out.data(), n, nullptr, nullptr);
    return out;
}

// The state of a file or folder reached by its wide long-path form ("\\?\C:\..."), so that every
// name and every length is reached: attributes, creation and write times, and a file's bytes or a
// folder's entries, each by its own name and with its own state.
std::string WideState(const std::wstring& longForm) {
    WIN32_FILE_ATTRIBUTE_DATA a{};
    if (!GetFileAttributesExW(longForm.c_str(), GetFileExInfoStandard, &a)) return "absent";
    char head[160];
    // The archive attribute is masked out, so a change to that bit alone leaves the state text
    // unchanged.
    std::snprintf(head, sizeof head, "attributes %lx created %lx%08lx written %lx%08lx ",
                  static_cast<unsigned long>(a.dwFileAttributes & ~FILE_ATTRIBUTE_ARCHIVE),
                  static_cast<unsigned long>(a.ftCreationTime.dwHighDateTime),
                  static_cast<unsigned long>(a.ftCreationTime.dwLowDateTime),
                  static_cast<unsigned long>(a.ftLastWriteTime.dwHighDateTime),
                  static_cast<unsigned long>(a.ftLastWriteTime.dwLowDateTime));
    if (a.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        std::string out = std::string("folder: ") + head;
        std::vector<std::wstring> names;
        WIN32_FIND_DATAW fd;
        HANDLE find = FindFirstFileW((longForm + L"\\*").c_str(), &fd);
        if (find != INVALID_HANDLE_VALUE) {
            do {
                const std::wstring n = fd.cFileName;
                if (n != L"." && n != L"..") names.push_back(n);
            } while (FindNextFileW(find, &fd));
            FindClose(find);
        }
        // Names are sorted, so the state does not depend on the order the folder lists its entries
        // in.
        std::sort(names.begin(), names.end());
        for (const std::wstring& n : names) out += " [" + Utf8(n) + ": " + WideState(longForm + L"\\" + n) + "]";
        return out;
    }
    std::string bytes;
    // Sharing every access lets a file that the program holds open still be read.
    HANDLE f = CreateFileW(longForm.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, 0, nullptr);
    if (f != INVALID_HANDLE_VALUE) {
        char buf[65536];
        DWORD got = 0;
        while (ReadFile(f, buf, sizeof buf, &got, nullptr) && got > 0) bytes.append(buf, got);
        CloseHandle(f);
    }
    // The state covers the size, the first 64 bytes in hex, and a hash of the whole content, so
    // any change to the bytes changes it.
    return std::string(head) + "size " + std::to_string(bytes.size()) + " bytes " + Hex(bytes.substr(0, 64)) + "." +
           std::to_string(std::hash<std::string>{}(bytes));
}

// A path as the program names it (a short name where the code page cannot write the long one) by
// its long-path form.
std::string FileState(const std::string& path) {
    // The "\\?\" prefix lifts the path-length limit. GetLongPathNameW expands any short names, and
    // when it fails or its result does not fit, the path is used as given.
    const std::wstring wide = L"\\\\?\\" + base::WidePath(path);
    std::wstring longer(32768, L'\0');
    const DWORD n = GetLongPathNameW(wide.c_str(), longer.data(), static_cast<DWORD>(longer.size()));
    if (n == 0 || n >= longer.size()) return WideState(wide);
    longer.resize(n);
    return WideState(longer);
}

// Only the four spelled-out roots are known; for example, "HKEY_CURRENT_USER\Software\X" gives
// HKEY_CURRENT_USER and "Software\X". A root name must be followed by a backslash, and
// abbreviations return false.
bool SplitRoot(const std::string& where, HKEY& root, std::string& path) {
    static const std::pair<const char*, HKEY> roots[] = {{"HKEY_CLASSES_ROOT", HKEY_CLASSES_ROOT},
                                                         {"HKEY_CURRENT_USER", HKEY_CURRENT_USER},
                                                         {"HKEY_LOCAL_MACHINE", HKEY_LOCAL_MACHINE},
                                                         {"HKEY_USERS", HKEY_USERS}};
    for (const auto& [name, key] : roots) {
        const std::string n = name;
        if (where.size() > n.size() && _strnicmp(where.c_str(), n.c_str(), n.size()) == 0 && where[n.size()] == '\\') {
            root = key;
            path = where.substr(n.size() + 1);
            return true;
        }
    }
    return false;
}

std::string KeyState(HKEY parent, const std::string& path) {
    HKEY key = nullptr;
    // Reads the 64-bit view, so the key checked is the one 64-bit programs see, whatever this
    // build's own bitness.
    if (RegOpenKeyExA(parent, path.c_str(), 0, KEY_READ | KEY_WOW64_64KEY, &key) != ERROR_SUCCESS) return "absent";
    std::string out = "key:";
    for (DWORD i = 0;; ++i) {
        char name[16384];
        DWORD nameLen = sizeof name, type = 0, size = 0;
        // The first call only asks the data's size, so the buffer can be sized before the second
        // call reads it.
        if (RegEnumValueA(key, i, name, &nameLen, nullptr, &type, nullptr, &size) != ERROR_SUCCESS) break;
        std::string data(size, '\0');
        nameLen = sizeof name;
        RegEnumValueA(key, i, name, &nameLen, nullptr, &type, reinterpret_cast<BYTE*>(data.data()), &size);
        data.resize(size);
        out += " [" + std::string(name, nameLen) + " " + std::to_string(type) + " " + Hex(data) + "]";
    }
    std::vector<std::string> subkeys;
    for (DWORD i = 0;; ++i) {
        char name[512];
        DWORD nameLen = sizeof name;
        if (RegEnumKeyExA(key, i, name, &nameLen, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
        subkeys.emplace_back(name, nameLen);
    }
    // Subkeys are listed first and described afterwards, each through its own open handle, so the
    // state covers the whole tree beneath.
    for (const std::string& s : subkeys) out += " {" + s + ": " + KeyState(key, s) + "}";
    RegCloseKey(key);
    return out;
}

std::string ValueState(HKEY root, const std::string& path, const std::string& name) {
    HKEY key = nullptr;
    if (RegOpenKeyExA(root, path.c_str(), 0, KEY_READ | KEY_WOW64_64KEY, &key) != ERROR_SUCCESS) return "absent";
    DWORD type = 0, size = 0;
    std::string out = "absent";
    // A missing value reads "absent" just as a missing key does.
    if (RegQueryValueExA(key, name.c_str(), nullptr, &type, nullptr, &size) == ERROR_SUCCESS) {
        std::string data(size, '\0');
        RegQueryValueExA(key, name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(data.data()), &size);
        data.resize(size);
        out = "value " + std::to_string(type) + " " + Hex(data);
    }
    RegCloseKey(key);
    return out;
}

// A hosts line's fields, one blank apart: the file's own rewrite may space them otherwise.
std::string Fields(const std::string& s) {
    std::string out, field;
    for (char c : s + " ") {
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
            if (!field.empty()) out += (out.empty() ? "" : " ") + field;
            field.clear();
        } else {
            field += c;
        }
    }
    return out;
}

}  // namespace

// An unreadable or missing file gives "", the same as an empty one.
std::string Bytes(const std::string& path) {
    HANDLE f = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, 0, nullptr);
    if (f == INVALID_HANDLE_VALUE) return {};
    std::string out;
    char buf[65536];
    DWORD got = 0;
    while (ReadFile(f, buf, sizeof buf, &got, nullptr) && got > 0) out.append(buf, got);
    CloseHandle(f);
    return out;
}

std::string StateOf(const testing_support::SeededItem& item) {
    using testing_support::SeededPlace;
    // Files, folders, shortcuts, cookies and processes are all described by their path's state.
    // Keys and values are described after their root is split off, and a hosts line by a search of
    // the hosts file.
    switch (item.place) {
        case SeededPlace::File:
        case SeededPlace::Folder:
        case SeededPlace::Shortcut:
        case SeededPlace::Cookie:
        case SeededPlace::Process:
            return FileState(item.where);
        case SeededPlace::Key: {
            HKEY root;
            std::string path;
            // An unknown root gives "unknown root", which differs from "absent", so Absent is
            // false for it.
            return SplitRoot(item.where, root, path) ? KeyState(root, path) : "unknown root";
        }
        case SeededPlace::Value: {
            HKEY root;
            std::string path;
            return SplitRoot(item.where, root, path) ? ValueState(root, path, item.name) : "unknown root";
        }
        case SeededPlace::HostsLine: {
            const std::string hosts = Bytes(testing_support::ReadSeededFolders().hostsFile);
            size_t at = 0;
            while (at < hosts.size()) {
                size_t end = hosts.find('\n', at);
                if (end == std::string::npos) end = hosts.size();
                // Lines are compared field by field, so a rewrite that spaces them differently
                // still matches. Splitting at '\n' leaves any '\r', which Fields drops.
                if (Fields(hosts.substr(at, end - at)) == Fields(item.where)) return "line present";
                at = end + 1;
            }
            return "absent";
        }
    }
    return "unknown";
}

// True only for the exact "absent" state, never for an unknown place or root.
bool Absent(const testing_support::SeededItem& item) { return StateOf(item) == "absent"; }

// ---- the keyboard alone

HWND Focused(const Program& program) {
    GUITHREADINFO info{};
    info.cbSize = sizeof info;
    // Reads the focus within the main window's thread, so dialogs that run on that thread are
    // covered too.
    const DWORD thread = GetWindowThreadProcessId(program.Main(), nullptr);
    return GetGUIThreadInfo(thread, &info) ? info.hwndFocus : nullptr;
}

namespace {

std::string ShownCaption(HWND h) {
    std::string shown;
    const std::string text = h ? FieldText(h) : std::string();
    // Turns a caption into what is shown: each '&' is dropped and the character after it kept, so
    // "&Save" gives "Save" and "&&" gives one '&'.
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '&' && i + 1 < text.size()) ++i;
        shown += text[i];
    }
    return shown;
}

}  // namespace

bool TabUntil(const Program& program, const std::function<bool(HWND)>& reached, int most, bool back) {
    // Checks before each press. After `most` presses it checks once more, and each press waits up
    // to 3 seconds for the focus to move.
    for (int i = 0; i < most; ++i) {
        if (reached(Focused(program))) return true;
        const HWND before = Focused(program);
        PressKey(VK_TAB, back ? std::initializer_list<WORD>{VK_SHIFT} : std::initializer_list<WORD>{});
        WaitUntil([&] { return Focused(program) != before; }, 3000);
    }
    return reached(Focused(program));
}

bool TabTo(const Program& program, const std::string& caption, int most, bool back) {
    // Compares the focused control's shown caption exactly. On failure it prints where the
    // keyboard ended up.
    if (TabUntil(
            program, [&](HWND h) { return ShownCaption(h) == caption; }, most, back))
        return true;
    std::printf("journey: Tab never reached \"%s\" (the keyboard on \"%s\")\n", caption.c_str(),
                ShownCaption(Focused(program)).c_str());
    return false;
}

bool ShowsFocusMark(HWND control) {
    RECT r{};
    // Copies the control's screen area and looks for a dotted line along any row or column.
    if (!GetWindowRect(control, &r)) return false;
    const int width = r.right - r.left, height = r.bottom - r.top;
    HDC screen = GetDC(nullptr);
    HDC copy = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, width, height);
    HGDIOBJ old = SelectObject(copy, bitmap);
    BitBlt(copy, 0, 0, width, height, screen, r.left, r.top, SRCCOPY);
    // A row or column of at least 16 pixels of two colours taking turns.
    constexpr int kRun = 16;
    bool dotted = false;
    for (int y = 0; y < height && !dotted; ++y)
        for (int x = 0, run = 0; x + 2 < width && !dotted; ++x) {
            const COLORREF a = GetPixel(copy, x, y), b = GetPixel(copy, x + 1, y), c = GetPixel(copy, x + 2, y);
            // The run grows while each pixel differs from its neighbour but equals the one after,
            // as alternating dots do. Any break resets it, so 16 alternations in a row are needed.
            run = a != b && a == c ? run + 1 : 0;
            dotted = run >= kRun;
        }
    for (int x = 0; x < width && !dotted; ++x)
        for (int y = 0, run = 0; y + 2 < height && !dotted; ++y) {
            const COLORREF a = GetPixel(copy, x, y), b = GetPixel(copy, x, y + 1), c = GetPixel(copy, x, y + 2);
            run = a != b && a == c ? run + 1 : 0;
            dotted = run >= kRun;
        }
    SelectObject(copy, old);
    DeleteObject(bitmap);
    DeleteDC(copy);
    ReleaseDC(nullptr, screen);
    return dotted;
}

bool AnswerBoxByKeys(const Program& program, const std::string& text, const std::vector<std::vector<WORD>>& keys) {
    std::optional<journey::Box> box;
    // Waits up to 15 seconds for a box whose text contains `text`. If none comes, the text of the
    // box that did show, if any, is printed.
    if (!WaitUntil([&] { return (box = program.Box(0)) && box->text.find(text) != std::string::npos; }, 15000)) {
        std::printf("journey: no box saying \"%s\"%s\n", text.c_str(), box ? (", shown: " + box->text).c_str() : "");
        return false;
    }
    // The keys go only to the foreground window, so the box must be there before any key is sent.
    if (!WaitUntil([&] { return GetForegroundWindow() == box->window; }, 5000)) {
        std::printf("journey: the box \"%s\" did not have the keyboard\n", text.c_str());
        return false;
    }
    for (const auto& chord : keys) {
        // A chord of two holds its first key while pressing its second; any other chord presses
        // only its first key.
        if (chord.size() == 2)
            PressKey(chord[1], {chord[0]});
        else
            PressKey(chord[0]);
    }
    // True once the box's window has hidden, within 10 seconds.
    return WaitUntil([&] { return !IsWindowVisible(box->window); }, 10000);
}

}  // namespace journey

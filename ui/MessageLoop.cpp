#include "ui/MessageLoop.h"

#include "base/Modal.h"
#include "base/Trap.h"
#include "ui/Form.h"
#include "ui/Keyboard.h"

namespace ui {

namespace {
bool IsKeyMessage(UINT message) { return message == WM_KEYDOWN || message == WM_SYSKEYDOWN || message == WM_SYSCHAR; }
}  // namespace

// The form a key was typed in is the nearest form around the window that has the focus: a page
// placed inside the main window answers its own keys.
// The window's own keys (Tab, Alt and a letter) come first; a key that left the keyboard nowhere
// moves it on.
void Dispatch(const MSG& msg) {
    if (IsKeyMessage(msg.message)) {
        const HWND window = GetAncestor(msg.hwnd, GA_ROOT);
        struct Keep {
            HWND window, before;
            ~Keep() {
                KeepKeyboard(window, before);
                KeepFocusMark();
            }
        } keep{window, GetFocus()};
        if (TranslateWindowKey(msg)) return;
        Form* nearest = nullptr;
        for (HWND h = msg.hwnd; h && h != GetDesktopWindow(); h = GetAncestor(h, GA_PARENT))
            if (Form* form = Form::FromHandle(h)) {
                nearest = form;
                if (form->TranslateKey(msg)) return;
                break;
            }
        // A page placed in the window leaves its window's default and cancel buttons to it.
        if (Form* outer = Form::FromHandle(window); outer && outer != nearest && outer->TranslateKey(msg)) return;
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
        return;
    }
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
}

// Messages are taken wide: a character typed beyond the code page reaches a field whole.
void DoEvents() {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT) {
            PostQuitMessage(static_cast<int>(msg.wParam));
            break;
        }
        Dispatch(msg);
    }
}

void WorkYield() {
    // The pace the scan engine always had: cheap enough to leave the work its speed.
    constexpr ULONGLONG kYieldMs = 10;
    static ULONGLONG last = 0;
    const ULONGLONG now = GetTickCount64();
    if (now - last < kYieldMs) return;
    last = now;
    // Nothing waiting (no input, no posted or sent message, no paint, no timer due): no pump to run.
    if (HIWORD(GetQueueStatus(QS_ALLINPUT)) == 0) return;
    DoEvents();
}

int RunMessageLoop() {
    MSG msg;
    BOOL r;
    while ((r = GetMessageW(&msg, nullptr, 0, 0)) != 0) {
        if (r == -1) return -1;
        Dispatch(msg);
    }
    return static_cast<int>(msg.wParam);
}

bool PumpUntil(const std::function<bool()>& done, DWORD timeoutMs) {
    const DWORD start = GetTickCount();
    for (;;) {
        DoEvents();
        if (done()) return true;
        const DWORD elapsed = GetTickCount() - start;
        if (elapsed >= timeoutMs) return done();
        MsgWaitForMultipleObjects(0, nullptr, FALSE, timeoutMs - elapsed < 10 ? timeoutMs - elapsed : 10, QS_ALLINPUT);
    }
}

void PumpFor(DWORD ms) {
    PumpUntil([] { return false; }, ms);
}

namespace {
int& TestPixelsPerInch() {
    static int dpi = 0;
    return dpi;
}

int PixelsPerInch(int index) {
    if (TestPixelsPerInch() > 0) return TestPixelsPerInch();
    // A program that does not declare itself aware of the setting sees it change only when it
    // starts again: read once.
    static const int across = [] {
        HDC dc = GetDC(nullptr);
        const int dpi = dc ? GetDeviceCaps(dc, LOGPIXELSX) : 0;
        if (dc) ReleaseDC(nullptr, dc);
        return dpi > 0 ? dpi : 96;
    }();
    static const int down = [] {
        HDC dc = GetDC(nullptr);
        const int dpi = dc ? GetDeviceCaps(dc, LOGPIXELSY) : 0;
        if (dc) ReleaseDC(nullptr, dc);
        return dpi > 0 ? dpi : 96;
    }();
    return index == LOGPIXELSX ? across : down;
}
}  // namespace

void SetPixelsPerInchForTest(int dpi) { TestPixelsPerInch() = dpi; }

int TwipsPerPixelX() { return 1440 / PixelsPerInch(LOGPIXELSX); }
int TwipsPerPixelY() { return 1440 / PixelsPerInch(LOGPIXELSY); }

int ScaleX(int designPixels) { return MulDiv(designPixels, PixelsPerInch(LOGPIXELSX), 96); }
int ScaleY(int designPixels) { return MulDiv(designPixels, PixelsPerInch(LOGPIXELSY), 96); }
int UnscaleX(int screenPixels) { return MulDiv(screenPixels, 96, PixelsPerInch(LOGPIXELSX)); }
int UnscaleY(int screenPixels) { return MulDiv(screenPixels, 96, PixelsPerInch(LOGPIXELSY)); }
double ScreenScale() { return PixelsPerInch(LOGPIXELSY) / 96.0; }
RECT WorkAreaOf(HWND window) {
    RECT work{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    MONITORINFO mi{};
    mi.cbSize = sizeof mi;
    if (GetMonitorInfoA(MonitorFromWindow(window, MONITOR_DEFAULTTOPRIMARY), &mi)) work = mi.rcWork;
    return work;
}

long ScreenWidthTwips() { return static_cast<long>(GetSystemMetrics(SM_CXSCREEN)) * TwipsPerPixelX(); }
long ScreenHeightTwips() { return static_cast<long>(GetSystemMetrics(SM_CYSCREEN)) * TwipsPerPixelY(); }

void DragWindow(HWND hwnd) {
    ReleaseCapture();
    base::modal::Run({"DragWindow", {}, {}, 0, false}, [hwnd]() -> long {
        SendMessageA(hwnd, WM_NCLBUTTONDOWN, HTCAPTION, 0);
        return 0;
    });
}

LRESULT Fenced(const char* where, LRESULT fallback, const std::function<LRESULT()>& body) noexcept {
    return base::Trap(where, fallback, body);
}

}  // namespace ui

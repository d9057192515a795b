#pragma once
// The message pump: the program's main loop, DoEvents inside long loops, and the small waits
// that tests and tools use.
#include <windows.h>

#include <functional>
#include <string>

namespace ui {

// Hands one message on, as every loop of the program does: a dialog key (Tab, Enter, Escape,
// Alt and a letter) first to the form it was typed in, then translated and dispatched.
void Dispatch(const MSG& msg);
// Dispatches every message waiting for this thread, then returns (the runtime's DoEvents).
// A WM_QUIT taken on the way is posted again so the main loop still sees it.
void DoEvents();
// The one yield of every long piece of work (a scan, a removal, a backup, a restore, a list filled,
// an update's wait): DoEvents at most every few milliseconds, and only when a message waits, so
// that a step may call it as often as it likes and the windows answer at once. A step written
// tomorrow calls it between its parts, or runs off the window's thread and hands its result back.
void WorkYield();
// The one yield for a step that is mostly short (a list filled, a list read): WorkYield only once
// the step has run for `atOnceMs`, so that a short one stays a single step as it always was (what it
// shows is whole when anyone looks) and a long one answers throughout. True once it yields.
class YieldWhenLong {
public:
    explicit YieldWhenLong(ULONGLONG atOnceMs = 50) : began_(GetTickCount64()), atOnceMs_(atOnceMs) {}
    bool operator()() {
        if (!Due()) return false;
        WorkYield();
        return true;
    }
    bool Due() const { return GetTickCount64() - began_ >= atOnceMs_; }  // the next call yields

private:
    ULONGLONG began_, atOnceMs_;
};
// Runs the message loop until WM_QUIT; returns its exit code.
int RunMessageLoop();
// Pumps messages until `done` is true or `timeoutMs` ran out; returns `done()`.
bool PumpUntil(const std::function<bool()>& done, DWORD timeoutMs);
void PumpFor(DWORD ms);

// Screen facts in twips, as the program measures forms.
int TwipsPerPixelX();
int TwipsPerPixelY();
// Test seam: the screen's pixels per inch as if the display were set so (0: the real setting), for
// both directions; only the conversion between twips and pixels follows it.
void SetPixelsPerInchForTest(int dpi);
long ScreenWidthTwips();
long ScreenHeightTwips();
// A control's place is given in pixels of a screen of 96 pixels per inch (15 twips each), as the
// forms were drawn; its window takes them scaled to the screen's pixels per inch, as its form's
// size in twips is, so that every window and what it holds take the same scale. Edges scale, so
// controls that touch at 96 still touch.
int ScaleX(int designPixels);
int ScaleY(int designPixels);
// The other way: the screen's pixels as design pixels (rounded to the nearest).
int UnscaleX(int screenPixels);
int UnscaleY(int screenPixels);
// The scale itself (1.25 at 120 pixels per inch).
double ScreenScale();
// The work area (the screen less the task bar) of the monitor that holds `window`, in pixels; the
// primary monitor's for no window.
RECT WorkAreaOf(HWND window);

// Starts the system's move loop for a borderless window, as if its caption were pressed
// (the loop runs until the mouse button is released). It is a modal step ("DragWindow").
void DragWindow(HWND hwnd);

// Runs `body` behind the fence of a window procedure: an exception becomes one error-log
// entry naming `where` and the message gets `fallback`.
LRESULT Fenced(const char* where, LRESULT fallback, const std::function<LRESULT()>& body) noexcept;

}  // namespace ui

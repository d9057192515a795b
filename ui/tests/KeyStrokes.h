#pragma once
// Keys struck as the keyboard sends them (SendInput, through the display to the window that has the
// keyboard), and the program's own message loop run until each has arrived and done what a person
// waits for. For tests on a display of their own (corvane_test DISPLAY).
#include <windows.h>

#include <functional>
#include <initializer_list>
#include <vector>

#include "ui/MessageLoop.h"

namespace keys_test {

inline int& ReleasesSeen() {
    static int seen = 0;
    return seen;
}

// Counts the key releases the thread's loop takes: a stroke has arrived once its release has.
inline LRESULT CALLBACK CountReleases(int code, WPARAM remove, LPARAM lParam) {
    const auto* msg = reinterpret_cast<const MSG*>(lParam);
    if (code == HC_ACTION && remove == PM_REMOVE && (msg->message == WM_KEYUP || msg->message == WM_SYSKEYUP))
        ++ReleasesSeen();
    return CallNextHookEx(nullptr, code, remove, lParam);
}

class Keyboard {
public:
    Keyboard() : hook_(SetWindowsHookExW(WH_GETMESSAGE, &CountReleases, nullptr, GetCurrentThreadId())) {}
    ~Keyboard() {
        if (hook_) UnhookWindowsHookEx(hook_);
    }
    Keyboard(const Keyboard&) = delete;
    Keyboard& operator=(const Keyboard&) = delete;

    // The key (with the keys held) struck; true once it arrived and `done` holds.
    bool Strike(WORD vk, std::initializer_list<WORD> held = {}, const std::function<bool()>& done = {}) {
        std::vector<INPUT> in;
        auto add = [&](WORD key, bool up) {
            INPUT i{};
            i.type = INPUT_KEYBOARD;
            i.ki.wVk = key;
            i.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
            in.push_back(i);
        };
        for (WORD h : held) add(h, false);
        add(vk, false);
        add(vk, true);
        for (auto h = std::rbegin(held); h != std::rend(held); ++h) add(*h, true);
        const int expected = ReleasesSeen() + static_cast<int>(held.size()) + 1;
        if (SendInput(static_cast<UINT>(in.size()), in.data(), sizeof(INPUT)) != in.size()) return false;
        return ui::PumpUntil([&] { return ReleasesSeen() >= expected && (!done || done()); }, 5000);
    }

private:
    HHOOK hook_;
};

// The control's pixels as the screen shows them now.
inline std::vector<COLORREF> Shown(HWND h) {
    RECT r{};
    GetClientRect(h, &r);
    std::vector<COLORREF> pixels;
    HDC dc = GetDC(h);
    HDC copy = CreateCompatibleDC(dc);
    HBITMAP bitmap = CreateCompatibleBitmap(dc, r.right, r.bottom);
    HGDIOBJ old = SelectObject(copy, bitmap);
    BitBlt(copy, 0, 0, r.right, r.bottom, dc, 0, 0, SRCCOPY);
    for (int y = 0; y < r.bottom; ++y)
        for (int x = 0; x < r.right; ++x) pixels.push_back(GetPixel(copy, x, y));
    SelectObject(copy, old);
    DeleteObject(bitmap);
    DeleteDC(copy);
    ReleaseDC(h, dc);
    return pixels;
}

// The control with the keyboard shows the focus mark: the screen shows it as it draws itself whole
// with the keyboard, which is not as it draws itself without.
inline bool ShowsFocusMark(HWND h) {
    ui::DoEvents();
    const std::vector<COLORREF> seen = Shown(h);
    RedrawWindow(h, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
    const std::vector<COLORREF> whole = Shown(h);
    SetFocus(GetParent(h));
    RedrawWindow(h, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
    const std::vector<COLORREF> without = Shown(h);
    SetFocus(h);
    RedrawWindow(h, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
    return seen == whole && whole != without;
}

// The window in front, with the keyboard, as a click on it would leave it.
inline bool Front(HWND window) {
    SetForegroundWindow(window);
    return ui::PumpUntil([&] { return GetForegroundWindow() == window; }, 5000);
}

}  // namespace keys_test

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

// The window in front, with the keyboard, as a click on it would leave it.
inline bool Front(HWND window) {
    SetForegroundWindow(window);
    return ui::PumpUntil([&] { return GetForegroundWindow() == window; }, 5000);
}

}  // namespace keys_test

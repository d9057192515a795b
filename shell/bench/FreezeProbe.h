#pragma once
// A person's clicks as a benchmark sees them: a thread of its own sends WM_NULL to a window every
// 250 ms (each send waits for the answer) and keeps the longest time the window left one
// unanswered, from the moment it was sent. A probe sent more often finds the longest single step
// of the window's thread itself (one every 10 ms: within 10 ms of it).
#include <windows.h>

#include <algorithm>
#include <atomic>

class FreezeProbe {
public:
    explicit FreezeProbe(HWND window, DWORD everyMs = 250) : window_(window), everyMs_(everyMs) {
        thread_ = CreateThread(nullptr, 0, Start, this, 0, nullptr);
    }
    ~FreezeProbe() { Stop(); }
    FreezeProbe(const FreezeProbe&) = delete;
    FreezeProbe& operator=(const FreezeProbe&) = delete;
    // The longest unanswered interval, in milliseconds, once the probe has stopped (the window's
    // thread answers the last one meanwhile).
    unsigned long long Stop() {
        stop_ = true;
        if (thread_) {
            while (MsgWaitForMultipleObjects(1, &thread_, FALSE, INFINITE, QS_ALLINPUT) == WAIT_OBJECT_0 + 1) {
                MSG msg;
                while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
            }
            CloseHandle(thread_);
            thread_ = nullptr;
        }
        return longest_;
    }

private:
    static DWORD WINAPI Start(void* self) {
        static_cast<FreezeProbe*>(self)->Run();
        return 0;
    }
    void Run() {
        while (!stop_) {
            const unsigned long long sent = GetTickCount64();
            DWORD_PTR answer = 0;
            SendMessageTimeoutA(window_, WM_NULL, 0, 0, SMTO_NORMAL, 120000, &answer);
            const unsigned long long waited = GetTickCount64() - sent;
            longest_ = std::max<unsigned long long>(longest_, waited);
            if (waited < everyMs_) Sleep(static_cast<DWORD>(everyMs_ - waited));
        }
    }
    HWND window_;
    DWORD everyMs_;
    std::atomic<bool> stop_{false};
    std::atomic<unsigned long long> longest_{0};
    HANDLE thread_ = nullptr;
};

#include "base/Launch.h"

#include <algorithm>

#include "base/Handles.h"

namespace base {
bool WaitPumping(HANDLE handle, ULONGLONG end, const std::function<void()>& whileWaiting) {
    // A wait wakes only for input new since the queue was last looked at: a message the pump
    // passed over (a paced yield) would sit until the end. Short slices offer it to the pump again.
    constexpr DWORD kSliceMs = 10;
    for (;;) {
        const ULONGLONG now = GetTickCount64();
        const DWORD left = now >= end ? 0 : static_cast<DWORD>(std::min<ULONGLONG>(end - now, INFINITE - 1));
        if (!whileWaiting) return WaitForSingleObject(handle, left) == WAIT_OBJECT_0;
        const DWORD r = MsgWaitForMultipleObjects(1, &handle, FALSE, std::min(left, kSliceMs), QS_ALLINPUT);
        if (r == WAIT_OBJECT_0) return true;
        if (r == WAIT_FAILED || left == 0) return WaitForSingleObject(handle, 0) == WAIT_OBJECT_0;
        whileWaiting();
    }
}

Launched Launch(const std::string& commandLine, DWORD waitMs, WORD show, const std::function<void()>& whileWaiting) {
    Launched result;
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    if (show != SW_SHOWDEFAULT) {
        startup.dwFlags = STARTF_USESHOWWINDOW;
        startup.wShowWindow = show;
    }
    PROCESS_INFORMATION pi{};
    std::string line = commandLine;  // CreateProcessA may write into it
    if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &pi)) {
        result.error = GetLastError();
        return result;
    }
    result.started = true;
    Handle process(pi.hProcess), thread(pi.hThread);
    if (waitMs != 0 && WaitPumping(process.get(), GetTickCount64() + waitMs, whileWaiting)) {
        result.finished = true;
        GetExitCodeProcess(process.get(), &result.exitCode);
    }
    return result;
}

int RunAndWait(const std::string& commandLine, DWORD waitMs) {
    const Launched run = Launch(commandLine, waitMs);
    return run.finished ? static_cast<int>(run.exitCode) : -1;
}

}  // namespace base

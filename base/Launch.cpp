#include "base/Launch.h"

#include "base/Handles.h"

namespace base {
namespace {

bool EndsWithin(HANDLE process, DWORD waitMs, const std::function<void()>& whileWaiting) {
    if (!whileWaiting) return WaitForSingleObject(process, waitMs) == WAIT_OBJECT_0;
    const ULONGLONG end = GetTickCount64() + waitMs;
    for (;;) {
        const ULONGLONG now = GetTickCount64();
        const DWORD left = now >= end ? 0 : static_cast<DWORD>(end - now);
        const DWORD r = MsgWaitForMultipleObjects(1, &process, FALSE, left, QS_ALLINPUT);
        if (r == WAIT_OBJECT_0) return true;
        if (r != WAIT_OBJECT_0 + 1 || left == 0) return WaitForSingleObject(process, 0) == WAIT_OBJECT_0;
        whileWaiting();
    }
}

}  // namespace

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
    if (waitMs != 0 && EndsWithin(process.get(), waitMs, whileWaiting)) {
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

// A library whose unregistration runs until the test lets it end: regsvr32 /U calls this, which
// signals "<prefix>started" and waits for "<prefix>go", both named by the environment.
#include <windows.h>

extern "C" HRESULT __stdcall DllUnregisterServer() {
    char prefix[MAX_PATH] = {};
    const DWORD n = GetEnvironmentVariableA("CORVANE_HELD_UNREGISTER", prefix, MAX_PATH - 8);
    if (n == 0 || n >= MAX_PATH - 8) return S_OK;
    char name[MAX_PATH];
    lstrcpyA(name, prefix);
    lstrcatA(name, "started");
    if (HANDLE started = OpenEventA(EVENT_MODIFY_STATE, FALSE, name)) {
        SetEvent(started);
        CloseHandle(started);
    }
    lstrcpyA(name, prefix);
    lstrcatA(name, "go");
    if (HANDLE go = OpenEventA(SYNCHRONIZE, FALSE, name)) {
        WaitForSingleObject(go, 60000);  // bounded: a failed test leaves no process behind for long
        CloseHandle(go);
    }
    return S_OK;
}

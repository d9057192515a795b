#pragma once
// The parameter channel as a sender sees it: the window the running program's published decimal
// handle names, a request put into that window, and the mark of a program that runs. Header-only, so
// that cm.dll (inside Explorer) and a second start of the program hand a folder request over by the
// same rules.
#include <windows.h>

#include <string>

namespace base::handover {

// The window a published text names: decimal digits only, and a window that exists; else nullptr.
inline HWND ParseBox(const std::string& text) {
    if (text.empty() || text.size() > 20) return nullptr;
    unsigned long long value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return nullptr;
        const unsigned long long next = value * 10 + static_cast<unsigned>(c - '0');
        if (next / 10 != value) return nullptr;  // past 64 bits
        value = next;
    }
    if (value == 0 || value > static_cast<unsigned long long>(static_cast<UINT_PTR>(-1))) return nullptr;
    HWND box = reinterpret_cast<HWND>(static_cast<UINT_PTR>(value));
    return IsWindow(box) ? box : nullptr;
}

// Puts the request into the box. The program may run the scan inside the box's change handler, so
// the sender does not wait for it: a handler still busy after `waitMs` has taken the request.
inline bool HandToBox(HWND box, const std::string& request, DWORD waitMs) {
    DWORD_PTR answer = 0;
    SetLastError(0);
    if (SendMessageTimeoutA(box, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(request.c_str()), SMTO_NORMAL, waitMs,
                            &answer))
        return true;
    return GetLastError() == ERROR_TIMEOUT && IsWindow(box);
}

// The name of the mark a program of the folder holds from its first step to its end (its
// single-instance mutex), from the folder's text in the caller's code page.
inline std::wstring InstanceMutexName(const std::string& programFolder) {
    const int size = static_cast<int>(programFolder.size());
    const int n = size > 0 ? MultiByteToWideChar(CP_ACP, 0, programFolder.data(), size, nullptr, 0) : 0;
    std::wstring folder(static_cast<size_t>(n > 0 ? n : 0), L'\0');
    if (n > 0) MultiByteToWideChar(CP_ACP, 0, programFolder.data(), size, folder.data(), n);
    if (!folder.empty()) CharUpperBuffW(folder.data(), static_cast<DWORD>(folder.size()));
    std::wstring name = L"Local\\Corvane.Instance.";
    for (wchar_t c : folder) name += (c == L'\\' || c == L':') ? L'_' : c;
    return name;
}

// A program of the folder runs, though it may not have published its box yet (still starting).
inline bool ProgramRuns(const std::string& programFolder) {
    HANDLE mark = OpenMutexW(SYNCHRONIZE, FALSE, InstanceMutexName(programFolder).c_str());
    if (!mark) return false;
    CloseHandle(mark);
    return true;
}

}  // namespace base::handover

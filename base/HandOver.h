#pragma once
// The parameter channel as a sender sees it: the window the running program's published decimal
// handle names, and a request put into that window. Header-only, so that cm.dll (inside
// Explorer) and a second start of the program hand a folder request over by the same rules.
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

}  // namespace base::handover

/*
 * Moves text between the program's code page and UTF-16 windows, through base::WidePath one way
 * and base::ProgramText the other.
 */
#include "ui/FieldText.h"

#include "base/ProgramText.h"

namespace ui {

HWND CreateField(DWORD exStyle, const char* className, const std::string& text, DWORD style, const RECT& place,
                 HWND parent, int id) {
    // A child window's id goes where a menu handle would.
    return CreateWindowExW(exStyle, base::WidePath(className).c_str(), base::WidePath(text).c_str(), style, place.left,
                           place.top, place.right - place.left, place.bottom - place.top, parent,
                           reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), GetModuleHandleW(nullptr), nullptr);
}

std::string FieldText(HWND window) {
    // One more than the length leaves room for the terminating null; the resize keeps only the
    // count actually copied.
    std::wstring text(static_cast<size_t>(GetWindowTextLengthW(window)) + 1, L'\0');
    text.resize(static_cast<size_t>(GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
    return base::ProgramText(text.data(), text.size());
}

void SetFieldText(HWND window, const std::string& text) { SetWindowTextW(window, base::WidePath(text).c_str()); }

}  // namespace ui

#pragma once
// What a message box's text field shows of a text: the field found by its text, and whether its
// lines, wrapped at the field's width in the field's own font, fit within its height.
#include <windows.h>

#include <string>

namespace box_text {

struct FieldSearch {
    const std::string* text;
    const char* cls;
    HWND field = nullptr;
};

inline BOOL CALLBACK FindField(HWND child, LPARAM p) {
    auto* s = reinterpret_cast<FieldSearch*>(p);
    char cls[32] = {};
    GetClassNameA(child, cls, sizeof cls);
    std::string shown(static_cast<size_t>(GetWindowTextLengthA(child)) + 1, '\0');
    shown.resize(static_cast<size_t>(GetWindowTextA(child, shown.data(), static_cast<int>(shown.size()))));
    if (lstrcmpiA(cls, s->cls) == 0 && *s->text == shown) s->field = child;
    return s->field == nullptr;
}

// The child of `box` of class `cls` ("Static", "Edit") that shows exactly `text`.
inline HWND FieldShowing(HWND box, const std::string& text, const char* cls = "Static") {
    FieldSearch search{&text, cls};
    EnumChildWindows(box, FindField, reinterpret_cast<LPARAM>(&search));
    return search.field;
}

// `font`: the field's own (WM_GETFONT) when null; a window of another process needs one made
// alike, as its font handle means nothing here.
inline bool FieldShowsWhole(HWND field, const std::string& text, HFONT font = nullptr) {
    if (!field) return false;
    if (!font) font = reinterpret_cast<HFONT>(SendMessageA(field, WM_GETFONT, 0, 0));
    RECT client{};
    GetClientRect(field, &client);
    HDC dc = GetDC(nullptr);
    HGDIOBJ old = SelectObject(dc, font);
    RECT need = client;
    DrawTextA(dc, text.c_str(), -1, &need, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX | DT_EDITCONTROL);
    SelectObject(dc, old);
    ReleaseDC(nullptr, dc);
    return need.bottom - need.top <= client.bottom - client.top && need.right - need.left <= client.right - client.left;
}

// Whether `box` has a static text field showing all of `text`.
inline bool BoxShowsWhole(HWND box, const std::string& text) { return FieldShowsWhole(FieldShowing(box, text), text); }

}  // namespace box_text

#pragma once
// The fields a user types into are Unicode windows: a key stroke reaches them as the character
// typed (surrogate pairs too), never through the keyboard's legacy code page. Their text crosses
// into the program's code page (UTF-8 under the manifest) here and only here.
#include <windows.h>

#include <string>

namespace ui {

// A Unicode window of a system class ("EDIT"), its text given in the program's code page.
HWND CreateField(DWORD exStyle, const char* className, const std::string& text, DWORD style, const RECT& place,
                 HWND parent, int id);
// The window's text in the program's code page; any window, Unicode or not.
std::string FieldText(HWND window);
void SetFieldText(HWND window, const std::string& text);

}  // namespace ui

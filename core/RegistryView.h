#pragma once
// The registry view that reaches the machine's own keys: a 32-bit build running on 64-bit
// Windows asks for the 64-bit view; everywhere else no flag is added (Windows 95 to 2000 do
// not know it).
//
// On 64-bit Windows the machine's software keys have a second view, the one 32-bit programs see
// (HKEY_LOCAL_MACHINE\Software\Wow6432Node, HKEY_CLASSES_ROOT\Wow6432Node\CLSID); Windows starts
// its Run values and a 32-bit browser loads its helper objects from there. The program names a key
// of that view as Windows shows it in the native view, so every read, removal, backup and restore
// of that name reaches exactly that key.
#include <windows.h>

#include <string>

namespace regview {

REGSAM Native();
// RegDeleteKeyA in the native view (RegDeleteKeyExA under WoW64).
LONG DeleteKey(HKEY parent, const char* subKey);

// True on 64-bit Windows (the 32-bit view's keys are there).
bool HasWow64View();
// The name of `path`'s key in the 32-bit view ("Software\Wow6432Node\..." below
// HKEY_LOCAL_MACHINE, "Wow6432Node\CLSID\..." below HKEY_CLASSES_ROOT); "" on 32-bit Windows and
// for a key outside the redirected parts or already named in the 32-bit view.
std::string Wow64Path(HKEY root, const std::string& path);
// Wow64Path where that key is there and is not the native key itself (Windows shares some keys
// between the views): "" otherwise, so nothing is read twice.
std::string Wow64Twin(HKEY root, const std::string& path);
// True where the 32-bit view's key of `path` is the native key itself (Windows shares it), so a
// place watched in both views would be watched twice.
bool SharedBetweenViews(HKEY root, const std::string& path);

}  // namespace regview

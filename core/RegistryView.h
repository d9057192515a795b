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
#include <vector>

namespace regview {

REGSAM Native();
// RegDeleteKeyA in the native view (RegDeleteKeyExA under WoW64).
LONG DeleteKey(HKEY parent, const char* subKey);

// True on 64-bit Windows (the 32-bit view's keys are there).
bool HasWow64View();
// The name of `path`'s key in the 32-bit view ("Software\Wow6432Node\..." below
// HKEY_LOCAL_MACHINE, "Wow6432Node\CLSID\..." below HKEY_CLASSES_ROOT, and for the class identifiers
// of HKEY_LOCAL_MACHINE or HKEY_CURRENT_USER "Software\Classes\Wow6432Node\CLSID\..."); "" on
// 32-bit Windows and for a key outside the redirected parts or already named in the 32-bit view.
std::string Wow64Path(HKEY root, const std::string& path);
// Wow64Path where that key is there and is not the native key itself (Windows shares some keys
// between the views): "" otherwise, so nothing is read twice.
std::string Wow64Twin(HKEY root, const std::string& path);
// True where the 32-bit view's key of `path` is the native key itself (Windows shares it), so a
// place watched in both views would be watched twice.
bool SharedBetweenViews(HKEY root, const std::string& path);

// A file's path as a 32-bit process of 64-bit Windows reaches it, which is what a path read from the
// 32-bit view names: the file system redirects <Windows>\System32 to SysWOW64 (but for the folders
// it leaves alone: catroot, catroot2, driverstore, drivers\etc, logfiles, spool),
// <Windows>\lastgood\system32 to lastgood\SysWOW64 and <Windows>\regedit.exe to SysWOW64's, and
// <Windows>\Sysnative is the native System32. Any other path, and every path on 32-bit Windows, as
// it is. The native view's paths need no such step.
std::string FileSeenBy32BitProcess(const std::string& path);
// The file a path read from a registry view names: the 32-bit view's as FileSeenBy32BitProcess
// resolves it, the native view's as it is.
std::string FileNamedInView(const std::string& path, bool view32);
// Every name by which a 32-bit process reaches the file at `path` (the names FileSeenBy32BitProcess
// leads to it: "System32\x.dll" and "SysWOW64\x.dll" for SysWOW64's x.dll, "Sysnative\x.dll" for the
// native System32's), so that what the 32-bit view names the file by is found.
std::vector<std::string> NamesFor32BitProcess(const std::string& path);
// Where this program is itself a 32-bit process (its 32-bit build on 64-bit Windows) the names it
// walks and opens are already a 32-bit process's: FileNamedInView gives a 32-bit view's path as it
// is and the native System32 as Sysnative, NamesFor32BitProcess the walked name and its System32 /
// SysWOW64 twin. Test seam: the two for either bitness, whichever this build is.
namespace detail {
std::string FileNamedInView(const std::string& path, bool view32, bool self32);
std::vector<std::string> NamesFor32BitProcess(const std::string& path, bool self32);
}  // namespace detail

}  // namespace regview

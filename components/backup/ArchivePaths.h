#pragma once
// The path rules: which paths an archive may record and a restore takes (docs/BACKUPS.md,
// "Reading and restoring"), and the forms a path takes: its long-path form for the wide file
// functions, and the path the program shows for it.
#include <windows.h>

#include <string>

#include "components/backup/Archive.h"

namespace backup::detail {

// A restored file is first written as "<its folder>\~cvrXXXX.tmp" (12 characters).
inline constexpr size_t kRestoreTempName = 12;
// The longest path an archive records: with the long-path prefix ("\\?\UNC\") and the restore's
// temporary name beside it, any path recorded stays within what the wide functions take.
inline constexpr size_t kMaxRecordedPath = 32000;

// The root of a full registry path, `rest` the path below it; null for no root of the four.
HKEY RootOf(const std::wstring& full, std::wstring& rest);
// True when a restore takes the path of a file or folder entry (the reader's own rule).
bool IsRestorablePath(const std::wstring& path);
// The form the wide file functions take for any length and every name: "\\?\C:\..." or
// "\\?\UNC\server\share\...". Only for paths IsSafeFilePath took: the form skips Windows's
// clean-up of the path, which the rules make needless.
std::wstring LongForm(const std::wstring& path);
// The long form of an existing file or folder's path (its short names made long), without the
// prefix; "" with GetLastError() set when there is none.
std::wstring LongPathOf(const std::wstring& path);
// The path as the program names an item that is there (base::ProgramPath: the name its row and
// the scan gave it); for an item that is not, the nearest text (for the log and messages only).
std::string ShownPath(const std::wstring& path);
// The text in the code page, exact where it can be, else the nearest (for the log and messages).
std::string NarrowText(const std::wstring& text);

// The file system's rule for "the same name" (and the registry's): letter case folded code unit by
// code unit, as the system's ordinal comparison folds it. A letter outside the Basic Multilingual
// Plane stays as it is: the disk keeps "\U00010400.txt" and "\U00010428.txt" apart.
bool SameName(const std::wstring& a, const std::wstring& b);
// The key under which names that are the same by that rule meet.
std::wstring NameKey(const std::wstring& name);

}  // namespace backup::detail

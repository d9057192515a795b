#pragma once
// The path rules: which paths an archive may record and a restore takes (docs/BACKUPS.md,
// "Reading and restoring"), and the path an item is recorded by.
#include <windows.h>

#include <string>

#include "components/backup/Archive.h"

namespace backup::detail {

// A restored file is first written as "<its folder>\~cvrXXXX.tmp" (12 characters), so a folder
// restored into must leave room for that name within MAX_PATH.
inline constexpr size_t kRestoreTempName = 12;
inline constexpr size_t kMaxRestoreFolder = MAX_PATH - 1 - kRestoreTempName;

// The root of a full registry path, `rest` the path below it; null for no root of the four.
HKEY RootOf(const std::string& full, std::string& rest);
// True when a restore takes the path of a file or folder entry (the reader's own rule).
bool IsRestorablePath(EntryKind kind, const std::string& path);
// The path an item is recorded by: the path itself, else its short form, whichever a restore
// takes; "" when neither. An archive the restore would refuse is never written.
std::string RestorablePath(EntryKind kind, const std::string& path);
// A child of a folder by the name the program gives it (base::EntryName), else by its short
// name or its whole short path, whichever a restore takes; "" when none.
std::string ChildPath(const std::string& folder, const WIN32_FIND_DATAW& fd);

}  // namespace backup::detail

#pragma once
// Shortcut (.lnk) files read in one way for every caller, so that the scan, the real-time guards
// and the startup manager see the same target in the same file.
#include <windows.h>

#include <optional>
#include <string>
#include <vector>

namespace core {

struct ShortcutInfo {
    std::string target, arguments, workingFolder, description, iconPath;
    int iconIndex = 0;
    int showCommand = SW_SHOWNORMAL;
    WORD hotkey = 0;
};

// The shortcut's fields; nullopt when the file is missing or is no shortcut. The target is the
// long path as stored, environment strings expanded, read whole (no MAX_PATH cut). The link is
// never resolved: no dialog, no search for a moved target, a missing target read as written.
std::optional<ShortcutInfo> ReadShortcut(const std::string& lnkPath);
// The target alone; "" when the shortcut cannot be read.
std::string ShortcutTarget(const std::string& lnkPath);
// Splits a command into program and arguments: a quoted program, an existing file named by
// the whole text, the text up to the first ".exe" followed by a blank, or the whole text.
ShortcutInfo ShortcutFromCommand(const std::string& command);

// True for a file name ending in ".lnk", in any letter case.
bool IsShortcutFileName(const std::string& name);
// What Windows starts from a Startup folder at log-on: every file at its top level (a program, a
// script, a shortcut; hidden and system ones too) but the folder's own "desktop.ini". No folders;
// an empty list for a missing folder.
std::vector<std::string> StartupFolderFiles(const std::string& folder);
bool IsFolderSettingsFile(const std::string& name);  // "desktop.ini", any case

}  // namespace core

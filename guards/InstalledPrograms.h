#pragma once
// Installed programs: the Uninstall key's programs with a display name, their publisher and
// version, and starting a program's own uninstaller. On 64-bit Windows a 32-bit installer registers
// its program in the 32-bit view's Uninstall key: both views are read, and each program is read and
// uninstalled in its own.
#include <windows.h>

#include <string>
#include <vector>

namespace guards {

inline const char kUninstallKey[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";

struct InstalledProgram {
    std::string displayName;
    std::string key;                           // the subkey's name
    std::string uninstallKey = kUninstallKey;  // the Uninstall key of its view, as Windows names it natively
};
// Subkeys whose "DisplayName" is a non-empty string, in registry order: the native view's, then the
// 32-bit view's (its Uninstall key as regview::Wow64Twin names it), less an entry that is the same
// there as in the native view (subkey, display name and uninstall command alike). An Uninstall key
// that cannot be opened gives none.
std::vector<InstalledProgram> LoadInstalledPrograms(HKEY hive = HKEY_LOCAL_MACHINE,
                                                    const std::string& uninstallKey = kUninstallKey);

struct ProgramInfo {
    std::string name, publisher, version;  // a missing field reads as message 1061 "NOT FOUND"
};
// Read in the program's own view.
ProgramInfo GetProgramInfo(const InstalledProgram& program, HKEY hive = HKEY_LOCAL_MACHINE);

// The "UninstallString", with environment references expanded when it is stored as REG_EXPAND_SZ.
std::string UninstallCommand(const std::string& key, HKEY hive = HKEY_LOCAL_MACHINE,
                             const std::string& uninstallKey = kUninstallKey);

struct UninstallStart {
    bool started = false;
    std::string error;  // why nothing started
};
// Starts the uninstaller (WinExec, shown normally); it runs on its own, not awaited.
UninstallStart StartUninstall(const std::string& key, HKEY hive = HKEY_LOCAL_MACHINE,
                              const std::string& uninstallKey = kUninstallKey);

}  // namespace guards

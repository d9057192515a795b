/*
 * Works out the Windows, system, temporary, program and shell folder paths and fills the gb_
 * folder globals from them. Every lookup goes through a replaceable FolderSources set of OS calls,
 * SHGetFolderPathA and registry reads through CRegister. That set is built from the system on
 * first use and replaced by SetFolderSources. Each public getter runs inside base::Trap with an
 * empty-string default, and most strip a trailing backslash.
 */
#include "core/SpecialFolders.h"

#include <shlobj.h>

#include <vector>

#include "base/OsVersion.h"
#include "base/ProgramText.h"
#include "base/RuntimeError.h"
#include "base/Text.h"
#include "base/Trap.h"
#include "core/CRegister.h"
#include "core/modMainText.h"

namespace modMain {
namespace {

HRESULT SystemFolderPath(int csidl, char* buffer) {
    // Bound by name: shfolder.dll serves the older systems, shell32 the newer ones.
    using Fn = HRESULT(WINAPI*)(HWND, int, HANDLE, DWORD, LPSTR);
    // Resolved once, on the first call; the libraries tried stay loaded and later calls reuse the
    // pointer. The result is E_NOTIMPL when neither library exports the function.
    static Fn fn = [] {
        Fn found = nullptr;
        for (const char* dll : {"shfolder.dll", "shell32.dll"}) {
            HMODULE m = LoadLibraryA(dll);
            if (m && (found = reinterpret_cast<Fn>(GetProcAddress(m, "SHGetFolderPathA")))) break;
        }
        return found;
    }();
    if (!fn) return E_NOTIMPL;
    return fn(nullptr, csidl, nullptr, 0, buffer);
}

FolderSources& Sources() {
    // A function-local static built from the system on the first lookup; SetFolderSources
    // overwrites it in place.
    static FolderSources s = SystemFolderSources();
    return s;
}

std::string WithoutTrailingBackslash(const std::string& text) {
    std::string t = base::Trim(text);
    if (!t.empty() && t.back() == '\\') t.pop_back();
    return t;
}

}  // namespace

FolderSources SystemFolderSources() {
    FolderSources s;
    s.windowsDirectory = [](char* b, UINT n) { return GetWindowsDirectoryA(b, n); };
    s.systemDirectory = [](char* b, UINT n) { return GetSystemDirectoryA(b, n); };
    s.tempPath = [](DWORD n, char* b) { return GetTempPathA(n, b); };
    s.folderPath = &SystemFolderPath;
    s.registryText = [](HKEY hive, const std::string& section, const std::string& key, const std::string& def) {
        CRegister reg;
        return reg.REGGetSetting(hive, section, key, def);
    };
    return s;
}

void SetFolderSources(const FolderSources& sources) { Sources() = sources; }

std::string CheckFolderID(long csidl) {
    return base::Trap("CheckFolderID", std::string(), [&] {
        std::string buf(260, '\0');
        // CSIDL_FLAG_CREATE has the folder created when it does not exist yet. Only S_OK counts,
        // so S_FALSE or an error gives "".
        HRESULT hr = Sources().folderPath(static_cast<int>(csidl | CSIDL_FLAG_CREATE), buf.data());
        if (hr != S_OK) return std::string();
        return TrimNull(buf);
    });
}

std::string getFolderIDLocation(long csidl) {
    return base::Trap("getFolderIDLocation", std::string(),
                      [&] { return WithoutTrailingBackslash(CheckFolderID(csidl)); });
}

std::string GetWinDir() {
    return base::Trap("GetWinDir", std::string(), [&] {
        std::string buf(MAX_PATH + 1, '\0');
        UINT n = Sources().windowsDirectory(buf.data(), MAX_PATH);
        // A return above MAX_PATH is the size the path needs rather than a length, so a path too
        // long raises errPathNotFound just as 0 does.
        if (n == 0 || n > MAX_PATH) base::Raise(base::errPathNotFound);
        return WithoutTrailingBackslash(TrimNull(buf));
    });
}

std::string WindowsVer() {
    return base::Trap("WindowsVer", std::string(), [&] {
        return std::string(osversion::CurrentFamily() == osversion::Family::Win9x ? "Windows 95/98" : "Windows NT");
    });
}

std::string ReturnTemporaryFolder() {
    return base::Trap("ReturnTemporaryFolder", std::string(), [&] {
        std::string buf(513, '\0');
        // The length excludes the terminator and a path from GetTempPathA ends in a backslash, so
        // n - 1 drops it: "C:\Temp\" with n 8 gives "C:\Temp". A return of 0 or above 512 gives
        // "".
        DWORD n = Sources().tempPath(512, buf.data());
        if (n == 0 || n > 512) return std::string();
        return buf.substr(0, n - 1);
    });
}

std::string getShortNameOfString(const std::string& path) {
    return base::Trap("getShortNameOfString", std::string(), [&] {
        // Through the long-path form: a name ending in a blank or a dot has its own short name,
        // not its namesake's.
        std::string out;
        // A path whose short form cannot be produced exactly, or that runs to 256 characters or
        // more, gives "".
        if (!base::ExactProgramText(base::ShortWidePath(base::WidePath(path)), out) || out.size() >= 256)
            return std::string();
        return out;
    });
}

std::string getWindowsFolder() {
    return base::Trap("getWindowsFolder", std::string(), [&] {
        std::string buf(257, '\0');
        UINT n = Sources().windowsDirectory(buf.data(), 256);
        std::string folder = n > 0 && n < 256 ? base::Trim(ftnStripNullChar(buf)) : std::string();
        // With no usable answer, the folder is guessed from gb_osName, which must already be set.
        if (folder.empty()) folder = gb_osName == "Windows NT" ? "C:\\WINNT" : "C:\\WINDOWS";
        return folder;
    });
}

std::string getSystemFolder() {
    return base::Trap("getSystemFolder", std::string(), [&] {
        std::string buf(257, '\0');
        UINT n = Sources().systemDirectory(buf.data(), 256);
        std::string folder = n > 0 && n < 256 ? base::Trim(ftnStripNullChar(buf)) : std::string();
        if (folder.empty()) {
            // An OS name in neither family leaves folder empty, and the result is "".
            if (osversion::IsWin9xFamilyName(gb_osName))
                folder = gb_windowsFolder + "\\system";
            else if (osversion::IsNtFamilyName(gb_osName))
                folder = gb_windowsFolder + "\\system32";
        }
        return WithoutTrailingBackslash(folder);
    });
}

std::string getAppDataFolder() {
    return base::Trap("getAppDataFolder", std::string(), [&] {
        return WithoutTrailingBackslash(Sources().registryText(
            HKEY_CURRENT_USER, "\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders", "AppData",
            ""));
    });
}

std::string getProgramFilesFolder() {
    return base::Trap("getProgramFilesFolder", std::string(), [&] {
        return WithoutTrailingBackslash(Sources().registryText(
            HKEY_LOCAL_MACHINE, "\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion", "ProgramFilesDir", ""));
    });
}

std::string getCommonFilesFolder() {
    return base::Trap("getCommonFilesFolder", std::string(), [&] {
        return WithoutTrailingBackslash(Sources().registryText(
            HKEY_LOCAL_MACHINE, "\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion", "CommonFilesDir", ""));
    });
}

// Appends to whatever getSystemFolder returns, so an empty system folder gives "\Restore".
std::string getRestoreFolder() { return getSystemFolder() + "\\Restore"; }

void FillSpecialFolderGlobals(const std::string& platformName) {
    // Order matters here. getWindowsFolder reads gb_osName, and getSystemFolder reads gb_osName
    // and gb_windowsFolder, so these three steps come first and in this order.
    gb_osName = platformName;
    gb_windowsFolder = getWindowsFolder();
    gb_systemFolder = getSystemFolder();
    gb_appDataFolder = getAppDataFolder();
    gb_tempFolder = ReturnTemporaryFolder();
    gb_programFilesFolder = getProgramFilesFolder();
    gb_commonFilesFolder = getCommonFilesFolder();
    gb_restoreFolder = getRestoreFolder();
    struct Slot {
        std::string* global;
        long csidl;
    };
    // Each slot pairs a global with the CSIDL passed to getFolderIDLocation. A folder that cannot
    // be found sets its global to "".
    const Slot slots[] = {
        {&gb_desktopFolder, 0},          {&gb_programsFolder, 2},
        {&gb_personalFolder, 5},         {&gb_favoritesFolder, 6},
        {&gb_startupFolder, 7},          {&gb_recentFolder, 8},
        {&gb_sendToFolder, 9},           {&gb_startMenuFolder, 11},
        {&gb_desktopDirFolder, 16},      {&gb_netHoodFolder, 19},
        {&gb_fontsFolder, 20},           {&gb_templatesFolder, 21},
        {&gb_commonStartMenuFolder, 22}, {&gb_commonProgramsFolder, 23},
        {&gb_commonStartupFolder, 24},   {&gb_commonDesktopDirFolder, 25},
        {&gb_csidlAppDataFolder, 26},    {&gb_printHoodFolder, 27},
        {&gb_commonFavoritesFolder, 31}, {&gb_internetCacheFolder, 32},
        {&gb_csidlCookiesFolder, 33},    {&gb_historyFolder, 34},
    };
    for (const Slot& s : slots) *s.global = getFolderIDLocation(s.csidl);
}

}  // namespace modMain

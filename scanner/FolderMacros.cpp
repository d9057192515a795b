/*
 * Expands folder macros such as "%WIN%" into the global folder paths they name, decides which
 * folders a scan walks, and shapes paths for that walk. It joins a name to a folder, builds the
 * start of a walk, builds a wide search pattern and makes a path absolute. The macro table is
 * built once and holds the addresses of the global folder strings, so each expansion reads their
 * values as they are when it runs.
 */
#include "scanner/FolderMacros.h"

#include <shlobj.h>

#include "base/ProgramText.h"
#include "base/Text.h"
#include "base/Trap.h"
#include "core/SpecialFolders.h"
#include "results/Finding.h"

namespace scanner {

using base::Trim;
using base::UCase;

const std::vector<FolderMacro>& FolderMacroTable() {
    // Built on the first call; its entries point at the globals rather than copying them.
    static const std::vector<FolderMacro> table = {
        {"%WIN%", &gb_windowsFolder},
        {"%SYS%", &gb_systemFolder},
        {"%PF%", &gb_programFilesFolder},
        {"%CF%", &gb_commonFilesFolder},
        {"%TMP%", &gb_tempFolder},
        {"%AD%", &gb_appDataFolder},
        {"%Desktop%", &gb_desktopFolder},
        {"%Programs%", &gb_programsFolder},
        {"%Personal%", &gb_personalFolder},
        {"%Favorites%", &gb_favoritesFolder},
        {"%StartUp%", &gb_startupFolder},
        {"%StartMenu%", &gb_startMenuFolder},
        {"%DesktopDirectory%", &gb_desktopDirFolder},
        {"%Common_StartMenu%", &gb_commonStartMenuFolder},
        {"%Common_Programs%", &gb_commonProgramsFolder},
        {"%Common_StartUp%", &gb_commonStartupFolder},
        {"%Common_DesktopDirectory%", &gb_commonDesktopDirFolder},
        {"%Common_Favorites%", &gb_commonFavoritesFolder},
    };
    return table;
}

std::string CleanDirString(const std::string& path) {
    return base::Trap("CleanDirString", std::string(), [&] {
        const std::string upper = UCase(path);
        for (const FolderMacro& m : FolderMacroTable()) {
            const std::string macro = UCase(m.macro);
            if (upper.find(macro) == std::string::npos) continue;
            // Every occurrence, whatever its letter case: "%win%" names the Windows folder as
            // "%WIN%" does. Only this first macro of the table is expanded.
            std::string out;
            size_t from = 0;
            // Each match is found in the upper-case copy, but the text between matches comes from
            // the original path: with gb_windowsFolder "C:\Windows", "%win%\Temp" gives
            // "C:\Windows\Temp".
            for (size_t at = upper.find(macro); at != std::string::npos; at = upper.find(macro, from)) {
                out.append(path, from, at - from);
                out += *m.folder;
                from = at + macro.size();
            }
            out.append(path, from, std::string::npos);
            return out;
        }
        // A path holding none of the table's macros yields "", not the path itself.
        return std::string();
    });
}

bool DoWeSkipThisFolder(const std::string& folderIn) {
    // Starts as true, so a folder that passes none of the tests below is skipped.
    bool skip = true;
    base::Trap("DoWeSkipThisFolder", [&] {
        std::string folder = folderIn;
        const std::string trimmed = Trim(folder);
        if (!trimmed.empty() && trimmed.back() == '\\') folder = trimmed.substr(0, trimmed.size() - 1);
        // A drive root such as "C:\" is "C:" once its backslash is dropped, and is always walked.
        if (folder.size() == 2) {
            skip = false;
            return;
        }
        const std::string f = UCase(folder);
        // The Windows, System and AppData folders must match exactly, but any path containing the
        // temp folder's path passes, so its subfolders are walked too.
        if (f == UCase(gb_windowsFolder) || f == UCase(gb_systemFolder) || f == UCase(gb_appDataFolder) ||
            f.find(UCase(gb_tempFolder)) != std::string::npos) {
            skip = false;
            return;
        }
        // Asked afresh each time: the shell knows where these are for the current user. The last
        // one is the all-users Start Menu, searched with the same folder it is guarded on.
        for (long csidl : {CSIDL_PERSONAL, CSIDL_DESKTOPDIRECTORY, CSIDL_COMMON_DESKTOPDIRECTORY, CSIDL_STARTUP,
                           CSIDL_STARTMENU, CSIDL_COMMON_STARTMENU}) {
            const std::string place = modMain::CheckFolderID(csidl);
            if (!place.empty() && f.find(UCase(place)) != std::string::npos) {
                skip = false;
                return;
            }
        }
    });
    return skip;
}

std::string AddPathToFileName(const std::string& path, const std::string& name) {
    const std::string trimmed = Trim(path);
    // The trailing backslash is tested on the trimmed text, but the untrimmed path is joined:
    // "C:\x\" and "C:\x" both give "C:\x\a.exe".
    if (!trimmed.empty() && trimmed.back() == '\\') return path + name;
    return path + "\\" + name;
}

std::string WalkStart(const std::string& folder) {
    std::string named = results::ProgramName(folder.empty() || folder.back() == '\\' ? folder : folder + "\\");
    if (named.empty()) return named;
    // A folder too long for the walk's calls is walked by its short form; the recorder names what
    // it finds there by the long names.
    if (named.back() == '\\' && named.size() > 3) named.pop_back();
    named = base::WalkablePath(named, base::kMaxNamedFolder - 1);
    // The walk's start always ends in a backslash.
    if (named.back() != '\\') named += '\\';
    return named;
}

std::wstring SearchPattern(const std::string& pattern) {
    const std::wstring wide = base::WidePath(pattern);
    const size_t slash = wide.find_last_of(L"\\/");
    if (slash == std::wstring::npos) return wide;
    bool dotted = false;
    // Looks for a folder part before the last separator that ends in a dot and is not "." or "..",
    // as "a." in "C:\a.\*.txt". Since i < slash, wide[i + 1] is always in range.
    for (size_t i = wide.find(L'.'); i != std::wstring::npos && i < slash && !dotted; i = wide.find(L'.', i + 1)) {
        if (wide[i + 1] != L'\\' && wide[i + 1] != L'/') continue;
        const size_t before = i == 0 ? std::wstring::npos : wide.find_last_of(L"\\/", i - 1);
        const std::wstring part = wide.substr(before == std::wstring::npos ? 0 : before + 1,
                                              i + 1 - (before == std::wstring::npos ? 0 : before + 1));
        dotted = part != L"." && part != L"..";
    }
    // Without such a part the pattern is used unchanged.
    if (!dotted) return wide;
    std::wstring name = wide.substr(slash + 1);
    while (!name.empty() && (name.back() == L'.' || name.back() == L' ')) name.pop_back();
    return base::LongForm(wide.substr(0, slash + 1)) + name;
}

std::string AbsolutePathName(const std::string& path) {
    std::string full(MAX_PATH, '\0');
    DWORD n = GetFullPathNameA(path.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    // When MAX_PATH is too small, the first call returns the size needed, so the buffer is grown
    // to that size and the call is made again.
    if (n >= full.size()) {
        full.assign(n, '\0');
        n = GetFullPathNameA(path.c_str(), n, full.data(), nullptr);
    }
    // On failure the input path is returned as it was.
    if (n == 0 || n >= full.size()) return path;
    full.resize(n);
    if (full.size() > 3 && full.back() == '\\') full.pop_back();
    return full;
}

}  // namespace scanner

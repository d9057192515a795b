/*
 * Reads shortcut files through the shell's link object, splits plain command lines into program
 * and arguments, and lists what a Startup folder would start. ReadShortcut opens a COM apartment
 * for the call and loads the file without resolving it. It copies each text field through Field,
 * whose buffer holds any Windows path, and ShortcutTarget keeps only the target.
 * StartupFolderFiles uses IsFolderSettingsFile to drop the folder's own settings file.
 */
#include "core/Shortcut.h"

#include <objbase.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <cstring>

#include "base/ComPtr.h"
#include "base/Handles.h"
#include "base/Text.h"
#include "base/TextFile.h"

namespace core {
namespace {

// Long enough for any path Windows accepts, so no field is ever cut short.
constexpr int kFieldChars = 32768;

std::wstring Wide(const std::string& s) {
    // With -1 the count includes the terminator; a failed conversion gives 0, leaving a
    // one-character buffer that becomes "".
    const int n = MultiByteToWideChar(CP_ACP, 0, s.c_str(), -1, nullptr, 0);
    std::wstring w(n > 0 ? n : 1, L'\0');
    MultiByteToWideChar(CP_ACP, 0, s.c_str(), -1, w.data(), n);
    w.resize(wcslen(w.c_str()));
    return w;
}

// One field read through a getter that fills a buffer; "" when it fails.
template <class Get>
std::string Field(Get get) {
    std::string buf(kFieldChars, '\0');
    if (FAILED(get(buf.data(), kFieldChars))) return {};
    buf.resize(strlen(buf.c_str()));
    return buf;
}

}  // namespace

std::optional<ShortcutInfo> ReadShortcut(const std::string& lnkPath) {
    if (!base::FileExists(lnkPath)) return std::nullopt;
    // S_FALSE, meaning the thread was already initialised, still counts as success and is balanced
    // below. A thread in another apartment mode fails here, skips CoUninitialize and goes on in
    // the apartment it has.
    const HRESULT init = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    std::optional<ShortcutInfo> result;
    {
        base::ComPtr<IShellLinkA> link;
        base::ComPtr<IPersistFile> file;
        // Only a link that was created, queried and loaded yields a result; any failed step leaves
        // nullopt.
        if (SUCCEEDED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA,
                                       link.putAs<void>())) &&
            SUCCEEDED(link->QueryInterface(IID_IPersistFile, file.putAs<void>())) &&
            SUCCEEDED(file->Load(Wide(lnkPath).c_str(), STGM_READ))) {
            ShortcutInfo info;
            // Flags 0: the long path with environment strings expanded, what a file check finds.
            info.target = Field([&](char* b, int n) { return link->GetPath(b, n, nullptr, 0); });
            info.arguments = Field([&](char* b, int n) { return link->GetArguments(b, n); });
            info.workingFolder = Field([&](char* b, int n) { return link->GetWorkingDirectory(b, n); });
            info.description = Field([&](char* b, int n) { return link->GetDescription(b, n); });
            info.iconPath = Field([&](char* b, int n) { return link->GetIconLocation(b, n, &info.iconIndex); });
            link->GetShowCmd(&info.showCommand);
            link->GetHotkey(&info.hotkey);
            result = std::move(info);
        }
    }  // released before the apartment closes
    if (SUCCEEDED(init)) CoUninitialize();
    return result;
}

std::string ShortcutTarget(const std::string& lnkPath) {
    const auto info = ReadShortcut(lnkPath);
    return info ? info->target : std::string();
}

ShortcutInfo ShortcutFromCommand(const std::string& command) {
    ShortcutInfo info;
    std::string c = base::Trim(command);
    if (!c.empty() && c[0] == '"') {
        // An opening quote with no closing one falls through, the quote kept in the text.
        size_t close = c.find('"', 1);
        if (close != std::string::npos) {
            info.target = c.substr(1, close - 1);
            info.arguments = base::Trim(c.substr(close + 1));
            return info;
        }
    }
    if (base::FileExists(c)) {
        info.target = c;
        return info;
    }
    std::string upper = base::UCase(c);
    // Example: "c:\x.exe /a" finds ".EXE " at index 4, so the target is the first eight
    // characters, "c:\x.exe", and the arguments are "/a".
    size_t exe = upper.find(".EXE ");
    if (exe != std::string::npos) {
        info.target = c.substr(0, exe + 4);
        info.arguments = base::Trim(c.substr(exe + 5));
        return info;
    }
    info.target = c;
    return info;
}

bool IsShortcutFileName(const std::string& name) {
    // The name must be longer than four characters, so ".lnk" alone is not a shortcut name.
    return name.size() > 4 && base::UCase(name.substr(name.size() - 4)) == ".LNK";
}

bool IsFolderSettingsFile(const std::string& name) { return base::EqualsNoCase(name, "desktop.ini"); }

std::vector<std::string> StartupFolderFiles(const std::string& folder) {
    std::vector<std::string> names;
    WIN32_FIND_DATAA data{};
    base::FindHandle find(FindFirstFileA((folder + "\\*").c_str(), &data));
    // A missing folder gives an invalid handle and an empty list.
    if (!find) return names;
    do {
        if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;  // "." and ".." too
        if (IsFolderSettingsFile(data.cFileName)) continue;  // Explorer's view of the folder, started by nobody
        names.emplace_back(data.cFileName);
    } while (FindNextFileA(find.get(), &data));
    return names;
}

}  // namespace core

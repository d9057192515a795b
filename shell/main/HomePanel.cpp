#include "shell/main/HomePanel.h"

#include <windows.h>

#include "base/Text.h"
#include "core/Statistics.h"

namespace homePanel {

namespace {

bool EndsWithNoCase(const std::string& name, const std::string& ext) {
    // The strict ">" means a name that is only the extension, such as ".ini", never matches; only
    // the upper-cased tail is compared.
    return name.size() > ext.size() && base::UCase(name.substr(name.size() - ext.size())) == base::UCase(ext);
}

std::vector<std::string> FilesOf(const std::string& folder) {
    std::vector<std::string> files;
    WIN32_FIND_DATAA data{};
    // The folder must already end in a backslash, so "C:\Lang\" becomes the pattern "C:\Lang\*";
    // directories are dropped below.
    HANDLE find = FindFirstFileA((folder + "*").c_str(), &data);
    if (find == INVALID_HANDLE_VALUE) return files;
    do {
        if (!(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) files.emplace_back(data.cFileName);
    } while (FindNextFileA(find, &data));
    FindClose(find);
    return files;
}

}  // namespace

std::vector<LanguageItem> LanguageItems(const std::string& folder, const std::string& current) {
    std::string dir = folder;
    // An empty folder stays empty, which makes the pattern a bare "*".
    if (!dir.empty() && dir.back() != '\\') dir += '\\';
    const std::vector<std::string> files = FilesOf(dir);
    std::vector<LanguageItem> items;
    for (const std::string& f : files) {
        if (!EndsWithNoCase(f, ".ini")) continue;
        LanguageItem item;
        // Four is the length of ".ini", so "English.ini" gives the name "English".
        item.name = f.substr(0, f.size() - 4);
        // Every file is scanned again for each pack, so a pack whose flag is missing simply keeps
        // an empty flagFile.
        for (const std::string& g : files)
            if (EndsWithNoCase(g, ".bmp") && base::UCase(g.substr(0, g.size() - 4)) == base::UCase(item.name))
                item.flagFile = g;
        item.selected = base::UCase(item.name + ".ini") == base::UCase(current);
        items.push_back(std::move(item));
    }
    return items;
}

std::string FileDateText(const std::string& path) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data)) return "????";
    FILETIME local{};
    SYSTEMTIME t{};
    if (!FileTimeToLocalFileTime(&data.ftLastWriteTime, &local) || !FileTimeToSystemTime(&local, &t)) return "????";
    // In the same form as the last scan's date beside it: the user's locale's month and time.
    const std::string text = modMain::HomeDateText(t);
    // An empty formatted date is treated like a failed read.
    return text.empty() ? "????" : text;
}

}  // namespace homePanel

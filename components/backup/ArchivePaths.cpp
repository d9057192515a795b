// The path rules of files, folders and registry keys, and the path an item is recorded by.
#include "components/backup/ArchivePaths.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "base/AnsiPath.h"

namespace backup::detail {

HKEY RootOf(const std::string& full, std::string& rest) {
    const size_t slash = full.find('\\');
    const std::string root = full.substr(0, slash);
    rest = slash == std::string::npos ? std::string() : full.substr(slash + 1);
    if (root == "HKEY_CURRENT_USER") return HKEY_CURRENT_USER;
    if (root == "HKEY_CLASSES_ROOT") return HKEY_CLASSES_ROOT;
    if (root == "HKEY_LOCAL_MACHINE") return HKEY_LOCAL_MACHINE;
    if (root == "HKEY_USERS") return HKEY_USERS;
    return nullptr;
}

// True when a restore takes the path of a file or folder entry (the reader's own rule).
bool IsRestorablePath(EntryKind kind, const std::string& path) {
    return IsSafeFilePath(path) && (kind == EntryKind::File || path.size() < kMaxRestoreFolder);
}

// The path an item is recorded by: the path itself, else its short form, whichever a restore
// takes; "" when neither. An archive the restore would refuse is never written.
std::string RestorablePath(EntryKind kind, const std::string& path) {
    if (IsRestorablePath(kind, path)) return path;
    std::string shorter;
    if (base::ExactAnsi(base::ShortWidePath(base::WidePath(path)), shorter) && IsRestorablePath(kind, shorter))
        return shorter;
    return {};
}

// A child of a folder by the name the program gives it (base::EntryName), else by its short
// name or its whole short path, whichever a restore takes; "" when none.
std::string ChildPath(const std::string& folder, const WIN32_FIND_DATAW& fd) {
    const EntryKind kind = (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ? EntryKind::Folder : EntryKind::File;
    std::string name;
    if (base::EntryName(fd, folder.size() + 1, name) && IsRestorablePath(kind, folder + "\\" + name))
        return folder + "\\" + name;
    if (fd.cAlternateFileName[0] && base::ExactAnsi(fd.cAlternateFileName, wcslen(fd.cAlternateFileName), name) &&
        IsRestorablePath(kind, folder + "\\" + name))
        return folder + "\\" + name;
    if (kind == EntryKind::Folder) {
        std::string whole = base::ShortFolderPath(folder + "\\", fd.cFileName);
        if (!whole.empty()) whole.pop_back();
        if (IsRestorablePath(kind, whole)) return whole;
    }
    return {};
}

}  // namespace backup::detail

namespace backup {

using detail::kMaxRestoreFolder;
using detail::RootOf;

namespace {

// Names Windows reserves for devices in every folder, with any extension and in any case:
// "NUL.txt" opens the null device, not a file.
bool IsDeviceName(const std::string& part) {
    std::string base = part.substr(0, part.find('.'));
    while (!base.empty() && base.back() == ' ') base.pop_back();
    for (char& c : base) c = (char)std::toupper((unsigned char)c);
    static const char* const kDevices[] = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$", "CLOCK$"};
    for (const char* d : kDevices)
        if (base == d) return true;
    // COM0-9 and LPT0-9, the superscript digits of the ANSI code page included.
    return base.size() == 4 && (base.compare(0, 3, "COM") == 0 || base.compare(0, 3, "LPT") == 0) &&
           (std::isdigit((unsigned char)base[3]) || base[3] == '\xB9' || base[3] == '\xB2' || base[3] == '\xB3');
}

// One name of a file path: not empty, "." or "..", no character Windows refuses in a name
// (wildcards included), not a device, no blank or dot at its end (Windows drops them, so
// "victim.txt." would land on "victim.txt"), at most 255 characters.
bool IsSafeFileName(const std::string& part) {
    if (part.empty() || part == "." || part == ".." || part.size() > 255) return false;
    for (unsigned char c : part)
        if (c < 32 || std::strchr("<>:\"/\\|?*", c)) return false;
    if (part.back() == ' ' || part.back() == '.') return false;
    return !IsDeviceName(part);
}

}  // namespace

bool IsSafeFilePath(const std::string& path) {
    const bool drive = path.size() >= 3 && std::isalpha((unsigned char)path[0]) && path[1] == ':' && path[2] == '\\';
    const bool unc =
        path.size() >= 3 && path[0] == '\\' && path[1] == '\\' && path[2] != '\\' && path[2] != '?' && path[2] != '.';
    if (!drive && !unc) return false;
    // The whole path within MAX_PATH, and its folder with room for the restore's temporary name.
    if (path.size() >= MAX_PATH || path.find('\0') != std::string::npos) return false;
    const size_t lastSlash = path.find_last_of('\\');
    if (lastSlash >= kMaxRestoreFolder) return false;
    size_t start = drive ? 3 : 2;
    // A network path names its server and its share before the first name in it: "\\server"
    // alone, or "\\server\share", is no place a file or folder can be put back.
    if (unc && std::count(path.begin() + 2, path.end(), '\\') < 2) return false;
    while (start <= path.size()) {
        size_t end = path.find('\\', start);
        if (end == std::string::npos) end = path.size();
        if (!IsSafeFileName(path.substr(start, end - start))) return false;
        start = end + 1;
    }
    return true;
}

bool IsSafeRegistryPath(const std::string& path) {
    std::string rest;
    // A NUL would cut the key short: the restore would write into another key.
    if (path.find('\0') != std::string::npos || !RootOf(path, rest) || rest.empty()) return false;
    size_t start = 0;
    while (start <= rest.size()) {
        size_t end = rest.find('\\', start);
        if (end == std::string::npos) end = rest.size();
        const std::string part = rest.substr(start, end - start);
        if (part.empty() || part == "." || part == ".." || part.size() > 255) return false;
        start = end + 1;
    }
    return true;
}

}  // namespace backup

#pragma once
// The program's 8-bit text (UTF-8 under its manifest's code page, else the legacy ANSI one) and
// the paths in it, between the file system's own (wide) names and that text.
// A name the code page cannot write is never replaced by a look-alike: "Zdeněk" is not "Zdenek".
// Header-only, so the stand-alone libraries may take it.
#include <windows.h>

#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace base {

// The wide form of a path in the program's code page.
inline std::wstring WidePath(const std::string& text) {
    std::wstring wide(text.size(), L'\0');
    bool ascii = true;
    for (size_t i = 0; i < text.size() && ascii; ++i) {
        ascii = static_cast<unsigned char>(text[i]) < 0x80;
        wide[i] = static_cast<wchar_t>(text[i]);
    }
    if (ascii || text.empty()) return wide;
    const int n = MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    wide.assign(static_cast<size_t>(n > 0 ? n : 0), L'\0');
    if (n > 0) MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), wide.data(), n);
    return wide;
}

// The machine's legacy ANSI code page: what GetACP answers a program without the UTF-8 code page
// in its manifest, and what the files earlier builds stored were written in. Under the manifest
// GetACP answers 65001, so the system locale is asked.
inline UINT LegacyCodePage() {
    static const UINT page = [] {
        if (GetACP() != CP_UTF8) return GetACP();
        char text[8] = {};
        const UINT asked = GetLocaleInfoA(LOCALE_SYSTEM_DEFAULT, LOCALE_IDEFAULTANSICODEPAGE, text, sizeof text)
                               ? static_cast<UINT>(strtoul(text, nullptr, 10))
                               : 0;
        // A locale with no ANSI code page of its own answers 0.
        return asked != 0 && asked != CP_UTF8 && IsValidCodePage(asked) ? asked : 1252u;
    }();
    return page;
}

// True when the bytes are UTF-8 (ASCII included).
inline bool IsUtf8(const std::string& text) {
    size_t i = 0;
    while (i < text.size() && static_cast<unsigned char>(text[i]) < 0x80) ++i;
    return i == text.size() || MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data() + i,
                                                   static_cast<int>(text.size() - i), nullptr, 0) > 0;
}

// Bytes of the legacy code page as the program's text: in the UTF-8 code page every byte is read
// in the legacy one, whether or not the bytes happen to be UTF-8 too. As they are in any other.
inline std::string LegacyText(const std::string& text) {
    if (GetACP() != CP_UTF8) return text;
    const UINT legacy = LegacyCodePage();
    const int length = static_cast<int>(text.size());
    std::wstring wide(static_cast<size_t>(MultiByteToWideChar(legacy, 0, text.data(), length, nullptr, 0)), L'\0');
    MultiByteToWideChar(legacy, 0, text.data(), length, wide.data(), static_cast<int>(wide.size()));
    const int wideLength = static_cast<int>(wide.size());
    std::string out(
        static_cast<size_t>(WideCharToMultiByte(CP_UTF8, 0, wide.data(), wideLength, nullptr, 0, nullptr, nullptr)),
        '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), wideLength, out.data(), static_cast<int>(out.size()), nullptr,
                        nullptr);
    return out;
}

// A text read from a file an earlier build may have stored (results, keep list, alerts, guards'
// snapshots): in the UTF-8 code page a text that is not UTF-8 was written in the legacy code page,
// and is read in it. As it is in any other code page.
inline std::string StoredText(const std::string& text) { return IsUtf8(text) ? text : LegacyText(text); }

// The wide text in the program's code page as the system writes it: what the code page cannot write
// becomes a look-alike or "?". For texts shown or passed on, never for a name to open.
inline std::string ProgramText(const wchar_t* wide, size_t size) {
    const int n = WideCharToMultiByte(CP_ACP, 0, wide, static_cast<int>(size), nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(n > 0 ? n : 0), '\0');
    if (n > 0) WideCharToMultiByte(CP_ACP, 0, wide, static_cast<int>(size), out.data(), n, nullptr, nullptr);
    return out;
}

// The wide text in the program's code page, written exactly; false (and `out` empty) when it cannot be.
inline bool ExactProgramText(const wchar_t* wide, size_t size, std::string& out) {
    out.assign(size, '\0');
    bool ascii = true;
    for (size_t i = 0; i < size && ascii; ++i) {
        ascii = wide[i] < 0x80;
        out[i] = static_cast<char>(wide[i]);
    }
    if (ascii) return true;
    out.clear();
    const UINT page = GetACP();
    const int length = static_cast<int>(size);
    // UTF-8 writes every name, and refuses the flags below.
    const DWORD flags = page == CP_UTF8 ? 0 : WC_NO_BEST_FIT_CHARS;
    BOOL replaced = FALSE;
    BOOL* usedDefault = page == CP_UTF8 ? nullptr : &replaced;
    const int n = WideCharToMultiByte(page, flags, wide, length, nullptr, 0, nullptr, usedDefault);
    if (n <= 0 || replaced) return false;
    out.assign(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(page, flags, wide, length, out.data(), n, nullptr, usedDefault);
    // Read back: only a text that turns into the same name names the same thing.
    std::wstring back(size + 1, L'\0');
    back.resize(static_cast<size_t>(MultiByteToWideChar(page, 0, out.data(), n, back.data(), length + 1)));
    if (replaced || back.size() != size || back.compare(0, size, wide, size) != 0) {
        out.clear();
        return false;
    }
    return true;
}
inline bool ExactProgramText(const std::wstring& wide, std::string& out) {
    return ExactProgramText(wide.data(), wide.size(), out);
}

// The name of the subkey of `key` at `index`, read wide and written in the code page (the UTF-8
// code page writes every name, of any length): ERROR_NO_UNICODE_TRANSLATION, with the nearest text
// in `name`, for a name the code page cannot write, which no A call could open; else what
// RegEnumKeyExW answers.
inline LONG SubKeyName(HKEY key, DWORD index, std::string& name) {
    wchar_t wide[256];  // a key's name has at most 255 characters
    DWORD length = 256;
    const LONG rc = RegEnumKeyExW(key, index, wide, &length, nullptr, nullptr, nullptr, nullptr);
    name.clear();
    if (rc != ERROR_SUCCESS) return rc;
    if (ExactProgramText(wide, length, name)) return ERROR_SUCCESS;
    name = ProgramText(wide, length);
    return ERROR_NO_UNICODE_TRANSLATION;
}

// The room a path of MAX_PATH characters takes in the code page: UTF-8 writes a character of the
// Basic Multilingual Plane in up to three bytes (one beyond it, a surrogate pair, in four).
inline constexpr size_t kMaxPathBytes = MAX_PATH * 3;

// The longest folder path (its closing backslash included) whose entries can all be named within
// MAX_PATH: room is left for an 8.3 name.
inline constexpr size_t kMaxNamedFolder = MAX_PATH - 1 - 12;

// The name the program gives an entry of a folder whose path (closing backslash included) has
// `folderLength` characters: the long name, written exactly, while the entry's path stays within
// MAX_PATH (for a folder, within kMaxNamedFolder with its backslash); else its short name. False
// when neither names it: the entry cannot be reached through the program's paths. `byLongName`, when
// given, tells whether the name is the long one.
// The longest name EntryName gives the entry in such a folder.
inline size_t EntryNameRoom(const WIN32_FIND_DATAW& fd, size_t folderLength) {
    const bool folder = (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    return folder ? (kMaxNamedFolder > folderLength ? kMaxNamedFolder - folderLength - 1 : 0)
                  : (MAX_PATH - 1 > folderLength ? MAX_PATH - 1 - folderLength : 0);
}
inline bool EntryName(const WIN32_FIND_DATAW& fd, size_t folderLength, std::string& name, bool* byLongName = nullptr) {
    const size_t room = EntryNameRoom(fd, folderLength);
    const bool byLong = ExactProgramText(fd.cFileName, wcslen(fd.cFileName), name) && name.size() <= room;
    if (byLongName) *byLongName = byLong;
    if (byLong) return true;
    if (fd.cAlternateFileName[0] && ExactProgramText(fd.cAlternateFileName, wcslen(fd.cAlternateFileName), name) &&
        name.size() <= room)
        return true;
    name.clear();
    return false;
}

// Where a path starts: a drive's root ("C:\"), a share ("\\server", not "\\?\" nor "\\.\"), or neither.
enum class PathRoot { None, Drive, Share };
inline PathRoot RootOf(const std::wstring& path) {
    if (path.size() < 3) return PathRoot::None;
    if (((path[0] >= L'A' && path[0] <= L'Z') || (path[0] >= L'a' && path[0] <= L'z')) && path[1] == L':' &&
        path[2] == L'\\')
        return PathRoot::Drive;
    if (path[0] == L'\\' && path[1] == L'\\' && path[2] != L'\\' && path[2] != L'?' && path[2] != L'.')
        return PathRoot::Share;
    return PathRoot::None;
}

// True for a path from a drive's root or a share ("C:\...", "\\server\share\...") with no "." or
// ".." part: every name in it is taken as it is, a trailing blank or dot included.
inline bool IsFullPath(const std::wstring& path) {
    if (RootOf(path) == PathRoot::None) return false;
    for (size_t start = 2; start <= path.size();) {
        size_t end = path.find(L'\\', start);
        if (end == std::wstring::npos) end = path.size();
        const std::wstring part = path.substr(start, end - start);
        if (part == L"." || part == L"..") return false;
        start = end + 1;
    }
    return true;
}

// The full path the system makes of `path` (made full and cleaned up as the A calls would), at any
// length; false when it makes none.
inline bool SystemFullPath(const std::wstring& path, std::wstring& out) {
    out.assign(MAX_PATH, L'\0');
    DWORD n = GetFullPathNameW(path.c_str(), static_cast<DWORD>(out.size()), out.data(), nullptr);
    if (n >= out.size()) {
        out.assign(n, L'\0');
        n = GetFullPathNameW(path.c_str(), n, out.data(), nullptr);
    }
    if (n == 0 || n >= out.size()) return false;
    out.resize(n);
    return true;
}

// The form the wide file calls take for a path of any length and every name: "\\?\C:\..." or
// "\\?\UNC\server\share\...". It skips Windows's clean-up of the path, which drops a name's
// trailing blanks and dots and so would name its namesake: "notes.txt  " is not "notes.txt". A path
// that is not full is made full by the system first (and cleaned up as the A calls would).
inline std::wstring LongForm(const std::wstring& path) {
    std::wstring full = path;
    for (wchar_t& c : full)
        if (c == L'/') c = L'\\';
    if (full.compare(0, 4, L"\\\\?\\") == 0) return full;
    if (!IsFullPath(full)) {
        std::wstring made;
        if (!SystemFullPath(full, made)) return full;
        full = made;
    }
    // The clean-up's one other step the form needs: a doubled backslash is one.
    const size_t start = full.compare(0, 2, L"\\\\") == 0 ? 2 : 0;
    for (size_t i = full.find(L"\\\\", start); i != std::wstring::npos; i = full.find(L"\\\\", i)) full.erase(i, 1);
    if (start == 2) return L"\\\\?\\UNC\\" + full.substr(2);
    return L"\\\\?\\" + full;
}
inline std::wstring LongForm(const std::string& path) { return LongForm(WidePath(path)); }

// The short (8.3) form of a whole wide path, of any length; "" when the system gives none.
inline std::wstring ShortWidePath(const std::wstring& path) {
    const std::wstring full = LongForm(path);
    std::wstring shorter(MAX_PATH, L'\0');
    DWORD n = GetShortPathNameW(full.c_str(), shorter.data(), static_cast<DWORD>(shorter.size()));
    if (n >= shorter.size()) {
        shorter.assign(n, L'\0');
        n = GetShortPathNameW(full.c_str(), shorter.data(), n);
    }
    if (n <= 4 || n >= shorter.size()) return {};
    shorter.resize(n);
    if (shorter.compare(0, 8, L"\\\\?\\UNC\\") == 0) return L"\\\\" + shorter.substr(8);
    if (shorter.compare(0, 4, L"\\\\?\\") == 0) shorter.erase(0, 4);
    return shorter;
}

// A subfolder that EntryName cannot name below `folder` (closing backslash included): the short
// form of its whole path, closing backslash included, when that is written in ASCII within
// kMaxNamedFolder; else "".
inline std::string ShortFolderPath(const std::string& folder, const std::wstring& name) {
    std::string out;
    if (!ExactProgramText(ShortWidePath(WidePath(folder) + name), out) || out.empty() ||
        out.size() + 1 > kMaxNamedFolder)
        return {};
    return out + "\\";
}

// An existing file or folder, part by part from its root: the root ("C:\", "\\server\share\")
// and each part's find data, so that every name the file system keeps for it is at hand. False
// when the path names nothing (or holds a wildcard).
struct ResolvedPath {
    std::wstring root;
    std::vector<WIN32_FIND_DATAW> parts;
};
// The entry of `folder` (long form, closing backslash included) that bears `name` as its own or
// short name, in any letter case. A name is looked up as a pattern, which a trailing dot widens
// ("NOTES.TXT." matches "notes.txt"): only the entry the name is taken.
inline bool FindEntry(const std::wstring& folder, const std::wstring& name, WIN32_FIND_DATAW& fd) {
    const int size = static_cast<int>(name.size());
    auto bears = [&](const wchar_t* own) {
        return CompareStringOrdinal(own, -1, name.c_str(), size, TRUE) == CSTR_EQUAL;
    };
    // In another letter case a name that ends in a dot may not match itself: then every entry is
    // looked at.
    const bool dot = name.back() == L'.';
    for (const std::wstring& pattern : {folder + name, folder + L"*"}) {
        const HANDLE find = FindFirstFileW(pattern.c_str(), &fd);
        if (find == INVALID_HANDLE_VALUE) {
            if (!dot) return false;
            continue;
        }
        bool found = bears(fd.cFileName) || (fd.cAlternateFileName[0] && bears(fd.cAlternateFileName));
        while (!found && FindNextFileW(find, &fd))
            found = bears(fd.cFileName) || (fd.cAlternateFileName[0] && bears(fd.cAlternateFileName));
        FindClose(find);
        if (found) return true;
        if (!dot) break;
    }
    SetLastError(ERROR_FILE_NOT_FOUND);
    return false;
}

// The parts of a full path (the system's or IsFullPath's), each looked up by the name it has.
inline bool ResolveFullPath(const std::wstring& full, ResolvedPath& out) {
    size_t rest = 0;
    if (full.size() >= 3 && full[1] == L':' && full[2] == L'\\') {
        out.root = full.substr(0, 3);
        if (out.root[0] >= L'a' && out.root[0] <= L'z') out.root[0] = static_cast<wchar_t>(out.root[0] - L'a' + L'A');
        rest = 3;
    } else if (full.compare(0, 2, L"\\\\") == 0 && full.compare(0, 4, L"\\\\?\\") != 0 &&
               full.compare(0, 4, L"\\\\.\\") != 0) {
        const size_t server = full.find(L'\\', 2);
        if (server == std::wstring::npos) return false;
        const size_t share = full.find(L'\\', server + 1);
        out.root = share == std::wstring::npos ? full + L"\\" : full.substr(0, share + 1);
        rest = share == std::wstring::npos ? full.size() : share + 1;
    } else {
        return false;
    }
    std::wstring at = L"\\\\?\\" + (out.root.compare(0, 2, L"\\\\") == 0 ? L"UNC\\" + out.root.substr(2) : out.root);
    while (rest < full.size()) {
        size_t end = full.find(L'\\', rest);
        if (end == std::wstring::npos) end = full.size();
        if (end > rest) {
            WIN32_FIND_DATAW fd;
            if (!FindEntry(at, full.substr(rest, end - rest), fd)) return false;
            out.parts.push_back(fd);
            at += fd.cFileName;
            at += L'\\';
        }
        rest = end + 1;
    }
    return true;
}
inline bool ResolvePath(std::wstring wide, ResolvedPath& out) {
    out = {};
    if (wide.empty() || wide.find_first_of(L"*?") != std::wstring::npos) return false;
    for (wchar_t& c : wide)
        if (c == L'/') c = L'\\';
    if (IsFullPath(wide)) return ResolveFullPath(wide, out);
    std::wstring full;
    return SystemFullPath(wide, full) && ResolveFullPath(full, out);
}
inline bool ResolvePath(const std::string& path, ResolvedPath& out) { return ResolvePath(WidePath(path), out); }

// An existing item's path with each part that ends in a blank or a dot by its short name, which no
// clean-up of the path changes (every part by its short name where it has one, for `all`). Each
// part is looked up by its own name: the system's short form of such a path may be its namesake's.
// Empty where the item is gone (the error set) or such a part has no short name.
inline std::wstring ShortNamedPath(const std::wstring& path, bool all = false) {
    ResolvedPath resolved;
    if (!ResolvePath(path, resolved)) {
        if (!GetLastError()) SetLastError(ERROR_FILE_NOT_FOUND);
        return {};
    }
    std::wstring named = resolved.root;
    for (size_t i = 0; i < resolved.parts.size(); ++i) {
        const WIN32_FIND_DATAW& part = resolved.parts[i];
        const std::wstring own = part.cFileName, alternate = part.cAlternateFileName;
        const bool dotted = own.back() == L' ' || own.back() == L'.';
        const std::wstring& name = dotted || (all && !alternate.empty()) ? alternate : own;
        if (name.empty()) {
            SetLastError(ERROR_INVALID_NAME);
            return {};
        }
        named += (i ? L"\\" : L"") + name;
    }
    return named;
}

// The name the program gives an existing file or folder, at any length: each part of its path by
// its long name where the code page writes it exactly (the UTF-8 code page writes every name),
// else by its short name. The one name a file found by any route - a walk of the drive, a folder
// handed over in its short form, a definition's direct path, a backup - is shown, logged, kept
// and compared by. A folder's name ends without a backslash, a root's with one. "" when the path
// names nothing or a part has no name in the code page. A path past MAX_PATH is handed to the A
// functions by ReachablePath.
// One part of such a name: the entry's long name written exactly, else its short one.
inline bool ProgramPart(const WIN32_FIND_DATAW& fd, std::string& name) {
    return ExactProgramText(fd.cFileName, wcslen(fd.cFileName), name) ||
           (fd.cAlternateFileName[0] && ExactProgramText(fd.cAlternateFileName, wcslen(fd.cAlternateFileName), name));
}
inline std::string ProgramPath(const std::wstring& path) {
    ResolvedPath resolved;
    std::string named;
    if (!ResolvePath(path, resolved) || !ExactProgramText(resolved.root, named)) return {};
    for (size_t i = 0; i < resolved.parts.size(); ++i) {
        std::string name;
        if (!ProgramPart(resolved.parts[i], name)) return {};
        named += name;
        if (i + 1 < resolved.parts.size()) named += '\\';
    }
    return named;
}
inline std::string ProgramPath(const std::string& path) { return ProgramPath(WidePath(path)); }

// True when a part of the path ends in a blank or a dot ("." and ".." aside): the usual clean-up of
// a path drops those, and so names the namesake without them ("dot.\\x" is not "dot\\x").
inline bool HasPartEndingInBlankOrDot(const std::wstring& path) {
    for (size_t start = 0; start <= path.size();) {
        size_t end = path.find_first_of(L"\\/", start);
        if (end == std::wstring::npos) end = path.size();
        const std::wstring_view part(path.data() + start, end - start);
        if (!part.empty() && (part.back() == L' ' || part.back() == L'.') && part != L"." && part != L"..") return true;
        start = end + 1;
    }
    return false;
}

// The path a folder is walked by, whose entries' paths are made by adding their names to it: the
// path itself while it has at most `limit` characters, else the short form of the whole path where
// that has (an item yet to be made, its folder's short form and its own name); else the path as it
// is, and the call fails as it would. The walk's own calls take a part ending in a blank or a dot
// through the long-path form (scanner::SearchPattern).
inline std::string WalkablePath(const std::string& path, size_t limit) {
    const std::wstring wide = WidePath(path);
    if (wide.size() <= limit) return path;
    std::wstring shorter = ShortWidePath(wide);
    if (shorter.empty()) {
        const size_t slash = wide.find_last_of(L'\\');
        const std::wstring folder = slash == std::wstring::npos ? std::wstring() : ShortWidePath(wide.substr(0, slash));
        if (!folder.empty()) shorter = folder + wide.substr(slash);
    }
    std::string out;
    if (!shorter.empty() && shorter.size() <= limit && ExactProgramText(shorter, out)) return out;
    return path;
}

// The path an A function takes for the item the program names `path`, within `limit` characters:
// the path itself, else the short form of the whole path (WalkablePath); a path with a part ending
// in a blank or a dot in the long-path form ("\\?\\C:\\..."), which the A functions take as it
// is, else its parts' short names, which no clean-up changes. Only for calls: the user never reads this form,
// and no path is made by adding names to it.
inline std::string ReachablePath(const std::string& path, size_t limit = MAX_PATH - 1) {
    const std::wstring wide = WidePath(path);
    if (!HasPartEndingInBlankOrDot(wide)) return WalkablePath(path, limit);
    std::string out;
    if (const std::wstring longer = LongForm(wide); longer.size() <= limit && ExactProgramText(longer, out)) return out;
    if (const std::wstring shorter = ShortNamedPath(wide, true);
        !shorter.empty() && shorter.size() <= limit && ExactProgramText(shorter, out))
        return out;
    // Past the limit the call fails, as it would: the path as given would reach the namesake.
    return ExactProgramText(LongForm(wide), out) ? out : path;
}

// The long form of a path where it can be written exactly within MAX_PATH; else the path as given
// (a short form names the same item).
inline std::string LongFormPath(const std::string& path) {
    const std::wstring wide = WidePath(path);
    std::wstring longer(MAX_PATH, L'\0');
    DWORD n = GetLongPathNameW(wide.c_str(), longer.data(), static_cast<DWORD>(longer.size()));
    if (n >= longer.size()) {
        longer.assign(n, L'\0');
        n = GetLongPathNameW(wide.c_str(), longer.data(), n);
    }
    if (n == 0 || n >= longer.size()) return path;
    longer.resize(n);
    std::string out;
    return ExactProgramText(longer, out) && out.size() < MAX_PATH ? out : path;
}

}  // namespace base

// The path rules of files, folders and registry keys, and the forms a recorded path takes.
#include "components/backup/ArchivePaths.h"

#include <algorithm>
#include <cwctype>

#include "base/ProgramText.h"
#include "base/Text.h"

// The system's own upper-casing of one code unit, the one its ordinal comparison uses.
extern "C" __declspec(dllimport) WCHAR NTAPI RtlUpcaseUnicodeChar(WCHAR c);

namespace backup::detail {

HKEY RootOf(const std::wstring& full, std::wstring& rest) {
    const size_t slash = full.find(L'\\');
    const std::wstring root = full.substr(0, slash);
    rest = slash == std::wstring::npos ? std::wstring() : full.substr(slash + 1);
    if (root == L"HKEY_CURRENT_USER") return HKEY_CURRENT_USER;
    if (root == L"HKEY_CLASSES_ROOT") return HKEY_CLASSES_ROOT;
    if (root == L"HKEY_LOCAL_MACHINE") return HKEY_LOCAL_MACHINE;
    if (root == L"HKEY_USERS") return HKEY_USERS;
    return nullptr;
}

bool IsRestorablePath(const std::wstring& path) { return IsSafeFilePath(path); }

std::wstring LongForm(const std::wstring& path) { return base::LongForm(path); }

std::wstring LongPathOf(const std::wstring& path) {
    // Part by part from the root, each by its own long name: the system's long-path call, once the
    // long form passes MAX_PATH, leaves the short names of the folders above as they were given.
    base::ResolvedPath resolved;
    if (!base::ResolvePath(path, resolved)) return {};
    std::wstring out = resolved.root;
    for (size_t i = 0; i < resolved.parts.size(); ++i) {
        if (i > 0) out += L'\\';
        out += resolved.parts[i].cFileName;
    }
    return out;
}

std::string ShownPath(const std::wstring& path) {
    const std::string named = base::ProgramPath(path);
    return named.empty() ? NarrowText(path) : named;
}

std::string NarrowText(const std::wstring& text) {
    std::string out;
    if (base::ExactProgramText(text, out)) return out;
    return base::ProgramText(text.data(), text.size());
}

bool SameName(const std::wstring& a, const std::wstring& b) { return base::EqualsNoCase(a, b); }

std::wstring NameKey(const std::wstring& name) {
    std::wstring key = name;
    for (wchar_t& c : key) c = RtlUpcaseUnicodeChar(c);
    return key;
}

}  // namespace backup::detail

namespace backup {

using detail::kMaxRecordedPath;
using detail::kRestoreTempName;
using detail::RootOf;

namespace {

// Names Windows reserves for devices in every folder, with any extension and in any case:
// "NUL.txt" opens the null device, not a file.
bool IsDeviceName(const std::wstring& part) {
    std::wstring base = part.substr(0, part.find(L'.'));
    while (!base.empty() && base.back() == L' ') base.pop_back();
    for (wchar_t& c : base) c = static_cast<wchar_t>(std::towupper(c));
    static const wchar_t* const kDevices[] = {L"CON", L"PRN", L"AUX", L"NUL", L"CONIN$", L"CONOUT$", L"CLOCK$"};
    for (const wchar_t* d : kDevices)
        if (base == d) return true;
    // COM0-9 and LPT0-9, the superscript digits included.
    return base.size() == 4 && (base.compare(0, 3, L"COM") == 0 || base.compare(0, 3, L"LPT") == 0) &&
           ((base[3] >= L'0' && base[3] <= L'9') || base[3] == L'\x00B9' || base[3] == L'\x00B2' ||
            base[3] == L'\x00B3');
}

// One name of a file path: not empty, "." or "..", no character Windows refuses in a name
// (wildcards included), not a device, at most 255 characters. A blank or a dot at its end stays:
// every call takes the long-path form, which keeps them, so "victim.txt." is never "victim.txt".
bool IsSafeFileName(const std::wstring& part) {
    if (part.empty() || part == L"." || part == L".." || part.size() > 255) return false;
    for (wchar_t c : part)
        if (c < 32 || (c < 128 && std::wcschr(L"<>:\"/\\|?*", c))) return false;
    return !IsDeviceName(part);
}

}  // namespace

bool IsSafeFilePath(const std::wstring& path) {
    const base::PathRoot root = base::RootOf(path);
    if (root == base::PathRoot::None) return false;
    const bool drive = root == base::PathRoot::Drive, unc = root == base::PathRoot::Share;
    // Any length the wide functions take, with room for the restore's temporary name beside it.
    if (path.size() + 1 + kRestoreTempName > kMaxRecordedPath || path.find(L'\0') != std::wstring::npos) return false;
    size_t start = drive ? 3 : 2;
    // A network path names its server and its share before the first name in it: "\\server"
    // alone, or "\\server\share", is no place a file or folder can be put back.
    if (unc && std::count(path.begin() + 2, path.end(), L'\\') < 2) return false;
    while (start <= path.size()) {
        size_t end = path.find(L'\\', start);
        if (end == std::wstring::npos) end = path.size();
        if (!IsSafeFileName(path.substr(start, end - start))) return false;
        start = end + 1;
    }
    return true;
}

bool IsSafeFilePath(const std::string& path) { return IsSafeFilePath(base::WidePath(path)); }

bool IsSafeRegistryPath(const std::wstring& path) {
    std::wstring rest;
    // A NUL would cut the key short: the restore would write into another key.
    if (path.find(L'\0') != std::wstring::npos || !RootOf(path, rest) || rest.empty()) return false;
    size_t start = 0;
    while (start <= rest.size()) {
        size_t end = rest.find(L'\\', start);
        if (end == std::wstring::npos) end = rest.size();
        const std::wstring part = rest.substr(start, end - start);
        if (part.empty() || part == L"." || part == L".." || part.size() > 255) return false;
        start = end + 1;
    }
    return true;
}

bool IsSafeRegistryPath(const std::string& path) { return IsSafeRegistryPath(base::WidePath(path)); }

}  // namespace backup

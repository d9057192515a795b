#include "core/RegistryView.h"

#include <vector>

#include "base/Handles.h"
#include "base/Text.h"

namespace regview {
namespace {
bool RunsUnderWow64() {
#if defined(_WIN64)
    return false;
#else
    using IsWow64ProcessFn = BOOL(WINAPI*)(HANDLE, PBOOL);
    HMODULE kernel = GetModuleHandleA("kernel32.dll");
    auto fn = kernel ? reinterpret_cast<IsWow64ProcessFn>(GetProcAddress(kernel, "IsWow64Process")) : nullptr;
    BOOL wow = FALSE;
    return fn && fn(GetCurrentProcess(), &wow) && wow;
#endif
}

constexpr char kWow64Node[] = "Wow6432Node";

// The first component of `path` and what follows its backslash ("" when none follows).
std::pair<std::string, std::string> Split(const std::string& path) {
    const size_t slash = path.find('\\');
    if (slash == std::string::npos) return {path, {}};
    return {path.substr(0, slash), path.substr(slash + 1)};
}

// The key's own name as the kernel holds it ("\REGISTRY\MACHINE\SOFTWARE\..."), upper-cased;
// "" when the system does not say. Two handles name one key when their names are equal.
std::string KernelName(HKEY key) {
    using NtQueryKeyFn = LONG(WINAPI*)(HANDLE, int, PVOID, ULONG, PULONG);
    static const auto query = [] {
        HMODULE ntdll = GetModuleHandleA("ntdll.dll");
        return ntdll ? reinterpret_cast<NtQueryKeyFn>(GetProcAddress(ntdll, "NtQueryKey")) : nullptr;
    }();
    if (!query) return {};
    constexpr int kKeyNameInformation = 3;
    std::vector<ULONG> buffer(8192);
    ULONG needed = 0;
    if (query(key, kKeyNameInformation, buffer.data(), static_cast<ULONG>(buffer.size() * sizeof(ULONG)), &needed) != 0)
        return {};
    const ULONG bytes = buffer[0];
    const auto* name = reinterpret_cast<const wchar_t*>(buffer.data() + 1);
    std::wstring wide(name, bytes / sizeof(wchar_t));
    CharUpperBuffW(wide.data(), static_cast<DWORD>(wide.size()));
    std::string out;
    for (wchar_t c : wide) out += c < 0x80 ? static_cast<char>(c) : '?';
    return out;
}

bool Opens(HKEY root, const std::string& path, REGSAM view, base::RegKey& key) {
    return RegOpenKeyExA(root, path.c_str(), 0, KEY_QUERY_VALUE | view, key.put()) == ERROR_SUCCESS;
}
}  // namespace

REGSAM Native() {
    static const REGSAM view = RunsUnderWow64() ? KEY_WOW64_64KEY : 0;
    return view;
}

LONG DeleteKey(HKEY parent, const char* subKey) {
    if (Native() != 0) {
        using RegDeleteKeyExAFn = LONG(WINAPI*)(HKEY, LPCSTR, REGSAM, DWORD);
        HMODULE advapi = GetModuleHandleA("advapi32.dll");
        auto fn = advapi ? reinterpret_cast<RegDeleteKeyExAFn>(GetProcAddress(advapi, "RegDeleteKeyExA")) : nullptr;
        if (fn) return fn(parent, subKey, Native(), 0);
    }
    return RegDeleteKeyA(parent, subKey);
}

bool HasWow64View() {
    static const bool has = [] {
#if !defined(_WIN64)
        if (!RunsUnderWow64()) return false;
#endif
        base::RegKey key;
        return Opens(HKEY_LOCAL_MACHINE, std::string("Software\\") + kWow64Node, Native(), key);
    }();
    return has;
}

namespace {
// Of the classes, the class identifiers and the interfaces are the 32-bit programs' own; the type
// libraries (and the other classes definitions name) are shared between the views.
bool RedirectedClasses(const std::string& name) {
    return base::EqualsNoCase(name, "CLSID") || base::EqualsNoCase(name, "Interface");
}
}  // namespace

std::string Wow64Path(HKEY root, const std::string& path) {
    if (!HasWow64View()) return {};
    const auto [first, rest] = Split(path);
    if (root == HKEY_CLASSES_ROOT) {
        if (!RedirectedClasses(first)) return {};
        return std::string(kWow64Node) + "\\" + path;
    }
    // Of a user's keys only the class identifiers are the 32-bit programs' own (a 32-bit installer
    // registering a class for the user writes Software\Classes\Wow6432Node\CLSID).
    const bool user = root == HKEY_CURRENT_USER;
    if ((root != HKEY_LOCAL_MACHINE && !user) || !base::EqualsNoCase(first, "Software") || rest.empty()) return {};
    const auto [second, below] = Split(rest);
    if (base::EqualsNoCase(second, kWow64Node) || (user && !base::EqualsNoCase(second, "Classes"))) return {};
    if (base::EqualsNoCase(second, "Classes")) {
        const auto [third, unused] = Split(below);
        if (!RedirectedClasses(third)) return {};
        return first + "\\" + second + "\\" + kWow64Node + "\\" + below;
    }
    return first + "\\" + kWow64Node + "\\" + rest;
}

bool SharedBetweenViews(HKEY root, const std::string& path) {
    if (!HasWow64View()) return false;
    // A key Windows shares between the views is what 32-bit programs see at the native name.
    base::RegKey seen, native;
    if (!Opens(root, path, KEY_WOW64_32KEY, seen) || !Opens(root, path, Native(), native)) return false;
    const std::string a = KernelName(seen.get()), b = KernelName(native.get());
    return !a.empty() && a == b;
}

std::string Wow64Twin(HKEY root, const std::string& path) {
    std::string twin = Wow64Path(root, path);
    if (twin.empty()) return {};
    base::RegKey named;
    if (!Opens(root, twin, Native(), named) || SharedBetweenViews(root, path)) return {};
    return twin;
}

namespace {
struct SystemFolders {
    std::string windows, system32, sysWow64;
};

const SystemFolders& Folders() {
    static const SystemFolders folders = [] {
        SystemFolders f;
        char buf[MAX_PATH + 1] = {};
        UINT n = GetWindowsDirectoryA(buf, MAX_PATH);
        if (n > 0 && n < MAX_PATH) f.windows.assign(buf, n);
        n = GetSystemDirectoryA(buf, MAX_PATH);
        if (n > 0 && n < MAX_PATH) f.system32.assign(buf, n);
        n = GetSystemWow64DirectoryA(buf, MAX_PATH);
        if (n > 0 && n < MAX_PATH) f.sysWow64.assign(buf, n);
        for (std::string* p : {&f.windows, &f.system32, &f.sysWow64})
            while (!p->empty() && p->back() == '\\') p->pop_back();
        return f;
    }();
    return folders;
}

// True (and what follows, with its backslash or "") when `path` is `folder` or lies below it.
bool Below(const std::string& path, const std::string& folder, std::string& rest) {
    if (folder.empty() || path.size() < folder.size() || !base::EqualsNoCase(path.substr(0, folder.size()), folder))
        return false;
    if (path.size() > folder.size() && path[folder.size()] != '\\') return false;
    rest = path.substr(folder.size());
    return true;
}

// The folders below System32 that the file system redirector leaves alone.
bool Exempt(const std::string& rest) {
    static const char* const exempt[] = {"\\catroot",      "\\catroot2", "\\driverstore",
                                         "\\drivers\\etc", "\\logfiles", "\\spool"};
    std::string ignored;
    for (const char* e : exempt)
        if (Below(rest, e, ignored)) return true;
    return false;
}
}  // namespace

std::string FileSeenBy32BitProcess(const std::string& path) {
    if (!HasWow64View()) return path;
    const SystemFolders& f = Folders();
    if (f.windows.empty() || f.sysWow64.empty()) return path;
    std::string rest;
    if (Below(path, f.system32, rest)) return Exempt(rest) ? path : f.sysWow64 + rest;
    if (Below(path, f.windows + "\\Sysnative", rest)) return f.system32 + rest;
    if (Below(path, f.windows + "\\lastgood\\system32", rest)) return f.windows + "\\lastgood\\SysWOW64" + rest;
    if (base::EqualsNoCase(path, f.windows + "\\regedit.exe")) return f.sysWow64 + "\\regedit.exe";
    return path;
}

namespace detail {

std::string FileNamedInView(const std::string& path, bool view32, bool self32) {
    if (!self32) return view32 ? FileSeenBy32BitProcess(path) : path;
    // A 32-bit process itself: a 32-bit view's path is its own already; the native System32 is its
    // Sysnative.
    const SystemFolders& f = Folders();
    std::string rest;
    if (view32 || !HasWow64View() || f.windows.empty() || f.sysWow64.empty()) return path;
    if (Below(path, f.system32, rest) && !Exempt(rest)) return f.windows + "\\Sysnative" + rest;
    return path;
}

std::vector<std::string> NamesFor32BitProcess(const std::string& path, bool self32) {
    std::vector<std::string> candidates{path};
    const SystemFolders& f = Folders();
    std::string rest;
    if (self32) {
        // The walk's own names are a 32-bit process's: System32 and SysWOW64 name one file.
        if (HasWow64View() && !f.sysWow64.empty()) {
            if (Below(path, f.system32, rest) && !Exempt(rest)) candidates.push_back(f.sysWow64 + rest);
            if (Below(path, f.sysWow64, rest)) candidates.push_back(f.system32 + rest);
        }
        return candidates;
    }
    if (HasWow64View() && !f.sysWow64.empty()) {
        if (Below(path, f.sysWow64, rest)) candidates.push_back(f.system32 + rest);
        if (Below(path, f.system32, rest)) candidates.push_back(f.windows + "\\Sysnative" + rest);
        if (Below(path, f.windows + "\\lastgood\\SysWOW64", rest))
            candidates.push_back(f.windows + "\\lastgood\\system32" + rest);
        if (base::EqualsNoCase(path, f.sysWow64 + "\\regedit.exe")) candidates.push_back(f.windows + "\\regedit.exe");
    }
    // Only the names that lead there.
    std::vector<std::string> names;
    for (const std::string& c : candidates)
        if (base::EqualsNoCase(FileSeenBy32BitProcess(c), path)) names.push_back(c);
    return names;
}

}  // namespace detail

// This build's own bitness: a 32-bit Corvane walks and opens files as a 32-bit process does.
constexpr bool kSelf32 = sizeof(void*) == 4;

std::string FileNamedInView(const std::string& path, bool view32) {
    return detail::FileNamedInView(path, view32, kSelf32);
}

std::vector<std::string> NamesFor32BitProcess(const std::string& path) {
    return detail::NamesFor32BitProcess(path, kSelf32);
}

}  // namespace regview

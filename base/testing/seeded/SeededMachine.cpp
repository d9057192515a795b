/*
 * Plants a fixed set of test items on the machine, undoes them and builds the table of what a scan
 * is expected to report. The items are files from helper images or made-up bytes, shortcuts,
 * registry keys and values, hosts-file lines and running programs. BuildPlan derives the fixed set
 * from the machine's folders alone. Plant, PlantScale and StartProcesses carry it out and write a
 * tab-separated journal line before each change, so Restore can undo a crashed run. BuildExpected
 * then fills the table that Expected filters by phase and condition. RemoveLeftovers runs before
 * planting and again in TearDown. It first replays the journal, then Scrub deletes everything by
 * the plan's names.
 */
#include "base/testing/seeded/SeededMachine.h"

#include <objbase.h>
#include <psapi.h>
#include <shlobj.h>
#include <shobjidl.h>
#include <tlhelp32.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <stdexcept>
#include <tuple>

#include "base/Handles.h"
#include "base/ProgramText.h"
#include "base/TextFile.h"
#include "base/testing/Testing.h"
#include "base/testing/seeded/SeededImages.h"

namespace testing_support {
namespace {

// Every registry call adds this flag, so keys and values land in the 64-bit view whatever the
// bitness of the test build.
constexpr REGSAM kView = KEY_WOW64_64KEY;
constexpr const char* kRun = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";
constexpr const char* kRunOnce = "Software\\Microsoft\\Windows\\CurrentVersion\\RunOnce";
constexpr const char* kIeMain = "Software\\Microsoft\\Internet Explorer\\Main";
constexpr const char* kIeToolbar = "Software\\Microsoft\\Internet Explorer\\Toolbar";
constexpr const char* kBho = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Browser Helper Objects";
constexpr const char* kXupiterClsid = "{5E3D9B7A-1C4F-4B2A-9D61-7A0C2E8F4B13}";
constexpr const char* kNavigatorClsid = "{8A4C2E61-3B7D-4F09-A5E2-C61D0B9F7A24}";
constexpr const char* kHotbarBand = "{B8E6F1A2-7C3D-4E59-8A1B-2F4D6C9E0A35}";
constexpr const char* kStartPage = "http://www.coolwebsearch.com/";
// Class keys named in Russian, in ASCII and in French, each holding "Xupiter Toolbar".
const std::wstring kWideClasses[] = {L"{E2E2-\u041a\u043b\u044e\u0447}", L"{E2E3-ascii}", L"{E2E4-caf\u00e9}"};

std::string Upper(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}
// Case-insensitive through toupper on each byte; used to match full paths of processes and started
// programs.
bool SameText(const std::string& a, const std::string& b) { return Upper(a) == Upper(b); }

std::string NoTrailingBackslash(std::string s) {
    while (s.size() > 3 && s.back() == '\\') s.pop_back();
    return s;
}
// C:\a\b.exe gives C:\a, C:\a gives C:, and a name with no backslash gives "", which ends
// EnsureFolder's climb.
std::string ParentOf(const std::string& path) {
    const size_t slash = path.find_last_of('\\');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

// ---- registry

HKEY RootOf(const std::string& name) {
    // Any other root text throws, so a misspelt root in the plan or in a journal line stops the
    // work instead of touching another hive.
    if (name == "HKEY_CURRENT_USER") return HKEY_CURRENT_USER;
    if (name == "HKEY_LOCAL_MACHINE") return HKEY_LOCAL_MACHINE;
    if (name == "HKEY_CLASSES_ROOT") return HKEY_CLASSES_ROOT;
    throw std::runtime_error("seeded machine: unknown root " + name);
}

bool KeyExists(const std::string& root, const std::string& path) {
    base::RegKey key;
    return RegOpenKeyExA(RootOf(root), path.c_str(), 0, KEY_READ | kView, key.put()) == ERROR_SUCCESS;
}

struct ValueState {
    bool exists = false;
    DWORD type = REG_NONE;
    std::string data;
};

// The first query passes no buffer and learns the size. The buffer is grown and the query
// repeated, for up to four rounds in all, in case the value grows in between. An empty value
// succeeds in the first round with size 0. A missing key or value, or any other error, gives
// exists false.
ValueState ReadValue(const std::string& root, const std::string& keyPath, const std::string& name) {
    ValueState v;
    base::RegKey key;
    if (RegOpenKeyExA(RootOf(root), keyPath.c_str(), 0, KEY_QUERY_VALUE | kView, key.put()) != ERROR_SUCCESS) return v;
    for (int attempt = 0; attempt < 4; ++attempt) {
        DWORD size = static_cast<DWORD>(v.data.size());
        LONG rc = RegQueryValueExA(key.get(), name.c_str(), nullptr, &v.type,
                                   v.data.empty() ? nullptr : reinterpret_cast<BYTE*>(v.data.data()), &size);
        if (rc == ERROR_SUCCESS && size <= v.data.size()) {
            v.data.resize(size);
            v.exists = true;
            return v;
        }
        if (rc != ERROR_SUCCESS && rc != ERROR_MORE_DATA) return ValueState{};
        v.data.resize(size);
    }
    return ValueState{};
}

// RegDeleteTreeA with no subkey empties the key, which is then deleted through its root in the
// same 64-bit view. A key that cannot be opened is left alone.
void DeleteKeyTree(const std::string& root, const std::string& path) {
    {
        base::RegKey key;
        if (RegOpenKeyExA(RootOf(root), path.c_str(), 0, KEY_ALL_ACCESS | kView, key.put()) != ERROR_SUCCESS) return;
        RegDeleteTreeA(key.get(), nullptr);
    }
    RegDeleteKeyExA(RootOf(root), path.c_str(), kView, 0);
}

void WriteValue(const std::string& root, const std::string& keyPath, const std::string& name, DWORD type,
                const std::string& data) {
    base::RegKey key;
    if (RegCreateKeyExA(RootOf(root), keyPath.c_str(), 0, nullptr, 0, KEY_SET_VALUE | kView, nullptr, key.put(),
                        nullptr) != ERROR_SUCCESS)
        throw std::runtime_error("seeded machine: cannot open " + root + "\\" + keyPath);
    if (RegSetValueExA(key.get(), name.c_str(), 0, type, reinterpret_cast<const BYTE*>(data.data()),
                       static_cast<DWORD>(data.size())) != ERROR_SUCCESS)
        throw std::runtime_error("seeded machine: cannot write " + root + "\\" + keyPath + " " + name);
}

// A missing key or value is no error: restore and scrub call this for names that may never have
// been made.
void DeleteValue(const std::string& root, const std::string& keyPath, const std::string& name) {
    base::RegKey key;
    if (RegOpenKeyExA(RootOf(root), keyPath.c_str(), 0, KEY_SET_VALUE | kView, key.put()) != ERROR_SUCCESS) return;
    RegDeleteValueA(key.get(), name.c_str());
}

// REG_SZ data carries its terminating NUL: "4.1" becomes 4 bytes.
std::string Sz(const std::string& text) { return text + '\0'; }

// The data is cut at the first NUL and stripped of trailing backslashes. A missing value gives "",
// which the constructor rejects.
std::string QueryShellFolder(const char* name) {
    ValueState v =
        ReadValue("HKEY_CURRENT_USER", "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders", name);
    std::string s = v.data.substr(0, v.data.find('\0'));
    return NoTrailingBackslash(s);
}

// ---- files

void WriteBytes(const std::string& path, const std::string& bytes) {
    // CREATE_ALWAYS replaces any existing file. Empty bytes leave an empty file without a
    // WriteFile call, and a short write throws.
    base::FileHandle f(CreateFileA(base::ReachablePath(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                   FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!f) throw std::runtime_error("seeded machine: cannot create " + path);
    DWORD written = 0;
    if (!bytes.empty() && (!WriteFile(f.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) ||
                           written != bytes.size()))
        throw std::runtime_error("seeded machine: cannot write " + path);
}

bool PathExists(const std::string& path) {
    return GetFileAttributesA(base::ReachablePath(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

// A program that has just ended may hold its image a moment longer.
void DeleteFileNow(const std::string& named) {
    const std::string path = base::ReachablePath(named);
    // Up to 50 tries 20 ms apart, about one second. Attributes are cleared first, so hidden or
    // read-only files go too; a file still there afterwards is left without error.
    for (int attempt = 0; attempt < 50 && PathExists(path); ++attempt) {
        SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
        if (DeleteFileA(path.c_str())) return;
        Sleep(20);
    }
}

void RemoveTreeNow(const std::string& path) {
    if (!PathExists(path)) return;
    RemoveTree(path);
    // RemoveTree reports nothing, so its effect is checked by existence and retried up to 50 more
    // times, 20 ms apart.
    for (int attempt = 0; attempt < 50 && PathExists(path); ++attempt) {
        Sleep(20);
        RemoveTree(path);
    }
}

// Searches the generated image table by name; an unknown name throws, so a mistyped image in the
// plan stops planting.
std::string ImageBytes(const std::string& name) {
    for (size_t i = 0; i < seeded_images::kImageCount; ++i)
        if (name == seeded_images::kImages[i].name)
            return std::string(reinterpret_cast<const char*>(seeded_images::kImages[i].bytes),
                               seeded_images::kImages[i].size);
    throw std::runtime_error("seeded machine: no helper image " + name);
}

// A file that is no program: 20480 bytes whose one-byte checksum (the exclusive or of every
// byte but the first) is `checksum`.
std::string ChecksumFile(unsigned char checksum) {
    // Bytes 2 to 63 get i * 7 cut to a byte, and the rest stay zero. The last byte is x ^
    // checksum, where x is the exclusive or of bytes 1 to 20478. So bytes 1 to 20479 together give
    // exactly `checksum`.
    std::string bytes(20480, '\0');
    bytes[0] = 'M';
    bytes[1] = 'Z';
    for (size_t i = 2; i < 64; ++i) bytes[i] = static_cast<char>(i * 7);
    unsigned char x = 0;
    for (size_t i = 1; i + 1 < bytes.size(); ++i) x ^= static_cast<unsigned char>(bytes[i]);
    bytes.back() = static_cast<char>(x ^ checksum);
    return bytes;
}

// A cookie in the browser's cookie-file layout: name, value, site, flags and times, "*".
std::string CookieFile(const std::string& name, const std::string& value, const std::string& site) {
    return name + "\n" + value + "\n" + site + "\n1536\n2916341120\n31082215\n3912412880\n30029012\n*\n";
}

// Every process whose full image path matches, letter case aside, is ended and waited for up to 5
// s. Processes that cannot be opened or queried are skipped.
void KillProcessesRunning(const std::string& imagePath) {
    base::FileHandle snap(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    if (!snap) return;
    PROCESSENTRY32 e{};
    e.dwSize = sizeof e;
    for (BOOL more = Process32First(snap.get(), &e); more; more = Process32Next(snap.get(), &e)) {
        base::Handle p(
            OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION | PROCESS_TERMINATE | SYNCHRONIZE, FALSE, e.th32ProcessID));
        if (!p) continue;
        char image[MAX_PATH * 2];
        DWORD size = sizeof image;
        if (!QueryFullProcessImageNameA(p.get(), 0, image, &size)) continue;
        if (!SameText(std::string(image, size), imagePath)) continue;
        TerminateProcess(p.get(), 0);
        WaitForSingleObject(p.get(), 5000);
    }
}

// ---- the journal: what a run changed, written before each change, so that a crashed run can
// be put back by the next one.

std::string Hex(const std::string& bytes) {
    // Two upper-case digits per byte: the bytes 0x01 0x00 become 0100. Unhex reverses only this
    // upper-case form and drops an odd last digit.
    static const char* digits = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}
std::string Unhex(const std::string& hex) {
    std::string out;
    auto nibble = [](char c) { return c <= '9' ? c - '0' : c - 'A' + 10; };
    for (size_t i = 0; i + 1 < hex.size(); i += 2) out += static_cast<char>(nibble(hex[i]) * 16 + nibble(hex[i + 1]));
    return out;
}
// Splits on every tab and keeps empty fields: "V\tA\t" gives {V, A, ""}. So a journal line with
// empty hex data keeps its full count of seven fields.
std::vector<std::string> Fields(const std::string& line) {
    std::vector<std::string> f;
    size_t start = 0;
    for (size_t tab; (tab = line.find('\t', start)) != std::string::npos; start = tab + 1)
        f.push_back(line.substr(start, tab - start));
    f.push_back(line.substr(start));
    return f;
}

// Both live in the fixed journal folder, so the next run finds them even after a crash.
std::string JournalFile() { return SeededMachine::JournalFolder() + "\\journal.txt"; }
std::string HostsCopy() { return SeededMachine::JournalFolder() + "\\hosts.orig"; }

// Opens, appends one CRLF-ended line and closes for every entry, so each line is on disk before
// the change it records. A failed write throws, and the caller's change then never happens.
void Journal(const std::string& line) {
    base::FileHandle f(
        CreateFileA(JournalFile().c_str(), FILE_APPEND_DATA, 0, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!f) throw std::runtime_error("seeded machine: cannot write its journal");
    const std::string text = line + "\r\n";
    DWORD written = 0;
    if (!WriteFile(f.get(), text.data(), static_cast<DWORD>(text.size()), &written, nullptr) || written != text.size())
        throw std::runtime_error("seeded machine: cannot write its journal");
}

// ---- the plan: everything the machine plants

struct FileSpec {
    std::string path;
    std::string image;  // a helper image, or empty for `bytes`
    std::string bytes;
    DWORD attributes = FILE_ATTRIBUTE_NORMAL;
    // The SeededPlace the item is reported as; the plan uses File or Cookie.
    SeededPlace place = SeededPlace::File;
    // A look-alike is clean and must not be reported; Infection and LookAlikes split the items on
    // this flag.
    bool lookAlike = false;
    std::string note;
};
struct ShortcutSpec {
    std::string path;
    std::string target;
    bool dangling = false;  // the target is made for the save and removed again
    bool lookAlike = false;
    std::string note;
};
struct KeySpec {
    std::string root, path;
    bool lookAlike = false;
    std::string note;
};
struct ValueSpec {
    std::string root, key, name;
    DWORD type = REG_SZ;
    std::string text;
    bool own = true;  // our own name; false: a well-known value we overwrite and restore
    bool lookAlike = false;
    std::string note;
};
struct HostsLineSpec {
    std::string line;
    bool lookAlike = false;
    std::string note;
};

struct Plan {
    std::vector<std::string> ownFolders;  // wholly ours: removed as a tree
    std::vector<std::string> containers;  // ours, holding only planted items: removed as a tree, no item
    std::vector<FileSpec> files;
    std::vector<ShortcutSpec> shortcuts;
    std::vector<KeySpec> keys;
    std::vector<ValueSpec> values;  // keys named here are created as needed
    std::vector<HostsLineSpec> hosts;
    std::vector<std::pair<std::string, bool>> processes;  // program path, look-alike
};

struct Paths {
    std::string cwsbho, bargains, bargainsFolder, bargain, sdbot, msconfd, egdial, bpkFolder, bpkhk, gatorFolder,
        gatorData, gatorExe, gatorPrefs, akl, xupiter, hbtb, gmt, cmesys, hbinst, bonziFolder, bonzi, bonziLink, qhosts,
        navigatorFolder, navigator, navbar, navigatorLink, missingLink, missingTarget, sdbot2, msconfd32, bonzihlp,
        netupd, cookieDc, cookieAtdmt, cookieClean, cookieHidden, cookieIndex, names, scanme, bigFolder, dialers;
};

// Every path derives from the machine's folders alone. scanme and Dialer Pack sit at the root of
// the Windows folder's drive: w.substr(0, 2) keeps only its drive, for example C:.
Paths PathsOf(const SeededFolders& f) {
    Paths p;
    const std::string& w = f.windows;
    const std::string& s = f.system;
    const std::string& pf = f.programFiles;
    const std::string programs = f.startMenu + "\\Programs";
    p.cwsbho = s + "\\cwsbho.exe";
    p.bargainsFolder = pf + "\\BargainBuddy";
    p.bargains = p.bargainsFolder + "\\bargains.exe";
    p.bargain = w + "\\bargain.exe";
    p.sdbot = w + "\\sdbot.exe";
    p.msconfd = s + "\\msconfd.dll";
    p.egdial = w + "\\egdial32.exe";
    p.bpkFolder = w + "\\bpk";
    p.bpkhk = p.bpkFolder + "\\bpkhk.dll";
    p.gatorFolder = pf + "\\gator";
    p.gatorData = p.gatorFolder + "\\Data";
    p.gatorExe = p.gatorFolder + "\\gator.exe";
    p.gatorPrefs = p.gatorData + "\\prefs.dat";
    p.akl = s + "\\akl.exe";
    p.xupiter = s + "\\xupiter.dll";
    p.hbtb = s + "\\hbtb.dll";
    p.gmt = w + "\\gmt.exe";
    p.cmesys = f.appData + "\\cmesys.exe";
    p.hbinst = f.temp + "\\hbinst.exe";
    p.bonziFolder = pf + "\\BonziBuddy";
    p.bonzi = p.bonziFolder + "\\bonzibdy.exe";
    p.bonziLink = programs + "\\BonziBuddy.lnk";
    p.qhosts = f.appData + "\\qhosts.exe";
    p.navigatorFolder = pf + "\\Navigator";
    p.navigator = p.navigatorFolder + "\\navigator.exe";
    p.navbar = p.navigatorFolder + "\\navbar.dll";
    p.navigatorLink = programs + "\\Navigator Deals.lnk";
    p.missingLink = programs + "\\Bonzi Updater.lnk";
    p.missingTarget = p.navigatorFolder + "\\bonziupd.exe";
    p.sdbot2 = w + "\\sdbot2.exe";
    p.msconfd32 = s + "\\msconfd32.dll";
    p.bonzihlp = s + "\\bonzihlp.dll";
    p.netupd = w + "\\netupd.exe";
    p.cookieDc = f.cookies + "\\user@doubleclick[1].txt";
    p.cookieAtdmt = f.cookies + "\\user@atdmt[2].txt";
    p.cookieClean = f.cookies + "\\user@example[1].txt";
    p.cookieHidden = f.cookies + "\\user@doubleclick[3].txt";
    p.cookieIndex = f.cookies + "\\index.dat";
    p.names = pf + "\\Common Names";
    p.scanme = w.substr(0, 2) + "\\scanme";
    p.bigFolder = p.gatorFolder + "\\Big";
    p.dialers = w.substr(0, 2) + "\\Dialer Pack";
    return p;
}

// Depends only on the folders, so a later run rebuilds the same plan and Scrub can find a crashed
// run's items by name.
Plan BuildPlan(const SeededFolders& f) {
    const Paths p = PathsOf(f);
    Plan plan;
    plan.ownFolders = {p.bargainsFolder, p.gatorFolder, p.bonziFolder, p.navigatorFolder, p.bpkFolder};
    plan.containers = {p.names, p.scanme, p.dialers};

    // Takes a file from a named helper image; `data` below takes literal bytes, a place and
    // attributes instead.
    auto file = [&](const std::string& path, const std::string& image, bool lookAlike, const std::string& note) {
        FileSpec s;
        s.path = path;
        s.image = image;
        s.lookAlike = lookAlike;
        s.note = note;
        plan.files.push_back(s);
    };
    auto data = [&](const std::string& path, const std::string& bytes, bool lookAlike, const std::string& note,
                    SeededPlace place = SeededPlace::File, DWORD attributes = FILE_ATTRIBUTE_NORMAL) {
        FileSpec s;
        s.path = path;
        s.bytes = bytes;
        s.lookAlike = lookAlike;
        s.note = note;
        s.place = place;
        s.attributes = attributes;
        plan.files.push_back(s);
    };

    // Programs; three of them run.
    file(p.cwsbho, "neutral", false, "running; MEMA cwsbho.exe, HAFI cwsbho.exe");
    file(p.bargains, "neutral", false, "running; MEMA bargains.exe, direct SAFI and SAFO paths");
    file(p.bargain, "neutral", true, "running; one letter short of bargains.exe");
    file(p.sdbot, "neutral", false, "TAFI sdbot.exe");
    file(p.msconfd, "neutral", false, "HAFI msconfd.dll");
    file(p.egdial, "neutral", false, "DAFI pattern egdial*.exe");
    file(p.bpkhk, "neutral", false, "KAFI relative name bpk\\bpkhk.dll");
    file(p.gatorExe, "neutral", false, "SAFO folder gator, SAFI gator.exe");
    data(p.gatorPrefs, "[Wallet]\r\nUser=seeded\r\n", false, "inside the SAFO folder gator");
    file(p.akl, "neutral", false, "direct KAFI path %SYS%\\akl.exe; its RunOnce value");
    file(p.xupiter, "fd", false, "direct HAFI path %SYS%\\xupiter.dll; description Xupiter Toolbar; CLSID server");
    // Found only by the advanced property search.
    file(p.hbtb, "ofn", false, "original file name hotbar.dll");
    file(p.gmt, "ce", false, "company Gator Corporation");
    file(p.cmesys, "cw", false, "company Claria Corporation (contains Claria)");
    file(p.hbinst, "ifn", false, "internal name hotbarsa");
    file(p.bonzi, "pn", false, "product name BonziBUDDY; only its Start Menu shortcut leads there");
    data(p.qhosts, ChecksumFile(17), false, "no version data; checksum 17, 20480 bytes (qhosts.exe is in REMO)");
    // Look-alikes.
    file(p.sdbot2, "neutral", true, "a name like sdbot.exe");
    file(p.msconfd32, "neutral", true, "a name like msconfd.dll");
    file(p.navigator, "neutral", true, "company Navigator Systems (contains gator); folder Navigator");
    file(p.navbar, "neutral", true, "server of a clean CLSID");
    file(p.bonzihlp, "ms", true, "product BonziBUDDY, but company Microsoft Corporation");
    data(p.netupd, ChecksumFile(16), true, "20480 bytes like qhosts.exe, checksum 16");

    // Cookies.
    data(p.cookieDc, CookieFile("id", "2c6f1e0a9b", "doubleclick.net/"), false, "COOK doubleclick",
         SeededPlace::Cookie);
    data(p.cookieAtdmt, CookieFile("AA002", "1083842950-2904721", "atdmt.com/"), false, "COOK atdmt",
         SeededPlace::Cookie);
    data(p.cookieClean, CookieFile("pref", "lang=en", "example.org/"), true,
         "clean cookie; recorded as Other only with AllCookies on", SeededPlace::Cookie);
    data(p.cookieHidden, CookieFile("id", "77aa00", "doubleclick.net/"), true, "hidden: not listed",
         SeededPlace::Cookie, FILE_ATTRIBUTE_HIDDEN);
    data(p.cookieIndex, "Client UrlCache MMF Ver 5.2 doubleclick", true, "not a .txt file", SeededPlace::Cookie);

    // Shortcuts.
    plan.shortcuts.push_back({p.bonziLink, p.bonzi, false, false, "leads the advanced search to bonzibdy.exe"});
    plan.shortcuts.push_back({p.navigatorLink, p.navigator, false, true, "leads to a clean program"});
    plan.shortcuts.push_back({p.missingLink, p.missingTarget, true, true, "its target does not exist"});

    // Registry keys.
    const std::string xClsid = std::string("CLSID\\") + kXupiterClsid;
    const std::string nClsid = std::string("CLSID\\") + kNavigatorClsid;
    plan.keys.push_back({"HKEY_CLASSES_ROOT", xClsid, false, "CLSID whose data names Xupiter (REGS XUPITER)"});
    plan.keys.push_back({"HKEY_LOCAL_MACHINE", std::string(kBho) + "\\" + kXupiterClsid, false, "REGK helper object"});
    plan.keys.push_back({"HKEY_CURRENT_USER", "Software\\Hotbar", false, "REGK HKEY_CURRENT_USER\\Software\\Hotbar"});
    plan.keys.push_back({"HKEY_CLASSES_ROOT", nClsid, true, "clean CLSID"});
    plan.keys.push_back(
        {"HKEY_LOCAL_MACHINE", std::string(kBho) + "\\" + kNavigatorClsid, true, "clean helper object"});
    plan.keys.push_back({"HKEY_CURRENT_USER", "Software\\Navigator", true, "a key like Software\\Gator"});

    auto value = [&](const std::string& root, const std::string& key, const std::string& name, DWORD type,
                     const std::string& text, bool own, bool lookAlike, const std::string& note) {
        plan.values.push_back({root, key, name, type, text, own, lookAlike, note});
    };
    const std::string hkcu = "HKEY_CURRENT_USER", hklm = "HKEY_LOCAL_MACHINE", hkcr = "HKEY_CLASSES_ROOT";
    value(hkcr, xClsid, "", REG_SZ, "Xupiter Toolbar", true, false, "");
    value(hkcr, xClsid + "\\InprocServer32", "", REG_SZ, p.xupiter, true, false, "");
    value(hkcr, xClsid + "\\InprocServer32", "ThreadingModel", REG_SZ, "Apartment", true, false, "");
    value(hklm, std::string(kBho) + "\\" + kXupiterClsid, "", REG_SZ, "Xupiter", true, false, "");
    value(hkcu, "Software\\Hotbar", "Version", REG_SZ, "4.1", true, false, "");
    // DWORD data is given as its four raw little-endian bytes, value 1; PlantValue writes it
    // without adding a NUL.
    value(hkcu, "Software\\Hotbar\\Settings", "ShowBand", REG_DWORD, std::string("\1\0\0\0", 4), true, false, "");
    value(hkcr, nClsid, "", REG_SZ, "Navigator Band", true, true, "");
    value(hkcr, nClsid + "\\InprocServer32", "", REG_SZ, p.navbar, true, true, "");
    value(hklm, std::string(kBho) + "\\" + kNavigatorClsid, "", REG_SZ, "Navigator", true, true, "");
    value(hkcu, "Software\\Navigator", "Version", REG_SZ, "2.0", true, true, "");

    value(hklm, kRun, "bargains", REG_SZ, p.bargains, true, false, "REGV name bargains");
    value(hklm, kRun, "bargain", REG_SZ, p.bargain, true, true, "clean Run value with a name like bargains");
    value(hkcu, kRun, "CWS Helper", REG_SZ, "\"" + p.cwsbho + "\" /coolwebsearch", true, false,
          "data holds COOLWEBSEARCH (REGS)");
    value(hkcu, kRun, "XupiterUpdate", REG_EXPAND_SZ, "rundll32.exe %SystemRoot%\\system32\\xupiter.dll,Update", true,
          false, "REG_EXPAND_SZ whose data holds XUPITER (REGS)");
    value(hkcu, kRun, "Navigator", REG_SZ, "\"" + p.navigator + "\" /tray", true, true, "clean Run value");
    value(hklm, kRunOnce, "AKL", REG_SZ, p.akl, true, false,
          "data equals the path that the direct check of akl.exe records");
    // own is false: the value may already exist, so Scrub never deletes it and only the journal's
    // before-state puts it back.
    value(hkcu, kIeMain, "Start Page", REG_SZ, kStartPage, false, false, "REGD Start Page coolwebsearch");
    value(hkcu, kIeToolbar, kHotbarBand, REG_SZ, "Hotbar", true, false, "REGD Toolbar, any value, hotbar");
    value(hkcu, kIeToolbar, "NavigatorBand", REG_SZ, "Navigator Deals", true, true, "clean toolbar value");

    // The lines are appended in this order after the existing contents; the look-alike lines must
    // not be reported.
    plan.hosts = {
        {"# seeded test machine", true, "a comment"},
        {"127.0.0.1       www.example-search.com", false, "HOSTS www.example-search.com (reported)"},
        {"203.0.113.7\twww.google.com", false, "HOSTS www.google.com (reported)"},
        {"127.0.0.1 ad.doubleclick.net", false, "HOSTS type Bad Host File Entries: a finding"},
        {"192.0.2.10 intranet.example.org", true, "a harmless entry"},
        {"127.0.0.1 www.example-search.com.au", true, "a host that only contains a defined one"},
    };

    // The three programs StartProcesses runs; the second member marks the look-alike.
    plan.processes = {{p.cwsbho, false}, {p.bargains, false}, {p.bargain, true}};
    return plan;
}

// ---- planting, with every change journaled first

void EnsureFolder(const std::string& path) {
    // An existing folder writes nothing to the journal.
    if (PathExists(path)) return;
    // The topmost missing folder goes into the journal: everything below it is ours.
    std::string missing = path;
    // Climbs while the parent is missing, stopping at a drive such as C: (two characters) or an
    // empty parent. Example: only C:\PF exists and the path is C:\PF\a\b. The journal gets D
    // C:\PF\a, and restore removes that whole tree.
    for (std::string up = ParentOf(path); !up.empty() && up.size() > 2 && !PathExists(up); up = ParentOf(up))
        missing = up;
    Journal("D\t" + missing);
    std::string partial;
    // Creates each prefix in turn. For C:\PF\a\b the prefixes are C:, C:\PF, C:\PF\a and then the
    // whole path, which comes from substr with npos. C: is skipped by its length.
    for (size_t pos = 0; pos != std::string::npos;) {
        pos = path.find('\\', pos + 1);
        partial = path.substr(0, pos);
        if (partial.size() > 2 && !PathExists(partial)) CreateDirectoryA(partial.c_str(), nullptr);
    }
    // A failed CreateDirectoryA is judged only here, by whether the full path exists.
    if (!PathExists(path)) throw std::runtime_error("seeded machine: cannot create " + path);
}

// The folder is journaled first, then the file, and only then is the file written, so a crash
// mid-write still leaves a line that removes it. Attributes such as hidden are set after the
// write.
void PlantFile(const std::string& path, const std::string& bytes, DWORD attributes) {
    EnsureFolder(ParentOf(path));
    Journal("F\t" + path);
    WriteBytes(path, bytes);
    if (attributes != FILE_ATTRIBUTE_NORMAL) SetFileAttributesA(base::ReachablePath(path).c_str(), attributes);
}

// Needs COM on this thread, which the constructor starts. The link's working folder is the
// target's folder. The path goes to UTF-16 through the ANSI code page for Save, and every failure
// throws after the interfaces are released.
void PlantShortcut(const std::string& path, const std::string& target) {
    EnsureFolder(ParentOf(path));
    Journal("F\t" + path);
    IShellLinkA* link = nullptr;
    if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA,
                                reinterpret_cast<void**>(&link))))
        throw std::runtime_error("seeded machine: no shell link object");
    IPersistFile* file = nullptr;
    HRESULT hr = link->SetPath(target.c_str());
    if (SUCCEEDED(hr)) hr = link->SetWorkingDirectory(ParentOf(target).c_str());
    if (SUCCEEDED(hr)) hr = link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file));
    if (SUCCEEDED(hr)) {
        std::wstring wide(path.size() + 1, L'\0');
        const int n = MultiByteToWideChar(CP_ACP, 0, path.c_str(), -1, wide.data(), static_cast<int>(wide.size()));
        hr = n > 0 ? file->Save(wide.c_str(), TRUE) : E_FAIL;
        file->Release();
    }
    link->Release();
    if (FAILED(hr)) throw std::runtime_error("seeded machine: cannot save shortcut " + path);
}

void EnsureKey(const std::string& root, const std::string& path) {
    if (KeyExists(root, path)) return;
    // The topmost missing key goes into the journal: everything below it is ours.
    std::string missing = path;
    // Checks each prefix from the top. For Software\A\B it tries Software, then Software\A, and
    // journals the first missing one, or the whole path when every prefix exists.
    for (size_t slash = path.find('\\'); slash != std::string::npos; slash = path.find('\\', slash + 1)) {
        if (!KeyExists(root, path.substr(0, slash))) {
            missing = path.substr(0, slash);
            break;
        }
    }
    Journal("K\t" + root + "\t" + missing);
    base::RegKey key;
    if (RegCreateKeyExA(RootOf(root), path.c_str(), 0, nullptr, 0, KEY_READ | kView, nullptr, key.put(), nullptr) !=
        ERROR_SUCCESS)
        throw std::runtime_error("seeded machine: cannot create " + root + "\\" + path);
}

void PlantValue(const ValueSpec& v) {
    EnsureKey(v.root, v.key);
    // The before-state, with its type and hex bytes, is journaled before the write. Example: an
    // existing REG_SZ value gives exists 1, type 1 and its bytes in hex, and restore writes them
    // back. A new value gives exists 0 and is deleted on restore.
    const ValueState before = ReadValue(v.root, v.key, v.name);
    Journal("V\t" + v.root + "\t" + v.key + "\t" + v.name + "\t" + (before.exists ? "1" : "0") + "\t" +
            std::to_string(before.type) + "\t" + Hex(before.data));
    const std::string data = v.type == REG_DWORD ? v.text : Sz(v.text);
    WriteValue(v.root, v.key, v.name, v.type, data);
}

void PlantHosts(const std::string& hostsFile, const std::vector<HostsLineSpec>& lines) {
    // The original bytes are copied to HostsCopy before the journal line, so restore can find
    // them. A hosts file that did not exist is journaled with 0 and deleted on restore.
    const bool existed = base::FileExists(hostsFile);
    std::string original;
    if (existed) {
        original = base::ReadWhole(hostsFile);
        WriteBytes(HostsCopy(), original);
    }
    Journal("H\t" + hostsFile + "\t" + (existed ? "1" : "0"));
    std::string text = original;
    // A last line without a newline gets CRLF first, so the first planted line stands on a line of
    // its own.
    if (!text.empty() && text.back() != '\n') text += "\r\n";
    for (const HostsLineSpec& l : lines) text += l.line + "\r\n";
    WriteBytes(hostsFile, text);
}

// ---- putting back

void Restore(const std::vector<std::string>& journal) {
    // Blank lines are dropped; every other line is split on tabs.
    std::vector<std::vector<std::string>> entries;
    for (const std::string& line : journal)
        if (!line.empty()) entries.push_back(Fields(line));
    // Applies `act` to entries whose first field is exactly the given letter; reverse walks newest
    // first.
    auto each = [&](char type, bool reverse, auto&& act) {
        if (reverse) {
            for (auto it = entries.rbegin(); it != entries.rend(); ++it)
                if ((*it)[0].size() == 1 && (*it)[0][0] == type) act(*it);
        } else {
            for (auto& e : entries)
                if (e[0].size() == 1 && e[0][0] == type) act(e);
        }
    };
    // Programs end first, so their images can be deleted below.
    each('P', false, [](const auto& e) {
        if (e.size() >= 2) KillProcessesRunning(e[1]);
    });
    // Files and then folders, newest first, so a file goes before the folder that holds it.
    each('F', true, [](const auto& e) {
        if (e.size() >= 2) DeleteFileNow(e[1]);
    });
    each('D', true, [](const auto& e) {
        if (e.size() >= 2) RemoveTreeNow(e[1]);
    });
    // Values back to their first journaled state (later entries for the same value are
    // undone first).
    each('V', true, [](const auto& e) {
        // Lines too short, or whose key is gone, are skipped. Newest first means a value's first
        // journaled before-state is written last and stands.
        if (e.size() < 7 || !KeyExists(e[1], e[2])) return;
        if (e[4] == "1")
            WriteValue(e[1], e[2], e[3], static_cast<DWORD>(std::stoul(e[5])), Unhex(e[6]));
        else
            DeleteValue(e[1], e[2], e[3]);
    });
    // Keys go after values, so values in surviving keys are restored first, and values in keys the
    // run made disappear with their keys.
    each('K', true, [](const auto& e) {
        if (e.size() >= 3) DeleteKeyTree(e[1], e[2]);
    });
    // A hosts file that existed gets the saved copy back, if the copy survived; one that did not
    // exist is deleted.
    each('H', false, [](const auto& e) {
        if (e.size() < 3) return;
        if (e[2] == "1") {
            if (base::FileExists(HostsCopy())) WriteBytes(e[1], base::ReadWhole(HostsCopy()));
        } else {
            DeleteFileNow(e[1]);
        }
    });
}

// ---- the machine at scale (SeededScale)

constexpr const char* kScaleRunPrefix = "Seeded startup item ";

// The Run values a scaled machine made, by their names.
void DeleteScaleRunValues() {
    base::RegKey key;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, kRun, 0, KEY_READ | KEY_SET_VALUE | kView, key.put()) != ERROR_SUCCESS) return;
    std::vector<std::string> ours;
    // Names are collected first and deleted afterwards. Deleting during an index-based enumeration
    // shifts the later values down and would skip some. The walk stops at the first failure of
    // RegEnumValueA.
    for (DWORD i = 0;; ++i) {
        char name[256];
        DWORD n = sizeof name;
        if (RegEnumValueA(key.get(), i, name, &n, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
        if (std::string(name, n).rfind(kScaleRunPrefix, 0) == 0) ours.emplace_back(name, n);
    }
    for (const std::string& name : ours) RegDeleteValueA(key.get(), name.c_str());
}

// Bytes that deflate as real files do: text in one half of the files, noise in the other.
std::string FillerBytes(size_t size, unsigned seed) {
    // Even seeds repeat the text line, starting at offset `seed`. Odd seeds fill with a 32-bit
    // xorshift sequence started from the seed, so files with the same seed get the same bytes.
    std::string bytes(size, '\0');
    uint32_t x = seed * 2654435761u + 1;
    if (seed % 2 == 0) {
        static const char line[] = "[Wallet] User=seeded Offer=tracked; a line of a spyware program's own data.\r\n";
        for (size_t i = 0; i < size; ++i) bytes[i] = line[(i + seed) % (sizeof line - 1)];
    } else {
        for (size_t i = 0; i < size; ++i) {
            x ^= x << 13, x ^= x >> 17, x ^= x << 5;
            bytes[i] = static_cast<char>(x);
        }
    }
    return bytes;
}

// What a run plants under our own names goes, journal or not.
void Scrub(const Plan& plan) {
    // Removes by the plan's own names, whether or not a journal survived. The order is processes,
    // wide class keys, files, shortcuts, folders, own values, keys and then the scale's Run
    // values. Values with own false stay, since only the journal knows their earlier data.
    for (const auto& p : plan.processes) KillProcessesRunning(p.first);
    // The wide class keys are deleted through the wide call, because the code-page journal cannot
    // hold their names.
    for (const std::wstring& name : kWideClasses) RegDeleteTreeW(HKEY_CLASSES_ROOT, (L"CLSID\\" + name).c_str());
    for (const FileSpec& f : plan.files) DeleteFileNow(f.path);
    for (const ShortcutSpec& s : plan.shortcuts) DeleteFileNow(s.path);
    for (const std::string& folder : plan.ownFolders) RemoveTreeNow(folder);
    for (const std::string& folder : plan.containers) RemoveTreeNow(folder);
    for (const ValueSpec& v : plan.values)
        if (v.own) DeleteValue(v.root, v.key, v.name);
    for (const KeySpec& k : plan.keys) DeleteKeyTree(k.root, k.path);
    DeleteScaleRunValues();
}

std::string PlaceText(const std::string& root, const std::string& key) { return root + "\\" + key; }

// The registration-file form of string data: quoted, every backslash doubled.
std::string RegFileText(const std::string& text) {
    // Example: C:\a.exe becomes "C:\\a.exe", quotes included.
    std::string out = "\"";
    for (char c : text) {
        out += c;
        if (c == '\\') out += '\\';
    }
    return out + "\"";
}

}  // namespace

// ---- public

std::string ShortPathOf(const std::string& path) {
    // Returns "" when the call fails or the short form needs 256 characters or more.
    char buf[256];
    const DWORD n = GetShortPathNameA(path.c_str(), buf, sizeof buf);
    if (n == 0 || n >= sizeof buf) return {};
    return std::string(buf, n);
}

// The Windows and system folders come from the API, Program Files from the registry cut at the
// first NUL, and the user folders from the Shell Folders key. Any of these may come back empty,
// which the constructor checks for every folder but the hosts file.
SeededFolders ReadSeededFolders() {
    SeededFolders f;
    char buf[MAX_PATH + 1];
    UINT n = GetWindowsDirectoryA(buf, MAX_PATH);
    f.windows = NoTrailingBackslash(std::string(buf, n));
    n = GetSystemDirectoryA(buf, MAX_PATH);
    f.system = NoTrailingBackslash(std::string(buf, n));
    const ValueState pf =
        ReadValue("HKEY_LOCAL_MACHINE", "SOFTWARE\\Microsoft\\Windows\\CurrentVersion", "ProgramFilesDir");
    f.programFiles = NoTrailingBackslash(pf.data.substr(0, pf.data.find('\0')));
    f.appData = QueryShellFolder("AppData");
    const DWORD t = GetTempPathA(MAX_PATH, buf);
    f.temp = NoTrailingBackslash(std::string(buf, t));
    f.cookies = QueryShellFolder("Cookies");
    f.startMenu = QueryShellFolder("Start Menu");
    f.hostsFile = f.system + "\\drivers\\etc\\hosts";
    return f;
}

// A fixed name under %TEMP%, the same for every run, so the next run finds a crashed run's
// journal.
std::string SeededMachine::JournalFolder() {
    char buf[MAX_PATH + 1];
    const DWORD n = GetTempPathA(MAX_PATH, buf);
    return NoTrailingBackslash(std::string(buf, n)) + "\\corvane-seeded";
}

// The journal undoes changes first, including overwritten values and the hosts file. Scrub then
// removes by name whatever the journal missed. The journal folder goes last, so planting starts
// with an empty journal.
void SeededMachine::RemoveLeftovers() {
    if (base::FileExists(JournalFile())) Restore(base::ReadLines(JournalFile()));
    Scrub(BuildPlan(ReadSeededFolders()));
    RemoveTreeNow(JournalFolder());
}

SeededMachine::SeededMachine(const SeededScale& scale) {
    const auto start = std::chrono::steady_clock::now();
    // S_FALSE also needs a matching CoUninitialize. Any other result, such as RPC_E_CHANGED_MODE,
    // leaves COM alone.
    const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    comStarted_ = com == S_OK || com == S_FALSE;
    folders_ = ReadSeededFolders();
    // An empty folder would root the planted paths at the current drive, so setup stops here
    // before anything changes.
    for (const std::string* f : {&folders_.windows, &folders_.system, &folders_.programFiles, &folders_.appData,
                                 &folders_.temp, &folders_.cookies, &folders_.startMenu})
        if (f->empty()) throw std::runtime_error("seeded machine: a folder of the prefix is unknown");
    RemoveLeftovers();
    CreateDirectoryA(JournalFolder().c_str(), nullptr);
    // The order matters: BuildExpected reads process ids and the names that Plant records.
    try {
        Plant();
        PlantScale(scale);
        StartProcesses();
        BuildExpected();
    } catch (...) {
        // A constructor that throws gets no destructor call, so TearDown undoes the partial setup
        // here; the journal tells what was already changed.
        TearDown();
        throw;
    }
    // Measures the whole setup, including the removal of leftovers and the wait for the started
    // programs.
    plantSeconds_ = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

SeededMachine::~SeededMachine() { TearDown(); }

void SeededMachine::TearDown() {
    for (Started& s : started_) {
        // Programs are ended before files are removed, so their images can be deleted. Closing the
        // job, set to kill on close, ends any process still in it.
        TerminateProcess(s.process, 0);
        WaitForSingleObject(s.process, 5000);
        CloseHandle(s.process);
    }
    // Handles and flags are reset, so a second TearDown only repeats RemoveLeftovers.
    started_.clear();
    if (job_) CloseHandle(job_);
    job_ = nullptr;
    try {
        RemoveLeftovers();
    } catch (...) {
        // A destructor must not throw; what stays is put back by the next run.
    }
    if (comStarted_) CoUninitialize();
    comStarted_ = false;
}

// Makes the folders below `container` (wide names, made through the long-path form, so that
// any length can be reached) and answers the path the program names the last one by
// (base::ProgramPath: each name as it is where the code page writes it, else its short name).
std::string MakeFoldersBeyondAnsi(const std::string& container, const std::vector<std::wstring>& names) {
    EnsureFolder(container);
    std::wstring wide = base::WidePath(container);
    for (const std::wstring& n : names) {
        wide += L"\\" + n;
        // A folder that already exists is accepted, so a chain can be made again just to learn its
        // name, as the items for the Russian and Japanese folders do.
        if (!CreateDirectoryW((L"\\\\?\\" + wide).c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS)
            throw std::runtime_error("seeded machine: cannot create a folder below " + container);
    }
    const std::string named = base::ProgramPath(wide);
    if (named.empty()) throw std::runtime_error("seeded machine: no name for a folder below " + container);
    return named;
}

// Plants a file by its wide name below the wide folders under `container` (made as needed) and
// answers the path the program names it by (base::ProgramPath).
std::string PlantFileBeyondAnsi(const std::string& container, const std::vector<std::wstring>& folders,
                                const std::wstring& name, const std::string& bytes) {
    // Neither the wide folders nor the file write a journal line of their own; they lie below
    // `container`.
    MakeFoldersBeyondAnsi(container, folders);
    std::wstring wide = base::WidePath(container);
    for (const std::wstring& f : folders) wide += L"\\" + f;
    const std::wstring longForm = L"\\\\?\\" + wide + L"\\" + name;
    {
        base::FileHandle f(CreateFileW(longForm.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
        DWORD written = 0;
        if (!f || !WriteFile(f.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) ||
            written != bytes.size())
            throw std::runtime_error("seeded machine: cannot write a file below " + container);
    }
    const std::string named = base::ProgramPath(wide + L"\\" + name);
    if (named.empty()) throw std::runtime_error("seeded machine: no name for a file below " + container);
    return named;
}

void SeededMachine::Plant() {
    const Plan plan = BuildPlan(folders_);
    // Where only the wide calls reach: a folder whose name the code page cannot write, and a path
    // of more than 300 characters.
    const std::string names = PathsOf(folders_).names;
    std::vector<std::wstring> deep;
    // Six names of about fifty characters each take the path past 300 characters.
    for (int i = 0; i < 6; ++i)
        deep.push_back(L"A folder with a long name on a path past MAX_PATH " + std::to_wstring(i));
    std::vector<std::wstring> levels;  // Cyrillic names on a path past MAX_PATH
    for (int i = 1; i <= 6; ++i)
        levels.push_back(L"\u0443\u0440\u043e\u0432\u0435\u043d\u044c-0" + std::to_wstring(i) +
                         L"-\u043f\u0430\u043f\u043a\u0430-\u0441-\u0434\u043b\u0438\u043d\u043d\u044b\u043c-"
                         L"\u0438\u043c\u0435\u043d\u0435\u043c");
    const std::vector<std::pair<std::vector<std::wstring>, const char*>> places = {
        {{L"\u65e5\u672c\u8a9e"}, "TAFI sdbot.exe in a folder named in Japanese"},
        {{L"Zden\u011bk"}, "TAFI sdbot.exe in a folder named in Czech (Zdenek is another name)"},
        {deep, "TAFI sdbot.exe on a path of more than 300 characters"},
        {{L"\xD834\xDD1E clef"}, "TAFI sdbot.exe in a folder named with a character beyond 16 bits (U+1D11E)"},
        {{L"Cafe\u0301"}, "TAFI sdbot.exe in a folder named with a combining accent (e + U+0301)"},
        {levels, "TAFI sdbot.exe below Cyrillic folders on a path past MAX_PATH"}};
    beyondAnsi_.clear();
    for (const auto& [folders, note] : places) {
        // The file is planted and journaled under the name ProgramPath gives, not under its wide
        // name.
        beyondAnsi_.push_back(MakeFoldersBeyondAnsi(names, folders) + "\\sdbot.exe");
        PlantFile(beyondAnsi_.back(), ImageBytes("neutral"), FILE_ATTRIBUTE_NORMAL);
        items_.push_back({SeededPlace::File, beyondAnsi_.back(), "", false, note});
    }
    // Class keys whose data names Xupiter (REGS XUPITER), named in Russian, in ASCII and in French:
    // the walk of the class registrations sees every one the code page can name. Made wide, and
    // removed wide (Scrub): the journal is written in the code page.
    wideClasses_.clear();
    for (const std::wstring& name : kWideClasses) {
        HKEY key = nullptr;
        const std::wstring path = L"CLSID\\" + name;
        if (RegCreateKeyExW(HKEY_CLASSES_ROOT, path.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr) !=
            ERROR_SUCCESS)
            throw std::runtime_error("seeded machine: cannot create a class key");
        const std::wstring data = L"Xupiter Toolbar";
        const LONG rc = RegSetValueExW(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(data.c_str()),
                                       static_cast<DWORD>((data.size() + 1) * sizeof(wchar_t)));
        RegCloseKey(key);
        if (rc != ERROR_SUCCESS) throw std::runtime_error("seeded machine: cannot write a class key");
        std::string named;
        // All three keys are made regardless; only the classes the code page can name become items
        // and expected rows.
        if (!base::ExactProgramText(path, named)) continue;  // no A call names it in this code page
        wideClasses_.push_back(named);
        items_.push_back({SeededPlace::Key, "HKEY_CLASSES_ROOT\\" + named, "", false, "class key named beyond ASCII"});
    }
    // The definitions' folder gator below folders named in Russian and in Japanese, holding entries
    // only the wide calls name: a name the code page cannot write, and a long name on a path past
    // MAX_PATH. The folders that hold them are items too: their names and times come back.
    const std::wstring privet = L"\u041f\u0440\u0438\u0432\u0435\u0442", nihongo = L"\u65e5\u672c\u8a9e";
    const std::wstring gator = L"gator", sub = L"\u30b5\u30d6";
    // Three folders: gator below each top folder, and a subfolder inside the Japanese one's gator.
    wideGator_ = {MakeFoldersBeyondAnsi(names, {privet, gator}), MakeFoldersBeyondAnsi(names, {nihongo, gator}),
                  MakeFoldersBeyondAnsi(names, {nihongo, gator, sub})};
    // A Cyrillic name, a name of 236 x's that goes past MAX_PATH, and a Japanese name holding 5000
    // bytes.
    wideGatorFiles_ = {
        PlantFileBeyondAnsi(names, {privet, gator}, L"\u0434\u0430\u043d\u043d\u044b\u0435.txt", "data in Russian\r\n"),
        PlantFileBeyondAnsi(names, {privet, gator}, std::wstring(236, L'x') + L".txt", "a long name past MAX_PATH"),
        PlantFileBeyondAnsi(names, {nihongo, gator, sub}, L"\u30d5\u30a1\u30a4\u30eb.txt", std::string(5000, 'j'))};
    items_.push_back({SeededPlace::Folder, MakeFoldersBeyondAnsi(names, {privet}), "", false,
                      "the folder named in Russian that holds a folder gator"});
    items_.push_back({SeededPlace::Folder, MakeFoldersBeyondAnsi(names, {nihongo}), "", false,
                      "the folder named in Japanese that holds sdbot.exe and a folder gator"});
    // A chain of nine folders of ~400 characters: the walk of the drive names the last one by its
    // long name below the short form of the folders above it; the folder itself handed over (by
    // the context menu, in its short form) must not name the file another way.
    std::vector<std::wstring> chainLevels;
    for (int i = 1; i <= 9; ++i)
        chainLevels.push_back(L"level-0" + std::to_wstring(i) + L"-a-folder-name-that-makes-it-long");
    // Nine names of about forty characters each below scanme\deep make a chain of about 400
    // characters.
    const std::string chain = PathsOf(folders_).scanme + "\\deep";
    deepFile_ = MakeFoldersBeyondAnsi(chain, chainLevels) + "\\plindrox.exe";
    // deepFolder_ keeps the full wide path of the last folder, while deepFile_ holds the program's
    // name for the file.
    deepFolder_ = base::WidePath(chain);
    for (const std::wstring& level : chainLevels) deepFolder_ += L"\\" + level;
    // The second file sits in the same folder: the path of deepFile_ is cut at its last backslash.
    deepCompanion_ = deepFile_.substr(0, deepFile_.find_last_of('\\')) + "\\sdbot.exe";
    for (const std::string& path : {deepFile_, deepCompanion_}) {
        PlantFile(path, ImageBytes("neutral"), FILE_ATTRIBUTE_NORMAL);
        items_.push_back({SeededPlace::File, path, "", false, "TAFI, at the end of a folder chain of ~400 characters"});
    }
    for (const FileSpec& f : plan.files) {
        // A spec with an image name takes that image's bytes; otherwise it takes its literal
        // bytes.
        PlantFile(f.path, f.image.empty() ? f.bytes : ImageBytes(f.image), f.attributes);
        items_.push_back({f.place, f.path, "", f.lookAlike, f.note});
    }
    for (const std::string& folder : plan.ownFolders) items_.push_back({SeededPlace::Folder, folder, "", false, ""});
    const std::string gatorData = folders_.programFiles + "\\gator\\Data";
    items_.push_back({SeededPlace::Folder, gatorData, "", false, "below the SAFO folder gator"});
    for (const ShortcutSpec& s : plan.shortcuts) {
        // A dangling shortcut's target exists only while the link is saved and is then deleted, so
        // the link points nowhere.
        if (s.dangling) PlantFile(s.target, ImageBytes("neutral"), FILE_ATTRIBUTE_NORMAL);
        PlantShortcut(s.path, s.target);
        if (s.dangling) DeleteFileNow(s.target);
        items_.push_back({SeededPlace::Shortcut, s.path, s.target, s.lookAlike, s.note});
    }
    for (const KeySpec& k : plan.keys) {
        EnsureKey(k.root, k.path);
        items_.push_back({SeededPlace::Key, PlaceText(k.root, k.path), "", k.lookAlike, k.note});
    }
    for (const ValueSpec& v : plan.values) {
        PlantValue(v);
        // Values without a note only fill their keys and are not reported as items.
        if (!v.note.empty())
            items_.push_back({SeededPlace::Value, PlaceText(v.root, v.key), v.name, v.lookAlike, v.note});
    }
    PlantHosts(folders_.hostsFile, plan.hosts);
    for (const HostsLineSpec& h : plan.hosts)
        items_.push_back({SeededPlace::HostsLine, h.line, "", h.lookAlike, h.note});
}

// The scale's files and values are journaled by what holds them (the new folders) or in one write
// (the Run values), so that thousands of them plant in seconds.
void SeededMachine::PlantScale(const SeededScale& scale) {
    const Paths p = PathsOf(folders_);
    if (scale.bigFolderMegabytes > 0) {
        constexpr size_t kFileBytes = 400 * 1024;
        EnsureFolder(p.bigFolder);
        bigFolder_ = p.bigFolder;
        // Only whole 400 KB files are made: 10 MB gives 10485760 / 409600 = 25 files, and the
        // remainder is dropped.
        const int count = static_cast<int>(static_cast<int64_t>(scale.bigFolderMegabytes) * 1024 * 1024 / kFileBytes);
        for (int i = 0; i < count; ++i) {
            char name[32];
            // Even indexes get .txt and text filler, odd ones .bin and noise, since FillerBytes
            // splits on the same parity.
            std::snprintf(name, sizeof name, "\\data%04d.%s", i, i % 2 ? "bin" : "txt");
            bigFiles_.push_back(p.bigFolder + name);
            WriteBytes(bigFiles_.back(), FillerBytes(kFileBytes, static_cast<unsigned>(i)));
        }
        items_.push_back({SeededPlace::Folder, p.bigFolder, "", false, "the big folder inside the SAFO folder gator"});
    }
    if (scale.findings > 0) {
        EnsureFolder(p.dialers);
        const std::string program = ImageBytes("neutral");
        // Every finding file holds the same neutral image; their folder is one of the plan's
        // containers, so Scrub removes them all.
        for (int i = 0; i < scale.findings; ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "\\egdial%04d.exe", i);
            scaleFindings_.push_back(p.dialers + name);
            WriteBytes(scaleFindings_.back(), program);
        }
    }
    if (scale.runValues > 0) {
        base::RegKey key;
        if (RegCreateKeyExA(HKEY_CURRENT_USER, kRun, 0, nullptr, 0, KEY_SET_VALUE | KEY_QUERY_VALUE | kView, nullptr,
                            key.put(), nullptr) != ERROR_SUCCESS)
            throw std::runtime_error("seeded machine: cannot open the Run key");
        // One journal write lists every name with exists 0, type 0 and no data before any value is
        // set, so restore deletes each. The lines are joined by CRLF, and Journal ends the last
        // one.
        std::string journal;
        for (int i = 0; i < scale.runValues; ++i) {
            char name[64];
            std::snprintf(name, sizeof name, "%s%04d", kScaleRunPrefix, i);
            runValueNames_.push_back(name);
            journal += std::string(i ? "\r\n" : "") + "V\tHKEY_CURRENT_USER\t" + kRun + "\t" + name + "\t0\t0\t";
        }
        Journal(journal);
        for (size_t i = 0; i < runValueNames_.size(); ++i) {
            // Data alternates between two system programs with the index as argument; for example,
            // value 0 names calc.exe with /seeded 0.
            const std::string data =
                Sz(folders_.system + (i % 2 ? "\\notepad.exe" : "\\calc.exe") + " /seeded " + std::to_string(i));
            if (RegSetValueExA(key.get(), runValueNames_[i].c_str(), 0, REG_SZ,
                               reinterpret_cast<const BYTE*>(data.data()),
                               static_cast<DWORD>(data.size())) != ERROR_SUCCESS)
                throw std::runtime_error("seeded machine: cannot write a Run value");
        }
    }
}

void SeededMachine::StartProcesses() {
    const Plan plan = BuildPlan(folders_);
    // Kill-on-close ties the programs to the job handle; if the job cannot be made, they run
    // without it.
    job_ = CreateJobObjectA(nullptr, nullptr);
    if (job_) {
        // The programs go with the test process, even when it crashes.
        JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
        limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
        SetInformationJobObject(job_, JobObjectExtendedLimitInformation, &limits, sizeof limits);
    }
    for (const auto& [path, lookAlike] : plan.processes) {
        // Journaled before the start, so a run that crashes right afterwards still ends the
        // program.
        Journal("P\t" + path);
        STARTUPINFOA si{};
        si.cb = sizeof si;
        PROCESS_INFORMATION pi{};
        std::string line = "\"" + path + "\"";
        // Wine now and then refuses a new process with its internal error (1359) when the machine
        // is loaded (seen twice in forty journey runs beside a whole build; the same program started
        // in the runs before and after): a refusal of the moment, tried again a few times.
        BOOL started = FALSE;
        for (int attempt = 0; attempt < 5 && !started; ++attempt) {
            if (attempt > 0) Sleep(200);
            // Started suspended, so it is in the job before it runs any code, and resumed after.
            // Its current folder is the program's own folder.
            started = CreateProcessA(path.c_str(), line.data(), nullptr, nullptr, FALSE, CREATE_SUSPENDED, nullptr,
                                     ParentOf(path).c_str(), &si, &pi);
            // Only error 1359 is retried, up to five tries 200 ms apart; any other error stops at
            // once and throws below.
            if (!started && GetLastError() != ERROR_INTERNAL_ERROR) break;
        }
        if (!started)
            throw std::runtime_error("seeded machine: cannot start " + path + " (error " +
                                     std::to_string(GetLastError()) + ")");
        if (job_) AssignProcessToJobObject(job_, pi.hProcess);
        ResumeThread(pi.hThread);
        CloseHandle(pi.hThread);
        started_.push_back({path, pi.hProcess, pi.dwProcessId});
        items_.push_back({SeededPlace::Process, path, "", lookAlike, lookAlike ? "a clean running program" : ""});
    }
    // A process list reads the program's path from its loaded modules: wait until each has them.
    for (const Started& s : started_) {
        // Up to 300 polls 5 ms apart, 1.5 s per program. A program whose modules never show is
        // passed over without error.
        for (int attempt = 0; attempt < 300; ++attempt) {
            HMODULE first = nullptr;
            DWORD needed = 0;
            char name[MAX_PATH];
            if (EnumProcessModules(s.process, &first, sizeof first, &needed) &&
                GetModuleFileNameExA(s.process, first, name, MAX_PATH) > 0)
                break;
            Sleep(5);
        }
    }
}

// Matches the path with letter case aside. Returns 0 for a path that was not started, and that 0
// then becomes the tooltip text of its rows.
DWORD SeededMachine::ProcessId(const std::string& path) const {
    for (const Started& s : started_)
        if (SameText(s.path, path)) return s.pid;
    return 0;
}

std::vector<SeededItem> SeededMachine::Infection() const {
    std::vector<SeededItem> out;
    for (const SeededItem& i : items_)
        if (!i.lookAlike) out.push_back(i);
    return out;
}

std::vector<SeededItem> SeededMachine::LookAlikes() const {
    std::vector<SeededItem> out;
    for (const SeededItem& i : items_)
        if (i.lookAlike) out.push_back(i);
    return out;
}

// A row with no condition always counts; one with a condition counts only when the caller names
// it. Example: a row needing kWhenAllCookies appears only if `conditions` holds that string.
std::vector<SeededFinding> SeededMachine::Expected(const std::string& phase,
                                                   const std::set<std::string>& conditions) const {
    std::vector<SeededFinding> out;
    for (const SeededFinding& f : expected_)
        if (f.phase == phase && (f.condition.empty() || conditions.count(f.condition))) out.push_back(f);
    return out;
}

void SeededMachine::BuildExpected() {
    const Paths p = PathsOf(folders_);
    auto add = [&](const std::string& phase, const std::string& kind, const std::string& spyType,
                   const std::string& item, const std::string& toolTip, const std::string& tag,
                   const std::string& replace, const std::string& condition, const std::string& how) {
        // The recorder keeps one row per kind, spy name and item, and for a registry finding per key
        // (letter case aside): so does this table.
        const bool registry = kind.rfind("Malware Reg", 0) == 0;
        // Example: the file p.xupiter is first added directly, with no condition, and again in the
        // advanced list with kWhenAdvancedScanning. The second call matches here and is dropped,
        // so the row keeps no condition. For registry kinds the tooltip key also counts, letter
        // case aside.
        for (const SeededFinding& f : expected_)
            if (f.phase == phase && f.kind == kind && f.spyType == spyType && f.item == item &&
                (!registry || _stricmp(f.toolTip.c_str(), toolTip.c_str()) == 0))
                return;
        expected_.push_back({phase, kind, spyType, item, toolTip, tag, replace, condition, how});
    };
    const std::string hkcuRunWalked = "HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\run";

    // Memory: MEMA in definition order (bargains.exe, bonzibuddy.exe, cwsbho.exe), each against
    // every listed process.
    add("memory", "Malware Process", "Bargain Buddy", p.bargains, std::to_string(ProcessId(p.bargains)), "", "", "",
        "MEMA0 bargains.exe");
    // Memory rows carry the process id as text in the tooltip, taken from the programs
    // StartProcesses started.
    add("memory", "Malware Process", "CoolWebSearch", p.cwsbho, std::to_string(ProcessId(p.cwsbho)), "", "", "",
        "MEMA2 cwsbho.exe");

    // Registry: the value-data checks, then the key checks.
    add("registry", "Malware RegData", "CoolWebSearch", "Start Page",
        "HKEY_CURRENT_USER\\Software\\Microsoft\\Internet Explorer\\Main", "coolwebsearch", "about:blank", "",
        "REGD0: Start Page holds coolwebsearch");
    add("registry", "Malware RegData", "Hotbar", kHotbarBand,
        "HKEY_CURRENT_USER\\Software\\Microsoft\\Internet Explorer\\Toolbar", "hotbar", "", "",
        "REGD1: any value of Toolbar holding hotbar");
    add("registry", "Malware RegKey", "Hotbar", "Software\\Hotbar", "HKEY_CURRENT_USER\\Software\\Hotbar", "", "", "",
        "REGK1: the key exists");
    const std::string bho = std::string(kBho) + "\\" + kXupiterClsid;
    add("registry", "Malware RegKey", "Xupiter", bho, "HKEY_LOCAL_MACHINE\\" + bho, "", "", "",
        "REGK2: the helper-object key exists");

    // Deep registry: the fixed walks, the REGV rows, then the CLSID walk.
    const std::string cwsData = "\"" + p.cwsbho + "\" /coolwebsearch";
    // The tag holds the value's data in registration-file form: quoted, with every backslash
    // doubled.
    add("deepregistry", "Malware RegValue", "CoolWebSearch", "CWS Helper", hkcuRunWalked, RegFileText(cwsData), "", "",
        "walk of the HKCU Run values: data holds REGS COOLWEBSEARCH");
    add("deepregistry", "Malware RegValue", "Xupiter", "XupiterUpdate", hkcuRunWalked, "", "", kWhenExpandSzRead,
        "walk of the HKCU Run values: REG_EXPAND_SZ data holds REGS XUPITER (tag not fixed for this type)");
    add("deepregistry", "Malware RegValue", "CoolWebSearch", "Start Page",
        "HKEY_CURRENT_USER\\Software\\Microsoft\\Internet Explorer\\Main", RegFileText(kStartPage), "",
        kWhenNoEarlierRow, "walk of the HKCU Internet Explorer\\Main values: REGS COOLWEBSEARCH");
    add("deepregistry", "Malware RegValue", "Bargain Buddy", "bargains",
        "HKEY_LOCAL_MACHINE\\SOFTWARE\\MICROSOFT\\WINDOWS\\CURRENTVERSION\\RUN", RegFileText(p.bargains), "", "",
        "REGV0: a value of HKLM Run named bargains (row text upper-cased on load)");
    const std::string clsid = std::string("CLSID\\") + kXupiterClsid;
    add("deepregistry", "Malware RegKey", "Xupiter", clsid, "HKEY_CLASSES_ROOT\\" + clsid, "", "", "",
        "CLSID walk: data below the class holds REGS XUPITER");
    for (const std::string& named : wideClasses_)
        add("deepregistry", "Malware RegKey", "Xupiter", named, "HKEY_CLASSES_ROOT\\" + named, "", "", "",
            "CLSID walk: a class named beyond ASCII whose data holds REGS XUPITER");

    // Files: the direct paths while the definitions load (recorded in their long form, as the walk
    // records the same file), with the Run values that start them, then the walk of the system
    // drive, then the advanced property search in the folders it covers.
    add("files", "Malware File", "Xupiter", p.xupiter, p.xupiter, "", "", "", "direct HAFISD0 %SYS%\\xupiter.dll");
    add("files", "Malware File", "KeyLogger.Ardamax", p.akl, p.akl, "", "", "", "direct KAFISD0 %SYS%\\akl.exe");
    add("files", "Malware RegValue", "KeyLogger.Ardamax", "AKL",
        "HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\Currentversion\\RunOnce", RegFileText(p.akl), "", "",
        "follow-up of akl.exe: an HKLM RunOnce value whose data is the file");
    add("files", "Malware File", "Bargain Buddy", p.bargains, p.bargains, "", "", "",
        "direct SAFISD0 %PF%\\BargainBuddy\\bargains.exe, and the content of the direct folder SAFOSD0");
    add("files", "Malware Folder", "Bargain Buddy", p.bargainsFolder, p.bargainsFolder, "", "", "",
        "direct SAFOSD0 %PF%\\BargainBuddy");
    add("files", "Malware RegValue", "Bargain Buddy", "bargains",
        "HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\Currentversion\\Run", RegFileText(p.bargains), "", "",
        "follow-up of bargains.exe: an HKLM Run value whose data holds the file");
    // Each path gets a file row. The running program at p.cwsbho also gets a process row, which
    // counts only when processes are listed.
    for (const auto& [path, spy, how] : std::vector<std::tuple<std::string, std::string, std::string>>{
             {p.sdbot, "Backdoor.Sdbot", "TAFIS0 sdbot.exe"},
             {p.egdial, "Dialer.Egdial", "DAFIS1 pattern egdial*.exe"},
             {p.bpkhk, "KeyLogger.Perfect", "KAFIS1 relative bpk\\bpkhk.dll, found from the Windows folder"},
             {p.cwsbho, "CoolWebSearch", "HAFIS1 cwsbho.exe"},
             {p.msconfd, "CoolWebSearch", "HAFIS0 msconfd.dll"},
             {deepFile_, "Trojan.Plindrox", "TAFIS2 plindrox.exe, at the end of a chain of ~400 characters"},
             {deepCompanion_, "Backdoor.Sdbot", "TAFIS0 sdbot.exe, beside plindrox.exe"}}) {
        add("files", "Malware File", spy, path, path, "", "", "", how);
        if (path == p.cwsbho)
            add("files", "Malware Process", spy, path, std::to_string(ProcessId(path)), "", "", kWhenProcessesListed,
                "follow-up of cwsbho.exe: it runs from that very path");
    }
    for (const std::string& path : beyondAnsi_)
        add("files", "Malware File", "Backdoor.Sdbot", path, path, "", "", "",
            "TAFIS0 sdbot.exe, below folders named beyond the code page or past MAX_PATH");
    add("files", "Malware Folder", "Gator", p.gatorFolder, p.gatorFolder, "", "", "", "SAFOS0 folder gator");
    for (const std::string& folder : wideGator_)
        add("files", "Malware Folder", "Gator", folder, folder, "", "", "",
            "SAFOS0 folder gator, or inside it, below a folder named beyond the code page");
    for (const std::string& file : wideGatorFiles_)
        add("files", "Malware File", "Gator", file, file, "", "", "",
            "inside SAFOS0 gator, named beyond the code page or past MAX_PATH");
    add("files", "Malware Folder", "Gator", p.gatorData, p.gatorData, "", "", "", "inside SAFOS0 gator");
    add("files", "Malware File", "Gator", p.gatorExe, p.gatorExe, "", "", "", "inside SAFOS0 gator; SAFIS0 gator.exe");
    add("files", "Malware File", "Gator", p.gatorPrefs, p.gatorPrefs, "", "", "", "inside SAFOS0 gator");
    // These rows count only with the advanced search. p.xupiter is already present, so add drops
    // its row here.
    for (const auto& [path, spy, how] : std::vector<std::tuple<std::string, std::string, std::string>>{
             {p.hbtb, "Hotbar", "SBOFN original file name hotbar.dll"},
             {p.xupiter, "Xupiter", "SBFD description Xupiter Toolbar"},
             {p.gmt, "Gator", "SCE company Gator Corporation"},
             {p.cmesys, "Claria", "SCW company contains Claria"},
             {p.qhosts, "TROJAN.QHOSTS", "SBFCS checksum 17 and size 20480 (row text: spy name upper-cased)"},
             {p.hbinst, "Hotbar", "SBIFN internal name hotbarsa"},
             {p.bonzi, "BonziBuddy", "SBPN product BonziBUDDY, through the Start Menu shortcut BonziBuddy.lnk"}})
        add("files", "Malware File", spy, path, path, "", "", kWhenAdvancedScanning, how);

    // Cookies: SpyType is the definition's cookie text.
    add("cookies", "Tracking Cookie", "doubleclick", p.cookieDc, p.cookieDc, "", "", "", "COOK0 doubleclick");
    add("cookies", "Tracking Cookie", "atdmt", p.cookieAtdmt, p.cookieAtdmt, "", "", "", "COOK1 atdmt");
    add("cookies", "Tracking Cookie", "Other", p.cookieClean, p.cookieClean, "", "", kWhenAllCookies,
        "no definition matches; kept by the all-cookies option");

    // Hosts: SpyType is the entry's address; definition rows outer, entries inner. The entry of
    // the type "Bad Host File Entries" is a finding like the others (the scan never edits the file).
    add("hosts", "Bad Hosts Entry", "127.0.0.1", "ad.doubleclick.net", "", "", "", "", "HOSTSV0 ad.doubleclick.net");
    add("hosts", "Bad Hosts Entry", "203.0.113.7", "www.google.com", "", "", "", "", "HOSTSV1 www.google.com");
    add("hosts", "Bad Hosts Entry", "127.0.0.1", "www.example-search.com", "", "", "", "",
        "HOSTSV2 www.example-search.com");
}

}  // namespace testing_support

#include "guards/Startup.h"

#include <shlobj.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <map>
#include <optional>

#include "base/EscapedField.h"
#include "base/Handles.h"
#include "base/ProgramText.h"
#include "base/RuntimeError.h"
#include "base/Text.h"
#include "base/TextFile.h"
#include "base/Trap.h"
#include "core/AtomicFile.h"
#include "core/IniFiles.h"
#include "core/RegistryView.h"
#include "core/Shortcut.h"
#include "core/SpecialFolders.h"
#include "core/Wiring.h"
#include "core/modLanguage.h"
#include "guards/Places.h"

namespace guards {
namespace {

const char kRunKeys[] = "Software\\Microsoft\\Windows\\CurrentVersion\\";

struct PlaceInfo {
    HKEY hive = nullptr;
    const char* key = nullptr;  // registry places
    int csidl = 0;              // Startup folders
    const char* iniKey = nullptr;
    bool wow64 = false;  // the key of the 32-bit view
};

// The Run key's path, in its view; "" for the 32-bit view where Windows has none.
std::string KeyPath(const PlaceInfo& info) {
    const std::string native = std::string(kRunKeys) + info.key;
    return info.wow64 ? regview::Wow64Path(info.hive, native) : native;
}

PlaceInfo InfoOf(StartupPlace p) {
    switch (p) {
        case StartupPlace::UserRun:
            return {HKEY_CURRENT_USER, "Run"};
        case StartupPlace::MachineRun:
            return {HKEY_LOCAL_MACHINE, "Run"};
        case StartupPlace::MachineRunOnce:
            return {HKEY_LOCAL_MACHINE, "RunOnce"};
        case StartupPlace::MachineRunOnceEx:
            return {HKEY_LOCAL_MACHINE, "RunOnceEx"};
        case StartupPlace::MachineRunServices:
            return {HKEY_LOCAL_MACHINE, "RunServices"};
        case StartupPlace::MachineRun32:
            return {HKEY_LOCAL_MACHINE, "Run", 0, nullptr, true};
        case StartupPlace::MachineRunOnce32:
            return {HKEY_LOCAL_MACHINE, "RunOnce", 0, nullptr, true};
        case StartupPlace::MachineRunOnceEx32:
            return {HKEY_LOCAL_MACHINE, "RunOnceEx", 0, nullptr, true};
        case StartupPlace::MachineRunServices32:
            return {HKEY_LOCAL_MACHINE, "RunServices", 0, nullptr, true};
        case StartupPlace::StartupUser:
            return {nullptr, nullptr, CSIDL_STARTUP};
        case StartupPlace::StartupCommon:
            return {nullptr, nullptr, CSIDL_COMMON_STARTUP};
        case StartupPlace::WinIniLoad:
            return {nullptr, nullptr, 0, "Load"};
        case StartupPlace::WinIniRun:
            return {nullptr, nullptr, 0, "Run"};
        default:
            return {};
    }
}

std::string MachineLocation(const char* key) {
    return modLanguage::getMessage("1031", "Registry") + "(Machine " + key + ")";
}

// What a file taken out of a Startup folder keeps to come back as it was.
constexpr DWORD kShortcutAttributes =
    FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE;

PlaceResult Fail(std::string why) { return {false, std::move(why)}; }

const char kNoKeptFile[] =
    "the record names no plain file this program kept (a name outside its folder, or a link on the way)";

// The file of a Startup-folder item: its real name when the record has it (a program, a script,
// a shortcut of any letter case), else "<name>.lnk" (an item typed in the add dialog).
std::string ItemFileName(const StartupProfile& r) {
    auto file = r.undo.find("file");
    return file != r.undo.end() ? file->second : r.name + ".lnk";
}

// The file of a Startup-folder item, or the reason there is none.
PlaceResult ItemPath(const StartupProfile& r, const PlaceInfo& info, std::string& path) {
    std::string folder = modMain::CheckFolderID(info.csidl);
    if (folder.empty()) return Fail("the Startup folder cannot be found");
    while (!folder.empty() && folder.back() == '\\') folder.pop_back();
    const std::string name = ItemFileName(r);
    if (!IsPlainFileName(name) || !IsPlainFileName(r.name)) return Fail("the name is not a plain file name");
    if (core::IsFolderSettingsFile(name)) return Fail("the folder's own desktop.ini is no startup item");
    path = folder + "\\" + name;
    return {};
}

std::string CommandOf(const ShortcutInfo& s) {
    if (s.arguments.empty()) return s.target;
    std::string t = s.target.find(' ') != std::string::npos ? "\"" + s.target + "\"" : s.target;
    return t + " " + s.arguments;
}

// Every file call takes the long-path form: Windows's clean-up of a plain path drops a name's
// trailing blanks and dots, and would name another file.
std::wstring Long(const std::string& path) { return base::LongForm(path); }
DWORD AttributesOf(const std::string& path) { return GetFileAttributesW(Long(path).c_str()); }
std::string FolderOf(const std::string& path) { return path.substr(0, path.rfind('\\')); }
std::string NameOf(const std::string& path) { return path.substr(path.rfind('\\') + 1); }

// Deletes a file whatever its attributes; a refusal leaves it as it was, attributes included.
bool DeleteWhole(const std::string& path) {
    const std::wstring p = Long(path);
    const DWORD a = GetFileAttributesW(p.c_str());
    if (a == INVALID_FILE_ATTRIBUTES) return true;
    if (a & FILE_ATTRIBUTE_READONLY) SetFileAttributesW(p.c_str(), a & ~FILE_ATTRIBUTE_READONLY);
    if (DeleteFileW(p.c_str())) return true;
    SetFileAttributesW(p.c_str(), a);
    return false;
}

// Moves a file whole, with its name's bytes and attributes: one step on one volume (`to`, when
// replaced, stays as it was until the file is in). Across volumes a copy beside `to` takes its place
// first, then the source goes; a source that cannot go leaves a new `to` removed again.
bool MoveWhole(const std::string& from, const std::string& to, bool replace) {
    const std::wstring f = Long(from), t = Long(to);
    const DWORD flags = replace ? MOVEFILE_REPLACE_EXISTING : 0;
    if (MoveFileExW(f.c_str(), t.c_str(), flags)) return true;
    if (GetLastError() != ERROR_NOT_SAME_DEVICE) return false;
    const std::wstring part = t + L"~corvane";
    if (!CopyFileW(f.c_str(), part.c_str(), FALSE) || !MoveFileExW(part.c_str(), t.c_str(), flags)) {
        SetFileAttributesW(part.c_str(), FILE_ATTRIBUTE_NORMAL);
        DeleteFileW(part.c_str());
        return false;
    }
    if (DeleteWhole(from) || replace) return true;
    SetFileAttributesW(t.c_str(), FILE_ATTRIBUTE_NORMAL);
    DeleteFileW(t.c_str());
    return false;
}

// No link (junction, symbolic link, other reparse point) from the program's folder above the keep
// folder down to `path`, which lies in it: the all users' one is under a folder where any user may
// make folders, and what a link leads to is not this program's to move or delete. A part not there
// leads nowhere.
bool NoLinkOnTheWay(const std::string& keep, const std::string& path) {
    std::vector<std::string> steps{FolderOf(keep), keep};
    for (size_t at = path.find('\\', keep.size() + 1); at != std::string::npos; at = path.find('\\', at + 1))
        steps.push_back(path.substr(0, at));
    if (path.size() > keep.size()) steps.push_back(path);
    for (const std::string& step : steps) {
        const DWORD a = AttributesOf(step);
        if (a == INVALID_FILE_ATTRIBUTES) return true;
        if (a & FILE_ATTRIBUTE_REPARSE_POINT) return false;
    }
    return true;
}

// A folder of its own in the keep folder for one file: two items of one name never meet.
std::string NewKeepSlot(const std::string& keep) {
    const std::string parent = FolderOf(keep);
    CreateDirectoryW(Long(parent).c_str(), nullptr);
    CreateDirectoryW(Long(keep).c_str(), nullptr);
    if (!NoLinkOnTheWay(keep, keep)) return {};
    char name[16];
    for (DWORD n = GetTickCount(), tries = 0; tries < 1000; ++n, ++tries) {
        snprintf(name, sizeof name, "%08lX", static_cast<unsigned long>(n));
        const std::string slot = keep + "\\" + name;
        if (CreateDirectoryW(Long(slot).c_str(), nullptr)) return slot;
        if (GetLastError() != ERROR_ALREADY_EXISTS) break;
    }
    return {};
}

// The file the record says it was kept as, only where this program keeps files: "<keep
// folder>\<slot>\<the item's file name>", both plain names, no link on the way and no folder there.
// *named tells that the record names one at all.
std::string KeptPath(const StartupProfile& r, const PlaceInfo& info, bool* named = nullptr) {
    auto k = r.undo.find("kept");
    if (named) *named = k != r.undo.end();
    if (k == r.undo.end()) return {};
    const std::string keep = StartupKeepFolder(info.csidl);
    const std::string& p = k->second;
    if (keep.empty() || p.size() <= keep.size() + 1 || !base::EqualsNoCase(p.substr(0, keep.size()), keep) ||
        p[keep.size()] != '\\')
        return {};
    const std::string rest = p.substr(keep.size() + 1);
    const size_t slash = rest.find('\\');
    const std::string name = ItemFileName(r);
    if (slash == std::string::npos || !IsPlainFileName(rest.substr(0, slash)) || rest.substr(slash + 1) != name ||
        !IsPlainFileName(name) || !NoLinkOnTheWay(keep, p))
        return {};
    const DWORD a = AttributesOf(p);
    if (a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY)) return {};
    return p;
}

unsigned long long SizeOf(const std::string& path) {
    WIN32_FILE_ATTRIBUTE_DATA d{};
    if (!GetFileAttributesExW(Long(path).c_str(), GetFileExInfoStandard, &d)) return 0;
    return (static_cast<unsigned long long>(d.nFileSizeHigh) << 32) | d.nFileSizeLow;
}

// The two files hold the same bytes, read a piece at a time (a program may be large).
bool SameBytes(const std::string& a, const std::string& b) {
    if (SizeOf(a) != SizeOf(b)) return false;
    base::FileHandle fa(CreateFileW(Long(a).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    base::FileHandle fb(CreateFileW(Long(b).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (!fa || !fb) return false;
    std::string ba(1 << 20, '\0'), bb(1 << 20, '\0');
    for (;;) {
        DWORD na = 0, nb = 0;
        if (!ReadFile(fa.get(), ba.data(), static_cast<DWORD>(ba.size()), &na, nullptr) ||
            !ReadFile(fb.get(), bb.data(), static_cast<DWORD>(bb.size()), &nb, nullptr) || na != nb)
            return false;
        if (na == 0) return true;
        if (ba.compare(0, na, bb, 0, nb) != 0) return false;
    }
}

// Writes a new file from an earlier build's kept bytes (hex), a piece at a time: a long value is read
// from the record of disabled items as it is written. False when the bytes are not whole pairs of hex
// digits or no longer in the record (*damaged) or cannot be written.
bool WriteFromHex(const std::string& path, const std::string& hex, bool& damaged) {
    base::FileHandle f(
        CreateFileW(Long(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!f) return false;
    static const auto digits = [] {
        std::array<signed char, 256> t{};
        for (int c = 0; c < 256; ++c) t[c] = static_cast<signed char>(base::HexDigitValue(static_cast<char>(c)));
        return t;
    }();
    int high = -1;
    bool written = true;
    std::string out;
    auto piece = [&](const char* p, size_t n) {
        out.clear();
        out.reserve(n / 2 + 1);
        for (size_t i = 0; i < n; ++i) {
            const int v = digits[static_cast<unsigned char>(p[i])];
            if (v < 0) return !(damaged = true);
            if (high < 0) {
                high = v;
            } else {
                out += static_cast<char>(high * 16 + v);
                high = -1;
            }
        }
        DWORD w = 0;
        written = out.empty() ||
                  (WriteFile(f.get(), out.data(), static_cast<DWORD>(out.size()), &w, nullptr) && w == out.size());
        return written;
    };
    const bool done =
        IsStoredElsewhere(hex) ? StreamStoredValue(StartupDisabledFile(), hex, piece) : piece(hex.data(), hex.size());
    if (!done && written) damaged = true;   // a bad digit, or the record no longer holds it
    if (done && high >= 0) damaged = true;  // half a pair
    return done && !damaged;
}

// What a file is, for the user's question: its path and, a shortcut, where it leads; else its size.
std::string FileText(const std::string& path, const std::string& shownAs) {
    if (core::IsShortcutFileName(path))
        if (auto link = ReadShortcut(path)) return shownAs + ", a shortcut to " + CommandOf(*link);
    return shownAs + ", " + std::to_string(SizeOf(path)) + " bytes";
}

std::string ValueDescription(const RawValue& v) {
    if (v.type == REG_SZ || v.type == REG_EXPAND_SZ) return ValueText(v);
    return "type " + std::to_string(v.type) + ", " + std::to_string(v.data.size()) + " bytes";
}

std::string HiveName(HKEY hive) { return hive == HKEY_CURRENT_USER ? "HKEY_CURRENT_USER" : "HKEY_LOCAL_MACHINE"; }

}  // namespace

std::string StartupKeepFolder(int csidl) {
    const int data = csidl == CSIDL_COMMON_STARTUP ? CSIDL_COMMON_APPDATA : csidl == CSIDL_STARTUP ? CSIDL_APPDATA : 0;
    if (!data) return {};
    std::string folder = modMain::CheckFolderID(data);
    while (!folder.empty() && folder.back() == '\\') folder.pop_back();
    return folder.empty() ? folder : folder + "\\Corvane\\Disabled Startup Items";
}

bool IsStartupProgramFile(const StartupProfile& item) {
    const StartupPlace p = PlaceOf(item.location);
    return (p == StartupPlace::StartupUser || p == StartupPlace::StartupCommon) &&
           !core::IsShortcutFileName(ItemFileName(item));
}

std::string StartupItemPath(const StartupProfile& item) {
    const PlaceInfo info = InfoOf(PlaceOf(item.location));
    std::string path;
    if (!info.csidl || !ItemPath(item, info, path).ok) return {};
    const std::string kept = KeptPath(item, info);
    return !kept.empty() && !base::FileExists(path) && base::FileExists(kept) ? kept : path;
}

namespace StartupTexts {
std::string Enabled() { return modLanguage::getMessage("1017", "Enabled"); }
std::string Disabled() { return modLanguage::getMessage("1016", "Disabled"); }
std::string Remove() { return modLanguage::getMessage("1066", "Remove"); }
}  // namespace StartupTexts

StartupPlace PlaceOf(const std::string& location) {
    const auto& defaults = modMain::StartupLocationDefaults();
    static const StartupPlace places[8] = {StartupPlace::UserRun,        StartupPlace::MachineRun,
                                           StartupPlace::MachineRunOnce, StartupPlace::MachineRunOnceEx,
                                           StartupPlace::StartupUser,    StartupPlace::StartupCommon,
                                           StartupPlace::WinIniLoad,     StartupPlace::WinIniRun};
    static const std::pair<const char*, StartupPlace> machine[] = {
        {"Run", StartupPlace::MachineRun},
        {"RunOnce", StartupPlace::MachineRunOnce},
        {"RunOnceEx", StartupPlace::MachineRunOnceEx},
        {"RunServices", StartupPlace::MachineRunServices},
        {"32-bit Run", StartupPlace::MachineRun32},
        {"32-bit RunOnce", StartupPlace::MachineRunOnce32},
        {"32-bit RunOnceEx", StartupPlace::MachineRunOnceEx32},
        {"32-bit RunServices", StartupPlace::MachineRunServices32}};
    // The English texts first (no look-up in the language pack), then the pack's own.
    for (int i = 0; i < 8; ++i)
        if (location == defaults[i]) return places[i];
    for (const auto& [key, place] : machine)
        if (location == std::string("Registry(Machine ") + key + ")") return place;
    StartupLocationNames names;
    modMain::IntialStr(names);
    for (int i = 0; i < 8; ++i)
        if (location == names[i]) return places[i];
    for (const auto& [key, place] : machine)
        if (location == MachineLocation(key)) return place;
    return StartupPlace::Unknown;
}

std::string StartupIdentity(const StartupProfile& item) {
    StartupPlace p = PlaceOf(item.location);
    std::string id = std::to_string(static_cast<int>(p)) + "\n";
    if (p == StartupPlace::Unknown) return id + item.location + "\n" + item.name + "\n" + item.command;
    if (p == StartupPlace::WinIniLoad || p == StartupPlace::WinIniRun) return id + base::UCase(item.command);
    // The file itself: "a.exe" and the shortcut "a.exe.lnk" are two items.
    if (p == StartupPlace::StartupUser || p == StartupPlace::StartupCommon) return id + base::UCase(ItemFileName(item));
    return id + base::UCase(item.name);  // registry value names are not case-sensitive
}

namespace {

// Takes the item out: kept first (the record's undo and `keep`), unless it goes for good.
PlaceResult TakeOut(StartupProfile& r, const KeepRecord* keep) {
    StartupPlace p = PlaceOf(r.location);
    PlaceInfo info = InfoOf(p);
    if (p == StartupPlace::Unknown) return Fail("the location names no startup place");
    if (info.key) {
        const std::string key = KeyPath(info);
        if (key.empty()) return Fail("this Windows has no 32-bit registry view");
        if (auto v = ReadRawValue(info.hive, key, r.name)) {
            r.undo["type"] = std::to_string(v->type);
            r.undo["data"] = ToHex(v->data);
        }
        // The command lives on in the record only: the record first.
        if (keep && *keep)
            if (PlaceResult kept = (*keep)(r); !kept.ok) return kept;
        const bool deleted = DeleteValueIfPresent(info.hive, key, r.name);
        wiring::NoteOwnValueChange(info.hive, key, r.name);
        if (!deleted) return Fail("the registry value cannot be deleted");
        return {};
    }
    if (info.csidl) {
        std::string path;
        if (PlaceResult res = ItemPath(r, info, path); !res.ok) return res;
        if (!base::FileExists(path)) return {};
        const std::string name = NameOf(path);
        r.undo["file"] = name;
        if (!keep) {
            const bool deleted = DeleteWhole(path);
            wiring::NoteOwnFileChange(path);
            if (!deleted)
                return Fail(core::IsShortcutFileName(path) ? "the shortcut cannot be deleted"
                                                           : "the file cannot be deleted (it may be in use)");
            return {};
        }
        // Kept as the file itself, moved whole where Windows does not start it: never as bytes in
        // the record, which every list would read.
        const std::string keepFolder = StartupKeepFolder(info.csidl);
        if (keepFolder.empty()) return Fail("the folder to keep the file in cannot be found");
        const std::string slot = NewKeepSlot(keepFolder);
        if (slot.empty()) return Fail("the folder to keep the file in cannot be made: " + keepFolder);
        r.undo.erase("lnk");
        r.undo["kept"] = slot + "\\" + name;
        r.undo["attr"] = std::to_string(AttributesOf(path) & kShortcutAttributes);
        auto unkeep = [&] {
            RemoveDirectoryW(Long(slot).c_str());
            r.undo.erase("kept");
        };
        if (*keep)
            if (PlaceResult kept = (*keep)(r); !kept.ok) {
                unkeep();
                return kept;
            }
        const bool moved = MoveWhole(path, r.undo["kept"], false);
        wiring::NoteOwnFileChange(path);
        if (!moved) {
            unkeep();
            return Fail(core::IsShortcutFileName(path) ? "the shortcut cannot be moved out (it may be in use)"
                                                       : "the file cannot be moved out (it may be in use)");
        }
        return {};
    }
    std::string ini = WinIniPath();
    if (ini.empty()) return Fail("the Windows folder cannot be found");
    std::string line = ReadIniKey(ini, "windows", info.iniKey);
    auto tokens = SplitIniPrograms(line);
    for (size_t i = 0; i < tokens.size(); ++i)
        if (base::EqualsNoCase(tokens[i].text, base::Trim(r.command))) {
            r.undo["pos"] = std::to_string(i);
            break;
        }
    std::string separator;
    std::string rest = RemoveIniPrograms(line, r.command, &separator);
    r.undo["sep"] = separator;
    if (keep && *keep)
        if (PlaceResult kept = (*keep)(r); !kept.ok) return kept;
    if (rest != line && !WriteIniKey(ini, "windows", info.iniKey, rest)) return Fail("win.ini cannot be written");
    return {};
}

}  // namespace

PlaceResult DisableStartupItem(StartupProfile& r, const KeepRecord& keep) { return TakeOut(r, &keep); }

PlaceResult RemoveStartupItem(const StartupProfile& record) {
    StartupProfile r = record;
    return TakeOut(r, nullptr);
}

PlaceResult DiscardKeptItem(const StartupProfile& r) {
    const PlaceInfo info = InfoOf(PlaceOf(r.location));
    if (!info.csidl) return {};
    bool named = false;
    const std::string kept = KeptPath(r, info, &named);
    if (named && kept.empty()) return Fail(kNoKeptFile);
    if (kept.empty()) return {};
    if (!DeleteWhole(kept)) return Fail("the kept file cannot be deleted (it may be in use): " + kept);
    RemoveDirectoryW(Long(FolderOf(kept)).c_str());
    return {};
}

PlaceResult EnableStartupItem(const StartupProfile& r, const StartupQuestions& questions) {
    StartupPlace p = PlaceOf(r.location);
    PlaceInfo info = InfoOf(p);
    if (p == StartupPlace::Unknown) return Fail("the location names no startup place");
    if (info.key) {
        const std::string key = KeyPath(info);
        if (key.empty()) return Fail("this Windows has no 32-bit registry view");
        RawValue v{REG_SZ, r.command + std::string(1, '\0')};
        auto type = r.undo.find("type");
        auto data = r.undo.find("data");
        const bool exact = type != r.undo.end() && data != r.undo.end();
        if (exact) {
            // A value is written back as it was read, or not at all.
            const auto t = RecordNumber(type->second);
            auto bytes = FromHex(data->second);
            if (!t || !bytes) return Fail("its record is damaged (the value's type or data is not as written)");
            v = {static_cast<DWORD>(*t), std::move(*bytes)};
        }
        // One that is the item already (a command typed in the add dialog in any string type) is
        // left as it is; a value written since under the name is replaced only when the user says so.
        if (auto now = ReadRawValue(info.hive, key, r.name)) {
            if (now->type == v.type && now->data == v.data) return {};
            if (!exact && (now->type == REG_SZ || now->type == REG_EXPAND_SZ) &&
                std::string(now->data.c_str()) == r.command)
                return {};
            const std::string place = HiveName(info.hive) + "\\" + key + "\\" + r.name;
            const bool asked = static_cast<bool>(questions.replace);
            if (!asked || !questions.replace(r, place, ValueDescription(*now), ValueDescription(v)))
                return {false, "the value written there since was kept: " + ValueDescription(*now), asked};
        }
        const bool written = WriteRawValue(info.hive, key, r.name, v);
        wiring::NoteOwnValueChange(info.hive, key, r.name);
        if (!written) return Fail("the registry value cannot be written");
        return {};
    }
    if (info.csidl) {
        std::string path;
        if (PlaceResult res = ItemPath(r, info, path); !res.ok) return res;
        bool named = false;
        const std::string kept = KeptPath(r, info, &named);
        if (named && kept.empty()) return Fail(kNoKeptFile);
        auto lnk = r.undo.find("lnk");
        const bool bytes = kept.empty() && lnk != r.undo.end();  // a record of an earlier build
        if (bytes && !IsStoredElsewhere(lnk->second) && !FromHex(lnk->second))
            return Fail("its record is damaged (the file's bytes are not as written); nothing was written");
        const bool present = base::FileExists(path);
        if (!kept.empty() && !base::FileExists(kept)) {
            if (present) return {};  // put back already
            return Fail("the kept file is missing: " + kept);
        }
        // Only a shortcut can be made from the command; any other file comes back from its bytes.
        if (kept.empty() && !bytes && !core::IsShortcutFileName(path)) {
            if (present) return {};
            return Fail("the file's content was not kept");
        }
        std::string source = kept;
        std::string made;  // a slot made here for the file to come in from
        if (kept.empty()) {
            if (present) {
                if (!bytes) {
                    auto now = ReadShortcut(path);
                    if (now && CommandOf(*now) == r.command) return {};
                }
            }
            if (!bytes && base::Trim(r.command).empty()) return Fail("the item names no program");
            // Made first where the program keeps files, then moved in whole.
            const std::string keepFolder = StartupKeepFolder(info.csidl);
            made = keepFolder.empty() ? std::string() : NewKeepSlot(keepFolder);
            if (made.empty()) return Fail("the folder to make the file in cannot be made");
            source = made + "\\" + NameOf(path);
            bool ready = false;
            if (bytes) {
                bool damaged = false;
                ready = WriteFromHex(source, lnk->second, damaged);
                if (!ready && damaged) {
                    DeleteWhole(source);
                    RemoveDirectoryW(Long(made).c_str());
                    return Fail("its record is damaged (the file's bytes are not as written); nothing was written");
                }
                auto attr = r.undo.find("attr");
                const auto attributes = attr != r.undo.end() ? RecordNumber(attr->second) : std::nullopt;
                if (ready && attributes)
                    SetFileAttributesW(Long(source).c_str(), static_cast<DWORD>(*attributes) & kShortcutAttributes);
            } else {
                ready = modMain::CreateShortcutFile(source, r.command);
            }
            if (!ready) {
                DeleteWhole(source);
                RemoveDirectoryW(Long(made).c_str());
                return Fail(core::IsShortcutFileName(path) ? "the shortcut cannot be written"
                                                           : "the file cannot be written");
            }
            if (bytes && present && SameBytes(path, source)) {  // put back already
                DeleteWhole(source);
                RemoveDirectoryW(Long(made).c_str());
                return {};
            }
        } else if (present && SameBytes(path, kept)) {
            DiscardKeptItem(r);
            return {};
        }
        auto dropMade = [&] {
            if (made.empty()) return;
            DeleteWhole(source);
            RemoveDirectoryW(Long(made).c_str());
        };
        const bool asked = static_cast<bool>(questions.replace);
        if (present &&
            (!asked || !questions.replace(r, path, FileText(path, NameOf(path)), FileText(source, ItemFileName(r))))) {
            dropMade();
            return {false, "another file is under its name now, and it was kept: " + path, asked};
        }
        // A read-only file in the way gives way only once the item is ready to take its place.
        const DWORD before = present ? AttributesOf(path) : INVALID_FILE_ATTRIBUTES;
        if (present && (before & FILE_ATTRIBUTE_READONLY))
            SetFileAttributesW(Long(path).c_str(), before & ~FILE_ATTRIBUTE_READONLY);
        const bool in = MoveWhole(source, path, present);
        wiring::NoteOwnFileChange(path);
        if (!in) {
            if (present) SetFileAttributesW(Long(path).c_str(), before);
            dropMade();
            return Fail(core::IsShortcutFileName(path) ? "the shortcut cannot be written"
                                                       : "the file cannot be written");
        }
        RemoveDirectoryW(Long(FolderOf(source)).c_str());
        return {};
    }
    std::string ini = WinIniPath();
    if (ini.empty()) return Fail("the Windows folder cannot be found");
    std::string line = ReadIniKey(ini, "windows", info.iniKey);
    auto pos = r.undo.find("pos");
    auto sep = r.undo.find("sep");
    const auto at = pos != r.undo.end() ? RecordNumber(pos->second) : std::nullopt;
    if (pos != r.undo.end() && !at) return Fail("its record is damaged (the program's position is not as written)");
    std::string more = AddIniPrograms(line, r.command, at ? static_cast<size_t>(*at) : SIZE_MAX,
                                      sep != r.undo.end() ? sep->second : " ");
    if (more != line && !WriteIniKey(ini, "windows", info.iniKey, more)) return Fail("win.ini cannot be written");
    return {};
}

void SaveStartupProfile(const std::vector<StartupProfile>& records, const std::string& path) {
    if (path.empty()) return;
    const MarkWords marks;
    std::vector<LineRecord> lines;
    for (const auto& r : records)
        lines.push_back({{r.name, marks.Stored(r.state), r.location, r.user, r.when, r.command}, r.undo});
    // Written a piece at a time: an earlier build's program bytes are copied on from the record.
    AtomicFileWriter out(path);
    if (!WriteRecordsTo(
            lines, 6, [&](const std::string& text) { out.Write(text); }, StartupDisabledFile()))
        base::Raise(75, "the kept bytes of a program of an earlier build are no longer in " + StartupDisabledFile());
    out.Commit();
}

namespace {
StartupProfile ProfileOf(LineRecord& r, const MarkWords& marks) {
    return {std::move(r.fields[0]), marks.Shown(r.fields[1]), std::move(r.fields[2]), std::move(r.fields[3]),
            std::move(r.fields[4]), std::move(r.fields[5]),   std::move(r.details)};
}
}  // namespace

std::vector<StartupProfile> LoadStartupProfile(const std::string& path, bool* truncated) {
    const MarkWords marks;
    std::vector<StartupProfile> out;
    for (auto& r : ReadRecords(base::ReadWhole(path), 6, truncated)) out.push_back(ProfileOf(r, marks));
    return out;
}

std::vector<StartupProfile> ReadDisabledRecord(const std::string& path, std::string& damage) {
    const MarkWords marks;
    // An earlier build's program bytes stay in the file until the program is enabled.
    RecordFileRead read = ReadRecordFile(
        path, 6, 1,
        [&](const std::string& state) {
            return marks.Of(state) == Mark::Disabled;  // the record holds disabled items only
        },
        1 << 20);
    damage = read.damage;
    std::vector<StartupProfile> out;
    for (auto& r : read.records) out.push_back(ProfileOf(r, marks));
    return out;
}

std::string StartupDisabledFile() {
    std::string dir = modMain::GetWinDir();
    return dir.empty() ? std::string() : dir + "\\StartupProf.lst";
}

std::vector<StartupProfile> ReadStartupPlaces(const std::function<void()>& between) {
    std::vector<StartupProfile> rows;
    StartupLocationNames names;
    modMain::IntialStr(names);
    const std::string enabled = StartupTexts::Enabled();
    const std::string currentUser = modLanguage::getMessage("1029", "Current User"),
                      allUsers = modLanguage::getMessage("1071", "All Users");
    const std::string userLogsOn = modLanguage::getMessage("1030", "Current User logs On"),
                      anyLogsOn = modLanguage::getMessage("1072", "Any User Logs On");

    auto runKey = [&](StartupPlace p, const std::string& location, bool user) {
        base::Trap("SetRegRunIntoList", [&] {
            PlaceInfo info = InfoOf(p);
            // The 32-bit view's key where Windows has one of its own (not the native key shared).
            const std::string key =
                info.wow64 ? regview::Wow64Twin(info.hive, std::string(kRunKeys) + info.key) : KeyPath(info);
            if (key.empty()) return;
            for (const auto& [name, value] : Values(info.hive, key, between)) {
                rows.push_back({name,
                                enabled,
                                location,
                                user ? currentUser : allUsers,
                                user ? userLogsOn : anyLogsOn,
                                ValueText(value),
                                {}});
            }
        });
    };
    runKey(StartupPlace::UserRun, names[0], true);
    runKey(StartupPlace::MachineRun, MachineLocation("Run"), false);
    runKey(StartupPlace::MachineRunOnce, MachineLocation("RunOnce"), false);
    runKey(StartupPlace::MachineRunOnceEx, MachineLocation("RunOnceEx"), false);
    runKey(StartupPlace::MachineRunServices, MachineLocation("RunServices"), false);
    runKey(StartupPlace::MachineRun32, MachineLocation("32-bit Run"), false);
    runKey(StartupPlace::MachineRunOnce32, MachineLocation("32-bit RunOnce"), false);
    runKey(StartupPlace::MachineRunOnceEx32, MachineLocation("32-bit RunOnceEx"), false);
    runKey(StartupPlace::MachineRunServices32, MachineLocation("32-bit RunServices"), false);

    base::Trap("SetWinIniRunIntoList", [&] {
        std::string ini = WinIniPath();
        if (ini.empty()) return;
        const std::pair<const char*, int> keys[] = {{"Load", 6}, {"Run", 7}};
        for (const auto& [key, index] : keys)
            for (const auto& t : SplitIniPrograms(ReadIniKey(ini, "windows", key)))
                rows.push_back({std::string("Win.ini ") + key, enabled, names[index], allUsers, anyLogsOn, t.text, {}});
    });

    base::Trap("SetStartFolderIntoList", [&] {
        const std::pair<int, bool> folders[] = {{CSIDL_STARTUP, true}, {CSIDL_COMMON_STARTUP, false}};
        for (const auto& [csidl, user] : folders) {
            std::string folder = modMain::CheckFolderID(csidl);
            if (folder.empty()) continue;  // never the root of the drive
            while (!folder.empty() && folder.back() == '\\') folder.pop_back();
            // Windows starts every file there (hidden and system ones too): a shortcut shows by its
            // name and target, any other file by its full name and its own path.
            for (const std::string& file : core::StartupFolderFiles(folder)) {
                const std::string path = folder + "\\" + file;
                const bool shortcut = core::IsShortcutFileName(file);
                std::string command = path;
                if (shortcut) {
                    auto link = ReadShortcut(path);
                    command = link ? CommandOf(*link) : std::string();
                }
                StartupProfile row{shortcut ? file.substr(0, file.size() - 4) : file,
                                   enabled,
                                   names[user ? 4 : 5],
                                   user ? currentUser : allUsers,
                                   user ? userLogsOn : anyLogsOn,
                                   command,
                                   {}};
                row.undo["file"] = file;
                rows.push_back(std::move(row));
                if (between) between();
            }
        }
    });
    return rows;
}

// ---- the list ----

namespace {
// What a profile carries of an item besides its fields: its file's real name (a name like the
// item's own, checked as one before any use), no kept path, bytes or data.
Details ProfileDetails(const Details& undo) {
    Details names;
    if (auto file = undo.find("file"); file != undo.end()) names.insert(*file);
    return names;
}
}  // namespace

StartupList::Saved* StartupList::FindSaved(unsigned long id) {
    for (auto& s : saved_)
        if (s.id == id) return &s;
    return nullptr;
}

namespace {

// The plain files (no link, no folder) of a folder, by their exact names.
std::vector<std::string> PlainEntries(const std::string& folder, bool folders) {
    std::vector<std::string> names;
    WIN32_FIND_DATAW fd{};
    HANDLE h = FindFirstFileW(Long(folder + "\\*").c_str(), &fd);
    if (h == INVALID_HANDLE_VALUE) return names;
    do {
        const DWORD a = fd.dwFileAttributes;
        std::string name;
        if ((a & FILE_ATTRIBUTE_REPARSE_POINT) || !!(a & FILE_ATTRIBUTE_DIRECTORY) != folders ||
            !base::ExactProgramText(fd.cFileName, wcslen(fd.cFileName), name) || name == "." || name == "..")
            continue;
        names.push_back(std::move(name));
    } while (FindNextFileW(h, &fd));
    FindClose(h);
    return names;
}

// The files kept for a Startup folder that no record names (a record rewritten by a build that had
// not read it whole lost them): listed Disabled, so that they can come back and are recorded again.
void AddKeptWithoutRecord(std::vector<StartupProfile>& items, const std::function<void()>& between) {
    StartupLocationNames names;
    modMain::IntialStr(names);
    const std::string disabled = StartupTexts::Disabled();
    const std::pair<int, bool> folders[] = {{CSIDL_STARTUP, true}, {CSIDL_COMMON_STARTUP, false}};
    for (const auto& [csidl, user] : folders) {
        const std::string keep = StartupKeepFolder(csidl);
        std::string place = modMain::CheckFolderID(csidl);
        while (!place.empty() && place.back() == '\\') place.pop_back();
        if (keep.empty() || place.empty() || !base::FolderExists(keep) || !NoLinkOnTheWay(keep, keep)) continue;
        const std::string location = names[user ? 4 : 5];
        for (const std::string& slot : PlainEntries(keep, true))
            for (const std::string& file : PlainEntries(keep + "\\" + slot, false)) {
                const std::string kept = keep + "\\" + slot + "\\" + file;
                const bool recorded = std::any_of(items.begin(), items.end(), [&](const StartupProfile& r) {
                    auto k = r.undo.find("kept");
                    return k != r.undo.end() && base::EqualsNoCase(k->second, kept);
                });
                if (recorded) continue;
                const bool shortcut = core::IsShortcutFileName(file);
                std::string command = place + "\\" + file;
                if (shortcut) {
                    auto link = ReadShortcut(kept);
                    command = link ? CommandOf(*link) : std::string();
                }
                StartupProfile row{shortcut ? file.substr(0, file.size() - 4) : file,
                                   disabled,
                                   location,
                                   modLanguage::getMessage(user ? "1029" : "1071", user ? "Current User" : "All Users"),
                                   user ? modLanguage::getMessage("1030", "Current User logs On")
                                        : modLanguage::getMessage("1072", "Any User Logs On"),
                                   command,
                                   {{"file", file}, {"kept", kept}}};
                items.push_back(std::move(row));
                if (between) between();
            }
    }
}

}  // namespace

void StartupList::Load(const std::function<void()>& between) {
    std::vector<StartupProfile> items = ReadStartupPlaces(between);
    std::string damage;
    const std::string file = StartupDisabledFile();
    base::Trap("LoadStartupDisabledItems", [&] {
        if (file.empty() || !base::FileExists(file)) return;
        for (auto& item : ReadDisabledRecord(file, damage)) items.push_back(std::move(item));
        if (!damage.empty()) base::ReportTrapped(75, file + ": " + damage, "LoadStartupDisabledItems");
    });
    base::Trap("LoadStartupKeptItems", [&] { AddKeptWithoutRecord(items, between); });
    recordDamage_ = damage.empty() ? std::string()
                                   : "The record of disabled items (" + file + ") could not be read whole: " + damage +
                                         ". Nothing is changed here until it reads whole, so that nothing in it is "
                                         "lost: close the program that holds it, or put the file back or mend it, "
                                         "then read the list again.";
    rows_.clear();
    saved_.clear();
    for (auto& item : items) rows_.push_back({std::move(item), next_++});
    for (const auto& r : rows_) saved_.push_back({r.id, r.item});
}

void StartupList::Toggle(size_t row) {
    if (row >= rows_.size()) return;
    std::string& state = rows_[row].item.state;
    state = state != StartupTexts::Enabled() ? StartupTexts::Enabled() : StartupTexts::Disabled();
}

void StartupList::MarkRemove(size_t row) {
    if (row < rows_.size()) rows_[row].item.state = StartupTexts::Remove();
}

void StartupList::Add(StartupProfile item) { rows_.push_back({std::move(item), next_++}); }

StartupList::ApplyReport StartupList::Apply(const StartupQuestions& questions) {
    // The rows' changes reach the startup guard together once all are made.
    const wiring::OwnChanges own;
    ApplyReport report;
    // Every Apply rewrites the record: never from what was not read of it.
    if (!recordDamage_.empty()) {
        report.failures.push_back(recordDamage_);
        return report;
    }
    const std::string enabled = StartupTexts::Enabled(), disabled = StartupTexts::Disabled(),
                      remove = StartupTexts::Remove();
    std::vector<unsigned long> removed;
    const KeepRecord keep = [this](const StartupProfile&) { return TrySaveDisabledItems(); };
    for (auto& row : rows_) {
        Saved* saved = FindSaved(row.id);
        const std::string want = row.item.state;
        if (saved && saved->item.state == want) continue;
        bool takeOut = want == disabled || want == remove;
        if (!takeOut && want != enabled) continue;
        // A new row that is not Enabled is never created; a Disabled one is still remembered.
        if (!saved && takeOut) {
            if (want == remove) removed.push_back(row.id);
            continue;
        }
        bool wasOut = saved && (saved->item.state == disabled || saved->item.state == remove);
        PlaceResult res;
        bool ok = base::Trap("FRM Startup - ApplyNow", [&] {
            // A program or script deleted for good is the user's own file, not a shortcut to it: asked.
            if (want == remove && (!wasOut || saved->item.state == disabled) && IsStartupProgramFile(row.item) &&
                questions.deleteFile) {
                // A disabled one's Delete deletes its kept file, whatever bears its name in the folder now.
                const std::string file =
                    wasOut ? KeptPath(row.item, InfoOf(PlaceOf(row.item.location))) : StartupItemPath(row.item);
                if (!file.empty() && base::FileExists(file) && !questions.deleteFile(row.item, file)) {
                    res = {false, "kept", true};
                    return;
                }
            }
            if (takeOut && !wasOut) {
                // A Disabled item leaves its place only once its record holds it.
                res = want == disabled ? DisableStartupItem(row.item, keep) : RemoveStartupItem(row.item);
            } else if (want == remove && saved->item.state == disabled) {
                // Kept so far: the record lets it go before its kept file does.
                res = TrySaveDisabledItems();
                if (res.ok) res = DiscardKeptItem(row.item);
            } else if (!takeOut) {
                // A disabled item leaves the record before it comes back: one whose record cannot be
                // rewritten stays out, its row and the record saying so. An earlier build's program
                // comes back from its bytes in the record, which go with it only once it is in.
                if (wasOut && !row.item.undo.count("lnk")) res = TrySaveDisabledItems();
                if (res.ok) res = EnableStartupItem(row.item, questions);
            }
        });
        if (!ok) res = Fail("an error occurred");
        if (!res.ok) {
            if (!res.declined) report.failures.push_back(row.item.name + ": " + res.error);
            // The row shows what is true again; a new row that could not be created stays off.
            row.item.state = saved ? saved->item.state : disabled;
            if (saved) row.item.undo = saved->item.undo;
            // A record written for an item that stayed in its place goes again; one that stayed out
            // is recorded again.
            if (takeOut || wasOut) TrySaveDisabledItems();
            continue;
        }
        if (saved) {
            saved->item = row.item;
        } else {
            saved_.push_back({row.id, row.item});
        }
        if (want == remove) removed.push_back(row.id);
    }
    // Items carried out as Remove leave the list and their records: Reset does not bring them back.
    for (unsigned long id : removed) {
        std::erase_if(rows_, [&](const Row& r) { return r.id == id; });
        std::erase_if(saved_, [&](const Saved& s) { return s.id == id; });
    }
    if (PlaceResult written = TrySaveDisabledItems(); !written.ok) report.failures.push_back(written.error);
    return report;
}

PlaceResult StartupList::TrySaveDisabledItems() const {
    std::string why;
    try {
        SaveDisabledItems();
        return {};
    } catch (...) {
        long number = 0;
        base::DescribeCurrentException(number, why);
        base::ReportCurrentException("SaveStartupDisabledItems");
    }
    return Fail("the record of disabled items (" + StartupDisabledFile() + ") cannot be written: " + why);
}

void StartupList::SaveDisabledItems() const {
    std::string file = StartupDisabledFile();
    if (file.empty()) throw base::RuntimeError(76, "Path not found");
    const std::string disabled = StartupTexts::Disabled();
    std::vector<StartupProfile> out;
    for (const auto& r : rows_) {
        if (r.item.state == disabled) {
            out.push_back(r.item);
            continue;
        }
        // An earlier build's program to be enabled comes back from its bytes in the record: another
        // item's rewrite before its turn keeps them.
        const auto s = std::find_if(saved_.begin(), saved_.end(), [&](const Saved& x) { return x.id == r.id; });
        if (s != saved_.end() && s->item.state == disabled && s->item.undo.count("lnk") &&
            r.item.state == StartupTexts::Enabled())
            out.push_back(s->item);
    }
    // An item still out of its place stays recorded although the list (a loaded profile that
    // lacks it) does not show it: the file is the only way back to it.
    for (const auto& s : saved_)
        if (s.item.state == disabled &&
            std::none_of(rows_.begin(), rows_.end(), [&](const Row& r) { return r.id == s.id; }))
            out.push_back(s.item);
    if (out.empty()) {
        // A file that stays would list items as disabled that are in their places.
        if (!DeleteFileA(file.c_str()) && base::FileExists(file)) throw base::RuntimeError(70, "Permission denied");
        return;
    }
    SaveStartupProfile(out, file);
}

void StartupList::Reset() {
    rows_.clear();
    const std::string disabled = StartupTexts::Disabled();
    for (const auto& s : saved_)
        if (s.item.state != disabled) rows_.push_back({s.item, s.id});
    for (const auto& s : saved_)
        if (s.item.state == disabled) rows_.push_back({s.item, s.id});
}

void StartupList::SaveProfile(const std::string& path) const {
    std::vector<StartupProfile> out;
    for (const auto& r : rows_) {
        out.push_back(r.item);
        out.back().undo = ProfileDetails(r.item.undo);
    }
    SaveStartupProfile(out, path);
}

void StartupList::LoadProfile(const std::string& path, bool* truncated) {
    if (path.empty()) return;
    std::vector<StartupProfile> items = LoadStartupProfile(path, truncated);  // throws before the rows change
    std::vector<bool> taken(saved_.size());
    std::multimap<std::string, size_t> byIdentity;
    for (size_t i = 0; i < saved_.size(); ++i) byIdentity.emplace(StartupIdentity(saved_[i].item), i);
    rows_.clear();
    for (auto& item : items) {
        // A profile comes from elsewhere: it names items, never where one is kept or a file's bytes.
        // What it takes to put an item back is this machine's record of it.
        item.undo = ProfileDetails(item.undo);
        unsigned long id = 0;
        auto [from, to] = byIdentity.equal_range(StartupIdentity(item));
        for (auto it = from; it != to && !id; ++it)
            if (size_t i = it->second; !taken[i]) {
                taken[i] = true;
                id = saved_[i].id;
                item.undo = saved_[i].item.undo;
            }
        rows_.push_back({std::move(item), id ? id : next_++});
    }
}

}  // namespace guards

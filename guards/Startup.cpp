#include "guards/Startup.h"

#include <shlobj.h>

#include <algorithm>
#include <map>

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

}  // namespace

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

PlaceResult DisableStartupItem(StartupProfile& r) {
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
        const bool deleted = DeleteValueIfPresent(info.hive, key, r.name);
        wiring::NoteOwnValueChange(info.hive, key, r.name);
        if (!deleted) return Fail("the registry value cannot be deleted");
        return {};
    }
    if (info.csidl) {
        std::string path;
        if (PlaceResult res = ItemPath(r, info, path); !res.ok) return res;
        if (!base::FileExists(path)) return {};
        r.undo["file"] = path.substr(path.rfind('\\') + 1);
        // The file's bytes whatever it is (a shortcut, a program, a script): Enable writes them back.
        r.undo["lnk"] = ToHex(base::ReadWhole(path));
        // A read-only file is taken out as any other; it comes back with its attributes.
        const DWORD attributes = GetFileAttributesA(path.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES) {
            r.undo["attr"] = std::to_string(attributes & kShortcutAttributes);
            if (attributes & FILE_ATTRIBUTE_READONLY) SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
        }
        const bool deleted = DeleteFileA(path.c_str()) != 0;
        wiring::NoteOwnFileChange(path);
        if (!deleted)
            return Fail(core::IsShortcutFileName(path) ? "the shortcut cannot be deleted"
                                                       : "the file cannot be deleted");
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
    if (rest != line && !WriteIniKey(ini, "windows", info.iniKey, rest)) return Fail("win.ini cannot be written");
    return {};
}

PlaceResult EnableStartupItem(const StartupProfile& r) {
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
        if (exact) v = {static_cast<DWORD>(std::stoul(type->second)), FromHex(data->second)};
        // A value somebody made again under the name gives way to the item's own; one that is the
        // item already (a command typed in the add dialog in any string type) is left as it is.
        if (auto now = ReadRawValue(info.hive, key, r.name)) {
            if (now->type == v.type && now->data == v.data) return {};
            if (!exact && (now->type == REG_SZ || now->type == REG_EXPAND_SZ) &&
                std::string(now->data.c_str()) == r.command)
                return {};
        }
        const bool written = WriteRawValue(info.hive, key, r.name, v);
        wiring::NoteOwnValueChange(info.hive, key, r.name);
        if (!written) return Fail("the registry value cannot be written");
        return {};
    }
    if (info.csidl) {
        std::string path;
        if (PlaceResult res = ItemPath(r, info, path); !res.ok) return res;
        auto lnk = r.undo.find("lnk");
        const bool exact = lnk != r.undo.end() && !lnk->second.empty();
        // Only a shortcut can be made from the command; any other file comes back from its bytes.
        if (!exact && !core::IsShortcutFileName(path)) {
            if (base::FileExists(path)) return {};
            return Fail("the file's content was not kept");
        }
        // As a value: a shortcut made again under the name gives way to the item's own.
        if (base::FileExists(path)) {
            if (exact && base::ReadWhole(path) == FromHex(lnk->second)) return {};
            if (!exact) {
                auto now = ReadShortcut(path);
                if (now && CommandOf(*now) == r.command) return {};
            }
        }
        // A hidden or system file is not written over unless asked for with its attributes: the one
        // in the way gives way, and the item's own comes back as it was.
        if (base::FileExists(path)) SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
        bool written = false;
        if (exact) {
            base::WriteText(path, FromHex(lnk->second));
            written = base::FileExists(path);
            auto attr = r.undo.find("attr");
            if (written && attr != r.undo.end())
                SetFileAttributesA(path.c_str(), static_cast<DWORD>(std::stoul(attr->second)) & kShortcutAttributes);
        } else {
            if (base::Trim(r.command).empty()) return Fail("the item names no program");
            written = modMain::CreateShortcutFile(path, r.command);
        }
        wiring::NoteOwnFileChange(path);
        if (!written)
            return Fail(core::IsShortcutFileName(path) ? "the shortcut cannot be written"
                                                       : "the file cannot be written");
        return {};
    }
    std::string ini = WinIniPath();
    if (ini.empty()) return Fail("the Windows folder cannot be found");
    std::string line = ReadIniKey(ini, "windows", info.iniKey);
    auto pos = r.undo.find("pos");
    auto sep = r.undo.find("sep");
    std::string more = AddIniPrograms(line, r.command, pos != r.undo.end() ? std::stoul(pos->second) : SIZE_MAX,
                                      sep != r.undo.end() ? sep->second : " ");
    if (more != line && !WriteIniKey(ini, "windows", info.iniKey, more)) return Fail("win.ini cannot be written");
    return {};
}

void SaveStartupProfile(const std::vector<StartupProfile>& records, const std::string& path) {
    if (path.empty()) return;
    std::vector<LineRecord> lines;
    for (const auto& r : records) lines.push_back({{r.name, r.state, r.location, r.user, r.when, r.command}, r.undo});
    ReplaceFileContent(path, WriteRecords(lines, 6));
}

std::vector<StartupProfile> LoadStartupProfile(const std::string& path, bool* truncated) {
    std::vector<StartupProfile> out;
    for (auto& r : ReadRecords(base::ReadWhole(path), 6, truncated))
        out.push_back({r.fields[0], r.fields[1], r.fields[2], r.fields[3], r.fields[4], r.fields[5], r.details});
    return out;
}

std::string StartupDisabledFile() {
    std::string dir = modMain::GetWinDir();
    return dir.empty() ? std::string() : dir + "\\StartupProf.lst";
}

std::vector<StartupProfile> ReadStartupPlaces() {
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
            for (const auto& [name, value] : Values(info.hive, key)) {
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
            }
        }
    });
    return rows;
}

// ---- the list ----

StartupList::Saved* StartupList::FindSaved(unsigned long id) {
    for (auto& s : saved_)
        if (s.id == id) return &s;
    return nullptr;
}

void StartupList::Load() {
    rows_.clear();
    saved_.clear();
    for (auto& item : ReadStartupPlaces()) rows_.push_back({std::move(item), next_++});
    base::Trap("LoadStartupDisabledItems", [&] {
        std::string file = StartupDisabledFile();
        if (file.empty() || !base::FileExists(file)) return;
        bool truncated = false;
        for (auto& item : LoadStartupProfile(file, &truncated)) rows_.push_back({std::move(item), next_++});
        if (truncated) throw base::RuntimeError(62, "Input past end of file");
    });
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

StartupList::ApplyReport StartupList::Apply() {
    ApplyReport report;
    const std::string enabled = StartupTexts::Enabled(), disabled = StartupTexts::Disabled(),
                      remove = StartupTexts::Remove();
    std::vector<unsigned long> removed;
    for (auto& row : rows_) {
        Saved* saved = FindSaved(row.id);
        const std::string& want = row.item.state;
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
            if (takeOut && !wasOut)
                res = DisableStartupItem(row.item);
            else if (!takeOut)
                res = EnableStartupItem(row.item);
        });
        if (!ok) res = Fail("an error occurred");
        if (!res.ok) {
            report.failures.push_back(row.item.name + ": " + res.error);
            // The row shows what is true again; a new row that could not be created stays off.
            row.item.state = saved ? saved->item.state : disabled;
            continue;
        }
        if (saved) {
            saved->item = row.item;
        } else {
            saved_.push_back({row.id, row.item});
        }
        if (want == remove) removed.push_back(row.id);
        if (takeOut) base::Trap("SaveStartupDisabledItems", [&] { SaveDisabledItems(); });
    }
    // Items carried out as Remove leave the list and their records: Reset does not bring them back.
    for (unsigned long id : removed) {
        std::erase_if(rows_, [&](const Row& r) { return r.id == id; });
        std::erase_if(saved_, [&](const Saved& s) { return s.id == id; });
    }
    base::Trap("SaveStartupDisabledItems", [&] { SaveDisabledItems(); });
    return report;
}

void StartupList::SaveDisabledItems() const {
    std::string file = StartupDisabledFile();
    if (file.empty()) throw base::RuntimeError(76, "Path not found");
    const std::string disabled = StartupTexts::Disabled();
    std::vector<StartupProfile> out;
    for (const auto& r : rows_)
        if (r.item.state == disabled) out.push_back(r.item);
    // An item still out of its place stays recorded although the list (a loaded profile that
    // lacks it) does not show it: the file is the only way back to it.
    for (const auto& s : saved_)
        if (s.item.state == disabled &&
            std::none_of(rows_.begin(), rows_.end(), [&](const Row& r) { return r.id == s.id; }))
            out.push_back(s.item);
    if (out.empty()) {
        DeleteFileA(file.c_str());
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
    for (const auto& r : rows_) out.push_back(r.item);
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
        unsigned long id = 0;
        auto [from, to] = byIdentity.equal_range(StartupIdentity(item));
        for (auto it = from; it != to && !id; ++it)
            if (size_t i = it->second; !taken[i]) {
                taken[i] = true;
                id = saved_[i].id;
                if (item.undo.empty()) item.undo = saved_[i].item.undo;
            }
        rows_.push_back({std::move(item), id ? id : next_++});
    }
}

}  // namespace guards

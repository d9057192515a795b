// The startup guard: the current user's Startup folder and five Run keys (with the machine's Run
// keys of the 32-bit view on 64-bit Windows).
#include <objbase.h>
#include <shlobj.h>
#include <windows.h>

#include <algorithm>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <set>

#include "base/Conversions.h"
#include "base/Handles.h"
#include "base/ProgramFolder.h"
#include "base/ProgramText.h"
#include "base/RuntimeError.h"
#include "base/Text.h"
#include "base/TextFile.h"
#include "base/Trap.h"
#include "core/IniFiles.h"
#include "core/RegistryModule.h"
#include "core/RegistryView.h"
#include "core/Shortcut.h"
#include "core/SpecialFolders.h"
#include "monitors/GuardSupport.h"
#include "monitors/HalvexClient.h"
#include "monitors/QuotedRecords.h"
#include "monitors/modMonitors.h"

namespace modMonitors {

using monitors::GuardAlert;
using monitors::NotifyBox;
namespace support = monitors::support;
namespace halvex = monitors::halvex_client;

namespace {

bool running = false;

// In the native view, as the groups' values are read (a 32-bit build would see its own view's key).
bool KeyExists(HKEY root, const std::string& path) {
    HKEY key = nullptr;
    if (RegOpenKeyExA(root, path.c_str(), 0, KEY_READ | regview::Native(), &key) != ERROR_SUCCESS) return false;
    RegCloseKey(key);
    return true;
}

std::string StartupFolder() { return gb_programsFolder + "\\Startup"; }

// A Run key not made yet (RunOnceEx on a new machine; any key another program makes later) is
// waited for on the nearest key above it that is there: that watch (its whole subtree) tells when
// the key is made, and the watch then moves onto the key. Group name -> the key watched above it.
std::map<std::string, std::string> waiting;

std::string KeyAbove(HKEY root, std::string path) {
    for (size_t slash; (slash = path.rfind('\\')) != std::string::npos;) {
        path.resize(slash);
        if (KeyExists(root, path)) return path;
    }
    return {};
}

// The key above `g` another group waits on, as that watch names it (Halvex tells watches apart
// by their text); empty when none does.
std::string WaitedOnByAnother(const RunGroup& g, const std::string& above) {
    for (const auto& other : RunGroups())
        if (other.name != std::string(g.name) && other.root == g.root) {
            const auto it = waiting.find(other.name);
            if (it != waiting.end() && base::EqualsNoCase(it->second, above)) return it->second;
        }
    return {};
}

void StopWaiting(const RunGroup& g) {
    const auto it = waiting.find(g.name);
    if (it == waiting.end()) return;
    const std::string above = it->second;
    waiting.erase(it);
    if (WaitedOnByAnother(g, above).empty()) halvex::StopMonitor(above, 0, g.root);
}

void WaitFor(const RunGroup& g) {
    const std::string above = KeyAbove(g.root, g.keyPath);
    if (above.empty()) return;
    if (const std::string shared = WaitedOnByAnother(g, above); !shared.empty()) {
        waiting[g.name] = shared;
        return;
    }
    waiting[g.name] = above;
    halvex::StartMonitor(above, support::NotifyWindow(NotifyBox::StartupRegistry), 0, g.root);
}

// Each group's watch where its key's presence asks for it: a key made since is watched itself (and
// returned, to be compared now), one deleted since is waited for again.
std::vector<const RunGroup*> Rearm() {
    std::vector<const RunGroup*> made;
    for (const auto& g : RunGroups()) {
        const auto it = waiting.find(g.name);
        const bool there = KeyExists(g.root, g.keyPath);
        if (it != waiting.end() && there) {
            StopWaiting(g);
            halvex::StartMonitor(g.keyPath, support::NotifyWindow(NotifyBox::StartupRegistry), 0, g.root);
            made.push_back(&g);
        } else if (it != waiting.end() ? !KeyExists(g.root, it->second) : !there) {
            if (it == waiting.end()) halvex::StopMonitor(g.keyPath, 0, g.root);
            StopWaiting(g);
            WaitFor(g);
        }
    }
    return made;
}

// Windows starts every file of the folder, not only shortcuts.
std::vector<std::string> StartupFiles() { return core::StartupFolderFiles(StartupFolder()); }

// What a file of the folder starts: a shortcut its target, any other file (a program, a script)
// itself.
std::string StartupTarget(const std::string& path) {
    return core::IsShortcutFileName(path) ? fGetShortcutTarget(path) : path;
}
std::string FolderSnapshotPath() { return base::ProgramFilePath(kStartupFolderSnapshot); }
std::string RegistrySnapshotPath() { return base::ProgramFilePath(kStartupRegistrySnapshot); }

// ---- what a program of the folder holds ----
// A program or script of the folder is itself what Windows starts, so its content counts: its size
// and the hash of its bytes, read on every check (a write that puts the size and the last-write time
// back is a change all the same). Every call names the file in the long-path form the list uses: a
// name ending in a dot or a blank is itself, not its namesake, and a path past MAX_PATH is read. A
// shortcut holds no content of its own here ("").
struct Content {
    unsigned long long size = 0, written = 0;
    std::string hash;
};

std::wstring Long(const std::string& path) { return base::LongForm(path); }

std::optional<Content> ContentOf(const std::string& path) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!GetFileAttributesExW(Long(path).c_str(), GetFileExInfoStandard, &data) ||
        (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
        return std::nullopt;
    return Content{(static_cast<unsigned long long>(data.nFileSizeHigh) << 32) | data.nFileSizeLow,
                   (static_cast<unsigned long long>(data.ftLastWriteTime.dwHighDateTime) << 32) |
                       data.ftLastWriteTime.dwLowDateTime,
                   {}};
}

base::FileHandle OpenToRead(const std::string& path) {
    return base::FileHandle(CreateFileW(Long(path).c_str(), GENERIC_READ,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                        FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
}

// FNV-1a over the bytes read from `file`, each block also handed to `copy` (false from it stops the
// read); as 16 hex digits, "" when the file cannot be read.
std::string HashRead(HANDLE file, const std::function<bool(const unsigned char*, DWORD)>& copy = {}) {
    unsigned long long h = 14695981039346656037ull;
    std::vector<unsigned char> buffer(1 << 16);
    for (DWORD got = 0;;) {
        if (!ReadFile(file, buffer.data(), static_cast<DWORD>(buffer.size()), &got, nullptr)) return {};
        if (got == 0) break;
        for (DWORD i = 0; i < got; ++i) h = (h ^ buffer[i]) * 1099511628211ull;
        if (copy && !copy(buffer.data(), got)) return {};
    }
    char text[17];
    wsprintfA(text, "%08lX%08lX", static_cast<unsigned long>(h >> 32), static_cast<unsigned long>(h & 0xFFFFFFFFu));
    return text;
}

std::string HashOf(const std::string& path) {
    const base::FileHandle file = OpenToRead(path);
    return file ? HashRead(file.get()) : std::string();
}

std::optional<Content> ParseContent(const std::string& text) {
    const size_t a = text.find(':'), b = a == std::string::npos ? a : text.find(':', a + 1);
    if (b == std::string::npos) return std::nullopt;
    try {
        return Content{std::stoull(text.substr(0, a)), std::stoull(text.substr(a + 1, b - a - 1)), text.substr(b + 1)};
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// Where a program's former content is kept while the guard runs: a copy of the guard's own under its
// hash, so that Undo has the bytes after the program was moved over or written in place. It never
// shares the user's file (a link would: whatever the guard did to it, attributes or deletion, would
// be done to the program), and only plain files directly inside the folder are acted on.
std::string KeptFolder() { return base::ProgramFilePath("stpKept"); }
std::string KeptPath(const std::string& hash) { return KeptFolder() + "\\" + hash; }

bool PlainFolder(const std::string& path) {
    const DWORD a = GetFileAttributesW(Long(path).c_str());
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY) && !(a & FILE_ATTRIBUTE_REPARSE_POINT);
}

// A file of the kept folder that is the guard's own: plain, not a link, no other name for its bytes.
bool OwnKeptFile(const std::wstring& path) {
    base::FileHandle file(CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                      OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    BY_HANDLE_FILE_INFORMATION info{};
    return file && GetFileInformationByHandle(file.get(), &info) &&
           !(info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) &&
           info.nNumberOfLinks == 1;
}

// Reads the program once, hashing it and writing the copy beside; the copy takes the hash's name
// when complete (one there already is that content). The hash, "" when the program cannot be read.
std::string KeepCopy(const std::string& path) {
    const base::FileHandle source = OpenToRead(path);
    if (!source) return {};
    CreateDirectoryW(Long(KeptFolder()).c_str(), nullptr);
    if (!PlainFolder(KeptFolder())) return HashRead(source.get());
    const std::string part = KeptFolder() + "\\~part";
    std::string hash;
    {
        base::FileHandle copy(
            CreateFileW(Long(part).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
        bool copied = static_cast<bool>(copy);
        hash = HashRead(source.get(), [&](const unsigned char* bytes, DWORD n) {
            DWORD written = 0;
            copied = copied && WriteFile(copy.get(), bytes, n, &written, nullptr) && written == n;
            return true;
        });
        // Without a whole copy the hash is still recorded: the change is seen, its Undo has no bytes.
        if (!copied || hash.empty()) {
            copy.reset();
            DeleteFileW(Long(part).c_str());
            return hash;
        }
    }
    const std::string kept = KeptPath(hash);
    if (OwnKeptFile(Long(kept)) || !MoveFileExW(Long(part).c_str(), Long(kept).c_str(), MOVEFILE_REPLACE_EXISTING))
        DeleteFileW(Long(part).c_str());
    return hash;
}

// The copies go with the guard. Each is the guard's own plain file; anything else there (a link,
// a folder, a file with another name elsewhere) is left as it is, never changed to be deleted.
void DropKept() {
    const std::string folder = KeptFolder();
    if (!PlainFolder(folder)) return;
    WIN32_FIND_DATAW found;
    HANDLE find = FindFirstFileW((Long(folder) + L"\\*").c_str(), &found);
    if (find != INVALID_HANDLE_VALUE) {
        do {
            const std::wstring path = Long(folder) + L"\\" + found.cFileName;
            if (OwnKeptFile(path)) DeleteFileW(path.c_str());
        } while (FindNextFileW(find, &found));
        FindClose(find);
    }
    RemoveDirectoryW(Long(folder).c_str());
}

// The record's third field for a file of the folder: "size:written:hash" of a program (kept as it
// is read), "" for a shortcut.
std::string RecordedContent(const std::string& path) {
    if (core::IsShortcutFileName(path)) return {};
    auto content = ContentOf(path);
    if (!content) return {};
    content->hash = KeepCopy(path);
    if (content->hash.empty()) return {};
    return std::to_string(content->size) + ":" + std::to_string(content->written) + ":" + content->hash;
}

// Whether the file holds the content recorded; a record without one (a shortcut, or a snapshot of
// an earlier build) holds nothing to compare.
bool SameContent(const std::string& recorded, const std::string& path) {
    const auto was = ParseContent(recorded);
    if (!was) return true;
    const auto now = ContentOf(path);
    if (!now) return true;  // gone: the check's other steps see to it
    if (now->size != was->size) return false;
    return HashOf(path) == was->hash;
}

const RunGroup* GroupNamed(const std::string& name) {
    for (const auto& g : RunGroups())
        if (name == g.name) return &g;
    return nullptr;
}

// The folder snapshot's records, read once per check: (name, target) as earlier builds wrote them,
// and a program's with its content.
struct FolderRecord {
    std::string name, target, content;
};
std::vector<FolderRecord> ReadFolderSnapshot() {
    std::vector<FolderRecord> records;
    for (const std::string& line : base::ReadLines(FolderSnapshotPath())) {
        auto f = monitors::ParseQuotedRecord(line);
        if (f && (f->size() == 2 || f->size() == 3))
            records.push_back({(*f)[0], (*f)[1], f->size() == 3 ? (*f)[2] : ""});
    }
    return records;
}

std::string FolderRecordText(const std::string& name, const std::string& target) {
    const std::string content = RecordedContent(StartupFolder() + "\\" + name);
    return content.empty() ? monitors::QuotedRecord({name, target}) : monitors::QuotedRecord({name, target, content});
}

void WriteFolderSnapshot() {
    std::string text;
    for (const std::string& name : StartupFiles())
        text += FolderRecordText(name, StartupTarget(StartupFolder() + "\\" + name));
    support::WriteSnapshot(FolderSnapshotPath(), text);
}

// The file is known as it is now: a record of its name, its target and (a program) its content.
bool KnownFile(const std::vector<FolderRecord>& records, const std::string& name, const std::string& target) {
    const std::string path = StartupFolder() + "\\" + name;
    for (const auto& r : records)
        if (base::EqualsNoCase(r.name, name) && r.target == target && SameContent(r.content, path)) return true;
    return false;
}

// Snapshot of every group into one INI text, written at once.
void WriteRegistrySnapshot() {
    support::IniDocument doc;
    // The layout of an existing snapshot is kept: keys are only ever set.
    if (base::FileExists(RegistrySnapshotPath())) doc = support::IniDocument::Load(RegistrySnapshotPath());
    for (const auto& g : RunGroups()) {
        // Names and data in one pass over the key.
        const auto values = RegistryModule::QueryRegStrings(g.root, g.keyPath);
        doc.Set("STUPC", g.name, std::to_string(static_cast<long>(values.size()) - 1));
        for (size_t i = 0; i < values.size(); ++i) {
            const std::string index = std::to_string(i);
            doc.Set("Values", std::string(g.name) + "K" + index, support::SnapshotText(values[i].first));
            doc.Set("Values", std::string(g.name) + "V" + index, support::SnapshotText(values[i].second));
        }
    }
    support::WriteSnapshot(RegistrySnapshotPath(), doc.Text());
}

std::string CurrentData(const RunGroup& g, const std::string& name) {
    return support::SnapshotText(RegistryModule::QueryRegString(g.root, g.keyPath, name));
}

// The key's value names; none for a key that is not there (deleted since, or never made).
std::vector<std::string> NamesOf(const RunGroup& g, bool pump) {
    if (!KeyExists(g.root, g.keyPath)) return {};
    return support::ValueNames(g.root, g.keyPath, pump);
}

std::string GroupLocation(const RunGroup& g) { return std::string(g.hive) + "\\" + g.keyPath; }

// Unanswered alerts of the group whose value is no longer there as reported: that change went, so
// the value coming back is a change of its own, with its own alert.
void DropGoneValues(const RunGroup& g) {
    const std::string location = GroupLocation(g);
    std::optional<std::set<std::pair<std::string, std::string>>> present;
    monitors::DropAlerts([&](const GuardAlert& a) {
        if (a.guard != monitors::kStartupRegistryGuard || !base::EqualsNoCase(a.location, location)) return false;
        if (!present) {
            present.emplace();
            for (const auto& [name, data] : RegistryModule::QueryRegStrings(g.root, g.keyPath))
                present->emplace(base::UCase(name), support::SnapshotText(data));
        }
        return present->count({base::UCase(a.item), a.value}) == 0;
    });
}

// The same for the shortcuts of the Startup folder.
void DropGoneShortcuts() {
    const std::string folder = StartupFolder() + "\\";
    support::DropGoneShortcuts(
        monitors::kStartupFileGuard, [&](const std::string& item) { return folder + item; }, StartupTarget);
}

// The group's entries of the snapshot, in their order.
std::vector<std::pair<std::string, std::string>> GroupEntries(const support::IniDocument& doc, const RunGroup& g) {
    std::vector<std::pair<std::string, std::string>> entries;
    // A count past 32 bits overflows: a damaged snapshot's group holds nothing, as a negative count.
    double count = -1;
    try {
        count = conv::Val(doc.Get("STUPC", g.name));
    } catch (const base::RuntimeError&) {
        // An overflowing count is a damaged snapshot: the group holds nothing and the guard's next
        // snapshot writes it anew.
    }
    const long last = count < 0 ? -1 : static_cast<long>(std::min(count, 1000000.0));
    // The entries are written one after the other: a count past them (a damaged snapshot) names
    // none beyond the last one there.
    for (long i = 0; i <= last; ++i) {
        const std::string index = std::to_string(i);
        if (!doc.Has("Values", std::string(g.name) + "K" + index)) break;
        entries.emplace_back(doc.Get("Values", std::string(g.name) + "K" + index),
                             doc.Get("Values", std::string(g.name) + "V" + index));
    }
    return entries;
}

// The known (name, data) pairs of a group, upper-cased, from the entries up to its last index.
std::set<std::pair<std::string, std::string>> KnownValues(const support::IniDocument& doc, const RunGroup& g) {
    std::set<std::pair<std::string, std::string>> known;
    for (const auto& [name, data] : GroupEntries(doc, g)) known.emplace(base::UCase(name), base::UCase(data));
    return known;
}

void WriteGroupEntries(support::IniDocument& doc, const RunGroup& g,
                       const std::vector<std::pair<std::string, std::string>>& entries) {
    doc.Set("STUPC", g.name, std::to_string(static_cast<long>(entries.size()) - 1));
    for (size_t i = 0; i < entries.size(); ++i) {
        doc.Set("Values", std::string(g.name) + "K" + std::to_string(i), entries[i].first);
        doc.Set("Values", std::string(g.name) + "V" + std::to_string(i), entries[i].second);
    }
    support::WriteSnapshot(RegistrySnapshotPath(), doc.Text());
}

support::IniDocument LoadRegistrySnapshot() {
    return base::FileExists(RegistrySnapshotPath()) ? support::IniDocument::Load(RegistrySnapshotPath())
                                                    : support::IniDocument();
}

// The group's snapshot entries with the values `own` names taken afresh from the key: the others
// stay as they were, so a change that nobody answered yet is still reported.
void FollowGroup(const RunGroup& g, const std::function<bool(const std::string& upperName)>& own) {
    support::IniDocument doc = LoadRegistrySnapshot();
    auto entries = GroupEntries(doc, g);
    std::erase_if(entries, [&](const auto& e) { return own(base::UCase(e.first)); });
    // Names and data in one pass over the key, however many values the program changed.
    for (const auto& [name, data] : RegistryModule::QueryRegStrings(g.root, g.keyPath)) {
        std::string shown = support::SnapshotText(name);
        if (own(base::UCase(shown))) entries.emplace_back(std::move(shown), support::SnapshotText(data));
    }
    WriteGroupEntries(doc, g, entries);
}

// The group's snapshot without the values no longer in the key: a value that went and comes back
// is a change of its own. Read and written without pumping, so no change slips in between.
void ForgetGoneValues(const RunGroup& g) {
    std::set<std::string> present;
    for (const std::string& name : NamesOf(g, false)) present.insert(base::UCase(support::SnapshotText(name)));
    support::IniDocument doc = LoadRegistrySnapshot();
    if (!doc.Has("STUPC", g.name)) return;
    auto entries = GroupEntries(doc, g);
    if (std::erase_if(entries, [&](const auto& e) { return present.count(base::UCase(e.first)) == 0; }) != 0)
        WriteGroupEntries(doc, g, entries);
}

void CheckGroup(const RunGroup& g, const support::IniDocument& doc) {
    const auto known = KnownValues(doc, g);
    for (const std::string& name : NamesOf(g, true)) {
        support::PumpMessages();
        // The program may have stopped the guard in a pump (closing, its switch set off) and let its
        // snapshot go: nothing more is looked at.
        if (!running) return;
        // The unnamed default value starts nothing; the names after it are checked all the same.
        if (name.empty() || isOwnStartupEntry(name)) continue;
        const std::string data = CurrentData(g, name);
        if (known.count({base::UCase(support::SnapshotText(name)), base::UCase(data)}) != 0) continue;
        // The pumps above may have let the program change the snapshot (its own change, an answer).
        if (checkIfItemInRegFile(g.name, name)) continue;
        support::Report({monitors::kStartupRegistryGuard, name, data, GroupLocation(g)},
                        "Startup Registry Guard Alert");
    }
    if (!running) return;
    ForgetGoneValues(g);
    DropGoneValues(g);
}

}  // namespace

void followRunValues(HKEY root, const std::string& keyPath, const std::set<std::string>& upperNames, bool all) {
    if (!running) return;
    base::Trap("followRunValues", [&] {
        for (const auto& g : RunGroups()) {
            if (g.root != root || !base::EqualsNoCase(g.keyPath, keyPath)) continue;
            FollowGroup(g, [&](const std::string& name) { return all || upperNames.count(name) != 0; });
            DropGoneValues(g);
        }
    });
}

void followStartupShortcut(const std::string& name) {
    if (!running) return;
    base::Trap("followStartupShortcut", [&] {
        support::FollowShortcut(FolderSnapshotPath(), StartupFolder(), name, StartupTarget, RecordedContent);
        DropGoneShortcuts();
    });
}

const std::vector<RunGroup>& RunGroups() {
    static const std::vector<RunGroup> groups = [] {
        std::vector<RunGroup> g = {
            {"HCURUN", HKEY_CURRENT_USER, kRunKey, "HKEY_CURRENT_USER"},
            {"HCURUNO", HKEY_CURRENT_USER, kRunOnceKey, "HKEY_CURRENT_USER"},
            {"HKLMRUN", HKEY_LOCAL_MACHINE, kRunKey, "HKEY_LOCAL_MACHINE"},
            {"HKLMRUNO", HKEY_LOCAL_MACHINE, kRunOnceKey, "HKEY_LOCAL_MACHINE"},
            {"HKLMRUNE", HKEY_LOCAL_MACHINE, kRunOnceExKey, "HKEY_LOCAL_MACHINE"},
        };
        // 64-bit Windows also starts what 32-bit installers write into their own view (a key it
        // shares between the views is the native group's already).
        if (regview::HasWow64View()) {
            const RunGroup view32[] = {{"HKLMRUN32", HKEY_LOCAL_MACHINE, kRunKey32, "HKEY_LOCAL_MACHINE"},
                                       {"HKLMRUNO32", HKEY_LOCAL_MACHINE, kRunOnceKey32, "HKEY_LOCAL_MACHINE"},
                                       {"HKLMRUNE32", HKEY_LOCAL_MACHINE, kRunOnceExKey32, "HKEY_LOCAL_MACHINE"}};
            const char* native[] = {kRunKey, kRunOnceKey, kRunOnceExKey};
            for (size_t i = 0; i < std::size(view32); ++i)
                if (!regview::SharedBetweenViews(HKEY_LOCAL_MACHINE, native[i])) g.push_back(view32[i]);
        }
        return g;
    }();
    return groups;
}

bool StartupGuardRunning() { return running; }

void startStartupMonitor() {
    base::Trap("startStartupMonitor", [] {
        halvex::StartMonitor(StartupFolder(), support::NotifyWindow(NotifyBox::StartupFolder), 1, nullptr);
        running = true;
        WriteFolderSnapshot();
        // A Run key that a new machine does not have yet holds nothing to start, and is not an error:
        // it is waited for above it.
        for (const auto& g : RunGroups())
            if (KeyExists(g.root, g.keyPath))
                halvex::StartMonitor(g.keyPath, support::NotifyWindow(NotifyBox::StartupRegistry), 0, g.root);
            else if (!waiting.count(g.name))
                WaitFor(g);
        WriteRegistrySnapshot();
        // What went while the program was closed is no longer waiting for an answer either.
        for (const auto& g : RunGroups()) DropGoneValues(g);
        DropGoneShortcuts();
    });
}

void stopStartupMonitor() {
    base::Trap("stopStartupMonitor", [] {
        halvex::StopMonitor(StartupFolder(), 1, nullptr);
        for (const auto& g : RunGroups()) {
            StopWaiting(g);
            halvex::StopMonitor(g.keyPath, 0, g.root);
        }
    });
    waiting.clear();
    running = false;
    base::Trap("stopStartupMonitor", DropKept);
    support::ReleaseMonitorsWhenIdle();
}

std::string formerStartupContent(const std::string& fileName, bool* changed) {
    *changed = false;
    return base::Trap("formerStartupContent", std::string(), [&]() -> std::string {
        const std::string path = StartupFolder() + "\\" + fileName;
        for (const auto& r : ReadFolderSnapshot()) {
            if (!base::EqualsNoCase(r.name, fileName) || r.content.empty() || SameContent(r.content, path)) continue;
            *changed = true;
            const auto was = ParseContent(r.content);
            const std::string kept = was ? KeptPath(was->hash) : std::string();
            if (!kept.empty() && HashOf(kept) == was->hash) return kept;
        }
        return {};
    });
}

void checkStartupFolder() {
    base::Trap("checkStartupFolder", [] {
        support::RetakeMissingSnapshot(FolderSnapshotPath(), kStartupFolderSnapshot, "the Startup folder was",
                                       WriteFolderSnapshot);
        const auto records = ReadFolderSnapshot();
        for (const std::string& name : StartupFiles()) {
            support::PumpMessages();
            if (!running) return;  // stopped in the pump: its snapshot is gone
            const std::string target = StartupTarget(StartupFolder() + "\\" + name);
            // The snapshot may have grown meanwhile.
            if (KnownFile(records, name, target) || checkIfItemInFile(name)) continue;
            support::Report({monitors::kStartupFileGuard, name, target, StartupFolder() + "\\" + name},
                            "Startup File Guard Alert");
        }
        support::ForgetGoneShortcuts(FolderSnapshotPath(), StartupFiles());
        DropGoneShortcuts();
    });
}

void checkStartupRegsitry(const std::string& keyPath) {
    base::Trap("checkStartupRegsitry", [&] {
        // The notification carries no hive: a change under either root checks both groups of the key.
        // A key made since the start (the notification of a key above it) is compared at once.
        std::vector<const RunGroup*> groups = Rearm();
        for (const auto& g : RunGroups())
            if (base::EqualsNoCase(keyPath, g.keyPath) && std::find(groups.begin(), groups.end(), &g) == groups.end())
                groups.push_back(&g);
        if (groups.empty()) return;
        support::RetakeMissingSnapshot(RegistrySnapshotPath(), kStartupRegistrySnapshot, "the Run keys were",
                                       WriteRegistrySnapshot);
        const auto doc = support::IniDocument::Load(RegistrySnapshotPath());
        for (const RunGroup* g : groups) CheckGroup(*g, doc);
    });
}

std::vector<std::string> startupWatchEnded() {
    std::vector<std::string> made;
    if (!running) return made;
    // Halvex does not say which watch ended: each group is watched again where its key asks.
    base::Trap("startupWatchEnded", [&] {
        for (const RunGroup* g : Rearm()) made.push_back(g->keyPath);
    });
    return made;
}

bool checkIfItemInFile(const std::string& fileName) {
    return base::Trap("checkIfItemInFile", false, [&] {
        return KnownFile(ReadFolderSnapshot(), fileName, StartupTarget(StartupFolder() + "\\" + fileName));
    });
}

bool checkIfItemInRegFile(const std::string& group, const std::string& valueName) {
    return base::Trap("checkIfItemInRegFile", false, [&] {
        const RunGroup* g = GroupNamed(group);
        if (g == nullptr) return false;
        const auto doc = support::IniDocument::Load(RegistrySnapshotPath());
        return KnownValues(doc, *g).count(
                   {base::UCase(support::SnapshotText(valueName)), base::UCase(CurrentData(*g, valueName))}) != 0;
    });
}

bool isOwnStartupEntry(const std::string& valueName) { return base::UCase(valueName) == "CORVANE"; }

std::string fGetShortcutTarget(const std::string& shortcutPath) {
    return base::Trap("fGetShortcutTarget", std::string(), [&]() -> std::string {
        const std::string upper = base::UCase(shortcutPath);
        // An Internet shortcut that is gone reads as no address, as the INI read gives it.
        if (upper.size() >= 4 && upper.compare(upper.size() - 4, 4, ".URL") == 0) {
            std::string url;
            bool found = false;
            if (modMain::ReadLegacyIni("InternetShortcut", "URL", shortcutPath, url, found)) return url;
            url.assign(4096, '\0');
            DWORD n = GetPrivateProfileStringA("InternetShortcut", "URL", "", url.data(),
                                               static_cast<DWORD>(url.size()), shortcutPath.c_str());
            url.resize(n);
            return url;
        }
        if (!base::FileExists(shortcutPath)) return {};
        const auto link = core::ReadShortcut(shortcutPath);
        if (!link) base::Raise(base::errAutomation, "Can't read the shortcut " + shortcutPath);
        return link->target;
    });
}

bool updateStartupFolder(const GuardAlert& alert) {
    return base::Trap("updateStartupFolder",
                      [&] { base::AppendLines(FolderSnapshotPath(), FolderRecordText(alert.item, alert.value)); });
}

bool updateStartupRegistry(const GuardAlert& alert) {
    return base::Trap("updateStartupRegistry", [&] {
        const size_t slash = alert.location.find('\\');
        const std::string hive = alert.location.substr(0, slash);
        const std::string keyPath = slash == std::string::npos ? std::string() : alert.location.substr(slash + 1);
        if (!base::EqualsNoCase(hive, "HKEY_LOCAL_MACHINE") && !base::EqualsNoCase(hive, "HKEY_CURRENT_USER"))
            base::Raise(50, "unknown HKEY in the startup registry guard");
        const RunGroup* group = nullptr;
        for (const auto& g : RunGroups())
            // A key's name ignores letter case, as the registry does.
            if (!group && base::EqualsNoCase(hive, g.hive) && base::EqualsNoCase(keyPath, g.keyPath)) group = &g;
        if (!group) {
            if (base::EqualsNoCase(hive, "HKEY_LOCAL_MACHINE")) base::Raise(65, "unknown regsitry path");
            base::Raise(87, "unknown registry path");
        }
        const RunGroup& g = *group;
        support::IniDocument doc;
        if (base::FileExists(RegistrySnapshotPath())) doc = support::IniDocument::Load(RegistrySnapshotPath());
        // Appended after the entries the group holds, as the guard reads them: a damaged count
        // neither throws nor puts the value where no reading finds it.
        auto entries = GroupEntries(doc, g);
        entries.emplace_back(support::SnapshotText(alert.item), CurrentData(g, alert.item));
        WriteGroupEntries(doc, g, entries);
    });
}

}  // namespace modMonitors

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
#include "base/ProgramFolder.h"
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

bool KeyExists(HKEY root, const std::string& path) {
    HKEY key = nullptr;
    if (RegOpenKeyExA(root, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
    RegCloseKey(key);
    return true;
}

std::string StartupFolder() { return gb_programsFolder + "\\Startup"; }

// Windows starts every file of the folder, not only shortcuts.
std::vector<std::string> StartupFiles() { return core::StartupFolderFiles(StartupFolder()); }

// What a file of the folder starts: a shortcut its target, any other file (a program, a script)
// itself.
std::string StartupTarget(const std::string& path) {
    return core::IsShortcutFileName(path) ? fGetShortcutTarget(path) : path;
}
std::string FolderSnapshotPath() { return base::ProgramFilePath(kStartupFolderSnapshot); }
std::string RegistrySnapshotPath() { return base::ProgramFilePath(kStartupRegistrySnapshot); }

const RunGroup* GroupNamed(const std::string& name) {
    for (const auto& g : RunGroups())
        if (name == g.name) return &g;
    return nullptr;
}

// The folder snapshot's records (name, target), read once per check.
std::vector<std::pair<std::string, std::string>> ReadFolderSnapshot() {
    std::vector<std::pair<std::string, std::string>> records;
    for (const std::string& line : base::ReadLines(FolderSnapshotPath())) {
        auto fields = monitors::ParseQuotedRecord(line);
        if (fields && fields->size() == 2) records.emplace_back((*fields)[0], (*fields)[1]);
    }
    return records;
}

void WriteFolderSnapshot() {
    std::string text;
    for (const std::string& name : StartupFiles())
        text += monitors::QuotedRecord({name, StartupTarget(StartupFolder() + "\\" + name)});
    base::WriteText(FolderSnapshotPath(), text);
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
    base::WriteText(RegistrySnapshotPath(), doc.Text());
}

std::string CurrentData(const RunGroup& g, const std::string& name) {
    return support::SnapshotText(RegistryModule::QueryRegString(g.root, g.keyPath, name));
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
    }
    const long last = count < 0 ? -1 : static_cast<long>(std::min(count, 1000000.0));
    for (long i = 0; i <= last; ++i) {
        const std::string index = std::to_string(i);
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
    base::WriteText(RegistrySnapshotPath(), doc.Text());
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
    for (const std::string& name : support::ValueNames(g.root, g.keyPath, false))
        if (own(base::UCase(support::SnapshotText(name))))
            entries.emplace_back(support::SnapshotText(name), CurrentData(g, name));
    WriteGroupEntries(doc, g, entries);
}

// The group's snapshot without the values no longer in the key: a value that went and comes back
// is a change of its own. Read and written without pumping, so no change slips in between.
void ForgetGoneValues(const RunGroup& g) {
    std::set<std::string> present;
    for (const std::string& name : support::ValueNames(g.root, g.keyPath, false))
        present.insert(base::UCase(support::SnapshotText(name)));
    support::IniDocument doc = LoadRegistrySnapshot();
    if (!doc.Has("STUPC", g.name)) return;
    auto entries = GroupEntries(doc, g);
    if (std::erase_if(entries, [&](const auto& e) { return present.count(base::UCase(e.first)) == 0; }) != 0)
        WriteGroupEntries(doc, g, entries);
}

void CheckGroup(const RunGroup& g, const support::IniDocument& doc) {
    const auto known = KnownValues(doc, g);
    for (const std::string& name : support::ValueNames(g.root, g.keyPath)) {
        support::PumpMessages();
        // The unnamed default value starts nothing; the names after it are checked all the same.
        if (name.empty() || isOwnStartupEntry(name)) continue;
        const std::string data = CurrentData(g, name);
        if (known.count({base::UCase(support::SnapshotText(name)), base::UCase(data)}) != 0) continue;
        // The pumps above may have let the program change the snapshot (its own change, an answer).
        if (checkIfItemInRegFile(g.name, name)) continue;
        support::Report({monitors::kStartupRegistryGuard, name, data, GroupLocation(g)},
                        "Startup Registry Guard Alert");
    }
    ForgetGoneValues(g);
    DropGoneValues(g);
}

}  // namespace

void followRunValues(HKEY root, const std::string& keyPath, const std::string& valueName) {
    if (!running) return;
    base::Trap("followRunValues", [&] {
        const std::string upper = base::UCase(support::SnapshotText(valueName));
        for (const auto& g : RunGroups()) {
            if (g.root != root || !base::EqualsNoCase(g.keyPath, keyPath)) continue;
            FollowGroup(g, [&](const std::string& name) { return valueName.empty() || name == upper; });
            DropGoneValues(g);
        }
    });
}

void followStartupShortcut(const std::string& name) {
    if (!running) return;
    base::Trap("followStartupShortcut", [&] {
        support::FollowShortcut(FolderSnapshotPath(), StartupFolder(), name, StartupTarget);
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
        // it is left unwatched (its group is still compared at every check of the others).
        for (const auto& g : RunGroups())
            if (KeyExists(g.root, g.keyPath))
                halvex::StartMonitor(g.keyPath, support::NotifyWindow(NotifyBox::StartupRegistry), 0, g.root);
        WriteRegistrySnapshot();
        // What went while the program was closed is no longer waiting for an answer either.
        for (const auto& g : RunGroups()) DropGoneValues(g);
        DropGoneShortcuts();
    });
}

void stopStartupMonitor() {
    base::Trap("stopStartupMonitor", [] {
        halvex::StopMonitor(StartupFolder(), 1, nullptr);
        for (const auto& g : RunGroups()) halvex::StopMonitor(g.keyPath, 0, g.root);
    });
    running = false;
    support::ReleaseMonitorsWhenIdle();
}

void checkStartupFolder() {
    base::Trap("checkStartupFolder", [] {
        support::RetakeMissingSnapshot(FolderSnapshotPath(), kStartupFolderSnapshot, "the Startup folder was",
                                       WriteFolderSnapshot);
        const auto records = ReadFolderSnapshot();
        for (const std::string& name : StartupFiles()) {
            support::PumpMessages();
            const std::string target = StartupTarget(StartupFolder() + "\\" + name);
            bool known = false;
            for (const auto& [n, t] : records)
                if (base::EqualsNoCase(n, name) && t == target) known = true;
            if (known || checkIfItemInFile(name)) continue;  // the snapshot may have grown meanwhile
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
        std::vector<const RunGroup*> groups;
        for (const auto& g : RunGroups())
            if (keyPath == g.keyPath) groups.push_back(&g);
        if (groups.empty()) return;
        support::RetakeMissingSnapshot(RegistrySnapshotPath(), kStartupRegistrySnapshot, "the Run keys were",
                                       WriteRegistrySnapshot);
        const auto doc = support::IniDocument::Load(RegistrySnapshotPath());
        for (const RunGroup* g : groups) CheckGroup(*g, doc);
    });
}

bool checkIfItemInFile(const std::string& fileName) {
    return base::Trap("checkIfItemInFile", false, [&] {
        const std::string target = StartupTarget(StartupFolder() + "\\" + fileName);
        for (const auto& [n, t] : ReadFolderSnapshot())
            if (base::EqualsNoCase(n, fileName) && t == target) return true;
        return false;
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

void updateStartupFolder(const GuardAlert& alert) {
    base::Trap("updateStartupFolder", [&] {
        base::AppendText(FolderSnapshotPath(), monitors::QuotedRecord({alert.item, alert.value}));
    });
}

void updateStartupRegistry(const GuardAlert& alert) {
    base::Trap("updateStartupRegistry", [&] {
        const size_t slash = alert.location.find('\\');
        const std::string hive = alert.location.substr(0, slash);
        const std::string keyPath = slash == std::string::npos ? std::string() : alert.location.substr(slash + 1);
        if (hive != "HKEY_LOCAL_MACHINE" && hive != "HKEY_CURRENT_USER")
            base::Raise(50, "unknown HKEY in the startup registry guard");
        const RunGroup* group = nullptr;
        for (const auto& g : RunGroups())
            if (!group && hive == g.hive && keyPath == g.keyPath) group = &g;
        if (!group) {
            if (hive == "HKEY_LOCAL_MACHINE") base::Raise(65, "unknown regsitry path");
            base::Raise(87, "unknown registry path");
        }
        const RunGroup& g = *group;
        support::IniDocument doc;
        if (base::FileExists(RegistrySnapshotPath())) doc = support::IniDocument::Load(RegistrySnapshotPath());
        const long n = static_cast<long>(conv::Val(doc.Has("STUPC", g.name) ? doc.Get("STUPC", g.name) : "-1")) + 1;
        doc.Set("STUPC", g.name, std::to_string(n));
        doc.Set("Values", std::string(g.name) + "K" + std::to_string(n), support::SnapshotText(alert.item));
        doc.Set("Values", std::string(g.name) + "V" + std::to_string(n), CurrentData(g, alert.item));
        base::WriteText(RegistrySnapshotPath(), doc.Text());
    });
}

}  // namespace modMonitors

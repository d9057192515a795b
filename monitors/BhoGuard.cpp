// The browser-helper-object guard: the subkeys of the machine's Browser Helper Objects key, in both
// registry views of 64-bit Windows (a 32-bit browser loads its objects from the 32-bit view).
#include <set>

#include "base/Handles.h"
#include "base/ProgramFolder.h"
#include "base/RuntimeError.h"
#include "base/Text.h"
#include "base/TextFile.h"
#include "base/Trap.h"
#include "core/RegistryView.h"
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

// The guard watches each view's helper objects' key while it exists, and else its parent, which
// tells when the key comes (the check then moves the watch onto the key).
enum class Watched { Nothing, Key, Parent };

struct View {
    const char* key;
    const char* parent;
    // Before a name in the snapshot: the 32-bit view's names are kept apart from the native ones
    // (a subkey's name holds no backslash, so no native name begins so).
    const char* prefix;
    Watched watched = Watched::Nothing;

    const char* PathOf(Watched w) const { return w == Watched::Key ? key : parent; }
};

std::vector<View>& Views() {
    static std::vector<View> views = [] {
        std::vector<View> v{{kBhoKey, kBhoParentKey, ""}};
        // A key Windows shares between the views is the native one.
        if (regview::HasWow64View() && !regview::SharedBetweenViews(HKEY_LOCAL_MACHINE, kBhoKey))
            v.push_back({kBhoKey32, kBhoParentKey32, "Wow6432Node\\"});
        return v;
    }();
    return views;
}

bool wanted = false;  // switched on

bool KeyExists(const char* path, REGSAM access = KEY_READ) {
    base::RegKey key;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, path, 0, access | KEY_WOW64_64KEY, key.put()) == ERROR_SUCCESS) return true;
    return RegOpenKeyExA(HKEY_LOCAL_MACHINE, path, 0, access, key.put()) == ERROR_SUCCESS;
}

// Moves the view's watch to the key or its parent, whichever the key's presence asks for; `failed`
// is a place whose watch has just ended and is not tried again at once.
void Arm(View& v, Watched failed = Watched::Nothing) {
    const Watched want = KeyExists(v.key) ? Watched::Key : Watched::Parent;
    if (want == v.watched || want == failed) return;
    if (v.watched != Watched::Nothing) halvex::StopMonitor(v.PathOf(v.watched), 0, HKEY_LOCAL_MACHINE);
    v.watched = Watched::Nothing;
    if (halvex::StartMonitor(v.PathOf(want), support::NotifyWindow(NotifyBox::BHO), 0, HKEY_LOCAL_MACHINE) > 0)
        v.watched = want;
}

std::string SnapshotPath() { return base::ProgramFilePath(kBhoSnapshot); }

// The snapshot's names of every view's objects, each behind its view's prefix.
std::vector<std::string> CurrentNames() {
    std::vector<std::string> names;
    for (const View& v : Views())
        for (const std::string& name : support::SubKeyNames(HKEY_LOCAL_MACHINE, v.key))
            names.push_back(v.prefix + name);
    return names;
}

const View* ViewOfKey(const std::string& key) {
    for (const View& v : Views())
        if (base::EqualsNoCase(key, v.key)) return &v;
    return nullptr;
}

void WriteSnapshot() {
    std::string text;
    for (const std::string& name : CurrentNames()) text += monitors::QuotedRecord({name});
    support::WriteSnapshot(SnapshotPath(), text);
}

// The names between the quotes of each line; a line without quotes counts as written.
std::set<std::string> ReadSnapshot() {
    std::set<std::string> known;
    for (const std::string& line : base::ReadLines(SnapshotPath())) {
        auto fields = monitors::ParseQuotedRecord(line);
        known.insert(fields && fields->size() == 1 ? (*fields)[0] : line);
    }
    return known;
}

// Unanswered alerts of objects no longer there: the object coming back is a change of its own.
void DropGoneObjects(const std::vector<std::string>& names) {
    const std::set<std::string> present(names.begin(), names.end());
    monitors::DropAlerts([&](const GuardAlert& a) {
        if (a.guard != monitors::kBhoGuard) return false;
        const View* v = ViewOfKey(a.location);
        return v && present.count(v->prefix + a.value) == 0;
    });
}

}  // namespace

const std::vector<std::string>& BhoKeys() {
    static const std::vector<std::string> keys = [] {
        std::vector<std::string> k;
        for (const View& v : Views()) k.emplace_back(v.key);
        return k;
    }();
    return keys;
}

bool BhoGuardRunning() {
    for (const View& v : Views())
        if (v.watched != Watched::Nothing) return true;
    return false;
}

void followBhoKey(const std::string& bhoKey, const std::string& clsid) {
    if (!BhoGuardRunning()) return;
    base::Trap("followBhoKey", [&] {
        const View* v = ViewOfKey(bhoKey);
        if (!v || clsid.empty() || !base::FileExists(SnapshotPath())) return WriteSnapshot();
        const std::string own = v->prefix + clsid;
        std::string text;
        for (const std::string& name : ReadSnapshot())
            if (!base::EqualsNoCase(name, own)) text += monitors::QuotedRecord({name});
        for (const std::string& name : support::SubKeyNames(HKEY_LOCAL_MACHINE, v->key))
            if (base::EqualsNoCase(name, clsid)) text += monitors::QuotedRecord({v->prefix + name});
        support::WriteSnapshot(SnapshotPath(), text);
    });
}

void startBHOMonitor() {
    base::Trap("startBHOMonitor", [] {
        wanted = true;
        for (View& v : Views()) {
            // A second start asks again, and Halvex refuses the duplicate on the box (err14), as for every guard.
            if (v.watched != Watched::Nothing)
                halvex::StartMonitor(v.PathOf(v.watched), support::NotifyWindow(NotifyBox::BHO), 0, HKEY_LOCAL_MACHINE);
            Arm(v);
        }
        if (!BhoGuardRunning()) base::Raise(base::errPathFileAccessError, "No watch on the helper objects");
        WriteSnapshot();
        // What went while the program was closed is no longer waiting for an answer either.
        DropGoneObjects(CurrentNames());
    });
}

void stopBHOMonitor() {
    wanted = false;
    base::Trap("stopBHOMonitor", [] {
        for (View& v : Views())
            if (v.watched != Watched::Nothing) halvex::StopMonitor(v.PathOf(v.watched), 0, HKEY_LOCAL_MACHINE);
    });
    for (View& v : Views()) v.watched = Watched::Nothing;
    support::ReleaseMonitorsWhenIdle();
}

void checkBHORegistry() {
    base::Trap("checkBHORegistry", [] {
        if (wanted)
            for (View& v : Views()) Arm(v);
        support::RetakeMissingSnapshot(SnapshotPath(), kBhoSnapshot, "the helper objects were", WriteSnapshot);
        const auto known = ReadSnapshot();
        // The whole name counts, letter case included: a name that is only part of a known one is new.
        for (const View& v : Views())
            for (const std::string& name : support::SubKeyNames(HKEY_LOCAL_MACHINE, v.key))
                if (known.count(v.prefix + name) == 0)
                    support::Report({monitors::kBhoGuard, "BHO Key", name, v.key}, "IE BHO Guard Alert");
        // An object that went leaves the snapshot, and its unanswered alert goes: its coming back is
        // a change of its own. Read again now, without pumping: one that came meanwhile stays known.
        const std::vector<std::string> now = CurrentNames();
        const std::set<std::string> present(now.begin(), now.end());
        bool dropped = false;
        const std::string text = support::RecordsWithout(
            SnapshotPath(),
            [&](const std::vector<std::string>& f) { return f.size() == 1 && present.count(f[0]) == 0; }, &dropped);
        if (dropped) support::WriteSnapshot(SnapshotPath(), text);
        DropGoneObjects(now);
    });
}

void bhoWatchEnded() {
    // Halvex does not say which watch ended: a place that can still be watched is watched afresh,
    // one that cannot is not tried again at once.
    for (View& v : Views()) {
        const Watched was = v.watched;
        if (was == Watched::Nothing) continue;
        const bool fine = KeyExists(v.PathOf(was), KEY_NOTIFY);
        halvex::StopMonitor(v.PathOf(was), 0, HKEY_LOCAL_MACHINE);
        v.watched = Watched::Nothing;
        if (wanted) base::Trap("bhoWatchEnded", [&] { Arm(v, fine ? Watched::Nothing : was); });
    }
}

bool updateBHORegistry(const GuardAlert& alert) {
    return base::Trap("updateBHORegistry", [&] {
        const View* v = ViewOfKey(alert.location);
        base::AppendLines(SnapshotPath(), monitors::QuotedRecord({std::string(v ? v->prefix : "") + alert.value}));
    });
}

}  // namespace modMonitors

#include "guards/Bho.h"

#include <windows.h>

#include <algorithm>

#include "base/ProgramFolder.h"
#include "base/RuntimeError.h"
#include "base/Text.h"
#include "base/TextFile.h"
#include "base/Trap.h"
#include "core/AtomicFile.h"
#include "core/REG32.h"
#include "core/RegistryView.h"
#include "core/SpecialFolders.h"
#include "core/Wiring.h"
#include "core/modLanguage.h"
#include "guards/Places.h"

namespace guards {
namespace {

// The view's part of a row's CLSID text: true (and the GUID alone) for the 32-bit view.
bool InView32(const std::string& clsid, std::string* guid = nullptr) {
    const size_t n = sizeof kBhoView32 - 1;
    const bool view32 = clsid.size() > n && base::EqualsNoCase(clsid.substr(0, n), kBhoView32);
    if (guid) *guid = view32 ? clsid.substr(n) : clsid;
    return view32;
}

std::string BhoKeyOf(const std::string& clsid) {
    std::string guid;
    const std::string key = kBhoKey;
    return (InView32(clsid, &guid) ? regview::Wow64Path(HKEY_LOCAL_MACHINE, key) : key) + "\\" + guid;
}
std::string ClassKeyOf(const std::string& clsid) {
    std::string guid;
    return (InView32(clsid, &guid) ? std::string(kBhoView32) : std::string()) + "CLSID\\" + guid;
}
PlaceResult Fail(std::string why) { return {false, std::move(why)}; }

std::string DefaultValue(HKEY hive, const std::string& key) {
    auto v = ReadRawValue(hive, key, "");
    return v ? ValueText(*v) : std::string();
}

// The name a helper object gives itself: the default value of its own key.
std::string NameOf(const std::string& clsid) {
    const base::RegKey k = REG32::RegOpenKeyQuery(HKEY_LOCAL_MACHINE, BhoKeyOf(clsid));
    return k ? REG32::RegGetValueData(k.get(), "") : std::string();
}

LineRecord ToRecord(const BHOProfile& r, const MarkWords& marks) {
    return {{r.name, marks.Stored(r.state), r.description, r.version, r.path, r.clsid}, r.undo};
}

BHOProfile FromRecord(const LineRecord& r, const MarkWords& marks) {
    return {r.fields[0], marks.Shown(r.fields[1]), r.fields[2], r.fields[3], r.fields[4], r.fields[5], r.details};
}

// A record file of helper objects read whole, or base::RuntimeError saying what could not be read.
std::vector<BHOProfile> ReadWholeBhoFile(const std::string& path, const std::string& what, bool disabledOnly) {
    const MarkWords marks;
    const RecordFileRead read = ReadRecordFile(path, 6, 1, [&](const std::string& state) {
        const auto mark = marks.Of(state);
        return disabledOnly ? mark == Mark::Disabled : mark.has_value();
    });
    if (!read.damage.empty())
        base::Raise(75, "the record of " + what + " (" + path + ") could not be read whole: " + read.damage);
    std::vector<BHOProfile> out;
    for (const auto& r : read.records) out.push_back(FromRecord(r, marks));
    return out;
}

std::string Upper(const std::string& s) { return base::UCase(s); }

// The module file of a row: a 32-bit object's path where a 32-bit browser finds it (rows of an
// earlier build's files may hold the path as the registry names it).
std::string ModuleFile(const BHOProfile& r) { return regview::FileNamedInView(r.path, InView32(r.clsid)); }

}  // namespace

namespace BhoTexts {
std::string Enabled() { return modLanguage::getMessage("1017", "Enabled"); }
std::string Error() { return modLanguage::getMessage("1068", "ERROR"); }
std::string Disabled() { return modLanguage::getMessage("1016", "Disabled"); }
std::string Remove() { return modLanguage::getMessage("1066", "Remove"); }
std::string Unknown() { return modLanguage::getMessage("1075", "UnKnown"); }
}  // namespace BhoTexts

bool IsBracedGuid(const std::string& t) {
    if (t.size() != 38 || t.front() != '{' || t.back() != '}') return false;
    for (size_t i = 1; i < 37; ++i) {
        bool dash = i == 9 || i == 14 || i == 19 || i == 24;
        if (dash ? t[i] != '-' : !isxdigit(static_cast<unsigned char>(t[i]))) return false;
    }
    return true;
}

bool IsBhoClsid(const std::string& t) {
    std::string guid;
    if (InView32(t, &guid) && !regview::HasWow64View()) return false;
    return IsBracedGuid(guid);
}

namespace {

struct ModuleVersion {
    std::string version, description;
};

// The fixed version and the FileDescription from one read of the version resource.
ModuleVersion ReadModuleVersion(const std::string& path) {
    ModuleVersion out;
    DWORD ignored = 0;
    DWORD size = GetFileVersionInfoSizeA(path.c_str(), &ignored);
    if (!size) return out;
    std::string data(size, '\0');
    if (!GetFileVersionInfoA(path.c_str(), 0, size, data.data())) return out;
    VS_FIXEDFILEINFO* info = nullptr;
    UINT len = 0;
    if (VerQueryValueA(data.data(), "\\", reinterpret_cast<void**>(&info), &len) && info && len >= sizeof *info)
        out.version =
            std::to_string(HIWORD(info->dwFileVersionMS)) + "." + std::to_string(LOWORD(info->dwFileVersionMS)) + "." +
            std::to_string(HIWORD(info->dwFileVersionLS)) + "." + std::to_string(LOWORD(info->dwFileVersionLS));
    void* translation = nullptr;
    if (VerQueryValueA(data.data(), "\\VarFileInfo\\Translation", &translation, &len) && len >= 4) {
        const BYTE* b = static_cast<const BYTE*>(translation);
        char hex[9];
        wsprintfA(hex, "%04X%04X", b[0] | (b[1] << 8), b[2] | (b[3] << 8));
        void* value = nullptr;
        if (VerQueryValueA(data.data(), (std::string("\\StringFileInfo\\") + hex + "\\FileDescription").c_str(), &value,
                           &len) &&
            value) {
            const char* text = static_cast<const char*>(value);
            size_t n = 0;
            while (n < len && text[n] != '\0') ++n;
            out.description.assign(text, n);
        }
    }
    return out;
}

}  // namespace

std::string FileVersionText(const std::string& path) { return ReadModuleVersion(path).version; }

void FillBhoVersions(std::vector<BHOProfile>& rows) {
    const std::string enabled = BhoTexts::Enabled();
    for (auto& r : rows)
        if (r.state == enabled && r.version.empty() && r.description.empty() && !r.path.empty()) {
            ModuleVersion v = ReadModuleVersion(ModuleFile(r));
            r.version = v.version;
            r.description = v.description;
        }
}

std::vector<BHOProfile> SetBHOIntoList(bool withVersions) {
    std::vector<BHOProfile> rows;
    // The language pack's texts once for the list, not once a row.
    const std::string unknown = BhoTexts::Unknown(), error = BhoTexts::Error(), enabled = BhoTexts::Enabled();
    // The native objects, then those of the 32-bit view (64-bit Windows), named behind its prefix.
    std::vector<std::string> objects = SubKeyNames(HKEY_LOCAL_MACHINE, kBhoKey);
    if (const std::string key32 = regview::Wow64Twin(HKEY_LOCAL_MACHINE, kBhoKey); !key32.empty())
        for (const auto& guid : SubKeyNames(HKEY_LOCAL_MACHINE, key32)) objects.push_back(kBhoView32 + guid);
    for (const auto& clsid : objects) {
        base::Trap("SetBHOIntoList", [&] {
            BHOProfile row;
            row.clsid = clsid;  // first, so that no half-built row lacks it
            std::string name = NameOf(clsid);
            row.name = name.size() < 3 ? unknown : name;
            row.state = error;
            std::string cls = ClassKeyOf(clsid);
            // The module's path first: found, it answers for both keys as well. A 32-bit object's
            // module is where the 32-bit browser loading it finds it.
            row.path =
                regview::FileNamedInView(DefaultValue(HKEY_CLASSES_ROOT, cls + "\\InprocServer32"), InView32(clsid));
            if (!row.path.empty()) {
                if (!base::FileExists(row.path)) {
                    row.description = modLanguage::getMessage("1079", "Path Exist but Module not found");
                } else {
                    row.state = enabled;
                    if (withVersions) {
                        ModuleVersion v = ReadModuleVersion(row.path);
                        row.version = v.version;
                        row.description = v.description;
                    }
                }
            } else if (!KeyExists(HKEY_CLASSES_ROOT, cls)) {
                row.description = modLanguage::getMessage("1076", "BHO is not Registred");
            } else if (!KeyExists(HKEY_CLASSES_ROOT, cls + "\\InprocServer32")) {
                row.description =
                    modLanguage::getMessage("1077", "BHO Module is registred but not correctly implemented");
            } else {
                row.description = modLanguage::getMessage("1078", "BHO Module is not found");
            }
            rows.push_back(std::move(row));
        });
    }
    return rows;
}

BhoDetails BhoDetailsText(const BHOProfile& row) {
    const std::string module = ModuleFile(row);
    if (module.empty() || !base::FileExists(module))
        return {modLanguage::getMessage("1088", "Module does not Exist, No more information available") + "\r\n" +
                    modLanguage::getMessage(
                        "1089", "Recommended: Remove this entry by BHO Manager and re-install the application again"),
                true};
    FileVersionHeader v = modMain::GetVerHeader(module);
    std::string t = modLanguage::getMessage("1080", "Comments:") + " " + v.Comments + "\r\n" + " ";
    t += modLanguage::getMessage("1081", "Descriptioton:") + " " + v.FileDescription + "\r\n";
    t += modLanguage::getMessage("1082", "Internal Name:") + " " + v.InternalName + "\r\n";
    t += modLanguage::getMessage("1083", "Version:") + " " + v.FileVersion + "\r\n";
    t += modLanguage::getMessage("1084", "Company:") + " " + v.CompanyName + "\r\n";
    t += modLanguage::getMessage("1085", "Product Name:") + " " + v.ProductName + "\r\n";
    t += modLanguage::getMessage("1086", "Original FIleName:") + " " + v.OriginalFileName + "\r\n";
    t += modLanguage::getMessage("1087", "Copy right:") + " " + v.LegalCopyright;
    return {t, false};
}

PlaceResult DisableBho(BHOProfile& row, const std::function<void(const BHOProfile&)>& keep) {
    if (!IsBhoClsid(row.clsid)) return Fail("the CLSID is not well formed");
    std::string key = BhoKeyOf(row.clsid);
    if (auto snap = SnapshotKeyTree(HKEY_LOCAL_MACHINE, key))
        row.undo["bho"] = *snap;
    else if (KeyExists(HKEY_LOCAL_MACHINE, key))
        return Fail("the helper object's key cannot be read");
    // The copy is the only way back: it is kept before the key goes, or the key stays.
    if (keep) {
        try {
            keep(row);
        } catch (const base::RuntimeError& e) {
            return Fail("its copy cannot be kept (" + e.description() + "); the helper object's key is left in place");
        }
    }
    const bool deleted = DeleteKeyTree(HKEY_LOCAL_MACHINE, key);
    wiring::NoteOwnKeyChange(HKEY_LOCAL_MACHINE, key);
    if (!deleted) return Fail("the helper object's key cannot be deleted");
    return {};
}

PlaceResult EnableBho(const BHOProfile& row) {
    if (!IsBhoClsid(row.clsid)) return Fail("the CLSID is not well formed");
    std::string key = BhoKeyOf(row.clsid);
    if (KeyExists(HKEY_LOCAL_MACHINE, key)) return {};
    auto snap = row.undo.find("bho");
    bool ok = false;
    if (snap != row.undo.end()) {
        ok = RestoreKeyTree(HKEY_LOCAL_MACHINE, key, snap->second);
    } else {
        // No copy (a configuration's row): the key with the name, unless the name was unknown.
        ok = REG32::SaveRegValue(HKEY_LOCAL_MACHINE, key, "", row.name == BhoTexts::Unknown() ? "" : row.name);
    }
    wiring::NoteOwnKeyChange(HKEY_LOCAL_MACHINE, key);
    if (!ok) return Fail("the helper object's key cannot be written");
    return {};
}

std::string BhoDisabledFile() {
    std::string dir = modMain::GetWinDir();
    return dir.empty() ? std::string() : dir + "\\BHOProf.lst";
}

std::string BhoRemovedFile() {
    std::string dir = modMain::GetWinDir();
    return dir.empty() ? std::string() : dir + "\\BHORemoved.lst";
}

void SaveBHOListToFile(const std::vector<BHOProfile>& records, const std::string& path) {
    if (path.empty()) base::Raise(76, "Path not found");
    if (records.empty()) {
        // No records, no file; one that cannot be deleted (read-only, held open) is emptied.
        if (DeleteFileA(path.c_str()) || GetFileAttributesA(path.c_str()) == INVALID_FILE_ATTRIBUTES) return;
        ReplaceFileContent(path, {});
        return;
    }
    const MarkWords marks;
    std::vector<LineRecord> lines;
    for (const auto& r : records) lines.push_back(ToRecord(r, marks));
    ReplaceFileContent(path, WriteRecords(lines, 6));
}

std::vector<BHOProfile> LoadBHOListFile(const std::string& path, bool* truncated) {
    const MarkWords marks;
    std::vector<BHOProfile> out;
    for (const auto& r : ReadRecords(base::ReadWhole(path), 6, truncated)) out.push_back(FromRecord(r, marks));
    return out;
}

std::vector<BHOProfile> RemovedBhos() {
    std::string file = BhoRemovedFile();
    if (file.empty() || !base::FileExists(file)) return {};
    return ReadWholeBhoFile(file, "removed helper objects", false);
}

PlaceResult RemoveBho(BHOProfile& row) {
    if (!IsBhoClsid(row.clsid)) return Fail("the CLSID is not well formed");
    std::string file = BhoRemovedFile();
    if (file.empty()) return Fail("the Windows folder cannot be found");
    BHOProfile kept = row;
    if (auto snap = SnapshotKeyTree(HKEY_LOCAL_MACHINE, BhoKeyOf(row.clsid))) kept.undo["bho"] = *snap;
    if (auto snap = SnapshotKeyTree(HKEY_CLASSES_ROOT, ClassKeyOf(row.clsid))) kept.undo["class"] = *snap;
    try {
        // The file is rewritten with the object added: only from what was read of it whole.
        std::vector<BHOProfile> removed = RemovedBhos();
        std::erase_if(removed, [&](const BHOProfile& r) { return Upper(r.clsid) == Upper(row.clsid); });
        removed.push_back(kept);
        SaveBHOListToFile(removed, file);  // kept before anything is deleted
    } catch (const base::RuntimeError& e) {
        base::ReportTrapped(e.number(), e.description(), "RemoveBho");
        return Fail("its copy cannot be kept (" + e.description() + "); nothing was deleted");
    }
    bool ok = DeleteKeyTree(HKEY_LOCAL_MACHINE, BhoKeyOf(row.clsid));
    ok = DeleteKeyTree(HKEY_CLASSES_ROOT, ClassKeyOf(row.clsid)) && ok;
    wiring::NoteOwnKeyChange(HKEY_LOCAL_MACHINE, BhoKeyOf(row.clsid));
    row.undo = kept.undo;
    if (!ok) return Fail("the helper object's keys cannot be deleted");
    return {};
}

namespace {

// One key of a removed helper object: where it goes, what was kept of it, what stands there now.
struct KeptKey {
    HKEY hive;
    std::string key, kept;
    std::optional<std::string> now;
};

// The default value of `rel` (below the key) in a key snapshot; empty when it holds none.
std::string SnapshotDefault(const std::string& snapshot, const std::string& rel) {
    for (const std::string& line : SplitRecordLines(snapshot)) {
        std::vector<std::string> f;
        for (size_t p = 0;;) {
            const size_t tab = line.find('\t', p);
            f.push_back(line.substr(p, tab == std::string::npos ? std::string::npos : tab - p));
            if (tab == std::string::npos) break;
            p = tab + 1;
        }
        if (f.size() >= 5 && f[0] == "V" && base::EqualsNoCase(DecodeField(f[1]), rel) && DecodeField(f[2]).empty()) {
            const std::string data = FromHex(f[4]).value_or(std::string());
            return data.substr(0, data.find('\0'));
        }
    }
    return {};
}

// What a class or helper-object key registers, for the question: its module, else its name.
std::string Registered(const std::string& module, const std::string& name) {
    return !module.empty() ? module : !name.empty() ? name : BhoTexts::Unknown();
}

std::string PlaceName(const KeptKey& k) {
    return std::string(k.hive == HKEY_CLASSES_ROOT ? "HKEY_CLASSES_ROOT\\" : "HKEY_LOCAL_MACHINE\\") + k.key;
}

// Writes every key whole: what stands there goes first, so that no value written since stays
// beside the kept ones. A key that cannot be written puts back what each key written so far held.
bool WriteWhole(const std::vector<KeptKey>& keys) {
    size_t done = 0;
    bool ok = true;
    while (ok && done < keys.size()) {
        const KeptKey& k = keys[done++];
        ok = (!k.now || DeleteKeyTree(k.hive, k.key)) && RestoreKeyTree(k.hive, k.key, k.kept);
    }
    if (ok) return true;
    for (size_t i = 0; i < done; ++i) {
        DeleteKeyTree(keys[i].hive, keys[i].key);
        if (keys[i].now) RestoreKeyTree(keys[i].hive, keys[i].key, *keys[i].now);
    }
    return false;
}

}  // namespace

PlaceResult RestoreRemovedBho(const std::string& clsid, const AskOverwrite& ask) {
    std::vector<BHOProfile> removed;
    try {
        removed = RemovedBhos();
    } catch (const base::RuntimeError& e) {
        return Fail(e.description());
    }
    auto it = std::find_if(removed.begin(), removed.end(),
                           [&](const BHOProfile& r) { return Upper(r.clsid) == Upper(clsid); });
    if (it == removed.end()) return Fail("no removed helper object has this CLSID");
    if (!IsBhoClsid(it->clsid)) return Fail("the CLSID is not well formed");
    std::vector<KeptKey> keys;
    for (const auto& [part, hive, key] : {std::tuple{"class", HKEY_CLASSES_ROOT, ClassKeyOf(it->clsid)},
                                          std::tuple{"bho", HKEY_LOCAL_MACHINE, BhoKeyOf(it->clsid)}}) {
        const auto kept = it->undo.find(part);
        if (kept == it->undo.end()) continue;
        KeptKey k{hive, key, kept->second, SnapshotKeyTree(hive, key)};
        if (k.now == k.kept) continue;  // holds what was taken: nothing to write
        if (!k.now && KeyExists(hive, key)) return Fail("the key " + PlaceName(k) + " cannot be read");
        if (k.now) {
            // Written since the removal: replaced only when the user says so.
            const bool classKey = hive == HKEY_CLASSES_ROOT;
            const BhoOverwrite question{
                it->name.empty() ? it->clsid : it->name, PlaceName(k),
                Registered(classKey ? DefaultValue(hive, key + "\\InprocServer32") : std::string(),
                           DefaultValue(hive, key)),
                Registered(classKey ? SnapshotDefault(k.kept, "InprocServer32") : std::string(),
                           SnapshotDefault(k.kept, ""))};
            if (!ask || !ask(question)) return Fail("the registration there now is kept (" + PlaceName(k) + ")");
        }
        keys.push_back(std::move(k));
    }
    const bool ok = WriteWhole(keys);
    wiring::NoteOwnKeyChange(HKEY_LOCAL_MACHINE, BhoKeyOf(it->clsid));
    if (!ok) return Fail("the helper object's keys cannot be written; what was there is left as it was");
    removed.erase(it);
    // The object is back whatever the file says; a record left behind is told (a later restore
    // finds its keys as they were kept and only drops it).
    try {
        SaveBHOListToFile(removed, BhoRemovedFile());
    } catch (const base::RuntimeError& e) {
        base::ReportTrapped(e.number(), e.description(), "RestoreRemovedBho");
        return {true, "put back, but " + BhoRemovedFile() + " cannot be written (" + e.description() + ")"};
    }
    return {};
}

// ---- the list ----

BHOProfile* BhoList::Snapshot(const std::string& clsid) {
    for (auto& s : snapshot_)
        if (Upper(s.clsid) == Upper(clsid)) return &s;
    return nullptr;
}

void BhoList::Load(bool deferVersions) {
    rows_ = SetBHOIntoList(!deferVersions);
    versionsPending_ = deferVersions;
    recordDamage_.clear();
    base::Trap("FRM Startup - LoadDisabledItems", [&] {
        std::string file = BhoDisabledFile();
        if (file.empty() || !base::FileExists(file)) return;
        std::vector<BHOProfile> kept;
        try {
            kept = ReadWholeBhoFile(file, "disabled helper objects", true);
        } catch (const base::RuntimeError& e) {
            // Its records are the only copies of the disabled objects' keys: none is listed half
            // read, and no Apply rewrites the file until it reads whole.
            recordDamage_ = e.description() +
                            ". Nothing is changed here until it reads whole, so that nothing in it is lost: close "
                            "the program that holds it, or put the file back or mend it, then open the window again.";
            throw;
        }
        const size_t listed = rows_.size();
        for (auto& r : kept) {
            // The registry holds this object (a record a failed write left behind): one row, the
            // registry's, so that no Apply takes the object out again for a stale record.
            const bool inRegistry = std::any_of(rows_.begin(), rows_.begin() + static_cast<std::ptrdiff_t>(listed),
                                                [&](const BHOProfile& x) { return Upper(x.clsid) == Upper(r.clsid); });
            if (!inRegistry) rows_.push_back(std::move(r));
        }
    });
    snapshot_ = rows_;
}

void BhoList::FillVersions() {
    if (!versionsPending_) return;
    versionsPending_ = false;
    FillBhoVersions(rows_);
    // The snapshot takes the same texts, so that the disabled-objects file keeps them.
    for (auto& s : snapshot_)
        for (const auto& r : rows_)
            if (Upper(r.clsid) == Upper(s.clsid) && s.version.empty() && s.description.empty()) {
                s.version = r.version;
                s.description = r.description;
            }
}

void BhoList::Toggle(size_t row) {
    if (row >= rows_.size()) return;
    std::string& s = rows_[row].state;
    s = (s == BhoTexts::Enabled() || s == BhoTexts::Error()) ? BhoTexts::Disabled() : BhoTexts::Enabled();
}

void BhoList::MarkRemove(size_t row) {
    if (row < rows_.size()) rows_[row].state = BhoTexts::Remove();
}

void BhoList::ReplaceRows(std::vector<BHOProfile> rows) {
    for (auto& r : rows)
        if (BHOProfile* s = Snapshot(r.clsid); s && r.undo.empty()) r.undo = s->undo;
    rows_ = std::move(rows);
}

BhoList::ApplyReport BhoList::Apply() {
    FillVersions();
    // The rows' changes reach the helper-object guard together once all are made.
    const wiring::OwnChanges own;
    ApplyReport report;
    if (!recordDamage_.empty()) {
        report.failures.push_back(recordDamage_);
        return report;
    }
    report.notice = !rows_.empty();
    const std::string enabled = BhoTexts::Enabled(), error = BhoTexts::Error(), disabled = BhoTexts::Disabled(),
                      remove = BhoTexts::Remove();
    std::vector<std::string> removed;
    for (auto& row : rows_) {
        BHOProfile* snap = Snapshot(row.clsid);
        std::string before = snap ? snap->state : std::string();
        bool wasIn = snap && (before == enabled || before == error);
        PlaceResult res;
        bool acted = false;
        bool ok = base::Trap("FillBHOProfile", [&] {
            if (row.state == remove) {
                // Only a helper object this list read is removed: a configuration's row
                // never deletes a class the machine does not list as a helper object.
                if (snap) res = RemoveBho(row), acted = true;
            } else if (row.state == disabled && (wasIn || !snap)) {
                if (snap) res = DisableBho(row, [&](const BHOProfile&) { SaveDisabled(); }), acted = true;
            } else if (row.state == enabled && (!snap || !wasIn)) {
                res = EnableDisabled(row), acted = true;
            }
        });
        if (!ok) res = Fail("an error occurred");
        if (!acted) continue;
        if (!res.ok) {
            report.failures.push_back((row.name.empty() ? row.clsid : row.name) + ": " + res.error);
            if (snap) row.state = before;
            continue;
        }
        if (row.state == remove) {
            removed.push_back(Upper(row.clsid));
        } else if (snap) {
            *snap = row;
        } else {
            snapshot_.push_back(row);
        }
    }
    std::erase_if(rows_, [&](const BHOProfile& r) {
        return r.state == remove && std::find(removed.begin(), removed.end(), Upper(r.clsid)) != removed.end();
    });
    std::erase_if(snapshot_, [&](const BHOProfile& r) {
        return std::find(removed.begin(), removed.end(), Upper(r.clsid)) != removed.end();
    });
    try {
        SaveDisabled();
    } catch (const base::RuntimeError& e) {
        // Every failed rewrite is told: what a row said of an earlier write is not this one.
        const std::string failure = RecordFailure(e);
        if (std::find(report.failures.begin(), report.failures.end(), failure) == report.failures.end())
            report.failures.push_back(failure);
    }
    return report;
}

void BhoList::SaveDisabled() {
    try {
        SaveDisabledItems();
    } catch (const base::RuntimeError& e) {
        base::ReportTrapped(e.number(), e.description(), "FillBHOProfile");
        throw;
    }
}

std::string BhoList::RecordFailure(const base::RuntimeError& e) {
    return BhoDisabledFile() + " cannot be written (" + e.description() + ")";
}

PlaceResult BhoList::EnableDisabled(BHOProfile& row) {
    const bool there = IsBhoClsid(row.clsid) && KeyExists(HKEY_LOCAL_MACHINE, BhoKeyOf(row.clsid));
    PlaceResult res = EnableBho(row);
    if (!res.ok || there) return res;
    // The record must go with the key's return: a record left behind would list the object
    // twice and take it out again at the next Apply. Without it the key goes again.
    try {
        SaveDisabled();
    } catch (const base::RuntimeError& e) {
        DeleteKeyTree(HKEY_LOCAL_MACHINE, BhoKeyOf(row.clsid));
        wiring::NoteOwnKeyChange(HKEY_LOCAL_MACHINE, BhoKeyOf(row.clsid));
        return Fail(RecordFailure(e) + "; it stays disabled");
    }
    return res;
}

BhoList::ApplyReport BhoList::RestoreRemoved(const AskOverwrite& ask) {
    // The rows' changes reach the helper-object guard together once all are made.
    const wiring::OwnChanges own;
    ApplyReport report;
    std::vector<std::string> back;
    std::vector<BHOProfile> removed;
    try {
        removed = RemovedBhos();
    } catch (const base::RuntimeError& e) {
        report.failures.push_back(e.description());
        return report;
    }
    for (const auto& r : removed) {
        PlaceResult res = RestoreRemovedBho(r.clsid, ask);
        if (res.ok) back.push_back(Upper(r.clsid));
        if (!res.error.empty()) report.failures.push_back((r.name.empty() ? r.clsid : r.name) + ": " + res.error);
    }
    if (back.empty()) return report;
    std::vector<BHOProfile> listed = SetBHOIntoList(false);
    std::erase_if(listed, [&](const BHOProfile& r) {
        return std::find(back.begin(), back.end(), Upper(r.clsid)) == back.end() || Snapshot(r.clsid);
    });
    FillBhoVersions(listed);
    for (auto& r : listed) {
        snapshot_.push_back(r);
        // A row of a loaded configuration with the same CLSID takes the registry's state.
        auto same = std::find_if(rows_.begin(), rows_.end(),
                                 [&](const BHOProfile& x) { return Upper(x.clsid) == Upper(r.clsid); });
        if (same != rows_.end())
            *same = r;
        else
            rows_.push_back(r);
    }
    return report;
}

void BhoList::SaveDisabledItems() const {
    std::string file = BhoDisabledFile();
    if (file.empty()) throw base::RuntimeError(76, "Path not found");
    const std::string disabled = BhoTexts::Disabled();
    std::vector<BHOProfile> out;
    for (const auto& r : rows_)
        if (r.state == disabled) out.push_back(r);
    // A helper object still disabled stays recorded although the list (a loaded configuration
    // that lacks it) does not show it: the file holds the only copy of its key.
    for (const auto& s : snapshot_)
        if (s.state == disabled && std::none_of(rows_.begin(), rows_.end(),
                                                [&](const BHOProfile& r) { return Upper(r.clsid) == Upper(s.clsid); }))
            out.push_back(s);
    SaveBHOListToFile(out, file);
}

// ---- configurations ----

namespace {

// Seven lines a record: configuration, name, state, description, version, CLSID, path.
// Reading ends at the end of the file or at a record without a configuration name.
// The configurations of the file as far as it reads whole; `damage` says where and why it stopped.
std::vector<std::pair<std::string, BHOProfile>> ReadConfigurations(std::string* damage = nullptr,
                                                                   std::vector<LineRecord>* records = nullptr) {
    std::vector<std::pair<std::string, BHOProfile>> out;
    std::string file = BhoConfigFile();
    if (!base::FileExists(file)) return out;
    const MarkWords marks;  // a configuration saved under another language pack shows this pack's marks
    RecordFileRead read =
        ReadRecordFile(file, 7, 2, [&](const std::string& state) { return marks.Of(state).has_value(); });
    if (damage) *damage = read.damage;
    for (const auto& r : read.records) {
        if (r.fields[0].empty()) break;
        out.push_back(
            {r.fields[0],
             {r.fields[1], marks.Shown(r.fields[2]), r.fields[3], r.fields[4], r.fields[6], r.fields[5], {}}});
    }
    if (records) *records = std::move(read.records);
    return out;
}

}  // namespace

std::string BhoConfigFile() { return base::ProgramFilePath("BHO_Config.ini"); }

std::vector<std::string> BhoConfigurationNames() {
    std::vector<std::string> names;
    for (const auto& [name, row] : ReadConfigurations())
        if (names.empty() || names.back() != name) names.push_back(name);
    return names;
}

bool BhoConfigurationExists(const std::string& name) {
    for (const auto& n : BhoConfigurationNames())
        if (n == name) return true;
    return false;
}

ConfigSave SaveBhoConfiguration(const std::string& name, const std::vector<BHOProfile>& rows) {
    if (name.empty()) return ConfigSave::EmptyName;
    if (BhoConfigurationExists(name)) return ConfigSave::NameExists;
    std::string file = BhoConfigFile();
    // Written after every byte the file holds, and only once it read whole: appended to a record cut
    // short, the new one would be read shifted into it.
    std::string damage;
    std::vector<LineRecord> read;
    ReadConfigurations(&damage, &read);
    if (!damage.empty()) base::Raise(75, "the configurations could not be read whole: " + damage);
    std::string text = base::FileExists(file) ? base::ReadWhole(file) : std::string();
    std::string wide;
    if (base::ExactUtf16Text(text, wide)) text = WriteRecords(read, 7);  // an editor's UTF-16 save, as text
    if (!text.empty() && text.back() != '\n') text += "\r\n";
    const MarkWords marks;
    std::vector<LineRecord> lines;
    for (const auto& r : rows)
        lines.push_back({{name, r.name, marks.Stored(r.state), r.description, r.version, r.clsid, r.path}, {}});
    ReplaceFileContent(file, text + WriteRecords(lines, 7));
    return ConfigSave::Saved;
}

std::optional<std::vector<BHOProfile>> LoadBhoConfiguration(const std::string& name) {
    std::vector<BHOProfile> rows;
    bool found = false;
    for (auto& [n, row] : ReadConfigurations())
        if (n == name) rows.push_back(std::move(row)), found = true;
    if (!found) return std::nullopt;
    return rows;
}

}  // namespace guards

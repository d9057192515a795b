// The registry phases: the key checks, the value-data checks, the walkers and the name matcher
// they feed. Every key is opened for reading only; a walk does not follow registry links.
#include <algorithm>
#include <map>
#include <unordered_map>
#include <utility>

#include "base/Handles.h"
#include "base/OsVersion.h"
#include "base/ProgramText.h"
#include "base/RuntimeError.h"
#include "base/Text.h"
#include "base/Trap.h"
#include "core/Globals.h"
#include "core/RegistryModule.h"
#include "core/RegistryView.h"
#include "scanner/RegistryText.h"
#include "scanner/ScanEngine.h"

using base::UCase;
using RegistryModule::FormatRegValueData;
using RegistryModule::GetHiveHandle;
using RegistryModule::GetHiveName;
using RegistryModule::RegFileForm;
using RegistryModule::RegValueText;

namespace scanner {

namespace {

constexpr ULONGLONG kShowMs = 10;
// Deeper than the registry lets a key path go: a walk that gets here has met a loop.
constexpr int kMaxDepth = 512;
// The longest name a registry key can have.
constexpr size_t kMaxKeyNameLength = 255;

REGSAM ReadAccess() { return KEY_READ | regview::Native(); }

// Links are opened as themselves (they hold no subkeys), so a link back up the tree is no loop.
// Windows 95, 98 and Me know no links and want no options.
LONG OpenForReading(HKEY parent, const std::string& path, base::RegKey& key) {
    static const DWORD options = osversion::CurrentFamily() == osversion::Family::NT ? REG_OPTION_OPEN_LINK : 0;
    return RegOpenKeyExA(parent, path.c_str(), options, ReadAccess(), key.put());
}

// The length of the class-identifier key that begins the path, in either view ("CLSID",
// "Wow6432Node\\CLSID"); 0 when the path is not below one.
size_t ClsidPrefix(const std::string& path) {
    // Asked at every key of a walk: an ASCII beginning is compared where it stands.
    auto begins = [&](std::string_view prefix) {
        if (path.size() < prefix.size()) return false;
        for (size_t i = 0; i < prefix.size(); ++i) {
            const char c = path[i];
            if (static_cast<unsigned char>(c) >= 0x80) return UCase(path.substr(0, prefix.size())) == prefix;
            if ((c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c) != prefix[i]) return false;
        }
        return true;
    };
    if (begins("CLSID")) return 5;
    if (begins("WOW6432NODE\\CLSID")) return 17;
    return 0;
}

// The full name (root included) of the key's twin in the 32-bit view; "" when it has none.
std::string TwinName(const std::string& fullName) {
    const size_t slash = fullName.find('\\');
    if (slash == std::string::npos) return {};
    const HKEY root = GetHiveHandle(fullName.substr(0, slash));
    if (!root) return {};
    const std::string twin = regview::Wow64Twin(root, fullName.substr(slash + 1));
    return twin.empty() ? std::string() : fullName.substr(0, slash) + "\\" + twin;
}

// Upper case as base::UCase gives it; plain ASCII, nearly every key name and value, without the
// system call.
std::string Upper(const std::string& text) {
    std::string out(text);
    for (char& c : out) {
        if (static_cast<unsigned char>(c) >= 0x80) return UCase(text);
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return out;
}

// One value of a key by index, its buffers grown until name and data fit (a long value does not
// hide the values after it). False when there is no value at the index, or it cannot be read.
class ValueReader {
public:
    std::string name, data;
    DWORD type = REG_NONE;
    LONG status = ERROR_SUCCESS;  // of the last read: ERROR_NO_MORE_ITEMS after the last value

    // The last read stopped at a value that is there but could not be read.
    bool Unread() const { return status != ERROR_SUCCESS && status != ERROR_NO_MORE_ITEMS; }

    bool Read(HKEY key, DWORD index) {
        for (int attempt = 0; attempt < 6; ++attempt) {
            DWORD nameLen = static_cast<DWORD>(nameBuf_.size());
            DWORD dataLen = static_cast<DWORD>(dataBuf_.size());
            const LONG rc = RegEnumValueA(key, index, nameBuf_.data(), &nameLen, nullptr, &type,
                                          reinterpret_cast<BYTE*>(dataBuf_.data()), &dataLen);
            status = rc;
            if (rc == ERROR_SUCCESS) {
                name.assign(nameBuf_.data(), std::min<size_t>(nameLen, nameBuf_.size()));
                name.resize(std::min(name.size(), name.find('\0')));
                data.assign(dataBuf_.data(), std::min<size_t>(dataLen, dataBuf_.size()));
                return true;
            }
            if (rc != ERROR_MORE_DATA) return false;
            DWORD maxName = 0, maxData = 0;
            RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &maxName, &maxData,
                             nullptr, nullptr);
            nameBuf_.resize(std::max<size_t>({nameBuf_.size(), size_t{maxName} + 1, size_t{16384}}));
            dataBuf_.resize(std::max<size_t>({dataBuf_.size() * 2, size_t{maxData} + 1, size_t{dataLen} + 1}));
        }
        return false;
    }

private:
    std::string nameBuf_ = std::string(256, '\0');
    std::string dataBuf_ = std::string(4096, '\0');
};

// Names of the subkeys of an open key.
std::vector<std::string> SubKeyNames(HKEY key) {
    std::vector<std::string> names;
    std::string name;
    for (DWORD i = 0;; ++i) {
        const LONG rc = base::SubKeyName(key, i, name);
        if (rc == ERROR_NO_UNICODE_TRANSLATION) continue;
        if (rc != ERROR_SUCCESS) break;
        names.push_back(name);
    }
    return names;
}

struct ReadValue {
    std::string name, text, tag, upperName, upperText;
};

// How many subkeys and values an open key holds, asked in one call: a walk then reads just so many
// and asks no more (each read past the last is a call of its own, and a key without values or
// without subkeys needs none). A key that cannot tell is read until the registry says there is no
// more.
struct KeyCounts {
    DWORD subKeys = MAXDWORD, values = MAXDWORD;
};
KeyCounts CountsOf(HKEY key) {
    DWORD subKeys = 0, values = 0;
    if (RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, &subKeys, nullptr, nullptr, &values, nullptr, nullptr, nullptr,
                         nullptr) != ERROR_SUCCESS)
        return {};
    return {subKeys, values};
}

}  // namespace

struct ScanEngine::KeyValues {
    std::vector<ReadValue> values;
    std::unordered_multimap<std::string, size_t> byText, byName;

    // The values whose upper-cased name or text is `wanted`, in the key's order.
    std::vector<size_t> Matching(const std::string& wanted) const {
        std::vector<size_t> hits;
        for (auto [a, b] = byText.equal_range(wanted); a != b; ++a) hits.push_back(a->second);
        for (auto [a, b] = byName.equal_range(wanted); a != b; ++a) hits.push_back(a->second);
        std::sort(hits.begin(), hits.end());
        hits.erase(std::unique(hits.begin(), hits.end()), hits.end());
        return hits;
    }
};

const ScanEngine::KeyValues& ScanEngine::ReadKeyValues(KeyValuesRead& read, HKEY root, const std::string& keyPath,
                                                       const char* method) {
    std::shared_ptr<const KeyValues>& known = read[{root, UCase(keyPath)}];
    if (known) return *known;
    auto kv = std::make_shared<KeyValues>();
    base::RegKey key;
    const std::string place = GetHiveName(root) + "\\" + keyPath;
    if (Opened(OpenForReading(root, keyPath, key), place, method)) {
        ValueReader value;
        for (DWORD index = 0; !gb_scanAborted && value.Read(key.get(), index); ++index) {
            ReadValue v;
            v.name = value.name;
            v.text = FormatRegValueData(value.type, value.data);
            v.tag = RegFileForm(value.type, v.text, value.data);
            v.upperName = UCase(v.name);
            v.upperText = UCase(v.text);
            kv->byText.emplace(v.upperText, kv->values.size());
            kv->byName.emplace(v.upperName, kv->values.size());
            kv->values.push_back(std::move(v));
        }
        if (!gb_scanAborted && value.Unread()) Opened(value.status, place, method);
    }
    // A read the stop cut short is not what the key holds.
    if (gb_scanAborted) {
        static const KeyValues none;
        read.erase({root, UCase(keyPath)});
        return none;
    }
    known = kv;
    return *known;
}

// ---- reporting of a walk

bool ScanEngine::ShowDue() {
    if (!progress_) return false;
    const ULONGLONG now = GetTickCount64();
    if (now - lastShown_ < kShowMs) return false;
    lastShown_ = now;
    return true;
}

void ScanEngine::ShowPosition(const std::string& text) {
    if (!ShowDue()) return;
    progress_->CurrentItem(text);
    progress_->CountersChanged(counters);
}

bool ScanEngine::Opened(LONG status, const std::string& place, const char* method) {
    if (status == ERROR_SUCCESS) return true;
    if (status == ERROR_FILE_NOT_FOUND || status == ERROR_PATH_NOT_FOUND) return false;
    const long number = base::RuntimeErrorFromWin32(status);
    Unread(number, base::RuntimeError(number).description() + " (system error " + std::to_string(status) + ")", place,
           method);
    return false;
}

void ScanEngine::Unread(long number, const std::string& description, const std::string& place, const char* method) {
    ++counters.UnreadPlaces;
    base::ReportTrappedAt(number, description, base::MethodTail(method, "Key: " + place));
}

void ScanEngine::UnreadFolder(const std::string& place, const std::string& why) {
    ++counters.UnreadFolders;
    base::ReportTrappedAt(base::errPathFileAccessError, "The folder could not be read: " + why,
                          base::MethodTail("subShowFolderList", "Folder: " + place));
}

void ScanEngine::UnreadFile(const std::string& place, const std::string& why) {
    ++counters.UnreadFiles;
    base::ReportTrappedAt(base::errPathFileAccessError, "The file could not be read: " + why,
                          base::MethodTail("subShowFolderList", "File: " + place));
}

namespace {
// The fence of a walk over one place: a failure is logged with the place (made only then) and the
// place counted as unread, and the walk above goes on.
template <class Place, class F>
void WalkFence(ScanCounters& counters, const char* method, Place place, F&& body) {
    if (!base::TrapWith(std::forward<F>(body), [&] { return base::MethodTail(method, "Key: " + place()); }))
        ++counters.UnreadPlaces;
}

// A root's name, made once: a walk names it at every key.
const std::string& HiveNameOf(HKEY hive) {
    static const std::map<HKEY, std::string> names = [] {
        std::map<HKEY, std::string> m;
        for (HKEY h : {HKEY_CLASSES_ROOT, HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE, HKEY_USERS, HKEY_PERFORMANCE_DATA,
                       HKEY_CURRENT_CONFIG, HKEY_DYN_DATA})
            m[h] = GetHiveName(h);
        return m;
    }();
    static const std::string none;
    const auto it = names.find(hive);
    return it == names.end() ? none : it->second;
}
}  // namespace

// ---- key checks

long ScanEngine::CheckRegistryKey(const std::string& KeyName, std::string& SubKeyName) {
    return base::Trap("CheckRegistryKey", 505L, [&]() -> long {
        ShowPosition(KeyName);
        // The root begins the path: a root name met further in (a key named after one) is no root.
        static const std::pair<const char*, HKEY> roots[] = {{"HKEY_CURRENT_USER\\", HKEY_CURRENT_USER},
                                                             {"HKEY_CLASSES_ROOT\\", HKEY_CLASSES_ROOT},
                                                             {"HKEY_LOCAL_MACHINE\\", HKEY_LOCAL_MACHINE},
                                                             {"HKEY_USERS\\", HKEY_USERS}};
        SubKeyName.clear();
        for (const auto& [prefix, root] : roots) {
            const std::string p = prefix;
            if (KeyName.compare(0, p.size(), p) != 0) continue;
            SubKeyName = KeyName.substr(p.size());
            // A root alone is no definition of a key (and never a key to delete).
            if (SubKeyName.empty()) return ERROR_FILE_NOT_FOUND;
            // No key has a name of more than 255 characters: such a path names no key (say, a
            // file's module-usage key when the file's path is that long). Not found, no failure.
            for (size_t at = 0; at <= SubKeyName.size();) {
                const size_t end = std::min(SubKeyName.find('\\', at), SubKeyName.size());
                if (end - at > kMaxKeyNameLength) return ERROR_FILE_NOT_FOUND;
                at = end + 1;
            }
            // Opened for reading only: a key a limited user may read but not change is there all
            // the same, and the user is told of it (its removal then says it could not be done).
            base::RegKey key;
            const LONG status = RegOpenKeyExA(root, SubKeyName.c_str(), 0, ReadAccess(), key.put());
            // A name longer than this registry takes (it says so as "more data"): no such key.
            return status == ERROR_MORE_DATA ? ERROR_FILE_NOT_FOUND : status;
        }
        return ERROR_FILE_NOT_FOUND;
    });
}

void ScanEngine::CheckRegistryKType(const std::string& KeyName, const std::string& SpyType, bool inNative,
                                    bool inTwin) {
    if (inNative) CheckOneRegistryKey(KeyName, SpyType);
    if (!inTwin) return;
    // A 32-bit installer's key is in the second view of 64-bit Windows.
    const std::string twin = base::Trap("CheckRegistryKType", std::string(), [&] { return TwinName(KeyName); });
    if (!twin.empty()) CheckOneRegistryKey(twin, SpyType);
}

void ScanEngine::CheckOneRegistryKey(const std::string& KeyName, const std::string& SpyType) {
    base::Trap("CheckRegistryKType", [&] {
        std::string subKey;
        const long status = CheckRegistryKey(KeyName, subKey);
        if (status == 0)
            AddSpytoListview("Malware RegKey", subKey, SpyType, 5, KeyName, "", "");
        else if (status != 505)  // 505: trapped and logged already
            // A key not found is quiet; one that could not be read was not checked: logged, counted.
            Opened(status, KeyName, "CheckRegistryKType");
    });
}

void ScanEngine::CheckRegKList() {
    if (gb_scanAborted) return;
    SetBusy(true);
    YieldToMessages();
    const bool ok = base::Trap("CheckRegKList", [&] {
        const base::ListItems& rows = std::as_const(lists.lstRegKSearch).ListItems;
        for (int i = 1; i <= rows.Count(); ++i) {
            if (gb_scanAborted) return;
            const std::string key = rows(i).SubItems(2);
            const std::string spy = rows(i).SubItems(1);
            ShowPosition(key);
            ++counters.RegistryItemsSearched;
            YieldToMessages();
            if (!key.empty() && !spy.empty()) CheckRegistryKType(key, spy);
        }
        SetBusy(false);
    });
    if (!ok) SetBusy(false);
}

// ---- value data

void ScanEngine::checkRegValueData() {
    SetBusy(true);
    YieldToMessages();
    const base::ListItems& rows = std::as_const(lists.lstRegValueData).ListItems;
    for (int i = 1; i <= rows.Count(); ++i) {
        if (gb_scanAborted) return;
        YieldToMessages();
        // A faulty row is logged and skipped: the rows after it are still checked.
        base::Trap("checkRegValueData", [&] { CheckValueDataRow(rows(i)); });
    }
    SetBusy(false);
}

void ScanEngine::CheckValueDataRow(const base::ListItem& row) {
    const std::string T = row.Text, K = row.SubItems(1), V = row.SubItems(2), D = row.SubItems(3), R = row.SubItems(4);
    if (K.empty() || T.empty()) base::Raise(505, "malware type or key not valid ");
    const size_t slash = K.find('\\');
    if (slash == std::string::npos) base::Raise(505, "malware type or key not valid ");
    const HKEY hive = GetHiveHandle(K.substr(0, slash));
    if (!hive) base::Raise(505, "malware type or key not valid ");
    const std::string path = K.substr(slash + 1);
    const std::string pattern = UCase(base::Trim(D));
    auto passes = [&](const std::string& x) {
        return !x.empty() && UCase(base::Trim(x)).find(pattern) != std::string::npos;
    };
    auto testKey = [&](HKEY root, const std::string& keyPath, const std::string& toolTip) {
        ShowPosition(toolTip);
        ++counters.RegistryItemsSearched;
        if (!V.empty()) {
            if (passes(RegistryModule::QueryRegString(root, keyPath, V)))
                AddSpytoListview("Malware RegData", V, T, 5, toolTip, D, R);
            return;
        }
        std::vector<std::string> names;
        {
            base::RegKey key;
            if (!Opened(RegOpenKeyExA(root, keyPath.c_str(), 0, ReadAccess(), key.put()), toolTip, "checkRegValueData"))
                return;
            ValueReader reader;
            for (DWORD i = 0; !gb_scanAborted && reader.Read(key.get(), i); ++i) names.push_back(reader.name);
            if (!gb_scanAborted && reader.Unread()) Opened(reader.status, toolTip, "checkRegValueData");
        }
        for (const std::string& m : names) {
            if (gb_scanAborted) return;
            if (passes(RegistryModule::QueryRegString(root, keyPath, m)))
                AddSpytoListview("Malware RegData", m, T, 5, toolTip, D, R);
        }
    };
    if (hive != HKEY_USERS) {
        testKey(hive, path, K);
        const std::string twin = regview::Wow64Twin(hive, path);
        if (!twin.empty() && !gb_scanAborted) testKey(hive, twin, GetHiveName(hive) + "\\" + twin);
        return;
    }
    if (!gb_scanAllUserAccounts) return;
    // The definition names one user's key: try the same path under every user's hive.
    const size_t first = path.find('\\');
    const std::string rest = first == std::string::npos ? std::string() : path.substr(first + 1);
    std::vector<std::string> users;
    {
        base::RegKey usersKey;
        if (!Opened(RegOpenKeyExA(HKEY_USERS, "", 0, ReadAccess(), usersKey.put()), "HKEY_USERS", "checkRegValueData"))
            return;
        users = SubKeyNames(usersKey.get());
    }
    for (const std::string& s : users) {
        if (gb_scanAborted) return;
        if (s.find("Classes") != std::string::npos) continue;
        const std::string keyPath = rest.empty() ? s : s + "\\" + rest;
        testKey(HKEY_USERS, keyPath, "HKEY_USERS\\" + keyPath);
    }
}

// ---- the name matcher

const FragmentIndex& ScanEngine::Fragments() {
    const base::ListItems& rows = std::as_const(lists.lstRegistrySearch).ListItems;
    if (fragmentsGeneration_ != rows.Generation()) {
        std::vector<std::string> fragments;
        fragments.reserve(rows.Count());
        for (int i = 1; i <= rows.Count(); ++i) fragments.push_back(UCase(rows(i).Text));
        fragments_.Build(fragments);
        fragmentsGeneration_ = rows.Generation();
    }
    return fragments_;
}

bool ScanEngine::ResultsHoldItem(const std::string& item, const std::string& place) const {
    const base::ListItems& rows = std::as_const(*findings_).Rows();
    for (int i = 1; i <= rows.Count(); ++i) {
        const base::ListItem& r = rows(i);
        if (base::EqualsNoCase(r.ToolTipText, place) && base::EqualsNoCase(r.SubItems(2), item)) return true;
    }
    return false;
}

void ScanEngine::CheckMatching(const std::string& sSubkey, const std::string& sCheck, const std::string& sFullPath,
                               const std::string& sSearchType, const std::string& sTag) {
    base::Trap("CheckMatching", [&] {
        ShowPosition(sCheck);
        ++counters.RegistryItemsSearched;
        const base::ListItems& rows = std::as_const(lists.lstRegistrySearch).ListItems;
        // Every matching row is tried in row order; once one has recorded the item, the results
        // list holds it and the rows after it add nothing. The item is held where it is: the same
        // name in another key, or in the other view of this key, is another finding.
        auto tryRow = [&](int i) {
            if (ResultsHoldItem(sSubkey, sFullPath)) return;
            const std::string spy = rows(i).SubItems(1);
            AddSpytoListview(sSearchType, sSubkey, spy, 5, sFullPath, sTag, "");
        };
        const std::string check = Upper(sCheck);
        if (useReferenceMatchers) {
            const int count = rows.Count();
            for (int i = 1; i <= count && i <= rows.Count(); ++i) {
                YieldToMessages();
                const std::string fragment = UCase(rows(i).Text);
                // An empty fragment names nothing (it would match every key and value).
                if (!fragment.empty() && check.find(fragment) != std::string::npos) tryRow(i);
            }
            return;
        }
        std::vector<int> hits;
        Fragments().FindAll(check, hits);
        for (int i : hits) tryRow(i);
    });
}

bool ScanEngine::MayMatch(std::string_view check) {
    if (useReferenceMatchers) return true;
    const FragmentIndex& fragments = Fragments();
    if (!fragments.FindAllAscii(check, fragmentHits_)) return true;  // upper-cased by CheckMatching
    if (!fragmentHits_.empty()) return true;
    if (ShowDue()) {
        progress_->CurrentItem(std::string(check));
        progress_->CountersChanged(counters);
    }
    ++counters.RegistryItemsSearched;
    return false;
}

// ---- walkers

// Each walk takes the place, then its twin in the 32-bit view of 64-bit Windows.
void ScanEngine::ScanRegistryKeys(HKEY hive, const std::string& keyPath, int flags) {
    for (const std::string& path : {keyPath, regview::Wow64Twin(hive, keyPath)}) {
        if (gb_scanAborted) return;
        if (path.empty()) continue;
        base::RegKey key;
        if (!Opened(OpenForReading(hive, path, key), GetHiveName(hive) + "\\" + path, "ScanRegistryKeys")) continue;
        WalkSubKeys(hive, key.get(), path, flags, 0);
    }
}

void ScanEngine::WalkSubKeys(HKEY hive, HKEY key, const std::string& keyPath, int flags, int depth, DWORD subKeys) {
    const std::string& hiveName = HiveNameOf(hive);
    WalkFence(
        counters, "WalkSubKeys", [&] { return hiveName + "\\" + keyPath; },
        [&] {
            const size_t clsid = ClsidPrefix(keyPath);
            std::string sub, full;
            // The key's full name is made only where it is shown, recorded or named in the error log.
            const auto placeOf = [&] { return hiveName + "\\" + full; };
            for (DWORD index = 0; index < subKeys && !gb_scanAborted; ++index) {
                YieldToMessages();
                const LONG rc = base::SubKeyName(key, index, sub);
                if (rc == ERROR_NO_MORE_ITEMS) break;
                full.assign(keyPath);
                if (!keyPath.empty()) full += '\\';
                full += sub;
                if (rc == ERROR_NO_UNICODE_TRANSLATION) {
                    // Passed over aloud: a key the scan cannot name is a place it did not read.
                    Unread(base::errBadFileName, "the key's name cannot be written in this system's code page",
                           placeOf(), "WalkSubKeys");
                    continue;
                }
                if (rc != ERROR_SUCCESS) base::RaiseWin32(rc);
                if (ShowDue()) {
                    progress_->CurrentItem(clsid == 0                ? placeOf()
                                           : full.size() > clsid + 1 ? full.substr(clsid + 1)
                                                                     : std::string());
                    progress_->CountersChanged(counters);
                }
                if (gb_scanAborted) break;
                if (MayMatch(sub)) CheckMatching(full, sub, placeOf(), "Malware RegKey", "");
                if (depth < kMaxDepth) {
                    // The subkey is opened once, for its values and its own subkeys.
                    base::RegKey child;
                    const LONG opened = OpenForReading(key, sub, child);
                    if (opened == ERROR_SUCCESS || Opened(opened, placeOf(), "WalkSubKeys")) {
                        const KeyCounts counts = CountsOf(child.get());
                        if ((flags == 1 || flags == 2) && counts.values)
                            WalkValues(hive, child.get(), full, flags, counts.values);
                        if (counts.subKeys) WalkSubKeys(hive, child.get(), full, flags, depth + 1, counts.subKeys);
                    }
                }
                ++counters.RegistryItemsSearched;
            }
        });
}

void ScanEngine::ScanRegistryValues(HKEY hive, const std::string& keyPath, int flags) {
    for (const std::string& path : {keyPath, regview::Wow64Twin(hive, keyPath)}) {
        if (gb_scanAborted) return;
        if (path.empty()) continue;
        base::RegKey key;
        if (!Opened(OpenForReading(hive, path, key), GetHiveName(hive) + "\\" + path, "ScanRegistryValues")) continue;
        WalkValues(hive, key.get(), path, flags);
    }
}

void ScanEngine::WalkValues(HKEY hive, HKEY key, const std::string& keyPath, int flags, DWORD values) {
    const std::string& hiveName = HiveNameOf(hive);
    // The key's full name is made only where it is recorded or named in the error log.
    std::string place;
    const auto placeOf = [&]() -> const std::string& {
        if (place.empty()) place = hiveName + "\\" + keyPath;
        return place;
    };
    WalkFence(counters, "WalkValues", placeOf, [&] {
        const bool underClsid = ClsidPrefix(keyPath) != 0;
        // Below a class identifier: the class key, which its values' data report once met.
        std::string classKey;
        ValueReader value;
        std::string room;  // a text made from the data (binary, a number)
        for (DWORD index = 0; index < values && !gb_scanAborted; ++index) {
            YieldToMessages();
            ShowPosition(classKey.empty() ? keyPath : classKey);
            if (!value.Read(key, index)) {
                if (value.Unread()) Opened(value.status, placeOf(), "WalkValues");
                break;
            }
            if (flags != 1 && flags != 2) continue;
            // The data's text (a string's own bytes) is copied, and its registration form made,
            // only for a value that may be recorded: nearly every value is passed over.
            const std::string_view text = RegValueText(value.type, value.data, room);
            if (!underClsid) {
                if (!MayMatch(flags == 1 ? std::string_view(value.name) : text)) continue;
                const std::string whole(text);
                CheckMatching(value.name, flags == 1 ? value.name : whole, placeOf(), "Malware RegValue",
                              RegFileForm(value.type, whole, value.data));
                continue;
            }
            // Data below a class identifier reports the class key itself.
            if (classKey.empty()) {
                const size_t brace = keyPath.find('}');
                classKey = brace == std::string::npos ? keyPath : keyPath.substr(0, brace + 1);
            }
            if (MayMatch(text))
                CheckMatching(classKey, std::string(text), hiveName + "\\" + classKey, "Malware RegKey", "");
        }
    });
}

void ScanEngine::CheckRegistryValues(KeyValuesRead& read, HKEY root, const std::string& keyPath, int mode,
                                     const std::string& text, const std::string& SpyType) {
    CheckKeyValues(read, root, keyPath, mode, text, SpyType);
    // Its twin in the 32-bit view, whose name is looked up once with the key's values.
    if (!root || gb_scanAborted) return;
    if (const std::string& twin = TwinOf(root, keyPath); !twin.empty())
        CheckKeyValues(read, root, twin, mode, text, SpyType);
}

const std::string& ScanEngine::TwinOf(HKEY root, const std::string& keyPath) {
    auto [twin, added] = twins_.try_emplace({root, UCase(keyPath)});
    if (added) twin->second = regview::Wow64Twin(root, keyPath);
    return twin->second;
}

void ScanEngine::CheckKeyValues(KeyValuesRead& read, HKEY root, const std::string& keyPath, int mode,
                                const std::string& text, const std::string& SpyType, bool countValues) {
    if (gb_scanAborted) return;
    const std::string toolTip = GetHiveName(root) + "\\" + keyPath;
    WalkFence(
        counters, "CheckRegistryValues", [&] { return toolTip; },
        [&] {
            const KeyValues& kv = ReadKeyValues(read, root, keyPath, "CheckRegistryValues");
            if (mode == 1 || mode == 2)
                for (size_t h : kv.Matching(UCase(text))) {
                    if (gb_scanAborted) return;
                    const ReadValue& v = kv.values[h];
                    AddSpytoListview("Malware RegValue", v.name, SpyType, 5, toolTip, v.tag, "");
                }
            if (countValues) counters.RegistryItemsSearched += static_cast<long>(kv.values.size());
            ShowPosition(toolTip);
        });
}

// The REGV rows: each names a key and a text that a value's name or data must equal. Rows that
// name the same key read it once.
void ScanEngine::CheckRegistryValueRows() {
    const base::ListItems& rows = std::as_const(lists.lstRegistry).ListItems;
    KeyValuesRead read;
    for (int i = 1; i <= rows.Count(); ++i) {
        YieldToMessages();
        if (gb_scanAborted) return;
        const std::string rowText = rows(i).Text;
        const size_t slash = rowText.find('\\');
        if (slash == std::string::npos) continue;
        const HKEY root = GetHiveHandle(rowText.substr(0, slash));
        const std::string keyPath = rowText.substr(slash + 1);
        const std::string compare = rows(i).SubItems(1), spy = rows(i).SubItems(2);
        if (useReferenceMatchers) {
            KeyValuesRead fresh;  // row by row, each row reading its key (and its twin)
            CheckRegistryValues(fresh, root, keyPath, 2, compare, spy);
            continue;
        }
        if (!root) continue;
        // The key, then its twin in the 32-bit view (a name looked up once a scan).
        std::vector<std::string> paths{keyPath};
        if (const std::string& twin = TwinOf(root, keyPath); !twin.empty()) paths.push_back(twin);
        for (const std::string& path : paths) {
            if (gb_scanAborted) return;
            const KeyValues& kv = ReadKeyValues(read, root, path, "CheckRegistryValueRows");
            const std::string toolTip = GetHiveName(root) + "\\" + path;
            for (size_t h : kv.Matching(UCase(compare))) {
                if (gb_scanAborted) return;
                const ReadValue& v = kv.values[h];
                AddSpytoListview("Malware RegValue", v.name, spy, 5, toolTip, v.tag, "");
            }
            counters.RegistryItemsSearched += static_cast<long>(kv.values.size());
            ShowPosition(toolTip);
        }
    }
}

// ---- the phases

void ScanEngine::ScanRegistry() {
    gb_progressCount = 0;
    ShowLoadStatus("1004", "Scanning Registry...");
    if (gb_scanAborted) return;
    checkRegValueData();
    gb_progressCount = 0;
    CheckRegKList();
    UpdateScanMovieCounters();
    FlushDisplay();
}

void ScanEngine::ScanDeepRegistry() {
    gb_progressCount = 0;
    ShowLoadStatus("1005", "Deep Registry Scanning...");
    ScanFixedRegistryPlaces();
    if (gb_scanAborted) return;
    CheckRegistryValueRows();
    if (gb_scanAborted) return;
    ScanRegistryKeys(HKEY_CLASSES_ROOT, "CLSID", 2);
    UpdateScanMovieCounters();
    FlushDisplay();
}

void ScanEngine::ScanFixedRegistryPlaces() {
    struct Place {
        bool keys;
        HKEY root;
        const char* path;
    };
    static const Place places[] = {
        {false, HKEY_LOCAL_MACHINE, "Software\\Microsoft\\Windows\\CurrentVersion\\run"},
        {false, HKEY_CURRENT_USER, "Software\\Microsoft\\Windows\\CurrentVersion\\run"},
        {false, HKEY_LOCAL_MACHINE, "Software\\Microsoft\\Internet Explorer\\Main"},
        {false, HKEY_CURRENT_USER, "Software\\Microsoft\\Internet Explorer\\Main"},
        {false, HKEY_LOCAL_MACHINE, "Software\\Microsoft\\Internet Explorer\\Search"},
        {false, HKEY_CURRENT_USER, "Software\\Microsoft\\Internet Explorer\\Search"},
        {false, HKEY_LOCAL_MACHINE, "Software\\Microsoft\\Internet Explorer"},
        {false, HKEY_CURRENT_USER, "Software\\Microsoft\\Internet Explorer"},
        {false, HKEY_USERS, ".Default\\Software\\Microsoft\\Internet Explorer"},
        {false, HKEY_USERS, ".Default\\Software\\Microsoft\\Internet Explorer\\Main"},
        {false, HKEY_USERS, ".Default\\Software\\Microsoft\\Internet Explorer\\Search"},
        {true, HKEY_LOCAL_MACHINE, "Software\\Microsoft\\Internet Explorer\\Extensions"},
        // Where the user-agent tokens of the machine live.
        {true, HKEY_LOCAL_MACHINE,
         "Software\\Microsoft\\Windows\\Currentversion\\internet settings\\user agent\\post platform"},
    };
    for (const Place& p : places) {
        if (gb_scanAborted) return;
        if (p.keys)
            ScanRegistryKeys(p.root, p.path, 2);
        else
            ScanRegistryValues(p.root, p.path, 2);
    }
}

}  // namespace scanner

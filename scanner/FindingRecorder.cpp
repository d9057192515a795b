// The one path by which a finding is recorded, the scan counters, and the look-ups in the
// results list.
#include <utility>

#include "base/OsVersion.h"
#include "base/Text.h"
#include "base/Trap.h"
#include "core/Globals.h"
#include "core/Process.h"
#include "core/RegistryModule.h"
#include "core/RegistryView.h"
#include "core/SpecialFolders.h"
#include "core/modMain.h"
#include "scanner/FolderMacros.h"
#include "scanner/ScanEngine.h"

using base::UCase;

namespace scanner {

namespace {
// The extension as the scripting runtime gives it: the text after the last dot of the last part.
std::string ExtensionOf(const std::string& path) {
    const size_t slash = path.find_last_of("\\/");
    const size_t dot = path.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
    return path.substr(dot + 1);
}

std::string FileNameOf(const std::string& path) {
    const size_t slash = path.find_last_of("\\/");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}
}  // namespace

void ScanEngine::AddSpytoListview(const std::string& Key, const std::string& spyItemAsReported,
                                  const std::string& SpyType,
                                  int /*Img: callers pass a picture number by kind; the row shows none*/,
                                  const std::string& ItemToolTipAsReported, const std::string& ItemTag,
                                  const std::string& ItemReplace) {
    base::Trap("AddSpyToListView", [&] {
        // A file, folder or cookie comes by the one name the program gives it (its route resolved
        // the name where it entered): one item, one row, one match on the keep list. But a walk
        // reaches what lies past the length its calls take by short names, which carry a "~":
        // only such a name is resolved here, to the item's own. Each finding counts once a scan,
        // however often the scan reports it.
        const bool shortForm = spyItemAsReported.find('~') != std::string::npos;
        const std::string spyItem = shortForm ? results::ComparedItem(Key, spyItemAsReported) : spyItemAsReported;
        const std::string& ItemToolTip =
            shortForm && ItemToolTipAsReported == spyItemAsReported ? spyItem : ItemToolTipAsReported;
        // A registry finding is told apart by its key as well: a value of one name in both views is two.
        // Its identity is made once, for the count and the list's index alike.
        std::string identity = results::FindingIdentity(Key, SpyType, spyItem, ItemToolTip);
        const bool firstReport = countedReports_.insert(identity).second;

        if (ignoreList_.IsIgnored(modMain::FullPath_With_Filename(results::kIgnoreListFile), Key, spyItem)) {
            if (firstReport) {
                ++counters.IgnoreComponentCount;
                CountReport(Key);  // found, and held back: "new" is found less ignored
            }
            UpdateScanMovieCounters();
            return;
        }

        results::FindingList& list = *findings_;
        if (list.FindIdentity(identity) == 0) {
            results::Finding fields;
            fields.SpyType = SpyType;
            fields.spyItem = spyItem;
            fields.ItemReplace = ItemReplace;
            fields.ItemToolTip = ItemToolTip;
            fields.ItemTag = ItemTag;
            fields.Checked = gb_markChecked || gb_autoRemove;
            list.AddRow(Key, fields, std::move(identity));
            if (firstReport) CountReport(Key);
            UpdateScanMovieCounters();
            if (base::EqualsNoCase(Key, "Malware File")) MalwareFileFollowUps(spyItem, SpyType);
            return;
        }
        // Already listed: no second row. A scan starts from an empty list, so the row is this
        // scan's, and its follow-ups ran when it was listed (they would find the same again).
        if (firstReport) CountReport(Key);
        UpdateScanMovieCounters();
    });
}

void ScanEngine::CountReport(const std::string& Key) {
    using results::FindingKind;
    const auto kind = results::KindFromText(Key);
    if (!kind) {
        modMain::WriteErrorLog("Unhandled Spy Type:" + Key);
        return;
    }
    switch (*kind) {
        case FindingKind::RegKey:
        case FindingKind::RegValue:
        case FindingKind::RegData:
            ++counters.RegCount;
            break;
        case FindingKind::File:
        case FindingKind::Cookie:
        case FindingKind::HostsEntry:
            ++counters.FileCount;
            break;
        case FindingKind::Process:
            ++counters.ProcCount;
            break;
        case FindingKind::Folder:
            ++counters.FolderCount;
            break;
    }
}

void ScanEngine::UpdateScanMovieCounters() {
    counters.ComponentCount = counters.RegCount + counters.ProcCount + counters.FolderCount + counters.FileCount;
    counters.NewComponentCount = counters.ComponentCount - counters.IgnoreComponentCount;
    if (progress_) progress_->CountersChanged(counters);
}

// ---- the follow-ups of a malware file

namespace {
REGSAM ViewFlag(int view) { return view == 0 ? regview::Native() : KEY_WOW64_32KEY; }
int ViewCount() { return regview::HasWow64View() ? 2 : 1; }
}  // namespace

// Each view's keys are opened once a scan, not once a file. One missing is asked for again once
// a key has been made in or taken from the key it would be in (a notification in each view, asked
// for before the look), so that a scan's many files do not each ask for keys the machine lacks
// while one an installer makes during the scan is still found; a view that cannot be so watched is
// asked at every file.
void ScanEngine::RefreshFollowUpKeys() {
    bool complete = true;
    for (int v = 0; v < ViewCount(); ++v)
        complete = complete && followUpViews_[v].sharedDlls && followUpViews_[v].moduleUsage;
    if (complete || (followUpKeysWatched_ && WaitForSingleObject(followUpKeysChanged_.get(), 0) != WAIT_OBJECT_0))
        return;
    if (!followUpKeysChanged_) followUpKeysChanged_.reset(CreateEventW(nullptr, FALSE, FALSE, nullptr));
    bool watched = static_cast<bool>(followUpKeysChanged_);
    for (int v = 0; v < ViewCount(); ++v) {
        FollowUpView& f = followUpViews_[v];
        if (!f.in)
            RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\Microsoft\\Windows\\CurrentVersion", 0,
                          KEY_QUERY_VALUE | KEY_NOTIFY | ViewFlag(v), f.in.put());
        watched = watched && f.in &&
                  RegNotifyChangeKeyValue(f.in.get(), FALSE, REG_NOTIFY_CHANGE_NAME, followUpKeysChanged_.get(),
                                          TRUE) == ERROR_SUCCESS;
        if (!f.in) continue;
        if (!f.sharedDlls)
            RegOpenKeyExA(f.in.get(), "SharedDLLs", 0, KEY_QUERY_VALUE | ViewFlag(v), f.sharedDlls.put());
        // One that cannot be opened here may still be there for the look at a file's own key.
        base::RegKey usage;
        const LONG status = RegOpenKeyExA(f.in.get(), "Moduleusage", 0, KEY_READ | ViewFlag(v), usage.put());
        f.moduleUsage = status != ERROR_FILE_NOT_FOUND && status != ERROR_PATH_NOT_FOUND;
    }
    followUpKeysWatched_ = watched;
}

void ScanEngine::ForgetFollowUpKeys() {
    for (FollowUpView& f : followUpViews_) f = FollowUpView{};
    followUpKeysChanged_.reset();
    followUpKeysWatched_ = false;
}

// A found file's entries in either view: the native view's name it as it is, the 32-bit view's as a
// 32-bit process reaches it (SysWOW64's x.dll by "System32\\x.dll" as well; the native System32's
// by "Sysnative\\x.dll" alone), so that what starts another file is never taken for it.
void ScanEngine::MalwareFileFollowUps(const std::string& spyItem, const std::string& SpyType) {
    const HKEY hklm = HKEY_LOCAL_MACHINE;
    RefreshFollowUpKeys();
    const std::vector<std::string> names32 =
        ViewCount() > 1 ? regview::NamesFor32BitProcess(spyItem) : std::vector<std::string>{};
    // The count may be in either view (a 32-bit installer writes it in the second).
    const FollowUpView& native = followUpViews_[0];
    bool counted = native.sharedDlls && !RegistryModule::QueryRegString(native.sharedDlls.get(), spyItem).empty();
    for (const std::string& name : names32)
        counted = counted || (followUpViews_[1].sharedDlls &&
                              !RegistryModule::QueryRegString(followUpViews_[1].sharedDlls.get(), name).empty());
    if (counted)
        CheckFileValues(hklm, "Software\\Microsoft\\Windows\\CurrentVersion\\SharedDLLs", spyItem, names32, SpyType);

    auto slashed = [](std::string path) {
        for (char& c : path)
            if (c == '\\') c = '/';
        return path;
    };
    // A view without the module-usage key holds no key of the file's below it.
    auto mayHold = [&](int v) { return v < ViewCount() && (!followUpViews_[v].in || followUpViews_[v].moduleUsage); };
    const std::string usage = "HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\Currentversion\\Moduleusage\\";
    CheckRegistryKType(usage + slashed(spyItem), SpyType, mayHold(0), false);
    if (mayHold(1))
        for (const std::string& name : names32) CheckRegistryKType(usage + slashed(name), SpyType, false, true);

    const std::string ext = UCase(ExtensionOf(spyItem));
    if (ext != "EXE" && ext != "DLL") return;

    // A running copy of the file: the process of that name that runs now, when the process
    // table of the memory phase lists it under this very path. Without such a row nothing can
    // match, and the running processes need not be listed.
    const base::ListItems& processes = Tasklist.ListItems;
    const std::string wanted = UCase(spyItem);
    bool listed = false;
    for (int i = 1; i <= processes.Count() && !listed; ++i) listed = UCase(processes(i).Text) == wanted;
    if (listed) {
        const DWORD pid =
            Process::GetProcessID(FileNameOf(spyItem), osversion::CurrentFamily() == osversion::Family::NT);
        if (pid != 0) {
            for (int i = 1; i <= processes.Count(); ++i) {
                const base::ListItem& row = processes(i);
                if (row.SubItems(1) == std::to_string(pid) && UCase(row.Text) == wanted) {
                    AddSpytoListview("Malware Process", spyItem, SpyType, 9, std::to_string(pid), "", "");
                    break;
                }
            }
        }
    }

    const std::string run = "Software\\Microsoft\\Windows\\Currentversion\\";
    CheckFileValues(hklm, run + "Run", spyItem, names32, SpyType);
    CheckFileValues(hklm, run + "RunOnce", spyItem, names32, SpyType);
    // RunServices: the key Windows 95, 98 and Me start services from ("RunService" names no key).
    CheckFileValues(hklm, run + "RunServices", spyItem, names32, SpyType);
    CheckFileValues(HKEY_CURRENT_USER, run + "Run", spyItem, names32, SpyType);
    CheckFileValues(HKEY_CURRENT_USER, run + "RunOnce", spyItem, names32, SpyType);
    // A win.ini Load or Run entry that starts the file (Windows 95, 98 and Me) is left as it is:
    // the scan changes nothing; clearing it is the removal's work.
}

void ScanEngine::CheckFileValues(HKEY root, const std::string& keyPath, const std::string& file,
                                 const std::vector<std::string>& names32, const std::string& SpyType) {
    CheckKeyValues(followUpKeys_, root, keyPath, 2, file, SpyType);
    if (gb_scanAborted) return;
    const std::string& twin = TwinOf(root, keyPath);
    if (twin.empty()) return;
    bool first = true;
    for (const std::string& name : names32) {
        if (gb_scanAborted) return;
        CheckKeyValues(followUpKeys_, root, twin, 2, name, SpyType, first);
        first = false;
    }
}

// ---- look-ups in the results list

bool ScanEngine::isSpyInResultList(const std::string& Key, const std::string& SpyType, const std::string& spyItem,
                                   const std::string& ItemToolTip) {
    return findings_->FindRow(Key, SpyType, spyItem, ItemToolTip) != 0;
}

void ScanEngine::findFolderInList(const std::string& folder, const std::string& fileName, const std::string& SpyType) {
    int j = 0;
    base::TrapWith(
        [&] {
            const base::ListItems& rows = std::as_const(*findings_).Rows();
            const int count = rows.Count();
            if (count == 0) return;
            const std::string wanted = UCase(folder);
            for (j = 1; j <= count; ++j) {
                const std::string item = rows(j).SubItems(2);  // a copy: recording adds rows
                if (UCase(item).find(wanted) == std::string::npos) continue;
                std::string candidate = AddPathToFileName(item, fileName);
                if (UCase(candidate) != UCase(item)) checkIfFileExistsThenAddToSpyList(candidate, SpyType);
            }
            SetBusy(false);
        },
        [&] { return base::MethodTail("findFolderInList", "J: " + std::to_string(j)); });
}

bool ScanEngine::findFolderInListExists(const std::string& folder) {
    int j = 0;
    bool found = false;
    const bool ok = base::TrapWith(
        [&] {
            const base::ListItems& rows = std::as_const(*findings_).Rows();
            const std::string wanted = UCase(folder);
            for (j = 1; j <= rows.Count(); ++j)
                if (UCase(rows(j).SubItems(2)).find(wanted) != std::string::npos) found = true;
            SetBusy(false);
        },
        [&] { return base::MethodTail("findFolderInListExists", "J: " + std::to_string(j)); });
    return ok && found;
}

}  // namespace scanner

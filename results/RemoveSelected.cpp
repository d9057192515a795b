#include "results/RemoveSelected.h"

#include <algorithm>
#include <atomic>
#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "base/ErrorLog.h"
#include "base/Handles.h"
#include "base/Launch.h"
#include "base/OsVersion.h"
#include "base/ProgramText.h"
#include "base/RuntimeError.h"
#include "base/Text.h"
#include "base/TextFile.h"
#include "base/Trap.h"
#include "core/Globals.h"
#include "core/HostsFile.h"
#include "core/IniFiles.h"
#include "core/Process.h"
#include "core/REG32.h"
#include "core/RegistryModule.h"
#include "core/Removal.h"
#include "core/SpecialFolders.h"
#include "core/Statistics.h"
#include "core/Wiring.h"
#include "core/modMain.h"
#include "results/IgnoreList.h"
#include "results/KeepList.h"

namespace results {
namespace {

RegEditRunner& Runner() {
    static RegEditRunner runner;
    return runner;
}

bool KeyOpens(HKEY root, const std::string& keyPath) {
    return static_cast<bool>(REG32::RegOpenKeyQuery(root, keyPath));
}

bool ValuePresent(HKEY root, const std::string& keyPath, const std::string& value) {
    base::RegKey key = REG32::RegOpenKeyQuery(root, keyPath);
    if (!key) return false;
    const LONG rc = RegQueryValueExA(key.get(), value.c_str(), nullptr, nullptr, nullptr, nullptr);
    return rc != ERROR_FILE_NOT_FOUND;
}

bool IsFullPath(const std::string& p) {
    return (p.size() > 2 && p[1] == ':' && p[2] == '\\') || (p.size() > 2 && p[0] == '\\' && p[1] == '\\');
}

// A full path below a drive or share root: never a relative path (it would resolve against the
// current folder) and never a drive root itself.
bool IsRemovablePath(const std::string& p) {
    if (!IsFullPath(p)) return false;
    const size_t rest = p[0] == '\\' ? p.find('\\', p.find('\\', 2) + 1) : 2;
    if (rest == std::string::npos) return false;
    return p.find_first_not_of("\\", rest) != std::string::npos;
}

// One line of the warning for a row that stayed: its kind and what it names (a registry row its
// key or value in full).
std::string NotRemovedLine(const base::ListItem& r) {
    std::string where = r.SubItems(2);
    if (r.Text == "Malware RegKey")
        where = r.ToolTipText;
    else if (r.Text == "Malware RegValue" || r.Text == "Malware RegData")
        where = r.ToolTipText + "\\" + r.SubItems(2);
    else if (r.Text == "Bad Hosts Entry")
        where = r.SubItems(1) + " " + r.SubItems(2);
    return r.Text + ": " + where;
}

// A decimal process id and nothing else (blanks around it allowed).
bool ParseProcessId(const std::string& text, DWORD& id) {
    const std::string t = base::Trim(text);
    if (t.empty() || t.size() > 10) return false;
    unsigned long long v = 0;
    for (char c : t) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + static_cast<unsigned>(c - '0');
    }
    if (v == 0 || v > 0xFFFFFFFFull) return false;
    id = static_cast<DWORD>(v);
    return true;
}

std::string TempFolder() {
    if (!gb_tempFolder.empty()) return gb_tempFolder;
    char buf[MAX_PATH + 1] = {};
    const DWORD n = GetTempPathA(sizeof buf, buf);
    std::string t(buf, n < sizeof buf ? n : 0);
    while (!t.empty() && t.back() == '\\') t.pop_back();
    return t;
}

std::string WindowsFolder() {
    if (!gb_windowsFolder.empty()) return gb_windowsFolder;
    char buf[MAX_PATH + 1] = {};
    const UINT n = GetWindowsDirectoryA(buf, sizeof buf);
    return std::string(buf, n < sizeof buf ? n : 0);
}

enum class Outcome { Removed, Failed, FailedQuietly };

constexpr size_t kUnregistrationsAtOnce = 4;
// How far ahead of the file being deleted the libraries' unregistrations start: rows looked at,
// and files started.
constexpr int kAheadRows = 32;
constexpr size_t kAheadFiles = 2 * kUnregistrationsAtOnce;

}  // namespace

bool EndProcessByImage(DWORD processId, const std::string& imagePath) {
    if (!IsFullPath(imagePath)) return false;
    // The image is read now, just before the end: an id the row kept from an earlier scan may
    // belong to another program by now.
    const std::string running = Process::GetProcessImagePath(processId);
    if (running.empty() || !base::EqualsNoCase(running, imagePath)) return false;
    return Process::EndProcess(processId);
}

void ClearWinIniStartEntries(const std::string& file) {
    if (osversion::CurrentFamily() != osversion::Family::Win9x) return;
    base::Trap("ClearWinIniStartEntries", [&] {
        const std::string winIni = modMain::GetWinDir() + "\\win.ini";
        for (const char* key : {"Load", "Run"}) {
            if (!base::EqualsNoCase(modMain::GetPrivateStringValue("Windows", key, winIni), file)) continue;
            modMain::SetPrivateStringValue("Windows", key, winIni, "");
            modMain::WriteErrorLog(std::string("Cleared win.ini ") + key + "=" + file);
        }
    });
}

RemovalActions DefaultRemovalActions(const std::function<void()>& whileWaiting) {
    RemovalActions a;
    a.clearWinIniStart = ClearWinIniStartEntries;
    a.endProcess = EndProcessByImage;
    // Starting regsvr32 costs more than the delete: a few run at once.
    const auto unregistrations = std::make_shared<modMain::Unregistrations>(kUnregistrationsAtOnce, whileWaiting);
    a.unregisterAhead = [unregistrations](const std::string& f) { return unregistrations->Start(f); };
    a.deleteFile = [unregistrations](const std::string& f) {
        return modMain::deleteSpyCFType(f, unregistrations.get());
    };
    a.deleteFolder = [](const std::string& f, const std::vector<std::string>& keep) {
        return modMain::deleteSpyFolder(f, keep);
    };
    a.deleteKey = [](HKEY root, const std::string& k) {
        RegistryModule::DeleteKey(root, k);
        return !KeyOpens(root, k);
    };
    a.deleteValue = [](HKEY root, const std::string& k, const std::string& v) {
        RegistryModule::DeleteValue(root, k, v);
        return !ValuePresent(root, k, v);
    };
    a.setString = [](HKEY root, const std::string& k, const std::string& v, const std::string& text) {
        return REG32::RegSetString(root, k, v, text);
    };
    a.deleteHostsEntry = [](const std::string& host, const std::string& ip) {
        return modMain::DeleteHostsEntry(host, ip);
    };
    return a;
}

HKEY RootOfRegistryPath(const std::string& fullPath, std::string& keyPath) {
    const size_t slash = fullPath.find('\\');
    const std::string root = fullPath.substr(0, slash);
    keyPath = slash == std::string::npos ? std::string() : fullPath.substr(slash + 1);
    if (root == "HKEY_CURRENT_USER") return HKEY_CURRENT_USER;
    if (root == "HKEY_CLASSES_ROOT") return HKEY_CLASSES_ROOT;
    if (root == "HKEY_LOCAL_MACHINE") return HKEY_LOCAL_MACHINE;
    if (root == "HKEY_USERS") return HKEY_USERS;
    return nullptr;
}

void SetRegEditRunner(RegEditRunner runner) { Runner() = std::move(runner); }

bool RunRegEditAndWait(const std::string& commandLine, const std::function<void()>& whileWaiting) {
    if (Runner()) return Runner()(commandLine);
    const base::Launched run = base::Launch(commandLine, 120000, SW_SHOWNOACTIVATE, whileWaiting);
    if (!run.started) throw base::RuntimeError(base::errFileNotFound, "The registry editor could not be started");
    if (!run.finished) throw base::RuntimeError(base::errPathFileAccessError, "The registry editor did not finish");
    return true;
}

std::optional<std::string> RegistryDeleteScript(const FindingList& list, const BetweenRows& between) {
    std::string text = "REGEDIT4\r\n";
    const base::ListItems& rows = list.Rows();
    for (int i = 1; i <= rows.Count(); ++i) {
        if (i > 1 && between && !between()) return std::nullopt;
        const base::ListItem& r = rows(i);
        if (!r.Checked || base::UCase(r.Text) != "MALWARE REGKEY") continue;
        std::string keyPath;
        const HKEY root = RootOfRegistryPath(r.ToolTipText, keyPath);
        // A root alone would delete a whole hive.
        if (!root || base::Trim(keyPath).empty() || r.ToolTipText.find_first_of("\r\n]") != std::string::npos) continue;
        if (!KeyOpens(root, keyPath)) continue;
        text += "\r\n[-" + r.ToolTipText + "]\r\n\r\n";
    }
    return text;
}

namespace {

// The script's bytes. regedit reads a REGEDIT4 script in the legacy code page: a UTF-8 text beyond
// ASCII goes as the Unicode form of the script (UTF-16 with its byte-order mark), which names every key.
std::string RegistryScriptBytes(const std::string& script) {
    if (GetACP() != CP_UTF8 ||
        std::all_of(script.begin(), script.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
        return script;
    const std::string body = "Windows Registry Editor Version 5.00" + script.substr(script.find("\r\n"));
    std::wstring wide = base::WidePath(body);
    std::string bytes = "\xFF\xFE";
    bytes.append(reinterpret_cast<const char*>(wide.data()), wide.size() * sizeof(wchar_t));
    return bytes;
}

}  // namespace

std::string CreateRegistryDeleteFile(const FindingList& list, const BetweenRows& between) {
    static std::atomic<unsigned> counter{0};
    std::string path;
    base::Trap("CreateRegistryDeleteFile", [&] {
        const std::optional<std::string> script = RegistryDeleteScript(list, between);
        if (!script) return;
        const std::string text = RegistryScriptBytes(*script);
        const std::string folder = TempFolder();
        for (int attempt = 0; attempt < 16 && path.empty(); ++attempt) {
            const std::string candidate = folder + "\\clean-" + std::to_string(GetCurrentProcessId()) + "-" +
                                          std::to_string(GetTickCount()) + "-" + std::to_string(counter++) + ".reg";
            // CREATE_NEW: never write into a file (or a link) someone else put there.
            base::FileHandle f(CreateFileA(candidate.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                           FILE_ATTRIBUTE_TEMPORARY, nullptr));
            if (!f) {
                if (GetLastError() == ERROR_FILE_EXISTS) continue;
                throw base::RuntimeError(base::errPathFileAccessError);
            }
            DWORD written = 0;
            if (!WriteFile(f.get(), text.data(), static_cast<DWORD>(text.size()), &written, nullptr) ||
                written != text.size()) {
                f = base::FileHandle();
                DeleteFileA(candidate.c_str());
                throw base::RuntimeError(base::errDeviceIoError);
            }
            path = candidate;
        }
        if (path.empty()) throw base::RuntimeError(base::errFileAlreadyExists);
    });
    return path;
}

std::string RegEditCommand(const std::string& scriptPath) {
    char buf[256] = {};
    const DWORD n = GetShortPathNameA(scriptPath.c_str(), buf, sizeof buf);
    std::string shortPath = (n > 0 && n < sizeof buf) ? base::Trim(std::string(buf, n)) : scriptPath;
    // regedit imports a script on every family; RegEdt32 of NT 4 and 2000 does not.
    return WindowsFolder() + "\\regedit.exe /s \"" + shortPath + "\"";
}

bool launchRegEditDelete(const std::string& scriptPath, const std::function<void()>& whileWaiting) {
    if (scriptPath.empty()) return false;
    std::string command;
    const bool ok = base::TrapWith(
        [&] {
            command = RegEditCommand(scriptPath);
            if (!RunRegEditAndWait(command, whileWaiting))
                throw base::RuntimeError(base::errPathFileAccessError, "The registry editor failed");
        },
        // The one entry layout of the error log; the start's result is not kept, so no "Ret".
        [&] {
            return "regeditFileName: " + scriptPath + ", regeditFileLocation: " + command + ", " +
                   base::MethodTail("launchRegEditDelete");
        });
    DeleteFileA(scriptPath.c_str());
    return ok;
}

namespace {

// One removal run: the rows it acts on, what it found out on the way, and its steps in order.
class RemovalRun {
public:
    RemovalRun(FindingList& list, RemovalView& view, const RemovalActions& actions)
        : rows_(list.Rows()), list_(list), view_(view), actions_(actions) {}
    void Run();

private:
    // A row's action: true when its item went (the row leaves the list and is counted).
    using Action = Outcome (RemovalRun::*)(base::ListItem& row);
    bool Between();
    void TakeOneNames();
    const std::string& NameOf(const base::ListItem& r) const;
    void UntickKept();
    void Pass(std::initializer_list<const char*> kinds, Action act);
    void UnregisterAhead(int from);
    Outcome EndProcess(base::ListItem& r);
    Outcome DeleteFileOrCookie(base::ListItem& r);
    Outcome DeleteFolder(base::ListItem& r);
    Outcome RegistryRow(base::ListItem& r);
    Outcome DeleteHostsEntry(base::ListItem& r);
    void TakeKeysTheEditorRemoved();
    std::string WarningText() const;
    void Trapped(const std::function<void()>& step) { base::Trap("RemoveSelectedSpy", step); }

    base::ListItems& rows_;
    FindingList& list_;
    RemovalView& view_;
    const RemovalActions& actions_;
    // Each ticked row's item by its one name (a row may name it by another of its names).
    std::map<std::string, std::string> oneName_;
    std::vector<std::string> keptPaths_;  // the kept files, folders and cookies, by the program's names
    long total_ = 0, progress_ = 0;
    bool stopped_ = false;                // the user stopped the run between two items
    std::set<std::string> keysLeft_;      // key rows that stayed; the editor may still take them
    std::set<std::string> removedItems_;  // one file or folder named by two rows goes, and counts, once
    // Files whose unregistration was started ahead and that have not had their turn: a stop lets
    // them go first, so that no library stays unregistered but not removed.
    std::set<std::string> begun_;
    // What failed, in the order met: the row's kind and full path, and its line of the warning.
    struct Stayed {
        std::string kind, path, line;
    };
    std::vector<Stayed> stayed_;
    // Kept items that stayed inside a folder removed around them, each named once, with the line
    // of the first found folder that holds it.
    std::vector<std::string> keptInside_;
    std::set<std::string> keptNamed_;
};

void RemovalRun::Run() {
    gb_totalSpywareFound = rows_.Count();
    gb_totalSpyFilesRemoved = gb_totalSpyFoldersRemoved = gb_totalSpyRegistryKeysRemoved = 0;
    gb_totalSpyCookiesRemoved = gb_totalSpyMemProcessRemoved = 0;
    if (rows_.Count() == 0) return;
    // What the run changes reaches the guards together, before its warning waits for the user.
    std::optional<wiring::OwnChanges> own;
    own.emplace();
    // A stop before the first item ends the run there as after one: nothing goes.
    TakeOneNames();
    UntickKept();
    const std::string script = stopped_ ? std::string() : CreateRegistryDeleteFile(list_, [&] { return Between(); });
    Trapped([&] {
        view_.PumpMessages();
        view_.SetHourglass(true);
    });
    total_ = rows_.Count();
    Pass({"Malware Process"}, &RemovalRun::EndProcess);
    Pass({"Malware File", "Tracking Cookie"}, &RemovalRun::DeleteFileOrCookie);
    Pass({"Malware Folder"}, &RemovalRun::DeleteFolder);
    Pass({"Malware RegKey", "Malware RegValue", "Malware RegData"}, &RemovalRun::RegistryRow);
    const bool registryDone = !stopped_;
    Pass({"Bad Hosts Entry"}, &RemovalRun::DeleteHostsEntry);
    if (registryDone) {
        // The editor may take its time: the windows keep answering meanwhile (their callers refuse
        // a second removal or a scan while the work state is held).
        launchRegEditDelete(script, [&] { Trapped([&] { view_.PumpMessages(); }); });
        TakeKeysTheEditorRemoved();
    } else if (!script.empty()) {
        DeleteFileA(script.c_str());  // stopped before the keys it names had their turn
    }
    own.reset();
    // Only what is still there is named; nothing stayed, nothing to warn about.
    if ((!stayed_.empty() || !keptInside_.empty()) && !gb_autoRemove)
        Trapped([&] { view_.WarnNotRemoved(WarningText()); });
    Trapped([&] {
        view_.PumpMessages();
        view_.SetHourglass(false);
    });
    Trapped([] {
        long removed = gb_totalSpyFilesRemoved + gb_totalSpyFoldersRemoved + gb_totalSpyRegistryKeysRemoved +
                       gb_totalSpyCookiesRemoved + gb_totalSpyMemProcessRemoved;
        modMain::setNumberOfObjectsRemoved(removed);
    });
}

// Between two rows of every loop over them, before the first item as between two items: the
// windows answer (the scanning window's Stop Removal among them), and the view's stop ends the
// run there. False once stopped.
bool RemovalRun::Between() {
    if (stopped_) return false;
    Trapped([&] { view_.PumpMessages(); });
    Trapped([&] { stopped_ = view_.Stopped(); });
    return !stopped_;
}

// Each ticked file or folder row's one name, taken once while the item is still there. Each name
// asks the file system, thousands of rows take seconds.
void RemovalRun::TakeOneNames() {
    Trapped([&] {
        for (int i = 1; i <= rows_.Count() && Between(); ++i)
            if (rows_(i).Checked && NamesAPath(rows_(i).Text))
                oneName_.emplace(rows_(i).SubItems(2), ComparedItem(rows_(i).Text, rows_(i).SubItems(2)));
    });
}

const std::string& RemovalRun::NameOf(const base::ListItem& r) const {
    const auto it = oneName_.find(r.SubItems(2));
    return it == oneName_.end() ? r.SubItems(2) : it->second;
}

// What the user keeps is never removed, whatever kind of row, by whatever name it names the item
// (a results file saved before the user kept it, or an older program's short form): its row stays,
// unticked, before the registry editor's script is written. The kept paths are remembered: a
// folder removed leaves them.
void RemovalRun::UntickKept() {
    Trapped([&] {
        IgnoreListIndex keepList;
        const std::string keepListPath = modMain::FullPath_With_Filename(kIgnoreListFile);
        for (int i = 1; i <= rows_.Count() && Between(); ++i)
            if (rows_(i).Checked && keepList.IsIgnored(keepListPath, rows_(i).Text, NameOf(rows_(i))))
                rows_(i).Checked = false;
        if (stopped_) return;  // no item goes: the kept ones need not be known
        for (const IgnoreRecord& r : ReadKeepList(keepListPath))
            if (NamesAPath(r.kind)) keptPaths_.push_back(ComparedItem(r.kind, r.item));
    });
}

// One pass: every checked row of its kinds gets its action. After a removal the walk goes on at
// the same index: the rows before it were all visited and none of them can change, so this
// removes what a restart from row 1 removes; the progress still counts the visits a restart would
// make. The view may stop the run between two rows: what went stays gone and counted.
void RemovalRun::Pass(std::initializer_list<const char*> kinds, Action act) {
    int i = 1;
    while ((!stopped_ || !begun_.empty()) && i <= rows_.Count()) {
        if (progress_ < total_) view_.ShowProgress(++progress_);
        base::ListItem& row = rows_(i);
        if (!row.Checked || std::none_of(kinds.begin(), kinds.end(), [&](const char* k) { return row.Text == k; }) ||
            (stopped_ && !begun_.count(row.SubItems(2)))) {
            ++i;
            continue;
        }
        if (act == &RemovalRun::DeleteFileOrCookie) UnregisterAhead(i);
        begun_.erase(row.SubItems(2));
        Outcome o = Outcome::Failed;
        base::TrapWith([&] { o = (this->*act)(row); },
                       [&] {
                           return "I: " + std::to_string(i) + ", SpyType: " + row.SubItems(1) + ", " +
                                  base::MethodTail("RemoveSelectedSpy");
                       });
        if (o == Outcome::Removed) {
            rows_.Remove(i);
            progress_ = std::min(total_, progress_ + (i - 1));
        } else {
            rows_(i).Checked = false;
            if (o == Outcome::Failed) {
                gb_removalFailed = true;
                stayed_.push_back({row.Text, row.ToolTipText, NotRemovedLine(row)});
            }
            ++i;
        }
        Between();
    }
    begun_.clear();
}

// The unregistrations of the next library files start now, so that several run while this one
// goes (not after a stop: only those begun finish).
void RemovalRun::UnregisterAhead(int from) {
    if (!actions_.unregisterAhead) return;
    size_t started = 0;
    for (int j = from; j <= rows_.Count() && j < from + kAheadRows && started < kAheadFiles; ++j) {
        const base::ListItem& r = rows_(j);
        if (!r.Checked || r.Text != "Malware File" || !IsRemovablePath(r.SubItems(2))) continue;
        if (begun_.count(r.SubItems(2))) {
            ++started;
            continue;
        }
        if (stopped_) continue;
        bool begun = false;
        Trapped([&] { begun = actions_.unregisterAhead(r.SubItems(2)); });
        if (!begun) continue;
        if (j > from) begun_.insert(r.SubItems(2));
        ++started;
    }
}

Outcome RemovalRun::EndProcess(base::ListItem& r) {
    DWORD id = 0;
    if (!ParseProcessId(r.ToolTipText, id) || !actions_.endProcess(id, r.SubItems(2))) return Outcome::FailedQuietly;
    ++gb_totalSpyMemProcessRemoved;
    return Outcome::Removed;
}

Outcome RemovalRun::DeleteFileOrCookie(base::ListItem& r) {
    if (removedItems_.count(NameOf(r))) return Outcome::Removed;
    if (!IsRemovablePath(r.SubItems(2))) return Outcome::Failed;
    const bool deleted = actions_.deleteFile(r.SubItems(2));
    wiring::NoteOwnFileChange(r.SubItems(2));
    if (!deleted) return Outcome::Failed;
    if (r.Text == "Malware File" && actions_.clearWinIniStart) actions_.clearWinIniStart(r.SubItems(2));
    ++(r.Text == "Malware File" ? gb_totalSpyFilesRemoved : gb_totalSpyCookiesRemoved);
    removedItems_.insert(NameOf(r));
    return Outcome::Removed;
}

Outcome RemovalRun::DeleteFolder(base::ListItem& r) {
    if (removedItems_.count(NameOf(r))) return Outcome::Removed;
    if (!IsRemovablePath(r.SubItems(2))) return Outcome::Failed;
    const std::string below = base::UCase(NameOf(r)) + "\\";
    std::vector<std::string> keep;
    for (const std::string& k : keptPaths_)
        if (base::UCase(k).compare(0, below.size(), below) == 0) keep.push_back(k);
    const bool gone = actions_.deleteFolder(r.SubItems(2), keep);
    bool keptLeft = false;
    for (const std::string& k : keep) {
        if (GetFileAttributesA(k.c_str()) == INVALID_FILE_ATTRIBUTES) continue;
        keptLeft = true;
        if (keptNamed_.insert(base::UCase(k)).second) keptInside_.push_back(k + " (" + NotRemovedLine(r) + ")");
    }
    if (!gone) return Outcome::Failed;
    // Not removed, and no failure: what is left of it the user keeps.
    if (keptLeft) return Outcome::FailedQuietly;
    ++gb_totalSpyFoldersRemoved;
    removedItems_.insert(NameOf(r));
    return Outcome::Removed;
}

Outcome RemovalRun::RegistryRow(base::ListItem& r) {
    std::string keyPath;
    const HKEY root = RootOfRegistryPath(r.ToolTipText, keyPath);
    if (!root) return Outcome::Failed;
    const std::string kind = base::UCase(r.Text);
    bool done = false;
    if (kind == "MALWARE REGKEY") {
        // The key is the row's full path; an empty path would be the root itself.
        if (base::Trim(keyPath).empty()) return Outcome::Failed;
        done = actions_.deleteKey(root, keyPath);
        if (!done) keysLeft_.insert(r.ToolTipText);
        wiring::NoteOwnKeyChange(root, keyPath);
    } else {
        done = kind == "MALWARE REGVALUE" ? actions_.deleteValue(root, keyPath, r.SubItems(2))
                                          : actions_.setString(root, keyPath, r.SubItems(2), r.SubItems(3));
        wiring::NoteOwnValueChange(root, keyPath, r.SubItems(2));
    }
    if (!done) return Outcome::Failed;
    ++gb_totalSpyRegistryKeysRemoved;
    return Outcome::Removed;
}

Outcome RemovalRun::DeleteHostsEntry(base::ListItem& r) {
    if (!actions_.deleteHostsEntry(r.SubItems(2), r.SubItems(1))) return Outcome::FailedQuietly;
    ++gb_totalSpyFilesRemoved;
    return Outcome::Removed;
}

// Keys the direct deletion left and the editor took after all are removed now (each asked for:
// the windows answer between two).
void RemovalRun::TakeKeysTheEditorRemoved() {
    if (keysLeft_.empty()) return;
    Trapped([&] {
        for (int i = rows_.Count(); i >= 1; --i) {
            Trapped([&] { view_.PumpMessages(); });
            const base::ListItem& r = rows_(i);
            if (r.Text != "Malware RegKey" || !keysLeft_.count(r.ToolTipText)) continue;
            std::string keyPath;
            const HKEY root = RootOfRegistryPath(r.ToolTipText, keyPath);
            if (!root || KeyOpens(root, keyPath)) continue;
            wiring::NoteOwnKeyChange(root, keyPath);
            std::erase_if(stayed_, [&](const Stayed& s) { return s.kind == r.Text && s.path == r.ToolTipText; });
            rows_.Remove(i);
            ++gb_totalSpyRegistryKeysRemoved;
        }
    });
}

// The warning: what could not be removed, then the kept items that stayed inside removed folders.
std::string RemovalRun::WarningText() const {
    std::string text;
    if (!stayed_.empty()) {
        std::string names;
        for (const Stayed& s : stayed_) names += s.line + "\r\n";
        text = wiring::GetMessage("1102", "Warning! Some component(s) could not be deleted or unloaded:") + " \r\n" +
               names + wiring::GetMessage("1103", "Please reboot your system, then run Corvane again.");
    }
    if (!keptInside_.empty()) {
        if (!text.empty()) text += "\r\n\r\n";
        text += wiring::GetMessage("1191",
                                   "These items are on the Keep List and stayed, with the folders that hold "
                                   "them; everything else in those folders was removed:") +
                " \r\n";
        for (const std::string& k : keptInside_) text += k + "\r\n";
    }
    return text;
}

}  // namespace

void RemoveSelectedSpy(FindingList& list, RemovalView& view, const RemovalActions& actions) {
    RemovalRun(list, view, actions).Run();
}

void RemoveSelectedSpy(FindingList& list, RemovalView& view) {
    const RemovalActions actions =
        DefaultRemovalActions([&view] { base::Trap("RemoveSelectedSpy", [&] { view.PumpMessages(); }); });
    RemovalRun(list, view, actions).Run();
}

}  // namespace results

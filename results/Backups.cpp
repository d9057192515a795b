#include "results/Backups.h"

#include <algorithm>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "base/Clock.h"
#include "base/Handles.h"
#include "base/ProgramText.h"
#include "base/RuntimeError.h"
#include "base/Text.h"
#include "base/TextFile.h"
#include "base/Trap.h"
#include "core/HostsFile.h"
#include "core/Wiring.h"
#include "results/RemoveSelected.h"
#include "results/ResultsFile.h"

namespace results {
namespace {

bool Exists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// Deletes the folder and everything in it, read-only items included; junctions are removed,
// not followed.
void DeleteTree(const std::string& folder) {
    const DWORD attrs = GetFileAttributesA(folder.c_str());
    if (attrs == INVALID_FILE_ATTRIBUTES) return;
    if (!(attrs & FILE_ATTRIBUTE_REPARSE_POINT)) {
        WIN32_FIND_DATAA fd;
        base::FindHandle find(FindFirstFileA((folder + "\\*").c_str(), &fd));
        if (find) {
            do {
                const std::string name = fd.cFileName;
                if (name == "." || name == "..") continue;
                const std::string child = folder + "\\" + name;
                if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
                    DeleteTree(child);
                } else {
                    SetFileAttributesA(child.c_str(), FILE_ATTRIBUTE_NORMAL);
                    if (!DeleteFileA(child.c_str()))
                        throw base::RuntimeError(base::errPermissionDenied,
                                                 "The file " + child + " could not be deleted");
                }
            } while (FindNextFileA(find.get(), &fd));
        }
    }
    SetFileAttributesA(folder.c_str(), FILE_ATTRIBUTE_NORMAL);
    if (!RemoveDirectoryA(folder.c_str()))
        throw base::RuntimeError(base::errPathFileAccessError, "The folder " + folder + " could not be deleted");
}

long DayNumber(const SYSTEMTIME& t) {
    SYSTEMTIME d{};
    d.wYear = t.wYear, d.wMonth = t.wMonth, d.wDay = t.wDay;
    FILETIME ft;
    SystemTimeToFileTime(&d, &ft);
    const unsigned long long v = ft.dwLowDateTime | (unsigned long long)ft.dwHighDateTime << 32;
    return (long)(v / (10000000ull * 86400));
}

}  // namespace

bool IsPlainFolderName(const std::string& name) {
    if (name.empty() || name.find_first_not_of('.') == std::string::npos) return false;
    return name.find_first_of("\\/:*?\"<>|") == std::string::npos;
}

std::string BackupNameFrom(const std::string& typed, const SYSTEMTIME& now) {
    std::string name = typed.empty() ? base::ShortDateText(now) + "_" + base::TimeText(now) : typed;
    for (char& c : name)
        if (c == '/' || c == ':' || c == ' ' || c == '\\' || c == '*' || c == '?' || c == '"' || c == '<' || c == '>' ||
            c == '|' || (unsigned char)c < 32)
            c = '-';
    // Trailing dots would vanish from a folder name.
    while (!name.empty() && name.back() == '.') name.back() = '-';
    if (!IsPlainFolderName(name)) return {};
    return name;
}

std::string FreeBackupName(const std::string& root, const std::string& name) {
    if (!IsPlainFolderName(name)) return {};
    if (!Exists(root + "\\" + name)) return name;
    if (!Exists(root + "\\" + name + "-")) return name + "-";
    for (int i = 2; i < 100; ++i) {
        const std::string candidate = name + "-" + std::to_string(i);
        if (!Exists(root + "\\" + candidate)) return candidate;
    }
    return {};
}

namespace {

// True when a folder of `folders` (upper case) holds the path (upper case) somewhere below it.
bool BelowAny(const std::string& path, const std::unordered_set<std::string>& folders) {
    for (size_t at = path.rfind('\\'); at != std::string::npos && at > 0; at = path.rfind('\\', at - 1))
        if (folders.count(path.substr(0, at))) return true;
    return false;
}

}  // namespace

backup::Selection SelectionOfChecked(const FindingList& list, const std::string& hostsFile) {
    backup::Selection sel;
    bool hosts = false;
    const base::ListItems& rows = list.Rows();
    // A found folder goes in whole: the rows of what it holds (ticked with it by default) would
    // put every file in twice.
    std::unordered_set<std::string> folders, taken;
    for (int i = 1; i <= rows.Count(); ++i)
        if (rows(i).Checked && rows(i).Text == "Malware Folder") folders.insert(base::UCase(rows(i).SubItems(2)));
    for (int i = 1; i <= rows.Count(); ++i) {
        const base::ListItem& r = rows(i);
        if (!r.Checked) continue;
        if (r.Text == "Malware Folder" || r.Text == "Malware File" || r.Text == "Tracking Cookie") {
            const std::string upper = base::UCase(r.SubItems(2));
            if (BelowAny(upper, folders) || !taken.insert(upper).second) continue;
            sel.paths.push_back(r.SubItems(2));
        } else if (r.Text == "Malware RegKey" || r.Text == "Malware RegValue" || r.Text == "Malware RegData") {
            sel.registryKeys.push_back(r.ToolTipText);
        } else if (r.Text == "Bad Hosts Entry" && !hosts) {
            hosts = true;
            sel.paths.push_back(hostsFile);
        }
    }
    return sel;
}

namespace {

// The folder made under the root, the archive written into it.
void WriteBackupOfChecked(const FindingList& list, BackupView& view, const std::string& root,
                          const std::string& hostsFile, const std::string& name, std::string& folder,
                          bool& folderMade) {
    if (name.empty()) throw base::RuntimeError(base::errBadFileName, "The backup name cannot name a folder");
    if (!Exists(root) && !CreateDirectoryA(root.c_str(), nullptr))
        throw base::RuntimeError(base::errPathNotFound, "The backup folder " + root + " could not be made");
    folder = root + "\\" + name;
    if (!CreateDirectoryA(folder.c_str(), nullptr))
        throw base::RuntimeError(base::errPathFileAccessError, "The folder " + folder + " could not be made");
    folderMade = true;
    view.PumpMessages();
    view.SetHourglass(true);
    backup::WriteBackup(folder, kBackupPassPhrase, SelectionOfChecked(list, hostsFile),
                        [&view] { view.PumpMessages(); });
    // The text a removal of the checked data rows writes into each value: a restore finds it there
    // as the program's own change, no question. Without this file it asks.
    std::string left;
    for (int i = 1; i <= list.Count(); ++i) {
        const base::ListItem& r = list.Rows()(i);
        if (r.Checked && base::UCase(r.Text) == "MALWARE REGDATA")
            left += ResultsRecord({r.ToolTipText, r.SubItems(2), r.SubItems(3)});
    }
    if (!left.empty()) base::Trap("BackupSelectedSpy", [&] { base::WriteText(folder + "\\" + kValuesLeftFile, left); });
    // The values the value and data rows name, where no key row takes their key whole: a restore puts
    // back those and leaves the key's other values as the user has them then.
    std::unordered_set<std::string> wholeKeys;
    for (int i = 1; i <= list.Count(); ++i) {
        const base::ListItem& r = list.Rows()(i);
        if (r.Checked && r.Text == "Malware RegKey") wholeKeys.insert(base::UCase(r.ToolTipText));
    }
    std::string found;
    for (int i = 1; i <= list.Count(); ++i) {
        const base::ListItem& r = list.Rows()(i);
        if (!r.Checked || (r.Text != "Malware RegValue" && r.Text != "Malware RegData")) continue;
        const std::string key = base::UCase(r.ToolTipText);
        if (!wholeKeys.count(key) && !BelowAny(key, wholeKeys)) found += ResultsRecord({r.ToolTipText, r.SubItems(2)});
    }
    if (!found.empty())
        base::Trap("BackupSelectedSpy", [&] { base::WriteText(folder + "\\" + kValuesFoundFile, found); });
}

// The archive is written under a working name in the backup's folder by the ANSI file calls:
// the folder must leave room for that name within MAX_PATH.
constexpr size_t kLongestBackupFolder = MAX_PATH - 1 - std::char_traits<char>::length("\\.partial-4294967295") -
                                        std::char_traits<char>::length(backup::kArchiveName);

// How many characters of `name`, from its start, fit in `bytes` bytes of the program's text: a
// letter may take more than one byte (two for Cyrillic, three for Japanese in UTF-8).
size_t CharactersWithin(const std::string& name, size_t bytes) {
    const std::wstring wide = base::WidePath(name);
    size_t used = 0, count = 0;
    for (size_t i = 0; i < wide.size();) {
        const int units = IS_HIGH_SURROGATE(wide[i]) && i + 1 < wide.size() ? 2 : 1;
        const int n = WideCharToMultiByte(CP_ACP, 0, wide.data() + i, units, nullptr, 0, nullptr, nullptr);
        if (n <= 0 || used + static_cast<size_t>(n) > bytes) break;
        used += static_cast<size_t>(n);
        ++count;
        i += static_cast<size_t>(units);
    }
    return count;
}

// Why the name cannot make a backup folder under the root; "" when it can. The room is counted
// in the name's bytes and told in its characters.
std::string RefusedName(const std::string& root, const std::string& name) {
    if (root.size() + 1 + name.size() <= kLongestBackupFolder) return {};
    const size_t bytes = kLongestBackupFolder > root.size() + 1 ? kLongestBackupFolder - root.size() - 1 : 0;
    const size_t room = CharactersWithin(name, bytes);
    return wiring::GetMessage("1161",
                              "The backup name is too long to make its folder, and nothing was backed up. A name can "
                              "have at most this many characters here:") +
           " " + std::to_string(room) + ".";
}

// " <text>." for a cause that may lack its full stop.
std::string Sentence(const std::string& cause) {
    if (cause.empty()) return {};
    return " " + cause + (cause.back() == '.' ? "" : ".");
}

// The backup made, by the name the backups list shows; a name typed that could not be the folder's
// as it stood (characters or a name the system does not take, a backup of that name already there)
// is said to have been changed.
std::string MadeText(const std::string& typed, const std::string& name) {
    std::string text = wiring::GetMessage("1107", "The backup has been created successfully.") + "\r\n" +
                       wiring::GetMessage("1108", "Its name:") + " " + name;
    if (!typed.empty() && typed != name)
        text += "\r\n" +
                wiring::GetMessage("1109",
                                   "The name typed cannot name a folder as it stands, or a backup "
                                   "has it already, so it was changed:") +
                " \"" + typed + "\"";
    return text;
}

}  // namespace

std::string BackupFailureText(const std::string& cause) {
    return "The backup could not be created. Nothing was removed." + Sentence(cause);
}

std::string RestoreFailureText(const std::string& cause) {
    return "The backup could not be restored." + Sentence(cause);
}

std::optional<std::string> BackupSelectedSpy(const FindingList& list, BackupView& view, const std::string& root,
                                             const std::string& hostsFile) {
    const std::optional<std::string> typed = view.AskBackupName();
    if (!typed) return std::nullopt;
    const std::string name = FreeBackupName(root, BackupNameFrom(*typed, base::Now()));
    // A name too long for its folder is the user's to shorten: refused before anything is made.
    if (const std::string refused = RefusedName(root, name); !refused.empty()) {
        base::Trap("BackupSelectedSpy", [&] { view.ShowMessage(refused); });
        return std::nullopt;
    }
    std::optional<std::string> made;
    std::string folder, cause;
    bool folderMade = false;
    bool refused = false;
    const bool ok = base::Trap("BackupSelectedSpy",
                               [&] {
                                   try {
                                       WriteBackupOfChecked(list, view, root, hostsFile, name, folder, folderMade);
                                   } catch (const base::RuntimeError& e) {
                                       cause = e.description();
                                       // An item the restore could not put back is refused, and the message says why:
                                       // the user's to act on, not an error to log.
                                       refused = BackupRefused(e.number());
                                       if (!refused) throw;
                                       return;
                                   }
                                   made = folder;
                               }) &&
                    !refused;
    base::Trap("BackupSelectedSpy", [&] { view.SetHourglass(false); });
    if (!ok && folderMade) RemoveDirectoryA(folder.c_str());  // empty: the archive was never put in place
    base::Trap("BackupSelectedSpy", [&] { view.ShowMessage(ok ? MadeText(*typed, name) : BackupFailureText(cause)); });
    return made;
}

void FillBackupList(const std::string& root, bool ageOut, int days, const SYSTEMTIME& today,
                    std::vector<BackupRow>& rows) {
    rows.clear();
    WIN32_FIND_DATAA fd;
    base::FindHandle find(FindFirstFileA((root + "\\*").c_str(), &fd));
    if (!find) return;  // no root yet: no backups
    do {
        const std::string name = fd.cFileName;
        if (name == "." || name == ".." || !(fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) continue;
        FILETIME local;
        SYSTEMTIME st;
        FileTimeToLocalFileTime(&fd.ftLastWriteTime, &local);
        FileTimeToSystemTime(&local, &st);
        if (ageOut && DayNumber(today) - DayNumber(st) >= days) {
            DeleteTree(root + "\\" + name);
            continue;
        }
        const bool midnight = st.wHour == 0 && st.wMinute == 0 && st.wSecond == 0;
        rows.push_back({base::ShortDateText(st) + (midnight ? "" : " " + base::TimeText(st)), name});
    } while (FindNextFileA(find.get(), &fd));
}

std::string BackupListString(const std::vector<BackupRow>& rows) {
    std::string s;
    for (const BackupRow& r : rows) s += r.dateText + "|" + r.name + "|";
    return s;
}

void DeleteBackup(const std::string& root, const std::string& name) {
    if (!IsPlainFolderName(name)) throw base::RuntimeError(base::errBadFileName, "Not a backup name: " + name);
    DeleteTree(root + "\\" + name);
}

std::string ReplaceFileQuestion(const std::string& file, const std::vector<std::string>& lost) {
    std::string question = wiring::GetMessage("1192",
                                              "The restore would replace a file that is not the one the backup "
                                              "removed (it was made or changed since):") +
                           "\r\n" + file + "\r\n";
    if (!lost.empty()) {
        question += wiring::GetMessage("1197", "These lines of it would be lost:") + "\r\n";
        for (const std::string& line : lost) question += line + "\r\n";
    }
    return question + wiring::GetMessage("1193", "Replace it? Cancel restores nothing.");
}

std::string ReplaceValueQuestion(const std::string& value) {
    return wiring::GetMessage("1196",
                              "The restore would replace a registry value that is not as the backup took it (it was "
                              "written or changed since):") +
           "\r\n" + value + "\r\n" + wiring::GetMessage("1193", "Replace it? Cancel restores nothing.");
}

std::string DeletedValueQuestion(const std::string& value) {
    return wiring::GetMessage("1198",
                              "The restore would put back a registry value that was deleted since (by you or another "
                              "program):") +
           "\r\n" + value + "\r\n" + wiring::GetMessage("1199", "Put it back? Cancel restores nothing.");
}

namespace {

std::vector<std::string> Words(const std::string& line) {
    std::vector<std::string> words;
    size_t at = 0;
    while ((at = line.find_first_not_of(" \t", at)) != std::string::npos) {
        const size_t end = line.find_first_of(" \t", at);
        words.push_back(line.substr(at, end == std::string::npos ? std::string::npos : end - at));
        at = end == std::string::npos ? line.size() : end;
    }
    return words;
}

// True when every word of `line` after its first is among the words of `source` after its first,
// and the first words are the same (case aside): the line is `source` less some of its names.
bool IsPartOf(const std::vector<std::string>& line, const std::vector<std::string>& source) {
    if (line.empty() || source.empty() || base::UCase(line[0]) != base::UCase(source[0])) return false;
    for (size_t i = 1; i < line.size(); ++i) {
        bool found = false;
        for (size_t j = 1; j < source.size() && !found; ++j) found = base::UCase(line[i]) == base::UCase(source[j]);
        if (!found) return false;
    }
    return true;
}

std::string FileBytes(const std::wstring& path) {
    base::FileHandle h(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
    LARGE_INTEGER size{};
    // A hosts file larger than this is no hosts file the removal wrote: it is asked about.
    if (!h || !GetFileSizeEx(h.get(), &size) || size.QuadPart > (16 << 20))
        throw base::RuntimeError(base::errFileNotFound);
    std::string bytes((size_t)size.QuadPart, '\0');
    DWORD got = 0;
    if (!bytes.empty() && (!ReadFile(h.get(), bytes.data(), (DWORD)bytes.size(), &got, nullptr) || got != bytes.size()))
        throw base::RuntimeError(base::errFileNotFound);
    return bytes;
}

}  // namespace

std::vector<std::string> HostsLinesLost(const std::string& now, const std::string& backedUp) {
    std::vector<std::vector<std::string>> sources;
    for (const std::string& line : base::SplitRawLines(backedUp)) sources.push_back(Words(line));
    std::vector<std::string> lost;
    for (const std::string& line : base::SplitRawLines(now)) {
        const std::vector<std::string> words = Words(line);
        if (words.empty()) continue;
        const bool comment = words[0][0] == '#';
        if (std::none_of(sources.begin(), sources.end(), [&](const std::vector<std::string>& source) {
                return comment ? words == source : IsPartOf(words, source);
            }))
            lost.push_back(line);
    }
    return lost;
}

namespace {

// The records of a file the backup's folder holds beside the archive, each of `fields` fields; none
// when the file is missing, larger than any the program writes, or not whole as the program writes
// it (records of quoted fields, each ended by its line break).
std::optional<std::vector<std::vector<std::string>>> RecordsBeside(const std::string& file, size_t fields) {
    constexpr DWORD kLargest = 64u << 20;
    std::string content;
    WIN32_FILE_ATTRIBUTE_DATA d;
    if (!GetFileAttributesExA(file.c_str(), GetFileExInfoStandard, &d) || d.nFileSizeHigh ||
        d.nFileSizeLow > kLargest || !base::Trap("cmdRestor_Click", [&] { content = base::ReadWhole(file); }))
        return std::nullopt;
    std::string again;
    auto records = ParseResultsRecords(content);
    for (const auto& f : records) {
        if (f.size() != fields) return std::nullopt;
        again += ResultsRecord(f);
    }
    if (again != content) return std::nullopt;
    return records;
}

// The texts the removal of the checked data rows wrote, as the backup's folder records them: one
// record a value, its key, its name and the text each a field of its own. Read once a restore. A
// file that is not whole as the program writes it (a record of three fields, each quoted, each
// ended by its line break), or too large to be one, counts as none: then every value is asked about.
class ValuesLeft {
public:
    explicit ValuesLeft(const std::string& file) {
        auto records = RecordsBeside(file, 3);
        if (!records) return;
        for (auto& f : *records) {
            const std::string key = Key(f[0], f[1]);
            records_[key] = {std::move(f[0]), std::move(f[1]), std::move(f[2])};
        }
    }

    // True when the value holds the text the removal of its data row wrote.
    bool LeftByRemoval(const backup::Entry& value) const {
        const auto it = records_.find(Key(value.path, value.name));
        if (it == records_.end()) return false;
        const Record& r = it->second;
        if (!base::EqualsNoCase(base::WidePath(r.key), value.widePath) ||
            !base::EqualsNoCase(base::WidePath(r.name), value.wideName))
            return false;
        std::string keyPath;
        const HKEY root = RootOfRegistryPath(r.key, keyPath);
        base::RegKey key;
        if (!root || RegOpenKeyExW(root, base::WidePath(keyPath).c_str(), 0, KEY_QUERY_VALUE | KEY_WOW64_64KEY,
                                   key.put()) != ERROR_SUCCESS)
            return false;
        DWORD type = 0, size = 0;
        if (RegQueryValueExW(key.get(), value.wideName.c_str(), nullptr, &type, nullptr, &size) != ERROR_SUCCESS ||
            type != REG_SZ)
            return false;
        std::wstring text(size / sizeof(wchar_t) + 1, L'\0');
        if (RegQueryValueExW(key.get(), value.wideName.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(text.data()),
                             &size) != ERROR_SUCCESS)
            return false;
        text.resize(size / sizeof(wchar_t));
        while (!text.empty() && text.back() == L'\0') text.pop_back();
        return text == base::WidePath(r.text);
    }

private:
    struct Record {
        std::string key, name, text;
    };
    // Key and name apart: "Run" with "a\b" is not "Run\a" with "b".
    static std::string Key(const std::string& key, const std::string& name) {
        return base::UCase(key) + '\0' + base::UCase(name);
    }
    std::unordered_map<std::string, Record> records_;
};

// The values the backup was made for, by key (kValuesFoundFile), read once a restore. A file that is
// not whole as the program writes it (records of two quoted fields, each ended by its line break), or
// too large to be one, counts as none: then every key goes back whole.
class ValuesFound {
public:
    explicit ValuesFound(const std::string& file) {
        if (const auto records = RecordsBeside(file, 2))
            for (const auto& f : *records) keys_[base::UCase(f[0])].insert(base::UCase(f[1]));
    }

    // False for what stays as it is now: a value of such a key that the backup was not made for, and
    // a key below one (the rows named values of the key, not what it holds).
    bool Restores(const backup::Entry& e) const {
        if (keys_.empty()) return true;
        const std::string path = base::UCase(e.path);
        if (e.kind == backup::EntryKind::RegKey) {
            for (size_t at = path.rfind('\\'); at != std::string::npos && at > 0; at = path.rfind('\\', at - 1))
                if (keys_.count(path.substr(0, at))) return false;
            return true;
        }
        const auto it = keys_.find(path);
        return it == keys_.end() || it->second.count(base::UCase(e.name)) != 0;
    }

    // True for a value the backup was made for: its removal took it, so its absence is no question.
    bool Named(const backup::Entry& value) const {
        const auto it = keys_.find(base::UCase(value.path));
        return it != keys_.end() && it->second.count(base::UCase(value.name)) != 0;
    }

private:
    std::unordered_map<std::string, std::unordered_set<std::string>> keys_;
};

}  // namespace

void RestoreBackup(const std::string& root, const std::string& name,
                   const std::function<bool(const std::string& question)>& ask, const std::function<void()>& yield) {
    if (!IsPlainFolderName(name)) throw base::RuntimeError(base::errBadFileName, "Not a backup name: " + name);
    backup::RestoreOptions options;
    // A key there is kept: each of its values that is not as the backup took it is asked about.
    options.replacingRegKey = [](const std::string&) { return true; };
    const std::string hosts = base::UCase(modMain::HostsFilePath());
    std::vector<std::string> lost;  // of the hosts file, for its question
    options.replacingLosesNothing = [&](const std::string& file, const std::wstring& backedUp) {
        lost.clear();
        if (base::UCase(file) != hosts) return false;
        try {
            lost = HostsLinesLost(FileBytes(base::WidePath(file)), FileBytes(L"\\\\?\\" + backedUp));
        } catch (const base::RuntimeError&) {
            return false;
        }
        return lost.empty();
    };
    const ValuesLeft left(root + "\\" + name + "\\" + kValuesLeftFile);
    const ValuesFound found(root + "\\" + name + "\\" + kValuesFoundFile);
    options.restoring = [&](const backup::Entry& e) { return found.Restores(e); };
    if (ask) {
        options.restoringDeletedValue = [&](const backup::Entry& value) {
            return found.Named(value) || ask(DeletedValueQuestion(value.path + "\\" + value.name));
        };
        options.replacingFile = [&](const std::string& file) { return ask(ReplaceFileQuestion(file, lost)); };
        options.replacingValueLosesNothing = [&](const backup::Entry& value) { return left.LeftByRemoval(value); };
        options.replacingValue = [&](const std::string& value) { return ask(ReplaceValueQuestion(value)); };
    }
    // What the restore put back is the program's own change: no guard reports or undoes it.
    options.restored = [](const backup::Entry& e) {
        if (e.kind == backup::EntryKind::File) return wiring::NoteOwnFileChange(e.path);
        if (e.kind == backup::EntryKind::Folder) return;
        std::string keyPath;
        const HKEY root = RootOfRegistryPath(e.path, keyPath);
        if (!root) return;
        if (e.kind == backup::EntryKind::RegKey)
            wiring::NoteOwnKeyChange(root, keyPath);
        else
            wiring::NoteOwnValueChange(root, keyPath, e.name);
    };
    options.yield = yield;
    // What it puts back reaches the guards together once it stands; their checks wait meanwhile,
    // so that none takes the restore's writes for a stranger's.
    const wiring::OwnChanges own;
    backup::Restore(root + "\\" + name, kBackupPassPhrase, options);
}

bool BackupRefused(long number) { return number == backup::errUnsafePath; }

bool RestoreRefused(long number) { return number == backup::errRestoreCancelled || number == backup::errThroughLink; }

}  // namespace results

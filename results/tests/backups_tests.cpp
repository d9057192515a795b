// Backups of checked findings and the backups list: the name rules, the selection, calling a
// backup off, ageing out, deleting, and the whole round trip on the seeded machine.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <map>

#include "base/Clock.h"
#include "base/Handles.h"
#include "base/RuntimeError.h"
#include "base/TextFile.h"
#include "base/testing/Testing.h"
#include "base/testing/seeded/SeededMachine.h"
#include "core/Globals.h"
#include "core/tests/CoreTestSupport.h"
#include "results/Backups.h"
#include "results/RemoveSelected.h"
#include "results/tests/SeededFindings.h"

using results::FindingList;
using testing_support::TempFolder;

namespace {

base::ListItem& AddRow(FindingList& list, const std::string& kind, const std::string& item, const std::string& tip = {},
                       bool checked = true) {
    results::Finding f;
    f.SpyType = "Spy";
    f.spyItem = item;
    f.ItemToolTip = tip;
    f.Checked = checked;
    return list.AddRow(kind, f);
}

struct ScriptedView : results::BackupView {
    std::optional<std::string> answer;
    std::vector<std::string> messages;
    std::optional<std::string> AskBackupName() override { return answer; }
    void ShowMessage(const std::string& t) override { messages.push_back(t); }
};

void SetFolderDate(const std::string& path, const SYSTEMTIME& local) {
    FILETIME lf, ft;
    SystemTimeToFileTime(&local, &lf);
    LocalFileTimeToFileTime(&lf, &ft);
    base::FileHandle h(CreateFileA(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                   OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    ASSERT_TRUE(h);
    ASSERT_TRUE(SetFileTime(h.get(), &ft, &ft, &ft));
}

SYSTEMTIME DaysBefore(const SYSTEMTIME& t, int days, int hour) {
    FILETIME ft;
    SYSTEMTIME d = t;
    d.wHour = d.wMinute = d.wSecond = d.wMilliseconds = 0;
    SystemTimeToFileTime(&d, &ft);
    unsigned long long v = ft.dwLowDateTime | (unsigned long long)ft.dwHighDateTime << 32;
    v -= (unsigned long long)days * 864000000000ull;
    v += (unsigned long long)hour * 36000000000ull;
    ft = {(DWORD)v, (DWORD)(v >> 32)};
    FileTimeToSystemTime(&ft, &d);
    return d;
}

}  // namespace

// The removal of a bad host writes the hosts file anew: the lines it keeps re-spaced, a bad name
// taken off its line. Such a file loses nothing to the backup's copy; a line the user wrote since
// is named.
TEST(Backups, HostsLinesTheRestoreWouldLose) {
    const std::string backedUp =
        "# the system's comment\r\n127.0.0.1\tlocalhost\r\n\r\n"
        "1.2.3.4 ads.bad.example tracker.bad.example good.example\r\n5.6.7.8 only.bad.example\r\n";
    struct Row {
        const char* name;
        std::string now;
        std::vector<std::string> lost;
    };
    const Row rows[] = {
        {"as the backup took it", backedUp, {}},
        {"as the removal left it: re-spaced, a name and a line taken out",
         "# the system's comment\r\n127.0.0.1     localhost\r\n1.2.3.4     good.example\r\n",
         {}},
        {"empty", "", {}},
        {"the user's own line since",
         "127.0.0.1     localhost\r\n10.0.0.9 intranet.example\r\n# my note\r\n",
         {"10.0.0.9 intranet.example", "# my note"}},
        {"a name the user added to a backed-up line", "127.0.0.1 localhost mybox\r\n", {"127.0.0.1 localhost mybox"}},
        {"a name under another address", "5.6.7.8 good.example\r\n", {"5.6.7.8 good.example"}},
    };
    for (const Row& r : rows) EXPECT_EQ(results::HostsLinesLost(r.now, backedUp), r.lost) << r.name;
}

TEST(Backups, NameRules) {
    TempFolder root;
    const SYSTEMTIME t = testing_support::MakeTime(2026, 12, 7, 22, 43, 15);
    const std::string dated = results::BackupNameFrom("", t);
    EXPECT_EQ(dated.find_first_of("/: "), std::string::npos) << dated;
    EXPECT_NE(dated.find('_'), std::string::npos);
    struct Case {
        const char* typed;
        const char* name;
    };
    const Case cases[] = {
        {"my backup", "my-backup"},          {"a/b:c", "a-b-c"}, {"..\\..\\Windows\\x", "..-..-Windows-x"},
        {"C:\\Windows", "C--Windows"},       {"..", ".-"},       {"x.", "x-"},
        {"a*b?c\"d<e>f|g", "a-b-c-d-e-f-g"}, {"...", "..-"}};
    for (const Case& c : cases) EXPECT_EQ(results::BackupNameFrom(c.typed, t), c.name) << c.typed;
    for (const Case& c : cases) EXPECT_TRUE(results::IsPlainFolderName(results::BackupNameFrom(c.typed, t))) << c.typed;

    EXPECT_EQ(results::FreeBackupName(root.path(), "my-backup"), "my-backup");
    CreateDirectoryA((root / "my-backup").c_str(), nullptr);
    EXPECT_EQ(results::FreeBackupName(root.path(), "my-backup"), "my-backup-");
    CreateDirectoryA((root / "my-backup-").c_str(), nullptr);
    EXPECT_EQ(results::FreeBackupName(root.path(), "my-backup"), "my-backup-2") << "an existing backup is never reused";
    EXPECT_EQ(results::FreeBackupName(root.path(), ".."), "");
}

TEST(Backups, SelectionOfCheckedRows) {
    FindingList list;
    AddRow(list, "Malware File", "C:\\a.exe");
    AddRow(list, "Malware File", "C:\\unchecked.exe", "", false);
    AddRow(list, "Malware Folder", "C:\\dir");
    AddRow(list, "Tracking Cookie", "C:\\c.txt");
    AddRow(list, "Malware Process", "C:\\a.exe", "123");
    AddRow(list, "Malware RegValue", "val", "HKEY_CURRENT_USER\\Software\\K");
    AddRow(list, "Malware RegKey", "Software\\K2", "HKEY_LOCAL_MACHINE\\Software\\K2");
    for (int i = 0; i < 3; ++i) AddRow(list, "Bad Hosts Entry", "h" + std::to_string(i));
    const backup::Selection s = results::SelectionOfChecked(list, "C:\\hosts");
    EXPECT_EQ(s.paths, (std::vector<std::string>{"C:\\a.exe", "C:\\dir", "C:\\c.txt", "C:\\hosts"}));
    EXPECT_EQ(s.registryKeys,
              (std::vector<std::string>{"HKEY_CURRENT_USER\\Software\\K", "HKEY_LOCAL_MACHINE\\Software\\K2"}));
}

// A found folder goes into the backup whole, once: the rows of the files it holds, ticked with it,
// add nothing, whichever comes first; a file beside it, in a folder of a like name, still goes in.
TEST(Backups, AFoundFolderAndTheRowsOfItsFilesHoldEachFileOnce) {
    FindingList list;
    AddRow(list, "Malware File", "C:\\found\\sub\\early.exe");
    AddRow(list, "Malware Folder", "C:\\found");
    AddRow(list, "Malware File", "C:\\found\\a.exe");
    AddRow(list, "Malware Folder", "C:\\FOUND\\sub");
    AddRow(list, "Malware File", "C:\\found2\\b.exe");
    AddRow(list, "Malware File", "C:\\found2\\b.exe");
    AddRow(list, "Malware File", "C:\\other\\found\\c.exe");
    AddRow(list, "Malware Folder", "C:\\unticked", "", false);
    AddRow(list, "Malware File", "C:\\unticked\\d.exe");
    EXPECT_EQ(
        results::SelectionOfChecked(list, "C:\\hosts").paths,
        (std::vector<std::string>{"C:\\found", "C:\\found2\\b.exe", "C:\\other\\found\\c.exe", "C:\\unticked\\d.exe"}));

    // Through the backup itself: each file of the folder is in the archive once.
    testing_support::ScopedProgramFolder pf;
    TempFolder root, data;
    const std::string found = data / "found";
    CreateDirectoryA(found.c_str(), nullptr);
    CreateDirectoryA((found + "\\sub").c_str(), nullptr);
    base::WriteText(found + "\\a.exe", std::string(4096, 'a'));
    base::WriteText(found + "\\sub\\b.exe", std::string(4096, 'b'));
    FindingList scanned;
    AddRow(scanned, "Malware Folder", found);
    AddRow(scanned, "Malware File", found + "\\a.exe");
    AddRow(scanned, "Malware File", found + "\\sub\\b.exe");
    ScriptedView view;
    view.answer = "once";
    const auto made = results::BackupSelectedSpy(scanned, view, root.path(), "C:\\hosts");
    ASSERT_TRUE(made);
    std::map<std::string, int> files;
    for (const backup::Entry& e : backup::ReadEntries(*made, results::kBackupPassPhrase))
        if (e.kind == backup::EntryKind::File) ++files[e.path];
    EXPECT_EQ(files, (std::map<std::string, int>{{found + "\\a.exe", 1}, {found + "\\sub\\b.exe", 1}}));
}

// A backup of a large found folder lets the window answer as it goes: between every block of
// data, not once before the whole archive is written.
TEST(Backups, TheWindowAnswersBetweenTheBlocksOfALargeBackup) {
    testing_support::ScopedProgramFolder pf;
    TempFolder root, data;
    const std::string found = data / "found";
    CreateDirectoryA(found.c_str(), nullptr);
    constexpr int kFiles = 3;
    for (int i = 0; i < kFiles; ++i)
        base::WriteText(found + "\\part" + std::to_string(i) + ".bin", std::string(5 << 19, char('a' + i)));  // 2.5 MiB
    FindingList list;
    AddRow(list, "Malware Folder", found);
    struct CountingView : ScriptedView {
        int pumps = 0;
        void PumpMessages() override { ++pumps; }
    } view;
    view.answer = "large";
    ASSERT_TRUE(results::BackupSelectedSpy(list, view, root.path(), "C:\\hosts"));
    // Three blocks of data a file, and an entry each.
    EXPECT_GE(view.pumps, kFiles * 3) << "the window waited for the whole archive";
}

TEST(Backups, CalledOffOrFailedLeavesNothingAndSaysSo) {
    testing_support::ScopedProgramFolder pf;
    TempFolder root, data;
    FindingList list;
    base::WriteText(data / "a.exe", "a");
    AddRow(list, "Malware File", data / "a.exe");
    ScriptedView view;
    EXPECT_FALSE(results::BackupSelectedSpy(list, view, root.path(), "C:\\hosts"));
    EXPECT_TRUE(view.messages.empty()) << "cancel makes no backup";
    std::vector<results::BackupRow> rows;
    results::FillBackupList(root.path(), false, 10, base::Now(), rows);
    EXPECT_TRUE(rows.empty());

    base::FileHandle hold(CreateFileA((data / "a.exe").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
    view.answer = "locked";
    EXPECT_FALSE(results::BackupSelectedSpy(list, view, root.path(), "C:\\hosts"));
    ASSERT_EQ(view.messages.size(), 1u);
    // The item that failed is named: its row is the one to untick.
    EXPECT_EQ(view.messages[0], "The backup could not be created. Nothing was removed. The file " + data / "a.exe" +
                                    " could not be read for the backup.");
    EXPECT_FALSE(base::FolderExists(root / "locked"));
    EXPECT_NE(core_test::ErrorLogText().find("Method: BackupSelectedSpy"), std::string::npos);
    hold = base::FileHandle();

    view.answer = "";
    const auto made = results::BackupSelectedSpy(list, view, root.path(), "C:\\hosts");
    ASSERT_TRUE(made);
    // Named from the date and time: the box names it.
    const std::string madeName = made->substr(made->rfind('\\') + 1);
    EXPECT_EQ(view.messages.back(), "The backup has been created successfully.\r\nIts name: " + madeName);
    EXPECT_TRUE(base::FileExists(*made + "\\backup.cva"));
}

// An item the restore could not put back by its path is refused: the user is told which, nothing
// is made, and a refusal is no fault for the error log (a file that cannot be read is).
TEST(Backups, AnItemARestoreCouldNotPutBackIsRefusedToldAndNotLogged) {
    testing_support::ScopedProgramFolder pf;
    TempFolder root;
    FindingList list;
    AddRow(list, "Malware File", "relative\\a.exe");
    ScriptedView view;
    view.answer = "refused";
    EXPECT_FALSE(results::BackupSelectedSpy(list, view, root.path(), "C:\\hosts"));
    ASSERT_EQ(view.messages.size(), 1u);
    EXPECT_EQ(view.messages[0],
              "The backup could not be created. Nothing was removed. The item relative\\a.exe has "
              "no path a restore could put it back by.");
    EXPECT_FALSE(base::FolderExists(root / "refused"));
    EXPECT_EQ(core_test::ErrorLogText().find("BackupSelectedSpy"), std::string::npos) << core_test::ErrorLogText();
}

// The backup's folder and the archive's working name in it stay within MAX_PATH: a name that
// fits makes a backup, one longer is refused before anything is made, saying why and logging
// nothing; the free-name suffix counts.
TEST(Backups, ANameTooLongForItsFolderIsRefusedBeforeAnythingIsMade) {
    testing_support::ScopedProgramFolder pf;
    TempFolder root, data;
    FindingList list;
    base::WriteText(data / "a.exe", "a");
    AddRow(list, "Malware File", data / "a.exe");
    // The longest folder: MAX_PATH less the NUL and "\backup.cva.partial-" with ten digits.
    const size_t longest = MAX_PATH - 1 - 30 - root.path().size() - 1;
    struct Case {
        size_t length;
        bool made;
    };
    const Case cases[] = {{longest, true}, {longest, false}, {longest + 1, false}, {240, false}};
    for (const Case& c : cases) {
        ScriptedView view;
        view.answer = std::string(c.length, 'n');
        const auto made = results::BackupSelectedSpy(list, view, root.path(), "C:\\hosts");
        EXPECT_EQ(made.has_value(), c.made) << c.length;
        ASSERT_EQ(view.messages.size(), 1u);
        if (c.made) {
            EXPECT_EQ(view.messages[0],
                      "The backup has been created successfully.\r\nIts name: " + std::string(c.length, 'n'));
        } else {
            EXPECT_EQ(view.messages[0],
                      "The backup name is too long to make its folder, and nothing was backed up. A name can have at "
                      "most this many characters here: " +
                          std::to_string(longest) + ".")
                << c.length;
        }
    }
    std::vector<results::BackupRow> rows;
    results::FillBackupList(root.path(), false, 10, base::Now(), rows);
    EXPECT_EQ(rows.size(), 1u) << "the second of the same name would need \"-\"";
    EXPECT_EQ(core_test::ErrorLogText().find("BackupSelectedSpy"), std::string::npos);
}

TEST(Backups, ListAgesOutAndDeletes) {
    TempFolder root;
    const SYSTEMTIME today = base::Now();
    for (const char* n : {"nine", "ten", "old"}) CreateDirectoryA((root / n).c_str(), nullptr);
    CreateDirectoryA((root / "ten\\sub").c_str(), nullptr);
    base::WriteText(root / "ten\\sub\\f.txt", "x");
    SetFileAttributesA((root / "ten\\sub\\f.txt").c_str(), FILE_ATTRIBUTE_READONLY);
    base::WriteText(root / "stray.txt", "not a backup");
    SetFolderDate(root / "nine", DaysBefore(today, 9, 0));
    SetFolderDate(root / "ten", DaysBefore(today, 10, 23));
    SetFolderDate(root / "old", DaysBefore(today, 400, 12));
    SetFolderDate(root / "stray.txt", DaysBefore(today, 400, 12));

    std::vector<results::BackupRow> rows;
    results::FillBackupList(root.path(), false, 10, today, rows);
    EXPECT_EQ(rows.size(), 3u) << "the stray file is not a backup";
    results::FillBackupList(root.path(), true, 10, today, rows);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].name, "nine");
    EXPECT_FALSE(base::FolderExists(root / "ten"));
    EXPECT_TRUE(base::FileExists(root / "stray.txt"));
    EXPECT_EQ(results::BackupListString(rows), rows[0].dateText + "|nine|");

    long e = 0;
    try {
        results::DeleteBackup(root.path(), "..\\" + std::string("x"));
    } catch (const base::RuntimeError& err) {
        e = err.number();
    }
    EXPECT_EQ(e, base::errBadFileName);
    results::DeleteBackup(root.path(), "nine");
    results::FillBackupList(root.path(), false, 10, today, rows);
    EXPECT_TRUE(rows.empty());
    EXPECT_EQ(results::BackupListString(rows), "");
}

namespace {

struct FileStat {
    DWORD attributes;
    unsigned long long created, written;
    std::string bytes;
    bool operator==(const FileStat&) const = default;
};

void Snapshot(const std::string& path, std::map<std::string, FileStat>& out) {
    WIN32_FILE_ATTRIBUTE_DATA d{};
    if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &d)) return;
    auto ft = [](const FILETIME& f) { return f.dwLowDateTime | (unsigned long long)f.dwHighDateTime << 32; };
    FileStat s{d.dwFileAttributes, ft(d.ftCreationTime), ft(d.ftLastWriteTime), {}};
    if (d.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        s.written = 0;  // a folder's times change with what is put back into it
        WIN32_FIND_DATAA fd;
        base::FindHandle f(FindFirstFileA((path + "\\*").c_str(), &fd));
        if (f) do {
                const std::string n = fd.cFileName;
                if (n != "." && n != "..") Snapshot(path + "\\" + n, out);
            } while (FindNextFileA(f.get(), &fd));
    } else {
        s.bytes = base::ReadWhole(path);
    }
    out[path] = s;
}

std::map<std::string, std::pair<DWORD, std::string>> DumpKey(HKEY root, const std::string& path,
                                                             const std::string& prefix) {
    std::map<std::string, std::pair<DWORD, std::string>> out;
    base::RegKey k;
    if (RegOpenKeyExA(root, path.c_str(), 0, KEY_READ, k.put()) != 0) return out;
    out[prefix + "\\"] = {0, "key"};
    for (DWORD i = 0;; ++i) {
        char name[1024];
        DWORD nl = sizeof name, type = 0, dl = 0;
        if (RegEnumValueA(k.get(), i, name, &nl, nullptr, &type, nullptr, &dl) != 0) break;
        std::string data(dl, '\0');
        nl = sizeof name;
        RegEnumValueA(k.get(), i, name, &nl, nullptr, &type, (BYTE*)data.data(), &dl);
        out[prefix + "|" + name] = {type, data};
    }
    for (DWORD i = 0;; ++i) {
        char name[1024];
        DWORD nl = sizeof name;
        if (RegEnumKeyExA(k.get(), i, name, &nl, nullptr, nullptr, nullptr, nullptr) != 0) break;
        for (auto& [n, v] : DumpKey(root, path + "\\" + name, prefix + "\\" + name)) out[n] = v;
    }
    return out;
}

std::string LongName(const std::string& path) {
    char buf[1024];
    const DWORD n = GetLongPathNameA(path.c_str(), buf, sizeof buf);
    return n > 0 && n < sizeof buf ? std::string(buf, n) : "(missing) " + path;
}

HKEY Root(const std::string& full, std::string& rest) { return results::RootOfRegistryPath(full, rest); }

}  // namespace

TEST(Backups, SeededRoundTripBackUpRemoveRestore) {
    testing_support::ScopedProgramFolder pf;
    core_test::ScopedSettingsRoot settings;
    results::SetRegEditRunner([](const std::string&) { return true; });
    gb_removalFailed = false;
    gb_autoRemove = true;
    testing_support::SeededMachine machine;
    FindingList list;
    resultstest::AddSeededFindings(machine, list, false);
    const std::string hosts = machine.Folders().hostsFile;
    const backup::Selection sel = results::SelectionOfChecked(list, hosts);
    ASSERT_FALSE(sel.paths.empty());
    ASSERT_FALSE(sel.registryKeys.empty());
    std::map<std::string, FileStat> filesBefore;
    std::vector<std::string> longNames;
    for (const auto& p : sel.paths) {
        Snapshot(p, filesBefore);
        longNames.push_back(LongName(p));
    }
    std::map<std::string, std::pair<DWORD, std::string>> regBefore;
    for (const auto& k : sel.registryKeys) {
        std::string rest;
        const HKEY root = Root(k, rest);
        for (auto& [n, v] : DumpKey(root, rest, k)) regBefore[n] = v;
    }
    const std::string hostsBefore = base::ReadWhole(hosts);

    TempFolder backupRoot;
    ScriptedView view;
    view.answer = "before removal";
    const auto made = results::BackupSelectedSpy(list, view, backupRoot.path(), hosts);
    ASSERT_TRUE(made) << (view.messages.empty() ? "" : view.messages.back());

    results::RemovalView quiet;
    results::RemoveSelectedSpy(list, quiet);
    for (const auto& p : sel.paths)
        if (p != hosts) {
            EXPECT_FALSE(base::FileExists(p) || base::FolderExists(p)) << "still there: " << p;
        }
    EXPECT_NE(base::ReadWhole(hosts), hostsBefore);

    std::vector<results::BackupRow> rows;
    results::FillBackupList(backupRoot.path(), false, 10, base::Now(), rows);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].name, "before-removal");
    // Nothing changed since but what the removal did (the hosts file written anew, data values
    // rewritten): the restore asks nothing.
    std::vector<std::string> asked;
    results::RestoreBackup(backupRoot.path(), rows[0].name, [&](const std::string& question) {
        asked.push_back(question);
        return true;
    });
    EXPECT_EQ(asked, std::vector<std::string>{});

    std::map<std::string, FileStat> filesAfter;
    for (size_t i = 0; i < sel.paths.size(); ++i) {
        Snapshot(sel.paths[i], filesAfter);
        // Back under its own name, not as a new folder named by the short form.
        EXPECT_EQ(LongName(sel.paths[i]), longNames[i]);
    }
    EXPECT_EQ(filesAfter.size(), filesBefore.size());
    for (const auto& [p, s] : filesBefore) {
        auto it = filesAfter.find(p);
        ASSERT_NE(it, filesAfter.end()) << p;
        EXPECT_EQ(it->second, s) << p;
    }
    std::map<std::string, std::pair<DWORD, std::string>> regAfter;
    for (const auto& k : sel.registryKeys) {
        std::string rest;
        const HKEY root = Root(k, rest);
        for (auto& [n, v] : DumpKey(root, rest, k)) regAfter[n] = v;
    }
    EXPECT_EQ(regAfter, regBefore);
    EXPECT_EQ(base::ReadWhole(hosts), hostsBefore);
    results::SetRegEditRunner({});
    gb_autoRemove = false;
}

namespace {

struct ScratchRun {
    std::string path = "Software\\CorvaneTests\\" + testing_support::UniqueName("run");
    ~ScratchRun() { RegDeleteTreeA(HKEY_CURRENT_USER, path.c_str()); }
    std::string full() const { return "HKEY_CURRENT_USER\\" + path; }
};

void PutText(const std::string& key, const std::string& name, const std::string& text) {
    base::RegKey k;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, k.put(), nullptr),
              0);
    ASSERT_EQ(RegSetValueExA(k.get(), name.c_str(), 0, REG_SZ, (const BYTE*)text.c_str(), (DWORD)text.size() + 1), 0);
}

std::string TextOf(const std::string& key, const std::string& name) {
    char buf[512] = {};
    DWORD size = sizeof buf - 1;
    return RegGetValueA(HKEY_CURRENT_USER, key.c_str(), name.c_str(), RRF_RT_REG_SZ, nullptr, buf, &size) == 0
               ? std::string(buf)
               : "(missing)";
}

}  // namespace

// The record of the texts a removal wrote keeps a value's key and name apart: the user's value
// "a\b" of a Run key is not the value "b" of its subkey "a", and is asked about. A record that is
// missing, cut short or not the program's makes the restore ask; the record is read once.
TEST(Backups, TheTextARemovalLeftIsKnownByItsKeyAndNameApart) {
    testing_support::ScopedProgramFolder pf;
    TempFolder root;
    ScratchRun run;
    const std::string sub = run.path + "\\a";
    PutText(run.path, "a\\b", "C:\\Program Files\\Mine\\mine.exe");
    PutText(sub, "b", "C:\\bad\\bad.exe");
    PutText(run.path, "c", "C:\\bad\\c.exe");
    FindingList list;
    results::Finding data;
    data.SpyType = "Spy";
    data.spyItem = "b";
    data.ItemReplace = "";
    data.ItemToolTip = run.full() + "\\a";
    data.Checked = true;
    list.AddRow("Malware RegData", data);
    data.spyItem = "c";
    data.ItemToolTip = run.full();
    list.AddRow("Malware RegData", data);
    ScriptedView view;
    view.answer = "data";
    const auto made = results::BackupSelectedSpy(list, view, root.path(), "C:\\hosts");
    ASSERT_TRUE(made);
    const std::string record = *made + "\\" + results::kValuesLeftFile;
    const std::string written = base::ReadWhole(record);
    // As an earlier build's backup, which named no values: the keys go back whole, and the user's
    // "a\b" is asked about.
    ASSERT_TRUE(DeleteFileA((*made + "\\" + results::kValuesFoundFile).c_str()));
    const std::string name = made->substr(made->find_last_of('\\') + 1);
    struct Row {
        const char* what;
        std::string record;  // the file's bytes; "(none)" for no file
        std::vector<std::string> asked;
    };
    // "<key>\\<name>" reads the same for both values: the user's and the data row's.
    const std::string ab = run.full() + "\\a\\b", c = run.full() + "\\c";
    const Row rows[] = {
        {"the record as the backup wrote it", written, {ab}},
        {"no record", "(none)", {ab, ab, c}},
        {"a record cut short", written.substr(0, written.size() - 3), {ab, ab, c}},
        {"a record with a field too many", written + "\"" + run.full() + "\",\"a\\b\",\"\",\"x\"\r\n", {ab, ab, c}},
        {"a record of the subkey's value alone", "\"" + run.full() + "\\a\",\"b\",\"\"\r\n", {ab, c}},
    };
    for (const Row& r : rows) {
        // After the removal: the data rows' values hold the text it wrote; the user changed "a\b".
        PutText(sub, "b", "");
        PutText(run.path, "c", "");
        PutText(run.path, "a\\b", "C:\\Program Files\\Mine\\newer.exe");
        DeleteFileA(record.c_str());
        if (r.record != "(none)") base::WriteText(record, r.record);
        std::vector<std::string> asked;
        results::RestoreBackup(root.path(), name, [&](const std::string& question) {
            const size_t from = question.find("\r\n") + 2;
            asked.push_back(question.substr(from, question.find("\r\n", from) - from));
            // The record is read once, before the first question.
            DeleteFileA(record.c_str());
            return true;
        });
        std::sort(asked.begin(), asked.end());
        EXPECT_EQ(asked, r.asked) << r.what;
        EXPECT_EQ(TextOf(run.path, "a\\b"), "C:\\Program Files\\Mine\\mine.exe") << r.what;
        EXPECT_EQ(TextOf(sub, "b"), "C:\\bad\\bad.exe") << r.what;
        EXPECT_EQ(TextOf(run.path, "c"), "C:\\bad\\c.exe") << r.what;
    }
}

namespace {

bool Absent(const std::string& key, const std::string& name) {
    base::RegKey k;
    return RegOpenKeyExA(HKEY_CURRENT_USER, key.c_str(), 0, KEY_QUERY_VALUE, k.put()) != 0 ||
           RegQueryValueExA(k.get(), name.c_str(), nullptr, nullptr, nullptr, nullptr) != 0;
}

}  // namespace

// A value row's backup holds its whole key, and its restore puts back that value alone: the other
// values of the key stay as the user has them now, deleted, changed or added, and a subkey stays as it
// is, nothing asked. A backup that names no values (an earlier build's) puts the whole key back and
// asks about every value that is not as it took it, a value deleted since included; Cancel to one
// changes nothing.
TEST(Backups, AValueRowPutsBackItsValueAloneAndLeavesTheOthersOfItsKeyAsTheyAreNow) {
    testing_support::ScopedProgramFolder pf;
    core_test::ScopedSettingsRoot settings;
    results::SetRegEditRunner([](const std::string&) { return true; });
    gb_autoRemove = true;
    TempFolder root;
    ScratchRun run;
    const std::string sub = run.path + "\\sub";
    struct Case {
        const char* what;
        bool earlierBuild;  // the backup names no values
        bool answer;
        std::vector<std::string> asked;
        // What the key holds afterwards: the finding, the user's deleted, changed and added values, the
        // subkey's value.
        std::string bad, deleted, changed, added, below;
    };
    const std::string k = run.full();
    const Case cases[] = {
        {"a backup naming its value",
         false,
         true,
         {},
         "C:\\bad\\bad.exe",
         "(missing)",
         "C:\\mine\\newer.exe",
         "C:\\mine\\added.exe",
         "C:\\mine\\below-newer.exe"},
        {"an earlier build's backup, answered OK",
         true,
         true,
         {k + "\\bad", k + "\\changed", k + "\\deleted", k + "\\sub\\below"},
         "C:\\bad\\bad.exe",
         "C:\\mine\\deleted.exe",
         "C:\\mine\\changed.exe",
         "C:\\mine\\added.exe",
         "C:\\mine\\below.exe"},
        {"an earlier build's backup, answered Cancel",
         true,
         false,
         {k + "\\bad"},
         "(missing)",
         "(missing)",
         "C:\\mine\\newer.exe",
         "C:\\mine\\added.exe",
         "C:\\mine\\below-newer.exe"},
    };
    for (const Case& c : cases) {
        RegDeleteTreeA(HKEY_CURRENT_USER, run.path.c_str());
        PutText(run.path, "bad", "C:\\bad\\bad.exe");
        PutText(run.path, "deleted", "C:\\mine\\deleted.exe");
        PutText(run.path, "changed", "C:\\mine\\changed.exe");
        PutText(sub, "below", "C:\\mine\\below.exe");
        FindingList list;
        AddRow(list, "Malware RegValue", "bad", run.full());
        ScriptedView view;
        view.answer = "value";
        const auto made = results::BackupSelectedSpy(list, view, root.path(), "C:\\hosts");
        ASSERT_TRUE(made) << c.what;
        if (c.earlierBuild) {
            ASSERT_TRUE(DeleteFileA((*made + "\\" + results::kValuesFoundFile).c_str()));
        }
        results::RemovalView quiet;
        results::RemoveSelectedSpy(list, quiet);
        ASSERT_TRUE(Absent(run.path, "bad")) << c.what;
        // The user's own changes since.
        base::RegKey key;
        ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, run.path.c_str(), 0, KEY_SET_VALUE, key.put()), 0);
        ASSERT_EQ(RegDeleteValueA(key.get(), "deleted"), 0);
        PutText(run.path, "changed", "C:\\mine\\newer.exe");
        PutText(run.path, "added", "C:\\mine\\added.exe");
        PutText(sub, "below", "C:\\mine\\below-newer.exe");

        std::vector<std::string> asked;
        try {
            results::RestoreBackup(root.path(), made->substr(made->find_last_of('\\') + 1),
                                   [&](const std::string& question) {
                                       const size_t from = question.find("\r\n") + 2;
                                       asked.push_back(question.substr(from, question.find("\r\n", from) - from));
                                       return c.answer;
                                   });
            EXPECT_TRUE(c.answer) << c.what << ": restored after Cancel";
        } catch (const base::RuntimeError& e) {
            EXPECT_FALSE(c.answer) << c.what << ": " << e.description();
            EXPECT_EQ(e.number(), backup::errRestoreCancelled) << c.what;
        }
        std::sort(asked.begin(), asked.end());
        EXPECT_EQ(asked, c.asked) << c.what;
        EXPECT_EQ(TextOf(run.path, "bad"), c.bad) << c.what;
        EXPECT_EQ(TextOf(run.path, "deleted"), c.deleted) << c.what;
        EXPECT_EQ(TextOf(run.path, "changed"), c.changed) << c.what;
        EXPECT_EQ(TextOf(run.path, "added"), c.added) << c.what;
        EXPECT_EQ(TextOf(sub, "below"), c.below) << c.what;
    }
    results::SetRegEditRunner({});
    gb_autoRemove = false;
}

// Removal of checked findings against the real registry (scratch keys), files in a temporary
// folder, started helper processes, the registry editor under Wine, and the seeded machine.
#include <gtest/gtest.h>
#include <windows.h>
// after windows.h
#include <tlhelp32.h>

#include <algorithm>
#include <functional>
#include <optional>

#include "base/Handles.h"
#include "base/OsVersion.h"
#include "base/ProgramText.h"
#include "base/Text.h"
#include "base/TextFile.h"
#include "base/bench/ModuleImage.h"
#include "base/testing/Testing.h"
#include "base/testing/seeded/SeededMachine.h"
#include "core/Globals.h"
#include "core/IniFiles.h"
#include "core/REG32.h"
#include "core/RegistryModule.h"
#include "core/Removal.h"
#include "core/SpecialFolders.h"
#include "core/Statistics.h"
#include "core/tests/CoreTestSupport.h"
#include "definitions/StringCipher.h"
#include "results/FindingList.h"
#include "results/KeepList.h"
#include "results/RemoveSelected.h"
#include "results/tests/SeededFindings.h"

using core_test::KeyExists;
using core_test::ScratchKey;
using results::FindingList;

namespace {

base::ListItem& AddRow(FindingList& list, const std::string& kind, const std::string& spy, const std::string& item,
                       const std::string& tip = {}, bool checked = true, const std::string& replace = {}) {
    results::Finding f;
    f.SpyType = spy;
    f.spyItem = item;
    f.ItemToolTip = tip;
    f.ItemReplace = replace;
    f.Checked = checked;
    return list.AddRow(kind, f);
}

struct RecordingView : results::RemovalView {
    std::vector<long> progress;
    std::vector<std::string> warnings;
    void ShowProgress(long p) override { progress.push_back(p); }
    void WarnNotRemoved(const std::string& t) override { warnings.push_back(t); }
};

// The registry editor stands in: records the command and does what the script asks with the
// registry API (key deletions only, as the script holds nothing else).
struct ScriptRunner {
    std::vector<std::string> commands, scripts;
    ScriptRunner() {
        results::SetRegEditRunner([this](const std::string& cmd) {
            commands.push_back(cmd);
            const size_t q = cmd.find('"');
            const std::string path = cmd.substr(q + 1, cmd.rfind('"') - q - 1);
            scripts.push_back(base::ReadWhole(path));
            for (const std::string& line : base::SplitLines(scripts.back())) {
                if (line.rfind("[-", 0) != 0) continue;
                std::string keyPath;
                HKEY root = results::RootOfRegistryPath(line.substr(2, line.size() - 3), keyPath);
                if (root) RegistryModule::DeleteKey(root, keyPath);
            }
            return true;
        });
    }
    ~ScriptRunner() { results::SetRegEditRunner({}); }
};

struct Globals {
    core_test::ScopedSettingsRoot settings;
    Globals() { gb_removalFailed = gb_autoRemove = false; }
    ~Globals() { gb_removalFailed = gb_autoRemove = false; }
};

const std::string kHkcu = "HKEY_CURRENT_USER\\";

}  // namespace

TEST(Removal, EveryKindOnlyWhatIsChecked) {
    testing_support::ScopedProgramFolder pf;
    testing_support::TempFolder tmp;
    Globals g;
    ScriptRunner editor;
    ScratchKey key;
    const std::string k1 = key / "Spy1", k2 = key / "Kept", vk = key / "Values";
    core_test::SetString(HKEY_CURRENT_USER, k1 + "\\Sub", "v", "x");
    core_test::SetString(HKEY_CURRENT_USER, k2, "v", "x");
    core_test::SetString(HKEY_CURRENT_USER, vk, "bad", "x");
    core_test::SetString(HKEY_CURRENT_USER, vk, "Start Page", "http://bad.example");
    const std::string f1 = tmp / "spy.exe", f2 = tmp / "kept.exe", cookie = tmp / "user@ads.txt",
                      folder = tmp / "SpyDir";
    for (const auto& f : {f1, f2, cookie}) base::WriteText(f, "x");
    CreateDirectoryA(folder.c_str(), nullptr);
    base::WriteText(folder + "\\inner.dat", "x");
    const std::string exe = tmp / "spyproc.exe";
    ASSERT_TRUE(CopyFileA(core_test::HelperExe().c_str(), exe.c_str(), FALSE));
    core_test::RunningHelper proc(exe);

    FindingList list;
    AddRow(list, "Malware File", "Spy", f1);
    AddRow(list, "Malware File", "Spy", f2, "", false);
    AddRow(list, "Tracking Cookie", "Ads", cookie);
    AddRow(list, "Malware Folder", "Spy", folder);
    AddRow(list, "Malware RegKey", "Spy", k1, kHkcu + k1);
    AddRow(list, "Malware RegKey", "Spy", k2, kHkcu + k2, false);
    AddRow(list, "Malware RegValue", "Spy", "bad", kHkcu + vk);
    AddRow(list, "Malware RegData", "Spy", "Start Page", kHkcu + vk, true, "about:blank");
    AddRow(list, "Malware Process", "Spy", exe, std::to_string(proc.pid()));
    AddRow(list, "Something Else", "Spy", f2);

    RecordingView view;
    const long before = modMain::getNumberOfObjectsRemoved();
    results::RemoveSelectedSpy(list, view);

    ASSERT_EQ(list.Count(), 3);  // the two unchecked rows and the unknown kind
    EXPECT_EQ(list.Rows()(1).SubItems(2), f2);
    EXPECT_EQ(list.Rows()(2).ToolTipText, kHkcu + k2);
    EXPECT_EQ(list.Rows()(3).Text, "Something Else");
    EXPECT_FALSE(base::FileExists(f1));
    EXPECT_TRUE(base::FileExists(f2));
    EXPECT_FALSE(base::FileExists(cookie));
    EXPECT_FALSE(base::FolderExists(folder));
    EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, k1));
    EXPECT_TRUE(KeyExists(HKEY_CURRENT_USER, k2));
    EXPECT_FALSE(REG32::RegGetString(HKEY_CURRENT_USER, vk, "bad").has_value());
    EXPECT_EQ(REG32::RegGetString(HKEY_CURRENT_USER, vk, "Start Page").value_or(""), "about:blank");
    EXPECT_TRUE(proc.WaitEnded(5000));
    EXPECT_EQ(gb_totalSpywareFound, 10);
    EXPECT_EQ(gb_totalSpyFilesRemoved, 1);
    EXPECT_EQ(gb_totalSpyCookiesRemoved, 1);
    EXPECT_EQ(gb_totalSpyFoldersRemoved, 1);
    EXPECT_EQ(gb_totalSpyRegistryKeysRemoved, 3);
    EXPECT_EQ(gb_totalSpyMemProcessRemoved, 1);
    EXPECT_FALSE(gb_removalFailed);
    EXPECT_TRUE(view.warnings.empty());
    EXPECT_EQ(modMain::getNumberOfObjectsRemoved(), before + 7);
    // The script named the checked key that existed, not the unchecked one, and was deleted.
    ASSERT_EQ(editor.scripts.size(), 1u);
    EXPECT_EQ(editor.scripts[0], "REGEDIT4\r\n\r\n[-" + kHkcu + k1 + "]\r\n\r\n");
    EXPECT_NE(editor.commands[0].find("\\regedit.exe /s \""), std::string::npos);
    const std::string scriptPath = editor.commands[0].substr(editor.commands[0].find('"') + 1);
    EXPECT_FALSE(base::FileExists(scriptPath.substr(0, scriptPath.size() - 1)));
    // Progress: one step a visit, never past the total.
    ASSERT_FALSE(view.progress.empty());
    EXPECT_EQ(view.progress.front(), 1);
    EXPECT_LE(view.progress.back(), 10);
}

// What the user keeps stays, by whatever name a row gives it (a results file of an older program
// may list a kept file by its short name, ticked; one saved before the user kept a row lists it
// as it was): its row stays, unticked, and nothing failed. A
// file listed by two of its names is one file removed.
TEST(Removal, AKeptItemStaysByWhateverNameItsRowGivesIt) {
    testing_support::ScopedProgramFolder pf;
    testing_support::TempFolder tmp;
    Globals g;
    ScriptRunner editor;
    modEncryption::LoadEncryption();
    const std::string folder = tmp / "A folder with a long name";
    const std::string keptFolder = tmp / "A kept folder with a long name";
    for (const auto& f : {folder, keptFolder}) ASSERT_TRUE(CreateDirectoryA(f.c_str(), nullptr)) << f;
    const std::string kept = folder + "\\a kept program.exe", other = folder + "\\another program.exe";
    for (const auto& f : {kept, other, keptFolder + "\\inner.dat"}) base::WriteText(f, "x");
    // Rows of every other kind, kept too (a results file saved before the user kept them).
    ScratchKey key;
    core_test::SetString(HKEY_CURRENT_USER, key / "Kept", "v", "x");
    const std::string exe = tmp / "kept.exe";
    ASSERT_TRUE(CopyFileA(core_test::HelperExe().c_str(), exe.c_str(), FALSE));
    core_test::RunningHelper keptProcess(exe);
    results::RewriteKeepList(pf / results::kIgnoreListFile, {{"Malware File", kept, "Spy"},
                                                             {"Malware Folder", keptFolder, "Spy"},
                                                             {"Malware Process", exe, "Spy"},
                                                             {"Malware RegKey", key / "Kept", "Spy"},
                                                             {"Malware RegValue", "v", "Spy"},
                                                             {"Malware RegData", "v", "Spy"},
                                                             {"Bad Hosts Entry", "kept.example", "127.0.0.1"}});
    results::RemovalActions actions = results::DefaultRemovalActions();
    std::vector<std::string> hostsAsked;
    actions.deleteHostsEntry = [&](const std::string& host, const std::string&) {
        hostsAsked.push_back(host);
        return true;
    };

    FindingList list;
    AddRow(list, "Malware File", "Spy", testing_support::ShortPathOf(kept));
    AddRow(list, "Malware File", "Spy", base::UCase(kept));
    AddRow(list, "Malware Folder", "Spy", testing_support::ShortPathOf(keptFolder));
    // One file that is not kept, listed by two of its names: removed, and counted, once.
    AddRow(list, "Malware File", "Spy", other);
    AddRow(list, "Malware File", "Spy", testing_support::ShortPathOf(other));
    AddRow(list, "Malware Process", "Spy", exe, std::to_string(keptProcess.pid()));
    AddRow(list, "Malware RegKey", "Spy", key / "Kept", kHkcu + (key / "Kept"));
    AddRow(list, "Malware RegValue", "Spy", "v", kHkcu + (key / "Kept"));
    AddRow(list, "Malware RegData", "Spy", "v", kHkcu + (key / "Kept"), true, "y");
    AddRow(list, "Bad Hosts Entry", "127.0.0.1", "kept.example");
    AddRow(list, "Bad Hosts Entry", "127.0.0.1", "other.example");
    RecordingView view;
    results::RemoveSelectedSpy(list, view, actions);

    EXPECT_TRUE(base::FileExists(kept));
    EXPECT_TRUE(base::FolderExists(keptFolder));
    EXPECT_FALSE(base::FileExists(other)) << "what is not kept goes";
    EXPECT_EQ(WaitForSingleObject(keptProcess.handle(), 0), (DWORD)WAIT_TIMEOUT) << "a kept process was ended";
    EXPECT_EQ(REG32::RegGetString(HKEY_CURRENT_USER, key / "Kept", "v").value_or(""), "x") << "a kept key was removed";
    for (const std::string& script : editor.scripts)
        EXPECT_EQ(script.find("Kept"), std::string::npos) << "the registry editor got a kept key: " << script;
    EXPECT_EQ(hostsAsked, std::vector<std::string>{"other.example"});
    std::string rows;
    for (int i = 1; i <= list.Count(); ++i) rows += "\n  " + list.Rows()(i).Text + " " + list.Rows()(i).SubItems(2);
    ASSERT_EQ(list.Count(), 8) << rows;
    for (int i = 1; i <= list.Count(); ++i) EXPECT_FALSE(list.Rows()(i).Checked) << list.Rows()(i).SubItems(2);
    EXPECT_EQ(gb_totalSpyFilesRemoved, 2) << "a file and a hosts entry";
    EXPECT_EQ(gb_totalSpyFoldersRemoved, 0);
    EXPECT_EQ(gb_totalSpyMemProcessRemoved, 0);
    EXPECT_EQ(gb_totalSpyRegistryKeysRemoved, 0);
    EXPECT_FALSE(gb_removalFailed);
    EXPECT_TRUE(view.warnings.empty());
}

// A kept item below a folder that is removed stays, with the folders on the way down to it; the
// folder's other entries go, its row stays unticked, and the warning names the kept item and why
// it stayed. A kept item that is gone no longer holds the folder back; an entry that resists is a
// failure of its own.
TEST(Removal, AKeptItemInsideARemovedFolderStaysWithThePathToIt) {
    testing_support::ScopedProgramFolder pf;
    testing_support::TempFolder tmp;
    Globals g;
    ScriptRunner editor;
    modEncryption::LoadEncryption();
    struct Row {
        const char* name;
        std::vector<std::string> files;    // below the found folder
        std::vector<std::string> kept;     // below it, on the keep list (by the scan's names)
        std::vector<std::string> remains;  // below it, afterwards
        const char* resists;               // a file held open, or null
    };
    const std::string longName = "a kept file with a long name that the scan lists.txt";
    const Row rows[] = {
        {"a kept file beside others", {longName, "other.dat", "Sub\\inner.dat"}, {longName}, {longName}, nullptr},
        {"a kept file two folders down",
         {"top.dat", "One\\beside.dat", "One\\Two\\" + longName, "Other\\x.dat"},
         {"One\\Two\\" + longName},
         {"One", "One\\Two", "One\\Two\\" + longName},
         nullptr},
        {"a kept folder",
         {"KeptFolder\\in.dat", "gone.dat"},
         {"KeptFolder"},
         {"KeptFolder", "KeptFolder\\in.dat"},
         nullptr},
        {"a kept file that is gone", {"other.dat"}, {}, {}, nullptr},
        {"a kept file beside one that resists", {longName, "held.dat"}, {longName}, {longName, "held.dat"}, "held.dat"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        gb_removalFailed = false;
        const std::string found = tmp / testing_support::UniqueName("plindroxdata");
        ASSERT_TRUE(CreateDirectoryA(found.c_str(), nullptr));
        for (const std::string& f : r.files) {
            const std::string path = found + "\\" + f;
            for (size_t at = path.find('\\', found.size() + 1); at != std::string::npos; at = path.find('\\', at + 1))
                CreateDirectoryA(path.substr(0, at).c_str(), nullptr);
            base::WriteText(path, "bytes of " + f);
        }
        std::vector<results::IgnoreRecord> records;
        for (const std::string& k : r.kept)
            records.push_back(
                {base::FolderExists(found + "\\" + k) ? "Malware Folder" : "Malware File", found + "\\" + k, "Spy"});
        if (r.kept.empty()) records.push_back({"Malware File", found + "\\was kept.txt", "Spy"});
        results::RewriteKeepList(pf / results::kIgnoreListFile, records);
        std::optional<base::FileHandle> held;
        if (r.resists)
            held.emplace(
                CreateFileA((found + "\\" + r.resists).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
        FindingList list;
        AddRow(list, "Malware Folder", "Spy", found);
        RecordingView view;
        results::RemoveSelectedSpy(list, view);
        held.reset();

        std::vector<std::string> remains;
        std::function<void(const std::string&, const std::string&)> walk = [&](const std::string& dir,
                                                                               const std::string& below) {
            WIN32_FIND_DATAA fd;
            base::FindHandle f(FindFirstFileA((dir + "\\*").c_str(), &fd));
            if (!f) return;
            do {
                const std::string n = fd.cFileName;
                if (n == "." || n == "..") continue;
                remains.push_back(below + n);
                if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) walk(dir + "\\" + n, below + n + "\\");
            } while (FindNextFileA(f.get(), &fd));
        };
        walk(found, "");
        std::sort(remains.begin(), remains.end());
        EXPECT_EQ(remains, r.remains);
        for (const std::string& k : r.kept)
            if (!base::FolderExists(found + "\\" + k)) {
                EXPECT_EQ(base::FileExists(found + "\\" + k) ? base::ReadWhole(found + "\\" + k) : "(missing)",
                          "bytes of " + k)
                    << "the kept file as it was";
            }
        EXPECT_EQ(base::FolderExists(found), !r.remains.empty());
        EXPECT_EQ(list.Count(), r.remains.empty() ? 0 : 1) << "the folder's row stays while the folder does";
        if (list.Count()) {
            EXPECT_FALSE(list.Rows()(1).Checked);
        }
        EXPECT_EQ(gb_totalSpyFoldersRemoved, r.remains.empty() ? 1 : 0);
        EXPECT_EQ(gb_removalFailed, r.resists != nullptr) << "a kept item is no failure";
        if (r.remains.empty()) {
            EXPECT_TRUE(view.warnings.empty());
            continue;
        }
        ASSERT_EQ(view.warnings.size(), 1u);
        const std::string& w = view.warnings[0];
        EXPECT_NE(w.find("These items are on the Keep List and stayed"), std::string::npos) << w;
        for (const std::string& k : r.kept)
            EXPECT_NE(w.find(found + "\\" + k + " (Malware Folder: " + found + ")"), std::string::npos) << w;
        EXPECT_EQ(w.find("could not be deleted") != std::string::npos, r.resists != nullptr) << w;
        testing_support::RemoveTree(found);
    }
}

// A kept file inside two found folders, one within the other: both stay with it, and the warning
// names it once, with the first folder's row.
TEST(Removal, AKeptFileInsideTwoFoundFoldersIsNamedOnce) {
    testing_support::ScopedProgramFolder pf;
    testing_support::TempFolder tmp;
    Globals g;
    ScriptRunner editor;
    modEncryption::LoadEncryption();
    const std::string outer = tmp / "plindroxdata", inner = outer + "\\Inner", kept = inner + "\\kept.txt";
    ASSERT_TRUE(CreateDirectoryA(outer.c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryA(inner.c_str(), nullptr));
    base::WriteText(kept, "kept");
    base::WriteText(inner + "\\other.dat", "goes");
    results::RewriteKeepList(pf / results::kIgnoreListFile, {{"Malware File", kept, "Spy"}});
    FindingList list;
    AddRow(list, "Malware Folder", "Spy", outer);
    AddRow(list, "Malware Folder", "Spy", inner);
    RecordingView view;
    results::RemoveSelectedSpy(list, view);
    EXPECT_TRUE(base::FileExists(kept));
    EXPECT_FALSE(base::FileExists(inner + "\\other.dat"));
    EXPECT_EQ(list.Count(), 2);
    ASSERT_EQ(view.warnings.size(), 1u);
    const std::string& w = view.warnings[0];
    size_t named = 0;
    for (size_t at = w.find(kept + " ("); at != std::string::npos; at = w.find(kept + " (", at + 1)) ++named;
    EXPECT_EQ(named, 1u) << w;
    EXPECT_NE(w.find(kept + " (Malware Folder: " + outer + ")"), std::string::npos) << w;
}

// The view may stop a run between two items: what went stays gone and counted, the rows not
// reached stay ticked, and the registry editor does not take keys whose rows stayed.
TEST(Removal, AStoppedRunKeepsWhatWentAndLeavesTheRestListed) {
    testing_support::ScopedProgramFolder pf;
    testing_support::TempFolder tmp;
    Globals g;
    ScriptRunner editor;
    ScratchKey key;
    const std::string regKey = key / "Found";
    core_test::SetString(HKEY_CURRENT_USER, regKey, "v", "x");
    FindingList list;
    for (int i = 0; i < 5; ++i) {
        base::WriteText(tmp / ("f" + std::to_string(i) + ".exe"), "x");
        AddRow(list, "Malware File", "Spy", tmp / ("f" + std::to_string(i) + ".exe"));
    }
    AddRow(list, "Malware RegKey", "Spy", regKey, "HKEY_CURRENT_USER\\" + regKey);
    // Asked between rows before the first item too: the stop comes once the second file went.
    struct StoppingView : RecordingView {
        std::string second;
        bool Stopped() override { return !base::FileExists(second); }
    } view;
    view.second = tmp / "f1.exe";
    const long before = modMain::getNumberOfObjectsRemoved();
    results::RemoveSelectedSpy(list, view);
    EXPECT_EQ(gb_totalSpyFilesRemoved, 2);
    EXPECT_EQ(modMain::getNumberOfObjectsRemoved() - before, 2);
    EXPECT_EQ(list.Count(), 4);
    for (int i = 1; i <= list.Count(); ++i) EXPECT_TRUE(list.Rows()(i).Checked) << i;
    EXPECT_TRUE(KeyExists(HKEY_CURRENT_USER, regKey));
    EXPECT_TRUE(editor.commands.empty()) << "the registry editor ran for keys whose rows stayed";
    EXPECT_FALSE(base::FileExists(tmp / "f0.exe"));
    EXPECT_TRUE(base::FileExists(tmp / "f4.exe"));
}

TEST(Removal, AStopNeverLeavesALibraryUnregisteredButListed) {
    testing_support::ScopedProgramFolder pf;
    testing_support::TempFolder tmp;
    Globals g;
    ScriptRunner editor;
    std::vector<std::string> unregistered;
    modMain::SetUnregisterLauncher([&](const std::string& cmd) {
        const size_t q = cmd.find('"');
        unregistered.push_back(cmd.substr(q + 1, cmd.rfind('"') - q - 1));
    });
    FindingList list;
    std::vector<std::string> files;
    for (int i = 0; i < 20; ++i) {
        // Every fifth has no unregistration entry: nothing is started for it.
        files.push_back(tmp / ("lib" + std::to_string(i) + ".dll"));
        ASSERT_TRUE(
            testing_support::WriteExact(base::WidePath(files.back()), i % 5 == 4 ? bench::LibraryWithoutUnregistration()
                                                                                 : bench::LibraryWithUnregistration()));
        AddRow(list, "Malware File", "Spy", files.back());
    }
    struct StoppingView : RecordingView {
        std::string first;
        bool Stopped() override { return !base::FileExists(first); }
    } view;
    view.first = files[0];
    results::RemovalActions actions = results::DefaultRemovalActions();
    results::RemoveSelectedSpy(list, view, actions);
    modMain::SetUnregisterLauncher({});
    // Several were started ahead of the first; each of them went, and nothing else did.
    EXPECT_GT(unregistered.size(), 1u);
    int gone = 0;
    for (size_t i = 0; i < files.size(); ++i) {
        const bool begun = std::find(unregistered.begin(), unregistered.end(), files[i]) != unregistered.end();
        EXPECT_FALSE(begun && i % 5 == 4) << files[i] << " has no unregistration entry";
        EXPECT_FALSE(begun && base::FileExists(files[i])) << files[i] << " unregistered but left";
        gone += !base::FileExists(files[i]);
    }
    EXPECT_LT(gone, 20) << "the stop was not heard";
    EXPECT_EQ(gb_totalSpyFilesRemoved, gone);
    EXPECT_EQ(list.Count(), 20 - gone);
    for (int i = 1; i <= list.Count(); ++i) {
        EXPECT_TRUE(list.Rows()(i).Checked) << i;
        EXPECT_TRUE(base::FileExists(list.Rows()(i).SubItems(2))) << i;
    }
}

// Before its first item the run names every row's item by asking the file system, and thousands
// of rows take seconds: the windows answer between two rows there too, not only between items.
TEST(Removal, TheWindowsAnswerRowByRowBeforeTheFirstItem) {
    testing_support::ScopedProgramFolder pf;
    testing_support::TempFolder tmp;
    Globals g;
    ScriptRunner editor;
    constexpr int kRows = 20;
    FindingList list;
    for (int i = 0; i < kRows; ++i) {
        base::WriteText(tmp / ("f" + std::to_string(i) + ".exe"), "x");
        AddRow(list, "Malware File", "Spy", tmp / ("f" + std::to_string(i) + ".exe"));
    }
    struct View : RecordingView {
        int pumpsBeforeFirstItem = 0;
        void PumpMessages() override {
            if (progress.empty()) ++pumpsBeforeFirstItem;
        }
    } view;
    results::RemoveSelectedSpy(list, view);
    EXPECT_GE(view.pumpsBeforeFirstItem, kRows);
    EXPECT_EQ(list.Count(), 0);
}

// A stop before the first item, in whichever loop over the rows it comes (naming the items,
// leaving out the kept ones, writing the registry editor's script), ends the run there as a stop
// between items does: nothing goes, every row stays ticked, nothing is counted, the editor does not
// run, and the hourglass goes. Each stop point is tried in turn until one lands after an item.
TEST(Removal, AStopBeforeTheFirstItemEndsTheRunThereAndRemovesNothing) {
    testing_support::ScopedProgramFolder pf;
    testing_support::TempFolder tmp;
    Globals g;
    ScriptRunner editor;
    ScratchKey key;
    constexpr int kEach = 8;
    struct StopAt : RecordingView {
        int stopAt = 0, pumps = 0, pumpsAtStop = -1;
        bool hourglass = false, stoppedBeforeAnItem = false;
        void PumpMessages() override { ++pumps; }
        void SetHourglass(bool on) override { hourglass = on; }
        bool Stopped() override {
            if (pumps < stopAt) return false;
            if (pumpsAtStop < 0) {
                pumpsAtStop = pumps;
                stoppedBeforeAnItem = progress.empty();
            }
            return true;
        }
    };
    int triedBeforeAnItem = 0;
    for (int stopAt = 1;; ++stopAt) {
        SCOPED_TRACE("stopped at pump " + std::to_string(stopAt));
        FindingList list;
        for (int i = 0; i < kEach; ++i) {
            const std::string file = tmp / ("f" + std::to_string(i) + ".exe");
            base::WriteText(file, "x");
            AddRow(list, "Malware File", "Spy", file);
            const std::string regKey = key / ("K" + std::to_string(i));
            core_test::SetString(HKEY_CURRENT_USER, regKey, "v", "x");
            AddRow(list, "Malware RegKey", "Spy", regKey, kHkcu + regKey);
        }
        StopAt view;
        view.stopAt = stopAt;
        const long before = modMain::getNumberOfObjectsRemoved();
        results::RemoveSelectedSpy(list, view);
        ASSERT_GE(view.pumpsAtStop, 0) << "the run never asked the view whether it stopped";
        if (!view.stoppedBeforeAnItem) break;
        ++triedBeforeAnItem;
        EXPECT_LE(view.pumps - view.pumpsAtStop, 2) << "the run went on through the rows after the stop";
        EXPECT_EQ(list.Count(), 2 * kEach);
        for (int i = 1; i <= list.Count(); ++i) EXPECT_TRUE(list.Rows()(i).Checked) << i;
        for (int i = 0; i < kEach; ++i) {
            EXPECT_TRUE(base::FileExists(tmp / ("f" + std::to_string(i) + ".exe"))) << i;
            EXPECT_TRUE(KeyExists(HKEY_CURRENT_USER, key / ("K" + std::to_string(i)))) << i;
        }
        EXPECT_EQ(modMain::getNumberOfObjectsRemoved(), before);
        EXPECT_TRUE(editor.commands.empty()) << "the registry editor ran after a stop";
        EXPECT_TRUE(view.progress.empty());
        EXPECT_FALSE(view.hourglass) << "the hourglass stays after the stopped run";
        if (HasFailure()) break;
    }
    // The stop points before the first item cover the three loops over all rows.
    EXPECT_GE(triedBeforeAnItem, 3 * 2 * kEach - 1);
}

TEST(Removal, FailuresAreReportedAsFailures) {
    testing_support::ScopedProgramFolder pf;
    testing_support::TempFolder tmp;
    Globals g;
    ScriptRunner editor;
    ScratchKey key;
    const std::string stays = key / "Stays";
    core_test::SetString(HKEY_CURRENT_USER, stays, "v", "x");
    const std::string exe = tmp / "other.exe";
    ASSERT_TRUE(CopyFileA(core_test::HelperExe().c_str(), exe.c_str(), FALSE));
    core_test::RunningHelper unrelated(exe);

    results::RemovalActions actions = results::DefaultRemovalActions();
    actions.deleteFile = [](const std::string& f) {
        return f.find("resists") == std::string::npos && DeleteFileA(f.c_str());
    };
    actions.deleteKey = [](HKEY, const std::string&) { return false; };  // the key survives the direct deletion
    actions.deleteValue = [](HKEY, const std::string&, const std::string&) { return false; };
    actions.setString = [](HKEY, const std::string&, const std::string&, const std::string&) { return false; };
    actions.deleteHostsEntry = [](const std::string&, const std::string&) { return false; };
    const std::string f1 = tmp / "resists.exe", f2 = tmp / "goes.exe";
    base::WriteText(f1, "x");
    base::WriteText(f2, "x");

    FindingList list;
    AddRow(list, "Malware File", "Spy", f1);
    AddRow(list, "Malware File", "Spy", f2);
    // The id now belongs to another program than the row names: never ended.
    AddRow(list, "Malware Process", "Spy", tmp / "spy.exe", std::to_string(unrelated.pid()));
    AddRow(list, "Malware Process", "Spy", "other.exe", std::to_string(unrelated.pid()));  // a name alone
    AddRow(list, "Malware Process", "Spy", exe, "not a number");
    AddRow(list, "Malware RegKey", "Spy", stays, kHkcu + stays);
    AddRow(list, "Malware RegKey", "Spy", "", "HKEY_CURRENT_USER\\");  // the root itself
    AddRow(list, "Malware RegValue", "Spy", "v", kHkcu + stays);
    AddRow(list, "Malware RegData", "Spy", "v", kHkcu + stays, true, "y");
    AddRow(list, "Malware RegKey", "Spy", "x", "HKEY_NOWHERE\\x");
    AddRow(list, "Bad Hosts Entry", "127.0.0.1", "never.example");
    // Paths no removal may take: relative, a drive root, a share root.
    std::vector<std::string> asked;
    actions.deleteFolder = [&](const std::string& f, const std::vector<std::string>&) {
        asked.push_back(f);
        return false;
    };
    for (const char* p : {"spy.exe", "C:\\", "C:", "\\\\server\\share\\"}) AddRow(list, "Malware Folder", "Spy", p);

    RecordingView view;
    results::RemoveSelectedSpy(list, view, actions);
    EXPECT_TRUE(asked.empty()) << asked.front();
    EXPECT_EQ(WaitForSingleObject(unrelated.handle(), 0), (DWORD)WAIT_TIMEOUT) << "an unrelated process was ended";
    // goes.exe left the list, and the key the editor took after the direct deletion failed.
    ASSERT_EQ(list.Count(), 13);
    EXPECT_FALSE(base::FileExists(f2));
    for (int i = 1; i <= list.Count(); ++i) EXPECT_FALSE(list.Rows()(i).Checked) << i;
    EXPECT_EQ(gb_totalSpyFilesRemoved, 1);
    EXPECT_EQ(gb_totalSpyMemProcessRemoved, 0);
    EXPECT_EQ(gb_totalSpyRegistryKeysRemoved, 1);
    EXPECT_TRUE(gb_removalFailed);
    ASSERT_EQ(view.warnings.size(), 1u);
    EXPECT_NE(view.warnings[0].find("could not be deleted"), std::string::npos);
    // The key that survived is in the script; the editor (standing in) took it, so it counts now.
    EXPECT_EQ(editor.scripts.at(0), "REGEDIT4\r\n\r\n[-" + kHkcu + stays + "]\r\n\r\n");
    EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, stays));
}

// The warning lists each row that is still there, one a line, and shows only when one is: a key
// that the direct deletion left but the editor took is gone, so it is neither named nor warned of.
TEST(Removal, TheWarningNamesWhatStayedAndOnlyWhenSomethingDid) {
    testing_support::ScopedProgramFolder pf;
    testing_support::TempFolder tmp;
    Globals g;
    ScratchKey key;
    const std::string file = tmp / "resists.exe", k = key / "TakenLate";
    for (const bool fileResists : {false, true}) {
        for (const bool editorFails : {false, true}) {
            SCOPED_TRACE(std::string("file ") + (fileResists ? "resists" : "goes") + ", editor " +
                         (editorFails ? "imports nothing" : "takes the key"));
            gb_removalFailed = false;
            base::WriteText(file, "x");
            core_test::SetString(HKEY_CURRENT_USER, k, "v", "x");
            results::RemovalActions actions = results::DefaultRemovalActions();
            actions.deleteFile = [&](const std::string& f) { return !fileResists && DeleteFileA(f.c_str()); };
            actions.deleteKey = [](HKEY, const std::string&) { return false; };  // only the editor can
            std::optional<ScriptRunner> editor;
            if (editorFails)
                results::SetRegEditRunner([](const std::string&) { return true; });  // imports nothing
            else
                editor.emplace();
            FindingList list;
            AddRow(list, "Malware File", "Spy", file);
            AddRow(list, "Malware RegKey", "Spy", k, kHkcu + k);
            RecordingView view;
            results::RemoveSelectedSpy(list, view, actions);
            results::SetRegEditRunner({});
            std::vector<std::string> expected;
            if (fileResists) expected.push_back("Malware File: " + file);
            if (editorFails) expected.push_back("Malware RegKey: " + kHkcu + k);
            if (expected.empty()) {
                EXPECT_TRUE(view.warnings.empty()) << view.warnings.front();
                continue;
            }
            ASSERT_EQ(view.warnings.size(), 1u);
            const std::vector<std::string> lines = base::SplitLines(view.warnings[0]);
            ASSERT_EQ(lines.size(), expected.size() + 2) << view.warnings[0];
            EXPECT_EQ(lines.front(), "Warning! Some component(s) could not be deleted or unloaded: ");
            for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(lines[i + 1], expected[i]);
            EXPECT_EQ(lines.back(), "Please reboot your system, then run Corvane again.");
            EXPECT_TRUE(gb_removalFailed);
        }
    }
    DeleteFileA(file.c_str());
}

TEST(Removal, AfterTheEditorStillThereMeansNotRemoved) {
    testing_support::ScopedProgramFolder pf;
    Globals g;
    gb_autoRemove = true;
    results::SetRegEditRunner([](const std::string&) { return true; });  // imports nothing
    ScratchKey key;
    const std::string k = key / "Stubborn";
    core_test::SetString(HKEY_CURRENT_USER, k, "v", "x");
    results::RemovalActions actions = results::DefaultRemovalActions();
    actions.deleteKey = [](HKEY, const std::string&) { return false; };
    FindingList list;
    AddRow(list, "Malware RegKey", "Spy", k, kHkcu + k);
    RecordingView view;
    results::RemoveSelectedSpy(list, view, actions);
    results::SetRegEditRunner({});
    EXPECT_EQ(list.Count(), 1);
    EXPECT_FALSE(list.Rows()(1).Checked);
    EXPECT_EQ(gb_totalSpyRegistryKeysRemoved, 0);
    EXPECT_TRUE(gb_removalFailed);
    EXPECT_TRUE(view.warnings.empty()) << "auto-remove shows no warning";
}

// Keys the direct deletion left and the registry editor took are each asked for afterwards: the
// windows answer between two there too.
TEST(Removal, TheWindowsAnswerKeyByKeyAfterTheEditor) {
    testing_support::ScopedProgramFolder pf;
    Globals g;
    ScriptRunner editor;
    ScratchKey key;
    constexpr int kKeys = 12;
    results::RemovalActions actions = results::DefaultRemovalActions();
    actions.deleteKey = [](HKEY, const std::string&) { return false; };
    FindingList list;
    for (int i = 0; i < kKeys; ++i) {
        const std::string k = key / ("Stubborn" + std::to_string(i));
        core_test::SetString(HKEY_CURRENT_USER, k, "v", "x");
        AddRow(list, "Malware RegKey", "Spy", k, kHkcu + k);
    }
    struct View : RecordingView {
        const ScriptRunner* editor = nullptr;
        int pumpsAfterTheEditor = 0;
        void PumpMessages() override {
            if (!editor->commands.empty()) ++pumpsAfterTheEditor;
        }
    } view;
    view.editor = &editor;
    results::RemoveSelectedSpy(list, view, actions);
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(gb_totalSpyRegistryKeysRemoved, kKeys);
    EXPECT_GE(view.pumpsAfterTheEditor, kKeys);
}

TEST(Removal, EmptyListNothingCheckedAndProgress) {
    testing_support::ScopedProgramFolder pf;
    testing_support::TempFolder tmp;
    Globals g;
    ScriptRunner editor;
    gb_totalSpyFilesRemoved = 5;
    FindingList list;
    RecordingView view;
    const long before = modMain::getNumberOfObjectsRemoved();
    results::RemoveSelectedSpy(list, view);
    EXPECT_EQ(gb_totalSpyFilesRemoved, 0);
    EXPECT_EQ(gb_totalSpywareFound, 0);
    EXPECT_TRUE(editor.commands.empty());

    AddRow(list, "Malware File", "Spy", tmp / "a", "", false);
    AddRow(list, "Malware File", "Spy", tmp / "b", "", false);
    results::RemoveSelectedSpy(list, view);
    EXPECT_EQ(list.Count(), 2);
    ASSERT_EQ(editor.scripts.size(), 1u);
    EXPECT_EQ(editor.scripts[0], "REGEDIT4\r\n");
    EXPECT_EQ(modMain::getNumberOfObjectsRemoved(), before);

    list.Clear();
    view.progress.clear();
    for (const char* n : {"1", "2", "3"}) {
        base::WriteText(tmp / n, "x");
        AddRow(list, "Malware File", "Spy", tmp / n);
    }
    results::RemoveSelectedSpy(list, view);
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(view.progress, (std::vector<long>{1, 2, 3}));

    // Every row is visited by the first pass: the progress climbs to the total there and stays.
    list.Clear();
    view.progress.clear();
    AddRow(list, "Malware RegKey", "S", "k", "HKEY_USERS\\k", false);
    for (const char* n : {"4", "5"}) {
        base::WriteText(tmp / n, "x");
        AddRow(list, "Malware File", "Spy", tmp / n);
    }
    AddRow(list, "Malware Folder", "S", tmp / "nothing", "", false);
    results::RemoveSelectedSpy(list, view);
    EXPECT_EQ(view.progress, (std::vector<long>{1, 2, 3, 4}));
    EXPECT_EQ(list.Count(), 2);
}

TEST(Removal, RegistryEditorImportsTheScriptForReal) {
    testing_support::ScopedProgramFolder pf;
    Globals g;
    results::SetRegEditRunner({});
    ScratchKey key;
    const std::string k = key / "ForTheEditor";
    core_test::SetString(HKEY_CURRENT_USER, k + "\\Deep", "v", "x");
    FindingList list;
    AddRow(list, "MALWARE REGKEY", "Spy", k, kHkcu + k);  // letter case of the kind plays no part
    const std::string script = results::CreateRegistryDeleteFile(list);
    ASSERT_FALSE(script.empty());
    EXPECT_EQ(base::ReadWhole(script), "REGEDIT4\r\n\r\n[-" + kHkcu + k + "]\r\n\r\n");
    // Two scripts never share a file.
    const std::string other = results::CreateRegistryDeleteFile(list);
    EXPECT_NE(other, script);
    DeleteFileA(other.c_str());
    ASSERT_TRUE(results::launchRegEditDelete(script));
    EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, k));
    EXPECT_FALSE(base::FileExists(script));
    // A key already gone when the script is written gets no block.
    EXPECT_EQ(results::RegistryDeleteScript(list), "REGEDIT4\r\n");
}

namespace {
// A registry editor this process started that runs now.
bool EditorRunning() {
    base::Handle snap(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    PROCESSENTRY32 e{};
    e.dwSize = sizeof e;
    for (BOOL more = Process32First(snap.get(), &e); more; more = Process32Next(snap.get(), &e))
        if (e.th32ParentProcessID == GetCurrentProcessId() && _stricmp(e.szExeFile, "regedit.exe") == 0) return true;
    return false;
}
}  // namespace

// A message that comes while the removal runs is handled at once (between two items), and the
// windows keep answering while the real registry editor works, not only after it ended.
TEST(Removal, MessagesAreLetThroughWhileTheRegistryEditorRuns) {
    testing_support::ScopedProgramFolder pf;
    testing_support::TempFolder tmp;
    Globals g;
    results::SetRegEditRunner({});
    ScratchKey key;
    const std::string k = key / "ForTheEditor";
    core_test::SetString(HKEY_CURRENT_USER, k, "v", "x");
    base::WriteText(tmp / "spy.exe", "x");
    struct View : RecordingView {
        // Each message, as it was handled: with or without the editor running. One waits at all times,
        // as a person's clicks come.
        std::vector<std::string> seen;
        void ShowProgress(long p) override {
            if (progress.empty()) PostThreadMessageA(GetCurrentThreadId(), WM_APP + 7, 0, 0);
            RecordingView::ShowProgress(p);
        }
        void PumpMessages() override {
            MSG msg;
            bool handled = false;
            while (PeekMessageA(&msg, nullptr, WM_APP + 7, WM_APP + 7, PM_REMOVE)) {
                const std::string when = EditorRunning() ? "while the editor ran" : "with no editor running";
                if (seen.empty() || seen.back() != when) seen.push_back(when);
                handled = true;
            }
            if (handled) PostThreadMessageA(GetCurrentThreadId(), WM_APP + 7, 0, 0);
        }
    } view;
    FindingList list;
    AddRow(list, "Malware File", "Spy", tmp / "spy.exe");
    AddRow(list, "Malware RegKey", "Spy", k, kHkcu + k);
    results::RemovalActions actions = results::DefaultRemovalActions();
    actions.deleteKey = [](HKEY, const std::string&) { return false; };  // the editor's work
    results::RemoveSelectedSpy(list, view, actions);
    // The first at the first item, long before the editor; then while it ran.
    ASSERT_GE(view.seen.size(), 2u);
    EXPECT_EQ(view.seen[0], "with no editor running");
    EXPECT_EQ(view.seen[1], "while the editor ran");
    MSG left;
    PeekMessageA(&left, nullptr, WM_APP + 7, WM_APP + 7, PM_REMOVE);
    EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, k));
    EXPECT_EQ(list.Count(), 0);
}

TEST(Removal, SeededMachineInfectionGoesLookAlikesStay) {
    testing_support::ScopedProgramFolder pf;
    Globals g;
    ScriptRunner editor;
    testing_support::SeededMachine machine;
    FindingList list;
    resultstest::AddSeededFindings(machine, list, true);
    ASSERT_GT(list.Count(), 5);
    RecordingView view;
    results::RemoveSelectedSpy(list, view);
    for (int i = 1; i <= list.Count(); ++i)
        ADD_FAILURE() << "left: " << list.Rows()(i).Text << " " << list.Rows()(i).SubItems(2) << " "
                      << list.Rows()(i).ToolTipText;
    for (const auto& item : machine.LookAlikes()) {
        switch (item.place) {
            case testing_support::SeededPlace::File:
            case testing_support::SeededPlace::Cookie:
                EXPECT_TRUE(base::FileExists(item.where)) << item.where;
                break;
            case testing_support::SeededPlace::Folder:
                EXPECT_TRUE(base::FolderExists(item.where)) << item.where;
                break;
            default:
                break;
        }
    }
    for (const auto& item : machine.Infection()) {
        if (item.place == testing_support::SeededPlace::File) {
            EXPECT_FALSE(base::FileExists(item.where)) << item.where;
        }
    }
}

// On Windows 95, 98 and Me a removed program also leaves win.ini's Load= and Run=, where it
// started from; the scan itself never touches win.ini.
TEST(Removal, WinIniStartEntriesOfARemovedFileGoOnTheNinetyFiveFamily) {
    Globals globals;
    testing_support::TempFolder windows;
    modMain::FolderSources sources = modMain::SystemFolderSources();
    sources.windowsDirectory = [&](char* buffer, UINT size) {
        lstrcpynA(buffer, windows.path().c_str(), static_cast<int>(size));
        return static_cast<UINT>(windows.path().size());
    };
    modMain::SetFolderSources(sources);
    const std::string program = windows / "spy.exe";
    const std::string winIni = windows / "win.ini";
    // Wine keeps win.ini's [windows] section in the registry whatever folder the file is in:
    // read and write it through the profile calls only, and put back what was there.
    const std::string oldLoad = modMain::GetPrivateStringValue("windows", "Load", winIni);
    const std::string oldRun = modMain::GetPrivateStringValue("windows", "Run", winIni);
    struct Case {
        const char* label;
        DWORD platform;
        std::string load, run;  // before
        std::string loadAfter, runAfter;
    };
    const Case cases[] = {
        {"98: the entry that is the file", VER_PLATFORM_WIN32_WINDOWS, program, "C:\\other.exe", "", "C:\\other.exe"},
        {"98: letter case aside", VER_PLATFORM_WIN32_WINDOWS, "c:" + program.substr(2), program, "", ""},
        {"98: a line that only holds it", VER_PLATFORM_WIN32_WINDOWS, program + " C:\\other.exe", "",
         program + " C:\\other.exe", ""},
        {"XP: nothing", VER_PLATFORM_WIN32_NT, program, program, program, program},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        osversion::Fake fake;
        fake.platformId = c.platform;
        fake.major = c.platform == VER_PLATFORM_WIN32_NT ? 5 : 4;
        fake.minor = c.platform == VER_PLATFORM_WIN32_NT ? 1 : 10;
        osversion::ScopedFake scoped(fake);
        modMain::SetPrivateStringValue("windows", "Load", winIni, c.load);
        modMain::SetPrivateStringValue("windows", "Run", winIni, c.run);
        base::WriteText(program, "MZ");
        FindingList list;
        AddRow(list, "Malware File", "Spy", program, program);
        RecordingView view;
        results::RemoveSelectedSpy(list, view);
        EXPECT_FALSE(base::FileExists(program));
        EXPECT_EQ(modMain::GetPrivateStringValue("windows", "Load", winIni), c.loadAfter);
        EXPECT_EQ(modMain::GetPrivateStringValue("windows", "Run", winIni), c.runAfter);
    }
    modMain::SetPrivateStringValue("windows", "Load", winIni, oldLoad);
    modMain::SetPrivateStringValue("windows", "Run", winIni, oldRun);
    modMain::SetFolderSources(modMain::SystemFolderSources());
}

// Recording a finding: the ignore list, duplicates, the row's fields, the counters and the
// follow-ups of a malware file; and the look-ups in the results list.
#include "base/Handles.h"
#include "base/OsVersion.h"
#include "base/Text.h"
#include "base/TextFile.h"
#include "core/Globals.h"
#include "core/SpecialFolders.h"
#include "results/FindingList.h"
#include "scanner/tests/ScannerTestSupport.h"

using namespace scannertest;
using R = std::vector<Row>;

namespace {

class RecorderTest : public ScannerTest {
protected:
    // A fresh scan window (counters at zero) and an empty results list.
    void Fresh() {
        Engine().Reset();
        Engine().ResetCounters();
        results::Findings().Clear();
        progress_.events.clear();
    }
    void Report(const std::string& kind, const std::string& item, const std::string& spy = "Spy") {
        Engine().AddSpytoListview(kind, item, spy, 3, item, "", "");
    }
    std::vector<long> Counters() const {
        return {Engine().counters.ProcCount,        Engine().counters.RegCount,
                Engine().counters.FolderCount,      Engine().counters.FileCount,
                Engine().counters.ComponentCount,   Engine().counters.IgnoreComponentCount,
                Engine().counters.NewComponentCount};
    }
};

}  // namespace

TEST_F(RecorderTest, KindToCounterMapping) {
    struct Case {
        const char* kind;
        long proc, reg, folder, file;
        bool logged;
    };
    const Case cases[] = {
        {"Malware Process", 1, 0, 0, 0, false},  {"Malware RegKey", 0, 1, 0, 0, false},
        {"Malware RegValue", 0, 1, 0, 0, false}, {"Malware RegData", 0, 1, 0, 0, false},
        {"Malware Folder", 0, 0, 1, 0, false},   {"Malware File", 0, 0, 0, 1, false},
        {"Tracking Cookie", 0, 0, 0, 1, false},  {"Bad Hosts Entry", 0, 0, 0, 1, false},
        {"malware file", 0, 0, 0, 0, true},      {"Spy CE File", 0, 0, 0, 0, true},
    };
    for (const Case& c : cases) {
        Fresh();
        const size_t logBefore = ErrorLog().size();
        Report(c.kind, "C:\\x\\item.txt");
        const long total = c.proc + c.reg + c.folder + c.file;
        EXPECT_EQ(Counters(), (std::vector<long>{c.proc, c.reg, c.folder, c.file, total, 0, total})) << c.kind;
        EXPECT_EQ(Findings().size(), 1u) << "every kind gets its row: " << c.kind;
        const std::string log = ErrorLog().substr(logBefore);
        EXPECT_EQ(log.find(std::string("Unhandled Spy Type:") + c.kind + "\"") != std::string::npos, c.logged)
            << c.kind << ": " << log;
    }
}

TEST_F(RecorderTest, RowFieldsAndCheckState) {
    struct Case {
        bool mark, autoRemove;
        const char* checked;
    };
    const Case cases[] = {{false, false, "0"}, {true, false, "1"}, {false, true, "1"}, {true, true, "1"}};
    for (const Case& c : cases) {
        Fresh();
        gb_markChecked = c.mark;
        gb_autoRemove = c.autoRemove;
        Engine().AddSpytoListview("Malware RegData", "Start Page", "CoolWeb", 5, "HKEY_CURRENT_USER\\Software\\Main",
                                  "coolweb", "about:blank");
        EXPECT_EQ(Findings(), (R{{"Malware RegData", "CoolWeb", "Start Page", "about:blank",
                                  "HKEY_CURRENT_USER\\Software\\Main", "coolweb", c.checked}}));
    }
}

TEST_F(RecorderTest, IgnoredFindingIsHeldBack) {
    WriteIgnoreList({{"Malware File", "C:\\x\\a.exe", "Another spy name"},
                     {"malware file", "C:\\x\\b.exe", "Spy"},
                     {"Malware File", "c:\\x\\c.exe", "Spy"}});
    Fresh();
    Report("Malware File", "C:\\x\\a.exe");  // kind and item equal: held back, whatever the spy name
    Report("Malware File", "C:\\x\\b.exe");  // the record's kind differs in case
    Report("Malware File", "C:\\x\\c.exe");  // the record's item differs in case
    Report("Malware File", "C:\\x\\a.exe");  // held back again, counted once
    EXPECT_EQ(Findings().size(), 2u);
    EXPECT_EQ(Findings()[0][2], "C:\\x\\b.exe");
    EXPECT_EQ(Findings()[1][2], "C:\\x\\c.exe");
    // Found 3 (the held-back one included), ignored 1, new 2.
    EXPECT_EQ(Counters(), (std::vector<long>{0, 0, 0, 3, 3, 1, 2}));
    for (const Row& row : Findings()) EXPECT_EQ(row[0], "Malware File") << "no follow-ups for a held-back file";

    // The list is read afresh: a record added during the scan holds back the next report.
    WriteIgnoreList({{"Malware Folder", "C:\\y", "S"}});
    Report("Malware Folder", "C:\\y");
    Report("Malware File", "C:\\x\\a.exe");
    EXPECT_EQ(Findings().size(), 3u);
    EXPECT_EQ(Findings()[2][2], "C:\\x\\a.exe");
}

TEST_F(RecorderTest, DuplicateFindingIsNotAdded) {
    Fresh();
    Report("Malware File", "C:\\x\\a.exe");
    Report("Malware File", "C:\\x\\a.exe");
    EXPECT_EQ(Findings().size(), 1u);
    EXPECT_EQ(Counters(), (std::vector<long>{0, 0, 0, 1, 1, 0, 1})) << "a second report of one finding counts once";
    // Another spy name, kind or letter case is another finding.
    Report("Malware File", "C:\\x\\a.exe", "Other");
    Report("Tracking Cookie", "C:\\x\\a.exe");
    Report("Malware File", "c:\\x\\a.exe");
    EXPECT_EQ(Findings().size(), 4u);
    EXPECT_EQ(Engine().counters.FileCount, 4);

    // A finding already listed before this scan began counts in this scan, without a row.
    Engine().ResetCounters();
    Report("Malware File", "C:\\x\\a.exe");
    Report("Malware File", "C:\\x\\a.exe");
    EXPECT_EQ(Findings().size(), 4u);
    EXPECT_EQ(Engine().counters.FileCount, 1);
}

// A file has many names: long, short (8.3), in another letter case. A definition's fixed path
// naming it by any of them, or a walk of its folder, finds one finding under one name; a keep-list
// record that names it by any of them holds it back.
TEST_F(RecorderTest, AFileFoundByAnyOfItsNamesIsOneFinding) {
    const std::string folder = MakeFolder("A folder with a long name");
    const std::string file = folder + "\\a program with a long name.exe";
    MakeFile(file);
    char buf[MAX_PATH] = {};
    ASSERT_GT(GetShortPathNameA(file.c_str(), buf, MAX_PATH), 0u);
    const std::string shortName = buf;
    ASSERT_NE(shortName, file);
    const std::vector<std::string> names = {file, shortName, base::UCase(file)};

    auto direct = [&](const std::string& name) {
        std::string path = name;
        Engine().checkIfFileExistsThenAddToSpyList(path, "Spy");
    };
    Fresh();
    for (const std::string& name : names) direct(name);
    Engine().FindFiles(folder, "*.exe", "Spy");
    ASSERT_EQ(Findings().size(), 1u) << "one file, one row";
    EXPECT_TRUE(base::EqualsNoCase(Findings()[0][2], file)) << Findings()[0][2];
    EXPECT_EQ(Findings()[0][2], Findings()[0][4]) << "the tool tip names it as the item does";
    EXPECT_EQ(Engine().counters.FileCount, 1);

    // Kept by one name (an older program wrote short forms), found by another: held back.
    for (const std::string& kept : names) {
        WriteIgnoreList({{"Malware File", kept, "Spy"}});
        for (const std::string& found : names) {
            Fresh();
            direct(found);
            EXPECT_TRUE(Findings().empty()) << "kept as " << kept << ", found as " << found;
            EXPECT_EQ(Engine().counters.IgnoreComponentCount, 1);
        }
    }
}

// No registry key has a name longer than 255 characters: the module-usage check of a file on a
// longer path finds no key, and that is no failure to log.
TEST_F(RecorderTest, AModuleUsageKeyPastTheLongestKeyNameIsNotFoundAndNoFailure) {
    const std::string deep = "C:\\" + std::string(150, 'd') + "\\" + std::string(150, 'e') + "\\spy.exe";
    Fresh();
    const size_t logBefore = ErrorLog().size();
    Report("Malware File", deep);
    EXPECT_EQ(Findings(), (R{{"Malware File", "Spy", deep, "", deep, "", "0"}}));
    EXPECT_EQ(ErrorLog().substr(logBefore), "");
    std::string subKey;
    EXPECT_EQ(Engine().CheckRegistryKey("HKEY_LOCAL_MACHINE\\Software\\" + std::string(256, 'k'), subKey),
              ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(Engine().CheckRegistryKey("HKEY_LOCAL_MACHINE\\Software\\" + std::string(255, 'k'), subKey),
              ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(ErrorLog().substr(logBefore), "");
}

TEST_F(RecorderTest, CountersAreReportedAsTheyChange) {
    WriteIgnoreList({{"Malware Folder", "C:\\held", "S"}});
    Fresh();
    Engine().counters.RunningProcCount = 37;
    Report("Malware Process", "C:\\p.exe");
    Report("Malware RegKey", "Software\\Bad");
    Report("Malware Folder", "C:\\held");
    Report("Tracking Cookie", "C:\\c.txt");
    const scanner::ScanCounters& c = progress_.counters;
    EXPECT_EQ((std::vector<long>{c.RunningProcCount, c.IgnoreComponentCount, c.ComponentCount, c.NewComponentCount,
                                 c.FileCount, c.FolderCount, c.ProcCount, c.RegCount}),
              (std::vector<long>{37, 1, 4, 3, 1, 1, 1, 1}));
}

TEST_F(RecorderTest, FollowUpsOfAMalwareFile) {
    // Values in the machine's Run keys and a module-usage key that name the found file; the
    // test puts every key and value back as it found it (and holds the CTest lock).
    const std::string cv = "Software\\Microsoft\\Windows\\Currentversion\\";
    const std::string hklmCv = "HKEY_LOCAL_MACHINE\\" + cv, hkcuCv = "HKEY_CURRENT_USER\\" + cv;
    struct Case {
        std::string item;
        bool followsRunKeys;
    };
    const Case cases[] = {
        {tree_ / "a.txt", false},
        {tree_ / "a.dll", true},
        {tree_ / "b.EXE", true},
        {tree_ / "X.EXE\\noext", false},
    };
    for (const Case& c : cases) {
        std::string slashed = c.item;
        for (char& ch : slashed)
            if (ch == '\\') ch = '/';
        const std::string usage = cv + "Moduleusage\\" + slashed;
        ScratchKey usageKey(HKEY_LOCAL_MACHINE, usage);
        // Data equal to the file in another letter case is found; data that only holds it is not.
        const std::string upper = base::UCase(c.item);
        ScratchValue runLm(HKEY_LOCAL_MACHINE, cv + "Run", "CorvaneTest Run", upper);
        ScratchValue runOnceLm(HKEY_LOCAL_MACHINE, cv + "RunOnce", "CorvaneTest RunOnce", c.item);
        ScratchValue services(HKEY_LOCAL_MACHINE, cv + "RunServices", "CorvaneTest Services", c.item);
        ScratchValue runCu(HKEY_CURRENT_USER, cv + "Run", "CorvaneTest Cu", c.item);
        ScratchValue runCuArgs(HKEY_CURRENT_USER, cv + "Run", "CorvaneTest Args", "\"" + c.item + "\" /min");
        ScratchValue runOnceCu(HKEY_CURRENT_USER, cv + "RunOnce", "CorvaneTest CuOnce", c.item);
        Fresh();
        Report("Malware File", c.item);
        auto tag = [](const std::string& text) {
            std::string t = "\"";
            for (char ch : text) {
                t += ch;
                if (ch == '\\') t += '\\';
            }
            return t + "\"";
        };
        R expected{{"Malware File", "Spy", c.item, "", c.item, "", "0"},
                   {"Malware RegKey", "Spy", usage, "", "HKEY_LOCAL_MACHINE\\" + usage, "", "0"}};
        if (c.followsRunKeys) {
            expected.push_back({"Malware RegValue", "Spy", "CorvaneTest Run", "", hklmCv + "Run", tag(upper), "0"});
            expected.push_back(
                {"Malware RegValue", "Spy", "CorvaneTest RunOnce", "", hklmCv + "RunOnce", tag(c.item), "0"});
            expected.push_back(
                {"Malware RegValue", "Spy", "CorvaneTest Services", "", hklmCv + "RunServices", tag(c.item), "0"});
            expected.push_back({"Malware RegValue", "Spy", "CorvaneTest Cu", "", hkcuCv + "Run", tag(c.item), "0"});
            expected.push_back(
                {"Malware RegValue", "Spy", "CorvaneTest CuOnce", "", hkcuCv + "RunOnce", tag(c.item), "0"});
        }
        EXPECT_EQ(Findings(), expected) << c.item;
        const size_t rows = Findings().size();
        Report("Malware File", c.item);
        EXPECT_EQ(Findings().size(), rows) << "a listed file is not followed up again: " << c.item;
    }
    // Only a malware file is followed up.
    const std::string item = tree_ / "c.exe";
    ScratchValue run(HKEY_CURRENT_USER, cv + "Run", "CorvaneTest Folder", item);
    Fresh();
    Report("Malware Folder", item);
    EXPECT_EQ(Findings().size(), 1u);
}

// The startup keys are read once a scan: each later file of the scan still finds its own values
// in them, and the next scan reads them anew.
TEST_F(RecorderTest, EveryMalwareFileOfAScanFindsItsOwnStartupValues) {
    const std::string cv = "Software\\Microsoft\\Windows\\Currentversion\\";
    const std::string first = tree_ / "first.exe", second = tree_ / "second.dll", third = tree_ / "third.exe";
    ScratchValue one(HKEY_CURRENT_USER, cv + "Run", "CorvaneTest First", first);
    ScratchValue two(HKEY_LOCAL_MACHINE, cv + "RunOnce", "CorvaneTest Second", second);
    auto values = [] {
        std::vector<std::string> names;
        for (const Row& row : Findings())
            if (row[0] == "Malware RegValue") names.push_back(row[2]);
        return names;
    };
    Fresh();
    Report("Malware File", first);
    Report("Malware File", second);
    ScratchValue three(HKEY_CURRENT_USER, cv + "Run", "CorvaneTest Third", third);
    Report("Malware File", third);
    EXPECT_EQ(values(), (std::vector<std::string>{"CorvaneTest First", "CorvaneTest Second"}));
    Fresh();
    Report("Malware File", third);
    EXPECT_EQ(values(), std::vector<std::string>{"CorvaneTest Third"}) << "the next scan read the key as it was";
}

TEST_F(RecorderTest, RunningCopyOfAFoundProgramIsAProcessFinding) {
    char self[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, self, MAX_PATH);
    const std::string pid = std::to_string(GetCurrentProcessId());
    Fresh();
    Report("Malware File", self);  // no process table yet: nothing to compare with
    EXPECT_EQ(Engine().counters.ProcCount, 0);
    // The memory phase listed this process under its path.
    Fresh();
    base::ListItem& row = Engine().Tasklist.ListItems.Add(self);
    row.SubItems(1) = pid;
    Report("Malware File", self);
    const auto rows = Findings();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1], (Row{"Malware Process", "Spy", self, "", pid, "", "0"}));
    EXPECT_EQ(Engine().counters.ProcCount, 1);
    EXPECT_EQ(Engine().counters.FileCount, 1);
}

TEST_F(RecorderTest, SharedDllCountOfAFoundFileIsChecked) {
    // A machine-wide key: the test puts it back as it found it (and holds the CTest lock).
    const std::string key = "Software\\Microsoft\\Windows\\CurrentVersion\\SharedDLLs";
    const std::string item = tree_ / "shared.dll";
    const std::string other = tree_ / "other.dll";
    {
        ScratchValue count(HKEY_LOCAL_MACHINE, key, item, std::string("\1\0\0\0", 4), REG_DWORD);
        ScratchValue neighbour(HKEY_LOCAL_MACHINE, key, other, std::string("\2\0\0\0", 4), REG_DWORD);
        Fresh();
        Report("Malware File", item);
    }
    const auto rows = Findings();
    ASSERT_GE(rows.size(), 2u);
    EXPECT_EQ(rows[1], (Row{"Malware RegValue", "Spy", item, "", "HKEY_LOCAL_MACHINE\\" + key, "dword:00000001", "0"}));
    for (const Row& r : rows) EXPECT_NE(r[2], other) << "a neighbouring count is no finding";
    // Without a count of its own the key is not walked.
    {
        ScratchValue neighbour(HKEY_LOCAL_MACHINE, key, other, std::string("\2\0\0\0", 4), REG_DWORD);
        Fresh();
        Report("Malware File", tree_ / "uncounted.dll");
    }
    for (const Row& r : Findings()) EXPECT_NE(r[0], "Malware RegValue");
    // A count that a 32-bit installer wrote, in the second view only.
    const std::string view32 = "Software\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\SharedDLLs";
    {
        ScratchValue count(HKEY_LOCAL_MACHINE, view32, item, std::string("\3\0\0\0", 4), REG_DWORD);
        Fresh();
        Report("Malware File", item);
    }
    const auto rows32 = Findings();
    ASSERT_GE(rows32.size(), 2u);
    EXPECT_EQ(rows32[1],
              (Row{"Malware RegValue", "Spy", item, "", "HKEY_LOCAL_MACHINE\\" + view32, "dword:00000003", "0"}));
    // A key an installer makes while the scan runs is there for the files found after it.
    Fresh();
    Report("Malware File", tree_ / "earlier.dll");
    {
        ScratchValue count(HKEY_LOCAL_MACHINE, view32, item, std::string("\4\0\0\0", 4), REG_DWORD);
        Report("Malware File", item);
    }
    const auto later = Findings();
    ASSERT_GE(later.size(), 3u);
    EXPECT_EQ(later[2],
              (Row{"Malware RegValue", "Spy", item, "", "HKEY_LOCAL_MACHINE\\" + view32, "dword:00000004", "0"}));
}

// The module-usage key, missing in both views when the scan starts, made in one view while it runs:
// the files found after it find their keys there.
TEST_F(RecorderTest, AModuleUsageKeyMadeWhileTheScanRunsIsFoundForTheFilesAfterIt) {
    auto usage = [](const std::string& view, const std::string& file) {
        std::string slashed = file;
        for (char& c : slashed)
            if (c == '\\') c = '/';
        return "Software\\" + view + "Microsoft\\Windows\\CurrentVersion\\Moduleusage\\" + slashed;
    };
    auto keyRows = [&](const char* name) {
        std::vector<std::string> keys;
        for (const Row& r : Findings())
            if (r[0] == "Malware RegKey" && r[4].find(std::string("/") + name) != std::string::npos)
                keys.push_back(r[4]);
        return keys;
    };
    for (const char* view : {"", "Wow6432Node\\"}) {
        SCOPED_TRACE(*view ? "the 32-bit view" : "the native view");
        const std::string before = tree_ / "before.dll", after = tree_ / "after.dll";
        Fresh();
        Report("Malware File", before);
        EXPECT_TRUE(keyRows("before.dll").empty());
        ScratchKey made(HKEY_LOCAL_MACHINE, usage(view, after));
        Report("Malware File", after);
        const std::vector<std::string> found = keyRows("after.dll");
        ASSERT_EQ(found.size(), 1u);
        EXPECT_EQ(found[0].find("Wow6432Node") != std::string::npos, *view != 0) << found[0];
    }
}

// The 32-bit view names a file as a 32-bit process reaches it: its Run value "System32\\x.exe" starts
// SysWOW64's x.exe, and the native System32's x.exe only by "Sysnative". A found file's follow-ups
// list the values that start it, in each view, and never one that starts its namesake.
TEST_F(RecorderTest, TheThirtyTwoBitViewsValuesNameAFoundFileAsA32BitProcessDoes) {
    char buf[MAX_PATH] = {};
    const std::string win(buf, GetWindowsDirectoryA(buf, MAX_PATH));
    const std::string sys(buf, GetSystemDirectoryA(buf, MAX_PATH));
    const std::string wow(buf, GetSystemWow64DirectoryA(buf, MAX_PATH));
    ASSERT_FALSE(wow.empty()) << "the test machine is 64-bit Windows";
    const std::string run = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";
    const std::string run32 = "Software\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\Run";
    const std::string hklm = "HKEY_LOCAL_MACHINE\\", pid = std::to_string(GetCurrentProcessId());
    const std::string x = "corvane-x" + pid + ".exe", y = "corvane-y" + pid + ".exe";
    ScratchValue x32(HKEY_LOCAL_MACHINE, run32, "X32", sys + "\\" + x);
    ScratchValue xNative(HKEY_LOCAL_MACHINE, run, "XNative", sys + "\\" + x);
    ScratchValue y32(HKEY_LOCAL_MACHINE, run32, "Y32", sys + "\\" + y);
    ScratchValue ySysnative(HKEY_LOCAL_MACHINE, run32, "YSysnative", win + "\\Sysnative\\" + y);
    ScratchValue yNative(HKEY_LOCAL_MACHINE, run, "YNative", sys + "\\" + y);
    auto values = [] {
        std::vector<Row> out;
        for (const Row& r : Findings())
            if (r[0] == "Malware RegValue") out.push_back({r[2], r[4]});
        return Sorted(out);
    };
    // Found in SysWOW64: the 32-bit view's value by the System32 name starts it; the native one does not.
    Fresh();
    Report("Malware File", wow + "\\" + x);
    EXPECT_EQ(values(), (std::vector<Row>{{"X32",
                                           "HKEY_LOCAL_MACHINE\\Software\\Wow6432Node\\Microsoft\\Windows\\"
                                           "Currentversion\\Run"}}));
    // Found in the native System32: the native value and the 32-bit view's Sysnative one.
    Fresh();
    Report("Malware File", sys + "\\" + y);
    EXPECT_EQ(values(), Sorted(std::vector<Row>{
                            {"YNative", hklm + "Software\\Microsoft\\Windows\\Currentversion\\Run"},
                            {"YSysnative", hklm + "Software\\Wow6432Node\\Microsoft\\Windows\\Currentversion\\Run"},
                        }));
}

TEST_F(RecorderTest, LookUpsInTheResultsList) {
    Fresh();
    EXPECT_FALSE(Engine().isSpyInResultList("Malware File", "X", "C:\\a.exe"));
    EXPECT_FALSE(Engine().findFolderInListExists("\\TEMP\\"));
    Report("Malware File", "C:\\a.exe", "X");
    Report("Malware File", "C:\\Windows\\Temp\\x.exe", "X");
    EXPECT_TRUE(Engine().isSpyInResultList("Malware File", "X", "C:\\a.exe"));
    EXPECT_FALSE(Engine().isSpyInResultList("Malware File", "X", "c:\\a.exe"));
    EXPECT_FALSE(Engine().isSpyInResultList("Malware File", "x", "C:\\a.exe"));
    EXPECT_FALSE(Engine().isSpyInResultList("Malware Folder", "X", "C:\\a.exe"));
    EXPECT_TRUE(Engine().findFolderInListExists("\\TEMP\\"));
    EXPECT_TRUE(Engine().findFolderInListExists("\\temp\\"));
    EXPECT_FALSE(Engine().findFolderInListExists("\\Tmp\\"));

    // A listed folder's file is looked up and recorded when it exists.
    const std::string folder = MakeFolder("Listed");
    MakeFile(folder + "\\dropped.dll");
    Report("Malware Folder", folder, "F");
    Engine().findFolderInList("\\listed", "dropped.dll", "F");
    Engine().findFolderInList("\\listed", "absent.dll", "F");
    const auto rows = Findings();
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[3], (Row{"Malware File", "F", folder + "\\dropped.dll", "", folder + "\\dropped.dll", "", "0"}));
}

TEST_F(RecorderTest, ScanLeavesWinIniAsItIs) {
    // Windows 98 with a win.ini that starts the found file: the scan reports, and changes nothing.
    const std::string windows = MakeFolder("Win98");
    const std::string item = windows + "\\loader.exe";
    const std::string iniText = "[windows]\r\nload=" + item + "\r\nrun=" + item + "\r\n";
    MakeFile(windows + "\\win.ini", iniText);
    modMain::FolderSources sources = modMain::SystemFolderSources();
    sources.windowsDirectory = [windows](char* buffer, UINT size) {
        lstrcpynA(buffer, windows.c_str(), static_cast<int>(size));
        return static_cast<UINT>(windows.size());
    };
    modMain::SetFolderSources(sources);
    osversion::Fake win98;
    win98.platformId = VER_PLATFORM_WIN32_WINDOWS;
    win98.major = 4;
    win98.minor = 10;
    {
        osversion::ScopedFake fake(win98);
        Fresh();
        Report("Malware File", item);
    }
    modMain::SetFolderSources(modMain::SystemFolderSources());
    EXPECT_EQ(base::ReadWhole(windows + "\\win.ini"), iniText);
    EXPECT_EQ(Findings().size(), 1u);
}

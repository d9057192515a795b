// The scans from start to finish against the seeded test machine: each one call, its findings and
// its scan log compared whole with a golden file (the machine's folders, dates and the running
// processes substituted), abort at each phase, a scan refused while one runs, the finished state.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <regex>
#include <set>
#include <tuple>

#include "base/Handles.h"
#include "base/ProgramText.h"
#include "base/Text.h"
#include "base/TextFile.h"
#include "base/testing/seeded/SeededMachine.h"
#include "core/Globals.h"
#include "core/HostsFile.h"
#include "core/SettingsStore.h"
#include "core/SpecialFolders.h"
#include "results/FindingList.h"
#include "results/ResultsFile.h"
#include "scanner/ScanDrivers.h"
#include "scanner/ScanGlobals.h"
#include "scanner/ScanLog.h"
#include "scanner/tests/SeededScannerTest.h"

using namespace scannertest;
using testing_support::SeededMachine;

namespace {

// What the windows around the scan were told.
class RecordingHost : public scanner::ScanHost {
public:
    std::vector<std::string> events;
    int removals = 0;
    void ScanStarting() override { events.push_back("starting"); }
    void StatusCaption(const std::string& t) override { events.push_back("status:" + t); }
    void ScanResult(const std::string& t) override { events.push_back("result:" + t); }
    void ScanFinished(bool found, const std::string& button) override {
        events.push_back(std::string("finished:") + (found ? "found" : "clean") + ":" + button);
    }
    void PlaySoundFile(const std::string& path) override {
        events.push_back("sound:" + path.substr(path.rfind('\\') + 1));
    }
    void ResultsNotSaved(const std::string& t) override { events.push_back("not saved:" + t); }
    std::function<void(results::FindingList&)> onRemove;
    void RemoveAll(results::FindingList& list) override {
        ++removals;
        events.push_back(std::string("remove:busy=") + (gb_scanBusy ? "1" : "0"));
        if (onRemove) onRemove(list);
    }
    long Count(const std::string& prefix) const {
        return std::count_if(events.begin(), events.end(),
                             [&](const std::string& e) { return e.rfind(prefix, 0) == 0; });
    }
};

// A progress that can act when a title shows (abort, a second scan).
class HookedProgress : public RecordingProgress {
public:
    std::function<void(const std::string&)> onTitle, onItem;
    void CurrentItem(const std::string& text) override {
        RecordingProgress::CurrentItem(text);
        if (onItem) onItem(text);
    }
    std::function<void()> onPump;
    std::function<void(long, long)> onFiles;
    void FileCounters(long filesSeen, long foldersSearched) override {
        if (onFiles) onFiles(filesSeen, foldersSearched);
    }
    void Title(const std::string& text) override {
        RecordingProgress::Title(text);
        if (onTitle) onTitle(text);
    }
    void Pump() override {
        if (onPump) onPump();
    }
};

std::string ReplaceAll(std::string text, const std::string& from, const std::string& to) {
    if (from.empty()) return text;
    for (size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size())
        text.replace(at, from.size(), to);
    return text;
}

class ScanDriverTest : public SeededScannerTest {
protected:
    void SetUp() override {
        SeededScannerTest::SetUp();
        modMain::FillSpecialFolderGlobals("Windows XP");
        gb_trojans = gb_dialers = gb_scanBHO = gb_keyLoggers = gb_spywareAdware = true;
        gb_scanRestoreFolder = true;
        gb_playSounds = false;
        gb_cookiesFolder = machine_->Folders().cookies + "\\";
        gb_scanLogFile = program_ / "logs\\ScanLog10-12-26_1.log";
        Engine().SetProgress(&hooked_);
        driver_ = std::make_unique<scanner::ScanDriver>(Engine());
        driver_->SetHost(&host_);
    }
    void TearDown() override {
        driver_.reset();
        gb_autoRemove = gb_playSounds = false;
        gb_cookiesFolder.clear();
        ScannerTest::TearDown();
    }

    std::string Log() const { return base::ReadWhole(gb_scanLogFile); }

    // The drives of the folders the scan showed as it walked them. The registry walk shows where
    // it is too, now and then: a value's data may name a file on the tree's drive (a library
    // another test registered), which is no folder walked.
    std::set<std::string> WalkedDrives() const {
        std::set<std::string> drives;
        for (const auto& [kind, text] : hooked_.events) {
            if (kind != "item" || text.size() <= 2 || text[1] != ':' || text[2] != '\\') continue;
            const DWORD attributes = GetFileAttributesA(base::ReachablePath(text).c_str());
            if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY)) continue;
            drives.insert(base::UCase(text.substr(0, 2)));
        }
        return drives;
    }

    // The findings and the log with what varies between machines and runs substituted.
    std::string Normalised() const {
        std::string text = "[findings]\r\n";
        for (const Row& row : Findings()) {
            std::string line;
            for (size_t i = 0; i < row.size(); ++i) line += (i ? " | " : "") + row[i];
            text += line + "\r\n";
        }
        std::string log = Log();
        // The running processes are the prefix's, not the test's.
        const std::string head = "Running Processes\r\n\r\n";
        for (size_t at = log.find(head); at != std::string::npos; at = log.find(head, at + 1)) {
            const size_t end = log.find("Memory scan result:", at);
            if (end == std::string::npos) break;
            log.replace(at + head.size(), end - at - head.size(), "<processes>\r\n");
        }
        log = std::regex_replace(log, std::regex("Total modules found:[0-9]+"), "Total modules found:<n>");
        text += "[log]\r\n" + log;
        const testing_support::SeededFolders& f = machine_->Folders();
        std::vector<std::pair<std::string, std::string>> places = {
            {f.cookies, "<COOKIES>"},
            {f.appData, "<APPDATA>"},
            {f.startMenu, "<STARTMENU>"},
            {f.system, "<SYSTEM>"},
            {f.programFiles, "<PROGRAMFILES>"},
            {f.temp, "<TEMP>"},
            {f.windows, "<WINDOWS>"},
            {program_.path(), "<PROGRAM>"},
            // A path past MAX_PATH is named by short names from the drive on.
            {testing_support::ShortPathOf(f.programFiles), "<PROGRAMFILES~>"}};
        std::sort(places.begin(), places.end(),
                  [](const auto& a, const auto& b) { return a.first.size() > b.first.size(); });
        for (const auto& [from, to] : places) {
            std::string trimmed = from;
            while (!trimmed.empty() && trimmed.back() == '\\') trimmed.pop_back();
            text = ReplaceAll(text, trimmed, to);
            text = ReplaceAll(text, ReplaceAll(trimmed, "\\", "\\\\"), ReplaceAll(to, "\\", "\\\\"));
        }
        // Dates and times of files the machine planted this run; process ids.
        text = std::regex_replace(
            text,
            std::regex("(Monday|Tuesday|Wednesday|Thursday|Friday|Saturday|Sunday), [A-Z][a-z]{2} [0-9]{1,2} [0-9]{4}"),
            "<longdate>");
        text = std::regex_replace(text, std::regex("[0-9]{1,2}/[0-9]{1,2}/[0-9]{2,4}"), "<date>");
        text = std::regex_replace(text, std::regex("[0-9]{1,2}:[0-9]{2}:[0-9]{2}( [AP]M)?"), "<time>");
        text = std::regex_replace(text, std::regex("Malware Process \\| ([^|]*)\\| ([^|]*)\\| ([^|]*)\\| [0-9]+"),
                                  "Malware Process | $1| $2| $3| <pid>");
        return text;
    }

    void ExpectGolden(const std::string& name) {
        const std::string actual = Normalised();
        // The UTF-8 code page names every item as it is; the legacy one by short names where it cannot.
        const std::string path =
            testing_support::SourceDir() + "\\scanner\\tests\\golden\\" + (GetACP() == CP_UTF8 ? "utf8\\" : "") + name;
        if (GetEnvironmentVariableA("CORVANE_UPDATE_GOLDEN", nullptr, 0)) base::WriteText(path, actual);
        EXPECT_EQ(base::ReadWhole(path), actual) << "golden file " << name;
    }

    // The log's section heads, in order.
    std::vector<std::string> Sections() const {
        static const char* heads[] = {"Memory scanning started", "registry scan Started",
                                      "Folder scanning started", "Cookie scanning started",
                                      "Started Hosts file scan", "Total malware components found"};
        std::vector<std::pair<size_t, std::string>> found;
        const std::string log = Log();
        for (const char* h : heads)
            for (size_t at = log.find(h); at != std::string::npos; at = log.find(h, at + 1)) found.emplace_back(at, h);
        std::sort(found.begin(), found.end());
        std::vector<std::string> out;
        for (auto& [at, h] : found) out.push_back(h);
        return out;
    }

    testing_support::ScopedClock clock_{testing_support::MakeTime(2026, 12, 10, 10, 30, 0)};
    HookedProgress hooked_;
    RecordingHost host_;
    std::unique_ptr<scanner::ScanDriver> driver_;
};

TEST_F(ScanDriverTest, FullScanRecordsTheMachineAndWritesEverySection) {
    ASSERT_TRUE(driver_->StartScan());
    EXPECT_EQ((std::vector<std::string>{"Memory scanning started", "registry scan Started", "Folder scanning started",
                                        "Cookie scanning started", "Started Hosts file scan",
                                        "Total malware components found"}),
              Sections());
    ExpectGolden("full_scan.txt");
    EXPECT_EQ(std::set<std::string>{"C:"}, WalkedDrives());
    EXPECT_FALSE(gb_scanBusy);
    EXPECT_EQ(1, host_.Count("finished:found"));
    EXPECT_EQ(gb_scanLogFile, gb_logFileName);
}

TEST_F(ScanDriverTest, QuickScanWalksTheWindowsAndApplicationDataFolders) {
    ASSERT_TRUE(driver_->QuickScan());
    EXPECT_EQ((std::vector<std::string>{"Memory scanning started", "registry scan Started", "Folder scanning started",
                                        "Cookie scanning started", "Started Hosts file scan",
                                        "Total malware components found"}),
              Sections());
    ExpectGolden("quick_scan.txt");
}

TEST_F(ScanDriverTest, CustomScanRunsTheChosenPhasesThenTheDrivesWithOneFinish) {
    ASSERT_TRUE(driver_->CustomScan("smqs|sc"));
    EXPECT_EQ((std::vector<std::string>{"Memory scanning started", "registry scan Started", "Cookie scanning started",
                                        "Started Hosts file scan", "Folder scanning started",
                                        "Total malware components found"}),
              Sections());
    ExpectGolden("custom_scan.txt");
    EXPECT_EQ(1, host_.Count("finished:"));
    EXPECT_EQ(1, host_.Count("starting"));
}

// Each finding is listed in one section, which counts what it lists, whichever order the scan runs
// its phases in (the custom scan runs the cookies before the drives): the sections never add up to
// more than the total, which also counts a finding found again.
TEST_F(ScanDriverTest, EachFindingIsListedAndCountedInOneSection) {
    struct Case {
        const char* name;
        std::function<bool()> scan;
    };
    const Case cases[] = {{"full scan", [&] { return driver_->StartScan(); }},
                          {"quick scan", [&] { return driver_->QuickScan(); }},
                          {"custom scan", [&] { return driver_->CustomScan("smqs|sc"); }}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DeleteFileA(gb_scanLogFile.c_str());
        driver_->NewResults();
        ASSERT_TRUE(c.scan());
        const std::string log = Log();
        long sections = 0, total = -1;
        const std::regex count(
            "(Infected modules found:|Infected keys found :|Infected folders  found:|"
            "Suspicious files found:|Infected cookies found:|Bad Hosts Entry found:|"
            "Total malware components found :) ?([0-9]+)");
        for (std::sregex_iterator m(log.begin(), log.end(), count), end; m != end; ++m) {
            const long n = std::stol((*m)[2]);
            if ((*m)[1].str().rfind("Total", 0) == 0)
                total = n;
            else
                sections += n;
        }
        EXPECT_LE(sections, total);
        const size_t files = log.find("Started file scan"), end = log.find("Suspicious files found:");
        ASSERT_LT(files, end);
        const std::string fileSection = log.substr(files, end - files);
        EXPECT_EQ(fileSection.find(" file:" + gb_cookiesFolder), std::string::npos) << "a cookie in the file section";
        long listed = 0;
        for (size_t at = fileSection.find(" file:"); at != std::string::npos; at = fileSection.find(" file:", at + 1))
            ++listed;
        EXPECT_NE(log.find("Suspicious files found:" + std::to_string(listed) + "\r\n"), std::string::npos);
    }
}

// The test prefix's only fixed drive is C: (the source tree is a network drive): the custom
// scan's drive list is C: alone, and every drive flag on walks C: and nothing else.
TEST_F(ScanDriverTest, CustomScanWithEveryDriveFlagWalksOnlyTheTestMachine) {
    EXPECT_EQ(std::vector<std::string>{"C:"}, scanner::ScanDriver::SystemFixedDrives());
    const std::string root = "Software\\" + testing_support::UniqueName("CorvaneDrives");
    settings::SetRootOverride(root);
    std::string flags;
    for (int i = 0; i < 16; ++i) flags += "true|";
    settings::SaveSetting("SelectedDrives", "selected", flags);
    const bool ran = driver_->CustomScan("");
    settings::SetRootOverride("");
    RegDeleteTreeA(HKEY_CURRENT_USER, root.c_str());
    ASSERT_TRUE(ran);
    EXPECT_EQ(std::set<std::string>{"C:"}, WalkedDrives());
    EXPECT_EQ((std::vector<std::string>{"Started Hosts file scan", "Folder scanning started",
                                        "Total malware components found"}),
              Sections());
    EXPECT_EQ(1, host_.Count("finished:"));
}

// The drives the caller passes are the ones walked, whatever the remembered choice says.
TEST_F(ScanDriverTest, CustomScanWalksTheDrivesItIsGiven) {
    const std::string root = "Software\\" + testing_support::UniqueName("CorvaneDrives");
    settings::SetRootOverride(root);
    settings::SaveSetting("SelectedDrives", "selected", "true|true");
    const std::vector<std::string> selected = driver_->SelectedDrives();
    const bool ran = driver_->CustomScan("", {});
    settings::SetRootOverride("");
    RegDeleteTreeA(HKEY_CURRENT_USER, root.c_str());
    EXPECT_EQ(std::vector<std::string>{"C:"}, selected);
    ASSERT_TRUE(ran);
    EXPECT_TRUE(WalkedDrives().empty());
    EXPECT_EQ((std::vector<std::string>{"Started Hosts file scan", "Total malware components found"}), Sections());
}

TEST_F(ScanDriverTest, CustomScanWithoutCodesScansHostsAndDrivesOnly) {
    driver_->fixedDrives = [] { return std::vector<std::string>{}; };
    ASSERT_TRUE(driver_->CustomScan("nothing"));
    EXPECT_EQ((std::vector<std::string>{"Started Hosts file scan", "Total malware components found"}), Sections());
    EXPECT_GT(Engine().Tasklist.ListItems.Count(), 0);  // listed, not matched
}

// The custom scan lists the running processes once, at its start: its file phase takes that list
// as it stands and does not empty it again (a row the list held before the drives stays).
TEST_F(ScanDriverTest, CustomScanListsTheProcessesOnceForAllItsPhases) {
    for (const char* options : {"SM|SC", "SC"}) {
        SCOPED_TRACE(options);
        int listed = 0;
        hooked_.onTitle = [&](const std::string& title) {
            if (title != "Scanning Cookies...") return;  // between the listing and the drives
            listed = Engine().Tasklist.ListItems.Count();
            Engine().Tasklist.ListItems.Add("C:\\held by the list.exe").SubItems(1) = "1";
        };
        ASSERT_TRUE(driver_->CustomScan(options, {tree_.path()}));
        hooked_.onTitle = nullptr;
        EXPECT_GT(listed, 0) << "listed at the start";
        const base::ListItems& rows = Engine().Tasklist.ListItems;
        ASSERT_EQ(rows.Count(), listed + 1);
        EXPECT_EQ(rows(rows.Count()).Text, "C:\\held by the list.exe");
        EXPECT_EQ(Sections().back(), "Total malware components found");
    }
}

// Every scan's part of the log starts with when it began and what it scans, whichever phase
// comes first.
TEST_F(ScanDriverTest, EachScansPartOfTheLogSaysWhenItBeganAndWhatItScans) {
    const std::string tree = tree_.path();
    struct Case {
        const char* name;
        std::function<bool()> scan;
        std::string what;
    };
    const Case cases[] = {
        {"custom scan of the registry and a folder", [&] { return driver_->CustomScan("qs", {tree}); },
         "Custom scan: Registry, Hosts file, " + tree + "\\, the places the definitions name"},
        {"custom scan of everything", [&] { return driver_->CustomScan("SM|DS|SC", {}); },
         "Custom scan: Running processes, Registry, Deep registry scan, Cookies, Hosts file"},
        {"folder scan", [&] { return driver_->ScanSelectedFolder("ScanFolder|" + tree + "|" + tree + "\\absent"); },
         "Folder scan: " + tree + "\\, the places the definitions name"},
        // The context menu hands a folder past MAX_PATH over in its short form: the header names
        // it as the rows do, by its long names.
        {"folder scan handed over past MAX_PATH",
         [&] {
             std::string deepShort;
             EXPECT_TRUE(base::ExactProgramText(base::ShortWidePath(machine_->DeepFolder()), deepShort));
             return driver_->ScanSelectedFolder("ScanFolder|" + deepShort);
         },
         "Folder scan: " + machine_->DeepFile().substr(0, machine_->DeepFile().rfind('\\') + 1) +
             ", the places the definitions name"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DeleteFileA(gb_scanLogFile.c_str());
        ASSERT_TRUE(c.scan());
        const std::vector<std::string> lines = base::Split(Log(), '\n');
        ASSERT_GE(lines.size(), 3u);
        EXPECT_EQ(lines[0].rfind("Scanning initialized on ", 0), 0u) << lines[0];
        EXPECT_EQ(lines[1], scanlog::Rule(49) + "\r");
        EXPECT_EQ(lines[2], c.what + "\r");
    }
}

// Kept findings count in the total and are listed in no section: the summary says how many the
// keep list held back, so that the sections and it add up.
TEST_F(ScanDriverTest, TheSummaryNamesWhatTheKeepListHeldBack) {
    const std::string pf = machine_->Folders().programFiles;
    WriteIgnoreList(
        {{"Malware Folder", pf + "\\gator", "Gator"}, {"Malware File", pf + "\\gator\\gator.exe", "Gator"}});
    Engine().loadDataBase(true);
    ASSERT_TRUE(driver_->ScanSelectedFolder(pf));
    const std::string log = Log();
    EXPECT_NE(log.find("\r\nOn the ignore list: 2\r\n"), std::string::npos) << log;
    const std::smatch total = [&] {
        std::smatch m;
        std::regex_search(log, m, std::regex("Total malware components found : ([0-9]+)"));
        return m;
    }();
    ASSERT_FALSE(total.empty());
    EXPECT_EQ(std::stol(total[1]), static_cast<long>(Findings().size()) + 2);
    // Without a kept finding the summary says nothing of the keep list.
    WriteIgnoreList({});
    DeleteFileA(gb_scanLogFile.c_str());
    driver_->NewResults();
    Engine().loadDataBase(true);
    ASSERT_TRUE(driver_->ScanSelectedFolder(pf));
    EXPECT_EQ(Log().find("ignore list"), std::string::npos);
}

// A phase of the custom scan that fails is logged, and the phases after it still run.
TEST_F(ScanDriverTest, CustomScanGoesOnWithTheNextPhaseAfterOneFails) {
    hooked_.onTitle = [](const std::string& t) {
        if (t == "Scanning Registry...") throw std::runtime_error("the registry phase failed");
    };
    ASSERT_TRUE(driver_->CustomScan("QS|SC", {tree_.path()}));
    hooked_.onTitle = nullptr;
    EXPECT_EQ((std::vector<std::string>{"Cookie scanning started", "Started Hosts file scan", "Folder scanning started",
                                        "Total malware components found"}),
              Sections());
    EXPECT_NE(ErrorLog().find("Method: CustomScan"), std::string::npos) << ErrorLog();
    EXPECT_EQ(1, host_.Count("finished:"));
}

TEST_F(ScanDriverTest, FolderScanOfTheProgramFilesFolder) {
    ASSERT_FALSE(driver_->ScanSelectedFolder(""));
    EXPECT_TRUE(host_.events.empty());
    Engine().loadDataBase(true);  // the caller loads the file groups
    ASSERT_TRUE(driver_->ScanSelectedFolder(machine_->Folders().programFiles + "|" + tree_.path() + "\\absent|"));
    EXPECT_EQ((std::vector<std::string>{"Folder scanning started", "Total malware components found"}), Sections());
    ExpectGolden("folder_scan.txt");
}

// A file gets one name whichever scan finds it: the walk of the drive, of the Windows folder as
// a system may spell it, of a drive written in lower case, of a folder handed over in its short
// form (as the context menu hands a folder past MAX_PATH) or in another letter case.
TEST_F(ScanDriverTest, AFileGetsOneNameWhicheverScanFindsIt) {
    const std::string deep = machine_->DeepFile();
    const std::string sdbot = machine_->Folders().windows + "\\sdbot.exe";
    std::string deepShort;
    ASSERT_TRUE(base::ExactProgramText(base::ShortWidePath(machine_->DeepFolder()), deepShort));
    ASSERT_FALSE(deepShort.empty());
    ASSERT_LT(deepShort.size(), static_cast<size_t>(MAX_PATH));
    const std::string windows = gb_windowsFolder;
    // The items the scan listed for the two files (none when it listed neither).
    auto listed = [&] {
        std::set<std::string> items;
        for (const Row& row : Findings())
            if (row[0] == "Malware File" && (row[1] == "Trojan.Plindrox" || base::EqualsNoCase(row[2], sdbot)))
                items.insert(row[2]);
        return items;
    };
    ASSERT_TRUE(driver_->StartScan());
    ASSERT_EQ(listed(), (std::set<std::string>{deep, sdbot})) << "the walk of the drive";

    struct Case {
        const char* route;
        std::function<bool()> scan;
        std::set<std::string> items;
    };
    const Case cases[] = {
        {"quick scan, the Windows folder upper-cased",
         [&] {
             gb_windowsFolder = base::UCase(windows);
             const bool ran = driver_->QuickScan();
             gb_windowsFolder = windows;
             return ran;
         },
         {sdbot}},
        {"custom scan of the drive in lower case", [&] { return driver_->CustomScan("", {"c:"}); }, {deep, sdbot}},
        {"folder scan of the short form the context menu hands over",
         [&] {
             driver_->NewResults();
             Engine().loadDataBase(true);
             return driver_->ScanSelectedFolder("ScanFolder|" + deepShort);
         },
         {deep}},
        {"folder scan of the Windows folder in another letter case",
         [&] {
             driver_->NewResults();
             Engine().loadDataBase(true);
             return driver_->ScanSelectedFolder("ScanFolder|" + base::UCase(windows));
         },
         {sdbot}},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(c.scan()) << c.route;
        EXPECT_EQ(listed(), c.items) << c.route;
    }
}

// A folder whose name ends in a dot, beside the folder of the name without it: every walk reaches
// it by its own name (the usual calls drop the dot and reach the other), and a folder scan of it
// walks it, not its namesake.
TEST_F(ScanDriverTest, AFolderWhoseNameEndsInADotIsWalkedAsItself) {
    const std::string sdbot = base::ReadWhole(machine_->Folders().windows + "\\sdbot.exe");
    const std::string plindrox = "a program the definitions name by its file name";
    const std::wstring root = base::WidePath(tree_.path());
    const std::wstring dotted = root + L"\\dot.", plain = root + L"\\dot";
    struct Planted {
        std::wstring dotted, plain;
        ~Planted() {
            DeleteFileW(base::LongForm(dotted + L"\\sdbot.exe").c_str());
            DeleteFileW(base::LongForm(plain + L"\\plindrox.exe").c_str());
            RemoveDirectoryW(base::LongForm(dotted).c_str());
            RemoveDirectoryW(base::LongForm(plain).c_str());
        }
    } planted{dotted, plain};
    for (const auto& [folder, file, bytes] :
         {std::tuple{plain, L"plindrox.exe", &plindrox}, {dotted, L"sdbot.exe", &sdbot}}) {
        ASSERT_TRUE(CreateDirectoryW(base::LongForm(folder).c_str(), nullptr));
        base::FileHandle h(CreateFileW(base::LongForm(folder + L"\\" + file).c_str(), GENERIC_WRITE, 0, nullptr,
                                       CREATE_NEW, 0, nullptr));
        ASSERT_TRUE(h);
        DWORD written = 0;
        ASSERT_TRUE(WriteFile(h.get(), bytes->data(), static_cast<DWORD>(bytes->size()), &written, nullptr));
    }
    const std::string inDotted = tree_.path() + "\\dot.\\sdbot.exe", inPlain = tree_.path() + "\\dot\\plindrox.exe";
    auto listed = [&] {
        std::multiset<std::string> items;
        for (const Row& row : Findings())
            if (row[0] == "Malware File" && row[2].rfind(tree_.path() + "\\", 0) == 0) items.insert(row[2]);
        return items;
    };
    ASSERT_TRUE(driver_->CustomScan("", {tree_.path()}));
    EXPECT_EQ(listed(), (std::multiset<std::string>{inPlain, inDotted})) << "the walk of the folder above";
    driver_->NewResults();
    Engine().loadDataBase(true);
    ASSERT_TRUE(driver_->ScanSelectedFolder("ScanFolder|" + tree_.path() + "\\dot."));
    EXPECT_EQ(listed(), (std::multiset<std::string>{inDotted})) << "the folder scan of dot.";
}

// The custom selection walks what it names: a drive less a folder left out finds nothing in that
// folder and the rest as before, and the log's first line says what was left out; a folder alone
// is that folder.
TEST_F(ScanDriverTest, ACustomSelectionWalksItsFoldersLessTheSkippedOnes) {
    const std::string deep = machine_->DeepFile();
    const std::string sdbot = machine_->Folders().windows + "\\sdbot.exe";
    const std::string windows = machine_->Folders().windows;
    auto listed = [&] {
        std::set<std::string> items;
        for (const Row& row : Findings())
            if (row[0] == "Malware File" && (row[1] == "Trojan.Plindrox" || base::EqualsNoCase(row[2], sdbot)))
                items.insert(row[2]);
        return items;
    };
    ASSERT_TRUE(driver_->CustomScanSelection("", scanner::FolderSelection{{"C:\\"}, {windows}}));
    EXPECT_EQ(listed(), std::set<std::string>{deep}) << "the folder left out was walked";
    const std::string log = Log();
    const std::string head = log.substr(0, log.find("\r\n", log.find("Custom scan:")));
    EXPECT_NE(base::UCase(head).find(base::UCase("C:\\ (not " + windows + "\\)")), std::string::npos) << head;

    ASSERT_TRUE(driver_->CustomScanSelection("", scanner::FolderSelection{{windows}, {}}));
    EXPECT_EQ(listed(), std::set<std::string>{sdbot});
    ASSERT_TRUE(driver_->CustomScanSelection("", scanner::FolderSelection{{}, {}}));
    EXPECT_EQ(listed(), std::set<std::string>{});
}

// Each scan says it walks the files while its walk searches them: the full scan's drive walk is
// not left under the title of the load before it.
TEST_F(ScanDriverTest, EveryScanShowsTheFileWalkUnderItsOwnTitle) {
    struct Case {
        const char* route;
        std::function<bool()> scan;
    };
    const Case cases[] = {
        {"full scan", [&] { return driver_->StartScan(); }},
        {"quick scan", [&] { return driver_->QuickScan(); }},
        {"custom scan", [&] { return driver_->CustomScan("", {tree_.path()}); }},
        {"folder scan",
         [&] {
             Engine().loadDataBase(true);
             return driver_->ScanSelectedFolder("ScanFolder|" + tree_.path());
         }},
    };
    for (const Case& c : cases) {
        std::string title, atTheWalk;
        hooked_.onTitle = [&](const std::string& t) { title = t; };
        hooked_.onFiles = [&](long, long folders) {
            if (folders == 0 || !atTheWalk.empty()) return;
            atTheWalk = title;
            driver_->Abort();  // the rest of the walk says nothing more
        };
        ASSERT_TRUE(c.scan()) << c.route;
        hooked_.onTitle = nullptr;
        hooked_.onFiles = nullptr;
        EXPECT_EQ(atTheWalk, "Scanning Files N' Folders") << c.route;
    }
}

// Abort when a phase's title shows (the drive walk at its first folder):
// that phase ends, no later one runs, the end steps run once.
TEST_F(ScanDriverTest, AbortInEachPhaseSkipsEveryLaterPhase) {
    const char* const kDriveWalk = "the drive walk";
    struct Case {
        const char* title;
        std::vector<std::string> sections;
    };
    // A phase stopped before it began (its definitions not yet loaded) leaves no section; one the
    // abort stopped ends "Scan aborted", the phases before it "Scan finished".
    const Case cases[] = {
        // The memory phase writes its section before its stop test.
        {"Scanning Memory...", {"Memory scanning started", "Total malware components found"}},
        {"Scanning Registry...", {"Memory scanning started", "Total malware components found"}},
        {"Deep Registry Scanning...",
         {"Memory scanning started", "registry scan Started", "Total malware components found"}},
        // What the walk found before the abort is still logged.
        {kDriveWalk,
         {"Memory scanning started", "registry scan Started", "Folder scanning started",
          "Total malware components found"}},
        {"Scanning Cookies...",
         {"Memory scanning started", "registry scan Started", "Folder scanning started",
          "Total malware components found"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        DeleteFileA(gb_scanLogFile.c_str());
        results::Findings().Clear();
        host_.events.clear();
        // An abort is no error; a key the legacy code page cannot name is told in any scan.
        auto errors = [&] {
            return std::regex_replace(
                ErrorLog(), std::regex("\"\r\n[^\n]*cannot be written in this system's code page[^\n]*\n"), "");
        };
        const std::string errorsBefore = errors();
        hooked_.onTitle = [&](const std::string& t) {
            if (t == c.title) driver_->Abort();
        };
        long foldersAtAbort = 0, foldersAtEnd = 0;
        hooked_.onFiles = [&](long, long folders) {
            foldersAtEnd = folders;
            if (c.title == kDriveWalk && folders > 0 && !foldersAtAbort) {
                foldersAtAbort = folders;
                driver_->Abort();
            }
        };
        ASSERT_TRUE(driver_->StartScan());
        hooked_.onTitle = nullptr;
        hooked_.onFiles = nullptr;
        if (c.title == kDriveWalk) {
            ASSERT_GT(foldersAtAbort, 0);
            EXPECT_EQ(foldersAtAbort, foldersAtEnd);  // the walk searched no further folder
        }
        EXPECT_EQ(c.sections, Sections());
        const std::string log = Log();
        const bool stoppedInAPhase =
            c.title != std::string("Scanning Registry...") && c.title != std::string("Scanning Cookies...");
        auto count = [&log](const std::string& line) {
            long n = 0;
            for (size_t at = log.find(line); at != std::string::npos; at = log.find(line, at + 1)) ++n;
            return n;
        };
        EXPECT_EQ(count("\r\nScan aborted\r\n"), stoppedInAPhase ? 1 : 0) << log;
        EXPECT_EQ(count("\r\nScan finished\r\n") + count("\r\nScan aborted\r\n"),
                  static_cast<long>(c.sections.size()) - 1)
            << log;
        // The stopped phase is the last section before the summary.
        const size_t finished = log.rfind("\r\nScan finished\r\n");
        if (stoppedInAPhase && finished != std::string::npos) {
            EXPECT_LT(finished, log.find("\r\nScan aborted\r\n"));
        }
        EXPECT_NE(log.find("\r\nScan aborted on "), std::string::npos) << log;
        EXPECT_EQ(log.find("Scan completed"), std::string::npos);
        EXPECT_EQ(1, host_.Count("finished:"));
        EXPECT_FALSE(gb_scanBusy);
        EXPECT_FALSE(driver_->Running());
        EXPECT_EQ(errorsBefore, errors());
    }
    // A later scan starts afresh: the raised flag does not outlive the aborted scan's start.
    DeleteFileA(gb_scanLogFile.c_str());
    Engine().loadDataBase(true);
    ASSERT_TRUE(driver_->ScanSelectedFolder(machine_->Folders().programFiles));
    EXPECT_EQ((std::vector<std::string>{"Folder scanning started", "Total malware components found"}), Sections());
}

// Abort in the middle of the walk: the walk ends, its section is written, no cookie or hosts phase.
TEST_F(ScanDriverTest, AbortDuringTheFileWalkOfAQuickScan) {
    bool walking = false;
    hooked_.onTitle = [&](const std::string& t) { walking = t == "Scanning Files N' Folders"; };
    hooked_.onItem = [&](const std::string&) {
        if (walking) driver_->Abort();
    };
    ASSERT_TRUE(driver_->QuickScan());
    EXPECT_EQ((std::vector<std::string>{"Memory scanning started", "registry scan Started", "Folder scanning started",
                                        "Total malware components found"}),
              Sections());
    EXPECT_EQ(1, host_.Count("finished:"));
}

// A hosts file that cannot be read was not found clean: its section says so, with the reason.
TEST_F(ScanDriverTest, TheHostsSectionSaysWhenTheHostsFileCouldNotBeRead) {
    const std::string hosts = modMain::HostsFilePath();
    {
        base::FileHandle held(
            CreateFileA(hosts.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
        ASSERT_TRUE(held) << hosts;
        ASSERT_TRUE(driver_->CustomScan("", {}));
    }
    std::string log = Log();
    const size_t section = log.find("Started Hosts file scan");
    ASSERT_NE(section, std::string::npos) << log;
    log = log.substr(section, log.find("Total malware components found") - section);
    // The reason, and neither a count nor "finished": nothing was counted in a file not read.
    EXPECT_NE(log.find("=*=*=*=*=*=*=*=*=*=*=*=*=*=*=\r\nThe hosts file could not be read (see the error log) : "),
              std::string::npos)
        << log;
    for (const char* said : {"Bad Hosts Entry found", "Hosts file scan results", "Scan finished"})
        EXPECT_EQ(log.find(said), std::string::npos) << said << "\n" << log;
    EXPECT_NE(ErrorLog().find("Method: readHost"), std::string::npos);

    // Read again, it is the ordinary section.
    DeleteFileA(gb_scanLogFile.c_str());
    ASSERT_TRUE(driver_->CustomScan("", {}));
    EXPECT_EQ(Log().find("could not be read"), std::string::npos) << Log();
}

TEST_F(ScanDriverTest, AScanCannotStartWhileOneRuns) {
    std::vector<bool> second;
    hooked_.onTitle = [&](const std::string& t) {
        if (t != "Scanning Cookies...") return;
        second.push_back(driver_->QuickScan());
        second.push_back(driver_->StartScan());
        second.push_back(driver_->CustomScan("SM"));
        second.push_back(driver_->ScanSelectedFolder("C:"));
    };
    driver_->fixedDrives = [] { return std::vector<std::string>{}; };
    ASSERT_TRUE(driver_->CustomScan("SC"));
    EXPECT_EQ((std::vector<bool>{false, false, false, false}), second);
    EXPECT_EQ(1, host_.Count("starting"));
    EXPECT_EQ(1, host_.Count("finished:"));
    EXPECT_TRUE(driver_->QuickScan());  // and again once it ended
}

TEST_F(ScanDriverTest, FinishedStateWithAndWithoutFindings) {
    gb_playSounds = true;
    // Nothing found: the congratulations and the finish sound.
    ASSERT_TRUE(driver_->ScanSelectedFolder(tree_.path()));
    EXPECT_EQ((std::vector<std::string>{"result:Congratulations!, No Malware was found", "sound:finish.wav",
                                        "finished:clean:Continue"}),
              std::vector<std::string>(host_.events.end() - 3, host_.events.end()));
    // Nothing found with automatic removal on: no congratulations, no removal.
    host_.events.clear();
    gb_autoRemove = true;
    ASSERT_TRUE(driver_->ScanSelectedFolder(tree_.path()));
    EXPECT_EQ(0, host_.Count("result:Congratulations"));
    EXPECT_EQ(0, host_.removals);
    // Findings with automatic removal on: the found sound, one removal while busy, not busy after.
    host_.events.clear();
    Engine().loadDataBase(true);
    ASSERT_TRUE(driver_->ScanSelectedFolder(machine_->Folders().programFiles));
    EXPECT_EQ(1, host_.Count("sound:found.wav"));
    EXPECT_EQ(1, host_.removals);
    EXPECT_EQ(1, host_.Count("remove:busy=1"));
    EXPECT_FALSE(gb_scanBusy);
}

// The automatic removal comes before the finished state: the sound and the window's picture tell
// what it left, and the main window is given back only after it.
TEST_F(ScanDriverTest, TheAutomaticRemovalComesBeforeTheFinishedStateItDecides) {
    gb_playSounds = gb_autoRemove = true;
    struct Case {
        const char* name;
        bool takesAll;
        std::vector<std::string> end;
    };
    const Case cases[] = {
        {"everything removed", true, {"remove:busy=1", "sound:finish.wav", "finished:clean:Continue"}},
        {"one row stayed", false, {"remove:busy=1", "sound:found.wav", "finished:found:Continue"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        host_.events.clear();
        host_.onRemove = [&](results::FindingList& list) {
            while (list.Count() > (c.takesAll ? 0 : 1)) list.Rows().Remove(1);
        };
        Engine().loadDataBase(true);
        ASSERT_TRUE(driver_->ScanSelectedFolder(machine_->Folders().programFiles));
        EXPECT_EQ(0, host_.Count("result:Congratulations"));
        const auto from = std::find_if(host_.events.begin(), host_.events.end(),
                                       [](const std::string& e) { return e.rfind("remove:", 0) == 0; });
        ASSERT_NE(from, host_.events.end()) << "no removal";
        EXPECT_EQ(c.end, std::vector<std::string>(from, host_.events.end()));
    }
    host_.onRemove = nullptr;
}

// A scan nobody watches (the scheduled one) leaves its findings in the results file once it
// ended: the file of the last list replaced, and what the list holds after the automatic removal.
TEST_F(ScanDriverTest, TheResultsFileHoldsTheListOnceTheScanEnded) {
    const std::string file = program_ / results::kResultsFile;
    struct Case {
        const char* name;
        bool autoRemove;
    };
    for (const Case& c : {Case{"no removal", false}, Case{"the automatic removal took one row", true}}) {
        SCOPED_TRACE(c.name);
        base::WriteText(file, "\"Malware RegKey\",\"Last\",\"Software\\Last\",\"\",\"\",\"1\"\r\n");
        gb_autoRemove = c.autoRemove;
        host_.onRemove = [](results::FindingList& list) { list.Rows().Remove(1); };
        size_t atRemoval = 0;
        hooked_.onTitle = [&](const std::string&) { atRemoval = results::Findings().Count(); };
        Engine().loadDataBase(true);
        ASSERT_TRUE(driver_->ScanSelectedFolder(machine_->Folders().programFiles));
        hooked_.onTitle = nullptr;
        gb_autoRemove = false;
        ASSERT_GT(atRemoval, 1u);
        EXPECT_EQ(Findings().size(), c.autoRemove ? atRemoval - 1 : atRemoval);
        std::vector<Row> inFile;
        for (auto& r : results::ParseResultsRecords(base::ReadWhole(file)))
            inFile.push_back({r[0], r[1], r[2], r[3], r[4], r[5]});
        std::vector<Row> listed;
        for (const Row& r : Findings()) listed.push_back({r[0], r[1], r[2], r[3], r[4], r[6]});
        EXPECT_EQ(listed, inFile);
        EXPECT_FALSE(results::Findings().newerThanFile);
    }
}

// A folder where the results file belongs: the scan still ends, and the user is told which file
// did not take the list.
TEST_F(ScanDriverTest, AResultsFileThatCannotBeWrittenIsToldNamingTheFile) {
    const std::string file = program_ / results::kResultsFile;
    ASSERT_TRUE(CreateDirectoryA(file.c_str(), nullptr));
    Engine().loadDataBase(true);
    const bool scanned = driver_->ScanSelectedFolder(machine_->Folders().programFiles);
    RemoveDirectoryA(file.c_str());
    ASSERT_TRUE(scanned);
    EXPECT_EQ(1, host_.Count("finished:"));
    ASSERT_EQ(1, host_.Count("not saved:"));
    const auto told = std::find_if(host_.events.begin(), host_.events.end(),
                                   [](const std::string& e) { return e.rfind("not saved:", 0) == 0; });
    EXPECT_NE(told->find(file), std::string::npos) << *told;
    EXPECT_TRUE(results::Findings().newerThanFile) << "the list stays newer than the file";
    // A file that takes the list tells nothing.
    ASSERT_TRUE(driver_->ScanSelectedFolder(machine_->Folders().programFiles));
    EXPECT_EQ(1, host_.Count("not saved:"));
}

// A driver step that throws is logged and the scan still ends: never busy for ever.
TEST_F(ScanDriverTest, AFailingStepStillEndsTheScan) {
    driver_->fixedDrives = []() -> std::vector<std::string> { throw std::runtime_error("drives unreadable"); };
    ASSERT_TRUE(driver_->CustomScan(""));
    EXPECT_FALSE(gb_scanBusy);
    EXPECT_EQ(1, host_.Count("finished:"));
    EXPECT_NE(std::string::npos, ErrorLog().find("CustomScan"));
}

}  // namespace

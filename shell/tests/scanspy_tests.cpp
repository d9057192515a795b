// The scanning and results windows as views: what the engine reports reaches the controls and the
// scanning movie, and the results window shows the program's results list.
#include <gtest/gtest.h>
#include <windows.h>
// after windows.h
#include <commctrl.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "base/Handles.h"
#include "base/Modal.h"
#include "base/Text.h"
#include "base/TextFile.h"
#include "base/testing/Testing.h"
#include "core/Globals.h"
#include "core/SettingsStore.h"
#include "core/SpecialFolders.h"
#include "core/Statistics.h"
#include "core/Work.h"
#include "core/modLanguage.h"
#include "core/tests/CoreTestSupport.h"
#include "definitions/DefinitionsPacker.h"
#include "definitions/DefinitionsStore.h"
#include "definitions/StringCipher.h"
#include "results/FindingList.h"
#include "results/IgnoreList.h"
#include "results/KeepList.h"
#include "results/RemoveSelected.h"
#include "results/ResultsFile.h"
#include "scanner/ScanEngine.h"
#include "scanner/ScanGlobals.h"
#include "scanner/ScanLog.h"
#include "shell/common/CursorPosition.h"
#include "shell/main/frmMain.h"
#include "shell/main/frmMenu.h"
#include "shell/options/frmMsgBox.h"
#include "shell/scan/frmResultBackup.h"
#include "shell/scan/frmScanSpy.h"
#include "shell/tests/FirstYield.h"
#include "ui/MessageLoop.h"

namespace {

class ScanWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        results::Findings().Clear();
        frmScanSpy.Load();
        frmScanSpy.DisplayPacingMs = 0;
    }
    void TearDown() override {
        frmScanSpy.Unload();
        frmScanSpy.DisplayPacingMs = 50;
        results::Findings().Clear();
        gb_loadCookieDefs = false;
    }
    testing_support::ScopedProgramFolder program_;
};

}  // namespace

TEST_F(ScanWindowTest, CountersReachTheControlsAndTheMovie) {
    frmScanSpy.RunningProcCount = 37;
    frmScanSpy.AddSpytoListview("Malware Process", "C:\\p.exe", "Spy", 9, "1", "", "");
    frmScanSpy.AddSpytoListview("Malware RegKey", "Software\\Bad", "Spy", 5, "", "", "");
    frmScanSpy.AddSpytoListview("Tracking Cookie", "C:\\c.txt", "Spy", 3, "", "", "");
    const std::pair<const char*, const char*> expected[] = {
        {"_root.ScanMovie_ProcessesRunning", "37"},
        {"_root.ScanMovie_MIgnorList", "0"},
        {"_root.ScanMovie_MFound", "3"},
        {"_root.ScanMovie_MNIgnorList", "3"},
        {"_root.ScanMovie_IFiles", "1"},
        {"_root.ScanMovie_IFolders", "0"},
        {"_root.ScanMovie_IMProcesses", "1"},
        {"_root.ScanMovie_IRItems", "1"},
    };
    for (const auto& [name, value] : expected) EXPECT_EQ(frmScanSpy.flash.GetVariable(name), value) << name;
    EXPECT_EQ(frmScanSpy.txtComponent.Text(), "3");
    EXPECT_EQ(frmScanSpy.txtNewComponent.Text(), "3");
    EXPECT_EQ(frmScanSpy.lblProc.Text(), "1");
}

TEST_F(ScanWindowTest, LoadTitleAndStatusLineReachTheMovie) {
    modDefinitions::SetDefinitionsText(
        modDefinitions::ScrambleDefinitionsSource("[COOK]\r\nCOOKT0=DoubleClick\r\nCOOKC0=doubleclick\r\n"));
    gb_loadCookieDefs = true;
    frmScanSpy.loadDataBase(false);
    EXPECT_EQ(frmScanSpy.lblScanOption.Caption(), "Loading Cookies Database...");
    EXPECT_EQ(frmScanSpy.flash.GetVariable("_root.ScanTitle"), "Loading Cookies Database...");
    const std::string line = "Loading Database - " + std::to_string(gb_progressCount);
    EXPECT_EQ(frmScanSpy.txtCurrScan.Text(), line);
    EXPECT_EQ(frmScanSpy.flash.GetVariable("_root.ScanningMovie_ScanResult"), line);
    EXPECT_EQ(frmScanSpy.MousePointer(), 0);
    EXPECT_EQ(frmScanSpy.lstCookies.ListItems.Count(), 1) << "the window shows the engine's lists";
}

// While the drive section is written the window says so; the hourglass goes with it.
TEST_F(ScanWindowTest, WritingTheDriveSectionIsShownInTheStatusLine) {
    gb_scanLogFile = program_ / "logs\\ScanLog.log";
    CreateDirectoryA((program_ / "logs").c_str(), nullptr);
    scanlog::CreateDriveScanLogFile(scanner::ProgramEngine());
    EXPECT_EQ(frmScanSpy.txtCurrScan.Text(), "Writing Scan Results Log File");
    EXPECT_EQ(frmScanSpy.flash.GetVariable("_root.ScanningMovie_ScanResult"), "Writing Scan Results Log File");
    EXPECT_EQ(frmScanSpy.MousePointer(), 0);
    EXPECT_TRUE(base::FileExists(gb_scanLogFile));
    gb_scanLogFile.clear();
}

TEST_F(ScanWindowTest, PacedDisplayShowsTheLastStateOnceFlushed) {
    frmScanSpy.DisplayPacingMs = 60000;  // nothing is shown until the timer or a flush
    for (int i = 0; i < 50; ++i)
        frmScanSpy.AddSpytoListview("Malware File", "C:\\f" + std::to_string(i) + ".exe", "Spy", 3, "", "", "");
    frmScanSpy.FlushDisplay();
    EXPECT_EQ(frmScanSpy.flash.GetVariable("_root.ScanMovie_MFound"), "50");
    EXPECT_EQ(frmScanSpy.lblFiles.Text(), "50");
}

TEST_F(ScanWindowTest, UnloadedWindowNoLongerListensToTheEngine) {
    EXPECT_NE(frmScanSpy.engine.Progress(), nullptr);
    frmScanSpy.Unload();
    EXPECT_EQ(frmScanSpy.engine.Progress(), nullptr);
    // The engine goes on recording without a window.
    frmScanSpy.engine.AddSpytoListview("Malware File", "C:\\a.exe", "Spy", 3, "", "", "");
    EXPECT_EQ(results::Findings().Count(), 1);
    frmScanSpy.Load();
    EXPECT_NE(frmScanSpy.engine.Progress(), nullptr);
}

// The scanning window hides its movie's context menu while it stands, and its unload keeps the
// result counters in the settings store; the home page shows the figures at once, without a reload.
TEST_F(ScanWindowTest, UnloadKeepsTheResultCountersAndGivesTheMovieItsMenuBack) {
    core_test::ScopedSettingsRoot settingsRoot;
    frmMain.flash.SetVariable("_root.NumberOfScans", "before");
    const HWND player = CursorPosition::FindFlashPlayerWindow(frmScanSpy.hWnd());
    ASSERT_NE(player, nullptr);
    EXPECT_EQ(CursorPosition::HookedSlot(player), 10);
    gb_totalSpyFilesRemoved = 7;
    gb_totalSpywareFound = 9;
    frmScanSpy.Unload();
    EXPECT_FALSE(CursorPosition::IsHooked(player));
    EXPECT_EQ(settings::GetSetting("Results", "gb_totalSpyFilesRemoved"), "7");
    EXPECT_EQ(settings::GetSetting("Results", "gb_totalSpywareFound"), "9");
    EXPECT_EQ(frmMain.flash.GetVariable("_root.NumberOfScans"), std::to_string(modMain::getNumberOfScans()));
    gb_totalSpyFilesRemoved = gb_totalSpywareFound = 0;
    frmScanSpy.Load();
}

TEST(ResultsWindow, ShowsTheRowsOfTheResultsList) {
    results::Findings().Clear();
    frmResultBackup.Show();
    results::Findings().Add({results::FindingKind::File, "Spy", "C:\\a.exe", "", "C:\\a.exe", "", true});
    EXPECT_EQ(SendMessageA(frmResultBackup.SpyListView.hWnd(), LVM_GETITEMCOUNT, 0, 0), 1);
    EXPECT_EQ(frmResultBackup.SpyListView.CellText(0, 2), "C:\\a.exe");
    EXPECT_EQ(&frmResultBackup.SpyListView.ListItems, &results::Findings().Rows());
    frmResultBackup.Unload();
    EXPECT_EQ(results::Findings().Count(), 0) << "the findings go with the window";
}

namespace {

// Lets the window's timers run for `ms` milliseconds.
void PumpFor(DWORD ms) {
    const ULONGLONG end = GetTickCount64() + ms;
    while (GetTickCount64() < end) {
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
        Sleep(10);
    }
}

class ScanWindowStatesTest : public ::testing::Test {
protected:
    void SetUp() override {
        results::Findings().Clear();
        gb_scanLogFile = program_ / "logs\\ScanLog.log";
        gb_autoRemove = gb_playSounds = false;
        frmScanSpy.Show();
        frmScanSpy.ShowResultsList = [this] { ++resultsShown_; };
    }
    void TearDown() override {
        frmScanSpy.MainWindowScanning = nullptr;
        frmScanSpy.ShowResultsList = nullptr;
        if (frmScanSpy.Loaded()) frmScanSpy.Unload();
        results::Findings().Clear();
        gb_scanAborted = gb_shuttingDown = false;
    }
    testing_support::ScopedProgramFolder program_;
    testing_support::TempFolder empty_;
    int resultsShown_ = 0;
};

}  // namespace

TEST_F(ScanWindowStatesTest, FinishedScanShowsContinueAndLeavesOnIt) {
    std::vector<bool> mainScanning;
    frmScanSpy.MainWindowScanning = [&](bool scanning) { mainScanning.push_back(scanning); };
    ASSERT_TRUE(frmScanSpy.ScanSelectedFolder(empty_.path()));
    EXPECT_EQ((std::vector<bool>{true, false}), mainScanning);
    EXPECT_EQ("Continue", frmScanSpy.flash.GetVariable("_root.ButtonCaption"));
    EXPECT_EQ("1", frmScanSpy.flash.GetVariable("_root.stopMovie"));
    EXPECT_EQ("Congratulations!, No Malware was found", frmScanSpy.flash.GetVariable("_root.ScanningMovie_ScanResult"));
    EXPECT_FALSE(frmScanSpy.SpiderShown());
    EXPECT_TRUE(frmScanSpy.Loaded());
    EXPECT_FALSE(gb_scanBusy);

    frmScanSpy.flash.InjectCommand("IDC_FS_ABORTSCANNING");
    EXPECT_FALSE(IsWindowVisible(frmScanSpy.hWnd()));
    PumpFor(400);
    EXPECT_FALSE(frmScanSpy.Loaded());
    EXPECT_EQ(0, resultsShown_);  // nothing found: no results list
}

// Abort while the scan runs: stop flag raised, window hidden at once, kept until the scan returned,
// then unloaded with the results list shown; a second scan and an unload are refused meanwhile.
TEST_F(ScanWindowStatesTest, AbortDuringAScanEndsTheWindowOnlyAfterTheScan) {
    bool refused = false, unloadRefused = false, flagRaised = false, hidden = false;
    frmScanSpy.MainWindowScanning = [&](bool scanning) {
        if (!scanning) return;
        results::Findings().AddRow("Malware File", {});  // something to show afterwards
        refused = !frmScanSpy.QuickScan();
        frmScanSpy.flash.InjectCommand("idc_fs_abortscanning");
        flagRaised = gb_scanAborted;
        hidden = !IsWindowVisible(frmScanSpy.hWnd());
        unloadRefused = !frmScanSpy.Unload();
    };
    ASSERT_TRUE(frmScanSpy.ScanSelectedFolder(empty_.path()));
    EXPECT_TRUE(refused);
    EXPECT_TRUE(flagRaised);
    EXPECT_TRUE(hidden);
    EXPECT_TRUE(unloadRefused);
    EXPECT_TRUE(frmScanSpy.Loaded());  // the finished steps wrote to a living window
    EXPECT_FALSE(gb_scanBusy);
    PumpFor(400);
    EXPECT_FALSE(frmScanSpy.Loaded());
    EXPECT_EQ(1, resultsShown_);
}

// A question that comes between the Abort and the results (the closing one, from the tray) is
// answered first: the results wait for it instead of coming over it and holding it disabled.
TEST_F(ScanWindowStatesTest, ResultsAfterAnAbortWaitForAQuestionAskedMeanwhile) {
    CopyFileA((testing_support::ProgramDir() + "\\alerts.scw").c_str(), (program_ / "alerts.scw").c_str(), FALSE);
    frmScanSpy.MainWindowScanning = [&](bool scanning) {
        if (!scanning) return;
        results::Findings().AddRow("Malware File", {});
        frmScanSpy.flash.InjectCommand("idc_fs_abortscanning");
    };
    ASSERT_TRUE(frmScanSpy.ScanSelectedFolder(empty_.path()));
    int shownDuringQuestion = -1;
    base::modal::Expect("frmMsgBox", [&](const base::modal::Step&) -> long {
        PumpFor(400);
        shownDuringQuestion = resultsShown_;
        return 1;
    });
    EXPECT_EQ(frmMsgBox.msgbox("Are you sure, you want to close the program ?", "Corvane"), 1);
    frmMsgBox.Unload();
    EXPECT_EQ(shownDuringQuestion, 0);
    PumpFor(400);
    EXPECT_EQ(resultsShown_, 1);
    EXPECT_FALSE(frmScanSpy.Loaded());
}

TEST_F(ScanWindowStatesTest, UnknownMovieCommandIsShownToTheUser) {
    std::string shown;
    base::modal::Expect("MsgBox", [&](const base::modal::Step& s) -> long {
        shown = s.text;
        return IDOK;
    });
    frmScanSpy.flash.InjectCommand("IDC_FS_WHATEVER");
    EXPECT_EQ("IDC_FS_WHATEVER not handeled yet", shown);
    EXPECT_EQ(0u, base::modal::Pending());
    EXPECT_TRUE(frmScanSpy.Loaded());
}

// The walks' own counters: registry items looked at and process comparisons reach the movie.
TEST_F(ScanWindowTest, SearchedRegistryItemsAndCheckedProcessesReachTheMovie) {
    frmScanSpy.flash.LoadMovie(0, testing_support::ProgramDir() + "\\Scanning.scw");
    for (int i = 0; i < 3; ++i) {
        base::ListItem& row = frmScanSpy.lstRegKSearch.ListItems.Add("");
        row.SubItems(1) = "Spy";
        row.SubItems(2) = "Software\\CorvaneNoSuchKey" + std::to_string(i);
    }
    frmScanSpy.engine.CheckRegKList();
    for (int i = 0; i < 5; ++i) frmScanSpy.engine.CheckMType("C:\\Windows\\notepad.exe", "bad.exe", "Spy", "1");
    frmScanSpy.engine.UpdateScanMovieCounters();
    EXPECT_EQ(frmScanSpy.flash.GetVariable("_root.ScanMovie_SRItems"), "3");
    EXPECT_EQ(frmScanSpy.flash.GetVariable("_root.ScanMovie_SMProcesses"), "5");
    EXPECT_EQ(frmScanSpy.flash.ShownText("_root.ScanMovie_SRItems"), "3") << "the face has a field for it";
    EXPECT_EQ(frmScanSpy.flash.ShownText("_root.ScanMovie_SMProcesses"), "5");
}

// Every scan counts what it searched from zero, though the window stays loaded between scans.
TEST_F(ScanWindowStatesTest, SearchCountersStartAtZeroForEveryScan) {
    for (const char* sub : {"a", "b", "a\\c"}) CreateDirectoryA((empty_ / sub).c_str(), nullptr);
    for (const char* file : {"one.txt", "a\\two.txt", "a\\c\\three.txt", "b\\four.txt"})
        base::WriteText(empty_ / file, "x");
    std::vector<std::pair<std::string, std::string>> shown;
    for (int scan = 0; scan < 2; ++scan) {
        frmScanSpy.engine.counters.RegistryItemsSearched = 99;  // left over from an earlier scan
        frmScanSpy.engine.counters.ProcessChecks = 77;
        ASSERT_TRUE(frmScanSpy.ScanSelectedFolder(empty_.path()));
        ASSERT_TRUE(frmScanSpy.Loaded());
        shown.emplace_back(frmScanSpy.flash.GetVariable("_root.ScanMovie_SFolders"),
                           frmScanSpy.flash.GetVariable("_root.ScanMovie_SFiles"));
        EXPECT_EQ(frmScanSpy.flash.GetVariable("_root.ScanMovie_SRItems"), "0") << "scan " << scan;
        EXPECT_EQ(frmScanSpy.flash.GetVariable("_root.ScanMovie_SMProcesses"), "0") << "scan " << scan;
    }
    EXPECT_EQ(shown[0].second, "4");
    EXPECT_NE(shown[0].first, "0");
    EXPECT_EQ(shown[1], shown[0]) << "the second scan of the same folder counts the same";
}

// ---- the window during a real scan

namespace {

// Calls `seen` each time a control of the movie's face has taken a new text (on this thread),
// and each time one has painted, for as long as it lives.
class FaceWatch {
public:
    using Seen = std::function<void(HWND control, UINT message)>;
    FaceWatch(HWND player, Seen seen) : player_(player), seen_(std::move(seen)) {
        current_ = this;
        hook_ = SetWindowsHookExA(WH_CALLWNDPROCRET, &Proc, nullptr, GetCurrentThreadId());
    }
    ~FaceWatch() {
        if (hook_) UnhookWindowsHookEx(hook_);
        current_ = nullptr;
    }
    FaceWatch(const FaceWatch&) = delete;
    FaceWatch& operator=(const FaceWatch&) = delete;
    bool Hooked() const { return hook_ != nullptr; }

private:
    static LRESULT CALLBACK Proc(int code, WPARAM wParam, LPARAM lParam) {
        const auto* m = reinterpret_cast<const CWPRETSTRUCT*>(lParam);
        if (code == HC_ACTION && current_ && (m->message == WM_SETTEXT || m->message == WM_PAINT) &&
            GetParent(m->hwnd) == current_->player_)
            current_->seen_(m->hwnd, m->message);
        return CallNextHookEx(nullptr, code, wParam, lParam);
    }
    static inline FaceWatch* current_ = nullptr;
    HWND player_;
    Seen seen_;
    HHOOK hook_ = nullptr;
};

// The eight result counters as the movie holds them (`shown`: as its face shows them).
struct Counters {
    long found, ignored, fresh, processes, registry, folders, files, running;
    static Counters Of(const movie::ShockwaveFlash& flash, bool shown) {
        auto n = [&](const char* name) {
            return std::atol((shown ? flash.ShownText(name) : flash.GetVariable(name)).c_str());
        };
        return {n("_root.ScanMovie_MFound"),      n("_root.ScanMovie_MIgnorList"),
                n("_root.ScanMovie_MNIgnorList"), n("_root.ScanMovie_IMProcesses"),
                n("_root.ScanMovie_IRItems"),     n("_root.ScanMovie_IFolders"),
                n("_root.ScanMovie_IFiles"),      n("_root.ScanMovie_ProcessesRunning")};
    }
    bool AddUp() const { return found == processes + registry + folders + files && fresh == found - ignored; }
    std::string Text() const {
        return "found " + std::to_string(found) + " = " + std::to_string(processes) + " + " + std::to_string(registry) +
               " + " + std::to_string(folders) + " + " + std::to_string(files) + ", ignored " +
               std::to_string(ignored) + ", new " + std::to_string(fresh);
    }
};

// A real scan seen through the scanning window: the running processes and the registry of the
// prefix, then a folder tree holding files and a folder the sample definitions name (one of them
// on the keep list), with the window's movie and picture as the build assembled them.
class ScanWindowDuringAScanTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(CopyFileA((testing_support::ProgramDir() + "\\Scanning.scw").c_str(),
                              (program_ / "Scanning.scw").c_str(), FALSE));
        CopyFileA((testing_support::ProgramDir() + "\\Spider.bmp").c_str(), (program_ / "Spider.bmp").c_str(), FALSE);
        if (!modEncryption::Encryptor()) modEncryption::LoadEncryption();
        modDefinitions::SetDefinitionsText(modDefinitions::ScrambleDefinitionsSource(
            base::ReadWhole(testing_support::SourceDir() + "\\assets\\definitions\\definitions.txt")));
        gb_trojans = gb_dialers = gb_scanBHO = gb_keyLoggers = gb_spywareAdware = true;
        gb_autoRemove = gb_playSounds = gb_markChecked = gb_advancedScanning = false;
        // The definitions' fixed paths lead nowhere: only the tree holds what they name.
        for (std::string* g :
             {&gb_windowsFolder, &gb_systemFolder, &gb_programFilesFolder, &gb_commonFilesFolder, &gb_tempFolder,
              &gb_appDataFolder, &gb_desktopFolder, &gb_programsFolder, &gb_personalFolder, &gb_favoritesFolder,
              &gb_startupFolder, &gb_startMenuFolder, &gb_desktopDirFolder, &gb_commonStartMenuFolder,
              &gb_commonProgramsFolder, &gb_commonStartupFolder, &gb_commonDesktopDirFolder, &gb_commonFavoritesFolder})
            *g = tree_ / "absent";
        gb_scanLogFile = program_ / "logs\\ScanLog.log";
        for (const char* sub : {"Downloads", "Documents", "Games", "Program Files", "Program Files\\lop"})
            ASSERT_TRUE(CreateDirectoryA((tree_ / sub).c_str(), nullptr)) << sub;
        for (const char* file : {"Downloads\\gator.exe", "Downloads\\xxxdial.exe", "Games\\bpk.exe",
                                 "Program Files\\lop\\lopsearch.dll", "Documents\\letter.txt"})
            base::WriteText(tree_ / file, "");
        results::RewriteKeepList(program_ / results::kIgnoreListFile,
                                 {{"Malware File", tree_ / "Games\\bpk.exe", "KeyLogger.Perfect"}});
        results::Findings().Clear();
        frmScanSpy.Show();
        player_ = CursorPosition::FindFlashPlayerWindow(frmScanSpy.hWnd());
        ASSERT_NE(player_, nullptr);
        ASSERT_TRUE(frmScanSpy.flash.MovieLoaded());
    }
    void TearDown() override {
        if (frmScanSpy.Loaded()) frmScanSpy.Unload();
        results::Findings().Clear();
        modDefinitions::SetDefinitionsText("");
        gb_trojans = gb_dialers = gb_scanBHO = gb_keyLoggers = gb_spywareAdware = false;
        for (std::string* g :
             {&gb_windowsFolder, &gb_systemFolder, &gb_programFilesFolder, &gb_commonFilesFolder, &gb_tempFolder,
              &gb_appDataFolder, &gb_desktopFolder, &gb_programsFolder, &gb_personalFolder, &gb_favoritesFolder,
              &gb_startupFolder, &gb_startMenuFolder, &gb_desktopDirFolder, &gb_commonStartMenuFolder,
              &gb_commonProgramsFolder, &gb_commonStartupFolder, &gb_commonDesktopDirFolder, &gb_commonFavoritesFolder})
            g->clear();
    }

    // The memory, the registry (its definitions and the deep walks), the hosts file, then the tree.
    void Scan() { ASSERT_TRUE(frmScanSpy.scans.CustomScan("SM|QS|DS", {tree_.path()})); }

    testing_support::ScopedProgramFolder program_;
    testing_support::TempFolder tree_;
    HWND player_ = nullptr;
};

bool StartsWith(const std::string& text, const std::string& start) {
    return text.size() >= start.size() && _strnicmp(text.c_str(), start.c_str(), start.size()) == 0;
}

}  // namespace

// The line under the title names what the scan looks at: a running program in the memory phase,
// keys in the deep registry walk, the tree's folders in the file walk, read from the movie each
// time its face changed.
TEST_F(ScanWindowDuringAScanTest, TheItemLineNamesTheProcessesKeysAndFoldersOfEachPhase) {
    std::map<std::string, std::vector<std::string>> lines;  // by the title they were shown under
    FaceWatch watch(player_, [&](HWND, UINT message) {
        if (message != WM_SETTEXT) return;
        std::vector<std::string>& under = lines[frmScanSpy.flash.GetVariable("_root.ScanTitle")];
        const std::string line = frmScanSpy.flash.GetVariable("_root.ScanningMovie_ScanResult");
        if (under.empty() || under.back() != line) under.push_back(line);
    });
    ASSERT_TRUE(watch.Hooked());
    Scan();

    auto describe = [&](const std::string& title) {
        std::string all;
        for (const std::string& l : lines[title]) all += "\n  [" + l + "]";
        return title + ":" + all;
    };
    const std::string memory = modLanguage::getMessage("1037", "Scanning Memory...");
    const std::vector<std::string>& processes = lines[memory];
    EXPECT_TRUE(std::any_of(processes.begin(), processes.end(),
                            [](const std::string& l) {
                                return l.size() > 7 && l[1] == ':' && base::UCase(l.substr(l.size() - 4)) == ".EXE";
                            }))
        << "no running program shown: " << describe(memory);

    const std::string deep = modLanguage::getMessage("1005", "Deep Registry Scanning...");
    std::set<std::string> keys;
    for (const std::string& l : lines[deep])
        if (!l.empty() && !StartsWith(l, "Loading Database")) keys.insert(l);
    EXPECT_GE(keys.size(), 2u) << "the walk shows no keys: " << describe(deep);
    EXPECT_TRUE(std::any_of(keys.begin(), keys.end(), [](const std::string& k) { return k.find('\\') != k.npos; }))
        << "no key path shown: " << describe(deep);

    const std::string files = modLanguage::getMessage("1007", "Scanning Files N' Folders");
    const std::vector<std::string>& folders = lines[files];
    EXPECT_TRUE(
        std::any_of(folders.begin(), folders.end(),
                    [&](const std::string& l) { return StartsWith(l, tree_.path() + "\\") && l.back() == '\\'; }))
        << "no folder of the tree shown: " << describe(files);
}

// Each time the movie's face changes during a scan, the counters the movie holds add up (found is
// the four kinds together, new is found less ignored), and so do those its face shows whenever it
// has drawn them.
TEST_F(ScanWindowDuringAScanTest, TheCountersAddUpAtEveryChangeOfTheFace) {
    int checked = 0, drawnChecked = 0;
    std::vector<std::string> wrong;
    FaceWatch watch(player_, [&](HWND control, UINT message) {
        const Counters held = Counters::Of(frmScanSpy.flash, false);
        if (message == WM_SETTEXT && (++checked, !held.AddUp())) wrong.push_back("held: " + held.Text());
        // A control that was visible as it took its text has drawn it; a painted one too.
        if (message == WM_PAINT || IsWindowVisible(control)) {
            const Counters drawn = Counters::Of(frmScanSpy.flash, true);
            if (++drawnChecked, !drawn.AddUp()) wrong.push_back("drawn: " + drawn.Text());
        }
    });
    ASSERT_TRUE(watch.Hooked());
    Scan();

    const Counters end = Counters::Of(frmScanSpy.flash, true);
    EXPECT_GE(end.files, 3) << end.Text();  // the two files and the folder's file
    EXPECT_GE(end.folders, 1) << end.Text();
    EXPECT_EQ(end.ignored, 1) << end.Text();
    EXPECT_TRUE(end.AddUp()) << end.Text();
    EXPECT_GT(checked, 0);
    EXPECT_GT(drawnChecked, 0);
    EXPECT_TRUE(wrong.empty()) << wrong.size() << " of " << checked << " changes, first: " << wrong.front();
}

namespace {
// The picture the window shows of its own in front of the movie (a bitmap control that is no part
// of the movie's face), or nullptr.
HWND ShownPicture(HWND form, HWND player) {
    for (HWND child = GetWindow(form, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        if (child == player || !IsWindowVisible(child)) continue;
        if (SendMessageA(child, STM_GETIMAGE, IMAGE_BITMAP, 0) != 0) return child;
    }
    return nullptr;
}

bool InFront(HWND window, HWND other) {
    for (HWND above = GetWindow(other, GW_HWNDPREV); above; above = GetWindow(above, GW_HWNDPREV))
        if (above == window) return true;
    return false;
}
}  // namespace

// A scan that found something ends with the window's picture beside the button, in front of the
// movie and over nothing of its face; a scan that found nothing, and the start of the next scan,
// show none.
TEST_F(ScanWindowDuringAScanTest, ThePictureShowsWhenTheScanFoundSomething) {
    testing_support::TempFolder empty;
    struct Case {
        const char* what;
        std::string folder;
        bool shown;
    };
    const Case cases[] = {{"nothing found", empty.path(), false}, {"findings", tree_.path(), true}};
    for (const Case& c : cases) {
        bool shownAtStart = true;
        frmScanSpy.MainWindowScanning = [&](bool scanning) {
            if (scanning) shownAtStart = ShownPicture(frmScanSpy.hWnd(), player_) != nullptr;
        };
        frmScanSpy.scans.NewResults();
        frmScanSpy.loadDataBase(true);
        ASSERT_TRUE(frmScanSpy.ScanSelectedFolder(c.folder)) << c.what;
        frmScanSpy.MainWindowScanning = nullptr;
        EXPECT_FALSE(shownAtStart) << c.what;
        const HWND picture = ShownPicture(frmScanSpy.hWnd(), player_);
        EXPECT_EQ(picture != nullptr, c.shown) << c.what;
        if (!picture) continue;
        EXPECT_TRUE(InFront(picture, player_));
        RECT at, client;
        GetWindowRect(picture, &at);
        GetClientRect(frmScanSpy.hWnd(), &client);
        MapWindowPoints(HWND_DESKTOP, frmScanSpy.hWnd(), reinterpret_cast<POINT*>(&at), 2);
        EXPECT_GT(at.right - at.left, 0);
        EXPECT_TRUE(at.left >= 0 && at.top >= 0 && at.right <= client.right && at.bottom <= client.bottom);
        for (HWND item = GetWindow(player_, GW_CHILD); item; item = GetWindow(item, GW_HWNDNEXT)) {
            RECT r, overlap;
            GetWindowRect(item, &r);
            MapWindowPoints(HWND_DESKTOP, frmScanSpy.hWnd(), reinterpret_cast<POINT*>(&r), 2);
            char text[128] = "";
            GetWindowTextA(item, text, sizeof text);
            EXPECT_FALSE(IntersectRect(&overlap, &r, &at)) << "the picture covers \"" << text << "\"";
        }
    }
}

// The window's load sizes the movie to the window: a window larger than the movie (as on a screen
// of more than 96 dots an inch, the window being set in twips) has the movie fill it, face and
// all; a smaller one keeps the movie's size.
TEST_F(ScanWindowDuringAScanTest, TheMovieFillsAWindowLargerThanItself) {
    struct Case {
        long widthTwips, heightTwips;
    };
    for (const Case& c : {Case{9000, 6300}, Case{6000, 4500}, Case{7500, 5100}}) {
        frmScanSpy.Unload();
        frmScanSpy.Move(0, 0, c.widthTwips, c.heightTwips);
        frmScanSpy.Load();
        RECT client;
        GetClientRect(frmScanSpy.hWnd(), &client);
        const std::string what = std::to_string(client.right) + " by " + std::to_string(client.bottom);
        EXPECT_EQ(frmScanSpy.flash.Width(), std::max<int>(client.right, 500)) << what;
        EXPECT_EQ(frmScanSpy.flash.Height(), std::max<int>(client.bottom, 340)) << what;
        EXPECT_EQ(frmScanSpy.Width(), c.widthTwips) << "the window keeps its size";
        EXPECT_EQ(frmScanSpy.Height(), c.heightTwips) << "the window keeps its size";
        // The face's button ends where the stage's does, on the movie's scale.
        player_ = CursorPosition::FindFlashPlayerWindow(frmScanSpy.hWnd());
        const HWND button = FindWindowExA(player_, nullptr, "BUTTON", nullptr);
        ASSERT_NE(button, nullptr);
        RECT r;
        GetWindowRect(button, &r);
        MapWindowPoints(HWND_DESKTOP, player_, reinterpret_cast<POINT*>(&r), 2);
        EXPECT_NEAR(r.right, 484.0 * frmScanSpy.flash.Width() / 500, 1.0) << what;
    }
}

// A results file that another program holds open: the scan's end says so on the item line, and
// the line shows the whole message, its last line included.
TEST_F(ScanWindowDuringAScanTest, TheItemLineShowsTheResultsFileMessageWhole) {
    const std::string results = program_ / results::kResultsFile;
    base::WriteText(results, "");
    base::Handle held(CreateFileA(results.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_NE(held.get(), INVALID_HANDLE_VALUE);
    base::modal::Expect("frmMsgBox", [](const base::modal::Step&) -> long { return 1; });
    frmScanSpy.scans.NewResults();
    frmScanSpy.loadDataBase(true);
    ASSERT_TRUE(frmScanSpy.ScanSelectedFolder(tree_.path()));
    EXPECT_EQ(base::modal::Pending(), 0u);

    const std::string line = frmScanSpy.flash.GetVariable("_root.ScanningMovie_ScanResult");
    ASSERT_EQ(line.rfind("The results could not be saved to " + results, 0), 0u) << line;
    HWND field = nullptr;
    for (HWND h = GetWindow(player_, GW_CHILD); h && !field; h = GetWindow(h, GW_HWNDNEXT)) {
        char text[512] = "";
        GetWindowTextA(h, text, sizeof text);
        if (line == text) field = h;
    }
    ASSERT_NE(field, nullptr) << "the face shows no such line";
    // Measured as the static control draws it, with its font and width.
    RECT shown, needed;
    GetClientRect(field, &shown);
    needed = shown;
    HDC dc = GetDC(field);
    const HGDIOBJ old = SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessageA(field, WM_GETFONT, 0, 0)));
    DrawTextA(dc, line.c_str(), -1, &needed, DT_CALCRECT | DT_WORDBREAK | DT_EXPANDTABS | DT_NOPREFIX);
    SelectObject(dc, old);
    ReleaseDC(field, dc);
    EXPECT_LE(needed.bottom - needed.top, shown.bottom - shown.top) << "the line's last line is cut";
    EXPECT_LE(needed.right - needed.left, shown.right - shown.left);
}

// The automatic removal after a scan has the face of a removal: the hourglass over the scanning
// window, the main window kept back and no scan let in while it runs, the main movie's progress;
// then the scanning window leaves (the home page, nothing being left to list) instead of offering
// Continue over a list the removal has emptied.
TEST_F(ScanWindowDuringAScanTest, TheAutomaticRemovalShowsItsProgressAndTheScanningWindowLeavesAfterIt) {
    core_test::ScopedSettingsRoot settingsRoot;
    testing_support::TempFolder temp;
    gb_tempFolder = temp.path();  // where the registry editor's script is written
    frmMain.Load();
    gb_autoRemove = true;
    int listShown = 0;
    frmScanSpy.ShowResultsList = [&] { ++listShown; };
    frmScanSpy.MainWindowScanning = [](bool scanning) { frmMain.ScanStateChanged(scanning); };
    frmResultBackup.ShowRemovalProgress = [](long p) {
        frmMain.flash.SetVariable("_root.progressValue", std::to_string(p));
    };
    struct During {
        int pointer;
        bool busy, mainEnabled, scanStarted;
    };
    std::optional<During> during;
    results::SetRegEditRunner([&](const std::string&) {
        during = During{frmScanSpy.MousePointer(), gb_scanBusy, IsWindowEnabled(frmMain.hWnd()) != FALSE,
                        frmScanSpy.QuickScan()};
        return true;
    });
    frmScanSpy.scans.NewResults();
    frmScanSpy.loadDataBase(true);
    const bool scanned = frmScanSpy.ScanSelectedFolder(tree_.path());
    results::SetRegEditRunner({});
    frmScanSpy.MainWindowScanning = nullptr;
    gb_autoRemove = false;
    ASSERT_TRUE(scanned);
    ASSERT_TRUE(during.has_value()) << "no removal ran";
    EXPECT_EQ(during->pointer, 11) << "no hourglass over the scanning window";
    EXPECT_TRUE(during->busy);
    EXPECT_FALSE(during->mainEnabled) << "the main window was given back before the removal";
    EXPECT_FALSE(during->scanStarted);
    EXPECT_EQ(frmMain.flash.GetVariable("_root.progressValue"), std::to_string(gb_totalSpywareFound));
    EXPECT_GE(gb_totalSpywareFound, 3);
    // What the definitions name goes; the kept file and the letter stay.
    for (const char* gone : {"Downloads\\gator.exe", "Downloads\\xxxdial.exe", "Program Files\\lop"})
        EXPECT_EQ(GetFileAttributesA((tree_ / gone).c_str()), INVALID_FILE_ATTRIBUTES) << gone;
    for (const char* stays : {"Games\\bpk.exe", "Documents\\letter.txt"})
        EXPECT_TRUE(base::FileExists(tree_ / stays)) << stays;
    EXPECT_EQ(results::Findings().Count(), 0);
    EXPECT_EQ(frmScanSpy.MousePointer(), 0);
    EXPECT_TRUE(IsWindowEnabled(frmMain.hWnd()));
    EXPECT_FALSE(IsWindowVisible(frmScanSpy.hWnd())) << "the scanning window stays up after the removal";
    PumpFor(400);
    EXPECT_FALSE(frmScanSpy.Loaded());
    EXPECT_EQ(frmMain.PanelShown(), &frmMenu) << "the home panel did not come back";
    EXPECT_EQ(listShown, 0);
    frmScanSpy.ShowResultsList = nullptr;
    frmResultBackup.ShowRemovalProgress = nullptr;
    frmMenu.Unload();
    frmMain.Unload();
}

// The start-up memory check is one piece of work: a folder request that comes in its first yield
// waits for it (it never runs inside the check, whose loop holds the process list), and the folder
// scan that follows lists the planted running program as a running process.
TEST_F(ScanWindowDuringAScanTest, AFolderRequestInTheStartUpChecksFirstYieldWaitsAndRecordsTheRunningProcess) {
    core_test::ScopedSettingsRoot settingsRoot;
    frmMain.Load();
    work::SetView([](const std::string& line) { frmMain.WorkLine(line); });
    const std::string folder = tree_ / "Running";
    ASSERT_TRUE(CreateDirectoryA(folder.c_str(), nullptr));
    const std::string program = folder + "\\cwsbho.exe";  // named by a memory and a file definition
    ASSERT_TRUE(CopyFileA(core_test::HelperExe().c_str(), program.c_str(), FALSE));
    STARTUPINFOA si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    std::string line = "\"" + program + "\"";
    ASSERT_TRUE(
        CreateProcessA(program.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, folder.c_str(), &si, &pi));
    base::Handle process(pi.hProcess), thread(pi.hThread);
    // Listed once the process list can read its program's path.
    ASSERT_TRUE(ui::PumpUntil(
        [&] {
            frmScanSpy.Tasklist.ListItems.Clear();
            frmScanSpy.engine.ShowRunningProcesses();
            for (int i = 1; i <= frmScanSpy.Tasklist.ListItems.Count(); ++i)
                if (frmScanSpy.Tasklist.ListItems(i).SubItems(1) == std::to_string(pi.dwProcessId)) return true;
            return false;
        },
        10000));

    // The folder menu's request, handed to the parameter box from inside the check's first yield.
    const std::string request = "ScanFolder|" + folder;
    shelltest::AtFirstYield hook([&] {
        SendMessageA(frmMain.txtPramaterInfoEnvenHandeler.hWnd(), WM_SETTEXT, 0,
                     reinterpret_cast<LPARAM>(request.c_str()));
    });
    frmScanSpy.engine.SetProgress(&hook);
    long findingsAtTheQuestion = -1;
    base::modal::Expect("frmMsgBox", [&](const base::modal::Step& s) -> long {
        EXPECT_NE(s.text.find("spyware found running in memory"), std::string::npos) << s.text;
        findingsAtTheQuestion = results::Findings().Count();
        return 2;  // no scan now
    });
    frmMain.tmrMonitor_Timer();
    EXPECT_TRUE(hook.acted);
    EXPECT_EQ(findingsAtTheQuestion, 0) << "the folder scan ran inside the check";
    auto processRow = [&] {
        const base::ListItems& rows = results::Findings().Rows();
        for (int i = 1; i <= rows.Count(); ++i)
            if (rows(i).Text == "Malware Process" && base::EqualsNoCase(rows(i).SubItems(2), program))
                return rows(i).ToolTipText;
        return std::string();
    };
    EXPECT_TRUE(ui::PumpUntil([&] { return !processRow().empty() && !frmScanSpy.Scanning(); }, 30000))
        << "the running program was not recorded";
    EXPECT_EQ(processRow(), std::to_string(pi.dwProcessId));
    EXPECT_FALSE(frmScanSpy.engine.FastCheckRunning());
    EXPECT_FALSE(work::Busy());
    if (frmScanSpy.engine.Progress() == &hook) frmScanSpy.engine.SetProgress(nullptr);
    TerminateProcess(process.get(), 0);
    WaitForSingleObject(process.get(), 5000);
    work::SetView({});
    work::ClearWaiting();
    frmMain.Unload();
}

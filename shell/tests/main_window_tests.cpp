#include <gtest/gtest.h>
#include <objbase.h>
#include <windows.h>
// after windows.h
#include <commctrl.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "base/Launch.h"
#include "base/Modal.h"
#include "base/MsgBox.h"
#include "base/TextFile.h"
#include "base/testing/Testing.h"
#include "components/flash/Movie.h"
#include "core/Globals.h"
#include "core/SettingsStore.h"
#include "core/Work.h"
#include "core/modMain.h"
#include "core/tests/CoreTestSupport.h"
#include "shell/guards/frmAddTask.h"
#include "shell/guards/frmLoad.h"
#include "shell/guards/frmSave.h"
#include "shell/main/AppVersion.h"
#include "shell/main/ScanDrivers.h"
#include "shell/main/Tray.h"
#include "shell/main/frmAbout.h"
#include "shell/main/frmCustomSelect.h"
#include "shell/main/frmMain.h"
#include "shell/main/frmMenu.h"
#include "shell/main/frmScanNow.h"
#include "shell/options/CommonDialog.h"
#include "shell/options/Module2.h"
#include "shell/options/frmBackupName.h"
#include "shell/options/frmEnterPassword.h"
#include "shell/options/frmMsgBox.h"
#include "shell/options/frminfo.h"
#include "shell/scan/frmBackup.h"
#include "shell/scan/frmIgnore.h"
#include "shell/scan/frmResults.h"
#include "shell/scan/frmScanSpy.h"
#include "shell/tests/ContextMenuKeys.h"
#include "shell/tests/FirstYield.h"
#include "ui/MessageLoop.h"

namespace {

using Calls = std::vector<std::string>;

// A program folder with the main movie and the skin, its own settings, and the main window's
// seams recording what it does.
class MainWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        CreateDirectoryA((folder / "Skin").c_str(), nullptr);
        for (const char* f : {"corvane.scw", "alerts.scw", "Skin\\Corvane.skn"})
            CopyFileA((testing_support::ProgramDir() + "\\" + f).c_str(), (folder / f).c_str(), FALSE);
        frmMain.OnStep = [this](const std::string& s) { steps.push_back(s); };
        frmMain.OnScan = [this](const std::string& d, const std::string& a) { scans.push_back(d + "(" + a + ")"); };
        frmMain.EndProgram = [this] { ended = true; };
        work::SetView([](const std::string& line) { frmMain.WorkLine(line); });  // as the program does
        // The scan-choice panel's scans, as "/STARTUP" replays them.
        scanDrivers::Install({[] {}, [this] { scans.push_back("chosen:quick"); },
                              [this] { scans.push_back("chosen:full"); },
                              [this](const std::string& o, const scanner::FolderSelection&) {
                                  scans.push_back("chosen:custom(" + o + ")");
                              }});
    }
    void TearDown() override {
        if (frmMain.Loaded()) {
            frmMain.RunsProgram = false;
            frmMain.Unload();
        }
        frmMain.OnStep = {};
        frmMain.OnScan = {};
        frmMain.EndProgram = {};
        frmMain.CommandLine.clear();
        for (ui::Form* f : std::initializer_list<ui::Form*>{&frmCustomSelect, &frmScanNow, &frmMenu})
            if (f->Loaded()) f->Unload();
        scanDrivers::Install({});
        work::SetView({});
        work::ClearWaiting();
        gb_scanAborted = gb_shuttingDown = gb_scanBusy = gb_enablePassword = gb_passwordAccepted = false;
        MSG m;
        while (PeekMessageA(&m, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
        }
    }
    void LoadPlain() {
        frmMain.Load();
        frmMain.flash.LoadMovie(0, modMain::FullPath_With_Filename("corvane.scw"));
    }
    // The Results page over two backups, "first" and "second"; and that page's forms unloaded.
    void ResultsPageOverTwoBackups() {
        gb_backupPath = folder / "BackUp";
        CreateDirectoryA(gb_backupPath.c_str(), nullptr);
        for (const char* name : {"first", "second"}) CreateDirectoryA((gb_backupPath + "\\" + name).c_str(), nullptr);
        LoadPlain();
        frmMain.flash_FSCommand("IDC_FS_RESULTS", "");
    }
    static void CloseResultsPage() {
        for (ui::Form* f : std::initializer_list<ui::Form*>{&frmResults, &frmIgnore, &frmBackup}) f->Unload();
        gb_backupPath.clear();
    }
    testing_support::ScopedProgramFolder folder;
    core_test::ScopedSettingsRoot settingsRoot;
    Calls steps, scans;
    bool ended = false;
};

TEST_F(MainWindowTest, StartUpAndShutDownRunInOrderAndCancelChangesNothing) {
    settings::SaveSetting("Statistics", "NUMBER OF SCANS", "7");
    frmMain.RunsProgram = true;
    frmMain.Load();
    EXPECT_EQ(steps, (Calls{"SingleInstance", "LoadEncryption",
                            "LoadSettings",   "Splash",
                            "Position",       "Skin",
                            "Movie",          "SelectedDrives",
                            "Folders",        "ContextMenu",
                            "DeleteLogFile",  "Caption",
                            "Home",           "FlashMenuHook",
                            "OptionsToMovie", "PublishHandles",
                            "MonitorTimer",   "LoadForms",
                            "TaskScheduler",  "TrayIcon",
                            "HideSplash",     "Show"}));
    EXPECT_TRUE(frmMain.Visible());
    // Centred (to the pixel) when the position is not remembered.
    EXPECT_NEAR(frmMain.Left(), ui::ScreenWidthTwips() / 2 - frmMain.Width() / 2, 15);
    EXPECT_NEAR(frmMain.Top(), ui::ScreenHeightTwips() / 2 - frmMain.Height() / 2, 15);
    EXPECT_TRUE(frmMain.flash.MovieLoaded());
    EXPECT_TRUE(frmMain.Tray1.IsVisible());
    EXPECT_EQ(frmMain.flash.GetVariable("_root.SelectedDrives").substr(0, 15), "true|true|false");
    // The custom page offers the fixed drives, the test prefix's C: alone, with the remembered
    // choice ticked (the first two flags by default; there is no second fixed drive to tick).
    EXPECT_EQ(frmMain.flash.GetVariable("_root.NumberOfDrives"), "1");
    EXPECT_EQ(frmMain.flash.GetVariable("_root.NamesOfDrives").substr(0, 3), "C:\\");
    EXPECT_EQ(frmMain.flash.GetVariable("_root.driveName0"), "C:");
    EXPECT_EQ(frmMain.flash.GetVariable("_root.drive0"), "1");
    for (int i = 1; i < 16; ++i) {
        EXPECT_EQ(frmMain.flash.GetVariable("_root.driveName" + std::to_string(i)), "") << i;
        EXPECT_EQ(frmMain.flash.GetVariable("_root.drive" + std::to_string(i)), "0") << i;
    }
    // The home page with the program's statistics, Scan Now the one button disabled.
    EXPECT_EQ(frmMain.flash.CurrentFrame(), frmMain::Home);
    EXPECT_EQ(frmMain.flash.GetVariable("_root.NumberOfScans"), "7");
    EXPECT_FALSE(frmMain.cmdScanNow.Enabled());
    EXPECT_TRUE(frmMain.cmdAbout.Enabled());
    const std::string box = std::to_string(reinterpret_cast<UINT_PTR>(frmMain.txtPramaterInfoEnvenHandeler.hWnd()));
    EXPECT_EQ(settings::GetSetting("txtHandle", "txtPramaterInfoEnvenHandeler"), box);
    EXPECT_EQ(settings::GetSetting("formHandle", "fromhandlewindow"),
              std::to_string(reinterpret_cast<UINT_PTR>(frmMain.hWnd())));

    // Cancel at the question: the window, the handles and the icon stay.
    steps.clear();
    base::modal::Expect("frmMsgBox", 2);
    EXPECT_FALSE(frmMain.Unload());
    EXPECT_EQ(steps, (Calls{"Confirm"}));
    EXPECT_TRUE(frmMain.Loaded());
    EXPECT_TRUE(frmMain.Tray1.IsVisible());
    EXPECT_FALSE(gb_scanAborted);
    EXPECT_EQ(settings::GetSetting("txtHandle", "txtPramaterInfoEnvenHandeler"), box);

    // OK: the guards stop before their snapshots go; nothing is left behind, and a panel still open
    // keeps what the user chose on it.
    frmScanNow.Load();
    shellControls::Select(frmScanNow.optFullScan,
                          {&frmScanNow.optQuickScan, &frmScanNow.optFullScan, &frmScanNow.optCustomScan});
    for (const char* f : {"stpFldrlst.qvl", "Fvrlst.qvl", "BHOlst.qvl"})
        base::Handle(CreateFileA((folder / f).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
    steps.clear();
    base::modal::Expect("frmMsgBox", 1);
    EXPECT_TRUE(frmMain.Unload());
    EXPECT_EQ(steps, (Calls{"Confirm", "Unhook", "Handles", "StopFlag", "SaveSettings", "TrayOff", "StopGuards",
                            "DeleteSnapshots", "UnloadForms", "End"}));
    EXPECT_FALSE(frmMain.Tray1.IsVisible());
    EXPECT_TRUE(gb_scanAborted);
    EXPECT_EQ(settings::GetSetting("txtHandle", "txtPramaterInfoEnvenHandeler"), "-1");
    EXPECT_EQ(settings::GetSetting("formHandle", "fromhandlewindow"), "-1");
    EXPECT_FALSE(settings::GetSetting("Interface", "winLeft").empty());
    for (const char* f : {"stpFldrlst.qvl", "stpReglst.qvl", "Fvrlst.qvl", "Hjlst.qvl", "BHOlst.qvl"})
        EXPECT_EQ(GetFileAttributesA((folder / f).c_str()), INVALID_FILE_ATTRIBUTES) << f;
    EXPECT_FALSE(frmScanNow.Loaded());
    EXPECT_EQ(settings::GetSetting("ScanNowSettings", "optFullScan"), "True");
    MSG m;
    EXPECT_TRUE(PeekMessageA(&m, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
}

// The splash shows while the program comes up and is gone when the window shows; with the option
// off it is never loaded, and without its file the start-up goes on without one.
TEST_F(MainWindowTest, SplashShowsDuringStartUpOnlyWhenAskedTo) {
    struct Case {
        const char* useSplash;
        bool withFile;
        bool stepped, shown;
    };
    for (const Case& c : std::initializer_list<Case>{
             {"True", true, true, true}, {"False", true, false, false}, {"True", false, true, false}}) {
        const std::string file = folder / "Corvane.spl";
        DeleteFileA(file.c_str());
        if (c.withFile) CopyFileA((testing_support::ProgramDir() + "\\Corvane.spl").c_str(), file.c_str(), FALSE);
        settings::SaveSetting("RunStartup", "UseSplash", c.useSplash);
        bool shownWhileStarting = false;
        std::string title;
        frmMain.OnStep = [&](const std::string& s) {
            steps.push_back(s);
            if (s == "Movie") {
                shownWhileStarting = frmMain.Splash.Visible();
                title = frmMain.Splash.Shown().title;
            }
        };
        steps.clear();
        frmMain.RunsProgram = true;
        frmMain.Load();
        const bool stepped = std::find(steps.begin(), steps.end(), "Splash") != steps.end();
        EXPECT_EQ(stepped, c.stepped) << c.useSplash << c.withFile;
        EXPECT_EQ(shownWhileStarting, c.shown) << c.useSplash << c.withFile;
        EXPECT_EQ(title, c.shown ? "Corvane" : "") << c.useSplash << c.withFile;
        EXPECT_FALSE(frmMain.Splash.Visible());
        EXPECT_EQ(steps.back(), "Show");
        frmMain.RunsProgram = false;
        frmMain.Unload();
    }
}

// A first start in a fresh program folder puts the Explorer menu there, as the option says, before
// anybody opens the options, also over the registration of a copy that is gone; a start with the
// option off takes this folder's menu away again.
TEST_F(MainWindowTest, AStartMakesTheContextMenuWhatTheOptionSays) {
    const std::string dll = folder / "cm.dll";
    ASSERT_TRUE(CopyFileA((testing_support::ProgramDir() + "\\cm.dll").c_str(), dll.c_str(), FALSE));
    struct Unregistered {
        Unregistered() { Clear(); }
        ~Unregistered() { Clear(); }
        static void Clear() {
            const std::string server = shelltest::ContextMenuServer();
            if (!server.empty()) base::RunAndWait("regsvr32 /u /s \"" + server + "\"");
            // A registration whose library is gone (a run broken off) cannot unregister itself.
            for (const char* k : shelltest::kContextMenuKeys) RegDeleteTreeA(HKEY_CLASSES_ROOT, k);
        }
    } unregistered;
    ASSERT_TRUE(shelltest::ContextMenuRegistered(false));
    const std::string gone = folder / "gone.dll";
    ASSERT_TRUE(CopyFileA(dll.c_str(), gone.c_str(), FALSE));
    base::RunAndWait("regsvr32 /s \"" + gone + "\"");
    ASSERT_TRUE(shelltest::ContextMenuRegistered(true, gone));
    ASSERT_TRUE(DeleteFileA(gone.c_str()));
    for (const bool on : {true, false}) {
        SCOPED_TRACE(on ? "option on" : "option off");
        settings::SaveSetting("ScanSections", "ContextMenu", on ? "True" : "False");
        frmMain.RunsProgram = true;
        frmMain.Load();
        EXPECT_TRUE(shelltest::ContextMenuRegistered(on, on ? dll : std::string())) << shelltest::ContextMenuServer();
        frmMain.RunsProgram = false;
        frmMain.Unload();
    }
}

// The stored place, when asked to; one that is no 32-bit number (a radix number past 32 bits
// overflows, letters and an empty text are none) starts the window centred, is logged once naming
// its key, and is stored afresh.
TEST_F(MainWindowTest, StartsAtTheStoredPlaceWhenAskedTo) {
    struct Place {
        const char *left, *top;
        bool damaged;
    };
    for (const Place& p : {Place{"1500", "900", false}, Place{"&H1FFFFFFFF", "1e300", true}, Place{"abc", "", true}}) {
        SCOPED_TRACE(p.left);
        DeleteFileA(modMain::ErrorLogPath().c_str());
        settings::SaveSetting("Interface", "winLeft", p.left);
        settings::SaveSetting("Interface", "winTop", p.top);
        settings::SaveSetting("Interface", "RememWinPos", "True");
        frmMain.RunsProgram = true;
        frmMain.Load();
        const std::string log = core_test::ErrorLogText();
        if (!p.damaged) {
            EXPECT_EQ(frmMain.Left(), 1500);
            EXPECT_EQ(frmMain.Top(), 900);
            EXPECT_EQ(log, "");
        }
        for (const char* key : {"winLeft", "winTop"}) {
            const std::string stored = settings::GetSetting("Interface", key);
            EXPECT_TRUE(!stored.empty() && stored.find_first_not_of("0123456789") == std::string::npos) << stored;
            EXPECT_EQ(core_test::CountOccurrences(log, std::string("Key: Interface\\") + key + ", Method: Form_Load"),
                      p.damaged ? 1 : 0)
                << log;
        }
        frmMain.RunsProgram = false;
        frmMain.Unload();
    }
}

// At 96, 120 and 144 pixels per inch, centred or at a stored place off the screen, the window
// starts inside the work area; at 144 on the test screen (1024 by 768) it is wider than that
// (1155 pixels) and keeps its title bar and its close button inside, its right edge at the area's.
TEST_F(MainWindowTest, StartsInsideTheWorkAreaWithItsCloseButtonInReach) {
    struct Reset {
        ~Reset() { ui::SetPixelsPerInchForTest(0); }
    } reset;
    struct Place {
        const char* name;
        const char* remember;
        const char* left;
        const char* top;
    };
    const Place places[] = {{"centred", "False", "", ""},
                            {"stored off the top left", "True", "-40000", "-30000"},
                            {"stored off the bottom right", "True", "90000", "70000"}};
    for (int dpi : {96, 120, 144}) {
        for (const Place& p : places) {
            SCOPED_TRACE(std::to_string(dpi) + " pixels per inch, " + p.name);
            ui::SetPixelsPerInchForTest(dpi);
            settings::SaveSetting("Interface", "RememWinPos", p.remember);
            settings::SaveSetting("Interface", "winLeft", p.left);
            settings::SaveSetting("Interface", "winTop", p.top);
            frmMain.RunsProgram = true;
            frmMain.Load();
            ASSERT_TRUE(frmMain.Visible());
            const RECT work = ui::WorkAreaOf(frmMain.hWnd());
            RECT w{};
            GetWindowRect(frmMain.hWnd(), &w);
            EXPECT_EQ(w.right - w.left, ui::ScaleX(770));
            EXPECT_GE(w.top, work.top);
            EXPECT_LE(w.right, work.right);
            if (w.right - w.left <= work.right - work.left) {
                EXPECT_GE(w.left, work.left);
            }
            if (w.bottom - w.top <= work.bottom - work.top) {
                EXPECT_LE(w.bottom, work.bottom);
            }
            if (dpi == 144) {
                EXPECT_GT(w.right - w.left, work.right - work.left) << "the screen is not the small one";
            }
            // The movie's close button, where the movie draws it, lies wholly in the work area.
            const movie::Movie& m = frmMain.flash.LoadedMovie();
            const auto close = std::find_if(m.items.begin(), m.items.end(),
                                            [](const movie::Item& i) { return i.command == "IDC_FS_CLOSE"; });
            ASSERT_NE(close, m.items.end());
            RECT stage{};
            GetWindowRect(frmMain.flash.hWnd(), &stage);
            const double scale = static_cast<double>(stage.right - stage.left) / m.width;
            const RECT button{stage.left + static_cast<LONG>(close->rect.left * scale),
                              stage.top + static_cast<LONG>(close->rect.top * scale),
                              stage.left + static_cast<LONG>(close->rect.right * scale),
                              stage.top + static_cast<LONG>(close->rect.bottom * scale)};
            RECT inside{};
            IntersectRect(&inside, &button, &work);
            EXPECT_TRUE(EqualRect(&inside, &button))
                << "close button " << button.left << "," << button.top << "-" << button.right << "," << button.bottom
                << " work area " << work.left << "," << work.top << "-" << work.right << "," << work.bottom;
            frmMain.RunsProgram = false;
            frmMain.Unload();
        }
    }
}

TEST_F(MainWindowTest, SecondInstanceIsRefusedAndTouchesNothing) {
    base::Handle running(CreateMutexA(nullptr, FALSE, frmMain::InstanceMutexName().c_str()));
    ASSERT_TRUE(running);
    base::modal::Expect("MsgBox", 1);
    frmMain.RunsProgram = true;
    frmMain.Load();
    EXPECT_TRUE(ended);
    EXPECT_EQ(steps, (Calls{"SingleInstance"}));
    ASSERT_FALSE(base::modal::Seen().empty());
    EXPECT_EQ(base::modal::Seen().back().text, "There is already opened instance");
    EXPECT_EQ(settings::GetSetting("txtHandle", "txtPramaterInfoEnvenHandeler"), "");
    EXPECT_FALSE(frmMain.Tray1.IsVisible());
}

TEST_F(MainWindowTest, CommandTable) {
    LoadPlain();
    struct Case {
        const char* command;
        const char* args;
        Calls scans;
        long frame;  // -1: not looked at
    };
    for (const Case& c : std::initializer_list<Case>{
             {"IDC_FS_SCANMODE", "fullscan", {"StartScan()"}, -1},
             {"idc_fs_scanmode", "QUICKSCAN", {"QuickScan()"}, -1},
             {"IDC_FS_SCANMODE", "CUSTOMSCAN", {}, frmMain::Custom},
             {"IDC_FS_ABOUT", "", {}, frmMain::About},
             {"IDC_FS_SHOWREMOVELIST", "", {}, -1},
             {"Idc_Fs_ScanNow", "", {}, frmMain::Home},
         }) {
        scans.clear();
        frmMain.flash_FSCommand(c.command, c.args);
        EXPECT_EQ(scans, c.scans) << c.command << " " << c.args;
        if (c.frame >= 0) {
            EXPECT_EQ(frmMain.flash.CurrentFrame(), c.frame) << c.command;
        }
    }
    // major.minor.0.revision, of the one version the program has.
    EXPECT_EQ(frmMain.flash.GetVariable("_root.versionNumber"), "Version: " + std::to_string(appVersion::kMajor) + "." +
                                                                    std::to_string(appVersion::kMinor) + ".0." +
                                                                    std::to_string(appVersion::kRevision));

    // The drive flags: commas become bars in the setting and the movie; the movie's check boxes
    // stand behind "@drives".
    frmMain.flash_FSCommand("IDC_FS_SENDITAGAIN", "true,false,true");
    EXPECT_EQ(settings::GetSetting("SelectedDrives", "selected"), "true|false|true");
    EXPECT_EQ(frmMain.flash.GetVariable("_root.SelectedDrives"), "true|false|true");
    // The box of the only fixed drive here (C:) cleared on the custom page, as a user clears it.
    frmMain.setDrivesToFlash();  // the boxes named as at start-up (the movie was loaded again)
    frmMain.flash.GotoFrame(frmMain::Custom);
    ASSERT_TRUE(frmMain.flash.SetCheck("_root.drive0", false));
    ASSERT_FALSE(frmMain.flash.CheckShown("_root.drive1")) << "no second fixed drive, no box";
    scans.clear();
    frmMain.flash_FSCommand("IDC_FS_CUSTOMSCAN", "@phases");
    ASSERT_EQ(scans.size(), 1u);
    // The flags choose the drives (the setting the scan reads); the areas are the page's own.
    EXPECT_EQ(scans[0], "CustomScan(SM|QS|SC)");
    EXPECT_EQ(settings::GetSetting("SelectedDrives", "selected").substr(0, 18), "false|false|false|");
    // A start shows the remembered choice ticked, so Scan Now keeps it; a flag with no fixed drive
    // behind it has no box and goes.
    settings::SaveSetting("SelectedDrives", "selected", "true|true|false");
    frmMain.setDrivesToFlash();
    EXPECT_EQ(frmMain.flash.GetVariable("_root.drive0"), "1");
    frmMain.flash_FSCommand("IDC_FS_CUSTOMSCAN", "@phases");
    EXPECT_EQ(settings::GetSetting("SelectedDrives", "selected").substr(0, 17), "true|false|false|");

    // Minimise hides the window to the tray; the tray menu's Show/Hide brings it back.
    frmMain.Show();
    frmMain.flash_FSCommand("IDC_FS_MINIMIZE", "");
    EXPECT_FALSE(frmMain.Visible());
    EXPECT_TRUE(frmMain.mnuMainShowHideChecked());
    base::modal::Expect("mnuMain", 1);  // Show/Hide
    frmMain.Tray1_RightClick();
    EXPECT_TRUE(frmMain.Visible());
    EXPECT_FALSE(frmMain.mnuMainShowHideChecked());

    // An unknown command says so, as received.
    base::modal::Expect("MsgBox", 1);
    frmMain.flash_FSCommand("IDC_FS_Foo", "");
    EXPECT_EQ(base::modal::Seen().back().text, "IDC_FS_FooNot handled yet");
}

// The custom page's own boxes choose the areas its Scan Now sends, as the scan's codes; the drives
// ticked there are the ones remembered for the scan.
TEST_F(MainWindowTest, TheCustomPageScansTheAreasItsBoxesChoose) {
    LoadPlain();
    frmMain.Show();
    frmMain.setDrivesToFlash();
    frmMain.flash_FSCommand("IDC_FS_SCANMODE", "CUSTOMSCAN");
    ASSERT_EQ(frmMain.flash.CurrentFrame(), frmMain::Custom);
    auto click = [&](const char* caption) {
        HWND box = FindWindowExA(frmMain.flash.hWnd(), nullptr, "Button", caption);
        ASSERT_NE(box, nullptr) << "the custom page has no box " << caption;
        SendMessageA(box, BM_CLICK, 0, 0);
    };
    struct Case {
        std::vector<const char*> clicks;  // boxes clicked before Scan Now, from what the last case left
        const char* sent;
    };
    for (const Case& c : std::initializer_list<Case>{
             {{}, "SM|QS|SC"},  // as the page opens
             {{"Deep registry scan"}, "SM|DS|SC"},
             {{"Running processes", "Cookies"}, "DS"},
             {{"Deep registry scan", "Registry"}, ""},  // the hosts file and the drives alone
             {{"Registry", "Cookies"}, "QS|SC"},
         }) {
        for (const char* caption : c.clicks) click(caption);
        // The drive box ticked on the page (C:, as the start ticked it) is what Scan Now remembers.
        settings::SaveSetting("SelectedDrives", "selected", "false|false");
        scans.clear();
        ASSERT_TRUE(frmMain.flash.ClickButton("IDC_FS_CUSTOMSCAN"));
        ASSERT_EQ(scans.size(), 1u);
        EXPECT_EQ(scans[0], std::string("CustomScan(") + c.sent + ")");
        EXPECT_EQ(settings::GetSetting("SelectedDrives", "selected").substr(0, 5), "true|");
    }
}

// What the options page could not do is told in the status bar's first panel, every word of it.
TEST_F(MainWindowTest, TheStatusBarShowsARefusedScheduleWhole) {
    LoadPlain();
    frmMain.Show();
    frmMain.flash_FSCommand("IDC_FS_OPTIONS", "");
    for (const auto& [var, value] :
         std::initializer_list<std::pair<const char*, const char*>>{{"_root.scheduleType", "daily"},
                                                                    {"_root.hourValue", "25"},
                                                                    {"_root.minuteValue", "30"},
                                                                    {"_root.dayTime", "PM"},
                                                                    {"_root.dayName", "1"}}) {
        // Typed into the page's own field, as the keyboard gives it.
        HWND field = frmMain.flash.FieldWindow(var);
        ASSERT_NE(field, nullptr) << var;
        SetFocus(field);
        SendMessageW(field, EM_SETSEL, 0, -1);
        for (const char* c = value; *c; ++c) SendMessageW(field, WM_CHAR, static_cast<WPARAM>(*c), 1);
        ASSERT_EQ(frmMain.flash.GetVariable(var), value) << var;
    }
    base::modal::Expect("frmMsgBox", 1);
    frmMain.flash_FSCommand("IDC_FS_SAVESETTINGS", "");
    const std::string told = frmMain.StatusBar1.PanelText(1);
    ASSERT_NE(told.find("The schedule could not be set"), std::string::npos) << told;
    HWND bar = frmMain.StatusBar1.hWnd();
    RECT panel{};
    ASSERT_TRUE(SendMessageA(bar, SB_GETRECT, 0, reinterpret_cast<LPARAM>(&panel)));
    HDC dc = GetDC(bar);
    HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageA(bar, WM_GETFONT, 0, 0)));
    SIZE need{};
    GetTextExtentPoint32A(dc, told.c_str(), static_cast<int>(told.size()), &need);
    SelectObject(dc, old);
    ReleaseDC(bar, dc);
    EXPECT_LE(need.cx + 8, panel.right - panel.left) << "the first panel cuts: " << told;
    RECT window{};
    GetClientRect(frmMain.hWnd(), &window);
    EXPECT_LE(panel.right, window.right);
}

TEST_F(MainWindowTest, RefusedPasswordOpensNothingAndSendsTheMovieHome) {
    LoadPlain();
    gb_enablePassword = true;
    settings::SaveSetting("ScanSections", "Password", "stored");
    // Every command that shows protected data or changes something: the scans, the options, the
    // lists and their actions, the alerts, the system guards page, the statistics. (The page's own
    // commands come from its own movie: sysguards_tests.)
    for (const char* command :
         {"IDC_FS_SCANMODE", "IDC_FS_CUSTOMSCAN", "IDC_FS_OPTIONS", "IDC_FS_SAVESETTINGS", "IDC_FS_ADVANCEDSETTINGS",
          "IDC_FS_CHANGEPASSWORD", "IDC_FS_SYSGUARD", "IDC_FS_RESULTS", "IDC_FS_RESULTSBACKUP",
          "IDC_FS_RESULTSDELETEBACKUP", "IDC_FS_RESUTSIGNORE", "IDC_FS_ALERT", "IDC_FS_AUTHORIZE", "IDC_FS_DELETE",
          "IDC_FS_REMOVELIST", "IDC_FS_REMOVEIGNORE", "IDC_FS_REMOVELIST_REMOVE", "IDC_FS_REMOVEBACKUP",
          "IDC_FS_RESETSTATISTICS"}) {
        frmMain.flash.GotoFrame(frmMain::About);
        base::modal::Expect("frmEnterPassword", 2);  // Cancel
        frmMain.flash_FSCommand(command, "FULLSCAN");
        EXPECT_EQ(base::modal::Pending(), 0u) << command;
        EXPECT_EQ(frmMain.flash.CurrentFrame(), frmMain::Home) << command;
    }
    EXPECT_TRUE(scans.empty());
    EXPECT_FALSE(frmResults.Loaded());
    // Pages that change nothing never ask.
    for (const char* command : {"IDC_FS_ABOUT", "IDC_FS_SHOWREMOVELIST", "IDC_FS_SCANNOW"}) {
        const size_t seen = base::modal::Seen().size();
        frmMain.flash_FSCommand(command, "");
        EXPECT_EQ(base::modal::Seen().size(), seen) << command;
    }

    // Accepted once, the protected rows run without asking again until the window is shown anew.
    struct Accepted {
        const char *command, *args;
        Calls scans;
    };
    gb_passwordAccepted = true;
    for (const Accepted& c : std::initializer_list<Accepted>{{"IDC_FS_SCANMODE", "fullscan", {"StartScan()"}},
                                                             {"idc_fs_scanmode", "QUICK", {"QuickScan()"}},
                                                             {"IDC_FS_SCANMODE", "CUSTOMSCAN", {}},
                                                             {"IDC_FS_CUSTOMSCAN", "SM|QS", {"CustomScan(SM|QS)"}}}) {
        scans.clear();
        const size_t seen = base::modal::Seen().size();
        frmMain.flash_FSCommand(c.command, c.args);
        EXPECT_EQ(scans, c.scans) << c.command << " " << c.args;
        EXPECT_EQ(base::modal::Seen().size(), seen) << c.command;
    }
}

TEST_F(MainWindowTest, CommandLineSwitches) {
    LoadPlain();
    struct Case {
        const char* line;
        Calls scans;
    };
    for (const Case& c : std::initializer_list<Case>{
             {"", {}},
             {"/startup", {"chosen:quick"}},  // nothing remembered yet: the panel's design choice
             {"/SCAN", {"StartScan()"}},
             {"/scanx", {}},
             {"scanfolder|C:\\x", {}},
             {"ScanFolder|C:\\x", {"ScanSelectedFolder(ScanFolder|C:\\x)"}},
             {"\"ScanFolder|C:\\x y\"", {"ScanSelectedFolder(ScanFolder|C:\\x y)"}},
             {"/STARTUP ScanFolder|C:\\y", {"chosen:quick", "ScanSelectedFolder(/STARTUP ScanFolder|C:\\y)"}},
         }) {
        scans.clear();
        frmMain.CommandLine = c.line;
        frmMain.tmrStartUP.SetEnabled(true);
        frmMain.tmrStartUP_Timer();
        EXPECT_EQ(scans, c.scans) << c.line;
        EXPECT_FALSE(frmMain.tmrStartUP.Enabled()) << c.line;
        EXPECT_EQ(frmMain.txtPramaterInfoEnvenHandeler.Text(), "") << c.line;
    }
}

// The command line's tick waits while a finished scan's results wait for their reader (the holder),
// "/SCAN" too, which alone runs under a question: it never scans over results nobody has seen.
TEST_F(MainWindowTest, TheCommandLinesTickWaitsForUnreadResults) {
    LoadPlain();
    for (const char* line : {"/SCAN", "/STARTUP"}) {
        SCOPED_TRACE(line);
        scans.clear();
        bool unread = true;
        work::SetHolder([&]() -> std::string { return unread ? "The scan has finished: %2 follows." : ""; });
        frmMain.CommandLine = line;
        frmMain.tmrStartUP.SetEnabled(true);
        frmMain.tmrStartUP_Timer();
        EXPECT_EQ(scans, Calls{}) << "a scan over unread results";
        EXPECT_TRUE(frmMain.tmrStartUP.Enabled()) << "the tick gave up";
        unread = false;  // Continue, and the results list closed
        frmMain.tmrStartUP_Timer();
        work::SetHolder({});
        EXPECT_FALSE(scans.empty()) << "nothing ran once the results were read";
        EXPECT_FALSE(frmMain.tmrStartUP.Enabled());
    }
}

// The scheduled start's tick runs under the start-up check's own question alone: under any other
// window (a password page, a box the user brought up) it waits for the answer as every request.
TEST_F(MainWindowTest, TheScheduledTickWaitsForEveryOtherWindowsAnswer) {
    LoadPlain();
    scans.clear();
    frmMain.CommandLine = "/SCAN";
    frmMain.tmrStartUP.SetEnabled(true);
    Calls under;
    bool waiting = false;
    base::modal::Expect("frmMsgBox", [&](const base::modal::Step&) -> long {
        frmMain.tmrStartUP_Timer();
        under = scans;
        waiting = frmMain.tmrStartUP.Enabled();
        return 1;
    });
    frmMsgBox.msgbox("Anything?", "Corvane");
    EXPECT_EQ(under, Calls{}) << "the scheduled scan ran under the window";
    EXPECT_TRUE(waiting) << "the tick gave up";
    frmMain.tmrStartUP_Timer();
    EXPECT_EQ(scans, Calls{"StartScan()"}) << "the scheduled scan did not run once the window was answered";
    EXPECT_FALSE(frmMain.tmrStartUP.Enabled());
}

// "/STARTUP" replays the choice the scan-choice panel remembered: a quick or a full scan starts, the
// custom choice opens the custom selection and starts nothing. The choice stays remembered.
TEST_F(MainWindowTest, StartupReplaysTheRememberedScanChoice) {
    LoadPlain();
    struct Case {
        const char *quick, *full, *custom;
        Calls scans;
        bool customPanel;
    };
    for (const Case& c : std::initializer_list<Case>{
             {"True", "False", "False", {"chosen:quick"}, false},
             {"False", "True", "False", {"chosen:full"}, false},
             {"False", "False", "True", {}, true},
         }) {
        scans.clear();
        settings::SaveSetting("ScanNowSettings", "optQuickScan", c.quick);
        settings::SaveSetting("ScanNowSettings", "optFullScan", c.full);
        settings::SaveSetting("ScanNowSettings", "optCustomScan", c.custom);
        frmMain.CommandLine = "/STARTUP";
        frmMain.tmrStartUP.SetEnabled(true);
        frmMain.tmrStartUP_Timer();
        EXPECT_EQ(scans, c.scans) << c.full << c.custom;
        EXPECT_EQ(frmCustomSelect.Loaded(), c.customPanel) << c.full << c.custom;
        if (c.customPanel) {
            EXPECT_EQ(frmMain.flash.CurrentFrame(), frmMain::Custom);
        }
        if (frmScanNow.Loaded()) frmScanNow.Unload();
        EXPECT_EQ(settings::GetSetting("ScanNowSettings", "optFullScan"), c.full);
        EXPECT_EQ(settings::GetSetting("ScanNowSettings", "optCustomScan"), c.custom);
        if (frmCustomSelect.Loaded()) frmCustomSelect.Unload();
    }
}

// A request that comes while work runs never runs inside it: it waits, the status bar says so,
// and it runs once the work has ended (its sender is another program, nobody to tell).
TEST_F(MainWindowTest, ParameterChannelTakesWmSetTextAndARequestDuringWorkWaitsForIt) {
    LoadPlain();
    HWND box = frmMain.txtPramaterInfoEnvenHandeler.hWnd();
    SendMessageA(box, WM_SETTEXT, 0, reinterpret_cast<LPARAM>("ScanFolder|C:\\Some Folder"));
    EXPECT_EQ(scans, (Calls{"ScanSelectedFolder(ScanFolder|C:\\Some Folder)"}));
    EXPECT_EQ(frmMain.txtPramaterInfoEnvenHandeler.Text(), "");
    scans.clear();
    {
        const work::Hold update(work::Piece::Update);
        SendMessageA(box, WM_SETTEXT, 0, reinterpret_cast<LPARAM>("ScanFolder|C:\\Other"));
        EXPECT_EQ(frmMain.txtPramaterInfoEnvenHandeler.Text(), "");
        ui::PumpFor(300);
        EXPECT_TRUE(scans.empty()) << "the request ran inside the work";
        EXPECT_EQ(frmMain.StatusBar1.PanelText(1),
                  "Live Update is running: The folder scan follows when it has finished.");
    }
    EXPECT_TRUE(ui::PumpUntil([&] { return !scans.empty(); }, 5000));
    EXPECT_EQ(scans, (Calls{"ScanSelectedFolder(ScanFolder|C:\\Other)"}));
    EXPECT_EQ(frmMain.StatusBar1.PanelText(1), "");
}

// Every modal window the program shows is a question while it waits, whichever way it shows (a form
// shown modally, a dialog of the system, the plain message box): a folder request through the
// parameter box waits and runs once it is answered; a page the user chooses meanwhile is told and
// never runs later by itself; the main window stays disabled, also when the program enables it
// meanwhile (a scan ending under it).
TEST_F(MainWindowTest, EveryModalWindowHoldsAFolderRequestAndTellsTheUsersChoice) {
    LoadPlain();
    struct Modal {
        const char* kind;
        std::function<void()> open;
    };
    const std::vector<Modal> modals = {
        {"frmMsgBox", [] { frmMsgBox.msgbox("Go on?", "Corvane"); }},
        {"frmEnterPassword", [] { frmEnterPassword.newPassword(&frmMain); }},
        {"frmEnterPassword", [] { frmEnterPassword.checkPasword(&frmMain); }},
        {"frminfo", [] { frminfo.showME(); }},
        {"frmBackupName", [] { frmBackupName.enterBackupName(); }},
        {"frmAddTask", [] { frmAddTask.Show(ui::vbModal, &frmMain); }},
        {"frmSave", [] { frmSave.Show(ui::vbModal, &frmMain); }},
        {"frmLoad", [] { frmLoad.Show(ui::vbModal, &frmMain); }},
        {"CommonDialog", [] { CommonDialog::ShowOpen(frmMain.hWnd(), "Profiles (*.prf)|*.prf"); }},
        {"BrowseForFolder", [] { Module2::BrowseForFolder("C:\\", frmMain.hWnd(), "Choose"); }},
        {"MsgBox", [] { base::MsgBox("Go on?", MB_YESNO); }},
    };
    for (const Modal& m : modals) {
        SCOPED_TRACE(m.kind);
        scans.clear();
        bool asking = false, mainHeld = false;
        Calls scansUnder{"-"};
        std::string toldLine;
        base::modal::Expect(m.kind, [&](const base::modal::Step&) -> long {
            asking = work::Asking();
            SendMessageA(frmMain.txtPramaterInfoEnvenHandeler.hWnd(), WM_SETTEXT, 0,
                         reinterpret_cast<LPARAM>("ScanFolder|C:\\Held"));
            frmMain.ScanStateChanged(false);  // a scan ends under the window: the main window wants input
            ui::PumpFor(300);
            scansUnder = scans;
            mainHeld = !IsWindowEnabled(frmMain.hWnd());
            frmMain.flash_FSCommand("IDC_FS_SCANMODE", "FULLSCAN");
            toldLine = frmMain.StatusBar1.PanelText(1);
            return 2;
        });
        m.open();
        EXPECT_TRUE(asking);
        EXPECT_EQ(scansUnder, Calls{}) << "the folder request ran under the window";
        EXPECT_TRUE(mainHeld) << "the main window took input under the window";
        EXPECT_EQ(toldLine,
                  "A question waits for its answer: Full Scan did not start. Choose it again once it is answered.");
        EXPECT_TRUE(ui::PumpUntil([&] { return !scans.empty(); }, 5000));
        ui::PumpFor(300);
        EXPECT_EQ(scans, (Calls{"ScanSelectedFolder(ScanFolder|C:\\Held)"})) << "the told choice ran later";
        EXPECT_TRUE(IsWindowEnabled(frmMain.hWnd()));
        EXPECT_EQ(base::modal::Pending(), 0u);
    }
}

// A page chosen on the main movie while work other than the start-up check runs is told, not
// dropped in silence; during the check it waits and runs once the check has ended.
TEST_F(MainWindowTest, AMovieCommandDuringWorkIsToldOrWaitsForTheStartUpCheck) {
    LoadPlain();
    {
        const work::Hold scan(work::Piece::Scan);
        frmMain.flash_FSCommand("IDC_FS_SCANMODE", "FULLSCAN");
        EXPECT_TRUE(scans.empty());
        EXPECT_EQ(frmMain.StatusBar1.PanelText(1),
                  "A scan is running: Full Scan did not start. Choose it again when it has finished.");
    }
    EXPECT_TRUE(ui::PumpUntil([&] { return frmMain.StatusBar1.PanelText(1).empty(); }, 5000)) << "the told line stays";
    ui::PumpFor(200);
    EXPECT_TRUE(scans.empty()) << "a told request runs later all the same";
    {
        const work::Hold check(work::Piece::StartupCheck);
        frmMain.flash_FSCommand("IDC_FS_SCANMODE", "FULLSCAN");
        frmMain.flash_FSCommand("IDC_FS_SCANMODE", "FULLSCAN");  // a second click takes the first one's place
        EXPECT_EQ(frmMain.StatusBar1.PanelText(1),
                  "The start-up memory check is running: Full Scan follows when it has finished.");
        ui::PumpFor(200);
        EXPECT_TRUE(scans.empty());
    }
    EXPECT_TRUE(ui::PumpUntil([&] { return !scans.empty(); }, 5000));
    ui::PumpFor(200);
    EXPECT_EQ(scans, (Calls{"StartScan()"}));
}

// A click on Full Scan while the real start-up check runs (in its first yield) is not dropped: it
// waits for the check, which has its outcome first, and the scan starts once the check has ended.
TEST_F(MainWindowTest, FullScanChosenInsideTheStartUpCheckStartsOnceTheCheckHasEnded) {
    LoadPlain();
    frmScanSpy.Load();
    long scansDuringTheCheck = -1;
    shelltest::AtFirstYield click([&] { frmMain.flash_FSCommand("IDC_FS_SCANMODE", "FULLSCAN"); });
    frmScanSpy.engine.SetProgress(&click);
    frmMain.tmrMonitor_Timer();
    scansDuringTheCheck = static_cast<long>(scans.size());
    frmScanSpy.engine.SetProgress(nullptr);
    EXPECT_TRUE(click.acted) << "the check never yielded";
    EXPECT_EQ(scansDuringTheCheck, 0) << "the scan ran inside the check";
    EXPECT_EQ(frmMain.StatusBar1.PanelText(1), "") << "the check's line stays";
    EXPECT_TRUE(ui::PumpUntil([&] { return !scans.empty(); }, 5000)) << "the click was dropped";
    EXPECT_EQ(scans, (Calls{"StartScan()"}));
    frmScanSpy.Unload();
}

// The main window's icon does the same in either event mode: a left click brings the hidden window
// back, a right click opens the tray menu.
TEST_F(MainWindowTest, TrayClicksRestoreTheWindowOrOpenTheMenuInEitherEventMode) {
    LoadPlain();
    for (long mode : {0L, 1L}) {
        SCOPED_TRACE(mode);
        frmMain.Tray1.SetEventMode(mode);
        frmMain.flash_FSCommand("IDC_FS_MINIMIZE", "");
        ASSERT_FALSE(frmMain.Visible());
        SendMessageA(frmMain.Tray1.hwnd(), Tray::kCallbackMessage, 0, WM_LBUTTONDOWN);
        EXPECT_TRUE(frmMain.Visible());
        ui::PumpFor(60);
        const size_t before = base::modal::Seen().size();
        base::modal::Expect("mnuMain", 0);  // dismissed
        SendMessageA(frmMain.Tray1.hwnd(), Tray::kCallbackMessage, 0, WM_RBUTTONDOWN);
        ASSERT_EQ(base::modal::Seen().size(), before + 1);
        EXPECT_EQ(base::modal::Seen().back().kind, "mnuMain");
        ui::PumpFor(60);
    }
    frmMain.Tray1.SetEventMode(0);
}

// A click on the tray icon while a modal window waits (a question of the program's, the password
// protecting the program) asks no password and changes no page under the window.
TEST_F(MainWindowTest, ATrayClickWhileAModalWindowWaitsChangesNothingUnderIt) {
    LoadPlain();
    settings::SaveSetting("ScanSections", "Password", "stored");
    gb_enablePassword = true;
    gb_passwordAccepted = false;
    bool aboutUnder = true;
    size_t stepsUnder = 0;
    base::modal::Expect("frmMsgBox", [&](const base::modal::Step&) -> long {
        const size_t before = base::modal::Seen().size();
        SendMessageA(frmMain.Tray1.hwnd(), Tray::kCallbackMessage, 0, WM_LBUTTONDOWN);
        ui::PumpFor(60);
        stepsUnder = base::modal::Seen().size() - before;
        aboutUnder = frmAbout.Loaded();
        return 2;
    });
    frmMsgBox.msgbox("Go on?", "Corvane");
    gb_enablePassword = false;
    EXPECT_EQ(stepsUnder, 0u) << "a password page came under the question";
    EXPECT_FALSE(aboutUnder) << "the page changed under the question";
}

// The tray icon's clicks. Under the null display driver the shell keeps no icon, so this checks
// the control's side: the icon record calls, the click events and the re-add at a shell restart.
TEST(TrayTest, ClicksBecomeOneEventEachAndTheIconComesBackAfterAShellRestart) {
    Tray t;
    int left = 0, right = 0;
    std::vector<long> buttons;
    t.LeftClick = [&] { ++left; };
    t.RightClick = [&] { ++right; };
    t.Show(true);
    EXPECT_TRUE(t.IsVisible());
    t.showBalloonoolTip(true);
    EXPECT_TRUE(t.IsVisible());
    auto press = [&](UINT mouse) { SendMessageA(t.hwnd(), Tray::kCallbackMessage, 0, mouse); };
    press(WM_LBUTTONDOWN);
    press(WM_LBUTTONDOWN);  // within the guard: dropped
    EXPECT_EQ(left, 1);
    // The guard goes by the clock: a press made after it is taken even when the window was too
    // busy to read its messages in between (a restored window repainting).
    Sleep(40);
    press(WM_LBUTTONDOWN);
    EXPECT_EQ(left, 2) << "a press after the guard time was dropped";
    ui::PumpFor(60);
    press(WM_MOUSEMOVE);
    press(WM_LBUTTONUP);
    press(WM_RBUTTONDOWN);
    EXPECT_EQ(right, 1);
    EXPECT_EQ(left, 2);
    ui::PumpFor(60);
    // The mode is 0 or 1: anything else is taken as the nearer one.
    for (auto [set, read] : {std::pair{5L, 1L}, {-3L, 0L}, {1L, 1L}, {0L, 0L}}) {
        t.SetEventMode(set);
        EXPECT_EQ(t.EventMode(), read) << set;
    }
    t.SetEventMode(5);
    t.MouseClick = [&](long b) { buttons.push_back(b); };
    press(WM_RBUTTONDOWN);
    EXPECT_EQ(buttons, (std::vector<long>{2}));
    EXPECT_EQ(right, 1) << "mode 5 raised the separate event";

    SendMessageA(t.hwnd(), RegisterWindowMessageA("TaskbarCreated"), 0, 0);
    EXPECT_EQ(t.ReAdds(), 1);
    EXPECT_TRUE(t.IsVisible());
    t.Show(false);
    EXPECT_FALSE(t.IsVisible());
    SendMessageA(t.hwnd(), RegisterWindowMessageA("TaskbarCreated"), 0, 0);
    EXPECT_EQ(t.ReAdds(), 1);  // a removed icon stays removed
}

}  // namespace

// A row chosen in a list names nothing once the list was sent anew: the last backup deleted, a
// second Delete asks for a choice (no question to delete, no error), and the other backup stays.
TEST_F(MainWindowTest, ARowChosenBeforeTheListChangedIsForgotten) {
    ResultsPageOverTwoBackups();
    frmMain.flash_FSCommand("IDC_FS_BACKUPROW", "1");
    base::modal::Expect("frmMsgBox", 1);  // "Delete this backup?" OK
    frmMain.flash_FSCommand("IDC_FS_RESULTSDELETEBACKUP", "@backup");
    EXPECT_EQ(base::modal::Pending(), 0u);
    const int left = base::FolderExists(gb_backupPath + "\\first") + base::FolderExists(gb_backupPath + "\\second");
    EXPECT_EQ(left, 1);
    base::modal::Expect("frmMsgBox", [](const base::modal::Step& s) -> long {
        EXPECT_EQ(s.text, "Choose a backup in the list first.");
        return 1;
    });
    frmMain.flash_FSCommand("IDC_FS_RESULTSDELETEBACKUP", "@backup");
    EXPECT_EQ(base::modal::Pending(), 0u);
    EXPECT_EQ(base::FolderExists(gb_backupPath + "\\first") + base::FolderExists(gb_backupPath + "\\second"), left);
    EXPECT_FALSE(base::FileExists(folder / "logs\\errorlog.txt")) << base::ReadWhole(folder / "logs\\errorlog.txt");
    CloseResultsPage();
}

// The Results page opened again over itself shows the same backups: the row chosen stays chosen and
// Delete acts on it, as the page shows it.
TEST_F(MainWindowTest, TheResultsPageOpenedAgainKeepsTheBackupChosen) {
    ResultsPageOverTwoBackups();
    const std::vector<std::string> rows = frmMain.flash.ListRowTexts("Backup");
    ASSERT_EQ(rows.size(), 2u);
    const std::string name = rows[1].substr(rows[1].rfind('\t') + 1);
    ASSERT_TRUE(frmMain.flash.SelectListRow("Backup", 1));
    frmMain.flash_FSCommand("IDC_FS_RESULTS", "");
    base::modal::Expect("frmMsgBox", [&](const base::modal::Step& s) -> long {
        EXPECT_EQ(s.text, "Delete this backup?\r\n" + name);
        return 1;
    });
    frmMain.flash_FSCommand("IDC_FS_RESULTSDELETEBACKUP", "@backup");
    EXPECT_EQ(base::modal::Pending(), 0u);
    EXPECT_FALSE(base::FolderExists(gb_backupPath + "\\" + name));
    EXPECT_EQ(frmMain.flash.ListRowTexts("Backup").size(), 1u);
    CloseResultsPage();
}

// The system's reader of compiled help files, as its interface is published.
struct IITStorage : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE StgCreateDocfile(const WCHAR*, DWORD, DWORD, IStorage**) = 0;
    virtual HRESULT STDMETHODCALLTYPE StgCreateDocfileOnILockBytes(ILockBytes*, DWORD, DWORD, IStorage**) = 0;
    virtual HRESULT STDMETHODCALLTYPE StgIsStorageFile(const WCHAR*) = 0;
    virtual HRESULT STDMETHODCALLTYPE StgIsStorageILockBytes(ILockBytes*) = 0;
    virtual HRESULT STDMETHODCALLTYPE StgOpenStorage(const WCHAR*, IStorage*, DWORD, SNB, DWORD, IStorage**) = 0;
};
const CLSID kClsidITStorage = {0x5d02926a, 0x212e, 0x11d0, {0x9d, 0xf9, 0x00, 0xa0, 0xc9, 0x22, 0xe6, 0xec}};
const IID kIidITStorage = {0x88cc31de, 0x27ab, 0x11d0, {0x9d, 0xf9, 0x00, 0xa0, 0xc9, 0x22, 0xe6, 0xec}};

// The help the build puts in the program folder is a compiled help file whose pages the system's
// own reader of such files hands out, one for each part of the program.
TEST(HelpFile, TheProgramFolderHoldsACompiledPageForEachPart) {
    const std::string file = testing_support::ProgramDir() + "\\Help\\Help.chm";
    ASSERT_TRUE(base::FileExists(file)) << file;
    const std::pair<const char*, const char*> pages[] = {{"main.htm", "The main window"},
                                                         {"home.htm", "Home"},
                                                         {"scan.htm", "The scan"},
                                                         {"results.htm", "Results"},
                                                         {"removal.htm", "Removal and backups"},
                                                         {"backups.htm", "Backups"},
                                                         {"keeplist.htm", "Keep List"},
                                                         {"guards.htm", "System Guards"},
                                                         {"alerts.htm", "Alerts"},
                                                         {"options.htm", "Options"},
                                                         {"liveupdate.htm", "Live Update"}};
    ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
    IITStorage* reader = nullptr;
    ASSERT_TRUE(SUCCEEDED(CoCreateInstance(kClsidITStorage, nullptr, CLSCTX_INPROC_SERVER, kIidITStorage,
                                           reinterpret_cast<void**>(&reader))));
    std::wstring wide(file.begin(), file.end());
    IStorage* help = nullptr;
    ASSERT_TRUE(SUCCEEDED(reader->StgOpenStorage(wide.c_str(), nullptr, STGM_READ | STGM_SHARE_DENY_WRITE, nullptr, 0,
                                                 &help)) &&
                help)
        << "not a compiled help file";
    for (const auto& [page, title] : pages) {
        SCOPED_TRACE(page);
        IStream* stream = nullptr;
        const std::wstring name(page, page + strlen(page));
        ASSERT_TRUE(SUCCEEDED(help->OpenStream(name.c_str(), nullptr, STGM_READ, 0, &stream)) && stream);
        std::string text;
        char buffer[4096];
        ULONG got = 0;
        while (SUCCEEDED(stream->Read(buffer, sizeof buffer, &got)) && got > 0) text.append(buffer, got);
        stream->Release();
        EXPECT_NE(text.find(std::string("<title>") + title + "</title>"), std::string::npos) << text.substr(0, 300);
    }
    help->Release();
    reader->Release();
    CoUninitialize();
}

// With no help file Help says so and logs why, instead of doing nothing.
TEST_F(MainWindowTest, HelpWithoutAHelpFileTellsTheUserAndLogsIt) {
    LoadPlain();
    std::string shown;
    base::modal::Expect("frmMsgBox", [&](const base::modal::Step& s) -> long {
        shown = s.text;
        return 1;
    });
    frmMain.flash.InjectCommand("IDC_FS_HELP");
    EXPECT_EQ(base::modal::Pending(), 0u);
    const std::string help = folder / "Help\\Help.chm";
    EXPECT_EQ(shown, "The help file could not be opened:\r\n" + help);
    const std::string log = base::ReadWhole(folder / "logs\\errorlog.txt");
    EXPECT_NE(log.find("Error Description: File not found: " + help + ", Error Number: 53, Method: cmdHelp_Click"),
              std::string::npos)
        << log;
}

// The guards' windows: the main window's notify boxes with the real Halvex.dll, the pop-up's slide,
// the alerts panel with its answers and the main movie's page, and the connection-report window.
#include <gtest/gtest.h>
#include <shlobj.h>
#include <windows.h>

#include <algorithm>

#include "base/Handles.h"
#include "base/Modal.h"
#include "base/ProgramText.h"
#include "base/TextFile.h"
#include "components/backup/Archive.h"
#include "core/Globals.h"
#include "core/IniFiles.h"
#include "core/Settings.h"
#include "core/SettingsStore.h"
#include "core/SpecialFolders.h"
#include "core/Wiring.h"
#include "core/modMain.h"
#include "core/tests/CoreTestSupport.h"
#include "guards/Startup.h"
#include "monitors/AlertStore.h"
#include "monitors/BadSite.h"
#include "monitors/QuotedRecords.h"
#include "monitors/modMonitors.h"
#include "monitors/tests/GuardFixture.h"
#include "results/Backups.h"
#include "results/FindingList.h"
#include "results/RemoveSelected.h"
#include "shell/guards/frmAlerts.h"
#include "shell/guards/frmMessage.h"
#include "shell/guards/frmPopup.h"
#include "shell/guards/frmSysGuards.h"
#include "shell/main/frmMain.h"
#include "shell/options/frmMsgBox.h"
#include "ui/MessageLoop.h"

using monitors::GuardAlert;

namespace {

class GuardWindows : public ::testing::Test {
protected:
    void SetUp() override {
        CreateDirectoryA((folder / "Skin").c_str(), nullptr);
        const std::string from = testing_support::ProgramDir();
        for (const char* f :
             {"alerts.scw", "corvane.scw", "Popupwin.scw", "SysGuards.scw", "Halvex.dll", "Skin\\Corvane.skn"})
            ASSERT_TRUE(CopyFileA((from + "\\" + f).c_str(), (folder / f).c_str(), FALSE))
                << f << " (error " << GetLastError() << ")";
        frmMain.Load();
        monitors::SetGuardHost(&frmMain.guardHost);
        frmPopup.ShowAlerts = [] { frmMain.showAlertForm(); };  // as the program's links connect it
        wiring::SetOwnChangeFollower(&modMonitors::followOwnChanges);
        gb_scanBusy = false;
        gb_popupCount = 0;
    }
    void TearDown() override {
        modMonitors::stopBHOMonitor();
        modMonitors::stopStartupMonitor();
        modMonitors::stopIEHijackGuard();
        ui::PumpFor(100);
        wiring::SetOwnChangeFollower({});
        monitors::SetGuardHost(nullptr);
        frmPopup.ShowAlerts = nullptr;
        frmSysGuards.Unload();
        frmPopup.Unload();
        frmAlerts.Unload();
        frmMsgBox.Unload();
        frmMain.Unload();
    }
    static void Write(const std::vector<GuardAlert>& alerts) {
        std::string text;
        for (const auto& a : alerts)
            text += "\"" + a.guard + "\",\"" + a.item + "\",\"" + a.value + "\",\"" + a.location + "\"\r\n";
        base::WriteText(monitors::AlertStorePath(), text);
    }
    // The removal of a hijacked Start Page, as a scan's results list runs it: about:blank in its place.
    static void RemoveHijackedStartPage() {
        results::SetRegEditRunner([](const std::string&) { return true; });
        results::FindingList list;
        results::Finding f;
        f.SpyType = "Hijacker";
        f.spyItem = "Start Page";
        f.ItemToolTip = std::string("HKEY_CURRENT_USER\\") + modMonitors::kIEMainKey;
        f.ItemReplace = "about:blank";
        f.Checked = true;
        list.AddRow("Malware RegData", f);
        results::RemovalView view;
        results::RemoveSelectedSpy(list, view);
        results::SetRegEditRunner({});
        EXPECT_EQ(list.Count(), 0);
    }
    testing_support::ScopedProgramFolder folder;
};

TEST_F(GuardWindows, HelperObjectThroughTheMainWindowsBoxShowsThePopup) {
    monitors_testing::EnsuredKey bho(HKEY_LOCAL_MACHINE, modMonitors::kBhoKey);
    const std::string name = "{7E1D2C3B-0000-4000-8000-" + std::string("0000000F00D1") + "}";
    modMonitors::startBHOMonitor();
    {
        monitors_testing::EnsuredKey object(HKEY_LOCAL_MACHINE, std::string(modMonitors::kBhoKey) + "\\" + name);
        ASSERT_TRUE(monitors_testing::PumpUntil([] { return frmPopup.Loaded(); }, 30000));
        EXPECT_EQ(frmPopup.flash.GetVariable("_root.Message"), "IE BHO Guard Alert");
        EXPECT_EQ(frmPopup.lblAlert.Caption(), "IE BHO Guard Alert");
        EXPECT_EQ(frmMain.txtBHOMonitor.Text(), "");
        ui::PumpFor(200);
    }
    EXPECT_EQ(monitors::ReadAlertStore(),
              (std::vector<GuardAlert>{{"IE BHO Guard", "BHO Key", name, modMonitors::kBhoKey}}));
}

TEST_F(GuardWindows, SameErrorTextTwiceIsLoggedTwiceAndStaysInTheBox) {
    frmMain.txtIEHijackMonitor.SetText("err11 Error in RegNotifyChangeKeyValue");
    frmMain.txtIEHijackMonitor.SetText("err11 Error in RegNotifyChangeKeyValue");
    EXPECT_EQ(frmMain.txtIEHijackMonitor.Text(), "err11 Error in RegNotifyChangeKeyValue");
    int n = 0;
    for (const auto& l : monitors_testing::ErrorLog())
        n += l.find("err11 Error in RegNotifyChangeKeyValue, Error Number: 505, Method: txtIEHijackMonitor_Change") !=
             std::string::npos;
    EXPECT_EQ(n, 2);
}

TEST_F(GuardWindows, PopupSlidesUpHoldsAndSlidesDownAtTheBottomPlace) {
    frmPopup.Load();
    frmPopup.DisplayAlert("Startup Registry Guard Alert", 3000, &frmMain);
    EXPECT_EQ(gb_popupCount, 1);
    EXPECT_EQ(frmPopup.Height(), 90);
    const long bottom = frmPopup.Top() + frmPopup.Height();
    const long right = frmPopup.Left() + frmPopup.Width();
    EXPECT_EQ(right, GetSystemMetrics(SM_CXFULLSCREEN) * 15);
    int ticks = 0;
    while (frmPopup.tmrOpen.Enabled() && ticks < 200) {
        frmPopup.tmrOpen_Timer();
        ++ticks;
        EXPECT_EQ(frmPopup.Top() + frmPopup.Height(), bottom);
    }
    EXPECT_EQ(frmPopup.Height(), 1620);
    EXPECT_TRUE(frmPopup.tmrAlert.Enabled());
    frmPopup.tmrAlert_Timer();
    EXPECT_TRUE(frmPopup.tmrClose.Enabled());
    // A new alert meanwhile takes the same place, not one a pop-up higher.
    frmPopup.Unload();
    frmPopup.Load();
    frmPopup.DisplayAlert("IE Hijack Guard Alert", 3000, &frmMain);
    EXPECT_EQ(gb_popupCount, 2);
    EXPECT_EQ(frmPopup.Top() + frmPopup.Height(), bottom);
    while (frmPopup.tmrOpen.Enabled()) frmPopup.tmrOpen_Timer();
    frmPopup.tmrAlert_Timer();
    ticks = 0;
    while (frmPopup.Loaded() && ticks < 200) {
        frmPopup.tmrClose_Timer();
        ++ticks;
    }
    EXPECT_FALSE(frmPopup.Loaded());
    EXPECT_EQ(gb_popupCount, 0);  // the latest one closed by itself
}

// On a screen of more pixels per inch the pop-up opens whole too: its steps in twips still add
// up to its full height, and its movie fills it.
TEST_F(GuardWindows, PopupOpensWholeAtAnyPixelsPerInch) {
    struct Reset {
        ~Reset() { ui::SetPixelsPerInchForTest(0); }
    } reset;
    for (int dpi : {96, 120, 144}) {
        SCOPED_TRACE(std::to_string(dpi) + " pixels per inch");
        ui::SetPixelsPerInchForTest(dpi);
        frmPopup.Load();
        frmPopup.DisplayAlert("Startup Registry Guard Alert", 3000, &frmMain);
        auto bottomEdge = [] {
            RECT r{};
            GetWindowRect(frmPopup.hWnd(), &r);
            return r.bottom;
        };
        const LONG bottom = bottomEdge();
        int ticks = 0;
        while (frmPopup.tmrOpen.Enabled() && ticks < 200) {
            frmPopup.tmrOpen_Timer();
            ++ticks;
            ASSERT_EQ(bottomEdge(), bottom) << "the bottom edge moved at step " << ticks;
        }
        EXPECT_FALSE(frmPopup.tmrOpen.Enabled()) << "still opening after " << ticks << " steps";
        RECT window{}, movie{};
        GetClientRect(frmPopup.hWnd(), &window);
        GetClientRect(frmPopup.flash.hWnd(), &movie);
        EXPECT_NEAR(window.bottom, MulDiv(108, dpi, 96), 1);
        EXPECT_NEAR(movie.right, window.right, 1);
        EXPECT_NEAR(movie.bottom, window.bottom, 1);
        frmPopup.Unload();
    }
}

TEST_F(GuardWindows, PopupCommandsAndBusyScans) {
    frmPopup.Load();
    std::string shown;
    base::modal::Expect("MsgBox", [&](const base::modal::Step& s) {
        shown = s.text;
        return IDOK;
    });
    frmPopup.flash.InjectCommand("IDC_FS_SOMETHING");
    EXPECT_EQ(shown, "IDC_FS_SOMETHING");
    Write({{"IE BHO Guard", "BHO Key", "{A}", modMonitors::kBhoKey}});
    frmPopup.flash.InjectCommand("idc_fs_showalert");
    EXPECT_TRUE(frmAlerts.Loaded());
    EXPECT_EQ(frmAlerts.lstAlerts.ListItems.Count(), 1);
    frmPopup.Unload();
    gb_scanBusy = true;
    modMonitors::showGuardAlert("IE BHO Guard Alert");
    EXPECT_FALSE(frmPopup.Loaded());
    EXPECT_EQ(gb_popupCount, 0);
    gb_scanBusy = false;
}

TEST_F(GuardWindows, AlertsPanelListsEachRecordOnceAndAnswersThePagesRows) {
    const GuardAlert a{"IE BHO Guard", "BHO Key", "{A}", modMonitors::kBhoKey};
    const GuardAlert b{"Startup File Guard", "x.lnk", "C:\\x.exe", "C:\\nowhere\\x.lnk"};  // no watched place
    const GuardAlert c{"IE Hijack Guard", "Search Page", "http://a|b/", modMonitors::kIEMainKey};
    Write({a, a, b, c, a});
    frmAlerts.Load();
    ASSERT_EQ(frmAlerts.lstAlerts.ListItems.Count(), 3);
    EXPECT_TRUE(frmAlerts.cmdCheckAll.Enabled());
    EXPECT_FALSE(frmAlerts.cmdAuthorize.Enabled());
    frmAlerts.fillAlertFlashList();
    EXPECT_EQ(frmMain.flash.GetVariable("_root.NumberOfAlerts"), "3");
    EXPECT_EQ(frmMain.flash.GetVariable("_root.MyAlertString"),
              std::string("IE BHO Guard|BHO Key|{A}|") + modMonitors::kBhoKey + "|Startup File Guard|x.lnk|C:\\x.exe|" +
                  "C:\\nowhere\\x.lnk|IE Hijack Guard|Search Page|http://a!b/|" + modMonitors::kIEMainKey + "|");
    EXPECT_EQ(frmMain.flash.GetVariable("_root.AlertListener"), "1");
    // Row 1: its key is gone, so authorizing takes the row away; row 2 names no watched place and stays,
    // which the user is told; "9" names no row and "x" no number.
    std::string told;
    base::modal::Expect("frmMsgBox", [&told](const base::modal::Step& s) -> long {
        told = s.text;
        return 1;
    });
    frmAlerts.authorizeAlert("0,1,9,x,");
    EXPECT_NE(told.find("x.lnk: not a place the guards watch"), std::string::npos) << told;
    ASSERT_EQ(frmAlerts.lstAlerts.ListItems.Count(), 2);
    EXPECT_EQ(frmAlerts.lstAlerts.ListItems(1).SubItems(1), "x.lnk");
    EXPECT_TRUE(frmAlerts.lstAlerts.ListItems(1).Checked);
    EXPECT_EQ(monitors::ReadAlertStore(), (std::vector<GuardAlert>{b, c}));
    EXPECT_EQ(frmMain.flash.GetVariable("_root.NumberOfAlerts"), "2");
    frmAlerts.lstAlerts.Select(2);
    frmAlerts.lstAlerts_Click();
    EXPECT_NE(frmAlerts.txtAlertDescription.Text().find("A program changes your IE settings"), std::string::npos);
}

// Delete on the Alerts page of programs of the Startup folder (the files themselves) asks first,
// naming them; then it deletes the file the alert names, also one whose name ends in a dot or a blank
// (never its namesake); a file that cannot be deleted (held open by its program) stays with its
// attributes and its row, and the user is told why.
// A store with lines the program cannot read: the panel says so, an answer keeps those lines as
// they are; a store held open so that it cannot be read is told, and an answer is told unsaved.
TEST_F(GuardWindows, AnAlertStoreNotReadWholeIsToldAndAnAnswerKeepsWhatWasNotRead) {
    const GuardAlert a{"IE BHO Guard", "BHO Key", "{A}", modMonitors::kBhoKey};  // its key is gone
    const std::string path = monitors::AlertStorePath();
    const std::string damaged = "\"IE BHO Guard\",\"BHO Key\",\"{CUT";
    base::WriteText(path, "garbage\r\n" + monitors::QuotedRecord({a.guard, a.item, a.value, a.location}) + damaged);
    frmAlerts.Load();
    ASSERT_EQ(frmAlerts.lstAlerts.ListItems.Count(), 1);
    EXPECT_EQ(frmAlerts.txtAlertDescription.Text(),
              "Lines of the alert store could not be read; they are kept as they are: line 1 is no alert record; "
              "line 3 ends inside its record");
    frmAlerts.authorizeAlert("0");
    EXPECT_EQ(frmAlerts.lstAlerts.ListItems.Count(), 0);
    EXPECT_EQ(base::ReadWhole(path), "garbage\r\n" + damaged + "\r\n");
    frmAlerts.Unload();

    base::WriteText(path, monitors::QuotedRecord({a.guard, a.item, a.value, a.location}));
    frmAlerts.Load();
    ASSERT_EQ(frmAlerts.lstAlerts.ListItems.Count(), 1);
    {
        // Another program holds it, sharing neither reading nor deleting.
        base::FileHandle held(
            CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr));
        ASSERT_TRUE(held);
        std::string told;
        base::modal::Expect("frmMsgBox", [&told](const base::modal::Step& s) -> long {
            told = s.text;
            return 1;
        });
        frmAlerts.authorizeAlert("0");
        EXPECT_NE(told.find("The alert store could not be rewritten; the answered alerts stay in it:"),
                  std::string::npos)
            << told;
        frmAlerts.Unload();
        frmAlerts.Load();
        EXPECT_EQ(frmAlerts.lstAlerts.ListItems.Count(), 0);
        EXPECT_EQ(
            frmAlerts.txtAlertDescription.Text().rfind("The alert store could not be read; no answer changes it:", 0),
            0u)
            << frmAlerts.txtAlertDescription.Text();
    }
    EXPECT_EQ(monitors::ReadAlertStore(), (std::vector<GuardAlert>{a}));
    frmAlerts.Unload();
}

TEST_F(GuardWindows, AnAlertsDeleteThatFailsIsToldAndANameEndingInADotIsItsOwn) {
    std::string programs = modMain::getFolderIDLocation(CSIDL_PROGRAMS);
    const std::string saved = gb_programsFolder;
    gb_programsFolder = programs;
    const std::string folder = programs + "\\Startup";
    CreateDirectoryA(folder.c_str(), nullptr);
    const std::string stem = testing_support::UniqueName("CorvaneAlert");
    const std::string dotted = folder + "\\" + stem + "dot.exe.", namesake = folder + "\\" + stem + "dot.exe",
                      blank = folder + "\\" + stem + "blank.exe ", busy = folder + "\\" + stem + "busy.exe";
    auto plant = [](const std::string& path, DWORD attributes) {
        HANDLE f =
            CreateFileW(base::LongForm(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, attributes, nullptr);
        ASSERT_NE(f, INVALID_HANDLE_VALUE) << path;
        CloseHandle(f);
    };
    auto exists = [](const std::string& path) {
        return GetFileAttributesW(base::LongForm(path).c_str()) != INVALID_FILE_ATTRIBUTES;
    };
    for (const auto& p : {dotted, namesake, blank}) plant(p, FILE_ATTRIBUTE_NORMAL);
    plant(busy, FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_READONLY);
    HANDLE held =
        CreateFileW(base::LongForm(busy).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    std::vector<GuardAlert> alerts;
    for (const auto& p : {dotted, blank, busy})
        alerts.push_back({"Startup File Guard", p.substr(folder.size() + 1), p, p});
    Write(alerts);
    frmAlerts.Load();
    ASSERT_EQ(frmAlerts.lstAlerts.ListItems.Count(), 3);
    // The programs themselves are asked for first; Cancel deletes nothing.
    std::string asked, told;
    base::modal::Expect("frmMsgBox", [&asked](const base::modal::Step& s) -> long {
        asked = s.text;
        return 2;
    });
    frmAlerts.deleteAlert("0,1,2");
    EXPECT_NE(asked.find("program file itself will be deleted"), std::string::npos) << asked;
    for (const auto& p : {dotted, blank, busy}) EXPECT_NE(asked.find(p), std::string::npos) << asked;
    EXPECT_TRUE(exists(dotted) && exists(blank)) << "Cancel did not keep the programs";
    ASSERT_EQ(frmAlerts.lstAlerts.ListItems.Count(), 3);
    base::modal::Expect("frmMsgBox", 1);
    base::modal::Expect("frmMsgBox", [&told](const base::modal::Step& s) -> long {
        told = s.text;
        return 1;
    });
    frmAlerts.deleteAlert("0,1,2");
    EXPECT_EQ(base::modal::Pending(), 0u) << "the failed Delete was not told";
    base::modal::ClearScript();
    EXPECT_NE(told.find(stem + "busy.exe"), std::string::npos) << told;
    EXPECT_FALSE(exists(dotted)) << "the name ending in a dot was not deleted";
    EXPECT_FALSE(exists(blank)) << "the name ending in a blank was not deleted";
    EXPECT_TRUE(exists(namesake)) << "the namesake was deleted";
    EXPECT_TRUE(exists(busy));
    EXPECT_EQ(GetFileAttributesW(base::LongForm(busy).c_str()) & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_READONLY),
              static_cast<DWORD>(FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_READONLY))
        << "the file in use lost its attributes";
    ASSERT_EQ(frmAlerts.lstAlerts.ListItems.Count(), 1);
    EXPECT_EQ(frmAlerts.lstAlerts.ListItems(1).SubItems(1), stem + "busy.exe");
    CloseHandle(held);
    for (const auto& p : {dotted, namesake, blank, busy}) {
        SetFileAttributesW(base::LongForm(p).c_str(), FILE_ATTRIBUTE_NORMAL);
        DeleteFileW(base::LongForm(p).c_str());
    }
    gb_programsFolder = saved;
}

// Delete of a program the guard saw replaced puts its former bytes back: no question says it will be
// deleted, and it is not.
TEST_F(GuardWindows, AnAlertsDeleteOfAReplacedProgramPutsItBackWithoutAskingToDeleteIt) {
    const std::string saved = gb_programsFolder;
    gb_programsFolder = modMain::getFolderIDLocation(CSIDL_PROGRAMS);
    const std::string folder = gb_programsFolder + "\\Startup";
    CreateDirectoryA(folder.c_str(), nullptr);
    const std::string name = testing_support::UniqueName("CorvaneReplaced") + ".exe", path = folder + "\\" + name;
    base::WriteText(path, "MZ the former program");
    modMonitors::startStartupMonitor();
    testing_support::TempFolder elsewhere;
    base::WriteText(elsewhere / name, "MZ another program moved over it");
    ASSERT_TRUE(MoveFileExA((elsewhere / name).c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING));
    Write({{"Startup File Guard", name, path, path}});
    frmAlerts.Load();
    ASSERT_EQ(frmAlerts.lstAlerts.ListItems.Count(), 1);
    frmAlerts.deleteAlert("0");
    EXPECT_EQ(base::ReadWhole(path), "MZ the former program") << "the former bytes are not back";
    EXPECT_EQ(frmAlerts.lstAlerts.ListItems.Count(), 0);
    modMonitors::stopStartupMonitor();
    DeleteFileA(path.c_str());
    gb_programsFolder = saved;
}

// The page shows what the store holds after every answer, so the row chosen next is the row undone.
TEST_F(GuardWindows, AlertsPageShowsTheRowsLeftAfterEachAnswerAndUndoesTheRowChosen) {
    const std::string hive = "HKEY_CURRENT_USER\\";
    std::vector<std::unique_ptr<monitors_testing::SavedValue>> saved;
    std::vector<GuardAlert> alerts;
    for (const char* name : {"CorvaneAlertA", "CorvaneAlertB", "CorvaneAlertC"}) {
        saved.push_back(std::make_unique<monitors_testing::SavedValue>(HKEY_CURRENT_USER, modMonitors::kRunKey, name));
        monitors_testing::SetString(HKEY_CURRENT_USER, modMonitors::kRunKey, name, std::string("C:\\") + name + ".exe");
        alerts.push_back(
            {monitors::kStartupRegistryGuard, name, std::string("C:\\") + name + ".exe", hive + modMonitors::kRunKey});
    }
    Write(alerts);
    frmMain.flash.LoadMovie(0, folder / "corvane.scw");  // the program's start loads it; a test's Load does not
    auto shown = [] {
        std::vector<std::string> items;
        for (const std::string& row : frmMain.flash.ListRowTexts("Alert")) {
            const size_t tab = row.find('\t');
            items.push_back(row.substr(tab + 1, row.find('\t', tab + 1) - tab - 1));
        }
        return items;
    };
    frmMain.flash_FSCommand("IDC_FS_ALERT", "");
    ASSERT_EQ(shown(), (std::vector<std::string>{"CorvaneAlertA", "CorvaneAlertB", "CorvaneAlertC"}));
    ASSERT_TRUE(frmMain.flash.SelectListRow("Alert", 1));
    ASSERT_TRUE(frmMain.flash.ClickButton("IDC_FS_DELETE"));
    EXPECT_FALSE(monitors_testing::ValueExists(HKEY_CURRENT_USER, modMonitors::kRunKey, "CorvaneAlertB"));
    ASSERT_EQ(shown(), (std::vector<std::string>{"CorvaneAlertA", "CorvaneAlertC"}));
    // The row chosen before the answer is gone with it: Delete without a new choice undoes nothing.
    ASSERT_TRUE(frmMain.flash.ClickButton("IDC_FS_DELETE"));
    EXPECT_TRUE(monitors_testing::ValueExists(HKEY_CURRENT_USER, modMonitors::kRunKey, "CorvaneAlertC"));
    ASSERT_TRUE(frmMain.flash.SelectListRow("Alert", 1));
    ASSERT_TRUE(frmMain.flash.ClickButton("IDC_FS_DELETE"));
    EXPECT_FALSE(monitors_testing::ValueExists(HKEY_CURRENT_USER, modMonitors::kRunKey, "CorvaneAlertC"));
    EXPECT_TRUE(monitors_testing::ValueExists(HKEY_CURRENT_USER, modMonitors::kRunKey, "CorvaneAlertA"));
    EXPECT_EQ(shown(), (std::vector<std::string>{"CorvaneAlertA"}));
    EXPECT_EQ(monitors::ReadAlertStore(), (std::vector<GuardAlert>{alerts[0]}));
}

// The program's own changes are no hijack: the removal's replacement start page and a backup's
// restored page stay, and a change by anyone else is put back to the page the user protects, never
// to one the program wrote.
TEST_F(GuardWindows, TheHomePageGuardKeepsTheProgramsOwnStartPagesAndProtectsTheUsers) {
    core_test::ScopedSettingsRoot settingsRoot;
    monitors_testing::SavedValue start(HKEY_CURRENT_USER, modMonitors::kIEMainKey, "Start Page");
    const std::string mainKey = std::string("HKEY_CURRENT_USER\\") + modMonitors::kIEMainKey;
    monitors_testing::SetString(HKEY_CURRENT_USER, modMonitors::kIEMainKey, "Start Page", "http://kept.example/");
    const std::string backups = folder / "BackUp";
    CreateDirectoryA(backups.c_str(), nullptr);
    CreateDirectoryA((backups + "\\page").c_str(), nullptr);
    backup::Selection selection;
    selection.registryKeys = {mainKey};
    backup::WriteBackup(backups + "\\page", results::kBackupPassPhrase, selection);
    monitors_testing::SetString(HKEY_CURRENT_USER, modMonitors::kIEMainKey, "Start Page", "http://hijack.example/");

    const bool pageGuard = gb_ieDefaultPageGuard, automatic = gb_ieRestoreHomePageAutomatic;
    const std::string home = gb_ieDefaultHomePage;
    gb_ieDefaultPageGuard = gb_ieRestoreHomePageAutomatic = true;
    ASSERT_TRUE(modMain::storeProtectedHomePage("http://protected.example/"));
    modMonitors::startIEHijackGuard();
    ASSERT_TRUE(modMonitors::HijackGuardRunning());
    auto page = [] { return monitors_testing::ReadString(HKEY_CURRENT_USER, modMonitors::kIEMainKey, "Start Page"); };
    auto hijackedAgain = [&] {
        monitors_testing::SetString(HKEY_CURRENT_USER, modMonitors::kIEMainKey, "Start Page", "http://again.example/");
        return monitors_testing::PumpUntil([&] { return page() == "http://protected.example/"; }, 30000);
    };

    RemoveHijackedStartPage();
    monitors_testing::PumpFor(500);
    EXPECT_EQ(page(), "about:blank");
    EXPECT_TRUE(hijackedAgain()) << "after the removal: " << page();

    results::RestoreBackup(backups, "page");
    EXPECT_EQ(page(), "http://kept.example/");
    monitors_testing::PumpFor(500);
    EXPECT_EQ(page(), "http://kept.example/");
    EXPECT_TRUE(hijackedAgain()) << "after the restore: " << page();
    EXPECT_TRUE(monitors::ReadAlertStore().empty());
    gb_ieDefaultPageGuard = pageGuard;
    gb_ieRestoreHomePageAutomatic = automatic;
    gb_ieDefaultHomePage = home;
}

// A first start on a hijacked machine: the guard protects the Start Page it found, until the program
// removes that page as a hijack. From then on no page is put back silently: the next change is shown,
// and the next start takes the page the browser has then.
TEST_F(GuardWindows, APageTakenFromTheBrowserStopsBeingProtectedOnceTheProgramRemovesIt) {
    core_test::ScopedSettingsRoot settingsRoot;
    monitors_testing::SavedValue start(HKEY_CURRENT_USER, modMonitors::kIEMainKey, "Start Page");
    auto page = [] { return monitors_testing::ReadString(HKEY_CURRENT_USER, modMonitors::kIEMainKey, "Start Page"); };
    monitors_testing::SetString(HKEY_CURRENT_USER, modMonitors::kIEMainKey, "Start Page", "http://hijack.example/");
    const bool pageGuard = gb_ieDefaultPageGuard, automatic = gb_ieRestoreHomePageAutomatic;
    const std::string home = gb_ieDefaultHomePage;
    gb_ieDefaultPageGuard = gb_ieRestoreHomePageAutomatic = true;
    modMonitors::startIEHijackGuard();
    ASSERT_TRUE(modMain::protectedHomePageFromBrowser());
    EXPECT_EQ(gb_ieDefaultHomePage, "http://hijack.example/");

    RemoveHijackedStartPage();
    monitors_testing::PumpFor(500);
    EXPECT_EQ(page(), "about:blank");
    EXPECT_FALSE(modMain::protectedHomePageStored());
    monitors_testing::SetString(HKEY_CURRENT_USER, modMonitors::kIEMainKey, "Start Page", "http://users-own.example/");
    ASSERT_TRUE(monitors_testing::PumpUntil([] { return monitors::ReadAlertStore().size() == 1; }, 3000))
        << "the change was not shown";
    EXPECT_EQ(page(), "http://users-own.example/");
    EXPECT_EQ(monitors::ReadAlertStore()[0].value, "http://users-own.example/");

    modMonitors::stopIEHijackGuard();
    modMonitors::startIEHijackGuard();
    EXPECT_EQ(gb_ieDefaultHomePage, "http://users-own.example/");
    gb_ieDefaultPageGuard = pageGuard;
    gb_ieRestoreHomePageAutomatic = automatic;
    gb_ieDefaultHomePage = home;
}

// The user's own page taken from the browser at a first start; a hijacker changes it while the
// program is closed. The program's removal of the hijacker's page leaves the user's page protected:
// a later hijack is put back to it, also after the next start.
TEST_F(GuardWindows, APageTakenFromTheBrowserStaysProtectedWhenTheProgramRemovesAnotherPage) {
    core_test::ScopedSettingsRoot settingsRoot;
    monitors_testing::SavedValue start(HKEY_CURRENT_USER, modMonitors::kIEMainKey, "Start Page");
    auto page = [] { return monitors_testing::ReadString(HKEY_CURRENT_USER, modMonitors::kIEMainKey, "Start Page"); };
    const std::string own = "http://home.my-own-page.example/";
    monitors_testing::SetString(HKEY_CURRENT_USER, modMonitors::kIEMainKey, "Start Page", own);
    const bool pageGuard = gb_ieDefaultPageGuard, automatic = gb_ieRestoreHomePageAutomatic;
    const std::string home = gb_ieDefaultHomePage;
    gb_ieDefaultPageGuard = gb_ieRestoreHomePageAutomatic = true;
    modMonitors::startIEHijackGuard();
    ASSERT_TRUE(modMain::protectedHomePageFromBrowser());
    modMonitors::stopIEHijackGuard();
    monitors_testing::SetString(HKEY_CURRENT_USER, modMonitors::kIEMainKey, "Start Page", "http://hijack.example/");
    modMonitors::startIEHijackGuard();

    RemoveHijackedStartPage();
    monitors_testing::PumpFor(500);
    EXPECT_EQ(page(), "about:blank");
    EXPECT_EQ(gb_ieDefaultHomePage, own);
    EXPECT_EQ(settings::GetSetting("SystemGuard", "IEDefaultHomePage"), own);
    EXPECT_EQ(modMain::GetPrivateStringValue("IE", "StartPage", modMain::FullPath_With_Filename("Hjlst.qvl")), own);
    for (int start = 1; start <= 2; ++start) {
        monitors_testing::SetString(HKEY_CURRENT_USER, modMonitors::kIEMainKey, "Start Page", "http://hijack.example/");
        EXPECT_TRUE(monitors_testing::PumpUntil([&] { return page() == own; }, 3000))
            << "start " << start << ": " << page();
        modMonitors::stopIEHijackGuard();
        if (start == 1) modMonitors::startIEHijackGuard();
    }
    EXPECT_TRUE(monitors::ReadAlertStore().empty());
    gb_ieDefaultPageGuard = pageGuard;
    gb_ieRestoreHomePageAutomatic = automatic;
    gb_ieDefaultHomePage = home;
}

// A search page alert not yet answered when a backup restore writes the hijacker's page: Delete on
// the alerts page puts back the page the guard protected when it raised the alert.
TEST_F(GuardWindows, UndoingAnAlertPutsBackThePageProtectedWhenItWasRaised) {
    monitors_testing::SavedValue search(HKEY_CURRENT_USER, modMonitors::kIEMainKey, "Search Page");
    const std::string mainKey = std::string("HKEY_CURRENT_USER\\") + modMonitors::kIEMainKey;
    auto searchPage = [] {
        return monitors_testing::ReadString(HKEY_CURRENT_USER, modMonitors::kIEMainKey, "Search Page");
    };
    monitors_testing::SetString(HKEY_CURRENT_USER, modMonitors::kIEMainKey, "Search Page", "http://search.example/");
    const bool pageGuard = gb_ieDefaultPageGuard;
    gb_ieDefaultPageGuard = false;  // the start page is not looked at
    modMonitors::startIEHijackGuard();
    ASSERT_TRUE(modMonitors::HijackGuardRunning());

    monitors_testing::SetString(HKEY_CURRENT_USER, modMonitors::kIEMainKey, "Search Page", "http://evil.example/?q=");
    ASSERT_TRUE(monitors_testing::PumpUntil([] { return monitors::ReadAlertStore().size() == 1; }, 3000));
    // A backup of the key as the hijacker left it, restored: the program itself writes the hijacker's page.
    const std::string backups = folder / "BackUp";
    CreateDirectoryA(backups.c_str(), nullptr);
    CreateDirectoryA((backups + "\\hijacked").c_str(), nullptr);
    backup::Selection selection;
    selection.registryKeys = {mainKey};
    backup::WriteBackup(backups + "\\hijacked", results::kBackupPassPhrase, selection);
    results::RestoreBackup(backups, "hijacked");
    monitors_testing::PumpFor(500);
    EXPECT_EQ(searchPage(), "http://evil.example/?q=");
    ASSERT_EQ(monitors::ReadAlertStore().size(), 1u);

    frmMain.flash.LoadMovie(0, folder / "corvane.scw");
    frmMain.flash_FSCommand("IDC_FS_ALERT", "");
    ASSERT_TRUE(frmMain.flash.SelectListRow("Alert", 0));
    ASSERT_TRUE(frmMain.flash.ClickButton("IDC_FS_DELETE"));
    EXPECT_EQ(searchPage(), "http://search.example/");
    EXPECT_TRUE(monitors::ReadAlertStore().empty());
    gb_ieDefaultPageGuard = pageGuard;
}

// A startup item the System Guards window puts back is the program's own doing: no alert, also
// when the guard's snapshot was taken while the item was out (a restart in between).
TEST_F(GuardWindows, AStartupItemEnabledAgainRaisesNoAlert) {
    const std::string name = "CorvaneOwnStartupItem";
    monitors_testing::SavedValue value(HKEY_CURRENT_USER, modMonitors::kRunKey, name);
    const std::string profile = guards::StartupDisabledFile();
    const std::optional<std::string> profileBefore =
        base::FileExists(profile) ? std::optional<std::string>(base::ReadWhole(profile)) : std::nullopt;
    monitors_testing::SetString(HKEY_CURRENT_USER, modMonitors::kRunKey, name, "C:\\own.exe /start");
    // A Run key of many values: taking the change into the snapshot gives no check a chance to look first.
    std::vector<std::unique_ptr<monitors_testing::SavedValue>> fillers;
    for (int i = 0; i < 70; ++i) {
        const std::string filler = "CorvaneFiller" + std::to_string(i);
        fillers.push_back(
            std::make_unique<monitors_testing::SavedValue>(HKEY_CURRENT_USER, modMonitors::kRunKey, filler));
        monitors_testing::SetString(HKEY_CURRENT_USER, modMonitors::kRunKey, filler, "C:\\filler.exe");
    }
    auto rowOf = [&]() -> std::string {
        const auto& rows = frmSysGuards.startupItems.Rows();
        for (size_t i = 0; i < rows.size(); ++i)
            if (rows[i].item.name == name) return std::to_string(i);
        return "x";
    };
    modMonitors::startStartupMonitor();
    frmSysGuards.Load();
    frmSysGuards.flash.InjectCommand("IDC_FS_STARTUP_ENABLEDISABLE", rowOf());
    frmSysGuards.flash.InjectCommand("IDC_FS_STARTUP_APPLY");
    EXPECT_FALSE(monitors_testing::ValueExists(HKEY_CURRENT_USER, modMonitors::kRunKey, name));
    modMonitors::stopStartupMonitor();  // as at the next start of the program
    modMonitors::startStartupMonitor();
    frmSysGuards.Unload();
    frmSysGuards.Load();
    frmSysGuards.flash.InjectCommand("IDC_FS_STARTUP_ENABLEDISABLE", rowOf());
    frmSysGuards.flash.InjectCommand("IDC_FS_STARTUP_APPLY");
    EXPECT_EQ(monitors_testing::ReadString(HKEY_CURRENT_USER, modMonitors::kRunKey, name), "C:\\own.exe /start");
    // Someone else's value after the program's own change: once the guard reports that one, it has
    // looked at the program's change too, and it raised nothing for it.
    const std::string later = "CorvaneLaterStartupItem";
    auto alertFor = [](const std::string& item) {
        const auto alerts = monitors::ReadAlertStore();
        return std::count_if(alerts.begin(), alerts.end(), [&](const GuardAlert& a) { return a.item == item; });
    };
    {
        monitors_testing::SavedValue laterValue(HKEY_CURRENT_USER, modMonitors::kRunKey, later);
        monitors_testing::SetString(HKEY_CURRENT_USER, modMonitors::kRunKey, later, "C:\\later.exe");
        ASSERT_TRUE(monitors_testing::PumpUntil([&] { return alertFor(later) == 1; }));
        EXPECT_EQ(gb_popupCount, 1) << "a pop-up for the program's own change";
        EXPECT_EQ(monitors::ReadAlertStore().size(), 1u) << "an alert for the program's own change";
        EXPECT_EQ(alertFor(name), 0);
        frmPopup.Unload();
        gb_popupCount = 0;
    }
    // Taken out by the program and planted again by someone else: that is reported.
    frmSysGuards.flash.InjectCommand("IDC_FS_STARTUP_ENABLEDISABLE", rowOf());
    frmSysGuards.flash.InjectCommand("IDC_FS_STARTUP_APPLY");
    monitors_testing::SetString(HKEY_CURRENT_USER, modMonitors::kRunKey, name, "C:\\own.exe /start");
    EXPECT_TRUE(monitors_testing::PumpUntil([&] { return alertFor(name) == 1; }, 30000));
    if (profileBefore)
        base::WriteText(profile, *profileBefore);
    else
        DeleteFileA(profile.c_str());
}

struct RecordingChannel : monitors::badsite::VerdictChannel {
    std::vector<int> verdicts, refusals;
    bool Verdict(int v) override {
        verdicts.push_back(v);
        return true;
    }
    bool Refused(int v) override {
        refusals.push_back(v);
        return true;
    }
};

TEST_F(GuardWindows, ConnectionReportsReachTheMessageWindowByItsCaption) {
    RecordingChannel channel;
    monitors::badsite::SetVerdictChannel(&channel);
    monitors::badsite::ScamSiteList() = {{}, {"Bad", "badsite.com"}};
    frmMessage.Load();
    CursorPosition::HookMessageWindow(frmMessage.hWnd(), true);
    HWND found = FindWindowA(nullptr, "CORVANE_GET_MESSAGE_WINDOW");
    ASSERT_EQ(found, frmMessage.hWnd());
    std::string told;
    base::modal::Expect("frmMsgBox", [&](const base::modal::Step& s) {
        told = s.text;
        return 1;
    });
    const std::string report = "7|www.BadSite.com:443|tcp|out";
    SendMessageA(found, WM_SETTEXT, report.size(), reinterpret_cast<LPARAM>(report.c_str()));
    COPYDATASTRUCT cd{};
    SendMessageA(found, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cd));
    EXPECT_EQ(channel.verdicts, std::vector<int>{2});
    EXPECT_EQ(told, "www.BadSite.com:443 is a bad site and we Blocked it");
    char caption[64] = {};
    GetWindowTextA(found, caption, sizeof caption);
    EXPECT_STREQ(caption, "CORVANE_GET_MESSAGE_WINDOW");
    SendMessageA(found, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cd));  // no report since the reset
    EXPECT_EQ(channel.refusals, std::vector<int>{1});
    CursorPosition::HookMessageWindow(frmMessage.hWnd(), false);
    frmMessage.Unload();
    monitors::badsite::SetVerdictChannel(nullptr);
    monitors::badsite::ScamSiteList().assign(1, {});
}

}  // namespace

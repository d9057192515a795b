// Every movie variable the windows read and every command a shipped movie sends, fed as a user
// feeds it: the shipped movie's own check box, field or button, operated through the movie host,
// and then what the program did (a setting, a running guard, a scan, a dialog's answer).
#include <gtest/gtest.h>
#include <windows.h>

#include <optional>
#include <string>
#include <vector>

#include "base/Modal.h"
#include "base/TextFile.h"
#include "base/testing/Testing.h"
#include "core/Globals.h"
#include "core/IniFiles.h"
#include "core/Settings.h"
#include "core/SettingsStore.h"
#include "core/SpecialFolders.h"
#include "core/Statistics.h"
#include "core/modMain.h"
#include "core/tests/CoreTestSupport.h"
#include "definitions/StringCipher.h"
#include "guards/Bho.h"
#include "guards/GuardSwitches.h"
#include "guards/InstalledPrograms.h"
#include "guards/Places.h"
#include "monitors/AlertStore.h"
#include "results/IgnoreList.h"
#include "results/KeepList.h"
#include "shell/guards/frmAddTask.h"
#include "shell/guards/frmAlerts.h"
#include "shell/guards/frmLoad.h"
#include "shell/guards/frmPopup.h"
#include "shell/guards/frmSave.h"
#include "shell/guards/frmSysGuards.h"
#include "shell/main/AppVersion.h"
#include "shell/main/frmMain.h"
#include "shell/main/frmMenu.h"
#include "shell/options/CommonDialog.h"
#include "shell/options/OptionTable.h"
#include "shell/options/frmBackupName.h"
#include "shell/options/frmEnterPassword.h"
#include "shell/options/frmMsgBox.h"
#include "shell/options/frmOptions.h"
#include "shell/options/frminfo.h"
#include "shell/scan/frmResultBackup.h"
#include "shell/scan/frmResults.h"
#include "shell/scan/frmScanSpy.h"
#include "shell/tests/EncryptLink.h"
#include "shell/tests/OptionDefaults.h"
#include "shell/tests/RunValue.h"
#include "shell/update/frmUpdate.h"
#include "ui/MessageLoop.h"

namespace {

using base::modal::Step;

const char kRun[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";

struct FakeGuard : guards::GuardControl {
    bool running = false;
    bool Start() override { return running = true; }
    void Stop() override { running = false; }
    bool Running() const override { return running; }
};

// The main window started as the program starts it, over a scratch program folder holding the
// shipped movies, its own settings, the real Run key (put back) and guards that only pretend.
class MovieSeam : public ::testing::Test {
protected:
    void SetUp() override {
        CreateDirectoryA((folder / "Skin").c_str(), nullptr);
        const std::string from = testing_support::ProgramDir();
        for (const char* f : {"corvane.scw", "alerts.scw", "popup.scw", "SysGuards.scw", "Scanning.scw", "Popupwin.scw",
                              "ProgInfo.scw", "LiveUpdate.scw", "Skin\\Corvane.skn"})
            ASSERT_TRUE(CopyFileA((from + "\\" + f).c_str(), (folder / f).c_str(), FALSE))
                << f << " (error " << GetLastError() << ")";
        run_ = guards::SnapshotKeyTree(HKEY_CURRENT_USER, kRun);
        for (auto* f : {&startupFile_, &bhoFile_, &removedFile_})
            if (base::FileExists(f->first)) f->second = base::ReadWhole(f->first);
        shelltest::OptionDefaults();
        gb_osName = "Windows XP";  // the restore-folder option is offered
        gb_startupGuard = gb_ieFavoriteGuard = gb_ieHijackGuard = gb_bhoGuard = gb_ieDefaultPageGuard = false;
        gb_ieRestoreHomePageAutomatic = true;
        gb_contextMenuDll = folder / "cm.dll";
        for (int i = 0; i < 4; ++i) guards::SwitchOf(static_cast<guards::GuardKind>(i)).Connect(&fakes_[i]);
        frmOptions.launcher = [this](const std::string& line) { launched.push_back(line); };
        frmMain.OnScan = [this](const std::string& d, const std::string& a) { scans.push_back(d + "(" + a + ")"); };
        frmMain.Load();
        // The movie and what the start-up gives it (a test's main window is a plain host).
        frmMain.flash.LoadMovie(0, modMain::FullPath_With_Filename("corvane.scw"));
        frmMain.setDrivesToFlash();
        frmMain.Show();
    }
    void TearDown() override {
        for (ui::Form* f : std::initializer_list<ui::Form*>{
                 &frmAddTask, &frmSave, &frmLoad, &frmSysGuards, &frmBackupName, &frmEnterPassword, &frmOptions,
                 &frmMsgBox, &frmMenu, &frmPopup, &frmScanSpy, &frmUpdate, &frmResultBackup, &frmResults, &frminfo})
            f->Unload();
        if (frmMain.Loaded()) {
            frmMain.RunsProgram = false;
            frmMain.Unload();
        }
        frmMain.OnScan = {};
        frmOptions.launcher = {};
        for (int i = 0; i < 4; ++i) guards::SwitchOf(static_cast<guards::GuardKind>(i)).Connect(nullptr);
        guards::DeleteKeyTree(HKEY_CURRENT_USER, kRun);
        if (run_) guards::RestoreKeyTree(HKEY_CURRENT_USER, kRun, *run_);
        for (auto* f : {&startupFile_, &bhoFile_, &removedFile_}) {
            if (f->second)
                base::WriteText(f->first, *f->second);
            else
                DeleteFileA(f->first.c_str());
        }
        shelltest::OptionDefaults();
        gb_scanBusy = gb_scanAborted = false;
        base::modal::ClearScript();
    }
    FakeGuard& Guard(guards::GuardKind kind) { return fakes_[static_cast<int>(kind)]; }
    // Presses a button of the main movie's face.
    static void Press(const std::string& command, const std::string& args = {}) {
        ASSERT_TRUE(frmMain.flash.ClickButton(command, args)) << command << " " << args << " is not on the face";
    }
    static void PressGuards(const std::string& command, const std::string& args = {}) {
        ASSERT_TRUE(frmSysGuards.flash.ClickButton(command, args)) << command << " " << args << " is not on the face";
    }

    // Keys as the keyboard sends them, each to the control that has the focus when it comes;
    // '\r' is Enter.
    static void TypeKeys(const std::string& keys) {
        for (char ch : keys) {
            const WPARAM vk = ch == '\r' ? VK_RETURN : LOBYTE(VkKeyScanA(ch));
            SendMessageA(GetFocus(), WM_KEYDOWN, vk, 1);
            SendMessageA(GetFocus(), WM_CHAR, static_cast<unsigned char>(ch), 1);
            SendMessageA(GetFocus(), WM_KEYUP, vk, 0xC0000001);
        }
    }
    // A click into a field of a face, as the mouse gives it.
    static void ClickInto(HWND field) {
        ASSERT_NE(field, nullptr);
        SendMessageA(field, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(4, 4));
        SendMessageA(field, WM_LBUTTONUP, 0, MAKELPARAM(4, 4));
    }

    testing_support::ScopedProgramFolder folder;
    core_test::ScopedSettingsRoot settingsRoot;
    std::optional<std::string> run_;
    std::pair<std::string, std::optional<std::string>> startupFile_{guards::StartupDisabledFile(), {}},
        bhoFile_{guards::BhoDisabledFile(), {}}, removedFile_{guards::BhoRemovedFile(), {}};
    FakeGuard fakes_[4];
    std::vector<std::string> launched, scans;
};

// ---- the main movie's options page

// Each check box of the page, clicked and saved, is its option: the page's box for the opposite
// of what the option was, Save, and the option is what the box showed.
TEST_F(MovieSeam, EachCheckBoxOfTheOptionsPageIsTheOptionSaved) {
    for (const optionTable::OptionVar& v : optionTable::OptionVars()) {
        if (!v.flag) continue;
        if (std::string(v.name) == "_root.Options_GO_EP") continue;  // the password has a row of its own
        SCOPED_TRACE(v.name);
        Press("IDC_FS_OPTIONS");
        ASSERT_EQ(frmMain.flash.CurrentFrame(), frmMain::Options);
        const bool before = *v.flag;
        ASSERT_TRUE(frmMain.flash.ClickCheck(v.name));
        Press("IDC_FS_SAVESETTINGS");
        EXPECT_EQ(*v.flag, !before);
        EXPECT_EQ(frmMain.flash.CurrentFrame(), frmMain::Home) << "saved, the page is left";
    }
    // The start-up pair went on and the Run value with it.
    EXPECT_EQ(shelltest::RunValue(), "\"" + (folder / "Tessiv.exe") + "\" /STARTUP");
    // And a new start reads what was saved.
    const bool splash = gb_useSplash, proxy = gb_useProxy;
    shelltest::OptionDefaults();
    modMain::loadFormMainSettings();
    EXPECT_EQ(gb_useSplash, splash);
    EXPECT_EQ(gb_useProxy, proxy);
}

// The page's fields typed and saved are the options: the backup age, the proxy's four fields.
// A port typed in letters is told as a backup age in letters is: nothing saved, the page stays
// with what was typed.
TEST_F(MovieSeam, TheFieldsOfTheOptionsPageTypedAndSavedAreTheOptions) {
    Press("IDC_FS_OPTIONS");
    const std::pair<const char*, const char*> typed[] = {
        {"_root.DaysOld", "25"},           {"_root.LiveUpdate_Server", "proxy.example"},
        {"_root.LiveUpdate_Port", "many"}, {"_root.LiveUpdate_UN", "someone"},
        {"_root.LiveUpdate_PW", "Secret"},
    };
    for (const auto& [name, text] : typed) ASSERT_TRUE(frmMain.flash.TypeText(name, text)) << name;
    const std::string portBefore = gb_proxPort, serverBefore = gb_proxServer;
    std::string told;
    base::modal::Expect("frmMsgBox", [&](const Step& s) -> long {
        told = s.text;
        return 1;
    });
    Press("IDC_FS_SAVESETTINGS");
    EXPECT_EQ(told, "The options were not saved: \"Port\" needs a whole number from 1 to 65535.");
    EXPECT_EQ(frmMain.flash.CurrentFrame(), frmMain::Options) << "the page closed over the user's values";
    EXPECT_EQ(frmMain.flash.GetVariable("_root.LiveUpdate_Port"), "many");
    EXPECT_EQ(gb_proxPort, portBefore);
    EXPECT_EQ(gb_proxServer, serverBefore);

    ASSERT_TRUE(frmMain.flash.TypeText("_root.LiveUpdate_Port", "3128"));
    Press("IDC_FS_SAVESETTINGS");
    EXPECT_EQ(gb_numberDays, 25);
    EXPECT_EQ(gb_proxServer, "proxy.example");
    EXPECT_EQ(gb_proxPort, "3128");
    EXPECT_EQ(gb_proxID, "someone");
    EXPECT_EQ(gb_proxPass, "Secret");
}

// A schedule typed that cannot be set is said, and the page stays with what was typed.
TEST_F(MovieSeam, AScheduleTypedThatCannotBeSetIsToldAndChangesNothing) {
    Press("IDC_FS_OPTIONS");
    const std::pair<const char*, const char*> typed[] = {
        {"_root.scheduleType", "daily"}, {"_root.hourValue", "25"}, {"_root.minuteValue", "00"},
        {"_root.dayTime", "AM"},         {"_root.dayName", "1"},    {"_root.monthDate", "1"},
    };
    for (const auto& [name, text] : typed) ASSERT_TRUE(frmMain.flash.TypeText(name, text)) << name;
    ASSERT_TRUE(frmMain.flash.ClickCheck("_root.Options_GO_RM"));
    std::string told;
    base::modal::Expect("frmMsgBox", [&](const Step& s) -> long {
        told = s.text;
        return 1;
    });
    Press("IDC_FS_SAVESETTINGS");
    EXPECT_NE(told.find("The schedule could not be set"), std::string::npos) << told;
    EXPECT_EQ(frmMain.flash.CurrentFrame(), frmMain::Options);
    EXPECT_FALSE(gb_autoRemove) << "nothing of the page was taken";
    EXPECT_EQ(gb_scheduleType, "");
}

// Ticking "Password protection" and pressing "Password..." asks for the new password; typed twice
// and saved, the pages are protected by it.
TEST_F(MovieSeam, TickingPasswordProtectionAsksForTheNewPasswordAndKeepsIt) {
    modEncryption::LoadEncryption();  // the password is stored enciphered
    shelltest::ScopedEncryptLink encryptLink;
    Press("IDC_FS_OPTIONS");
    ASSERT_TRUE(frmMain.flash.SetCheck("_root.Options_GO_EP", true));
    bool asked = false;
    base::modal::Expect("frmEnterPassword", [&](const Step&) -> long {
        asked = true;
        EXPECT_TRUE(frmEnterPassword.flash.TypeText("_root.password_txt.text", "Secret1"));
        EXPECT_TRUE(frmEnterPassword.flash.TypeText("_root.confirm_txt.text", "Secret1"));
        EXPECT_TRUE(frmEnterPassword.flash.ClickButton("IDC_FS_SAVEPASSWORD", ""));
        return 1;
    });
    Press("IDC_FS_CHANGEPASSWORD");
    EXPECT_TRUE(asked);
    EXPECT_TRUE(gb_enablePassword);
    EXPECT_NE(settings::GetSetting("ScanSections", "Password"), "");
}

// ---- the main movie's pages and scans

// Each page button of the face opens its page; the scan buttons start their scans.
TEST_F(MovieSeam, EachButtonOfTheMainMovieDoesItsCommand) {
    struct Row {
        const char *command, *args;
        long frame;
        ui::Form* loaded;
        std::vector<std::string> scans;
    };
    const Row rows[] = {
        {"IDC_FS_OPTIONS", "", frmMain::Options, &frmOptions, {}},
        {"IDC_FS_RESULTS", "", frmMain::Results, &frmResults, {}},
        {"IDC_FS_ALERT", "", frmMain::Alerts, &frmAlerts, {}},
        {"IDC_FS_ABOUT", "", frmMain::About, nullptr, {}},
        {"IDC_FS_SCANNOW", "", frmMain::Home, &frmMenu, {}},
        {"IDC_FS_SCANMODE", "FULLSCAN", -1, nullptr, {"StartScan()"}},
        {"IDC_FS_SCANNOW", "", frmMain::Home, &frmMenu, {}},
        {"IDC_FS_SCANMODE", "QUICKSCAN", -1, nullptr, {"QuickScan()"}},
        {"IDC_FS_SCANNOW", "", frmMain::Home, &frmMenu, {}},
        {"IDC_FS_SCANMODE", "CUSTOMSCAN", frmMain::Custom, nullptr, {}},
        {"IDC_FS_SYSGUARD", "", frmMain::SystemGuards, &frmSysGuards, {}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::string(r.command) + " " + r.args);
        scans.clear();
        Press(r.command, r.args);
        if (r.frame >= 0) {
            EXPECT_EQ(frmMain.flash.CurrentFrame(), r.frame);
        }
        if (r.loaded) {
            EXPECT_TRUE(r.loaded->Loaded());
        }
        EXPECT_EQ(scans, r.scans);
    }
    Press("IDC_FS_ABOUT");
    EXPECT_EQ(frmMain.flash.ShownText("_root.versionNumber"), appVersion::VersionNumberText());

    // Minimise hides the window to the tray.
    Press("IDC_FS_MINIMIZE");
    EXPECT_FALSE(frmMain.Visible());
}

// The main movie's other buttons: each does what it says, with the dialogs it opens answered.
TEST_F(MovieSeam, TheMainMoviesOtherButtonsDoWhatTheySay) {
    // Home page: Reset Statistics asks, then clears the counts.
    settings::SaveSetting("Statistics", "NUMBER OF SCANS", "4");
    Press("IDC_FS_SCANNOW");
    base::modal::Expect("frmMsgBox", 1);
    Press("IDC_FS_RESETSTATISTICS");
    EXPECT_EQ(settings::GetSetting("Statistics", "NUMBER OF SCANS"), "0");

    // Results page: Save Scan Log writes the last scan's log where the user chose.
    base::WriteText(folder / "scan.log", "scan line");
    gb_logFileName = folder / "scan.log";
    Press("IDC_FS_RESULTS");
    const std::string out = folder / "saved.txt";
    base::modal::Expect("GetSaveFileName", [&](const Step&) -> long {
        frmResults.dialogFileName = out;
        return 1;
    });
    Press("IDC_FS_SAVESCANLOG");
    EXPECT_NE(base::ReadWhole(out).find("scan line"), std::string::npos);
    gb_logFileName.clear();

    // Remove List opens the results window over the main one.
    bool shown = false;
    base::modal::Expect("frmResultBackup", [&](const Step&) -> long {
        shown = IsWindowVisible(frmResultBackup.hWnd()) != FALSE;
        return 0;
    });
    Press("IDC_FS_REMOVELIST");
    EXPECT_TRUE(shown);
    frmResultBackup.Unload();

    // Help without a help file says so.
    std::string told;
    base::modal::Expect("frmMsgBox", [&](const Step& s) -> long {
        told = s.text;
        return 1;
    });
    Press("IDC_FS_HELP");
    EXPECT_EQ(told.rfind("The help file could not be opened:", 0), 0u) << told;

    // Live Update opens the download window; its own close box closes it.
    Press("IDC_FS_LIVEUPDATE");
    ASSERT_TRUE(frmUpdate.Loaded());
    EXPECT_TRUE(frmUpdate.Visible());
    EXPECT_TRUE(frmUpdate.flash.ClickButton("IDC_FS_MINIMIZE", ""));
    EXPECT_TRUE(IsIconic(frmUpdate.hWnd()));
    ShowWindow(frmUpdate.hWnd(), SW_RESTORE);
    EXPECT_TRUE(frmUpdate.flash.ClickButton("IDC_FS_CLOSE", ""));
    EXPECT_FALSE(frmUpdate.Visible());
    frmUpdate.Unload();

    // The title bar drags the window; with snapping on it ends on the screen.
    gb_snapWinBorder = true;
    frmMain.Move(-3000, -1500, frmMain.Width(), frmMain.Height());
    base::modal::Expect("DragWindow", 0);  // the move itself is the system's
    EXPECT_TRUE(frmMain.flash.PressDragArea());
    EXPECT_EQ(frmMain.Left(), 0);
    EXPECT_EQ(frmMain.Top(), 0);
    gb_snapWinBorder = false;

    // The close box closes the window (a test's main window asks nothing: it runs no program).
    Press("IDC_FS_CLOSE");
    EXPECT_FALSE(frmMain.Loaded());
}

// The custom page's drive boxes: the one of the fixed drive C: cleared and ticked again, remembered
// and scanned with; the flags follow the boxes.
TEST_F(MovieSeam, TheCustomPagesDriveBoxesAreTheDrivesRememberedAndScanned) {
    Press("IDC_FS_SCANMODE", "CUSTOMSCAN");
    ASSERT_EQ(frmMain.flash.CurrentFrame(), frmMain::Custom);
    ASSERT_TRUE(frmMain.flash.CheckShown("_root.drive0")) << "the box of the first fixed drive";
    EXPECT_FALSE(frmMain.flash.CheckShown("_root.drive15")) << "no sixteenth fixed drive here";
    ASSERT_TRUE(frmMain.flash.SetCheck("_root.drive0", false));
    Press("IDC_FS_SENDITAGAIN", "@drives");
    EXPECT_EQ(settings::GetSetting("SelectedDrives", "selected").substr(0, 11), "false|false");
    ASSERT_TRUE(frmMain.flash.SetCheck("_root.drive0", true));
    scans.clear();
    Press("IDC_FS_CUSTOMSCAN", "@phases");
    EXPECT_EQ(scans, std::vector<std::string>{"CustomScan(SM|QS|SC)"}) << "the page's areas as it opens";
    EXPECT_EQ(settings::GetSetting("SelectedDrives", "selected").substr(0, 11), "true|false|");
}

// Selects the first row of a movie's list whose text holds `part`, as a user clicks it.
static bool ChooseRow(movie::ShockwaveFlash& movie, const char* list, const std::string& part) {
    const std::vector<std::string> rows = movie.ListRowTexts(list);
    for (size_t i = 0; i < rows.size(); ++i)
        if (rows[i].find(part) != std::string::npos) return movie.SelectListRow(list, static_cast<int>(i));
    return false;
}

// The results and alerts pages: a row chosen in the face's list is the one its buttons act on.
TEST_F(MovieSeam, TheListPagesActOnTheRowChosenInTheirLists) {
    modEncryption::LoadEncryption();  // the keep list is enciphered
    results::RewriteKeepList(folder / results::kIgnoreListFile, {{"Malware File", "C:\\keep\\a.exe", "Spy A"},
                                                                 {"Malware File", "C:\\keep\\b.exe", "Spy B"}});
    gb_backupPath = folder / "BackUp";
    for (const char* b : {"", "\\alpha", "\\beta"}) CreateDirectoryA((gb_backupPath + b).c_str(), nullptr);
    // Two Run values the startup guard reported; Delete undoes the one chosen.
    const std::string runKey = std::string("HKEY_CURRENT_USER\\") + kRun;
    for (const char* name : {"CorvaneSeamFirst", "CorvaneSeamSecond"}) {
        ASSERT_TRUE(guards::WriteRawValue(HKEY_CURRENT_USER, kRun, name, {REG_SZ, std::string("C:\\x.exe") + '\0'}));
        ASSERT_TRUE(monitors::AppendAlert({monitors::kStartupRegistryGuard, name, "C:\\x.exe", runKey}));
    }

    Press("IDC_FS_RESULTS");
    ASSERT_EQ(frmMain.flash.ListRowTexts("IgnoreList").size(), 2u);
    ASSERT_TRUE(ChooseRow(frmMain.flash, "IgnoreList", "b.exe"));
    Press("IDC_FS_RESUTSIGNORE", "@ignore");
    const std::vector<results::IgnoreRecord> kept = results::ReadKeepList(folder / results::kIgnoreListFile);
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0].item, "C:\\keep\\a.exe");
    EXPECT_EQ(frmMain.flash.ListRowTexts("IgnoreList").size(), 1u);

    ASSERT_EQ(frmMain.flash.ListRowTexts("Backup").size(), 2u);
    ASSERT_TRUE(ChooseRow(frmMain.flash, "Backup", "beta"));
    base::modal::Expect("frmMsgBox", 1);  // "Delete this backup?"
    Press("IDC_FS_RESULTSDELETEBACKUP", "@backup");
    EXPECT_FALSE(base::FolderExists(gb_backupPath + "\\beta"));
    EXPECT_TRUE(base::FolderExists(gb_backupPath + "\\alpha"));

    Press("IDC_FS_ALERT");
    ASSERT_EQ(frmMain.flash.ListRowTexts("Alert").size(), 2u);
    ASSERT_TRUE(ChooseRow(frmMain.flash, "Alert", "CorvaneSeamSecond"));
    Press("IDC_FS_DELETE", "@alert");
    EXPECT_FALSE(guards::ReadRawValue(HKEY_CURRENT_USER, kRun, "CorvaneSeamSecond")) << "the change undone";
    EXPECT_TRUE(guards::ReadRawValue(HKEY_CURRENT_USER, kRun, "CorvaneSeamFirst"));
    const std::vector<monitors::GuardAlert> left = monitors::ReadAlertStore();
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].item, "CorvaneSeamFirst");
    EXPECT_EQ(frmMain.flash.ListRowTexts("Alert").size(), 1u);
    // Authorize keeps the change and takes the alert away.
    ASSERT_TRUE(ChooseRow(frmMain.flash, "Alert", "CorvaneSeamFirst"));
    Press("IDC_FS_AUTHORIZE", "@alert");
    EXPECT_TRUE(guards::ReadRawValue(HKEY_CURRENT_USER, kRun, "CorvaneSeamFirst"));
    EXPECT_TRUE(monitors::ReadAlertStore().empty());
    EXPECT_TRUE(frmMain.flash.ListRowTexts("Alert").empty());
    gb_backupPath.clear();
    modEncryption::ReleaseEncryption();
}

// The results page shows the figures and the log as they are at each opening: a removal or a scan
// between two openings shows on the second, and the log is there once.
TEST_F(MovieSeam, TheResultsPageShowsTheFiguresAndLogOfEachOpening) {
    gb_totalSpyFilesRemoved = 2, gb_totalSpyFoldersRemoved = 1, gb_totalSpyRegistryKeysRemoved = 0;
    gb_totalSpyCookiesRemoved = 0, gb_totalSpyMemProcessRemoved = 0;
    base::WriteText(folder / "first.log", "first scan");
    gb_logFileName = folder / "first.log";
    Press("IDC_FS_RESULTS");
    EXPECT_EQ(frmMain.flash.ShownText("_root.TMF"), "3");
    EXPECT_NE(frmMain.flash.GetVariable("_root.ScanLogText").find("first scan"), std::string::npos);

    // Meanwhile a scan writes its log and a removal counts what it took away.
    base::WriteText(folder / "second.log", "second scan");
    gb_logFileName = folder / "second.log";
    gb_totalSpyFilesRemoved += 4, gb_totalSpyCookiesRemoved += 1;
    Press("IDC_FS_RESULTS");
    EXPECT_EQ(frmMain.flash.ShownText("_root.MFRS"), "6");
    EXPECT_EQ(frmMain.flash.ShownText("_root.MCRS"), "1");
    EXPECT_EQ(frmMain.flash.ShownText("_root.TMF"), "8");
    const std::string log = frmMain.flash.GetVariable("_root.ScanLogText");
    EXPECT_NE(log.find("second scan"), std::string::npos) << log;
    EXPECT_EQ(log.find("first scan"), std::string::npos) << log;
    gb_totalSpyFilesRemoved = gb_totalSpyFoldersRemoved = gb_totalSpyCookiesRemoved = 0;
    gb_logFileName.clear();
}

// ---- the System Guards window's movie

// Each guard's check box and its Set button on its page start and stop the guard, and the page
// shows what the guard does.
TEST_F(MovieSeam, EachGuardSwitchOfTheGuardsMovieIsItsCheckBoxAndSetButton) {
    Press("IDC_FS_SYSGUARD");
    ASSERT_TRUE(frmSysGuards.Loaded());
    struct Row {
        const char *tab, *variable, *command;
        guards::GuardKind kind;
        bool* setting;
    };
    const Row rows[] = {
        {"1", "_root.EnableStartupGuard", "IDC_FS_ENABLESTARTUPGUARD", guards::GuardKind::Startup, &gb_startupGuard},
        {"2", "_root.BHOGuard", "IDC_FS_BHOGUARD", guards::GuardKind::BHO, &gb_bhoGuard},
        {"4", "_root.IEFavoritesGuard", "IDC_FS_IEFAVORITESGUARD", guards::GuardKind::IEFavorites, &gb_ieFavoriteGuard},
        {"4", "_root.IEHijackGuard", "IDC_FS_IEHIJACKGUARD", guards::GuardKind::IEHijack, &gb_ieHijackGuard},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.variable);
        PressGuards("IDC_FS_SHOWTAB", r.tab);
        for (bool on : {true, false, true}) {
            ASSERT_TRUE(frmSysGuards.flash.SetCheck(r.variable, on));
            PressGuards(r.command);
            EXPECT_EQ(Guard(r.kind).running, on);
            EXPECT_EQ(*r.setting, on);
        }
    }
    PressGuards("IDC_FS_SHOWTAB", "0");
    EXPECT_EQ(frmSysGuards.flash.ShownText("_root.GS_StartUpGuard"), "Enabled");
    EXPECT_EQ(frmSysGuards.flash.ShownText("_root.GS_IEHijackGuard"), "Enabled");
}

// The home page: the guard's box and Set, the address typed and saved, the alert-section box.
TEST_F(MovieSeam, TheHomePageTypedInTheGuardsMovieIsTheOneProtected) {
    gb_ieHijackGuard = true;
    Press("IDC_FS_SYSGUARD");
    PressGuards("IDC_FS_SHOWTAB", "4");
    ASSERT_TRUE(frmSysGuards.flash.SetCheck("_root.IEHomePageGuard", true));
    PressGuards("IDC_FS_IEHOMEPAGEGUARD");
    EXPECT_TRUE(gb_ieDefaultPageGuard);
    ASSERT_TRUE(frmSysGuards.flash.TypeText("_root.textOFRadioButton", "http://home.example/"));
    std::string shown;
    base::modal::Expect("frmMsgBox", [&](const Step& s) -> long {
        shown = s.text;
        return 1;
    });
    PressGuards("IDC_FS_SAVEHOMEPAGE");
    EXPECT_EQ(shown, "Your home page set to this site\r\nhttp://home.example/");
    EXPECT_EQ(guards::ReadIniKey(folder / "Hjlst.qvl", "IE", "StartPage"), "http://home.example/");
    EXPECT_EQ(gb_ieDefaultHomePage, "http://home.example/");

    ASSERT_TRUE(frmSysGuards.flash.SetCheck("_root.AddItToAlertSection", true));
    PressGuards("IDC_FS_ADDITTOALERTSECTION");
    EXPECT_FALSE(gb_ieRestoreHomePageAutomatic);
    EXPECT_EQ(settings::GetSetting("SystemGuard", "IERestoreHomePageAutomatic"), "False");
    ASSERT_TRUE(frmSysGuards.flash.SetCheck("_root.AddItToAlertSection", false));
    PressGuards("IDC_FS_ADDITTOALERTSECTION");
    EXPECT_TRUE(gb_ieRestoreHomePageAutomatic);
}

// "Edit Startup Items" ticked and Set shows the list and its buttons; an item added through the
// add dialog's own field and buttons is in the list.
TEST_F(MovieSeam, EditStartupItemsAndTheAddDialogWorkThroughTheirControls) {
    Press("IDC_FS_SYSGUARD");
    PressGuards("IDC_FS_SHOWTAB", "1");
    EXPECT_FALSE(frmSysGuards.flash.HasButton("IDC_FS_STARTUP_APPLY")) << "locked until ticked";
    ASSERT_TRUE(frmSysGuards.flash.SetCheck("_root.EditStartupItems", true));
    PressGuards("IDC_FS_EDITSTARTUPITEMS");
    EXPECT_TRUE(frmSysGuards.chkStartupManual);
    EXPECT_TRUE(frmSysGuards.flash.HasButton("IDC_FS_STARTUP_APPLY"));

    const std::string name = testing_support::UniqueName("SeamTool");
    const size_t before = frmSysGuards.startupItems.Rows().size();
    base::modal::Expect("frmAddTask", [&](const Step&) -> long {
        base::modal::Expect("CommonDialog", 1);
        CommonDialog::SetScriptedFileName("C:\\Program Files\\Tool\\tool.exe");
        EXPECT_TRUE(frmAddTask.flash.ClickButton("IDC_FS_BROWSE", ""));
        EXPECT_TRUE(frmAddTask.flash.TypeText("_root.taskname", name));
        EXPECT_TRUE(frmAddTask.flash.ClickButton("IDC_FS_ADD", ""));
        return 0;
    });
    PressGuards("IDC_FS_STARTUP_ADDSTARTUP");
    ASSERT_EQ(frmSysGuards.startupItems.Rows().size(), before + 1);
    EXPECT_EQ(frmSysGuards.startupItems.Rows().back().item.name, name);
    EXPECT_EQ(frmSysGuards.startupItems.Rows().back().item.command, "\"C:\\Program Files\\Tool\\tool.exe\"");
}

// The guards' lists: the row chosen in the face's list is the one its buttons act on.
TEST_F(MovieSeam, TheGuardsListsActOnTheRowChosenInThem) {
    const std::string stem = testing_support::UniqueName("CorvaneSeam");
    ASSERT_TRUE(guards::WriteRawValue(HKEY_CURRENT_USER, kRun, stem, {REG_SZ, std::string("C:\\seam.exe") + '\0'}));
    const std::string program = std::string(guards::kUninstallKey) + stem;
    struct TakeAway {
        std::string key;
        ~TakeAway() { guards::DeleteKeyTree(HKEY_LOCAL_MACHINE, key); }
    } takeAway{program};
    for (const auto& [name, text] :
         {std::pair{"DisplayName", "Seam Program"}, {"Publisher", "Seam Maker"}, {"DisplayVersion", "1.2.3"}})
        ASSERT_TRUE(guards::WriteRawValue(HKEY_LOCAL_MACHINE, program, name, {REG_SZ, std::string(text) + '\0'}));
    Press("IDC_FS_SYSGUARD");

    // Startup items: the row chosen, Disable, Apply: the Run value goes.
    PressGuards("IDC_FS_SHOWTAB", "1");
    ASSERT_TRUE(frmSysGuards.flash.SetCheck("_root.EditStartupItems", true));
    PressGuards("IDC_FS_EDITSTARTUPITEMS");
    ASSERT_TRUE(ChooseRow(frmSysGuards.flash, "SAG", stem));
    PressGuards("IDC_FS_STARTUP_ENABLEDISABLE", "@selected");
    PressGuards("IDC_FS_STARTUP_APPLY");
    EXPECT_FALSE(guards::ReadRawValue(HKEY_CURRENT_USER, kRun, stem));

    // Installed programs: the row chosen, More Info: the information window names it.
    PressGuards("IDC_FS_SHOWTAB", "3");
    ASSERT_TRUE(ChooseRow(frmSysGuards.flash, "IP", "Seam Program"));
    std::string name, publisher;
    base::modal::Expect("frminfo", [&](const Step&) -> long {
        name = frminfo.flash.ShownText("_root.progname");
        publisher = frminfo.flash.ShownText("_root.publisher");
        EXPECT_TRUE(frminfo.flash.ClickButton("IDC_FS_CLOSE", ""));
        EXPECT_FALSE(frminfo.Visible()) << "its Close closes it";
        return 0;
    });
    PressGuards("IDC_FS_MOREINFO", "@selected");
    EXPECT_EQ(name, "Seam Program");
    EXPECT_EQ(publisher, "Seam Maker");

    // Helper objects: a configuration chosen in the load dialog's list and loaded.
    guards::SaveBhoConfiguration(
        "Work", {{"One", "Disabled", "d", "1.0.0.0", "C:\\one.dll", "{11111111-2222-3333-4444-555555555555}", {}}});
    PressGuards("IDC_FS_SHOWTAB", "2");
    base::modal::Expect("frmLoad", [&](const Step&) -> long {
        EXPECT_TRUE(frmLoad.flash.SelectListRow("Profiles", 0));
        EXPECT_TRUE(frmLoad.flash.ClickButton("IDC_FS_LOAD", ""));
        return 0;
    });
    PressGuards("IDC_FS_BHO_LOADBHOSETTING");
    ASSERT_EQ(frmSysGuards.bhoItems.Rows().size(), 1u);
    EXPECT_EQ(frmSysGuards.bhoItems.Rows()[0].name, "One");
    frminfo.Unload();
}

// The guards' pages' other buttons on the row chosen: a helper object's details, disabled,
// removed and put back; a startup item marked and reset, its profile saved and loaded; a program's
// uninstall asked first.
TEST_F(MovieSeam, TheGuardsPagesOtherButtonsDoWhatTheySay) {
    const std::string clsid = "{C0A7B3E1-5D2F-4A6B-9C8D-7E5700000031}";
    const std::string bhoKey = std::string(guards::kBhoKey) + "\\" + clsid, classKey = "CLSID\\" + clsid;
    const std::string stem = testing_support::UniqueName("CorvaneSeam");
    const std::string program = std::string(guards::kUninstallKey) + stem;
    struct TakeAway {
        std::string bho, cls, program;
        ~TakeAway() {
            guards::DeleteKeyTree(HKEY_LOCAL_MACHINE, bho);
            guards::DeleteKeyTree(HKEY_CLASSES_ROOT, cls);
            guards::DeleteKeyTree(HKEY_LOCAL_MACHINE, program);
        }
    } takeAway{bhoKey, classKey, program};
    DeleteFileA(guards::BhoRemovedFile().c_str());
    char self[MAX_PATH];
    GetModuleFileNameA(nullptr, self, MAX_PATH);
    ASSERT_TRUE(guards::WriteRawValue(HKEY_LOCAL_MACHINE, bhoKey, "", {REG_SZ, std::string("Seam Helper") + '\0'}));
    ASSERT_TRUE(guards::WriteRawValue(HKEY_CLASSES_ROOT, classKey + "\\InprocServer32", "",
                                      {REG_SZ, std::string(self) + '\0'}));
    const auto bhoBefore = guards::SnapshotKeyTree(HKEY_LOCAL_MACHINE, bhoKey);
    ASSERT_TRUE(guards::WriteRawValue(HKEY_CURRENT_USER, kRun, stem, {REG_SZ, std::string("C:\\seam.exe") + '\0'}));
    ASSERT_TRUE(guards::WriteRawValue(HKEY_LOCAL_MACHINE, program, "DisplayName", {REG_SZ, stem + '\0'}));
    ASSERT_TRUE(guards::WriteRawValue(HKEY_LOCAL_MACHINE, program, "UninstallString",
                                      {REG_SZ, std::string("C:\\nowhere\\uninst.exe") + '\0'}));
    auto bhoState = [&]() -> std::string {
        for (const auto& r : frmSysGuards.bhoItems.Rows())
            if (r.clsid == clsid) return r.state;
        return "gone";
    };
    auto startupState = [&]() -> std::string {
        for (const auto& r : frmSysGuards.startupItems.Rows())
            if (r.item.name == stem) return r.item.state;
        return "gone";
    };
    Press("IDC_FS_SYSGUARD");

    // Helper objects.
    PressGuards("IDC_FS_SHOWTAB", "2");
    ASSERT_TRUE(ChooseRow(frmSysGuards.flash, "BHO", clsid));
    std::string details;
    base::modal::Expect("MsgBox", [&](const Step& s) -> long {
        details = s.text;
        return IDOK;
    });
    PressGuards("IDC_FS_BHO_VIEWINFO", "@selected");
    EXPECT_NE(details.find("Internal Name:"), std::string::npos) << "the module's details: " << details;
    PressGuards("IDC_FS_BHO_ENABLEDISABLE", "@selected");
    EXPECT_EQ(bhoState(), "Disabled");
    PressGuards("IDC_FS_BHO_ENABLEDISABLE", "@selected");
    EXPECT_EQ(bhoState(), "Enabled");
    PressGuards("IDC_FS_BHO_DELETE", "@selected");
    base::modal::Expect("frmMsgBox", 1);  // the "next time you start" notice
    PressGuards("IDC_FS_BHO_APPLY");
    EXPECT_EQ(bhoState(), "gone");
    EXPECT_FALSE(guards::KeyExists(HKEY_LOCAL_MACHINE, bhoKey));
    base::modal::Expect("frmMsgBox", 1);  // put back: yes
    PressGuards("IDC_FS_BHO_RESTOREREMOVED");
    EXPECT_EQ(guards::SnapshotKeyTree(HKEY_LOCAL_MACHINE, bhoKey), bhoBefore);
    EXPECT_EQ(bhoState(), "Enabled");

    // Startup items.
    PressGuards("IDC_FS_SHOWTAB", "1");
    ASSERT_TRUE(frmSysGuards.flash.SetCheck("_root.EditStartupItems", true));
    PressGuards("IDC_FS_EDITSTARTUPITEMS");
    ASSERT_TRUE(ChooseRow(frmSysGuards.flash, "SAG", stem));
    PressGuards("IDC_FS_STARTUP_DELETE", "@selected");
    EXPECT_NE(startupState(), "Enabled") << "marked";
    PressGuards("IDC_FS_STARTUP_RESET");
    EXPECT_EQ(startupState(), "Enabled");
    EXPECT_TRUE(guards::ReadRawValue(HKEY_CURRENT_USER, kRun, stem)) << "nothing applied";
    const std::string profile = folder / "mine.Pro";
    base::modal::Expect("CommonDialog", 1);
    CommonDialog::SetScriptedFileName(profile);
    PressGuards("IDC_FS_STARTUP_SAVESTARTUP");
    EXPECT_NE(base::ReadWhole(profile).find(stem + "\r\nEnabled\r\n"), std::string::npos);
    base::modal::Expect("CommonDialog", 1);
    CommonDialog::SetScriptedFileName(profile);
    PressGuards("IDC_FS_STARTUP_LOADSTARTUP");
    EXPECT_EQ(startupState(), "Enabled");

    // Installed programs: Uninstall asks first; No starts nothing.
    PressGuards("IDC_FS_SHOWTAB", "3");
    ASSERT_TRUE(ChooseRow(frmSysGuards.flash, "IP", stem));
    std::string asked;
    base::modal::Expect("frmMsgBox", [&](const Step& s) -> long {
        asked = s.text;
        return 2;
    });
    PressGuards("IDC_FS_UNINSTALL", "@selected");
    EXPECT_EQ(asked, "Do you want to UnInstall this program?");
}

// A configuration saved under the name typed in the save dialog's field.
TEST_F(MovieSeam, TheConfigurationIsSavedUnderTheNameTypedInTheDialog) {
    Press("IDC_FS_SYSGUARD");
    PressGuards("IDC_FS_SHOWTAB", "2");
    frmSysGuards.bhoItems.ReplaceRows(
        {{"One", "Enabled", "d", "1.0.0.0", "C:\\one.dll", "{11111111-2222-3333-4444-555555555555}", {}}});
    base::modal::Expect("frmSave", [&](const Step&) -> long {
        EXPECT_TRUE(frmSave.flash.TypeText("_root.profileName", "Work"));
        EXPECT_TRUE(frmSave.flash.ClickButton("IDC_FS_SAVE", ""));
        return 0;
    });
    PressGuards("IDC_FS_BHO_SAVEBHOSETTING");
    EXPECT_EQ(guards::BhoConfigurationNames(), std::vector<std::string>{"Work"});
}

// With the password on, every switch of the guards' page asks for it first, as the main movie's
// own rows do; refused, the guard stays as it was.
TEST_F(MovieSeam, TheGuardsMovieAsksThePasswordBeforeASwitch) {
    Press("IDC_FS_SYSGUARD");
    modEncryption::LoadEncryption();
    settings::SaveSetting("ScanSections", "Password", modEncryption::Encrypte("Secret1"));
    gb_enablePassword = true;
    gb_passwordAccepted = false;
    PressGuards("IDC_FS_SHOWTAB", "4");
    ASSERT_TRUE(frmSysGuards.flash.SetCheck("_root.IEFavoritesGuard", true));
    base::modal::Expect("frmEnterPassword", 2);  // Cancel
    PressGuards("IDC_FS_IEFAVORITESGUARD");
    EXPECT_EQ(base::modal::Pending(), 0u);
    EXPECT_FALSE(Guard(guards::GuardKind::IEFavorites).running);
}

// ---- the small dialogs of popup.scw

// The backup name typed in the dialog's field and OK is the name; Cancel is none.
TEST_F(MovieSeam, TheBackupNameIsTheOneTypedAndCancelIsNone) {
    struct Row {
        const char* typed;
        const char* button;
        std::optional<std::string> answer;
    };
    const Row rows[] = {{"my backup", "IDC_FS_OKBACKUP", "my backup"},
                        {"", "IDC_FS_OKBACKUP", ""},
                        {"typed", "IDC_FS_CANCELBACKUP", std::nullopt},
                        {"typed", "IDC_FS_CLOSE", std::nullopt}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.button);
        base::modal::Expect("frmBackupName", [&](const Step&) -> long {
            EXPECT_TRUE(frmBackupName.flash.TypeText("_root.backup_txt.text", r.typed));
            EXPECT_TRUE(frmBackupName.flash.ClickButton(r.button, ""));
            return 0;
        });
        EXPECT_EQ(frmBackupName.enterBackupName(), r.answer);
        frmBackupName.Unload();
    }
}

// The keyboard in the backup-name dialog: the field has the focus as it opens, and Enter is OK.
TEST_F(MovieSeam, EnterConfirmsTheBackupNameTyped) {
    bool focused = false, hidden = false;
    base::modal::Expect("frmBackupName", [&](const Step&) -> long {
        focused = GetFocus() == frmBackupName.flash.FieldWindow("_root.backup_txt.text");
        if (!focused) ClickInto(frmBackupName.flash.FieldWindow("_root.backup_txt.text"));
        TypeKeys("Nightly\r");
        hidden = !frmBackupName.Visible();
        if (!hidden) {
            EXPECT_TRUE(frmBackupName.flash.ClickButton("IDC_FS_CANCELBACKUP", ""));
        }
        return 0;
    });
    EXPECT_EQ(frmBackupName.enterBackupName(), std::optional<std::string>("Nightly"));
    EXPECT_TRUE(focused) << "the name field did not have the keyboard";
    EXPECT_TRUE(hidden) << "Enter did not confirm the name";
    frmBackupName.Unload();
}

// The password dialog: a new password typed twice and saved; typed differently, told and asked
// again; the password asked for is the one typed.
TEST_F(MovieSeam, ThePasswordDialogTakesWhatIsTypedInItsFields) {
    base::modal::Expect("frmEnterPassword", [&](const Step&) -> long {
        EXPECT_TRUE(frmEnterPassword.flash.TypeText("_root.password_txt.text", "Secret1"));
        EXPECT_TRUE(frmEnterPassword.flash.TypeText("_root.confirm_txt.text", "secret1"));
        std::string told;
        base::modal::Expect("frmMsgBox", [&](const Step& s) -> long {
            told = s.text;
            return 1;
        });
        EXPECT_TRUE(frmEnterPassword.flash.ClickButton("IDC_FS_SAVEPASSWORD", ""));
        EXPECT_EQ(told, "Passwords do not match.");
        EXPECT_TRUE(frmEnterPassword.Visible()) << "asked again";
        EXPECT_TRUE(frmEnterPassword.flash.TypeText("_root.password_txt.text", "Secret1"));
        EXPECT_TRUE(frmEnterPassword.flash.TypeText("_root.confirm_txt.text", "Secret1"));
        EXPECT_TRUE(frmEnterPassword.flash.ClickButton("IDC_FS_SAVEPASSWORD", ""));
        return 0;
    });
    EXPECT_EQ(frmEnterPassword.newPassword(&frmMain), "Secret1");

    base::modal::Expect("frmEnterPassword", [&](const Step&) -> long {
        EXPECT_TRUE(frmEnterPassword.flash.TypeText("_root.okpassword.text", "As Typed "));
        EXPECT_TRUE(frmEnterPassword.flash.ClickButton("IDC_FS_OKPASSWORD", ""));
        return 0;
    });
    EXPECT_EQ(frmEnterPassword.checkPasword(&frmMain), "As Typed ");
}

// The keyboard on the password pages: the first field has the focus as the page opens, Enter
// presses the page's own button, and a new password needs something typed.
TEST_F(MovieSeam, ThePasswordPagesTakeTheKeyboardAndEnter) {
    base::modal::Expect("frmEnterPassword", [&](const Step&) -> long {
        EXPECT_EQ(GetFocus(), frmEnterPassword.flash.FieldWindow("_root.okpassword.text"));
        TypeKeys("As typed\r");
        EXPECT_FALSE(frmEnterPassword.Visible()) << "Enter closed nothing";
        return 0;
    });
    EXPECT_EQ(frmEnterPassword.checkPasword(&frmMain), "As typed");

    base::modal::Expect("frmEnterPassword", [&](const Step&) -> long {
        EXPECT_EQ(GetFocus(), frmEnterPassword.flash.FieldWindow("_root.password_txt.text"));
        TypeKeys("Secret1");
        ClickInto(frmEnterPassword.flash.FieldWindow("_root.confirm_txt.text"));
        TypeKeys("Secret1\r");
        EXPECT_FALSE(frmEnterPassword.Visible()) << "Enter closed nothing";
        return 0;
    });
    EXPECT_EQ(frmEnterPassword.newPassword(&frmMain), "Secret1");

    // Both fields empty: told, and the page stays for a password (Cancel is the way out).
    std::string told;
    base::modal::Expect("frmEnterPassword", [&](const Step&) -> long {
        base::modal::Expect("frmMsgBox", [&](const Step& s) -> long {
            told = s.text;
            return 1;
        });
        EXPECT_TRUE(frmEnterPassword.flash.ClickButton("IDC_FS_SAVEPASSWORD", ""));
        EXPECT_TRUE(frmEnterPassword.Visible()) << "closed as if a password were set";
        EXPECT_TRUE(frmEnterPassword.flash.ClickButton("IDC_FS_CLOSE", ""));
        return 0;
    });
    EXPECT_EQ(frmEnterPassword.newPassword(&frmMain), "");
    EXPECT_EQ(told, "Type the password in both fields.");
}

// The save dialog's name field has the focus as it opens; what is typed is upper case, and Enter
// saves under it.
TEST_F(MovieSeam, TheSaveDialogsNameIsTypedInUpperCaseAndEnterSaves) {
    Press("IDC_FS_SYSGUARD");
    PressGuards("IDC_FS_SHOWTAB", "2");
    frmSysGuards.bhoItems.ReplaceRows(
        {{"One", "Enabled", "d", "1.0.0.0", "C:\\one.dll", "{11111111-2222-3333-4444-555555555555}", {}}});
    base::modal::Expect("frmSave", [&](const Step&) -> long {
        EXPECT_EQ(GetFocus(), frmSave.flash.FieldWindow("_root.profileName"));
        TypeKeys("work 1");
        EXPECT_EQ(frmSave.flash.GetVariable("_root.profileName"), "WORK 1");
        TypeKeys("\r");
        EXPECT_FALSE(frmSave.Visible()) << "Enter saved nothing";
        return 0;
    });
    PressGuards("IDC_FS_BHO_SAVEBHOSETTING");
    EXPECT_EQ(guards::BhoConfigurationNames(), std::vector<std::string>{"WORK 1"});
}

// Each dialog's movie covers its window whatever the screen's pixels per inch: the window is
// measured in twips, the movie in design pixels. Both take the screen's scale: the movie is the
// window, to a pixel, and everything on it lies inside.
TEST_F(MovieSeam, TheDialogsMoviesCoverTheirWindowsAtAnyPixelsPerInch) {
    struct Row {
        const char* name;
        ui::Form* form;
        movie::ShockwaveFlash* flash;
    };
    const Row rows[] = {
        {"password", &frmEnterPassword, &frmEnterPassword.flash},
        {"save configuration", &frmSave, &frmSave.flash},
        {"load configuration", &frmLoad, &frmLoad.flash},
        {"add startup item", &frmAddTask, &frmAddTask.flash},
        {"backup name", &frmBackupName, &frmBackupName.flash},
        {"message box", &frmMsgBox, &frmMsgBox.flash},
        {"download", &frmUpdate, &frmUpdate.flash},
    };
    for (int dpi : {96, 120, 144}) {
        ui::SetPixelsPerInchForTest(dpi);
        for (const Row& r : rows) {
            SCOPED_TRACE(std::string(r.name) + " at " + std::to_string(dpi));
            r.form->Load();
            RECT window{}, movie{};
            GetClientRect(r.form->hWnd(), &window);
            GetClientRect(r.flash->hWnd(), &movie);
            EXPECT_GE(movie.right, window.right);
            EXPECT_GE(movie.bottom, window.bottom);
            EXPECT_LE(movie.right, window.right + 1) << "the movie runs past the window's right edge";
            EXPECT_LE(movie.bottom, window.bottom + 1) << "the movie runs past the window's bottom edge";
            EXPECT_NEAR(movie.right, MulDiv(r.flash->StageSize().cx, dpi, 96), 1) << "not the screen's scale";
            for (HWND item = GetWindow(r.flash->hWnd(), GW_CHILD); item; item = GetWindow(item, GW_HWNDNEXT)) {
                if (!IsWindowVisible(item)) continue;
                RECT at{};
                GetWindowRect(item, &at);
                MapWindowPoints(nullptr, r.form->hWnd(), reinterpret_cast<POINT*>(&at), 2);
                char text[128] = {};
                GetWindowTextA(item, text, sizeof text);
                EXPECT_LE(at.right, window.right) << "cut at the right: " << text;
                EXPECT_LE(at.bottom, window.bottom) << "cut at the bottom: " << text;
            }
            r.form->Unload();
        }
    }
    ui::SetPixelsPerInchForTest(0);
}

// ---- the message box, the guard pop-up and the scanning window

// The message box's own buttons are its answers.
TEST_F(MovieSeam, TheMessageBoxAnswersWithTheButtonPressed) {
    struct Row {
        bool ask;
        const char* button;
        long answer;
    };
    for (const Row& r : {Row{true, "IDC_FS_OK", 1}, Row{true, "IDC_FS_CANCEL", 2}, Row{false, "IDC_FS_OK", 1}}) {
        SCOPED_TRACE(r.button);
        base::modal::Expect("frmMsgBox", [&](const Step&) -> long {
            EXPECT_TRUE(frmMsgBox.flash.ClickButton(r.button, ""));
            return 0;
        });
        EXPECT_EQ(r.ask ? frmMsgBox.msgbox("Remove it?", "Corvane") : frmMsgBox.msgboxOK("Done.", "Corvane"), r.answer);
    }
}

// The pop-up's button and its text both open the alerts.
TEST_F(MovieSeam, ThePopupsButtonAndTextOpenTheAlerts) {
    int opened = 0;
    frmPopup.ShowAlerts = [&] { ++opened; };
    frmPopup.Load();
    EXPECT_TRUE(frmPopup.flash.ClickButton("IDC_FS_SHOWALERT", ""));
    EXPECT_EQ(opened, 1);
    frmPopup.Load();
    EXPECT_TRUE(frmPopup.flash.PressDragArea("IDC_FS_SHOWALERT"));
    EXPECT_EQ(opened, 2);
    frmPopup.Unload();
    frmPopup.ShowAlerts = {};
}

// Each window's title bar drags it; with snapping on, a window dragged off the screen ends on it.
TEST_F(MovieSeam, EachTitleBarDragsItsWindowOntoTheScreen) {
    struct Row {
        const char* name;
        ui::Form* form;
        movie::ShockwaveFlash* flash;
    };
    const Row rows[] = {
        {"download window", &frmUpdate, &frmUpdate.flash},
        {"scanning window", &frmScanSpy, &frmScanSpy.flash},
        {"program information", &frminfo, &frminfo.flash},
        {"backup name", &frmBackupName, &frmBackupName.flash},
        {"password", &frmEnterPassword, &frmEnterPassword.flash},
        {"add startup item", &frmAddTask, &frmAddTask.flash},
        {"save configuration", &frmSave, &frmSave.flash},
        {"load configuration", &frmLoad, &frmLoad.flash},
        {"message box", &frmMsgBox, &frmMsgBox.flash},
    };
    gb_snapWinBorder = true;
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        r.form->Load();
        r.form->Show(ui::vbModeless);
        r.form->Move(-3000, -1500, r.form->Width(), r.form->Height());
        base::modal::Expect("DragWindow", 0);  // the move itself is the system's
        EXPECT_TRUE(r.flash->PressDragArea());
        EXPECT_EQ(base::modal::Pending(), 0u) << "the drag goes through the system's move";
        EXPECT_EQ(r.form->Left(), 0);
        EXPECT_EQ(r.form->Top(), 0);
        base::modal::ClearScript();
        r.form->Unload();
    }
    gb_snapWinBorder = false;
}

// The scanning window's button aborts the running scan.
TEST_F(MovieSeam, TheScanningWindowsButtonAbortsTheScan) {
    testing_support::TempFolder empty;
    gb_scanLogFile = folder / "logs\\ScanLog.log";
    bool pressed = false, raised = false;
    frmScanSpy.Show();
    frmScanSpy.MainWindowScanning = [&](bool scanning) {
        if (!scanning) return;
        pressed = frmScanSpy.flash.ClickButton("IDC_FS_ABORTSCANNING", "");
        raised = gb_scanAborted;
    };
    ASSERT_TRUE(frmScanSpy.ScanSelectedFolder(empty.path()));
    frmScanSpy.MainWindowScanning = nullptr;
    EXPECT_TRUE(pressed);
    EXPECT_TRUE(raised);
    EXPECT_FALSE(IsWindowVisible(frmScanSpy.hWnd())) << "hidden at once";
}

// The scanning window's item line shows the item the scan looks at.
TEST_F(MovieSeam, TheScanningWindowsItemLineShowsTheItemLookedAt) {
    frmScanSpy.Show();
    frmScanSpy.DisplayPacingMs = 0;
    ASSERT_NE(frmScanSpy.engine.Progress(), nullptr);
    frmScanSpy.engine.Progress()->CurrentItem("C:\\Windows\\system32\\spy.exe");  // as the engine reports it
    EXPECT_EQ(frmScanSpy.flash.ShownText("_root.ScanningMovie_ScanResult"), "C:\\Windows\\system32\\spy.exe");
    frmScanSpy.DisplayPacingMs = 50;
}

}  // namespace

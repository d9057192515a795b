// Runs the real program on a copy of the program folder with a little history in it (statistics,
// result counters, backups, a keep list, alerts, a scan log and the last findings) and brings up
// one page of the main window, for scripts/screenshot.
//   main_demo.exe <page> [seconds]
// Pages: home (the home panel, as the program starts), movie-home, scannow, customselect, custom,
// options, results, summary, summary-log, backups, keeplist, sysguards, alerts, alerts-panel, removelist (the
// movie's page; the list itself is the results window's picture),
// status-schedule, status-work (an update runs and Options was chosen meanwhile), about, about-panel. The program
// folder is copied from this executable's folder, or from CORVANE_PROGRAM_FOLDER, into the temporary folder; the
// settings are those of the prefix.
#include <windows.h>

#include <cstdlib>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "app/Links.h"
#include "app/demo/DemoFolder.h"
#include "base/ErrorLog.h"
#include "base/ProgramFolder.h"
#include "base/TextFile.h"
#include "core/Globals.h"
#include "core/SettingsStore.h"
#include "core/Work.h"
#include "core/modMain.h"
#include "definitions/StringCipher.h"
#include "monitors/AlertStore.h"
#include "results/FindingList.h"
#include "results/KeepList.h"
#include "results/ScanResults.h"
#include "shell/main/frmMain.h"
#include "shell/main/frmMenu.h"
#include "shell/main/frmScanNow.h"
#include "shell/scan/frmResults.h"
#include "ui/MessageLoop.h"

namespace {

// The history a user of a few weeks has: what the pages show (written over the copy of the
// last run, so each run shows the same).
void SeedHistory(const std::string& folder) {
    settings::SaveSetting("Statistics", "NUMBER OF SCANS", "14");
    settings::SaveSetting("Statistics", "NUMBER OF OBJECTS", "37");
    settings::SaveSetting("Statistics", "LAST SCAN DATE", "12/10/2026 09:41:12");
    for (auto [key, value] : {std::pair{"gb_totalSpyFilesRemoved", "3"},
                              {"gb_totalSpyFoldersRemoved", "1"},
                              {"gb_totalSpyRegistryKeysRemoved", "6"},
                              {"gb_totalSpyCookiesRemoved", "4"},
                              {"gb_totalSpyMemProcessRemoved", "1"},
                              {"gb_totalSpywareFound", "15"}})
        settings::SaveSetting("Results", key, value);
    settings::SaveSetting("Path", "BackupPath", folder + "\\BackUp");
    CreateDirectoryA((folder + "\\BackUp").c_str(), nullptr);
    for (const char* n : {"before-removal", "12-7-2026_10-43-15-PM"})
        CreateDirectoryA((folder + "\\BackUp\\" + n).c_str(), nullptr);
    results::RewriteKeepList(folder + "\\ignorelist.ign",
                             {{"Malware File", "C:\\Program Files\\Tool\\helper.exe", "Hotbar"},
                              {"Tracking Cookie", "C:\\users\\me\\Cookies\\me@atdmt[2].txt", "atdmt"},
                              {"Malware RegKey", "Software\\Classes\\CLSID\\{00000000-1111}", "Xupiter"}});
    monitors::AppendAlert({monitors::kStartupRegistryGuard, "Updater", "C:\\Users\\Public\\updater.exe",
                           "HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Run"});
    monitors::AppendAlert({monitors::kHijackGuard, "Start Page", "http://search.example/",
                           "HKEY_CURRENT_USER\\Software\\Microsoft\\Internet Explorer\\Main"});
    CreateDirectoryA((folder + "\\logs").c_str(), nullptr);
    const std::string log = folder + "\\logs\\ScanLog10-12-26_1.log";
    base::WriteText(log,
                    "Corvane scan log\r\nScan started: 12/10/2026 09:38:02\r\n\r\nMalware Process: "
                    "C:\\windows\\system32\\cwsbho.exe\r\nMalware RegKey: Software\\Xupiter\r\nTracking Cookie: "
                    "me@doubleclick[1].txt\r\n\r\nScan ended: 12/10/2026 09:41:12\r\n");
    results::Finding f;
    f.kind = results::FindingKind::RegKey;
    f.SpyType = "Xupiter";
    f.spyItem = "Software\\Xupiter";
    f.ItemToolTip = "HKEY_LOCAL_MACHINE\\Software\\Xupiter";
    f.Checked = true;
    results::Findings().Add(f);
    f.kind = results::FindingKind::Cookie;
    f.SpyType = "doubleclick";
    f.spyItem = "C:\\users\\me\\Cookies\\me@doubleclick[1].txt";
    f.ItemToolTip.clear();
    results::Findings().Add(f);
    // In the results file only, as an earlier session leaves them.
    results::ProgramResults().Save();
    results::ProgramResults().Release();
}

std::string g_page;

void CALLBACK Quit(HWND, UINT, UINT_PTR id, DWORD) {
    KillTimer(nullptr, id);
    ExitProcess(0);  // the picture is taken; no shut-down questions
}

void Open() {
    auto& m = frmMain;
    const std::map<std::string, std::function<void()>> pages = {
        {"home", [] {}},
        {"movie-home", [&] { m.flash_FSCommand("IDC_FS_SCANNOW", ""); }},
        {"scannow", [] { frmMenu.cmdScan_Click(); }},
        {"customselect",
         [] {
             frmMenu.cmdScan_Click();
             frmScanNow.lblCustomSelection_Click();
         }},
        {"custom", [&] { m.flash_FSCommand("IDC_FS_SCANMODE", "CUSTOMSCAN"); }},
        {"options", [&] { m.flash_FSCommand("IDC_FS_OPTIONS", ""); }},
        {"results", [&] { m.flash_FSCommand("IDC_FS_RESULTS", ""); }},
        {"summary", [&] { m.cmdResults_Click(); }},
        {"summary-log",
         [&] {
             m.cmdResults_Click();
             frmResults.tabResults_Click(2);
         }},
        {"backups", [&] { m.cmdBackup_Click(); }},
        {"keeplist", [&] { m.cmdIgnorList_Click(); }},
        {"sysguards", [&] { m.flash_FSCommand("IDC_FS_SYSGUARD", ""); }},
        {"alerts", [&] { m.flash_FSCommand("IDC_FS_ALERT", ""); }},
        {"alerts-panel", [&] { m.cmdAlerts_Click(); }},
        {"removelist", [&] { m.flash.GotoFrame(frmMain::RemoveList); }},
        {"removelist-window", [&] { m.flash_FSCommand("IDC_FS_REMOVELIST", ""); }},
        {"status-schedule",
         [&] {
             m.StatusBar1.SetPanelText(
                 1,
                 "The schedule could not be set: its day, hour or minute is not valid. The schedule in force stays.");
         }},
        {"status-work",
         [&] {
             // An update runs (held until the demo ends) and Options was chosen meanwhile.
             static const work::Hold update(work::Piece::Update);
             m.flash_FSCommand("IDC_FS_OPTIONS", "");
         }},
        {"about", [&] { m.flash_FSCommand("IDC_FS_ABOUT", ""); }},
        {"about-panel", [&] { m.cmdAbout_Click(); }},
    };
    auto it = pages.find(g_page);
    if (it != pages.end()) it->second();
}

}  // namespace

int g_tabs = 0;
bool g_space = false;  // Space struck after the Tabs: the box ticked, its mark still drawn

// Tab struck as the keyboard sends it, into whatever window has the keyboard: the picture shows
// the focus mark where it lands.
void CALLBACK StrikeTabs(HWND, UINT, UINT_PTR id, DWORD) {
    KillTimer(nullptr, id);
    SetFocus(nullptr);  // counted from no control: Tab reaches the first one
    std::vector<INPUT> keys;
    for (int i = 0; i < g_tabs; ++i)
        for (DWORD flags : {DWORD{0}, DWORD{KEYEVENTF_KEYUP}}) {
            INPUT in{};
            in.type = INPUT_KEYBOARD;
            in.ki.wVk = VK_TAB;
            in.ki.dwFlags = flags;
            keys.push_back(in);
        }
    for (DWORD flags : {DWORD{0}, DWORD{KEYEVENTF_KEYUP}}) {
        if (!g_space) break;
        INPUT in{};
        in.type = INPUT_KEYBOARD;
        in.ki.wVk = VK_SPACE;
        in.ki.dwFlags = flags;
        keys.push_back(in);
    }
    SendInput(static_cast<UINT>(keys.size()), keys.data(), sizeof(INPUT));
}

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    g_page = __argc > 1 ? __argv[1] : "home";
    const int seconds = __argc > 2 ? std::atoi(__argv[2]) : 6;
    g_tabs = __argc > 3 ? std::atoi(__argv[3]) : 0;
    g_space = __argc > 4 && std::string(__argv[4]) == "space";
    base::InstallErrorLog();
    const std::string folder = demo::UseProgramFolderCopy("corvane-main-demo");
    app::InstallLinks();
    modEncryption::LoadEncryption();  // the keep list is written enciphered
    SeedHistory(folder);
    SetTimer(nullptr, 0, static_cast<UINT>(seconds) * 1000, &Quit);
    frmMain.RunsProgram = true;
    frmMain.Load();
    ui::PumpFor(1500);  // the window stands, as after a start
    // As after a scan of this session: the summary shows its log.
    gb_logFileName = base::ProgramFilePath("logs\\ScanLog10-12-26_1.log");
    if (g_tabs > 0) SetTimer(nullptr, 0, 1500, &StrikeTabs);
    Open();
    ui::RunMessageLoop();
    return 0;
}

// Shows one window of the shell for a few seconds, for scripts/screenshot to take its picture.
//   shell_demo.exe <options|newpassword|enterpassword|about|menu|scannow|customselect|info|splash> [arg] [seconds]
// For "options" the argument is the tab (1 to 6). The program folder is this executable's
// folder, or CORVANE_PROGRAM_FOLDER.
#include <windows.h>

#include <cstdlib>
#include <string>

#include "app/Links.h"
#include "base/ErrorLog.h"
#include "core/Globals.h"
#include "core/SettingsStore.h"
#include "core/modMain.h"
#include "definitions/StringCipher.h"
#include "shell/main/AppVersion.h"
#include "shell/main/frmAbout.h"
#include "shell/main/frmCustomSelect.h"
#include "shell/main/frmMain.h"
#include "shell/main/frmMenu.h"
#include "shell/main/frmScanNow.h"
#include "shell/options/frmEnterPassword.h"
#include "shell/options/frmOptions.h"
#include "shell/options/frminfo.h"
#include "ui/MessageLoop.h"

namespace {

// Timer callback for the demo's end. It kills its own timer so it fires only once, then posts
// WM_QUIT so that RunMessageLoop returns and WinMain ends with 0.
void CALLBACK Quit(HWND, UINT, UINT_PTR id, DWORD) {
    KillTimer(nullptr, id);
    PostQuitMessage(0);
}

// The options as a first start leaves them.
void DefaultOptions() {
    // These globals are set before any form loads, so each form reads them as a first start would
    // leave them when its Load runs.
    gb_deleteAfterReboot = gb_markChecked = gb_showPopup = gb_playSounds = true;
    gb_spywareAdware = gb_keyLoggers = gb_scanBHO = gb_trojans = gb_dialers = gb_allCookies = true;
    gb_scanRestoreFolder = gb_scanAllUserAccounts = gb_useSplash = true;
    gb_numberDays = 10;
    // Each path is built under the program folder by FullPath_With_Filename, so the demo needs no
    // installation of its own.
    gb_scanLogFile = modMain::FullPath_With_Filename("logs\\ScanLog10-12-26_1.log");
    gb_backupPath = modMain::FullPath_With_Filename("BackUp");
    gb_definitionsPath = modMain::FullPath_With_Filename("defs.dat");
    gb_proxPort = "8080";
    gb_proxServer = "proxy.example";
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    // Missing arguments fall back to "menu", no argument and 6 seconds. A seconds argument that is
    // not a number gives atoi's 0, so the window closes at the first tick of the timer.
    const std::string which = __argc > 1 ? __argv[1] : "menu";
    const std::string arg = __argc > 2 ? __argv[2] : "";
    const int seconds = __argc > 3 ? std::atoi(__argv[3]) : 6;
    base::InstallErrorLog();
    app::InstallLinks();
    modEncryption::LoadEncryption();
    DefaultOptions();
    gb_languageFile = "English.ini";
    // The timer has no window, so its callback is dispatched by whichever message loop runs on
    // this thread. That includes the modal loop of the "info" window.
    SetTimer(nullptr, 0, static_cast<UINT>(seconds) * 1000, &Quit);

    if (which == "newpassword" || which == "enterpassword") {
        frmEnterPassword.Load();
        // Frame 3 of the window's movie is taken for a new password and frame 4 for entering one,
        // so one form serves both pictures.
        frmEnterPassword.flash.GotoFrame(which == "newpassword" ? 3 : 4);
        frmEnterPassword.Show(ui::vbModeless);
    } else if (which == "splash") {
        // The caption is built from the version constants; for example, major 1 and minor 2 give
        // "Version 1.2".
        frmMain.Splash.SetVersion("Version " + std::to_string(appVersion::kMajor) + "." +
                                  std::to_string(appVersion::kMinor));
        frmMain.Splash.LoadFile(modMain::FullPath_With_Filename("Corvane.spl"));
        frmMain.Splash.ShowSplash(0);
    } else if (which == "info") {
        // This branch never loads frmMain, so the skin that frminfo draws with is loaded here by
        // hand.
        frmMain.Skin.LoadSkin(modMain::FullPath_With_Filename("\\Skin\\Corvane.skn"));
        frminfo.Load();
        frminfo.lblprogname.SetCaption("Example Photo Studio");
        frminfo.lblpub.SetCaption("Example Software Ltd.");
        frminfo.lblprogver.SetCaption("4.2.1 (build 77)");
        frminfo.showME();  // as "More Info" shows it: modal, until the demo's time is up
    } else {
        frmMain.Load();
        frmMain.Show(ui::vbModeless);
        if (which == "options") {
            // The options page's launcher is replaced with a lambda that does nothing, so loading
            // the page starts no other program.
            frmOptions.launcher = [](const std::string&) {};  // no regsvr32 for a picture
            // An empty argument opens tab 1. A non-numeric one gives atoi's 0.
            frmOptions.ConfigTab = arg.empty() ? 1 : std::atoi(arg.c_str());
            frmOptions.Load();
            frmOptions.Show(ui::vbModeless);
        } else if (which == "about") {
            frmAbout.Load();
            frmAbout.Show(ui::vbModeless);
        } else if (which == "scannow") {
            frmScanNow.Load();
            frmScanNow.ShowHint("1005");
            frmScanNow.Show(ui::vbModeless);
        } else if (which == "customselect") {
            frmCustomSelect.Load();
            frmCustomSelect.runMe();
            frmCustomSelect.Show(ui::vbModeless);
        } else {
            // These sample statistics are written before frmMenu loads, so the menu's run has
            // figures to show.
            settings::SaveSetting("Statistics", "NUMBER OF SCANS", "4");
            settings::SaveSetting("Statistics", "NUMBER OF OBJECTS", "17");
            settings::SaveSetting("Statistics", "LAST SCAN DATE", "Dec 09, 2026 @ 21:14:03");
            frmMenu.Load();
            frmMenu.runMe();
            frmMenu.Show(ui::vbModeless);
        }
    }
    // This loop runs until Quit posts WM_QUIT.
    ui::RunMessageLoop();
    return 0;
}

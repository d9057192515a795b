/*
 * Builds the hidden options window, loads every user option from the program's globals into its
 * controls, and writes them back. The options page drives it through the controls' click actions
 * and the public methods. Form_Load sets each box with loading_ raised, so that handlers with side
 * effects only show the value they receive. Those side effects are the autostart Run value, the
 * context-menu library, the password and the scheduled scan. CmdProceed_Click copies the controls
 * back into the globals, saves them and unloads the window. The Task Scheduler object is opened on
 * load (or lazily on first use) and closed on unload.
 */
#include "shell/options/frmOptions.h"

#include <shellapi.h>

#include <algorithm>
#include <optional>

#include "base/Conversions.h"
#include "base/Launch.h"
#include "base/Trap.h"
#include "core/Globals.h"
#include "core/IniFiles.h"
#include "core/Removal.h"
#include "core/Settings.h"
#include "core/SettingsStore.h"
#include "core/SpecialFolders.h"
#include "core/Wiring.h"
#include "core/modMain.h"
#include "shell/common/FormLanguage.h"
#include "shell/common/MainWindow.h"
#include "shell/options/Module2.h"
#include "shell/options/OptionTable.h"
#include "shell/options/frmEnterPassword.h"
#include "shell/options/frmMsgBox.h"
#include "shell/options/modMainWindows.h"

namespace {

// The Task Scheduler service stopped, in the user's words.
std::string NotRunningText() {
    // Message "1405" comes from the wiring table; the quoted text is used when the table has no
    // entry.
    return wiring::GetMessage("1405", "the Task Scheduler is not running. Start its service, then try again.");
}

constexpr const char* kReportAddress = "https://www.corvane.example/report";
// These captions serve as the tab buttons' and the frames' default captions; index k is tab k+1.
const char* const kTabCaptions[6] = {"General Options",    "Scan Options", "Startup Options",
                                     "Liveupdate Options", "Schedule",     "Interface"};

// The Tag is the key that the language code looks captions up by; an empty tag leaves the caption
// as given here.
void Captioned(ui::Control& c, const char* tag, const char* caption) {
    c.Tag = tag;
    c.SetCaption(caption);
}

}  // namespace

frmOptions::frmOptions() : ui::Form("frmOptions") {
    SetCaption("Options");
    SetBorderStyle(ui::BorderStyle::None);
    Layout();
    // Tabs are numbered from 1, so button k selects tab k+1 and shows FrameGenOption[k].
    for (int k = 0; k < 6; ++k) TabButtons[k].OnClick = [this, k] { ConfigTab_Click(k + 1); };
    chkContextMenu.OnClick = [this] { chkContextMenu_Click(); };
    // These boxes write their global at once, so a later Save reads the same value either way.
    chkDelAfterRestore.OnClick = [this] { gb_deleteBackupAfterRestore = chkDelAfterRestore.Value() == 1; };
    chkRemWinPos.OnClick = [this] { gb_rememWinPos = chkRemWinPos.Value() == 1; };
    chkScanUserAccount.OnClick = [this] { gb_scanAllUserAccounts = chkScanUserAccount.Value() == 1; };
    chkShowPopups.OnClick = [this] { gb_showPopup = chkShowPopups.Value() == 1; };
    chkSkipNonExeFiles.OnClick = [this] { gb_skipNonExeFiles = chkSkipNonExeFiles.Value() == 1; };
    chkSnapToDesktop.OnClick = [this] { gb_snapWinBorder = chkSnapToDesktop.Value() == 1; };
    chkUseGridLines.OnClick = [this] { gb_useGridlines = chkUseGridLines.Value() == 1; };
    // The box reads "Disable splash Screen", so ticked (1) means gb_useSplash is false.
    chkSplashScreen.OnClick = [this] { gb_useSplash = chkSplashScreen.Value() != 1; };
    chkScanRestor.OnClick = [this] { chkScanRestor_Click(); };
    chkDelBckupAfter.OnClick = [this] { chkDelBckupAfter_Click(); };
    chkUseProxy.OnClick = [this] { chkUseProxy_Click(); };
    // Each box takes only its own option: the load sets them one after the other, and the box set
    // first must not read the other before it shows its option.
    chkScanStartup.OnClick = [this] {
        gb_runStartup = chkScanStartup.Value() == 1;
        startupPair_Click();
    };
    chkUseDelayedStartup.OnClick = [this] {
        gb_useDelayedStartup = chkUseDelayedStartup.Value() == 1;
        startupPair_Click();
    };
    chkEnablePassword.OnClick = [this] { showPassWindow(); };
    chkCustomSched.OnClick = [this] { chkCustomSched_Click(); };
    cmdEditSched.OnClick = [this] { showCustomSchedule(); };
    cmdCheckUpdate.OnClick = [this] { runLveupdate(); };
    // Trap keeps a failure to open the address from leaving the click handler.
    cmdReportMalware.OnClick = [] { base::Trap("cmdReportMalware_Click", [] { modMain::OpenIt(kReportAddress); }); };
    CmdLogBrowse.OnClick = [this] { Browse(txtLogfiles); };
    CmdBackupBrowse.OnClick = [this] { Browse(txtBackup); };
    cmdBrowseRefFile.OnClick = [this] { Browse(txtRefFileLocation); };
    CmdProceed.OnClick = [this] { CmdProceed_Click(); };
    // The text is set only when the normalised port differs, so the change handler cannot set the
    // same text over and over.
    txtProxPort.OnChange = [this] {
        const std::string fixed = optionTable::ProxyPortText(txtProxPort.Text());
        if (fixed != txtProxPort.Text()) txtProxPort.SetText(fixed);
    };
}

void frmOptions::Layout() {
    Move(0, 0, 9000, 6000);
    FrameOptions.Move(4, 4, 592, 392);
    Captioned(FrameOptions, "", "Options");
    const int tabWidths[6] = {100, 90, 98, 118, 76, 80};
    // Buttons sit side by side with a 2-unit gap: lefts 10, 112, 204, 304, 424, 502, and the last
    // one ends at 582 inside the 592-wide frame.
    for (int k = 0, left = 10; k < 6; left += tabWidths[k] + 2, ++k) {
        TabButtons[k].Move(left, 18, tabWidths[k], 24);
        // Tags 1052 to 1057 are the language keys that Form_Load passes to getFormString for each
        // tab caption.
        TabButtons[k].Tag = std::to_string(1052 + k);
        TabButtons[k].SetCaption(kTabCaptions[k]);
        FrameGenOption[k].Move(10, 46, 572, 226);
        FrameGenOption[k].SetCaption(kTabCaptions[k]);
    }
    // Row i sits 22 units below row i-1, starting at 20: row 0 at 20, row 6 at 152. The next slot
    // (174) is taken by the backup-age line below.
    auto row = [](ui::Control& c, int i, int width = 540) { c.Move(12, 20 + i * 22, width, 20); };
    Captioned(chkContextMenu, "1002", "Add Corvane to Explorer Context Menu");
    row(chkContextMenu, 0);
    Captioned(ChkAutoRemove, "1004", "Remove maleware automatically");
    row(ChkAutoRemove, 1);
    Captioned(ChkRemoveFile, "1005", "Delete Locked files after rebooting");
    row(ChkRemoveFile, 2);
    Captioned(ChkMarkRef, "1006", "Select all maleware components by default");
    row(ChkMarkRef, 3);
    Captioned(chkShowPopups, "1008", "Show popup window");
    row(chkShowPopups, 4);
    Captioned(chkPlaySounds, "1028", "Play Sounds");
    row(chkPlaySounds, 5);
    Captioned(chkEnablePassword, "1037", "Enable password protection");
    row(chkEnablePassword, 6);
    Captioned(chkDelBckupAfter, "1044", "Delete Items in Backup More than");
    chkDelBckupAfter.Move(12, 174, 230, 20);
    txtDays.Move(246, 173, 56, 20);  // the arrows take its right end
    txtDays.SetText("10");
    udDays.SetRange(1, 60);
    udDays.Move(286, 173, 16, 20);
    Captioned(lblDays, "1045", "days");
    lblDays.Move(306, 176, 60, 18);
    Captioned(cmdReportMalware, "1038", "Report Malware");
    cmdReportMalware.Move(420, 192, 140, 24);

    Captioned(chkSpywareAdware, "", "Spyware/Adware");
    row(chkSpywareAdware, 0);
    Captioned(chkKeyLoggers, "1015", "Scan for Key Loggers");
    row(chkKeyLoggers, 1);
    Captioned(chkBHO, "1016", "Scan for  Browser Hijacker");
    row(chkBHO, 2);
    Captioned(chkTrojans, "1017", "Scan for Trojans");
    row(chkTrojans, 3);
    Captioned(chkDialers, "1018", "Scan for Dialers");
    row(chkDialers, 4);
    Captioned(chkAllCookies, "1019", "Scan for Cookies");
    row(chkAllCookies, 5);
    Captioned(chkAdvancedScanning, "1020",
              "Scan for Digital Signature and File Properties (will cause the scanning time to increase)");
    row(chkAdvancedScanning, 6);
    Captioned(chkScanRestor, "1039", "Do not Scan System Restore Folder (Applied on WinMe and WinXP Only)");
    row(chkScanRestor, 7);
    Captioned(chkDelAfterRestore, "1040", "Delete quarantuned objects after restoring");
    row(chkDelAfterRestore, 8);
    Captioned(chkScanUserAccount, "1041", "Scan All users Account");
    chkScanUserAccount.Move(12, 218, 260, 20);
    Captioned(chkSkipNonExeFiles, "1042", "Skip non executable files");
    chkSkipNonExeFiles.Move(290, 218, 260, 20);
    // The scan frame is made 20 taller than the others because its last two boxes sit at 218,
    // below row 8 at 196.
    FrameGenOption[1].Move(10, 46, 572, 246);

    Captioned(chkScanStartup, "1007", "Scan at windows startup");
    row(chkScanStartup, 0);
    Captioned(chkUseDelayedStartup, "1049", "Use delayed start up");
    row(chkUseDelayedStartup, 1);
    Captioned(chkAutoCheckForUpdate, "1029", "Check for program updates at startup");
    row(chkAutoCheckForUpdate, 2);

    Captioned(cmdCheckUpdate, "1043", "Update Now");
    cmdCheckUpdate.Move(12, 22, 120, 24);
    Captioned(frameLoginRequired, "1030", "Login");
    frameLoginRequired.Move(12, 54, 548, 160);
    Captioned(chkUseProxy, "1031", "Use proxy server");
    chkUseProxy.Move(12, 20, 200, 20);
    ui::Label* labels[4] = {&lblServer, &lblPort, &lblUserName, &lblPasswrod};
    ui::TextBox* fields[4] = {&txtProxServer, &txtProxPort, &txtProxUserID, &txtProxPass};
    const char* texts[4] = {"Server:", "Port:", "User name:", "Password:"};
    // Label i and field i share a row 26 units apart from 50 (labels) and 48 (fields), so each
    // field lines up with its label.
    for (int i = 0; i < 4; ++i) {
        labels[i]->Tag = std::to_string(1032 + i);
        labels[i]->SetCaption(texts[i]);
        labels[i]->Move(12, 50 + i * 26, 90, 18);
        fields[i]->Move(110, 48 + i * 26, 260, 20);
    }
    txtProxPass.SetPasswordChar('*');

    Captioned(chkCustomSched, "1050", "Scan at custom schedule");
    row(chkCustomSched, 0);
    Captioned(cmdEditSched, "1051", "&Edit Schedule");
    cmdEditSched.Move(12, 50, 120, 24);

    Captioned(chkSplashScreen, "1036", "Disable splash Screen");
    row(chkSplashScreen, 0);
    Captioned(chkUseGridLines, "1048", "Use gridlines in results lists");
    row(chkUseGridLines, 1);
    Captioned(chkSnapToDesktop, "1047", "Snap window to desktop borders");
    row(chkSnapToDesktop, 2);
    Captioned(chkRemWinPos, "1046", "Remember window position");
    row(chkRemWinPos, 3);

    Captioned(Removed, "1009", "Paths");
    Removed.Move(14, 298, 572, 68);
    ui::Label* pathLabels[3] = {&lblLogfiles, &lblBackup, &lblRefFile};
    ui::TextBox* pathFields[3] = {&txtLogfiles, &txtBackup, &txtRefFileLocation};
    ui::CommandButton* browse[3] = {&CmdLogBrowse, &CmdBackupBrowse, &cmdBrowseRefFile};
    const char* pathTexts[3] = {"Logs:", "Backups:", "Definitions:"};
    const char* pathTags[3] = {"1010", "1012", ""};
    const char* browseTags[3] = {"1011", "1013", ""};
    // The three path columns start 188 apart (8, 196, 384); each has a label, a 120-wide field and
    // a Browse button 124 to its right.
    for (int i = 0; i < 3; ++i) {
        pathLabels[i]->Tag = pathTags[i];
        pathLabels[i]->SetCaption(pathTexts[i]);
        pathLabels[i]->Move(8 + i * 188, 18, 80, 16);
        pathFields[i]->Move(8 + i * 188, 36, 120, 20);
        browse[i]->Tag = browseTags[i];
        browse[i]->SetCaption("Browse");
        browse[i]->Move(132 + i * 188, 35, 52, 22);
    }
    Captioned(CmdProceed, "", "Proceed");
    CmdProceed.Move(470, 364, 112, 24);
}

// The order matters. Language and tab captions come first, then loading_ goes up before any box is
// set, and it drops only at the end.
void frmOptions::Form_Load() {
    modMainWindows::SetFormSize(*this, true);
    formLanguage::applyLanguage(*this);
    // Without the Task Scheduler the other options still work; the schedule tries again when used.
    base::Trap("Form_Load", [&] { OpenSchedule(); });
    loading_ = true;
    for (int k = 0; k < 6; ++k) {
        // Captions are looked up again after applyLanguage, using the tab's Tag, with the English
        // caption as the fallback; each frame copies its tab's caption.
        TabButtons[k].SetCaption(formLanguage::getFormString(*this, TabButtons[k].Tag, kTabCaptions[k]));
        FrameGenOption[k].SetCaption(TabButtons[k].Caption());
    }
    ConfigTab_Click(ConfigTab);
    ChkMarkRef.SetValue(gb_markChecked);
    chkAutoCheckForUpdate.SetValue(gb_autoCheckForUpdate);
    chkSpywareAdware.SetValue(gb_spywareAdware);
    chkDialers.SetValue(gb_dialers);
    chkKeyLoggers.SetValue(gb_keyLoggers);
    chkAdvancedScanning.SetValue(gb_advancedScanning);
    chkAllCookies.SetValue(gb_allCookies);
    chkTrojans.SetValue(gb_trojans);
    chkPlaySounds.SetValue(gb_playSounds);
    chkBHO.SetValue(gb_scanBHO);
    chkDelAfterRestore.SetValue(gb_deleteBackupAfterRestore);
    // Opening the page only shows the option: the start-up made the registration match it. The
    // page's Save changes the option and loads the window again; then, and only then, it follows.
    chkContextMenu.SetValue(gb_contextMenu);
    // On the first load the optional is empty, so nothing is launched. Example: it holds true, the
    // page's Save sets gb_contextMenu false and reloads, and this line launches the unregister
    // command.
    if (contextMenuFollowed_ && *contextMenuFollowed_ != gb_contextMenu) FollowContextMenu();
    contextMenuFollowed_ = gb_contextMenu;
    // Only a true flag ticks the box; loading_ keeps showPassWindow from acting on it.
    if (gb_enablePassword) chkEnablePassword.SetValue(1);
    // The box means "do not scan", so its value is the flag's opposite.
    chkScanRestor.SetValue(!gb_scanRestoreFolder);
    chkScanUserAccount.SetValue(gb_scanAllUserAccounts);
    chkSkipNonExeFiles.SetValue(gb_skipNonExeFiles);
    chkDelBckupAfter.SetValue(gb_delBckAfterDys);
    txtDays.SetText(std::to_string(gb_numberDays));
    // This enables or disables the days field and its arrows to match the box just set.
    chkDelBckupAfter_Click();
    chkUseProxy.SetValue(gb_useProxy);
    // This enables or disables the four proxy fields; it also rewrites gb_useProxy with the value
    // it already has.
    chkUseProxy_Click();
    chkRemWinPos.SetValue(gb_rememWinPos);
    chkSnapToDesktop.SetValue(gb_snapWinBorder);
    chkUseGridLines.SetValue(gb_useGridlines);
    chkSplashScreen.SetValue(!gb_useSplash);
    txtProxPass.SetText(gb_proxPass);
    txtProxPort.SetText(gb_proxPort);
    txtProxServer.SetText(gb_proxServer);
    txtProxUserID.SetText(gb_proxID);
    chkShowPopups.SetValue(gb_showPopup);
    chkUseDelayedStartup.SetValue(gb_useDelayedStartup);
    chkScanStartup.SetValue(gb_runStartup);
    startupPair_Click();  // every load writes the Run value to match the two options
    // An unticked schedule runs the click action, which removes the scan's work item if the Task
    // Scheduler is open.
    if (gb_runCustomSched) {
        chkCustomSched.SetValue(1);
        cmdEditSched.SetEnabled(true);
    } else {
        chkCustomSched.SetValue(0);
        chkCustomSched_Click();
    }
    ChkRemoveFile.SetValue(gb_deleteAfterReboot);
    ChkAutoRemove.SetValue(gb_autoRemove);
    // gb_scanLogFile holds a full file path, and the box shows only its folder: "C:\Logs\scan.log"
    // shows "C:\Logs". A name with no backslash is shown whole.
    const size_t slash = gb_scanLogFile.find_last_of('\\');
    txtLogfiles.SetText(slash == std::string::npos ? gb_scanLogFile : gb_scanLogFile.substr(0, slash));
    txtBackup.SetText(gb_backupPath);
    txtRefFileLocation.SetText(gb_definitionsPath);
    loading_ = false;
}

// This closes the Task Scheduler object opened on load or by a schedule action.
void frmOptions::Form_Unload(int&) {
    taskSchedule.Close();
    // The home panel goes back into the main window's frame.
    if (!reloading_) mainWindow::ShowHome();
}

// reloading_ must be up before Unload so that Form_Unload leaves the page in place.
void frmOptions::Reload() {
    reloading_ = true;
    // Done lowers reloading_ when Reload returns, even if Unload or Load throws.
    struct Done {
        bool& flag;
        ~Done() { flag = false; }
    } done{reloading_};
    Unload();
    Load();
}

// Exactly one frame is visible for a tab from 1 to 6, and it is brought to the front; any other
// number hides all six.
void frmOptions::ConfigTab_Click(int tab) {
    ConfigTab = tab;
    for (int k = 0; k < 6; ++k) {
        FrameGenOption[k].SetVisible(k + 1 == tab);
        if (k + 1 == tab) FrameGenOption[k].ZOrder(0);
    }
}

// A set launcher (as tests use) receives the line instead of it being run; otherwise the line
// starts minimized and is not waited for.
void frmOptions::Launch(const std::string& commandLine) {
    if (launcher) {
        launcher(commandLine);
        return;
    }
    base::Launch(commandLine, 0, SW_SHOWMINIMIZED);
}

// During a load only the global changes; the registration is followed only on a user's click.
void frmOptions::chkContextMenu_Click() {
    gb_contextMenu = chkContextMenu.Value() == 1;
    if (!loading_) FollowContextMenu();
}

void frmOptions::FollowContextMenu() {
    // Another installation's registration stays: only this folder's library is unregistered, and a
    // working one of another copy already serves the menu.
    const std::string line = optionTable::ContextMenuCommandToMatch(gb_contextMenu, gb_contextMenuDll);
    // An empty line means the registration already matches, so nothing is started.
    if (!line.empty()) Launch(line);
    // The option is recorded as followed even though the command may still be running.
    contextMenuFollowed_ = gb_contextMenu;
}

// The tick stays only on Windows XP or Me. Elsewhere the box is cleared and the folder is scanned;
// if clearing raises this action again, it takes the else branch and sets the same value.
void frmOptions::chkScanRestor_Click() {
    if (chkScanRestor.Value() == 1) {
        if (gb_osName != "Windows XP" && gb_osName != "Windows Me") {
            gb_scanRestoreFolder = true;
            chkScanRestor.SetValue(0);
        } else {
            gb_scanRestoreFolder = false;
        }
    } else {
        gb_scanRestoreFolder = true;
    }
}

void frmOptions::chkDelBckupAfter_Click() {
    txtDays.SetEnabled(chkDelBckupAfter.Value() == 1);
    udDays.SetEnabled(chkDelBckupAfter.Value() == 1);
}

void frmOptions::chkUseProxy_Click() {
    const bool on = chkUseProxy.Value() == 1;
    for (ui::TextBox* t : {&txtProxPass, &txtProxPort, &txtProxServer, &txtProxUserID}) t->SetEnabled(on);
    gb_useProxy = on;
}

void frmOptions::startupPair_Click() { optionTable::ApplyAutostart(gb_runStartup, gb_useDelayedStartup); }

// This turns protection on or off to match what the movie's box shows.
void frmOptions::showPassWindow() {
    // Loading only shows the option in force; setting the box below raises this action again.
    static bool running = false;
    // running stops the re-entry that setting chkEnablePassword below would cause; loading_ stops
    // a load from asking for passwords.
    if (running || loading_) return;
    running = true;
    // Reset lowers running on every return path.
    struct Reset {
        bool& r;
        ~Reset() { r = false; }
    } reset{running};
    // The page's own box writes "1" when ticked: any value it shows ticked asks for protection, not
    // only the "true" the program itself puts there.
    const bool wanted = movie::CheckBoxValue(mainWindow::Movie().GetVariable("_root.Options_GO_EP")).value_or(false);
    // Turning protection off or replacing it asks for the password in force first.
    if (!wanted && gb_enablePassword && !modMain::checkStartupPassword()) {
        mainWindow::Movie().SetVariable("_root.Options_GO_EP", "true");
        chkEnablePassword.SetValue(1);
        return;
    }
    chkEnablePassword.SetValue(wanted ? 1 : 0);
    // Protection that is wanted and already on needs nothing more.
    if (wanted && gb_enablePassword) return;
    if (wanted) {
        const std::string answer = frmEnterPassword.newPassword(mainWindow::Window());
        // Protection turns on only when a password was typed and StorePassword succeeded. A Cancel
        // (empty answer) falls through to the off state without a message.
        if (!answer.empty() && modMain::StorePassword(answer)) {
            gb_enablePassword = true;
            gb_passwordAccepted = true;  // just typed twice: the pages open for this session
            mainWindow::Movie().SetVariable("_root.Options_GO_EP", "true");
            return;
        }
        // A password that could not be enciphered is not stored: protection stays off, and the
        // user is told rather than believing the program protected.
        if (!answer.empty())
            frmMsgBox.msgboxOK("The password could not be stored. Password protection is off.", "Corvane");
    }
    // Protection is off: the flag, the movie's box and this box are cleared, and the stored
    // password setting is emptied.
    gb_enablePassword = false;
    mainWindow::Movie().SetVariable("_root.Options_GO_EP", "false");
    chkEnablePassword.SetValue(0);
    settings::SaveSetting("ScanSections", "Password", "");
}

void frmOptions::changePassword() {
    const bool wanted = movie::CheckBoxValue(mainWindow::Movie().GetVariable("_root.Options_GO_EP")).value_or(false);
    // Unless the box shows protection and protection is on, this is the plain on/off action;
    // during a load, that action returns at once.
    if (!wanted || !gb_enablePassword || loading_) {
        showPassWindow();
        return;
    }
    // As turning it off: the password in force first (this session's pages may have taken it).
    if (!modMain::checkStartupPassword()) return;
    if (!gb_enablePassword) {  // no password was stored after all: set one as when turning it on
        showPassWindow();
        return;
    }
    const std::string answer = frmEnterPassword.newPassword(mainWindow::Window());
    if (answer.empty()) return;  // Cancel: the password in force stays
    if (!modMain::StorePassword(answer))
        frmMsgBox.msgboxOK("The new password could not be stored. The password in force stays.", "Corvane");
}

// This turns the page's schedule text into a Task Scheduler work item, or removes it when the
// request is "never".
std::string frmOptions::setSchedule(const std::string& args) {
    // An empty text changes nothing and reports success.
    if (args.empty()) return {};
    // A text with too few fields is the caller's error; a bad field is told below before the
    // Task Scheduler is touched, so the schedule in force stays.
    if (std::count(args.begin(), args.end(), '|') < 4) throw base::RuntimeError(9);
    if (std::string problem = ScheduleProblem(args); !problem.empty()) {
        // The problem is logged and returned before the Task Scheduler is opened, so the work item
        // stays as it was.
        base::ReportTrappedAt(5, problem, "Method: setSchedule Args" + args);
        return problem;
    }
    const scheduleSetting::ScheduleRequest request = scheduleSetting::ParseScheduleArgs(args);
    std::string told;
    // The message tells what was attempted, why it failed, and whether a schedule still stands,
    // judged from gb_runCustomSched at the time it is built.
    auto refused = [&](const std::string& why) {
        return std::string(request.never ? "The scheduled scan could not be removed"
                                         : "The schedule could not be set") +
               ": " + why + " " + (gb_runCustomSched ? "The schedule in force stays." : "No scan is scheduled.");
    };
    // The second lambda gives the log context for a failure rethrown from the catch below; told is
    // already filled by then.
    base::TrapWith(
        [&] {
            try {
                // A stopped service is told to the user and not rethrown, so it is not logged.
                if (!OpenSchedule()) {
                    told = refused(NotRunningText());
                    return;
                }
                if (!request.never) {
                    taskSchedule.ReplaceScan(kTaskName, modMain::FullPath_With_Filename("Corvane.exe"), request);
                    gb_runCustomSched = true;
                } else {
                    // Index 0 means the task does not exist, so removing an absent schedule is not
                    // an error.
                    if (const short index = taskSchedule.GetTaskIndex(kTaskName)) taskSchedule.Delete(index);
                    gb_runCustomSched = false;
                    // The edit button is disabled only on removal; on success the else branch
                    // leaves it as it is.
                    cmdEditSched.SetEnabled(false);
                }
            } catch (...) {
                // A failure caused by the service stopping mid-call gets the same message as one
                // found before the call.
                if (!scheduleSetting::TaskSchedulerRunning()) {
                    told = refused(NotRunningText());
                    return;
                }
                long number = 0;
                std::string description;
                base::DescribeCurrentException(number, description);
                // The option says what the Task Scheduler holds now; unknown, it stays as it was.
                std::optional<bool> held;
                // Reading the task back may fail too; then held stays empty and gb_runCustomSched
                // keeps its old value.
                try {
                    if (taskSchedule.IsOpen()) held = taskSchedule.GetTaskIndex(kTaskName) != 0;
                } catch (...) {
                    // Unknown: the option stays as it was, and the refusal below is told.
                }
                if (held) gb_runCustomSched = *held;
                told = refused("the Task Scheduler refused it (" + description + ").");
                // The original failure goes on to TrapWith, which logs it with the setSchedule
                // context.
                throw;
            }
        },
        [&] { return "Method: setSchedule Args" + args; });
    return told;
}

// The checks setSchedule makes before touching the Task Scheduler, as user messages. A failure of
// any other type than these two passes to the caller.
std::string frmOptions::ScheduleProblem(const std::string& args) {
    // Fewer than four separators means a field is missing.
    if (std::count(args.begin(), args.end(), '|') < 4) return "The schedule could not be set: a field is missing.";
    try {
        scheduleSetting::ParseScheduleArgs(args);
        return {};
    } catch (const base::RuntimeError& e) {
        return "The schedule could not be set: " + e.description() + ".";
    } catch (const std::exception&) {
        return "The schedule could not be set: its text is not valid.";
    }
}

// Ticking only records the wish and enables editing; the work item itself is created by
// setSchedule.
void frmOptions::chkCustomSched_Click() {
    base::Trap("chkCustomSched_Click", [&] {
        if (chkCustomSched.Value() == 1) {
            gb_runCustomSched = true;
            cmdEditSched.SetEnabled(true);
            return;
        }
        gb_runCustomSched = false;
        cmdEditSched.SetEnabled(false);
        // Unticking removes the work item only when the Task Scheduler is already open; it does
        // not try to open it here.
        if (!taskSchedule.IsOpen()) return;
        if (const short index = taskSchedule.GetTaskIndex(kTaskName)) taskSchedule.Delete(index);
    });
}

// An object that is already open is reused. A failure while the service runs is rethrown for the
// caller's Trap; a stopped service gives false.
bool frmOptions::OpenSchedule() {
    if (taskSchedule.IsOpen()) return true;
    try {
        taskSchedule.Open();
        return true;
    } catch (...) {
        if (scheduleSetting::TaskSchedulerRunning()) throw;
        return false;
    }
}

void frmOptions::showCustomSchedule() {
    // The message joins entries "1403" and "1404" from the wiring table around the reason, on two
    // lines.
    auto cannotOpen = [](const std::string& why) {
        frmMsgBox.msgboxOK(wiring::GetMessage("1403", "The scheduled scan's settings could not be opened:") + " " +
                               why + "\r\n" + wiring::GetMessage("1404", "The schedule stays as it was."),
                           "Corvane");
    };
    base::Trap("cmdEditSched_Click", [&] {
        short index = 0;
        try {
            if (!OpenSchedule()) return cannotOpen(NotRunningText());
            index = taskSchedule.GetTaskIndex(kTaskName);
        } catch (...) {
            // A failure while the service runs goes to Trap; one caused by a stopped service is
            // told with the same not-running text.
            if (scheduleSetting::TaskSchedulerRunning()) throw;
            return cannotOpen(NotRunningText());
        }
        // Index 0 means no work item exists yet, so there is no sheet to show.
        if (!index) {
            frmMsgBox.msgboxOK(wiring::GetMessage("1406",
                                                  "No scan is scheduled yet: choose a schedule on this page and "
                                                  "save it, then Edit Schedule opens its settings."),
                               "Corvane");
            return;
        }
        // Only a RuntimeError from the sheet becomes a message; other exceptions reach Trap.
        try {
            taskSchedule.ShowProperties(index);
        } catch (const base::RuntimeError& e) {
            // The machine's Task Scheduler could not show its sheet: said on the screen, the
            // schedule as it was.
            cannotOpen(e.description());
        }
    });
}

void frmOptions::runLveupdate() {
    base::Trap("cmdCheckUpdate_Click", [&] {
        const std::string updater = modMain::FullPath_With_Filename("Quillon.exe");
        ShellExecuteA(hWnd(), "open", updater.c_str(), "0", "c:\\", SW_SHOWNORMAL);
    });
}

// A cancelled or empty choice leaves the field's text unchanged.
void frmOptions::Browse(ui::TextBox& field) {
    const std::string chosen = Module2::BrowseForFolder(field.Text(), hWnd(), "&Select a directory:");
    if (!chosen.empty()) field.SetText(chosen);
}

void frmOptions::CmdProceed_Click() {
    gb_markChecked = ChkMarkRef.Value() == 1;
    gb_autoCheckForUpdate = chkAutoCheckForUpdate.Value() == 1;
    gb_spywareAdware = chkSpywareAdware.Value() == 1;
    gb_dialers = chkDialers.Value() == 1;
    gb_playSounds = chkPlaySounds.Value() == 1;
    gb_keyLoggers = chkKeyLoggers.Value() == 1;
    gb_advancedScanning = chkAdvancedScanning.Value() == 1;
    gb_allCookies = chkAllCookies.Value() == 1;
    gb_trojans = chkTrojans.Value() == 1;
    gb_scanBHO = chkBHO.Value() == 1;
    // The password flag follows the box as it stands; showPassWindow has already stored or cleared
    // the password itself.
    gb_enablePassword = chkEnablePassword.Value() == 1;
    if (chkDelBckupAfter.Value() == 1) {
        gb_delBckAfterDys = true;
        // The typed days are parsed and rounded half to even: "10.5" gives 10 and "11.5" gives 12.
        const double days = conv::RoundHalfEven(conv::Val(txtDays.Text()));
        // Only values that fit a short reach the cast; anything else raises error 6, and the
        // globals after this point are left unsaved.
        if (days < -32768 || days > 32767) throw base::RuntimeError(6);
        gb_numberDays = static_cast<short>(days);
    } else {
        gb_delBckAfterDys = false;
    }
    gb_deleteAfterReboot = ChkRemoveFile.Value() == 1;
    gb_autoRemove = ChkAutoRemove.Value() == 1;
    // The log file's name is kept and joined to the chosen folder: folder "D:\New" and
    // "C:\Logs\scan.log" give "D:\New\scan.log". A name without a backslash is replaced by the
    // folder text.
    const size_t slash = gb_scanLogFile.find_last_of('\\');
    gb_scanLogFile = txtLogfiles.Text() + (slash == std::string::npos ? std::string() : gb_scanLogFile.substr(slash));
    gb_backupPath = txtBackup.Text();
    gb_definitionsPath = txtRefFileLocation.Text();
    // With the proxy off, all four proxy settings are cleared rather than kept.
    if (chkUseProxy.Value() == 1) {
        gb_proxPass = txtProxPass.Text();
        gb_proxPort = txtProxPort.Text();
        gb_proxServer = txtProxServer.Text();
        gb_proxID = txtProxUserID.Text();
        gb_useProxy = true;
    } else {
        gb_proxPass = gb_proxPort = gb_proxServer = gb_proxID = "";
        gb_useProxy = false;
    }
    // The window unloads after saving, and since reloading_ is false, the home panel returns.
    modMain::saveFormMainSettings();
    Unload();
}

// The program's start-up and shut-down as tables of named steps (each name reported to OnStep as
// it runs), and what the start-up leaves running: the command line's tick, the memory check and
// the parameter channel.
#include <windows.h>

#include <initializer_list>
#include <optional>
#include <string>

#include "base/EntryFence.h"
#include "base/HandOver.h"
#include "base/Launch.h"
#include "base/Modal.h"
#include "base/MsgBox.h"
#include "base/Text.h"
#include "base/Trap.h"
#include "core/COpSysInfo.h"
#include "core/Globals.h"
#include "core/Settings.h"
#include "core/SettingsStore.h"
#include "core/SpecialFolders.h"
#include "core/Statistics.h"
#include "core/Work.h"
#include "core/modLanguage.h"
#include "core/modMain.h"
#include "definitions/StringCipher.h"
#include "guards/GuardSwitches.h"
#include "monitors/modMonitors.h"
#include "results/ScanResults.h"
#include "shell/common/CursorPosition.h"
#include "shell/common/FormLanguage.h"
#include "shell/guards/frmAddTask.h"
#include "shell/guards/frmAlerts.h"
#include "shell/guards/frmLoad.h"
#include "shell/guards/frmMessage.h"
#include "shell/guards/frmPopup.h"
#include "shell/guards/frmSave.h"
#include "shell/guards/frmSysGuards.h"
#include "shell/main/AppVersion.h"
#include "shell/main/frmAbout.h"
#include "shell/main/frmCustomSelect.h"
#include "shell/main/frmMain.h"
#include "shell/main/frmMenu.h"
#include "shell/main/frmScanNow.h"
#include "shell/options/OptionTable.h"
#include "shell/options/ScheduleSetting.h"
#include "shell/options/frmBackupName.h"
#include "shell/options/frmEnterPassword.h"
#include "shell/options/frmMsgBox.h"
#include "shell/options/frmOptions.h"
#include "shell/options/frminfo.h"
#include "shell/scan/frmBackup.h"
#include "shell/scan/frmIgnore.h"
#include "shell/scan/frmResultBackup.h"
#include "shell/scan/frmResults.h"
#include "shell/scan/frmScanSpy.h"
#include "shell/update/frmUpdate.h"
#include "ui/MessageLoop.h"

namespace {
// True when the upper-cased command line holds the switch as a word of its own ("/SCAN", not "/SCANX").
bool HasSwitch(const std::string& upper, const std::string& sw) {
    for (size_t at = upper.find(sw); at != std::string::npos; at = upper.find(sw, at + 1)) {
        bool startOk = at == 0 || upper[at - 1] == ' ' || upper[at - 1] == '"';
        size_t end = at + sw.size();
        bool endOk = end == upper.size() || upper[end] == ' ' || upper[end] == '"';
        if (startOk && endOk) return true;
    }
    return false;
}

// The folder request a command line carries: its quotes (`Corvane.exe "ScanFolder|C:\a b"`) are
// no part of a folder's name, which never holds one.
std::string FolderRequestOf(std::string commandLine) {
    std::erase(commandLine, '"');
    return commandLine;
}

// The twips a window's position may take: any whole number of 32 bits.
constexpr long kLeast = -2147483647L - 1, kMost = 2147483647L;
// A stored place is the whole number it was saved as: letters or an empty text are damaged.
using settings::WholeText;

bool Always() { return true; }
bool WithSplash() { return gb_useSplash; }

void CentreOnScreen(class frmMain& f) {
    f.SetLeft(ui::ScreenWidthTwips() / 2 - f.Width() / 2);
    f.SetTop(ui::ScreenHeightTwips() / 2 - f.Height() / 2);
}
}  // namespace

struct frmMain::Steps {
    // One step: reported and run when `when` holds; a step that answers false ends the table there.
    struct Row {
        const char* name;
        bool (*when)();
        bool (*run)(frmMain& f);
    };

    static bool Run(frmMain& f, std::initializer_list<Row> rows) {
        for (const Row& row : rows) {
            if (!row.when()) continue;
            f.Step(row.name);
            if (!row.run(f)) return false;
        }
        return true;
    }

    // The one instance of the program in this program folder: a second start is refused and ends.
    // One that carries a folder request (the Explorer menu's, when its own hand-over did not reach
    // the running program) hands it to that program and ends without a word, or says it could not;
    // it waits for a program still starting to publish its box, and where that program has ended
    // meanwhile this start becomes the program and runs the request itself.
    static bool SingleInstance(frmMain& f) {
        const bool request = f.CommandLine.find("ScanFolder") != std::string::npos;
        for (DWORD waited = 0;; waited += kHandRetryMs) {
            f.instance_.reset(CreateMutexA(nullptr, FALSE, frmMain::InstanceMutexName().c_str()));
            if (GetLastError() != ERROR_ALREADY_EXISTS) return true;
            f.instance_.reset();
            if (!request) break;
            if (HandOver(FolderRequestOf(f.CommandLine))) return EndSecondStart(f, 0);
            if (waited >= kPublishWaitMs) {
                base::MsgBox(modLanguage::getMessage("1370",
                                                     "The folder could not be handed to the running Corvane: it "
                                                     "was not scanned. Choose it again once the program answers."),
                             MB_OK | MB_ICONERROR, "Corvane");
                return EndSecondStart(f, base::kExitAnotherInstance);
            }
            Sleep(kHandRetryMs);
        }
        base::MsgBox(modLanguage::getMessage("1119", "There is already opened instance"), MB_OK | MB_ICONERROR,
                     "Corvane");
        return EndSecondStart(f, base::kExitAnotherInstance);
    }

    static constexpr DWORD kHandRetryMs = 100;
    static constexpr DWORD kHandWaitMs = 3000;      // the running program's handler may run the scan
    static constexpr DWORD kPublishWaitMs = 30000;  // a program still starting publishes its box

    // The request into the running program's published box (never this start's own).
    static bool HandOver(const std::string& request) {
        HWND box = base::handover::ParseBox(settings::GetSetting("txtHandle", "txtPramaterInfoEnvenHandeler", ""));
        DWORD owner = 0;
        if (!box || !GetWindowThreadProcessId(box, &owner) || owner == GetCurrentProcessId()) return false;
        return base::handover::HandToBox(box, request, kHandWaitMs);
    }

    static bool EndSecondStart(frmMain& f, int code) {
        f.RunsProgram = false;  // nothing of the shut-down runs for a second start
        if (f.EndProgram)
            f.EndProgram();
        else
            ExitProcess(static_cast<UINT>(code));
        return false;
    }

    // The Explorer menu as the option says from the first start on, not only once the options
    // window has been opened.
    static bool MatchContextMenu(frmMain&) {
        const std::string line = optionTable::ContextMenuCommandToMatch(gb_contextMenu, gb_contextMenuDll);
        if (!line.empty()) base::Launch(line, 0, SW_SHOWMINIMIZED);
        return true;
    }

    static bool StartUp(frmMain& f) {
        return Run(
            f,
            {
                {"SingleInstance", Always, SingleInstance},
                {"LoadEncryption", Always, [](frmMain&) { return modEncryption::LoadEncryption(), true; }},
                {"LoadSettings", Always, [](frmMain&) { return modMain::loadFormMainSettings(), true; }},
                {"Splash", WithSplash,
                 [](frmMain& f) {
                     f.Splash.SetVersion("Version " + std::to_string(appVersion::kMajor) + "." +
                                         std::to_string(appVersion::kMinor));
                     f.Splash.LoadFile(modMain::FullPath_With_Filename("Corvane.spl"));
                     f.Splash.ShowSplash(0);
                     return true;
                 }},
                {"Position", Always,
                 [](frmMain& f) {
                     if (!gb_rememWinPos) return CentreOnScreen(f), true;
                     const long cx = ui::ScreenWidthTwips() / 2 - f.Width() / 2;
                     const long cy = ui::ScreenHeightTwips() / 2 - f.Height() / 2;
                     // The stored position; a damaged one is the centre.
                     f.SetLeft(
                         settings::StoredNumber("Interface", "winLeft", cx, kLeast, kMost, "Form_Load", WholeText));
                     f.SetTop(settings::StoredNumber("Interface", "winTop", cy, kLeast, kMost, "Form_Load", WholeText));
                     return true;
                 }},
                {"Skin", Always,
                 [](frmMain& f) {
                     f.Skin.LoadSkin(modMain::FullPath_With_Filename("\\Skin\\Corvane.skn"));
                     f.Skin.ApplyMask(f.hWnd(), "MainMask");
                     return true;
                 }},
                {"Movie", Always,
                 [](frmMain& f) {
                     f.flash.Move(0, -2, kMovieWidth, kMovieHeight);
                     f.flash.LoadMovie(0, modMain::FullPath_With_Filename("corvane.scw"));
                     f.Front();
                     return true;
                 }},
                {"SelectedDrives", Always,
                 [](frmMain& f) {
                     f.flash.SetVariable("_root.SelectedDrives", settings::GetSetting("SelectedDrives", "selected",
                                                                                      optionTable::kDefaultDriveFlags));
                     return true;
                 }},
                {"Folders", Always,
                 [](frmMain&) { return modMain::FillSpecialFolderGlobals(COpSysInfo().Platform()), true; }},
                {"ContextMenu", Always, MatchContextMenu},
                {"DeleteLogFile", Always,
                 [](frmMain& f) {
                     modMain::deleteLogFile();
                     f.tmrStartUP.SetEnabled(true);
                     return true;
                 }},
                {"Caption", Always,
                 [](frmMain& f) {
                     f.SetCaption(formLanguage::getFormString(f, "1000", "Corvane") + " " +
                                  std::to_string(appVersion::kMajor) + "." + std::to_string(appVersion::kMinor));
                     // The about page may show before its command ever came (a refused password leads there).
                     f.flash.SetVariable("_root.versionNumber", appVersion::VersionNumberText());
                     modMain::loadResultCounters();
                     return true;
                 }},
                {"Home", Always, [](frmMain& f) { return f.cmdScanNow_Click(), true; }},
                {"FlashMenuHook", Always,
                 [](frmMain& f) { return CursorPosition::HookFlashMenu1(f.flash.hWnd(), true), true; }},
                {"OptionsToMovie", Always,
                 [](frmMain& f) {
                     f.setDrivesToFlash();
                     optionTable::SetOptionsToFlash(
                         [&](const std::string& n, const std::string& v) { f.flash.SetVariable(n, v); });
                     return true;
                 }},
                {"PublishHandles", Always,
                 [](frmMain& f) {
                     settings::SaveSetting(
                         "txtHandle", "txtPramaterInfoEnvenHandeler",
                         std::to_string(reinterpret_cast<UINT_PTR>(f.txtPramaterInfoEnvenHandeler.hWnd())));
                     settings::SaveSetting("formHandle", "fromhandlewindow",
                                           std::to_string(reinterpret_cast<UINT_PTR>(f.hWnd())));
                     return true;
                 }},
                {"MonitorTimer", Always,
                 [](frmMain& f) {
                     // The memory check runs once the window stands; its line says so until it
                     // has had its outcome, the warning answered or none needed.
                     f.StatusBar1.SetPanelText(1, modLanguage::getMessage("1037", "Scanning Memory..."));
                     return f.tmrMonitor.SetEnabled(true), true;
                 }},
                {"LoadForms", Always,
                 [](frmMain&) {
                     frmMsgBox.Load();
                     frmScanSpy.Load();
                     return true;
                 }},
                // Off the window's thread, so that the Options page's first opening finds it started.
                {"TaskScheduler", Always,
                 [](frmMain&) { return scheduleSetting::StartTaskScheduler().detach(), true; }},
                {"TrayIcon", Always, [](frmMain& f) { return f.Tray1.Show(true), true; }},
                {"HideSplash", WithSplash, [](frmMain& f) { return f.Splash.HideSplash(), true; }},
                {"Show", Always,
                 [](frmMain& f) {
                     f.layoutMainFrame();
                     if (!gb_rememWinPos) CentreOnScreen(f);  // centred at its fitted size
                     // A stored place from another screen, or a window larger than a small
                     // screen at many pixels per inch, must not leave it out of reach.
                     f.keepInWorkArea();
                     f.Show();
                     return true;
                 }},
            });
    }

    // The guards stop before their snapshots go: a change handled in between would otherwise be
    // compared with a missing snapshot.
    static bool StopGuards(frmMain&) {
        base::Trap("stopStartupMonitor", [] {
            if (gb_startupGuard || modMonitors::StartupGuardRunning()) modMonitors::stopStartupMonitor();
        });
        base::Trap("stopIEFavoriteMonitor", [] {
            if (gb_ieFavoriteGuard || modMonitors::FavoritesGuardRunning()) modMonitors::stopIEFavoriteMonitor();
        });
        base::Trap("stopIEHijackGuard", [] {
            if (gb_ieHijackGuard || modMonitors::HijackGuardRunning()) modMonitors::stopIEHijackGuard();
        });
        base::Trap("stopBHOMonitor", [] {
            if (gb_bhoGuard || modMonitors::BhoGuardRunning()) modMonitors::stopBHOMonitor();
        });
        return true;
    }

    // A scan or a removal waiting lower on the stack (in a message pump) when the shut-down came.
    static inline bool workCutShort = false;

    // Every other window goes, and the panels that remember their controls save them as they go.
    static bool UnloadForms(frmMain& f) {
        // A scan cut short lists only part of what is there: never the last scan's results.
        const bool scanCutShort = frmScanSpy.Scanning();
        for (ui::Form* form : std::initializer_list<ui::Form*>{
                 &frmMessage,      &frmAbout,         &frmAddTask, &frmAlerts,    &frmBackup, &frmBackupName,
                 &frmCustomSelect, &frmEnterPassword, &frmIgnore,  &frminfo,      &frmLoad,   &frmPopup,
                 &frmResultBackup, &frmResults,       &frmSave,    &frmSysGuards, &frmUpdate, &frmOptions,
                 &frmScanSpy,      &frmScanNow,       &frmMsgBox,  &frmMenu})
            base::Trap("Form_Unload", [form] {
                if (form->Loaded()) form->Unload();
            });
        // Once the results window has gone: what this session's list holds and the file does not yet.
        if (!scanCutShort) results::ProgramResults().SaveIfChanged();
        // A removal after the scanning window went counted on: those figures are kept too.
        base::Trap("saveResultCounters", [] { modMain::saveResultCounters(); });
        f.tmrStartUP.SetEnabled(false);
        f.tmrMonitor.SetEnabled(false);
        f.instance_.reset();
        return true;
    }

    // False when the user kept the program open.
    static bool ShutDown(frmMain& f) {
        return Run(
            f, {
                   {"Confirm", Always,
                    [](frmMain&) {
                        return frmMsgBox.msgbox(
                                   modLanguage::getMessage("1113",
                                                           "Are you sure, you want to close the program ,If "
                                                           "yes you will lose system guards protection !!"),
                                   "Corvane") != 2;
                    }},
                   {"Unhook", Always,
                    [](frmMain& f) {
                        CursorPosition::HookFlashMenu1(f.flash.hWnd(), false);
                        if (frmMessage.Loaded()) CursorPosition::HookMessageWindow(frmMessage.hWnd(), false);
                        return true;
                    }},
                   {"Handles", Always,
                    [](frmMain& f) {
                        settings::SaveSetting("txtHandle", "txtPramaterInfoEnvenHandeler", "-1");
                        settings::SaveSetting("formHandle", "fromhandlewindow", "-1");
                        settings::SaveSetting("Interface", "winLeft", std::to_string(f.Left()));
                        settings::SaveSetting("Interface", "winTop", std::to_string(f.Top()));
                        return true;
                    }},
                   {"StopFlag", Always,
                    [](frmMain&) {
                        workCutShort = frmMain::ScanBusy();
                        gb_shuttingDown = true;
                        return gb_scanAborted = true;
                    }},
                   {"SaveSettings", Always, [](frmMain&) { return modMain::saveFormMainSettings(), true; }},
                   {"TrayOff", Always, [](frmMain& f) { return f.Tray1.Show(false), true; }},
                   {"StopGuards", Always, StopGuards},
                   {"DeleteSnapshots", Always,
                    [](frmMain&) {
                        for (const char* file :
                             {modMonitors::kStartupFolderSnapshot, modMonitors::kStartupRegistrySnapshot,
                              modMonitors::kFavoritesSnapshot, modMonitors::kHijackSnapshot, modMonitors::kBhoSnapshot})
                            DeleteFileA(modMain::FullPath_With_Filename(file).c_str());
                        return true;
                    }},
                   {"UnloadForms", Always, UnloadForms},
                   {"End", Always,
                    [](frmMain& f) {
                        f.RunsProgram = false;
                        // Work cut short lower on the stack never resumes: its end steps (the scan's
                        // completion, its results, its sound) would come after the program has gone.
                        if (workCutShort) ExitProcess(0);
                        PostQuitMessage(0);
                        return true;
                    }},
               });
    }
};

void frmMain::Form_Load() {
    startScanRan_ = startupQuestion_ = false;
    if (RunsProgram) {
        Steps::StartUp(*this);
        return;
    }
    Skin.LoadSkin(modMain::FullPath_With_Filename("\\Skin\\Corvane.skn"));
    Skin.ApplyMask(hWnd(), "MainMask");
    layoutMainFrame();
    FrameMain.ZOrder(0);
    RaiseOverMovie();
}

void frmMain::Form_Unload(int& Cancel) {
    if (RunsProgram && trayMenuOpen_) {
        // Asked from inside the tray menu's loop (a close request, a log-off): the question would
        // come under a menu that cannot end until it is answered. End the menu, then ask.
        closeAfterTrayMenu_ = true;
        EndMenu();
        Cancel = 1;
        return;
    }
    if (RunsProgram && (work::Running() == work::Piece::Restore || work::Running() == work::Piece::Backup)) {
        // A restore cut short would leave its changes half made, a backup cut short a backup listed
        // that cannot be restored: the user closes once it has ended.
        work::Tell(modLanguage::getMessage("1315", "Closing the program"));
        Cancel = 1;
        return;
    }
    if (RunsProgram && !Steps::ShutDown(*this)) Cancel = 1;
}

// ---- the command line, the timers and the parameter channel

// The scan chosen last on the scan-choice panel, as if the user had chosen it again. The custom
// choice starts nothing: the movie shows its custom selection page for the user to finish it.
void frmMain::autoStartScan() {
    frmMenu.clickTheScanButton();
    if (frmScanNow.Loaded() && frmScanNow.optCustomScan.Value() == 1) flash.GotoFrame(Custom);
}

// The scheduled task's start: a full scan nobody watches (its findings are in the results file
// once it ended, as after every scan).
void frmMain::scheduledScan() {
    ShowScanWindow();
    RunScanDriver("StartScan");
}

void frmMain::tmrStartUP_Timer() {
    // The command line's work is a request as any other: it waits for the work that runs, for a
    // finished scan's results to be read and for every question's answer, but for the scheduled
    // task's "/SCAN" under the start-up check's own "Scan now?" alone: that start scans while nobody
    // answers, never under a window the user opened (a password page) or a second question.
    const std::string upper = base::UCase(CommandLine);
    const bool scheduled = upper.find("/STARTUP") == std::string::npos && HasSwitch(upper, "/SCAN");
    const bool underStartupQuestion = scheduled && startupQuestion_ && base::modal::WindowsWaiting() <= 1;
    if (work::Busy() || work::Holding() || (work::Asking() && !underStartupQuestion))
        return tmrStartUP.SetInterval(250);
    bool ok = base::Trap("Timer1_Timer", [&] {
        // The question's OK ran the start's scan already: the start scans no second time.
        if (!startScanRan_) {
            if (!CommandLine.empty() && upper.find("/STARTUP") != std::string::npos) autoStartScan();
            // The scheduled task starts the program with "/SCAN": that start is meant to scan.
            else if (scheduled)
                scheduledScan();
        }
        if (CommandLine.find("ScanFolder") != std::string::npos)
            txtPramaterInfoEnvenHandeler.SetText(FolderRequestOf(CommandLine));
        tmrStartUP.SetEnabled(false);
        if (!gb_autoCheckForUpdate) return;
        // Update at start is a request as the others: it follows what holds them and what waits
        // before it (a folder request handed in under the question).
        if (work::Held() || work::Waiting())
            work::Wait(
                modLanguage::getMessage("1307", "Live Update"), [] { frmUpdate.OpenUpdateWindow(); }, "start");
        else
            frmUpdate.OpenUpdateWindow();
    });
    if (!ok) tmrStartUP.SetEnabled(false);
}

void frmMain::tmrMonitor_Timer() {
    tmrMonitor.SetEnabled(false);
    const bool ok = base::Trap("tmrMonitor_Timer", [&] {
        bool found = false;
        // The warning is a question: what came during the check waits on for its answer, from the
        // check's end on (nothing slips in before the box shows).
        std::optional<work::Question> warning;
        {
            // The check is work of its own while it lists and matches the processes: what comes
            // meanwhile waits for it, never runs inside its yields. Its warning is a question
            // after it (an unattended "/SCAN" start scans while nobody answers it).
            const work::Hold check(work::Piece::StartupCheck);
            if (!check) return tmrMonitor.SetEnabled(true);
            found = frmScanSpy.engine.ScanMemoryFast();
            if (found) warning.emplace();
        }
        startupQuestion_ = found;
        const bool scanNow = found && frmMsgBox.msgbox(modLanguage::getMessage("1129",
                                                                               "Warning: a spyware found running in "
                                                                               "memory, You should scan your system "
                                                                               "now. Scan now?"),
                                                       "Corvane") == 1;
        warning.reset();
        startupQuestion_ = false;
        // Closed while the question waited: nothing of the start-up follows the program's end.
        if (gb_shuttingDown) return;
        StatusBar1.SetPanelText(1, "");
        // The scheduled start's scan ran under the question: its results, waiting, answer it.
        if (scanNow && !work::Held()) {
            // The answer's scan is the start's own ("/SCAN", "/STARTUP"): its tick scans no second time.
            startScanRan_ = true;
            scheduledScan();
        }
        using guards::GuardKind;
        for (GuardKind k : {GuardKind::Startup, GuardKind::IEFavorites, GuardKind::IEHijack, GuardKind::BHO}) {
            guards::GuardSwitch& s = guards::SwitchOf(k);
            if (s.Setting() && !s.Running()) s.Set(true);
        }
    });
    if (!ok) StatusBar1.SetPanelText(1, "");
}

// A folder request: the box is emptied at once, and the request runs now or, while work runs, a
// question waits for its answer, or a finished scan waits for its reader, waits for it (its sender
// is another program: nobody to tell).
void frmMain::txtPramaterInfoEnvenHandeler_Change() {
    const std::string text = txtPramaterInfoEnvenHandeler.Text();
    if (text.empty()) return;
    txtPramaterInfoEnvenHandeler.SetText("");
    if (text.find("ScanFolder") != std::string::npos) FolderRequest(text);
}

void frmMain::FolderRequest(const std::string& text) {
    if (work::Held() || frmScanSpy.ScanRefused()) {
        const std::string what = modLanguage::getMessage("1311", "The folder scan");
        return work::Wait(what, [this, text] { FolderRequest(text); });
    }
    base::Trap("txtPramaterInfoEnvenHandeler_Change", [&] {
        gb_removalFailed = false;
        {
            // The load before the scan is work too: nothing else starts in its yields.
            const work::Hold load(work::Piece::DefinitionsLoad);
            ui::DoEvents();
            frmScanSpy.Unload();
            frmScanSpy.Load();
            disableMe(cmdScanNow, false);
            frmScanSpy.Show(ui::vbModeless, this);
            // The load records the definitions' direct paths: they belong to this scan's list.
            frmScanSpy.scans.NewResults();
            // Abort during the load ends the folder scan there: the window leaves, no scan follows.
            if (!frmScanSpy.LoadBeforeScan(true)) return;
        }
        RunScanDriver("ScanSelectedFolder", text);
    });
}

void frmMain::WorkLine(const std::string& line) {
    workLine_ = line;
    StatusBar1.SetPanelText(1, line);
    tmrWork.SetEnabled(true);
}

void frmMain::tmrWork_Timer() {
    // Work, a question waiting for its answer or a finished scan keeps the requests back: the line
    // stays, following what holds them now.
    if (work::Busy() || work::Asking() || (work::Waiting() && work::Held())) {
        work::RunWaiting();  // runs nothing now
        return;
    }
    tmrWork.SetEnabled(false);
    if (!workLine_.empty() && StatusBar1.PanelText(1) == workLine_) StatusBar1.SetPanelText(1, "");
    workLine_.clear();
    work::RunWaiting();
    if (work::Waiting()) tmrWork.SetEnabled(true);
}

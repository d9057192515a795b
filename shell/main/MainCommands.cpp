// The main movie's commands: one row a command, whether it asks the password first, and what it
// does. A scan or a removal in progress lets only the window's own rows through.
#include <map>
#include <string>
#include <vector>

#include "base/MsgBox.h"
#include "base/Text.h"
#include "base/Trap.h"
#include "core/Globals.h"
#include "core/Removal.h"
#include "core/SettingsStore.h"
#include "core/Work.h"
#include "core/modMain.h"
#include "shell/guards/frmAlerts.h"
#include "shell/guards/frmSysGuards.h"
#include "shell/main/AppVersion.h"
#include "shell/main/frmMain.h"
#include "shell/main/frmMenu.h"
#include "shell/options/frmOptions.h"
#include "shell/scan/frmBackup.h"
#include "shell/scan/frmIgnore.h"
#include "shell/scan/frmResultBackup.h"
#include "shell/scan/frmResults.h"
#include "shell/update/frmUpdate.h"

namespace {
constexpr char kWebSite[] = "http://www.corvane.example/";
}  // namespace

struct frmMain::CommandTable {
    using Handler = void (*)(frmMain& f, const std::string& args);
    struct Row {
        bool password;  // asks the password first
        Handler run;
    };
    static const std::map<std::string, Row>& Rows();
};

namespace {
std::string ReplaceAll(std::string text, const std::string& from, const std::string& to) {
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// The drive flags a page sent ("true,false,..."): remembered, and the movie shows them, its boxes
// ticked as the flags say (a box with no fixed drive behind it stays unticked).
void KeepDriveFlags(class frmMain& f, const std::string& flags) {
    const std::string drives = ReplaceAll(flags, ",", "|");
    settings::SaveSetting("SelectedDrives", "selected", drives);
    f.flash.SetVariable("_root.SelectedDrives", drives);
    const std::vector<std::string> each = base::Split(drives, '|');
    for (size_t i = 0; i < 16; ++i) {
        const std::string box = std::to_string(i);
        const bool ticked =
            i < each.size() && base::LCase(each[i]) == "true" && !f.flash.GetVariable("_root.driveName" + box).empty();
        f.flash.SetVariable("_root.drive" + box, ticked ? "1" : "0");
    }
}
}  // namespace

const std::map<std::string, frmMain::CommandTable::Row>& frmMain::CommandTable::Rows() {
    using F = frmMain;
    // Every row that changes something asks the password too: the movie must not be the only
    // thing between a user without it and a removal, a restore or a guard switch. Once the
    // password was accepted in this session the step passes at once.
    static const std::map<std::string, Row> rows = {
        {"IDC_FS_SENDITAGAIN", {false, [](F& f, const std::string& a) { KeepDriveFlags(f, a); }}},
        {"IDC_FS_SCANMODE",
         {true,
          [](F& f, const std::string& a) {
              std::string mode = base::UCase(a);
              if (mode == "CUSTOMSCAN") {
                  f.flash.GotoFrame(F::Custom);
                  return;
              }
              f.ShowScanWindow();
              f.RunScanDriver(mode == "FULLSCAN" ? "StartScan" : "QuickScan");
          }}},
        {"IDC_FS_CUSTOMSCAN",
         {true,
          [](F& f, const std::string& a) {
              // The argument is the areas chosen on the custom page; the drives ticked there are the
              // ones the scan walks, so they are remembered first (the scan reads the setting).
              KeepDriveFlags(f, f.MovieArgument("@drives"));
              f.ShowScanWindow();
              f.RunScanDriver("CustomScan", a);
          }}},
        {"IDC_FS_OPTIONS",
         {true,
          [](F& f, const std::string&) {
              frmOptions.Load();
              f.showOptions();
          }}},
        {"IDC_FS_SAVESETTINGS",
         {true,
          [](F& f, const std::string&) {
              if (!f.getOptionsFromFlash()) return;  // the page stays, with what the user typed
              // The options window's unload brings the home page (panel and face) back; built a
              // second time it cost the display as much again.
              if (frmOptions.Loaded())
                  frmOptions.Unload();
              else
                  f.flash.GotoFrame(F::Home);
          }}},
        {"IDC_FS_ADVANCEDSETTINGS", {true, [](F&, const std::string&) { frmOptions.showCustomSchedule(); }}},
        {"IDC_FS_CHANGEPASSWORD", {true, [](F&, const std::string&) { frmOptions.changePassword(); }}},
        // The outside updater does not exist here: the program's own update window does its work.
        {"IDC_FS_UPDATENOW", {false, [](F&, const std::string&) { frmUpdate.OpenUpdateWindow(); }}},
        {"IDC_FS_LIVEUPDATE", {false, [](F&, const std::string&) { frmUpdate.OpenUpdateWindow(); }}},
        {"IDC_FS_SYSGUARD",
         {true,
          [](F& f, const std::string&) {
              f.flash.GotoFrame(F::SystemGuards);
              // Each opening reads the places afresh: a Run value or helper object added meanwhile shows.
              frmSysGuards.Unload();
              frmSysGuards.Load();
              f.ShowPanel(frmSysGuards);  // the window's own movie fills the page
          }}},
        // The guard switches and the startup, helper-object and program commands are sent by that
        // movie to the window itself, which asks the password and waits for a scan as this table.
        {"IDC_FS_RESULTS",
         {true,
          [](F& f, const std::string&) {
              // The summary reads its figures and the log as it loads: loaded afresh, the page shows
              // what removals and scans since the last opening did, not that opening's figures.
              frmResults.Unload();
              frmResults.Load();
              frmIgnore.Load();
              frmBackup.Load();
              // The keep list as it is now: the results window adds to it without the panel.
              frmIgnore.FillIgnoreIgnoreListView();
              frmIgnore.addIgnoreListToFlash();
              frmBackup.FillBackupList();
              frmBackup.addBackupListInFlash();
              frmResults.setValuestoflash();
              f.flash.GotoFrame(F::Results);
          }}},
        {"IDC_FS_SAVESCANLOG", {false, [](F&, const std::string&) { frmResults.saveScanLog(); }}},
        {"IDC_FS_RESULTSBACKUP", {true, [](F&, const std::string& a) { frmBackup.RestoreBackup(a); }}},
        {"IDC_FS_RESULTSDELETEBACKUP", {true, [](F&, const std::string& a) { frmBackup.DeleteBackup(a); }}},
        {"IDC_FS_RESUTSIGNORE", {true, [](F&, const std::string& a) { frmIgnore.removeIgnoreList(a); }}},
        {"IDC_FS_ALERT",
         {true,
          [](F& f, const std::string&) {
              frmAlerts.Unload();
              frmAlerts.Load();
              frmAlerts.fillAlertFlashList();
              f.flash.GotoFrame(F::Alerts);
          }}},
        {"IDC_FS_AUTHORIZE", {true, [](F&, const std::string& a) { frmAlerts.authorizeAlert(a); }}},
        {"IDC_FS_DELETE", {true, [](F&, const std::string& a) { frmAlerts.deleteAlert(a); }}},
        {"IDC_FS_SCANNOW",
         {false,
          [](F& f, const std::string&) {
              // The movie's home page, in front; the home panel starts afresh behind it.
              frmMenu.Unload();
              frmMenu.Load();
              frmMenu.runMe();
              f.flash.GotoFrame(F::Home);
          }}},
        {"IDC_FS_SHOWREMOVELIST", {false, [](F&, const std::string&) {}}},
        {"IDC_FS_REMOVELIST",
         {true,
          [](F& f, const std::string&) {
              frmResultBackup.Unload();
              frmResultBackup.Load();
              frmResultBackup.runMe();
              f.PlaceOverPage(frmResultBackup);
              frmResultBackup.Show(ui::vbModal, &f);
          }}},
        {"IDC_FS_REMOVEIGNORE",
         {true,
          [](F&, const std::string& a) {
              frmResultBackup.ignoreSpyItems(a);
              frmIgnore.FillIgnoreIgnoreListView();
          }}},
        {"IDC_FS_REMOVELIST_REMOVE",
         {true, [](F&, const std::string& a) { frmResultBackup.removeSpyItems(a, false); }}},
        {"IDC_FS_REMOVEBACKUP", {true, [](F&, const std::string& a) { frmResultBackup.backupSpyItems(a); }}},
        {"IDC_FS_RESETSTATISTICS", {true, [](F&, const std::string&) { frmMenu.resetStates(); }}},
        {"IDC_FS_DRAG", {false, [](F& f, const std::string&) { f.dragForm(); }}},
        {"IDC_FS_MINIMIZE", {false, [](F& f, const std::string&) { f.HideToTray(); }}},
        {"IDC_FS_HELP", {false, [](F& f, const std::string&) { f.cmdHelp_Click(); }}},
        {"IDC_FS_CLOSE", {false, [](F& f, const std::string&) { f.Unload(); }}},
        {"IDC_FS_ABOUT",
         {false,
          [](F& f, const std::string&) {
              f.flash.SetVariable("_root.versionNumber", appVersion::VersionNumberText());
              f.flash.GotoFrame(F::About);
              f.Front();  // over the panels, under the strip and the status bar
          }}},
        {"IDC_FS_WEBSITE", {false, [](F&, const std::string&) { modMain::OpenIt(kWebSite); }}},
    };
    return rows;
}

namespace {
// Rows that act on the window alone (a scan runs on while it is moved, hidden or closed).
bool AllowedWhileBusy(const std::string& c) {
    return c == "IDC_FS_DRAG" || c == "IDC_FS_MINIMIZE" || c == "IDC_FS_CLOSE" || c == "IDC_FS_HELP" ||
           c == "IDC_FS_WEBSITE";
}

// A command as the user chose it, for the line that tells it waits or did not start.
std::string CommandName(const std::string& c, const std::string& args) {
    static const std::map<std::string, const char*> names = {{"IDC_FS_CUSTOMSCAN", "Custom Scan"},
                                                             {"IDC_FS_OPTIONS", "Options"},
                                                             {"IDC_FS_UPDATENOW", "Live Update"},
                                                             {"IDC_FS_LIVEUPDATE", "Live Update"},
                                                             {"IDC_FS_SYSGUARD", "System Guards"},
                                                             {"IDC_FS_RESULTS", "Results"},
                                                             {"IDC_FS_ALERT", "Alerts"},
                                                             {"IDC_FS_SCANNOW", "Home"},
                                                             {"IDC_FS_REMOVELIST", "Remove List"},
                                                             {"IDC_FS_RESULTSBACKUP", "Restore"},
                                                             {"IDC_FS_REMOVELIST_REMOVE", "Delete"},
                                                             {"IDC_FS_REMOVEBACKUP", "Quarantine"},
                                                             {"IDC_FS_REMOVEIGNORE", "Keep"},
                                                             {"IDC_FS_ABOUT", "About"}};
    if (c == "IDC_FS_SCANMODE") {
        const std::string mode = base::UCase(args);
        return mode == "FULLSCAN" ? "Full Scan" : mode == "CUSTOMSCAN" ? "Custom Scan" : "Quick Scan";
    }
    const auto it = names.find(c);
    return it == names.end() ? "this choice" : it->second;
}

// Rows that bring the movie to the front before anything else.
bool FrontFirst(const std::string& c) {
    return c == "IDC_FS_SCANMODE" || c == "IDC_FS_OPTIONS" || c == "IDC_FS_SYSGUARD" || c == "IDC_FS_RESULTS" ||
           c == "IDC_FS_ALERT" || c == "IDC_FS_SCANNOW";
}
}  // namespace

void frmMain::flash_FSCommand(const std::string& command, const std::string& args) {
    base::Trap("flash_FSCommand", [&] {
        const std::string c = base::UCase(command);
        // A list row chosen in the movie: the page's buttons act on it ("@backup", "@ignore", "@alert").
        for (const char* list : {"BACKUP", "IGNORE", "ALERT"}) {
            if (c == std::string("IDC_FS_") + list + "ROW") {
                selected_[list] = args;
                return;
            }
        }
        // While work runs only the window's own handling goes on: no page or list opens over a
        // scan, and nothing changes the findings it is recording. The command waits for the
        // start-up check, or the user is told.
        if (!AllowedWhileBusy(c) &&
            !work::Admit(CommandName(c, args), [this, command, args] { flash_FSCommand(command, args); }))
            return;
        auto it = CommandTable::Rows().find(c);
        if (it == CommandTable::Rows().end()) {
            base::MsgBox(command + "Not handled yet", MB_OK, "Corvane");
            return;
        }
        if (FrontFirst(c)) Front();
        if (it->second.password && !ProtectedPage()) return;
        const std::string argument = MovieArgument(args);
        // A command that sends a list anew forgets the row chosen before: it may name another row
        // now, or none (a last row deleted). Forgotten before the command runs, so that a row the
        // list chooses again, or the user chooses while the command runs, stays chosen.
        static const std::map<std::string, std::vector<const char*>> resent = {
            {"IDC_FS_ALERT", {"ALERT"}},          {"IDC_FS_AUTHORIZE", {"ALERT"}},
            {"IDC_FS_DELETE", {"ALERT"}},         {"IDC_FS_RESULTS", {"BACKUP", "IGNORE"}},
            {"IDC_FS_RESULTSBACKUP", {"BACKUP"}}, {"IDC_FS_RESULTSDELETEBACKUP", {"BACKUP"}},
            {"IDC_FS_RESUTSIGNORE", {"IGNORE"}},  {"IDC_FS_REMOVEIGNORE", {"IGNORE"}}};
        if (auto lists = resent.find(c); lists != resent.end())
            for (const char* list : lists->second) selected_.erase(list);
        it->second.run(*this, argument);
        MarkStripPage(c, args);
    });
}

// The strip's label of the page a movie command brought up is the one that cannot be pressed;
// every other label answers again (the custom page is none of theirs).
void frmMain::MarkStripPage(const std::string& command, const std::string& args) {
    static const std::map<std::string, ui::CommandButton frmMain::*> pages = {
        {"IDC_FS_SCANNOW", &frmMain::cmdScanNow},       {"IDC_FS_RESULTS", &frmMain::cmdResults},
        {"IDC_FS_SYSGUARD", &frmMain::cmdSystemGuards}, {"IDC_FS_ALERT", &frmMain::cmdAlerts},
        {"IDC_FS_OPTIONS", &frmMain::cmdOptions},       {"IDC_FS_ABOUT", &frmMain::cmdAbout}};
    if (auto page = pages.find(command); page != pages.end()) {
        disableMe(this->*(page->second), false);
    } else if (command == "IDC_FS_SCANMODE" && base::UCase(args) == "CUSTOMSCAN") {
        for (ui::CommandButton* b : {&cmdScanNow, &cmdRemoveList, &cmdResults, &cmdBackup, &cmdIgnorList,
                                     &cmdSystemGuards, &cmdOptions, &cmdAlerts, &cmdAbout, &cmdHelp})
            b->SetEnabled(true);
    }
}

// The movie's buttons cannot compute their argument: "@drives" stands for the drive check boxes'
// flags, "@phases" for the custom page's areas as the custom scan's codes, "@backup" / "@ignore" /
// "@alert" for the row chosen in that list.
std::string frmMain::MovieArgument(const std::string& args) {
    if (base::UCase(args) == "@PHASES") {
        auto ticked = [&](const char* code) {
            return movie::CheckBoxValue(flash.GetVariable(std::string("_root.CustomScan_") + code)).value_or(false);
        };
        std::string codes;
        auto add = [&](const char* code) { codes += (codes.empty() ? "" : "|") + std::string(code); };
        if (ticked("SM")) add("SM");
        if (ticked("DS"))
            add("DS");  // the deep scan runs the quick one first
        else if (ticked("QS"))
            add("QS");
        if (ticked("SC")) add("SC");
        return codes;
    }
    if (base::UCase(args) == "@DRIVES") {
        std::string flags;
        for (int i = 0; i < 16; ++i) {
            if (i) flags += ",";
            flags += movie::CheckBoxValue(flash.GetVariable("_root.drive" + std::to_string(i))).value_or(false)
                         ? "true"
                         : "false";
        }
        return flags;
    }
    if (args.size() > 1 && args[0] == '@') return selected_[base::UCase(args.substr(1))];
    return args;
}

void frmMain::showAlertForm() {
    if (work::Busy()) return;
    flash_FSCommand("IDC_FS_Alert", "");
    Tray1_LeftClick();
    flash.GotoFrame(Alerts);
}

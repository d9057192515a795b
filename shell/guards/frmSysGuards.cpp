#include "shell/guards/frmSysGuards.h"

#include <iterator>
#include <optional>

#include "base/Conversions.h"
#include "base/MsgBox.h"
#include "base/ProgramFolder.h"
#include "base/RuntimeError.h"
#include "base/Text.h"
#include "base/Trap.h"
#include "core/Globals.h"
#include "core/IniFiles.h"
#include "core/Settings.h"
#include "core/Work.h"
#include "core/modLanguage.h"
#include "core/modMain.h"
#include "shell/common/FormLanguage.h"
#include "shell/common/MainWindow.h"
#include "shell/guards/frmAddTask.h"
#include "shell/guards/frmLoad.h"
#include "shell/guards/frmSave.h"
#include "shell/options/CommonDialog.h"
#include "shell/options/frmMsgBox.h"
#include "shell/options/frminfo.h"
#include "ui/MessageLoop.h"

namespace {

const char kProfileFilter[] = "Profiles (*.Pro)|*.Pro|Text Files (*.txt)|*.txt|All Files (*.*)|*.*";

// The pages of the tab strip: the frame's Tag in the language pack and its English caption.
struct GuardTab {
    const char* tag;
    const char* caption;
};
const GuardTab kTabs[] = {{"1000", "Guards Summary"},
                          {"1003", "Startup Guard"},
                          {"1016", "BHO Guard"},
                          {"1023", "Windows Guard"},
                          {"1026", "Internet Explorer Guard"}};
// The pages' check boxes: the face's caption variable, the language key and the English caption.
struct CheckCaption {
    const char* variable;
    const char* tag;
    const char* caption;
};
const CheckCaption kCheckCaptions[] = {{"_root.chkStartupAutoCaption", "1006", "Enable Startup Guard"},
                                       {"_root.chkStartupManualCaption", "1007", "Edit Startup Items"},
                                       {"_root.chkIEFavoritesGuardCaption", "1027", "IE Favorites Guard"},
                                       {"_root.chkIEHiJackGuardCaption", "1028", "IE Hijack Guard"},
                                       {"_root.chkIEHomePageCaption", "1030", "IE Home Page Guard"},
                                       {"_root.chkBHOAutoCaption", "1048", "Enable BHO Guard"},
                                       {"_root.optPutinAlertSectionCaption", "1031", "Add it to Alert Section"}};
// The startup list's columns, in row order: language key and English caption.
const GuardTab kStartupColumns[] = {{"1008", "Name"}, {"1009", "State"}, {"1010", "Location"},
                                    {"1011", "User"}, {"1012", "When"},  {"1013", "Command"}};
// The helper-object list's columns, in row order (the keys between the BHO and Windows tabs).
const GuardTab kBhoColumns[] = {{"1017", "Name"},    {"1018", "State"}, {"1019", "Description"},
                                {"1020", "Version"}, {"1021", "CLSID"}, {"1022", "Path"}};

// The columns' captions as the face's list takes them.
std::string ColumnCaptions(const ui::Form& form, const GuardTab (&columns)[6]) {
    std::string text;
    for (const GuardTab& c : columns) text += formLanguage::getFormString(form, c.tag, c.caption) + "|";
    return text;
}
constexpr long kStartupPage = 1;
constexpr long kStartupLockedFrame = 5;  // the startup page while "Edit Startup Items" is off

std::string Flag(bool on) { return on ? "-1" : "0"; }

// A switch's check box as it shows; a text no box holds is a type mismatch.
bool MovieBoolean(const std::string& text) {
    const std::optional<bool> on = movie::CheckBoxValue(text);
    if (!on) base::Raise(13, "Type mismatch");
    return *on;
}

// The page's status line after a command that went through many items: what was left as it was.
std::string FailureStatus(const std::string& lead, const std::vector<std::string>& failures) {
    std::string status;
    for (const auto& f : failures) status += (status.empty() ? "" : "; ") + f;
    return status.empty() ? status : lead + status;
}

// The failures of an Apply as the box tells them ("" when none).
std::string FailureBoxText(const std::vector<std::string>& failures) {
    std::string text;
    for (const auto& f : failures) text += (text.empty() ? "Not changed:\r\n" : "\r\n") + f;
    return text;
}

// The startup list asks before it writes over what a place holds now, and before it deletes a
// program file itself (not a shortcut to it).
guards::StartupQuestions StartupApplyQuestions() {
    guards::StartupQuestions q;
    q.replace = [](const guards::StartupProfile&, const std::string& place, const std::string& now,
                   const std::string& replacement) {
        const std::string text =
            modLanguage::getMessage("1240",
                                    "Enable would replace what is there now (it was put there or changed since the "
                                    "item was disabled):") +
            "\r\n" + place + "\r\n\r\n" + modLanguage::getMessage("1241", "There now:") + "\r\n    " + now + "\r\n" +
            modLanguage::getMessage("1242", "Would replace it:") + "\r\n    " + replacement + "\r\n\r\n" +
            modLanguage::getMessage("1243", "Replace it? Cancel keeps what is there.");
        return frmMsgBox.msgbox(text, "Corvane") != 2;
    };
    q.deleteFile = [](const guards::StartupProfile&, const std::string& path) {
        return guardQuestions::DeleteProgramFiles({path});
    };
    return q;
}

// A switch set to the value it has runs nothing, unless its guard is not in that state: a tick
// after a failed start tries the start again.
bool Settled(guards::GuardKind kind, bool on) { return guards::SwitchOf(kind).Running() == on; }

bool IsNumeric(const std::string& text) {
    const std::string t = base::Trim(text);
    return !t.empty() && t.find_first_not_of("+-0123456789.") == std::string::npos &&
           t.find_first_of("0123456789") != std::string::npos;
}

}  // namespace

bool guardQuestions::DeleteProgramFiles(const std::vector<std::string>& paths) {
    std::string text =
        modLanguage::getMessage("1244", "The program file itself will be deleted, not a shortcut to it:");
    for (const auto& p : paths) text += "\r\n" + p;
    text += "\r\n\r\n" + modLanguage::getMessage("1245", "Delete it? Cancel keeps it.");
    return frmMsgBox.msgbox(text, "Corvane") != 2;
}

frmSysGuards::frmSysGuards() : ui::Form("frmSysGuards") {
    SetCaption("System Guard");
    SetBorderStyle(ui::BorderStyle::None);
    Move(0, 0, 600 * 15, 400 * 15);
    flash.Move(0, 0, 600, 400);
    flash.FSCommand = [this](const std::string& command, const std::string& args) {
        base::Trap("flash_FSCommand", [&] { flash_FSCommand(command, args); });
    };
    tmrVersions.SetInterval(1);
    tmrVersions.SetEnabled(false);
    tmrVersions.OnTimer = [this] {
        tmrVersions.SetEnabled(false);
        base::Trap("loadBHO", [&] { bhoItems.FillVersions(); });
        updateFlashBHOList();
    };
}

void frmSysGuards::Form_Load() {
    ++loads_;
    flash.LoadMovie(0, modMain::FullPath_With_Filename("SysGuards.scw"));
    flash.ZOrder(0);
    mainWindow::Skin().ApplyMask(hWnd(), "SubMask");
    formLanguage::applyLanguage(*this);
    showGuardTab();
    base::Trap("FRM Startup - setCaptions", [&] { setCaptions(); });
    base::Trap("loadStartUP", [&] { startupItems.Load(); });
    flash.SetVariable("_root.startupStatus", startupItems.RecordDamage());
    updateFlashStartupList();
    base::Trap("loadAddRemove", [&] { addRemove = guards::LoadInstalledPrograms(); });
    flash.SetVariable("_root.IPCaption", modLanguage::getMessage("1073", "Installed Programs"));
    updateFlashAddRemoveList();
    base::Trap("BHO setCaptions", [&] { setBHOCaptions(); });
    base::Trap("loadBHO", [&] { bhoItems.Load(true); });
    flash.SetVariable("_root.bhoStatus", bhoItems.RecordDamage());
    updateFlashBHOList();
    tmrVersions.SetEnabled(true);
    // The switches from the settings; a guard already running is not started twice.
    chkIEFavoritesGuard = gb_ieFavoriteGuard;
    chkIEHomePage = gb_ieDefaultPageGuard;
    txtDefaultHomePage = gb_ieDefaultHomePage;
    chkIEHiJackGuard = gb_ieHijackGuard;
    chkStartupAuto = gb_startupGuard;
    chkBHOAuto = gb_bhoGuard;
    chkIEHiJackGuard_Click();
    chkStartupManual_Click();
    chkStartupAuto_Click();
    chkBHOAuto_Click();
    chkIEFavoritesGuard_Click();
    flash.SetVariable("_root.textOFRadioButton", gb_ieDefaultHomePage);
    ShowTab(0);
}

void frmSysGuards::showGuardTab() {
    for (size_t i = 0; i < std::size(kTabs); ++i)
        flash.SetVariable("_root.tabCaption" + std::to_string(i),
                          formLanguage::getFormString(*this, kTabs[i].tag, kTabs[i].caption));
    for (const CheckCaption& c : kCheckCaptions)
        flash.SetVariable(c.variable, formLanguage::getFormString(*this, c.tag, c.caption));
}

void frmSysGuards::setCaptions() {
    gb_startupMessages[0] = modLanguage::getMessage("1018", "System Information Is Unavailable At This Time");
    gb_startupMessages[1] = modLanguage::getMessage("1019", "You Must fill in Text Boxes");
    gb_startupMessages[2] = modLanguage::getMessage("1020", "Editing Registry for advanced users only, Continue?");
    flash.SetVariable("_root.SAGCaptions", ColumnCaptions(*this, kStartupColumns));
    captionEnable = modLanguage::getMessage("1017", "Enabled");
    captionDisable = modLanguage::getMessage("1016", "Disabled");
}

void frmSysGuards::setBHOCaptions() { flash.SetVariable("_root.BHOCaptions", ColumnCaptions(*this, kBhoColumns)); }

void frmSysGuards::ShowTab(long page) {
    if (page < 0 || page >= static_cast<long>(std::size(kTabs))) return;
    tabGuards = page;
    flash.GotoFrame(page == kStartupPage && !chkStartupManual ? kStartupLockedFrame : page);
    // The page's list controls are made anew with the frame: send their rows again.
    updateFlashStartupList();
    updateFlashBHOList();
    updateFlashAddRemoveList();
}

void frmSysGuards::ResetFormState() {
    chkStartupAuto = chkStartupManual = chkIEFavoritesGuard = chkIEHiJackGuard = chkIEHomePage = chkBHOAuto = false;
    tabGuards = 0;
    homePageControlsEnabled = false;
    txtDefaultHomePage.clear();
    startupItems = {};
    bhoItems = {};
    addRemove.clear();
    selectedStartup = selectedBHO = selectedProgram = -1;
}

long frmSysGuards::RowOf(const std::string& arg, long selected, size_t count) const {
    long row = -1;
    if (arg == "@selected")
        row = selected;
    else if (IsNumeric(arg))
        row = static_cast<long>(conv::RoundHalfEven(conv::Val(arg) + 1)) - 1;  // the 1-based row, rounded
    return row >= 0 && static_cast<size_t>(row) < count ? row : -1;
}

// A row the list does not have is an error for the command's caller to log.
long frmSysGuards::CommandRow(const std::string& index, long selected, size_t count) const {
    const long row = RowOf(index, selected, count);
    if (row < 0 && IsNumeric(index)) base::Raise(35600, "Index out of bounds");
    return row;
}

namespace {
// Commands that only show something: a tab, a chosen row, a row's details.
bool OnlyShows(const std::string& c) {
    return c == "IDC_FS_SHOWTAB" || c == "IDC_FS_STARTUP_SELECT" || c == "IDC_FS_BHO_SELECT" ||
           c == "IDC_FS_IP_SELECT" || c == "IDC_FS_BHO_VIEWINFO" || c == "IDC_FS_MOREINFO";
}
}  // namespace

void frmSysGuards::flash_FSCommand(const std::string& command, const std::string& args) {
    const std::string c = base::UCase(command);
    // The page's commands come here, not through the main window's table, so its two gates stand
    // here too. Work running (a scan, a removal, an update) changes nothing from the page: the
    // change waits for the start-up check, or the user is told.
    if (!work::Admit("This change", [this, command, args] { flash_FSCommand(command, args); })) return;
    // The page can be shown again (the tray's Show/Hide) after the password was accepted: what
    // changes something asks for it again, and a refusal leaves the page for the home page.
    if (!OnlyShows(c) && !modMain::checkStartupPassword()) {
        mainWindow::ShowHome();
        return;
    }
    // While Set reads the startup places, the startup rows shown are the old ones: a change made to
    // them would be lost with them, an Apply would act on them, a second Set would read again.
    if (readingStartup_ && (c.rfind("IDC_FS_STARTUP_", 0) == 0 || c == "IDC_FS_EDITSTARTUPITEMS")) return;
    if (c == "IDC_FS_SHOWTAB") {
        if (IsNumeric(args)) ShowTab(static_cast<long>(conv::Val(args)));
    } else if (c == "IDC_FS_ENABLESTARTUPGUARD") {
        enableStartupAuto();
    } else if (c == "IDC_FS_IEFAVORITESGUARD") {
        enableIEFavvorites();
    } else if (c == "IDC_FS_IEHIJACKGUARD") {
        enableIEHiJackGuard();
    } else if (c == "IDC_FS_IEHOMEPAGEGUARD") {
        enableIEHomePage();
    } else if (c == "IDC_FS_BHOGUARD") {
        enableBHOGuard();
    } else if (c == "IDC_FS_ADDITTOALERTSECTION" || c == "IDC_FS_RADIOOFTEXT") {
        enableIERestoreHomePageAutomatic();
    } else if (c == "IDC_FS_EDITSTARTUPITEMS") {
        enableStartupManual();
    } else if (c == "IDC_FS_SAVEHOMEPAGE") {
        setHomepage();
    } else if (c == "IDC_FS_STARTUP_SELECT") {
        selectedStartup = RowOf(args, -1, startupItems.Rows().size());
        PushButtons();
    } else if (c == "IDC_FS_STARTUP_ENABLEDISABLE") {
        en_des_Startupitem(args);
    } else if (c == "IDC_FS_STARTUP_DELETE") {
        del_Startupitem(args);
    } else if (c == "IDC_FS_STARTUP_ADDSTARTUP") {
        add_SartupItem();
    } else if (c == "IDC_FS_STARTUP_SAVESTARTUP") {
        save_Startup();
    } else if (c == "IDC_FS_STARTUP_LOADSTARTUP") {
        load_Startup();
    } else if (c == "IDC_FS_STARTUP_APPLY") {
        apply_Startup();
    } else if (c == "IDC_FS_STARTUP_RESET") {
        reset_Startup();
    } else if (c == "IDC_FS_BHO_SELECT") {
        selectedBHO = RowOf(args, -1, bhoItems.Rows().size());
        PushButtons();
    } else if (c == "IDC_FS_BHO_DELETE") {
        remove_BHO(args);
    } else if (c == "IDC_FS_BHO_ENABLEDISABLE") {
        en_des_BHO(args);
    } else if (c == "IDC_FS_BHO_APPLY") {
        apply_BHO();
    } else if (c == "IDC_FS_BHO_SAVEBHOSETTING") {
        save_BHO();
    } else if (c == "IDC_FS_BHO_LOADBHOSETTING") {
        load_BHO();
    } else if (c == "IDC_FS_BHO_VIEWINFO") {
        info_BHO(args);
    } else if (c == "IDC_FS_BHO_RESTOREREMOVED") {
        restore_BHO();
    } else if (c == "IDC_FS_IP_SELECT") {
        selectedProgram = RowOf(args, -1, addRemove.size());
    } else if (c == "IDC_FS_UNINSTALL") {
        remove_AddRemoveGuard(args);
    } else if (c == "IDC_FS_MOREINFO") {
        info_AddRemoveGuard(args);
    }
}

// ---- guard switches ----

void frmSysGuards::PushSwitch(guards::GuardKind kind, const char* boxVar, const char* labelVar) {
    const guards::GuardSwitch& sw = guards::SwitchOf(kind);
    flash.SetVariable(boxVar, Flag(sw.Setting()));
    // The state shown is the guard's own: a guard whose start failed reads Disabled.
    if (labelVar) flash.SetVariable(labelVar, sw.Running() ? captionEnable : captionDisable);
}

// The movie hears the switch as it stands, and once more when the switch changed it.
void frmSysGuards::SetSwitch(guards::GuardKind kind, bool on, const char* boxVar, const char* labelVar) {
    guards::GuardSwitch& sw = guards::SwitchOf(kind);
    PushSwitch(kind, boxVar, labelVar);
    const bool setting = sw.Setting(), running = sw.Running();
    sw.Set(on);
    if (sw.Setting() != setting || sw.Running() != running) PushSwitch(kind, boxVar, labelVar);
}

void frmSysGuards::chkStartupAuto_Click() {
    SetSwitch(guards::GuardKind::Startup, chkStartupAuto, "_root.EnableStartupGuard", "_root.GS_StartUpGuard");
}

void frmSysGuards::chkBHOAuto_Click() {
    SetSwitch(guards::GuardKind::BHO, chkBHOAuto, "_root.BHOGuard", "_root.GS_BHOGuard");
}

void frmSysGuards::chkIEFavoritesGuard_Click() {
    base::Trap("chkIEFavoritesGuard_Click", [&] {
        SetSwitch(guards::GuardKind::IEFavorites, chkIEFavoritesGuard, "_root.IEFavoritesGuard",
                  "_root.GS_IEFavoriteGuard");
    });
}

void frmSysGuards::chkIEHiJackGuard_Click() {
    base::Trap("chkIEHiJackGuard_Click", [&] {
        // The home-page guard works through the hijack guard: without it the box and its controls
        // take no input, and the box keeps its setting for when the hijack guard runs again.
        homePageControlsEnabled = chkIEHiJackGuard;
        flash.SetVariable("_root.HomePageGuardUsable", Flag(homePageControlsEnabled));
        SetSwitch(guards::GuardKind::IEHijack, chkIEHiJackGuard, "_root.IEHijackGuard", "_root.GS_IEHijackGuard");
        chkIEHomePage_Click();
    });
}

void frmSysGuards::chkIEHomePage_Click() {
    guards::SetHomePageGuard(chkIEHomePage, txtDefaultHomePage);
    flash.SetVariable("_root.IEHomePageGuard", Flag(gb_ieDefaultPageGuard));
    // It works through the hijack guard: without that running it protects nothing.
    const bool protecting = gb_ieDefaultPageGuard && guards::SwitchOf(guards::GuardKind::IEHijack).Running();
    flash.SetVariable("_root.GS_IEHomePageGuard", protecting ? captionEnable : captionDisable);
    flash.SetVariable("_root.AddItToAlertSection", Flag(!gb_ieRestoreHomePageAutomatic));
    flash.SetVariable("_root.HomePageSettingsUsable", Flag(homePageControlsEnabled && chkIEHomePage));
}

void frmSysGuards::chkStartupManual_Click() {
    flash.SetVariable("_root.EditStartupItems", Flag(chkStartupManual));
    if (tabGuards == kStartupPage) ShowTab(kStartupPage);
}

void frmSysGuards::enableStartupManual() {
    // Each Set with the box ticked shows the places as they are now, not as the window found them.
    if (MovieBoolean(flash.GetVariable("_root.EditStartupItems"))) {
        // Thousands of values take a while: the windows answer between two.
        ui::YieldWhenLong yield;
        const unsigned load = loads_;
        readingStartup_ = true;
        base::Trap("loadStartUP", [&] { startupItems.Load([&] { yield(); }); });
        flash.SetVariable("_root.startupStatus", startupItems.RecordDamage());
        readingStartup_ = false;
        // The page went meanwhile (the program closing): no movie is left to tell.
        if (!Loaded()) return;
        selectedStartup = -1;
        if (load != loads_) {
            // Loaded again meanwhile (System Guards chosen again): its list shows the rows now held.
            updateFlashStartupList();
            return;
        }
    }
    // The box as it is now: the user may have cleared it while the places were read.
    const bool on = MovieBoolean(flash.GetVariable("_root.EditStartupItems"));
    if (on != chkStartupManual) {
        chkStartupManual = on;
        chkStartupManual_Click();
    } else if (on) {
        updateFlashStartupList();
    }
}

void frmSysGuards::enableStartupAuto() {
    chkStartupAuto = MovieBoolean(flash.GetVariable("_root.EnableStartupGuard"));
    chkStartupAuto_Click();
}

void frmSysGuards::enableIEFavvorites() {
    const bool on = MovieBoolean(flash.GetVariable("_root.IEFavoritesGuard"));
    if (on == chkIEFavoritesGuard && Settled(guards::GuardKind::IEFavorites, on)) return;
    chkIEFavoritesGuard = on;
    chkIEFavoritesGuard_Click();
}

void frmSysGuards::enableIEHiJackGuard() {
    const bool on = MovieBoolean(flash.GetVariable("_root.IEHijackGuard"));
    if (on == chkIEHiJackGuard && Settled(guards::GuardKind::IEHijack, on)) return;
    chkIEHiJackGuard = on;
    chkIEHiJackGuard_Click();
}

void frmSysGuards::enableIEHomePage() {
    // Without the hijack guard the box takes no input: its setting stays.
    const bool on = homePageControlsEnabled ? MovieBoolean(flash.GetVariable("_root.IEHomePageGuard")) : chkIEHomePage;
    if (on == chkIEHomePage) {
        chkIEHomePage_Click();  // a refused tick shows off again
        return;
    }
    chkIEHomePage = on;
    chkIEHomePage_Click();
}

void frmSysGuards::enableBHOGuard() {
    const bool on = MovieBoolean(flash.GetVariable("_root.BHOGuard"));
    if (on == chkBHOAuto && Settled(guards::GuardKind::BHO, on)) return;
    chkBHOAuto = on;
    chkBHOAuto_Click();
}

void frmSysGuards::enableIERestoreHomePageAutomatic() {
    gb_ieRestoreHomePageAutomatic = !MovieBoolean(flash.GetVariable("_root.AddItToAlertSection"));
    // Stored at once, as the other home-page settings: a session that never reaches its shut-down keeps it.
    modMain::saveSettingOf(&gb_ieRestoreHomePageAutomatic);
}

void frmSysGuards::setHomepage() {
    // The address the user typed in the movie is the one saved.
    txtDefaultHomePage = flash.GetVariable("_root.textOFRadioButton");
    cmdSaveHomePage_Click();
}

void frmSysGuards::cmdSaveHomePage_Click() {
    if (!guards::SaveProtectedHomePage(txtDefaultHomePage)) {
        frmMsgBox.msgboxOK("The home page could not be saved:\r\n" + txtDefaultHomePage, "Corvane");
        return;
    }
    frmMsgBox.msgboxOK(
        modLanguage::getMessage("1112", "Your home page set to this site ") + "\r\n" + txtDefaultHomePage, "Corvane");
}

// ---- startup items ----

void frmSysGuards::PushButtons() {
    auto caption = [&](long row, const std::string& state, const std::string& error) {
        if (row < 0) return captionDisable;
        return (state == captionEnable || state == error) ? captionDisable : captionEnable;
    };
    const auto& s = startupItems.Rows();
    flash.SetVariable("_root.startupToggleCaption",
                      caption(selectedStartup, selectedStartup >= 0 ? s[selectedStartup].item.state : "", ""));
    const auto& b = bhoItems.Rows();
    flash.SetVariable("_root.bhoToggleCaption",
                      caption(selectedBHO, selectedBHO >= 0 ? b[selectedBHO].state : "", guards::BhoTexts::Error()));
    // Delete marks a row Remove: offered for a row not marked so (startup: an Enabled or Disabled row).
    const std::string startupState = selectedStartup >= 0 ? s[selectedStartup].item.state : "";
    const bool startupDelete = selectedStartup >= 0 && (startupState == guards::StartupTexts::Enabled() ||
                                                        startupState == guards::StartupTexts::Disabled());
    const bool bhoDelete = selectedBHO >= 0 && b[selectedBHO].state != guards::BhoTexts::Remove();
    flash.SetVariable("_root.startupDeleteEnabled", startupDelete ? "1" : "0");
    flash.SetVariable("_root.bhoDeleteEnabled", bhoDelete ? "1" : "0");
}

void frmSysGuards::updateFlashStartupList() {
    std::string text;
    for (const auto& r : startupItems.Rows())
        for (const std::string* f :
             {&r.item.name, &r.item.state, &r.item.location, &r.item.user, &r.item.when, &r.item.command})
            text += *f + "|";
    flash.SetVariable("_root.NumberOfSAG", std::to_string(startupItems.Rows().size()));
    flash.SetVariable("_root.SAGString", text);
    flash.SetVariable("_root.StartupGuardGridListener", "1");
    flash.SetVariable("_root.SAGListener", "1");  // the face's list takes the stem's own listener
    if (selectedStartup >= static_cast<long>(startupItems.Rows().size())) selectedStartup = -1;
    ShowChosen("SAG", selectedStartup);
    PushButtons();
}

void frmSysGuards::en_des_Startupitem(const std::string& index) {
    const long row = CommandRow(index, selectedStartup, startupItems.Rows().size());
    if (row < 0) return;
    selectedStartup = row;
    startupItems.Toggle(static_cast<size_t>(row));
    updateFlashStartupList();
}

void frmSysGuards::del_Startupitem(const std::string& index) {
    const long row = CommandRow(index, selectedStartup, startupItems.Rows().size());
    if (row < 0) return;
    selectedStartup = row;
    startupItems.MarkRemove(static_cast<size_t>(row));
    updateFlashStartupList();
}

void frmSysGuards::add_SartupItem() {
    cmdAddTask_Click();
    updateFlashStartupList();
}

void frmSysGuards::cmdAddTask_Click() {
    if (frmAddTask.Loaded()) frmAddTask.Unload();
    frmAddTask.Show(ui::vbModal, mainWindow::Window());
}

void frmSysGuards::save_Startup() {
    const std::string name = CommonDialog::ShowSave(hWnd(), kProfileFilter);
    if (name.empty()) return;  // cancelled: no earlier file is overwritten
    try {
        startupItems.SaveProfile(name);
        flash.SetVariable("_root.startupStatus", std::string());
    } catch (const base::RuntimeError& e) {
        base::ReportTrapped(e.number(), e.description(), "save_Startup");
        const std::string told = modLanguage::getMessage("1356", "The profile could not be written:") + " " + name;
        flash.SetVariable("_root.startupStatus", told);
        frmMsgBox.msgboxOK(told + "\r\n" + e.description(), "Corvane");
    }
}

void frmSysGuards::load_Startup() {
    const std::string name = CommonDialog::ShowOpen(hWnd(), kProfileFilter);
    if (!name.empty()) {
        // A file that cannot be read leaves the list as it was.
        bool truncated = false;
        selectedStartup = -1;  // the rows are the profile's now
        if (!base::Trap("load_Startup", [&] { startupItems.LoadProfile(name, &truncated); }))
            flash.SetVariable("_root.startupStatus", "The profile could not be read: " + name);
        else
            flash.SetVariable(
                "_root.startupStatus",
                truncated ? "The profile ends inside an item; its last item is incomplete: " + name : std::string());
    }
    updateFlashStartupList();
}

void frmSysGuards::apply_Startup() {
    guards::StartupList::ApplyReport report;
    const guards::StartupQuestions questions = StartupApplyQuestions();
    base::Trap("FRM Startup - ApplyNow", [&] { report = startupItems.Apply(questions); });
    selectedStartup = -1;  // the rows are read again: a row's place may hold another item now
    flash.SetVariable("_root.startupStatus", FailureStatus("Not changed: ", report.failures));
    updateFlashStartupList();
    // An item left where it was is told in the box, not only on the page's status line.
    if (const std::string text = FailureBoxText(report.failures); !text.empty()) frmMsgBox.msgboxOK(text, "Corvane");
}

void frmSysGuards::reset_Startup() {
    startupItems.Reset();
    selectedStartup = -1;
    updateFlashStartupList();
}

// ---- helper objects ----

void frmSysGuards::updateFlashBHOList() {
    std::string text;
    for (const auto& r : bhoItems.Rows())
        for (const std::string* f : {&r.name, &r.state, &r.description, &r.version, &r.clsid, &r.path})
            text += *f + "|";
    flash.SetVariable("_root.NumberOfBHO", std::to_string(bhoItems.Rows().size()));
    flash.SetVariable("_root.BHOString", text);
    flash.SetVariable("_root.BHOGuardGridListener", "1");
    flash.SetVariable("_root.BHOListener", "1");  // the face's list takes the stem's own listener
    if (selectedBHO >= static_cast<long>(bhoItems.Rows().size())) selectedBHO = -1;
    ShowChosen("BHO", selectedBHO);
    PushButtons();
}

void frmSysGuards::remove_BHO(const std::string& index) {
    const long row = CommandRow(index, selectedBHO, bhoItems.Rows().size());
    if (row < 0) return;
    selectedBHO = row;
    bhoItems.MarkRemove(static_cast<size_t>(row));
    updateFlashBHOList();
}

void frmSysGuards::en_des_BHO(const std::string& index) {
    const long row = CommandRow(index, selectedBHO, bhoItems.Rows().size());
    if (row < 0) return;
    selectedBHO = row;
    bhoItems.Toggle(static_cast<size_t>(row));
    updateFlashBHOList();
}

void frmSysGuards::apply_BHO() {
    guards::BhoList::ApplyReport report;
    base::Trap("FillBHOProfile", [&] { report = bhoItems.Apply(); });
    selectedBHO = -1;
    flash.SetVariable("_root.bhoStatus", FailureStatus("Not changed: ", report.failures));
    updateFlashBHOList();
    // A helper object left as it was is told in the box, not only on the page's status line.
    std::string text = FailureBoxText(report.failures);
    if (report.notice)
        text += (text.empty() ? "" : "\r\n\r\n") +
                modLanguage::getMessage("1067",
                                        "The changes will come into effect the next time you start "
                                        "your Internet Explorer or Windows Explorer");
    if (!text.empty()) frmMsgBox.msgboxOK(text, "Corvane");
}

void frmSysGuards::save_BHO() {
    bhoItems.FillVersions();
    if (frmSave.Loaded()) frmSave.Unload();
    frmSave.Show(ui::vbModal, mainWindow::Window());
}

void frmSysGuards::load_BHO() {
    bhoItems.FillVersions();
    if (frmLoad.Loaded()) frmLoad.Unload();
    frmLoad.Show(ui::vbModal, mainWindow::Window());
    selectedBHO = -1;
    updateFlashBHOList();
}

void frmSysGuards::info_BHO(const std::string& index) {
    bhoItems.FillVersions();
    const long row = CommandRow(index, selectedBHO, bhoItems.Rows().size());
    if (row < 0) return;
    selectedBHO = row;
    const guards::BhoDetails d = guards::BhoDetailsText(bhoItems.Rows()[static_cast<size_t>(row)]);
    base::MsgBox(d.text, MB_OK | (d.moduleMissing ? MB_ICONSTOP : 0), base::AppTitle());
}

void frmSysGuards::restore_BHO() {
    std::vector<guards::BHOProfile> removed;
    try {
        removed = guards::RemovedBhos();
    } catch (const base::RuntimeError& e) {
        // Told as it is: a record that cannot be read is not "nothing kept".
        base::ReportTrapped(e.number(), e.description(), "restore_BHO");
        flash.SetVariable("_root.bhoStatus", "Not put back: " + e.description());
        frmMsgBox.msgboxOK("Not put back:\r\n" + e.description(), "Corvane");
        return;
    }
    if (removed.empty()) {
        frmMsgBox.msgboxOK("No removed helper object is kept to be put back.", "Corvane");
        return;
    }
    std::string names;
    for (const auto& r : removed) names += "\r\n" + (r.name.empty() ? r.clsid : r.name);
    if (frmMsgBox.msgbox(modLanguage::getMessage("1350", "Put back the helper objects removed earlier?") + names,
                         "Corvane") == 2)
        return;
    // A key written since the removal is replaced only when the user says so.
    const auto ask = [](const guards::BhoOverwrite& o) {
        const std::string text =
            o.name + "\r\n" +
            modLanguage::getMessage("1351", "Since it was removed, another registration was written in its place:") +
            "\r\n" + o.place + "\r\n" + modLanguage::getMessage("1352", "There now:") + " " + o.now + "\r\n" +
            modLanguage::getMessage("1353", "Put back:") + " " + o.kept + "\r\n\r\n" +
            modLanguage::getMessage("1354",
                                    "Replace what is there now with what was kept? Cancel keeps what is there.");
        return frmMsgBox.msgbox(text, "Corvane") == 1;
    };
    guards::BhoList::ApplyReport report;
    base::Trap("restore_BHO", [&] { report = bhoItems.RestoreRemoved(ask); });
    selectedBHO = -1;
    flash.SetVariable("_root.bhoStatus", FailureStatus("Not put back: ", report.failures));
    updateFlashBHOList();
}

// ---- installed programs ----

void frmSysGuards::updateFlashAddRemoveList() {
    std::string text;
    for (const auto& p : addRemove) text += p.displayName + "|";
    flash.SetVariable("_root.NumberOfIP", std::to_string(addRemove.size()));
    flash.SetVariable("_root.IPString", text);
    flash.SetVariable("_root.InstalledProgramsListener", "1");
    flash.SetVariable("_root.IPListener", "1");  // the face's list takes the stem's own listener
    if (selectedProgram >= static_cast<long>(addRemove.size())) selectedProgram = -1;
    ShowChosen("IP", selectedProgram);
}

// The row the page's buttons act on is the one its list shows chosen: a list sent again, or shown
// on another tab's return, shows it again.
void frmSysGuards::ShowChosen(const char* list, long row) {
    if (row >= 0) flash.ShowListRowChosen(list, static_cast<int>(row));
}

void frmSysGuards::remove_AddRemoveGuard(const std::string& index) {
    const long row = CommandRow(index, selectedProgram, addRemove.size());
    if (row < 0) return;
    selectedProgram = row;
    base::Trap("ar cmdRemove_Click", [&] {
        const guards::InstalledProgram& p = addRemove[static_cast<size_t>(row)];
        if (frmMsgBox.msgbox(modLanguage::getMessage("1069", "Do you want to UnInstall this program?"),
                             modLanguage::getMessage("1070", "Program Uninstall")) == 2)
            return;
        const guards::UninstallStart started = guards::StartUninstall(p.key, HKEY_LOCAL_MACHINE, p.uninstallKey);
        flash.SetVariable("_root.ipStatus", started.started ? std::string() : p.displayName + ": " + started.error);
        if (!started.started) frmMsgBox.msgboxOK(p.displayName + ": " + started.error, "Corvane");
    });
    updateFlashAddRemoveList();
}

void frmSysGuards::info_AddRemoveGuard(const std::string& index) {
    const long row = CommandRow(index, selectedProgram, addRemove.size());
    if (row < 0) return;
    selectedProgram = row;
    base::Trap("ar cmdViewInfo_Click", [&] {
        const guards::ProgramInfo info = guards::GetProgramInfo(addRemove[static_cast<size_t>(row)]);
        if (!frminfo.Loaded()) frminfo.Load();
        frminfo.lblprogname.SetCaption(info.name);
        frminfo.lblpub.SetCaption(info.publisher);
        frminfo.lblprogver.SetCaption(info.version);
        frminfo.showME();
    });
}

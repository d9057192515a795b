/*
 * Loads and saves the main form's settings through one table that binds each stored section and
 * key to a program global and a rule for reading it. loadFormMainSettings walks the table, reading
 * each row from the settings store by its rule, then fills the cookie folder and context-menu
 * library paths, loads the definitions, clears the startup flags when the program's Run value is
 * missing, and writes everything back. saveFormMainSettings writes in its own fixed order, taking
 * the version numbers and install folder from the build and program folder instead of the table,
 * while saveSettingOf writes only the row whose global has a given address. The protected home
 * page pairs the IEDefaultHomePage row with a separate mark saying whether the user or the browser
 * supplied it.
 */
#include "core/Settings.h"

#include <cstdio>
#include <map>
#include <utility>

#include "base/Clock.h"
#include "base/Conversions.h"
#include "base/Handles.h"
#include "base/ProgramFolder.h"
#include "base/TextFile.h"
#include "base/Trap.h"
#include "core/CRegister.h"
#include "core/Globals.h"
#include "core/RegistryModule.h"
#include "core/Removal.h"
#include "core/SettingsStore.h"
#include "core/Wiring.h"
#include "core/modMain.h"

namespace modMain {
namespace {

using R = LoadRule;

// A directory search that sees ordinary files and folders; hidden and system ones count as missing.
bool ExistsAsFileOrFolder(std::string path) {
    // A trailing slash is dropped so the search names the folder itself ("C:\Data\" becomes
    // "C:\Data"); a root such as "C:\" has only three characters and keeps it.
    if (path.size() > 3 && (path.back() == '\\' || path.back() == '/')) path.pop_back();
    WIN32_FIND_DATAA fd;
    base::FindHandle h(FindFirstFileA(path.c_str(), &fd));
    if (!h) return false;
    // A wildcard path can match several entries: one that is neither hidden nor system is enough.
    do {
        if (!(fd.dwFileAttributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM))) return true;
    } while (FindNextFileA(h.get(), &fd));
    return false;
}

std::string BoolText(bool b) { return b ? "True" : "False"; }

// The status bar shows the pack's name without its extension.
std::string LanguageDisplayName(const std::string& file) {
    // Cuts the last four characters, the ".ini" of "English.ini", leaving "English"; a name
    // shorter than four gives "".
    return file.size() >= 4 ? file.substr(0, file.size() - 4) : std::string();
}

void LoadRow(const SettingRow& row) {
    if (row.rule == R::NumberDays) {
        // Its leading number (Val: "7 days" is 7), rounded first, then checked, so 0.4 does not
        // become 0 days.
        *std::get<short*>(row.global) = static_cast<short>(
            settings::StoredNumber(row.section, row.key, 10, 1, 60, "loadFormMainSettings", conv::Val));
        return;
    }
    // The bounds and fallback come from the row (ProxPort: 1 to 65535, "80"), and the result is
    // kept as text, not as a number.
    if (row.rule == R::NumberText) {
        *std::get<std::string*>(row.global) =
            settings::StoredNumberText(row.section, row.key, row.low, row.high, row.fallback, "loadFormMainSettings");
        return;
    }
    // Only Text rows hand their fallback to GetSetting; the others read "" for a missing key, so
    // the cases below choose the default: TrueUnlessOther turns "" into true and only a stored
    // value other than "True" into false, while OnlyTrue is true for "True" alone.
    const std::string stored = settings::GetSetting(row.section, row.key, row.rule == R::Text ? row.fallback : "");
    switch (row.rule) {
        case R::TrueUnlessOther:
            *std::get<bool*>(row.global) = stored == "True" || stored.empty();
            break;
        case R::OnlyTrue:
            *std::get<bool*>(row.global) = stored == "True";
            break;
        case R::Text:
            *std::get<std::string*>(row.global) = stored;
            break;
        // The first table row, so the status panel shows the language before any other setting
        // loads; an empty store gives "English.ini" and the panel "Language: English".
        case R::LanguageName: {
            std::string& name = *std::get<std::string*>(row.global);
            name = stored.empty() ? "English.ini" : stored;
            wiring::ShowLanguagePanel(wiring::GetMessage("1010", "Language:") + " " + LanguageDisplayName(name));
            break;
        }
        // A stored path is kept only when a visible file or folder answers to it; otherwise
        // BackupPath falls back to its "BackUp" name through FullPath_With_Filename and
        // DefinitionsPath, whose fallback is "", to the program folder itself.
        case R::ExistingPath: {
            const std::string fallback = *row.fallback ? FullPath_With_Filename(row.fallback) : base::ProgramFolder();
            *std::get<std::string*>(row.global) = !stored.empty() && ExistsAsFileOrFolder(stored) ? stored : fallback;
            break;
        }
        // Both were handled and returned above; listed so the switch names every rule.
        case R::NumberDays:
        case R::NumberText:
            break;
        // The logs folder is created first because the scan log name chosen below lies inside it;
        // a stored log file that no longer exists loads as "", and every load picks a fresh scan
        // log name from the current time.
        case R::ExistingLogFile: {
            CreateDirectoryA(FullPath_With_Filename("logs").c_str(), nullptr);
            *std::get<std::string*>(row.global) = !stored.empty() && base::FileExists(stored) ? stored : std::string();
            gb_scanLogFile = ScanLogFileName(base::Now());
            break;
        }
    }
}

// Turns a global back into stored text: bools as "True" or "False", the words the loaders test
// for, shorts in decimal, strings as they are.
std::string StoredText(const SettingRow& row) {
    if (auto b = std::get_if<bool*>(&row.global)) return BoolText(**b);
    if (auto n = std::get_if<short*>(&row.global)) return std::to_string(**n);
    return *std::get<std::string*>(row.global);
}

}  // namespace

// Built once on the first call; the loader, saveFormMainSettings and saveSettingOf all read it,
// and its row order is the load order. Every row here also has a pair in saveFormMainSettings'
// order.
const std::vector<SettingRow>& SettingsTable() {
    static const std::vector<SettingRow> table = {
        {"Language", "Name", R::LanguageName, "", &gb_languageFile},
        {"Mark", "Checked", R::TrueUnlessOther, "", &gb_markChecked},
        {"Path", "DefinitionsPath", R::ExistingPath, "", &gb_definitionsPath},
        {"SystemGuard", "StartupGuard", R::TrueUnlessOther, "", &gb_startupGuard},
        {"SystemGuard", "IEFavoriteGuard", R::TrueUnlessOther, "", &gb_ieFavoriteGuard},
        {"SystemGuard", "IEHijackGuard", R::TrueUnlessOther, "", &gb_ieHijackGuard},
        {"SystemGuard", "BHOGuard", R::TrueUnlessOther, "", &gb_bhoGuard},
        {"SystemGuard", "IEDefaultPageGuard", R::TrueUnlessOther, "", &gb_ieDefaultPageGuard},
        {"SystemGuard", "IERestoreHomePageAutomatic", R::TrueUnlessOther, "", &gb_ieRestoreHomePageAutomatic},
        {"SystemGuard", "IEDefaultHomePage", R::Text, kDefaultHomePage, &gb_ieDefaultHomePage},
        {"AutoCheckForUpdate", "AutoCheckForUpdate", R::OnlyTrue, "", &gb_autoCheckForUpdate},
        {"AutoCheckForUpdate", "UseDelayedStartup", R::OnlyTrue, "", &gb_useDelayedStartup},
        {"AutoCheckForUpdate", "UseProxy", R::OnlyTrue, "", &gb_useProxy},
        {"AutoCheckForUpdate", "ProxID", R::Text, "", &gb_proxID},
        {"AutoCheckForUpdate", "ProxPass", R::Text, "", &gb_proxPass},
        {"AutoCheckForUpdate", "ProxPort", R::NumberText, "80", &gb_proxPort, 1, 65535},
        {"AutoCheckForUpdate", "ProxServer", R::Text, "", &gb_proxServer},
        {"ScanSections", "SpywareAdware", R::TrueUnlessOther, "", &gb_spywareAdware},
        {"ScanSections", "ContextMenu", R::TrueUnlessOther, "", &gb_contextMenu},
        {"ScanSections", "Showpopup", R::TrueUnlessOther, "", &gb_showPopup},
        {"ScanSections", "EnablePassword", R::OnlyTrue, "", &gb_enablePassword},
        {"ScanSections", "DelBckAfterDys", R::OnlyTrue, "", &gb_delBckAfterDys},
        {"ScanSections", "NumberDays", R::NumberDays, "", &gb_numberDays},
        {"ScanSections", "Dialers", R::TrueUnlessOther, "", &gb_dialers},
        {"ScanSections", "KeyLoggers", R::TrueUnlessOther, "", &gb_keyLoggers},
        {"ScanSections", "AdvancedScanning", R::OnlyTrue, "", &gb_advancedScanning},
        {"ScanSections", "AllCookies", R::TrueUnlessOther, "", &gb_allCookies},
        {"ScanSections", "Trojans", R::TrueUnlessOther, "", &gb_trojans},
        {"ScanSections", "PlaySounds", R::TrueUnlessOther, "", &gb_playSounds},
        {"ScanSections", "ScanRestoreFolder", R::TrueUnlessOther, "", &gb_scanRestoreFolder},
        {"ScanSections", "BHO", R::TrueUnlessOther, "", &gb_scanBHO},
        {"RunStartup", "RunStartup", R::OnlyTrue, "", &gb_runStartup},
        {"RunStartup", "RunCustomSched", R::OnlyTrue, "", &gb_runCustomSched},
        {"RunStartup", "UseSplash", R::TrueUnlessOther, "", &gb_useSplash},
        {"Interface", "RememWinPos", R::OnlyTrue, "", &gb_rememWinPos},
        {"Interface", "SnapWinBorder", R::OnlyTrue, "", &gb_snapWinBorder},
        {"Interface", "UseGridlines", R::OnlyTrue, "", &gb_useGridlines},
        {"Schedule", "ScheduleType", R::Text, "", &gb_scheduleType},
        {"Schedule", "DayTime", R::Text, "", &gb_dayTime},
        {"Schedule", "MinuteValue", R::NumberText, "", &gb_minuteValue, 0, 59},
        {"Schedule", "HourValue", R::NumberText, "", &gb_hourValue, 0, 23},
        {"Schedule", "DayName", R::NumberText, "", &gb_dayName, 1, 7},
        {"Schedule", "MonthDate", R::NumberText, "", &gb_monthDate, 1, 31},
        {"DeleteAfterReboot", "DeleteAfterReboot", R::TrueUnlessOther, "", &gb_deleteAfterReboot},
        {"AutoRemove", "AutoRemove", R::OnlyTrue, "", &gb_autoRemove},
        {"ScanSections", "DeleteBackupAfterRestore", R::OnlyTrue, "", &gb_deleteBackupAfterRestore},
        {"ScanSections", "ScanAllUserAccounts", R::TrueUnlessOther, "", &gb_scanAllUserAccounts},
        {"ScanSections", "SkipNonExeFiles", R::OnlyTrue, "", &gb_skipNonExeFiles},
        {"Scanning", "LogFileName", R::ExistingLogFile, "", &gb_logFileName},
        {"Path", "BackupPath", R::ExistingPath, "BackUp", &gb_backupPath},
    };
    return table;
}

// Midnight gives 0 and 23:59:59 gives 99999 (86399 * 100000 / 86400 is 99998.84); the date part is
// day, month and the year's last two digits, each zero-padded to two.
std::string ScanLogFileName(const SYSTEMTIME& now) {
    // The time of day as a fraction of a day, times 100000, rounded (13:02:13 gives 54321).
    const long long seconds = now.wHour * 3600LL + now.wMinute * 60LL + now.wSecond;
    const long long n = static_cast<long long>(conv::RoundHalfEven(seconds * 100000.0 / 86400.0));
    char name[64];
    std::snprintf(name, sizeof name, "logs\\ScanLog%02u-%02u-%02u_%lld.log", now.wDay, now.wMonth, now.wYear % 100, n);
    return FullPath_With_Filename(name);
}

// The save at the end writes back what loading decided: defaults for missing keys, paths that fell
// back, the startup flags cleared below, and the current version and install folder.
void loadFormMainSettings() {
    for (const SettingRow& row : SettingsTable()) LoadRow(row);

    gb_cookiesFolder =
        RegistryModule::QueryRegString(
            HKEY_CURRENT_USER, "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders", "Cookies") +
        "\\";
    gb_contextMenuDll = FullPath_With_Filename("cm.dll");

    wiring::LoadDefinitions();

    // Without the program's own Run entry, nothing starts it at log-on, whatever the store says.
    CRegister reg;
    // Both flags are cleared only in memory here; the save that follows makes the store agree with
    // the missing Run value.
    if (reg.REGGetSetting(HKEY_CURRENT_USER, kRunKey, kRunValue, "").empty()) {
        gb_runStartup = false;
        gb_useDelayedStartup = false;
    }

    saveFormMainSettings();
}

void saveFormMainSettings() {
    // The order of the writes decides what a failing write leaves unwritten: the guards first,
    // the definitions path last.
    static const std::pair<const char*, const char*> kOrder[] = {
        {"SystemGuard", "StartupGuard"},
        {"SystemGuard", "IEFavoriteGuard"},
        {"SystemGuard", "IEHijackGuard"},
        {"SystemGuard", "BHOGuard"},
        {"SystemGuard", "IEDefaultPageGuard"},
        {"SystemGuard", "IERestoreHomePageAutomatic"},
        {"SystemGuard", "IEDefaultHomePage"},
        {"Version", "Version"},
        {"Version", "MAJOR"},
        {"Version", "MINOR"},
        {"Version", "REVISION"},
        {"Version", "BUILD"},
        {"Language", "Name"},
        {"Mark", "Checked"},
        {"Scanning", "LogFileName"},
        {"AutoCheckForUpdate", "AutoCheckForUpdate"},
        {"AutoCheckForUpdate", "UseDelayedStartup"},
        {"AutoCheckForUpdate", "UseProxy"},
        {"AutoCheckForUpdate", "ProxID"},
        {"AutoCheckForUpdate", "ProxPass"},
        {"AutoCheckForUpdate", "ProxPort"},
        {"AutoCheckForUpdate", "ProxServer"},
        {"ScanSections", "SpywareAdware"},
        {"ScanSections", "Dialers"},
        {"ScanSections", "KeyLoggers"},
        {"ScanSections", "AdvancedScanning"},
        {"ScanSections", "AllCookies"},
        {"ScanSections", "ContextMenu"},
        {"ScanSections", "Showpopup"},
        {"ScanSections", "EnablePassword"},
        {"ScanSections", "DelBckAfterDys"},
        {"ScanSections", "NumberDays"},
        {"ScanSections", "Trojans"},
        {"ScanSections", "PlaySounds"},
        {"ScanSections", "ScanRestoreFolder"},
        {"ScanSections", "BHO"},
        {"Path", "BackupPath"},
        {"DeleteAfterReboot", "DeleteAfterReboot"},
        {"ScanSections", "DeleteBackupAfterRestore"},
        {"ScanSections", "ScanAllUserAccounts"},
        {"ScanSections", "SkipNonExeFiles"},
        {"AutoRemove", "AutoRemove"},
        {"Path", "Install"},
        {"RunStartup", "RunStartup"},
        {"RunStartup", "RunCustomSched"},
        {"RunStartup", "UseSplash"},
        {"Interface", "RememWinPos"},
        {"Interface", "SnapWinBorder"},
        {"Interface", "UseGridlines"},
        {"Schedule", "ScheduleType"},
        {"Schedule", "DayTime"},
        {"Schedule", "MinuteValue"},
        {"Schedule", "HourValue"},
        {"Schedule", "DayName"},
        {"Schedule", "MonthDate"},
        {"Path", "DefinitionsPath"},
    };
    // Trap catches a failure, so a throwing write ends the loop and every later pair stays
    // unwritten.
    base::Trap("saveFormMainSettings", [] {
        const std::string major = std::to_string(CORVANE_VERSION_MAJOR), minor = std::to_string(CORVANE_VERSION_MINOR),
                          revision = std::to_string(CORVANE_VERSION_REVISION);
        const std::map<std::string, std::string> written = {
            {"Version/Version", major + "." + minor + "." + revision + ".0"},
            {"Version/MAJOR", major},
            {"Version/MINOR", minor},
            {"Version/REVISION", revision},
            {"Version/BUILD", "0"},
            {"Path/Install", base::ProgramFolder()},
        };
        for (const auto& [section, key] : kOrder) {
            const std::string name = std::string(section) + "/" + key;
            // These six keys come from the build and program folder and are never looked up in the
            // table.
            if (auto only = written.find(name); only != written.end()) {
                settings::SaveSetting(section, key, only->second);
                continue;
            }
            // A pair that matches no row writes nothing.
            for (const SettingRow& row : SettingsTable())
                if (std::string(row.section) == section && std::string(row.key) == key)
                    settings::SaveSetting(section, key, StoredText(row));
        }
    });
}

bool saveSettingOf(const void* global) {
    // Trap yields false when the save throws; false also when no row holds `global`, so the caller
    // must pass the very global the table points at.
    return base::Trap("saveSettingOf", false, [&] {
        for (const SettingRow& row : SettingsTable()) {
            // Turns whichever pointer the row holds (bool, short or string) into a plain address
            // for the comparison.
            const void* held = std::visit([](auto* p) { return static_cast<const void*>(p); }, row.global);
            if (held == global) {
                settings::SaveSetting(row.section, row.key, StoredText(row));
                return true;
            }
        }
        return false;
    });
}

namespace {
// Stored beside IEDefaultHomePage: "True" when the user set the protected page, "Browser" when it
// came from the browser.
constexpr const char* kHomePageStoredKey = "IEDefaultHomePageStored";
}  // namespace

// Without a mark, a stored address other than kDefaultHomePage still counts as protected.
bool protectedHomePageStored() {
    const std::string mark = settings::GetSetting("SystemGuard", kHomePageStoredKey);
    if (mark == "True" || mark == "Browser") return true;
    const std::string stored = settings::GetSetting("SystemGuard", "IEDefaultHomePage");
    return !stored.empty() && stored != kDefaultHomePage;
}

bool protectedHomePageFromBrowser() { return settings::GetSetting("SystemGuard", kHomePageStoredKey) == "Browser"; }

// The global changes even when its save fails; the mark is written only after the address is, so a
// failed address write leaves the old mark in place, and either failure returns false.
bool storeProtectedHomePage(const std::string& address, HomePageSource source) {
    gb_ieDefaultHomePage = address;
    if (!saveSettingOf(&gb_ieDefaultHomePage)) return false;
    return base::Trap("storeProtectedHomePage", false, [&] {
        settings::SaveSetting("SystemGuard", kHomePageStoredKey, source == HomePageSource::User ? "True" : "Browser");
        return true;
    });
}

// saveSettingOf's result is not checked; protectedHomePageStored reports false once the mark is
// gone and the default address is what the store holds.
void forgetProtectedHomePage() {
    gb_ieDefaultHomePage = kDefaultHomePage;
    saveSettingOf(&gb_ieDefaultHomePage);
    base::Trap("forgetProtectedHomePage", [] { settings::DeleteSetting("SystemGuard", kHomePageStoredKey); });
}

namespace {
// Returning TRUE keeps EnumChildWindows going through every child; RDW_UPDATENOW paints it at once
// instead of waiting for a later paint message.
BOOL CALLBACK RefreshOne(HWND child, LPARAM) {
    RedrawWindow(child, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
    return TRUE;
}
}  // namespace

void RefreshFormControls(HWND form) { EnumChildWindows(form, &RefreshOne, 0); }

}  // namespace modMain

/*
 * Exercises the settings load and save paths and the statistics and result counters against a
 * per-test registry store, a scoped program folder and the program's Run value, each put back when
 * a test ends. The SettingsTest fixture zeroes every option global before and after each test and
 * routes the definitions-loader and language-panel hooks into fields it can check.
 * loadFormMainSettings reads the store into globals, falls back to defaults for missing or damaged
 * values and writes the result back, while saveFormMainSettings writes the globals out. Helpers
 * read a whole section or one "Section/Key" entry back as text. Two child tests run in a second
 * process, started by RoundTripAcrossTwoProcesses with the store root and program folder passed
 * through environment variables, so a save is checked across a process boundary.
 */
#include <gtest/gtest.h>

#include <functional>
#include <map>

#include "base/Clock.h"
#include "base/Handles.h"
#include "base/ProgramFolder.h"
#include "base/RuntimeError.h"
#include "base/TextFile.h"
#include "base/testing/Testing.h"
#include "core/CRegister.h"
#include "core/Globals.h"
#include "core/Removal.h"
#include "core/Settings.h"
#include "core/SettingsStore.h"
#include "core/Statistics.h"
#include "core/Wiring.h"
#include "core/modMain.h"
#include "core/tests/CoreTestSupport.h"

using namespace modMain;
using core_test::CountOccurrences;
using core_test::ErrorLogText;
using testing_support::MakeTime;
using testing_support::ScopedClock;
using testing_support::ScopedProgramFolder;

namespace {

// Resets each option global named in SettingsTable to false, zero or empty through the pointer its
// row holds, so no test inherits values from an earlier one or from process start. A row whose
// pointer is neither bool* nor short* is taken as std::string*, and std::get throws
// std::bad_variant_access if it holds any other alternative.
void ZeroAllOptions() {
    for (const SettingRow& row : SettingsTable()) {
        if (auto b = std::get_if<bool*>(&row.global))
            **b = false;
        else if (auto n = std::get_if<short*>(&row.global))
            **n = 0;
        else
            *std::get<std::string*>(row.global) = "";
    }
    // These three globals are not rows of the table but are filled by loadFormMainSettings, so
    // they are cleared separately; the chained assignment gives all three the empty string.
    gb_scanLogFile = gb_cookiesFolder = gb_contextMenuDll = "";
}

// Every key of one section of the store, as text.
std::map<std::string, std::string> Section(const std::string& section) {
    std::map<std::string, std::string> out;
    base::RegKey k;
    // A section that cannot be opened, such as one never written, yields an empty map, which later
    // checks use to prove nothing was written there.
    if (RegOpenKeyExA(HKEY_CURRENT_USER, (settings::ApplicationKeyPath() + "\\" + section).c_str(), 0, KEY_READ,
                      k.put()) != ERROR_SUCCESS)
        return out;
    // Enumerates values by index until RegEnumValueA reports anything other than success, normally
    // once the index passes the last value; len is reset on each pass because the call overwrites
    // it with the name's length.
    for (DWORD i = 0;; ++i) {
        char name[256];
        DWORD len = sizeof name;
        if (RegEnumValueA(k.get(), i, name, &len, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
        // Each value is read back through GetSetting rather than from the raw data, so the map
        // holds what the program itself would see, with "?" as the default GetSetting is given.
        out[std::string(name, len)] = settings::GetSetting(section, std::string(name, len), "?");
    }
    return out;
}

// The program's own Run value, put back as it was when the test ends.
class RunValue {
public:
    // Records the current Run value, reading kAbsent when there is none, so the destructor can
    // tell a missing value from an empty one.
    RunValue() { old_ = reg_.REGGetSetting(HKEY_CURRENT_USER, kRunKey, kRunValue, kAbsent); }
    // Restores the value read at construction, whatever Set or Remove did in between: deletes it
    // when it was absent, otherwise writes the old text back.
    ~RunValue() {
        if (old_ == kAbsent)
            reg_.REGDeleteSetting(HKEY_CURRENT_USER, kRunKey, kRunValue);
        else
            reg_.REGSaveSetting(HKEY_CURRENT_USER, kRunKey, kRunValue, old_);
    }
    void Set(const std::string& v) { reg_.REGSaveSetting(HKEY_CURRENT_USER, kRunKey, kRunValue, v); }
    void Remove() { reg_.REGDeleteSetting(HKEY_CURRENT_USER, kRunKey, kRunValue); }

private:
    // Default passed to REGGetSetting; the destructor treats old_ equal to it as a missing value,
    // so a stored empty string is still restored as empty rather than deleted.
    static constexpr const char* kAbsent =
        "\x01"
        "absent";
    CRegister reg_;
    std::string old_;
};

// Members are constructed in declaration order, so the program folder and store root are in place
// before RunValue captures the Run value, and destroyed in reverse, so the Run value is restored
// first.
class SettingsTest : public ::testing::Test {
protected:
    // Options start at zero rather than at their defaults, so every default a test checks must
    // come from loadFormMainSettings; the two hooks let tests count definition loads and see the
    // language panel text.
    void SetUp() override {
        ZeroAllOptions();
        wiring::SetLoadDefinitions([this] { ++definitionsLoads; });
        wiring::SetLanguagePanel([this](const std::string& t) { panel = t; });
    }
    // Clears all three hooks, including the message hook some tests install, so no lambda
    // capturing this fixture outlives it.
    void TearDown() override {
        wiring::SetLoadDefinitions({});
        wiring::SetLanguagePanel({});
        wiring::SetGetMessage({});
        ZeroAllOptions();
    }
    ScopedProgramFolder pf;
    core_test::ScopedSettingsRoot store;
    RunValue run;
    // Incremented by the definitions-loader hook each time loadFormMainSettings calls it.
    int definitionsLoads = 0;
    // Last text handed to the language-panel hook.
    std::string panel;
};

// The defaults a first start gives, by key.
const std::map<std::string, std::string> kFirstStartBooleans = {
    {"Mark/Checked", "True"},
    {"SystemGuard/StartupGuard", "True"},
    {"SystemGuard/IEFavoriteGuard", "True"},
    {"SystemGuard/IEHijackGuard", "True"},
    {"SystemGuard/BHOGuard", "True"},
    {"SystemGuard/IEDefaultPageGuard", "True"},
    {"SystemGuard/IERestoreHomePageAutomatic", "True"},
    {"AutoCheckForUpdate/AutoCheckForUpdate", "False"},
    {"AutoCheckForUpdate/UseDelayedStartup", "False"},
    {"AutoCheckForUpdate/UseProxy", "False"},
    {"ScanSections/SpywareAdware", "True"},
    {"ScanSections/ContextMenu", "True"},
    {"ScanSections/Showpopup", "True"},
    {"ScanSections/EnablePassword", "False"},
    {"ScanSections/DelBckAfterDys", "False"},
    {"ScanSections/Dialers", "True"},
    {"ScanSections/KeyLoggers", "True"},
    {"ScanSections/AdvancedScanning", "False"},
    {"ScanSections/AllCookies", "True"},
    {"ScanSections/Trojans", "True"},
    {"ScanSections/PlaySounds", "True"},
    {"ScanSections/ScanRestoreFolder", "True"},
    {"ScanSections/BHO", "True"},
    {"RunStartup/RunStartup", "False"},
    {"RunStartup/RunCustomSched", "False"},
    {"RunStartup/UseSplash", "True"},
    {"Interface/RememWinPos", "False"},
    {"Interface/SnapWinBorder", "False"},
    {"Interface/UseGridlines", "False"},
    {"DeleteAfterReboot/DeleteAfterReboot", "True"},
    {"AutoRemove/AutoRemove", "False"},
    {"ScanSections/DeleteBackupAfterRestore", "False"},
    {"ScanSections/ScanAllUserAccounts", "True"},
    {"ScanSections/SkipNonExeFiles", "False"},
};

// Reads one value named as "Section/Key", splitting at the first slash, with "<missing>" as the
// default so an absent key fails a comparison with the empty string; the argument must contain a
// slash.
std::string Stored(const std::string& sectionSlashKey) {
    size_t slash = sectionSlashKey.find('/');
    return settings::GetSetting(sectionSlashKey.substr(0, slash), sectionSlashKey.substr(slash + 1), "<missing>");
}

// Checks every option global against its first-start default, for use after loadFormMainSettings
// has run on an empty store.
void ExpectFirstStartGlobals() {
    EXPECT_EQ(gb_languageFile, "English.ini");
    EXPECT_TRUE(gb_markChecked);
    EXPECT_EQ(gb_definitionsPath, base::ProgramFolder());
    EXPECT_TRUE(gb_startupGuard && gb_ieFavoriteGuard && gb_ieHijackGuard && gb_bhoGuard && gb_ieDefaultPageGuard &&
                gb_ieRestoreHomePageAutomatic);
    EXPECT_EQ(gb_ieDefaultHomePage, kDefaultHomePage);
    EXPECT_FALSE(gb_autoCheckForUpdate || gb_useDelayedStartup || gb_useProxy);
    EXPECT_TRUE(gb_spywareAdware && gb_contextMenu && gb_showPopup && gb_dialers && gb_keyLoggers && gb_allCookies &&
                gb_trojans && gb_playSounds && gb_scanRestoreFolder && gb_scanBHO && gb_scanAllUserAccounts);
    EXPECT_FALSE(gb_enablePassword || gb_delBckAfterDys || gb_advancedScanning || gb_skipNonExeFiles ||
                 gb_deleteBackupAfterRestore);
    EXPECT_EQ(gb_numberDays, 10);
    EXPECT_FALSE(gb_runStartup || gb_runCustomSched);
    EXPECT_TRUE(gb_useSplash);
    EXPECT_FALSE(gb_rememWinPos || gb_snapWinBorder || gb_useGridlines);
    EXPECT_TRUE(gb_deleteAfterReboot);
    EXPECT_FALSE(gb_autoRemove);
    // Concatenating the six schedule strings gives the empty string only when each of them is
    // empty.
    EXPECT_EQ(gb_scheduleType + gb_dayTime + gb_minuteValue + gb_hourValue + gb_dayName + gb_monthDate, "");
    EXPECT_EQ(gb_proxID + gb_proxPass + gb_proxPort + gb_proxServer, "");
    EXPECT_EQ(gb_logFileName, "");
    EXPECT_EQ(gb_backupPath, base::ProgramFolder() + "\\BackUp");
}

// Checks that the store holds every first-start value as text, booleans as "True" or "False" and
// numbers in decimal.
void ExpectFirstStartStore() {
    for (const auto& [key, want] : kFirstStartBooleans) EXPECT_EQ(Stored(key), want) << key;
    EXPECT_EQ(Stored("Language/Name"), "English.ini");
    EXPECT_EQ(Stored("ScanSections/NumberDays"), "10");
    EXPECT_EQ(Stored("SystemGuard/IEDefaultHomePage"), kDefaultHomePage);
    EXPECT_EQ(Stored("Path/DefinitionsPath"), base::ProgramFolder());
    EXPECT_EQ(Stored("Path/BackupPath"), base::ProgramFolder() + "\\BackUp");
    EXPECT_EQ(Stored("Path/Install"), base::ProgramFolder());
    EXPECT_EQ(Stored("Scanning/LogFileName"), "");
    for (const char* k : {"ScheduleType", "DayTime", "MinuteValue", "HourValue", "DayName", "MonthDate"})
        EXPECT_EQ(Stored(std::string("Schedule/") + k), "") << k;
    for (const char* k : {"ProxID", "ProxPass", "ProxPort", "ProxServer"})
        EXPECT_EQ(Stored(std::string("AutoCheckForUpdate/") + k), "") << k;
    // The program's one version, as the build gives it.
    EXPECT_EQ(Stored("Version/Version"), std::to_string(CORVANE_VERSION_MAJOR) + "." +
                                             std::to_string(CORVANE_VERSION_MINOR) + "." +
                                             std::to_string(CORVANE_VERSION_REVISION) + ".0");
    // MAJOR holds only the major number and BUILD is 0, while the Version value is
    // major.minor.revision followed by .0.
    EXPECT_EQ(Stored("Version/MAJOR"), std::to_string(CORVANE_VERSION_MAJOR));
    EXPECT_EQ(Stored("Version/BUILD"), "0");
    // Fifty options, five version keys and the install path.
    size_t total = 0;
    // The 34 booleans above plus language, days, home page, two paths, log name, six schedule
    // fields and four proxy fields make 50; the Version section's five keys and Path/Install add
    // six, so 56 in all, and any extra key written would change the count.
    for (const char* s : {"Language", "Mark", "Path", "SystemGuard", "AutoCheckForUpdate", "ScanSections", "RunStartup",
                          "Interface", "Schedule", "DeleteAfterReboot", "AutoRemove", "Scanning", "Version"})
        total += Section(s).size();
    EXPECT_EQ(total, 50u + 5u + 1u);
}

}  // namespace

// Removes the Run value first so that RunStartup comes out False as the defaults require, then
// checks globals, store and the side effects of a first start.
TEST_F(SettingsTest, FirstStartGivesEveryDefaultAndWritesEveryKey) {
    run.Remove();
    loadFormMainSettings();
    ExpectFirstStartGlobals();
    ExpectFirstStartStore();
    // The definitions are loaded exactly once per call.
    EXPECT_EQ(definitionsLoads, 1);
    // The panel shows the default label followed by the language file name without its .ini
    // extension.
    EXPECT_EQ(panel, "Language: English");
    // A first start creates the logs folder under the program folder.
    EXPECT_TRUE(base::FolderExists(base::ProgramFolder() + "\\logs"));
    EXPECT_EQ(gb_contextMenuDll, base::ProgramFolder() + "\\cm.dll");
    // The cookies folder is the user's Cookies shell folder from the registry with a trailing
    // backslash added.
    EXPECT_EQ(
        gb_cookiesFolder,
        CRegister().REGGetSetting(
            HKEY_CURRENT_USER, "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders", "Cookies", "") +
            "\\");
}

// Each row stores the same text in a key whose default is True and in one whose default is False,
// then reloads. Only the exact text True reads as true, empty text takes the key's default, and
// other casing, -1 or a trailing space read as false.
TEST_F(SettingsTest, BooleanRulesTreatOnlyExactTrueOrEmptyAsTrue) {
    struct Row {
        const char* stored;
        bool ruleA, ruleB;
    };
    // Rule A: "Mark/Checked" (default True); rule B: "Interface/RememWinPos" (default False).
    for (Row r : {Row{"True", true, true}, Row{"", true, false}, Row{"False", false, false}, Row{"true", false, false},
                  Row{"-1", false, false}, Row{"TRUE ", false, false}}) {
        settings::SaveSetting("Mark", "Checked", r.stored);
        settings::SaveSetting("Interface", "RememWinPos", r.stored);
        loadFormMainSettings();
        EXPECT_EQ(gb_markChecked, r.ruleA) << '"' << r.stored << '"';
        EXPECT_EQ(gb_rememWinPos, r.ruleB) << '"' << r.stored << '"';
    }
}

TEST_F(SettingsTest, NumberDaysKeepsOneToSixtyAndFallsBackToTen) {
    struct Row {
        const char* stored;
        short want;
    };
    for (Row r :
         {Row{"61", 10}, Row{"0", 10}, Row{"-3", 10}, Row{"", 10}, Row{"abc", 10}, Row{"60", 60}, Row{"7 days", 7},
          Row{"2.5", 2}, Row{"3.5", 4}, Row{"0.4", 10}, Row{"60.4", 60}, Row{"60.6", 10}, Row{"1", 1}}) {
        settings::SaveSetting("ScanSections", "NumberDays", r.stored);
        loadFormMainSettings();
        EXPECT_EQ(gb_numberDays, r.want) << r.stored;
        // The store holds the corrected value after the load, so the fallback is written back and
        // not only used.
        EXPECT_EQ(Stored("ScanSections/NumberDays"), std::to_string(r.want)) << r.stored;
    }
}

// First proves that existing paths are kept exactly as stored, trailing backslash included, then
// removes or hides each one and checks the fallbacks.
TEST_F(SettingsTest, PathsThatNoLongerExistFallBackAndAreSavedSo) {
    testing_support::TempFolder elsewhere;
    const std::string backup = elsewhere / "MyBackups", defs = elsewhere / "defs", log = elsewhere / "old.log";
    // The folders and the log file must exist before the first load, or their paths would already
    // be replaced by defaults.
    CreateDirectoryA(backup.c_str(), nullptr);
    CreateDirectoryA(defs.c_str(), nullptr);
    base::WriteText(log, "x");
    settings::SaveSetting("Path", "BackupPath", backup);
    settings::SaveSetting("Path", "DefinitionsPath", defs + "\\");
    settings::SaveSetting("Scanning", "LogFileName", log);
    loadFormMainSettings();
    EXPECT_EQ(gb_backupPath, backup);
    EXPECT_EQ(gb_definitionsPath, defs + "\\");
    EXPECT_EQ(gb_logFileName, log);

    RemoveDirectoryA(backup.c_str());
    SetFileAttributesA(defs.c_str(), FILE_ATTRIBUTE_HIDDEN);  // hidden counts as missing
    DeleteFileA(log.c_str());
    loadFormMainSettings();
    EXPECT_EQ(gb_backupPath, base::ProgramFolder() + "\\BackUp");
    // The definitions path falls back to the program folder itself, the backup path to its BackUp
    // subfolder and the log name to empty text.
    EXPECT_EQ(gb_definitionsPath, base::ProgramFolder());
    EXPECT_EQ(gb_logFileName, "");
    // Both replacements are also written to the store.
    EXPECT_EQ(Stored("Path/BackupPath"), base::ProgramFolder() + "\\BackUp");
    EXPECT_EQ(Stored("Scanning/LogFileName"), "");
}

// RunStartup and UseDelayedStartup read as stored only while the program's Run value exists; once
// it is removed both become False in the globals and in the store, even though True is stored.
TEST_F(SettingsTest, RunAtStartupNeedsTheProgramsOwnRunValue) {
    settings::SaveSetting("RunStartup", "RunStartup", "True");
    settings::SaveSetting("AutoCheckForUpdate", "UseDelayedStartup", "True");
    run.Set("C:\\Corvane\\Corvane.exe /STARTUP");
    loadFormMainSettings();
    EXPECT_TRUE(gb_runStartup);
    EXPECT_TRUE(gb_useDelayedStartup);

    run.Remove();
    loadFormMainSettings();
    EXPECT_FALSE(gb_runStartup);
    EXPECT_FALSE(gb_useDelayedStartup);
    EXPECT_EQ(Stored("RunStartup/RunStartup"), "False");
    EXPECT_EQ(Stored("AutoCheckForUpdate/UseDelayedStartup"), "False");
}

// Fixes the clock so the scan log name is predictable: the date part is day, month and two-digit
// year (07-12-26 for 7 December 2026), and the number after the underscore runs from 0 at midnight
// to 99999 at 23:59:59.
TEST_F(SettingsTest, ScanLogNameComesFromTheClock) {
    ScopedClock clock(MakeTime(2026, 12, 7, 13, 2, 13));
    loadFormMainSettings();
    EXPECT_EQ(gb_scanLogFile, base::ProgramFolder() + "\\logs\\ScanLog07-12-26_54321.log");
    // ScanLogFileName can also be called directly with a time, without the scoped clock.
    EXPECT_EQ(ScanLogFileName(MakeTime(2026, 1, 2, 0, 0, 0)), base::ProgramFolder() + "\\logs\\ScanLog02-01-26_0.log");
    EXPECT_EQ(ScanLogFileName(MakeTime(2026, 1, 2, 23, 59, 59)),
              base::ProgramFolder() + "\\logs\\ScanLog02-01-26_99999.log");
}

// The panel label comes from message 1010 through the message hook, with the passed default used
// for other ids, and the name shown is the language file name with its extension cut off.
TEST_F(SettingsTest, LanguagePanelUsesTheMessageAndTheNameWithoutExtension) {
    wiring::SetGetMessage([](const std::string& id, const std::string& d) { return id == "1010" ? "Sprache:" : d; });
    settings::SaveSetting("Language", "Name", "Deutsch.ini");
    loadFormMainSettings();
    EXPECT_EQ(gb_languageFile, "Deutsch.ini");
    EXPECT_EQ(panel, "Sprache: Deutsch");
    // A stored name with no dot leaves the name after the label empty.
    settings::SaveSetting("Language", "Name", "x");
    loadFormMainSettings();
    EXPECT_EQ(panel, "Sprache: ");
}

// The definitions hook raises error 53, which must pass out of loadFormMainSettings as
// base::RuntimeError carrying that number; FAIL marks a call that returns normally.
TEST_F(SettingsTest, ADefinitionsFailurePassesToTheCallerBeforeTheWriteBack) {
    wiring::SetLoadDefinitions([] { base::Raise(53); });
    try {
        loadFormMainSettings();
        FAIL() << "no error passed on";
    } catch (const base::RuntimeError& e) {
        EXPECT_EQ(e.number(), 53);
    }
    EXPECT_TRUE(gb_markChecked);           // read before the failure
    EXPECT_TRUE(Section("Mark").empty());  // never written back
}

// A root path the registry rejects makes every write fail, yet the error log gets exactly one
// saveFormMainSettings entry, so the save stops at its first failure instead of logging each key.
TEST_F(SettingsTest, SaveFailureIsLoggedOnceAndStops) {
    settings::SetRootOverride("\\refused");  // the registry rejects a leading backslash
    saveFormMainSettings();
    EXPECT_EQ(CountOccurrences(ErrorLogText(), "Method: saveFormMainSettings"), 1);
}

// A store whose application key lives only until the restart takes values in the sections that
// are already there and refuses to create any other: the writes stop at the first new section.
TEST_F(SettingsTest, ASaveThatFailsMidwayHasWrittenTheGuardsAndVersionFirst) {
    // Starts from no application key at all; the empty path in the loop creates the application
    // key itself as volatile, and it must exist before the three sections beneath it.
    core_test::DeleteTree(HKEY_CURRENT_USER, settings::ApplicationKeyPath());
    for (const char* path : {"", "\\SystemGuard", "\\Version", "\\Language"}) {
        base::RegKey k;
        ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, (settings::ApplicationKeyPath() + path).c_str(), 0, nullptr,
                                  REG_OPTION_VOLATILE, KEY_ALL_ACCESS, nullptr, k.put(), nullptr),
                  ERROR_SUCCESS)
            << path;
    }
    gb_languageFile = "English.ini";
    gb_startupGuard = true;
    saveFormMainSettings();
    EXPECT_EQ(CountOccurrences(ErrorLogText(), "Method: saveFormMainSettings"), 1);
    // All seven SystemGuard values (six guards and the home page), all five version keys and the
    // language name were written, so those sections are saved before Mark, the first one the save
    // had to create.
    EXPECT_EQ(Section("SystemGuard").size(), 7u);
    EXPECT_EQ(Section("SystemGuard")["StartupGuard"], "True");
    EXPECT_EQ(Section("Version").size(), 5u);
    EXPECT_EQ(Section("Language")["Name"], "English.ini");
    EXPECT_TRUE(Section("Mark").empty());  // the first write refused: nothing after it
}

// Only checks that RefreshFormControls returns for a window with a child control and for a null
// handle; nothing about the repaint is asserted.
TEST_F(SettingsTest, RefreshFormControlsRepaintsChildrenQuietly) {
    HWND form =
        CreateWindowExA(0, "STATIC", "form", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr, nullptr, nullptr, nullptr);
    ASSERT_TRUE(form);
    // The child is destroyed along with its parent by DestroyWindow.
    CreateWindowExA(0, "BUTTON", "b", WS_CHILD | WS_VISIBLE, 0, 0, 10, 10, form, nullptr, nullptr, nullptr);
    RefreshFormControls(form);
    RefreshFormControls(nullptr);
    DestroyWindow(form);
}

// Saved in one process, loaded in the next.
namespace {
// Sets options away from their first-start defaults across several sections and value types, for
// the parent to save and the child to read back.
void SetNonDefaults() {
    gb_languageFile = "Francais.ini";
    gb_markChecked = false;
    gb_ieDefaultHomePage = "http://home.example/";
    gb_useProxy = true;
    gb_proxServer = "proxy.example";
    gb_proxPort = "8080";
    gb_numberDays = 33;
    gb_advancedScanning = true;
    gb_playSounds = false;
    gb_scheduleType = "Weekly";
    gb_dayName = "2";  // Tuesday
    gb_deleteAfterReboot = false;
    gb_autoRemove = true;
    gb_runStartup = true;  // no Run value: must come back False
}
}  // namespace

// Starts from a first start with no Run value, saves the changed options, then runs the child
// tests in a separate process, so the values can come only from the store and not from this
// process's memory.
TEST_F(SettingsTest, RoundTripAcrossTwoProcesses) {
    run.Remove();
    loadFormMainSettings();
    SetNonDefaults();
    saveFormMainSettings();
    // The scoped environment variables tell the child which store root and program folder to use;
    // RunSelf runs the named test and must return exit code 0.
    core_test::ScopedEnv root(settings::kRootEnv, store.root());
    core_test::ScopedEnv folder(base::kProgramFolderEnv, base::ProgramFolder());
    EXPECT_EQ(testing_support::RunSelf("SettingsChild.LoadsWhatTheParentSaved"), 0);

    // A store nobody wrote gives the defaults in the next process too.
    core_test::ScratchKey empty;
    // A fresh scratch key replaces the root for the second child only, restored when the scope
    // ends.
    core_test::ScopedEnv emptyRoot(settings::kRootEnv, empty.path());
    EXPECT_EQ(testing_support::RunSelf("SettingsChild.LoadsDefaultsFromAnEmptyStore"), 0);
}

// Runs only when started by the round-trip test; without the SettingsTest fixture it installs a
// definitions loader that does nothing and zeroes the options itself before loading.
TEST(SettingsChild, LoadsWhatTheParentSaved) {
    if (!testing_support::IsChildRun()) GTEST_SKIP() << "runs as the child of RoundTripAcrossTwoProcesses";
    wiring::SetLoadDefinitions([] {});
    ZeroAllOptions();
    loadFormMainSettings();
    EXPECT_EQ(gb_languageFile, "Francais.ini");
    EXPECT_FALSE(gb_markChecked);
    EXPECT_EQ(gb_ieDefaultHomePage, "http://home.example/");
    EXPECT_TRUE(gb_useProxy);
    EXPECT_EQ(gb_proxServer, "proxy.example");
    EXPECT_EQ(gb_proxPort, "8080");
    EXPECT_EQ(gb_numberDays, 33);
    EXPECT_TRUE(gb_advancedScanning);
    EXPECT_FALSE(gb_playSounds);
    EXPECT_EQ(gb_scheduleType, "Weekly");
    EXPECT_EQ(gb_dayName, "2");
    EXPECT_FALSE(gb_deleteAfterReboot);
    EXPECT_TRUE(gb_autoRemove);
    // RunStartup was saved as True but reads False, because the Run value is still absent in this
    // process.
    EXPECT_FALSE(gb_runStartup);
    EXPECT_TRUE(gb_startupGuard);  // untouched options keep their defaults
}

// Same setup as the other child, but the store root points at an empty key, so a second process
// must produce exactly the first-start globals and store.
TEST(SettingsChild, LoadsDefaultsFromAnEmptyStore) {
    if (!testing_support::IsChildRun()) GTEST_SKIP() << "runs as the child of RoundTripAcrossTwoProcesses";
    wiring::SetLoadDefinitions([] {});
    ZeroAllOptions();
    loadFormMainSettings();
    ExpectFirstStartGlobals();
    ExpectFirstStartStore();
}

// Statistics and result counters.
class StatisticsTest : public ::testing::Test {
protected:
    // Gives each statistics test a scoped program folder and an empty store; TearDown removes any
    // message hook a test installed.
    ScopedProgramFolder pf;
    core_test::ScopedSettingsRoot store;
    void TearDown() override { wiring::SetGetMessage({}); }
};

// Missing statistics read as "Not Found" or zero, the text replaceable through message 1061, and
// nothing is logged for keys that were never written.
TEST_F(StatisticsTest, EmptyStoreShowsNotFoundAndZeroes) {
    EXPECT_EQ(getLastSystemScanDate(), "Not Found");
    wiring::SetGetMessage([](const std::string& id, const std::string& d) { return id == "1061" ? "Nie" : d; });
    EXPECT_EQ(getLastSystemScanDate(), "Nie");
    EXPECT_EQ(getNumberOfScans(), 0);
    EXPECT_EQ(getNumberOfObjectsRemoved(), 0);
    EXPECT_EQ(ErrorLogText(), "");
}

// The date is stored as abbreviated month, two-digit day and year, then " @ " and the time as
// base::TimeText formats it; each setNumberOfScans call adds one to the count, kept as decimal
// text.
TEST_F(StatisticsTest, ScanStartStoresDateAndCount) {
    const SYSTEMTIME t = MakeTime(2026, 3, 5, 14, 7, 9);
    ScopedClock clock(t);
    setLastSystemScanDate();
    setNumberOfScans();
    setNumberOfScans();
    EXPECT_EQ(getLastSystemScanDate(), "Mar 05, 2026 @ " + base::TimeText(t));
    EXPECT_EQ(getNumberOfScans(), 2);
    EXPECT_EQ(settings::GetSetting("Statistics", "NUMBER OF SCANS"), "2");
}

// The scan count is capped at 32767; an increment past it leaves the stored value unchanged and
// logs one error.
TEST_F(StatisticsTest, ScanCountStopsAt32767WithOneLogEntry) {
    settings::SaveSetting("Statistics", "NUMBER OF SCANS", "32767");
    setNumberOfScans();
    EXPECT_EQ(settings::GetSetting("Statistics", "NUMBER OF SCANS"), "32767");
    EXPECT_EQ(CountOccurrences(ErrorLogText(), "Error Number: 6, Method: setNumberOfScans"), 1);
}

// Reads each bad value twice: the first read logs it and stores "0", so the second read finds a
// valid zero and logs nothing, leaving one entry per key. Text that is no number is logged as a
// type mismatch, while 99999999999 is logged under error 6.
TEST_F(StatisticsTest, StoredTextsThatAreNoNumbersReadAsZeroAndAreLoggedOnce) {
    settings::SaveSetting("Statistics", "NUMBER OF SCANS", "abc");
    settings::SaveSetting("Statistics", "NUMBER OF OBJECTS", "99999999999");
    for (int read = 0; read < 2; ++read) {
        EXPECT_EQ(getNumberOfScans(), 0);
        EXPECT_EQ(getNumberOfObjectsRemoved(), 0);
    }
    const std::string log = ErrorLogText();
    EXPECT_EQ(CountOccurrences(log,
                               "Error Description: Type mismatch, Error Number: 13, "
                               "Key: Statistics\\NUMBER OF SCANS, Method: getNumberOfScans"),
              1)
        << log;
    EXPECT_EQ(CountOccurrences(log,
                               "Error Number: 6, Key: Statistics\\NUMBER OF OBJECTS, Method: "
                               "getNumberOfObjectsRemoved"),
              1)
        << log;
    EXPECT_EQ(settings::GetSetting("Statistics", "NUMBER OF SCANS"), "0");
    EXPECT_EQ(settings::GetSetting("Statistics", "NUMBER OF OBJECTS"), "0");
}

// The count passed by reference is added to the stored total and replaced with the sum: 10 plus 3
// gives 13 both in the store and in n.
TEST_F(StatisticsTest, ObjectsRemovedAddsUpAndLeavesTheSumWithTheCaller) {
    settings::SaveSetting("Statistics", "NUMBER OF OBJECTS", "10");
    long n = 3;
    setNumberOfObjectsRemoved(n);
    EXPECT_EQ(n, 13);
    EXPECT_EQ(getNumberOfObjectsRemoved(), 13);

    // 2147483640 plus 100 exceeds 2147483647, the largest 32-bit signed value, so the store and
    // the caller's variable are left unchanged and one error is logged.
    settings::SaveSetting("Statistics", "NUMBER OF OBJECTS", "2147483640");
    long big = 100;
    setNumberOfObjectsRemoved(big);
    EXPECT_EQ(big, 100);
    EXPECT_EQ(settings::GetSetting("Statistics", "NUMBER OF OBJECTS"), "2147483640");
    EXPECT_EQ(CountOccurrences(ErrorLogText(), "Method: setNumberOfObjectsRemoved"), 1);
}

// Saving, zeroing and loading must restore each counter: 1+2+3+4+5 gives 15, and 2147483647
// survives as the largest 32-bit signed value.
TEST_F(StatisticsTest, ResultCountersRoundTripAndMissingKeysReadZero) {
    gb_totalSpyCookiesRemoved = 1;
    gb_totalSpyFilesRemoved = 2;
    gb_totalSpyFoldersRemoved = 3;
    gb_totalSpyMemProcessRemoved = 4;
    gb_totalSpyRegistryKeysRemoved = 5;
    gb_totalSpywareFound = 2147483647;
    saveResultCounters();
    EXPECT_EQ(settings::GetSetting("Results", "gb_totalSpyRegistryKeysRemoved"), "5");
    gb_totalSpyCookiesRemoved = gb_totalSpyFilesRemoved = gb_totalSpyFoldersRemoved = 0;
    gb_totalSpyMemProcessRemoved = gb_totalSpyRegistryKeysRemoved = gb_totalSpywareFound = 0;
    loadResultCounters();
    EXPECT_EQ(gb_totalSpyCookiesRemoved + gb_totalSpyFilesRemoved + gb_totalSpyFoldersRemoved +
                  gb_totalSpyMemProcessRemoved + gb_totalSpyRegistryKeysRemoved,
              15);
    EXPECT_EQ(gb_totalSpywareFound, 2147483647);

    // With the Results section deleted, every counter loads as zero.
    settings::DeleteSetting("Results");
    loadResultCounters();
    EXPECT_EQ(gb_totalSpyFilesRemoved, 0);
    EXPECT_EQ(gb_totalSpywareFound, 0);
}

// Every number the start reads from the store, damaged: the start goes on with the default in its
// place, says so once in the error log, and stores the default, so the next start reads it silently.
TEST_F(StatisticsTest, ADamagedNumberTheStartReadsIsTakenAsItsDefaultLoggedOnceAndRewritten) {
    // A loader that does nothing, since this fixture installs no hooks and loadFormMainSettings
    // calls one.
    wiring::SetLoadDefinitions([] {});
    // One damaged value: where it lives, what is stored, the method expected to log it, how to
    // read the resulting value, the default it must become and the text the store must hold
    // afterwards.
    struct Row {
        const char *section, *key, *stored, *method;
        std::function<long()> read;  // the value the program runs with after a start
        long want;
        const char* rewritten;
        DWORD type = REG_SZ;  // stored as this type: REG_DWORD holds the number 7, REG_BINARY "7"
    };
    // Builds a reader for a counter global; the inner lambda captures the global by reference, so
    // it sees the value after each start.
    auto counter = [](long& global) { return [&global] { return global; }; };
    // The scan count is widened to long so that every row's reader has the same type.
    auto scans = [] { return long{getNumberOfScans()}; };
    auto objects = [] { return getNumberOfObjectsRemoved(); };
    auto days = [] { return long{gb_numberDays}; };
    // 2147483648 and -2147483649 lie one past each end of the 32-bit signed range, and 40000 is
    // past the 32767 scan cap. Cut to 32 bits, &H1FFFFFFFF would be -1 and &H100000007 would be 7,
    // a valid day count, yet both are rejected; &HFFFFFFFF as a 32-bit value is -1, a negative
    // count.
    const Row rows[] = {
        {"Results", "gb_totalSpyCookiesRemoved", "many", "loadResultCounters", counter(gb_totalSpyCookiesRemoved), 0,
         "0"},
        {"Results", "gb_totalSpyFilesRemoved", "2147483648", "loadResultCounters", counter(gb_totalSpyFilesRemoved), 0,
         "0"},
        {"Results", "gb_totalSpyFoldersRemoved", "1.2.3", "loadResultCounters", counter(gb_totalSpyFoldersRemoved), 0,
         "0"},
        {"Results", "gb_totalSpyMemProcessRemoved", "-2147483649", "loadResultCounters",
         counter(gb_totalSpyMemProcessRemoved), 0, "0"},
        {"Results", "gb_totalSpyRegistryKeysRemoved", "\xd0\x9c\xd0\xbd\xd0\xbe\xd0\xb3\xd0\xbe", "loadResultCounters",
         counter(gb_totalSpyRegistryKeysRemoved), 0, "0"},
        {"Results", "gb_totalSpywareFound", "99999999999999999999", "loadResultCounters", counter(gb_totalSpywareFound),
         0, "0"},
        {"Statistics", "NUMBER OF SCANS", "40000", "getNumberOfScans", scans, 0, "0"},
        {"Statistics", "NUMBER OF OBJECTS", "lots", "getNumberOfObjectsRemoved", objects, 0, "0"},
        {"ScanSections", "NumberDays", "abc", "loadFormMainSettings", days, 10, "10"},
        // Radix numbers past 32 bits overflow rather than wrap to their low bits.
        {"Results", "gb_totalSpyFilesRemoved", "&H123456789", "loadResultCounters", counter(gb_totalSpyFilesRemoved), 0,
         "0"},
        {"Results", "gb_totalSpywareFound", "&H1FFFFFFFF", "loadResultCounters", counter(gb_totalSpywareFound), 0, "0"},
        {"Statistics", "NUMBER OF OBJECTS", "&O77777777777", "getNumberOfObjectsRemoved", objects, 0, "0"},
        {"ScanSections", "NumberDays", "&H100000007", "loadFormMainSettings", days, 10, "10"},
        // A count is never negative, "&HFFFFFFFF" included.
        {"Results", "gb_totalSpyCookiesRemoved", "-1", "loadResultCounters", counter(gb_totalSpyCookiesRemoved), 0,
         "0"},
        {"Statistics", "NUMBER OF SCANS", "-1", "getNumberOfScans", scans, 0, "0"},
        {"Statistics", "NUMBER OF OBJECTS", "&HFFFFFFFF", "getNumberOfObjectsRemoved", objects, 0, "0"},
        // The days setting out of its range, as its log line says.
        {"ScanSections", "NumberDays", "61", "loadFormMainSettings", days, 10, "10"},
        {"ScanSections", "NumberDays", "-3", "loadFormMainSettings", days, 10, "10"},
        // Not text at all.
        {"Results", "gb_totalSpyMemProcessRemoved", "", "loadResultCounters", counter(gb_totalSpyMemProcessRemoved), 0,
         "0", REG_DWORD},
        {"Statistics", "NUMBER OF SCANS", "7", "getNumberOfScans", scans, 0, "0", REG_BINARY},
        {"ScanSections", "NumberDays", "", "loadFormMainSettings", days, 10, "10", REG_DWORD},
    };
    // One program start: settings first, then the result counters.
    auto start = [] {
        loadFormMainSettings();
        loadResultCounters();
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::string(r.section) + "\\" + r.key);
        // Deleting the error log gives each row a fresh log, so the entry counts refer to this row
        // only.
        DeleteFileA(modMain::ErrorLogPath().c_str());
        // A valid 5 in another key proves that a damaged key leaves its neighbours alone; the row
        // for that key itself overwrites it and skips the check.
        settings::SaveSetting("Results", "gb_totalSpyFoldersRemoved", "5");  // a good neighbour stays
        settings::SaveSetting(r.section, r.key, r.stored);
        // The text saved just before makes sure the section exists; the value is then overwritten
        // with raw data of the row's type, damaged because it is not text even where the number it
        // holds would be in range.
        if (r.type != REG_SZ) {
            base::RegKey k;
            ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, (settings::ApplicationKeyPath() + "\\" + r.section).c_str(), 0,
                                    KEY_SET_VALUE, k.put()),
                      ERROR_SUCCESS);
            const DWORD seven = 7;
            ASSERT_EQ(RegSetValueExA(k.get(), r.key, 0, r.type,
                                     r.type == REG_DWORD ? reinterpret_cast<const BYTE*>(&seven)
                                                         : reinterpret_cast<const BYTE*>(r.stored),
                                     r.type == REG_DWORD ? 4 : static_cast<DWORD>(strlen(r.stored))),
                      ERROR_SUCCESS);
        }
        // The start must not throw for any damaged value.
        ASSERT_NO_THROW(start());
        EXPECT_EQ(r.read(), r.want);
        if (std::string(r.key) != "gb_totalSpyFoldersRemoved") {
            EXPECT_EQ(gb_totalSpyFoldersRemoved, 5);
        }
        EXPECT_EQ(settings::GetSetting(r.section, r.key), r.rewritten);
        const std::string log = ErrorLogText();
        {
            // Exactly one error entry in the whole log, naming this key and the method that read
            // it.
            EXPECT_EQ(CountOccurrences(log, "Error Number: "), 1) << log;
            EXPECT_EQ(CountOccurrences(log, std::string("Key: ") + r.section + "\\" + r.key + ", Method: " + r.method),
                      1)
                << log;
        }
        // A second start reads the rewritten default, gives the same value and adds nothing to the
        // log.
        start();
        EXPECT_EQ(r.read(), r.want);
        EXPECT_EQ(ErrorLogText(), log) << "logged once";
    }
}

// The numbers kept as the text they were stored as (the schedule's fields, the proxy port) follow
// the same rule: one out of its range or no number is its default, logged once and rewritten; one
// that is right stays as it was stored, leading zero and all, and nothing is logged.
TEST_F(StatisticsTest, AStoredScheduleFieldOrProxyPortThatIsNoNumberInItsRangeIsItsDefaultLoggedOnceAndRewritten) {
    // A loader that does nothing, since this fixture installs no hooks.
    wiring::SetLoadDefinitions([] {});
    // One stored text per row: want is both the global's text and the stored text after the load,
    // and damaged says whether one log entry is expected.
    struct Row {
        const char *section, *key, *stored;
        const std::string* global;
        const char* want;  // also what the store holds after the start
        bool damaged;
        DWORD type = REG_SZ;
    };
    // The rows show the accepted ranges: hours 0 to 23, minutes 0 to 59, day names 1 to 7 and
    // whole month dates 1 to 31; 4294967296 cut to 32 bits would be 0, a valid hour, yet it is
    // rejected. An empty month date is its default and logs nothing, the port's default is "80", 0
    // and 83853 are rejected, and a port held as a DWORD is damaged.
    const Row rows[] = {
        {"Schedule", "HourValue", "abc", &gb_hourValue, "", true},
        {"Schedule", "HourValue", "24", &gb_hourValue, "", true},
        {"Schedule", "HourValue", "4294967296", &gb_hourValue, "", true},
        {"Schedule", "HourValue", "08", &gb_hourValue, "08", false},
        {"Schedule", "MinuteValue", "60", &gb_minuteValue, "", true},
        {"Schedule", "MinuteValue", "-1", &gb_minuteValue, "", true},
        {"Schedule", "MinuteValue", "05", &gb_minuteValue, "05", false},
        {"Schedule", "DayName", "9", &gb_dayName, "", true},
        {"Schedule", "DayName", "0", &gb_dayName, "", true},
        {"Schedule", "DayName", "7", &gb_dayName, "7", false},
        {"Schedule", "MonthDate", "32", &gb_monthDate, "", true},
        {"Schedule", "MonthDate", "1.5", &gb_monthDate, "", true},
        {"Schedule", "MonthDate", "31", &gb_monthDate, "31", false},
        {"Schedule", "MonthDate", "", &gb_monthDate, "", false},
        {"AutoCheckForUpdate", "ProxPort", "83853", &gb_proxPort, "80", true},
        {"AutoCheckForUpdate", "ProxPort", "abc", &gb_proxPort, "80", true},
        {"AutoCheckForUpdate", "ProxPort", "0", &gb_proxPort, "80", true},
        {"AutoCheckForUpdate", "ProxPort", "8080", &gb_proxPort, "8080", false},
        {"AutoCheckForUpdate", "ProxPort", "", &gb_proxPort, "80", true, REG_DWORD},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::string(r.section) + "\\" + r.key + " = " + r.stored);
        DeleteFileA(modMain::ErrorLogPath().c_str());
        // Deleting the key first keeps a previous row's value from lingering.
        settings::DeleteSetting(r.section, r.key);
        if (r.type == REG_SZ) {
            settings::SaveSetting(r.section, r.key, r.stored);
        } else {
            // Saves a placeholder value only so that the section exists before it is opened with
            // RegOpenKeyExA.
            settings::SaveSetting(r.section, "x", "");  // the section
            base::RegKey k;
            ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, (settings::ApplicationKeyPath() + "\\" + r.section).c_str(), 0,
                                    KEY_SET_VALUE, k.put()),
                      ERROR_SUCCESS);
            const DWORD seven = 7;
            ASSERT_EQ(RegSetValueExA(k.get(), r.key, 0, r.type, reinterpret_cast<const BYTE*>(&seven), 4),
                      ERROR_SUCCESS);
        }
        ASSERT_NO_THROW(loadFormMainSettings());
        // The same text is expected in the global and in the store, so correct values keep their
        // leading zeros instead of being reformatted.
        EXPECT_EQ(*r.global, r.want);
        EXPECT_EQ(settings::GetSetting(r.section, r.key), r.want);
        const std::string log = ErrorLogText();
        EXPECT_EQ(CountOccurrences(log, "Error Number: "), r.damaged ? 1 : 0) << log;
        EXPECT_EQ(
            CountOccurrences(log, std::string("Key: ") + r.section + "\\" + r.key + ", Method: loadFormMainSettings"),
            r.damaged ? 1 : 0)
            << log;
        // A second load reads the rewritten value, gives the same text and adds nothing to the
        // log.
        loadFormMainSettings();
        EXPECT_EQ(*r.global, r.want);
        EXPECT_EQ(ErrorLogText(), log) << "logged once";
    }
}

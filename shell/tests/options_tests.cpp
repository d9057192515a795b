// The options window, the options page's variables and the password dialog, over a scratch
// settings root, a scratch program folder and the real Run key (put back afterwards).
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <functional>
#include <map>
#include <optional>
#include <vector>

#include "base/Launch.h"
#include "base/Modal.h"
#include "base/RuntimeError.h"
#include "base/testing/Testing.h"
#include "components/flash/ShockwaveFlash.h"
#include "core/Globals.h"
#include "core/IniFiles.h"
#include "core/Settings.h"
#include "core/SettingsStore.h"
#include "core/SpecialFolders.h"
#include "core/Wiring.h"
#include "core/modMain.h"
#include "core/tests/CoreTestSupport.h"
#include "definitions/StringCipher.h"
#include "shell/main/frmMain.h"
#include "shell/main/frmMenu.h"
#include "shell/options/OptionTable.h"
#include "shell/options/frmEnterPassword.h"
#include "shell/options/frmMsgBox.h"
#include "shell/options/frmOptions.h"
#include "shell/tests/ContextMenuKeys.h"
#include "shell/tests/EncryptLink.h"
#include "shell/tests/OptionDefaults.h"
#include "shell/tests/RunValue.h"

namespace {

using base::modal::Step;

using shelltest::RunValue;
using shelltest::SetRunValue;

// Fixture over a scratch program folder and settings root. It saves the Run value before the test
// and writes it back afterwards, resets the options to their defaults on both sides of the test,
// and replaces frmOptions.launcher with a recorder. Commands the window would run are therefore
// collected in `launched` instead of being run.
class OptionsWindow : public ::testing::Test {
protected:
    void SetUp() override {
        // Read before the test can write it, so TearDown restores the value as it was, including
        // its absence as nullopt.
        run_ = RunValue();
        CreateDirectoryA((folder / "Skin").c_str(), nullptr);
        const std::string from = testing_support::ProgramDir();
        // Each copy's failure message names the file and the system error code.
        for (const char* f : {"popup.scw", "alerts.scw", "corvane.scw", "Skin\\Corvane.skn"})
            ASSERT_TRUE(CopyFileA((from + "\\" + f).c_str(), (folder / f).c_str(), FALSE))
                << f << " (error " << GetLastError() << ")";
        shelltest::OptionDefaults();
        // The context-menu library and the scan log are placed inside the scratch folder. Later
        // tests check that changing the log folder keeps this file name.
        gb_contextMenuDll = folder / "CorvaneShell.dll";
        gb_scanLogFile = folder / "logs\\ScanLog10-12-26_1.log";
        // Paired with ReleaseEncryption in TearDown.
        modEncryption::LoadEncryption();
        // The recorder captures `this`, so TearDown resets the launcher to empty before the
        // fixture goes away.
        frmOptions.launcher = [this](const std::string& line) { launched.push_back(line); };
        frmMain.Load();
    }
    void TearDown() override {
        // The dialogs and the options window are unloaded before the menu and the main window.
        for (ui::Form* f :
             std::initializer_list<ui::Form*>{&frmOptions, &frmEnterPassword, &frmMsgBox, &frmMenu, &frmMain})
            f->Unload();
        frmOptions.launcher = {};
        modEncryption::ReleaseEncryption();
        SetRunValue(run_);
        shelltest::OptionDefaults();
        // Drops any steps a failed test queued but never used, so they cannot answer a later
        // test's dialog.
        base::modal::ClearScript();
    }
    // The full path wrapped in double quotes, as it appears in the Run value.
    std::string Quoted(const std::string& name) const { return "\"" + (folder / name) + "\""; }
    // The options page's "Password protection" box, ticked or cleared as a user does it (a test's
    // main window is a plain host: the movie is loaded here).
    static void SetPasswordBox(bool on) {
        // Loads the options movie and goes to its Options frame only when the checkbox variable is
        // not shown yet, so a second call keeps the page as it is.
        if (!frmMain.flash.CheckShown("_root.Options_GO_EP")) {
            frmMain.flash.LoadMovie(0, modMain::FullPath_With_Filename("corvane.scw"));
            frmMain.flash.GotoFrame(frmMain::Options);
        }
        ASSERT_TRUE(frmMain.flash.SetCheck("_root.Options_GO_EP", on));
    }

    testing_support::ScopedProgramFolder folder;
    core_test::ScopedSettingsRoot settingsRoot;
    shelltest::ScopedEncryptLink encryptLink;
    // nullopt means no Run value existed before the test.
    std::optional<std::string> run_;
    std::vector<std::string> launched;
};

// A Run value written by hand is removed as soon as the window loads with both start-up options
// off. Each checkbox change then rewrites the value at once, without Proceed.
TEST_F(OptionsWindow, TheRunValueFollowsBothStartUpOptionsWithTheProgramPathQuoted) {
    SetRunValue("written by hand");
    frmOptions.Load();
    EXPECT_EQ(RunValue(), std::nullopt) << "a load with both options off removes the value";
    struct Row {
        int scan, delayed;
        std::optional<std::string> value;
    };
    // The scan option alone gives the first executable's quoted path plus /STARTUP. The delayed
    // option switches to the other executable's path, and both together add /STARTUP to that one.
    // Neither option leaves no value.
    const Row rows[] = {
        {1, 0, Quoted("Corvane.exe") + " /STARTUP"},
        {0, 1, Quoted("Tessiv.exe")},
        {1, 1, Quoted("Tessiv.exe") + " /STARTUP"},
        {0, 0, std::nullopt},
    };
    for (const Row& r : rows) {
        frmOptions.chkScanStartup.SetValue(r.scan);
        frmOptions.chkUseDelayedStartup.SetValue(r.delayed);
        EXPECT_EQ(RunValue(), r.value) << r.scan << r.delayed;
        // Each checkbox sets its global in the same step: a value of 1 is true.
        EXPECT_EQ(gb_runStartup, r.scan == 1);
        EXPECT_EQ(gb_useDelayedStartup, r.delayed == 1);
    }
}

// The start-up pair as the options page saves it: each of the four combinations saved, the
// settings loaded again as at the next start, the page opened again and shown, and the Run value
// each one leaves, also after the reopened window rewrote it.
TEST_F(OptionsWindow, EachStartUpPairSurvivesSaveAndReopenWithItsRunValue) {
    struct Row {
        bool scan, delayed;
        std::optional<std::string> value;
    };
    const Row rows[] = {
        {true, true, Quoted("Tessiv.exe") + " /STARTUP"},
        {false, true, Quoted("Tessiv.exe")},
        {true, false, Quoted("Corvane.exe") + " /STARTUP"},
        {false, false, std::nullopt},
    };
    // The movie's checkbox encoding: "-1" for ticked, "0" for cleared.
    auto text = [](bool b) { return std::string(b ? "-1" : "0"); };
    frmMain.flash.LoadMovie(0, folder / "corvane.scw");
    for (const Row& r : rows) {
        SCOPED_TRACE(std::string("scan ") + text(r.scan) + ", delayed " + text(r.delayed));
        // The command opens the options page; the checkboxes set below are saved by the next
        // click.
        frmMain.flash.InjectCommand("IDC_FS_OPTIONS");
        ASSERT_TRUE(frmMain.flash.SetCheck("_root.Options_SO_SWS", r.scan));
        ASSERT_TRUE(frmMain.flash.SetCheck("_root.Options_SO_UDS", r.delayed));
        ASSERT_TRUE(frmMain.flash.ClickButton("IDC_FS_SAVESETTINGS"));
        EXPECT_EQ(RunValue(), r.value);
        // Stored as the strings "True" and "False", under the section and key named in each call.
        EXPECT_EQ(settings::GetSetting("RunStartup", "RunStartup"), r.scan ? "True" : "False");
        EXPECT_EQ(settings::GetSetting("AutoCheckForUpdate", "UseDelayedStartup"), r.delayed ? "True" : "False");

        // Defaults first, then reloaded from the stored settings, as at the next start. The
        // globals then come only from what Save wrote.
        shelltest::OptionDefaults();
        modMain::loadFormMainSettings();
        EXPECT_EQ(gb_runStartup, r.scan);
        EXPECT_EQ(gb_useDelayedStartup, r.delayed);
        frmMain.flash.InjectCommand("IDC_FS_OPTIONS");
        EXPECT_EQ(frmMain.flash.GetVariable("_root.Options_SO_SWS"), text(r.scan));
        EXPECT_EQ(frmMain.flash.GetVariable("_root.Options_SO_UDS"), text(r.delayed));
        EXPECT_EQ(frmOptions.chkScanStartup.Value(), r.scan ? 1 : 0);
        EXPECT_EQ(frmOptions.chkUseDelayedStartup.Value(), r.delayed ? 1 : 0);
        // Opening the page again rewrites the Run value; it must be the same as after the save.
        EXPECT_EQ(RunValue(), r.value) << "the reopened window rewrote the value";
        // Unloaded so that the next row's command loads the window afresh.
        frmOptions.Unload();
    }
}

// Leaving the options (the save command unloads the window) puts the home panel and the movie's
// home page back.
TEST_F(OptionsWindow, UnloadingPutsTheHomePanelBack) {
    // The options command loads frmOptions and moves the main movie to its Options frame.
    frmMain.flash.LoadMovie(0, folder / "corvane.scw");
    frmMain.flash.InjectCommand("IDC_FS_OPTIONS");
    ASSERT_TRUE(frmOptions.Loaded());
    ASSERT_EQ(frmMain.flash.CurrentFrame(), frmMain::Options);
    frmOptions.Unload();
    // Unloading returns the movie to the Home frame and loads the menu window.
    EXPECT_EQ(frmMain.flash.CurrentFrame(), frmMain::Home);
    EXPECT_TRUE(frmMenu.Loaded());
}

TEST_F(OptionsWindow, LoadingShowsTheGlobalsAndLeavesTheContextMenuAlone) {
    gb_osName = "Windows XP";  // elsewhere the restore-folder box clears itself again
    gb_scanRestoreFolder = false;
    gb_useSplash = false;
    gb_numberDays = 25;
    gb_backupPath = folder / "BackUp";
    frmOptions.Load();
    // Boxes the test's globals leave at their defaults still show those defaults on load.
    EXPECT_EQ(frmOptions.ChkMarkRef.Value(), 1);
    EXPECT_EQ(frmOptions.ChkAutoRemove.Value(), 0);
    EXPECT_EQ(frmOptions.chkScanRestor.Value(), 1) << "inverted: the box means do not scan";
    EXPECT_EQ(frmOptions.chkSplashScreen.Value(), 1) << "inverted: the box disables the splash";
    EXPECT_EQ(frmOptions.chkContextMenu.Value(), 1);
    EXPECT_EQ(frmOptions.txtDays.Text(), "25");
    EXPECT_FALSE(frmOptions.txtDays.Enabled()) << "the age field follows its box";
    EXPECT_FALSE(frmOptions.txtProxServer.Enabled());
    // The log field shows only the folder of gb_scanLogFile, without the file name.
    EXPECT_EQ(frmOptions.txtLogfiles.Text(), folder / "logs");
    EXPECT_EQ(frmOptions.txtBackup.Text(), folder / "BackUp");
    // Loading the page must run no command, so the launcher records nothing.
    EXPECT_EQ(launched, std::vector<std::string>{}) << "opening the page ran regsvr32";
}

// The context-menu registration as the class key and both handler keys show it.
std::string ContextMenuKeysText() {
    std::string text;
    for (const char* k : shelltest::kContextMenuKeys) {
        // Declared inside the loop, so both the buffer and its size start fresh for each key.
        char data[MAX_PATH * 2] = {};
        DWORD size = sizeof data;
        text += std::string(k) + "=" +
                (RegGetValueA(HKEY_CLASSES_ROOT, k, nullptr, RRF_RT_REG_SZ, nullptr, data, &size) == ERROR_SUCCESS
                     ? data
                     : "<missing>") +
                "\n";
    }
    return text;
}

// Opening the page changes nothing of the registration, and Save acts only when the box changed.
// Another installation's registration stays through every step; this folder's library is
// registered and unregistered for real once the other is gone.
TEST_F(OptionsWindow, TheContextMenuFollowsOnlyASavedChangeAndLeavesAnotherCopysRegistration) {
    // This launcher also runs each command, waiting up to 60000 ms, so the registration changes
    // for real.
    frmOptions.launcher = [this](const std::string& line) {
        launched.push_back(line);
        base::RunAndWait(line, 60000);
    };
    // The keys are cleared first, so that only the other copy's registration exists.
    for (const char* k : shelltest::kContextMenuKeys) RegDeleteTreeA(HKEY_CLASSES_ROOT, k);
    testing_support::TempFolder otherFolder;
    const std::string other = otherFolder / "cm.dll";
    ASSERT_TRUE(CopyFileA((testing_support::ProgramDir() + "\\cm.dll").c_str(), other.c_str(), FALSE));
    // regsvr32 with /s registers the other copy silently; exit code 0 is success.
    ASSERT_EQ(base::RunAndWait("regsvr32.exe /s \"" + other + "\"", 60000), 0);
    ASSERT_TRUE(shelltest::ContextMenuRegistered(true, other));
    // A snapshot of the other copy's keys that every step below must leave unchanged.
    const std::string others = ContextMenuKeysText();
    // This program's library is the one in the program directory, not the other copy.
    gb_contextMenuDll = testing_support::ProgramDir() + "\\cm.dll";
    frmMain.flash.LoadMovie(0, folder / "corvane.scw");
    // Opens the page, sets the context-menu box and saves.
    auto save = [](bool on) {
        frmMain.flash.InjectCommand("IDC_FS_OPTIONS");
        ASSERT_TRUE(frmMain.flash.SetCheck("_root.Options_GO_AM", on));
        ASSERT_TRUE(frmMain.flash.ClickButton("IDC_FS_SAVESETTINGS"));
    };
    const struct {
        const char* step;
        std::function<void()> run;
    } steps[] = {{"the page opened with the option on", [] { frmMain.flash.InjectCommand("IDC_FS_OPTIONS"); }},
                 {"saved unchanged", [&] { save(true); }},
                 {"saved cleared", [&] { save(false); }},
                 {"the page opened with the option off", [] { frmMain.flash.InjectCommand("IDC_FS_OPTIONS"); }},
                 {"saved ticked", [&] { save(true); }}};
    for (const auto& step : steps) {
        step.run();
        EXPECT_EQ(ContextMenuKeysText(), others) << step.step;
        EXPECT_EQ(launched, std::vector<std::string>{}) << step.step;
    }

    // Without the other copy: ticked and saved registers this folder's library, cleared unregisters it.
    ASSERT_EQ(base::RunAndWait("regsvr32.exe /s /u \"" + other + "\"", 60000), 0);
    ASSERT_TRUE(shelltest::ContextMenuRegistered(false));
    // Clearing an option that registers nothing runs no command. The next save(true) runs the
    // single registration line checked below.
    save(false);
    save(true);
    EXPECT_EQ(launched, std::vector<std::string>{"regsvr32.exe /s \"" + gb_contextMenuDll + "\""});
    EXPECT_TRUE(shelltest::ContextMenuRegistered(true, gb_contextMenuDll)) << shelltest::ContextMenuServer();
    // The second launched command, the unregistration, has to remove every key.
    save(false);
    EXPECT_EQ(launched.size(), 2u);
    EXPECT_TRUE(shelltest::ContextMenuRegistered(false)) << "regsvr32 /s /u left keys behind";
    // The cleared box also clears the global.
    EXPECT_FALSE(gb_contextMenu);
}

// A library registered by a path longer than any fixed buffer (a program folder deep down, or
// named in letters of three bytes in the UTF-8 code page) is still known as the program's own:
// clearing the option unregisters it.
TEST(ContextMenuOption, ALibraryRegisteredByALongPathIsKnown) {
    // The class key that ContextMenuCommandToMatch reads, with the library's path stored under
    // InprocServer32.
    const std::string clsid = "CLSID\\{5ABC51FF-E188-41E2-ACEA-3566352EB780}";
    HKEY probe = nullptr;
    // The class must not be registered yet, since the test deletes the whole key again further
    // down.
    ASSERT_NE(RegOpenKeyExA(HKEY_CLASSES_ROOT, clsid.c_str(), 0, KEY_READ, &probe), ERROR_SUCCESS)
        << "the class is registered already";
    std::string dll = "C:\\";
    while (dll.size() < 700) dll += "a folder of a program installed far down\\";
    dll += "cm.dll";
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CLASSES_ROOT, (clsid + "\\InprocServer32").c_str(), 0, nullptr, 0, KEY_SET_VALUE,
                              nullptr, &key, nullptr),
              ERROR_SUCCESS);
    // The size includes the terminating null, as REG_SZ data requires.
    RegSetValueExA(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(dll.c_str()),
                   static_cast<DWORD>(dll.size() + 1));
    RegCloseKey(key);
    // The match is computed while the key exists. The key is deleted before the check, so a failed
    // expectation leaves nothing registered.
    const std::string command = optionTable::ContextMenuCommandToMatch(false, dll);
    RegDeleteTreeA(HKEY_CLASSES_ROOT, clsid.c_str());
    // Equal to the plain command for this path, so the long registered path is recognized as the
    // program's own.
    EXPECT_EQ(command, optionTable::ContextMenuCommand(false, dll));
}

// The days field's arrows (and the arrow keys in the field) step its number within 1 to 60, and
// Proceed takes what they left.
TEST_F(OptionsWindow, TheDaysArrowsStepTheBackupAgeWithinItsRange) {
    // The age box is on, so the arrows are enabled when the window loads.
    gb_delBckAfterDys = true;
    struct Step {
        const char* start;
        WORD key;
        int presses;
        const char* shown;
    };
    // 10 up once gives 11 and down twice gives 8. 59 up three times stops at 60, and 2 down four
    // times stops at 1.
    for (const Step& s : {Step{"10", VK_UP, 1, "11"}, Step{"10", VK_DOWN, 2, "8"}, Step{"59", VK_UP, 3, "60"},
                          Step{"2", VK_DOWN, 4, "1"}}) {
        frmOptions.Load();
        EXPECT_TRUE(frmOptions.udDays.Enabled()) << "the arrows follow the age box";
        frmOptions.txtDays.SetText(s.start);
        for (int i = 0; i < s.presses; ++i) {
            // One key press is a down and an up message sent to the field.
            SendMessageA(frmOptions.txtDays.hWnd(), WM_KEYDOWN, s.key, 0);
            SendMessageA(frmOptions.txtDays.hWnd(), WM_KEYUP, s.key, 0);
        }
        EXPECT_EQ(frmOptions.txtDays.Text(), s.shown) << s.start << " " << s.presses;
        // Each case loads the window again, so its start text is the only state carried in.
        frmOptions.Unload();
    }
    frmOptions.Load();
    // Clearing the delete-after box disables the arrows together with the field.
    frmOptions.chkDelBckupAfter.SetValue(0);
    EXPECT_FALSE(frmOptions.udDays.Enabled());
}

TEST_F(OptionsWindow, ClickActionsChangeTheirGlobalsAtOnce) {
    frmOptions.Load();
    struct Row {
        ui::CheckBox* box;
        bool* global;
        bool whenChecked;
    };
    // Each box sets its global at once. The splash box is inverted: ticked turns the splash off.
    const Row rows[] = {
        {&frmOptions.chkShowPopups, &gb_showPopup, true},      {&frmOptions.chkRemWinPos, &gb_rememWinPos, true},
        {&frmOptions.chkUseGridLines, &gb_useGridlines, true}, {&frmOptions.chkSnapToDesktop, &gb_snapWinBorder, true},
        {&frmOptions.chkSplashScreen, &gb_useSplash, false},   {&frmOptions.chkUseProxy, &gb_useProxy, true},
    };
    for (const Row& r : rows) {
        r.box->SetValue(1);
        EXPECT_EQ(*r.global, r.whenChecked) << r.box->Name();
        r.box->SetValue(0);
        EXPECT_EQ(*r.global, !r.whenChecked) << r.box->Name();
    }
    // On these two systems a ticked restore-folder box clears itself at once, and the scan of the
    // restore folder stays on.
    for (const char* os : {"Windows 2000", "Windows 98"}) {
        gb_osName = os;
        frmOptions.chkScanRestor.SetValue(1);
        EXPECT_EQ(frmOptions.chkScanRestor.Value(), 0) << os;
        EXPECT_TRUE(gb_scanRestoreFolder) << os;
    }
    gb_osName = "Windows XP";
    // On XP the tick stays and turns the restore-folder scan off, the box's inverted meaning.
    frmOptions.chkScanRestor.SetValue(1);
    EXPECT_EQ(frmOptions.chkScanRestor.Value(), 1);
    EXPECT_FALSE(gb_scanRestoreFolder);
}

TEST_F(OptionsWindow, AProxyPortThatIsNoPositiveNumberBecomes80) {
    frmOptions.Load();
    // Zero, a negative number, letters or nothing become 80; a positive number such as 8080 stays.
    const std::pair<const char*, const char*> rows[] = {
        {"0", "80"}, {"-5", "80"}, {"abc", "80"}, {"", "80"}, {"8080", "8080"}};
    for (const auto& [typed, shown] : rows) {
        frmOptions.txtProxPort.SetText(typed);
        // The correction is already shown right after the text is set, before Proceed.
        EXPECT_EQ(frmOptions.txtProxPort.Text(), shown) << typed;
    }
}

TEST_F(OptionsWindow, ProceedCopiesTheControlsIntoTheGlobalsAndStoresThem) {
    frmOptions.Load();
    frmOptions.chkDelBckupAfter.SetValue(1);
    frmOptions.txtDays.SetText("33");
    frmOptions.ChkAutoRemove.SetValue(1);
    frmOptions.chkUseProxy.SetValue(1);
    frmOptions.txtProxServer.SetText("proxy.example");
    frmOptions.txtProxPort.SetText("3128");
    frmOptions.txtLogfiles.SetText("C:\\Logs");
    // Proceed copies the controls into the globals, stores them and unloads the window.
    frmOptions.CmdProceed_Click();
    EXPECT_FALSE(frmOptions.Loaded()) << "Proceed unloads the window";
    EXPECT_TRUE(gb_delBckAfterDys);
    EXPECT_EQ(gb_numberDays, 33);
    EXPECT_TRUE(gb_autoRemove);
    EXPECT_EQ(gb_proxServer, "proxy.example");
    EXPECT_EQ(gb_proxPort, "3128");
    // Only the folder changes: C:\Logs plus the existing file name ScanLog10-12-26_1.log.
    EXPECT_EQ(gb_scanLogFile, "C:\\Logs\\ScanLog10-12-26_1.log") << "the file name stays";
    // The default "?" tells a missing setting apart from a stored one.
    EXPECT_EQ(settings::GetSetting("AutoRemove", "AutoRemove", "?"), "True");
    EXPECT_EQ(settings::GetSetting("ScanSections", "NumberDays", "?"), "33");
}

TEST(OptionVariables, DefaultsCrossAsTheirEncodingsAndReadBackAllOrNothing) {
    shelltest::OptionDefaults();
    std::map<std::string, std::string> movie;
    // Writes one movie variable per table entry. The options use different encodings: "1",
    // "false", "0" and "-1" all appear among the defaults.
    optionTable::SetOptionsToFlash([&](const std::string& n, const std::string& v) { movie[n] = v; });
    EXPECT_EQ(movie.size(), optionTable::OptionVars().size());
    EXPECT_EQ(movie["_root.Options_GO_SA"], "1");
    EXPECT_EQ(movie["_root.Options_GO_EP"], "false");
    EXPECT_EQ(movie["_root.Options_IO_DSS"], "0");
    EXPECT_EQ(movie["_root.Options_GO_AM"], "-1");
    EXPECT_EQ(movie["_root.DaysOld"], "10");

    // Reads every table variable back; the returned field name is ignored here.
    auto read = [&] { optionTable::GetOptionsFromFlash([&](const std::string& n) { return movie[n]; }); };
    movie["_root.Options_SO_SWS"] = "true";
    movie["_root.Options_GO_SA"] = "0";
    movie["_root.Options_IO_DSS"] = "-1";
    movie["_root.DaysOld"] = "100";
    movie["_root.LiveUpdate_Server"] = "proxy";
    movie["_root.LiveUpdate_Port"] = "65535";
    read();
    EXPECT_TRUE(gb_runStartup);
    EXPECT_FALSE(gb_markChecked);
    EXPECT_FALSE(gb_useSplash);
    // 100 is taken as typed; the range is not applied at this point.
    EXPECT_EQ(gb_numberDays, 100) << "the range is applied at the next load of the settings";
    EXPECT_EQ(gb_proxServer, "proxy");
    // The page's proxy port: nothing typed is port 80, a port is itself, anything else is the
    // user's to mend (the field named, nothing changed), so a download never meets a port that is
    // no number.
    for (const auto& [typed, kept] :
         {std::pair<const char*, const char*>{"", "80"}, {" 3128 ", "3128"}, {"65535", "65535"}}) {
        movie["_root.LiveUpdate_Port"] = typed;
        EXPECT_EQ(optionTable::GetOptionsFromFlash([&](const std::string& n) { return movie[n]; }), "") << typed;
        EXPECT_EQ(gb_proxPort, kept) << typed;
    }
    // A port that is no whole number from 1 to 65535 returns "Port". The port and the server typed
    // with it both keep their previous values, 65535 and proxy.
    for (const char* typed : {"abc", "0", "-5", "80a", "65536", "99999999999"}) {
        movie["_root.LiveUpdate_Port"] = typed;
        movie["_root.LiveUpdate_Server"] = "other";
        EXPECT_EQ(optionTable::GetOptionsFromFlash([&](const std::string& n) { return movie[n]; }), "Port") << typed;
        EXPECT_EQ(gb_proxPort, "65535") << typed;
        EXPECT_EQ(gb_proxServer, "proxy") << typed;
    }
    EXPECT_EQ(optionTable::NotSavedText("Port"),
              "The options were not saved: \"Port\" needs a whole number from 1 to 65535.");
    // The server is put back, so the next reads can apply it again.
    movie["_root.LiveUpdate_Server"] = "proxy";

    // A value the conversion refuses changes no global at all, neither before it nor after it.
    movie["_root.Options_GO_AM"] = "0";
    movie["_root.Options_SO_SWS"] = "0";
    // An empty or non-boolean value in SO_SK throws RuntimeError number 13, and not one global
    // changes, before or after it in the table.
    for (const char* bad : {"", "yes"}) {
        movie["_root.Options_SO_SK"] = bad;
        try {
            read();
            ADD_FAILURE() << "no error for \"" << bad << "\"";
        } catch (const base::RuntimeError& e) {
            EXPECT_EQ(e.number(), 13);
        }
        EXPECT_TRUE(gb_contextMenu) << "a variable before the bad one was applied";
        EXPECT_TRUE(gb_runStartup) << "a variable after the bad one was applied";
    }
    // A valid value again, so that the next read fails only on the days field.
    movie["_root.Options_SO_SK"] = "1";
    // A typed number that does not convert is named by its words on the page, and changes nothing.
    movie["_root.DaysOld"] = "abc";
    // An unconvertible days value returns the field's label from the page instead of a variable
    // name.
    EXPECT_EQ(optionTable::GetOptionsFromFlash([&](const std::string& n) { return movie[n]; }),
              "Delete backups older than ... days");
    EXPECT_TRUE(gb_contextMenu);
    // Resets the globals this fixture-less test changed.
    shelltest::OptionDefaults();
}

// The test prefix has one fixed drive, its own C: (the source tree is a network drive, and no
// drive reaches the host's root): the page offers C: alone.
TEST(OptionVariables, FixedDrivesAreListedWithTheirLabels) {
    // The drive count and the names, each name followed by "|".
    const auto drives = optionTable::ListFixedDrives();
    char label[MAX_PATH + 1] = {};
    // The label of C:, as the list has to show it.
    ASSERT_TRUE(GetVolumeInformationA("C:\\", label, sizeof label, nullptr, nullptr, nullptr, nullptr, 0));
    EXPECT_EQ(drives.count, 1);
    EXPECT_EQ(drives.names, "C:\\" + std::string(label) + "|");
}

// ---- The password

TEST_F(OptionsWindow, SwitchingThePasswordOnStoresItEnciphered) {
    // Ticking the box and calling showPassWindow opens the new-password page, where both fields
    // are typed. The stored setting has to differ from the typed text and decrypt back to it.
    frmOptions.Load();
    SetPasswordBox(true);
    base::modal::Expect("frmEnterPassword", [](const Step&) -> long {
        EXPECT_TRUE(frmEnterPassword.flash.TypeText("_root.password_txt.text", "Secret1"));
        EXPECT_TRUE(frmEnterPassword.flash.TypeText("_root.confirm_txt.text", "Secret1"));
        return 1;
    });
    frmOptions.showPassWindow();
    EXPECT_TRUE(gb_enablePassword);
    EXPECT_EQ(frmOptions.chkEnablePassword.Value(), 1);
    // The default "" is returned when no password is stored.
    std::string stored = settings::GetSetting("ScanSections", "Password", "");
    EXPECT_NE(stored, "Secret1") << "stored in the clear";
    EXPECT_EQ(modEncryption::Decrypt(stored), "Secret1");

    // On already: the change-password command opens nothing.
    frmOptions.showPassWindow();
    EXPECT_EQ(base::modal::Pending(), 0u);
}

// A stale password is stored first, so the check below shows that cancelling empties it.
TEST_F(OptionsWindow, CancellingTheNewPasswordLeavesProtectionOff) {
    settings::SaveSetting("ScanSections", "Password", "stale");
    frmOptions.Load();
    SetPasswordBox(true);
    base::modal::Expect("frmEnterPassword", 2);
    frmOptions.showPassWindow();
    EXPECT_FALSE(gb_enablePassword);
    EXPECT_EQ(frmMain.flash.GetVariable("_root.Options_GO_EP"), "false");
    EXPECT_EQ(frmOptions.chkEnablePassword.Value(), 0);
    // "" against the default "?" shows the setting exists but was emptied.
    EXPECT_EQ(settings::GetSetting("ScanSections", "Password", "?"), "");
}

TEST_F(OptionsWindow, TurningThePasswordOffAsksForItFirst) {
    gb_enablePassword = true;
    settings::SaveSetting("ScanSections", "Password", modEncryption::Encrypte("Secret1"));
    SetPasswordBox(true);
    // The stored password and a ticked box are in place before the load, which must ask nothing.
    frmOptions.Load();
    EXPECT_EQ(base::modal::Seen().size(), 0u) << "loading with the password on asks nothing";
    SetPasswordBox(false);
    // The entry is cleared so that a value from before cannot pass the check.
    wiring::PasswordEntry().clear();
    base::modal::Expect("frmEnterPassword", [](const Step&) -> long {
        wiring::PasswordEntry() = "wrong";
        return 1;
    });
    // With the default decrypt hook, "wrong" does not match and protection stays on with its
    // password stored.
    frmOptions.showPassWindow();
    EXPECT_TRUE(gb_enablePassword) << "a wrong password turned protection off";
    EXPECT_EQ(frmMain.flash.GetVariable("_root.Options_GO_EP"), "true");
    EXPECT_NE(settings::GetSetting("ScanSections", "Password", ""), "");

    // The decrypt hook turns the stored text into plain text on a local copy and reports success
    // only when the result is not empty.
    wiring::SetDecrypt([](const std::string& s, std::string& plain) {
        std::string hex = s;
        plain = modEncryption::Decrypt(hex);
        return !plain.empty();
    });
    SetPasswordBox(false);
    base::modal::Expect("frmEnterPassword", [](const Step&) -> long {
        wiring::PasswordEntry() = "Secret1";
        return 1;
    });
    frmOptions.showPassWindow();
    // The hook is reset so later tests get the default decryption.
    wiring::SetDecrypt({});
    EXPECT_FALSE(gb_enablePassword);
    EXPECT_EQ(settings::GetSetting("ScanSections", "Password", "?"), "");
}

// "Password..." with protection on: the password in force is asked, then the new one replaces it;
// a wrong one opens nothing and Cancel on the new page keeps the one in force.
TEST_F(OptionsWindow, PasswordWithProtectionOnChangesItAfterTheOneInForce) {
    gb_enablePassword = true;
    // Stores Secret1 enciphered, as the options page would.
    ASSERT_TRUE(modMain::StorePassword("Secret1"));
    SetPasswordBox(true);
    frmOptions.Load();
    wiring::SetDecrypt([](const std::string& s, std::string& plain) {
        std::string hex = s;
        plain = modEncryption::Decrypt(hex);
        return !plain.empty();
    });
    // Queues an enter-password step that puts `typed` into the shared password entry.
    auto inForce = [](const char* typed) {
        base::modal::Expect("frmEnterPassword", [typed](const Step&) -> long {
            wiring::PasswordEntry() = typed;
            return 1;
        });
    };
    auto stored = [] {
        std::string hex = settings::GetSetting("ScanSections", "Password", "");
        return modEncryption::Decrypt(hex);
    };

    // Cleared so that the change-password command has to ask for the password in force.
    gb_passwordAccepted = false;
    inForce("wrong");
    // A wrong password in force opens no new-password page, and the stored password stays Secret1.
    frmMain.flash_FSCommand("IDC_FS_CHANGEPASSWORD", "");
    EXPECT_EQ(base::modal::Pending(), 0u);
    EXPECT_EQ(stored(), "Secret1");

    inForce("Secret1");
    bool newPage = false;
    // Queued after the enter-password step, so it answers the page that opens once Secret1 is
    // accepted.
    base::modal::Expect("frmEnterPassword", [&](const Step&) -> long {
        newPage = true;
        EXPECT_TRUE(frmEnterPassword.flash.TypeText("_root.password_txt.text", "Newer2"));
        EXPECT_TRUE(frmEnterPassword.flash.TypeText("_root.confirm_txt.text", "Newer2"));
        return 1;
    });
    frmMain.flash_FSCommand("IDC_FS_CHANGEPASSWORD", "");
    // Drops any step left over, so it cannot answer the next command's dialog.
    base::modal::ClearScript();
    EXPECT_TRUE(newPage) << "\"Password...\" opened no new-password page while protection is on";
    EXPECT_EQ(stored(), "Newer2");
    EXPECT_TRUE(gb_enablePassword);

    base::modal::Expect("frmEnterPassword", 2);  // the new page cancelled
    frmMain.flash_FSCommand("IDC_FS_CHANGEPASSWORD", "");
    base::modal::ClearScript();
    EXPECT_TRUE(gb_enablePassword) << "Cancel turned protection off";
    EXPECT_EQ(stored(), "Newer2");
    // The movie's box value is parsed; a missing or unparsable value counts as cleared.
    EXPECT_TRUE(movie::CheckBoxValue(frmMain.flash.GetVariable("_root.Options_GO_EP")).value_or(false));
    wiring::SetDecrypt({});
}

TEST_F(OptionsWindow, TheNewPasswordPageWantsTwoEqualEntries) {
    std::vector<std::string> boxes;
    base::modal::Expect("frmEnterPassword", [&](const Step&) -> long {
        // Frame 3 is the new-password page.
        EXPECT_EQ(frmEnterPassword.flash.CurrentFrame(), 3);
        base::modal::Expect("frmMsgBox", [&](const Step& s) -> long {
            boxes.push_back(s.text);
            return 1;
        });
        // Two entries differing only in letter case count as a mismatch: one box, the dialog stays
        // up and both fields are emptied.
        EXPECT_TRUE(frmEnterPassword.flash.TypeText("_root.password_txt.text", "Secret"));
        EXPECT_TRUE(frmEnterPassword.flash.TypeText("_root.confirm_txt.text", "secret"));
        EXPECT_TRUE(frmEnterPassword.flash.ClickButton("IDC_FS_SAVEPASSWORD"));
        EXPECT_TRUE(frmEnterPassword.Visible()) << "a mismatch closed the dialog";
        EXPECT_EQ(frmEnterPassword.txtPassword.Text(), "");
        EXPECT_EQ(frmEnterPassword.txtValidatePassword.Text(), "");
        EXPECT_TRUE(frmEnterPassword.flash.TypeText("_root.confirm_txt.text", "Secret"));
        return 1;
    });
    // The password is taken from the entries as they stand when the step returns 1.
    EXPECT_EQ(frmEnterPassword.newPassword(&frmMain), "Secret");
    EXPECT_EQ(boxes, std::vector<std::string>{"Passwords do not match."});
    EXPECT_FALSE(frmEnterPassword.Visible());

    base::modal::Expect("frmEnterPassword", [](const Step&) -> long {
        EXPECT_TRUE(frmEnterPassword.flash.TypeText("_root.password_txt.text", "typed"));
        EXPECT_TRUE(frmEnterPassword.flash.TypeText("_root.confirm_txt.text", "typed"));
        // A lower-case close command closes the page, and newPassword returns "" even though both
        // fields were typed.
        frmEnterPassword.flash.InjectCommand("idc_fs_close");
        return 0;
    });
    EXPECT_EQ(frmEnterPassword.newPassword(&frmMain), "") << "closing is no answer";
}

// A box on the new-password page takes the keyboard; once it is answered, the first field has it
// again, so typing at once goes there.
TEST_F(OptionsWindow, AfterABoxTheFirstPasswordFieldHasTheKeyboardAgain) {
    struct Case {
        const char *first, *second, *box;
    };
    // Empty fields and a mismatch each show their own box; after either one the keyboard goes back
    // to the first field.
    for (const Case& c :
         {Case{"", "", "Type the password in both fields."}, Case{"Secret", "secret", "Passwords do not match."}}) {
        SCOPED_TRACE(c.box);
        base::modal::Expect("frmEnterPassword", [&](const Step&) -> long {
            base::modal::Expect("frmMsgBox", [&](const Step& s) -> long {
                EXPECT_EQ(s.text, c.box);
                // Focus is taken away, as the box would take it, before the dialog puts it back.
                SetFocus(nullptr);  // the box had the keyboard
                return 1;
            });
            EXPECT_TRUE(frmEnterPassword.flash.TypeText("_root.password_txt.text", c.first));
            EXPECT_TRUE(frmEnterPassword.flash.TypeText("_root.confirm_txt.text", c.second));
            EXPECT_TRUE(frmEnterPassword.flash.ClickButton("IDC_FS_SAVEPASSWORD"));
            EXPECT_TRUE(frmEnterPassword.Visible());
            // The first password field's own window must have the focus once the box has returned.
            EXPECT_EQ(GetFocus(), frmEnterPassword.flash.FieldWindow("_root.password_txt.text"));
            frmEnterPassword.flash.InjectCommand("IDC_FS_CLOSE");
            return 0;
        });
        // Closed without Save, so no password is returned, and no queued step is left over.
        EXPECT_EQ(frmEnterPassword.newPassword(&frmMain), "");
        EXPECT_EQ(base::modal::Pending(), 0u);
    }
}

TEST_F(OptionsWindow, TheEnterPasswordPageReturnsWhatWasTyped) {
    base::modal::Expect("frmEnterPassword", [](const Step&) -> long {
        // Frame 4 is the enter-password page; its one field is returned exactly as typed, trailing
        // space included.
        EXPECT_EQ(frmEnterPassword.flash.CurrentFrame(), 4);
        EXPECT_TRUE(frmEnterPassword.flash.TypeText("_root.okpassword.text", "As Typed "));
        return 1;
    });
    EXPECT_EQ(frmEnterPassword.checkPasword(&frmMain), "As Typed ");
    base::modal::Expect("frmEnterPassword", [](const Step&) -> long {
        // An unknown command is shown in a "MsgBox" step with the command as its text, and the
        // page stays open.
        base::modal::Expect("MsgBox", [](const Step& s) -> long {
            EXPECT_EQ(s.text, "IDC_FS_FOO");
            return 1;
        });
        frmEnterPassword.flash.InjectCommand("IDC_FS_FOO");
        EXPECT_TRUE(frmEnterPassword.Visible());
        return 2;
    });
    // The step's 2 means no answer, so checkPasword returns "".
    EXPECT_EQ(frmEnterPassword.checkPasword(&frmMain), "");
}

TEST_F(OptionsWindow, ThePasswordCheckGoesThroughTheRealDialog) {
    // What app::InstallLinks installs: the shell's check shows this dialog.
    gb_enablePassword = true;
    settings::SaveSetting("ScanSections", "Password", modEncryption::Encrypte("Secret1"));
    wiring::SetDecrypt([](const std::string& s, std::string& plain) {
        std::string hex = s;
        plain = modEncryption::Decrypt(hex);
        return !plain.empty();
    });
    // The shell's password check shows the real dialog and puts the typed text into the shared
    // entry.
    wiring::SetShowPasswordDialog([] { wiring::PasswordEntry() = frmEnterPassword.checkPasword(&frmMain); });
    for (const auto& [typed, accepted] :
         {std::pair<std::string, bool>{"secret1", false}, {"", false}, {"Secret1", true}}) {
        gb_passwordAccepted = false;
        // The outer step stands for the check's own dialog. It runs the hook, whose checkPasword
        // shows the second step's page, and answers 2 when nothing was typed.
        base::modal::Expect("frmEnterPassword", [](const Step&) -> long {
            wiring::ShowPasswordDialog();
            return wiring::PasswordEntry().empty() ? 2 : 1;
        });
        // The typed text is copied into the lambda as t, so the step does not refer to the loop
        // variable.
        base::modal::Expect("frmEnterPassword", [t = typed](const Step&) -> long {
            EXPECT_TRUE(frmEnterPassword.flash.TypeText("_root.okpassword.text", t));
            return t.empty() ? 2 : 1;
        });
        EXPECT_EQ(modMain::checkStartupPassword(), accepted) << typed;
    }
    wiring::SetShowPasswordDialog({});
    wiring::SetDecrypt({});
}

// ---- The password through the options page's own controls

// A control of a movie's face by its class and caption ("" any), as a person finds it.
std::vector<HWND> FaceControls(const movie::ShockwaveFlash& flash, const char* cls, const char* caption = nullptr) {
    std::vector<HWND> found;
    for (HWND h = FindWindowExA(flash.hWnd(), nullptr, cls, caption); h;
         h = FindWindowExA(flash.hWnd(), h, cls, caption))
        found.push_back(h);
    return found;
}

HWND PasswordBox() {
    const std::vector<HWND> boxes = FaceControls(frmMain.flash, "BUTTON", "Password protection");
    // The first match, or null when the page shows no such box.
    return boxes.empty() ? nullptr : boxes.front();
}

// True only for BST_CHECKED, not for an indeterminate box.
bool Ticked(HWND box) { return SendMessageA(box, BM_GETCHECK, 0, 0) == BST_CHECKED; }

// Types into the password dialog's fields in their order on the page (new password and its
// confirmation, or the one field of the enter-password page).
void TypeIntoDialog(const std::vector<std::string>& texts) {
    const std::vector<HWND> fields = FaceControls(frmEnterPassword.flash, "EDIT");
    // The number of texts must equal the number of fields: two on the new-password page, one on
    // the enter-password page.
    ASSERT_EQ(fields.size(), texts.size());
    for (size_t i = 0; i < texts.size(); ++i) SetWindowTextA(fields[i], texts[i].c_str());
}

// Adds the real decrypt hook and the real password dialog to the fixture and loads the options
// movie into the main window. TearDown removes both hooks before the base fixture unloads the
// windows.
class OptionsPagePassword : public OptionsWindow {
protected:
    void SetUp() override {
        OptionsWindow::SetUp();
        wiring::SetDecrypt([](const std::string& s, std::string& plain) {
            std::string hex = s;
            plain = modEncryption::Decrypt(hex);
            return !plain.empty();
        });
        wiring::SetShowPasswordDialog([] { wiring::PasswordEntry() = frmEnterPassword.checkPasword(&frmMain); });
        frmMain.flash.LoadMovie(0, folder / "corvane.scw");
    }
    void TearDown() override {
        wiring::SetShowPasswordDialog({});
        wiring::SetDecrypt({});
        OptionsWindow::TearDown();
    }
    // The options page opened from the movie; the password in force typed when it is asked.
    static void OpenPage(const std::string& typed = {}) {
        if (!typed.empty()) {
            base::modal::Expect("frmEnterPassword", [](const Step&) -> long {
                wiring::ShowPasswordDialog();
                return wiring::PasswordEntry().empty() ? 2 : 1;
            });
            base::modal::Expect("frmEnterPassword", [typed](const Step&) -> long {
                TypeIntoDialog({typed});
                return 1;
            });
        }
        frmMain.flash.InjectCommand("IDC_FS_OPTIONS");
        // An ASSERT in a helper ends only the helper; the calling test goes on.
        ASSERT_EQ(frmMain.flash.CurrentFrame(), frmMain::Options);
        ASSERT_NE(PasswordBox(), nullptr);
    }
    // The new-password page answered with two entries (Save), or closed (`typed` empty).
    static void ExpectNewPassword(const std::string& typed) {
        base::modal::Expect("frmEnterPassword", [typed](const Step&) -> long {
            EXPECT_EQ(frmEnterPassword.flash.CurrentFrame(), 3);
            if (typed.empty()) return 2;
            TypeIntoDialog({typed, typed});
            return 1;
        });
    }
    // The stored password, decrypted for comparison.
    static std::string Stored() {
        std::string hex = settings::GetSetting("ScanSections", "Password", "");
        return modEncryption::Decrypt(hex);
    }
};

// The box ticked and "Password..." pressed: the new password is asked and stored enciphered; the
// box stays ticked and Save keeps it. Opening the page again asks it; the box cleared and saved
// turns protection off, and the password goes.
TEST_F(OptionsPagePassword, TheBoxAndPasswordButtonSetThePasswordAndTheBoxClearsIt) {
    OpenPage();
    // A fresh page shows the box cleared, since protection starts off.
    EXPECT_FALSE(Ticked(PasswordBox()));
    SendMessageA(PasswordBox(), BM_CLICK, 0, 0);
    ExpectNewPassword("Secret1");
    // "Password..." with the box ticked uses the queued new-password step, so none is left
    // pending.
    ASSERT_TRUE(frmMain.flash.ClickButton("IDC_FS_CHANGEPASSWORD"));
    EXPECT_EQ(base::modal::Pending(), 0u) << "\"Password...\" with the box ticked asked for no password";
    base::modal::ClearScript();
    EXPECT_TRUE(gb_enablePassword);
    EXPECT_EQ(Stored(), "Secret1");
    EXPECT_TRUE(Ticked(PasswordBox())) << "the box cleared itself";
    ASSERT_TRUE(frmMain.flash.ClickButton("IDC_FS_SAVESETTINGS"));
    EXPECT_EQ(settings::GetSetting("ScanSections", "EnablePassword", "?"), "True");
    EXPECT_EQ(Stored(), "Secret1");

    gb_passwordAccepted = false;  // the window was hidden and shown again
    // Protection is on now, so opening the page asks for Secret1 first.
    OpenPage("Secret1");
    EXPECT_EQ(base::modal::Pending(), 0u) << "the page opened without the password";
    EXPECT_TRUE(Ticked(PasswordBox()));
    SendMessageA(PasswordBox(), BM_CLICK, 0, 0);
    // Clearing the box and saving turns protection off and empties the stored password, so the
    // start-up check passes without asking.
    ASSERT_TRUE(frmMain.flash.ClickButton("IDC_FS_SAVESETTINGS"));
    EXPECT_FALSE(gb_enablePassword);
    EXPECT_EQ(settings::GetSetting("ScanSections", "EnablePassword", "?"), "False");
    EXPECT_EQ(settings::GetSetting("ScanSections", "Password", "?"), "");
    EXPECT_TRUE(modMain::checkStartupPassword());
}

// The box ticked and Save pressed at once: the new password is asked there. Closing that page
// leaves protection off (not on with no password, which refused every entry for good); a
// password given turns it on.
TEST_F(OptionsPagePassword, TickingTheBoxAndSavingAsksForThePasswordAndNeverLocksTheUserOut) {
    // The first round closes the new-password page, the second types Secret2.
    for (const std::string typed : {"", "Secret2"}) {
        SCOPED_TRACE(typed.empty() ? "closed" : "typed");
        // Each round starts from default options and an empty stored password.
        shelltest::OptionDefaults();
        settings::SaveSetting("ScanSections", "Password", "");
        OpenPage();
        SendMessageA(PasswordBox(), BM_CLICK, 0, 0);
        ExpectNewPassword(typed);
        // Save with the box ticked asks for the new password itself, using the queued step.
        ASSERT_TRUE(frmMain.flash.ClickButton("IDC_FS_SAVESETTINGS"));
        EXPECT_EQ(base::modal::Pending(), 0u) << "Save with the box ticked asked for no password";
        base::modal::ClearScript();
        EXPECT_EQ(gb_enablePassword, !typed.empty());
        EXPECT_EQ(settings::GetSetting("ScanSections", "EnablePassword", "?"), typed.empty() ? "False" : "True");
        EXPECT_EQ(Stored(), typed);
        if (typed.empty()) {
            // With protection left off, the start-up check passes and shows no dialog at all.
            EXPECT_TRUE(modMain::checkStartupPassword()) << "locked out: protection on with no password";
            EXPECT_TRUE(base::modal::Seen().empty());
        }
    }
}

}  // namespace

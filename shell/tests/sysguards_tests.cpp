// The System Guards window and its dialogs driven through their movies' commands, over the
// real HKCU Run key and the helper-object files of the prefix (put back afterwards).
#include <gtest/gtest.h>
#include <shlobj.h>
#include <windows.h>

#include <functional>
#include <optional>

#include "base/Handles.h"
#include "base/Modal.h"
#include "base/TextFile.h"
#include "base/testing/Testing.h"
#include "core/Globals.h"
#include "core/IniFiles.h"
#include "core/SettingsStore.h"
#include "core/SpecialFolders.h"
#include "core/Wiring.h"
#include "core/tests/CoreTestSupport.h"
#include "guards/Bho.h"
#include "guards/GuardSwitches.h"
#include "guards/Places.h"
#include "shell/guards/frmAddTask.h"
#include "shell/guards/frmLoad.h"
#include "shell/guards/frmSave.h"
#include "shell/guards/frmSysGuards.h"
#include "shell/main/frmMain.h"
#include "shell/main/frmMenu.h"
#include "shell/options/CommonDialog.h"
#include "shell/options/frmMsgBox.h"
#include "shell/options/frminfo.h"

namespace {

using base::modal::Step;

// Path of the per-user Run key under HKEY_CURRENT_USER. SetUp snapshots it and TearDown deletes it
// and writes the snapshot back, so a test may add, change or delete values here freely.
const char kRun[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";

// A GuardControl that only keeps score. Start counts a start and sets running, Stop counts a stop
// and clears it. Tests read the counts to see whether the window started a guard a second time,
// and one test clears running directly to make a guard look stopped without any Stop call.
struct FakeGuard : guards::GuardControl {
    bool running = false;
    int starts = 0, stops = 0;
    // Returns the value just assigned, so a start always reports success.
    bool Start() override {
        ++starts;
        return running = true;
    }
    void Stop() override {
        ++stops;
        running = false;
    }
    bool Running() const override { return running; }
};

// Each test gets the same starting point: a program folder holding the movies and skin, its own
// settings root, the four guard switches wired to fakes_, every guard flag off and the main window
// loaded. Whatever the tests write to the Run key and the three record files is put back
// afterwards.
class SysGuardsWindow : public ::testing::Test {
protected:
    void SetUp() override {
        // CopyFileA creates no folders, so Skin must exist before the loop below copies
        // Skin\Corvane.skn into it.
        CreateDirectoryA((folder / "Skin").c_str(), nullptr);
        const std::string from = testing_support::ProgramDir();
        // These are the movie and skin files the windows load from the program folder. A failed
        // copy stops the test and reports the file name and the Win32 error code.
        for (const char* f : {"alerts.scw", "SysGuards.scw", "popup.scw", "ProgInfo.scw", "Skin\\Corvane.skn"})
            ASSERT_TRUE(CopyFileA((from + "\\" + f).c_str(), (folder / f).c_str(), FALSE))
                << f << " (error " << GetLastError() << ")";
        // The snapshot is taken before any test writes. TearDown restores it only when it holds a
        // value; otherwise it only deletes the key.
        run_ = guards::SnapshotKeyTree(HKEY_CURRENT_USER, kRun);
        // A record file that exists keeps its text here. A missing one keeps an empty optional,
        // and TearDown then deletes whatever a test left in its place instead of writing text
        // back.
        for (auto* f : {&startupFile_, &bhoFile_, &removedFile_}) {
            if (base::FileExists(f->first)) f->second = base::ReadWhole(f->first);
        }
        // A unique stem for every value and key the tests plant, so they do not collide with real
        // entries or with an earlier run.
        stem_ = testing_support::UniqueName("CorvaneWindow");
        // Kinds 0 to 3 are cast from the loop index. The tests later reach a kind's guard as
        // fakes_[static_cast<int>(kind)], so this wiring and that indexing must use the same
        // numbering.
        for (int i = 0; i < 4; ++i) guards::SwitchOf(static_cast<guards::GuardKind>(i)).Connect(&fakes_[i]);
        // Every flag is cleared, so Load starts no guard unless a test sets its flag first, as the
        // switch test does with the favorites flag.
        gb_startupGuard = gb_ieFavoriteGuard = gb_ieHijackGuard = gb_bhoGuard = gb_ieDefaultPageGuard = false;
        // The main window is loaded because several tests open the page, or hide and show it,
        // through frmMain.
        frmMain.Load();
    }
    void TearDown() override {
        // The dialogs go first, then the System Guards window, the message and info windows, and
        // the main window last.
        frmAddTask.Unload();
        frmSave.Unload();
        frmLoad.Unload();
        frmSysGuards.Unload();
        frmMsgBox.Unload();
        frminfo.Unload();
        frmMain.Unload();
        // Clears a language pack set by a test, so the next test sees the default captions.
        gb_languageFile.clear();
        // The switches are disconnected before fakes_ is destroyed with the fixture, so no switch
        // is left pointing at a dead guard.
        for (int i = 0; i < 4; ++i) guards::SwitchOf(static_cast<guards::GuardKind>(i)).Connect(nullptr);
        // Deleting the whole tree before restoring drops the values the test added; the restore
        // puts back those it changed or removed.
        guards::DeleteKeyTree(HKEY_CURRENT_USER, kRun);
        if (run_) guards::RestoreKeyTree(HKEY_CURRENT_USER, kRun, *run_);
        // Keys planted under other roots are deleted whole. Tests add them to plantedKeys_ before
        // writing, so a key is removed even when a later write or assert fails.
        for (const auto& key : plantedKeys_) guards::DeleteKeyTree(key.first, key.second);
        // Each record file either gets its saved text back or is deleted if it did not exist at
        // SetUp.
        for (auto* f : {&startupFile_, &bhoFile_, &removedFile_}) {
            if (f->second)
                base::WriteText(f->first, *f->second);
            else
                DeleteFileA(f->first.c_str());
        }
    }
    // Linear search of the startup rows by name. It returns the first match's index, which is the
    // number the commands take as their row argument, or -1 when no row has that name.
    long Row(const std::string& name) const {
        const auto& rows = frmSysGuards.startupItems.Rows();
        for (size_t i = 0; i < rows.size(); ++i)
            if (rows[i].item.name == name) return static_cast<long>(i);
        return -1;
    }
    // Raises a command in the System Guards movie as if the movie had sent it. args defaults to
    // empty for commands that take none.
    static void Send(const std::string& command, const std::string& args = {}) {
        frmSysGuards.flash.InjectCommand(command, args);
    }
    // The next skinned message box is answered OK; its text goes into `shown`.
    static void ExpectMessage(std::string& shown) {
        // The handler writes through a reference, so the caller's string must outlive the modal
        // call that consumes this expectation. Returning 1 answers OK.
        base::modal::Expect("frmMsgBox", [&shown](const Step& s) -> long {
            shown = s.text;
            return 1;
        });
    }
    // Opens a dialog through the page's `command`, fills it with `fill`, presses `press` (which
    // refuses) and then `close`; the message the refusal showed.
    static std::string Refused(const char* dialog, movie::ShockwaveFlash& face, const std::function<void()>& fill,
                               const char* press, const char* close, const char* command) {
        // Filled by the message box raised while the dialog is open; it stays empty if Add or Save
        // refuses without a message.
        std::string shown;
        // This handler runs when the dialog opens modally. Inside it the dialog's own buttons are
        // clicked, and returning 0 ends the scripted modal step.
        base::modal::Expect(dialog, [&](const Step&) -> long {
            fill();
            // Queued before press is clicked, so the message box the refusal opens finds its
            // scripted answer instead of an unscripted step.
            ExpectMessage(shown);
            EXPECT_TRUE(face.ClickButton(press));
            EXPECT_TRUE(face.ClickButton(close));
            return 0;
        });
        // The page command opens the dialog, and the handler above runs inside this call. When
        // Send returns, shown holds the message text.
        Send(command);
        return shown;
    }
    // The add dialog, whose Add refuses, then cancelled.
    static std::string RefusedAdd(const std::function<void()>& fill) {
        // Add is pressed with whatever fill typed, then Cancel closes the dialog. The command
        // opens it from the startup page.
        return Refused("frmAddTask", frmAddTask.flash, fill, "IDC_FS_ADD", "IDC_FS_CANCEL",
                       "IDC_FS_STARTUP_ADDSTARTUP");
    }
    // The helper objects' configuration saved under `name` through the dialog, whose Save refuses.
    static std::string RefusedSave(const std::string& name) {
        // Only the profile name is typed before Save, and Close ends the dialog. The command opens
        // it from the helper-object page.
        return Refused(
            "frmSave", frmSave.flash, [&] { EXPECT_TRUE(frmSave.flash.TypeText("_root.profileName", name)); },
            "IDC_FS_SAVE", "IDC_FS_CLOSE", "IDC_FS_BHO_SAVEBHOSETTING");
    }
    // A program of the Uninstall key with the given string values; taken away afterwards.
    void PlantProgram(const std::vector<std::pair<std::string, std::string>>& values) {
        // The program's key is the Uninstall key path with stem_ appended, so ProgramRow can find
        // the row by that key name.
        const std::string key = std::string(guards::kUninstallKey) + stem_;
        // Recorded before anything is written, so TearDown deletes the key even if one of the
        // writes below fails.
        plantedKeys_.push_back({HKEY_LOCAL_MACHINE, key});
        // Each value is written as REG_SZ with its terminating NUL included in the data.
        for (const auto& [name, text] : values)
            ASSERT_TRUE(guards::WriteRawValue(HKEY_LOCAL_MACHINE, key, name, {REG_SZ, text + '\0'}));
    }
    // Finds the planted program's row in addRemove by comparing each entry's key with stem_.
    // Returns -1 when it is not listed.
    long ProgramRow() const {
        for (size_t i = 0; i < frmSysGuards.addRemove.size(); ++i)
            if (frmSysGuards.addRemove[i].key == stem_) return static_cast<long>(i);
        return -1;
    }

    // The scoped program folder holding the copied movies. Paths inside it are built with the /
    // operator.
    testing_support::ScopedProgramFolder folder;
    core_test::ScopedSettingsRoot settingsRoot_;
    // The Run key tree as SetUp found it; TearDown restores it only when it holds a value.
    std::optional<std::string> run_;
    // Each pair is a record file's path and its text at SetUp; an empty text means the file did
    // not exist then.
    std::pair<std::string, std::optional<std::string>> startupFile_{guards::StartupDisabledFile(), {}},
        bhoFile_{guards::BhoDisabledFile(), {}}, removedFile_{guards::BhoRemovedFile(), {}};
    // Root and subkey of every key a test planted, deleted whole in TearDown.
    std::vector<std::pair<HKEY, std::string>> plantedKeys_;
    std::string stem_;
    // One guard per GuardKind, indexed by static_cast<int>(kind) and connected to the switches in
    // SetUp.
    FakeGuard fakes_[4];
};

// Walks a single Run value through the page: it is listed enabled, disabled and applied, then
// enabled again after a reopen, and the exact registry data comes back.
TEST_F(SysGuardsWindow, TheStartupPageListsDisablesAndEnablesThroughItsCommands) {
    // The explicit length of 12 keeps the terminating NUL in the data, and the last check in this
    // test compares that same 12-byte string.
    ASSERT_TRUE(guards::WriteRawValue(HKEY_CURRENT_USER, kRun, stem_, {REG_SZ, std::string("C:\\a.exe /x\0", 12)}));
    frmSysGuards.Load();
    const long row = Row(stem_);
    ASSERT_GE(row, 0);
    // SAGString holds one row per item as fields ending in '|': name, state, location, user, when,
    // command.
    EXPECT_NE(frmSysGuards.flash.GetVariable("_root.SAGString")
                  .find(stem_ + "|Enabled|Registry(User Run)|Current User|Current User logs On|C:\\a.exe /x|"),
              std::string::npos);
    frmSysGuards.ShowTab(1);
    // Until "Edit Startup Items" is ticked the page shows the caution, no list and no buttons.
    EXPECT_TRUE(frmSysGuards.flash.ListRowTexts("SAG").empty());
    // ClickButton returns false when the button is not shown, which is how the missing buttons are
    // checked.
    EXPECT_FALSE(frmSysGuards.flash.ClickButton("IDC_FS_STARTUP_APPLY"));
    ASSERT_TRUE(frmSysGuards.flash.SetCheck("_root.EditStartupItems", true));
    EXPECT_TRUE(frmSysGuards.flash.ClickButton("IDC_FS_EDITSTARTUPITEMS"));
    EXPECT_TRUE(frmSysGuards.chkStartupManual);
    EXPECT_EQ(frmSysGuards.flash.ListRowTexts("SAG").size(), frmSysGuards.startupItems.Rows().size());
    // "x" parses as no row, so the row keeps its state.
    Send("IDC_FS_STARTUP_ENABLEDISABLE", "x");  // not a row: nothing
    EXPECT_EQ(frmSysGuards.startupItems.Rows()[row].item.state, "Enabled");
    // SELECT records the row, and "@selected" then makes the toggle act on it.
    Send("IDC_FS_STARTUP_SELECT", std::to_string(row));
    Send("IDC_FS_STARTUP_ENABLEDISABLE", "@selected");
    EXPECT_EQ(frmSysGuards.startupItems.Rows()[row].item.state, "Disabled");
    // The toggle caption names the mark a press would set next. The row is now Disabled, so it
    // reads Enabled.
    EXPECT_EQ(frmSysGuards.flash.GetVariable("_root.startupToggleCaption"), "Enabled");
    Send("IDC_FS_STARTUP_APPLY");
    // Apply takes the disabled value out of the Run key.
    EXPECT_FALSE(guards::ReadRawValue(HKEY_CURRENT_USER, kRun, stem_));

    // Reloading reads the places and the disabled record again, which is how a disabled item is
    // still listed.
    frmSysGuards.Unload();  // the next opening lists it as disabled
    frmSysGuards.Load();
    const long again = Row(stem_);
    ASSERT_GE(again, 0);
    EXPECT_EQ(frmSysGuards.startupItems.Rows()[again].item.state, "Disabled");
    // "N.0" still selects row N: per the rounding test further down, N.0 plus one rounds to N+1,
    // the 1-based row.
    Send("IDC_FS_STARTUP_ENABLEDISABLE", std::to_string(again) + ".0");
    Send("IDC_FS_STARTUP_APPLY");
    auto back = guards::ReadRawValue(HKEY_CURRENT_USER, kRun, stem_);
    ASSERT_TRUE(back);
    // Enable restores the same bytes, including the trailing NUL.
    EXPECT_EQ(back->data, std::string("C:\\a.exe /x\0", 12));
}

// The row the page's buttons act on is the row its list shows chosen: rows read again after Apply
// choose none (a row's place may hold another item now), and another tab and back shows the choice.
TEST_F(SysGuardsWindow, TheStartupButtonsActOnTheRowTheListShowsChosen) {
    // Three values written in order; the assert below needs them in consecutive rows so a deleted
    // row's place is taken by the next one.
    for (const char* n : {"A", "B", "C"})
        ASSERT_TRUE(guards::WriteRawValue(HKEY_CURRENT_USER, kRun, stem_ + n, {REG_SZ, std::string("C:\\a.exe\0", 9)}));
    frmSysGuards.Load();
    frmSysGuards.ShowTab(1);
    ASSERT_TRUE(frmSysGuards.flash.SetCheck("_root.EditStartupItems", true));
    ASSERT_TRUE(frmSysGuards.flash.ClickButton("IDC_FS_EDITSTARTUPITEMS"));
    // The list's current selection read from the first ListBox child of the movie window. It
    // returns -2 when no list box exists, which differs from LB_ERR, the result when nothing is
    // selected.
    auto chosen = [] {
        HWND box = FindWindowExA(frmSysGuards.flash.hWnd(), nullptr, "ListBox", nullptr);
        return box ? static_cast<long>(SendMessageA(box, LB_GETCURSEL, 0, 0)) : -2;
    };
    // Looks up the row by name each time, because rows shift after Apply re-reads them.
    auto state = [&](const char* n) { return frmSysGuards.startupItems.Rows()[Row(stem_ + n)].item.state; };
    ASSERT_TRUE(Row(stem_ + "A") >= 0 && Row(stem_ + "B") == Row(stem_ + "A") + 1 &&
                Row(stem_ + "C") == Row(stem_ + "B") + 1);
    ASSERT_TRUE(frmSysGuards.flash.SelectListRow("SAG", Row(stem_ + "C")));
    // Switching to another tab and back must show the same chosen row that the buttons will act
    // on.
    frmSysGuards.ShowTab(2);
    frmSysGuards.ShowTab(1);
    EXPECT_EQ(chosen(), Row(stem_ + "C")) << "the page acts on a row its list does not show chosen";

    ASSERT_TRUE(frmSysGuards.flash.SelectListRow("SAG", Row(stem_ + "B")));
    // A is marked for deletion through its row argument while B is the row shown chosen.
    Send("IDC_FS_STARTUP_DELETE", std::to_string(Row(stem_ + "A")));
    // Apply re-reads the rows, so B moves into A's old place and C into B's.
    Send("IDC_FS_STARTUP_APPLY");
    ASSERT_LT(Row(stem_ + "A"), 0);
    // After the re-read nothing is chosen, and Delete reports itself disabled as "0".
    EXPECT_EQ(chosen(), LB_ERR);
    EXPECT_EQ(frmSysGuards.flash.GetVariable("_root.startupDeleteEnabled"), "0");
    // With no choice, "@selected" finds no row. B and C, now sitting where A and B were, must not
    // be touched.
    Send("IDC_FS_STARTUP_DELETE", "@selected");
    Send("IDC_FS_STARTUP_ENABLEDISABLE", "@selected");
    EXPECT_EQ(state("B"), "Enabled");
    EXPECT_EQ(state("C"), "Enabled") << "a row nobody chose was changed";
}

// Set by the timer callbacks to whether the startup read was still running when they fired.
bool g_duringRead = false;

// What a user does while Set reads: a row deleted, the box cleared and Set pressed again.
void CALLBACK ClearAndSetDuringTheRead(HWND, UINT, UINT_PTR id, DWORD) {
    KillTimer(nullptr, id);
    g_duringRead = frmSysGuards.readingStartup_;
    frmSysGuards.flash.InjectCommand("IDC_FS_STARTUP_DELETE", "0");
    frmSysGuards.flash.SetCheck("_root.EditStartupItems", false);
    frmSysGuards.flash.ClickButton("IDC_FS_EDITSTARTUPITEMS");
}

// Set reads the places letting the windows answer: the box cleared and Set pressed meanwhile is the
// user's last word, and the rows shown meanwhile take no change that the read would drop.
TEST_F(SysGuardsWindow, WhatTheUserDoesWhileSetReadsTheStartupPlacesIsNotUndone) {
    // 20000 values make the read long enough to pump messages, so the timer can fire inside it.
    // The results of the writes are not checked.
    for (int i = 0; i < 20000; ++i)
        guards::WriteRawValue(HKEY_CURRENT_USER, kRun, stem_ + std::to_string(i),
                              {REG_SZ, "C:\\many\\app" + std::to_string(i) + ".exe" + std::string(1, '\0')});
    frmSysGuards.Load();
    frmSysGuards.ShowTab(1);
    ASSERT_TRUE(frmSysGuards.flash.SetCheck("_root.EditStartupItems", true));
    g_duringRead = false;
    // A thread timer runs at the first message the read lets through.
    const UINT_PTR timer = SetTimer(nullptr, 0, 1, &ClearAndSetDuringTheRead);
    ASSERT_NE(timer, 0u);
    // The click starts the read, and the callback is expected to run inside this call.
    ASSERT_TRUE(frmSysGuards.flash.ClickButton("IDC_FS_EDITSTARTUPITEMS"));
    MSG m;
    while (PeekMessageA(&m, nullptr, WM_TIMER, WM_TIMER, PM_REMOVE)) DispatchMessageA(&m);
    ASSERT_TRUE(g_duringRead) << "the read let nothing through";
    EXPECT_FALSE(frmSysGuards.chkStartupManual) << "the box the user cleared was ticked again";
    EXPECT_EQ(frmSysGuards.flash.GetVariable("_root.EditStartupItems"), "0");
    // The delete sent during the read must not leave any row marked Remove, because the finishing
    // read replaces those rows.
    for (const auto& r : frmSysGuards.startupItems.Rows())
        EXPECT_NE(r.item.state, guards::StartupTexts::Remove()) << r.item.name;
}

// Tells UnloadDuringTheRead whether to load the page again right after unloading it.
bool g_loadAgain = false;

// The page goes while Set reads: the program closing, or System Guards chosen again.
void CALLBACK UnloadDuringTheRead(HWND, UINT, UINT_PTR id, DWORD) {
    KillTimer(nullptr, id);
    g_duringRead = frmSysGuards.readingStartup_;
    frmSysGuards.Unload();
    if (g_loadAgain) frmSysGuards.Load();
}

// The page closed or loaded again while Set reads the places: the read ends quietly (nothing in the
// error log), and a page loaded again shows the rows the read left, the box as that page has it.
TEST_F(SysGuardsWindow, ThePageGoingWhileSetReadsTheStartupPlacesLeavesNoError) {
    // Same 20000-value setup as above, so the read is still running when the timer fires.
    for (int i = 0; i < 20000; ++i)
        guards::WriteRawValue(HKEY_CURRENT_USER, kRun, stem_ + std::to_string(i),
                              {REG_SZ, "C:\\many\\app" + std::to_string(i) + ".exe" + std::string(1, '\0')});
    // The error log under the program folder. It is deleted before each pass, so any file found
    // afterwards came from that pass.
    const std::string log = folder / "logs\\errorlog.txt";
    // First pass: the page only closes. Second pass: it closes and loads again.
    for (const bool again : {false, true}) {
        SCOPED_TRACE(again ? "loaded again" : "closed");
        DeleteFileA(log.c_str());
        frmSysGuards.Load();
        frmSysGuards.ShowTab(1);
        ASSERT_TRUE(frmSysGuards.flash.SetCheck("_root.EditStartupItems", true));
        g_duringRead = false;
        g_loadAgain = again;
        const UINT_PTR timer = SetTimer(nullptr, 0, 1, &UnloadDuringTheRead);
        ASSERT_NE(timer, 0u);
        // The result is not asserted, since the page may be gone by the time the click returns.
        frmSysGuards.flash.ClickButton("IDC_FS_EDITSTARTUPITEMS");
        MSG m;
        while (PeekMessageA(&m, nullptr, WM_TIMER, WM_TIMER, PM_REMOVE)) DispatchMessageA(&m);
        ASSERT_TRUE(g_duringRead) << "the read let nothing through";
        EXPECT_FALSE(base::FileExists(log)) << base::ReadWhole(log);
        // The page is loaded only on the pass that loaded it again.
        EXPECT_EQ(frmSysGuards.Loaded(), again);
        // The flag must be clear whether the read finished under the old page or the new one.
        EXPECT_FALSE(frmSysGuards.readingStartup_);
        // Unloaded so the next pass starts from a closed page.
        frmSysGuards.Unload();
    }
}

// Enable never writes over what the place holds now without the user's word: a Run value changed
// since and another program put under the disabled program's name in the Startup folder are each
// named in a question (what is there, what would replace it); Cancel keeps them, OK puts the item's
// own back. Delete of a program that is itself in the Startup folder asks, naming the file; Cancel
// keeps it. A shortcut's Delete asks nothing.
TEST_F(SysGuardsWindow, EnableAsksBeforeItReplacesAndDeleteOfAProgramFileAsks) {
    // The user's Startup folder. Trailing backslashes are cut so the joins below put exactly one
    // separator between folder and file.
    std::string startup = modMain::CheckFolderID(CSIDL_STARTUP);
    while (!startup.empty() && startup.back() == '\\') startup.pop_back();
    ASSERT_FALSE(startup.empty());
    // One Run value plus two Startup-folder entries: a program file named stem_.exe and a shortcut
    // named stem_Link.lnk, whose row names are the file name and the link name.
    const std::string value = stem_ + "Run", file = stem_ + ".exe", link = stem_ + "Link";
    const std::string program = startup + "\\" + file, shortcut = startup + "\\" + link + ".lnk";
    // The destructor runs even when an assert ends the test. It clears attributes first, because
    // DeleteFileA fails on a read-only file.
    struct Cleanup {
        std::vector<std::string> paths;
        ~Cleanup() {
            for (const auto& p : paths) {
                SetFileAttributesA(p.c_str(), FILE_ATTRIBUTE_NORMAL);
                DeleteFileA(p.c_str());
            }
        }
    } cleanup{{program, shortcut}};
    // Explicit lengths keep each string's terminating NUL, so the later comparisons check the
    // exact registry data.
    const std::string own = std::string("C:\\own.exe /q\0", 14), other = std::string("C:\\other.exe\0", 13);
    ASSERT_TRUE(guards::WriteRawValue(HKEY_CURRENT_USER, kRun, value, {REG_SZ, own}));
    base::WriteText(program, "MZ own program");

    frmSysGuards.Load();
    frmSysGuards.ShowTab(1);
    ASSERT_TRUE(frmSysGuards.flash.SetCheck("_root.EditStartupItems", true));
    ASSERT_TRUE(frmSysGuards.flash.ClickButton("IDC_FS_EDITSTARTUPITEMS"));
    auto toggle = [&](const std::string& name) {
        ASSERT_GE(Row(name), 0) << name;
        Send("IDC_FS_STARTUP_ENABLEDISABLE", std::to_string(Row(name)));
    };
    auto state = [&](const std::string& name) {
        return Row(name) < 0 ? std::string() : frmSysGuards.startupItems.Rows()[Row(name)].item.state;
    };
    // Both the Run value and the program file are marked disabled and applied. The value leaves
    // the key and the file leaves the Startup folder.
    toggle(value);
    toggle(file);
    Send("IDC_FS_STARTUP_APPLY");
    ASSERT_FALSE(guards::ReadRawValue(HKEY_CURRENT_USER, kRun, value));
    ASSERT_FALSE(base::FileExists(program));

    // Written since, by somebody else.
    ASSERT_TRUE(guards::WriteRawValue(HKEY_CURRENT_USER, kRun, value, {REG_SZ, other}));
    base::WriteText(program, "MZ a newer program");
    std::vector<std::string> asked;
    // Queues one answer for the next message box and records its text. Replies of 2 mean Cancel
    // and 1 means OK in these scripts.
    auto answer = [&](long reply) {
        base::modal::Expect("frmMsgBox", [&asked, reply](const Step& s) -> long {
            asked.push_back(s.text);
            return reply;
        });
    };
    // Two Cancels for the two questions expected, one for the Run value and one for the file.
    answer(2);
    answer(2);
    toggle(value);
    toggle(file);
    Send("IDC_FS_STARTUP_APPLY");
    // Both queued answers used means both questions were asked. ClearScript then drops any
    // leftover before the next script.
    EXPECT_EQ(base::modal::Pending(), 0u) << "Enable asked nothing before it replaced what is there";
    base::modal::ClearScript();
    EXPECT_EQ(guards::ReadRawValue(HKEY_CURRENT_USER, kRun, value)->data, other) << "Cancel did not keep the value";
    EXPECT_EQ(base::ReadWhole(program), "MZ a newer program") << "Cancel did not keep the file there now";
    EXPECT_EQ(state(value), "Disabled");
    EXPECT_EQ(state(file), "Disabled");
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_NE(asked[0].find("C:\\other.exe"), std::string::npos) << asked[0];
    EXPECT_NE(asked[0].find("C:\\own.exe /q"), std::string::npos) << asked[0];
    EXPECT_NE(asked[1].find(program), std::string::npos) << asked[1];
    // "MZ a newer program" is 18 bytes, the file there now, and "MZ own program" is 14 bytes, the
    // disabled copy that would replace it. The question names both sizes.
    EXPECT_NE(asked[1].find("18 bytes"), std::string::npos) << "what is there now is not named: " << asked[1];
    EXPECT_NE(asked[1].find("14 bytes"), std::string::npos) << "what would replace it is not named: " << asked[1];

    asked.clear();
    // Two OKs this time, so both the value and the file get the item's own content back.
    answer(1);
    answer(1);
    toggle(value);
    toggle(file);
    Send("IDC_FS_STARTUP_APPLY");
    EXPECT_EQ(asked.size(), 2u);
    EXPECT_EQ(guards::ReadRawValue(HKEY_CURRENT_USER, kRun, value)->data, own);
    EXPECT_EQ(base::ReadWhole(program), "MZ own program");
    EXPECT_EQ(state(file), "Enabled");

    // Delete: a program file asks, a shortcut does not.
    ASSERT_TRUE(modMain::CreateShortcutFile(shortcut, "C:\\windows\\notepad.exe"));
    // Clicking Set again re-reads the places, which lists the shortcut as a row.
    ASSERT_TRUE(frmSysGuards.flash.ClickButton("IDC_FS_EDITSTARTUPITEMS"));  // the places as they are now
    asked.clear();
    // Only one Cancel is queued. If the shortcut's Delete also asked, that question would find no
    // script and asked would not hold exactly one text.
    answer(2);
    Send("IDC_FS_STARTUP_DELETE", std::to_string(Row(file)));
    Send("IDC_FS_STARTUP_DELETE", std::to_string(Row(link)));
    Send("IDC_FS_STARTUP_APPLY");
    EXPECT_EQ(base::modal::Pending(), 0u) << "the program file was deleted without a question";
    base::modal::ClearScript();
    ASSERT_EQ(asked.size(), 1u) << "the shortcut's Delete asked";
    EXPECT_NE(asked[0].find("program file itself will be deleted"), std::string::npos) << asked[0];
    EXPECT_NE(asked[0].find(program), std::string::npos) << asked[0];
    EXPECT_TRUE(base::FileExists(program)) << "Cancel did not keep the program";
    EXPECT_EQ(state(file), "Enabled");
    // The shortcut was deleted without any question.
    EXPECT_FALSE(base::FileExists(shortcut));
    // OK this time, so the program file is deleted and its row disappears.
    answer(1);
    Send("IDC_FS_STARTUP_DELETE", std::to_string(Row(file)));
    Send("IDC_FS_STARTUP_APPLY");
    EXPECT_FALSE(base::FileExists(program));
    EXPECT_LT(Row(file), 0);
}

// Each switch is driven through its page's check box and Set command, checking the guard starts
// once, stops, and starts again.
TEST_F(SysGuardsWindow, EachGuardSwitchStartsAndStopsItsGuard) {
    // The flag is set before Load, so Load itself starts the favorites guard once; the loop's
    // count for that case starts from 1.
    gb_ieFavoriteGuard = true;
    frmSysGuards.Load();
    EXPECT_EQ(fakes_[static_cast<int>(guards::GuardKind::IEFavorites)].starts, 1);
    EXPECT_EQ(frmSysGuards.flash.GetVariable("_root.GS_IEFavoriteGuard"), "Enabled");
    // One case per switch: the Set command, the movie variable behind its check box, the guard
    // kind, and the tab argument that shows the page holding the switch.
    struct Case {
        const char* command;
        const char* variable;
        guards::GuardKind kind;
        const char* tab;  // the page that holds the switch
    } cases[] = {{"IDC_FS_ENABLESTARTUPGUARD", "_root.EnableStartupGuard", guards::GuardKind::Startup, "1"},
                 {"IDC_FS_IEFAVORITESGUARD", "_root.IEFavoritesGuard", guards::GuardKind::IEFavorites, "4"},
                 {"IDC_FS_IEHIJACKGUARD", "_root.IEHijackGuard", guards::GuardKind::IEHijack, "4"},
                 {"IDC_FS_BHOGUARD", "_root.BHOGuard", guards::GuardKind::BHO, "2"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        FakeGuard& g = fakes_[static_cast<int>(c.kind)];
        // Starts counted before this case, so the second-click check below knows whether Load
        // already started this guard.
        const int starts = g.starts;
        // The page's own check box and its Set button.
        ASSERT_TRUE(frmSysGuards.flash.ClickButton("IDC_FS_SHOWTAB", c.tab));
        ASSERT_TRUE(frmSysGuards.flash.SetCheck(c.variable, true));
        ASSERT_TRUE(frmSysGuards.flash.ClickButton(c.command));
        EXPECT_TRUE(g.running);
        // The movie shows a ticked box as "-1" and a cleared one as "0".
        EXPECT_EQ(frmSysGuards.flash.GetVariable(c.variable), "-1") << "the window shows the switch on";
        ASSERT_TRUE(frmSysGuards.flash.ClickButton(c.command));  // the same value again: no second start
        // For the favorites guard, starts is already 1 and the guard is running, so the expected
        // count stays 1. For the others, starts is 0 and one start gives 1. The repeat click must
        // add nothing in either case.
        EXPECT_EQ(g.starts, starts + (starts ? 0 : 1));
        ASSERT_TRUE(frmSysGuards.flash.SetCheck(c.variable, false));
        ASSERT_TRUE(frmSysGuards.flash.ClickButton(c.command));
        EXPECT_FALSE(g.running);
        EXPECT_EQ(frmSysGuards.flash.GetVariable(c.variable), "0");
        ASSERT_TRUE(frmSysGuards.flash.SetCheck(c.variable, true));
        ASSERT_TRUE(frmSysGuards.flash.ClickButton(c.command));
        EXPECT_TRUE(g.running);
    }
}

// The hijack guard is on, so the home-page guard's controls work. The address typed in the movie
// becomes the protected Start Page in the file and the global.
TEST_F(SysGuardsWindow, TheProtectedHomePageIsTheAddressTypedInTheMovie) {
    gb_ieHijackGuard = true;
    frmSysGuards.Load();
    ASSERT_TRUE(frmSysGuards.flash.ClickButton("IDC_FS_SHOWTAB", "4"));
    ASSERT_TRUE(frmSysGuards.flash.SetCheck("_root.IEHomePageGuard", true));
    Send("IDC_FS_IEHOMEPAGEGUARD");
    EXPECT_TRUE(gb_ieDefaultPageGuard);
    // The address comes from the movie's text field, and the Save command reads it from there.
    ASSERT_TRUE(frmSysGuards.flash.TypeText("_root.textOFRadioButton", "http://home.example/"));
    std::string shown;
    ExpectMessage(shown);
    Send("IDC_FS_SAVEHOMEPAGE");
    // The message is the fixed line, CRLF, then the address.
    EXPECT_EQ(shown, "Your home page set to this site\r\nhttp://home.example/");
    // Saved under the IE section as StartPage in Hjlst.qvl in the program folder.
    EXPECT_EQ(guards::ReadIniKey(folder / "Hjlst.qvl", "IE", "StartPage"), "http://home.example/");
    EXPECT_EQ(gb_ieDefaultHomePage, "http://home.example/");
    // Ticking "add it to alert section" clears automatic restore; clearing it sets restore again.
    // The two are inverses.
    ASSERT_TRUE(frmSysGuards.flash.SetCheck("_root.AddItToAlertSection", true));
    Send("IDC_FS_ADDITTOALERTSECTION");
    EXPECT_FALSE(gb_ieRestoreHomePageAutomatic);
    ASSERT_TRUE(frmSysGuards.flash.SetCheck("_root.AddItToAlertSection", false));
    Send("IDC_FS_ADDITTOALERTSECTION");
    EXPECT_TRUE(gb_ieRestoreHomePageAutomatic);
    // Without the hijack guard the home-page guard protects nothing, and keeps its setting; its
    // controls take no input.
    ASSERT_TRUE(frmSysGuards.flash.SetCheck("_root.IEHijackGuard", false));
    Send("IDC_FS_IEHIJACKGUARD");
    EXPECT_TRUE(gb_ieDefaultPageGuard);
    EXPECT_EQ(frmSysGuards.flash.GetVariable("_root.GS_IEHomePageGuard"), "Disabled");
    EXPECT_FALSE(frmSysGuards.flash.SetCheck("_root.AddItToAlertSection", true)) << "a box that takes no input";
}

// The hijack guard off, or the page only opened while it is off: the home-page box and its
// controls take no input and the row says the page is not guarded, but the setting stays, so the
// hijack guard switched on again guards the Start Page at once.
TEST_F(SysGuardsWindow, TheHijackGuardOffDisablesTheHomePageControlsAndKeepsTheirSetting) {
    gb_ieHijackGuard = false;
    gb_ieDefaultPageGuard = true;
    settings::SaveSetting("SystemGuard", "IEDefaultPageGuard", "True");
    frmSysGuards.Load();
    Send("IDC_FS_SHOWTAB", "4");
    // Finds the first child of the movie window with the given class and, when text is given, that
    // caption.
    const auto control = [](const char* cls, const char* text) {
        return FindWindowExA(frmSysGuards.flash.hWnd(), nullptr, cls, text);
    };
    HWND box = control("Button", "IE Home Page Guard"), page = control("Edit", nullptr);
    ASSERT_NE(box, nullptr);
    ASSERT_NE(page, nullptr);
    // Checks the native check box, the edit field, and the three movie buttons together, so on or
    // off is the same for every home-page control.
    const auto usable = [&](bool on) {
        EXPECT_EQ(IsWindowEnabled(box) != FALSE, on);
        EXPECT_EQ(IsWindowEnabled(page) != FALSE, on);
        for (const char* command : {"IDC_FS_IEHOMEPAGEGUARD", "IDC_FS_ADDITTOALERTSECTION", "IDC_FS_SAVEHOMEPAGE"})
            EXPECT_EQ(frmSysGuards.flash.ButtonEnabled(command), on) << command;
    };
    {
        SCOPED_TRACE("opened with the hijack guard off");
        EXPECT_TRUE(gb_ieDefaultPageGuard);
        EXPECT_EQ(settings::GetSetting("SystemGuard", "IEDefaultPageGuard"), "True");
        // The box stays ticked while greyed, showing the kept setting.
        EXPECT_EQ(SendMessageA(box, BM_GETCHECK, 0, 0), BST_CHECKED);
        EXPECT_EQ(frmSysGuards.flash.GetVariable("_root.GS_IEHomePageGuard"), "Disabled");
        usable(false);
    }
    // On, then off again. The setting stays True and the box ticked each time; only the status and
    // the controls follow the hijack guard.
    for (const bool hijackOn : {true, false}) {
        SCOPED_TRACE(hijackOn ? "the hijack guard switched on" : "the hijack guard switched off");
        ASSERT_TRUE(frmSysGuards.flash.SetCheck("_root.IEHijackGuard", hijackOn));
        Send("IDC_FS_IEHIJACKGUARD");
        EXPECT_TRUE(gb_ieDefaultPageGuard);
        EXPECT_EQ(settings::GetSetting("SystemGuard", "IEDefaultPageGuard"), "True");
        EXPECT_EQ(frmSysGuards.flash.GetVariable("_root.IEHomePageGuard"), "-1");
        EXPECT_EQ(frmSysGuards.flash.GetVariable("_root.GS_IEHomePageGuard"), hijackOn ? "Enabled" : "Disabled");
        usable(hijackOn);
    }
}

// The page opened again shows what was added since: the lists are read at every opening.
TEST_F(SysGuardsWindow, OpeningThePageAgainListsWhatWasAddedMeanwhile) {
    // Opens the page the way the main window does, which reads every list.
    frmMain.flash_FSCommand("IDC_FS_SYSGUARD", "");
    ASSERT_TRUE(frmSysGuards.Loaded());
    // stem_ is written only after this first opening, so it must not be listed yet.
    ASSERT_LT(Row(stem_), 0);
    const std::string clsid = "{C0A7B3E1-5D2F-4A6B-9C8D-7E5700000023}";
    const std::string bhoKey = std::string(guards::kBhoKey) + "\\" + clsid;
    // Recorded before the write, so TearDown removes the helper-object key whatever happens next.
    plantedKeys_.push_back({HKEY_LOCAL_MACHINE, bhoKey});
    ASSERT_TRUE(guards::WriteRawValue(HKEY_CURRENT_USER, kRun, stem_, {REG_SZ, std::string("C:\\late.exe\0", 13)}));
    ASSERT_TRUE(guards::WriteRawValue(HKEY_LOCAL_MACHINE, bhoKey, "", {REG_SZ, std::string("Late Helper") + '\0'}));
    // The same command with the page already open must read both lists again.
    frmMain.flash_FSCommand("IDC_FS_SYSGUARD", "");
    EXPECT_GE(Row(stem_), 0);
    EXPECT_NE(frmSysGuards.flash.GetVariable("_root.SAGString").find(stem_ + "|Enabled|"), std::string::npos);
    // The helper-object list string contains the CLSID of the key planted after the first opening.
    EXPECT_NE(frmSysGuards.flash.GetVariable("_root.BHOString").find(clsid), std::string::npos);
}

// With the page open, each Set of "Edit Startup Items" shows the places as they are now: a value
// written since is listed, one deleted since is not.
TEST_F(SysGuardsWindow, EachSetOfEditStartupItemsShowsThePlacesAsTheyAreNow) {
    // A value listed at the first Set and deleted before the next Set.
    const std::string gone = stem_ + "Gone";
    ASSERT_TRUE(guards::WriteRawValue(HKEY_CURRENT_USER, kRun, gone, {REG_SZ, std::string("C:\\gone.exe\0", 13)}));
    frmMain.flash_FSCommand("IDC_FS_SYSGUARD", "");
    Send("IDC_FS_SHOWTAB", "1");
    ASSERT_TRUE(frmSysGuards.flash.SetCheck("_root.EditStartupItems", true));
    ASSERT_TRUE(frmSysGuards.flash.ClickButton("IDC_FS_EDITSTARTUPITEMS"));
    ASSERT_LT(Row(stem_), 0);
    ASSERT_GE(Row(gone), 0);
    // Two Sets in a row, each after one new value is written. The delete on the second pass finds
    // nothing, which DeleteValueIfPresent allows.
    for (int set = 1; set <= 2; ++set) {
        const std::string name = stem_ + std::to_string(set);
        ASSERT_TRUE(guards::WriteRawValue(HKEY_CURRENT_USER, kRun, name, {REG_SZ, std::string("C:\\late.exe\0", 13)}));
        guards::DeleteValueIfPresent(HKEY_CURRENT_USER, kRun, gone);
        ASSERT_TRUE(frmSysGuards.flash.ClickButton("IDC_FS_EDITSTARTUPITEMS"));
        EXPECT_GE(Row(name), 0) << "Set " << set;
        EXPECT_NE(frmSysGuards.flash.GetVariable("_root.SAGString").find(name + "|Enabled|"), std::string::npos)
            << "Set " << set;
        EXPECT_LT(Row(gone), 0) << "Set " << set;
    }
}

// Ticked mid-session, the home-page guard protects the page the window shows, and the setting is
// kept at once.
TEST_F(SysGuardsWindow, TheHomePageGuardTickedLaterProtectsThePageShownAndIsKeptAtOnce) {
    gb_ieHijackGuard = true;
    // The global and the file hold different pages, so the checks can tell which one the window
    // shows and protects.
    gb_ieDefaultHomePage = "http://protected.example/";
    base::WriteText(folder / "Hjlst.qvl", "[IE]\r\nStartPage=http://seen-at-start.example/\r\n");
    frmSysGuards.Load();
    ASSERT_TRUE(guards::SwitchOf(guards::GuardKind::IEHijack).Running());
    // The movie shows the global's page, not the one in Hjlst.qvl.
    EXPECT_EQ(frmSysGuards.flash.GetVariable("_root.textOFRadioButton"), "http://protected.example/");
    ASSERT_TRUE(frmSysGuards.flash.ClickButton("IDC_FS_SHOWTAB", "4"));
    ASSERT_TRUE(frmSysGuards.flash.SetCheck("_root.IEHomePageGuard", true));
    Send("IDC_FS_IEHOMEPAGEGUARD");
    EXPECT_TRUE(gb_ieDefaultPageGuard);
    EXPECT_EQ(frmSysGuards.flash.GetVariable("_root.GS_IEHomePageGuard"), "Enabled");
    // Ticking the guard writes the page shown into the file, replacing the page found there at
    // start.
    EXPECT_EQ(guards::ReadIniKey(folder / "Hjlst.qvl", "IE", "StartPage"), "http://protected.example/");
    EXPECT_EQ(settings::GetSetting("SystemGuard", "IEDefaultPageGuard"), "True");
    ASSERT_TRUE(frmSysGuards.flash.SetCheck("_root.AddItToAlertSection", true));
    Send("IDC_FS_ADDITTOALERTSECTION");
    // The alert-section tick is saved at once as IERestoreHomePageAutomatic False.
    EXPECT_EQ(settings::GetSetting("SystemGuard", "IERestoreHomePageAutomatic"), "False");
    ASSERT_TRUE(frmSysGuards.flash.SetCheck("_root.IEHomePageGuard", false));
    Send("IDC_FS_IEHOMEPAGEGUARD");
    EXPECT_FALSE(gb_ieDefaultPageGuard);
    EXPECT_EQ(settings::GetSetting("SystemGuard", "IEDefaultPageGuard"), "False");
    // Ticked while the hijack guard does not run, it says it protects nothing.
    fakes_[static_cast<int>(guards::GuardKind::IEHijack)].running = false;
    ASSERT_TRUE(frmSysGuards.flash.SetCheck("_root.IEHomePageGuard", true));
    Send("IDC_FS_IEHOMEPAGEGUARD");
    EXPECT_EQ(frmSysGuards.flash.GetVariable("_root.GS_IEHomePageGuard"), "Disabled");
}

// One pass per default location: the add dialog's file browse, name and location list, each pass
// adding exactly one row with that location's name, user and quoted command.
TEST_F(SysGuardsWindow, TheAddDialogAddsOneRowForEachLocation) {
    frmSysGuards.Load();
    const auto& locations = modMain::StartupLocationDefaults();
    for (size_t index = 0; index < locations.size(); ++index) {
        const char* location = locations[index];
        SCOPED_TRACE(location);
        const size_t before = frmSysGuards.startupItems.Rows().size();
        // The add dialog's handler scripts its own inner file dialog. Answer 1 is OK, and the
        // scripted file name becomes the program chosen.
        base::modal::Expect("frmAddTask", [&](const Step&) -> long {
            base::modal::Expect("CommonDialog", 1);
            CommonDialog::SetScriptedFileName("C:\\Program Files\\Tool\\tool.exe");
            EXPECT_TRUE(frmAddTask.flash.ClickButton("IDC_FS_BROWSE"));
            EXPECT_TRUE(frmAddTask.flash.TypeText("_root.taskname", "My Tool"));
            // The location list row index matches the order of StartupLocationDefaults.
            EXPECT_TRUE(frmAddTask.flash.SelectListRow("AddIn", static_cast<int>(index)));
            EXPECT_TRUE(frmAddTask.flash.ClickButton("IDC_FS_ADD"));
            return 0;
        });
        Send("IDC_FS_STARTUP_ADDSTARTUP");
        ASSERT_EQ(frmSysGuards.startupItems.Rows().size(), before + 1);
        const auto& row = frmSysGuards.startupItems.Rows().back().item;
        const std::string loc = location;
        // A location starting with "Win.ini" names the row after the location; every other
        // location uses the typed task name.
        EXPECT_EQ(row.name, loc.rfind("Win.ini", 0) == 0 ? loc : "My Tool");
        EXPECT_EQ(row.location, loc);
        // Only the user Run key and the current user's Startup folder give Current User; every
        // other location gives All Users.
        EXPECT_EQ(row.user,
                  loc == "Registry(User Run)" || loc == "StartUp (Current User)" ? "Current User" : "All Users");
        // The chosen path is stored quoted, so a path with spaces stays one command.
        EXPECT_EQ(row.command, "\"C:\\Program Files\\Tool\\tool.exe\"");
        EXPECT_EQ(row.state, "Enabled");
    }
    // No program chosen: the message, no row; a cancelled Browse keeps it empty.
    const size_t before = frmSysGuards.startupItems.Rows().size();
    // Browse is answered 2 (Cancel), so no program is chosen and Add refuses although a name was
    // typed.
    const std::string shown = RefusedAdd([] {
        base::modal::Expect("CommonDialog", 2);
        EXPECT_TRUE(frmAddTask.flash.ClickButton("IDC_FS_BROWSE"));
        EXPECT_TRUE(frmAddTask.flash.TypeText("_root.taskname", "Name"));
    });
    EXPECT_EQ(shown, "You Must fill in Text Boxes");
    EXPECT_EQ(frmSysGuards.startupItems.Rows().size(), before);
}

// A configuration or a startup profile whose file cannot be written (a folder in its place) is told,
// and nothing is written over.
TEST_F(SysGuardsWindow, AConfigurationOrProfileThatCannotBeWrittenIsTold) {
    frmSysGuards.Load();
    const std::string config = guards::BhoConfigFile();
    // A folder where the configuration file should be makes the write fail while leaving the old
    // file untouched.
    ASSERT_TRUE(CreateDirectoryA(config.c_str(), nullptr));
    std::string shown = RefusedSave("Work");
    EXPECT_NE(shown.find("The configuration could not be saved:"), std::string::npos) << shown;
    EXPECT_NE(shown.find(config), std::string::npos) << shown;
    RemoveDirectoryA(config.c_str());

    // This local folder shadows the fixture's folder for the rest of the test. The profile lives
    // in a temporary folder, not the program folder.
    testing_support::TempFolder folder;
    const std::string profile = folder / "work.Pro";
    ASSERT_TRUE(CreateDirectoryA(profile.c_str(), nullptr));
    shown.clear();
    // The file dialog answers OK with the folder's path, so saving the profile meets the folder.
    base::modal::Expect("CommonDialog", 1);
    CommonDialog::SetScriptedFileName(profile);
    ExpectMessage(shown);
    Send("IDC_FS_STARTUP_SAVESTARTUP");
    EXPECT_NE(shown.find("The profile could not be written: " + profile), std::string::npos) << shown;
    // The same text also appears in the page's startup status line.
    EXPECT_EQ(frmSysGuards.flash.GetVariable("_root.startupStatus"), "The profile could not be written: " + profile);
    RemoveDirectoryA(profile.c_str());
}

TEST_F(SysGuardsWindow, ConfigurationsSavedAndLoadedThroughTheDialogs) {
    frmSysGuards.Load();
    // Rows are given in BHOProfile field order: name, state, description, version, module, CLSID,
    // and an empty last field.
    std::vector<guards::BHOProfile> rows = {
        {"One", "Enabled", "d", "1.0.0.0", "C:\\one.dll", "{11111111-2222-3333-4444-555555555555}", {}},
        {"Two", "Disabled", "", "", "", "{11111111-2222-3333-4444-666666666666}", {}}};
    frmSysGuards.bhoItems.ReplaceRows(rows);
    base::modal::Expect("frmSave", [&](const Step&) -> long {
        EXPECT_TRUE(frmSave.flash.TypeText("_root.profileName", "Work"));
        EXPECT_TRUE(frmSave.flash.ClickButton("IDC_FS_SAVE"));
        return 0;
    });
    Send("IDC_FS_BHO_SAVEBHOSETTING");
    // After one save the configuration file lists exactly one name.
    EXPECT_EQ(guards::BhoConfigurationNames(), std::vector<std::string>{"Work"});
    // The same name again: the message, the file unchanged.
    const std::string before = base::ReadWhole(guards::BhoConfigFile());
    std::string shown = RefusedSave("Work");
    EXPECT_EQ(shown, "Name already exist");
    EXPECT_EQ(base::ReadWhole(guards::BhoConfigFile()), before);

    // The rows are emptied so the load below must put both back.
    frmSysGuards.bhoItems.ReplaceRows({});
    base::modal::Expect("frmLoad", [&](const Step&) -> long {
        // The load dialog lists saved names each followed by '|'.
        EXPECT_EQ(frmLoad.flash.GetVariable("_root.profiles"), "Work|");
        // A name not in the list loads nothing, so the rows stay empty.
        frmLoad.flash.InjectCommand("IDC_FS_LOAD", "Elsewhere");  // not listed: nothing
        EXPECT_TRUE(frmSysGuards.bhoItems.Rows().empty());
        frmLoad.flash.InjectCommand("IDC_FS_LOAD", "Work");
        return 0;
    });
    Send("IDC_FS_BHO_LOADBHOSETTING");
    ASSERT_EQ(frmSysGuards.bhoItems.Rows().size(), 2u);
    EXPECT_EQ(frmSysGuards.bhoItems.Rows()[1].state, "Disabled");
    // NumberOfBHO holds the row count as text.
    EXPECT_EQ(frmSysGuards.flash.GetVariable("_root.NumberOfBHO"), "2");
}

TEST_F(SysGuardsWindow, UninstallAsksAndRunsTheProgramsOwnUninstaller) {
    testing_support::TempFolder temp;
    // The helper's path is built from this test executable's path: two folder levels are cut, then
    // guards\guards_test_uninstaller.exe is added. For example, C:\b\shell\t.exe becomes
    // C:\b\guards\guards_test_uninstaller.exe.
    char self[MAX_PATH];
    GetModuleFileNameA(nullptr, self, MAX_PATH);
    std::string helper = self;
    helper = helper.substr(0, helper.rfind('\\'));
    helper = helper.substr(0, helper.rfind('\\')) + "\\guards\\guards_test_uninstaller.exe";
    // The helper is copied to a temporary folder, so the Uninstall entry points there.
    ASSERT_TRUE(CopyFileA(helper.c_str(), (temp / "uninst.exe").c_str(), FALSE));
    const std::string key = std::string(guards::kUninstallKey) + stem_;
    const std::string marker = temp / "ran.txt";
    // The destructor removes the planted Uninstall key even when an assert ends the test.
    struct KeyGone {
        std::string key;
        ~KeyGone() { guards::DeleteKeyTree(HKEY_LOCAL_MACHINE, key); }
    } gone{key};
    ASSERT_TRUE(guards::WriteRawValue(HKEY_LOCAL_MACHINE, key, "DisplayName", {REG_SZ, stem_ + '\0'}));
    // The uninstall command line quotes both the program and the marker path. The test takes the
    // marker file appearing as the sign that the uninstaller ran.
    ASSERT_TRUE(guards::WriteRawValue(HKEY_LOCAL_MACHINE, key, "UninstallString",
                                      {REG_SZ, "\"" + (temp / "uninst.exe") + "\" \"" + marker + "\"" + '\0'}));
    frmSysGuards.Load();
    long row = -1;
    for (size_t i = 0; i < frmSysGuards.addRemove.size(); ++i)
        if (frmSysGuards.addRemove[i].key == stem_) row = static_cast<long>(i);
    ASSERT_GE(row, 0);
    // Cancel on the question, so nothing is started.
    base::modal::Expect("frmMsgBox", 2);  // Cancel: nothing starts
    Send("IDC_FS_UNINSTALL", std::to_string(row));
    // Gives a wrongly started process time to write the marker before the check.
    Sleep(300);
    EXPECT_FALSE(base::FileExists(marker));
    base::modal::Expect("frmMsgBox", 1);
    Send("IDC_FS_UNINSTALL", std::to_string(row));
    // Polls for at most 200 × 50 ms, about ten seconds, for the uninstaller to write its marker.
    for (int i = 0; i < 200 && !base::FileExists(marker); ++i) Sleep(50);
    EXPECT_TRUE(base::FileExists(marker));
    EXPECT_LT(static_cast<size_t>(row), frmSysGuards.addRemove.size());  // the row stays until the next opening
}

}  // namespace

namespace {

// The table checks how a BHO row argument becomes a row. The text plus one, rounded with halves to
// even, is the 1-based row.
TEST_F(SysGuardsWindow, RowArgumentsCountFromOneAndRoundHalvesToEven) {
    frmSysGuards.Load();
    std::vector<guards::BHOProfile> rows;
    // Five rows, all Enabled, each with its own CLSID.
    for (int i = 0; i < 5; ++i)
        rows.push_back({"Row" + std::to_string(i),
                        "Enabled",
                        "",
                        "",
                        "",
                        "{00000000-0000-0000-0000-00000000000" + std::to_string(i) + "}",
                        {}});
    // The argument plus one, rounded halves to even, is the 1-based row.
    const struct {
        const char* arg;
        int row;  // 0-based; -1: no row changes
    } cases[] = {{"0", 0},     {"1.5", 1}, {"2.5", 3}, {"0.4", 0}, {"3.6", 4}, {" 2 ", 2},
                 {"-0.6", -1}, {"5", -1},  {"x", -1},  {"", -1},   {"1e", -1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arg);
        // Rows are reset before every case, so only that case's toggle can show Disabled.
        frmSysGuards.bhoItems.ReplaceRows(rows);
        Send("IDC_FS_BHO_ENABLEDISABLE", c.arg);
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(frmSysGuards.bhoItems.Rows()[i].state, i == c.row ? "Disabled" : "Enabled") << i;
    }
}

TEST_F(SysGuardsWindow, MoreInfoShowsTheProgramInTheInformationWindow) {
    // The program is planted with a name and a publisher but no version value.
    PlantProgram({{"DisplayName", "Planted Editor " + stem_}, {"Publisher", "Example Corp"}});
    frmSysGuards.Load();
    const long row = ProgramRow();
    ASSERT_GE(row, 0);
    std::string name, publisher, version;
    // The handler reads the shown texts while the info window is modal, then closes it with its
    // own command.
    base::modal::Expect("frminfo", [&](const Step&) -> long {
        name = frminfo.flash.ShownText("_root.progname");
        publisher = frminfo.flash.ShownText("_root.publisher");
        version = frminfo.flash.ShownText("_root.version");
        frminfo.flash.InjectCommand("IDC_FS_CLOSE");
        return 0;
    });
    Send("IDC_FS_MOREINFO", std::to_string(row));
    EXPECT_EQ(name, "Planted Editor " + stem_);
    EXPECT_EQ(publisher, "Example Corp");  // known although the version is missing
    EXPECT_EQ(version, "NOT FOUND");
    // A non-numeric argument opens no info window.
    Send("IDC_FS_MOREINFO", "x");  // not a row: no window (an unscripted one would fail the test)
}

// A row the list does not have is the movie's fault: one error-log entry for each command, no window
// and no mark.
TEST_F(SysGuardsWindow, ARowBeyondItsListIsLoggedOnce) {
    frmSysGuards.Load();
    // The startup and program indexes are three past their lists' ends. The BHO index equals its
    // list's size, the first index past the end.
    const std::string startup = std::to_string(frmSysGuards.startupItems.Rows().size() + 3),
                      bho = std::to_string(frmSysGuards.bhoItems.Rows().size()),
                      program = std::to_string(frmSysGuards.addRemove.size() + 3);
    const struct {
        const char* command;
        // Held by reference; the strings declared above outlive this table.
        const std::string& row;
    } commands[] = {{"IDC_FS_STARTUP_ENABLEDISABLE", startup},
                    {"IDC_FS_STARTUP_DELETE", startup},
                    {"IDC_FS_BHO_DELETE", bho},
                    {"IDC_FS_BHO_ENABLEDISABLE", bho},
                    {"IDC_FS_BHO_VIEWINFO", bho},
                    {"IDC_FS_MOREINFO", program},
                    {"IDC_FS_UNINSTALL", program}};
    const std::string log = folder / "logs\\errorlog.txt";
    // Copies of the rows taken before any command, compared at the end to show nothing was marked.
    const auto startupRows = frmSysGuards.startupItems.Rows();
    const auto bhoRows = frmSysGuards.bhoItems.Rows();
    for (const auto& c : commands) {
        // The log is deleted before each command, so the count below covers that command only.
        DeleteFileA(log.c_str());
        Send(c.command, c.row);
        const std::string text = base::FileExists(log) ? base::ReadWhole(log) : std::string();
        size_t entries = 0;
        // Counts every "Error Number: 35600" entry in the log text. Each command must add exactly
        // one.
        for (size_t at = text.find("Error Number: 35600"); at != std::string::npos;
             at = text.find("Error Number: 35600", at + 1))
            ++entries;
        EXPECT_EQ(entries, 1u) << c.command << " " << c.row << "\n" << text;
        // With nothing selected, "@selected" must write nothing, so the log text stays as the
        // first command left it.
        Send(c.command, "@selected");  // nothing selected: nothing to say
        EXPECT_EQ(base::FileExists(log) ? base::ReadWhole(log) : std::string(), text) << c.command;
    }
    EXPECT_EQ(frmSysGuards.startupItems.Rows().size(), startupRows.size());
    for (size_t i = 0; i < startupRows.size(); ++i)
        EXPECT_EQ(frmSysGuards.startupItems.Rows()[i].item.state, startupRows[i].item.state);
    EXPECT_EQ(frmSysGuards.bhoItems.Rows().size(), bhoRows.size());
}

TEST_F(SysGuardsWindow, RemovedHelperObjectsComeBackThroughRestoreRemoved) {
    // With no removed-objects file, the first Restore has nothing to offer.
    DeleteFileA(guards::BhoRemovedFile().c_str());
    const std::string clsid = "{C0A7B3E1-5D2F-4A6B-9C8D-7E5700000017}";
    const std::string bhoKey = std::string(guards::kBhoKey) + "\\" + clsid, classKey = "CLSID\\" + clsid;
    plantedKeys_.push_back({HKEY_LOCAL_MACHINE, bhoKey});
    // The CLSID key under HKEY_CLASSES_ROOT is planted too, and it is recorded for TearDown like
    // the helper-object key.
    plantedKeys_.push_back({HKEY_CLASSES_ROOT, classKey});
    char self[MAX_PATH];
    GetModuleFileNameA(nullptr, self, MAX_PATH);
    ASSERT_TRUE(guards::WriteRawValue(HKEY_LOCAL_MACHINE, bhoKey, "", {REG_SZ, std::string("Planted Helper") + '\0'}));
    // InprocServer32 names this test executable, so the module the row shows is a file that
    // exists.
    ASSERT_TRUE(guards::WriteRawValue(HKEY_CLASSES_ROOT, classKey + "\\InprocServer32", "",
                                      {REG_SZ, std::string(self) + '\0'}));
    // Snapshots taken before the delete, compared after the restore to show both keys come back
    // exactly.
    const auto bhoBefore = guards::SnapshotKeyTree(HKEY_LOCAL_MACHINE, bhoKey);
    const auto classBefore = guards::SnapshotKeyTree(HKEY_CLASSES_ROOT, classKey);
    auto rowOf = [&]() -> long {
        const auto& rows = frmSysGuards.bhoItems.Rows();
        for (size_t i = 0; i < rows.size(); ++i)
            if (rows[i].clsid == clsid) return static_cast<long>(i);
        return -1;
    };
    frmSysGuards.Load();
    std::string shown;
    ExpectMessage(shown);
    Send("IDC_FS_BHO_RESTOREREMOVED");  // nothing kept yet: said so
    EXPECT_NE(shown.find("No removed helper object"), std::string::npos);

    ASSERT_GE(rowOf(), 0);
    Send("IDC_FS_BHO_DELETE", std::to_string(rowOf()));
    // One OK for the notice Apply shows after removing.
    base::modal::Expect("frmMsgBox", 1);  // the "next time you start" notice
    Send("IDC_FS_BHO_APPLY");
    EXPECT_LT(rowOf(), 0);
    // Apply also removed the class key, not only the helper-object entry.
    EXPECT_FALSE(guards::KeyExists(HKEY_CLASSES_ROOT, classKey));

    // Cancel on the offer keeps the helper object removed.
    base::modal::Expect("frmMsgBox", 2);  // Cancel: nothing comes back
    Send("IDC_FS_BHO_RESTOREREMOVED");
    EXPECT_FALSE(guards::KeyExists(HKEY_LOCAL_MACHINE, bhoKey));
    ExpectMessage(shown);
    Send("IDC_FS_BHO_RESTOREREMOVED");
    EXPECT_NE(shown.find("Planted Helper"), std::string::npos);
    EXPECT_EQ(guards::SnapshotKeyTree(HKEY_LOCAL_MACHINE, bhoKey), bhoBefore);
    EXPECT_EQ(guards::SnapshotKeyTree(HKEY_CLASSES_ROOT, classKey), classBefore);
    const long back = rowOf();
    ASSERT_GE(back, 0);
    EXPECT_EQ(frmSysGuards.bhoItems.Rows()[back].state, "Enabled");
    EXPECT_NE(frmSysGuards.flash.GetVariable("_root.BHOString").find("Planted Helper|Enabled|"), std::string::npos);
}

// A helper object whose copy cannot be kept in BHOProf.lst (a folder stands there) is not disabled:
// its key stays, and Apply's box says it was left as it was instead of only the success notice.
TEST_F(SysGuardsWindow, ADisableWhoseCopyCannotBeKeptIsToldInTheBox) {
    const std::string file = guards::BhoDisabledFile();
    // The disabled-objects file's text is kept, then the file is deleted so a folder can take its
    // place.
    const std::optional<std::string> before =
        base::FileExists(file) ? std::optional(base::ReadWhole(file)) : std::nullopt;
    DeleteFileA(file.c_str());
    const std::string clsid = "{C0A7B3E1-5D2F-4A6B-9C8D-7E5700000018}";
    const std::string bhoKey = std::string(guards::kBhoKey) + "\\" + clsid;
    plantedKeys_.push_back({HKEY_LOCAL_MACHINE, bhoKey});
    ASSERT_TRUE(guards::WriteRawValue(HKEY_LOCAL_MACHINE, bhoKey, "", {REG_SZ, std::string("Kept Helper") + '\0'}));
    const auto bhoBefore = guards::SnapshotKeyTree(HKEY_LOCAL_MACHINE, bhoKey);
    frmSysGuards.Load();
    long row = -1;
    for (size_t i = 0; i < frmSysGuards.bhoItems.Rows().size(); ++i)
        if (frmSysGuards.bhoItems.Rows()[i].clsid == clsid) row = static_cast<long>(i);
    ASSERT_GE(row, 0);
    // The destructor removes the folder and writes the saved text back, even when an assert ends
    // the test.
    struct Folder {  // in the file's place, and gone again whatever the test finds
        std::string path;
        std::optional<std::string> before;
        ~Folder() {
            RemoveDirectoryA(path.c_str());
            if (before) base::WriteText(path, *before);
        }
    } inPlace{file, before};
    // The folder is created only after Load, so the page read the rows normally before the disable
    // meets it.
    ASSERT_TRUE(CreateDirectoryA(file.c_str(), nullptr));
    Send("IDC_FS_BHO_ENABLEDISABLE", std::to_string(row));
    std::string shown;
    ExpectMessage(shown);
    Send("IDC_FS_BHO_APPLY");
    // Apply's box says the object was not changed and names it.
    EXPECT_NE(shown.find("Not changed"), std::string::npos) << shown;
    EXPECT_NE(shown.find("Kept Helper"), std::string::npos) << shown;
    EXPECT_EQ(guards::SnapshotKeyTree(HKEY_LOCAL_MACHINE, bhoKey), bhoBefore) << "the key went without its copy";
    EXPECT_NE(frmSysGuards.bhoItems.Rows()[row].state, "Disabled");  // its state as it was (no class: ERROR)
}

// A record the page cannot read whole (one line lost of the startup record, the helper objects'
// record held open by another program) is told when the page shows, and Apply tells in its box that
// nothing was changed; both files stay as they are.
TEST_F(SysGuardsWindow, ARecordNotReadWholeIsToldAndApplyChangesNothing) {
    const std::string startup = guards::StartupDisabledFile(), bho = guards::BhoDisabledFile();
    // A startup record of five lines for one item.
    const std::string lost = stem_ + "\r\nDisabled\r\nRegistry(User Run)\r\nCurrent User\r\nC:\\kept.exe\r\n";
    base::WriteText(startup, lost);
    // A helper-object record of six lines, whose only copy of the key is this text.
    const std::string kept =
        "Kept Helper\r\nDisabled\r\n\r\n\r\nC:\\kept.dll\r\n{C0A7B3E1-5D2F-4A6B-9C8D-7E5700000019}\r\n";
    base::WriteText(bho, kept);
    // Opened for reading with only delete sharing, so while held no other open for reading or
    // writing can succeed.
    base::FileHandle held(
        CreateFileA(bho.c_str(), GENERIC_READ, FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(held);
    frmSysGuards.Load();
    const std::string startupTold = frmSysGuards.flash.GetVariable("_root.startupStatus");
    EXPECT_NE(startupTold.find(startup), std::string::npos) << startupTold;
    EXPECT_NE(startupTold.find("Nothing is changed"), std::string::npos) << startupTold;
    const std::string bhoTold = frmSysGuards.flash.GetVariable("_root.bhoStatus");
    EXPECT_NE(bhoTold.find(bho), std::string::npos) << bhoTold;
    EXPECT_NE(bhoTold.find("Nothing is changed"), std::string::npos) << bhoTold;
    std::string shown;
    ExpectMessage(shown);
    Send("IDC_FS_STARTUP_APPLY");
    EXPECT_NE(shown.find("could not be read whole"), std::string::npos) << shown;
    shown.clear();
    ExpectMessage(shown);
    Send("IDC_FS_BHO_APPLY");
    EXPECT_NE(shown.find("could not be read whole"), std::string::npos) << shown;
    // The handle is closed before the file is read back below.
    held.reset();
    EXPECT_EQ(base::ReadWhole(startup), lost);
    ASSERT_TRUE(base::FileExists(bho)) << "the only copy of the helper object's key went";
    EXPECT_EQ(base::ReadWhole(bho), kept);
}

TEST_F(SysGuardsWindow, TabCaptionsAndTheAddDialogsMessageComeFromTheLanguagePack) {
    CreateDirectoryA((folder / "Language").c_str(), nullptr);
    // A pack with numbered keys: 1019 under Messages, and several captions under frmSysGuards.
    // Keys the pack lacks keep the English text.
    base::WriteText(folder / "Language\\Test.ini",
                    "[Messages]\r\n1019=Bitte beide Felder ausfuellen\r\n[frmSysGuards]\r\n1003=Autostart\r\n"
                    "1006=Autostart-Waechter\r\n1007=Eintraege bearbeiten\r\n1027=Favoriten-Waechter\r\n"
                    "1028=Entfuehrungs-Waechter\r\n1030=Startseiten-Waechter\r\n1048=BHO-Waechter\r\n"
                    "1031=In die Warnungen\r\n1008=Eintrag\r\n1010=Ort\r\n1013=Befehl\r\n"
                    "1017=Objekt\r\n1019=Beschreibung\r\n1022=Modul\r\n");
    // gb_languageFile names the pack file inside the Language folder. TearDown clears it.
    gb_languageFile = "Test.ini";
    frmSysGuards.Load();
    EXPECT_EQ(frmSysGuards.flash.GetVariable("_root.tabCaption1"), "Autostart");
    // tabCaption2 has no key in the pack, so it keeps its English caption.
    EXPECT_EQ(frmSysGuards.flash.GetVariable("_root.tabCaption2"), "BHO Guard");  // not in the pack
    // The check boxes of each page as the face shows them.
    const struct {
        long page;
        const char* caption;
        const char* shown;
    } checks[] = {{1, "_root.chkStartupAutoCaption", "Autostart-Waechter"},
                  {1, "_root.chkStartupManualCaption", "Eintraege bearbeiten"},
                  {2, "_root.chkBHOAutoCaption", "BHO-Waechter"},
                  {4, "_root.chkIEFavoritesGuardCaption", "Favoriten-Waechter"},
                  {4, "_root.chkIEHiJackGuardCaption", "Entfuehrungs-Waechter"},
                  {4, "_root.chkIEHomePageCaption", "Startseiten-Waechter"},
                  {4, "_root.optPutinAlertSectionCaption", "In die Warnungen"}};
    for (const auto& c : checks) {
        Send("IDC_FS_SHOWTAB", std::to_string(c.page));
        EXPECT_EQ(frmSysGuards.flash.ShownText(c.caption), c.shown) << c.caption;
    }
    // The startup list's column captions over its rows (the keys the pack lacks stay English).
    Send("IDC_FS_SHOWTAB", "1");
    ASSERT_TRUE(frmSysGuards.flash.SetCheck("_root.EditStartupItems", true));
    ASSERT_TRUE(frmSysGuards.flash.ClickButton("IDC_FS_EDITSTARTUPITEMS"));
    // Column captions are joined by tabs. State, User and When have no keys in the pack and stay
    // English.
    EXPECT_EQ(frmSysGuards.flash.ShownText("_root.SAGCaptions"), "Eintrag\tState\tOrt\tUser\tWhen\tBefehl");
    // The helper-object list's too.
    Send("IDC_FS_SHOWTAB", "2");
    EXPECT_EQ(frmSysGuards.flash.ShownText("_root.BHOCaptions"), "Objekt\tState\tBeschreibung\tVersion\tCLSID\tModul");
    EXPECT_EQ(gb_startupMessages[1], "Bitte beide Felder ausfuellen");
    // Nothing is typed, so Add refuses with the pack's message text.
    EXPECT_EQ(RefusedAdd([] {}), "Bitte beide Felder ausfuellen");
}

}  // namespace

namespace {

TEST_F(SysGuardsWindow, ProfilesGoThroughTheFileDialogAndACancelTouchesNothing) {
    testing_support::TempFolder temp;
    // A single enabled Run value, so the saved profile has a known first item.
    ASSERT_TRUE(guards::WriteRawValue(HKEY_CURRENT_USER, kRun, stem_, {REG_SZ, std::string("C:\\p.exe\0", 9)}));
    frmSysGuards.Load();
    const std::string profile = temp / "mine.Pro";
    // OK with a scripted path answers the file dialog, and the profile is written to that path.
    base::modal::Expect("CommonDialog", 1);
    CommonDialog::SetScriptedFileName(profile);
    Send("IDC_FS_STARTUP_SAVESTARTUP");
    const std::string saved = base::ReadWhole(profile);
    // A profile item is lines joined by CRLF, starting with name, state and location.
    EXPECT_NE(saved.find(stem_ + "\r\nEnabled\r\nRegistry(User Run)\r\n"), std::string::npos);
    // A name typed without an extension is saved as a profile, under the one extension the
    // dialog's first filter offers; a name with its own extension keeps it.
    for (const auto& [typed, file] : std::initializer_list<std::pair<std::string, std::string>>{
             {"profile1", "profile1.Pro"}, {"notes.txt", "notes.txt"}, {"v2.0\\second", "v2.0\\second.Pro"}}) {
        // The folder the third name needs; creating it again on later passes is harmless.
        CreateDirectoryA((temp / "v2.0").c_str(), nullptr);
        base::modal::Expect("CommonDialog", 1);
        CommonDialog::SetScriptedFileName(temp / typed);
        Send("IDC_FS_STARTUP_SAVESTARTUP");
        ASSERT_TRUE(base::FileExists(temp / file)) << typed << " was not saved as " << file;
        EXPECT_EQ(base::ReadWhole(temp / file), saved) << typed;
        // When an extension was added, no file under the bare typed name may also appear.
        if (file != typed) {
            EXPECT_FALSE(base::FileExists(temp / typed)) << typed;
        }
    }

    // A mark that is never applied. If the cancelled Load below reloaded anything, the mark would
    // be gone.
    Send("IDC_FS_STARTUP_ENABLEDISABLE", std::to_string(Row(stem_)));  // an unapplied mark
    base::modal::Expect("CommonDialog", 2);
    Send("IDC_FS_STARTUP_SAVESTARTUP");  // cancelled: the earlier file stays as it was
    EXPECT_EQ(base::ReadWhole(profile), saved);
    base::modal::Expect("CommonDialog", 2);
    Send("IDC_FS_STARTUP_LOADSTARTUP");  // cancelled: nothing reloaded
    EXPECT_EQ(frmSysGuards.startupItems.Rows()[Row(stem_)].item.state, "Disabled");

    // A profile cut inside its second item: the rows read are shown, and the page says so.
    const std::string cut = temp / "cut.Pro";
    // One complete item, then a second item cut after its state line.
    base::WriteText(cut,
                    "One\r\nEnabled\r\nRegistry(User Run)\r\nCurrent User\r\nCurrent User logs On\r\n"
                    "one.exe\r\nTwo\r\nDisabled\r\n");
    base::modal::Expect("CommonDialog", 1);
    CommonDialog::SetScriptedFileName(cut);
    Send("IDC_FS_STARTUP_LOADSTARTUP");
    // Two rows are shown, the second with the state its cut item did give.
    ASSERT_EQ(frmSysGuards.startupItems.Rows().size(), 2u);
    EXPECT_EQ(frmSysGuards.startupItems.Rows()[1].item.state, "Disabled");
    EXPECT_NE(frmSysGuards.flash.GetVariable("_root.startupStatus").find("incomplete"), std::string::npos);
    EXPECT_EQ(frmSysGuards.flash.GetVariable("_root.NumberOfSAG"), "2");
}

// The page's switches and buttons reach the window by its own movie: the password and a running
// scan hold them there. The page shown again through the tray's Show/Hide asks again before a
// switch acts; a wrong password leaves the guard as it was and the page for the home page.
TEST_F(SysGuardsWindow, ThePagesCommandsAskThePasswordAgainAfterShowHideAndWaitForAScan) {
    // A settings root of its own for the saved password.
    core_test::ScopedSettingsRoot store;
    // A stand-in cipher: the stored text is the password reversed.
    wiring::SetDecrypt([](const std::string& stored, std::string& plain) {
        plain.assign(stored.rbegin(), stored.rend());
        return true;
    });
    settings::SaveSetting("ScanSections", "Password", "1terceS");
    gb_enablePassword = true;
    // Queues an OK on the next password window, with the given text as what was entered.
    auto types = [](const char* text) {
        base::modal::Expect("frmEnterPassword", [text](const Step&) -> long {
            wiring::PasswordEntry() = text;
            return 1;
        });
    };
    FakeGuard& guard = fakes_[static_cast<int>(guards::GuardKind::Startup)];
    // Goes through the native controls: it clicks the Startup Guard tab, ticks the box only when
    // it is not already checked, then sends the page's Set command.
    auto tickStartupGuard = [] {
        HWND tab = FindWindowExA(frmSysGuards.flash.hWnd(), nullptr, "BUTTON", "Startup Guard");
        ASSERT_NE(tab, nullptr);
        SendMessageA(tab, BM_CLICK, 0, 0);
        HWND box = FindWindowExA(frmSysGuards.flash.hWnd(), nullptr, "BUTTON", "Enable Startup Guard");
        ASSERT_NE(box, nullptr);
        if (SendMessageA(box, BM_GETCHECK, 0, 0) != BST_CHECKED) SendMessageA(box, BM_CLICK, 0, 0);
        ASSERT_TRUE(frmSysGuards.flash.ClickButton("IDC_FS_ENABLESTARTUPGUARD"));
    };

    // The right password opens the page.
    types("Secret1");
    frmMain.cmdSystemGuards_Click();
    ASSERT_EQ(base::modal::Pending(), 0u);
    ASSERT_TRUE(frmSysGuards.Visible());
    // Hidden to the tray and shown again, so the next switch must ask for the password once more.
    frmMain.HideToTray();
    frmMain.mnuMainShowHide_Click();
    // Drops anything left queued before the wrong password is scripted.
    base::modal::ClearScript();
    types("wrong");
    tickStartupGuard();
    EXPECT_EQ(base::modal::Pending(), 0u) << "the switch acted without asking the password";
    base::modal::ClearScript();
    EXPECT_EQ(guard.starts, 0) << "started on a wrong password";
    EXPECT_FALSE(gb_startupGuard);
    EXPECT_FALSE(frmSysGuards.Visible()) << "the page stayed after a wrong password";
    // After a wrong password the main movie goes back to its Home frame.
    EXPECT_EQ(frmMain.flash.CurrentFrame(), frmMain::Home);
    // Every command of the page that changes something asks; cancelled, it opens no dialog (an
    // unscripted one fails the test) and changes nothing.
    const bool restore = gb_ieRestoreHomePageAutomatic;
    for (const char* command : {"IDC_FS_ENABLESTARTUPGUARD",
                                "IDC_FS_EDITSTARTUPITEMS",
                                "IDC_FS_BHOGUARD",
                                "IDC_FS_IEFAVORITESGUARD",
                                "IDC_FS_IEHIJACKGUARD",
                                "IDC_FS_IEHOMEPAGEGUARD",
                                "IDC_FS_ADDITTOALERTSECTION",
                                "IDC_FS_RADIOOFTEXT",
                                "IDC_FS_SAVEHOMEPAGE",
                                "IDC_FS_STARTUP_ENABLEDISABLE",
                                "IDC_FS_STARTUP_DELETE",
                                "IDC_FS_STARTUP_ADDSTARTUP",
                                "IDC_FS_STARTUP_SAVESTARTUP",
                                "IDC_FS_STARTUP_LOADSTARTUP",
                                "IDC_FS_STARTUP_RESET",
                                "IDC_FS_STARTUP_APPLY",
                                "IDC_FS_BHO_ENABLEDISABLE",
                                "IDC_FS_BHO_DELETE",
                                "IDC_FS_BHO_APPLY",
                                "IDC_FS_BHO_SAVEBHOSETTING",
                                "IDC_FS_BHO_LOADBHOSETTING",
                                "IDC_FS_BHO_RESTOREREMOVED",
                                "IDC_FS_UNINSTALL"}) {
        // Answer 2 cancels the password window. Pending 0 afterwards means that window was
        // actually asked.
        base::modal::Expect("frmEnterPassword", 2);  // Cancel
        // The argument "0" gives row commands a row to act on, so a command that skipped the
        // password would change something.
        Send(command, "0");
        EXPECT_EQ(base::modal::Pending(), 0u) << command << " asked no password";
        base::modal::ClearScript();
    }
    // Every guard stayed untouched through the cancelled commands.
    for (const FakeGuard& g : fakes_) EXPECT_EQ(g.starts + g.stops, 0);
    EXPECT_EQ(gb_ieRestoreHomePageAutomatic, restore);

    // Opened again with the password: the switch acts, and asks nothing more.
    types("Secret1");
    frmMain.cmdSystemGuards_Click();
    tickStartupGuard();
    EXPECT_EQ(base::modal::Pending(), 0u);
    // Opening the page and ticking the switch showed exactly one modal window, the password
    // window.
    EXPECT_EQ(base::modal::Seen().size(), 1u);
    EXPECT_TRUE(guard.running);

    // A scan running: the page changes nothing.
    gb_scanBusy = true;
    HWND box = FindWindowExA(frmSysGuards.flash.hWnd(), nullptr, "BUTTON", "Enable Startup Guard");
    ASSERT_NE(box, nullptr);
    SendMessageA(box, BM_CLICK, 0, 0);
    ASSERT_TRUE(frmSysGuards.flash.ClickButton("IDC_FS_ENABLESTARTUPGUARD"));
    gb_scanBusy = false;
    EXPECT_TRUE(guard.running) << "a switch acted while a scan ran";
    EXPECT_TRUE(gb_startupGuard);

    // Cleanup TearDown does not do. An earlier failing assert skips it.
    frmMenu.Unload();
    wiring::SetDecrypt({});
    gb_enablePassword = gb_passwordAccepted = false;
}

}  // namespace

// Delete is offered only for a row it can mark: greyed after Remove and with no row, set again
// by every row click; the startup toggle names the mark it will set.
TEST_F(SysGuardsWindow, DeleteIsGreyedForARowMarkedRemoveOnBothPages) {
    // One Run value and one helper object, so each page has a row to mark.
    ASSERT_TRUE(guards::WriteRawValue(HKEY_CURRENT_USER, kRun, stem_, {REG_SZ, std::string("C:\\a.exe\0", 9)}));
    const std::string clsid = "{C0A7B3E1-5D2F-4A6B-9C8D-7E5700000023}";
    const std::string bhoKey = std::string(guards::kBhoKey) + "\\" + clsid;
    plantedKeys_.push_back({HKEY_LOCAL_MACHINE, bhoKey});
    ASSERT_TRUE(guards::WriteRawValue(HKEY_LOCAL_MACHINE, bhoKey, "", {REG_SZ, std::string("Delete Helper") + '\0'}));
    frmSysGuards.Load();
    auto& movie = frmSysGuards.flash;

    frmSysGuards.ShowTab(1);
    ASSERT_TRUE(movie.SetCheck("_root.EditStartupItems", true));
    ASSERT_TRUE(movie.ClickButton("IDC_FS_EDITSTARTUPITEMS"));
    const long row = Row(stem_);
    ASSERT_GE(row, 0);
    // With no row chosen, Delete is greyed.
    EXPECT_FALSE(movie.ButtonEnabled("IDC_FS_STARTUP_DELETE")) << "no row chosen";
    Send("IDC_FS_STARTUP_SELECT", std::to_string(row));
    EXPECT_TRUE(movie.ButtonEnabled("IDC_FS_STARTUP_DELETE"));
    // On an Enabled row the toggle offers Disabled.
    EXPECT_EQ(movie.GetVariable("_root.startupToggleCaption"), "Disabled");
    // The click acts on the row SELECT chose.
    ASSERT_TRUE(movie.ClickButton("IDC_FS_STARTUP_DELETE"));
    EXPECT_EQ(frmSysGuards.startupItems.Rows()[row].item.state, "Remove");
    EXPECT_FALSE(movie.ButtonEnabled("IDC_FS_STARTUP_DELETE"));
    // On a Remove row the toggle offers Enabled, the state it would set.
    EXPECT_EQ(movie.GetVariable("_root.startupToggleCaption"), "Enabled") << "the toggle enables a Remove row";
    Send("IDC_FS_STARTUP_SELECT", std::to_string(row));  // a click on the same row keeps it greyed
    EXPECT_FALSE(movie.ButtonEnabled("IDC_FS_STARTUP_DELETE"));
    // The toggle turns the Remove mark into Enabled and offers Delete again.
    ASSERT_TRUE(movie.ClickButton("IDC_FS_STARTUP_ENABLEDISABLE"));
    EXPECT_EQ(frmSysGuards.startupItems.Rows()[row].item.state, "Enabled");
    EXPECT_TRUE(movie.ButtonEnabled("IDC_FS_STARTUP_DELETE"));
    // A second toggle disables the row; the caption now offers Enabled, and Delete stays
    // available.
    ASSERT_TRUE(movie.ClickButton("IDC_FS_STARTUP_ENABLEDISABLE"));
    EXPECT_EQ(movie.GetVariable("_root.startupToggleCaption"), "Enabled");
    EXPECT_TRUE(movie.ButtonEnabled("IDC_FS_STARTUP_DELETE")) << "a Disabled row can be marked Remove";

    // The helper-object page follows the same rules.
    frmSysGuards.ShowTab(2);
    long bho = -1;
    for (size_t i = 0; i < frmSysGuards.bhoItems.Rows().size(); ++i)
        if (frmSysGuards.bhoItems.Rows()[i].clsid == clsid) bho = static_cast<long>(i);
    ASSERT_GE(bho, 0);
    EXPECT_FALSE(movie.ButtonEnabled("IDC_FS_BHO_DELETE"));
    Send("IDC_FS_BHO_SELECT", std::to_string(bho));
    EXPECT_TRUE(movie.ButtonEnabled("IDC_FS_BHO_DELETE"));
    ASSERT_TRUE(movie.ClickButton("IDC_FS_BHO_DELETE"));
    EXPECT_EQ(frmSysGuards.bhoItems.Rows()[bho].state, "Remove");
    EXPECT_FALSE(movie.ButtonEnabled("IDC_FS_BHO_DELETE"));
    // The toggle on a Remove row sets it to Enabled, as on the startup page.
    ASSERT_TRUE(movie.ClickButton("IDC_FS_BHO_ENABLEDISABLE"));
    EXPECT_EQ(frmSysGuards.bhoItems.Rows()[bho].state, "Enabled");
    EXPECT_TRUE(movie.ButtonEnabled("IDC_FS_BHO_DELETE"));
}

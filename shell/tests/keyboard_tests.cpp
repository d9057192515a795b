// The program's windows by the keyboard alone, typed through the program's message loop: on a
// display of its own, where no other program takes the keyboard meanwhile.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "base/Modal.h"
#include "base/TextFile.h"
#include "base/testing/Testing.h"
#include "core/Globals.h"
#include "core/modMain.h"
#include "core/tests/CoreTestSupport.h"
#include "definitions/StringCipher.h"
#include "results/FindingList.h"
#include "results/RemoveSelected.h"
#include "shell/guards/frmSysGuards.h"
#include "shell/main/frmCustomSelect.h"
#include "shell/main/frmMain.h"
#include "shell/main/frmMenu.h"
#include "shell/main/frmScanNow.h"
#include "shell/options/frmMsgBox.h"
#include "shell/scan/frmResultBackup.h"
#include "shell/scan/frmScanSpy.h"
#include "shell/update/frmUpdate.h"
#include "ui/MessageLoop.h"
#include "ui/tests/KeyStrokes.h"

using base::modal::Step;

namespace {

// The main window with its movie over a program folder of the movies the windows show.
class WindowKeys : public ::testing::Test {
protected:
    void SetUp() override {
        CreateDirectoryA((folder / "Skin").c_str(), nullptr);
        for (const char* f : {"corvane.scw", "alerts.scw", "SysGuards.scw", "popup.scw", "Scanning.scw",
                              "LiveUpdate.scw", "Skin\\Corvane.skn", "Skin\\Remove.skn"})
            ASSERT_TRUE(CopyFileA((testing_support::ProgramDir() + "\\" + f).c_str(), (folder / f).c_str(), FALSE))
                << f;
        gb_backupPath = folder / "BackUp";
        CreateDirectoryA(gb_backupPath.c_str(), nullptr);
        gb_scanLogFile = folder / "logs\\ScanLog.log";
        gb_autoRemove = gb_playSounds = false;
        results::Findings().Clear();
        frmMain.Load();
        frmMain.flash.LoadMovie(0, modMain::FullPath_With_Filename("corvane.scw"));
        frmMain.Show();
    }
    void TearDown() override {
        for (ui::Form* f :
             std::initializer_list<ui::Form*>{&frmResultBackup, &frmScanSpy, &frmUpdate, &frmMsgBox, &frmCustomSelect,
                                              &frmScanNow, &frmMenu, &frmSysGuards, &frmMain})
            if (f->Loaded()) f->Unload();
        frmScanSpy.ShowResultsList = nullptr;
        results::SetRegEditRunner({});
        results::Findings().Clear();
        gb_backupPath.clear();
        gb_scanAborted = gb_scanBusy = false;
        base::modal::ClearScript();
    }
    void Box(long answer) {
        base::modal::Expect("frmMsgBox", [this, answer](const Step& s) -> long {
            boxes.push_back(s.text);
            return answer;
        });
    }
    void AddFile(const std::string& name, bool checked = true) {
        const std::string path = folder / name;
        base::WriteText(path, "spy");
        results::Finding f;
        f.kind = results::FindingKind::File;
        f.SpyType = "Spy";
        f.spyItem = path;
        f.ItemToolTip = path;
        f.Checked = checked;
        results::Findings().Add(f);
    }
    testing_support::ScopedProgramFolder folder;
    core_test::ScopedSettingsRoot settingsRoot;
    testing_support::TempFolder empty;
    std::vector<std::string> boxes;
};

std::string CaptionOf(HWND h) {
    char text[128] = {};
    GetWindowTextA(h, text, sizeof text);
    return text;
}

// Tab and Shift+Tab struck in the main window from its left column: every control the keyboard
// reaches until it is back.
std::vector<HWND> TabCycle(keys_test::Keyboard& keyboard, bool back = false) {
    HWND home = FindWindowExA(frmMain.flash.hWnd(), nullptr, "Button", "Home");
    keys_test::Front(frmMain.hWnd());
    SetFocus(home);
    std::vector<HWND> reached;
    for (int i = 0; i < 80; ++i) {
        HWND before = GetFocus();
        if (!keyboard.Strike(VK_TAB, back ? std::initializer_list<WORD>{VK_SHIFT} : std::initializer_list<WORD>{},
                             [&] { return GetFocus() != before; }) ||
            GetFocus() == home || !GetFocus())
            break;
        reached.push_back(GetFocus());
    }
    return reached;
}

// Tab goes from the left column to the controls of what the page area shows, and round to the left
// column again: the home panel's, the custom panel's (its folder tree no trap), System Guards', never
// the movie's own page lying hidden under the panel.
TEST_F(WindowKeys, TabWalksTheLeftColumnThenThePanelShownNeverAPageUnderIt) {
    struct Case {
        const char* name;
        std::function<void()> open;
        std::function<std::vector<HWND>()> shown;  // the panel's controls a user sees and can use
        std::vector<const char*> hidden;           // the movie's own buttons under the panel
    };
    auto movieControls = [](HWND movie) {
        std::vector<HWND> all;
        for (HWND h = GetWindow(movie, GW_CHILD); h; h = GetWindow(h, GW_HWNDNEXT))
            if (IsWindowVisible(h) && IsWindowEnabled(h) && (GetWindowLongA(h, GWL_STYLE) & WS_TABSTOP))
                all.push_back(h);
        return all;
    };
    const Case cases[] = {
        {"home panel",
         [] { frmMain.cmdScanNow_Click(); },
         [] {
             return std::vector<HWND>{frmMenu.cmdScan.hWnd(), frmMenu.cmdResetStat.hWnd(), frmMenu.lblWebSite.hWnd(),
                                      frmMenu.CmbLang.hWnd()};
         },
         {"Full Scan", "Quick Scan", "Custom Scan", "Reset Statistics"}},
        {"custom panel",
         [] {
             frmMain.cmdScanNow_Click();
             frmMenu.cmdScan_Click();
             frmScanNow.lblCustomSelection_Click();
         },
         [] {
             return std::vector<HWND>{frmCustomSelect.chkScanMemory.hWnd(), frmCustomSelect.chkRegistry.hWnd(),
                                      frmCustomSelect.optQuickScan.hWnd(),  frmCustomSelect.chkCookies.hWnd(),
                                      frmCustomSelect.treeSelect.hWnd(),    frmCustomSelect.cmdCancel.hWnd(),
                                      frmCustomSelect.cmdScan.hWnd()};
         },
         {"Full Scan", "Quick Scan", "Custom Scan", "Reset Statistics"}},
        {"system guards",
         [] { frmMain.flash_FSCommand("IDC_FS_SYSGUARD", ""); },
         [&] { return movieControls(frmSysGuards.flash.hWnd()); },
         {"Open System Guards"}},
    };
    keys_test::Keyboard keyboard;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.open();
        ui::DoEvents();
        const std::vector<HWND> reached = TabCycle(keyboard);
        ASSERT_FALSE(reached.empty());
        std::vector<std::string> captions;
        for (HWND h : reached) captions.push_back(CaptionOf(h));
        // The left column first, from Home down.
        const std::vector<std::string> column{"Results", "Remove List", "System Guards", "Alerts",
                                              "Options", "Live Update", "Help",          "About"};
        ASSERT_GE(captions.size(), column.size());
        EXPECT_EQ(std::vector<std::string>(captions.begin(), captions.begin() + column.size()), column);
        const std::vector<HWND> shown = c.shown();
        ASSERT_FALSE(shown.empty());
        for (HWND h : shown)
            EXPECT_NE(std::find(reached.begin(), reached.end(), h), reached.end())
                << "never reached: " << CaptionOf(h) << " (reached: " << ::testing::PrintToString(captions) << ")";
        for (const char* caption : c.hidden) {
            HWND under = FindWindowExA(frmMain.flash.hWnd(), nullptr, "Button", caption);
            if (under) {
                EXPECT_EQ(std::find(reached.begin(), reached.end(), under), reached.end()) << caption;
            }
        }
        // Shift+Tab walks the same controls back.
        std::vector<HWND> back = TabCycle(keyboard, true);
        std::reverse(back.begin(), back.end());
        EXPECT_EQ(back, reached);
        // The option buttons are one stop, the arrows choose among them.
        if (frmCustomSelect.Loaded() && IsWindowVisible(frmCustomSelect.hWnd())) {
            SetFocus(frmCustomSelect.optQuickScan.hWnd());
            keyboard.Strike(VK_DOWN);
            EXPECT_EQ(GetFocus(), frmCustomSelect.optDeepScan.hWnd());
            EXPECT_EQ(frmCustomSelect.optDeepScan.Value(), 1);
            EXPECT_EQ(frmCustomSelect.optQuickScan.Value(), 0);
        }
    }
}

// The results list by the keyboard alone, through the program's message loop, as it opens over the
// main window: the list has the keyboard, Down and Space tick a row, Tab reaches every button, Alt
// and a letter asks its question and the keyboard is back in the list after the box, Escape closes.
TEST_F(WindowKeys, TheKeyboardAloneTicksAsksAndClosesTheList) {
    modEncryption::LoadEncryption();
    results::SetRegEditRunner([](const std::string&) { return true; });
    AddFile("a.exe", false);
    AddFile("b.exe", false);
    frmResultBackup.Load();
    keys_test::Keyboard keyboard;
    auto caption = [] {
        char text[64] = {};
        if (GetFocus()) GetWindowTextA(GetFocus(), text, sizeof text);
        return std::string(text);
    };
    HWND window = nullptr, list = nullptr, afterBox = nullptr, activeAfterBox = nullptr;
    bool firstTicked = false, secondTicked = true;
    std::vector<std::string> reached;
    base::modal::Expect("frmResultBackup", [&](const Step&) -> long {
        window = frmResultBackup.hWnd();
        list = frmResultBackup.SpyListView.hWnd();
        keys_test::Front(window);
        EXPECT_EQ(GetFocus(), list) << "the list has not the keyboard as it opens";
        keyboard.Strike(VK_DOWN);
        keyboard.Strike(VK_SPACE);
        firstTicked = results::Findings().Rows()(1).Checked;
        secondTicked = results::Findings().Rows()(2).Checked;
        for (int i = 0; i < 8; ++i) {
            HWND before = GetFocus();
            keyboard.Strike(VK_TAB, {}, [&] { return GetFocus() != before; });
            if (GetFocus() == list) break;
            reached.push_back(caption());
        }
        Box(2);
        keyboard.Strike('K', {VK_MENU}, [&] { return !boxes.empty() && GetForegroundWindow() == window; });
        afterBox = GetFocus();
        activeAfterBox = GetActiveWindow();
        keyboard.Strike(VK_ESCAPE, {}, [] { return !frmResultBackup.Loaded(); });
        return 0;
    });
    frmResultBackup.Show(ui::vbModal, &frmMain);
    EXPECT_TRUE(firstTicked) << "Space did not tick the row Down reached";
    EXPECT_FALSE(secondTicked);
    for (const char* button : {"&Quarantine", "&Keep", "&Delete", "&Close"})
        EXPECT_NE(std::find(reached.begin(), reached.end(), button), reached.end())
            << "Tab never reached " << button << " (reached: " << ::testing::PrintToString(reached) << ")";
    EXPECT_EQ(boxes, std::vector<std::string>{"Move all checked items to the Keep List ?"}) << "Alt+K asked nothing";
    EXPECT_EQ(activeAfterBox, window) << "the keyboard went elsewhere after the box";
    EXPECT_EQ(afterBox, list);
    EXPECT_FALSE(frmResultBackup.Loaded()) << "Escape did not close the list";
    EXPECT_EQ(base::modal::Pending(), 0u);
}

// Enter on the finished scan's window is its Continue, typed through the program's message loop.
TEST_F(WindowKeys, EnterOnTheFinishedWindowIsContinue) {
    ASSERT_TRUE(CopyFileA((testing_support::ProgramDir() + "\\Scanning.scw").c_str(), (folder / "Scanning.scw").c_str(),
                          FALSE));
    frmScanSpy.ShowResultsList = [] {};
    frmScanSpy.Show();
    ASSERT_TRUE(frmScanSpy.ScanSelectedFolder(empty.path()));
    ASSERT_EQ("Continue", frmScanSpy.flash.GetVariable("_root.ButtonCaption"));
    keys_test::Keyboard keyboard;
    ASSERT_TRUE(keys_test::Front(frmScanSpy.hWnd()));
    keyboard.Strike(VK_RETURN, {}, [] { return !IsWindowVisible(frmScanSpy.hWnd()); });
    EXPECT_FALSE(IsWindowVisible(frmScanSpy.hWnd())) << "Enter left the finished window open";
}

// Escape, typed through the program's message loop, closes the window as its close button does.
TEST_F(WindowKeys, EscapeClosesTheWindow) {
    frmUpdate.Load();
    frmUpdate.Show();
    keys_test::Keyboard keyboard;
    ASSERT_TRUE(keys_test::Front(frmUpdate.hWnd()));
    keyboard.Strike(VK_ESCAPE, {}, [] { return !frmUpdate.Visible(); });
    EXPECT_FALSE(frmUpdate.Visible()) << "Escape left the window open";
}

// The Options page by the keyboard alone: Tab from the left column to Options, Enter, Tab to its first
// check box; Space ticks and clears it and the focus mark stays on it, as on the next one Tab
// reaches. The custom panel's check boxes and option buttons the same (Space, the arrows).
TEST_F(WindowKeys, TheOptionsCheckBoxesShowTheFocusMarkAsSpaceTicksThem) {
    keys_test::Keyboard keyboard;
    HWND movie = frmMain.flash.hWnd();
    HWND options = FindWindowExA(movie, nullptr, "Button", "Options");
    ASSERT_TRUE(options);
    ASSERT_TRUE(keys_test::Front(frmMain.hWnd()));
    SetFocus(FindWindowExA(movie, nullptr, "Button", "Alerts"));
    keyboard.Strike(VK_TAB, {}, [&] { return GetFocus() == options; });
    ASSERT_EQ(GetFocus(), options);
    HWND check = nullptr;
    keyboard.Strike(VK_RETURN, {}, [&] {
        return (check = FindWindowExA(movie, nullptr, "Button", "Add to context menu")) && IsWindowVisible(check);
    });
    ASSERT_TRUE(check) << "Enter on Options did not open the page";
    for (int i = 0; i < 20 && GetFocus() != check; ++i) {
        HWND before = GetFocus();
        keyboard.Strike(VK_TAB, {}, [&] { return GetFocus() != before; });
    }
    ASSERT_EQ(GetFocus(), check) << "Tab never reached the page's first check box";
    EXPECT_TRUE(keys_test::ShowsFocusMark(check)) << "no mark where Tab landed";
    for (int round = 0; round < 2; ++round) {
        const LRESULT was = SendMessageA(check, BM_GETCHECK, 0, 0);
        keyboard.Strike(VK_SPACE, {}, [&] { return SendMessageA(check, BM_GETCHECK, 0, 0) != was; });
        EXPECT_NE(SendMessageA(check, BM_GETCHECK, 0, 0), was) << "Space did not tick or clear the box";
        EXPECT_TRUE(keys_test::ShowsFocusMark(check)) << "Space took the mark away (round " << round << ")";
    }
    HWND before = GetFocus();
    keyboard.Strike(VK_TAB, {}, [&] { return GetFocus() != before; });
    EXPECT_TRUE(keys_test::ShowsFocusMark(GetFocus())) << "no mark on " << CaptionOf(GetFocus());

    frmMain.cmdScanNow_Click();
    frmMenu.cmdScan_Click();
    frmScanNow.lblCustomSelection_Click();
    ui::DoEvents();
    ASSERT_TRUE(IsWindowVisible(frmCustomSelect.hWnd()));
    SetFocus(options);
    for (int i = 0; i < 40 && GetFocus() != frmCustomSelect.chkScanMemory.hWnd(); ++i) {
        HWND was = GetFocus();
        keyboard.Strike(VK_TAB, {}, [&] { return GetFocus() != was; });
    }
    HWND memory = frmCustomSelect.chkScanMemory.hWnd();
    ASSERT_EQ(GetFocus(), memory) << "Tab never reached Scan Memory";
    const int memoryWas = frmCustomSelect.chkScanMemory.Value();
    keyboard.Strike(VK_SPACE, {}, [&] { return frmCustomSelect.chkScanMemory.Value() != memoryWas; });
    EXPECT_NE(frmCustomSelect.chkScanMemory.Value(), memoryWas);
    EXPECT_TRUE(keys_test::ShowsFocusMark(memory)) << "Space took Scan Memory's mark away";
    SetFocus(frmCustomSelect.optQuickScan.hWnd());
    keyboard.Strike(VK_DOWN, {}, [] { return GetFocus() == frmCustomSelect.optDeepScan.hWnd(); });
    ASSERT_EQ(GetFocus(), frmCustomSelect.optDeepScan.hWnd());
    EXPECT_TRUE(keys_test::ShowsFocusMark(frmCustomSelect.optDeepScan.hWnd())) << "the arrow left no mark";
}

}  // namespace

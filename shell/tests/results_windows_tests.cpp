// The results window, the backup-name dialog and the keep-list, backups and summary panels,
// driven as a user would: scripted answers to every box and dialog, real files and folders in a
// temporary program folder.
#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <mutex>
#include <thread>
// after windows.h
#include <commctrl.h>

#include <algorithm>

#include "base/Clock.h"
#include "base/Handles.h"
#include "base/Modal.h"
#include "base/RuntimeError.h"
#include "base/TextFile.h"
#include "base/testing/Testing.h"
#include "components/backup/Archive.h"
#include "core/Globals.h"
#include "core/Statistics.h"
#include "core/Wiring.h"
#include "core/Work.h"
#include "definitions/StringCipher.h"
#include "results/Backups.h"
#include "results/FindingList.h"
#include "results/KeepList.h"
#include "results/RemoveSelected.h"
#include "shell/main/frmMain.h"
#include "shell/main/frmMenu.h"
#include "shell/options/frmBackupName.h"
#include "shell/options/frmMsgBox.h"
#include "shell/options/modMainWindows.h"
#include "shell/scan/frmBackup.h"
#include "shell/scan/frmIgnore.h"
#include "shell/scan/frmResultBackup.h"
#include "shell/scan/frmResults.h"
#include "shell/scan/frmScanSpy.h"

using base::modal::Step;

namespace {

class ResultsWindowsTest : public ::testing::Test {
protected:
    void SetUp() override {
        CreateDirectoryA((folder / "Skin").c_str(), nullptr);
        const std::string from = testing_support::ProgramDir();
        for (const char* f : {"alerts.scw", "popup.scw", "Skin\\Corvane.skn", "Skin\\Remove.skn"})
            ASSERT_TRUE(CopyFileA((from + "\\" + f).c_str(), (folder / f).c_str(), FALSE))
                << f << " (error " << GetLastError() << ")";
        modEncryption::LoadEncryption();
        results::SetRegEditRunner([](const std::string&) { return true; });
        gb_backupPath = folder / "BackUp";
        gb_markChecked = true;
        frmMain.Load();
        // As the program connects them (app/Links.cpp).
        frmResultBackup.ShowRemovalProgress = [](long p) {
            frmMain.flash.SetVariable("_root.progressValue", std::to_string(p));
        };
        frmResultBackup.ShowHome = [] { frmMain.flash.SetVariable("_root.scanNow", "2"); };
        wiring::SetEndProgress([] { frmMain.flash.TPlay("_root.endOFTheProgress"); });
    }
    void TearDown() override {
        for (ui::Form* f : std::initializer_list<ui::Form*>{&frmResultBackup, &frmBackupName, &frmIgnore, &frmBackup,
                                                            &frmResults, &frmMsgBox, &frmMain})
            f->Unload();
        results::SetRegEditRunner({});
        gb_backupPath.clear();
        gb_markChecked = false;
        gb_scanBusy = false;
        frmResultBackup.ShowRemovalProgress = nullptr;
        frmResultBackup.ShowHome = nullptr;
        wiring::SetEndProgress({});
        base::modal::ClearScript();
    }
    // The next skinned box: remembers its text and answers.
    void Box(long answer) {
        base::modal::Expect("frmMsgBox", [this, answer](const Step& s) -> long {
            boxes.push_back(s.text);
            return answer;
        });
    }
    // Quarantine of the checked rows with the name typed into the backup-name dialog: the
    // confirmation box, the dialog, the box after it.
    void BackupAs(const std::string& name) {
        Box(1);
        base::modal::Expect("frmBackupName", [name](const Step&) -> long {
            EXPECT_TRUE(frmBackupName.flash.TypeText("_root.backup_txt.text", name));
            EXPECT_TRUE(frmBackupName.flash.ClickButton("IDC_FS_OKBACKUP", ""));
            return 1;
        });
        Box(1);
        frmResultBackup.cmdBackup.Click();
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
    std::vector<std::string> boxes;
};

}  // namespace

TEST_F(ResultsWindowsTest, NothingCheckedWarnsAndCancelChangesNothing) {
    frmResultBackup.Load();
    AddFile("a.exe", false);
    AddFile("b.exe", false);
    for (auto* button : {&frmResultBackup.cmdBackup, &frmResultBackup.cmdExclude, &frmResultBackup.cmdContinue}) {
        Box(1);
        button->Click();
    }
    ASSERT_EQ(boxes.size(), 3u);
    for (const auto& b : boxes) EXPECT_EQ(b, "Warning! Nothing selected for removal.");
    results::Findings().Rows()(1).Checked = true;
    for (auto* button : {&frmResultBackup.cmdBackup, &frmResultBackup.cmdExclude, &frmResultBackup.cmdContinue}) {
        Box(2);
        button->Click();
    }
    EXPECT_EQ(boxes[3], "Backup selected items?");
    EXPECT_EQ(boxes[4], "Move all checked items to the Keep List ?");
    EXPECT_EQ(boxes[5], "Remove the selected components from your system?");
    EXPECT_EQ(results::Findings().Count(), 2);
    EXPECT_TRUE(results::Findings().Rows()(1).Checked);
    EXPECT_TRUE(base::FileExists(folder / "a.exe"));
    EXPECT_EQ(base::modal::Pending(), 0u);
}

TEST_F(ResultsWindowsTest, DeleteRemovesTheCheckedAndLowersTheBusyFlag) {
    frmResultBackup.Load();
    AddFile("a.exe");
    AddFile("b.exe", false);
    Box(1);
    frmResultBackup.cmdContinue.Click();
    EXPECT_FALSE(base::FileExists(folder / "a.exe"));
    EXPECT_TRUE(base::FileExists(folder / "b.exe"));
    EXPECT_EQ(results::Findings().Count(), 1);
    EXPECT_FALSE(gb_scanBusy);
    EXPECT_EQ(gb_totalSpyFilesRemoved, 1);
    // The list survives the window: written at unload, read back at load with its check states.
    frmResultBackup.Unload();
    EXPECT_TRUE(base::FileExists(folder / "rslt.qvl"));
    frmResultBackup.Load();
    ASSERT_EQ(results::Findings().Count(), 1);
    EXPECT_EQ(results::Findings().Rows()(1).SubItems(2), folder / "b.exe");
    EXPECT_FALSE(results::Findings().Rows()(1).Checked) << "the user's unchecked row is not checked again by a reload";
    // Close writes the file and tells the main movie.
    DeleteFileA((folder / "rslt.qvl").c_str());
    frmResultBackup.cmdCancel.Click();
    EXPECT_FALSE(frmResultBackup.Loaded());
    EXPECT_TRUE(base::FileExists(folder / "rslt.qvl"));
    EXPECT_EQ(frmMain.flash.GetVariable("_root.scanNow"), "2");
    EXPECT_EQ(gb_totalSpywareFound, 1);
}

// The removal lets messages through (at its start and end, and while the registry editor runs):
// clicks on the window's buttons that arrive meanwhile start nothing, neither a second removal nor
// a quarantine, a keep, a close or a scan, and the one removal ends whole.
TEST_F(ResultsWindowsTest, ClicksThatArriveWhileTheRemovalRunsStartNothing) {
    frmResultBackup.Show();
    AddFile("a.exe");
    AddFile("b.exe");
    bool scanWindowDuring = true;
    results::SetRegEditRunner([&](const std::string&) {
        frmMain.flash.InjectCommand("IDC_FS_SCANMODE", "QUICKSCAN");
        scanWindowDuring = frmScanSpy.Loaded() || frmScanSpy.QuickScan();
        return true;
    });
    base::modal::Expect("frmMsgBox", [this](const Step& s) -> long {
        boxes.push_back(s.text);
        // Clicked again and again by an impatient user: they reach the window once the removal runs
        // (Delete is its Stop meanwhile, below).
        for (ui::CommandButton* b :
             {&frmResultBackup.cmdBackup, &frmResultBackup.cmdExclude, &frmResultBackup.cmdCancel})
            PostMessageA(b->hWnd(), BM_CLICK, 0, 0);
        return 1;
    });
    frmResultBackup.cmdContinue.Click();
    MSG left;
    EXPECT_FALSE(PeekMessageA(&left, nullptr, BM_CLICK, BM_CLICK, PM_NOREMOVE)) << "a click was not let through";
    EXPECT_EQ(boxes, std::vector<std::string>{"Remove the selected components from your system?"});
    EXPECT_FALSE(scanWindowDuring) << "a scan started during the removal";
    EXPECT_TRUE(frmResultBackup.Loaded()) << "the window went during its removal";
    EXPECT_FALSE(base::FileExists(folder / "a.exe"));
    EXPECT_FALSE(base::FileExists(folder / "b.exe"));
    EXPECT_EQ(results::Findings().Count(), 0);
    EXPECT_EQ(gb_totalSpyFilesRemoved, 2);
    EXPECT_FALSE(gb_scanBusy);
    EXPECT_EQ(base::modal::Pending(), 0u);
    // Once it ended the buttons answer again.
    Box(1);
    frmResultBackup.cmdContinue.Click();
    EXPECT_EQ(boxes.back(), "Warning! Nothing selected for removal.");
    if (frmScanSpy.Loaded()) frmScanSpy.Unload();
}

namespace {
struct DuringTheRemoval {
    int after = 0;  // items gone when the window is looked at
    std::string label, stopCaption;
    bool stopEnabled = false, othersEnabled = true;
};
DuringTheRemoval g_during;

// Looks at the window once enough items went, as a person does, and clicks Stop.
void CALLBACK LookAndStop(HWND, UINT, UINT_PTR id, DWORD) {
    if (!work::Busy() || results::Findings().Count() > g_during.after) return;
    KillTimer(nullptr, id);
    g_during.label = frmResultBackup.lblCount.Caption();
    g_during.stopCaption = frmResultBackup.cmdContinue.Caption();
    g_during.stopEnabled = IsWindowEnabled(frmResultBackup.cmdContinue.hWnd()) != FALSE;
    g_during.othersEnabled =
        IsWindowEnabled(frmResultBackup.cmdCancel.hWnd()) || IsWindowEnabled(frmResultBackup.cmdBackup.hWnd());
    PostMessageA(frmResultBackup.cmdContinue.hWnd(), BM_CLICK, 0, 0);
}
}  // namespace

// The removal the Delete button starts says what it does and how far it is, offers its Stop (the
// Delete button meanwhile, the others disabled), ends between two items when stopped, and tells
// its end; Delete again removes the rest.
TEST_F(ResultsWindowsTest, TheListsRemovalSaysHowFarItIsOffersStopAndTellsItsEnd) {
    frmResultBackup.Show();
    constexpr int kFiles = 120;
    for (int i = 0; i < kFiles; ++i) AddFile("spy" + std::to_string(i) + ".exe");
    frmResultBackup.SpyListView.Refresh();
    g_during = DuringTheRemoval{};
    g_during.after = kFiles - 10;
    base::modal::Expect("frmMsgBox", [](const Step&) -> long {
        SetTimer(nullptr, 0, 1, &LookAndStop);
        return 1;
    });
    frmResultBackup.cmdContinue.Click();
    const std::string removing = "Removing the checked items: ";
    EXPECT_EQ(g_during.label.substr(0, removing.size()), removing) << g_during.label;
    EXPECT_NE(g_during.label.find(" of 120 removed..."), std::string::npos) << g_during.label;
    EXPECT_EQ(g_during.stopCaption, "Stop Removal");
    EXPECT_TRUE(g_during.stopEnabled) << "no Stop offered";
    EXPECT_FALSE(g_during.othersEnabled);
    // Stopped between two items: what went is gone, each row left is there and still checked.
    const int left = results::Findings().Count();
    EXPECT_GT(left, 0) << "the stop was not heard";
    EXPECT_LT(left, kFiles - 9);
    for (int i = 1; i <= left; ++i) {
        EXPECT_TRUE(results::Findings().Rows()(i).Checked) << i;
        EXPECT_TRUE(base::FileExists(results::Findings().Rows()(i).SubItems(2))) << i;
    }
    int onDisk = 0;
    for (int i = 0; i < kFiles; ++i) onDisk += base::FileExists(folder / ("spy" + std::to_string(i) + ".exe"));
    EXPECT_EQ(onDisk, left);
    EXPECT_EQ(frmResultBackup.lblCount.Caption(), "The removal was stopped: " + std::to_string(kFiles - left) +
                                                      " removed, " + std::to_string(left) + " left in the list.");
    EXPECT_EQ(frmResultBackup.cmdContinue.Caption(), "&Delete");
    EXPECT_TRUE(IsWindowEnabled(frmResultBackup.cmdContinue.hWnd()));
    EXPECT_TRUE(IsWindowEnabled(frmResultBackup.cmdCancel.hWnd()));
    EXPECT_FALSE(gb_scanBusy);
    // Delete again: the rest goes, and the end is told.
    Box(1);
    frmResultBackup.cmdContinue.Click();
    EXPECT_EQ(results::Findings().Count(), 0);
    EXPECT_EQ(frmResultBackup.lblCount.Caption(),
              "The removal has finished: " + std::to_string(left) + " removed, 0 left in the list.");
    EXPECT_EQ(base::modal::Pending(), 0u);
}

namespace {
LRESULT CALLBACK CountPaints(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR paints) {
    if (msg == WM_PAINT) ++*reinterpret_cast<int*>(paints);
    return DefSubclassProc(hwnd, msg, wParam, lParam);
}
}  // namespace

// Found programs in a found folder, removed through the list: the list shows the rows going at a
// reader's pace, not drawn again after every row (each drawing of the list costs more than a row's
// delete), and once the removal has ended it shows what is left at once.
TEST_F(ResultsWindowsTest, TheListsRemovalDrawsItsRowsAtAReadersPaceNotOnceARow) {
    frmResultBackup.Show();
    CreateDirectoryA((folder / "dialers").c_str(), nullptr);
    constexpr int kPrograms = 300;
    for (int i = 0; i < kPrograms; ++i) AddFile("dialers\\egdial" + std::to_string(i) + ".exe");
    AddFile("kept.exe", false);
    frmResultBackup.SpyListView.Refresh();
    HWND list = frmResultBackup.SpyListView.hWnd();
    int paints = 0;
    ASSERT_TRUE(SetWindowSubclass(list, &CountPaints, 7, reinterpret_cast<DWORD_PTR>(&paints)));
    Box(1);
    const ULONGLONG began = GetTickCount64();
    frmResultBackup.cmdContinue.Click();
    const ULONGLONG took = GetTickCount64() - began;
    const int during = paints;
    RemoveWindowSubclass(list, &CountPaints, 7);
    EXPECT_EQ(results::Findings().Count(), 1);
    for (int i = 0; i < kPrograms; ++i)
        EXPECT_FALSE(base::FileExists(folder / ("dialers\\egdial" + std::to_string(i) + ".exe"))) << i;
    // Drawn at once when the rows began to go, then at most once a pace, and once at the end.
    const int allowed = static_cast<int>(took / ui::ListView::kRedrawPaceMs) + 3;
    EXPECT_LE(during, allowed) << "the list was drawn " << during << " times while " << kPrograms << " rows went in "
                               << took << " ms";
    // What is left shows now: the control holds the one row and draws it.
    EXPECT_EQ(SendMessageA(list, LVM_GETITEMCOUNT, 0, 0), 1);
    EXPECT_EQ(frmResultBackup.SpyListView.CellText(0, 2), folder / "kept.exe");
    EXPECT_FALSE(GetUpdateRect(list, nullptr, FALSE)) << "the list's last state waits to be drawn";
}

// The removal walks the rows by their places: a header click that would sort them and a click on
// a row's check box, arriving while it runs, change nothing. The unticked rows stay, in their order.
TEST_F(ResultsWindowsTest, WhileTheRemovalRunsTheListIsNeitherSortedNorTicked) {
    frmResultBackup.Show();
    AddFile("a.exe");
    AddFile("b.exe", false);
    AddFile("c.exe");
    AddFile("d.exe", false);
    HWND list = frmResultBackup.SpyListView.hWnd();
    RECT row{};
    row.left = LVIR_BOUNDS;
    ASSERT_TRUE(SendMessageA(list, LVM_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&row)));
    LVHITTESTINFO hit{};
    hit.pt = {row.left + 8, (row.top + row.bottom) / 2};
    ASSERT_EQ(SendMessageA(list, LVM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit)), 1);
    ASSERT_TRUE(hit.flags & LVHT_ONITEMSTATEICON) << "not b.exe's check box";
    HWND header = reinterpret_cast<HWND>(SendMessageA(list, LVM_GETHEADER, 0, 0));
    RECT column{};
    SendMessageA(header, HDM_GETITEMRECT, 2, reinterpret_cast<LPARAM>(&column));
    base::modal::Expect("frmMsgBox", [&](const Step& s) -> long {
        boxes.push_back(s.text);
        // They reach the list once the removal runs.
        const LPARAM onHeader = MAKELPARAM((column.left + column.right) / 2, (column.top + column.bottom) / 2);
        PostMessageA(header, WM_LBUTTONDOWN, MK_LBUTTON, onHeader);
        PostMessageA(header, WM_LBUTTONUP, 0, onHeader);
        PostMessageA(list, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(hit.pt.x, hit.pt.y));
        PostMessageA(list, WM_LBUTTONUP, 0, MAKELPARAM(hit.pt.x, hit.pt.y));
        return 1;
    });
    frmResultBackup.cmdContinue.Click();
    EXPECT_EQ(boxes, std::vector<std::string>{"Remove the selected components from your system?"});
    EXPECT_FALSE(base::FileExists(folder / "a.exe"));
    EXPECT_TRUE(base::FileExists(folder / "b.exe")) << "a row ticked during the removal was removed";
    EXPECT_FALSE(base::FileExists(folder / "c.exe"));
    ASSERT_EQ(results::Findings().Count(), 2);
    EXPECT_EQ(results::Findings().Rows()(1).SubItems(2), folder / "b.exe") << "the rows were sorted";
    EXPECT_FALSE(results::Findings().Rows()(1).Checked);
    // Once it ended the list answers again.
    const LPARAM onHeader = MAKELPARAM((column.left + column.right) / 2, (column.top + column.bottom) / 2);
    SendMessageA(header, WM_LBUTTONDOWN, MK_LBUTTON, onHeader);
    SendMessageA(header, WM_LBUTTONUP, 0, onHeader);
    EXPECT_EQ(results::Findings().Rows()(1).SubItems(2), folder / "d.exe");
}

// Clicks that arrive while a quarantine writes its backup start nothing: the backup is made of
// what was chosen, nothing is removed, kept or closed meanwhile.
TEST_F(ResultsWindowsTest, ClicksThatArriveWhileTheBackupRunsStartNothing) {
    frmResultBackup.Show();
    AddFile("a.exe");
    AddFile("b.exe");
    Box(1);
    base::modal::Expect("frmBackupName", [](const Step&) -> long {
        EXPECT_TRUE(frmBackupName.flash.TypeText("_root.backup_txt.text", "busy"));
        EXPECT_TRUE(frmBackupName.flash.ClickButton("IDC_FS_OKBACKUP", ""));
        // Clicked again by an impatient user: they reach the window once the backup runs.
        for (ui::CommandButton* b : {&frmResultBackup.cmdContinue, &frmResultBackup.cmdBackup,
                                     &frmResultBackup.cmdExclude, &frmResultBackup.cmdCancel})
            PostMessageA(b->hWnd(), BM_CLICK, 0, 0);
        return 1;
    });
    Box(1);
    frmResultBackup.cmdBackup.Click();
    MSG left;
    EXPECT_FALSE(PeekMessageA(&left, nullptr, BM_CLICK, BM_CLICK, PM_NOREMOVE)) << "a click was not let through";
    EXPECT_EQ(boxes, (std::vector<std::string>{"Backup selected items?",
                                               "The backup has been created successfully.\r\nIts name: busy"}));
    EXPECT_TRUE(frmResultBackup.Loaded()) << "the window went during its backup";
    EXPECT_TRUE(base::FileExists(gb_backupPath + "\\busy\\backup.cva"));
    EXPECT_TRUE(base::FileExists(folder / "a.exe"));
    EXPECT_TRUE(base::FileExists(folder / "b.exe"));
    EXPECT_EQ(results::Findings().Count(), 2);
    EXPECT_FALSE(gb_scanBusy);
    EXPECT_EQ(base::modal::Pending(), 0u);
}

namespace {
std::string g_toldClose;
bool g_stayedOpen = false;

// The program's close (its title bar's, its tray's) tried while the backup writes its archive.
void CALLBACK CloseDuringTheBackup(HWND, UINT, UINT_PTR id, DWORD) {
    if (work::Running() != work::Piece::Backup) return;
    KillTimer(nullptr, id);
    frmMain.RunsProgram = true;
    frmMain.Unload();
    frmMain.RunsProgram = false;
    g_toldClose = frmMain.StatusBar1.PanelText(1);
    g_stayedOpen = frmMain.Loaded();
}
}  // namespace

// A backup cut short would stay listed as a backup that cannot be restored: the program's close
// while it writes is told, and the backup is made whole.
TEST_F(ResultsWindowsTest, TheProgramsCloseWaitsForTheBackup) {
    frmResultBackup.Show();
    const std::string big = folder / "big.bin";
    base::WriteText(big, std::string(24 << 20, 'x'));
    results::Finding f;
    f.kind = results::FindingKind::File;
    f.SpyType = "Spy";
    f.spyItem = f.ItemToolTip = big;
    f.Checked = true;
    results::Findings().Add(f);
    work::SetView([](const std::string& line) { frmMain.WorkLine(line); });
    g_toldClose.clear();
    g_stayedOpen = false;
    Box(1);
    base::modal::Expect("frmBackupName", [](const Step&) -> long {
        // While its name is asked the backup has not begun: the dialog is a question.
        work::Tell("Live Update");
        EXPECT_EQ(frmMain.StatusBar1.PanelText(1),
                  "A question waits for its answer: Live Update did not start. Choose it again once it is answered.");
        EXPECT_TRUE(frmBackupName.flash.TypeText("_root.backup_txt.text", "whole"));
        EXPECT_TRUE(frmBackupName.flash.ClickButton("IDC_FS_OKBACKUP", ""));
        SetTimer(nullptr, 0, 1, &CloseDuringTheBackup);
        return 1;
    });
    Box(1);
    frmResultBackup.cmdBackup.Click();
    EXPECT_EQ(g_toldClose,
              "The backup is running: Closing the program did not start. Choose it again when it has finished.");
    // The line speaks of the work that runs now: it went with the backup, the list still open.
    EXPECT_EQ(frmMain.StatusBar1.PanelText(1), "");
    work::SetView({});
    EXPECT_TRUE(g_stayedOpen);
    EXPECT_EQ(boxes.back(), "The backup has been created successfully.\r\nIts name: whole");
    EXPECT_TRUE(base::FileExists(gb_backupPath + "\\whole\\backup.cva"));
}

TEST_F(ResultsWindowsTest, BackupNameDialogCancelMakesNoBackup) {
    frmResultBackup.Load();
    AddFile("a.exe");
    Box(1);
    base::modal::Expect("frmBackupName", [](const Step&) -> long { return 2; });
    frmResultBackup.cmdBackup.Click();
    std::vector<results::BackupRow> rows;
    results::FillBackupList(gb_backupPath, false, 10, base::Now(), rows);
    EXPECT_TRUE(rows.empty()) << "Cancel made a backup";
    EXPECT_EQ(boxes.size(), 1u) << "no success message after Cancel";

    BackupAs("my backup");
    EXPECT_TRUE(base::FileExists(gb_backupPath + "\\my-backup\\backup.cva"));
    EXPECT_EQ(boxes.back(),
              "The backup has been created successfully.\r\nIts name: my-backup\r\nThe name typed "
              "cannot name a folder as it stands, or a backup has it already, so it was changed: \"my "
              "backup\"");
    EXPECT_TRUE(base::FileExists(folder / "a.exe")) << "a backup removes nothing";
}

TEST_F(ResultsWindowsTest, BackupNameDialogShowsACommandItDoesNotKnow) {
    frmBackupName.Load();
    std::string shown;
    base::modal::Expect("MsgBox", [&](const Step& s) -> long {
        shown = s.text;
        return IDOK;
    });
    frmBackupName.flash.InjectCommand("IDC_FS_SOMETHING");
    EXPECT_EQ(shown, "IDC_FS_SOMETHING");
    EXPECT_EQ(base::modal::Pending(), 0u);
}

// A backup that fails ends the main movie's progress clip and is logged.
TEST_F(ResultsWindowsTest, AFailedQuarantineEndsTheProgressClip) {
    frmResultBackup.Load();
    AddFile("a.exe");
    base::modal::Expect("frmMsgBox", [](const Step&) -> long { throw base::RuntimeError(5); });
    const size_t played = frmMain.flash.PlayedClips().size();
    frmResultBackup.cmdBackup.Click();
    ASSERT_EQ(frmMain.flash.PlayedClips().size(), played + 1);
    EXPECT_EQ(frmMain.flash.PlayedClips().back(), "_root.endOFTheProgress");
    EXPECT_NE(base::ReadWhole(folder / "logs\\errorlog.txt").find("Method: cmdBackup"), std::string::npos);
}

TEST_F(ResultsWindowsTest, KeepMovesCheckedRowsAndTheKeepListPanelTakesThemOut) {
    frmResultBackup.Load();
    for (int i = 0; i < 10; ++i) AddFile("f" + std::to_string(i) + ".exe", i % 3 == 0 && i);
    Box(1);
    frmResultBackup.cmdExclude.Click();
    EXPECT_EQ(results::Findings().Count(), 7);
    EXPECT_EQ(frmResultBackup.lblCount.Caption(), "7: Components found");

    frmIgnore.Load();
    ASSERT_EQ(frmIgnore.Records().size(), 3u);
    EXPECT_TRUE(frmIgnore.CmdRemove.Enabled());
    frmIgnore.addIgnoreListToFlash();
    EXPECT_EQ(frmMain.flash.GetVariable("_root.NumberOfIgnoreList"), "3");
    const std::string s = frmMain.flash.GetVariable("_root.IgnoreListString");
    EXPECT_EQ(std::count(s.begin(), s.end(), '|'), 9);
    EXPECT_EQ(s.rfind("MALWARE FILE|Spy|", 0), 0u);
    // Remove with no row chosen, and Remove Selection with none ticked: the user is told, nothing goes.
    std::vector<std::string> told;
    for (int i = 0; i < 2; ++i)
        base::modal::Expect("frmMsgBox", [&](const base::modal::Step& step) -> long {
            told.push_back(step.text);
            return 1;
        });
    frmIgnore.removeIgnoreList("");
    frmIgnore.setAllChecked(false);
    frmIgnore.CmdRemove_Click();
    EXPECT_EQ(told, (std::vector<std::string>{"Choose an item of the Keep List first.",
                                              "Tick the items to take off the Keep List first."}));
    EXPECT_EQ(frmIgnore.Records().size(), 3u);
    frmIgnore.removeIgnoreList("0,x,2");
    ASSERT_EQ(frmIgnore.Records().size(), 1u);
    EXPECT_EQ(frmIgnore.Records()[0].kind, "Malware File");  // stored as read, shown upper-cased
    EXPECT_EQ(frmMain.flash.GetVariable("_root.NumberOfIgnoreList"), "1");
    frmIgnore.setAllChecked(true);
    frmIgnore.CmdRemove_Click();
    EXPECT_FALSE(base::FileExists(folder / "ignorelist.ign"));
    EXPECT_FALSE(frmIgnore.CmdRemove.Enabled());
}

// The results page's keep list is the stored list as it is at each opening, and its Remove takes
// the chosen record, by what it is, out of the stored list as it is then: records kept from the
// results window since the page opened stay. So does the panel's Remove Selection.
TEST_F(ResultsWindowsTest, TheKeepListsRemoveTakesOutTheChosenRecordsFromTheListAsItIsNow) {
    const std::string path = folder / results::kIgnoreListFile;
    results::RewriteKeepList(
        path, {{"Malware File", "C:\\keep\\a.exe", "Spy A"}, {"Malware File", "C:\\keep\\b.exe", "Spy B"}});
    ASSERT_TRUE(
        CopyFileA((testing_support::ProgramDir() + "\\corvane.scw").c_str(), (folder / "corvane.scw").c_str(), FALSE));
    frmMain.flash.LoadMovie(0, folder / "corvane.scw");
    auto shown = [] { return frmMain.flash.ListRowTexts("IgnoreList"); };
    auto keep = [&](const std::string& file) {
        AddFile(file);
        Box(1);
        frmResultBackup.cmdExclude.Click();
    };
    auto items = [&] {
        std::vector<std::string> out;
        for (const results::IgnoreRecord& r : results::ReadKeepList(path)) out.push_back(r.item);
        return out;
    };
    ASSERT_TRUE(frmMain.flash.ClickButton("IDC_FS_RESULTS"));
    ASSERT_EQ(shown().size(), 2u);

    frmResultBackup.Load();
    keep("c.exe");
    ASSERT_TRUE(frmMain.flash.ClickButton("IDC_FS_RESULTS"));
    EXPECT_EQ(shown().size(), 3u) << "the page shows the list of its first opening";
    keep("d.exe");  // after the page opened

    const std::vector<std::string> rows = shown();
    const auto a = std::find_if(rows.begin(), rows.end(),
                                [](const std::string& r) { return r.find("a.exe") != std::string::npos; });
    ASSERT_NE(a, rows.end());
    ASSERT_TRUE(frmMain.flash.SelectListRow("IgnoreList", static_cast<int>(a - rows.begin())));
    ASSERT_TRUE(frmMain.flash.ClickButton("IDC_FS_RESUTSIGNORE", "@ignore"));
    EXPECT_EQ(items(), (std::vector<std::string>{"C:\\keep\\b.exe", folder / "c.exe", folder / "d.exe"}));
    EXPECT_EQ(shown().size(), 3u);

    // The panel, every row it shows checked and removed: a record kept since it was filled stays.
    keep("e.exe");
    frmIgnore.cmdCheckAll.Click();
    frmIgnore.CmdRemove.Click();
    EXPECT_EQ(items(), std::vector<std::string>{folder / "e.exe"});
    EXPECT_EQ(frmIgnore.Records().size(), 1u);
}

TEST_F(ResultsWindowsTest, BackupsPanelListsRestoresAndDeletes) {
    frmBackup.Load();
    frmBackup.FillBackupList();
    frmBackup.addBackupListInFlash();
    EXPECT_EQ(frmMain.flash.GetVariable("_root.NumberOfBackup"), "0");
    EXPECT_EQ(frmMain.flash.GetVariable("_root.BackupString"), "");
    EXPECT_EQ(frmMain.flash.GetVariable("_root.BackupListener"), "1");
    EXPECT_FALSE(frmBackup.cmdRestore.Enabled());

    frmResultBackup.Load();
    AddFile("a.exe");
    BackupAs("one");
    base::WriteText(folder / "a.exe", "changed");
    base::WriteText(gb_backupPath + "\\stray.txt", "not a backup");

    frmBackup.FillBackupList();
    ASSERT_EQ(frmBackup.BackupList.CellText(0, 1), "one");
    // Restore and Delete of the main movie's results page, on the row chosen in its list.
    ASSERT_TRUE(
        CopyFileA((testing_support::ProgramDir() + "\\corvane.scw").c_str(), (folder / "corvane.scw").c_str(), FALSE));
    frmMain.flash.LoadMovie(0, folder / "corvane.scw");
    ASSERT_TRUE(frmMain.flash.ClickButton("IDC_FS_RESULTS"));
    ASSERT_TRUE(frmMain.flash.SelectListRow("Backup", 0));
    // a.exe was changed since the backup: the restore asks, naming it, and Cancel restores nothing.
    const std::string question = results::ReplaceFileQuestion(folder / "a.exe");
    Box(2);
    Box(1);
    ASSERT_TRUE(frmMain.flash.ClickButton("IDC_FS_RESULTSBACKUP", "@backup"));
    ASSERT_GE(boxes.size(), 2u);
    EXPECT_EQ(boxes[boxes.size() - 2], question);
    EXPECT_EQ(boxes.back(), "The backup could not be restored. The restore was called off before " +
                                (folder / "a.exe") + " was replaced. Nothing was changed.");
    EXPECT_EQ(base::ReadWhole(folder / "a.exe"), "changed");
    // The list was sent again after the command: the row is chosen anew.
    ASSERT_TRUE(frmMain.flash.SelectListRow("Backup", 0));
    Box(1);
    Box(1);
    ASSERT_TRUE(frmMain.flash.ClickButton("IDC_FS_RESULTSBACKUP", "@backup"));
    EXPECT_EQ(boxes[boxes.size() - 2], question);
    EXPECT_EQ(base::ReadWhole(folder / "a.exe"), "spy");
    EXPECT_EQ(boxes.back(), "The backup has been restored successfully.");
    // The list is sent again after a command: the row is chosen anew.
    ASSERT_TRUE(frmMain.flash.SelectListRow("Backup", 0));
    Box(1);
    ASSERT_TRUE(frmMain.flash.ClickButton("IDC_FS_RESULTSDELETEBACKUP", "@backup"));
    EXPECT_EQ(boxes.back(), "Delete this backup?\r\none");
    EXPECT_FALSE(base::FolderExists(gb_backupPath + "\\one"));
    EXPECT_EQ(frmMain.flash.GetVariable("_root.NumberOfBackup"), "0");
    EXPECT_TRUE(base::FileExists(gb_backupPath + "\\stray.txt"));
}

namespace {

// The row of a list (the movie's or the panel's) whose text holds `name`, 0-based; -1 when none.
int MovieRow(const std::string& name) {
    const std::vector<std::string> rows = frmMain.flash.ListRowTexts("Backup");
    for (size_t i = 0; i < rows.size(); ++i)
        if (rows[i].find(name) != std::string::npos) return static_cast<int>(i);
    return -1;
}
int PanelRow(const std::string& name) {
    for (int i = 0; i < frmBackup.BackupList.ListItems.Count(); ++i)
        if (frmBackup.BackupList.CellText(i, 1) == name) return i + 1;
    return 0;
}

}  // namespace

// "Delete backup after restore" on: the backup restored goes, the lists show the root again with
// nothing chosen, and the next Delete or Restore asks for a choice instead of acting on the backup
// that took the row; in the main movie's results page and in the backups panel.
TEST_F(ResultsWindowsTest, AfterARestoreThatDeletesItsBackupNoOtherBackupIsChosen) {
    frmResultBackup.Load();
    AddFile("a.exe");
    for (const char* name : {"alpha", "beta", "gamma", "delta"}) BackupAs(name);
    ASSERT_TRUE(
        CopyFileA((testing_support::ProgramDir() + "\\corvane.scw").c_str(), (folder / "corvane.scw").c_str(), FALSE));
    frmMain.flash.LoadMovie(0, folder / "corvane.scw");
    gb_deleteBackupAfterRestore = true;
    const std::string choose = "Choose a backup in the list first.";

    ASSERT_TRUE(frmMain.flash.ClickButton("IDC_FS_RESULTS"));
    ASSERT_EQ(frmMain.flash.ListRowTexts("Backup").size(), 4u);
    base::WriteText(folder / "a.exe", "changed");
    ASSERT_TRUE(frmMain.flash.SelectListRow("Backup", MovieRow("beta")));
    Box(1);  // a.exe changed since: replace it
    Box(1);
    Box(1);
    ASSERT_TRUE(frmMain.flash.ClickButton("IDC_FS_RESULTSBACKUP", "@backup"));
    EXPECT_EQ(base::ReadWhole(folder / "a.exe"), "spy");
    EXPECT_EQ(boxes.back(), "Delete this backup?\r\nbeta");
    EXPECT_FALSE(base::FolderExists(gb_backupPath + "\\beta"));
    EXPECT_EQ(frmMain.flash.ListRowTexts("Backup").size(), 3u) << "the list is not sent again";
    EXPECT_EQ(MovieRow("beta"), -1);
    base::WriteText(folder / "a.exe", "changed");
    for (const char* command : {"IDC_FS_RESULTSDELETEBACKUP", "IDC_FS_RESULTSBACKUP"}) {
        Box(1);
        Box(1);
        ASSERT_TRUE(frmMain.flash.ClickButton(command, "@backup"));
        EXPECT_EQ(boxes.back(), choose) << command;
        base::modal::ClearScript();
    }
    EXPECT_EQ(base::ReadWhole(folder / "a.exe"), "changed");
    for (const char* name : {"alpha", "gamma", "delta"})
        EXPECT_TRUE(base::FolderExists(gb_backupPath + "\\" + name)) << name;

    // The panel: its chosen row restored and deleted, then nothing chosen.
    frmBackup.FillBackupList();
    frmBackup.BackupList.Select(PanelRow("alpha"));
    Box(1);  // a.exe changed since: replace it
    Box(1);
    Box(1);
    frmBackup.cmdRestore.Click();
    EXPECT_EQ(boxes.back(), "Delete this backup?\r\nalpha");
    EXPECT_FALSE(base::FolderExists(gb_backupPath + "\\alpha"));
    EXPECT_EQ(frmBackup.BackupList.SelectedIndex(), 0);
    for (ui::CommandButton* button : {&frmBackup.cmdClean, &frmBackup.cmdRestore}) {
        Box(1);
        Box(1);
        button->Click();
        EXPECT_EQ(boxes.back(), choose) << button->Name();
        base::modal::ClearScript();
    }
    for (const char* name : {"gamma", "delta"}) EXPECT_TRUE(base::FolderExists(gb_backupPath + "\\" + name)) << name;
    gb_deleteBackupAfterRestore = false;
}

// The backup chosen in the movie is the one deleted, named in the question, though the panel
// deleted another one since the movie's list was sent.
TEST_F(ResultsWindowsTest, TheMoviesDeleteActsOnTheBackupChosenAfterThePanelChangedTheRoot) {
    frmResultBackup.Load();
    AddFile("a.exe");
    for (const char* name : {"alpha", "beta", "gamma"}) BackupAs(name);
    ASSERT_TRUE(
        CopyFileA((testing_support::ProgramDir() + "\\corvane.scw").c_str(), (folder / "corvane.scw").c_str(), FALSE));
    frmMain.flash.LoadMovie(0, folder / "corvane.scw");
    ASSERT_TRUE(frmMain.flash.ClickButton("IDC_FS_RESULTS"));
    ASSERT_TRUE(frmMain.flash.SelectListRow("Backup", MovieRow("beta")));

    frmBackup.BackupList.Select(PanelRow("alpha"));
    Box(1);
    frmBackup.cmdClean.Click();
    EXPECT_EQ(boxes.back(), "Delete this backup?\r\nalpha");
    ASSERT_FALSE(base::FolderExists(gb_backupPath + "\\alpha"));

    Box(1);
    ASSERT_TRUE(frmMain.flash.ClickButton("IDC_FS_RESULTSDELETEBACKUP", "@backup"));
    EXPECT_EQ(boxes.back(), "Delete this backup?\r\nbeta");
    EXPECT_FALSE(base::FolderExists(gb_backupPath + "\\beta"));
    EXPECT_TRUE(base::FolderExists(gb_backupPath + "\\gamma"));
    EXPECT_EQ(frmMain.flash.ListRowTexts("Backup").size(), 1u);
}

// A name too long for a folder under the backup root is refused before anything is made, and
// the box says why; no error is logged.
TEST_F(ResultsWindowsTest, ABackupNameTooLongForItsFolderIsRefusedSayingWhy) {
    frmResultBackup.Load();
    AddFile("a.exe");
    BackupAs(std::string(250 - gb_backupPath.size(), 'n'));
    ASSERT_FALSE(boxes.empty());
    EXPECT_EQ(boxes.back().rfind("The backup name is too long to make its folder, and nothing was backed up.", 0), 0u)
        << boxes.back();
    std::vector<results::BackupRow> rows;
    results::FillBackupList(gb_backupPath, false, 10, base::Now(), rows);
    EXPECT_TRUE(rows.empty());
    const std::string logFile = folder / "logs\\errorlog.txt";
    EXPECT_FALSE(base::FileExists(logFile) && base::ReadWhole(logFile).find("BackupSelectedSpy") != std::string::npos);
    EXPECT_EQ(results::Findings().Count(), 1);
}

// A backup or a restore that fails says on the screen which item failed and what state the
// machine is in, so that the user can untick that row or free that file.
TEST_F(ResultsWindowsTest, AFailedBackupOrRestoreNamesTheItemAndWhatChanged) {
    frmResultBackup.Load();
    AddFile("a.exe");
    const std::string file = folder / "a.exe";
    {
        // Held by a program that shares nothing: it cannot be read for the backup.
        base::FileHandle hold(CreateFileA(file.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
        ASSERT_TRUE(hold);
        BackupAs("held");
    }
    ASSERT_FALSE(boxes.empty());
    EXPECT_EQ(boxes.back(), "The backup could not be created. Nothing was removed. The file " + file +
                                " could not be read for the backup.");

    BackupAs("one");
    base::WriteText(file, "changed");
    frmBackup.Load();
    frmBackup.FillBackupList();
    frmBackup.addBackupListInFlash();
    ASSERT_EQ(frmBackup.BackupList.CellText(0, 1), "one");
    {
        // Open elsewhere: it cannot be replaced, and the restore puts everything back.
        base::FileHandle busy(
            CreateFileA(file.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
        ASSERT_TRUE(busy);
        Box(1);  // replace the changed file
        Box(1);
        frmBackup.RestoreBackup("0");
    }
    EXPECT_EQ(boxes.back(), "The backup could not be restored. The file " + file +
                                " could not be put back (error 32). Nothing was changed.");
    EXPECT_EQ(base::ReadWhole(file), "changed");
    const std::string logFile = folder / "logs\\errorlog.txt";
    EXPECT_NE(base::ReadWhole(logFile).find("Method: cmdRestor_Click"), std::string::npos) << "a failure is an error";
}

// Cancel to a restore's question is the user's answer: the box says nothing was restored, and the
// error log holds no line of it.
TEST_F(ResultsWindowsTest, ARestoreAnsweredCancelIsToldAndNotLogged) {
    frmResultBackup.Load();
    AddFile("a.exe");
    const std::string file = folder / "a.exe";
    BackupAs("one");
    base::WriteText(file, "the user's own");
    frmBackup.Load();
    frmBackup.FillBackupList();
    frmBackup.addBackupListInFlash();
    ASSERT_EQ(frmBackup.BackupList.CellText(0, 1), "one");
    boxes.clear();
    Box(2);  // keep the user's file
    Box(1);
    frmBackup.RestoreBackup("0");
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_NE(boxes[0].find(file), std::string::npos) << boxes[0];
    EXPECT_EQ(boxes[1].rfind("The backup could not be restored.", 0), 0u) << boxes[1];
    EXPECT_NE(boxes[1].find("Nothing was changed."), std::string::npos) << boxes[1];
    EXPECT_EQ(base::ReadWhole(file), "the user's own");
    const std::string logFile = folder / "logs\\errorlog.txt";
    EXPECT_EQ(base::FileExists(logFile) ? base::ReadWhole(logFile) : std::string(), "");
}

// The keep-list and backups panels give the main window's frame back to the home page as they
// unload; the backups panel also ends the main movie's progress.
TEST_F(ResultsWindowsTest, KeepListAndBackupsPanelsLeaveTheHomePageBehind) {
    ASSERT_TRUE(
        CopyFileA((testing_support::ProgramDir() + "\\corvane.scw").c_str(), (folder / "corvane.scw").c_str(), FALSE));
    frmMain.flash.LoadMovie(0, folder / "corvane.scw");
    struct Case {
        ui::Form* panel;
        bool endsProgress;
    };
    for (const Case& c : {Case{&frmIgnore, false}, Case{&frmBackup, true}}) {
        c.panel->Load();
        frmMain.ShowPanel(*c.panel);
        ASSERT_EQ(frmMain.PanelShown(), c.panel);
        frmMain.flash.SetVariable("_root.progress", "");
        c.panel->Unload();
        EXPECT_EQ(frmMain.PanelShown(), &frmMenu) << c.panel->Name();
        EXPECT_EQ(frmMain.flash.GetVariable("_root.progress") == "done", c.endsProgress) << c.panel->Name();
    }
    frmMenu.Unload();
}

TEST_F(ResultsWindowsTest, SummaryShowsTheFiguresAndSavesTheLog) {
    gb_totalSpyFilesRemoved = 3, gb_totalSpyFoldersRemoved = 1, gb_totalSpyRegistryKeysRemoved = 2;
    gb_totalSpyCookiesRemoved = 0, gb_totalSpyMemProcessRemoved = 4, gb_totalSpywareFound = 12;
    base::WriteText(folder / "scan.log", "scan line");
    gb_logFileName = folder / "scan.log";
    frmResults.Load();
    frmResults.setValuestoflash();
    // The total is the sum of the five removal figures beside it, not what the last list held.
    const std::pair<const char*, const char*> want[] = {{"_root.MMPKS", "4"}, {"_root.MRKRS", "2"},
                                                        {"_root.MCRS", "0"},  {"_root.MFRS", "3"},
                                                        {"_root.RMFRS", "1"}, {"_root.TMF", "10"}};
    for (const auto& [var, value] : want) EXPECT_EQ(frmMain.flash.GetVariable(var), value) << var;
    EXPECT_NE(frmMain.flash.GetVariable("_root.ScanLogText").find("scan line"), std::string::npos);
    EXPECT_EQ(frmResults.txtLog.ShownFontName(), "Courier New");  // the log's columns line up
    EXPECT_TRUE(frmResults.frameResults0.Visible());
    EXPECT_FALSE(frmResults.frameResults1.Visible());
    frmResults.tabResults2.Click();
    EXPECT_FALSE(frmResults.frameResults0.Visible());
    EXPECT_TRUE(frmResults.frameResults1.Visible());
    EXPECT_NE(frmResults.txtLog.Text().find("scan line"), std::string::npos) << "the log tab shows the log";

    const std::string out = folder / "saved.txt";
    base::WriteText(out, "old content that is longer");
    base::modal::Expect("GetSaveFileName", [&](const Step&) -> long {
        frmResults.dialogFileName = out;
        return 1;
    });
    frmResults.saveScanLog();
    EXPECT_EQ(base::ReadWhole(out), frmResults.txtLog.Text() + "\r\n");
    base::modal::Expect("GetSaveFileName", [](const Step&) -> long { return 0; });
    base::WriteText(out, "kept");
    frmResults.saveScanLog();
    EXPECT_EQ(base::ReadWhole(out), "kept");
    // Opened afresh, its log tab never shown: the save still writes the whole log.
    const std::string shownLog = frmResults.txtLog.Text();
    frmResults.Unload();
    frmResults.Load();
    base::modal::Expect("GetSaveFileName", [&](const Step&) -> long {
        frmResults.dialogFileName = out;
        return 1;
    });
    frmResults.saveScanLog();
    EXPECT_EQ(base::ReadWhole(out), shownLog + "\r\n");
    gb_logFileName.clear();
    gb_totalSpyFilesRemoved = gb_totalSpyFoldersRemoved = gb_totalSpyRegistryKeysRemoved = 0;
    gb_totalSpyMemProcessRemoved = gb_totalSpywareFound = 0;
}

namespace {

results::Finding Row(results::FindingKind kind, const std::string& spy, const std::string& item) {
    results::Finding f;
    f.kind = kind;
    f.SpyType = spy;
    f.spyItem = item;
    f.Checked = false;
    return f;
}

// The user's right click on row `index` (1-based) of the results list: the mouse, as the list
// view sees it (a press and its release), or the menu key with the row selected.
void RightClickRow(int index, bool withMouse) {
    HWND list = frmResultBackup.SpyListView.hWnd();
    frmResultBackup.SpyListView.Select(index);
    if (!withMouse) {
        SendMessageA(list, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(list), -1);
        return;
    }
    RECT r{};
    r.left = LVIR_LABEL;
    SendMessageA(list, LVM_GETITEMRECT, static_cast<WPARAM>(index - 1), reinterpret_cast<LPARAM>(&r));
    const LPARAM at = MAKELPARAM(r.left + 4, (r.top + r.bottom) / 2);
    PostMessageA(list, WM_RBUTTONUP, 0, at);
    SendMessageA(list, WM_RBUTTONDOWN, MK_RBUTTON, at);
}

// A click on the header of `column` (1-based).
void ClickColumn(int column, ui::ListView& list = frmResultBackup.SpyListView) {
    HWND header = reinterpret_cast<HWND>(SendMessageA(list.hWnd(), LVM_GETHEADER, 0, 0));
    RECT r{};
    SendMessageA(header, HDM_GETITEMRECT, static_cast<WPARAM>(column - 1), reinterpret_cast<LPARAM>(&r));
    const LPARAM at = MAKELPARAM((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    SendMessageA(header, WM_LBUTTONDOWN, MK_LBUTTON, at);
    SendMessageA(header, WM_LBUTTONUP, 0, at);
}

std::vector<std::string> Column(int column) {
    std::vector<std::string> shown;
    for (int i = 0; i < results::Findings().Count(); ++i)
        shown.push_back(frmResultBackup.SpyListView.CellText(i, column - 1));
    return shown;
}

// A dialog of the system's own (class #32770) of this process: its text noted, then closed.
struct SystemBoxes {
    std::vector<std::string>* boxes;
    std::mutex* lock;
};
BOOL CALLBACK NoteSystemBox(HWND h, LPARAM p) {
    DWORD pid = 0;
    GetWindowThreadProcessId(h, &pid);
    char cls[64] = {};
    GetClassNameA(h, cls, sizeof cls);
    if (pid != GetCurrentProcessId() || std::string(cls) != "#32770" || !IsWindowVisible(h)) return TRUE;
    char text[512] = {};
    for (HWND body = FindWindowExA(h, nullptr, "Static", nullptr); body && !text[0];
         body = FindWindowExA(h, body, "Static", nullptr))
        GetWindowTextA(body, text, sizeof text);
    SystemBoxes* out = reinterpret_cast<SystemBoxes*>(p);
    std::lock_guard<std::mutex> lock(*out->lock);
    out->boxes->push_back(text);
    PostMessageA(h, WM_COMMAND, IDOK, 0);
    return TRUE;
}

}  // namespace

TEST_F(ResultsWindowsTest, RightClickMenuChecksUnchecksAndShowsProperties) {
    using results::FindingKind;
    frmResultBackup.Show();
    results::Findings().Add(Row(FindingKind::File, "Spy", "C:\\spy\\a.exe"));
    results::Findings().Add(Row(FindingKind::Folder, "Spy", "C:\\spy"));
    results::Findings().Add(Row(FindingKind::Cookie, "Spy", "C:\\cookies\\user@ads.txt"));
    results::Findings().Add(Row(FindingKind::RegKey, "Spy", "Software\\Spy"));
    results::Findings().Add(Row(FindingKind::Process, "Spy", "C:\\spy\\run.exe"));
    const int n = results::Findings().Count();
    auto checkedCount = [] {
        int c = 0;
        for (int i = 1; i <= results::Findings().Count(); ++i) c += results::Findings().Rows()(i).Checked;
        return c;
    };

    base::modal::Expect("mnuSpyScan", frmResultBackup.kMenuCheckAll);
    RightClickRow(2, true);
    EXPECT_EQ(base::modal::Pending(), 0u) << "the right button opens the menu";
    EXPECT_EQ(checkedCount(), n);
    base::modal::Expect("mnuSpyScan", frmResultBackup.kMenuUncheckAll);
    RightClickRow(1, false);
    EXPECT_EQ(checkedCount(), 0);
    base::modal::Expect("mnuSpyScan", frmResultBackup.kMenuNone);  // dismissed: nothing changes
    RightClickRow(1, false);
    EXPECT_EQ(checkedCount(), 0);

    // Properties: the file, folder and cookie rows' item; none for the others.
    std::vector<std::string> shown;
    modMainWindows::SetShellExecuteExForTest([&](SHELLEXECUTEINFOA* info) {
        shown.push_back(std::string(info->lpVerb) + " " + info->lpFile);
        return TRUE;
    });
    for (int i = 1; i <= n; ++i) {
        base::modal::Expect("mnuSpyScan", frmResultBackup.kMenuShowProperties);
        RightClickRow(i, false);
    }
    EXPECT_EQ(shown, (std::vector<std::string>{"properties C:\\spy\\a.exe", "properties C:\\spy",
                                               "properties C:\\cookies\\user@ads.txt"}));

    // The shell refuses, and what ran after it set another error: the call's own error is told,
    // in the program's box naming the file, and logged under the menu's name.
    modMainWindows::SetShellExecuteExForTest([](SHELLEXECUTEINFOA*) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return FALSE;
    });
    std::string told;
    base::modal::Expect("mnuSpyScan", frmResultBackup.kMenuShowProperties);
    base::modal::Expect("frmMsgBox", [&](const base::modal::Step& s) -> long {
        told = s.text;
        return 1;
    });
    RightClickRow(1, false);
    modMainWindows::SetShellExecuteExForTest(nullptr);
    EXPECT_EQ(told.rfind("The properties could not be shown:\r\nC:\\spy\\a.exe\r\n", 0), 0u) << told;
    EXPECT_EQ(told.substr(told.size() - 5), " (2).") << told;
    const std::string log = base::ReadWhole(folder / "logs\\errorlog.txt");
    EXPECT_NE(log.find("Error Number: 2, Method: mnuShowProperties - Scan Spy"), std::string::npos) << log;
    EXPECT_EQ(base::modal::Pending(), 0u);
}

// The real shell, which under Wine has no properties sheet for a file: no box of the system's own
// comes, the program's box names the file and the call's own error, and the log keeps that error.
TEST_F(ResultsWindowsTest, PropertiesTheShellCannotShowAreToldInTheProgramsOwnWords) {
    using results::FindingKind;
    const std::string file = folder / "a.exe";
    base::WriteText(file, "x");
    frmResultBackup.Show();
    results::Findings().Add(Row(FindingKind::File, "Spy", file));
    // Any dialog of the system's that comes while the shell is asked is noted and closed.
    std::atomic<bool> done{false};
    std::vector<std::string> systemBoxes;
    std::mutex seen;
    SystemBoxes noted{&systemBoxes, &seen};
    std::thread watcher([&] {
        while (!done) {
            EnumWindows(&NoteSystemBox, reinterpret_cast<LPARAM>(&noted));
            Sleep(20);
        }
    });
    std::string told;
    base::modal::Expect("mnuSpyScan", frmResultBackup.kMenuShowProperties);
    base::modal::Expect("frmMsgBox", [&](const base::modal::Step& s) -> long {
        told = s.text;
        return 1;
    });
    RightClickRow(1, false);
    done = true;
    watcher.join();
    EXPECT_EQ(systemBoxes, std::vector<std::string>{}) << "a box of the system's own came";
    ASSERT_EQ(base::modal::Pending(), 0u) << "the program said nothing";
    ASSERT_EQ(told.rfind("The properties could not be shown:\r\n" + file + "\r\n", 0), 0u) << told;
    const std::string log = base::ReadWhole(folder / "logs\\errorlog.txt");
    EXPECT_NE(log.find(file), std::string::npos) << log;
    EXPECT_EQ(log.find("Error Number: 0,"), std::string::npos) << log;
    EXPECT_EQ(log.find("Success"), std::string::npos) << log;
}

TEST_F(ResultsWindowsTest, ColumnClicksSortTheListAndFlipTheOrder) {
    using results::FindingKind;
    frmResultBackup.Show();
    results::Findings().Add(Row(FindingKind::File, "Beta", "C:\\b.exe"));
    results::Findings().Add(Row(FindingKind::RegKey, "alpha", "Software\\c"));
    results::Findings().Add(Row(FindingKind::Folder, "Gamma", "C:\\a"));
    results::Findings().Add(Row(FindingKind::File, "delta", "C:\\d.exe"));

    ClickColumn(2);  // the order flips from ascending: descending by the spy name
    EXPECT_EQ(Column(2), (std::vector<std::string>{"Gamma", "delta", "Beta", "alpha"}));
    ClickColumn(2);  // the same column again: ascending
    EXPECT_EQ(Column(2), (std::vector<std::string>{"alpha", "Beta", "delta", "Gamma"}));
    ClickColumn(3);  // another column: the order flips again, the key is the new column
    EXPECT_EQ(Column(3), (std::vector<std::string>{"Software\\c", "C:\\d.exe", "C:\\b.exe", "C:\\a"}));
    ClickColumn(1);  // ascending by kind; rows of one kind keep their order
    EXPECT_EQ(Column(1),
              (std::vector<std::string>{"Malware File", "Malware File", "Malware Folder", "Malware RegKey"}));
    EXPECT_EQ(Column(3)[0], "C:\\d.exe");
    // The list is the program's: what the removal and the results file see is the sorted order.
    EXPECT_EQ(results::Findings().Rows()(1).SubItems(2), "C:\\d.exe");
    frmResultBackup.Unload();
    const std::string file = base::ReadWhole(folder / "rslt.qvl");
    size_t at = 0;
    for (const char* item : {"C:\\d.exe", "C:\\b.exe", "C:\\a\"", "Software\\c"}) {
        const size_t next = file.find(item, at);
        ASSERT_NE(next, std::string::npos) << item << " in the results file, in the order shown:\n" << file;
        at = next;
    }
}

TEST_F(ResultsWindowsTest, KeepListColumnClickSortsAndRemoveSelectionTakesTheRowsShown) {
    frmResultBackup.Load();
    for (const char* name : {"b.exe", "a.exe", "c.exe"}) AddFile(name);
    Box(1);
    frmResultBackup.cmdExclude.Click();
    frmIgnore.Show();
    ClickColumn(3, frmIgnore.IgnoreListView);  // descending by the details
    std::vector<std::string> shown;
    for (int i = 0; i < 3; ++i) shown.push_back(frmIgnore.IgnoreListView.CellText(i, 2));
    EXPECT_EQ(shown, (std::vector<std::string>{folder / "c.exe", folder / "b.exe", folder / "a.exe"}));
    frmIgnore.IgnoreListView.ListItems(3).Checked = true;  // the row showing a.exe
    frmIgnore.CmdRemove.Click();
    ASSERT_EQ(frmIgnore.Records().size(), 2u);
    for (const results::IgnoreRecord& r : frmIgnore.Records()) EXPECT_NE(r.item, folder / "a.exe");
}

TEST_F(ResultsWindowsTest, ResultsWindowTakesItsShapeFromItsSkin) {
    frmResultBackup.Show();
    ASSERT_TRUE(frmResultBackup.Skin1.Loaded());
    EXPECT_EQ(frmResultBackup.Skin1.Name(), "Remove");
    HRGN region = CreateRectRgn(0, 0, 0, 0);
    ASSERT_NE(GetWindowRgn(frmResultBackup.hWnd(), region), ERROR) << "the window has the skin's shape";
    RECT box;
    GetRgnBox(region, &box);
    RECT window;
    GetWindowRect(frmResultBackup.hWnd(), &window);
    EXPECT_NEAR(box.right, window.right - window.left, 1) << "scaled to the window";
    EXPECT_FALSE(PtInRegion(region, 0, 0)) << "rounded corners";
    EXPECT_TRUE(PtInRegion(region, (window.right - window.left) / 2, 4));
    DeleteObject(region);
    EXPECT_EQ(GetWindowLongPtrA(frmResultBackup.hWnd(), GWL_STYLE) & WS_CAPTION, 0) << "borderless";
}

// The kind column takes a third of the list's width and the item column two thirds, from the list
// as the window lays it out when it loads; the spy name and the default value keep their widths.
TEST_F(ResultsWindowsTest, ColumnsShareTheListsWidthAtLoad) {
    frmResultBackup.Load();
    HWND list = frmResultBackup.SpyListView.hWnd();
    ASSERT_NE(list, nullptr);
    RECT r{};
    GetWindowRect(list, &r);
    const double width = r.right - r.left;
    auto shown = [&](int column) { return static_cast<int>(SendMessageA(list, LVM_GETCOLUMNWIDTH, column, 0)); };
    EXPECT_NEAR(shown(0), width / 3, 0.5);
    EXPECT_NEAR(shown(2), width / 1.5, 0.5);
    EXPECT_EQ(shown(1), 110);
    EXPECT_EQ(shown(3), 100);
}

namespace {

// What a thread timer saw during a restore: it fires only when the window's thread lets messages
// through.
struct RestoreProbe {
    unsigned long long first = 0, last = 0, longestGap = 0;
    int ticks = 0;
    std::string told, toldDelete, toldClose;
    bool stayedOpen = false;
};
RestoreProbe restoreProbe;

void CALLBACK RestoreTick(HWND, UINT, UINT_PTR, DWORD) {
    if (work::Running() != work::Piece::Restore) return;
    RestoreProbe& p = restoreProbe;
    const unsigned long long now = GetTickCount64();
    if (!p.first) p.first = now;
    if (p.last) p.longestGap = std::max(p.longestGap, now - p.last);
    p.last = now;
    if (++p.ticks == 3) {
        frmMain.cmdScanNow.Click();  // another page while the restore runs
        p.told = frmMain.StatusBar1.PanelText(1);
    } else if (p.ticks == 5) {
        frmBackup.cmdClean.Click();  // the backup being read
        p.toldDelete = frmMain.StatusBar1.PanelText(1);
    } else if (p.ticks == 7) {
        // The program's close (its title bar's, its tray's): a restore cut short would leave its
        // changes half made.
        frmMain.RunsProgram = true;
        frmMain.Unload();
        frmMain.RunsProgram = false;
        p.toldClose = frmMain.StatusBar1.PanelText(1);
        p.stayedOpen = frmMain.Loaded();
    }
}

}  // namespace

// A restore of many files lets the windows' messages through while it runs (at the scan's pace);
// a page chosen meanwhile, a Delete of the backup and the program's close are told that the
// restore runs, and every file comes back.
TEST_F(ResultsWindowsTest, ALongRestoreAnswersMessagesAndTellsWhatComesDuringIt) {
    const std::string tree = folder / "tree";
    ASSERT_TRUE(CreateDirectoryA(tree.c_str(), nullptr));
    constexpr int kFiles = 1500;
    std::string bytes(16 * 1024, '\0');
    unsigned x = 7;
    for (char& c : bytes) c = static_cast<char>((x = x * 1103515245u + 12345u) >> 16);
    for (int i = 0; i < kFiles; ++i) base::WriteText(tree + "\\f" + std::to_string(i) + ".dat", bytes);
    CreateDirectoryA(gb_backupPath.c_str(), nullptr);
    const std::string store = gb_backupPath + "\\many";
    ASSERT_TRUE(CreateDirectoryA(store.c_str(), nullptr));
    backup::Selection selection;
    selection.paths = {tree};
    backup::WriteBackup(store, results::kBackupPassPhrase, selection);
    for (int i = 0; i < kFiles; ++i) DeleteFileA((tree + "\\f" + std::to_string(i) + ".dat").c_str());
    ASSERT_TRUE(RemoveDirectoryA(tree.c_str()));

    frmBackup.Load();
    frmBackup.FillBackupList();
    frmBackup.addBackupListInFlash();
    work::SetView([](const std::string& line) { frmMain.WorkLine(line); });
    restoreProbe = RestoreProbe{};
    const UINT_PTR timer = SetTimer(nullptr, 0, 10, RestoreTick);
    Box(1);
    const unsigned long long start = GetTickCount64();
    frmBackup.RestoreBackup("0");
    const unsigned long long took = GetTickCount64() - start;
    KillTimer(nullptr, timer);
    work::SetView({});
    ASSERT_FALSE(boxes.empty());
    EXPECT_EQ(boxes.back(), "The backup has been restored successfully.");
    EXPECT_GE(restoreProbe.ticks, 3) << "no message ran during the " << took << " ms of the restore";
    EXPECT_LT(restoreProbe.longestGap, 250u) << "messages waited that long (restore: " << took << " ms)";
    EXPECT_EQ(restoreProbe.told,
              "The restore is running: Scan Now did not start. Choose it again when it has finished.");
    EXPECT_EQ(restoreProbe.toldDelete,
              "The restore is running: Delete did not start. Choose it again when it has finished.");
    EXPECT_EQ(restoreProbe.toldClose,
              "The restore is running: Closing the program did not start. Choose it again when it has finished.");
    EXPECT_TRUE(restoreProbe.stayedOpen);
    EXPECT_TRUE(base::FolderExists(store));
    for (int i = 0; i < kFiles; i += 97)
        EXPECT_EQ(base::ReadWhole(tree + "\\f" + std::to_string(i) + ".dat"), bytes) << i;
    EXPECT_EQ(base::ReadWhole(tree + "\\f" + std::to_string(kFiles - 1) + ".dat"), bytes);
}

// The about, home, scan-choice and custom-selection panels and the program-information window,
// over a scratch settings root and a scratch program folder.
#include <gtest/gtest.h>
#include <windows.h>
// (after windows.h)
#include <commctrl.h>

#include <algorithm>
#include <string>
#include <vector>

#include "base/Clock.h"
#include "base/Modal.h"
#include "base/SystemText.h"
#include "base/Text.h"
#include "base/TextFile.h"
#include "base/testing/BoxText.h"
#include "base/testing/Testing.h"
#include "core/Globals.h"
#include "core/SettingsStore.h"
#include "core/Wiring.h"
#include "core/tests/CoreTestSupport.h"
#include "shell/main/FolderTree.h"
#include "shell/main/HomePanel.h"
#include "shell/main/ScanDrivers.h"
#include "shell/main/frmAbout.h"
#include "shell/main/frmCustomSelect.h"
#include "shell/main/frmMain.h"
#include "shell/main/frmMenu.h"
#include "shell/main/frmScanNow.h"
#include "shell/options/OptionTable.h"
#include "shell/options/frmMsgBox.h"
#include "shell/options/frminfo.h"
#include "ui/MessageLoop.h"

namespace {

using base::modal::Step;

// Each test gets a scratch program folder and settings root, copies of the movies and the skin it
// needs, English as the language, and scan drivers that only record what was asked in `calls`. It
// also gets the main form loaded, so that every panel has a frame to sit in.
class Panels : public ::testing::Test {
protected:
    void SetUp() override {
        // CopyFileA creates no folders, so Skin must exist before Skin\Corvane.skn is copied;
        // Language is where the language tests write their packs.
        CreateDirectoryA((folder / "Skin").c_str(), nullptr);
        CreateDirectoryA((folder / "Language").c_str(), nullptr);
        const std::string from = testing_support::ProgramDir();
        // An ASSERT inside SetUp stops this test before its body runs, and names the file and the
        // system error.
        for (const char* f : {"alerts.scw", "ProgInfo.scw", "Skin\\Corvane.skn"})
            ASSERT_TRUE(CopyFileA((from + "\\" + f).c_str(), (folder / f).c_str(), FALSE))
                << f << " (error " << GetLastError() << ")";
        // Panels read their texts through this file name; TearDown clears it so no later test
        // inherits it.
        gb_languageFile = "English.ini";
        // Four hooks in order: show, quick scan, start scan (the full scan) and custom scan. Each
        // appends a name to `calls`, so tests compare the whole sequence. The custom hook also
        // keeps the folder selection it was given in `chosen`.
        scanDrivers::Install({[this] { calls.push_back("show"); }, [this] { calls.push_back("QuickScan"); },
                              [this] { calls.push_back("StartScan"); },
                              [this](const std::string& o, const scanner::FolderSelection& f) {
                                  calls.push_back("CustomScan " + o);
                                  chosen = f;
                              }});
        // Loaded last and kept loaded for the whole test, so that panels placed in FrameMain find
        // their parent.
        frmMain.Load();
    }
    void TearDown() override {
        // The panels go first and frmMain last, since the others are placed inside its frame.
        for (ui::Form* f : std::initializer_list<ui::Form*>{&frminfo, &frmCustomSelect, &frmScanNow, &frmMenu,
                                                            &frmAbout, &frmMsgBox, &frmMain})
            f->Unload();
        // The installed lambdas capture `this`; replacing them with empty ones keeps a later call
        // from reaching a destroyed fixture.
        scanDrivers::Install({});
        // The language test installs a callback that captures one of its locals; it must not
        // outlive that test.
        wiring::SetLanguagePanel({});
        gb_languageFile.clear();
        // Any expectation a test queued but never used is dropped here, so it cannot answer a box
        // in the next test.
        base::modal::ClearScript();
    }

    // Scoped members, so the scratch folder and settings root are undone after TearDown has
    // unloaded every form.
    testing_support::ScopedProgramFolder folder;
    core_test::ScopedSettingsRoot settingsRoot;
    // Names of the driver calls in the order they came, such as "show" then "QuickScan".
    std::vector<std::string> calls;
    // The selection handed to the last custom scan; tests reset it before each click so that a
    // stale value cannot pass.
    scanner::FolderSelection chosen;
};

// A click of the mouse on the check box of the tree's row showing `n`, as the user gives it.
void ClickBox(shellControls::FolderTreeView& tree, const folderTree::Node& n) {
    // The chain is built root first, so chain[0] matches TreeView_GetRoot and chain[depth] is the
    // node wanted at each level below it.
    std::vector<const folderTree::Node*> chain;
    for (const folderTree::Node* p = &n; p; p = p->parent) chain.insert(chain.begin(), p);
    HWND h = tree.hWnd();
    HTREEITEM item = TreeView_GetRoot(h);
    // At each level the current item is expanded and messages are pumped so that its children are
    // in the control. Its children are then searched by text. When none matches, `item` becomes
    // null, the loop ends and the assertion below fails.
    for (size_t depth = 1; depth < chain.size() && item; ++depth) {
        TreeView_Expand(h, item, TVE_EXPAND);
        ui::DoEvents();
        HTREEITEM i = TreeView_GetChild(h, item);
        for (; i; i = TreeView_GetNextSibling(h, i)) {
            char buf[MAX_PATH] = {};
            TVITEMA t{};
            t.mask = TVIF_TEXT;
            t.hItem = i;
            t.pszText = buf;
            t.cchTextMax = MAX_PATH;
            TreeView_GetItem(h, &t);
            // The match is exact and case-sensitive: std::string compared with the char buffer.
            if (chain[depth]->text == buf) break;
        }
        item = i;
    }
    ASSERT_NE(item, nullptr) << n.text << " is not in the tree";
    TreeView_EnsureVisible(h, item);
    RECT text{};
    ASSERT_TRUE(TreeView_GetItemRect(h, item, &text, TRUE));
    TVHITTESTINFO hit{};
    // Eight pixels left of the label's text rectangle, halfway down, is where the row's state
    // image sits; the hit test checks that this point really is the check box of this item.
    hit.pt = {text.left - 8, (text.top + text.bottom) / 2};
    ASSERT_TRUE(TreeView_HitTest(h, &hit) && (hit.flags & TVHT_ONITEMSTATEICON) && hit.hItem == item)
        << "no check box left of " << n.text;
    // The release is queued before the press is sent. The press may start the control's own mouse
    // tracking, which ends only when it finds the button-up in the queue. DoEvents then delivers
    // the notifications the click produced.
    PostMessageA(h, WM_LBUTTONUP, 0, MAKELPARAM(hit.pt.x, hit.pt.y));
    SendMessageA(h, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(hit.pt.x, hit.pt.y));
    ui::DoEvents();
}

TEST_F(Panels, TheAboutPanelShowsTitleAndVersionWithZeroAsItsThirdNumber) {
    // Loaded twice, so a second load that appended to the captions, or put the panel elsewhere,
    // would fail.
    for (int load = 0; load < 2; ++load) {
        frmAbout.Load();
        EXPECT_EQ(frmAbout.lblVersion.Caption(), "Version 2.2.0.0");
        EXPECT_EQ(frmAbout.lblTitle.Caption(), "Application Title    Corvane");
        EXPECT_EQ(GetAncestor(frmAbout.hWnd(), GA_PARENT), frmMain.FrameMain.hWnd()) << "not placed in the main frame";
        frmAbout.Unload();
    }
}

TEST_F(Panels, TheHomePanelShowsTheStatisticsAndPushesThemIntoTheMovie) {
    frmMenu.Load();
    EXPECT_EQ(frmMenu.lblLastSystemScan.Caption(), "Last System Scan:  Not Found");
    EXPECT_EQ(frmMenu.lblNumberOfObjectsRemoved.Caption(), "Number of Objects Removed:  0");
    EXPECT_EQ(frmMenu.lblNumberOfScans.Caption(), "Number of Scans:  0");
    EXPECT_EQ(frmMenu.updateFileNumberLabel.Caption(), "Last Update on: ????") << "no defs.dat";
    EXPECT_EQ(frmMain.flash.GetVariable("_root.LastSystemScan"), "Not Found");
    EXPECT_EQ(frmMain.flash.GetVariable("_root.NumberOfScans"), "0");
    EXPECT_EQ(frmMain.flash.GetVariable("_root.LastUpdateOn"), "????");

    settings::SaveSetting("Statistics", "NUMBER OF SCANS", "3");
    settings::SaveSetting("Statistics", "NUMBER OF OBJECTS", "70000");
    base::WriteText(folder / "defs.dat", "x");
    // Called twice, so a refresh that appended to the captions instead of replacing them would
    // show doubled text.
    frmMenu.SetCaption();
    frmMenu.SetCaption();
    EXPECT_EQ(frmMenu.lblNumberOfScans.Caption(), "Number of Scans:  3") << "the caption grows on every refresh";
    EXPECT_EQ(frmMenu.lblNumberOfObjectsRemoved.Caption(), "Number of Objects Removed:  70000");
    EXPECT_EQ(frmMenu.frameMain.Caption(), "Corvane 2.2");
    EXPECT_EQ(frmMain.flash.GetVariable("_root.NumberOfObjectsRemoved"), "70000");
    // The definitions' date in the form of the last scan's beside it: the system's month and time.
    const std::string date = frmMain.flash.GetVariable("_root.LastUpdateOn");
    SYSTEMTIME today{};
    GetLocalTime(&today);
    // The expected prefix is today's date in the form "MMM dd, yyyy" followed by " @ ", because
    // defs.dat was written moments ago.
    const std::string day = base::SystemDateText(today, 0, "MMM dd, yyyy") + " @ ";
    // rfind with position 0 only looks for a match at the start, so this checks a prefix.
    EXPECT_EQ(date.rfind(day, 0), 0u) << date;
    // The time itself may have moved on since the file was written, so only its length is compared
    // with the system's time text.
    EXPECT_EQ(date.size() - day.size(), base::TimeText(today).size()) << date;
}

TEST_F(Panels, TheResetAsksAndClearsBothCountsOnlyOnOK) {
    settings::SaveSetting("Statistics", "NUMBER OF SCANS", "3");
    settings::SaveSetting("Statistics", "NUMBER OF OBJECTS", "9");
    settings::SaveSetting("Statistics", "LAST SCAN DATE", "Dec 01, 2026 @ 10:00");
    frmMenu.Load();
    // The first answer is 2, the box's cancel, and the counts must stay as they are.
    base::modal::Expect("frmMsgBox", [](const Step& s) -> long {
        EXPECT_EQ(s.text, "Do you want to reset the program statistics?");
        return 2;
    });
    frmMenu.resetStates();
    EXPECT_EQ(settings::GetSetting("Statistics", "NUMBER OF SCANS", ""), "3");
    // The short form of Expect answers 1 (OK); this time the reset goes through the button's click
    // handler instead of calling resetStates directly.
    base::modal::Expect("frmMsgBox", 1);
    frmMenu.cmdResetStat.Click();
    EXPECT_EQ(settings::GetSetting("Statistics", "NUMBER OF SCANS", ""), "0");
    EXPECT_EQ(settings::GetSetting("Statistics", "NUMBER OF OBJECTS", ""), "0");
    EXPECT_EQ(frmMenu.lblNumberOfScans.Caption(), "Number of Scans:  0");
    EXPECT_EQ(frmMain.flash.GetVariable("_root.NumberOfScans"), "0");
    // The reset clears both counts but leaves the last scan date alone.
    EXPECT_EQ(frmMenu.lblLastSystemScan.Caption(), "Last System Scan:  Dec 01, 2026 @ 10:00");
}

TEST_F(Panels, LanguagesPairWithTheirOwnFlagsAndSwitchTheCurrentFile) {
    // Three packs, one with an upper-case extension, and only two flags, so French is the pack
    // without its own picture.
    for (const char* f : {"Language\\English.ini", "Language\\French.INI", "Language\\German.ini",
                          "Language\\English.bmp", "Language\\German.bmp"})
        base::WriteText(folder / f, "");
    // Lower case, while the file on disk is English.ini, so the selection must ignore letter case.
    gb_languageFile = "english.ini";
    frmMenu.Load();
    const auto& items = frmMenu.Languages();
    ASSERT_EQ(items.size(), 3u);
    // The order of Languages() is not assumed; each row is checked by its name.
    for (const auto& i : items) {
        if (i.name == "English") {
            EXPECT_EQ(i.flagFile, "English.bmp");
            EXPECT_TRUE(i.selected) << "the selection ignores letter case";
        } else if (i.name == "French") {
            EXPECT_EQ(i.flagFile, "") << "a pack without a flag takes another's";
        } else {
            EXPECT_EQ(i.name, "German");
            EXPECT_EQ(i.flagFile, "German.bmp") << "a missing flag shifted the next pack's";
        }
    }
    std::string panel;
    wiring::SetLanguagePanel([&](const std::string& t) { panel = t; });
    for (size_t i = 0; i < items.size(); ++i) {
        if (items[i].name != "German") continue;
        // The combo's rows are 1-based, hence i + 1.
        frmMenu.CmbLang_Click(static_cast<int>(i) + 1);
        EXPECT_EQ(gb_languageFile, "German.ini");
        EXPECT_EQ(panel, "Language: German");
        panel.clear();
        // Choosing the same language a second time must not call the panel again.
        frmMenu.CmbLang_Click(static_cast<int>(i) + 1);
        EXPECT_EQ(panel, "") << "choosing the current language did something";
    }
}

// A 24-bit bitmap file of one colour.
void WriteSolidBitmap(const std::string& path, int width, int height, COLORREF color) {
    // BMP rows are padded to a multiple of 4 bytes: a width of 20 gives 60 bytes, already aligned,
    // while a width of 5 gives 15 bytes, padded to 16.
    const int row = (width * 3 + 3) / 4 * 4;
    std::string pixels(static_cast<size_t>(row) * height, '\0');
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            char* p = &pixels[static_cast<size_t>(y) * row + static_cast<size_t>(x) * 3];
            // Pixels are stored blue, green, red. Row order does not matter here because every
            // pixel has one colour.
            p[0] = static_cast<char>(GetBValue(color));
            p[1] = static_cast<char>(GetGValue(color));
            p[2] = static_cast<char>(GetRValue(color));
        }
    BITMAPFILEHEADER file{};
    BITMAPINFOHEADER info{};
    // The bitmap file signature; the remaining zeroed fields leave the image uncompressed.
    file.bfType = 0x4D42;
    // The pixels start right after the file header and the info header.
    file.bfOffBits = sizeof file + sizeof info;
    file.bfSize = file.bfOffBits + static_cast<DWORD>(pixels.size());
    info.biSize = sizeof info;
    info.biWidth = width;
    // A positive height makes this a bottom-up image, the usual layout.
    info.biHeight = height;
    info.biPlanes = 1;
    info.biBitCount = 24;
    std::string bytes(reinterpret_cast<const char*>(&file), sizeof file);
    bytes.append(reinterpret_cast<const char*>(&info), sizeof info);
    // std::string holds the header's zero bytes, so the whole buffer is written as it stands.
    base::WriteText(path, bytes + pixels);
}

// The colour in the middle of the picture a row of the language list shows, or CLR_INVALID.
COLORREF ShownFlagColour(int row) {
    // Rows are 1-based as the callers pass them; a negative index means the row shows no picture.
    const int image = frmMenu.CmbLang.ShownImage(row);
    if (image < 0) return CLR_INVALID;
    // The list view's small image list is the one that holds the flags.
    HIMAGELIST list =
        reinterpret_cast<HIMAGELIST>(SendMessageA(frmMenu.CmbLang.hWnd(), LVM_GETIMAGELIST, LVSIL_SMALL, 0));
    // Drawn as the list draws it, onto a bitmap of our own.
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    HBITMAP canvas = CreateCompatibleBitmap(screen, frmMenu::kFlagWidth, frmMenu::kFlagHeight);
    // The screen DC is only needed to make a compatible DC and bitmap, so it is released at once.
    ReleaseDC(nullptr, screen);
    // The old object is kept so it can be selected back before the canvas is deleted.
    HGDIOBJ old = SelectObject(dc, canvas);
    // One pixel from the centre of the drawn flag stands for its colour; a failed draw gives
    // CLR_INVALID, the same value as a row with no picture.
    const COLORREF c = ImageList_Draw(list, image, dc, 0, 0, ILD_NORMAL)
                           ? GetPixel(dc, frmMenu::kFlagWidth / 2, frmMenu::kFlagHeight / 2)
                           : CLR_INVALID;
    SelectObject(dc, old);
    DeleteObject(canvas);
    DeleteDC(dc);
    return c;
}

TEST_F(Panels, EachLanguageRowShowsThePictureOfItsOwnFlag) {
    for (const char* f : {"Language\\Alpha.ini", "Language\\Beta.ini", "Language\\Gamma.ini"})
        base::WriteText(folder / f, "");
    WriteSolidBitmap(folder / "Language\\Alpha.bmp", 20, 14, RGB(200, 0, 0));
    WriteSolidBitmap(folder / "Language\\Gamma.bmp", 20, 14, RGB(0, 0, 200));
    frmMenu.Load();
    const auto& items = frmMenu.Languages();
    ASSERT_EQ(items.size(), 3u);
    for (size_t i = 0; i < items.size(); ++i) {
        // Beta has no bitmap, so its row must show no picture at all instead of another pack's.
        const COLORREF expected = items[i].name == "Alpha"   ? RGB(200, 0, 0)
                                  : items[i].name == "Gamma" ? RGB(0, 0, 200)
                                                             : CLR_INVALID;  // Beta has no flag
        EXPECT_EQ(ShownFlagColour(static_cast<int>(i) + 1), expected) << items[i].name;
    }
    // A reload builds the pictures afresh.
    frmMenu.Unload();
    frmMenu.Load();
    for (size_t i = 0; i < items.size(); ++i)
        if (items[i].name == "Gamma") {
            EXPECT_EQ(ShownFlagColour(static_cast<int>(i) + 1), RGB(0, 0, 200));
        }
}

TEST_F(Panels, TheFirstChoiceIsTheQuickScanAndIsRemembered) {
    frmMenu.Load();
    // Scan hides the home panel and opens the scan choice with the quick scan chosen.
    frmMenu.cmdScan.Click();
    EXPECT_FALSE(frmMenu.Loaded());
    ASSERT_TRUE(frmScanNow.Loaded());
    EXPECT_EQ(frmScanNow.optQuickScan.Value(), 1);
    frmScanNow.cmdNext.Click();
    EXPECT_EQ(calls, (std::vector<std::string>{"show", "QuickScan"}));
    EXPECT_FALSE(frmScanNow.Loaded());
    // The choice is saved as "True"/"False" strings, one per option.
    EXPECT_EQ(settings::GetSetting("ScanNowSettings", "optQuickScan", ""), "True");
    EXPECT_EQ(settings::GetSetting("ScanNowSettings", "optFullScan", ""), "False");
    EXPECT_EQ(settings::GetSetting("ScanNowSettings", "optCustomScan", ""), "False");
}

TEST_F(Panels, TheStartupScanReplaysTheRememberedChoice) {
    settings::SaveSetting("ScanNowSettings", "optQuickScan", "False");
    settings::SaveSetting("ScanNowSettings", "optFullScan", "True");
    settings::SaveSetting("ScanNowSettings", "optCustomScan", "False");
    frmMenu.Load();
    // A remembered full scan runs the same drivers as the Next button would: show, then the start
    // scan.
    frmMenu.clickTheScanButton();
    EXPECT_EQ(calls, (std::vector<std::string>{"show", "StartScan"}));

    calls.clear();
    settings::SaveSetting("ScanNowSettings", "optFullScan", "False");
    settings::SaveSetting("ScanNowSettings", "optCustomScan", "True");
    frmMenu.Load();
    // A remembered custom choice opens the custom panel instead and calls no driver.
    frmMenu.clickTheScanButton();
    EXPECT_TRUE(calls.empty()) << "a remembered custom choice started a scan";
    EXPECT_TRUE(frmCustomSelect.Loaded());
    EXPECT_TRUE(frmScanNow.Loaded()) << "the choice stays beneath the custom panel";
}

TEST_F(Panels, TheHintFollowsTheOptionAndComesFromTheLanguagePack) {
    frmScanNow.Load();
    // Setting one option clears the others, and the description follows the option set.
    frmScanNow.optFullScan.SetValue(1);
    EXPECT_EQ(frmScanNow.txtScanDescriptions.Text(), "Does an extended scan on your entire system.");
    EXPECT_EQ(frmScanNow.optQuickScan.Value(), 0) << "two choices at once";
    // The hint is looked up by its number in the language pack, here the custom window's text.
    frmScanNow.ShowHint("1008");
    EXPECT_NE(frmScanNow.txtScanDescriptions.Text().find("custom options window"), std::string::npos);
}

// The mouse passing over an option or the custom label explains it; the choice stays.
TEST_F(Panels, TheHintFollowsTheMouse) {
    frmScanNow.Load();
    frmScanNow.optFullScan.SetValue(1);
    const struct {
        ui::Control* over;
        const char* says;
    } cases[] = {{&frmScanNow.lblCustomSelection, "custom options window"},
                 {&frmScanNow.optQuickScan, "smart specific target areas"},
                 {&frmScanNow.optCustomScan, "very versatile scan"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.over->Name());
        ASSERT_TRUE(c.over->hWnd());
        // The move is sent straight to each control at client point (3,3); each one must show its
        // own hint.
        SendMessageA(c.over->hWnd(), WM_MOUSEMOVE, 0, MAKELPARAM(3, 3));
        EXPECT_NE(frmScanNow.txtScanDescriptions.Text().find(c.says), std::string::npos)
            << frmScanNow.txtScanDescriptions.Text();
    }
    EXPECT_EQ(frmScanNow.optFullScan.Value(), 1) << "a hint chose an option";
}

TEST_F(Panels, TheCustomPanelRemembersItsOptionsAndItsScanNowScans) {
    frmCustomSelect.Load();
    // Fills the panel from the settings; with no stored settings the options string is "SM|QS|SC".
    frmCustomSelect.runMe();
    EXPECT_EQ(frmCustomSelect.ScanOptions(), "SM|QS|SC");
    // Unticking the registry disables both registry-scan options.
    frmCustomSelect.chkRegistry.SetValue(0);
    EXPECT_FALSE(frmCustomSelect.optQuickScan.Enabled());
    EXPECT_FALSE(frmCustomSelect.optDeepScan.Enabled());
    frmCustomSelect.cmdCancel.Click();
    EXPECT_EQ(settings::GetSetting("CustomSettings", "chkRegistry", ""), "0");

    frmCustomSelect.Load();
    frmCustomSelect.runMe();
    EXPECT_EQ(frmCustomSelect.chkRegistry.Value(), 0);
    EXPECT_FALSE(frmCustomSelect.optDeepScan.Enabled()) << "the disabled state did not survive a reload";
    frmCustomSelect.chkRegistry.SetValue(1);
    frmCustomSelect.optDeepScan.SetValue(1);
    // With registry on, deep scan chosen and memory off, "SM" drops out and "QS" becomes "DS",
    // which gives "DS|SC".
    frmCustomSelect.chkScanMemory.SetValue(0);
    EXPECT_EQ(frmCustomSelect.optQuickScan.Value(), 0);
    frmCustomSelect.cmdScan.Click();
    EXPECT_EQ(calls, (std::vector<std::string>{"show", "CustomScan DS|SC"}));
    // Scan Now leaves the custom panel loaded.
    EXPECT_TRUE(frmCustomSelect.Loaded());
    EXPECT_EQ(settings::GetSetting("CustomSettings", "optDeepScan", ""), "True");
}

// The folder tree on the screen over the prefix's real drives and folders: marks flow down and
// up as the user clicks, and the drives checked are the drives the custom scan walks.
TEST_F(Panels, TheCustomPanelsFolderTreeShowsTheDrivesAndTheirFoldersAndChoosesTheDrives) {
    // No drive starts ticked, so the click below is the only thing that ticks one.
    settings::SaveSetting("SelectedDrives", "selected", "false|false");
    frmCustomSelect.Load();
    frmCustomSelect.runMe();
    auto& tree = frmCustomSelect.treeSelect;
    folderTree::Node& top = tree.Root();
    EXPECT_EQ(top.text, "My Computer");
    // The fixed drives' names come as one bar-separated string; the tree's top node shows one
    // child per drive.
    const std::vector<std::string> names = optionTable::BarFields(optionTable::ListFixedDrives().names);
    ASSERT_EQ(top.children.size(), names.size());
    ASSERT_GE(names.size(), 1u);
    // A drive node shows the first three characters of the drive name, such as "C:\".
    EXPECT_EQ(top.children[0]->text, names[0].substr(0, 3));
    EXPECT_TRUE(tree.ShownExpanded(top));
    char windowsFolder[MAX_PATH];
    GetWindowsDirectoryA(windowsFolder, MAX_PATH);
    // The drive holding the Windows folder is one every machine has, and it has folders to list.
    folderTree::Node* drive = tree.Find(std::string(windowsFolder).substr(0, 3));
    ASSERT_NE(drive, nullptr);
    EXPECT_FALSE(tree.ShownChecked(*drive));

    // A real click on the drive's box: it opens with its folders listed and checked.
    HWND h = tree.hWnd();
    TVITEMA item{};
    RECT text{};
    // The drive's row is found by its text; if none matches, `text` stays empty and the hit test
    // below fails.
    for (HTREEITEM i = TreeView_GetChild(h, TreeView_GetRoot(h)); i; i = TreeView_GetNextSibling(h, i)) {
        char buf[MAX_PATH] = {};
        item.mask = TVIF_TEXT;
        item.hItem = i;
        item.pszText = buf;
        item.cchTextMax = MAX_PATH;
        TreeView_GetItem(h, &item);
        if (drive->text == buf) TreeView_GetItemRect(h, i, &text, TRUE);
    }
    TVHITTESTINFO hit{};
    hit.pt = {text.left - 8, (text.top + text.bottom) / 2};
    ASSERT_TRUE(TreeView_HitTest(h, &hit) && (hit.flags & TVHT_ONITEMSTATEICON)) << "no check box left of the text";
    // The release waits in the queue: the control follows the pressed button until it comes.
    PostMessageA(h, WM_LBUTTONUP, 0, MAKELPARAM(hit.pt.x, hit.pt.y));
    SendMessageA(h, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(hit.pt.x, hit.pt.y));
    ui::DoEvents();
    EXPECT_TRUE(drive->checked);
    EXPECT_TRUE(tree.ShownChecked(*drive));
    EXPECT_TRUE(tree.ShownExpanded(*drive));
    folderTree::Node* windows = tree.Find(windowsFolder);
    ASSERT_NE(windows, nullptr) << "the drive's folders were not listed";
    EXPECT_TRUE(tree.ShownChecked(*windows));
    // The top node is ticked only when the drive clicked is the machine's only drive.
    EXPECT_EQ(tree.ShownChecked(top), names.size() == 1) << "the top node is checked only with every drive";

    // One folder cleared: its drive and the top node clear too; the drive's other folders stay.
    tree.ToggleCheck(*windows);
    EXPECT_FALSE(tree.ShownChecked(*windows));
    EXPECT_FALSE(tree.ShownChecked(*drive));
    EXPECT_FALSE(tree.ShownChecked(top));
    for (auto& c : drive->children)
        if (c.get() != windows) {
            EXPECT_TRUE(tree.ShownChecked(*c)) << c->text;
        }
    tree.ToggleCheck(*windows);
    EXPECT_TRUE(tree.ShownChecked(*drive)) << "every folder checked checks the drive";

    // Scan Now takes the drives checked as the drive choice.
    frmCustomSelect.cmdScan.Click();
    std::string expected;
    // The stored choice always has 16 fields. Each field is "true" only for the drive that was
    // clicked; with drives C: and D: and Windows on C:, the string begins "true|false|false".
    for (size_t i = 0; i < 16; ++i)
        expected +=
            std::string(i ? "|" : "") + (i < top.children.size() && top.children[i].get() == drive ? "true" : "false");
    EXPECT_EQ(settings::GetSetting("SelectedDrives", "selected", ""), expected);
    EXPECT_EQ(calls, (std::vector<std::string>{"show", "CustomScan SM|QS|SC"}));
}

// Scan Now takes exactly what the tree shows ticked, clicked as the user clicks: a drive with one
// folder cleared is the drive less that folder; a folder ticked alone is that folder.
TEST_F(Panels, ScanNowScansTheFoldersTickedInTheTree) {
    settings::SaveSetting("SelectedDrives", "selected", "false|false");
    frmCustomSelect.Load();
    frmCustomSelect.runMe();
    auto& tree = frmCustomSelect.treeSelect;
    char windowsFolder[MAX_PATH];
    GetWindowsDirectoryA(windowsFolder, MAX_PATH);
    const std::string driveName = std::string(windowsFolder).substr(0, 3);
    folderTree::Node* drive = tree.Find(driveName);
    ASSERT_NE(drive, nullptr);
    // The vectors are taken by value, upper-cased and sorted, so case and order do not matter.
    auto same = [](std::vector<std::string> got, std::vector<std::string> want) {
        for (auto* v : {&got, &want})
            for (std::string& f : *v) f = base::UCase(f);
        std::sort(got.begin(), got.end());
        std::sort(want.begin(), want.end());
        return got == want;
    };
    // `calls` and `chosen` are cleared before each click, so what is checked comes from that click
    // alone.
    auto scanNow = [&] {
        calls.clear();
        chosen = {};
        frmCustomSelect.cmdScan.Click();
        EXPECT_EQ(calls, (std::vector<std::string>{"show", "CustomScan SM|QS|SC"}));
    };

    // ClickBox returns early through its own assertions; ASSERT_NO_FATAL_FAILURE stops the test
    // there too.
    ASSERT_NO_FATAL_FAILURE(ClickBox(tree, *drive));
    folderTree::Node* windows = tree.Find(windowsFolder);
    ASSERT_NE(windows, nullptr);
    // Clearing one folder unticks its drive on screen, yet the drive is still walked, with that
    // folder skipped.
    ASSERT_NO_FATAL_FAILURE(ClickBox(tree, *windows));
    ASSERT_FALSE(tree.ShownChecked(*drive));
    scanNow();
    EXPECT_TRUE(same(chosen.folders, {driveName})) << "the drive with one folder cleared is skipped whole";
    EXPECT_TRUE(same(chosen.skipped, {windowsFolder}));

    // A folder inside the cleared one ticked again on its own: it is scanned too, its parent not.
    ASSERT_NO_FATAL_FAILURE(tree.Expand(*windows));
    folderTree::Node* system = tree.Find(std::string(windowsFolder) + "\\system32");
    ASSERT_NE(system, nullptr);
    ASSERT_NO_FATAL_FAILURE(ClickBox(tree, *system));
    scanNow();
    EXPECT_TRUE(same(chosen.folders, {driveName, tree.PathOf(*system)}));
    EXPECT_TRUE(same(chosen.skipped, {windowsFolder}));

    // The drive cleared, one folder ticked: that folder alone.
    ASSERT_NO_FATAL_FAILURE(ClickBox(tree, *drive));  // ticks the whole drive again
    ASSERT_TRUE(tree.ShownChecked(*drive));
    // A second click clears the whole drive, the Windows folder with it.
    ASSERT_NO_FATAL_FAILURE(ClickBox(tree, *drive));
    ASSERT_FALSE(tree.ShownChecked(*windows));
    folderTree::Node* programs = nullptr;
    for (auto& c : drive->children)
        if (base::UCase(c->text) == "PROGRAM FILES") programs = c.get();
    ASSERT_NE(programs, nullptr);
    ASSERT_NO_FATAL_FAILURE(ClickBox(tree, *programs));
    scanNow();
    EXPECT_TRUE(same(chosen.folders, {tree.PathOf(*programs)})) << "a ticked folder is ignored";
    EXPECT_TRUE(chosen.skipped.empty());

    // Nothing ticked: nothing walked.
    ASSERT_NO_FATAL_FAILURE(ClickBox(tree, *programs));
    scanNow();
    EXPECT_TRUE(chosen.folders.empty());
}

// Pure tree logic with no window. NodeCheck expands the node it is given, marks that node's
// children and marks each ancestor from its children.
TEST(FolderTree, ChecksFlowDownToChildrenAndUpToEveryAncestor) {
    folderTree::Node top;
    top.text = folderTree::kTop;
    folderTree::Node& c = top.Add("C:");
    folderTree::Node& windows = c.Add("Windows");
    folderTree::Node& a = windows.Add("a");
    folderTree::Node& b = windows.Add("b");
    c.Add("Temp");

    // Checking Windows marks a and b but leaves them unexpanded; C: stays clear because Temp is
    // still unmarked.
    windows.checked = true;
    folderTree::NodeCheck(windows);
    EXPECT_TRUE(windows.expanded);
    EXPECT_TRUE(a.checked && b.checked);
    EXPECT_FALSE(a.expanded);
    EXPECT_FALSE(c.checked) << "C: has an unchecked child";

    top.checked = true;
    folderTree::NodeCheck(top);
    // Here the mark is pushed down level by level with PropagateToChildren, so every node below
    // the top ends up marked.
    folderTree::PropagateToChildren(c);
    folderTree::PropagateToChildren(windows);
    EXPECT_TRUE(c.checked && windows.checked && a.checked);
    b.checked = false;
    // One unmarked leaf clears every ancestor up to the top.
    folderTree::NodeCheck(b);
    EXPECT_FALSE(windows.checked);
    EXPECT_FALSE(c.checked);
    EXPECT_FALSE(top.checked) << "the top node keeps its mark over an unchecked leaf";
    b.checked = true;
    // Marking it again marks every ancestor once all of its children are marked.
    folderTree::NodeCheck(b);
    EXPECT_TRUE(windows.checked && c.checked && top.checked);
}

// The folders chosen follow the marks: a folder cleared inside a ticked drive leaves the drive less
// that folder; a box changed marks every folder listed below it; a folder ticked alone is itself.
TEST(FolderTree, TheChosenFoldersAreWhatIsTicked) {
    folderTree::Node top;
    top.text = folderTree::kTop;
    folderTree::Node& c = top.Add("C:");
    folderTree::Node& windows = c.Add("Windows");
    folderTree::Node& system = windows.Add("System");
    windows.Add("Fonts");
    folderTree::Node& temp = c.Add("Temp");
    auto path = [](const folderTree::Node& n) {
        std::string p;
        // The path joins node texts from the node up to the first child of the top node; the top's
        // own text is left out, so System gives "C:\Windows\System".
        for (const folderTree::Node* at = &n; at->parent; at = at->parent) p = at->text + (p.empty() ? "" : "\\") + p;
        return p;
    };
    auto chosen = [&] { return folderTree::ChosenFolders(top, path); };
    using V = std::vector<std::string>;

    c.checked = true;
    // Marking a drive marks folders two levels down as well.
    folderTree::NodeCheck(c);
    EXPECT_TRUE(system.checked) << "a folder listed two levels down kept its old mark";
    EXPECT_EQ(chosen().folders, V{"C:"});
    windows.checked = false;
    // C: is no longer marked, yet it is still chosen, with Windows listed as skipped.
    folderTree::NodeCheck(windows);
    EXPECT_FALSE(c.checked);
    EXPECT_EQ(chosen().folders, V{"C:"});
    EXPECT_EQ(chosen().skipped, V{"C:\\Windows"});
    system.checked = true;
    // A folder marked inside a skipped one is chosen in its own right.
    folderTree::NodeCheck(system);
    EXPECT_EQ(chosen().folders, (V{"C:", "C:\\Windows\\System"}));
    EXPECT_EQ(chosen().skipped, V{"C:\\Windows"});

    c.checked = false;
    // Clearing the drive clears everything below it, so nothing is chosen.
    folderTree::NodeCheck(c);
    EXPECT_FALSE(system.checked);
    EXPECT_TRUE(chosen().folders.empty());
    temp.checked = true;
    folderTree::NodeCheck(temp);
    EXPECT_EQ(chosen().folders, V{"C:\\Temp"});
    EXPECT_TRUE(chosen().skipped.empty());
    // Every folder ticked one by one: the drive is ticked and walked whole.
    windows.checked = true;
    // With Temp and Windows both marked, every child of C: is marked, so C: is marked again and
    // chosen whole.
    folderTree::NodeCheck(windows);
    EXPECT_TRUE(c.checked);
    EXPECT_EQ(chosen().folders, V{"C:"});
}

TEST_F(Panels, TheInformationWindowShowsItsLabelsEveryTimeAndLoadsItsMovieOnce) {
    int shows = 0;
    // The callback runs in place of the window's modal wait and closes it with a command; the
    // lower-case command here and the upper-case one below both close it.
    base::modal::Expect("frminfo", [&](const Step&) -> long {
        ++shows;
        EXPECT_EQ(frminfo.flash.ShownText("_root.publisher"), "Example Corp");
        EXPECT_EQ(frminfo.flash.GetVariable("_root.version"), "2.1");
        frminfo.flash.InjectCommand("idc_fs_close");
        return 0;
    });
    frminfo.Load();
    frminfo.lblpub.SetCaption("Example Corp");
    frminfo.lblprogver.SetCaption("2.1");
    frminfo.showME();
    // Closing only hides the window, so a second showME reuses the same window and movie.
    EXPECT_TRUE(frminfo.Loaded()) << "close only hides";
    EXPECT_FALSE(frminfo.Visible());
    base::modal::Expect("frminfo", [&](const Step&) -> long {
        ++shows;
        EXPECT_EQ(frminfo.flash.GetVariable("_root.publisher"), "NOT FOUND");
        // Queued inside the second show: a command the window does not know is shown in a message
        // box under its own name.
        base::modal::Expect("MsgBox", [](const Step& s) -> long {
            EXPECT_EQ(s.text, "IDC_FS_Other");
            return 1;
        });
        frminfo.flash.InjectCommand("IDC_FS_Other");
        frminfo.flash.InjectCommand("IDC_FS_CLOSE");
        return 0;
    });
    frminfo.lblpub.SetCaption("NOT FOUND");
    frminfo.showME();
    EXPECT_EQ(shows, 2);
    // Set once the menu hook has found the player's window.
    EXPECT_NE(frminfo.flashWindow, nullptr) << "the menu hook found no player window";
}

// Long names and publishers, as the Uninstall key may hold them, show whole inside the window.
TEST_F(Panels, TheInformationWindowShowsALongNameAndPublisherWhole) {
    struct Case {
        std::string name, publisher;
    };
    // Two copies of this text cut to 100 characters make the name, and 75 characters of it make
    // the publisher; a short pair is checked as well.
    const std::string words = "Example Photo Studio Professional Edition with Extra Filters and Plug-ins ";
    for (const Case& c :
         {Case{(words + words).substr(0, 100), words.substr(0, 75)}, Case{"Short Name", "Example Corp"}}) {
        SCOPED_TRACE(c.name);
        base::modal::Expect("frminfo", [&](const Step&) -> long {
            HWND face = frminfo.flash.hWnd();
            RECT window{};
            GetWindowRect(frminfo.hWnd(), &window);
            for (const std::string& text : {c.name, c.publisher}) {
                // The field showing each text must show all of it and lie inside the window's
                // lower and right edges.
                HWND field = box_text::FieldShowing(face, text);
                EXPECT_TRUE(box_text::FieldShowsWhole(field, text)) << "cut: " << text;
                RECT r{};
                GetWindowRect(field, &r);
                EXPECT_LE(r.bottom, window.bottom) << "below the window: " << text;
                EXPECT_LE(r.right, window.right) << "beyond the window: " << text;
            }
            frminfo.flash.InjectCommand("IDC_FS_CLOSE");
            return 0;
        });
        frminfo.lblprogname.SetCaption(c.name);
        frminfo.lblpub.SetCaption(c.publisher);
        frminfo.lblprogver.SetCaption("1.0");
        frminfo.showME();
    }
}

TEST(FlashFit, TheMovieGrowsByMoreThanTheFormAndTheFormFollows) {
    // A movie wider than the form: the movie becomes 6200 wide and the form 5900, and the form
    // keeps its 3000 height.
    const auto wide = frminfo::FitFlashToForm({6000, 3000, 5000, 3000});
    EXPECT_FLOAT_EQ(wide.flashWidth, 6200);
    EXPECT_FLOAT_EQ(wide.formWidth, 5900);
    EXPECT_FLOAT_EQ(wide.formHeight, 3000);
    // A taller movie: the movie becomes 4200 high and the form follows it to 4200.
    const auto tall = frminfo::FitFlashToForm({5000, 4000, 5000, 3000});
    EXPECT_FLOAT_EQ(tall.flashHeight, 4200);
    EXPECT_FLOAT_EQ(tall.formHeight, 4200);
    // A movie no larger than the form: the form keeps its 5000 width and the movie its 3500
    // height.
    const auto same = frminfo::FitFlashToForm({5000, 3000, 5000, 3500});
    EXPECT_FLOAT_EQ(same.formWidth, 5000);
    EXPECT_FLOAT_EQ(same.flashHeight, 3500);
}

}  // namespace

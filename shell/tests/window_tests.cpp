#include <gtest/gtest.h>
#include <windows.h>
// after windows.h
#include <commctrl.h>

#include <string>
#include <vector>

#include "base/Modal.h"
#include "base/ProgramText.h"
#include "base/TextFile.h"
#include "base/testing/Testing.h"
#include "components/flash/ShockwaveFlash.h"
#include "shell/common/CursorPosition.h"
#include "shell/main/frmMain.h"
#include "shell/options/Module2.h"
#include "shell/options/modMainWindows.h"
#include "ui/Form.h"
#include "ui/MessageLoop.h"

namespace {

// ---- SetFormSize and DisplayFileProperties

class frmPanel : public ui::Form {
public:
    frmPanel() : ui::Form("frmPanel") { Move(0, 0, 6000, 3000); }
    int loads = 0;

protected:
    void Form_Load() override { ++loads; }
};

class SetFormSizeTest : public ::testing::Test {
protected:
    void SetUp() override {
        frmMain.Load();
        frmMain.FrameMain.Move(16, 40, 600, 400);
    }
    void TearDown() override {
        panel.Unload();
        frmMain.Unload();
    }
    testing_support::ScopedProgramFolder folder;
    frmPanel panel;
};

TEST_F(SetFormSizeTest, CentresThePanelInTheFrame) {
    modMainWindows::SetFormSize(panel, false);  // loads it on the way
    EXPECT_EQ(panel.loads, 1);
    EXPECT_EQ(GetAncestor(panel.hWnd(), GA_PARENT), frmMain.FrameMain.hWnd());
    EXPECT_EQ(panel.Left(), 1500);
    EXPECT_EQ(panel.Top(), 1500);
    EXPECT_EQ(panel.Width(), 6000);
    EXPECT_EQ(panel.Height(), 3000);
}

TEST_F(SetFormSizeTest, FillsTheFrame) {
    panel.Load();
    modMainWindows::SetFormSize(panel, true);
    EXPECT_EQ(panel.loads, 1);
    EXPECT_EQ(GetAncestor(panel.hWnd(), GA_PARENT), frmMain.FrameMain.hWnd());
    EXPECT_EQ(panel.Left(), 0);
    EXPECT_EQ(panel.Top(), 0);
    EXPECT_EQ(panel.Width(), 9000);
    EXPECT_EQ(panel.Height(), 6000);
}

TEST(DisplayFileProperties, AsksTheShellForThePropertySheet) {
    SHELLEXECUTEINFOA seen{};
    std::string verb, file;
    modMainWindows::SetShellExecuteExForTest([&](SHELLEXECUTEINFOA* info) {
        seen = *info;
        verb = info->lpVerb;
        file = info->lpFile;
        return TRUE;
    });
    modMainWindows::DisplayFileProperties("C:\\Windows\\notepad.exe");
    modMainWindows::SetShellExecuteExForTest(nullptr);
    EXPECT_EQ(seen.cbSize, sizeof(SHELLEXECUTEINFOA));
    // The verb's menu, and no box of the shell's own: the program tells a failure itself.
    EXPECT_EQ(seen.fMask, static_cast<ULONG>(SEE_MASK_INVOKEIDLIST | SEE_MASK_FLAG_NO_UI));
    EXPECT_EQ(seen.hwnd, nullptr);
    EXPECT_EQ(verb, "properties");
    EXPECT_EQ(file, "C:\\Windows\\notepad.exe");
    EXPECT_EQ(seen.lpParameters, nullptr);
    EXPECT_EQ(seen.lpDirectory, nullptr);
    EXPECT_EQ(seen.nShow, SW_SHOW);
}

// A file in a folder whose name ends in a dot, beside its namesake without the dot: the shell is
// given a path that, read as the shell reads it, is the file itself.
TEST(DisplayFileProperties, AFileInAFolderEndingInADotIsGivenAsItselfNotItsNamesake) {
    testing_support::TempFolder t;
    const std::wstring dotted = base::LongForm(t / "notes."), plain = base::LongForm(t / "notes");
    const testing_support::ScopedLongTree gone(dotted);
    ASSERT_TRUE(CreateDirectoryW(dotted.c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryW(plain.c_str(), nullptr));
    ASSERT_TRUE(testing_support::WriteExact(dotted + L"\\spy.txt", "the dotted one"));
    ASSERT_TRUE(testing_support::WriteExact(plain + L"\\spy.txt", "its namesake"));
    std::string given;
    modMainWindows::SetShellExecuteExForTest([&](SHELLEXECUTEINFOA* info) {
        given = info->lpFile;
        return TRUE;
    });
    EXPECT_EQ(modMainWindows::DisplayFileProperties(t / "notes.\\spy.txt"), 0ul);
    modMainWindows::SetShellExecuteExForTest(nullptr);
    EXPECT_EQ(given.find("\\\\?\\"), std::string::npos) << "the shell takes no long-path form: " << given;
    // Read as the shell reads it: the path cleaned up as the plain calls do.
    std::string read(64, '\0');
    DWORD got = 0;
    HANDLE h = CreateFileA(given.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE) << given;
    ReadFile(h, read.data(), static_cast<DWORD>(read.size()), &got, nullptr);
    CloseHandle(h);
    EXPECT_EQ(read.substr(0, got), "the dotted one") << given;
}

// A dotted name whose item is gone, or that has no short form, is never given to the shell, which
// would show its namesake: the call fails, naming why.
TEST(DisplayFileProperties, ADottedNameTheShellCannotBeGivenIsRefusedNotGivenAsItsNamesake) {
    testing_support::TempFolder t;
    const std::wstring plain = base::LongForm(t / "notes");
    ASSERT_TRUE(CreateDirectoryW(plain.c_str(), nullptr));
    ASSERT_TRUE(testing_support::WriteExact(plain + L"\\spy.txt", "its namesake"));
    std::string given;
    modMainWindows::SetShellExecuteExForTest([&](SHELLEXECUTEINFOA* info) {
        given = info->lpFile;
        return TRUE;
    });
    const unsigned long error = modMainWindows::DisplayFileProperties(t / "notes.\\spy.txt");
    modMainWindows::SetShellExecuteExForTest(nullptr);
    EXPECT_TRUE(error == ERROR_PATH_NOT_FOUND || error == ERROR_FILE_NOT_FOUND) << error;
    EXPECT_EQ(given, "") << "the shell was given the namesake";
}

// ---- the menu hooks

std::vector<std::pair<UINT, WPARAM>> g_seen;

LRESULT CALLBACK Recorder(HWND h, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_NULL || msg == WM_RBUTTONDOWN || msg == WM_RBUTTONUP || msg == WM_KEYDOWN || msg == WM_CONTEXTMENU ||
        msg == WM_MOUSEMOVE)
        g_seen.emplace_back(msg, wParam);
    return DefWindowProcA(h, msg, wParam, lParam);
}

struct RecorderWindow {
    HWND h;
    RecorderWindow() {
        static const bool registered = [] {
            WNDCLASSA wc{};
            wc.lpfnWndProc = &Recorder;
            wc.hInstance = GetModuleHandleA(nullptr);
            wc.lpszClassName = "CorvaneTestMacromediaFlashPlayerRecorder";
            return RegisterClassA(&wc) != 0;
        }();
        (void)registered;
        h = CreateWindowExA(0, "CorvaneTestMacromediaFlashPlayerRecorder", "", WS_POPUP, 0, 0, 50, 50, nullptr, nullptr,
                            GetModuleHandleA(nullptr), nullptr);
    }
    ~RecorderWindow() {
        if (IsWindow(h)) DestroyWindow(h);
    }
    LONG_PTR Proc() const { return GetWindowLongPtrA(h, GWLP_WNDPROC); }
};

TEST(FlashMenuHooks, OnlyTheRightPressAndTheMenuKeyAreHidden) {
    RecorderWindow w;
    CursorPosition::HookFlashMenu7(w.h, true);
    ASSERT_TRUE(CursorPosition::IsHooked(w.h));
    struct Case {
        UINT msg;
        WPARAM wParam;
        UINT arrives;
    };
    const Case cases[] = {
        {WM_RBUTTONDOWN, MK_RBUTTON, WM_NULL}, {WM_KEYDOWN, VK_APPS, WM_NULL},   {WM_RBUTTONUP, 0, WM_RBUTTONUP},
        {WM_KEYDOWN, VK_RETURN, WM_KEYDOWN},   {WM_KEYDOWN, VK_F10, WM_KEYDOWN}, {WM_CONTEXTMENU, 0, WM_CONTEXTMENU},
        {WM_MOUSEMOVE, 0, WM_MOUSEMOVE},
    };
    for (const Case& c : cases) {
        g_seen.clear();
        SendMessageA(w.h, c.msg, c.wParam, MAKELPARAM(5, 5));
        ASSERT_FALSE(g_seen.empty()) << c.msg;
        EXPECT_EQ(g_seen.front().first, c.arrives) << "message " << c.msg;
        EXPECT_EQ(g_seen.front().second, c.wParam) << "message " << c.msg;  // wParam kept
    }
    CursorPosition::HookFlashMenu7(w.h, false);
}

TEST(FlashMenuHooks, RemovingRestoresTheExactPreviousProcedure) {
    RecorderWindow a, b;
    const LONG_PTR originalA = a.Proc(), originalB = b.Proc();
    CursorPosition::HookFlashMenu7(a.h, false);  // never installed: nothing happens
    EXPECT_EQ(a.Proc(), originalA);

    CursorPosition::HookFlashMenu7(a.h, true);
    CursorPosition::HookFlashMenu7(a.h, true);   // a second install is refused
    CursorPosition::HookFlashMenu10(b.h, true);  // another window, another slot
    EXPECT_EQ(CursorPosition::HookedSlot(a.h), 7);
    EXPECT_EQ(CursorPosition::HookedSlot(b.h), 10);
    g_seen.clear();
    SendMessageA(a.h, WM_RBUTTONDOWN, MK_RBUTTON, 0);  // no endless self-call after a double install
    ASSERT_EQ(g_seen.size(), 1u);
    EXPECT_EQ(g_seen[0].first, static_cast<UINT>(WM_NULL));

    CursorPosition::HookFlashMenu7(a.h, false);
    EXPECT_EQ(a.Proc(), originalA);
    EXPECT_EQ(b.Proc(), reinterpret_cast<LONG_PTR>(&CursorPosition::FlashNoMenuProc));
    CursorPosition::HookFlashMenu10(b.h, false);
    EXPECT_EQ(b.Proc(), originalB);
    CursorPosition::HookFlashMenu10(b.h, false);
    EXPECT_EQ(b.Proc(), originalB);
}

TEST(FlashMenuHooks, ADestroyedWindowLeavesNoHookBehind) {
    HWND gone;
    {
        RecorderWindow w;
        gone = w.h;
        CursorPosition::HookFlashMenu7(w.h, true);
    }
    EXPECT_FALSE(CursorPosition::IsHooked(gone));
}

class frmPlayer : public ui::Form {
public:
    frmPlayer() : ui::Form("frmPlayer") { flash.Move(0, 0, 200, 100); }
    ui::Label lblNotThePlayer{*this, "lblNotThePlayer"};
    movie::ShockwaveFlash flash{*this, "flash"};
};

TEST(FlashMenuHooks, AHookedPlayerOpensNoMenuWhileReleasesAndKeysStillArrive) {
    frmPlayer form;
    form.Show();
    HWND player = CursorPosition::FindFlashPlayerWindow(form.hWnd());
    ASSERT_EQ(player, form.flash.hWnd());  // found past the label before it
    CursorPosition::HookFlashMenu1(player, true);

    SendMessageA(player, WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(10, 10));
    SendMessageA(player, WM_RBUTTONUP, 0, MAKELPARAM(10, 10));
    SendMessageA(player, WM_KEYDOWN, VK_APPS, 0);
    SendMessageA(player, WM_KEYUP, VK_APPS, 0);
    SendMessageA(player, WM_KEYDOWN, VK_RETURN, 0);
    EXPECT_EQ(form.flash.MenusOpened(), 0);  // an unscripted menu would also fail the test
    EXPECT_EQ(form.flash.RightButtonReleases(), 1);
    EXPECT_EQ(form.flash.KeysDown(), std::vector<WPARAM>{VK_RETURN});

    CursorPosition::HookFlashMenu1(player, false);
    base::modal::Expect("FlashPlayerMenu", 0);
    SendMessageA(player, WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(10, 10));
    EXPECT_EQ(form.flash.MenusOpened(), 1);
    form.Unload();
}

TEST(FlashMenuHooks, NoPlayerWindowMeansNoneFound) {
    ui::Form form("frmEmpty");
    ui::Label label(form, "lblOnly");
    form.Load();
    EXPECT_EQ(CursorPosition::FindFlashPlayerWindow(form.hWnd()), nullptr);
    form.Unload();
}

// ---- the folder browser

struct FakeDialog {
    static inline std::vector<std::string> selections;
    HWND h;
    static LRESULT CALLBACK Proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
        if (msg == BFFM_SETSELECTIONA) selections.push_back(wParam ? reinterpret_cast<const char*>(lParam) : "<pidl>");
        return DefWindowProcA(hwnd, msg, wParam, lParam);
    }
    FakeDialog() {
        static const bool registered = [] {
            WNDCLASSA wc{};
            wc.lpfnWndProc = &Proc;
            wc.hInstance = GetModuleHandleA(nullptr);
            wc.lpszClassName = "CorvaneTestBrowseDialog";
            return RegisterClassA(&wc) != 0;
        }();
        (void)registered;
        h = CreateWindowExA(0, "CorvaneTestBrowseDialog", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                            GetModuleHandleA(nullptr), nullptr);
        selections.clear();
    }
    ~FakeDialog() { DestroyWindow(h); }
};

// Presses a button of the thread's browse dialog once it stands.
UINT g_pressButton = IDOK;
BOOL CALLBACK FindShownDialog(HWND h, LPARAM out) {
    char cls[16] = {};
    GetClassNameA(h, cls, sizeof cls);
    if (lstrcmpA(cls, "#32770") == 0 && IsWindowVisible(h)) {
        *reinterpret_cast<HWND*>(out) = h;
        return FALSE;
    }
    return TRUE;
}
// The name the dialog's folder tree must have selected before OK is pressed ("" for any): the
// dialog selects its start folder only after it is shown.
std::string g_selectedName;
std::string ItemText(HWND tree, HTREEITEM item) {
    char text[MAX_PATH] = {};
    TVITEMA tv{};
    tv.mask = TVIF_TEXT;
    tv.hItem = item;
    tv.pszText = text;
    tv.cchTextMax = sizeof text;
    return TreeView_GetItem(tree, &tv) ? text : "";
}
HWND FolderTree(HWND dialog) { return FindWindowExA(dialog, nullptr, WC_TREEVIEWA, nullptr); }
std::string SelectedFolderName(HWND dialog) {
    HWND tree = FolderTree(dialog);
    const HTREEITEM item = tree ? TreeView_GetSelection(tree) : nullptr;
    return item ? ItemText(tree, item) : "";
}
// The selected item with the items above it, as the tree shows them ("Desktop > ... > name").
std::string SelectedFolderTrail(HWND dialog) {
    HWND tree = FolderTree(dialog);
    if (!tree) return "(no tree)";
    std::string trail;
    for (HTREEITEM item = TreeView_GetSelection(tree); item; item = TreeView_GetParent(tree, item))
        trail = ItemText(tree, item) + (trail.empty() ? "" : " > " + trail);
    return trail.empty() ? "(nothing)" : trail;
}
// What stands on this thread, for a failure: each visible window's class and title.
BOOL CALLBACK ListShownWindow(HWND h, LPARAM out) {
    if (!IsWindowVisible(h)) return TRUE;
    char cls[64] = {}, title[128] = {};
    GetClassNameA(h, cls, sizeof cls);
    GetWindowTextA(h, title, sizeof title);
    *reinterpret_cast<std::string*>(out) += std::string(" [") + cls + " \"" + title + "\"]";
    return TRUE;
}
// A dialog that has not selected its start folder within this time never will: the test fails,
// saying what stands, and the dialog is cancelled.
constexpr DWORD kSelectionBound = 20000;
DWORD g_browseShown = 0;
void CALLBACK PressBrowseButton(HWND, UINT, UINT_PTR id, DWORD) {
    HWND dialog = nullptr;
    EnumThreadWindows(GetCurrentThreadId(), &FindShownDialog, reinterpret_cast<LPARAM>(&dialog));
    if (!dialog) {
        g_browseShown = 0;
        return;
    }
    if (g_browseShown == 0) g_browseShown = GetTickCount();
    UINT button = g_pressButton;
    if (!g_selectedName.empty() && lstrcmpiA(SelectedFolderName(dialog).c_str(), g_selectedName.c_str()) != 0) {
        if (GetTickCount() - g_browseShown < kSelectionBound) return;
        std::string shown;
        EnumThreadWindows(GetCurrentThreadId(), &ListShownWindow, reinterpret_cast<LPARAM>(&shown));
        ADD_FAILURE() << "the dialog did not select \"" << g_selectedName << "\" within " << kSelectionBound
                      << " ms; its tree has " << SelectedFolderTrail(dialog) << " selected; shown:" << shown;
        button = IDCANCEL;
    }
    KillTimer(nullptr, id);
    g_browseShown = 0;
    PostMessageA(dialog, WM_COMMAND, button, 0);
}

TEST(BrowseForFolder, TheDialogOpensAtTheStartFolderAndReturnsTheChoice) {
    // Start folders of the test's own, right below the drive. The dialog finds its start folder by
    // the shell's item data, which holds each folder's times on the way down, so a folder that other
    // tests write into meanwhile (the Windows or the temp folder) would not be found.
    char windows[MAX_PATH];
    GetWindowsDirectoryA(windows, MAX_PATH);
    const std::string own = std::string(windows, 3) + testing_support::UniqueName("cvbrowse");
    ASSERT_TRUE(CreateDirectoryA(own.c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryA((own + "\\Inner Folder").c_str(), nullptr));
    const testing_support::ScopedLongTree removed(std::wstring(own.begin(), own.end()));
    for (const std::string& start : {own, own + "\\Inner Folder"}) {
        g_pressButton = IDOK;  // OK once the start folder is selected: the choice is that folder
        g_selectedName = start.substr(start.find_last_of('\\') + 1);
        const UINT_PTR timer = SetTimer(nullptr, 0, 50, &PressBrowseButton);
        const std::string chosen = Module2::ShowBrowseDialog(start, nullptr, "Choose directory ...");
        KillTimer(nullptr, timer);
        EXPECT_EQ(lstrcmpiA(chosen.c_str(), start.c_str()), 0) << chosen;
    }
    g_pressButton = IDCANCEL;
    g_selectedName.clear();
    const UINT_PTR timer = SetTimer(nullptr, 0, 50, &PressBrowseButton);
    EXPECT_EQ(Module2::ShowBrowseDialog(windows, nullptr, ""), "");
    KillTimer(nullptr, timer);
}

// In the UTF-8 code page a folder within MAX_PATH characters can pass MAX_PATH bytes: the choice
// still comes back, named as written.
TEST(BrowseForFolder, AFolderPastMaxPathBytesComesBackAsWritten) {
    if (GetACP() != CP_UTF8) GTEST_SKIP() << "a path in the legacy code page is at most MAX_PATH bytes";
    char windows[MAX_PATH];
    GetWindowsDirectoryA(windows, MAX_PATH);
    const std::string own = std::string(windows, 3) + testing_support::UniqueName("cvbrowse");
    ASSERT_TRUE(CreateDirectoryA(own.c_str(), nullptr));
    const testing_support::ScopedLongTree removed(base::WidePath(own));
    std::string part;  // "уровень" seven times: 49 characters, 98 bytes
    for (int i = 0; i < 7; ++i) part += "\xd1\x83\xd1\x80\xd0\xbe\xd0\xb2\xd0\xb5\xd0\xbd\xd1\x8c";
    std::string start = own;
    for (int i = 0; i < 3; ++i) {
        start += "\\" + part;
        ASSERT_TRUE(CreateDirectoryA(start.c_str(), nullptr)) << GetLastError();
    }
    ASSERT_GT(start.size(), static_cast<size_t>(MAX_PATH));
    g_pressButton = IDOK;
    g_selectedName = part;
    const UINT_PTR timer = SetTimer(nullptr, 0, 50, &PressBrowseButton);
    const std::string chosen = Module2::ShowBrowseDialog(start, nullptr, "Choose directory ...");
    KillTimer(nullptr, timer);
    g_selectedName.clear();
    EXPECT_EQ(chosen, start);
}

TEST(BrowseForFolder, TheCallbackSelectsOnlyANonEmptyStartFolder) {
    FakeDialog dialog;
    testing_support::TempFolder start;
    g_pressButton = IDCANCEL;
    UINT_PTR timer = SetTimer(nullptr, 0, 50, &PressBrowseButton);
    Module2::ShowBrowseDialog("C:\\Start Here", nullptr, "");  // keeps the start folder for the callback
    KillTimer(nullptr, timer);
    EXPECT_EQ(Module2::BrowseCallbackProc(dialog.h, BFFM_INITIALIZED, 0, 0), 0);
    EXPECT_EQ(FakeDialog::selections, std::vector<std::string>{"C:\\Start Here"});
    EXPECT_EQ(Module2::BrowseCallbackProc(dialog.h, BFFM_SELCHANGED, 0, 0), 0);
    EXPECT_EQ(FakeDialog::selections.size(), 1u);

    timer = SetTimer(nullptr, 0, 50, &PressBrowseButton);
    Module2::ShowBrowseDialog("", nullptr, "");  // an empty start folder: the desktop, no selection
    KillTimer(nullptr, timer);
    FakeDialog::selections.clear();
    Module2::BrowseCallbackProc(dialog.h, BFFM_INITIALIZED, 0, 0);
    EXPECT_TRUE(FakeDialog::selections.empty());
}

TEST(BrowseForFolder, GoesThroughTheModalSeam) {
    base::modal::Expect("BrowseForFolder", [](const base::modal::Step& step) -> long {
        EXPECT_EQ(step.title, "Choose directory ...");
        EXPECT_EQ(step.text, "C:\\Logs");
        return 1;
    });
    EXPECT_EQ(Module2::BrowseForFolder("C:\\Logs", nullptr, "Choose directory ..."), "C:\\Logs");
    base::modal::Expect("BrowseForFolder", 0);
    EXPECT_EQ(Module2::BrowseForFolder("C:\\Logs", nullptr, ""), "");
}

}  // namespace

// The splash file in any form a language pack may take reads as its characters: in the legacy
// code page (Windows-1252 here), UTF-8 with or without its mark, UTF-16 with its mark.
TEST(SplashFile, ReadsAsALanguagePackInTheSameBytes) {
    testing_support::TempFolder t;
    const std::wstring title = L"Caf\u00e9 d\u00e9j\u00e0";
    const std::string want = base::ProgramText(title.data(), title.size());
    struct Form {
        const char* name;
        std::string bytes;
        bool utf8Only;  // without a mark the code page decides, as it does for a language pack
    };
    const std::string legacy = "Caf\xe9 d\xe9j\xe0", utf8 = "Caf\xc3\xa9 d\xc3\xa9j\xc3\xa0";
    std::string utf16 = "\xff\xfe";
    for (const char* c : {"[", "S", "]", "\r", "\n", "T", "i", "t", "l", "e", "="}) utf16 += std::string(c) + '\0';
    for (wchar_t c : title) utf16 += std::string{static_cast<char>(c & 0xFF), static_cast<char>(c >> 8)};
    const Form forms[] = {{"legacy code page", "Title=" + legacy + "\r\nNote=x\r\n", false},
                          {"UTF-8 with its mark", "\xEF\xBB\xBFTitle=" + utf8 + "\r\n", false},
                          {"UTF-8", "Title=" + utf8 + "\r\n", true},
                          {"UTF-16", utf16, false}};
    for (const Form& f : forms) {
        if (f.utf8Only && GetACP() != CP_UTF8) continue;
        const std::string path = t / "Corvane.spl";
        base::WriteText(path, f.bytes);
        Splash splash;
        EXPECT_TRUE(splash.LoadFile(path)) << f.name;
        EXPECT_EQ(splash.Shown().title, want) << f.name;
    }
}

#include <gtest/gtest.h>
#include <windows.h>

#include <functional>

#include "base/Modal.h"
#include "base/ProgramText.h"
#include "base/TextFile.h"
#include "base/testing/Testing.h"
#include "components/flash/Movie.h"
#include "components/flash/ShockwaveFlash.h"
#include "ui/Form.h"
#include "ui/MessageLoop.h"

namespace {

using movie::ItemKind;

TEST(MovieFormat, ReadsEveryKindOfLine) {
    const movie::Movie m = movie::ParseMovie(
        "# a comment\r\n"
        "movie 400 200\r\n"
        "background #102030\n"
        "color #FFFFFF\n"
        "var _root.Title \"Hello \"\"world\"\"\"\n"
        "clip _root.endOFTheProgress set _root.Progress \"0\"\n"
        "clip _root.rewind goto 0\n"
        "frame *\n"
        "  box 0 0 400 30 #203040\n"
        "  text 10 5 380 20 _root.Title font=title align=center\n"
        "  drag 0 0 400 30\n"
        "frame 1\n"
        "  button 10 150 80 24 \"OK\" IDC_FS_OK args=\"a b\"\n"
        "  button 100 150 80 24 _root.ButtonCaption IDC_FS_NEXT\n"
        "  input 10 40 100 20 _root.Password password\n"
        "  check 10 70 100 20 \"Remember\" _root.Remember\n"
        "  list 10 100 380 40 SpyList IDC_FS_SELECT\n"
        "  text 10 130 100 20 \"literal = text\" color=#FF0000 back=#000000\n"
        "  check 10 160 100 20 \"\" _root.drive0 label=_root.driveName0\n");
    EXPECT_TRUE(m.errors.empty()) << m.errors.front();
    EXPECT_EQ(m.width, 400);
    EXPECT_EQ(m.background, RGB(0x10, 0x20, 0x30));
    ASSERT_EQ(m.vars.size(), 1u);
    EXPECT_EQ(m.vars[0].second, "Hello \"world\"");
    ASSERT_EQ(m.clips.count("_ROOT.ENDOFTHEPROGRESS"), 1u);  // clip names ignore case
    ASSERT_EQ(m.items.size(), 10u);
    EXPECT_EQ(m.items[0].kind, ItemKind::Box);
    EXPECT_EQ(m.items[0].frame, -1);
    EXPECT_EQ(m.items[1].var, "_root.Title");
    EXPECT_EQ(m.items[1].font, "title");
    EXPECT_EQ(m.items[1].align, 'c');
    EXPECT_EQ(m.items[2].command, "IDC_FS_DRAG");
    EXPECT_EQ(m.items[3].text, "OK");
    EXPECT_EQ(m.items[3].args, "a b");
    EXPECT_EQ(m.items[3].frame, 1);
    EXPECT_EQ(m.items[4].var, "_root.ButtonCaption");
    EXPECT_TRUE(m.items[5].password);
    EXPECT_EQ(m.items[6].var, "_root.Remember");
    EXPECT_EQ(m.items[7].var, "SpyList");
    EXPECT_EQ(m.items[7].command, "IDC_FS_SELECT");
    EXPECT_EQ(m.items[8].text, "literal = text");
    EXPECT_EQ(m.items[8].color, RGB(255, 0, 0));
    EXPECT_EQ(m.items[9].var, "_root.drive0");
    EXPECT_EQ(m.items[9].label, "_root.driveName0");
    const movie::Movie keys = movie::ParseMovie(
        "button 0 0 1 1 \"OK\" IDC_FS_OK key=enter\n"
        "button 0 0 1 1 \"Cancel\" IDC_FS_CANCEL key=escape\n"
        "button 0 0 1 1 \"Close\" IDC_FS_CLOSE key=enter,escape\n");
    ASSERT_TRUE(keys.errors.empty()) << keys.errors.front();
    EXPECT_TRUE(keys.items[0].onEnter && !keys.items[0].onEscape);
    EXPECT_TRUE(!keys.items[1].onEnter && keys.items[1].onEscape);
    EXPECT_TRUE(keys.items[2].onEnter && keys.items[2].onEscape);
}

TEST(MovieFormat, BadLinesAreNamedAndSkipped) {
    struct Case {
        const char* line;
        const char* error;
    };
    const Case cases[] = {
        {"movie 400", "movie wants"},
        {"background blue", "colour"},
        {"frame x", "frame wants"},
        {"sprite 0 0 1 1", "unknown keyword"},
        {"text 0 0 10", "x y width height"},
        {"text 0 0 10 -1 _root.A", "x y width height"},
        {"text 0 0 10 10 \"open", "unclosed quote"},
        {"text 0 0 10 10 _root.A font=huge", "bad option"},
        {"button 0 0 10 10 \"OK\"", "wrong fields"},
        {"check 0 0 10 10 _root.A _root.B", "wrong fields"},
        {"button 0 0 10 10 \"OK\" IDC_FS_OK label=_root.A", "bad option"},  // captions of check boxes only
        {"check 0 0 10 10 \"\" _root.A label=", "bad option"},
        {"clip x play", "clip wants"},
        {"var _root.A", "var wants"},
        {"join _root.A \"|\"", "join wants"},
        {"color #12345", "colour"},
        {"box 0 0 1 1", "wrong fields"},
        {"text 0 0 1 1 _root.A \"grow\"", "wrong fields"},
        {"input 0 0 1 1 _root.A secret", "wrong fields"},
        {"list 0 0 1 1 \"L\" IDC_FS_SELECT", "wrong fields"},
        {"drag 0 0 1 1 IDC_FS_A IDC_FS_B", "wrong fields"},
        {"text 0 0 1 1 _root.A enabled=_root.B", "bad option"},  // buttons, check boxes and fields only
        {"button 0 0 1 1 \"OK\" IDC_FS_OK key=space", "bad option"},
        {"input 0 0 1 1 _root.A key=enter", "bad option"},  // buttons only
    };
    for (const Case& c : cases) {
        const movie::Movie m = movie::ParseMovie(std::string("movie 10 10\n") + c.line + "\ntext 0 0 1 1 _root.Ok\n");
        ASSERT_EQ(m.errors.size(), 1u) << c.line;
        EXPECT_EQ(m.errors[0].rfind("line 2: ", 0), 0u) << m.errors[0];
        EXPECT_NE(m.errors[0].find(c.error), std::string::npos) << m.errors[0];
        ASSERT_FALSE(m.items.empty()) << c.line;  // the good line after it still counts
        EXPECT_EQ(m.items.back().var, "_root.Ok");
    }
}

TEST(MovieFormat, EveryShippedMovieReadsCleanly) {
    WIN32_FIND_DATAA fd;
    const std::string folder = testing_support::SourceDir() + "\\assets";
    HANDLE h = FindFirstFileA((folder + "\\*.scw").c_str(), &fd);
    ASSERT_NE(h, INVALID_HANDLE_VALUE) << "no movie under " << folder;
    int movies = 0;
    do {
        movie::Movie m;
        ASSERT_TRUE(movie::ReadMovieFile(folder + "\\" + fd.cFileName, m)) << fd.cFileName;
        EXPECT_TRUE(m.errors.empty()) << fd.cFileName << ": " << m.errors.front();
        EXPECT_FALSE(m.items.empty()) << fd.cFileName;
        ++movies;
    } while (FindNextFileA(h, &fd));
    FindClose(h);
    EXPECT_GE(movies, 1);
}

const char kTestMovie[] =
    "movie 400 200\n"
    "background #FFFFFF\n"
    "var _root.Title \"Start\"\n"
    "clip _root.endOFTheProgress set _root.Title \"Ended\"\n"
    "clip _root.toSecond goto 1\n"
    "join _root.Joined \"|\" _root.Kind _root.Hour _root.Joined _root.Minute\n"
    "frame *\n"
    "text 10 5 380 20 _root.Title font=title\n"
    "drag 0 0 400 30\n"
    "frame 0\n"
    "button 10 150 80 24 \"OK\" IDC_FS_OK args=\"yes\"\n"
    "button 100 150 80 24 \"Cancel\" IDC_FS_CANCEL\n"
    "input 10 40 100 20 _root.Name\n"
    "check 120 40 100 20 \"Remember\" _root.Remember\n"
    "check 230 40 100 20 \"\" _root.drive0 label=_root.driveName0\n"
    "list 10 70 380 70 SpyList IDC_FS_SELECT\n"
    "frame 1\n"
    "button 10 150 80 24 _root.ButtonCaption IDC_FS_NEXT\n";

class frmHost : public ui::Form {
public:
    frmHost() : ui::Form("frmHost") {
        Move(0, 0, 6000, 3000);
        flash.Move(0, 0, 400, 200);
        flash.FSCommand = [this](const std::string& c, const std::string& a) { commands.push_back(c + "(" + a + ")"); };
    }
    movie::ShockwaveFlash flash{*this, "flash"};
    std::vector<std::string> commands;
};

// The keyboard goes to the window in front of its desktop: a desktop of the process's own keeps the
// test's windows in front whatever another test process shows meanwhile.
void OwnDesktop() {
    static const bool done = [] {
        const std::string name = "flash-tests-" + std::to_string(GetCurrentProcessId());
        HDESK desk = CreateDesktopA(name.c_str(), nullptr, nullptr, 0, GENERIC_ALL, nullptr);
        return desk && SetThreadDesktop(desk);
    }();
    (void)done;
}

class HostTest : public ::testing::Test {
protected:
    void SetUp() override {
        OwnDesktop();
        base::WriteText(folder / "test.scw", kTestMovie);
        form.Show();
        form.flash.LoadMovie(0, folder / "test.scw");
    }
    void TearDown() override { form.Unload(); }
    testing_support::TempFolder folder;
    frmHost form;
};

TEST_F(HostTest, PlayerWindowIsADirectChildNamedAsThePlayer) {
    HWND child = GetWindow(form.hWnd(), GW_CHILD);
    ASSERT_EQ(child, form.flash.hWnd());
    char cls[250] = {};
    GetClassNameA(child, cls, sizeof cls);
    CharLowerA(cls);
    EXPECT_NE(std::string(cls).find("macromediaflashplayer"), std::string::npos) << cls;
}

TEST_F(HostTest, TextsFollowTheirVariables) {
    EXPECT_TRUE(form.flash.MovieLoaded());
    EXPECT_EQ(form.flash.ShownText("_root.Title"), "Start");
    form.flash.SetVariable("_root.Title", "Scan finished");
    EXPECT_EQ(form.flash.ShownText("_root.title"), "Scan finished");  // names ignore case
    EXPECT_EQ(form.flash.GetVariable("_root.Title"), "Scan finished");
    EXPECT_EQ(form.flash.GetVariable("_root.NeverSet"), "");
}

TEST_F(HostTest, ButtonsSendTheirCommandAndFramesChangeTheFace) {
    EXPECT_TRUE(form.flash.ClickButton("IDC_FS_OK"));
    EXPECT_TRUE(form.flash.ClickButton("IDC_FS_CANCEL"));
    EXPECT_EQ(form.commands, (std::vector<std::string>{"IDC_FS_OK(yes)", "IDC_FS_CANCEL()"}));

    form.flash.SetVariable("_root.ButtonCaption", "Continue");
    form.flash.GotoFrame(1);
    EXPECT_EQ(form.flash.CurrentFrame(), 1);
    EXPECT_FALSE(form.flash.HasButton("IDC_FS_OK"));
    EXPECT_TRUE(form.flash.HasButton("IDC_FS_NEXT"));
    EXPECT_EQ(form.flash.ShownText("_root.Title"), "Start");  // frame * stays
    HWND next = FindWindowExA(form.flash.hWnd(), nullptr, "BUTTON", "Continue");
    EXPECT_NE(next, nullptr);
}

TEST_F(HostTest, InputsAndChecksWriteTheirVariables) {
    HWND edit = FindWindowExA(form.flash.hWnd(), nullptr, "EDIT", nullptr);
    ASSERT_NE(edit, nullptr);
    SetWindowTextA(edit, "typed");
    EXPECT_EQ(form.flash.GetVariable("_root.Name"), "typed");
    form.flash.SetVariable("_root.Name", "from program");
    char buf[64] = {};
    GetWindowTextA(edit, buf, sizeof buf);
    EXPECT_STREQ(buf, "from program");

    HWND check = FindWindowExA(form.flash.hWnd(), nullptr, "BUTTON", "Remember");
    ASSERT_NE(check, nullptr);
    SendMessageA(check, BM_CLICK, 0, 0);
    EXPECT_EQ(form.flash.GetVariable("_root.Remember"), "1");
}

// The test seam operates the face's own controls, and only those a user could reach on the frame
// on show: what it writes is what the control writes.
TEST_F(HostTest, TheFacesOwnControlsAreOperatedOnlyWhereAUserCouldReachThem) {
    EXPECT_TRUE(form.flash.TypeText("_root.NAME", "typed"));  // names ignore case
    EXPECT_EQ(form.flash.GetVariable("_root.Name"), "typed");
    EXPECT_FALSE(form.flash.TypeText("_root.Title", "x")) << "a text is no field";

    EXPECT_TRUE(form.flash.CheckShown("_root.Remember"));
    EXPECT_TRUE(form.flash.ClickCheck("_root.Remember"));
    EXPECT_EQ(form.flash.GetVariable("_root.Remember"), "1");
    EXPECT_TRUE(form.flash.SetCheck("_root.Remember", true));
    EXPECT_EQ(form.flash.GetVariable("_root.Remember"), "1") << "already ticked: not clicked again";
    EXPECT_TRUE(form.flash.SetCheck("_root.Remember", false));
    EXPECT_EQ(form.flash.GetVariable("_root.Remember"), "0");
    // A box without its name is not shown: nobody can tick it.
    EXPECT_FALSE(form.flash.CheckShown("_root.drive0"));
    EXPECT_FALSE(form.flash.ClickCheck("_root.drive0"));
    EXPECT_EQ(form.flash.GetVariable("_root.drive0"), "");

    EXPECT_FALSE(form.flash.ClickButton("IDC_FS_OK", "no")) << "no button sends these args";
    EXPECT_TRUE(form.flash.ClickButton("IDC_FS_OK", "yes"));
    EXPECT_TRUE(form.flash.PressDragArea());
    EXPECT_EQ(form.commands, (std::vector<std::string>{"IDC_FS_OK(yes)", "IDC_FS_DRAG()"}));

    // Another frame: the first frame's controls are gone with it.
    form.flash.GotoFrame(1);
    EXPECT_FALSE(form.flash.TypeText("_root.Name", "late"));
    EXPECT_FALSE(form.flash.CheckShown("_root.Remember"));
    EXPECT_FALSE(form.flash.ClickButton("IDC_FS_OK", "yes"));
    EXPECT_TRUE(form.flash.ClickButton("IDC_FS_NEXT", ""));
    EXPECT_EQ(form.commands.back(), "IDC_FS_NEXT()");
}

// Each character typed into a field passes the window's handler first, which may change it or
// drop it; Enter reaches the handler but never the field.
TEST_F(HostTest, TypedCharactersPassTheKeyPressHandlerFirst) {
    std::string seen;
    form.flash.KeyPress = [&](const std::string& variable, int& key) {
        EXPECT_EQ(variable, "_root.Name");
        seen += static_cast<char>(key);
        if (key == 'a') key = 'B';
        if (key == 'x') key = 0;
    };
    ASSERT_TRUE(form.flash.FocusField("_root.Name"));
    HWND field = form.flash.FieldWindow("_root.Name");
    EXPECT_EQ(GetFocus(), field);
    EXPECT_FALSE(form.flash.FocusField("_root.Title")) << "a text is no field";
    for (char c : std::string("axc\r")) SendMessageA(GetFocus(), WM_CHAR, static_cast<unsigned char>(c), 1);
    EXPECT_EQ(seen, "axc\r");
    EXPECT_EQ(form.flash.GetVariable("_root.Name"), "Bc");
    // A handler that closes the window with the field in it.
    form.flash.KeyPress = [&](const std::string&, int&) { form.Unload(); };
    form.Show();
    form.flash.LoadMovie(0, folder / "test.scw");
    ASSERT_TRUE(form.flash.FocusField());
    SendMessageA(GetFocus(), WM_CHAR, 'q', 1);
    EXPECT_FALSE(form.Loaded());
}

// Characters typed beyond the code page, as a keyboard or an input method posts them (a character
// beyond the BMP as its two surrogates), taken by the program's own message loop: the field and
// its variable hold them exactly, and the handler sees each UTF-16 unit. In the legacy code page
// only what that code page writes is asked.
TEST_F(HostTest, AFieldKeepsEveryCharacterTypedThroughTheMessageLoop) {
    struct Case {
        const wchar_t* typed;
        const char* utf8;
    };
    const Case cases[] = {
        {L"Grüße€1",
         "Gr\xC3\xBC\xC3\x9F"
         "e\xE2\x82\xAC"
         "1"},
        {L"Пароль12",
         "\xD0\x9F\xD0\xB0\xD1\x80\xD0\xBE\xD0\xBB\xD1\x8C"
         "12"},
        {L"東京ωμέγα", "\xE6\x9D\xB1\xE4\xBA\xAC\xCF\x89\xCE\xBC\xCE\xAD\xCE\xB3\xCE\xB1"},
        {L"a\xD83D\xDEE1z", "a\xF0\x9F\x9B\xA1z"},  // U+1F6E1, beyond the BMP
    };
    std::wstring seen;
    form.flash.KeyPress = [&](const std::string&, int& key) { seen += static_cast<wchar_t>(key); };
    for (const Case& c : cases) {
        std::string expected;
        if (!base::ExactProgramText(std::wstring(c.typed), expected)) continue;  // the legacy code page lacks it
        if (GetACP() == CP_UTF8) {
            EXPECT_EQ(expected, c.utf8);
        }
        SCOPED_TRACE(expected);
        ASSERT_TRUE(form.flash.TypeText("_root.Name", ""));
        ASSERT_TRUE(form.flash.FocusField("_root.Name"));
        seen.clear();
        for (const wchar_t* p = c.typed; *p; ++p) PostMessageW(GetFocus(), WM_CHAR, *p, 1);
        ui::DoEvents();
        EXPECT_EQ(seen, c.typed);
        EXPECT_EQ(form.flash.GetVariable("_root.Name"), expected);
        wchar_t shown[64] = {};
        GetWindowTextW(form.flash.FieldWindow("_root.Name"), shown, 64);
        EXPECT_STREQ(shown, c.typed);
        EXPECT_TRUE(IsWindowUnicode(form.flash.FieldWindow("_root.Name")));
    }
    // What the program sets, the field shows as it was set.
    if (GetACP() != CP_UTF8) return;
    form.flash.SetVariable("_root.Name", "\xD0\x98\xD0\xBC\xD1\x8F \xF0\x9F\x9B\xA1");
    wchar_t shown[64] = {};
    GetWindowTextW(form.flash.FieldWindow("_root.Name"), shown, 64);
    EXPECT_STREQ(shown, L"\x0418\x043C\x044F \xD83D\xDEE1");
}

// The keyboard of a dialog, through the program's own message loop: Tab walks the face's controls
// line by line and left to right, Enter in a field the handler leaves alone or on no button presses
// the default button, Enter on a button presses that one, Escape the cancel button, Alt and the
// underlined letter its button; a face without them lets the keys pass.
TEST_F(HostTest, TheDialogKeysMoveAndPressAsInEveryDialog) {
    base::WriteText(folder / "dialog.scw",
                    "movie 400 200\n"
                    "frame *\n"
                    "button 370 5 24 20 \"X\" IDC_FS_CLOSE\n"
                    "input 10 80 100 20 _root.Second\n"
                    "input 10 40 100 20 _root.First password\n"
                    "check 120 40 100 20 \"&Remember\" _root.Remember\n"
                    "button 10 150 80 24 \"OK\" IDC_FS_OK key=enter\n"
                    "button 100 150 80 24 \"Cancel\" IDC_FS_CANCEL key=escape\n"
                    "button 190 150 80 24 \"&Help\" IDC_FS_HELP\n");
    form.flash.LoadMovie(0, folder / "dialog.scw");
    auto press = [&](UINT message, WPARAM key) {
        PostMessageW(GetFocus(), message, key, 1);
        ui::DoEvents();
    };
    auto focused = [&]() -> std::string {
        HWND f = GetFocus();
        if (f == form.flash.FieldWindow("_root.First")) return "First";
        if (f == form.flash.FieldWindow("_root.Second")) return "Second";
        char text[32] = {};
        GetWindowTextA(f, text, sizeof text);
        return text;
    };
    // The form takes the keyboard: its first field (reading order) gets it.
    SetFocus(nullptr);
    SendMessageW(form.hWnd(), WM_SETFOCUS, 0, 0);
    EXPECT_EQ(focused(), "First");
    std::vector<std::string> order;
    for (int i = 0; i < 7; ++i) {
        press(WM_KEYDOWN, VK_TAB);
        order.push_back(focused());
    }
    EXPECT_EQ(order, (std::vector<std::string>{"&Remember", "Second", "OK", "Cancel", "&Help", "X", "First"}));
    // Typing, Tab, typing: each field holds its own text.
    PostMessageW(GetFocus(), WM_CHAR, 'a', 1);
    press(WM_KEYDOWN, VK_TAB);
    press(WM_KEYDOWN, VK_TAB);
    PostMessageW(GetFocus(), WM_CHAR, 'b', 1);
    ui::DoEvents();
    EXPECT_EQ(form.flash.GetVariable("_root.First"), "a");
    EXPECT_EQ(form.flash.GetVariable("_root.Second"), "b");
    // Enter in a field: the handler first; left alone, the default button.
    int handled = 0;
    form.flash.KeyPress = [&](const std::string&, int& key) {
        if (key == '\r' && handled++ == 0) key = 0;  // the first Enter is the handler's own
    };
    press(WM_CHAR, '\r');
    EXPECT_TRUE(form.commands.empty()) << "the handler took Enter, the button too";
    press(WM_CHAR, '\r');
    EXPECT_EQ(form.commands, (std::vector<std::string>{"IDC_FS_OK()"}));
    EXPECT_EQ(form.flash.GetVariable("_root.Second"), "b") << "Enter went into the field";
    // Enter on a button presses that button; Escape anywhere the cancel button.
    press(WM_KEYDOWN, VK_TAB);
    press(WM_KEYDOWN, VK_TAB);
    ASSERT_EQ(focused(), "Cancel");
    press(WM_KEYDOWN, VK_RETURN);
    press(WM_KEYDOWN, VK_ESCAPE);
    // Alt and the underlined letter, either case.
    press(WM_SYSCHAR, 'h');
    press(WM_SYSCHAR, 'R');
    press(WM_SYSCHAR, 'z');  // no caption underlines it: nothing
    EXPECT_EQ(form.commands,
              (std::vector<std::string>{"IDC_FS_OK()", "IDC_FS_CANCEL()", "IDC_FS_CANCEL()", "IDC_FS_HELP()"}));
    EXPECT_EQ(form.flash.GetVariable("_root.Remember"), "1");

    // A face without a default or a cancel button takes neither key.
    form.flash.LoadMovie(0, folder / "test.scw");
    form.commands.clear();
    ASSERT_TRUE(form.flash.FocusField("_root.Name"));
    MSG enter{GetFocus(), WM_KEYDOWN, VK_ESCAPE, 1, 0, {}};
    EXPECT_FALSE(form.TranslateKey(enter));
    enter.wParam = VK_RETURN;
    EXPECT_FALSE(form.TranslateKey(enter));
    EXPECT_TRUE(form.commands.empty());
}

// A check box named by a variable: no name, no box; the name set, the box shows it.
TEST_F(HostTest, ACheckBoxNamedByAVariableShowsOnlyWithAName) {
    auto box = [&]() -> HWND {
        for (HWND h = FindWindowExA(form.flash.hWnd(), nullptr, "BUTTON", nullptr); h;
             h = FindWindowExA(form.flash.hWnd(), h, "BUTTON", nullptr)) {
            char text[32] = {};
            GetWindowTextA(h, text, sizeof text);
            if ((GetWindowLongA(h, GWL_STYLE) & BS_TYPEMASK) == BS_AUTOCHECKBOX && std::string(text) != "Remember")
                return h;
        }
        return nullptr;
    };
    HWND h = box();
    ASSERT_NE(h, nullptr);
    EXPECT_FALSE(IsWindowVisible(h));
    form.flash.SetVariable("_root.driveName0", "C:");
    EXPECT_TRUE(IsWindowVisible(h));
    char text[32] = {};
    GetWindowTextA(h, text, sizeof text);
    EXPECT_STREQ(text, "C:");
    SendMessageA(h, BM_CLICK, 0, 0);
    EXPECT_EQ(form.flash.GetVariable("_root.drive0"), "1");
    form.flash.SetVariable("_root.driveName0", "");
    EXPECT_FALSE(IsWindowVisible(h));
}

TEST_F(HostTest, ListsFollowTheFlashListProtocol) {
    form.flash.SetVariable("_root.NumberOfSpyList", "2");
    form.flash.SetVariable("_root.SpyListString", "Malware File|C:\\a.exe|Malware Folder|C:\\B|");
    EXPECT_TRUE(form.flash.ListRowTexts("SpyList").empty());  // nothing until the listener is set
    form.flash.SetVariable("_root.SpyListListener", "1");
    EXPECT_EQ(form.flash.ListRowTexts("SpyList"),
              (std::vector<std::string>{"Malware File\tC:\\a.exe", "Malware Folder\tC:\\B"}));
    EXPECT_TRUE(form.flash.SelectListRow("SpyList", 1));
    EXPECT_EQ(form.commands, std::vector<std::string>{"IDC_FS_SELECT(1)"});

    form.flash.SetVariable("_root.NumberOfSpyList", "0");
    form.flash.SetVariable("_root.SpyListString", "");
    form.flash.SetVariable("_root.SpyListListener", "1");
    EXPECT_TRUE(form.flash.ListRowTexts("SpyList").empty());
}

// A row chosen stays chosen, and is told again, while the list shows the same rows: sent again
// unchanged or shown on a face built again (a click taken while the page is built). Rows changed,
// or a page of another frame shown between, forget it.
TEST_F(HostTest, ARowChosenStaysChosenWhileItsListShowsTheSameRows) {
    auto send = [&](const std::string& rows, int count) {
        form.flash.SetVariables({{"_root.NumberOfSpyList", std::to_string(count)}, {"_root.SpyListString", rows}});
        form.flash.SetVariable("_root.SpyListListener", "1");
    };
    auto chosen = [&] {
        HWND box = FindWindowExA(form.flash.hWnd(), nullptr, "ListBox", nullptr);
        return box ? static_cast<int>(SendMessageA(box, LB_GETCURSEL, 0, 0)) : -2;
    };
    const std::string three = "Malware File|C:\\a.exe|Malware File|C:\\b.exe|Malware File|C:\\c.exe|";
    struct Step {
        const char* what;
        std::function<void()> act;
        int chosen;
        std::vector<std::string> told;
    };
    const std::vector<Step> steps = {
        {"a row chosen", [&] { form.flash.SelectListRow("SpyList", 1); }, 1, {"IDC_FS_SELECT(1)"}},
        {"the same rows sent again", [&] { send(three, 3); }, 1, {"IDC_FS_SELECT(1)"}},
        {"the face built again", [&] { form.flash.GotoFrame(0); }, 1, {"IDC_FS_SELECT(1)"}},
        {"a row above removed", [&] { send("Malware File|C:\\b.exe|Malware File|C:\\c.exe|", 2); }, LB_ERR, {}},
        {"a row chosen again", [&] { form.flash.SelectListRow("SpyList", 0); }, 0, {"IDC_FS_SELECT(0)"}},
        {"another page and back",
         [&] {
             form.flash.GotoFrame(1);
             form.flash.GotoFrame(0);
         },
         LB_ERR,
         {}},
    };
    send(three, 3);
    for (const Step& s : steps) {
        form.commands.clear();
        s.act();
        EXPECT_EQ(chosen(), s.chosen) << s.what;
        EXPECT_EQ(form.commands, s.told) << s.what;
    }
}

namespace {

// A message posted to a window of its own is answered by `answer` once the thread's messages are
// dispatched: as a click waiting while the program works.
struct Waiting {
    std::function<void()> answer;
    bool answered = false;
    HWND window = nullptr;
    static LRESULT CALLBACK Proc(HWND h, UINT msg, WPARAM w, LPARAM l) {
        if (msg == WM_APP) {
            auto* self = reinterpret_cast<Waiting*>(GetWindowLongPtrA(h, GWLP_USERDATA));
            self->answered = true;
            self->answer();
            return 0;
        }
        return DefWindowProcA(h, msg, w, l);
    }
    explicit Waiting(std::function<void()> a) : answer(std::move(a)) {
        WNDCLASSA wc{};
        wc.lpfnWndProc = Proc;
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.lpszClassName = "FlashTestWaiting";
        RegisterClassA(&wc);
        window = CreateWindowA("FlashTestWaiting", "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
        SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
        PostMessageA(window, WM_APP, 0, 0);
    }
    ~Waiting() { DestroyWindow(window); }
};

std::string ManyRows(int n, const std::string& stem) {
    std::string text;
    for (int i = 0; i < n; ++i) text += "Malware File|C:\\" + stem + std::to_string(i) + ".exe|";
    return text;
}

}  // namespace

// Thousands of rows take the box a while to take: once it has run a while the windows answer while
// it fills, and the list shows whole once its listener returned. A list set again meanwhile is the
// one shown, whole. A short list stays one step: nobody sees it half filled.
TEST_F(HostTest, AListOfThousandsFillsWhileTheWindowsAnswer) {
    constexpr int kRows = 60000;
    struct Case {
        const char* name;
        bool setAgain;
    };
    {
        Waiting click([] {});
        form.flash.SetVariable("_root.NumberOfSpyList", "3");
        form.flash.SetVariable("_root.SpyListString", ManyRows(3, "short"));
        form.flash.SetVariable("_root.SpyListListener", "1");
        EXPECT_FALSE(click.answered) << "a short list let the windows in while it filled";
        EXPECT_EQ(form.flash.ListRowTexts("SpyList").size(), 3u);
    }
    for (const Case& c : {Case{"answered while it fills", false}, Case{"set again while it fills", true}}) {
        SCOPED_TRACE(c.name);
        int rowsWhenAnswered = -1;
        // The box shows the rows it had while it fills, undrawn: a click meanwhile would choose the
        // new row at that place. It takes none until it is full, then has the keyboard back.
        HWND box = FindWindowExA(form.flash.hWnd(), nullptr, "ListBox", nullptr);
        ASSERT_NE(box, nullptr);
        SetFocus(box);
        bool takesClicks = true;
        Waiting click([&] {
            rowsWhenAnswered = static_cast<int>(form.flash.ListRowTexts("SpyList").size());
            takesClicks = IsWindowEnabled(box);
            if (!c.setAgain) return;
            form.flash.SetVariable("_root.NumberOfSpyList", "2");
            form.flash.SetVariable("_root.SpyListString", "Malware File|C:\\a.exe|Malware Folder|C:\\B|");
            form.flash.SetVariable("_root.SpyListListener", "1");
        });
        form.flash.SetVariable("_root.NumberOfSpyList", std::to_string(kRows));
        form.flash.SetVariable("_root.SpyListString", ManyRows(kRows, c.name[0] == 'a' ? "a" : "s"));
        form.flash.SetVariable("_root.SpyListListener", "1");
        EXPECT_TRUE(click.answered) << "the click waited for the whole list";
        EXPECT_GT(rowsWhenAnswered, 0);
        EXPECT_LT(rowsWhenAnswered, kRows);
        EXPECT_FALSE(takesClicks) << "the box took clicks while it filled";
        EXPECT_TRUE(IsWindowEnabled(box));
        EXPECT_EQ(GetFocus(), box);
        const std::vector<std::string> shown = form.flash.ListRowTexts("SpyList");
        if (c.setAgain) {
            EXPECT_EQ(shown, (std::vector<std::string>{"Malware File\tC:\\a.exe", "Malware Folder\tC:\\B"}));
        } else {
            ASSERT_EQ(shown.size(), static_cast<size_t>(kRows));
            EXPECT_EQ(shown.back(), "Malware File\tC:\\a" + std::to_string(kRows - 1) + ".exe");
        }
    }
}

namespace {

// A window's client area as it paints itself: its pixels, row by row from the top.
struct Printed {
    int width = 0, height = 0;
    std::vector<DWORD> px;
    DWORD At(int x, int y) const { return px[static_cast<size_t>(y) * width + x]; }
};
Printed PrintClient(HWND window) {
    RECT client{};
    GetClientRect(window, &client);
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    bi.bmiHeader.biWidth = client.right;
    bi.bmiHeader.biHeight = -client.bottom;  // top-down rows
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    bi.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP bmp = CreateDIBSection(dc, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(dc, bmp);
    SendMessageA(window, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(dc), PRF_CLIENT | PRF_ERASEBKGND);
    Printed out;
    out.width = client.right;
    out.height = client.bottom;
    const auto* px = static_cast<const DWORD*>(bits);
    out.px.assign(px, px + static_cast<size_t>(client.right) * client.bottom);
    SelectObject(dc, old);
    DeleteObject(bmp);
    DeleteDC(dc);
    return out;
}

// Where each field of a list row starts as the list box draws it: the x of every run of ink that
// follows a gap wider than two blanks of the box's font (a field's own words are one blank apart).
std::vector<std::vector<int>> DrawnFieldStarts(HWND box) {
    const Printed printed = PrintClient(box);
    HDC dc = GetDC(box);
    HGDIOBJ font = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageA(box, WM_GETFONT, 0, 0)));
    SIZE blank{};
    GetTextExtentPoint32A(dc, "  ", 2, &blank);
    SelectObject(dc, font);
    ReleaseDC(box, dc);
    const DWORD background = printed.px.empty() ? 0 : printed.px[0];
    const int rowHeight = static_cast<int>(SendMessageA(box, LB_GETITEMHEIGHT, 0, 0));
    const int rows = static_cast<int>(SendMessageA(box, LB_GETCOUNT, 0, 0));
    std::vector<std::vector<int>> starts(rows);
    for (int r = 0; r < rows && (r + 1) * rowHeight <= printed.height; ++r) {
        int lastInk = -1000;
        for (int x = 0; x < printed.width; ++x) {
            bool ink = false;
            for (int y = r * rowHeight; y < (r + 1) * rowHeight && !ink; ++y) ink = printed.At(x, y) != background;
            if (!ink) continue;
            if (x - lastInk > blank.cx) starts[r].push_back(x);
            lastInk = x;
        }
    }
    return starts;
}

}  // namespace

// A list's fields stand in columns: every row's n-th field starts where the others' do, after the
// widest field before it; a row wider than the box scrolls sideways.
TEST_F(HostTest, AListShowsItsFieldsInColumnsAndScrollsSideways) {
    const std::vector<std::vector<std::string>> rows = {
        {"Startup Registry Guard", "Updater", "C:\\Users\\Public\\updater.exe in a folder with a long name"},
        {"IE Hijack Guard", "Start Page", "http://search.example/"},
        {"BHO", "Key", "x"}};
    std::string fields;
    for (const auto& row : rows)
        for (const auto& field : row) fields += field + "|";
    form.flash.SetVariable("_root.NumberOfSpyList", std::to_string(rows.size()));
    form.flash.SetVariable("_root.SpyListString", fields);
    form.flash.SetVariable("_root.SpyListListener", "1");
    HWND box = FindWindowExA(form.flash.hWnd(), nullptr, "LISTBOX", nullptr);
    ASSERT_NE(box, nullptr);

    const auto starts = DrawnFieldStarts(box);
    ASSERT_EQ(starts.size(), rows.size());
    for (size_t r = 0; r < rows.size(); ++r) {
        ASSERT_EQ(starts[r].size(), rows[r].size()) << "row " << r << ": fields run into each other";
        EXPECT_EQ(starts[r], starts[0]) << "row " << r << " does not line up with the first";
    }
    // Sideways: the box scrolls as far as its longest row reaches.
    HDC dc = GetDC(box);
    HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageA(box, WM_GETFONT, 0, 0)));
    SIZE last{};
    GetTextExtentPoint32A(dc, rows[0][2].c_str(), static_cast<int>(rows[0][2].size()), &last);
    SelectObject(dc, old);
    ReleaseDC(box, dc);
    RECT client{};
    GetClientRect(box, &client);
    ASSERT_GT(starts[0][2] + last.cx, client.right) << "the test's longest row fits the box";
    EXPECT_GE(SendMessageA(box, LB_GETHORIZONTALEXTENT, 0, 0), starts[0][2] + last.cx);
    EXPECT_TRUE(GetWindowLongA(box, GWL_STYLE) & WS_HSCROLL) << "no sideways scroll bar";
}

// A list's captions sit over its columns, and a caption wider than its column's fields widens it.
TEST_F(HostTest, AListsCaptionsWidenTheirColumns) {
    base::WriteText(folder / "captions.scw",
                    "movie 400 200\nframe *\nlist 10 10 380 180 Items IDC_FS_SELECT label=_root.ItemsCaptions\n");
    form.flash.LoadMovie(0, folder / "captions.scw");
    const std::string wide = "The location of the item";
    form.flash.SetVariable("_root.ItemsCaptions", wide + "|Kind|");
    form.flash.SetVariable("_root.NumberOfItems", "2");
    form.flash.SetVariable("_root.ItemsString", "a|b|c|d|");
    form.flash.SetVariable("_root.ItemsListener", "1");
    EXPECT_EQ(form.flash.ShownText("_root.ItemsCaptions"), wide + "\tKind");
    HWND box = FindWindowExA(form.flash.hWnd(), nullptr, "LISTBOX", nullptr);
    ASSERT_NE(box, nullptr);
    HDC dc = GetDC(box);
    HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageA(box, WM_GETFONT, 0, 0)));
    SIZE caption{};
    GetTextExtentPoint32A(dc, wide.c_str(), static_cast<int>(wide.size()), &caption);
    SelectObject(dc, old);
    ReleaseDC(box, dc);
    const auto starts = DrawnFieldStarts(box);
    ASSERT_EQ(starts.size(), 2u);
    ASSERT_EQ(starts[0].size(), 2u);
    EXPECT_GT(starts[0][1] - starts[0][0], caption.cx) << "the second column starts under the first caption";
    // The captions change with their variable.
    form.flash.SetVariable("_root.ItemsCaptions", "Ort|Art|");
    EXPECT_EQ(form.flash.ShownText("_root.ItemsCaptions"), "Ort\tArt");
}

namespace {
// The ink of a window as it paints itself: from its first column of ink to its last, in pixels.
int InkWidth(HWND window) {
    const Printed printed = PrintClient(window);
    if (printed.px.empty()) return 0;
    const DWORD background = printed.px[0];
    int first = -1, last = -1;
    // The rule under the captions is no ink of a caption: the last row is left out.
    for (int x = 0; x < printed.width; ++x)
        for (int y = 0; y + 1 < printed.height; ++y)
            if (printed.At(x, y) != background) {
                if (first < 0) first = x;
                last = x;
                break;
            }
    return first < 0 ? 0 : last - first + 1;
}
}  // namespace

// A caption beyond ASCII (in the code page the program runs in) is drawn as its characters, as
// the rows and every other text of the face are, not as the bytes of another code page.
TEST_F(HostTest, AListsCaptionsBeyondAsciiAreDrawnAsTheirCharacters) {
    base::WriteText(folder / "captions.scw",
                    "movie 400 200\nframe *\nlist 10 10 380 180 Items IDC_FS_SELECT label=_root.ItemsCaptions\n");
    form.flash.LoadMovie(0, folder / "captions.scw");
    const std::wstring wide =
        GetACP() == CP_UTF8 ? L"T-\x0418\x043C\x044F\x0416\x0416" : L"T-\x00C9t\x00E9\x00C6\x00C6";
    const std::string caption = base::ProgramText(wide.data(), wide.size());
    form.flash.SetVariable("_root.ItemsCaptions", caption + "|");
    form.flash.SetVariable("_root.NumberOfItems", "1");
    form.flash.SetVariable("_root.ItemsString", "a|");
    form.flash.SetVariable("_root.ItemsListener", "1");
    EXPECT_EQ(form.flash.ShownText("_root.ItemsCaptions"), caption);
    HWND box = FindWindowExA(form.flash.hWnd(), nullptr, "LISTBOX", nullptr);
    HWND header = FindWindowExA(form.flash.hWnd(), nullptr, "STATIC", nullptr);
    while (header && !(GetWindowLongA(header, GWL_STYLE) & SS_OWNERDRAW))
        header = FindWindowExA(form.flash.hWnd(), header, "STATIC", nullptr);
    ASSERT_NE(box, nullptr);
    ASSERT_NE(header, nullptr);
    HDC dc = GetDC(box);
    HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageA(box, WM_GETFONT, 0, 0)));
    SIZE size{};
    GetTextExtentPoint32W(dc, wide.c_str(), static_cast<int>(wide.size()), &size);
    SelectObject(dc, old);
    ReleaseDC(box, dc);
    const int drawn = InkWidth(header);
    EXPECT_GT(drawn, size.cx * 3 / 4) << "drawn " << drawn << " px, the caption is " << size.cx << " px";
    EXPECT_LE(drawn, size.cx + 2) << "drawn " << drawn << " px, the caption is " << size.cx << " px";
}

// The texts that SetVariables changes are drawn only once all of them hold their new values (a
// text set while visible draws itself at once); the face ends as the values say, input fields,
// lists and hidden controls included.
HWND g_player = nullptr;
int g_drawnAsSet = 0;
LRESULT CALLBACK CountDrawnAsSet(int code, WPARAM wParam, LPARAM lParam) {
    const auto* m = reinterpret_cast<const CWPRETSTRUCT*>(lParam);
    char cls[16] = "";
    if (code == HC_ACTION && m->message == WM_SETTEXT && GetParent(m->hwnd) == g_player && IsWindowVisible(m->hwnd) &&
        GetClassNameA(m->hwnd, cls, sizeof cls) && lstrcmpiA(cls, "Static") == 0)
        ++g_drawnAsSet;
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

TEST_F(HostTest, SeveralVariablesChangeTheFaceAtOnce) {
    g_player = form.flash.hWnd();
    HHOOK hook = SetWindowsHookExA(WH_CALLWNDPROCRET, &CountDrawnAsSet, nullptr, GetCurrentThreadId());
    ASSERT_NE(hook, nullptr);
    g_drawnAsSet = 0;
    form.flash.SetVariable("_root.Title", "One at a time");
    const int single = g_drawnAsSet;
    g_drawnAsSet = 0;
    form.flash.SetVariables({{"_root.Title", "Scanning"},
                             {"_root.Name", "typed by the program"},
                             {"_root.NumberOfSpyList", "1"},
                             {"_root.SpyListString", "Malware File|C:\\a.exe|"},
                             {"_root.SpyListListener", "1"}});
    const int together = g_drawnAsSet;
    UnhookWindowsHookEx(hook);
    EXPECT_EQ(single, 1);
    EXPECT_EQ(together, 0);
    EXPECT_EQ(form.flash.ShownText("_root.Title"), "Scanning");
    EXPECT_EQ(form.flash.GetVariable("_root.Name"), "typed by the program");
    EXPECT_EQ(form.flash.ListRowTexts("SpyList"), std::vector<std::string>{"Malware File\tC:\\a.exe"});
    int visible = 0, hidden = 0;
    for (HWND h = GetWindow(form.flash.hWnd(), GW_CHILD); h; h = GetWindow(h, GW_HWNDNEXT))
        ++(IsWindowVisible(h) ? visible : hidden);
    EXPECT_EQ(hidden, 1) << "the unnamed check box stays hidden";
    EXPECT_EQ(visible, 6);
}

TEST_F(HostTest, AJoinedVariableIsComposedWhenReadAndEmptyWithoutItsFirstPart) {
    struct Case {
        const char *kind, *hour, *minute, *joined;
    };
    for (const Case& c :
         {Case{"", "10", "30", ""}, Case{"daily", "10", "30", "daily|10||30"}, Case{"never", "", "", "never|||"}}) {
        form.flash.SetVariable("_root.Kind", c.kind);
        form.flash.SetVariable("_root.Hour", c.hour);
        form.flash.SetVariable("_root.Minute", c.minute);
        EXPECT_EQ(form.flash.GetVariable("_root.JOINED"), c.joined) << c.kind;  // names ignore case
    }
}

TEST_F(HostTest, PressingTheTitleAreaSendsDrag) {
    SendMessageA(form.flash.hWnd(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(50, 10));
    SendMessageA(form.flash.hWnd(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(50, 120));  // not a drag area
    EXPECT_EQ(form.commands, std::vector<std::string>{"IDC_FS_DRAG()"});
}

TEST_F(HostTest, TPlayRunsTheClip) {
    form.flash.TPlay("_root.endOFTheProgress");
    EXPECT_EQ(form.flash.ShownText("_root.Title"), "Ended");
    form.flash.TPlay("_root.toSecond");
    EXPECT_EQ(form.flash.CurrentFrame(), 1);
    form.flash.TPlay("_root.unknownClip");
    EXPECT_EQ(form.flash.PlayedClips().size(), 3u);
}

TEST_F(HostTest, ThePlayerOpensItsOwnMenuOnRightClickKeyAndContextMenu) {
    HWND p = form.flash.hWnd();
    base::modal::Expect("FlashPlayerMenu", 0);
    SendMessageA(p, WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(20, 20));
    SendMessageA(p, WM_RBUTTONUP, 0, MAKELPARAM(20, 20));
    EXPECT_EQ(form.flash.MenusOpened(), 1);
    EXPECT_EQ(form.flash.RightButtonReleases(), 1);

    base::modal::Expect("FlashPlayerMenu", 0);
    SendMessageA(p, WM_KEYDOWN, VK_APPS, 0);
    SendMessageA(p, WM_KEYUP, VK_APPS, 0);
    EXPECT_EQ(form.flash.MenusOpened(), 2);

    base::modal::Expect("FlashPlayerMenu", 3);  // Rewind
    form.flash.GotoFrame(1);
    SendMessageA(p, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(p), -1);
    EXPECT_EQ(form.flash.MenusOpened(), 3);
    EXPECT_EQ(form.flash.CurrentFrame(), 0);
    EXPECT_EQ(base::modal::Pending(), 0u);
}

TEST_F(HostTest, AMissingMovieLeavesAnEmptyFace) {
    form.flash.LoadMovie(0, folder / "absent.scw");
    EXPECT_FALSE(form.flash.MovieLoaded());
    EXPECT_EQ(GetWindow(form.flash.hWnd(), GW_CHILD), nullptr);
    form.flash.SetVariable("_root.Title", "still kept");
    EXPECT_EQ(form.flash.GetVariable("_root.Title"), "still kept");
}

TEST_F(HostTest, UnloadForgetsTheMovie) {
    form.Unload();
    EXPECT_FALSE(form.flash.MovieLoaded());
    EXPECT_EQ(form.flash.GetVariable("_root.Title"), "");
    form.Show();
    EXPECT_EQ(GetWindow(form.flash.hWnd(), GW_CHILD), nullptr);
}

}  // namespace

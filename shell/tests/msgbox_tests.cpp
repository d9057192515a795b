/*
 * Drives the message box window through the base::modal script. Each test queues an expected show
 * of "frmMsgBox", either with a fixed result or with a callback that runs while the box is up. It
 * then calls msgbox (OK and Cancel) or msgboxOK (OK alone) and checks the number returned: 1 for
 * OK, 2 for Cancel. The fixture copies the box's movie and the skin into a scratch program folder
 * and loads the main window before each test. Afterwards it unloads both windows and clears the
 * shutdown, abort and snap globals, so a flag one test sets never reaches the next.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include "base/Modal.h"
#include "base/RuntimeError.h"
#include "base/testing/BoxText.h"
#include "base/testing/Testing.h"
#include "core/Globals.h"
#include "shell/common/CursorPosition.h"
#include "shell/main/frmMain.h"
#include "shell/options/frmMsgBox.h"
#include "ui/MessageLoop.h"

namespace {

using base::modal::Step;

// A program folder with the box's movie and the main skin, the main window loaded.
class MsgBoxTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The Skin folder has to exist before the skin file can be copied into it; the result is
        // not checked because a failed copy into it is caught by the ASSERT two lines down.
        CreateDirectoryA((folder / "Skin").c_str(), nullptr);
        const std::string from = testing_support::ProgramDir();
        // An ASSERT in SetUp ends the setup early, so a missing source file fails the test before
        // the main window is loaded.
        ASSERT_TRUE(CopyFileA((from + "\\alerts.scw").c_str(), (folder / "alerts.scw").c_str(), FALSE));
        ASSERT_TRUE(CopyFileA((from + "\\Skin\\Corvane.skn").c_str(), (folder / "Skin\\Corvane.skn").c_str(), FALSE));
        // Loaded last, after the files are in place; the owner checks in the tests compare the
        // box's owner with this window's handle.
        frmMain.Load();
    }
    // The box is unloaded before the main window that owns it, and the form objects are shared by
    // every test, so each test starts with both unloaded.
    void TearDown() override {
        frmMsgBox.Unload();
        frmMain.Unload();
        // Both flags are cleared in one chained assignment; tests set them to make the box
        // modeless or to mimic an aborted scan.
        gb_scanAborted = gb_shuttingDown = false;
        gb_snapWinBorder = false;
    }
    // Answers the next box by running `inside` while it is shown.
    static void Answer(std::function<void()> inside) {
        // The callback's return of 0 leaves the result to what `inside` did. The tests expect
        // msgbox to return 1 or 2 according to the button `inside` pressed, not this 0.
        base::modal::Expect("frmMsgBox", [inside](const Step&) -> long {
            // `inside` is captured by value, so the script keeps its own copy after Answer returns
            // and before the box is shown.
            inside();
            return 0;
        });
    }
    // Scratch program folder; `folder / name` yields the full path of a file inside it.
    testing_support::ScopedProgramFolder folder;
};

// Each case presses OK or Cancel either by clicking the movie's button or by injecting the
// command. Injected names in any letter case map to the same result, and the optional second
// argument plays no part.
TEST_F(MsgBoxTest, TheMoviesCommandsGiveTheResult) {
    struct Case {
        bool okOnly;
        std::function<void()> press;
        long want;
    };
    // Example: "idc_fs_cancel" is upper-cased to IDC_FS_CANCEL and gives 2, as the clicked Cancel
    // does.
    const Case cases[] = {
        {false, [] { ASSERT_TRUE(frmMsgBox.flash.ClickButton("IDC_FS_OK")); }, 1},
        {false, [] { ASSERT_TRUE(frmMsgBox.flash.ClickButton("IDC_FS_CANCEL")); }, 2},
        {false, [] { frmMsgBox.flash.InjectCommand("idc_fs_cancel"); }, 2},  // compared upper-cased
        {false, [] { frmMsgBox.flash.InjectCommand("Idc_Fs_Ok", "ignored"); }, 1},
        {true, [] { ASSERT_TRUE(frmMsgBox.flash.ClickButton("IDC_FS_OK")); }, 1},
        {true, [] { frmMsgBox.flash.InjectCommand("IDC_FS_CANCEL"); }, 2},  // one handler for both frames
    };
    // One loaded box serves all six cases in turn, so every answer has to leave it hidden but
    // still loaded for the next call.
    for (const Case& c : cases) {
        Answer(c.press);
        // okOnly picks the OK-only frame; the last case shows that an injected Cancel still yields
        // 2 there.
        const long got = c.okOnly ? frmMsgBox.msgboxOK("Text", "Title") : frmMsgBox.msgbox("Text", "Title");
        EXPECT_EQ(got, c.want);
        EXPECT_FALSE(frmMsgBox.Visible());
        EXPECT_TRUE(frmMsgBox.Loaded());  // hidden between calls, not unloaded
    }
}

// Work run under a question (the scheduled scan under "Scan now?") keeps the box's show on the stack
// after the user answered it: the program's windows take input again at once, nothing waits for that
// answer any more, and a question the work asks meanwhile gets a box of its own, leaving the first
// answer as it was given.
TEST_F(MsgBoxTest, AnAnsweredBoxHoldsNothingWhileWorkUnderItStillRuns) {
    // Both start as true so that a callback that never ran fails both checks below instead of
    // passing them.
    bool waiting = true, mainHeld = true;
    long second = 0;
    // Everything in this callback runs inside the first box's show, after OK was clicked but
    // before msgbox has returned.
    Answer([&] {
        ASSERT_TRUE(frmMsgBox.flash.ClickButton("IDC_FS_OK"));
        // WindowWaiting and the main window's enabled state are sampled right after the click,
        // while the first show is still on the stack.
        waiting = base::modal::WindowWaiting();
        mainHeld = !IsWindowEnabled(frmMain.hWnd());
        // The nested question is scripted to Cancel, so its 2 can be told apart from the outer 1.
        base::modal::Expect("frmMsgBox", 2);
        second = frmMsgBox.msgbox("The scan is complete. Show the results?", "Corvane");
    });
    // The outer call must still give the 1 that was clicked, even though a later box answered 2 in
    // between.
    EXPECT_EQ(frmMsgBox.msgbox("Scan now?", "Corvane"), 1) << "the first answer was changed";
    EXPECT_EQ(second, 2);
    EXPECT_FALSE(waiting) << "the answered box still held the requests";
    EXPECT_FALSE(mainHeld) << "the main window stayed disabled under the answered box";
    // Once both shows have returned, the main window takes input again.
    EXPECT_TRUE(IsWindowEnabled(frmMain.hWnd()));
}

// A number passed to Expect answers the box directly, with no callback and no click.
TEST_F(MsgBoxTest, ScriptedNumbersPressTheButtons) {
    base::modal::Expect("frmMsgBox", 2);
    EXPECT_EQ(frmMsgBox.msgbox("Are you sure, you want to close the program ?", "Corvane"), 2);
    base::modal::Expect("frmMsgBox", 1);
    EXPECT_EQ(frmMsgBox.msgbox("Remove?", "Corvane"), 1);
}

// The first box, from msgbox, is on frame 0 with both buttons, is owned by the main window and
// disables it. The second, from msgboxOK, is on frame 1 with no Cancel and reports MB_OK in its
// step.
TEST_F(MsgBoxTest, TheBoxShowsTitleTextAndTheFramesButtons) {
    Answer([] {
        EXPECT_TRUE(frmMsgBox.Visible());
        EXPECT_EQ(frmMsgBox.flash.CurrentFrame(), 0);
        EXPECT_EQ(frmMsgBox.flash.ShownText("_root.Title"), "First title");
        EXPECT_EQ(frmMsgBox.flash.ShownText("_root.Message"), "First text");
        EXPECT_TRUE(frmMsgBox.flash.HasButton("IDC_FS_OK"));
        EXPECT_TRUE(frmMsgBox.flash.HasButton("IDC_FS_CANCEL"));
        EXPECT_EQ(GetWindow(frmMsgBox.hWnd(), GW_OWNER), frmMain.hWnd());
        EXPECT_FALSE(frmMain.Enabled());  // the other windows take no input meanwhile
        EXPECT_TRUE(frmMsgBox.flash.ClickButton("IDC_FS_OK"));
    });
    // The Step passed to a callback carries the title, text and flags of the call being shown.
    base::modal::Expect("frmMsgBox", [](const Step& step) -> long {
        EXPECT_EQ(step.title, "Second title");
        EXPECT_EQ(step.text, "Second text");
        EXPECT_EQ(step.flags, MB_OK);
        EXPECT_EQ(frmMsgBox.flash.CurrentFrame(), 1);
        // The second call's title and message replace the first call's; the shared box keeps no
        // text from before.
        EXPECT_EQ(frmMsgBox.flash.ShownText("_root.Title"), "Second title");  // nothing of the first call
        EXPECT_EQ(frmMsgBox.flash.ShownText("_root.Message"), "Second text");
        EXPECT_FALSE(frmMsgBox.flash.HasButton("IDC_FS_CANCEL"));
        return 1;
    });
    // The result is not checked here; the queued callback clicks OK.
    frmMsgBox.msgbox("First text", "First title");
    // Answering the box enables the main window again.
    EXPECT_TRUE(frmMain.Enabled());
    EXPECT_EQ(frmMsgBox.msgboxOK("Second text", "Second title"), 1);
}

// The removal's warning with one line per item that stayed.
std::string NotRemovedWarning(int items) {
    std::string text = "Warning! Some component(s) could not be deleted or unloaded: \r\n";
    for (int i = 0; i < items; ++i)
        text += "Malware File: C:\\Program Files\\Planted Toolbar " + std::to_string(i) + "\\bin\\helper" +
                std::to_string(i) + ".dll\r\n";
    // The reboot line has no trailing \r\n, so the text ends without an empty line.
    return text + "Please reboot your system, then run Corvane again.";
}

// Maps the child's screen rectangle into the box's client coordinates. RECT is two POINTs in a
// row, hence the count of 2 passed to MapWindowPoints.
RECT ChildRect(HWND child) {
    RECT r{};
    GetWindowRect(child, &r);
    MapWindowPoints(nullptr, frmMsgBox.hWnd(), reinterpret_cast<POINT*>(&r), 2);
    return r;
}

// Walks only the direct children of the movie window. The class is matched case-insensitively, the
// caption exactly, and hidden buttons are skipped, so a Cancel the current frame hides is not
// found.
HWND ButtonOf(const char* caption) {
    for (HWND c = GetWindow(frmMsgBox.flash.hWnd(), GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
        // Buffers of 16 chars truncate longer class names and captions; "Button", "OK" and
        // "Cancel" fit.
        char cls[16] = {}, text[16] = {};
        GetClassNameA(c, cls, sizeof cls);
        GetWindowTextA(c, text, sizeof text);
        if (lstrcmpiA(cls, "Button") == 0 && lstrcmpA(text, caption) == 0 && IsWindowVisible(c)) return c;
    }
    return nullptr;
}

// However long the text, the box shows all of it, its buttons below it, inside the box's shape
// and on the screen; past the screen's height the text scrolls. A short text after a long one
// gets the small box back.
TEST_F(MsgBoxTest, TheBoxGrowsWithItsTextAndShowsAllOfIt) {
    // grows means a client height above the small box's 170 pixels. scrolls means the text sits in
    // an Edit with a vertical scroll bar instead of a Static.
    struct Case {
        const char* what;
        std::string text;
        bool okOnly;
        bool grows, scrolls;
    };
    const std::string longLine =
        "The results could not be saved to C:\\Documents and Settings\\A User With A Long Name\\Application "
        "Data\\Corvane\\rslt.qvl. They stay listed until Corvane ends; the error log tells why. Free some space "
        "or close the program that holds the file, then scan again.";
    // Long and short texts alternate, so each short one checks that the box shrinks back to 170
    // after a grown one. Only the 400-item warning is long enough to scroll.
    const Case cases[] = {
        {"a short question", "Remove the selected components from your system?", false, false, false},
        {"four items left", NotRemovedWarning(4), true, true, false},
        {"twelve items left", NotRemovedWarning(12), true, true, false},
        {"a long paragraph", longLine + " " + longLine, false, true, false},
        {"a short notice again", "The scan is complete.", true, false, false},
        {"four hundred items left", NotRemovedWarning(400), true, true, true},
        {"a short question last", "Delete this backup?", false, false, false},
    };
    // The primary monitor's work area bounds the box's top and bottom in every case.
    MONITORINFO mi{};
    mi.cbSize = sizeof mi;
    ASSERT_TRUE(GetMonitorInfoA(MonitorFromPoint({0, 0}, MONITOR_DEFAULTTOPRIMARY), &mi));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Answer([&] {
            RECT box{}, client{};
            GetWindowRect(frmMsgBox.hWnd(), &box);
            GetClientRect(frmMsgBox.hWnd(), &client);
            // The width stays at 400 client pixels whatever the text; only the height changes.
            EXPECT_EQ(client.right, 400);
            if (c.grows)
                EXPECT_GT(client.bottom, 170);
            else
                EXPECT_EQ(client.bottom, 170);
            EXPECT_GE(box.top, mi.rcWork.top);
            EXPECT_LE(box.bottom, mi.rcWork.bottom);
            RECT movie{};
            GetClientRect(frmMsgBox.flash.hWnd(), &movie);
            // The movie window has to grow with the box, or the box's lower part would show no
            // movie.
            EXPECT_EQ(movie.bottom, client.bottom);  // the movie covers the grown box

            // A scrolling text is looked for in an Edit, any other text in a Static; a null result
            // means no field shows the whole text.
            HWND field = box_text::FieldShowing(frmMsgBox.hWnd(), c.text, c.scrolls ? "Edit" : "Static");
            ASSERT_NE(field, nullptr) << "no text field shows the text";
            if (c.scrolls) {
                EXPECT_TRUE(GetWindowLongA(field, GWL_STYLE) & WS_VSCROLL);
                EXPECT_TRUE(frmMsgBox.flash.TextScrolls());
            } else {
                EXPECT_TRUE(box_text::FieldShowsWhole(field, c.text)) << "cut off";
            }
            const RECT text = ChildRect(field);
            // An empty region that GetWindowRgn fills with the box's shape; ERROR would mean the
            // box has no shape set.
            HRGN shape = CreateRectRgn(0, 0, 0, 0);
            ASSERT_NE(GetWindowRgn(frmMsgBox.hWnd(), shape), ERROR);
            // msgboxOK shows OK alone, msgbox shows OK and Cancel; each visible button is checked.
            for (const char* caption :
                 c.okOnly ? std::vector<const char*>{"OK"} : std::vector<const char*>{"OK", "Cancel"}) {
                HWND button = ButtonOf(caption);
                ASSERT_NE(button, nullptr) << caption;
                const RECT b = ChildRect(button);
                // A button's top may touch the text field's bottom but not rise above it.
                EXPECT_GE(b.top, text.bottom) << caption << " over the text";
                EXPECT_LE(b.bottom, client.bottom) << caption << " below the box";
                // The point one pixel inside the button's bottom-left corner must lie within the
                // rounded shape, so a button close to the edge is not clipped by a corner.
                EXPECT_TRUE(PtInRegion(shape, b.left + 1, b.bottom - 1)) << caption << " outside the shape";
            }
            // The shape's rounded corners stay at the box's own corners.
            EXPECT_FALSE(PtInRegion(shape, 0, client.bottom - 1));
            EXPECT_FALSE(PtInRegion(shape, client.right - 1, client.bottom - 1));
            // Two pixels above the bottom in the middle is still inside, so only the corners are
            // cut away and the bottom edge stays in the shape.
            EXPECT_TRUE(PtInRegion(shape, client.right / 2, client.bottom - 2));
            // The region created for this case is freed before the next case creates another.
            DeleteObject(shape);
            EXPECT_TRUE(frmMsgBox.flash.ClickButton("IDC_FS_OK"));
        });
        // Every case is answered with OK, so both kinds of call return 1.
        EXPECT_EQ(c.okOnly ? frmMsgBox.msgboxOK(c.text, "Corvane") : frmMsgBox.msgbox(c.text, "Corvane"), 1);
    }
}

// IDC_FS_HELP is neither OK nor Cancel: the box stays shown and a later Cancel still decides the
// result.
TEST_F(MsgBoxTest, AnotherCommandLeavesTheBoxOpenAndTheResultAlone) {
    Answer([] {
        frmMsgBox.flash.InjectCommand("IDC_FS_HELP");
        EXPECT_TRUE(frmMsgBox.Visible());
        EXPECT_TRUE(frmMsgBox.flash.ClickButton("IDC_FS_CANCEL"));
    });
    EXPECT_EQ(frmMsgBox.msgbox("Text", "Title"), 2);
}

// A box hidden or closed without a button press gives 2 from msgbox, so a question is never taken
// as answered OK.
TEST_F(MsgBoxTest, ABoxThatGoesAwayWithoutAnAnswerIsNotAnOk) {
    Answer([] { frmMsgBox.Hide(); });  // hidden by something other than its buttons
    EXPECT_EQ(frmMsgBox.msgbox("Remove the selected components from your system?", "Corvane"), 2);
    Answer([] { SendMessageA(frmMsgBox.hWnd(), WM_CLOSE, 0, 0); });  // closed by the system
    EXPECT_EQ(frmMsgBox.msgbox("Close?", "Corvane"), 2);
    // WM_CLOSE unloads the box instead of only hiding it; the next call has to load it again.
    EXPECT_FALSE(frmMsgBox.Loaded());
    Answer([] { frmMsgBox.Hide(); });
    // msgboxOK has no other answer to give, so a hide still returns its 1.
    EXPECT_EQ(frmMsgBox.msgboxOK("Notice", "Corvane"), 1);
}

// With both flags set, msgbox returns 2 at once, and no modal step is recorded. The box stays up
// and owned by the main window until a button hides it.
TEST_F(MsgBoxTest, WhileClosingTheBoxIsModelessAndAQuestionIsNotTakenAsOk) {
    gb_shuttingDown = gb_scanAborted = true;
    EXPECT_EQ(frmMsgBox.msgbox("Remove the selected components from your system?", "Corvane"), 2);
    EXPECT_TRUE(frmMsgBox.Visible());  // stays up until a button hides it
    // An empty Seen list means the box was never shown through the modal script.
    EXPECT_TRUE(base::modal::Seen().empty());
    EXPECT_EQ(GetWindow(frmMsgBox.hWnd(), GW_OWNER), frmMain.hWnd());
    // The result of the click is not checked; only the box's hiding matters here.
    frmMsgBox.flash.ClickButton("IDC_FS_OK");
    EXPECT_FALSE(frmMsgBox.Visible());

    // The flags are still set, so this OK-only notice is shown modelessly too and leaves "Notice"
    // on the screen.
    EXPECT_EQ(frmMsgBox.msgboxOK("Notice", "Corvane"), 1);
    // A question while the modeless box is still up gets a box of its own: the one on the screen
    // keeps its text.
    gb_shuttingDown = gb_scanAborted = false;
    std::string asked;
    base::modal::Expect("frmMsgBox", [&](const base::modal::Step& s) -> long {
        asked = s.text;
        return 1;
    });
    // With the flags cleared, the question is shown modally in a box of its own; the script
    // records its text.
    EXPECT_EQ(frmMsgBox.msgbox("Another", "Corvane"), 1);
    EXPECT_EQ(asked, "Another");
    EXPECT_TRUE(frmMsgBox.Visible());
    // The modeless box on the screen still holds the notice's text after the question was
    // answered.
    EXPECT_EQ(frmMsgBox.flash.GetVariable("_root.Message"), "Notice");
}

// A scan stopped by its Abort is no shut-down: the box waits for the user, and OK is OK.
TEST_F(MsgBoxTest, AfterAnAbortedScanTheBoxWaitsForItsAnswer) {
    // Only the abort flag is set, with no shutdown, so the box stays modal.
    gb_scanAborted = true;
    for (long answer : {1L, 2L}) {
        base::modal::Expect("frmMsgBox", answer);
        EXPECT_EQ(frmMsgBox.msgbox("Are you sure, you want to close the program ?", "Corvane"), answer);
        EXPECT_FALSE(frmMsgBox.Visible());
    }
    // One recorded step per answer: both questions went through the modal script.
    EXPECT_EQ(base::modal::Seen().size(), 2u);
}

// The skin's shape cuts away the corner at (0,0) but keeps (200,85), the middle of the 400 by 170
// box.
TEST_F(MsgBoxTest, TheBoxHasTheSkinsShapeAndAHookedPlayer) {
    Answer([] {
        HRGN r = CreateRectRgn(0, 0, 0, 0);
        ASSERT_NE(GetWindowRgn(frmMsgBox.hWnd(), r), ERROR);
        EXPECT_FALSE(PtInRegion(r, 0, 0));
        EXPECT_TRUE(PtInRegion(r, 200, 85));
        DeleteObject(r);

        EXPECT_EQ(frmMsgBox.flashWindow, frmMsgBox.flash.hWnd());
        // The player window is registered with CursorPosition's hook, in slot 7.
        EXPECT_EQ(CursorPosition::HookedSlot(frmMsgBox.flashWindow), 7);
        RECT client, movie;
        GetClientRect(frmMsgBox.hWnd(), &client);
        GetWindowRect(frmMsgBox.flash.hWnd(), &movie);
        // The movie window's outer size equals the box's client size in both directions.
        EXPECT_EQ(movie.right - movie.left, client.right);  // the movie covers the box
        EXPECT_EQ(movie.bottom - movie.top, client.bottom);

        // A right click opens no player menu (an unscripted menu would fail the test).
        SendMessageA(frmMsgBox.flashWindow, WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(30, 60));
        // The down and up messages are sent as a pair; RightButtonReleases counts only the up.
        SendMessageA(frmMsgBox.flashWindow, WM_RBUTTONUP, 0, MAKELPARAM(30, 60));
        EXPECT_EQ(frmMsgBox.flash.RightButtonReleases(), 1);
        EXPECT_TRUE(frmMsgBox.flash.ClickButton("IDC_FS_OK"));
    });
    frmMsgBox.msgbox("Text", "Title");
    // The handle is kept because Unload sets flashWindow to null; the check afterwards asks
    // whether that window is still hooked.
    HWND player = frmMsgBox.flashWindow;
    frmMsgBox.Unload();
    EXPECT_FALSE(CursorPosition::IsHooked(player));
    EXPECT_EQ(frmMsgBox.flashWindow, nullptr);
}

// Left and Width are in twips, so the screen width is taken in twips too. The move itself is done
// in pixels.
TEST_F(MsgBoxTest, DraggingSnapsBackOntoTheScreen) {
    const long screen = ui::ScreenWidthTwips();
    struct Case {
        bool snap;
        int toX;  // pixels
        std::function<long(long width)> wantLeft;
    };
    const int screenPx = GetSystemMetrics(SM_CXSCREEN);
    // With snap on, a box dragged to -200 px ends at left 0, and one dragged past the right edge
    // ends flush with it at screen minus width. With snap off, the -200 px stay and are converted
    // to twips.
    const Case cases[] = {
        {true, -200, [](long) { return 0L; }},
        {true, screenPx - 100, [screen](long width) { return screen - width; }},
        {false, -200, [](long) { return -200L * ui::TwipsPerPixelX(); }},
    };
    for (const Case& c : cases) {
        gb_snapWinBorder = c.snap;
        Answer([&] {
            // PressDragArea starts the drag, which runs the "DragWindow" step queued after this
            // callback. The snapped position is checked once that step has returned.
            EXPECT_TRUE(frmMsgBox.flash.PressDragArea());
            EXPECT_EQ(frmMsgBox.Left(), c.wantLeft(frmMsgBox.Width())) << "to " << c.toX << " snap " << c.snap;
            EXPECT_TRUE(frmMsgBox.Visible());
            EXPECT_TRUE(frmMsgBox.flash.ClickButton("IDC_FS_OK"));
        });
        // Steps run in the order queued: the box's show first, then the drag started from inside
        // it.
        base::modal::Expect("DragWindow", [&](const Step&) -> long {
            // The user moves the box with the mouse.
            SetWindowPos(frmMsgBox.hWnd(), nullptr, c.toX, 50, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
            return 0;
        });
        EXPECT_EQ(frmMsgBox.msgbox("Text", "Title"), 1);
    }
}

// With no owner window and no movie file, the box still answers the scripted 2.
TEST_F(MsgBoxTest, WorksWithoutTheMainWindowAndWithoutItsMovie) {
    frmMain.Unload();
    // Only the scratch copy of the movie is deleted; the program folder's original stays.
    DeleteFileA((folder / "alerts.scw").c_str());
    base::modal::Expect("frmMsgBox", 2);
    EXPECT_EQ(frmMsgBox.msgbox("Text", "Title"), 2);
    HRGN r = CreateRectRgn(0, 0, 0, 0);
    EXPECT_EQ(GetWindowRgn(frmMsgBox.hWnd(), r), ERROR);  // no skin loaded: left rectangular
    DeleteObject(r);
}

}  // namespace

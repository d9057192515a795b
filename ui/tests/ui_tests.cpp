/*
 * Tests forms, their controls, modal showing, trapped errors, timers, the work yield and list
 * rows, driving each through real windows and the program's message loop. Modal shows are
 * scripted: base::modal::Expect registers an answer for a kind of window before the show, and the
 * show runs that step while the window is up, so the step can check what is enabled, hide or
 * unload the form, and register a nested answer for a further question. FormTest gives each test a
 * fresh frmSample and frmOther and unloads both afterwards. ErrorSinkScope routes trapped errors
 * into g_trapped for the length of one test.
 */
#include <gtest/gtest.h>
#include <windows.h>
// (after windows.h)
#include <commctrl.h>

#include <atomic>
#include <stdexcept>
#include <thread>
#include <vector>

#include "base/Modal.h"
#include "base/RuntimeError.h"
#include "base/Trap.h"
#include "ui/Controls.h"
#include "ui/Form.h"
#include "ui/ListView.h"
#include "ui/MessageLoop.h"

namespace {

// One error as the sink reports it: its number, its description and the method it was trapped in,
// all as strings.
struct Trapped {
    std::string number, description, method;
};
// Filled by CaptureTrapped and emptied by each new ErrorSinkScope, so a test sees only the errors
// trapped since its own scope began.
std::vector<Trapped> g_trapped;
// Given to base::SetErrorSink, so each trapped error is recorded here instead of going wherever
// the previous sink sent it.
void CaptureTrapped(const std::string& n, const std::string& d, const std::string& m) {
    g_trapped.push_back({n, d, m});
}

// Installs CaptureTrapped for its lifetime and puts back whichever sink was there before, even
// when the test fails early.
class ErrorSinkScope {
public:
    ErrorSinkScope() {
        g_trapped.clear();
        previous_ = base::SetErrorSink(&CaptureTrapped);
    }
    ~ErrorSinkScope() { base::SetErrorSink(previous_); }

private:
    base::ErrorSink previous_ = nullptr;
};

// Counts every event it runs and carries flags that make the button throw, the timer yield or
// Unload be refused, so one form serves most of the tests.
class frmSample : public ui::Form {
public:
    frmSample() : ui::Form("frmSample") {
        SetCaption("Design caption");
        Move(0, 0, 4500, 3000);
        lblTitle.SetCaption("Title");
        lblTitle.Move(10, 10, 100, 20);
        txtInput.Move(10, 40, 100, 20);
        cmdGo.SetCaption("Go");
        // The click is counted before the throw, so a test can check that the handler ran even
        // though it failed.
        cmdGo.OnClick = [this] {
            ++clicks;
            if (throwOnClick) throw std::runtime_error("click failed");
        };
        // With pumpInTimer set, each tick pumps for 60 ms, three times the 20 ms interval the
        // timer test uses.
        tmrTick.OnTimer = [this] {
            ++ticks;
            if (pumpInTimer) ui::PumpFor(60);  // a Timer event that yields must not run again inside itself
        };
    }
    ui::Label lblTitle{*this, "lblTitle"};
    ui::TextBox txtInput{*this, "txtInput"};
    ui::CommandButton cmdGo{*this, "cmdGo"};
    ui::CheckBox chkOption{*this, "chkOption"};
    ui::Timer tmrTick{*this, "tmrTick"};
    // Three panels, numbered from 1: panel 3 is the last, and panel 4 raises an error.
    ui::StatusBar StatusBar1{*this, "StatusBar1", 3};

    int loads = 0, unloads = 0, activations = 0, clicks = 0, ticks = 0;
    // Copied into Cancel by Form_Unload; any nonzero value makes Unload return false and leaves
    // the form loaded.
    int cancelUnload = 0;
    bool throwOnClick = false, pumpInTimer = false;
    std::string scratch;  // form state that Unload resets

protected:
    void Form_Load() override { ++loads; }
    void Form_Activate() override { ++activations; }
    void Form_Unload(int& Cancel) override {
        ++unloads;
        Cancel = cancelUnload;
    }
    // Called on Unload, so scratch is back to empty when the form is loaded again.
    void ResetFormState() override { scratch.clear(); }
};

class frmOther : public ui::Form {
public:
    frmOther() : ui::Form("frmOther") { Move(0, 0, 3000, 2000); }
};

// Each test starts from unloaded forms.
class FormTest : public ::testing::Test {
protected:
    // cancelUnload is reset first, because a test that left it at 1 would otherwise have Unload
    // refused and keep the window.
    void TearDown() override {
        form.cancelUnload = 0;
        form.Unload();
        other.Unload();
    }
    frmSample form;
    frmOther other;
};

// A second Load on a loaded form does not run Form_Load again (loads stays 1). Show on an unloaded
// form loads it first (loads becomes 2).
TEST_F(FormTest, LoadShowHideUnloadFollowTheFormLifetime) {
    EXPECT_FALSE(form.Loaded());
    form.Load();
    form.Load();
    ASSERT_TRUE(form.Loaded());
    EXPECT_EQ(form.loads, 1);
    EXPECT_FALSE(form.Visible());
    // The controls' windows exist as soon as the form is loaded, even while it is hidden.
    EXPECT_TRUE(IsWindow(form.lblTitle.hWnd()));

    form.Show();
    EXPECT_TRUE(form.Visible());
    form.Hide();
    EXPECT_FALSE(form.Visible());
    EXPECT_TRUE(form.Loaded());

    // The handles are saved before Unload so that IsWindow can confirm both windows were
    // destroyed.
    HWND window = form.hWnd();
    HWND label = form.lblTitle.hWnd();
    EXPECT_TRUE(form.Unload());
    EXPECT_FALSE(form.Loaded());
    EXPECT_FALSE(IsWindow(window));
    EXPECT_FALSE(IsWindow(label));
    EXPECT_EQ(form.unloads, 1);

    form.Show();  // the same object loads again
    EXPECT_EQ(form.loads, 2);
    EXPECT_TRUE(form.Visible());
}

// Unload returns the form caption, label caption, text, check value and panel text to their design
// values, and runs ResetFormState.
TEST_F(FormTest, UnloadPutsControlsAndFormBackToDesign) {
    form.Load();
    form.SetCaption("Changed");
    form.lblTitle.SetCaption("Changed label");
    form.txtInput.SetText("typed");
    form.chkOption.SetValue(1);
    form.StatusBar1.SetPanelText(3, "English");
    form.scratch = "kept while loaded";
    form.Unload();

    EXPECT_EQ(form.Caption(), "Design caption");
    EXPECT_EQ(form.lblTitle.Caption(), "Title");
    EXPECT_EQ(form.txtInput.Text(), "");
    EXPECT_EQ(form.chkOption.Value(), 0);
    EXPECT_EQ(form.StatusBar1.PanelText(3), "");
    EXPECT_EQ(form.scratch, "");
    // Loading again shows the design caption, not the one that was set before Unload.
    form.Load();
    EXPECT_EQ(form.lblTitle.Caption(), "Title");
}

// Cancel set in Form_Unload makes Unload return false and keeps the form; with Cancel cleared, the
// same call succeeds.
TEST_F(FormTest, FormUnloadCanCancel) {
    form.Load();
    form.cancelUnload = 1;
    EXPECT_FALSE(form.Unload());
    EXPECT_TRUE(form.Loaded());
    form.cancelUnload = 0;
    EXPECT_TRUE(form.Unload());
}

// Manual start-up position keeps Load from centring the window. Twips turn into pixels by dividing
// by TwipsPerPixelX: at 15 twips per pixel, Left 1500 is 100 px and width 4500 is 300 px. The
// getters give back the twips that were set.
TEST_F(FormTest, PositionAndSizeAreInTwips) {
    form.SetStartUpPosition(ui::StartUpPosition::Manual);
    form.Load();
    form.Move(1500, 3000, 4500, 3000);
    RECT r;
    GetWindowRect(form.hWnd(), &r);
    const int tx = ui::TwipsPerPixelX();
    EXPECT_EQ(r.left, 1500 / tx);
    EXPECT_EQ(r.top, 3000 / tx);
    EXPECT_EQ(r.right - r.left, 4500 / tx);
    EXPECT_EQ(form.Left(), 1500);
    EXPECT_EQ(form.Height(), 3000);
    form.SetStartUpPosition(ui::StartUpPosition::CenterScreen);
}

// Closing the window goes through the same unload path (unloads is 1). A DestroyWindow from
// outside the form also leaves it unloaded, and it can be loaded again afterwards.
TEST_F(FormTest, ClosingTheWindowUnloadsAndAnOutsideDestroyToo) {
    form.Show();
    SendMessageA(form.hWnd(), WM_CLOSE, 0, 0);
    EXPECT_FALSE(form.Loaded());
    EXPECT_EQ(form.unloads, 1);

    form.Load();
    DestroyWindow(form.hWnd());
    EXPECT_FALSE(form.Loaded());
    form.Load();
    EXPECT_TRUE(form.Loaded());
}

// The test expects the owned form and its window to outlive the owner's Unload.
TEST_F(FormTest, UnloadingTheOwnerLeavesTheOwnedFormLoaded) {
    other.Show();
    form.Show(ui::vbModeless, &other);
    EXPECT_EQ(GetWindow(form.hWnd(), GW_OWNER), other.hWnd());
    other.Unload();
    EXPECT_TRUE(form.Loaded());
    EXPECT_TRUE(IsWindow(form.hWnd()));
}

// The scripted step runs while the form is shown modally and its owner is disabled. Hiding the
// form ends the show, the owner is enabled again, and Pending() of 0 shows the script was used up.
TEST_F(FormTest, ModalShowRunsTheScriptedAnswerWhileShownAndOthersDisabled) {
    other.Show();
    bool seenVisible = false, ownerDisabled = false;
    base::modal::Expect("frmSample", [&](const base::modal::Step& step) -> long {
        seenVisible = form.Visible();
        ownerDisabled = !other.Enabled();
        // The step carries the form's caption as its title.
        EXPECT_EQ(step.title, "Design caption");
        EXPECT_TRUE(form.InModalShow());
        form.Hide();  // what a button inside the form would do
        return 0;
    });
    form.Show(ui::vbModal, &other);
    EXPECT_TRUE(seenVisible);
    EXPECT_TRUE(ownerDisabled);
    EXPECT_FALSE(form.Visible());
    EXPECT_TRUE(other.Enabled());
    EXPECT_FALSE(form.InModalShow());
    EXPECT_EQ(base::modal::Pending(), 0u);
}

// A form loaded but hidden when another one went modal, then shown modally over it (a question
// asked from a modal window): it takes clicks while it shows, and every form takes them again after.
TEST_F(FormTest, AFormShownModallyOverAModalFormTakesClicks) {
    other.Load();  // loaded and hidden, as a message box between two questions
    bool questionEnabled = false;
    // The inner answer is registered inside the outer step, so it is pending only when frmOther's
    // own modal show starts.
    base::modal::Expect("frmSample", [&](const base::modal::Step&) -> long {
        base::modal::Expect("frmOther", [&](const base::modal::Step&) -> long {
            questionEnabled = other.Visible() && IsWindowEnabled(other.hWnd());
            other.Hide();
            return 0;
        });
        other.Show(ui::vbModal, &form);
        form.Hide();
        return 0;
    });
    form.Show(ui::vbModal);
    EXPECT_TRUE(questionEnabled);
    EXPECT_TRUE(IsWindowEnabled(other.hWnd()));
    EXPECT_TRUE(IsWindowEnabled(form.hWnd()));
}

// Above `lower` in the z-order (both top-level).
bool Above(HWND upper, HWND lower) {
    for (HWND w = GetWindow(upper, GW_HWNDNEXT); w; w = GetWindow(w, GW_HWNDNEXT))
        if (w == lower) return true;
    return false;
}

// Every modal window - a form shown modally, a dialog of the system (a file dialog, a plain message
// box) - is a question while it waits: the other forms take no input, one the program enables
// meanwhile (a scan ending under it) stays disabled, one shown meanwhile comes under the modal
// window, disabled; once it goes, every form the program wants enabled is enabled again. A menu is
// no such window.
TEST_F(FormTest, EveryModalWindowHoldsTheOtherFormsUntilItGoes) {
    // third is loaded before each modal wait and shown during it, to check where a form shown
    // under a question ends up.
    frmOther third;
    struct Case {
        const char* kind;
        bool form;  // a form shown modally (else the step of a system dialog)
    };
    // One form shown modally and two system dialogs; the dialogs are stood in for by their
    // scripted steps through base::modal::Run.
    for (const Case c : {Case{"frmSample", true}, Case{"CommonDialog", false}, Case{"MsgBox", false}}) {
        SCOPED_TRACE(c.kind);
        other.Show();
        // other starts disabled, so the later checks separate the program's own enable from the
        // modal hold.
        other.SetEnabled(false);  // as a scan disables the main window
        third.Load();
        bool waiting = false, otherHeld = false, thirdHeld = false, thirdUnder = false, modalEnabled = false;
        base::modal::Expect(c.kind, [&](const base::modal::Step&) -> long {
            waiting = base::modal::WindowWaiting();
            other.SetEnabled(true);  // the scan ends under the question
            third.Show(ui::vbModeless, &other);
            otherHeld = !IsWindowEnabled(other.hWnd());
            thirdHeld = third.Visible() && !IsWindowEnabled(third.hWnd());
            // System-dialog cases have no modal form to compare against, so those two checks count
            // as met.
            thirdUnder = !c.form || Above(form.hWnd(), third.hWnd());
            modalEnabled = !c.form || IsWindowEnabled(form.hWnd());
            if (c.form) form.Hide();
            return 0;
        });
        if (c.form)
            form.Show(ui::vbModal, &other);
        else
            base::modal::Run({c.kind, "", "", 0}, [] { return 0L; });
        EXPECT_TRUE(waiting);
        EXPECT_FALSE(base::modal::WindowWaiting());
        EXPECT_TRUE(otherHeld) << "enabled under the modal window";
        EXPECT_TRUE(thirdHeld) << "shown over the modal window taking input";
        EXPECT_TRUE(thirdUnder) << "shown over the modal window";
        EXPECT_TRUE(modalEnabled);
        EXPECT_TRUE(IsWindowEnabled(other.hWnd())) << "not enabled again after the modal window";
        EXPECT_TRUE(IsWindowEnabled(third.hWnd()));
        third.Unload();
        other.Unload();
    }
    bool menuWaits = true;
    base::modal::Expect("mnuSample", [&](const base::modal::Step&) -> long {
        menuWaits = base::modal::WindowWaiting();
        return 0;
    });
    // This step differs from the dialog steps by its trailing false, and with it WindowWaiting
    // reports false inside the step.
    base::modal::Run({"mnuSample", "", "", 0, false}, [] { return 0L; });
    EXPECT_FALSE(menuWaits) << "a menu is no question";
}

// A modal form answered (hidden) while work run under it keeps its show on the stack holds nothing
// more: the other forms take input, a form the work shows comes up usable, nothing waits.
TEST_F(FormTest, AModalFormAnsweredWhileWorkUnderItRunsHoldsNothingMore) {
    // The question is answered both ways, by Hide and by Unload, while the show's step is still
    // running.
    for (const bool unloaded : {false, true}) {
        SCOPED_TRACE(unloaded ? "unloaded" : "hidden");
        frmOther third;
        other.Show();
        bool waiting = true, otherHeld = true, thirdHeld = true;
        base::modal::Expect("frmSample", [&](const base::modal::Step&) -> long {
            // The user's answer, while the work started under the form still runs.
            if (unloaded)
                form.Unload();
            else
                form.Hide();
            waiting = base::modal::WindowWaiting();
            otherHeld = !IsWindowEnabled(other.hWnd());
            third.Show(ui::vbModeless, &other);
            thirdHeld = !IsWindowEnabled(third.hWnd());
            return 0;
        });
        form.Show(ui::vbModal, &other);
        EXPECT_FALSE(waiting);
        EXPECT_FALSE(otherHeld);
        EXPECT_FALSE(thirdHeld);
        EXPECT_TRUE(IsWindowEnabled(other.hWnd()));
        third.Unload();
        other.Unload();
    }
}

// A plain number answers the modal show at once: the form ends hidden but still loaded. Showing an
// already visible form modally raises runtime error 400.
TEST_F(FormTest, ModalShowEndsOnAPlainScriptedAnswerAndRefusesAVisibleForm) {
    base::modal::Expect("frmSample", 1);
    form.Show(ui::vbModal);
    EXPECT_FALSE(form.Visible());
    EXPECT_TRUE(form.Loaded());

    form.Show();
    try {
        form.Show(ui::vbModal);
        ADD_FAILURE() << "a visible form was shown modally";
    } catch (const base::RuntimeError& e) {
        EXPECT_EQ(e.number(), 400);
    }
}

// Unloading inside the step ends the modal show, and the form stays unloaded afterwards.
TEST_F(FormTest, ModalShowEndsWhenTheFormIsUnloadedInside) {
    base::modal::Expect("frmSample", [&](const base::modal::Step&) -> long {
        form.Unload();
        return 0;
    });
    form.Show(ui::vbModal);
    EXPECT_FALSE(form.Loaded());
}

// Activation comes as a message, so DoEvents is needed before the count is checked.
TEST_F(FormTest, ActivateRunsWhenTheFormIsShown) {
    form.Show();
    ui::DoEvents();
    EXPECT_GE(form.activations, 1);
}

// The click goes through the form's window procedure. The handler's exception is trapped there and
// reported once to the sink, with the form's method and the exception text, and SendMessageA
// returns normally.
TEST_F(FormTest, NoExceptionCrossesTheWindowProcedure) {
    ErrorSinkScope sink;
    form.Load();
    form.throwOnClick = true;
    SendMessageA(form.hWnd(), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(form.cmdGo.hWnd()), BN_CLICKED),
                 reinterpret_cast<LPARAM>(form.cmdGo.hWnd()));
    EXPECT_EQ(form.clicks, 1);
    ASSERT_EQ(g_trapped.size(), 1u);
    EXPECT_EQ(g_trapped[0].method, "Method: frmSample");
    EXPECT_NE(g_trapped[0].description.find("click failed"), std::string::npos);
}

// A cross-thread SendMessageA blocks the sender until the UI thread pumps, so OnChange runs on the
// UI thread. sent reaching 2 therefore means both changes have already run.
TEST_F(FormTest, TextBoxChangeRunsOnTheUiThreadForWmSetTextFromAnotherThread) {
    form.Load();
    const DWORD uiThread = GetCurrentThreadId();
    std::vector<std::pair<DWORD, std::string>> changes;
    form.txtInput.OnChange = [&] { changes.emplace_back(GetCurrentThreadId(), form.txtInput.Text()); };

    std::atomic<int> sent{0};
    HWND edit = form.txtInput.hWnd();
    std::thread sender([&] {
        for (int i = 0; i < 2; ++i) {  // the same text twice: both must arrive
            SendMessageA(edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>("C:\\Watched changes"));
            ++sent;
        }
    });
    EXPECT_TRUE(ui::PumpUntil([&] { return sent == 2; }, 5000));
    sender.join();
    ASSERT_EQ(changes.size(), 2u);
    for (const auto& [thread, text] : changes) {
        EXPECT_EQ(thread, uiThread);
        EXPECT_EQ(text, "C:\\Watched changes");
    }

    changes.clear();
    // Setting text from code raises one change, in step with the call, with no pumping needed.
    form.txtInput.SetText("from code");
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0].second, "from code");
    // The handler captures the local changes vector by reference, and the form lives on until
    // TearDown.
    form.txtInput.OnChange = nullptr;
}

// A text box is a Unicode window: characters typed beyond the code page, one beyond the BMP as its
// two surrogates, taken by the program's message loop, are its text exactly (in the UTF-8 code
// page; in the legacy one, what that code page writes of them).
TEST_F(FormTest, ATextBoxKeepsEveryCharacterTypedThroughTheMessageLoop) {
    form.Show();
    HWND edit = form.txtInput.hWnd();
    EXPECT_TRUE(IsWindowUnicode(edit));
    // Cyrillic, CJK and Greek letters, then one character beyond the BMP written as two UTF-16
    // units.
    const std::wstring typed = L"Имя東京ωμέγα\xD83D\xDEE1";
    SetFocus(edit);
    // Each UTF-16 unit is posted as its own WM_CHAR, the two surrogates included. DoEvents then
    // dispatches all of them in order.
    for (wchar_t unit : typed) PostMessageW(edit, WM_CHAR, unit, 1);
    ui::DoEvents();
    wchar_t shown[64] = {};
    GetWindowTextW(edit, shown, 64);
    EXPECT_EQ(std::wstring(shown), typed);
    // Text() returns narrow text in the ANSI code page, so its exact bytes are checked only when
    // that page is UTF-8.
    if (GetACP() == CP_UTF8) {
        EXPECT_EQ(form.txtInput.Text(),
                  "\xD0\x98\xD0\xBC\xD1\x8F\xE6\x9D\xB1\xE4\xBA\xAC\xCF\x89\xCE\xBC\xCE\xAD\xCE\xB3\xCE\xB1"
                  "\xF0\x9F\x9B\xA1");
    }
}

TEST_F(FormTest, TimerTicksWhileEnabledAndStopsWhenDisabledOrUnloaded) {
    form.Load();
    // With a 20 ms interval, three ticks should come well inside the 3 s limit.
    form.tmrTick.SetInterval(20);
    EXPECT_TRUE(ui::PumpUntil([&] { return form.ticks >= 3; }, 3000));
    form.tmrTick.SetEnabled(false);
    // A tick already queued before the disable is dispatched here, so stopped is the final count.
    ui::DoEvents();
    const int stopped = form.ticks;
    ui::PumpFor(100);
    EXPECT_EQ(form.ticks, stopped);

    form.tmrTick.SetEnabled(true);
    // Ticks must keep coming even while each tick pumps for longer than the interval.
    form.pumpInTimer = true;  // a tick that yields for longer than the interval
    EXPECT_TRUE(ui::PumpUntil([&] { return form.ticks >= stopped + 2; }, 3000));
    form.pumpInTimer = false;

    form.Unload();
    const int atUnload = form.ticks;
    ui::PumpFor(100);
    EXPECT_EQ(form.ticks, atUnload);
    form.Load();  // design interval is 0: the timer stays quiet
    ui::PumpFor(60);
    EXPECT_EQ(form.ticks, atUnload);
}

// SetPanelText(3) writes status bar part 2, since the control counts its parts from 0.
TEST_F(FormTest, StatusBarPanelsCountFromOne) {
    form.Load();
    form.StatusBar1.SetPanelText(3, "Language: English");
    char buf[64] = {};
    SendMessageA(form.StatusBar1.hWnd(), SB_GETTEXTA, 2, reinterpret_cast<LPARAM>(buf));
    EXPECT_STREQ(buf, "Language: English");
    EXPECT_THROW(form.StatusBar1.SetPanelText(4, "x"), base::RuntimeError);
}

namespace {
// What the work's yield window saw, by kind: a posted message, a timer's tick, a message another
// thread sent (as the freeze probe's WM_NULL comes).
int g_yieldSeen[3];

// Counts by kind into g_yieldSeen: index 0 for WM_APP, 1 for WM_TIMER and 2 for WM_APP + 1,
// matching the kind passed to workUntil.
LRESULT CALLBACK YieldTestProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_APP) ++g_yieldSeen[0];
    if (message == WM_TIMER) ++g_yieldSeen[1];
    if (message == WM_APP + 1) ++g_yieldSeen[2];
    return DefWindowProcW(hwnd, message, wParam, lParam);
}
}  // namespace

// Long work calls the yield as often as it likes; whatever waits is answered within its pace,
// however it came (the yield passes the pump over only while nothing waits).
TEST(WorkYield, AnswersEveryKindOfMessageThatWaits) {
    WNDCLASSW wc{};
    wc.lpfnWndProc = YieldTestProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"CorvaneWorkYieldTest";
    RegisterClassW(&wc);
    // HWND_MESSAGE makes a message-only window, so nothing is shown and only messages aimed at it
    // arrive.
    HWND window =
        CreateWindowExW(0, wc.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, wc.hInstance, nullptr);
    ASSERT_NE(window, nullptr);
    // The work's loop: nothing but the yield between its steps.
    auto workUntil = [](int kind) {
        const ULONGLONG start = GetTickCount64();
        while (g_yieldSeen[kind] == 0 && GetTickCount64() - start < 5000) ui::WorkYield();
        return g_yieldSeen[kind] > 0;
    };
    PostMessageW(window, WM_APP, 0, 0);
    EXPECT_TRUE(workUntil(0)) << "a posted message";
    // With no timer procedure given, each tick arrives as a WM_TIMER for the window.
    SetTimer(window, 1, 20, nullptr);
    EXPECT_TRUE(workUntil(1)) << "a timer's tick";
    KillTimer(window, 1);
    std::atomic<bool> answered{false};
    // A message sent from another thread is delivered only while this thread takes messages, so
    // only WorkYield can answer it here. The probe waits at most 5 s.
    std::thread probe([&] {
        DWORD_PTR result = 0;
        answered = SendMessageTimeoutW(window, WM_APP + 1, 0, 0, SMTO_NORMAL, 5000, &result) != 0;
    });
    EXPECT_TRUE(workUntil(2)) << "a message another thread sent";
    // answered is read only after the join, once the probe has finished.
    probe.join();
    EXPECT_TRUE(answered);
    DestroyWindow(window);
    UnregisterClassW(wc.lpszClassName, wc.hInstance);
}

// ListRows works without a form. Rows and sub-items count from 1, and reading a sub-item beyond
// those written, such as 9, gives an empty string.
TEST(ListItems, RowsAreOneBasedWithGrowingSubItems) {
    ui::ListRows list;
    ui::ListItem& first = list.ListItems.Add("MALWARE FILE");
    first.SubItems(1) = "Spy A";
    // first is written through again after 1000 additions, so those additions must leave existing
    // rows where they are.
    for (int i = 0; i < 1000; ++i) list.ListItems.Add("filler");  // references survive additions
    first.SubItems(3) = "third";
    EXPECT_EQ(list.ListItems.Count(), 1001);
    const ui::ListItems& rows = list.ListItems;
    EXPECT_EQ(rows(1).Text, "MALWARE FILE");
    EXPECT_EQ(rows(1).SubItems(1), "Spy A");
    EXPECT_EQ(rows(1).SubItems(2), "");
    EXPECT_EQ(rows(1).SubItems(3), "third");
    EXPECT_EQ(rows(1).SubItems(9), "");

    // Removing row 1 moves the rows below up by one.
    list.ListItems.Remove(1);
    EXPECT_EQ(list.ListItems(1).Text, "filler");
    list.ListItems.Clear();
    EXPECT_EQ(list.ListItems.Count(), 0);
}

TEST(ListItems, IndexesOutsideTheRowsRaiseTheRuntimeErrors) {
    ui::ListRows list;
    list.ListItems.Add("only");
    struct Case {
        const char* what;
        std::function<void()> call;
        long number;
    };
    // A row index of 0 or past the end raises 35600; sub-item 0 raises 380.
    const Case cases[] = {
        {"row 0", [&] { list.ListItems(0); }, 35600},
        {"row past the end", [&] { list.ListItems(2); }, 35600},
        {"remove past the end", [&] { list.ListItems.Remove(2); }, 35600},
        {"sub-item 0", [&] { list.ListItems(1).SubItems(0) = "x"; }, 380},
    };
    for (const Case& c : cases) {
        try {
            c.call();
            ADD_FAILURE() << c.what << " raised nothing";
        } catch (const base::RuntimeError& e) {
            EXPECT_EQ(e.number(), c.number) << c.what;
        }
    }
    // None of the failed calls added or removed a row.
    EXPECT_EQ(list.ListItems.Count(), 1);
}

// Three columns on a list view with check boxes, and lstSearch, a ListRows that belongs to the
// form but has no window.
class frmLists : public ui::Form {
public:
    frmLists() : ui::Form("frmLists") {
        Move(0, 0, 9000, 6000);
        SpyListView.Move(0, 0, 500, 300);
        SpyListView.SetCheckboxes(true);
        SpyListView.AddColumn("Kind", 120);
        SpyListView.AddColumn("Spy", 120);
        SpyListView.AddColumn("Item", 200);
    }
    ui::ListView SpyListView{*this, "SpyListView"};
    ui::ListRows lstSearch{*this, "lstSearch"};
};

// Reads the text the control itself holds, by zero-based row and column, into a 256-byte buffer.
// The buffer starts zeroed, so a failed read gives an empty string.
std::string ShownText(HWND list, int row, int column) {
    char buf[256] = {};
    LVITEMA item{};
    item.iSubItem = column;
    item.pszText = buf;
    item.cchTextMax = sizeof buf;
    SendMessageA(list, LVM_GETITEMTEXTA, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
    return buf;
}

TEST(ListView, ShowsItsRowsAndFollowsLaterWrites) {
    frmLists form;
    form.Show();
    // The first row is item 0 of the control, and its sub-item 1 is column 1.
    ui::ListItem& row = form.SpyListView.ListItems.Add("Malware File");
    row.SubItems(1) = "Spy A";
    row.SubItems(2) = "C:\\bad.exe";
    row.ToolTipText = "C:\\bad.exe";
    form.SpyListView.ListItems.Add("Malware Folder").SubItems(2) = "C:\\Bad";
    ui::DoEvents();
    HWND h = form.SpyListView.hWnd();
    EXPECT_EQ(SendMessageA(h, LVM_GETITEMCOUNT, 0, 0), 2);
    EXPECT_EQ(ShownText(h, 0, 0), "Malware File");
    EXPECT_EQ(ShownText(h, 0, 1), "Spy A");
    EXPECT_EQ(ShownText(h, 0, 2), "C:\\bad.exe");
    EXPECT_EQ(ShownText(h, 1, 2), "C:\\Bad");

    // Check state is the row's.
    form.SpyListView.ListItems(2).Checked = true;
    // In list view check boxes, state image 2 means checked and 1 unchecked. Row 2 of ListItems is
    // item 1 of the control.
    EXPECT_EQ(SendMessageA(h, LVM_GETITEMSTATE, 1, LVIS_STATEIMAGEMASK) & LVIS_STATEIMAGEMASK,
              static_cast<LRESULT>(INDEXTOSTATEIMAGEMASK(2)));
    EXPECT_EQ(SendMessageA(h, LVM_GETITEMSTATE, 0, LVIS_STATEIMAGEMASK) & LVIS_STATEIMAGEMASK,
              static_cast<LRESULT>(INDEXTOSTATEIMAGEMASK(1)));

    // The tool tip the list asks for is the row's.
    char tip[128] = {};
    NMLVGETINFOTIPA info{};
    info.hdr.hwndFrom = h;
    info.hdr.code = LVN_GETINFOTIPA;
    info.pszText = tip;
    info.cchTextMax = sizeof tip;
    info.iItem = 0;
    // The notification is sent to the form as the list would send it, and the form fills the
    // buffer from the ToolTipText of the row after item 0.
    SendMessageA(form.hWnd(), WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&info));
    EXPECT_STREQ(tip, "C:\\bad.exe");

    // Removing a row from ListItems also removes it from the control.
    form.SpyListView.ListItems.Remove(1);
    EXPECT_EQ(SendMessageA(h, LVM_GETITEMCOUNT, 0, 0), 1);
    EXPECT_EQ(ShownText(h, 0, 0), "Malware Folder");
    form.Unload();
}

// Clicks the state icon of the second row and expects a single toggle and a single OnItemCheck,
// with the row's index counted from 1.
TEST(ListView, ClickingTheCheckBoxTogglesTheRowOnce) {
    frmLists form;
    form.Show();
    form.SpyListView.ListItems.Add("Malware File");
    form.SpyListView.ListItems.Add("Malware Folder");
    std::vector<int> checked;
    form.SpyListView.OnItemCheck = [&](int index) { checked.push_back(index); };
    ui::DoEvents();
    HWND h = form.SpyListView.hWnd();
    RECT r{};
    // LVM_GETITEMRECT reads which part of the row to measure from left on input.
    r.left = LVIR_BOUNDS;
    SendMessageA(h, LVM_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&r));
    const LPARAM at = MAKELPARAM(r.left + 8, (r.top + r.bottom) / 2);  // the state icon sits at the row's left
    LVHITTESTINFO hit{};
    hit.pt = {r.left + 8, (r.top + r.bottom) / 2};
    // The hit test confirms the point lies on the state icon, so a miss is reported here and not
    // as a wrong toggle.
    SendMessageA(h, LVM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit));
    ASSERT_TRUE(hit.flags & LVHT_ONITEMSTATEICON) << "flags " << hit.flags;
    SendMessageA(h, WM_LBUTTONDOWN, MK_LBUTTON, at);
    SendMessageA(h, WM_LBUTTONUP, 0, at);
    ui::DoEvents();
    EXPECT_TRUE(form.SpyListView.ListItems(2).Checked);
    EXPECT_FALSE(form.SpyListView.ListItems(1).Checked);
    EXPECT_EQ(checked, std::vector<int>{2});
    form.Unload();
}

TEST(ListView, SortingKeepsTheSelectionOnItsRow) {
    frmLists form;
    form.Show();
    for (const char* spy : {"Gator", "Xupiter", "Claria"})
        form.SpyListView.ListItems.Add("Malware File").SubItems(1) = spy;
    ui::DoEvents();
    HWND h = form.SpyListView.hWnd();
    struct Case {
        int order;
        std::vector<std::string> shown;
        int selectedAt;
    };
    form.SpyListView.Select(1);  // Gator
    // Sorting is by sub-item 1. Gator is in the middle in either order, so the selection follows
    // it to row 2 each time.
    for (const Case& c : {Case{0, {"Claria", "Gator", "Xupiter"}, 2}, Case{1, {"Xupiter", "Gator", "Claria"}, 2}}) {
        form.SpyListView.SetSortKey(1);
        form.SpyListView.SetSortOrder(c.order);
        form.SpyListView.Sort();
        for (int row = 0; row < 3; ++row) EXPECT_EQ(ShownText(h, row, 1), c.shown[static_cast<size_t>(row)]);
        EXPECT_EQ(form.SpyListView.SelectedIndex(), c.selectedAt) << "order " << c.order;
        EXPECT_EQ(SendMessageA(h, LVM_GETSELECTEDCOUNT, 0, 0), 1);
    }
    // After the descending sort, row 1 holds Xupiter; the ascending sort moves it and its
    // selection to row 3.
    form.SpyListView.Select(1);  // Xupiter
    form.SpyListView.SetSortOrder(0);
    form.SpyListView.Sort();
    EXPECT_EQ(form.SpyListView.SelectedIndex(), 3);
    // CellText's row here counts from zero: 2 names the third row, the one SelectedIndex reports
    // as 3.
    EXPECT_EQ(form.SpyListView.CellText(2, 1), "Xupiter");
    form.Unload();
}

// Unloading empties both lists: the ListRows that has no window and the ListView's rows.
TEST(ListView, HiddenListsOnAFormEmptyWhenItUnloads) {
    frmLists form;
    form.Load();
    form.lstSearch.ListItems.Add("SPY CE FILE").SubItems(1) = "Spy";
    form.SpyListView.ListItems.Add("Malware File");
    form.Unload();
    EXPECT_EQ(form.lstSearch.ListItems.Count(), 0);
    EXPECT_EQ(form.SpyListView.ListItems.Count(), 0);
}

}  // namespace

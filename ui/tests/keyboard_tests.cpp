// The keyboard of a whole window, typed through the program's message loop: on a display of its
// own, where no other program takes the keyboard meanwhile.
#include <gtest/gtest.h>
#include <windows.h>
// (after windows.h)
#include <commctrl.h>

#include <string>
#include <vector>

#include "base/Modal.h"
#include "ui/Controls.h"
#include "ui/Form.h"
#include "ui/ListView.h"
#include "ui/MessageLoop.h"
#include "ui/tests/KeyStrokes.h"

namespace {

class frmOther : public ui::Form {
public:
    frmOther() : ui::Form("frmOther") { Move(0, 0, 3000, 2000); }
};

class frmLists : public ui::Form {
public:
    frmLists() : ui::Form("frmLists") {
        Move(0, 0, 9000, 6000);
        SpyListView.Move(0, 0, 500, 300);
        SpyListView.SetCheckboxes(true);
        SpyListView.AddColumn("Kind", 120);
    }
    ui::ListView SpyListView{*this, "SpyListView"};
};

// A window with a column of its own, a page of its own lying under a panel placed over it (as the
// main window's hidden pages do), a button that greys itself, and a panel with its own buttons.
class frmKeysWindow : public ui::Form {
public:
    frmKeysWindow() : ui::Form("frmKeysWindow") {
        Move(0, 0, 600 * 15, 400 * 15);
        int top = 10;
        for (ui::CommandButton* b : {&cmdHome, &cmdResults, &cmdGreys, &cmdAbout, &cmdHidden, &cmdDisabled}) {
            b->Move(10, top, 120, 24);
            top += 30;
        }
        cmdHome.SetCaption("&Home");
        cmdResults.SetCaption("Results");
        cmdGreys.SetCaption("Greys");
        cmdAbout.SetCaption("About");
        cmdHidden.SetCaption("Hidden");
        cmdHidden.SetVisible(false);
        cmdDisabled.SetCaption("Disabled");
        cmdDisabled.SetEnabled(false);
        cmdUnder.SetCaption("&Full Scan");
        cmdUnder.Move(160, 200, 120, 24);
        FramePage.Move(150, 10, 440, 360);
        for (ui::CommandButton* b : {&cmdHome, &cmdResults, &cmdGreys, &cmdAbout, &cmdUnder})
            b->OnClick = [this, b] { pressed.push_back(b->Caption()); };
        cmdGreys.OnClick = [this] {
            pressed.push_back("Greys");
            cmdGreys.SetEnabled(false);
        };
    }
    ui::CommandButton cmdHome{*this, "cmdHome"};
    ui::CommandButton cmdResults{*this, "cmdResults"};
    ui::CommandButton cmdGreys{*this, "cmdGreys"};
    ui::CommandButton cmdAbout{*this, "cmdAbout"};
    ui::CommandButton cmdHidden{*this, "cmdHidden"};
    ui::CommandButton cmdDisabled{*this, "cmdDisabled"};
    ui::CommandButton cmdUnder{*this, "cmdUnder"};  // the page's own, under the panel
    ui::Frame FramePage{*this, "FramePage"};
    std::vector<std::string> pressed;
};

// Two columns of check boxes above a row of buttons that spans them, as a page of options.
class frmKeysPanel : public ui::Form {
public:
    frmKeysPanel() : ui::Form("frmKeysPanel") {
        Move(0, 0, 440 * 15, 360 * 15);
        chkA.SetCaption("A");
        chkA.Move(10, 10, 150, 20);
        chkB.SetCaption("B");
        chkB.Move(10, 40, 150, 20);
        chkC.SetCaption("C");
        chkC.Move(200, 10, 150, 20);
        chkD.SetCaption("&D");
        chkD.Move(200, 40, 150, 20);
        chkE.SetCaption("E");
        chkE.Move(10, 70, 150, 20);
        chkF.SetCaption("F");
        chkF.Move(200, 70, 150, 20);
        cmdStart.SetCaption("&Start");
        cmdStart.Move(10, 300, 100, 26);
        cmdStart.Default = true;
        cmdCancel.SetCaption("Cancel");
        cmdCancel.Move(300, 300, 100, 26);
        cmdCancel.Cancel = true;
        cmdStart.OnClick = [this] { pressed.push_back("Start"); };
        cmdCancel.OnClick = [this] { pressed.push_back("Cancel"); };
    }
    ui::CheckBox chkA{*this, "chkA"};
    ui::CheckBox chkB{*this, "chkB"};
    ui::CheckBox chkC{*this, "chkC"};
    ui::CheckBox chkD{*this, "chkD"};
    ui::CheckBox chkE{*this, "chkE"};
    ui::CheckBox chkF{*this, "chkF"};
    ui::CommandButton cmdStart{*this, "cmdStart"};
    ui::CommandButton cmdCancel{*this, "cmdCancel"};
    std::vector<std::string> pressed;
};

std::string FocusedCaption() {
    char text[64] = {};
    if (HWND f = GetFocus()) GetWindowTextA(f, text, sizeof text);
    return text;
}

// Tab walks what the user sees of the window: its own column, then the page placed in it (a column
// read whole before the one beside it, then the row below), never a control lying under the page,
// hidden or disabled; Shift+Tab walks back. Alt and a letter presses only what is reached, Enter the
// focused button, else the default, Escape the cancel button; a button that greys itself on Enter
// leaves the keyboard on the next control, and a window that gets the keyboard gives it to its first.
TEST(WindowKeyboard, TabReachesWhatIsShownInReadingOrderAndTheKeysActOnIt) {
    frmKeysWindow window;
    frmKeysPanel panel;
    window.Show();
    panel.Load();
    SetWindowLongPtrA(panel.hWnd(), GWL_STYLE, (GetWindowLongPtrA(panel.hWnd(), GWL_STYLE) & ~WS_POPUP) | WS_CHILD);
    SetParent(panel.hWnd(), window.FramePage.hWnd());
    panel.Move(0, 0, 440 * 15, 360 * 15);
    panel.Show();
    window.FramePage.ZOrder(0);
    keys_test::Keyboard keyboard;
    ASSERT_TRUE(keys_test::Front(window.hWnd()));
    EXPECT_EQ(FocusedCaption(), "&Home") << "the window took the keyboard and gave it to none of its controls";

    std::vector<std::string> order;
    for (int i = 0; i < 12; ++i) {
        keyboard.Strike(VK_TAB);
        order.push_back(FocusedCaption());
    }
    EXPECT_EQ(order, (std::vector<std::string>{"Results", "Greys", "About", "A", "B", "E", "C", "&D", "F", "&Start",
                                               "Cancel", "&Home"}));
    order.clear();
    for (int i = 0; i < 3; ++i) {
        keyboard.Strike(VK_TAB, {VK_SHIFT});
        order.push_back(FocusedCaption());
    }
    EXPECT_EQ(order, (std::vector<std::string>{"Cancel", "&Start", "F"}));

    // Alt and a letter: the button under the page is not pressed, a check box shown is ticked.
    keyboard.Strike('F', {VK_MENU});
    keyboard.Strike('D', {VK_MENU}, [&] { return panel.chkD.Value() == 1; });
    EXPECT_EQ(window.pressed, std::vector<std::string>{});
    EXPECT_EQ(panel.chkD.Value(), 1);
    keyboard.Strike('S', {VK_MENU}, [&] { return !panel.pressed.empty(); });
    EXPECT_EQ(panel.pressed, std::vector<std::string>{"Start"});

    // Enter on a check box: the page's default button; Escape: its cancel button.
    keyboard.Strike(VK_RETURN);
    keyboard.Strike(VK_ESCAPE);
    EXPECT_EQ(panel.pressed, (std::vector<std::string>{"Start", "Start", "Cancel"}));

    // Enter on a button presses it; one that greys itself hands the keyboard to the next.
    ASSERT_TRUE(SetFocus(window.cmdResults.hWnd()));
    keyboard.Strike(VK_RETURN);
    keyboard.Strike(VK_TAB);
    keyboard.Strike(VK_RETURN);
    EXPECT_EQ(window.pressed, (std::vector<std::string>{"Results", "Greys"}));
    EXPECT_EQ(FocusedCaption(), "About") << "the keyboard went nowhere once its button greyed";
    panel.Unload();
    window.Unload();
}

// Space ticks and clears the check box the keyboard is on, and its focus mark stays drawn: the
// system drew the pushed and ticked box over the mark and left it gone.
TEST(WindowKeyboard, SpaceTicksTheCheckBoxAndItsFocusMarkStays) {
    frmKeysPanel panel;
    panel.Show();
    keys_test::Keyboard keyboard;
    ASSERT_TRUE(keys_test::Front(panel.hWnd()));
    keyboard.Strike(VK_TAB, {}, [&] { return GetFocus() == panel.chkB.hWnd(); });
    ASSERT_EQ(GetFocus(), panel.chkB.hWnd());
    EXPECT_TRUE(keys_test::ShowsFocusMark(panel.chkB.hWnd())) << "no mark where Tab landed";
    for (int value : {1, 0}) {
        keyboard.Strike(VK_SPACE, {}, [&] { return panel.chkB.Value() == value; });
        EXPECT_EQ(panel.chkB.Value(), value);
        EXPECT_TRUE(keys_test::ShowsFocusMark(panel.chkB.hWnd()))
            << "Space took the mark away (ticked: " << value << ")";
    }
    // A push button pressed by Space keeps its mark as well (the system draws it whole).
    SetFocus(panel.cmdStart.hWnd());
    keyboard.Strike(VK_SPACE, {}, [&] { return !panel.pressed.empty(); });
    EXPECT_EQ(panel.pressed, std::vector<std::string>{"Start"});
    EXPECT_TRUE(keys_test::ShowsFocusMark(panel.cmdStart.hWnd())) << "Space took the button's mark away";
    panel.Unload();
}

// A box asked from a modal window whose owner it holds disabled gives the keyboard back to that
// modal window, not to the disabled owner.
TEST(WindowKeyboard, TheKeyboardIsBackInTheModalWindowAfterItsBox) {
    frmKeysWindow owner;
    frmKeysPanel list;
    frmOther box;
    owner.Show();
    ASSERT_TRUE(keys_test::Front(owner.hWnd()));
    HWND after = nullptr;
    base::modal::Expect("frmKeysPanel", [&](const base::modal::Step&) -> long {
        keys_test::Front(list.hWnd());
        base::modal::Expect("frmOther", [&](const base::modal::Step&) -> long {
            box.Hide();
            return 0;
        });
        box.Show(ui::vbModal, &owner);
        ui::PumpUntil([&] { return GetForegroundWindow() == list.hWnd(); }, 2000);
        after = GetForegroundWindow();
        list.Hide();
        return 0;
    });
    list.Show(ui::vbModal, &owner);
    EXPECT_EQ(after, list.hWnd()) << "the keyboard went to the owner the list holds disabled";
    box.Unload();
    list.Unload();
    owner.Unload();
}

// Space ticks and clears the row the keyboard is on.
TEST(ListView, SpaceTicksTheFocusedRow) {
    frmLists form;
    form.Show();
    form.SpyListView.ListItems.Add("Malware File");
    form.SpyListView.ListItems.Add("Malware Folder");
    std::vector<int> checked;
    form.SpyListView.OnItemCheck = [&](int index) { checked.push_back(index); };
    keys_test::Keyboard keyboard;
    ASSERT_TRUE(keys_test::Front(form.hWnd()));
    SetFocus(form.SpyListView.hWnd());
    form.SpyListView.Select(2);
    keyboard.Strike(VK_SPACE);
    EXPECT_TRUE(form.SpyListView.ListItems(2).Checked);
    keyboard.Strike(VK_SPACE);
    EXPECT_FALSE(form.SpyListView.ListItems(2).Checked);
    EXPECT_FALSE(form.SpyListView.ListItems(1).Checked);
    EXPECT_EQ(checked, (std::vector<int>{2, 2}));
    form.Unload();
}

}  // namespace

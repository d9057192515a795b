#pragma once
// Journeys: the real Corvane.exe driven from outside, as a person drives it.
//
// A journey copies the complete program folder the build assembled to the test machine's
// "C:\Program Files\Corvane", starts Corvane.exe from there with the machine's own settings (none
// left from an earlier journey), and works only through the program's windows: a button is
// clicked only where a person could click it (shown, enabled and on top at its centre), a list
// row is chosen by a click on it, text is typed into a box. What it checks is the machine:
// registry, files, hosts, processes, scheduled jobs. It ends with the program's own shut-down.
//
// The journeys run in a Wine prefix of their own on a virtual display (wine-journey-run.sh). A
// failing journey saves a picture of the screen at the moment of its first failure
// (build/<target>/journey-screens/<test>.bmp).
//
// A freeze fails the journey: for as long as the program runs, a thread of the journey sends the
// main window WM_NULL every 250 ms, and an answer that took longer than kUnansweredLimitMs fails
// the journey with the interval and the step the journey was at (its last click, key strokes or
// named step).
#include <windows.h>
// (after windows.h)
#include <commctrl.h>

#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace journey {

// Waits until `done` answers true, looking every 50 ms; false when `ms` ran out first.
bool WaitUntil(const std::function<bool()>& done, DWORD ms);

// ---- the freeze probe

// The longest a person waits for the program's main window to answer.
inline constexpr DWORD kUnansweredLimitMs = 1000;
// What the test machine itself adds to an interval, allowed beside the limit in this one place
// only: none. Wine's x11 driver waited 2 s on every hide of a window on a display without a window
// manager; the journeys' display keeps the windows' states as one would (cmake/xvfb.sh), so that
// wait is gone (display_benchmark shows it).
inline constexpr DWORD kMachineCostMs = 0;
// And one cost of the machine that only a step of the harness meets: Wine's edit control takes a
// paste at 45-66 us a character (30,000 characters: 1.4-2.0 s in a plain test program, where
// Windows takes milliseconds). A paste's step is allowed this much a character beside the limit.
inline constexpr DWORD kPasteCostMicrosecondsPerCharacter = 70;
// Names what the journey does now, for the probe's report. The harness names its own clicks, key
// strokes and the program's start and close; a journey names a longer step of its own.
void Step(const std::string& what);

// ---- windows of a process

std::string TextOf(HWND w);
std::string ClassOf(HWND w);
// The visible top-level windows of a process, topmost first.
std::vector<HWND> TopWindows(DWORD pid);
// The descendants of `root` of a class (case-insensitive; "" any) whose text is `text` ("" any).
std::vector<HWND> Descendants(HWND root, const std::string& cls = {}, const std::string& text = {});
// True when a click at the centre of the window would reach it: shown, enabled, its top-level
// window enabled, and nothing else on top at that point.
bool Clickable(HWND w);
// The visible windows of a process and their visible controls, one line each.
std::string DescribeWindows(DWORD pid);
// Saves a picture of the whole screen (a BMP file); its path, or "" when it could not.
std::string SaveScreen(const std::string& name);

// ---- what a person does

// Clicks a button or check box (false, doing nothing, when a person could not click it).
bool Click(HWND button);
// Clicks a label that answers clicks, at its middle (false, doing nothing, when a person could not).
bool ClickLabel(HWND label);
// Types the text into an edit box, replacing what it held, as a person does: a click of the mouse
// on it, then key strokes (End, Shift+Home, Delete, then each character as an input method gives
// it, SendInput with KEYEVENTF_UNICODE, a surrogate pair as two strokes). True once the box shows
// the text.
bool Type(HWND edit, const std::string& text);
// Pastes the text into an edit box, replacing what it held, as a person pastes a text too long to
// type: the text on the clipboard, a click on the box, End, Shift+Home, Ctrl+V. True once the box
// shows the text.
bool Paste(HWND edit, const std::string& text);
// The characters as key strokes to wherever the keyboard goes now, no click first.
bool PressCharacters(const std::string& text);
// A key pressed and released where the keyboard goes now, with the keys `held` down around it
// (VK_SHIFT for Shift+Tab, VK_MENU for Alt+F4), as the keyboard gives them.
bool PressKey(WORD vk, std::initializer_list<WORD> held = {});
// A click of the mouse on the window (which brings its top-level window to the front), then the
// key pressed and released; false when the window did not come to the front.
bool ClickThenPressKey(HWND w, WORD vk);
// The help viewer's window showing the program's help (its title is the help file's own), in
// whatever process shows it; nullptr when none came within the time.
HWND HelpWindow(DWORD ms);
// The text a field of the program shows, read wide.
std::string FieldText(HWND field);
// A right click at the middle of a window, as the mouse gives it.
void RightClick(HWND w);
// Chooses a line (1 = the first) of the pop-up menu the process shows, by its keys, as a person
// does; false when no menu came.
bool ChooseMenuLine(DWORD pid, int line);
// The rows of a list box, and a click on one (0-based).
std::vector<std::string> ListBoxRows(HWND list);
bool ClickListBoxRow(HWND list, int row);
// The first row of a list box that holds `text` (0-based), -1 when none does.
int ListBoxRowHolding(HWND list, const std::string& text);
// The row a list box shows chosen (-1 none).
int ListBoxSelected(HWND list);
// A click on the row, and the wait until the list shows it chosen.
bool ChooseListBoxRow(HWND list, int row);

// A report-style list view of another process, read and clicked through that process's memory.
struct ListViewRow {
    std::vector<std::string> cells;
    bool checked = false;
};
std::vector<ListViewRow> ListViewRows(HWND list, int columns);
// A click on the row's check box.
bool ClickListViewCheck(HWND list, int row);

// A tree view with check boxes of another process: the item a path of texts names from the top
// item down ("My Computer", "C:\\", "windows"; letter case ignored; nullptr when a part is not
// shown), whether its box is ticked, and a click on its box (false when no person could click it).
HTREEITEM TreeItem(HWND tree, const std::vector<std::string>& path);
bool TreeItemChecked(HWND tree, HTREEITEM item);
bool ClickTreeCheck(HWND tree, HTREEITEM item);
// A click on the item's button that opens it (the plus sign).
bool ClickTreeButton(HWND tree, HTREEITEM item);
bool ClickTreeAt(HWND tree, HTREEITEM item, UINT hitFlags);
// A click on the row itself.
bool ClickListViewRow(HWND list, int row);

// A box asking or telling something: its text and its buttons.
struct Box {
    HWND window = nullptr;
    std::string title, text;
    HWND field = nullptr;  // the text's own window
    std::vector<std::pair<HWND, std::string>> buttons;
    bool Press(const std::string& caption) const;
    // Presses the button (the first one when the box has none of that caption) until the box goes;
    // false when it is still shown after `ms`.
    bool Answer(const std::string& caption, DWORD ms = 10000) const;
};
// The box a process shows now (a window with a button from `captions` and a text).
std::optional<Box> ShownBox(DWORD pid, const std::vector<std::string>& captions = {"OK", "Cancel", "Yes", "No"});
std::optional<Box> WaitForBox(DWORD pid, DWORD ms,
                              const std::vector<std::string>& captions = {"OK", "Cancel", "Yes", "No"});

// ---- the program

// Where the journeys install Corvane on the test machine.
std::string InstallFolder();
// The program folder the build assembled.
std::string BuildProgramFolder();

class Program {
public:
    // Installs the program folder afresh (unless `keepInstall`), takes the program's settings away
    // (unless `keepSettings`), starts Corvane.exe with the arguments and waits for its main window.
    struct Options {
        std::string args;
        bool keepInstall = false;
        bool keepSettings = false;
        bool waitForMain = true;
    };
    // With a `commandLine`, that is started instead of Corvane.exe and the arguments (a scheduled
    // job's command line, a Run value's).
    explicit Program(const Options& options, const std::string& commandLine = {});
    Program() : Program(Options{}) {}
    ~Program();
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    bool Started() const { return process_ != nullptr; }
    DWORD Pid() const { return pid_; }
    HANDLE Process() const { return process_; }
    HWND Main() const { return main_; }
    std::string Folder() const { return InstallFolder(); }
    std::string File(const std::string& name) const { return Folder() + "\\" + name; }
    bool Running() const;
    // Waits for the process to end; its exit code, or nothing when it still runs.
    std::optional<DWORD> WaitForExit(DWORD ms);

    // A clickable button (or check box) with the caption in any of the program's windows,
    // waited for; nullptr when none came.
    HWND FindButton(const std::string& caption, DWORD ms = 10000) const;
    bool ClickButton(const std::string& caption, DWORD ms = 10000) const;
    // Clicks the button until `done` answers true (looking 3 s after each click), as a person clicks
    // again when nothing happened; false when it never did.
    bool ClickUntil(const std::string& caption, const std::function<bool()>& done, int tries = 5) const;
    // Ticks or clears the check box with the caption by clicking it, as a person does: true once it
    // shows so.
    bool SetCheck(const std::string& caption, bool on) const;
    // A visible top-level window of the program whose caption holds `text`.
    HWND FindWindowTitled(const std::string& text, DWORD ms = 10000) const;
    // A visible control of a class in any of the program's windows.
    HWND FindControl(const std::string& cls, DWORD ms = 10000, HWND within = nullptr) const;
    // A control of a class a person could click now, in any of the program's windows.
    HWND FindClickable(const std::string& cls, DWORD ms = 10000) const;
    // The text a window of the program shows with the given text's start ("" when none).
    std::string ShownTextStarting(const std::string& start) const;
    std::optional<Box> Box(DWORD ms = 10000) const { return WaitForBox(pid_, ms); }
    // The start-up's memory check has had its outcome: its line has left the main window's status
    // bar (the box it may ask comes while the line shows).
    bool StartUpCheckDone() const;
    // Answers the boxes the program shows with `answer` until the start-up check is done and none
    // is shown for `quietMs`.
    std::vector<std::string> AnswerBoxes(const std::string& answer, DWORD quietMs = 1500) const;

    // The program's own shut-down: the main window's close button, "OK" to its question. True
    // when the process ended with exit code 0 within the time.
    bool Close(DWORD ms = 60000);

    // The longest the main window went unanswered so far (ms), and the step the journey was at.
    DWORD LongestUnanswered(std::string* step = nullptr) const;

private:
    class Probe;
    HANDLE process_ = nullptr;
    DWORD pid_ = 0;
    HWND main_ = nullptr;
    std::unique_ptr<Probe> probe_;
};

// ---- the keyboard alone

// The control of the program that has the keyboard now (nullptr when none).
HWND Focused(const Program& program);
// Tab (Shift+Tab with `back`) struck, one at a time as a person watching the focus mark, until the
// keyboard is on a control showing `caption` ("&" marks not read); false after `most` strokes.
bool TabTo(const Program& program, const std::string& caption, int most = 60, bool back = false);
// The same until the control with the keyboard is one `reached` answers true for.
bool TabUntil(const Program& program, const std::function<bool(HWND)>& reached, int most = 60, bool back = false);
// The control shows the focus mark, as the screen shows it: a dotted line (every other pixel) along
// it, as the system draws the mark.
bool ShowsFocusMark(HWND control);
// A box of the program with `text` in it, answered by the keys pressed (each a key, or a held key
// and a key), and gone after them.
bool AnswerBoxByKeys(const Program& program, const std::string& text, const std::vector<std::vector<WORD>>& keys);

// ---- the password

// The new-password page: the options page, "Password protection" ticked, "Password...". nullptr
// when it did not show.
HWND OpenNewPassword(const Program& program);
// The password page on the screen (new password: two fields and Save; enter password: one field
// and OK): the entries typed into its fields in their order, then its button pressed. False when
// no page came or it did not go.
bool AnswerPasswordPage(const Program& program, const std::vector<std::string>& entries, const std::string& button);

// ---- a scan, as a person runs one

// Starts a scan from the home page's scan choice (the Home button first when the page is covered):
// true once the scanning window shows. A click the program was too busy to take (its start-up
// still running) is given again, as a person would.
bool ChooseScan(const Program& program, const std::string& caption);
// The scanning window on the screen.
bool ScanWindowShown(const Program& program);
// Waits for the scanning window's Continue; the texts of the boxes shown on the way (answered OK).
bool WaitForScanEnd(const Program& program, std::vector<std::string>* boxes = nullptr, DWORD ms = 300000);
// The results window's list: the report list view of a top-level window other than the main one
// that offers Quarantine (a panel of the main page may hold a list of its own).
HWND ResultsList(const Program& program, DWORD ms = 20000);
// Closes the results window with its Close button: true once it is gone.
bool CloseResults(const Program& program);

// The newest scan log of the installed program ("" when there is none).
std::string NewestScanLog();
// The files of the program folder (not its subfolders) matching a pattern.
std::vector<std::string> FilesIn(const std::string& folder, const std::string& pattern);
// What a shut-down left behind in the installed program folder: the guards' snapshots, temporary
// files (the results file is kept on purpose).
std::vector<std::string> Leftovers();

}  // namespace journey

namespace testing_support {
struct SeededItem;
}

namespace journey {

// What a planted thing is on the machine now, as text: "absent", or for a file its attributes,
// times and bytes, for a folder what it holds, for a key its values and subkeys, for a value its
// type and data, for a hosts line whether the hosts file holds it. Two equal texts are the same
// state (a process is its program file).
std::string StateOf(const testing_support::SeededItem& item);
bool Absent(const testing_support::SeededItem& item);
// The bytes of a file ("" when it cannot be read).
std::string Bytes(const std::string& path);

}  // namespace journey

// Journeys through the program's own life: a second start while it runs, the tray icon.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

#include "app/journeys/Journey.h"
#include "base/testing/Testing.h"
#include "base/testing/seeded/SeededMachine.h"

namespace {

using journey::Program;

// A second start while Corvane runs is refused with its message; the first keeps running.
TEST(ProgramJourney, ASecondStartIsRefusedAndTheFirstKeepsRunning) {
    Program first;
    ASSERT_NE(first.Main(), nullptr) << "the main window never showed";
    first.AnswerBoxes("Cancel");

    Program second({"", true, true, false});
    ASSERT_TRUE(second.Started());
    auto box = second.Box(20000);
    ASSERT_TRUE(box.has_value()) << "the refused start said nothing";
    EXPECT_NE(box->text.find("already opened instance"), std::string::npos) << box->text;
    EXPECT_TRUE(box->Press("OK"));
    const auto code = second.WaitForExit(20000);
    ASSERT_TRUE(code.has_value()) << "the refused start did not end";

    EXPECT_TRUE(first.Running());
    EXPECT_TRUE(IsWindowVisible(first.Main()));
    EXPECT_TRUE(first.Close());
    EXPECT_EQ(journey::Leftovers(), std::vector<std::string>{});
}

// The tray icon of Wine's own system tray on this display: the window for a click on Corvane's icon.
HWND TrayIcon() {
    HWND icon = nullptr;
    journey::WaitUntil(
        [&] {
            for (HWND w = FindWindowExA(nullptr, nullptr, nullptr, nullptr); w;
                 w = FindWindowExA(nullptr, w, nullptr, nullptr)) {
                for (HWND c : journey::Descendants(w))
                    if (journey::ClassOf(c).find("tray_icon") != std::string::npos && IsWindowVisible(c)) icon = c;
            }
            return icon != nullptr;
        },
        10000);
    return icon;
}

// The program's pop-up menu on the screen now.
HWND ShownMenu(DWORD pid) {
    for (HWND w : journey::TopWindows(pid))
        if (journey::ClassOf(w) == "#32768") return w;
    return nullptr;
}

HWND WaitForMenu(DWORD pid) {
    HWND menu = nullptr;
    journey::WaitUntil([&] { return (menu = ShownMenu(pid)) != nullptr; }, 10000);
    return menu;
}

// A key pressed on the keyboard: it goes where the system sends keys, to the foreground window.
void PressKey(WORD key) {
    INPUT in[2] = {};
    in[0].type = in[1].type = INPUT_KEYBOARD;
    in[0].ki.wVk = in[1].ki.wVk = key;
    in[1].ki.dwFlags = KEYEVENTF_KEYUP;
    SendInput(2, in, sizeof(INPUT));
}

// A right click on the icon and the menu it opens. The icon drops a press that comes within a
// moment of its last click's end (the program still busy with it); a person then presses again.
HWND OpenTrayMenu(HWND icon, DWORD pid) {
    journey::RightClick(icon);
    if (journey::WaitUntil([&] { return ShownMenu(pid) != nullptr; }, 3000)) return ShownMenu(pid);
    std::printf("journey: the first right click on the icon opened nothing; a second one\n");
    journey::RightClick(icon);
    return WaitForMenu(pid);
}

// Chooses a line of the tray menu (1 = the first) by its keys, as a person does.
bool ChooseTrayMenuLine(HWND icon, DWORD pid, int line) {
    return OpenTrayMenu(icon, pid) != nullptr && journey::ChooseMenuLine(pid, line);
}

// The closing question on the screen: OK ends the program cleanly.
void AnswerTheClosingQuestion(Program& program) {
    auto box = program.Box(10000);
    ASSERT_TRUE(box.has_value()) << "closing asked nothing";
    EXPECT_NE(box->text.find("Are you sure"), std::string::npos) << box->text;
    EXPECT_TRUE(box->Press("OK"));
    const auto code = program.WaitForExit(60000);
    ASSERT_TRUE(code.has_value()) << "the program did not end";
    EXPECT_EQ(*code, 0u);
    EXPECT_EQ(journey::Leftovers(), std::vector<std::string>{});
}

// Minimise to the tray; Show/Hide from the tray's menu brings the window back; Close from the
// same menu asks, and ends the program on OK.
TEST(ProgramJourney, TheTrayHidesRestoresAndClosesTheProgram) {
    Program program;
    ASSERT_NE(program.Main(), nullptr);
    program.AnswerBoxes("Cancel");

    ASSERT_TRUE(program.ClickButton("_"));
    ASSERT_TRUE(journey::WaitUntil([&] { return !IsWindowVisible(program.Main()); }, 10000)) << "still shown";
    HWND icon = TrayIcon();
    ASSERT_NE(icon, nullptr) << "no icon in the tray";

    ASSERT_TRUE(ChooseTrayMenuLine(icon, program.Pid(), 1));
    ASSERT_TRUE(journey::WaitUntil([&] { return IsWindowVisible(program.Main()); }, 10000)) << "not restored";

    ASSERT_TRUE(ChooseTrayMenuLine(icon, program.Pid(), 2));
    AnswerTheClosingQuestion(program);
}

// Close from the tray's menu while the start-up check's "Scan now?" waits (a planted program runs),
// confirmed: the program ends, and the start-up that waited under the question starts no guard
// again after the close: no guard snapshot is left.
TEST(ProgramJourney, ClosingFromTheTrayWhileTheStartUpQuestionWaitsLeavesNoGuardBehind) {
    const testing_support::SeededMachine machine;
    Program program;
    ASSERT_NE(program.Main(), nullptr);
    auto question = program.Box(120000);
    ASSERT_TRUE(question.has_value()) << "no question at start-up";
    ASSERT_NE(question->text.find("Scan now?"), std::string::npos) << question->text;
    HWND icon = TrayIcon();
    ASSERT_NE(icon, nullptr) << "no icon in the tray";
    ASSERT_TRUE(ChooseTrayMenuLine(icon, program.Pid(), 2));
    std::optional<journey::Box> closing;
    ASSERT_TRUE(journey::WaitUntil(
        [&] {
            closing = journey::ShownBox(program.Pid());
            return closing && closing->text.find("Are you sure") != std::string::npos;
        },
        10000))
        << "closing asked nothing";
    EXPECT_TRUE(closing->Press("OK"));
    const auto code = program.WaitForExit(60000);
    ASSERT_TRUE(code.has_value()) << "the program did not end";
    EXPECT_EQ(*code, 0u);
    EXPECT_EQ(journey::Leftovers(), std::vector<std::string>{});
}

// A quick scan of the seeded machine with the main window sent to the tray while it runs, then
// Continue: the results window stands and the main window is hidden. The tray icon, or nullptr.
HWND ResultsOverTheTray(const Program& program) {
    if (program.Main() == nullptr) return ADD_FAILURE() << "the main window never showed", nullptr;
    program.AnswerBoxes("Cancel");
    if (!journey::ChooseScan(program, "Quick Scan")) return ADD_FAILURE() << "no scan running", nullptr;
    if (!program.ClickButton("_") || !journey::WaitUntil([&] { return !IsWindowVisible(program.Main()); }, 10000))
        return ADD_FAILURE() << "the main window did not go to the tray", nullptr;
    if (!journey::WaitForScanEnd(program)) return ADD_FAILURE() << "the scan did not end", nullptr;
    if (!program.ClickButton("Continue") || journey::ResultsList(program) == nullptr)
        return ADD_FAILURE() << "no results window", nullptr;
    HWND icon = TrayIcon();
    if (icon == nullptr) ADD_FAILURE() << "no icon in the tray";
    return icon;
}

// The tray menu over the results window, which holds the main window disabled: Escape closes the
// menu, and Close from it still ends the program.
TEST(ProgramJourney, TheTrayMenuOverTheResultsWindowClosesOnEscapeAndClosesTheProgram) {
    const testing_support::SeededMachine machine;  // findings, so that Continue opens the results
    Program program;
    HWND icon = ResultsOverTheTray(program);
    ASSERT_NE(icon, nullptr);

    ASSERT_NE(OpenTrayMenu(icon, program.Pid()), nullptr) << "no tray menu over the results window";
    PressKey(VK_ESCAPE);
    ASSERT_TRUE(journey::WaitUntil([&] { return ShownMenu(program.Pid()) == nullptr; }, 10000))
        << "the menu stays after Escape";
    ASSERT_NE(journey::ResultsList(program, 0), nullptr) << "the results window went with the menu";

    ASSERT_TRUE(ChooseTrayMenuLine(icon, program.Pid(), 2));
    AnswerTheClosingQuestion(program);
}

// A close request (what the scripts' helper sends, and a log-off) while the tray menu is open
// over the results window: the menu goes, the question comes, and OK ends the program.
TEST(ProgramJourney, AClosingRequestWhileTheTrayMenuIsOpenEndsTheProgram) {
    const testing_support::SeededMachine machine;
    Program program;
    HWND icon = ResultsOverTheTray(program);
    ASSERT_NE(icon, nullptr);
    ASSERT_NE(OpenTrayMenu(icon, program.Pid()), nullptr) << "no tray menu";

    ASSERT_TRUE(PostMessageA(program.Main(), WM_CLOSE, 0, 0));
    ASSERT_TRUE(program.Box(10000).has_value()) << "the close request asked nothing";
    EXPECT_EQ(ShownMenu(program.Pid()), nullptr) << "the menu stays over the question";
    AnswerTheClosingQuestion(program);
}

// Close from the tray menu while a full scan runs, answered OK: the program ends there. The scan
// cut short writes no completion to its log, and its partial findings do not become the last
// scan's results.
TEST(ProgramJourney, ClosingDuringAScanEndsTheProgramBeforeTheScanGoesOn) {
    const testing_support::SeededMachine machine;
    Program program;
    ASSERT_NE(program.Main(), nullptr);
    program.AnswerBoxes("Cancel");
    ASSERT_TRUE(journey::ChooseScan(program, "Full Scan"));
    HWND icon = TrayIcon();
    ASSERT_NE(icon, nullptr) << "no icon in the tray";
    ASSERT_TRUE(ChooseTrayMenuLine(icon, program.Pid(), 2));
    auto box = program.Box(10000);
    ASSERT_TRUE(box.has_value()) << "closing asked nothing";
    EXPECT_NE(box->text.find("Are you sure"), std::string::npos) << box->text;
    // The question came while the scan ran: its log has no end yet.
    ASSERT_EQ(journey::Bytes(journey::NewestScanLog()).find("Scan completed"), std::string::npos)
        << "the scan ended before the close";
    ASSERT_TRUE(journey::ScanWindowShown(program));
    EXPECT_TRUE(box->Press("OK"));
    const auto code = program.WaitForExit(60000);
    ASSERT_TRUE(code.has_value()) << "the program did not end";
    EXPECT_EQ(*code, 0u);

    const std::string written = journey::Bytes(journey::NewestScanLog());
    EXPECT_EQ(written.find("Scan completed"), std::string::npos) << "the scan went on after the close";
    EXPECT_EQ(written.find("Total malware components found"), std::string::npos);
    EXPECT_EQ(GetFileAttributesA(program.File("rslt.qvl").c_str()), INVALID_FILE_ATTRIBUTES)
        << "the scan cut short left its findings as the last results:\n"
        << journey::Bytes(program.File("rslt.qvl"));
    EXPECT_EQ(journey::Leftovers(), std::vector<std::string>{});
}

// Files enough on C: that the full scan's walk of them takes some seconds: an Abort given while
// the scanning window names one of their folders lands in the middle of the scan.
class PlantedFiles {
public:
    static constexpr const char* kRoot = "C:\\corvane-walk";
    PlantedFiles() {
        testing_support::RemoveTree(kRoot);
        CreateDirectoryA(kRoot, nullptr);
        for (int d = 0; d < 400; ++d) {
            const std::string folder = std::string(kRoot) + "\\folder" + std::to_string(d);
            CreateDirectoryA(folder.c_str(), nullptr);
            for (int f = 0; f < 40; ++f) {
                const std::string file = folder + "\\file" + std::to_string(f) + ".txt";
                HANDLE h = CreateFileA(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
                if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
            }
        }
    }
    ~PlantedFiles() { testing_support::RemoveTree(kRoot); }
    PlantedFiles(const PlantedFiles&) = delete;
    PlantedFiles& operator=(const PlantedFiles&) = delete;
};

// The scanning window says the file walk runs (its phase line), or a line names a place of the
// planted tree: an Abort now lands in the walk. The phase line stands for the whole walk, so a
// walk that passes the planted files between two looks is still seen.
bool WalkingThePlantedFiles(const Program& program) {
    for (HWND top : journey::TopWindows(program.Pid())) {
        if (top == program.Main()) continue;
        for (HWND c : journey::Descendants(top, "Static")) {
            char text[512] = {};
            GetWindowTextA(c, text, sizeof text);
            if (!IsWindowVisible(c)) continue;
            if (_strnicmp(text, PlantedFiles::kRoot, strlen(PlantedFiles::kRoot)) == 0 ||
                strcmp(text, "Scanning Files N' Folders") == 0)
                return true;
        }
    }
    return false;
}

// A full scan of the seeded machine and the planted files, aborted while it walks them; true once
// the scanning window has gone. The log shows that the abort came mid-scan (no cookie phase ran).
bool AbortAFullScanMidWay(Program& program) {
    if (program.Main() == nullptr) return ADD_FAILURE() << "the main window never showed", false;
    program.AnswerBoxes("Cancel");
    if (!journey::ChooseScan(program, "Full Scan")) return ADD_FAILURE() << "no scan running", false;
    if (!journey::WaitUntil([&] { return WalkingThePlantedFiles(program); }, 120000))
        return ADD_FAILURE() << "the scan never walked the planted files", false;
    if (!program.ClickButton("Abort Scanning")) return ADD_FAILURE() << "Abort Scanning cannot be clicked", false;
    return true;
}

// Abort a full scan, close the results window it leaves, then the title bar's close button and
// OK to the question: the program ends, as it does without a scan.
TEST(ProgramJourney, AfterAnAbortedScanTheCloseButtonEndsTheProgram) {
    const testing_support::SeededMachine machine;  // findings before the walk: the results window opens
    const PlantedFiles planted;
    Program program;
    ASSERT_TRUE(AbortAFullScanMidWay(program));
    ASSERT_NE(journey::ResultsList(program), nullptr) << "the aborted scan's results window never opened";
    // The log's summary may still be on its way while the results show.
    std::string log;
    EXPECT_TRUE(journey::WaitUntil(
        [&] { return (log = journey::Bytes(journey::NewestScanLog())).find("Scan aborted on") != std::string::npos; },
        10000))
        << "the log does not say the scan was aborted";
    EXPECT_EQ(log.find("Cookie scanning started"), std::string::npos) << "the abort came after the file walk";
    ASSERT_TRUE(journey::CloseResults(program)) << "the results window stays after Close";
    EXPECT_TRUE(program.Close()) << "the program runs on after OK to the closing question";
    EXPECT_EQ(journey::Leftovers(), std::vector<std::string>{});
}

// Close from the tray menu at once after the Abort: the question stands alone, the aborted scan's
// results do not come over it, and OK ends the program.
TEST(ProgramJourney, TheTrayMenusCloseAtOnceAfterAnAbortEndsTheProgram) {
    const testing_support::SeededMachine machine;
    const PlantedFiles planted;
    Program program;
    HWND icon = TrayIcon();
    ASSERT_NE(icon, nullptr) << "no icon in the tray";
    ASSERT_TRUE(AbortAFullScanMidWay(program));
    ASSERT_TRUE(ChooseTrayMenuLine(icon, program.Pid(), 2));
    auto box = program.Box(20000);
    ASSERT_TRUE(box.has_value()) << "closing asked nothing";
    EXPECT_NE(box->text.find("Are you sure"), std::string::npos) << box->text;
    // What a person sees a while later: the question still on top, no results window over it.
    EXPECT_FALSE(journey::ResultsList(program, 1500) != nullptr) << "the results window came over the question";
    ASSERT_TRUE(journey::Clickable(box->buttons.front().first)) << journey::DescribeWindows(program.Pid());
    EXPECT_TRUE(box->Press("OK"));
    const auto code = program.WaitForExit(60000);
    ASSERT_TRUE(code.has_value()) << "the program runs on after OK to the closing question";
    EXPECT_EQ(*code, 0u);
    EXPECT_EQ(journey::Leftovers(), std::vector<std::string>{});
}

}  // namespace

// Journeys through the main window's pages: the strip's labels after the movie's own page buttons,
// pages that must leave the page buttons, the strip and the status bar in view, and the page a scan
// that found nothing comes back to.
#include <gtest/gtest.h>
#include <windows.h>
// after windows.h
#include <commctrl.h>

#include <functional>
#include <string>
#include <vector>

#include "app/journeys/Journey.h"
#include "base/Text.h"
#include "base/TextFile.h"
#include "base/testing/seeded/SeededMachine.h"

namespace {

using journey::Program;

// The strip's label with the caption (a static text of the main window), or nullptr.
HWND StripLabel(const Program& program, const std::string& caption) {
    for (HWND l : journey::Descendants(program.Main(), "Static", caption))
        if (IsWindowVisible(l)) return l;
    return nullptr;
}

// Clicks the strip's label until `done` answers true (looking 3 s after each click), as a person
// clicks again when nothing happened.
bool ClickStripUntil(const Program& program, const std::string& caption, const std::function<bool()>& done) {
    for (int i = 0; i < 4; ++i) {
        HWND label = StripLabel(program, caption);
        if (label && journey::ClickLabel(label) && journey::WaitUntil(done, 3000)) return true;
    }
    return false;
}

bool Shows(const Program& program, const std::string& caption) { return program.FindButton(caption, 0) != nullptr; }

// The movie's options page (one of its own check boxes), the home panel (its Start Scan), the
// movie's home page (its Full Scan).
bool OptionsPage(const Program& p) { return Shows(p, "Add to context menu"); }
bool HomePanel(const Program& p) { return Shows(p, "Start Scan"); }
bool MovieHome(const Program& p) { return Shows(p, "Full Scan"); }

// A page opened with the movie's own buttons on the left leaves the strip's labels answering: the
// one pressed before works again once another page is on show.
TEST(PageJourney, AStripLabelAnswersAgainAfterTheLeftButtonsOpenedAnotherPage) {
    Program program;
    ASSERT_NE(program.Main(), nullptr);
    program.AnswerBoxes("Cancel");

    ASSERT_TRUE(ClickStripUntil(program, "Options", [&] { return OptionsPage(program); })) << "no options page";
    ASSERT_TRUE(program.ClickUntil("Home", [&] { return MovieHome(program); })) << "no home page";
    EXPECT_TRUE(ClickStripUntil(program, "Options", [&] { return OptionsPage(program); }))
        << "the strip's Options did nothing after Home";

    // Scan Now on the strip after the System Guards page from the left.
    ASSERT_TRUE(program.ClickUntil("System Guards", [&] { return !OptionsPage(program) && !MovieHome(program); }));
    EXPECT_TRUE(ClickStripUntil(program, "Scan Now", [&] { return HomePanel(program); }))
        << "the strip's Scan Now did nothing after System Guards";
    EXPECT_TRUE(program.Close());
}

// The About page from the left keeps the strip and the status bar over the movie.
TEST(PageJourney, TheAboutPageLeavesTheStripAndTheStatusBarInView) {
    Program program;
    ASSERT_NE(program.Main(), nullptr);
    program.AnswerBoxes("Cancel");

    ASSERT_TRUE(program.ClickUntil("About", [&] { return Shows(program, "Web site"); })) << "no About page";
    for (const char* caption : {"Scan Now", "Options", "Help"}) {
        HWND label = StripLabel(program, caption);
        ASSERT_NE(label, nullptr) << caption;
        EXPECT_TRUE(journey::Clickable(label)) << "the movie covers the strip's " << caption;
    }
    HWND status = program.FindControl(STATUSCLASSNAMEA, 5000, program.Main());
    ASSERT_NE(status, nullptr);
    EXPECT_TRUE(journey::Clickable(status)) << "the movie covers the status bar";
    // And the strip still answers.
    EXPECT_TRUE(ClickStripUntil(program, "Options", [&] { return OptionsPage(program); }));
    EXPECT_TRUE(program.Close());
}

// The results window lies over the page area: the page buttons on the left and the strip below
// stay whole beside it.
TEST(PageJourney, TheResultsWindowLeavesThePageButtonsWhole) {
    Program program;
    ASSERT_NE(program.Main(), nullptr);
    program.AnswerBoxes("Cancel");

    ASSERT_TRUE(program.ClickUntil("Remove List", [&] { return journey::ResultsList(program, 0) != nullptr; }))
        << "no results window";
    HWND results = GetAncestor(journey::ResultsList(program), GA_ROOT);
    RECT window{};
    GetWindowRect(results, &window);
    std::vector<std::string> covered;
    for (const char* caption :
         {"Home", "Results", "Remove List", "System Guards", "Alerts", "Options", "Live Update", "Help", "About"})
        for (HWND b : journey::Descendants(program.Main(), "Button", caption)) {
            RECT r{}, both{};
            GetWindowRect(b, &r);
            if (IsWindowVisible(b) && IntersectRect(&both, &r, &window)) covered.push_back(caption);
        }
    EXPECT_EQ(covered, std::vector<std::string>{}) << "the results window covers these page buttons";
    for (const char* caption : {"Scan Now", "Remove List", "Help"}) {
        HWND label = StripLabel(program, caption);
        ASSERT_NE(label, nullptr) << caption;
        RECT r{}, both{};
        GetWindowRect(label, &r);
        EXPECT_FALSE(IntersectRect(&both, &r, &window)) << "the results window covers the strip's " << caption;
    }
    EXPECT_TRUE(journey::CloseResults(program));
    EXPECT_TRUE(program.Close());
}

// A quick scan from the home panel's scan choice that finds nothing: Continue shows the home
// panel again, not an empty page.
TEST(PageJourney, AQuickScanThatFindsNothingComesBackToTheHomePage) {
    Program program;
    ASSERT_NE(program.Main(), nullptr);
    program.AnswerBoxes("Cancel");

    ASSERT_TRUE(program.ClickUntil("Start Scan", [&] { return Shows(program, "Next >>"); })) << "no scan choice";
    ASSERT_TRUE(program.ClickUntil("Next >>", [&] { return journey::ScanWindowShown(program); })) << "no scan";
    ASSERT_TRUE(journey::WaitForScanEnd(program)) << "the scan did not end";
    ASSERT_TRUE(program.ClickButton("Continue"));
    EXPECT_EQ(journey::ResultsList(program, 3000), nullptr) << "the scan listed something";
    EXPECT_TRUE(journey::WaitUntil([&] { return HomePanel(program) || MovieHome(program); }, 10000))
        << "Continue left an empty page";
    EXPECT_TRUE(program.Close());
}

// F1 over the main window opens the program's help, as its Help button does.
TEST(PageJourney, F1OpensTheHelp) {
    Program program;
    ASSERT_NE(program.Main(), nullptr);
    program.AnswerBoxes("Cancel");
    HWND status = program.FindControl(STATUSCLASSNAMEA, 5000, program.Main());
    ASSERT_NE(status, nullptr);
    ASSERT_TRUE(journey::ClickThenPressKey(status, VK_F1)) << "the main window did not come to the front";
    HWND help = journey::HelpWindow(30000);
    EXPECT_NE(help, nullptr) << "F1 opened no help";
    if (help) {
        PostMessageA(help, WM_CLOSE, 0, 0);
        EXPECT_TRUE(journey::WaitUntil([&] { return !IsWindow(help) || !IsWindowVisible(help); }, 10000));
    }
    EXPECT_TRUE(program.Close());
}

// The custom panel reached through the home page's Start Scan, as a person goes: its folder tree.
::testing::AssertionResult OpenCustomPanelsTree(const Program& program, HWND& tree) {
    if (!program.ClickUntil("Start Scan", [&] { return Shows(program, "Next >>"); }))
        return ::testing::AssertionFailure() << "no scan choice";
    if (!program.ClickButton("Custom Volume Scan")) return ::testing::AssertionFailure() << "no Custom Volume Scan";
    if (!program.ClickUntil("Next >>", [&] { return Shows(program, "Scan Now"); }))
        return ::testing::AssertionFailure() << "no custom panel";
    tree = program.FindControl(WC_TREEVIEWA, 10000, program.Main());
    if (!tree) return ::testing::AssertionFailure() << "no folder tree";
    return ::testing::AssertionSuccess();
}

// The custom panel's Scan Now scans what its tree shows ticked, clicked as a person clicks: the
// system drive ticked with its Windows folder cleared finds what lies elsewhere on the drive and
// nothing the walk would have found in the Windows folder.
TEST(PageJourney, TheCustomPanelScansTheDriveLessTheFolderClearedInItsTree) {
    testing_support::SeededMachine machine;
    const std::string windowsFile = machine.Folders().windows + "\\sdbot.exe", elsewhere = machine.DeepFile();
    const std::string windows = machine.Folders().windows.substr(3);  // "windows"
    Program program;
    ASSERT_NE(program.Main(), nullptr);
    program.AnswerBoxes("Cancel");
    HWND tree = nullptr;
    ASSERT_TRUE(OpenCustomPanelsTree(program, tree));
    HTREEITEM drive = journey::TreeItem(tree, {"My Computer", "C:\\"});
    ASSERT_NE(drive, nullptr) << "no C:\\ in the tree";
    // The drive ticked (a click clears a drive the remembered choice ticked; the next ticks it).
    for (int i = 0; i < 2 && !journey::TreeItemChecked(tree, drive); ++i) {
        ASSERT_TRUE(journey::ClickTreeCheck(tree, drive));
        journey::WaitUntil([&] { return journey::TreeItemChecked(tree, drive); }, 3000);
    }
    ASSERT_TRUE(journey::TreeItemChecked(tree, drive)) << "the drive's box did not tick";
    HTREEITEM folder = journey::TreeItem(tree, {"My Computer", "C:\\", windows});
    if (!folder) {
        ASSERT_TRUE(journey::ClickTreeButton(tree, drive)) << "the drive cannot be opened";
    }
    journey::WaitUntil(
        [&] {
            return (folder = journey::TreeItem(tree, {"My Computer", "C:\\", windows})) != nullptr;
        },
        5000);
    ASSERT_NE(folder, nullptr) << "the drive's folders were not listed";
    ASSERT_TRUE(journey::ClickTreeCheck(tree, folder));
    ASSERT_TRUE(journey::WaitUntil([&] { return !journey::TreeItemChecked(tree, folder); }, 3000));
    EXPECT_FALSE(journey::TreeItemChecked(tree, drive)) << "the drive keeps its tick over a cleared folder";

    ASSERT_TRUE(program.ClickButton("Scan Now"));
    ASSERT_TRUE(journey::WaitUntil([&] { return journey::ScanWindowShown(program); }, 20000)) << "no scan";
    ASSERT_TRUE(journey::WaitForScanEnd(program)) << "the scan did not end";
    ASSERT_TRUE(program.ClickButton("Continue"));
    HWND list = journey::ResultsList(program);
    ASSERT_NE(list, nullptr) << "no results list";
    bool foundElsewhere = false, foundInWindows = false;
    for (const journey::ListViewRow& row : journey::ListViewRows(list, 4)) {
        if (row.cells.size() < 3) continue;
        foundElsewhere = foundElsewhere || _stricmp(row.cells[2].c_str(), elsewhere.c_str()) == 0;
        foundInWindows = foundInWindows || _stricmp(row.cells[2].c_str(), windowsFile.c_str()) == 0;
    }
    EXPECT_TRUE(foundElsewhere) << "the drive was not scanned: " << elsewhere << " not listed";
    EXPECT_FALSE(foundInWindows) << "the cleared folder was scanned: " << windowsFile << " listed";
    EXPECT_TRUE(journey::CloseResults(program));
    const std::string log = base::ReadWhole(journey::NewestScanLog());
    EXPECT_NE(base::UCase(log).find(base::UCase("C:\\ (not " + machine.Folders().windows + "\\)")), std::string::npos)
        << "the log does not say what was left out";
    EXPECT_TRUE(program.Close());
}

// The custom panel's tree lists a folder whose name ends in a dot by its own subfolders, never by
// those of its namesake without the dot: "dot." shows "inner", "dot" shows "mine".
TEST(PageJourney, TheCustomPanelsTreeShowsAFolderEndingInADotWithItsOwnSubfolders) {
    testing_support::SeededMachine machine;
    // Made in the seeded machine's own folder C:\\scanme.
    const std::vector<std::wstring> folders = {L"C:\\scanme\\dot.", L"C:\\scanme\\dot.\\inner", L"C:\\scanme\\dot",
                                               L"C:\\scanme\\dot\\mine"};
    struct Made {
        const std::vector<std::wstring>& folders;
        ~Made() {
            for (auto f = folders.rbegin(); f != folders.rend(); ++f) RemoveDirectoryW((L"\\\\?\\" + *f).c_str());
        }
    } made{folders};
    for (const std::wstring& f : folders) ASSERT_TRUE(CreateDirectoryW((L"\\\\?\\" + f).c_str(), nullptr));
    Program program;
    ASSERT_NE(program.Main(), nullptr);
    program.AnswerBoxes("Cancel");
    HWND tree = nullptr;
    ASSERT_TRUE(OpenCustomPanelsTree(program, tree));
    // Opened by its buttons, as a person opens it, down to each of the two folders.
    auto opened = [&](const std::vector<std::string>& path, const std::string& child) {
        HTREEITEM item = journey::TreeItem(tree, path);
        if (!item) return false;
        std::vector<std::string> below = path;
        below.push_back(child);
        return journey::TreeItem(tree, below) != nullptr ||
               (journey::ClickTreeButton(tree, item) &&
                journey::WaitUntil([&] { return journey::TreeItem(tree, below) != nullptr; }, 5000));
    };
    const std::vector<std::string> drive = {"My Computer", "C:\\"}, scanme = {"My Computer", "C:\\", "scanme"};
    ASSERT_TRUE(opened(drive, "scanme")) << "no scanme below C:\\";
    ASSERT_TRUE(opened(scanme, "dot.")) << "no dot. below scanme";
    ASSERT_TRUE(opened(scanme, "dot")) << "no dot below scanme";
    auto dot = scanme, plain = scanme;
    dot.push_back("dot.");
    plain.push_back("dot");
    EXPECT_TRUE(opened(dot, "inner")) << "dot. does not show its own subfolder";
    EXPECT_TRUE(opened(plain, "mine")) << "dot does not show its subfolder";
    auto dotMine = dot, plainInner = plain;
    dotMine.push_back("mine");
    plainInner.push_back("inner");
    EXPECT_EQ(journey::TreeItem(tree, dotMine), nullptr) << "dot. shows its namesake's subfolder";
    EXPECT_EQ(journey::TreeItem(tree, plainInner), nullptr) << "dot shows the subfolder of dot.";
    EXPECT_TRUE(program.Close());
}

}  // namespace

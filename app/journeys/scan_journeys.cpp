// Journeys through a scan on the seeded machine: the scan, its results list, the removal with a
// backup and the restore from it; two scans in a row; the page buttons during a scan; the keep list,
// and a kept file inside a folder that is removed.
#include <gtest/gtest.h>
#include <windows.h>
// after windows.h
#include <commctrl.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/journeys/GuardsWindow.h"
#include "app/journeys/Journey.h"
#include "app/tests/FolderMenu.h"
#include "app/tests/ProgramTesting.h"
#include "base/Handles.h"
#include "base/Launch.h"
#include "base/ProgramText.h"
#include "base/Text.h"
#include "base/TextFile.h"
#include "base/testing/BoxText.h"
#include "base/testing/seeded/SeededMachine.h"
#include "core/SettingsStore.h"
#include "core/tests/CoreTestSupport.h"
#include "definitions/StringCipher.h"
#include "results/KeepList.h"

namespace {

using journey::Program;
using testing_support::SeededItem;
using testing_support::SeededMachine;
using testing_support::SeededPlace;

// Class keys with values, enough for the full scan's walk of the class registrations to take a few
// seconds, so that clicks made while it runs land while it runs (the bare test machine is scanned in
// well under a second). No definition names them; they go with the object.
class PaddedClasses {
public:
    PaddedClasses(int keys, int valuesEach) {
        const DWORD t0 = GetTickCount();
        for (int k = 0; k < keys; ++k) {
            char name[64];
            std::snprintf(name, sizeof name, "%s%08d}", kPrefix, k);
            HKEY key = nullptr;
            if (RegCreateKeyExA(HKEY_CLASSES_ROOT, name, 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr) !=
                ERROR_SUCCESS)
                continue;
            for (int v = 0; v < valuesEach; ++v) {
                const std::string value = "padding " + std::to_string(v);
                RegSetValueExA(key, ("Value" + std::to_string(v)).c_str(), 0, REG_SZ,
                               reinterpret_cast<const BYTE*>(value.c_str()), static_cast<DWORD>(value.size() + 1));
            }
            RegCloseKey(key);
            made_.emplace_back(name);
        }
        std::printf("padding: %zu class keys made in %lu ms\n", made_.size(), GetTickCount() - t0);
    }
    ~PaddedClasses() {
        for (const std::string& name : made_) RegDeleteTreeA(HKEY_CLASSES_ROOT, name.c_str());
    }
    PaddedClasses(const PaddedClasses&) = delete;
    PaddedClasses& operator=(const PaddedClasses&) = delete;

private:
    static constexpr const char* kPrefix = "CLSID\\{0C0A0D0E-0F00-4000-8000-";
    std::vector<std::string> made_;
};

// The results list's columns: kind, spy name, item, default value.
constexpr int kColumns = 4;

std::string Key(const std::string& kind, const std::string& spy, const std::string& item) {
    return kind + " | " + spy + " | " + item;
}

// What a scan with the program's defaults must list, and what it may list (all cookies on, the
// property search off), by kind, spy name and item.
struct ExpectedFindings {
    std::set<std::string> required, possible;
    explicit ExpectedFindings(const SeededMachine& machine) {
        for (const auto& f : machine.Expected()) {
            const std::string k = Key(f.kind, f.spyType, f.item);
            if (f.condition != testing_support::kWhenAdvancedScanning) possible.insert(k);
            if (f.condition.empty() || f.condition == testing_support::kWhenAllCookies) required.insert(k);
        }
    }
};

std::map<std::string, int> RowsByKey(const std::vector<journey::ListViewRow>& rows) {
    std::map<std::string, int> out;
    for (size_t i = 0; i < rows.size(); ++i)
        out[Key(rows[i].cells[0], rows[i].cells[1], rows[i].cells[2])] = static_cast<int>(i);
    return out;
}

// A full scan to its end, then Continue: the results list that opens.
HWND FullScanList(const Program& program, DWORD ms = 20000) {
    EXPECT_TRUE(journey::ChooseScan(program, "Full Scan"));
    std::vector<std::string> boxes;
    EXPECT_TRUE(journey::WaitForScanEnd(program, &boxes)) << "the scan did not end";
    EXPECT_TRUE(program.ClickButton("Continue"));
    HWND list = journey::ResultsList(program, ms);
    EXPECT_NE(list, nullptr) << "no results list after Continue";
    return list;
}

// A full scan to its end, then Continue: the rows of the results list that opens.
std::vector<journey::ListViewRow> FullScanRows(const Program& program, HWND* listOut = nullptr) {
    HWND list = FullScanList(program);
    if (listOut) *listOut = list;
    if (!list) return {};
    return journey::ListViewRows(list, kColumns);
}

void ExpectAllFound(const SeededMachine& machine, const std::vector<journey::ListViewRow>& rows) {
    const ExpectedFindings expected(machine);
    const auto found = RowsByKey(rows);
    for (const std::string& k : expected.required) EXPECT_TRUE(found.count(k)) << "not listed: " << k;
    for (const auto& [k, row] : found) EXPECT_TRUE(expected.possible.count(k)) << "not planted: " << k;
    EXPECT_EQ(found.size(), rows.size()) << "a finding listed twice";
}

// Presses a button of the window and answers the question it asks.
void PressAndConfirm(const Program& program, const std::string& caption, const std::string& answer = "OK") {
    ASSERT_TRUE(program.ClickButton(caption)) << caption;
    auto box = program.Box(10000);
    ASSERT_TRUE(box.has_value()) << caption << " asked nothing";
    EXPECT_TRUE(box->Press(answer)) << box->text;
}

// Waits for the box that says `text` and answers it.
void ExpectBox(const Program& program, const std::string& text, const std::string& answer = "OK", DWORD ms = 60000) {
    auto box = program.Box(ms);
    ASSERT_TRUE(box.has_value()) << "no box saying: " << text;
    EXPECT_NE(box->text.find(text), std::string::npos) << box->text;
    EXPECT_TRUE(box->Press(answer));
    journey::WaitUntil([&] { return !IsWindowVisible(box->window); }, 5000);
}

// The row of the file's "Malware File" finding; -1 when none lists it.
int FileRow(const std::vector<journey::ListViewRow>& rows, const std::string& file) {
    for (size_t i = 0; i < rows.size(); ++i)
        if (rows[i].cells[0] == "Malware File" && _stricmp(rows[i].cells[2].c_str(), file.c_str()) == 0)
            return static_cast<int>(i);
    return -1;
}

// Quarantine of the ticked rows, confirmed, with the name typed into the backup-name window.
void QuarantineAs(const Program& program, const std::string& backupName, DWORD ms = 60000) {
    PressAndConfirm(program, "Quarantine");
    HWND nameWindow = program.FindWindowTitled("Enter Backup Name");
    ASSERT_NE(nameWindow, nullptr) << "no window asking for the backup's name";
    HWND name = program.FindControl("Edit", 5000, nameWindow);
    ASSERT_NE(name, nullptr) << "no box for the backup's name";
    ASSERT_TRUE(journey::Type(name, backupName));
    ASSERT_TRUE(program.ClickButton("OK"));
    ExpectBox(program, "The backup has been created successfully.", "OK", ms);
}

// Quarantine with a typed name, then Delete: the ticked rows backed up and removed.
void QuarantineAndDelete(const Program& program, const std::string& backupName) {
    ASSERT_NO_FATAL_FAILURE(QuarantineAs(program, backupName));
    PressAndConfirm(program, "Delete");
    for (const auto& t : program.AnswerBoxes("OK", 5000)) std::printf("after Delete: %s\n", t.c_str());
}

// A visible list box of the program's main window with a row holding `text`, waited for.
HWND ListBoxShowing(const Program& program, const std::string& text, DWORD ms) {
    HWND found = nullptr;
    journey::WaitUntil(
        [&] {
            for (HWND lb : journey::Descendants(program.Main(), "ListBox"))
                if (IsWindowVisible(lb))
                    for (const std::string& row : journey::ListBoxRows(lb))
                        if (row.find(text) != std::string::npos) return (found = lb) != nullptr;
            return false;
        },
        ms);
    return found;
}

// The row holding `text` chosen in a visible list of the main window, as a person makes sure of it:
// a page built again shows a new list, and the click is given again on the list as it is now,
// until the row shows chosen. The list, or none.
HWND ChooseRowShowing(const Program& program, const std::string& text, DWORD ms = 20000) {
    HWND chosen = nullptr;
    journey::WaitUntil(
        [&] {
            HWND list = ListBoxShowing(program, text, 2000);
            const int row = list ? journey::ListBoxRowHolding(list, text) : -1;
            if (row < 0) return false;
            if (journey::ListBoxSelected(list) == row) return (chosen = list) != nullptr;
            if (journey::ClickListBoxRow(list, row))
                journey::WaitUntil([&] { return journey::ListBoxSelected(list) == row; }, 1000);
            return false;
        },
        ms);
    return chosen;
}

void RestoreBackupInto(const Program& program, const std::string& backupName, const std::string& answer,
                       std::vector<std::string>& said, bool fromResultsWindow = true) {
    // The results window stays open after a removal: its Close closes it.
    if (fromResultsWindow) {
        ASSERT_TRUE(journey::CloseResults(program)) << "the results window stays after Close";
    }
    ASSERT_TRUE(program.ClickButton("Results"));
    HWND backups = ChooseRowShowing(program, backupName);
    if (!backups)
        for (HWND lb : journey::Descendants(program.Main(), "ListBox"))
            for (const std::string& row : journey::ListBoxRows(lb)) std::printf("listed: [%s]\n", row.c_str());
    ASSERT_NE(backups, nullptr) << "the backup is not listed and chosen on the Results page";
    // Restore asks for no confirmation: its first box is a question of the restore, or its outcome,
    // and comes when the restore has got that far.
    ASSERT_TRUE(program.ClickButton("Restore"));
    const auto first = program.Box(120000);
    ASSERT_TRUE(first.has_value()) << "the restore shows nothing";
    said.push_back(first->text);
    first->Answer(answer);
    for (const auto& t : program.AnswerBoxes(answer, 5000)) said.push_back(t);
    for (const auto& t : said) std::printf("after Restore: %s\n", t.c_str());
}

// The results window closed, the backup of that name restored from the Results page, every box
// that follows answered `answer` (OK where a box has no such button): the boxes' texts.
std::vector<std::string> RestoreBackup(const Program& program, const std::string& backupName,
                                       const std::string& answer = "OK", bool fromResultsWindow = true) {
    std::vector<std::string> said;
    RestoreBackupInto(program, backupName, answer, said, fromResultsWindow);
    return said;
}

std::map<const SeededItem*, std::string> States(const SeededMachine& machine) {
    std::map<const SeededItem*, std::string> out;
    for (const SeededItem& i : machine.Items())
        if (i.place != SeededPlace::Process) out[&i] = journey::StateOf(i);
    return out;
}

const SeededItem* ItemAt(const SeededMachine& machine, const std::string& where) {
    for (const SeededItem& i : machine.Items())
        if (i.place != SeededPlace::Process && _stricmp(i.where.c_str(), where.c_str()) == 0) return &i;
    return nullptr;
}

std::set<std::string> Keys(const std::vector<journey::ListViewRow>& rows) {
    std::set<std::string> out;
    for (const auto& r : rows) out.insert(Key(r.cells[0], r.cells[1], r.cells[2]));
    return out;
}

// The scan log's total, as the log states it (-1 when it states none).
long LoggedTotal(const std::string& log) {
    const std::string head = "Total malware components found :";
    const size_t at = log.rfind(head);
    return at == std::string::npos ? -1 : std::atol(log.c_str() + at + head.size());
}

// Full scan; the results list opens with every finding; one row unticked; Quarantine with a typed
// name; Delete: every ticked item gone, the unticked one and every look-alike untouched. Then the
// backup restored from the Results page: files, registry and hosts file as before.
TEST(ScanJourney, ScanQuarantineDeleteAndRestoreTheSeededMachine) {
    SeededMachine machine;
    const auto before = States(machine);
    const std::string hostsBefore = journey::Bytes(machine.Folders().hostsFile);
    Program program;
    ASSERT_NE(program.Main(), nullptr);
    program.AnswerBoxes("Cancel");

    HWND list = nullptr;
    auto rows = FullScanRows(program, &list);
    ASSERT_FALSE(rows.empty());
    ExpectAllFound(machine, rows);
    for (const auto& r : rows) EXPECT_TRUE(r.checked) << r.cells[2];

    // Keep one planted file: its row unticked.
    int keptRow = -1;
    for (size_t i = 0; i < rows.size() && keptRow < 0; ++i)
        if (rows[i].cells[0] == "Malware File" && ItemAt(machine, rows[i].cells[2])) keptRow = static_cast<int>(i);
    ASSERT_GE(keptRow, 0);
    const SeededItem* kept = ItemAt(machine, rows[keptRow].cells[2]);
    ASSERT_TRUE(journey::ClickListViewCheck(list, keptRow));
    ASSERT_TRUE(journey::WaitUntil([&] { return !journey::ListViewRows(list, kColumns)[keptRow].checked; }, 5000));

    ASSERT_NO_FATAL_FAILURE(QuarantineAs(program, "journey-backup"));

    PressAndConfirm(program, "Delete");
    std::vector<std::string> said = program.AnswerBoxes("OK", 5000);
    for (const auto& t : said) std::printf("after Delete: %s\n", t.c_str());

    // Every ticked item the scan listed is gone; the unticked one and the look-alikes are untouched.
    const auto after = States(machine);
    EXPECT_EQ(after.at(kept), before.at(kept)) << kept->where;
    auto wasListed = [&](const SeededItem& i) {
        return std::any_of(rows.begin(), rows.end(), [&](const journey::ListViewRow& r) {
            return _stricmp(r.cells[2].c_str(), i.where.c_str()) == 0;
        });
    };
    for (const SeededItem& i : machine.Items()) {
        if (i.place == SeededPlace::Process) continue;
        // A look-alike the scan listed (the clean cookie, with all cookies on) is removed as listed.
        if (i.lookAlike && !wasListed(i)) {
            EXPECT_EQ(after.at(&i), before.at(&i)) << "look-alike touched: " << i.where << " " << i.name;
        }
    }
    for (const auto& r : rows) {
        if (r.cells[2] == rows[keptRow].cells[2]) continue;
        if (r.cells[0] == "Malware File" || r.cells[0] == "Malware Folder" || r.cells[0] == "Tracking Cookie") {
            EXPECT_EQ(GetFileAttributesA(base::ReachablePath(r.cells[2]).c_str()), INVALID_FILE_ATTRIBUTES)
                << "still there: " << r.cells[2];
        }
    }
    for (const SeededItem& i : machine.Infection())
        if (i.place == SeededPlace::HostsLine) {
            EXPECT_TRUE(journey::Absent(i)) << "hosts line still there: " << i.where;
        }

    // The Results page's backups: the one made, restored. Nothing changed since the removal but
    // what the removal did (the hosts file's bad lines taken out among it): nothing is asked.
    EXPECT_EQ(RestoreBackup(program, "journey-backup"),
              std::vector<std::string>{"The backup has been restored successfully."});

    const auto restored = States(machine);
    for (const SeededItem& i : machine.Items()) {
        if (i.place == SeededPlace::Process) continue;
        EXPECT_EQ(restored.at(&i), before.at(&i)) << "not as before: " << i.where << " " << i.name;
    }
    EXPECT_EQ(journey::Bytes(machine.Folders().hostsFile), hostsBefore);
    EXPECT_TRUE(program.Close());
}

// After a removal the user writes a Run value of the removed one's name for a program of their
// own, then a file of their own where a removed file was: a restore answered Cancel asks about
// them, keeps each, restores nothing and keeps the backup. An ordinary run (start, a full scan,
// a removal with a backup, a restore answered Cancel, close): the error log holds no line.
TEST(ScanJourney, AUsersRunValueAndFileSurviveARestoreAnsweredCancel) {
    SeededMachine machine;
    Program program;
    ASSERT_NE(program.Main(), nullptr);
    program.AnswerBoxes("Cancel");
    const auto rows = FullScanRows(program);
    ASSERT_FALSE(rows.empty());
    ExpectAllFound(machine, rows);
    ASSERT_NO_FATAL_FAILURE(QuarantineAndDelete(program, "journey-cancel"));

    // Everything the scan listed as a file is gone; the user's own file at one whose folder stayed.
    std::string userFile;
    for (const auto& r : rows)
        if (r.cells[0] == "Malware File" && userFile.empty() &&
            GetFileAttributesA(r.cells[2].substr(0, r.cells[2].rfind('\\')).c_str()) != INVALID_FILE_ATTRIBUTES &&
            r.cells[2].size() < MAX_PATH)
            userFile = r.cells[2];
    ASSERT_FALSE(userFile.empty()) << "a removed file whose folder stayed";
    const char* run = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";
    const std::string mine = "\"C:\\Program Files\\My Bargains\\bargains.exe\" /tray";
    auto runValue = [&] {
        char text[512] = {};
        DWORD size = sizeof text;
        return RegGetValueA(HKEY_LOCAL_MACHINE, run, "bargains", RRF_RT_REG_SZ, nullptr, text, &size) == ERROR_SUCCESS
                   ? std::string(text)
                   : std::string("(none)");
    };
    // The removal has ended when what it removes is gone, as the user sees it.
    ASSERT_TRUE(journey::WaitUntil(
        [&] { return runValue() == "(none)" && GetFileAttributesA(userFile.c_str()) == INVALID_FILE_ATTRIBUTES; },
        60000))
        << "the Run value and the file are removed";
    {
        base::RegKey key;
        ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, run, 0, KEY_SET_VALUE, key.put()), ERROR_SUCCESS);
        ASSERT_EQ(RegSetValueExA(key.get(), "bargains", 0, REG_SZ, (const BYTE*)mine.c_str(), (DWORD)mine.size() + 1),
                  ERROR_SUCCESS);
    }
    auto expectCalledOff = [&](const std::vector<std::string>& said, const std::string& named) {
        ASSERT_EQ(said.size(), 2u);
        EXPECT_NE(said[0].find(named), std::string::npos) << said[0];
        EXPECT_NE(said[0].find("Cancel restores nothing."), std::string::npos) << said[0];
        EXPECT_NE(said[1].find("The backup could not be restored."), std::string::npos) << said[1];
        EXPECT_NE(said[1].find("Nothing was changed."), std::string::npos) << said[1];
    };

    // The user's Run value alone: asked about, kept.
    expectCalledOff(RestoreBackup(program, "journey-cancel", "Cancel"), "bargains");
    EXPECT_EQ(runValue(), mine);
    EXPECT_EQ(GetFileAttributesA(userFile.c_str()), INVALID_FILE_ATTRIBUTES) << "nothing restored";

    // And the user's file: each kept.
    base::WriteText(userFile, "the user's own file");
    const std::vector<std::string> said = RestoreBackup(program, "journey-cancel", "Cancel", false);
    ASSERT_FALSE(said.empty());
    expectCalledOff(said, said[0].find("bargains") != std::string::npos ? "bargains" : userFile);
    EXPECT_EQ(runValue(), mine);
    EXPECT_EQ(journey::Bytes(userFile), "the user's own file");
    EXPECT_NE(ListBoxShowing(program, "journey-cancel", 10000), nullptr) << "the backup is kept";
    EXPECT_TRUE(program.Close());
    const std::string errorLog = program.File("logs\\errorlog.txt");
    EXPECT_EQ(base::FileExists(errorLog) ? base::ReadWhole(errorLog) : std::string(), "");
}

// A folder where the results file belongs: the scan ends, and a box names the file that could not
// take its results.
TEST(ScanJourney, AResultsFileThatCannotBeWrittenIsToldOnTheScreen) {
    SeededMachine machine;
    Program program;
    ASSERT_NE(program.Main(), nullptr);
    program.AnswerBoxes("Cancel");
    const std::string file = program.File("rslt.qvl");
    ASSERT_TRUE(CreateDirectoryA(file.c_str(), nullptr));
    ASSERT_TRUE(journey::ChooseScan(program, "Full Scan"));
    std::vector<std::string> boxes;
    EXPECT_TRUE(journey::WaitForScanEnd(program, &boxes)) << "the scan did not end";
    const std::string says = "The results could not be saved to " + file;
    auto told = [&] {
        return std::any_of(boxes.begin(), boxes.end(),
                           [&](const std::string& b) { return b.find(says) != std::string::npos; });
    };
    // The box comes once the scan has ended; Continue may show first.
    if (!told())
        if (auto box = program.Box(20000)) {
            boxes.push_back(box->text);
            box->Press("OK");
        }
    std::string shown;
    for (const std::string& b : boxes) shown += "[" + b + "] ";
    EXPECT_TRUE(told()) << "boxes: " << shown;
    RemoveDirectoryA(file.c_str());
    EXPECT_TRUE(program.Close());
}

// Two scans in a row with a finding removed by hand between them: the second lists, counts and
// logs only what is there.
TEST(ScanJourney, TwoScansInARowListOnlyWhatIsThere) {
    SeededMachine machine;
    Program program;
    ASSERT_NE(program.Main(), nullptr);
    program.AnswerBoxes("Cancel");

    const auto first = FullScanRows(program);
    ASSERT_FALSE(first.empty());
    const std::string firstLog = journey::Bytes(journey::NewestScanLog());
    EXPECT_EQ(LoggedTotal(firstLog), static_cast<long>(first.size()));
    ASSERT_TRUE(journey::CloseResults(program)) << "the results window stays after Close";

    // Someone deletes a listed Run value by hand.
    const char* kValue = "CWS Helper";
    const auto listed = Keys(first);
    const auto removed = std::find_if(first.begin(), first.end(), [&](const journey::ListViewRow& r) {
        return r.cells[0] == "Malware RegValue" && r.cells[2] == kValue;
    });
    ASSERT_NE(removed, first.end()) << "the scan did not list " << kValue;
    HKEY run = nullptr;
    ASSERT_EQ(
        RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Microsoft\\Windows\\CurrentVersion\\Run", 0, KEY_SET_VALUE, &run),
        ERROR_SUCCESS);
    ASSERT_EQ(RegDeleteValueA(run, kValue), ERROR_SUCCESS);
    RegCloseKey(run);
    program.AnswerBoxes("OK", 1500);

    const auto second = FullScanRows(program);
    const std::string secondLog = journey::Bytes(journey::NewestScanLog());
    std::set<std::string> expected = listed;
    expected.erase(Key(removed->cells[0], removed->cells[1], removed->cells[2]));
    EXPECT_EQ(Keys(second), expected);
    EXPECT_EQ(second.size(), first.size() - 1);
    EXPECT_EQ(LoggedTotal(secondLog), static_cast<long>(second.size()));
    EXPECT_NE(secondLog, firstLog) << "the second scan wrote no log of its own";
    // The program keeps one log for the session: each scan adds its own part.
    const std::string secondPart =
        secondLog.compare(0, firstLog.size(), firstLog) == 0 ? secondLog.substr(firstLog.size()) : secondLog;
    EXPECT_EQ(LoggedTotal(secondPart), static_cast<long>(second.size()));
    EXPECT_EQ(secondPart.find(kValue), std::string::npos) << "the second scan's log names the deleted value";
    ASSERT_TRUE(journey::CloseResults(program)) << "the results window stays after Close";
    EXPECT_TRUE(program.Close());
}

// Every page button a person could click, clicked while the scan runs: nothing opens over the
// scan, and its findings are whole. False, having checked nothing, when the scan had ended before
// the last click was made.
bool ClickPageButtonsDuringTheScan(const SeededMachine& machine, Program& program) {
    if (program.FindButton("Continue", 0) != nullptr) return false;
    const DWORD scanStarted = GetTickCount();
    const std::vector<HWND> during = journey::TopWindows(program.Pid());
    // Every page button a person could click, then the strip's labels, one after the other while
    // the scan runs; the program takes the clicks between its steps, in the order they were made.
    // The captions are read without a message: the program answers messages late while it scans.
    int clicked = 0;
    std::string lastOnStrip;
    auto clickAll = [&](const char* cls, const std::vector<const char*>& captions, bool (*click)(HWND)) {
        for (const char* caption : captions)
            for (HWND w : journey::Descendants(program.Main(), cls)) {
                char text[64] = {};
                GetWindowTextA(w, text, sizeof text);
                if (caption != std::string(text) || !IsWindowVisible(w) || !click(w)) continue;
                ++clicked;
                if (std::string(cls) == "Static") lastOnStrip = caption;
            }
    };
    clickAll("Button",
             {"Home", "Results", "Remove List", "System Guards", "Alerts", "Options", "Live Update", "About",
              "Scan Now", "Backup", "Keep List", "Full Scan", "Quick Scan", "Custom Scan"},
             journey::Click);
    clickAll(
        "Static",
        {"Scan Now", "Remove List", "Results", "Backup", "Keep List", "System Guards", "Options", "Alerts", "About"},
        journey::ClickLabel);
    std::printf("page buttons a person could click during the scan: %d\n", clicked);
    // What a click did once the scan had ended would say nothing of the scan: the strip's last
    // click, refused, is told as refused by the running scan once the program took every click.
    // (While the scan runs the main window takes no clicks at all.)
    if (clicked > 0) {
        const std::string refused = "A scan is running: " + lastOnStrip + " did not start";
        journey::WaitUntil(
            [&] { return !program.ShownTextStarting(refused).empty() || program.FindButton("Continue", 0) != nullptr; },
            lastOnStrip.empty() ? 0 : 60000);
        if (lastOnStrip.empty() || program.ShownTextStarting(refused).empty()) return false;
    } else if (program.FindButton("Continue", 0) != nullptr) {
        return false;
    }
    std::vector<std::string> boxes;
    EXPECT_TRUE(journey::WaitForScanEnd(program, &boxes));
    std::printf("the scan ended %lu ms after it was seen to start\n", GetTickCount() - scanStarted);
    // Nothing opened by the clicks, which the program took while it scanned.
    for (HWND w : journey::TopWindows(program.Pid()))
        EXPECT_NE(std::find(during.begin(), during.end(), w), during.end())
            << "a page button opened \"" << journey::TextOf(w) << "\" over the scan";
    EXPECT_EQ(boxes, std::vector<std::string>{});
    EXPECT_TRUE(program.ClickButton("Continue"));
    HWND list = journey::ResultsList(program);
    EXPECT_NE(list, nullptr);
    if (list) ExpectAllFound(machine, journey::ListViewRows(list, kColumns));
    EXPECT_TRUE(journey::CloseResults(program)) << "the results window stays after Close";
    EXPECT_TRUE(program.Close());
    return true;
}

TEST(ScanJourney, PageButtonsDuringAScanOpenNothingAndTheFindingsStayWhole) {
    SeededMachine machine;
    // The clicks must all come while the scan runs. How long a scan of the padding takes against
    // how long the clicks take depends on the machine and its load: a scan that ended first says
    // nothing, and the next attempt gives the scan four times as much to read.
    for (int keys = 4000; keys <= 64000; keys *= 4) {
        std::printf("padding the registry with %d class keys\n", keys);
        const PaddedClasses padding(keys, 6);
        Program program;
        ASSERT_NE(program.Main(), nullptr);
        program.AnswerBoxes("Cancel");
        ASSERT_TRUE(journey::ChooseScan(program, "Full Scan")) << "no scan running";
        if (ClickPageButtonsDuringTheScan(machine, program)) return;
        ASSERT_FALSE(HasFailure());
        // What the late clicks opened ends with this program.
        std::printf("the scan ended before the clicks were made\n");
    }
    FAIL() << "every scan ended before the clicks were made";
}

// Every row of the results list but one unticked, then Keep, confirmed.
void KeepOnly(const Program& program, HWND list, const std::vector<journey::ListViewRow>& rows, int kept) {
    for (int i = 0; i < static_cast<int>(rows.size()); ++i)
        if (i != kept) {
            ASSERT_TRUE(journey::ClickListViewCheck(list, i)) << i;
            journey::WaitUntil([&] { return !journey::ListViewRows(list, kColumns)[i].checked; }, 3000);
        }
    ASSERT_TRUE(journey::WaitUntil(
        [&] {
            const auto now = journey::ListViewRows(list, kColumns);
            return std::count_if(now.begin(), now.end(), [](const journey::ListViewRow& r) { return r.checked; }) == 1;
        },
        10000));
    PressAndConfirm(program, "Keep");
    program.AnswerBoxes("OK", 2000);
}

// The folder menu's "Scan with Corvane" chosen for a folder: the installed program's cm.dll,
// registered, invoked on the shell's selection; InvokeCommand's answer. Wine's shell selects no
// folder past MAX_PATH whole: it parses none by its long name, and into the selection of one parsed
// by its short name it puts the long path cut at MAX_PATH, a folder that is not there (cm.dll
// refuses it). Such a folder is reached from the deepest folder above it that the shell selects.
HRESULT ScanFromTheFolderMenu(const Program& program, const std::wstring& folder) {
    std::wstring chosen = folder;
    int levels = 0;
    for (; chosen.size() >= MAX_PATH; ++levels) chosen.erase(chosen.find_last_of(L'\\'));
    std::printf("the folder menu is chosen on the folder %d levels above, of %zu characters\n", levels, chosen.size());
    const programtest::FolderMenu menu(program.Folder());
    if (!menu.Registered()) {
        ADD_FAILURE() << menu.Error();
        return E_UNEXPECTED;
    }
    return menu.ScanWith(std::vector<std::wstring>{chosen});
}

// The folder menu's scan of a folder, waited for to its end, Continue pressed: the rows of its
// results list.
::testing::AssertionResult FolderMenuScanRows(Program& program, const std::wstring& folder,
                                              std::vector<journey::ListViewRow>& rows) {
    if (const HRESULT hr = ScanFromTheFolderMenu(program, folder); hr != S_OK)
        return ::testing::AssertionFailure() << "the folder menu's scan failed: " << hr;
    if (!journey::ScanWindowShown(program) &&
        !journey::WaitUntil([&] { return journey::ScanWindowShown(program); }, 20000))
        return ::testing::AssertionFailure() << "the folder scan did not start";
    if (!journey::WaitForScanEnd(program)) return ::testing::AssertionFailure() << "the folder scan did not end";
    if (!program.ClickButton("Continue")) return ::testing::AssertionFailure() << "no Continue after the folder scan";
    HWND list = journey::ResultsList(program);
    if (!list) return ::testing::AssertionFailure() << "no results list after the folder scan";
    rows = journey::ListViewRows(list, kColumns);
    return ::testing::AssertionSuccess();
}

// A file kept from a full scan, at the end of a folder chain of ~400 characters: the folder menu's
// scan of a folder above it, walking on past MAX_PATH, names it as the full scan did, so it is on
// the keep list and not listed; the file beside it is listed by the same name as the full scan's.
TEST(ScanJourney, AFileKeptFromAFullScanIsNotListedByTheFolderMenusScanOfAFolderAboveIt) {
    SeededMachine machine;
    Program program;
    ASSERT_NE(program.Main(), nullptr);
    program.AnswerBoxes("Cancel");

    HWND list = nullptr;
    const auto rows = FullScanRows(program, &list);
    const int kept = FileRow(rows, machine.DeepFile());
    ASSERT_GE(kept, 0) << "the full scan does not list " << machine.DeepFile();
    EXPECT_TRUE(Keys(rows).count(Key("Malware File", "Backdoor.Sdbot", machine.DeepCompanion())));
    KeepOnly(program, list, rows, kept);
    ASSERT_TRUE(journey::CloseResults(program)) << "the results window stays after Close";

    std::vector<journey::ListViewRow> folderRows;
    ASSERT_TRUE(FolderMenuScanRows(program, machine.DeepFolder(), folderRows));
    for (const auto& r : folderRows) {
        const std::string& item = r.cells[2];
        EXPECT_FALSE(item.size() >= 13 && _stricmp(item.c_str() + item.size() - 13, "\\plindrox.exe") == 0)
            << "the kept file is listed" << (r.checked ? ", ticked" : "") << ": " << item;
    }
    // The file beside it by the full scan's name (the definitions' direct paths are listed too).
    EXPECT_EQ(Keys(folderRows).count(Key("Malware File", "Backdoor.Sdbot", machine.DeepCompanion())), 1u);
    ASSERT_TRUE(journey::CloseResults(program)) << "the results window stays after Close";
    EXPECT_TRUE(program.Close());
}

// One finding kept: the next scan does not list it; taken off the keep list: the next scan lists it.
TEST(ScanJourney, AKeptFindingIsLeftOutUntilItLeavesTheKeepList) {
    SeededMachine machine;
    Program program;
    ASSERT_NE(program.Main(), nullptr);
    program.AnswerBoxes("Cancel");

    HWND list = nullptr;
    const auto rows = FullScanRows(program, &list);
    ASSERT_FALSE(rows.empty());
    // Keep a planted file: every other row unticked, Keep.
    int kept = -1;
    for (size_t i = 0; i < rows.size() && kept < 0; ++i)
        if (rows[i].cells[0] == "Malware File" && ItemAt(machine, rows[i].cells[2])) kept = static_cast<int>(i);
    ASSERT_GE(kept, 0);
    const std::string keptKey = Key(rows[kept].cells[0], rows[kept].cells[1], rows[kept].cells[2]);
    KeepOnly(program, list, rows, kept);
    ASSERT_TRUE(journey::CloseResults(program)) << "the results window stays after Close";

    const auto second = FullScanRows(program);
    EXPECT_EQ(Keys(second).count(keptKey), 0u) << "the kept finding is listed again";
    EXPECT_EQ(second.size(), rows.size() - 1);
    ASSERT_TRUE(journey::CloseResults(program)) << "the results window stays after Close";

    // The Results page's keep list: the kept item, taken off.
    ASSERT_TRUE(program.ClickButton("Results"));
    const std::string item = rows[kept].cells[2];
    HWND keepList = ChooseRowShowing(program, item);
    ASSERT_NE(keepList, nullptr) << "the kept finding is not on the keep list, chosen";
    ASSERT_TRUE(program.ClickButton("Remove"));
    program.AnswerBoxes("OK", 2000);
    EXPECT_TRUE(journey::WaitUntil([&] { return journey::ListBoxRowHolding(keepList, item) < 0; }, 5000))
        << "still on the keep list";

    const auto third = FullScanRows(program);
    EXPECT_EQ(Keys(third), Keys(rows));
    ASSERT_TRUE(journey::CloseResults(program)) << "the results window stays after Close";
    EXPECT_TRUE(program.Close());
}

// A file kept from a full scan inside the found folder gator: the next full scan lists the folder,
// ticked, and not the file; Quarantine and Delete remove everything else in the folder, the kept
// file stays with the folders on the way to it, and the warning names it and says why.
TEST(ScanJourney, AKeptFileInsideAFoundFolderOutlivesTheFoldersRemoval) {
    SeededMachine machine;
    const std::string gator = machine.Folders().programFiles + "\\gator";
    const std::string prefs = gator + "\\Data\\prefs.dat";
    const SeededItem* keptItem = ItemAt(machine, prefs);
    ASSERT_NE(keptItem, nullptr) << prefs;
    const std::string keptBefore = journey::StateOf(*keptItem);
    Program program;
    ASSERT_NE(program.Main(), nullptr);
    program.AnswerBoxes("Cancel");

    HWND list = nullptr;
    const auto rows = FullScanRows(program, &list);
    const int kept = FileRow(rows, prefs);
    ASSERT_GE(kept, 0) << "the full scan does not list " << prefs;
    KeepOnly(program, list, rows, kept);
    ASSERT_TRUE(journey::CloseResults(program)) << "the results window stays after Close";

    const auto second = FullScanRows(program, &list);
    bool folderTicked = false;
    for (const auto& r : second) {
        EXPECT_NE(_stricmp(r.cells[2].c_str(), prefs.c_str()), 0) << "the kept file is listed";
        if (r.cells[0] == "Malware Folder" && _stricmp(r.cells[2].c_str(), gator.c_str()) == 0)
            folderTicked = r.checked;
    }
    ASSERT_TRUE(folderTicked) << "the folder that holds the kept file is not listed, ticked";

    ASSERT_NO_FATAL_FAILURE(QuarantineAs(program, "journey-kept"));
    PressAndConfirm(program, "Delete");
    const std::vector<std::string> said = program.AnswerBoxes("OK", 5000);
    bool told = false;
    for (const auto& t : said) {
        std::printf("after Delete: %s\n", t.c_str());
        told |= t.find("on the Keep List and stayed") != std::string::npos && t.find(prefs) != std::string::npos;
    }
    EXPECT_TRUE(told) << "no warning names the kept file and why it stayed";

    EXPECT_EQ(journey::StateOf(*keptItem), keptBefore) << "the kept file is not as it was";
    EXPECT_EQ(GetFileAttributesA((gator + "\\gator.exe").c_str()), INVALID_FILE_ATTRIBUTES)
        << "the folder's other entries stay";
    ASSERT_TRUE(journey::CloseResults(program)) << "the results window stays after Close";
    EXPECT_TRUE(program.Close());
}

// A finding kept from the results window while the Results page had been open before: the page
// shows it at its next opening, and the page's Remove of an older row leaves it kept, in the
// stored keep list as the program reads it and in the next scan, which does not list it.
TEST(ScanJourney, AKeepFromTheResultsWindowOutlivesTheResultsPagesRemoveOfAnotherRow) {
    SeededMachine machine;
    modEncryption::LoadEncryption();  // the keep list is read as the program reads it
    Program program;
    ASSERT_NE(program.Main(), nullptr);
    program.AnswerBoxes("Cancel");

    HWND list = nullptr;
    const auto rows = FullScanRows(program, &list);
    std::vector<int> files;
    for (size_t i = 0; i < rows.size(); ++i)
        if (rows[i].cells[0] == "Malware File" && ItemAt(machine, rows[i].cells[2]))
            files.push_back(static_cast<int>(i));
    ASSERT_GE(files.size(), 2u);
    const journey::ListViewRow older = rows[files[0]], newer = rows[files[1]];
    KeepOnly(program, list, rows, files[0]);
    ASSERT_TRUE(journey::CloseResults(program)) << "the results window stays after Close";
    ASSERT_TRUE(program.ClickButton("Results"));
    ASSERT_NE(ListBoxShowing(program, older.cells[2], 10000), nullptr) << "the kept finding is not on the Results page";

    // The next scan's results window keeps the second one.
    const auto again = FullScanRows(program, &list);
    const auto at = std::find_if(again.begin(), again.end(),
                                 [&](const journey::ListViewRow& r) { return r.cells[2] == newer.cells[2]; });
    ASSERT_NE(at, again.end());
    KeepOnly(program, list, again, static_cast<int>(at - again.begin()));
    ASSERT_TRUE(journey::CloseResults(program)) << "the results window stays after Close";

    ASSERT_TRUE(program.ClickButton("Results"));
    HWND keepList = ListBoxShowing(program, newer.cells[2], 10000);
    EXPECT_NE(keepList, nullptr) << "the Results page's keep list lacks the finding kept since it last opened";
    if (!keepList) keepList = ListBoxShowing(program, older.cells[2], 10000);
    ASSERT_NE(keepList, nullptr) << "no keep list on the Results page";
    keepList = ChooseRowShowing(program, older.cells[2]);
    ASSERT_NE(keepList, nullptr) << "the kept finding is not chosen on the keep list";
    ASSERT_TRUE(program.ClickButton("Remove"));
    EXPECT_TRUE(journey::WaitUntil([&] { return journey::ListBoxRowHolding(keepList, older.cells[2]) < 0; }, 5000))
        << "the row removed is still on the keep list";

    std::vector<std::string> kept;
    for (const results::IgnoreRecord& r : results::ReadKeepList(program.File(results::kIgnoreListFile)))
        kept.push_back(Key(r.kind, r.spyName, r.item));
    EXPECT_EQ(kept, std::vector<std::string>{Key(newer.cells[0], newer.cells[1], newer.cells[2])});

    const auto third = FullScanRows(program);
    EXPECT_EQ(Keys(third).count(Key(newer.cells[0], newer.cells[1], newer.cells[2])), 0u)
        << "the finding kept is listed again";
    EXPECT_EQ(Keys(third).count(Key(older.cells[0], older.cells[1], older.cells[2])), 1u);
    ASSERT_TRUE(journey::CloseResults(program)) << "the results window stays after Close";
    EXPECT_TRUE(program.Close());
    modEncryption::ReleaseEncryption();
}

// Names as the disk and the registry hold them - Russian, Japanese, Czech, a character beyond 16
// bits, a combining accent, Cyrillic and ASCII names past MAX_PATH, a class key named in Russian -
// read in the results list and the scan log exactly as written; one kept, and the keep list names it
// so; the rest removed with a backup and restored.
TEST(ScanJourney, NamesReadAsWrittenThroughScanKeepRemovalAndRestore) {
    SeededMachine machine;
    const auto before = States(machine);
    Program program;
    ASSERT_NE(program.Main(), nullptr);
    program.AnswerBoxes("Cancel");

    HWND list = nullptr;
    const auto rows = FullScanRows(program, &list);
    ASSERT_FALSE(rows.empty());
    ExpectAllFound(machine, rows);
    const std::string log = journey::Bytes(journey::NewestScanLog());
    const std::string kept =
        "\\\xd1\x83\xd1\x80\xd0\xbe\xd0\xb2\xd0\xb5\xd0\xbd\xd1\x8c-06-"
        "\xd0\xbf\xd0\xb0\xd0\xbf\xd0\xba\xd0\xb0-\xd1\x81-"
        "\xd0\xb4\xd0\xbb\xd0\xb8\xd0\xbd\xd0\xbd\xd1\x8b\xd0\xbc-"
        "\xd0\xb8\xd0\xbc\xd0\xb5\xd0\xbd\xd0\xb5\xd0\xbc\\sdbot.exe";  // уровень-06-папка-с-длинным-именем
    const std::vector<std::string> written = {
        "\\\xd0\x9f\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82\\gator\\\xd0\xb4\xd0\xb0\xd0\xbd\xd0\xbd"
        "\xd1\x8b\xd0\xb5.txt",  // Привет\gator\данные.txt
        "\\\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e\\gator\\\xe3\x82\xb5\xe3\x83\x96",  // 日本語\gator\サブ
        "\\Zden\xc4\x9bk\\sdbot.exe",                                               // Zdeněk
        "\\\xf0\x9d\x84\x9e clef\\sdbot.exe",                                       // U+1D11E
        "\\Cafe\xcc\x81\\sdbot.exe",                                                // e and a combining acute
        kept,
        "\\A folder with a long name on a path past MAX_PATH 5\\sdbot.exe",
        "CLSID\\{E2E2-\xd0\x9a\xd0\xbb\xd1\x8e\xd1\x87}"};  // Ключ
    auto rowOf = [&](const std::vector<journey::ListViewRow>& in, const std::string& name) {
        for (size_t i = 0; i < in.size(); ++i)
            if (in[i].cells[2].find(name) != std::string::npos) return static_cast<int>(i);
        return -1;
    };
    for (const std::string& name : written) {
        EXPECT_GE(rowOf(rows, name), 0) << "not listed as written: " << name;
        EXPECT_NE(log.find(name), std::string::npos) << "not logged as written: " << name;
    }
    for (const auto& r : rows) {
        if (r.cells[0] == "Malware File" || r.cells[0] == "Malware Folder") {
            EXPECT_EQ(r.cells[2].find('~'), std::string::npos) << "named by a short name: " << r.cells[2];
        }
    }

    // Keep the file below Cyrillic folders past MAX_PATH; the next scan leaves it out by that name.
    const int keptRow = rowOf(rows, kept);
    ASSERT_GE(keptRow, 0);
    const std::string keptItem = rows[keptRow].cells[2];
    const SeededItem* keptSeed = ItemAt(machine, keptItem);
    ASSERT_NE(keptSeed, nullptr) << keptItem;
    KeepOnly(program, list, rows, keptRow);
    ASSERT_TRUE(journey::CloseResults(program)) << "the results window stays after Close";
    const auto second = FullScanRows(program);
    EXPECT_EQ(rowOf(second, kept), -1) << "the kept finding is listed again";
    EXPECT_EQ(second.size(), rows.size() - 1);

    // The rest backed up and removed: every file, folder and key the list named is gone.
    QuarantineAndDelete(program, "journey-names");
    const auto after = States(machine);
    EXPECT_EQ(after.at(keptSeed), before.at(keptSeed)) << keptItem;
    for (const std::string& name : written) {
        if (name == kept) continue;
        const journey::ListViewRow& r = rows[rowOf(rows, name)];
        if (r.cells[0] == "Malware RegKey") {
            base::RegKey key;
            EXPECT_NE(RegOpenKeyExA(HKEY_CLASSES_ROOT, r.cells[2].c_str(), 0, KEY_READ, key.put()), ERROR_SUCCESS)
                << "still there: " << r.cells[2];
        } else {
            EXPECT_EQ(GetFileAttributesW((L"\\\\?\\" + base::WidePath(r.cells[2])).c_str()), INVALID_FILE_ATTRIBUTES)
                << "still there: " << r.cells[2];
        }
    }

    // Restored as it was, under every name; the keep list names the kept file as written.
    RestoreBackup(program, "journey-names");
    const auto restored = States(machine);
    for (const SeededItem& i : machine.Items()) {
        if (i.place == SeededPlace::Process) continue;
        EXPECT_EQ(restored.at(&i), before.at(&i)) << "not as before: " << i.where << " " << i.name;
    }
    EXPECT_NE(ListBoxShowing(program, keptItem, 10000), nullptr) << "the keep list does not name " << keptItem;
    EXPECT_TRUE(program.Close());
}

// A file made by its exact name through the long-path form, which keeps a closing blank or dot.
bool PlantExact(const std::wstring& path, const std::string& bytes) {
    base::FileHandle h(CreateFileW((L"\\\\?\\" + path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                   FILE_ATTRIBUTE_NORMAL, nullptr));
    DWORD wrote = 0;
    return h && WriteFile(h.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &wrote, nullptr) &&
           wrote == bytes.size();
}

// The bytes of the seeded machine's sdbot.exe at an ASCII path: a program the definitions name.
std::string SpyBytes(const SeededMachine& machine) {
    for (const SeededItem& i : machine.Items())
        if (i.place == SeededPlace::File && i.where.size() > 10 &&
            i.where.substr(i.where.size() - 10) == "\\sdbot.exe" &&
            std::all_of(i.where.begin(), i.where.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
            if (std::string bytes = journey::Bytes(i.where); !bytes.empty()) return bytes;
    return {};
}

// Folders made (each after the folder it is in) and files planted by their exact names, which the
// usual calls of the machine's clean-up cannot take: taken away again through the long-path form.
struct PlantedExactly {
    std::vector<std::wstring> files, folders;
    PlantedExactly(std::vector<std::wstring> f, std::vector<std::wstring> d)
        : files(std::move(f)), folders(std::move(d)) {
        for (const std::wstring& folder : folders) CreateDirectoryW((L"\\\\?\\" + folder).c_str(), nullptr);
    }
    ~PlantedExactly() {
        for (const std::wstring& f : files) DeleteFileW((L"\\\\?\\" + f).c_str());
        for (auto f = folders.rbegin(); f != folders.rend(); ++f) RemoveDirectoryW((L"\\\\?\\" + *f).c_str());
    }
};

// The bytes of a file by its exact name; nullopt when it is not there.
std::optional<std::string> ExactBytes(const std::wstring& path) {
    base::FileHandle h(
        CreateFileW((L"\\\\?\\" + path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
    if (!h) return std::nullopt;
    std::string out;
    char chunk[4096];
    DWORD got = 0;
    while (ReadFile(h.get(), chunk, sizeof chunk, &got, nullptr) && got > 0) out.append(chunk, got);
    return out;
}

// Names that end in a blank, which spyware takes because the usual calls cannot open them: a
// folder "trail " holding sdbot.exe beside the user's own "trail", and a found folder gator
// holding "notes.txt" and "notes.txt  ". The full scan lists them as they are; Quarantine and
// Delete take exactly them and leave the user's namesake; the restore puts each back as it was.
TEST(ScanJourney, NamesEndingInABlankAreRemovedAndRestoredAndTheirNamesakesStay) {
    SeededMachine machine;
    const std::string spyBytes = SpyBytes(machine);
    ASSERT_FALSE(spyBytes.empty()) << "the seeded machine plants no sdbot.exe";
    const std::wstring scanme = L"C:\\scanme";
    const std::wstring spy = scanme + L"\\trail \\sdbot.exe", own = scanme + L"\\trail\\own.txt",
                       notes = scanme + L"\\gator\\notes.txt", notesBlank = scanme + L"\\gator\\notes.txt  ";
    const std::vector<std::wstring> folders = {scanme + L"\\trail ", scanme + L"\\trail", scanme + L"\\gator"};
    const PlantedExactly planted{{spy, own, notes, notesBlank}, folders};
    ASSERT_TRUE(PlantExact(spy, spyBytes));
    ASSERT_TRUE(PlantExact(own, "the user's own"));
    ASSERT_TRUE(PlantExact(notes, "plain"));
    ASSERT_TRUE(PlantExact(notesBlank, "blank"));

    Program program;
    ASSERT_NE(program.Main(), nullptr);
    program.AnswerBoxes("Cancel");
    const auto rows = FullScanRows(program);
    auto listed = [&](const std::string& where) {
        return std::any_of(rows.begin(), rows.end(),
                           [&](const journey::ListViewRow& r) { return r.cells[2] == where; });
    };
    EXPECT_TRUE(listed("C:\\scanme\\trail \\sdbot.exe")) << "the file in \"trail \" is not listed as it is";
    EXPECT_TRUE(listed("C:\\scanme\\gator")) << "the folder gator is not listed";

    QuarantineAndDelete(program, "journey-blanks");
    EXPECT_FALSE(ExactBytes(spy).has_value()) << "the file in \"trail \" is still there";
    EXPECT_FALSE(ExactBytes(notesBlank).has_value()) << "\"notes.txt  \" is still there";
    EXPECT_EQ(GetFileAttributesW((L"\\\\?\\" + scanme + L"\\gator").c_str()), INVALID_FILE_ATTRIBUTES)
        << "the folder gator is still there";
    EXPECT_EQ(ExactBytes(own).value_or("(missing)"), "the user's own") << "the namesake folder was touched";

    EXPECT_EQ(RestoreBackup(program, "journey-blanks"),
              std::vector<std::string>{"The backup has been restored successfully."});
    EXPECT_EQ(ExactBytes(spy).value_or("(missing)"), spyBytes) << "the file in \"trail \" is not back as it was";
    EXPECT_EQ(ExactBytes(notes).value_or("(missing)"), "plain");
    EXPECT_EQ(ExactBytes(notesBlank).value_or("(missing)"), "blank");
    EXPECT_EQ(ExactBytes(own).value_or("(missing)"), "the user's own");
    EXPECT_TRUE(program.Close());
}

// A folder whose name ends in a dot, which the usual calls take for the folder of the name without
// it: "dot." holding sdbot.exe beside the user's own "dot". The full scan lists the file in "dot."
// as it is; Quarantine and Delete take it and leave the user's folder; the restore puts it back
// beside it; the folder menu's scan of "dot." walks "dot." and lists that file again.
TEST(ScanJourney, AFolderEndingInADotIsScannedRemovedAndRestoredAndItsNamesakeStays) {
    SeededMachine machine;
    const std::string spyBytes = SpyBytes(machine);
    ASSERT_FALSE(spyBytes.empty()) << "the seeded machine plants no sdbot.exe";
    const std::wstring scanme = L"C:\\scanme";
    const std::wstring spy = scanme + L"\\dot.\\sdbot.exe", own = scanme + L"\\dot\\own.txt";
    const std::vector<std::wstring> folders = {scanme + L"\\dot.", scanme + L"\\dot"};
    const PlantedExactly planted{{spy, own}, folders};
    ASSERT_TRUE(PlantExact(spy, spyBytes));
    ASSERT_TRUE(PlantExact(own, "the user's own"));

    Program program;
    ASSERT_NE(program.Main(), nullptr);
    program.AnswerBoxes("Cancel");
    const auto rows = FullScanRows(program);
    auto listedIn = [](const std::vector<journey::ListViewRow>& in, const std::string& where) {
        return std::count_if(in.begin(), in.end(), [&](const journey::ListViewRow& r) { return r.cells[2] == where; });
    };
    EXPECT_EQ(listedIn(rows, "C:\\scanme\\dot.\\sdbot.exe"), 1) << "the file in \"dot.\" is not listed once";
    EXPECT_EQ(listedIn(rows, "C:\\scanme\\dot\\own.txt"), 0);

    QuarantineAndDelete(program, "journey-dots");
    EXPECT_FALSE(ExactBytes(spy).has_value()) << "the file in \"dot.\" is still there";
    EXPECT_EQ(ExactBytes(own).value_or("(missing)"), "the user's own") << "the namesake folder was touched";

    EXPECT_EQ(RestoreBackup(program, "journey-dots"),
              std::vector<std::string>{"The backup has been restored successfully."});
    EXPECT_EQ(ExactBytes(spy).value_or("(missing)"), spyBytes) << "the file in \"dot.\" is not back as it was";
    EXPECT_EQ(ExactBytes(own).value_or("(missing)"), "the user's own");
    EXPECT_FALSE(ExactBytes(scanme + L"\\dot\\sdbot.exe").has_value()) << "restored into the namesake";

    std::vector<journey::ListViewRow> folderRows;
    ASSERT_TRUE(FolderMenuScanRows(program, scanme + L"\\dot.", folderRows));
    EXPECT_EQ(listedIn(folderRows, "C:\\scanme\\dot.\\sdbot.exe"), 1) << "the folder scan of \"dot.\" walks another";
    ASSERT_TRUE(journey::CloseResults(program)) << "the results window stays after Close";
    EXPECT_TRUE(program.Close());
}

// Inside a folder whose name ends in a dot, what the scan finds is named and read as itself, never
// as its namesake without the dot: the definitions' folder "dot.\\Gator" is listed under its own
// path with its file, and the scan log reads the size and date of the file found in "dot." (the
// full scan and the folder menu's scan alike) with no "File not found" in the error log.
TEST(ScanJourney, WhatIsFoundInAFolderEndingInADotIsNamedAndLoggedAsItself) {
    SeededMachine machine;
    const std::string spyBytes = SpyBytes(machine);
    ASSERT_FALSE(spyBytes.empty()) << "the seeded machine plants no sdbot.exe";
    const std::wstring scanme = L"C:\\scanme";
    const std::wstring spy = scanme + L"\\dot.\\sdbot.exe", inGator = scanme + L"\\dot.\\Gator\\notes.txt",
                       own = scanme + L"\\dot\\own.txt";
    const PlantedExactly planted{{spy, inGator, own},
                                 {scanme + L"\\dot.", scanme + L"\\dot.\\Gator", scanme + L"\\dot"}};
    ASSERT_TRUE(PlantExact(spy, spyBytes));
    ASSERT_TRUE(PlantExact(inGator, "the spyware's notes"));
    ASSERT_TRUE(PlantExact(own, "the user's own"));

    Program program;
    ASSERT_NE(program.Main(), nullptr);
    program.AnswerBoxes("Cancel");
    const std::string errorLog = program.File("logs\\errorlog.txt");
    auto listedIn = [](const std::vector<journey::ListViewRow>& in, const std::string& kind, const std::string& where) {
        return std::count_if(in.begin(), in.end(),
                             [&](const journey::ListViewRow& r) { return r.cells[0] == kind && r.cells[2] == where; });
    };
    // The file's block in the scan log: its line and the size line after it.
    auto loggedWithSize = [](const std::string& log, const std::string& file) {
        const size_t at = log.find(" file:" + file + "\r\n");
        return at != std::string::npos && log.compare(at + 8 + file.size(), 11, "\tFileSize :") == 0;
    };
    auto notFoundLines = [&] {
        std::string lines;
        for (const std::string& line : base::SplitLines(base::FileExists(errorLog) ? base::ReadWhole(errorLog) : ""))
            if (line.find("CreateDriveScanLogFile") != std::string::npos) lines += line + "\n";
        return lines;
    };

    const auto rows = FullScanRows(program);
    EXPECT_EQ(listedIn(rows, "Malware Folder", "C:\\scanme\\dot.\\Gator"), 1) << "the folder in \"dot.\" is not listed";
    EXPECT_EQ(listedIn(rows, "Malware File", "C:\\scanme\\dot.\\Gator\\notes.txt"), 1)
        << "the found folder's file is not listed";
    EXPECT_EQ(listedIn(rows, "Malware File", "C:\\scanme\\dot.\\sdbot.exe"), 1);
    for (const journey::ListViewRow& r : rows)
        EXPECT_EQ(base::UCase(r.cells[2]).find("C:\\SCANME\\DOT\\"), std::string::npos)
            << "the namesake listed: " << r.cells[2];
    const std::string log = journey::Bytes(journey::NewestScanLog());
    EXPECT_TRUE(loggedWithSize(log, "C:\\scanme\\dot.\\sdbot.exe")) << "the full scan's log reads no size";
    EXPECT_NE(log.find("Gator folder:C:\\scanme\\dot.\\Gator\r\n"), std::string::npos) << "the folder is not logged";
    EXPECT_EQ(notFoundLines(), "") << "the full scan's log looked the files up elsewhere";
    ASSERT_TRUE(journey::CloseResults(program)) << "the results window stays after Close";

    std::vector<journey::ListViewRow> folderRows;
    ASSERT_TRUE(FolderMenuScanRows(program, scanme + L"\\dot.", folderRows));
    EXPECT_EQ(listedIn(folderRows, "Malware Folder", "C:\\scanme\\dot.\\Gator"), 1);
    EXPECT_EQ(listedIn(folderRows, "Malware File", "C:\\scanme\\dot.\\sdbot.exe"), 1);
    EXPECT_TRUE(loggedWithSize(journey::Bytes(journey::NewestScanLog()), "C:\\scanme\\dot.\\sdbot.exe"))
        << "the folder scan's log reads no size";
    EXPECT_EQ(notFoundLines(), "") << "the folder scan's log looked the files up elsewhere";
    ASSERT_TRUE(journey::CloseResults(program)) << "the results window stays after Close";
    EXPECT_TRUE(program.Close());
}

// A key of a definition that a 32-bit installer wrote on 64-bit Windows, in the 32-bit registry
// view, beside the native view's namesake: the full scan lists each by its own key (the 32-bit one as
// Windows shows it, "SOFTWARE\Wow6432Node\Gator"); with the native row unticked, the removal takes the
// 32-bit key alone, and the restore puts it back, values and all, in that view.
TEST(ScanJourney, ADefinitionsKeyInTheThirtyTwoBitViewIsRemovedAndRestoredThere) {
    SeededMachine machine;
    constexpr const char* kGator = "SOFTWARE\\Gator";
    constexpr const char* kGator32 = "SOFTWARE\\Wow6432Node\\Gator";
    struct Planted {
        ~Planted() {
            RegDeleteTreeA(HKEY_LOCAL_MACHINE, kGator);
            RegDeleteKeyExA(HKEY_LOCAL_MACHINE, kGator, KEY_WOW64_64KEY, 0);
            RegDeleteTreeA(HKEY_LOCAL_MACHINE, kGator32);
            RegDeleteKeyExA(HKEY_LOCAL_MACHINE, kGator32, KEY_WOW64_64KEY, 0);
        }
    } planted;
    // Written as each installer writes: the 32-bit one through its view, by the native name.
    auto write = [](REGSAM view, const std::string& key, const char* name, const std::string& data) {
        base::RegKey k;
        return RegCreateKeyExA(HKEY_LOCAL_MACHINE, key.c_str(), 0, nullptr, 0, KEY_SET_VALUE | view, nullptr, k.put(),
                               nullptr) == ERROR_SUCCESS &&
               RegSetValueExA(k.get(), name, 0, REG_SZ, reinterpret_cast<const BYTE*>(data.c_str()),
                              static_cast<DWORD>(data.size() + 1)) == ERROR_SUCCESS;
    };
    ASSERT_TRUE(write(KEY_WOW64_64KEY, kGator, "Version", "native 1.0"));
    ASSERT_TRUE(write(KEY_WOW64_32KEY, kGator, "Version", "x86 2.1"));
    ASSERT_TRUE(write(KEY_WOW64_32KEY, std::string(kGator) + "\\Settings", "Tray", "C:\\gator\\tray.exe"));
    auto read = [](const std::string& key, const char* name) {
        char data[256] = {};
        DWORD size = sizeof data - 1;
        if (RegGetValueA(HKEY_LOCAL_MACHINE, key.c_str(), name, RRF_RT_REG_SZ, nullptr, data, &size) != 0)
            return std::string("(missing)");
        return std::string(data);
    };

    Program program;
    ASSERT_NE(program.Main(), nullptr);
    program.AnswerBoxes("Cancel");
    HWND list = nullptr;
    const auto rows = FullScanRows(program, &list);
    const auto found = RowsByKey(rows);
    ASSERT_TRUE(found.count(Key("Malware RegKey", "Gator", kGator32))) << "the 32-bit view's key is not listed";
    ASSERT_TRUE(found.count(Key("Malware RegKey", "Gator", kGator))) << "the native view's key is not listed";
    const int nativeRow = found.at(Key("Malware RegKey", "Gator", kGator));
    ASSERT_TRUE(journey::ClickListViewCheck(list, nativeRow));
    ASSERT_TRUE(journey::WaitUntil([&] { return !journey::ListViewRows(list, kColumns)[nativeRow].checked; }, 5000));

    QuarantineAndDelete(program, "journey-view32");
    EXPECT_EQ(read(kGator32, "Version"), "(missing)") << "the 32-bit view's key is still there";
    EXPECT_EQ(read(kGator, "Version"), "native 1.0") << "the native view's key was touched";

    EXPECT_EQ(RestoreBackup(program, "journey-view32"),
              std::vector<std::string>{"The backup has been restored successfully."});
    EXPECT_EQ(read(kGator32, "Version"), "x86 2.1");
    EXPECT_EQ(read(std::string(kGator32) + "\\Settings", "Tray"), "C:\\gator\\tray.exe");
    EXPECT_EQ(read(kGator, "Version"), "native 1.0");
    EXPECT_EQ(read(std::string(kGator) + "\\Settings", "Tray"), "(missing)") << "restored into the native view";
    EXPECT_EQ(read("SOFTWARE\\Wow6432Node\\Wow6432Node\\Gator", "Version"), "(missing)");
    EXPECT_TRUE(program.Close());
}

// A definitions Run value in both registry views (a value of HKLM Run named "bargains", and the same
// name in the 32-bit view's Run key, where a 32-bit installer writes it and Windows starts it too):
// the full scan lists each, the removal takes both, and the restore puts each back in its own view
// with its own data.
TEST(ScanJourney, ADefinitionsRunValueInBothViewsIsTwoFindingsRemovedAndRestoredEachInItsView) {
    SeededMachine machine;
    constexpr const char* kRun = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";
    const std::string data32 = "C:\\Program Files (x86)\\BargainBuddy\\bargains.exe";
    auto read = [&](REGSAM view) {
        base::RegKey run;
        char data[512] = {};
        DWORD size = sizeof data - 1;
        if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kRun, 0, KEY_QUERY_VALUE | view, run.put()) != ERROR_SUCCESS ||
            RegGetValueA(run.get(), nullptr, "bargains", RRF_RT_REG_SZ, nullptr, data, &size) != ERROR_SUCCESS)
            return std::string("(missing)");
        return std::string(data);
    };
    const std::string native = read(KEY_WOW64_64KEY);
    ASSERT_NE(native, "(missing)") << "the seeded machine has no bargains value";
    struct Planted {
        bool made = false;
        ~Planted() {
            base::RegKey run;
            if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kRun, 0, KEY_SET_VALUE | KEY_WOW64_32KEY, run.put()) == ERROR_SUCCESS)
                RegDeleteValueA(run.get(), "bargains");
            run.reset();
            if (made) RegDeleteKeyExA(HKEY_LOCAL_MACHINE, kRun, KEY_WOW64_32KEY, 0);
        }
    } planted;
    {
        base::RegKey run;
        DWORD disposition = 0;
        ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, kRun, 0, nullptr, 0, KEY_SET_VALUE | KEY_WOW64_32KEY, nullptr,
                                  run.put(), &disposition),
                  ERROR_SUCCESS);
        planted.made = disposition == REG_CREATED_NEW_KEY;
        ASSERT_EQ(RegSetValueExA(run.get(), "bargains", 0, REG_SZ, reinterpret_cast<const BYTE*>(data32.c_str()),
                                 static_cast<DWORD>(data32.size() + 1)),
                  ERROR_SUCCESS);
    }
    ASSERT_EQ(read(KEY_WOW64_32KEY), data32);
    ASSERT_EQ(read(KEY_WOW64_64KEY), native) << "the views share the Run key here";

    Program program;
    ASSERT_NE(program.Main(), nullptr);
    program.AnswerBoxes("Cancel");
    const auto rows = FullScanRows(program);
    const auto listed = std::count_if(rows.begin(), rows.end(), [](const journey::ListViewRow& r) {
        return Key(r.cells[0], r.cells[1], r.cells[2]) == Key("Malware RegValue", "Bargain Buddy", "bargains");
    });
    EXPECT_EQ(listed, 2) << "the value is not listed once in each view";

    QuarantineAndDelete(program, "journey-run-views");
    EXPECT_EQ(read(KEY_WOW64_64KEY), "(missing)") << "the native view's value is still there";
    EXPECT_EQ(read(KEY_WOW64_32KEY), "(missing)") << "the 32-bit view's value is still there, for Windows to start";

    EXPECT_EQ(RestoreBackup(program, "journey-run-views"),
              std::vector<std::string>{"The backup has been restored successfully."});
    EXPECT_EQ(read(KEY_WOW64_64KEY), native) << "the native view's value is not back as it was";
    EXPECT_EQ(read(KEY_WOW64_32KEY), data32) << "the 32-bit view's value is not back in its view";
    EXPECT_TRUE(program.Close());
}

// A text the program stores in its settings, as the machine holds it ("" when it holds none).
std::string Stored(const std::string& section, const std::string& key) {
    const std::string path = settings::ApplicationKeyPath() + "\\" + section;
    char text[256] = {};
    DWORD size = sizeof text;
    if (RegGetValueA(HKEY_CURRENT_USER, path.c_str(), key.c_str(), RRF_RT_REG_SZ, nullptr, text, &size) !=
        ERROR_SUCCESS)
        return {};
    return text;
}

// What the page shows beside a caption: the text on the caption's line just right of it.
std::string ShownBeside(const Program& program, const std::string& caption) {
    std::vector<HWND> texts;
    for (HWND c : journey::Descendants(program.Main(), "Static"))
        if (IsWindowVisible(c)) texts.push_back(c);
    for (HWND label : texts) {
        if (journey::TextOf(label) != caption) continue;
        RECT at{};
        GetWindowRect(label, &at);
        HWND nearest = nullptr;
        LONG gap = 0;
        for (HWND other : texts) {
            RECT r{};
            GetWindowRect(other, &r);
            if (other == label || std::abs(r.top - at.top) > 2 || r.left < at.right - 1) continue;
            if (!nearest || r.left - at.right < gap) nearest = other, gap = r.left - at.right;
        }
        if (nearest) return journey::TextOf(nearest);
    }
    return {};
}

// Scan and remove: the home page shows the scan's and the removal's figures as soon as the results
// window closes, without Home; the Results page, opened before the scan too, shows what was removed
// when it opens again; after a restart it still shows it.
TEST(ScanJourney, TheFiguresOfAScanAndARemovalShowAtOnceAndOutliveARestart) {
    SeededMachine machine;
    struct Figure {
        const char *page, *key;  // the Results page's caption, the stored key
    };
    const Figure removedCounts[] = {
        {"Files:", "gb_totalSpyFilesRemoved"},
        {"Folders:", "gb_totalSpyFoldersRemoved"},
        {"Registry items:", "gb_totalSpyRegistryKeysRemoved"},
        {"Cookies:", "gb_totalSpyCookiesRemoved"},
        {"Processes ended:", "gb_totalSpyMemProcessRemoved"},
    };
    // The total beside them is their sum, what the removals took away.
    auto expectTotal = [&](const Program& p) {
        long sum = 0;
        for (const Figure& f : removedCounts) sum += std::atol(ShownBeside(p, f.page).c_str());
        EXPECT_NE(sum, 0);
        EXPECT_EQ(ShownBeside(p, "Total:"), std::to_string(sum));
    };
    std::map<std::string, std::string> shownBefore;
    {
        Program program;
        ASSERT_NE(program.Main(), nullptr);
        program.AnswerBoxes("Cancel");
        EXPECT_EQ(program.ShownTextStarting("Number of Scans:"), "Number of Scans:  0");
        EXPECT_EQ(program.ShownTextStarting("Number of Objects Removed:"), "Number of Objects Removed:  0");
        EXPECT_EQ(program.ShownTextStarting("Last System Scan:"), "Last System Scan:  Not Found");
        ASSERT_TRUE(program.ClickButton("Results"));
        ASSERT_TRUE(journey::WaitUntil([&] { return ShownBeside(program, "Total:") == "0"; }, 10000))
            << ShownBeside(program, "Total:");

        const auto rows = FullScanRows(program);
        ASSERT_FALSE(rows.empty());
        PressAndConfirm(program, "Delete");
        program.AnswerBoxes("OK", 5000);
        ASSERT_TRUE(journey::CloseResults(program)) << "the results window stays after Close";

        const std::string removed = Stored("Statistics", "NUMBER OF OBJECTS");
        ASSERT_FALSE(removed.empty() || removed == "0") << "the removal counted nothing";
        // The home page, as Close left it: no Home pressed.
        EXPECT_TRUE(journey::WaitUntil(
            [&] { return program.ShownTextStarting("Number of Scans:") == "Number of Scans:  1"; }, 10000))
            << program.ShownTextStarting("Number of Scans:");
        EXPECT_EQ(program.ShownTextStarting("Number of Objects Removed:"), "Number of Objects Removed:  " + removed);
        const std::string lastScan = program.ShownTextStarting("Last System Scan:");
        EXPECT_EQ(lastScan, "Last System Scan:  " + Stored("Statistics", "LAST SCAN DATE"));
        EXPECT_EQ(lastScan.find("Not Found"), std::string::npos) << lastScan;

        ASSERT_TRUE(program.ClickButton("Results"));
        ASSERT_TRUE(journey::WaitUntil([&] { return !ShownBeside(program, "Total:").empty(); }, 10000));
        for (const Figure& f : removedCounts) shownBefore[f.key] = ShownBeside(program, f.page);
        EXPECT_NE(shownBefore["gb_totalSpyFilesRemoved"], "0") << "no file counted as removed";
        expectTotal(program);
        EXPECT_TRUE(program.Close());
    }
    // The machine keeps the figures, and the next start shows them.
    for (const Figure& f : removedCounts) EXPECT_EQ(Stored("Results", f.key), shownBefore[f.key]) << f.key;
    Program again({"", true, true, true});
    ASSERT_NE(again.Main(), nullptr);
    again.AnswerBoxes("Cancel");
    EXPECT_EQ(again.ShownTextStarting("Number of Scans:"), "Number of Scans:  1");
    ASSERT_TRUE(again.ClickButton("Results"));
    ASSERT_TRUE(journey::WaitUntil([&] { return !ShownBeside(again, "Total:").empty(); }, 10000));
    for (const Figure& f : removedCounts) EXPECT_EQ(ShownBeside(again, f.page), shownBefore[f.key]) << f.page;
    expectTotal(again);
    EXPECT_TRUE(again.Close());
}

// Planted files held open with no sharing while Delete runs: none of them can go. The removal's
// warning names each one and ends with the reboot advice, and the box shows every line of it, its
// OK below the text and the whole box on the screen.
TEST(ScanJourney, ARemovalThatLeavesFilesBehindNamesThemInABoxThatShowsAllOfIt) {
    SeededMachine machine;
    core_test::PendingRenames pending;  // the removal schedules what it could not delete
    Program program;
    ASSERT_NE(program.Main(), nullptr);
    program.AnswerBoxes("Cancel");
    const auto rows = FullScanRows(program);
    ASSERT_FALSE(rows.empty());

    std::vector<std::string> heldPaths;
    std::vector<HANDLE> held;
    for (const auto& r : rows) {
        const SeededItem* item = r.cells[0] == "Malware File" ? ItemAt(machine, r.cells[2]) : nullptr;
        if (!item || item->lookAlike) continue;
        HANDLE h = CreateFileA(r.cells[2].c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        if (h == INVALID_HANDLE_VALUE) continue;
        held.push_back(h);
        heldPaths.push_back(r.cells[2]);
    }
    ASSERT_GE(heldPaths.size(), 4u) << "too few planted files to hold";

    PressAndConfirm(program, "Delete");
    // The same box window asks and then warns: what is waited for is the warning's text.
    std::optional<journey::Box> box;
    journey::WaitUntil(
        [&] {
            box = program.Box(0);
            return box && box->text.rfind("Warning!", 0) == 0;
        },
        60000);
    for (HANDLE h : held) CloseHandle(h);
    ASSERT_TRUE(box.has_value()) << "no warning after Delete";
    EXPECT_EQ(box->text.rfind("Warning! Some component(s) could not be deleted or unloaded:", 0), 0u) << box->text;
    for (const std::string& path : heldPaths)
        EXPECT_NE(box->text.find("Malware File: " + path + "\r\n"), std::string::npos) << "not named: " << path;
    const std::string advice = "Please reboot your system, then run Corvane again.";
    EXPECT_EQ(box->text.size() >= advice.size() ? box->text.substr(box->text.size() - advice.size()) : "", advice);

    // Measured in a font made alike to the box's body text (Tahoma, 13 pixels).
    HFONT body = CreateFontA(-13, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, ANSI_CHARSET, OUT_DEFAULT_PRECIS,
                             CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_SWISS, "Tahoma");
    EXPECT_TRUE(box_text::FieldShowsWhole(box->field, box->text, body)) << "cut off: " << box->text;
    DeleteObject(body);
    RECT field{}, whole{};
    GetWindowRect(box->field, &field);
    GetWindowRect(box->window, &whole);
    MONITORINFO mi{};
    mi.cbSize = sizeof mi;
    ASSERT_TRUE(GetMonitorInfoA(MonitorFromWindow(box->window, MONITOR_DEFAULTTOPRIMARY), &mi));
    EXPECT_GE(whole.top, mi.rcWork.top);
    EXPECT_LE(whole.bottom, mi.rcWork.bottom);
    ASSERT_EQ(box->buttons.size(), 1u);
    RECT ok{};
    GetWindowRect(box->buttons[0].first, &ok);
    EXPECT_GE(ok.top, field.bottom) << "OK over the text";
    EXPECT_LE(ok.bottom, whole.bottom) << "OK below the box";
    EXPECT_TRUE(box->Press("OK"));
    journey::WaitUntil([&] { return !IsWindowVisible(box->window); }, 5000);

    for (const std::string& path : heldPaths)
        EXPECT_NE(GetFileAttributesA(path.c_str()), INVALID_FILE_ATTRIBUTES) << "deleted though held: " << path;
    ASSERT_TRUE(journey::CloseResults(program)) << "the results window stays after Close";
    EXPECT_TRUE(program.Close());
}

// The keep list's right-click menu: Check All and Uncheck All tick and untick every row; with every
// row ticked, Remove Selection empties the list.
TEST(ScanJourney, TheKeepListsRightClickMenuTicksAndUnticksEveryRow) {
    SeededMachine machine;
    Program program;
    ASSERT_NE(program.Main(), nullptr);
    program.AnswerBoxes("Cancel");
    HWND results = nullptr;
    const auto rows = FullScanRows(program, &results);
    ASSERT_GE(rows.size(), 3u);
    // Three findings kept, every other row unticked.
    for (int i = 3; i < static_cast<int>(rows.size()); ++i) {
        ASSERT_TRUE(journey::ClickListViewCheck(results, i)) << i;
        journey::WaitUntil([&] { return !journey::ListViewRows(results, kColumns)[i].checked; }, 3000);
    }
    PressAndConfirm(program, "Keep");
    program.AnswerBoxes("OK", 2000);
    ASSERT_TRUE(journey::CloseResults(program)) << "the results window stays after Close";

    // The page strip's Keep List.
    ASSERT_TRUE(journey::WaitUntil(
        [&] {
            for (HWND l : journey::Descendants(program.Main(), "Static", "Keep List"))
                if (journey::ClickLabel(l)) return true;
            return false;
        },
        10000))
        << "no Keep List to click";
    HWND keep = nullptr;
    ASSERT_TRUE(journey::WaitUntil(
        [&] {
            for (HWND l : journey::Descendants(program.Main(), WC_LISTVIEWA))
                if (journey::Clickable(l) && journey::ListViewRows(l, 3).size() == 3) keep = l;
            return keep != nullptr;
        },
        10000))
        << "the keep list does not show the three kept findings";
    auto ticked = [&] {
        const auto now = journey::ListViewRows(keep, 3);
        return std::count_if(now.begin(), now.end(), [](const journey::ListViewRow& r) { return r.checked; });
    };
    EXPECT_EQ(ticked(), 0);
    struct Choice {
        int line;
        long ticked;
    };
    for (const Choice& c : {Choice{1, 3}, Choice{2, 0}, Choice{1, 3}}) {
        journey::RightClick(keep);
        ASSERT_TRUE(journey::ChooseMenuLine(program.Pid(), c.line)) << "no menu on a right click of the keep list";
        EXPECT_TRUE(journey::WaitUntil([&] { return ticked() == c.ticked; }, 5000))
            << "menu line " << c.line << ": " << ticked() << " rows ticked";
    }
    ASSERT_TRUE(program.ClickButton("Remove Selection"));
    EXPECT_TRUE(journey::WaitUntil([&] { return journey::ListViewRows(keep, 3).empty(); }, 5000));
    EXPECT_EQ(GetFileAttributesA(program.File("ignorelist.ign").c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_TRUE(program.Close());
}

// ---- a question holds every request

// The main window's status line.
std::string StatusLine(const Program& program) {
    for (HWND bar : journey::Descendants(program.Main(), STATUSCLASSNAMEA)) {
        char text[512] = {};
        DWORD_PTR got = 0;
        if (!SendMessageTimeoutA(bar, WM_GETTEXT, sizeof text, reinterpret_cast<LPARAM>(text), SMTO_ABORTIFHUNG, 2000,
                                 &got))
            return {};
        return text;
    }
    return {};
}

// A button of the program a person could click now, outside the window `except`.
std::string ClickableOutside(const Program& program, HWND except) {
    for (HWND top : journey::TopWindows(program.Pid())) {
        if (top == except) continue;
        for (HWND b : journey::Descendants(top, "Button"))
            if (journey::Clickable(b)) return journey::TextOf(top) + ": " + journey::TextOf(b);
    }
    return {};
}

const char kStartUpQuestion[] =
    "Warning: a spyware found running in memory, You should scan your system now. Scan now?";

// The start-up check's "Scan now?" (a planted program runs), waited for; nullopt when it never came
// or asked something else.
std::optional<journey::Box> StartUpQuestion(const Program& program) {
    auto box = program.Box(120000);
    if (box && box->text != kStartUpQuestion) return ADD_FAILURE() << "asked: " << box->text, std::nullopt;
    return box;
}

// Live Update at start opens once nothing holds it and nothing waits before it; its Close puts it
// away.
void PutAwayLiveUpdate(const Program& program) {
    HWND update = program.FindWindowTitled("Liveupdate", 180000);
    ASSERT_NE(update, nullptr) << "Update at start did not open Live Update after the answer";
    ASSERT_TRUE(program.ClickButton("Close")) << journey::DescribeWindows(program.Pid());
    EXPECT_TRUE(journey::WaitUntil([&] { return !IsWindowVisible(update); }, 10000));
}

// The start-up check's "Scan now?" (a planted program runs) holds every request until it is
// answered: a folder chosen on the Explorer menu (the installed cm.dll, as Explorer invokes it) and
// Update at start wait under it; nothing runs, no window of the program takes a click, the box keeps
// its text. Then the answer: Cancel runs the waiting folder scan; OK runs the full scan, and the
// folder scan once its results have been seen.
void TheQuestionHoldsTheRequests(bool answerOk) {
    SeededMachine machine;
    RegDeleteTreeA(HKEY_CURRENT_USER, settings::ApplicationKeyPath().c_str());
    settings::SaveSetting("AutoCheckForUpdate", "AutoCheckForUpdate", "True");
    Program::Options options;
    options.keepSettings = true;
    const DWORD started = GetTickCount();
    Program program(options);
    ASSERT_NE(program.Main(), nullptr);
    auto box = StartUpQuestion(program);
    ASSERT_TRUE(box.has_value()) << "no question at start-up";

    {
        const programtest::FolderMenu menu(program.Folder());
        ASSERT_TRUE(menu.Registered()) << menu.Error();
        ASSERT_EQ(menu.ScanWith(std::vector<std::string>{machine.Folders().programFiles}), S_OK);
    }
    EXPECT_TRUE(journey::WaitUntil(
        [&] {
            return StatusLine(program) ==
                   "A question waits for its answer: The folder scan follows once it is answered.";
        },
        20000))
        << "the status line says: " << StatusLine(program);
    // Past the start-up's own tick (5 s after the window), when Update at start would open Live
    // Update: nothing comes while the question waits.
    const bool came = journey::WaitUntil(
        [&] {
            return journey::ScanWindowShown(program) || program.FindWindowTitled("Liveupdate", 0) != nullptr ||
                   GetTickCount() - started > 15000;
        },
        30000);
    ASSERT_TRUE(came);
    EXPECT_FALSE(journey::ScanWindowShown(program)) << "a scan runs under the question";
    EXPECT_EQ(program.FindWindowTitled("Liveupdate", 0), nullptr) << "Live Update opened under the question";
    EXPECT_FALSE(IsWindowEnabled(program.Main())) << "the main window takes clicks under the question";
    EXPECT_EQ(ClickableOutside(program, box->window), "") << "clickable under the question";
    auto still = journey::ShownBox(program.Pid());
    ASSERT_TRUE(still.has_value()) << "the question went";
    EXPECT_EQ(still->text, kStartUpQuestion) << "the question's text changed";

    ASSERT_TRUE(box->Press(answerOk ? "OK" : "Cancel"));
    if (answerOk) {
        // The full scan first: its findings wait for their reader, and the folder scan for them.
        ASSERT_TRUE(journey::WaitUntil([&] { return journey::ScanWindowShown(program); }, 30000))
            << "OK did not start the full scan";
        ASSERT_TRUE(journey::WaitForScanEnd(program)) << "the full scan did not end";
        EXPECT_TRUE(journey::WaitUntil(
            [&] {
                return StatusLine(program) ==
                       "The scan has finished: The folder scan follows once its results have been seen (Continue).";
            },
            10000))
            << "the status line says: " << StatusLine(program);
        ASSERT_TRUE(program.ClickButton("Continue"));
        HWND list = journey::ResultsList(program);
        ASSERT_NE(list, nullptr) << "no results list after the full scan";
        const auto rows = journey::ListViewRows(list, kColumns);
        EXPECT_TRUE(RowsByKey(rows).count(Key("Malware RegValue", "CoolWebSearch", "CWS Helper")))
            << "the full scan's findings were replaced";
        ASSERT_TRUE(journey::CloseResults(program)) << "the results window stays after Close";
    }
    // The folder scan that waited.
    ASSERT_TRUE(journey::WaitUntil([&] { return journey::ScanWindowShown(program); }, 60000))
        << "the waiting folder scan did not run after the answer";
    ASSERT_TRUE(journey::WaitForScanEnd(program)) << "the folder scan did not end";
    EXPECT_EQ(program.FindWindowTitled("Liveupdate", 0), nullptr) << "Live Update came before the folder scan was read";
    ASSERT_TRUE(program.ClickButton("Continue"));
    HWND list = journey::ResultsList(program);
    ASSERT_NE(list, nullptr) << "no results list after the folder scan";
    const auto rows = journey::ListViewRows(list, kColumns);
    EXPECT_FALSE(rows.empty());
    EXPECT_FALSE(RowsByKey(rows).count(Key("Malware RegValue", "CoolWebSearch", "CWS Helper")))
        << "a full scan's finding in the folder scan's list";
    ASSERT_TRUE(journey::CloseResults(program)) << "the results window stays after Close";
    // Update at start, a request as the others, follows the folder scan that waited before it.
    PutAwayLiveUpdate(program);
    EXPECT_TRUE(program.Close());
}

// ---- every modal window is a question

// A visible button of the window with the caption (clickable or not).
HWND ButtonIn(HWND window, const std::string& caption) {
    for (HWND b : journey::Descendants(window, "Button", caption))
        if (IsWindowVisible(b)) return b;
    return nullptr;
}

// A modal window of the program, opened as a person opens it, and closed with its Cancel.
struct ModalWindow {
    const char* name;
    std::function<HWND(const Program&)> open;
};

// The Results page's "Save Scan Log": the system's file dialog.
HWND OpenSaveScanLog(const Program& program) {
    if (!program.ClickUntil("Results", [&] { return program.FindButton("Save Scan Log", 0) != nullptr; }))
        return nullptr;
    if (!program.ClickButton("Save Scan Log")) return nullptr;
    return program.FindWindowTitled("Choose directory", 15000);
}

// While a modal window of the program waits - the new-password page, the system's file dialog of
// Save Scan Log - a folder chosen on the Explorer menu waits, said on the status line; no scan
// runs, the main window and every button outside the window take no click (Scan Now among them),
// and the window stays on top with its Cancel. Cancel: the folder scan that waited runs then.
TEST(ScanJourney, EveryModalWindowHoldsAFolderRequestAndTheClicksUntilItGoes) {
    const std::string folder = "C:\\modal-folder";
    CreateDirectoryA(folder.c_str(), nullptr);
    Program program;
    ASSERT_NE(program.Main(), nullptr);
    program.AnswerBoxes("Cancel");
    for (const ModalWindow& modal : {ModalWindow{"the new-password page", journey::OpenNewPassword},
                                     ModalWindow{"Save Scan Log", OpenSaveScanLog}}) {
        SCOPED_TRACE(modal.name);
        HWND window = modal.open(program);
        ASSERT_NE(window, nullptr) << modal.name << " did not open\n" << journey::DescribeWindows(program.Pid());
        {
            const programtest::FolderMenu menu(program.Folder());
            ASSERT_TRUE(menu.Registered()) << menu.Error();
            ASSERT_EQ(menu.ScanWith(std::vector<std::string>{folder}), S_OK);
        }
        EXPECT_TRUE(journey::WaitUntil(
            [&] {
                return journey::ScanWindowShown(program) ||
                       StatusLine(program) ==
                           "A question waits for its answer: The folder scan follows once it is answered.";
            },
            20000))
            << "the status line says: " << StatusLine(program);
        // A moment as long as the folder's scan takes: nothing comes.
        journey::WaitUntil([&] { return journey::ScanWindowShown(program); }, 3000);
        EXPECT_FALSE(journey::ScanWindowShown(program)) << "the folder scan ran under " << modal.name;
        EXPECT_FALSE(IsWindowEnabled(program.Main())) << "the main window takes clicks under " << modal.name;
        EXPECT_EQ(ClickableOutside(program, window), "") << "clickable under " << modal.name;
        EXPECT_EQ(program.FindButton("Scan Now", 0), nullptr) << "Scan Now takes a click under " << modal.name;
        HWND cancel = ButtonIn(window, "Cancel");
        ASSERT_NE(cancel, nullptr);
        ASSERT_TRUE(journey::Click(cancel)) << modal.name << " cannot be answered\n"
                                            << journey::DescribeWindows(program.Pid());
        ASSERT_TRUE(journey::WaitUntil([&] { return !IsWindow(window) || !IsWindowVisible(window); }, 10000));
        // The folder scan that waited, to its end; Continue, and the home page again.
        ASSERT_TRUE(journey::WaitUntil([&] { return journey::ScanWindowShown(program); }, 60000))
            << "the waiting folder scan did not run after " << modal.name;
        ASSERT_TRUE(journey::WaitForScanEnd(program));
        ASSERT_TRUE(program.ClickButton("Continue"));
        ASSERT_TRUE(journey::WaitUntil([&] { return !journey::ScanWindowShown(program); }, 20000));
        if (HWND list = journey::ResultsList(program, 2000)) {
            (void)list;
            ASSERT_TRUE(journey::CloseResults(program));
        }
    }
    EXPECT_TRUE(program.Close());
    RemoveDirectoryA(folder.c_str());
}

// A name typed into Save Scan Log's dialog without an extension: the log is saved under the name
// with ".txt", the one kind of file the dialog offers, and nothing without it.
TEST(ScanJourney, SaveScanLogTypedWithoutAnExtensionWritesATxtFile) {
    const std::string bare = "C:\\typed-scan-log", txt = bare + ".txt";
    DeleteFileA(bare.c_str());
    DeleteFileA(txt.c_str());
    Program program;
    ASSERT_NE(program.Main(), nullptr);
    program.AnswerBoxes("Cancel");
    HWND dialog = OpenSaveScanLog(program);
    ASSERT_NE(dialog, nullptr) << "Save Scan Log's dialog did not open\n" << journey::DescribeWindows(program.Pid());
    HWND name = nullptr;
    for (HWND edit : journey::Descendants(dialog, "Edit"))
        if (!name && journey::Clickable(edit)) name = edit;
    ASSERT_NE(name, nullptr) << "no name field\n" << journey::DescribeWindows(program.Pid());
    ASSERT_TRUE(journey::Type(name, bare));
    ASSERT_TRUE(journey::PressKey(VK_RETURN));
    EXPECT_TRUE(journey::WaitUntil([&] { return !IsWindow(dialog) || !IsWindowVisible(dialog); }, 10000))
        << "the dialog stays\n"
        << journey::DescribeWindows(program.Pid());
    EXPECT_TRUE(journey::WaitUntil([&] { return GetFileAttributesA(txt.c_str()) != INVALID_FILE_ATTRIBUTES; }, 10000))
        << "no " << txt;
    EXPECT_EQ(GetFileAttributesA(bare.c_str()), INVALID_FILE_ATTRIBUTES) << "saved without its extension";
    EXPECT_TRUE(program.Close());
    DeleteFileA(bare.c_str());
    DeleteFileA(txt.c_str());
}

// The visible button with the caption in any window of the program (clickable or not).
HWND ShownButton(const Program& program, const std::string& caption) {
    for (HWND top : journey::TopWindows(program.Pid()))
        if (HWND b = ButtonIn(top, caption)) return b;
    return nullptr;
}

// The scheduled task's start, as the task starts the program.
Program::Options ScheduledStart() {
    Program::Options options;
    options.args = "/SCAN";
    return options;
}

// "Scan now?" (a planted program runs), and the scheduled scan started under it: the question.
std::optional<journey::Box> ScheduledScanUnderTheQuestion(const Program& program) {
    auto box = StartUpQuestion(program);
    if (!box) return ADD_FAILURE() << "no question at start-up", std::nullopt;
    if (!journey::WaitUntil([&] { return journey::ScanWindowShown(program); }, 60000))
        return ADD_FAILURE() << "the scheduled scan did not start under the question", std::nullopt;
    return box;
}

// The scheduled task's start ("/SCAN") with a planted program running: "Scan now?" shows, and the
// full scan runs under it. Once it has ended the question is still on top of every window of the
// program, its buttons clickable, the main window's popup a person reaches by a click or Alt+Tab;
// nothing else takes a click. Answered, the results wait for Continue and list the scan's findings;
// OK starts no second scan over them.
TEST(ScanJourney, AfterTheScheduledScanUnderTheStartUpQuestionTheQuestionStaysOnTopAndTheResultsFollow) {
    SeededMachine machine;
    Program program(ScheduledStart());
    ASSERT_NE(program.Main(), nullptr);
    const auto box = ScheduledScanUnderTheQuestion(program);
    ASSERT_TRUE(box.has_value());
    ASSERT_TRUE(journey::WaitUntil([&] { return ShownButton(program, "Continue") != nullptr; }, 300000))
        << "the scheduled scan did not end";
    auto still = journey::ShownBox(program.Pid());
    ASSERT_TRUE(still.has_value()) << "the question went\n" << journey::DescribeWindows(program.Pid());
    EXPECT_EQ(still->window, box->window) << "another box on top: " << still->text;
    EXPECT_EQ(journey::TopWindows(program.Pid()).front(), box->window) << "a window of the program over the question\n"
                                                                       << journey::DescribeWindows(program.Pid());
    for (const auto& [button, caption] : box->buttons)
        EXPECT_TRUE(journey::Clickable(button)) << caption << " of the question cannot be clicked";
    EXPECT_EQ(GetLastActivePopup(program.Main()), box->window) << "Alt+Tab to the program does not reach the question";
    EXPECT_FALSE(IsWindowEnabled(program.Main())) << "the main window takes clicks under the question";
    EXPECT_EQ(ClickableOutside(program, box->window), "") << "clickable under the question";

    ASSERT_TRUE(box->Press("OK"));
    ASSERT_TRUE(journey::WaitUntil([&] { return !IsWindowVisible(box->window); }, 10000));
    HWND cont = program.FindButton("Continue", 20000);
    ASSERT_NE(cont, nullptr) << "Continue cannot be clicked after the answer\n"
                             << journey::DescribeWindows(program.Pid());
    ASSERT_TRUE(journey::Click(cont));
    HWND list = journey::ResultsList(program);
    ASSERT_NE(list, nullptr) << "no results list after the scheduled scan";
    EXPECT_TRUE(
        RowsByKey(journey::ListViewRows(list, kColumns)).count(Key("Malware RegValue", "CoolWebSearch", "CWS Helper")))
        << "the scheduled scan's findings are not listed";
    ASSERT_TRUE(journey::CloseResults(program));
    EXPECT_FALSE(journey::WaitUntil([&] { return journey::ScanWindowShown(program); }, 3000))
        << "OK started a second scan over the scheduled one's results";
    EXPECT_TRUE(program.Close());
}

// The same start, the question answered while the scheduled scan still runs under it: the scanning
// window takes clicks at once (its Abort Scanning, then its Continue), not only once the scan ended.
TEST(ScanJourney, TheStartUpQuestionAnsweredDuringTheScheduledScanLeavesTheScanningWindowUsable) {
    SeededMachine machine;
    Program program(ScheduledStart());
    ASSERT_NE(program.Main(), nullptr);
    const auto box = ScheduledScanUnderTheQuestion(program);
    ASSERT_TRUE(box.has_value());
    // The scanning window coming up may lie over the question for a moment: a person clicks again.
    ASSERT_TRUE(box->Answer("Cancel")) << "the question took no Cancel\n" << journey::DescribeWindows(program.Pid());
    auto usable = [&] {
        for (const char* caption : {"Abort Scanning", "Continue"})
            if (HWND b = ShownButton(program, caption); b && journey::Clickable(b)) return true;
        return false;
    };
    EXPECT_TRUE(journey::WaitUntil(usable, 2000)) << "the scanning window takes no click after the answer\n"
                                                  << journey::DescribeWindows(program.Pid());
    HWND cont = program.FindButton("Continue", 300000);
    ASSERT_NE(cont, nullptr) << "the scheduled scan did not end\n" << journey::DescribeWindows(program.Pid());
    ASSERT_TRUE(journey::Click(cont));
    ASSERT_NE(journey::ResultsList(program), nullptr) << "no results list after the scheduled scan";
    ASSERT_TRUE(journey::CloseResults(program));
    EXPECT_TRUE(program.Close());
}

// The scheduled task's start ("/SCAN") with a planted program running and a password set, "Scan
// now?" answered OK as soon as it shows: that full scan is the start's scan. Continue's password
// page holds the start's own tick as every request: no scan comes under the page; the list shows
// the scan's findings; once it has been read and closed no second scan starts (Live Update at
// start, which the tick opens after its scan, comes instead).
// A program life of its own before the journey's: the password set on the Options page and saved.
void SetAPassword(const std::string& password) {
    Program program;
    ASSERT_NE(program.Main(), nullptr);
    program.AnswerBoxes("Cancel");
    ASSERT_NE(journey::OpenNewPassword(program), nullptr) << "no new-password page";
    ASSERT_TRUE(journey::AnswerPasswordPage(program, {password, password}, "Save"));
    ASSERT_TRUE(program.ClickButton("Save"));
    ASSERT_TRUE(program.FindButton("Start Scan", 20000)) << "Save did not go back to the home page";
    ASSERT_TRUE(program.Close());
}

TEST(ScanJourney, TheStartUpQuestionsOkIsTheScheduledScanAndNothingScansUnderThePasswordPage) {
    ASSERT_NO_FATAL_FAILURE(SetAPassword("Secret1"));
    settings::SaveSetting("AutoCheckForUpdate", "AutoCheckForUpdate", "True");
    SeededMachine machine;
    Program::Options options = ScheduledStart();
    options.keepSettings = true;
    const DWORD started = GetTickCount();
    Program program(options);
    ASSERT_NE(program.Main(), nullptr);
    const auto box = StartUpQuestion(program);
    ASSERT_TRUE(box.has_value());
    std::printf("the question showed %lu ms after the start%s\n", static_cast<unsigned long>(GetTickCount() - started),
                journey::ScanWindowShown(program) ? ", over the scheduled scan" : "");
    ASSERT_TRUE(box->Press("OK"));
    ASSERT_TRUE(journey::WaitUntil([&] { return journey::ScanWindowShown(program); }, 30000)) << "no scan after OK";
    ASSERT_TRUE(journey::WaitForScanEnd(program)) << "the scan did not end";
    ASSERT_TRUE(program.ClickButton("Continue"));
    HWND page = program.FindWindowTitled("Enter Passwrod", 15000);
    ASSERT_NE(page, nullptr) << "Continue asked no password\n" << journey::DescribeWindows(program.Pid());
    // A moment under the page, past the start's tick (5 s after the window): nothing scans.
    journey::WaitUntil([&] { return journey::ScanWindowShown(program) || GetTickCount() - started > 8000; }, 30000);
    journey::WaitUntil([&] { return journey::ScanWindowShown(program); }, 3000);
    EXPECT_FALSE(journey::ScanWindowShown(program)) << "a scan runs under the password page";
    ASSERT_TRUE(journey::AnswerPasswordPage(program, {"Secret1"}, "OK"));
    HWND list = journey::ResultsList(program);
    ASSERT_NE(list, nullptr) << "no results list after the password\n" << journey::DescribeWindows(program.Pid());
    EXPECT_TRUE(
        RowsByKey(journey::ListViewRows(list, kColumns)).count(Key("Malware RegValue", "CoolWebSearch", "CWS Helper")))
        << "the scan's findings are not listed";
    ASSERT_TRUE(journey::CloseResults(program));
    // The tick's end opens Live Update at start: a second scan of the tick would come before it.
    journey::WaitUntil(
        [&] { return journey::ScanWindowShown(program) || program.FindWindowTitled("Liveupdate", 0) != nullptr; },
        180000);
    EXPECT_FALSE(journey::ScanWindowShown(program)) << "a second scan started by itself after the results were read";
    PutAwayLiveUpdate(program);
    EXPECT_TRUE(program.Close());
}

TEST(ScanJourney, TheStartUpQuestionHoldsAFolderRequestAndUpdateAtStartUntilCancel) {
    TheQuestionHoldsTheRequests(false);
}

TEST(ScanJourney, TheStartUpQuestionHoldsAFolderRequestAndUpdateAtStartUntilOkAndItsFullScan) {
    TheQuestionHoldsTheRequests(true);
}

// The rows a results list holds.
LRESULT RowCount(HWND list) {
    DWORD_PTR n = 0;
    return SendMessageTimeoutA(list, LVM_GETITEMCOUNT, 0, 0, SMTO_NORMAL, 60000, &n) ? static_cast<LRESULT>(n) : -1;
}

void PrintLongestUnanswered(const Program& program) {
    std::string step;
    const DWORD longest = program.LongestUnanswered(&step);
    std::printf("the longest unanswered interval: %lu ms, at: %s\n", static_cast<unsigned long>(longest), step.c_str());
}

// At scale: a found folder of 200 MB (512 files) and 2,000 other findings. The results list of them
// all opens, and Quarantine backs up everything ticked, while the main window answers throughout
// (the probe).
TEST(ScanJourney, AtScaleTheResultsListAndTheBackupOfABigFolderAnswerThroughout) {
    testing_support::SeededScale scale;
    scale.bigFolderMegabytes = 200;
    scale.findings = 2000;
    const SeededMachine machine(scale);
    std::printf("the machine at scale planted in %.1f s\n", machine.PlantSeconds());
    Program program;
    ASSERT_NE(program.Main(), nullptr);
    program.AnswerBoxes("Cancel");
    HWND list = FullScanList(program, 120000);
    ASSERT_NE(list, nullptr);
    const LRESULT rows = RowCount(list);
    std::printf("the results list holds %ld rows\n", static_cast<long>(rows));
    EXPECT_GE(rows, static_cast<LRESULT>(machine.ScaleFindings().size() + machine.BigFolderFiles().size()));
    ASSERT_NO_FATAL_FAILURE(QuarantineAs(program, "big-backup", 600000));
    PrintLongestUnanswered(program);
    EXPECT_TRUE(journey::CloseResults(program)) << "the results window stays after Close";
    EXPECT_TRUE(program.Close());
}

// At scale: the removal of 2,000 findings takes every one away while the main window answers
// throughout (the probe).
TEST(ScanJourney, AtScaleTheRemovalOfTwoThousandFindingsAnswersThroughout) {
    testing_support::SeededScale scale;
    scale.findings = 2000;
    const SeededMachine machine(scale);
    Program program;
    ASSERT_NE(program.Main(), nullptr);
    program.AnswerBoxes("Cancel");
    HWND list = FullScanList(program, 120000);
    ASSERT_NE(list, nullptr);
    EXPECT_GE(RowCount(list), static_cast<LRESULT>(machine.ScaleFindings().size()));
    PressAndConfirm(program, "Delete");
    auto left = [&] {
        return std::count_if(machine.ScaleFindings().begin(), machine.ScaleFindings().end(),
                             [](const std::string& f) { return base::FileExists(f); });
    };
    EXPECT_TRUE(journey::WaitUntil([&] { return left() == 0; }, 300000)) << left() << " findings left";
    for (const auto& t : program.AnswerBoxes("OK", 5000)) std::printf("after Delete: %s\n", t.c_str());
    PrintLongestUnanswered(program);
    EXPECT_TRUE(journey::CloseResults(program)) << "the results window stays after Close";
    EXPECT_TRUE(program.Close());
}

// The guard's Run key snapshot, looked at as another reader does while the restore writes: whether
// it was ever seen there and empty.
class SnapshotWatch {
public:
    explicit SnapshotWatch(std::string path) : path_(std::move(path)) {
        thread_ = CreateThread(nullptr, 0, &SnapshotWatch::Run, this, 0, nullptr);
    }
    ~SnapshotWatch() { Stop(); }
    SnapshotWatch(const SnapshotWatch&) = delete;
    SnapshotWatch& operator=(const SnapshotWatch&) = delete;
    // The number of looks that found it empty.
    long Stop() {
        if (thread_) {
            InterlockedExchange(&stop_, 1);
            WaitForSingleObject(thread_, INFINITE);
            CloseHandle(thread_);
            thread_ = nullptr;
        }
        return empty_;
    }
    long Looks() const { return looks_; }

private:
    static DWORD WINAPI Run(void* self) {
        auto* w = static_cast<SnapshotWatch*>(self);
        while (!InterlockedCompareExchange(&w->stop_, 0, 0)) {
            WIN32_FILE_ATTRIBUTE_DATA d{};
            if (GetFileAttributesExA(w->path_.c_str(), GetFileExInfoStandard, &d)) {
                ++w->looks_;
                if (d.nFileSizeLow == 0 && d.nFileSizeHigh == 0) ++w->empty_;
            }
            Sleep(2);
        }
        return 0;
    }
    std::string path_;
    HANDLE thread_ = nullptr;
    volatile LONG stop_ = 0;
    long empty_ = 0, looks_ = 0;
};

std::string CurrentUserRunValue(const std::string& name) {
    char text[1024] = {};
    DWORD size = sizeof text;
    return RegGetValueA(HKEY_CURRENT_USER, "Software\\Microsoft\\Windows\\CurrentVersion\\Run", name.c_str(),
                        RRF_RT_REG_SZ | RRF_RT_REG_EXPAND_SZ | RRF_NOEXPAND, nullptr, text, &size) == ERROR_SUCCESS
               ? std::string(text)
               : std::string("(none)");
}

constexpr const char* kRunFinding = "CWS Helper";

// The seeded machine at scale of the journeys that cross the Run key: 2,000 Run values of the user's
// own beside the planted Run value finding.
testing_support::SeededScale RunValuesAtScale() {
    testing_support::SeededScale scale;
    scale.runValues = 2000;
    return scale;
}

// Quarantine under the name and Delete of everything a full scan's list shows, until the Run value
// finding among it has gone. `was`: the finding's data before.
void RemoveTheRunFindingWithABackup(const Program& program, const std::vector<journey::ListViewRow>& rows,
                                    const std::string& backupName, std::string& was) {
    ASSERT_TRUE(std::any_of(rows.begin(), rows.end(), [&](const journey::ListViewRow& r) {
        return r.cells[0] == "Malware RegValue" && r.cells[2] == kRunFinding;
    })) << "the Run value finding is not listed";
    was = CurrentUserRunValue(kRunFinding);
    ASSERT_NO_FATAL_FAILURE(QuarantineAndDelete(program, backupName));
    ASSERT_TRUE(journey::WaitUntil([&] { return CurrentUserRunValue(kRunFinding) == "(none)"; }, 60000))
        << "the finding is not removed";
    // The user goes on once the removal has ended, as its list says: Close takes a click again.
    ASSERT_NE(program.FindButton("Close", 120000), nullptr) << "the removal did not end";
}

bool StartupGuardOn(const Program& program) {
    return journey::WaitUntil([&] { return base::FileExists(program.File("stpReglst.qvl")); }, 30000);
}

// The same after a full scan of its own.
void RemoveWithABackupBesideRunValues(const Program& program, const std::string& backupName, std::string& was) {
    ASSERT_TRUE(StartupGuardOn(program)) << "the startup guard is off";
    ASSERT_NO_FATAL_FAILURE(RemoveTheRunFindingWithABackup(program, FullScanRows(program), backupName, was));
}

// The backup restored from the Results page while a thread reads the guard's Run key snapshot: the
// boxes' texts, how often the snapshot was seen empty, and the records the guard added meanwhile.
struct WatchedRestore {
    std::vector<std::string> said;
    long emptySeen = 0, looks = 0;
    std::string recordsAdded;
};
WatchedRestore RestoreWatchingTheGuard(const Program& program, const std::string& backupName) {
    const std::string records = program.File("stupChngItm.lst");
    auto read = [&] { return base::FileExists(records) ? base::ReadWhole(records) : std::string(); };
    const std::string before = read();
    WatchedRestore out;
    SnapshotWatch watch(program.File("stpReglst.qvl"));
    out.said = RestoreBackup(program, backupName);
    out.emptySeen = watch.Stop();
    out.looks = watch.Looks();
    const std::string after = read();
    out.recordsAdded = after.substr(std::min(before.size(), after.size()));
    PrintLongestUnanswered(program);
    return out;
}

// At scale: 2,000 Run values of the user's own beside a Run value finding in the same key. Full Scan,
// Quarantine and Delete; then the user deletes half of the values and changes one of the others, and
// restores the backup. The finding comes back; the values the user deleted stay deleted and the
// changed one stays as the user wrote it, nothing asked; the main window answers throughout (the
// probe), the guard records none of the restore's own values as a change, and its snapshot is never
// seen empty.
TEST(ScanJourney, AtScaleRestoringARunValueFindingPutsBackThatValueAloneAnsweringThroughout) {
    const SeededMachine machine(RunValuesAtScale());
    Program program;
    ASSERT_NE(program.Main(), nullptr);
    program.AnswerBoxes("Cancel");
    std::string was;
    ASSERT_NO_FATAL_FAILURE(RemoveWithABackupBesideRunValues(program, "journey-run-scale", was));

    // The user's own changes since: half the values deleted, one of the others changed.
    const std::vector<std::string>& names = machine.RunValueNames();
    {
        base::RegKey run;
        ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Microsoft\\Windows\\CurrentVersion\\Run", 0,
                                KEY_SET_VALUE, run.put()),
                  ERROR_SUCCESS);
        for (size_t i = 0; i < names.size(); i += 2) ASSERT_EQ(RegDeleteValueA(run.get(), names[i].c_str()), 0L);
        const std::string mine = "C:\\Program Files\\Mine\\mine.exe /mine";
        ASSERT_EQ(
            RegSetValueExA(run.get(), names[1].c_str(), 0, REG_SZ, (const BYTE*)mine.c_str(), (DWORD)mine.size() + 1),
            0L);
    }
    std::map<std::string, std::string> before;
    for (const std::string& n : names) before[n] = CurrentUserRunValue(n);

    const WatchedRestore restore = RestoreWatchingTheGuard(program, "journey-run-scale");
    EXPECT_EQ(restore.said, std::vector<std::string>{"The backup has been restored successfully."});
    EXPECT_EQ(CurrentUserRunValue(kRunFinding), was) << "the finding is not back";
    size_t changed = 0;
    for (const std::string& n : names)
        if (CurrentUserRunValue(n) != before[n] && ++changed <= 5) {
            ADD_FAILURE() << n << ": " << before[n] << " -> " << CurrentUserRunValue(n);
        }
    EXPECT_EQ(changed, 0u) << "values of the user's put back or replaced by the restore";
    EXPECT_EQ(restore.emptySeen, 0) << "the snapshot was seen empty (" << restore.looks << " looks)";
    // Whatever the user's own changes raised, the restore's own writes raised nothing.
    EXPECT_EQ(restore.recordsAdded.find(kRunFinding), std::string::npos) << restore.recordsAdded.substr(0, 2000);
    for (const std::string& line : base::SplitRawLines(restore.recordsAdded))
        EXPECT_TRUE(line.find("Seeded startup item") == std::string::npos || line.find(names[1]) != std::string::npos)
            << line;
    EXPECT_TRUE(program.Close());
}

// At scale: the same from a backup of an earlier build, which named no values, so that the restore puts
// the whole Run key back: it asks about each value finding of its keys (gone since, and nothing says
// the program's removal took it), then writes the 2,000 values and the finding. The main window
// answers throughout, the guard records none of the restore's writes as a change, and its snapshot is
// never seen empty.
TEST(ScanJourney, AtScaleAnEarlierBuildsBackupPutsBackTheWholeRunKeyAnsweringThroughout) {
    const SeededMachine machine(RunValuesAtScale());
    Program program;
    ASSERT_NE(program.Main(), nullptr);
    program.AnswerBoxes("Cancel");
    std::string was;
    ASSERT_NO_FATAL_FAILURE(RemoveWithABackupBesideRunValues(program, "journey-run-earlier", was));
    // What an earlier build's backup holds: the archive, without the record of the values it was made for.
    const std::string found = program.File("BackUp\\journey-run-earlier\\values-found.lst");
    ASSERT_TRUE(base::FileExists(found));
    ASSERT_TRUE(DeleteFileA(found.c_str()));

    const WatchedRestore restore = RestoreWatchingTheGuard(program, "journey-run-earlier");
    const std::vector<std::string>& said = restore.said;
    ASSERT_GE(said.size(), 2u);
    EXPECT_EQ(said.back(), "The backup has been restored successfully.");
    for (size_t i = 0; i + 1 < said.size(); ++i) EXPECT_NE(said[i].find("deleted since"), std::string::npos) << said[i];
    EXPECT_TRUE(std::any_of(said.begin(), said.end() - 1, [&](const std::string& q) {
        return base::UCase(q).find(base::UCase("CurrentVersion\\Run\\" + std::string(kRunFinding))) !=
               std::string::npos;
    })) << "the finding is not asked about";
    EXPECT_EQ(CurrentUserRunValue(kRunFinding), was) << "the finding is not back";
    for (const std::string& n : machine.RunValueNames())
        if (CurrentUserRunValue(n) == "(none)") {
            ADD_FAILURE() << "gone: " << n;
            break;
        }
    EXPECT_EQ(restore.emptySeen, 0) << "the snapshot was seen empty (" << restore.looks << " looks)";
    EXPECT_EQ(restore.recordsAdded, "") << restore.recordsAdded.substr(0, 2000);
    EXPECT_TRUE(program.Close());
}

// The values of HKEY_CURRENT_USER's Run key as the startup guard writes them: the names upper-cased,
// a text's data without quotes and line breaks.
using RunValueSet = std::set<std::pair<std::string, std::string>>;
std::string AsTheGuardWritesIt(std::string data) {
    std::erase(data, '"');
    std::replace(data.begin(), data.end(), '\r', ' ');
    std::replace(data.begin(), data.end(), '\n', ' ');
    return data;
}
RunValueSet CurrentUserRunValues() {
    RunValueSet out;
    base::RegKey run;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Microsoft\\Windows\\CurrentVersion\\Run", 0, KEY_QUERY_VALUE,
                      run.put()) != ERROR_SUCCESS)
        return out;
    for (DWORD i = 0;; ++i) {
        char name[16384] = {};
        BYTE data[8192] = {};
        DWORD nameLen = sizeof name, dataLen = sizeof data - 1, type = 0;
        if (RegEnumValueA(run.get(), i, name, &nameLen, nullptr, &type, data, &dataLen) != ERROR_SUCCESS) break;
        const bool text = type == REG_SZ || type == REG_EXPAND_SZ;
        out.emplace(base::UCase(AsTheGuardWritesIt(std::string(name, nameLen))),
                    text ? AsTheGuardWritesIt(reinterpret_cast<const char*>(data)) : std::string("(not a text)"));
    }
    return out;
}
// The startup guard's snapshot of that key ("HCURUN"): its entries up to the count it states.
RunValueSet SnapshotRunValues(const std::string& snapshot) {
    std::map<std::string, std::string> keys;
    std::string section;
    for (const std::string& line : base::SplitRawLines(base::ReadWhole(snapshot))) {
        if (!line.empty() && line.front() == '[') section = line;
        const size_t eq = line.find('=');
        if (eq != std::string::npos) keys[section + line.substr(0, eq)] = line.substr(eq + 1);
    }
    RunValueSet out;
    const long last = std::atol(keys["[STUPC]HCURUN"].c_str());
    for (long i = 0; i <= last; ++i) {
        const std::string index = std::to_string(i);
        const std::string data = keys["[Values]HCURUNV" + index];
        out.emplace(base::UCase(keys["[Values]HCURUNK" + index]), data);
    }
    return out;
}

// Each scan the installed program's scan logs record, its text (a log holds the scans of a day).
std::vector<std::string> ScansLogged() {
    std::vector<std::string> out;
    const std::string logs = journey::InstallFolder() + "\\logs", head = "Scanning initialized on";
    for (const std::string& f : journey::FilesIn(logs, "ScanLog*.log")) {
        const std::string log = base::ReadWhole(logs + "\\" + f);
        for (size_t at = log.find(head); at != std::string::npos;) {
            const size_t next = log.find(head, at + head.size());
            out.push_back(log.substr(at, next == std::string::npos ? std::string::npos : next - at));
            at = next;
        }
    }
    return out;
}

// A busy day at scale, in one program life, with the startup guard on and a password set: the
// scheduled task starts "Corvane.exe /SCAN", its question is answered OK and that full scan runs; at
// its Continue the password page waits, and a folder chosen on the Explorer menu meanwhile waits
// with it; the password given, the full scan's list is quarantined and deleted (the Run value
// finding among 2,000 Run values of the user's own), then the folder scan runs and its list is read.
// The user deletes startup items by other routes (reg.exe, the registry API), restores the backup
// while the guard watches, and sets Edit Startup Items on System Guards, then closes the program.
// The machine after: the finding back and nothing the user deleted; the guard's snapshot never seen
// empty and holding the key as it is; one scan for the schedule and the folder scanned once; no
// Corvane left running, no snapshot left and nothing in the error log; the main window answering
// throughout (the probe).
TEST(ScanJourney, AtScaleABusyDayOfCrossingFeaturesLeavesTheRunKeyAsTheUserLeftIt) {
    ASSERT_NO_FATAL_FAILURE(SetAPassword("Secret1"));
    const SeededMachine machine(RunValuesAtScale());
    const std::string folder = "C:\\busy day folder", spy = folder + "\\sdbot.exe";
    // Made once the full scan has ended (a run cut short may have left it).
    DeleteFileA(spy.c_str());
    RemoveDirectoryA(folder.c_str());
    Program::Options options = ScheduledStart();
    options.keepSettings = true;
    std::optional<Program> program(std::in_place, options);
    ASSERT_NE(program->Main(), nullptr);
    journey::Step("the scheduled start's question");
    const auto question = StartUpQuestion(*program);
    ASSERT_TRUE(question.has_value());
    ASSERT_TRUE(question->Press("OK"));
    // The guards start once the start-up check has its answer.
    ASSERT_TRUE(StartupGuardOn(*program)) << "the startup guard is off";
    SnapshotWatch watch(program->File("stpReglst.qvl"));
    ASSERT_TRUE(journey::WaitUntil([&] { return journey::ScanWindowShown(*program); }, 30000)) << "no scan after OK";
    ASSERT_TRUE(journey::WaitForScanEnd(*program)) << "the scheduled scan did not end";
    ASSERT_TRUE(program->ClickButton("Continue"));
    ASSERT_NE(program->FindWindowTitled("Enter Passwrod", 15000), nullptr) << "Continue asked no password\n"
                                                                           << journey::DescribeWindows(program->Pid());

    // Explorer's folder request while the password page waits: it waits too.
    ASSERT_TRUE(CreateDirectoryA(folder.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS);
    base::WriteText(spy, "not really a bot");
    {
        const programtest::FolderMenu menu(program->Folder());
        ASSERT_TRUE(menu.Registered()) << menu.Error();
        ASSERT_EQ(menu.ScanWith(std::vector<std::string>{folder}), S_OK);
    }
    EXPECT_TRUE(journey::WaitUntil(
        [&] {
            return StatusLine(*program) ==
                   "A question waits for its answer: The folder scan follows once it is answered.";
        },
        20000))
        << "the status line says: " << StatusLine(*program);
    journey::WaitUntil([&] { return journey::ScanWindowShown(*program); }, 3000);
    EXPECT_FALSE(journey::ScanWindowShown(*program)) << "a scan runs under the password page";
    ASSERT_TRUE(journey::AnswerPasswordPage(*program, {"Secret1"}, "OK"));
    HWND list = journey::ResultsList(*program, 120000);
    ASSERT_NE(list, nullptr) << "no results list after the password\n" << journey::DescribeWindows(program->Pid());
    std::string was;
    const RunValueSet beforeTheRemoval = CurrentUserRunValues();
    ASSERT_NO_FATAL_FAILURE(
        RemoveTheRunFindingWithABackup(*program, journey::ListViewRows(list, kColumns), "journey-busy-day", was));
    // What the removal took from the key (the finding among it) is what the restore puts back.
    const RunValueSet afterTheRemoval = CurrentUserRunValues();
    RunValueSet removed;
    std::set_difference(beforeTheRemoval.begin(), beforeTheRemoval.end(), afterTheRemoval.begin(),
                        afterTheRemoval.end(), std::inserter(removed, removed.end()));

    // The list closed: the folder scan that waited runs now, once.
    ASSERT_TRUE(journey::CloseResults(*program)) << "the results window stays after Close";
    ASSERT_TRUE(journey::WaitUntil([&] { return journey::ScanWindowShown(*program); }, 60000))
        << "the waiting folder scan did not run";
    ASSERT_TRUE(journey::WaitForScanEnd(*program)) << "the folder scan did not end";
    ASSERT_TRUE(program->ClickButton("Continue"));
    list = journey::ResultsList(*program);
    ASSERT_NE(list, nullptr) << "no results list after the folder scan";
    EXPECT_GE(FileRow(journey::ListViewRows(list, kColumns), spy), 0) << "the folder scan does not list the file";

    // The user's own deletions since the backup, by other routes: one by reg.exe, half by the API.
    journey::Step("the user's own changes to the Run key");
    const std::vector<std::string>& names = machine.RunValueNames();
    ASSERT_EQ(base::RunAndWait("reg.exe delete \"HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Run\" /v \"" +
                               names[0] + "\" /f"),
              0);
    {
        base::RegKey run;
        ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Microsoft\\Windows\\CurrentVersion\\Run", 0,
                                KEY_SET_VALUE, run.put()),
                  ERROR_SUCCESS);
        for (size_t i = 2; i < names.size(); i += 2) ASSERT_EQ(RegDeleteValueA(run.get(), names[i].c_str()), 0L);
    }
    ASSERT_EQ(CurrentUserRunValue(names[0]), "(none)") << "reg.exe did not delete it";
    const RunValueSet leftByTheUser = CurrentUserRunValues();

    const WatchedRestore restore = RestoreWatchingTheGuard(*program, "journey-busy-day");
    EXPECT_EQ(restore.said, std::vector<std::string>{"The backup has been restored successfully."});
    EXPECT_EQ(CurrentUserRunValue(kRunFinding), was) << "the finding is not back";
    RunValueSet expected = leftByTheUser;
    expected.insert(removed.begin(), removed.end());
    auto expectTheKeyAsTheUserLeftIt = [&](const char* when) {
        const RunValueSet now = CurrentUserRunValues();
        size_t shown = 0;
        for (const auto& v : now)
            if (!expected.count(v) && ++shown <= 5) ADD_FAILURE() << when << ", not left so by the user: " << v.first;
        for (const auto& v : expected)
            if (!now.count(v) && ++shown <= 10) ADD_FAILURE() << when << ", gone: " << v.first;
    };
    expectTheKeyAsTheUserLeftIt("after the restore");
    EXPECT_EQ(restore.recordsAdded.find(kRunFinding), std::string::npos) << restore.recordsAdded.substr(0, 2000);

    // System Guards: Edit Startup Items set, the key listed as it is.
    HWND items = journey::OpenStartupItems(*program, kRunFinding, 180000);
    ASSERT_NE(items, nullptr) << "the restored finding is not listed\n" << journey::DescribeWindows(program->Pid());
    EXPECT_GE(journey::ListBoxRowHolding(items, names[1]), 0) << "a value the user kept is not listed";
    EXPECT_LT(journey::ListBoxRowHolding(items, names[2]), 0) << "a value the user deleted is listed";
    expectTheKeyAsTheUserLeftIt("after Set");
    // The guard's snapshot holds the key as it is.
    const std::string snapshot = program->File("stpReglst.qvl");
    EXPECT_TRUE(journey::WaitUntil([&] { return SnapshotRunValues(snapshot) == CurrentUserRunValues(); }, 10000))
        << "the guard's snapshot holds " << SnapshotRunValues(snapshot).size() << " values, the key "
        << CurrentUserRunValues().size();
    EXPECT_EQ(watch.Stop(), 0) << "the snapshot was seen empty (" << watch.Looks() << " looks)";

    EXPECT_TRUE(program->Close());
    program.reset();
    expectTheKeyAsTheUserLeftIt("after the close");
    EXPECT_EQ(programtest::CountProcesses("Corvane.exe"), 0) << "a Corvane is left running";
    EXPECT_EQ(journey::Leftovers(), std::vector<std::string>{}) << "left in the program folder after the close";
    // One scan for the schedule, and the folder's once.
    const std::vector<std::string> scans = ScansLogged();
    const auto naming = [&](const std::string& what) {
        return std::count_if(scans.begin(), scans.end(), [&](const std::string& scan) {
            return base::UCase(scan).find(base::UCase(what)) != std::string::npos;
        });
    };
    EXPECT_EQ(scans.size(), 2u) << "scans run: one for the schedule and one for the folder";
    EXPECT_EQ(naming(kRunFinding), 1) << "scans that found the Run value finding";
    EXPECT_EQ(naming("FILE:" + spy), 1) << "scans of the folder";
    const std::string errorLog = journey::InstallFolder() + "\\logs\\errorlog.txt";
    EXPECT_EQ(base::FileExists(errorLog) ? base::ReadWhole(errorLog) : std::string(), "");
    DeleteFileA(spy.c_str());
    RemoveDirectoryA(folder.c_str());
}

}  // namespace

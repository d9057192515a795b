// Journeys on a Windows set to a locale whose legacy code page is not the Western one: Russian
// (1251). The run sets the locale (Wine takes it from LC_ALL); the program's text stays UTF-8.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/journeys/Journey.h"
#include "base/ProgramText.h"
#include "base/testing/seeded/SeededMachine.h"
#include "core/SettingsStore.h"

namespace {

using journey::Program;

// The month's abbreviation and the day as the system writes them for the date, in UTF-8.
std::string MonthAndDay(const SYSTEMTIME& t) {
    wchar_t wide[64] = {};
    GetDateFormatW(LOCALE_USER_DEFAULT, 0, &t, L"MMM dd", wide, 64);
    std::string text(256, '\0');
    text.resize(static_cast<size_t>(
        WideCharToMultiByte(CP_UTF8, 0, wide, -1, text.data(), static_cast<int>(text.size()), nullptr, nullptr) - 1));
    return text;
}

bool HoldsBeyondAscii(const std::string& text) {
    for (const char c : text)
        if (static_cast<unsigned char>(c) >= 0x80) return true;
    return false;
}

// A full scan of the seeded machine on a Russian Windows: the home panel's last scan shows the
// date as its characters ("дек. 14, 2026 @ ..."), and the scan log, file dates and sizes included,
// is UTF-8 whole.
TEST(LocaleJourney, OnARussianWindowsTheScanDateAndTheScanLogAreTheirCharacters) {
    ASSERT_EQ(PRIMARYLANGID(LANGIDFROMLCID(GetUserDefaultLCID())), LANG_RUSSIAN)
        << "the machine is not set to Russian (LC_ALL, the build's locales folder)";
    SYSTEMTIME start{};
    GetLocalTime(&start);
    const std::string month = MonthAndDay(start);
    ASSERT_TRUE(HoldsBeyondAscii(month)) << "the month's name is ASCII: " << month;

    testing_support::SeededMachine machine;
    Program program;
    ASSERT_NE(program.Main(), nullptr) << "the main window never showed";
    program.AnswerBoxes("Cancel");
    // Before any scan the home page's one date is its definitions' last update, written as the
    // system writes a date (the month in Russian), not in fixed English month names.
    {
        WIN32_FILE_ATTRIBUTE_DATA data{};
        ASSERT_TRUE(GetFileAttributesExA(program.File("defs.dat").c_str(), GetFileExInfoStandard, &data));
        FILETIME local{};
        SYSTEMTIME updated{};
        FileTimeToLocalFileTime(&data.ftLastWriteTime, &local);
        FileTimeToSystemTime(&local, &updated);
        const std::string updateMonth = MonthAndDay(updated);
        std::string update;
        EXPECT_TRUE(
            journey::WaitUntil([&] { return !(update = program.ShownTextStarting(updateMonth)).empty(); }, 20000))
            << "the home page shows no last update of " << updateMonth;
    }
    ASSERT_TRUE(journey::ChooseScan(program, "Full Scan"));
    ASSERT_TRUE(journey::WaitForScanEnd(program)) << "the scan did not end";
    ASSERT_TRUE(program.ClickButton("Continue"));
    ASSERT_NE(journey::ResultsList(program), nullptr) << "the seeded machine gave no findings";
    ASSERT_TRUE(journey::CloseResults(program));

    // The home page, as a person comes back to it: its last scan's date.
    std::string shown;
    const bool dated = journey::WaitUntil(
        [&] {
            shown = program.ShownTextStarting(month);
            if (shown.empty()) program.ClickButton("Home", 500);
            return !shown.empty();
        },
        20000);
    EXPECT_TRUE(dated) << "the home page shows no date of " << month << ": "
                       << program.ShownTextStarting("\xEF\xBF\xBD");
    EXPECT_TRUE(base::IsUtf8(shown)) << shown;

    const std::string log = journey::Bytes(journey::NewestScanLog());
    ASSERT_NE(log.find("Modify Date:"), std::string::npos) << "no file's dates in the scan log";
    EXPECT_TRUE(HoldsBeyondAscii(log)) << "no Russian text in the scan log";
    size_t broken = 0, lines = 0;
    for (size_t at = 0; at < log.size(); ++lines) {
        size_t end = log.find('\n', at);
        if (end == std::string::npos) end = log.size();
        const std::string line = log.substr(at, end - at);
        if (!base::IsUtf8(line) && ++broken <= 5) ADD_FAILURE() << "not UTF-8: " << line;
        at = end + 1;
    }
    EXPECT_EQ(broken, 0u) << "of " << lines << " lines of the scan log";
    // A file's dates in the Russian time format: no 12-hour mark of another language.
    for (size_t at = log.find("Modify Date:"); at != std::string::npos; at = log.find("Modify Date:", at + 1)) {
        const std::string line = log.substr(at, log.find('\r', at) - at);
        const std::string end = line.size() >= 2 ? line.substr(line.size() - 2) : line;
        EXPECT_TRUE(end != "AM" && end != "PM") << line;
    }
    EXPECT_TRUE(program.Close());
}

// ---- the keyboard alone

// Enter or Escape on every box the program shows until none has come for `quietMs`: the texts.
std::vector<std::string> AnswerEveryBoxByKeys(const Program& program, WORD key, DWORD quietMs = 3000) {
    std::vector<std::string> said;
    for (int i = 0; i < 20; ++i) {
        auto box = journey::WaitForBox(program.Pid(), quietMs);
        if (!box) break;
        said.push_back(box->text);
        if (!journey::AnswerBoxByKeys(program, box->text.substr(0, 20), {{key}})) break;
    }
    return said;
}

// The window of the program that has the keyboard, waited for.
bool KeyboardIn(HWND window) {
    return journey::WaitUntil([&] { return GetForegroundWindow() == window; }, 10000);
}

bool IsClass(HWND h, const char* cls) { return h && _stricmp(journey::ClassOf(h).c_str(), cls) == 0; }

// The whole day on a Russian Windows by the keyboard alone (Tab, Shift+Tab, Enter, Escape, Space,
// the arrows, Alt and a letter; the mouse never moves): a custom scan chosen on the home page,
// its options reached by Tab; the results list walked by Tab, a row unticked by Space, Quarantine
// by Alt+Q with the backup's name typed, Delete by Alt+D and its question; the backup restored from
// the Results page; an option cleared and saved; System Guards' startup tab, its guard switched on
// with Set and Edit Startup Items listed; Live Update opened and closed by Escape; the Alerts page;
// Alt+F4 and Enter. The machine then holds what each step did.
TEST(LocaleJourney, TheWholeDayByTheKeyboardAlone) {
    testing_support::SeededMachine machine;
    Program program;
    ASSERT_NE(program.Main(), nullptr) << "the main window never showed";
    // The start-up check's question (the seeded programs run) answered Escape: nothing removed.
    journey::WaitUntil(
        [&] {
            if (journey::ShownBox(program.Pid())) AnswerEveryBoxByKeys(program, VK_ESCAPE, 500);
            return program.StartUpCheckDone();
        },
        120000);
    AnswerEveryBoxByKeys(program, VK_ESCAPE, 1500);
    ASSERT_TRUE(KeyboardIn(program.Main())) << "the main window has not the keyboard";

    // The home page's Start Scan, the scan choice's Custom Volume Scan by the arrows, Next.
    journey::Step("the scan chosen by keys");
    ASSERT_TRUE(journey::TabTo(program, "Start Scan")) << journey::DescribeWindows(program.Pid());
    journey::PressKey(VK_RETURN);
    ASSERT_TRUE(journey::TabUntil(program, [](HWND h) {
        return IsClass(h, "Button") && (GetWindowLongA(h, GWL_STYLE) & BS_TYPEMASK) == BS_RADIOBUTTON;
    })) << "Tab never reached the scan choice";
    for (int i = 0; i < 3 && journey::TextOf(journey::Focused(program)) != "Custom Volume Scan"; ++i) {
        const HWND before = journey::Focused(program);
        journey::PressKey(VK_DOWN);
        journey::WaitUntil([&] { return journey::Focused(program) != before; }, 3000);
    }
    ASSERT_EQ(journey::TextOf(journey::Focused(program)), "Custom Volume Scan");
    ASSERT_TRUE(journey::TabTo(program, "Next >>"));
    journey::PressKey(VK_RETURN);
    // Escape on the custom panel is its Cancel; Next opens it again.
    ASSERT_TRUE(journey::TabTo(program, "Scan Memory")) << "the custom panel's options are not reached";
    journey::PressKey(VK_ESCAPE);
    ASSERT_TRUE(journey::WaitUntil([&] { return !program.FindButton("Scan Memory", 0); }, 10000))
        << "Escape left the custom panel open";
    ASSERT_TRUE(journey::WaitUntil([&] { return journey::Focused(program) != nullptr; }, 5000))
        << "the keyboard went nowhere after Escape";
    ASSERT_TRUE(journey::TabTo(program, "Next >>")) << "Escape did not lead back to the scan choice";
    journey::PressKey(VK_RETURN);
    // The custom panel: Scan Memory cleared by Space, the tree's drives cleared (Space on its top),
    // Scan Registry and Scan Cookies kept; Alt+N.
    ASSERT_TRUE(journey::TabTo(program, "Scan Memory")) << "the custom panel's options are not reached";
    HWND memory = journey::Focused(program);
    if (SendMessageA(memory, BM_GETCHECK, 0, 0) == BST_CHECKED) {
        journey::PressKey(VK_SPACE);
        ASSERT_TRUE(journey::WaitUntil([&] { return SendMessageA(memory, BM_GETCHECK, 0, 0) != BST_CHECKED; }, 5000));
    }
    for (const char* box : {"Scan Registry", "Scan Cookies"}) {
        ASSERT_TRUE(journey::TabTo(program, box));
        HWND h = journey::Focused(program);
        if (SendMessageA(h, BM_GETCHECK, 0, 0) != BST_CHECKED) journey::PressKey(VK_SPACE);
        ASSERT_TRUE(journey::WaitUntil([&] { return SendMessageA(h, BM_GETCHECK, 0, 0) == BST_CHECKED; }, 5000)) << box;
    }
    ASSERT_TRUE(journey::TabUntil(program, [](HWND h) { return IsClass(h, WC_TREEVIEWA); }))
        << "the tree is not reached";
    HWND tree = journey::Focused(program);
    journey::PressKey(VK_HOME);
    HTREEITEM top = journey::TreeItem(tree, {"My Computer"});
    ASSERT_NE(top, nullptr);
    ASSERT_TRUE(journey::WaitUntil([&] { return TreeView_GetSelection(tree) == top; }, 5000));
    for (int i = 0; i < 2 && journey::TreeItemChecked(tree, top); ++i) {
        journey::PressKey(VK_SPACE);
        journey::WaitUntil([&] { return !journey::TreeItemChecked(tree, top); }, 3000);
    }
    ASSERT_FALSE(journey::TreeItemChecked(tree, top)) << "Space left the drives ticked";
    // Tab leaves the tree and Shift+Tab comes back to it.
    journey::PressKey(VK_TAB);
    ASSERT_TRUE(journey::WaitUntil([&] { return journey::Focused(program) != tree; }, 3000)) << "the tree kept Tab";
    journey::PressKey(VK_TAB, {VK_SHIFT});
    ASSERT_TRUE(journey::WaitUntil([&] { return journey::Focused(program) == tree; }, 3000))
        << "Shift+Tab did not come back to the tree";
    journey::PressKey('N', {VK_MENU});
    ASSERT_TRUE(journey::WaitUntil([&] { return journey::ScanWindowShown(program); }, 10000))
        << "Alt+N started no scan";
    // What the scan tells on the way answered Enter, until its Continue shows.
    journey::Step("the custom scan");
    ASSERT_TRUE(journey::WaitUntil(
        [&] {
            if (journey::ShownBox(program.Pid())) AnswerEveryBoxByKeys(program, VK_RETURN, 200);
            return program.FindButton("Continue", 0) != nullptr;
        },
        300000))
        << "the scan did not end";
    // Enter on the finished window is its Continue.
    const HWND cont = program.FindButton("Continue", 10000);
    ASSERT_NE(cont, nullptr);
    ASSERT_TRUE(KeyboardIn(GetAncestor(cont, GA_ROOT))) << "the finished scan's window has not the keyboard";
    journey::PressKey(VK_RETURN);
    HWND list = journey::ResultsList(program);
    ASSERT_NE(list, nullptr) << "Enter opened no results list";
    HWND results = GetAncestor(list, GA_ROOT);
    ASSERT_TRUE(KeyboardIn(results));
    ASSERT_TRUE(journey::WaitUntil([&] { return journey::Focused(program) == list; }, 5000))
        << "the list has not the keyboard as it opens";
    auto rows = journey::ListViewRows(list, 3);
    ASSERT_GE(rows.size(), 2u) << "the custom scan found too little";

    // Tab through the list and its buttons, round to the list.
    std::vector<std::string> reached;
    for (int i = 0; i < 8; ++i) {
        const HWND before = journey::Focused(program);
        journey::PressKey(VK_TAB);
        journey::WaitUntil([&] { return journey::Focused(program) != before; }, 3000);
        if (journey::Focused(program) == list) break;
        reached.push_back(journey::TextOf(journey::Focused(program)));
    }
    for (const char* b : {"&Quarantine", "&Keep", "&Delete", "&Close"})
        EXPECT_NE(std::find(reached.begin(), reached.end(), b), reached.end()) << "Tab never reached " << b;
    ASSERT_EQ(journey::Focused(program), list) << "Tab did not come round to the list";
    // The second row unticked: Down, Space.
    journey::PressKey(VK_HOME);
    journey::PressKey(VK_DOWN);
    journey::PressKey(VK_SPACE);
    ASSERT_TRUE(journey::WaitUntil([&] { return !journey::ListViewRows(list, 3)[1].checked; }, 5000))
        << "Space did not untick the row Down reached";
    rows = journey::ListViewRows(list, 3);
    const std::string keptItem = rows[1].cells[2];

    // Quarantine left at its name by Escape: nothing made, the keyboard back in the list.
    journey::PressKey('Q', {VK_MENU});
    ASSERT_TRUE(journey::AnswerBoxByKeys(program, "", {{VK_RETURN}})) << "Alt+Q asked nothing";
    HWND leftName = program.FindWindowTitled("Enter Backup Name");
    ASSERT_NE(leftName, nullptr) << "no window asking for the backup's name";
    ASSERT_TRUE(KeyboardIn(leftName));
    journey::PressKey(VK_ESCAPE);
    ASSERT_TRUE(journey::WaitUntil([&] { return !IsWindowVisible(leftName); }, 10000)) << "Escape left the name open";
    ASSERT_TRUE(KeyboardIn(results)) << "the keyboard did not come back to the list after Escape";
    EXPECT_TRUE(journey::WaitUntil([&] { return journey::Focused(program) == list; }, 5000))
        << "the list has not the keyboard after Escape";
    // Quarantine: its question, the backup's name typed, its box.
    journey::PressKey('Q', {VK_MENU});
    ASSERT_TRUE(journey::AnswerBoxByKeys(program, "", {{VK_RETURN}})) << "Alt+Q asked nothing";
    HWND nameWindow = program.FindWindowTitled("Enter Backup Name");
    ASSERT_NE(nameWindow, nullptr) << "no window asking for the backup's name";
    ASSERT_TRUE(KeyboardIn(nameWindow));
    HWND nameField = program.FindControl("Edit", 5000, nameWindow);
    ASSERT_NE(nameField, nullptr);
    ASSERT_TRUE(journey::WaitUntil([&] { return journey::Focused(program) == nameField; }, 5000))
        << "the name's field has not the keyboard";
    journey::PressCharacters("день-клавиш");
    ASSERT_TRUE(journey::WaitUntil([&] { return journey::FieldText(nameField) == "день-клавиш"; }, 5000));
    journey::PressKey(VK_RETURN);
    ASSERT_TRUE(journey::AnswerBoxByKeys(program, "день-клавиш", {{VK_RETURN}})) << "no box naming the backup";
    ASSERT_TRUE(KeyboardIn(results)) << "the keyboard did not come back to the list after the box";
    // Delete: its question, Enter; what the removal tells, Enter.
    journey::PressKey('D', {VK_MENU});
    ASSERT_TRUE(journey::AnswerBoxByKeys(program, "", {{VK_RETURN}})) << "Alt+D asked nothing";
    for (const auto& t : AnswerEveryBoxByKeys(program, VK_RETURN)) std::printf("after Delete: %s\n", t.c_str());
    ASSERT_TRUE(journey::WaitUntil([&] { return journey::ListViewRows(list, 3).size() == 1; }, 60000))
        << "the ticked rows stayed listed";
    for (const auto& r : rows)
        if (r.cells[2] != keptItem && (r.cells[0] == "Tracking Cookie" || r.cells[0] == "Malware File")) {
            EXPECT_EQ(GetFileAttributesA(r.cells[2].c_str()), INVALID_FILE_ATTRIBUTES) << "still there: " << r.cells[2];
        }
    const DWORD backup = GetFileAttributesW(base::WidePath(program.File("BackUp\\день-клавиш")).c_str());
    EXPECT_TRUE(backup != INVALID_FILE_ATTRIBUTES && (backup & FILE_ATTRIBUTE_DIRECTORY)) << "no backup made";
    // Escape is Close.
    ASSERT_TRUE(KeyboardIn(results));
    journey::PressKey(VK_ESCAPE);
    ASSERT_TRUE(journey::WaitUntil([&] { return !IsWindowVisible(results); }, 10000)) << "Escape left the list open";
    ASSERT_TRUE(KeyboardIn(program.Main()));

    // The Results page: the backup chosen by the arrows, Restore, its box.
    journey::Step("the backup restored by keys");
    ASSERT_TRUE(journey::TabTo(program, "Results"));
    journey::PressKey(VK_RETURN);
    HWND backups = nullptr;
    ASSERT_TRUE(journey::TabUntil(program, [&](HWND h) {
        if (!IsClass(h, "ListBox") || journey::ListBoxRowHolding(h, "день-клавиш") < 0) return false;
        backups = h;
        return true;
    })) << "Tab never reached the backups";
    const int backupRow = journey::ListBoxRowHolding(backups, "день-клавиш");
    for (int i = 0; i < 50 && journey::ListBoxSelected(backups) != backupRow; ++i) {
        journey::PressKey(journey::ListBoxSelected(backups) < backupRow ? VK_DOWN : VK_UP);
        journey::WaitUntil([&] { return journey::ListBoxSelected(backups) >= 0; }, 1000);
    }
    ASSERT_EQ(journey::ListBoxSelected(backups), backupRow);
    ASSERT_TRUE(journey::TabTo(program, "Restore"));
    journey::PressKey(VK_RETURN);
    const auto restored = AnswerEveryBoxByKeys(program, VK_RETURN, 20000);
    for (const auto& t : restored) std::printf("after Restore: %s\n", t.c_str());
    ASSERT_FALSE(restored.empty()) << "the restore said nothing";
    EXPECT_EQ(restored.back(), "The backup has been restored successfully.");
    for (const auto& r : rows)
        if (r.cells[0] == "Tracking Cookie") {
            EXPECT_NE(GetFileAttributesA(r.cells[2].c_str()), INVALID_FILE_ATTRIBUTES)
                << "not restored: " << r.cells[2];
        }

    // Options: Play sounds cleared by Space, Save by Enter.
    journey::Step("an option by keys");
    ASSERT_TRUE(KeyboardIn(program.Main()));
    ASSERT_TRUE(journey::TabTo(program, "Options"));
    journey::PressKey(VK_RETURN);
    ASSERT_TRUE(journey::TabTo(program, "Play sounds")) << "the options page is not reached";
    HWND sounds = journey::Focused(program);
    const bool soundsWere = SendMessageA(sounds, BM_GETCHECK, 0, 0) == BST_CHECKED;
    journey::PressKey(VK_SPACE);
    ASSERT_TRUE(journey::WaitUntil(
        [&] { return (SendMessageA(sounds, BM_GETCHECK, 0, 0) == BST_CHECKED) != soundsWere; }, 5000));
    EXPECT_TRUE(journey::WaitUntil([&] { return journey::ShowsFocusMark(sounds); }, 3000))
        << "the box Space cleared shows no focus mark";
    ASSERT_TRUE(journey::TabTo(program, "Save"));
    journey::PressKey(VK_RETURN);
    ASSERT_TRUE(program.FindButton("Start Scan", 20000)) << "Save did not go back to the home page";

    // System Guards: the startup tab, its guard on by Space and Set, Edit Startup Items listed.
    journey::Step("System Guards by keys");
    ASSERT_TRUE(journey::TabTo(program, "System Guards"));
    journey::PressKey(VK_RETURN);
    ASSERT_TRUE(journey::TabTo(program, "Startup Guard")) << "the guards' tabs are not reached";
    journey::PressKey(VK_RETURN);
    for (const char* box : {"Enable Startup Guard", "Edit Startup Items"}) {
        ASSERT_TRUE(journey::TabTo(program, box)) << box;
        HWND h = journey::Focused(program);
        if (SendMessageA(h, BM_GETCHECK, 0, 0) != BST_CHECKED) journey::PressKey(VK_SPACE);
        ASSERT_TRUE(journey::WaitUntil([&] { return SendMessageA(h, BM_GETCHECK, 0, 0) == BST_CHECKED; }, 5000)) << box;
        // Its Set is the next stop.
        const HWND before = journey::Focused(program);
        journey::PressKey(VK_TAB);
        ASSERT_TRUE(journey::WaitUntil([&] { return journey::Focused(program) != before; }, 3000));
        ASSERT_EQ(journey::TextOf(journey::Focused(program)), "Set") << "the next stop after " << box;
        journey::PressKey(VK_RETURN);
        AnswerEveryBoxByKeys(program, VK_RETURN, 1500);
    }
    EXPECT_TRUE(journey::WaitUntil([&] { return !program.ShownTextStarting("Enabled").empty(); }, 10000));
    EXPECT_TRUE(journey::WaitUntil(
        [&] {
            for (HWND list : journey::Descendants(program.Main(), "ListBox"))
                if (IsWindowVisible(list) && journey::ListBoxRowHolding(list, "Registry(") >= 0) return true;
            return false;
        },
        20000))
        << "Edit Startup Items listed nothing";
    // A row chosen by the arrows, Delete by Enter: the row marked, the keyboard moved on from the
    // button that greyed itself.
    HWND startup = nullptr;
    ASSERT_TRUE(journey::TabUntil(program, [&](HWND h) {
        return IsClass(h, "ListBox") && journey::ListBoxRowHolding(h, "Registry(") >= 0 && (startup = h) != nullptr;
    })) << "Tab never reached the startup items";
    journey::PressKey(VK_HOME);
    ASSERT_TRUE(journey::WaitUntil([&] { return journey::ListBoxSelected(startup) == 0; }, 5000));
    ASSERT_TRUE(journey::TabTo(program, "Delete"));
    HWND deleteButton = journey::Focused(program);
    journey::PressKey(VK_RETURN);
    AnswerEveryBoxByKeys(program, VK_ESCAPE, 1500);
    EXPECT_TRUE(journey::WaitUntil(
        [&] {
            HWND now = journey::Focused(program);
            return now && now != deleteButton && IsWindowVisible(now) && IsWindowEnabled(now);
        },
        5000))
        << "the keyboard went nowhere after Delete";

    // Live Update, and Escape.
    journey::Step("Live Update and Escape");
    ASSERT_TRUE(KeyboardIn(program.Main()));
    ASSERT_TRUE(journey::TabTo(program, "Live Update"));
    journey::PressKey(VK_RETURN);
    HWND update = program.FindWindowTitled("Liveupdate", 15000);
    ASSERT_NE(update, nullptr) << "Enter opened no Live Update";
    ASSERT_TRUE(KeyboardIn(update));
    journey::PressKey(VK_ESCAPE);
    ASSERT_TRUE(journey::WaitUntil([&] { return !IsWindowVisible(update); }, 10000)) << "Escape left Live Update open";

    // Alerts.
    ASSERT_TRUE(KeyboardIn(program.Main()));
    ASSERT_TRUE(journey::TabTo(program, "Alerts"));
    journey::PressKey(VK_RETURN);
    EXPECT_TRUE(journey::TabTo(program, "Authorize")) << "the Alerts page is not reached";

    // Alt+F4, Enter.
    journey::PressKey(VK_F4, {VK_MENU});
    ASSERT_TRUE(journey::AnswerBoxByKeys(program, "", {{VK_RETURN}})) << "Alt+F4 asked nothing";
    EXPECT_EQ(program.WaitForExit(60000), std::optional<DWORD>(0)) << "Enter did not close the program";
    EXPECT_EQ(settings::GetSetting("ScanSections", "PlaySounds", "?"), soundsWere ? "False" : "True");
    EXPECT_EQ(journey::Leftovers(), std::vector<std::string>{});
}

}  // namespace

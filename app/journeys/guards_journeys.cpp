// Journeys through the real-time guards and the System Guards window: alerts undone and
// authorized, startup items listed, disabled and enabled again, the home-page guard.
#include <gtest/gtest.h>
#include <shlobj.h>
#include <windows.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/journeys/GuardsWindow.h"
#include "app/journeys/Journey.h"
#include "base/Handles.h"
#include "base/Text.h"
#include "base/testing/Testing.h"
#include "base/testing/seeded/SeededMachine.h"
#include "core/SettingsStore.h"

namespace {

using journey::GuardShownOn;
using journey::MainList;
using journey::OpenGuardsTab;
using journey::OpenStartupItems;
using journey::Program;
using journey::SetSwitch;
using journey::Shown;
using journey::ShowsBeside;

constexpr const char* kRunKey = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";

bool SetRunValue(const std::string& name, const std::string& data, DWORD type = REG_SZ) {
    HKEY key = nullptr;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, kRunKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr) != 0)
        return false;
    const bool ok = RegSetValueExA(key, name.c_str(), 0, type, reinterpret_cast<const BYTE*>(data.c_str()),
                                   static_cast<DWORD>(data.size() + 1)) == 0;
    RegCloseKey(key);
    return ok;
}

// The Run value's type and its data as stored, terminator included ("" when it is not there).
std::string RunValue(const std::string& name, HKEY root = HKEY_CURRENT_USER) {
    HKEY key = nullptr;
    if (RegOpenKeyExA(root, kRunKey, 0, KEY_READ, &key) != 0) return {};
    char data[1024] = {};
    DWORD size = sizeof data - 1, type = 0;
    std::string out;
    if (RegQueryValueExA(key, name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(data), &size) == 0)
        out = std::to_string(type) + ":" + std::string(data, size);
    RegCloseKey(key);
    return out;
}

void DeleteRunValue(const std::string& name) {
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, kRunKey, 0, KEY_SET_VALUE, &key) != 0) return;
    RegDeleteValueA(key, name.c_str());
    RegCloseKey(key);
}

// The Run values a journey makes go again with it.
struct RunValues {
    std::vector<std::string> names;
    ~RunValues() {
        for (const auto& n : names) DeleteRunValue(n);
    }
};

int RowsWith(HWND list, const std::string& text) {
    const auto rows = journey::ListBoxRows(list);
    return static_cast<int>(std::count_if(rows.begin(), rows.end(),
                                          [&](const std::string& r) { return r.find(text) != std::string::npos; }));
}

// Waits until `done`, answering OK to a box the program shows meanwhile.
bool WaitAnswering(const Program& program, const std::function<bool()>& done, DWORD ms = 15000) {
    return journey::WaitUntil(
        [&] {
            if (auto box = journey::ShownBox(program.Pid())) {
                if (!box->Press("OK")) box->Press(box->buttons.front().second);
                journey::WaitUntil([&] { return !IsWindow(box->window) || !IsWindowVisible(box->window); }, 5000);
            }
            return done();
        },
        ms);
}

// Clicks the list's row holding `text` and, once the row shows chosen, the button: true once the
// page no longer shows the row (a question asked on the way answered OK).
bool ActOnRow(const Program& program, HWND list, const std::string& text, const std::string& button) {
    const int row = journey::ListBoxRowHolding(list, text);
    if (row < 0 || !journey::ChooseListBoxRow(list, row)) return false;
    if (!program.ClickButton(button)) return false;
    return WaitAnswering(program, [&] { return journey::ListBoxRowHolding(list, text) < 0; });
}

// The Alerts page, opened until it shows `count` rows holding `text`: it shows what the guards
// recorded when it opens, so a person opens it again for an alert that came since.
HWND AlertsShowing(const Program& program, const std::string& text, int count = 1) {
    HWND alerts = nullptr;
    journey::WaitUntil(
        [&] {
            if (!program.ClickButton("Alerts", 1000)) return false;
            alerts = MainList(program, text, 1000);
            return alerts && RowsWith(alerts, text) >= count;
        },
        30000);
    return alerts && RowsWith(alerts, text) >= count ? alerts : nullptr;
}

constexpr const char* kIEMainKey = "Software\\Microsoft\\Internet Explorer\\Main";

// One of the browser's pages ("" when there is none).
std::string IEPage(const char* name) {
    char data[2048] = {};
    DWORD size = sizeof data - 1;
    if (RegGetValueA(HKEY_CURRENT_USER, kIEMainKey, name, RRF_RT_REG_SZ, nullptr, data, &size) != 0) return {};
    return data;
}

bool SetIEPage(const char* name, const std::string& page) {
    return RegSetKeyValueA(HKEY_CURRENT_USER, kIEMainKey, name, REG_SZ, page.c_str(),
                           static_cast<DWORD>(page.size() + 1)) == 0;
}

std::string StartPage() { return IEPage("Start Page"); }
bool SetStartPage(const std::string& page) { return SetIEPage("Start Page", page); }

// The page a journey found goes back when it ends.
struct KeptIEPage {
    const char* name;
    std::string page = IEPage(name);
    ~KeptIEPage() {
        if (page.empty())
            RegDeleteKeyValueA(HKEY_CURRENT_USER, kIEMainKey, name);
        else
            SetIEPage(name, page);
    }
};

std::string RowText(HWND list, const std::string& text) {
    const int row = journey::ListBoxRowHolding(list, text);
    return row < 0 ? std::string() : journey::ListBoxRows(list)[row];
}

// Chooses the startup row holding `name` and presses the button that turns it off or on (its
// caption follows the row): true once the row shows its new state.
bool ToggleStartupRow(const Program& program, HWND list, const std::string& name) {
    const int row = journey::ListBoxRowHolding(list, name);
    if (row < 0 || !journey::ChooseListBoxRow(list, row)) return false;
    const std::string before = RowText(list, name);
    HWND toggle = nullptr;
    journey::WaitUntil(
        [&] {
            for (const char* caption : {"Disable", "Disabled", "Enable", "Enabled"})
                if ((toggle = program.FindButton(caption, 0)) != nullptr) return true;
            return false;
        },
        10000);
    if (!toggle || !journey::Click(toggle)) return false;
    return journey::WaitUntil(
        [&] {
            const std::string now = RowText(list, name);
            return !now.empty() && now != before;
        },
        10000);
}

// Three Run values raise three alerts; the middle one undone, then the last one: exactly those
// values go. The first authorized: it stays, and a later change alerts only for itself.
TEST(GuardsJourney, AlertsUndoneAndAuthorizedActOnTheRowsShown) {
    RunValues made{{"JourneyAlertA", "JourneyAlertB", "JourneyAlertC", "JourneyAlertD"}};
    Program program;
    ASSERT_NE(program.Main(), nullptr);
    program.AnswerBoxes("Cancel");
    // The changes come once the guard watches the Run key.
    ASSERT_TRUE(GuardShownOn(program, "Startup Guard")) << journey::DescribeWindows(program.Pid());

    HWND alerts = nullptr;
    int alerted = 0;
    for (const char* n : {"JourneyAlertA", "JourneyAlertB", "JourneyAlertC"}) {
        ASSERT_TRUE(SetRunValue(n, std::string("C:\\journey\\") + n + ".exe"));
        alerts = AlertsShowing(program, "JourneyAlert", ++alerted);
        ASSERT_NE(alerts, nullptr) << "no alert for " << n << journey::DescribeWindows(program.Pid());
        ASSERT_EQ(journey::ListBoxRowHolding(alerts, n) >= 0, true) << "the alert shown is not for " << n;
    }
    EXPECT_EQ(RowsWith(alerts, "JourneyAlert"), 3);

    ASSERT_TRUE(ActOnRow(program, alerts, "JourneyAlertB", "Delete"));
    EXPECT_EQ(RunValue("JourneyAlertB"), "");
    EXPECT_NE(RunValue("JourneyAlertA"), "");
    EXPECT_NE(RunValue("JourneyAlertC"), "");
    // The page shows what is left, so the rows a person sees are the rows acted on.
    EXPECT_TRUE(journey::WaitUntil([&] { return journey::ListBoxRowHolding(alerts, "JourneyAlertB") < 0; }, 5000))
        << "the undone alert is still shown";

    ASSERT_TRUE(ActOnRow(program, alerts, "JourneyAlertC", "Delete"));
    EXPECT_EQ(RunValue("JourneyAlertC"), "");
    EXPECT_NE(RunValue("JourneyAlertA"), "") << "another alert than the one chosen was undone";

    ASSERT_TRUE(ActOnRow(program, alerts, "JourneyAlertA", "Authorize"));
    EXPECT_EQ(RunValue("JourneyAlertA"), std::string("1:C:\\journey\\JourneyAlertA.exe") + '\0');
    EXPECT_TRUE(journey::WaitUntil([&] { return journey::ListBoxRowHolding(alerts, "JourneyAlertA") < 0; }, 5000));

    // A later change alerts for itself only.
    ASSERT_TRUE(SetRunValue("JourneyAlertD", "C:\\journey\\JourneyAlertD.exe"));
    alerts = AlertsShowing(program, "JourneyAlertD");
    ASSERT_NE(alerts, nullptr) << "no alert for the later change";
    EXPECT_EQ(RowsWith(alerts, "JourneyAlert"), 1) << "an answered alert came back";
    EXPECT_TRUE(program.Close());
}

// A Run value added while the startup tab is open shows when the page opens again; turned off,
// it leaves the Run key and stays off across a restart; turned on again it is back exactly, and
// the guard raises no alert for the program's own change.
TEST(GuardsJourney, StartupItemListedDisabledAcrossARestartAndEnabled) {
    const std::string name = "JourneyStartupItem", later = "JourneyStartupLater";
    RunValues made{{name, later}};
    std::optional<Program> program(std::in_place);
    ASSERT_NE(program->Main(), nullptr);
    program->AnswerBoxes("Cancel");

    ASSERT_NE(OpenStartupItems(*program, ""), nullptr) << journey::DescribeWindows(program->Pid());
    // Another program adds itself while the page is open.
    ASSERT_TRUE(SetRunValue(name, "%SystemRoot%\\journey\\item.exe /quiet", REG_EXPAND_SZ));
    const std::string original = RunValue(name);
    // Someone else's change is answered first, so an alert later can only be for the program's own.
    HWND alerts = AlertsShowing(*program, name);
    ASSERT_NE(alerts, nullptr) << "no alert for the added Run value";
    ASSERT_TRUE(ActOnRow(*program, alerts, name, "Authorize"));

    HWND list = OpenStartupItems(*program, name);
    ASSERT_NE(list, nullptr) << "the added Run value is not listed" << journey::DescribeWindows(program->Pid());
    ASSERT_TRUE(ToggleStartupRow(*program, list, name)) << journey::DescribeWindows(program->Pid());
    ASSERT_TRUE(program->ClickButton("Apply"));
    // Nothing on the page changes with the Apply: its work is what the Run key holds.
    EXPECT_TRUE(WaitAnswering(*program, [&] { return RunValue(name).empty(); }))
        << "the disabled item is still in the Run key";
    EXPECT_NE(RowText(list, name).find("Disabled"), std::string::npos) << RowText(list, name);

    ASSERT_TRUE(program->Close());
    program.reset();
    program.emplace(Program::Options{"", true, true});
    ASSERT_NE(program->Main(), nullptr);
    program->AnswerBoxes("Cancel");
    EXPECT_EQ(RunValue(name), "") << "the disabled item came back with the restart";
    list = OpenStartupItems(*program, name);
    ASSERT_NE(list, nullptr) << "the disabled item is not listed after a restart";
    EXPECT_NE(RowText(list, name).find("Disabled"), std::string::npos) << RowText(list, name);

    ASSERT_TRUE(ToggleStartupRow(*program, list, name));
    ASSERT_TRUE(program->ClickButton("Apply"));
    EXPECT_TRUE(WaitAnswering(*program, [&] { return RunValue(name) == original; }))
        << "the enabled item is not back as it was: " << RunValue(name);
    EXPECT_NE(RowText(list, name).find("Enabled"), std::string::npos) << RowText(list, name);

    // Another change after the program's own: once the guard alerts for that one, it has seen its
    // own change too, and raised nothing for it.
    ASSERT_TRUE(SetRunValue(later, "C:\\journey\\later.exe"));
    HWND shown = AlertsShowing(*program, later);
    ASSERT_NE(shown, nullptr) << "no alert for the change after the program's own";
    EXPECT_LT(journey::ListBoxRowHolding(shown, name), 0) << "an alert for the program's own change";
    EXPECT_TRUE(program->Close());
}

// Takes the startup row holding `name` out for good (Delete, Apply): true once the Run key has lost
// the value.
bool RemoveStartupItem(const Program& program, const std::string& name) {
    HWND list = OpenStartupItems(program, name);
    const int row = list ? journey::ListBoxRowHolding(list, name) : -1;
    if (row < 0 || !journey::ChooseListBoxRow(list, row)) return false;
    if (!program.ClickButton("Delete")) return false;
    if (!journey::WaitUntil([&] { return RowText(list, name).find("Remove") != std::string::npos; }, 10000))
        return false;
    return program.ClickButton("Apply") && WaitAnswering(program, [&] { return RunValue(name).empty(); });
}

bool PopupShows(const Program& program, const std::string& text, DWORD ms) {
    return journey::WaitUntil([&] { return Shown(program, "Static", text); }, ms);
}

// A Run value alerted and left unanswered, then taken out on the startup page: when the same value
// is written again, at once or after a restart, it is a new change with its own pop-up and row.
TEST(GuardsJourney, AStartupItemRemovedWhileItsAlertWaitedAlertsAgainWhenItComesBack) {
    const std::string name = "JourneyComesBack", command = "C:\\journey\\back.exe";
    const std::string popup = "Startup Registry Guard Alert";
    RunValues made{{name}};
    std::optional<Program> program(std::in_place);
    ASSERT_NE(program->Main(), nullptr);
    program->AnswerBoxes("Cancel");
    ASSERT_TRUE(GuardShownOn(*program, "Startup Guard")) << journey::DescribeWindows(program->Pid());
    ASSERT_TRUE(SetRunValue(name, command));
    ASSERT_TRUE(PopupShows(*program, popup, 30000)) << "no pop-up for the new Run value";
    ASSERT_NE(AlertsShowing(*program, name), nullptr) << "no alert for the new Run value";

    for (const bool restart : {false, true}) {
        SCOPED_TRACE(restart ? "written again after a restart" : "written again at once");
        ASSERT_TRUE(RemoveStartupItem(*program, name)) << journey::DescribeWindows(program->Pid());
        if (restart) {
            ASSERT_TRUE(program->Close());
            program.reset();
            program.emplace(Program::Options{"", true, true});
            ASSERT_NE(program->Main(), nullptr);
            program->AnswerBoxes("Cancel");
            ASSERT_TRUE(GuardShownOn(*program, "Startup Guard"));
        }
        // The pop-up of the last alert has gone, as a person sees it, before the value comes back.
        ASSERT_TRUE(journey::WaitUntil([&] { return !Shown(*program, "Static", popup); }, 30000));
        ASSERT_TRUE(SetRunValue(name, command));
        EXPECT_TRUE(PopupShows(*program, popup, 30000)) << "no pop-up for the value that came back";
        HWND alerts = AlertsShowing(*program, name);
        ASSERT_NE(alerts, nullptr) << "no alert for the value that came back";
        EXPECT_EQ(RowsWith(alerts, name), 1);
    }
    EXPECT_TRUE(program->Close());
}

// The current user's Startup folder, as Windows names it.
std::wstring StartupFolder() {
    wchar_t path[MAX_PATH] = {};
    return SUCCEEDED(SHGetFolderPathW(nullptr, CSIDL_STARTUP, nullptr, 0, path)) ? path : L"";
}

// A shortcut to `target` saved at `path` through the shell's link object, as a program makes one.
bool MakeShortcut(const std::wstring& path, const std::wstring& target) {
    IShellLinkW* link = nullptr;
    if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                reinterpret_cast<void**>(&link))))
        return false;
    IPersistFile* file = nullptr;
    HRESULT hr = link->SetPath(target.c_str());
    if (SUCCEEDED(hr)) hr = link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file));
    if (SUCCEEDED(hr)) {
        hr = file->Save(path.c_str(), TRUE);
        file->Release();
    }
    link->Release();
    return SUCCEEDED(hr);
}

// Shortcuts a journey put into the Startup folder go again with it, whatever their attributes.
struct StartupShortcuts {
    std::vector<std::wstring> names;
    void Clear() const {
        for (const auto& n : names) {
            const std::wstring path = StartupFolder() + L"\\" + n;
            SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
            DeleteFileW(path.c_str());
        }
    }
    explicit StartupShortcuts(std::vector<std::wstring> n) : names(std::move(n)) { Clear(); }
    ~StartupShortcuts() { Clear(); }
};

bool StartupShortcutExists(const std::wstring& name) {
    return GetFileAttributesW((StartupFolder() + L"\\" + name).c_str()) != INVALID_FILE_ATTRIBUTES;
}

// Hidden and system shortcuts start with Windows as plain ones do. Two in the Startup folder before
// the start are listed by Edit Startup Items; a hidden one made elsewhere and moved in while the
// guards run raises its pop-up and its alert, and is deleted through Edit Startup Items.
TEST(GuardsJourney, AHiddenShortcutMovedIntoTheStartupFolderIsReportedAndDeleted) {
    ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
    ASSERT_FALSE(StartupFolder().empty());
    StartupShortcuts planted{{L"journey-pre-hidden.lnk", L"journey-pre-system.lnk", L"journey-live-hidden.lnk"}};
    const std::wstring folder = StartupFolder();
    ASSERT_TRUE(MakeShortcut(folder + L"\\journey-pre-hidden.lnk", L"C:\\windows\\notepad.exe"));
    ASSERT_TRUE(MakeShortcut(folder + L"\\journey-pre-system.lnk", L"C:\\windows\\regedit.exe"));
    ASSERT_TRUE(SetFileAttributesW((folder + L"\\journey-pre-hidden.lnk").c_str(), FILE_ATTRIBUTE_HIDDEN));
    ASSERT_TRUE(SetFileAttributesW((folder + L"\\journey-pre-system.lnk").c_str(), FILE_ATTRIBUTE_SYSTEM));

    Program program;
    ASSERT_NE(program.Main(), nullptr);
    program.AnswerBoxes("Cancel");
    HWND list = OpenStartupItems(program, "journey-pre-hidden");
    ASSERT_NE(list, nullptr) << "the hidden shortcut is not listed" << journey::DescribeWindows(program.Pid());
    EXPECT_GE(journey::ListBoxRowHolding(list, "journey-pre-system"), 0) << "the system shortcut is not listed";
    ASSERT_TRUE(GuardShownOn(program, "Startup Guard")) << journey::DescribeWindows(program.Pid());

    // Made elsewhere, hidden there, then moved in.
    testing_support::TempFolder elsewhere;
    const std::string madeA = elsewhere / "journey-live-hidden.lnk";
    const std::wstring made(madeA.begin(), madeA.end());
    ASSERT_TRUE(MakeShortcut(made, L"C:\\windows\\notepad.exe"));
    ASSERT_TRUE(SetFileAttributesW(made.c_str(), FILE_ATTRIBUTE_HIDDEN));
    ASSERT_TRUE(MoveFileW(made.c_str(), (folder + L"\\journey-live-hidden.lnk").c_str()));
    EXPECT_TRUE(PopupShows(program, "Startup File Guard Alert", 30000)) << "no pop-up for the hidden shortcut";
    HWND alerts = AlertsShowing(program, "journey-live-hidden.lnk");
    ASSERT_NE(alerts, nullptr) << "no alert for the hidden shortcut" << journey::DescribeWindows(program.Pid());
    EXPECT_LT(journey::ListBoxRowHolding(alerts, "journey-pre-"), 0) << "an alert for a shortcut there at the start";

    list = OpenStartupItems(program, "journey-live-hidden");
    ASSERT_NE(list, nullptr) << "the hidden shortcut moved in is not listed";
    const int row = journey::ListBoxRowHolding(list, "journey-live-hidden");
    ASSERT_TRUE(journey::ChooseListBoxRow(list, row));
    ASSERT_TRUE(program.ClickButton("Delete"));
    ASSERT_TRUE(journey::WaitUntil(
        [&] { return RowText(list, "journey-live-hidden").find("Remove") != std::string::npos; }, 10000));
    ASSERT_TRUE(program.ClickButton("Apply"));
    EXPECT_TRUE(WaitAnswering(program, [&] { return !StartupShortcutExists(L"journey-live-hidden.lnk"); }))
        << "the hidden shortcut is still in the Startup folder";
    EXPECT_TRUE(StartupShortcutExists(L"journey-pre-hidden.lnk"));
    EXPECT_TRUE(StartupShortcutExists(L"journey-pre-system.lnk"));
    EXPECT_TRUE(program.Close());
    CoUninitialize();
}

// At scale: with 2,000 Run values of the user's own, Edit Startup Items' Set lists them all while
// the main window answers throughout (the probe), and a click on Home meanwhile is taken.
TEST(GuardsJourney, AtScaleEditStartupItemsListsTwoThousandRunValuesAnsweringThroughout) {
    testing_support::SeededScale scale;
    scale.runValues = 2000;
    const testing_support::SeededMachine machine(scale);
    Program program;
    ASSERT_NE(program.Main(), nullptr);
    program.AnswerBoxes("Cancel");
    HWND list = OpenStartupItems(program, machine.RunValueNames().back(), 180000);
    ASSERT_NE(list, nullptr) << "the last Run value is not listed" << journey::DescribeWindows(program.Pid());
    EXPECT_GE(journey::ListBoxRowHolding(list, machine.RunValueNames().front()), 0) << "the first is not listed";
    EXPECT_TRUE(program.ClickButton("Home"));
    std::string step;
    const DWORD longest = program.LongestUnanswered(&step);
    std::printf("the longest unanswered interval: %lu ms, at: %s\n", static_cast<unsigned long>(longest), step.c_str());
    EXPECT_TRUE(program.Close());
}

// The file's bytes ("" when it cannot be read).
std::string FileBytes(const std::wstring& path) {
    HANDLE f = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (f == INVALID_HANDLE_VALUE) return {};
    std::string bytes;
    char buf[65536];
    DWORD n = 0;
    while (ReadFile(f, buf, sizeof buf, &n, nullptr) && n > 0) bytes.append(buf, n);
    CloseHandle(f);
    return bytes;
}

// A real program of the system folder copied to `to`, as an installer puts one there: its bytes ("" when
// it could not be copied).
std::string CopySystemProgram(const wchar_t* program, const std::wstring& to) {
    wchar_t system[MAX_PATH] = {};
    if (GetSystemDirectoryW(system, MAX_PATH) == 0) return {};
    if (!CopyFileW((std::wstring(system) + L"\\" + program).c_str(), to.c_str(), FALSE)) return {};
    return FileBytes(to);
}

// A file made new with `text`, as a program writes one.
bool WriteNewFile(const std::wstring& path, const std::string& text) {
    HANDLE f = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (f == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    const bool ok = WriteFile(f, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) != 0;
    CloseHandle(f);
    return ok && written == text.size();
}

// Windows starts every file of the Startup folder. A program (no shortcut), hidden and read-only,
// copied elsewhere and moved in while the guards run raises its pop-up and its alert, is listed by
// Edit Startup Items under its own name, is taken out by Disable and comes back by Enable with its
// bytes and attributes, and the guard raises nothing for the program's own changes.
TEST(GuardsJourney, AProgramMovedIntoTheStartupFolderIsReportedDisabledAndEnabled) {
    ASSERT_FALSE(StartupFolder().empty());
    StartupShortcuts planted{
        {L"journey-dropped.exe", L"journey-dropped.exe.lnk", L"journey-dropped.lnk", L"journey-later.bat"}};
    const std::wstring folder = StartupFolder();
    const std::wstring dropped = folder + L"\\journey-dropped.exe";
    const DWORD attributes = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_READONLY;
    auto attributesOf = [](const std::wstring& path) {
        return GetFileAttributesW(path.c_str()) &
               (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_READONLY);
    };

    Program program;
    ASSERT_NE(program.Main(), nullptr);
    program.AnswerBoxes("Cancel");
    ASSERT_TRUE(GuardShownOn(program, "Startup Guard")) << journey::DescribeWindows(program.Pid());

    // A real program, copied elsewhere, hidden and read-only there, then moved in.
    testing_support::TempFolder elsewhere;
    const std::string madeA = elsewhere / "journey-dropped.exe";
    const std::wstring made(madeA.begin(), madeA.end());
    const std::string bytes = CopySystemProgram(L"notepad.exe", made);
    ASSERT_FALSE(bytes.empty());
    ASSERT_TRUE(SetFileAttributesW(made.c_str(), attributes));
    ASSERT_TRUE(MoveFileW(made.c_str(), dropped.c_str()));
    EXPECT_TRUE(PopupShows(program, "Startup File Guard Alert", 30000)) << "no pop-up for the program moved in";
    HWND alerts = AlertsShowing(program, "journey-dropped.exe");
    ASSERT_NE(alerts, nullptr) << "no alert for the program moved in" << journey::DescribeWindows(program.Pid());

    HWND list = OpenStartupItems(program, "journey-dropped.exe");
    ASSERT_NE(list, nullptr) << "the program is not listed" << journey::DescribeWindows(program.Pid());
    ASSERT_TRUE(ToggleStartupRow(program, list, "journey-dropped.exe")) << journey::DescribeWindows(program.Pid());
    ASSERT_TRUE(program.ClickButton("Apply"));
    EXPECT_TRUE(WaitAnswering(program, [&] { return !StartupShortcutExists(L"journey-dropped.exe"); }))
        << "the disabled program is still in the Startup folder";
    EXPECT_NE(RowText(list, "journey-dropped.exe").find("Disabled"), std::string::npos)
        << RowText(list, "journey-dropped.exe");

    ASSERT_TRUE(ToggleStartupRow(program, list, "journey-dropped.exe")) << journey::DescribeWindows(program.Pid());
    ASSERT_TRUE(program.ClickButton("Apply"));
    EXPECT_TRUE(WaitAnswering(program, [&] { return StartupShortcutExists(L"journey-dropped.exe"); }))
        << "the enabled program is not back in the Startup folder";
    EXPECT_EQ(FileBytes(dropped) == bytes, true) << "the program came back with other bytes";
    EXPECT_EQ(attributesOf(dropped), attributes);
    EXPECT_FALSE(StartupShortcutExists(L"journey-dropped.exe.lnk")) << "a shortcut was made for the program";
    EXPECT_FALSE(StartupShortcutExists(L"journey-dropped.lnk")) << "a shortcut was made for the program";
    EXPECT_NE(RowText(list, "journey-dropped.exe").find("Enabled"), std::string::npos)
        << RowText(list, "journey-dropped.exe");

    // Another file after the program's own changes: once the guard alerts for that one, it has seen
    // the program's own changes too, and raised nothing for them.
    ASSERT_TRUE(WriteNewFile(folder + L"\\journey-later.bat", "@echo off\r\n"));
    HWND shown = AlertsShowing(program, "journey-later.bat");
    ASSERT_NE(shown, nullptr) << "no alert for the batch file" << journey::DescribeWindows(program.Pid());
    EXPECT_LT(journey::ListBoxRowHolding(shown, "journey-dropped.exe"), 0) << "an alert for the program's own change";
    EXPECT_TRUE(program.Close());
}

// A program of the Startup folder there before the start, replaced by another program moving its own
// file over it: the guard alerts for it, and Delete on the Alerts page puts back the former bytes.
TEST(GuardsJourney, AProgramReplacedInTheStartupFolderIsAlertedAndUndoneToItsFormerBytes) {
    ASSERT_FALSE(StartupFolder().empty());
    StartupShortcuts planted{{L"journey-replaced.exe", L"journey-witness.bat"}};
    const std::wstring path = StartupFolder() + L"\\journey-replaced.exe";
    const std::string former = CopySystemProgram(L"notepad.exe", path);
    ASSERT_FALSE(former.empty());

    Program program;
    ASSERT_NE(program.Main(), nullptr);
    program.AnswerBoxes("Cancel");
    ASSERT_TRUE(GuardShownOn(program, "Startup Guard")) << journey::DescribeWindows(program.Pid());

    // Another program's file, made elsewhere and moved over the one in the Startup folder.
    testing_support::TempFolder elsewhere;
    const std::string madeA = elsewhere / "journey-replaced.exe";
    const std::wstring made(madeA.begin(), madeA.end());
    const std::string replacement = CopySystemProgram(L"cmd.exe", made);
    ASSERT_FALSE(replacement.empty());
    ASSERT_NE(replacement, former);
    ASSERT_TRUE(MoveFileExW(made.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING));
    EXPECT_TRUE(PopupShows(program, "Startup File Guard Alert", 30000)) << "no pop-up for the program replaced";
    HWND alerts = AlertsShowing(program, "journey-replaced.exe");
    ASSERT_NE(alerts, nullptr) << "no alert for the program replaced" << journey::DescribeWindows(program.Pid());
    ASSERT_TRUE(ActOnRow(program, alerts, "journey-replaced.exe", "Delete")) << journey::DescribeWindows(program.Pid());
    EXPECT_EQ(FileBytes(path) == former, true) << "Delete did not put back the program's former bytes";

    // A later file alerts for itself alone: the program put back raised nothing.
    ASSERT_TRUE(WriteNewFile(StartupFolder() + L"\\journey-witness.bat", "@echo off\r\n"));
    HWND shown = AlertsShowing(program, "journey-witness.bat");
    ASSERT_NE(shown, nullptr) << "no alert for the batch file" << journey::DescribeWindows(program.Pid());
    EXPECT_LT(journey::ListBoxRowHolding(shown, "journey-replaced.exe"), 0) << "an alert for the program put back";
    EXPECT_TRUE(program.Close());
}

// A helper object's keys, planted and taken away again with the journey.
class HelperObject {
public:
    static constexpr const char* kBho =
        "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Browser Helper Objects";
    HelperObject(std::string clsid, const std::string& name, const std::string& module) : clsid_(std::move(clsid)) {
        Drop();
        Set(HKEY_LOCAL_MACHINE, BhoKey(), "", name);
        Set(HKEY_CLASSES_ROOT, ClassKey(), "", name + " Class");
        Set(HKEY_CLASSES_ROOT, ClassKey() + "\\InprocServer32", "", module);
        Set(HKEY_CLASSES_ROOT, ClassKey() + "\\InprocServer32", "ThreadingModel", "Apartment");
    }
    ~HelperObject() { Drop(); }
    HelperObject(const HelperObject&) = delete;
    HelperObject& operator=(const HelperObject&) = delete;

    std::string BhoKey() const { return std::string(kBho) + "\\" + clsid_; }
    std::string ClassKey() const { return "CLSID\\" + clsid_; }
    static bool Set(HKEY root, const std::string& key, const std::string& name, const std::string& data) {
        return RegSetKeyValueA(root, key.c_str(), name.c_str(), REG_SZ, data.c_str(),
                               static_cast<DWORD>(data.size() + 1)) == ERROR_SUCCESS;
    }
    // A value's text ("" when it is not there); `*there` tells a missing value from an empty one.
    static std::string Get(HKEY root, const std::string& key, const std::string& name, bool* there = nullptr) {
        char data[1024] = {};
        DWORD size = sizeof data - 1;
        const bool ok = RegGetValueA(root, key.c_str(), name.c_str(), RRF_RT_REG_SZ, nullptr, data, &size) == 0;
        if (there) *there = ok;
        return ok ? data : "";
    }
    static bool Exists(HKEY root, const std::string& key) {
        base::RegKey k;
        return RegOpenKeyExA(root, key.c_str(), 0, KEY_READ, k.put()) == ERROR_SUCCESS;
    }

private:
    void Drop() const {
        RegDeleteTreeA(HKEY_LOCAL_MACHINE, BhoKey().c_str());
        RegDeleteTreeA(HKEY_CLASSES_ROOT, ClassKey().c_str());
    }
    std::string clsid_;
};

// A helper object removed on its page, whose class another program registered anew since: Restore
// Removed asks, naming both modules; Cancel keeps the registration there now, OK puts back the kept
// one whole (none of the new values beside it).
TEST(GuardsJourney, RestoreRemovedAsksBeforeItReplacesARegistrationWrittenSince) {
    const std::string clsid = "{5B2E8C41-3D7A-4F19-9E60-2A4C6D8E0F31}", name = "Journey Restored Band";
    char systemA[MAX_PATH] = {};
    ASSERT_GT(GetSystemDirectoryA(systemA, MAX_PATH), 0u);
    const std::string module = std::string(systemA) + "\\notepad.exe", other = "C:\\journey\\other.dll";
    HelperObject object(clsid, name, module);
    const std::string inproc = object.ClassKey() + "\\InprocServer32";

    Program program;
    ASSERT_NE(program.Main(), nullptr);
    program.AnswerBoxes("Cancel");
    ASSERT_TRUE(OpenGuardsTab(program, "BHO Guard")) << journey::DescribeWindows(program.Pid());
    HWND list = MainList(program, name);
    ASSERT_NE(list, nullptr) << "the helper object is not listed" << journey::DescribeWindows(program.Pid());
    const int row = journey::ListBoxRowHolding(list, name);
    ASSERT_TRUE(row >= 0 && journey::ChooseListBoxRow(list, row));
    ASSERT_TRUE(program.ClickButton("Delete"));
    ASSERT_TRUE(journey::WaitUntil([&] { return RowText(list, name).find("Remove") != std::string::npos; }, 10000));
    ASSERT_TRUE(program.ClickButton("Apply"));
    // The page tells when the change comes into effect.
    auto told = journey::WaitForBox(program.Pid(), 15000);
    ASSERT_TRUE(told && told->Press("OK")) << journey::DescribeWindows(program.Pid());
    ASSERT_TRUE(journey::WaitUntil([&] { return !IsWindow(told->window) || !IsWindowVisible(told->window); }, 10000));
    ASSERT_FALSE(HelperObject::Exists(HKEY_CLASSES_ROOT, object.ClassKey())) << "the helper object was not removed";

    // Another program registers the class anew.
    ASSERT_TRUE(HelperObject::Set(HKEY_CLASSES_ROOT, inproc, "", other));
    ASSERT_TRUE(HelperObject::Set(HKEY_CLASSES_ROOT, inproc, "NewOnly", "x"));

    for (const char* answer : {"Cancel", "OK"}) {
        SCOPED_TRACE(answer);
        ASSERT_TRUE(program.ClickButton("Restore Removed"));
        auto put = journey::WaitForBox(program.Pid(), 15000);
        ASSERT_TRUE(put && put->text.find(name) != std::string::npos) << journey::DescribeWindows(program.Pid());
        ASSERT_TRUE(put->Press("OK"));
        std::optional<journey::Box> question;
        ASSERT_TRUE(journey::WaitUntil(
            [&] {
                return (question = journey::ShownBox(program.Pid())) &&
                       question->text.find("There now") != std::string::npos;
            },
            15000))
            << "no question before the registration there now is replaced" << journey::DescribeWindows(program.Pid());
        EXPECT_NE(question->text.find(other), std::string::npos) << question->text;
        EXPECT_NE(question->text.find(module), std::string::npos) << question->text;
        ASSERT_TRUE(question->Press(answer));
        ASSERT_TRUE(journey::WaitUntil(
            [&] { return !IsWindow(question->window) || !IsWindowVisible(question->window); }, 10000));
        if (std::string(answer) == "Cancel") {
            EXPECT_EQ(HelperObject::Get(HKEY_CLASSES_ROOT, inproc, ""), other) << "replaced after Cancel";
            EXPECT_FALSE(HelperObject::Exists(HKEY_LOCAL_MACHINE, object.BhoKey())) << "put back after Cancel";
        }
    }
    // Cancel kept the registration there; OK put back the kept one whole.
    ASSERT_TRUE(journey::WaitUntil([&] { return HelperObject::Exists(HKEY_LOCAL_MACHINE, object.BhoKey()); }, 15000))
        << "the helper object's key is not back";
    EXPECT_EQ(HelperObject::Get(HKEY_CLASSES_ROOT, inproc, ""), module);
    bool newOnly = true;
    HelperObject::Get(HKEY_CLASSES_ROOT, inproc, "NewOnly", &newOnly);
    EXPECT_FALSE(newOnly) << "a value of the registration replaced stayed beside the kept ones";
    EXPECT_EQ(HelperObject::Get(HKEY_LOCAL_MACHINE, object.BhoKey(), ""), name);
    EXPECT_TRUE(journey::WaitUntil([&] { return journey::ListBoxRowHolding(list, name) >= 0; }, 10000))
        << "the helper object put back is not listed";
    EXPECT_TRUE(program.Close());
}

std::wstring Wide(const std::string& utf8) {
    std::wstring w(utf8.size() + 1, L'\0');
    w.resize(static_cast<size_t>(
        MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, w.data(), static_cast<int>(w.size())) - 1));
    return w;
}

// A Run value written and deleted by name through the wide calls, as another program does.
bool SetRunValueW(const std::string& name, const std::string& data) {
    const std::wstring d = Wide(data);
    return RegSetKeyValueW(HKEY_CURRENT_USER, Wide(kRunKey).c_str(), Wide(name).c_str(), REG_SZ, d.c_str(),
                           static_cast<DWORD>((d.size() + 1) * sizeof(wchar_t))) == ERROR_SUCCESS;
}
void DeleteRunValueW(const std::string& name) {
    RegDeleteKeyValueW(HKEY_CURRENT_USER, Wide(kRunKey).c_str(), Wide(name).c_str());
}

// Run values there before the start, deleted by another program and written again: each comes
// back as a change with its alert. A value written after the deletion, whose alert shows, tells
// that the guard has seen the deletion.
TEST(GuardsJourney, RunValuesThereAtTheStartThatWentAndCameBackAreReported) {
    const std::vector<std::string> names = {"Запуск-日本-Ω", "AsciiBase"};
    struct Gone {
        std::vector<std::string> names;
        ~Gone() {
            for (const auto& n : names) DeleteRunValueW(n);
        }
    } gone{{names[0], names[1], "JourneyAfterGone0", "JourneyAfterGone1"}};
    for (const auto& n : names) ASSERT_TRUE(SetRunValueW(n, "C:\\journey\\" + n + ".exe"));
    Program program;
    ASSERT_NE(program.Main(), nullptr);
    program.AnswerBoxes("Cancel");
    ASSERT_TRUE(GuardShownOn(program, "Startup Guard")) << journey::DescribeWindows(program.Pid());
    for (size_t i = 0; i < names.size(); ++i) {
        const std::string& name = names[i];
        DeleteRunValueW(name);
        const std::string after = "JourneyAfterGone" + std::to_string(i);
        ASSERT_TRUE(SetRunValueW(after, "C:\\journey\\after.exe"));
        ASSERT_NE(AlertsShowing(program, after), nullptr) << "no alert for the value written after the deletion";
        ASSERT_TRUE(SetRunValueW(name, "C:\\journey\\" + name + ".exe"));
        HWND alerts = AlertsShowing(program, name);
        ASSERT_NE(alerts, nullptr) << "no alert for " << name << ", written again"
                                   << journey::DescribeWindows(program.Pid());
        EXPECT_EQ(RowsWith(alerts, name), 1) << name;
    }
    EXPECT_TRUE(program.Close());
}

// The home-page guard switched on in the session protects the page the IE tab shows, not the one
// the browser had when the program started; then the page typed and saved: another Start Page
// written afterwards is put back each time.
TEST(GuardsJourney, HomePageGuardPutsTheProtectedPageBack) {
    KeptIEPage kept{"Start Page"};
    ASSERT_TRUE(SetStartPage("http://startup.journey.example/"));
    const std::string protectedPage = "http://journey.example/protected/";
    Program program;
    ASSERT_NE(program.Main(), nullptr);
    program.AnswerBoxes("Cancel");

    ASSERT_TRUE(OpenGuardsTab(program, "Internet Explorer Guard")) << journey::DescribeWindows(program.Pid());
    ASSERT_TRUE(SetSwitch(program, "IE Hijack Guard", true)) << journey::DescribeWindows(program.Pid());
    // Off first (a fresh program has it on), then on in this session.
    ASSERT_TRUE(SetSwitch(program, "IE Home Page Guard", false));
    ASSERT_TRUE(SetSwitch(program, "IE Home Page Guard", true));
    ASSERT_TRUE(SetSwitch(program, "Add it to Alert Section", false));
    // The summary shows after the Sets' work: the page is guarded from here on.
    ASSERT_TRUE(program.ClickButton("Guards Summary"));
    ASSERT_TRUE(ShowsBeside(program, "IE Home Page Guard:", "Enabled")) << journey::DescribeWindows(program.Pid());
    ASSERT_TRUE(program.ClickButton("Internet Explorer Guard"));
    HWND page = program.FindClickable("Edit");
    ASSERT_NE(page, nullptr) << journey::DescribeWindows(program.Pid());
    const std::string shown = journey::TextOf(page);
    ASSERT_FALSE(shown.empty());
    ASSERT_TRUE(SetStartPage("http://hijacker.journey.example/"));
    EXPECT_TRUE(journey::WaitUntil([&] { return StartPage() == shown; }, 15000))
        << "the Start Page is " << StartPage() << ", the page shown " << shown;

    ASSERT_TRUE(journey::Type(page, protectedPage));
    ASSERT_TRUE(program.ClickButton("Save Home Page"));
    // The page is saved when the program says so.
    auto saved = program.Box();
    ASSERT_TRUE(saved.has_value()) << "Save Home Page said nothing";
    EXPECT_NE(saved->text.find(protectedPage), std::string::npos) << saved->text;
    ASSERT_TRUE(saved->Press("OK"));
    ASSERT_TRUE(journey::WaitUntil([&] { return !IsWindowVisible(saved->window); }, 5000));
    ASSERT_TRUE(SetStartPage("http://hijacker.journey.example/again"));
    EXPECT_TRUE(journey::WaitUntil([&] { return StartPage() == protectedPage; }, 15000))
        << "the Start Page is " << StartPage();
    EXPECT_TRUE(program.Close());
}

bool StartPageRow(const journey::ListViewRow& r) {
    return std::any_of(r.cells.begin(), r.cells.end(),
                       [](const std::string& c) { return c.find("Start Page") != std::string::npos; });
}

// Delete on the results window, its question answered OK: done when no Start Page row is listed.
::testing::AssertionResult DeleteRemovesTheStartPageRow(const Program& program, HWND results) {
    if (!program.ClickButton("Delete", 20000)) return ::testing::AssertionFailure() << "no Delete to press";
    auto box = program.Box(10000);
    if (!box) return ::testing::AssertionFailure() << "Delete asked nothing";
    box->Press("OK");
    // The removal is done when its rows leave the list.
    if (!WaitAnswering(
            program,
            [&] {
                const auto rows = journey::ListViewRows(results, 4);
                return std::none_of(rows.begin(), rows.end(), StartPageRow);
            },
            60000))
        return ::testing::AssertionFailure() << "the removed Start Page is still listed";
    return ::testing::AssertionSuccess();
}

// The program's own removal of a hijacked Start Page is not fought by its guards: the page stays
// the removal's replacement.
TEST(GuardsJourney, RemovedStartPageHijackStaysRemoved) {
    testing_support::SeededMachine machine;
    KeptIEPage keptSearch{"Search Page"};
    ASSERT_NE(StartPage().find("coolwebsearch"), std::string::npos) << StartPage();
    Program program;
    ASSERT_NE(program.Main(), nullptr);
    program.AnswerBoxes("Cancel");
    ASSERT_TRUE(GuardShownOn(program, "IE Hijack Guard")) << journey::DescribeWindows(program.Pid());

    ASSERT_TRUE(journey::ChooseScan(program, "Full Scan"));
    ASSERT_TRUE(journey::WaitForScanEnd(program)) << "the scan did not end";
    ASSERT_TRUE(program.ClickButton("Continue"));
    // The results window: its list of findings, the hijacked page among the ticked rows.
    HWND results = journey::ResultsList(program);
    ASSERT_NE(results, nullptr) << "no results list";
    std::vector<journey::ListViewRow> rows;
    journey::WaitUntil([&] { return !(rows = journey::ListViewRows(results, 4)).empty(); }, 20000);
    ASSERT_TRUE(std::any_of(rows.begin(), rows.end(), [&](const journey::ListViewRow& r) {
        return r.checked && StartPageRow(r);
    })) << "the hijacked Start Page is not listed for removal";
    ASSERT_TRUE(DeleteRemovesTheStartPageRow(program, results));

    EXPECT_EQ(StartPage(), "about:blank");
    // The results window stays after a removal: its Close first.
    ASSERT_TRUE(journey::CloseResults(program));
    // Another of the pages the guard watches changed afterwards: once it alerts for that, it has
    // seen the removal's change too.
    const std::string search = "http://search.journey.example/";
    ASSERT_TRUE(SetIEPage("Search Page", search));
    ASSERT_NE(AlertsShowing(program, search), nullptr) << "no alert for the Search Page changed after the removal";
    EXPECT_EQ(StartPage(), "about:blank") << "a guard put back another page after the removal";
    EXPECT_TRUE(program.Close());
}

// The user's own Start Page, protected since an earlier session took it from the browser; a
// hijacker changed it while the program was closed. Removing the hijacked Start Page (that row
// alone) keeps the user's page the protected one, and a later hijack is put back to it, also
// after a restart.
TEST(GuardsJourney, RemovingAHijackedStartPageKeepsTheUsersProtectedPage) {
    KeptIEPage keptStart{"Start Page"};
    const std::string own = "http://home.my-own-page.example/";
    ASSERT_TRUE(SetStartPage(own));
    std::optional<Program> program(std::in_place);
    ASSERT_NE(program->Main(), nullptr);
    program->AnswerBoxes("Cancel");
    ASSERT_TRUE(GuardShownOn(*program, "IE Hijack Guard")) << journey::DescribeWindows(program->Pid());
    ASSERT_TRUE(program->Close());
    program.reset();
    ASSERT_EQ(settings::GetSetting("SystemGuard", "IEDefaultHomePage"), own) << "the user's page was not kept";

    testing_support::SeededMachine machine;  // the hijacker, while the program is closed
    ASSERT_NE(StartPage().find("coolwebsearch"), std::string::npos) << StartPage();
    program.emplace(Program::Options{"", true, true});
    ASSERT_NE(program->Main(), nullptr);
    program->AnswerBoxes("Cancel");
    ASSERT_TRUE(GuardShownOn(*program, "IE Hijack Guard")) << journey::DescribeWindows(program->Pid());

    ASSERT_TRUE(journey::ChooseScan(*program, "Quick Scan"));
    ASSERT_TRUE(journey::WaitForScanEnd(*program)) << "the scan did not end";
    ASSERT_TRUE(program->ClickButton("Continue"));
    HWND results = journey::ResultsList(*program);
    ASSERT_NE(results, nullptr) << "no results list";
    std::vector<journey::ListViewRow> rows;
    journey::WaitUntil([&] { return !(rows = journey::ListViewRows(results, 4)).empty(); }, 20000);
    ASSERT_TRUE(std::any_of(rows.begin(), rows.end(), StartPageRow)) << "the hijacked Start Page is not listed";
    // Only the Start Page row stays ticked.
    for (int i = 0; i < static_cast<int>(rows.size()); ++i) {
        if (StartPageRow(rows[i]) || !rows[i].checked) continue;
        ASSERT_TRUE(journey::ClickListViewCheck(results, i)) << i;
        journey::WaitUntil([&] { return !journey::ListViewRows(results, 4)[i].checked; }, 3000);
    }
    ASSERT_TRUE(DeleteRemovesTheStartPageRow(*program, results));
    EXPECT_EQ(StartPage(), "about:blank");
    ASSERT_TRUE(journey::CloseResults(*program));

    EXPECT_EQ(settings::GetSetting("SystemGuard", "IEDefaultHomePage"), own) << "the user's page was forgotten";
    char guarded[512] = {};
    GetPrivateProfileStringA("IE", "StartPage", "", guarded, sizeof guarded, program->File("Hjlst.qvl").c_str());
    EXPECT_EQ(std::string(guarded), own) << "the guard no longer protects the user's page";

    // A later hijack is put back to the user's page.
    ASSERT_TRUE(SetStartPage("http://hijacker.journey.example/later"));
    EXPECT_TRUE(journey::WaitUntil([&] { return StartPage() == own; }, 15000)) << "the Start Page is " << StartPage();

    // And so after a restart.
    ASSERT_TRUE(program->Close());
    program.reset();
    program.emplace(Program::Options{"", true, true});
    ASSERT_NE(program->Main(), nullptr);
    program->AnswerBoxes("Cancel");
    ASSERT_TRUE(GuardShownOn(*program, "IE Hijack Guard")) << journey::DescribeWindows(program->Pid());
    ASSERT_TRUE(SetStartPage("http://hijacker.journey.example/after-restart"));
    EXPECT_TRUE(journey::WaitUntil([&] { return StartPage() == own; }, 15000))
        << "after a restart the Start Page is " << StartPage();
    EXPECT_TRUE(program->Close());
}

// The file dialog the program shows now (the common dialog's own window class), or nullptr.
HWND FileDialog(const Program& program, DWORD ms = 10000) {
    HWND found = nullptr;
    journey::WaitUntil(
        [&] {
            for (HWND top : journey::TopWindows(program.Pid()))
                if (journey::ClassOf(top) == "#32770" && GetDlgItem(top, IDOK)) return (found = top) != nullptr;
            return false;
        },
        ms);
    return found;
}

// Cancel on a file dialog: true once it is gone.
bool CancelDialog(HWND dialog) {
    HWND cancel = GetDlgItem(dialog, IDCANCEL);
    return cancel && journey::Click(cancel) && journey::WaitUntil([&] { return !IsWindow(dialog); }, 10000);
}

// The startup page's file dialogs hold the window they came from until they close, and a profile
// saved under a bare name gets the profile extension the dialog offers.
TEST(GuardsJourney, TheStartupFileDialogsHoldTheirWindowsAndAProfileGetsItsExtension) {
    const std::string bare = "C:\\users\\Public\\journey-profile1";
    auto clear = [&] {
        DeleteFileA(bare.c_str());
        DeleteFileA((bare + ".Pro").c_str());
    };
    clear();
    Program program;
    ASSERT_NE(program.Main(), nullptr);
    program.AnswerBoxes("Cancel");
    ASSERT_NE(OpenStartupItems(program, ""), nullptr) << journey::DescribeWindows(program.Pid());

    ASSERT_TRUE(program.ClickButton("Save Startup"));
    HWND save = FileDialog(program);
    ASSERT_NE(save, nullptr) << "no save dialog";
    EXPECT_FALSE(IsWindowEnabled(program.Main())) << "the main window takes clicks behind the save dialog";
    HWND name = nullptr;
    for (HWND edit : journey::Descendants(save, "Edit"))
        if (IsWindowVisible(edit)) name = name ? name : edit;
    ASSERT_NE(name, nullptr);
    ASSERT_TRUE(journey::Type(name, bare));
    ASSERT_TRUE(journey::Click(GetDlgItem(save, IDOK)));
    EXPECT_TRUE(journey::WaitUntil(
        [&] { return GetFileAttributesA((bare + ".Pro").c_str()) != INVALID_FILE_ATTRIBUTES; }, 10000))
        << "no profile " << bare << ".Pro";
    EXPECT_EQ(GetFileAttributesA(bare.c_str()), INVALID_FILE_ATTRIBUTES) << "saved without its extension";
    EXPECT_TRUE(journey::WaitUntil([&] { return IsWindowEnabled(program.Main()) != FALSE; }, 10000));

    ASSERT_TRUE(program.ClickButton("Load Startup"));
    HWND load = FileDialog(program);
    ASSERT_NE(load, nullptr) << "no open dialog";
    EXPECT_FALSE(IsWindowEnabled(program.Main())) << "the main window takes clicks behind the open dialog";
    EXPECT_TRUE(CancelDialog(load));

    // Add Startup's Browse...: its dialog holds the add dialog.
    ASSERT_TRUE(program.ClickButton("Add Startup"));
    HWND add = program.FindWindowTitled("Add Task");
    ASSERT_NE(add, nullptr) << journey::DescribeWindows(program.Pid());
    ASSERT_TRUE(program.ClickButton("Browse..."));
    HWND browse = FileDialog(program);
    ASSERT_NE(browse, nullptr) << "no open dialog for Browse...";
    EXPECT_FALSE(IsWindowEnabled(add)) << "the add dialog takes clicks behind its file dialog";
    EXPECT_TRUE(CancelDialog(browse));
    ASSERT_TRUE(program.ClickButton("Cancel"));
    EXPECT_TRUE(journey::WaitUntil([&] { return !IsWindowVisible(add); }, 10000));
    clear();
    EXPECT_TRUE(program.Close());
}

// An address typed with key strokes in Cyrillic, Japanese, Greek and an emoji into the protected
// home page: the field shows it, "Save Home Page" names it, the settings keep it, and a hijacked
// Start Page is put back to it, each exactly as typed.
TEST(GuardsJourney, AHomePageTypedBeyondASCIIIsSavedAndProtectedExactly) {
    KeptIEPage kept{"Start Page"};
    const std::string typed = "http://домашняя.example/страница-東京-ωμέγα-🛡";
    Program program;
    ASSERT_NE(program.Main(), nullptr);
    program.AnswerBoxes("Cancel");
    ASSERT_TRUE(OpenGuardsTab(program, "Internet Explorer Guard")) << journey::DescribeWindows(program.Pid());
    ASSERT_TRUE(SetSwitch(program, "IE Hijack Guard", true)) << journey::DescribeWindows(program.Pid());
    ASSERT_TRUE(SetSwitch(program, "IE Home Page Guard", true));
    ASSERT_TRUE(SetSwitch(program, "Add it to Alert Section", false));
    HWND page = program.FindClickable("Edit");
    ASSERT_NE(page, nullptr) << journey::DescribeWindows(program.Pid());
    ASSERT_TRUE(journey::Type(page, typed)) << "the field shows [" << journey::FieldText(page) << "]";
    ASSERT_TRUE(program.ClickButton("Save Home Page"));
    auto saved = program.Box();
    ASSERT_TRUE(saved.has_value()) << "Save Home Page said nothing";
    EXPECT_NE(saved->text.find(typed), std::string::npos) << saved->text;
    ASSERT_TRUE(saved->Press("OK"));
    EXPECT_EQ(settings::GetSetting("SystemGuard", "IEDefaultHomePage", ""), typed);
    ASSERT_TRUE(SetStartPage("http://hijacker.journey.example/"));
    EXPECT_TRUE(journey::WaitUntil([&] { return StartPage() == typed; }, 15000)) << "the Start Page is " << StartPage();
    EXPECT_TRUE(program.Close());
    EXPECT_EQ(settings::GetSetting("SystemGuard", "IEDefaultHomePage", ""), typed);
}

// A startup item added under a name typed with key strokes in Cyrillic, Japanese, Greek and an
// emoji, its program chosen in the file dialog by a name of the same kind: Apply writes the Run
// value under that name, its data that program, each exactly as typed.
TEST(GuardsJourney, AStartupItemAddedUnderANameBeyondASCIIIsWrittenUnderThatName) {
    const std::string name = "Имя東京ωμέγα🛡";
    const std::wstring file = L"C:\\users\\Public\\Запуск東京🛡.exe";
    const std::string path = "C:\\users\\Public\\Запуск東京🛡.exe";
    RunValues made{{name}};
    ASSERT_TRUE(CopyFileW(L"C:\\windows\\system32\\notepad.exe", file.c_str(), FALSE));
    struct Gone {
        std::wstring file;
        ~Gone() { DeleteFileW(file.c_str()); }
    } gone{file};
    Program program;
    ASSERT_NE(program.Main(), nullptr);
    program.AnswerBoxes("Cancel");
    HWND list = OpenStartupItems(program, "");
    ASSERT_NE(list, nullptr) << journey::DescribeWindows(program.Pid());

    ASSERT_TRUE(program.ClickButton("Add Startup"));
    HWND add = program.FindWindowTitled("Add Task");
    ASSERT_NE(add, nullptr) << journey::DescribeWindows(program.Pid());
    HWND field = program.FindControl("Edit", 10000, add);
    ASSERT_NE(field, nullptr);
    ASSERT_TRUE(journey::Type(field, name)) << "the name field shows [" << journey::FieldText(field) << "]";
    ASSERT_TRUE(program.ClickButton("Browse..."));
    HWND browse = FileDialog(program);
    ASSERT_NE(browse, nullptr) << "no open dialog for Browse...";
    HWND fileName = nullptr;
    for (HWND edit : journey::Descendants(browse, "Edit"))
        if (IsWindowVisible(edit)) fileName = fileName ? fileName : edit;
    ASSERT_NE(fileName, nullptr);
    ASSERT_TRUE(journey::Type(fileName, path));
    ASSERT_TRUE(journey::Click(GetDlgItem(browse, IDOK)));
    ASSERT_TRUE(journey::WaitUntil([&] { return !IsWindow(browse); }, 10000));
    ASSERT_TRUE(journey::WaitUntil([&] { return Shown(program, "Static", path); }, 10000))
        << "the chosen program is not shown" << journey::DescribeWindows(program.Pid());
    EXPECT_EQ(journey::FieldText(field), name) << "choosing the program changed the name";
    ASSERT_TRUE(program.ClickButton("Add"));
    ASSERT_TRUE(journey::WaitUntil([&] { return !IsWindowVisible(add); }, 10000));
    EXPECT_TRUE(journey::WaitUntil([&] { return journey::ListBoxRowHolding(list, name) >= 0; }, 10000))
        << "the new row is not listed under its name";
    ASSERT_TRUE(program.ClickButton("Apply"));
    EXPECT_TRUE(WaitAnswering(program, [&] { return RunValue(name) == "1:" + path + std::string(1, '\0'); }))
        << "the Run value is [" << RunValue(name) << "]";
    EXPECT_TRUE(program.Close());
}

// A text value written as a 32-bit installer writes it: through the 32-bit view, by the native name.
bool Write32(HKEY root, const std::string& key, const std::string& name, const std::string& data) {
    base::RegKey k;
    return RegCreateKeyExA(root, key.c_str(), 0, nullptr, 0, KEY_SET_VALUE | KEY_WOW64_32KEY, nullptr, k.put(),
                           nullptr) == ERROR_SUCCESS &&
           RegSetValueExA(k.get(), name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(data.c_str()),
                          static_cast<DWORD>(data.size() + 1)) == ERROR_SUCCESS;
}

// What a 32-bit installer writes on 64-bit Windows, through the 32-bit registry view: the machine's
// Run value and a browser helper object. Both views are there from the start on such a Windows (a
// fresh Wine prefix lacks the 32-bit Run key: it is made here and goes again with the journey).
class View32 {
public:
    static constexpr const char* kRun = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";
    static constexpr const char* kBho =
        "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Browser Helper Objects";
    static constexpr const char* kRun32 = "Software\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\Run";
    static constexpr const char* kBho32 =
        "SOFTWARE\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Browser Helper Objects";

    View32(std::string value, std::string clsid) : value_(std::move(value)), clsid_(std::move(clsid)) {
        Drop();
        bhoThere_ = Exists(kBho32);
        base::RegKey run;
        DWORD made = 0;
        RegCreateKeyExA(HKEY_LOCAL_MACHINE, kRun, 0, nullptr, 0, KEY_READ | KEY_WOW64_32KEY, nullptr, run.put(), &made);
        runMade_ = made == REG_CREATED_NEW_KEY;
    }
    ~View32() {
        Drop();
        if (!bhoThere_) RegDeleteKeyExA(HKEY_LOCAL_MACHINE, kBho, KEY_WOW64_32KEY, 0);
        if (runMade_) RegDeleteKeyExA(HKEY_LOCAL_MACHINE, kRun, KEY_WOW64_32KEY, 0);
    }
    View32(const View32&) = delete;
    View32& operator=(const View32&) = delete;

    // As the installer writes them: by the native names, in the 32-bit view.
    bool WriteRunValue(const std::string& data) const { return RegSetKeyValue32(kRun, value_, data); }
    bool WriteHelperObject(const std::string& name) const {
        return RegSetKeyValue32(std::string(kBho) + "\\" + clsid_, "", name);
    }
    // The value's data in the 32-bit view ("" when it is not there).
    static std::string RunValue(const std::string& name, REGSAM view = KEY_WOW64_32KEY) {
        base::RegKey key;
        if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kRun, 0, KEY_QUERY_VALUE | view, key.put()) != ERROR_SUCCESS) return {};
        char data[1024] = {};
        DWORD size = sizeof data - 1, type = 0;
        if (RegQueryValueExA(key.get(), name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(data), &size) != 0)
            return {};
        return data;
    }
    static bool Exists(const std::string& nativePath) {
        base::RegKey key;
        return RegOpenKeyExA(HKEY_LOCAL_MACHINE, nativePath.c_str(), 0, KEY_READ, key.put()) == ERROR_SUCCESS;
    }

private:
    static bool RegSetKeyValue32(const std::string& key, const std::string& name, const std::string& data) {
        return Write32(HKEY_LOCAL_MACHINE, key, name, data);
    }
    void Drop() const {
        RegDeleteKeyValueA(HKEY_LOCAL_MACHINE, kRun32, value_.c_str());
        RegDeleteTreeA(HKEY_LOCAL_MACHINE, (std::string(kBho32) + "\\" + clsid_).c_str());
    }
    std::string value_, clsid_;
    bool bhoThere_ = false, runMade_ = false;
};

// A Run value and a helper object a 32-bit installer writes while the program runs: each raises its
// pop-up and its alert, named by its key in the 32-bit view; System Guards lists both; the Run value
// taken out and put back on the startup page leaves and comes back in that view alone.
TEST(GuardsJourney, ARunValueAndAHelperObjectOfTheThirtyTwoBitViewAreAlertedAndListed) {
    const std::string name = "Journey32Run", clsid = "{6A1D3B5C-7E8F-4A90-B1C2-D3E4F5A63201}";
    const std::string band = "Journey32 Band";
    View32 view(name, clsid);
    Program program;
    ASSERT_NE(program.Main(), nullptr);
    program.AnswerBoxes("Cancel");
    ASSERT_TRUE(GuardShownOn(program, "Startup Guard")) << journey::DescribeWindows(program.Pid());
    ASSERT_TRUE(ShowsBeside(program, "BHO Guard:", "Enabled")) << journey::DescribeWindows(program.Pid());

    ASSERT_TRUE(view.WriteRunValue("C:\\x86\\journey32.exe /tray"));
    EXPECT_TRUE(PopupShows(program, "Startup Registry Guard Alert", 30000)) << "no pop-up for the 32-bit Run value";
    HWND alerts = AlertsShowing(program, name);
    ASSERT_NE(alerts, nullptr) << "no alert for the 32-bit Run value" << journey::DescribeWindows(program.Pid());
    EXPECT_NE(RowText(alerts, name).find("HKEY_LOCAL_MACHINE\\Software\\Wow6432Node\\"), std::string::npos)
        << RowText(alerts, name);

    ASSERT_TRUE(view.WriteHelperObject(band));
    EXPECT_TRUE(PopupShows(program, "IE BHO Guard Alert", 30000)) << "no pop-up for the 32-bit helper object";
    alerts = AlertsShowing(program, clsid);
    ASSERT_NE(alerts, nullptr) << "no alert for the 32-bit helper object" << journey::DescribeWindows(program.Pid());
    EXPECT_NE(RowText(alerts, clsid).find("Wow6432Node"), std::string::npos) << RowText(alerts, clsid);

    // Listed on the helper objects' page, by its CLSID in its view.
    ASSERT_TRUE(OpenGuardsTab(program, "BHO Guard")) << journey::DescribeWindows(program.Pid());
    HWND objects = MainList(program, band);
    ASSERT_NE(objects, nullptr) << "the 32-bit helper object is not listed" << journey::DescribeWindows(program.Pid());
    EXPECT_NE(RowText(objects, band).find("Wow6432Node\\" + clsid), std::string::npos) << RowText(objects, band);

    // Listed on the startup page; off and on again, in its own view.
    HWND list = OpenStartupItems(program, name);
    ASSERT_NE(list, nullptr) << "the 32-bit Run value is not listed" << journey::DescribeWindows(program.Pid());
    EXPECT_NE(RowText(list, name).find("32-bit Run"), std::string::npos) << RowText(list, name);
    ASSERT_TRUE(ToggleStartupRow(program, list, name)) << journey::DescribeWindows(program.Pid());
    ASSERT_TRUE(program.ClickButton("Apply"));
    EXPECT_TRUE(WaitAnswering(program, [&] { return View32::RunValue(name).empty(); }))
        << "the disabled item is still in the 32-bit Run key";
    ASSERT_TRUE(ToggleStartupRow(program, list, name));
    ASSERT_TRUE(program.ClickButton("Apply"));
    EXPECT_TRUE(WaitAnswering(program, [&] { return View32::RunValue(name) == "C:\\x86\\journey32.exe /tray"; }))
        << "the enabled item is not back in the 32-bit Run key: " << View32::RunValue(name);
    EXPECT_EQ(View32::RunValue(name, KEY_WOW64_64KEY), "") << "written into the native view";
    EXPECT_TRUE(program.Close());
}

// What a 32-bit installer registered on 64-bit Windows, on the seeded machine: a helper object whose
// class, in the 32-bit view, names its library under System32, which a 32-bit browser finds in
// SysWOW64 (where the installer put it); and a program in the 32-bit view's Uninstall key. The helper
// object is listed as sound, by the library's real place, and its details are the library's; the
// program is listed on the installed programs' page, its details read in its own view.
class Installed32 {
public:
    static constexpr const char* kClsid = "{6A1D3B5C-7E8F-4A90-B1C2-D3E4F5A63202}";
    static constexpr const char* kUninstall =
        "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Journey32Program";
    Installed32() {
        char buf[MAX_PATH] = {};
        system32_.assign(buf, GetSystemDirectoryA(buf, MAX_PATH));
        sysWow64_.assign(buf, GetSystemWow64DirectoryA(buf, MAX_PATH));
        bhoThere_ = View32::Exists(View32::kBho32);
    }
    ~Installed32() {
        RegDeleteTreeA(HKEY_LOCAL_MACHINE, (std::string(View32::kBho32) + "\\" + kClsid).c_str());
        if (!bhoThere_) RegDeleteKeyExA(HKEY_LOCAL_MACHINE, View32::kBho, KEY_WOW64_32KEY, 0);
        RegDeleteTreeA(HKEY_CLASSES_ROOT, (std::string("Wow6432Node\\CLSID\\") + kClsid).c_str());
        RegDeleteTreeA(HKEY_LOCAL_MACHINE,
                       "SOFTWARE\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Journey32Program");
        if (!library_.empty()) DeleteFileA(library_.c_str());
    }
    Installed32(const Installed32&) = delete;
    Installed32& operator=(const Installed32&) = delete;

    const std::string& SysWow64() const { return sysWow64_; }
    // The library copied into SysWOW64 and registered by its System32 name, as a 32-bit installer does.
    bool PlantHelperObject(const std::string& name, const std::string& from) {
        if (sysWow64_.empty()) return false;
        library_ = sysWow64_ + "\\journey32band.dll";
        return CopyFileA(from.c_str(), library_.c_str(), FALSE) &&
               Write32(HKEY_LOCAL_MACHINE, std::string(View32::kBho) + "\\" + kClsid, "", name) &&
               Write32(HKEY_CLASSES_ROOT, std::string("CLSID\\") + kClsid + "\\InprocServer32", "",
                       system32_ + "\\journey32band.dll");
    }
    bool PlantProgram(const std::string& name, const std::string& publisher) {
        return Write32(HKEY_LOCAL_MACHINE, kUninstall, "DisplayName", name) &&
               Write32(HKEY_LOCAL_MACHINE, kUninstall, "Publisher", publisher) &&
               Write32(HKEY_LOCAL_MACHINE, kUninstall, "UninstallString", "C:\\x86\\journey32\\uninst.exe");
    }

private:
    std::string system32_, sysWow64_, library_;
    bool bhoThere_ = false;
};

TEST(GuardsJourney, AThirtyTwoBitHelperObjectUnderSystem32IsListedAsPresentWithItsDetails) {
    testing_support::SeededMachine machine;
    Installed32 installed;
    const std::string band = "Journey32 System Band";
    ASSERT_TRUE(installed.PlantHelperObject(band, journey::BuildProgramFolder() + "\\Halvex.dll"));
    Program program;
    ASSERT_NE(program.Main(), nullptr);
    program.AnswerBoxes("Cancel");
    ASSERT_TRUE(OpenGuardsTab(program, "BHO Guard")) << journey::DescribeWindows(program.Pid());
    HWND objects = MainList(program, band);
    ASSERT_NE(objects, nullptr) << "the helper object is not listed" << journey::DescribeWindows(program.Pid());
    const std::string row = RowText(objects, band);
    EXPECT_NE(row.find("Enabled"), std::string::npos) << row;
    EXPECT_EQ(row.find("not found"), std::string::npos) << row;
    EXPECT_NE(base::UCase(row).find(base::UCase(installed.SysWow64() + "\\journey32band.dll")), std::string::npos)
        << "not listed by the library's place: " << row;

    ASSERT_TRUE(journey::ChooseListBoxRow(objects, journey::ListBoxRowHolding(objects, band)));
    ASSERT_TRUE(program.ClickButton("More Info"));
    auto box = program.Box(10000);
    ASSERT_TRUE(box.has_value()) << "More Info showed nothing";
    EXPECT_EQ(box->text.find("Module does not Exist"), std::string::npos) << box->text;
    EXPECT_NE(box->text.find("Internal Name:"), std::string::npos) << box->text;
    EXPECT_TRUE(box->Press("OK"));
    EXPECT_TRUE(program.Close());
}

TEST(GuardsJourney, AProgramAThirtyTwoBitInstallerRegisteredIsListedWithItsDetails) {
    testing_support::SeededMachine machine;
    Installed32 installed;
    ASSERT_TRUE(installed.PlantProgram("Journey32 Program", "Journey32 Makers"));
    Program program;
    ASSERT_NE(program.Main(), nullptr);
    program.AnswerBoxes("Cancel");
    ASSERT_TRUE(OpenGuardsTab(program, "Windows Guard")) << journey::DescribeWindows(program.Pid());
    HWND programs = MainList(program, "Journey32 Program");
    ASSERT_NE(programs, nullptr) << "the 32-bit installer's program is not listed"
                                 << journey::DescribeWindows(program.Pid());
    const auto rows = journey::ListBoxRows(programs);
    EXPECT_EQ(std::count(rows.begin(), rows.end(), "Journey32 Program"), 1);
    ASSERT_TRUE(journey::ChooseListBoxRow(programs, journey::ListBoxRowHolding(programs, "Journey32 Program")));
    ASSERT_TRUE(program.ClickButton("More Info", 10000));
    EXPECT_TRUE(journey::WaitUntil([&] { return Shown(program, "Static", "Journey32 Makers"); }, 10000))
        << "the publisher of the 32-bit view is not shown" << journey::DescribeWindows(program.Pid());
    EXPECT_TRUE(program.ClickButton("Close"));
    EXPECT_TRUE(program.Close());
}

}  // namespace

// Presses `answer` on the box that shows next, once it holds every text of `holds`; its text ("" when
// none showed).
std::string AnswerBoxHolding(const Program& program, const std::vector<std::string>& holds, const std::string& answer) {
    std::string text;
    journey::WaitUntil(
        [&] {
            auto box = journey::ShownBox(program.Pid());
            if (!box) return false;
            text = box->text;
            if (!std::all_of(holds.begin(), holds.end(),
                             [&](const std::string& h) { return box->text.find(h) != std::string::npos; }))
                return false;
            if (!box->Press(answer)) return false;
            return journey::WaitUntil([&] { return !IsWindow(box->window) || !IsWindowVisible(box->window); }, 5000);
        },
        20000);
    return text;
}

// A program of the Startup folder is disabled while its record cannot be written (a folder stands
// where StartupProf.lst belongs): nothing leaves the Startup folder, and the box says why. Once the
// record can be written it is disabled; while it is off another program is put under its name, and
// Enable asks (naming both) before it replaces that: Cancel keeps the newer one, OK puts the
// original back with its bytes and attributes. Delete of the program itself asks, naming the file;
// Cancel keeps it.
TEST(GuardsJourney, AProgramIsKeptBeforeItLeavesAndNothingIsReplacedOrDeletedUnasked) {
    ASSERT_FALSE(StartupFolder().empty());
    const std::wstring name = L"journey-kept.exe";
    StartupShortcuts planted{{name}};
    const std::wstring folder = StartupFolder(), path = folder + L"\\" + name;
    wchar_t windows[MAX_PATH] = {};
    ASSERT_GT(GetWindowsDirectoryW(windows, MAX_PATH), 0u);
    const std::wstring record = std::wstring(windows) + L"\\StartupProf.lst";
    SetFileAttributesW(record.c_str(), FILE_ATTRIBUTE_NORMAL);
    DeleteFileW(record.c_str());
    ASSERT_TRUE(CreateDirectoryW(record.c_str(), nullptr));
    struct Mend {
        std::wstring folder;
        ~Mend() { RemoveDirectoryW(folder.c_str()); }
    } mend{record};
    wchar_t system[MAX_PATH] = {};
    ASSERT_GT(GetSystemDirectoryW(system, MAX_PATH), 0u);
    ASSERT_TRUE(CopyFileW((std::wstring(system) + L"\\notepad.exe").c_str(), path.c_str(), FALSE));
    const std::string bytes = FileBytes(path);
    ASSERT_FALSE(bytes.empty());
    const DWORD attributes = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_READONLY;
    ASSERT_TRUE(SetFileAttributesW(path.c_str(), attributes));
    auto attributesOf = [&] {
        return GetFileAttributesW(path.c_str()) &
               (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_READONLY);
    };

    Program program;
    ASSERT_NE(program.Main(), nullptr);
    program.AnswerBoxes("Cancel");
    HWND list = OpenStartupItems(program, "journey-kept.exe");
    ASSERT_NE(list, nullptr) << "the program is not listed" << journey::DescribeWindows(program.Pid());

    // The record cannot be written: the program stays, and the user is told why.
    ASSERT_TRUE(ToggleStartupRow(program, list, "journey-kept.exe")) << journey::DescribeWindows(program.Pid());
    ASSERT_TRUE(program.ClickButton("Apply"));
    const std::string told = AnswerBoxHolding(program, {"journey-kept.exe", "StartupProf.lst"}, "OK");
    EXPECT_NE(told.find("cannot be written"), std::string::npos) << "nothing told: " << told;
    EXPECT_EQ(FileBytes(path) == bytes, true) << "the program left the Startup folder without its record";
    EXPECT_EQ(attributesOf(), attributes);
    EXPECT_TRUE(journey::WaitUntil(
        [&] { return RowText(list, "journey-kept.exe").find("Enabled") != std::string::npos; }, 10000))
        << RowText(list, "journey-kept.exe");

    // The record can be written again: the program leaves, kept.
    RemoveDirectoryW(record.c_str());
    ASSERT_TRUE(ToggleStartupRow(program, list, "journey-kept.exe"));
    ASSERT_TRUE(program.ClickButton("Apply"));
    ASSERT_TRUE(WaitAnswering(program, [&] { return !StartupShortcutExists(name); }))
        << "the disabled program is still in the Startup folder";

    // Another program under its name meanwhile: Enable asks, Cancel keeps it.
    const std::string newer = "MZ a newer program under the same name";
    HANDLE f = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(f, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    WriteFile(f, newer.data(), static_cast<DWORD>(newer.size()), &written, nullptr);
    CloseHandle(f);
    ASSERT_TRUE(ToggleStartupRow(program, list, "journey-kept.exe"));
    ASSERT_TRUE(program.ClickButton("Apply"));
    const std::string asked = AnswerBoxHolding(program, {"Enable would replace", "journey-kept.exe"}, "Cancel");
    EXPECT_NE(asked.find(std::to_string(newer.size()) + " bytes"), std::string::npos)
        << "what is there now is not named: " << asked;
    EXPECT_NE(asked.find(std::to_string(bytes.size()) + " bytes"), std::string::npos)
        << "what would replace it is not named: " << asked;
    EXPECT_TRUE(journey::WaitUntil(
        [&] { return RowText(list, "journey-kept.exe").find("Disabled") != std::string::npos; }, 10000))
        << RowText(list, "journey-kept.exe");
    EXPECT_EQ(FileBytes(path), newer) << "Cancel did not keep what was there";

    // OK: the original comes back as it was.
    ASSERT_TRUE(ToggleStartupRow(program, list, "journey-kept.exe"));
    ASSERT_TRUE(program.ClickButton("Apply"));
    AnswerBoxHolding(program, {"Enable would replace"}, "OK");
    EXPECT_TRUE(journey::WaitUntil([&] { return FileBytes(path) == bytes; }, 10000)) << "the original is not back";
    EXPECT_EQ(attributesOf(), attributes);

    // Delete of the program itself asks, naming the file; Cancel keeps it.
    const int row = journey::ListBoxRowHolding(list, "journey-kept.exe");
    ASSERT_TRUE(row >= 0 && journey::ChooseListBoxRow(list, row));
    ASSERT_TRUE(program.ClickButton("Delete"));
    ASSERT_TRUE(journey::WaitUntil(
        [&] { return RowText(list, "journey-kept.exe").find("Remove") != std::string::npos; }, 10000));
    ASSERT_TRUE(program.ClickButton("Apply"));
    const std::string deleting = AnswerBoxHolding(program, {"program file itself will be deleted"}, "Cancel");
    EXPECT_NE(deleting.find("journey-kept.exe"), std::string::npos) << deleting;
    EXPECT_TRUE(journey::WaitUntil(
        [&] { return RowText(list, "journey-kept.exe").find("Enabled") != std::string::npos; }, 10000))
        << RowText(list, "journey-kept.exe");
    EXPECT_EQ(FileBytes(path) == bytes, true) << "Cancel did not keep the program";
    EXPECT_TRUE(program.Close());
}

// Journeys through the settings: the start-up pair saved and read back with the Run value it
// writes, a daily scheduled scan that the Task Scheduler holds and that scans when run, a schedule
// that cannot be set, the Explorer context menu option, Live Update through the user's proxy
// settings against a local web server, "Remove without asking" over a quick scan, and an ordinary
// session that leaves the error log empty.
#include <gtest/gtest.h>
#include <mstask.h>
#include <shlobj.h>
#include <shobjidl.h>
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "app/journeys/Journey.h"
#include "app/tests/FolderMenu.h"
#include "base/Launch.h"
#include "base/Text.h"
#include "base/TextFile.h"
#include "base/testing/ShellSelection.h"
#include "base/testing/Testing.h"
#include "base/testing/seeded/SeededMachine.h"
#include "core/SettingsStore.h"
#include "definitions/DefinitionsPacker.h"
#include "definitions/StringCipher.h"
#include "definitions/tests/TestSigning.h"
#include "downloader/tests/Nginx.h"
#include "downloader/tests/TestServer.h"
#include "shell/tests/RunValue.h"

namespace {

using journey::Program;
using shelltest::RunValue;
using shelltest::SetRunValue;

constexpr const wchar_t* kJobName = L"Corvane";

// ---- the Task Scheduler, read past the program

const CLSID kClsidCTaskScheduler = {0x148BD52A, 0xA2AB, 0x11CE, {0xB1, 0x1F, 0x00, 0xAA, 0x00, 0x53, 0x05, 0x03}};
const IID kIidITaskScheduler = {0x148BD527, 0xA2AB, 0x11CE, {0xB1, 0x1F, 0x00, 0xAA, 0x00, 0x53, 0x05, 0x03}};
const IID kIidITask = {0x148BD524, 0xA2AB, 0x11CE, {0xB1, 0x1F, 0x00, 0xAA, 0x00, 0x53, 0x05, 0x03}};

// What the machine's Task Scheduler holds for the program's job.
struct ScheduledJob {
    std::string application, parameters;
    std::vector<TASK_TRIGGER> triggers;
};

std::string Narrow(const wchar_t* w) {
    if (!w) return {};
    const int n = WideCharToMultiByte(CP_ACP, 0, w, -1, nullptr, 0, nullptr, nullptr);
    std::string out(n > 0 ? n - 1 : 0, '\0');
    if (n > 1) WideCharToMultiByte(CP_ACP, 0, w, -1, out.data(), n, nullptr, nullptr);
    return out;
}

ITaskScheduler* TaskScheduler() {
    ITaskScheduler* scheduler = nullptr;
    CoCreateInstance(kClsidCTaskScheduler, nullptr, CLSCTX_INPROC_SERVER, kIidITaskScheduler,
                     reinterpret_cast<void**>(&scheduler));
    return scheduler;
}

std::optional<ScheduledJob> ReadJob() {
    ITaskScheduler* scheduler = TaskScheduler();
    if (!scheduler) return std::nullopt;
    ITask* task = nullptr;
    HRESULT hr = E_FAIL;
    // The service may hold the job file open for a moment while it reads it.
    for (int i = 0; i < 20; ++i) {
        hr = scheduler->Activate(kJobName, kIidITask, reinterpret_cast<IUnknown**>(&task));
        if (hr != HRESULT_FROM_WIN32(ERROR_SHARING_VIOLATION)) break;
        Sleep(100);
    }
    scheduler->Release();
    if (FAILED(hr) || !task) return std::nullopt;
    ScheduledJob job;
    LPWSTR text = nullptr;
    if (SUCCEEDED(task->GetApplicationName(&text))) job.application = Narrow(text);
    CoTaskMemFree(text);
    text = nullptr;
    if (SUCCEEDED(task->GetParameters(&text))) job.parameters = Narrow(text);
    CoTaskMemFree(text);
    WORD count = 0;
    task->GetTriggerCount(&count);
    for (WORD i = 0; i < count; ++i) {
        ITaskTrigger* trigger = nullptr;
        if (FAILED(task->GetTrigger(i, &trigger))) continue;
        TASK_TRIGGER t{};
        t.cbTriggerSize = sizeof t;
        if (SUCCEEDED(trigger->GetTrigger(&t))) job.triggers.push_back(t);
        trigger->Release();
    }
    task->Release();
    return job;
}

void DeleteJob() {
    if (ITaskScheduler* scheduler = TaskScheduler()) {
        scheduler->Delete(kJobName);
        scheduler->Release();
    }
}

// What the options journey changes on the machine, put back when it ends.
struct StartupAndScheduleRestored {
    std::optional<std::string> run = RunValue();
    StartupAndScheduleRestored() {
        CoInitialize(nullptr);
        testing_support::StartScheduleService();
        DeleteJob();
    }
    ~StartupAndScheduleRestored() {
        SetRunValue(run);
        DeleteJob();
        CoUninitialize();
    }
};

// ---- the options page of the main window

bool Checked(HWND box) { return SendMessageA(box, BM_GETCHECK, 0, 0) == BST_CHECKED; }

// The check box of the page with that caption.
HWND OptionsBox(const Program& program, const std::string& caption) { return program.FindButton(caption, 10000); }

// Started again over the install and settings the last run left.
Program::Options Restarted() {
    Program::Options again;
    again.keepInstall = again.keepSettings = true;
    return again;
}

// Opens the options page from its page button.
bool OpenOptions(const Program& program) {
    return program.ClickUntil("Options", [&] { return program.FindButton("Save", 0) != nullptr; });
}

// Ticks or clears a check box of the page by clicking it, as a person does.
void SetBox(const Program& program, const std::string& caption, bool on) {
    ASSERT_TRUE(program.SetCheck(caption, on)) << caption << " did not change";
}

// The movie's edit boxes have no captions: a person finds one by the text beside it. The edit box
// nearest to the right of the label on its line, or (`below`) nearest under its left end.
HWND FieldBy(const Program& program, const std::string& label, bool below = false) {
    HWND found = nullptr;
    journey::WaitUntil(
        [&] {
            for (HWND top : journey::TopWindows(program.Pid()))
                for (HWND l : journey::Descendants(top, "Static", label)) {
                    if (!IsWindowVisible(l)) continue;
                    RECT lr{};
                    GetWindowRect(l, &lr);
                    LONG best = LONG_MAX;
                    for (HWND e : journey::Descendants(GetParent(l), "Edit")) {
                        RECT er{};
                        GetWindowRect(e, &er);
                        const bool beside = below ? er.left < lr.left + 10 && er.right > lr.left
                                                  : er.top < lr.bottom && er.bottom > lr.top;
                        const LONG gap = below ? er.top - lr.bottom : er.left - lr.right;
                        if (IsWindowVisible(e) && beside && gap >= -2 && gap < best) {
                            best = gap;
                            found = e;
                        }
                    }
                    if (found) return true;
                }
            return false;
        },
        10000);
    return found;
}

// Typed, or pasted when it is longer than a person would type.
void TypeInto(HWND field, const std::string& text, const std::string& what) {
    ASSERT_NE(field, nullptr) << "no field " << what;
    ASSERT_TRUE(text.size() > 200 ? journey::Paste(field, text) : journey::Type(field, text)) << what;
}

std::string Quoted(const std::string& path) { return "\"" + path + "\""; }

std::string Joined(const std::vector<std::string>& texts) {
    std::string out;
    for (const std::string& t : texts) out += "[" + t + "] ";
    return out;
}

// Types a schedule into the page's fields.
void TypeSchedule(const Program& program, const std::string& type, const std::string& hour, const std::string& minute,
                  const std::string& half, const std::string& weekday) {
    TypeInto(FieldBy(program, "schedule", true), type, "schedule");
    TypeInto(FieldBy(program, "hh", true), hour, "hh");
    TypeInto(FieldBy(program, "mm", true), minute, "mm");
    TypeInto(FieldBy(program, "AM/PM", true), half, "AM/PM");
    TypeInto(FieldBy(program, "weekday 1-7", true), weekday, "weekday");
}

// Each start-up combination saved writes its Run value, and the page reopened shows it; then a
// daily scan set on the page and saved is a Task Scheduler job that scans when run.
TEST(SettingsJourney, StartUpPairSavedReadBackAndWrittenThenADailyScheduledScan) {
    StartupAndScheduleRestored restore;
    ASSERT_TRUE(testing_support::ScheduleServiceRunning()) << "the Task Scheduler service did not start";
    Program program;
    ASSERT_NE(program.Main(), nullptr) << "the main window never showed";
    program.AnswerBoxes("Cancel");

    const std::string corvane = Quoted(program.File("Corvane.exe"));
    const std::string launcher = Quoted(program.File("Tessiv.exe"));
    struct Combination {
        bool scan, delayed;
        std::optional<std::string> run;
    };
    // Both ticked comes straight after both cleared, and goes back to none at the end.
    const Combination combinations[] = {
        {true, true, launcher + " /STARTUP"}, {true, false, corvane + " /STARTUP"}, {false, true, launcher},
        {true, true, launcher + " /STARTUP"}, {false, false, std::nullopt},
    };
    for (const Combination& c : combinations) {
        SCOPED_TRACE(std::string("scan at start-up ") + (c.scan ? "on" : "off") + ", delayed start-up " +
                     (c.delayed ? "on" : "off"));
        ASSERT_TRUE(OpenOptions(program)) << "the options page did not open";
        SetBox(program, "Scan at start-up", c.scan);
        SetBox(program, "Delayed start-up", c.delayed);
        ASSERT_TRUE(program.ClickButton("Save"));
        EXPECT_TRUE(journey::WaitUntil([&] { return RunValue() == c.run; }, 5000))
            << "Run value: " << RunValue().value_or("(none)") << ", expected " << c.run.value_or("(none)");

        ASSERT_TRUE(OpenOptions(program)) << "the options page did not open again";
        HWND scan = OptionsBox(program, "Scan at start-up");
        HWND delayed = OptionsBox(program, "Delayed start-up");
        ASSERT_TRUE(scan && delayed);
        EXPECT_EQ(Checked(scan), c.scan) << "scan at start-up read back";
        EXPECT_EQ(Checked(delayed), c.delayed) << "delayed start-up read back";
        EXPECT_EQ(RunValue(), c.run) << "reopening the page changed the Run value";
        ASSERT_TRUE(program.ClickButton("Home"));
    }

    // A daily scan at 3:30 PM, typed into the page's schedule fields and saved.
    ASSERT_TRUE(OpenOptions(program));
    TypeSchedule(program, "daily", "3", "30", "PM", "1");
    ASSERT_TRUE(program.ClickButton("Save"));
    // The page goes back home once the job is written whole.
    ASSERT_TRUE(program.FindButton("Start Scan", 20000)) << "Save did not go back to the home page";
    std::optional<ScheduledJob> job;
    ASSERT_TRUE(journey::WaitUntil([&] { return (job = ReadJob()).has_value(); }, 10000))
        << "no job in the Task Scheduler";
    EXPECT_EQ(base::LCase(job->application), base::LCase(program.File("Corvane.exe")));
    EXPECT_EQ(job->parameters, "/SCAN");
    ASSERT_EQ(job->triggers.size(), 1u);
    EXPECT_EQ(job->triggers[0].TriggerType, TASK_TIME_TRIGGER_DAILY);
    EXPECT_EQ(job->triggers[0].wStartHour, 15);
    EXPECT_EQ(job->triggers[0].wStartMinute, 30);
    // Edit Schedule on a Task Scheduler that has no property sheet of its own (this machine's): the
    // user is told, and the job stays as saved.
    ASSERT_TRUE(OpenOptions(program));
    ASSERT_TRUE(program.ClickButton("Edit Schedule"));
    std::optional<journey::Box> told = program.Box(15000);
    EXPECT_TRUE(told && told->text.find("could not be opened") != std::string::npos)
        << "Edit Schedule said nothing" << (told ? ": " + told->text : "");
    if (told) told->Press("OK");
    EXPECT_TRUE(ReadJob().has_value() && ReadJob()->triggers.size() == 1u);
    ASSERT_TRUE(program.ClickButton("Home"));
    const bool closed = program.Close();
    EXPECT_TRUE(closed) << "running " << program.Running() << ", exit code " << program.WaitForExit(0).value_or(999);
    EXPECT_EQ(journey::Leftovers(), std::vector<std::string>{});

    // The job's own command line: a scan that writes its log, then the program's own shut-down.
    CreateDirectoryA((program.Folder() + "\\logs").c_str(), nullptr);
    const std::string before = journey::NewestScanLog();
    Program::Options scheduled;
    scheduled.keepInstall = scheduled.keepSettings = true;
    Program scanning(scheduled, Quoted(job->application) + " " + job->parameters);
    ASSERT_NE(scanning.Main(), nullptr) << "the scheduled start showed no window";
    std::string log;
    std::vector<std::string> boxes;
    EXPECT_TRUE(journey::WaitUntil(
        [&] {
            if (auto box = journey::ShownBox(scanning.Pid())) {
                boxes.push_back(box->text);
                box->Press("OK") || box->Press("Cancel");
                journey::WaitUntil([&] { return !IsWindowVisible(box->window); }, 5000);
            }
            log = journey::NewestScanLog();
            return !log.empty() && log != before && scanning.FindButton("Continue", 100);
        },
        300000))
        << "no scan log from the scheduled start; boxes: " << Joined(boxes);
    EXPECT_FALSE(log.empty());
    scanning.AnswerBoxes("OK");
    EXPECT_TRUE(scanning.Close());
    EXPECT_EQ(journey::Leftovers(), std::vector<std::string>{});
}

// A schedule the Task Scheduler cannot take: Save says so, the page stays for it to be put right,
// and the job in force is the one saved before.
TEST(SettingsJourney, AScheduleThatCannotBeSetIsToldAndTheOldOneStays) {
    StartupAndScheduleRestored restore;
    ASSERT_TRUE(testing_support::ScheduleServiceRunning()) << "the Task Scheduler service did not start";
    Program program;
    ASSERT_NE(program.Main(), nullptr) << "the main window never showed";
    program.AnswerBoxes("Cancel");
    ASSERT_TRUE(OpenOptions(program));
    TypeSchedule(program, "daily", "3", "30", "PM", "1");
    ASSERT_TRUE(program.ClickButton("Save"));
    ASSERT_TRUE(program.FindButton("Start Scan", 20000)) << "a valid schedule did not go back home";
    std::optional<ScheduledJob> job;
    ASSERT_TRUE(journey::WaitUntil([&] { return (job = ReadJob()).has_value(); }, 10000)) << "no job";

    struct Case {
        const char* name;
        std::string hour, minute;
    };
    const Case cases[] = {{"hour 25", "25", "30"}, {"a 30,000-character minute", "3", std::string(30000, '5')}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(OpenOptions(program));
        TypeSchedule(program, "daily", c.hour, c.minute, "PM", "1");
        ASSERT_TRUE(program.ClickButton("Save"));
        auto box = program.Box(20000);
        ASSERT_TRUE(box.has_value()) << "Save said nothing";
        EXPECT_NE(box->text.find("The schedule could not be set"), std::string::npos) << box->text;
        EXPECT_TRUE(box->Press("OK"));
        ASSERT_TRUE(journey::WaitUntil([&] { return !IsWindowVisible(box->window); }, 5000));
        EXPECT_NE(program.FindButton("Save", 5000), nullptr) << "the options page did not stay";
        EXPECT_EQ(program.FindButton("Start Scan", 0), nullptr) << "Save went back home as if saved";
        const std::optional<ScheduledJob> now = ReadJob();
        ASSERT_TRUE(now.has_value()) << "the job in force went";
        ASSERT_EQ(now->triggers.size(), 1u);
        EXPECT_EQ(now->triggers[0].wStartHour, 15);
        EXPECT_EQ(now->triggers[0].wStartMinute, 30);
        ASSERT_TRUE(program.ClickButton("Home"));
    }
    EXPECT_TRUE(program.Close());
}

// ---- the Explorer context menu, as Explorer asks for it

// The entries the folder menu's handlers add for a folder ("Directory" handlers, read from the
// registry and created by class id as Explorer does).
std::vector<std::string> FolderMenuEntries(const std::string& folder) {
    std::vector<std::string> entries;
    HKEY handlers = nullptr;
    if (RegOpenKeyExA(HKEY_CLASSES_ROOT, "Directory\\shellex\\ContextMenuHandlers", 0, KEY_READ, &handlers) !=
        ERROR_SUCCESS)
        return entries;
    IDataObject* selection = testing_support::ShellSelection({folder});
    char name[256];
    for (DWORD i = 0, n = sizeof name;
         RegEnumKeyExA(handlers, i, name, &n, nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
         ++i, n = sizeof name) {
        char text[64] = {};
        LONG size = sizeof text;
        if (RegQueryValueA(handlers, name, text, &size) != ERROR_SUCCESS) continue;
        wchar_t wide[64] = {};
        MultiByteToWideChar(CP_ACP, 0, text, -1, wide, 64);
        CLSID clsid{};
        IShellExtInit* init = nullptr;
        if (FAILED(CLSIDFromString(wide, &clsid)) ||
            FAILED(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IShellExtInit,
                                    reinterpret_cast<void**>(&init))))
            continue;
        IContextMenu* menu = nullptr;
        if (SUCCEEDED(init->Initialize(nullptr, selection, nullptr)) &&
            SUCCEEDED(init->QueryInterface(IID_IContextMenu, reinterpret_cast<void**>(&menu)))) {
            HMENU popup = CreatePopupMenu();
            menu->QueryContextMenu(popup, 0, 100, 200, CMF_NORMAL);
            for (int m = 0; m < GetMenuItemCount(popup); ++m) {
                char entry[256] = {};
                GetMenuStringA(popup, m, entry, sizeof entry, MF_BYPOSITION);
                entries.push_back(entry);
            }
            DestroyMenu(popup);
            menu->Release();
        }
        init->Release();
    }
    if (selection) selection->Release();
    RegCloseKey(handlers);
    return entries;
}

bool FolderMenuOffersTheScan(const std::string& folder) {
    const auto entries = FolderMenuEntries(folder);
    return std::find(entries.begin(), entries.end(), "Scan with Corvane") != entries.end();
}

// A machine whose folder menu has no handler of the program: a fresh installation shows the option
// ticked and the folder menu offers the scan from the first start, before anybody opened the
// options. The option ticked and saved puts "Scan with Corvane" on the folder menu; cleared and
// saved takes it away again, and the page reopened shows the box cleared.
TEST(SettingsJourney, TheContextMenuOptionPutsTheScanOnTheFolderMenuAndTakesItAway) {
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    for (const char* key :
         {"CLSID\\{5ABC51FF-E188-41E2-ACEA-3566352EB780}", "Directory\\shellex\\ContextMenuHandlers\\Corvane",
          "Drive\\shellex\\ContextMenuHandlers\\Corvane"})
        RegDeleteTreeA(HKEY_CLASSES_ROOT, key);
    testing_support::TempFolder folder;
    ASSERT_FALSE(FolderMenuOffersTheScan(folder.path()));
    Program program;
    ASSERT_NE(program.Main(), nullptr) << "the main window never showed";
    program.AnswerBoxes("Cancel");
    EXPECT_TRUE(journey::WaitUntil([&] { return FolderMenuOffersTheScan(folder.path()); }, 30000))
        << "a fresh installation with the option on does not offer the scan on the folder menu";
    ASSERT_TRUE(OpenOptions(program));
    HWND fresh = OptionsBox(program, "Add to context menu");
    ASSERT_NE(fresh, nullptr);
    EXPECT_TRUE(Checked(fresh)) << "the option of a fresh installation";
    ASSERT_TRUE(program.ClickButton("Home"));
    for (const bool on : {true, false}) {
        SCOPED_TRACE(on ? "ticked" : "cleared");
        ASSERT_TRUE(OpenOptions(program));
        SetBox(program, "Add to context menu", on);
        ASSERT_TRUE(program.ClickButton("Save"));
        ASSERT_TRUE(program.FindButton("Start Scan", 20000)) << "Save did not go back to the home page";
        // regsvr32 runs on its own: the menu changes once it has ended, as a person sees it.
        EXPECT_TRUE(journey::WaitUntil([&] { return FolderMenuOffersTheScan(folder.path()) == on; }, 30000))
            << "the folder menu " << (on ? "does not offer" : "still offers") << " the scan";
        ASSERT_TRUE(OpenOptions(program));
        HWND box = OptionsBox(program, "Add to context menu");
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(Checked(box), on) << "the page reopened";
        ASSERT_TRUE(program.ClickButton("Home"));
    }
    EXPECT_TRUE(program.Close());
    CoUninitialize();
}

// The context menu's registration as the class key and both handler keys hold it, one line each.
std::string ContextMenuExport() {
    std::string text;
    for (const char* key :
         {"CLSID\\{5ABC51FF-E188-41E2-ACEA-3566352EB780}\\InprocServer32",
          "Directory\\shellex\\ContextMenuHandlers\\Corvane", "Drive\\shellex\\ContextMenuHandlers\\Corvane"}) {
        char data[MAX_PATH * 2] = {};
        DWORD size = sizeof data;
        const bool there =
            RegGetValueA(HKEY_CLASSES_ROOT, key, nullptr, RRF_RT_REG_SZ, nullptr, data, &size) == ERROR_SUCCESS;
        text += std::string(key) + " = " + (there ? data : "<missing>") + "\n";
    }
    return text;
}

// Another installation of the program registered its own cm.dll; this one, installed beside it, is
// started with the option on, its options page opened, the option cleared and saved, the page
// opened again: the other installation's registration is as it was after every step.
TEST(SettingsJourney, AnotherInstallationsContextMenuStaysThroughTheOptionsPage) {
    const std::string otherFolder = "C:\\Other Corvane";
    const std::string other = otherFolder + "\\cm.dll";
    CreateDirectoryA(otherFolder.c_str(), nullptr);
    ASSERT_TRUE(CopyFileA((journey::BuildProgramFolder() + "\\cm.dll").c_str(), other.c_str(), FALSE));
    struct Gone {
        std::string dll, folder;
        ~Gone() {
            base::RunAndWait("regsvr32.exe /s /u " + Quoted(dll));
            DeleteFileA(dll.c_str());
            RemoveDirectoryA(folder.c_str());
        }
    } gone{other, otherFolder};
    ASSERT_EQ(base::RunAndWait("regsvr32.exe /s " + Quoted(other)), 0);
    const std::string before = ContextMenuExport();
    ASSERT_NE(before.find(other), std::string::npos) << before;

    Program program;
    ASSERT_NE(program.Main(), nullptr) << "the main window never showed";
    program.AnswerBoxes("Cancel");
    EXPECT_EQ(ContextMenuExport(), before) << "after the start";
    ASSERT_TRUE(OpenOptions(program));
    EXPECT_EQ(ContextMenuExport(), before) << "after opening the page with the option on";
    SetBox(program, "Add to context menu", false);
    ASSERT_TRUE(program.ClickButton("Save"));
    ASSERT_TRUE(program.FindButton("Start Scan", 20000)) << "Save did not go back to the home page";
    EXPECT_EQ(ContextMenuExport(), before) << "after saving the option cleared";
    ASSERT_TRUE(OpenOptions(program));
    HWND box = OptionsBox(program, "Add to context menu");
    ASSERT_NE(box, nullptr);
    EXPECT_FALSE(Checked(box)) << "the page reopened";
    EXPECT_EQ(ContextMenuExport(), before) << "after opening the page with the option off";
    ASSERT_TRUE(program.ClickButton("Home"));
    EXPECT_TRUE(program.Close());
    EXPECT_EQ(ContextMenuExport(), before) << "after the program ended";
}

// ---- Live Update

std::string DefinitionsSource() {
    return base::ReadWhole(testing_support::SourceDir() + "\\assets\\definitions\\definitions.txt");
}

// A local nginx serving newer signed definitions (update number 2) and news.
struct UpdateServer {
    testing_support::TempFolder www;
    std::optional<testing_support::Nginx> nginx;
    UpdateServer() {
        CreateDirectoryA((www / "updates").c_str(), nullptr);
        modEncryption::LoadEncryption();
        modDefinitions::WriteDefinitionsFile(www / "updates\\defs.dat",
                                             "[SETTINGS]\nUPDATE-FILE-NUMBER=2\n" + DefinitionsSource(),
                                             testing_support::TestSigningKey());
        modEncryption::ReleaseEncryption();
        base::WriteText(www / "updates\\version", "2\n");
        base::WriteText(www / "updates\\News.txt", "New definitions.\r\n");
        nginx.emplace(www.path());
    }
};

// A server on loopback at `port` as the proxy of the page's Live Update fields (every request goes
// to it), saved.
void UseProxyAt(const Program& program, int port) {
    ASSERT_TRUE(OpenOptions(program));
    SetBox(program, "Use a proxy", true);
    TypeInto(FieldBy(program, "Server:"), "127.0.0.1", "proxy server");
    TypeInto(FieldBy(program, "Port:"), std::to_string(port), "proxy port");
    ASSERT_TRUE(program.ClickButton("Save"));
    ASSERT_TRUE(program.FindButton("Start Scan", 10000)) << "Save did not go back to the home page";
}
void UseServerAsProxy(const Program& program, const UpdateServer& server) { UseProxyAt(program, server.nginx->port()); }

// Live Update's Start, its boxes answered until it says the update completed.
void UpdateToTheEnd(const Program& program, const UpdateServer& server) {
    ASSERT_TRUE(program.ClickUntil("Live Update", [&] { return program.FindButton("Start", 0) != nullptr; }));
    ASSERT_TRUE(program.ClickButton("Start")) << "no Start in the Live Update window";
    std::vector<std::string> boxes;
    bool done = false;
    journey::WaitUntil(
        [&] {
            if (auto box = journey::ShownBox(program.Pid())) {
                boxes.push_back(box->text);
                done = box->text.find("Update completed") != std::string::npos;
                box->Press("OK") || box->Press("Yes");
                journey::WaitUntil([&] { return !IsWindowVisible(box->window); }, 5000);
            }
            return done;
        },
        60000);
    ASSERT_TRUE(done) << "the update did not complete; boxes: " << Joined(boxes) << "\nserver log:\n"
                      << server.nginx->AccessLog();
}

// Live Update through the proxy fields of the options page, against a local nginx serving newer
// signed definitions: they are installed, and the home page shows their date at once.
TEST(SettingsJourney, LiveUpdateFromALocalServerShowsTheNewDateAtOnce) {
    UpdateServer server;
    ASSERT_TRUE(server.nginx->ok()) << server.nginx->error();
    const testing_support::TempFolder& www = server.www;

    Program program;
    ASSERT_NE(program.Main(), nullptr) << "the main window never showed";
    program.AnswerBoxes("Cancel");
    const std::string before = program.ShownTextStarting("Last Update on:");
    ASSERT_FALSE(before.empty()) << "the home page shows no update date";

    UseServerAsProxy(program, server);
    UpdateToTheEnd(program, server);

    const std::string installed = program.File("defs.dat");
    EXPECT_EQ(journey::Bytes(installed), journey::Bytes(www / "updates\\defs.dat"))
        << "the new definitions not installed";
    const std::string after = program.ShownTextStarting("Last Update on:");
    EXPECT_NE(after, before) << "the home page kept the old date";
    WIN32_FILE_ATTRIBUTE_DATA data{};
    ASSERT_TRUE(GetFileAttributesExA(installed.c_str(), GetFileExInfoStandard, &data));
    FILETIME local{};
    SYSTEMTIME t{};
    FileTimeToLocalFileTime(&data.ftLastWriteTime, &local);
    FileTimeToSystemTime(&local, &t);
    // As the system writes that date and time for the user's locale, in UTF-8.
    wchar_t day[64] = {};
    wchar_t clock[64] = {};
    GetDateFormatW(LOCALE_USER_DEFAULT, 0, &t, L"MMM dd, yyyy", day, 64);
    GetTimeFormatW(LOCALE_USER_DEFAULT, 0, &t, nullptr, clock, 64);
    const std::wstring wide = std::wstring(day) + L" @ " + clock;
    std::string date(256, '\0');
    date.resize(static_cast<size_t>(WideCharToMultiByte(CP_UTF8, 0, wide.c_str(), -1, date.data(),
                                                        static_cast<int>(date.size()), nullptr, nullptr) -
                                    1));
    EXPECT_EQ(after, "Last Update on: " + date) << "not the date of the new definitions";
    EXPECT_TRUE(program.Close());
    EXPECT_EQ(journey::Leftovers(), std::vector<std::string>{});
}

// A server that takes the request for the version and never answers it.
void StallTheVersion(testing_support::TestServer& server) {
    testing_support::Route never;
    never.body = "2";
    never.stallMs = 60000;
    server.Set("/updates/version", never);
}

// Live Update started through the server as the proxy, waiting on its request for the version; the
// Live Update window in `window` when asked for.
::testing::AssertionResult StartUpdateWaitingOn(Program& program, testing_support::TestServer& server,
                                                HWND* window = nullptr) {
    UseProxyAt(program, server.port());
    if (!program.ClickUntil("Live Update", [&] { return program.FindButton("Start", 0) != nullptr; }))
        return ::testing::AssertionFailure() << "Live Update shows no Start";
    if (window) *window = GetAncestor(program.FindButton("Start"), GA_ROOT);
    if (!program.ClickButton("Start")) return ::testing::AssertionFailure() << "Start cannot be clicked";
    if (!journey::WaitUntil([&] { return !server.Requests().empty(); }, 10000))
        return ::testing::AssertionFailure() << "the version was not asked";
    return ::testing::AssertionSuccess();
}

// The program on its home page (its boxes answered Cancel) with Live Update waiting on `silent`, a
// server that takes the request for the version and never answers it.
::testing::AssertionResult UpdateWaitingOnASilentServer(Program& program, testing_support::TestServer& silent,
                                                        HWND* window = nullptr) {
    StallTheVersion(silent);
    if (!program.Main()) return ::testing::AssertionFailure() << "the main window never showed";
    program.AnswerBoxes("Cancel");
    return StartUpdateWaitingOn(program, silent, window);
}

// A click on the Live Update window's `button` while it waits: the window goes and the wait ends at
// once, saying so; the installed definitions (`defs`) stay; then the program's own close.
void EndTheWaitBy(Program& program, HWND window, const std::string& button, const std::string& defs) {
    const unsigned long long clicked = GetTickCount64();
    ASSERT_TRUE(program.ClickButton(button, 2000))
        << button << " cannot be clicked: " << journey::DescribeWindows(program.Pid());
    EXPECT_TRUE(journey::WaitUntil([&] { return !IsWindowVisible(window); }, 3000)) << button << " left the window";
    const std::optional<journey::Box> box = program.Box(5000);
    ASSERT_TRUE(box) << "the update did not end";
    // The wait itself would go on for a minute; the virtual display takes about 2 s to hide a window.
    EXPECT_LT(GetTickCount64() - clicked, 5000u) << "the wait went on after " << button;
    EXPECT_NE(box->text.find("The update was stopped."), std::string::npos) << box->text;
    box->Press("OK");
    EXPECT_EQ(journey::Bytes(program.File("defs.dat")), defs);
    EXPECT_TRUE(program.Close());
    EXPECT_EQ(journey::Leftovers(), std::vector<std::string>{});
}

// Live Update against a server that takes the connection and never answers: while the update waits
// for it the program answers every message at once, and Close hides the window and ends the wait
// at once, saying so; the installed definitions stay.
TEST(SettingsJourney, LiveUpdateAgainstASilentServerFreezesNothingAndCloseEndsTheWait) {
    testing_support::TestServer silent;
    Program program;
    HWND window = nullptr;
    ASSERT_TRUE(UpdateWaitingOnASilentServer(program, silent, &window));
    const std::string defs = journey::Bytes(program.File("defs.dat"));

    // Probes as a person's clicks come, for a second and a half of the wait.
    unsigned long long longest = 0;
    for (const unsigned long long until = GetTickCount64() + 1500; GetTickCount64() < until; Sleep(100)) {
        const unsigned long long sent = GetTickCount64();
        DWORD_PTR answer = 0;
        SendMessageTimeoutA(program.Main(), WM_NULL, 0, 0, SMTO_NORMAL, 5000, &answer);
        longest = std::max(longest, GetTickCount64() - sent);
    }
    EXPECT_LT(longest, 1000u) << "the main window did not answer for that long (ms)";

    // The window's own Close (its button below says Stop while the version is asked).
    EndTheWaitBy(program, window, "X", defs);
}

// While the version is asked the window says whom it connects to, and its button offers Stop,
// which ends the wait at once and says so; the installed definitions stay.
TEST(SettingsJourney, LiveUpdateSaysItIsConnectingAndStopEndsTheWait) {
    testing_support::TestServer silent;
    Program program;
    HWND window = nullptr;
    ASSERT_TRUE(UpdateWaitingOnASilentServer(program, silent, &window));
    const std::string defs = journey::Bytes(program.File("defs.dat"));

    const std::string connecting =
        "Connecting to update.corvane.example through the proxy 127.0.0.1:" + std::to_string(silent.port()) + " ...";
    EXPECT_TRUE(journey::WaitUntil([&] { return program.ShownTextStarting("Connecting to") == connecting; }, 5000))
        << "the window says: " << program.ShownTextStarting("Connecting to") << "\n"
        << journey::DescribeWindows(program.Pid());
    EXPECT_EQ(program.FindButton("Close", 0), nullptr) << "the wait offers Close, not Stop";
    EndTheWaitBy(program, window, "Stop", defs);
}

// While Live Update waits on a silent server, the home page's two ways to a scan say what holds
// them: the strip's Scan Now (the page shown) and the page's Start Scan, and no scan choice opens.
TEST(SettingsJourney, ScanNowAndStartScanDuringLiveUpdateSayTheUpdateHoldsThem) {
    testing_support::TestServer silent;
    Program program;
    ASSERT_TRUE(UpdateWaitingOnASilentServer(program, silent));

    auto told = [&](const std::string& what) {
        const std::string line =
            "Live Update is running: " + what + " did not start. Choose it again when it has finished.";
        return journey::WaitUntil([&] { return program.ShownTextStarting(line) == line; }, 5000);
    };
    HWND strip = nullptr;
    for (HWND l : journey::Descendants(program.Main(), "Static", "Scan Now"))
        if (IsWindowVisible(l)) strip = l;
    ASSERT_NE(strip, nullptr) << "no Scan Now on the strip";
    ASSERT_TRUE(journey::ClickLabel(strip))
        << "Scan Now cannot be clicked: " << journey::DescribeWindows(program.Pid());
    EXPECT_TRUE(told("Scan Now")) << journey::DescribeWindows(program.Pid());
    // The update's window lies over the home page's Start Scan: a person minimizes it.
    ASSERT_TRUE(program.ClickButton("_")) << "the Live Update window cannot be minimized";
    ASSERT_TRUE(program.ClickButton("Start Scan", 5000)) << journey::DescribeWindows(program.Pid());
    EXPECT_TRUE(told("Start Scan")) << journey::DescribeWindows(program.Pid());
    EXPECT_EQ(program.FindButton("Next >>", 1000), nullptr) << "the scan choice opened during the update";

    // The update, minimized, ends by itself at its time-out and says so.
    const std::optional<journey::Box> box = program.Box(60000);
    ASSERT_TRUE(box) << "the update did not end";
    EXPECT_TRUE(box->Press("OK")) << box->text;
    EXPECT_TRUE(program.Close());
    EXPECT_EQ(journey::Leftovers(), std::vector<std::string>{});
}

// ---- the password

using journey::AnswerPasswordPage;

// The password set on the options page (the box ticked, "Password...") outlives a restart: the
// options page then asks it, refuses a wrong one, opens with the right one, and the box cleared
// and saved turns protection off, so the page opens without asking.
TEST(SettingsJourney, APasswordSetOnTheOptionsPageGuardsItsPagesAfterARestartUntilCleared) {
    {
        Program program;
        ASSERT_NE(program.Main(), nullptr) << "the main window never showed";
        program.AnswerBoxes("Cancel");
        ASSERT_NE(journey::OpenNewPassword(program), nullptr) << "no new-password page";
        ASSERT_TRUE(AnswerPasswordPage(program, {"Secret1", "Secret1"}, "Save"))
            << "\"Password...\" with the box ticked showed no password page";
        HWND box = OptionsBox(program, "Password protection");
        ASSERT_NE(box, nullptr);
        EXPECT_TRUE(Checked(box)) << "the box cleared itself";
        ASSERT_TRUE(program.ClickButton("Save"));
        ASSERT_TRUE(program.FindButton("Start Scan", 20000)) << "Save did not go back to the home page";
        ASSERT_TRUE(program.Close());
    }
    EXPECT_EQ(settings::GetSetting("ScanSections", "EnablePassword", ""), "True");
    const std::string stored = settings::GetSetting("ScanSections", "Password", "");
    EXPECT_NE(stored, "");
    EXPECT_EQ(stored.find("Secret1"), std::string::npos) << "the password is stored in the clear";

    Program program(Restarted());
    ASSERT_NE(program.Main(), nullptr) << "the main window never showed after the restart";
    program.AnswerBoxes("Cancel");
    // A wrong password: the page stays shut, the user is told, and the movie goes home.
    ASSERT_TRUE(program.ClickButton("Options"));
    ASSERT_TRUE(AnswerPasswordPage(program, {"secret1"}, "OK")) << "the options page asked no password";
    std::optional<journey::Box> told = program.Box(15000);
    EXPECT_TRUE(told && told->text.find("password is not right") != std::string::npos)
        << "a refused password was not told" << (told ? ": " + told->text : "");
    if (told) told->Press("OK");
    // Home: the movie's home page, or the home panel over it.
    EXPECT_TRUE(journey::WaitUntil(
        [&] { return program.FindButton("Start Scan", 0) || program.FindButton("Full Scan", 0); }, 20000))
        << "a refused password did not go home";
    EXPECT_EQ(program.FindButton("Password protection", 0), nullptr) << "the page opened on a wrong password";
    // The right one opens it, the option shown on.
    ASSERT_TRUE(program.ClickButton("Options"));
    ASSERT_TRUE(AnswerPasswordPage(program, {"Secret1"}, "OK"));
    HWND box = OptionsBox(program, "Password protection");
    ASSERT_NE(box, nullptr) << "the right password did not open the page";
    EXPECT_TRUE(Checked(box));
    // Cleared and saved: no password any more, and the page opens without one.
    SetBox(program, "Password protection", false);
    ASSERT_TRUE(program.ClickButton("Save"));
    ASSERT_TRUE(program.FindButton("Start Scan", 20000)) << "Save did not go back to the home page";
    EXPECT_EQ(settings::GetSetting("ScanSections", "Password", "?"), "");
    ASSERT_TRUE(program.ClickButton("Options"));
    EXPECT_NE(program.FindButton("Password protection", 10000), nullptr) << "the page did not open";
    EXPECT_FALSE(program.FindWindowTitled("Enter Passwrod", 0)) << "a password was asked after it was cleared";
    EXPECT_TRUE(program.Close());
    EXPECT_EQ(settings::GetSetting("ScanSections", "EnablePassword", ""), "False");
}

// The password as the program stores it, deciphered ("" when none is stored).
std::string StoredPassword() {
    modEncryption::LoadEncryption();
    std::string hex = settings::GetSetting("ScanSections", "Password", "");
    return hex.empty() ? std::string() : modEncryption::Decrypt(hex);
}

// ---- the keyboard alone

// The keys a person types with no mouse: the password pages filled and answered with Tab, Enter
// and Escape, a refused password told in a box that Escape closes, and the closing question after
// Alt+F4 answered with Escape, with Tab and Space (its Cancel), and with Enter.
TEST(SettingsJourney, TheKeyboardAloneFillsThePasswordPagesAndAnswersEveryBox) {
    {
        Program program;
        ASSERT_NE(program.Main(), nullptr) << "the main window never showed";
        program.AnswerBoxes("Cancel");
        HWND page = journey::OpenNewPassword(program);
        ASSERT_NE(page, nullptr) << "no new-password page";
        ASSERT_TRUE(journey::WaitUntil([&] { return GetForegroundWindow() == page; }, 5000));
        // Typed, Tab, typed again, Shift+Tab back to the first field (typed over), Tab, Enter: the
        // page takes both fields and goes.
        journey::PressCharacters("Keys42");
        journey::PressKey(VK_TAB);
        journey::PressCharacters("Keys42");
        journey::PressKey(VK_TAB, {VK_SHIFT});
        journey::PressCharacters("Keys42");
        journey::PressKey(VK_TAB);
        journey::PressKey(VK_RETURN);
        ASSERT_TRUE(journey::WaitUntil([&] { return !IsWindowVisible(page); }, 10000))
            << "Enter left the page open; shown: " << (program.Box(0) ? program.Box(0)->text : "no box");
        ASSERT_TRUE(program.ClickButton("Save"));
        ASSERT_TRUE(program.FindButton("Start Scan", 20000)) << "Save did not go back to the home page";
        EXPECT_EQ(StoredPassword(), "Keys42");
        ASSERT_TRUE(program.Close());
    }
    // Started again, the password is asked.
    Program program(Restarted());
    ASSERT_NE(program.Main(), nullptr) << "the main window never showed after the restart";
    program.AnswerBoxes("Cancel");
    // A wrong password: the page refuses it and says so; Escape closes the message.
    ASSERT_TRUE(program.ClickButton("Options"));
    HWND page = program.FindWindowTitled("Enter Passwrod", 15000);
    ASSERT_NE(page, nullptr) << "the options page asked no password";
    ASSERT_TRUE(journey::WaitUntil([&] { return GetForegroundWindow() == page; }, 5000));
    journey::PressCharacters("wrong");
    journey::PressKey(VK_RETURN);
    EXPECT_TRUE(journey::AnswerBoxByKeys(program, "password is not right", {{VK_ESCAPE}}));
    EXPECT_EQ(program.FindButton("Password protection", 0), nullptr) << "the page opened on a wrong password";
    // Escape on the page: nothing asked, the page shut.
    ASSERT_TRUE(program.ClickButton("Options"));
    page = program.FindWindowTitled("Enter Passwrod", 15000);
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(journey::WaitUntil([&] { return GetForegroundWindow() == page; }, 5000));
    journey::PressKey(VK_ESCAPE);
    EXPECT_TRUE(journey::WaitUntil([&] { return !IsWindowVisible(page); }, 10000)) << "Escape left the page open";
    EXPECT_FALSE(program.Box(1500)) << "Escape on the page was answered with a box";

    // The closing question after Alt+F4: Escape and Tab+Space keep the program, Enter closes it.
    ASSERT_TRUE(journey::WaitUntil([&] { return GetForegroundWindow() == program.Main(); }, 5000));
    journey::PressKey(VK_F4, {VK_MENU});
    ASSERT_TRUE(journey::AnswerBoxByKeys(program, "", {{VK_ESCAPE}})) << "Escape did not answer the closing question";
    EXPECT_FALSE(program.WaitForExit(2000)) << "Escape closed the program";
    ASSERT_TRUE(journey::WaitUntil([&] { return GetForegroundWindow() == program.Main(); }, 5000));
    journey::PressKey(VK_F4, {VK_MENU});
    ASSERT_TRUE(journey::AnswerBoxByKeys(program, "", {{VK_TAB}, {VK_SPACE}})) << "Tab and Space did not answer it";
    EXPECT_FALSE(program.WaitForExit(2000)) << "Cancel by Tab and Space closed the program";
    ASSERT_TRUE(journey::WaitUntil([&] { return GetForegroundWindow() == program.Main(); }, 5000));
    journey::PressKey(VK_F4, {VK_MENU});
    ASSERT_TRUE(journey::AnswerBoxByKeys(program, "", {{VK_RETURN}})) << "Enter did not answer it";
    EXPECT_EQ(program.WaitForExit(60000), std::optional<DWORD>(0)) << "Enter (OK) did not close the program";
    EXPECT_EQ(journey::Leftovers(), std::vector<std::string>{});
}

// The options page asked for the password: `typed` opens it (true) or sends the movie home
// (false); nullopt when no page came or the outcome never showed.
std::optional<bool> OptionsOpenWith(const Program& program, const std::string& typed) {
    if (!program.ClickButton("Options") || !AnswerPasswordPage(program, {typed}, "OK")) return std::nullopt;
    std::optional<bool> opened;
    bool told = false;
    journey::WaitUntil(
        [&] {
            // A refusal is told in a box first.
            if (auto box = journey::ShownBox(program.Pid());
                box && box->text.find("password is not right") != std::string::npos) {
                told = true;
                box->Press("OK");
                return false;
            }
            if (program.FindButton("Password protection", 0))
                opened = true;
            else if (told && (program.FindButton("Start Scan", 0) || program.FindButton("Full Scan", 0)))
                opened = false;
            return opened.has_value();
        },
        20000);
    return opened;
}

// A password in Cyrillic, Japanese and an emoji (beyond the BMP), typed with key strokes into both
// fields of the new-password page, is stored exactly as typed. Save with the fields empty says so,
// and the keyboard is back in the first field at once. After a restart a wrong password of the
// same length beyond ASCII is refused and the right one opens the page.
TEST(SettingsJourney, APasswordBeyondASCIIIsKeptAsTypedAndOnlyItOpensThePage) {
    const std::string password = "Пароль東京🛡1", wrong = "Ключик東京🛡1";
    {
        Program program;
        ASSERT_NE(program.Main(), nullptr) << "the main window never showed";
        program.AnswerBoxes("Cancel");
        HWND page = journey::OpenNewPassword(program);
        ASSERT_NE(page, nullptr) << "no new-password page";
        std::vector<HWND> fields;
        for (HWND e : journey::Descendants(page, "Edit"))
            if (IsWindowVisible(e)) fields.push_back(e);
        ASSERT_EQ(fields.size(), 2u);
        for (HWND b : journey::Descendants(page, "Button", "Save")) ASSERT_TRUE(journey::Click(b));
        auto box = program.Box();
        ASSERT_TRUE(box.has_value()) << "Save with nothing typed said nothing";
        EXPECT_EQ(box->text, "Type the password in both fields.");
        ASSERT_TRUE(box->Press("OK"));
        ASSERT_TRUE(journey::WaitUntil([&] { return !IsWindowVisible(box->window); }, 10000));
        // Typed at once, without a click: the first field has the keyboard.
        ASSERT_TRUE(journey::WaitUntil([&] { return GetForegroundWindow() == page; }, 10000))
            << "the page is not in front after the box: [" << journey::TextOf(GetForegroundWindow()) << "] is";
        ASSERT_TRUE(journey::PressCharacters(password));
        EXPECT_TRUE(journey::WaitUntil([&] { return journey::FieldText(fields[0]) == password; }, 10000))
            << "typed after the box, the first field shows [" << journey::FieldText(fields[0]) << "]";
        ASSERT_TRUE(journey::Type(fields[0], password)) << "the first field does not take the password";
        ASSERT_TRUE(journey::Type(fields[1], password));
        for (HWND b : journey::Descendants(page, "Button", "Save")) ASSERT_TRUE(journey::Click(b));
        ASSERT_TRUE(journey::WaitUntil([&] { return !IsWindowVisible(page); }, 10000)) << "the page stayed";
        ASSERT_TRUE(program.ClickButton("Save"));
        ASSERT_TRUE(program.FindButton("Start Scan", 20000)) << "Save did not go back to the home page";
        ASSERT_TRUE(program.Close());
    }
    EXPECT_EQ(settings::GetSetting("ScanSections", "EnablePassword", ""), "True");
    EXPECT_EQ(StoredPassword(), password);

    Program program(Restarted());
    ASSERT_NE(program.Main(), nullptr) << "the main window never showed after the restart";
    program.AnswerBoxes("Cancel");
    EXPECT_EQ(OptionsOpenWith(program, wrong), false) << "a wrong password of the same length";
    EXPECT_EQ(OptionsOpenWith(program, password), true) << "the password as typed";
    EXPECT_TRUE(program.Close());
}

// A password an earlier build stored, as that build stored it: the legacy code page build wrote
// "Grüße€1" in Windows-1252; the build whose fields were ANSI windows kept "Пароль12" as "??????12".
// The same keys open the page once, and the password is then kept exactly as typed: after a
// restart it still opens, and another password the earlier road made the same text of is refused.
TEST(SettingsJourney, APasswordAnEarlierBuildStoredOpensWithTheSameKeysAndIsThenKeptAsTyped) {
    struct Earlier {
        const char* what;
        std::string stored, typed, wrong, lookAlike;
    };
    const Earlier cases[] = {
        {"legacy code page",
         "Gr\xFC\xDF"
         "e\x80"
         "1",
         "Grüße€1", "Grüße€2", ""},
        {"question marks", "??????12", "Пароль12", "Пароль13", "Ключик12"},
    };
    Program::Options kept;
    kept.keepSettings = true;
    for (const Earlier& c : cases) {
        SCOPED_TRACE(c.what);
        RegDeleteTreeA(HKEY_CURRENT_USER, settings::ApplicationKeyPath().c_str());
        modEncryption::LoadEncryption();
        settings::SaveSetting("ScanSections", "EnablePassword", "True");
        settings::SaveSetting("ScanSections", "Password", modEncryption::Encrypte(c.stored));
        {
            Program program(kept);
            ASSERT_NE(program.Main(), nullptr);
            program.AnswerBoxes("Cancel");
            EXPECT_EQ(OptionsOpenWith(program, c.wrong), false);
            EXPECT_EQ(OptionsOpenWith(program, c.typed), true) << "its owner is locked out";
            ASSERT_TRUE(program.Close());
        }
        EXPECT_EQ(StoredPassword(), c.typed) << "not kept as typed";
        Program::Options again = kept;
        again.keepInstall = true;
        Program program(again);
        ASSERT_NE(program.Main(), nullptr);
        program.AnswerBoxes("Cancel");
        if (!c.lookAlike.empty()) {
            EXPECT_EQ(OptionsOpenWith(program, c.lookAlike), false) << "the earlier road still opens";
        }
        EXPECT_EQ(OptionsOpenWith(program, c.typed), true);
        EXPECT_TRUE(program.Close());
    }
}

// "Remove without asking" on, a quick scan of the seeded machine: what it found is removed without
// a question, the scanning window goes once the removal is done (never offering Continue over a
// list the removal emptied) and the home page shows what was removed. The look-alikes stay.
TEST(SettingsJourney, RemoveWithoutAskingRemovesAfterTheScanAndTheScanningWindowGoes) {
    testing_support::SeededMachine machine;
    // The quick scan walks the Windows and the application-data folders.
    auto walked = [&](const std::string& path) {
        for (const std::string& folder : {machine.Folders().windows, machine.Folders().appData})
            if (_strnicmp(path.c_str(), (folder + "\\").c_str(), folder.size() + 1) == 0) return true;
        return false;
    };
    std::vector<std::string> planted;
    for (const testing_support::SeededFinding& f : machine.Expected())
        if (f.kind == "Malware File" && f.condition.empty() && walked(f.item)) planted.push_back(f.item);
    std::vector<const testing_support::SeededItem*> lookAlikes;
    std::vector<std::string> lookAlikesBefore;
    for (const testing_support::SeededItem& i : machine.Items())
        if (i.lookAlike && i.place == testing_support::SeededPlace::File && walked(i.where)) {
            lookAlikes.push_back(&i);
            lookAlikesBefore.push_back(journey::StateOf(i));
        }
    ASSERT_FALSE(planted.empty()) << "nothing planted where the quick scan looks";
    std::printf("planted files the quick scan finds: %zu; look-alikes beside them: %zu\n", planted.size(),
                lookAlikes.size());
    Program program;
    ASSERT_NE(program.Main(), nullptr);
    program.AnswerBoxes("Cancel");
    ASSERT_TRUE(OpenOptions(program)) << "the options page did not open";
    SetBox(program, "Remove without asking", true);
    ASSERT_TRUE(program.ClickButton("Save"));
    ASSERT_TRUE(program.FindButton("Start Scan", 20000)) << "Save did not go back to the home page";

    ASSERT_TRUE(journey::ChooseScan(program, "Quick Scan"));
    // The scan's end, as a person sees it: the scanning window gone, or its Continue.
    std::vector<std::string> boxes;
    ASSERT_TRUE(journey::WaitUntil(
        [&] {
            if (auto box = journey::ShownBox(program.Pid())) {
                boxes.push_back(box->text);
                box->Press("OK");
            }
            return !journey::ScanWindowShown(program) || program.FindButton("Continue", 0) != nullptr;
        },
        300000))
        << "the scan did not end";
    EXPECT_EQ(program.FindButton("Continue", 0), nullptr) << "the scanning window offers Continue after the removal";
    EXPECT_TRUE(journey::WaitUntil([&] { return !journey::ScanWindowShown(program); }, 10000))
        << "the scanning window stays after the removal";
    EXPECT_TRUE(boxes.empty()) << "a box during the scan: " << boxes.front();

    EXPECT_TRUE(program.FindButton("Start Scan", 10000)) << "no home page after the removal";
    EXPECT_EQ(journey::ResultsList(program, 0), nullptr) << "a results list though everything went";
    const std::string removed = settings::GetSetting("Statistics", "NUMBER OF OBJECTS", "");
    EXPECT_FALSE(removed.empty() || removed == "0") << "the removal counted nothing";
    EXPECT_EQ(program.ShownTextStarting("Number of Objects Removed:"), "Number of Objects Removed:  " + removed);
    for (const std::string& file : planted)
        EXPECT_EQ(GetFileAttributesA(file.c_str()), INVALID_FILE_ATTRIBUTES) << "still there: " << file;
    for (size_t n = 0; n < lookAlikes.size(); ++n)
        EXPECT_EQ(journey::StateOf(*lookAlikes[n]), lookAlikesBefore[n])
            << "look-alike changed: " << lookAlikes[n]->where;
    EXPECT_TRUE(program.Close());
}

// "Remove without asking" over a folder scan of thousands of found files, chosen on the folder
// menu: while the removal runs the scanning window says so, and its button stops it after the item
// it is at. What went stays gone and counted; what is left is listed in the results.
TEST(SettingsJourney, TheAutomaticRemovalSaysItRunsAndItsButtonStopsIt) {
    testing_support::TempFolder tree;
    constexpr int kFiles = 6000;
    for (int i = 0; i < kFiles; ++i) {
        const std::string folder = tree / ("d" + std::to_string(i));
        ASSERT_TRUE(CreateDirectoryA(folder.c_str(), nullptr));
        base::WriteText(folder + "\\sdbot.exe", "planted");  // a name the sample definitions know
    }
    auto left = [&] {
        int n = 0;
        for (int i = 0; i < kFiles; ++i)
            n += base::FileExists(tree / ("d" + std::to_string(i) + "\\sdbot.exe")) ? 1 : 0;
        return n;
    };
    Program program;
    ASSERT_NE(program.Main(), nullptr);
    program.AnswerBoxes("Cancel");
    ASSERT_TRUE(OpenOptions(program)) << "the options page did not open";
    SetBox(program, "Remove without asking", true);
    ASSERT_TRUE(program.ClickButton("Save"));
    ASSERT_TRUE(program.FindButton("Start Scan", 20000)) << "Save did not go back to the home page";
    const std::string removedBefore = settings::GetSetting("Statistics", "NUMBER OF OBJECTS", "0");

    const DWORD requested = GetTickCount();
    journey::Step("the folder menu's scan of 6,000 found files, removed without asking");
    {
        const programtest::FolderMenu menu(program.Folder());
        ASSERT_TRUE(menu.Registered()) << menu.Error();
        ASSERT_EQ(menu.ScanWith(std::vector<std::string>{tree.path()}), S_OK) << "the folder menu's scan failed";
    }
    // The window says the removal runs, and offers to stop it. Its texts are read as the system
    // holds them, without a message: the program answers messages only between two items.
    auto shown = [&](const std::string& start) {
        for (HWND top : journey::TopWindows(program.Pid()))
            for (HWND c : journey::Descendants(top)) {
                char text[256] = {};
                GetWindowTextA(c, text, sizeof text);
                if (IsWindowVisible(c) && std::string(text).rfind(start, 0) == 0) return c;
            }
        return HWND{};
    };
    HWND stop = nullptr;
    ASSERT_TRUE(journey::WaitUntil(
        [&] {
            stop = shown("Stop Removal");
            return stop != nullptr;
        },
        300000))
        << "no Stop Removal while the removal runs";
    std::printf("the removal began %lu ms after the request\n", GetTickCount() - requested);
    EXPECT_NE(shown("Removing what the scan found"), nullptr) << "the scanning window does not say the removal runs";
    EXPECT_EQ(shown("Scan finished"), nullptr) << "the window says the scan finished meanwhile";
    ASSERT_TRUE(journey::Click(stop)) << "Stop Removal could not be clicked";
    const DWORD stopped = GetTickCount();
    // The rest is listed once the scanning window has gone.
    HWND list = journey::ResultsList(program, 120000);
    ASSERT_NE(list, nullptr) << "no results list after the stopped removal";
    std::printf("the results listed %lu ms after Stop Removal\n", GetTickCount() - stopped);
    const int remaining = left();
    // A stop before the first item (the run names the items first) removes nothing.
    std::printf("files left after Stop Removal: %d of %d\n", remaining, kFiles);
    EXPECT_GT(remaining, 0) << "the removal did not stop";
    EXPECT_TRUE(
        journey::WaitUntil([&] { return static_cast<int>(journey::ListViewRows(list, 4).size()) == remaining; }, 10000))
        << "the list does not hold what is left";
    // What went is counted.
    const long removed =
        std::stol(settings::GetSetting("Statistics", "NUMBER OF OBJECTS", "0")) - std::stol(removedBefore);
    EXPECT_EQ(removed, kFiles - remaining);
    EXPECT_TRUE(journey::CloseResults(program)) << "the results window stays after Close";
    EXPECT_TRUE(program.Close());
}

// An ordinary session on the seeded machine: start, a scan, its results, the removal, Live Update
// against the local server (the options saved on the way), Help, close. Nothing in it fails, so
// the error log holds no line.
TEST(SettingsJourney, AnOrdinarySessionLeavesTheErrorLogEmpty) {
    testing_support::SeededMachine machine;
    UpdateServer server;
    ASSERT_TRUE(server.nginx->ok()) << server.nginx->error();
    Program program;
    ASSERT_NE(program.Main(), nullptr) << "the main window never showed";
    program.AnswerBoxes("Cancel");

    ASSERT_TRUE(journey::ChooseScan(program, "Full Scan"));
    std::vector<std::string> boxes;
    ASSERT_TRUE(journey::WaitForScanEnd(program, &boxes)) << "the scan did not end";
    ASSERT_TRUE(program.ClickButton("Continue"));
    HWND list = journey::ResultsList(program);
    ASSERT_NE(list, nullptr) << "no results list after Continue";
    ASSERT_FALSE(journey::ListViewRows(list, 4).empty()) << "the seeded machine gave no findings";
    ASSERT_TRUE(program.ClickButton("Delete"));
    auto asked = program.Box(10000);
    ASSERT_TRUE(asked.has_value()) << "Delete asked nothing";
    EXPECT_TRUE(asked->Press("OK")) << asked->text;
    for (const std::string& t : program.AnswerBoxes("OK", 5000)) std::printf("after Delete: %s\n", t.c_str());
    ASSERT_TRUE(journey::CloseResults(program)) << "the results window stays after Close";

    UseServerAsProxy(program, server);
    UpdateToTheEnd(program, server);

    ASSERT_TRUE(program.ClickButton("Help"));
    HWND help = journey::HelpWindow(30000);
    EXPECT_NE(help, nullptr) << "no help window; boxes: " << Joined(program.AnswerBoxes("OK"));
    if (help) {
        std::printf("help window: %s\n", journey::SaveScreen("help-window").c_str());
        PostMessageA(help, WM_CLOSE, 0, 0);
        EXPECT_TRUE(journey::WaitUntil([&] { return !IsWindow(help) || !IsWindowVisible(help); }, 10000));
    }

    EXPECT_TRUE(program.Close());
    EXPECT_EQ(journey::Leftovers(), std::vector<std::string>{});
    const std::string errorLog = program.File("logs\\errorlog.txt");
    EXPECT_EQ(base::FileExists(errorLog) ? base::ReadWhole(errorLog) : std::string(), "");
}

}  // namespace

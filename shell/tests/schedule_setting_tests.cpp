// The scheduled scan through the real Vornak.dll and the prefix's Task Scheduler service: the
// options window registers the library on first use, as an installer would, and reaches the
// Schedule object by its ProgID with late binding.
#include <gtest/gtest.h>
#include <windows.h>
// (after windows.h)
#include <mstask.h>

#include <optional>
#include <string>

#include "base/Launch.h"
#include "base/Modal.h"
#include "base/RuntimeError.h"
#include "base/TextFile.h"
#include "base/testing/Testing.h"
#include "core/Globals.h"
#include "core/SettingsStore.h"
#include "core/Work.h"
#include "core/tests/CoreTestSupport.h"
#include "shell/main/frmMain.h"
#include "shell/options/LateBound.h"
#include "shell/options/ScheduleSetting.h"
#include "shell/options/frmOptions.h"
#include "shell/tests/RunValue.h"

namespace {

using lateBound::Object;
using lateBound::Variant;

using shelltest::RunValue;
using shelltest::SetRunValue;

std::string Beside(const char* name) {
    char path[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string folder(path);
    folder.resize(folder.find_last_of('\\') + 1);
    return folder + name;
}

std::string JobFile() {
    char windows[MAX_PATH] = {};
    GetWindowsDirectoryA(windows, MAX_PATH);
    return std::string(windows) + "\\Tasks\\" + frmOptions::kTaskName + ".job";
}

// What the service holds for one work item, read back through the library.
struct WorkItem {
    std::string application, parameters, creator;
    long triggers = 0, type = 0, daysOfWeek = 0, months = 0, day = 0;
    double startTime = 0;
};

class ScheduledScan : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
        testing_support::StartScheduleService();
    }
    static void TearDownTestSuite() { CoUninitialize(); }

    void SetUp() override {
        run_ = RunValue();
        ASSERT_TRUE(testing_support::ScheduleServiceRunning()) << "the Task Scheduler service did not start";
        // As a fresh installation: the library in the program folder, not registered yet.
        ASSERT_TRUE(CopyFileA(Beside("Vornak.dll").c_str(), (folder / "Vornak.dll").c_str(), FALSE));
        base::RunAndWait("regsvr32 /u /s \"" + Beside("Vornak.dll") + "\"");
        gb_runCustomSched = false;
        gb_contextMenu = false;
        frmOptions.launcher = [](const std::string&) {};
    }
    void TearDown() override {
        frmOptions.Unload();
        frmOptions.launcher = {};
        frmMain.Unload();
        DeleteFileA(JobFile().c_str());
        base::RunAndWait("regsvr32 /u /s \"" + (folder / "Vornak.dll") + "\"");
        gb_runCustomSched = false;
        SetRunValue(run_);
    }

    // Loads the options window with the custom schedule on, so the load deletes nothing.
    void LoadWindow() {
        gb_runCustomSched = true;
        frmOptions.Load();
        ASSERT_TRUE(frmOptions.taskSchedule.IsOpen()) << "no Schedule object";
    }

    int Count() {
        int n = 0;
        Object& s = frmOptions.taskSchedule.Object();
        s.Call("Refresh");
        for (const Object& job : s.Items())
            if (job.GetText("Name") == frmOptions::kTaskName) ++n;
        return n;
    }

    WorkItem Read() {
        WorkItem w;
        const short index = frmOptions.taskSchedule.GetTaskIndex(frmOptions::kTaskName);
        if (index == 0) return w;
        Object job = frmOptions.taskSchedule.Object().GetObject("Job", {Variant::Short(index)});
        w.application = job.GetText("ApplicationName");
        w.parameters = job.GetText("CommandLine");
        w.creator = job.GetText("Creator");
        Object triggers = job.GetObject("Triggers");
        w.triggers = triggers.GetLong("Count");
        if (w.triggers > 0) {
            Object t = triggers.GetObject("Item", {Variant::Long(1)});
            w.type = t.GetLong("TriggerType");
            Variant start = t.Get("StartTime");
            w.startTime = start.v.vt == VT_DATE ? start.v.date : 0;
            if (w.type == 2) w.daysOfWeek = t.GetLong("DaysOfTheWeek");
            if (w.type == 3) {
                w.months = t.GetLong("Months");
                w.day = t.GetLong("Day");
            }
        }
        return w;
    }

    // The main window with its movie on the options page, as the page's button opens it.
    void OpenOptionsPage() {
        ASSERT_TRUE(CopyFileA((testing_support::ProgramDir() + "\\corvane.scw").c_str(),
                              (folder / "corvane.scw").c_str(), FALSE));
        frmMain.Load();
        frmMain.flash.LoadMovie(0, folder / "corvane.scw");
        frmMain.flash_FSCommand("IDC_FS_OPTIONS", "");
        ASSERT_EQ(frmMain.flash.CurrentFrame(), frmMain::Options);
    }

    // A weekly scan on Wednesdays at 08:05 AM typed into the page's schedule fields.
    static void TypeWeeklySchedule() {
        for (auto [name, value] : {std::pair{"_root.scheduleType", "weekly"},
                                   {"_root.hourValue", "08"},
                                   {"_root.minuteValue", "05"},
                                   {"_root.dayTime", "AM"},
                                   {"_root.dayName", "3"},
                                   {"_root.monthDate", "1"}})
            ASSERT_TRUE(frmMain.flash.TypeText(name, value)) << name;
    }

    static int MinutesOfDay(double date) {
        const double fraction = date - static_cast<long long>(date);
        return static_cast<int>(fraction * 24 * 60 + 0.5);
    }

    testing_support::ScopedProgramFolder folder;
    core_test::ScopedSettingsRoot settingsRoot;
    std::optional<std::string> run_;
};

TEST_F(ScheduledScan, ADailyScheduleIsCreatedReadBackAndReplacedByTheNextOne) {
    LoadWindow();
    frmOptions.setSchedule("daily|10|30|PM|1|1");
    EXPECT_TRUE(gb_runCustomSched);
    WorkItem w = Read();
    EXPECT_EQ(w.application, folder / "Corvane.exe");
    EXPECT_EQ(w.parameters, "/SCAN");
    EXPECT_EQ(w.creator, frmOptions::kTaskName);
    EXPECT_EQ(w.triggers, 1);
    EXPECT_EQ(w.type, 1);
    EXPECT_EQ(MinutesOfDay(w.startTime), 22 * 60 + 30);
    EXPECT_NE(GetFileAttributesA(JobFile().c_str()), INVALID_FILE_ATTRIBUTES) << "no work item file";

    frmOptions.setSchedule("daily|07|15|AM|1|1");
    EXPECT_EQ(Count(), 1) << "two daily schedules in a row leave one work item";
    EXPECT_EQ(MinutesOfDay(Read().startTime), 7 * 60 + 15);
}

TEST_F(ScheduledScan, WeeklyAndMonthlyTriggersCarryTheirDays) {
    LoadWindow();
    struct Row {
        const char* args;
        long type, daysOfWeek, months, day;
        int minutes;
    };
    const Row rows[] = {
        {"weekly|08|05|AM|7|1", 2, 1, 0, 0, 8 * 60 + 5},
        {"weekly|08|05|AM|03|1", 2, 8, 0, 0, 8 * 60 + 5},
        {"weekly|12|00|PM|3|1", 2, 8, 0, 0, 12 * 60},
        {"monthly|11|00|PM|1|15", 3, 0, 4095, 15, 23 * 60},
    };
    for (const Row& r : rows) {
        frmOptions.setSchedule(r.args);
        const WorkItem w = Read();
        EXPECT_EQ(w.type, r.type) << r.args;
        EXPECT_EQ(w.daysOfWeek, r.daysOfWeek) << r.args;
        EXPECT_EQ(w.months, r.months) << r.args;
        EXPECT_EQ(w.day, r.day) << r.args;
        EXPECT_EQ(MinutesOfDay(w.startTime), r.minutes) << r.args;
        EXPECT_EQ(Count(), 1) << r.args;
    }
}

TEST_F(ScheduledScan, ABadTextNeverReplacesTheScheduleInForce) {
    LoadWindow();
    frmOptions.setSchedule("daily|10|30|PM|1|1");
    // Too few fields: the caller's error, before the Task Scheduler is touched.
    try {
        frmOptions.setSchedule("daily|10");
        ADD_FAILURE() << "no error for too few fields";
    } catch (const base::RuntimeError& e) {
        EXPECT_EQ(e.number(), 9);
    }
    for (const char* bad : {"dayly|10|30|PM|1|1", "daily|25|30|PM|1|1", "daily|10|61||1|1", "monthly|10|00|AM|1|40",
                            "weekly|ab|00|AM|1|1", "weekly|10|30|PM|9|1", "weekly|10|30|PM|0|1", "weekly|10|30|PM|-1|1",
                            "weekly|10|30|PM||1", "weekly|10|30|PM|x|1"}) {
        frmOptions.setSchedule(bad);
        const WorkItem w = Read();
        EXPECT_EQ(w.type, 1) << bad;
        EXPECT_EQ(w.parameters, "/SCAN") << bad;
        EXPECT_EQ(MinutesOfDay(w.startTime), 22 * 60 + 30) << bad;
    }
}

// The kind as a person may type it: in any letter case.
TEST_F(ScheduledScan, TheKindIsReadInAnyLetterCase) {
    LoadWindow();
    struct Row {
        const char* args;
        long type;
    };
    const Row rows[] = {{"Daily|07|15|AM|1|1", 1}, {"WEEKLY|07|15|AM|3|1", 2}, {"Monthly|07|15|AM|1|15", 3}};
    for (const Row& r : rows) {
        frmOptions.setSchedule(r.args);
        EXPECT_EQ(Read().type, r.type) << r.args;
        EXPECT_EQ(MinutesOfDay(Read().startTime), 7 * 60 + 15) << r.args;
    }
    frmOptions.setSchedule("Never|07|15|AM|1|1");
    EXPECT_EQ(Count(), 0);
}

TEST_F(ScheduledScan, NeverOrALoadWithTheScheduleOffDeletesTheWorkItem) {
    LoadWindow();
    frmOptions.setSchedule("never|10|30|PM|1|1");
    EXPECT_FALSE(gb_runCustomSched);
    EXPECT_FALSE(frmOptions.cmdEditSched.Enabled());
    EXPECT_EQ(Count(), 0);

    frmOptions.setSchedule("daily|10|30|PM|1|1");
    ASSERT_EQ(Count(), 1);
    frmOptions.setSchedule("never|10|30|PM|1|1");
    EXPECT_EQ(Count(), 0);
    EXPECT_EQ(GetFileAttributesA(JobFile().c_str()), INVALID_FILE_ATTRIBUTES);

    frmOptions.setSchedule("daily|10|30|PM|1|1");
    frmOptions.Unload();
    gb_runCustomSched = false;
    frmOptions.Load();
    EXPECT_EQ(Count(), 0) << "a load with the custom schedule off keeps a work item";
    frmOptions.chkCustomSched.SetValue(1);
    EXPECT_TRUE(gb_runCustomSched);
    EXPECT_TRUE(frmOptions.cmdEditSched.Enabled());
}

TEST_F(ScheduledScan, EditScheduleOpensThePropertySheetOfTheWorkItemOnly) {
    LoadWindow();
    // Without a work item: no sheet, and the user is told why.
    std::string told;
    base::modal::Expect("frmMsgBox", [&](const base::modal::Step& s) -> long {
        told = s.text;
        return 1;
    });
    frmOptions.showCustomSchedule();
    EXPECT_EQ(told.rfind("No scan is scheduled yet", 0), 0u) << told;
    EXPECT_EQ(base::modal::Seen().size(), 1u) << "a property sheet without a work item";
    frmOptions.setSchedule("daily|10|30|PM|1|1");
    std::string title;
    bool asking = false, pageHeld = false;
    base::modal::Expect("TaskProperties", [&](const base::modal::Step& s) -> long {
        title = s.title;
        // The sheet is a modal window of the program: a question, the program's windows held.
        asking = work::Asking();
        pageHeld = !IsWindowEnabled(GetAncestor(frmOptions.hWnd(), GA_ROOT));
        return 1;
    });
    frmOptions.showCustomSchedule();
    EXPECT_EQ(title, frmOptions::kTaskName);
    EXPECT_TRUE(asking) << "requests do not wait for the sheet";
    EXPECT_TRUE(pageHeld) << "the options page takes input under the sheet";
    EXPECT_TRUE(IsWindowEnabled(GetAncestor(frmOptions.hWnd(), GA_ROOT)));
    EXPECT_EQ(base::modal::Pending(), 0u);
}

TEST_F(ScheduledScan, AWorkItemNamedInOtherLettersIsFoundAndReplaced) {
    LoadWindow();
    scheduleSetting::ScheduleRequest request;
    request.triggerType = 1;
    request.hour = 3;
    frmOptions.taskSchedule.CreateScan("CORVANE", "C:\\elsewhere.exe", request);
    EXPECT_NE(frmOptions.taskSchedule.GetTaskIndex("corvane"), 0);
    frmOptions.setSchedule("daily|04|00|AM|1|1");
    EXPECT_EQ(Read().application, folder / "Corvane.exe");
    int all = 0;
    Object& s = frmOptions.taskSchedule.Object();
    s.Call("Refresh");
    for (const Object& job : s.Items())
        if (_stricmp(job.GetText("Name").c_str(), frmOptions::kTaskName) == 0) ++all;
    EXPECT_EQ(all, 1);
}

// The work item's flags as the Task Scheduler's own property sheet sets them (its "Enabled" box),
// read and written through the service itself, not through the program's library.
DWORD TaskFlags(DWORD clear, DWORD set) {
    ITaskScheduler* scheduler = nullptr;
    if (FAILED(CoCreateInstance(CLSID_CTaskScheduler, nullptr, CLSCTX_INPROC_SERVER, IID_ITaskScheduler,
                                reinterpret_cast<void**>(&scheduler))))
        return ~0u;
    const std::wstring name(frmOptions::kTaskName, frmOptions::kTaskName + strlen(frmOptions::kTaskName));
    ITask* task = nullptr;
    DWORD flags = ~0u;
    if (SUCCEEDED(scheduler->Activate(name.c_str(), IID_ITask, reinterpret_cast<IUnknown**>(&task)))) {
        if (SUCCEEDED(task->GetFlags(&flags)) && (clear || set)) {
            flags = (flags & ~clear) | set;
            IPersistFile* file = nullptr;
            if (FAILED(task->SetFlags(flags)) ||
                FAILED(task->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file))) ||
                FAILED(file->Save(nullptr, TRUE)))
                flags = ~0u;
            if (file) file->Release();
        }
        task->Release();
    }
    scheduler->Release();
    return flags;
}

// The user once cleared "Enabled" in Edit Schedule: a schedule saved afterwards runs, and the
// sheet's other choices stay.
TEST_F(ScheduledScan, ASavedScheduleRunsAfterEditScheduleDisabledIt) {
    LoadWindow();
    frmOptions.setSchedule("daily|10|30|PM|1|1");
    ASSERT_NE(TaskFlags(0, 0), ~0u) << "the service does not know the work item";
    base::modal::Expect("TaskProperties", [&](const base::modal::Step&) -> long {
        TaskFlags(0, TASK_FLAG_DISABLED | TASK_FLAG_RUN_ONLY_IF_LOGGED_ON);
        return 1;
    });
    frmOptions.showCustomSchedule();
    ASSERT_TRUE(TaskFlags(0, 0) & TASK_FLAG_DISABLED) << "the sheet's choice did not reach the service";

    frmOptions.setSchedule("weekly|08|05|AM|3|1");
    const DWORD flags = TaskFlags(0, 0);
    EXPECT_FALSE(flags & TASK_FLAG_DISABLED) << "the new schedule is saved disabled and never runs";
    EXPECT_TRUE(flags & TASK_FLAG_RUN_ONLY_IF_LOGGED_ON) << "the sheet's other choice was lost";
    EXPECT_EQ(Read().type, 2);
    EXPECT_EQ(Count(), 1);
}

// A step the library refuses while the schedule is replaced (a monthly day it has no bit for):
// the work item in force stays whole, and none is left half-made where there was none.
TEST_F(ScheduledScan, AReplacementTheServiceRefusesLeavesTheScheduleInForce) {
    LoadWindow();
    scheduleSetting::ScheduleRequest refused;
    refused.triggerType = 3;
    refused.hour = 5;
    refused.monthDay = 0;
    auto& schedule = frmOptions.taskSchedule;
    const std::string program = folder / "Corvane.exe";

    EXPECT_THROW(schedule.ReplaceScan(frmOptions::kTaskName, program, refused), base::RuntimeError);
    EXPECT_EQ(Count(), 0) << "a half-made work item was left";

    frmOptions.setSchedule("daily|10|30|PM|1|1");
    EXPECT_THROW(schedule.ReplaceScan(frmOptions::kTaskName, program, refused), base::RuntimeError);
    EXPECT_EQ(Count(), 1);
    const WorkItem w = Read();
    EXPECT_EQ(w.application, program);
    EXPECT_EQ(w.parameters, "/SCAN");
    EXPECT_EQ(w.triggers, 1);
    EXPECT_EQ(w.type, 1);
    EXPECT_EQ(MinutesOfDay(w.startTime), 22 * 60 + 30) << "the schedule in force changed";
}

}  // namespace

// The options page of the main movie as a user saves it: the globals, the store and the schedule
// change together; a value the page cannot hold changes none of them and keeps the page open.
TEST_F(ScheduledScan, TheOptionsPageSavesTheGlobalsTheStoreAndTheScheduleOrNothing) {
    gb_runCustomSched = true;
    gb_autoRemove = false;
    gb_numberDays = 10;
    OpenOptionsPage();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(frmOptions.Loaded());
    auto& movie = frmMain.flash;
    // The page's own box and fields, as a user ticks and types them.
    ASSERT_TRUE(movie.SetCheck("_root.Options_GO_RM", true));
    ASSERT_TRUE(movie.TypeText("_root.DaysOld", "25"));
    TypeWeeklySchedule();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(movie.ClickButton("IDC_FS_SAVESETTINGS"));
    EXPECT_TRUE(gb_autoRemove);
    EXPECT_EQ(gb_numberDays, 25);
    EXPECT_EQ(settings::GetSetting("AutoRemove", "AutoRemove", ""), "True");
    EXPECT_EQ(settings::GetSetting("ScanSections", "NumberDays", ""), "25");
    EXPECT_EQ(movie.CurrentFrame(), frmMain::Home);
    EXPECT_FALSE(frmOptions.Loaded());
    frmOptions.Load();
    WorkItem w = Read();
    EXPECT_EQ(w.type, 2);
    EXPECT_EQ(w.daysOfWeek, 8);  // Wednesday
    EXPECT_EQ(MinutesOfDay(w.startTime), 8 * 60 + 5);
    frmOptions.Unload();

    frmMain.flash_FSCommand("IDC_FS_OPTIONS", "");
    ASSERT_TRUE(movie.SetCheck("_root.Options_GO_RM", false));
    ASSERT_TRUE(movie.TypeText("_root.DaysOld", "many"));
    ASSERT_TRUE(movie.TypeText("_root.scheduleType", "daily"));
    std::string told;
    base::modal::Expect("frmMsgBox", [&](const base::modal::Step& s) -> long {
        told = s.text;
        return 1;
    });
    ASSERT_TRUE(movie.ClickButton("IDC_FS_SAVESETTINGS"));
    // The user's typing, said in full where it is: no error-log line.
    EXPECT_EQ(told, "The options were not saved: \"Delete backups older than ... days\" needs a whole number.");
    const std::string log = folder / "logs\\errorlog.txt";
    EXPECT_EQ((base::FileExists(log) ? base::ReadWhole(log) : std::string()).find("getOptionsFromFlash"),
              std::string::npos);
    EXPECT_TRUE(gb_autoRemove) << "a global changed although the page did not convert";
    EXPECT_EQ(settings::GetSetting("AutoRemove", "AutoRemove", ""), "True");
    EXPECT_EQ(movie.CurrentFrame(), frmMain::Options) << "the page closed over the user's values";
    EXPECT_NE(frmMain.StatusBar1.PanelText(1), "");
    if (!frmOptions.Loaded()) frmOptions.Load();
    EXPECT_EQ(Read().type, 2) << "the schedule changed although the page did not convert";
}

// Save with a schedule the Task Scheduler cannot be reached for (the program folder has lost its
// Vornak.dll): the refusal is told as a typed mistake is, the page stays, and the option and the
// schedule's texts stay those of the schedule in force; the other options are saved.
TEST_F(ScheduledScan, ASchedulePageSaveTheTaskSchedulerRefusesIsToldAndKeepsTheOption) {
    ASSERT_TRUE(DeleteFileA((folder / "Vornak.dll").c_str()));
    gb_runCustomSched = false;
    gb_autoRemove = false;
    gb_scheduleType = "daily";
    OpenOptionsPage();
    if (HasFatalFailure()) return;
    auto& movie = frmMain.flash;
    ASSERT_TRUE(movie.SetCheck("_root.Options_GO_RM", true));
    TypeWeeklySchedule();
    if (HasFatalFailure()) return;
    std::string told;
    base::modal::Expect("frmMsgBox", [&](const base::modal::Step& s) -> long {
        told = s.text;
        return 1;
    });
    ASSERT_TRUE(movie.ClickButton("IDC_FS_SAVESETTINGS"));
    EXPECT_EQ(told.rfind("The schedule could not be set: the Task Scheduler refused it", 0), 0u) << told;
    EXPECT_NE(told.find("No scan is scheduled."), std::string::npos) << told;
    EXPECT_EQ(frmMain.StatusBar1.PanelText(1), told);
    EXPECT_EQ(movie.CurrentFrame(), frmMain::Options) << "the page closed as if the schedule were set";
    EXPECT_FALSE(gb_runCustomSched);
    EXPECT_EQ(settings::GetSetting("RunStartup", "RunCustomSched", ""), "False");
    EXPECT_EQ(gb_scheduleType, "daily") << "the refused schedule's texts were kept";
    EXPECT_TRUE(gb_autoRemove);
    EXPECT_EQ(settings::GetSetting("AutoRemove", "AutoRemove", ""), "True");
}

// What the page says of a schedule text it cannot take names the field that is wrong.
TEST(ScheduleText, AProblemNamesTheFieldAndAnyLetterCaseIsAKind) {
    struct Row {
        const char* args;
        const char* problem;
    };
    const Row rows[] = {
        {"Daily|10|30|PM|1|1", ""},
        {" NEVER |10|30|PM|1|1", ""},
        {"dayly|10|30|PM|1|1", "The schedule could not be set: its kind is not daily, weekly, monthly or never."},
        {"daily|25|30|PM|1|1", "The schedule could not be set: its day, hour or minute is not valid."},
        {"monthly|10|30|PM|1|40", "The schedule could not be set: its day, hour or minute is not valid."},
        {"daily|10", "The schedule could not be set: a field is missing."},
        // A weekly scan's day is one the user named; another kind's weekday is not read.
        {"weekly|10|30|PM|9|1",
         "The schedule could not be set: its weekday is not a day from 1 (Monday) to 7 (Sunday)."},
        {"weekly|10|30|PM|0|1",
         "The schedule could not be set: its weekday is not a day from 1 (Monday) to 7 (Sunday)."},
        {"weekly|10|30|PM|-1|1",
         "The schedule could not be set: its weekday is not a day from 1 (Monday) to 7 (Sunday)."},
        {"weekly|10|30|PM||1",
         "The schedule could not be set: its weekday is not a day from 1 (Monday) to 7 (Sunday)."},
        {"weekly|10|30|PM|7|1", ""},
        {"monthly|10|30|PM||15", ""},
    };
    for (const Row& r : rows) EXPECT_EQ(frmOptions::ScheduleProblem(r.args), r.problem) << r.args;
}

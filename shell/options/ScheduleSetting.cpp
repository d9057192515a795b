#include "shell/options/ScheduleSetting.h"

#include <cctype>
#include <vector>

#include "base/Clock.h"
#include "base/Launch.h"
#include "base/Modal.h"
#include "base/RuntimeError.h"
#include "base/Text.h"
#include "core/modMain.h"

namespace scheduleSetting {

namespace {

// A whole number of at most three digits, or -1.
int Number(const std::string& text) {
    const std::string t = base::Trim(text);
    if (t.empty() || t.size() > 3) return -1;
    int n = 0;
    for (char c : t) {
        if (!std::isdigit(static_cast<unsigned char>(c))) return -1;
        n = n * 10 + (c - '0');
    }
    return n;
}

constexpr char kBadTime[] = "its day, hour or minute is not valid";
constexpr char kBadKind[] = "its kind is not daily, weekly, monthly or never";
constexpr char kBadWeekday[] = "its weekday is not a day from 1 (Monday) to 7 (Sunday)";

[[noreturn]] void Bad(const char* what = kBadTime) { throw base::RuntimeError(5, what); }

std::string Lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

}  // namespace

long DayOfWeekBit(const std::string& field) {
    static const char* const days[] = {"1", "2", "3", "4", "5", "6"};
    for (int i = 0; i < 6; ++i)
        if (field == days[i]) return 2L << i;
    return 1;
}

ScheduleRequest ParseScheduleArgs(const std::string& args) {
    const std::vector<std::string> f = base::Split(args, '|');
    if (f.size() < 5) throw base::RuntimeError(9);
    ScheduleRequest r;
    const std::string type = Lower(base::Trim(f[0]));
    if (type == "never") {
        r.never = true;
        return r;
    }
    if (type == "daily") {
        r.triggerType = 1;
    } else if (type == "weekly") {
        r.triggerType = 2;
    } else if (type == "monthly") {
        r.triggerType = 3;
    } else {
        Bad(kBadKind);
    }
    const int hh = Number(f[1]);
    const int mm = Number(f[2]);
    const std::string half = base::UCase(base::Trim(f[3]));
    if (mm < 0 || mm > 59) Bad();
    if (half == "AM" || half == "PM") {
        if (hh < 0 || hh > 12) Bad();
        r.hour = hh % 12 + (half == "PM" ? 12 : 0);
    } else if (half.empty()) {
        if (hh < 0 || hh > 23) Bad();
        r.hour = hh;
    } else {
        Bad();
    }
    r.minute = mm;
    r.dayOfWeekBit = DayOfWeekBit(f[4]);
    if (r.triggerType == 2) {
        // A weekly scan's day as typed, never a day the user did not name.
        const int weekday = Number(f[4]);
        if (weekday < 1 || weekday > 7) Bad(kBadWeekday);
        r.dayOfWeekBit = DayOfWeekBit(std::to_string(weekday));
    }
    if (r.triggerType == 3) {
        const int day = f.size() > 5 ? Number(f[5]) : -1;
        if (day < 1 || day > 31) Bad();
        r.monthDay = static_cast<short>(day);
    }
    return r;
}

bool TaskSchedulerRunning() {
    SC_HANDLE manager = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_CONNECT);
    if (!manager) return true;  // unknown: the failure is told as it came
    bool running = true;
    if (SC_HANDLE service = OpenServiceA(manager, "Schedule", SERVICE_QUERY_STATUS)) {
        SERVICE_STATUS status{};
        if (QueryServiceStatus(service, &status)) running = status.dwCurrentState == SERVICE_RUNNING;
        CloseServiceHandle(service);
    } else if (GetLastError() == ERROR_SERVICE_DOES_NOT_EXIST) {
        running = false;
    }
    CloseServiceHandle(manager);
    return running;
}

void TaskSchedule::Open() {
    try {
        schedule_ = lateBound::Object::Create(kProgId);
        return;
    } catch (const base::RuntimeError& e) {
        if (e.number() != static_cast<long>(CO_E_CLASSSTRING) && e.number() != static_cast<long>(REGDB_E_CLASSNOTREG))
            throw;
    }
    // A registration whose helper could not even be started (a loaded machine) is tried once more.
    const std::string command = "regsvr32.exe /s \"" + modMain::FullPath_With_Filename("Vornak.dll") + "\"";
    if (!base::Launch(command, 60000).started) {
        Sleep(500);
        base::Launch(command, 60000);
    }
    schedule_ = lateBound::Object::Create(kProgId);
}

std::thread StartTaskScheduler() {
    return std::thread([] {
        // Nothing may leave a thread's start routine.
        try {
            const bool com = SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
            try {
                lateBound::Object::Create(kProgId).Call("Refresh");
            } catch (...) {
                // Only a warm-up: the Options page opens the Task Scheduler itself and tells its failure.
            }
            if (com) CoUninitialize();
        } catch (...) {
            // Nothing may leave the thread; the warm-up has nothing to tell.
        }
    });
}

short TaskSchedule::GetTaskIndex(const std::string& name) {
    schedule_.Call("Refresh");
    const std::string wanted = Lower(name);
    const size_t count = schedule_.Items().size();
    for (size_t i = 1; i <= count && i <= 32767; ++i) {
        const auto job = schedule_.GetObject("Job", {lateBound::Variant::Short(static_cast<short>(i))});
        if (Lower(job.GetText("Name")) == wanted) return static_cast<short>(i);
    }
    return 0;
}

void TaskSchedule::Delete(short index) { schedule_.Call("Delete", {lateBound::Variant::Short(index)}); }

namespace {

constexpr long kDisabledFlag = 4;  // the work item's "Enabled" box cleared (TASK_FLAG_DISABLED)

// The scan's program, creator, one trigger and parameters written into the work item, which is then
// saved whole: up to the save nothing of it reaches the service.
void FillScan(lateBound::Object& job, const std::string& name, const std::string& program,
              const ScheduleRequest& request) {
    using lateBound::Variant;
    job.Put("ApplicationName", Variant::Text(program));
    job.Put("Creator", Variant::Text(name));
    {
        auto triggers = job.GetObject("Triggers");
        auto trigger = triggers.GetObject("Add");
        trigger.Put("TriggerType", Variant::Long(request.triggerType));
        SYSTEMTIME today = base::Now();
        today.wHour = today.wMinute = today.wSecond = today.wMilliseconds = 0;
        DATE begin = 0;
        SystemTimeToVariantTime(&today, &begin);
        trigger.Put("BeginDay", Variant::Date(begin));
        const DATE start = (request.hour * 3600.0 + request.minute * 60.0) / 86400.0;
        switch (trigger.GetLong("TriggerType")) {
            case 1:
                trigger.Put("StartTime", Variant::Date(start));
                break;
            case 3:
                trigger.Put("Months", Variant::Long(4095));
                trigger.Put("StartTime", Variant::Date(start));
                trigger.Put("Day", Variant::Short(request.monthDay));
                break;
            case 2:
                trigger.Put("StartTime", Variant::Date(start));
                trigger.Put("DaysOfTheWeek", Variant::Long(request.dayOfWeekBit));
                break;
            default:
                break;
        }
    }
    job.Put("CommandLine", Variant::Text("/SCAN"));
    // A schedule saved is one that runs: a work item the user once disabled in its property sheet
    // is enabled again (its other flags stay as the user set them).
    const long flags = job.GetLong("Flags");
    if (flags & kDisabledFlag) job.Put("Flags", Variant::Long(flags & ~kDisabledFlag));
    job.Call("Save", {Variant::Text("")});
}

}  // namespace

void TaskSchedule::CreateScan(const std::string& name, const std::string& program, const ScheduleRequest& request) {
    auto job = schedule_.GetObject("CreateTask", {lateBound::Variant::Text(name)});
    FillScan(job, name, program, request);
}

void TaskSchedule::ReplaceScan(const std::string& name, const std::string& program, const ScheduleRequest& request) {
    using lateBound::Variant;
    if (const short index = GetTaskIndex(name)) {
        // The work item in force is rewritten in place and saved once, whole: a step the service
        // refuses leaves its file as it was (the next look-up reads it afresh).
        auto job = schedule_.GetObject("Job", {Variant::Short(index)});
        {
            auto triggers = job.GetObject("Triggers");
            for (long n = triggers.GetLong("Count"); n > 0; --n) triggers.Call("Remove", {Variant::Short(1)});
        }
        FillScan(job, name, program, request);
        return;
    }
    try {
        CreateScan(name, program, request);
    } catch (...) {
        // The service saves a new work item at once, still empty: one that could not be made whole
        // would run nothing, so it goes again.
        try {
            if (const short made = GetTaskIndex(name)) Delete(made);
        } catch (...) {
            // The first failure is the one to tell; the empty item only runs nothing.
        }
        throw;
    }
}

void TaskSchedule::ShowProperties(short index) {
    auto job = schedule_.GetObject("Job", {lateBound::Variant::Short(index)});
    // The Task Scheduler's own property sheet is a modal step like any dialog of the program.
    base::modal::Run({"TaskProperties", job.GetText("Name"), "", 0}, [&] {
        job.Call("ShowProperties");
        return 1L;
    });
}

}  // namespace scheduleSetting

// How long the window's thread is held by the first opening of the Options page's Task Scheduler
// (the Schedule object of Vornak.dll, its work items read) in a session of the machine, against a
// later opening, in one run. Run it first in a session (the wineserver stopped before): the first
// opening in a session starts what the service needs. By default the program's start-up opens
// the Task Scheduler first on a thread of its own (StartTaskScheduler), as Corvane does once its
// window stands; "cold" leaves that out, as before.
//   options_benchmark.exe [cold]
#include <objbase.h>
#include <windows.h>

#include <cstdio>
#include <string>

#include "base/ProgramFolder.h"
#include "base/bench/Bench.h"
#include "shell/options/ScheduleSetting.h"

int main(int argc, char** argv) {
    const bool cold = argc > 1 && std::string(argv[1]) == "cold";
    char self[MAX_PATH];
    GetModuleFileNameA(nullptr, self, MAX_PATH);
    std::string folder = self;
    folder = folder.substr(0, folder.rfind('\\'));
    base::SetProgramFolderOverride(folder.substr(0, folder.rfind('\\')) + "\\program");
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    double started = 0;
    if (!cold) {
        const double start = bench::Seconds();
        scheduleSetting::StartTaskScheduler().join();
        started = bench::MsSince(start);
    }
    double times[2] = {};
    for (double& t : times) {
        const double start = bench::Seconds();
        scheduleSetting::TaskSchedule schedule;
        schedule.Open();
        schedule.GetTaskIndex("Corvane");
        t = bench::MsSince(start);
    }
    std::printf(
        "%s: the window's thread held %.1f ms by the first opening, %.1f ms by a later one (%.1f times as "
        "long)",
        cold ? "without the start-up's opening" : "after the start-up's opening", times[0], times[1],
        times[0] / (times[1] > 0.01 ? times[1] : 0.01));
    if (!cold) std::printf("; the start-up's own thread took %.1f ms", started);
    std::printf("\n");
    return 0;
}

// The full scan from one call against the sum of its phases run alone, over the same machine with
// a generated tree of 50,000 files on the scanned drive: what the drivers add (the scan state, the
// counters shown, the scan log) must stay small.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>

#include "base/Handles.h"
#include "base/HostPath.h"
#include "base/TextFile.h"
#include "base/bench/Bench.h"
#include "core/Globals.h"
#include "core/SpecialFolders.h"
#include "definitions/DefinitionsPacker.h"
#include "definitions/DefinitionsStore.h"
#include "definitions/StringCipher.h"
#include "results/FindingList.h"
#include "scanner/ScanDrivers.h"
#include "scanner/ScanEngine.h"
#include "scanner/ScanGlobals.h"
#include "scanner/bench/ScanBench.h"

namespace scanbench {

namespace {

void Touch(const std::string& path) {
    base::FileHandle h(CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
}

// A window's worth of work for every report: counters and texts kept, as a face would.
class CountingProgress : public scanner::ScanProgress {
public:
    long reports = 0;
    std::string title, item;
    std::function<void(const std::string&)> onTitle, onItem;
    void Title(const std::string& t) override {
        title = t, ++reports;
        if (onTitle) onTitle(t);
    }
    void LoadStatus(long) override { ++reports; }
    void CurrentItem(const std::string& t) override {
        item = t, ++reports;
        if (onItem) onItem(t);
    }
    void CountersChanged(const scanner::ScanCounters&) override { ++reports; }
    void Busy(bool) override {}
    void Pump() override {
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
    }
    void Flush() override {}
};

void Load(scanner::ScanEngine& e, bool registry, bool cookies, bool hosts, bool files) {
    gb_loadRegSDefs = gb_loadRegVDefs = gb_loadRegDataDefs = gb_loadRegKDefs = registry;
    gb_loadCookieDefs = cookies;
    gb_loadHostsDefs = hosts;
    gb_loadFileDefs = files;
    e.loadDataBase(false);
}

// The phases of a full scan, each alone, timed together.
double PhasesAlone(scanner::ScanEngine& e) {
    results::Findings().Clear();
    e.ResetCounters();
    const double t0 = bench::Seconds();
    e.ScanMemory();
    Load(e, true, false, false, false);
    e.checkRegValueData();
    e.CheckRegKList();
    e.ScanDeepRegistry();
    Load(e, false, false, false, true);
    const std::string drive = gb_windowsFolder.substr(0, 2) + "\\";
    e.subShowFolderList(drive);
    e.subFileSearch(drive);
    Load(e, false, true, false, false);
    e.ScanCookie();
    Load(e, false, false, true, false);
    e.ScanHosts();
    e.clearDataBase();
    return bench::Seconds() - t0;
}

}  // namespace

int DriversSection() {
    if (!modEncryption::Encryptor()) modEncryption::LoadEncryption();
    modMain::FillSpecialFolderGlobals("Windows XP");
    gb_trojans = gb_dialers = gb_scanBHO = gb_keyLoggers = gb_spywareAdware = true;
    modDefinitions::SetDefinitionsText(modDefinitions::ScrambleDefinitionsSource(
        base::ReadWhole(base::WindowsPathOfHost(CORVANE_SAMPLE_DEFINITIONS))));

    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    const std::string root = std::string(temp) + "corvane-drivebench-" + std::to_string(GetCurrentProcessId()) + "\\";
    CreateDirectoryA(root.c_str(), nullptr);
    gb_scanLogFile = root + "ScanLog.log";
    for (int t = 0; t < 50; ++t) {
        const std::string top = root + "t" + std::to_string(t) + "\\";
        CreateDirectoryA(top.c_str(), nullptr);
        for (int s = 0; s < 100; ++s) {
            const std::string folder = top + "s" + std::to_string(s) + "\\";
            CreateDirectoryA(folder.c_str(), nullptr);
            for (int f = 0; f < 10; ++f) Touch(folder + "file" + std::to_string(f) + ".dat");
        }
    }

    scanner::ScanEngine& engine = scanner::ProgramEngine();
    CountingProgress progress;
    engine.SetProgress(&progress);
    scanner::ScanDriver driver(engine);
    scanner::ScanHost host;
    driver.SetHost(&host);

    PhasesAlone(engine);  // caches warm for both
    double alone = 1e9, full = 1e9;
    // Best of five, the two interleaved: the machine is shared.
    for (int round = 0; round < 5; ++round) {
        alone = std::min(alone, PhasesAlone(engine));
        results::Findings().Clear();
        engine.ResetCounters();
        DeleteFileA(gb_scanLogFile.c_str());
        const double t0 = bench::Seconds();
        driver.StartScan();
        full = std::min(full, bench::Seconds() - t0);
    }
    std::printf("drivers: full scan %.3f s, its phases alone %.3f s, ratio %.2f (goal <= 1.3), %d findings\n", full,
                alone, full / alone, results::Findings().Count());

    // Abort in the middle of the drive walk: the time from the raised flag to the end steps' first
    // report (the walk's end, its log section and the summary on the way).
    double aborted = 0, ended = 0;
    long items = 0;
    std::string abortedIn;
    progress.onItem = [&](const std::string&) {
        if (++items == 2000 && !gb_scanAborted) {
            abortedIn = progress.title;
            aborted = bench::Seconds();
            driver.Abort();
        }
    };
    progress.onTitle = [&](const std::string& t) {
        if (t.empty() && aborted != 0) ended = bench::Seconds();
    };
    results::Findings().Clear();
    driver.StartScan();
    progress.onItem = nullptr;
    progress.onTitle = nullptr;
    if (aborted != 0 && ended != 0)
        std::printf("drivers: abort (in \"%s\") to the end steps %.2f ms (goal <= 200 ms)\n", abortedIn.c_str(),
                    1000 * (ended - aborted));
    else
        std::printf("drivers: abort not reached (%ld items reported)\n", items);

    engine.SetProgress(nullptr);
    results::Findings().Clear();
    bench::DeleteTree(root);
    return 0;
}

}  // namespace scanbench

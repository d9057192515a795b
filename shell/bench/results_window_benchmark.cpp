// The results window with 5,000 rows: opening it (which reads the results file and fills the
// list) against reading the same rows from the file alone, and closing it (which saves the file)
// against saving them alone, in turns over five rounds: the median of each round's own ratio.
// Then the main window's Results page after a long run (one scan log of 32 scans) against the
// page after one scan, in turns over three rounds. Last, the removal of N found programs in a found
// folder through the window's Delete, its list on screen and drawn as the rows go (the registry
// editor's run left out), against deleting the same files alone, in turns over three rounds at
// N = 100 and 1,000: the median of the rounds' ratios, the list's drawings, and how an item's cost
// at 1,000 compares with 100.
#include <windows.h>
// after windows.h
#include <commctrl.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "base/Modal.h"
#include "base/ProgramFolder.h"
#include "base/TextFile.h"
#include "base/bench/Bench.h"
#include "core/Globals.h"
#include "core/modMain.h"
#include "results/FindingList.h"
#include "results/RemoveSelected.h"
#include "results/ResultsFile.h"
#include "results/ScanResults.h"
#include "shell/main/frmMain.h"
#include "shell/scan/frmResultBackup.h"

namespace {
using bench::Median;
using bench::Seconds;

LRESULT CALLBACK CountPaints(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR paints) {
    if (msg == WM_PAINT) ++*reinterpret_cast<long*>(paints);
    return DefSubclassProc(hwnd, msg, wParam, lParam);
}

std::vector<std::string> MakePrograms(const std::string& dialers, int n) {
    CreateDirectoryA(dialers.c_str(), nullptr);
    std::vector<std::string> paths;
    for (int i = 0; i < n; ++i) {
        paths.push_back(dialers + "\\egdial" + std::to_string(i) + ".exe");
        base::WriteText(paths.back(), "MZ program");
    }
    return paths;
}

// The found programs and their folder through the results window's Delete; the list's drawings
// meanwhile are counted into `paints`.
double RemoveThroughTheWindow(const std::string& dialers, const std::vector<std::string>& programs, long& paints) {
    frmResultBackup.Show(ui::vbModeless);
    auto add = [](results::FindingKind kind, const std::string& path) {
        results::Finding f;
        f.kind = kind;
        f.SpyType = "Dialer.Egdial";
        f.spyItem = f.ItemToolTip = path;
        f.Checked = true;
        results::Findings().Add(f);
    };
    for (const std::string& p : programs) add(results::FindingKind::File, p);
    add(results::FindingKind::Folder, dialers);
    frmResultBackup.SpyListView.Refresh();
    HWND list = frmResultBackup.SpyListView.hWnd();
    paints = 0;
    SetWindowSubclass(list, &CountPaints, 7, reinterpret_cast<DWORD_PTR>(&paints));
    base::modal::Expect("frmMsgBox", 1);  // "Remove the selected components from your system?"
    const double start = Seconds();
    frmResultBackup.cmdContinue.Click();
    const double took = Seconds() - start;
    RemoveWindowSubclass(list, &CountPaints, 7);
    if (results::Findings().Count() != 0) std::printf("         %d findings left\n", results::Findings().Count());
    frmResultBackup.Unload();
    return took;
}

void RemovalThroughTheWindow(const std::string& folder) {
    results::SetRegEditRunner([](const std::string&) { return true; });
    // The boxes are answered as the user would; one nobody expected is told.
    base::modal::EnableScripting([](const base::modal::Step& step) {
        std::printf("         unexpected: %s %s\n", step.kind.c_str(), step.text.c_str());
        return 1L;
    });
    std::vector<double> perItem;
    for (const int n : {100, 1000}) {
        std::vector<double> ratios, plains, windows;
        long paints = 0;
        for (int round = 0; round < 3; ++round) {
            double plain = 0, window = 0;
            for (int side = 0; side < 2; ++side) {
                const bool plainNow = (side == 0) == (round % 2 == 0);
                const std::string dialers = folder + "\\dialers" + std::to_string(round) + (plainNow ? "p" : "w");
                const std::vector<std::string> programs = MakePrograms(dialers, n);
                if (plainNow) {
                    const double start = Seconds();
                    for (const std::string& p : programs) DeleteFileA(p.c_str());
                    RemoveDirectoryA(dialers.c_str());
                    plain = Seconds() - start;
                } else {
                    window = RemoveThroughTheWindow(dialers, programs, paints);
                }
                bench::DeleteTree(dialers);
            }
            plains.push_back(plain);
            windows.push_back(window);
            ratios.push_back(window / plain);
        }
        perItem.push_back(Median(windows) / n);
        std::printf(
            "removal of %d found programs in a found folder through the window: %.0f ms (%.2f ms a program, the "
            "list drawn %ld times in the last round); deleting them alone %.0f ms; median ratio %.2f\n",
            n, Median(windows) * 1e3, Median(windows) * 1e3 / n, paints, Median(plains) * 1e3, Median(ratios));
        std::fflush(stdout);
    }
    std::printf("a program's removal through the window at N=1000 against N=100: %.2f (near 1: the same cost)\n",
                perItem[1] / perItem[0]);
    results::SetRegEditRunner({});
}
}  // namespace

int main(int argc, char** argv) {
    // "removal": that part alone.
    const bool removalAlone = argc > 1 && std::string(argv[1]) == "removal";
    char tmp[MAX_PATH];
    GetTempPathA(MAX_PATH, tmp);
    const std::string folder = std::string(tmp) + "corvane-results-bench-" + std::to_string(GetCurrentProcessId());
    CreateDirectoryA(folder.c_str(), nullptr);
    base::SetProgramFolderOverride(folder);
    if (removalAlone) {
        frmMain.Load();
        RemovalThroughTheWindow(folder);
        frmMain.Unload();
        bench::DeleteTree(folder);
        return 0;
    }

    results::FindingList rows;
    for (int i = 0; i < 5000; ++i) {
        results::Finding f;
        f.kind = i % 2 ? results::FindingKind::RegKey : results::FindingKind::RegValue;
        f.SpyType = "Spy " + std::to_string(i % 40);
        f.spyItem = "Software\\Vendor" + std::to_string(i) + "\\Settings";
        f.ItemToolTip = "HKEY_CURRENT_USER\\Software\\Vendor" + std::to_string(i) + "\\Settings";
        rows.Add(f);
    }
    const std::string file = results::ProgramResults().Path();
    const std::string alone = folder + "\\alone.qvl";
    results::saveListtoFile(rows, file);

    std::vector<double> opens, reads, closes, saves, openRatios, closeRatios;
    int shown = 0;
    for (int round = 0; round < 5; ++round) {
        // The rows from the file alone, into a list of their own; then saved alone.
        double t0 = Seconds();
        results::FindingList read;
        results::readListFromFile(read, file, true);
        reads.push_back(Seconds() - t0);
        t0 = Seconds();
        results::saveListtoFile(read, alone);
        saves.push_back(Seconds() - t0);

        // The window reads the file afresh at each opening: its unload hands the list back.
        t0 = Seconds();
        frmResultBackup.Load();
        frmResultBackup.Show(ui::vbModeless);
        opens.push_back(Seconds() - t0);
        shown = results::Findings().Count();
        t0 = Seconds();
        frmResultBackup.Unload();
        closes.push_back(Seconds() - t0);
        openRatios.push_back(opens.back() / reads.back());
        closeRatios.push_back(closes.back() / saves.back());
    }

    std::printf("rows: %d\n", shown);
    std::printf("read 5,000 rows from the file alone: %.3f s (median of 5)\n", Median(reads));
    std::printf("save 5,000 rows alone:               %.3f s\n", Median(saves));
    std::printf("open the window:  %.3f s  ratio to the read alone %.2f (median of the rounds' ratios)\n",
                Median(opens), Median(openRatios));
    std::printf("close (saves the file): %.3f s  ratio to the save alone %.2f\n", Median(closes), Median(closeRatios));

    // The Results page: its figures, the run's scan log, the keep list and the backups, as the
    // main movie's button opens it. One file serves a run's scans, so a long run's log holds them
    // all: 32 scans of 2,000 finding lines each against one.
    char self[MAX_PATH];
    GetModuleFileNameA(nullptr, self, MAX_PATH);
    std::string build = self;
    build = build.substr(0, build.rfind('\\'));
    build = build.substr(0, build.rfind('\\'));
    CreateDirectoryA((folder + "\\Skin").c_str(), nullptr);
    CreateDirectoryA((folder + "\\logs").c_str(), nullptr);
    for (const char* f : {"corvane.scw", "Skin\\Corvane.skn"})
        CopyFileA((build + "\\program\\" + f).c_str(), (folder + "\\" + f).c_str(), FALSE);
    gb_enablePassword = gb_delBckAfterDys = false;
    frmMain.Load();
    frmMain.flash.LoadMovie(0, modMain::FullPath_With_Filename("corvane.scw"));
    frmMain.Show();
    std::string oneScan;
    for (int i = 0; i < 2000; ++i)
        oneScan += "Spy " + std::to_string(i % 40) + " Malware RegKey: HKEY_LOCAL_MACHINE\\Software\\Vendor" +
                   std::to_string(i) + "\\Settings\r\n";
    std::string longRun;
    for (int i = 0; i < 32; ++i) longRun += oneScan;
    const std::string log = folder + "\\logs\\ScanLog.log";
    gb_logFileName = log;
    auto openPage = [&](const std::string& text) {
        base::WriteText(log, text);
        const double start = Seconds();
        frmMain.flash.ClickButton("IDC_FS_RESULTS");
        return Seconds() - start;
    };
    // Each timed opening follows one on the same log: the page it replaces held that log too.
    std::vector<double> afterOne, afterMany, pageRatios;
    for (int round = 0; round < 3; ++round) {
        openPage(oneScan);
        afterOne.push_back(openPage(oneScan));
        openPage(longRun);
        afterMany.push_back(openPage(longRun));
        pageRatios.push_back(afterMany.back() / afterOne.back());
    }
    std::printf("Results page after one scan (a log of %zu KB): %.3f s\n", oneScan.size() / 1024, Median(afterOne));
    std::printf("Results page after 32 scans in one run (%zu KB): %.3f s  ratio %.2f (goal <= 1.5)\n",
                longRun.size() / 1024, Median(afterMany), Median(pageRatios));
    DeleteFileA(file.c_str());
    RemovalThroughTheWindow(folder);
    frmMain.Unload();
    gb_logFileName.clear();
    DeleteFileA(log.c_str());
    DeleteFileA((folder + "\\corvane.scw").c_str());
    DeleteFileA((folder + "\\Skin\\Corvane.skn").c_str());
    RemoveDirectoryA((folder + "\\Skin").c_str());
    DeleteFileA(file.c_str());
    DeleteFileA(alone.c_str());
    RemoveDirectoryA((folder + "\\logs").c_str());
    RemoveDirectoryA(folder.c_str());
    return 0;
}

// The longest time the main window leaves a message unanswered while the program's own long steps
// run as a click starts them (goal: 250 ms; never over 1 s), a probe thread sending WM_NULL every
// 250 ms (FreezeProbe.h):
//   startup  System Guards, Edit Startup Items ticked and Set, over 2,000 Run values
//   backup   Quarantine of a found folder of 200 MB in 520 files and 2,000 other findings
//   removal  Delete of 2,533 findings (files and registry keys made for it)
//   open     the results list of 2,533 rows opened
//   keep     Keep of 2,533 ticked findings (to the Keep List)
//   stop     Delete of 2,533 findings stopped at once, as the scanning window's Stop Removal does:
//            the time until the run ended
//   restore  Restore, from the Results page's backups, of a backup of the Run key holding 2,000 values,
//            with the startup guard on (as the program wires it: the main window its host)
//   options  the Options page opened from the main window, then its Save (the Task Scheduler
//            opened at start-up first, as the program does once its window stands)
//   yields   the archive of a folder of --mb MB written with the program's yield (`ui::WorkYield`)
//            against the same archive written with none, in turns over five rounds: the median of the
//            rounds' ratios (goal: 1.0, the yield costs nothing while no message waits; not run by default)
//   proxy    Live Update's Start with a proxy named "proxy.corvane.test" (not among the steps run
//            by default: it shows a freeze only where the name server never answers, e.g.
//            scripts/with-silent-dns build/x86_64/wine-run.sh build/x86_64/shell/freeze_benchmark.exe proxy)
//   freeze_benchmark.exe [step ...] [--rows N] [--mb N]      (no step: all but proxy)
// Each step prints its time and the longest unanswered interval, measured in the same run: as a
// person's click every 250 ms meets it, and the longest single step (a probe every 10 ms).
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/Modal.h"
#include "base/ProgramFolder.h"
#include "base/bench/Bench.h"
#include "components/backup/Archive.h"
#include "core/Globals.h"
#include "core/Wiring.h"
#include "core/modMain.h"
#include "definitions/StringCipher.h"
#include "guards/Places.h"
#include "monitors/modMonitors.h"
#include "results/Backups.h"
#include "results/FindingList.h"
#include "results/KeepList.h"
#include "results/ResultsFile.h"
#include "results/ScanResults.h"
#include "shell/bench/FreezeProbe.h"
#include "shell/guards/frmSysGuards.h"
#include "shell/main/frmMain.h"
#include "shell/options/ScheduleSetting.h"
#include "shell/options/frmBackupName.h"
#include "shell/scan/frmBackup.h"
#include "shell/scan/frmResultBackup.h"
#include "shell/update/frmUpdate.h"
#include "ui/MessageLoop.h"

namespace {

const char kRun[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";
const char kBenchKey[] = "Software\\CorvaneFreezeBench";

using bench::Seconds;

// Runs `step` on this (the window's) thread under the probe and prints the figures.
template <typename F>
void Measure(const char* name, F&& step) {
    FreezeProbe probe(frmMain.hWnd()), fine(frmMain.hWnd(), 10);
    ui::PumpFor(300);  // the probe's first answers, before the step
    const double t0 = Seconds();
    step();
    const double took = Seconds() - t0;
    const unsigned long long longest = probe.Stop(), longestStep = fine.Stop();
    std::printf("%-8s %8.2f s  longest unanswered %6llu ms, longest step %6llu ms  %s\n", name, took, longest,
                longestStep,
                longestStep <= 250    ? "(within 250 ms)"
                : longestStep <= 1000 ? "(over 250 ms)"
                                      : "(FROZEN: over 1 s)");
    std::fflush(stdout);
}

results::Finding Row(results::FindingKind kind, const std::string& item, const std::string& tip) {
    results::Finding f;
    f.kind = kind;
    f.SpyType = "Bench Spy";
    f.spyItem = item;
    f.ItemToolTip = tip;
    f.Checked = true;
    return f;
}

void MakeKeys(int rows) {
    for (int i = 0; i < rows; ++i) {
        HKEY k = nullptr;
        RegCreateKeyExA(HKEY_CURRENT_USER, (std::string(kBenchKey) + "\\Key" + std::to_string(i)).c_str(), 0, nullptr,
                        0, KEY_WRITE, nullptr, &k, nullptr);
        if (k) RegCloseKey(k);
    }
}

void KeyFindings(int rows) {
    for (int i = 0; i < rows; ++i) {
        const std::string key = std::string(kBenchKey) + "\\Key" + std::to_string(i);
        results::Findings().Add(Row(results::FindingKind::RegKey, key, "HKEY_CURRENT_USER\\" + key));
    }
}

// The guards as the program wires them: the main window their host, the program's own changes
// followed.
void FollowAsTheProgram() {
    monitors::SetGuardHost(&frmMain.guardHost);
    wiring::SetOwnChangeFollower(&modMonitors::followOwnChanges);
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> steps;
    int rows = 2533, runValues = 2000, mb = 200;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--rows") && i + 1 < argc)
            rows = runValues = std::atoi(argv[++i]);
        else if (!std::strcmp(argv[i], "--mb") && i + 1 < argc)
            mb = std::atoi(argv[++i]);
        else
            steps.push_back(argv[i]);
    }
    if (steps.empty()) steps = {"startup", "backup", "removal", "stop", "keep", "open", "restore"};

    char self[MAX_PATH];
    GetModuleFileNameA(nullptr, self, MAX_PATH);
    std::string build = self;
    build = build.substr(0, build.rfind('\\'));
    build = build.substr(0, build.rfind('\\'));
    char tmp[MAX_PATH];
    GetTempPathA(MAX_PATH, tmp);
    const std::string folder = std::string(tmp) + "corvane-freeze-bench-" + std::to_string(GetCurrentProcessId());
    CreateDirectoryA(folder.c_str(), nullptr);
    // The program folder's assets, its results file and backups in a scratch copy.
    const std::string program = build + "\\program";
    base::SetProgramFolderOverride(program);
    gb_enablePassword = gb_delBckAfterDys = false;
    // Every question answered yes at once; the backup's name typed.
    base::modal::EnableScripting([](const base::modal::Step&) { return 1L; });

    modEncryption::LoadEncryption();  // the Keep List's records are enciphered
    frmMain.Load();
    gb_backupPath = folder + "\\BackUp";  // after the settings' load
    std::printf("main window loaded; steps over %d rows\n", rows);

    for (const std::string& step : steps) {
        if (step == "startup") {
            for (int i = 0; i < runValues; ++i)
                guards::WriteRawValue(
                    HKEY_CURRENT_USER, kRun, "CorvaneFreeze" + std::to_string(i),
                    {REG_SZ, "C:\\Program Files\\Bench\\app" + std::to_string(i) + ".exe /run" + std::string(1, '\0')});
            // As the main window's System Guards opens the page, on its startup tab.
            frmMain.flash.LoadMovie(0, program + "\\corvane.scw");
            frmMain.Show();
            frmMain.flash_FSCommand("IDC_FS_SYSGUARD", "");
            frmSysGuards.flash_FSCommand("IDC_FS_SHOWTAB", "1");
            if (!frmSysGuards.flash.SetCheck("_root.EditStartupItems", true))
                std::printf("         the page's box could not be ticked\n");
            Measure("startup", [] { frmSysGuards.flash_FSCommand("IDC_FS_EDITSTARTUPITEMS", ""); });
            std::printf("         %zu startup rows listed\n", frmSysGuards.startupItems.Rows().size());
            frmSysGuards.Unload();
            for (int i = 0; i < runValues; ++i)
                guards::DeleteValueIfPresent(HKEY_CURRENT_USER, kRun, "CorvaneFreeze" + std::to_string(i));
        } else if (step == "backup") {
            // A found folder with its files listed beside it, as a scan lists them.
            const std::string found = folder + "\\Found";
            CreateDirectoryA(found.c_str(), nullptr);
            const int files = 520;
            unsigned long long planted = 0;
            std::vector<char> bytes(static_cast<size_t>(mb) * 1024 * 1024 / files);
            unsigned seed = 12345;
            for (char& b : bytes) b = static_cast<char>((seed = seed * 1103515245u + 12345u) >> 24);
            frmResultBackup.Load();  // its load reads the results file: the findings come after it
            results::Findings().Clear();
            results::Findings().Add(Row(results::FindingKind::Folder, found, found));
            for (int i = 0; i < files; ++i) {
                const std::string file = found + "\\part" + std::to_string(i) + ".bin";
                HANDLE h = CreateFileA(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
                DWORD written = 0;
                WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
                CloseHandle(h);
                planted += written;
                results::Findings().Add(Row(results::FindingKind::File, file, file));
            }
            MakeKeys(2000);
            KeyFindings(2000);
            std::printf("         a found folder of %llu MB in %d files, and 2,000 keys\n", planted >> 20, files);
            base::modal::Expect("frmBackupName", [](const base::modal::Step&) -> long {
                frmBackupName.flash.TypeText("_root.backup_txt.text", "bench");
                frmBackupName.flash.ClickButton("IDC_FS_OKBACKUP", "");
                return 1;
            });
            Measure("backup", [] { frmResultBackup.cmdBackup_Click(); });
            WIN32_FIND_DATAA made{};
            HANDLE any = FindFirstFileA((gb_backupPath + "\\*").c_str(), &made);
            unsigned long long archived = 0;
            if (any != INVALID_HANDLE_VALUE) {
                do {
                    WIN32_FILE_ATTRIBUTE_DATA a{};
                    if (made.cFileName[0] != '.' &&
                        GetFileAttributesExA((gb_backupPath + "\\" + made.cFileName + "\\backup.cva").c_str(),
                                             GetFileExInfoStandard, &a))
                        archived += (static_cast<unsigned long long>(a.nFileSizeHigh) << 32) | a.nFileSizeLow;
                } while (FindNextFileA(any, &made));
                FindClose(any);
            }
            std::printf("         an archive of %llu MB written under %s\n", archived >> 20, gb_backupPath.c_str());
            for (const base::modal::Step& seen : base::modal::Seen())
                std::printf("         asked: %s %.200s\n", seen.kind.c_str(), seen.text.c_str());
            frmResultBackup.Unload();
            results::Findings().Clear();
            bench::DeleteTree(found);
            bench::DeleteTree(gb_backupPath);
            RegDeleteTreeA(HKEY_CURRENT_USER, kBenchKey);
        } else if (step == "removal" || step == "stop" || step == "keep") {
            // A tenth of them files, the rest registry keys.
            const std::string spread = folder + "\\Spread";
            CreateDirectoryA(spread.c_str(), nullptr);
            MakeKeys(rows - rows / 10);
            frmResultBackup.Load();
            results::Findings().Clear();
            KeyFindings(rows - rows / 10);
            for (int i = 0; i < rows / 10; ++i) {
                const std::string file = spread + "\\spy" + std::to_string(i) + ".dll";
                HANDLE h = CreateFileA(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
                CloseHandle(h);
                results::Findings().Add(Row(results::FindingKind::File, file, file));
            }
            frmResultBackup.SpyListView.Refresh();
            if (step == "removal") {
                Measure("removal", [] { frmResultBackup.cmdContinue_Click(); });
            } else if (step == "stop") {
                Measure("stop", [] { frmResultBackup.RemoveSelectedSpy({}, [] { return true; }); });
            } else {
                Measure("keep", [] { frmResultBackup.cmdExclude_Click(); });
                for (const base::modal::Step& seen : base::modal::Seen())
                    std::printf("         asked: %s %.200s\n", seen.kind.c_str(), seen.text.c_str());
                DeleteFileA(modMain::FullPath_With_Filename(results::kIgnoreListFile).c_str());
            }
            std::printf("         %d findings left\n", results::Findings().Count());
            frmResultBackup.Unload();
            RegDeleteTreeA(HKEY_CURRENT_USER, kBenchKey);
            bench::DeleteTree(spread);
        } else if (step == "restore") {
            for (int i = 0; i < runValues; ++i)
                guards::WriteRawValue(
                    HKEY_CURRENT_USER, kRun, "CorvaneFreeze" + std::to_string(i),
                    {REG_SZ, "C:\\Program Files\\Bench\\app" + std::to_string(i) + ".exe /run" + std::string(1, '\0')});
            const std::string backupFolder = gb_backupPath + "\\bench-run";
            CreateDirectoryA(gb_backupPath.c_str(), nullptr);
            CreateDirectoryA(backupFolder.c_str(), nullptr);
            backup::Selection run;
            run.registryKeys.push_back(std::string("HKEY_CURRENT_USER\\") + kRun);
            backup::WriteBackup(backupFolder, results::kBackupPassPhrase, run);
            frmMain.flash.LoadMovie(0, program + "\\corvane.scw");
            frmMain.Show();
            FollowAsTheProgram();
            modMonitors::startStartupMonitor();
            frmBackup.FillBackupList();
            frmBackup.addBackupListInFlash();
            Measure("restore", [] { frmBackup.RestoreBackup("0"); });
            for (const base::modal::Step& seen : base::modal::Seen())
                std::printf("         asked: %s %.200s\n", seen.kind.c_str(), seen.text.c_str());
            modMonitors::stopStartupMonitor();
            // What the guard wrote into the program folder, and the records it took (none, or one a value).
            const std::string alerts = modMain::FullPath_With_Filename("stupChngItm.lst");
            WIN32_FILE_ATTRIBUTE_DATA a{};
            std::printf("         the guard's records: %lu bytes\n",
                        GetFileAttributesExA(alerts.c_str(), GetFileExInfoStandard, &a) ? a.nFileSizeLow : 0ul);
            for (const char* f : {"stupChngItm.lst", "stpReglst.qvl", "stpFldrlst.qvl"})
                DeleteFileA(modMain::FullPath_With_Filename(f).c_str());
            for (int i = 0; i < runValues; ++i)
                guards::DeleteValueIfPresent(HKEY_CURRENT_USER, kRun, "CorvaneFreeze" + std::to_string(i));
            bench::DeleteTree(gb_backupPath);
        } else if (step == "yields") {
            const std::string found = folder + "\\Yields";
            CreateDirectoryA(found.c_str(), nullptr);
            const int files = 520;
            std::vector<char> bytes(static_cast<size_t>(mb) * 1024 * 1024 / files);
            unsigned seed = 12345;
            for (char& b : bytes) b = static_cast<char>((seed = seed * 1103515245u + 12345u) >> 24);
            for (int i = 0; i < files; ++i) {
                HANDLE h = CreateFileA((found + "\\part" + std::to_string(i) + ".bin").c_str(), GENERIC_WRITE, 0,
                                       nullptr, CREATE_ALWAYS, 0, nullptr);
                DWORD written = 0;
                WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
                CloseHandle(h);
            }
            backup::Selection sel;
            sel.paths = {found};
            unsigned long long yields = 0;
            auto write = [&](int round, bool withYield) {
                const std::string into = folder + "\\Archive" + std::to_string(round) + (withYield ? "y" : "n");
                CreateDirectoryA(into.c_str(), nullptr);
                const double t0 = Seconds();
                if (withYield)
                    backup::WriteBackup(into, results::kBackupPassPhrase, sel, [&] {
                        ++yields;
                        ui::WorkYield();
                    });
                else
                    backup::WriteBackup(into, results::kBackupPassPhrase, sel);
                const double took = Seconds() - t0;
                bench::DeleteTree(into);
                return took;
            };
            std::vector<double> ratios;
            for (int round = 0; round < 5; ++round) {
                double with = 0, without = 0;
                if (round % 2 == 0) {
                    with = write(round, true);
                    without = write(round, false);
                } else {
                    without = write(round, false);
                    with = write(round, true);
                }
                ratios.push_back(with / without);
                std::printf("  round %d: with the yield %.2f s, without %.2f s  ratio %.3f\n", round + 1, with, without,
                            with / without);
            }
            std::printf(
                "yields   the archive of %d MB with the program's yield against none: median ratio %.3f "
                "(%llu yields a backup)\n",
                mb, bench::Median(ratios), yields / 5);
            std::fflush(stdout);
            bench::DeleteTree(found);
        } else if (step == "proxy") {
            gb_useProxy = true;
            gb_proxServer = "proxy.corvane.test";
            gb_proxPort = "8080";
            Measure("proxy", [] { frmUpdate.OpenUpdateWindow(true); });
            for (const base::modal::Step& seen : base::modal::Seen())
                std::printf("         asked: %s %.120s\n", seen.kind.c_str(), seen.text.c_str());
            frmUpdate.Unload();
            gb_useProxy = false;
        } else if (step == "options") {
            scheduleSetting::StartTaskScheduler().join();
            frmMain.flash.LoadMovie(0, program + "\\corvane.scw");
            frmMain.Show();
            Measure("options", [] { frmMain.flash_FSCommand("IDC_FS_OPTIONS", ""); });
            Measure("save", [] { frmMain.flash_FSCommand("IDC_FS_SAVESETTINGS", ""); });
        } else if (step == "open") {
            results::FindingList list;
            for (int i = 0; i < rows; ++i) {
                const std::string key = std::string(kBenchKey) + "\\Key" + std::to_string(i);
                list.Add(Row(results::FindingKind::RegKey, key, "HKEY_CURRENT_USER\\" + key));
            }
            results::saveListtoFile(list, results::ProgramResults().Path());
            Measure("open", [] {
                frmResultBackup.Load();
                frmResultBackup.Show(ui::vbModeless);
            });
            std::printf("         %d rows shown\n", results::Findings().Count());
            frmResultBackup.Unload();
            DeleteFileA(results::ProgramResults().Path().c_str());
        }
    }
    frmMain.Unload();
    bench::DeleteTree(folder);
    return 0;
}

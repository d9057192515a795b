// The removal of N found files from the results list against what it cannot do without: deleting
// the same files, and running the unregistrations that call something (regsvr32 on each library
// whose export table names its unregistration entry), one after the other. In turns, each first in
// every other round, the median of the rounds' own ratios (goal: at most 1.5), and the removal's
// cost per item split into its steps.
//   removal_benchmark.exe [N ...] [--rounds R]        (default: 100 1000, 5 rounds)
// The files: every tenth a library with the unregistration entry, four in ten libraries without it,
// half programs.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/Launch.h"
#include "base/bench/Bench.h"
#include "base/bench/ModuleImage.h"
#include "results/FindingList.h"
#include "results/RemoveSelected.h"

namespace {

using bench::Seconds;

struct Files {
    std::vector<std::string> paths;
    std::vector<bool> withEntry;
};

Files Make(const std::string& folder, int n) {
    CreateDirectoryA(folder.c_str(), nullptr);
    const std::string with = bench::LibraryWithUnregistration(), without = bench::LibraryWithoutUnregistration();
    const std::string program(4096, 'p');
    Files f;
    for (int i = 0; i < n; ++i) {
        const int kind = i % 10;
        const std::string path = folder + "\\spy" + std::to_string(i) + (kind < 5 ? ".dll" : ".exe");
        const std::string& bytes = kind == 0 ? with : kind < 5 ? without : program;
        HANDLE h = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        DWORD written = 0;
        WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
        CloseHandle(h);
        f.paths.push_back(path);
        f.withEntry.push_back(kind == 0);
    }
    return f;
}

// The plain road: each unregistration that calls something run and waited for, each file deleted.
double Plain(const Files& f, double& unregister) {
    const double t0 = Seconds();
    unregister = 0;
    for (size_t i = 0; i < f.paths.size(); ++i) {
        if (f.withEntry[i]) {
            const double u = Seconds();
            base::RunAndWait("regsvr32.exe /U /s \"" + f.paths[i] + "\"", 10000);
            unregister += Seconds() - u;
        }
        DeleteFileA(f.paths[i].c_str());
    }
    return Seconds() - t0;
}

struct Steps {
    double total = 0, ahead = 0, deleteFile = 0, script = 0;
};

// Started ahead where the build does so (the libraries' unregistrations, several at once).
template <class Actions>
void TimeAhead(Actions& a, double& into) {
    if constexpr (requires { a.unregisterAhead; }) {
        auto inner = a.unregisterAhead;
        a.unregisterAhead = [inner, &into](const std::string& file) {
            const double t = Seconds();
            const bool r = inner(file);
            into += Seconds() - t;
            return r;
        };
    }
}

Steps Removal(const Files& f) {
    results::FindingList list;
    for (const std::string& p : f.paths) {
        results::Finding finding;
        finding.kind = results::FindingKind::File;
        finding.SpyType = "Bench Spy";
        finding.spyItem = p;
        finding.ItemToolTip = p;
        finding.Checked = true;
        list.Add(finding);
    }
    Steps s;
    results::RemovalActions actions = results::DefaultRemovalActions();
    TimeAhead(actions, s.ahead);
    auto remove = actions.deleteFile;
    actions.deleteFile = [&](const std::string& file) {
        const double t = Seconds();
        const bool r = remove(file);
        s.deleteFile += Seconds() - t;
        return r;
    };
    results::SetRegEditRunner([&](const std::string& command) {
        const double t = Seconds();
        const bool ran = base::Launch(command, 120000, SW_SHOWNOACTIVATE).finished;
        s.script += Seconds() - t;
        return ran;
    });
    results::RemovalView view;
    const double t0 = Seconds();
    results::RemoveSelectedSpy(list, view, actions);
    s.total = Seconds() - t0;
    results::SetRegEditRunner({});
    if (list.Count() != 0) std::printf("         %d findings left\n", list.Count());
    return s;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<int> counts;
    int rounds = 5;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--rounds") && i + 1 < argc)
            rounds = std::atoi(argv[++i]);
        else
            counts.push_back(std::atoi(argv[i]));
    }
    if (counts.empty()) counts = {100, 1000};
    char tempPath[MAX_PATH + 1] = {};
    GetTempPathA(MAX_PATH, tempPath);
    const std::string temp = std::string(tempPath) + "corvane-removal-bench-" + std::to_string(GetCurrentProcessId());
    CreateDirectoryA(temp.c_str(), nullptr);
    for (int n : counts) {
        std::vector<double> ratios, plainTimes, removalTimes;
        Steps last;
        double lastUnregister = 0;
        for (int r = 0; r < rounds; ++r) {
            double plain = 0, unregister = 0;
            Steps removal;
            for (int side = 0; side < 2; ++side) {
                const bool plainNow = (side == 0) == (r % 2 == 0);
                const std::string folder = temp + "\\round" + std::to_string(r) + (plainNow ? "p" : "r");
                const Files f = Make(folder, n);
                if (plainNow)
                    plain = Plain(f, unregister);
                else
                    removal = Removal(f);
                bench::DeleteTree(folder);
            }
            ratios.push_back(removal.total / plain);
            plainTimes.push_back(plain);
            removalTimes.push_back(removal.total);
            last = removal;
            lastUnregister = unregister;
            std::printf("N=%-5d round %d  plain %7.0f ms (unregistrations %6.0f ms)  removal %7.0f ms  ratio %.2f\n", n,
                        r + 1, plain * 1e3, unregister * 1e3, removal.total * 1e3, removal.total / plain);
            std::fflush(stdout);
        }
        const double perItem = 1e3 / n;
        std::printf(
            "N=%-5d plain %.0f ms, removal %.0f ms; median ratio removal/plain: %.2f (goal: at most 1.50)\n"
            "         per item in the last round: the unregistrations started ahead %.2f ms, the unregistration's "
            "wait and the delete %.2f ms, the registry script %.2f ms, finding the item and the rest %.2f ms "
            "(plain: unregistrations %.2f ms, delete %.2f ms)\n",
            n, bench::Median(plainTimes) * 1e3, bench::Median(removalTimes) * 1e3, bench::Median(ratios),
            last.ahead * perItem, last.deleteFile * perItem, last.script * perItem,
            (last.total - last.ahead - last.deleteFile - last.script) * perItem, lastUnregister * perItem,
            (plainTimes.back() - lastUnregister) * perItem);
        std::fflush(stdout);
    }
    bench::DeleteTree(temp);
    return 0;
}

// The removal of N found files from the results list against what it cannot do without: deleting
// the same files, and running the unregistrations that call something (regsvr32 on each library
// whose export table names its unregistration entry), one after the other. In turns, each first in
// every other round, the median of the rounds' own ratios (goal: at most 1.5), and the removal's
// cost per item split into its steps.
//   removal_benchmark.exe [N ...] [--rounds R]        (default: 100 1000, 5 rounds)
// Two sets of files: mixed (every tenth a library with the unregistration entry, four in ten
// libraries without it, half programs), and found programs in a found folder, removed as the results
// window removes them (a row each and the folder's row after them, the window's messages let through
// between two rows and its stop asked there). The last line gives, for each set, how the cost of an
// item at the largest N compares with the smallest (near 1: each item costs the same however many).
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

enum class Set { Mixed, FoundFolder };

struct Files {
    std::vector<std::string> paths;
    std::vector<bool> withEntry;
    std::string foundFolder;  // the found folder that holds them (its row follows theirs)
};

Files Make(const std::string& folder, int n, Set set) {
    CreateDirectoryA(folder.c_str(), nullptr);
    const std::string with = bench::LibraryWithUnregistration(), without = bench::LibraryWithoutUnregistration();
    const std::string program = set == Set::Mixed ? std::string(4096, 'p') : bench::MakeModuleImage({}, false).bytes;
    Files f;
    std::string in = folder;
    if (set == Set::FoundFolder) {
        in = f.foundFolder = folder + "\\dialers";
        CreateDirectoryA(in.c_str(), nullptr);
    }
    for (int i = 0; i < n; ++i) {
        const int kind = set == Set::Mixed ? i % 10 : 9;
        const std::string path =
            in + (set == Set::Mixed ? "\\spy" : "\\egdial") + std::to_string(i) + (kind < 5 ? ".dll" : ".exe");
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
    if (!f.foundFolder.empty()) RemoveDirectoryA(f.foundFolder.c_str());
    return Seconds() - t0;
}

struct Steps {
    double total = 0, ahead = 0, deleteFile = 0, script = 0, yield = 0;
};

// The results window's side of the removal: its messages let through between two rows (a paced
// yield, as the window's), and its stop asked there.
class WindowLikeView : public results::RemovalView {
public:
    explicit WindowLikeView(double& yield) : yield_(yield) {}
    void PumpMessages() override {
        const double t = Seconds();
        const ULONGLONG now = GetTickCount64();
        if (now - last_ >= 10) {
            last_ = now;
            MSG m;
            while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&m);
        }
        yield_ += Seconds() - t;
    }
    bool Stopped() override { return false; }

private:
    double& yield_;
    ULONGLONG last_ = 0;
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
    auto add = [&](results::FindingKind kind, const std::string& p) {
        results::Finding finding;
        finding.kind = kind;
        finding.SpyType = "Bench Spy";
        finding.spyItem = p;
        finding.ItemToolTip = p;
        finding.Checked = true;
        list.Add(finding);
    };
    for (const std::string& p : f.paths) add(results::FindingKind::File, p);
    if (!f.foundFolder.empty()) add(results::FindingKind::Folder, f.foundFolder);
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
    auto removeFolder = actions.deleteFolder;
    actions.deleteFolder = [&](const std::string& folder, const std::vector<std::string>& keep) {
        const double t = Seconds();
        const bool r = removeFolder(folder, keep);
        s.deleteFile += Seconds() - t;
        return r;
    };
    WindowLikeView windowLike(s.yield);
    results::RemovalView plainView;
    results::RemovalView& view = f.foundFolder.empty() ? plainView : windowLike;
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
    for (const Set set : {Set::Mixed, Set::FoundFolder}) {
        const char* name = set == Set::Mixed ? "mixed" : "found programs in a found folder";
        std::vector<double> perItem;  // the removal's median per item, for each N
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
                    const Files f = Make(folder, n, set);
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
                std::printf(
                    "%s N=%-5d round %d  plain %7.0f ms (unregistrations %6.0f ms)  removal %7.0f ms  ratio %.2f\n",
                    name, n, r + 1, plain * 1e3, unregister * 1e3, removal.total * 1e3, removal.total / plain);
                std::fflush(stdout);
            }
            const double per = 1e3 / n;
            perItem.push_back(bench::Median(removalTimes) * per);
            std::printf(
                "%s N=%-5d plain %.0f ms, removal %.0f ms; median ratio removal/plain: %.2f%s\n"
                "         per item in the last round: the unregistrations started ahead %.2f ms, the unregistration's "
                "wait and the delete %.2f ms, the registry script %.2f ms, the window's yield %.2f ms, finding the "
                "item and the rest %.2f ms (plain: unregistrations %.2f ms, delete %.2f ms)\n",
                name, n, bench::Median(plainTimes) * 1e3, bench::Median(removalTimes) * 1e3, bench::Median(ratios),
                // Programs alone have no unregistration to gain on: each costs the removal a delete
                // made sure of (its attributes first, then looked for again) against a bare one.
                set == Set::Mixed ? " (goal: at most 1.50)" : "", last.ahead * per, last.deleteFile * per,
                last.script * per, last.yield * per,
                (last.total - last.ahead - last.deleteFile - last.script - last.yield) * per, lastUnregister * per,
                (plainTimes.back() - lastUnregister) * per);
            std::fflush(stdout);
        }
        if (perItem.size() > 1)
            std::printf("%s: an item's removal at N=%d against N=%d: %.2f (near 1: the same cost however many)\n", name,
                        counts.back(), counts.front(), perItem.back() / perItem.front());
    }
    bench::DeleteTree(temp);
    return 0;
}

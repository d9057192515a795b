// The deep registry walk: a generated branch of 20,000 keys and 60,000 values under
// HKEY_LOCAL_MACHINE\Software in each registry view of 64-bit Windows (the native one and the 32-bit
// programs' one), with 2,000 registry definitions (1,500 key-name fragments and 500 value rows),
// walked by the scan's walker with its fragment automaton and value cache (both views, as the scan
// walks them), by the row-by-row matchers, and by a bare RegEnumKeyExA/RegEnumValueA walk of both
// views that matches nothing.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "base/Handles.h"
#include "base/bench/Bench.h"
#include "core/RegistryView.h"
#include "results/FindingList.h"
#include "scanner/ListRowBuilders.h"
#include "scanner/ScanEngine.h"
#include "scanner/bench/ScanBench.h"

namespace scanbench {
namespace {

// A small fixed generator, so that every run builds the same branch.
struct Random {
    unsigned long long s = 0x9E3779B97F4A7C15ull;
    unsigned Next() {
        s ^= s << 13;
        s ^= s >> 7;
        s ^= s << 17;
        return static_cast<unsigned>(s >> 11);
    }
    std::string Word(int length) {
        std::string w;
        for (int i = 0; i < length; ++i) w += static_cast<char>('a' + Next() % 26);
        return w;
    }
};

void Set(HKEY key, const std::string& name, DWORD type, const std::string& bytes) {
    RegSetValueExA(key, name.c_str(), 0, type, reinterpret_cast<const BYTE*>(bytes.data()),
                   static_cast<DWORD>(bytes.size()));
}

struct Branch {
    std::string path;
    std::vector<std::string> leaves;
    std::vector<std::string> fragments;  // upper-cased
};

// The branch at `path` of the view (0 native, KEY_WOW64_32KEY the 32-bit one); the same keys and
// values in each view.
Branch Build(const std::string& path, REGSAM view) {
    Branch b;
    b.path = path;
    Random rnd;
    for (int f = 0; f < 1500; ++f) b.fragments.push_back(rnd.Word(6 + static_cast<int>(rnd.Next() % 6)));
    int n = 0;
    for (int a = 0; a < 10; ++a)
        for (int m = 0; m < 40; ++m)
            for (int l = 0; l < 50; ++l, ++n) {
                const std::string leaf = path + "\\Vendor" + std::to_string(a) + "\\Product" + std::to_string(m) +
                                         "\\Item" + std::to_string(l) + (n % 997 == 0 ? b.fragments[n % 1500] : "");
                base::RegKey key;
                RegCreateKeyExA(HKEY_LOCAL_MACHINE, leaf.c_str(), 0, nullptr, 0, KEY_SET_VALUE | view, nullptr,
                                key.put(), nullptr);
                // One value in a hundred names a fragment somewhere in its data.
                const std::string word = n % 100 == 7 ? b.fragments[(n * 31) % 1500] : rnd.Word(8);
                Set(key.get(), "Path", REG_SZ, "C:\\Program Files\\" + rnd.Word(5) + "\\" + word + ".exe" + '\0');
                const DWORD number = static_cast<DWORD>(n);
                Set(key.get(), "Flags", REG_DWORD, std::string(reinterpret_cast<const char*>(&number), 4));
                if (n % 2)
                    Set(key.get(), "Blob", REG_BINARY, rnd.Word(16));
                else
                    Set(key.get(), "Cmd", REG_EXPAND_SZ, "%SystemRoot%\\" + rnd.Word(7) + ".dll,Run" + '\0');
                b.leaves.push_back(leaf);
            }
    for (std::string& f : b.fragments)
        for (char& c : f) c = static_cast<char>(c - 'a' + 'A');
    return b;
}

// The bare walk: every key opened, every value and subkey enumerated, nothing matched.
void BareWalk(HKEY key, long& keys, long& values) {
    char name[256];
    std::string valueName(256, '\0'), data(4096, '\0');
    for (DWORD i = 0;; ++i) {
        DWORD nameLen = static_cast<DWORD>(valueName.size()), dataLen = static_cast<DWORD>(data.size()), type = 0;
        if (RegEnumValueA(key, i, valueName.data(), &nameLen, nullptr, &type, reinterpret_cast<BYTE*>(data.data()),
                          &dataLen) != ERROR_SUCCESS)
            break;
        ++values;
    }
    for (DWORD i = 0;; ++i) {
        DWORD len = sizeof name;
        if (RegEnumKeyExA(key, i, name, &len, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
        ++keys;
        base::RegKey child;
        if (RegOpenKeyExA(key, name, 0, KEY_READ, child.put()) == ERROR_SUCCESS) BareWalk(child.get(), keys, values);
    }
}

struct Walk {
    double walkSeconds = 0, rowsSeconds = 0;
    std::vector<std::string> rows;
};

Walk ScanWalk(scanner::ScanEngine& engine, const Branch& b, bool reference) {
    engine.useReferenceMatchers = reference;
    results::FindingList findings;
    engine.SetFindings(&findings);
    engine.Reset();
    engine.ResetCounters();
    Walk w;
    const double t0 = bench::Seconds();
    engine.ScanRegistryValues(HKEY_LOCAL_MACHINE, b.path, 2);
    engine.ScanRegistryKeys(HKEY_LOCAL_MACHINE, b.path, 2);
    const double t1 = bench::Seconds();
    engine.CheckRegistryValueRows();
    const double t2 = bench::Seconds();
    w.walkSeconds = t1 - t0;
    w.rowsSeconds = t2 - t1;
    const base::ListItems& rows = std::as_const(findings).Rows();
    for (int i = 1; i <= rows.Count(); ++i)
        w.rows.push_back(rows(i).Text + "|" + rows(i).SubItems(1) + "|" + rows(i).SubItems(2) + "|" +
                         rows(i).ToolTipText + "|" + rows(i).Tag);
    engine.SetFindings(nullptr);
    return w;
}

int Mismatches(const std::vector<std::string>& a, const std::vector<std::string>& b) {
    int m = 0;
    for (size_t i = 0; i < std::max(a.size(), b.size()); ++i)
        if (i >= a.size() || i >= b.size() || a[i] != b[i]) ++m;
    return m;
}

}  // namespace

void DropBranch(const std::string& path) {
    for (REGSAM view : {REGSAM{0}, REGSAM{KEY_WOW64_32KEY}}) {
        {
            base::RegKey top;
            if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_ALL_ACCESS | view, top.put()) == ERROR_SUCCESS)
                RegDeleteTreeA(top.get(), nullptr);
        }
        RegDeleteKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), view, 0);
    }
}

int RegistrySection() {
    const std::string path = "Software\\CorvaneBench\\" + std::to_string(GetCurrentProcessId());
    // The scan names the 32-bit view's keys by their path in the native view.
    const std::string path32 = regview::Wow64Path(HKEY_LOCAL_MACHINE, path);
    if (path32.empty()) {
        std::printf("registry: this Windows has one registry view; the section needs both\n");
        return 1;
    }
    const double b0 = bench::Seconds();
    const Branch branch = Build(path, 0);
    Build(path, KEY_WOW64_32KEY);
    const double built = bench::Seconds() - b0;

    scanner::ScanEngine engine;
    for (size_t f = 0; f < branch.fragments.size(); ++f)
        scanner::FillListBoxRegistrySType(engine.lists.lstRegistrySearch, branch.fragments[f],
                                          "Spy " + std::to_string(f));
    // Value rows: a value's data or name to equal, some keys named by several rows.
    for (int r = 0; r < 500; ++r) {
        const std::string& leaf = branch.leaves[(r * 37) % 300 * 60 % branch.leaves.size()];
        scanner::FillListBoxRegistryVType(engine.lists.lstRegistry, "HKEY_LOCAL_MACHINE\\" + leaf,
                                          "Row " + std::to_string(r), r % 3 ? "Flags" : "0x00000000");
    }

    long keys = 0, values = 0;
    // Both views, each opened by its native path as the scan opens them.
    auto bare = [&] {
        keys = values = 0;
        const double t0 = bench::Seconds();
        for (const std::string& p : {path, path32}) {
            base::RegKey top;
            RegOpenKeyExA(HKEY_LOCAL_MACHINE, p.c_str(), 0, KEY_READ, top.put());
            BareWalk(top.get(), keys, values);
        }
        return bench::Seconds() - t0;
    };
    // One round: the branch piece by piece (each vendor's key, in both views), the bare walk and the
    // scan's walk of each piece in turns, each first for every other piece, so that a change of the
    // machine's load meets both alike.
    std::vector<std::pair<std::string, std::string>> pieces;
    for (int a = 0; a < 10; ++a) {
        const std::string piece = path + "\\Vendor" + std::to_string(a);
        pieces.emplace_back(piece, regview::Wow64Path(HKEY_LOCAL_MACHINE, piece));
    }
    auto pairedRound = [&](bool bareFirst) {
        results::FindingList findings;
        engine.useReferenceMatchers = false;
        engine.SetFindings(&findings);
        engine.Reset();
        engine.ResetCounters();
        double bareSum = 0, walkSum = 0;
        long pieceKeys = 0, pieceValues = 0;
        for (size_t i = 0; i < pieces.size(); ++i) {
            const auto& [piece, piece32] = pieces[i];
            auto bareOne = [&] {
                const double t0 = bench::Seconds();
                for (const std::string& p : {piece, piece32}) {
                    base::RegKey top;
                    RegOpenKeyExA(HKEY_LOCAL_MACHINE, p.c_str(), 0, KEY_READ, top.put());
                    BareWalk(top.get(), pieceKeys, pieceValues);
                }
                bareSum += bench::Seconds() - t0;
            };
            auto walkOne = [&] {
                const double t0 = bench::Seconds();
                engine.ScanRegistryValues(HKEY_LOCAL_MACHINE, piece, 2);
                engine.ScanRegistryKeys(HKEY_LOCAL_MACHINE, piece, 2);
                walkSum += bench::Seconds() - t0;
            };
            if ((i % 2 == 0) == bareFirst) {
                bareOne();
                walkOne();
            } else {
                walkOne();
                bareOne();
            }
        }
        engine.SetFindings(nullptr);
        return std::make_pair(bareSum, walkSum);
    };
    // Both walks warmed alike, then taken in turns, the best of each and the median of the rounds'
    // own ratios: a busy machine slows one round, not one side.
    bare();
    const Walk indexed = ScanWalk(engine, branch, false);
    constexpr int kRounds = 9;
    std::vector<double> bareRounds, walkRounds;
    for (int round = 0; round < kRounds; ++round) {
        const auto [b, w] = pairedRound(round % 2 == 0);
        bareRounds.push_back(b);
        walkRounds.push_back(w);
    }
    const Walk reference = ScanWalk(engine, branch, true);
    const double bareSeconds = *std::min_element(bareRounds.begin(), bareRounds.end());
    const int mismatches = Mismatches(indexed.rows, reference.rows);
    auto rounds = [](const std::vector<double>& seconds) {
        std::string out;
        for (double s : seconds) out += (out.empty() ? "" : ", ") + std::to_string(static_cast<long>(s * 1e3 + 0.5));
        return out;
    };

    std::printf(
        "registry: %ld keys, %ld values in both views, %zu key-name fragments, %d value rows; branches built in %.1f "
        "s\n",
        keys, values, branch.fragments.size(), 500, built);
    std::printf("  bare walk        %8.1f ms (both views), best of %d rounds (ms: %s)\n", bareSeconds * 1e3, kRounds,
                rounds(bareRounds).c_str());
    const double walkSeconds = *std::min_element(walkRounds.begin(), walkRounds.end());
    std::printf("  indexed walk     %8.1f ms, best of %d rounds (ms: %s); value rows %.1f ms, %zu findings\n",
                walkSeconds * 1e3, kRounds, rounds(walkRounds).c_str(), indexed.rowsSeconds * 1e3, indexed.rows.size());
    std::printf("  row-by-row walk  %8.1f ms, value rows %.1f ms\n", reference.walkSeconds * 1e3,
                reference.rowsSeconds * 1e3);
    std::printf("  ratio indexed walk / bare walk %.2f (with the value rows %.2f); goal at most 1.3\n",
                walkSeconds / bareSeconds, (walkSeconds + indexed.rowsSeconds) / bareSeconds);
    // Each round's own ratio: the two walks of a round met the same load.
    std::vector<double> ratios;
    for (int round = 0; round < kRounds; ++round) ratios.push_back(walkRounds[round] / bareRounds[round]);
    std::sort(ratios.begin(), ratios.end());
    std::printf(
        "  ratio indexed walk / bare walk, median of the rounds' own %.2f (quartiles %.2f-%.2f); goal at most "
        "1.10\n",
        ratios[kRounds / 2], ratios[kRounds / 4], ratios[kRounds - 1 - kRounds / 4]);
    std::printf("  ratio row-by-row / indexed %.1f\n",
                (reference.walkSeconds + reference.rowsSeconds) / (indexed.walkSeconds + indexed.rowsSeconds));
    const auto view32 = std::count_if(indexed.rows.begin(), indexed.rows.end(), [](const std::string& r) {
        return r.find("\\Wow6432Node\\") != std::string::npos;
    });
    std::printf("  findings in the 32-bit view %ld of %zu\n", static_cast<long>(view32), indexed.rows.size());
    std::printf("  mismatches %d\n", mismatches);

    DropBranch(path);
    return mismatches;
}

}  // namespace scanbench

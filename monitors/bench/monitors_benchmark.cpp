// The guards at scale: the start with 1,000 Run values, a Startup folder and 2,000 favourites, and one
// check of that Run key against its snapshot, through the snapshot index and through the plain walk
// that rereads the snapshot for every value; then the Startup folder's programs (ten of them, the
// megabytes given in all): the guard's start (each program read, hashed and copied once) and a check
// of the folder (each read and hashed) against the same reads alone. Puts back every value and file
// it makes.
//   monitors_benchmark.exe [values] [favourites] [program megabytes]
#include <shlobj.h>
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "../tests/GuardFixture.h"
#include "base/ProgramFolder.h"
#include "base/Text.h"
#include "base/TextFile.h"
#include "base/bench/Bench.h"
#include "core/IniFiles.h"
#include "core/RegistryModule.h"
#include "core/Shortcut.h"
#include "core/SpecialFolders.h"
#include "monitors/modMonitors.h"

namespace {

// The walk as first described: each value looked up by reading the snapshot's entries one by one.
int PlainCheck(const std::vector<std::string>& names, const std::string& snapshot) {
    const int last = std::atoi(modMain::GetPrivateStringValue2("STUPC", "HCURUN", snapshot).c_str());
    int unknown = 0;
    for (const auto& name : names) {
        bool found = false;
        for (int i = 0; i <= last && !found; ++i)
            found = base::EqualsNoCase(
                modMain::GetPrivateStringValue2("Values", "HCURUNK" + std::to_string(i), snapshot), name);
        unknown += !found;
    }
    return unknown;
}

// The names of a folder's files with this extension.
std::vector<std::string> FilesOf(const std::string& folder, const char* extension) {
    std::vector<std::string> names;
    WIN32_FIND_DATAA data{};
    HANDLE find = FindFirstFileA((folder + "\\*." + extension).c_str(), &data);
    if (find == INVALID_HANDLE_VALUE) return names;
    do {
        if (!(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) names.push_back(folder + "\\" + data.cFileName);
    } while (FindNextFileA(find, &data));
    FindClose(find);
    return names;
}

// What the start reads, with nothing on top: every value of the five Run keys, the Startup
// folder's shortcuts' targets and the favourites' addresses.
double BareReads() {
    const double t = bench::Seconds();
    for (const auto& g : modMonitors::RunGroups()) {
        HKEY key = nullptr;
        if (RegOpenKeyExA(g.root, g.keyPath, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) continue;
        std::string name(256, '\0'), data(1024, '\0');
        for (DWORD i = 0;; ++i) {
            DWORD nameLen = static_cast<DWORD>(name.size()), dataLen = static_cast<DWORD>(data.size()), type = 0;
            if (RegEnumValueA(key, i, name.data(), &nameLen, nullptr, &type, reinterpret_cast<BYTE*>(data.data()),
                              &dataLen) != ERROR_SUCCESS)
                break;
        }
        RegCloseKey(key);
    }
    for (const auto& link : FilesOf(gb_programsFolder + "\\Startup", "lnk")) core::ShortcutTarget(link);
    for (const auto& url : FilesOf(gb_favoritesFolder, "url")) {
        std::string target(4096, '\0');
        GetPrivateProfileStringA("InternetShortcut", "URL", "", target.data(), static_cast<DWORD>(target.size()),
                                 url.c_str());
    }
    return bench::MsSince(t);
}

// Each program read whole, nothing done with the bytes.
double ReadsAlone(const std::vector<std::string>& programs) {
    const double t = bench::Seconds();
    std::vector<char> buffer(1 << 16);
    for (const auto& p : programs) {
        HANDLE f = CreateFileA(p.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                               FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
        DWORD got = 0;
        while (ReadFile(f, buffer.data(), static_cast<DWORD>(buffer.size()), &got, nullptr) && got > 0) {
        }
        CloseHandle(f);
    }
    return bench::MsSince(t);
}

// The programs' part: prints its figures and ratios.
void ProgramsPart(int megabytes) {
    const std::string stem = testing_support::UniqueName("CorvaneBenchProgram");
    std::vector<std::string> programs;
    std::string chunk(1 << 20, '\0');
    for (size_t i = 0; i < chunk.size(); ++i) chunk[i] = static_cast<char>((i * 2654435761u) >> 13);
    for (int i = 0; i < 10; ++i) {
        programs.push_back(gb_programsFolder + "\\Startup\\" + stem + std::to_string(i) + ".exe");
        HANDLE h = CreateFileA(programs.back().c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        for (int m = 0; m < megabytes / 10; ++m) {
            DWORD w = 0;
            chunk[0] = static_cast<char>(m + i);
            WriteFile(h, chunk.data(), static_cast<DWORD>(chunk.size()), &w, nullptr);
        }
        CloseHandle(h);
    }
    monitors_testing::TestHost host;
    // Each the best of three, in turns, so that no side pays alone for a cold cache.
    double reads = 1e9, start = 1e9, check = 1e9;
    for (int run = 0; run < 3; ++run) {
        reads = std::min(reads, ReadsAlone(programs));
        double t = bench::Seconds();
        modMonitors::startStartupMonitor();
        start = std::min(start, bench::MsSince(t));
        t = bench::Seconds();
        modMonitors::checkStartupFolder();
        check = std::min(check, bench::MsSince(t));
        modMonitors::stopStartupMonitor();
    }
    std::printf(
        "Startup folder programs, %d MB in 10, best of 3: the guard's start %.1f ms, a check %.1f ms, the "
        "reads alone %.1f ms\n",
        megabytes, start, check, reads);
    std::printf("ratio start / reads alone: %.2f; check / reads alone: %.2f (%zu alerts)\n",
                reads > 0 ? start / reads : 0.0, reads > 0 ? check / reads : 0.0, host.popups.size());
    for (const auto& p : programs) DeleteFileA(p.c_str());
    monitors_testing::PumpFor(200);
}

}  // namespace

int main(int argc, char** argv) {
    const int values = argc > 1 ? std::atoi(argv[1]) : 1000;
    const int favourites = argc > 2 ? std::atoi(argv[2]) : 2000;
    const int programMegabytes = argc > 3 ? std::atoi(argv[3]) : 100;
    testing_support::ScopedProgramFolder folder;
    char exe[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, exe, MAX_PATH);
    std::string dir = exe;
    dir.resize(dir.find_last_of('\\'));
    CopyFileA((dir + "\\Halvex.dll").c_str(), (folder / "Halvex.dll").c_str(), FALSE);
    gb_programsFolder = modMain::getFolderIDLocation(CSIDL_PROGRAMS);
    const std::string favFolder = folder / "Favorites";
    CreateDirectoryA(favFolder.c_str(), nullptr);
    gb_favoritesFolder = favFolder;
    for (int i = 0; i < favourites; ++i)
        base::WriteText(favFolder + "\\f" + std::to_string(i) + ".url",
                        "[InternetShortcut]\r\nURL=http://site" + std::to_string(i) + ".example/\r\n");

    const std::string stem = testing_support::UniqueName("CorvaneBench");
    std::vector<std::unique_ptr<monitors_testing::SavedValue>> saved;
    std::vector<std::string> names;
    for (int i = 0; i < values; ++i) {
        names.push_back(stem + std::to_string(i));
        saved.push_back(
            std::make_unique<monitors_testing::SavedValue>(HKEY_CURRENT_USER, modMonitors::kRunKey, names.back()));
        monitors_testing::SetString(HKEY_CURRENT_USER, modMonitors::kRunKey, names.back(),
                                    "C:\\bench\\" + std::to_string(i) + ".exe");
    }
    double ratio = 0;
    {
        monitors_testing::TestHost host;
        // Each the best of five, taken in turns, so that neither side pays alone for a cold file
        // cache or a moment the machine was busy; the guards run after the last start.
        double bare = 1e9, start = 1e9;
        double t = 0;
        for (int run = 0; run < 5; ++run) {
            if (run > 0) {
                modMonitors::stopStartupMonitor();
                modMonitors::stopIEFavoriteMonitor();
            }
            bare = std::min(bare, BareReads());
            t = bench::Seconds();
            modMonitors::startStartupMonitor();
            modMonitors::startIEFavoriteMonitor();
            start = std::min(start, bench::MsSince(t));
        }
        ratio = bare > 0 ? start / bare : 0.0;

        t = bench::Seconds();
        modMonitors::checkStartupRegsitry(modMonitors::kRunKey);
        modMonitors::checkIEFavoriteFolder();
        const double indexed = bench::MsSince(t);

        // The plain walk reads the snapshot once per entry for every value: a sample of the values is
        // enough to time it, the per-value figures compare.
        const size_t sample = std::min<size_t>(names.size(), 40);
        t = bench::Seconds();
        const int unknown = PlainCheck({names.begin(), names.begin() + sample},
                                       base::ProgramFilePath(modMonitors::kStartupRegistrySnapshot));
        const double plain = bench::MsSince(t);

        modMonitors::stopStartupMonitor();
        modMonitors::stopIEFavoriteMonitor();
        std::printf("guards' start (%d Run values, %d favourites), best of 5: %.1f ms; the same reads alone %.1f ms\n",
                    values, favourites, start, bare);
        std::printf("ratio start / reads alone: %.2f (at most 1.50)\n", ratio);
        const double indexedPer = indexed / (values + favourites);
        const double plainPer = sample > 0 ? plain / sample : 0.0;
        std::printf("check of the Run key and favourites through the index: %.1f ms (%zu alerts), %.3f ms a value\n",
                    indexed, host.popups.size(), indexedPer);
        std::printf("plain walk of the Run key's snapshot: %.1f ms for %zu values (%d unknown), %.3f ms a value\n",
                    plain, sample, unknown, plainPer);
        std::printf("ratio plain / indexed, per value: %.1f\n", indexedPer > 0 ? plainPer / indexedPer : 0.0);
        monitors_testing::PumpFor(200);
    }
    if (programMegabytes > 0) ProgramsPart(programMegabytes);
    return ratio <= 1.5 ? 0 : 1;
}

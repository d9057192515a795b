// Opens the System Guards window over 500 startup items, 200 helper objects and 1,000
// installed programs planted in the prefix (taken away again at the end) and prints how long
// the opening takes (lists read from the registry and the folders, the movie's lists sent)
// against the same reads done alone, in the same run: at most 1.5 times as long. The modules' version resources are
// read just after the opening (the window's timer); their time is printed apart.
//   sysguards_benchmark.exe [startup items] [helper objects] [programs]
#include <shlobj.h>
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/ProgramFolder.h"
#include "base/bench/Bench.h"
#include "core/IniFiles.h"
#include "core/Shortcut.h"
#include "core/SpecialFolders.h"
#include "guards/Bho.h"
#include "guards/InstalledPrograms.h"
#include "guards/Places.h"
#include "shell/guards/frmSysGuards.h"
#include "shell/main/frmMain.h"

namespace {

const char kRun[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";

std::string Guid(int i) {
    char buf[40];
    snprintf(buf, sizeof buf, "{C0A7B3E1-5D2F-4A6B-9C8D-%012d}", i);
    return buf;
}

std::string Sz(const std::string& s) { return s + '\0'; }

// One string value; "" when it cannot be read.
std::string Read(HKEY hive, const std::string& key, const char* name) {
    char data[1024] = {};
    DWORD size = sizeof data - 1;
    return RegGetValueA(hive, key.c_str(), name, RRF_RT_REG_SZ | RRF_RT_REG_EXPAND_SZ | RRF_NOEXPAND, nullptr, data,
                        &size) == ERROR_SUCCESS
               ? std::string(data)
               : std::string();
}

std::vector<std::string> SubKeys(HKEY hive, const std::string& key) {
    std::vector<std::string> names;
    HKEY k = nullptr;
    if (RegOpenKeyExA(hive, key.c_str(), 0, KEY_ENUMERATE_SUB_KEYS, &k) != ERROR_SUCCESS) return names;
    char name[256];
    for (DWORD i = 0;; ++i) {
        DWORD len = sizeof name;
        if (RegEnumKeyExA(k, i, name, &len, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
        names.emplace_back(name, len);
    }
    RegCloseKey(k);
    return names;
}

// What the window's three lists read, with nothing on top: the Run keys' values, win.ini's two
// entries, the Startup folders' shortcuts; each helper object's name, class and module; each
// installed program's name.
void BareReads() {
    for (const char* run : {"Run", "RunOnce", "RunOnceEx", "RunServices"})
        for (HKEY hive : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE}) {
            HKEY k = nullptr;
            if (RegOpenKeyExA(hive, (std::string("Software\\Microsoft\\Windows\\CurrentVersion\\") + run).c_str(), 0,
                              KEY_QUERY_VALUE, &k) != ERROR_SUCCESS)
                continue;
            char name[256], data[1024];
            for (DWORD i = 0;; ++i) {
                DWORD nameLen = sizeof name, dataLen = sizeof data;
                if (RegEnumValueA(k, i, name, &nameLen, nullptr, nullptr, reinterpret_cast<BYTE*>(data), &dataLen) !=
                    ERROR_SUCCESS)
                    break;
            }
            RegCloseKey(k);
        }
    char windows[MAX_PATH] = {}, value[1024];
    GetWindowsDirectoryA(windows, MAX_PATH);
    for (const char* key : {"Load", "Run"})
        GetPrivateProfileStringA("windows", key, "", value, sizeof value, (std::string(windows) + "\\win.ini").c_str());
    for (int csidl : {CSIDL_STARTUP, CSIDL_COMMON_STARTUP}) {
        std::string folder = modMain::CheckFolderID(csidl);
        while (!folder.empty() && folder.back() == '\\') folder.pop_back();
        WIN32_FIND_DATAA fd;
        HANDLE find = FindFirstFileA((folder + "\\*.lnk").c_str(), &fd);
        if (find == INVALID_HANDLE_VALUE) continue;
        do core::ShortcutTarget(folder + "\\" + fd.cFileName);
        while (FindNextFileA(find, &fd));
        FindClose(find);
    }
    for (const auto& clsid : SubKeys(HKEY_LOCAL_MACHINE, guards::kBhoKey)) {
        Read(HKEY_LOCAL_MACHINE, std::string(guards::kBhoKey) + "\\" + clsid, "");
        const std::string module = Read(HKEY_CLASSES_ROOT, "CLSID\\" + clsid + "\\InprocServer32", "");
        GetFileAttributesA(module.c_str());
    }
    for (const auto& sub : SubKeys(HKEY_LOCAL_MACHINE, guards::kUninstallKey))
        Read(HKEY_LOCAL_MACHINE, std::string(guards::kUninstallKey) + sub, "DisplayName");
}

}  // namespace

int main(int argc, char** argv) {
    const int items = argc > 1 ? std::atoi(argv[1]) : 500;
    const int bhos = argc > 2 ? std::atoi(argv[2]) : 200;
    const int programs = argc > 3 ? std::atoi(argv[3]) : 1000;
    const int shortcuts = items / 10;
    char self[MAX_PATH];
    GetModuleFileNameA(nullptr, self, MAX_PATH);
    std::string folder = self;
    folder = folder.substr(0, folder.rfind('\\'));
    const std::string module = folder.substr(0, folder.rfind('\\')) + "\\core\\core_test_helper.exe";
    std::string startup = modMain::CheckFolderID(CSIDL_STARTUP);
    while (!startup.empty() && startup.back() == '\\') startup.pop_back();
    const std::string programFolder = folder.substr(0, folder.rfind('\\')) + "\\program";
    base::SetProgramFolderOverride(programFolder);

    for (int i = 0; i < items - shortcuts; ++i)
        guards::WriteRawValue(HKEY_CURRENT_USER, kRun, "CorvaneBench" + std::to_string(i),
                              {REG_SZ, Sz("C:\\Program Files\\Bench\\app" + std::to_string(i) + ".exe /run")});
    guards::ShortcutInfo link;
    link.target = "C:\\windows\\notepad.exe";
    link.arguments = "/bench";
    for (int i = 0; i < shortcuts; ++i)
        modMain::CreateShortcutFile(startup + "\\CorvaneBench" + std::to_string(i) + ".lnk", link);
    // Each helper object has a module of its own, as on a real machine.
    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    const std::string modules = std::string(temp) + "corvane-bench-modules";
    CreateDirectoryA(modules.c_str(), nullptr);
    auto modulePath = [&](int i) { return modules + "\\helper" + std::to_string(i) + ".dll"; };
    for (int i = 0; i < bhos; ++i) {
        const std::string c = Guid(i);
        CopyFileA(module.c_str(), modulePath(i).c_str(), FALSE);
        guards::WriteRawValue(HKEY_LOCAL_MACHINE, std::string(guards::kBhoKey) + "\\" + c, "",
                              {REG_SZ, Sz("Bench Helper")});
        guards::WriteRawValue(HKEY_CLASSES_ROOT, "CLSID\\" + c + "\\InprocServer32", "", {REG_SZ, Sz(modulePath(i))});
    }
    for (int i = 0; i < programs; ++i) {
        const std::string k = std::string(guards::kUninstallKey) + "CorvaneBench" + std::to_string(i);
        guards::WriteRawValue(HKEY_LOCAL_MACHINE, k, "DisplayName", {REG_SZ, Sz("Bench Program " + std::to_string(i))});
        guards::WriteRawValue(HKEY_LOCAL_MACHINE, k, "UninstallString", {REG_SZ, Sz("C:\\bench\\uninst.exe")});
    }

    auto timed = [](auto&& f) {
        const double t0 = bench::Seconds();
        f();
        return bench::Seconds() - t0;
    };
    const double places = timed([] { guards::ReadStartupPlaces(); });
    const double helpers = timed([] { guards::SetBHOIntoList(); });
    const double installed = timed([] { guards::LoadInstalledPrograms(); });
    frmMain.Load();
    // Each the best of nine, taken in turns, so that neither side pays alone for a moment the
    // machine was busy (a run takes a fraction of a second; the wine server's other clients come
    // and go on that scale).
    constexpr int kRuns = 9;
    double bare = 1e9;
    double best = 1e9, versions = 0;
    size_t rows[3] = {};
    for (int run = 0; run < kRuns; ++run) {
        bare = std::min(bare, timed([] { BareReads(); }));
        const double t0 = bench::Seconds();
        frmSysGuards.Load();
        const double s = bench::Seconds() - t0;
        best = s < best ? s : best;
        rows[0] = frmSysGuards.startupItems.Rows().size();
        rows[1] = frmSysGuards.bhoItems.Rows().size();
        rows[2] = frmSysGuards.addRemove.size();
        versions = timed([] { frmSysGuards.bhoItems.FillVersions(); });
        frmSysGuards.Unload();
    }
    frmMain.Unload();

    for (int i = 0; i < items - shortcuts; ++i)
        guards::DeleteValueIfPresent(HKEY_CURRENT_USER, kRun, "CorvaneBench" + std::to_string(i));
    for (int i = 0; i < shortcuts; ++i) DeleteFileA((startup + "\\CorvaneBench" + std::to_string(i) + ".lnk").c_str());
    for (int i = 0; i < bhos; ++i) {
        guards::DeleteKeyTree(HKEY_LOCAL_MACHINE, std::string(guards::kBhoKey) + "\\" + Guid(i));
        guards::DeleteKeyTree(HKEY_CLASSES_ROOT, "CLSID\\" + Guid(i));
        DeleteFileA(modulePath(i).c_str());
    }
    RemoveDirectoryA(modules.c_str());
    for (int i = 0; i < programs; ++i)
        guards::DeleteKeyTree(HKEY_LOCAL_MACHINE,
                              std::string(guards::kUninstallKey) + "CorvaneBench" + std::to_string(i));

    std::printf("System Guards window opened over %zu startup rows, %zu helper objects, %zu programs\n", rows[0],
                rows[1], rows[2]);
    std::printf("engine alone: startup places %.3f s, helper objects with versions %.3f s, installed programs %.3f s\n",
                places, helpers, installed);
    std::printf("the helper objects' version resources, read after the window is open: %.3f s\n", versions);
    const double ratio = best / bare;
    std::printf("best of %d: %.3f s; the same reads alone, best of %d: %.3f s\n", kRuns, best, kRuns, bare);
    std::printf("ratio opening / reads alone: %.2f (at most 1.50)\n", ratio);
    return ratio <= 1.5 ? 0 : 1;
}

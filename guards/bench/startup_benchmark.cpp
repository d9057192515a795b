// Disabling a large program of the Startup folder, and opening the list afterwards: the way an
// earlier build did it (the program's bytes read whole into the record of disabled items as hex
// text, the file deleted, the record read whole at every list) against the list's own Disable (the
// file moved, whole, to the folder where disabled programs are kept). Each way runs in a child
// process of its own, so that each peak working set is its own; both in one run, with the ratios.
#include <shlobj.h>
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "base/TextFile.h"
#include "base/bench/Bench.h"
#include "core/SpecialFolders.h"
#include "guards/Records.h"
#include "guards/Startup.h"

namespace {

const char kName[] = "corvane-bench-program.exe";

using bench::PeakMb;
using bench::Seconds;

std::string StartupPath() {
    std::string folder = modMain::CheckFolderID(CSIDL_STARTUP);
    while (!folder.empty() && folder.back() == '\\') folder.pop_back();
    return folder + "\\" + kName;
}

void MakeProgram(const std::string& path, size_t megabytes) {
    std::string chunk(1 << 20, '\0');
    for (size_t i = 0; i < chunk.size(); ++i) chunk[i] = static_cast<char>((i * 2654435761u) >> 13);
    HANDLE h = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    for (size_t i = 0; i < megabytes; ++i) {
        DWORD w = 0;
        chunk[0] = static_cast<char>(i);
        WriteFile(h, chunk.data(), static_cast<DWORD>(chunk.size()), &w, nullptr);
    }
    CloseHandle(h);
}

size_t FindRow(const guards::StartupList& list, const std::string& state) {
    for (size_t i = 0; i < list.Rows().size(); ++i)
        if (list.Rows()[i].item.name == kName && list.Rows()[i].item.state == state) return i;
    return SIZE_MAX;
}

// One way, in this process: prints "<disable s> <list s> <peak MB>".
int Child(bool earlier) {
    const std::string path = StartupPath(), record = guards::StartupDisabledFile();
    double disable = 0, list = 0;
    if (earlier) {
        guards::StartupList before;
        before.Load();
        const size_t row = FindRow(before, "Enabled");
        if (row == SIZE_MAX) return 2;
        const double t0 = Seconds();
        guards::StartupProfile r = before.Rows()[row].item;
        r.state = "Disabled";
        r.undo["file"] = kName;
        r.undo["lnk"] = guards::ToHex(base::ReadWhole(path));
        r.undo["attr"] = std::to_string(GetFileAttributesA(path.c_str()) & 7);
        DeleteFileA(path.c_str());
        guards::SaveStartupProfile({r}, record);
        disable = Seconds() - t0;
        const double t1 = Seconds();
        guards::StartupList after;
        after.Load();
        list = Seconds() - t1;
        // Put back as that build did, untimed.
        base::WriteText(path, *guards::FromHex(r.undo["lnk"]));
        DeleteFileA(record.c_str());
    } else {
        guards::StartupList before;
        before.Load();
        const size_t row = FindRow(before, "Enabled");
        if (row == SIZE_MAX) return 2;
        before.Toggle(row);
        const double t0 = Seconds();
        if (!before.Apply().failures.empty()) return 3;
        disable = Seconds() - t0;
        const double t1 = Seconds();
        guards::StartupList after;
        after.Load();
        list = Seconds() - t1;
        const size_t off = FindRow(after, "Disabled");
        if (off == SIZE_MAX) return 4;
        after.Toggle(off);
        if (!after.Apply().failures.empty()) return 5;
    }
    std::printf("%.4f %.4f %.1f\n", disable, list, PeakMb());
    return 0;
}

struct Figures {
    double disable = 0, list = 0, peak = 0;
    bool ok = false;
};

Figures RunChild(const char* way) {
    Figures f;
    char self[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, self, MAX_PATH);
    char temp[MAX_PATH] = {};
    GetTempPathA(MAX_PATH, temp);
    const std::string out = std::string(temp) + "corvane-startup-bench.txt";
    SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
    HANDLE file = CreateFileA(out.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &sa, CREATE_ALWAYS, 0, nullptr);
    STARTUPINFOA si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdOutput = file;
    si.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    std::string command = std::string("\"") + self + "\" " + way;
    PROCESS_INFORMATION pi{};
    if (!CreateProcessA(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi)) {
        CloseHandle(file);
        return f;
    }
    WaitForSingleObject(pi.hProcess, INFINITE);
    DWORD code = 1;
    GetExitCodeProcess(pi.hProcess, &code);
    CloseHandle(pi.hProcess);
    CloseHandle(pi.hThread);
    CloseHandle(file);
    const std::string text = base::ReadWhole(out);
    DeleteFileA(out.c_str());
    f.ok = code == 0 && std::sscanf(text.c_str(), "%lf %lf %lf", &f.disable, &f.list, &f.peak) == 3;
    if (!f.ok) std::fprintf(stderr, "the %s way failed (exit %lu): %s\n", way, code, text.c_str());
    return f;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 2 && std::string(argv[1]) == "earlier") return Child(true);
    if (argc >= 2 && std::string(argv[1]) == "kept") return Child(false);
    const size_t megabytes = argc >= 2 ? std::strtoul(argv[1], nullptr, 10) : 200;
    const std::string path = StartupPath(), record = guards::StartupDisabledFile();
    const std::string savedRecord = base::FileExists(record) ? base::ReadWhole(record) : std::string();
    const bool hadRecord = base::FileExists(record);
    DeleteFileA(record.c_str());
    MakeProgram(path, megabytes);
    std::printf("Disable of a %zu MB program of the Startup folder, then the list opened again\n", megabytes);
    const Figures kept = RunChild("kept");
    const Figures earlier = RunChild("earlier");
    DeleteFileA(path.c_str());
    DeleteFileA(record.c_str());
    if (hadRecord) base::WriteText(record, savedRecord);
    if (!kept.ok || !earlier.ok) return 1;
    std::printf("%-36s %10s %10s %12s\n", "", "disable s", "list s", "peak MB");
    std::printf("%-36s %10.3f %10.3f %12.1f\n", "before: bytes as hex in the record", earlier.disable, earlier.list,
                earlier.peak);
    std::printf("%-36s %10.3f %10.3f %12.1f\n", "after: the file moved, kept", kept.disable, kept.list, kept.peak);
    std::printf("%-36s %10.1f %10.1f %12.1f\n", "ratio before / after", earlier.disable / kept.disable,
                earlier.list / kept.list, earlier.peak / kept.peak);
    return 0;
}

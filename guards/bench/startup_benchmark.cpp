// Disabling a large program of the Startup folder, and opening the list afterwards: the way an
// earlier build did it (the program's bytes read whole into the record of disabled items as hex
// text, the file deleted, the record read whole at every list) against the list's own Disable (the
// file moved, whole, to the folder where disabled programs are kept). Each way runs in a child
// process of its own, so that each peak working set is its own; both in one run, with the ratios.
#include <shlobj.h>
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "base/TextFile.h"
#include "base/bench/Bench.h"
#include "core/SpecialFolders.h"
#include "guards/Places.h"
#include "guards/Records.h"
#include "guards/Startup.h"

namespace {

const char kName[] = "corvane-bench-program.exe";

using bench::PeakMb;
using bench::Seconds;

// Trailing backslashes are trimmed so exactly one separator joins the folder and the name; a
// folder given as "...\Startup\" still yields "...\Startup\<name>".
std::string StartupPath() {
    std::string folder = modMain::CheckFolderID(CSIDL_STARTUP);
    while (!folder.empty() && folder.back() == '\\') folder.pop_back();
    return folder + "\\" + kName;
}

// Writes `megabytes` chunks of 1 MiB each, so 200 gives a 200 MiB program file.
void MakeProgram(const std::string& path, size_t megabytes) {
    std::string chunk(1 << 20, '\0');
    // The byte pattern varies along the chunk, so the file is not one repeated byte.
    for (size_t i = 0; i < chunk.size(); ++i) chunk[i] = static_cast<char>((i * 2654435761u) >> 13);
    // CREATE_ALWAYS replaces a program left in the Startup folder by an earlier run.
    HANDLE h = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    for (size_t i = 0; i < megabytes; ++i) {
        DWORD w = 0;
        // Setting the first byte to the chunk's index (taken modulo 256 as a char) makes
        // successive chunks differ.
        chunk[0] = static_cast<char>(i);
        WriteFile(h, chunk.data(), static_cast<DWORD>(chunk.size()), &w, nullptr);
    }
    CloseHandle(h);
}

// Returns the first row holding the program's name in the given state, or SIZE_MAX when none does;
// callers turn SIZE_MAX into exit code 2 or 4.
size_t FindRow(const guards::StartupList& list, const std::string& state) {
    for (size_t i = 0; i < list.Rows().size(); ++i)
        if (list.Rows()[i].item.name == kName && list.Rows()[i].item.state == state) return i;
    return SIZE_MAX;
}

// One way, in this process: prints "<disable s> <list s> <peak MB>".
int Child(bool earlier) {
    // Exit codes 2 to 5 tell which step failed; RunChild treats any nonzero code as a failed way
    // and prints it.
    const std::string path = StartupPath(), record = guards::StartupDisabledFile();
    double disable = 0, list = 0;
    if (earlier) {
        guards::StartupList before;
        before.Load();
        const size_t row = FindRow(before, "Enabled");
        if (row == SIZE_MAX) return 2;
        const double t0 = Seconds();
        // The hex way is done by hand: a copy of the row with the program's name, its bytes as hex
        // and its attributes masked to the read-only, hidden and system bits (1, 2 and 4).
        guards::StartupProfile r = before.Rows()[row].item;
        r.state = "Disabled";
        r.undo["file"] = kName;
        r.undo["lnk"] = guards::ToHex(base::ReadWhole(path));
        r.undo["attr"] = std::to_string(GetFileAttributesA(path.c_str()) & 7);
        // The file is deleted before the record is saved; the timed span covers the whole read,
        // the hex encoding, the delete and the save.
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
        // Only Apply is timed: it moves the file to the keep folder and writes the disabled-items
        // record.
        before.Toggle(row);
        const double t0 = Seconds();
        if (!before.Apply().failures.empty()) return 3;
        disable = Seconds() - t0;
        const double t1 = Seconds();
        guards::StartupList after;
        after.Load();
        list = Seconds() - t1;
        // After the reload the program shows Disabled; toggling it and applying puts the file back
        // for main's next step.
        const size_t off = FindRow(after, "Disabled");
        if (off == SIZE_MAX) return 4;
        after.Toggle(off);
        if (!after.Apply().failures.empty()) return 5;
    }
    // Three fields, the format RunChild's three-field sscanf expects.
    std::printf("%.4f %.4f %.1f\n", disable, list, PeakMb());
    return 0;
}

// The process's working set now, in megabytes.
double HeldMb() {
    // cb must hold the struct's size before GetProcessMemoryInfo fills it.
    PROCESS_MEMORY_COUNTERS pmc{};
    pmc.cb = sizeof pmc;
    GetProcessMemoryInfo(GetCurrentProcess(), &pmc, sizeof pmc);
    return double(pmc.WorkingSetSize) / (1024.0 * 1024.0);
}

// An earlier build's record of the program (its bytes as hex), read as that build read it (the file
// whole, every record held twice while the list is open, the bytes decoded whole to put it back)
// or as the list reads it now. Prints "<list s> <held MB> <enable s> <peak MB>".
int RecordChild(bool whole) {
    const std::string path = StartupPath(), record = guards::StartupDisabledFile();
    // The working set before reading is the baseline, so `held` counts only what the read keeps.
    const double base = HeldMb();
    double list = 0, held = 0, enable = 0;
    if (whole) {
        const double t0 = Seconds();
        // The record is read whole and split six fields per record; the copy `saved` keeps every
        // record twice, so `held` includes both.
        auto rows = guards::ReadRecords(base::ReadWhole(record), 6);
        auto saved = rows;
        list = Seconds() - t0;
        held = HeldMb() - base;
        const double t1 = Seconds();
        // at(0) throws when the record holds no row; undecodable hex gives exit code 2.
        auto bytes = guards::FromHex(rows.at(0).details["lnk"]);
        if (!bytes) return 2;
        base::WriteText(path, *bytes);
        enable = Seconds() - t1;
    } else {
        const double t0 = Seconds();
        // The list's own path: Load, then Toggle the Disabled row back and time the Apply that
        // enables it from the record.
        guards::StartupList after;
        after.Load();
        list = Seconds() - t0;
        held = HeldMb() - base;
        const size_t off = FindRow(after, "Disabled");
        if (off == SIZE_MAX) return 4;
        after.Toggle(off);
        const double t1 = Seconds();
        if (!after.Apply().failures.empty()) return 5;
        enable = Seconds() - t1;
    }
    // Four fields, matching RunChild's sscanf for ways whose names start with "record".
    std::printf("%.4f %.1f %.4f %.1f\n", list, held, enable, PeakMb());
    return 0;
}

// Load, Disable and Enable of `count` Run values, and the record of them read as an earlier build read
// it (whole, as it came) against the list's read (a piece at a time, every record checked).
void ItemFigures(size_t count) {
    const std::string key = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";
    auto name = [](size_t i) { return "corvane-bench-item-" + std::to_string(i); };
    for (size_t i = 0; i < count; ++i)
        guards::WriteRawValue(HKEY_CURRENT_USER, key, name(i), {REG_SZ, "C:\\bench\\" + name(i) + ".exe" + '\0'});
    // Toggles every bench row; the same lambda disables them after the first Load and enables them
    // after the second.
    auto mark = [&](guards::StartupList& list) {
        for (size_t i = 0; i < list.Rows().size(); ++i)
            if (list.Rows()[i].item.name.rfind("corvane-bench-item-", 0) == 0) list.Toggle(i);
    };
    guards::StartupList list;
    double t = Seconds();
    list.Load();
    const double load = Seconds() - t;
    mark(list);
    t = Seconds();
    // `disabled` is true only when no item failed; a failure is noted in the heading, not fatal.
    const bool disabled = list.Apply().failures.empty();
    const double disable = Seconds() - t;
    const std::string record = guards::StartupDisabledFile();
    std::vector<double> whole, checked;
    // Five rounds each way; the medians printed below damp a single slow read.
    for (int round = 0; round < 5; ++round) {
        t = Seconds();
        const auto a = guards::ReadRecords(base::ReadWhole(record), 6);
        whole.push_back(Seconds() - t);
        std::string damage;
        t = Seconds();
        const auto b = guards::ReadDisabledRecord(record, damage);
        checked.push_back(Seconds() - t);
        // A mismatch in record count or any reported damage is printed but the rounds go on.
        if (a.size() != b.size() || !damage.empty()) std::fprintf(stderr, "the record reads differ\n");
    }
    guards::StartupList again;
    t = Seconds();
    again.Load();
    const double loadDisabled = Seconds() - t;
    mark(again);
    t = Seconds();
    const bool enabled = again.Apply().failures.empty();
    const double enable = Seconds() - t;
    // Every bench value is deleted whether or not the Apply calls succeeded.
    for (size_t i = 0; i < count; ++i) guards::DeleteValueIfPresent(HKEY_CURRENT_USER, key, name(i));
    std::printf("\n%zu Run values%s\n", count, disabled && enabled ? "" : " (an Apply failed)");
    std::printf("%-36s %10.3f\n", "list read, all enabled s", load);
    std::printf("%-36s %10.3f\n", "Disable of all (Apply) s", disable);
    std::printf("%-36s %10.3f\n", "list read, all disabled s", loadDisabled);
    std::printf("%-36s %10.3f\n", "Enable of all (Apply) s", enable);
    std::printf("%-36s %10s %10s %10s\n", "the record's read, median of 5", "before ms", "after ms", "ratio");
    // A ratio above 1 means the whole read took longer than the checked one.
    std::printf("%-36s %10.2f %10.2f %10.2f\n", "", bench::Median(whole) * 1e3, bench::Median(checked) * 1e3,
                bench::Median(whole) / bench::Median(checked));
}

struct Figures {
    double disable = 0, list = 0, peak = 0, held = 0, enable = 0;
    bool ok = false;
};

// Runs this executable again with `way` as its argument, its standard output sent to a temporary
// file, and parses the figures it prints; `ok` stays false on any failure.
Figures RunChild(const char* way) {
    Figures f;
    char self[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, self, MAX_PATH);
    char temp[MAX_PATH] = {};
    GetTempPathA(MAX_PATH, temp);
    const std::string out = std::string(temp) + "corvane-startup-bench.txt";
    // An inheritable handle plus bInheritHandles TRUE in CreateProcessA let the child write into
    // the file as its standard output.
    SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
    HANDLE file = CreateFileA(out.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &sa, CREATE_ALWAYS, 0, nullptr);
    STARTUPINFOA si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdOutput = file;
    si.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    // The executable path is quoted so a path with spaces stays one argument.
    std::string command = std::string("\"") + self + "\" " + way;
    PROCESS_INFORMATION pi{};
    if (!CreateProcessA(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi)) {
        CloseHandle(file);
        return f;
    }
    // The parent's handle is closed only after the child exits, and before the file is read back.
    WaitForSingleObject(pi.hProcess, INFINITE);
    DWORD code = 1;
    GetExitCodeProcess(pi.hProcess, &code);
    CloseHandle(pi.hProcess);
    CloseHandle(pi.hThread);
    CloseHandle(file);
    const std::string text = base::ReadWhole(out);
    DeleteFileA(out.c_str());
    // Ways whose names begin with "record" print four fields; the others print three.
    const bool record = std::string(way).rfind("record", 0) == 0;
    f.ok =
        code == 0 && (record ? std::sscanf(text.c_str(), "%lf %lf %lf %lf", &f.list, &f.held, &f.enable, &f.peak) == 4
                             : std::sscanf(text.c_str(), "%lf %lf %lf", &f.disable, &f.list, &f.peak) == 3);
    if (!f.ok) std::fprintf(stderr, "the %s way failed (exit %lu): %s\n", way, code, text.c_str());
    return f;
}

}  // namespace

int main(int argc, char** argv) {
    // A known way name runs that child; any other first argument is the program's size in
    // megabytes, 200 by default, so "50" builds a 50 MB program.
    if (argc >= 2 && std::string(argv[1]) == "earlier") return Child(true);
    if (argc >= 2 && std::string(argv[1]) == "kept") return Child(false);
    if (argc >= 2 && std::string(argv[1]) == "record-whole") return RecordChild(true);
    if (argc >= 2 && std::string(argv[1]) == "record-streamed") return RecordChild(false);
    const size_t megabytes = argc >= 2 ? std::strtoul(argv[1], nullptr, 10) : 200;
    const std::string path = StartupPath(), record = guards::StartupDisabledFile();
    // The user's disabled-items record is kept aside and removed, so the children see only the
    // bench program; it is written back at the end.
    const std::string savedRecord = base::FileExists(record) ? base::ReadWhole(record) : std::string();
    const bool hadRecord = base::FileExists(record);
    DeleteFileA(record.c_str());
    MakeProgram(path, megabytes);
    std::printf("Disable of a %zu MB program of the Startup folder, then the list opened again\n", megabytes);
    // "kept" runs first and ends by enabling the program again, so "earlier" finds it in place.
    const Figures kept = RunChild("kept");
    const Figures earlier = RunChild("earlier");
    // An earlier build's record of the program, read at every list and put back by Enable.
    guards::StartupProfile r{kName, "Disabled", "StartUp (Current User)", "Current User", "Current User logs On",
                             path,  {}};
    r.undo["file"] = kName;
    r.undo["attr"] = "0";
    r.undo["lnk"] = guards::ToHex(base::ReadWhole(path));
    DeleteFileA(path.c_str());
    guards::SaveStartupProfile({r}, record);
    // Releases the hex text before the record children run.
    r = {};
    const Figures whole = RunChild("record-whole");
    // The whole-read child writes the program back but leaves the record; deleting the file lets
    // the streamed child's Enable restore it instead of meeting a file already there.
    DeleteFileA(path.c_str());
    const Figures streamed = RunChild("record-streamed");
    DeleteFileA(path.c_str());
    DeleteFileA(record.c_str());
    if (!kept.ok || !earlier.ok || !whole.ok || !streamed.ok) return 1;
    std::printf("%-36s %10s %10s %12s\n", "", "disable s", "list s", "peak MB");
    std::printf("%-36s %10.3f %10.3f %12.1f\n", "before: bytes as hex in the record", earlier.disable, earlier.list,
                earlier.peak);
    std::printf("%-36s %10.3f %10.3f %12.1f\n", "after: the file moved, kept", kept.disable, kept.list, kept.peak);
    std::printf("%-36s %10.1f %10.1f %12.1f\n", "ratio before / after", earlier.disable / kept.disable,
                earlier.list / kept.list, earlier.peak / kept.peak);
    std::printf("\nAn earlier build's record of the %zu MB program (its bytes as hex): the list opened, then Enable\n",
                megabytes);
    std::printf("%-36s %10s %10s %10s %12s\n", "", "list s", "held MB", "enable s", "peak MB");
    std::printf("%-36s %10.3f %10.1f %10.3f %12.1f\n", "before: the record read whole", whole.list, whole.held,
                whole.enable, whole.peak);
    std::printf("%-36s %10.3f %10.1f %10.3f %12.1f\n", "after: the bytes left in the record", streamed.list,
                streamed.held, streamed.enable, streamed.peak);
    // The streamed child's held memory is floored at 0.1 MB so the ratio never divides by zero.
    std::printf("%-36s %10.1f %10.1f %10.1f %12.1f\n", "ratio before / after", whole.list / streamed.list,
                whole.held / std::max(streamed.held, 0.1), whole.enable / streamed.enable, whole.peak / streamed.peak);
    ItemFigures(200);
    DeleteFileA(record.c_str());
    // Only a record that existed at the start is written back.
    if (hadRecord) base::WriteText(record, savedRecord);
    return 0;
}

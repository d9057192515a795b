/*
 * Lists running processes, names them, finds their image paths and ends them by id. A list comes
 * either from psapi's EnumProcesses, with each process opened to read its name, or from a ToolHelp
 * snapshot that names processes without opening them. The system functions are looked up once, on
 * first use, and kept in function-local statics; when one is missing, the path that needs it
 * returns -1 or an empty result. GetProcessList keeps names and ids parallel, index for index, and
 * on any failure leaves both empty. GetProcessID builds on that list, and Kill_Process reports
 * each failing step to modMain's error log through Err_Dll.
 */
#include "core/Process.h"

#include <algorithm>

#include "base/Handles.h"
#include "base/ProgramText.h"
#include "base/Text.h"
#include "base/Trap.h"
#include "core/ProcessApi.h"
#include "core/modMain.h"

namespace processApi {

// psapi.dll is loaded on the first call only, and nothing here frees it, so the cached pointers
// stay valid; without the library every member keeps Psapi's defaults.
const Psapi& PsapiFunctions() {
    static const Psapi p = [] {
        Psapi f;
        HMODULE m = LoadLibraryA("psapi.dll");
        if (!m) return f;
        f.enumProcesses = reinterpret_cast<decltype(f.enumProcesses)>(GetProcAddress(m, "EnumProcesses"));
        f.enumProcessModules =
            reinterpret_cast<decltype(f.enumProcessModules)>(GetProcAddress(m, "EnumProcessModules"));
        f.getModuleBaseName = reinterpret_cast<decltype(f.getModuleBaseName)>(GetProcAddress(m, "GetModuleBaseNameA"));
        f.getModuleFileNameEx =
            reinterpret_cast<decltype(f.getModuleFileNameEx)>(GetProcAddress(m, "GetModuleFileNameExA"));
        return f;
    }();
    return p;
}

// kernel32 is already mapped into every Win32 process, so a handle lookup suffices; each function
// is looked up separately, so one missing name leaves only its own member unset.
const ToolHelp& ToolHelpFunctions() {
    static const ToolHelp t = [] {
        ToolHelp f;
        HMODULE k = GetModuleHandleA("kernel32.dll");
        if (!k) return f;
        f.createSnapshot = reinterpret_cast<decltype(f.createSnapshot)>(GetProcAddress(k, "CreateToolhelp32Snapshot"));
        f.first = reinterpret_cast<decltype(f.first)>(GetProcAddress(k, "Process32First"));
        f.next = reinterpret_cast<decltype(f.next)>(GetProcAddress(k, "Process32Next"));
        f.queryImageName =
            reinterpret_cast<decltype(f.queryImageName)>(GetProcAddress(k, "QueryFullProcessImageNameA"));
        return f;
    }();
    return t;
}

}  // namespace processApi

namespace {

using processApi::Psapi;
using processApi::PsapiFunctions;
using processApi::ToolHelp;
using processApi::ToolHelpFunctions;

// Appends matches to names and ids and returns their count, or -1 when EnumProcesses is missing or
// fails. With 300 processes (1200 bytes), the 512- and 1024-byte buffers both come back full, and
// 2048 holds the answer; growth stops with -1 at 16 MiB.
long ListByPsapi(std::vector<std::string>& names, std::vector<DWORD>& ids, const std::string& filter) {
    const Psapi& ps = PsapiFunctions();
    if (!ps.enumProcesses) return -1;
    std::vector<DWORD> all;
    DWORD bytes = 0;
    // Grow until the answer leaves room to spare: then it is complete.
    for (DWORD size = 512;; size *= 2) {
        all.assign(size / sizeof(DWORD), 0);
        if (!ps.enumProcesses(all.data(), size, &bytes)) return -1;
        if (bytes < size) break;
        if (size >= (1u << 24)) return -1;
    }
    all.resize(bytes / sizeof(DWORD));
    for (DWORD id : all) {
        // Processes whose name cannot be read are dropped, so the count can be lower than
        // EnumProcesses' count; the filter is a case-sensitive substring match.
        std::string name = Process::GetProcessName(id);
        if (name.empty()) continue;
        if (!filter.empty() && name.find(filter) == std::string::npos) continue;
        names.push_back(name);
        ids.push_back(id);
    }
    return static_cast<long>(names.size());
}

long ListBySnapshot(std::vector<std::string>& names, std::vector<DWORD>& ids, const std::string& filter) {
    const ToolHelp& th = ToolHelpFunctions();
    if (!th.createSnapshot || !th.first || !th.next) return -1;
    base::FileHandle snap(th.createSnapshot(TH32CS_SNAPPROCESS, 0));
    if (!snap) return -1;
    PROCESSENTRY32 entry{};
    // dwSize must be set before Process32First, or the walk fails at once.
    entry.dwSize = sizeof entry;
    for (BOOL more = th.first(snap.get(), &entry); more; more = th.next(snap.get(), &entry)) {
        const char* exe = entry.szExeFile;
        size_t n = 0;
        while (n < sizeof entry.szExeFile && exe[n] != '\0') ++n;
        if (n == sizeof entry.szExeFile) continue;  // no terminating NUL: no usable name
        std::string name(exe, n);
        if (name.empty()) continue;
        if (!filter.empty() && name.find(filter) == std::string::npos) continue;
        names.push_back(name);
        ids.push_back(entry.th32ProcessID);
    }
    return static_cast<long>(names.size());
}

}  // namespace

namespace Process {

// Both vectors are cleared first, so earlier contents never mix with the new list; usePsapi picks
// the enumeration.
long GetProcessList(std::vector<std::string>& names, std::vector<DWORD>& ids, const std::string& filter,
                    bool usePsapi) {
    names.clear();
    ids.clear();
    long n = -1;
    // An exception from either lister, such as a failed allocation, becomes -1 instead of leaving
    // this function.
    try {
        n = usePsapi ? ListByPsapi(names, ids, filter) : ListBySnapshot(names, ids, filter);
    } catch (...) {
        n = -1;
    }
    // A partial list is thrown away: the caller gets the whole list or nothing.
    if (n < 0) {
        names.clear();
        ids.clear();
    }
    return n;
}

// Ids 0 and 2 get fixed names without opening anything. Other ids return the base name of the
// first module listed; the result is empty when the process or its modules cannot be read, and
// "unknown" when the name lookup itself fails.
std::string GetProcessName(DWORD processId) {
    if (processId == 0) return "System Idle Process";
    if (processId == 2) return "System";
    const Psapi& ps = PsapiFunctions();
    base::Handle process(OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, processId));
    if (!process || !ps.enumProcessModules || !ps.getModuleBaseName) return {};
    std::vector<HMODULE> modules(1024);
    DWORD needed = 0;
    if (!ps.enumProcessModules(process.get(), modules.data(), static_cast<DWORD>(modules.size() * sizeof(HMODULE)),
                               &needed))
        return {};
    char name[base::kMaxPathBytes + 1] = {};
    DWORD n = ps.getModuleBaseName(process.get(), modules[0], name, base::kMaxPathBytes);
    if (n == 0) return "unknown";
    // min keeps the length inside the buffer whatever count comes back.
    return std::string(name, std::min<DWORD>(n, base::kMaxPathBytes));
}

// Matches the whole name, case-insensitively: "NOTEPAD.EXE" finds "notepad.exe". The first match
// wins, and 0 means no match; a failed list gives n = -1, so the loop never runs.
DWORD GetProcessID(const std::string& name, bool usePsapi) {
    std::vector<std::string> names;
    std::vector<DWORD> ids;
    long n = GetProcessList(names, ids, "", usePsapi);
    const std::string wanted = base::UCase(name);
    for (long i = 0; i < n; ++i)
        if (base::UCase(names[i]) == wanted) return ids[i];
    return 0;
}

// True only when termination succeeds; the process ends with exit code 1.
bool EndProcess(DWORD processId) {
    base::Handle process(OpenProcess(PROCESS_TERMINATE, FALSE, processId));
    if (!process) return false;
    return TerminateProcess(process.get(), 1) != FALSE;
}

// Tries QueryFullProcessImageNameA, which needs only limited query access, then
// GetModuleFileNameExA with fuller access; the result is empty when both fail.
std::string GetProcessImagePath(DWORD processId) {
    char path[base::kMaxPathBytes + 1] = {};
    const ToolHelp& th = ToolHelpFunctions();
    if (th.queryImageName) {
        base::Handle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, processId));
        // The size goes in as the buffer's byte count and comes back as the number of characters
        // written.
        DWORD size = sizeof path;
        if (process && th.queryImageName(process.get(), 0, path, &size)) return std::string(path, size);
    }
    const Psapi& ps = PsapiFunctions();
    if (ps.getModuleFileNameEx) {
        base::Handle process(OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, processId));
        if (process) {
            DWORD n = ps.getModuleFileNameEx(process.get(), nullptr, path, sizeof path);
            // A count equal to the buffer size means the path was cut short, so it is rejected.
            if (n > 0 && n < sizeof path) return std::string(path, n);
        }
    }
    return {};
}

}  // namespace Process

namespace mdlProcess {

void Err_Dll(unsigned long errorCode, const std::string& message, const std::string& moduleName,
             const std::string& procedureName) {
    // The error code is logged as decimal text, with the message, under the tag Err_Dll.
    modMain::LogError(std::to_string(errorCode), message, "Err_Dll");
}

void Kill_Process(DWORD processId) {
    // GetLastError is read when report runs, so it must be called straight after the failing call,
    // before anything else changes the thread's last error.
    auto report = [](const char* message) { Err_Dll(GetLastError(), message, "mdlProcess", "Kill_Process"); };
    // A raw handle on purpose: every step, the close included, reports its own failure, and
    // after a failed open the later steps fail (and are reported) too.
    HANDLE process = OpenProcess(PROCESS_TERMINATE | PROCESS_QUERY_INFORMATION, FALSE, processId);
    if (!process) report("OpenProcess failed");
    DWORD exitCode = 0;
    if (!GetExitCodeProcess(process, &exitCode)) report("GetExitCodeProcess failed");
    // A fixed exit code: handing back the running process's STILL_ACTIVE would make anyone
    // waiting on it believe it still runs.
    if (!TerminateProcess(process, 1)) report("TerminateProcess failed");
    if (!CloseHandle(process)) report("CloseHandle failed");
}

}  // namespace mdlProcess

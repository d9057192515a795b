#include "core/Removal.h"

#include <windows.h>
// shellapi.h needs the types of windows.h
#include <shellapi.h>

#include <algorithm>
#include <vector>

#include "base/ErrorLog.h"
#include "base/FolderWalk.h"
#include "base/Handles.h"
#include "base/Launch.h"
#include "base/OsVersion.h"
#include "base/ProgramText.h"
#include "base/RuntimeError.h"
#include "base/Text.h"
#include "base/TextFile.h"
#include "base/Trap.h"
#include "core/AtomicFile.h"
#include "core/CRegister.h"
#include "core/Globals.h"
#include "core/ModuleExports.h"
#include "core/Process.h"
#include "core/SpecialFolders.h"
#include "core/modMain.h"

namespace modMain {
namespace {

Launcher g_launcher;

bool IsNtFamily() { return osversion::IsNtFamilyName(gb_osName); }

std::string FileNamePart(const std::string& path) {
    size_t slash = path.find_last_of("\\/");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A step of a removal primitive that failed: the run's failure flag, one log entry with the
// primitive's own trailer, and the caller goes on with its next step.
struct StepLog {
    const char* method;
    const char* label;
    void Fail(long number, const std::string& description, const std::string& item) const {
        gb_removalFailed = true;
        WriteErrorLog(base::ErrorLogLine(description, number, base::MethodTail(method) + ", " + label + ": " + item));
    }
    void FailWin32(DWORD err, const std::string& item) const {
        long number = base::RuntimeErrorFromWin32(err == 0 ? ERROR_ACCESS_DENIED : err);
        Fail(number, base::ErrorDescription(number), item);
    }
    void FailCurrent(const std::string& item) const {
        try {
            throw;
        } catch (const base::RuntimeError& e) {
            Fail(e.number(), e.description(), item);
        } catch (...) {
            Fail(base::errInvalidProcedureCall, base::ErrorDescription(base::errInvalidProcedureCall), item);
        }
    }
};

enum class Presence { Gone, Present, Unknown };

// Every file call takes the long-path form: a name ending in a blank or a dot is reached as it is,
// never as its namesake without them ("notes.txt  " is not the user's "notes.txt").
std::wstring At(const std::string& path) { return base::LongForm(path); }

Presence Probe(const std::string& path) {
    if (GetFileAttributesW(At(path).c_str()) != INVALID_FILE_ATTRIBUTES) return Presence::Present;
    DWORD err = GetLastError();
    return (err == ERROR_FILE_NOT_FOUND || err == ERROR_PATH_NOT_FOUND) ? Presence::Gone : Presence::Unknown;
}

bool IsGoneError(DWORD err) { return err == ERROR_FILE_NOT_FOUND || err == ERROR_PATH_NOT_FOUND; }

// What a removal leaves of a folder: the items the user keeps below it (by the program's names)
// and the folders on the way down to them.
class Spared {
public:
    explicit Spared(const std::vector<std::string>& keep) {
        for (const std::string& k : keep) kept_.push_back(base::UCase(k));
    }
    enum class Is { Removed, Kept, OnTheWay };
    Is What(const std::string& path) const {
        if (kept_.empty()) return Is::Removed;
        const std::string named = base::ProgramPath(path);
        const std::string up = base::UCase(named.empty() ? path : named);
        for (const std::string& k : kept_) {
            if (k == up) return Is::Kept;
            if (k.size() > up.size() && k.compare(0, up.size(), up) == 0 && k[up.size()] == '\\') return Is::OnTheWay;
        }
        return Is::Removed;
    }

private:
    std::vector<std::string> kept_;
};

// Deletes a folder with everything in it, read-only items included, but what `spared` keeps; goes
// on past items that resist and returns the first error (0 when all went). `keptAny` is set when
// something was spared: the folder then stays.
DWORD ForceDeleteTree(const std::string& folder, const Spared& spared, bool& keptAny) {
    DWORD first = 0;
    auto note = [&](DWORD err) {
        if (first == 0 && !IsGoneError(err)) first = err == 0 ? ERROR_ACCESS_DENIED : err;
    };
    bool keptHere = false;
    base::ForEachEntry(folder, [&](const WIN32_FIND_DATAA& fd, const std::string& child) {
        const Spared::Is is = spared.What(child);
        if (is == Spared::Is::Kept) {
            keptHere = true;
            return;
        }
        if (is == Spared::Is::OnTheWay && base::IsRealSubfolder(fd)) {
            if (DWORD err = ForceDeleteTree(child, spared, keptHere)) note(err);
            return;
        }
        SetFileAttributesW(At(child).c_str(), FILE_ATTRIBUTE_NORMAL);
        if (base::IsRealSubfolder(fd)) {
            bool none = false;
            if (DWORD err = ForceDeleteTree(child, spared, none)) note(err);
        } else if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            if (!RemoveDirectoryW(At(child).c_str())) note(GetLastError());  // a junction: the link only
        } else if (!DeleteFileW(At(child).c_str())) {
            note(GetLastError());
        }
    });
    if (keptHere) {
        keptAny = true;
        return first;
    }
    SetFileAttributesW(At(folder).c_str(), FILE_ATTRIBUTE_NORMAL);
    if (!RemoveDirectoryW(At(folder).c_str())) note(GetLastError());
    return first;
}

// What is left of a folder, deepest first, then the folder itself: a restart can remove a
// folder only once it is empty. What `spared` keeps is not left over, nor is a folder holding it.
bool CollectLeftovers(const std::string& folder, const Spared& spared, std::vector<std::string>& out) {
    bool keptHere = false;
    base::ForEachEntry(folder, [&](const WIN32_FIND_DATAA& fd, const std::string& child) {
        const Spared::Is is = spared.What(child);
        if (is == Spared::Is::Kept)
            keptHere = true;
        else if (base::IsRealSubfolder(fd))
            keptHere |= CollectLeftovers(child, spared, out);
        else
            out.push_back(child);
    });
    if (!keptHere) out.push_back(folder);
    return keptHere;
}

std::string ShortOrSame(const std::string& path) {
    std::string s = getShortNameOfString(path);
    return s.empty() ? path : s;
}

bool SamePath(const std::string& a, const std::string& b) {
    if (base::UCase(a) == base::UCase(b)) return true;
    std::string sa = getShortNameOfString(a), sb = getShortNameOfString(b);
    return !sa.empty() && base::UCase(sa) == base::UCase(sb);
}

// Ends every running process started from this very file (not merely one of the same name),
// and waits a little for it to let go of the file.
void EndProcessesRunning(const std::string& file) {
    std::vector<std::string> names;
    std::vector<DWORD> ids;
    const bool psapi = IsNtFamily();
    long n = Process::GetProcessList(names, ids, "", psapi);
    const std::string wanted = base::UCase(FileNamePart(file));
    const std::string wantedShort = base::UCase(FileNamePart(ShortOrSame(file)));
    for (long i = 0; i < n; ++i) {
        const std::string name = base::UCase(FileNamePart(names[i]));
        if (name != wanted && name != wantedShort) continue;
        // The snapshot of the Windows 95 family already names the full path.
        std::string image = names[i].find('\\') != std::string::npos ? names[i] : Process::GetProcessImagePath(ids[i]);
        if (image.empty() || !SamePath(image, file)) continue;
        base::Handle waitable(OpenProcess(SYNCHRONIZE, FALSE, ids[i]));
        if (Process::EndProcess(ids[i]) && waitable) WaitForSingleObject(waitable.get(), 5000);
    }
}

constexpr DWORD kUnregisterWaitMs = 10000;

bool HasTrailingBlankOrDot(const std::string& path) {
    for (size_t end = path.find('\\'); end != std::string::npos; end = path.find('\\', end + 1))
        if (end > 0 && (path[end - 1] == ' ' || path[end - 1] == '.')) return true;
    return !path.empty() && (path.back() == ' ' || path.back() == '.');
}

bool IsLibrary(const std::string& path) {
    // "x.dll " loads as a library as well: the loader does not go by the name.
    std::string up = base::UCase(FileNamePart(path));
    while (!up.empty() && (up.back() == ' ' || up.back() == '.')) up.pop_back();
    auto endsWith = [&](const char* ext) { return up.size() > 4 && up.compare(up.size() - 4, 4, ext) == 0; };
    return endsWith(".DLL") || endsWith(".OCX");
}

std::string WinInitPath() {
    char buf[MAX_PATH + 1] = {};
    DWORD n = GetEnvironmentVariableA("WinDir", buf, sizeof buf);
    if (n == 0 || n >= sizeof buf) base::Raise(base::errPathNotFound);
    return std::string(buf, n) + "\\WinInit.ini";
}

}  // namespace

void SetUnregisterLauncher(Launcher launcher) { g_launcher = std::move(launcher); }

std::string UnregisterCommand(const std::string& file) {
    const std::string path = base::WalkablePath(file, MAX_PATH - 1);
    if (!IsLibrary(path)) return {};
    // The usual clean-up of regsvr32's path would name a namesake: a name ending in a blank or a
    // dot is handed over in the long-path form, which the loader takes as it is.
    std::string loadable = path;
    if (HasTrailingBlankOrDot(path)) base::ExactProgramText(At(path), loadable);
    if (loadable.empty()) return {};
    // regsvr32 /U calls the module's DllUnregisterServer: without one it loads the module for nothing.
    if (moduleExports::FindExportInFile(path, "DllUnregisterServer") == moduleExports::Answer::Absent) return {};
    return "regsvr32.exe /U /s \"" + loadable + "\"";
}

Unregistrations::Unregistrations(size_t bound, std::function<void()> whileWaiting)
    : bound_(bound == 0 ? 1 : bound), whileWaiting_(std::move(whileWaiting)) {}

Unregistrations::~Unregistrations() {
    // What was started is waited for: a library may not be left half unregistered as its file goes.
    for (auto& [file, r] : running_) Wait(r);
}

void Unregistrations::Wait(Running& r) {
    if (r.process) base::WaitPumping(r.process.get(), r.deadline, whileWaiting_);
    r.process.reset();
}

bool Unregistrations::Start(const std::string& file) {
    if (const auto it = started_.find(file); it != started_.end()) return it->second;
    const std::string command = UnregisterCommand(file);
    started_[file] = !command.empty();
    if (command.empty()) return false;
    if (g_launcher) {
        g_launcher(command);  // a test's record: it ran and ended
        return true;
    }
    while (running_.size() >= bound_ && !order_.empty()) {
        const std::string first = order_.front();
        order_.erase(order_.begin());
        if (auto it = running_.find(first); it != running_.end()) {
            Wait(it->second);
            running_.erase(it);
        }
    }
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = SW_SHOWNOACTIVATE;
    PROCESS_INFORMATION pi{};
    std::string line = command;  // CreateProcessA may write into it
    if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &pi))
        return true;  // not started: the file goes all the same, as a library regsvr32 refused
    CloseHandle(pi.hThread);
    running_[file] = Running{base::Handle(pi.hProcess), GetTickCount64() + kUnregisterWaitMs};
    order_.push_back(file);
    return true;
}

void Unregistrations::Finish(const std::string& file) {
    Start(file);
    auto it = running_.find(file);
    if (it == running_.end()) return;
    Wait(it->second);
    running_.erase(it);
    std::erase(order_, file);
}

bool deleteSpyFolder(const std::string& named, const std::vector<std::string>& keep) {
    const StepLog log{"deleteSpyFolder", "spyFolderName"};
    // The calls reach a folder past MAX_PATH by its short form; the log names it as its row does.
    const std::string folder = base::WalkablePath(named, base::kMaxNamedFolder - 1);
    const Spared spared(keep);
    bool keptAny = false;
    if (DWORD err = ForceDeleteTree(folder, spared, keptAny)) log.FailWin32(err, named);

    Presence after = Probe(folder);
    if (after == Presence::Gone) return true;
    if (after == Presence::Unknown) {
        // Unsure whether it is there: schedule nothing and report the failure.
        log.FailWin32(GetLastError(), named);
        return false;
    }
    std::vector<std::string> leftovers;
    CollectLeftovers(folder, spared, leftovers);
    // All that is left is what the user keeps.
    if (keptAny && leftovers.empty()) return true;
    if (!gb_deleteAfterReboot) return false;

    for (const std::string& item : leftovers) {
        if (IsNtFamily()) {
            if (!MoveFileExW(At(item).c_str(), nullptr, MOVEFILE_REPLACE_EXISTING | MOVEFILE_DELAY_UNTIL_REBOOT))
                log.FailWin32(GetLastError(), named);
        } else {
            DestroyOnReboot(item);
        }
    }
    return false;
}

bool deleteSpyCFType(const std::string& file, Unregistrations* unregistrations) {
    const StepLog log{"deleteSpyCFType", "Spy Folder or File Name"};
    // The calls reach a file past MAX_PATH by its short form; the log names it as its row does.
    std::string path = base::WalkablePath(file, MAX_PATH - 1);

    if (!SetFileAttributesW(At(path).c_str(), FILE_ATTRIBUTE_NORMAL) && !IsGoneError(GetLastError()))
        log.FailWin32(GetLastError(), file);

    try {
        if (unregistrations) {
            unregistrations->Finish(file);
        } else {
            Unregistrations once;
            once.Finish(file);
        }
    } catch (...) {
        log.FailCurrent(file);
    }

    if (!DeleteFileW(At(path).c_str()) && !IsGoneError(GetLastError())) log.FailWin32(GetLastError(), file);
    Presence p = Probe(path);
    if (p == Presence::Gone) return true;
    if (p == Presence::Unknown) {
        log.FailWin32(GetLastError(), file);
        return false;
    }

    path = ShortOrSame(path);
    try {
        // Matched by the long name too: a running program is listed under it.
        EndProcessesRunning(file);
    } catch (...) {
        log.FailCurrent(file);
    }
    // The ended program may have been what held the file. Deleted again before anything is
    // scheduled: a restart entry for a file that is gone by now would take whatever comes to
    // bear its name before the restart (a restored backup among them).
    if (!DeleteFileW(At(path).c_str()) && !IsGoneError(GetLastError())) log.FailWin32(GetLastError(), file);

    p = Probe(path);
    if (p == Presence::Present) {
        if (IsNtFamily()) {
            // Deleted at restart, not moved somewhere to stay.
            if (!MoveFileExW(At(path).c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT))
                log.FailWin32(GetLastError(), file);
        } else {
            DestroyOnReboot(path);
        }
        p = Probe(path);
    }
    if (p == Presence::Unknown) log.FailWin32(GetLastError(), file);
    return p == Presence::Gone;
}

void DestroyOnReboot(const std::string& path) {
    base::Trap("DestroyOnReboot", [&] {
        const std::string shortPath = ShortOrSame(path);
        const DWORD attributes = GetFileAttributesA(shortPath.c_str());
        const bool folder = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
        const std::string entry = std::string(folder ? "DIRNUL=" : "NUL=") + shortPath + "\r\n";
        const std::string ini = WinInitPath();

        std::string content;
        if (base::FileExists(ini)) {
            // All of it, however long: the file keeps every operation it already holds.
            content = base::ReadWhole(ini);
            if (!content.empty() && (content.size() < 2 || content.compare(content.size() - 2, 2, "\r\n") != 0))
                content += "\r\n";
            // An entry outside the section would be ignored at restart.
            if (base::UCase(content).find("[RENAME]") == std::string::npos) content += "[Rename]\r\n";
        } else {
            content = "[Rename]\r\n";
        }
        ReplaceFileContent(ini, content + entry);
    });
}

void OpenIt(const std::string& target) {
    base::Trap("OpenIt", [&] {
        HINSTANCE h = ShellExecuteA(nullptr, "Open", target.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
        INT_PTR code = reinterpret_cast<INT_PTR>(h);
        if (code <= 32) base::RaiseWin32(code == 0 ? ERROR_NOT_ENOUGH_MEMORY : static_cast<DWORD>(code));
    });
}

void DoStartUpSpyware(const std::string& command) {
    base::Trap("DoStartUpSpyware", [&] {
        CRegister reg;
        reg.REGSaveSetting(HKEY_CURRENT_USER, kRunKey, kRunValue, command);
    });
}

void DoNotStartUpSpyware() {
    base::Trap("DoNotStartUpSpyware", [&] {
        CRegister reg;
        reg.REGDeleteSetting(HKEY_CURRENT_USER, kRunKey, kRunValue);
    });
}

}  // namespace modMain

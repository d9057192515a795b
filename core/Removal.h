#pragma once
// Removal of found files, cookies and folders (now, or at the next restart when they resist),
// the shell-open routine and Corvane's own autostart value.
//
// The platform family comes from gb_osName: "Windows NT", "Windows 2000" and "Windows XP" are
// the NT family (delayed moves); every other name takes the Windows 95 family's WinInit.ini.
#include <windows.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "base/Handles.h"

namespace modMain {

// True when the folder is gone after the attempt, or when all that is left of it is what `keep`
// names (items below it the user keeps, by the program's names, base::ProgramPath) and the folders
// on the way down to them; false when more survives (also when it was scheduled for deletion at
// restart, which gb_deleteAfterReboot allows; what `keep` names never is).
bool deleteSpyFolder(const std::string& folder, const std::vector<std::string>& keep = {});
// The unregistrations of found libraries in one removal, several at once: each started ahead of
// its file's delete, at most `bound` running, and waited for before the file goes (at most 10 s
// each: a hanging library may not hold the removal up for long), `whileWaiting` called whenever
// messages arrive meanwhile. Only a library whose export table names the unregistration entry, or
// cannot be read with certainty, has regsvr32 started on it: for any other there is nothing to call.
class Unregistrations {
public:
    explicit Unregistrations(size_t bound = 1, std::function<void()> whileWaiting = {});
    ~Unregistrations();
    Unregistrations(const Unregistrations&) = delete;
    Unregistrations& operator=(const Unregistrations&) = delete;
    // Starts `file`'s unregistration, once, waiting first while `bound` run. True when it has
    // something to call (started now or before, or run by a test's launcher).
    bool Start(const std::string& file);
    // Waits until `file`'s unregistration, started before or now, has ended.
    void Finish(const std::string& file);
    // True when `file`'s unregistration was started and has not been finished.
    bool Pending(const std::string& file) const { return running_.count(file) != 0; }

private:
    struct Running {
        base::Handle process;
        ULONGLONG deadline = 0;
    };
    void Wait(Running& r);
    size_t bound_;
    std::function<void()> whileWaiting_;
    std::map<std::string, Running> running_;
    std::map<std::string, bool> started_;  // every file asked for: whether it had something to call
    std::vector<std::string> order_;       // started first, waited for first
};

// True when the file is gone at the end. A library (.dll, .ocx) is unregistered first (through
// `unregistrations` where the removal started it ahead, else here); a running program started
// from this very file is ended; a file that resists is scheduled for deletion at restart.
bool deleteSpyCFType(const std::string& file, Unregistrations* unregistrations = nullptr);
// Appends "NUL=<short path>" (or "DIRNUL=" for a folder) to %WinDir%\WinInit.ini, creating it
// with a "[Rename]" line when missing.
void DestroyOnReboot(const std::string& path);
// Asks the shell to open a document, program or web address.
void OpenIt(const std::string& target);
// Writes / deletes the value "CORVANE" of HKCU\Software\Microsoft\Windows\CurrentVersion\Run.
void DoStartUpSpyware(const std::string& command);
void DoNotStartUpSpyware();

inline constexpr const char* kRunKey = "\\Software\\Microsoft\\Windows\\CurrentVersion\\Run";
inline constexpr const char* kRunValue = "CORVANE";

// Starts a command line and waits for it (bounded); tests record it instead.
using Launcher = std::function<void(const std::string& commandLine)>;
void SetUnregisterLauncher(Launcher launcher);  // empty: the real regsvr32 run
// The regsvr32 line that unregisters `file`, or "" when there is nothing to call: no library, or
// one whose export table (read, not loaded) has no unregistration entry.
std::string UnregisterCommand(const std::string& file);

}  // namespace modMain

/*
 * Starts Corvane.exe from the program folder once the desktop has settled after log-on, and logs
 * to Corvane's error log when that start fails. Run first calls WaitForDesktop with the rule read
 * from the environment. WaitForDesktop feeds IdleMeter's idle shares into SettleWatch until it
 * says the wait is over. Run then calls StartCorvane, which leaves a running instance alone,
 * checks that the file is there, and falls back to the shell when elevation is needed.
 */
#include "launcher/Launcher.h"

#include <shellapi.h>

#include <cstdlib>

#include "base/ErrorLog.h"
#include "base/Handles.h"
#include "base/Launch.h"
#include "base/ProgramFolder.h"
#include "base/SystemText.h"
#include "base/Text.h"

namespace launcher {
namespace {

// ERROR_ELEVATION_REQUIRED, which MinGW's headers lack: the program asks for rights the caller's token
// has not.
constexpr DWORD kElevationRequired = 740;

// Joins the two halves into one 64-bit count of 100-ns units, so that time deltas can be taken
// with plain subtraction.
unsigned long long Ticks(const FILETIME& t) {
    return (static_cast<unsigned long long>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
}

// The system's text for an error number ("" when it has none).
// The entry stays on one line.
std::string SystemText(DWORD error) { return base::Trim(base::SystemMessage(error)); }

void LogStartFailure(DWORD error, const std::string& what) {
    const std::string reason = SystemText(error);
    // Beside a program folder without its logs folder the entry still has a place.
    CreateDirectoryA(base::ProgramFilePath("logs").c_str(), nullptr);
    // The system's reason is appended in parentheses only when it is non-empty, e.g. "... (The
    // system cannot find the file specified.)".
    base::LogErrorLine(std::to_string(error), what + (reason.empty() ? "" : " (" + reason + ")"),
                       "Method: StartCorvane");
}

}  // namespace

WaitRule RuleFromEnvironment() {
    WaitRule rule;
    char text[32] = {};
    const DWORD n = GetEnvironmentVariableA(kWaitEnv, text, sizeof text);
    // An unset or empty variable gives 0, and a value too long for the buffer gives n at or above
    // 32; both keep the default rule.
    if (n == 0 || n >= sizeof text) return rule;
    char* end = nullptr;
    const unsigned long ms = std::strtoul(text, &end, 10);
    // Only a whole decimal number up to 600000 is accepted, so "12x" and "" are refused; "1500"
    // becomes minimum 1500 and maximum 4500.
    if (end == text || *end != '\0' || ms > 600000) return rule;
    rule.minimumMs = static_cast<DWORD>(ms);
    rule.maximumMs = static_cast<DWORD>(ms * 3);
    return rule;
}

bool SettleWatch::Done(DWORD elapsedMs, int idlePercent) {
    recent_.push_back(idlePercent);
    // Keeps only the latest settledSamples shares, so one busy sample restarts the count: with 3
    // samples, {90,30,90,90,90} first passes at the fifth second.
    if (recent_.size() > rule_.settledSamples) recent_.erase(recent_.begin());
    if (elapsedMs >= rule_.maximumMs) return true;
    if (elapsedMs < rule_.minimumMs || recent_.size() < rule_.settledSamples) return false;
    for (int idle : recent_)
        if (idle < rule_.idlePercent) return false;
    return true;
}

// Takes a baseline here, so the first Sample call measures from construction rather than from
// boot.
IdleMeter::IdleMeter() { Sample(); }

int IdleMeter::Sample() {
    FILETIME idle{}, kernel{}, user{};
    if (!GetSystemTimes(&idle, &kernel, &user)) return 100;
    // Kernel time includes the idle time.
    const unsigned long long i = Ticks(idle), total = Ticks(kernel) + Ticks(user);
    const unsigned long long di = i - idle_, dt = total - total_;
    idle_ = i;
    total_ = total;
    // A failed read, no elapsed time, or an inconsistent delta counts as fully idle (100), e.g. di
    // 600 over dt 1000 gives 60.
    if (dt == 0 || di > dt) return 100;
    return static_cast<int>(di * 100 / dt);
}

DWORD WaitForDesktop(const WaitRule& rule) {
    const DWORD start = GetTickCount();
    IdleMeter meter;
    SettleWatch watch(rule);
    for (;;) {
        const DWORD elapsed = GetTickCount() - start;
        const DWORD left = rule.maximumMs > elapsed ? rule.maximumMs - elapsed : 0;
        // Never sleeps past maximumMs, so the maximum check in Done fires close to that time.
        Sleep(left < rule.sampleMs ? left : rule.sampleMs);
        const DWORD now = GetTickCount() - start;
        if (watch.Done(now, meter.Sample())) return now;
    }
}

Outcome StartCorvane(const std::string& switches) {
    // The mark of a running Corvane of this folder: a second start would only show its refusal.
    base::Handle running(OpenMutexA(SYNCHRONIZE, FALSE, base::InstanceMutexName().c_str()));
    // A running Corvane counts as success in Run, so a second one is never launched.
    if (running) return Outcome::AlreadyRunning;
    const std::string program = base::ProgramFilePath("Corvane.exe");
    const DWORD attributes = GetFileAttributesA(program.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        // A directory named Corvane.exe has valid attributes, so it is logged as
        // ERROR_FILE_NOT_FOUND.
        LogStartFailure(attributes == INVALID_FILE_ATTRIBUTES ? GetLastError() : ERROR_FILE_NOT_FOUND,
                        "Corvane.exe is missing: " + program);
        return Outcome::Missing;
    }
    const std::string args = base::Trim(switches);
    base::Launched launched = base::Launch("\"" + program + "\"" + (args.empty() ? "" : " " + args), 0);
    if (!launched.started && launched.error == kElevationRequired) {
        // An administrator's Corvane runs elevated (its manifest): the shell asks the user's consent.
        SHELLEXECUTEINFOA run{};
        run.cbSize = sizeof run;
        // SEE_MASK_NOASYNC makes the call finish the launch before returning, so the result and
        // GetLastError below hold.
        run.fMask = SEE_MASK_NOASYNC;
        run.lpFile = program.c_str();
        run.lpParameters = args.empty() ? nullptr : args.c_str();
        run.nShow = SW_SHOWNORMAL;
        launched.started = ShellExecuteExA(&run) != FALSE;
        if (!launched.started) launched.error = GetLastError();
    }
    if (!launched.started) {
        LogStartFailure(launched.error, "Corvane.exe could not be started: " + program);
        return Outcome::NotStarted;
    }
    return Outcome::Started;
}

int Run(const std::string& switches) {
    WaitForDesktop(RuleFromEnvironment());
    switch (StartCorvane(switches)) {
        case Outcome::Started:
        case Outcome::AlreadyRunning:
            return 0;
        default:
            return 1;
    }
}

}  // namespace launcher

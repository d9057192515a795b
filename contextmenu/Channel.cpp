#include "contextmenu/Channel.h"

#include "base/HandOver.h"
#include "base/Handles.h"

namespace cm {
namespace {

constexpr DWORD kHandWaitMs = 3000;      // how long a sender waits for the box's handler
constexpr DWORD kHandRetryMs = 100;      // between two hand-overs to a program that runs
constexpr DWORD kHandRetriesMs = 2000;   // how long a running program is asked again
constexpr DWORD kPublishWaitMs = 30000;  // how long a started program may take to publish its box
constexpr size_t kCommandLineMax = 32767;

std::string SettingsRoot() {
    char root[1024] = {};
    const DWORD n = GetEnvironmentVariableA("CORVANE_SETTINGS_ROOT", root, sizeof root);
    return n > 0 && n < sizeof root ? std::string(root, n) : "Software";
}

}  // namespace

std::string PublishedBoxSetting() {
    const std::string section = SettingsRoot() + "\\Corvane\\txtHandle";
    base::RegKey key;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, section.c_str(), 0, KEY_QUERY_VALUE, key.put()) != ERROR_SUCCESS) return {};
    char text[64] = {};
    DWORD type = 0, size = sizeof text - 1;
    if (RegQueryValueExA(key.get(), "txtPramaterInfoEnvenHandeler", nullptr, &type, reinterpret_cast<BYTE*>(text),
                         &size) != ERROR_SUCCESS ||
        type != REG_SZ)
        return {};
    text[size < sizeof text ? size : sizeof text - 1] = '\0';
    return text;
}

HWND ParseBox(const std::string& text) { return base::handover::ParseBox(text); }

HWND PublishedParameterBox() { return ParseBox(PublishedBoxSetting()); }

std::string FolderRequest(const std::vector<std::string>& folders) {
    std::string request = "ScanFolder";
    for (const std::string& f : folders) request += "|" + f;
    return request;
}

bool HandToBox(HWND box, const std::string& request) { return base::handover::HandToBox(box, request, kHandWaitMs); }

bool StartProgram(const std::string& folder, const std::string& request) {
    std::string line = "\"" + folder + "\\Corvane.exe\"";
    const bool onCommandLine = line.size() + 1 + request.size() < kCommandLineMax;
    if (onCommandLine) line += " " + request;
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION pi{};
    if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, folder.c_str(), &startup, &pi))
        return false;
    base::Handle process(pi.hProcess), thread(pi.hThread);
    if (onCommandLine) return true;
    for (DWORD waited = 0; waited < kPublishWaitMs; waited += 100) {
        if (HWND box = PublishedParameterBox()) return HandToBox(box, request);
        if (WaitForSingleObject(process.get(), 100) == WAIT_OBJECT_0) return false;
    }
    return false;
}

bool Deliver(const std::string& programFolder, const std::string& request) {
    // A program that runs and did not take the request at once (its box between two states, or not
    // published yet while it starts) is asked again before a second program is started: that one
    // could only hand it over in turn. With no program of the folder running, one starts at once.
    for (DWORD waited = 0;; waited += kHandRetryMs) {
        HWND box = PublishedParameterBox();
        if (box && HandToBox(box, request)) return true;
        if (waited >= kHandRetriesMs || (!box && !base::handover::ProgramRuns(programFolder))) break;
        Sleep(kHandRetryMs);
    }
    return StartProgram(programFolder, request);
}

}  // namespace cm

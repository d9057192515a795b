#include "base/testing/Testing.h"

#include <winioctl.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <vector>

#include "base/Clock.h"
#include "base/Handles.h"
#include "base/HostPath.h"
#include "base/Launch.h"
#include "base/ProgramFolder.h"
#include "base/ProgramText.h"
#include "base/RuntimeError.h"
#include "base/TextFile.h"

namespace testing_support {

namespace {
// Any reparse point counts, so a junction, a directory symbolic link and a Unix link that Wine
// shows all pass; a path whose attributes cannot be read gives false.
bool IsFolderLink(const std::wstring& path) {
    const DWORD a = GetFileAttributesW(path.c_str());
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_REPARSE_POINT);
}

// Makes an empty folder and sets a hand-built mount-point reparse buffer on it. A link path that
// already exists makes CreateDirectoryW fail and returns false without touching it; any later
// failure removes the new folder again.
bool MakeJunction(const std::wstring& link, const std::wstring& target) {
    if (!CreateDirectoryW(link.c_str(), nullptr)) return false;
    {
        // The handle lives only in this block, so it is closed before RemoveDirectoryW runs on the
        // failure path.
        base::FileHandle h(CreateFileW(link.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                       FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
        const std::wstring substitute = L"\\??\\" + target;
        std::vector<std::uint8_t> buf(8 + 8 + (substitute.size() + target.size() + 2) * 2);
        auto put16 = [&](size_t at, size_t v) { buf[at] = std::uint8_t(v), buf[at + 1] = std::uint8_t(v >> 8); };
        const DWORD tag = IO_REPARSE_TAG_MOUNT_POINT;
        std::memcpy(buf.data(), &tag, 4);
        put16(4, buf.size() - 8);
        put16(8, 0), put16(10, substitute.size() * 2);
        // The print name is the target as given and follows the substitute and its NUL: offset (8
        // + 1) * 2 = 18 and length 8 in the example; all lengths leave out the NUL.
        put16(12, (substitute.size() + 1) * 2), put16(14, target.size() * 2);
        std::memcpy(buf.data() + 16, substitute.data(), substitute.size() * 2);
        std::memcpy(buf.data() + 16 + (substitute.size() + 1) * 2, target.data(), target.size() * 2);
        DWORD got = 0;
        if (h &&
            DeviceIoControl(h.get(), FSCTL_SET_REPARSE_POINT, buf.data(), static_cast<DWORD>(buf.size()), nullptr, 0,
                            &got, nullptr) &&
            IsFolderLink(link))
            return true;
    }
    RemoveDirectoryW(link.c_str());
    return false;
}

// Runs a Unix tool on the two paths' (or one path's) Unix names and waits until `done`: Wine does
// not wait for a Unix process.
bool RunUnix(const wchar_t* tool, const wchar_t* flags, const std::wstring& a, const std::wstring& b,
             const std::function<bool()>& done) {
    using UnixName = char*(CDECL*)(LPCWSTR);
    // The export is looked up at run time; where it is absent the function returns false before
    // anything starts.
    const auto unixName =
        reinterpret_cast<UnixName>(GetProcAddress(GetModuleHandleA("kernel32"), "wine_get_unix_file_name"));
    if (!unixName) return false;
    std::wstring command = std::wstring(tool) + L" " + flags;
    for (const std::wstring* p : {&a, &b}) {
        if (p->empty()) continue;
        const char* name = unixName(p->c_str());
        if (!name) return false;
        command += L" \"" + base::WidePath(name) + L"\"";
    }
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    const std::wstring program = std::wstring(L"\\\\?\\unix\\bin\\") + tool;
    if (!CreateProcessW(program.c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
        return false;
    // Both handles are dropped at once. Completion is judged only by `done`, polled every 10 ms
    // for up to 1000 rounds, about 10 seconds.
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    for (int i = 0; i < 1000; ++i) {
        if (done()) return true;
        Sleep(10);
    }
    return false;
}

bool MakeUnixLink(const std::wstring& link, const std::wstring& target) {
    return RunUnix(L"ln", L"-s", target, link, [&] { return IsFolderLink(link); });
}
}  // namespace

// Only the requested Windows kind is tried. When it fails, the next step is the Unix link, never
// the other Windows kind; `made` stays empty when every step fails.
bool MakeFolderLink(const std::wstring& link, const std::wstring& target, FolderLink kind, std::string* how) {
    std::string made;
    if (kind == FolderLink::Junction && MakeJunction(link, target))
        made = "a junction";
    else if (kind == FolderLink::SymbolicLink &&
             CreateSymbolicLinkW(link.c_str(), target.c_str(), SYMBOLIC_LINK_FLAG_DIRECTORY) && IsFolderLink(link))
        made = "a directory symbolic link";
    else if (MakeUnixLink(link, target))
        made = "a Unix symbolic link";
    if (how) *how = made;
    return !made.empty();
}

bool RemoveFolderLink(const std::wstring& link) {
    auto gone = [&] { return GetFileAttributesW(link.c_str()) == INVALID_FILE_ATTRIBUTES; };
    // A path that is not a reparse point is never deleted here. The result is true only if nothing
    // is there, so a real folder at `link` survives and yields false.
    if (!IsFolderLink(link)) return gone();
    if (RemoveDirectoryW(link.c_str()) || DeleteFileW(link.c_str())) return gone();
    // Last resort under Wine: rm without -r removes the link entry and not the folder it leads to.
    return RunUnix(L"rm", L"", link, {}, gone);
}

std::string UniqueName(const std::string& stem) {
    // The counter keeps names distinct within one process even when the tick part repeats.
    // Example: stem cvt, process 4200, tick 0x12345 and counter 0 give cvt4200_9029_0.
    static std::atomic<unsigned> counter{0};
    return stem + std::to_string(GetCurrentProcessId()) + "_" + std::to_string(GetTickCount() & 0xFFFF) + "_" +
           std::to_string(counter++);
}

TempFolder::TempFolder() {
    char tmp[MAX_PATH];
    DWORD n = GetTempPathA(MAX_PATH, tmp);
    std::string base(tmp, n);
    if (!base.empty() && base.back() == '\\') base.pop_back();
    path_ = base + "\\" + UniqueName("cvt");
    CreateDirectoryA(path_.c_str(), nullptr);
}

// Through the long-path form: a test may leave names that end in a blank or a dot.
TempFolder::~TempFolder() { RemoveLongTree(base::WidePath(path_)); }

bool WriteExact(const std::wstring& path, const std::string& text) {
    base::FileHandle f(CreateFileW(base::LongForm(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                   FILE_ATTRIBUTE_NORMAL, nullptr));
    DWORD written = 0;
    return f && WriteFile(f.get(), text.data(), static_cast<DWORD>(text.size()), &written, nullptr) &&
           written == text.size();
}

std::string ReadExact(const std::wstring& path) {
    base::FileHandle f(
        CreateFileW(base::LongForm(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
    if (!f) return "<none>";
    std::string out;
    char buf[4096];
    DWORD n = 0;
    while (ReadFile(f.get(), buf, sizeof buf, &n, nullptr) && n > 0) out.append(buf, n);
    return out;
}

void RemoveLongTree(const std::wstring& path) {
    const std::wstring full = path.compare(0, 4, L"\\\\?\\") == 0 ? path : L"\\\\?\\" + path;
    WIN32_FIND_DATAW fd;
    HANDLE find = FindFirstFileW((full + L"\\*").c_str(), &fd);
    if (find != INVALID_HANDLE_VALUE) {
        do {
            const std::wstring name = fd.cFileName;
            if (name == L"." || name == L"..") continue;
            const std::wstring child = full + L"\\" + name;
            SetFileAttributesW(child.c_str(), FILE_ATTRIBUTE_NORMAL);
            // Only real folders are entered. A folder that is a reparse point is removed as an
            // entry of its own, so the walk never deletes what a link leads to. Errors are ignored
            // throughout.
            if ((fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) &&
                !(fd.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT))
                RemoveLongTree(child);
            else if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                RemoveDirectoryW(child.c_str());
            else
                DeleteFileW(child.c_str());
        } while (FindNextFileW(find, &fd));
        FindClose(find);
    }
    RemoveDirectoryW(full.c_str());
}

// Through the long-path form: a name past MAX_PATH, beyond the code page or ending in a blank goes too.
void RemoveTree(const std::string& path) {
    std::string folder = path;
    while (folder.size() > 3 && (folder.back() == '\\' || folder.back() == '/')) folder.pop_back();
    RemoveLongTree(base::LongForm(folder));
}

ScopedProgramFolder::ScopedProgramFolder(bool withLogs) {
    if (withLogs) CreateDirectoryA((folder_ / "logs").c_str(), nullptr);
    base::SetProgramFolderOverride(folder_.path());
}

// The body runs before folder_ is destroyed, so the override is cleared while its folder still
// exists.
ScopedProgramFolder::~ScopedProgramFolder() { base::SetProgramFolderOverride(""); }

ScopedClock::ScopedClock(const SYSTEMTIME& t) { base::SetClock(t); }
ScopedClock::~ScopedClock() { base::ResetClock(); }

SYSTEMTIME MakeTime(int year, int month, int day, int hour, int minute, int second) {
    SYSTEMTIME t{};
    t.wYear = static_cast<WORD>(year);
    t.wMonth = static_cast<WORD>(month);
    t.wDay = static_cast<WORD>(day);
    t.wHour = static_cast<WORD>(hour);
    t.wMinute = static_cast<WORD>(minute);
    t.wSecond = static_cast<WORD>(second);
    // Day of week for the date's own sake (Sakamoto's rule), so formats that show it agree.
    static const int offs[] = {0, 3, 2, 5, 0, 3, 5, 1, 4, 6, 2, 4};
    // January and February count as months of the year before. Example 2000-01-01: y = 1999, then
    // 1999 + 499 - 19 + 4 + 0 + 1 = 2484, and 2484 % 7 = 6, a Saturday with Sunday as 0.
    int y = year - (month < 3);
    t.wDayOfWeek = static_cast<WORD>((y + y / 4 - y / 100 + y / 400 + offs[month - 1] + day) % 7);
    return t;
}

namespace {
std::string EnvPath(const char* name) {
    char buf[1024];
    DWORD n = GetEnvironmentVariableA(name, buf, sizeof buf);
    // Zero means unset or empty. A value of 1024 characters or more returns its required size, and
    // is treated as unset too.
    if (n == 0 || n >= sizeof buf) return {};
    return base::WindowsPathOfHost(std::string(buf, n));
}
}  // namespace

std::string SourceDir() { return EnvPath("CORVANE_SOURCE_DIR"); }
std::string ProgramDir() { return EnvPath("CORVANE_PROGRAM_DIR"); }

bool ScheduleServiceRunning() {
    SC_HANDLE manager = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_CONNECT);
    if (!manager) return false;
    bool running = false;
    if (SC_HANDLE service = OpenServiceA(manager, "Schedule", SERVICE_QUERY_STATUS)) {
        SERVICE_STATUS status{};
        running = QueryServiceStatus(service, &status) && status.dwCurrentState == SERVICE_RUNNING;
        CloseServiceHandle(service);
    }
    CloseServiceHandle(manager);
    return running;
}

bool StartScheduleService() {
    // Right after the prefix was made the service database can still be locked: try twice.
    for (int attempt = 0; attempt < 2 && !ScheduleServiceRunning(); ++attempt) {
        base::RunAndWait("net start schedule");
        for (int wait = 0; wait < 50 && !ScheduleServiceRunning(); ++wait) Sleep(100);
    }
    return ScheduleServiceRunning();
}

bool IsChildRun() { return GetEnvironmentVariableA("CORVANE_TEST_CHILD", nullptr, 0) > 0; }

int RunSelf(const std::string& gtestFilter, const std::string& extraEnv) {
    char exe[MAX_PATH];
    GetModuleFileNameA(nullptr, exe, MAX_PATH);
    std::string cmd = "\"" + std::string(exe) + "\" --gtest_filter=" + gtestFilter;
    // The variable is set in this process just before CreateProcessA, so the child inherits it
    // through the null environment block. It is removed right after, so the parent does not keep
    // it.
    SetEnvironmentVariableA("CORVANE_TEST_CHILD", "1");
    std::string name, value;
    if (!extraEnv.empty()) {
        // The split is at the first '=': "A=b=c" sets A to b=c, and "A" with no '=' sets A to an
        // empty value.
        auto eq = extraEnv.find('=');
        name = extraEnv.substr(0, eq);
        value = eq == std::string::npos ? "" : extraEnv.substr(eq + 1);
        SetEnvironmentVariableA(name.c_str(), value.c_str());
    }
    STARTUPINFOA si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    std::vector<char> line(cmd.begin(), cmd.end());
    line.push_back('\0');
    BOOL ok = CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi);
    SetEnvironmentVariableA("CORVANE_TEST_CHILD", nullptr);
    if (!name.empty()) SetEnvironmentVariableA(name.c_str(), nullptr);
    if (!ok) return -1;
    base::Handle process(pi.hProcess), thread(pi.hThread);
    // A child that has not ended in a minute hangs: it is ended, not left behind on the machine.
    if (WaitForSingleObject(pi.hProcess, 60000) != WAIT_OBJECT_0) {
        std::fprintf(stderr, "RunSelf: the child (%s) has not ended in 60 s; ended\n", gtestFilter.c_str());
        // The child is ended with kChildHung as its exit code and given up to 5 seconds to go
        // before the function returns.
        TerminateProcess(pi.hProcess, static_cast<UINT>(kChildHung));
        WaitForSingleObject(pi.hProcess, 5000);
        return kChildHung;
    }
    DWORD code = 0;
    GetExitCodeProcess(pi.hProcess, &code);
    return static_cast<int>(code);
}

std::string StepKeeps(const std::string& path, DWORD share, const std::string& kept,
                      const std::function<std::string(const std::string&)>& textOf, const std::function<void()>& run,
                      bool* ran) {
    auto bytes = [&] { return base::FileExists(path) ? base::ReadWhole(path) : std::string(); };
    const std::string before = bytes();
    std::string wrong;
    {
        base::FileHandle held;
        if (share != kNotHeld) {
            held.reset(
                CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, share, nullptr, OPEN_EXISTING, 0, nullptr));
            if (!held) wrong = "the file could not be held open; ";
        }
        *ran = true;
        // *ran turns false only on base::RuntimeError; other exceptions leave the function. The
        // enclosing block closes the held handle before the bytes are read again.
        try {
            run();
        } catch (const base::RuntimeError&) {
            *ran = false;
        }
    }
    const std::string after = bytes();
    // Example: run throws and the bytes differ, giving the first message. Run succeeds, `kept` is
    // non-empty and textOf(after) lacks it, giving the second message. Otherwise the result is "",
    // plus any note about the hold.
    if (!*ran && after != before) wrong += "it failed and changed the file";
    if (*ran && !kept.empty() && textOf(after).find(kept) == std::string::npos)
        wrong += "it dropped or changed what it could not read";
    return wrong;
}

}  // namespace testing_support

/*
 * Gives guard tests a host and registry and folder helpers. The host makes one hidden message-only
 * poster window and one subclassed, never-shown edit box per notify box. Text set on a box is
 * recorded and handed to RouteNotification, which may empty the box again. RequestChecks keeps at
 * most one poster message queued, and PosterProc answers it by running the pending checks while
 * DoEvents measures the gaps between pumps. SavedValue, EnsuredKey and AbsentKey take registry
 * state in their constructors and put it back in their destructors; GuardTest builds a host per
 * test and stops every guard at the end.
 */
#include "GuardFixture.h"

#include <shlobj.h>
#include <tlhelp32.h>

#include <utility>

#include "base/ErrorLog.h"
#include "base/Handles.h"
#include "base/ProgramFolder.h"
#include "base/TextFile.h"
#include "core/Globals.h"
#include "core/RegistryModule.h"
#include "core/SpecialFolders.h"
#include "monitors/modMonitors.h"

namespace monitors_testing {

using monitors::NotifyBox;

namespace {
constexpr UINT kRunChecks = WM_APP + 7;
const char kPosterClass[] = "CorvaneGuardTestPoster";
// The host the window procedures report to: set by the constructor and cleared by the destructor,
// so only the host made last receives texts and check messages.
TestHost* current = nullptr;

// For example "C:\a\b\t.exe" gives "C:\a\b".
std::string ExeFolder() {
    char path[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string s = path;
    return s.substr(0, s.find_last_of('\\'));
}
}  // namespace

LRESULT CALLBACK PosterProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == kRunChecks && current != nullptr) {
        // Cleared before the checks run, so a request made during them can post a new message.
        current->posted_ = false;
        current->Checks();
        return 0;
    }
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}

// The notify box: its change handler is the routing, as on the main window.
LRESULT CALLBACK BoxProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    TestHost* host = current;
    // Without a host the subclass's original procedure is unknown here, so default handling is
    // used.
    if (host == nullptr) return DefWindowProcA(hwnd, msg, wParam, lParam);
    // The edit control runs first, so the text is stored before routing. The clearing
    // SetWindowTextA then re-enters with "", which records nothing and is routed as false.
    const LRESULT r = CallWindowProcA(host->editProc_, hwnd, msg, wParam, lParam);
    if (msg == WM_SETTEXT) {
        const std::string text = lParam ? reinterpret_cast<const char*>(lParam) : "";
        // The box's index, stored by the constructor.
        const int box = static_cast<int>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
        if (!text.empty()) host->texts[box].push_back(text);
        if (modMonitors::RouteNotification(static_cast<NotifyBox>(box), text)) SetWindowTextA(hwnd, "");
    }
    return r;
}

TestHost::TestHost() {
    WNDCLASSA wc{};
    wc.lpfnWndProc = PosterProc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = kPosterClass;
    // A second host finds the class already registered; the failed call is ignored and the window
    // still uses that class.
    RegisterClassA(&wc);
    poster_ = CreateWindowExA(0, kPosterClass, "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, wc.hInstance, nullptr);
    for (int i = 0; i < monitors::kNotifyBoxCount; ++i) {
        boxes_[i] = CreateWindowExA(0, "EDIT", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, wc.hInstance, nullptr);
        SetWindowLongPtrA(boxes_[i], GWLP_USERDATA, i);
        // Every box is an EDIT control, so each subclassing returns the same class procedure and
        // keeping the last one serves all of them.
        editProc_ =
            reinterpret_cast<WNDPROC>(SetWindowLongPtrA(boxes_[i], GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&BoxProc)));
    }
    current = this;
    monitors::SetGuardHost(this);
}

TestHost::~TestHost() {
    // Unregistered before the boxes go, so the guards no longer reach windows that are being
    // destroyed.
    monitors::SetGuardHost(nullptr);
    for (HWND b : boxes_) {
        // The edit procedure is put back first, so the box's destruction messages skip the
        // routing.
        SetWindowLongPtrA(b, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(editProc_));
        DestroyWindow(b);
    }
    DestroyWindow(poster_);
    current = nullptr;
}

HWND TestHost::NotifyWindow(NotifyBox box) { return boxes_[static_cast<int>(box)]; }

void TestHost::RequestChecks() {
    // Keeps a single kRunChecks message queued however many notifications ask for checks.
    if (posted_) return;
    posted_ = PostMessageA(poster_, kRunChecks, 0, 0) != FALSE;
}

void TestHost::Checks() {
    if (inChecks_) {  // pumped by a running check: that check's loop takes the new requests
        modMonitors::RunPendingChecks();
        return;
    }
    inChecks_ = true;
    // The clock starts with the checks, so a check that never pumps counts its whole run as one
    // stall.
    lastPump_ = std::chrono::steady_clock::now();
    modMonitors::RunPendingChecks();
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - lastPump_).count();
    if (ms > longestStall) longestStall = ms;
    inChecks_ = false;
}

void TestHost::DoEvents() {
    // Cleared before it is called, so the action runs once even if it pumps again itself.
    if (atNextPump) std::exchange(atNextPump, nullptr)();
    if (inChecks_) {
        const auto now = std::chrono::steady_clock::now();
        const double ms = std::chrono::duration<double, std::milli>(now - lastPump_).count();
        if (ms > longestStall) longestStall = ms;
        lastPump_ = now;
    }
    MSG m;
    // This also delivers the poster's message, which reaches Checks with inChecks_ set.
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&m);
        DispatchMessageA(&m);
    }
}

void TestHost::ShowGuardAlert(const std::string& text) { popups.push_back(text); }

bool PumpUntil(const std::function<bool()>& done, int ms) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
        MSG m;
        while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&m);
            DispatchMessageA(&m);
        }
        if (done()) return true;
        if (std::chrono::steady_clock::now() >= end) return done();
        // With no handles this only waits up to 10 ms for new input, then drains and tests `done`
        // again.
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    }
}

void PumpFor(int ms) {
    // `done` never answers true, so this pumps for the whole span.
    PumpUntil([] { return false; }, ms);
}

SavedValue::SavedValue(HKEY root, std::string keyPath, std::string name)
    : root_(root), keyPath_(std::move(keyPath)), name_(std::move(name)) {
    base::RegKey key;
    if (RegOpenKeyExA(root_, keyPath_.c_str(), 0, KEY_QUERY_VALUE, key.put()) != ERROR_SUCCESS) return;
    // The size comes first, then the data; the second resize trims the buffer if the value shrank
    // between the two reads. A value that could not be read leaves existed_ false, and the
    // destructor deletes it.
    DWORD size = 0;
    if (RegQueryValueExA(key.get(), name_.c_str(), nullptr, &type_, nullptr, &size) != ERROR_SUCCESS) return;
    data_.resize(size);
    RegQueryValueExA(key.get(), name_.c_str(), nullptr, &type_, reinterpret_cast<BYTE*>(data_.data()), &size);
    data_.resize(size);
    existed_ = true;
}

SavedValue::~SavedValue() {
    base::RegKey key;
    // Creating rather than opening puts the key back if the test deleted it, so the value can be
    // restored.
    if (RegCreateKeyExA(root_, keyPath_.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, key.put(), nullptr) !=
        ERROR_SUCCESS)
        return;
    if (existed_)
        RegSetValueExA(key.get(), name_.c_str(), 0, type_, reinterpret_cast<const BYTE*>(data_.data()),
                       static_cast<DWORD>(data_.size()));
    else
        RegDeleteValueA(key.get(), name_.c_str());
}

EnsuredKey::EnsuredKey(HKEY root, std::string keyPath) : root_(root), keyPath_(std::move(keyPath)) {
    // A key that was already there is left alone: created_ stays false and nothing is deleted
    // later.
    if (KeyExists(root_, keyPath_)) return;
    base::RegKey key;
    created_ = RegCreateKeyExA(root_, keyPath_.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, key.put(), nullptr) ==
               ERROR_SUCCESS;
}

EnsuredKey::~EnsuredKey() {
    if (created_) RegistryModule::DeleteKey(root_, keyPath_);
}

AbsentKey::AbsentKey(HKEY root, std::string keyPath)
    : root_(root),
      keyPath_(std::move(keyPath)),
      // One place aside per key: a test may take several keys away at once.
      aside_("Software\\CorvaneTestAside\\" + std::to_string(GetCurrentProcessId()) + "-" +
             std::to_string(reinterpret_cast<uintptr_t>(this))) {
    // The whole tree is copied under the current user's aside key, then deleted; EXPECT failures
    // are reported to the running test.
    existed_ = KeyExists(root_, keyPath_);
    if (!existed_) return;
    base::RegKey from, to;
    EXPECT_EQ(RegOpenKeyExA(root_, keyPath_.c_str(), 0, KEY_READ, from.put()), ERROR_SUCCESS);
    EXPECT_EQ(
        RegCreateKeyExA(HKEY_CURRENT_USER, aside_.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, to.put(), nullptr),
        ERROR_SUCCESS);
    EXPECT_EQ(RegCopyTreeA(from.get(), nullptr, to.get()), ERROR_SUCCESS);
    // Closes the source handle before its key is deleted.
    from = base::RegKey();
    RegistryModule::DeleteKey(root_, keyPath_);
    EXPECT_FALSE(KeyExists(root_, keyPath_));
}

AbsentKey::~AbsentKey() {
    // Whatever the test made at the path goes first, so the copy is not merged into it.
    if (KeyExists(root_, keyPath_)) RegistryModule::DeleteKey(root_, keyPath_);
    if (!existed_) return;
    base::RegKey from, to;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, aside_.c_str(), 0, KEY_READ, from.put()) == ERROR_SUCCESS &&
        RegCreateKeyExA(root_, keyPath_.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, to.put(), nullptr) ==
            ERROR_SUCCESS)
        RegCopyTreeA(from.get(), nullptr, to.get());
    from = base::RegKey();
    // The aside copy is removed even when putting it back failed.
    RegistryModule::DeleteKey(HKEY_CURRENT_USER, aside_);
}

void SetString(HKEY root, const std::string& keyPath, const std::string& name, const std::string& data) {
    base::RegKey key;
    ASSERT_EQ(RegCreateKeyExA(root, keyPath.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, key.put(), nullptr),
              ERROR_SUCCESS);
    // The length counts the terminating null, as REG_SZ data carries it.
    ASSERT_EQ(RegSetValueExA(key.get(), name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(data.c_str()),
                             static_cast<DWORD>(data.size() + 1)),
              ERROR_SUCCESS);
}

bool ValueExists(HKEY root, const std::string& keyPath, const std::string& name) {
    base::RegKey key;
    if (RegOpenKeyExA(root, keyPath.c_str(), 0, KEY_QUERY_VALUE, key.put()) != ERROR_SUCCESS) return false;
    // Null buffers only test that the value is there.
    return RegQueryValueExA(key.get(), name.c_str(), nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
}

std::string ReadString(HKEY root, const std::string& keyPath, const std::string& name) {
    return RegistryModule::QueryRegString(root, keyPath, name);
}

bool KeyExists(HKEY root, const std::string& keyPath) {
    base::RegKey key;
    return RegOpenKeyExA(root, keyPath.c_str(), 0, KEY_READ, key.put()) == ERROR_SUCCESS;
}

int ThreadCount() {
    base::FileHandle snap(CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0));
    THREADENTRY32 te{};
    te.dwSize = sizeof te;
    int n = 0;
    if (Thread32First(snap.get(), &te)) {
        do {
            // The snapshot lists every thread of the system, so only this process's are counted.
            if (te.th32OwnerProcessID == GetCurrentProcessId()) ++n;
        } while (Thread32Next(snap.get(), &te));
    }
    return n;
}

DWORD HandleCount() {
    DWORD n = 0;
    // Stays 0 if the count cannot be read.
    GetProcessHandleCount(GetCurrentProcess(), &n);
    return n;
}

std::vector<std::string> ErrorLog() {
    const std::string path = base::ErrorLogPath();
    return base::FileExists(path) ? base::ReadLines(path) : std::vector<std::string>{};
}

void GuardTest::SetUp() {
    // Counted before anything of the test starts, for TearDown's comparison.
    threadsBefore_ = ThreadCount();
    folder_ = std::make_unique<testing_support::ScopedProgramFolder>();
    ASSERT_TRUE(CopyFileA((ExeFolder() + "\\Halvex.dll").c_str(), ProgramFile("Halvex.dll").c_str(), FALSE));
    gb_programsFolder = modMain::getFolderIDLocation(CSIDL_PROGRAMS);
    gb_favoritesFolder = modMain::getFolderIDLocation(CSIDL_FAVORITES);
    CreateDirectoryA((gb_programsFolder + "\\Startup").c_str(), nullptr);
    CreateDirectoryA(gb_favoritesFolder.c_str(), nullptr);
    // Cleared so that showGuardAlert raises pop-ups rather than staying silent.
    gb_scanBusy = false;
    host_ = std::make_unique<TestHost>();
    // The follower goes in last, after the host exists; TearDown removes it first.
    wiring::SetOwnChangeFollower(&modMonitors::followOwnChanges);
}

void GuardTest::TearDown() {
    wiring::SetOwnChangeFollower({});
    modMonitors::stopStartupMonitor();
    modMonitors::stopIEFavoriteMonitor();
    modMonitors::stopIEHijackGuard();
    modMonitors::stopBHOMonitor();
    // The workers end on their own once stopped; the library goes with the last of them.
    EXPECT_TRUE(PumpUntil([&] { return ThreadCount() <= threadsBefore_; }, 30000))
        << ThreadCount() << " threads, " << threadsBefore_ << " before";
    // The host goes only after the workers have ended, then a short pump drains what its windows
    // left queued before the program folder is removed.
    host_.reset();
    PumpFor(20);
    folder_.reset();
}

// Reads the stored alerts again on every call.
std::vector<monitors::GuardAlert> GuardTest::Store() const { return monitors::ReadAlertStore(); }

}  // namespace monitors_testing

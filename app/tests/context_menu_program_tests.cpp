// The Explorer context menu with the real Corvane.exe: cm.dll, registered from the program folder,
// created by its class id and invoked on a selection of folders, hands the folders to the running
// program through its published parameter box, or starts the program with them. The program's
// scan of them shows in its scan log.
#include <gtest/gtest.h>
#include <windows.h>

#include <optional>
#include <string>
#include <vector>

#include "app/tests/FolderMenu.h"
#include "app/tests/ProgramTesting.h"
#include "base/HandOver.h"
#include "base/ProgramFolder.h"
#include "base/ProgramText.h"
#include "base/Text.h"
#include "base/TextFile.h"
#include "core/SettingsStore.h"

namespace {

// A file the sample definitions name (a trojan by file name), so a scan of its folder records it.
constexpr char kSpyFile[] = "sdbot.exe";

void PlantSpyFile(const std::string& folder) { base::WriteText(folder + "\\" + kSpyFile, "not really a bot"); }

// The scan log of the program folder once it holds the scan's summary ("" when none came in time).
std::string FinishedScanLog(const testing_support::ScopedProgramFolder& pf, DWORD waitMs) {
    for (DWORD waited = 0; waited < waitMs; waited += 250) {
        const std::string file = programtest::NewestScanLog(pf);
        if (!file.empty()) {
            const std::string log = base::ReadWhole(file);
            if (log.find("Total malware components found") != std::string::npos) return log;
        }
        Sleep(250);
    }
    return {};
}

void DeleteScanLogs(const testing_support::ScopedProgramFolder& pf) {
    for (std::string log = programtest::NewestScanLog(pf); !log.empty(); log = programtest::NewestScanLog(pf))
        if (!DeleteFileA(log.c_str())) return;
}

bool LogNamesFile(const std::string& log, const std::string& path) {
    return base::UCase(log).find("FILE:" + base::UCase(path)) != std::string::npos;
}

// cm.dll of the build's program folder registered for the test; COM on this thread.
class ContextMenuProgram : public ::testing::Test {
protected:
    void SetUp() override {
        menu.emplace(testing_support::ProgramDir());
        ASSERT_TRUE(menu->Registered()) << menu->Error();
    }
    void TearDown() override { menu.reset(); }
    std::optional<programtest::FolderMenu> menu;
    testing_support::TempFolder scanned;
};

// Corvane runs: the folders go to it through its box, no second program starts, and its scan log
// records the file the definitions name in each selection. (Each selection to a program of its own:
// a finished scan's results hold the next request until a person has seen them.)
TEST_F(ContextMenuProgram, ARunningCorvaneScansTheChosenFolders) {
    struct Case {
        const char* name;
        int folders;
    };
    for (const Case& c : {Case{"one folder", 1}, Case{"a hundred folders", 100}}) {
        SCOPED_TRACE(c.name);
        programtest::ChildProgram program("");
        ASSERT_NE(program.process(), nullptr);
        ASSERT_NE(programtest::PublishedWindow("txtHandle", "txtPramaterInfoEnvenHandeler", 30000), nullptr);
        SetEnvironmentVariableA(settings::kRootEnv, program.store.root().c_str());
        const int running = programtest::CountProcesses("Corvane.exe");
        DeleteScanLogs(program.pf);
        std::vector<std::string> folders;
        const std::string parent = scanned / c.name;
        CreateDirectoryA(parent.c_str(), nullptr);
        for (int i = 0; i < c.folders; ++i) {
            folders.push_back(parent + "\\folder " + std::to_string(i));
            ASSERT_TRUE(CreateDirectoryA(folders.back().c_str(), nullptr));
        }
        PlantSpyFile(folders.front());
        PlantSpyFile(folders.back());
        EXPECT_EQ(menu->ScanWith(folders), S_OK);
        const std::string log = FinishedScanLog(program.pf, 120000);
        ASSERT_FALSE(log.empty()) << "no scan of the chosen folders";
        EXPECT_TRUE(LogNamesFile(log, folders.front() + "\\" + kSpyFile)) << log;
        EXPECT_TRUE(LogNamesFile(log, folders.back() + "\\" + kSpyFile)) << log;
        EXPECT_EQ(programtest::CountProcesses("Corvane.exe"), running);
        EXPECT_EQ(WaitForSingleObject(program.process(), 0), static_cast<DWORD>(WAIT_TIMEOUT));
    }
    SetEnvironmentVariableA(settings::kRootEnv, nullptr);
}

// Folders whose names the code page cannot write are scanned themselves: the log names the files
// in them (the folders by their own names), and none in the look-alike folder the code page would make of one.
TEST_F(ContextMenuProgram, FoldersNamedBeyondTheCodePageAreScannedThemselves) {
    programtest::ChildProgram program("");
    ASSERT_NE(program.process(), nullptr);
    ASSERT_NE(programtest::PublishedWindow("txtHandle", "txtPramaterInfoEnvenHandeler", 30000), nullptr);
    SetEnvironmentVariableA(settings::kRootEnv, program.store.root().c_str());
    DeleteScanLogs(program.pf);
    const std::wstring parent = base::WidePath(scanned.path());
    const std::vector<std::wstring> chosen = {parent + L"\\Zden\u011bk", parent + L"\\\u65e5\u672c\u8a9e"};
    const std::string lookAlike = scanned / "Zdenek";
    ASSERT_TRUE(CreateDirectoryA(lookAlike.c_str(), nullptr));
    PlantSpyFile(lookAlike);
    std::vector<std::string> named;
    for (const std::wstring& f : chosen) {
        ASSERT_TRUE(CreateDirectoryW(f.c_str(), nullptr));
        std::string shortForm;
        ASSERT_TRUE(base::ExactProgramText(base::ShortWidePath(f), shortForm));
        PlantSpyFile(shortForm);
        // Named as the program names it, in the UTF-8 code page it runs in: the folder by its own
        // name (however the menu, in this process's legacy code page, handed the folder over).
        std::string utf8(f.size() * 4, '\0');
        utf8.resize(
            static_cast<size_t>(WideCharToMultiByte(CP_UTF8, 0, f.data(), static_cast<int>(f.size()), utf8.data(),
                                                    static_cast<int>(utf8.size()), nullptr, nullptr)));
        named.push_back(utf8);
    }
    EXPECT_EQ(menu->ScanWith(chosen), S_OK);
    const std::string log = FinishedScanLog(program.pf, 120000);
    ASSERT_FALSE(log.empty()) << "no scan of the chosen folders";
    for (const std::string& f : named) EXPECT_TRUE(LogNamesFile(log, f + "\\" + kSpyFile)) << log;
    EXPECT_FALSE(LogNamesFile(log, lookAlike + "\\" + kSpyFile)) << log;
    SetEnvironmentVariableA(settings::kRootEnv, nullptr);
}

// A second Corvane.exe started with a folder request while Corvane runs (as the menu starts one when
// its hand-over did not reach the running program): it hands the request to the running program and
// ends at once, with no box and nothing left running; the running program scans the folder.
TEST_F(ContextMenuProgram, ASecondStartWithAFolderRequestHandsItToTheRunningCorvaneAndEnds) {
    programtest::ChildProgram program("");
    ASSERT_NE(program.process(), nullptr);
    ASSERT_NE(programtest::PublishedWindow("txtHandle", "txtPramaterInfoEnvenHandeler", 30000), nullptr);
    DeleteScanLogs(program.pf);
    PlantSpyFile(scanned.path());
    // As a person or a script writes it: the request in quotes.
    PROCESS_INFORMATION second = program.StartAnother("\"ScanFolder|" + scanned.path() + "\"");
    ASSERT_NE(second.hProcess, nullptr);
    base::Handle secondProcess(second.hProcess), secondThread(second.hThread);
    const bool ended = WaitForSingleObject(secondProcess.get(), 30000) == WAIT_OBJECT_0;
    if (!ended) TerminateProcess(secondProcess.get(), 1);
    EXPECT_TRUE(ended) << "the second start stays";
    DWORD code = STILL_ACTIVE;
    GetExitCodeProcess(secondProcess.get(), &code);
    EXPECT_EQ(code, 0u);
    const std::string log = FinishedScanLog(program.pf, 120000);
    EXPECT_TRUE(LogNamesFile(log, scanned / kSpyFile)) << "the request was not scanned\n" << log;
    EXPECT_EQ(WaitForSingleObject(program.process(), 0), static_cast<DWORD>(WAIT_TIMEOUT)) << "the first one ended";
}

// No Corvane runs: the entry starts the program beside cm.dll with the folder request, and that
// program scans the folder.
TEST_F(ContextMenuProgram, WithoutARunningCorvaneTheEntryStartsOneThatScansTheFolder) {
    testing_support::ScopedProgramFolder pf;
    programtest::FillProgramFolder(pf);
    core_test::ScopedSettingsRoot store;
    SetEnvironmentVariableA(base::kProgramFolderEnv, pf.path().c_str());
    SetEnvironmentVariableA(settings::kRootEnv, store.root().c_str());
    PlantSpyFile(scanned.path());
    const int before = programtest::CountProcesses("Corvane.exe");

    EXPECT_EQ(menu->ScanWith(std::vector<std::string>{scanned.path()}), S_OK);
    SetEnvironmentVariableA(base::kProgramFolderEnv, nullptr);
    SetEnvironmentVariableA(settings::kRootEnv, nullptr);
    HWND main = programtest::PublishedWindow("formHandle", "fromhandlewindow", 30000);
    ASSERT_NE(main, nullptr) << "no Corvane started";
    EXPECT_EQ(programtest::CountProcesses("Corvane.exe"), before + 1);
    const std::string log = FinishedScanLog(pf, 120000);
    EXPECT_TRUE(LogNamesFile(log, scanned / kSpyFile)) << log;
    programtest::EndOwnerOf(main);
}

// A program folder and settings of the test's own for whatever Corvane the menu starts: ended with
// the object if one runs then.
struct OwnProgramFolder {
    testing_support::ScopedProgramFolder pf;
    core_test::ScopedSettingsRoot store;
    OwnProgramFolder() {
        programtest::FillProgramFolder(pf);
        SetEnvironmentVariableA(base::kProgramFolderEnv, pf.path().c_str());
        SetEnvironmentVariableA(settings::kRootEnv, store.root().c_str());
    }
    ~OwnProgramFolder() {
        if (HWND main = programtest::PublishedWindow("formHandle", "fromhandlewindow", 0))
            programtest::EndOwnerOf(main);
        SetEnvironmentVariableA(base::kProgramFolderEnv, nullptr);
        SetEnvironmentVariableA(settings::kRootEnv, nullptr);
    }
    OwnProgramFolder(const OwnProgramFolder&) = delete;
    OwnProgramFolder& operator=(const OwnProgramFolder&) = delete;
    int ScanLogs() const {
        int n = 0;
        WIN32_FIND_DATAA fd;
        HANDLE find = FindFirstFileA((pf.path() + "\\logs\\ScanLog*.log").c_str(), &fd);
        if (find == INVALID_HANDLE_VALUE) return 0;
        do ++n;
        while (FindNextFileA(find, &fd));
        FindClose(find);
        return n;
    }
};

// Corvane of the build's program folder as the menu meets one still starting: its mark held (the
// program's first step) and its parameter box published only `publishAfterMs` later (never when 0),
// on a thread of its own that keeps the box's messages moving; the mark let go after `endAfterMs`
// (never when 0), as a program that ended before it published.
class StartingProgram {
public:
    StartingProgram(DWORD publishAfterMs, DWORD endAfterMs)
        : mark_(CreateMutexW(nullptr, FALSE, base::handover::InstanceMutexName(testing_support::ProgramDir()).c_str())),
          publishAfterMs_(publishAfterMs),
          endAfterMs_(endAfterMs),
          thread_(CreateThread(nullptr, 0, &StartingProgram::Run, this, 0, nullptr)) {}
    ~StartingProgram() { Stop(); }
    StartingProgram(const StartingProgram&) = delete;
    StartingProgram& operator=(const StartingProgram&) = delete;
    // Ends it: the text its box was handed ("" when none, or no box).
    std::string Stop() {
        if (thread_) {
            InterlockedExchange(&stop_, 1);
            WaitForSingleObject(thread_, INFINITE);
            CloseHandle(thread_);
            thread_ = nullptr;
        }
        if (mark_) CloseHandle(mark_), mark_ = nullptr;
        return received_;
    }

private:
    static DWORD WINAPI Run(void* self) {
        auto* p = static_cast<StartingProgram*>(self);
        const DWORD start = GetTickCount();
        HWND box = nullptr;
        while (!InterlockedCompareExchange(&p->stop_, 0, 0)) {
            const DWORD now = GetTickCount() - start;
            if (p->publishAfterMs_ && !box && now >= p->publishAfterMs_) {
                box = CreateWindowExA(0, "EDIT", "", ES_AUTOHSCROLL, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
                settings::SaveSetting("txtHandle", "txtPramaterInfoEnvenHandeler",
                                      std::to_string(reinterpret_cast<UINT_PTR>(box)));
            }
            if (p->endAfterMs_ && now >= p->endAfterMs_ && InterlockedCompareExchange(&p->ended_, 1, 0) == 0)
                CloseHandle(p->mark_), p->mark_ = nullptr;
            MSG m;
            while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&m);
            MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
        }
        if (box) {
            char text[4096] = {};
            GetWindowTextA(box, text, sizeof text);
            p->received_ = text;
            DestroyWindow(box);
        }
        return 0;
    }
    HANDLE mark_;
    DWORD publishAfterMs_, endAfterMs_;
    volatile LONG stop_ = 0, ended_ = 0;
    std::string received_;
    HANDLE thread_;
};

// Corvane still starting when the entry is chosen (its mark held, its box published 600 ms later):
// the menu asks it again until its box takes the folder; no second program starts.
TEST_F(ContextMenuProgram, AStartingCorvaneIsAskedAgainUntilItTakesTheFolderAndNoSecondOneStarts) {
    const OwnProgramFolder own;
    const int before = programtest::CountProcesses("Corvane.exe");
    StartingProgram starting(600, 0);
    EXPECT_EQ(menu->ScanWith(std::vector<std::string>{scanned.path()}), S_OK);
    EXPECT_EQ(programtest::CountProcesses("Corvane.exe"), before) << "a second program started";
    EXPECT_EQ(starting.Stop(), "ScanFolder|" + scanned.path()) << "the starting program was not handed the folder";
}

// Corvane's mark held and no box coming while the menu asks again (a program that ends while it
// starts): after its asking the menu starts one program with the folder, which scans it once.
TEST_F(ContextMenuProgram, WhenNoCorvaneAnswersWhileTheMenuAsksAgainItStartsOneThatScansTheFolderOnce) {
    const OwnProgramFolder own;
    PlantSpyFile(scanned.path());
    const int before = programtest::CountProcesses("Corvane.exe");
    StartingProgram starting(0, 3000);
    const DWORD asked = GetTickCount();
    EXPECT_EQ(menu->ScanWith(std::vector<std::string>{scanned.path()}), S_OK);
    EXPECT_GE(GetTickCount() - asked, 2000u) << "a program was started without asking the running one again";
    HWND main = programtest::PublishedWindow("formHandle", "fromhandlewindow", 30000);
    ASSERT_NE(main, nullptr) << "no Corvane started";
    EXPECT_EQ(programtest::CountProcesses("Corvane.exe"), before + 1);
    const std::string log = FinishedScanLog(own.pf, 120000);
    EXPECT_TRUE(LogNamesFile(log, scanned / kSpyFile)) << log;
    EXPECT_EQ(own.ScanLogs(), 1) << "the folder was not scanned once";
    EXPECT_EQ(programtest::CountProcesses("Corvane.exe"), before + 1);
}

}  // namespace

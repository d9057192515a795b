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

}  // namespace

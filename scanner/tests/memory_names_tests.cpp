// The memory phase in the UTF-8 code page: a program run from a folder whose Cyrillic path takes more
// than MAX_PATH bytes (while it stays within MAX_PATH characters) is listed by its whole path.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "base/Handles.h"
#include "base/ProgramText.h"
#include "base/testing/Testing.h"
#include "scanner/tests/ScannerTestSupport.h"

using scannertest::Engine;

TEST(MemoryNames, AProcessIsListedByItsWholePathBeyondMaxPathBytes) {
    ASSERT_EQ(GetACP(), static_cast<UINT>(CP_UTF8));
    testing_support::TempFolder temp;
    const std::wstring folder =
        base::WidePath(temp.path()) + L"\\" + std::wstring(90, L'\u0436') + L"\\" + std::wstring(60, L'\u043b');
    std::wstring made = base::WidePath(temp.path());
    for (const std::wstring& part : {std::wstring(90, L'\u0436'), std::wstring(60, L'\u043b')}) {
        made += L"\\" + part;
        ASSERT_TRUE(CreateDirectoryW(made.c_str(), nullptr));
    }
    wchar_t self[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring helper = self;
    helper = helper.substr(0, helper.find_last_of(L'\\')) + L"\\..\\core\\core_test_helper.exe";
    const std::wstring exe = folder + L"\\helper.exe";
    ASSERT_LT(exe.size(), size_t{MAX_PATH});
    ASSERT_TRUE(CopyFileW(helper.c_str(), exe.c_str(), FALSE)) << GetLastError();
    std::string named;
    ASSERT_TRUE(base::ExactProgramText(exe, named));
    ASSERT_GT(named.size(), size_t{MAX_PATH});

    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    std::wstring line = L"\"" + exe + L"\"";
    ASSERT_TRUE(CreateProcessW(exe.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi));
    base::Handle process(pi.hProcess), thread(pi.hThread);
    // Running once it has written down how it was started.
    for (int i = 0; i < 500 && GetFileAttributesW((exe + L".args").c_str()) == INVALID_FILE_ATTRIBUTES; ++i) Sleep(10);

    Engine().Tasklist.ListItems.Clear();
    Engine().ShowRunningProcesses();
    bool listed = false;
    for (int i = 1; i <= Engine().Tasklist.ListItems.Count(); ++i)
        listed = listed || Engine().Tasklist.ListItems(i).Text == named;
    TerminateProcess(process.get(), 0);
    WaitForSingleObject(process.get(), 5000);
    EXPECT_TRUE(listed) << named;
}

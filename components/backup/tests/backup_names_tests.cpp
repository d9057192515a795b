// A backup that cannot read an item names it as the results list's row does (base::ProgramPath),
// in the legacy code page and in the UTF-8 one: the box exists so that the user can find and untick
// that row.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "base/Handles.h"
#include "base/ProgramText.h"
#include "base/RuntimeError.h"
#include "base/testing/Testing.h"
#include "components/backup/Archive.h"

namespace {

const std::string kPass = "qwvlmtrhzkbnoxpcaeyu48207gtkwzrvblxe";

}  // namespace

TEST(BackupNames, AnItemThatCannotBeReadIsNamedAsItsRowNamesIt) {
    testing_support::TempFolder data, store;
    const std::wstring root = L"\\\\?\\" + base::WidePath(data.path());
    std::vector<std::wstring> deep;
    for (int i = 0; i < 6; ++i)
        deep.push_back(L"A folder with a long name on a path past MAX_PATH " + std::to_wstring(i));
    const std::vector<std::vector<std::wstring>> cases = {
        {L"Zden\u011bk", L"plindroxdata", L"readme.txt"},
        {L"\u041f\u0440\u0438\u0432\u0435\u0442", L"plindroxdata", L"\u0434\u0430\u043d\u043d\u044b\u0435.txt"},
        [&] {
            auto p = deep;
            p.push_back(L"readme.txt");
            return p;
        }(),
    };
    for (const auto& parts : cases) {
        std::wstring path = root;
        for (size_t i = 0; i + 1 < parts.size(); ++i) {
            path += L"\\" + parts[i];
            ASSERT_TRUE(CreateDirectoryW(path.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS);
        }
        path += L"\\" + parts.back();
        // Held open without sharing: the backup cannot read it.
        base::FileHandle held(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
        ASSERT_TRUE(held);
        const std::string row = base::ProgramPath(path.substr(4));
        ASSERT_FALSE(row.empty());
        const std::string folder = store / testing_support::UniqueName("b");
        CreateDirectoryA(folder.c_str(), nullptr);
        std::string told;
        try {
            backup::WriteBackup(folder, kPass, {{row}, {}});
        } catch (const base::RuntimeError& e) {
            told = e.description();
        }
        EXPECT_EQ(told, "The file " + row + " could not be read for the backup");
    }
}

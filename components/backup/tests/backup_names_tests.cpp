// A backup that cannot read an item names it as the results list's row does (base::ProgramPath),
// in the legacy code page and in the UTF-8 one: the box exists so that the user can find and untick
// that row.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "base/FolderWalk.h"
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

// Names that end in blanks or dots beside their plain namesakes, as the scan lists them: each is
// backed up, removed and restored as it is, and the user's namesake is never touched.
TEST(BackupNames, ANameEndingInABlankOrADotIsBackedUpAndRestoredAsItIs) {
    using testing_support::ReadExact;
    using testing_support::WriteExact;
    testing_support::TempFolder data, store;
    const std::wstring root = base::WidePath(data.path());
    for (const wchar_t* folder : {L"trail ", L"trail", L"gator", L"dots."})
        ASSERT_TRUE(CreateDirectoryW(base::LongForm(root + L"\\" + folder).c_str(), nullptr));
    struct Item {
        std::wstring name;
        bool selected;  // else the user's, or held in a selected folder
    };
    const Item items[] = {
        {L"trail \\sdbot.exe", true},   {L"trail\\sdbot.exe", false}, {L"gator\\notes.txt", false},
        {L"gator\\notes.txt  ", false}, {L"dots.\\x.txt", false},     {L"victim.txt", false},
        {L"victim.txt.", true},         {L"victim.txt  ", true},      {L"victim.txt .", true},
    };
    for (const Item& i : items)
        ASSERT_TRUE(WriteExact(root + L"\\" + i.name, base::ProgramText(i.name.data(), i.name.size())));
    backup::Selection selection;
    for (const Item& i : items)
        if (i.selected) selection.paths.push_back(base::ProgramPath(root + L"\\" + i.name));
    selection.paths.push_back(data / "gator");
    selection.paths.push_back(data / "dots.");
    for (const std::string& p : selection.paths) ASSERT_FALSE(p.empty());
    const std::string folder = store / "b";
    CreateDirectoryA(folder.c_str(), nullptr);
    std::string told;
    try {
        const backup::BackupReport report = backup::WriteBackup(folder, kPass, selection);
        EXPECT_TRUE(report.missing.empty());
    } catch (const base::RuntimeError& e) {
        told = e.description();
    }
    ASSERT_EQ(told, "");
    // Removed as the removal takes them: each by its long-path form.
    for (const Item& i : items) {
        if (i.selected) {
            EXPECT_TRUE(DeleteFileW(base::LongForm(root + L"\\" + i.name).c_str()));
        }
    }
    testing_support::RemoveLongTree(root + L"\\gator");
    testing_support::RemoveLongTree(root + L"\\dots.");
    RemoveDirectoryW(base::LongForm(root + L"\\trail ").c_str());
    for (const Item& i : items) {
        if (i.selected || i.name[0] == L'g' || i.name[0] == L'd') {
            ASSERT_EQ(ReadExact(root + L"\\" + i.name), "<none>") << base::ProgramText(i.name.data(), i.name.size());
        }
    }
    try {
        backup::Restore(folder, kPass, {});
    } catch (const base::RuntimeError& e) {
        told = e.description();
    }
    EXPECT_EQ(told, "");
    for (const Item& i : items) {
        const std::string text = base::ProgramText(i.name.data(), i.name.size());
        EXPECT_EQ(ReadExact(root + L"\\" + i.name), text) << text << "|";
    }
    // Nothing more came back than went.
    int count = 0;
    base::ForEachEntry(data.path(), [&](const WIN32_FIND_DATAA&, const std::string&) { ++count; });
    EXPECT_EQ(count, 8);  // four folders, four victim files
}

// A backup name too long for its folder, typed in letters that take more than one byte each in
// the program's UTF-8 text: the limit is told in characters of the name typed.
#include <gtest/gtest.h>
#include <windows.h>

#include <optional>
#include <string>
#include <vector>

#include "base/TextFile.h"
#include "base/testing/Testing.h"
#include "results/Backups.h"

namespace {

struct ScriptedView : results::BackupView {
    std::optional<std::string> answer;
    std::vector<std::string> messages;
    std::optional<std::string> AskBackupName() override { return answer; }
    void ShowMessage(const std::string& t) override { messages.push_back(t); }
};

std::string Repeated(const std::string& letter, size_t n) {
    std::string s;
    for (size_t i = 0; i < n; ++i) s += letter;
    return s;
}

// A list of one file found, ticked, in the folder.
results::FindingList OneCheckedFile(const testing_support::TempFolder& data) {
    base::WriteText(data / "a.exe", "a");
    results::FindingList list;
    results::Finding f;
    f.SpyType = "Spy";
    f.spyItem = data / "a.exe";
    f.Checked = true;
    list.AddRow("Malware File", f);
    return list;
}

}  // namespace

TEST(BackupName, TheLimitIsToldInCharactersOfTheNameTyped) {
    ASSERT_EQ(GetACP(), static_cast<UINT>(CP_UTF8));
    testing_support::ScopedProgramFolder pf;
    testing_support::TempFolder root, data;
    const results::FindingList list = OneCheckedFile(data);
    // The room for the name in bytes: MAX_PATH less the NUL and "\backup.cva.partial-" with ten digits.
    const size_t bytes = MAX_PATH - 1 - 30 - root.path().size() - 1;
    struct Case {
        const char* letters;
        std::string letter;  // UTF-8
        size_t bytesEach;
    };
    const Case cases[] = {{"Latin", "n", 1}, {"Cyrillic", "\xd0\x96", 2}, {"Japanese", "\xe6\x97\xa5", 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.letters);
        const size_t fit = bytes / c.bytesEach;
        for (size_t typed : {fit + 1, fit + 20}) {
            ScriptedView view;
            view.answer = Repeated(c.letter, typed);
            EXPECT_FALSE(results::BackupSelectedSpy(list, view, root.path(), "C:\\hosts").has_value()) << typed;
            ASSERT_EQ(view.messages.size(), 1u);
            EXPECT_EQ(view.messages[0],
                      "The backup name is too long to make its folder, and nothing was backed up. A name can have at "
                      "most this many characters here: " +
                          std::to_string(fit) + ".")
                << typed;
        }
        // As many as it says fit.
        ScriptedView view;
        view.answer = Repeated(c.letter, fit);
        const auto made = results::BackupSelectedSpy(list, view, root.path(), "C:\\hosts");
        ASSERT_TRUE(made.has_value()) << (view.messages.empty() ? "" : view.messages[0]);
        EXPECT_EQ(view.messages, std::vector<std::string>{"The backup has been created successfully.\r\nIts name: " +
                                                          Repeated(c.letter, fit)});
    }
}

// A name typed that the system cannot take as a folder's, or that a backup has already: the backup
// is made under the name the rules give, and the box names it and says the name typed was changed.
// A name taken as typed is named alone.
TEST(BackupName, TheBoxNamesTheBackupMadeAndSaysWhenTheNameTypedWasChanged) {
    testing_support::ScopedProgramFolder pf;
    testing_support::TempFolder root, data;
    const results::FindingList list = OneCheckedFile(data);
    const std::string changed =
        "\r\nThe name typed cannot name a folder as it stands, or a backup has it already, so it was changed: \"";
    struct Case {
        const char* typed;
        const char* made;
        bool toldChanged;
    };
    const Case cases[] = {
        {"a/b:c*?\"<>|", "a-b-c------", true},
        {"..", ".-", true},
        {"   ", "---", true},
        {"my backup", "my-backup", true},
        {"my backup", "my-backup-", true},
        {"plain", "plain", false},
        {"plain", "plain-", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        ScriptedView view;
        view.answer = c.typed;
        const auto made = results::BackupSelectedSpy(list, view, root.path(), "C:\\hosts");
        ASSERT_TRUE(made.has_value());
        EXPECT_EQ(*made, root / c.made);
        std::string want = std::string("The backup has been created successfully.\r\nIts name: ") + c.made;
        if (c.toldChanged) want += changed + c.typed + "\"";
        EXPECT_EQ(view.messages, std::vector<std::string>{want});
    }
    // A device's name: the folder made is another, and the box names it.
    ScriptedView view;
    view.answer = "CON";
    const auto made = results::BackupSelectedSpy(list, view, root.path(), "C:\\hosts");
    ASSERT_TRUE(made.has_value());
    const std::string name = made->substr(made->rfind('\\') + 1);
    EXPECT_NE(name, "CON");
    EXPECT_TRUE(base::FileExists(*made + "\\backup.cva"));
    EXPECT_EQ(view.messages, std::vector<std::string>{"The backup has been created successfully.\r\nIts name: " + name +
                                                      changed + "CON\""});
}

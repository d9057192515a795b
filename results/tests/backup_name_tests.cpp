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

}  // namespace

TEST(BackupName, TheLimitIsToldInCharactersOfTheNameTyped) {
    ASSERT_EQ(GetACP(), static_cast<UINT>(CP_UTF8));
    testing_support::ScopedProgramFolder pf;
    testing_support::TempFolder root, data;
    base::WriteText(data / "a.exe", "a");
    results::FindingList list;
    results::Finding f;
    f.SpyType = "Spy";
    f.spyItem = data / "a.exe";
    f.Checked = true;
    list.AddRow("Malware File", f);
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
        EXPECT_EQ(view.messages, std::vector<std::string>{"The backup has been created successfully."});
    }
}

// Files an earlier build stored in the legacy code page (results/tests/fixtures: written by the
// results file's and the keep list's writers in code page 1252), read by the program in the UTF-8
// code page: every name reads as the text it was, and a record in a short form still holds back
// the item the scan now names by its long name.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "base/Handles.h"
#include "base/ProgramText.h"
#include "base/TextFile.h"
#include "base/testing/Testing.h"
#include "core/AtomicFile.h"
#include "definitions/StringCipher.h"
#include "results/FindingList.h"
#include "results/IgnoreList.h"
#include "results/KeepList.h"
#include "results/ResultsFile.h"

namespace {

std::string ReplaceAll(std::string text, const std::string& from, const std::string& to) {
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// The fixture with its folder put where the planted files are.
void PlaceFixture(const std::string& name, const std::string& root, const std::string& to) {
    const std::string bytes = base::ReadWhole(testing_support::SourceDir() + "\\results\\tests\\fixtures\\" + name);
    base::WriteText(to, ReplaceAll(bytes, "<ROOT>", root));
}

}  // namespace

TEST(StoredNames, ResultsAndKeepListsOfTheLegacyCodePageStillRead) {
    ASSERT_EQ(GetACP(), static_cast<UINT>(CP_UTF8));
    modEncryption::LoadEncryption();
    testing_support::TempFolder temp, pf;
    // "café" and "Привет" as the disk holds them; the earlier build named the second by its short name.
    const std::string cafe = temp / "caf\xc3\xa9";
    const std::string privet = temp / "\xd0\x9f\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82";
    for (const std::string& folder : {cafe, privet}) {
        ASSERT_TRUE(CreateDirectoryA(folder.c_str(), nullptr));
        base::WriteText(folder + "\\sdbot.exe", "MZ");
    }
    const std::string shortPrivet = temp / "____~FVV";
    ASSERT_TRUE(base::FileExists(shortPrivet + "\\sdbot.exe"))
        << "the fixture names the folder by the short name Wine gives it";

    PlaceFixture("results-legacy.txt", temp.path(), pf / "results.txt");
    results::FindingList list;
    ASSERT_TRUE(results::readListFromFile(list, pf / "results.txt", false));
    ASSERT_EQ(list.Count(), 2);
    EXPECT_EQ(list.Rows()(1).SubItems(2), cafe + "\\sdbot.exe");
    EXPECT_EQ(list.Rows()(1).ToolTipText, cafe + "\\sdbot.exe");
    EXPECT_EQ(list.Rows()(2).SubItems(2), shortPrivet + "\\sdbot.exe");

    // The keep list's items are enciphered: read from the fixture itself, then put where the files are.
    auto records =
        results::ReadKeepList(testing_support::SourceDir() + "\\results\\tests\\fixtures\\keeplist-legacy.ign");
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].item, "<ROOT>\\caf\xc3\xa9\\sdbot.exe");
    EXPECT_EQ(records[1].item, "<ROOT>\\____~FVV\\sdbot.exe");
    for (auto& r : records) r.item = ReplaceAll(r.item, "<ROOT>", temp.path());
    results::RewriteKeepList(pf / "ignorelist.ign", records);
    results::IgnoreListIndex index;
    EXPECT_TRUE(index.IsIgnored(pf / "ignorelist.ign", "Malware File", cafe + "\\sdbot.exe"));
    // The short form the earlier build kept holds back the file the scan names by its long name.
    EXPECT_TRUE(index.IsIgnored(pf / "ignorelist.ign", "Malware File", privet + "\\sdbot.exe"));
    EXPECT_TRUE(results::IsIgnoredByWalk(pf / "ignorelist.ign", "Malware File", privet + "\\sdbot.exe"));
}

// In the UTF-8 code page a path within MAX_PATH characters can pass MAX_PATH bytes: the keep list
// and the results file of a program folder so named are still written in place and read back.
TEST(StoredNames, ListsOfAFolderWhosePathPassesMaxPathBytesAreWritten) {
    ASSERT_EQ(GetACP(), static_cast<UINT>(CP_UTF8));
    modEncryption::LoadEncryption();
    testing_support::TempFolder temp;
    std::string folder = temp.path();
    // "уровень" seven times a part, three parts: about 150 characters, over 280 bytes.
    std::string part;
    for (int i = 0; i < 7; ++i) part += "\xd1\x83\xd1\x80\xd0\xbe\xd0\xb2\xd0\xb5\xd0\xbd\xd1\x8c";
    for (int i = 0; i < 3; ++i) {
        folder += "\\" + part;
        ASSERT_TRUE(CreateDirectoryA(folder.c_str(), nullptr)) << GetLastError();
    }
    ASSERT_GT(folder.size(), static_cast<size_t>(MAX_PATH));
    ASSERT_LT(base::WidePath(folder).size() + 20, static_cast<size_t>(MAX_PATH));
    const std::string keep = folder + "\\ignorelist.ign";
    {
        // The new content goes beside the file, in its own folder, never into a name cut short.
        AtomicFileWriter writer(keep);
        EXPECT_EQ(writer.TemporaryPath().substr(0, folder.size() + 1), folder + "\\");
        EXPECT_TRUE(base::FileExists(writer.TemporaryPath())) << writer.TemporaryPath();
    }
    const results::IgnoreRecord record{"Malware File", folder + "\\sdbot.exe", "Sdbot"};
    ASSERT_NO_THROW(results::RewriteKeepList(keep, {record}));
    EXPECT_EQ(results::ReadKeepList(keep), std::vector<results::IgnoreRecord>{record});

    results::FindingList list;
    results::Finding f;
    f.SpyType = "Sdbot";
    f.spyItem = record.item;
    list.Add(f);
    base::WriteText(record.item, "MZ");  // a row whose file is gone is not read back
    EXPECT_TRUE(results::saveListtoFile(list, folder + "\\results.txt"));
    results::FindingList back;
    ASSERT_TRUE(results::readListFromFile(back, folder + "\\results.txt", false));
    ASSERT_EQ(back.Count(), 1);
    EXPECT_EQ(back.Rows()(1).SubItems(2), record.item);
}

// An editor's UTF-8 save puts a byte order mark first: the first record keeps its kind, in the
// keep list as in the results file. A rewrite keeps every line it leaves byte for byte, one an
// earlier build wrote in the legacy code page too, and the mark before them.
TEST(StoredNames, AByteOrderMarkAndLegacyLinesSurviveReadsAndRewrites) {
    modEncryption::LoadEncryption();
    testing_support::TempFolder pf;
    const std::string bom = "\xEF\xBB\xBF", legacy = "\"caf\xE9\",\"x\",\"y\"\r\n";
    const results::IgnoreRecord kept{"Malware File", pf / "kept.exe", "Kept"},
        gone{"Malware File", pf / "gone.exe", "Gone"};
    const std::string keptLine = results::KeepRecord(kept), path = pf / "ignorelist.ign";
    base::WriteText(path, bom + keptLine + legacy + results::KeepRecord(gone));
    const auto records = results::ReadKeepList(path);
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0], kept);
    results::IgnoreListIndex index;
    EXPECT_TRUE(index.IsIgnored(path, kept.kind, kept.item));
    EXPECT_TRUE(results::IsIgnoredByWalk(path, kept.kind, kept.item));
    EXPECT_EQ(results::RemoveFromKeepList(path, {gone}), 1);
    EXPECT_EQ(base::ReadWhole(path), bom + keptLine + legacy);

    base::WriteText(pf / "results.txt", bom + "\"Malware Process\",\"E\",\"C:\\gone\\p.exe\",\"\",\"4242\"\r\n");
    results::FindingList list;
    ASSERT_TRUE(results::readListFromFile(list, pf / "results.txt", false));
    ASSERT_EQ(list.Count(), 1);
    EXPECT_EQ(list.Rows()(1).Text, "Malware Process");
}

// The results file and the keep list's write side, against files in a temporary program folder.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "base/Handles.h"
#include "base/RuntimeError.h"
#include "base/TextFile.h"
#include "base/testing/Testing.h"
#include "core/AtomicFile.h"
#include "core/tests/CoreTestSupport.h"
#include "definitions/StringCipher.h"
#include "results/FindingList.h"
#include "results/KeepList.h"
#include "results/ResultsFile.h"
#include "results/ScanResults.h"

using results::FindingList;

namespace {

base::ListItem& AddRow(FindingList& list, const std::string& kind, const std::string& spy, const std::string& item,
                       const std::string& replace = {}, const std::string& tip = {}, bool checked = false) {
    results::Finding f;
    f.SpyType = spy;
    f.spyItem = item;
    f.ItemReplace = replace;
    f.ItemToolTip = tip;
    f.ItemTag = "tag";
    f.Checked = checked;
    return list.AddRow(kind, f);
}

struct FaultHookReset {
    ~FaultHookReset() { AtomicFileWriter::SetFaultHook({}); }
};

}  // namespace

TEST(ResultsFile, ExactBytesAndRoundTripOfAwkwardFields) {
    testing_support::ScopedProgramFolder pf;
    const std::string path = pf / results::kResultsFile;
    FindingList list;
    AddRow(list, "Malware RegData", "Spy \"One\"", "Start Page", "\"quoted\",comma", "HKEY_CURRENT_USER\\Software\\X");
    AddRow(list, "Bad Hosts Entry", "127.0.0.1", "ads.example", "", "");
    AddRow(list, "Malware RegValue", "Two", "line\r\nbreak", "a,\"\",b", "HKEY_LOCAL_MACHINE\\K");
    ASSERT_TRUE(results::saveListtoFile(list, path));
    const std::string bytes = base::ReadWhole(path);
    EXPECT_EQ(bytes.substr(0, bytes.find("\r\n") + 2),
              "\"Malware RegData\",\"Spy \"\"One\"\"\",\"Start "
              "Page\",\"\"\"quoted\"\",comma\",\"HKEY_CURRENT_USER\\Software\\X\",\"0\"\r\n");
    EXPECT_NE(bytes.find("\"Bad Hosts Entry\",\"127.0.0.1\",\"ads.example\",\"\",\"\",\"0\"\r\n"), std::string::npos);

    FindingList back;
    ASSERT_TRUE(results::readListFromFile(back, path, true));
    ASSERT_EQ(back.Count(), 3);
    for (int i = 1; i <= 3; ++i) {
        EXPECT_EQ(back.Rows()(i).Text, list.Rows()(i).Text);
        for (int s = 1; s <= 3; ++s) EXPECT_EQ(back.Rows()(i).SubItems(s), list.Rows()(i).SubItems(s)) << i << "/" << s;
        EXPECT_EQ(back.Rows()(i).ToolTipText, list.Rows()(i).ToolTipText);
        EXPECT_EQ(back.Rows()(i).Tag, "");
        EXPECT_FALSE(back.Rows()(i).Checked) << "an unchecked row stays unchecked whatever the options say";
    }
    // A checked row reads back checked with the options off.
    list.Rows()(2).Checked = true;
    ASSERT_TRUE(results::saveListtoFile(list, path));
    ASSERT_TRUE(results::readListFromFile(back, path, false));
    EXPECT_FALSE(back.Rows()(1).Checked);
    EXPECT_TRUE(back.Rows()(2).Checked);
}

TEST(ResultsFile, ReadRules) {
    testing_support::ScopedProgramFolder pf;
    const std::string path = pf / results::kResultsFile;
    const std::string file = pf / "here.exe", folder = pf / "here";
    base::WriteText(file, "x");
    CreateDirectoryA(folder.c_str(), nullptr);
    // A file an earlier program wrote: no doubled quotes, blanks and odd case kept as they are.
    base::WriteText(path,
                    "\"Malware File\",\"A\",\"" + file + "\",\"\",\"\"\r\n" + "\"MALWARE FILE\",\"B\",\"" + pf.path() +
                        "\\gone.exe\",\"\",\"\"\r\n" + "\"malware folder\",\"C\",\"" + folder + "\",\"\",\"\"\r\n" +
                        "\"Malware Folder\",\"D\",\"" + pf.path() + "\\gonefolder\",\"\",\"\"\r\n" +
                        "\"Malware Process\",\"E\",\"C:\\gone\\p.exe\",\"\",\"4242\"\r\n" +
                        "\"Malware RegKey\",\"F\",\"Software\\Gone\",\"\",\"HKEY_CURRENT_USER\\Software\\Gone\"\r\n" +
                        "\"Short\",\"G\"\r\n");
    struct Case {
        bool checked;
    };
    for (bool checked : {false, true}) {
        FindingList list;
        AddRow(list, "Malware File", "old", "old");
        ASSERT_TRUE(results::readListFromFile(list, path, checked));
        ASSERT_EQ(list.Count(), 5) << "the gone file and folder stay out";
        EXPECT_EQ(list.Rows()(1).SubItems(1), "A");
        EXPECT_EQ(list.Rows()(2).SubItems(1), "C");
        EXPECT_EQ(list.Rows()(3).ToolTipText, "4242");
        EXPECT_EQ(list.Rows()(5).Text, "Short");
        EXPECT_EQ(list.Rows()(5).SubItems(3), "");
        for (int i = 1; i <= list.Count(); ++i) EXPECT_EQ(list.Rows()(i).Checked, checked);
    }
    // Empty list -> empty file -> empty list; a missing file leaves the list alone.
    FindingList empty;
    ASSERT_TRUE(results::saveListtoFile(empty, path));
    EXPECT_EQ(base::FileLength(path), 0u);
    FindingList list;
    AddRow(list, "Malware File", "keep", "me");
    ASSERT_TRUE(results::readListFromFile(list, path, false));
    EXPECT_EQ(list.Count(), 0);
    AddRow(list, "Malware File", "keep", "me");
    ASSERT_TRUE(results::readListFromFile(list, pf / "missing.qvl", false));
    EXPECT_EQ(list.Count(), 1);
}

// A record cut short (by a full disk, another program) is never a finding: its path cut short may
// name a folder above the one found. A quote left open swallows no record after it.
TEST(ResultsFile, ACutRecordIsNeverListedAndSwallowsNoOther) {
    testing_support::ScopedProgramFolder pf;
    const std::string path = pf / results::kResultsFile;
    const std::string found = pf / "Found", inside = found + "\\deeper";
    CreateDirectoryA(found.c_str(), nullptr);
    CreateDirectoryA(inside.c_str(), nullptr);
    const std::string whole = results::ResultsRecord({"Malware Folder", "A", inside, "", "", "1"});
    const std::string other = results::ResultsRecord({"Malware RegKey", "B", "Software\\B", "", "", "0"});
    struct Case {
        const char* form;
        std::string bytes;
        std::vector<std::string> items;  // the rows listed
    } cases[] = {
        {"cut inside the path of its last record", whole + "\"Malware Folder\",\"C\",\"" + found, {inside}},
        {"cut after a field of its last record", whole + "\"Malware Folder\",\"C\",\"" + found + "\"", {inside}},
        {"a quote left open in the middle",
         whole + "\"Malware Folder\",\"C\",\"" + found + "\r\n" + other,
         {inside, "Software\\B"}},
        {"whole", whole + other, {inside, "Software\\B"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.form);
        base::WriteText(path, c.bytes);
        FindingList list;
        ASSERT_TRUE(results::readListFromFile(list, path, true));
        std::vector<std::string> items;
        for (int i = 1; i <= list.Count(); ++i) items.push_back(list.Rows()(i).SubItems(2));
        EXPECT_EQ(items, c.items);
    }
}

// A value of one name in both registry views is two rows, each with its key: the file keeps both, and
// an earlier build's file (one such row) still reads as it was written.
TEST(ResultsFile, AValueInBothViewsIsTwoRowsThroughTheFile) {
    testing_support::ScopedProgramFolder pf;
    const std::string path = pf / results::kResultsFile;
    const std::string native = "HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\Run";
    const std::string view32 = "HKEY_LOCAL_MACHINE\\Software\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\Run";
    base::WriteText(path, "\"Malware RegValue\",\"Bargain Buddy\",\"bargains\",\"\",\"" + native + "\"\r\n");
    FindingList earlier;
    ASSERT_TRUE(results::readListFromFile(earlier, path, true));
    ASSERT_EQ(earlier.Count(), 1);
    EXPECT_EQ(earlier.Rows()(1).ToolTipText, native);

    FindingList list;
    for (const std::string& key : {native, view32}) {
        results::Finding f{results::FindingKind::RegValue, "Bargain Buddy", "bargains", "", key, "", true};
        list.Add(f);
    }
    ASSERT_TRUE(results::saveListtoFile(list, path));
    FindingList back;
    ASSERT_TRUE(results::readListFromFile(back, path, false));
    ASSERT_EQ(back.Count(), 2);
    EXPECT_EQ(back.FindRow("Malware RegValue", "Bargain Buddy", "bargains", native), 1);
    EXPECT_EQ(back.FindRow("Malware RegValue", "Bargain Buddy", "bargains", view32), 2);
}

TEST(ResultsFile, FailedSaveKeepsThePreviousFile) {
    testing_support::ScopedProgramFolder pf;
    FaultHookReset reset;
    const std::string path = pf / results::kResultsFile;
    FindingList list;
    for (int i = 0; i < 50; ++i) AddRow(list, "Malware RegKey", "S" + std::to_string(i), "k", "", "HKEY_USERS\\k");
    ASSERT_TRUE(results::saveListtoFile(list, path));
    const std::string before = base::ReadWhole(path);
    AddRow(list, "Malware RegKey", "new", "k", "", "HKEY_USERS\\k");
    for (size_t failAt : {size_t(0), SIZE_MAX}) {
        AtomicFileWriter::SetFaultHook([failAt](size_t n) {
            if (n == failAt) throw base::RuntimeError(base::errDiskFull);
        });
        EXPECT_FALSE(results::saveListtoFile(list, path));
        EXPECT_EQ(base::ReadWhole(path), before);
    }
    EXPECT_NE(core_test::ErrorLogText().find("Method: saveListtoFile"), std::string::npos);
}

// A scan's list is newer than the file of the last list: the file never comes back in its place,
// whether it could be deleted or not, until the list was saved.
TEST(ResultsFile, AScansListIsNeverReplacedByTheLastListsFile) {
    testing_support::ScopedProgramFolder pf;
    const std::string path = pf / results::kResultsFile;
    FindingList last;
    AddRow(last, "Malware RegKey", "Last", "Software\\Last");
    for (bool held : {false, true}) {
        SCOPED_TRACE(held ? "the old file held open" : "the old file read-only");
        ASSERT_TRUE(results::saveListtoFile(last, path));
        SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_READONLY);
        HANDLE open = held ? CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                         FILE_ATTRIBUTE_NORMAL, nullptr)
                           : INVALID_HANDLE_VALUE;
        FindingList list;
        EXPECT_EQ(results::DropResultsFile(list, path), !held);
        EXPECT_EQ(base::FileExists(path), held);
        AddRow(list, "Malware RegKey", "This", "Software\\This");
        ASSERT_TRUE(results::LoadResults(list, path, false));
        ASSERT_EQ(list.Count(), 1);
        EXPECT_EQ(list.Rows()(1).SubItems(1), "This");
        // A save that fails keeps the list newer than the file; one that works makes the file its own.
        EXPECT_EQ(results::SaveResults(list, path), !held);
        EXPECT_EQ(list.newerThanFile, held);
        if (open != INVALID_HANDLE_VALUE) CloseHandle(open);
        ASSERT_TRUE(results::SaveResults(list, path));
        EXPECT_FALSE(list.newerThanFile);
        list.Clear();
        ASSERT_TRUE(results::LoadResults(list, path, false));
        ASSERT_EQ(list.Count(), 1);
        EXPECT_EQ(list.Rows()(1).SubItems(1), "This");
        SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
    }
    const std::string log = core_test::ErrorLogText();
    EXPECT_NE(log.find("Method: DropResultsFile"), std::string::npos) << log;
    EXPECT_NE(log.find(path), std::string::npos) << "the entry names the file";
}

TEST(ResultsFile, AFolderWhereTheFileBelongsIsAFailedSave) {
    testing_support::ScopedProgramFolder pf;
    const std::string path = pf / results::kResultsFile;
    ASSERT_TRUE(CreateDirectoryA(path.c_str(), nullptr));
    FindingList list;
    AddRow(list, "Malware RegKey", "S", "k", "", "HKEY_USERS\\k");
    EXPECT_FALSE(results::saveListtoFile(list, path));
    // The folder stays where it is, under its name; nothing of the save is left beside it.
    EXPECT_EQ(GetFileAttributesA(path.c_str()), static_cast<DWORD>(FILE_ATTRIBUTE_DIRECTORY));
    WIN32_FIND_DATAA fd;
    base::FindHandle find(FindFirstFileA((pf / "cvt*").c_str(), &fd));
    EXPECT_FALSE(find) << fd.cFileName;
    EXPECT_NE(core_test::ErrorLogText().find("Method: saveListtoFile"), std::string::npos);
    RemoveDirectoryA(path.c_str());
}

// The store reads its file only when the file holds a newer list than memory: never over a
// scan's list, nor over a list that is what the file holds (its tags and its rows stay as the
// scan left them), but after the list went with its window, and at the first showing.
TEST(ScanResults, OpenReadsTheFileOnlyWhenItHoldsTheNewerList) {
    testing_support::ScopedProgramFolder pf;
    results::ScanResults store(pf / "results.qvl");
    const std::string exe = pf / "spy.exe";
    base::WriteText(exe, "x");
    FindingList earlier;
    AddRow(earlier, "Malware RegKey", "Earlier", "Software\\Earlier");
    ASSERT_TRUE(results::saveListtoFile(earlier, store.Path()));
    auto spyNames = [](const FindingList& list) {
        std::vector<std::string> names;
        for (int i = 1; i <= list.Count(); ++i) names.push_back(list.Rows()(i).SubItems(1) + "/" + list.Rows()(i).Tag);
        return names;
    };
    using Names = std::vector<std::string>;
    EXPECT_EQ(spyNames(store.Open(false)), (Names{"Earlier/"})) << "the first showing reads the file";

    ASSERT_TRUE(store.BeginScan());
    EXPECT_FALSE(base::FileExists(store.Path()));
    store.List().Clear();
    AddRow(store.List(), "Malware File", "Scan", exe);
    EXPECT_EQ(spyNames(store.Open(false)), (Names{"Scan/tag"})) << "a scan's list the file does not hold";
    ASSERT_TRUE(store.Save());
    DeleteFileA(exe.c_str());
    EXPECT_EQ(spyNames(store.Open(false)), (Names{"Scan/tag"})) << "the list is what the file holds";
    EXPECT_EQ(&store.Open(false), &store.List());

    store.Release();
    EXPECT_EQ(store.List().Count(), 0) << "the list goes once the file holds it";
    EXPECT_TRUE(spyNames(store.Open(false)).empty()) << "read again: the row whose file is gone stays out";
}

// The shut-down saves only what this session changed: a file this session never read, or read
// and let go, is never written over (least of all with an empty list); a scan's list that the
// file could not take at the scan's end is written.
TEST(ScanResults, SaveIfChangedWritesOnlyWhatThisSessionChanged) {
    struct Case {
        const char* name;
        std::function<void(results::ScanResults&)> session;
        bool written;
    };
    const Case cases[] = {
        {"nothing done", [](results::ScanResults&) {}, false},
        {"the list shown and closed",
         [](results::ScanResults& s) {
             s.Open(false);
             ASSERT_TRUE(s.Close());
             s.Release();
         },
         false},
        {"the list emptied by hand", [](results::ScanResults& s) { s.List().Clear(); }, false},
        {"a scan's list not saved yet",
         [](results::ScanResults& s) {
             s.BeginScan();
             s.List().Clear();
             AddRow(s.List(), "Malware RegKey", "This", "Software\\This");
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing_support::ScopedProgramFolder pf;
        results::ScanResults store(pf / "results.qvl");
        FindingList earlier;
        AddRow(earlier, "Malware RegKey", "Earlier", "Software\\Earlier");
        ASSERT_TRUE(results::saveListtoFile(earlier, store.Path()));
        const std::string before = base::ReadWhole(store.Path());
        c.session(store);
        EXPECT_TRUE(store.SaveIfChanged());
        const auto records = results::ParseResultsRecords(base::ReadWhole(store.Path()));
        ASSERT_EQ(records.size(), 1u);
        EXPECT_EQ(records[0][1], c.written ? "This" : "Earlier");
        if (!c.written) {
            EXPECT_EQ(base::ReadWhole(store.Path()), before);
        }
        EXPECT_FALSE(store.List().newerThanFile);
    }
}

TEST(KeepList, MoveCheckedRowsOnlyOnceTheyAreWritten) {
    testing_support::ScopedProgramFolder pf;
    modEncryption::LoadEncryption();
    const std::string path = pf / results::kIgnoreListFile;
    FindingList list;
    for (int i = 1; i <= 10; ++i)
        AddRow(list, "Malware File", "Spy" + std::to_string(i), "C:\\f" + std::to_string(i) + ".exe", "", "",
               i % 3 == 0);
    EXPECT_EQ(results::moveCheckedToKeepList(list, path), 3);
    EXPECT_EQ(list.Count(), 7);
    const auto records = results::ReadKeepList(path);
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0].item, "C:\\f9.exe");  // from the last row up
    EXPECT_EQ(records[0].spyName, "Spy9");
    EXPECT_EQ(records[2].kind, "Malware File");
    results::IgnoreListIndex index;
    EXPECT_TRUE(index.IsIgnored(path, "Malware File", "C:\\f6.exe"));
    EXPECT_FALSE(index.IsIgnored(path, "Malware Folder", "C:\\f6.exe"));

    // The list file cannot be written: the rows stay, still checked.
    list.Rows()(1).Checked = list.Rows()(2).Checked = true;
    const std::string locked = pf / "locked.ign";
    base::WriteText(locked, "");
    base::FileHandle hold(CreateFileA(locked.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(hold);
    EXPECT_EQ(results::moveCheckedToKeepList(list, locked), 0);
    EXPECT_EQ(list.Count(), 7);
    EXPECT_TRUE(list.Rows()(1).Checked);
    EXPECT_NE(core_test::ErrorLogText().find("Method: moveCheckedToKeepList"), std::string::npos);
}

TEST(KeepList, RewriteDropsWhatWasTakenOutAndNothingComesBack) {
    testing_support::ScopedProgramFolder pf;
    modEncryption::LoadEncryption();
    FaultHookReset reset;
    const std::string path = pf / results::kIgnoreListFile;
    const std::vector<results::IgnoreRecord> all = {{"Malware File", "C:\\a.exe", "A"},
                                                    {"Malware RegKey", "Software\\B", "B"},
                                                    {"Tracking Cookie", "c@x.txt", "C"}};
    results::RewriteKeepList(path, all);
    // A temporary file an earlier failed rewrite left, holding a removed record.
    base::WriteText(pf / results::kIgnoreTempFile, results::KeepRecord({"Malware File", "C:\\zombie.exe", "Z"}));
    results::RewriteKeepList(path, {all[0], all[2]});
    auto now = results::ReadKeepList(path);
    ASSERT_EQ(now.size(), 2u);
    EXPECT_EQ(now[1].item, "c@x.txt");
    EXPECT_FALSE(base::FileExists(pf / results::kIgnoreTempFile));

    // A failing rewrite leaves the list as it was.
    const std::string before = base::ReadWhole(path);
    AtomicFileWriter::SetFaultHook([](size_t n) {
        if (n == SIZE_MAX) throw base::RuntimeError(base::errDiskFull);
    });
    EXPECT_THROW(results::RewriteKeepList(path, {all[0]}), base::RuntimeError);
    EXPECT_EQ(base::ReadWhole(path), before);
    AtomicFileWriter::SetFaultHook({});

    EXPECT_EQ(results::IgnoreListString(now), "MALWARE FILE|A|C:\\a.exe|TRACKING COOKIE|C|c@x.txt|");
    results::RewriteKeepList(path, {});
    EXPECT_FALSE(base::FileExists(path));
    EXPECT_TRUE(results::ReadKeepList(path).empty());
}

// Records are taken out by what they are, once each, from the file as it is: every other line
// stays byte for byte (one that cannot be deciphered too), and a record not there changes nothing.
TEST(KeepList, RemoveTakesOutEachRecordOnceAndKeepsEveryOtherLine) {
    testing_support::ScopedProgramFolder pf;
    modEncryption::LoadEncryption();
    const std::string path = pf / results::kIgnoreListFile;
    const results::IgnoreRecord a{"Malware File", "C:\\a.exe", "A"}, b{"Malware RegKey", "Software\\B", "B"};
    const std::string damaged = "\"ZZ\",\"not hex\"\r\n";
    // The cipher gives other bytes each time: each record enciphered once.
    const std::string recordA = results::KeepRecord(a), recordB = results::KeepRecord(b);
    base::WriteText(path, recordA + damaged + recordB + "\r\n" + recordA);
    const results::IgnoreRecord otherSpy{a.kind, a.item, "Other"};
    struct Case {
        std::vector<results::IgnoreRecord> removed;
        int taken;
        std::string left;
    };
    const Case cases[] = {
        {{otherSpy}, 0, ""},  // every field counts: nothing taken, file untouched
        {{a}, 1, damaged + recordB + recordA},
        {{b, a}, 2, damaged},
    };
    for (const Case& c : cases) {
        const std::string before = base::ReadWhole(path);
        EXPECT_EQ(results::RemoveFromKeepList(path, c.removed), c.taken);
        EXPECT_EQ(base::ReadWhole(path), c.taken ? c.left : before);
    }
    results::RemoveFromKeepList(path, {results::ReadKeepList(path).at(0)});
    EXPECT_FALSE(base::FileExists(path)) << "no record left: no file";
}

// The keep list as an attacker or an accident leaves it. Whatever the form, a line the program could
// not read is never dropped by a removal or joined by a keep: an operation either keeps every such line
// as its bytes, or changes nothing; what was read is listed, and a kept row is read back.
TEST(KeepList, AListNotReadWholeLosesNoLineToARemovalOrAKeep) {
    testing_support::ScopedProgramFolder pf;
    modEncryption::LoadEncryption();
    const std::string path = pf / results::kIgnoreListFile;
    const results::IgnoreRecord a{"Malware File", "C:\\a.exe", "A"}, b{"Malware RegKey", "Software\\B", "B"},
        added{"Malware File", "C:\\added.exe", "Added"};
    const std::string recordA = results::KeepRecord(a), recordB = results::KeepRecord(b);
    auto utf16 = [](const std::string& ascii) {
        std::string out = "\xff\xfe";
        for (char c : ascii) out += std::string{c, '\0'};
        return out;
    };
    const std::string cut = recordB.substr(0, recordB.size() / 2);
    const std::string withNul = "\"AB\"," + std::string(2, '\0') + "\"CD\"\r\n";
    const std::string huge = "\"" + std::string(8 << 20, 'F') + "\"\r\n";
    struct Case {
        const char* form;
        std::string bytes;
        std::string unread;                         // bytes no operation may drop or change
        std::vector<results::IgnoreRecord> listed;  // among the rows listed
        DWORD share = testing_support::kNotHeld;    // held open by another program with this sharing
    } cases[] = {
        {"a malformed line", recordA + "\"ZZ\",\"not hex\"\r\n" + recordB, "\"ZZ\",\"not hex\"\r\n", {a, b}},
        {"cut inside its last line", recordA + cut, cut, {a}},
        {"NUL bytes in a line", recordA + withNul + recordB, withNul, {a, b}},
        {"a huge line", recordA + huge + recordB, huge, {a, b}},
        {"saved as UTF-16", utf16(recordA + recordB), "", {a, b}},
        {"held open, sharing nothing", recordA + recordB, "", {a, b}, 0},
        {"held open, sharing read", recordA + recordB, "", {a, b}, FILE_SHARE_READ},
        {"held open, sharing write", recordA + recordB, "", {a, b}, FILE_SHARE_WRITE},
        {"held open, sharing delete", recordA + recordB, "", {a, b}, FILE_SHARE_DELETE},
        {"held open, sharing all",
         recordA + recordB,
         "",
         {a, b},
         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.form);
        DeleteFileA(path.c_str());
        base::WriteText(path, c.bytes);
        auto step = [&](const char* what, const std::function<void()>& run) {
            bool ran = false;
            EXPECT_EQ(testing_support::StepKeeps(path, c.share, c.unread, results::KeepListText, run, &ran), "")
                << what;
            return ran;
        };
        std::vector<results::IgnoreRecord> listed;
        if (step("read", [&] { listed = results::ReadKeepList(path); })) {
            for (const auto& r : c.listed)
                EXPECT_NE(std::find(listed.begin(), listed.end(), r), listed.end()) << r.item;
        }
        FindingList list;
        AddRow(list, added.kind, added.spyName, added.item, "", "", true);
        int moved = 0;
        step("keep", [&] { moved = results::moveCheckedToKeepList(list, path); });
        if (moved == 1) {
            const auto now = results::ReadKeepList(path);
            EXPECT_NE(std::find(now.begin(), now.end(), added), now.end()) << "the kept row is not read back";
            EXPECT_NE(std::find(now.begin(), now.end(), a), now.end()) << "a record read before is gone";
        } else {
            EXPECT_EQ(list.Count(), 1) << "a row that was not kept left the list";
        }
        int taken = 0;
        if (step("remove", [&] { taken = results::RemoveFromKeepList(path, {a}); }) && taken == 1) {
            const auto now = results::ReadKeepList(path);
            EXPECT_EQ(std::find(now.begin(), now.end(), a), now.end());
        }
    }
}

// The results list's row index, the finding kinds and the ignore-list read, each held to the plain walk it replaces.
#include <gtest/gtest.h>
#include <windows.h>

#include <random>

#include "base/ProgramText.h"
#include "base/Text.h"
#include "base/TextFile.h"
#include "base/testing/Testing.h"
#include "definitions/StringCipher.h"
#include "results/Finding.h"
#include "results/FindingList.h"
#include "results/IgnoreList.h"

using results::FindingList;
using results::IgnoreListIndex;

namespace {
// Enciphers text with the cipher the ignore list is read with; every test that writes records
// calls modEncryption::LoadEncryption before its first Enc.
std::string Enc(const std::string& s) { return modEncryption::Encrypte(s); }
// Builds one ignore-list line in the shape the reader expects: kind, item and spy name, each
// enciphered and quoted, joined by commas and ended by CRLF; the quotes are added around the
// enciphered text without any doubling.
std::string Record(const std::string& kind, const std::string& item, const std::string& spy) {
    return "\"" + Enc(kind) + "\",\"" + Enc(item) + "\",\"" + Enc(spy) + "\"\r\n";
}
std::string ShortForm(const std::string& path) {
    char buf[MAX_PATH] = {};
    // On success GetShortPathNameA returns the length without the terminator, on failure 0, and
    // when the buffer is too small the size it would need; so 0 or anything from MAX_PATH up
    // yields an empty string.
    const DWORD n = GetShortPathNameA(path.c_str(), buf, MAX_PATH);
    return n > 0 && n < MAX_PATH ? std::string(buf, n) : std::string();
}
// A folder and a file below it with long names, each with its short form and its name in capitals.
struct NamedItems {
    // Declared first: members are built in declaration order, and folder is built from tmp and
    // file from folder, so moving these lines would read unbuilt strings.
    testing_support::TempFolder tmp;
    std::string folder = tmp / "A folder with a long name";
    std::string file = folder + "\\a program with a long name.exe";
    // The folder has to exist before the file can be written into it; neither result is checked
    // here, but ShortForm returns empty for a missing item, which the callers' asserts catch.
    NamedItems() {
        CreateDirectoryA(folder.c_str(), nullptr);
        base::WriteText(file, "x");
    }
    std::vector<std::string> NamesOf(const std::string& path) const {
        // Three spellings of one item: as written, its short form and its upper-case form; the
        // short form is empty if no short name could be had.
        return {path, ShortForm(path), base::UCase(path)};
    }
};
}  // namespace

// The one name without opening a folder of a path that names nothing: the same answers as
// base::ProgramPath, for names of what is there and of what is not.
TEST(ProgramName, AnswersAsTheProgramPath) {
    NamedItems on;
    const std::string shortFolder = ShortForm(on.folder);
    // Without a short name that differs from the long one, the short-form names below would test
    // nothing beyond the long names.
    ASSERT_FALSE(shortFolder.empty());
    ASSERT_NE(shortFolder, on.folder);
    // Spellings of what is there and of what is not: short forms, case, trailing separators, dots
    // and blanks, doubled or forward separators, a file used as a folder, wildcards, a drive
    // alone, a relative path, the long-path prefix and the empty string.
    std::vector<std::string> names = {
        on.folder,
        on.file,
        shortFolder,
        ShortForm(on.file),
        base::UCase(on.file),
        shortFolder + "\\",
        on.file + ".",
        on.folder + "/a program with a long name.exe",
        on.folder + "\\missing.exe",
        on.folder + "\\missing\\deeper.exe",
        shortFolder + "\\missing.exe",
        on.file + "\\inside a file.exe",
        on.file + "\\",
        on.file + "/",
        on.file + "\\.",
        on.file + "\\\\",
        on.file + "\\..\\a program with a long name.exe\\",
        on.folder + "\\\\a program with a long name.exe",
        on.folder + ".\\a program with a long name.exe",
        on.folder + " \\a program with a long name.exe",
        on.file + " ",
        on.folder + "\\.\\a program with a long name.exe",
        on.folder + "\\..\\A folder with a long name",
        on.folder + " ",
        on.folder + "\\*.exe",
        on.folder + "\\a program?with a long name.exe",
        "C:\\",
        "c:\\",
        "C:",
        "C:\\no such folder at all\\x.exe",
        "relative\\x.exe",
        "\\\\?\\" + on.file,
        "",
    };
    for (const std::string& name : names) {
        const std::string plain = base::ProgramPath(name);
        // Where ProgramPath gives an empty answer, ProgramName must hand the name back unchanged;
        // for example the missing.exe name is expected to come back as written.
        EXPECT_EQ(results::ProgramName(name), plain.empty() ? name : plain) << name;
    }
    // The short form and the upper-case form both come back as the long, exact-case name the file
    // was created with.
    EXPECT_EQ(results::ProgramName(ShortForm(on.file)), on.file);
    EXPECT_EQ(results::ProgramName(base::UCase(on.file)), on.file);
}

// A file, folder or cookie record holds its item back by whichever name it was written with: the
// index, which names the records once when it reads them, and the walk agree, for each kind.
TEST(IgnoreList, APathRecordHoldsItsItemByAnyOfItsNames) {
    testing_support::ScopedProgramFolder pf;
    modEncryption::LoadEncryption();
    NamedItems on;
    const std::string path = pf / results::kIgnoreListFile;
    struct Case {
        const char* kind;
        std::string item;
    };
    const Case cases[] = {{"Malware File", on.file}, {"Tracking Cookie", on.file}, {"Malware Folder", on.folder}};
    for (const Case& c : cases) {
        // Precondition: the item already is its own program name, so each record names the same
        // thing the look-up asks about.
        ASSERT_EQ(results::ProgramName(c.item), c.item);
        for (const std::string& kept : on.NamesOf(c.item)) {
            base::WriteText(path, Record(c.kind, kept, "S"));
            // A new index for each written record, so every check reads the file afresh rather
            // than using records kept from the previous pass.
            IgnoreListIndex index;
            EXPECT_TRUE(index.IsIgnored(path, c.kind, c.item)) << c.kind << " kept as " << kept;
            EXPECT_TRUE(results::IsIgnoredByWalk(path, c.kind, c.item)) << c.kind << " kept as " << kept;
            // The record holds only its own kind and item: another kind with the same item, or
            // another item with the same kind, is not ignored.
            EXPECT_FALSE(index.IsIgnored(path, "Malware RegKey", c.item)) << "another kind is not held";
            EXPECT_FALSE(index.IsIgnored(path, c.kind, c.item + ".other")) << "nor another item";
        }
    }
}

// Splitting rules: outer blanks are dropped, a comma inside quotes stays in the field, a doubled
// quote becomes one, an unclosed quote runs to the end of the line, empty fields are kept, and an
// empty line is one empty field.
TEST(IgnoreList, RecordFields) {
    struct Case {
        const char* line;
        std::vector<std::string> fields;
    };
    const Case cases[] = {
        {"\"A\",\"B\",\"C\"", {"A", "B", "C"}},
        {"  \"A\" , \"B,b\",C  ", {"A", "B,b", "C"}},
        {"\"say \"\"hi\"\"\",x", {"say \"hi\"", "x"}},
        {"\"open", {"open"}},
        {"a,,b", {"a", "", "b"}},
        {"", {""}},
    };
    for (const Case& c : cases) EXPECT_EQ(results::RecordFields(c.line), c.fields) << c.line;
}

TEST(IgnoreList, DamagedRecordsDoNotShiftTheOthers) {
    modEncryption::LoadEncryption();
    // Five lines: a whole record, a record of one field, a blank line, a whole record, and a
    // record of two fields with no line end; the blank line yields no record, so four are
    // expected, and the missing fields read as empty.
    const std::string text = Record("Malware File", "C:\\a.exe", "A") + "\"" + Enc("Malware Folder") + "\"\r\n\r\n" +
                             Record("Malware File", "C:\\b.exe", "B") + "\"" + Enc("Malware File") + "\",\"" +
                             Enc("C:\\cut.exe");  // cut short by the end of the file
    const auto records = results::ReadIgnoreRecords(text);
    ASSERT_EQ(records.size(), 4u);
    EXPECT_EQ(records[0].item, "C:\\a.exe");
    EXPECT_EQ(records[1].kind, "Malware Folder");
    EXPECT_EQ(records[1].item, "");
    EXPECT_EQ(records[2].item, "C:\\b.exe");
    EXPECT_EQ(records[2].spyName, "B");
    EXPECT_EQ(records[3].item, "C:\\cut.exe");
    EXPECT_EQ(records[3].spyName, "");
}

TEST(IgnoreList, IndexAnswersAsTheWalk) {
    testing_support::ScopedProgramFolder pf;
    modEncryption::LoadEncryption();
    const std::string path = pf / results::kIgnoreListFile;
    NamedItems on;
    // A lower-case kind and an empty kind check that the index matches the walk's treatment of
    // case and of empty text.
    const char* kinds[] = {"Malware File", "malware file", "Malware Folder", ""};
    // Made-up names, and every name of a real file and folder (records of an older program).
    std::vector<std::string> items = {"C:\\a.exe", "c:\\a.exe", "C:\\b", "", "C:\\a.exe "};
    for (const std::string& p : {on.file, on.folder})
        for (const std::string& name : on.NamesOf(p)) items.push_back(name);
    // Other texts that name the same file: another letter case, separator or spelling.
    const std::string leaf = on.file.substr(on.folder.size() + 1);
    for (const std::string& odd : {base::LCase(on.file), on.folder + "/" + leaf, on.folder + "\\\\" + leaf,
                                   on.folder + "\\.\\" + leaf, on.file + ".", on.file + ":stream"})
        items.push_back(odd);
    // Fixed seeds make every run take the same steps, so a failing round can be repeated.
    std::mt19937 rng(11);
    // One index across all rounds: it has to notice the file's changes by itself to keep agreeing
    // with the walk.
    IgnoreListIndex index;
    for (int round = 0; round < 40; ++round) {
        // The file changes between rounds (sometimes not at all, sometimes it goes away).
        const int mode = static_cast<int>(rng() % 5);
        if (mode == 0) {
            DeleteFileA(path.c_str());
        } else if (mode != 1) {
            std::string text;
            for (int r = 0, n = static_cast<int>(rng() % 4); r < n; ++r)
                text += Record(kinds[rng() % 4], items[rng() % items.size()], "S");
            if (rng() % 3 == 0) text += "garbage line\r\n";
            base::WriteText(path, text);
        }
        // Every kind against every item, after every round, compared with the walk, which reads
        // the file each time.
        for (const char* k : kinds)
            for (const std::string& i : items)
                ASSERT_EQ(index.IsIgnored(path, k, i), results::IsIgnoredByWalk(path, k, i))
                    << "round " << round << " kind '" << k << "' item '" << i << "'";
    }
}

// Registry kinds are looked up at their key too: a value of one name in two keys, or in both views
// of one key, is two rows, and one key's names in another letter case are that key.
TEST(FindingList, FindRowAnswersAsTheWalk) {
    results::FindingList list;
    // Direct access to the rows lets the test change them without going through the list, and
    // FindRow must still agree with the walk over them.
    base::ListItems& rows = list.Rows();
    const char* kinds[] = {"Malware File", "Malware Folder", "malware file", "Malware RegValue", "Malware RegKey"};
    const char* spies[] = {"A", "B", ""};
    const char* items[] = {"C:\\a", "C:\\b", "c:\\a", ""};
    // The same key in another letter case, the 32-bit view of that key, and no key.
    const char* tips[] = {"HKEY_LOCAL_MACHINE\\Software\\Run", "HKEY_LOCAL_MACHINE\\SOFTWARE\\run",
                          "HKEY_LOCAL_MACHINE\\Software\\Wow6432Node\\Run", ""};
    std::mt19937 rng(5);
    // After each step all 5 × 3 × 4 × 4 = 240 combinations are looked up both by field and by
    // identity, and each must give the walk's row number, 0 meaning none.
    auto check = [&](int step) {
        for (const char* k : kinds)
            for (const char* s : spies)
                for (const char* i : items)
                    for (const char* t : tips) {
                        const int walked = FindingList::FindRowByWalk(rows, k, s, i, t);
                        ASSERT_EQ(list.FindRow(k, s, i, t), walked)
                            << "step " << step << ": " << k << "|" << s << "|" << i << "|" << t;
                        ASSERT_EQ(list.FindIdentity(results::FindingIdentity(k, s, i, t)), walked)
                            << "step " << step << ", by identity: " << k << "|" << s << "|" << i << "|" << t;
                    }
    };
    for (int step = 0; step < 400; ++step) {
        // Ops 0–3 add a row by kind text, 4 adds one by kind, 5 adds a bare row, 6 removes one, 7
        // changes a spy name, 8 clears one time in eight, 9 does nothing; 6 and 7 are skipped on
        // an empty list.
        const int op = static_cast<int>(rng() % 10);
        const int n = rows.Count();
        if (op < 4) {
            results::Finding f;
            f.SpyType = spies[rng() % 3];
            f.spyItem = items[rng() % 4];
            f.ItemToolTip = tips[rng() % 4];
            const char* kind = kinds[rng() % 5];
            // The recorder's road: the identity made once, for the look-up and the row alike.
            if (rng() % 2)
                list.AddRow(kind, f, results::FindingIdentity(kind, f.SpyType, f.spyItem, f.ItemToolTip));
            else
                list.AddRow(kind, f);
        } else if (op == 4) {
            results::Finding f;
            f.kind = rng() % 2 ? results::FindingKind::File : results::FindingKind::RegValue;
            f.SpyType = spies[rng() % 3];
            f.spyItem = items[rng() % 4];
            f.ItemToolTip = tips[rng() % 4];
            list.Add(f);
        } else if (op == 5) {
            rows.Add(kinds[rng() % 5]).SubItems(2) = items[rng() % 4];  // added by someone else
        } else if (op == 6 && n) {
            // Rows are numbered from 1, so 1 + rng() % n picks from 1 to n; with n = 3, for
            // example, it picks 1, 2 or 3.
            rows.Remove(1 + static_cast<int>(rng() % static_cast<unsigned>(n)));
        } else if (op == 7 && n) {
            rows(1 + static_cast<int>(rng() % static_cast<unsigned>(n))).SubItems(1) = spies[rng() % 3];
        } else if (op == 8 && rng() % 8 == 0) {
            list.Clear();
        }
        check(step);
    }
    list.Clear();
    // Fields in order: kind, spy type, item, replacement, tooltip (the key), tag, checked.
    results::Finding native{results::FindingKind::RegValue, "A", "bargains", "", tips[0], "", false};
    results::Finding view32 = native;
    view32.ItemToolTip = tips[2];
    list.Add(native);
    // Key text in another case finds the same row, but the 32-bit view's key is another key and
    // finds nothing until its own row is added as row 2.
    EXPECT_EQ(list.FindRow("Malware RegValue", "A", "bargains", tips[1]), 1) << "the same key in another case";
    EXPECT_EQ(list.FindRow("Malware RegValue", "A", "bargains", tips[2]), 0) << "the other view's key";
    list.Add(view32);
    EXPECT_EQ(list.FindRow("Malware RegValue", "A", "bargains", tips[2]), 2);
}

TEST(FindingList, KindsAndTheirTextsOneTable) {
    using results::FindingKind;
    const std::pair<FindingKind, const char*> table[] = {
        {FindingKind::File, "Malware File"},       {FindingKind::Folder, "Malware Folder"},
        {FindingKind::Cookie, "Tracking Cookie"},  {FindingKind::Process, "Malware Process"},
        {FindingKind::RegKey, "Malware RegKey"},   {FindingKind::RegValue, "Malware RegValue"},
        {FindingKind::RegData, "Malware RegData"}, {FindingKind::HostsEntry, "Bad Hosts Entry"},
    };
    for (const auto& [kind, text] : table) {
        EXPECT_EQ(results::KindText(kind), text);
        EXPECT_EQ(results::KindFromText(text), kind) << text;
    }
    // KindFromText takes only the exact texts of the table: another case, a trailing blank, empty
    // text and a text outside the table give no kind.
    for (const char* other : {"malware file", "Malware File ", "", "Spy CE File"})
        EXPECT_FALSE(results::KindFromText(other).has_value()) << other;

    // A row keeps every field; a row of another text is no finding.
    results::FindingList list;
    list.Add({FindingKind::RegValue, "Spy", "HKCU\\Run\\x", "new", "tip", "tag", true});
    results::Finding other;
    // A row with a text outside the table; At(2) then has no finding.
    list.AddRow("Spy CE File", other);
    const auto first = list.At(1);
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(first->kind, FindingKind::RegValue);
    EXPECT_EQ(first->spyItem, "HKCU\\Run\\x");
    EXPECT_EQ(first->ItemReplace, "new");
    EXPECT_EQ(first->ItemToolTip, "tip");
    EXPECT_EQ(first->ItemTag, "tag");
    EXPECT_TRUE(first->Checked);
    EXPECT_FALSE(list.At(2).has_value());
}

TEST(IgnoreList, IndexNoticesAChangedFileWrittenLongAgo) {
    testing_support::ScopedProgramFolder pf;
    modEncryption::LoadEncryption();
    const std::string path = pf / results::kIgnoreListFile;
    // Writes the text, then sets only the last-write time back; FILETIME counts 100-nanosecond
    // units, so 60 minutes is 60 × 60 × 10,000,000 = 36,000,000,000 units.
    auto writeAged = [&](const std::string& text, int minutesAgo) {
        base::WriteText(path, text);
        HANDLE h = CreateFileA(path.c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(h, INVALID_HANDLE_VALUE);
        FILETIME now;
        GetSystemTimeAsFileTime(&now);
        ULARGE_INTEGER t{{now.dwLowDateTime, now.dwHighDateTime}};
        t.QuadPart -= static_cast<unsigned long long>(minutesAgo) * 60ull * 10000000ull;
        const FILETIME aged{t.LowPart, t.HighPart};
        SetFileTime(h, nullptr, nullptr, &aged);
        CloseHandle(h);
    };
    IgnoreListIndex index;
    writeAged(Record("Malware File", "C:\\a.exe", "S"), 60);
    EXPECT_TRUE(index.IsIgnored(path, "Malware File", "C:\\a.exe"));
    EXPECT_TRUE(index.IsIgnored(path, "Malware File", "C:\\a.exe"));  // answered from the kept records
    // Same length as the first record and written 30 minutes ago instead of 60: only the changed
    // write time can tell the index that the file is new.
    writeAged(Record("Malware File", "C:\\b.exe", "S"), 30);          // another record, same length
    EXPECT_FALSE(index.IsIgnored(path, "Malware File", "C:\\a.exe"));
    EXPECT_TRUE(index.IsIgnored(path, "Malware File", "C:\\b.exe"));
    DeleteFileA(path.c_str());
    // Once the file is gone, no record holds anything back.
    EXPECT_FALSE(index.IsIgnored(path, "Malware File", "C:\\b.exe"));
}

TEST(IgnoreList, SecondWriteWithinTheSameTickIsNoticed) {
    testing_support::ScopedProgramFolder pf;
    modEncryption::LoadEncryption();
    const std::string path = pf / results::kIgnoreListFile;
    const std::string a = Record("Malware File", "C:\\a.exe", "S"), b = Record("Malware File", "C:\\b.exe", "S");
    // Equal lengths, so the file's size cannot show the change.
    ASSERT_EQ(a.size(), b.size());
    IgnoreListIndex index;
    base::WriteText(path, a);
    EXPECT_TRUE(index.IsIgnored(path, "Malware File", "C:\\a.exe"));
    // Same length, and the write time set back to what it was: only the change notice tells.
    WIN32_FILE_ATTRIBUTE_DATA before;
    ASSERT_TRUE(GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &before));
    base::WriteText(path, b);
    HANDLE h = CreateFileA(path.c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    // Creation and write times go back to what they were before the second write, leaving size and
    // times as the index last saw them.
    SetFileTime(h, &before.ftCreationTime, nullptr, &before.ftLastWriteTime);
    CloseHandle(h);
    // The change notice comes from the file system after the write, so the test waits briefly
    // before asking.
    Sleep(50);  // the notice arrives from the file system
    EXPECT_FALSE(index.IsIgnored(path, "Malware File", "C:\\a.exe"));
    EXPECT_TRUE(index.IsIgnored(path, "Malware File", "C:\\b.exe"));
}

// The registry phases on scratch keys under HKEY_CURRENT_USER\Software\CorvaneTests: value texts,
// the walkers and the name matcher, the value-data and key checks, and the indexed matchers held
// to the row-by-row ones.
#include <algorithm>
#include <chrono>
#include <functional>

// clang-format off
#include <windows.h>
#include <sddl.h>
// clang-format on

#include "base/Handles.h"
#include "base/Text.h"
#include "core/Globals.h"
#include "scanner/RegistryText.h"
#include "scanner/ScanLog.h"
#include "scanner/tests/ScannerTestSupport.h"

using namespace scannertest;
using R = std::vector<Row>;
using RegistryModule::FormatRegValueData;
using RegistryModule::RegFileForm;

namespace {

const std::string kHkcu = "HKEY_CURRENT_USER\\";

// Builds the quoted form that a REG_SZ value takes in a finding's data column: the text is wrapped
// in double quotes and each backslash is doubled. For example, c:\evil\x.exe becomes
// "c:\\evil\\x.exe" with the quotes included. All other characters are copied unchanged.
std::string RegText(const std::string& text) {
    std::string t = "\"";
    for (char c : text) {
        t += c;
        if (c == '\\') t += '\\';
    }
    return t + "\"";
}

// Creates the key and any missing parents under root, then writes one value. ASSERT_EQ in a void
// helper returns from this helper only, so a failed create or write records a fatal failure while
// the calling test keeps running unless it checks for that failure.
void SetValue(HKEY root, const std::string& key, const std::string& name, DWORD type, const std::string& data) {
    base::RegKey k;
    ASSERT_EQ(RegCreateKeyExA(root, key.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, k.put(), nullptr),
              ERROR_SUCCESS);
    // String types get a terminating NUL appended, so the stored size counts it. Every other type
    // stores the bytes exactly as given; for example, a 4-byte DWORD is stored as 4 bytes.
    const std::string bytes = (type == REG_SZ || type == REG_EXPAND_SZ) ? data + '\0' : data;
    ASSERT_EQ(RegSetValueExA(k.get(), name.c_str(), 0, type, reinterpret_cast<const BYTE*>(bytes.data()),
                             static_cast<DWORD>(bytes.size())),
              ERROR_SUCCESS);
}
// Creates a key with no values. The result is not checked, so a failed create only shows later as
// a key that is missing.
void MakeKey(HKEY root, const std::string& key) {
    base::RegKey k;
    RegCreateKeyExA(root, key.c_str(), 0, nullptr, 0, KEY_READ, nullptr, k.put(), nullptr);
}

// Empties the key through an opened handle and then deletes the key itself. Each step ignores
// failure, so calling this for an absent key does nothing.
void DeleteTree(HKEY root, const std::string& key) {
    {
        // The inner scope closes this handle before RegDeleteKeyA runs, so the key is no longer
        // held open by this code when it is deleted.
        base::RegKey k;
        if (RegOpenKeyExA(root, key.c_str(), 0, KEY_ALL_ACCESS, k.put()) == ERROR_SUCCESS)
            RegDeleteTreeA(k.get(), nullptr);
    }
    RegDeleteKeyA(root, key.c_str());
}

// Gives each test its own scratch key below HKEY_CURRENT_USER in base_. TearDown deletes that key,
// plus every path a test pushed into extraKeys_ for keys it made outside base_.
class RegistryScanTest : public ScannerTest {
protected:
    void SetUp() override {
        ScannerTest::SetUp();
        // The process id plus the test name keep runs and tests apart, for example
        // Software\...\1234_WalkFindsKeyNamesAndValueData.
        base_ = "Software\\CorvaneTests\\" + std::to_string(GetCurrentProcessId()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name();
        // A key left over from an interrupted earlier run is removed first, so every test starts
        // from an empty tree.
        DeleteTree(HKEY_CURRENT_USER, base_);
        MakeKey(HKEY_CURRENT_USER, base_);
        // Scanning all user accounts starts off in every test; ValueDataUnderEveryUser switches it
        // on itself.
        gb_scanAllUserAccounts = false;
    }
    void TearDown() override {
        DeleteTree(HKEY_CURRENT_USER, base_);
        for (const std::string& k : extraKeys_) DeleteTree(HKEY_CURRENT_USER, k);
        ScannerTest::TearDown();
    }
    // Each pair becomes one row of the registry search list: the fragment is the row text and the
    // spy name goes in subitem 1. Fragments are passed upper-cased, yet the tests expect them to
    // match mixed-case names and data.
    void Fragments(const std::vector<std::pair<std::string, std::string>>& rows) {
        for (const auto& [fragment, spy] : rows) {
            base::ListItem& row = Engine().lists.lstRegistrySearch.ListItems.Add(fragment);
            row.SubItems(1) = spy;
        }
    }
    // Clears findings, engine state and counters so the next scan's results stand alone. The
    // search lists survive this call: the class test scans again after it with the same fragments,
    // and other tests clear their lists explicitly.
    void Fresh() {
        results::Findings().Clear();
        Engine().Reset();
        Engine().ResetCounters();
    }
    // Path below HKEY_CURRENT_USER without the hive prefix; expected full-key columns put kHkcu in
    // front of it.
    std::string base_;
    std::vector<std::string> extraKeys_;
};

}  // namespace

// Each case pairs raw value bytes with the display text from FormatRegValueData and the tag from
// RegFileForm. The hive helpers are then checked for exact-case lookup by name and for reverse
// lookup by handle.
TEST(RegistryText, ValueDataAndRegistrationForm) {
    struct Case {
        DWORD type;
        std::string data, text, tag;
    };
    // Passing the length 14 keeps the embedded NULs; constructing from the literal alone would
    // stop at the first one.
    const std::string multi("first\0second\0\0", 14);
    // Cases worth noting: 2-byte DWORD data reads little-endian as 0x00000201 with the upper bytes
    // zero; empty DWORD data reads as zero; REG_SZ text stops at the first NUL; REG_MULTI_SZ text
    // shows only its first string; QWORD and NONE get no tag at all.
    const Case cases[] = {
        {REG_BINARY, std::string("\x01\xAB\xFF", 3), "01 AB FF", "hex:01 AB FF"},
        {REG_BINARY, "", "", "hex:"},
        {REG_DWORD, std::string("\x1A\0\0\0", 4), "0x0000001A", "dword:0000001A"},
        {REG_DWORD, std::string("\x01\x02", 2), "0x00000201", "dword:00000201"},  // short data: no read past it
        {REG_DWORD, "", "0x00000000", "dword:00000000"},
        {REG_SZ, std::string("C:\\Bad\\x.exe\0junk", 17), "C:\\Bad\\x.exe", "\"C:\\\\Bad\\\\x.exe\""},
        {REG_EXPAND_SZ, std::string("%SystemRoot%\\x.dll\0", 19), "%SystemRoot%\\x.dll",
         "hex(2):25 53 79 73 74 65 6D 52 6F 6F 74 25 5C 78 2E 64 6C 6C 00"},
        {REG_MULTI_SZ, multi, "first", "hex(7):66 69 72 73 74 00 73 65 63 6F 6E 64 00 00"},
        {REG_QWORD, std::string(8, '\1'), "Temporary unsupported", ""},
        {REG_NONE, "", "Temporary unsupported", ""},
    };
    for (const Case& c : cases) {
        const std::string text = FormatRegValueData(c.type, c.data);
        EXPECT_EQ(text, c.text) << c.type;
        // RegFileForm receives both the formatted text and the raw bytes. The expected tags show
        // the REG_SZ form built from the text, with backslashes doubled, and the hex forms built
        // from the raw data.
        EXPECT_EQ(RegFileForm(c.type, text, c.data), c.tag) << c.type;
    }
    EXPECT_EQ(RegistryModule::GetHiveHandle("HKEY_LOCAL_MACHINE"), HKEY_LOCAL_MACHINE);
    // Lookup by name is case-sensitive. HKEY_PERFORMANCE_DATA is refused by name, even though its
    // handle still maps back to that name below.
    EXPECT_EQ(RegistryModule::GetHiveHandle("hkey_local_machine"), nullptr);
    EXPECT_EQ(RegistryModule::GetHiveHandle("HKEY_PERFORMANCE_DATA"), nullptr);
    EXPECT_EQ(RegistryModule::GetHiveName(HKEY_PERFORMANCE_DATA), "HKEY_PERFORMANCE_DATA");
    EXPECT_EQ(RegistryModule::GetHiveName(HKEY_USERS), "HKEY_USERS");
    // A handle value matching no known hive gives an empty name.
    EXPECT_EQ(RegistryModule::GetHiveName(reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(0x80000010))), "");
}

TEST_F(RegistryScanTest, WalkFindsKeyNamesAndValueData) {
    const std::string walk = base_ + "\\Walk";
    // SPYBAR is in the key name SpyBarKey. The expected finding is that key, not its Settings
    // child.
    SetValue(HKEY_CURRENT_USER, walk + "\\SpyBarKey\\Settings", "Level", REG_DWORD, std::string("\1\0\0\0", 4));
    // Later's expected finding shows that values after this oversized one in the same key are
    // still read.
    SetValue(HKEY_CURRENT_USER, walk + "\\Clean", "Big", REG_BINARY, std::string(5000, '\x55'));  // longer than 4096
    SetValue(HKEY_CURRENT_USER, walk + "\\Clean", "Later", REG_SZ, "c:\\evil\\EvilToken.exe");
    SetValue(HKEY_CURRENT_USER, walk + "\\Clean", "Expand", REG_EXPAND_SZ, "%ProgramFiles%\\eviltoken\\run.exe");
    SetValue(HKEY_CURRENT_USER, walk + "\\Clean", "Plain", REG_SZ, "c:\\good\\tool.exe");
    SetValue(HKEY_CURRENT_USER, walk + "\\Clean\\Deeper", "Name EvilToken", REG_SZ, "nothing here");
    // The expected spy name on both value findings is Evil, never Token, although TOKEN also
    // matches. So the earlier matching row names the finding, and each value is reported once.
    Fragments({{"SPYBAR", "SpyBar"}, {"EVILTOKEN", "Evil"}, {"", "Empty"}, {"TOKEN", "Token"}});

    // With flags 2 the walk descends into subkeys, checks key names and matches value data. The
    // Deeper value, whose name holds EvilToken but whose data is clean, gives no finding here.
    Engine().ScanRegistryKeys(HKEY_CURRENT_USER, walk, 2);
    const std::string clean = kHkcu + walk + "\\Clean";
    // Columns of a finding: type, spy name, the key path or value name, a fourth column that is
    // empty for these types, the full key with its hive, the data in .reg form, and "0".
    EXPECT_EQ(Sorted(Findings()),
              Sorted(R{
                  {"Malware RegKey", "SpyBar", walk + "\\SpyBarKey", "", kHkcu + walk + "\\SpyBarKey", "", "0"},
                  // The value after a long one is still read; data is matched, not names.
                  {"Malware RegValue", "Evil", "Later", "", clean, RegText("c:\\evil\\EvilToken.exe"), "0"},
                  {"Malware RegValue", "Evil", "Expand", "", clean,
                   RegFileForm(REG_EXPAND_SZ, "", "%ProgramFiles%\\eviltoken\\run.exe" + std::string(1, '\0')), "0"},
              }))
        << "an empty fragment names nothing; a second matching row adds nothing";
    // A lower bound only: the walk visits at least the four keys and six values made above. The
    // next test pins the exact count.
    EXPECT_GT(Engine().counters.RegistryItemsSearched, 6);

    // Value names with flags 1.
    Fresh();
    // Flags 1 matches value names, so "Name EvilToken" is found although its data is clean.
    Engine().ScanRegistryValues(HKEY_CURRENT_USER, walk + "\\Clean\\Deeper", 1);
    EXPECT_EQ(
        Findings(),
        (R{{"Malware RegValue", "Evil", "Name EvilToken", "", clean + "\\Deeper", RegText("nothing here"), "0"}}));
}

// The walk reads each key as far as it holds values and subkeys: the last of each, a key of values
// alone, of subkeys alone, and an empty one between them.
TEST_F(RegistryScanTest, TheWalkReadsEveryValueAndSubkeyToTheLast) {
    const std::string walk = base_ + "\\Every";
    // Twelve values in one key with the match only in v11, so the walk has to read the value list
    // through to its end.
    for (int i = 0; i < 12; ++i)
        SetValue(HKEY_CURRENT_USER, walk + "\\Values", "v" + std::to_string(i), REG_SZ,
                 i == 11 ? "c:\\evil\\EvilToken.exe" : "c:\\good\\tool" + std::to_string(i) + ".exe");
    // A key with neither values nor subkeys sits beside the others; the walk must carry on past
    // it.
    MakeKey(HKEY_CURRENT_USER, walk + "\\Empty");
    // ZZSpyBar sorts after its siblings, and B\Inner adds a level, so the last subkey of a list
    // and a nested one are both reached.
    for (const char* key : {"A", "B\\Inner", "ZZSpyBar"}) MakeKey(HKEY_CURRENT_USER, walk + "\\Keys\\" + key);
    // Cmd sits four levels below the walk's start, under Keys\B\Inner\Last.
    SetValue(HKEY_CURRENT_USER, walk + "\\Keys\\B\\Inner\\Last", "Cmd", REG_SZ, "c:\\x\\EvilToken.exe");
    Fragments({{"SPYBAR", "SpyBar"}, {"EVILTOKEN", "Evil"}});

    Engine().ScanRegistryKeys(HKEY_CURRENT_USER, walk, 2);
    EXPECT_EQ(
        Sorted(Findings()),
        Sorted(R{
            {"Malware RegValue", "Evil", "v11", "", kHkcu + walk + "\\Values", RegText("c:\\evil\\EvilToken.exe"), "0"},
            {"Malware RegKey", "SpyBar", walk + "\\Keys\\ZZSpyBar", "", kHkcu + walk + "\\Keys\\ZZSpyBar", "", "0"},
            {"Malware RegValue", "Evil", "Cmd", "", kHkcu + walk + "\\Keys\\B\\Inner\\Last",
             RegText("c:\\x\\EvilToken.exe"), "0"},
        }));
    // Each of the 8 keys below the place is walked and its name checked, and each of the 13 values checked.
    EXPECT_EQ(Engine().counters.RegistryItemsSearched, 8 + 8 + 13);
}

TEST_F(RegistryScanTest, ClassKeysAreReportedForDataBelowThem) {
    // This key sits directly under HKEY_CURRENT_USER rather than inside base_, so it is queued in
    // extraKeys_ for TearDown to delete.
    const std::string classes = "CLSIDCorvaneTests" + std::to_string(GetCurrentProcessId());
    extraKeys_.push_back(classes);
    // The DLL path lies two levels down. The expected rows hold no RegValue finding for it, only
    // one RegKey finding at {1234-AB}, though that key's own default value also matches.
    SetValue(HKEY_CURRENT_USER, classes + "\\{1234-AB}\\InprocServer32", "", REG_SZ, "c:\\x\\SpyBar.dll");
    SetValue(HKEY_CURRENT_USER, classes + "\\{1234-AB}", "", REG_SZ, "SpyBar Band");
    SetValue(HKEY_CURRENT_USER, classes + "\\NoBrace", "", REG_SZ, "spybar");
    // A class key whose data is clean yields no finding.
    SetValue(HKEY_CURRENT_USER, classes + "\\{9999-CD}\\InprocServer32", "", REG_SZ, "c:\\x\\clean.dll");
    Fragments({{"SPYBAR", "SpyBar"}});
    Engine().ScanRegistryKeys(HKEY_CURRENT_USER, classes, 2);
    EXPECT_EQ(
        Sorted(Findings()),
        Sorted(R{{"Malware RegKey", "SpyBar", classes + "\\{1234-AB}", "", kHkcu + classes + "\\{1234-AB}", "", "0"},
                 // Without a brace the key keeps its path (it is not emptied).
                 {"Malware RegKey", "SpyBar", classes + "\\NoBrace", "", kHkcu + classes + "\\NoBrace", "", "0"}}));

    // The class identifiers' key named in other letters is that key all the same.
    Fresh();
    // The walk is started from the lower-cased spelling, and the expected findings keep that
    // spelling as given.
    const std::string lower = base::LCase(classes);
    Engine().ScanRegistryKeys(HKEY_CURRENT_USER, lower, 2);
    EXPECT_EQ(Sorted(Findings()),
              Sorted(R{{"Malware RegKey", "SpyBar", lower + "\\{1234-AB}", "", kHkcu + lower + "\\{1234-AB}", "", "0"},
                       {"Malware RegKey", "SpyBar", lower + "\\NoBrace", "", kHkcu + lower + "\\NoBrace", "", "0"}}));
}

TEST_F(RegistryScanTest, KeyChecksOpenForReadingAndNeedARootAndAKey) {
    MakeKey(HKEY_CURRENT_USER, base_ + "\\Present");
    struct Case {
        std::string path;
        long status;
        std::string subKey;
    };
    // Each case gives a path, the status expected from CheckRegistryKey, and what it must leave in
    // subKey: the part below the root on success, or an empty string otherwise.
    const Case cases[] = {
        {kHkcu + base_ + "\\Present", 0, base_ + "\\Present"},
        {kHkcu + base_ + "\\Absent", ERROR_FILE_NOT_FOUND, base_ + "\\Absent"},
        {"HKEY_CURRENT_USER\\", ERROR_FILE_NOT_FOUND, ""},                // a root alone names no key
        {"HKEY_CURRENT_USER", ERROR_FILE_NOT_FOUND, ""},                  // nor does a bare root name
        {"Software\\Microsoft", ERROR_FILE_NOT_FOUND, ""},                // no root: not "an existing key"
        {"X\\" + kHkcu + base_ + "\\Present", ERROR_FILE_NOT_FOUND, ""},  // the root must lead
        {"hkey_current_user\\" + base_ + "\\Present", ERROR_FILE_NOT_FOUND, ""},
        {"HKEY_LOCAL_MACHINE\\Software", 0, "Software"},
    };
    for (const Case& c : cases) {
        // Seeded with text so the test shows the output is overwritten, not left untouched, when
        // the check fails.
        std::string subKey = "stale";
        EXPECT_EQ(Engine().CheckRegistryKey(c.path, subKey), c.status) << c.path;
        EXPECT_EQ(subKey, c.subKey) << c.path;
    }

    // The key list: only existing keys with a spy name, recorded under the path below the root.
    auto add = [](const std::string& spy, const std::string& key) {
        base::ListItem& row = Engine().lists.lstRegKSearch.ListItems.Add("REG KEY");
        row.SubItems(1) = spy;
        row.SubItems(2) = key;
    };
    add("Spy", kHkcu + base_ + "\\Present");
    // The key exists, but a row with an empty spy name yields nothing.
    add("", kHkcu + base_ + "\\Present");
    add("Spy", kHkcu + base_ + "\\Absent");
    // A bare root, with or without its backslash, names no key, so these two rows find nothing.
    add("Spy", "HKEY_CURRENT_USER");
    add("Root", "HKEY_CURRENT_USER\\");
    Engine().CheckRegKList();
    EXPECT_EQ(Findings(),
              (R{{"Malware RegKey", "Spy", base_ + "\\Present", "", kHkcu + base_ + "\\Present", "", "0"}}));
    EXPECT_EQ(Engine().counters.RegistryItemsSearched, 5) << "every row is shown, tested or not";
}

TEST_F(RegistryScanTest, KeyThatMayOnlyBeReadIsFound) {
    // A key whose access list lets everyone read and nobody write.
    const std::string path = base_ + "\\ReadOnly";
    MakeKey(HKEY_CURRENT_USER, path);
    {
        base::RegKey key;
        ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, WRITE_DAC, key.put()), ERROR_SUCCESS);
        // The DACL grants Everyone read access plus WRITE_DAC and DELETE, so the key can still be
        // deleted in TearDown.
        SECURITY_DESCRIPTOR sd;
        InitializeSecurityDescriptor(&sd, SECURITY_DESCRIPTOR_REVISION);
        BYTE aclBuffer[256];
        PACL acl = reinterpret_cast<PACL>(aclBuffer);
        InitializeAcl(acl, sizeof aclBuffer, ACL_REVISION);
        SID_IDENTIFIER_AUTHORITY world = SECURITY_WORLD_SID_AUTHORITY;
        PSID everyone = nullptr;
        AllocateAndInitializeSid(&world, 1, SECURITY_WORLD_RID, 0, 0, 0, 0, 0, 0, 0, &everyone);
        AddAccessAllowedAce(acl, ACL_REVISION, KEY_READ | WRITE_DAC | DELETE, everyone);
        SetSecurityDescriptorDacl(&sd, TRUE, acl, FALSE);
        RegSetKeySecurity(key.get(), DACL_SECURITY_INFORMATION, &sd);
        FreeSid(everyone);
    }
    base::RegKey writable;
    // If a wider open still succeeds, the DACL is not enforced and the test could not show
    // anything, so it is skipped.
    if (RegOpenKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, 0x3F, writable.put()) == ERROR_SUCCESS)
        GTEST_SKIP() << "this Windows does not hold registry access lists";
    std::string subKey;
    // The key check needs only read access, so it returns 0 here.
    EXPECT_EQ(Engine().CheckRegistryKey(kHkcu + path, subKey), 0);
    base::ListItem& row = Engine().lists.lstRegKSearch.ListItems.Add("REG KEY");
    row.SubItems(1) = "Spy";
    row.SubItems(2) = kHkcu + path;
    Engine().CheckRegKList();
    EXPECT_EQ(Findings().size(), 1u);
}

TEST_F(RegistryScanTest, AKeyThatCannotBeReadIsLoggedByItsPlaceAndNeverLooksClean) {
    const std::string walk = base_ + "\\Walk", locked = walk + "\\Locked";
    SetValue(HKEY_CURRENT_USER, locked, "Hidden", REG_SZ, "c:\\evil\\EvilToken.exe");
    SetValue(HKEY_CURRENT_USER, walk + "\\Open", "Plain", REG_SZ, "c:\\good\\tool.exe");
    // Everyone may change the key's access list and delete it, nobody may read it.
    auto grant = [&](DWORD rights) {
        base::RegKey key;
        ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, locked.c_str(), 0, WRITE_DAC, key.put()), ERROR_SUCCESS);
        PSECURITY_DESCRIPTOR sd = nullptr;
        char sddl[64];
        wsprintfA(sddl, "D:(A;;0x%lX;;;WD)", static_cast<unsigned long>(rights));
        ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorA(sddl, SDDL_REVISION_1, &sd, nullptr));
        EXPECT_EQ(RegSetKeySecurity(key.get(), DACL_SECURITY_INFORMATION, sd), ERROR_SUCCESS);
        LocalFree(sd);
    };
    // With WRITE_DAC and DELETE but no read, every open that the scanner makes for reading fails,
    // while the test can still restore the key and delete it.
    grant(WRITE_DAC | DELETE);
    // The destructor runs at every exit, including GTEST_SKIP and fatal failures, and restores
    // full access so TearDown's DeleteTree can open and empty the key.
    struct Restore {
        std::function<void()> f;
        ~Restore() { f(); }
    } restore{[&] { grant(KEY_ALL_ACCESS); }};
    {
        base::RegKey probe;
        if (RegOpenKeyExA(HKEY_CURRENT_USER, locked.c_str(), 0, KEY_READ, probe.put()) == ERROR_SUCCESS)
            GTEST_SKIP() << "this Windows does not hold registry access lists";
    }
    Fragments({{"EVILTOKEN", "Evil"}});
    // Each expected log line names the key's full path followed by the failing method, so the
    // count below shows which route logged it.
    const std::string place = "Key: " + kHkcu + locked + ", Method: ";
    // Counts overlapping occurrences by resuming the search one character past each hit.
    auto CountOf = [](const std::string& text, const std::string& what) {
        size_t n = 0;
        for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
        return n;
    };
    struct Case {
        const char* method;
        std::function<void()> scan;
    };
    // Each case reaches the locked key by a different route. The walk from its parent is expected
    // to log WalkSubKeys, while starting at the key itself logs ScanRegistryKeys.
    const Case cases[] = {
        {"WalkSubKeys", [&] { Engine().ScanRegistryKeys(HKEY_CURRENT_USER, walk, 2); }},
        {"ScanRegistryValues", [&] { Engine().ScanRegistryValues(HKEY_CURRENT_USER, locked, 2); }},
        {"ScanRegistryKeys", [&] { Engine().ScanRegistryKeys(HKEY_CURRENT_USER, locked, 2); }},
        {"CheckRegistryValueRows",
         [&] {
             base::ListItem& row = Engine().lists.lstRegistry.ListItems.Add(kHkcu + locked);
             row.SubItems(1) = "c:\\evil\\EvilToken.exe";
             row.SubItems(2) = "Evil";
             Engine().CheckRegistryValueRows();
         }},
        {"CheckRegistryKType",
         [&] {
             base::ListItem& row = Engine().lists.lstRegKSearch.ListItems.Add("REG KEY");
             row.SubItems(1) = "Spy";
             row.SubItems(2) = kHkcu + locked;
             Engine().CheckRegKList();
         }},
    };
    for (const Case& c : cases) {
        Fresh();
        // Rows added by an earlier case are removed so each scan checks only its own row. The
        // error log is not cleared, so it is counted before and after.
        Engine().lists.lstRegistry.ListItems.Clear();
        Engine().lists.lstRegKSearch.ListItems.Clear();
        const size_t before = CountOf(ErrorLog(), place + c.method);
        c.scan();
        // Exactly one new log line per scan, and the unread counter and the summary line both
        // count one place.
        EXPECT_EQ(CountOf(ErrorLog(), place + c.method), before + 1) << c.method << "\n" << ErrorLog();
        EXPECT_EQ(Engine().counters.UnreadPlaces, 1) << c.method;
        EXPECT_NE(scanlog::RegistrySection(Engine()).find("Keys that could not be read (see the error log) :1"),
                  std::string::npos)
            << c.method;
    }
    // A key that is not there is nothing to tell, and a clean scan's log says nothing of it.
    Fresh();
    Engine().ScanRegistryValues(HKEY_CURRENT_USER, base_ + "\\Missing", 2);
    Engine().ScanRegistryKeys(HKEY_CURRENT_USER, walk + "\\Open", 2);
    EXPECT_EQ(Engine().counters.UnreadPlaces, 0);
    EXPECT_EQ(scanlog::RegistrySection(Engine()).find("could not be read"), std::string::npos);
}

TEST_F(RegistryScanTest, ValueDataRowsGoOnPastAFaultyOne) {
    const std::string data = base_ + "\\Data";
    SetValue(HKEY_CURRENT_USER, data, "Start Page", REG_SZ, "http://www.CoolWebSearch.com/");
    SetValue(HKEY_CURRENT_USER, data, "Search", REG_EXPAND_SZ, "  %WINDIR%\\coolsearch.htm ");
    SetValue(HKEY_CURRENT_USER, data, "Empty", REG_SZ, "");
    SetValue(HKEY_CURRENT_USER, data, "Clean", REG_SZ, "about:blank");
    // A value-data row: spy name as the row text, then key, value name, data pattern, and in
    // subitem 4 a text that appears in the finding's fourth column.
    auto add = [](const std::string& t, const std::string& k, const std::string& v, const std::string& d,
                  const std::string& r) {
        base::ListItem& row = Engine().lists.lstRegValueData.ListItems.Add(t);
        row.SubItems(1) = k;
        row.SubItems(2) = v;
        row.SubItems(3) = d;
        row.SubItems(4) = r;
    };
    const std::string full = kHkcu + data;
    add("", full, "Start Page", "cool", "");                    // no spy name: logged, skipped
    add("NoSlash", "HKEY_CURRENT_USER", "Start Page", "", "");  // no key path: logged, skipped
    // The pattern's spaces and lower case still match "CoolWebSearch" inside the data, while the
    // finding keeps the pattern exactly as written.
    add("Cool", full, "Start Page", " coolwebsearch ", "about:blank");
    add("AnyData", full, "Clean", "", "");  // an empty pattern matches any data
    add("NoData", full, "Empty", "", "");   // but not empty data
    // An absent value gives no finding and is not one of the two logged rows.
    add("Missing", full, "Absent", "", "");
    // An empty value name checks every value of the key. COOLSEARCH is found in Search's
    // expanded-string data, but not in "CoolWebSearch", where "Web" stands between the two words.
    add("Search", full, "", "COOLSEARCH", "");  // every value of the key, REG_EXPAND_SZ as text
    // The log length taken here marks where this call's entries begin.
    const size_t logBefore = ErrorLog().size();
    Engine().checkRegValueData();
    EXPECT_EQ(Findings(), (R{{"Malware RegData", "Cool", "Start Page", "about:blank", full, " coolwebsearch ", "0"},
                             {"Malware RegData", "AnyData", "Clean", "", full, "", "0"},
                             {"Malware RegData", "Search", "Search", "", full, "COOLSEARCH", "0"}}));
    const std::string log = ErrorLog().substr(logBefore);
    size_t entries = 0;
    for (size_t at = log.find("malware type or key not valid , Error Number: 505, Method: checkRegValueData");
         at != std::string::npos;
         at = log.find("malware type or key not valid , Error Number: 505, Method: checkRegValueData", at + 1))
        ++entries;
    // The two entries are the row with no spy name and the row with no key path.
    EXPECT_EQ(entries, 2u) << log;
}

TEST_F(RegistryScanTest, ValueDataUnderEveryUser) {
    const std::string data = base_ + "\\Users";
    SetValue(HKEY_CURRENT_USER, data, "Start Page", REG_SZ, "http://spy.example/");
    base::ListItem& row = Engine().lists.lstRegValueData.ListItems.Add("Spy");
    // The SID in this path is not the current user's. With the option on, the expected finding
    // still comes from the hive that holds the test's value, so its reported key does not follow
    // the row's SID.
    row.SubItems(1) = "HKEY_USERS\\S-1-5-21-1\\" + data;
    row.SubItems(2) = "Start Page";
    row.SubItems(3) = "spy.example";
    Engine().checkRegValueData();
    EXPECT_TRUE(Findings().empty()) << "with the all-users option off, HKEY_USERS rows find nothing";
    gb_scanAllUserAccounts = true;
    Engine().checkRegValueData();
    const auto rows = Findings();
    ASSERT_EQ(rows.size(), 1u) << "the current user's hive holds the value";
    EXPECT_EQ(rows[0][4].rfind("HKEY_USERS\\", 0), 0u) << rows[0][4];
    EXPECT_EQ(rows[0][4].substr(rows[0][4].size() - data.size()), data);
    // The user's classes hive is not where this value is reported.
    EXPECT_EQ(rows[0][4].find("Classes"), std::string::npos);
}

TEST_F(RegistryScanTest, IndexedMatchersFindWhatTheRowByRowOnesFind) {
    // A generated branch: names and data that hold fragments here and there.
    const std::string branch = base_ + "\\Branch";
    std::vector<std::pair<std::string, std::string>> fragments;
    // Fragment text is FRAG<n>X with n = f*7 % 1000. For example, f=2 gives FRAG14X, and from
    // f=143 the numbers wrap (143*7 % 1000 = 1), giving FRAG1X.
    for (int f = 0; f < 150; ++f)
        fragments.push_back({"FRAG" + std::to_string(f * 7 % 1000) + "X", "Spy" + std::to_string(f)});
    // AG1 lies inside fragments such as FRAG1X and FRAG14X, so one text can match both a short and
    // a long fragment.
    fragments.push_back({"AG1", "Short"});    // inside other fragments
    // FRAG7X repeats the fragment of f=1 (1*7 = 7) under a second spy name.
    fragments.push_back({"FRAG7X", "Twin"});  // a second row of one fragment
    Fragments(fragments);
    // 144 keys K<a>\S<b>. For a = 0, 5 and 10 the key name carries frag14x, which matches FRAG14X.
    // V data holds frag<3*(12a+b)>x; for example, a=1 and b=2 give frag42x, which is FRAG42X for
    // f=6.
    for (int a = 0; a < 12; ++a)
        for (int b = 0; b < 12; ++b) {
            const std::string key =
                branch + "\\K" + std::to_string(a) + (a % 5 == 0 ? "frag14x" : "") + "\\S" + std::to_string(b);
            SetValue(HKEY_CURRENT_USER, key, "V" + std::to_string(b), REG_SZ,
                     "c:\\p\\frag" + std::to_string((a * 12 + b) * 3) + "x.exe");
            SetValue(HKEY_CURRENT_USER, key, "D", REG_DWORD, std::string("\7\0\0\0", 4));
            SetValue(HKEY_CURRENT_USER, key, "E", REG_EXPAND_SZ, "%TEMP%\\Frag" + std::to_string(b * 7) + "X");
            // A text beyond ASCII (the code page's "é"): matched upper-cased as a whole.
            SetValue(HKEY_CURRENT_USER, key, "N", REG_SZ, "caf\xE9 frag" + std::to_string(b * 14) + "x");
        }
    // REGV rows: some keys named twice, in two letter cases.
    for (int r = 0; r < 40; ++r) {
        // For example, r=13 gives a=1 and b=5. Rows r and r+12 always give the same a and b, so
        // each key named here is named up to four times.
        const int a = r % 12, b = (r * 5) % 12;
        std::string key = "HKEY_CURRENT_USER\\" + branch + "\\K" + std::to_string(a) + (a % 5 == 0 ? "frag14x" : "") +
                          "\\S" + std::to_string(b);
        if (r % 3 == 0) key = base::UCase(key);
        base::ListItem& row = Engine().lists.lstRegistry.ListItems.Add(key);
        // Odd rows name the value V<b>. Even rows give 0x00000007, the display text of the DWORD
        // value D.
        row.SubItems(1) = r % 2 ? "V" + std::to_string(b) : "0x00000007";
        row.SubItems(2) = "Row" + std::to_string(r);
    }
    // Runs the same walk and value-row check with either the indexed matchers or the row-by-row
    // ones, returning the findings and the item counter for comparison.
    auto run = [&](bool reference) {
        Engine().useReferenceMatchers = reference;
        results::Findings().Clear();
        Engine().ResetCounters();
        Engine().ScanRegistryKeys(HKEY_CURRENT_USER, branch, 2);
        Engine().CheckRegistryValueRows();
        return std::make_pair(Findings(), Engine().counters.RegistryItemsSearched);
    };
    const auto indexed = run(false);
    const auto reference = run(true);
    // More than 40 findings keeps the comparison from passing on two empty results.
    EXPECT_GT(indexed.first.size(), 40u);
    EXPECT_EQ(indexed.first, reference.first);
    EXPECT_EQ(indexed.second, reference.second);
}

TEST_F(RegistryScanTest, StopFlagEndsADeepWalkAtOnce) {
    const std::string branch = base_ + "\\Deep";
    // 1000 keys of one value each, with a fragment that matches nothing, so an unstopped walk
    // would visit them all.
    for (int a = 0; a < 40; ++a)
        for (int b = 0; b < 25; ++b)
            SetValue(HKEY_CURRENT_USER, branch + "\\A" + std::to_string(a) + "\\B" + std::to_string(b), "v", REG_SZ,
                     "data");
    Fragments({{"NOTHING", "N"}});
    // Stopped at the first pump once the walk has begun (pumps come by the clock, so how far the walk
    // got by then depends on the machine): from there it ends at once.
    class Stopper : public RecordingProgress {
    public:
        const long* searched = nullptr;
        long searchedAtStop = -1;
        std::chrono::steady_clock::time_point stoppedAt;
        // On the first pump after at least one item is counted, it sets the global abort flag and
        // records the count and the time. Every later pump returns at once.
        void Pump() override {
            if (searchedAtStop >= 0 || *searched == 0) return;
            gb_scanAborted = true;
            searchedAtStop = *searched;
            stoppedAt = std::chrono::steady_clock::now();
        }
    } stopper;
    // Points at the live counter, so Pump reads the walk's progress while it runs.
    stopper.searched = &Engine().counters.RegistryItemsSearched;
    Engine().SetProgress(&stopper);
    Engine().ScanRegistryKeys(HKEY_CURRENT_USER, branch, 2);
    const auto end = std::chrono::steady_clock::now();
    // The fixture's progress is put back before stopper goes out of scope, so the engine is not
    // left holding a pointer to it.
    Engine().SetProgress(&progress_);
    if (stopper.searchedAtStop < 0) GTEST_SKIP() << "the walk ended before it was stopped";
    // Less than 0.2 seconds from the stop to the walk's return.
    EXPECT_LT(std::chrono::duration<double>(end - stopper.stoppedAt).count(), 0.2);
    EXPECT_LE(Engine().counters.RegistryItemsSearched, stopper.searchedAtStop + 10)
        << "the walk went on after the stop (a key or two may end)";
}

TEST_F(RegistryScanTest, LinkBackUpTheTreeIsNoLoop) {
    // A registry link inside the branch that points at the branch itself.
    const std::string branch = base_ + "\\Linked";
    MakeKey(HKEY_CURRENT_USER, branch + "\\SpyBarKey");
    std::string sid;
    {
        HANDLE raw = nullptr;
        ASSERT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &raw));
        base::Handle token(raw);
        BYTE buffer[256];
        DWORD size = 0;
        ASSERT_TRUE(GetTokenInformation(token.get(), TokenUser, buffer, sizeof buffer, &size));
        char* text = nullptr;
        ASSERT_TRUE(ConvertSidToStringSidA(reinterpret_cast<TOKEN_USER*>(buffer)->User.Sid, &text));
        sid = text;
        LocalFree(text);
    }
    const std::string target = "\\Registry\\User\\" + sid + "\\" + branch;
    // A link key is deleted as itself (deleting it by its path would reach its target).
    struct LinkRemover {
        std::string path;
        ~LinkRemover() {
            base::RegKey self;
            if (RegOpenKeyExA(HKEY_CURRENT_USER, path.c_str(), REG_OPTION_OPEN_LINK, KEY_ALL_ACCESS, self.put()) !=
                ERROR_SUCCESS)
                return;
            using NtDeleteKeyFn = LONG(WINAPI*)(HANDLE);
            auto del = reinterpret_cast<NtDeleteKeyFn>(GetProcAddress(GetModuleHandleA("ntdll.dll"), "NtDeleteKey"));
            if (del) del(self.get());
        }
    } remover{branch + "\\Loop"};
    base::RegKey link;
    // The link is volatile. If it cannot be created, the test is skipped.
    if (RegCreateKeyExA(HKEY_CURRENT_USER, (branch + "\\Loop").c_str(), 0, nullptr,
                        REG_OPTION_CREATE_LINK | REG_OPTION_VOLATILE, KEY_ALL_ACCESS | KEY_CREATE_LINK, nullptr,
                        link.put(), nullptr) != ERROR_SUCCESS)
        GTEST_SKIP() << "this Windows makes no registry links";
    // Each char is widened as-is. The size counts only the characters, so no terminating NUL is
    // stored in the target.
    std::wstring wide(target.begin(), target.end());
    ASSERT_EQ(RegSetValueExW(link.get(), L"SymbolicLinkValue", 0, REG_LINK, reinterpret_cast<const BYTE*>(wide.data()),
                             static_cast<DWORD>(wide.size() * sizeof(wchar_t))),
              ERROR_SUCCESS);
    // The link's handle is closed before the walk starts.
    link.reset();
    {
        base::RegKey through;
        // Reaching SpyBarKey through Loop shows the link really leads back to the branch;
        // otherwise there is no loop to test.
        if (RegOpenKeyExA(HKEY_CURRENT_USER, (branch + "\\Loop\\SpyBarKey").c_str(), 0, KEY_READ, through.put()) !=
            ERROR_SUCCESS)
            GTEST_SKIP() << "the link does not lead anywhere here";
    }
    Fragments({{"SPYBAR", "SpyBar"}});
    Engine().ScanRegistryKeys(HKEY_CURRENT_USER, branch, 2);
    // One finding only, with nothing under Loop\SpyBarKey, so the walk does not follow the link
    // back up the tree.
    EXPECT_EQ(Findings(),
              (R{{"Malware RegKey", "SpyBar", branch + "\\SpyBarKey", "", kHkcu + branch + "\\SpyBarKey", "", "0"}}));
}

// What a 32-bit installer writes on 64-bit Windows lands in the machine's second registry view: the
// key checks, the value rows, the value-data rows and the walks find it there, named by its key in
// that view ("...\Wow6432Node\..."), beside a namesake of the native view, and never twice.
TEST_F(RegistryScanTest, TheThirtyTwoBitViewIsScannedAndNamedAsWindowsShowsIt) {
    const std::string key = "Software\\CorvaneViewScan" + std::to_string(GetCurrentProcessId());
    const std::string twin = "Software\\Wow6432Node\\CorvaneViewScan" + std::to_string(GetCurrentProcessId());
    // Adding the pid to 100000000000 gives a 12-digit number for the last GUID group; for example,
    // pid 4321 gives 100000004321.
    const std::string clsid =
        "CLSID\\{C0A1B2C3-0000-4000-8000-" + std::to_string(100000000000LL + GetCurrentProcessId()) + "}";
    const std::string hklm = "HKEY_LOCAL_MACHINE\\", hkcr = "HKEY_CLASSES_ROOT\\";
    // KEY_WOW64_32KEY makes the write land in the 32-bit view, which appears under Wow6432Node.
    auto write32 = [](HKEY root, const std::string& path, const std::string& name, const std::string& data) {
        base::RegKey k;
        ASSERT_EQ(RegCreateKeyExA(root, path.c_str(), 0, nullptr, 0, KEY_SET_VALUE | KEY_WOW64_32KEY, nullptr, k.put(),
                                  nullptr),
                  ERROR_SUCCESS);
        ASSERT_EQ(RegSetValueExA(k.get(), name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(data.c_str()),
                                 static_cast<DWORD>(data.size() + 1)),
                  ERROR_SUCCESS);
    };
    // Deletes the native key, its 32-bit twin and the 32-bit class key. It runs first to clear
    // leftovers, and again from Dropped's destructor at every exit.
    auto drop = [&] {
        RegDeleteTreeA(HKEY_LOCAL_MACHINE, key.c_str());
        RegDeleteTreeA(HKEY_LOCAL_MACHINE, twin.c_str());
        RegDeleteTreeA(HKEY_CLASSES_ROOT, ("Wow6432Node\\" + clsid).c_str());
    };
    drop();
    struct Dropped {
        std::function<void()> f;
        ~Dropped() { f(); }
    } dropped{drop};
    ASSERT_NO_FATAL_FAILURE(write32(HKEY_LOCAL_MACHINE, key + "\\SpyKey", "Run", "c:\\spy\\viewspy.exe"));
    ASSERT_NO_FATAL_FAILURE(write32(HKEY_LOCAL_MACHINE, key + "\\Only32", "", "x"));
    ASSERT_NO_FATAL_FAILURE(write32(HKEY_CLASSES_ROOT, clsid + "\\InprocServer32", "", "c:\\spy\\ViewSpyBand.dll"));
    // The native view's namesake of one key.
    SetValue(HKEY_LOCAL_MACHINE, key + "\\SpyKey", "Native", REG_SZ, "c:\\good\\tool.exe");

    auto addKeyRow = [](const std::string& spy, const std::string& path) {
        base::ListItem& row = Engine().lists.lstRegKSearch.ListItems.Add("REG KEY");
        row.SubItems(1) = spy;
        row.SubItems(2) = path;
    };
    // Both is expected twice, once per view; Only32 once, under twin; Named32 once, not again via
    // its native spelling.
    addKeyRow("Both", hklm + key + "\\SpyKey");
    addKeyRow("Only32", hklm + key + "\\Only32");
    addKeyRow("Named32", hklm + twin + "\\Only32");  // named in its view already
    Engine().CheckRegKList();
    EXPECT_EQ(Sorted(Findings()),
              Sorted(R{
                  {"Malware RegKey", "Both", key + "\\SpyKey", "", hklm + key + "\\SpyKey", "", "0"},
                  {"Malware RegKey", "Both", twin + "\\SpyKey", "", hklm + twin + "\\SpyKey", "", "0"},
                  {"Malware RegKey", "Only32", twin + "\\Only32", "", hklm + twin + "\\Only32", "", "0"},
                  {"Malware RegKey", "Named32", twin + "\\Only32", "", hklm + twin + "\\Only32", "", "0"},
              }))
        << "a row named in the 32-bit view is that key alone";

    // Value rows and value-data rows, indexed and row by row alike.
    for (bool reference : {false, true}) {
        Fresh();
        Engine().useReferenceMatchers = reference;
        base::ListItem& v = Engine().lists.lstRegistry.ListItems.Add(hklm + key + "\\SpyKey");
        v.SubItems(1) = "c:\\spy\\viewspy.exe";
        v.SubItems(2) = "ValueRow";
        Engine().CheckRegistryValueRows();
        // The native key's only value, Native, is clean, so the one finding comes from the twin's
        // Run value.
        EXPECT_EQ(Findings(), (R{{"Malware RegValue", "ValueRow", "Run", "", hklm + twin + "\\SpyKey",
                                  RegText("c:\\spy\\viewspy.exe"), "0"}}))
            << (reference ? "row by row" : "indexed");
        Engine().lists.lstRegistry.ListItems.Clear();
    }
    Engine().useReferenceMatchers = false;
    Fresh();
    base::ListItem& d = Engine().lists.lstRegValueData.ListItems.Add("DataRow");
    d.SubItems(1) = hklm + key + "\\SpyKey";
    // An empty value name checks every value of the key in each view.
    d.SubItems(2) = "";
    d.SubItems(3) = "viewspy";
    Engine().checkRegValueData();
    EXPECT_EQ(Findings(), (R{{"Malware RegData", "DataRow", "Run", "", hklm + twin + "\\SpyKey", "viewspy", "0"}}));

    // The walks: the place, then its twin; the class identifiers of both views.
    Fresh();
    Fragments({{"VIEWSPY", "Walk"}});
    Engine().ScanRegistryKeys(HKEY_LOCAL_MACHINE, key, 2);
    // The class walk reports the 32-bit class key by its Wow6432Node path under HKEY_CLASSES_ROOT.
    Engine().ScanRegistryKeys(HKEY_CLASSES_ROOT, "CLSID", 2);
    const std::string guid = clsid.substr(6);
    EXPECT_EQ(
        Sorted(Findings()),
        Sorted(R{
            {"Malware RegValue", "Walk", "Run", "", hklm + twin + "\\SpyKey", RegText("c:\\spy\\viewspy.exe"), "0"},
            {"Malware RegKey", "Walk", "Wow6432Node\\" + clsid, "", hkcr + "Wow6432Node\\" + clsid, "", "0"},
        }));
}

// One value name in the same key of both views, and in a key of its own beside them: each is a
// finding of its own, told apart by its key, from every route that records values (the value rows,
// the value-data rows, the walks); the same value reported again by another spelling of its key is
// the same finding.
TEST_F(RegistryScanTest, AValueInBothViewsAndAnotherKeyIsAFindingInEach) {
    const std::string key = "Software\\CorvaneBothViews" + std::to_string(GetCurrentProcessId());
    const std::string twin = "Software\\Wow6432Node\\CorvaneBothViews" + std::to_string(GetCurrentProcessId());
    const std::string hklm = "HKEY_LOCAL_MACHINE\\";
    const std::string data = "c:\\spy\\bothspy.exe";
    auto drop = [&] {
        RegDeleteTreeA(HKEY_LOCAL_MACHINE, key.c_str());
        RegDeleteTreeA(HKEY_LOCAL_MACHINE, twin.c_str());
    };
    drop();
    struct Dropped {
        std::function<void()> f;
        ~Dropped() { f(); }
    } dropped{drop};
    // BothSpy is written to Run explicitly in each view, once with KEY_WOW64_64KEY and once with
    // KEY_WOW64_32KEY.
    for (REGSAM view : {REGSAM{KEY_WOW64_64KEY}, REGSAM{KEY_WOW64_32KEY}}) {
        base::RegKey k;
        ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, (key + "\\Run").c_str(), 0, nullptr, 0, KEY_SET_VALUE | view,
                                  nullptr, k.put(), nullptr),
                  ERROR_SUCCESS);
        ASSERT_EQ(RegSetValueExA(k.get(), "BothSpy", 0, REG_SZ, reinterpret_cast<const BYTE*>(data.c_str()),
                                 static_cast<DWORD>(data.size() + 1)),
                  ERROR_SUCCESS);
    }
    SetValue(HKEY_CURRENT_USER, base_ + "\\Run", "BothSpy", REG_SZ, data);
    const R expected = Sorted(R{
        {"Malware RegValue", "Spy", "BothSpy", "", hklm + key + "\\Run", RegText(data), "0"},
        {"Malware RegValue", "Spy", "BothSpy", "", hklm + twin + "\\Run", RegText(data), "0"},
        {"Malware RegValue", "Spy", "BothSpy", "", kHkcu + base_ + "\\Run", RegText(data), "0"},
    });

    for (bool reference : {false, true}) {
        SCOPED_TRACE(reference ? "row by row" : "indexed");
        Fresh();
        Engine().useReferenceMatchers = reference;
        // The third place differs from the first only in letter case. With three rows expected, it
        // adds no finding of its own.
        for (const std::string& place : {hklm + key + "\\Run", kHkcu + base_ + "\\Run", hklm + key + "\\RUN"}) {
            base::ListItem& v = Engine().lists.lstRegistry.ListItems.Add(place);
            v.SubItems(1) = "BothSpy";
            v.SubItems(2) = "Spy";
        }
        Engine().CheckRegistryValueRows();
        EXPECT_EQ(Sorted(Findings()), expected);
        Engine().lists.lstRegistry.ListItems.Clear();
    }
    Engine().useReferenceMatchers = false;

    Fresh();
    // Only two rows, yet three findings are expected, because the HKEY_LOCAL_MACHINE row finds the
    // value in both views.
    for (const std::string& place : {hklm + key + "\\Run", kHkcu + base_ + "\\Run"}) {
        base::ListItem& d = Engine().lists.lstRegValueData.ListItems.Add("Spy");
        d.SubItems(1) = place;
        d.SubItems(3) = "bothspy";
    }
    Engine().checkRegValueData();
    R dataRows;
    // Each row is a copy, so expected stays intact. Every row gets the same new type and pattern,
    // so the sorted order still holds without re-sorting.
    for (Row r : expected) {
        r[0] = "Malware RegData";
        r[5] = "bothspy";
        dataRows.push_back(r);
    }
    EXPECT_EQ(Sorted(Findings()), dataRows);

    Fresh();
    Fragments({{"BOTHSPY", "Spy"}});
    // Flags 1 matches the value name BothSpy. The lower-case "run" on the third call names a key
    // already scanned and adds nothing.
    Engine().ScanRegistryValues(HKEY_LOCAL_MACHINE, key + "\\Run", 1);
    Engine().ScanRegistryValues(HKEY_CURRENT_USER, base_ + "\\Run", 1);
    Engine().ScanRegistryValues(HKEY_LOCAL_MACHINE, key + "\\run", 1);
    EXPECT_EQ(Sorted(Findings()), expected);
}

/*
 * Tests the registry helpers against the live registry, covering CRegister's string save, read and
 * delete, RegistryModule's tree and value deletion and typed reads, REG32's string, enumeration
 * and data helpers, and regview's mapping between the native and the 32-bit views of keys and file
 * paths. Most tests write under a fresh ScratchKey below HKEY_CURRENT_USER, set values through the
 * core_test setters, then compare what each reader returns. A replacement global operator new can
 * be made to refuse large requests, which drives QueryRegString down its failure path so its log
 * entry can be checked. The view tests assert a 64-bit machine and create keys under
 * HKEY_LOCAL_MACHINE.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <new>

#include "base/Modal.h"
#include "base/Text.h"
#include "base/testing/Testing.h"
#include "core/CRegister.h"
#include "core/REG32.h"
#include "core/RegistryModule.h"
#include "core/RegistryView.h"
#include "core/tests/CoreTestSupport.h"

using core_test::KeyExists;
using core_test::ScratchKey;
using core_test::SetDword;
using core_test::SetString;
using namespace std::string_literals;

namespace {
// The root under which every scratch-key test writes, so those tests touch only the current user's
// hive.
const HKEY kCU = HKEY_CURRENT_USER;
// While set, every allocation of more than this many bytes fails as on a machine out of memory.
std::size_t g_refuseAbove = 0;
}  // namespace

// Replaces the allocator for the whole test binary. A zero-byte request asks malloc for one byte,
// so a distinct pointer still comes back. A request above a non-zero limit throws before malloc is
// tried: with the limit at 100000, a 300000-byte buffer fails while a short string does not.
void* operator new(std::size_t size) {
    if (g_refuseAbove && size > g_refuseAbove) throw std::bad_alloc();
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
// The replacement pair allocates with malloc: free is its match, whatever the compiler guesses.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* p) noexcept { std::free(p); }
// The sized form may be chosen for deletes of known size, so it too must free what malloc gave.
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop

// The exact text comes back through both spellings of the key, the one with backslashes at both
// ends and the plain path, so they name one key. An empty value reads as empty rather than as the
// default.
TEST(CRegister, SaveThenGetRoundTripsWithoutTrailingNul) {
    ScratchKey key;
    CRegister reg;
    const std::string section = "\\" + key.path() + "\\Made\\Here\\";  // both backslashes trimmed
    EXPECT_TRUE(reg.REGSaveSetting(kCU, section, "Name", "C:\\x y\\prog.exe /STARTUP"));
    EXPECT_EQ(reg.REGGetSetting(kCU, section, "Name", "dflt"), "C:\\x y\\prog.exe /STARTUP");
    EXPECT_EQ(reg.REGGetSetting(kCU, key / "Made\\Here", "Name", "dflt"), "C:\\x y\\prog.exe /STARTUP");
    EXPECT_TRUE(reg.REGSaveSetting(kCU, section, "Empty", ""));
    EXPECT_EQ(reg.REGGetSetting(kCU, section, "Empty", "dflt"), "");
}

// Both "*" and the empty name reach the key's unnamed value. A missing value and a missing key
// both yield the caller's default rather than an error.
TEST(CRegister, StarNamesTheDefaultValueAndMissingGivesTheDefault) {
    ScratchKey key;
    CRegister reg;
    EXPECT_TRUE(reg.REGSaveSetting(kCU, key.path(), "*", "unnamed"));
    EXPECT_EQ(reg.REGGetSetting(kCU, key.path(), "*", "d"), "unnamed");
    EXPECT_EQ(reg.REGGetSetting(kCU, key.path(), "", "d"), "unnamed");
    EXPECT_EQ(reg.REGGetSetting(kCU, key.path(), "absent", "d"), "d");
    EXPECT_EQ(reg.REGGetSetting(kCU, key / "no\\such\\key", "x", "d"), "d");
}

// A REG_SZ stored without its NUL still reads whole. A DWORD yields the default because only text
// types are read. REG_EXPAND_SZ comes back with its variable unexpanded.
TEST(CRegister, ReadsStringsWithoutNulAndRefusesNonText) {
    ScratchKey key;
    CRegister reg;
    SetString(kCU, key.path(), "NoNul", "whole", REG_SZ, /*withNul=*/false);
    SetDword(kCU, key.path(), "Number", 7);
    SetString(kCU, key.path(), "Expand", "%WINDIR%\\x", REG_EXPAND_SZ);
    EXPECT_EQ(reg.REGGetSetting(kCU, key.path(), "NoNul", "d"), "whole");
    EXPECT_EQ(reg.REGGetSetting(kCU, key.path(), "Number", "d"), "d");
    EXPECT_EQ(reg.REGGetSetting(kCU, key.path(), "Expand", "d"), "%WINDIR%\\x");
}

// At most one backslash goes from each end, so a path with two leading backslashes and one
// trailing keeps a single leading one. A path of one plain name, and the empty path, are returned
// as they are.
TEST(CRegister, TrimKeyPathTakesOneBackslashFromEachEnd) {
    EXPECT_EQ(CRegister::TrimKeyPath("\\\\a\\"), "\\a");
    EXPECT_EQ(CRegister::TrimKeyPath("\\a\\b\\\\"), "a\\b\\");
    EXPECT_EQ(CRegister::TrimKeyPath("a"), "a");
    EXPECT_EQ(CRegister::TrimKeyPath(""), "");
}

TEST(CRegister, DeleteSettingRemovesAValueOrTheKeyItself) {
    ScratchKey key;
    CRegister reg;
    // rooted is the same subkey with a leading backslash, showing that delete trims the path as
    // save does.
    const std::string sub = key / "Sub", rooted = "\\" + sub;
    reg.REGSaveSetting(kCU, sub, "A", "1");
    reg.REGSaveSetting(kCU, sub, "B", "2");
    EXPECT_TRUE(reg.REGDeleteSetting(kCU, rooted, "A"));
    EXPECT_EQ(reg.REGGetSetting(kCU, key / "Sub", "A", "gone"), "gone");
    EXPECT_EQ(reg.REGGetSetting(kCU, key / "Sub", "B", "gone"), "2");
    // A second delete of the same value, or a delete in a key that does not exist, reports false.
    EXPECT_FALSE(reg.REGDeleteSetting(kCU, key / "Sub", "A"));
    EXPECT_FALSE(reg.REGDeleteSetting(kCU, key / "Missing", "A"));
    // An empty value name deletes the key, also when it is written with a leading backslash.
    EXPECT_TRUE(reg.REGDeleteSetting(kCU, rooted, ""));
    EXPECT_FALSE(KeyExists(kCU, key / "Sub"));
}

// The tree goes three levels deep with a sibling branch, so DeleteKey must remove subkeys before
// their parents. It leaves the neighbouring Keep key alone. A second call returns 2, the Win32
// not-found code, and the assertion on base::modal::Seen shows no box was raised for it.
TEST(DeleteKey, DeletesWholeTreesAndReportsMissingKeys) {
    ScratchKey key;
    SetString(kCU, key / "T\\a\\b\\c", "v", "1");
    SetString(kCU, key / "T\\a\\b2", "v", "1");
    SetString(kCU, key / "T\\z", "v", "1");
    SetString(kCU, key / "Keep", "v", "1");
    EXPECT_EQ(RegistryModule::DeleteKey(kCU, key / "T"), 0);
    EXPECT_FALSE(KeyExists(kCU, key / "T"));
    EXPECT_TRUE(KeyExists(kCU, key / "Keep"));
    EXPECT_EQ(RegistryModule::DeleteKey(kCU, key / "T"), 2);  // and no box
    EXPECT_TRUE(base::modal::Seen().empty());
}

// Any code other than success, not found (2) or access denied (5) is returned to the caller
// unchanged. It is also written to the error log with error number 505 and the method name, and
// the assertion searches the log text for that exact line.
TEST(DeleteKey, AnUnexpectedCodeIsLoggedAndReturnedNotTakenAsSuccess) {
    testing_support::ScopedProgramFolder pf;
    ScratchKey key;
    // A path the registry refuses outright (a leading backslash) gives ERROR_BAD_PATHNAME.
    long rc = RegistryModule::DeleteKey(kCU, "\\" + key.path());
    EXPECT_NE(rc, 0);
    EXPECT_NE(rc, 2);
    EXPECT_NE(rc, 5);
    const std::string log = core_test::ErrorLogText();
    EXPECT_NE(
        log.find("Error Description: Erroor code " + std::to_string(rc) + ", Error Number: 505, Method: DeleteKey"),
        std::string::npos)
        << log;
}

// The unnamed value is created first, then DeleteValue is given an empty name. It refuses that
// name, so the default data survives. A value whose name equals the key's own path is an ordinary
// value and stays too.
TEST(DeleteValue, DeletesNamedValuesOnlyAndNeverTheDefault) {
    ScratchKey key;
    SetString(kCU, key.path(), "", "default data");
    SetString(kCU, key.path(), "Named", "x");
    SetString(kCU, key.path(), key.path(), "named like the path");
    EXPECT_TRUE(RegistryModule::DeleteValue(kCU, key.path(), "Named"));
    EXPECT_FALSE(RegistryModule::DeleteValue(kCU, key.path(), "Named"));
    EXPECT_FALSE(RegistryModule::DeleteValue(kCU, key.path(), ""));
    EXPECT_FALSE(RegistryModule::DeleteValue(kCU, key / "nope", "Named"));
    CRegister reg;
    EXPECT_EQ(reg.REGGetSetting(kCU, key.path(), "*", "gone"), "default data");
    EXPECT_EQ(reg.REGGetSetting(kCU, key.path(), key.path(), "gone"), "named like the path");
}

// A REG_SZ stops at its first embedded NUL, so the stored "text" followed by a NUL and "tail"
// reads as "text". DWORDs are printed as signed, so 0xFFFFFFFF gives "-1". A missing value and a
// missing key both read as the empty string.
TEST(QueryRegString, TextsNumbersAndMissingValues) {
    ScratchKey key;
    SetString(kCU, key.path(), "Sz", "text\0tail"s);
    SetString(kCU, key.path(), "NoNul", "bare", REG_SZ, false);
    SetString(kCU, key.path(), "Expand", "%TEMP%\\x", REG_EXPAND_SZ);
    SetDword(kCU, key.path(), "One", 1);
    SetDword(kCU, key.path(), "All", 0xFFFFFFFF);
    // The 4000-character multi-string is larger than a small fixed buffer, so the read must size
    // its buffer from the value.
    SetString(kCU, key.path(), "Multi", std::string(4000, 'm') + '\0', REG_MULTI_SZ);
    struct Row {
        const char* name;
        const char* want;
    };
    for (Row r : {Row{"Sz", "text"}, Row{"NoNul", "bare"}, Row{"Expand", "%TEMP%\\x"}, Row{"One", "1"},
                  Row{"All", "-1"}, Row{"Missing", ""}})
        EXPECT_EQ(RegistryModule::QueryRegString(kCU, key.path(), r.name), r.want) << r.name;
    // A long multi-string reads as its text, without overrunning.
    EXPECT_EQ(RegistryModule::QueryRegString(kCU, key.path(), "Multi"), std::string(4000, 'm'));
    EXPECT_EQ(RegistryModule::QueryRegString(kCU, key / "none", "Sz"), "");
}

// Every type reads as what it holds: the strings of a multi-string (joined by one blank, up to
// the empty string that ends the list), the numbers of a big-endian DWORD and a QWORD.
TEST(QueryRegString, EachTypeReadsForWhatItIs) {
    ScratchKey key;
    struct Row {
        const char* name;
        DWORD type;
        std::string data;
        const char* want;
    };
    // Produces the eight little-endian bytes of a QWORD, least significant first. le64(5) is the
    // byte 05 followed by seven zero bytes.
    auto le64 = [](unsigned long long v) {
        std::string b;
        for (int i = 0; i < 8; ++i) b.push_back(static_cast<char>(v >> (8 * i)));
        return b;
    };
    // Worked values: big-endian bytes 01 02 03 04 give 0x01020304, which is 16909060. The QWORD
    // 0x100000001 gives 4294967297, proving the high 32 bits are used, while all bits set reads as
    // signed -1. A multi-string is joined with blanks and stops at its first empty string.
    const Row rows[] = {
        {"multi", REG_MULTI_SZ, "abcd\0efgh\0\0"s, "abcd efgh"},
        {"multi of one string", REG_MULTI_SZ, "one\0\0"s, "one"},
        {"multi without its last NUL", REG_MULTI_SZ, "a\0b"s, "a b"},
        {"multi ends at its empty string", REG_MULTI_SZ, "a\0\0hidden\0\0"s, "a"},
        {"empty multi", REG_MULTI_SZ, "\0"s, ""},
        {"big-endian 7", REG_DWORD_BIG_ENDIAN, "\0\0\0\x07"s, "7"},
        {"big-endian all bits", REG_DWORD_BIG_ENDIAN, "\xFF\xFF\xFF\xFF"s, "-1"},
        {"big-endian 0x01020304", REG_DWORD_BIG_ENDIAN, "\x01\x02\x03\x04"s, "16909060"},
        {"qword 2^32+1", REG_QWORD, le64(0x100000001ULL), "4294967297"},
        {"qword 5", REG_QWORD, le64(5), "5"},
        {"qword all bits", REG_QWORD, le64(~0ULL), "-1"},
        {"dword 7", REG_DWORD, "\x07\0\0\0"s, "7"},
        {"dword all bits", REG_DWORD, "\xFF\xFF\xFF\xFF"s, "-1"},
    };
    // Written without an added NUL, so each value holds exactly the bytes in the table, including
    // multi-strings that lack their final terminators.
    for (const Row& r : rows) SetString(kCU, key.path(), r.name, r.data, r.type, /*withNul=*/false);
    for (const Row& r : rows) EXPECT_EQ(RegistryModule::QueryRegString(kCU, key.path(), r.name), r.want) << r.name;
}

// An empty string value, stored with or without its NUL, is an empty text to every reader; only
// a missing value gives the reader's default.
TEST(RegistryReads, AnEmptyStringValueReadsTheSameThroughEveryHelper) {
    ScratchKey key;
    struct Row {
        const char* name;
        DWORD type;
        bool withNul;
    };
    const Row rows[] = {
        {"zero bytes", REG_SZ, false}, {"one NUL", REG_SZ, true}, {"expandable, zero bytes", REG_EXPAND_SZ, false}};
    // All three variants hold no text at all. They differ only in type and in whether a
    // terminating NUL is stored.
    for (const Row& r : rows) SetString(kCU, key.path(), r.name, "", r.type, r.withNul);
    CRegister reg;
    // RegGetValueData takes an open handle rather than a path, so the key is opened once for all
    // rows.
    base::RegKey k = REG32::RegOpenKeyQuery(kCU, key.path());
    ASSERT_TRUE(k);
    for (const Row& r : rows) {
        EXPECT_EQ(reg.REGGetSetting(kCU, key.path(), r.name, "dflt"), "") << r.name;
        EXPECT_EQ(REG32::RegGetString(kCU, key.path(), r.name), std::optional<std::string>("")) << r.name;
        EXPECT_EQ(RegistryModule::QueryRegString(kCU, key.path(), r.name), "") << r.name;
        EXPECT_EQ(REG32::RegGetValueData(k.get(), r.name), "") << r.name;
    }
    // Only a missing value falls back: the default from REGGetSetting, nullopt from RegGetString.
    EXPECT_EQ(reg.REGGetSetting(kCU, key.path(), "missing", "dflt"), "dflt");
    EXPECT_EQ(REG32::RegGetString(kCU, key.path(), "missing"), std::nullopt);
}

TEST(REG32, GetAndSetStrings) {
    ScratchKey key;
    // The intermediate keys New and Deep do not exist yet, so RegSetString must create the whole
    // path.
    EXPECT_TRUE(REG32::RegSetString(kCU, key / "New\\Deep", "V", "value"));
    // Written with its terminating NUL, so every reader sees the whole text.
    CRegister reg;
    EXPECT_EQ(reg.REGGetSetting(kCU, key / "New\\Deep", "V", "d"), "value");
    EXPECT_EQ(REG32::RegGetString(kCU, key / "New\\Deep", "V"), std::optional<std::string>("value"));
    SetDword(kCU, key.path(), "Dw", 5);
    SetString(kCU, key.path(), "Ex", "%PATH%", REG_EXPAND_SZ);
    // RegGetString yields nullopt for a non-text type and for a missing key. It accepts
    // REG_EXPAND_SZ, leaving it unexpanded.
    EXPECT_EQ(REG32::RegGetString(kCU, key.path(), "Dw"), std::nullopt);
    EXPECT_EQ(REG32::RegGetString(kCU, key.path(), "Ex"), std::optional<std::string>("%PATH%"));
    EXPECT_EQ(REG32::RegGetString(kCU, key / "missing", "V"), std::nullopt);
    // SaveRegValue trims one backslash from each end of the path, as CRegister does.
    EXPECT_TRUE(REG32::SaveRegValue(kCU, "\\" + key.path() + "\\", "S", "saved"));
    EXPECT_EQ(REG32::RegGetString(kCU, key.path(), "S"), std::optional<std::string>("saved"));
}

TEST(REG32, EnumerationCountsNamesAndData) {
    ScratchKey key;
    for (const char* sub : {"one", "two", "three"}) SetString(kCU, key / sub, "x", "1");
    SetString(kCU, key.path(), " Spaced ", "  padded data  ");
    SetString(kCU, key.path(), "Big", std::string(5000, 'b'));

    // RegEnumSubKeys appends to the global gb_uninstallKeys rather than returning a list, so the
    // global is cleared first.
    gb_uninstallKeys.clear();
    REG32::RegEnumSubKeys(kCU, key.path());
    std::vector<std::string> names = gb_uninstallKeys;
    // Enumeration order is not relied on, so the names are sorted before the comparison.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"one", "three", "two"}));
    REG32::RegEnumSubKeys(kCU, key / "missing");
    // Enumerating a missing key adds nothing, so the three names from the first call remain.
    EXPECT_EQ(gb_uninstallKeys.size(), 3u);

    base::RegKey k = REG32::RegOpenKeyQuery(kCU, key.path());
    ASSERT_TRUE(k);
    EXPECT_FALSE(REG32::RegOpenKeyQuery(kCU, key / "missing"));
    // For this key, selector 1 gives the subkey count 3, selector 0 gives the value count 2, and
    // selector 2 gives 0.
    EXPECT_EQ(REG32::RegQueryCount(k.get(), 1), 3);
    EXPECT_EQ(REG32::RegQueryCount(k.get(), 0), 2);
    EXPECT_EQ(REG32::RegQueryCount(k.get(), 2), 0);

    std::vector<std::string> values;
    for (DWORD i = 0; i < 2; ++i) values.push_back(REG32::RegEnumValueName(k.get(), i));
    std::sort(values.begin(), values.end());
    // Names come back trimmed and without NULs, even beside data larger than any fixed area.
    EXPECT_EQ(values, (std::vector<std::string>{"Big", "Spaced"}));
    // An index past the last value gives an empty name rather than an error.
    EXPECT_EQ(REG32::RegEnumValueName(k.get(), 7), "");
    // The value must be looked up by its untrimmed name, blanks included, yet its data comes back
    // trimmed of the surrounding blanks.
    EXPECT_EQ(REG32::RegGetValueData(k.get(), " Spaced "), "padded data");
    EXPECT_EQ(REG32::RegGetValueData(k.get(), "Big"), std::string(5000, 'b'));
    EXPECT_EQ(REG32::RegGetValueData(k.get(), "nothing"), "");
}

// The 300000-byte value exceeds the 100000-byte cap, so QueryRegString's buffer allocation throws.
// It returns empty and logs the key path with the value name. The same read with no cap then
// succeeds, showing the failure left no state behind.
TEST(QueryRegString, AFailureIsLoggedWithItsPlaceAndReadsAsNoValue) {
    testing_support::ScopedProgramFolder pf;
    ScratchKey key;
    SetString(kCU, key.path(), "Big", std::string(300000, 'b'));
    g_refuseAbove = 100000;
    const std::string got = RegistryModule::QueryRegString(kCU, key.path(), "Big");
    g_refuseAbove = 0;
    EXPECT_EQ(got, "");
    const std::string log = core_test::ErrorLogText();
    EXPECT_NE(log.find(key.path() + "\\Big, Method: QueryRegString"), std::string::npos) << log;
    EXPECT_EQ(RegistryModule::QueryRegString(kCU, key.path(), "Big"), std::string(300000, 'b'));
}

// A path read from the 32-bit view names the file a 32-bit process reaches by it: System32 is
// SysWOW64 there, less the folders Windows leaves alone; Sysnative is the native System32. Each
// file's 32-bit names lead back to it and to nothing else.
TEST(RegistryView, APathOfTheThirtyTwoBitViewIsWhereA32BitProcessFindsIt) {
    // Only 64-bit Windows has a second view, and every expectation below assumes it.
    ASSERT_TRUE(regview::HasWow64View()) << "the test machine is 64-bit Windows";
    // One buffer serves all three calls. Each string copies the length the call returns before the
    // next call overwrites the buffer.
    char buf[MAX_PATH] = {};
    const std::string win(buf, GetWindowsDirectoryA(buf, MAX_PATH));
    const std::string sys(buf, GetSystemDirectoryA(buf, MAX_PATH));
    const std::string wow(buf, GetSystemWow64DirectoryA(buf, MAX_PATH));
    ASSERT_FALSE(wow.empty());
    // Matching ignores case (the upper-cased System32 case still redirects) and works on whole
    // folder names, so System32x and spooler are redirected or kept by their own rules.
    // drivers\etc, spool and catroot2 stay native, yet other files in drivers move to SysWOW64.
    // Sysnative maps back to System32, a nested system32 folder maps to its SysWOW64 sibling,
    // regedit.exe in the Windows folder maps into SysWOW64, and paths outside these rules stay as
    // they are.
    struct Case {
        std::string path, seen;
    } cases[] = {
        {sys + "\\x.dll", wow + "\\x.dll"},
        {sys, wow},
        {base::UCase(sys) + "\\Sub\\x.dll", wow + "\\Sub\\x.dll"},
        {sys + "\\drivers\\etc\\hosts", sys + "\\drivers\\etc\\hosts"},
        {sys + "\\spool\\x.dll", sys + "\\spool\\x.dll"},
        {sys + "\\catroot2", sys + "\\catroot2"},
        {sys + "\\drivers\\x.sys", wow + "\\drivers\\x.sys"},
        {sys + "\\spooler\\x.dll", wow + "\\spooler\\x.dll"},
        {sys + "x\\x.dll", sys + "x\\x.dll"},
        {wow + "\\x.dll", wow + "\\x.dll"},
        {win + "\\Sysnative\\x.dll", sys + "\\x.dll"},
        {win + "\\lastgood\\system32\\x.dll", win + "\\lastgood\\SysWOW64\\x.dll"},
        {win + "\\regedit.exe", wow + "\\regedit.exe"},
        {win + "\\notepad.exe", win + "\\notepad.exe"},
        {"C:\\Program Files\\x.dll", "C:\\Program Files\\x.dll"},
        {"x.dll", "x.dll"},
        {"", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(regview::FileSeenBy32BitProcess(c.path), c.seen) << c.path;
        // With the 32-bit flag set, FileNamedInView agrees with FileSeenBy32BitProcess; without
        // it, the path is returned unchanged.
        EXPECT_EQ(regview::FileNamedInView(c.path, true), c.seen) << c.path;
        EXPECT_EQ(regview::FileNamedInView(c.path, false), c.path) << c.path;
    }
    using Names = std::vector<std::string>;
    // These are the names a 32-bit process can use to reach each file. A SysWOW64 file is reached
    // by its own name and by System32. A native System32 file is reached only through Sysnative.
    // An exempt spool file is reached by its own name and through Sysnative. Anything else is
    // reached by itself.
    EXPECT_EQ(regview::NamesFor32BitProcess(wow + "\\x.dll"), (Names{wow + "\\x.dll", sys + "\\x.dll"}));
    EXPECT_EQ(regview::NamesFor32BitProcess(sys + "\\x.dll"), (Names{win + "\\Sysnative\\x.dll"}));
    EXPECT_EQ(regview::NamesFor32BitProcess(sys + "\\spool\\x.dll"),
              (Names{sys + "\\spool\\x.dll", win + "\\Sysnative\\spool\\x.dll"}));
    EXPECT_EQ(regview::NamesFor32BitProcess("C:\\Program Files\\x.dll"), (Names{"C:\\Program Files\\x.dll"}));

    // The 32-bit build is itself a 32-bit process: what it walks as System32 is SysWOW64's, and a
    // 32-bit installer's "System32" entry names that very file; the native System32 is its Sysnative.
    namespace d = regview::detail;
    // The extra true argument models a program that is itself 32-bit. For it, System32 and
    // SysWOW64 both name the same file, while an exempt spool file has only its own name.
    EXPECT_EQ(d::NamesFor32BitProcess(sys + "\\x.dll", true), (Names{sys + "\\x.dll", wow + "\\x.dll"}));
    EXPECT_EQ(d::NamesFor32BitProcess(wow + "\\x.dll", true), (Names{wow + "\\x.dll", sys + "\\x.dll"}));
    EXPECT_EQ(d::NamesFor32BitProcess(sys + "\\spool\\x.dll", true), (Names{sys + "\\spool\\x.dll"}));
    // With that flag set, a System32 path asked for in the 32-bit view stays as it is, and in the
    // native view it becomes its Sysnative name. Exempt and unrelated paths are kept.
    EXPECT_EQ(d::FileNamedInView(sys + "\\x.dll", true, true), sys + "\\x.dll");
    EXPECT_EQ(d::FileNamedInView(sys + "\\x.dll", false, true), win + "\\Sysnative\\x.dll");
    EXPECT_EQ(d::FileNamedInView(sys + "\\drivers\\etc\\hosts", false, true), sys + "\\drivers\\etc\\hosts");
    EXPECT_EQ(d::FileNamedInView("C:\\Program Files\\x.dll", false, true), "C:\\Program Files\\x.dll");
}

// The 32-bit programs' view of 64-bit Windows: the names of its keys, and a key there found by the
// native name of the key a 32-bit installer meant.
TEST(RegistryView, NamesTheSecondViewOfTheRedirectedKeysOnly) {
    ASSERT_TRUE(regview::HasWow64View()) << "the test machine is 64-bit Windows";
    // Names are matched without regard to case and keep the caller's case in the result. Under
    // Software the twin gets Wow6432Node after Software. CLSID and Interface keys under Classes,
    // HKEY_CLASSES_ROOT or a user's Classes get it after Classes. TypeLib keys, Software itself,
    // file-extension classes, System keys, look-alike roots, paths already in the second view and
    // a user's plain Software keys give the empty string.
    struct Case {
        HKEY root;
        const char* path;
        const char* twin;
    } cases[] = {
        {HKEY_LOCAL_MACHINE, "SOFTWARE\\Gator", "SOFTWARE\\Wow6432Node\\Gator"},
        {HKEY_LOCAL_MACHINE, "Software\\Microsoft\\Windows\\CurrentVersion\\Run",
         "Software\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\Run"},
        {HKEY_LOCAL_MACHINE, "Software\\Classes\\CLSID\\{1}", "Software\\Classes\\Wow6432Node\\CLSID\\{1}"},
        {HKEY_CLASSES_ROOT, "CLSID", "Wow6432Node\\CLSID"},
        {HKEY_CLASSES_ROOT, "clsid\\{1}\\InprocServer32", "Wow6432Node\\clsid\\{1}\\InprocServer32"},
        {HKEY_CLASSES_ROOT, "Interface\\{2}\\ProxyStubClsid32", "Wow6432Node\\Interface\\{2}\\ProxyStubClsid32"},
        {HKEY_LOCAL_MACHINE, "Software\\Classes\\Interface\\{2}", "Software\\Classes\\Wow6432Node\\Interface\\{2}"},
        // Type libraries are shared between the views.
        {HKEY_CLASSES_ROOT, "TypeLib\\{3}", ""},
        {HKEY_LOCAL_MACHINE, "Software\\Classes\\TypeLib\\{3}", ""},
        // Already in the second view, shared, or no view of its own.
        {HKEY_LOCAL_MACHINE, "Software\\Wow6432Node\\Gator", ""},
        {HKEY_LOCAL_MACHINE, "Software", ""},
        {HKEY_LOCAL_MACHINE, "Software\\Classes\\.txt", ""},
        {HKEY_LOCAL_MACHINE, "System\\CurrentControlSet", ""},
        {HKEY_LOCAL_MACHINE, "SoftwareX\\Gator", ""},
        {HKEY_CLASSES_ROOT, "Wow6432Node\\CLSID", ""},
        {HKEY_CLASSES_ROOT, "txtfile", ""},
        {HKEY_CURRENT_USER, "Software\\Gator", ""},
        {HKEY_CURRENT_USER, "Software\\Classes\\CLSID\\{1}", "Software\\Classes\\Wow6432Node\\CLSID\\{1}"},
        {HKEY_CURRENT_USER, "Software\\Classes\\.txt", ""},
        {HKEY_CURRENT_USER, "Software\\Classes\\Wow6432Node\\CLSID", ""},
    };
    // Wow64Path decides from the name alone without opening any key, as the shared-key test below
    // also shows.
    for (const Case& c : cases) EXPECT_EQ(regview::Wow64Path(c.root, c.path), c.twin) << c.path;
}

TEST(RegistryView, AKeyOfTheSecondViewIsFoundOnlyWhereItIsThere) {
    const std::string path = "Software\\CorvaneViewTest";
    const std::string twin = "Software\\Wow6432Node\\CorvaneViewTest";
    // Removes both views' trees by their explicit names, so the test starts and ends without
    // either key.
    auto drop = [&] {
        RegDeleteTreeA(HKEY_LOCAL_MACHINE, twin.c_str());
        RegDeleteTreeA(HKEY_LOCAL_MACHINE, path.c_str());
    };
    drop();
    // Before either key exists there is no twin. Wow64Twin reports a path only when the key is
    // really present in the 32-bit view.
    EXPECT_EQ(regview::Wow64Twin(HKEY_LOCAL_MACHINE, path), "");
    // A 32-bit installer's key: there in the second view only.
    HKEY key = nullptr;
    // KEY_WOW64_32KEY creates the key in the 32-bit view, the way a 32-bit installer's write
    // lands.
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, KEY_WRITE | KEY_WOW64_32KEY, nullptr,
                              &key, nullptr),
              ERROR_SUCCESS);
    RegCloseKey(key);
    EXPECT_EQ(regview::Wow64Twin(HKEY_LOCAL_MACHINE, path), twin);
    EXPECT_FALSE(core_test::KeyExists(HKEY_LOCAL_MACHINE, path)) << "written in the native view";
    // Both views hold one: two keys.
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    RegCloseKey(key);
    EXPECT_EQ(regview::Wow64Twin(HKEY_LOCAL_MACHINE, path), twin);
    drop();
    // A key outside the redirected part is never read twice.
    EXPECT_EQ(regview::Wow64Twin(HKEY_LOCAL_MACHINE, "System\\CurrentControlSet"), "");

    // A class a 32-bit installer registers for the user alone, where Windows keeps it (Wine's
    // registry does not redirect a user's classes, so it is written by that name here).
    const std::string userClass = "Software\\Classes\\CLSID\\{C0A1B2C3-0000-4000-8000-0000CAFE0001}";
    // Created under the user's Wow6432Node path by that exact name, and deleted by both names
    // afterwards.
    const std::string userTwin = "Software\\Classes\\Wow6432Node\\CLSID\\{C0A1B2C3-0000-4000-8000-0000CAFE0001}";
    RegDeleteTreeA(HKEY_CURRENT_USER, userClass.c_str());
    EXPECT_EQ(regview::Wow64Twin(HKEY_CURRENT_USER, userClass), "");
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, userTwin.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    RegCloseKey(key);
    EXPECT_EQ(regview::Wow64Twin(HKEY_CURRENT_USER, userClass), userTwin);
    RegDeleteTreeA(HKEY_CURRENT_USER, userTwin.c_str());
    RegDeleteTreeA(HKEY_CURRENT_USER, userClass.c_str());
}

// A key Windows shares between the views: the 32-bit view's name leads to the native key itself (as
// a registry link does here), so it has no twin and nothing is read twice.
TEST(RegistryView, AKeySharedBetweenTheViewsHasNoTwin) {
    const std::string path = "Software\\CorvaneViewShared";
    const std::string twin = "Software\\Wow6432Node\\CorvaneViewShared";
    auto drop = [&] {
        base::RegKey link;
        // REG_OPTION_OPEN_LINK opens the link key itself rather than the key it points to. The
        // link is then deleted through that handle with NtDeleteKey from ntdll, looked up at run
        // time.
        if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, twin.c_str(), REG_OPTION_OPEN_LINK, KEY_ALL_ACCESS, link.put()) ==
            ERROR_SUCCESS) {
            using NtDeleteKeyFn = LONG(WINAPI*)(HANDLE);
            auto del = reinterpret_cast<NtDeleteKeyFn>(GetProcAddress(GetModuleHandleA("ntdll.dll"), "NtDeleteKey"));
            if (del) del(link.get());
        }
        RegDeleteTreeA(HKEY_LOCAL_MACHINE, path.c_str());
    };
    drop();
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    RegCloseKey(key);
    HKEY link = nullptr;
    // REG_OPTION_CREATE_LINK turns the twin path into a registry link. REG_OPTION_VOLATILE means
    // the link does not survive a restart even if drop never runs.
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, twin.c_str(), 0, nullptr,
                              REG_OPTION_CREATE_LINK | REG_OPTION_VOLATILE, KEY_ALL_ACCESS, nullptr, &link, nullptr),
              ERROR_SUCCESS);
    // The link target uses the native \Registry\Machine form and is stored as UTF-16, with a byte
    // length that counts no terminating NUL.
    const std::wstring target = L"\\Registry\\Machine\\Software\\CorvaneViewShared";
    const LONG set =
        RegSetValueExW(link, L"SymbolicLinkValue", 0, REG_LINK, reinterpret_cast<const BYTE*>(target.data()),
                       static_cast<DWORD>(target.size() * sizeof(wchar_t)));
    // The handle is closed before the ASSERT, so a failed set cannot leave it open when the test
    // returns.
    RegCloseKey(link);
    ASSERT_EQ(set, ERROR_SUCCESS);
    // By name the twin path still exists, but Wow64Twin sees that it leads to the native key and
    // reports none. SharedBetweenViews confirms the link, and an ordinary key under Software is
    // not shared.
    EXPECT_EQ(regview::Wow64Path(HKEY_LOCAL_MACHINE, path), twin);
    EXPECT_EQ(regview::Wow64Twin(HKEY_LOCAL_MACHINE, path), "") << "the shared key is read once";
    EXPECT_TRUE(regview::SharedBetweenViews(HKEY_LOCAL_MACHINE, path));
    EXPECT_FALSE(regview::SharedBetweenViews(HKEY_LOCAL_MACHINE, "Software\\Microsoft\\Windows\\CurrentVersion"));
    drop();
}

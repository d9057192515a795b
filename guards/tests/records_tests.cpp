// Record files and the win.ini program lines: what is stored comes back exactly.
#include <gtest/gtest.h>

#include "base/RuntimeError.h"
#include "base/TextFile.h"
#include "base/testing/Testing.h"
#include "guards/Places.h"
#include "guards/Records.h"

namespace {

using guards::LineRecord;

TEST(Records, FieldsRoundTripWhateverTheyHold) {
    const std::vector<std::string> fields = {"plain",
                                             "",
                                             "with \"quotes\", commas, and C:\\paths\\%TEMP%",
                                             "two\r\nlines",
                                             "lone\nLF and lone\rCR",
                                             std::string("nul\0inside", 10),
                                             "=?e:looks escaped",
                                             "=?d:looks like details",
                                             "100%25 percent"};
    std::vector<LineRecord> records;
    for (size_t i = 0; i + 2 < fields.size(); i += 3)
        records.push_back({{fields[i], fields[i + 1], fields[i + 2]}, {{"k&=", "v\r\n&="}}});
    std::string text = guards::WriteRecords(records, 3);
    bool truncated = true;
    auto back = guards::ReadRecords(text, 3, &truncated);
    EXPECT_FALSE(truncated);
    ASSERT_EQ(back.size(), records.size());
    for (size_t i = 0; i < records.size(); ++i) {
        EXPECT_EQ(back[i].fields, records[i].fields);
        EXPECT_EQ(back[i].details, records[i].details);
    }
}

TEST(Records, PlainFilesOfEarlierVersionsReadUnchanged) {
    // Six plain lines a record, no details, an empty name line in the middle of the file.
    std::string text =
        "a\r\nEnabled\r\nRegistry(User Run)\r\nCurrent User\r\nCurrent User logs On\r\nC:\\a.exe\r\n"
        "\r\nDisabled\r\nRegistry(User Run)\r\nCurrent User\r\nCurrent User logs On\r\nC:\\b.exe\r\n"
        "c\r\nDisabled\r\nWin.ini Run\r\nAll Users\r\nAny User Logs On\r\nc.exe\r\n";
    std::string out = guards::WriteRecords(guards::ReadRecords(text, 6), 6);
    EXPECT_EQ(out, text);  // the record with the empty name does not end the reading
    auto r = guards::ReadRecords(text, 6);
    ASSERT_EQ(r.size(), 3u);
    EXPECT_EQ(r[2].fields[5], "c.exe");
}

TEST(Records, ACutRecordKeepsItsFieldsAndSaysSo) {
    bool truncated = false;
    auto r = guards::ReadRecords("a\r\nb\r\nc\r\nd\r\ne\r\nf\r\ng\r\nh\r\n", 6, &truncated);
    EXPECT_TRUE(truncated);
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[1].fields, (std::vector<std::string>{"g", "h", "", "", "", ""}));
}

// Bytes come back exactly or not at all: a bad digit or half a pair part way is refused, not cut.
TEST(Records, HexRoundTripAndDamageRefused) {
    std::string bytes("\x00\x01\xFF\x7F abc", 8);
    EXPECT_EQ(guards::FromHex(guards::ToHex(bytes)), bytes);
    EXPECT_EQ(guards::FromHex("41zz42"), std::nullopt);
    EXPECT_EQ(guards::FromHex("414"), std::nullopt);
    EXPECT_EQ(guards::FromHex(""), std::string());
    EXPECT_EQ(guards::RecordNumber("4294967295"), 4294967295ul);
    for (const char* bad : {"-1", "0x1", "4294967296", "", " 1", "1e3"})
        EXPECT_EQ(guards::RecordNumber(bad), std::nullopt) << bad;
}

TEST(IniPrograms, RemovingOneProgramKeepsTheOthersAndPuttingItBackRestoresTheLine) {
    struct Case {
        const char* line;
        const char* program;
        const char* without;
    } cases[] = {
        {"a.exe b.exe c.exe", "b.exe", "a.exe c.exe"},
        {"a.exe,b.exe c.exe", "a.exe", "b.exe c.exe"},
        {"a.exe b.exe", "b.exe", "a.exe"},
        {"\"C:\\Program Files\\x.exe\" y.exe", "\"C:\\Program Files\\x.exe\"", "y.exe"},
        {"only.exe", "only.exe", ""},
        {"a.exe b.exe", "missing.exe", "a.exe b.exe"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        std::string separator;
        std::string without = guards::RemoveIniPrograms(c.line, c.program, &separator);
        EXPECT_EQ(without, c.without);
        size_t pos = SIZE_MAX;
        auto tokens = guards::SplitIniPrograms(c.line);
        for (size_t i = 0; i < tokens.size(); ++i)
            if (tokens[i].text == c.program) pos = i;
        if (pos != SIZE_MAX) {
            EXPECT_EQ(guards::AddIniPrograms(without, c.program, pos, separator), c.line);
        }
    }
    EXPECT_EQ(guards::AddIniPrograms("a.exe", "a.exe"), "a.exe");  // never twice
}

TEST(PlainFileNames, PathsAndOddNamesAreRefused) {
    for (const char* bad : {"", "..\\..\\x", "a\\b", "a/b", "C:x", "..", ".", "...", " . ", "x?"})
        EXPECT_FALSE(guards::IsPlainFileName(bad)) << bad;
    // A name ending in a blank or a dot is a name of its own that the folder can hold.
    for (const char* good : {"Updater.lnk", "My Program", "a.b.lnk", "a..b", "tail ", "tail.", ".hidden"})
        EXPECT_TRUE(guards::IsPlainFileName(good)) << good;
}

}  // namespace

// win.ini belongs to the user and to every program that keeps a line there: setting a key either
// keeps every other line's text, or refuses and changes nothing. A file saved as UTF-16, whose lines
// the program does not read, or one held open so that it cannot be read, is never rewritten.
TEST(WinIni, SettingAKeyKeepsEveryOtherLineOrChangesNothing) {
    testing_support::TempFolder folder;
    const std::string ini = folder / "win.ini";
    auto utf16 = [](const std::string& ascii) {
        std::string out = "\xff\xfe";
        for (char c : ascii) out += std::string{c, '\0'};
        return out;
    };
    const std::string others = "; for 16-bit app support\r\n[fonts]\r\n[extensions]\r\nabc=x.exe ^.abc\r\n";
    const std::string windows = "[windows]\r\nload=old.exe\r\nrun=\r\n";
    struct Case {
        const char* form;
        std::string bytes;
        std::vector<std::string> kept;  // lines whose text stays
        bool written;
        DWORD share = testing_support::kNotHeld;
    } cases[] = {
        {"plain", others + windows, {"; for 16-bit app support", "abc=x.exe ^.abc", "run="}, true},
        {"lone LF line ends, a lone CR inside a line", "[fonts]\nx=1\rstill x\n" + windows, {"x=1\rstill x"}, true},
        {"NUL bytes in a line",
         others + "odd=a" + std::string(1, '\0') + "b\r\n" + windows,
         {"odd=a" + std::string(1, '\0') + "b"},
         true},
        {"the legacy code page", others + "caf\xe9=1\r\n" + windows, {"caf\xe9=1"}, true},
        {"cut inside its last line", windows + "[mail]\r\nMAPI=", {"MAPI="}, true},
        {"saved as UTF-16", utf16(others + windows), {}, false},
        {"held open, sharing nothing", others + windows, {}, false, 0},
        {"held open, sharing read", others + windows, {}, false, FILE_SHARE_READ},
        {"held open, sharing delete", others + windows, {}, false, FILE_SHARE_DELETE},
        {"held open, sharing all",
         others + windows,
         {"abc=x.exe ^.abc"},
         true,
         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.form);
        base::WriteText(ini, c.bytes);
        bool written = false;
        bool ran = false;
        EXPECT_EQ(testing_support::StepKeeps(
                      ini, c.share, "", [](const std::string& b) { return b; },
                      [&] { written = guards::WriteIniKey(ini, "windows", "load", "new.exe"); }, &ran),
                  "");
        EXPECT_EQ(written, c.written);
        const std::string now = base::ReadWhole(ini);
        if (!c.written) {
            EXPECT_EQ(now, c.bytes);
            continue;
        }
        EXPECT_EQ(guards::ReadIniKey(ini, "windows", "load"), "new.exe");
        for (const auto& line : c.kept) EXPECT_NE(now.find(line), std::string::npos) << line;
    }
}

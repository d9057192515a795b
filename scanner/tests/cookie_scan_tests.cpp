// The cookie phase against cookies folders of its own, and the cookie details of the scan log.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "base/Handles.h"
#include "base/ProgramText.h"
#include "base/RuntimeError.h"
#include "base/Text.h"
#include "base/TextFile.h"
#include "core/Globals.h"
#include "core/modMain.h"
#include "results/FindingList.h"
#include "scanner/CookieDetails.h"
#include "scanner/ListRowBuilders.h"
#include "scanner/ScanGlobals.h"
#include "scanner/tests/ScannerTestSupport.h"

using namespace scannertest;

namespace {

// A cookie in the browser's layout: name, value, site, then flags and four time fields, "*".
std::string Cookie(const std::string& name, const std::string& value, const std::string& site,
                   const std::string& eol = "\n") {
    // Each of the nine lines gets `eol` after it, so Cookie("id", "1", "example.net/") gives
    // "id\n1\nexample.net/\n1024\n…\n*\n"; passing "\r\n" changes only the line ends, and the lone
    // "*" line closes the record.
    std::string text;
    for (const std::string& line :
         {name, value, site, std::string("1024"), std::string("3567587328"), std::string("30000000"),
          std::string("2836754560"), std::string("29700000"), std::string("*")})
        text += line + eol;
    return text;
}

// Each test gets a Cookies folder of its own under the temporary tree, with gb_cookiesFolder
// pointed at it and AllCookies on until a test changes either.
class CookieScanTest : public ScannerTest {
protected:
    void SetUp() override {
        ScannerTest::SetUp();
        cookies_ = MakeFolder("Cookies");
        // The trailing backslash is the usual form here; the test without definitions shows the
        // scan also takes the folder without it.
        gb_cookiesFolder = cookies_ + "\\";
        gb_allCookies = true;
    }
    void TearDown() override {
        // Cleared so this test's folder path does not stay in the global for whatever test runs
        // next.
        gb_cookiesFolder.clear();
        ScannerTest::TearDown();
    }
    // The cookie definitions (name, cookie text) as the loader fills them.
    void Definitions(const std::vector<std::pair<std::string, std::string>>& defs) {
        // Two definitions become
        // "[COOK]\nCOOKT0=DoubleClick\nCOOKC0=doubleclick\nCOOKT1=AdTrack\nCOOKC1=adtrack\n" plus
        // "[NTOT]\nCOOKTNUM=2", the Tn/Cn pairs being the name and the cookie text.
        std::string source = "[COOK]\n";
        for (size_t i = 0; i < defs.size(); ++i)
            source += "COOKT" + std::to_string(i) + "=" + defs[i].first + "\nCOOKC" + std::to_string(i) + "=" +
                      defs[i].second + "\n";
        InstallDefinitions(source + "[NTOT]\nCOOKTNUM=" + std::to_string(defs.size()) + "\n");
        // The flag has to be set before loadDataBase, and the assertion then checks that each
        // definition became exactly one lstCookies row.
        gb_loadCookieDefs = true;
        Engine().loadDataBase(false);
        ASSERT_EQ(Engine().lists.lstCookies.ListItems.Count(), static_cast<int>(defs.size()));
    }
    // Every planted file holds the same one-record cookie, so only its name and attributes decide
    // what the scan makes of it; attributes of 0 leave the file as created.
    std::string Plant(const std::string& name, DWORD attributes = 0) {
        const std::string path = cookies_ + "\\" + name;
        MakeFile(path, Cookie("id", "1", "example.net/"));
        if (attributes) SetFileAttributesA(path.c_str(), attributes);
        return path;
    }
    // The spy type of an expected row is the definition's cookie text (or "Other"); item and tool
    // tip are both the path, and the row is unchecked ("0").
    Row Found(const std::string& spyType, const std::string& path) const {
        return {"Tracking Cookie", spyType, path, "", path, "", "0"};
    }

    std::string cookies_;
};

// One folder of cookie files and look-alikes, scanned with AllCookies on and off.
TEST_F(CookieScanTest, RecordsTheCookiesTheDefinitionsNameAndTheOthersOnlyWithAllCookies) {
    // AdTrack is matched through an upper-case name and extension; the hidden, system, non-.txt,
    // .bak, index and folder entries must appear in neither list.
    Definitions({{"DoubleClick", "doubleclick"}, {"AdTrack", "adtrack"}});
    const std::string dc = Plant("user@doubleclick[1].txt");
    const std::string upper = Plant("USER@ADTRACK[1].TXT");  // case-blind on name and extension
    const std::string both = Plant("user@doubleclick.adtrack[2].txt");
    const std::string readOnly = Plant("ro@doubleclick[1].txt", FILE_ATTRIBUTE_READONLY);
    const std::string clean = Plant("user@example[1].txt");
    Plant("doubleclick.dat");                                             // not a .txt file
    Plant("index.dat");                                                   // the index, whatever it holds
    Plant("user@doubleclick[3].txt", FILE_ATTRIBUTE_HIDDEN);              // not listed
    Plant("user@adtrack[4].txt", FILE_ATTRIBUTE_SYSTEM);                  // not listed
    Plant("user@doubleclick.txt.bak");                                    // ends otherwise
    CreateDirectoryA((cookies_ + "\\doubleclick.txt").c_str(), nullptr);  // a folder

    // `both` is listed twice because a name holding two definitions' texts gives one row per
    // definition.
    const std::vector<Row> named = {Found("doubleclick", dc), Found("adtrack", upper), Found("doubleclick", both),
                                    Found("adtrack", both), Found("doubleclick", readOnly)};
    struct Case {
        bool allCookies;
        std::vector<Row> expected;
    };
    std::vector<Row> withOther = named;
    withOther.push_back(Found("Other", clean));
    // Findings and counters are reset on each pass, so FileCount is one pass's count and equals
    // the rows: 5 with AllCookies off, 6 with the clean file added as Other.
    for (const Case& c : {Case{false, named}, Case{true, withOther}}) {
        SCOPED_TRACE(c.allCookies ? "AllCookies on" : "AllCookies off");
        results::Findings().Clear();
        Engine().ResetCounters();
        gb_allCookies = c.allCookies;
        Engine().ScanCookie();
        EXPECT_EQ(Sorted(Findings()), Sorted(c.expected));
        EXPECT_EQ(Engine().counters.FileCount, static_cast<long>(c.expected.size()));
    }
    EXPECT_EQ(ErrorLog(), "");
}

// No definitions are loaded here, so with AllCookies on from SetUp both files, one with ".TXT",
// come back as Other.
TEST_F(CookieScanTest, WithoutDefinitionsEveryCookieIsOtherAndTheFolderNeedsNoTrailingBackslash) {
    const std::string a = Plant("a@site[1].txt"), b = Plant("b@site[1].TXT");
    gb_cookiesFolder = cookies_;
    Engine().ScanCookie();
    EXPECT_EQ(Sorted(Findings()), Sorted({Found("Other", a), Found("Other", b)}));
}

// Each cookie by the name the walks give it, however the cookies folder is spelt (its short form,
// another letter case), and one whose name the code page cannot write by a name that opens it.
TEST_F(CookieScanTest, EachCookieIsNamedAsTheWalksNameIt) {
    // A folder name with spaces, so that its short form differs from the long one, which the
    // assertion on shortForm requires.
    cookies_ = MakeFolder("Temporary Internet Cookies");
    const std::string plain = Plant("user@site[1].txt");
    // The file is made only through wide calls, with CREATE_NEW, because its name holds a
    // character outside the narrow code page.
    const std::wstring wideName = L"user@zden\u011Bk[1].txt";
    const std::wstring widePath = base::WidePath(cookies_) + L"\\" + wideName;
    {
        base::FileHandle h(CreateFileW(widePath.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr));
        ASSERT_TRUE(h.valid());
    }
    // The expected name is what base::EntryName makes of the find data, given the room the folder
    // path and its backslash take, so the test follows the walk's naming rather than a fixed
    // spelling.
    WIN32_FIND_DATAW fd;
    {
        base::FindHandle h(FindFirstFileW(widePath.c_str(), &fd));
        ASSERT_TRUE(h);
    }
    std::string named;
    ASSERT_TRUE(base::EntryName(fd, cookies_.size() + 1, named));
    const std::string wide = cookies_ + "\\" + named;
    // The derived name must open the file, or the finding would name something no narrow call
    // could reach.
    ASSERT_TRUE(base::FileExists(wide)) << wide;

    char buf[MAX_PATH] = {};
    ASSERT_GT(GetShortPathNameA(cookies_.c_str(), buf, MAX_PATH), 0u);
    const std::string shortForm = buf;
    ASSERT_NE(shortForm, cookies_);
    // All three spellings expect rows built on cookies_, so findings must use the folder's form on
    // the disk, not the text in gb_cookiesFolder.
    for (const std::string& folder : {cookies_, shortForm, base::UCase(cookies_)}) {
        SCOPED_TRACE(folder);
        results::Findings().Clear();
        gb_cookiesFolder = folder + "\\";
        Engine().ScanCookie();
        EXPECT_EQ(Sorted(Findings()), Sorted({Found("Other", plain), Found("Other", wide)}));
    }
}

// A cookies folder whose name ends in a dot is listed itself, not its namesake beside it.
TEST_F(CookieScanTest, ACookiesFolderEndingInADotIsListedNotItsNamesake) {
    // A plain path drops a trailing dot and would name cookies_ itself, so the dotted folder and
    // its file are made through base::LongForm.
    const std::string dotted = cookies_ + ".";
    ASSERT_TRUE(CreateDirectoryW(base::LongForm(dotted).c_str(), nullptr));
    const std::string inDotted = dotted + "\\user@dotted[1].txt";
    {
        base::FileHandle h(
            CreateFileW(base::LongForm(inDotted).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr));
        ASSERT_TRUE(h.valid());
    }
    // This file in cookies_ must not be reported, which it would be if the dot were dropped when
    // listing.
    Plant("user@namesake[1].txt");
    gb_cookiesFolder = dotted + "\\";
    Engine().ScanCookie();
    EXPECT_EQ(Findings(), (std::vector<Row>{Found("Other", inDotted)}));
    // Removed through the long form as well, for the same reason it was made that way.
    DeleteFileW(base::LongForm(inDotted).c_str());
    RemoveDirectoryW(base::LongForm(dotted).c_str());
}

// A definition whose text is empty would name every file: it names none.
TEST_F(CookieScanTest, ADefinitionWithoutTextMatchesNothing) {
    // The list is emptied and given one row whose cookie text is empty, so the only file must come
    // back as Other rather than as "Broken".
    const std::string a = Plant("a@site[1].txt");
    Engine().lists.lstCookies.ListItems.Clear();
    scanner::FillListBox(Engine().lists.lstCookies, "Tracking Cookie", "Broken", "");
    Engine().ScanCookie();
    EXPECT_EQ(Findings(), (std::vector<Row>{Found("Other", a)}));
}

TEST_F(CookieScanTest, FoldersThatCannotBeListed) {
    struct Case {
        const char* name;
        std::string folder;
        bool logged;
    };
    // Only the existing empty folder passes without a log entry; each unreachable folder,
    // including "\\" for a missing Shell Folders value and "", must be logged with the method name
    // and "Path not found".
    const Case cases[] = {
        {"empty folder", cookies_ + "\\", false},
        {"missing folder", tree_ / "NoCookies\\", true},
        {"no folder known (Shell Folders value missing)", "\\", true},
        {"nothing at all", "", true},
        {"relative path", "Cookies\\", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The log is removed first so each case checks only the entries it produced.
        DeleteFileA(modMain::ErrorLogPath().c_str());
        gb_cookiesFolder = c.folder;
        Engine().ScanCookie();
        EXPECT_TRUE(Findings().empty());
        const std::string log = ErrorLog();
        if (c.logged) {
            EXPECT_NE(log.find("Method: ScanCookie"), std::string::npos) << log;
            EXPECT_NE(log.find("Path not found"), std::string::npos) << log;
        } else {
            EXPECT_EQ(log, "");
        }
    }
}

// Raises the stop flag from inside the scan, at its hundredth finding: whatever the machine's
// speed, the phase is in the middle of the folder then.
class StoppingProgress : public RecordingProgress {
public:
    // It stays -1 until the flag is raised, so the assertion fails if the hundredth count never
    // comes.
    int rowsAtStop = -1;
    std::chrono::steady_clock::time_point stoppedAt;
    void CountersChanged(const scanner::ScanCounters& c) override {
        RecordingProgress::CountersChanged(c);
        // The gb_scanAborted check makes this fire once, even if the counters are reported again
        // with 100.
        if (c.ComponentCount != 100 || gb_scanAborted) return;
        gb_scanAborted = true;
        rowsAtStop = results::Findings().Count();
        stoppedAt = std::chrono::steady_clock::now();
    }
};

TEST_F(CookieScanTest, TheStopFlagEndsThePhaseAtTheNextFile) {
    // No definitions and AllCookies on, so each of the 500 .txt files becomes an Other row and
    // ComponentCount reaches 100 well inside the folder.
    for (int i = 0; i < 500; ++i) Plant("user@site" + std::to_string(i) + ".txt");
    StoppingProgress stopping;
    Engine().SetProgress(&stopping);
    Engine().ScanCookie();
    const auto returned = std::chrono::steady_clock::now();
    Engine().SetProgress(&progress_);
    ASSERT_EQ(stopping.rowsAtStop, 100);
    // Equal counts mean no row was added between raising the flag and the phase returning.
    EXPECT_EQ(results::Findings().Count(), stopping.rowsAtStop);  // nothing after the flag
    // Time from the flag to the return is printed and must stay below a second.
    const double ms = std::chrono::duration<double, std::milli>(returned - stopping.stoppedAt).count();
    std::printf("cookie phase ended %.3f ms after the stop flag\n", ms);
    EXPECT_LT(ms, 1000.0);

    // Set before the phase, the flag keeps it from starting.
    results::Findings().Clear();
    // Set before the call, the flag must leave the cleared findings empty.
    gb_scanAborted = true;
    Engine().ScanCookie();
    EXPECT_TRUE(Findings().empty());
}

// ---- the cookie details of the scan log

class CookieDetailsTest : public ::testing::Test {
protected:
    // Every content is written under the same cookie file name, which is why Block always ends
    // with that name.
    std::string Details(const std::string& content) {
        const std::string path = folder_ / "user@doubleclick[1].txt";
        base::WriteText(path, content);
        return modMain::GetCookieDetails(path);
    }
    static std::string Block(const std::string& name, const std::string& value, const std::string& site) {
        return "\r\nCookie Type:" + name + "\r\nCookie Value:" + value + "\r\nCookie Source:" + site +
               "\r\nCookie Name:user@doubleclick[1].txt\r\n";
    }
    testing_support::ScopedProgramFolder program_;
    testing_support::TempFolder folder_;
};

TEST_F(CookieDetailsTest, OneBlockPerCookieRecord) {
    const std::string a = Block("id", "2c6f1e0a9b", "doubleclick.net/");
    const std::string b = Block("AA002", "1083842950-2904721", "atdmt.com/");
    struct Case {
        const char* name;
        std::string content;
        std::string expected;
    };
    // Seven field lines before "*" instead of the nine a full record has; as the first record it
    // yields "", and after a full one it ends the reading there.
    const std::string seven = "n\nv\ns\n1\n2\n3\n4\n*\n";
    const Case cases[] = {
        {"one record, LF", Cookie("id", "2c6f1e0a9b", "doubleclick.net/"), a},
        {"one record, CR LF", Cookie("id", "2c6f1e0a9b", "doubleclick.net/", "\r\n"), a},
        // Every record is told, not only the last one read.
        {"two records, LF",
         Cookie("id", "2c6f1e0a9b", "doubleclick.net/") + Cookie("AA002", "1083842950-2904721", "atdmt.com/"), a + b},
        {"two records, CR LF",
         Cookie("id", "2c6f1e0a9b", "doubleclick.net/", "\r\n") +
             Cookie("AA002", "1083842950-2904721", "atdmt.com/", "\r\n"),
         a + b},
        // Only a line of its own ends a record.
        {"a value holding *", Cookie("id", "a*b*c", "doubleclick.net/"), Block("id", "a*b*c", "doubleclick.net/")},
        {"no * after the last record", "id\n2c6f1e0a9b\ndoubleclick.net/\n1\n2\n3\n4\n5\n", a},
        {"blank lines before a record",
         Cookie("id", "2c6f1e0a9b", "doubleclick.net/") + "\n\n" + Cookie("AA002", "1083842950-2904721", "atdmt.com/"),
         a + b},
        {"a first record of seven lines", seven + Cookie("id", "2c6f1e0a9b", "doubleclick.net/"), ""},
        {"a short record ends the reading",
         Cookie("id", "2c6f1e0a9b", "doubleclick.net/") + seven + Cookie("AA002", "1083842950-2904721", "atdmt.com/"),
         a},
        {"a record without its site ends the reading",
         Cookie("id", "2c6f1e0a9b", "doubleclick.net/") + Cookie("x", "y", "") +
             Cookie("AA002", "1083842950-2904721", "atdmt.com/"),
         a},
        {"an empty file", "", ""},
        {"only separators", "*\n*\n\n*\n", ""},
        {"not a cookie at all", std::string("MZ\x90\0\3\0\0\0", 8), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Details(c.content), c.expected);
    }
}

TEST_F(CookieDetailsTest, AMissingFileGivesTheMessage) {
    // A missing file returns this text rather than raising.
    EXPECT_EQ(modMain::GetCookieDetails(folder_ / "gone.txt"), "Cookie file is locked or not exist.");
}

TEST_F(CookieDetailsTest, AFileThatCannotBeOpenedRaisesToTheCaller) {
    const std::string path = folder_ / "locked.txt";
    base::WriteText(path, Cookie("id", "1", "a/"));
    // Share mode 0 holds the file exclusively, so GetCookieDetails cannot open it and must throw
    // base::RuntimeError instead of returning the message; the handle is closed afterwards.
    HANDLE h = CreateFileA(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    EXPECT_THROW(modMain::GetCookieDetails(path), base::RuntimeError);
    CloseHandle(h);
}

}  // namespace

// The scan log's sections, byte for byte, from findings and process rows of the test's own.
#include <gtest/gtest.h>

#include "base/Handles.h"
#include "base/ProgramText.h"
#include "base/TextFile.h"
#include "base/testing/Testing.h"
#include "core/Globals.h"
#include "results/FindingList.h"
#include "scanner/ScanLog.h"
#include "scanner/tests/ScannerTestSupport.h"

using namespace scannertest;

namespace {

// Counts matches of part in text, restarting the search one character past each hit, so
// overlapping matches count: "aaa" holds "aa" twice.
size_t CountOf(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

// Fixture for the scan log tests: it points the scan log at a file under the program folder, and
// Add builds findings rows the way a scan would.
class ScanLogTest : public ScannerTest {
protected:
    void SetUp() override {
        ScannerTest::SetUp();
        // Every Create*ScanLogFile call appends here, and the tests read the written text back
        // from this path.
        gb_scanLogFile = program_ / "logs\\ScanLog10-12-26_2.log";
    }
    // The kind is passed through as given; the registry test uses "malware regvalue" in lower case
    // and still expects that row in the registry section.
    void Add(const std::string& kind, const std::string& spyType, const std::string& item,
             const std::string& toolTip = "", const std::string& tag = "") {
        results::Finding f;
        f.SpyType = spyType;
        f.spyItem = item;
        f.ItemToolTip = toolTip;
        f.ItemTag = tag;
        results::Findings().AddRow(kind, f);
    }
};

// Rule(n) alternates '=' and '*' starting with '=', so odd lengths end in '=' and even ones in
// '*': Rule(21) has eleven '=' and ten '*'.
TEST_F(ScanLogTest, RulesHaveTheirExactLengths) {
    EXPECT_EQ("=*=*=*=*=*=*=*=*=*=*=", scanlog::Rule(21));
    EXPECT_EQ("=*=*=*=*=*=*=*=*=*=*=*=*=", scanlog::Rule(25));
    EXPECT_EQ(60u, scanlog::Rule(60).size());
    EXPECT_EQ('*', scanlog::Rule(60).back());
    EXPECT_EQ('=', scanlog::Rule(49).back());
}

// A key row prints its tool tip in brackets. A value row prints its tool tip as the key path, then
// its item quoted with each backslash doubled ("a\b" becomes "a\\b"), then its tag as the data
// exactly as stored. The file row is left out.
TEST_F(ScanLogTest, RegistrySectionInTheRegistryEditorsForm) {
    Add("Malware RegKey", "Trojan.Sample", "HKEY_LOCAL_MACHINE\\Software\\Bad", "HKEY_LOCAL_MACHINE\\Software\\Bad");
    Add("malware regvalue", "Adware.Sample", "a\\b", "HKEY_CURRENT_USER\\Software\\Run", "\"c:\\\\x.exe\"");
    Add("Malware File", "Other", "C:\\x.exe");
    // The infected-keys line reads this counter, not the number of registry rows.
    Engine().counters.RegCount = 2;
    EXPECT_EQ(
        "\r\nregistry scan Started\r\n=*=*=*=*=*=*=*=*=*=*=\r\n"
        "Registry Key Type = Trojan.Sample:\r\n\r\n[HKEY_LOCAL_MACHINE\\Software\\Bad]\r\n\r\n"
        "Registry Key Value Type = Adware.Sample:\r\n\r\n[HKEY_CURRENT_USER\\Software\\Run]\r\n"
        "\"a\\\\b\"=\"c:\\\\x.exe\"\r\n\r\n"
        "\r\nRegistry scan result:\r\nInfected keys found :2\r\nScan finished\r\n",
        scanlog::RegistrySection(Engine()));
}

// Each row's indent matches the length of its "#:n " label: "#:9 " is four characters, so four
// spaces; "#:10 " is five, so five spaces.
TEST_F(ScanLogTest, MemorySectionIndentsByTheRowNumbersDigits) {
    for (int i = 1; i <= 10; ++i) {
        base::ListItem& row = Engine().Tasklist.ListItems.Add(tree_.path() + "\\gone" + std::to_string(i) + ".exe");
        row.SubItems(1) = std::to_string(100 + i);
        row.SubItems(2) = "Normal";
    }
    // The clock is fixed while the section is built, so any time it prints is the same on every
    // run.
    testing_support::ScopedClock clock(testing_support::MakeTime(2026, 12, 10, 10, 30, 0));
    const std::string s = scanlog::MemorySection(Engine());
    // The gone files do not exist, so no size or date lines follow BasePriority; the row ends with
    // three line breaks.
    EXPECT_NE(std::string::npos, s.find("#:9 (gone9.exe)\r\n    Path:" + tree_.path() +
                                        "\\gone9.exe\r\n    BasePriority:Normal\r\n\r\n\r\n"));
    EXPECT_NE(std::string::npos, s.find("#:10 (gone10.exe)\r\n     Path:"));
    // Total modules is 10 here, one for each task list row.
    EXPECT_NE(std::string::npos,
              s.find("Memory scan result:\r\nTotal modules found:10\r\nInfected modules found:0\r\nScan finished\r\n"));
    // Unlike the registry and cookie sections, this section starts with its heading at offset 0,
    // with no line break before it.
    EXPECT_EQ(0u, s.find("Memory scanning started\r\n"));
}

// A running program past MAX_PATH: its row keeps its long path, and its size and date are read by
// the short form, as the file section reads its files.
TEST_F(ScanLogTest, MemorySectionReadsAProgramPastMaxPath) {
    const testing_support::ScopedLongTree made(L"\\\\?\\" + base::WidePath(tree_ / "deep"));
    std::wstring wide = made.path;
    std::string path = tree_ / "deep";
    CreateDirectoryW(wide.c_str(), nullptr);
    // Six parts of about forty characters each push the narrow path well past MAX_PATH, as the
    // assertion below checks.
    for (int i = 0; i < 6; ++i) {
        const std::string part = "a folder with a long name past MAX_PATH " + std::to_string(i);
        wide += L"\\" + base::WidePath(part);
        path += "\\" + part;
        ASSERT_TRUE(CreateDirectoryW(wide.c_str(), nullptr));
    }
    {
        // The handle lives in its own block, so the file is closed before the section reads its
        // size and date.
        base::FileHandle h(
            CreateFileW((wide + L"\\prog.exe").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
        ASSERT_TRUE(h);
        DWORD written = 0;
        ASSERT_TRUE(WriteFile(h.get(), std::string(3000, 'x').data(), 3000, &written, nullptr));
    }
    path += "\\prog.exe";
    ASSERT_GT(path.size(), static_cast<size_t>(MAX_PATH));
    base::ListItem& row = Engine().Tasklist.ListItems.Add(path);
    row.SubItems(1) = "42";
    row.SubItems(2) = "Normal";
    const std::string s = scanlog::MemorySection(Engine());
    EXPECT_NE(std::string::npos, s.find("#:1 (prog.exe)\r\n    Path:" + path +
                                        "\r\n    BasePriority:Normal\r\n"
                                        "    Last accessed  :"))
        << s;
    // 3000 bytes show as 2 kb: the size is divided by 1024 and truncated, not rounded up to 3.
    EXPECT_NE(std::string::npos, s.find("    FileSize :2 kb\r\n")) << s;
}

// The file section lists the files: a cookie is the cookie section's, also when the cookies were
// scanned first (the custom scan), and is not counted here.
TEST_F(ScanLogTest, DriveSectionCountsTheFilesItLists) {
    // Rows of several kinds go in, and only the folder and file rows may appear in this section.
    const std::string file = tree_ / "bad.dll";
    MakeFile(file, std::string(3000, 'x'));
    Add("Malware Folder", "Spy", tree_ / "badfolder");
    Add("Malware File", "Spy", file);
    Add("Tracking Cookie", "Cookie", tree_ / "cookie.txt");
    Add("Malware File", "Spy", tree_ / "gone.dll");
    Add("Bad Hosts Entry", "Hosts", "ads.example");
    Engine().counters.FolderCount = 1;
    // Four counted items minus the cookie and the hosts entry leaves the two file rows, which is
    // the 2 expected below.
    Engine().counters.FileCount = 4;  // files, cookie and hosts entry together
    const std::string s = scanlog::DriveSection(Engine());
    EXPECT_NE(std::string::npos, s.find("=*=*=*=*=*=*=*=*=*=*=*=*=*=*=\r\nSpy folder:" + tree_.path() +
                                        "\\badfolder\r\n"
                                        "Folder scan result:\r\nInfected folders  found:1\r\n"));
    EXPECT_NE(std::string::npos, s.find("Spy file:" + file + "\r\n\tFileSize :2 kb\r\n\tLast accessed  :"));
    // The vanished file loses its size and date lines only; no earlier row's version texts.
    EXPECT_NE(std::string::npos, s.find("Spy file:" + tree_.path() + "\\gone.dll\r\n\tBuild :\r\n\tOS :-\r\n\r\n\r\n"));
    EXPECT_EQ(std::string::npos, s.find("cookie.txt")) << s;
    EXPECT_NE(std::string::npos, s.find("File scan result:\r\nSuspicious files found:2\r\nScan finished\r\n"));
}

// Writing the drive log sets one status text and turns busy on and then off.
TEST_F(ScanLogTest, DriveSectionSaysWhatItDoesUnderTheHourglass) {
    Add("Malware File", "Spy", tree_ / "gone.dll");
    scanlog::CreateDriveScanLogFile(Engine());
    EXPECT_EQ(progress_.statusTexts, std::vector<std::string>{"Writing Scan Results Log File"});
    EXPECT_EQ(progress_.busyChanges, (std::vector<bool>{true, false}));
    EXPECT_NE(std::string::npos, base::ReadWhole(gb_scanLogFile).find("Spy file:" + tree_.path() + "\\gone.dll"));
}

// A cookie file another program holds shut is left out; the section and the other cookies stay.
TEST_F(ScanLogTest, ACookieThatCannotBeReadLeavesOnlyItselfOut) {
    // In each cookie file the third line is the source that the log prints after "Cookie Source:".
    const std::string readable = tree_ / "user@ads[1].txt", locked = tree_ / "user@track[2].txt";
    MakeFile(readable, "id\nv1\nads.example/\n1\n2\n3\n4\n5\n*\n");
    MakeFile(locked, "id\nv2\ntrack.example/\n1\n2\n3\n4\n5\n*\n");
    Add("Tracking Cookie", "Cookie", locked);
    Add("Tracking Cookie", "Cookie", readable);
    // Share mode 0 denies every other open, so reading the cookie fails while this handle is open.
    HANDLE h = CreateFileA(locked.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, h);
    scanlog::CreateCookieScanLogFile(Engine());
    CloseHandle(h);
    const std::string s = base::ReadWhole(gb_scanLogFile);
    EXPECT_EQ(0u, s.find("\r\nCookie scanning started\r\n"));
    EXPECT_NE(std::string::npos, s.find("Cookie Source:ads.example/"));
    EXPECT_EQ(std::string::npos, s.find("track.example"));
    // Both rows still count toward the total of 2, and the failure is logged exactly once under
    // the method's name.
    EXPECT_NE(std::string::npos, s.find("Cookie scan results:\r\nInfected cookies found:2\r\nScan finished\r\n"));
    EXPECT_EQ(1u, CountOf(ErrorLog(), "Method: CreateCookieScanLogFile"));
}

// Two full registry scans append to the same file instead of replacing it.
TEST_F(ScanLogTest, TwoScansShareOneFileAndAFailedWriteKeepsWhatWasWritten) {
    Engine().counters.RegCount = 1;
    scanlog::CreateRegistryScanLogFile(Engine());
    scanlog::FinishScan(Engine());
    scanlog::CreateRegistryScanLogFile(Engine());
    scanlog::FinishScan(Engine());
    const std::string both = base::ReadWhole(gb_scanLogFile);
    // The expected text is rebuilt from the same sections, so the file must be exactly that text
    // twice.
    const std::string one = scanlog::RegistrySection(Engine()) + scanlog::SummarySection(Engine());
    EXPECT_EQ(one + one, both);
    EXPECT_EQ(gb_scanLogFile, gb_logFileName);

    // The file locked against writing: the write is logged, the file keeps both scans.
    HANDLE h = CreateFileA(gb_scanLogFile.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, h);
    // The method name given here is what the error log records for the failed write.
    EXPECT_FALSE(scanlog::AppendToLog("more", "CreateCookieScanLogFile"));
    CloseHandle(h);
    EXPECT_EQ(both, base::ReadWhole(gb_scanLogFile));
    EXPECT_NE(std::string::npos, ErrorLog().find("CreateCookieScanLogFile"));
}

// The total reads 3 in every case, with FileCount 2 and ProcCount 1 set. The kept count of 2 adds
// nothing more and only adds the ignore-list line.
TEST_F(ScanLogTest, SummaryClosesWithTheSystemBlock) {
    testing_support::ScopedClock clock(testing_support::MakeTime(2026, 12, 10, 10, 30, 0));
    Engine().counters.FileCount = 2;
    Engine().counters.ProcCount = 1;
    const std::string r60 = scanlog::Rule(60);
    // The kept findings are in the total and in no section: the summary names them. An aborted
    // scan does not say it completed.
    struct Case {
        long kept;
        bool aborted;
        std::string head;
    };
    const Case cases[] = {
        {0, false, "Total malware components found : 3\r\n" + r60 + "\r\n\r\nScan completed on "},
        {2, false,
         "Total malware components found : 3\r\nOn the ignore list: 2\r\n" + r60 + "\r\n\r\nScan completed on "},
        {0, true, "Total malware components found : 3\r\n" + r60 + "\r\n\r\nScan aborted on "},
    };
    for (const Case& c : cases) {
        Engine().counters.IgnoreComponentCount = c.kept;
        // Each summary starts at offset 0 with two line breaks and a 60-character rule, then its
        // head text.
        EXPECT_EQ(0u, scanlog::SummarySection(Engine(), c.aborted).find("\r\n\r\n" + r60 + "\r\n" + c.head))
            << c.kept << c.aborted;
    }
    Engine().counters.IgnoreComponentCount = 0;
    const std::string s = scanlog::SummarySection(Engine());
    // After "Finish" and a rule comes the system block, which opens with the application version
    // and closes with the Windows Me line and a last rule.
    EXPECT_NE(std::string::npos, s.find("\r\nFinish\r\n\r\n\r\n" + r60 + "\r\nApplication Version: "));
    EXPECT_NE(std::string::npos, s.find("\r\nIs Windows Me: False\r\n\r\n\r\n" + r60 + "\r\n"));
}

}  // namespace

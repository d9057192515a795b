// The alert store and the answers' refusals: records as written and read back, damaged files, records
// that arrive while the alerts window is open, and undo asked to touch places no guard watches.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "GuardFixture.h"
#include "base/Handles.h"
#include "base/RuntimeError.h"
#include "base/TextFile.h"
#include "core/SpecialFolders.h"
#include "monitors/AlertAnswers.h"
#include "monitors/AlertStore.h"
#include "monitors/QuotedRecords.h"
#include "monitors/modMonitors.h"

using monitors::GuardAlert;

namespace monitors {
// Google Test finds this overload by argument lookup in namespace monitors and uses it to print a
// GuardAlert in failure messages; the value is cut to its first 40 characters so a long value does
// not flood the output.
void PrintTo(const GuardAlert& a, std::ostream* os) {
    *os << "{" << a.guard << " | " << a.item << " | " << a.value.substr(0, 40) << " | " << a.location << "}";
}
}  // namespace monitors

namespace {

// Each test gets its own ScopedProgramFolder for the length of the test, and later tests build
// their watched folders under folder_.path().
class Store : public ::testing::Test {
protected:
    testing_support::ScopedProgramFolder folder_;
    // Returns the store file's exact text, so a test can check the lines as written and not only
    // what ReadAlertStore makes of them.
    std::string StoreText() const { return base::ReadWhole(monitors::AlertStorePath()); }
};

// Each case pairs a line, given without its line break, with the fields ParseQuotedRecord must
// return.
TEST(QuotedRecords, RoundTripAndOlderLines) {
    struct Case {
        const char* line;
        std::vector<std::string> fields;  // empty: not a record
    } cases[] = {
        {R"("a","b")", {"a", "b"}},
        {R"("","")", {"", ""}},
        {R"("say ""hi""","x,y")", {"say \"hi\"", "x,y"}},
        {R"("a"b","c")", {"a\"b", "c"}},  // an older line with a lone quote inside
        {R"("a","b)", {}},                // no closing quote
        {R"(a,"b")", {}},
        {R"("a" ,"b")", {"a\" ,\"b"}},  // blanks around a comma: one field, so no alert record
        {"", {}},
    };
    for (const auto& c : cases) {
        // The parser accepts a quote that is neither doubled nor followed by a comma as a literal
        // quote, which is how the older line "a"b","c" still reads as two fields.
        auto parsed = monitors::ParseQuotedRecord(c.line);
        if (c.fields.empty()) {
            EXPECT_FALSE(parsed) << c.line;
        } else {
            // ASSERT stops the test here, so the dereference on the next line never runs on an
            // empty result.
            ASSERT_TRUE(parsed) << c.line;
            EXPECT_EQ(*parsed, c.fields) << c.line;
        }
    }
    // Lone quotes, the separator text, doubled quotes, a bare comma and an empty field must each
    // survive a write and a read unchanged.
    const std::vector<std::string> hostile = {"\"", "\",\"", "a\"\"b", ",", "\"\"\"", ""};
    std::string line = monitors::QuotedRecord(hostile);
    // QuotedRecord ends every record with CRLF, and ParseQuotedRecord takes a line without it, so
    // the break is checked and then cut off.
    ASSERT_EQ(line.substr(line.size() - 2), "\r\n");
    line.resize(line.size() - 2);
    EXPECT_EQ(monitors::ParseQuotedRecord(line), hostile);
}

// AppendAlert returns true when it writes a record and false when an identical unanswered record
// is already stored.
TEST_F(Store, AlertsWithQuotesAndCommasComeBackWholeAndOnce) {
    const GuardAlert a{"IE Hijack Guard", "Start Page", "http://x.example/?a=\"1\",b=2", "Software\\Microsoft"};
    const GuardAlert b{"IE Favorites Guard", "x.url", "http://y/", "C:\\Fav\\x.url"};
    const GuardAlert bCase{"IE Favorites Guard", "X.url", "http://y/", "C:\\Fav\\x.url"};
    EXPECT_TRUE(monitors::AppendAlert(a));
    EXPECT_FALSE(monitors::AppendAlert(a));  // unanswered still: not twice
    EXPECT_TRUE(monitors::AppendAlert(b));
    // bCase differs from b only in the case of its item ("X.url" against "x.url"), yet it is
    // stored as a record of its own.
    EXPECT_TRUE(monitors::AppendAlert(bCase));
    EXPECT_EQ(monitors::ReadAlertStore(), (std::vector<GuardAlert>{a, b, bCase}));
    // Someone else's duplicates are read once.
    base::AppendText(monitors::AlertStorePath(), monitors::QuotedRecord({b.guard, b.item, b.value, b.location}));
    // The line appended directly bypasses AppendAlert's duplicate check, and the repeat of b is
    // dropped when the store is read.
    EXPECT_EQ(monitors::ReadAlertStore(), (std::vector<GuardAlert>{a, b, bCase}));
    // The check on append still finds b among the records read.
    EXPECT_FALSE(monitors::AppendAlert(b));
}

TEST_F(Store, DamagedLinesAreSkippedAndTheRestRead) {
    base::WriteText(monitors::AlertStorePath(),
                    "\"Startup File Guard\",\"a.lnk\",\"C:\\a.exe\",\"C:\\S\\a.lnk\"\r\n"
                    "garbage\r\n"
                    "\"IE BHO Guard\",\"BHO Key\"\r\n"
                    "\"IE BHO Guard\",\"BHO Key\",\"{X}\",\"SOFTWARE\\x\"\r\n"
                    "\"IE Hijack Guard\",\"Local Page\",\"old \"unescaped\" text\",\"Main\"\r\n"
                    "\"IE BHO Guard\",\"BHO Key\",\"{Y}\"");
    std::string unread;
    const auto rows = monitors::ReadAlertStore(&unread);
    // The report names each unread line by its 1-based number, separated by "; ", and a cut last
    // line is described differently from a line that is no record.
    EXPECT_EQ(unread, "line 2 is no alert record; line 3 is no alert record; line 6 ends inside its record");
    // Three rows remain: the Startup record, "{X}" and the older unescaped line.
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[1].value, "{X}");
    EXPECT_EQ(rows[2].value, "old \"unescaped\" text");
}

// The store as an attacker or an accident leaves it. Whatever the form, a line the store could not
// read is never dropped by a rewrite or joined by an append: an operation either keeps every such line
// as its bytes, or changes nothing and throws; what was read is listed, and an append is read back.
TEST_F(Store, AStoreNotReadWholeLosesNoLineToARewriteOrAnAppend) {
    const std::string a = monitors::QuotedRecord({"IE BHO Guard", "BHO Key", "{A}", "k"});
    const std::string b = monitors::QuotedRecord({"IE Favorites Guard", "b.url", "http://b/", "C:\\F\\b.url"});
    const GuardAlert ra{"IE BHO Guard", "BHO Key", "{A}", "k"};
    const GuardAlert rb{"IE Favorites Guard", "b.url", "http://b/", "C:\\F\\b.url"};
    // Builds UTF-16 from ASCII as a byte-order mark followed by each character paired with a zero
    // byte, character first for little-endian and zero first for big-endian; "a" little-endian
    // gives FF FE 61 00.
    auto utf16 = [](const std::string& ascii, bool big) {
        std::string out = big ? "\xfe\xff" : "\xff\xfe";
        for (char c : ascii) out += big ? std::string{'\0', c} : std::string{c, '\0'};
        return out;
    };
    // Two NUL bytes sit between the first field's comma and the second field.
    const std::string withNul = "\"IE BHO Guard\"," + std::string(2, '\0') + "\"BHO Key\",\"{N}\",\"k\"\r\n";
    // 8 << 20 is 8,388,608 'x' characters in a field that never closes before the CRLF.
    const std::string huge = "\"IE BHO Guard\",\"" + std::string(8 << 20, 'x') + "\r\n";
    struct Case {
        const char* form;
        std::string bytes;
        std::string unread;  // the bytes a rewrite must keep ("" none)
        std::vector<GuardAlert> listed;
        // kNotHeld means no other handle is open; 0 means held with no sharing at all.
        DWORD share = testing_support::kNotHeld;  // held open by another program with this sharing
    } cases[] = {
        {"a malformed line", a + "garbage, not a record\r\n" + b, "garbage, not a record\r\n", {ra, rb}},
        {"a record of three fields",
         a + "\"IE BHO Guard\",\"BHO Key\",\"{C}\"\r\n" + b,
         "\"IE BHO Guard\",\"BHO Key\",\"{C}\"\r\n",
         {ra, rb}},
        {"cut inside its last line",
         a + b + "\"IE BHO Guard\",\"BHO Key\",\"{CU",
         "\"IE BHO Guard\",\"BHO Key\",\"{CU",
         {ra, rb}},
        {"NUL bytes in a line", a + withNul + b, withNul, {ra, rb}},
        {"a huge line", a + huge + b, huge, {ra, rb}},
        {"saved as UTF-16", utf16(a + b, false), "", {ra, rb}},
        {"saved as UTF-16 big-endian", utf16(a + "garbage\r\n" + b, true), "garbage\r\n", {ra, rb}},
        {"saved as UTF-8 with a byte-order mark", "\xEF\xBB\xBF" + a + b, "", {ra, rb}},
        {"held open, sharing nothing", a + "garbage\r\n" + b, "garbage\r\n", {ra, rb}, 0},
        {"held open, sharing read", a + "garbage\r\n" + b, "garbage\r\n", {ra, rb}, FILE_SHARE_READ},
        {"held open, sharing write", a + "garbage\r\n" + b, "garbage\r\n", {ra, rb}, FILE_SHARE_WRITE},
        {"held open, sharing delete", a + "garbage\r\n" + b, "garbage\r\n", {ra, rb}, FILE_SHARE_DELETE},
        {"held open, sharing read and delete",
         a + "garbage\r\n" + b,
         "garbage\r\n",
         {ra, rb},
         FILE_SHARE_READ | FILE_SHARE_DELETE},
        {"held open, sharing all",
         a + "garbage\r\n" + b,
         "garbage\r\n",
         {ra, rb},
         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE},
    };
    const std::string path = monitors::AlertStorePath();
    // Turns bytes that are exact UTF-16 into the program's text and leaves any other bytes as they
    // are; StepKeeps receives it with c.unread.
    auto text = [](const std::string& bytes) {  // an editor's UTF-16 save is rewritten as the program's text
        std::string t;
        return base::ExactUtf16Text(bytes, t) ? t : bytes;
    };
    const GuardAlert added{"Startup Registry Guard", "New", "C:\\new.exe", "HKEY_CURRENT_USER\\Run"};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.form);
        // Deleting first means no case inherits the file or its sharing state from the case
        // before.
        DeleteFileA(path.c_str());
        base::WriteText(path, c.bytes);
        monitors::ReadAlertStore();  // no cache of an earlier case
        // Each step runs while the store is held (when the case holds it).
        auto step = [&](const char* what, const std::function<void()>& run) {
            // StepKeeps returns "" when the step kept the unread bytes or threw without changing
            // the file; ran reports whether run finished without throwing.
            bool ran = false;
            EXPECT_EQ(testing_support::StepKeeps(path, c.share, c.unread, text, run, &ran), "") << what;
            return ran;
        };
        std::vector<GuardAlert> listed;
        // The listing is compared only when the read did not throw, which can happen when the file
        // is held open.
        if (step("read", [&] { listed = monitors::ReadAlertStore(); })) {
            EXPECT_EQ(listed, c.listed);
        }
        // What the store holds after each step that did not throw.
        std::vector<GuardAlert> expected = c.listed;
        auto holds = [&](const char* what) { EXPECT_EQ(monitors::ReadAlertStore(), expected) << what; };
        if (step("append", [&] { monitors::AppendAlert(added); })) {
            expected.push_back(added);
            holds("append");
        }
        // SaveAlertStore takes the rows to keep and then the rows answered; keeping everything
        // read and answering ra removes only ra.
        if (step("an answer's rewrite", [&] { monitors::SaveAlertStore(monitors::ReadAlertStore(), {ra}); })) {
            std::erase(expected, ra);
            holds("an answer's rewrite");
        }
        // DropAlerts removes every record its predicate matches, here only rb.
        if (step("a guard's drop", [&] { monitors::DropAlerts([&](const GuardAlert& x) { return x == rb; }); })) {
            std::erase(expected, rb);
            holds("a guard's drop");
        }
    }
    // The last case's file is removed so it does not outlive the test.
    DeleteFileA(path.c_str());
}

TEST_F(Store, RewriteKeepsWhatArrivedWhileTheWindowWasOpen) {
    const GuardAlert a{"IE BHO Guard", "BHO Key", "{A}", "k"};
    const GuardAlert b{"IE BHO Guard", "BHO Key", "{B}", "k"};
    const GuardAlert c{"IE BHO Guard", "BHO Key", "{C}", "k"};
    monitors::AppendAlert(a);
    monitors::AppendAlert(b);
    // This is the snapshot a window would show: [a, b].
    const auto shown = monitors::ReadAlertStore();  // the window loads
    monitors::AppendAlert(c);                       // a guard reports meanwhile
    // Keeping b and answering a also keeps c, which was not in the snapshot; a record missing from
    // both lists is kept after the kept ones.
    monitors::SaveAlertStore({shown[1]}, {shown[0]});
    EXPECT_EQ(monitors::ReadAlertStore(), (std::vector<GuardAlert>{b, c}));
    // The exact text shows each record on one CRLF-ended line, b before c, with nothing else left
    // in the file.
    EXPECT_EQ(StoreText(), monitors::QuotedRecord({b.guard, b.item, b.value, b.location}) +
                               monitors::QuotedRecord({c.guard, c.item, c.value, c.location}));
}

// A record a guard dropped while the window was open (its item went) is not written back by the
// window's rewrite.
TEST_F(Store, RewriteLeavesOutWhatLeftTheStoreWhileTheWindowWasOpen) {
    const GuardAlert a{"IE BHO Guard", "BHO Key", "{A}", "k"};
    const GuardAlert b{"IE BHO Guard", "BHO Key", "{B}", "k"};
    const GuardAlert c{"IE BHO Guard", "BHO Key", "{C}", "k"};
    for (const auto& x : {a, b, c}) monitors::AppendAlert(x);
    const auto shown = monitors::ReadAlertStore();  // the window loads
    // DropAlerts returns the number of records it removed, here 1.
    EXPECT_EQ(monitors::DropAlerts([&](const GuardAlert& x) { return x == b; }), 1);
    // b is listed as kept but was dropped meanwhile, so the rewrite writes a kept row only if the
    // store still holds it; the result is c alone.
    monitors::SaveAlertStore({shown[1], shown[2]}, {shown[0]});
    EXPECT_EQ(monitors::ReadAlertStore(), (std::vector<GuardAlert>{c}));
}

// Line breaks in a field (a Run value's name, a page address) stay inside their record; plain
// records of earlier files read as before.
TEST_F(Store, FieldsWithLineBreaksComeBackWhole) {
    const GuardAlert plain{"Startup Registry Guard", "Plain", "C:\\p.exe", "HKEY_CURRENT_USER\\Run"};
    // Line feeds, CRLF, a NUL byte, quotes, commas and '%' in fields must all come back unchanged.
    const std::vector<GuardAlert> alerts = {
        {"Startup Registry Guard", "Line\nFeed", "C:\\a.exe", "HKEY_CURRENT_USER\\Run"},
        {"IE Hijack Guard", "Start Page", "http://x.example/\r\n[evil]", "Main"},
        {"IE Hijack Guard", "Local Page", "=?e:%41 not escaped", "Main"},
        {"IE BHO Guard", "BHO Key", std::string("{NUL\0}", 6), "k"},
        {"Startup File Guard", "100% \"real\".lnk", "C:\\a,b.exe", "C:\\S\\x.lnk"},
    };
    // Written raw in the older plain form, so the record is not produced by AppendAlert.
    base::WriteText(monitors::AlertStorePath(),
                    "\"Startup Registry Guard\",\"Plain\",\"C:\\p.exe\",\"HKEY_CURRENT_USER\\Run\"\r\n");
    for (const auto& a : alerts) EXPECT_TRUE(monitors::AppendAlert(a));
    // Each record already written counts as known, line breaks and NUL included.
    for (const auto& a : alerts) EXPECT_FALSE(monitors::AppendAlert(a));  // known once written
    std::vector<GuardAlert> all = {plain};
    all.insert(all.end(), alerts.begin(), alerts.end());
    EXPECT_EQ(monitors::ReadAlertStore(), all);
    // Six records give six lines, so a line break inside a field is never written to the file as a
    // raw break.
    EXPECT_EQ(base::SplitLines(StoreText()).size(), all.size());
    // Kept rows come first in the order given (all[2], all[0]), all[1] is removed, and the records
    // not listed (all[3], all[4], all[5]) follow in store order.
    monitors::SaveAlertStore({all[2], all[0]}, {all[1]});
    EXPECT_EQ(monitors::ReadAlertStore(), (std::vector<GuardAlert>{all[2], all[0], all[3], all[4], all[5]}));
}

// A folder where the store should be is an error, and no answer or report writes over it.
TEST_F(Store, AFolderInTheStoresPlaceIsAnErrorAndStays) {
    // A directory at the store's path must make each store call throw rather than replace the
    // folder.
    ASSERT_TRUE(CreateDirectoryA(monitors::AlertStorePath().c_str(), nullptr));
    const GuardAlert a{"IE BHO Guard", "BHO Key", "{A}", "k"};
    EXPECT_THROW(monitors::ReadAlertStore(), base::RuntimeError);
    EXPECT_THROW(monitors::AppendAlert(a), base::RuntimeError);
    EXPECT_THROW(monitors::SaveAlertStore({a}, {}), base::RuntimeError);
    EXPECT_TRUE(base::FolderExists(monitors::AlertStorePath()));
    std::vector<monitors::AlertRow> rows = {{a, true}};
    // AnswerCheckedRows does not throw here; its failure goes to the error log, which is checked
    // below.
    monitors::AnswerCheckedRows(rows, monitors::Answer::Authorize);
    EXPECT_TRUE(base::FolderExists(monitors::AlertStorePath()));
    bool logged = false;
    for (const auto& line : monitors_testing::ErrorLog())
        logged = logged || line.find("is a folder, not a file") != std::string::npos;
    EXPECT_TRUE(logged);
    // The folder is removed so it does not outlive the test.
    RemoveDirectoryA(monitors::AlertStorePath().c_str());
}

TEST_F(Store, MissingStoreReadsEmpty) {
    EXPECT_TRUE(monitors::ReadAlertStore().empty());
    std::vector<monitors::AlertRow> rows;
    // Undo with no rows answers nothing and returns 0.
    EXPECT_EQ(monitors::AnswerCheckedRows(rows, monitors::Answer::Undo), 0);
    EXPECT_EQ(StoreText(), "");
}

TEST_F(Store, UndoTouchesOnlyWatchedPlaces) {
    // Pointing the globals into the test folder puts the watched Startup folder under it, away
    // from the real profile.
    gb_programsFolder = folder_.path() + "\\Programs";
    gb_favoritesFolder = folder_.path() + "\\Favorites";
    CreateDirectoryA(gb_programsFolder.c_str(), nullptr);
    CreateDirectoryA((gb_programsFolder + "\\Startup").c_str(), nullptr);
    // victim.lnk lies outside Startup, so an undo that touched it would remove a file no guard
    // watches.
    const std::string victim = folder_ / "victim.lnk";
    base::WriteText(victim, "keep me");
    const std::string inside = gb_programsFolder + "\\Startup\\real.lnk";
    base::WriteText(inside, "x");
    testing_support::TempFolder scratch;
    struct Case {
        const char* why;
        GuardAlert alert;
        bool handled;
    } cases[] = {
        {"a file outside the Startup folder", {"Startup File Guard", "victim.lnk", "", victim}, false},
        {"a path climbing out",
         {"Startup File Guard", "..\\victim.lnk", "", gb_programsFolder + "\\Startup\\..\\victim.lnk"},
         false},
        {"the folder's own desktop.ini (any other file there is a startup item)",
         {"Startup File Guard", "Desktop.ini", "", gb_programsFolder + "\\Startup\\Desktop.ini"},
         false},
        {"a key that is no Run key",
         {"Startup Registry Guard", "Shell", "",
          "HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows NT\\CurrentVersion\\Winlogon"},
         false},
        {"another hive",
         {"Startup Registry Guard", "x", "", "HKEY_USERS\\.DEFAULT\\Software\\Microsoft\\Windows\\CurrentVersion\\Run"},
         false},
        {"a helper object below another key",
         {"IE BHO Guard", "BHO Key", "{0A1B2C3D-0000-4000-8000-00000000C0DE}\\InprocServer32", modMonitors::kBhoKey},
         false},
        {"an unknown guard", {"Other Guard", "x", "", ""}, false},
        {"an unknown page", {"IE Hijack Guard", "Home", "", modMonitors::kIEMainKey}, false},
        {"a shortcut already gone",
         {"Startup File Guard", "gone.lnk", "", gb_programsFolder + "\\Startup\\gone.lnk"},
         true},
        {"a real shortcut", {"Startup File Guard", "real.lnk", "", inside}, true},
    };
    std::vector<monitors::AlertRow> rows;
    // Each alert goes into both the store and the window's rows, all checked.
    for (const auto& c : cases) {
        monitors::AppendAlert(c.alert);  // the rows a window reads from the store
        rows.push_back({c.alert, true});
    }
    // Only the last two cases are handled, and a shortcut that is already gone counts as handled
    // although nothing is deleted.
    EXPECT_EQ(monitors::AnswerCheckedRows(rows, monitors::Answer::Undo), 2);
    EXPECT_TRUE(base::FileExists(victim));
    EXPECT_FALSE(base::FileExists(inside));
    // 10 cases less the 2 handled leave 8 rows, since handled rows are taken out of the vector.
    ASSERT_EQ(rows.size(), 8u);
    for (size_t i = 0; i < rows.size(); ++i) {
        // The handled cases are the last two, so the rows left line up index for index with the
        // first eight cases.
        EXPECT_EQ(rows[i].alert, cases[i].alert) << cases[i].why;
        EXPECT_TRUE(rows[i].checked) << cases[i].why;
    }
    // The rows left are the store now.
    EXPECT_EQ(monitors::ReadAlertStore().size(), 8u);
}

TEST_F(Store, FailedFileDeletionKeepsTheRow) {
    gb_programsFolder = folder_.path();
    CreateDirectoryA((gb_programsFolder + "\\Startup").c_str(), nullptr);
    const std::string path = gb_programsFolder + "\\Startup\\held.lnk";
    base::WriteText(path, "x");
    // Held open without delete sharing: the deletion fails.
    base::FileHandle held(CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
    // The handle is opened with FILE_SHARE_READ only, so DeleteFileA on the shortcut fails while
    // it is open.
    ASSERT_TRUE(held);
    std::vector<monitors::AlertRow> rows{{{"Startup File Guard", "held.lnk", "", path}, true}};
    // A failed deletion is not counted, and its row stays for another try.
    EXPECT_EQ(monitors::AnswerCheckedRows(rows, monitors::Answer::Undo), 0);
    EXPECT_EQ(rows.size(), 1u);
    // The handle is closed first, so the existence check below shows that the deletion failed
    // rather than that the file is still locked.
    held.reset();
    EXPECT_TRUE(base::FileExists(path));
    int n = 0;
    for (const auto& l : monitors_testing::ErrorLog())
        n += l.find("Method: Alerts cmdDelete_Click") != std::string::npos;
    // The failure is logged exactly once, under the method name the log uses for the alerts
    // window's delete.
    EXPECT_EQ(n, 1);
}

}  // namespace

/*
 * Tests the base library's error numbers and texts, error trapping, text files, clock, program
 * folder, scripted dialogs and program launching. Several tests swap process-wide state and put it
 * back afterwards: the error sink, the frozen clock, the folder override, the dialog script and
 * environment variables. The last two launch tests run as a pair. The second starts this same
 * executable filtered to the first, and the two share a named event that a timer sets.
 */
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include "base/Clock.h"
#include "base/Handles.h"
#include "base/Launch.h"
#include "base/Modal.h"
#include "base/MsgBox.h"
#include "base/ProgramFolder.h"
#include "base/RuntimeError.h"
#include "base/TextFile.h"
#include "base/Trap.h"
#include "base/testing/Testing.h"

using namespace base;
using testing_support::TempFolder;

TEST(RuntimeErrors, StandardDescriptions) {
    struct Row {
        long number;
        const char* text;
    };
    // Besides the listed numbers, 12345, which has no text of its own, is checked to get the
    // generic application-defined text.
    const Row rows[] = {{5, "Invalid procedure call or argument"},
                        {6, "Overflow"},
                        {9, "Subscript out of range"},
                        {13, "Type mismatch"},
                        {52, "Bad file name or number"},
                        {53, "File not found"},
                        {70, "Permission denied"},
                        {75, "Path/File access error"},
                        {76, "Path not found"},
                        {12345, "Application-defined or object-defined error"}};
    for (const Row& r : rows) EXPECT_EQ(ErrorDescription(r.number), r.text) << r.number;
}

TEST(RuntimeErrors, Win32FileErrorsMapToRuntimeNumbers) {
    // Win32 codes become the runtime numbers that ErrorDescription names, so ERROR_FILE_NOT_FOUND
    // reads as 53, "File not found".
    EXPECT_EQ(RuntimeErrorFromWin32(ERROR_FILE_NOT_FOUND), 53);
    EXPECT_EQ(RuntimeErrorFromWin32(ERROR_PATH_NOT_FOUND), 76);
    EXPECT_EQ(RuntimeErrorFromWin32(ERROR_ACCESS_DENIED), 70);
}

namespace {
// Each report is joined as "number|description|method" so one string comparison checks all three
// parts.
std::vector<std::string> g_logged;
void RecordingSink(const std::string& n, const std::string& d, const std::string& m) {
    g_logged.push_back(n + "|" + d + "|" + m);
}
}  // namespace

TEST(Trap, ReportsNumberDescriptionAndMethodThenReturnsFallback) {
    g_logged.clear();
    // The previous sink is kept and restored below so that later tests report through it again.
    const ErrorSink previous = SetErrorSink(&RecordingSink);
    // The lambda never returns: Raise(53) throws, and Trap reports that error and hands back the
    // fallback 7.
    int r = Trap("Sample", 7, []() -> int { Raise(53); });
    EXPECT_EQ(r, 7);
    // A std::runtime_error is reported as number 5, with its what() text as the description.
    bool ok = Trap("Other", [] { throw std::runtime_error("boom"); });
    EXPECT_FALSE(ok);
    // A body that throws nothing gives true and logs nothing, which is why exactly two entries are
    // expected.
    EXPECT_TRUE(Trap("Quiet", [] {}));
    SetErrorSink(previous);
    ASSERT_EQ(g_logged.size(), 2u);
    EXPECT_EQ(g_logged[0], "53|File not found|Method: Sample");
    EXPECT_EQ(g_logged[1], "5|boom|Method: Other");
}

TEST(TextFile, AppendOutputAndReadWhole) {
    TempFolder t;
    std::string p = t / "a.txt";
    AppendText(p, "one\r\n");
    AppendText(p, "two\xE9\r\n");
    // The non-ASCII byte comes back unchanged, so neither call translates between code pages.
    EXPECT_EQ(ReadWhole(p), "one\r\ntwo\xE9\r\n");
    // WriteText replaces the whole contents rather than adding to them, hence a length of 1.
    WriteText(p, "x");
    EXPECT_EQ(ReadWhole(p), "x");
    EXPECT_EQ(FileLength(p), 1u);
    EXPECT_TRUE(FileExists(p));
    EXPECT_FALSE(FolderExists(p));
    EXPECT_TRUE(FolderExists(t.path()));
}

// Lines appended to a file whose last line was cut short start a line of their own: they never join
// it (the guards' snapshots, the alert store and the keep list append so).
TEST(TextFile, AppendedLinesNeverJoinALastLineCutShort) {
    TempFolder t;
    const std::string p = t / "lines.txt";
    // A separator is added only when the file ends without one. "a\r" ends in a bare CR, so a CRLF
    // still follows it and gives "a\r\r\n", while an empty or missing file gets none.
    const struct {
        const char* was;  // nullptr: no file
        const char* now;
    } cases[] = {{nullptr, "new\r\n"},
                 {"", "new\r\n"},
                 {"a\r\n", "a\r\nnew\r\n"},
                 {"a\n", "a\nnew\r\n"},
                 {"a\r\n\"cu", "a\r\n\"cu\r\nnew\r\n"},
                 {"a\r", "a\r\r\nnew\r\n"}};
    for (const auto& c : cases) {
        // Each case starts from its own file; a failed delete when there is no file is ignored.
        DeleteFileA(p.c_str());
        if (c.was) WriteText(p, c.was);
        AppendLines(p, "new\r\n");
        EXPECT_EQ(ReadWhole(p), c.now) << (c.was ? c.was : "(no file)");
    }
}

TEST(TextFile, ErrorsCarryRuntimeNumbers) {
    TempFolder t;
    try {
        ReadWhole(t / "missing.txt");
        // This is reached only if no RuntimeError was thrown.
        FAIL();
    } catch (const RuntimeError& e) {
        EXPECT_EQ(e.number(), 53);
    }
    try {
        // A missing folder gives 76, where a missing file gives 53.
        AppendText(t / "no\\such\\folder.txt", "x");
        FAIL();
    } catch (const RuntimeError& e) {
        EXPECT_EQ(e.number(), 76);
    }
}

TEST(TextFile, SplitLinesLikeLineInput) {
    // CRLF, a lone LF and a lone CR each end a line.
    EXPECT_EQ(SplitLines("a\r\nb\nc\rd"), (std::vector<std::string>{"a", "b", "c", "d"}));
    // A final terminator adds no empty line, so two terminators give two lines, not three.
    EXPECT_EQ(SplitLines("a\r\n\r\n"), (std::vector<std::string>{"a", ""}));
    EXPECT_TRUE(SplitLines("").empty());
}

TEST(Clock, SetClockFreezesNowAndTextsFollowTheSystemFormats) {
    SYSTEMTIME t = testing_support::MakeTime(2024, 3, 7, 14, 5, 9);
    {
        // Now() stays frozen only while this scope lives.
        testing_support::ScopedClock c(t);
        SYSTEMTIME n = Now();
        EXPECT_EQ(n.wYear, 2024);
        EXPECT_EQ(n.wSecond, 9);
    }
    char date[64], time[64];
    // The expected texts come from the same Windows calls in the user's locale, so the test holds
    // under any regional format.
    GetDateFormatA(LOCALE_USER_DEFAULT, DATE_SHORTDATE, &t, nullptr, date, sizeof date);
    GetTimeFormatA(LOCALE_USER_DEFAULT, 0, &t, nullptr, time, sizeof time);
    EXPECT_EQ(ShortDateText(t), date);
    EXPECT_EQ(TimeText(t), time);
    EXPECT_FALSE(ShortDateText(t).empty());
}

TEST(ProgramFolder, OverrideAndDriveRoot) {
    // A trailing backslash is dropped, except from a drive root, which keeps it.
    SetProgramFolderOverride("C:\\Apps\\Corvane\\");
    EXPECT_EQ(ProgramFolder(), "C:\\Apps\\Corvane");
    SetProgramFolderOverride("C:\\");
    EXPECT_EQ(ProgramFolder(), "C:\\");
    // An empty override returns to the real folder.
    SetProgramFolderOverride("");
    EXPECT_FALSE(ProgramFolder().empty());
}

TEST(ModalSeam, ScriptedAnswersInOrder) {
    // Answers are queued and used in call order: the first is fixed, and the second is computed
    // from the step's text.
    modal::Expect("MsgBox", IDCANCEL);
    modal::Expect("MsgBox", [](const modal::Step& s) { return s.text == "second" ? IDYES : IDNO; });
    EXPECT_EQ(MsgBox("first", MB_OKCANCEL), IDCANCEL);
    EXPECT_EQ(MsgBox("second", MB_YESNO, "Title"), IDYES);
    EXPECT_EQ(modal::Pending(), 0u);
    ASSERT_EQ(modal::Seen().size(), 2u);
    // A MsgBox called without a title is recorded with AppTitle().
    EXPECT_EQ(modal::Seen()[0].title, AppTitle());
    EXPECT_EQ(modal::Seen()[1].title, "Title");
}

TEST(ModalSeam, UnscriptedStepFailsTheTestAtOnce) {
    long answer = 0;
    // An unscripted call records a nonfatal failure and still returns 2, so the code under test
    // goes on.
    EXPECT_NONFATAL_FAILURE(answer = MsgBox("nobody scripted me"), "unscripted modal step \"MsgBox\"");
    EXPECT_EQ(answer, 2);
    // A step scripted under another kind does not answer a MsgBox.
    modal::Expect("frmMsgBox", 1);
    EXPECT_NONFATAL_FAILURE(MsgBox("wrong kind"), "unscripted");
}

// The one road to another program: its exit code when it ends in time, nothing for a program that
// cannot start, and no waiting at all when asked for none.
TEST(LaunchTest, ExitCodeMissingProgramAndNoWait) {
    const base::Launched ended = base::Launch("cmd.exe /c exit 3", 30000, SW_HIDE);
    EXPECT_TRUE(ended.started);
    EXPECT_TRUE(ended.finished);
    EXPECT_EQ(ended.exitCode, 3u);
    EXPECT_EQ(base::RunAndWait("cmd.exe /c exit 0"), 0);

    const base::Launched missing = base::Launch("no-such-program-here.exe", 30000);
    EXPECT_FALSE(missing.started);
    EXPECT_EQ(base::RunAndWait("no-such-program-here.exe"), -1);

    // A wait of 0 returns at once: the program started, but is not known to have finished.
    const base::Launched notWaited = base::Launch("cmd.exe /c exit 5", 0);
    EXPECT_TRUE(notWaited.started);
    EXPECT_FALSE(notWaited.finished);
}

namespace {
constexpr char kLaunchEventVariable[] = "CORVANE_LAUNCH_TEST_EVENT";
// This is a global because the timer callback gets no context of its own.
HANDLE launchEvent = nullptr;
void CALLBACK SetLaunchEvent(HWND, UINT, UINT_PTR id, DWORD) {
    // The timer is killed so that it fires only once.
    KillTimer(nullptr, id);
    SetEvent(launchEvent);
}
}  // namespace

// The other program of the next test: it ends once its event is set, or after half a minute.
TEST(LaunchTest, ChildEndsWhenItsEventIsSet) {
    char name[128] = {};
    // A normal run skips this test; only a launch that sets both variables runs it.
    if (!testing_support::IsChildRun() || !GetEnvironmentVariableA(kLaunchEventVariable, name, sizeof name))
        GTEST_SKIP() << "run by the next test only";
    base::Handle event(OpenEventA(SYNCHRONIZE, FALSE, name));
    ASSERT_TRUE(event);
    ASSERT_EQ(WaitForSingleObject(event.get(), 30000), WAIT_OBJECT_0);
}

// A wait that lets messages through: the timer's message is handled while the other program runs,
// and its handler is what ends that program (a plain wait would handle nothing and run out).
TEST(LaunchTest, AWaitLettingMessagesThroughHandlesThemWhileTheProgramRuns) {
    const std::string name = testing_support::UniqueName("CorvaneLaunchTest");
    // The event is manual-reset and named so that the child can open it by name.
    base::Handle event(CreateEventA(nullptr, TRUE, FALSE, name.c_str()));
    ASSERT_TRUE(event);
    launchEvent = event.get();
    char exe[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, exe, MAX_PATH);
    // The child is this executable, filtered to the test above.
    const std::string child = std::string("\"") + exe + "\" --gtest_filter=LaunchTest.ChildEndsWhenItsEventIsSet";
    // These are set before Launch so the child inherits them, and cleared at once afterwards.
    SetEnvironmentVariableA("CORVANE_TEST_CHILD", "1");
    SetEnvironmentVariableA(kLaunchEventVariable, name.c_str());
    // A thread timer with no window posts WM_TIMER here, and DispatchMessageA runs SetLaunchEvent.
    ASSERT_NE(SetTimer(nullptr, 0, 50, &SetLaunchEvent), 0u);
    int pumped = 0;
    // The 20000 ms limit is shorter than the child's 30000 ms, so with no messages handled the
    // launch runs out.
    const base::Launched run = base::Launch(child, 20000, SW_HIDE, [&] {
        ++pumped;
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
    });
    SetEnvironmentVariableA("CORVANE_TEST_CHILD", nullptr);
    SetEnvironmentVariableA(kLaunchEventVariable, nullptr);
    EXPECT_TRUE(run.started);
    EXPECT_TRUE(run.finished) << "the program never saw its event: no message was handled";
    EXPECT_EQ(run.exitCode, 0u);
    EXPECT_GE(pumped, 1);
}

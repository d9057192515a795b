/*
 * Tests the removal helpers in modMain against files and folders in a temporary folder: deleting
 * found folders and files, unregistering libraries through regsvr32 before they go, ending the
 * process that runs a file, starting a program, and writing the autostart value. Items that resist
 * deletion are scheduled for restart, as pending renames read back through PendingRenames on the
 * NT family or as WinInit.ini lines in a WinDir redirected into the temporary folder on Windows
 * 98. RemovalTest sets the globals gb_osName, gb_removalFailed and gb_deleteAfterReboot and
 * installs a launcher that records unregistration commands, restoring all of them afterwards.
 * HeldFile makes a file undeletable while it stays open.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <optional>

#include "base/Handles.h"
#include "base/ProgramText.h"
#include "base/TextFile.h"
#include "base/bench/ModuleImage.h"
#include "base/testing/Testing.h"
#include "core/CRegister.h"
#include "core/Globals.h"
#include "core/Process.h"
#include "core/Removal.h"
#include "core/SpecialFolders.h"
#include "core/tests/CoreTestSupport.h"

using namespace modMain;
using core_test::PendingRenames;
using core_test::RunningHelper;
using core_test::ScopedEnv;
using testing_support::TempFolder;

namespace {

// Scheduled names and short names are compared without regard to case. The cast to unsigned char
// keeps toupper defined for bytes above 127.
std::string Upper(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return s;
}

// A file held open without delete sharing: it cannot go until the handle closes.
class HeldFile {
public:
    // The file is written first so that OPEN_EXISTING succeeds. Sharing only reads, without
    // FILE_SHARE_DELETE, makes every delete fail while the handle is open.
    explicit HeldFile(const std::string& path) {
        base::WriteText(path, "locked");
        h_.reset(CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
    }
    void Release() { h_.reset(); }

private:
    base::FileHandle h_;
};

class RemovalTest : public ::testing::Test {
protected:
    // The NT family is the default, so resisting items go to pending renames. gb_deleteAfterReboot
    // is on so they are scheduled at all. The launcher records each regsvr32 command instead of
    // running it.
    void SetUp() override {
        oldOs = gb_osName;
        gb_osName = "Windows XP";
        gb_removalFailed = false;
        gb_deleteAfterReboot = true;
        SetUnregisterLauncher([this](const std::string& cmd) { launched.push_back(cmd); });
    }
    void TearDown() override {
        gb_osName = oldOs;
        gb_removalFailed = false;
        gb_deleteAfterReboot = false;
        // An empty launcher puts back the one that really starts regsvr32, as the unregistration
        // tests below rely on.
        SetUnregisterLauncher({});
    }
    std::string Log() { return core_test::ErrorLogText(); }

    testing_support::ScopedProgramFolder pf;
    TempFolder t;
    // Members initialise in declaration order: the temporary folder exists before this path is
    // built, and the WINDOWS folder is created before WinDir points at it.
    std::string windows = t / "WINDOWS";  // %WinDir% of the 95 family
    bool madeWindows = CreateDirectoryA(windows.c_str(), nullptr) != FALSE;
    // While the test runs, WinDir names the folder inside the temporary one, so WinInit.ini is
    // written there and never in the real Windows folder.
    ScopedEnv winDir{"WinDir", windows};
    PendingRenames pending;
    std::vector<std::string> launched;
    std::string oldOs;
};

}  // namespace

// The read-only, hidden file in a subfolder must still go, so the removal has to clear its
// attributes. A folder that is already gone counts as success and nothing is logged.
TEST_F(RemovalTest, ACleanFolderGoesAndNothingIsScheduled) {
    const std::string folder = t / "spy";
    CreateDirectoryA(folder.c_str(), nullptr);
    CreateDirectoryA((folder + "\\sub").c_str(), nullptr);
    base::WriteText(folder + "\\sub\\ro.dat", "x");
    SetFileAttributesA((folder + "\\sub\\ro.dat").c_str(), FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN);
    EXPECT_TRUE(deleteSpyFolder(folder));
    EXPECT_FALSE(base::FolderExists(folder));
    EXPECT_TRUE(pending.Added().empty());
    EXPECT_FALSE(base::FileExists(windows + "\\WinInit.ini"));
    EXPECT_FALSE(gb_removalFailed);
    EXPECT_TRUE(deleteSpyFolder(t / "never-there"));  // already gone: nothing failed
    EXPECT_FALSE(gb_removalFailed);
    EXPECT_EQ(Log(), "");
}

TEST_F(RemovalTest, ASurvivingFolderWithoutTheRebootOptionSchedulesNothing) {
    gb_deleteAfterReboot = false;
    const std::string folder = t / "stubborn";
    CreateDirectoryA(folder.c_str(), nullptr);
    HeldFile held(folder + "\\held.bin");
    base::WriteText(folder + "\\loose.txt", "x");
    // Deletion goes on past the held file, so the loose file goes while the call reports false,
    // marks the failure and logs it exactly once.
    EXPECT_FALSE(deleteSpyFolder(folder));
    EXPECT_FALSE(base::FileExists(folder + "\\loose.txt"));  // what could go, went
    EXPECT_TRUE(pending.Added().empty());
    EXPECT_TRUE(gb_removalFailed);
    EXPECT_EQ(core_test::CountOccurrences(Log(), "Method: deleteSpyFolder, spyFolderName: " + folder), 1) << Log();
}

TEST_F(RemovalTest, ASurvivingFolderIsEmptiedAtRestartOnTheNtFamily) {
    const std::string folder = t / "stubborn";
    CreateDirectoryA(folder.c_str(), nullptr);
    HeldFile held(folder + "\\held.bin");
    EXPECT_FALSE(deleteSpyFolder(folder));
    auto added = pending.Added();
    ASSERT_EQ(added.size(), 2u);
    // The file first, then the folder it leaves empty; both deleted, not moved.
    EXPECT_EQ(Upper(added[0].first), Upper("\\??\\" + folder + "\\held.bin"));
    EXPECT_EQ(Upper(added[1].first), Upper("\\??\\" + folder));
    EXPECT_EQ(added[0].second + added[1].second, "");
}

TEST_F(RemovalTest, ASurvivingFolderGoesToWinInitOnWindows98) {
    gb_osName = "Windows 98";
    const std::string folder = t / "stubborn";
    CreateDirectoryA(folder.c_str(), nullptr);
    HeldFile held(folder + "\\held.bin");
    // Short names are taken while the file and folder still exist. WinInit.ini gets NUL= for the
    // file and DIRNUL= for the folder, and no pending renames are added.
    const std::string shortFile = getShortNameOfString(folder + "\\held.bin"),
                      shortFolder = getShortNameOfString(folder);
    EXPECT_FALSE(deleteSpyFolder(folder));
    EXPECT_EQ(base::ReadWhole(windows + "\\WinInit.ini"),
              "[Rename]\r\nNUL=" + shortFile + "\r\n" + "DIRNUL=" + shortFolder + "\r\n");
    EXPECT_TRUE(pending.Added().empty());
}

// What the user keeps below a removed folder stays, with the folders on the way to it, and is
// never left to a restart: only the entry that resists is scheduled, on either family. With
// nothing else left, the removal counts as done and nothing failed.
TEST_F(RemovalTest, AKeptItemBelowAFolderIsNeitherRemovedNorScheduled) {
    const std::string folder = t / "found", kept = folder + "\\Sub\\a kept file with a long name.txt";
    // Both OS families are run, each with and without a held file. Every round clears the failure
    // flag and WinInit.ini and rebuilds the tree, so no round sees the previous one's results.
    for (const char* os : {"Windows XP", "Windows 98"}) {
        SCOPED_TRACE(os);
        gb_osName = os;
        for (const bool resists : {false, true}) {
            gb_removalFailed = false;
            DeleteFileA((windows + "\\WinInit.ini").c_str());
            CreateDirectoryA(folder.c_str(), nullptr);
            CreateDirectoryA((folder + "\\Sub").c_str(), nullptr);
            CreateDirectoryA((folder + "\\Other").c_str(), nullptr);
            base::WriteText(kept, "kept");
            base::WriteText(folder + "\\Sub\\beside.dat", "x");
            base::WriteText(folder + "\\Other\\o.dat", "x");
            std::optional<HeldFile> held;
            if (resists) held.emplace(folder + "\\held.bin");
            // Pending renames pile up across rounds, so only the entries added after this count
            // belong to this round.
            const size_t before = pending.Added().size();
            EXPECT_EQ(deleteSpyFolder(folder, {kept}), !resists);
            ASSERT_TRUE(base::FileExists(kept)) << "the kept file went";
            EXPECT_EQ(base::ReadWhole(kept), "kept");
            EXPECT_FALSE(base::FileExists(folder + "\\Sub\\beside.dat"));
            EXPECT_FALSE(base::FolderExists(folder + "\\Other"));
            EXPECT_EQ(gb_removalFailed, resists);
            std::vector<std::string> scheduled;
            const auto added = pending.Added();
            for (size_t i = before; i < added.size(); ++i) scheduled.push_back(Upper(added[i].first));
            if (base::FileExists(windows + "\\WinInit.ini"))
                scheduled.push_back(base::ReadWhole(windows + "\\WinInit.ini"));
            if (!resists) {
                EXPECT_TRUE(scheduled.empty());
                continue;
            }
            const std::string heldShort = getShortNameOfString(folder + "\\held.bin");
            // Only the held file is scheduled. Scheduling its folder would remove the kept file's
            // folders at restart.
            const std::vector<std::string> want =
                gb_osName == "Windows 98" ? std::vector<std::string>{"[Rename]\r\nNUL=" + heldShort + "\r\n"}
                                          : std::vector<std::string>{Upper("\\??\\" + folder + "\\held.bin")};
            EXPECT_EQ(scheduled, want);
            // The handle is closed and the tree removed so the next round can rebuild the folder
            // from nothing.
            held.reset();
            testing_support::RemoveTree(folder);
        }
        testing_support::RemoveTree(folder);
    }
}

TEST_F(RemovalTest, FilesGoAtOnceAndLibrariesWithAnUnregistrationEntryAreUnregisteredFirst) {
    // regsvr32 /U calls the module's DllUnregisterServer: only where the export table names it (or
    // cannot be read with certainty) is it started.
    struct Row {
        const char* name;
        std::string bytes;
        bool unregistered;
    };
    const std::string with = bench::LibraryWithUnregistration(), without = bench::LibraryWithoutUnregistration();
    // Only .dll and .ocx names, in any case, whose image names DllUnregisterServer are
    // unregistered. foodll and z.dll.txt do not count as libraries, and empty or non-image files
    // start nothing.
    for (const Row& r : {Row{"plain.txt", with, false}, Row{"x.DLL", with, true}, Row{"y.ocx", with, true},
                         Row{"foodll", with, false}, Row{"z.dll.txt", with, false}, Row{"w.dll", without, false},
                         Row{"v.ocx", without, false}, Row{"empty.dll", "", false}, Row{"text.dll", "x", false}}) {
        launched.clear();
        const std::string f = t / r.name;
        ASSERT_TRUE(testing_support::WriteExact(base::WidePath(f), r.bytes));
        // Read-only, hidden and system attributes are set so each deletion must clear them before
        // the file can go.
        SetFileAttributesA(f.c_str(), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_SYSTEM);
        EXPECT_TRUE(deleteSpyCFType(f)) << r.name;
        EXPECT_FALSE(base::FileExists(f)) << r.name;
        if (r.unregistered)
            EXPECT_EQ(launched, std::vector<std::string>{"regsvr32.exe /U /s \"" + f + "\""}) << r.name;
        else
            EXPECT_TRUE(launched.empty()) << r.name << ": " << (launched.empty() ? "" : launched[0]);
    }
    EXPECT_TRUE(pending.Added().empty());
    EXPECT_FALSE(gb_removalFailed);
}

TEST_F(RemovalTest, SeveralUnregistrationsRunAtOnceAndEachEndsBeforeItsFileGoes) {
    SetUnregisterLauncher({});  // the real regsvr32: the modules cannot load, it ends at once
    std::vector<std::string> files;
    for (int i = 0; i < 6; ++i) {
        files.push_back(t / ("lib" + std::to_string(i) + ".dll"));
        ASSERT_TRUE(testing_support::WriteExact(base::WidePath(files.back()), bench::LibraryWithUnregistration()));
    }
    int pumped = 0;
    {
        // At most three unregistrations run together; the callback is the message pump that runs
        // while waiting. After six starts, the first must have ended to make room, while the last
        // is still pending. deleteSpyCFType waits for a file's own unregistration before deleting
        // it. u is destroyed before the files are checked.
        Unregistrations u(3, [&] { ++pumped; });
        for (const std::string& f : files) EXPECT_TRUE(u.Start(f)) << f;
        // The bound: the first ones had to end before the last could start.
        EXPECT_FALSE(u.Pending(files[0]));
        EXPECT_TRUE(u.Pending(files[5]));
        for (const std::string& f : files) {
            EXPECT_TRUE(deleteSpyCFType(f, &u)) << f;
            EXPECT_FALSE(u.Pending(f)) << f;
        }
    }
    for (const std::string& f : files) EXPECT_FALSE(base::FileExists(f)) << f;
    EXPECT_FALSE(gb_removalFailed);
}

TEST_F(RemovalTest, AMessageThePumpPassedOverIsAnsweredWhileAnUnregistrationRuns) {
    SetUnregisterLauncher({});
    // A library whose DllUnregisterServer holds regsvr32 until the event "go" is set.
    char exe[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, exe, MAX_PATH);
    // The helper library is built beside the test executable. The path up to and including the
    // last backslash gives that folder.
    const std::string built = std::string(exe, std::strrchr(exe, '\\') + 1) + "core_test_held_unregister.dll";
    const std::string lib = t / "held.dll";
    ASSERT_TRUE(CopyFileA(built.c_str(), lib.c_str(), FALSE)) << built;
    // The process id in the event names keeps concurrent test runs from sharing events. Both
    // events are manual-reset and start unset.
    const std::string prefix = "CorvaneHeldUnregister" + std::to_string(GetCurrentProcessId()) + "-";
    base::Handle started(CreateEventA(nullptr, TRUE, FALSE, (prefix + "started").c_str()));
    base::Handle go(CreateEventA(nullptr, TRUE, FALSE, (prefix + "go").c_str()));
    ASSERT_TRUE(started && go);
    // The environment tells the library which event names to use.
    ScopedEnv held{"CORVANE_HELD_UNREGISTER", prefix};
    MSG msg;
    // The queue is drained first so that the only message left is the WM_APP posted below.
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
    }
    int calls = 0;
    bool answered = false;  // only the answer lets regsvr32 end: answered while it still ran
    {
        Unregistrations u(1, [&] {
            // The first time the queue is looked at and the message left in it, as a paced yield
            // passes over what came within its pace: from then on it is no longer new input.
            if (++calls == 1) {
                GetQueueStatus(QS_ALLINPUT);
                return;
            }
            MSG m;
            while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE))
                if (m.message == WM_APP) {
                    answered = true;
                    SetEvent(go.get());
                }
        });
        ASSERT_TRUE(u.Start(lib));
        ASSERT_EQ(WaitForSingleObject(started.get(), 60000), WAIT_OBJECT_0) << "regsvr32 never called the library";
        // Posted only once regsvr32 is inside the library, so the message arrives while Finish is
        // waiting for it.
        PostThreadMessageA(GetCurrentThreadId(), WM_APP, 0, 0);
        // Finish waits for this library's unregistration and calls the pump while it waits.
        // regsvr32 can end only after the pump answers WM_APP by setting go.
        u.Finish(lib);
        EXPECT_FALSE(u.Pending(lib));
    }
    EXPECT_TRUE(answered) << "the message waited for the unregistration's deadline; pump calls: " << calls;
    // go is set unconditionally, so a regsvr32 left waiting after a failed expectation still ends.
    SetEvent(go.get());
}

TEST_F(RemovalTest, ALockedFileIsDeletedAtRestartNotMovedAside) {
    const std::string f = t / "held file.bin";
    HeldFile held(f);
    const std::string shortPath = getShortNameOfString(f);
    EXPECT_FALSE(deleteSpyCFType(f));
    auto added = pending.Added();
    ASSERT_EQ(added.size(), 1u);
    EXPECT_EQ(Upper(added[0].first), Upper("\\??\\" + shortPath));
    EXPECT_EQ(added[0].second, "");  // no "2.txt" in the temporary folder
    EXPECT_TRUE(gb_removalFailed);
    EXPECT_NE(Log().find("Method: deleteSpyCFType, Spy Folder or File Name: " + f), std::string::npos) << Log();
}

TEST_F(RemovalTest, ALockedFileGoesToWinInitOnWindows98) {
    gb_osName = "Windows 98";
    const std::string f = t / "held.bin";
    HeldFile held(f);
    // An existing WinInit.ini without a final line break, longer than 32,768 characters.
    std::string existing = "[Rename]\r\n";
    while (existing.size() < 40000) existing += "NUL=C:\\OLD\\FILE" + std::to_string(existing.size()) + ".TMP\r\n";
    existing += "NUL=C:\\LAST.TMP";
    base::WriteText(windows + "\\WinInit.ini", existing);
    EXPECT_FALSE(deleteSpyCFType(f));
    EXPECT_EQ(base::ReadWhole(windows + "\\WinInit.ini"), existing + "\r\nNUL=" + getShortNameOfString(f) + "\r\n");
    EXPECT_TRUE(pending.Added().empty());
}

// Each call appends a NUL= line with the short name, and a repeated call adds a duplicate line. An
// empty file gets the [Rename] section. A file with only another section, lacking its final line
// break, first gets a CRLF and then the new section.
TEST_F(RemovalTest, DestroyOnRebootCreatesOrCompletesWinInit) {
    const std::string f = t / "x.bin";
    base::WriteText(f, "x");
    const std::string entry = "NUL=" + getShortNameOfString(f) + "\r\n";
    DestroyOnReboot(f);
    EXPECT_EQ(base::ReadWhole(windows + "\\WinInit.ini"), "[Rename]\r\n" + entry);
    DestroyOnReboot(f);
    EXPECT_EQ(base::ReadWhole(windows + "\\WinInit.ini"), "[Rename]\r\n" + entry + entry);
    // An empty file, or one without the section, gains the section first.
    base::WriteText(windows + "\\WinInit.ini", "");
    DestroyOnReboot(f);
    EXPECT_EQ(base::ReadWhole(windows + "\\WinInit.ini"), "[Rename]\r\n" + entry);
    base::WriteText(windows + "\\WinInit.ini", "[Other]\r\na=b");
    DestroyOnReboot(f);
    EXPECT_EQ(base::ReadWhole(windows + "\\WinInit.ini"), "[Other]\r\na=b\r\n[Rename]\r\n" + entry);
}

TEST_F(RemovalTest, OnlyTheProcessRunningThatVeryFileIsEnded) {
    const std::string name = testing_support::UniqueName("corvspy_") + ".exe";
    CreateDirectoryA((t / "a").c_str(), nullptr);
    CreateDirectoryA((t / "b").c_str(), nullptr);
    const std::string spy = t / ("a\\" + name), namesake = t / ("b\\" + name);
    ASSERT_TRUE(CopyFileA(core_test::HelperExe().c_str(), spy.c_str(), FALSE));
    ASSERT_TRUE(CopyFileA(core_test::HelperExe().c_str(), namesake.c_str(), FALSE));
    // Both copies share a file name in different folders. Only the process running the exact path
    // may be ended, and WaitEnded(0) merely checks that the other copy still runs.
    RunningHelper other(namesake);  // started first, so a look-up by name alone would find it first
    RunningHelper running(spy);
    ASSERT_NE(running.pid(), 0u);
    ASSERT_NE(other.pid(), 0u);
    EXPECT_TRUE(deleteSpyCFType(spy));
    EXPECT_TRUE(running.WaitEnded(5000));
    EXPECT_FALSE(base::FileExists(spy));
    EXPECT_FALSE(other.WaitEnded(0)) << "a process that merely shares the file name was ended";
    EXPECT_TRUE(pending.Added().empty());
}

TEST_F(RemovalTest, OpenItStartsAProgramWithoutStrayArguments) {
    const std::string name = testing_support::UniqueName("corvopen_") + ".exe";
    const std::string exe = t / name;
    ASSERT_TRUE(CopyFileA(core_test::HelperExe().c_str(), exe.c_str(), FALSE));
    // The helper writes its command line to a file named after it plus .args. The test then finds
    // it by name and ends it so the temporary folder can be removed.
    OpenIt(exe);
    ASSERT_TRUE(core_test::WaitForFile(exe + ".args", 10000));
    DWORD pid = Process::GetProcessID(name, true);
    if (pid) {
        base::Handle h(OpenProcess(SYNCHRONIZE | PROCESS_TERMINATE, FALSE, pid));
        Process::EndProcess(pid);
        if (h) WaitForSingleObject(h.get(), 5000);
    }
    std::vector<std::string> lines = base::ReadLines(exe + ".args");
    ASSERT_GE(lines.size(), 2u);
    const std::string cmd = lines[0];
    EXPECT_NE(cmd.find(name), std::string::npos) << cmd;
    // The command line must not end in " 0", and the helper's second line must not be "0".
    EXPECT_TRUE(cmd.size() < 2 || cmd.substr(cmd.size() - 2) != " 0") << cmd;
    EXPECT_NE(lines[1], "0");
    EXPECT_EQ(Log(), "");
    // A program that does not exist is logged once, and the test continues.
    OpenIt(t / "does-not-exist.exe");
    EXPECT_EQ(core_test::CountOccurrences(Log(), "Method: OpenIt"), 1);
}

TEST_F(RemovalTest, AutostartValueIsWrittenAndDeleted) {
    CRegister reg;
    // The marker begins with a control byte, so a missing value can be told apart from any text
    // that was actually saved.
    const std::string absent =
        "\x01"
        "absent";
    const std::string old = reg.REGGetSetting(HKEY_CURRENT_USER, kRunKey, kRunValue, absent);
    DoStartUpSpyware("\"C:\\Corvane\\Corvane.exe\" /STARTUP");
    const std::string written = reg.REGGetSetting(HKEY_CURRENT_USER, kRunKey, kRunValue, absent);
    DoNotStartUpSpyware();
    const std::string after = reg.REGGetSetting(HKEY_CURRENT_USER, kRunKey, kRunValue, absent);
    // The user's earlier value, if there was one, is put back before the checks.
    // DoNotStartUpSpyware has already removed the test's own value.
    if (old != absent) reg.REGSaveSetting(HKEY_CURRENT_USER, kRunKey, kRunValue, old);
    EXPECT_EQ(written, "\"C:\\Corvane\\Corvane.exe\" /STARTUP");
    EXPECT_EQ(after, absent);
}

// Names ending in blanks or dots, which the usual calls take for their namesakes without them: the
// removal takes the very item the scan listed, never the user's namesake beside it.
TEST_F(RemovalTest, ANameEndingInABlankOrADotGoesAndItsNamesakeStays) {
    using testing_support::ReadExact;
    using testing_support::WriteExact;
    const std::wstring root = base::WidePath(t.path());
    struct Row {
        const char* spy;
        const char* namesake;
    };
    // Each spy name differs from the user's file only by trailing blanks or dots, which the A
    // calls would drop and so treat as the same file.
    const Row rows[] = {{"notes.txt  ", "notes.txt"}, {"notes.txt.", "notes.txt"}, {"notes.txt .", "notes.txt"},
                        {"sdbot.exe ", "sdbot.exe"},  {"x.dll ", "x.dll"},         {"x.dll.", "x.dll"}};
    for (const Row& r : rows) {
        launched.clear();
        const std::string folder = t / testing_support::UniqueName("f");
        CreateDirectoryA(folder.c_str(), nullptr);
        const std::string spy = folder + "\\" + r.spy, mine = folder + "\\" + r.namesake;
        ASSERT_TRUE(WriteExact(base::WidePath(mine), "the user's"));
        ASSERT_TRUE(WriteExact(base::WidePath(spy), bench::LibraryWithUnregistration()));
        // The namesake's short name is taken as well, so a command aimed at it through its 8.3
        // name would also be caught.
        const std::string mineShort = getShortNameOfString(mine);
        EXPECT_TRUE(deleteSpyCFType(spy)) << r.spy << "|";
        EXPECT_EQ(ReadExact(base::WidePath(spy)), "<none>") << r.spy << "|";
        EXPECT_EQ(ReadExact(base::WidePath(mine)), "the user's") << r.spy << "|";
        // A library is unregistered by a name of its own, or not at all: never as its namesake.
        // regsvr32 drops a trailing blank or dot as the A calls do.
        for (const std::string& command : launched) {
            const size_t open = command.find('"'), close = command.rfind('"');
            ASSERT_LT(open, close) << command;
            std::string given = command.substr(open + 1, close - open - 1);
            while (!given.empty() && (given.back() == ' ' || given.back() == '.')) given.pop_back();
            EXPECT_NE(Upper(given), Upper(mine)) << command;
            EXPECT_NE(Upper(given), Upper(mineShort)) << command;
            EXPECT_EQ(given, "\\\\?\\" + spy.substr(0, spy.find_last_not_of(" .") + 1)) << command;
        }
        // Only the two x.dll rows are libraries, so each launches regsvr32 exactly once. The .txt
        // and .exe rows launch nothing.
        EXPECT_EQ(launched.size(), std::string(r.namesake) == "x.dll" ? 1u : 0u) << r.spy << "|";
        EXPECT_TRUE(pending.Added().empty()) << r.spy << "|";
    }
    // A held one is deleted at restart by a name of its own.
    const std::string held = t / "held.bin ", namesake = t / "held.bin";
    ASSERT_TRUE(WriteExact(base::WidePath(namesake), "the user's"));
    // LongForm keeps the trailing blank, which a plain A call would strip. Sharing only reads,
    // without FILE_SHARE_DELETE, makes the file resist deletion.
    base::FileHandle hold(
        CreateFileW(base::LongForm(held).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS, 0, nullptr));
    ASSERT_TRUE(hold);
    EXPECT_FALSE(deleteSpyCFType(held));
    auto added = pending.Added();
    ASSERT_EQ(added.size(), 1u);
    EXPECT_NE(Upper(added[0].first), Upper("\\??\\" + namesake));
    EXPECT_NE(Upper(added[0].first), Upper("\\??\\" + getShortNameOfString(namesake)));
    hold.reset();
    EXPECT_EQ(ReadExact(base::WidePath(namesake)), "the user's");
    // Log lines end in a carriage return, so this search would match only an entry naming the
    // namesake in full.
    EXPECT_EQ(Log().find("Spy Folder or File Name: " + namesake + "\r"), std::string::npos) << Log();

    // A folder whose name ends in a blank goes with what it holds; its namesake stays whole.
    gb_removalFailed = false;
    const std::string trail = t / "trail ", plain = t / "trail";
    // Both folders are made through the wide long form, because the A call would make the
    // trailing-blank folder the same as its namesake.
    ASSERT_TRUE(CreateDirectoryW(base::LongForm(trail).c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryW(base::LongForm(plain).c_str(), nullptr));
    ASSERT_TRUE(WriteExact(base::WidePath(trail + "\\sdbot.exe"), "spy"));
    ASSERT_TRUE(WriteExact(base::WidePath(plain + "\\sdbot.exe"), "the user's"));
    EXPECT_TRUE(deleteSpyFolder(trail));
    EXPECT_EQ(GetFileAttributesW(base::LongForm(trail).c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(ReadExact(base::WidePath(plain + "\\sdbot.exe")), "the user's");
    // A found folder holding a file and its namesake with blanks goes whole, nothing left over.
    const std::string gator = t / "gator";
    CreateDirectoryA(gator.c_str(), nullptr);
    ASSERT_TRUE(WriteExact(base::WidePath(gator + "\\notes.txt"), "a"));
    ASSERT_TRUE(WriteExact(base::WidePath(gator + "\\notes.txt  "), "b"));
    EXPECT_TRUE(deleteSpyFolder(gator));
    EXPECT_EQ(GetFileAttributesW(base::LongForm(gator).c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_FALSE(gb_removalFailed) << Log();
    EXPECT_EQ(pending.Added().size(), 1u);  // the held file's only
}

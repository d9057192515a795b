// The download window over the engine: its movie's commands, the progress it shows while a
// transfer runs, completion, an error answer, and the update procedure from its Start button.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>

#include "base/Handles.h"
#include "base/Modal.h"
#include "base/TextFile.h"
#include "base/testing/BoxText.h"
#include "base/testing/Testing.h"
#include "core/Globals.h"
#include "core/Work.h"
#include "core/modMain.h"
#include "definitions/DefinitionsPacker.h"
#include "definitions/DefinitionsStore.h"
#include "definitions/StringCipher.h"
#include "definitions/tests/TestSigning.h"
#include "downloader/Progress.h"
#include "downloader/tests/TestServer.h"
#include "shell/main/frmMain.h"
#include "shell/main/frmMenu.h"
#include "shell/main/frmScanNow.h"
#include "shell/options/frmMsgBox.h"
#include "shell/update/frmUpdate.h"
#include "ui/MessageLoop.h"

using testing_support::PatternBytes;
using testing_support::Route;
using testing_support::TestServer;

namespace {

class UpdateWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        CreateDirectoryA((folder / "Skin").c_str(), nullptr);
        const std::string from = testing_support::ProgramDir();
        for (const char* f : {"alerts.scw", "LiveUpdate.scw", "Skin\\Corvane.skn"})
            ASSERT_TRUE(CopyFileA((from + "\\" + f).c_str(), (folder / f).c_str(), FALSE))
                << f << " (error " << GetLastError() << ")";
        frmMain.Load();
        frmUpdate.Load();
    }
    void TearDown() override {
        frmUpdate.Unload();
        frmMsgBox.Unload();
        frmMain.Unload();
    }
    static std::string Shown(const char* variable) { return frmUpdate.flash.ShownText(variable); }
    // The window shown and fetching /files/<name> (`bytes` of a pattern, sent `trickle` bytes at a
    // time every `delayMs`) into the program folder; the file's bytes.
    std::string StartSlowDownload(const std::string& name, size_t bytes, unsigned seed, size_t trickle, int delayMs) {
        Route slow;
        slow.body = PatternBytes(bytes, seed);
        slow.trickleBytes = trickle;
        slow.trickleDelayMs = delayMs;
        server.Set("/files/" + name, slow);
        frmUpdate.Show();
        frmUpdate.ExecuteDownload(server.Url("/files/" + name), folder / name);
        return slow.body;
    }
    // Definitions number 3 installed, number 4 on the server; the message box's text goes to `shown`.
    void ServeUpdateFrom3To4(std::string& shown) {
        modEncryption::LoadEncryption();
        const crypto::Bytes key = testing_support::TestSigningKey();
        modDefinitions::WriteDefinitionsFile(folder / "defs.dat", "[SETTINGS]\nUPDATE-FILE-NUMBER=3\n", key);
        modDefinitions::LoadDefinitions();
        testing_support::TempFolder tmp;
        modDefinitions::WriteDefinitionsFile(tmp / "new.dat", "[SETTINGS]\nUPDATE-FILE-NUMBER=4\n", key);
        server.SetFile("/updates/version", "4");
        server.SetFile("/updates/defs.dat", base::ReadWhole(tmp / "new.dat"));
        server.SetFile("/updates/News.txt", "news");
        frmUpdate.site.host = server.host();
        base::modal::Expect("frmMsgBox", [&shown](const base::modal::Step& s) {
            shown = s.text;
            return 1;
        });
    }
    // As above, but the server takes the request for the version and never answers it (the wait
    // itself times out after 15 s).
    void ServeASilentVersion(std::string& shown) {
        ServeUpdateFrom3To4(shown);
        Route silent;
        silent.body = "4";
        silent.stallMs = 60000;
        server.Set("/updates/version", silent);
        frmUpdate.site.fetchTimeoutMs = 15000;
    }
    testing_support::ScopedProgramFolder folder;
    TestServer server;
};

}  // namespace

TEST_F(UpdateWindowTest, CommandsInAnyCaseAndUnknownOnesShown) {
    frmUpdate.Show();
    EXPECT_TRUE(frmUpdate.Visible());
    frmUpdate.flash.InjectCommand("idc_fs_stop");
    EXPECT_FALSE(frmUpdate.Visible());
    frmUpdate.Show();
    frmUpdate.flash.InjectCommand("IDC_FS_CLOSE");
    EXPECT_FALSE(frmUpdate.Visible());
    std::string shown;
    base::modal::Expect("MsgBox", [&](const base::modal::Step& s) {
        shown = s.text;
        return IDOK;
    });
    frmUpdate.flash.InjectCommand("IDC_FS_SOMETHING", "x");
    EXPECT_EQ(shown, "IDC_FS_SOMETHING");
    frmUpdate.Show();
    EXPECT_TRUE(frmUpdate.flash.LoadedMovie().errors.empty()) << frmUpdate.flash.LoadedMovie().errors[0];
    for (const char* c : {"IDC_FS_START", "IDC_FS_STOP", "IDC_FS_CLOSE", "IDC_FS_MINIMIZE"})
        EXPECT_TRUE(frmUpdate.flash.HasButton(c)) << c;
}

TEST_F(UpdateWindowTest, ProgressWhileATransferRunsThenCompletion) {
    const std::string body = StartSlowDownload("big.dat", 400000, 6, 8000, 30);
    EXPECT_EQ(Shown("_root.currentFile"), "big.dat");
    bool sawMidway = false;
    const unsigned long long until = GetTickCount64() + 30000;
    while (frmUpdate.transfer.Downloading() && GetTickCount64() < until) {
        ui::PumpFor(50);
        const std::uint64_t got = frmUpdate.transfer.GetReceivedTotal();
        if (got > 50000 && got < 350000 && Shown("_root.recieved").find("KB") != std::string::npos) sawMidway = true;
    }
    ASSERT_EQ(frmUpdate.transfer.outcome(), downloader::Outcome::Complete) << frmUpdate.transfer.ErrorText();
    EXPECT_TRUE(sawMidway);
    EXPECT_EQ(Shown("_root.totalSize"), "390.63 KB");
    EXPECT_EQ(Shown("_root.recieved"), "390.63 KB");
    EXPECT_EQ(Shown("_root.progressPercent"), "100");
    EXPECT_EQ(Shown("_root.transferRate"), "0 Bytes/Second");
    EXPECT_EQ(frmUpdate.lblStatus.Caption(), "Transfer Completed...");
    EXPECT_EQ(frmUpdate.cmdStop.Caption(), "&Close");
    EXPECT_EQ(frmUpdate.flash.GetVariable("_root.stopCaption"), "Close");
    EXPECT_EQ(frmUpdate.PVProgressBar0.Value(), frmUpdate.PVProgressBar0.Max());
    EXPECT_TRUE(base::ReadWhole(folder / "big.dat") == body);
    // Closing after completion only hides.
    frmUpdate.cmdStop_Click();
    EXPECT_FALSE(frmUpdate.Visible());
}

// The percentage follows each block as it is written, not the half-second timer: stepped with no
// message handled between blocks (no timer can fire), the face still shows every new total.
TEST_F(UpdateWindowTest, ThePercentageMovesWithEveryBlockWritten) {
    StartSlowDownload("blocks.dat", 200000, 7, 10000, 20);
    std::vector<std::string> shown;
    const unsigned long long until = GetTickCount64() + 30000;
    while (frmUpdate.transfer.Downloading() && GetTickCount64() < until) {
        frmUpdate.transfer.Step(20);
        if (!frmUpdate.transfer.SizeKnown() || !frmUpdate.transfer.Downloading()) continue;
        const std::string now = std::to_string(
            downloader::Percent(frmUpdate.transfer.GetReceivedTotal(), frmUpdate.transfer.TotalSize()).value());
        ASSERT_EQ(Shown("_root.progressPercent"), now) << "after " << frmUpdate.transfer.GetReceivedTotal();
        if (shown.empty() || shown.back() != now) shown.push_back(now);
    }
    ASSERT_EQ(frmUpdate.transfer.outcome(), downloader::Outcome::Complete) << frmUpdate.transfer.ErrorText();
    EXPECT_GT(shown.size(), 3u) << "the percentage moved only " << shown.size() << " times";
    EXPECT_EQ(frmUpdate.ProgressBar1.Value(), 100);
}

// With no size to measure against, the face shows no percentage and no full bar: while an answer
// of unknown size streams in, and after a connection that closed before any answer. A stream that
// ended whole has its size then, and is 100 %.
TEST_F(UpdateWindowTest, NoPercentageAndNoFullBarWhileTheSizeIsUnknown) {
    Route r;
    r.body = PatternBytes(120000, 5);
    r.chunked = true;
    r.trickleBytes = 2000;
    r.trickleDelayMs = 20;
    server.Set("/files/stream.dat", r);
    frmUpdate.Show();
    frmUpdate.ExecuteDownload(server.Url("/files/stream.dat"), folder / "stream.dat");
    bool sawMidway = false;
    const unsigned long long until = GetTickCount64() + 30000;
    while (frmUpdate.transfer.Downloading() && GetTickCount64() < until) {
        ui::PumpFor(30);
        const std::uint64_t got = frmUpdate.transfer.GetReceivedTotal();
        if (!frmUpdate.transfer.Downloading() || got < 2000 || got > 100000) continue;
        sawMidway = true;
        ASSERT_EQ(Shown("_root.totalSize"), "Unknown") << "after " << got;
        ASSERT_EQ(Shown("_root.progressPercent"), "") << "after " << got;
        ASSERT_EQ(Shown("_root.percentSign"), "") << "after " << got;
        ASSERT_EQ(frmUpdate.PVProgressBar0.Value(), 0) << "after " << got;
        ASSERT_EQ(frmUpdate.ProgressBar1.Value(), 0) << "after " << got;
    }
    ASSERT_EQ(frmUpdate.transfer.outcome(), downloader::Outcome::Complete) << frmUpdate.transfer.ErrorText();
    EXPECT_TRUE(sawMidway) << frmUpdate.transfer.GetReceivedTotal();
    EXPECT_EQ(Shown("_root.totalSize"), "117.19 KB");
    EXPECT_EQ(Shown("_root.progressPercent"), "100");
    EXPECT_EQ(Shown("_root.percentSign"), "%");

    // Nothing listens: the transfer fails before any answer.
    base::modal::Expect("frmMsgBox", [](const base::modal::Step&) { return 1; });
    frmUpdate.ExecuteDownload("http://127.0.0.1:9/files/none.dat", folder / "none.dat");
    const unsigned long long until2 = GetTickCount64() + 20000;
    while (frmUpdate.transfer.Downloading() && GetTickCount64() < until2) ui::PumpFor(20);
    ASSERT_FALSE(frmUpdate.transfer.Downloading());
    EXPECT_EQ(Shown("_root.totalSize"), "Unknown");
    EXPECT_EQ(Shown("_root.recieved"), "0 Bytes");
    EXPECT_EQ(Shown("_root.progressPercent"), "");
    EXPECT_EQ(Shown("_root.percentSign"), "");
    EXPECT_EQ(frmUpdate.PVProgressBar0.Value(), 0);
}

// Opened again after a run, the window shows none of that run's end.
TEST_F(UpdateWindowTest, OpenedAgainTheWindowShowsNoEarlierRunsEnd) {
    server.SetFile("/files/small.dat", PatternBytes(5000, 2));
    frmUpdate.OpenUpdateWindow();
    frmUpdate.ExecuteDownload(server.Url("/files/small.dat"), folder / "small.dat");
    const unsigned long long until = GetTickCount64() + 20000;
    while (frmUpdate.transfer.Downloading() && GetTickCount64() < until) ui::PumpFor(20);
    ASSERT_EQ(frmUpdate.lblStatus.Caption(), "Transfer Completed...");
    ASSERT_EQ(Shown("_root.progressPercent"), "100");
    frmUpdate.cmdStop_Click();
    ASSERT_FALSE(frmUpdate.Visible());

    frmUpdate.OpenUpdateWindow();
    EXPECT_TRUE(frmUpdate.Visible());
    EXPECT_EQ(frmUpdate.lblStatus.Caption(), "");
    for (const char* v : {"_root.currentFile", "_root.totalSize", "_root.recieved", "_root.progressPercent",
                          "_root.percentSign", "_root.transferRate", "_root.remainingTime"})
        EXPECT_EQ(Shown(v), "") << v;
    EXPECT_EQ(frmUpdate.PVProgressBar0.Value(), 0);
    EXPECT_FALSE(frmUpdate.PVProgressBar0.Visible());
    EXPECT_FALSE(frmUpdate.ProgressBar1.Visible());
    // Its button only closes: nothing runs to be stopped.
    EXPECT_EQ(frmUpdate.cmdStop.Caption(), "&Close");
    frmUpdate.cmdStop_Click();
    EXPECT_FALSE(frmUpdate.Visible());
    EXPECT_EQ(frmUpdate.lblStatus.Caption(), "");
}

// The window says the transfer can resume only when the server answered the range with a part;
// a server that sends the whole file with its length for every request cannot.
TEST_F(UpdateWindowTest, ResumeIsShownOnlyWhenTheServerAnsweredTheRange) {
    for (bool ignoreRange : {false, true}) {
        SCOPED_TRACE(ignoreRange ? "range ignored" : "range answered");
        Route r;
        r.body = PatternBytes(20000, 3);
        r.ignoreRange = ignoreRange;
        server.Set("/files/r.dat", r);
        frmUpdate.ExecuteDownload(server.Url("/files/r.dat"), folder / "r.dat");
        const unsigned long long until = GetTickCount64() + 20000;
        while (frmUpdate.transfer.Downloading() && GetTickCount64() < until) ui::PumpFor(20);
        ASSERT_EQ(frmUpdate.transfer.outcome(), downloader::Outcome::Complete) << frmUpdate.transfer.ErrorText();
        EXPECT_EQ(frmUpdate.lblResume.Caption(), ignoreRange ? "" : "** Resume Supported **");
    }
}

TEST_F(UpdateWindowTest, StopMidwayKeepsThePartialFile) {
    StartSlowDownload("big.dat", 400000, 6, 4000, 30);
    while (frmUpdate.transfer.Downloading() && frmUpdate.transfer.GetReceivedTotal() < 20000) ui::PumpFor(20);
    ASSERT_TRUE(frmUpdate.flash.ClickButton("IDC_FS_STOP"));
    EXPECT_TRUE(frmUpdate.transfer.Stopped());
    EXPECT_FALSE(frmUpdate.Visible());
    EXPECT_EQ(frmUpdate.lblStatus.Caption(), "Transfer Stopped");
    EXPECT_EQ(frmUpdate.cmdStop.Caption(), "&Close");
    EXPECT_GE(base::FileLength(folder / "big.dat"), 20000u);
}

// An answer without a size still ends the probe's count-down: the time-out line goes.
TEST_F(UpdateWindowTest, TheTimeoutLineGoesWithTheProbesAnswerOfUnknownSize) {
    Route r;
    r.body = PatternBytes(200000, 4);
    r.chunked = true;
    r.trickleBytes = 4000;
    r.trickleDelayMs = 30;
    server.Set("/files/stream.dat", r);
    frmUpdate.Show();
    frmUpdate.ExecuteDownload(server.Url("/files/stream.dat"), folder / "stream.dat");
    EXPECT_TRUE(frmUpdate.lblTimer.Visible()) << "the count-down shows while the probe waits";
    const unsigned long long until = GetTickCount64() + 20000;
    while (frmUpdate.transfer.Downloading() && frmUpdate.transfer.GetReceivedTotal() == 0 && GetTickCount64() < until)
        ui::PumpFor(20);
    ASSERT_TRUE(frmUpdate.transfer.Downloading()) << frmUpdate.transfer.ErrorText();
    EXPECT_FALSE(frmUpdate.lblTimer.Visible());
    frmUpdate.flash.InjectCommand("IDC_FS_STOP");
}

TEST_F(UpdateWindowTest, AnErrorAnswerIsShownAndEndsTheTransfer) {
    std::string shown;
    base::modal::Expect("frmMsgBox", [&](const base::modal::Step& s) {
        shown = s.text;
        return 1;
    });
    frmUpdate.ExecuteDownload(server.Url("/missing.dat"), folder / "m.dat");
    const unsigned long long until = GetTickCount64() + 10000;
    while (frmUpdate.transfer.Downloading() && GetTickCount64() < until) ui::PumpFor(20);
    EXPECT_FALSE(frmUpdate.transfer.Downloading());
    EXPECT_EQ(shown, "Error in connection");
    EXPECT_EQ(frmUpdate.lblStatus.Caption(), "HTTP 404-Object Not Found");
    EXPECT_TRUE(frmUpdate.cmdStop.Enabled());
    EXPECT_TRUE(frmUpdate.tfDownloadError);
}

TEST_F(UpdateWindowTest, TheStartCommandRunsTheUpdate) {
    std::string shown;
    ServeUpdateFrom3To4(shown);
    int installed = 0;
    frmUpdate.OnDefinitionsInstalled = [&] { ++installed; };
    frmUpdate.OpenUpdateWindow();
    ASSERT_TRUE(frmUpdate.flash.ClickButton("IDC_FS_START"));
    EXPECT_EQ(shown, "Update completed sucessfully.");
    EXPECT_EQ(installed, 1);
    EXPECT_FALSE(frmUpdate.Visible());
    EXPECT_FALSE(frmUpdate.cmdStartUpdate.Enabled());
    EXPECT_EQ(modDefinitions::updateListfromINI("SETTINGS", "UPDATE-FILE-NUMBER"), std::optional<std::string>("4"));
    frmUpdate.OnDefinitionsInstalled = nullptr;
    modEncryption::ReleaseEncryption();
}

TEST_F(UpdateWindowTest, ADefinitionsFileHeldOpenIsReportedAndStartStaysUsable) {
    std::string shown;
    ServeUpdateFrom3To4(shown);
    {
        base::FileHandle held(CreateFileA((folder / "defs.dat").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                          FILE_ATTRIBUTE_NORMAL, nullptr));
        ASSERT_TRUE(held);
        frmUpdate.OpenUpdateWindow();
        ASSERT_TRUE(frmUpdate.flash.ClickButton("IDC_FS_START"));
    }
    EXPECT_NE(shown.find("The new definitions could not be installed"), std::string::npos) << shown;
    EXPECT_TRUE(frmUpdate.cmdStartUpdate.Enabled());
    EXPECT_FALSE(base::FileExists(folder / "update\\defs.dat"));
    EXPECT_EQ(modDefinitions::updateListfromINI("SETTINGS", "UPDATE-FILE-NUMBER"), std::optional<std::string>("3"));
    modEncryption::ReleaseEncryption();
}

TEST_F(UpdateWindowTest, DraggingBeyondTheScreenEdgeSnapsBackWithTheOption) {
    frmUpdate.Show();
    gb_snapWinBorder = true;
    frmUpdate.SetLeft(-3000);
    frmUpdate.SetTop(-1500);
    base::modal::Expect("DragWindow", 0);
    ASSERT_TRUE(frmUpdate.flash.PressDragArea());
    EXPECT_EQ(frmUpdate.Left(), 0);
    EXPECT_EQ(frmUpdate.Top(), 0);
    gb_snapWinBorder = false;
    frmUpdate.SetLeft(-3000);
    base::modal::Expect("DragWindow", 0);
    ASSERT_TRUE(frmUpdate.flash.PressDragArea());
    EXPECT_LT(frmUpdate.Left(), 0);
}

TEST_F(UpdateWindowTest, CheckSiteFetchesThePagesLinksOneAfterAnother) {
    server.SetFile("/site/pics/a.gif", "GIF89a-a");
    server.SetFile("/site/b.htm", "<html>b</html>");
    server.SetFile("/site/index.htm", "<img src=\"pics/a.gif\">\r\n<a href=\"b.htm\">b</a> <a href=\"x.zip\">\r\n");
    CreateDirectoryA((folder / "site").c_str(), nullptr);
    frmUpdate.ExecuteDownload(server.Url("/site/index.htm"), folder / "site\\index.htm");
    while (frmUpdate.transfer.Step(20)) {
    }
    ASSERT_EQ(frmUpdate.transfer.outcome(), downloader::Outcome::Complete);
    const long left = frmUpdate.Left();
    frmUpdate.CheckSite();
    EXPECT_EQ(base::ReadWhole(folder / "site\\pics\\a.gif"), "GIF89a-a");
    EXPECT_EQ(base::ReadWhole(folder / "site\\b.htm"), "<html>b</html>");
    EXPECT_FALSE(base::FileExists(folder / "site\\x.zip"));
    EXPECT_NEAR(frmUpdate.Left(), left + 80, 30);  // 40 twips a link, to the nearest pixel
}

// No server where the site should be: the box that says so, with the address to fetch the file
// from by hand, shows all of its lines.
TEST_F(UpdateWindowTest, NoConnectionIsToldInOneBoxThatShowsAllOfIt) {
    frmUpdate.site.host = "127.0.0.1:9";  // nothing listens there
    std::vector<std::string> boxes;
    std::vector<bool> whole;
    base::modal::Expect("frmMsgBox", [&](const base::modal::Step& s) {
        boxes.push_back(s.text);
        whole.push_back(box_text::BoxShowsWhole(frmMsgBox.hWnd(), s.text));
        return 1;
    });
    frmUpdate.OpenUpdateWindow();
    ASSERT_TRUE(frmUpdate.flash.ClickButton("IDC_FS_START"));
    base::modal::ClearScript();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].rfind("There is no internet connection", 0), 0u) << boxes[0];
    EXPECT_NE(boxes[0].find("127.0.0.1:9/updates/defs.dat"), std::string::npos) << boxes[0];
    EXPECT_TRUE(whole[0]) << "cut off: " << boxes[0];
}

// A body cut mid-way on every answer: the update stops there, in one box that shows all it says.
TEST_F(UpdateWindowTest, AFailedUpdateSaysWhatFailedInOneBoxThatShowsAllOfIt) {
    std::string shown;
    ServeUpdateFrom3To4(shown);
    base::modal::ClearScript();
    std::vector<std::string> boxes;
    std::vector<bool> whole;
    for (int i = 0; i < 2; ++i)  // room for a second box, which must not come
        base::modal::Expect("frmMsgBox", [&](const base::modal::Step& s) {
            boxes.push_back(s.text);
            whole.push_back(box_text::BoxShowsWhole(frmMsgBox.hWnd(), s.text));
            return 1;
        });
    const std::string fresh = base::ReadWhole(folder / "defs.dat");
    server.Set("/updates/defs.dat", testing_support::RestartingFile(std::string(200000, 'd'), 70000));
    frmUpdate.OpenUpdateWindow();
    ASSERT_TRUE(frmUpdate.flash.ClickButton("IDC_FS_START"));
    ASSERT_EQ(boxes.size(), 1u) << (boxes.empty() ? "" : boxes[0] + " | " + boxes.back());
    base::modal::ClearScript();
    EXPECT_NE(boxes[0].find("defs.dat could not be downloaded"), std::string::npos) << boxes[0];
    EXPECT_TRUE(whole[0]) << "cut off: " << boxes[0];
    EXPECT_NE(frmUpdate.lblStatus.Caption(), "Transfer Completed...");
    EXPECT_FALSE(base::FileExists(folder / "update\\defs.dat"));
    EXPECT_FALSE(base::FileExists(folder / "update\\news.txt"));
    EXPECT_TRUE(base::ReadWhole(folder / "defs.dat") == fresh);
    EXPECT_NE(base::ReadWhole(modMain::ErrorLogPath()).find("Method: cmdStartUpdate_Click"), std::string::npos);
    modEncryption::ReleaseEncryption();
}

namespace {

// What a thread timer saw while the update ran: it fires only when the window's thread lets
// messages through.
struct Probe {
    unsigned long long first = 0, last = 0, longestGap = 0, closedAt = 0;
    std::string told;
    bool hiddenAtClose = false;
};
Probe probe;

void CALLBACK ProbeTick(HWND, UINT, UINT_PTR, DWORD) {
    const unsigned long long now = GetTickCount64();
    if (!probe.first) probe.first = now;
    if (probe.last) probe.longestGap = std::max(probe.longestGap, now - probe.last);
    probe.last = now;
    if (probe.told.empty() && now - probe.first >= 300) {
        frmMain.cmdScanNow.Click();  // another page while the update waits
        probe.told = frmMain.StatusBar1.PanelText(1);
    }
    if (!probe.closedAt && now - probe.first >= 600) {
        probe.closedAt = now;
        frmUpdate.flash.InjectCommand("IDC_FS_CLOSE");
        probe.hiddenAtClose = !frmUpdate.Visible();
    }
}

}  // namespace

// Live Update against a server that takes the connection and never answers: the program answers
// its messages while the update waits for the version, a page chosen meanwhile is told, and Close
// ends the wait at once.
TEST_F(UpdateWindowTest, ASilentServerFreezesNothingAndCloseEndsTheWaitAtOnce) {
    std::string shown;
    ServeASilentVersion(shown);
    work::SetView([](const std::string& line) { frmMain.WorkLine(line); });
    probe = Probe{};
    const UINT_PTR timer = SetTimer(nullptr, 0, 10, ProbeTick);
    frmUpdate.OpenUpdateWindow();
    const unsigned long long start = GetTickCount64();
    ASSERT_TRUE(frmUpdate.flash.ClickButton("IDC_FS_START"));
    const unsigned long long end = GetTickCount64();
    KillTimer(nullptr, timer);
    work::SetView({});
    ASSERT_NE(probe.closedAt, 0u) << "no message ran while the update waited " << end - start << " ms";
    EXPECT_LT(end - probe.closedAt, 500u) << "the wait went on after Close";
    EXPECT_TRUE(probe.hiddenAtClose);
    EXPECT_LT(probe.longestGap, 250u) << "messages waited that long";
    EXPECT_EQ(probe.told, "Live Update is running: Scan Now did not start. Choose it again when it has finished.");
    EXPECT_EQ(shown, "The update was stopped.\r\nThe installed definitions are kept.");
    EXPECT_FALSE(frmUpdate.Visible());
    EXPECT_EQ(modDefinitions::updateListfromINI("SETTINGS", "UPDATE-FILE-NUMBER"), std::optional<std::string>("3"));
    modEncryption::ReleaseEncryption();
}

namespace {

bool g_startChecked = false, g_startUsable = true;

// Start looked at while the update waits for the server, then Close.
void CALLBACK StartTick(HWND, UINT, UINT_PTR id, DWORD) {
    KillTimer(nullptr, id);
    g_startChecked = true;
    g_startUsable = frmUpdate.flash.ButtonEnabled("IDC_FS_START");
    frmUpdate.flash.InjectCommand("IDC_FS_CLOSE");
}

}  // namespace

// While the update connects, Start takes no click (a second one would do nothing); once the update
// has ended, the window opened again takes it.
TEST_F(UpdateWindowTest, StartTakesNoClickWhileTheUpdateConnects) {
    std::string shown;
    ServeASilentVersion(shown);
    frmUpdate.OpenUpdateWindow();
    EXPECT_TRUE(frmUpdate.flash.ButtonEnabled("IDC_FS_START"));
    g_startChecked = false;
    ASSERT_NE(SetTimer(nullptr, 0, 300, StartTick), 0u);
    ASSERT_TRUE(frmUpdate.flash.ClickButton("IDC_FS_START"));
    ASSERT_TRUE(g_startChecked) << "nothing ran while the update waited";
    EXPECT_FALSE(g_startUsable) << "Start takes a click while the update connects";
    frmUpdate.OpenUpdateWindow();
    EXPECT_TRUE(frmUpdate.flash.ButtonEnabled("IDC_FS_START")) << "Start stays shut after the update ended";
    modEncryption::ReleaseEncryption();
}

namespace {

// What the home page's two ways to a scan said while the update waited.
struct HomeProbe {
    unsigned long long first = 0;
    bool clicked = false, closed = false, choiceOpened = false;
    std::string stripTold, startTold;
};
HomeProbe home;

void CALLBACK HomeTick(HWND, UINT, UINT_PTR, DWORD) {
    const unsigned long long now = GetTickCount64();
    if (!home.first) home.first = now;
    if (!home.clicked && now - home.first >= 300) {
        home.clicked = true;
        frmMain.lblScanNow.Click();  // the strip's Scan Now, its page on the screen
        home.stripTold = frmMain.StatusBar1.PanelText(1);
        frmMain.WorkLine("");
        frmMenu.cmdScan.Click();  // the home page's Start Scan
        home.startTold = frmMain.StatusBar1.PanelText(1);
        home.choiceOpened = frmScanNow.Loaded();
    }
    if (!home.closed && now - home.first >= 600) {
        home.closed = true;
        frmUpdate.flash.InjectCommand("IDC_FS_CLOSE");
    }
}

}  // namespace

// While Live Update waits on the home page, Scan Now on the strip (the page shown) and Start Scan
// say that the update holds them, and no scan choice opens under it.
TEST_F(UpdateWindowTest, ScanNowAndStartScanOnTheHomePageAreToldWhileTheUpdateWaits) {
    std::string shown;
    ServeASilentVersion(shown);
    frmMain.showScanNow();
    ASSERT_FALSE(frmMain.cmdScanNow.Enabled()) << "the home page is not the page shown";
    frmScanNow.Unload();
    work::SetView([](const std::string& line) { frmMain.WorkLine(line); });
    home = HomeProbe{};
    const UINT_PTR timer = SetTimer(nullptr, 0, 10, HomeTick);
    frmUpdate.OpenUpdateWindow();
    ASSERT_TRUE(frmUpdate.flash.ClickButton("IDC_FS_START"));
    KillTimer(nullptr, timer);
    work::SetView({});
    ASSERT_TRUE(home.clicked) << "no message ran while the update waited";
    EXPECT_EQ(home.stripTold, "Live Update is running: Scan Now did not start. Choose it again when it has finished.");
    EXPECT_EQ(home.startTold,
              "Live Update is running: Start Scan did not start. Choose it again when it has finished.");
    EXPECT_FALSE(home.choiceOpened) << "the scan choice opened under the update";
    EXPECT_EQ(shown, "The update was stopped.\r\nThe installed definitions are kept.");
    frmMenu.Unload();
    modEncryption::ReleaseEncryption();
}

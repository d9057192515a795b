/*
 * Drives the download window: it forwards user commands to the transfer engine and the update
 * procedure, and shows what they report on hidden fields and in the movie's variables. Each figure
 * goes through Show2, so a field and its movie variable always hold the same text. Four timers
 * share the work: tmrUpdate (500 ms) counts elapsed time and the percentage, tmrUpdate2 (2.5 s)
 * the rate and time remaining, tmrPump steps the transfer, and tmrReconnectTick feeds the
 * reconnect timer. The engine's callbacks (OnStarted, OnSizeKnown, OnLayout, OnEnded) set the face
 * for each stage, and ShowFresh clears it when nothing runs.
 */
#include "shell/update/frmUpdate.h"

#include <cctype>
#include <optional>

#include "base/MsgBox.h"
#include "base/Text.h"
#include "base/Trap.h"
#include "core/Globals.h"
#include "core/Work.h"
#include "core/modLanguage.h"
#include "core/modMain.h"
#include "downloader/Progress.h"
#include "shell/common/CursorPosition.h"
#include "shell/common/FormLanguage.h"
#include "shell/common/MainWindow.h"
#include "shell/options/frmMsgBox.h"
#include "ui/Keyboard.h"
#include "ui/MessageLoop.h"

namespace {

// The form is sized in units fifteen times finer than the stage pixels the movie uses, so 420
// pixels become 6300.
constexpr int kStageWidth = 420, kStageHeight = 262;
// The size field until an answer names the size (an answer of unknown size never does).
constexpr const char* kUnknownSize = "Unknown";

// Read from the globals at every call, so a proxy change applies to the next transfer.
downloader::Proxy ProxySettings() {
    return downloader::Proxy{gb_useProxy, gb_proxServer, gb_proxPort, gb_proxID, gb_proxPass};
}

}  // namespace

frmUpdate::frmUpdate() : ui::Form("frmUpdate") {
    SetCaption("Liveupdate ");
    Move(0, 0, kStageWidth * 15, kStageHeight * 15);
    flash.Move(0, 0, kStageWidth, kStageHeight);
    flash.FSCommand = [this](const std::string& c, const std::string& a) { flash_FSCommand(c, a); };
    cmdStop.SetCaption("Stop ");
    cmdStop.SetVisible(false);  // the movie's button is the face; this one holds caption and state
    cmdStartUpdate.SetVisible(false);
    cmdStop.OnClick = [this] { cmdStop_Click(); };
    cmdStartUpdate.OnClick = [this] { cmdStartUpdate_Click(); };
    lblStatus.Move(16, 176, 388, 16);
    lblTimer.Move(232, 211, 172, 14);
    lblTimer.SetAlignment(ui::Label::Alignment::Right);
    lblResume.Move(16, 211, 200, 14);
    lblPer.SetVisible(false);
    lblFName.SetVisible(false);
    // These fields are never shown; they hold the text that Show2 mirrors into the movie.
    for (ui::TextBox* t :
         {&lblRecievedSize, &lblElapsedTime, &lblTransferRate, &lblTimeRemaining, &lblFileSize, &txtURL, &txtSaveTo})
        t->SetVisible(false);
    lblFileSize.SetText("0");
    ProgressBar1.Move(16, 206, 388, 6);
    ProgressBar1.SetVisible(false);
    for (ProgressBar* b : PVProgressBar) {
        b->Move(16, 194, 388, 10);
        b->SetVisible(false);
    }
    tmrUpdate.SetInterval(500);
    tmrUpdate.SetEnabled(false);
    tmrUpdate.OnTimer = [this] { tmrUpdate_Timer(); };
    tmrUpdate2.SetInterval(2500);
    tmrUpdate2.SetEnabled(false);
    tmrUpdate2.OnTimer = [this] { tmrUpdate2_Timer(); };
    tmrPump.SetInterval(15);
    tmrPump.SetEnabled(false);
    // The pump stops itself once Step reports nothing left to do; ExecuteDownload and
    // StartDownload turn it back on.
    tmrPump.OnTimer = [this] {
        if (!transfer.Step(0)) tmrPump.SetEnabled(false);
    };
    tmrReconnectTick.SetInterval(1000);
    tmrReconnectTick.SetEnabled(false);
    tmrReconnectTick.OnTimer = [this] { tmrReconnect.Timer1_Timer(); };
    // The reconnect timer switches its own one-second tick on and off through this form timer.
    tmrReconnect.InnerTimerEnabled = [this](bool on) { tmrReconnectTick.SetEnabled(on); };
    tmrReconnect.Timer = [this] { tmrReconnect_Timer(); };
}

void frmUpdate::OpenUpdateWindow(bool start) {
    base::Trap("OpenUpdateWindow", [&] {
        // Load comes before the fresh face, so the controls it clears already exist.
        Load();
        // Nothing of an earlier run's end stays on the face: it opens on what runs now, or blank.
        if (!updating_ && !transfer.Downloading()) ShowFresh();
        Show(ui::vbModeless);
        if (start) cmdStartUpdate_Click();
    });
}

// ---- Form events

void frmUpdate::Form_Load() {
    mainWindow::Skin().ApplyMask(hWnd(), "SubMask");
    flash.LoadMovie(0, modMain::FullPath_With_Filename("LiveUpdate.scw"));
    flash.ZOrder(0);
    formLanguage::applyLanguage(*this);
    // The menu hook is set only when the player window is found, and Form_Unload removes it again.
    flashWindow = CursorPosition::FindFlashPlayerWindow(hWnd());
    if (flashWindow) CursorPosition::HookFlashMenu11(flashWindow, true);
    SizeFlashToForm();
    // Sends the caption left by the language pass into the movie as well.
    SetStopCaption(cmdStop.Caption());
    ShowStart();
}

void frmUpdate::ShowStart() {
    // The movie's Start is "1" only while the button is enabled and no update runs.
    flash.SetVariable("_root.startEnabled", cmdStartUpdate.Enabled() && !updating_ ? "1" : "0");
}

void frmUpdate::Form_Unload(int&) {
    // The flag is set before StopDown, so a running update procedure ends its network wait rather
    // than carrying on against a stopped transfer.
    if (updating_) stopAsked_ = true;
    StopDown();
    tmrReconnect.SetEnabled(false);
    CursorPosition::HookFlashMenu11(flashWindow, false);
}

void frmUpdate::ResetFormState() {
    flashWindow = nullptr;
    dblElapsed = 0;
    intPrevRecieved = 0;
    intRecievedBytes = 0;
    intTransferRate = 0;
    tfDownloadError = false;
}

void frmUpdate::SizeFlashToForm() {
    // Before the form is loaded there is no client area to measure.
    if (!Loaded()) return;
    RECT client;
    GetClientRect(hWnd(), &client);
    // The client size is in screen pixels and is unscaled into the units the controls' Move takes.
    flash.Move(0, 0, ui::UnscaleX(client.right), ui::UnscaleY(client.bottom));
}

// ---- Commands

void frmUpdate::flash_FSCommand(const std::string& command, const std::string&) {
    // The command is upper-cased, so the movie's commands match whatever their case; any other
    // command is shown in a message box.
    const std::string c = base::UCase(command);
    if (c == "IDC_FS_DRAG")
        ui::DragForm(*this, gb_snapWinBorder);
    else if (c == "IDC_FS_CLOSE")
        cmdStop_Click();
    else if (c == "IDC_FS_START")
        cmdStartUpdate_Click();
    else if (c == "IDC_FS_STOP")
        cmdStop_Click();
    else if (c == "IDC_FS_MINIMIZE")
        ShowWindow(hWnd(), SW_MINIMIZE);
    else
        base::MsgBox(command, MB_OK);
}

void frmUpdate::cmdStartUpdate_Click() {
    // A second Start that arrives while the procedure pumps messages is ignored.
    if (updating_) return;  // the procedure is already running (its wait loop pumps this command)
    const work::Hold update(work::Piece::Update);
    // Without the update hold the user is told and nothing else changes, so updating_ stays false.
    if (!update) return work::Tell(modLanguage::getMessage("1307", "Live Update"));
    updating_ = true;
    stopAsked_ = false;
    ShowStart();
    base::Trap("cmdStartUpdate_Click", [&] {
        if (!Loaded()) Load();
        tfDownloadError = false;
        // The site is copied so the proxy read for this run does not touch the stored site.
        downloader::UpdateSite s = site;
        s.proxy = ProxySettings();
        // intTimeout counts ticks of 1.5 s: the default 20 gives 30000 ms, and 0 or less falls
        // back to the same 30000.
        transfer.options.probeTimeoutMs = intTimeout > 0 ? intTimeout * 1500 : 30000;
        const downloader::UpdateResult r = downloader::RunUpdate(transfer, *this, s);
        // Only a failed download, a refusal or a failed install counts as an error; every other
        // result clears the flag.
        tfDownloadError = r == downloader::UpdateResult::DownloadFailed || r == downloader::UpdateResult::Refused ||
                          r == downloader::UpdateResult::InstallFailed;
    });
    // Cleared once the procedure returns, and ShowStart then gives the movie its Start again.
    updating_ = false;
    ShowStart();
}

void frmUpdate::cmdStop_Click() {
    // Asking to stop is recorded whatever follows, so the update procedure sees it at its next
    // check.
    if (updating_) stopAsked_ = true;
    // A transfer is stopped only while one can still run: the file is not complete and the button
    // does not yet read Close. The button is disabled during the stop, and StopDown enables it
    // again.
    if (!transfer.isFileDownloaded() && cmdStop.Caption() != strCloseCaption) {
        cmdStop.SetEnabled(false);
        StopDown();
    }
    Hide();
}

void frmUpdate::SetCaptions() {
    // Message ids 1122 and 1123 give the localized captions, with the English defaults.
    strStopCaption = modLanguage::getMessage("1122", "&Stop");
    strCloseCaption = modLanguage::getMessage("1123", "&Close");
    SetStopCaption(strStopCaption);
}

void frmUpdate::SetStopCaption(const std::string& caption) {
    cmdStop.SetCaption(caption);
    // The movie gets the caption without its mnemonic marker, while the button keeps it.
    flash.SetVariable("_root.stopCaption", ui::WithoutMnemonic(caption));
}

void frmUpdate::Show2(ui::TextBox& field, const char* variable, const std::string& text) {
    field.SetText(text);
    // Reads back the field's text, so the movie shows exactly what the field holds.
    flash.SetVariable(variable, field.Text());
}

// ---- Transfers

void frmUpdate::ExecuteDownload(const std::string& URL, const std::string& FileLocation) {
    txtSaveTo.SetText(FileLocation);
    txtURL.SetText(URL);
    transfer.options.proxy = ProxySettings();
    transfer.options.probeTimeoutMs = intTimeout > 0 ? intTimeout * 1500 : 30000;
    transfer.ExecuteDownload(URL, FileLocation);
    // The pump starts only if the transfer actually began.
    if (transfer.Downloading()) tmrPump.SetEnabled(true);
}

void frmUpdate::StartDownload() {
    transfer.options.proxy = ProxySettings();
    // If the transfer cannot start, the window is hidden and no timer is started.
    if (!transfer.StartDownload()) {
        Hide();
        return;
    }
    tmrPump.SetEnabled(true);
}

void frmUpdate::RestartFromUrl(const std::string& URL) {
    // Only the URL changes; the file keeps its save path.
    transfer.SetTarget(URL, transfer.strSaveTo());
    StartDownload();
}

void frmUpdate::StopDown() {
    // Stopping the engine is trapped, so the final figures and the Close caption follow even when
    // the stop fails.
    base::Trap("StopDown", [&] { transfer.StopDown(); });
    ShowFinalFigures();
    lblStatus.SetCaption("Transfer Stopped");
    cmdStop.SetEnabled(true);
    SetStopCaption(strCloseCaption);
}

void frmUpdate::ShowFinalFigures() {
    // All three timers stop first, so no later tick overwrites the final figures.
    tmrUpdate.SetEnabled(false);
    tmrUpdate2.SetEnabled(false);
    tmrPump.SetEnabled(false);
    intTransferRate = 0;
    lblTimer.SetVisible(false);
    intRecievedBytes = transfer.GetReceivedTotal();
    // A stream of unknown size that ended whole has its size now.
    if (transfer.SizeKnown())
        Show2(lblFileSize, "_root.totalSize", downloader::ByteConversion(static_cast<double>(transfer.TotalSize())));
    ShowPercent();
    Show2(lblRecievedSize, "_root.recieved", downloader::ByteConversion(static_cast<double>(intRecievedBytes)));
    Show2(lblTransferRate, "_root.transferRate", "0 Bytes/Second");
    Show2(lblTimeRemaining, "_root.remainingTime", downloader::ConvertTime(0));
}

void frmUpdate::LayoutSegmentBars(int n) {
    // Clamps to 1..6 bars, the number of bar controls.
    if (n < 1) n = 1;
    if (n > 6) n = 6;
    // The overall bar shows only beside two or more segment bars; a single bar already is the
    // overall figure.
    ProgressBar1.SetVisible(n > 1);
    // Integer share of the 388-pixel strip: with three bars the width is 129, the bars start at
    // 16, 145 and 274, and each is 127 wide to leave a 2-pixel gap.
    const int width = 388 / n;
    for (int i = 0; i < 6; ++i) {
        PVProgressBar[i]->SetVisible(i < n);
        if (i < n) {
            PVProgressBar[i]->Move(16 + width * i, 194, width - (n > 1 ? 2 : 0), 10);
            PVProgressBar[i]->SetValue(0);
        }
    }
}

void frmUpdate::tmrUpdate_Timer() {
    intRecievedBytes = transfer.GetReceivedTotal();
    // Once a known size is reached, the received and elapsed figures stop moving and only Refresh
    // runs.
    if (!transfer.SizeKnown() || intRecievedBytes < transfer.TotalSize()) {
        Show2(lblRecievedSize, "_root.recieved", downloader::ByteConversion(static_cast<double>(intRecievedBytes)));
        // Half a second per tick, which matches tmrUpdate's 500 ms interval.
        dblElapsed += 0.5;
        Show2(lblElapsedTime, "_root.elapsedTime", downloader::ConvertTime(dblElapsed));
        Update(0);
    }
    Refresh();
}

void frmUpdate::Update(int) { ShowPercent(); }

void frmUpdate::ShowPercent() {
    // Only a share of a known size is a percentage; a transfer that ended whole is 100.
    const bool whole = transfer.isFileDownloaded();
    std::optional<int> percent;
    // A finished file is always 100; an unknown size gives no percentage, an empty movie variable
    // and a bar at 0.
    if (whole)
        percent = 100;
    else if (transfer.SizeKnown())
        percent = downloader::Percent(transfer.GetReceivedTotal(), transfer.TotalSize());
    ProgressBar1.SetValue(percent.value_or(0));
    flash.SetVariable("_root.progressPercent", percent ? std::to_string(*percent) : std::string());
    flash.SetVariable("_root.percentSign", percent ? "%" : "");
    const std::vector<downloader::SegmentState> segments = transfer.Segments();
    // Only the first six segments have bars; any further segments are not shown.
    for (size_t i = 0; i < segments.size() && i < 6; ++i) {
        const auto& seg = segments[i];
        std::optional<int> value;
        if (seg.done || whole)
            value = PVProgressBar[i]->Max();
        else if (transfer.SizeKnown())
            value = downloader::Percent(seg.next - seg.start, seg.end - seg.start);
        PVProgressBar[i]->SetValue(value.value_or(0));
    }
}

void frmUpdate::ShowFresh() {
    lblFName.SetCaption("");
    flash.SetVariable("_root.currentFile", "");
    for (auto [field, variable] : {std::pair<ui::TextBox*, const char*>{&lblFileSize, "_root.totalSize"},
                                   {&lblRecievedSize, "_root.recieved"},
                                   {&lblElapsedTime, "_root.elapsedTime"},
                                   {&lblTransferRate, "_root.transferRate"},
                                   {&lblTimeRemaining, "_root.remainingTime"}})
        Show2(*field, variable, "");
    flash.SetVariable("_root.progressPercent", "");
    flash.SetVariable("_root.percentSign", "");
    lblStatus.SetCaption("");
    lblResume.SetCaption("");
    lblTimer.SetVisible(false);
    ProgressBar1.SetValue(0);
    ProgressBar1.SetVisible(false);
    for (ProgressBar* b : PVProgressBar) {
        b->SetValue(0);
        b->SetVisible(false);
    }
    // Nothing runs: the button only closes.
    cmdStop.SetEnabled(true);
    SetStopCaption(strCloseCaption);
}

void frmUpdate::tmrUpdate2_Timer() {
    intRecievedBytes = transfer.GetReceivedTotal();
    // Nothing changes once a known size is reached, and the previous count and tick are then left
    // as they are.
    if (transfer.SizeKnown() && intRecievedBytes >= transfer.TotalSize()) return;
    Show2(lblRecievedSize, "_root.recieved", downloader::ByteConversion(static_cast<double>(intRecievedBytes)));
    const unsigned long long now = GetTickCount64();
    // The first tick after OnStarted has no earlier tick to measure against and assumes the
    // timer's 2.5 s.
    const double seconds = prevTick_ ? static_cast<double>(now - prevTick_) / 1000.0 : 2.5;
    const downloader::RateTick r =
        downloader::ComputeRate(intRecievedBytes, intPrevRecieved, seconds, transfer.TotalSize());
    Show2(lblTransferRate, "_root.transferRate", downloader::ByteConversion(r.bytesPerSecond) + " /Second");
    // A zero rate does not overwrite the last nonzero rate kept in intTransferRate.
    if (r.bytesPerSecond != 0) intTransferRate = r.bytesPerSecond;
    Show2(lblTimeRemaining, "_root.remainingTime",
          r.hasEstimate ? downloader::ConvertTime(r.remainingSeconds) : "--:--:--");
    intPrevRecieved = intRecievedBytes;
    prevTick_ = now;
}

// Only refreshes the received total, so the figure is current when the reconnect timer fires.
void frmUpdate::tmrReconnect_Timer() { intRecievedBytes = transfer.GetReceivedTotal(); }

void frmUpdate::ShowDownloadError(int, long, const std::string& Description) {
    tfDownloadError = true;
    frmMsgBox.msgboxOK("FTP Downloading error:" + Description, "Corvane");
}

void frmUpdate::CheckSite() {
    base::Trap("CheckSite", [&] {
        // The link filter comes from the three extension options.
        downloader::LinkFilter filter{tfExtTXT, tfExtGif, tfExtAll};
        // txtSaveTo holds the saved page that is scanned, and txtURL the address it came from.
        const std::string page = txtSaveTo.Text(), pageUrl = txtURL.Text();
        const std::vector<downloader::SiteLink> links =
            downloader::CheckSite(page, pageUrl, transfer.Url().file, filter, linksFetched_);
        // One transfer at a time: the window has one set of sockets and counters.
        for (const downloader::SiteLink& l : links) {
            ExecuteDownload(l.url, l.localPath);
            while (transfer.Step(20)) ui::WorkYield();
            if (Loaded()) {
                // Each fetched link moves a loaded window 40 units right and down.
                SetLeft(Left() + 40);
                SetTop(Top() + 40);
            }
        }
        // One last tick shows the received and elapsed figures after the loop.
        tmrUpdate_Timer();
    });
}

// ---- What the engine reports

void frmUpdate::OnStarted(const std::string& fileName) {
    // Restores the Stop caption, since an earlier end or ShowFresh left it at Close.
    SetCaptions();
    // The reconnect timer is off for the new transfer, with its unit and interval reset;
    // OnSizeKnown may enable it later.
    tmrReconnect.SetEnabled(false);
    tmrReconnect.SetIntervalUnit(0);
    tmrReconnect.SetInterval(intTimeResume);
    // Each transfer counts its own time and rate.
    dblElapsed = 0;
    intPrevRecieved = 0;
    // Zeroing prevTick_ makes the first rate tick assume 2.5 s.
    prevTick_ = 0;
    lblFName.SetCaption(fileName);
    flash.SetVariable("_root.currentFile", fileName);
    Show2(lblFileSize, "_root.totalSize", kUnknownSize);
    Show2(lblRecievedSize, "_root.recieved", downloader::ByteConversion(0));
    Show2(lblElapsedTime, "_root.elapsedTime", downloader::ConvertTime(0));
    Show2(lblTransferRate, "_root.transferRate", "");
    Show2(lblTimeRemaining, "_root.remainingTime", "");
    flash.SetVariable("_root.progressPercent", "");
    flash.SetVariable("_root.percentSign", "");
    lblStatus.SetCaption("");
    lblResume.SetCaption("");
    lblTimer.SetVisible(true);
    // Only the first segment bar shows until OnLayout lays out the real count.
    PVProgressBar0.SetVisible(true);
    PVProgressBar0.SetValue(0);
    cmdStop.SetEnabled(true);
    Refresh();
}

void frmUpdate::OnStatus(const std::string& text) { lblStatus.SetCaption(text); }

void frmUpdate::OnProbeTick(int secondsLeft) {
    lblTimer.SetCaption("Timeout: " + std::to_string(secondsLeft) + " sec.");
}

void frmUpdate::OnProbeAnswered() { lblTimer.SetVisible(false); }

void frmUpdate::OnSizeKnown(std::uint64_t total, bool resumes) {
    Show2(lblFileSize, "_root.totalSize", downloader::ByteConversion(static_cast<double>(total)));
    ShowPercent();
    lblResume.SetCaption(resumes ? "** Resume Supported **" : "");
    // Reconnecting is armed only when tfStopResume is set.
    if (tfStopResume) tmrReconnect.SetEnabled(true);
}

void frmUpdate::OnLayout(int bars) {
    // The figure timers start only once the segment layout is known.
    LayoutSegmentBars(bars);
    tmrUpdate.SetEnabled(true);
    tmrUpdate2.SetEnabled(true);
}

void frmUpdate::OnRedirect(const std::string& url) { txtURL.SetText(url); }

bool frmUpdate::AskSegmented(const std::string& question) {
    // Only a Yes answer counts as agreement to a segmented transfer.
    return base::MsgBox(question, MB_YESNO | MB_ICONQUESTION) == IDYES;
}

void frmUpdate::OnError(const std::string& prompt, const std::string& status) {
    tfDownloadError = true;
    // During an update its own end says what failed, in one box.
    if (!updating_) frmMsgBox.msgboxOK(prompt, "Corvane");
    lblStatus.SetCaption(status);
}

void frmUpdate::OnEnded(downloader::Outcome outcome) {
    ShowFinalFigures();
    if (outcome == downloader::Outcome::Complete) {
        lblStatus.SetCaption(modLanguage::getMessage("1148", "Transfer Completed..."));
        // A complete transfer fills every shown segment bar, whatever its last reported position.
        for (size_t i = 0; i < transfer.Segments().size() && i < 6; ++i)
            PVProgressBar[i]->SetValue(PVProgressBar[i]->Max());
    }
    // Whatever the end, the button now closes the window.
    cmdStop.SetEnabled(true);
    SetStopCaption(strCloseCaption);
    Refresh();
}

// ---- What the update procedure needs

std::string frmUpdate::Message(const std::string& id, const std::string& defaultText) {
    return modLanguage::getMessage(id, defaultText);
}

void frmUpdate::ShowMessage(const std::string& text) { frmMsgBox.msgboxOK(text, "Corvane"); }

// Lets the update procedure's wait loop run the message loop.
void frmUpdate::Pump() { ui::WorkYield(); }

// The wait for the version has a face of its own: what it waits for, and Stop to end it.
void frmUpdate::Connecting(const std::string& text) {
    // SetCaptions makes the button read Stop for the wait, and enabling it lets the user end the
    // wait.
    SetCaptions();
    lblStatus.SetCaption(text);
    cmdStop.SetEnabled(true);
    Refresh();
}

void frmUpdate::DefinitionsInstalled() {
    // The callback is optional; with none wired, nothing happens.
    if (OnDefinitionsInstalled) OnDefinitionsInstalled();
}

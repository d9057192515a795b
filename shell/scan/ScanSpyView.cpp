// The scanning window's display: what the engine and the scan drivers report, drawn into the
// window's controls and its movie. It calls nothing of the engine: the engine calls it.
#include <windows.h>
// PlaySoundA, after the types it needs
#include <mmsystem.h>

#include "core/modLanguage.h"
#include "shell/options/frmMsgBox.h"
#include "shell/scan/frmResultBackup.h"
#include "shell/scan/frmScanSpy.h"
#include "ui/MessageLoop.h"

void frmScanSpy::ScanStarting() {
    imgSpider.SetVisible(false);
    flash.SetVariable("_root.ButtonCaption", modLanguage::getMessage("1131", "Abort Scanning"));
    if (MainWindowScanning) MainWindowScanning(true);
}

void frmScanSpy::StatusCaption(const std::string& text) { SpyStatusFrame.SetText(text); }

void frmScanSpy::ScanResult(const std::string& text) {
    FlushDisplay();
    lblScan.SetCaption(text);
    txtCurrScan.SetText(text);
    flash.SetVariable("_root.ScanningMovie_ScanResult", text);
}

void frmScanSpy::ScanFinished(bool found, const std::string& buttonCaption) {
    FlushDisplay();
    flash.SetVariable("_root.stopMovie", "1");
    imgSpider.SetVisible(found);
    flash.SetVariable("_root.ScanFound", found ? "1" : "0");
    flash.SetVariable("_root.ButtonCaption", buttonCaption);
    if (MainWindowScanning) MainWindowScanning(false);
}

void frmScanSpy::ResultsNotSaved(const std::string& text) {
    ScanResult(text);
    frmMsgBox.msgboxOK(text, "Corvane");
}

// The engine's list is the program's results list, the results window's own. The window says the
// removal runs, and its button stops it between two items: what went stays gone and counted, and
// what is left is listed once the window has gone.
void frmScanSpy::RemoveAll(results::FindingList&) {
    const std::string removing = modLanguage::getMessage("1312", "Removing what the scan found...");
    Title(removing);
    ScanResult(removing);
    flash.SetVariable("_root.ButtonCaption", modLanguage::getMessage("1313", "Stop Removal"));
    removing_ = true;
    stopRemoval_ = false;
    // The button is heard between items: the removal yields after each.
    frmResultBackup.RemoveSelectedSpy([this](bool on) { SetMousePointer(on ? 11 : 0); },
                                      [this] { return stopRemoval_; });
    removing_ = false;
    Hide();
    closeAfterScan_ = true;
}

void frmScanSpy::PlaySoundFile(const std::string& path) { PlaySoundA(path.c_str(), nullptr, SND_FILENAME | SND_ASYNC); }

void frmScanSpy::SetMousePointer(int pointer) {
    mousePointer_ = pointer;
    if (hWnd()) {
        POINT p;
        GetCursorPos(&p);
        HWND under = WindowFromPoint(p);
        if (under == hWnd() || IsChild(hWnd(), under))
            SetCursor(LoadCursor(nullptr, pointer == 11 ? IDC_WAIT : IDC_ARROW));
    }
}

bool frmScanSpy::OnMessage(UINT msg, WPARAM, LPARAM lParam, LRESULT& result) {
    if (msg == WM_SETCURSOR && mousePointer_ == 11 && LOWORD(lParam) == HTCLIENT) {
        SetCursor(LoadCursor(nullptr, IDC_WAIT));
        result = TRUE;
        return true;
    }
    return false;
}

void frmScanSpy::Pump() { ui::DoEvents(); }

// Busy is the hourglass.
void frmScanSpy::Busy(bool busy) { SetMousePointer(busy ? 11 : 0); }

void frmScanSpy::Flush() { FlushDisplay(); }

void frmScanSpy::StatusText(const std::string& text) {
    FlushDisplay();
    txtCurrScan.SetText(text);
    flash.SetVariable("_root.ScanningMovie_ScanResult", txtCurrScan.Text());
}

void frmScanSpy::Title(const std::string& text) {
    // What the last phase left pending is shown under its own title; the new phase's first
    // status or item is shown at once.
    FlushDisplay();
    lblScanOption.SetCaption(text);
    flash.SetVariable("_root.ScanTitle", lblScanOption.Caption());
    lastDisplay_ = 0;
}

void frmScanSpy::LoadStatus(long count) {
    pendingStatus_ = std::to_string(count);  // the line itself is made when it is shown
    lineIsStatus_ = true;
    linePending_ = true;
    PaceDisplay();
}

void frmScanSpy::CurrentItem(const std::string& text) {
    pendingItem_ = text;
    lineIsStatus_ = false;
    linePending_ = true;
    pendingLabel_ = text;
    labelPending_ = true;
    PaceDisplay();
}

void frmScanSpy::CurrentEntry(const std::string& text) {
    pendingLabel_ = text;
    labelPending_ = true;
    PaceDisplay();
}

void frmScanSpy::CountersChanged(const scanner::ScanCounters& counters) {
    shownCounters_ = counters;
    countersPending_ = true;
    PaceDisplay();
}

void frmScanSpy::FileCounters(long filesSeen, long foldersSearched) {
    filesSeen_ = filesSeen;
    foldersSearched_ = foldersSearched;
    countersPending_ = true;
    PaceDisplay();
}

void frmScanSpy::PaceDisplay() {
    if (DisplayPacingMs == 0 || GetTickCount64() - lastDisplay_ >= DisplayPacingMs) {
        FlushDisplay();
        return;
    }
    if (!tmrDisplay.Enabled()) tmrDisplay.SetEnabled(true);
}

void frmScanSpy::FlushDisplay() {
    if (tmrDisplay.Enabled()) tmrDisplay.SetEnabled(false);
    if (labelPending_) {
        labelPending_ = false;
        lblScan.SetCaption(pendingLabel_);
    }
    // The line and the counters reach the movie as one change.
    std::vector<std::pair<std::string, std::string>> shown;
    if (linePending_) {
        linePending_ = false;
        // The message id carries its trailing blank, as the loaders have always asked for it.
        const std::string line = lineIsStatus_
                                     ? modLanguage::getMessage("1115 ", "Loading Database") + " - " + pendingStatus_
                                     : pendingItem_;
        txtCurrScan.SetText(line);
        shown.emplace_back("_root.ScanningMovie_ScanResult", line);
    }
    if (countersPending_) {
        countersPending_ = false;
        PushCounters(shown);
    }
    if (!shown.empty()) flash.SetVariables(shown);
    lastDisplay_ = GetTickCount64();
}

void frmScanSpy::PushCounters(std::vector<std::pair<std::string, std::string>>& shown) {
    // Every figure from the one state the engine last reported.
    const scanner::ScanCounters& c = shownCounters_;
    lblProc.SetText(std::to_string(c.ProcCount));
    lblReg.SetText(std::to_string(c.RegCount));
    lblFolders.SetText(std::to_string(c.FolderCount));
    lblFiles.SetText(std::to_string(c.FileCount));
    txtRunningProc.SetText(std::to_string(c.RunningProcCount));
    txtIgnoreComponent.SetText(std::to_string(c.IgnoreComponentCount));
    txtComponent.SetText(std::to_string(c.ComponentCount));
    txtNewComponent.SetText(std::to_string(c.NewComponentCount));
    const std::pair<const char*, std::string> figures[] = {
        {"_root.ScanMovie_ProcessesRunning", txtRunningProc.Text()},
        {"_root.ScanMovie_MIgnorList", txtIgnoreComponent.Text()},
        {"_root.ScanMovie_MFound", txtComponent.Text()},
        {"_root.ScanMovie_MNIgnorList", txtNewComponent.Text()},
        {"_root.ScanMovie_IFiles", lblFiles.Text()},
        {"_root.ScanMovie_IFolders", lblFolders.Text()},
        {"_root.ScanMovie_IMProcesses", lblProc.Text()},
        {"_root.ScanMovie_IRItems", lblReg.Text()},
        {"_root.ScanMovie_SFolders", std::to_string(foldersSearched_)},
        {"_root.ScanMovie_SFiles", std::to_string(filesSeen_)},
        // The registry items searched are this window's figure, beside the others: the main movie
        // has no place for it.
        {"_root.ScanMovie_SRItems", std::to_string(c.RegistryItemsSearched)},
        {"_root.ScanMovie_SMProcesses", std::to_string(c.ProcessChecks)},
    };
    for (const auto& [name, value] : figures) shown.emplace_back(name, value);
}

#include "shell/scan/frmScanSpy.h"

#include "base/Modal.h"
#include "base/MsgBox.h"
#include "base/ProgramFolder.h"
#include "base/Text.h"
#include "base/Trap.h"
#include "core/Globals.h"
#include "core/Statistics.h"
#include "shell/common/CursorPosition.h"
#include "shell/common/FormLanguage.h"
#include "shell/common/MainWindow.h"
#include "shell/scan/frmResultBackup.h"
#include "ui/MessageLoop.h"

namespace {
// Where the picture of a scan with findings stands on the movie's stage (500 by 340): below the
// counters, left of the button, where the movie shows nothing.
constexpr RECT kSpiderOnStage{16, 289, 16 + 40, 289 + 40};
constexpr int kStageWidth = 500, kStageHeight = 340;

// The captions of the scanning movie: name, Tag, design caption.
struct CaptionRow {
    const char *name, *tag, *text;
};
constexpr CaptionRow kCaptions[] = {
    {"lblScanTitle", "1000", "Corvane - System Scan"},
    {"lblFoundCaption", "1001", "Found in this scan"},
    {"lblProcCaption", "1002", "Processes:"},
    {"lblRegCaption", "1003", "Registry items:"},
    {"lblFoldersCaption", "1004", "Folders:"},
    {"lblFilesCaption", "1005", "Files, cookies, hosts:"},
    {"lblTotalsCaption", "1006", "Totals"},
    {"lblRunningProc", "1007", "Running processes:"},
    {"lblComponent", "1008", "Malware found:"},
    {"lblIgnoreComponent", "1009", "On the ignore list:"},
    {"lblNewComponent", "1010", "New (not ignored):"},
    {"lblSFoldersCaption", "1011", "Folders searched:"},
    {"lblFScanCaption", "1012", "Files listed:"},
    {"lblRSCaption", "1013", "Registry items searched:"},
    {"lblScannedMPCaption", "1014", "Processes checked:"},
};
}  // namespace

frmScanSpy::frmScanSpy() : ui::Form("frmScanSpy"), engine(scanner::ProgramEngine()), scans(scanner::ProgramScans()) {
    for (const CaptionRow& row : kCaptions) {
        ui::Label& label = captions.emplace_back(*this, row.name);
        label.SetCaption(row.text);
        label.Tag = row.tag;
        label.SetVisible(false);
    }
    Move(0, 0, 7500, 5100);
    SetBorderStyle(ui::BorderStyle::None);
    flash.Move(0, 0, kStageWidth, kStageHeight);
    imgSpider.SetVisible(false);
    lblScanOption.Move(8, 8, 480, 18);
    lblScan.Move(8, 30, 480, 18);
    txtCurrScan.Move(8, 52, 480, 20);
    // The movie shows the title, the item and the status line; the controls keep their texts.
    lblScanOption.SetVisible(false);
    lblScan.SetVisible(false);
    txtCurrScan.SetVisible(false);
    int top = 80;
    for (ui::TextBox* box : {&lblProc, &lblReg, &lblFolders, &lblFiles, &txtRunningProc, &txtComponent,
                             &txtIgnoreComponent, &txtNewComponent}) {
        box->SetText("0");
        box->Move(8, top, 60, 20);
        box->SetVisible(false);
        top += 22;
    }
    tmrDisplay.SetInterval(50);
    tmrDisplay.SetEnabled(false);
    tmrDisplay.OnTimer = [this] { FlushDisplay(); };
    SpyStatusFrame.Move(8, 270, 480, 20);
    SpyStatusFrame.SetVisible(false);
    tmrStart.SetInterval(100);
    tmrStart.SetEnabled(false);
    tmrStart.OnTimer = [this] { tmrStart_Timer(); };
    flash.FSCommand = [this](const std::string& command, const std::string& args) { OnMovieCommand(command, args); };
}

void frmScanSpy::Form_Load() {
    engine.ResetCounters();
    engine.SetProgress(this);
    scans.SetHost(this);
    flash.LoadMovie(0, base::ProgramFilePath("Scanning.scw"));
    flash.ZOrder(0);
    imgSpider.LoadPicture(base::ProgramFilePath("Spider.bmp"));
    imgSpider.ZOrder(0);
    SetCaption();
    flashWindow_ = CursorPosition::FindFlashPlayerWindow(hWnd());
    if (flashWindow_) CursorPosition::HookFlashMenu10(flashWindow_, true);
    ResizeScanMovie();
}

void frmScanSpy::ResizeScanMovie() {
    // The movie fills the window: a window larger than the movie (in design pixels) makes it
    // grow. A window smaller than the movie keeps it whole.
    RECT client{};
    if (GetClientRect(hWnd(), &client)) {
        const int width = ui::UnscaleX(client.right), height = ui::UnscaleY(client.bottom);
        if (width > flash.Width()) flash.SetWidth(width);
        if (height > flash.Height()) flash.SetHeight(height);
    }
    const double sx = static_cast<double>(flash.Width()) / kStageWidth;
    const double sy = static_cast<double>(flash.Height()) / kStageHeight;
    const RECT& r = kSpiderOnStage;
    imgSpider.Move(static_cast<int>(r.left * sx), static_cast<int>(r.top * sy),
                   static_cast<int>((r.right - r.left) * sx), static_cast<int>((r.bottom - r.top) * sy));
    mainWindow::Refresh();
}

ui::Label* frmScanSpy::Caption(const std::string& name) {
    for (ui::Label& label : captions)
        if (label.Name() == name) return &label;
    return nullptr;
}

void frmScanSpy::SetCaption() {
    base::Trap("SetCaption - Scan Spy", [&] {
        formLanguage::applyLanguage(*this);
        for (const ui::Label& label : captions) flash.SetVariable("_root.Label_" + label.Name(), label.Caption());
    });
}

void frmScanSpy::Form_Unload(int& Cancel) {
    // A scan (or the load before it) still on the stack keeps the window: it is told to stop and
    // the window ends after it.
    if (scans.Running() || loading_) {
        scans.Abort();
        closeAfterScan_ = true;
        Hide();
        Cancel = 1;
        return;
    }
    if (engine.Progress() == this) engine.SetProgress(nullptr);
    // The scan's figures outlive the program, and the home page shows them without a reload.
    base::Trap("Form_Unload", [] { modMain::saveResultCounters(); });
    base::Trap("Form_Unload", [] { mainWindow::HomeChanged(); });
    if (flashWindow_) CursorPosition::HookFlashMenu10(flashWindow_, false);
    flashWindow_ = nullptr;
}

bool frmScanSpy::ScanRefused() const {
    return scans.Running() || (frmResultBackup.Loaded() && frmResultBackup.Visible());
}

bool frmScanSpy::ResultsUnread() const {
    return Loaded() && !scans.Running() && !loading_ && (Visible() || tmrStart.Enabled());
}

bool frmScanSpy::LoadBeforeScan(bool onlyFiles) {
    closeAfterScan_ = false;
    loading_ = true;
    struct Done {
        bool& loading;
        ~Done() { loading = false; }
    } done{loading_};
    loadDataBase(onlyFiles);
    if (!closeAfterScan_) return true;
    // The stop flag ended the load; the next load or scan starts without it.
    if (!gb_shuttingDown) gb_scanAborted = false;
    if (Loaded()) tmrStart.SetEnabled(true);
    return false;
}

bool frmScanSpy::RunScan(const std::function<bool()>& scan) {
    if (ScanRefused()) return false;
    Load();
    closeAfterScan_ = false;
    const bool ran = scan();
    // Abort during the scan: the window ends now that nothing more writes to it.
    if (closeAfterScan_) tmrStart.SetEnabled(true);
    return ran;
}

bool frmScanSpy::StartScan() {
    return RunScan([this] { return scans.StartScan(); });
}
bool frmScanSpy::QuickScan() {
    return RunScan([this] { return scans.QuickScan(); });
}
bool frmScanSpy::CustomScan(const std::string& options) {
    return RunScan([&] {
        // The drives ticked on the custom page, among the fixed drives the page lists.
        std::vector<std::string> drives;
        base::Trap("CustomScan", [&] { drives = scans.SelectedDrives(); });
        return scans.CustomScan(options, drives);
    });
}
bool frmScanSpy::CustomScanSelection(const std::string& options, const scanner::FolderSelection& folders) {
    return RunScan([&] { return scans.CustomScanSelection(options, folders); });
}
bool frmScanSpy::ScanSelectedFolder(const std::string& folderName) {
    return RunScan([&] { return scans.ScanSelectedFolder(folderName); });
}

void frmScanSpy::OnMovieCommand(const std::string& command, const std::string&) {
    const std::string c = base::UCase(command);
    if (c == "IDC_FS_ABORTSCANNING") {
        cmdAbort_Click();
    } else if (c == "IDC_FS_DRAG") {
        ui::DragForm(*this, gb_snapWinBorder);  // the one drag of every movie's title bar
    } else {
        base::MsgBox(command + " not handeled yet");
    }
}

void frmScanSpy::cmdAbort_Click() {
    if (removing_) {
        // The automatic removal stops after the item it is at; the window leaves after it.
        stopRemoval_ = true;
        return;
    }
    Hide();
    if (scans.Running() || loading_) {
        scans.Abort();  // the load stops at the flag too
        if (ScanAborted) ScanAborted();
        closeAfterScan_ = true;  // the timer is armed once the scan (or the load) returned
        return;
    }
    tmrStart.SetEnabled(true);
}

void frmScanSpy::tmrStart_Timer() {
    // A modal window waiting for its answer (the closing question, say) keeps the results back:
    // they would come under it. The timer comes again once it is answered.
    if (base::modal::WindowWaiting()) return;
    tmrStart.SetEnabled(false);
    if (scans.Running()) return;
    base::Trap("tmrStart_Timer", [&] {
        if (results::Findings().Count() > 0) {
            DeleteFileA(base::ProgramFilePath("Remove.reg").c_str());
            if (ShowResultsList) ShowResultsList();
        } else {
            mainWindow::ShowHome();
        }
    });
    Unload();
}

void frmScanSpy::ResetFormState() {
    if (engine.Progress() == this) engine.SetProgress(nullptr);
    if (!scans.Running()) scans.SetHost(nullptr);
    closeAfterScan_ = loading_ = false;
    removing_ = stopRemoval_ = false;
    filesSeen_ = foldersSearched_ = 0;
    linePending_ = lineIsStatus_ = labelPending_ = countersPending_ = false;
    pendingStatus_.clear();
    pendingItem_.clear();
    pendingLabel_.clear();
    shownCounters_ = {};
    engine.Reset();
    mousePointer_ = 0;
}

#include "shell/scan/frmResultBackup.h"

#include <windowsx.h>

#include <vector>

#include "base/Conversions.h"
#include "base/Modal.h"
#include "base/ProgramFolder.h"
#include "base/SystemText.h"
#include "base/Trap.h"
#include "core/Globals.h"
#include "core/HostsFile.h"
#include "core/Settings.h"
#include "core/Statistics.h"
#include "core/Wiring.h"
#include "core/Work.h"
#include "core/modLanguage.h"
#include "core/modMain.h"
#include "results/Backups.h"
#include "results/FindingList.h"
#include "results/IgnoreList.h"
#include "results/KeepList.h"
#include "results/RemoveSelected.h"
#include "results/ScanResults.h"
#include "shell/common/FormLanguage.h"
#include "shell/options/frmBackupName.h"
#include "shell/options/frmMsgBox.h"
#include "shell/options/modMainWindows.h"
#include "ui/Keyboard.h"
#include "ui/MessageLoop.h"

namespace {

constexpr const char* kTitle = "Corvane";

// What the removal shows: the main movie's progress, the hourglass, the warning box.
struct RemovalFace : results::RemovalView {
    std::function<void(bool)> hourglass;
    std::function<void(long)> progress;
    std::function<bool()> stopped;
    void ShowProgress(long p) override {
        if (progress) progress(p);
    }
    bool Stopped() override { return stopped && stopped(); }
    void PumpMessages() override { ui::WorkYield(); }
    void SetHourglass(bool on) override {
        if (hourglass)
            hourglass(on);
        else
            SetCursor(LoadCursor(nullptr, on ? IDC_WAIT : IDC_ARROW));
    }
    void WarnNotRemoved(const std::string& text) override { frmMsgBox.msgboxOK(text, kTitle); }
};

struct BackupFace : results::BackupView {
    // The backup is work once its name is given: while the name is asked the dialog is a question.
    std::optional<work::Hold> hold;
    bool refused = false;  // other work ran by then
    std::optional<std::string> AskBackupName() override {
        std::optional<std::string> name = frmBackupName.enterBackupName();
        if (!name) return name;
        hold.emplace(work::Piece::Backup);
        if (*hold) return name;
        refused = true;
        return std::nullopt;
    }
    void PumpMessages() override { ui::WorkYield(); }
    void SetHourglass(bool on) override { SetCursor(LoadCursor(nullptr, on ? IDC_WAIT : IDC_ARROW)); }
    void ShowMessage(const std::string& text) override { frmMsgBox.msgboxOK(text, kTitle); }
};

std::string SystemErrorText(DWORD error) {
    std::string s = base::SystemMessage(error);
    while (!s.empty() && (s.back() == ' ' || s.back() == '.')) s.pop_back();
    return s.empty() ? "The shell gave no reason" : s;
}

std::string IgnoreFilePath() { return modMain::FullPath_With_Filename(results::kIgnoreListFile); }

}  // namespace

frmResultBackup::frmResultBackup()
    : ui::Form("frmResultBackup"), SpyListView(*this, "SpyListView", &SpyFrame, &results::Findings().Rows()) {
    SetCaption("Corvane");
    SetBorderStyle(ui::BorderStyle::None);  // the skin gives the shape
    Move(0, 0, 640 * 15, 420 * 15);
    SpyFrame.SetCaption("Infected Objects");
    SpyFrame.Tag = "1000";
    SpyFrame.Move(8, 4, 616, 300);
    SpyListView.Move(10, 20, 420, 270);
    SpyListView.SetCheckboxes(true);
    SpyListView.AddColumn("Maleware Type", 140, "1004");
    SpyListView.AddColumn("Malewre Item", 110, "1005");
    SpyListView.AddColumn("Maleware Details", 280, "1006");
    SpyListView.AddColumn("Default Value", 100);
    SpyListView.OnItemClick = [this](int) { SpyListView_Click(); };
    SpyListView.OnColumnClick = [this](int column) { SpyListView_ColumnClick(column); };
    SpyListView.OnRightClick = [this](POINT screen) { mnuSpyScan_Popup(screen); };
    txtSpyDescription.Move(440, 20, 166, 270);
    txtSpyDescription.SetMultiLine(true);
    txtSpyDescription.SetLocked(true);
    frmButtons.SetBorder(false);
    frmButtons.Move(8, 310, 616, 60);
    cmdBackup.SetCaption("&Quarantine");
    cmdBackup.Tag = "1001";
    cmdBackup.Move(10, 14, 96, 28);
    cmdExclude.SetCaption("&Keep");
    cmdExclude.Tag = "1002";
    cmdExclude.Move(114, 14, 96, 28);
    cmdContinue.SetCaption("&Delete");
    cmdContinue.Tag = "1003";
    cmdContinue.Move(218, 14, 96, 28);
    cmdCancel.SetCaption("&Close");
    cmdCancel.Cancel = true;
    cmdCancel.Move(510, 14, 96, 28);
    lblCount.SetCaption("");
    lblCount.Move(322, 8, 180, 46);  // two lines: the removal's progress and its end
    cmdBackup.OnClick = [this] { cmdBackup_Click(); };
    cmdExclude.OnClick = [this] { cmdExclude_Click(); };
    cmdContinue.OnClick = [this] { cmdContinue_Click(); };
    cmdCancel.OnClick = [this] { cmdCancel_Click(); };
}

void frmResultBackup::Form_Load() {
    formLanguage::applyLanguage(*this);
    formLanguage::applyColumnLanguage(*this, SpyListView);
    // The kind and the item share the list's width; the other two keep theirs.
    const double listWidth = SpyListView.Width();
    SpyListView.SetColumnWidth(1, static_cast<int>(conv::RoundHalfEven(listWidth / 3)));
    SpyListView.SetColumnWidth(3, static_cast<int>(conv::RoundHalfEven(listWidth / 1.5)));
    SpyListView.SetGridLines(gb_useGridlines);
    results::ProgramResults().Open(gb_markChecked || gb_autoRemove);
    SpyListView.Refresh();
    SpyListView_Click();
    Skin1.LoadSkin(base::ProgramFilePath("skin\\Remove.skn"));
    Skin1.ApplyMask(hWnd(), "RemoveMask");
}

void frmResultBackup::Form_Unload(int& Cancel) {
    // The removal lower on the stack works on the list the unload would hand back.
    if (removing_) {
        Cancel = 1;
        return;
    }
    // A list the file could not take stays in memory: the next showing shows it, not the file.
    results::ScanResults& store = results::ProgramResults();
    if (!store.Close()) frmMsgBox.msgboxOK(store.NotSavedText(), kTitle);
    gb_totalSpywareFound = results::Findings().Count();
    base::Trap("Form_Unload", [] { wiring::EndProgress(); });
}

void frmResultBackup::Form_Resize() {
    if (!Loaded()) return;
    RECT rc;
    GetClientRect(hWnd(), &rc);
    const int w = std::max<int>(ui::UnscaleX(rc.right), 548), h = std::max<int>(ui::UnscaleY(rc.bottom), 335);
    SpyFrame.Move(8, 4, w - 16, h - 80);
    frmButtons.Move(8, h - 70, w - 16, 60);
    SpyListView.Move(10, 20, w - 16 - 20 - 176, h - 80 - 30);
    txtSpyDescription.Move(w - 16 - 176, 20, 166, h - 80 - 30);
    cmdCancel.Move(w - 16 - 106, 14, 96, 28);
    lblCount.Move(322, 8, w - 16 - 106 - 8 - 322, 46);
    Skin1.ApplyMask(hWnd(), "RemoveMask");  // the shape follows the new size
}

// Borderless: the background drags the window, its right and bottom edges size it.
bool frmResultBackup::OnMessage(UINT msg, WPARAM, LPARAM lParam, LRESULT& result) {
    if (msg != WM_NCHITTEST) return false;
    POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    ScreenToClient(hWnd(), &p);
    RECT rc;
    GetClientRect(hWnd(), &rc);
    constexpr int kEdge = 8;
    const bool right = p.x >= rc.right - kEdge, bottom = p.y >= rc.bottom - kEdge;
    result = right && bottom ? HTBOTTOMRIGHT : right ? HTRIGHT : bottom ? HTBOTTOM : HTCAPTION;
    return true;
}

// The findings go with the window, as the rows of the list control it stands for did, once the
// results file holds them.
void frmResultBackup::ResetFormState() { results::ProgramResults().Release(); }

std::optional<std::string> frmResultBackup::KindDescription(const std::string& kind) {
    struct Row {
        const char *kind, *id, *text;
    };
    static const Row rows[] = {
        {"Malware RegValue", "1135",
         "It is a value of the registry key which contains the data the registry key can include many values."},
        {"Malware Folder", "1136", "A folder contains many spyware files."},
        {"Malware File", "1137",
         "Spyware exists as independent executable programs, they have the ability to monitor keystrokes, install "
         "other "
         "spyware programs. Once installed, the spyware monitors user activity on the Internet and transmits that "
         "information in the background to someone else."},
        {"Tracking Cookie", "1138",
         "The main purpose of cookies is to identify users and possibly prepare customized Web pages for them. When "
         "you "
         "enter a Web site using cookies, you may be asked to fill out a form providing such information as your name "
         "and "
         "interests. This information is packaged into a cookie and sent to your Web browser which stores it for later "
         "use."},
        {"Malware RegKey", "1139",
         "Is a key that contains information about a certain thing in the spyware case, it stores information about "
         "the "
         "user (e.g. his favorite websites, his passwords, etc)."},
        {"Malware Process", "1140", "Is a memory process executed by spyware program"},
        {"Malware RegData", "1141", "This data is harmfull for your operating system."},
        {"Bad Hosts Entry", "1142", "This is bad host entry in your host file."},
    };
    for (const Row& r : rows)
        if (kind == r.kind) return wiring::GetMessage(r.id, r.text);
    return std::nullopt;
}

void frmResultBackup::countCheckedItems(short& result) const {
    const base::ListItems& rows = results::Findings().Rows();
    result = 0;
    for (int i = 1; i <= rows.Count(); ++i)
        if (rows(i).Checked) {
            result = 1;
            return;
        }
}

void frmResultBackup::SpyListView_Click() {
    base::Trap("SpyListView_Click", [&] {
        const int i = SpyListView.SelectedIndex();
        if (i < 1) return;
        if (auto text = KindDescription(results::Findings().Rows()(i).Text)) txtSpyDescription.SetText(*text);
    });
}

void frmResultBackup::SpyListView_ColumnClick(int column) {
    SpyListView.SetSortOrder(SpyListView.SortOrder() == 0 ? 1 : 0);
    SpyListView.SetSortKey(column - 1);
    SpyListView.Sort();
}

void frmResultBackup::mnuSpyScan_Popup(POINT screen) {
    if (removing_) return;  // a click let through while the removal runs
    const long chosen = base::modal::Run({"mnuSpyScan", "SpyScan", "", 0, false}, [&]() -> long {
        HMENU menu = CreatePopupMenu();
        AppendMenuA(menu, MF_STRING, kMenuCheckAll, "&Check All");
        AppendMenuA(menu, MF_STRING, kMenuUncheckAll, "&Uncheck All");
        AppendMenuA(menu, MF_STRING, kMenuShowProperties, "&Show Properties");
        const long cmd = TrackPopupMenu(menu, TPM_RETURNCMD | TPM_RIGHTBUTTON, screen.x, screen.y, 0, hWnd(), nullptr);
        DestroyMenu(menu);
        return cmd;
    });
    switch (chosen) {
        case kMenuCheckAll:
            mnuCheckAll_Click();
            break;
        case kMenuUncheckAll:
            mnuUncheckAll_Click();
            break;
        case kMenuShowProperties:
            mnuShowProperties_Click();
            break;
        default:
            break;
    }
}

void frmResultBackup::mnuShowProperties_Click() {
    base::Trap("mnuShowProperties - Scan Spy", [&] {
        const base::ListItems& rows = results::Findings().Rows();
        if (rows.Count() == 0) return;
        const int i = SpyListView.SelectedIndex();
        if (i < 1) return;
        const std::string& kind = rows(i).Text;
        if (kind != "Malware Folder" && kind != "Malware File" && kind != "Tracking Cookie") return;
        const std::string item = rows(i).SubItems(2);
        // The menu goes from the screen before anything else comes over the list.
        RedrawWindow(hWnd(), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
        if (const unsigned long error = modMainWindows::DisplayFileProperties(item)) {
            const std::string why = SystemErrorText(error);
            base::ReportTrapped(static_cast<long>(error), why + ": " + item, "mnuShowProperties - Scan Spy");
            frmMsgBox.msgboxOK(modLanguage::getMessage("1212", "The properties could not be shown:") + "\r\n" + item +
                                   "\r\n" + why + " (" + std::to_string(error) + ").",
                               "Corvane");
        }
    });
}

void frmResultBackup::setAllChecked(bool on) {
    base::ListItems& rows = results::Findings().Rows();
    for (int i = 1; i <= rows.Count(); ++i) rows(i).Checked = on;
    SpyListView.Refresh();
}

bool frmResultBackup::Confirm(const std::string& id, const std::string& text) {
    short checked = 0;
    countCheckedItems(checked);
    if (!checked) {
        frmMsgBox.msgboxOK(wiring::GetMessage("1096", "Warning! Nothing selected for removal."), kTitle);
        return false;
    }
    return frmMsgBox.msgbox(wiring::GetMessage(id, text), kTitle) == 1;
}

void frmResultBackup::cmdBackup_Click() {
    if (removing_) return;  // a click let through while the removal runs
    try {
        if (!Confirm("1097", "Backup selected items?")) return;
        short checked = 0;
        countCheckedItems(checked);
        if (checked) BackupSelectedSpy();
    } catch (...) {
        // The main movie's progress clip must not go on for a backup that failed.
        base::Trap("cmdBackup", [] { wiring::EndProgress(); });
        base::ReportCurrentException("cmdBackup");
    }
}

void frmResultBackup::cmdExclude_Click() {
    if (removing_) return;  // a click let through while the removal runs
    base::Trap("cmdExclude", [&] {
        if (!Confirm("1100", "Move all checked items to the Keep List ?")) return;
        short checked = 0;
        countCheckedItems(checked);
        if (checked) moveCheckedToKeepList();
    });
}

void frmResultBackup::cmdContinue_Click() {
    if (removing_) {
        // Stop Removal while this window's removal runs; any other click let through starts nothing.
        if (stopOffered_) stopRequested_ = true;
        return;
    }
    base::Trap("cmdContinue", [&] {
        short checked = 0;
        countCheckedItems(checked);
        if (!checked) {
            frmMsgBox.msgboxOK(wiring::GetMessage("1096", "Warning! Nothing selected for removal."), kTitle);
            return;
        }
        if (frmMsgBox.msgbox(wiring::GetMessage("1098", "Remove the selected components from your system?"), kTitle) ==
            1) {
            const work::Hold removal(work::Piece::Removal);
            if (removal)
                RemoveFromList();
            else
                work::Tell(ui::WithoutMnemonic(cmdContinue.Caption()));
        }
        if (results::Findings().Count() == 0) txtSpyDescription.SetText("");
    });
}

void frmResultBackup::cmdCancel_Click() {
    if (removing_) return;  // a click let through while the removal runs
    base::Trap("cmdCancel", [&] {
        // The home page again, with what the removal changed in its figures.
        if (ShowHome) ShowHome();
        Unload();
    });
}

// While the removal or the backup runs the window's actions cannot act: their buttons are disabled
// for it, and come back as they were; the list is neither sorted nor ticked meanwhile.
class frmResultBackup::ButtonsHeld {
public:
    explicit ButtonsHeld(frmResultBackup& f) : f_(f) {
        // The rows are walked by their places: a sort or a tick meanwhile would move a kept row
        // past the check that spares it, or add one nobody confirmed.
        f_.SpyListView.HoldRows(true);
        if (!f_.Loaded()) return;
        for (ui::CommandButton* b : Buttons()) {
            was_.push_back(b->Enabled());
            // Delete stays where it is the removal's Stop.
            b->SetEnabled(b == &f_.cmdContinue && f_.stopOffered_);
        }
    }
    ~ButtonsHeld() {
        f_.SpyListView.HoldRows(false);
        if (was_.empty() || !f_.Loaded()) return;
        size_t i = 0;
        for (ui::CommandButton* b : Buttons()) b->SetEnabled(was_[i++]);
    }
    ButtonsHeld(const ButtonsHeld&) = delete;
    ButtonsHeld& operator=(const ButtonsHeld&) = delete;

private:
    std::vector<ui::CommandButton*> Buttons() const {
        return {&f_.cmdBackup, &f_.cmdExclude, &f_.cmdContinue, &f_.cmdCancel};
    }
    frmResultBackup& f_;
    std::vector<bool> was_;
};

void frmResultBackup::RemoveSelectedSpy(const std::function<void(bool on)>& hourglass,
                                        const std::function<bool()>& stopped) {
    if (removing_) return;
    removing_ = true;
    const ButtonsHeld held(*this);
    RemovalFace face;
    face.hourglass = hourglass;
    face.stopped = stopped;
    face.progress = ShowRemovalProgress;
    base::Trap("RemoveSelectedSpy", [&] { results::RemoveSelectedSpy(results::Findings(), face); });
    removing_ = false;
    if (Loaded()) SpyListView.Refresh();
}

void frmResultBackup::RemoveFromList() {
    results::FindingList& findings = results::Findings();
    const int rows = findings.Count();
    int checked = 0;
    for (int i = 1; i <= rows; ++i) checked += findings.Rows()(i).Checked ? 1 : 0;
    auto counted = [](std::string text, int a, int b) {
        for (auto [mark, n] : {std::pair{"%1", a}, std::pair{"%2", b}})
            if (const size_t at = text.find(mark); at != std::string::npos) text.replace(at, 2, std::to_string(n));
        return text;
    };
    const std::string deleteCaption = cmdContinue.Caption();
    std::string shown;
    auto tell = [&](const std::string& text) {
        if (text == shown || !Loaded()) return;
        shown = text;
        lblCount.SetCaption(text);
        UpdateWindow(lblCount.hWnd());
    };
    // How far it is: the checked rows that have gone from the list. Asked between every two rows:
    // the pack's text is read once (a read of the pack is a read of its file), and the label is
    // drawn again at a pace a person reads, not once a row.
    const std::string removing = wiring::GetMessage("1330", "Removing the checked items: %1 of %2 removed...");
    ULONGLONG lastTold = 0;
    bool toldOnce = false;
    onProgress_ = [&] {
        const ULONGLONG now = GetTickCount64();
        if (toldOnce && now - lastTold < 100) return;
        toldOnce = true;
        lastTold = now;
        tell(counted(removing, rows - findings.Count(), checked));
    };
    stopRequested_ = false;
    stopOffered_ = true;
    if (Loaded()) {
        cmdContinue.SetCaption(wiring::GetMessage("1313", "Stop Removal"));
        onProgress_();
    }
    struct Done {
        frmResultBackup& f;
        ~Done() {
            f.stopOffered_ = false;
            f.onProgress_ = nullptr;
        }
    } done{*this};
    if (Loaded() && IsWindowVisible(hWnd())) SetFocus(cmdContinue.hWnd());
    // Asked between every two rows: the label follows there (the movie's progress counts row visits).
    RemoveSelectedSpy({}, [this] {
        if (onProgress_) onProgress_();
        return stopRequested_;
    });
    onProgress_ = nullptr;
    if (!Loaded()) return;
    cmdContinue.SetCaption(deleteCaption);
    const int removed = rows - findings.Count(), left = findings.Count();
    tell(stopRequested_
             ? counted(wiring::GetMessage("1332", "The removal was stopped: %1 removed, %2 left in the list."), removed,
                       left)
             : counted(wiring::GetMessage("1331", "The removal has finished: %1 removed, %2 left in the list."),
                       removed, left));
}

void frmResultBackup::BackupSelectedSpy() {
    if (removing_) return;
    // The backup lets messages through as a removal does: the buttons, the menu and unload wait
    // for it the same way.
    removing_ = true;
    struct Done {
        bool& running;
        ~Done() { running = false; }
    } done{removing_};
    const ButtonsHeld held(*this);
    if (work::Busy()) return work::Tell(ui::WithoutMnemonic(cmdBackup.Caption()));
    BackupFace face;
    std::string root = gb_backupPath.empty() ? modMain::FullPath_With_Filename("BackUp") : gb_backupPath;
    while (!root.empty() && root.back() == '\\') root.pop_back();
    results::BackupSelectedSpy(results::Findings(), face, root, modMain::HostsFilePath());
    if (face.refused) work::Tell(ui::WithoutMnemonic(cmdBackup.Caption()));
}

void frmResultBackup::moveCheckedToKeepList() {
    results::moveCheckedToKeepList(results::Findings(), IgnoreFilePath());
    SpyListView.Refresh();
    lblCount.SetCaption(std::to_string(results::Findings().Count()) + ": " +
                        wiring::GetMessage("1099", "Components found"));
}

void frmResultBackup::runMe() {
    if (LeaveScanWindow) LeaveScanWindow();
}

void frmResultBackup::removeSpyItems(const std::string&, bool) {
    base::Trap("removeSpyItems", [&] { cmdContinue_Click(); });
}
void frmResultBackup::fillRemoveList() {
    base::Trap("fillRemoveList", [&] {
        if (!Loaded()) Load();
    });
}
void frmResultBackup::ignoreSpyItems(const std::string&) {
    base::Trap("ignoreSpyItems", [&] { cmdExclude_Click(); });
}
void frmResultBackup::backupSpyItems(const std::string&) {
    base::Trap("backupSpyItems", [&] { cmdBackup_Click(); });
}

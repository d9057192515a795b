/*
 * Lists the backups under the backup root and restores or deletes them, either from the panel's
 * list and buttons or from the main movie's commands. FillBackupList reads the backups into
 * backups_ and the list's rows, passing the age-out options and the current time;
 * addBackupListInFlash copies the names into sent_ and sends the list to the main movie. The panel
 * path gets a name from the selected row, the movie path from an index into sent_. Both need a
 * non-empty name, then go through DeleteNamed or RestoreNamed, which list the root again.
 */
#include "shell/scan/frmBackup.h"

#include "base/Clock.h"
#include "base/ErrorLog.h"
#include "base/MsgBox.h"
#include "base/RuntimeError.h"
#include "base/Trap.h"
#include "core/Globals.h"
#include "core/Wiring.h"
#include "core/Work.h"
#include "core/modMain.h"
#include "shell/common/FormLanguage.h"
#include "shell/common/MainWindow.h"
#include "shell/options/frmMsgBox.h"
#include "shell/options/modMainWindows.h"
#include "ui/MessageLoop.h"

namespace {
constexpr const char* kTitle = "Corvane";

void ShowError(const std::string& text) { base::MsgBox(text, MB_OK | MB_ICONINFORMATION, kTitle); }
}  // namespace

frmBackup::frmBackup() : ui::Form("frmBackup"), BackupList(*this, "BackupList", &FrameBackupList, &rows_) {
    SetCaption("Form1");
    SetBorderStyle(ui::BorderStyle::None);
    // 9000 x 6000 twips is the same size SetFormSize gives a filling panel in Form_Load.
    Move(0, 0, 9000, 6000);
    FrameBackupList.SetCaption("Backups");
    FrameBackupList.Tag = "1000";
    FrameBackupList.Move(4, 4, 592, 340);
    BackupList.Move(10, 20, 572, 310);
    BackupList.AddColumn("Creation Date", 200, "1003");
    BackupList.AddColumn("Name", 340, "1004");
    FrameButton.SetBorder(false);
    FrameButton.Move(4, 348, 592, 44);
    cmdRestore.SetCaption("Restore");
    cmdRestore.Tag = "1001";
    cmdRestore.Move(10, 8, 100, 28);
    cmdClean.SetCaption("Delete");
    cmdClean.Tag = "1002";
    cmdClean.Move(120, 8, 100, 28);
    cmdRestore.OnClick = [this] { cmdRestore_Click(); };
    cmdClean.OnClick = [this] { cmdClean_Click(); };
}

std::string frmBackup::BackupRoot() {
    // An empty backup-path setting falls back to the BackUp path from modMain; trailing
    // backslashes are removed, so "D:\Saves\\" becomes "D:\Saves".
    std::string root = gb_backupPath.empty() ? modMain::FullPath_With_Filename("BackUp") : gb_backupPath;
    while (!root.empty() && root.back() == '\\') root.pop_back();
    return root;
}

void frmBackup::Form_Load() {
    modMainWindows::SetFormSize(*this, true);
    formLanguage::applyLanguage(*this);
    formLanguage::applyColumnLanguage(*this, BackupList);
    BackupList.SetGridLines(gb_useGridlines);
}

// The home page takes the frame again, and the main movie's progress ends.
void frmBackup::Form_Unload(int&) {
    base::Trap("Form_Unload", [] { mainWindow::ShowHomePanel(); });
    base::Trap("Form_Unload", [] { mainWindow::Movie().TPlay("_root.endOFTheProgress"); });
}

void frmBackup::ResetFormState() {
    rows_.Clear();
    backups_.clear();
}

void frmBackup::FillBackupList() {
    rows_.Clear();
    // A failing read is shown in a box, not thrown; the rows are still rebuilt from backups_.
    try {
        results::FillBackupList(BackupRoot(), gb_delBckAfterDys, gb_numberDays, base::Now(), backups_);
    } catch (const std::exception& e) {
        ShowError(e.what());
    }
    for (const results::BackupRow& b : backups_) rows_.Add(b.dateText).SubItems(1) = b.name;
    // The rows are new: a row chosen before would name whichever backup took its place.
    BackupList.ClearSelection();
    // Both buttons are off on an empty list; cmdClean_Click also returns at once on zero rows.
    const bool any = rows_.Count() > 0;
    cmdClean.SetEnabled(any);
    cmdRestore.SetEnabled(any);
    if (Loaded()) BackupList.Refresh();
}

void frmBackup::addBackupListInFlash() {
    sent_.clear();
    for (const results::BackupRow& b : backups_) sent_.push_back(b.name);
    mainWindow::Movie().SetVariable("_root.NumberOfBackup", std::to_string(backups_.size()));
    mainWindow::Movie().SetVariable("_root.BackupString", results::BackupListString(backups_));
    mainWindow::Movie().SetVariable("_root.BackupListener", "1");
}

// Examples: "" gives an empty name, so ChooseFirst asks for a row; "abc" or "-1" give none and the
// command is dropped; "2" gives sent_[2]; "3" with three names sent, or more than nine digits,
// throws run-time error 35600. The nine-digit limit keeps stoul within range.
std::optional<std::string> frmBackup::SentName(const std::string& index) const {
    if (index.empty()) return std::string();  // no row chosen
    if (index.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
    if (index.size() > 9 || std::stoul(index) >= sent_.size()) throw base::RuntimeError(35600);
    return sent_[std::stoul(index)];
}

std::string frmBackup::ChosenName() const {
    const int selected = BackupList.SelectedIndex();
    // SelectedIndex is 1-based; anything outside 1..Count, such as no selection, gives an empty
    // name.
    if (selected < 1 || selected > rows_.Count()) return {};
    return rows_(selected).SubItems(1);
}

bool frmBackup::ChooseFirst(const std::string& name) {
    if (!name.empty()) return true;
    frmMsgBox.msgboxOK(wiring::GetMessage("1160", "Choose a backup in the list first."), kTitle);
    return false;
}

// The movie's list is sent again after each command, so that it shows the root as it is and no
// row stays chosen that now stands for another backup.
void frmBackup::RestoreBackup(const std::string& index) {
    const std::optional<std::string> name = SentName(index);
    // A text that is no index returns before the list is sent again.
    if (!name) return;
    if (ChooseFirst(*name)) RestoreNamed(*name);
    addBackupListInFlash();
}

void frmBackup::DeleteBackup(const std::string& index) {
    const std::optional<std::string> name = SentName(index);
    if (!name) return;
    if (ChooseFirst(*name)) DeleteNamed(*name);
    addBackupListInFlash();
}

void frmBackup::cmdClean_Click() {
    if (rows_.Count() == 0) return;
    // Never the backup a restore is reading.
    if (!work::Admit(cmdClean.Caption(), [this] { cmdClean_Click(); })) return;
    const std::string name = ChosenName();
    if (ChooseFirst(name)) DeleteNamed(name);
}

void frmBackup::cmdRestore_Click() {
    const std::string name = ChosenName();
    if (ChooseFirst(name)) RestoreNamed(name);
}

void frmBackup::DeleteNamed(const std::string& name) {
    // Only a reply of 1 deletes. The list is filled again even when the delete throws.
    if (frmMsgBox.msgbox(wiring::GetMessage("1064", "Delete this backup?") + "\r\n" + name, kTitle) != 1) return;
    try {
        results::DeleteBackup(BackupRoot(), name);
    } catch (const std::exception& e) {
        ShowError(e.what());
    }
    FillBackupList();
}

void frmBackup::RestoreNamed(const std::string& name) {
    const work::Hold restore(work::Piece::Restore);
    // Without the Restore hold, work::Tell gets the restore's name and nothing runs.
    if (!restore) return work::Tell(wiring::GetMessage("1314", "The restore of") + " " + name);
    std::string cause;
    // The windows answer while it runs; a click on other work is told that the restore runs.
    auto yield = [] { ui::WorkYield(); };
    bool refused = false;
    // Trap gives false on an error it catches. A refused restore is caught inside and leaves ok
    // true, so refused is checked on its own.
    const bool ok = base::Trap("cmdRestor_Click", [&] {
        SetCursor(LoadCursor(nullptr, IDC_WAIT));
        try {
            // The question is asked under the arrow cursor and the wait cursor comes back
            // afterwards; only a reply of 1 replaces.
            auto ask = [](const std::string& question) {
                SetCursor(LoadCursor(nullptr, IDC_ARROW));
                const bool replace = frmMsgBox.msgbox(question, kTitle) == 1;
                SetCursor(LoadCursor(nullptr, IDC_WAIT));
                return replace;
            };
            results::RestoreBackup(BackupRoot(), name, ask, yield);
        } catch (const base::RuntimeError& e) {
            cause = e.description();
            // The user's Cancel, or a refusal the message says: told, and not an error to log.
            refused = results::RestoreRefused(e.number());
            // Any other error is rethrown to Trap, which makes ok false.
            if (!refused) throw;
        }
    });
    // The arrow comes back whether the restore succeeded or not.
    SetCursor(LoadCursor(nullptr, IDC_ARROW));
    if (!ok || refused) {
        // The entry that failed, and whether anything stayed changed (the restore's own words).
        frmMsgBox.msgboxOK(results::RestoreFailureText(cause), kTitle);
        return;
    }
    frmMsgBox.msgboxOK(wiring::GetMessage("1065", "The backup has been restored successfully."), kTitle);
    // The delete after a restore goes through DeleteNamed, so it still asks before deleting.
    if (gb_deleteBackupAfterRestore) DeleteNamed(name);
}

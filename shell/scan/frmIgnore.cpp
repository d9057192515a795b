/*
 * Shows the keep list read from its file as a checkable three-column list and removes records from
 * it, either the rows checked in the panel or the indices the main movie sends. records_ holds the
 * records in the order of rows_, and sorting keeps that order. sent_ is the copy last given to the
 * movie, so the movie's indices are read against it. Each removal goes through
 * results::RemoveFromKeepList and then reads the file again; the movie path also sends the list
 * again. Check All and Uncheck All come from the buttons or from a right-click menu.
 */
#include "shell/scan/frmIgnore.h"

#include <utility>

#include "base/Modal.h"
#include "base/RuntimeError.h"
#include "base/Text.h"
#include "base/Trap.h"
#include "core/Globals.h"
#include "core/Wiring.h"
#include "core/modMain.h"
#include "results/KeepList.h"
#include "shell/common/FormLanguage.h"
#include "shell/common/MainWindow.h"
#include "shell/options/frmMsgBox.h"
#include "shell/options/modMainWindows.h"

namespace {
std::string ListPath() { return modMain::FullPath_With_Filename(results::kIgnoreListFile); }
}  // namespace

frmIgnore::frmIgnore() : ui::Form("frmIgnore"), IgnoreListView(*this, "IgnoreListView", &FrameIgnoreList, &rows_) {
    SetCaption("Form1");
    SetBorderStyle(ui::BorderStyle::None);
    Move(0, 0, 9000, 6000);
    FrameIgnoreList.SetCaption("Keep List");
    FrameIgnoreList.Tag = "1000";
    FrameIgnoreList.Move(4, 4, 592, 340);
    IgnoreListView.Move(10, 20, 572, 310);
    IgnoreListView.SetCheckboxes(true);
    IgnoreListView.AddColumn("Type", 130, "1004");
    IgnoreListView.AddColumn("System", 130, "1005");
    IgnoreListView.AddColumn("Details", 300, "1006");
    FrameButton.SetBorder(false);
    FrameButton.Move(4, 348, 592, 44);
    CmdRemove.SetCaption("Remove Selection");
    CmdRemove.Tag = "1001";
    CmdRemove.Move(10, 8, 130, 28);
    cmdCheckAll.SetCaption("Check All");
    cmdCheckAll.Tag = "1002";
    cmdCheckAll.Move(150, 8, 100, 28);
    cmdUnCheckAll.SetCaption("Uncheck All");
    cmdUnCheckAll.Tag = "1003";
    cmdUnCheckAll.Move(260, 8, 100, 28);
    CmdRemove.OnClick = [this] { CmdRemove_Click(); };
    cmdCheckAll.OnClick = [this] { setAllChecked(true); };
    cmdUnCheckAll.OnClick = [this] { setAllChecked(false); };
    IgnoreListView.OnRightClick = [this](POINT screen) { mnuIgnoreList_Popup(screen); };
    IgnoreListView.OnColumnClick = [this](int column) { IgnoreListView_ColumnClick(column); };
}

// The records go with their rows, so Remove Selection takes out the records the user checked.
void frmIgnore::IgnoreListView_ColumnClick(int column) {
    // Each click flips the sort order between 0 and 1; the clicked column is 1-based and the sort
    // key 0-based.
    IgnoreListView.SetSortOrder(IgnoreListView.SortOrder() == 0 ? 1 : 0);
    IgnoreListView.SetSortKey(column - 1);
    // Each row is tagged with its record's position before the sort. Reading the tags afterwards
    // rebuilds records_ in row order: rows tagged 0,1,2 that sort to 2,0,1 give {old[2], old[0],
    // old[1]}.
    for (int i = 1; i <= rows_.Count(); ++i) rows_(i).Tag = std::to_string(i - 1);
    IgnoreListView.Sort();
    std::vector<results::IgnoreRecord> sorted;
    for (int i = 1; i <= rows_.Count(); ++i) sorted.push_back(records_[std::stoul(rows_(i).Tag)]);
    records_ = std::move(sorted);
}

void frmIgnore::Form_Load() {
    modMainWindows::SetFormSize(*this, true);
    formLanguage::applyLanguage(*this);
    // Read after the language is applied, so the right-click menu shows the same captions as the
    // buttons.
    mnuCheckAllCaption_ = cmdCheckAll.Caption();
    mnuUncheckAllCaption_ = cmdUnCheckAll.Caption();
    formLanguage::applyColumnLanguage(*this, IgnoreListView);
    IgnoreListView.SetGridLines(gb_useGridlines);
    FillIgnoreIgnoreListView();
}

// The home page takes the frame again.
void frmIgnore::Form_Unload(int&) {
    base::Trap("Form_Unload", [] { mainWindow::ShowHome(); });
}

void frmIgnore::ResetFormState() {
    rows_.Clear();
    records_.clear();  // the movie's list (sent_) stays on its page
    mnuCheckAllCaption_ = "&Check All";
    mnuUncheckAllCaption_ = "&Uncheck All";
}

void frmIgnore::mnuIgnoreList_Popup(POINT screen) {
    const long chosen = base::modal::Run({"mnuIgnoreList", "IgnoreList", "", 0, false}, [&]() -> long {
        HMENU menu = CreatePopupMenu();
        AppendMenuA(menu, MF_STRING, kMenuCheckAll, mnuCheckAllCaption_.c_str());
        AppendMenuA(menu, MF_STRING, kMenuUncheckAll, mnuUncheckAllCaption_.c_str());
        // TPM_RETURNCMD makes TrackPopupMenu return the chosen id, or 0 when the menu is
        // dismissed.
        const long cmd = TrackPopupMenu(menu, TPM_RETURNCMD | TPM_RIGHTBUTTON, screen.x, screen.y, 0, hWnd(), nullptr);
        DestroyMenu(menu);
        return cmd;
    });
    // A dismissed menu leaves the checks as they are.
    if (chosen == kMenuCheckAll || chosen == kMenuUncheckAll) setAllChecked(chosen == kMenuCheckAll);
}

void frmIgnore::FillIgnoreIgnoreListView() {
    rows_.Clear();
    records_.clear();
    // A failing read is caught by Trap and leaves records_ empty, which turns all three buttons
    // off.
    base::Trap("FillIgnoreIgnoreListView", [&] { records_ = results::ReadKeepList(ListPath()); });
    for (const results::IgnoreRecord& r : records_) {
        // The kind is shown upper-cased; the record itself keeps the kind as read.
        base::ListItem& row = rows_.Add(base::UCase(r.kind));
        row.SubItems(1) = r.spyName;
        row.SubItems(2) = r.item;
    }
    const bool any = !records_.empty();
    CmdRemove.SetEnabled(any);
    cmdCheckAll.SetEnabled(any);
    cmdUnCheckAll.SetEnabled(any);
    if (Loaded()) IgnoreListView.Refresh();
}

void frmIgnore::addIgnoreListToFlash() {
    // A copy, so that a later fill of records_ does not move the movie's indices.
    sent_ = records_;
    mainWindow::Movie().SetVariable("_root.NumberOfIgnoreList", std::to_string(records_.size()));
    mainWindow::Movie().SetVariable("_root.IgnoreListString", results::IgnoreListString(records_));
    mainWindow::Movie().SetVariable("_root.IgnoreListListener", "1");
}

// The checked records are taken out of the list as it is now: a record added since the panel was
// filled (a Keep in the results window) stays.
void frmIgnore::CmdRemove_Click() {
    base::Trap("CmdRemove_Click", [&] {
        std::vector<results::IgnoreRecord> removed;
        for (int i = 1; i <= rows_.Count(); ++i)
            if (rows_(i).Checked) removed.push_back(records_[i - 1]);
        // With nothing checked the file is not written, but the list is still read again.
        if (removed.empty()) {
            frmMsgBox.msgboxOK(wiring::GetMessage("1163", "Tick the items to take off the Keep List first."),
                               "Corvane");
            return;
        }
        results::RemoveFromKeepList(ListPath(), removed);
    });
    FillIgnoreIgnoreListView();
}

// The movie's rows count in the list as it was last sent to the movie, whatever the panel has
// read since.
void frmIgnore::removeIgnoreList(const std::string& arg) {
    std::vector<results::IgnoreRecord> removed;
    size_t start = 0;
    // The <= reads the part after a final comma too. Example: "0, 2,,x" gives "0", "2", "" and
    // "x"; the empty part and the non-digit part are skipped. "1,5" against three sent records
    // throws 35600.
    while (start <= arg.size()) {
        size_t end = arg.find(',', start);
        if (end == std::string::npos) end = arg.size();
        const std::string part = base::Trim(arg.substr(start, end - start));
        start = end + 1;
        if (part.empty() || part.find_first_not_of("0123456789") != std::string::npos) continue;
        if (part.size() > 9 || std::stoul(part) >= sent_.size())
            throw base::RuntimeError(35600);  // before anything is removed
        removed.push_back(sent_[std::stoul(part)]);
    }
    // Nothing valid was named: a message, and no write.
    if (removed.empty()) {
        frmMsgBox.msgboxOK(wiring::GetMessage("1162", "Choose an item of the Keep List first."), "Corvane");
        return;
    }
    base::Trap("CmdRemove_Click", [&] { results::RemoveFromKeepList(ListPath(), removed); });
    FillIgnoreIgnoreListView();
    addIgnoreListToFlash();
}

void frmIgnore::setAllChecked(bool on) {
    // Sets every row; the list is redrawn only when the form is loaded.
    for (int i = 1; i <= rows_.Count(); ++i) rows_(i).Checked = on;
    if (Loaded()) IgnoreListView.Refresh();
}

/*
 * Shows the unanswered guard alerts as a checked list and answers them. fillAlertList reads the
 * alert store into the list once per record, and lstAlerts_Click keeps the buttons and the
 * description box in step with the rows. Answer hands the checked rows to
 * monitors::AnswerCheckedRows, rebuilds the list from what is left and rewrites the store from the
 * list. The main movie's alerts page gets the same rows from fillAlertFlashList and answers
 * through authorizeAlert and deleteAlert, which first check rows by number; storeDamage_ carries
 * what the store could not read into the description box.
 */
#include "shell/guards/frmAlerts.h"

#include "base/Conversions.h"
#include "base/Text.h"
#include "base/TextFile.h"
#include "base/Trap.h"
#include "core/Globals.h"
#include "core/Settings.h"
#include "core/Shortcut.h"
#include "core/modLanguage.h"
#include "monitors/AlertAnswers.h"
#include "monitors/AlertStore.h"
#include "monitors/modMonitors.h"
#include "shell/common/FormLanguage.h"
#include "shell/common/MainWindow.h"
#include "shell/guards/frmSysGuards.h"
#include "shell/options/frmMsgBox.h"
#include "shell/options/modMainWindows.h"

namespace {

// The row's text is the guard and sub-items 1 to 3 are the item, value and location; ShowRows and
// fillAlertList write them in the same order.
monitors::GuardAlert AlertOf(const base::ListItem& row) {
    return {row.Text, row.SubItems(1), row.SubItems(2), row.SubItems(3)};
}

// A "|" inside a field would split the movie's row in two.
std::string PageField(const std::string& s) {
    std::string out = s;
    // "a|b" becomes "a!b", so each row keeps exactly four fields.
    for (char& c : out)
        if (c == '|') c = '!';
    return out;
}

}  // namespace

frmAlerts::frmAlerts() : ui::Form("frmAlerts") {
    SetCaption("Alerts");
    Move(0, 0, 9000, 6000);
    lstAlerts.SetCheckboxes(true);
    lstAlerts.Move(8, 8, 584, 250);
    lstAlerts.AddColumn("Alert Type", 150, "1004");
    lstAlerts.AddColumn("Alert Section", 130, "1005");
    lstAlerts.AddColumn("Alert Target", 170, "1006");
    lstAlerts.AddColumn("Alert Location", 250, "1007");
    txtAlertDescription.SetMultiLine(true);
    txtAlertDescription.SetLocked(true);
    txtAlertDescription.Move(8, 266, 584, 56);
    const struct {
        ui::CommandButton& b;
        const char* caption;
        const char* tag;
        int left;
    } buttons[] = {{cmdAuthorize, "Authorize", "1000", 8},
                   {cmdDelete, "Delete", "1001", 112},
                   {cmdCheckAll, "Check All", "1002", 384},
                   {cmdUnCheckAll, "Uncheck All", "1003", 488}};
    // All four buttons share one row at top 334, each 100 wide, with their lefts taken from the
    // table; each Tag is the key applyLanguage looks up for the caption.
    for (const auto& b : buttons) {
        b.b.SetCaption(b.caption);
        b.b.Tag = b.tag;
        b.b.Move(b.left, 334, 100, 28);
    }
    cmdAuthorize.OnClick = [this] { cmdAuthorize_Click(); };
    cmdDelete.OnClick = [this] { cmdDelete_Click(); };
    cmdCheckAll.OnClick = [this] { cmdCheckAll_Click(); };
    cmdUnCheckAll.OnClick = [this] { cmdUnCheckAll_Click(); };
    // Clicking a row and checking a row both refresh the buttons and the description.
    lstAlerts.OnItemClick = [this](int) { lstAlerts_Click(); };
    lstAlerts.OnItemCheck = [this](int) { lstAlerts_Click(); };
}

void frmAlerts::Form_Load() {
    formLanguage::applyLanguage(*this);
    formLanguage::applyColumnLanguage(*this, lstAlerts);
    // Filled before lstAlerts_Click so that the buttons are enabled for the rows just read.
    fillAlertList();
    lstAlerts_Click();
    mainWindow::Movie().SetVariable("_root.my_but", "8");
    mainWindow::Movie().SetVariable("_root.scanNow", "0");
    lstAlerts.SetGridLines(gb_useGridlines);
}

void frmAlerts::runMe() { modMainWindows::SetFormSize(*this, true); }

void frmAlerts::fillAlertList() {
    // Cleared first so that an earlier reading's complaint does not outlive a clean one.
    storeDamage_.clear();
    try {
        // Lines that are no record are not listed; the records after them are, and every rewrite keeps
        // those lines as they are. The user is told which.
        std::string unread;
        for (const auto& a : monitors::ReadAlertStore(&unread)) {
            // The list is not cleared, so a record already on it, or repeated in the store, is
            // listed once.
            if (isAlertInList(a.guard, a.item, a.value, a.location)) continue;
            auto& row = lstAlerts.ListItems.Add(a.guard);
            row.SubItems(1) = a.item;
            row.SubItems(2) = a.value;
            row.SubItems(3) = a.location;
        }
        if (!unread.empty())
            storeDamage_ = modLanguage::getMessage(
                               "1431", "Lines of the alert store could not be read; they are kept as they are:") +
                           " " + unread;
    } catch (const base::RuntimeError& e) {
        // A read error is reported and also told to the user in the description box; any other
        // exception is only reported, and the box is then emptied.
        base::ReportTrapped(e.number(), e.description(), "fillAlertList");
        storeDamage_ = modLanguage::getMessage("1432", "The alert store could not be read; no answer changes it:") +
                       " " + e.description();
    } catch (...) {
        base::ReportCurrentException("fillAlertList");
    }
    txtAlertDescription.SetText(storeDamage_);
}

bool frmAlerts::isAlertInList(const std::string& g, const std::string& i, const std::string& v,
                              const std::string& l) const {
    const auto& rows = lstAlerts.ListItems;
    // Rows are numbered from 1, and a row matches only when all four fields are equal.
    for (int n = 1; n <= rows.Count(); ++n) {
        const auto& r = static_cast<const base::ListItems&>(rows)(n);
        if (r.Text == g && r.SubItems(1) == i && r.SubItems(2) == v && r.SubItems(3) == l) return true;
    }
    return false;
}

bool frmAlerts::isAnyAlertChecked() const {
    const auto& rows = static_cast<const base::ListItems&>(lstAlerts.ListItems);
    for (int n = 1; n <= rows.Count(); ++n)
        if (rows(n).Checked) return true;
    return false;
}

void frmAlerts::lstAlerts_Click() {
    const bool any = lstAlerts.ListItems.Count() > 0;
    // All four are first enabled when there are rows; Delete and Authorize are then narrowed to a
    // checked row. With three rows and none checked, only Check All and Uncheck All stay on.
    for (ui::CommandButton* b : {&cmdCheckAll, &cmdUnCheckAll, &cmdDelete, &cmdAuthorize}) b->SetEnabled(any);
    const bool checked = isAnyAlertChecked();
    cmdDelete.SetEnabled(checked);
    cmdAuthorize.SetEnabled(checked);
    if (Loaded()) modMain::RefreshFormControls(hWnd());
    try {
        const int selected = lstAlerts.SelectedIndex();
        // Index 0 means no row is selected, so the box shows the store's complaint, which is empty
        // when there was none.
        if (selected == 0) return txtAlertDescription.SetText(storeDamage_);
        const std::string guard = static_cast<const base::ListItems&>(lstAlerts.ListItems)(selected).Text;
        const std::string startup =
            "A new program will start when windows start up, if you want this program to be added to windows "
            "startup click authorize, otherwise delete it";
        // Both startup guards share one English default under different keys; a guard not named
        // here leaves the box as it was.
        if (guard == monitors::kStartupRegistryGuard)
            txtAlertDescription.SetText(modLanguage::getMessage("1032", startup));
        else if (guard == monitors::kStartupFileGuard)
            txtAlertDescription.SetText(modLanguage::getMessage("1033", startup));
        else if (guard == monitors::kFavoritesGuard)
            txtAlertDescription.SetText(modLanguage::getMessage(
                "1034",
                "A new Item added to your favorites list,if you want to keep this entry added click authorize, "
                "otherwise delete it"));
        else if (guard == monitors::kHijackGuard)
            txtAlertDescription.SetText(modLanguage::getMessage(
                "1035",
                "A program changes your IE settings,if you want to keep this changes click authorize, "
                "otherwise click delete to restore your old settings"));
    } catch (...) {
        base::ReportCurrentException("lstAlerts_Click");
    }
}

void frmAlerts::cmdCheckAll_Click() {
    for (int n = 1; n <= lstAlerts.ListItems.Count(); ++n) lstAlerts.ListItems(n).Checked = true;
}

void frmAlerts::cmdUnCheckAll_Click() {
    for (int n = 1; n <= lstAlerts.ListItems.Count(); ++n) lstAlerts.ListItems(n).Checked = false;
}

namespace {
// A program the guard saw replaced: its Delete puts the former bytes back, it deletes nothing.
bool Replaced(const std::string& item) {
    bool changed = false;
    modMonitors::formerStartupContent(item, &changed);
    return changed;
}
}  // namespace

void frmAlerts::Answer(bool authorize) {
    std::vector<monitors::AlertRow> rows;
    std::vector<std::string> programs;  // program files of the Startup folder a Delete would delete
    for (int n = 1; n <= lstAlerts.ListItems.Count(); ++n) {
        const auto& r = static_cast<const base::ListItems&>(lstAlerts.ListItems)(n);
        rows.push_back({AlertOf(r), r.Checked});
        // Only for Delete: checked Startup-folder rows whose item is not a shortcut name, whose
        // file exists and whose content the guard did not see replaced.
        if (!authorize && r.Checked && r.Text == monitors::kStartupFileGuard &&
            !core::IsShortcutFileName(r.SubItems(1)) && base::FileExists(r.SubItems(3)) && !Replaced(r.SubItems(1)))
            programs.push_back(r.SubItems(3));
    }
    // The user's own program, not a shortcut to it: asked first; Cancel deletes nothing.
    if (!programs.empty() && !guardQuestions::DeleteProgramFiles(programs)) return;
    // The handled rows leave the list, then the store is rewritten from it.
    std::vector<std::string> failures;
    std::string notSaved;
    monitors::AnswerCheckedRows(
        rows, authorize ? monitors::Answer::Authorize : monitors::Answer::Undo,
        [&](const std::vector<monitors::GuardAlert>& handled) {
            // ShowRows comes first because saveAlertList writes the store from the list, not from
            // `rows`.
            ShowRows(rows);
            try {
                saveAlertList(handled);
            } catch (const base::RuntimeError& e) {
                // The reason is kept for the message below before the error is passed on to
                // AnswerCheckedRows.
                notSaved = e.description();
                throw;
            }
        },
        &failures);
    ShowRows(rows);  // as they are, whether or not the store was written
    // Refreshes the buttons and the description for the rebuilt list.
    lstAlerts_Click();
    // A row left on the list is told, with why: the page alone would only keep showing it.
    std::string text;
    // Two failures A and B give the heading followed by "\r\nA\r\nB", one per line.
    for (const auto& f : failures) text += "\r\n" + f;
    if (!text.empty()) text = modLanguage::getMessage("1246", "These alerts could not be answered:") + text;
    // Answered, but the store still holds them: they are listed again at the next opening.
    if (!notSaved.empty())
        text +=
            (text.empty() ? "" : "\r\n\r\n") +
            modLanguage::getMessage("1433", "The alert store could not be rewritten; the answered alerts stay in it:") +
            " " + notSaved;
    if (!text.empty()) frmMsgBox.msgboxOK(text, "Corvane");
}

void frmAlerts::ShowRows(const std::vector<monitors::AlertRow>& rows) {
    // The list is cleared and refilled, and each row keeps its check mark from `rows`.
    lstAlerts.ListItems.Clear();
    for (const auto& r : rows) {
        auto& row = lstAlerts.ListItems.Add(r.alert.guard);
        row.SubItems(1) = r.alert.item;
        row.SubItems(2) = r.alert.value;
        row.SubItems(3) = r.alert.location;
        row.Checked = r.checked;
    }
}

void frmAlerts::cmdAuthorize_Click() { Answer(true); }
void frmAlerts::cmdDelete_Click() { Answer(false); }

void frmAlerts::saveAlertList(const std::vector<monitors::GuardAlert>& handled) {
    std::vector<monitors::GuardAlert> rows;
    // The rows still listed, in list order, are the ones the store keeps; `handled` is passed
    // alongside for SaveAlertStore to drop.
    for (int n = 1; n <= lstAlerts.ListItems.Count(); ++n)
        rows.push_back(AlertOf(static_cast<const base::ListItems&>(lstAlerts.ListItems)(n)));
    monitors::SaveAlertStore(rows, handled);
}

void frmAlerts::fillAlertFlashList() {
    const auto& rows = static_cast<const base::ListItems&>(lstAlerts.ListItems);
    // Each row is four fields, each ended by a bar, so one row g, i, v, l gives "g|i|v|l|"; the
    // count tells the movie how many rows to read.
    mainWindow::Movie().SetVariable("_root.NumberOfAlerts", std::to_string(rows.Count()));
    std::string text;
    for (int n = 1; n <= rows.Count(); ++n) {
        const auto& r = rows(n);
        text += PageField(r.Text) + "|" + PageField(r.SubItems(1)) + "|" + PageField(r.SubItems(2)) + "|" +
                PageField(r.SubItems(3)) + "|";
    }
    mainWindow::Movie().SetVariable("_root.MyAlertString", text);
    // The alerts list's variables do not share one stem: the movie's list "Alert" reads the same rows
    // under its own names, after every answer as at the page's opening.
    mainWindow::Movie().SetVariable("_root.NumberOfAlert", std::to_string(rows.Count()));
    mainWindow::Movie().SetVariable("_root.AlertString", text);
    mainWindow::Movie().SetVariable("_root.AlertListener", "1");
}

void frmAlerts::MarkRows(const std::string& text) {
    // Loaded so that a page answer sent before the panel opened still has rows to mark.
    if (!Loaded()) Load();
    // Every check is cleared first, so only the numbers in `text` are answered.
    cmdUnCheckAll_Click();
    size_t from = 0;
    for (;;) {
        const size_t comma = text.find(',', from);
        const std::string part =
            base::Trim(text.substr(from, comma == std::string::npos ? std::string::npos : comma - from));
        // Row numbers that name no row are passed over, like parts that are no numbers.
        if (!part.empty() && part.find_first_not_of("0123456789") == std::string::npos && part.size() < 6) {
            // The page counts from 0, the list from 1.
            const int row = std::stoi(part) + 1;
            if (row <= lstAlerts.ListItems.Count()) lstAlerts.ListItems(row).Checked = true;
        }
        if (comma == std::string::npos) break;
        from = comma + 1;
    }
}

void frmAlerts::authorizeAlert(const std::string& text) {
    MarkRows(text);
    cmdAuthorize_Click();
    // The movie is sent the rows left after the answer.
    fillAlertFlashList();
}

void frmAlerts::deleteAlert(const std::string& text) {
    MarkRows(text);
    cmdDelete_Click();
    fillAlertFlashList();
}

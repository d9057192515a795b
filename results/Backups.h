#pragma once
// Backups of checked findings and the list of backups under the backup root: back up, list,
// age out, restore and delete. Each backup is the folder "<root>\<name>" holding one archive
// (components/backup).
//
// A backup name is one folder name: besides "/", ":" and blanks, every character a folder name
// cannot hold (and "\") becomes "-", and a name made only of dots is refused. An existing folder
// is never reused: the name gets "-", then "-2", "-3" ... until one is free.
#include <windows.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "components/backup/Archive.h"
#include "results/FindingList.h"

namespace results {

inline constexpr const char* kBackupPassPhrase = "qwvlmtrhzkbnoxpcaeyu48207gtkwzrvblxe";

// What the backup needs from the user; the results window and the backup-name dialog implement it.
class BackupView {
public:
    virtual ~BackupView() = default;
    // The name typed and confirmed; none when the user called the backup off.
    virtual std::optional<std::string> AskBackupName() = 0;
    virtual void PumpMessages() {}
    virtual void SetHourglass(bool /*on*/) {}
    virtual void ShowMessage(const std::string& /*text*/) {}
};

// The name rules: the typed text, or the date and time ("<short date>_<long time>") when it is
// empty; then the replacements. Empty when nothing usable is left.
std::string BackupNameFrom(const std::string& typed, const SYSTEMTIME& now);
// The first of name, name-, name-2, name-3 ... that names no entry under the root; empty when
// a hundred tries found none.
std::string FreeBackupName(const std::string& root, const std::string& name);
// What to back up for the checked rows: files, folders and cookies by path, every registry row's
// whole key (its tool tip), the hosts file once for any hosts row; processes add nothing.
backup::Selection SelectionOfChecked(const FindingList& list, const std::string& hostsFile);

// BackupSelectedSpy: asks the name, makes the folder, writes the archive, and tells the user
// whether the backup was made. Returns the folder written, or none (called off or failed; a
// failure is logged under BackupSelectedSpy and leaves no folder behind).
std::optional<std::string> BackupSelectedSpy(const FindingList& list, BackupView& view, const std::string& root,
                                             const std::string& hostsFile);

// What a failed backup and a failed restore say on the screen: the cause names the item that
// failed, and it and the first words tell what state the machine is in.
std::string BackupFailureText(const std::string& cause);
std::string RestoreFailureText(const std::string& cause);

struct BackupRow {
    std::string dateText;  // the folder's last change, as the general date text
    std::string name;
};

// FillBackupList: the backup folders directly under the root, oldest listing order as the file
// system gives it. With ageOut, folders whose date is `days` or more days before `today` are
// deleted with everything in them and not listed. Plain files in the root are neither listed
// nor deleted: a file there is no backup (it cannot be restored, and its age-out as a folder
// would fail and cut the listing short). Throws base::RuntimeError when an aged backup cannot be
// deleted (rows so far in `rows`).
void FillBackupList(const std::string& root, bool ageOut, int days, const SYSTEMTIME& today,
                    std::vector<BackupRow>& rows);
// "_root.BackupString": date text and name of each row, each followed by "|".
std::string BackupListString(const std::vector<BackupRow>& rows);

// Deletes the backup's folder with everything in it. Throws base::RuntimeError (a name that is
// not one folder name under the root is refused, nothing deleted).
void DeleteBackup(const std::string& root, const std::string& name);

// Beside the archive in a backup's folder: the text a removal of each checked data row writes
// into its value (results-file records: full key path, value name, text, each a field of its own).
// A restore reads it once; a file that is not whole in that form counts as none, so it asks.
inline constexpr const char* kValuesLeftFile = "values-left.lst";

// Beside the archive: the values the checked value and data rows name (results-file records: full
// key path, value name). A restore puts back those alone and leaves the other values of their keys as
// they are then; a key row's key goes back whole. A file that is not whole in that form counts as
// none (an earlier build's backup): every key goes back whole, and each value deleted since from a
// key that is there is asked about.
inline constexpr const char* kValuesFoundFile = "values-found.lst";

// The question before a restore replaces a file that is not the one the backup took; `lost`, the
// lines of a hosts file that the replacement would take away.
std::string ReplaceFileQuestion(const std::string& file, const std::vector<std::string>& lost = {});
// The question before a restore replaces a value written or changed since ("<key>\<value>").
std::string ReplaceValueQuestion(const std::string& value);
// The question before a restore puts back a value deleted since from a key that stayed.
std::string DeletedValueQuestion(const std::string& value);

// The lines of the hosts file `now` that replacing it by `backedUp` would lose: a line with an
// address and names that no line of `backedUp` holds with that address (the removal of a bad host
// name drops it from its line and writes the line anew), or any other line `backedUp` lacks
// (blanks around it aside). None: the file holds nothing but what the backup took, less what the
// program's removal took out.
std::vector<std::string> HostsLinesLost(const std::string& now, const std::string& backedUp);

// Restores the named backup. A file or value that is not as the backup took it is replaced only
// when `ask` says yes to the question naming it (unset: replaced); the hosts file as the removal
// left it is no question. `yield` is called between its steps. Throws base::RuntimeError
// (backup::errRestoreCancelled when the user said no: nothing changed).
void RestoreBackup(const std::string& root, const std::string& name,
                   const std::function<bool(const std::string& question)>& ask = {},
                   const std::function<void()>& yield = {});
// True for the error number of a restore the user called off, or one refused for a link the
// backup did not record: the user's answer and a refusal the message names, no fault.
bool RestoreRefused(long number);
// A backup refused for an item's place (one a restore could not put back), which its message
// tells: not an error to log.
bool BackupRefused(long number);

// True for a name that is one plain folder name (no separators, not "." or "..").
bool IsPlainFolderName(const std::string& name);

}  // namespace results

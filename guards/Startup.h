#pragma once
// Startup items: the record of one program that Windows starts at log-on, the places it can
// live in, taking an item out of its place and putting it back exactly as it was, the list
// read from every place, and the record files (the disabled-items file and user profiles).
#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include "core/IniFiles.h"
#include "guards/Records.h"

namespace guards {

// Six display fields in file order, plus what it takes to put the item back exactly
// (value type and data, a Startup-folder file's bytes, attributes and real name, the win.ini
// programs). A Startup-folder shortcut is named without ".lnk" and shows its target; any other
// file there (a program, a script) is named in full and shows its own path.
struct StartupProfile {
    std::string name, state, location, user, when, command;
    Details undo;
};

enum class StartupPlace {
    UserRun,
    MachineRun,
    MachineRunOnce,
    MachineRunOnceEx,
    MachineRunServices,
    StartupUser,
    StartupCommon,
    WinIniLoad,
    WinIniRun,
    // The machine's Run keys of the 32-bit view of 64-bit Windows.
    MachineRun32,
    MachineRunOnce32,
    MachineRunOnceEx32,
    MachineRunServices32,
    Unknown
};

// The place a location text names: the current language's names, the English defaults and
// the machine-wide texts composed from message 1031 all count, so a profile written under
// another language pack still finds its place.
StartupPlace PlaceOf(const std::string& location);
// Same place and same item: the identity Apply, Reset and profiles pair rows and records by.
std::string StartupIdentity(const StartupProfile& item);

namespace StartupTexts {
std::string Enabled();   // message 1017
std::string Disabled();  // message 1016
std::string Remove();    // message 1066
}  // namespace StartupTexts

struct PlaceResult {
    bool ok = true;
    std::string error;      // why the item was left as it was
    bool declined = false;  // the user's answer kept it: no failure to tell
};

// The user's answers the list asks for before it replaces or destroys something of the user's.
struct StartupQuestions {
    // Before an item is written over what its place holds now (another file under its name, a
    // value changed since it was taken out): the place, what is there and what would replace it.
    // False, or no question given, keeps what is there.
    std::function<bool(const StartupProfile& item, const std::string& place, const std::string& now,
                       const std::string& replacement)>
        replace;
    // Before a Startup-folder file that is no shortcut (a program, a script) is deleted for good:
    // the file. False keeps it; no question given deletes it.
    std::function<bool(const StartupProfile& item, const std::string& path)> deleteFile;
};

// Writes the record of an item about to be taken out; the item leaves its place only once this
// succeeded. Its failure is the reason given.
using KeepRecord = std::function<PlaceResult(const StartupProfile& item)>;

// Takes the item out of its place, keeping it first: a Run value's type and data go into the
// record's undo details, a Startup-folder file is moved (same volume, name, bytes and attributes) to
// a folder of the program's own that Windows does not start (StartupKeepFolder), win.ini's position.
// `keep`, when given, writes the record before anything leaves the place; its failure leaves the
// place as it was. An item already gone is fine. Refused (nothing touched): an unknown location, a
// Startup folder that cannot be found, a name that is no file name of the folder, or the folder's
// own desktop.ini. A file that cannot be moved (in use) stays as it was, attributes included.
PlaceResult DisableStartupItem(StartupProfile& record, const KeepRecord& keep = {});
// Takes the item out for good: a Startup-folder file is deleted, not kept.
PlaceResult RemoveStartupItem(const StartupProfile& record);
// A disabled item taken out for good: its kept file (if any) is deleted.
PlaceResult DiscardKeptItem(const StartupProfile& record);
// Puts the item into its place: from its kept file or the undo details when the record has them
// (the exact original; records of earlier builds hold a file's bytes), else from the command (a
// shortcut only: a Startup-folder file of another kind without its bytes is refused). An item
// already in place is left as it is; a place that holds something else is replaced only when
// `questions.replace` says so, in one step (what is there stays whole until the item is in).
PlaceResult EnableStartupItem(const StartupProfile& record, const StartupQuestions& questions = {});
// The folder a Startup folder's disabled files are kept in ("" when it cannot be found).
std::string StartupKeepFolder(int csidl);
// A Startup-folder item that is a file of its own (a program, a script), not a shortcut.
bool IsStartupProgramFile(const StartupProfile& item);
// The item's file in its Startup folder ("" for other places).
std::string StartupItemPath(const StartupProfile& item);

// Record files: written in one step (the old file stays whole until the new one is complete).
// An empty path writes nothing.
void SaveStartupProfile(const std::vector<StartupProfile>& records, const std::string& path);
// Reads to the end of the file; *truncated when the last record is cut short. A state is shown in
// the current language pack's word whatever pack's word the file holds (SaveStartupProfile stores
// the English one).
std::vector<StartupProfile> LoadStartupProfile(const std::string& path, bool* truncated = nullptr);
// The record of disabled items read whole, or `damage` says what could not be read (the items
// before it are returned).
std::vector<StartupProfile> ReadDisabledRecord(const std::string& path, std::string& damage);
std::string StartupDisabledFile();  // <Windows folder>\StartupProf.lst

// Every item of every place, in the fixed order (user Run; machine Run, RunOnce, RunOnceEx,
// RunServices; win.ini Load, Run; both Startup folders), each marked Enabled. `between` runs
// between two items read (the caller's windows answer there).
std::vector<StartupProfile> ReadStartupPlaces(const std::function<void()>& between = {});

// The list with its marks and the records Apply compares against (by identity).
class StartupList {
public:
    struct Row {
        StartupProfile item;
        unsigned long id = 0;
    };
    struct ApplyReport {
        std::vector<std::string> failures;  // "<name>: <why>" per item left as it was (not one the user kept)
    };

    // Every place, then the disabled-items file, then the kept files no record names; the saved
    // records become the rows. The rows change once all is read: what `between` lets happen
    // meanwhile meets the list as it was. A record that cannot be read whole is told
    // (RecordDamage) and no Apply runs until a Load reads it whole.
    void Load(const std::function<void()>& between = {});
    const std::string& RecordDamage() const { return recordDamage_; }
    const std::vector<Row>& Rows() const { return rows_; }
    size_t SavedCount() const { return saved_.size(); }

    void Toggle(size_t row);      // Enabled <-> Disabled; Remove -> Enabled
    void MarkRemove(size_t row);  // Remove (the toggle is the way back)
    void Add(StartupProfile item);

    // Carries out every mark that differs from its record; a failing item keeps its record's
    // state (its row shows it again) and the rest go on. The disabled-items file is written with
    // an item before the item leaves its place (an item whose record cannot be written stays where
    // it is, and the failure says why), and rewritten at the end, whatever failed; it holds the
    // Disabled rows and every disabled item the list no longer shows. A failed rewrite is a failure.
    ApplyReport Apply(const StartupQuestions& questions = {});
    // The rows as the records stand (unapplied marks, added rows and loaded profiles dropped).
    void Reset();
    void SaveProfile(const std::string& path) const;
    // Replaces the rows with the profile's; rows that match a record take its identity. A file
    // cut inside a record gives the rows read (the last one as far as it goes) and *truncated.
    void LoadProfile(const std::string& path, bool* truncated = nullptr);

private:
    struct Saved {
        unsigned long id;
        StartupProfile item;
    };
    Saved* FindSaved(unsigned long id);
    void SaveDisabledItems() const;  // throws base::RuntimeError
    PlaceResult TrySaveDisabledItems() const;
    unsigned long next_ = 1;
    std::vector<Row> rows_;
    std::vector<Saved> saved_;
    std::string recordDamage_;  // what could not be read of the disabled-items file, told
};

}  // namespace guards

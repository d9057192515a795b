#pragma once
// Browser helper objects: the list read from the Browser Helper Objects key and the class
// registrations, the details of a module, taking a helper object out (disable, remove) and
// putting it back with every key and value it had, the disabled-objects file and the named
// configurations of BHO_Config.ini.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/RuntimeError.h"
#include "guards/Records.h"
#include "guards/Startup.h"

namespace guards {

struct BHOProfile {
    std::string name, state, description, version, path, clsid;
    Details undo;  // "bho": the helper object's key as it was; "class": its class key (removed ones)
};

inline const char kBhoKey[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Browser Helper Objects";

namespace BhoTexts {
std::string Enabled();   // 1017
std::string Error();     // 1068
std::string Disabled();  // 1016
std::string Remove();    // 1066
std::string Unknown();   // 1075
}  // namespace BhoTexts

// "{xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx}": the only CLSID text the manager acts on.
bool IsBracedGuid(const std::string& text);
// An object of the 32-bit view of 64-bit Windows is listed by its CLSID behind this prefix, so that
// it is told from a native object of the same CLSID and every action reaches its own view's keys.
inline const char kBhoView32[] = "Wow6432Node\\";
// A braced GUID, or on 64-bit Windows one behind kBhoView32: the CLSID texts the manager acts on.
bool IsBhoClsid(const std::string& text);
// The module's fixed file version "a.b.c.d"; empty without a version resource.
std::string FileVersionText(const std::string& path);

// One row per subkey of the helper-object key, in registry order, Enabled or ERROR. Without
// versions the sound rows' version and description stay empty (FillBhoVersions fills them).
std::vector<BHOProfile> SetBHOIntoList(bool withVersions = true);
// Version and description of every Enabled row that has neither, from its module.
void FillBhoVersions(std::vector<BHOProfile>& rows);

// The details message of a row: the module's version texts, or the "does not exist" advice.
struct BhoDetails {
    std::string text;
    bool moduleMissing = false;
};
BhoDetails BhoDetailsText(const BHOProfile& row);

// Registry operations; each refuses a CLSID that is not a braced GUID and touches nothing then.
// The BHO key goes; its copy goes into row.undo, and `keep` (when given) stores the row before the
// key is deleted: a keep that raises leaves the key where it is and the row fails.
PlaceResult DisableBho(BHOProfile& row, const std::function<void(const BHOProfile&)>& keep = {});
PlaceResult EnableBho(const BHOProfile& row);
// The BHO key and the class key go; both are kept in the removed-objects file first.
PlaceResult RemoveBho(BHOProfile& row);
// A key a removed helper object would be put back into that holds something else now (written
// since the removal): what is there and what would replace it.
struct BhoOverwrite {
    std::string name;       // the helper object's name (its CLSID when it had none)
    std::string place;      // the key, "HKEY_CLASSES_ROOT\CLSID\{...}"
    std::string now, kept;  // the key's module (or name) there now, and the one kept
};
// Answers whether the kept keys may replace what is there; false keeps what is there.
using AskOverwrite = std::function<bool(const BhoOverwrite&)>;
// Puts a removed helper object back (both keys) and drops it from the removed-objects file. A key
// that holds something else now is replaced only when `ask` says so (never without one); each key
// is written whole or not at all, and a failure leaves both as they were.
PlaceResult RestoreRemovedBho(const std::string& clsid, const AskOverwrite& ask = {});
// The removed-objects file read whole; base::RuntimeError says what could not be read of it.
std::vector<BHOProfile> RemovedBhos();

std::string BhoDisabledFile();  // <Windows folder>\BHOProf.lst
std::string BhoRemovedFile();   // <Windows folder>\BHORemoved.lst
// Six lines a record: name, state, description, version, path, CLSID; written in one step (no
// records: the file goes, or is emptied where it cannot go). Throws base::RuntimeError.
void SaveBHOListToFile(const std::vector<BHOProfile>& records, const std::string& path);
std::vector<BHOProfile> LoadBHOListFile(const std::string& path, bool* truncated = nullptr);

class BhoList {
public:
    struct ApplyReport {
        std::vector<std::string> failures;
        bool notice = false;  // the "next time you start" message is due
    };
    // The registry, then the disabled-objects file; the snapshot is taken. A record of an object
    // the registry lists (left by a write that failed) is not listed: the registry holds it. With
    // deferVersions the modules' version resources are read later, by FillVersions. A file that
    // cannot be read whole lists none of its records and is told (RecordDamage): no Apply runs
    // until a Load reads it whole.
    void Load(bool deferVersions = false);
    const std::string& RecordDamage() const { return recordDamage_; }
    void FillVersions();  // rows and snapshot alike; once
    const std::vector<BHOProfile>& Rows() const { return rows_; }
    void Toggle(size_t row);
    void MarkRemove(size_t row);
    // Rows of a loaded configuration; Apply compares them with the snapshot by CLSID.
    void ReplaceRows(std::vector<BHOProfile> rows);
    // Carries out only the marks that differ from the snapshot; a failing row gets its
    // snapshot state back. A helper object is disabled only once BHOProf.lst holds its copy (a
    // file that cannot be written fails the row, its key left in place), and stays enabled only
    // once BHOProf.lst no longer holds it (else its key goes again and the row fails); the file
    // is rewritten from the rows at the end, whatever failed, and a failure to do so is reported.
    ApplyReport Apply();
    // Puts back every helper object kept in the removed-objects file; each one put back joins
    // the list and the snapshot as Enabled (or ERROR when its module is gone). `ask` as for
    // RestoreRemovedBho.
    ApplyReport RestoreRemoved(const AskOverwrite& ask = {});

private:
    BHOProfile* Snapshot(const std::string& clsid);
    void SaveDisabledItems() const;  // throws base::RuntimeError
    void SaveDisabled();             // SaveDisabledItems, a failure logged (and rethrown)
    PlaceResult EnableDisabled(BHOProfile& row);
    static std::string RecordFailure(const base::RuntimeError& e);
    std::vector<BHOProfile> rows_;
    std::vector<BHOProfile> snapshot_;
    bool versionsPending_ = false;
    std::string recordDamage_;  // what could not be read of BHOProf.lst, told
};

// ---- configurations (BHO_Config.ini in the program folder) ----
std::string BhoConfigFile();
std::vector<std::string> BhoConfigurationNames();
bool BhoConfigurationExists(const std::string& name);  // exact, case-sensitive
enum class ConfigSave { Saved, EmptyName, NameExists };
ConfigSave SaveBhoConfiguration(const std::string& name, const std::vector<BHOProfile>& rows);
// The rows saved under the name; nothing when the file cannot be read or the name is unknown.
std::optional<std::vector<BHOProfile>> LoadBhoConfiguration(const std::string& name);

}  // namespace guards

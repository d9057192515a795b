#pragma once
// What the four guards share: listings of folders and keys, the snapshot INI document, and the
// small steps every check takes (yield, record an alert, raise the pop-up).
#include <windows.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "monitors/AlertStore.h"
#include "monitors/GuardHost.h"

namespace monitors::support {

// File names matching <folder>\*.<extension> at the folder's top level, hidden and system ones
// too; no folders. An empty list for a missing folder.
std::vector<std::string> ListShortcuts(const std::string& folder, const std::string& extension);
// The key's value names (the unnamed default value as ""), in the system's order. Throws
// base::RuntimeError when the key cannot be opened or read. `pump`: the host's messages are pumped
// now and then; a snapshot update must not pump, or a check could look before it is written.
std::vector<std::string> ValueNames(HKEY root, const std::string& keyPath, bool pump = true);
// The key's direct subkey names; an empty list when the key is missing.
std::vector<std::string> SubKeyNames(HKEY root, const std::string& keyPath);

// Data as the startup snapshot keeps it: without double quotes, line breaks as blanks.
std::string SnapshotText(const std::string& data);

// An INI file read and written whole, keys in their order, values exactly as they stand after "="
// (no blanks trimmed, no quotes removed, no length limit).
class IniDocument {
public:
    static IniDocument Load(const std::string& path);  // throws when the file is missing
    bool Has(const std::string& section, const std::string& key) const;
    std::string Get(const std::string& section, const std::string& key) const;
    void Set(const std::string& section, const std::string& key, const std::string& value);
    std::string Text() const;

private:
    struct Section {
        std::string name;
        std::vector<std::pair<std::string, std::string>> keys;
        std::map<std::string, size_t> index;  // upper-cased key -> position
    };
    Section* Find(const std::string& name);
    const Section* Find(const std::string& name) const;
    std::vector<Section> sections_;
};

// A snapshot's whole text, written beside it and moved into its place in one step: a reader finds the
// old text or the new one, never an empty or half-written file. Not flushed to the disk: a snapshot
// lives only while the program runs. Throws base::RuntimeError.
void WriteSnapshot(const std::string& path, const std::string& text);

// The text of a snapshot of quoted records without those `drop` picks (a line that is no record
// stays); "" for a missing file. *dropped is set when one was left out.
std::string RecordsWithout(const std::string& snapshotPath,
                           const std::function<bool(const std::vector<std::string>& fields)>& drop,
                           bool* dropped = nullptr);
// A shortcut snapshot of (name, target) records after the program's own change of one shortcut: the
// records of that name give way to the shortcut as it now is (none when it is gone).
// `contentOf` (when given) gives a record's third field, what the file holds ("" for none).
void FollowShortcut(const std::string& snapshotPath, const std::string& folder, const std::string& name,
                    const std::function<std::string(const std::string& path)>& targetOf,
                    const std::function<std::string(const std::string& path)>& contentOf = {});
// A shortcut snapshot without the records of shortcuts no longer in the folder: one that went and
// comes back is a change of its own. Rewritten only when a record went.
void ForgetGoneShortcuts(const std::string& snapshotPath, const std::string& folder, const std::string& extension);
// The same against the names the folder holds now.
void ForgetGoneShortcuts(const std::string& snapshotPath, const std::vector<std::string>& present);
// True when `path` names `key` or a key below it (letter case ignored); `rest` gets what follows.
bool KeyWithin(const std::string& path, const std::string& key, std::string* rest = nullptr);

// Halvex stays loaded while any guard watches; the last guard to stop lets it go.
void ReleaseMonitorsWhenIdle();
// Without its snapshot a check would call everything new: takes a fresh one with write() and
// raises "File not found: <fileName> (<what> taken in afresh)", so the check says so once and stops.
void RetakeMissingSnapshot(const std::string& path, const std::string& fileName, const std::string& what,
                           const std::function<void()>& write);

void PumpMessages();               // the host's DoEvents, if there is a host
HWND NotifyWindow(NotifyBox box);  // the host's window, or none
// Appends the alert (once while it is unanswered) and raises its pop-up.
void Report(const GuardAlert& alert, const std::string& popupText);
// Drops the unanswered alerts of `guard` whose shortcut (at `placeOf(item)`) is gone or points
// elsewhere now (`targetOf`, the shortcut reader when none is given): the shortcut coming back is
// a change of its own, with its own alert.
void DropGoneShortcuts(const char* guard, const std::function<std::string(const std::string& item)>& placeOf,
                       const std::function<std::string(const std::string& path)>& targetOf = {});

}  // namespace monitors::support

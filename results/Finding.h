#pragma once
// A finding of a scan: its kind, the definition's spy name, the item found, and what removal
// needs to know about it.
#include <optional>
#include <string>

namespace results {

enum class FindingKind { File, Folder, Cookie, Process, RegKey, RegValue, RegData, HostsEntry };

// The text that names a kind and heads its results row ("Malware File", ...).
const std::string& KindText(FindingKind kind);
// The kind a row's text names, exactly as written; none for any other text.
std::optional<FindingKind> KindFromText(const std::string& text);

// True for the kinds whose item is a path of the file system: a file, a folder, a cookie. Such an
// item has more than one name (long, short, another letter case), and every one of them names it.
bool NamesAPath(const std::string& kindText);
// The one name the program gives the file or folder a path names (base::ProgramPath), however
// the path names it; the path itself where it names nothing there is. It opens every folder of the
// path: a name is resolved once where it enters the program (a walk's start folder, a definition's
// fixed path, a name handed over, a stored record), and the names a walk makes below it are
// already the program's.
std::string ProgramName(const std::string& path);
// The text an item is compared by: for a path kind, ProgramName; for another kind, the text itself.
std::string ComparedItem(const std::string& kindText, const std::string& item);

// True for the kinds found in the registry (a key, a value, a value's data), whose tool-tip is the
// full key the item is in or is: root and view included.
bool NamesARegistryPlace(const std::string& kindText);
// What tells one finding from another: its kind, spy name and item, and for a registry finding
// also its key (letter case aside, as the registry compares names), so that a value of one name in
// two keys, or in both views of one key, is two findings. Texts of any content give distinct keys.
std::string FindingIdentity(const std::string& kindText, const std::string& spyType, const std::string& spyItem,
                            const std::string& toolTip);

struct Finding {
    FindingKind kind = FindingKind::File;
    std::string SpyType;      // the definition's spy name
    std::string spyItem;      // path, key, cookie, process or host
    std::string ItemReplace;  // replacement text
    std::string ItemToolTip;  // process id or full registry path
    std::string ItemTag;
    bool Checked = false;
};

}  // namespace results

#pragma once
// The alert store stupChngItm.lst in the program folder: the guard alerts the user has not answered
// yet, one quoted-field record of four fields a line. Guards append to it; the alerts window reads it
// and rewrites it after every answer.
#include <functional>
#include <string>
#include <vector>

namespace monitors {

inline constexpr char kAlertStoreFile[] = "stupChngItm.lst";

inline constexpr char kStartupRegistryGuard[] = "Startup Registry Guard";
inline constexpr char kStartupFileGuard[] = "Startup File Guard";
inline constexpr char kFavoritesGuard[] = "IE Favorites Guard";
inline constexpr char kHijackGuard[] = "IE Hijack Guard";
inline constexpr char kBhoGuard[] = "IE BHO Guard";

struct GuardAlert {
    std::string guard;     // one of the five guard names
    std::string item;      // value name, shortcut file name, page name, or "BHO Key"
    std::string value;     // data, target, page address or class identifier
    std::string location;  // key, full path or folder of the item
    bool operator==(const GuardAlert&) const = default;
};

std::string AlertStorePath();

// Appends the alert unless the store holds it already (all four fields equal, letter case counting),
// so a change that stays is reported once until it is answered; a last line without its line break
// stays a line of its own. True when it was appended. Throws
// base::RuntimeError when the store cannot be written.
bool AppendAlert(const GuardAlert& alert);

// Drops every record `gone` picks: a change that went is no longer waiting for an answer, so the
// same change coming back is reported anew. Lines that are no record stay as their bytes; the store is
// read only when it changed since this process last saw it, and written only when a record goes.
// The number of records dropped. Throws as AppendAlert.
int DropAlerts(const std::function<bool(const GuardAlert&)>& gone);

// The distinct records of the store in the order they first appear. A missing store reads as empty.
// A line that is no record of four fields (a damaged line, a line cut at the file's end, bytes that
// are no text) is not listed: `unread` names each ("line 3 is no alert record; ..."), and every
// rewrite keeps such a line as its bytes. An editor's UTF-16 or UTF-8 save reads as text. Throws when
// the store exists but cannot be read whole (held open, larger than any the guards write, UTF-16 the
// program's text cannot hold), and when a folder stands in its place: then AppendAlert, DropAlerts
// and SaveAlertStore, which read first, change nothing.
std::vector<GuardAlert> ReadAlertStore(std::string* unread = nullptr);

// Rewrites the store as the window's rows after an answer: `rows` still in the store, in their
// order, then every record that reached the store since the window read it (neither a row nor
// `handled`), each record once. A row whose record left the store meanwhile is not written back.
// Throws when the store cannot be written.
void SaveAlertStore(const std::vector<GuardAlert>& rows, const std::vector<GuardAlert>& handled);

}  // namespace monitors

/*
 * Helpers the guards share: folder and registry listings, an in-memory INI document, snapshot
 * files replaced in one move, filtering of quoted-record snapshots, and alert reporting. Shortcut
 * snapshots follow one path: RecordsWithout keeps the lines a predicate spares, FollowShortcut or
 * ForgetGoneShortcuts adds or drops records, and WriteSnapshot puts the new text in place. One
 * file-wide host pointer, set through SetGuardHost, serves PumpMessages and NotifyWindow, which do
 * nothing or return null while no host is set.
 */
#include "monitors/GuardSupport.h"

#include <set>

#include "base/Handles.h"
#include "base/ProgramText.h"
#include "base/RuntimeError.h"
#include "base/Text.h"
#include "base/TextFile.h"
#include "monitors/HalvexClient.h"
#include "monitors/QuotedRecords.h"
#include "monitors/modMonitors.h"

namespace monitors {

namespace {
GuardHost* host = nullptr;
}

// Returns the previous host, so a caller can put it back later.
GuardHost* SetGuardHost(GuardHost* h) { return std::exchange(host, h); }
GuardHost* Host() { return host; }

namespace support {

std::vector<std::string> ListShortcuts(const std::string& folder, const std::string& extension) {
    std::vector<std::string> names;
    WIN32_FIND_DATAA data{};
    base::FindHandle find(FindFirstFileA((folder + "\\*." + extension).c_str(), &data));
    // A failed search, such as a missing folder or no match, leaves the handle empty and returns
    // the empty list.
    if (!find) return names;
    // Both sides are upper-cased so letter case is ignored: extension "lnk" gives ".LNK", which
    // "Notes.lnk" matches.
    const std::string suffix = "." + base::UCase(extension);
    do {
        const std::string name = data.cFileName;
        if (name == "." || name == "..") continue;
        // Hidden and system shortcuts start with Windows as any other does, and spyware hides its own.
        if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
        // The pattern also matches 8.3 aliases ("x.lnkold" as "X~1.LNK"); take the real extension only.
        const std::string upper = base::UCase(name);
        // The length test comes first so the compare offset cannot wrap. "A.LNKOLD" does not end
        // in ".LNK" and is skipped.
        if (upper.size() < suffix.size() || upper.compare(upper.size() - suffix.size(), suffix.size(), suffix) != 0)
            continue;
        names.push_back(name);
    } while (FindNextFileA(find.get(), &data));
    return names;
}

namespace {
// Tries the 64-bit registry view first, then the process's default view. False only when both
// opens fail.
bool OpenKey(HKEY root, const std::string& keyPath, REGSAM access, base::RegKey& key) {
    if (RegOpenKeyExA(root, keyPath.c_str(), 0, access | KEY_WOW64_64KEY, key.put()) == ERROR_SUCCESS) return true;
    return RegOpenKeyExA(root, keyPath.c_str(), 0, access, key.put()) == ERROR_SUCCESS;
}
}  // namespace

std::vector<std::string> ValueNames(HKEY root, const std::string& keyPath, bool pump) {
    base::RegKey key;
    // A key that cannot be opened gives an empty list. Only a failing info query or enumeration
    // throws.
    if (!OpenKey(root, keyPath, KEY_QUERY_VALUE, key)) return {};
    std::vector<std::string> names;
    DWORD count = 0, longest = 0;
    if (RegQueryInfoKeyA(key.get(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &count, &longest, nullptr,
                         nullptr, nullptr) != ERROR_SUCCESS)
        base::Raise(base::errPathFileAccessError, "Can't read the values of " + keyPath);
    // The longest name length excludes the terminating null, so the buffer gets room to spare.
    std::string buffer(static_cast<size_t>(longest) + 2, '\0');
    for (DWORD i = 0;; ++i) {
        DWORD size = static_cast<DWORD>(buffer.size());
        LONG rc = RegEnumValueA(key.get(), i, buffer.data(), &size, nullptr, nullptr, nullptr, nullptr);
        if (rc == ERROR_NO_MORE_ITEMS) break;
        if (rc == ERROR_MORE_DATA) {  // a value added since the size query
            buffer.assign(buffer.size() * 2 + 256, '\0');
            // With the loop's ++i, this retries the same index with the larger buffer, for example
            // 10 characters growing to 276.
            --i;
            continue;
        }
        if (rc != ERROR_SUCCESS) base::Raise(base::errPathFileAccessError, "Can't read the values of " + keyPath);
        // On success, size holds the name's length without the null, so the name is copied
        // exactly.
        names.emplace_back(buffer.data(), size);
        // Pumps after the 32nd, 64th and every further 32nd value, at i = 31, 63 and so on.
        if (pump && i % 32 == 31) PumpMessages();  // a key of a thousand values is no reason to freeze
    }
    return names;
}

std::vector<std::string> SubKeyNames(HKEY root, const std::string& keyPath) {
    base::RegKey key;
    std::vector<std::string> names;
    if (!OpenKey(root, keyPath, KEY_ENUMERATE_SUB_KEYS, key)) return names;
    std::string name;
    for (DWORD i = 0;; ++i) {
        const LONG rc = base::SubKeyName(key.get(), i, name);
        if (rc == ERROR_NO_UNICODE_TRANSLATION) continue;  // no A call opens it
        // Any other code ends the listing, including ERROR_NO_MORE_ITEMS and a failed read, and
        // the names found so far are returned.
        if (rc != ERROR_SUCCESS) break;
        names.push_back(name);
    }
    return names;
}

// For example, `a "b"` followed by CR LF becomes "a b" plus two blanks. Each CR and each LF
// becomes a blank of its own.
std::string SnapshotText(const std::string& data) {
    std::string out;
    out.reserve(data.size());
    for (char c : data) {
        if (c == '"') continue;
        out += (c == '\r' || c == '\n') ? ' ' : c;
    }
    return out;
}

IniDocument IniDocument::Load(const std::string& path) {
    IniDocument doc;
    const std::string text = base::ReadWhole(path);  // throws 53 when missing
    for (const std::string& line : base::SplitLines(text)) {
        // The section name runs up to the first ']', or to the end of the line when there is none,
        // so "[IE" gives "IE".
        if (!line.empty() && line.front() == '[') {
            const size_t end = line.find(']');
            doc.sections_.push_back({line.substr(1, end == std::string::npos ? std::string::npos : end - 1), {}, {}});
            continue;
        }
        const size_t eq = line.find('=');
        // Lines without '=' and lines before the first header are skipped. Keys and values are not
        // trimmed.
        if (eq == std::string::npos || doc.sections_.empty()) continue;
        // Set looks the section up by name, so keys under a repeated header go into the first
        // section of that name. A repeated key keeps its first position and takes the last value.
        doc.Set(doc.sections_.back().name, line.substr(0, eq), line.substr(eq + 1));
    }
    return doc;
}

// A linear, case-insensitive search that returns the first section of that name.
IniDocument::Section* IniDocument::Find(const std::string& name) {
    for (auto& s : sections_)
        if (base::EqualsNoCase(s.name, name)) return &s;
    return nullptr;
}
const IniDocument::Section* IniDocument::Find(const std::string& name) const {
    for (const auto& s : sections_)
        if (base::EqualsNoCase(s.name, name)) return &s;
    return nullptr;
}

bool IniDocument::Has(const std::string& section, const std::string& key) const {
    const Section* s = Find(section);
    // Keys are looked up upper-cased, so "localpage" finds a key written "LocalPage".
    return s != nullptr && s->index.count(base::UCase(key)) != 0;
}

std::string IniDocument::Get(const std::string& section, const std::string& key) const {
    const Section* s = Find(section);
    if (s == nullptr) return {};
    auto it = s->index.find(base::UCase(key));
    return it == s->index.end() ? std::string() : s->keys[it->second].second;
}

void IniDocument::Set(const std::string& section, const std::string& key, const std::string& value) {
    Section* s = Find(section);
    if (s == nullptr) {
        sections_.push_back({section, {}, {}});
        // The pointer is taken after push_back, because the push can move the vector's sections.
        s = &sections_.back();
    }
    const std::string upper = base::UCase(key);
    auto it = s->index.find(upper);
    if (it != s->index.end()) {
        s->keys[it->second].second = value;
        return;
    }
    // The index holds the upper-cased key and its position. The keys vector keeps the original
    // spelling for Text.
    s->index.emplace(upper, s->keys.size());
    s->keys.emplace_back(key, value);
}

// Every section is written, even an empty one, with CRLF endings. Comments and blank lines from a
// loaded file are not kept.
std::string IniDocument::Text() const {
    std::string text;
    for (const auto& s : sections_) {
        text += "[" + s.name + "]\r\n";
        for (const auto& [k, v] : s.keys) text += k + "=" + v + "\r\n";
    }
    return text;
}

void WriteSnapshot(const std::string& path, const std::string& text) {
    // The temporary file sits in the same folder, so the move is a rename on the same volume.
    const std::string beside = path + ".new";
    base::WriteText(beside, text);
    if (MoveFileExA(beside.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING)) return;
    const DWORD err = GetLastError();
    // On a failed move, the temporary file is removed and the move's own error code is raised.
    DeleteFileA(beside.c_str());
    base::RaiseWin32(err);
}

std::string RecordsWithout(const std::string& snapshotPath,
                           const std::function<bool(const std::vector<std::string>& fields)>& drop, bool* dropped) {
    std::string text;
    if (!base::FileExists(snapshotPath)) return text;
    for (const std::string& line : base::ReadLines(snapshotPath)) {
        auto fields = ParseQuotedRecord(line);
        // Lines that do not parse as a record are kept. Each kept line gets CRLF.
        if (fields && drop(*fields)) {
            if (dropped) *dropped = true;
            continue;
        }
        text += line + "\r\n";
    }
    return text;
}

void FollowShortcut(const std::string& snapshotPath, const std::string& folder, const std::string& name,
                    const std::function<std::string(const std::string& path)>& targetOf,
                    const std::function<std::string(const std::string& path)>& contentOf) {
    std::string text = RecordsWithout(snapshotPath, [&](const std::vector<std::string>& f) {
        // Only two- or three-field records whose first field matches the name, ignoring case, give
        // way.
        return (f.size() == 2 || f.size() == 3) && base::EqualsNoCase(f[0], name);
    });
    const std::string path = folder + "\\" + name;
    if (base::FileExists(path)) {
        std::vector<std::string> record{name, targetOf(path)};
        // A third field is added only when contentOf is given and returns non-empty text.
        if (const std::string content = contentOf ? contentOf(path) : std::string(); !content.empty())
            record.push_back(content);
        text += QuotedRecord(record);
    }
    // The snapshot is rewritten even when nothing was dropped, and even when the shortcut is gone.
    WriteSnapshot(snapshotPath, text);
}

void ForgetGoneShortcuts(const std::string& snapshotPath, const std::string& folder, const std::string& extension) {
    ForgetGoneShortcuts(snapshotPath, ListShortcuts(folder, extension));
}

void ForgetGoneShortcuts(const std::string& snapshotPath, const std::vector<std::string>& names) {
    std::set<std::string> present;
    // Names are upper-cased so that the membership test below ignores letter case.
    for (const std::string& name : names) present.insert(base::UCase(name));
    bool dropped = false;
    const std::string text = RecordsWithout(
        snapshotPath,
        [&](const std::vector<std::string>& f) {
            return (f.size() == 2 || f.size() == 3) && present.count(base::UCase(f[0])) == 0;
        },
        &dropped);
    if (dropped) WriteSnapshot(snapshotPath, text);
}

bool KeyWithin(const std::string& path, const std::string& key, std::string* rest) {
    std::string p = path;
    while (!p.empty() && p.back() == '\\') p.pop_back();
    if (p.size() < key.size() || !base::EqualsNoCase(p.substr(0, key.size()), key)) return false;
    // For key "A\B", the path "A\BC" fails here because 'C' is not a backslash. "A\B\C" passes,
    // and rest gets "C".
    if (p.size() > key.size() && p[key.size()] != '\\') return false;
    if (rest) *rest = p.size() > key.size() ? p.substr(key.size() + 1) : std::string();
    return true;
}

void ReleaseMonitorsWhenIdle() {
    using namespace modMonitors;
    if (!StartupGuardRunning() && !FavoritesGuardRunning() && !HijackGuardRunning() && !BhoGuardRunning())
        halvex_client::Release();
}

void RetakeMissingSnapshot(const std::string& path, const std::string& fileName, const std::string& what,
                           const std::function<void()>& write) {
    if (base::FileExists(path)) return;
    write();
    // The fresh snapshot is written before raising, so the next check finds it.
    base::Raise(base::errFileNotFound, "File not found: " + fileName + " (" + what + " taken in afresh)");
}

void PumpMessages() {
    if (host != nullptr) host->DoEvents();
}

HWND NotifyWindow(NotifyBox box) { return host != nullptr ? host->NotifyWindow(box) : nullptr; }

void DropGoneShortcuts(const char* guard, const std::function<std::string(const std::string& item)>& placeOf,
                       const std::function<std::string(const std::string& path)>& targetOf) {
    DropAlerts([&](const GuardAlert& a) {
        // An alert is a candidate only when its location still equals the place its item maps to
        // now.
        if (a.guard != guard || !base::EqualsNoCase(a.location, placeOf(a.item))) return false;
        if (!base::FileExists(a.location)) return true;
        // The alert is dropped when the shortcut's current target differs from the value the alert
        // reported.
        return (targetOf ? targetOf(a.location) : modMonitors::fGetShortcutTarget(a.location)) != a.value;
    });
}

void Report(const GuardAlert& alert, const std::string& popupText) {
    if (!AppendAlert(alert)) return;  // already waiting for an answer
    modMonitors::showGuardAlert(popupText);
}

}  // namespace support
}  // namespace monitors

#include "monitors/AlertStore.h"

#include <windows.h>

#include <algorithm>
#include <optional>
#include <set>
#include <tuple>

#include "base/ProgramFolder.h"
#include "base/ProgramText.h"
#include "base/RuntimeError.h"
#include "base/TextFile.h"
#include "core/AtomicFile.h"
#include "monitors/QuotedRecords.h"

namespace monitors {

namespace {

using Key = std::tuple<std::string, std::string, std::string, std::string>;
Key KeyOf(const GuardAlert& a) { return {a.guard, a.item, a.value, a.location}; }

std::string RecordOf(const GuardAlert& a) { return QuotedRecord({a.guard, a.item, a.value, a.location}); }

// What the store held the last time this process read or wrote it, so appends need not reread it.
// Any change by someone else (size or time of the last write) makes the next append read it again.
struct Cache {
    std::string path;
    unsigned long long size = 0;
    FILETIME written{};
    std::set<Key> keys;
    bool appendable = true;  // plain text ending in a line break: a record may be appended as it is
    bool valid = false;
};
Cache cache;

bool Stamp(const std::string& path, unsigned long long& size, FILETIME& written) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data)) return false;
    if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return false;
    size = (static_cast<unsigned long long>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    written = data.ftLastWriteTime;
    return true;
}

void Remember(const std::string& path, std::set<Key> keys, bool appendable = true) {
    cache.path = path;
    cache.keys = std::move(keys);
    cache.appendable = appendable;
    cache.valid = Stamp(path, cache.size, cache.written);
}

bool CacheFresh(const std::string& path) {
    if (!cache.valid || cache.path != path) return false;
    unsigned long long size = 0;
    FILETIME written{};
    if (!Stamp(path, size, written)) return false;
    return size == cache.size && CompareFileTime(&written, &cache.written) == 0;
}

}  // namespace

std::string AlertStorePath() { return base::ProgramFilePath(kAlertStoreFile); }

namespace {

// Larger than any store the guards write (2,000 alerts take some 400 KB): not read, never rewritten.
constexpr unsigned long long kLargestStore = 64ull << 20;

// A line of the store as read: a record, or a line that is none, kept as its bytes.
struct StoreLine {
    std::string text;  // the line without its line end: bytes as read, or the UTF-16 save's text
    std::optional<GuardAlert> alert;
};

// The store read whole: every line, those that are no record with them, so that a rewrite writes
// back every line it does not mean to drop.
struct StoreRead {
    std::vector<StoreLine> lines;
    bool reencoded = false;       // a UTF-16 save: read as text, written back whole as the program's
    bool endsInLineBreak = true;  // false: an append would join the last line
    std::vector<std::string> unread;
};

StoreRead ReadStore(const std::string& path) {
    StoreRead out;
    // A folder in the store's place is no empty store: nothing may be written over it.
    if (base::FolderExists(path))
        base::Raise(base::errPathFileAccessError, "The alert store " + path + " is a folder, not a file");
    if (!base::FileExists(path)) return out;
    if (base::FileLength(path) > kLargestStore)
        base::Raise(base::errPathFileAccessError,
                    "The alert store " + path + " is larger than any the guards write: it is not read");
    std::string bytes = base::ReadWhole(path);
    if (bytes.compare(0, 2, "\xff\xfe") == 0 || bytes.compare(0, 2, "\xfe\xff") == 0) {
        std::string text;
        if (!base::ExactUtf16Text(bytes, text))
            base::Raise(base::errPathFileAccessError,
                        "The alert store " + path +
                            " was saved as UTF-16 with characters this program cannot read back exactly");
        bytes = std::move(text);
        out.reencoded = true;
    }
    out.endsInLineBreak = bytes.empty() || bytes.back() == '\n';
    size_t at = out.reencoded ? 0 : base::ByteOrderMarkLength(bytes);
    out.reencoded = out.reencoded || at > 0;
    for (size_t number = 1; at < bytes.size(); ++number) {
        const size_t nl = bytes.find('\n', at);
        const size_t end = nl == std::string::npos ? bytes.size() : nl;
        StoreLine line{bytes.substr(at, end - at), std::nullopt};
        at = nl == std::string::npos ? bytes.size() : nl + 1;
        std::string text = line.text;
        if (!text.empty() && text.back() == '\r') text.pop_back();
        const bool noText = text.find('\0') != std::string::npos;
        auto fields = noText ? std::nullopt : ParseQuotedRecord(base::StoredText(text));
        if (fields && fields->size() == 4) {
            line.alert = GuardAlert{(*fields)[0], (*fields)[1], (*fields)[2], (*fields)[3]};
        } else if (!text.empty()) {
            out.unread.push_back("line " + std::to_string(number) +
                                 (noText                    ? " holds bytes that are no text"
                                  : nl == std::string::npos ? " ends inside its record"
                                                            : " is no alert record"));
        }
        out.lines.push_back(std::move(line));
    }
    return out;
}

bool Appendable(const StoreRead& read) { return !read.reencoded && read.endsInLineBreak; }

std::set<Key> KeysOf(const StoreRead& read) {
    std::set<Key> keys;
    for (const auto& l : read.lines)
        if (l.alert) keys.insert(KeyOf(*l.alert));
    return keys;
}

std::string LineText(const StoreLine& line) {
    if (line.alert) return RecordOf(*line.alert);
    return line.text + (!line.text.empty() && line.text.back() == '\r' ? "\n" : "\r\n");
}

}  // namespace

std::vector<GuardAlert> ReadAlertStore(std::string* unread) {
    if (unread) unread->clear();
    const std::string path = AlertStorePath();
    const StoreRead read = ReadStore(path);
    std::vector<GuardAlert> out;
    std::set<Key> seen;
    for (const auto& l : read.lines)
        if (l.alert && seen.insert(KeyOf(*l.alert)).second) out.push_back(*l.alert);
    if (unread)
        for (const auto& u : read.unread) *unread += (unread->empty() ? "" : "; ") + u;
    Remember(path, std::move(seen), Appendable(read));
    return out;
}

bool AppendAlert(const GuardAlert& alert) {
    const std::string path = AlertStorePath();
    if (!CacheFresh(path)) {
        const StoreRead read = ReadStore(path);
        Remember(path, KeysOf(read), Appendable(read));
    }
    if (cache.keys.count(KeyOf(alert)) != 0) return false;
    if (cache.appendable) {
        base::AppendText(path, RecordOf(alert));
    } else if (const StoreRead read = ReadStore(path); read.reencoded) {
        // An editor's save read as text: written back whole, every line of it, in the program's text.
        std::string text;
        for (const auto& l : read.lines) text += LineText(l);
        ReplaceFileContent(path, text + RecordOf(alert));
    } else {
        // A last line without its line break (cut, or an editor's) stays a line of its own.
        base::AppendLines(path, RecordOf(alert));
    }
    std::set<Key> keys = std::move(cache.keys);
    keys.insert(KeyOf(alert));
    Remember(path, std::move(keys));
    return true;
}

int DropAlerts(const std::function<bool(const GuardAlert&)>& gone) {
    const std::string path = AlertStorePath();
    if (!CacheFresh(path)) ReadAlertStore();
    std::set<Key> dropped;
    for (const Key& k : cache.keys) {
        const auto& [guard, item, value, location] = k;
        if (gone(GuardAlert{guard, item, value, location})) dropped.insert(k);
    }
    if (dropped.empty()) return 0;
    // Every line that is not a dropped record goes back, a line that is no record as its bytes.
    const StoreRead read = ReadStore(path);
    std::string text;
    for (const auto& l : read.lines)
        if (!l.alert || dropped.count(KeyOf(*l.alert)) == 0) text += LineText(l);
    ReplaceFileContent(path, text);
    std::set<Key> keys = KeysOf(read);
    for (const Key& k : dropped) keys.erase(k);
    Remember(path, std::move(keys));
    return static_cast<int>(dropped.size());
}

void SaveAlertStore(const std::vector<GuardAlert>& rows, const std::vector<GuardAlert>& handled) {
    std::set<Key> keep;
    std::set<Key> gone;
    for (const auto& h : handled) gone.insert(KeyOf(h));
    std::string text;
    auto add = [&](const GuardAlert& a) {
        if (gone.count(KeyOf(a)) != 0 || !keep.insert(KeyOf(a)).second) return;
        text += RecordOf(a);
    };
    // A row whose record left the store since the window read it (its item went, another answer
    // took it) stays out: the window's copy is not the store.
    const StoreRead now = ReadStore(AlertStorePath());
    const std::set<Key> present = KeysOf(now);
    for (const auto& r : rows)
        if (present.count(KeyOf(r)) != 0) add(r);
    // Then the store's other lines in their order: records not answered, and every line that is
    // no record as its bytes (what was not read is never dropped).
    for (const auto& l : now.lines) {
        if (l.alert)
            add(*l.alert);
        else if (!l.text.empty() && l.text != "\r")
            text += LineText(l);
    }
    ReplaceFileContent(AlertStorePath(), text);
    Remember(AlertStorePath(), std::move(keep));
}

}  // namespace monitors

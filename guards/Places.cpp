/*
 * Registry and INI helpers for the guards. Keys are always opened in the native view. Raw values
 * are read and written with their type, and a key tree is serialised to escaped tab-separated text
 * and rebuilt or deleted from it. INI keys are found and rewritten line by line, and win.ini-style
 * program lists are split into tokens with offsets so that programs can be taken out and put back
 * in place.
 */
#include "guards/Places.h"

#include <objbase.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <algorithm>

#include "base/ComPtr.h"
#include "base/Handles.h"
#include "base/ProgramText.h"
#include "base/Text.h"
#include "base/TextFile.h"
#include "core/AtomicFile.h"
#include "core/RegistryView.h"
#include "core/SpecialFolders.h"
#include "guards/Records.h"

namespace guards {
namespace {

// An empty RegKey means the key could not be opened. Callers test it with operator bool.
base::RegKey Open(HKEY hive, const std::string& key, REGSAM access) {
    base::RegKey k;
    if (RegOpenKeyExA(hive, key.c_str(), 0, access | regview::Native(), k.put()) != ERROR_SUCCESS) k.reset();
    return k;
}

base::RegKey Create(HKEY hive, const std::string& key) {
    base::RegKey k;
    if (RegCreateKeyExA(hive, key.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS | regview::Native(),
                        nullptr, k.put(), nullptr) != ERROR_SUCCESS)
        k.reset();
    return k;
}

// Starts with 512 bytes and, on ERROR_MORE_DATA, grows to the larger of the reported size and
// double the buffer. For example, a 2000-byte value is reported at 2000 and read on the second
// call. After four attempts (a value still growing) it gives nullopt. The result keeps every byte
// returned, string terminators included.
std::optional<RawValue> QueryRaw(HKEY k, const char* name) {
    // Most values fit the first buffer: one call to the registry.
    std::string data(512, '\0');
    for (int attempt = 0; attempt < 4; ++attempt) {
        DWORD type = 0, size = static_cast<DWORD>(data.size());
        LONG rc = RegQueryValueExA(k, name, nullptr, &type, reinterpret_cast<BYTE*>(data.data()), &size);
        if (rc == ERROR_MORE_DATA) {
            data.assign(std::max<size_t>(size, data.size() * 2), '\0');
            continue;
        }
        if (rc != ERROR_SUCCESS) return std::nullopt;
        data.resize(size);
        return RawValue{type, data};
    }
    return std::nullopt;
}

// Escaping keeps tabs and line breaks in key or value names from splitting a snapshot line.
std::string Component(const std::string& s) { return EncodeField(s); }

bool IsIniSeparator(char c) { return c == ' ' || c == ',' || c == '\t'; }

}  // namespace

std::optional<RawValue> ReadRawValue(HKEY hive, const std::string& key, const std::string& name) {
    base::RegKey k = Open(hive, key, KEY_QUERY_VALUE);
    if (!k) return std::nullopt;
    return QueryRaw(k.get(), name.c_str());
}

// Creates the key when it is missing, so a write can rebuild a deleted key.
bool WriteRawValue(HKEY hive, const std::string& key, const std::string& name, const RawValue& value) {
    base::RegKey k = Create(hive, key);
    if (!k) return false;
    return RegSetValueExA(k.get(), name.c_str(), 0, value.type, reinterpret_cast<const BYTE*>(value.data.data()),
                          static_cast<DWORD>(value.data.size())) == ERROR_SUCCESS;
}

bool DeleteValueIfPresent(HKEY hive, const std::string& key, const std::string& name) {
    base::RegKey k = Open(hive, key, KEY_SET_VALUE | KEY_QUERY_VALUE);
    // An unopenable key counts as done only when it does not exist; a key that exists but cannot
    // be opened fails.
    if (!k) return !KeyExists(hive, key);
    LONG rc = RegDeleteValueA(k.get(), name.c_str());
    return rc == ERROR_SUCCESS || rc == ERROR_FILE_NOT_FOUND;
}

bool KeyExists(HKEY hive, const std::string& key) { return static_cast<bool>(Open(hive, key, KEY_QUERY_VALUE)); }

// The buffer is sized from the longest name the key reports. On ERROR_MORE_DATA (a longer name
// added since) it doubles and the same index is retried. Any other error, including the end of the
// list, ends the loop.
std::vector<std::string> ValueNames(HKEY hive, const std::string& key) {
    std::vector<std::string> names;
    base::RegKey k = Open(hive, key, KEY_QUERY_VALUE);
    if (!k) return names;
    DWORD count = 0, longest = 0;
    if (RegQueryInfoKeyA(k.get(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &count, &longest, nullptr,
                         nullptr, nullptr) != ERROR_SUCCESS)
        return names;
    std::string buf(longest + 2, '\0');
    for (DWORD i = 0;; ++i) {
        DWORD len = static_cast<DWORD>(buf.size());
        LONG rc = RegEnumValueA(k.get(), i, buf.data(), &len, nullptr, nullptr, nullptr, nullptr);
        if (rc == ERROR_MORE_DATA) {
            buf.resize(buf.size() * 2);
            --i;
            continue;
        }
        if (rc != ERROR_SUCCESS) break;
        names.emplace_back(buf.data(), len);
    }
    return names;
}

// The index advances only after a value is read, so a buffer that grows retries the same value.
// Names above 65536 bytes or data above 64 MiB end the loop, keeping what was read so far.
// `between` runs after each value read.
std::vector<std::pair<std::string, RawValue>> Values(HKEY hive, const std::string& key,
                                                     const std::function<void()>& between) {
    std::vector<std::pair<std::string, RawValue>> out;
    base::RegKey k = Open(hive, key, KEY_QUERY_VALUE);
    if (!k) return out;
    std::string name(256, '\0'), data(1024, '\0');
    for (DWORD i = 0;;) {
        DWORD nameLen = static_cast<DWORD>(name.size()), dataLen = static_cast<DWORD>(data.size()), type = 0;
        LONG rc = RegEnumValueA(k.get(), i, name.data(), &nameLen, nullptr, &type, reinterpret_cast<BYTE*>(data.data()),
                                &dataLen);
        if (rc == ERROR_MORE_DATA) {
            if (name.size() > 65536 || data.size() > (64u << 20)) break;
            name.resize(name.size() * 2);
            data.resize(std::max<size_t>(dataLen, data.size() * 2));
            continue;
        }
        if (rc != ERROR_SUCCESS) break;
        out.push_back({name.substr(0, nameLen), RawValue{type, data.substr(0, dataLen)}});
        ++i;
        if (between) between();
    }
    return out;
}

// Opens a subkey of a key the caller already holds, rather than a path from a hive.
std::optional<RawValue> ReadSubKeyValue(HKEY parent, const std::string& sub, const std::string& name) {
    base::RegKey k;
    if (RegOpenKeyExA(parent, sub.c_str(), 0, KEY_QUERY_VALUE | regview::Native(), k.put()) != ERROR_SUCCESS)
        return std::nullopt;
    return QueryRaw(k.get(), name.c_str());
}

std::vector<std::string> SubKeyNames(HKEY hive, const std::string& key) {
    std::vector<std::string> names;
    base::RegKey k = Open(hive, key, KEY_ENUMERATE_SUB_KEYS);
    if (!k) return names;
    std::string name;
    for (DWORD i = 0;; ++i) {
        const LONG rc = base::SubKeyName(k.get(), i, name);
        // The index still advances, so a name the ANSI call cannot represent is skipped, not
        // retried forever.
        if (rc == ERROR_NO_UNICODE_TRANSLATION) continue;  // no A call opens it
        if (rc != ERROR_SUCCESS) break;
        names.push_back(name);
    }
    return names;
}

// Only string types give text, cut at the first NUL, so "abc\0\0" reads as "abc". Every other type
// gives empty.
std::string ValueText(const RawValue& value) {
    if (value.type != REG_SZ && value.type != REG_EXPAND_SZ) return {};
    return value.data.substr(0, value.data.find('\0'));
}

// Snapshot text: one entry per line, fields separated by tabs, each field escaped:
// "K", relative path  |  "V", relative path, value name, type, hex data.
std::optional<std::string> SnapshotKeyTree(HKEY hive, const std::string& key) {
    // Depth-first from a stack: each key's line comes before its values, and its subkeys are
    // visited after. Any key or value that cannot be read mid-way drops the whole snapshot, never
    // a partial one.
    if (!KeyExists(hive, key)) return std::nullopt;
    std::string out;
    std::vector<std::string> pending{""};
    while (!pending.empty()) {
        std::string rel = pending.back();
        pending.pop_back();
        std::string full = rel.empty() ? key : key + "\\" + rel;
        out += "K\t" + Component(rel) + "\n";
        base::RegKey k = Open(hive, full, KEY_QUERY_VALUE);
        if (!k) return std::nullopt;
        for (const auto& name : ValueNames(hive, full)) {
            auto v = QueryRaw(k.get(), name.c_str());
            if (!v) return std::nullopt;
            // Type in decimal and data in hex, so binary data survives the line format.
            out += "V\t" + Component(rel) + "\t" + Component(name) + "\t" + std::to_string(v->type) + "\t" +
                   ToHex(v->data) + "\n";
        }
        for (const auto& sub : SubKeyNames(hive, full)) pending.push_back(rel.empty() ? sub : rel + "\\" + sub);
    }
    return out;
}

namespace {
// A value of a key snapshot as it was written, or nothing.
std::optional<RawValue> StoredValue(const std::string& type, const std::string& hex) {
    // Nothing unless the type parses as a number and the data as hex, so RestoreKeyTree counts the
    // line as failed.
    const auto t = RecordNumber(type);
    auto data = t ? FromHex(hex) : std::nullopt;
    if (!data) return std::nullopt;
    return RawValue{static_cast<DWORD>(*t), std::move(*data)};
}
}  // namespace

// Lines are applied one by one on top of what the key holds now, and nothing there is deleted. `&&
// ok` comes after each call, so every line is still tried after a failure. Blank lines are skipped
// without failing.
bool RestoreKeyTree(HKEY hive, const std::string& key, const std::string& snapshot) {
    bool ok = true;
    size_t pos = 0;
    while (pos < snapshot.size()) {
        size_t nl = snapshot.find('\n', pos);
        std::string line = snapshot.substr(pos, nl == std::string::npos ? std::string::npos : nl - pos);
        pos = nl == std::string::npos ? snapshot.size() : nl + 1;
        std::vector<std::string> f;
        size_t p = 0;
        while (true) {
            size_t tab = line.find('\t', p);
            f.push_back(line.substr(p, tab == std::string::npos ? std::string::npos : tab - p));
            if (tab == std::string::npos) break;
            p = tab + 1;
        }
        // Fields are "K", path or "V", path, name, type, hex. A root path is empty and maps to
        // `key` itself.
        if (f.size() >= 2 && f[0] == "K") {
            std::string rel = DecodeField(f[1]);
            ok = static_cast<bool>(Create(hive, rel.empty() ? key : key + "\\" + rel)) && ok;
        } else if (auto value = f.size() >= 5 && f[0] == "V" ? StoredValue(f[3], f[4]) : std::nullopt) {
            // A damaged type (no number, past 32 bits) or data (no whole hex pairs) is a line that
            // fails, as any other: no exception half way, no other type, no data cut short.
            std::string rel = DecodeField(f[1]);
            ok = WriteRawValue(hive, rel.empty() ? key : key + "\\" + rel, DecodeField(f[2]), *value) && ok;
        } else if (!line.empty()) {
            ok = false;
        }
    }
    return ok;
}

// Children are deleted first. The result is read back from KeyExists, so a key that was already
// absent counts as deleted.
bool DeleteKeyTree(HKEY hive, const std::string& key) {
    if (key.empty()) return false;  // never the hive itself
    for (const auto& sub : SubKeyNames(hive, key)) DeleteKeyTree(hive, key + "\\" + sub);
    regview::DeleteKey(hive, key.c_str());
    return !KeyExists(hive, key);
}

bool IsPlainFileName(const std::string& name) {
    // Any name a folder holds, blanks and dots at its end too (the long-path form reaches it), but
    // never one that names the folder itself or its parent.
    if (name.find_first_not_of(". ") == std::string::npos) return false;
    for (unsigned char ch : name)
        if (ch < 32 || std::string("\\/:*?\"<>|").find(static_cast<char>(ch)) != std::string::npos) return false;
    return true;
}

std::string WinIniPath() {
    std::string dir = modMain::GetWinDir();
    // Empty when the Windows folder is unknown, which WriteIniKey then refuses.
    if (dir.empty()) return {};
    return dir + "\\win.ini";
}

namespace {

struct IniSpot {
    std::vector<std::string> lines;
    // section is the header line, sectionEnd is the last non-blank line of the section (the header
    // when empty), and key is the first matching key line. Each is -1 when not found.
    long section = -1, key = -1, sectionEnd = -1;  // line indexes
};

IniSpot FindIniKey(const std::string& text, const std::string& section, const std::string& key) {
    IniSpot s;
    s.lines = SplitRecordLines(text);
    for (size_t i = 0; i < s.lines.size(); ++i) {
        std::string t = base::Trim(s.lines[i]);
        if (!t.empty() && t[0] == '[') {
            if (s.section >= 0) break;
            size_t close = t.find(']');
            if (close != std::string::npos && base::EqualsNoCase(base::Trim(t.substr(1, close - 1)), section))
                s.section = static_cast<long>(i), s.sectionEnd = static_cast<long>(i);
            continue;
        }
        if (s.section < 0) continue;
        if (!t.empty()) s.sectionEnd = static_cast<long>(i);
        size_t eq = s.lines[i].find('=');
        if (s.key < 0 && eq != std::string::npos && base::EqualsNoCase(base::Trim(s.lines[i].substr(0, eq)), key))
            s.key = static_cast<long>(i);
    }
    return s;
}

}  // namespace

// Empty both for a missing file, section or key and for an empty value. The text after the first
// '=' is trimmed.
std::string ReadIniKey(const std::string& file, const std::string& section, const std::string& key) {
    if (!base::FileExists(file)) return {};
    IniSpot s = FindIniKey(base::ReadWhole(file), section, key);
    if (s.key < 0) return {};
    const std::string& line = s.lines[s.key];
    return base::Trim(line.substr(line.find('=') + 1));
}

bool WriteIniKey(const std::string& file, const std::string& section, const std::string& key,
                 const std::string& value) {
    // A line break or NUL would split the value into more lines; the 3-length string makes the NUL
    // part of the set.
    if (file.empty() || value.find_first_of(std::string("\r\n\0", 3)) != std::string::npos) return false;
    std::string text = base::FileExists(file) ? base::ReadWhole(file) : std::string();
    // Saved as UTF-16: its lines are not read here, and a rewrite by 8-bit lines would garble every one.
    if (text.compare(0, 2, "\xff\xfe") == 0 || text.compare(0, 2, "\xfe\xff") == 0) return false;
    IniSpot s = FindIniKey(text, section, key);
    if (s.key >= 0) {
        std::string& line = s.lines[s.key];
        // Keeps everything up to and including '=', so the key's spelling and spacing stay as they
        // were.
        line = line.substr(0, line.find('=') + 1) + value;
    } else if (s.section >= 0) {
        // Goes after the section's last non-blank line, ahead of blank lines before the next
        // section.
        s.lines.insert(s.lines.begin() + s.sectionEnd + 1, key + "=" + value);
    } else {
        s.lines.push_back("[" + section + "]");
        s.lines.push_back(key + "=" + value);
    }
    std::string out;
    for (const auto& l : s.lines) out += l + "\r\n";
    ReplaceFileContent(file, out);
    // Success is judged by reading the file back, trimmed because ReadIniKey trims.
    return ReadIniKey(file, section, key) == base::Trim(value);
}

// Separators are blanks, commas and tabs. A quote toggles, so separators inside quotes stay in the
// token, and an unclosed quote runs to the end. For example, `a "b c",d` gives `a` (0,1), `"b c"`
// (2,7) and `d` (8,9), as [begin, end) offsets.
std::vector<IniToken> SplitIniPrograms(const std::string& line) {
    std::vector<IniToken> tokens;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && IsIniSeparator(line[i])) ++i;
        if (i >= line.size()) break;
        size_t begin = i;
        bool quoted = false;
        while (i < line.size() && (quoted || !IsIniSeparator(line[i]))) {
            if (line[i] == '"') quoted = !quoted;
            ++i;
        }
        tokens.push_back({line.substr(begin, i - begin), begin, i});
    }
    return tokens;
}

// For each program, the first case-insensitive match is removed along with the separator run after
// it, or the run before it when it is last. For example, removing "b" from "a, b c" gives "a, c"
// with separator " ". `separator` receives the last run removed, for AddIniPrograms.
std::string RemoveIniPrograms(const std::string& line, const std::string& programs, std::string* separator) {
    std::string out = line;
    for (const auto& p : SplitIniPrograms(programs)) {
        for (const auto& t : SplitIniPrograms(out)) {
            if (!base::EqualsNoCase(t.text, p.text)) continue;
            size_t begin = t.begin, end = t.end;
            // Take one separator run with it: the following one, or the preceding one at the end.
            size_t after = end;
            while (after < out.size() && IsIniSeparator(out[after])) ++after;
            if (after < out.size()) {
                if (separator) *separator = out.substr(end, after - end);
                end = after;
            } else {
                while (begin > 0 && IsIniSeparator(out[begin - 1])) --begin;
                if (separator) *separator = out.substr(begin, t.begin - begin);
            }
            out.erase(begin, end - begin);
            break;
        }
    }
    return out;
}

std::string AddIniPrograms(const std::string& line, const std::string& programs, size_t position,
                           const std::string& separator) {
    // An empty separator falls back to a single space.
    const std::string sep = separator.empty() ? " " : separator;
    std::string out = line;
    for (const auto& p : SplitIniPrograms(programs)) {
        auto tokens = SplitIniPrograms(out);
        bool present = false;
        for (const auto& t : tokens) present = present || base::EqualsNoCase(t.text, p.text);
        // Programs already on the line are skipped, with no duplicates and no change to
        // `position`.
        if (present) continue;
        if (position < tokens.size()) {
            // Goes in front of the token at `position`, which then advances so that several
            // programs keep their order. For example, "b" at 1 in "a c" gives "a b c".
            out.insert(tokens[position].begin, p.text + sep);
            ++position;
        } else {
            while (!out.empty() && IsIniSeparator(out.back())) out.pop_back();
            if (!out.empty()) out += sep;
            out += p.text;
        }
    }
    return out;
}

}  // namespace guards

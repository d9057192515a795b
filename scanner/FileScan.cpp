// The file and folder phase: the walk of a folder tree and the matching of the file and folder
// definitions in every folder it reaches.
//
// The definitions are matched through an index, against one listing per folder. The index only
// chooses the rows that can have a hit in a folder; each chosen row is then answered by the same
// directory search the per-definition search makes, so both record exactly the same findings in
// the same order. An exact name the listing holds as one plain entry is answered from it instead,
// with the file system asked only whether that entry is still a file. A row the index cannot
// reason about (odd characters, a wildcard folder name, a trailing dot or blank that the file
// system strips) is searched in every folder. A row naming an entry of a subfolder is chosen by
// that subfolder's listing, which the walk then takes over instead of listing the subfolder again.
#include <algorithm>
#include <cstring>
#include <memory>
#include <string_view>
#include <unordered_map>

#include "base/Handles.h"
#include "base/ProgramText.h"
#include "base/RuntimeError.h"
#include "base/Text.h"
#include "base/TextFile.h"
#include "base/Trap.h"
#include "core/Globals.h"
#include "core/SpecialFolders.h"
#include "results/Finding.h"
#include "scanner/FolderMacros.h"
#include "scanner/ScanEngine.h"
#include "scanner/ScanGlobals.h"

namespace scanner {
using base::UCase;

namespace {

bool HasWildcard(const std::string& s) { return s.find_first_of("*?") != std::string::npos; }

// A definition's name the index can reason about: ASCII, no character the file system refuses or
// reads as a wildcard of its own, no closing dot or blank that it strips.
bool PlainName(const std::string& name) {
    return !name.empty() && name.back() != '.' && name.back() != ' ' &&
           std::none_of(name.begin(), name.end(), [](char c) {
               return static_cast<unsigned char>(c) >= 0x80 || c < 0x20 || c == ':' || c == '"' || c == '<' ||
                      c == '>' || c == '|';
           });
}

// A character of a name beyond ASCII, as the index matches it: the definitions it matches are all
// ASCII, and the file system's own folding may still take the character for one of theirs (a
// surrogate pair is one, so that "?" may stand for it as one character or as two).
constexpr char kAnyUnit = '\x01';  // no file name holds it

bool SameUnit(char patternChar, char nameChar) { return patternChar == nameChar || nameChar == kAnyUnit; }

bool SameUnits(const std::string& pattern, const char* name) {
    for (size_t i = 0; i < pattern.size(); ++i)
        if (!SameUnit(pattern[i], name[i])) return false;
    return true;
}

// The long name as the index matches it where it holds characters beyond ASCII ("" where it holds
// none): ASCII upper-cased, every other character kAnyUnit.
std::string MatchedUnits(const wchar_t* name) {
    const wchar_t* first = name;
    while (*first && *first < 0x80) ++first;
    if (!*first) return {};  // nearly every name: nothing to make
    std::string out;
    bool beyond = false;
    for (const wchar_t* c = name; *c; ++c) {
        if (*c < 0x80) {
            out += static_cast<char>(*c >= L'a' && *c <= L'z' ? *c - L'a' + L'A' : *c);
            continue;
        }
        beyond = true;
        if (IS_HIGH_SURROGATE(*c) && IS_LOW_SURROGATE(c[1])) ++c;
        out += kAnyUnit;
    }
    return beyond ? out : std::string();
}

inline std::string_view ExtensionKey(std::string_view upperName) {
    for (size_t at = upperName.size(); at > 0; --at)
        if (upperName[at - 1] == '.') return upperName.substr(at);
    return {};
}

// A hash of a name or extension for the index's tables of keys, eight letters at a time.
unsigned long long KeyHash(std::string_view key) {
    unsigned long long h = key.size();
    for (size_t at = 0; at < key.size(); at += 8) {
        unsigned long long part = 0;
        if (key.size() - at >= 8)
            std::memcpy(&part, key.data() + at, 8);
        else
            for (size_t i = at; i < key.size(); ++i) part = part << 8 | static_cast<unsigned char>(key[i]);
        h = (h ^ part) * 0x9E3779B97F4A7C15ull;
        h ^= h >> 29;
    }
    return h * 0x9E3779B97F4A7C15ull;
}

// A name pattern of the directory search, matched so that it accepts at least every name the
// file system's own matching accepts: "*" any run, "?" one character or none (the DOS rule lets
// it match nothing at the end or before a dot), a dot before a wildcard or at the end optional.
class Glob {
public:
    explicit Glob(std::string upperPattern) : p_(std::move(upperPattern)) {
        size_t j = 0;
        while (j < p_.size() && !Wild(j)) ++j;
        prefix_ = p_.substr(0, j);
        size_t k = p_.size();
        while (k > j && !Wild(k - 1)) --k;
        suffix_ = k > j ? p_.substr(k) : std::string();
        // The longest run of characters every match holds as they are.
        for (size_t a = 0; a < p_.size();) {
            if (Wild(a)) {
                ++a;
                continue;
            }
            size_t b = a;
            while (b < p_.size() && !Wild(b)) ++b;
            if (b - a > literal_.size()) literal_ = p_.substr(a, b - a);
            a = b;
        }
    }
    const std::string& Literal() const { return literal_; }
    // What every match starts with.
    const std::string& Prefix() const { return prefix_; }

    // `upperName` may hold kAnyUnit, which matches any character of the pattern.
    bool Matches(const std::string& upperName) const {
        const size_t n = upperName.size(), m = p_.size();
        if (n < prefix_.size() || !SameUnits(prefix_, upperName.data())) return false;
        if (n < suffix_.size() || !SameUnits(suffix_, upperName.data() + n - suffix_.size())) return false;
        // can[j]: the pattern's first j characters can match the name's first i characters.
        thread_local std::vector<char> can, next;
        can.assign(m + 1, 0);
        next.assign(m + 1, 0);
        can[0] = 1;
        for (size_t j = 1; j <= m; ++j) can[j] = can[j - 1] && Optional(j - 1);
        for (size_t i = 1; i <= n; ++i) {
            next[0] = 0;
            for (size_t j = 1; j <= m; ++j) {
                const char pc = p_[j - 1];
                char v = 0;
                if (pc == '*')
                    v = next[j - 1] || can[j];
                else if (pc == '?')
                    v = can[j - 1] || next[j - 1];
                else {
                    v = can[j - 1] && SameUnit(pc, upperName[i - 1]);
                    if (!v && Optional(j - 1)) v = next[j - 1];
                }
                next[j] = v;
            }
            std::swap(can, next);
        }
        return can[m] != 0;
    }

private:
    // Pattern characters that may match nothing.
    bool Optional(size_t j) const {
        const char c = p_[j];
        if (c == '*' || c == '?') return true;
        return c == '.' && (j + 1 == p_.size() || p_[j + 1] == '*' || p_[j + 1] == '?');
    }
    // Characters that do not stand for themselves alone.
    bool Wild(size_t j) const { return Optional(j); }
    std::string p_, prefix_, suffix_, literal_;
};

std::string ParentFolderName(const std::string& path) {
    const size_t slash = path.find_last_of("\\/");
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

bool IsDirectory(DWORD attributes) { return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0; }
bool IsReparsePoint(DWORD attributes) { return (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0; }

bool NotThere(DWORD error) { return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND; }

// What a folder answers its listing while another program deletes it: the deleter holds it open
// (a sharing violation), or, under Wine, it went between the look-up of its path and its opening
// (a bad name).
bool MayBeGoing(DWORD error) {
    return error == ERROR_SHARING_VIOLATION || error == ERROR_INVALID_NAME || error == ERROR_BAD_PATHNAME;
}

// Nothing is at the folder's path any more, or a file is.
bool FolderGone(const std::string& folder) {
    const DWORD attributes = GetFileAttributesW(base::LongForm(folder).c_str());  // "dot.\" is not "dot\"
    if (attributes == INVALID_FILE_ATTRIBUTES) return NotThere(GetLastError());
    return !IsDirectory(attributes);
}

// How long a folder that refuses its listing as one being deleted does is given to go or to list.
constexpr ULONGLONG kGoingMs = 2000;
constexpr DWORD kGoingStepMs = 10;

// An entry no name of the code page reaches, for the error log: its folder, and its own name with
// the characters beyond ASCII as "?".
std::string ShownEntry(const std::string& folder, const std::wstring& name) {
    std::string shown = folder;
    for (wchar_t c : name) shown += c < 0x80 ? static_cast<char>(c) : '?';
    return shown;
}

}  // namespace

// One folder's entries as the file system listed them ("." and ".." left out), each by the name
// the program gives it (base::EntryName): in the ANSI code page, or by its short name where the
// code page cannot write it or its path would pass MAX_PATH.
struct ScanEngine::FileListing {
    struct Entry {
        std::string name;       // the name the entry's path is made of
        std::string shortName;  // upper-cased 8.3 name, "" when it has none
        std::string upper;      // upper-cased long name, or the short one where the long cannot be written
        std::string units;      // the long name as MatchedUnits gives it: "" for a name in ASCII
        DWORD attributes = 0;
        bool longAscii = false;  // `name` is the long name, all of it ASCII
        // KeyHash of the upper-cased name, the short name and the extension of each ("" hashed
        // where there is none), made once for every index that looks at the entry.
        unsigned long long nameKey = 0, shortKey = 0, extKey = 0, shortExtKey = 0;
        // A subfolder's own listing, made ahead when the search of this folder needed it; the walk
        // takes it rather than listing the subfolder again.
        mutable std::shared_ptr<const FileListing> listing;
    };
    std::vector<Entry> entries;
    bool listed = false;
    bool allLongAscii = true;                  // every entry, reached or not, is named by its long ASCII name
    DWORD error = 0;                           // why it was not listed
    std::vector<std::wstring> unreached;       // subfolders EntryName cannot name in this folder
    std::vector<std::wstring> unreachedFiles;  // files EntryName cannot name: no A call opens them

    static FileListing Of(const std::string& folder) {
        FileListing l;
        WIN32_FIND_DATAW fd;
        base::FindHandle h(FindFirstFileW(Pattern(folder), &fd));
        if (!h) {
            l.error = GetLastError();
            return l;
        }
        l.listed = true;
        l.entries.reserve(16);
        do l.Add(fd, folder);
        while (FindNextFileW(h.get(), &fd));
        return l;
    }

    // The search pattern of the whole folder: a path in ASCII with no part closing with a dot, nearly
    // every folder's, is taken as it is, without making strings anew for each folder.
    static const wchar_t* Pattern(const std::string& folder) {
        thread_local std::wstring pattern;
        bool plain = true;
        for (size_t i = 0; i < folder.size() && plain; ++i)
            plain = static_cast<unsigned char>(folder[i]) < 0x80 &&
                    !(folder[i] == '.' && i + 1 < folder.size() && (folder[i + 1] == '\\' || folder[i + 1] == '/'));
        if (plain) {
            pattern.assign(folder.begin(), folder.end());
            pattern += L"*.*";
        } else {
            pattern = SearchPattern(folder + "*.*");
        }
        return pattern.c_str();
    }

    void Add(const WIN32_FIND_DATAW& fd, const std::string& folder) {
        const wchar_t* n = fd.cFileName;
        if (n[0] == L'.' && (n[1] == 0 || (n[1] == L'.' && n[2] == 0))) return;
        Entry& e = entries.emplace_back();
        e.attributes = fd.dwFileAttributes;
        // Nearly every name is in ASCII and fits its path: the name and its upper case in one pass.
        const size_t length = AsciiLength(n);
        if (length != std::string::npos && length <= base::EntryNameRoom(fd, folder.size())) {
            AsciiUpper(n, length, e.upper, &e.name);
            e.longAscii = true;
            AddShortName(fd, e);
            return;
        }
        allLongAscii = false;
        bool byLong = false;
        if (!base::EntryName(fd, folder.size(), e.name, &byLong)) {
            entries.pop_back();
            // A name beyond the code page or too long for the path, and no short name to fall back
            // on (a volume that makes none): a file is counted as unread; a folder is walked by
            // its whole short path where that fits.
            if (!IsDirectory(fd.dwFileAttributes))
                unreachedFiles.push_back(n);
            else if (!IsReparsePoint(fd.dwFileAttributes))
                unreached.push_back(n);
            return;
        }
        // The long name where the code page writes it, else the name the entry is reached by.
        if (byLong || !base::ExactProgramText(n, wcslen(n), e.upper)) e.upper = e.name;
        e.upper = UCase(e.upper);
        AddShortName(fd, e);
        e.units = MatchedUnits(n);
    }

    // The one entry named `upper` (an upper-cased name in ASCII) by its long or its short name;
    // nullptr where there is none, where two are (one's long name, another's short one), or where
    // some entry of the folder is named otherwise than by its long ASCII name, whose long name the
    // listing then does not hold to compare.
    const Entry* Named(const std::string& upper) const {
        if (!allLongAscii) return nullptr;
        const Entry* hit = nullptr;
        for (const Entry& e : entries) {
            if (e.upper != upper && e.shortName != upper) continue;
            if (hit) return nullptr;
            hit = &e;
        }
        return hit;
    }

    // The length of a name all in ASCII; npos for one that is not.
    static size_t AsciiLength(const wchar_t* n) {
        size_t length = 0;
        wchar_t all = 0;
        for (; n[length]; ++length) all |= n[length];
        return all < 0x80 ? length : std::string::npos;
    }
    // An ASCII name upper-cased as base::UCase does it (a-z only), and as it is in `same`.
    static void AsciiUpper(const wchar_t* n, size_t length, std::string& upper, std::string* same = nullptr) {
        upper.resize(length);
        if (same) same->resize(length);
        for (size_t i = 0; i < length; ++i) {
            const char c = static_cast<char>(n[i]);
            if (same) (*same)[i] = c;
            upper[i] = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
        }
    }

    // The short name, and the keys of both names.
    static void AddShortName(const WIN32_FIND_DATAW& fd, Entry& e) {
        const wchar_t* n = fd.cAlternateFileName;
        if (const size_t length = n[0] ? AsciiLength(n) : 0; length != 0 && length != std::string::npos)
            AsciiUpper(n, length, e.shortName);  // nearly every short name: no copy to upper-case
        else if (n[0] && base::ExactProgramText(n, wcslen(n), e.shortName))
            e.shortName = UCase(e.shortName);
        e.nameKey = KeyHash(e.upper);
        e.extKey = KeyHash(ExtensionKey(e.upper));
        if (e.shortName.empty()) return;
        e.shortKey = KeyHash(e.shortName);
        e.shortExtKey = KeyHash(ExtensionKey(e.shortName));
    }
};

void ScanEngine::WalkFindDataForTest(const std::string& folder, const std::vector<WIN32_FIND_DATAW>& found) {
    FileListing listing;
    listing.listed = true;
    for (const WIN32_FIND_DATAW& fd : found) listing.Add(fd, folder);
    WalkFolder(folder, listing);
}

// Which keys there are, as two bits of one word for each: most names hold none, and a look at one
// word of a small table says so without a look-up in a large map (bits that are set may be other
// keys'). Keys of different maps are told apart by a tag. The walk's calls leave little of the
// table in the processor's caches from one folder to the next, so the table is no larger than its
// keys need: about sixteen bits a key, from one cache line up to 8 KB.
class KeyBits {
public:
    struct Probe {
        size_t word = 0;
        unsigned long long bits = 0;
    };
    void Add(unsigned long long hash, unsigned tag = 0) { keys_.emplace_back(hash, tag); }
    // Made once every key is added.
    void Seal() {
        size_t words = 8;
        while (words < 1024 && words * 64 < keys_.size() * 16) words *= 2;
        wordShift_ = 64;
        for (size_t w = words; w > 1; w /= 2) --wordShift_;
        words_.assign(words, 0);
        for (const auto& [hash, tag] : keys_) {
            const Probe p = ProbeOf(hash, tag);
            words_[p.word] |= p.bits;
        }
        keys_.clear();
        keys_.shrink_to_fit();
    }
    Probe ProbeOf(unsigned long long hash, unsigned tag = 0) const {
        const unsigned long long h = (hash ^ (tag * 0xC2B2AE3D27D4EB4Full)) * 0x9E3779B97F4A7C15ull;
        return {static_cast<size_t>(wordShift_ == 64 ? 0 : h >> wordShift_),
                1ull << (h >> 20 & 63) | 1ull << (h >> 26 & 63)};
    }
    bool Has(const Probe& p) const { return (words_[p.word] & p.bits) == p.bits; }
    void Prefetch(const Probe& p) const { __builtin_prefetch(&words_[p.word]); }

private:
    std::vector<std::pair<unsigned long long, unsigned>> keys_;
    std::vector<unsigned long long> words_{0};
    unsigned wordShift_ = 64;
};

// Which rows of lstSearch can have a hit in a folder, by what the folder holds.
struct ScanEngine::FileMatchIndex {
    unsigned long long generation = 0;
    std::vector<int> everyFolder;  // searched in every folder
    // Maps by name looked up by a part of a name, without making a string of it.
    struct TextHash {
        using is_transparent = void;
        size_t operator()(std::string_view text) const { return std::hash<std::string_view>()(text); }
    };
    template <class T>
    using ByText = std::unordered_map<std::string, T, TextHash, std::equal_to<>>;
    ByText<std::vector<int>> fileByName;  // exact file names
    // The keys of the maps by name, by extension and by subfolder.
    KeyBits keyBits;
    enum KeyTag : unsigned { kFileName, kExtension, kFolderName, kThroughFolder };
    void NoteKey(std::string_view key, KeyTag tag) { keyBits.Add(KeyHash(key), tag); }
    // Patterns of one key, those starting with fixed letters by their first three (or fewer): a
    // name is tried only on those it starts as (every .exe is not tried on every "adw...*.exe").
    struct GlobBucket {
        std::vector<int> wild;
        std::unordered_map<unsigned, std::vector<int>> byStart;
        unsigned lengths = 0;  // bit n: some key of n letters
        static constexpr size_t kStart = 3;
        static unsigned StartKey(const char* s, size_t n) {
            unsigned key = static_cast<unsigned>(n) << 24;
            for (size_t i = 0; i < n; ++i) key |= static_cast<unsigned>(static_cast<unsigned char>(s[i])) << (8 * i);
            return key;
        }
        void Add(int row, const std::string& upperPattern, const Glob& glob) {
            const char c = upperPattern[0];
            const size_t n = std::min(glob.Prefix().size(), kStart);
            if (c == '*' || c == '?' || c == '.' || n == 0) {
                wild.push_back(row);
                return;
            }
            byStart[StartKey(glob.Prefix().data(), n)].push_back(row);
            lengths |= 1u << n;
        }
    };
    ByText<GlobBucket> fileByExt;      // patterns ending in a fixed extension
    ByText<GlobBucket> fileByTrigram;  // patterns holding three fixed letters
    // Which trigram keys there are: a look at a bit answers most positions of a name without
    // making and hashing a key. Few patterns make one, and every position of a name looks, first
    // at the letters they start with.
    unsigned long long trigramStarts[4] = {};
    bool MayStartTrigram(char c) const {
        const auto u = static_cast<unsigned char>(c);
        return trigramStarts[u / 64] >> (u % 64) & 1;
    }
    KeyBits trigramBits;
    static unsigned long long TrigramHash(const char* p) {
        const unsigned long long key = static_cast<unsigned char>(p[0]) | static_cast<unsigned char>(p[1]) << 8 |
                                       static_cast<unsigned>(static_cast<unsigned char>(p[2])) << 16;
        return key * 0x9E3779B97F4A7C15ull;
    }
    std::unordered_map<char, std::vector<int>> fileByFirst;  // patterns starting with a fixed letter
    std::vector<int> fileOther;                              // other patterns: tried on every file
    ByText<std::vector<int>> byFolderName;                   // folder rows, rows deeper through a subfolder
    // Rows naming one entry of a subfolder ("sub\\name"), by the subfolder: matched against its listing.
    ByText<std::unique_ptr<FileMatchIndex>> throughFolder;
    std::vector<int> rows;  // every row added, in row order
    std::unordered_map<int, Glob> globs;
    std::vector<const Glob*> globOf;  // by row, into globs
    std::vector<int> globRows;        // every pattern row

    void Build(const base::ListItems& rows) {
        generation = rows.Generation();
        for (int i = 1; i <= rows.Count(); ++i) Add(i, UCase(rows(i).Text), rows(i).SubItems(2));
        Seal();
    }

private:
    void Add(int row, const std::string& kind, const std::string& name) {
        const bool file = kind == "MALWARE FILE";
        if (!file && kind != "MALWARE FOLDER") return;  // the search does nothing with other kinds
        rows.push_back(row);
        if (!PlainName(name)) {
            everyFolder.push_back(row);
            return;
        }
        const std::string upper = UCase(name);
        const size_t sep = upper.find_first_of("\\/");
        if (sep != std::string::npos) {
            // Reached through a subfolder: only where an entry of that name is.
            const std::string first = upper.substr(0, sep);
            const std::string rest = upper.substr(sep + 1);
            if (first.empty() || first == "." || first == ".." || HasWildcard(first) || first.back() == '.' ||
                first.back() == ' ')
                everyFolder.push_back(row);
            else if (rest.empty() || rest.find_first_of("\\/") != std::string::npos) {
                byFolderName[first].push_back(row);
                NoteKey(first, kFolderName);
            } else {
                std::unique_ptr<FileMatchIndex>& sub = throughFolder[first];
                if (!sub) sub = std::make_unique<FileMatchIndex>();
                NoteKey(first, kThroughFolder);
                sub->Add(row, kind, rest);
            }
            return;
        }
        if (!file) {
            if (HasWildcard(upper))
                everyFolder.push_back(row);
            else {
                byFolderName[upper].push_back(row);
                NoteKey(upper, kFolderName);
            }
            return;
        }
        if (!HasWildcard(upper)) {
            fileByName[upper].push_back(row);
            NoteKey(upper, kFileName);
            return;
        }
        const Glob& glob = globs.emplace(row, Glob(upper)).first->second;
        if (globOf.size() <= static_cast<size_t>(row)) globOf.resize(row + 1, nullptr);
        globOf[row] = &glob;
        globRows.push_back(row);
        const std::string ext(ExtensionKey(upper));
        const size_t dot = upper.rfind('.');
        if (dot != std::string::npos && !ext.empty() && !HasWildcard(ext)) {
            fileByExt[ext].Add(row, upper, glob);
            NoteKey(ext, kExtension);
        } else if (glob.Literal().size() >= 3) {
            fileByTrigram[glob.Literal().substr(0, 3)].Add(row, upper, glob);
            trigramBits.Add(TrigramHash(glob.Literal().data()));
            const auto start = static_cast<unsigned char>(glob.Literal()[0]);
            trigramStarts[start / 64] |= 1ull << (start % 64);
        } else if (upper[0] != '*' && upper[0] != '?' && upper[0] != '.')
            fileByFirst[upper[0]].push_back(row);
        else
            fileOther.push_back(row);
    }

    void Seal() {
        keyBits.Seal();
        trigramBits.Seal();
        for (auto& [name, sub] : throughFolder) sub->Seal();
    }

public:
    // The rows to search in the folder `folder` with these entries, in row order.
    std::vector<int> Candidates(const std::string& folder, const FileListing& listing) const {
        std::vector<int> out = everyFolder;
        const size_t count = listing.entries.size();
        Looks few[32];
        std::vector<Looks> many(count > std::size(few) ? count : 0);
        Looks* const looks = many.empty() ? few : many.data();
        FetchLooks(listing, looks);
        for (size_t i = 0; i < count; ++i) {
            const FileListing::Entry& e = listing.entries[i];
            if (IsDirectory(e.attributes))
                FolderRows(folder, e, looks[i], out);
            else if (!e.units.empty())
                BeyondAsciiRows(e, looks[i], out);
            else
                FileRows(e, looks[i], out);
        }
        std::sort(out.begin(), out.end());
        out.erase(std::unique(out.begin(), out.end()), out.end());
        return out;
    }

private:
    // The places in the table of keys an entry looks at: a file's by name and by extension, a
    // folder's by name and through it; each by its long and its short name.
    struct Looks {
        KeyBits::Probe name, shortName, other, shortOther;
    };

    // The walk's calls between two folders leave the table of keys out of the processor's caches:
    // the bits all the names of the folder look at are asked for first, and come in together
    // rather than one after the other.
    void FetchLooks(const FileListing& listing, Looks* looks) const {
        for (size_t i = 0; i < listing.entries.size(); ++i) {
            const FileListing::Entry& e = listing.entries[i];
            Looks& k = looks[i];
            const bool folder = IsDirectory(e.attributes);
            const bool withShort = !e.shortName.empty();
            keyBits.Prefetch(k.name = keyBits.ProbeOf(e.nameKey, folder ? kFolderName : kFileName));
            if (withShort)
                keyBits.Prefetch(k.shortName = keyBits.ProbeOf(e.shortKey, folder ? kFolderName : kFileName));
            if (folder) {
                keyBits.Prefetch(k.other = keyBits.ProbeOf(e.nameKey, kThroughFolder));
                if (withShort) keyBits.Prefetch(k.shortOther = keyBits.ProbeOf(e.shortKey, kThroughFolder));
                continue;
            }
            if (!e.units.empty()) continue;
            keyBits.Prefetch(k.other = keyBits.ProbeOf(e.extKey, kExtension));
            if (withShort) keyBits.Prefetch(k.shortOther = keyBits.ProbeOf(e.shortExtKey, kExtension));
        }
    }

    static void Take(const std::vector<int>& rows, std::vector<int>& out) {
        out.insert(out.end(), rows.begin(), rows.end());
    }

    // The rows of `key` in the map, where the table of keys says it may be there.
    void ByKey(const ByText<std::vector<int>>& map, std::string_view key, const KeyBits::Probe& probe,
               std::vector<int>& out) const {
        if (!keyBits.Has(probe)) return;
        const auto it = map.find(key);
        if (it != map.end()) Take(it->second, out);
    }

    // The pattern rows that match the name or the short name.
    void TryGlobs(const std::vector<int>& rows, const std::string& name, const std::string& shortName,
                  std::vector<int>& out) const {
        for (int row : rows) {
            const Glob& g = *globOf[row];
            if (g.Matches(name) || (!shortName.empty() && g.Matches(shortName))) out.push_back(row);
        }
    }

    // A pattern with fixed first letters matches only a name that starts with them, or with a
    // character beyond ASCII (kAnyUnit), which may be any.
    void ByStart(const GlobBucket& b, const std::string& name, std::vector<int>& out) const {
        if (name.empty() || b.byStart.empty()) return;
        const size_t n = std::min(name.size(), GlobBucket::kStart);
        if (std::find(name.begin(), name.begin() + n, kAnyUnit) != name.begin() + n) {
            for (const auto& [start, rows] : b.byStart) TryGlobs(rows, name, std::string(), out);
            return;
        }
        for (size_t k = 1; k <= n; ++k)
            if (b.lengths & (1u << k))
                if (const auto it = b.byStart.find(GlobBucket::StartKey(name.data(), k)); it != b.byStart.end())
                    TryGlobs(it->second, name, std::string(), out);
    }

    // The patterns of one key (an extension, a trigram) that match the entry.
    void BucketByKey(const ByText<GlobBucket>& map, std::string_view key, const FileListing::Entry& e,
                     std::vector<int>& out) const {
        const auto it = map.find(key);
        if (it == map.end()) return;
        TryGlobs(it->second.wild, e.upper, e.shortName, out);
        ByStart(it->second, e.upper, out);
        ByStart(it->second, e.shortName, out);
    }

    // The patterns starting with the letter that match the entry.
    void ByFirstLetter(char first, const FileListing::Entry& e, std::vector<int>& out) const {
        const auto it = fileByFirst.find(first);
        if (it != fileByFirst.end()) TryGlobs(it->second, e.upper, e.shortName, out);
    }

    // The patterns holding one of the name's trigrams that match the entry.
    void ByTrigrams(const std::string& name, const FileListing::Entry& e, std::vector<int>& out) const {
        for (size_t i = 0; i + 3 <= name.size(); ++i)
            if (MayStartTrigram(name[i]) && trigramBits.Has(trigramBits.ProbeOf(TrigramHash(name.data() + i))))
                BucketByKey(fileByTrigram, std::string_view(name).substr(i, 3), e, out);
    }

    // A subfolder: the folder rows of its name, and the rows through it, matched against its own
    // listing. A path that reaches it by its short name, or through a link, is left to the
    // directory search.
    void FolderRows(const std::string& folder, const FileListing::Entry& e, const Looks& k,
                    std::vector<int>& out) const {
        ByKey(byFolderName, e.upper, k.name, out);
        if (!e.shortName.empty()) ByKey(byFolderName, e.shortName, k.shortName, out);
        if (throughFolder.empty()) return;
        if (const auto it = keyBits.Has(k.other) ? throughFolder.find(e.upper) : throughFolder.end();
            it != throughFolder.end()) {
            if (IsReparsePoint(e.attributes)) {
                Take(it->second->rows, out);
            } else {
                if (!e.listing)
                    e.listing = std::make_shared<const FileListing>(FileListing::Of(folder + e.name + "\\"));
                if (e.listing->listed)
                    Take(it->second->Candidates(folder + e.name + "\\", *e.listing), out);
                else
                    Take(it->second->rows, out);
            }
        }
        if (!e.shortName.empty())
            if (const auto it = keyBits.Has(k.shortOther) ? throughFolder.find(e.shortName) : throughFolder.end();
                it != throughFolder.end())
                Take(it->second->rows, out);
    }

    // A file whose name holds characters beyond ASCII (written in the code page or not) is matched
    // by its characters, each of those beyond ASCII taken for any character of a definition; and
    // by its short name.
    void BeyondAsciiRows(const FileListing::Entry& e, const Looks& k, std::vector<int>& out) const {
        for (const auto& [exact, rows] : fileByName)
            if (exact.size() == e.units.size() && SameUnits(exact, e.units.data())) Take(rows, out);
        TryGlobs(globRows, e.units, e.shortName, out);
        if (!e.shortName.empty()) ByKey(fileByName, e.shortName, k.shortName, out);
    }

    // A file named in ASCII: exact names, then the patterns by extension, first letter and trigram,
    // by its long name and its short one; then the patterns tried on every file.
    void FileRows(const FileListing::Entry& e, const Looks& k, std::vector<int>& out) const {
        ByKey(fileByName, e.upper, k.name, out);
        const std::string_view ext = ExtensionKey(e.upper);
        if (keyBits.Has(k.other)) BucketByKey(fileByExt, ext, e, out);
        if (!e.upper.empty() && !fileByFirst.empty()) ByFirstLetter(e.upper[0], e, out);
        if (!fileByTrigram.empty()) ByTrigrams(e.upper, e, out);
        if (!e.shortName.empty()) {
            ByKey(fileByName, e.shortName, k.shortName, out);
            const std::string_view shortExt = ExtensionKey(e.shortName);
            if (shortExt != ext && keyBits.Has(k.shortOther)) BucketByKey(fileByExt, shortExt, e, out);
            if (e.shortName[0] != e.upper[0] && !fileByFirst.empty()) ByFirstLetter(e.shortName[0], e, out);
            if (!fileByTrigram.empty()) ByTrigrams(e.shortName, e, out);
        }
        if (!fileOther.empty()) TryGlobs(fileOther, e.upper, e.shortName, out);
    }
};

void ScanEngine::CountFileProgress() {
    if (progress_) progress_->FileCounters(FilesSeen, FoldersSearched);
}

// A folder that went while the walk reached it is not an unread folder: temporary folders come and
// go during a scan. One that refuses its listing as a folder being deleted does is listed again,
// messages let through, until it has gone or lists, for a moment at most; one still refused then is
// unread.
ScanEngine::FileListing ScanEngine::ListFolder(const std::string& folder) {
    FileListing listing = FileListing::Of(folder);
    const ULONGLONG until = GetTickCount64() + kGoingMs;
    while (!listing.listed && !NotThere(listing.error)) {
        if (FolderGone(folder)) {
            listing.error = ERROR_PATH_NOT_FOUND;
            break;
        }
        if (!MayBeGoing(listing.error) || gb_scanAborted || GetTickCount64() >= until) break;
        YieldToMessages();
        Sleep(kGoingStepMs);
        listing = FileListing::Of(folder);
    }
    return listing;
}

void ScanEngine::subShowFolderList(const std::string& sFolder) {
    if (!gb_scanRestoreFolder &&
        (UCase(sFolder) == UCase(gb_restoreFolder) || UCase(sFolder) == UCase(gb_restoreFolder + "\\")))
        return;
    WalkFolder(sFolder, ListFolder(sFolder));
}

void ScanEngine::WalkFolder(const std::string& sFolder, const FileListing& listing, size_t namedFrom) {
    if (!gb_scanRestoreFolder &&
        (UCase(sFolder) == UCase(gb_restoreFolder) || UCase(sFolder) == UCase(gb_restoreFolder + "\\")))
        return;
    namedFrom = std::min(namedFrom, sFolder.size());
    // A folder that is there and cannot be listed, and subfolders no path can name, are not clean:
    // they are counted and named.
    if (!listing.listed && !NotThere(listing.error))
        UnreadFolder(sFolder, base::ErrorDescription(base::RuntimeErrorFromWin32(listing.error)));
    std::string current;
    base::TrapWith(
        [&] {
            for (const FileListing::Entry& e : listing.entries) {
                YieldToMessages();
                if (gb_scanAborted) return;
                current = e.name;
                if (!IsDirectory(e.attributes)) {
                    ++FilesSeen;
                    CountFileProgress();
                    continue;
                }
                // A junction or symbolic link may lead back up the tree: it is not followed. What
                // it points to is walked where it really is.
                if (IsReparsePoint(e.attributes)) continue;
                std::string child;
                child.reserve(sFolder.size() + e.name.size() + 1);
                child.append(sFolder).append(e.name) += '\\';
                if (!skippedFolders.empty() && skippedFolders.count(UCase(child))) continue;
                ShowCurrentItem(child);
                YieldToMessages();
                if (useFileIndex) {
                    // A listing made ahead that was refused is asked again, as one made now.
                    const std::shared_ptr<const FileListing> ahead = std::move(e.listing);
                    FileListing now;
                    if (!ahead || !ahead->listed) now = ListFolder(child);
                    const FileListing& childListing = ahead && ahead->listed ? *ahead : now;
                    const size_t childNamedFrom = e.longAscii ? namedFrom : child.size();
                    SearchFolder(child, &childListing, childNamedFrom);
                    WalkFolder(child, childListing, childNamedFrom);
                } else {
                    subFileSearchPerDefinition(child);
                    subShowFolderList(child);
                }
            }
            // A file no name reaches is seen and not searched: counted and named, never passed over
            // as clean.
            for (const std::wstring& name : listing.unreachedFiles) {
                ++FilesSeen;
                UnreadFile(ShownEntry(sFolder, name),
                           "no path the program can use names it (its name beyond the ANSI code page, or its path "
                           "too long, and no short name)");
            }
            if (!listing.unreachedFiles.empty()) CountFileProgress();
            // Subfolders no name fits in this folder's path: walked by the short form of their whole
            // path where that fits, else counted and named.
            for (const std::wstring& name : listing.unreached) {
                if (gb_scanAborted) return;
                const std::string child = base::ShortFolderPath(sFolder, name);
                if (child.empty()) {
                    const std::string shown = ShownEntry(sFolder, name);
                    UnreadFolder(
                        shown + "\\",
                        "no path the program can use names it (its name beyond the ANSI code page, or its path "
                        "too long, even by short names)");
                    continue;
                }
                current = child;
                ShowCurrentItem(child);
                if (useFileIndex) {
                    const FileListing childListing = ListFolder(child);
                    SearchFolder(child, &childListing);
                    WalkFolder(child, childListing);
                } else {
                    subFileSearchPerDefinition(child);
                    subShowFolderList(child);
                }
            }
        },
        [&] {
            return "Method: subShowFolderList, File Name: " + current + ", sFolder: " + sFolder +
                   ", sPath: " + sFolder + "*.*";
        });
}

void ScanEngine::subFileSearch(const std::string& sPath) {
    if (!useFileIndex) {
        subFileSearchPerDefinition(sPath);
        return;
    }
    const FileListing listing = ListFolder(sPath);
    SearchFolder(sPath, &listing);
}

void ScanEngine::subFileSearchPerDefinition(const std::string& sPath) { SearchFolder(sPath, nullptr); }

void ScanEngine::SearchFolder(const std::string& sPath, const FileListing* listing, size_t namedFrom) {
    std::string lastRecorded;
    base::TrapWith(
        [&] {
            if (gb_fileGroupsLoaded && gb_advancedScanning && !DoWeSkipThisFolder(sPath)) searchFilesAdvanced(sPath);
            ++FoldersSearched;
            CountFileProgress();

            const base::ListItems& rows = lists.lstSearch.ListItems;
            if (!listing) {
                for (int i = 1; i <= rows.Count(); ++i) {
                    if (gb_scanAborted) return;
                    YieldToMessages();
                    SearchRow(sPath, i, lastRecorded);
                }
                return;
            }
            if (!listing->listed) {
                // Not listable, yet a named entry may still be reachable: ask for each one.
                for (int i = 1; i <= rows.Count(); ++i) {
                    if (gb_scanAborted) return;
                    YieldToMessages();
                    SearchRow(sPath, i, lastRecorded);
                }
                return;
            }
            if (!fileIndex_ || fileIndex_->generation != rows.Generation()) {
                auto index = std::make_shared<FileMatchIndex>();
                index->Build(rows);
                fileIndex_ = index;
            }
            const std::shared_ptr<FileMatchIndex> index = fileIndex_;  // recording may rebuild it
            for (int i : index->Candidates(sPath, *listing)) {
                if (gb_scanAborted) return;
                YieldToMessages();
                if (i > rows.Count()) break;
                SearchRow(sPath, i, lastRecorded, listing, namedFrom);
            }
        },
        [&] { return "Method: subFileSearch, retFolderName: " + lastRecorded + ", sPath: " + sPath; });
}

// One definition in one folder, as the directory search answers it.
void ScanEngine::SearchRow(const std::string& sPath, int row, std::string& lastRecorded, const FileListing* listing,
                           size_t namedFrom) {
    const base::ListItem& r = std::as_const(lists.lstSearch.ListItems)(row);
    const std::string name = r.SubItems(2);
    const std::string spy = r.SubItems(1);
    const std::string kind = UCase(r.Text);
    if (kind == "MALWARE FILE") {
        if (listing && FoundInListing(sPath, name, spy, *listing, lastRecorded)) return;
        const std::string pattern = sPath + name;
        const std::string parent = ParentFolderName(pattern);
        // A find handle of its own: recording may search directories meanwhile. Wide, so that a
        // name the code page cannot write is found by its short name, never by a look-alike.
        WIN32_FIND_DATAW fd;
        base::FindHandle h(FindFirstFileW(SearchPattern(pattern).c_str(), &fd));
        if (!h) return;
        std::string entry;
        do {
            if (IsDirectory(fd.dwFileAttributes) || !base::EntryName(fd, parent.size() + 1, entry)) continue;
            const std::string full = parent + "\\" + entry;
            lastRecorded = full;
            AddSpytoListview("Malware File", full, spy, 3, full, "", "");
        } while (FindNextFileW(h.get(), &fd));
    } else if (kind == "MALWARE FOLDER") {
        if (!base::FolderExists(sPath + name)) return;
        // By the name it has on the disk, not the definition's spelling.
        std::string folder = FolderOnDisk(sPath, name, listing, namedFrom);
        // Else resolved part by part, a folder ending in a dot or blank as itself.
        if (folder.empty()) folder = base::ProgramPath(sPath + name);
        if (folder.empty()) folder = results::ProgramName(AbsolutePathName(sPath + name));
        lastRecorded = folder;
        AddSpytoListview("Malware Folder", folder, spy, 4, folder, "", "");
        // Its content through a path the calls take, past MAX_PATH too.
        FindFiles(base::WalkablePath(folder, base::kMaxNamedFolder - 1), "*.*", spy);
    }
}

// An exact name in a folder just listed: the entry the directory search would find is in the
// listing already, so only whether it is still a file is asked, and no directory is opened for it.
// False, leaving the row to the directory search, for anything that search may answer otherwise:
// a name it takes apart or trims, an entry named other than by its long ASCII name, two entries
// of that name (a long and another's short one), one whose state cannot be read.
bool ScanEngine::FoundInListing(const std::string& sPath, const std::string& name, const std::string& spy,
                                const FileListing& listing, std::string& lastRecorded) {
    if (sPath.empty() || sPath.back() != '\\' || !PlainName(name) || HasWildcard(name) ||
        name.find_first_of("\\/") != std::string::npos)
        return false;
    const FileListing::Entry* hit = listing.Named(UCase(name));
    if (!hit) return false;
    const std::string full = sPath + hit->name;
    WIN32_FILE_ATTRIBUTE_DATA now;
    if (!GetFileAttributesExW(SearchPattern(full).c_str(), GetFileExInfoStandard, &now))
        return NotThere(GetLastError());  // gone since the listing: nothing to find
    if (IsDirectory(now.dwFileAttributes)) return true;
    lastRecorded = full;
    AddSpytoListview("Malware File", full, spy, 3, full, "", "");
    return true;
}

namespace {
// A part of a path that names one entry: no "." or "..", no separator or wildcard.
bool OneEntry(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find_first_of("\\/*?:") == std::string::npos;
}
// A definition's name the system takes as it is in a full path: one entry, no closing dot or blank
// (which the full path drops).
bool TakenAsItIs(const std::string& name) { return OneEntry(name) && name.back() != '.' && name.back() != ' '; }
}  // namespace

std::string ScanEngine::FolderOnDisk(const std::string& sPath, const std::string& name, const FileListing* listing,
                                     size_t namedFrom) {
    // Only a drive's folder, each part one entry. The walk's folders are named by the entries it
    // listed, a closing dot or blank included ("dot.\\"): each is looked up as the entry it is.
    if (!TakenAsItIs(name) || sPath.size() < 3 || sPath[1] != ':' || sPath[2] != '\\' || sPath.back() != '\\')
        return {};
    for (size_t at = 3; at < sPath.size();) {
        const size_t end = sPath.find('\\', at);
        if (!OneEntry(sPath.substr(at, end - at))) return {};
        at = end + 1;
    }
    const DiskFolder& in = DiskFolderWalked(sPath, namedFrom);
    // The folder's own entry, where the listing holds it by its long name in ASCII: that name.
    if (const FileListing::Entry* e = listing && !in.named.empty() ? listing->Named(UCase(name)) : nullptr;
        e && IsDirectory(e->attributes))
        return in.named + (in.named.back() == '\\' ? "" : "\\") + e->name;
    WIN32_FIND_DATAW fd;
    if (in.named.empty() || !base::FindEntry(in.longForm, base::WidePath(name), fd) ||
        !(fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
        return {};
    return Within(in, fd).named;
}

// The entry `fd` of the folder `in`, by its long form and its name on the disk ("" when it has none).
ScanEngine::DiskFolder ScanEngine::Within(const DiskFolder& in, const WIN32_FIND_DATAW& fd) {
    std::string own;
    if (!base::ProgramPart(fd, own)) return {};
    return {in.longForm + fd.cFileName + L"\\", in.named + (in.named.back() == '\\' ? "" : "\\") + own};
}

const ScanEngine::DiskFolder& ScanEngine::DiskFolderOf(const std::string& folder) {
    if (const auto it = diskFolders_.find(folder); it != diskFolders_.end()) return it->second;
    DiskFolder d;
    if (folder.size() == 3) {
        std::string root = folder;
        if (root[0] >= 'a' && root[0] <= 'z') root[0] = static_cast<char>(root[0] - 'a' + 'A');
        d = {L"\\\\?\\" + base::WidePath(root), root};
    } else {
        const size_t slash = folder.find_last_of('\\', folder.size() - 2);
        const DiskFolder& parent = DiskFolderOf(folder.substr(0, slash + 1));
        const std::string part = folder.substr(slash + 1, folder.size() - slash - 2);
        WIN32_FIND_DATAW fd;
        if (!parent.named.empty() && base::FindEntry(parent.longForm, base::WidePath(part), fd)) d = Within(parent, fd);
    }
    return diskFolders_[folder] = std::move(d);
}

// The folder `folder` as the walk reached it: after `namedFrom` characters its path holds the
// entries' own long names, so only the part before them is looked up.
const ScanEngine::DiskFolder& ScanEngine::DiskFolderWalked(const std::string& folder, size_t namedFrom) {
    if (namedFrom >= folder.size()) return DiskFolderOf(folder);
    if (const auto it = diskFolders_.find(folder); it != diskFolders_.end()) return it->second;
    DiskFolder d = DiskFolderOf(folder.substr(0, namedFrom));
    for (size_t at = namedFrom; at < folder.size() && !d.named.empty();) {
        const size_t end = folder.find('\\', at);
        const std::string part = folder.substr(at, end - at);
        d.longForm += base::WidePath(part) + L"\\";
        d.named += (d.named.back() == '\\' ? "" : "\\") + part;
        at = end + 1;
    }
    return diskFolders_[folder] = std::move(d);
}

// ---- folder-tree nodes

void ScanEngine::scanThisFolder(const std::string& nodeFullPath) {
    std::string folder;
    const bool ok = base::Trap("scanThisFolder", [&] {
        const size_t p = nodeFullPath.find(':');
        // The drive node carries the letter, the colon and one more character ("Label (X:)").
        if (p == std::string::npos || p == 0 || p + 2 > nodeFullPath.size()) base::Raise(base::errInvalidProcedureCall);
        folder = nodeFullPath.substr(p - 1, 2) + nodeFullPath.substr(p + 2);
    });
    // A node path that names no drive would scan some other folder: nothing is scanned.
    if (!ok) return;
    folder = WalkStart(folder);
    subShowFolderList(folder);
    subFileSearch(folder);
}

bool ScanEngine::isNodeInSelectedFolders(const std::string& nodeFullPath) {
    for (size_t i = 2; i < selectedFolders.size(); ++i) {
        YieldToMessages();
        if (!selectedFolders[i].empty() && nodeFullPath.find(selectedFolders[i]) != std::string::npos) return true;
    }
    return false;
}

}  // namespace scanner

/*
 * Reads and writes record files: each record is a fixed number of escaped field lines, optionally
 * followed by one details line of percent-encoded key=value pairs. ReadRecords and WriteRecords
 * work on whole text in memory. ReadRecordFile streams a file through RecordScanner, which turns
 * any details value longer than the hold limit into a mark carrying its length and check, and
 * notes the file offset where the value starts. WriteRecordsTo later finds that offset again
 * through StreamStoredValue and copies the value's bytes unchanged, so the source file must still
 * be as it was when read. The last part maps item states to stored English words and to the
 * current language pack's words.
 */
#include "guards/Records.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "base/EscapedField.h"
#include "base/Handles.h"
#include "base/ProgramText.h"
#include "base/RuntimeError.h"
#include "base/Text.h"
#include "base/TextFile.h"
#include "core/IniFiles.h"
#include "core/modLanguage.h"
#include "core/modMain.h"

namespace guards {
namespace {

// Prefix of a details line; a field line written by EncodeField is told apart from a details line
// only by this prefix.
const char kDetails[] = "=?d:";

bool StartsWith(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

}  // namespace

std::string EncodeField(const std::string& field) { return base::EscapeLineField(field); }

std::string DecodeField(const std::string& line) { return base::UnescapeLineField(line); }

// An empty map gives an empty string, so WriteRecords writes no details line at all. PercentEncode
// is given "&=", the two characters DecodeDetails splits on.
std::string EncodeDetails(const Details& details) {
    if (details.empty()) return {};
    std::string out = kDetails;
    bool first = true;
    for (const auto& [k, v] : details) {
        if (!first) out += '&';
        first = false;
        out += base::PercentEncode(k, "&=") + "=" + base::PercentEncode(v, "&=");
    }
    return out;
}

bool IsDetailsLine(const std::string& line) { return StartsWith(line, kDetails); }

// Splits on '&', then on each pair's first '=', so a value may contain '=' ("=?d:a=1&b=x=y" gives
// a→1, b→x=y). Pairs without '=' are skipped, and a repeated key keeps its last value.
Details DecodeDetails(const std::string& line) {
    Details d;
    if (!IsDetailsLine(line)) return d;
    // sizeof counts the array's closing NUL, so one is taken off to get the prefix length.
    std::string rest = line.substr(sizeof(kDetails) - 1);
    size_t pos = 0;
    while (pos <= rest.size()) {
        size_t amp = rest.find('&', pos);
        std::string pair = rest.substr(pos, amp == std::string::npos ? std::string::npos : amp - pos);
        size_t eq = pair.find('=');
        if (eq != std::string::npos)
            d[base::PercentDecode(pair.substr(0, eq))] = base::PercentDecode(pair.substr(eq + 1));
        if (amp == std::string::npos) break;
        pos = amp + 1;
    }
    return d;
}

// A record with fewer fields than fieldsPerRecord is padded with empty lines, and extra fields are
// dropped, so every record takes exactly fieldsPerRecord lines.
std::string WriteRecords(const std::vector<LineRecord>& records, size_t fieldsPerRecord) {
    std::string out;
    for (const auto& r : records) {
        for (size_t i = 0; i < fieldsPerRecord; ++i)
            out += EncodeField(i < r.fields.size() ? r.fields[i] : "") + "\r\n";
        std::string d = EncodeDetails(r.details);
        if (!d.empty()) out += d + "\r\n";
    }
    return out;
}

// Splits on LF and drops one CR before it: "a\r\nb\n" gives ["a","b"]. A final LF adds no empty
// line, text after the last LF is kept as a line, and empty text gives no lines.
std::vector<std::string> SplitRecordLines(const std::string& text) {
    std::vector<std::string> lines;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t nl = text.find('\n', pos);
        if (nl == std::string::npos) {
            lines.push_back(text.substr(pos));
            break;
        }
        size_t end = (nl > pos && text[nl - 1] == '\r') ? nl - 1 : nl;
        lines.push_back(text.substr(pos, end - pos));
        pos = nl + 1;
    }
    return lines;
}

// Tolerant reader: a details line met at field 1 or later ends the record's fields early, and the
// rest are filled with empty strings and flagged in *truncated. With 3 fields and lines x,
// "=?d:a=1", y, z, w, the first record is x,"","" with details a=1 and the second is y,z,w. A
// details line at field 0 is read as a plain field.
std::vector<LineRecord> ReadRecords(const std::string& text, size_t fieldsPerRecord, bool* truncated) {
    if (truncated) *truncated = false;
    std::vector<LineRecord> records;
    std::vector<std::string> lines = SplitRecordLines(text);
    size_t i = 0;
    while (i < lines.size()) {
        LineRecord r;
        for (size_t f = 0; f < fieldsPerRecord; ++f) {
            if (i < lines.size() && !(f > 0 && IsDetailsLine(lines[i]))) {
                r.fields.push_back(DecodeField(lines[i++]));
            } else {
                if (truncated) *truncated = true;
                r.fields.emplace_back();
            }
        }
        if (i < lines.size() && IsDetailsLine(lines[i])) r.details = DecodeDetails(lines[i++]);
        records.push_back(std::move(r));
    }
    return records;
}

// Two uppercase digits per byte, high nibble first: byte 0x0A gives "0A".
std::string ToHex(const std::string& bytes) {
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

// Inverse of ToHex. Odd length or any character HexDigitValue rejects gives nullopt.
std::optional<std::string> FromHex(const std::string& hex) {
    if (hex.size() % 2) return std::nullopt;
    std::string out;
    out.reserve(hex.size() / 2);
    for (size_t i = 0; i < hex.size(); i += 2) {
        int hi = base::HexDigitValue(hex[i]), lo = base::HexDigitValue(hex[i + 1]);
        if (hi < 0 || lo < 0) return std::nullopt;
        out += static_cast<char>(hi * 16 + lo);
    }
    return out;
}

// Accepts 1 to 10 decimal digits, leading zeros allowed, with a value up to 0xFFFFFFFF:
// "4294967295" passes and "4294967296" fails.
std::optional<unsigned long> RecordNumber(const std::string& text) {
    if (text.empty() || text.size() > 10 || text.find_first_not_of("0123456789") != std::string::npos)
        return std::nullopt;
    // Cannot throw: the checks above leave only digits, at most ten of them, which fit in unsigned
    // long long.
    const unsigned long long n = std::stoull(text);
    if (n > 0xFFFFFFFFull) return std::nullopt;
    return static_cast<unsigned long>(n);
}

namespace {

// 1 MiB: the most bytes read from a file at once, and the hold used when rescanning for a stored
// value.
constexpr size_t kPiece = 1 << 20;
// Mark prefix for a value left in the file. It starts with byte 0x01, which is distinct from
// ordinary details text.
const char kStored[] = "\x01stored:";

// Keeps damage messages short: at most 60 characters of the line, then "...".
std::string Quoted(const std::string& line) {
    return "\"" + (line.size() > 60 ? line.substr(0, 60) + "..." : line) + "\"";
}

// An editor's UTF-16 save as the program's text; "" and `damage` set when it holds characters the
// program's text cannot hold exactly.
std::string RecordText(const std::string& bytes, std::string& damage) {
    std::string text;
    if (!base::ExactUtf16Text(bytes, text))
        damage = "it was saved as UTF-16 with characters this program cannot read back exactly";
    return text;
}

// FNV-1a over bytes, continuing from hash h. The multiplier is the standard 64-bit FNV prime.
unsigned long long Fnv(unsigned long long h, const char* p, size_t n) {
    for (size_t i = 0; i < n; ++i) h = (h ^ static_cast<unsigned char>(p[i])) * 1099511628211ull;
    return h;
}
// The standard 64-bit FNV offset basis; check is reset to this value for each value.
constexpr unsigned long long kFnvBasis = 14695981039346656037ull;

// The pairs of a details line fed a piece at a time: a value longer than `hold` is not kept but
// counted and checked, and given as a mark that names its length and check; its place is noted.
struct DetailsParser {
    size_t hold;
    Details details;
    // Where each mark is recorded with its value's starting file offset; may be null.
    std::map<std::string, unsigned long long>* stored;
    std::string key, value;
    bool inValue = false, deferred = false, pendingCr = false;
    // start is the value's file offset, length counts its bytes, and check is the running hash.
    unsigned long long start = 0, length = 0, check = kFnvBasis;

    // offset is the file offset of p[0]. Outside a value, bytes build the key until '='; a '&'
    // there discards a key that had no '='. Inside a value, whole runs up to the next '&' go to
    // Append at once.
    void Feed(const char* p, size_t n, unsigned long long offset) {
        size_t i = 0;
        while (i < n) {
            if (!inValue) {
                const char c = p[i++];
                if (c == '=') {
                    inValue = true;
                    // i has already moved past '=', so start is the offset of the value's first
                    // byte.
                    start = offset + i;
                } else if (c == '&') {
                    key.clear();
                } else if (key.size() < 4096) {
                    key += c;
                }
                continue;
            }
            const void* amp = std::memchr(p + i, '&', n - i);
            const size_t stop = amp ? static_cast<size_t>(static_cast<const char*>(amp) - p) : n;
            Append(p + i, stop - i);
            i = stop;
            if (amp) {
                Finish(false);
                ++i;
            }
        }
    }
    // The check covers every byte, eight at a time whatever the pieces it comes in: with the length
    // it tells the value from another.
    std::string carry;
    // A CR at the end of a piece is held back until more bytes arrive, because only the line's
    // final CR is left out of the length and check.
    void Count(const char* s, size_t k) {
        if (!k) return;
        if (pendingCr) Counted("\r", 1), pendingCr = false;
        if (s[k - 1] == '\r') pendingCr = true, --k;  // the CR of the line's end is no part of it
        Counted(s, k);
    }
    // carry holds up to 7 bytes between calls, so words always start at multiples of 8 from the
    // value's start. For example, 5 bytes then 10 bytes give words at bytes 0–7 and 8–15, however
    // the pieces split.
    void Counted(const char* s, size_t k) {
        length += k;
        if (!carry.empty()) {
            const size_t take = std::min(k, 8 - carry.size());
            carry.append(s, take);
            s += take, k -= take;
            if (carry.size() < 8) return;
            Word(carry.data());
            carry.clear();
        }
        for (; k >= 8; s += 8, k -= 8) Word(s);
        carry.assign(s, k);
    }
    // Mixes one 8-byte word: xor, multiply by the FNV prime, then fold the high bits down by a
    // shift of 29.
    void Word(const char* p) {
        unsigned long long w;
        std::memcpy(&w, p, 8);
        check = (check ^ w) * 1099511628211ull;
        check ^= check >> 29;
    }
    // The 0–7 bytes left over are hashed one at a time with Fnv, so values that differ only in
    // their tail still differ in check.
    unsigned long long Checked() {
        if (!carry.empty()) check = Fnv(check, carry.data(), carry.size());
        carry.clear();
        return check;
    }
    // While the value fits within hold it is buffered. Once it grows past hold, the buffer is
    // counted, freed, and every later byte is only counted.
    void Append(const char* s, size_t k) {
        if (deferred) return Count(s, k);
        value.append(s, k);
        if (value.size() <= hold) return;
        deferred = true;
        Count(value.data(), value.size());
        value.clear();
        value.shrink_to_fit();
    }
    // lineEnd tells the line's end from a '&'. Before a '&', a held-back CR belongs to the value;
    // at the line's end it is dropped. A line that ends while still in a key records nothing.
    void Finish(bool lineEnd) {
        if (inValue) {
            if (deferred) {
                if (pendingCr && !lineEnd) Counted("\r", 1);
                char text[64];
                // Mark text, e.g. "\x01stored:3000000:" followed by 16 hex digits. It is at most
                // 46 characters, so the 64-byte buffer is enough.
                snprintf(text, sizeof text, "%s%llu:%016llX", kStored, length, Checked());
                details[base::PercentDecode(key)] = text;
                if (stored) (*stored)[text] = start;
            } else {
                // A short value at the line's end still carries the CR of CRLF, which Next left in
                // the bytes it fed.
                if (lineEnd && !value.empty() && value.back() == '\r') value.pop_back();
                details[base::PercentDecode(key)] = base::PercentDecode(value);
            }
        }
        // The parser is reused for the next pair on the same line, so every piece of per-value
        // state returns to its start.
        key.clear();
        value.clear();
        inValue = deferred = pendingCr = false;
        carry.clear();
        length = 0;
        check = kFnvBasis;
    }
};

// Reads a record file a piece at a time, a line at a time, in bounded memory: a details line longer
// than `hold` is parsed as it comes. An editor's UTF-16 save is read whole and taken as text.
class RecordScanner {
public:
    // The file is opened sharing read and write, and read in pieces through Fill. A failed open
    // leaves damage set, so Next returns false at once.
    RecordScanner(const std::string& path, size_t hold) : hold_(hold) {
        file_.reset(CreateFileW(base::LongForm(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
        if (!file_) {
            const DWORD e = GetLastError();
            // A zero error code is reported as access denied so the message still names a cause.
            damage = "it cannot be read (" +
                     base::ErrorDescription(base::RuntimeErrorFromWin32(e ? e : ERROR_ACCESS_DENIED)) +
                     "; another program may hold it open)";
            return;
        }
        if (!Fill()) return;
        // A UTF-16 byte order mark means an editor's save: the whole file is read and converted,
        // and scanning then works on the converted text in buf_.
        if (buf_.compare(0, 2, "\xff\xfe") == 0 || buf_.compare(0, 2, "\xfe\xff") == 0) {
            std::string bytes = buf_;
            while (Fill()) bytes += buf_;
            buf_ = RecordText(bytes, damage);
            eof_ = true;
            // The converted text is already wholly in memory, so no line is treated as long.
            hold_ = SIZE_MAX;
        } else {
            // Any other byte order mark, as measured by ByteOrderMarkLength, is skipped.
            pos_ = base::ByteOrderMarkLength(buf_);
        }
    }
    // The next line (its pairs in `details` for a details line); false at the end or on damage.
    bool Next(std::string& line, Details& details) {
        line.clear();
        details.clear();
        if (!damage.empty()) return false;
        DetailsParser parser;
        parser.hold = hold_;
        parser.stored = &stored;
        bool long_ = false, any = false;
        for (;;) {
            if (pos_ >= buf_.size() && !Fill()) {
                if (any) damage = "it ends inside its last line (line " + std::to_string(number_ + 1) + ")";
                return false;
            }
            any = true;
            const size_t nl = buf_.find('\n', pos_);
            const size_t end = nl == std::string::npos ? buf_.size() : nl;
            // Only the part up to the LF in this piece is checked; a later piece's part of the
            // line is checked when it arrives.
            if (std::memchr(buf_.data() + pos_, '\0', end - pos_)) {
                damage = "line " + std::to_string(number_ + 1) + " holds bytes that are no text";
                return false;
            }
            if (long_) {
                parser.Feed(buf_.data() + pos_, end - pos_, at_ + pos_);
            } else {
                line.append(buf_, pos_, end - pos_);
                // A line over hold is damage unless it is a details line. The details line is then
                // parsed as it streams in, and line keeps only the "=?d:" prefix that callers test
                // with IsDetailsLine.
                if (line.size() > hold_) {
                    if (!IsDetailsLine(line)) {
                        damage = "line " + std::to_string(number_ + 1) + " is longer than any line of a record";
                        return false;
                    }
                    long_ = true;
                    const size_t head = sizeof "=?d:" - 1;
                    // The line ends at file offset at_ + end, so its bytes after the prefix begin
                    // line.size() - head bytes earlier.
                    parser.Feed(line.data() + head, line.size() - head, at_ + end - (line.size() - head));
                    line.resize(head);
                    line.shrink_to_fit();
                }
            }
            pos_ = end;
            // No LF in this piece: the line goes on in the next Fill.
            if (nl == std::string::npos) continue;
            pos_ = nl + 1;
            ++number_;
            if (long_) {
                parser.Finish(true);
                details = std::move(parser.details);
            } else {
                // Short lines keep their CR until here; long lines leave it to Finish(true).
                if (!line.empty() && line.back() == '\r') line.pop_back();
                if (IsDetailsLine(line)) details = DecodeDetails(line);
            }
            return true;
        }
    }
    size_t Number() const { return number_; }  // lines read so far
    std::string damage;
    std::map<std::string, unsigned long long> stored;  // a mark, and where its value begins

private:
    // Moves at_ forward past the old piece, then reads the next piece. Reaching zero bytes sets
    // eof_, so later calls return false without reading.
    bool Fill() {
        if (eof_ || !file_) return false;
        at_ += buf_.size();
        LARGE_INTEGER size{};
        const unsigned long long left =
            GetFileSizeEx(file_.get(), &size) && static_cast<unsigned long long>(size.QuadPart) > at_
                ? static_cast<unsigned long long>(size.QuadPart) - at_
                : 0;
        // A piece at the most; a small file takes what it needs (and one byte to see its end).
        buf_.resize(static_cast<size_t>(std::min<unsigned long long>(kPiece, left + 1)));
        DWORD got = 0;
        if (!ReadFile(file_.get(), buf_.data(), static_cast<DWORD>(buf_.size()), &got, nullptr)) {
            damage = "it cannot be read (" + base::ErrorDescription(base::RuntimeErrorFromWin32(GetLastError())) + ")";
            buf_.clear();
            return false;
        }
        buf_.resize(got);
        pos_ = 0;
        if (got == 0) eof_ = true;
        return got > 0;
    }
    size_t hold_;
    base::FileHandle file_;
    std::string buf_;
    size_t pos_ = 0, number_ = 0;
    unsigned long long at_ = 0;  // the file offset of buf_'s first byte
    bool eof_ = false;
};

}  // namespace

// Strict reader with 1-based line numbers in its messages. It stops at the first problem: a
// details line where a record begins, a record cut short, a state field that isState rejects, or a
// scanner failure. Records read before the problem stay in out.records.
RecordFileRead ReadRecordFile(const std::string& path, size_t fieldsPerRecord, size_t stateField,
                              const std::function<bool(const std::string&)>& isState, size_t holdAtMost) {
    RecordFileRead out;
    RecordScanner scan(path, holdAtMost);
    std::string line;
    Details details;
    auto next = [&] { return scan.Next(line, details); };
    bool more = next();
    while (more) {
        // Number() has already counted the line just read, so this is its 1-based number.
        const size_t first = scan.Number();
        if (IsDetailsLine(line)) {
            out.damage = "line " + std::to_string(first) + " holds an item's details where an item should begin";
            return out;
        }
        LineRecord r;
        for (size_t f = 0; f < fieldsPerRecord; ++f) {
            if (f > 0) more = next();
            if (!more || (f > 0 && IsDetailsLine(line))) {
                if (scan.damage.empty())
                    out.damage = "the item beginning at line " + std::to_string(first) + " ends after " +
                                 std::to_string(f) + " of its " + std::to_string(fieldsPerRecord) + " lines";
                else
                    out.damage = scan.damage;
                return out;
            }
            r.fields.push_back(DecodeField(line));
        }
        // The state check catches field lines that have shifted: one lost or doubled line moves
        // some other text into this field.
        if (!isState(r.fields[stateField])) {
            out.damage = "line " + std::to_string(first + stateField) + " should hold an item's state and holds " +
                         Quoted(r.fields[stateField]) + " (a line lost, doubled or added before it)";
            return out;
        }
        more = next();
        // The details line is optional; without it, the line already read begins the next record.
        if (more && IsDetailsLine(line)) {
            r.details = std::move(details);
            more = next();
        }
        out.records.push_back(std::move(r));
    }
    if (!scan.damage.empty()) out.damage = scan.damage;
    return out;
}

bool IsStoredElsewhere(const std::string& value) { return value.rfind(kStored, 0) == 0; }

// mark must be a value of path as read by ReadRecordFile. The file is rescanned with hold kPiece
// until the mark is seen, which gives the offset; then exactly the mark's length in bytes is
// copied from there to sink, in pieces of up to 1 MiB. It returns false on a bad mark, a mark not
// found, a short read, or a sink that returns false.
bool StreamStoredValue(const std::string& path, const std::string& mark,
                       const std::function<bool(const char*, size_t)>& sink) {
    unsigned long long length = 0;
    if (!IsStoredElsewhere(mark) || sscanf(mark.c_str() + sizeof kStored - 1, "%llu", &length) != 1) return false;
    unsigned long long offset = 0;
    {
        RecordScanner scan(path, kPiece);
        std::string line;
        Details details;
        while (!scan.stored.count(mark) && scan.Next(line, details)) {
        }
        const auto at = scan.stored.find(mark);
        if (at == scan.stored.end()) return false;
        offset = at->second;
    }
    // The scanner's scope has already closed its handle, so the file is opened again to seek
    // straight to the offset.
    base::FileHandle f(CreateFileW(base::LongForm(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                   nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    LARGE_INTEGER to{};
    to.QuadPart = static_cast<LONGLONG>(offset);
    if (!f || !SetFilePointerEx(f.get(), to, nullptr, FILE_BEGIN)) return false;
    std::string piece(kPiece, '\0');
    while (length > 0) {
        DWORD got = 0;
        const DWORD want = static_cast<DWORD>(std::min<unsigned long long>(length, piece.size()));
        if (!ReadFile(f.get(), piece.data(), want, &got, nullptr) || got == 0) return false;
        if (!sink(piece.data(), got)) return false;
        length -= got;
    }
    return true;
}

// Records with no marked value are written as WriteRecords would write them. For a marked record,
// the details line is built pair by pair, and each marked value is copied from storedIn. The
// copied bytes are the percent-encoded text as it stood in the file, so they go out unchanged. It
// returns false on the first value that cannot be copied, after part of the output has been
// written.
bool WriteRecordsTo(const std::vector<LineRecord>& records, size_t fieldsPerRecord,
                    const std::function<void(const std::string&)>& write, const std::string& storedIn) {
    for (const auto& r : records) {
        const bool marked =
            std::any_of(r.details.begin(), r.details.end(), [](const auto& d) { return IsStoredElsewhere(d.second); });
        if (!marked) {
            write(WriteRecords({r}, fieldsPerRecord));
            continue;
        }
        // The fields are written with an empty details map, so no details line appears, and the
        // prefix follows for the pairs written below.
        write(WriteRecords({{r.fields, {}}}, fieldsPerRecord) + kDetails);
        bool first = true;
        for (const auto& [k, v] : r.details) {
            write((first ? "" : "&") + base::PercentEncode(k, "&=") + "=");
            first = false;
            if (!IsStoredElsewhere(v)) {
                write(base::PercentEncode(v, "&="));
            } else if (!StreamStoredValue(storedIn, v, [&](const char* p, size_t n) {
                           write(std::string(p, n));
                           return true;
                       })) {
                return false;
            }
        }
        write("\r\n");
    }
    return true;
}

// ---- marks ----

namespace {

struct MarkText {
    Mark mark;
    const char* id;
    const char* english;
};
// Each mark's message id in a language pack's Messages section, and the English word used both in
// files and as the fallback.
constexpr MarkText kMarks[] = {{Mark::Enabled, "1017", "Enabled"},
                               {Mark::Disabled, "1016", "Disabled"},
                               {Mark::Remove, "1066", "Remove"},
                               {Mark::Error, "1068", "ERROR"}};

// A Mark missing from kMarks falls back to the first entry.
const MarkText& TextOf(Mark m) {
    for (const auto& t : kMarks)
        if (t.mark == m) return t;
    return kMarks[0];
}

// Every language pack of the program folder.
std::vector<std::string> LanguagePacks() {
    // Non-directory *.ini files in the program's Language folder, found with the ANSI find
    // functions.
    std::vector<std::string> packs;
    const std::string folder = modMain::FullPath_With_Filename("\\Language\\");
    WIN32_FIND_DATAA fd{};
    HANDLE h = FindFirstFileA((folder + "*.ini").c_str(), &fd);
    if (h == INVALID_HANDLE_VALUE) return packs;
    do {
        if (!(fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) packs.push_back(folder + fd.cFileName);
    } while (FindNextFileA(h, &fd));
    FindClose(h);
    return packs;
}

}  // namespace

// What the file holds: always the English word, whatever the language.
std::string StoredMark(Mark mark) { return TextOf(mark).english; }

std::string ShownMark(Mark mark) {
    const MarkText& t = TextOf(mark);
    return modLanguage::getMessage(t.id, t.english);
}

// Words are searched in this order: the current pack's words, then the English words, then every
// pack's trimmed words. This lets a file written under any installed language be read.
MarkWords::MarkWords() {
    // The current pack's words first: a row's own state is found at once.
    for (const auto& t : kMarks)
        if (std::string word = ShownMark(t.mark); !word.empty()) words_.emplace_back(std::move(word), t.mark);
    for (const auto& t : kMarks) words_.emplace_back(t.english, t.mark);
    for (const std::string& pack : LanguagePacks())
        for (const auto& t : kMarks) {
            const std::string word = base::Trim(modMain::GetPrivateStringValue2("Messages", t.id, pack));
            if (!word.empty()) words_.emplace_back(word, t.mark);
        }
}

// Exact match across all words first, and only then a match that ignores letter case.
std::optional<Mark> MarkWords::Of(const std::string& word) const {
    for (const auto& [w, mark] : words_)
        if (w == word) return mark;
    // Another pack may give two marks one word in other letter cases: exact words answer first.
    for (const auto& [w, mark] : words_)
        if (base::EqualsNoCase(w, word)) return mark;
    return std::nullopt;
}

// A word not known as any mark is returned unchanged, for both Stored and Shown.
std::string MarkWords::Stored(const std::string& state) const {
    const auto mark = Of(state);
    return mark ? StoredMark(*mark) : state;
}

std::string MarkWords::Shown(const std::string& state) const {
    const auto mark = Of(state);
    return mark ? ShownMark(*mark) : state;
}

}  // namespace guards

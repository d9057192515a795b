#include "guards/Records.h"

#include <windows.h>

#include <algorithm>

#include "base/EscapedField.h"
#include "base/ProgramText.h"
#include "base/RuntimeError.h"
#include "base/Text.h"
#include "base/TextFile.h"
#include "core/IniFiles.h"
#include "core/modLanguage.h"
#include "core/modMain.h"

namespace guards {
namespace {

const char kDetails[] = "=?d:";

bool StartsWith(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

}  // namespace

std::string EncodeField(const std::string& field) { return base::EscapeLineField(field); }

std::string DecodeField(const std::string& line) { return base::UnescapeLineField(line); }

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

Details DecodeDetails(const std::string& line) {
    Details d;
    if (!IsDetailsLine(line)) return d;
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

std::optional<unsigned long> RecordNumber(const std::string& text) {
    if (text.empty() || text.size() > 10 || text.find_first_not_of("0123456789") != std::string::npos)
        return std::nullopt;
    const unsigned long long n = std::stoull(text);
    if (n > 0xFFFFFFFFull) return std::nullopt;
    return static_cast<unsigned long>(n);
}

namespace {

std::string Quoted(const std::string& line) {
    return "\"" + (line.size() > 60 ? line.substr(0, 60) + "..." : line) + "\"";
}

// The file's text: an editor's UTF-16 or UTF-8 save as the program's text; "" and `damage` set when
// it holds what no record of this program holds.
std::string RecordText(const std::string& bytes, std::string& damage) {
    if (bytes.compare(0, 2, "\xff\xfe") == 0 || bytes.compare(0, 2, "\xfe\xff") == 0) {
        const bool big = bytes[0] == '\xfe';
        std::wstring wide;
        for (size_t i = 2; i + 1 < bytes.size(); i += 2) {
            const unsigned char a = static_cast<unsigned char>(bytes[i]), b = static_cast<unsigned char>(bytes[i + 1]);
            wide += static_cast<wchar_t>(big ? (a << 8) | b : (b << 8) | a);
        }
        std::string text;
        if (bytes.size() % 2 || !base::ExactProgramText(wide, text)) {
            damage = "it was saved as UTF-16 with characters this program cannot read back exactly";
            return {};
        }
        return text;
    }
    std::string text = bytes.substr(base::ByteOrderMarkLength(bytes));
    if (const size_t nul = text.find('\0'); nul != std::string::npos) {
        const size_t line = 1 + static_cast<size_t>(std::count(text.begin(), text.begin() + nul, '\n'));
        damage = "line " + std::to_string(line) + " holds bytes that are no text";
        return {};
    }
    return text;
}

}  // namespace

RecordFileRead ReadRecordFile(const std::string& path, size_t fieldsPerRecord, size_t stateField,
                              const std::function<bool(const std::string&)>& isState) {
    RecordFileRead out;
    std::string bytes;
    try {
        bytes = base::ReadWhole(path);
    } catch (const base::RuntimeError& e) {
        out.damage = "it cannot be read (" + e.description() + "; another program may hold it open)";
        return out;
    }
    const std::string text = RecordText(bytes, out.damage);
    if (!out.damage.empty()) return out;
    // Every line written ends with its line break: a file that does not was cut inside its last line.
    if (!text.empty() && text.back() != '\n') {
        out.damage = "it ends inside its last line (line " +
                     std::to_string(1 + std::count(text.begin(), text.end(), '\n')) + ")";
        return out;
    }
    const std::vector<std::string> lines = SplitRecordLines(text);
    size_t i = 0;
    while (i < lines.size()) {
        const size_t first = i;
        if (IsDetailsLine(lines[i])) {
            out.damage = "line " + std::to_string(i + 1) + " holds an item's details where an item should begin";
            return out;
        }
        LineRecord r;
        for (size_t f = 0; f < fieldsPerRecord; ++f) {
            if (i >= lines.size() || (f > 0 && IsDetailsLine(lines[i]))) {
                out.damage = "the item beginning at line " + std::to_string(first + 1) + " ends after " +
                             std::to_string(f) + " of its " + std::to_string(fieldsPerRecord) + " lines";
                return out;
            }
            r.fields.push_back(DecodeField(lines[i++]));
        }
        if (!isState(r.fields[stateField])) {
            out.damage = "line " + std::to_string(first + stateField + 1) + " should hold an item's state and holds " +
                         Quoted(r.fields[stateField]) + " (a line lost, doubled or added before it)";
            return out;
        }
        if (i < lines.size() && IsDetailsLine(lines[i])) r.details = DecodeDetails(lines[i++]);
        out.records.push_back(std::move(r));
    }
    return out;
}

// ---- marks ----

namespace {

struct MarkText {
    Mark mark;
    const char* id;
    const char* english;
};
constexpr MarkText kMarks[] = {{Mark::Enabled, "1017", "Enabled"},
                               {Mark::Disabled, "1016", "Disabled"},
                               {Mark::Remove, "1066", "Remove"},
                               {Mark::Error, "1068", "ERROR"}};

const MarkText& TextOf(Mark m) {
    for (const auto& t : kMarks)
        if (t.mark == m) return t;
    return kMarks[0];
}

// Every language pack of the program folder.
std::vector<std::string> LanguagePacks() {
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

std::string StoredMark(Mark mark) { return TextOf(mark).english; }

std::string ShownMark(Mark mark) {
    const MarkText& t = TextOf(mark);
    return modLanguage::getMessage(t.id, t.english);
}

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

std::optional<Mark> MarkWords::Of(const std::string& word) const {
    for (const auto& [w, mark] : words_)
        if (w == word) return mark;
    // Another pack may give two marks one word in other letter cases: exact words answer first.
    for (const auto& [w, mark] : words_)
        if (base::EqualsNoCase(w, word)) return mark;
    return std::nullopt;
}

std::string MarkWords::Stored(const std::string& state) const {
    const auto mark = Of(state);
    return mark ? StoredMark(*mark) : state;
}

std::string MarkWords::Shown(const std::string& state) const {
    const auto mark = Of(state);
    return mark ? ShownMark(*mark) : state;
}

}  // namespace guards

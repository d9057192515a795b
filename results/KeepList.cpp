#include "results/KeepList.h"

#include <windows.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "base/RuntimeError.h"
#include "base/Text.h"
#include "base/TextFile.h"
#include "base/Trap.h"
#include "core/AtomicFile.h"
#include "definitions/StringCipher.h"

namespace results {
namespace {

std::string Field(const std::string& plain) {
    std::string hex = modEncryption::Encrypte(plain);
    if (hex.empty() && !plain.empty())
        throw base::RuntimeError(base::errInvalidProcedureCall, "The text could not be enciphered");
    return hex;
}

std::string FolderOf(const std::string& path) {
    const size_t slash = path.find_last_of('\\');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

}  // namespace

std::string KeepRecord(const IgnoreRecord& r) {
    return "\"" + Field(r.kind) + "\",\"" + Field(r.item) + "\",\"" + Field(r.spyName) + "\"\r\n";
}

namespace {

void StoreKeepList(const std::string& path, const std::string& content);

// The records after every line the file holds: a last line left without its line break (cut, or an
// editor's) stays a line of its own, and an editor's UTF-16 save is written back whole as text.
void AppendKeepRecords(const std::string& path, const std::string& records) {
    const std::string was = base::FileExists(path) ? base::ReadWhole(path) : std::string();
    const std::string text = KeepListText(was);
    const std::string lineEnd = text.empty() || text.back() == '\n' ? "" : "\r\n";
    if (text != was) return StoreKeepList(path, text + lineEnd + records);
    base::AppendLines(path, records);
}

}  // namespace

int moveCheckedToKeepList(FindingList& list, const std::string& path) {
    // Every checked row's record, from the last row up, then one append: a keep of thousands of
    // rows is one write, and the rows leave the list only once the file holds their records.
    const base::ListItems& rows = std::as_const(list.Rows());
    std::string records;
    std::vector<int> moved;
    for (int i = rows.Count(); i >= 1; --i) {
        const base::ListItem& row = rows(i);
        if (!row.Checked) continue;
        const IgnoreRecord record{row.Text, row.SubItems(2), row.SubItems(1)};
        base::TrapWith(
            [&] {
                records += KeepRecord(record);
                moved.push_back(i);
            },
            [&] { return base::MethodTail("moveCheckedToKeepList", "I: " + std::to_string(i)); });
    }
    if (moved.empty()) return 0;
    if (!base::TrapWith([&] { AppendKeepRecords(path, records); },
                        [] { return base::MethodTail("moveCheckedToKeepList"); }))
        return 0;
    for (int i : moved) list.Rows().Remove(i);
    return static_cast<int>(moved.size());
}

std::vector<IgnoreRecord> ReadKeepList(const std::string& path) {
    if (!base::FileExists(path)) return {};
    return ReadIgnoreRecords(base::ReadWhole(path));
}

namespace {

// The file's whole text replaced in one step, or the file deleted when no record is left.
void StoreKeepList(const std::string& path, const std::string& content) {
    const std::string temp = FolderOf(path) + "\\" + kIgnoreTempFile;
    if (base::FileExists(temp) && !DeleteFileA(temp.c_str())) throw base::RuntimeError(base::errPermissionDenied);
    if (content.empty()) {
        if (base::FileExists(path) && !DeleteFileA(path.c_str())) throw base::RuntimeError(base::errPermissionDenied);
        return;
    }
    ReplaceFileContent(path, content);
}

}  // namespace

void RewriteKeepList(const std::string& path, const std::vector<IgnoreRecord>& records) {
    std::string content;
    for (const IgnoreRecord& r : records) content += KeepRecord(r);
    StoreKeepList(path, content);
}

int RemoveFromKeepList(const std::string& path, const std::vector<IgnoreRecord>& removed) {
    if (removed.empty() || !base::FileExists(path)) return 0;
    std::vector<IgnoreRecord> left = removed;
    const std::string was = KeepListText(base::ReadWhole(path));
    std::string content = was.substr(0, base::ByteOrderMarkLength(was));
    int taken = 0;
    // Each line kept with its bytes as they are, one of the legacy code page too.
    for (const std::string& line : base::SplitRawLines(was)) {
        const std::vector<IgnoreRecord> record = ReadIgnoreRecords(line);
        if (record.empty()) continue;  // a blank line
        const auto it = std::find(left.begin(), left.end(), record.front());
        if (it != left.end()) {
            left.erase(it);
            ++taken;
            continue;
        }
        content += line + "\r\n";
    }
    if (taken) StoreKeepList(path, content.size() > base::ByteOrderMarkLength(content) ? content : std::string());
    return taken;
}

std::string IgnoreListString(const std::vector<IgnoreRecord>& records) {
    std::string s;
    for (const IgnoreRecord& r : records) s += base::UCase(r.kind) + "|" + r.spyName + "|" + r.item + "|";
    return s;
}

}  // namespace results

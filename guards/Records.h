#pragma once
// Line records of the startup and helper-object files: a fixed number of lines per record, one
// field a line, CR LF. Plain fields are written as they are, so files of earlier versions read
// back unchanged; a field that holds a line break or NUL (or begins with the escape mark) is
// written escaped, and a record may carry one extra line of undo details after its fields.
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace guards {

using Details = std::map<std::string, std::string>;

struct LineRecord {
    std::vector<std::string> fields;
    Details details;
};

std::string EncodeField(const std::string& field);
std::string DecodeField(const std::string& line);

// "=?d:" + key=value pairs; empty text for no details.
std::string EncodeDetails(const Details& details);
bool IsDetailsLine(const std::string& line);
Details DecodeDetails(const std::string& line);

std::string WriteRecords(const std::vector<LineRecord>& records, size_t fieldsPerRecord);
// Reads to the end of the text (an empty line is a field like any other). A record cut short
// keeps the fields it has, the rest empty, and sets *truncated.
std::vector<LineRecord> ReadRecords(const std::string& text, size_t fieldsPerRecord, bool* truncated = nullptr);

std::string ToHex(const std::string& bytes);
// Nothing when the text is not whole pairs of hex digits: a damaged record is refused, never cut.
std::optional<std::string> FromHex(const std::string& hex);
// A number of a record's details as it was written (decimal digits, 32 bits); nothing otherwise.
std::optional<unsigned long> RecordNumber(const std::string& text);

// What reading a record file gave: every record, or where the reading stopped and why.
struct RecordFileRead {
    std::vector<LineRecord> records;  // damaged: the records before the damage
    std::string damage;               // "" when the file was read whole
};
// Reads the file whole or says what it could not read: a file it cannot open for reading (held open
// by another program), bytes that are no text, a UTF-16 file with characters the program's text
// cannot hold, a record cut short, and a record whose state line holds no word `isState` takes (a
// line lost, doubled or inserted before it). A file an editor saved as UTF-16 or UTF-8 reads as text.
// Read a piece at a time: a details value longer than `holdAtMost` (an earlier build's program bytes
// as hex) is not held but stands as a mark (IsStoredElsewhere) for the value in the file.
RecordFileRead ReadRecordFile(const std::string& path, size_t fieldsPerRecord, size_t stateField,
                              const std::function<bool(const std::string&)>& isState, size_t holdAtMost = SIZE_MAX);
bool IsStoredElsewhere(const std::string& value);
// The value a mark stands for, found again in the file and handed to `sink` a piece at a time; false
// when the file no longer holds it or the sink refused a piece.
bool StreamStoredValue(const std::string& path, const std::string& mark,
                       const std::function<bool(const char*, size_t)>& sink);
// Records written a piece at a time through `write`; a marked value is copied from `storedIn`.
// False when a marked value is no longer there.
bool WriteRecordsTo(const std::vector<LineRecord>& records, size_t fieldsPerRecord,
                    const std::function<void(const std::string&)>& write, const std::string& storedIn);

// The marks of the startup and helper-object rows. A file stores a mark as its English word, which
// no language pack changes; the list shows the language pack's word.
enum class Mark { Enabled, Disabled, Remove, Error };
std::string StoredMark(Mark mark);
std::string ShownMark(Mark mark);
// The words that name a mark: the English ones and those of the current and every installed language
// pack, in any letter case (files of earlier builds hold the pack's word of their day). Read once.
class MarkWords {
public:
    MarkWords();
    std::optional<Mark> Of(const std::string& word) const;
    // A row's state as a file stores it, and a stored state as the list shows it; a text that names
    // no mark stays as it is.
    std::string Stored(const std::string& state) const;
    std::string Shown(const std::string& state) const;

private:
    std::vector<std::pair<std::string, Mark>> words_;
};

// Lines of a text split at CR LF or LF; a final line break adds no empty line.
std::vector<std::string> SplitRecordLines(const std::string& text);

}  // namespace guards

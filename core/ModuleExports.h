#pragma once
// Whether a module file exports a function by name, read from its export table without loading it:
// no code of the file runs in the program. The file is a found one, written by whoever put it
// there: every offset and count in it is checked against the file before it is followed, and an
// answer that cannot be read with certainty is Unknown.
#include <cstdint>
#include <string>
#include <string_view>

namespace moduleExports {

enum class Answer {
    Absent,   // the file is no module the system could load, or its export table lacks the name
    Present,  // the export table names it
    Unknown,  // the file could not be read, or says something that cannot be followed with certainty
};

// The bytes of a module: read whole pieces or nothing.
class Bytes {
public:
    virtual ~Bytes() = default;
    virtual uint64_t Size() const = 0;
    virtual bool Read(uint64_t offset, void* out, size_t count) = 0;
};

// Looks `name` up among the names the export table lists (PE32 and PE32+ alike), compared
// exactly as GetProcAddress compares them.
Answer FindExport(Bytes& bytes, std::string_view name);
// The same for a file, by the program's name of it (the long-path form is taken).
Answer FindExportInFile(const std::string& path, std::string_view name);

}  // namespace moduleExports

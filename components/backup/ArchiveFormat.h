#pragma once
// The archive's container (docs/BACKUPS.md, "Format"): the header, the compressed, enciphered and
// authenticated blocks, and the entry records they carry. What is gathered into an archive and
// how it is put back is the writer's and the restore's business.
#include <windows.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/Handles.h"
#include "components/backup/Archive.h"

namespace backup::detail {

using Bytes = std::vector<std::uint8_t>;

inline constexpr size_t kChunk = 1 << 20;  // plain bytes a data block holds at most
// A registry value's data is held whole (the registry takes it in one piece): an archive may
// claim any number of data blocks for it, so a value past this is refused, and never backed up.
inline constexpr std::uint64_t kMaxValueData = 32u << 20;

enum BlockType : std::uint8_t { kMeta = 1, kData = 2, kItemEnd = 3, kArchiveEnd = 4 };

[[noreturn]] void Fail(long number, const std::string& text);

void WriteAll(HANDLE f, const void* p, size_t n);
// Reads up to n bytes; returns what was read (less only at the end of the file).
size_t ReadSome(HANDLE f, void* p, size_t n);

std::uint64_t Ft(const FILETIME& t);
FILETIME Ft(std::uint64_t v);

class Keys;

// Writes the header at once, then block after block.
class Writer {
public:
    // `yield` (may be empty) runs after every block written.
    Writer(HANDLE f, const std::string& passPhrase, std::function<void()> yield = {});
    ~Writer();
    Writer(const Writer&) = delete;
    Writer& operator=(const Writer&) = delete;

    void Block(std::uint8_t type, const std::uint8_t* data, size_t n, bool tryDeflate);
    void Meta(const Entry& e);
    void ItemEnd(std::uint64_t bytes);
    void End();
    std::uint64_t entries() const { return entries_; }

private:
    HANDLE f_;
    std::function<void()> yield_;
    std::unique_ptr<Keys> keys_;
    std::uint64_t seq_ = 0, entries_ = 0;
    Bytes packed_, cipher_;
};

base::FileHandle OpenArchive(const std::string& folder);

// Walks the whole archive: entries in order, with the data of each. `onEntry` sees every entry
// before its data, with the archive's format (1: names and a value's text in the code page, as
// the ANSI functions take them; 2: as the wide functions take them); `onData` every data block.
// Everything is checked; the end must be there. Returns the format.
int Walk(HANDLE f, const std::string& passPhrase, const std::function<void(const Entry&, int version)>& onEntry,
         const std::function<void(const Bytes&)>& onData, const std::function<void(std::uint64_t)>& onItemEnd);

}  // namespace backup::detail

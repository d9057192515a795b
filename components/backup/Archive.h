#pragma once
// The backup archive: one file per backup, "<backup folder>\backup.cva", holding files (bytes,
// attributes, times), folders with everything below them, and registry keys with every value
// of every type and their subkeys. docs/BACKUPS.md describes the format.
//
// Writing goes to a temporary name in the backup folder that takes the archive's name only
// once it is complete, so a failed or interrupted backup leaves no archive under that name; an
// existing archive is never replaced. Everything is streamed in blocks of at most 1 MiB, each
// compressed, enciphered (AES-256, key from the pass phrase by PBKDF2) and authenticated (HMAC
// over the block and its place in the archive).
//
// Reading checks the whole archive first - pass phrase, every block, its order, the end, and
// every recorded path - and refuses it with a clear error before anything is restored.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace backup {

inline constexpr const char* kArchiveName = "backup.cva";

// Error numbers of the archive (base::RuntimeError carries them with a description).
enum ArchiveError : long {
    errArchiveMissing = 1541,    // no archive in the folder
    errWrongPassPhrase = 1601,   // the pass phrase does not open the archive
    errArchiveDamaged = 1602,    // altered, truncated or not an archive
    errUnsafePath = 1603,        // a path a restore would not take: relative, climbing out with "..", ...
    errItemUnreadable = 1604,    // a selected file, folder or key could not be read
    errRestoreFailed = 1605,     // an entry could not be put back
    errArchiveExists = 1606,     // the folder already holds an archive
    errRestoreCancelled = 1607,  // the user kept a file the restore would have replaced
    errThroughLink = 1608,       // the restore would write through a link the backup did not record
};

struct Selection {
    std::vector<std::string> paths;         // files and folders (folders with all below them)
    std::vector<std::string> registryKeys;  // "HKEY_CURRENT_USER\Software\X" and the like
};

// A holding folder is the folder a selected item was in: only its attributes and times are kept,
// and set back once the item is back (a removal and a restore change them).
enum class EntryKind : std::uint8_t { File = 1, Folder = 2, RegKey = 3, RegValue = 4, HoldingFolder = 5 };

struct Entry {
    EntryKind kind = EntryKind::File;
    std::wstring widePath;  // the full path of the file, folder or key by its own names; a value's key
    std::wstring wideName;  // a value's name
    // The same as the program names them: the path as the code page writes it, else (a file or
    // folder that is there) its short form, else the nearest text, for the log and the guards.
    std::string path, name;
    std::uint32_t attributes = 0;                          // files and folders; a value's type
    std::uint64_t created = 0, accessed = 0, written = 0;  // FILETIMEs of files and folders
    std::uint64_t size = 0;                                // bytes of a file or a value's data
};

struct BackupReport {
    std::vector<std::string> missing;  // selected items that were not there (nothing to keep)
    std::uint64_t bytes = 0;           // data bytes stored
    std::uint64_t entries = 0;
};

std::string ArchivePath(const std::string& folder);

// Writes the archive of the selection into `folder` (which must exist). Every file, folder, key
// and value is recorded by its own (wide) name, a path of any length by its long form; every path
// it records is one Restore takes. `yield` is called between its steps (every entry, every block
// of data), so that the caller's window answers while it runs. Throws base::RuntimeError; the
// folder then holds no archive.
BackupReport WriteBackup(const std::string& folder, const std::string& passPhrase, const Selection& selection,
                         const std::function<void()>& yield = {});

// The entries of the archive, after the whole archive was checked (`yield` between its steps).
// Throws base::RuntimeError.
std::vector<Entry> ReadEntries(const std::string& folder, const std::string& passPhrase,
                               const std::function<void()>& yield = {});

struct RestoreOptions {
    // Asked for every key that exists already: true replaces its values with the archive's.
    std::function<bool(const std::string& key)> replacingRegKey;
    // Asked before a file is replaced that is not the one the backup took (its size, write time
    // or bytes differ from the archive's): false calls the whole restore off, nothing changed.
    // Unset, such a file is replaced.
    std::function<bool(const std::string& file)> replacingFile;
    // Asked first for such a file, with the path of the backup's copy of it (written beside it):
    // true when replacing it loses nothing anyone wrote since (only the program's own change, such
    // as a removed hosts line), so that nothing need be asked.
    std::function<bool(const std::string& file, const std::wstring& backedUp)> replacingLosesNothing;
    // Asked before a value is replaced that is not as the backup took it (its type or data differ
    // from the archive's): false calls the whole restore off, nothing changed. Named "<key>\<value>".
    // Unset, such a value is replaced.
    std::function<bool(const std::string& value)> replacingValue;
    // Asked first for such a value (its key and name as the entry holds them, apart): true when
    // what it holds is the program's own change (the text a removal wrote into it), so that nothing
    // need be asked.
    std::function<bool(const Entry& value)> replacingValueLosesNothing;
    // Asked for every registry key and value before it is put back: false leaves it as it is now (a
    // key: with its values and everything below it). Unset, all are put back.
    std::function<bool(const Entry& entry)> restoring;
    // Asked before a value is put back that is not there now, into a key that is there (deleted
    // since, unless the program's own removal took it): false calls the whole restore off, nothing
    // changed. Unset, it is put back.
    std::function<bool(const Entry& value)> restoringDeletedValue;
    // Told of every file, key and value once it has been put back.
    std::function<void(const Entry& entry)> restored;
    // Called between the restore's steps (every entry, every block of data), so that the caller's
    // window answers while it runs.
    std::function<void()> yield;
};

// Checks the whole archive, then puts every entry back at its recorded place, under its recorded
// name, replacing what is there (a file a file, never a folder; a folder is never made where a
// file is). A file that replaces another is written beside its place and takes it in one step; what
// is there is reached only by its own long names, never through a short name, nor through a link
// (junction), recorded or not: every folder on the way is looked at before anything is written, and
// a link the backup recorded gets its times on itself. A file, folder or value the archive holds more than once is put
// back once, as its last entry holds it. Folders, the folders that held the items included, get their times back last.
// An archive of the first format (names in the code page) is restored as it was written. All or nothing: a failure puts
// back every change before it, and its text says which entry failed and what, if anything, stayed changed. Throws
// base::RuntimeError.
void Restore(const std::string& folder, const std::string& passPhrase, const RestoreOptions& options = {});

// True when the path may be restored to: a drive or network path whose every name Windows
// would keep as it is (no "." or "..", device name, wildcard, blank or dot at the end, NUL), names
// of at most 255 characters. docs/BACKUPS.md lists the rules. The narrow forms are in the code page.
bool IsSafeFilePath(const std::wstring& path);
bool IsSafeFilePath(const std::string& path);
// One of the four roots, then names of at most 255 characters, none empty, "." or "..", no NUL.
bool IsSafeRegistryPath(const std::wstring& path);
bool IsSafeRegistryPath(const std::string& path);

// Test seam: writes an archive of exactly these entries, each file's or value's data beside it,
// without checking them, as a hostile archive would hold them. An entry without a wide path or
// name takes the narrow one's.
struct RawItem {
    Entry entry;
    std::string data;
};
void WriteRawArchiveForTests(const std::string& folder, const std::string& passPhrase,
                             const std::vector<RawItem>& items);

}  // namespace backup

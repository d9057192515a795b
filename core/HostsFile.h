#pragma once
// The system's hosts file: read into records for the hosts scan, rewritten whole to drop entries.
//
// One path for reading and rewriting: <system folder>\drivers\etc\hosts on the NT family,
// <Windows folder>\hosts on Windows 95, 98 and Me. The rewrite never leaves the file missing or
// half written, and it refuses to run from a read that did not complete.
#include <string>
#include <vector>

struct HostsEntry {
    bool isEntry = false;  // an address line (true) or a comment line (false)
    std::string text;      // the address, or the whole comment line
    std::string host;      // the rest of an address line; empty for a comment
    bool legacy = false;   // read in the legacy code page (base::StoredText): written back in it
    // As read: the blank lines before the line (and the file's byte order mark), the line's bytes,
    // its line end, and its text before the first host name. A record not changed since is
    // written back as these bytes.
    std::string before, bytes, end, lead;
    bool asRead = false;
};

// One record per stored line in file order, then one spare empty record: the number of stored
// lines is gb_hostsEntries.size() - 1. The hosts scan empties the texts of records it wants
// dropped silently.
inline std::vector<HostsEntry> gb_hostsEntries;

namespace modMain {

std::string HostsFilePath();
// Fills gb_hostsEntries from the hosts file. On failure (it cannot be read, it is saved as UTF-16)
// logs "Method: readHost" and keeps what was read so far; a later rewrite from that partial list is
// refused.
void readHost();
// Why the last read did not complete ("" after a complete read).
std::string HostsReadError();
// True when the file was rewritten. With a host given, reads the file again and, in every record
// of that address (case-blind; an empty ip is a line holding names and no address), drops the
// record when its host text equals host, or else drops the name host from the record's names and
// keeps the others (and a comment after them); a record left with no name goes. With no host,
// rewrites from the records as they stand, leaving out those whose address and host are both empty.
// Every line the rewrite does not change (blank lines too) is written back byte for byte.
bool DeleteHostsEntry(const std::string& host, const std::string& ip);

// The host names of an address record as written: the words of its host text before a comment
// ("#"). None for a comment line, nor for a line whose comment starts in the address.
std::vector<std::string> HostNames(const HostsEntry& e);

}  // namespace modMain

#include "core/HostsFile.h"

#include <algorithm>

#include "base/ErrorLog.h"
#include "base/OsVersion.h"
#include "base/ProgramText.h"
#include "base/RuntimeError.h"
#include "base/Text.h"
#include "base/TextFile.h"
#include "base/Trap.h"
#include "core/AtomicFile.h"
#include "core/SpecialFolders.h"
#include "core/Wiring.h"
#include "core/modMain.h"

namespace modMain {
namespace {

struct ReadState {
    bool complete = false;
    long number = base::errFileNotFound;
    std::string description = base::ErrorDescription(base::errFileNotFound);
};
ReadState g_read;

// An address line: the address up to the first blank, the host names after it as they stand
// (taking the address text out of the rest would cut it from a name that holds it, such as
// host10.0.0.1 on the line of 10.0.0.1). No limit on the number of lines: every line is kept.
HostsEntry ParseAddressLine(const std::string& expanded) {
    HostsEntry e;
    e.isEntry = true;
    size_t blank = expanded.find(' ');
    if (blank == std::string::npos) {
        e.host = expanded;
    } else {
        e.text = expanded.substr(0, blank);
        e.host = base::Trim(expanded.substr(blank));
    }
    return e;
}

// Drops every name equal to `name` (case-blind) from an address record's host text; the other
// names stay in their order, one blank apart, and a comment after them stays. True when a name
// went.
bool DropHostName(HostsEntry& e, const std::string& name) {
    const std::vector<std::string> names = HostNames(e);
    std::string kept;
    bool dropped = false;
    for (const std::string& n : names) {
        if (base::EqualsNoCase(n, name)) {
            dropped = true;
        } else {
            kept += (kept.empty() ? "" : " ") + n;
        }
    }
    if (!dropped) return false;
    e.asRead = false;
    const size_t hash = e.host.find('#');
    if (kept.empty()) {
        e.text.clear();  // no name left: the record goes, its comment with it
        e.host.clear();
    } else {
        e.host = hash == std::string::npos ? kept : kept + " " + e.host.substr(hash);
    }
    return true;
}

// A line as read goes back as its bytes; a changed one keeps its text up to the first name and
// its line end, and a line read in the legacy code page goes back in it.
std::string RecordLine(const HostsEntry& e) {
    if (e.asRead) return e.before + e.bytes + e.end;
    const std::string lead = e.lead.empty() ? e.text + "     " : e.lead;
    const std::string line = e.isEntry ? lead + e.host : e.text;
    return e.before + (e.legacy ? base::LegacyBytes(line) : line) + (e.end.empty() ? "\r\n" : e.end);
}

struct RawLine {
    std::string bytes, end;
};

// The file's lines with their own line ends (CR LF, LF or CR; none after the last one).
std::vector<RawLine> SplitWithEnds(const std::string& text, size_t from) {
    std::vector<RawLine> lines;
    size_t at = from;
    while (at < text.size()) {
        const size_t stop = text.find_first_of("\r\n", at);
        if (stop == std::string::npos) {
            lines.push_back({text.substr(at), ""});
            break;
        }
        const size_t next = text.compare(stop, 2, "\r\n") == 0 ? stop + 2 : stop + 1;
        lines.push_back({text.substr(at, stop - at), text.substr(stop, next - stop)});
        at = next;
    }
    return lines;
}

// The text of an address line before its first host name: blanks, the address, blanks.
std::string LeadOf(const std::string& line) {
    size_t at = line.find_first_not_of(" \t");
    if (at == std::string::npos) return line;
    at = line.find_first_of(" \t", at);
    if (at == std::string::npos) return line;
    at = line.find_first_not_of(" \t", at);
    return at == std::string::npos ? line : line.substr(0, at);
}

}  // namespace

std::string HostsFilePath() {
    if (osversion::CurrentFamily() == osversion::Family::Win9x) return GetWinDir() + "\\hosts";
    return getSystemFolder() + "\\drivers\\etc\\hosts";
}

void readHost() {
    gb_hostsEntries.assign(1, HostsEntry{});
    g_read.complete = false;
    try {
        const std::string whole = base::ReadWhole(HostsFilePath());
        // Its lines would be read as no entries, and an entry found as nothing to take out.
        if (whole.compare(0, 2, "\xff\xfe") == 0 || whole.compare(0, 2, "\xfe\xff") == 0)
            base::Raise(base::errPathFileAccessError,
                        "The hosts file is saved as UTF-16, which this program does not read; it is not changed");
        const size_t bom = base::ByteOrderMarkLength(whole);
        std::string before = whole.substr(0, bom);
        for (const RawLine& raw : SplitWithEnds(whole, bom)) {
            const std::string& bytes = raw.bytes;
            const std::string line = base::StoredText(bytes);
            HostsEntry e;
            if (!line.empty() && line[0] == '#') {
                e.text = line;
            } else {
                std::string expanded;
                for (char c : line) {
                    if (c == '\t')
                        expanded.append(8, ' ');
                    else
                        expanded.push_back(c);
                }
                expanded = base::Trim(expanded);
                if (expanded.empty()) {
                    before += bytes + raw.end;  // kept before the next line
                    continue;
                }
                e = ParseAddressLine(expanded);
                if (!e.text.empty()) e.lead = LeadOf(line);
            }
            e.legacy = line != bytes;
            e.before = std::move(before);
            before.clear();
            e.bytes = bytes;
            e.end = raw.end;
            e.asRead = true;
            gb_hostsEntries.back() = std::move(e);
            gb_hostsEntries.emplace_back();
        }
        gb_hostsEntries.back().before = std::move(before);  // the blank lines at the end
        g_read.complete = true;
    } catch (const base::RuntimeError& e) {
        g_read.number = e.number();
        g_read.description = e.description();
        LogError(std::to_string(e.number()), e.description(), "readHost");
    } catch (...) {
        g_read.number = base::errInvalidProcedureCall;
        g_read.description = base::ErrorDescription(g_read.number);
        LogError(std::to_string(g_read.number), g_read.description, "readHost");
    }
}

std::string HostsReadError() { return g_read.complete ? std::string() : g_read.description; }

bool DeleteHostsEntry(const std::string& host, const std::string& ip) {
    size_t j = 0;
    auto fail = [&](long number, const std::string& description) {
        wiring::EndProgress();
        WriteErrorLog(
            base::ErrorLogLine(description, number, base::MethodTail("DeleteHostsEntry", "J: " + std::to_string(j))));
        return false;
    };
    // The file as it is now: lines written since the scan read it stay.
    if (!host.empty()) readHost();
    // Rewriting from a partial read would drop every line the read did not reach.
    if (!g_read.complete) return fail(g_read.number, g_read.description);
    try {
        const std::string upperHost = base::UCase(host), upperIp = base::UCase(ip);
        AtomicFileWriter writer(HostsFilePath());
        for (j = 0; j + 1 < gb_hostsEntries.size(); ++j) {
            HostsEntry& e = gb_hostsEntries[j];
            if (base::UCase(e.text) == upperIp && base::UCase(e.host) == upperHost) {
                e.text.clear();
                e.host.clear();
                if (!e.before.empty()) writer.Write(e.before);  // the blank lines before it were not the finding's
                continue;
            }
            // One bad name among a record's aliases: only that name goes.
            if (e.isEntry && !host.empty() && base::UCase(e.text) == upperIp && DropHostName(e, host) &&
                e.host.empty()) {
                if (!e.before.empty()) writer.Write(e.before);
                continue;
            }
            writer.Write(RecordLine(e));
        }
        if (!gb_hostsEntries.empty() && !gb_hostsEntries.back().before.empty())
            writer.Write(gb_hostsEntries.back().before);
        writer.Commit();
        return true;
    } catch (const base::RuntimeError& e) {
        return fail(e.number(), e.description());
    } catch (...) {
        return fail(base::errInvalidProcedureCall, base::ErrorDescription(base::errInvalidProcedureCall));
    }
}

std::vector<std::string> HostNames(const HostsEntry& e) {
    std::vector<std::string> names;
    // A "#" in the address (an indented comment line) makes the rest of the line a comment.
    if (!e.isEntry || e.text.find('#') != std::string::npos) return names;
    const std::string hosts = e.host.substr(0, e.host.find('#'));
    size_t at = 0;
    while (at < hosts.size()) {
        const size_t start = hosts.find_first_not_of(" \t", at);
        if (start == std::string::npos) break;
        const size_t end = hosts.find_first_of(" \t", start);
        names.push_back(hosts.substr(start, end == std::string::npos ? std::string::npos : end - start));
        at = end == std::string::npos ? hosts.size() : end;
    }
    return names;
}

}  // namespace modMain

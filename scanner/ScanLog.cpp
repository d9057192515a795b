/*
 * Builds the scan log's text one section at a time and appends each section to the file named by
 * gb_scanLogFile. Most sections are built from the engine: the Tasklist rows, the results list
 * read by each row's kind, and the scan counters. The start section is built from the caller's
 * text and the clock instead. Every public Create... function composes its section inside a trap
 * named after itself. A section whose composing fails is not written at all, and a failure to
 * append is trapped separately. FinishScan writes the summary and then makes the scan log the
 * program's current log file.
 */
#include "scanner/ScanLog.h"

#include <windows.h>

#include "base/Clock.h"
#include "base/ProgramText.h"
#include "base/Text.h"
#include "base/TextFile.h"
#include "base/Trap.h"
#include "core/COpSysInfo.h"
#include "core/Globals.h"
#include "core/SpecialFolders.h"
#include "core/modLanguage.h"
#include "scanner/CookieDetails.h"
#include "scanner/FileVersion.h"

namespace scanlog {
namespace {

// Every line of the log ends with this pair, carriage return then line feed, added by Line.
const std::string CRLF = "\r\n";

// Each caption is fetched through modLanguage by its id, and the English text travels with it.
std::string Caption(const char* id, const char* english) { return modLanguage::getMessage(id, english); }

std::string Line(const std::string& text) { return text + CRLF; }

// A results row's kind is its Text, compared without regard to letter case, so "malware file"
// counts as "Malware File".
bool IsKind(const base::ListItem& row, const char* kind) { return base::EqualsNoCase(row.Text, kind); }

// The runtime's text of a file's last-write time; false when the file cannot be read.
bool FileDateTimeText(const std::string& path, std::string& text, unsigned long long& size) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data)) return false;
    FILETIME local;
    SYSTEMTIME t;
    // The last-write time is shown in local time. If either conversion fails, the file counts as
    // unreadable, and the caller then prints no date or size.
    if (!FileTimeToLocalFileTime(&data.ftLastWriteTime, &local) || !FileTimeToSystemTime(&local, &t)) return false;
    text = base::ShortDateText(t);
    // A time of exactly midnight prints the date alone; 00:00:01 prints both the date and the
    // time.
    if (t.wHour || t.wMinute || t.wSecond) text += " " + base::TimeText(t);
    // The size joins two 32-bit halves. For example, a high part of 1 and a low part of 5 give
    // 4294967301 bytes.
    size = (static_cast<unsigned long long>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    return true;
}

std::string NowText() {
    const SYSTEMTIME t = base::Now();
    return base::ShortDateText(t) + " " + base::TimeText(t);
}

// The property block as the report prints it, or nothing for a file that cannot be read.
std::string PropertiesText(const std::string& path) {
    basFileVersion::FileProperties properties;
    // The block is followed by three line ends, which separate it from whatever comes next.
    if (!basFileVersion::PrintFileProperties(path, properties, false)) return {};
    return basFileVersion::FilePropertiesBlock(properties) + CRLF + CRLF + CRLF;
}

// Each backslash is doubled: a\b becomes a\\b. The registry section uses this for value names
// printed in quotes.
std::string DoubledBackslashes(const std::string& text) {
    std::string out;
    for (char c : text) {
        out += c;
        if (c == '\\') out += '\\';
    }
    return out;
}

// Prints as the words True or False.
std::string Bool(bool b) { return b ? "True" : "False"; }

}  // namespace

// Reads gb_scanAborted when it is called, so a section written after an abort says the scan was
// aborted.
std::string SectionEnd() {
    // A phase the abort stopped did not finish: its section says so.
    return gb_scanAborted ? Caption("1210", "Scan aborted") : Caption("1042", "Scan finished");
}

// Repeats "=*" and cuts it to the given length. A length of 5 gives "=*=*=", and a length of 0
// gives an empty line.
std::string Rule(size_t length) {
    std::string rule;
    while (rule.size() < length) rule += "=*";
    rule.resize(length);
    return rule;
}

// The header: when the scan began, a rule of 49 characters, then the caller's description of the
// scan.
std::string StartSection(const std::string& what) {
    std::string s = Line(Caption("1036", "Scanning initialized on") + " " + NowText());
    s += Line(Rule(49));
    return s + Line(what);
}

// Writes one block per Tasklist row, numbered from 1, then the totals.
std::string MemorySection(const scanner::ScanEngine& engine) {
    std::string s;
    s += Line(Caption("1037", "Memory scanning started"));
    s += Line(Rule(25));
    s += Line(Caption("1038", "Running Processes") + CRLF);
    // The detail lines appear only when WindowsVer reports "Windows NT". Otherwise each process
    // gets just its numbered name line.
    const bool nt = modMain::WindowsVer() == "Windows NT";
    const base::ListItems& rows = engine.Tasklist.ListItems;
    for (int i = 1; i <= rows.Count(); ++i) {
        engine.YieldToMessages();
        const std::string path = rows(i).Text;
        const size_t slash = path.rfind('\\');
        // Uses the text after the last backslash, or the whole path when it has none: "C:\a\b.exe"
        // as row 1 gives "#:1 (b.exe)".
        s += Line("#:" + std::to_string(i) + " (" + (slash == std::string::npos ? path : path.substr(slash + 1)) + ")");
        if (nt) {
            // The indent is the number's digit count plus 3, which lines details up under the text
            // after "#:n ". Row 12 gets 5 spaces.
            const std::string indent(std::to_string(i).size() + 3, ' ');
            s += Line(indent + "Path:" + path);
            // The Tasklist row's second sub-item holds the process's priority name.
            s += Line(indent + "BasePriority:" + rows(i).SubItems(2));
            std::string when;
            unsigned long long size = 0;
            // A program past MAX_PATH is opened by its short form, as the file section does.
            const std::string reachable = base::ReachablePath(path);
            const DWORD attributes = GetFileAttributesA(reachable.c_str());
            // File details follow only for an existing file that is not a folder and whose date
            // can be read.
            if (attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY) &&
                FileDateTimeText(reachable, when, size)) {
                s += Line(indent + "Last accessed  :" + when);
                s += Line(indent + "FileSize :" + std::to_string(size / 1024) + " kb");
                // A file without version data shows empty texts, never the previous row's.
                std::string fileVer, prodVer, flags, os, type, subType;
                Module2::GetFileVersionData(reachable, fileVer, prodVer, flags, os, type, subType);
                s += Line(indent + "OS :" + os + "-" + type);
                s += Line(indent + "Version  :" + fileVer);
                s += Line(indent + "Description :" + scanner::GetFileDescription(path));
                s += Line(indent + "Build :" + prodVer);
                s += Line(indent + "Product Name:" + scanner::GetProductName(path));
                s += PropertiesText(path);
            }
        }
        // Line(CRLF) ends the block with two line breaks, leaving a blank line between processes.
        s += Line(CRLF);
    }
    s += Line(Caption("1039", "Memory scan result:"));
    // Every listed process counts as a module here; the infected count is the ProcCount counter.
    s += Line(Caption("1040", "Total modules found:") + std::to_string(rows.Count()));
    s += Line(Caption("1041", "Infected modules found:") + std::to_string(engine.counters.ProcCount));
    s += Line(SectionEnd());
    return s;
}

// Only rows of the three registry kinds are printed; every other kind is skipped.
std::string RegistrySection(const scanner::ScanEngine& engine) {
    std::string s = Line("") + Line(Caption("1053", "registry scan Started"));
    s += Line(Rule(21));
    const base::ListItems& rows = engine.Findings().Rows();
    for (int i = 1; i <= rows.Count(); ++i) {
        engine.YieldToMessages();
        const base::ListItem& row = rows(i);
        const std::string spyType = row.SubItems(1), item = row.SubItems(2);
        const char* head = IsKind(row, "Malware RegKey")     ? "Registry Key Type = "
                           : IsKind(row, "Malware RegValue") ? "Registry Key Value Type = "
                           : IsKind(row, "Malware RegData")  ? "Registry Key Data Value Type = "
                                                             : nullptr;
        if (!head) continue;
        // Each entry shows the definition type, a blank line, then the key from the row's tooltip
        // in brackets.
        s += Line(head + spyType + ":") + Line("") + Line("[" + row.ToolTipText + "]");
        // A key row stops at its key. A value or data row adds the item, quoted with doubled
        // backslashes, then "=" and the row's Tag.
        if (!IsKind(row, "Malware RegKey")) s += Line("\"" + DoubledBackslashes(item) + "\"=" + row.Tag);
        s += Line("");
    }
    s += Line("") + Line(Caption("1054", "Registry scan result:"));
    s += Line(Caption("1055", "Infected keys found :") + std::to_string(engine.counters.RegCount));
    // A key that could not be read was not found clean: the log says so (the error log names them).
    if (engine.counters.UnreadPlaces > 0)
        s += Line(Caption("1152", "Keys that could not be read (see the error log) :") +
                  std::to_string(engine.counters.UnreadPlaces));
    s += Line(SectionEnd());
    return s;
}

// Writes the folder findings first, then the file findings, each group followed by its own totals.
std::string DriveSection(const scanner::ScanEngine& engine) {
    std::string s = Line("") + Line(Caption("1044", "Folder scanning started"));
    s += Line(Rule(29));
    const base::ListItems& rows = engine.Findings().Rows();
    for (int i = 1; i <= rows.Count(); ++i)
        if (IsKind(rows(i), "Malware Folder")) s += Line(rows(i).SubItems(1) + " folder:" + rows(i).SubItems(2));
    s += Line(Caption("1045", "Folder scan result:"));
    s += Line(Caption("1046", "Infected folders  found:") + std::to_string(engine.counters.FolderCount));
    s += Line("") + Line(Caption("1047", "Started file scan"));
    s += Line(Rule(29));
    // Counts only the rows printed below, which is the number the file total shows.
    long listed = 0;
    for (int i = 1; i <= rows.Count(); ++i) {
        const base::ListItem& row = rows(i);
        // A cookie is the cookie section's, whichever phase ran first.
        if (!IsKind(row, "Malware File")) continue;
        engine.YieldToMessages();  // each file is read for its size, date and version
        ++listed;
        const std::string file = row.SubItems(2);
        s += Line(row.SubItems(1) + " file:" + file);
        std::string when;
        unsigned long long size = 0;
        const std::string reachable = base::ReachablePath(file);  // the name stays the row's
        // A file gone since the scan loses its size and date lines only.
        if (FileDateTimeText(reachable, when, size)) {
            s += Line("\tFileSize :" + std::to_string(size / 1024) + " kb");
            s += Line("\tLast accessed  :" + when);
        } else {
            // A missing file is reported to the trap log under code 53 and this method's name. Its
            // build and OS lines are still written.
            base::ReportTrapped(53, "File not found", "CreateDriveScanLogFile");
        }
        std::string fileVer, prodVer, flags, os, type, subType;
        Module2::GetFileVersionData(reachable, fileVer, prodVer, flags, os, type, subType);
        s += Line("\tBuild :" + prodVer);
        s += Line("\tOS :" + os + "-" + type);
        s += Line(CRLF);
        s += PropertiesText(file);
    }
    s += Line(Caption("1048", "File scan result:"));
    // The files listed above, not every file-kind finding of the scan.
    s += Line(Caption("1049", "Suspicious files found:") + std::to_string(listed));
    // A folder the walk could not enter was not found clean: the log says so (the error log names them).
    if (engine.counters.UnreadFolders > 0)
        s += Line(Caption("1174", "Folders that could not be read (see the error log) :") +
                  std::to_string(engine.counters.UnreadFolders));
    if (engine.counters.UnreadFiles > 0)
        s += Line(Caption("1194", "Files that could not be read (see the error log) :") +
                  std::to_string(engine.counters.UnreadFiles));
    s += Line(SectionEnd());
    return s;
}

// Each "Tracking Cookie" row is counted, whether or not its details could be read.
std::string CookieSection(const scanner::ScanEngine& engine) {
    std::string s = Line("") + Line(Caption("1050", "Cookie scanning started"));
    s += Line(Rule(29));
    long cookies = 0;
    const base::ListItems& rows = engine.Findings().Rows();
    for (int i = 1; i <= rows.Count(); ++i) {
        if (!IsKind(rows(i), "Tracking Cookie")) continue;
        engine.YieldToMessages();
        ++cookies;
        // A cookie file that cannot be read is left out (logged); the others and the counts stay.
        std::string details;
        // Trap returns true only when reading the details finished; otherwise that cookie's line
        // is left out.
        if (base::Trap("CreateCookieScanLogFile", [&] { details = modMain::GetCookieDetails(rows(i).SubItems(2)); }))
            s += Line(details);
    }
    s += Line(CRLF);
    s += Line(Caption("1051", "Cookie scan results:"));
    s += Line(Caption("1052", "Infected cookies found:") + std::to_string(cookies));
    s += Line(SectionEnd());
    return s;
}

// aborted selects the closing caption. The totals come from the engine's counters.
std::string SummarySection(const scanner::ScanEngine& engine, bool aborted) {
    const COpSysInfo os;
    const scanner::ScanCounters& c = engine.counters;
    // Cookies are not part of the total. For example, 2 processes, 3 keys, 0 folders and 1 file
    // give 6.
    const long total = c.ProcCount + c.RegCount + c.FolderCount + c.FileCount;
    std::string s = Line(CRLF);
    s += Line(Rule(60));
    s += Line(Caption("1058", "Total malware components found :") + " " + std::to_string(total));
    // The total counts what the keep list held back; the sections list only the rest.
    if (c.IgnoreComponentCount > 0)
        s += Line(Caption("1179", "On the ignore list:") + " " + std::to_string(c.IgnoreComponentCount));
    s += Line(Rule(60));
    // Only the time of day is printed here, with no date.
    s += Line("") + Line((aborted ? Caption("1180", "Scan aborted on") : Caption("1059", "Scan completed on")) + " " +
                         base::TimeText(base::Now()));
    s += Line(Caption("1060", "Finish"));
    s += Line(CRLF);
    s += Line(Rule(60));
    // The version comes from the three CORVANE_VERSION macros, joined with dots.
    s += Line("Application Version: " + std::to_string(CORVANE_VERSION_MAJOR) + "." +
              std::to_string(CORVANE_VERSION_MINOR) + "." + std::to_string(CORVANE_VERSION_REVISION));
    s += Line(Rule(60));
    // Every detail of the operating system that COpSysInfo reports is listed, one line each, for
    // the reader of the log.
    s += Line("Platform ID: " + std::to_string(os.PlatformID()));
    s += Line("Platform Version: " + os.Version());
    s += Line("Platform: " + os.Platform());
    s += Line("Major Version: " + std::to_string(os.MajorVersion()));
    s += Line("Minor Version: " + std::to_string(os.MinorVersion()));
    s += Line("Service Pack Major: " + std::to_string(os.ServicePackMajor()));
    s += Line("Service Pack Minor: " + std::to_string(os.ServicePackMinor()));
    s += Line("Build Number Version: " + std::to_string(os.BuildNumber()));
    s += Line("Suite Mask: " + std::to_string(os.SuiteMask()));
    s += Line("OS Product Name: " + os.ProductTypeName());
    s += Line("CSD Version: " + os.CSDVersion());
    s += Line("Is Windows XP: " + Bool(os.IsWinXP()));
    s += Line("Is Windows 2K: " + Bool(os.IsWin2K()));
    s += Line("Is Windows NT: " + Bool(os.IsWinNT()));
    s += Line("Is Windows 9x: " + Bool(os.IsWin9x()));
    s += Line("Is Windows 95: " + Bool(os.IsWin95()));
    s += Line("Is Windows 98: " + Bool(os.IsWin98()));
    s += Line("Is Windows Me: " + Bool(os.IsWinME()));
    s += Line(CRLF);
    s += Line(Rule(60));
    return s;
}

// Returns false when the append was trapped. method names the failing step in the trap's log.
bool AppendToLog(const std::string& text, const char* method) {
    return base::Trap(method, [&] { base::AppendText(gb_scanLogFile, text); });
}

namespace {
// The text is composed in full before anything is appended, so a section that fails partway never
// reaches the file.
template <class Compose>
void WriteSection(const char* method, Compose compose) {
    std::string text;
    if (!base::Trap(method, [&] { text = compose(); })) return;
    AppendToLog(text, method);
}
}  // namespace

void StartScanLog(const std::string& what) {
    WriteSection("StartScanLog", [&] { return StartSection(what); });
}
void CreateMemoryLogFile(const scanner::ScanEngine& e) {
    WriteSection("CreateMemoryLogFile", [&] { return MemorySection(e); });
}
void CreateRegistryScanLogFile(const scanner::ScanEngine& e) {
    WriteSection("CreateRegistryScanLogFile", [&] { return RegistrySection(e); });
}
void CreateDriveScanLogFile(const scanner::ScanEngine& e) {
    // Reading every listed file can take a while: the window says what it does and shows the
    // hourglass until the section is written.
    scanner::ScanProgress* progress = e.Progress();
    // With no progress reporter attached, the section is written without any window feedback.
    if (progress) {
        progress->Pump();
        progress->Busy(true);
        progress->StatusText(Caption("1043", "Writing Scan Results Log File"));
    }
    WriteSection("CreateDriveScanLogFile", [&] { return DriveSection(e); });
    if (progress) {
        progress->Pump();
        progress->Busy(false);
    }
}
void CreateCookieScanLogFile(const scanner::ScanEngine& e) {
    WriteSection("CreateCookieScanLogFile", [&] { return CookieSection(e); });
}
void CreateHostsScanLogFile(const scanner::ScanEngine& e) {
    WriteSection("CreateHostsScanLogFile", [&] { return e.HostsScanLogSection(); });
}
void FinishScan(const scanner::ScanEngine& e) {
    WriteSection("FinishScan", [&] { return SummarySection(e, gb_scanAborted); });
    // The scan log becomes the log file the program refers to, even when the summary could not be
    // written.
    gb_logFileName = gb_scanLogFile;
}

}  // namespace scanlog

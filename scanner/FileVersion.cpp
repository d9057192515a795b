/*
 * Gathers what Windows reports about a file (its version resource, attributes, timestamps and
 * size) and turns it into text. VersionResource loads the whole resource into one buffer, and
 * every lookup is bounds-checked against that buffer. PrintFileProperties fills a FileProperties
 * record from the resource and from GetFileAttributesExA, and can append FilePropertiesBlock's
 * text for that record to a log. The Module2 functions turn the fixed version block into readable
 * version, flag, OS and type strings. The scanner functions work on raw bytes instead: an XOR
 * checksum over the file, and a plain text search for two version strings that does not go through
 * the version API.
 */
#include "scanner/FileVersion.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "base/Clock.h"
#include "base/Handles.h"
#include "base/ProgramText.h"
#include "base/SystemText.h"
#include "base/TextFile.h"
#include "base/Trap.h"
#include "core/modMain.h"
#include "core/modMainText.h"

namespace {

// A file's version resource as GetFileVersionInfoA loads it. Every query is checked against the
// buffer: a malformed resource yields nothing rather than a read past its end.
class VersionResource {
public:
    bool Load(const std::string& named) {
        // GetFileVersionInfoSizeA returns 0 both when the file has no version resource and when it
        // cannot be opened, so either case gives false with data_ left empty.
        const std::string path = base::ReachablePath(named);  // a file past MAX_PATH by its short form
        DWORD ignored = 0;
        const DWORD size = GetFileVersionInfoSizeA(path.c_str(), &ignored);
        if (size == 0) return false;
        data_.assign(size, 0);
        if (!GetFileVersionInfoA(path.c_str(), 0, size, data_.data())) {
            // Clearing on failure keeps the rule that a non-empty data_ always holds a loaded
            // resource, which Query relies on.
            data_.clear();
            return false;
        }
        return true;
    }
    // The value's bytes, clipped to the buffer; nullptr when the resource has none.
    const BYTE* Query(const char* subBlock, size_t& bytes) const {
        if (data_.empty()) return nullptr;
        void* p = nullptr;
        UINT len = 0;
        if (!VerQueryValueA(const_cast<BYTE*>(data_.data()), subBlock, &p, &len) || !p) return nullptr;
        const BYTE* b = static_cast<const BYTE*>(p);
        // A pointer outside data_ is refused. The length is then cut to the bytes left before the
        // buffer's end, so a declared length that runs past the end cannot cause an over-read.
        if (b < data_.data() || b >= data_.data() + data_.size()) return nullptr;
        bytes = std::min<size_t>(len, static_cast<size_t>(data_.data() + data_.size() - b));
        return b;
    }
    bool Fixed(VS_FIXEDFILEINFO& info) const {
        size_t n = 0;
        const BYTE* p = Query("\\", n);
        // The root block "\\" must be at least a full VS_FIXEDFILEINFO; a shorter one is treated
        // as no fixed info at all.
        if (!p || n < sizeof(VS_FIXEDFILEINFO)) return false;
        std::memcpy(&info, p, sizeof info);
        return true;
    }
    std::string String(const std::string& subBlock) const {
        size_t n = 0;
        const BYTE* p = Query(subBlock.c_str(), n);
        if (!p) return {};
        const char* c = reinterpret_cast<const char*>(p);
        // strnlen stops at the first NUL or at n bytes, so a value with no terminator still ends
        // inside the buffer.
        return std::string(c, strnlen(c, n));
    }

private:
    std::vector<BYTE> data_;
};

std::string Hex4(unsigned v) {
    char b[8];
    // Only the low 16 bits are printed, always as four upper-case hex digits. For example, 0x409
    // becomes "0409".
    std::snprintf(b, sizeof b, "%04X", v & 0xFFFF);
    return b;
}

// Whole numbers with the user's thousands separator, as the "###,###,###" pattern writes them:
// rounded, and no digits at all for zero.
std::string GroupedNumber(double value) {
    // Rounds half up before grouping. 1536 bytes / 1024 = 1.5 becomes 2, and 400 bytes / 1024 ≈
    // 0.39 becomes 0, which prints as nothing.
    const unsigned long long n = static_cast<unsigned long long>(std::floor(value + 0.5));
    if (n == 0) return {};
    std::string sep = base::LocaleItem(LOCALE_STHOUSAND);
    if (sep.empty()) sep = ",";
    std::string digits = std::to_string(n), out;
    for (size_t i = 0; i < digits.size(); ++i) {
        // A separator goes before each digit that has a multiple of three digits after it. For
        // 1234567 (7 digits) that happens at i = 1 and i = 4, giving "1,234,567".
        if (i > 0 && (digits.size() - i) % 3 == 0) out += sep;
        out += digits[i];
    }
    return out;
}

std::string DateText(const SYSTEMTIME& t, bool withTime) {
    const std::string date = base::SystemDateText(t, 0, "dddd, MMM dd yyyy");
    if (!withTime) return date;
    // The user's own time format: a fixed 12-hour pattern gave "PM" on a Windows whose locale has none.
    return date + " " + base::TimeText(t);
}

bool LocalTimeOf(const FILETIME& ft, SYSTEMTIME& out) {
    FILETIME local;
    // Both conversions must succeed. On failure, out may be partly written and the caller leaves
    // its own field unchanged.
    return FileTimeToLocalFileTime(&ft, &local) && FileTimeToSystemTime(&local, &out);
}

}  // namespace

namespace basFileVersion {

std::string GetPathDirectory(const std::string& path) {
    const size_t slash = path.rfind('\\');
    // The directory keeps its trailing backslash. A path with no backslash has an empty directory
    // and is its own file name.
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string GetPathFileName(const std::string& path) {
    const size_t slash = path.rfind('\\');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool PrintFileProperties(const std::string& path, FileProperties& p, bool printIt, const std::string& logFile) {
    try {
        // Read by its short form past MAX_PATH; named as it was handed over.
        const std::string reachable = base::ReachablePath(path);
        VersionResource resource;
        VS_FIXEDFILEINFO fixed{};
        // Load runs before Fixed, so Fixed is never tried on an empty buffer. The resource object
        // is still queried below for the Translation table even when the fixed block is missing.
        const bool hasVersion = resource.Load(reachable) && resource.Fixed(fixed);

        // These three fields are set before the attribute call, so they stay filled even when the
        // function goes on to return false.
        p.FullPath = path;
        p.FileName = GetPathFileName(path);
        p.Directory = GetPathDirectory(path);

        WIN32_FILE_ATTRIBUTE_DATA data;
        // Raise throws, and the catch at the end turns it into a false return.
        if (!GetFileAttributesExA(reachable.c_str(), GetFileExInfoStandard, &data)) base::Raise(base::errFileNotFound);
        // Calendar fields as they are: no round trip through a date text the locale might misread.
        SYSTEMTIME t;
        // Each date is written only when its conversion succeeds; otherwise the caller's earlier
        // value is kept.
        if (LocalTimeOf(data.ftLastAccessTime, t)) p.AccessDate = t;
        if (LocalTimeOf(data.ftCreationTime, t)) p.CreationDate = t;
        if (LocalTimeOf(data.ftLastWriteTime, t)) p.ModifyDate = t;

        // A file with no fixed version info gets code 0. That maps to "Unknown", and
        // FilePropertiesBlock then leaves out the File Type line.
        p.FileTypeCode = hasVersion ? fixed.dwFileType : 0;
        switch (p.FileTypeCode) {
            case 1:
                p.FileTypeText = "Application";
                break;
            case 2:
                p.FileTypeText = "DLL Library";
                break;
            case 3:
                p.FileTypeText = "Driver";
                break;
            case 4:
                p.FileTypeText = "Font";
                break;
            case 5:
                p.FileTypeText = "VXD File";
                break;
            case 7:
                p.FileTypeText = "Static Library";
                break;
            default:
                p.FileTypeText = "Unknown";
                break;
        }
        const DWORD a = data.dwFileAttributes;
        p.Attributes = a;
        // The masks are the standard FILE_ATTRIBUTE_* bits: ARCHIVE, COMPRESSED, DIRECTORY,
        // HIDDEN, NORMAL, READONLY, SYSTEM and TEMPORARY.
        p.Archive = a & 0x20;
        p.Compressed = a & 0x800;
        p.Directory_ = a & 0x10;
        p.Hidden = a & 0x2;
        p.Normal = a & 0x80;
        p.ReadOnly = a & 0x1;
        p.System = a & 0x4;
        p.Temporary = a & 0x100;
        // The two 32-bit halves are joined, so sizes of 4 GB and above keep their high part.
        p.FileSize = (static_cast<unsigned long long>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
        p.HasVersionResource = hasVersion;

        if (hasVersion) {
            p.Version1 = HIWORD(fixed.dwProductVersionMS);
            p.Version2 = LOWORD(fixed.dwProductVersionMS);
            p.Version3 = LOWORD(fixed.dwFileVersionLS);
            p.Version4 = HIWORD(fixed.dwFileVersionLS);
        }
        size_t n = 0;
        // Only the first Translation entry is used. Each entry is four bytes: a little-endian
        // language word followed by a code-page word.
        if (const BYTE* tr = resource.Query("\\VarFileInfo\\Translation", n); tr && n >= 4) {
            // Language and code page as unsigned words: a code page of 0x8000 or more is valid.
            const std::string table =
                "\\StringFileInfo\\" + Hex4(tr[0] + 256u * tr[1]) + Hex4(tr[2] + 256u * tr[3]) + "\\";
            // These eight strings are assigned only when a Translation entry exists. Without one,
            // they keep whatever the caller's record already held.
            p.CompanyName = resource.String(table + "CompanyName");
            p.FileDescription = resource.String(table + "FileDescription");
            p.FileVersion = resource.String(table + "FileVersion");
            p.InternalName = resource.String(table + "InternalName");
            p.LegalCopyright = resource.String(table + "LegalCopyright");
            p.OriginalFileName = resource.String(table + "OriginalFileName");
            p.ProductName = resource.String(table + "ProductName");
            p.ProductVersion = resource.String(table + "ProductVersion");
        }
        // The block is followed by one CRLF and then two more, which leaves blank lines between
        // records appended to the same log.
        if (printIt) base::AppendText(logFile, FilePropertiesBlock(p) + "\r\n" + "\r\n\r\n");
        return true;
    } catch (...) {
        return false;
    }
}

std::string FilePropertiesBlock(const FileProperties& p) {
    const std::string CR = "\r", CRLF = "\r\n", TAB = "\t";
    // Flags print as "True" or "False" text rather than as numbers.
    auto yes = [](bool b) { return std::string(b ? "True" : "False"); };
    std::string s = CRLF + "Path:" + CR;
    s += "Filename:" + TAB + p.FileName + CR + CRLF;
    s += "Directory:" + TAB + p.Directory + CR + CRLF;
    s += "Full Path:" + TAB + p.FullPath + CR + CR + CRLF;
    s += "Date:" + CR + CRLF;
    s += "Creation Date:" + TAB + DateText(p.CreationDate, true) + CR + CRLF;
    s += "Modify Date:" + TAB + DateText(p.ModifyDate, true) + CR + CRLF;
    // The access date is printed without a time; the creation and modify dates include one.
    s += "Access Date:" + TAB + DateText(p.AccessDate, false) + CR + CR + CRLF;
    s += "Attributes:" + CR + CRLF;
    s += "Archive:" + TAB + yes(p.Archive) + CR + CRLF;
    s += "Compressed:" + TAB + yes(p.Compressed) + CR + CRLF;
    s += "Directory:" + TAB + yes(p.Directory_) + CR + CRLF;
    s += "Hidden:" + TAB + yes(p.Hidden) + CR + CRLF;
    s += "Normal:" + TAB + yes(p.Normal) + CR + CRLF;
    s += "Read Only:" + TAB + yes(p.ReadOnly) + CR + CRLF;
    s += "System:" + TAB + yes(p.System) + CR + CRLF;
    s += "Temporary:" + TAB + yes(p.Temporary) + CR + CR + CRLF;
    s += "String Info:" + CR + CRLF;
    s += "Company Name:" + TAB + p.CompanyName + CR + CRLF;
    s += "File Description:" + TAB + p.FileDescription + CR + CRLF;
    s += "File Version:" + TAB + p.FileVersion + CR + CRLF;
    s += "Internal Name:" + TAB + p.InternalName + CR + CRLF;
    s += "Original Filename:" + TAB + p.OriginalFileName + CR + CRLF;
    s += "Product Name:" + TAB + p.ProductName + CR + CRLF;
    s += "Product Version:" + TAB + p.ProductVersion + CR + CRLF;
    s += "Legal Copyright:" + TAB + p.LegalCopyright + CR + CR + CRLF;
    s += "Misc.:" + CR + CRLF;
    s += "File Size:" + TAB + GroupedNumber(static_cast<double>(p.FileSize) / 1024) + " KB (" +
         GroupedNumber(static_cast<double>(p.FileSize)) + " bytes)" + CR;
    if (p.FileTypeCode != 0) s += CRLF + "File Type:" + TAB + p.FileTypeText + CR;
    // Only Version1 through Version3 are printed; Version4 is filled but not shown.
    if (p.HasVersionResource)
        s += CRLF + "Version:" + TAB + std::to_string(p.Version1) + "." + std::to_string(p.Version2) + "." +
             std::to_string(p.Version3);
    return s;
}

}  // namespace basFileVersion

namespace Module2 {

void DescribeFixedFileInfo(const VS_FIXEDFILEINFO& f, std::string& FileVer, std::string& ProdVer,
                           std::string& FileFlags, std::string& FileOS, std::string& FileType,
                           std::string& FileSubType) {
    auto version = [](DWORD ms, DWORD ls) {
        return std::to_string(HIWORD(ms)) + "." + std::to_string(LOWORD(ms)) + "." + std::to_string(HIWORD(ls)) + "." +
               std::to_string(LOWORD(ls));
    };
    FileVer = version(f.dwFileVersionMS, f.dwFileVersionLS);
    ProdVer = version(f.dwProductVersionMS, f.dwProductVersionLS);
    FileFlags.clear();
    static const struct {
        DWORD bit;
        const char* text;
    } flags[] = {{0x1, "Debug "},   {0x2, "PreRel "}, {0x4, "Patched "},
                 {0x8, "Private "}, {0x10, "Info "},  {0x20, "Special "}};
    // Each set flag adds its word plus a trailing space, in the order of the table. Flags 0x1 and
    // 0x8 give "Debug Private ".
    for (const auto& fl : flags)
        if (f.dwFileFlags & fl.bit) FileFlags += fl.text;
    // Only these exact combined OS values are named. Any other combination, including a partial
    // match, is "Unknown".
    switch (f.dwFileOS) {
        case 0x10001:
            FileOS = "DOS-Win16";
            break;
        case 0x10004:
            FileOS = "DOS-Win32";
            break;
        case 0x20002:
            FileOS = "OS/2-16 PM-16";
            break;
        case 0x30003:
            FileOS = "OS/2-16 PM-32";
            break;
        case 0x40004:
            FileOS = "NT-Win32";
            break;
        default:
            FileOS = "Unknown";
            break;
    }
    static const char* const drivers[] = {"Unknown",     "Printer drv", "Keyboard drv", "Language drv",
                                          "Display drv", "Mouse drv",   "Network drv",  "System drv",
                                          "Installable", "Sound drv",   "Comm drv"};
    static const char* const fonts[] = {nullptr, "Raster Font", "Vector Font", "TrueType Font"};
    switch (f.dwFileType) {
        case 1:
            FileType = "Executable";
            break;
        case 2:
            FileType = "DLL";
            break;
        case 3:
            FileType = "Driver";
            // Driver subtypes 0 to 10 index the table directly. Any other subtype, and any file
            // type other than Driver or Font, leaves FileSubType as the caller passed it.
            if (f.dwFileSubtype <= 10) FileSubType = drivers[f.dwFileSubtype];
            break;
        case 4:
            FileType = "Font";
            // The lower bound of 1 keeps the null first entry of the fonts table from ever being
            // read.
            if (f.dwFileSubtype >= 1 && f.dwFileSubtype <= 3) FileSubType = fonts[f.dwFileSubtype];
            break;
        case 5:
            FileType = "VxD";
            break;
        case 7:
            FileType = "Lib";
            break;
        default:
            FileType = "Unknown";
            break;
    }
}

void GetFileVersionData(const std::string& FileName, std::string& FileVer, std::string& ProdVer, std::string& FileFlags,
                        std::string& FileOS, std::string& FileType, std::string& FileSubType) {
    VersionResource resource;
    VS_FIXEDFILEINFO fixed;
    // With no resource or no fixed block, the function returns early and all six outputs keep
    // their incoming values.
    if (!resource.Load(FileName) || !resource.Fixed(fixed)) return;
    DescribeFixedFileInfo(fixed, FileVer, ProdVer, FileFlags, FileOS, FileType, FileSubType);
}

}  // namespace Module2

namespace scanner {

unsigned char XorBytes(std::string_view bytes) {
    unsigned char x = 0;
    // Index 0 is skipped, so the first byte never enters the XOR. An empty or one-byte view gives
    // 0.
    for (size_t i = 1; i < bytes.size(); ++i) x ^= static_cast<unsigned char>(bytes[i]);
    return x;
}

std::optional<unsigned char> GetFileXorChecksum(const std::string& file) {
    base::FileHandle h(CreateFileA(base::ReachablePath(file).c_str(), GENERIC_READ,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                   FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    // A file that cannot be read has no checksum (not 0, which definitions may carry).
    if (!h) return std::nullopt;
    // Read a piece at a time behind one spare byte: the first piece leaves the file's first byte
    // out, as the checksum does; every later one puts a 0 there, which changes nothing.
    std::vector<char> buffer(1 + (1 << 16));
    unsigned char x = 0;
    bool first = true;
    for (;;) {
        DWORD got = 0;
        if (!ReadFile(h.get(), buffer.data() + 1, static_cast<DWORD>(buffer.size() - 1), &got, nullptr))
            return std::nullopt;
        if (got == 0) break;
        // buffer[0] is never written after it is zeroed. On later passes, starting the view one
        // byte early adds that zero, which XorBytes skips anyway, so all got bytes are covered.
        x ^= first ? XorBytes(std::string_view(buffer.data() + 1, got))
                   : XorBytes(std::string_view(buffer.data(), got + 1));
        first = false;
    }
    return x;
}

namespace {

// Describes one string to find. method names the caller in error logs; key and nextKey are
// searched for as they are; the two offsets give the distance from the key's start to its value in
// the null-padded and in the plain form of the text.
struct RawKey {
    const char* method;
    const char* key;
    const char* nextKey;  // the entry that follows when the value is empty
    size_t wideOffset, narrowOffset;
};

std::string ReadRawVersionText(const std::string& strFile, const RawKey& k) {
    size_t pos = 0, pnStart = 0, startPos = 0, endPos = 0;
    try {
        const std::string text = base::ReadWhole(strFile);
        std::string key = k.key, nextKey = k.nextKey;
        // In the plain form, the offset is the key plus one terminator. For FileDescription that
        // is 15 characters + 1 = 16, and for ProductName it is 11 + 1 = 12.
        size_t offset = k.narrowOffset;
        // If the null-padded "StringFileInfo" is present, the key, nextKey and offset all switch
        // to the padded form. Otherwise the search starts at the plain marker, or at the start of
        // the file when neither is found.
        pos = text.find(modMain::NullPad("StringFileInfo"));
        if (pos != std::string::npos) {
            key = modMain::NullPad(key);
            nextKey = modMain::NullPad(nextKey);
            offset = k.wideOffset;
        } else {
            pos = text.find("StringFileInfo");
            if (pos == std::string::npos) pos = 0;
        }
        pnStart = text.find(key, pos);
        if (pnStart == std::string::npos) return {};
        startPos = pnStart + offset;
        // The value is taken to end at the first run of three NULs. An offset that lands past the
        // end of the text, or a value with no such run, throws and ends in the log path below.
        endPos = startPos <= text.size() ? text.find(std::string(3, '\0'), startPos) : std::string::npos;
        if (endPos == std::string::npos) base::Raise(base::errInvalidProcedureCall);
        // Finding nextKey inside the slice means the key had an empty value and the slice ran on
        // into the next entry.
        if (text.substr(startPos, endPos - startPos).find(nextKey) != std::string::npos) {
            // No value: the search ran into the next entry. The value ends at the first control
            // character instead.
            for (size_t g = 1; g <= 255 && startPos + g < text.size(); ++g)
                if (static_cast<unsigned char>(text[startPos + g]) < 32) {
                    endPos = startPos + g;
                    break;
                }
        }
        // Embedded NULs are removed, so a null-padded value comes back as plain single-byte text.
        return modMain::ReplaceIt(text.substr(startPos, endPos - startPos), std::string(1, '\0'), "");
    } catch (...) {
        long number = 0;
        std::string description;
        base::DescribeCurrentException(number, description);
        // Where it failed, not what the file holds: a program's bytes do not belong in the log.
        auto at = [](size_t v) { return std::to_string(v == std::string::npos ? 0 : v + 1); };
        modMain::WriteErrorLog("strFile: " + strFile + ", pos: " + at(pos) + ", StartPos: " + at(startPos) +
                               ", EndPos: " + at(endPos) + ", pnStart: " + at(pnStart) + ", Error Description: " +
                               description + ", Error Number: " + std::to_string(number) + ", Method: " + k.method);
        return {};
    }
}

}  // namespace

std::string GetFileDescription(const std::string& strFile) {
    // FileVersion follows FileDescription in the resource, which is how an empty description is
    // detected.
    return ReadRawVersionText(strFile, {"GetFileDescription", "FileDescription", "FileVersion", 34, 16});
}

std::string GetProductName(const std::string& strFile) {
    // ProductVersion is the entry checked after ProductName in the same way.
    return ReadRawVersionText(strFile, {"GetProductName", "ProductName", "ProductVersion", 26, 12});
}

}  // namespace scanner

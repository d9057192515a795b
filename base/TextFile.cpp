/*
 * Reads, writes and appends 8-bit text files through Win32 handles, raising the runtime's error
 * through RaiseWin32 whenever a step fails, and converts between a file's bytes and the program's
 * text. OpenOrRaise and WriteAll are the shared steps of every write, and ReadWhole feeds
 * ReadLines, which splits with SplitRawLines and passes each line through StoredText. FileText
 * picks a file's reading from its byte order mark, or, without one, from whether the bytes are
 * UTF-8. ExactUtf16Text accepts only a whole UTF-16 save that the program's text holds exactly.
 */
#include "base/TextFile.h"

#include <windows.h>

#include "base/Handles.h"
#include "base/ProgramText.h"
#include "base/RuntimeError.h"

namespace base {
namespace {

FileHandle OpenOrRaise(const std::string& path, DWORD access, DWORD disposition) {
    // Other openers may still read and write the file while this handle is open, and the path is
    // first passed through ReachablePath.
    FileHandle h(CreateFileA(ReachablePath(path).c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                             disposition, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!h) {
        DWORD err = GetLastError();
        // Opening a file in a missing folder is "Path not found"; a plain missing file is 53.
        RaiseWin32(err == 0 ? ERROR_ACCESS_DENIED : err);
    }
    return h;
}

void WriteAll(HANDLE h, const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
        // At most 1 MiB goes to each call, so the count always fits the DWORD that WriteFile
        // takes.
        DWORD chunk = static_cast<DWORD>(std::min<size_t>(text.size() - done, 1u << 20));
        DWORD written = 0;
        // A call that writes nothing raises; without this check the loop would never advance and
        // would never end.
        if (!WriteFile(h, text.data() + done, chunk, &written, nullptr) || written == 0) {
            DWORD err = GetLastError();
            RaiseWin32(err == 0 ? ERROR_WRITE_FAULT : err);
        }
        done += written;
    }
}

}  // namespace

void AppendText(const std::string& path, const std::string& text) {
    FileHandle h = OpenOrRaise(path, FILE_APPEND_DATA, OPEN_ALWAYS);
    WriteAll(h.get(), text);
}

void AppendLines(const std::string& path, const std::string& lines) {
    // FILE_READ_DATA lets the last byte be read, and a handle opened for appended data writes at
    // the end wherever the read leaves its pointer.
    FileHandle h = OpenOrRaise(path, FILE_APPEND_DATA | FILE_READ_DATA, OPEN_ALWAYS);
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(h.get(), &size)) RaiseWin32(GetLastError());
    // An empty or new file counts as ending in a line break, so it gets no leading CR LF.
    char last = '\n';
    if (size.QuadPart > 0) {
        LARGE_INTEGER at{};
        at.QuadPart = size.QuadPart - 1;
        DWORD got = 0;
        if (!SetFilePointerEx(h.get(), at, nullptr, FILE_BEGIN) || !ReadFile(h.get(), &last, 1, &got, nullptr) ||
            got != 1)
            RaiseWin32(GetLastError() ? GetLastError() : ERROR_READ_FAULT);
    }
    // A file "a\r\nb" ends in 'b' and gets "\r\n" before the new lines. A file ending in a lone
    // '\r' also gets one, because only '\n' counts as the end of a line here.
    WriteAll(h.get(), (last == '\n' ? "" : "\r\n") + lines);
}

void WriteText(const std::string& path, const std::string& text) {
    FileHandle h = OpenOrRaise(path, GENERIC_WRITE, CREATE_ALWAYS);
    WriteAll(h.get(), text);
}

std::string ReadWhole(const std::string& path) {
    FileHandle h = OpenOrRaise(path, GENERIC_READ, OPEN_EXISTING);
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(h.get(), &size)) RaiseWin32(GetLastError());
    std::string out;
    // The size is read once; a read that returns nothing stops the loop, and the resize below
    // trims the text to the bytes actually read.
    out.resize(static_cast<size_t>(size.QuadPart));
    size_t done = 0;
    while (done < out.size()) {
        DWORD chunk = static_cast<DWORD>(std::min<size_t>(out.size() - done, 1u << 20));
        DWORD got = 0;
        if (!ReadFile(h.get(), out.data() + done, chunk, &got, nullptr)) RaiseWin32(GetLastError());
        if (got == 0) break;
        done += got;
    }
    out.resize(done);
    return out;
}

size_t ByteOrderMarkLength(const std::string& text) { return text.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0; }

std::vector<std::string> SplitRawLines(const std::string& text) {
    std::vector<std::string> lines;
    std::string cur;
    for (size_t i = ByteOrderMarkLength(text); i < text.size(); ++i) {
        char c = text[i];
        if (c == '\r' || c == '\n') {
            lines.push_back(cur);
            cur.clear();
            // CR LF is one break. For example, "a\r\nb\n" gives "a" and "b", while "a\r\r" gives
            // "a" and "".
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
        } else {
            cur.push_back(c);
        }
    }
    // A closing line without a break is kept, but text that ends in a break adds no empty line.
    if (!cur.empty()) lines.push_back(cur);
    return lines;
}

std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> lines = SplitRawLines(text);
    for (std::string& line : lines) line = StoredText(line);
    return lines;
}

std::string LegacyBytes(const std::string& text) {
    // Outside the UTF-8 code page, stored text is already legacy bytes and is returned unchanged.
    if (GetACP() != CP_UTF8 || text.empty()) return text;
    const int length = static_cast<int>(text.size());
    std::wstring wide(static_cast<size_t>(MultiByteToWideChar(CP_UTF8, 0, text.data(), length, nullptr, 0)), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), length, wide.data(), static_cast<int>(wide.size()));
    const UINT legacy = LegacyCodePage();
    const int wideLength = static_cast<int>(wide.size());
    std::string out(
        static_cast<size_t>(WideCharToMultiByte(legacy, 0, wide.data(), wideLength, nullptr, 0, nullptr, nullptr)),
        '\0');
    WideCharToMultiByte(legacy, 0, wide.data(), wideLength, out.data(), static_cast<int>(out.size()), nullptr, nullptr);
    return out;
}

bool InLegacyCodePage(const std::string& bytes) {
    const bool marked =
        bytes.compare(0, 2, "\xff\xfe") == 0 || bytes.compare(0, 2, "\xfe\xff") == 0 || ByteOrderMarkLength(bytes) > 0;
    return !marked && !IsUtf8(bytes);
}

std::string FileText(const std::string& bytes) {
    std::wstring wide;
    if (bytes.compare(0, 2, "\xff\xfe") == 0 || bytes.compare(0, 2, "\xfe\xff") == 0) {
        const bool big = bytes[0] == '\xfe';
        // A last odd byte has no partner and is dropped here.
        for (size_t i = 2; i + 1 < bytes.size(); i += 2) {
            const unsigned char a = static_cast<unsigned char>(bytes[i]), b = static_cast<unsigned char>(bytes[i + 1]);
            wide += static_cast<wchar_t>(big ? (a << 8) | b : (b << 8) | a);
        }
    } else if (ByteOrderMarkLength(bytes) > 0) {
        const int length = static_cast<int>(bytes.size() - 3);
        wide.assign(static_cast<size_t>(MultiByteToWideChar(CP_UTF8, 0, bytes.data() + 3, length, nullptr, 0)), L'\0');
        MultiByteToWideChar(CP_UTF8, 0, bytes.data() + 3, length, wide.data(), static_cast<int>(wide.size()));
    } else {
        // Bytes without a mark are read in the legacy code page unless they are UTF-8 as a whole;
        // UTF-8 bytes are returned as they are.
        return InLegacyCodePage(bytes) ? LegacyText(bytes) : bytes;
    }
    return ProgramText(wide.data(), wide.size());
}

bool ExactUtf16Text(const std::string& bytes, std::string& text) {
    text.clear();
    if (bytes.compare(0, 2, "\xff\xfe") != 0 && bytes.compare(0, 2, "\xfe\xff") != 0) return false;
    const bool big = bytes[0] == '\xfe';
    std::wstring wide;
    wide.reserve(bytes.size() / 2);
    for (size_t i = 2; i + 1 < bytes.size(); i += 2) {
        const unsigned char a = static_cast<unsigned char>(bytes[i]), b = static_cast<unsigned char>(bytes[i + 1]);
        wide += static_cast<wchar_t>(big ? (a << 8) | b : (b << 8) | a);
    }
    // An odd byte count fails even though the whole units before it were decoded.
    return bytes.size() % 2 == 0 && ExactProgramText(wide, text);
}

std::vector<std::string> ReadLines(const std::string& path) { return SplitLines(ReadWhole(path)); }

// Through the long-path form: "notes.txt  " is not asked about as the "notes.txt" beside it.
bool FileExists(const std::string& path) {
    DWORD a = GetFileAttributesW(LongForm(path).c_str());
    return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

bool FolderExists(const std::string& path) {
    DWORD a = GetFileAttributesW(LongForm(path).c_str());
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

unsigned long long FileLength(const std::string& path) {
    WIN32_FILE_ATTRIBUTE_DATA d{};
    // The path is used as given, without the long form that FileExists uses.
    if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &d)) RaiseWin32(GetLastError());
    return (static_cast<unsigned long long>(d.nFileSizeHigh) << 32) | d.nFileSizeLow;
}

}  // namespace base

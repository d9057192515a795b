#include "base/Text.h"

#include <windows.h>

#include <algorithm>

namespace base {

namespace {

// In the UTF-8 code page a letter's other case may take another number of bytes, which the
// in-place A call cannot give: the text goes through its wide form. Bytes that are not UTF-8
// keep what they are; only their ASCII letters change.
std::string ChangeCase(const std::string& text, bool upper) {
    std::string out = text;
    if (out.empty()) return out;
    bool ascii = true;
    for (char c : out) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
    if (ascii) {
        // The system's case tables change only a-z and A-Z among the ASCII characters.
        for (char& c : out)
            if (upper ? (c >= 'a' && c <= 'z') : (c >= 'A' && c <= 'Z')) c = static_cast<char>(c ^ 0x20);
        return out;
    }
    if (GetACP() != CP_UTF8) {
        upper ? CharUpperBuffA(out.data(), static_cast<DWORD>(out.size()))
              : CharLowerBuffA(out.data(), static_cast<DWORD>(out.size()));
        return out;
    }
    const int length = static_cast<int>(out.size());
    std::wstring wide(static_cast<size_t>(std::max(0, length)), L'\0');
    const int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, out.data(), length, wide.data(), length);
    if (n <= 0) {
        for (char& c : out)
            if (upper ? (c >= 'a' && c <= 'z') : (c >= 'A' && c <= 'Z')) c = static_cast<char>(c ^ 0x20);
        return out;
    }
    wide.resize(static_cast<size_t>(n));
    upper ? CharUpperBuffW(wide.data(), static_cast<DWORD>(n)) : CharLowerBuffW(wide.data(), static_cast<DWORD>(n));
    out.assign(static_cast<size_t>(WideCharToMultiByte(CP_UTF8, 0, wide.data(), n, nullptr, 0, nullptr, nullptr)),
               '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), n, out.data(), static_cast<int>(out.size()), nullptr, nullptr);
    return out;
}

}  // namespace

std::string UCase(const std::string& text) { return ChangeCase(text, true); }

std::string LCase(const std::string& text) { return ChangeCase(text, false); }

std::vector<std::string> Split(const std::string& text, char separator) {
    std::vector<std::string> parts(1);
    for (char c : text) {
        if (c == separator)
            parts.emplace_back();
        else
            parts.back() += c;
    }
    return parts;
}

std::string Trim(const std::string& text) {
    const size_t b = text.find_first_not_of(' ');
    if (b == std::string::npos) return {};
    return text.substr(b, text.find_last_not_of(' ') - b + 1);
}

namespace {
bool Ascii(const std::string& text) {
    for (char c : text)
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    return true;
}

char AsciiUpper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c ^ 0x20) : c; }

bool EqualsAsciiNoCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (AsciiUpper(a[i]) != AsciiUpper(b[i])) return false;
    return true;
}

// The text in UTF-16; false for bytes the code page does not read (text that is not UTF-8 in
// the UTF-8 code page), which would all read as one replacement character.
bool Wide(const std::string& text, std::wstring& wide) {
    const int length = static_cast<int>(text.size());
    const int n = MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, text.data(), length, nullptr, 0);
    if (n <= 0) return false;
    wide.assign(static_cast<size_t>(n), L'\0');
    return MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, text.data(), length, wide.data(), n) == n;
}
}  // namespace

// The file system's rule: each UTF-16 unit compared through the system's upper-case table, so a
// letter whose two cases take a different number of bytes in UTF-8 still matches its other case.
bool EqualsNoCase(const std::string& a, const std::string& b) {
    const bool asciiA = Ascii(a), asciiB = Ascii(b);
    if (asciiA && asciiB) return EqualsAsciiNoCase(a, b);
    std::wstring wa, wb;
    if (!Wide(a, wa) || !Wide(b, wb)) return EqualsAsciiNoCase(a, b);  // unreadable bytes: only themselves
    return EqualsNoCase(wa, wb);
}

bool EqualsNoCase(const std::wstring& a, const std::wstring& b) {
    return CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(), static_cast<int>(b.size()), TRUE) ==
           CSTR_EQUAL;
}

bool ContainsNoCase(const std::string& text, const std::string& part) {
    return UCase(text).find(UCase(part)) != std::string::npos;
}

}  // namespace base

#pragma once
// The texts the system formats for the user (dates, times, locale items, its own messages), in the
// program's 8-bit text. The A functions answer dates, times and locale items in the code page of
// the user's locale (1251, 1253, 932), which in the UTF-8 code page is no text at all: each is
// asked of the W function and written in the program's code page.
// Header-only, so the stand-alone libraries may take it.
#include <windows.h>

#include <string>

#include "base/ProgramText.h"

namespace base {

namespace systemText {
// A format pattern ("MMM dd, yyyy", "h:mm:ss tt") is ASCII: each character widened as it is.
inline std::wstring Pattern(const char* format) {
    std::wstring wide;
    for (const char* c = format; c && *c; ++c) wide += static_cast<wchar_t>(static_cast<unsigned char>(*c));
    return wide;
}
inline std::string Answer(const wchar_t* text, int n) {
    // n counts the closing NUL.
    return n > 1 ? ProgramText(text, static_cast<size_t>(n - 1)) : std::string();
}
}  // namespace systemText

// The date as GetDateFormat writes it in the user's locale (`format` a pattern or nullptr for the
// flags' own); "" when the system gives none.
inline std::string SystemDateText(const SYSTEMTIME& t, DWORD flags, const char* format = nullptr) {
    const std::wstring pattern = systemText::Pattern(format);
    wchar_t text[256];
    const int n = GetDateFormatW(LOCALE_USER_DEFAULT, flags, &t, format ? pattern.c_str() : nullptr, text, 256);
    return systemText::Answer(text, n);
}

// The time of day as GetTimeFormat writes it in the user's locale; "" when the system gives none.
inline std::string SystemTimeText(const SYSTEMTIME& t, DWORD flags, const char* format = nullptr) {
    const std::wstring pattern = systemText::Pattern(format);
    wchar_t text[256];
    const int n = GetTimeFormatW(LOCALE_USER_DEFAULT, flags, &t, format ? pattern.c_str() : nullptr, text, 256);
    return systemText::Answer(text, n);
}

// An item of the user's locale (GetLocaleInfo: a separator, a name); "" when it has none.
inline std::string LocaleItem(LCTYPE item) {
    wchar_t text[128];
    const int n = GetLocaleInfoW(LOCALE_USER_DEFAULT, item, text, 128);
    return systemText::Answer(text, n);
}

// The number as the user's locale writes it (GetNumberFormat): its decimal separator, and with
// `grouped` its thousands separator and grouping; `decimals` places, the value rounded by the system.
// "" when the system gives none.
inline std::string NumberText(double value, int decimals, bool grouped) {
    wchar_t point[8] = L".", thousands[8] = L",", grouping[16] = L"3;0";
    GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, point, 8);
    GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_STHOUSAND, thousands, 8);
    GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SGROUPING, grouping, 16);
    // "3;0" is 3 (threes throughout), "3;2;0" is 32, "3;2" is 320 (NUMBERFMT's form).
    UINT groups = 0;
    const wchar_t* last = grouping;
    for (const wchar_t* c = grouping; *c; ++c)
        if (*c >= L'0' && *c <= L'9') {
            groups = groups * 10 + static_cast<UINT>(*c - L'0');
            last = c;
        }
    if (*last == L'0' && last != grouping)
        groups /= 10;
    else
        groups *= 10;
    NUMBERFMTW format{};
    format.NumDigits = static_cast<UINT>(decimals);
    format.LeadingZero = 1;
    format.Grouping = grouped ? groups : 0;
    format.lpDecimalSep = point;
    format.lpThousandSep = thousands;
    format.NegativeOrder = 1;
    wchar_t digits[64];
    swprintf(digits, 64, L"%.*f", decimals, value);
    wchar_t text[96];
    const int n = GetNumberFormatW(LOCALE_USER_DEFAULT, 0, digits, &format, text, 96);
    return systemText::Answer(text, n);
}

// The system's message for an error number on one line (a line break inside is a blank, none at
// its end); "" when the system has none.
inline std::string SystemMessage(DWORD error) {
    wchar_t* text = nullptr;
    const DWORD n =
        FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::wstring line;
    for (DWORD i = 0; text && i < n; ++i) {
        const bool lineBreak = text[i] == L'\r' || text[i] == L'\n';
        if (!lineBreak)
            line += text[i];
        else if (!line.empty() && line.back() != L' ')
            line += L' ';
    }
    if (text) LocalFree(text);
    while (!line.empty() && line.back() == L' ') line.pop_back();
    return ProgramText(line.data(), line.size());
}

}  // namespace base

// Names as the file system and the registry hold them, read by the program in the code page it
// runs in: built twice, in the machine's legacy ANSI code page and in the UTF-8 one (the manifest
// Corvane.exe carries). Cyrillic, Japanese, Czech, a character beyond 16 bits, a combining accent,
// and paths past MAX_PATH.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "base/FolderWalk.h"
#include "base/Handles.h"
#include "base/ProgramText.h"
#include "base/Text.h"
#include "base/TextFile.h"
#include "base/testing/Testing.h"

namespace {

bool Utf8() { return GetACP() == CP_UTF8; }

std::wstring Long(const std::wstring& path) { return L"\\\\?\\" + path; }

// The wide text in UTF-8, as the UTF-8 code page writes it.
std::string Utf8Of(const std::wstring& wide) {
    std::string out(wide.size() * 4, '\0');
    out.resize(static_cast<size_t>(WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()),
                                                       out.data(), static_cast<int>(out.size()), nullptr, nullptr)));
    return out;
}

// The entry's own short name, as the file system keeps it.
std::wstring ShortNameOf(const std::wstring& path) {
    WIN32_FIND_DATAW fd;
    base::FindHandle find(FindFirstFileW(Long(path).c_str(), &fd));
    return find && fd.cAlternateFileName[0] ? fd.cAlternateFileName : fd.cFileName;
}

const std::wstring kPrivet = L"\u041f\u0440\u0438\u0432\u0435\u0442";
const std::wstring kNihongo = L"\u65e5\u672c\u8a9e";
const std::wstring kZdenek = L"Zden\u011bk";
const std::wstring kClef = L"\xD834\xDD1E clef";  // U+1D11E, beyond 16 bits
const std::wstring kCafe = L"Cafe\u0301";         // e and a combining acute
const std::wstring kLevel = L"\u0443\u0440\u043e\u0432\u0435\u043d\u044c-01-a-folder-name-that-makes-it-long";

}  // namespace

// The executables built with the manifest run in the UTF-8 code page; the others in the machine's
// legacy one, which the program still knows under the manifest.
TEST(CodePage, TheManifestGivesUtf8AndTheLegacyPageIsStillKnown) {
    const bool manifest = FindResourceW(nullptr, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24)) != nullptr;
    EXPECT_EQ(Utf8(), manifest);
    EXPECT_NE(base::LegacyCodePage(), static_cast<UINT>(CP_UTF8));
    EXPECT_TRUE(IsValidCodePage(base::LegacyCodePage()));
    std::printf("code page %u, legacy %u\n", GetACP(), base::LegacyCodePage());
}

// One name a file, whatever form it is handed in: in the UTF-8 code page every part as it is on the
// disk, at any length; in the legacy one each part the code page writes as it is and only the
// others by their short names - a long ASCII path keeps its long names.
TEST(ProgramPath, NamesEveryPartAsTheDiskDoesWhereTheCodePageWritesIt) {
    testing_support::TempFolder temp;
    const std::wstring root = base::WidePath(temp.path());
    struct Case {
        const char* what;
        std::vector<std::wstring> parts;  // folders below the temporary folder, then a file
    };
    std::vector<std::wstring> deepAscii, deepCyrillic;
    for (int i = 0; i < 6; ++i)
        deepAscii.push_back(L"A folder with a long name on a path past MAX_PATH " + std::to_wstring(i));
    for (int i = 0; i < 6; ++i) deepCyrillic.push_back(kLevel + std::to_wstring(i));
    const std::vector<Case> cases = {
        {"Russian", {kPrivet, L"plindroxdata", L"\u0434\u0430\u043d\u043d\u044b\u0435.txt"}},
        {"Japanese", {kNihongo, L"gator", L"\u30d5\u30a1\u30a4\u30eb.txt"}},
        {"Czech", {kZdenek, L"plindroxdata", L"readme.txt"}},
        {"beyond 16 bits", {kClef, L"sdbot.exe"}},
        {"combining accent", {kCafe, L"sdbot.exe"}},
        {"French, in the legacy code page too", {L"caf\u00e9", L"sdbot.exe"}},
        {"ASCII past MAX_PATH",
         [&] {
             auto p = deepAscii;
             p.push_back(std::wstring(40, L'x') + L".txt");
             return p;
         }()},
        {"Cyrillic past MAX_PATH",
         [&] {
             auto p = deepCyrillic;
             p.push_back(L"sdbot.exe");
             return p;
         }()},
    };
    for (const Case& c : cases) {
        std::wstring wide = root, shortForm = root;
        std::string expected = temp.path();
        for (size_t i = 0; i < c.parts.size(); ++i) {
            wide += L"\\" + c.parts[i];
            if (i + 1 < c.parts.size()) {
                ASSERT_TRUE(CreateDirectoryW(Long(wide).c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS)
                    << c.what;
            } else {
                base::FileHandle f(
                    CreateFileW(Long(wide).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
                ASSERT_TRUE(f) << c.what;
            }
            shortForm += L"\\" + ShortNameOf(wide);
            std::string part;
            if (Utf8()) {
                part = Utf8Of(c.parts[i]);
            } else if (!base::ExactProgramText(c.parts[i], part)) {
                ASSERT_TRUE(base::ExactProgramText(ShortNameOf(wide), part)) << c.what;
            }
            expected += "\\" + part;
        }
        // Handed over long, short, or in another letter case: the one name.
        std::string longText, shortText;
        base::ExactProgramText(shortForm, shortText);
        EXPECT_EQ(base::ProgramPath(wide), expected) << c.what;
        EXPECT_EQ(base::ProgramPath(shortText), expected) << c.what << " handed over as " << shortText;
        EXPECT_EQ(base::ProgramPath(base::UCase(expected)), expected) << c.what;
        // The A functions reach it by that name, past MAX_PATH through its short form.
        const std::string reachable = base::ReachablePath(expected);
        EXPECT_LT(base::WidePath(reachable).size(), size_t{MAX_PATH}) << c.what;
        EXPECT_NE(GetFileAttributesA(reachable.c_str()), INVALID_FILE_ATTRIBUTES) << c.what << ": " << reachable;
        EXPECT_TRUE(base::FileExists(expected)) << c.what;
        if (base::WidePath(expected).size() < MAX_PATH) {
            EXPECT_EQ(reachable, expected) << c.what;
        }
    }
}

// Names ending in blanks or dots beside their plain namesakes: the usual calls drop the blanks and
// dots and so reach the namesake. Each is named, listed and reached as it is, never as another.
TEST(ProgramPath, ANameEndingInABlankOrADotIsItsOwnNotItsNamesakes) {
    testing_support::TempFolder temp;
    const std::wstring root = base::WidePath(temp.path());
    ASSERT_TRUE(CreateDirectoryW(Long(root + L"\\trail").c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryW(Long(root + L"\\trail ").c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryW(Long(root + L"\\dot").c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryW(Long(root + L"\\dot.").c_str(), nullptr));
    const std::vector<std::wstring> names = {L"trail\\sdbot.exe", L"trail \\sdbot.exe", L"notes.txt",
                                             L"notes.txt  ",      L"notes.txt.",        L"notes.txt .",
                                             L"dot\\sdbot.exe",   L"dot.\\sdbot.exe"};
    using testing_support::WriteExact;
    for (const std::wstring& n : names) ASSERT_TRUE(WriteExact(root + L"\\" + n, Utf8Of(n)));
    for (const std::wstring& n : names) {
        const std::wstring wide = root + L"\\" + n;
        const std::string named = temp.path() + "\\" + Utf8Of(n);
        EXPECT_EQ(base::ProgramPath(wide), named) << Utf8Of(n) << "|";
        EXPECT_EQ(base::ProgramPath(base::UCase(named)), named) << Utf8Of(n) << "|";
        // The long-path form of the program's name opens this very file.
        EXPECT_EQ(testing_support::ReadExact(base::WidePath(named)), Utf8Of(n)) << Utf8Of(n) << "|";
        // The form the A calls take reaches this very file too; a walk builds names on the name itself.
        // Within a limit its long-path form passes, and past one its short names: still itself.
        for (const size_t limit : {size_t{MAX_PATH - 1}, base::WidePath(named).size() - 1}) {
            const std::string reachable = base::ReachablePath(named, limit);
            base::FileHandle f(
                CreateFileA(reachable.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
            std::string bytes(64, '\0');
            DWORD got = 0;
            EXPECT_TRUE(f && ReadFile(f.get(), bytes.data(), 64, &got, nullptr)) << reachable << "|";
            EXPECT_EQ(bytes.substr(0, got), Utf8Of(n)) << reachable << "|";
        }
        EXPECT_EQ(base::WalkablePath(named, base::kMaxNamedFolder - 1), named);
        // Its short form, where the file system gives one, is its own too.
        const std::wstring shortForm = base::ShortWidePath(wide);
        if (!shortForm.empty()) {
            EXPECT_EQ(base::ProgramPath(shortForm), named) << Utf8Of(n) << "|";
        }
    }
    // A dotted name that is gone is reached as nothing, never as its namesake, past any limit.
    ASSERT_TRUE(DeleteFileW(Long(root + L"\\notes.txt.").c_str()));
    EXPECT_EQ(GetFileAttributesA(base::ReachablePath(temp / "notes.txt.", 10).c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_TRUE(base::ShortNamedPath(base::WidePath(temp / "notes.txt.")).empty());
    ASSERT_TRUE(WriteExact(root + L"\\notes.txt.", "notes.txt."));
    // Each is asked about as itself: without its namesake, it is there and the namesake is not.
    ASSERT_TRUE(DeleteFileW(Long(root + L"\\notes.txt").c_str()));
    EXPECT_FALSE(base::FileExists(temp / "notes.txt"));
    EXPECT_TRUE(base::FileExists(temp / "notes.txt  "));
    EXPECT_TRUE(base::FileExists(temp / "notes.txt."));
    ASSERT_TRUE(WriteExact(root + L"\\notes.txt", "notes.txt"));
    EXPECT_TRUE(base::FolderExists(temp / "trail "));
    // The folder walk lists each by its name, once.
    std::vector<std::string> listed;
    base::ForEachEntry(temp.path(), [&](const WIN32_FIND_DATAA& fd, const std::string& path) {
        listed.push_back(fd.cFileName);
        EXPECT_EQ(path, temp.path() + "\\" + fd.cFileName);
    });
    base::ForEachEntry(temp.path() + "\\trail ", [&](const WIN32_FIND_DATAA& fd, const std::string&) {
        listed.push_back(std::string("trail \\") + fd.cFileName);
    });
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(listed, (std::vector<std::string>{"dot", "dot.", "notes.txt", "notes.txt  ", "notes.txt .", "notes.txt.",
                                                "trail", "trail ", "trail \\sdbot.exe"}));
}

// Every subkey by its name: in the UTF-8 code page all of them; in the legacy one, a name it cannot
// write is told apart (never handed on as "????", which names nothing or another key).
TEST(SubKeyName, EverySubkeyIsNamedOrToldApart) {
    const std::wstring scratch = L"Software\\CorvaneTests\\" + base::WidePath(testing_support::UniqueName("names"));
    base::RegKey key;
    ASSERT_EQ(
        RegCreateKeyExW(HKEY_CURRENT_USER, scratch.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, key.put(), nullptr),
        ERROR_SUCCESS);
    struct Gone {
        std::wstring path;
        ~Gone() { RegDeleteTreeW(HKEY_CURRENT_USER, path.c_str()); }
    } gone{scratch};
    const std::vector<std::wstring> names = {L"{E2E2-\u041a\u043b\u044e\u0447}", L"{E2E3-ascii}", L"{E2E4-caf\u00e9}",
                                             std::wstring(200, L'\u0436'), kClef};
    for (const std::wstring& n : names) {
        base::RegKey sub;
        ASSERT_EQ(RegCreateKeyExW(key.get(), n.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, sub.put(), nullptr),
                  ERROR_SUCCESS);
    }
    std::vector<std::string> named;
    int passed = 0;
    std::string name;
    for (DWORD i = 0;; ++i) {
        const LONG rc = base::SubKeyName(key.get(), i, name);
        if (rc == ERROR_NO_MORE_ITEMS) break;
        if (rc == ERROR_NO_UNICODE_TRANSLATION) {
            ++passed;
            continue;
        }
        ASSERT_EQ(rc, ERROR_SUCCESS);
        named.push_back(name);
        base::RegKey opened;
        EXPECT_EQ(RegOpenKeyExA(key.get(), name.c_str(), 0, KEY_READ, opened.put()), ERROR_SUCCESS) << name;
    }
    if (Utf8()) {
        EXPECT_EQ(passed, 0);
        for (const std::wstring& n : names)
            EXPECT_NE(std::find(named.begin(), named.end(), Utf8Of(n)), named.end()) << Utf8Of(n);
    } else {
        EXPECT_EQ(named.size() + passed, names.size());
        EXPECT_NE(std::find(named.begin(), named.end(), "{E2E3-ascii}"), named.end());
    }
}

// Files earlier builds stored in the legacy code page read as the same text; UTF-8 stays as it is.
// Upper case of a letter whose other case takes another number of bytes, and of bytes that are not
// UTF-8 (they stay).
TEST(StoredText, LegacyLinesReadInTheLegacyCodePageAndCaseChangesKeepEveryByte) {
    testing_support::TempFolder temp;
    const std::string legacyLine = "C:\\scanme\\caf\xe9\\sdbot.exe";  // as a 1252 build wrote it
    const std::string utf8Line = "C:\\scanme\\\xd0\x9f\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82\\x.exe";
    base::WriteText(temp / "stored.txt", legacyLine + "\r\n" + utf8Line + "\r\nascii");
    const auto lines = base::ReadLines(temp / "stored.txt");
    ASSERT_EQ(lines.size(), 3u);
    if (Utf8()) {
        EXPECT_EQ(lines[0], "C:\\scanme\\caf\xc3\xa9\\sdbot.exe");
        EXPECT_EQ(lines[1], utf8Line);
        EXPECT_EQ(base::UCase("\xd0\xbf\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82"),
                  "\xd0\x9f\xd0\xa0\xd0\x98\xd0\x92\xd0\x95\xd0\xa2");  // привет -> ПРИВЕТ
        EXPECT_EQ(base::UCase("\xe2\xb1\xa5"), "\xc8\xba");             // U+2C65 -> U+023A: three bytes to two
        EXPECT_EQ(base::UCase("a\xe9z"), "A\xe9Z");                     // not UTF-8: the byte stays
        EXPECT_TRUE(base::EqualsNoCase("Zden\xc4\x9bk", "ZDEN\xc4\x9aK"));
    } else {
        EXPECT_EQ(lines[0], legacyLine);
    }
    EXPECT_EQ(lines[2], "ascii");
    EXPECT_NE(base::LegacyCodePage(), static_cast<UINT>(CP_UTF8));
}

// One rule for "the same name", the file system's: letters whose cases differ in UTF-8 length
// match; a case change is never a spelling change; bytes the code page cannot read match only
// themselves (with ASCII letters in either case).
TEST(EqualsNoCase, TheFileSystemsRuleAtAnyByteLength) {
    struct Case {
        const char *a, *b;
        bool same;
        const char* what;
    };
    const std::vector<Case> both = {
        {"Sdbot.EXE", "SDBOT.exe", true, "ASCII"},
        {"sdbot.exe", "sdbot.ex", false, "ASCII, one letter short"},
        {"", "", true, "empty"},
    };
    const std::vector<Case> utf8 = {
        {"\xe2\xb1\xa5", "\xc8\xba", true, "U+2C65 and U+023A: three bytes against two"},
        {"c:\\x\\\xe2\xb1\xa5.exe", "C:\\X\\\xc8\xba.EXE", true, "the same in a path"},
        {"Zden\xc4\x9bk", "ZDEN\xc4\x9aK", true, "Czech"},
        {"\xd0\xbf\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82", "\xd0\x9f\xd0\xa0\xd0\x98\xd0\x92\xd0\x95\xd0\xa2", true,
         "Cyrillic"},
        {"Zden\xc4\x9bk", "Zdenek", false, "a look-alike"},
        {"stra\xc3\x9f"
         "e",
         "STRASSE", false, "no expansion"},
        {"a\xe9z", "A\xe9Z", true, "not UTF-8: the same bytes"},
        {"a\xe9z", "a\xe8z", false, "not UTF-8: other bytes"},
        {"a\xe9z", "a\xef\xbf\xbdz", false, "not UTF-8 against the replacement character"},
    };
    const std::vector<Case> legacy = {
        {"caf\xe9", "CAF\xc9", true, "Windows-1252"},
        {"caf\xe9", "cafe", false, "a look-alike"},
    };
    std::vector<Case> rows = both;
    const std::vector<Case>& more = Utf8() ? utf8 : legacy;
    rows.insert(rows.end(), more.begin(), more.end());
    for (const Case& c : rows) {
        EXPECT_EQ(base::EqualsNoCase(c.a, c.b), c.same) << c.what;
        EXPECT_EQ(base::EqualsNoCase(c.b, c.a), c.same) << c.what << " (turned round)";
    }
}

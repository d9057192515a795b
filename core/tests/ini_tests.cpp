#include <gtest/gtest.h>

#include <random>

#include "base/Handles.h"
#include "base/Modal.h"
#include "base/ProgramText.h"
#include "base/TextFile.h"
#include "base/testing/Testing.h"
#include "core/Globals.h"
#include "core/IniFiles.h"
#include "core/SettingsStore.h"
#include "core/Wiring.h"
#include "core/modLanguage.h"
#include "core/tests/CoreTestSupport.h"

using namespace modMain;
using testing_support::TempFolder;

TEST(IniFiles, ShortAndLongValues) {
    TempFolder t;
    const std::string ini = t / "snap.ini";
    const std::string longValue(200, 'v');
    base::WriteText(ini, "[S]\r\none=5\r\ntwo=55\r\nlong=" + longValue + "\r\nhuge=" + std::string(5000, 'h') + "\r\n");
    // One character is a value like any other: both readers give it whole.
    EXPECT_EQ(GetPrivateStringValue("S", "one", ini), "5");
    EXPECT_EQ(GetPrivateStringValue2("S", "one", ini), "5");
    EXPECT_EQ(GetPrivateStringValue("S", "two", ini), "55");
    EXPECT_EQ(GetPrivateStringValue2("S", "two", ini), "55");
    // Read whole: callers write back what they read, so a cut value would be corrupted.
    EXPECT_EQ(GetPrivateStringValue("S", "long", ini), longValue);
    EXPECT_EQ(GetPrivateStringValue2("S", "huge", ini), std::string(5000, 'h'));
    EXPECT_EQ(GetPrivateStringValue("S", "missing", ini), "");
    EXPECT_EQ(GetPrivateStringValue2("S", "one", t / "nofile.ini"), "");
}

// An INI file an earlier build wrote in the legacy code page (Windows-1252): its values read as the
// text they were, in the UTF-8 code page too, found as the system finds keys; a UTF-8 file and a
// Unicode one read through the system as before. The language pack's look-up reads the same way.
TEST(IniFiles, FilesOfTheLegacyCodePageReadAsTheirText) {
    testing_support::ScopedProgramFolder pf;
    const bool utf8 = GetACP() == CP_UTF8;
    const std::string cafe = utf8 ? "caf\xc3\xa9" : "caf\xe9";  // the text, in the code page the program runs in
    const std::string legacy = pf / "legacy.ini";
    base::WriteText(legacy,
                    "[Other]\r\nStartPage=wrong\r\n[IE]\r\n  startpage = http://caf\xe9.example/  \r\n"
                    "Quoted=\"caf\xe9\"\r\nEmpty=\r\nStartPage=second\r\n[ie]\r\nLater=x\r\n");
    EXPECT_EQ(GetPrivateStringValue("IE", "StartPage", legacy), "http://" + cafe + ".example/");
    EXPECT_EQ(GetPrivateStringValue2("ie", "QUOTED", legacy), cafe);
    EXPECT_EQ(GetPrivateStringValue("IE", "Empty", legacy), "");
    EXPECT_EQ(GetPrivateStringValue("IE", "Missing", legacy), "");
    EXPECT_EQ(GetPrivateStringValue("Other", "StartPage", legacy), "wrong");
    // What the program writes into it is read back as written, and the other values keep their text.
    SetPrivateStringValue("IE", "LocalPage", legacy, "C:\\" + cafe);
    EXPECT_EQ(GetPrivateStringValue("IE", "LocalPage", legacy), "C:\\" + cafe);
    EXPECT_EQ(GetPrivateStringValue("IE", "StartPage", legacy), "http://" + cafe + ".example/");
    DelPrivateStringValue("IE", "Quoted", legacy);
    EXPECT_EQ(GetPrivateStringValue("IE", "Quoted", legacy), "");
    EXPECT_EQ(GetPrivateStringValue("IE", "StartPage", legacy), "http://" + cafe + ".example/");

    const std::string utf8File = pf / "utf8.ini";
    base::WriteText(utf8File, "[IE]\r\nStartPage=http://caf\xc3\xa9.example/\r\n");
    EXPECT_EQ(GetPrivateStringValue("IE", "StartPage", utf8File), "http://caf\xc3\xa9.example/")
        << "its bytes as they are";

    CreateDirectoryA((pf / "Language").c_str(), nullptr);
    base::WriteText(pf / "Language\\Legacy.ini",
                    "[Messages]\r\n1010=Langue s\xe9lectionn\xe9"
                    "e\r\n");
    const std::string before = gb_languageFile;
    gb_languageFile = "Legacy.ini";
    EXPECT_EQ(modLanguage::getMessage("1010", "Language:"), utf8 ? "Langue s\xc3\xa9lectionn\xc3\xa9"
                                                                   "e"
                                                                 : "Langue s\xe9lectionn\xe9"
                                                                   "e");
    EXPECT_EQ(modLanguage::getMessage("9999", "Default"), "Default");
    gb_languageFile = before;
}

namespace {
// Legacy bytes (Windows-1252) as the program's text: every byte in the legacy code page.
std::string FromLegacy(const std::string& bytes) {
    std::wstring wide(bytes.size() * 2 + 1, L'\0');
    const int n = MultiByteToWideChar(1252, 0, bytes.data(), static_cast<int>(bytes.size()), wide.data(),
                                      static_cast<int>(wide.size()));
    std::string out(static_cast<size_t>(n) * 4 + 1, '\0');
    const int m =
        WideCharToMultiByte(CP_UTF8, 0, wide.data(), n, out.data(), static_cast<int>(out.size()), nullptr, nullptr);
    out.resize(static_cast<size_t>(m));
    return out;
}
}  // namespace

namespace {
// A text with its control characters shown ("\x0b"), lines kept.
std::string Shown(const std::string& text) {
    std::string out;
    for (const char c : text) {
        const unsigned char u = static_cast<unsigned char>(c);
        if (u < 0x20 && c != '\n' && c != '\r') {
            char hex[8];
            snprintf(hex, sizeof hex, "\\x%02x", u);
            out += hex;
        } else {
            out += c;
        }
    }
    return out;
}

// One key asked of one file.
struct Query {
    std::string file, section, key;
};

// Asks the system (the helper, in the legacy code page) and ReadLegacyIni every query; the number
// of answers that differ, the first of them reported.
size_t CompareWithTheSystem(const TempFolder& t, const std::vector<Query>& asked) {
    // The queries go to the helper in its own code page.
    std::string legacyQueries;
    for (const Query& q : asked) legacyQueries += q.file + "\t" + q.section + "\t" + base::LegacyBytes(q.key) + "\n";
    const std::string queryFile = t / "queries.txt", answerFile = t / "answers.txt";
    base::WriteText(queryFile, legacyQueries);
    char exe[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, exe, MAX_PATH);
    std::string reader = exe;
    reader = reader.substr(0, reader.find_last_of('\\') + 1) + "core_ini_reader.exe";
    std::string command = "\"" + reader + "\" \"" + queryFile + "\" \"" + answerFile + "\"";
    STARTUPINFOA si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    EXPECT_TRUE(CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
        << reader << " (error " << GetLastError() << ")";
    if (!pi.hProcess) return asked.size();
    base::Handle process(pi.hProcess), thread(pi.hThread);
    EXPECT_EQ(WaitForSingleObject(pi.hProcess, 120000), WAIT_OBJECT_0);
    DWORD code = 1;
    GetExitCodeProcess(pi.hProcess, &code);
    EXPECT_EQ(code, 0u);
    const std::vector<std::string> answers = base::SplitRawLines(base::ReadWhole(answerFile));
    EXPECT_EQ(answers.size(), asked.size());
    if (answers.size() != asked.size()) return asked.size();
    size_t differ = 0;
    for (size_t i = 0; i < asked.size(); ++i) {
        const Query& q = asked[i];
        const bool systemFound = answers[i][0] == '1';
        const std::string systemValue = systemFound ? FromLegacy(answers[i].substr(2)) : std::string();
        std::string value;
        bool found = false;
        EXPECT_TRUE(ReadLegacyIni(q.section, q.key, q.file, value, found)) << q.file;
        if (found == systemFound && value == systemValue) continue;
        if (++differ <= 12)
            ADD_FAILURE() << q.file << " [" << Shown(q.section) << "] " << Shown(q.key) << ": system "
                          << (systemFound ? "[" + Shown(systemValue) + "]" : "missing") << ", ours "
                          << (found ? "[" + Shown(value) + "]" : "missing") << "\n"
                          << Shown(base::StoredText(base::ReadWhole(q.file)));
    }
    return differ;
}

std::string LineEnd(std::mt19937& random) {
    const char* const ends[] = {"\r\n", "\n", "\r"};
    return ends[random() % 3];
}
}  // namespace

// Legacy files made of the lines that trip a reader (keys without "=", quotes, blanks and tabs,
// sections named twice, comments, bytes that happen to be UTF-8), asked every section and key
// both by ReadLegacyIni and by the system's own reading in the legacy code page: the same answer
// to every query.
TEST(IniFiles, ALegacyFileReadsAsTheSystemReadsItInTheLegacyCodePage) {
    if (GetACP() != CP_UTF8) GTEST_SKIP() << "the legacy reading serves the UTF-8 code page";
    TempFolder t;
    const std::vector<std::string> pieces = {"[S1]",
                                             "[ s1 ]",
                                             "[S2]",
                                             "[S3",
                                             "[s2]\t",
                                             ";k1=comment",
                                             "# k2=hash",
                                             "",
                                             "   ",
                                             "k1=plain",
                                             " K1 = spaced ",
                                             "k1=second",
                                             "k2",
                                             "k2  ",
                                             "\tk2\t",
                                             "k3=",
                                             "k3 =  ",
                                             "k4=\"quoted\"",
                                             "k4='single'",
                                             "k4=\"open",
                                             "k5=\"\"",
                                             "k5=a=b",
                                             "=nameless",
                                             "k6=caf\xe9",
                                             "k6=caf\xc3\xa9",
                                             "k7=\xc3\xa9t\xc3\xa9",
                                             "k7 = \xd0\x98\xd0\xbc\xd1\x8f ",
                                             "k8=\t tab \t",
                                             "k8=x ;not a comment",
                                             "\xc3\xa9=key of bytes",
                                             "k9 x=with a blank",
                                             "K9 X=upper",
                                             "k10=\"a\" b",
                                             "k10='x\"",
                                             "k10=''"};
    const std::vector<std::string> sections = {"S1", "s1", "S2", "S3", "S3 ", "s2"};
    const std::vector<std::string> keys = {"k1",      "K1",  "k2", "k3",   "k4",  "k5",
                                           "k6",      "k7",  "k8", "k9 x", "k10", "\xc3\x83\xc2\xa9",
                                           "missing", "k1 ", " k1"};
    std::mt19937 random(20261213);
    std::vector<Query> asked;
    for (int f = 0; f < 200; ++f) {
        const std::string file = t / ("legacy" + std::to_string(f) + ".ini");
        // One byte no UTF-8 text holds: the file is the legacy code page's as a whole.
        std::string text = ";\xe9t\xe9\r\n";
        const int lines = 8 + static_cast<int>(random() % 24);
        for (int i = 0; i < lines; ++i) text += pieces[random() % pieces.size()] + (random() % 5 ? "\r\n" : "\n");
        base::WriteText(file, text);
        for (const std::string& section : sections)
            for (const std::string& key : keys) asked.push_back({file, section, key});
    }
    EXPECT_EQ(CompareWithTheSystem(t, asked), 0u) << "of " << asked.size() << " queries";
}

namespace {
// A second generator of its own, byte by byte: lines of names and values the readers could
// confuse ("k", "K", "ka", "s", "S"), each part padded with what either end of a line may hold
// (blanks, tabs, \v, \f, \x1A, a NUL), "=" or none, quotes, brackets, bytes of the legacy code
// page and NULs inside names and values, lines ended by CR LF, LF or CR.
std::string GeneratedLine(std::mt19937& random) {
    auto pick = [&](std::initializer_list<const char*> from) {
        return std::string(*(from.begin() + random() % from.size()));
    };
    auto pad = [&] {
        std::string p;
        for (int n = static_cast<int>(random() % 3); n > 0; --n) p += pick({" ", "\t", "\v", "\f", "\x1a", "\xa0"});
        if (random() % 11 == 0) p.push_back('\0');
        return p;
    };
    auto name = [&] {
        std::string n = pick({"k", "K", "ka", "s", "S", "k a", "\xe9", "k;"});
        if (random() % 9 == 0) n.insert(random() % (n.size() + 1), 1, '\0');
        return n;
    };
    auto value = [&] {
        std::string v = pick({"v", "\"q\"", "'q'", "\"", "a=b", "\xe9t\xe9", "", "x y", "[s]"});
        if (random() % 7 == 0) v.insert(random() % (v.size() + 1), 1, '\0');
        if (random() % 9 == 0) v.insert(random() % (v.size() + 1), pick({"\v", "\f", "\x1a", "\t"}));
        return v;
    };
    switch (random() % 6) {
        case 0:
            return pad() + "[" + pad() + name() + pad() + "]" + pad();
        case 1:
            return pad() + name() + pad();  // a key named without "="
        default:
            return pad() + name() + pad() + "=" + pad() + value() + pad();
    }
}
}  // namespace

TEST(IniFiles, ALegacyFileFromASecondGeneratorReadsAsTheSystemReadsIt) {
    if (GetACP() != CP_UTF8) GTEST_SKIP() << "the legacy reading serves the UTF-8 code page";
    TempFolder t;
    std::mt19937 random(66);
    std::vector<Query> asked;
    for (int f = 0; f < 300; ++f) {
        const std::string file = t / ("generated" + std::to_string(f) + ".ini");
        std::string text = "[s]\r\n;\xe9\r\n";
        for (int i = static_cast<int>(4 + random() % 12); i > 0; --i) text += GeneratedLine(random) + LineEnd(random);
        base::WriteText(file, text);
        for (const char* section : {"s", "S", "k", " s", "s\x1a"})
            for (const char* key : {"k", "K", "ka", "k a", "s", " k ", "k\v", "\x1ak", "\xc3\xa9", "k;"})
                asked.push_back({file, section, key});
    }
    EXPECT_EQ(CompareWithTheSystem(t, asked), 0u) << "of " << asked.size() << " queries";
}

TEST(IniFiles, SetAndClearKeys) {
    TempFolder t;
    const std::string ini = t / "startup.ini";  // shaped like win.ini
    SetPrivateStringValue("Windows", "Load", ini, "C:\\x\\load.exe");
    SetPrivateStringValue("Windows", "Run", ini, "run.exe");
    EXPECT_EQ(GetPrivateStringValue("Windows", "Load", ini), "C:\\x\\load.exe");
    DelPrivateStringValue("Windows", "Load", ini);
    const std::string text = base::ReadWhole(ini);
    EXPECT_NE(text.find("Load=\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Run=run.exe"), std::string::npos) << text;
    EXPECT_EQ(GetPrivateStringValue2("Windows", "Load", ini), "");
}

TEST(IniFiles, SetFailureIsLoggedUnderItsOwnName) {
    testing_support::ScopedProgramFolder pf;
    TempFolder t;
    SetPrivateStringValue("S", "k", t / "no\\such\\folder\\a.ini", "v");
    DelPrivateStringValue("S", "k", t / "no\\such\\folder\\a.ini");
    const std::string log = core_test::ErrorLogText();
    EXPECT_EQ(core_test::CountOccurrences(log, "Method: SetPrivateStringValue"), 1) << log;
    EXPECT_EQ(core_test::CountOccurrences(log, "Method: DelPrivateStringValue"), 1) << log;
}

// Callers write back what they read (a snapshot restored, a win.ini entry edited): whatever a
// key holds must come back unchanged through a read and a write.
TEST(IniFiles, AReadWrittenBackLeavesEveryValueAsItWas) {
    testing_support::ScopedProgramFolder pf;
    TempFolder t;
    const std::string from = t / "from.ini", to = t / "to.ini";
    const std::string values[] = {
        "5", "x", "55", std::string(126, 'a'), std::string(127, 'b'), std::string(5000, 'c'), "http://a.example/?q=1"};
    for (const std::string& v : values) {
        SetPrivateStringValue("IE", "StartPage", from, v);
        SetPrivateStringValue("IE", "StartPage", to, GetPrivateStringValue("IE", "StartPage", from));
        EXPECT_EQ(GetPrivateStringValue("IE", "StartPage", to), v) << v.size();
        SetPrivateStringValue("IE", "StartPage", to, GetPrivateStringValue2("IE", "StartPage", from));
        EXPECT_EQ(GetPrivateStringValue2("IE", "StartPage", to), v) << v.size();
    }
    EXPECT_EQ(core_test::ErrorLogText(), "");
}

// A line break in a value would write keys and sections of its own into the file; a NUL would
// cut the value. Such writes are refused whole, and so are keys and sections holding them.
TEST(IniFiles, LineBreaksAndNulsAreRefusedAndNothingIsWritten) {
    testing_support::ScopedProgramFolder pf;
    TempFolder t;
    const std::string ini = t / "snap.ini";
    const std::string before = "[S]\r\nkeep=1\r\n";
    base::WriteText(ini, before);
    struct Row {
        const char* name;
        std::string section, key, value;
    };
    const Row rows[] = {
        {"CR LF in the value", "S", "k", "first\r\nInjected=1\r\n[Other]\r\nX=2"},
        {"lone CR", "S", "k", "first\rInjected=1"},
        {"lone LF", "S", "k", "first\nInjected=1"},
        {"NUL", "S", "k", std::string("first\0Injected=1", 16)},
        {"line break in the key", "S", "k\r\nInjected", "1"},
        {"line break in the section", "S]\r\n[Other", "X", "2"},
    };
    for (const Row& r : rows) {
        SetPrivateStringValue(r.section, r.key, ini, r.value);
        EXPECT_EQ(base::ReadWhole(ini), before) << r.name;
    }
    DelPrivateStringValue("S", "keep\r\nInjected", ini);
    EXPECT_EQ(base::ReadWhole(ini), before);
    EXPECT_EQ(GetPrivateStringValue2("S", "Injected", ini), "");
    EXPECT_EQ(GetPrivateStringValue2("Other", "X", ini), "");
    const std::string log = core_test::ErrorLogText();
    EXPECT_EQ(core_test::CountOccurrences(log, "Method: SetPrivateStringValue"), static_cast<int>(std::size(rows)))
        << log;
    EXPECT_EQ(core_test::CountOccurrences(log, "Method: DelPrivateStringValue"), 1) << log;
    // A plain value still goes in.
    SetPrivateStringValue("S", "k", ini, "first");
    EXPECT_EQ(GetPrivateStringValue("S", "k", ini), "first");
}

// The system stores values of 32,767 characters and more as garbage or not at all, without an
// error: those are refused. Reads of any length come back whole.
TEST(IniFiles, LongValuesAreWrittenAndReadWholeOrRefused) {
    testing_support::ScopedProgramFolder pf;
    TempFolder t;
    const std::string ini = t / "long.ini";
    std::string longest(32766, 'x');
    longest.front() = 'A';
    longest.back() = 'Z';
    SetPrivateStringValue("S", "longest", ini, longest);
    EXPECT_EQ(GetPrivateStringValue("S", "longest", ini), longest);
    EXPECT_EQ(GetPrivateStringValue2("S", "longest", ini), longest);
    const std::string stored = base::ReadWhole(ini);
    for (size_t n : {32767u, 32768u, 40000u, 70000u}) {
        SetPrivateStringValue("S", "longest", ini, std::string(n, 'y'));
        SetPrivateStringValue("S", "new", ini, std::string(n, 'y'));
        EXPECT_TRUE(base::ReadWhole(ini) == stored) << n;
    }
    EXPECT_EQ(core_test::CountOccurrences(core_test::ErrorLogText(), "Method: SetPrivateStringValue"), 8);

    // Files written by other programs may hold longer values than the system writes.
    for (size_t n : {1048575u, 1048576u, 3000000u}) {
        const std::string value = "<" + std::string(n - 2, 'v') + ">";
        base::WriteText(ini, "[S]\r\nbefore=1\r\nbig=" + value + "\r\nafter=2\r\n");
        // Compared by hand: a failure message of megabytes would help nobody.
        const std::string read = GetPrivateStringValue("S", "big", ini),
                          read2 = GetPrivateStringValue2("S", "big", ini);
        EXPECT_TRUE(read == value) << n << " characters read as " << read.size();
        EXPECT_TRUE(read2 == value) << n << " characters read as " << read2.size();
        EXPECT_EQ(GetPrivateStringValue2("S", "after", ini), "2") << n;
    }
}

TEST(VersionHeader, ReadsTheStringsOfAnyCodePage) {
    // The helper's resource uses code page 65001, which the unsigned translation handles.
    FileVersionHeader h = GetVerHeader(core_test::HelperExe());
    EXPECT_EQ(h.CompanyName, "Corvane Test Makers");
    EXPECT_EQ(h.FileDescription, "Core test helper");
    EXPECT_EQ(h.FileVersion, "1.2.3.4");
    EXPECT_EQ(h.InternalName, "helper");
    EXPECT_EQ(h.LegalCopyright, "none");
    EXPECT_EQ(h.OriginalFileName, "core_test_helper.exe");
    EXPECT_EQ(h.ProductName, "Corvane tests");
    EXPECT_EQ(h.ProductVersion, "1.2");
    EXPECT_EQ(h.Comments, "");  // absent from the resource
    EXPECT_EQ(h.SpecialBuild, "");
}

TEST(VersionHeader, MissingFileAndFileWithoutResource) {
    TempFolder t;
    const std::string missing = t / "gone.dll";
    FileVersionHeader h = GetVerHeader(missing);
    const std::string message = "The file \"" + missing + "\" doesn't exist.";
    for (const std::string* f : {&h.CompanyName, &h.FileVersion, &h.Comments, &h.SpecialBuild}) EXPECT_EQ(*f, message);

    const std::string plain = t / "plain.txt";
    base::WriteText(plain, "no resource here");
    FileVersionHeader none = GetVerHeader(plain);
    EXPECT_EQ(none.CompanyName + none.FileDescription + none.ProductName + none.Comments, "");
}

// A hidden or system module is there all the same (spyware hides its own): its strings are read.
TEST(VersionHeader, AHiddenSystemFileIsReadAsAnyOther) {
    TempFolder t;
    const std::string hidden = t / "hidden.exe";
    ASSERT_TRUE(CopyFileA(core_test::HelperExe().c_str(), hidden.c_str(), FALSE));
    ASSERT_TRUE(SetFileAttributesA(hidden.c_str(), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM));
    FileVersionHeader h = GetVerHeader(hidden);
    EXPECT_EQ(h.CompanyName, "Corvane Test Makers");
    EXPECT_EQ(h.FileDescription, "Core test helper");
    SetFileAttributesA(hidden.c_str(), FILE_ATTRIBUTE_NORMAL);
}

TEST(ShortPath, ExistingAndMissing) {
    TempFolder t;
    const std::string f = t / "long name for short path.data";
    base::WriteText(f, "x");
    std::string s = GetShortPath(f);
    EXPECT_FALSE(s.empty());
    EXPECT_TRUE(base::FileExists(s));
    EXPECT_EQ(GetShortPath(t / "none"), "");
}

TEST(StartupLocationNames, EnglishDefaultsAndLanguagePackTexts) {
    StartupLocationNames names;
    IntialStr(names);
    EXPECT_EQ(names, (StartupLocationNames{"Registry(User Run)", "Registry(Machine Run)", "Registry(Machine RunOnce)",
                                           "Registry(Machine RunOnceEx)", "StartUp (Current User)",
                                           "StartUp (All Users)", "Win.ini Load", "Win.ini Run"}));
    wiring::SetGetMessage([](const std::string& id, const std::string& d) { return id == "1026" ? "Alle" : d; });
    IntialStr(names);
    wiring::SetGetMessage({});
    EXPECT_EQ(names[5], "Alle");
    EXPECT_EQ(names[4], "StartUp (Current User)");
}

TEST(Shortcut, PointsAtItsTarget) {
    testing_support::ScopedProgramFolder pf;  // its own error log
    TempFolder t;
    const std::string lnk = t / "helper.lnk";
    EXPECT_TRUE(CreateShortcutFile(lnk, core_test::HelperExe()));
    EXPECT_TRUE(base::FileExists(lnk));
    EXPECT_EQ(core_test::ErrorLogText().find("CreateShortcutFile"), std::string::npos);
    // A shortcut whose save fails is an error, logged with the shortcut it was for.
    const std::string nowhere = t / "no\\folder\\x.lnk";
    EXPECT_FALSE(CreateShortcutFile(nowhere, core_test::HelperExe()));
    EXPECT_FALSE(base::FileExists(nowhere));
    const std::string log = core_test::ErrorLogText();
    EXPECT_NE(log.find("Shortcut: " + nowhere + ", Method: CreateShortcutFile"), std::string::npos) << log;
}

// The start-up password.
class PasswordTest : public ::testing::Test {
protected:
    void SetUp() override {
        gb_enablePassword = true;
        gb_passwordAccepted = false;
        // A stand-in cipher: stored texts are the password reversed; "bad" cannot be deciphered.
        wiring::SetDecrypt([](const std::string& stored, std::string& plain) {
            if (stored == "bad") return false;
            plain.assign(stored.rbegin(), stored.rend());
            return true;
        });
        wiring::SetEncrypt([](const std::string& plain, std::string& stored) {
            stored.assign(plain.rbegin(), plain.rend());
            return true;
        });
    }
    void TearDown() override {
        wiring::SetDecrypt({});
        wiring::SetEncrypt({});
        gb_enablePassword = gb_passwordAccepted = false;
    }
    static void Types(const std::string& text) {
        base::modal::Expect("frmEnterPassword", [text](const base::modal::Step&) {
            wiring::PasswordEntry() = text;
            return text.empty() ? 2L : 1L;
        });
    }
    core_test::ScopedSettingsRoot store;
};

TEST_F(PasswordTest, OptionOffNeverAsks) {
    gb_enablePassword = false;
    EXPECT_TRUE(checkStartupPassword());
    EXPECT_TRUE(base::modal::Seen().empty());
}

TEST_F(PasswordTest, RightPasswordIsAskedOnceUntilTheFlagIsCleared) {
    settings::SaveSetting("ScanSections", "Password", "terces");
    Types("secret");
    EXPECT_TRUE(checkStartupPassword());
    EXPECT_TRUE(gb_passwordAccepted);
    EXPECT_TRUE(checkStartupPassword());  // not asked again
    EXPECT_EQ(base::modal::Seen().size(), 1u);
    gb_passwordAccepted = false;  // the main window was hidden or restored
    Types("secret");
    EXPECT_TRUE(checkStartupPassword());
    EXPECT_EQ(base::modal::Pending(), 0u);
}

TEST_F(PasswordTest, WrongCaseEmptyEntryAndUndecipherableStoreAreRefused) {
    settings::SaveSetting("ScanSections", "Password", "terces");
    Types("Secret");
    EXPECT_FALSE(checkStartupPassword());
    Types("");  // Cancel
    EXPECT_FALSE(checkStartupPassword());
    settings::SaveSetting("ScanSections", "Password", "bad");
    Types("dab");
    EXPECT_FALSE(checkStartupPassword());
    EXPECT_FALSE(gb_passwordAccepted);
}

// A password an earlier build stored is what its road made of the keys typed: the legacy code page
// build's bytes in that code page, the UTF-8 build's ANSI fields' "?" (and U+FFFD) for whatever the
// keyboard's code page lacked. The same keys open the page once and the password is then stored
// exactly as typed, so from then on only it opens. A password stored as typed ("PasswordForm")
// is compared exactly. Rows the code page of the run cannot type are left out.
TEST_F(PasswordTest, APasswordAnEarlierBuildStoredOpensForTheKeysThatMadeItThenOnlyAsTyped) {
    struct Case {
        const char* what;
        std::string stored;    // the plain text the earlier build enciphered
        const wchar_t* typed;  // the keys typed now
        bool opens;
        const wchar_t* after;  // other keys tried once it is stored as typed: refused
    };
    const Case cases[] = {
        {"legacy code page",
         "Gr\xFC\xDF"
         "e\x80"
         "1",
         L"Grüße€1", true, L"Grü?e€1"},
        {"legacy code page, another password",
         "Gr\xFC\xDF"
         "e\x80"
         "1",
         L"Grüsse1", false, nullptr},
        {"question marks", "??????12", L"Пароль12", true, L"Ключик12"},
        {"question marks typed", "??????12", L"??????12", true, L"Пароль12"},
        {"question marks, other ASCII", "??????12", L"Пароль13", false, nullptr},
        {"U+FFFD",
         "?\xEF\xBF\xBD"
         "a12",
         L"ωμα12", true, L"ωμa12"},
        {"Japanese and an emoji", "????12",
         L"東京\xD83D\xDEE1"
         L"12",
         true, L"東京12"},
    };
    // The stand-in cipher stores hexadecimal text, as the real one does: any bytes survive the store.
    auto hex = [](const std::string& plain) {
        std::string out;
        for (unsigned char b : plain) out += "0123456789ABCDEF"[b >> 4], out += "0123456789ABCDEF"[b & 15];
        return out;
    };
    wiring::SetDecrypt([](const std::string& stored, std::string& plain) {
        plain.clear();
        for (size_t i = 0; i + 1 < stored.size(); i += 2)
            plain += static_cast<char>(std::stoi(stored.substr(i, 2), nullptr, 16));
        return true;
    });
    wiring::SetEncrypt([&](const std::string& plain, std::string& stored) { return !(stored = hex(plain)).empty(); });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string typed, after;
        if (!base::ExactProgramText(std::wstring(c.typed), typed) ||
            (c.after && !base::ExactProgramText(std::wstring(c.after), after)))
            continue;
        // The question marks' road is the UTF-8 build's own.
        if (GetACP() != CP_UTF8 && c.stored.find('?') != std::string::npos) continue;
        const std::string stored = hex(c.stored);
        settings::SaveSetting("ScanSections", "Password", stored);
        settings::DeleteSetting("ScanSections", "PasswordForm");
        gb_passwordAccepted = false;
        Types(typed);
        EXPECT_EQ(checkStartupPassword(), c.opens) << typed;
        if (!c.opens) {
            EXPECT_EQ(settings::GetSetting("ScanSections", "Password", ""), stored) << "a refusal changed the store";
            continue;
        }
        EXPECT_EQ(settings::GetSetting("ScanSections", "Password", ""), hex(typed));
        EXPECT_EQ(settings::GetSetting("ScanSections", "PasswordForm", ""), "Typed");
        gb_passwordAccepted = false;
        Types(after);
        EXPECT_FALSE(checkStartupPassword()) << after << " opened a password stored as typed";
        gb_passwordAccepted = false;
        Types(typed);
        EXPECT_TRUE(checkStartupPassword());
    }
    EXPECT_EQ(base::modal::Pending(), 0u);
}

// The option on with no password stored (an empty value, or none at all) would refuse every
// entry for good: it asks nothing, opens the page, and the option goes off.
TEST_F(PasswordTest, TheOptionOnWithNoPasswordStoredLocksNobodyOut) {
    for (const bool emptyValue : {true, false}) {
        SCOPED_TRACE(emptyValue ? "an empty value" : "no value");
        gb_enablePassword = true;
        if (emptyValue)
            settings::SaveSetting("ScanSections", "Password", "");
        else
            settings::DeleteSetting("ScanSections", "Password");
        EXPECT_TRUE(checkStartupPassword());
        EXPECT_TRUE(base::modal::Seen().empty()) << "asked for a password that does not exist";
        EXPECT_FALSE(gb_enablePassword);
        EXPECT_TRUE(checkStartupPassword());
    }
}

// Journeys on a Windows set to a locale whose legacy code page is not the Western one: Russian
// (1251). The run sets the locale (Wine takes it from LC_ALL); the program's text stays UTF-8.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "app/journeys/Journey.h"
#include "base/ProgramText.h"
#include "base/testing/seeded/SeededMachine.h"

namespace {

using journey::Program;

// The month's abbreviation and the day as the system writes them for the date, in UTF-8.
std::string MonthAndDay(const SYSTEMTIME& t) {
    wchar_t wide[64] = {};
    GetDateFormatW(LOCALE_USER_DEFAULT, 0, &t, L"MMM dd", wide, 64);
    std::string text(256, '\0');
    text.resize(static_cast<size_t>(
        WideCharToMultiByte(CP_UTF8, 0, wide, -1, text.data(), static_cast<int>(text.size()), nullptr, nullptr) - 1));
    return text;
}

bool HoldsBeyondAscii(const std::string& text) {
    for (const char c : text)
        if (static_cast<unsigned char>(c) >= 0x80) return true;
    return false;
}

// A full scan of the seeded machine on a Russian Windows: the home panel's last scan shows the
// date as its characters ("дек. 14, 2026 @ ..."), and the scan log, file dates and sizes included,
// is UTF-8 whole.
TEST(LocaleJourney, OnARussianWindowsTheScanDateAndTheScanLogAreTheirCharacters) {
    ASSERT_EQ(PRIMARYLANGID(LANGIDFROMLCID(GetUserDefaultLCID())), LANG_RUSSIAN)
        << "the machine is not set to Russian (LC_ALL, the build's locales folder)";
    SYSTEMTIME start{};
    GetLocalTime(&start);
    const std::string month = MonthAndDay(start);
    ASSERT_TRUE(HoldsBeyondAscii(month)) << "the month's name is ASCII: " << month;

    testing_support::SeededMachine machine;
    Program program;
    ASSERT_NE(program.Main(), nullptr) << "the main window never showed";
    program.AnswerBoxes("Cancel");
    // Before any scan the home page's one date is its definitions' last update, written as the
    // system writes a date (the month in Russian), not in fixed English month names.
    {
        WIN32_FILE_ATTRIBUTE_DATA data{};
        ASSERT_TRUE(GetFileAttributesExA(program.File("defs.dat").c_str(), GetFileExInfoStandard, &data));
        FILETIME local{};
        SYSTEMTIME updated{};
        FileTimeToLocalFileTime(&data.ftLastWriteTime, &local);
        FileTimeToSystemTime(&local, &updated);
        const std::string updateMonth = MonthAndDay(updated);
        std::string update;
        EXPECT_TRUE(
            journey::WaitUntil([&] { return !(update = program.ShownTextStarting(updateMonth)).empty(); }, 20000))
            << "the home page shows no last update of " << updateMonth;
    }
    ASSERT_TRUE(journey::ChooseScan(program, "Full Scan"));
    ASSERT_TRUE(journey::WaitForScanEnd(program)) << "the scan did not end";
    ASSERT_TRUE(program.ClickButton("Continue"));
    ASSERT_NE(journey::ResultsList(program), nullptr) << "the seeded machine gave no findings";
    ASSERT_TRUE(journey::CloseResults(program));

    // The home page, as a person comes back to it: its last scan's date.
    std::string shown;
    const bool dated = journey::WaitUntil(
        [&] {
            shown = program.ShownTextStarting(month);
            if (shown.empty()) program.ClickButton("Home", 500);
            return !shown.empty();
        },
        20000);
    EXPECT_TRUE(dated) << "the home page shows no date of " << month << ": "
                       << program.ShownTextStarting("\xEF\xBF\xBD");
    EXPECT_TRUE(base::IsUtf8(shown)) << shown;

    const std::string log = journey::Bytes(journey::NewestScanLog());
    ASSERT_NE(log.find("Modify Date:"), std::string::npos) << "no file's dates in the scan log";
    EXPECT_TRUE(HoldsBeyondAscii(log)) << "no Russian text in the scan log";
    size_t broken = 0, lines = 0;
    for (size_t at = 0; at < log.size(); ++lines) {
        size_t end = log.find('\n', at);
        if (end == std::string::npos) end = log.size();
        const std::string line = log.substr(at, end - at);
        if (!base::IsUtf8(line) && ++broken <= 5) ADD_FAILURE() << "not UTF-8: " << line;
        at = end + 1;
    }
    EXPECT_EQ(broken, 0u) << "of " << lines << " lines of the scan log";
    // A file's dates in the Russian time format: no 12-hour mark of another language.
    for (size_t at = log.find("Modify Date:"); at != std::string::npos; at = log.find("Modify Date:", at + 1)) {
        const std::string line = log.substr(at, log.find('\r', at) - at);
        const std::string end = line.size() >= 2 ? line.substr(line.size() - 2) : line;
        EXPECT_TRUE(end != "AM" && end != "PM") << line;
    }
    EXPECT_TRUE(program.Close());
}

}  // namespace

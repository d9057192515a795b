/*
 * Tests the text helpers that cut at NULs, pad keys and replace substrings, and the numeric
 * conversions in conv. Each test runs a table of inputs through the routine and compares exact
 * results. The tests that expect a logged error use a scoped program folder and count matching
 * entries in the error log with LoggedFor. Conversion failures are checked by the number carried
 * in the thrown base::RuntimeError.
 */
#include <gtest/gtest.h>

#include "base/Conversions.h"
#include "base/RuntimeError.h"
#include "base/TextFile.h"
#include "base/testing/Testing.h"
#include "core/modMain.h"
#include "core/modMainText.h"

using namespace modMain;
using namespace std::string_literals;

namespace {
// Counts the entries naming `method` in the error log; a log that cannot be read counts as 0.
int LoggedFor(const std::string& method) {
    std::string log;
    try {
        log = base::ReadWhole(ErrorLogPath());
    } catch (...) {
        // No error log yet: nothing was logged.
    }
    int n = 0;
    // Searching again from at + 1 counts each occurrence once and lets the loop reach npos.
    for (size_t at = log.find("Method: " + method); at != std::string::npos; at = log.find("Method: " + method, at + 1))
        ++n;
    return n;
}
}  // namespace

TEST(NulCutting, TheThreeRoutinesDifferWhereCallersRelyOnIt) {
    struct Row {
        std::string in, trimNull, strip;
    };
    // Both routines cut at the first NUL, as "a\0b\0" shows by giving "a". The rows with no NUL
    // and with a leading NUL are where their results differ or both end up empty.
    const Row rows[] = {
        {"abc\0more"s, "abc", "abc"}, {"abc", "abc", ""},  // no NUL: TrimNull keeps all, ftnStripNullChar gives nothing
        {"\0abc"s, "", ""},           {"", "", ""},       {"a\0b\0"s, "a", "a"},
    };
    for (const Row& r : rows) {
        // The size tells rows apart in a failure message, since their text may hold NULs.
        EXPECT_EQ(TrimNull(r.in), r.trimNull) << r.in.size();
        EXPECT_EQ(ftnStripNullChar(r.in), r.strip) << r.in.size();
    }
    // No 16-bit limit on the NUL's position.
    std::string longText(40000, 'x');
    EXPECT_EQ(TrimNull(longText + '\0' + "tail"), longText);
}

TEST(NulCutting, StrZToStrDropsTheLastCharacterAndLogsEmptyInput) {
    testing_support::ScopedProgramFolder pf;
    EXPECT_EQ(StrZToStr("abc\0"s), "abc");
    EXPECT_EQ(StrZToStr("x"), "");
    EXPECT_EQ(StrZToStr(""), "");
    // Three calls but one entry: only the empty input is logged, while "x" quietly gives "". The
    // exact count relies on the log holding no earlier StrZToStr entries.
    EXPECT_EQ(LoggedFor("StrZToStr"), 1);
}

TEST(NullPad, BuildsTheWideImageOfAVersionKey) {
    // The result is two prefix bytes, then each character followed by a NUL, less the final NUL:
    // "AB" gives 2 + 4 - 1 = 5 bytes.
    EXPECT_EQ(NullPad("AB"), "\x01\0A\0B"s);
    EXPECT_EQ(NullPad("AB").size(), 5u);
    // Empty input gives no prefix at all.
    EXPECT_EQ(NullPad(""), "");
    // The image really is what an 8-bit read of a UTF-16LE key finds, less the last high byte.
    const std::string key = "ProductName";
    std::string wide;
    for (char c : key) wide += std::string(1, c) + '\0';
    std::string image = "\x01\0"s + wide;
    // For "ProductName" this gives 2 + 22 - 1 = 23 bytes, which is 2 * 11 + 1, as NullPad must
    // match.
    image.pop_back();
    EXPECT_EQ(NullPad(key), image);
}

TEST(ReplaceIt, ReplacesEveryOccurrenceLikeTheRestartingLoop) {
    struct Row {
        std::string text, find, repl, want;
    };
    // For "aabb", removing the inner "ab" leaves "ab", which is removed too. An empty `find`
    // leaves the text unchanged.
    const Row rows[] = {
        {"a\0b\0c\0"s, "\0"s, "", "abc"}, {"plain", "\0"s, "", "plain"},
        {"aabb", "ab", "", ""},  // removing one occurrence forms the next
        {"xaxbx", "x", "yy", "yyayybyy"}, {"abc", "", "z", "abc"},
    };
    for (const Row& r : rows) EXPECT_EQ(ReplaceIt(r.text, r.find, r.repl), r.want) << r.text;
}

TEST(ReplaceIt, RefusesAReplacementThatWouldNeverEnd) {
    testing_support::ScopedProgramFolder pf;
    // Since "XX" holds "X", replacing until none remain could never end; ReplaceIt gives "" and
    // logs once instead.
    EXPECT_EQ(ReplaceIt("aXb", "X", "XX"), "");
    EXPECT_EQ(LoggedFor("ReplaceIt"), 1);
}

TEST(Conversions, ValReadsTheLeadingNumber) {
    struct Row {
        const char* text;
        double want;
    };
    // From these rows, Val skips blanks even inside a number ("1 2" gives 12) and stops at the
    // first character that cannot continue it. It takes d as an exponent, so "1d2x" gives 100.
    // "&HFFFF" gives -1, while the next test has "&H10000" giving 65536.
    const Row rows[] = {{"7 days", 7}, {"  12", 12}, {"1 2", 12},    {"-3", -3}, {"2.5", 2.5}, {"abc", 0},
                        {"", 0},       {"1e2", 100}, {"1d2x", 100},  {"3e", 3},  {"&H10", 16}, {"&HFFFF", -1},
                        {"&O17", 15},  {"0.4", 0.4}, {"1.2.3", 1.2}, {"+ 5", 5}};
    for (const Row& r : rows) EXPECT_DOUBLE_EQ(conv::Val(r.text), r.want) << r.text;
}

TEST(Conversions, RoundingAndWholeTextConversions) {
    // Ties go to the even neighbour: 2.5 gives 2, 3.5 gives 4, -2.5 gives -2.
    EXPECT_EQ(conv::RoundHalfEven(2.5), 2);
    EXPECT_EQ(conv::RoundHalfEven(3.5), 4);
    EXPECT_EQ(conv::RoundHalfEven(-2.5), -2);
    EXPECT_EQ(conv::RoundHalfEven(0.4), 0);
    EXPECT_EQ(conv::RoundHalfEven(2.6), 3);
    EXPECT_EQ(conv::CIntText(" 42 "), 42);
    // A fraction rounds half-even as well, so "12.5" gives 12. Trailing text such as "7 days" is
    // refused here, unlike Val.
    EXPECT_EQ(conv::CIntText("12.5"), 12);
    EXPECT_EQ(conv::CLngText("2147483647"), 2147483647L);
    // Gives the error number thrown by fn, or 0 when nothing is thrown.
    auto number = [](auto fn) {
        try {
            fn();
        } catch (const base::RuntimeError& e) {
            return e.number();
        }
        return 0L;
    };
    EXPECT_EQ(number([] { conv::CIntText("abc"); }), 13);
    EXPECT_EQ(number([] { conv::CIntText(""); }), 13);
    EXPECT_EQ(number([] { conv::CIntText("7 days"); }), 13);
    // 32768 is one past the largest 16-bit signed value.
    EXPECT_EQ(number([] { conv::CIntText("32768"); }), 6);
    EXPECT_EQ(number([] { conv::CLngText("2147483648"); }), 6);
}

// "&H" and "&O" numbers hold 32 bits: beyond them the runtime overflows, never keeps the low bits.
TEST(Conversions, RadixNumbersPastThirtyTwoBitsOverflow) {
    struct Row {
        const char* text;
        double want;  // 0: overflow
    };
    // Leading zeros do not count toward the width, so "&H00000000FF" gives 255. Eight hex digits
    // read as signed 32-bit, so "&HFFFFFFFF" gives -1. A ninth significant digit overflows.
    const Row rows[] = {{"&HFFFFFFFF", -1},          {"&H7FFFFFFF", 2147483647}, {"&H10000", 65536},
                        {"&O37777777777", -1},       {"&H00000000FF", 255},      {"&H123456789", 0},
                        {"&H1FFFFFFFF", 0},          {"&H100000000", 0},         {"&O40000000000", 0},
                        {"&HFFFFFFFFFFFFFFFFFF", 0}, {"&H10000000000000001", 0}};
    for (const Row& r : rows) {
        // Val and CLngText must agree on every row.
        for (int reader = 0; reader < 2; ++reader) {
            long error = 0;
            double got = 0;
            try {
                got = reader == 0 ? conv::Val(r.text) : static_cast<double>(conv::CLngText(r.text));
            } catch (const base::RuntimeError& e) {
                error = e.number();
            }
            if (r.want == 0) {
                EXPECT_EQ(error, 6) << r.text << " read as " << got;
            } else {
                EXPECT_EQ(error, 0) << r.text;
                EXPECT_DOUBLE_EQ(got, r.want) << r.text;
            }
        }
    }
}

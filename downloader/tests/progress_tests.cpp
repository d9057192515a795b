// The progress texts, the rate over the real interval, and the ExtraTimer's units.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "base/SystemText.h"
#include "downloader/ExtraTimer.h"
#include "downloader/Progress.h"

using namespace downloader;

TEST(ByteConversion, Table) {
    const std::pair<double, const char*> rows[] = {
        {0, "0 Bytes"},
        {512, "512 Bytes"},
        {1023, "1023 Bytes"},
        {1024, "1.00 KB"},
        {1025, "1.00 KB"},
        {2048, "2.00 KB"},
        {1048575, "1024.00 KB"},
        {1048576, "1.00 MB"},
        {1048577, "1.00 MB"},
        {3145728, "3.00 MB"},
        {1073741824.0 * 5, "5,120.00 MB"},
    };
    // The value is streamed after a failure so the failing row is named.
    for (const auto& [x, text] : rows) EXPECT_EQ(ByteConversion(x), text) << x;
}

// The sizes as the user's locale writes numbers, "2,86 MB" on a Russian Windows (its thousands
// separator a no-break space): the build runs this case again on one (CORVANE_TEST_LOCALE=ru).
TEST(ByteConversion, WrittenInTheUsersLocale) {
    // The separators come from the locale of the run, so the checks below hold on any locale. The
    // "ru" branch adds fixed texts for the Russian one.
    const std::string point = base::LocaleItem(LOCALE_SDECIMAL);
    const std::string thousands = base::LocaleItem(LOCALE_STHOUSAND);
    const char* locale = std::getenv("CORVANE_TEST_LOCALE");
    if (locale && std::string(locale) == "ru") {
        // When the variable asks for Russian but Windows is not Russian, the case fails here
        // instead of passing on the generic checks alone.
        ASSERT_EQ(PRIMARYLANGID(GetUserDefaultLangID()), LANG_RUSSIAN) << "the run is not on a Russian Windows";
        // 3000000 / 1048576 = 2.861, shown with two decimals as "2,86".
        EXPECT_EQ(ByteConversion(3000000), "2,86 MB");
        EXPECT_EQ(thousands, base::LocaleItem(LOCALE_STHOUSAND));
        EXPECT_NE(thousands, ",");
    }
    EXPECT_EQ(ByteConversion(3000000), "2" + point + "86 MB");
    EXPECT_EQ(ByteConversion(1536), "1" + point + "50 KB");
    EXPECT_EQ(ByteConversion(1073741824.0 * 5), "5" + thousands + "120" + point + "00 MB");
    // 3 × 1024 × 1073741824 bytes is 3145728 MB, so two thousands separators appear.
    EXPECT_EQ(ByteConversion(1073741824.0 * 1024 * 3), "3" + thousands + "145" + thousands + "728" + point + "00 MB");
    EXPECT_EQ(ByteConversion(1023), "1023 Bytes");
}

// Seconds become hh:mm:ss. Fractions are dropped (59.9 gives 00:00:59), hours pass 24 without
// wrapping (90000 gives 25:00:00), and negatives show as zero.
TEST(ConvertTime, Table) {
    const std::pair<double, const char*> rows[] = {
        {0, "00:00:00"},    {5, "00:00:05"},    {59.9, "00:00:59"},  {60, "00:01:00"}, {61, "00:01:01"},
        {3599, "00:59:59"}, {3725, "01:02:05"}, {90000, "25:00:00"}, {-3, "00:00:00"},
    };
    for (const auto& [t, text] : rows) EXPECT_EQ(ConvertTime(t), text) << t;
}

TEST(Rate, OverTheTimeThatPassed) {
    // 250000 bytes in 2.5 s is 100000 B/s, and the 750000 bytes still to come of 1000000 then take
    // 7.5 s.
    RateTick r = ComputeRate(250000, 0, 2.5, 1000000);
    EXPECT_DOUBLE_EQ(r.bytesPerSecond, 100000);
    EXPECT_TRUE(r.hasEstimate);
    EXPECT_DOUBLE_EQ(r.remainingSeconds, 7.5);
    r = ComputeRate(250000, 250000, 2.5, 1000000);  // no progress: no estimate, no division by zero
    EXPECT_EQ(r.bytesPerSecond, 0);
    EXPECT_FALSE(r.hasEstimate);
    // A count below the previous one means a new transfer, so the rate is 0 rather than negative.
    r = ComputeRate(10, 500, 2.5, 1000);  // a new transfer: the old count is not subtracted
    EXPECT_EQ(r.bytesPerSecond, 0);
    // Without a total there is no percentage. With one it is truncated, so 999 of 1000 gives 99.
    EXPECT_EQ(Percent(0, 0), std::nullopt);  // no size: no share of it
    EXPECT_EQ(Percent(2000, 0), std::nullopt);
    EXPECT_EQ(Percent(0, 1000), 0);
    EXPECT_EQ(Percent(999, 1000), 99);
    EXPECT_EQ(Percent(1000, 1000), 100);
}

// Each row gives how many ticks the first event takes: the interval times 1 for unit 0, 60 for
// unit 1, 3600 for unit 2 and 86400 for unit 3. Unit 4 never fires within 90000 ticks, and an
// interval of 0 or below fires on the first tick.
TEST(ExtraTimer, UnitsAndCounts) {
    struct Row {
        long interval, unit, firesOnTick;  // 0: never within the ticks run
    };
    const Row rows[] = {{0, 0, 1},    {1, 0, 1},     {5, 0, 5}, {2, 1, 120},
                        {1, 2, 3600}, {1, 3, 86400}, {1, 4, 0}, {-3, 1, 1}};
    for (const Row& r : rows) {
        ExtraTimer t;
        t.SetInterval(r.interval);
        t.SetIntervalUnit(r.unit);
        long fired = 0, firstAt = 0;
        t.Timer = [&] {
            if (!fired++) firstAt = t.TickCount();
        };
        long tick = 0;
        // tick ends as the number of Timer1_Timer calls made, up to and including the one that
        // fired.
        for (; tick < 90000 && !fired; ++tick) t.Timer1_Timer();
        if (r.firesOnTick) {
            EXPECT_EQ(tick, r.firesOnTick) << r.interval << "/" << r.unit;
            EXPECT_EQ(t.TickCount(), 0) << "the count starts again after the event";
        } else {
            EXPECT_EQ(fired, 0);
            EXPECT_EQ(t.TickCount(), 90000);
        }
    }
}

// After seven ticks of a 10-tick interval, enabling and then disabling leaves the count at 7.
// Lowering the interval to 3, below the count already reached, fires on the next tick. Each setter
// reports its property name, and only enabled changes reach the inner timer.
TEST(ExtraTimer, EnablingKeepsTheCountAndASmallerIntervalFiresAtOnce) {
    ExtraTimer t;
    std::vector<std::string> changed;
    std::vector<bool> inner;
    t.PropertyChanged = [&](const std::string& p) { changed.push_back(p); };
    t.InnerTimerEnabled = [&](bool on) { inner.push_back(on); };
    int fired = 0;
    t.Timer = [&] { ++fired; };
    t.SetInterval(10);
    for (int i = 0; i < 7; ++i) t.Timer1_Timer();
    t.SetEnabled(true);
    t.SetEnabled(false);
    EXPECT_EQ(t.TickCount(), 7);
    t.SetInterval(3);
    t.Timer1_Timer();
    EXPECT_EQ(fired, 1);
    EXPECT_EQ(changed, (std::vector<std::string>{"Interval", "Enabled", "Enabled", "Interval"}));
    EXPECT_EQ(inner, (std::vector<bool>{true, false}));
}

// A fresh timer has interval 1, unit 0 and is disabled, and it writes nothing while at its
// defaults. A true Enabled is stored as "-1". Resize sets both sides to 300 whatever size was
// asked.
TEST(ExtraTimer, PropertyBagAndSize) {
    ExtraTimer fresh;
    EXPECT_EQ(fresh.Interval(), 1);
    EXPECT_EQ(fresh.IntervalUnit(), 0);
    EXPECT_FALSE(fresh.Enabled());
    ExtraTimer::PropertyBag bag;
    fresh.UserControl_WriteProperties(bag);
    EXPECT_TRUE(bag.empty());  // defaults are not stored
    ExtraTimer t;
    t.UserControl_ReadProperties({{"Interval", "30"}, {"Enabled", "-1"}, {"IntervalUnit", "1"}});
    EXPECT_EQ(t.Interval(), 30);
    EXPECT_EQ(t.IntervalUnit(), 1);
    EXPECT_TRUE(t.Enabled());
    t.UserControl_WriteProperties(bag);
    EXPECT_EQ(bag, (ExtraTimer::PropertyBag{{"Interval", "30"}, {"Enabled", "-1"}, {"IntervalUnit", "1"}}));
    t.width = 1200;
    t.height = 45;
    t.UserControl_Resize();
    EXPECT_EQ(t.width, 300);
    EXPECT_EQ(t.height, 300);
}

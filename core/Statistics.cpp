/*
 * Keeps the scan statistics (last scan date, number of scans, objects removed) in the settings
 * store's "Statistics" section and six result counters in its "Results" section. Each statistic's
 * getter and setter runs its body inside base::Trap under its own name, and each setter reads the
 * current value through its getter before it stores the next one. The result counters skip Trap: a
 * table pairs each stored name with its global, and saving or loading walks that table.
 */
#include "core/Statistics.h"

#include <windows.h>

#include "base/Clock.h"
#include "base/RuntimeError.h"
#include "base/SystemText.h"
#include "base/Trap.h"
#include "core/SettingsStore.h"
#include "core/Wiring.h"

namespace modMain {
namespace {
constexpr const char* kStatistics = "Statistics";
constexpr const char* kResults = "Results";

struct Counter {
    const char* name;
    long* global;
};
// Each entry's name is both its key under "Results" and its global's name. Adding an entry here
// adds that counter to both save and load.
const Counter kCounters[] = {
    {"gb_totalSpyCookiesRemoved", &gb_totalSpyCookiesRemoved},
    {"gb_totalSpyFilesRemoved", &gb_totalSpyFilesRemoved},
    {"gb_totalSpyFoldersRemoved", &gb_totalSpyFoldersRemoved},
    {"gb_totalSpyMemProcessRemoved", &gb_totalSpyMemProcessRemoved},
    {"gb_totalSpyRegistryKeysRemoved", &gb_totalSpyRegistryKeysRemoved},
    {"gb_totalSpywareFound", &gb_totalSpywareFound},
};

// A stored count, whole text (CLng's reading): 0 when none is stored; one that is no number, is
// negative or past `high`, or is no text, is taken as 0, logged once and stored as 0.
long StoredCount(const char* section, const char* key, const char* method, long high = 2147483647L) {
    return settings::StoredNumber(section, key, 0, 0, high, method, settings::WholeText);
}

}  // namespace

std::string HomeDateText(const SYSTEMTIME& t) {
    const std::string date = base::SystemDateText(t, 0, "MMM dd, yyyy");
    // The time is added only to a non-empty date, so a failed date conversion gives "" rather than
    // " @ <time>".
    return date.empty() ? std::string() : date + " @ " + base::TimeText(t);
}

std::string getLastSystemScanDate() {
    return base::Trap("getLastSystemScanDate", std::string(), [] {
        // When nothing is stored, this gives message 1061 from the language pack. If no look-up is
        // installed, it gives the English "Not Found".
        return settings::GetSetting(kStatistics, "LAST SCAN DATE", wiring::GetMessage("1061", "Not Found"));
    });
}

void setLastSystemScanDate() {
    base::Trap("setLastSystemScanDate", [] {
        const SYSTEMTIME now = base::Now();
        const std::string text = HomeDateText(now);
        // An empty text is raised as an error and not saved, so a failed conversion never
        // overwrites the last good date.
        if (text.empty()) base::Raise(base::errInvalidProcedureCall);
        settings::SaveSetting(kStatistics, "LAST SCAN DATE", text);
    });
}

short getNumberOfScans() {
    return base::Trap("getNumberOfScans", short{0}, [] {
        // The bound 32767 keeps the stored count inside a short, so the cast cannot wrap.
        return static_cast<short>(StoredCount(kStatistics, "NUMBER OF SCANS", "getNumberOfScans", 32767));
    });
}

void setNumberOfScans() {
    base::Trap("setNumberOfScans", [] {
        const short n = getNumberOfScans();
        // The increment stops here rather than storing 32768, which the getter, bounded at 32767,
        // would read back as 0.
        if (n == 32767) base::Raise(base::errOverflow);
        settings::SaveSetting(kStatistics, "NUMBER OF SCANS", std::to_string(n + 1));
    });
}

long getNumberOfObjectsRemoved() {
    return base::Trap("getNumberOfObjectsRemoved", 0L,
                      [] { return StoredCount(kStatistics, "NUMBER OF OBJECTS", "getNumberOfObjectsRemoved"); });
}

void setNumberOfObjectsRemoved(long& n) {
    base::Trap("setNumberOfObjectsRemoved", [&] {
        // The sum is formed in 64 bits so the range check sees it before narrowing. For example, a
        // stored 2147483000 plus n = 1000 gives 2147484000, which raises overflow and leaves both
        // n and the store unchanged.
        const long long sum = static_cast<long long>(n) + getNumberOfObjectsRemoved();
        if (sum > 2147483647LL || sum < -2147483648LL) base::Raise(base::errOverflow);
        n = static_cast<long>(sum);
        settings::SaveSetting(kStatistics, "NUMBER OF OBJECTS", std::to_string(n));
    });
}

void saveResultCounters() {
    // Each counter is stored as decimal text, the whole-text form StoredCount reads back.
    for (const Counter& c : kCounters) settings::SaveSetting(kResults, c.name, std::to_string(*c.global));
}

void loadResultCounters() {
    for (const Counter& c : kCounters) *c.global = StoredCount(kResults, c.name, "loadResultCounters");
}

}  // namespace modMain

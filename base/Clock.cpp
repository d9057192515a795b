/*
 * Gives the local time unless SetClock froze it in the file-local optional, which ResetClock
 * empties; the text functions forward to the system's date and time formatting.
 */
#include "base/Clock.h"

#include <optional>

#include "base/SystemText.h"

namespace base {
namespace {
std::optional<SYSTEMTIME> g_fixed;
}

SYSTEMTIME Now() {
    if (g_fixed) return *g_fixed;
    SYSTEMTIME t{};
    GetLocalTime(&t);
    return t;
}

void SetClock(const SYSTEMTIME& now) { g_fixed = now; }
void ResetClock() { g_fixed.reset(); }

std::string ShortDateText(const SYSTEMTIME& t) { return SystemDateText(t, DATE_SHORTDATE); }

std::string TimeText(const SYSTEMTIME& t) { return SystemTimeText(t, 0); }

}  // namespace base

/*
 * Builds a one-line English description of a Task Scheduler TASK_TRIGGER. DescribeTrigger chooses
 * a sentence by trigger type and assembles it from the start time, the begin date and the
 * trigger's day, week and month bit masks through the helpers. It then appends a disabled marker
 * and widens the result from the ANSI code page. Times and dates use the system's locale
 * formatting and fall back to fixed numeric forms when that yields nothing.
 */
#include "scheduler/TriggerText.h"

#include "base/SystemText.h"

namespace vornak {

namespace {

// Indexed by bit position in List: bit 0 is Sunday and bit 6 is Saturday.
const char* const kDayNames[7] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
const char* const kMonthNames[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                     "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
// Indexed by wWhichWeek minus one, so 5 reads "last".
const char* const kWeekNames[5] = {"first", "second", "third", "fourth", "last"};

// Only the hour and minute are shown; the fixed year, month and day just make the SYSTEMTIME valid
// for formatting. The fallback pads both fields, so 9 and 5 give "09:05".
std::string TimeText(WORD hour, WORD minute) {
    SYSTEMTIME st{};
    st.wYear = 2000;
    st.wMonth = 1;
    st.wDay = 1;
    st.wHour = hour;
    st.wMinute = minute;
    const std::string text = base::SystemTimeText(st, TIME_NOSECONDS);
    if (!text.empty()) return text;
    char buffer[64] = {};
    wsprintfA(buffer, "%02u:%02u", hour, minute);
    return buffer;
}

// The fallback prints the year unpadded, and the month and day to two digits each, joined by
// hyphens.
std::string DateText(WORD year, WORD month, WORD day) {
    SYSTEMTIME st{};
    st.wYear = year;
    st.wMonth = month;
    st.wDay = day;
    const std::string text = base::SystemDateText(st, DATE_SHORTDATE);
    if (!text.empty()) return text;
    char buffer[64] = {};
    wsprintfA(buffer, "%u-%02u-%02u", year, month, day);
    return buffer;
}

// Bit i selects names[i], and only the low count bits are read. For example, 0x22 with the day
// names sets bits 1 and 5 and gives "Mon, Fri". No set bit gives "no day", even for a month list.
std::string List(DWORD bits, int count, const char* const* names) {
    std::string text;
    for (int i = 0; i < count; ++i) {
        if (!(bits & (DWORD{1} << i))) continue;
        if (!text.empty()) text += ", ";
        text += names[i];
    }
    return text.empty() ? "no day" : text;
}

// Bit day-1 stands for that day, so 0x5 gives "1, 3".
std::string DaysOfMonth(DWORD bits) {
    std::string text;
    for (int day = 1; day <= 31; ++day) {
        if (!(bits & (DWORD{1} << (day - 1)))) continue;
        if (!text.empty()) text += ", ";
        text += std::to_string(day);
    }
    return text.empty() ? "no day" : text;
}

// Only the twelve low bits count, both for the all-months test and for the list.
std::string Months(WORD bits) {
    if ((bits & 0x0FFF) == 0x0FFF) return "every month";
    return List(bits, 12, kMonthNames);
}

// Both 0 and 1 read as "every day", while 3 gives "every 3 days".
std::string Every(unsigned count, const char* one, const char* many) {
    if (count <= 1) return std::string("every ") + one;
    return "every " + std::to_string(count) + " " + many;
}

// Has no empty check; DescribeTrigger always passes text, because every branch sets a non-empty
// sentence.
std::wstring Widen(const std::string& text) {
    int n = MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring w(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), w.data(), n);
    return w;
}

}  // namespace

// The time and start-date phrases are built for every type, though only the time-based cases use
// them. A one-time trigger names its begin date directly, without "starting". For example, a
// weekly trigger with day bits 0x22 and interval 2 reads "At <time> every Mon, Fri of every 2
// weeks, starting <date>".
std::wstring DescribeTrigger(const TASK_TRIGGER& r) {
    std::string at = "At " + TimeText(r.wStartHour, r.wStartMinute);
    std::string starting = ", starting " + DateText(r.wBeginYear, r.wBeginMonth, r.wBeginDay);
    std::string text;
    switch (r.TriggerType) {
        case TASK_TIME_TRIGGER_ONCE:
            text = at + " on " + DateText(r.wBeginYear, r.wBeginMonth, r.wBeginDay);
            break;
        case TASK_TIME_TRIGGER_DAILY:
            text = at + " " + Every(r.Type.Daily.DaysInterval, "day", "days") + starting;
            break;
        case TASK_TIME_TRIGGER_WEEKLY:
            text = at + " every " + List(r.Type.Weekly.rgfDaysOfTheWeek, 7, kDayNames) + " of " +
                   Every(r.Type.Weekly.WeeksInterval, "week", "weeks") + starting;
            break;
        case TASK_TIME_TRIGGER_MONTHLYDATE:
            text = at + " on day " + DaysOfMonth(r.Type.MonthlyDate.rgfDays) + " of " +
                   Months(r.Type.MonthlyDate.rgfMonths) + starting;
            break;
        case TASK_TIME_TRIGGER_MONTHLYDOW: {
            WORD week = r.Type.MonthlyDOW.wWhichWeek;
            // Week values outside 1..5 are printed as "week N" rather than used as an index.
            std::string which = week >= 1 && week <= 5 ? kWeekNames[week - 1] : "week " + std::to_string(week);
            text = at + " on the " + which + " " + List(r.Type.MonthlyDOW.rgfDaysOfTheWeek, 7, kDayNames) + " of " +
                   Months(r.Type.MonthlyDOW.rgfMonths) + starting;
            break;
        }
        case TASK_EVENT_TRIGGER_ON_IDLE:
            text = "When the computer is idle";
            break;
        case TASK_EVENT_TRIGGER_AT_SYSTEMSTART:
            text = "At system startup";
            break;
        case TASK_EVENT_TRIGGER_AT_LOGON:
            text = "At logon";
            break;
        default:
            text = "Trigger of unknown type " + std::to_string(static_cast<int>(r.TriggerType));
            break;
    }
    // The marker is appended for any type, the unknown one included.
    if (r.rgFlags & TASK_TRIGGER_FLAG_DISABLED) text += " (disabled)";
    return Widen(text);
}

}  // namespace vornak

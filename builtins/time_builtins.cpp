// Time built-ins: the date and time as text, seconds since 1970, the millisecond clock, the stopwatch and
// a pause that still answers a user break.
#include "builtins/system_builtins.h"

#include <cstdint>
#include <cstdio>
#include <ctime>
#include <string_view>

#include "builtins/builtins.h"
#include "builtins/value_args.h"
#include "gen/display.h"
#include "platform/platform.h"
#include "state/shell_state.h"
#include "values/delay.h"

namespace arg = builtins::arg;

namespace {

// Stopwatch: running between a tick and the next tock; the reading of the last tick or tock.
bool ticktockRunning = false;
int ticktockTimerStart = 0;

// How long sleep waits between two polls for a user break.
constexpr long kSleepSlice = 20;

// The text form of a calendar time: "Thu Jan  1 00:00:00 1970\n" in local time, with English names
// whatever the locale; the empty string when the time cannot be converted.
DataVar timeText(std::time_t seconds) {
    static const char* const days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    std::tm parts{};
    if (::localtime_r(&seconds, &parts) == nullptr || parts.tm_wday < 0 || parts.tm_wday > 6 ||
        parts.tm_mon < 0 || parts.tm_mon > 11)
        return arg::string("");
    char text[64];
    int n = std::snprintf(text, sizeof text, "%s %s%3d %02d:%02d:%02d %lld\n", days[parts.tm_wday],
                          months[parts.tm_mon], parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec,
                          static_cast<long long>(parts.tm_year) + 1900);
    return arg::string(std::string_view(text, n > 0 ? static_cast<std::size_t>(n) : 0));
}

// Milliseconds from one clock reading to another in the clock's own 32-bit arithmetic, right across a wrap.
int ticksBetween(int from, int to) {
    return static_cast<int>(static_cast<std::uint32_t>(to) - static_cast<std::uint32_t>(from));
}

}  // namespace

Variant bi_time(Stak* argp, int selector) {
    Stak& args = *argp;
    switch (selector) {
    case 0:
        return Variant(timeText(platform::calendarTime()));
    case 1:
        return Variant(static_cast<long long>(platform::calendarTime()));
    case 2: {
        return Variant(timeText(static_cast<std::time_t>(arg::int64(args[0]))));
    }
    default:
        return Variant(MyGetCurrentClockTick());
    }
}

Variant bi_date(Stak*, int) { return Variant(timeText(platform::calendarTime())); }

Variant bi_ticktock(Stak*, int selector) {
    int elapsed = ticksBetween(ticktockTimerStart, MyGetCurrentClockTick());
    int result = 0;
    if (selector == 0) {
        if (ticktockRunning) {
            result = elapsed;
            if (arg::int64(autoshow) > 2) display("Warning: Timer already running. Restarting...\n");
        }
        ticktockRunning = true;
    } else {
        if (ticktockRunning)
            result = elapsed;
        else
            display("Error: Timer not running.\n");
        ticktockRunning = false;
    }
    ticktockTimerStart = MyGetCurrentClockTick();
    ticktockInterval = Variant(result);
    return Variant(result);
}

Variant bi_sleep(Stak* argp, int) {
    Stak& args = *argp;
    long remaining = arg::int32(args[0]);
    // A negative time sleeps not at all. The wait goes in slices so a user break ends it.
    while (remaining > 0) {
        long slice = remaining < kSleepSlice ? remaining : kSleepSlice;
        platform::sleepMs(slice);
        remaining -= slice;
        interp::pollUserBreak();
    }
    return Variant(0);
}

// Sleeping, the calendar clock (which tests may replace) and the time limits of device requests.
#include "platform/platform.h"

#include "platform/platform_internal.h"

#include <chrono>
#include <cstdlib>
#include <thread>

namespace platform {
namespace {

// Null means the system's calendar time; only setCalendarClockForTesting changes it.
std::time_t (*calendarClock)() = nullptr;

}  // namespace

void sleepMs(long milliseconds) {
    if (milliseconds > 0) std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

std::time_t calendarTime() {
    const std::time_t now = calendarClock ? calendarClock() : std::time(nullptr);
    // Every read of the calendar time hands that moment to internal::serviceAspiRequests,
    // whichever clock supplied it.
    internal::serviceAspiRequests(now);
    return now;
}

int timeLimit(int normalSeconds) {
    // The variable is read once, on the first call. It counts only when its whole text is a
    // decimal from 1 to 99999, so "5s" or "0" leave every limit as it is.
    static const int limit = [] {
        const char* text = std::getenv("TOLVO_TEST_TIMEOUT");
        if (text == nullptr) return 0;
        char* end = nullptr;
        const long seconds = std::strtol(text, &end, 10);
        return end != text && *end == '\0' && seconds >= 1 && seconds < 100000 ? static_cast<int>(seconds) : 0;
    }();
    // The test limit can only shorten a limit. With TOLVO_TEST_TIMEOUT=5, a normal 30 gives 5 and
    // a normal 3 stays 3.
    return limit != 0 && limit < normalSeconds ? limit : normalSeconds;
}

void setCalendarClockForTesting(std::time_t (*clock)()) { calendarClock = clock; }

}  // namespace platform

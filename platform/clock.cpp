// Sleeping and the calendar clock, which tests may replace.
#include "platform/platform.h"

#include "platform/platform_internal.h"

#include <chrono>
#include <thread>

namespace platform {
namespace {

std::time_t (*calendarClock)() = nullptr;

}  // namespace

void sleepMs(long milliseconds) {
    if (milliseconds > 0) std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

std::time_t calendarTime() {
    const std::time_t now = calendarClock ? calendarClock() : std::time(nullptr);
    internal::serviceAspiRequests(now);
    return now;
}

void setCalendarClockForTesting(std::time_t (*clock)()) { calendarClock = clock; }

}  // namespace platform

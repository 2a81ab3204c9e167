// Time of day in milliseconds, the millisecond clock tick and a delay.
#include "values/delay.h"

#include <chrono>
#include <cstdint>
#include <ctime>
#include <thread>

void MyGetCurrentTime(MyTime& t) {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    std::tm local{};
    const std::time_t secs = now.tv_sec;
    // localtime_r turns the seconds into the local hour, minute and second. The milliseconds come
    // straight from the nanoseconds, so 123456789 ns gives 123.
    localtime_r(&secs, &local);
    t.hour = local.tm_hour;
    t.min = local.tm_min;
    t.sec = local.tm_sec;
    t.msec = static_cast<int>(now.tv_nsec / 1000000);
}

void MyGetCurrentTime(MyTime* t) {
    if (t) MyGetCurrentTime(*t);
}

int MyDiffTime(const MyTime& a, const MyTime& b) {
    // Each field's difference may be negative, and the carries work out. For a = 10:00:01.005 and
    // b = 09:59:59.990: ((1·60 − 59)·60 + (1 − 59))·1000 + (5 − 990) = 2000 − 985 = 1015.
    return (((a.hour - b.hour) * 60 + (a.min - b.min)) * 60 + (a.sec - b.sec)) * 1000 + (a.msec - b.msec);
}

// A null on either side gives 0 rather than an error.
int MyDiffTime(const MyTime* a, const MyTime* b) { return a && b ? MyDiffTime(*a, *b) : 0; }

int MyGetCurrentClockTick() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    // The 64-bit product is cut to its low 32 bits and then read as an int, so the tick can come
    // out negative.
    const std::uint32_t ms = static_cast<std::uint32_t>(static_cast<std::uint64_t>(now.tv_sec) * 1000u +
                                                        static_cast<std::uint64_t>(now.tv_nsec / 1000000));
    return static_cast<int>(ms);
}

void delay(int msec) {
    // Zero or a negative count returns at once without yielding.
    if (msec > 0) std::this_thread::sleep_for(std::chrono::milliseconds(msec));
}

// Time of day in milliseconds for command timing, the millisecond clock tick and a busy delay.
#pragma once

struct MyTime {
    int hour;
    int min;
    int sec;   // local time
    int msec;  // milliseconds
};

void MyGetCurrentTime(MyTime& t);
void MyGetCurrentTime(MyTime* t);
// a minus b in milliseconds, without a date: an interval across midnight comes out negative.
int MyDiffTime(const MyTime& a, const MyTime& b);
int MyDiffTime(const MyTime* a, const MyTime* b);
// Seconds since 1970 times 1000 plus the milliseconds, in 32-bit arithmetic (it wraps).
int MyGetCurrentClockTick();
// Waits until the given number of milliseconds has passed (sleeping, not spinning).
void delay(int msec);

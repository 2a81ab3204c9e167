// Console input and time built-ins called as the interpreter calls them: lines and characters of a
// handle, characters written, the time texts, the stopwatch and sleep.
#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <string>
#include <unistd.h>

#include "builtins/builtins.h"
#include "builtins/system_builtins.h"
#include "handler_call.h"
#include "platform/platform.h"
#include "state/shell_state.h"
#include "support/temp_dir.h"

using systest::bytesOf;
using systest::call;
using systest::errorOf;
using systest::intOf;
using systest::textOf;

namespace {

// bi_fopen returns the handle as an integer, and the tests pass it on to the other file built-ins.
int openFile(std::string const& path, const char* mode) {
    return static_cast<int>(intOf(call(bi_fopen, {Variant(path.c_str()), Variant(mode)})));
}

// getline returns at most 1999 bytes per call, so the 2500-byte line arrives as 1999 bytes and
// then 501 bytes with the newline. The last line has no line end and comes back as it is. After
// that, every call gives the integer -1.
TEST(GetLine, LinesPiecesAndEndOfFile) {
    testsupport::TempDir dir;
    const std::string longLine(2500, 'x');
    dir.write("lines", "one\n" + longLine + "\nlast");
    int h = openFile(dir.file("lines"), "rb");
    EXPECT_EQ(bytesOf(call(bi_getline, {Variant(h)})), "one\n");
    EXPECT_EQ(bytesOf(call(bi_getline, {Variant(h)})), std::string(1999, 'x'));
    EXPECT_EQ(bytesOf(call(bi_getline, {Variant(h)})), std::string(501, 'x') + "\n");
    EXPECT_EQ(bytesOf(call(bi_getline, {Variant(h)})), "last");
    Variant end = call(bi_getline, {Variant(h)});
    EXPECT_EQ(end.typeLetter(), DT_INT);
    EXPECT_EQ(intOf(end), -1);
    EXPECT_EQ(intOf(call(bi_getline, {Variant(h)})), -1) << "stays at the end";
    call(bi_fclose, {Variant(h)});
    // Once the handle is closed, getline refuses it with an error instead of returning -1.
    EXPECT_EQ(errorOf([&] { call(bi_getline, {Variant(h)}); }), "invalid file handle.");
}

// Text mode "r" turns CR LF into "\n" and keeps a lone CR, while binary mode "rb" keeps the CR LF
// bytes.
TEST(GetLine, TextModeReadsWindowsLineEnds) {
    testsupport::TempDir dir;
    dir.write("crlf", "a\r\nb\rc\r\n");
    int text = openFile(dir.file("crlf"), "r");
    EXPECT_EQ(bytesOf(call(bi_getline, {Variant(text)})), "a\n");
    EXPECT_EQ(bytesOf(call(bi_getline, {Variant(text)})), "b\rc\n") << "a lone CR stays";
    call(bi_fclose, {Variant(text)});
    int binary = openFile(dir.file("crlf"), "rb");
    EXPECT_EQ(bytesOf(call(bi_getline, {Variant(binary)})), "a\r\n");
    call(bi_fclose, {Variant(binary)});
    // A CR LF split by the piece's limit still reads as one "\n"; a CR at the end of the file stays; the bytes
    // after a line are the next ones any read takes.
    dir.write("split", std::string(1998, 'x') + "\r\nzy\r");
    text = openFile(dir.file("split"), "r");
    // 1998 bytes plus the CR reach the 1999-byte limit, yet the LF that follows is still joined
    // into one "\n".
    EXPECT_EQ(bytesOf(call(bi_getline, {Variant(text)})), std::string(1998, 'x') + "\n");
    EXPECT_EQ(intOf(call(bi_getchar, {Variant(text)})), 'z');
    EXPECT_EQ(bytesOf(call(bi_getline, {Variant(text)})), "y\r");
    EXPECT_EQ(intOf(call(bi_getline, {Variant(text)})), -1);
    call(bi_fclose, {Variant(text)});
}

// getchar returns each byte as a signed value. 0xE9 gives 233 - 256 = -23, and 0xFF gives -1, the
// same value the end of the file gives.
TEST(GetCh, SignedBytesFromAHandle) {
    testsupport::TempDir dir;
    dir.write("bytes", "A\xe9\xff");
    int h = openFile(dir.file("bytes"), "rb");
    EXPECT_EQ(intOf(call(bi_getchar, {Variant(h)})), 65);
    EXPECT_EQ(intOf(call(bi_getchar, {Variant(h)})), -23);
    EXPECT_EQ(intOf(call(bi_getchar, {Variant(h)})), -1);
    EXPECT_EQ(intOf(call(bi_getchar, {Variant(h)})), -1) << "end of file";
    call(bi_fclose, {Variant(h)});
    EXPECT_EQ(errorOf([&] { call(bi_getchar, {Variant(h)}); }), "invalid file handle.");
}

TEST(PutCh, ToAHandleAndToStandardOutput) {
    testsupport::TempDir dir;
    int h = openFile(dir.file("out"), "wb");
    // Only the low byte is written: 321 = 256 + 65 gives 'A', and the return value is 65.
    EXPECT_EQ(intOf(call(bi_putchar, {Variant(321), Variant(h)})), 65);
    EXPECT_EQ(intOf(call(bi_putchar, {Variant("66"), Variant(h)})), 66) << "a string is taken by its number";
    EXPECT_EQ(intOf(call(bi_putchar, {Variant(DataVar('C')), Variant(h)})), 67) << "a char by its byte";
    call(bi_fclose, {Variant(h)});
    EXPECT_EQ(dir.read("out"), "ABC");

    testing::internal::CaptureStdout();
    Variant written = call(bi_putchar, {Variant(65)});
    // With a third argument the handle is not used, so the closed h does not raise the handle
    // error here.
    Variant third = call(bi_putchar, {Variant(66), Variant(h), Variant(0)});
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "AB") << "with three arguments the target is standard output";
    EXPECT_EQ(intOf(written), 65);
    EXPECT_EQ(intOf(third), 66);
    EXPECT_EQ(errorOf([] { call(bi_putchar, {Variant(ListVar())}); }), "Not a data variable");
    EXPECT_EQ(errorOf([&] { call(bi_putchar, {Variant(65), Variant(h)}); }), "invalid file handle.");
}

// Feeds the bytes to standard input while the body runs, then gives the real standard input back.
template <class F>
void withStandardInput(std::string const& bytes, F&& body) {
    // All the bytes are written into the pipe before the body runs, and the write end is closed.
    // Reads therefore see the end of the input right after the bytes, which must fit in the pipe's
    // buffer.
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    ASSERT_EQ(::write(fds[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    ::close(fds[1]);
    int saved = ::dup(0);
    ::dup2(fds[0], 0);
    ::close(fds[0]);
    // clearerr resets stdin's end-of-file and error flags. Without it, a run after an earlier end
    // of input would see the end at once.
    std::clearerr(stdin);
    body();
    ::dup2(saved, 0);
    ::close(saved);
    std::clearerr(stdin);
}

// Without a handle, getchar reads standard input. The STDIN built-in returns one line without its
// line end, CR LF included, and an empty line comes back as "".
TEST(StandardInput, GetchAndStdinRead) {
    withStandardInput("A\xe9", [] {
        EXPECT_EQ(intOf(call(bi_getchar, {})), 65);
        EXPECT_EQ(intOf(call(bi_getchar, {})), -23);
        EXPECT_EQ(intOf(call(bi_getchar, {})), -1) << "the end of the input";
    });
    withStandardInput("first line\r\n\nsecond", [] {
        EXPECT_EQ(bytesOf(call(bi_STDIN, {})), "first line");
        EXPECT_EQ(bytesOf(call(bi_STDIN, {})), "") << "an empty line";
        EXPECT_EQ(bytesOf(call(bi_STDIN, {})), "second");
        EXPECT_EQ(intOf(call(bi_STDIN, {})), -1) << "the end of the input is EOF";
        EXPECT_EQ(intOf(call(bi_STDIN, {})), -1) << "and stays so";
    });
}

// 86400 seconds times 365 days is 31536000 seconds, one non-leap year after the epoch.
std::time_t fixedClock() { return 86400 * 365; }  // Fri Jan  1 00:00:00 1971 UTC

TEST(TimeTexts, CtimeFormAndClocks) {
    // The zone is set to UTC so the expected ctime texts do not depend on the zone of the machine
    // running the test.
    setenv("TZ", "UTC", 1);
    tzset();
    EXPECT_EQ(textOf(call(bi_time, {Variant(0)}, 2)), "Thu Jan  1 00:00:00 1970\n");
    EXPECT_EQ(textOf(call(bi_time, {Variant(1000000000)}, 2)), "Sun Sep  9 01:46:40 2001\n");
    EXPECT_EQ(textOf(call(bi_time, {Variant(-86400)}, 2)), "Wed Dec 31 00:00:00 1969\n");
    // 2^62 seconds is beyond the range the conversion can handle, so the text is empty.
    EXPECT_EQ(textOf(call(bi_time, {Variant(1LL << 62)}, 2)), "") << "a time that cannot be converted";
    EXPECT_EQ(errorOf([] { call(bi_time, {Variant(ListVar())}, 2); }), "Not a data variable");

    // The substitute calendar clock makes the current-time forms and bi_date fixed. Setting it
    // back to null afterwards keeps later tests on the real clock.
    platform::setCalendarClockForTesting(fixedClock);
    EXPECT_EQ(intOf(call(bi_time, {}, 1)), 86400 * 365);
    EXPECT_EQ(textOf(call(bi_time, {}, 0)), "Fri Jan  1 00:00:00 1971\n");
    EXPECT_EQ(textOf(call(bi_date, {})), "Fri Jan  1 00:00:00 1971\n");
    platform::setCalendarClockForTesting(nullptr);

    long long before = intOf(call(bi_time, {}, 3));
    platform::sleepMs(30);
    long long after = intOf(call(bi_time, {}, 3));
    // The difference is taken in unsigned 32 bits and then read as int. A counter that wraps
    // between the two readings still gives a small positive difference.
    EXPECT_GE(static_cast<int>(static_cast<unsigned>(after) - static_cast<unsigned>(before)), 25);
}

// The first stop makes sure no stopwatch is left running by an earlier test, and its output is
// thrown away.
TEST(Stopwatch, TickTockWithTolerance) {
    testing::internal::CaptureStdout();
    call(bi_ticktock, {}, 1);  // make sure the stopwatch is stopped
    testing::internal::GetCapturedStdout();

    EXPECT_EQ(intOf(call(bi_ticktock, {}, 0)), 0);
    EXPECT_EQ(intOf(ticktockInterval), 0);
    platform::sleepMs(120);
    long long lap = intOf(call(bi_ticktock, {}, 0));
    EXPECT_GE(lap, 110);
    EXPECT_LT(lap, 2000);
    platform::sleepMs(60);
    long long stop = intOf(call(bi_ticktock, {}, 1));
    // The lap call restarted the measurement, so the stop counts only the last 60 ms and not the
    // whole 180 ms.
    EXPECT_GE(stop, 50) << "a second tick restarts the measurement";
    EXPECT_LT(stop, 2000);
    EXPECT_EQ(intOf(ticktockInterval), stop);

    testing::internal::CaptureStdout();
    EXPECT_EQ(intOf(call(bi_ticktock, {}, 1)), 0);
    // Stopping a stopwatch that is not running prints the error, returns 0 and sets the interval
    // back to 0.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Error: Timer not running.\n");
    EXPECT_EQ(intOf(ticktockInterval), 0);

    // Restarting a running stopwatch warns only at the most verbose levels.
    Variant saved = autoshow;
    testing::internal::CaptureStdout();
    call(bi_ticktock, {}, 0);
    call(bi_ticktock, {}, 0);
    autoshow = Variant(3);
    call(bi_ticktock, {}, 0);
    call(bi_ticktock, {}, 1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Warning: Timer already running. Restarting...\n");
    autoshow = saved;
}

TEST(Sleep, WaitsAndRefusesNothingSilly) {
    auto start = std::chrono::steady_clock::now();
    // A zero or negative time returns 0 at once. A wait of 80 ms is checked against 75 ms to allow
    // for timer granularity.
    EXPECT_EQ(intOf(call(bi_sleep, {Variant(0)})), 0);
    EXPECT_EQ(intOf(call(bi_sleep, {Variant(-100000)})), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2)) << "no wait for a negative time";
    call(bi_sleep, {Variant(80)});
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(75));
    EXPECT_EQ(errorOf([] { call(bi_sleep, {Variant(ListVar())}); }), "Not a data variable");
}

bool alwaysBreak() { return true; }

// A break hook that always reports a break makes a 60-second sleep throw ZaBreakException well
// within 5 seconds. The hook is cleared afterwards so that other tests do not break.
TEST(Sleep, UserBreakEndsTheWait) {
    interp::userBreakHook = alwaysBreak;
    auto start = std::chrono::steady_clock::now();
    bool broke = false;
    try {
        call(bi_sleep, {Variant(60000)});
    } catch (ZaBreakException const&) {
        broke = true;
    }
    interp::userBreakHook = nullptr;
    EXPECT_TRUE(broke);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

}  // namespace

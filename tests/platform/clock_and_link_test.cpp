// Tests of the calendar clock, sleeping, and opening a link without a shell.
#include "platform/platform.h"

#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include <sys/stat.h>

namespace {

// A calendar clock frozen at 1000 seconds.
std::time_t fixedClock() { return 1000; }

TEST(Clock, TestsReplaceTheCalendarClock) {
    platform::setCalendarClockForTesting(fixedClock);
    EXPECT_EQ(platform::calendarTime(), 1000);
    platform::setCalendarClockForTesting(nullptr);
    // After the override is removed, the real clock is back; the one-second slack covers a tick
    // between the two readings.
    EXPECT_GE(platform::calendarTime(), std::time(nullptr) - 1);
}

TEST(Clock, SleepsInMilliseconds) {
    const auto start = std::chrono::steady_clock::now();
    // Negative and zero delays return at once, so the whole sequence must still take at least the
    // 30 ms of the last call.
    platform::sleepMs(-100);
    platform::sleepMs(0);
    platform::sleepMs(30);
    const auto elapsed = std::chrono::steady_clock::now() - start;
    EXPECT_GE(elapsed, std::chrono::milliseconds(30));
}

// PATH pointed at a folder of our own for one test.
class LinkTest : public ::testing::Test {
protected:
    // PATH is pointed at the test's own folder so that only the opener scripts the test writes can
    // be found. An unset PATH is saved, and later restored, as empty.
    void SetUp() override {
        const char* path = std::getenv("PATH");
        savedPath = path ? path : "";
        setenv("PATH", dir.path().c_str(), 1);
    }
    void TearDown() override { setenv("PATH", savedPath.c_str(), 1); }

    testsupport::TempDir dir;
    std::string savedPath;
};

TEST_F(LinkTest, PassesTheAddressAsOneWordWithoutAShell) {
    const std::string record = dir.file("opened");
    // The fake opener records its argument count and first argument. It writes a temporary file
    // and then moves it into place, so the poll never reads half a record.
    const std::string opener = dir.write("xdg-open", "#!/bin/sh\nprintf '%s|%s' \"$#\" \"$1\" > '" + record + ".tmp'\n"
                                                     "/bin/mv '" + record + ".tmp' '" + record + "'\n");
    ASSERT_EQ(chmod(opener.c_str(), 0755), 0);
    // Spaces, ';', '$' and '|' would be split or expanded by a shell. Seeing "1|" plus the address
    // unchanged shows the address arrived as a single argument.
    const std::string address = "http://example.com/a b;echo $HOME|x";
    ASSERT_TRUE(platform::openLink(address.c_str()));
    std::string seen;
    // The opener may run in another process, so the test polls for up to about 10 seconds (1000
    // tries at 10 ms).
    for (int i = 0; i < 1000 && (seen = dir.read("opened")).empty(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(seen, "1|" + address);
}

// PATH holds no opener here, so even a well-formed address fails, and so do empty and null ones.
TEST_F(LinkTest, FailsWhenNoOpenerStarts) {
    EXPECT_FALSE(platform::openLink("http://example.com/"));
    EXPECT_FALSE(platform::openLink(""));
    EXPECT_FALSE(platform::openLink(nullptr));
}

}  // namespace

// Data buffers (pointer, range checks, clearing) and the command log file.
#include <gtest/gtest.h>

#include "device_fixture.h"
#include "support/temp_dir.h"

namespace devicetest {
namespace {

// Each test gets a 1000-byte vector filled with 0xEE, so that Init's zero-fill can be seen, and
// display output is captured.
class BufferTest : public testing::Test {
protected:
    void SetUp() override {
        memory_.assign(1000, 0xEE);
        buffer_.Init(memory_.data(), 1000);
        captured().clear();
        setDisplaySink(captureDisplay);
    }
    void TearDown() override { setDisplaySink(nullptr); }

    std::vector<unsigned char> memory_;
    Buffer buffer_;
};

TEST_F(BufferTest, InitZeroFillsAndPointsAtTheStart) {
    for (unsigned char b : memory_) ASSERT_EQ(b, 0);
    EXPECT_EQ(buffer_.data, memory_.data());
    EXPECT_EQ(buffer_.space, 1000);
    EXPECT_EQ(buffer_.below, 0);
    EXPECT_EQ(buffer_.offset, 0);
}

TEST_F(BufferTest, PointerMovesWithinTheBufferOnly) {
    struct Case {
        int offset;
        int result;
        int expectedOffset;
        const char* message;
    };
    // Offsets from 0 to 1000 inclusive are accepted. The offsets 1001 and -1 print an error and
    // move the pointer back to 0, not to the earlier 500.
    const Case cases[] = {
        {100, 0, 100, ""},
        {1000, 0, 1000, ""},
        {1001, 1, 0, "pointer set error: 1001\n"},
        {-1, 1, 0, "pointer set error: -1\n"},
        {0, 0, 0, ""},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(buffer_.pointer(500), 0);
        captured().clear();
        EXPECT_EQ(buffer_.pointer(c.offset), c.result) << c.offset;
        EXPECT_EQ(buffer_.offset, c.expectedOffset);
        EXPECT_EQ(buffer_.data, memory_.data() + c.expectedOffset);
        // space is the room from the pointer to the end, and below is the negative distance back
        // to the start. At offset 100, space is 900 and below is -100.
        EXPECT_EQ(buffer_.space, 1000 - c.expectedOffset);
        EXPECT_EQ(buffer_.below, -c.expectedOffset);
        EXPECT_EQ(captured(), c.message);
    }
}

TEST_F(BufferTest, AddressErrorReportsWhereTheRangeLeaves) {
    ASSERT_EQ(buffer_.pointer(100), 0);
    struct Case {
        int amount;
        int index;
        int result;
        const char* message;
    };
    // A range passes when index >= below, amount >= 0 and index + amount <= space. For example, 10
    // at -100 ends at -90, and 900 at 0 ends exactly at 900. One call can print both the overflow
    // and the underflow line, and 0x7FFFFFFF at 10 is reported as an overflow.
    const Case cases[] = {
        {10, -100, 0, ""},
        {900, 0, 0, ""},
        {10, -101, 1, "bad index -101, amount = 10, below = -100, space = 900  buffer underflow.\n\n"},
        {11, 890, 1, "bad index 890, amount = 11, below = -100, space = 900  buffer overflow.\n\n"},
        {1100, -101, 1, "bad index -101, amount = 1100, below = -100, space = 900  buffer overflow.\n buffer underflow.\n\n"},
        {-60, -50, 1, " buffer underflow.\n\n"},
        // A negative amount never passes, not even while index + amount stays above below.
        {-50, -50, 1, "bad index -50, amount = -50, below = -100, space = 900  buffer underflow.\n\n"},
        {-1, 0, 1, "bad index 0, amount = -1, below = -100, space = 900  buffer underflow.\n\n"},
        {0x7FFFFFFF, 10, 1, "bad index 10, amount = 2147483647, below = -100, space = 900  buffer overflow.\n\n"},
    };
    for (const Case& c : cases) {
        captured().clear();
        EXPECT_EQ(buffer_.address_error(c.amount, c.index), c.result) << c.amount << " at " << c.index;
        EXPECT_EQ(captured(), c.message);
    }
    // address_error only reports. The pointer stays where it was.
    EXPECT_EQ(buffer_.offset, 100);
}

TEST_F(BufferTest, ClearZeroesOnlyTheCountAndNeverOutsideTheMemory) {
    ASSERT_EQ(buffer_.pointer(10), 0);
    std::fill(memory_.begin(), memory_.end(), 0xEE);
    // clear takes its index relative to the pointer: at pointer 10, clear(-2, 4) zeroes memory
    // bytes 8 to 11.
    buffer_.clear(-2, 4);
    EXPECT_EQ(memory_[7], 0xEE);
    for (int i = 8; i < 12; ++i) EXPECT_EQ(memory_[i], 0) << i;
    EXPECT_EQ(memory_[12], 0xEE);
    // A zero or negative count clears nothing.
    buffer_.clear(20, 0);
    buffer_.clear(20, -5);
    EXPECT_EQ(memory_[30], 0xEE);
    buffer_.clear(-50, 2000);  // clipped to the buffer's own memory
    for (unsigned char b : memory_) ASSERT_EQ(b, 0);
}

TEST(Logger, WritesMarkersAndOneLinePerCdb) {
    testsupport::TempDir dir;
    std::string path = dir.file("commands.txt");
    {
        Logger log(path.c_str());
        const unsigned char ten[] = {0x28, 0, 0x12, 0x34, 0x56, 0x78, 0, 0, 0x10, 0};
        log.logcdb(ten, 10);
        // Each line is in the file at once, before the command it logs goes out.
        EXPECT_EQ(dir.read("commands.txt"), " *** Start Log *** \n28 00 12 34 56 78 00 00 10 00 \n");
        log.log("-- Log Marker --\n");
        // log writes its text as given: the format-like sequences appear literally in the file.
        log.log("100%d %s\n");
        log.close();
        log.logcdb(ten, 10);  // closed: nothing more is written
        EXPECT_EQ(log.file, nullptr);
    }
    EXPECT_EQ(dir.read("commands.txt"),
              " *** Start Log *** \n28 00 12 34 56 78 00 00 10 00 \n-- Log Marker --\n100%d %s\n *** End Log *** \n");
}

TEST(Logger, StartsWithoutAFileAndReopensAfresh) {
    testsupport::TempDir dir;
    Logger log;
    // The default name is tolvolog.txt, and no file is open until open() is called, so CDBs logged
    // before then go nowhere.
    EXPECT_EQ(log.name, "tolvolog.txt");
    EXPECT_EQ(log.file, nullptr);
    const unsigned char tur[6] = {};
    log.logcdb(tur, 6);
    log.name = dir.file("again.txt");
    ASSERT_TRUE(log.open());
    // Each open truncates the file and writes a fresh start marker, so the CDB from the earlier
    // session is gone.
    log.logcdb(tur, 6);
    log.close();
    ASSERT_TRUE(log.open());
    log.close();
    EXPECT_EQ(dir.read("again.txt"), " *** Start Log *** \n *** End Log *** \n");

    // A path that cannot be opened leaves file null, and calls to log then write nothing.
    Logger unwritable((dir.path() + "/no/such/dir/log.txt").c_str());
    EXPECT_EQ(unwritable.file, nullptr);
    unwritable.log("nothing");
}

// A log whose start marker cannot be written says so once, naming the file, and is off: no end marker is tried.
TEST(Logger, AFailedWriteIsSaidOnceAndClosesTheLog) {
    testing::internal::CaptureStderr();
    Logger full("/dev/full");
    EXPECT_EQ(full.file, nullptr);
    const unsigned char tur[6] = {};
    full.logcdb(tur, 6);
    full.close();
    // The explicit open fails on the same write and prints the second of the two messages.
    EXPECT_FALSE(full.open());
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Could not write command log /dev/full: No space left on device\n"
              "Could not write command log /dev/full: No space left on device\n");
}

}  // namespace
}  // namespace devicetest

// The buffer dump text and the two after-command displays.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "devcmds_fixture.h"
#include "state/shell_state.h"

namespace devcmdstest {
namespace {

// Forty-eight blanks fill the sixteen three-character hex columns ("xx ") of a line, so a line
// with no bytes, or the short tail of one, is padded to this width.
const std::string kBlanks48(48, ' ');

// Returns the dump text, or, when printbuffer's scalar result is an integer, that number in angle
// brackets, so a failure code such as "<1>" cannot pass for dump text.
std::string dumpOf(Buffer* buffer, int index, long amount) {
    Variant dump = printbuffer(buffer, index, amount);
    DataVar* text = dump.scalar();
    return text->type == DT_INT ? "<" + std::string(text->getstr()) + ">" : std::string(text->getstr());
}

using DumpTest = DevcmdsTest;

TEST_F(DumpTest, LaysOutSixteenBytesALine) {
    for (int i = 0; i < 20; ++i) ibuf.data[i] = static_cast<unsigned char>('A' + i);
    // For 20 bytes the first line is full; the second has 4 hex columns (12 characters) plus 36
    // blanks, making up the 48, before its characters.
    EXPECT_EQ(dumpOf(&ibuf, 0, 20),
              "00000000:  41 42 43 44 45 46 47 48 49 4a 4b 4c 4d 4e 4f 50 ABCDEFGHIJKLMNOP\r\n"
              "00000010:  51 52 53 54 " + std::string(36, ' ') + "QRST\r\n");
    // Sixteen bytes from index 4 fill exactly one line, and the dump then adds one more line of
    // blanks alone.
    EXPECT_EQ(dumpOf(&ibuf, 4, 16),
              "00000004:  45 46 47 48 49 4a 4b 4c 4d 4e 4f 50 51 52 53 54 EFGHIJKLMNOPQRST\r\n" + kBlanks48 + "\r\n");
    // An amount of 0 still gives one labelled line of blanks.
    EXPECT_EQ(dumpOf(&ibuf, 3, 0), "00000003:  " + kBlanks48 + "\r\n");
}

TEST_F(DumpTest, ShowsOnlyPrintableBytesAsCharacters) {
    const unsigned char bytes[] = {0x00, 0x1f, 0x20, 0x7e, 0x7f, 0x80, 0xff};
    std::memcpy(obuf.data, bytes, sizeof bytes);
    // Only 0x20 to 0x7f are shown as themselves; 0x00, 0x1f, 0x80 and 0xff become dots. Seven
    // columns take 21 characters, and 27 blanks pad them to 48.
    EXPECT_EQ(dumpOf(&obuf, 0, 7), "00000000:  00 1f 20 7e 7f 80 ff " + std::string(27, ' ') + ".. ~\x7f..\r\n");
}

TEST_F(DumpTest, PositionsCountFromTheBaseAndIndicesFromTheDataPointer) {
    ibuf.data[0] = 0x11;
    ibuf.data[16] = 0x22;
    // Moving the data pointer 16 bytes past the base makes index 0 address base+16, labelled
    // 00000010, while index -16 reaches the base itself.
    ASSERT_EQ(ibuf.pointer(16), 0);
    EXPECT_EQ(dumpOf(&ibuf, 0, 1), "00000010:  22 " + std::string(45, ' ') + "\"\r\n");
    EXPECT_EQ(dumpOf(&ibuf, -16, 1), "00000000:  11 " + std::string(45, ' ') + ".\r\n");
    // Resetting the pointer also checks that it returns 0 again.
    EXPECT_EQ(ibuf.pointer(0), 0);
}

TEST_F(DumpTest, ARangeOutsideTheBufferGivesOneAfterItsReport) {
    // 1048560 is 0xffff0, so 16 bytes end exactly at the 1 MiB end and are dumped with nothing
    // reported; one byte more returns 1 after the overflow report.
    EXPECT_EQ(dumpOf(&ibuf, kBufferSize - 16, 16).substr(0, 11), "000ffff0:  ");
    EXPECT_EQ(captured(), "");
    EXPECT_EQ(dumpOf(&ibuf, kBufferSize - 16, 17), "<1>");
    EXPECT_EQ(captured(), "bad index 1048560, amount = 17, below = 0, space = 1048576  buffer overflow.\n\n");
    captured().clear();
    // A negative index is reported as underflow, with the same result of 1.
    EXPECT_EQ(showbuffer(WT, -1, 4), 1);
    EXPECT_EQ(captured(), "bad index -1, amount = 4, below = 0, space = 1048576  buffer underflow.\n\n");
    captured().clear();
    obuf.data[0] = 'x';
    EXPECT_EQ(showbuffer(WT, 0, 1), 0);
    EXPECT_EQ(captured(), "00000000:  78 " + std::string(45, ' ') + "x\r\n");
}

// A result as a device command leaves it in cs: good, CHECK CONDITION with fixed-format sense, or refused.
class AfterCommandTest : public DevcmdsTest {
protected:
    // Fixed-format sense with key 0x05 and ASC 0x24 reads as INVALID FIELD IN CDB. An additional
    // length of 10 makes 8 + 10 = 18 bytes, the last_size the sense cases expect. The 64 bytes of
    // ibuf match the default bytes count.
    void result(int targetStatus, int bytes = 64) {
        std::memset(sense_, 0, sizeof sense_);
        sense_[0] = 0x70;
        sense_[2] = 0x05;
        sense_[7] = 10;
        sense_[12] = 0x24;
        cs = CmdRet();
        cs.targetStatus = targetStatus;
        cs.bytes = bytes;
        cs.sense = sense_;
        cs.senseArea = sizeof sense_;
        cs.ms = 7;
        for (int i = 0; i < 64; ++i) ibuf.data[i] = 'a';
        captured().clear();
    }

    // Kept in the fixture so cs.sense points at storage that outlives result().
    unsigned char sense_[32] = {};
};

TEST_F(AfterCommandTest, DataInDisplayFollowsAutoshowShowtimeAndScripting) {
    const std::string time = " execution time = 7 ms\n";
    struct Case {
        int autoshow;
        int showtime;
        bool scripting;
        int status;
        int length;
        const char* shows;  // "sense", "time", "dump", "time+dump" or ""
        int lastSize;
    } cases[] = {
        {1, 0, false, 0, 256, "", 256},
        {1, 1, false, 0, 256, "time", 256},
        {2, 1, false, 0, 256, "time+dump", 256},
        {2, 0, false, 0, 16, "dump", 16},
        {1, 0, false, 2, 256, "sense", 18},
        {2, 1, false, 2, 256, "sense", 18},
        {0, 1, false, 2, 256, "", 256},
        {0, 1, false, 0, 256, "", 256},
        {2, 1, true, 0, 256, "", 256},
        {2, 1, true, 2, 256, "", 256},
    };
    for (const Case& c : cases) {
        autoshow = c.autoshow;
        showtime = c.showtime;
        scripting = c.scripting;
        result(c.status);
        dataInDisplay(c.length);
        const std::string out = captured();
        const std::string shows = c.shows;
        const std::string where = std::to_string(c.autoshow) + "/" + std::to_string(c.showtime) + "/" +
                                  std::to_string(c.scripting) + "/" + std::to_string(c.status);
        EXPECT_EQ(last_size, c.lastSize) << where;
        if (shows.empty()) {
            EXPECT_EQ(out, "") << where;
        } else if (shows == "time") {
            EXPECT_EQ(out, time) << where;
        } else if (shows == "sense") {
            EXPECT_NE(out.find("INVALID FIELD IN CDB"), std::string::npos) << where << out;
        } else {
            // min(length, bytes transferred) bytes: 64 of the 256 asked for, or the 16 asked for.
            const int lines = std::min(c.length, 64) / 16;
            const std::string start = shows == "time+dump" ? time : "";
            EXPECT_EQ(out.substr(0, start.size() + 11), start + "00000000:  ") << where;
            EXPECT_EQ(out.size(), start.size() + static_cast<std::size_t>(lines) * 77 + 50) << where << out;
        }
    }
    // Shell state outlives the test, so scripting is reset for the tests that follow.
    scripting = false;
}

TEST_F(AfterCommandTest, NoDataDisplayLeavesLastSizeAndSkipsTheRefusedWrite) {
    const std::string time = " execution time = 7 ms\n";
    struct Case {
        int autoshow;
        int showtime;
        bool scripting;
        int status;
        const char* shows;
    } cases[] = {
        {1, 0, false, 0, ""},         {1, 1, false, 0, "time"},  {1, 1, false, 2, "sense"},
        {1, 1, false, 134, ""},       {0, 1, false, 2, ""},      {2, 1, true, 2, ""},
        {2, 1, true, 0, ""},
    };
    for (const Case& c : cases) {
        autoshow = c.autoshow;
        showtime = c.showtime;
        scripting = c.scripting;
        // last_size is set to 99 before each case to show that noDataDisplay never changes it,
        // whatever it displays.
        last_size = 99;
        result(c.status);
        noDataDisplay();
        const std::string shows = c.shows;
        const std::string where = std::to_string(c.autoshow) + "/" + std::to_string(c.scripting) + "/" +
                                  std::to_string(c.status);
        EXPECT_EQ(last_size, 99) << where;
        if (shows.empty()) {
            EXPECT_EQ(captured(), "") << where;
        } else if (shows == "time") {
            EXPECT_EQ(captured(), time) << where;
        } else {
            EXPECT_NE(captured().find("INVALID FIELD IN CDB"), std::string::npos) << where;
        }
    }
    scripting = false;
}

TEST_F(AfterCommandTest, SettingsWithoutTextAreErrors) {
    // A list is not a number; noDataDisplay throws, and autoshow is restored afterwards for the
    // later tests.
    autoshow = Variant(ListVar());
    result(0);
    EXPECT_THROW(noDataDisplay(), VarTypeException);
    autoshow = 1;
}

}  // namespace
}  // namespace devcmdstest

// Command results: sense printing and dumping, the time line, and the entries the histories take.
#include <gtest/gtest.h>

#include "device_fixture.h"

namespace devicetest {
namespace {

// Gives a CmdRet a 512-byte sense area and a 16-byte CDB that the fixture's own vectors hold, so
// each test fills bytes by offset and reads back what display and the two histories received.
class ResultTest : public testing::Test {
protected:
    // The vectors are sized before their data pointers are taken; result_ only points into them,
    // so resizing them later would leave it pointing at freed storage.
    void SetUp() override {
        sense_.assign(512, 0);
        cdb_.assign(16, 0);
        result_.sense = sense_.data();
        result_.cdb = cdb_.data();
        // A 512-byte area lets DumpSense show its full 258-byte reach; tests shrink this to check
        // that the area caps the dump.
        result_.senseArea = 512;
        captured().clear();
        setDisplaySink(captureDisplay);
        // The histories are global, so they are cleared here so that each test counts only its own
        // entries.
        errhistory.clear();
        cmdhistory.clear();
    }
    // Unhooks the sink so later tests print normally, and empties the global histories again.
    void TearDown() override {
        setDisplaySink(nullptr);
        errhistory.clear();
        cmdhistory.clear();
    }

    // Writes only the listed offsets and leaves the rest as they were, so a caller reusing the
    // area zeroes it first.
    void setSense(std::initializer_list<std::pair<int, int>> bytes) {
        for (auto [at, value] : bytes) sense_[at] = static_cast<unsigned char>(value);
    }

    std::vector<unsigned char> sense_;
    std::vector<unsigned char> cdb_;
    CmdRet result_;
};

TEST_F(ResultTest, PrintsTheDecodedSense) {
    struct Case {
        const char* name;
        std::initializer_list<std::pair<int, int>> bytes;
        int length;
        const char* printed;
        const char* description;
    };
    const Case cases[] = {
        {"key line only", {{0, 0x70}, {2, 5}, {7, 10}, {12, 0x24}}, 18, "  05/24/00  INVALID FIELD IN CDB\n",
         "INVALID FIELD IN CDB"},
        {"no sense data", {{0, 0x00}, {2, 5}, {7, 10}, {12, 0x24}}, 0, "No sense data\n", "INVALID FIELD IN CDB"},
        {"flags on one line", {{0, 0x70}, {2, 0xE3}, {7, 10}, {12, 0x11}},
         18, " Filemark End of media Incorrect Length\n  03/11/00  UNRECOVERED READ ERROR\n", "UNRECOVERED READ ERROR"},
        {"deferred and valid", {{0, 0xF1}, {2, 3}, {3, 0}, {4, 1}, {5, 2}, {6, 3}, {7, 10}, {12, 0x11}, {13, 5}},
         18, "Deferred error\n00010203 info bytes\n  03/11/05  L-EC UNCORRECTABLE ERROR\n", "L-EC UNCORRECTABLE ERROR"},
        {"twelve bytes of sense", {{0, 0x70}, {2, 1}, {7, 4}, {12, 0x5D}, {13, 0x07}},
         12, "  01/5d/ff  FAILURE PREDICTION THRESHOLD EXCEEDED (FALSE)\n", "FAILURE PREDICTION THRESHOLD EXCEEDED"},
        {"length kept to 8 bits", {{0, 0x70}, {2, 2}, {7, 0xFA}, {12, 0x3A}, {13, 0x01}},
         2, "  02/3a/ff  UNKNOWN SENSE KEY/ASC/ASCQ\n", "MEDIUM NOT PRESENT"},
    };
    // Each case refills from zero, so no byte of an earlier case leaks into the next.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::fill(sense_.begin(), sense_.end(), 0);
        setSense(c.bytes);
        captured().clear();
        // The returned length is 8 plus byte 7, kept to 8 bits: 8 + 10 = 18, while 8 + 0xFA = 258
        // becomes 2. When it stops short of byte 13, the ASCQ prints as ff and is looked up as
        // such, yet GetSense still gives the description the case names.
        EXPECT_EQ(result_.PrintSense(), c.length);
        EXPECT_EQ(captured(), c.printed);
        EXPECT_STREQ(result_.GetSense(), c.description);
    }
}

// Each dumped byte takes three characters ("70 ") and one newline closes the line, so the output
// size counts the bytes dumped.
TEST_F(ResultTest, DumpsAsManySenseBytesAsTheAreaHolds) {
    setSense({{0, 0x70}, {2, 5}, {7, 10}, {12, 0x24}});
    result_.DumpSense();
    EXPECT_EQ(captured(), "70 00 05 00 00 00 00 0a 00 00 00 00 24 00 00 00 00 00 \n");

    sense_[7] = 0xFA;
    captured().clear();
    result_.DumpSense();
    // With byte 7 at 0xFA the dump runs 8 + 250 = 258 bytes, with no cut to 8 bits, unlike
    // PrintSense.
    EXPECT_EQ(captured().size(), 258u * 3 + 1);
    result_.senseArea = 32;
    captured().clear();
    result_.DumpSense();
    EXPECT_EQ(captured().size(), 32u * 3 + 1);
}

// The command status prints as hex with a trailing h, the target status as decimal.
TEST_F(ResultTest, PrintsStatusAndTime) {
    result_.status = 0x82;
    result_.targetStatus = 2;
    result_.ms = 37;
    result_.PrintStat();
    result_.PrintTime();
    EXPECT_EQ(captured(), "CmdStatus = 82h\nTgtStatus = 2\n execution time = 37 ms\n");
}

TEST_F(ResultTest, HistoryEntriesCarryCdbSenseAndUnit) {
    for (int i = 0; i < 16; ++i) cdb_[i] = static_cast<unsigned char>(0xA0 + i);
    setSense({{0, 0xF0}, {2, 0x43}, {3, 0}, {4, 1}, {5, 2}, {6, 3}, {7, 10}, {12, 0x11}, {13, 2}});
    result_.ha = 1;
    result_.target = 2;
    result_.lun = 0;
    result_.ms = 9;
    // The sense entry keeps only the first 12 CDB bytes, so bytes 12 to 15 read as zero even
    // though the CDB holds 0xAC to 0xAF there.
    result_.LogSense();
    result_.LogCmd(16);
    ASSERT_EQ(errhistory.size(), 1u);
    const Sense& e = errhistory[0];
    // Byte 2 is 0x43, and its low four bits give the key 3; with the VALID bit (0x80 in byte 0)
    // set, bytes 3 to 6 read big-endian as 0x00010203.
    EXPECT_EQ(e.key, 3);
    EXPECT_EQ(e.asc, 0x11);
    EXPECT_EQ(e.ascq, 2);
    EXPECT_EQ(e.info, 0x10203);
    EXPECT_EQ(e.unit, "1.2.0");
    for (int i = 0; i < 16; ++i) EXPECT_EQ(e.cdb[i], i < 12 ? 0xA0 + i : 0) << i;
    ASSERT_EQ(cmdhistory.size(), 1u);
    EXPECT_EQ(cmdhistory[0].cdbLength, 16);
    EXPECT_EQ(cmdhistory[0].ms, 9);
    EXPECT_EQ(cmdhistory[0].cdb[12], 0);

    sense_[0] = 0x70;  // information without VALID counts as none
    result_.LogSense();
    EXPECT_EQ(errhistory[1].info, 0);
    sense_[0] = 0xF0;
    sense_[3] = 0xFF;
    result_.LogSense();
    // A high information byte of 0xFF turns the 32-bit value negative once it is stored as int.
    EXPECT_EQ(errhistory[2].info, static_cast<int>(0xFF010203u));
}

// Of 103 entries the error history keeps the last 101 (front CDB byte 2) and the command history
// the last 51 (103 − 51 = 52 at the front, 102 at the back).
TEST_F(ResultTest, HistoriesDropTheOldestBeyondTheirBounds) {
    for (int i = 0; i < 103; ++i) {
        cdb_[0] = static_cast<unsigned char>(i);
        result_.LogSense();
        result_.LogCmd(6);
    }
    ASSERT_EQ(errhistory.size(), 101u);
    EXPECT_EQ(errhistory.front().cdb[0], 2);
    ASSERT_EQ(cmdhistory.size(), 51u);
    EXPECT_EQ(cmdhistory.front().cdb[0], 52);
    EXPECT_EQ(cmdhistory.back().cdb[0], 102);
}

// A CmdRet built by default prints "No sense data", dumps just a newline, and still logs an entry
// whose unit is 0.0.0.
TEST_F(ResultTest, AResultWithoutSenseBytesPrintsNone) {
    CmdRet empty;
    EXPECT_EQ(empty.PrintSense(), 0);
    empty.DumpSense();
    empty.LogSense();
    EXPECT_EQ(captured(), "No sense data\n\n");
    EXPECT_EQ(errhistory.back().unit, "0.0.0");
}

}  // namespace
}  // namespace devicetest

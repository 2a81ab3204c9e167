// Tagged write-and-verify and search on the virtual DVD-RAM: the commands sent, the tag pattern, the compare and
// drive-error reports, and search's reads, matches and display.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "devcmds_fixture.h"
#include "state/shell_state.h"

namespace devcmdstest {
namespace {

class TaggedTest : public TransferTest {};

TEST_F(TaggedTest, WriteThenReadBackTheSameRangeInPackets) {
    EXPECT_EQ(run("print(tagwrite(0, 20, 16));"), "0");
    EXPECT_EQ(commandsSent(), (std::vector<std::string>{"2a 0 16", "2a 16 4", "35"}));
    cmdhistory.clear();
    last_size = 77;
    EXPECT_EQ(run("print(tagread(0, 20));"), "0");
    EXPECT_EQ(commandsSent(), (std::vector<std::string>{"28 0 16", "28 16 4"}));
    EXPECT_EQ(last_size, 77);
    // The read buffer and the write buffer both hold the last packet: block 16 leads with its tag.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(ibuf.data), 16), std::string("10\0-------------", 16));
    EXPECT_EQ(std::memcmp(ibuf.data, obuf.data, 4 * 2048), 0);

    cmdhistory.clear();
    EXPECT_EQ(run("print(tagwrite(5, 0), tagread(5, 0));"), "00");
    EXPECT_EQ(commandsSent(), (std::vector<std::string>{"35"}));
}

TEST_F(TaggedTest, EachBlockCarriesItsAddressOverThePacketPattern) {
    EXPECT_EQ(run("print(tagwrite(0, 30));"), "0");
    const unsigned char* block0 = obuf.data;
    const unsigned char* block26 = obuf.data + 26 * 2048;
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(block0), 16), std::string("0\0--------------", 16));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(block26), 16), std::string("1a\0-------------", 16));
    // Byte i of the packet holds (i + 17) & 0xFF; with 2048-byte blocks every block's pattern is the same.
    EXPECT_EQ(block0[16], 33);
    EXPECT_EQ(block26[16], 33);
    EXPECT_EQ(block26[2047], (26 * 2048 + 2047 + 17) & 0xFF);
}

TEST_F(TaggedTest, AChangedBlockIsACompareErrorAtItsPlaceInThePacket) {
    ASSERT_EQ(run("print(tagwrite(0, 20, 16));"), "0");
    // Block 1 written again with its own pattern but one byte changed.
    ASSERT_EQ(run("print(tagwrite(1, 1, 1), putwt(4, \"X\"), writes(1, 1));"), "001");
    EXPECT_EQ(run("print(tagread(0, 20));"), "Compare error! lba = 1 offset = 4\n   see buffers\n1");
    // Both buffers keep the failing packet: expected and read.
    EXPECT_EQ(ibuf.data[2048 + 4], 'X');
    EXPECT_EQ(obuf.data[2048 + 4], '-');

    ASSERT_EQ(run("print(fillwt(0), writes(17, 1));"), "01");
    EXPECT_EQ(run("print(tagread(0, 20));"), "Compare error! lba = 1 offset = 4\n   see buffers\n1");
    EXPECT_EQ(run("print(tagread(16, 4));"), "Compare error! lba = 1 offset = 0\n   see buffers\n1");
}

// Blocks of 4096 bytes on a 2048-byte medium: each READ(10) ends good with half its bytes, and the half that never
// came is a difference, whatever the read buffer held before.
TEST_F(TaggedTest, AShortReadWithGoodStatusIsACompareErrorWhereTheDataStops) {
    gBlockSize = 4096;
    ASSERT_EQ(run("print(tagwrite(0, 1, 1));"), "0");
    std::memcpy(ibuf.data, obuf.data, 4096);  // what an earlier packet could have left
    EXPECT_EQ(run("print(tagread(0, 1, 1));"), "Compare error! lba = 0 offset = 2048\n   see buffers\n1");
    EXPECT_EQ(ibuf.data[2048], 0);
}

TEST_F(TaggedTest, AFailedPacketIsReportedAndEndsTheRun) {
    failBlocks(0x2A, 16, 3, 0x0C);
    EXPECT_EQ(run("print(tagwrite(0, 20, 16));"),
              "Drive Error. \n WRITE ERROR\n  0x11 LB not written, Last LBA = 0x10\n2");
    EXPECT_EQ(commandsSent(), (std::vector<std::string>{"2a 0 16", "2a 16 4"}));  // no SYNCHRONIZE CACHE
    EXPECT_EQ(cs.targetStatus, 2);

    failBlocks(0x28, 16, 3, 0x11);
    EXPECT_EQ(run("print(tagread(0, 20, 16));"),
              "Drive Error. \n UNRECOVERED READ ERROR\n  0x11 LB not read, Last LBA = 0x10\n2");
}

// A packet that does not fit is the failure result 2: nothing was written or verified.
TEST_F(TaggedTest, APacketOutsideTheBuffersOrOfNoBlocksIsRefused) {
    const std::string report = "bad index 0, amount = 2048000, below = 0, space = 1048576  buffer overflow.\n\n";
    EXPECT_EQ(run("print(tagwrite(0, 1, 1000));"), report + "2");
    EXPECT_EQ(run("print(tagread(0, 1, 1000));"), report + "2");
    EXPECT_EQ(run("pktsize = 1000; print(tagwrite(0, 1));"), report + "2");
    EXPECT_EQ(run("print(tagread(0, 100000, 8192));"),
              "bad index 0, amount = 16777216, below = 0, space = 1048576  buffer overflow.\n\n2");
    EXPECT_TRUE(cmdhistory.empty());

    std::string shown;
    const std::string out = standardOutputOf([&] { shown = run("tagwrite(0, 1, 0); print(\"not reached\");"); });
    EXPECT_EQ(out, " Program Interface error - Packet size and block size must be 1 or more\n");
    EXPECT_EQ(shown, "");
    EXPECT_TRUE(cmdhistory.empty());
}

TEST_F(TaggedTest, SearchFindsTheTextAndShowsTheRestOfItsBlock) {
    ASSERT_EQ(run("print(fillwt(0), putwt(2040, \"HELLO\"), writes(7, 1));"), "001");
    cmdhistory.clear();
    std::string shown = run("print(search(0, \"HELLO\"));");
    EXPECT_EQ(shown, "000007f8:  48 45 4c 4c 4f 00 00 00 " + std::string(24, ' ') + "HELLO...\r\n1");
    EXPECT_EQ(cmdhistory.size(), 8u);  // blocks 0 to 7, one READ(10) each
    EXPECT_EQ(run("print(search(0, \"HELLO\", 2040));").substr(0, 11), "000007f8:  ");
    EXPECT_EQ(run("print(search(0, \"HELLO\", 2041));"), "0");
    EXPECT_EQ(run("print(search(0, \"HELLO\", -1, 7));"), "0");
    EXPECT_EQ(run("print(search(8, \"HELLO\"));"), "0");
    EXPECT_EQ(run("print(search(0, \"absent\"));"), "0");

    // A match is shown even while a script runs.
    scripting = true;
    EXPECT_EQ(run("print(search(7, \"LLO\"));").substr(0, 11), "000007fa:  ");
}

TEST_F(TaggedTest, SearchReadsOnlyBelowItsEndAndLeavesTheReadResultsAlone) {
    cmdhistory.clear();
    EXPECT_EQ(run("print(search(600, \"nowhere\"));"), "0");
    EXPECT_TRUE(cmdhistory.empty());
    EXPECT_EQ(run("print(search(500, \"nowhere\"));"), "0");
    EXPECT_EQ(cmdhistory.size(), 12u);

    // A failed read goes neither into cs nor into a display, and the search goes on.
    ASSERT_EQ(run("print(fillwt(0), putwt(0, \"tag\"), writes(9, 1));"), "001");
    failBlocks(0x28, 3, 3, 0x11, 3);
    cs = CmdRet();
    EXPECT_EQ(run("print(search(2, \"tag\", 0, 12));").substr(0, 11), "00000000:  ");
    EXPECT_EQ(cs.targetStatus, 0);
    EXPECT_EQ(errhistory.size(), 1u);

    // A block that could not be read holds no match, whatever an earlier command left in the buffer.
    ASSERT_EQ(run("print(read(9, 1));"), "0");
    EXPECT_EQ(run("print(search(3, \"tag\", 0, 4), search(3, \"tag\", -1, 4));"), "00");
}

TEST_F(TaggedTest, SearchAtTheBlockSizeLooksJustPastTheBlock) {
    ibuf.data[2048] = 'Q';
    EXPECT_EQ(run("print(search(0, \"Q\", 2048));"), "00000800:  " + std::string(48, ' ') + "\r\n1");
    // An empty text matches at once.
    EXPECT_EQ(run("print(search(3, \"\"));").substr(0, 11), "00000000:  ");
    // With the data pointer near the buffer's end nothing is read or compared past it.
    EXPECT_EQ(ibuf.pointer(kBufferSize - 100), 0);
    EXPECT_EQ(run("print(search(0, \"never there\"));"), "0");
}

}  // namespace
}  // namespace devcmdstest

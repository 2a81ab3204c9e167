// The byte-level helpers where a script cannot reach every case: the tag pattern of odd block sizes and the range
// check of sizes beyond 32 bits.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "devcmds/buffer_bytes.h"
#include "devcmds_fixture.h"

namespace devcmdstest {
namespace {

TEST(TagPattern, ABlockShorterThanItsTagAreaKeepsItsTagToItself) {
    std::vector<unsigned char> area(3 * 8 + 4, 0xEE);
    devcmds::buildTagPattern(area.data(), 3, 8, 0x45678);
    EXPECT_EQ(std::string(area.begin(), area.begin() + 24),
              std::string("45678\0--", 8) + std::string("45679\0--", 8) + std::string("4567a\0--", 8));
    EXPECT_EQ(area[24], 0xEE);  // exactly blocks * block size bytes

    std::vector<unsigned char> tiny(3, 0xEE);
    devcmds::buildTagPattern(tiny.data(), 1, 2, 0x1a);
    EXPECT_EQ(std::string(tiny.begin(), tiny.end()), "1a\xEE");
}

TEST(TagPattern, TheBytePatternRunsOverTheWholePacket) {
    const int size = 2328;
    std::vector<unsigned char> area(2 * size);
    devcmds::buildTagPattern(area.data(), 2, size, 0);
    EXPECT_EQ(area[16], 33);
    EXPECT_EQ(area[size - 1], (size - 1 + 17) & 0xFF);
    EXPECT_EQ(std::string(area.begin() + size, area.begin() + size + 16), std::string("1\0--------------", 16));
    EXPECT_EQ(area[size + 16], (size + 16 + 17) & 0xFF);  // not the first block's byte 16
}

using RangeCheckTest = DevcmdsTest;

TEST_F(RangeCheckTest, SizesBeyondThirtyTwoBitsAreReportedInFull) {
    EXPECT_TRUE(devcmds::rangeFails(ibuf, 1LL << 33, 0));
    EXPECT_EQ(captured(), "bad index 0, amount = 8589934592, below = 0, space = 1048576  buffer overflow.\n\n");
    captured().clear();
    EXPECT_TRUE(devcmds::rangeFails(ibuf, devcmds::blockBytes(1LL << 62, 2048), 5));
    EXPECT_EQ(captured(),
              "bad index 5, amount = 9223372036854775807, below = 0, space = 1048576  buffer overflow.\n\n");
    captured().clear();
    EXPECT_FALSE(devcmds::rangeFails(ibuf, kBufferSize, 0));
    EXPECT_EQ(captured(), "");
}

}  // namespace
}  // namespace devcmdstest

// The store of written blocks: what is stored reads back whole, erasing and clearing forget exactly their blocks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "platform/vdrive/drive_state.h"

namespace {

using platform::vdrive::WrittenBlocks;

std::vector<std::uint8_t> block(std::uint32_t length, std::uint8_t seed) {
    std::vector<std::uint8_t> bytes(length);
    for (std::uint32_t i = 0; i < length; ++i) bytes[i] = std::uint8_t(seed + i * 7);
    return bytes;
}

// The stored length and bytes of a block, read with room for a CD frame.
std::pair<std::uint32_t, std::vector<std::uint8_t>> readBack(const WrittenBlocks& blocks, std::int64_t lba,
                                                             std::uint32_t room = WrittenBlocks::kLargestBlock) {
    std::vector<std::uint8_t> out(room, 0xEE);
    const std::uint32_t length = blocks.read(lba, out.data(), room);
    out.resize(std::min(length, room));
    return {length, out};
}

TEST(WrittenBlocks, StoresOverwritesErasesAndClears) {
    WrittenBlocks blocks;
    EXPECT_TRUE(blocks.empty());
    EXPECT_EQ(readBack(blocks, 5).first, 0u);
    for (std::int64_t lba : {0, 5, 6, 7, 2000000}) blocks.store(lba, block(2048, std::uint8_t(lba)).data(), 2048);
    blocks.store(6, block(2352, 99).data(), 2352);  // a CD frame over a data block
    EXPECT_FALSE(blocks.empty());
    EXPECT_EQ(readBack(blocks, 5), std::make_pair(2048u, block(2048, 5)));
    EXPECT_EQ(readBack(blocks, 6), std::make_pair(2352u, block(2352, 99)));
    EXPECT_EQ(readBack(blocks, 2000000), std::make_pair(2048u, block(2048, std::uint8_t(2000000))));
    EXPECT_EQ(readBack(blocks, 1).first, 0u);
    EXPECT_EQ(readBack(blocks, 2000001).first, 0u);
    // A reader with less room gets the start of the block and its whole length.
    const std::vector<std::uint8_t> frame = block(2352, 99);
    EXPECT_EQ(readBack(blocks, 6, 16),
              std::make_pair(2352u, std::vector<std::uint8_t>(frame.begin(), frame.begin() + 16)));

    blocks.erase(5, 7);
    EXPECT_EQ(readBack(blocks, 5).first, 0u);
    EXPECT_EQ(readBack(blocks, 6).first, 0u);
    EXPECT_EQ(readBack(blocks, 0), std::make_pair(2048u, block(2048, 0)));
    EXPECT_EQ(readBack(blocks, 7), std::make_pair(2048u, block(2048, 7)));
    blocks.store(5, block(2048, 55).data(), 2048);
    EXPECT_EQ(readBack(blocks, 5), std::make_pair(2048u, block(2048, 55)));

    blocks.clear();
    EXPECT_TRUE(blocks.empty());
    for (std::int64_t lba : {0, 5, 7, 2000000}) EXPECT_EQ(readBack(blocks, lba).first, 0u) << lba;
}

TEST(WrittenBlocks, ABlockLargerThanTheSlotsOfADiskIsStillKept) {
    WrittenBlocks blocks;
    blocks.store(3, block(512, 1).data(), 512);
    blocks.store(4, block(2048, 2).data(), 2048);
    EXPECT_EQ(readBack(blocks, 3), std::make_pair(512u, block(512, 1)));
    EXPECT_EQ(readBack(blocks, 4), std::make_pair(2048u, block(2048, 2)));
    WrittenBlocks moved(std::move(blocks));
    EXPECT_EQ(readBack(moved, 4), std::make_pair(2048u, block(2048, 2)));
    moved.erase(0, 10);
    EXPECT_EQ(readBack(moved, 3).first, 0u);
    EXPECT_EQ(readBack(moved, 4).first, 0u);
}

}  // namespace

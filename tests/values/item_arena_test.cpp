// ItemArena: blocks from chunks, reused once freed, and chunks given back when their last block goes.
#include "values/item_arena.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <set>
#include <vector>

namespace {

// Enough blocks for three chunks and a part, freed in a mixed order: every block is distinct, aligned, inside a
// chunk and keeps its bytes while live; freed room is used again; and once all are freed the arena keeps only its
// one spare chunk.
TEST(ItemArena, BlocksAcrossChunksAreReusedAndChunksGivenBack) {
    constexpr std::size_t kBytes = 248;
    ItemArena arena(kBytes);
    const std::size_t perChunk = ItemArena::kChunkBytes / kBytes;
    std::vector<unsigned char*> blocks;
    for (std::size_t i = 0; i < perChunk * 3 + perChunk / 2; ++i) {
        auto* b = static_cast<unsigned char*>(arena.allocate());
        ASSERT_NE(b, nullptr);
        ASSERT_EQ(reinterpret_cast<std::uintptr_t>(b) % 8, 0u);
        std::memset(b, static_cast<int>(i & 0xff), kBytes);
        blocks.push_back(b);
    }
    EXPECT_EQ(arena.chunks(), 4u);
    EXPECT_EQ(std::set<unsigned char*>(blocks.begin(), blocks.end()).size(), blocks.size());
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        for (std::size_t k = 0; k < kBytes; k += 61) ASSERT_EQ(blocks[i][k], static_cast<unsigned char>(i & 0xff)) << i;
    }
    // Every other block freed, then as many asked again: no chunk is added and no live block is handed out.
    for (std::size_t i = 0; i < blocks.size(); i += 2) arena.release(blocks[i]);
    for (std::size_t i = 0; i < blocks.size(); i += 2) blocks[i] = static_cast<unsigned char*>(arena.allocate());
    EXPECT_EQ(arena.chunks(), 4u);
    EXPECT_EQ(std::set<unsigned char*>(blocks.begin(), blocks.end()).size(), blocks.size());
    for (std::size_t i = blocks.size(); i-- > 0;) arena.release(blocks[i]);
    EXPECT_EQ(arena.chunks(), 1u);
    // The spare serves the next block; a make-and-drop loop neither maps nor keeps more.
    for (int i = 0; i < 1000; ++i) arena.release(arena.allocate());
    EXPECT_EQ(arena.chunks(), 1u);
}

}  // namespace

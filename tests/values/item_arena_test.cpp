// ItemArena: blocks from chunks, reused once freed, and chunks given back when their last block goes.
#include "values/item_arena.h"

#include <gtest/gtest.h>

#include <sys/mman.h>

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

// The system's calls, with the mapping refused on demand and every advice recorded.
struct FakeChunkCalls {
    static inline bool refuse = false;
    static inline std::vector<std::pair<void*, int>> advice;
    static void* map(void* at, std::size_t bytes, int protection, int flags, int fd, long offset) {
        return refuse ? MAP_FAILED : ::mmap(at, bytes, protection, flags, fd, offset);
    }
    static int advise(void* at, std::size_t bytes, int how) {
        advice.emplace_back(at, how);
        return ::madvise(at, bytes, how);
    }
    static constexpr ChunkCalls kCalls{map, ::munmap, advise};
};

class ArenaMapping : public testing::Test {
protected:
    void SetUp() override {
        FakeChunkCalls::refuse = false;
        FakeChunkCalls::advice.clear();
        setChunkCallsForTesting(&FakeChunkCalls::kCalls);
    }
    void TearDown() override { setChunkCallsForTesting(nullptr); }
};

// Huge pages are asked for every chunk but the first, once, on the whole chunk.
TEST_F(ArenaMapping, ChunksAfterTheFirstAreMarkedForHugePages) {
    constexpr std::size_t kBytes = 4096;
    ItemArena arena(kBytes);
    const std::size_t perChunk = ItemArena::kChunkBytes / kBytes - 1;  // the chunk's head takes a block's room
    std::vector<void*> blocks;
    std::set<std::uintptr_t> chunks;
    for (std::size_t i = 0; i < perChunk * 3; ++i) {
        blocks.push_back(arena.allocate());
        ASSERT_NE(blocks.back(), nullptr);
        chunks.insert(reinterpret_cast<std::uintptr_t>(blocks.back()) & ~(ItemArena::kChunkBytes - 1));
    }
    ASSERT_EQ(chunks.size(), 3u);
    const auto first = reinterpret_cast<std::uintptr_t>(blocks.front()) & ~(ItemArena::kChunkBytes - 1);
    std::set<std::uintptr_t> marked;
    for (const auto& [at, how] : FakeChunkCalls::advice) {
        EXPECT_EQ(how, MADV_HUGEPAGE);
        marked.insert(reinterpret_cast<std::uintptr_t>(at));
    }
    EXPECT_EQ(FakeChunkCalls::advice.size(), 2u);
    EXPECT_EQ(marked.size(), 2u);
    EXPECT_EQ(marked.count(first), 0u);
    for (std::uintptr_t c : marked) EXPECT_EQ(chunks.count(c), 1u);
    for (void* b : blocks) arena.release(b);
}

// While no chunk can be mapped the arena gives no block and items come from the general allocator; each goes back
// where it came from, also when it is freed after mapping works again and items come from chunks once more.
TEST_F(ArenaMapping, ItemsComeFromTheGeneralAllocatorWhileNoChunkCanBeMapped) {
    constexpr std::size_t kBytes = 40;
    ItemArena arena(kBytes);
    FakeChunkCalls::refuse = true;
    EXPECT_EQ(arena.allocate(), nullptr);
    EXPECT_EQ(arena.chunks(), 0u);
    std::vector<unsigned char*> outside;
    for (int i = 0; i < 3; ++i) {
        outside.push_back(static_cast<unsigned char*>(arena.allocateItem(kBytes)));
        ASSERT_NE(outside.back(), nullptr);
        std::memset(outside.back(), 0x11 * (i + 1), kBytes);
    }
    EXPECT_EQ(arena.chunks(), 0u);

    FakeChunkCalls::refuse = false;
    auto* inside = static_cast<unsigned char*>(arena.allocateItem(kBytes));
    ASSERT_NE(inside, nullptr);
    std::memset(inside, 0x77, kBytes);
    EXPECT_EQ(arena.chunks(), ItemArena::itemsInArenas() ? 1u : 0u);
    arena.releaseItem(outside[1], kBytes);
    for (int i : {0, 2})
        for (std::size_t k = 0; k < kBytes; ++k) ASSERT_EQ(outside[i][k], 0x11 * (i + 1)) << i;
    for (std::size_t k = 0; k < kBytes; ++k) ASSERT_EQ(inside[k], 0x77);
    arena.releaseItem(outside[0], kBytes);
    arena.releaseItem(inside, kBytes);
    arena.releaseItem(outside[2], kBytes);
    // Items of another size never come from the arena.
    void* other = arena.allocateItem(kBytes + 8);
    ASSERT_NE(other, nullptr);
    arena.releaseItem(other, kBytes + 8);
    EXPECT_EQ(arena.chunks(), ItemArena::itemsInArenas() ? 1u : 0u);
}

}  // namespace

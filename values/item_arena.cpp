// ItemArena: blocks from 2 MiB chunks, each chunk with its own free list and count of live blocks.
#include "values/item_arena.h"

#include <sys/mman.h>

#include <cstdint>
#include <new>

// The head of every chunk; blocks follow it. A chunk is aligned to its size, so a block finds its chunk by masking
// its address.
struct ItemArena::Chunk {
    void* free = nullptr;    // freed blocks, linked through their first bytes
    char* bump = nullptr;    // the next block never handed out
    char* end = nullptr;     // no whole block fits from here
    std::size_t live = 0;
    Chunk* prev = nullptr;   // in the list of open chunks
    Chunk* next = nullptr;
    bool open = false;

    bool hasRoom() const { return free != nullptr || bump != end; }
    // The first block, on the cache line after the head.
    char* firstBlock() { return reinterpret_cast<char*>(this) + (sizeof(Chunk) + 63) / 64 * 64; }
};

namespace {

std::size_t roundUp(std::size_t n, std::size_t to) { return (n + to - 1) / to * to; }

#ifdef __SANITIZE_ADDRESS__
constexpr bool kItemsInArenas = false;
#else
constexpr bool kItemsInArenas = true;
#endif

void* systemMap(void* at, std::size_t bytes, int protection, int flags, int fd, long offset) {
    return ::mmap(at, bytes, protection, flags, fd, offset);
}
int systemUnmap(void* at, std::size_t bytes) { return ::munmap(at, bytes); }
int systemAdvise(void* at, std::size_t bytes, int advice) { return ::madvise(at, bytes, advice); }

constexpr ChunkCalls kSystemCalls{systemMap, systemUnmap, systemAdvise};
const ChunkCalls* calls = &kSystemCalls;

void unmapRegion(void* at, std::size_t bytes) { (void)calls->unmap(at, bytes); }

void* mapAnywhere(std::size_t bytes) {
    void* p = calls->map(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return p == MAP_FAILED ? nullptr : p;
}

// A region of `bytes` aligned to its size, or null. A mapping of that size is often aligned already; otherwise twice
// the size is mapped and the unaligned ends are given back.
void* mapAligned(std::size_t bytes) {
    void* p = mapAnywhere(bytes);
    if (!p) return nullptr;
    if ((reinterpret_cast<std::uintptr_t>(p) & (bytes - 1)) == 0) return p;
    unmapRegion(p, bytes);
    p = mapAnywhere(bytes * 2);
    if (!p) return nullptr;
    const auto start = reinterpret_cast<std::uintptr_t>(p);
    const std::uintptr_t aligned = (start + bytes - 1) & ~(bytes - 1);
    if (aligned > start) unmapRegion(p, aligned - start);
    const std::uintptr_t after = aligned + bytes;
    if (start + bytes * 2 > after) unmapRegion(reinterpret_cast<void*>(after), start + bytes * 2 - after);
    return reinterpret_cast<void*>(aligned);
}

}  // namespace

void setChunkCallsForTesting(const ChunkCalls* replacement) { calls = replacement ? replacement : &kSystemCalls; }

bool ItemArena::itemsInArenas() { return kItemsInArenas; }

ItemArena::ItemArena(std::size_t blockBytes)
    : itemBytes_(blockBytes), blockBytes_(roundUp(blockBytes < 8 ? 8 : blockBytes, 8)) {}

ItemArena::~ItemArena() {
    // Full chunks are not listed anywhere; the arenas of items never end, and an arena that does frees its blocks
    // first.
    for (Chunk* c = open_; c;) {
        Chunk* next = c->next;
        unmapRegion(c, kChunkBytes);
        c = next;
    }
    if (spare_) unmapRegion(spare_, kChunkBytes);
}

ItemArena::Chunk* ItemArena::makeChunk() {
    if (Chunk* c = spare_) {
        spare_ = nullptr;
        return c;
    }
    void* region = mapAligned(kChunkBytes);
    if (!region) return nullptr;
    if (madeCount_++ > 0) (void)calls->advise(region, kChunkBytes, MADV_HUGEPAGE);  // a refusal leaves ordinary pages
    auto* c = new (region) Chunk();
    c->bump = c->firstBlock();
    const auto room = static_cast<std::size_t>(static_cast<char*>(region) + kChunkBytes - c->bump);
    c->end = c->bump + room / blockBytes_ * blockBytes_;
    ++chunkCount_;
    return c;
}

void ItemArena::pushOpen(Chunk* c) {
    c->prev = nullptr;
    c->next = open_;
    if (open_) open_->prev = c;
    open_ = c;
    c->open = true;
}

void ItemArena::unlinkOpen(Chunk* c) {
    if (c->prev)
        c->prev->next = c->next;
    else
        open_ = c->next;
    if (c->next) c->next->prev = c->prev;
    c->prev = c->next = nullptr;
    c->open = false;
}

void* ItemArena::allocate() {
    Chunk* c = open_;
    if (!c) {
        c = makeChunk();
        if (!c) return nullptr;
        pushOpen(c);
    }
    void* block;
    if (c->free) {
        block = c->free;
        c->free = *static_cast<void**>(block);
    } else {
        block = c->bump;
        c->bump += blockBytes_;
    }
    ++c->live;
    if (!c->hasRoom()) unlinkOpen(c);
    return block;
}

void ItemArena::release(void* block) noexcept {
    if (!block) return;
    auto* c = reinterpret_cast<Chunk*>(reinterpret_cast<std::uintptr_t>(block) & ~(kChunkBytes - 1));
    *static_cast<void**>(block) = c->free;
    c->free = block;
    if (--c->live == 0) {
        if (c->open) unlinkOpen(c);
        // An empty chunk starts over as new; the kept spare is the one most recently emptied.
        c->free = nullptr;
        c->bump = c->firstBlock();
        if (spare_) {
            unmapRegion(spare_, kChunkBytes);
            --chunkCount_;
        }
        spare_ = c;
        return;
    }
    if (!c->open) pushOpen(c);
}

void* ItemArena::allocateItem(std::size_t n) {
    if (void* p = tryAllocateItem(n)) return p;
    throw std::bad_alloc();
}

void* ItemArena::tryAllocateItem(std::size_t n) noexcept {
    if (!kItemsInArenas || n != itemBytes_) return ::operator new(n, std::nothrow);
    if (void* p = allocate()) return p;
    // No chunk can be mapped: the item comes from the general allocator, as it would without the arena, and is
    // remembered so that its release goes back there.
    void* p = ::operator new(n, std::nothrow);
    if (!p) return nullptr;
    try {
        outside_.insert(p);
    } catch (const std::bad_alloc&) {
        ::operator delete(p);
        return nullptr;
    }
    return p;
}

void ItemArena::releaseItem(void* p, std::size_t n) noexcept {
    if (!kItemsInArenas || n != itemBytes_ || (!outside_.empty() && outside_.erase(p) != 0))
        ::operator delete(p);
    else
        release(p);
}

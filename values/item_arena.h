// ItemArena, the allocator of list elements and hash items: fixed-size blocks carved from large aligned chunks.
//
// Containers of many thousands of items spend much of their time on memory the items first touch: a page fault per
// 4 KiB page and a translation miss per page visited. An arena hands out blocks of one size from 2 MiB chunks; from
// its second chunk on, the chunks are marked for the kernel's huge pages, so a large list or hash lies in a few
// 2 MiB pages. Small containers stay in the first chunk, in ordinary pages touched one at a time. Each chunk counts
// its live blocks and is given back to the system when its last block is freed (one empty chunk is kept, so a loop
// that makes and drops one item does not map and unmap a chunk each time).
#pragma once

#include <cstddef>
#include <new>
#include <unordered_set>

#include "values/vardata.h"

// The system calls the arenas map, give back and mark their chunks with (mmap, munmap and madvise, with their
// arguments and results). A test puts its own in to make mapping fail or to see how chunks are marked.
struct ChunkCalls {
    void* (*map)(void* at, std::size_t bytes, int protection, int flags, int fd, long offset);
    int (*unmap)(void* at, std::size_t bytes);
    int (*advise)(void* at, std::size_t bytes, int advice);
};
// Makes the arenas use these calls (null: the system's own again).
void setChunkCallsForTesting(const ChunkCalls* calls);

class ItemArena {
public:
    // False where every item comes from the general allocator (under AddressSanitizer).
    static bool itemsInArenas();

    static constexpr std::size_t kChunkBytes = std::size_t{2} << 20;

    explicit ItemArena(std::size_t blockBytes);  // blocks of that size, rounded up to 8
    ~ItemArena();  // gives back the spare and every chunk with room (a chunk full of live blocks stays mapped)
    ItemArena(const ItemArena&) = delete;
    ItemArena& operator=(const ItemArena&) = delete;

    void* allocate();                    // a block, 8-byte aligned; null when no chunk can be had
    void release(void* block) noexcept;  // a block this arena gave out

    std::size_t chunks() const { return chunkCount_; }  // chunks held, the kept empty one included

    // The class allocation functions of the item type the arena is for: objects of the size given to the constructor
    // come from the arena; others, every object under AddressSanitizer (so that a use after free or a leak of an
    // item is still caught) and items made while no chunk can be mapped come from the general allocator. When no
    // memory can be had at all, allocateItem throws std::bad_alloc and tryAllocateItem gives null.
    void* allocateItem(std::size_t n);
    void* tryAllocateItem(std::size_t n) noexcept;
    void releaseItem(void* p, std::size_t n) noexcept;

private:
    struct Chunk;
    std::size_t itemBytes_;   // as asked
    std::size_t blockBytes_;
    Chunk* open_ = nullptr;    // chunks with room, most recently opened first
    Chunk* spare_ = nullptr;   // the one empty chunk kept
    std::size_t chunkCount_ = 0;
    std::size_t madeCount_ = 0;  // chunks made so far (the first is not given huge pages)
    std::unordered_set<void*> outside_;  // items from the general allocator while no chunk could be mapped

    Chunk* makeChunk();
    void unlinkOpen(Chunk* c);
    void pushOpen(Chunk* c);
};

// The arena of the items of type T, made at first use and never ended, so items freed at exit still find it.
template <class T>
ItemArena& itemArena() {
    static auto* arena = new ItemArena(sizeof(T));
    return *arena;
}

// The base of list elements and hash items: a DataVar whose objects of the item type T come from T's arena.
template <class T>
class ArenaItem : public DataVar {
public:
    explicit ArenaItem(const DataVar& v) : DataVar(v) {}
    ArenaItem(const ArenaItem& o) = default;
    ArenaItem& operator=(const ArenaItem& o) = default;
    using DataVar::operator=;

    static void* operator new(std::size_t n) { return itemArena<T>().allocateItem(n); }
    static void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
        return itemArena<T>().tryAllocateItem(n);
    }
    static void operator delete(void* p, std::size_t n) noexcept { itemArena<T>().releaseItem(p, n); }
    static void operator delete(void* p, const std::nothrow_t&) noexcept {
        itemArena<T>().releaseItem(p, sizeof(T));
    }
};

// Frees every item of a chain linked through `next`, from `first` on: the walk of a list's and a hash's clear().
template <class Item>
void deleteItemChain(Item* first) {
    while (first != nullptr) {
        Item* next = first->next;
        delete first;
        first = next;
    }
}

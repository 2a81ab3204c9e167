// HashVar, the hash value: items keyed by text in insertion order; HashValue, the owning holder of one item's value
// (a scalar or a list).
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "values/varlist.h"

// The owning holder of a hash item's value: a DataVar, a ListVar, or nothing. The value object lives inside the
// holder, so an item and its value are one allocation and sit side by side in memory. Replacing the value ends the
// old object (pointers made to it learn so) and makes the new one in the same room.
class HashValue {
public:
    VarObj* obj = nullptr;  // the held object (inside this holder), or null

    HashValue() = default;
    HashValue(const ListVar& l);
    HashValue(const HashValue& o);
    HashValue(const VarObj& v);
    ~HashValue();

    HashValue& operator=(const DataVar& v);
    HashValue& operator=(const ListVar& l);
    HashValue& operator=(const HashValue& o);
    HashValue& operator=(const VarObj& v);  // a hash object leaves the item unchanged
    void create(const DataVar& v);          // for a holder without value
    void clear();

    DataVar* scalar() const;  // the held scalar, or null
    ListVar* list() const;    // the held list, or null

private:
    friend class HashVar;
    static constexpr std::size_t kRoom = std::max(sizeof(DataVar), sizeof(ListVar));
    alignas(DataVar) alignas(ListVar) unsigned char room_[kRoom];

    bool holdCopyOf(const VarObj& v);  // false (nothing changed) for an object that is neither scalar nor list
    void hold(DataVar&& v);            // the old object ends, v is moved in
    void hold(ListVar&& l);
};

// One item: the key (a copy of the key value), its value and the next item in insertion order.
// Copying or assigning an item copies its key and value, never its place in the chain.
class HashItem : public ArenaItem<HashItem> {
public:
    HashValue value;
    HashItem* next = nullptr;
    explicit HashItem(const DataVar& key) : ArenaItem(key) {}
    HashItem(const HashItem& o) : ArenaItem(o), value(o.value) {}
    HashItem& operator=(const HashItem& o) {
        if (this == &o) return *this;
        DataVar::operator=(o);
        value = o.value;
        return *this;
    }
};

class HashVar : public VarObj {
public:
    int count = 0;
    HashItem* head = nullptr;
    HashItem* tail = nullptr;

    HashVar();
    HashVar(const HashVar& o);
    HashVar(HashVar&& o) noexcept;  // takes o's items; o is left empty
    ~HashVar() override;
    HashVar& operator=(const HashVar& o);

    void vfunction() override {}
    void clear() override;

    void Init();                                  // type 'H', empty, nothing freed (fresh hashes only)
    HashItem* Exists(const DataVar& key) const;   // the item whose key text equals key's, or null
    HashItem* NewItem(const DataVar& key);        // appends an item with the integer value 0
    HashItem* FindIt(const DataVar& key);         // Exists, else NewItem
    void destroy(const DataVar& key);             // removes the item with that key, if any
    int copy(const HashVar& o);                   // this becomes a deep copy of o; returns the count

private:
    // Beside the chain, an index from key text to the first item of the chain with that text, kept once the hash
    // has a few items. It is trusted only while it describes the chain as it was left (count, head and tail), and
    // is rebuilt from the chain otherwise, so the chain stays the one truth.
    //
    // The index is an open-addressed table probed linearly: slot s is empty when tags_[s] is 0, and otherwise holds
    // items_[s], whose key text hashes to tags_[s] (see hashKeyTag). It holds no copy of a key: a probe compares
    // tags first and then the item's own key text.
    mutable std::vector<std::uint32_t> tags_;
    mutable std::vector<HashItem*> items_;
    mutable unsigned used_ = 0;      // filled slots
    mutable int indexedCount_ = -1;  // the count the index describes; -1: no index
    mutable HashItem* indexedHead_ = nullptr;
    mutable HashItem* indexedTail_ = nullptr;

    struct Probe {
        unsigned slot;  // the key's slot, or the empty slot where it would go
        bool found;
        bool stale;  // the probe met an item whose key no longer hashes to its slot's tag
    };

    bool indexHolds() const { return indexedCount_ == count && indexedHead_ == head && indexedTail_ == tail; }
    const HashItem* walk(const char* key) const;  // the chain's first item with that key text, or null
    Probe probe(const char* key, std::uint32_t tag) const;
    Probe probeFresh(const char* key, std::uint32_t tag) const;  // the index rebuilt first where it is stale
    void fill(unsigned slot, std::uint32_t tag, HashItem* item) const;
    void erase(unsigned slot) const;
    void resizeIndex(unsigned slots) const;
    void rebuildIndex() const;
    void noteIndexed() const;
    void dropIndex() const;
    HashItem* append(const DataVar& key);  // links a new item with the integer value 0 at the tail
    void adopt(HashVar& o);                // takes o's chain and index; o is left empty
};

// The index's hash of a key text (up to its first NUL): never 0, the same for equal texts.
std::uint32_t hashKeyTag(const char* key);

// The union: a copy of a, then each item of b stored by key (b wins on a common key, which keeps a's place).
HashVar operator+(const HashVar& a, const HashVar& b);

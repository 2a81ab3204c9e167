// HashVar, the hash value: items keyed by text in insertion order; HashValue, the owning holder of one item's value
// (a scalar or a list).
#pragma once

#include <string>
#include <unordered_map>

#include "values/varlist.h"

// The owning holder of a hash item's value: a DataVar, a ListVar, or nothing.
class HashValue {
public:
    VarObj* obj = nullptr;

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
};

// One item: the key (a copy of the key value), its value and the next item in insertion order.
// Copying or assigning an item copies its key and value, never its place in the chain.
class HashItem : public DataVar {
public:
    HashValue value;
    HashItem* next = nullptr;
    explicit HashItem(const DataVar& key) : DataVar(key) {}
    HashItem(const HashItem& o) : DataVar(o), value(o.value) {}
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
    mutable std::unordered_map<std::string, HashItem*> index_;
    mutable int indexedCount_ = -1;  // the count the index describes; -1: no index
    mutable HashItem* indexedHead_ = nullptr;
    mutable HashItem* indexedTail_ = nullptr;

    bool indexHolds() const { return indexedCount_ == count && indexedHead_ == head && indexedTail_ == tail; }
    void rebuildIndex() const;
    void noteIndexed() const;
    void dropIndex() const;
    void adopt(HashVar& o);  // takes o's chain and index; o is left empty
};

// The union: a copy of a, then each item of b stored by key (b wins on a common key, which keeps a's place).
HashVar operator+(const HashVar& a, const HashVar& b);

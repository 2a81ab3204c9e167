// ListVar, the list value: scalar elements in a singly linked chain, indexed from a base (0 for every list built).
//
// Element values are copies; an element keeps its place in memory while it exists, so pointers to it stay valid.
#pragma once

#include <vector>

#include "values/item_arena.h"
#include "values/vardata.h"

// One element of a list: its value and the next element.
// Copying or assigning an item copies its value only, never its place in a chain.
class ListItem : public ArenaItem<ListItem> {
public:
    ListItem* next = nullptr;
    explicit ListItem(const DataVar& v) : ArenaItem(v) {}
    ListItem(const ListItem& o) : ArenaItem(o) {}
    ListItem& operator=(const ListItem& o) {
        DataVar::operator=(o);
        return *this;
    }
    using DataVar::operator=;
};

// A new item holding a copy of the value; " Memory alloc error." when none can be made.
ListItem* NewItem(const DataVar& v);

// A detached chain of copies (the result of Dup).
struct ItemChain {
    ListItem* head = nullptr;
    ListItem* tail = nullptr;
    int count = 0;
};

// Lists are capped at this many elements: an index that would grow a list past it raises "Bad index value", and
// adding elements past it (push, unshift, insert, concatenation) raises "Memory Allocation Error.", so that a
// script that keeps doubling a list ends with a report instead of taking all the machine's memory.
inline constexpr unsigned kMaxListElements = 16u * 1024u * 1024u;

class ListVar : public VarObj {
public:
    ListItem* head = nullptr;
    ListItem* tail = nullptr;
    ListItem* cursor = nullptr;
    int count = 0;
    unsigned base = 0;

    ListVar();
    ListVar(const ListVar& o);
    ListVar(ListVar&& o) noexcept;  // takes o's elements; o is left empty
    ~ListVar() override;
    ListVar& operator=(const ListVar& o);  // a copy of the elements and the other's base

    void vfunction() override {}
    void clear() override;  // frees every element

    void ListVarInit();            // all fields 0, nothing freed (fresh lists only)
    void Init(const DataVar& v);   // the one-element list of a copy of v (nil included)
    void Init(const ListVar& o);   // a copy of o's elements (base not copied)
    void Init(DataType t);         // 'i': [0]; 's': [""]; other letters: no change

    int push(const DataVar& v);    // appends a copy; a nil value is not added; returns the count
    int push(const ListVar& o);
    ListVar& operator+=(const DataVar& v);
    int unshift(const DataVar& v);
    int unshift(const ListVar& o);
    DataVar shift();               // the first element (an empty string value when empty)
    DataVar pop();                 // the last element (an empty string value when empty)
    int insert(const DataVar& v);  // in ascending strcmp order, after equal texts

    // The element at index i, extending the list with empty strings as needed.
    DataVar& operator()(unsigned i);
    // The element at index i without extending; outside the list: "Bad index value".
    ListItem* addrs(unsigned i) const;

    bool operator==(const ListVar& o) const;  // same count and the same C texts in order
    bool operator!=(const ListVar& o) const { return !(*this == o); }

private:
    void appendItem(ListItem* it);
    void roomFor(unsigned long long more) const;  // "Memory Allocation Error." past kMaxListElements

    // Random access to the chain's elements: nodes_[k] is element base + k. It is trusted only while it matches the
    // chain's count, head and tail, and is rebuilt from the chain otherwise, so the chain stays the one truth.
    mutable std::vector<ListItem*> nodes_;
    bool nodesHold() const {
        return nodes_.size() == static_cast<std::size_t>(count) &&
               (count == 0 || (nodes_.front() == head && nodes_.back() == tail));
    }
    ListItem* node(unsigned k) const;  // element base + k of the chain, which must have it
};

ItemChain Dup(const ListVar& l);  // "Zero contents error." for an empty list

int push(ListVar& l, DataVar v);
int unshift(ListVar& l, DataVar v);

DataVar join(const char* sep, const ListVar& l);
ListVar split(const char* sep, const DataVar& text, int max);
ListVar concat(const ListVar& a, const ListVar& b);
ListVar operator+(const ListVar& a, const ListVar& b);

// HashVar: items in insertion order found by key text; HashValue: the owning holder of an item's value.
#include "values/varhash.h"

#include <cstring>
#include <memory>
#include <new>
#include <string_view>
#include <utility>

#include "values/memory_failure.h"
#include "values/vartype.h"

namespace {

const char* keyText(const DataVar& key) { return key.getstr(); }

const char* itemKey(const HashItem* it) { return it->text ? it->text : ""; }

}  // namespace

// ------------------------------------------------------------------ HashValue

HashValue::HashValue(const ListVar& l) { hold(ListVar(l)); }

HashValue::HashValue(const HashValue& o) {
    if (o.obj) holdCopyOf(*o.obj);
}

HashValue::HashValue(const VarObj& v) { holdCopyOf(v); }

HashValue::~HashValue() { clear(); }

void HashValue::clear() {
    if (!obj) return;
    std::destroy_at(std::exchange(obj, nullptr));
}

// The new object is made in full before the old one ends, so a failed copy leaves the value as it was.
void HashValue::hold(DataVar&& v) {
    clear();
    obj = ::new (static_cast<void*>(room_)) DataVar(std::move(v));
}

void HashValue::hold(ListVar&& l) {
    clear();
    obj = ::new (static_cast<void*>(room_)) ListVar(std::move(l));
}

bool HashValue::holdCopyOf(const VarObj& v) {
    if (const auto* d = dynamic_cast<const DataVar*>(&v)) {
        hold(DataVar(*d));
    } else if (const auto* l = dynamic_cast<const ListVar*>(&v)) {
        hold(ListVar(*l));
    } else if (dynamic_cast<const NullVar*>(&v)) {
        hold(DataVar());  // the nil object is held as a nil scalar
    } else {
        return false;
    }
    return true;
}

HashValue& HashValue::operator=(const DataVar& v) {
    hold(DataVar(v));
    return *this;
}

HashValue& HashValue::operator=(const ListVar& l) {
    hold(ListVar(l));
    return *this;
}

HashValue& HashValue::operator=(const HashValue& o) {
    if (this == &o) return *this;
    if (!o.obj || !holdCopyOf(*o.obj)) clear();
    return *this;
}

HashValue& HashValue::operator=(const VarObj& v) {
    if (&v != obj) holdCopyOf(v);  // a hash is never held: the item keeps its value
    return *this;
}

void HashValue::create(const DataVar& v) { hold(DataVar(v)); }

DataVar* HashValue::scalar() const { return dynamic_cast<DataVar*>(obj); }

ListVar* HashValue::list() const { return dynamic_cast<ListVar*>(obj); }

// ------------------------------------------------------------------ the index

std::uint32_t hashKeyTag(const char* key) {
    const std::size_t h = std::hash<std::string_view>{}(std::string_view(key));
    return static_cast<std::uint32_t>(h ^ (h >> 32)) | 0x80000000u;
}

namespace {

// Below this many items a look-up walks the chain; an index would cost more than it saves.
constexpr int kIndexFrom = 8;

// The index is kept at most three quarters full, so a probe over the dense tags stays short.
bool overFull(unsigned used, std::size_t slots) { return std::size_t{used} * 4 > slots * 3; }

}  // namespace

void HashVar::dropIndex() const {
    tags_.clear();
    items_.clear();
    used_ = 0;
    indexedCount_ = -1;
}

void HashVar::noteIndexed() const {
    indexedCount_ = count;
    indexedHead_ = head;
    indexedTail_ = tail;
}

HashVar::Probe HashVar::probe(const char* key, std::uint32_t tag) const {
    const unsigned mask = static_cast<unsigned>(tags_.size()) - 1;
    for (unsigned s = tag & mask;; s = (s + 1) & mask) {
        const std::uint32_t t = tags_[s];
        if (t == 0) return {s, false, false};
        if (t != tag) continue;
        const char* held = itemKey(items_[s]);
        if (std::strcmp(held, key) == 0) return {s, true, false};
        if (hashKeyTag(held) != t) return {s, false, true};  // that item's key was changed in place
    }
}

void HashVar::fill(unsigned slot, std::uint32_t tag, HashItem* item) const {
    tags_[slot] = tag;
    items_[slot] = item;
    ++used_;
}

// Removal without markers: each later entry of the run that may live in the freed slot moves back into it.
void HashVar::erase(unsigned slot) const {
    const unsigned mask = static_cast<unsigned>(tags_.size()) - 1;
    tags_[slot] = 0;
    --used_;
    for (unsigned j = (slot + 1) & mask; tags_[j] != 0; j = (j + 1) & mask) {
        const unsigned home = tags_[j] & mask;
        if (((j - home) & mask) < ((j - slot) & mask)) continue;  // its home lies after the freed slot
        tags_[slot] = tags_[j];
        items_[slot] = items_[j];
        tags_[j] = 0;
        slot = j;
    }
}

void HashVar::resizeIndex(unsigned slots) const {
    std::vector<std::uint32_t> oldTags(slots, 0);
    std::vector<HashItem*> oldItems(slots, nullptr);
    oldTags.swap(tags_);
    oldItems.swap(items_);
    const unsigned mask = slots - 1;
    for (std::size_t k = 0; k < oldTags.size(); ++k) {
        if (oldTags[k] == 0) continue;
        unsigned s = oldTags[k] & mask;
        while (tags_[s] != 0) s = (s + 1) & mask;
        tags_[s] = oldTags[k];
        items_[s] = oldItems[k];
    }
}

void HashVar::rebuildIndex() const {
    unsigned slots = 16;
    while (overFull(static_cast<unsigned>(count), slots)) slots *= 2;
    tags_.assign(slots, 0);
    items_.assign(slots, nullptr);
    used_ = 0;
    for (HashItem* it = head; it; it = it->next) {
        const char* key = itemKey(it);
        const std::uint32_t tag = hashKeyTag(key);
        const Probe p = probe(key, tag);
        if (!p.found) fill(p.slot, tag, it);  // an earlier item of the same key stays the one found
    }
    noteIndexed();
}

HashVar::Probe HashVar::probeFresh(const char* key, std::uint32_t tag) const {
    if (!indexHolds()) rebuildIndex();
    Probe p = probe(key, tag);
    if (p.stale) {
        rebuildIndex();
        p = probe(key, tag);
    }
    return p;
}

// ------------------------------------------------------------------ HashVar

HashVar::HashVar() : VarObj(DT_HASH) {}

HashVar::HashVar(const HashVar& o) : VarObj(DT_HASH) { copy(o); }

HashVar::HashVar(HashVar&& o) noexcept : VarObj(DT_HASH) { adopt(o); }

HashVar::~HashVar() { clear(); }

HashVar& HashVar::operator=(const HashVar& o) {
    copy(o);
    return *this;
}

void HashVar::Init() {
    type = DT_HASH;
    count = 0;
    head = tail = nullptr;
    dropIndex();
}

void HashVar::adopt(HashVar& o) {
    count = o.count;
    head = o.head;
    tail = o.tail;
    tags_.swap(o.tags_);
    items_.swap(o.items_);
    used_ = o.used_;
    indexedCount_ = o.indexedCount_;
    indexedHead_ = o.indexedHead_;
    indexedTail_ = o.indexedTail_;
    o.Init();
}

void HashVar::clear() {
    deleteItemChain(head);
    Init();
}

const HashItem* HashVar::walk(const char* key) const {
    for (const HashItem* it = head; it; it = it->next)
        if (std::strcmp(itemKey(it), key) == 0) return it;
    return nullptr;
}

HashItem* HashVar::Exists(const DataVar& key) const {
    const char* k = keyText(key);
    if (count < kIndexFrom) return const_cast<HashItem*>(walk(k));
    const Probe p = probeFresh(k, hashKeyTag(k));
    return p.found ? items_[p.slot] : nullptr;
}

HashItem* HashVar::append(const DataVar& key) {
    auto* it = new (std::nothrow) HashItem(key);
    if (!it) throw VarTypeException(kMemoryAllocError);
    it->value.hold(DataVar(0));
    if (tail)
        tail->next = it;
    else
        head = it;
    tail = it;
    ++count;
    return it;
}

HashItem* HashVar::NewItem(const DataVar& key) {
    const char* k = keyText(key);
    if (!indexHolds()) {
        HashItem* it = append(key);
        if (count >= kIndexFrom && indexedCount_ < 0) rebuildIndex();
        return it;
    }
    const std::uint32_t tag = hashKeyTag(k);
    const Probe p = probeFresh(k, tag);
    HashItem* it = append(key);
    if (!p.found) fill(p.slot, tag, it);  // an earlier item of the same key stays the one found
    if (overFull(used_, tags_.size())) resizeIndex(static_cast<unsigned>(tags_.size()) * 2);
    noteIndexed();
    return it;
}

HashItem* HashVar::FindIt(const DataVar& key) {
    const char* k = keyText(key);
    if (count < kIndexFrom) {
        if (const HashItem* it = walk(k)) return const_cast<HashItem*>(it);
        return NewItem(key);
    }
    const std::uint32_t tag = hashKeyTag(k);
    const Probe p = probeFresh(k, tag);
    if (p.found) return items_[p.slot];
    HashItem* it = append(key);
    fill(p.slot, tag, it);
    if (overFull(used_, tags_.size())) resizeIndex(static_cast<unsigned>(tags_.size()) * 2);
    noteIndexed();
    return it;
}

void HashVar::destroy(const DataVar& key) {
    const char* k = keyText(key);
    HashItem* prev = nullptr;
    for (HashItem* it = head; it; prev = it, it = it->next) {
        if (std::strcmp(itemKey(it), k) != 0) continue;
        if (indexHolds()) {
            // A later item of the same key, if any, is now the one found. An index that does not name this item
            // for its key no longer describes the chain, and is dropped rather than left pointing at a freed item.
            const Probe p = probe(k, hashKeyTag(k));
            if (!p.found || items_[p.slot] != it) {
                dropIndex();
            } else {
                HashItem* same = it->next;
                while (same && std::strcmp(itemKey(same), k) != 0) same = same->next;
                if (same)
                    items_[p.slot] = same;
                else
                    erase(p.slot);
            }
        }
        if (prev)
            prev->next = it->next;
        else
            head = it->next;
        if (tail == it) tail = prev;
        delete it;
        --count;
        if (indexedCount_ >= 0) noteIndexed();
        return;
    }
}

int HashVar::copy(const HashVar& o) {
    if (this == &o) return count;  // copying a hash onto itself leaves it intact
    HashVar fresh;
    for (HashItem* it = o.head; it; it = it->next) {
        HashItem* item = fresh.NewItem(*it);
        item->value = it->value;
    }
    clear();
    adopt(fresh);
    return count;
}

HashVar operator+(const HashVar& a, const HashVar& b) {
    HashVar out(a);
    for (HashItem* it = b.head; it; it = it->next) out.FindIt(*it)->value = it->value;
    return out;
}

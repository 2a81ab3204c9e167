// HashVar: items in insertion order found by key text; HashValue: the owning holder of an item's value.
#include "values/varhash.h"

#include <cstring>
#include <new>

#include "values/vartype.h"

namespace {

const char* keyText(const DataVar& key) { return key.getstr(); }

// A deep copy of a scalar or list object; null for any other object.
VarObj* copyOf(const VarObj* v) {
    if (!v) return nullptr;
    if (const auto* d = dynamic_cast<const DataVar*>(v)) return new DataVar(*d);
    if (const auto* l = dynamic_cast<const ListVar*>(v)) {
        auto* copy = new ListVar(*l);
        if (copy->type == 0 || copy->type == DT_NIL) copy->type = DT_LIST;
        if (copy->type != DT_LIST) {
            delete copy;
            throw VarTypeException("Cannot change types here.");
        }
        return copy;
    }
    if (dynamic_cast<const NullVar*>(v)) return new DataVar();  // the nil object is held as a nil scalar
    return nullptr;
}

}  // namespace

// ------------------------------------------------------------------ HashValue

HashValue::HashValue(const ListVar& l) : obj(copyOf(&l)) {}

HashValue::HashValue(const HashValue& o) : obj(copyOf(o.obj)) {}

HashValue::HashValue(const VarObj& v) : obj(copyOf(&v)) {}

HashValue::~HashValue() { clear(); }

void HashValue::clear() {
    delete obj;
    obj = nullptr;
}

HashValue& HashValue::operator=(const DataVar& v) {
    VarObj* copy = copyOf(&v);
    clear();
    obj = copy;
    return *this;
}

HashValue& HashValue::operator=(const ListVar& l) {
    VarObj* copy = copyOf(&l);
    clear();
    obj = copy;
    return *this;
}

HashValue& HashValue::operator=(const HashValue& o) {
    if (this == &o) return *this;
    VarObj* copy = copyOf(o.obj);
    clear();
    obj = copy;
    return *this;
}

HashValue& HashValue::operator=(const VarObj& v) {
    if (&v == obj) return *this;
    VarObj* copy = copyOf(&v);
    if (!copy) return *this;  // a hash is never held: the item keeps its value
    clear();
    obj = copy;
    return *this;
}

void HashValue::create(const DataVar& v) {
    clear();
    obj = copyOf(&v);
}

DataVar* HashValue::scalar() const { return dynamic_cast<DataVar*>(obj); }

ListVar* HashValue::list() const { return dynamic_cast<ListVar*>(obj); }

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
    index_.swap(o.index_);
    indexedCount_ = o.indexedCount_;
    indexedHead_ = o.indexedHead_;
    indexedTail_ = o.indexedTail_;
    o.Init();
}

namespace {

// Below this many items a look-up walks the chain; an index would cost more than it saves.
constexpr int kIndexFrom = 8;

}  // namespace

void HashVar::dropIndex() const {
    index_.clear();
    indexedCount_ = -1;
}

void HashVar::noteIndexed() const {
    indexedCount_ = count;
    indexedHead_ = head;
    indexedTail_ = tail;
}

void HashVar::rebuildIndex() const {
    index_.clear();
    index_.reserve(static_cast<std::size_t>(count));
    for (HashItem* it = head; it; it = it->next) index_.try_emplace(it->text ? it->text : "", it);
    noteIndexed();
}

void HashVar::clear() {
    HashItem* it = head;
    while (it) {
        HashItem* next = it->next;
        delete it;
        it = next;
    }
    Init();
}

HashItem* HashVar::Exists(const DataVar& key) const {
    const char* k = keyText(key);
    if (count < kIndexFrom) {
        for (HashItem* it = head; it; it = it->next)
            if (std::strcmp(it->text ? it->text : "", k) == 0) return it;
        return nullptr;
    }
    if (!indexHolds()) rebuildIndex();
    thread_local std::string probe;
    probe.assign(k);
    auto found = index_.find(probe);
    if (found == index_.end()) return nullptr;
    if (std::strcmp(found->second->text ? found->second->text : "", k) != 0) {
        // An item's key was changed in place: the chain decides.
        rebuildIndex();
        found = index_.find(probe);
        if (found == index_.end()) return nullptr;
    }
    return found->second;
}

HashItem* HashVar::NewItem(const DataVar& key) {
    keyText(key);
    auto* it = new (std::nothrow) HashItem(key);
    if (!it) throw VarTypeException(" Memory alloc error.");
    it->value = DataVar(0);
    const bool indexed = indexHolds();
    if (tail)
        tail->next = it;
    else
        head = it;
    tail = it;
    ++count;
    if (indexed) {
        index_.try_emplace(it->text ? it->text : "", it);  // an earlier item of the same key stays the one found
        noteIndexed();
    } else if (count >= kIndexFrom && indexedCount_ < 0) {
        rebuildIndex();
    }
    return it;
}

HashItem* HashVar::FindIt(const DataVar& key) {
    HashItem* it = Exists(key);
    return it ? it : NewItem(key);
}

void HashVar::destroy(const DataVar& key) {
    const char* k = keyText(key);
    HashItem* prev = nullptr;
    for (HashItem* it = head; it; prev = it, it = it->next) {
        if (std::strcmp(it->text ? it->text : "", k) != 0) continue;
        const bool indexed = indexHolds();
        if (prev)
            prev->next = it->next;
        else
            head = it->next;
        if (tail == it) tail = prev;
        HashItem* after = it->next;
        delete it;
        --count;
        if (indexed) {
            // A later item of the same key, if any, is now the one found.
            HashItem* same = after;
            while (same && std::strcmp(same->text ? same->text : "", k) != 0) same = same->next;
            if (same)
                index_[k] = same;
            else
                index_.erase(k);
            noteIndexed();
        }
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

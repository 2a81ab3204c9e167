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

HashVar::HashVar(HashVar&& o) noexcept : VarObj(DT_HASH), count(o.count), head(o.head), tail(o.tail) { o.Init(); }

HashVar::~HashVar() { clear(); }

HashVar& HashVar::operator=(const HashVar& o) {
    copy(o);
    return *this;
}

void HashVar::Init() {
    type = DT_HASH;
    count = 0;
    head = tail = nullptr;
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
    for (HashItem* it = head; it; it = it->next)
        if (std::strcmp(it->text ? it->text : "", k) == 0) return it;
    return nullptr;
}

HashItem* HashVar::NewItem(const DataVar& key) {
    keyText(key);
    auto* it = new (std::nothrow) HashItem(key);
    if (!it) throw VarTypeException(" Memory alloc error.");
    it->value = DataVar(0);
    if (tail)
        tail->next = it;
    else
        head = it;
    tail = it;
    ++count;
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
        if (prev)
            prev->next = it->next;
        else
            head = it->next;
        if (tail == it) tail = prev;
        delete it;
        --count;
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
    head = fresh.head;
    tail = fresh.tail;
    count = fresh.count;
    fresh.Init();
    return count;
}

HashVar operator+(const HashVar& a, const HashVar& b) {
    HashVar out(a);
    for (HashItem* it = b.head; it; it = it->next) out.FindIt(*it)->value = it->value;
    return out;
}

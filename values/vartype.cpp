// Variant: owning, pointing and referring handles of script values; NullVar.
#include "values/vartype.h"

#include <memory>
#include <unordered_map>

// What pointers to one place share. Every pointer to one handle (a variable's value holder) shares one Share, and
// every pointer made by taking the address of one value object (a list element, a hash item's value) shares one
// intermediate reference handle and its Share; the handle or object is pinned while they exist. When it ends
// first, the Share is marked gone, and a pointer raises "Pointer to a variable that no longer exists" (a handle)
// or "Pointer to a value that no longer exists" (an object) instead of reaching freed memory. What nobody took
// the address of costs nothing.
struct Variant::Share {
    int count = 1;               // pointers sharing this
    bool intermediate = false;   // they point to an intermediate handle, freed with the last of them
    bool gone = false;           // the place ended while pointers remained
    VarObj* object = nullptr;    // intermediate: the pinned object while it exists
    Variant* holder = nullptr;   // otherwise: the pinned handle while it exists
};

namespace {

// A pinned object's intermediate handle and its share.
struct Pin {
    Variant* handle;
    Variant::Share* share;
};

// The pinned objects and the pinned handles. Kept for the whole run (never destroyed), so that what ends during
// program exit still finds them.
std::unordered_map<const VarObj*, Pin>& pins() {
    static auto* table = new std::unordered_map<const VarObj*, Pin>();
    return *table;
}
std::unordered_map<const Variant*, Variant::Share*>& holders() {
    static auto* table = new std::unordered_map<const Variant*, Variant::Share*>();
    return *table;
}

VarTypeException typeError(const char* text) { return VarTypeException(text); }

bool isDataLetter(int t) { return t == DT_CHAR || t == DT_FLOAT || t == DT_INT || t == DT_STRING || t == DT_VOID; }

// A new deep copy of a value object by its type letter; null for a letter that names no value.
VarObj* deepCopy(const VarObj* v) {
    if (!v) throw typeError("Empty Variant being copied");
    const int t = v->type;
    if (t == DT_HASH) {
        const auto* h = dynamic_cast<const HashVar*>(v);
        return h ? new HashVar(*h) : nullptr;
    }
    if (t == DT_LIST) {
        const auto* l = dynamic_cast<const ListVar*>(v);
        return l ? new ListVar(*l) : nullptr;
    }
    if (isDataLetter(t)) {
        // Objects with a scalar letter are always DataVars; the void letter is checked.
        const auto* d = t == DT_VOID ? dynamic_cast<const DataVar*>(v) : static_cast<const DataVar*>(v);
        if (!d) return nullptr;
        auto* copy = new DataVar(*d);
        if (!copy->text) {
            // A value without text is copied as the empty text.
            try {
                *copy = *d;
            } catch (...) {
                delete copy;
                throw;
            }
        }
        return copy;
    }
    if (t == DT_NIL) return new NullVar();
    return nullptr;
}

// A new empty object of a type letter.
VarObj* newObject(DataType t) {
    switch (t) {
    case DT_HASH: return new HashVar();
    case DT_LIST: return new ListVar();
    case DT_NIL: return new NullVar();
    default: break;
    }
    if (!isDataLetter(t)) throw typeError(" creating a non-variant-thing");
    auto* d = new DataVar();
    d->Init(t);
    return d;
}

// True when inner is owner itself or a value inside it (a list element, a hash item's value, an element of a list
// held by a hash item): releasing owner would free what inner names.
bool holds(const VarObj* owner, const VarObj* inner) {
    if (!owner || !inner) return false;
    if (owner == inner) return true;
    if (const auto* l = dynamic_cast<const ListVar*>(owner)) {
        for (const ListItem* it = l->head; it; it = it->next)
            if (static_cast<const VarObj*>(it) == inner) return true;
        return false;
    }
    if (const auto* h = dynamic_cast<const HashVar*>(owner)) {
        for (const HashItem* it = h->head; it; it = it->next)
            if (holds(it->value.obj, inner)) return true;
    }
    return false;
}

}  // namespace

bool Variant::pinnedWithin(const VarObj* v) {
    if (!v) return false;
    if (v->pinned_) return true;
    if (const auto* l = dynamic_cast<const ListVar*>(v)) {
        for (const ListItem* it = l->head; it; it = it->next)
            if (static_cast<const VarObj*>(it)->pinned_) return true;
    } else if (const auto* h = dynamic_cast<const HashVar*>(v)) {
        for (const HashItem* it = h->head; it; it = it->next)
            if (pinnedWithin(it->value.obj)) return true;
    }
    return false;
}

// ------------------------------------------------------------------ construction

Variant::Variant() : obj(new NullVar()) {}
Variant::Variant(int v) : obj(new DataVar(v)) {}
Variant::Variant(long v) : obj(new DataVar(v)) {}
Variant::Variant(long long v) : obj(new DataVar(v)) {}
Variant::Variant(unsigned v) : obj(new DataVar(v)) {}
Variant::Variant(unsigned long v) : obj(new DataVar(v)) {}
Variant::Variant(const double& v) : obj(new DataVar(v)) {}
Variant::Variant(const char* s) : obj(new DataVar(s ? s : "")) {}
Variant::Variant(const DataVar& v) {
    auto* d = new DataVar(v);
    if (!d->text) {
        // A value without text is held as the empty text.
        try {
            *d = v;
        } catch (...) {
            delete d;
            throw;
        }
    }
    obj = d;
}
Variant::Variant(const ListVar& l) : obj(new ListVar(l)) {}
Variant::Variant(const HashVar& h) : obj(new HashVar(h)) {}
Variant::Variant(const HashValue& hv) : obj(hv.obj ? deepCopy(hv.obj) : nullptr) {}
Variant::Variant(const VarObj& v) : obj(deepCopy(&v)) {
    if (!obj) throw typeError(" creating a non-variant-thing");
}
Variant::Variant(DataType t) : obj(newObject(t)) {}

Variant::Variant(const Variant& o) : obj(nullptr), degree(o.degree) {
    if (o.degree == kOwns) {
        obj = o.obj ? deepCopy(o.obj) : nullptr;
        return;
    }
    obj = o.obj;
    refs_ = o.refs_;
    if (refs_) ++refs_->count;
}

Variant::Variant(Variant* p) : obj(nullptr), degree(kPoints) { pointTo(p, shareOf(p)); }

Variant::Share* Variant::shareOf(Variant* p) {
    if (!p) return nullptr;
    if (p->pinned_) {
        Share* share = holders().at(p);
        ++share->count;
        return share;
    }
    auto share = std::make_unique<Share>();
    share->holder = p;
    holders().emplace(p, share.get());
    p->pinned_ = true;
    return share.release();
}

Variant::Variant(VarObj* v) : obj(nullptr), degree(kPoints) {
    if (v && v->pinned_) {
        const Pin& pin = pins().at(v);
        ++pin.share->count;
        pointTo(pin.handle, pin.share);
        return;
    }
    auto ref = std::make_unique<Variant>(static_cast<Variant*>(nullptr));
    ref->degree = kRefers;
    ref->obj = v;
    auto share = std::make_unique<Share>();
    share->intermediate = true;
    if (v) {
        pins().emplace(v, Pin{ref.get(), share.get()});
        v->pinned_ = true;
        share->object = v;
    }
    pointTo(ref.release(), share.release());
}

Variant::Variant(HashValue* hv) : Variant(hv ? hv->obj : static_cast<VarObj*>(nullptr)) {}

void Variant::destroy() {
    if (pinned_) pinnedHolderEnds();
    if (degree == kOwns)
        deallocate();
    else
        dropPointer();
}

// ------------------------------------------------------------------ internals

void Variant::deallocate() {
    if (degree != kOwns) return;
    delete obj;
    obj = nullptr;
}

void Variant::dropPointer() {
    if (refs_ && --refs_->count == 0) {
        if (degree == kPoints && refs_->intermediate) {
            if (VarObj* pinned = refs_->object) {  // the object outlived its last pointer
                pins().erase(pinned);
                pinned->pinned_ = false;
            }
            delete reinterpret_cast<Variant*>(obj);
        } else if (degree == kPoints) {
            if (Variant* pinned = refs_->holder) {  // the handle outlived its last pointer
                holders().erase(pinned);
                pinned->pinned_ = false;
            }
        } else
            delete obj;  // the string wrapper made by refer(bytes, n)
        delete refs_;
    }
    refs_ = nullptr;
    obj = nullptr;
}

void Variant::pointTo(Variant* p, Share* refs) {
    degree = kPoints;
    obj = reinterpret_cast<VarObj*>(p);
    refs_ = refs;
}

// Releases whatever the handle holds: an owned object, or its share of a pointer or reference.
static void release(Variant& v) {
    if (v.degree == Variant::kOwns)
        v.deallocate();
    else
        v.refer(static_cast<VarObj*>(nullptr));
}

// ------------------------------------------------------------------ assignment

Variant& Variant::operator=(const Variant& src) {
    if (&src == this) return *this;
    if (degree == kRefers) {
        if (src.degree != kPoints && src.obj) assign(*src.obj);
        return *this;
    }
    if (src.degree == kPoints) {
        Variant* target = src.target();
        Share* refs = src.refs_;
        // A pointer into this handle's own value (p = &l[1]; l = p) would outlive what it points to.
        if (degree == kOwns && refs && refs->intermediate && holds(obj, target->obj))
            throw typeError("Cannot point to self");
        if (refs) ++refs->count;  // before letting go of our own, which may be the same intermediate
        if (degree == kOwns)
            deallocate();
        else
            dropPointer();
        pointTo(target, refs);
        return *this;
    }
    VarObj* copy = src.obj ? deepCopy(src.obj) : nullptr;  // before releasing: src may live inside our object
    if (degree == kOwns)
        deallocate();
    else
        dropPointer();
    obj = copy;
    degree = kOwns;
    return *this;
}

void Variant::import(const VarObj& v) {
    if (degree == kRefers) {
        assign(v);
        return;
    }
    VarObj* copy = deepCopy(&v);
    if (degree == kPoints)
        dropPointer();
    else
        deallocate();
    obj = copy;
    degree = kOwns;
}

void Variant::assign(const VarObj& v) {
    const int t = v.type;
    if (t == DT_HASH) {
        auto* target = dynamic_cast<HashVar*>(obj);
        const auto* from = dynamic_cast<const HashVar*>(&v);
        if (!target || !from) throw typeError("Incompatible hash reference assignment.");
        target->count = target->copy(*from);
        return;
    }
    if (t == DT_LIST) {
        auto* target = dynamic_cast<ListVar*>(obj);
        const auto* from = dynamic_cast<const ListVar*>(&v);
        if (!target || !from) throw typeError("Incompatible list reference assignment.");
        *target = *from;
        return;
    }
    if (isDataLetter(t)) {
        auto* target = dynamic_cast<DataVar*>(obj);
        const auto* from = dynamic_cast<const DataVar*>(&v);
        if (!target || !from || target->type == 0) throw typeError("Incompatible var reference assignment.");
        *target = *from;
        return;
    }
    if (t == DT_NIL) throw typeError("dat reference assignment.");
}

Variant& Variant::operator=(const int& v) {
    import(DataVar(v));
    return *this;
}
Variant& Variant::operator=(long v) {
    import(DataVar(v));
    return *this;
}
Variant& Variant::operator=(long long v) {
    import(DataVar(v));
    return *this;
}
Variant& Variant::operator=(unsigned v) {
    import(DataVar(v));
    return *this;
}
Variant& Variant::operator=(unsigned long v) {
    import(DataVar(v));
    return *this;
}
Variant& Variant::operator=(double v) {
    import(DataVar(v));
    return *this;
}
Variant& Variant::operator=(const char* s) {
    import(DataVar(s ? s : ""));
    return *this;
}
Variant& Variant::operator=(const DataVar& v) {
    import(v);
    return *this;
}
Variant& Variant::operator=(const ListVar& l) {
    import(l);
    return *this;
}
Variant& Variant::operator=(const HashVar& h) {
    import(h);
    return *this;
}

Variant& Variant::operator=(const HashValue& hv) {
    if (hv.scalar() || hv.list()) {
        VarObj* copy = deepCopy(hv.obj);  // held by the item, which the import may replace
        try {
            import(*copy);
        } catch (...) {
            delete copy;
            throw;
        }
        delete copy;
    }
    return *this;
}

Variant& Variant::operator=(Variant* p) {
    if (p == this) throw typeError("Cannot point to self");
    if (degree == kPoints && target() == p) return *this;
    Share* share = shareOf(p);
    release(*this);
    pointTo(p, share);
    return *this;
}

Variant& Variant::operator=(VarObj* v) {
    if (degree == kOwns && holds(obj, v)) throw typeError("Cannot point to self");
    Variant fresh(v);  // the new pointer and its intermediate handle, made before anything is released
    release(*this);
    pointTo(fresh.target(), fresh.refs_);
    fresh.refs_ = nullptr;
    fresh.obj = nullptr;
    fresh.degree = kRefers;
    return *this;
}

Variant& Variant::operator=(HashValue* hv) { return *this = hv ? hv->obj : static_cast<VarObj*>(nullptr); }

Variant& Variant::operator=(const VarObj&) { throw typeError("goof"); }

void Variant::refer(VarObj* v) {
    if (degree == kOwns && holds(obj, v)) throw typeError("Cannot point to self");
    if (degree == kOwns)
        deallocate();
    else
        dropPointer();
    degree = kRefers;
    obj = v;
}

void Variant::refer(const char* bytes, unsigned n) {
    auto* wrapper = new DataVar();
    wrapper->text = const_cast<char*>(bytes);  // shared: capacity 0, never freed by the wrapper
    wrapper->capacity = 0;
    wrapper->len = bytes ? n : 0;
    wrapper->type = DT_STRING;
    refer(static_cast<VarObj*>(wrapper));
    refs_ = new Share();
}

void Variant::self() {
    auto* zero = new DataVar(0);
    release(*this);
    degree = kOwns;
    obj = zero;
}

// ------------------------------------------------------------------ other operations

Variant& Variant::operator*() const {
    switch (degree) {
    case kPoints:
        // An intermediate handle that refers to nothing any more: its object ended while pointers to it remained.
        if (refs_ && refs_->gone)
            throw typeError(refs_->intermediate ? "Pointer to a value that no longer exists"
                                                : "Pointer to a variable that no longer exists");
        return *target();
    case kOwns: throw typeError("Not a pointer.");
    case kRefers: throw typeError("Not a pointer");
    default: throw typeError("Unknown degree");
    }
}

void Variant::type(DataType t) {
    if (degree != kPoints) {
        auto* d = dynamic_cast<DataVar*>(obj);
        if (d && isScalarType(d->type) && isScalarType(t)) {
            d->type = t;
            return;
        }
    }
    VarObj* fresh = newObject(t);
    release(*this);
    degree = kOwns;
    obj = fresh;
}

void Variant::create(DataType t) {
    obj = newObject(t);
    degree = kOwns;
}

void Variant::copy(const VarObj* v) {
    obj = deepCopy(v);
    degree = kOwns;
}

DataType Variant::typeLetter() const {
    if (degree == kPoints || !obj) return static_cast<DataType>(0);
    return obj->type;
}

bool Variant::isNullVar() const { return degree != kPoints && dynamic_cast<NullVar*>(obj) != nullptr; }

DataVar* Variant::scalar() const { return degree == kPoints ? nullptr : dynamic_cast<DataVar*>(obj); }

ListVar* Variant::list() const { return degree == kPoints ? nullptr : dynamic_cast<ListVar*>(obj); }

HashVar* Variant::hash() const { return degree == kPoints ? nullptr : dynamic_cast<HashVar*>(obj); }

void pinnedObjectEnds(VarObj* v) {
    auto& table = pins();
    const auto it = table.find(v);
    if (it == table.end()) return;
    const Pin pin = it->second;
    table.erase(it);
    pin.share->gone = true;
    pin.share->object = nullptr;
    // The handle normally still refers to v; one repurposed through a pointer is left alone.
    if (pin.handle->degree == Variant::kRefers && pin.handle->obj == v) pin.handle->obj = nullptr;
}

void Variant::pinnedHolderEnds() {
    auto& table = holders();
    const auto it = table.find(this);
    if (it == table.end()) return;
    it->second->gone = true;
    it->second->holder = nullptr;
    table.erase(it);
    pinned_ = false;
}

bool Variant::isPointedInto() const { return pinned_ || (degree == kOwns && pinnedWithin(obj)); }

bool Variant::reachesEnded() const { return degree == kPoints && refs_ && refs_->gone; }

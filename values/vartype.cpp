// Variant: owning, pointing and referring handles of script values; NullVar.
#include "values/vartype.h"

namespace {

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
        const auto* d = dynamic_cast<const DataVar*>(v);
        if (!d) return nullptr;
        auto* copy = new DataVar();
        try {
            copy->Init(static_cast<DataType>(t));
            *copy = *d;
        } catch (...) {
            delete copy;
            throw;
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
    auto* d = new DataVar();
    try {
        d->Init(v.type);
        *d = v;
    } catch (...) {
        delete d;
        throw;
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
    if (o.degree == 0) {
        obj = o.obj ? deepCopy(o.obj) : nullptr;
        return;
    }
    obj = o.obj;
    refs_ = o.refs_;
    if (refs_) ++*refs_;
}

Variant::Variant(Variant&& o) noexcept : obj(o.obj), degree(o.degree), refs_(o.refs_) {
    o.obj = nullptr;
    o.degree = 0;
    o.refs_ = nullptr;
}

Variant::Variant(Variant* p) : obj(nullptr), degree(1) { pointTo(p, nullptr); }

Variant::Variant(VarObj* v) : obj(nullptr), degree(0) {
    auto* ref = new Variant(static_cast<Variant*>(nullptr));
    ref->degree = 2;
    ref->obj = v;
    degree = 1;
    pointTo(ref, new int(1));
}

Variant::Variant(HashValue* hv) : Variant(hv ? hv->obj : static_cast<VarObj*>(nullptr)) {}

Variant::~Variant() {
    if (degree == 0)
        deallocate();
    else
        dropPointer();
}

// ------------------------------------------------------------------ internals

void Variant::deallocate() {
    if (degree != 0) return;
    delete obj;
    obj = nullptr;
}

void Variant::dropPointer() {
    if (refs_ && --*refs_ == 0) {
        if (degree == 1)
            delete reinterpret_cast<Variant*>(obj);
        else
            delete obj;  // the string wrapper made by refer(bytes, n)
        delete refs_;
    }
    refs_ = nullptr;
    obj = nullptr;
}

void Variant::pointTo(Variant* p, int* refs) {
    degree = 1;
    obj = reinterpret_cast<VarObj*>(p);
    refs_ = refs;
}

// Releases whatever the handle holds: an owned object, or its share of a pointer or reference.
static void release(Variant& v) {
    if (v.degree == 0)
        v.deallocate();
    else
        v.refer(static_cast<VarObj*>(nullptr));
}

// ------------------------------------------------------------------ assignment

Variant& Variant::operator=(const Variant& src) {
    if (&src == this) return *this;
    if (degree == 2) {
        if (src.degree != 1 && src.obj) assign(*src.obj);
        return *this;
    }
    if (src.degree == 1) {
        Variant* target = src.target();
        int* refs = src.refs_;
        // A pointer into this handle's own value (p = &l[1]; l = p) would outlive what it points to.
        if (degree == 0 && refs && target && holds(obj, target->obj)) throw typeError("Cannot point to self");
        if (refs) ++*refs;  // before letting go of our own, which may be the same intermediate
        if (degree == 0)
            deallocate();
        else
            dropPointer();
        pointTo(target, refs);
        return *this;
    }
    VarObj* copy = src.obj ? deepCopy(src.obj) : nullptr;  // before releasing: src may live inside our object
    if (degree == 0)
        deallocate();
    else
        dropPointer();
    obj = copy;
    degree = 0;
    return *this;
}

void Variant::import(const VarObj& v) {
    if (degree == 2) {
        assign(v);
        return;
    }
    VarObj* copy = deepCopy(&v);
    if (degree == 1)
        dropPointer();
    else
        deallocate();
    obj = copy;
    degree = 0;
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
    if (degree == 1 && target() == p) return *this;
    release(*this);
    pointTo(p, nullptr);
    return *this;
}

Variant& Variant::operator=(VarObj* v) {
    if (degree == 0 && holds(obj, v)) throw typeError("Cannot point to self");
    Variant fresh(v);  // the new pointer and its intermediate handle, made before anything is released
    release(*this);
    pointTo(fresh.target(), fresh.refs_);
    fresh.refs_ = nullptr;
    fresh.obj = nullptr;
    fresh.degree = 2;
    return *this;
}

Variant& Variant::operator=(HashValue* hv) { return *this = hv ? hv->obj : static_cast<VarObj*>(nullptr); }

Variant& Variant::operator=(const VarObj&) { throw typeError("goof"); }

void Variant::refer(VarObj* v) {
    if (degree == 0 && holds(obj, v)) throw typeError("Cannot point to self");
    if (degree == 0)
        deallocate();
    else
        dropPointer();
    degree = 2;
    obj = v;
}

void Variant::refer(const char* bytes, unsigned n) {
    auto* wrapper = new DataVar();
    wrapper->text = const_cast<char*>(bytes);  // shared: capacity 0, never freed by the wrapper
    wrapper->capacity = 0;
    wrapper->len = bytes ? n : 0;
    wrapper->type = DT_STRING;
    refer(static_cast<VarObj*>(wrapper));
    refs_ = new int(1);
}

void Variant::self() {
    auto* zero = new DataVar(0);
    release(*this);
    degree = 0;
    obj = zero;
}

// ------------------------------------------------------------------ other operations

Variant& Variant::operator*() const {
    switch (degree) {
    case 1: return *target();
    case 0: throw typeError("Not a pointer.");
    case 2: throw typeError("Not a pointer");
    default: throw typeError("Unknown degree");
    }
}

void Variant::type(DataType t) {
    if (degree != 1) {
        auto* d = dynamic_cast<DataVar*>(obj);
        if (d && isScalarType(d->type) && isScalarType(t)) {
            d->type = t;
            return;
        }
    }
    VarObj* fresh = newObject(t);
    release(*this);
    degree = 0;
    obj = fresh;
}

void Variant::create(DataType t) {
    obj = newObject(t);
    degree = 0;
}

void Variant::copy(const VarObj* v) {
    obj = deepCopy(v);
    degree = 0;
}

DataType Variant::typeLetter() const {
    if (degree == 1 || !obj) return static_cast<DataType>(0);
    return obj->type;
}

bool Variant::isNullVar() const { return degree != 1 && dynamic_cast<NullVar*>(obj) != nullptr; }

DataVar* Variant::scalar() const { return degree == 1 ? nullptr : dynamic_cast<DataVar*>(obj); }

ListVar* Variant::list() const { return degree == 1 ? nullptr : dynamic_cast<ListVar*>(obj); }

HashVar* Variant::hash() const { return degree == 1 ? nullptr : dynamic_cast<HashVar*>(obj); }

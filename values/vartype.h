// Variant, the handle of every script value, and NullVar, the value object of nil.
//
// A handle of degree kOwns owns its value object; kPoints is a pointer to another Variant (the address-of operator);
// kRefers refers to a value object owned elsewhere (a list element, a hash item's value, a built-in variable).
// Only kOwns frees its object. Copying an owned value copies it deeply; pointers and references copy as such.
#pragma once

#include "values/varhash.h"

// The value object of nil ('d'); distinct from a DataVar whose letter is 'd'.
class NullVar : public VarObj {
public:
    NullVar() : VarObj(DT_NIL) {}
    void vfunction() override {}
    void clear() override {}
};

class Variant {
public:
    // The degrees of a handle: what it holds in obj.
    static constexpr int kOwns = 0;    // owns its value object, and frees it
    static constexpr int kPoints = 1;  // points to another Variant (the address-of operator)
    static constexpr int kRefers = 2;  // refers to a value object owned elsewhere

    VarObj* obj = nullptr;  // the value object; for kPoints the Variant pointed to (as a VarObj-sized address)
    int degree = kOwns;

private:
    // Set while a pointer to this handle exists (in what would be padding). Never copied: a copy is a new place.
    bool pinned_ = false;

public:

    Variant();  // owns a NullVar
    Variant(int v);
    Variant(long v);
    Variant(long long v);
    Variant(unsigned v);
    Variant(unsigned long v);
    Variant(const double& v);
    Variant(const char* s);
    Variant(const DataVar& v);
    Variant(const ListVar& l);
    Variant(const HashVar& h);
    Variant(const HashValue& hv);
    Variant(const VarObj& v);  // a deep copy of the object
    Variant(DataType t);       // a new empty value of that type
    Variant(const Variant& o);
    // Takes over o's object, pointer or reference; o is left without object.
    Variant(Variant&& o) noexcept : obj(o.obj), degree(o.degree), refs_(o.refs_) {
        o.obj = nullptr;
        o.degree = kOwns;
        o.refs_ = nullptr;
    }
    Variant(Variant* p);       // a pointer to p
    Variant(VarObj* v);        // a pointer to a new reference handle to v
    Variant(HashValue* hv);    // a pointer to a new reference handle to the item's value
    // Degree 2, referring to v: no copy, no allocation, nothing pinned.
    struct ReferTo {};
    Variant(ReferTo, VarObj* v) : obj(v), degree(kRefers) {}
    // Frees an owned object, lets go of a pointer, and tells the pointers to a pinned handle that it ended. A handle
    // without object, and a reference that no pointer share keeps, have nothing to do.
    ~Variant() {
        if (pinned_ || (degree == kOwns ? obj != nullptr : refs_ != nullptr)) destroy();
    }

    // A pointer into this handle's own value (an element of its list, a value of its hash) raises
    // "Cannot point to self" and changes nothing: the handle would free what the pointer names.
    Variant& operator=(const Variant& src);
    Variant& operator=(const int& v);
    Variant& operator=(long v);
    Variant& operator=(long long v);
    Variant& operator=(unsigned v);
    Variant& operator=(unsigned long v);
    Variant& operator=(double v);
    Variant& operator=(const char* s);
    Variant& operator=(const DataVar& v);
    Variant& operator=(const ListVar& l);
    Variant& operator=(const HashVar& h);
    Variant& operator=(const HashValue& hv);
    Variant& operator=(Variant* p);    // "Cannot point to self" for this handle
    Variant& operator=(VarObj* v);     // "Cannot point to self" for this handle's own value or a value inside it
    Variant& operator=(HashValue* hv);
    Variant& operator=(const VarObj& v);  // "goof": not supported

    void refer(VarObj* v);                        // kRefers, referring to v (not to the handle's own value)
    void refer(const char* bytes, unsigned n);    // kRefers, a new string wrapping outside bytes (not owned)
    void self();                                  // kOwns, a new integer 0

    // The Variant pointed to; "Not a pointer." for kOwns, "Not a pointer" for kRefers, else "Unknown degree".
    // A pointer to a handle that has since ended (a local variable after its function returned) raises "Pointer
    // to a variable that no longer exists"; one to a list element or hash item value that has since been removed,
    // replaced or freed with its container raises "Pointer to a value that no longer exists".
    Variant& operator*() const;
    // True for a pointer whose place has ended (operator* would raise).
    bool reachesEnded() const;
    // Retags a scalar in place when both letters are scalars (the text stays), else replaces what the handle holds
    // (a pointer or a reference included) by a new empty object of type t.
    void type(DataType t);
    // Degree 0 and a new empty object (the old one is not released); " creating a non-variant-thing" for a letter
    // outside H, L, c, d, f, i, s, v.
    void create(DataType t);
    void copy(const VarObj* v);  // a new deep copy of v (the old one is not released); "Empty Variant being copied"
    void deallocate();           // releases an owned object
    // The common step of the value assignments: a reference writes through, anything else drops what it holds and
    // owns a deep copy of v. A failure changes nothing.
    void import(const VarObj& v);
    // Writes v into the referred object: "Incompatible hash reference assignment.", "Incompatible list reference
    // assignment.", "Incompatible var reference assignment." when the kinds differ, "dat reference assignment."
    // for a nil v.
    void assign(const VarObj& v);

    // ---- what the handle holds (a pointer is neither a scalar, a list nor a hash)
    DataType typeLetter() const;  // the object's letter; 0 without object or for a pointer
    bool isPointer() const { return degree == kPoints; }
    bool isNullVar() const;       // the nil object
    // True while a pointer refers to this handle or to a value object it owns (an element of its list, a value of
    // its hash, at any depth): freeing or moving the handle would change what such a pointer reaches.
    bool isPointedInto() const;
    DataVar* scalar() const;      // the DataVar named (kOwns or kRefers), or null
    ListVar* list() const;        // the ListVar named (kOwns or kRefers), or null
    HashVar* hash() const;        // the HashVar named (kOwns or kRefers), or null
    Variant* target() const { return degree == kPoints ? reinterpret_cast<Variant*>(obj) : nullptr; }

    // The state that the pointers to one place (a handle, or an intermediate handle) share; defined with the code.
    struct Share;

private:
    void destroy();                         // the destructor's work
    void dropPointer();                     // kPoints: let go of the target (an intermediate goes with the last)
    static Share* shareOf(Variant* p);      // the share of the pointers to p, pinning p (null for a null p)
    void pinnedHolderEnds();                // this pinned handle ends: the pointers to it learn so
    void pointTo(Variant* p, Share* refs);  // becomes kPoints with the share of the pointers to p
    static bool pinnedWithin(const VarObj* v);  // a pointer was made to v or to a value inside it

    // Degree 1: the count of pointers to the same place, and whether that place still exists. For an intermediate
    // reference handle (made by taking the address of a value object) the last one to let go frees the handle, so
    // copies of a pointer stay valid; the end of the handle or object is noted here, so no pointer reaches it.
    Share* refs_ = nullptr;
};

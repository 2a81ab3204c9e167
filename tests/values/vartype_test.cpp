// Variant: ownership, pointers, references, writing through references, retyping, and the error texts.
#include "values/vartype.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "test_helpers.h"

namespace {

ListVar l2() {
    ListVar l;
    l.push(DataVar("x"));
    l.push(DataVar("y"));
    return l;
}

std::string textOf(const Variant& v) {
    const DataVar* d = v.scalar();
    return d ? bytes(*d) : "(not a scalar)";
}

TEST(VariantOwn, ConstructorsOwnTheirValues) {
    EXPECT_EQ(textOf(Variant(5)), "5");
    EXPECT_EQ(textOf(Variant(5LL)), "5");
    EXPECT_EQ(Variant(2.5).typeLetter(), DT_FLOAT);
    EXPECT_EQ(textOf(Variant("s")), "s");
    EXPECT_EQ(Variant(DT_HASH).hash()->count, 0);
    EXPECT_NE(Variant(DT_LIST).list(), nullptr);
    EXPECT_TRUE(Variant(DT_NIL).isNullVar());
    EXPECT_EQ(textOf(Variant(DT_INT)), "0");
    DataVar nil;
    EXPECT_EQ(Variant(nil).typeLetter(), DT_NIL);
    EXPECT_FALSE(Variant(nil).isNullVar());
    EXPECT_EQ(varError([] { Variant(static_cast<DataType>('x')); }), " creating a non-variant-thing");
    DataVar odd("x");
    odd.type = static_cast<DataType>('q');
    EXPECT_EQ(varError([&] { Variant(static_cast<const VarObj&>(odd)); }), " creating a non-variant-thing");
    EXPECT_EQ(textOf(Variant(static_cast<const VarObj&>(DataVar("copy")))), "copy");
}

TEST(VariantOwn, CopiesAreDeep) {
    ListVar l;
    l.push(DataVar("a"));
    Variant a(l);
    Variant b(a);
    (*b.list())(0) = "changed";
    EXPECT_EQ(bytes((*a.list())(0)), "a");
    Variant c(DT_INT);
    c = a;
    EXPECT_EQ(c.list()->count, 1);
    EXPECT_NE(c.list(), a.list());
    DataVar typedNil;
    typedNil.Init(DT_NIL);
    Variant holder(typedNil);
    Variant copy(DT_INT);
    copy = holder;
    EXPECT_TRUE(copy.isNullVar());
}

TEST(VariantOwn, MovesTakeOverTheHandle) {
    Variant a("moved");
    Variant b(std::move(a));
    EXPECT_EQ(textOf(b), "moved");
    EXPECT_EQ(a.obj, nullptr);
    ListVar l;
    l.push(DataVar("e"));
    Variant p(static_cast<VarObj*>(&l(0)));
    Variant q(std::move(p));
    *q = "through";
    EXPECT_EQ(bytes(l(0)), "through");
    DataVar d("bytes");
    DataVar e(std::move(d));
    EXPECT_EQ(bytes(e), "bytes");
    EXPECT_EQ(d.text, nullptr);
    EXPECT_EQ(d.type, DT_NIL);
}

TEST(VariantPointer, CopiesShareThePointer) {
    Variant x(1);
    Variant p(&x);
    Variant q(p);
    EXPECT_EQ(&*q, &x);
    q = 5;
    EXPECT_FALSE(q.isPointer());
    EXPECT_EQ(textOf(x), "1");
    EXPECT_EQ(&*p, &x);
    EXPECT_EQ(varError([&] { x = &x; }), "Cannot point to self");
    EXPECT_EQ(varError([&] { *x; }), "Not a pointer.");
    Variant ref;
    ref.refer(x.obj);
    EXPECT_EQ(varError([&] { *ref; }), "Not a pointer");
    Variant odd(1);
    odd.degree = 7;
    EXPECT_EQ(varError([&] { *odd; }), "Unknown degree");
    odd.degree = 0;
}

TEST(VariantPointer, SharedIntermediateHandleOutlivesOnePointer) {
    // p = &l[1]; q = p; p = 0; *q = 5
    ListVar l;
    l.push(DataVar("a"));
    l.push(DataVar("b"));
    Variant p(static_cast<VarObj*>(&l(1)));
    Variant q(DT_INT);
    q = p;
    p = 0;
    *q = 5;
    EXPECT_EQ(bytes(l(1)), "5");
    Variant r(DT_INT);
    r = static_cast<VarObj*>(&l(0));
    Variant s(r);
    r = static_cast<VarObj*>(&l(1));
    *s = "first";
    *r = "second";
    EXPECT_EQ(bytes(l(0)), "first");
    EXPECT_EQ(bytes(l(1)), "second");
}

// A pointer into a handle's own list or hash, assigned to that handle, would name freed memory once the handle let
// go of its value: the assignment is refused and the handle keeps its value.
TEST(VariantPointer, APointerIntoTheHandlesOwnValueIsRefused) {
    struct Case {
        const char* name;
        std::function<void(Variant&)> assign;
    };
    auto element = [](Variant& v) -> VarObj* { return &(*v.list())(1); };
    auto itemValue = [](Variant& v) -> VarObj* { return v.hash()->Exists(DataVar("k"))->value.obj; };
    const Case cases[] = {
        {"pointer to an element", [&](Variant& v) { v = element(v); }},
        {"copy of such a pointer", [&](Variant& v) { v = Variant(element(v)); }},
        {"reference to an element", [&](Variant& v) { v.refer(element(v)); }},
        {"pointer to the value itself", [](Variant& v) { v = v.obj; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ListVar l;
        l.push(DataVar("a"));
        l.push(DataVar("b"));
        Variant v(l);
        EXPECT_EQ(varError([&] { c.assign(v); }), "Cannot point to self");
        ASSERT_NE(v.list(), nullptr);
        EXPECT_EQ(bytes((*v.list())(1)), "b");
    }
    HashVar h;
    h.FindIt(DataVar("k"))->value = l2();
    Variant hv(h);
    EXPECT_EQ(varError([&] { hv = itemValue(hv); }), "Cannot point to self");
    EXPECT_EQ(varError([&] { hv = Variant(&(*hv.hash()->Exists(DataVar("k"))->value.list())(0)); }),
              "Cannot point to self");
    ASSERT_NE(hv.hash(), nullptr);
    EXPECT_EQ(hv.hash()->count, 1);
    // Another handle may point there, and this one may point into another handle's value.
    Variant other(h);
    Variant p(itemValue(other));
    EXPECT_EQ(textOf(*p), "(not a scalar)");
    hv = p;
    EXPECT_TRUE(hv.isPointer());
}

TEST(VariantReference, WritesThroughToTheReferredObject) {
    ListVar l;
    l.push(DataVar("a"));
    Variant ref;
    ref.refer(&l(0));
    ref = 5;
    EXPECT_EQ(bytes(l(0)), "5");
    EXPECT_EQ(l(0).type, DT_INT);
    ref = Variant("via handle");
    EXPECT_EQ(bytes(l(0)), "via handle");
    EXPECT_EQ(varError([&] { ref = ListVar(); }), "Incompatible list reference assignment.");
    EXPECT_EQ(varError([&] { ref = Variant(DT_NIL); }), "dat reference assignment.");
    EXPECT_EQ(bytes(l(0)), "via handle");

    Variant listRef;
    listRef.refer(&l);
    ListVar other;
    other.push(DataVar("x"));
    listRef = other;
    EXPECT_EQ(l.count, 1);
    EXPECT_EQ(bytes(l(0)), "x");
    EXPECT_EQ(varError([&] { listRef = 3; }), "Incompatible var reference assignment.");
    EXPECT_EQ(varError([&] { listRef = HashVar(); }), "Incompatible hash reference assignment.");

    HashVar h;
    Variant hashRef;
    hashRef.refer(&h);
    HashVar src;
    src.FindIt(DataVar("k"));
    hashRef = src;
    EXPECT_EQ(h.count, 1);
    EXPECT_EQ(varError([&] { hashRef = ListVar(); }), "Incompatible list reference assignment.");

    Variant nilRef;
    NullVar nilObj;
    nilRef.refer(&nilObj);
    EXPECT_EQ(varError([&] { nilRef = 1; }), "Incompatible var reference assignment.");
}

TEST(VariantReference, AssigningAReferenceCopiesTheValue) {
    DataVar target("t");
    Variant ref;
    ref.refer(&target);
    Variant owner(DT_INT);
    owner = ref;
    EXPECT_EQ(owner.degree, 0);
    EXPECT_EQ(textOf(owner), "t");
    EXPECT_NE(owner.scalar(), &target);
}

TEST(VariantReference, ReferToOutsideBytes) {
    char buffer[] = {'a', '\0', 'b', 'c'};
    Variant v;
    v.refer(buffer, 4);
    ASSERT_NE(v.scalar(), nullptr);
    EXPECT_EQ(v.scalar()->len, 4u);
    EXPECT_EQ(bytes(*v.scalar()), std::string("a\0bc", 4));
    for (unsigned room : {2u, 64u}) {  // making room copies every outside byte, whatever room is asked for
        Variant r;
        r.refer(buffer, 4);
        r.scalar()->reserve(room);
        EXPECT_GE(r.scalar()->capacity, 5u);
        EXPECT_EQ(bytes(*r.scalar()), std::string("a\0bc", 4));
    }
    Variant copy(v);
    Variant owned(DT_INT);
    owned = v;
    EXPECT_EQ(bytes(*owned.scalar()), std::string("a\0bc", 4));
}

TEST(VariantType, RetagScalarsElseMakeNew) {
    Variant s("42");
    s.type(DT_INT);
    EXPECT_EQ(s.typeLetter(), DT_INT);
    EXPECT_EQ(s.scalar()->toInt64(), 42);
    s.type(DT_LIST);
    ASSERT_NE(s.list(), nullptr);
    EXPECT_EQ(s.list()->count, 0);
    Variant n(DT_NIL);
    n.type(DT_INT);
    EXPECT_EQ(textOf(n), "0");
    Variant x(1);
    Variant p(&x);
    p.type(DT_STRING);
    EXPECT_EQ(p.degree, 0);
    EXPECT_EQ(textOf(p), "");
    EXPECT_EQ(textOf(x), "1");
    DataVar target("12");
    Variant ref;
    ref.refer(&target);
    ref.type(DT_INT);
    EXPECT_EQ(target.type, DT_INT);
    Variant bad("keep");
    EXPECT_EQ(varError([&] { bad.type(static_cast<DataType>('x')); }), " creating a non-variant-thing");
    EXPECT_EQ(textOf(bad), "keep");
}

TEST(VariantMisc, ErrorsAndSelf) {
    Variant v(3);
    EXPECT_EQ(varError([&] { v = static_cast<const VarObj&>(DataVar(1)); }), "goof");
    EXPECT_EQ(varError([&] { v.copy(nullptr); }), "Empty Variant being copied");
    v.self();
    EXPECT_EQ(textOf(v), "0");
    HashVar h;
    HashItem* it = h.FindIt(DataVar("k"));
    Variant fromItem(it->value);
    EXPECT_EQ(textOf(fromItem), "0");
    Variant toItem(&it->value);
    *toItem = "set";
    EXPECT_EQ(bytes(*it->value.scalar()), "set");
    Variant assigned(DT_INT);
    assigned = it->value;
    EXPECT_EQ(textOf(assigned), "set");
}

TEST(VariantMisc, ValueFromInsideItsOwnObject) {
    ListVar l;
    l.push(DataVar("inner"));
    Variant v(l);
    v = (*v.list())(0);  // the source lives inside the object being replaced
    EXPECT_EQ(textOf(v), "inner");
}

// A pointer to a list element or a hash item's value whose object has since ended (removed, replaced, or freed with
// its container) raises an error instead of reaching freed memory, as do all copies of it.
TEST(VariantPointer, APointerToAnObjectThatEndedIsRefused) {
    const std::string gone = "Pointer to a value that no longer exists";
    struct Case {
        const char* name;
        bool hash;                              // the handle holds {k => [x, y]}, else [x, y]
        std::function<VarObj*(Variant&)> take;  // the object pointed to, inside the handle's value
        std::function<void(Variant&)> end;      // ends that object
    };
    auto element = [](unsigned i) { return [i](Variant& v) -> VarObj* { return &(*v.list())(i); }; };
    auto item = [](Variant& v) -> VarObj* { return v.hash()->Exists(DataVar("k"))->value.obj; };
    auto itemElement = [](Variant& v) -> VarObj* { return &(*v.hash()->Exists(DataVar("k"))->value.list())(1); };
    const Case cases[] = {
        {"list freed", false, element(1), [](Variant& v) { v = 0; }},
        {"list replaced", false, element(1), [](Variant& v) { v = l2(); }},
        {"list cleared", false, element(0), [](Variant& v) { v.list()->clear(); }},
        {"list assigned through a reference", false, element(0), [](Variant& v) {
             Variant r;
             r.refer(v.obj);
             r = l2();
         }},
        {"element shifted out", false, element(0), [](Variant& v) { v.list()->shift(); }},
        {"element popped", false, element(1), [](Variant& v) { v.list()->pop(); }},
        {"hash freed", true, item, [](Variant& v) { v = 0; }},
        {"item value replaced", true, item, [](Variant& v) { v.hash()->Exists(DataVar("k"))->value = DataVar("new"); }},
        {"item destroyed", true, item, [](Variant& v) { v.hash()->destroy(DataVar("k")); }},
        {"item's list replaced", true, itemElement, [](Variant& v) { v.hash()->Exists(DataVar("k"))->value = l2(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HashVar h;
        h.FindIt(DataVar("k"))->value = l2();
        Variant v = c.hash ? Variant(h) : Variant(l2());
        Variant p(c.take(v));
        Variant q(DT_INT);
        q = p;
        c.end(v);
        EXPECT_EQ(varError([&] { *p; }), gone);
        EXPECT_EQ(varError([&] { *q = 5; }), gone);
        EXPECT_EQ(varError([&] { Variant copy(q); *copy; }), gone);
    }
}

// Only what a pointer was taken to is pinned: copies of it are new places, every pointer to one object shares one
// handle, and an object outliving its pointers can be pointed to again.
TEST(VariantPointer, PinsFollowTheObjectNotItsCopies) {
    ListVar l = l2();
    Variant p(static_cast<VarObj*>(&l(1)));
    Variant q(static_cast<VarObj*>(&l(1)));
    EXPECT_EQ(&*p, &*q);
    {
        ListVar copy(l);
        copy.pop();
        HashValue held(l);
    }
    l(1) = DataVar("kept");  // writing into the element keeps its place
    l.push(DataVar("z"));
    EXPECT_EQ(textOf(*q), "kept");
    p = 0;
    q = 0;
    Variant again(static_cast<VarObj*>(&l(1)));
    EXPECT_EQ(textOf(*again), "kept");
    again = 0;
    l.pop();
    l.pop();  // ends the element that is no longer pinned
    EXPECT_EQ(l.count, 1);
}

// A pointer to a handle that has ended (a local variable after its function returned) raises an error, as do all
// copies of it; a copy of the handle is a new place, and a handle outliving its pointers can be pointed to again.
TEST(VariantPointer, APointerToAHandleThatEndedIsRefused) {
    const std::string gone = "Pointer to a variable that no longer exists";
    auto local = std::make_unique<Variant>(1);
    Variant p(local.get());
    Variant q(DT_INT);
    q = local.get();
    {
        Variant copy(*local);
        Variant moved(std::move(copy));
    }
    *p = 2;
    EXPECT_EQ(textOf(*q), "2");
    Variant chain(&p);  // a pointer to the pointer
    local.reset();
    EXPECT_TRUE(p.reachesEnded());
    EXPECT_EQ(varError([&] { *p; }), gone);
    EXPECT_EQ(varError([&] { *q = 5; }), gone);
    EXPECT_EQ(varError([&] { **chain; }), gone);
    EXPECT_FALSE(chain.reachesEnded());

    Variant kept(3);
    Variant r(&kept);
    r = 0;
    r = &kept;
    Variant s(r);
    r = 0;
    EXPECT_EQ(textOf(*s), "3");
}

}  // namespace

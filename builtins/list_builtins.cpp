// The list and hash built-ins: building, pushing and popping, front and rear, sort, join, split, clear, keys, length.
#include "builtins/value_builtins.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "builtins/value_args.h"

using namespace builtins;

namespace {

Variant& argAt(Stak* args, std::size_t i) { return (*args)[i]; }

// Most elements front and rear may add past the end of a list; a larger count is refused, so a script cannot
// exhaust the machine with one call.
constexpr long long kMaxPadding = 1000000;

// Refuses an item that combine, mklist and push cannot add. The item's kind is looked up as a parameter kind,
// which knows no pointers.
void checkItem(Variant& item) {
    if (arg::isPointer(item)) arg::fail("Cannot set ParamType from this DataType");
    switch (arg::typeOf(item)) {
        case DT_CHAR: case DT_FLOAT: case DT_INT: case DT_STRING: case DT_LIST: case DT_NIL: case DT_HASH:
            return;
        default:
            arg::fail("Cannot set ParamType from this DataType");
    }
}

// Appends one item of combine, mklist or push: a scalar as a copy, a list's elements, nothing for nil and hashes.
void addItem(ListVar& out, Variant& item) {
    checkItem(item);
    switch (arg::typeOf(item)) {
        case DT_CHAR: case DT_FLOAT: case DT_INT: case DT_STRING:
            out.push(*item.scalar());
            break;
        case DT_LIST:
            out.push(*item.list());
            break;
        default:
            break;
    }
}

// The list a push or pop argument names: the list itself, or the list a pointer points to.
ListVar& listOrPointee(Variant& a) {
    Variant& t = arg::target(a);
    if (!arg::isList(t)) arg::fail("Not a list variable");
    return *t.list();
}

// The count of front and rear: the argument count, except with exactly two arguments the second's value.
long long takeCount(Stak* args) {
    if (args->size() != 2) return static_cast<long long>(args->size());
    return arg::int32(argAt(args, 1));
}

ListVar takeElements(Stak* args, bool fromFront) {
    long long n = takeCount(args);
    ListVar copy(arg::list(argAt(args, 0)));
    if (n > copy.count + kMaxPadding) arg::fail("Count too large for a list");
    ListVar result;
    for (long long k = 0; k < n; ++k) result.push(fromFront ? copy.shift() : copy.pop());
    return result;
}

}  // namespace

Variant bi_combine(Stak* args, int) {
    ListVar result;
    for (std::size_t i = 0; i < args->size(); ++i) addItem(result, argAt(args, i));
    return Variant(result);
}

// Through a pointer, push and pop change the list in place, so its other elements keep their places; the list
// given as a value is changed in a copy. Every item is checked before the list changes.
Variant bi_push(Stak* args, int) {
    Variant& a = argAt(args, 0);
    ListVar& list = listOrPointee(a);
    for (std::size_t i = 1; i < args->size(); ++i) checkItem(argAt(args, i));
    if (!arg::isPointer(a)) {
        ListVar copy(list);
        for (std::size_t i = 1; i < args->size(); ++i) addItem(copy, argAt(args, i));
        return Variant(copy);
    }
    for (std::size_t i = 1; i < args->size(); ++i) addItem(list, argAt(args, i));
    // The changed list is the result; its copy is made only when the result is read.
    if (interp::builtinResultUnused) return Variant(DT_LIST);
    return Variant(list);
}

Variant bi_pop(Stak* args, int) {
    Variant& a = argAt(args, 0);
    ListVar& list = listOrPointee(a);
    if (!arg::isPointer(a)) return Variant(ListVar(list).pop());
    return Variant(list.pop());
}

Variant bi_front(Stak* args, int) { return Variant(takeElements(args, true)); }

Variant bi_rear(Stak* args, int) { return Variant(takeElements(args, false)); }

Variant bi_sort(Stak* args, int) {
    ListVar& source = arg::list(argAt(args, 0));
    std::vector<ListItem*> items;
    items.reserve(static_cast<std::size_t>(source.count));
    for (ListItem* it = source.head; it; it = it->next) items.push_back(it);
    // Ascending by the C texts; equal texts keep their order.
    std::stable_sort(items.begin(), items.end(), [](ListItem* l, ListItem* r) {
        return std::strcmp(l->getstr(), r->getstr()) < 0;
    });
    ListVar result;
    for (ListItem* it : items) result.push(*it);
    return Variant(result);
}

Variant bi_join(Stak* args, int) {
    std::string sep = arg::text(argAt(args, 0));
    std::string out;
    bool any = false;
    auto add = [&](std::string const& piece) {
        if (any) out += sep;
        out += piece;
        any = true;
    };
    for (std::size_t i = 1; i < args->size(); ++i) {
        Variant& item = argAt(args, i);
        if (arg::isPointer(item)) continue;
        if (arg::isList(item)) {
            for (ListItem* it = item.list()->head; it; it = it->next) add(arg::text(*it));
        } else {
            add(arg::text(item));
        }
    }
    return Variant(arg::string(out));
}

Variant bi_split(Stak* args, int) {
    std::string sep = arg::text(argAt(args, 0));
    std::string subject = arg::text(argAt(args, 1));
    ListVar result;
    std::size_t p = 0;
    for (int k = 0; k < 99998; ++k) {
        std::size_t found;
        if (subject.empty())
            found = sep.empty() ? 0 : std::string::npos;
        else if (p >= subject.size())
            found = std::string::npos;
        else
            found = arg::find(subject, sep, p);
        if (found == std::string::npos) break;
        result.push(arg::string(std::string_view(subject).substr(p, found - p)));
        p = found + sep.size();
    }
    if (p < subject.size()) result.push(arg::string(std::string_view(subject).substr(p)));
    return Variant(result);
}

Variant bi_clear(Stak* args, int) {
    Variant& a = argAt(args, 0);
    bool viaPointer = arg::isPointer(a);
    Variant& t = arg::target(a);
    if (arg::isPointer(t)) return Variant(0);
    switch (arg::typeOf(t)) {
        case DT_HASH:
            if (viaPointer) t.hash()->clear();
            return Variant(DT_HASH);
        case DT_LIST:
            if (viaPointer) t.list()->clear();
            return Variant(DT_LIST);
        case DT_FLOAT: case DT_INT: case DT_STRING:
            if (viaPointer) t = 0;
            return Variant(0);
        default:
            return Variant(0);
    }
}

Variant bi_keys(Stak* args, int) {
    HashVar& h = arg::hash(argAt(args, 0));
    // The keys go straight into the list the result owns: the one copy of them.
    Variant result(DT_LIST);
    ListVar& keys = *result.list();
    for (HashItem* it = h.head; it; it = it->next) keys.push(static_cast<DataVar const&>(*it));
    return result;
}

Variant bi_length(Stak* args, int) {
    Variant& a = argAt(args, 0);
    if (arg::isPointer(a)) arg::fail("Not a data variable");
    if (ListVar* l = a.list()) return Variant(l->count);
    if (HashVar* h = a.hash()) return Variant(h->count);
    if (DataVar* d = a.scalar()) return Variant(static_cast<long long>(d->size()));
    return Variant(0);
}

Variant bi_size(Stak* args, int selector) { return bi_length(args, selector); }

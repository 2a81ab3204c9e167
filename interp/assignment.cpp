// Writes through a variable reference: assignment, compound assignment, and postfix increment and decrement.
#include "interp/zarn.h"

#include "interp/evaluator.h"

#include <cstdlib>

using namespace interp;

namespace {

// Stores past these bounds are refused with "Bad index value" rather than grown into: a negative
// index read as unsigned, or a mistyped huge one, would otherwise ask for gigabytes (a list grows
// by one linked element per index).
constexpr int kMaxListIndex = 1 << 20;
constexpr int kMaxTextPosition = 1 << 24;

// Element `index` of a list, extending the list as needed.
DataVar& element(ListVar& list, int index) {
    if (index < 0 || (index >= kMaxListIndex && index >= list.count)) valueError("Bad index value");
    return list(static_cast<unsigned>(index));
}

// Byte `position` of a text, growing the text as needed.
char& byteAt(DataVar& d, int position) {
    if (position < 0 || (position >= kMaxTextPosition && static_cast<unsigned>(position) >= d.len))
        valueError("Bad index value");
    return *d[static_cast<unsigned>(position)];
}

// The low byte of a new value read as a 32-bit decimal integer, for a character store.
char byteOf(Variant const& value) { return static_cast<char>(std::atoi(textOf(scalarOf(value)))); }

// The object a hash item holds, as a scalar; an item with no object, or holding a list or hash, is
// refused.
DataVar& itemScalar(HashItem* item) {
    VarObj* obj = item->value.obj;
    if (!obj || !isScalarType(obj->type)) valueError("Not a data variable");
    return *static_cast<DataVar*>(obj);
}

// The object a hash item holds, as a list; an item with no object, or holding anything else, is
// refused.
ListVar& itemList(HashItem* item) {
    VarObj* obj = item->value.obj;
    if (!obj || obj->type != DT_LIST) valueError("Not a list variable");
    return *static_cast<ListVar*>(obj);
}

// Computes the new value of a compound assignment; the right side is parsed here, after the
// operator, with the parse type the operator needs.
Variant compound(Zarn::Engine& e, int op, Variant const& work, int typeLetter) {
    // For a list target, += parses a list and appends it to a copy of the current value; other
    // operators on a list fall to the scalar paths below.
    if (op == TK_ADD_ASSIGN && typeLetter == DT_LIST) {
        Variant r = e.expression(PT_LIST);
        Variant left = copyOf(work);
        return Variant(concat(listOf(left), listOf(r)));
    }
    if (op == TK_AND_ASSIGN || op == TK_OR_ASSIGN || op == TK_XOR_ASSIGN || op == TK_SHL_ASSIGN ||
        op == TK_SHR_ASSIGN) {
        long long a = int64Of(scalarOf(work));
        Variant r = e.expression(PT_SCALAR);
        long long b = int64Of(scalarOf(r));
        long long v;
        switch (op) {
        case TK_AND_ASSIGN: v = a & b; break;
        case TK_OR_ASSIGN: v = a | b; break;
        case TK_XOR_ASSIGN: v = a ^ b; break;
        // The shift count keeps only its low 6 bits, so x <<= 65 shifts by 1 and x <<= -1 shifts
        // by 63; the shift is done unsigned and the result read back as signed.
        case TK_SHL_ASSIGN: v = static_cast<long long>(static_cast<unsigned long long>(a) << (b & 63)); break;
        default: v = a >> (b & 63); break;
        }
        return Variant(v);
    }
    Variant r = e.expression(PT_SCALAR);
    DataVar const& rd = scalarOf(r);
    DataVar const& ld = scalarOf(work);
    switch (op) {
    case TK_ADD_ASSIGN: return Variant(ld + rd);
    case TK_SUB_ASSIGN: return Variant(ld - rd);
    case TK_MUL_ASSIGN: return Variant(ld * rd);
    default:
        // The divisor is tested as a float, so 0 and 0.0 both raise; 0.5 does not. This default
        // branch takes /= and %=.
        if (floatOf(rd) == 0.0) raise(e, ERR_DIVIDE_BY_ZERO);
        return Variant(op == TK_DIV_ASSIGN ? ld / rd : ld % rd);
    }
}

} // namespace

// For '=', the right side is parsed with the parse type the target's type letter asks for: a
// pointer target or a nil one takes any value, and '{' after a list or hash target starts a
// literal of that kind.
Variant interp::assignedValue(Zarn::Engine& e, int op, Variant const& work, bool pointer, int typeLetter) {
    if (op != '=') return compound(e, op, work, typeLetter);
    skipNewlines(e);
    if (pointer) return e.expression(PT_ANY);
    switch (typeLetter) {
    case DT_NIL: return e.expression(PT_ANY);
    case DT_CHAR:
    case DT_FLOAT:
    case DT_INT:
    case DT_STRING: return e.expression(PT_SCALAR);
    case DT_LIST:
        if (accept(e, '{')) return e.accumlist();
        return e.expression(PT_LIST);
    case DT_HASH:
        if (accept(e, '{')) return e.accumhash();
        return e.expression(PT_HASH);
    default:
        // An unknown type letter still has its right side parsed before the error is raised.
        e.expression(PT_ANY);
        valueError("unknown data type");
    }
}

// p.form chooses the place: 0 the whole variable, 1 a byte of a scalar, 2 a list element, 3 a byte
// of a list element, 4 a hash item, 5 a byte of an item's scalar, 6 an element of an item's list,
// anything else a byte of such an element. The assignment flag only picks the message's final mark
// for forms 5 and up.
void interp::storeValue(Variant& target, Place const& p, Variant const& value, bool assignment) {
    char const* hashText = assignment ? "Not a hash variable." : "Not a hash variable!";
    switch (p.form) {
    case 0: target = value; return;
    case 1: {
        DataVar& t = scalarRef(target);
        char byte = byteOf(value);
        byteAt(t, p.charIndex) = byte;
        return;
    }
    case 2: {
        DataVar const& v = scalarOf(value);
        element(listOf(target), p.index) = v;
        return;
    }
    case 3: {
        ListVar& list = listOf(target);
        char byte = byteOf(value);
        byteAt(element(list, p.index), p.charIndex) = byte;
        return;
    }
    case 4: {
        HashItem* item = hashOf(target, "Not a hash variable!").FindIt(p.key);
        // A pointer value, or one with no object, stores nothing, as does a value that is neither
        // a list nor a scalar.
        if (isPointer(value) || !value.obj) return;
        int t = value.obj->type;
        if (t == DT_LIST) item->value = *static_cast<ListVar*>(value.obj);
        else if (isScalarType(t)) item->value = scalarOf(value);
        return;
    }
    case 5: {
        HashItem* item = hashOf(target, hashText).FindIt(p.key);
        DataVar& s = itemScalar(item);
        char byte = byteOf(value);
        byteAt(s, p.charIndex) = byte;
        return;
    }
    case 6: {
        DataVar const& v = scalarOf(value);
        HashItem* item = hashOf(target, hashText).FindIt(p.key);
        element(itemList(item), p.index) = v;
        return;
    }
    default: {
        HashItem* item = hashOf(target, hashText).FindIt(p.key);
        ListVar& list = itemList(item);
        char byte = byteOf(value);
        byteAt(element(list, p.index), p.charIndex) = byte;
        return;
    }
    }
}

// Adds step to the place p describes, with the same forms as storeValue; a byte form stores the
// sum back into that one byte.
void interp::postfixStep(Zarn::Engine& e, Variant& target, Place const& p, int step) {
    switch (p.form) {
    case 0: stepScalar(target, step); return;
    case 1: byteAt(scalarRef(target), p.charIndex) += static_cast<char>(step); return;
    case 2: element(listOf(target), p.index).incdec(step); return;
    case 3: byteAt(element(listOf(target), p.index), p.charIndex) += static_cast<char>(step); return;
    case 4: itemScalar(hashOf(target, "Not a hash variable!").FindIt(p.key)).incdec(step); return;
    // A byte of a hash item's scalar cannot be stepped and raises an error instead.
    case 5: raise(e, ERR_UNEXPECTED, DataVar(step > 0 ? "Autoinc of non primary" : "Autodec of non primary"));
    case 6: element(itemList(hashOf(target, "Not a hash variable!").FindIt(p.key)), p.index).incdec(step); return;
    default: {
        ListVar& list = itemList(hashOf(target, "Not a hash variable!").FindIt(p.key));
        byteAt(element(list, p.index), p.charIndex) += static_cast<char>(step);
        return;
    }
    }
}

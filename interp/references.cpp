// Variable references: the copy of a variable's value, contents-of, subscripts, address-of and the writes.
#include "interp/zarn.h"

#include "interp/evaluator.h"

using namespace interp;

namespace {

bool isAssignmentCode(int c) {
    switch (c) {
    case '=':
    case TK_MUL_ASSIGN:
    case TK_DIV_ASSIGN:
    case TK_ADD_ASSIGN:
    case TK_SUB_ASSIGN:
    case TK_MOD_ASSIGN:
    case TK_OR_ASSIGN:
    case TK_AND_ASSIGN:
    case TK_XOR_ASSIGN:
    case TK_SHL_ASSIGN:
    case TK_SHR_ASSIGN: return true;
    default: return false;
    }
}

// The storage a reference writes to, located afresh from the symbol's index: evaluating a
// subscript or a right-hand side may have changed the table.
Variant* locate(Zarn::Engine& e, int index, bool contentsOf) {
    Variant* target = &symboltable[index].value;
    if (contentsOf) {
        if (!isPointer(*target)) raise(e, ERR_UNEXPECTED, DataVar("deref a non pointer "));
        target = &**target;
    }
    return target;
}

// Reads one subscript expression up to its ']'.
Variant subscript(Zarn::Engine& e) {
    Variant v = e.expression(PT_SCALAR);
    e.needtoken(']');
    return v;
}

// The value of the hash item `key` in a copy: a missing key reads as the integer 0.
Variant itemValue(HashVar& h, DataVar const& key) {
    HashItem* item = h.Exists(key);
    if (!item) return Variant(0);
    return Variant(item->value);
}

// The pointer that '&' gives for the place a reference designates.
Variant addressOf(Variant* target, Place const& p) {
    Variant r(0);
    switch (p.form) {
    case 0: r = target; break;
    case 2: {
        if (isPointer(*target)) valueError("Variant is pointer. not object.");
        if (!target->obj) valueError("No object declared");
        ListVar& list = listOf(*target);
        r = static_cast<VarObj*>(list.addrs(static_cast<unsigned>(p.index)));
        break;
    }
    case 4: {
        HashVar& h = hashOf(*target, "Not a hash variable!");
        r = &h.FindIt(p.key)->value;
        break;
    }
    case 6: {
        HashVar& h = hashOf(*target, "Not a hash variable!");
        HashItem* item = h.FindIt(p.key);
        if (!item->value.obj || item->value.obj->type != DT_LIST) valueError("Not a list variable");
        ListVar& list = *static_cast<ListVar*>(item->value.obj);
        r = static_cast<VarObj*>(&list(static_cast<unsigned>(p.index)));
        break;
    }
    default: break;
    }
    return r;
}

// The value a reference gives while code is passed over: the integer 0 retagged with the
// reference's type letter.
Variant placeholder(int typeLetter) {
    Variant r(0);
    if (typeLetter) r.type(static_cast<DataType>(typeLetter));
    return r;
}

} // namespace

Variant interp::variableReference(Zarn::Engine& e, int index, RefMarkers m) {
    bool quiet = e.quietDepth > 0;
    Variant work = copyOf(symboltable[index].value);
    if (m.contentsOf) {
        if (isPointer(work)) {
            Variant pointee = copyOf(*work);
            work = pointee;
        } else if (quiet) {
            work = 0;
        } else {
            raise(e, ERR_UNEXPECTED, DataVar("deref a non pointer "));
        }
    }

    // Subscripts: a hash key, a list index and a character index, each read once in that order
    // when the working value has the type for it.
    Place p;
    bool hasKey = false, hasIndex = false, hasChar = false;
    if (!isPointer(work) && typeOf(work) == DT_HASH && accept(e, '[')) {
        Variant k = subscript(e);
        hasKey = true;
        if (quiet && (isPointer(k) || !isScalarType(typeOf(k)))) {
            work = 0;
        } else {
            p.key = scalarOf(k);
            Variant v = itemValue(hashOf(work), p.key);
            work = v;
        }
    }
    if (!isPointer(work) && typeOf(work) == DT_LIST && accept(e, '[')) {
        Variant i = subscript(e);
        hasIndex = true;
        if (quiet && (isPointer(i) || !isScalarType(typeOf(i)) || !scalarOf(i).text)) {
            work = 0;
        } else {
            p.index = int32Of(scalarOf(i));
            ListVar& list = listOf(work);
            if (p.index >= 0 && p.index < list.count) {
                Variant element(static_cast<DataVar const&>(*list.addrs(static_cast<unsigned>(p.index))));
                work = element;
            } else {
                work = 0;
            }
        }
    }
    int typeLetter = isPointer(work) ? 0 : typeOf(work);
    if (!isPointer(work) && isScalarType(typeLetter) && peekCode(e) == '[') {
        advance(e);
        if (m.addressOf || m.contentsOf)
            raise(e, ERR_UNEXPECTED, DataVar("'['.  pointer op not available with indexing"));
        Variant j = subscript(e);
        hasChar = true;
        if (quiet) {
            work = 0;
        } else {
            DataVar const& jd = scalarOf(j);
            if (typeLetter != DT_STRING) raise(e, ERR_UNEXPECTED, DataVar("'['. Can only index string vars"));
            p.charIndex = int32Of(jd);
            DataVar const& s = scalarOf(work);
            int byte = 0;
            if (p.charIndex >= 0 && static_cast<unsigned>(p.charIndex) < s.len)
                byte = static_cast<signed char>(s.text[p.charIndex]);
            work = byte;
        }
    }

    bool postInc = accept(e, TK_INC);
    bool postDec = accept(e, TK_DEC);
    int op = 0;
    if (isAssignmentCode(peekCode(e))) op = advance(e).code;

    if (quiet) {
        if (op) {
            if (op == '=') skipNewlines(e);
            if (op == '=' && accept(e, '{')) {
                if (typeLetter == DT_HASH) e.accumhash();
                else e.accumlist();
            } else {
                e.expression(PT_ANY);
            }
        }
        return placeholder(typeLetter);
    }

    p.form = (hasKey ? 4 : 0) + (hasIndex ? 2 : 0) + (hasChar ? 1 : 0);
    Symbol const& symbol = symboltable[index];
    bool builtin = symbol.kind == SK_BUILTIN_VARIABLE;
    // ARGV and ARGC are script variables that scripts may read but never change.
    bool frozen = symbol.kind == SK_VARIABLE && symbol.readOnly;

    if (m.addressOf) {
        if (postInc || postDec || op) raise(e, ERR_UNEXPECTED, DataVar("Address-of operator"));
        return addressOf(locate(e, index, m.contentsOf), p);
    }

    Variant result(0);
    if (m.prefix) stepScalar(work, m.prefix == TK_INC ? 1 : -1);
    if (op) {
        Variant value = assignedValue(e, op, work, typeLetter);
        if (frozen) valueError("Variable is Read Only");
        storeValue(*locate(e, index, m.contentsOf), p, value, true);
        result = value;
    } else {
        result = work;
        if (m.prefix && !frozen) storeValue(*locate(e, index, m.contentsOf), p, work, false);
    }
    if (!frozen) {
        if (postInc) postfixStep(e, *locate(e, index, m.contentsOf), p, 1);
        if (postDec) postfixStep(e, *locate(e, index, m.contentsOf), p, -1);
    }
    if (builtin) {
        Symbol& s = symboltable[index];
        if (!s.readOnly) e.svar(s);
        else if (op) valueError("Variable is Read Only");
    }
    return result;
}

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
        target = &pointee(*target);
    }
    return target;
}

// Reads one subscript expression up to its ']'.
Variant subscript(Zarn::Engine& e) {
    Variant v = e.expression(PT_SCALAR);
    need(e, ']');
    return v;
}

// The working value of a reference: what it designates so far. Reading never changes the
// variable, so the working value looks at the variable's storage and is copied only where a read
// gives it as its result (a list named only to take one element is not copied).
class WorkingValue {
public:
    explicit WorkingValue(Variant const* v) : handle_(v) {}
    WorkingValue(WorkingValue const&) = delete;
    WorkingValue& operator=(WorkingValue const&) = delete;
    void view(Variant const* v) { handle_ = v; }
    void view(VarObj const* obj) {
        handle_ = nullptr;
        object_ = obj;
    }
    void own(Variant&& v) {
        moveInto(owned_, std::move(v));
        handle_ = &owned_;
    }
    bool isPointer() const { return handle_ && handle_->degree == 1; }
    VarObj const* object() const { return handle_ ? (handle_->degree == 1 ? nullptr : handle_->obj) : object_; }
    int type() const {
        VarObj const* obj = object();
        return obj ? obj->type : 0;
    }
    // A handle owning a copy of the value (for a pointer, the same pointer).
    Variant value() const {
        if (handle_) return copyOf(*handle_);
        return Variant(*object_);
    }

private:
    Variant const* handle_;
    VarObj const* object_ = nullptr;
    Variant owned_{0};
};

// The pointer that '&' gives for the place a reference designates.
Variant addressOf(Variant* target, Place const& p) {
    Variant r(0);
    switch (p.form) {
    case 0:
        noteAddressed(target);
        r = target;
        break;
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

// What the end of a reference needs to write: where, how, and which postfix operators follow.
struct Writes {
    Zarn::Engine& e;
    int index;
    RefMarkers m;
    Place const& p;
    bool postInc;
    bool postDec;
    bool builtin;
    bool frozen;
};

// The postfix operators, then the write-back (or read-only refusal) of a built-in variable.
void finish(Writes const& w, bool assignment) {
    if (!w.frozen) {
        if (w.postInc) postfixStep(w.e, *locate(w.e, w.index, w.m.contentsOf), w.p, 1);
        if (w.postDec) postfixStep(w.e, *locate(w.e, w.index, w.m.contentsOf), w.p, -1);
    }
    if (w.builtin) {
        Symbol& s = symboltable[w.index];
        if (!s.readOnly) w.e.svar(s);
        else if (assignment) valueError("Variable is Read Only");
    }
}

// A reference without an assignment operator: the value read, after a prefix operator the
// changed value, which is also stored.
Variant read(Writes const& w, WorkingValue const& work) {
    Variant value = work.value();
    if (w.m.prefix) {
        stepScalar(value, w.m.prefix == TK_INC ? 1 : -1);
        if (!w.frozen) storeValue(*locate(w.e, w.index, w.m.contentsOf), w.p, value, false);
    }
    finish(w, false);
    return value;
}

// A reference with an assignment operator: the new value, stored. Compound operators and a prefix
// operator read the old value before the right side is evaluated.
Variant assign(Writes const& w, int op, WorkingValue const& work, int typeLetter) {
    Variant old = op == '=' && !w.m.prefix ? Variant() : work.value();
    if (w.m.prefix) stepScalar(old, w.m.prefix == TK_INC ? 1 : -1);
    Variant value = assignedValue(w.e, op, old, work.isPointer(), typeLetter);
    if (w.frozen) valueError("Variable is Read Only");
    storeValue(*locate(w.e, w.index, w.m.contentsOf), w.p, value, true);
    finish(w, true);
    return value;
}

} // namespace

Variant interp::variableReference(Zarn::Engine& e, int index, RefMarkers m) {
    bool quiet = e.quietDepth > 0;
    WorkingValue work(&symboltable[index].value);
    if (m.contentsOf) {
        Variant const& holder = symboltable[index].value;
        if (isPointer(holder)) work.view(&pointee(holder));
        else if (quiet) work.own(Variant(0));
        else raise(e, ERR_UNEXPECTED, DataVar("deref a non pointer "));
    }

    // Subscripts: a hash key, a list index and a character index, each read once in that order
    // when the working value has the type for it.
    Place p;
    bool hasKey = false, hasIndex = false, hasChar = false;
    if (work.type() == DT_HASH && accept(e, '[')) {
        Variant k = subscript(e);
        hasKey = true;
        if (quiet && (isPointer(k) || !isScalarType(typeOf(k)))) {
            work.own(Variant(0));
        } else {
            p.key = scalarOf(k);
            // A missing key reads as the integer 0; the variable does not gain it.
            HashItem const* item = static_cast<HashVar const*>(work.object())->Exists(p.key);
            if (item && item->value.obj) work.view(item->value.obj);
            else work.own(Variant(0));
        }
    }
    if (work.type() == DT_LIST && accept(e, '[')) {
        Variant i = subscript(e);
        hasIndex = true;
        if (quiet && (isPointer(i) || !isScalarType(typeOf(i)) || !scalarOf(i).text)) {
            work.own(Variant(0));
        } else {
            p.index = int32Of(scalarOf(i));
            ListVar const* list = static_cast<ListVar const*>(work.object());
            if (p.index >= 0 && p.index < list->count) work.view(list->addrs(static_cast<unsigned>(p.index)));
            else work.own(Variant(0));
        }
    }
    int typeLetter = work.type();
    if (isScalarType(typeLetter) && peekCode(e) == '[') {
        advance(e);
        if (m.addressOf || m.contentsOf)
            raise(e, ERR_UNEXPECTED, DataVar("'['.  pointer op not available with indexing"));
        Variant j = subscript(e);
        hasChar = true;
        if (quiet) {
            work.own(Variant(0));
        } else {
            DataVar const& jd = scalarOf(j);
            if (typeLetter != DT_STRING) raise(e, ERR_UNEXPECTED, DataVar("'['. Can only index string vars"));
            p.charIndex = int32Of(jd);
            DataVar const& text = *static_cast<DataVar const*>(work.object());
            int byte = 0;
            if (p.charIndex >= 0 && static_cast<unsigned>(p.charIndex) < text.len)
                byte = static_cast<signed char>(text.text[p.charIndex]);
            work.own(Variant(byte));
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

    Writes w{e, index, m, p, postInc, postDec, builtin, frozen};
    if (op) return assign(w, op, work, typeLetter);
    return read(w, work);
}

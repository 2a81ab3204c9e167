// Variable references: the copy of a value, contents-of, subscripts, address-of, and the writes through them.
#include "interp/zarn.h"

#include "interp/evaluator.h"

#include <cstdlib>
#include <optional>

using namespace interp;

namespace {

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
    Variant v = readValue(e, PT_SCALAR);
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
        owned_.emplace(std::move(v));
        handle_ = &*owned_;
    }
    bool isPointer() const { return handle_ && handle_->degree == Variant::kPoints; }
    VarObj const* object() const {
        if (!handle_) return object_;
        return handle_->degree == Variant::kPoints ? nullptr : handle_->obj;
    }
    int type() const {
        VarObj const* obj = object();
        return obj ? obj->type : 0;
    }
    // A handle owning a copy of the value (for a pointer, the same pointer).
    Variant value() const {
        if (handle_) return copyOf(*handle_);
        return Variant(*object_);
    }
    // The value as a read gives it: a view of a scalar that the variable holds, else an owned value (a part made
    // only for this read is handed over, not copied).
    Variant read() {
        if (owned_ && handle_ == &*owned_) return std::move(*owned_);
        VarObj const* obj = object();
        if (obj) {
            int t = obj->type;
            if (t == DT_INT || t == DT_STRING || t == DT_FLOAT || t == DT_CHAR)
                return viewOf(*static_cast<DataVar const*>(obj));
        }
        return value();
    }

private:
    Variant const* handle_;
    VarObj const* object_ = nullptr;
    std::optional<Variant> owned_;  // made only when a part is not a Variant of the variable
};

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

} // namespace

DataVar const& interp::placeholderScalar(int typeLetter) {
    auto tagged = [](DataType t) {
        Variant r(0);
        r.type(t);
        return r;
    };
    static Variant const integer(0), string = tagged(DT_STRING), real = tagged(DT_FLOAT), character = tagged(DT_CHAR);
    switch (typeLetter) {
    case DT_STRING: return *static_cast<DataVar const*>(string.obj);
    case DT_FLOAT: return *static_cast<DataVar const*>(real.obj);
    case DT_CHAR: return *static_cast<DataVar const*>(character.obj);
    default: return *static_cast<DataVar const*>(integer.obj);
    }
}

namespace {

// The value a reference gives while code is passed over: the integer 0 retagged with the reference's type letter.
// A scalar one is a view of its placeholder scalar.
Variant placeholder(int typeLetter) {
    switch (typeLetter) {
    case 0:
    case DT_INT:
    case DT_STRING:
    case DT_FLOAT:
    case DT_CHAR: return viewOf(placeholderScalar(typeLetter));
    default: break;
    }
    Variant r(0);
    r.type(static_cast<DataType>(typeLetter));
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
    bool dropped;  // the reference is its statement's head and the statement's value is replaced unread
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
Variant read(Writes const& w, WorkingValue& work) {
    // A plain read of a script variable changes nothing: what it gives can look at the variable itself.
    if (!w.m.prefix && !w.postInc && !w.postDec && !w.builtin) return work.read();
    if (w.dropped) {
        // Nobody reads the value: the old one is not kept.
        finish(w, false);
        return work.read();
    }
    Variant value = work.value();
    if (w.m.prefix) {
        stepScalar(value, w.m.prefix == TK_INC ? 1 : -1);
        if (!w.frozen) storeValue(*locate(w.e, w.index, w.m.contentsOf), w.p, value, false);
    }
    finish(w, false);
    return value;
}

// `name += text` whose value is not read: the text is appended to the string in place. Returns false, having
// read nothing, when the statement does not have that form.
bool appendInPlace(Writes const& w, int op, WorkingValue const& work, int typeLetter) {
    if (!w.dropped || op != TK_ADD_ASSIGN || w.m.any() || w.p.form != 0 || w.postInc || w.postDec || w.builtin ||
        w.frozen || typeLetter != DT_STRING || work.isPointer())
        return false;
    Variant& target = symboltable[w.index].value;
    if (target.degree != Variant::kOwns || work.object() != target.obj || !changesNothing(w.e)) return false;
    Variant r = w.e.expression(PT_SCALAR);
    DataVar const& rd = scalarOf(r);
    DataVar& t = *static_cast<DataVar*>(target.obj);
    if (rd.type == DT_STRING || rd.type == DT_CHAR || rd.type == DT_NIL) t.appendBytes(rd.text, rd.text ? rd.len : 0);
    else storeValue(target, w.p, Variant(t + rd), true);  // refused as the operator refuses it
    finish(w, true);
    return true;
}

// A reference with an assignment operator: the new value, stored. Compound operators and a prefix
// operator read the old value before the right side is evaluated.
Variant assign(Writes const& w, int op, WorkingValue const& work, int typeLetter) {
    if (appendInPlace(w, op, work, typeLetter)) return Variant(0);
    Variant value = [&] {
        // A plain assignment does not read the old value.
        if (op == '=' && !w.m.prefix) {
            static Variant const unread;
            return assignedValue(w.e, op, unread, work.isPointer(), typeLetter);
        }
        Variant old = work.value();
        if (w.m.prefix) stepScalar(old, w.m.prefix == TK_INC ? 1 : -1);
        return assignedValue(w.e, op, old, work.isPointer(), typeLetter);
    }();
    if (w.frozen) valueError("Variable is Read Only");
    Variant& target = *locate(w.e, w.index, w.m.contentsOf);
    if (w.dropped && w.p.form == 0 && target.degree == Variant::kOwns && value.degree == Variant::kOwns && value.obj) {
        // Nothing reads the value of a dropped statement: the variable takes the new object as it is, and the old
        // one goes out as the unread value.
        std::swap(target.obj, value.obj);
        finish(w, true);
        return value;
    }
    storeValue(target, w.p, value, true);
    finish(w, true);
    // Nothing reads the value of a dropped statement: it is not copied out.
    if (w.dropped) return Variant(0);
    return value;
}

// Where the working value starts: at the variable, or through '*' at what it points to. Returns true when, while
// code is passed over, a contents-of designates nothing (a guard kept it from running): its subscripts are then
// read without checks, and the placeholder is the integer 0.
bool startsAtNothing(Zarn::Engine& e, int index, RefMarkers m, bool quiet, WorkingValue& work) {
    if (!m.contentsOf) return false;
    Variant const& holder = symboltable[index].value;
    if (!isPointer(holder)) {
        if (!quiet) raise(e, ERR_UNEXPECTED, DataVar("deref a non pointer "));
        return true;
    }
    if (!quiet) {
        work.view(&pointee(holder));
        return false;
    }
    try {
        work.view(&pointee(holder));
    } catch (VarTypeException const&) {
        return true;
    }
    return false;
}

// The subscripts: a hash key, a list index and a character index, each read once in that order when the working
// value has the type for it. Narrows the working value, records them in `p` and returns the type of the value
// designated before a character index (0 when nothing is designated).
int readSubscripts(Zarn::Engine& e, RefMarkers m, bool quiet, bool unknown, WorkingValue& work, Place& p) {
    if (unknown) {
        for (int k = 0; k < 3 && accept(e, '['); ++k) subscript(e);
        work.own(Variant(0));
        return 0;
    }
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
        if ((m.addressOf || m.contentsOf) && !quiet)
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
    p.form = (hasKey ? 4 : 0) + (hasIndex ? 2 : 0) + (hasChar ? 1 : 0);
    return typeLetter;
}

// Passing over code: the right side of an assignment is read without effect (a brace literal as the list or hash
// it would be stored into).
void passOverRightSide(Zarn::Engine& e, int op, int typeLetter) {
    if (!op) return;
    if (op == '=') skipNewlines(e);
    if (op == '=' && accept(e, '{')) {
        if (typeLetter == DT_HASH) e.accumhash();
        else e.accumlist();
    } else {
        e.expression(PT_ANY);
    }
}

} // namespace

// variable -> ['&' | '*' | '++' | '--'] name ['[' key ']'] ['[' index ']'] ['[' char ']'] ['++' | '--']
//             [assignment-operator right-side]
Variant interp::variableReference(Zarn::Engine& e, int index, RefMarkers m) {
    bool quiet = e.quietDepth > 0;
    // The name token is the one just read.
    bool dropped = e.statementValueDropped && e.statementHead == e.cur - 1 && !m.any();
    e.statementHead = nullptr;
    // A symbol never moves while it exists, and the variable outlives its reference.
    Symbol const& symbol = symboltable[index];
    WorkingValue work(&symbol.value);
    bool unknown = startsAtNothing(e, index, m, quiet, work);
    Place p;
    int typeLetter = readSubscripts(e, m, quiet, unknown, work, p);

    bool postInc = accept(e, TK_INC);
    bool postDec = accept(e, TK_DEC);
    int op = 0;
    if (isAssignmentToken(peekCode(e))) op = advance(e).code;

    if (quiet) {
        passOverRightSide(e, op, typeLetter);
        return placeholder(typeLetter);
    }

    bool builtin = symbol.kind == SK_BUILTIN_VARIABLE;
    // ARGV and ARGC are script variables that scripts may read but never change.
    bool frozen = symbol.kind == SK_VARIABLE && symbol.readOnly;

    if (m.addressOf) {
        if (postInc || postDec || op) raise(e, ERR_UNEXPECTED, DataVar("Address-of operator"));
        return addressOf(locate(e, index, m.contentsOf), p);
    }

    Writes w{e, index, m, p, postInc, postDec, builtin, frozen, dropped};
    if (op) return assign(w, op, work, typeLetter);
    return read(w, work);
}

namespace {

// Stores past these bounds are refused with "Bad index value" rather than grown into: a negative
// index read as unsigned, or a mistyped huge one, would otherwise ask for gigabytes (a list grows
// by one linked element per index). A list grows by stores at or near its end without limit; only a
// store more than kMaxListIndex elements past its end is refused.
constexpr long long kMaxListIndex = 1 << 20;
constexpr int kMaxTextPosition = 1 << 24;

// Element `index` of a list, extending the list as needed.
DataVar& element(ListVar& list, int index) {
    const long long end = static_cast<long long>(list.base) + list.count;
    if (index < 0 || index - end > kMaxListIndex) valueError("Bad index value");
    return list(static_cast<unsigned>(index));
}

// Byte `position` of a text, growing the text as needed.
char& byteAt(DataVar& d, int position) {
    if (position < 0 || (position >= kMaxTextPosition && static_cast<unsigned>(position) >= d.len))
        valueError("Bad index value");
    return *d[static_cast<unsigned>(position)];
}

// The low byte of a new value read as a 32-bit decimal integer, for a character store.
char byteOf(Variant const& value) { return static_cast<char>(atoiOf(scalarOf(value))); }

DataVar& itemScalar(HashItem* item) {
    VarObj* obj = item->value.obj;
    if (!obj || !isScalarType(obj->type)) valueError("Not a data variable");
    return *static_cast<DataVar*>(obj);
}

ListVar& itemList(HashItem* item) {
    VarObj* obj = item->value.obj;
    if (!obj || obj->type != DT_LIST) valueError("Not a list variable");
    return *static_cast<ListVar*>(obj);
}

Variant compound(Zarn::Engine& e, int op, Variant const& work, int typeLetter) {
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
        if (floatOf(rd) == 0.0) raise(e, ERR_DIVIDE_BY_ZERO);
        return Variant(op == TK_DIV_ASSIGN ? ld / rd : ld % rd);
    }
}

} // namespace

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
        e.expression(PT_ANY);
        valueError("unknown data type");
    }
}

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

void interp::postfixStep(Zarn::Engine& e, Variant& target, Place const& p, int step) {
    switch (p.form) {
    case 0: stepScalar(target, step); return;
    case 1: byteAt(scalarRef(target), p.charIndex) += static_cast<char>(step); return;
    case 2: element(listOf(target), p.index).incdec(step); return;
    case 3: byteAt(element(listOf(target), p.index), p.charIndex) += static_cast<char>(step); return;
    case 4: itemScalar(hashOf(target, "Not a hash variable!").FindIt(p.key)).incdec(step); return;
    case 5: raise(e, ERR_UNEXPECTED, DataVar(step > 0 ? "Autoinc of non primary" : "Autodec of non primary"));
    case 6: element(itemList(hashOf(target, "Not a hash variable!").FindIt(p.key)), p.index).incdec(step); return;
    default: {
        ListVar& list = itemList(hashOf(target, "Not a hash variable!").FindIt(p.key));
        byteAt(element(list, p.index), p.charIndex) += static_cast<char>(step);
        return;
    }
    }
}

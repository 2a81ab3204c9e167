// Parameter sets, type and kind conversions, and the registration of built-in tables as symbols.
#include "interp/registration.h"

#include <cstring>
#include <new>

#include "interp/zarn.h"

// ---- ParamSet

ParamSet::ParamSet(const ParamSet& o) {
    if (!o.codes) return;
    const int n = o.size();
    // The buffer holds the count byte, the n codes and a closing NUL, so n + 2 bytes. The memcpy
    // takes the count and the codes, and the NUL is written apart. For example, a count of -2
    // gives a size of 2 and a 4-byte buffer.
    codes = new char[n + 2];
    std::memcpy(codes, o.codes, static_cast<std::size_t>(n) + 1);
    codes[n + 1] = '\0';
}

// Copy-and-swap: the copy is built before anything changes, so a failed allocation leaves this set
// as it was. The old bytes are freed by the copy's destructor.
ParamSet& ParamSet::operator=(const ParamSet& o) {
    if (this != &o) {
        ParamSet copy(o);
        std::swap(codes, copy.codes);
    }
    return *this;
}

ParamSet& ParamSet::operator=(ParamSet&& o) noexcept {
    if (this != &o) {
        delete[] codes;
        codes = o.codes;
        o.codes = nullptr;
    }
    return *this;
}

// The buffer is value-initialised, so every code starts at 0 and the last byte is already the NUL.
// The count goes into byte 0 as one signed byte; n = -3 gives 5 bytes with byte 0 holding -3.
void ParamSet::allocate(int n) {
    const int magnitude = std::abs(n);
    char* fresh = new char[magnitude + 2]();
    fresh[0] = static_cast<char>(static_cast<signed char>(n));
    // The old set is freed only after the new one exists, so a failed allocation leaves the old
    // set in place.
    delete[] codes;
    codes = fresh;
}

void ParamSet::clear() {
    delete[] codes;
    codes = nullptr;
}

namespace interp {

ParamSet makeParamSet(int n, std::initializer_list<int> kinds) {
    const int magnitude = std::abs(n);
    // The count's magnitude must equal the number of codes. For example, (-2, {'V', 'L'}) passes
    // and (2, {'V'}) is refused.
    if (static_cast<int>(kinds.size()) != magnitude) internalError(" non-plist");
    ParamSet set;
    try {
        set.allocate(n);
    } catch (const std::bad_alloc&) {
        internalError(" non-plist");
    }
    int k = 1;
    // Codes fill bytes 1 to |n| in the given order; only the low byte of each is kept.
    for (int code : kinds) set.codes[k++] = static_cast<char>(code & 0xFF);
    set.codes[magnitude + 1] = '\0';
    return set;
}

}  // namespace interp

// ---- conversions

ParamType pType(DataType t) {
    // Every scalar letter maps to one kind, V. A round trip therefore loses the subtype:
    // dType(pType(DT_INT)) gives DT_STRING.
    switch (t) {
    case DT_HASH: return PT_HASH;
    case DT_LIST: return PT_LIST;
    case DT_CHAR:
    case DT_FLOAT:
    case DT_INT:
    case DT_STRING: return PT_SCALAR;
    case DT_NIL: return PT_VALUE;
    default: throw VarTypeException("Cannot set ParamType from this DataType");
    }
}

DataType dType(ParamType p) {
    switch (p) {
    case PT_HASH: return DT_HASH;
    case PT_LIST: return DT_LIST;
    case PT_SCALAR: return DT_STRING;
    // Both Z and v give nil. N has no data type and throws.
    case PT_ANY:
    case PT_VALUE: return DT_NIL;
    default: throw VarTypeException("Cannot set DataType from this ParamType");
    }
}

// TypeIndex and IndexType are inverses over v, V, L and H. Z and N have no index.
int TypeIndex(ParamType p) {
    switch (p) {
    case PT_VALUE: return 0;
    case PT_SCALAR: return 1;
    case PT_LIST: return 2;
    case PT_HASH: return 3;
    default: throw VarTypeException("Outside of type array.");
    }
}

ParamType IndexType(int i) {
    static constexpr ParamType kinds[] = {PT_VALUE, PT_SCALAR, PT_LIST, PT_HASH};
    if (i < 0 || i > 3) throw VarTypeException("Outside of type array!");
    return kinds[i];
}

// ---- registration

namespace {

// An empty text given the type letter (an empty list, hash or untyped value for L, H and v).
Variant emptyOfType(DataType t) {
    // The text is built first and then retyped, so the value carries the row's type but holds
    // empty text.
    Variant v("");
    v.type(t);
    return v;
}

}  // namespace

int Zarn::AddFunctions(const Function* table) {
    // A null table adds nothing and counts 0 rows.
    if (!table) return 0;
    int rows = 0;
    // Each row before the null-handler row becomes one symbol, appended in table order. Its name
    // is registered as an identifier.
    for (const Function* row = table; row->handler; ++row, ++rows) {
        Symbol symbol;
        symbol.kind = SK_BUILTIN_FUNCTION;
        symbol.id = addidentifier(row->name);
        symbol.value = emptyOfType(row->type);
        symbol.handler = row->handler;
        symbol.selector = row->selector;
        symbol.params = row->params;
        symboltable.push_back(symbol);
    }
    return rows;
}

int Zarn::AddVariables(const Variable* table) {
    if (!table) return 0;
    int rows = 0;
    // The walk stops at the first row whose storage pointer is null.
    for (const Variable* row = table; row->storage; ++row, ++rows) {
        Symbol symbol;
        symbol.kind = SK_BUILTIN_VARIABLE;
        symbol.id = addidentifier(row->name);
        symbol.value = emptyOfType(row->type);
        // The symbol points at the program's global rather than holding the value, so reads and
        // writes go through that global.
        symbol.storage = row->storage;
        symbol.readOnly = row->readOnly;
        symboltable.push_back(symbol);
    }
    return rows;
}

int Zarn::AddConstants(const Constant* table) {
    if (!table) return 0;
    int rows = 0;
    // The walk ends at a row whose name is null or has zero length.
    for (const Constant* row = table; row->name.text && row->name.len > 0; ++row, ++rows) {
        Symbol symbol;
        symbol.kind = SK_CONSTANT;
        symbol.id = addidentifier(row->name);
        // The value is taken from the row's text and then retyped with the row's letter.
        symbol.value = Variant(row->value);
        symbol.value.type(row->type);
        symbol.readOnly = true;
        symboltable.push_back(symbol);
    }
    // tabletop is set only here, after the constants. It therefore marks the end of the built-ins
    // only if constants are added last, as AddBuiltIns does.
    tabletop = static_cast<int>(symboltable.size());
    return rows;
}

int Zarn::AddBuiltIns() {
    // Functions, variables, then constants; the return value counts only the constant rows.
    AddFunctions(interp::generalBuiltins.functions);
    AddVariables(interp::generalBuiltins.variables);
    return AddConstants(interp::generalBuiltins.constants);
}

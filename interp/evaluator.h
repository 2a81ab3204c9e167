// Helpers shared by the statement and expression code of the engine: value tests, number readings, errors.
#pragma once

#include "gen/saved_value.h"
#include "interp/cursor.h"
#include "interp/zarn.h"
#include "values/scalar_read.h"

#include <cstdint>
#include <new>
#include <string>
#include <utility>

namespace interp {

// Raises the interpreter error `code` with the engine's current line.
[[noreturn]] void raise(Zarn::Engine& e, errs code, DataVar const& detail = DataVar(""));
// Raises the interpreter error `code` with line 0, for the enclosing expression to stamp.
[[noreturn]] void raiseUnstamped(errs code, DataVar const& detail = DataVar(""));
[[noreturn]] void valueError(char const* text);
[[noreturn]] void invalidElement();

// The type letter of the object a handle holds or refers to; 0 for a pointer or an empty handle.
int typeOf(Variant const& v);
inline bool isPointer(Variant const& v) { return v.degree == Variant::kPoints; }

// The scalar a handle holds; a nil object reads as a nil scalar without bytes. Anything else
// raises "Not a data variable".
inline DataVar const& scalarOf(Variant const& v) { return readScalar(v, NilRule::textless); }
DataVar& scalarRef(Variant& v);
ListVar& listOf(Variant& v, char const* text = "Not a list variable");
HashVar& hashOf(Variant& v, char const* text = "Not a hash variable.");

// Readings of a scalar's text; a scalar without text raises "Invalid  element".
// The text of a scalar without text: "" for the nil scalar of the nil object, else the error.
char const* missingText(DataVar const& d);
inline char const* textOf(DataVar const& d) { return d.text ? d.text : missingText(d); }
inline long long int64Of(DataVar const& d) {
    if (!d.text) missingText(d);
    return d.text ? d.toInt64() : 0;
}
inline int int32Of(DataVar const& d) { return static_cast<int>(static_cast<unsigned long long>(int64Of(d))); }
// The float reading: decimal only and independent of the locale ("0x10", "inf" and "nan" read 0).
inline double floatOf(DataVar const& d) {
    if (!d.text) missingText(d);
    return d.text ? d.toFloat() : 0.0;
}
// The 32-bit reading of a character store and a 'c' result, saturating at the 32-bit extremes.
int atoiOf(DataVar const& d);
inline bool truthOf(DataVar const& d) { return int32Of(d) != 0; }

// The truth of a condition: a scalar with text, read as a decimal integer, low 32 bits not zero.
bool conditionHolds(Variant const& v);

// A handle that owns (or, for a pointer, points like) a copy of v.
Variant copyOf(Variant const& v);

// Gives `to` what `from` holds (its object, pointer or reference) without copying; `from` is left
// without object.
inline void moveInto(Variant& to, Variant&& from) {
    if (&to == &from) return;
    to.~Variant();
    new (&to) Variant(std::move(from));
}

// A handle that refers to a scalar owned elsewhere (a variable's value, a list element, a constant token) instead
// of a copy of it. Views live only inside one expression: nothing writes through them, a view becomes its own copy
// (`ownValue`) before anything that could change what it refers to is evaluated, and `Zarn::Engine::expression`
// hands out owned values only.
inline Variant viewOf(DataVar const& scalar) { return Variant(Variant::ReferTo{}, const_cast<DataVar*>(&scalar)); }
inline bool isView(Variant const& v) { return v.degree == Variant::kRefers; }
// Replaces a level's running value by the scalar result that make() gives, made where the new value lives (no copy
// or move of its bytes). make() may read the running value; when it throws, the running value stays. A view is
// replaced, never written through.
template <typename Make>
void setScalar(Variant& v, Make make) {
    Variant owned(Variant::ReferTo{}, new DataVar(make()));
    owned.degree = Variant::kOwns;
    DataVar const& d = *static_cast<DataVar const*>(owned.obj);
    // A result without text is stored as the empty text of its type, as copying a value into a handle stores it.
    if (!d.text && !isView(v)) {
        v = d;
        return;
    }
    moveInto(v, std::move(owned));
}

// The value of the expression at the cursor for a reader that uses it at once and keeps nothing of it (a condition,
// a subscript, a switch or case value): it may be a view. `Zarn::Engine::expression` is this and `ownValue`.
Variant readValue(Zarn::Engine& e, ParamType kind);
// The integer 1 or 0 as a view of a constant, for the operators whose result is a truth value.
Variant truthValue(bool holds);
// Replaces a view by an owned copy of what it refers to; anything else stays as it is.
void ownValue(Variant& v);
// changesNothing's look at the tokens, for an expression whose answer is not noted in its first token.
bool scanChanges(Zarn::Engine& e);
// True when evaluating the expression at the cursor, up to its end, changes no variable: it holds only constants,
// operators, subscripts and names of variables and constants (no call, assignment, increment or command).
inline bool changesNothing(Zarn::Engine& e) {
    if (e.cur < e.rangeEnd && e.cur->changes != 0) return e.cur->changes == Token::kChangesNothing;
    return scanChanges(e);
}
// Before the right operand of a binary operator is read: a left operand that is a view is copied unless the rest
// of the expression changes nothing (so `i + i++` adds the value i had before the increment).
inline void holdLeft(Zarn::Engine& e, Variant& v) {
    if (isView(v) && e.quietDepth == 0 && !changesNothing(e)) ownValue(v);
}

// Makes the run's result the integer 0 when a call's start asked for it and nothing has been stored since; every
// reader of the result calls it first.
void settleResult(Zarn::Engine& e);

// Raises the engine's quiet depth for the life of the object.
class QuietScope : SavedValue<int> {
public:
    explicit QuietScope(Zarn::Engine& e) : SavedValue(e.quietDepth, e.quietDepth + 1) {}
};


// The machine stack the runs and calls in progress may use: addresses outside [stackFloor, stackCeiling] lie too
// far from where the outermost run started. Set when that run starts (see RunNesting).
extern std::uintptr_t stackFloor;
extern std::uintptr_t stackCeiling;
// Raises the nesting error for checkStack.
[[noreturn]] void stackTooDeep(Zarn::Engine& e);

// Raises the nesting error, with the engine's line, when expressions or statements nest so deeply
// that the machine stack would run out.
inline void checkStack(Zarn::Engine& e) {
    char here = 0;
    auto address = reinterpret_cast<std::uintptr_t>(&here);
    if (address < stackFloor || address > stackCeiling) stackTooDeep(e);
}

// The Variant a pointer designates. A pointer to a variable whose scope has ended raises the value
// error "Pointer to a variable that no longer exists", one to a list element or hash item value that
// was removed or replaced "Pointer to a value that no longer exists", instead of reaching freed storage.
Variant& pointee(Variant const& pointer);

// The block of the script function body being run: its '{' and matching '}', so that leaving the body early (a
// return) passes over it without scanning for the '}'. Set for the length of each call, then put back.
struct KnownBlock {
    Token* open = nullptr;
    Token* close = nullptr;
};
extern KnownBlock functionBlock;

// Counts the nesting of runs and script function calls. Too deep a nesting (by count, or by the
// machine stack used since the outermost run) raises an interpreter error instead of overflowing.
class RunNesting {
public:
    RunNesting();
    ~RunNesting();
    RunNesting(RunNesting const&) = delete;
    RunNesting& operator=(RunNesting const&) = delete;
};

// Saves the interpreter state a run or a call changes and puts it back when the run or call ends, on every path:
// the cursor and range of `engine` (when one is given), the scope mark and the include stack. A run that fails also
// erases the symbols declared above the level it keeps, so that its parameters and locals cannot hide names later,
// and the engine goes on reporting the line the failure was reached at (the reports of the outer runs ask for it
// after the cursor is back).
class RunState {
public:
    explicit RunState(Zarn::Engine* engine = nullptr);
    ~RunState();
    RunState(RunState const&) = delete;
    RunState& operator=(RunState const&) = delete;
    // Symbols below `n` stay after a failure (by default those that existed when the state was saved).
    void keep(size_t n) {
        kept_ = n;
        erasing_.move(static_cast<int>(n));
    }
    // Puts the cursor and range back at once, so that an error raised next names the caller's line.
    void restoreCursor();

private:
    Zarn::Engine* engine_;
    Token* cur_ = nullptr;
    Token* rangeEnd_ = nullptr;
    int scope_;
    size_t kept_;
    size_t files_;
    int unwinding_;
    ErasingScopeMark erasing_;  // what a failure erases is an erasing scope
};


// The prefix markers that travel with a name into the reference: '&', '*', and a prefix '++' or
// '--' (the latter possibly with a '*').
struct RefMarkers {
    bool addressOf = false;
    bool contentsOf = false;
    int prefix = 0; // TK_INC, TK_DEC or 0
    bool any() const { return addressOf || contentsOf || prefix != 0; }
};

// The reference to the variable at `index` of the symbol table with its subscripts, address-of,
// increments and assignment; the cursor stands after the name.
Variant variableReference(Zarn::Engine& e, int index, RefMarkers markers);

// The scalar a reference of a scalar type letter (or of none, 0) gives while code is passed over: the integer 0
// retagged with the letter, a constant made once per letter.
DataVar const& placeholderScalar(int typeLetter);

// The common read of a variable, the cursor standing after its name: a script variable holding a scalar, with no
// subscript, increment or assignment after the name (and no marker before it). Gives the scalar whose view is what
// variableReference would give (while code is passed over, the placeholder of its type) and forgets the statement's
// head as it does; null for any other reference, which is left unread.
inline DataVar const* plainScalarRead(Zarn::Engine& e, Symbol const& symbol) {
    if (symbol.kind != SK_VARIABLE || e.cur >= e.rangeEnd) return nullptr;
    Variant const& value = symbol.value;
    if (value.degree != Variant::kOwns || !value.obj) return nullptr;
    int t = value.obj->type;
    if (t != DT_INT && t != DT_STRING && t != DT_FLOAT && t != DT_CHAR) return nullptr;
    int next = e.cur->code;
    if (next == '[' || next == TK_INC || next == TK_DEC || isAssignmentToken(next)) return nullptr;
    e.statementHead = nullptr;
    if (e.quietDepth > 0) return &placeholderScalar(t);
    return static_cast<DataVar const*>(value.obj);
}

// The identifier number a name token carries.
int identifierOf(Token const& t);


// Where a reference designates: the access form (4 hash key + 2 list index + 1 character index)
// with the saved subscripts.
struct Place {
    int form = 0;
    DataVar key;
    int index = 0;
    int charIndex = 0;
};

// The new value of an assignment with operator `op` ('=' or a compound code) to a reference whose
// working value is `work` (read for compound operators only), a pointer or of type `typeLetter`.
Variant assignedValue(Zarn::Engine& e, int op, Variant const& work, bool pointer, int typeLetter);
// Stores a new value into the place of `target`; `assignment` tells an assignment operator from
// the store of a prefix increment, for the texts of the hash checks.
void storeValue(Variant& target, Place const& place, Variant const& value, bool assignment);
// Applies a postfix ++ (step 1) or -- (step -1) in place.
void postfixStep(Zarn::Engine& e, Variant& target, Place const& place, int step);


// Adds `step` to a scalar in place (integers and floats change, other scalars stay); a
// non-scalar raises "Not a data variable".
void stepScalar(Variant& v, int step);

} // namespace interp

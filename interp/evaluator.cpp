// The evaluator's shared helpers: value tests, number readings of texts, errors and run nesting.
#include "interp/evaluator.h"

#include <climits>
#include <cstdint>
#include <cstring>
#include <exception>
#include <utility>

namespace interp {

namespace {

// Deepest nesting of runs and script function calls, and the machine stack they may use.
constexpr int kMaxNesting = 2000;
// Each run may use 3 * 1024 * 1024 = 3,145,728 bytes of machine stack on either side of the
// address where the outermost run started.
constexpr std::uintptr_t kStackBudget = 3L * 1024 * 1024;

// The count of RunNesting objects alive now; stackBase is set only by the one that finds this
// count at 0.
int nesting = 0;
std::uintptr_t stackBase = 0;

// Tells the nil object apart from a nil scalar: both carry DT_NIL, but only the scalar is a
// DataVar.
bool isNullObject(VarObj const* obj) { return obj->type == DT_NIL && !dynamic_cast<DataVar const*>(obj); }

} // namespace

KnownBlock functionBlock;

void raise(Zarn::Engine& e, errs code, DataVar const& detail) {
    throw ZaException(code, e.LineNumber(), detail);
}

void raiseUnstamped(errs code, DataVar const& detail) { throw ZaException(code, 0, detail); }

void valueError(char const* text) { throw VarTypeException(text); }

void invalidElement() { throw StrngTypeException("Invalid  element"); }

int typeOf(Variant const& v) {
    // For a pointer, obj is not the designated value, so its type is not read.
    if (v.degree == Variant::kPoints || !v.obj) return 0;
    return v.obj->type;
}

DataVar& scalarRef(Variant& v) { return writableScalar(v); }

ListVar& listOf(Variant& v, char const* text) {
    if (v.degree == Variant::kPoints || !v.obj || v.obj->type != DT_LIST) valueError(text);
    return *static_cast<ListVar*>(v.obj);
}

HashVar& hashOf(Variant& v, char const* text) {
    if (v.degree == Variant::kPoints || !v.obj || v.obj->type != DT_HASH) valueError(text);
    return *static_cast<HashVar*>(v.obj);
}

// Returns only for the textless nil scalar, so textOf gives "" for the nil object; any other
// scalar without text raises.
char const* missingText(DataVar const& d) {
    if (&d == &textlessNilScalar()) return "";
    invalidElement();
}

int atoiOf(DataVar const& d) {
    // For example, 5000000000 gives INT_MAX here, while int32Of keeps the low 32 bits and gives
    // 705032704.
    long long const v = int64Of(d);  // the 32-bit reading saturates the 64-bit one
    return v > INT_MAX ? INT_MAX : v < INT_MIN ? INT_MIN : static_cast<int>(v);
}

// truthOf tests only the low 32 bits, so 4294967296 is false.
bool conditionHolds(Variant const& v) { return truthOf(scalarOf(v)); }

Variant copyOf(Variant const& v) {
    // The copy constructor keeps a reference a reference; a reference is copied as its value.
    if (v.degree != Variant::kRefers) return Variant(v);
    Variant r(0);
    r = v;
    return r;
}

void ownValue(Variant& v) {
    // Only views are copied; pointers and owned handles stay as they are.
    if (!isView(v)) return;
    Variant owned(*v.obj);
    moveInto(v, std::move(owned));
}

bool scanChanges(Zarn::Engine& e) {
    Token const* first = e.cur;
    // The answer is noted in the first token when no name was looked at to reach it.
    bool named = false;
    // Answers that depend on a symbol lookup are not noted, because the symbol table they were
    // read from can change.
    auto answer = [&](bool nothing) {
        if (!named) first->changes = nothing ? Token::kChangesNothing : Token::kMayChange;
        return nothing;
    };
    int depth = 0;
    // Example: scanning `a + b)` from `a`, the `)` drops depth to -1 and ends the expression with
    // "changes nothing". Reaching the range end returns true without noting it.
    for (Token const* t = first; t < e.rangeEnd; ++t) {
        int c = t->code;
        if (c == '(' || c == '[') ++depth;
        else if (c == ')' || c == ']') --depth;
        if (depth < 0 || (depth == 0 && (c == ';' || c == TK_NEWLINE))) return answer(true);
        if (c == TK_IDENT) {
            // A name followed by '(' is a call.
            if (t + 1 < e.rangeEnd && t[1].code == '(') return answer(false);
            named = true;
            int index = -1;
            // An unknown name, or one that is neither a variable nor a constant, counts as a
            // change.
            if (!e.findsymbol(index, identifierOf(*t), 0)) return false;
            int kind = symboltable[index].kind;
            if (kind != SK_VARIABLE && kind != SK_CONSTANT) return false;
        } else if (c == TK_INC || c == TK_DEC || c == TK_BACKTICK || c == TK_SCRIPTNAME || c == '{' ||
                   isAssignmentToken(c)) {
            return answer(false);
        }
    }
    return true;
}

void settleResult(Zarn::Engine& e) {
    // The flag is cleared before storing, so later readers leave the result alone.
    if (!e.resultIsZero) return;
    e.resultIsZero = false;
    static DataVar const zero(0);
    Variant& result = e.result;
    if (result.degree == Variant::kOwns && result.obj) {
        int t = result.obj->type;
        // Overwriting in place keeps the same object, so anything viewing it sees the 0.
        if (t == DT_INT || t == DT_STRING || t == DT_FLOAT || t == DT_CHAR) {
            // A scalar result takes the 0 into its own object.
            *static_cast<DataVar*>(result.obj) = zero;
            return;
        }
    }
    // A reference is replaced, never written through.
    if (result.degree == Variant::kRefers) moveInto(result, Variant(zero));
    else result = zero;
}

void stepScalar(Variant& v, int step) {
    // Stepping the nil object does nothing; a pointer goes straight to scalarRef.
    if (v.degree != Variant::kPoints && v.obj && isNullObject(v.obj)) return;
    scalarRef(v).incdec(step);
}

namespace {

std::uintptr_t stackUsed(std::uintptr_t address) {
    // The distance is measured in either direction, whichever way the stack grows.
    return stackBase > address ? stackBase - address : address - stackBase;
}

} // namespace

// No run in progress: every address passes.
std::uintptr_t stackFloor = 0;
std::uintptr_t stackCeiling = UINTPTR_MAX;

void stackTooDeep(Zarn::Engine& e) { raise(e, ERR_INTERNAL, DataVar("calls nested too deeply")); }

// The value library keeps track of what pointers name and refuses one whose place has ended.
Variant& pointee(Variant const& pointer) { return *pointer; }

RunNesting::RunNesting() {
    char here = 0;
    auto address = reinterpret_cast<std::uintptr_t>(&here);
    if (nesting == 0) {
        stackBase = address;
        // Both bounds are clamped instead of wrapping. For example, at address 0x100000, below the
        // budget, the floor is 0.
        stackFloor = address > kStackBudget ? address - kStackBudget : 0;
        stackCeiling = address < UINTPTR_MAX - kStackBudget ? address + kStackBudget : UINTPTR_MAX;
    }
    std::uintptr_t used = stackUsed(address);
    // Throws before the count rises, so a failed constructor leaves the count unchanged, as no
    // destructor runs.
    if (nesting >= kMaxNesting || used > kStackBudget)
        throw ZaException(ERR_INTERNAL, 0, DataVar("calls nested too deeply"));
    ++nesting;
}

RunNesting::~RunNesting() {
    // The last one to leave restores the bounds that let every address pass; the next outermost
    // run sets stackBase again.
    if (--nesting == 0) {
        stackFloor = 0;
        stackCeiling = UINTPTR_MAX;
    }
}

RunState::RunState(Zarn::Engine* engine)
    : engine_(engine), scope_(currentscope), kept_(symboltable.size()), files_(filenums.size()),
      unwinding_(std::uncaught_exceptions()), erasing_(static_cast<int>(kept_)) {
    if (engine) {
        cur_ = engine->cur;
        rangeEnd_ = engine->rangeEnd;
    }
}

RunState::~RunState() {
    bool failed = std::uncaught_exceptions() > unwinding_;
    if (engine_) {
        if (failed) {
            // The line is taken before restoreCursor moves the cursor back, and it is no longer
            // read from tokens.
            engine_->line = engine_->LineNumber();
            engine_->lineFromTokens = false;
        }
        restoreCursor();
    }
    if (failed) eraseSymbolsFrom(static_cast<int>(kept_));
    currentscope = scope_;
    // The include stack is only ever shortened. When it is empty, the file number becomes -1.
    if (filenums.size() > files_) {
        filenums.resize(files_);
        filenumber = filenums.empty() ? -1 : filenums.back();
    }
}

void RunState::restoreCursor() {
    // Requires engine_ to be non-null; the destructor checks for that before calling.
    engine_->cur = cur_;
    engine_->rangeEnd = rangeEnd_;
}


} // namespace interp

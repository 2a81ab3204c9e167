// The operator levels of the evaluator, from the conditional down to the power operator.
#include "interp/zarn.h"

#include "interp/evaluator.h"

#include <cmath>
#include <cstring>

using namespace interp;

// While code is passed over (quiet depth above 0) the levels read their operands but compute
// nothing and test nothing: the operands are placeholders, and the left placeholder is the result.

namespace {

// The conditional and logical-or level, with the kind test of `expression`.
Variant conditional(Zarn::Engine& e, ParamType kind);

} // namespace

// expression -> log_and { '||' log_and | '?' expression ':' expression }
Variant Zarn::Engine::expression(ParamType kind) {
    // Each nested expression comes back through here, so checkStack runs once for every level of
    // parenthesis, subscript or branch before the conditional level recurses.
    try {
        checkStack();
        return conditional(*this, kind);
    } catch (ZaException& e) {
        // An error raised without a line gets the line of the token the expression reached.
        if (e.line == 0) e.line = LineNumber();
        throw;
    }
}

namespace {

Variant conditional(Zarn::Engine& e, ParamType kind) {
    {
        Variant v = e.log_and();
        // A pointer value ends the level at once: any '||' or '?' after it is not read here, and
        // the kind test below is not applied to it.
        if (isPointer(v)) return v;
        for (;;) {
            int c = peekCode(e);
            if (c == TK_OR) {
                advance(e);
                if (e.quietDepth > 0) {
                    e.log_and();
                } else if (truthOf(scalarOf(v))) {
                    QuietScope quiet(e);
                    e.log_and();
                } else {
                    // A false left side makes the result 1 or 0 from the truth of the right
                    // operand alone.
                    Variant r = e.log_and();
                    setScalar(v, DataVar(truthOf(scalarOf(r)) ? 1 : 0));
                }
            } else if (c == '?') {
                advance(e);
                // Both branches are only read; the first branch's placeholder becomes the result,
                // as with other passed-over operators.
                if (e.quietDepth > 0) {
                    moveInto(v, e.expression(PT_ANY));
                    need(e, ':');
                    e.expression(PT_ANY);
                } else if (truthOf(scalarOf(v))) {
                    moveInto(v, e.expression(PT_ANY));
                    need(e, ':');
                    QuietScope quiet(e);
                    e.expression(PT_ANY);
                } else {
                    // The '?' is given back so skippair can pass over the true branch up to its
                    // ':' without reading it; then only the false branch is evaluated.
                    e.prevtoken();
                    e.skippair('?', ':');
                    moveInto(v, e.expression(PT_ANY));
                }
            } else {
                break;
            }
        }
        // The kind test runs only on computed values, never on the placeholders of passed-over
        // code.
        if (e.quietDepth == 0) {
            if (kind == PT_HASH) {
                if (isPointer(v) || typeOf(v) != DT_HASH) valueError("Not a hash variable.");
            } else if (kind == PT_LIST) {
                if (isPointer(v) || typeOf(v) != DT_LIST) valueError("Not a list variable");
            }
        }
        return v;
    }
}

} // namespace

// log_and -> bit_or { '&&' bit_or }
Variant Zarn::Engine::log_and() {
    Variant v = bit_or();
    while (accept(*this, TK_AND)) {
        if (quietDepth > 0) {
            bit_or();
        } else if (truthOf(scalarOf(v))) {
            Variant r = bit_or();
            setScalar(v, DataVar(truthOf(scalarOf(r)) ? 1 : 0));
        } else {
            // A false left side is kept unchanged as the result, and the right operand is only
            // read, under a quiet scope.
            QuietScope quiet(*this);
            bit_or();
        }
    }
    return v;
}

namespace {

// One pass of a bitwise level: the left value is tested before the right operand is read.
template <typename Next, typename Op>
void bitwise(Zarn::Engine& e, Variant& v, Next next, Op op) {
    // Quietly, the right operand is still read so that its tokens are used up, and the left
    // placeholder stays the result.
    if (e.quietDepth > 0) {
        next();
        return;
    }
    scalarOf(v); // the left value is tested before the right operand is read
    Variant r = next();
    setScalar(v, op(scalarOf(v), scalarOf(r)));
}

} // namespace

// bit_or -> bit_xor { '|' bit_xor }
Variant Zarn::Engine::bit_or() {
    Variant v = bit_xor();
    while (accept(*this, '|'))
        bitwise(*this, v, [this] { return bit_xor(); }, [](DataVar const& a, DataVar const& b) { return a | b; });
    return v;
}

// bit_xor -> bit_and { '^' bit_and }
Variant Zarn::Engine::bit_xor() {
    Variant v = bit_and();
    while (accept(*this, '^'))
        bitwise(*this, v, [this] { return bit_and(); }, [](DataVar const& a, DataVar const& b) { return a ^ b; });
    return v;
}

// bit_and -> eq { '&' eq }
Variant Zarn::Engine::bit_and() {
    Variant v = eq();
    while (accept(*this, '&'))
        bitwise(*this, v, [this] { return eq(); }, [](DataVar const& a, DataVar const& b) { return a & b; });
    return v;
}

// eq -> le { '==' le | '!=' le }
Variant Zarn::Engine::eq() {
    Variant v = le();
    for (;;) {
        int c = peekCode(*this);
        if (c != TK_EQ && c != TK_NE) break;
        advance(*this);
        Variant r = le();
        // Both operands are read before the quiet test, so a passed-over comparison still uses up
        // its tokens.
        if (quietDepth > 0) continue;
        DataVar const& rd = scalarOf(r);
        DataVar const& ld = scalarOf(v);
        bool result;
        // == compares the two values' texts with strcmp and gives 1 only when they match.
        if (c == TK_EQ) result = std::strcmp(textOf(ld), textOf(rd)) == 0;
        else result = floatOf(ld) != floatOf(rd);
        setScalar(v, DataVar(result ? 1 : 0));
    }
    return v;
}

// le -> shift { ('<=' | '>=' | '<' | '>') shift }
Variant Zarn::Engine::le() {
    Variant v = shift();
    for (;;) {
        int c = peekCode(*this);
        if (c != TK_LE && c != TK_GE && c != '<' && c != '>') break;
        advance(*this);
        Variant r = shift();
        if (quietDepth > 0) continue;
        // Both sides are compared as doubles and the result is 1 or 0, so a chain compares that
        // result: 3 < 5 < 2 becomes 1 < 2 and gives 1.
        double b = floatOf(scalarOf(r));
        double a = floatOf(scalarOf(v));
        bool result = c == TK_LE ? a <= b : c == TK_GE ? a >= b : c == '<' ? a < b : a > b;
        setScalar(v, DataVar(result ? 1 : 0));
    }
    return v;
}

// shift -> plus { ('<<' | '>>') plus }
Variant Zarn::Engine::shift() {
    Variant v = plus();
    for (;;) {
        int c = peekCode(*this);
        if (c != TK_SHL && c != TK_SHR) break;
        advance(*this);
        Variant r = plus();
        if (quietDepth > 0) continue;
        DataVar const& rd = scalarOf(r);
        DataVar const& ld = scalarOf(v);
        setScalar(v, c == TK_SHL ? (ld << rd) : (ld >> rd));
    }
    return v;
}

// plus -> mult { ('+' | '-') mult }
Variant Zarn::Engine::plus() {
    Variant v = mult();
    for (;;) {
        int c = peekCode(*this);
        if (c != '+' && c != '-') break;
        advance(*this);
        if (quietDepth > 0) {
            mult();
            continue;
        }
        // '-' always subtracts scalars, whatever the left value's type.
        if (c == '-') {
            Variant r = mult();
            DataVar const& rd = scalarOf(r);
            setScalar(v, scalarOf(v) - rd);
            continue;
        }
        // A pointer is tested as type 0, never as the list or hash it may point to.
        int t = isPointer(v) ? 0 : typeOf(v);
        if (isScalarType(t)) {
            // The right operand is read only after the left type is known, so listOf or hashOf on
            // it fails when its type does not match the left one.
            Variant r = mult();
            DataVar const& rd = scalarOf(r);
            setScalar(v, scalarOf(v) + rd);
        } else if (t == DT_LIST) {
            Variant r = mult();
            ListVar& rl = listOf(r);
            ListVar& ll = listOf(v);
            moveInto(v, Variant(ll + rl));
        } else if (t == DT_HASH) {
            Variant r = mult();
            HashVar& rh = hashOf(r);
            HashVar& lh = hashOf(v);
            moveInto(v, Variant(lh + rh));
        } else {
            valueError("Not a data variable");
        }
    }
    return v;
}

// mult -> powr { ('*' | '/' | '%') powr }
Variant Zarn::Engine::mult() {
    Variant v = powr();
    for (;;) {
        int c = peekCode(*this);
        if (c != '*' && c != '/' && c != '%') break;
        advance(*this);
        Variant r = powr();
        if (quietDepth > 0) continue;
        DataVar const& rd = scalarOf(r);
        // Only '/' and '%' test the divisor, and only an integer, float or char divisor that reads
        // as 0.0 raises ERR_DIVIDE_BY_ZERO; 7 / 0 and 7 % 0.0 both raise it.
        if (c != '*') {
            int t = rd.type;
            if ((t == DT_INT || t == DT_FLOAT || t == DT_CHAR) && floatOf(rd) == 0.0) raise(*this, ERR_DIVIDE_BY_ZERO);
        }
        DataVar const& ld = scalarOf(v);
        setScalar(v, c == '*' ? ld * rd : c == '/' ? ld / rd : ld % rd);
    }
    return v;
}

// powr -> primary [ '**' primary ]
Variant Zarn::Engine::powr() {
    Variant v = primary();
    // There is one optional '**' and no loop, so a second '**' after the right primary is not read
    // by this level.
    if (accept(*this, TK_POWER)) {
        Variant r = primary();
        if (quietDepth == 0) {
            double b = floatOf(scalarOf(r));
            double a = floatOf(scalarOf(v));
            // The result is the double from std::pow even for integer operands: 2 ** 10 gives
            // pow(2.0, 10.0), which is 1024.0.
            v = std::pow(a, b);
        }
    }
    return v;
}

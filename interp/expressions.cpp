// Expressions: the operator levels from the conditional down, the operands, and list and hash literals.
#include "interp/zarn.h"

#include "interp/evaluator.h"
#include "values/longint.h"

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
    Variant v = readValue(*this, kind);
    ownValue(v);
    return v;
}

Variant interp::readValue(Zarn::Engine& e, ParamType kind) {
    try {
        checkStack(e);
        ExpressionInFlight inFlight;
        return conditional(e, kind);
    } catch (ZaException& x) {
        // An error raised without a line gets the line of the token the expression reached.
        if (x.line == 0) x.line = e.LineNumber();
        throw;
    }
}

Variant interp::truthValue(bool holds) {
    static DataVar const one(1);
    static DataVar const zero(0);
    return viewOf(holds ? one : zero);
}

namespace {

// The '||' and '?' operators after the first operand of a conditional level, on its value v.
[[gnu::noinline]] void conditionalRest(Zarn::Engine& e, Variant& v) {
    for (;;) {
        int c = peekCode(e);
        if (c == TK_OR) {
            advance(e);
            if (e.quietDepth > 0) {
                e.log_and();
            } else if (truthOf(scalarOf(v))) {
                ownValue(v);  // calls passed over still set the run's result, which v may view
                QuietScope quiet(e);
                e.log_and();
            } else {
                Variant r = e.log_and();
                moveInto(v, truthValue(truthOf(scalarOf(r))));
            }
        } else if (c == '?') {
            advance(e);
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
                e.prevtoken();
                e.skippair('?', ':');
                moveInto(v, e.expression(PT_ANY));
            }
        } else {
            break;
        }
    }
}

Variant conditional(Zarn::Engine& e, ParamType kind) {
    Variant v = e.log_and();
    if (isPointer(v)) return v;
    int c = peekCode(e);
    if (c == TK_OR || c == '?') conditionalRest(e, v);
    if (e.quietDepth == 0) {
        if (kind == PT_HASH) {
            if (isPointer(v) || typeOf(v) != DT_HASH) valueError("Not a hash variable.");
        } else if (kind == PT_LIST) {
            if (isPointer(v) || typeOf(v) != DT_LIST) valueError("Not a list variable");
        }
    }
    return v;
}

} // namespace

namespace {

// Each level is its left operand followed by the operators of that level with their right operands. The leftmost
// operand of every level is a primary, so a level reads a primary and then runs the operator loops of each level
// from the tightest up to its own: the same parse as descending level by level, without the descent.

// One pass of a bitwise level: the left value is tested before the right operand is read.
template <typename Next, typename Op>
void bitwise(Zarn::Engine& e, Variant& v, Next next, Op op) {
    if (e.quietDepth > 0) {
        next();
        return;
    }
    scalarOf(v); // the left value is tested before the right operand is read
    holdLeft(e, v);
    Variant r = next();
    setScalar(v, [&] { return op(scalarOf(v), scalarOf(r)); });
}

// powr -> primary [ '**' primary ]
void powrRest(Zarn::Engine& e, Variant& v) {
    if (!accept(e, TK_POWER)) return;
    holdLeft(e, v);
    Variant r = e.primary();
    if (e.quietDepth == 0) {
        double b = floatOf(scalarOf(r));
        double a = floatOf(scalarOf(v));
        setScalar(v, [&] { return DataVar(std::pow(a, b)); });
    }
}

// mult -> powr { ('*' | '/' | '%') powr }
void multRest(Zarn::Engine& e, Variant& v) {
    for (;;) {
        int c = peekCode(e);
        if (c != '*' && c != '/' && c != '%') break;
        advance(e);
        holdLeft(e, v);
        Variant r = e.powr();
        if (e.quietDepth > 0) continue;
        DataVar const& rd = scalarOf(r);
        if (c != '*') {
            int t = rd.type;
            if ((t == DT_INT || t == DT_FLOAT || t == DT_CHAR) && floatOf(rd) == 0.0) raise(e, ERR_DIVIDE_BY_ZERO);
        }
        DataVar const& ld = scalarOf(v);
        setScalar(v, [&] { return c == '*' ? ld * rd : c == '/' ? ld / rd : ld % rd; });
    }
}

// plus -> mult { ('+' | '-') mult }
void plusRest(Zarn::Engine& e, Variant& v) {
    for (;;) {
        int c = peekCode(e);
        if (c != '+' && c != '-') break;
        advance(e);
        if (e.quietDepth > 0) {
            e.mult();
            continue;
        }
        holdLeft(e, v);
        if (c == '-') {
            Variant r = e.mult();
            DataVar const& rd = scalarOf(r);
            setScalar(v, [&] { return scalarOf(v) - rd; });
            continue;
        }
        int t = isPointer(v) ? 0 : typeOf(v);
        if (isScalarType(t)) {
            Variant r = e.mult();
            DataVar const& rd = scalarOf(r);
            setScalar(v, [&] { return scalarOf(v) + rd; });
        } else if (t == DT_LIST) {
            Variant r = e.mult();
            ListVar& rl = listOf(r);
            ListVar& ll = listOf(v);
            moveInto(v, Variant(ll + rl));
        } else if (t == DT_HASH) {
            Variant r = e.mult();
            HashVar& rh = hashOf(r);
            HashVar& lh = hashOf(v);
            moveInto(v, Variant(lh + rh));
        } else {
            valueError("Not a data variable");
        }
    }
}

// shift -> plus { ('<<' | '>>') plus }
void shiftRest(Zarn::Engine& e, Variant& v) {
    for (;;) {
        int c = peekCode(e);
        if (c != TK_SHL && c != TK_SHR) break;
        advance(e);
        holdLeft(e, v);
        Variant r = e.plus();
        if (e.quietDepth > 0) continue;
        DataVar const& rd = scalarOf(r);
        DataVar const& ld = scalarOf(v);
        setScalar(v, [&] { return c == TK_SHL ? (ld << rd) : (ld >> rd); });
    }
}

// le -> shift { ('<=' | '>=' | '<' | '>') shift }
void leRest(Zarn::Engine& e, Variant& v) {
    for (;;) {
        int c = peekCode(e);
        if (c != TK_LE && c != TK_GE && c != '<' && c != '>') break;
        advance(e);
        holdLeft(e, v);
        Variant r = e.shift();
        if (e.quietDepth > 0) continue;
        double b = floatOf(scalarOf(r));
        double a = floatOf(scalarOf(v));
        bool holds = c == TK_LE ? a <= b : c == TK_GE ? a >= b : c == '<' ? a < b : a > b;
        moveInto(v, truthValue(holds));
    }
}

// eq -> le { '==' le | '!=' le }
void eqRest(Zarn::Engine& e, Variant& v) {
    for (;;) {
        int c = peekCode(e);
        if (c != TK_EQ && c != TK_NE) break;
        advance(e);
        holdLeft(e, v);
        Variant r = e.le();
        if (e.quietDepth > 0) continue;
        DataVar const& rd = scalarOf(r);
        DataVar const& ld = scalarOf(v);
        bool holds;
        if (c == TK_EQ) holds = std::strcmp(textOf(ld), textOf(rd)) == 0;
        else holds = floatOf(ld) != floatOf(rd);
        moveInto(v, truthValue(holds));
    }
}

// bit_and -> eq { '&' eq }
void bitAndRest(Zarn::Engine& e, Variant& v) {
    while (accept(e, '&'))
        bitwise(e, v, [&e] { return e.eq(); }, [](DataVar const& a, DataVar const& b) { return a & b; });
}

// bit_xor -> bit_and { '^' bit_and }
void bitXorRest(Zarn::Engine& e, Variant& v) {
    while (accept(e, '^'))
        bitwise(e, v, [&e] { return e.bit_and(); }, [](DataVar const& a, DataVar const& b) { return a ^ b; });
}

// bit_or -> bit_xor { '|' bit_xor }
void bitOrRest(Zarn::Engine& e, Variant& v) {
    while (accept(e, '|'))
        bitwise(e, v, [&e] { return e.bit_xor(); }, [](DataVar const& a, DataVar const& b) { return a | b; });
}

// log_and -> bit_or { '&&' bit_or }
void logAndRest(Zarn::Engine& e, Variant& v) {
    while (accept(e, TK_AND)) {
        if (e.quietDepth > 0) {
            e.bit_or();
        } else if (truthOf(scalarOf(v))) {
            Variant r = e.bit_or();
            moveInto(v, truthValue(truthOf(scalarOf(r))));
        } else {
            ownValue(v);  // calls passed over still set the run's result, which v may view
            QuietScope quiet(e);
            e.bit_or();
        }
    }
}

// The levels from the tightest up, as the loops that follow a level's left operand.
enum Level { POWR, MULT, PLUS, SHIFT, LE, EQ, BIT_AND, BIT_XOR, BIT_OR, LOG_AND };

// The tightest level whose loop takes the token, or -1 for a token that no level takes, by the token code's low
// byte (the codes of tokens are below 256, the end token's -1 reads as 255).
struct LevelTable {
    signed char level[256];
    constexpr LevelTable() : level() {
        for (signed char& l : level) l = -1;
        level[TK_POWER] = POWR;
        level['*'] = level['/'] = level['%'] = MULT;
        level['+'] = level['-'] = PLUS;
        level[TK_SHL] = level[TK_SHR] = SHIFT;
        level[TK_LE] = level[TK_GE] = level['<'] = level['>'] = LE;
        level[TK_EQ] = level[TK_NE] = EQ;
        level['&'] = BIT_AND;
        level['^'] = BIT_XOR;
        level['|'] = BIT_OR;
        level[TK_AND] = LOG_AND;
    }
};
constexpr LevelTable kLevels;

int levelTaking(int code) { return kLevels.level[code & 0xff]; }

// The operator loops from level `from` (the level of the token at the cursor) up to `top`, on the left operand v.
// A level's loop ends at a token that its own level and the tighter ones do not take, so the loops between it and
// the level of that token would find nothing: only the loops the next token calls for are entered. A `**` left after
// one power ends the levels, as no looser loop takes it. Kept out of line, so that an operand without operator
// after it costs no more than the call of its primary.
[[gnu::noinline]] void operatorLoops(Zarn::Engine& e, Variant& v, int from, Level top) {
    for (;;) {
        switch (from) {
        case POWR: powrRest(e, v); break;
        case MULT: multRest(e, v); break;
        case PLUS: plusRest(e, v); break;
        case SHIFT: shiftRest(e, v); break;
        case LE: leRest(e, v); break;
        case EQ: eqRest(e, v); break;
        case BIT_AND: bitAndRest(e, v); break;
        case BIT_XOR: bitXorRest(e, v); break;
        case BIT_OR: bitOrRest(e, v); break;
        default: logAndRest(e, v); break;
        }
        if (from == top) return;
        if (e.cur >= e.rangeEnd) {
            // At the end of the range the looser loops that look for their token by consuming it read past the end.
            if (top >= BIT_AND) advance(e);
            return;
        }
        int next = levelTaking(peekCode(e));
        if (next <= from || next > top) return;
        from = next;
    }
}

// Reads the token an operand starts with; errors report its line and file from here on.
Token const& operandToken(Zarn::Engine& e) {
    Token const& t = advance(e);
    e.lineFromTokens = true;
    e.line = t.line;
    filenumber = t.filenumber;
    return t;
}

// A constant where an operand is expected.
Variant constantOperand(Zarn::Engine& e) { return viewOf(operandToken(e).value); }

// A primary followed by the operator loops of the levels from the tightest up to `top`.
Variant levels(Zarn::Engine& e, Level top) {
    Variant v = e.primary();
    int from = levelTaking(peekCode(e));
    if (from >= 0 && from <= top) operatorLoops(e, v, from, top);
    return v;
}

} // namespace

Variant Zarn::Engine::log_and() { return levels(*this, LOG_AND); }
Variant Zarn::Engine::bit_or() { return levels(*this, BIT_OR); }
Variant Zarn::Engine::bit_xor() { return levels(*this, BIT_XOR); }
Variant Zarn::Engine::bit_and() { return levels(*this, BIT_AND); }
Variant Zarn::Engine::eq() { return levels(*this, EQ); }
Variant Zarn::Engine::le() { return levels(*this, LE); }
Variant Zarn::Engine::shift() { return levels(*this, SHIFT); }
Variant Zarn::Engine::plus() { return levels(*this, PLUS); }
Variant Zarn::Engine::mult() { return levels(*this, MULT); }
Variant Zarn::Engine::powr() { return levels(*this, POWR); }

int interp::identifierOf(Token const& t) {
    if (t.name >= 0) return t.name;
    char const* p = t.value.text;
    if (!p) invalidElement();
    // The scanner writes identifier numbers as plain digits.
    int id = 0;
    int n = 0;
    for (; n < 9 && p[n] >= '0' && p[n] <= '9'; ++n) id = id * 10 + (p[n] - '0');
    if (n > 0 && p[n] == '\0') return id;
    return static_cast<int>(::readInt64(p));
}

namespace {

// A name where an operand is expected: a script file, a function call, a built-in variable or a
// variable reference, by the kind of its newest symbol.
[[gnu::noinline]] Variant anyNameOperand(Zarn::Engine& e, Token const& name, RefMarkers markers) {
    int id = identifierOf(name);
    int index = -1;
    if (name.code == TK_SCRIPTNAME || !e.findsymbol(index, id, 0)) {
        DataVar text = identifiers[id];
        DataVar path;
        Zarn& z = *e.owner;
        if (z.FindScript(path, text)) return e.scriptcall(path);
        raise(e, ERR_UNDECLARED, text);
    }
    Symbol& symbol = symboltable[index];
    switch (symbol.kind) {
    case SK_SCRIPT_FILE: return e.scriptcall(identifiers[symbol.id]);
    case SK_BUILTIN_FUNCTION:
    case SK_FUNCTION:
        if (markers.any()) raise(e, ERR_UNEXPECTED, DataVar("Invalid op with function call."));
        return e.function(symbol);
    case SK_BUILTIN_VARIABLE:
        if (markers.addressOf || markers.contentsOf) raise(e, ERR_UNEXPECTED, DataVar("pointer token"));
        symbol.value = e.evar(symbol);
        return variableReference(e, index, markers);
    default:
        // A read-only script variable (ARGV, ARGC) gives out no pointer that could write to it.
        if (markers.addressOf && symbol.kind == SK_VARIABLE && symbol.readOnly && e.quietDepth == 0) valueError("Variable is Read Only");
        return variableReference(e, index, markers);
    }
}

// The same, with its two common cases first: a call, and the plain read of a scalar variable.
Variant nameOperand(Zarn::Engine& e, Token const& name, RefMarkers markers) {
    if (!markers.any() && name.code == TK_IDENT) {
        int index = symboltable.newest(identifierOf(name));
        if (index >= 0) {
            Symbol& symbol = symboltable[index];
            if (symbol.kind == SK_FUNCTION || symbol.kind == SK_BUILTIN_FUNCTION) return e.function(symbol);
            if (DataVar const* scalar = plainScalarRead(e, symbol)) return viewOf(*scalar);
        }
    }
    return anyNameOperand(e, name, markers);
}

// A back-tick command: its captured output as a string, through the shell-command service.
Variant shellCommand(DataVar const& command) {
    if (!syscallHook) return Variant("no output");
    return Variant(syscallHook(command.text ? command.text : ""));
}

// The whole 64-bit integer reading of a unary operator's operand (a float truncated toward zero, nil 0).
long long unaryOperand(Zarn::Engine& e) {
    Variant v = e.expression(PT_SCALAR);
    if (e.quietDepth > 0) return 0;
    return int64Of(scalarOf(v));
}

// '!' and '~' work on the low 32 bits, as the truth and bitwise operators do.
int low32(long long n) { return static_cast<int>(static_cast<unsigned long long>(n)); }

// The primaries other than a constant and a name.
[[gnu::noinline]] Variant otherPrimary(Zarn::Engine& e) {
    Token const& t = operandToken(e);
    RefMarkers markers;
    switch (t.code) {
    case '(': {
        Variant v = e.expression(PT_ANY);
        need(e, ')');
        return v;
    }
    case '!': return Variant(low32(unaryOperand(e)) == 0 ? 1 : 0);
    case '~': return Variant(~low32(unaryOperand(e)));
    // Minus negates all 64 bits, wrapping as two's complement: -x is 0 - x for an integer.
    case '-': return Variant(static_cast<long long>(0ull - static_cast<unsigned long long>(unaryOperand(e))));
    case TK_BACKTICK:
        if (e.quietDepth > 0) return Variant(0);
        return shellCommand(t.value);
    case ',':
    case '}':
        e.prevtoken();
        return Variant(0);
    case '&':
    case '*': {
        if (t.code == '&') markers.addressOf = true;
        else markers.contentsOf = true;
        Token const& name = need(e, TK_IDENT);
        return nameOperand(e, name, markers);
    }
    case TK_INC:
    case TK_DEC: {
        markers.prefix = t.code;
        if (accept(e, '*')) markers.contentsOf = true;
        Token const& name = need(e, TK_IDENT);
        return nameOperand(e, name, markers);
    }
    case TK_SCRIPTNAME: return nameOperand(e, t, markers);
    default: break;
    }
    raise(e, ERR_OUT_OF_PLACE, DataVar((std::string("'") + find_tok_name(static_cast<unsigned char>(t.code)) + "'").c_str()));
}

} // namespace

// primary -> constant | '(' expression ')' | ('!' | '~' | '-') expression | backtick
//          | ['&' | '*' | ('++' | '--') ['*']] name
Variant Zarn::Engine::primary() {
    int c = peekCode(*this);
    if (c == TK_CONSTANT) return constantOperand(*this);
    if (c == TK_IDENT) return nameOperand(*this, operandToken(*this), RefMarkers());
    return otherPrimary(*this);
}

Variant Zarn::Engine::getvalue(Token t) {
    if (t.code == TK_CONSTANT) return Variant(t.value);
    if (t.code == TK_IDENT) {
        int index = -1;
        DataVar name = identifiers[identifierOf(t)];
        if (!findsymbol(index, name)) raise(*this, ERR_UNDECLARED, name);
    }
    return Variant(0);
}

// accumlist -> [ expression { ',' expression } ] '}'   (the '{' has been read)
Variant Zarn::Engine::accumlist() {
    ListVar list;
    for (;;) {
        skipNewlines(*this);
        Variant element = expression(PT_SCALAR);
        if (quietDepth == 0 || (!isPointer(element) && isScalarType(typeOf(element)))) list.push(scalarOf(element));
        if (!accept(*this, ',')) break;
    }
    skipNewlines(*this);
    need(*this, '}');
    return Variant(list);
}

// accumhash -> { key ('=>' | ',') (value | '{' list '}') ',' } '}'   (the '{' has been read)
Variant Zarn::Engine::accumhash() {
    HashVar hash;
    ListVar scratch;
    for (;;) {
        skipNewlines(*this);
        Token const& keyToken = advance(*this);
        if (!accept(*this, ',') && !accept(*this, TK_HASHLINK)) break;
        // A bare identifier as a key stands for its own name.
        DataVar key = keyToken.code == TK_IDENT ? identifiers[identifierOf(keyToken)] : keyToken.value;
        scratch.clear();
        skipNewlines(*this);
        if (accept(*this, '{')) {
            Variant nested = accumlist();
            scratch = listOf(nested);
        } else {
            Variant v = expression(PT_ANY);
            int t = isPointer(v) ? 0 : typeOf(v);
            if (t == DT_LIST) {
                scratch = listOf(v);
            } else if (t == DT_HASH) {
                if (quietDepth == 0) raise(*this, ERR_UNEXPECTED, key);
            } else if (isScalarType(t)) {
                scratch.Init(scalarOf(v));
            } else if (quietDepth == 0) {
                valueError("Not a data variable");
            }
        }
        hash.FindIt(key)->value = scratch;
        if (!accept(*this, ',')) break;
    }
    skipNewlines(*this);
    need(*this, '}');
    return Variant(hash);
}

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

Variant conditional(Zarn::Engine& e, ParamType kind) {
    Variant v = e.log_and();
    if (isPointer(v)) return v;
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

// log_and -> bit_or { '&&' bit_or }
Variant Zarn::Engine::log_and() {
    Variant v = bit_or();
    while (accept(*this, TK_AND)) {
        if (quietDepth > 0) {
            bit_or();
        } else if (truthOf(scalarOf(v))) {
            Variant r = bit_or();
            moveInto(v, truthValue(truthOf(scalarOf(r))));
        } else {
            ownValue(v);  // calls passed over still set the run's result, which v may view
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
    if (e.quietDepth > 0) {
        next();
        return;
    }
    scalarOf(v); // the left value is tested before the right operand is read
    holdLeft(e, v);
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
        holdLeft(*this, v);
        Variant r = le();
        if (quietDepth > 0) continue;
        DataVar const& rd = scalarOf(r);
        DataVar const& ld = scalarOf(v);
        bool holds;
        if (c == TK_EQ) holds = std::strcmp(textOf(ld), textOf(rd)) == 0;
        else holds = floatOf(ld) != floatOf(rd);
        moveInto(v, truthValue(holds));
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
        holdLeft(*this, v);
        Variant r = shift();
        if (quietDepth > 0) continue;
        double b = floatOf(scalarOf(r));
        double a = floatOf(scalarOf(v));
        bool holds = c == TK_LE ? a <= b : c == TK_GE ? a >= b : c == '<' ? a < b : a > b;
        moveInto(v, truthValue(holds));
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
        holdLeft(*this, v);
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
        holdLeft(*this, v);
        if (c == '-') {
            Variant r = mult();
            DataVar const& rd = scalarOf(r);
            setScalar(v, scalarOf(v) - rd);
            continue;
        }
        int t = isPointer(v) ? 0 : typeOf(v);
        if (isScalarType(t)) {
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
        holdLeft(*this, v);
        Variant r = powr();
        if (quietDepth > 0) continue;
        DataVar const& rd = scalarOf(r);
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
    if (accept(*this, TK_POWER)) {
        holdLeft(*this, v);
        Variant r = primary();
        if (quietDepth == 0) {
            double b = floatOf(scalarOf(r));
            double a = floatOf(scalarOf(v));
            setScalar(v, DataVar(std::pow(a, b)));
        }
    }
    return v;
}

int interp::identifierOf(Token const& t) {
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
Variant nameOperand(Zarn::Engine& e, Token const& name, RefMarkers markers) {
    int id = identifierOf(name);
    int index = -1;
    if (name.code == TK_SCRIPTNAME || !e.findsymbol(index, id, 0)) {
        DataVar text = identifiers[id];
        DataVar path;
        Zarn& z = *e.owner;
        if (z.FindFirstScript(z.userPath, path, text) || z.FindFirstScript(z.searchPath, path, text))
            return e.scriptcall(path);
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

// A back-tick command: its captured output as a string, through the shell-command service.
Variant shellCommand(DataVar const& command) {
    if (!syscallHook) return Variant("no output");
    return Variant(syscallHook(command.text ? command.text : ""));
}

// The integer reading of a unary operator's operand, low 32 bits.
int unaryOperand(Zarn::Engine& e) {
    Variant v = e.expression(PT_SCALAR);
    if (e.quietDepth > 0) return 0;
    return int32Of(scalarOf(v));
}

} // namespace

// primary -> constant | '(' expression ')' | ('!' | '~' | '-') expression | backtick
//          | ['&' | '*' | ('++' | '--') ['*']] name
Variant Zarn::Engine::primary() {
    Token const& t = advance(*this);
    lineFromTokens = true;
    line = t.line;
    filenumber = t.filenumber;
    RefMarkers markers;
    switch (t.code) {
    case TK_CONSTANT: return viewOf(t.value);
    case '(': {
        Variant v = expression(PT_ANY);
        need(*this, ')');
        return v;
    }
    case '!': return Variant(unaryOperand(*this) == 0 ? 1 : 0);
    case '~': return Variant(~unaryOperand(*this));
    case '-': return Variant(static_cast<int>(0u - static_cast<unsigned>(unaryOperand(*this))));
    case TK_BACKTICK:
        if (quietDepth > 0) return Variant(0);
        return shellCommand(t.value);
    case ',':
    case '}':
        prevtoken();
        return Variant(0);
    case '&':
    case '*': {
        if (t.code == '&') markers.addressOf = true;
        else markers.contentsOf = true;
        Token const& name = need(*this, TK_IDENT);
        return nameOperand(*this, name, markers);
    }
    case TK_INC:
    case TK_DEC: {
        markers.prefix = t.code;
        if (accept(*this, '*')) markers.contentsOf = true;
        Token const& name = need(*this, TK_IDENT);
        return nameOperand(*this, name, markers);
    }
    case TK_IDENT:
    case TK_SCRIPTNAME: return nameOperand(*this, t, markers);
    default: break;
    }
    raise(*this, ERR_OUT_OF_PLACE, DataVar((std::string("'") + find_tok_name(static_cast<unsigned char>(t.code)) + "'").c_str()));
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

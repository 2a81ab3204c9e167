// The operand level of the evaluator: constants, groups, unary operators, back-tick commands and names.
#include "interp/zarn.h"

#include "interp/evaluator.h"

using namespace interp;

int interp::identifierOf(Token const& t) {
    if (!t.value.text) invalidElement();
    return static_cast<int>(readInt64(t.value.text));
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
    default: return variableReference(e, index, markers);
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
    case TK_CONSTANT: return Variant(t.value);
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

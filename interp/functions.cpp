// Script functions and calls: declarations, parameter sets and bodies, and every call of a built-in or script function.
#include "interp/zarn.h"

#include "interp/evaluator.h"

#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <utility>

using namespace interp;

namespace {

// The type letter a declaration word gives the declared variable, or 0 for any other token.
int declaredType(int code) {
    switch (code) {
    case TK_LIST: return DT_LIST;
    case TK_HASH: return DT_HASH;
    case TK_VAR: return DT_STRING;
    case TK_FUNC: return DT_VOID;
    default: return 0;
    }
}

} // namespace

// declaration -> word ['*'] name [ '=' value | '(' params ')' body ] { ',' ['*'] name [ '=' value ] } end
bool Zarn::Engine::declarator(DeclMode mode, bool noinit) {
    stmtStart = cur;
    skipNewlines(*this);
    Token const& word = advance(*this);
    int type = declaredType(word.code);
    if (!type) {
        if (mode == DM_GLOBAL && word.code != TK_END && word.code != TK_STATEMENTS_END) {
            DataVar detail = word.code == TK_IDENT ? identifiers[identifierOf(word)] : DataVar("item");
            raise(*this, ERR_OUT_OF_PLACE, detail);
        }
        prevtoken();
        return false;
    }
    if (mode == DM_DETECT) return true;

    bool afterComma = false;
    for (;;) {
        accept(*this, '*');
        Token const& name = need(*this, TK_IDENT);
        Symbol symbol;
        symbol.id = identifierOf(name);
        symbol.value = 0;
        symbol.value.type(static_cast<DataType>(type));
        int found = -1;
        int from = mode == DM_GLOBAL ? 0 : currentscope;
        if (findsymbol(found, symbol.id, from)) raise(*this, ERR_DUPLICATE, identifiers[symbol.id]);

        if (accept(*this, '(')) {
            if (owner->option && std::strcmp(textOf(identifiers[symbol.id]), "main") != 0) {
                DataVar path;
                DataVar text = identifiers[symbol.id];
                if (owner->FindScript(path, text)) {
                    identifiers.rename(symbol.id, path);
                    symbol.kind = SK_SCRIPT_FILE;
                    symbol.value = 0;
                    prevtoken();
                    skippair('(', ')');
                    skippair('{', '}');
                    symboltable.push_back(std::move(symbol));
                    return true;
                }
            }
            if (afterComma) raise(*this, ERR_SYNTAX);
            symbol.kind = SK_FUNCTION;
            symbol.value = 0;
            prevtoken();
            Token* open = cur;
            bool inRun = !tokens.empty() && open >= tokens.data() && open < tokens.data() + tokens.size();
            symbol.position = inRun ? static_cast<int>(open - tokens.data()) : 0;
            buildproto(symbol);
            cur = open;
            compilefunction(symbol);
            symboltable.push_back(std::move(symbol));
            return true;
        }

        symbol.kind = SK_VARIABLE;
        if (!noinit && accept(*this, '=')) {
            ParamType kind = pType(static_cast<DataType>(type));
            if (kind == PT_HASH && accept(*this, '{')) moveInto(symbol.value, accumhash());
            else if (kind == PT_LIST && accept(*this, '{')) moveInto(symbol.value, accumlist());
            else moveInto(symbol.value, expression(kind));
        }
        symboltable.push_back(std::move(symbol));
        if (noinit || !accept(*this, ',')) break;
        afterComma = true;
    }
    if (!noinit) need(*this, TK_STMT_END);
    return true;
}

// params -> '(' [ word ['*'] name { ',' word ['*'] name } ] ')'
void Zarn::Engine::buildproto(Symbol& symbol) {
    need(*this, '(');
    skipNewlines(*this);
    if (accept(*this, ')')) {
        symbol.params.clear();
        return;
    }
    int count = 1;
    for (Token* p = cur;; ++p) {
        if (p >= rangeEnd || p->code == TK_END)
            raise(*this, ERR_BAD_PARAM, DataVar("Mismatched function parens"));
        if (p->code == ')') break;
        if (p->code == ',') ++count;
    }
    // The count is one signed byte.
    if (count > 127) raise(*this, ERR_BAD_PARAM, DataVar("Weird function prototype"));
    symbol.params.allocate(count);
    symbol.params.codes[0] = static_cast<char>(count);
    for (int i = 0; i < count; ++i) {
        Token const& word = advance(*this);
        int letter;
        switch (word.code) {
        case TK_VAR: letter = PT_SCALAR; break;
        case TK_LIST: letter = PT_LIST; break;
        case TK_HASH: letter = PT_HASH; break;
        default: raise(*this, ERR_BAD_PARAM, DataVar("Weird function prototype"));
        }
        skipNewlines(*this);
        if (accept(*this, '*')) letter |= kByReference;
        need(*this, TK_IDENT);
        symbol.params.codes[i + 1] = static_cast<char>(letter);
        if (!accept(*this, ',')) break;
    }
    skipNewlines(*this);
    need(*this, ')');
}

// Copies the tokens from the '(' of the parameter list to the '}' of the body into the symbol.
void Zarn::Engine::compilefunction(Symbol& symbol) {
    Token* open = cur;
    skippair('(', ')');
    skippair('{', '}');
    Token* after = cur;
    cur = open;
    symbol.body.clear();
    while (cur < after) {
        Token const& t = advance(*this);
        if (t.code == TK_END) break;
        symbol.body.push_back(t);
        symbol.body.back().changes = 0;  // what an expression does is noted per token vector
    }
    symbol.body.push_back(Token(TK_END));
}

namespace {

// The value of a call passed over without effect, by the declared return type.
Variant defaultValue(int type) {
    switch (type) {
    case DT_STRING: return Variant("");
    case DT_FLOAT: {
        double one = 1.0;
        return Variant(one);
    }
    case DT_CHAR: return Variant(32);
    case DT_LIST: return Variant(DataType(DT_LIST));
    case DT_HASH: return Variant(DataType(DT_HASH));
    default: return Variant(0);
    }
}

// The value a call gives its expression: a view of the run's result when that is a scalar (the next call or
// statement replaces the result, and the expression copies the view before anything could), else a copy.
Variant resultView(Variant const& result) {
    if (result.degree == Variant::kOwns && result.obj) {
        int t = result.obj->type;
        if (t == DT_INT || t == DT_STRING || t == DT_FLOAT || t == DT_CHAR)
            return viewOf(*static_cast<DataVar const*>(result.obj));
    }
    return copyOf(result);
}

bool isDeclarationWord(int code) { return code == TK_VAR || code == TK_LIST || code == TK_HASH || code == TK_FUNC; }

// A built-in's last argument that is the plain name of a hash variable: the variable's hash, lent to the built-in
// as a reference rather than copied (a walk over keys(h) copies no hash). Nothing is evaluated between this read and
// the call, so the hash stays as it is read. Null for any other argument.
VarObj* lentHash(Zarn::Engine& e) {
    if (e.quietDepth > 0 || e.cur + 1 >= e.rangeEnd || e.cur->code != TK_IDENT || e.cur[1].code != ')') return nullptr;
    const int index = symboltable.newest(identifierOf(*e.cur));
    if (index < 0) return nullptr;
    Symbol const& symbol = symboltable[index];
    Variant const& value = symbol.value;
    if (symbol.kind != SK_VARIABLE || value.degree != Variant::kOwns || !value.obj || value.obj->type != DT_HASH)
        return nullptr;
    advance(e);
    e.statementHead = nullptr;
    return value.obj;
}

// One argument, read for the parameter code of its slot.
Variant argument(Zarn::Engine& e, int code, bool script) {
    bool byReference = script && (code & kByReference);
    int kind = code & 0x7f;
    if (byReference) {
        Variant v = e.expression(PT_ANY);
        if (!isPointer(v)) valueError("parameter eval does not result in pointer.");
        int t = typeOf(pointee(v));
        if (isScalarType(t)) t = PT_SCALAR;
        if (t != kind) valueError("parameter eval does not result in desired data type.");
        return v;
    }
    if (!script && kind == PT_HASH)
        if (VarObj* hash = lentHash(e)) return Variant(Variant::ReferTo{}, hash);
    ParamType wanted;
    switch (kind) {
    case PT_HASH: wanted = PT_HASH; break;
    case PT_LIST: wanted = PT_LIST; break;
    case PT_SCALAR:
    case DT_CHAR:
    case DT_NIL:
    case DT_FLOAT:
    case DT_INT:
    case DT_STRING: wanted = PT_SCALAR; break;
    case PT_ANY:
    case PT_NOTHASH: wanted = PT_ANY; break;
    default: valueError("function call with unknown type as parameter.");
    }
    Variant v = e.expression(wanted);
    if (kind == PT_NOTHASH && !isPointer(v) && typeOf(v) == DT_HASH) valueError("Cannot allow hash here.");
    if (script && isPointer(v)) valueError("parameter eval results in pointer.");
    return v;
}

// The handler's result converted to the declared return type of a built-in (an owned list or hash is taken).
Variant convertResult(Variant& r, int type) {
    switch (type) {
    case DT_INT: return Variant(int64Of(scalarOf(r)));
    case DT_STRING: {
        Variant s(scalarOf(r));
        s.type(DT_STRING);
        return s;
    }
    case DT_FLOAT: {
        double f = floatOf(scalarOf(r));
        return Variant(f);
    }
    case DT_CHAR: return Variant(static_cast<int>(static_cast<signed char>(atoiOf(scalarOf(r)) & 0xff)));
    case DT_LIST:
    case DT_HASH: {
        // An owned result is passed on as it is; a reference is copied as its value.
        Variant copy = r.degree == Variant::kOwns ? std::move(r) : copyOf(r);
        if (type == DT_LIST) listOf(copy);
        else hashOf(copy);
        return copy;
    }
    default: return copyOf(r);
    }
}

// The arguments of a call with parameter set `params`: none without a parameter set ("()" must follow), none
// when the call has no argument list, else one per slot up to the closing ')'.
void readArguments(Zarn::Engine& e, Stak& args, ParamSet const& params, bool noArgumentList, bool script) {
    if (!params.present()) {
        need(e, '(');
        need(e, ')');
        return;
    }
    if (noArgumentList) return;
    need(e, '(');
    int count = params.count();
    int magnitude = count < 0 ? -count : count;
    for (int slot = 1;; ++slot) {
        int code;
        if (slot <= magnitude) code = params.code(slot);
        else if (count < 0) code = params.code(magnitude);
        else break;
        if (peekCode(e) == ')') break;
        args.push_back(argument(e, code, script));
        if (!accept(e, ',')) break;
    }
    skipNewlines(e);
    need(e, ')');
}

// The argument vector of one call: one per nesting depth of the calls in progress, kept emptied with its room for
// the calls that follow.
class CallArguments {
public:
    CallArguments() {
        if (depth_ == vectors_.size()) vectors_.push_back(std::make_unique<Stak>());
        args_ = vectors_[depth_++].get();
    }
    ~CallArguments() {
        args_->clear();
        --depth_;
    }
    CallArguments(CallArguments const&) = delete;
    CallArguments& operator=(CallArguments const&) = delete;
    Stak& operator*() { return *args_; }

private:
    static inline std::vector<std::unique_ptr<Stak>> vectors_;
    static inline size_t depth_ = 0;
    Stak* args_;
};

bool isParameterWord(int code) { return code == TK_VAR || code == TK_LIST || code == TK_HASH; }

// Reads the parameter list at the head of a function's body once, for the calls that follow (see Symbol).
void readParameters(Symbol& symbol) {
    std::vector<Token> const& body = symbol.body;
    symbol.bodyStart = 0;
    symbol.paramIds.clear();
    std::vector<int> ids;
    size_t i = 0;
    auto code = [&](size_t k) { return k < body.size() ? int{body[k].code} : int{TK_END}; };
    auto skipLines = [&] {
        while (code(i) == TK_NEWLINE) ++i;
    };
    if (code(i++) != '(') return;
    skipLines();
    if (code(i) != ')') {
        for (;;) {
            if (!isParameterWord(code(i++))) return;
            if (code(i) == '*') ++i;
            if (code(i) != TK_IDENT) return;
            int id = identifierOf(body[i++]);
            for (int seen : ids)
                if (seen == id) return;
            ids.push_back(id);
            if (code(i) != ',') break;
            ++i;
            skipLines();
        }
        skipLines();
        if (code(i) != ')') return;
    }
    ++i;
    skipLines();
    // The stored tokens end with the body's '}' and an end token.
    if (code(i) != '{' || body.size() < i + 3 || body[body.size() - 2].code != '}') return;
    symbol.paramIds = std::move(ids);
    symbol.bodyStart = static_cast<int>(i) + 1;
}

// Binds the arguments to the parameters declared at the head of the function's body and runs the body; the cursor,
// range and scope are put back afterwards, whatever happens.
void runBody(Zarn::Engine& e, Symbol& function, Stak& args) {
    std::vector<Token>& body = function.body;
    RunNesting nesting;
    RunState state(&e);
    int mark = static_cast<int>(symboltable.size());
    currentscope = mark;
    e.cur = body.data();
    e.rangeEnd = body.data() + body.size();
    if (function.bodyStart < 0) readParameters(function);
    if (function.bodyStart > 0 && function.paramIds.size() == args.size()) {
        // A plain list with one argument per parameter: the tokens up to the '{' are read as the declarations
        // would read them (one poll each), and each parameter takes its argument.
        for (Token const* start = body.data() + function.bodyStart; e.cur < start;) advance(e);
        for (size_t k = 0; k < args.size(); ++k)
            symboltable.pushVariable(function.paramIds[k], std::move(args[k]));
        // The body's '}' is the last token before the end token that closes the stored tokens.
        // The function's body is the known block for the length of its call.
        SavedValue<KnownBlock> block(functionBlock, {e.cur - 1, body.data() + body.size() - 2});
        e.compound_statement(mark);
        return;
    }
    need(e, '(');
    size_t bound = 0;
    for (; bound < args.size(); ++bound) {
        skipNewlines(e);
        if (!e.declarator(DM_LOCAL, true)) break;
        moveInto(symboltable.back().value, std::move(args[bound]));
        if (bound + 1 < args.size()) accept(e, ',');
    }
    skipNewlines(e);
    int next = peekCode(e);
    if (bound < args.size() || next == ',' || (args.empty() && isDeclarationWord(next))) {
        state.restoreCursor();  // the mismatch is reported at the call
        raise(e, ERR_MISMATCHED_ARGS);
    }
    need(e, ')');
    skipNewlines(e);
    need(e, '{');
    e.compound_statement(mark);
}

// What a call of a built-in function takes from its symbol before its arguments are read.
struct BuiltinCall {
    int returnType;
    int count;  // the parameter set's signed count, 0 without a set
    BuiltinHandler handler;
    int selector;
};

// Runs a built-in function's handler on the arguments read for it and gives the value its call has.
[[gnu::noinline]] Variant callBuiltin(Zarn::Engine& e, Stak& args, BuiltinCall const& call, bool wholeStatement,
                                      bool dropped, bool inStoringStatement) {
    int returnType = call.returnType;
    int count = call.count;
    int n = static_cast<int>(args.size());
    if (count >= 0 && n != count) raiseUnstamped(ERR_WRONG_PARAM_COUNT);
    if (count < 0 && n < -count - 1) raiseUnstamped(ERR_TOO_FEW_PARAMS);
    Variant r = [&] {
        SavedValue<bool> unused(builtinResultUnused, dropped);
        return call.handler(&args, call.selector);
    }();
    // A whole statement stores the value as the result itself, at once.
    if (wholeStatement) return convertResult(r, returnType);
    Variant value = convertResult(r, returnType);
    // A list or hash within a statement that stores its own value is not copied to be kept as the result as well.
    if (inStoringStatement && !isScalarType(typeOf(value))) return value;
    moveInto(e.result, std::move(value));
    e.resultIsZero = false;
    return resultView(e.result);
}

} // namespace

Variant Zarn::Engine::function(Symbol& symbol) {
    // The name token is the one just read; a call that makes up a whole statement is known by it.
    bool wholeStatement = statementIsCall && statementHead == cur - 1;
    bool dropped = wholeStatement && statementValueDropped;
    bool inStoringStatement = std::less_equal<Token const*>()(storingStatement, cur - 1) &&
                              std::less<Token const*>()(cur - 1, storingStatementEnd);
    statementHead = nullptr;
    resultIsZero = true;
    // The call keeps its own copy of the symbol's kind and types; the parameter set is read in place, as only a
    // declaration gives a symbol one and the symbol of a function being called stays while its arguments are read.
    int kind = symbol.kind;
    int returnType = typeOf(symbol.value);
    ParamSet const& params = symbol.params;
    int count = params.present() ? params.count() : 0;
    BuiltinCall const builtin{returnType, count, symbol.handler, symbol.selector};

    if (kind != SK_BUILTIN_FUNCTION && kind != SK_FUNCTION) raise(*this, ERR_NOT_FUNCTION);

    bool noArgumentList = params.present() && (count == 0 || count == -1) && peekCode(*this) != '(';
    if (quietDepth > 0) {
        if (!noArgumentList) skippair('(', ')');
        moveInto(result, defaultValue(kind == SK_FUNCTION ? DT_INT : returnType));
        resultIsZero = false;
        return copyOf(result);
    }

    bool script = kind == SK_FUNCTION;
    CallArguments arguments;
    Stak& args = *arguments;
    readArguments(*this, args, params, noArgumentList, script);

    if (!script) return callBuiltin(*this, args, builtin, wholeStatement, dropped, inStoringStatement);

    // The body is run where the symbol keeps it: a symbol never moves, and the function's own symbol
    // lies below the scope of the call, so nothing the body does can remove or change it (a
    // redefinition adds a new symbol).
    runBody(*this, symbol, args);
    returnFlag = breakFlag = continueFlag = false;
    settleResult(*this);
    if (inStoringStatement && !isScalarType(typeOf(result))) {
        // A list or hash goes to the expression as it is; the statement stores the result anew.
        Variant value(std::move(result));
        resultIsZero = true;
        return value;
    }
    return resultView(result);
}

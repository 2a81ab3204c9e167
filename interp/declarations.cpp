// Declarations: script variables with their initial values, script functions with their parameter sets and bodies.
#include "interp/zarn.h"

#include "interp/evaluator.h"

#include <cstring>
#include <string>

using namespace interp;

namespace {

// The type letter a declaration word gives the declared variable, or 0 for any other token.
int declaredType(int code) {
    // A var declaration gives its variable the string type letter, and func gives the void type
    // letter, so a func word declares a symbol whose value starts as a void.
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
    // The word is taken with advance, so a word that is not a declaration must be put back with
    // prevtoken before returning false. At global level, any such word other than the end of the
    // input or of the statements raises ERR_OUT_OF_PLACE, naming the identifier's text or "item".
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
    // DM_DETECT only reports that a declaration starts here, and the word stays consumed.
    if (mode == DM_DETECT) return true;

    // Set for every name after the first, where a function may not be declared.
    bool afterComma = false;
    for (;;) {
        // A '*' before the name is consumed and recorded nowhere for a declared symbol.
        accept(*this, '*');
        Token const& name = need(*this, TK_IDENT);
        Symbol symbol;
        symbol.id = identifierOf(name);
        symbol.value = 0;
        symbol.value.type(static_cast<DataType>(type));
        int found = -1;
        // A global declaration searches from scope 0 and any other from currentscope; a name found
        // there raises ERR_DUPLICATE.
        int from = mode == DM_GLOBAL ? 0 : currentscope;
        if (findsymbol(found, symbol.id, from)) raise(*this, ERR_DUPLICATE, identifiers[symbol.id]);

        if (accept(*this, '(')) {
            // With the owner's option set, a function other than main whose name finds a script
            // file on userPath, then searchPath, becomes an SK_SCRIPT_FILE symbol. Its identifier
            // text is replaced by the path, and its parameter list and body are skipped unread.
            if (owner->option && std::strcmp(textOf(identifiers[symbol.id]), "main") != 0) {
                DataVar path;
                DataVar text = identifiers[symbol.id];
                if (owner->FindFirstScript(owner->userPath, path, text) ||
                    owner->FindFirstScript(owner->searchPath, path, text)) {
                    identifiers[symbol.id] = path;
                    symbol.kind = SK_SCRIPT_FILE;
                    symbol.value = 0;
                    // accept consumed the '(', and skippair must read the '(' itself.
                    prevtoken();
                    skippair('(', ')');
                    skippair('{', '}');
                    symboltable.push_back(symbol);
                    return true;
                }
            }
            if (afterComma) raise(*this, ERR_SYNTAX);
            symbol.kind = SK_FUNCTION;
            symbol.value = 0;
            prevtoken();
            Token* open = cur;
            // The position is the index of the '(' in the run's token vector; tokens read from any
            // other array give 0.
            bool inRun = !tokens.empty() && open >= tokens.data() && open < tokens.data() + tokens.size();
            symbol.position = inRun ? static_cast<int>(open - tokens.data()) : 0;
            buildproto(symbol);
            // buildproto leaves the cursor after ')', and compilefunction must start again from
            // the '('.
            cur = open;
            compilefunction(symbol);
            symboltable.push_back(symbol);
            return true;
        }

        symbol.kind = SK_VARIABLE;
        // With noinit no '=' is looked for. A hash or list variable followed by '{' takes a braced
        // literal, and anything else takes an expression of the type's parameter kind.
        if (!noinit && accept(*this, '=')) {
            ParamType kind = pType(static_cast<DataType>(type));
            if (kind == PT_HASH && accept(*this, '{')) symbol.value = accumhash();
            else if (kind == PT_LIST && accept(*this, '{')) symbol.value = accumlist();
            else symbol.value = expression(kind);
        }
        symboltable.push_back(symbol);
        // With noinit only one name is declared, and no statement end is required after it.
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
    // The parameters are counted by the commas before the first ')', without moving the cursor;
    // for example, (var a, list b) gives 2.
    for (Token* p = cur;; ++p) {
        if (p >= rangeEnd || p->code == TK_END)
            raise(*this, ERR_BAD_PARAM, DataVar("Mismatched function parens"));
        if (p->code == ')') break;
        if (p->code == ',') ++count;
    }
    // The count is one signed byte.
    if (count > 127) raise(*this, ERR_BAD_PARAM, DataVar("Weird function prototype"));
    symbol.params.allocate(count);
    // codes[0] holds the count and codes[1..count] one letter each; for example, (var a, hash *h)
    // gives 2, PT_SCALAR, PT_HASH|kByReference.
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
        // A parameter with no ',' after it ends the list, and the ')' must then follow.
        if (!accept(*this, ',')) break;
    }
    skipNewlines(*this);
    need(*this, ')');
}

// Copies the tokens from the '(' of the parameter list to the '}' of the body into the symbol.
void Zarn::Engine::compilefunction(Symbol& symbol) {
    // The two skippair calls find the token after the body's '}'. The cursor is then rewound so
    // that each token from the '(' to the '}' is copied through advance, with the break poll
    // applying, and a TK_END closes the copy.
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
    }
    symbol.body.push_back(Token(TK_END));
}

// The token cursor of a run: reading tokens with the user-break poll, look-ahead, needed tokens and balanced pairs.
#include "interp/zarn.h"

Zarn::Engine::Engine(Zarn* owner) : owner(owner) {
    initialize();
}

void Zarn::Engine::initialize() {
    quietDepth = 0;
    line = 1;
    running = false;
    breakFlag = false;
    returnFlag = false;
    continueFlag = false;
    inSwitch = false;
    lineFromTokens = false;
    tokens.clear();
}

int Zarn::Engine::LineNumber() {
    // Past the end of the range there is no token to ask: the line of the last token read stays.
    if (lineFromTokens && cur && cur != rangeEnd) line = cur->line;
    return line;
}

Token Zarn::Engine::thistoken() {
    if (!cur || cur == rangeEnd) return Token(TK_END);
    return *cur;
}

void Zarn::Engine::prevtoken() {
    --cur;
}

Token Zarn::Engine::bumpIter() {
    if (interp::userBreakHook && interp::userBreakHook()) throw ZaBreakException(LineNumber());
    if (cur == rangeEnd) throw ZaException(ERR_UNEXPECTED_EOF, LineNumber(), DataVar(""));
    if (lineFromTokens) line = cur->line;
    return *cur++;
}

Token Zarn::Engine::nexttoken() {
    return bumpIter();
}

namespace {

bool matches(short code, int wanted) {
    if (wanted == TK_STMT_END) return code == ';' || code == TK_NEWLINE;
    return code == wanted;
}

// The detail of a missing token: "'name'".
DataVar quotedName(int code) {
    DataVar detail("'");
    detail += find_tok_name(static_cast<unsigned char>(code));
    detail += "'";
    return detail;
}

}  // namespace

bool Zarn::Engine::istoken(int code) {
    const Token t = nexttoken();
    if (matches(t.code, code)) return true;
    prevtoken();
    return false;
}

bool Zarn::Engine::skiptoken(int code) {
    return istoken(code);
}

Token Zarn::Engine::needtoken(int code) {
    Token t = nexttoken();
    if (code == TK_STMT_END) {
        if (t.code == ';') return t;
        if (t.code == TK_NEWLINE) {
            t.code = ';';
            return t;
        }
        throw ZaException(ERR_MISSING, LineNumber(), DataVar("End of Statement"));
    }
    if (t.code == code) return t;
    throw ZaException(ERR_MISSING, LineNumber(), quotedName(code));
}

void Zarn::Engine::skiptokens(int code) {
    while (cur && cur != rangeEnd && cur->code == code) bumpIter();
}

void Zarn::Engine::skippair(int open, int close) {
    const errs unmatched = open == '{' ? ERR_BRACES : ERR_PARENS;
    skiptokens(TK_NEWLINE);
    Token t = nexttoken();
    if (t.code != open) throw ZaException(unmatched, LineNumber(), DataVar(""));
    for (int depth = 1; depth > 0;) {
        skiptokens(TK_NEWLINE);
        t = nexttoken();
        if (t.code == TK_END) throw ZaException(unmatched, LineNumber(), DataVar(""));
        if (t.code == open) {
            ++depth;
        } else if (t.code == close) {
            --depth;
        }
    }
}

Token Zarn::Engine::skiptotoken(int code) {
    for (;;) {
        Token t = nexttoken();
        if (t.code == code || t.code == TK_END) return t;
    }
}

int Zarn::Engine::isDataType() {
    const Token t = nexttoken();
    if (t.code == TK_HASH || t.code == TK_LIST || t.code == TK_VAR) return t.code;
    prevtoken();
    return 0;
}

int Zarn::Engine::isAssignment() {
    const Token t = nexttoken();
    if (isAssignmentToken(t.code)) return t.code;
    prevtoken();
    return 0;
}

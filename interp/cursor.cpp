// The token cursor of a run: reading tokens with the user-break poll, look-ahead, needed tokens and balanced pairs.
#include "interp/cursor.h"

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

namespace {

// `advance` that also keeps the line of the token read, which is the line an error reports once the cursor has
// reached the end of the range. The members read through it.
Token const& readTracked(Zarn::Engine& e) {
    Token const& t = interp::advance(e);
    if (e.lineFromTokens) e.line = t.line;
    return t;
}

}  // namespace

Token Zarn::Engine::bumpIter() {
    return readTracked(*this);
}

Token Zarn::Engine::nexttoken() {
    return bumpIter();
}

void interp::pollForBreak(Zarn::Engine& e) {
    tokensBeforePoll = userBreakInterval;
    // The report names the line of the token about to be read.
    if (userBreakHook()) throw ZaBreakException(e.LineNumber());
}

bool interp::userBreakRequested() { return userBreakHook != nullptr && userBreakHook(); }

void interp::raiseUserBreak() {
    Zarn::Engine* engine = pInterp != nullptr ? pInterp->currentEngine : nullptr;
    throw ZaBreakException(engine != nullptr ? engine->LineNumber() : 0);
}

void interp::pastTheRange(Zarn::Engine& e) {
    throw ZaException(ERR_UNEXPECTED_EOF, e.LineNumber(), DataVar(""));
}

void interp::missingToken(Zarn::Engine& e, int code) {
    readTracked(e);
    if (code == TK_STMT_END) throw ZaException(ERR_MISSING, e.LineNumber(), DataVar("End of Statement"));
    DataVar detail("'");
    detail += find_tok_name(static_cast<unsigned char>(code));
    detail += "'";
    throw ZaException(ERR_MISSING, e.LineNumber(), detail);
}

bool Zarn::Engine::istoken(int code) {
    return interp::accept(*this, code);
}

bool Zarn::Engine::skiptoken(int code) {
    return istoken(code);
}

Token Zarn::Engine::needtoken(int code) {
    Token t = interp::need(*this, code);
    if (code == TK_STMT_END) t.code = ';';  // a newline ends the statement as a ';' does
    return t;
}

void Zarn::Engine::skiptokens(int code) {
    while (cur < rangeEnd && cur->code == code) readTracked(*this);
}

void interp::passTo(Zarn::Engine& e, Token* to) {
    if (to <= e.cur) return;
    if (userBreakHook) {
        // Each stretch up to the token whose read runs out the countdown is passed at once; that token is read.
        while (to - e.cur >= tokensBeforePoll) {
            e.cur += tokensBeforePoll > 1 ? tokensBeforePoll - 1 : 0;
            tokensBeforePoll = 1;
            readTracked(e);
        }
        tokensBeforePoll -= static_cast<int>(to - e.cur);
    }
    e.cur = to;
    if (e.lineFromTokens) e.line = to[-1].line;
}

void Zarn::Engine::skippair(int open, int close) {
    const errs unmatched = open == '{' ? ERR_BRACES : ERR_PARENS;
    skiptokens(TK_NEWLINE);
    if (readTracked(*this).code != open) throw ZaException(unmatched, LineNumber(), DataVar(""));
    // The tokens up to the matching one are passed as reading them one by one would pass them.
    int depth = 1;
    for (Token* t = cur; t < rangeEnd;) {
        const int c = t++->code;
        if (c == TK_END) {
            interp::passTo(*this, t);
            throw ZaException(unmatched, LineNumber(), DataVar(""));
        }
        if (c == open) {
            ++depth;
        } else if (c == close && --depth == 0) {
            interp::passTo(*this, t);
            return;
        }
    }
    interp::passTo(*this, rangeEnd);
    readTracked(*this);  // past the end of the range
}

Token Zarn::Engine::skiptotoken(int code) {
    for (;;) {
        Token const& t = readTracked(*this);
        if (t.code == code || t.code == TK_END) return t;
    }
}

int Zarn::Engine::isDataType() {
    const int c = readTracked(*this).code;
    if (c == TK_HASH || c == TK_LIST || c == TK_VAR) return c;
    prevtoken();
    return 0;
}

int Zarn::Engine::isAssignment() {
    const int c = readTracked(*this).code;
    if (isAssignmentToken(c)) return c;
    prevtoken();
    return 0;
}

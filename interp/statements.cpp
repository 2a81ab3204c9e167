// Statements executed straight from the token stream: blocks, loops, if, switch, break, continue and return.
#include "interp/zarn.h"

#include "interp/evaluator.h"

#include <cstring>

using namespace interp;

namespace {

bool isEndMarker(int code) { return code == TK_STATEMENTS_END || code == TK_INTERACTIVE_END || code == TK_END; }

// The truth of a condition; while passing over code the condition counts as false, whatever its
// value, so that both branches are consumed once and no value error can arise.
bool condition(Zarn::Engine& e, Variant const& v) { return e.quietDepth == 0 && conditionHolds(v); }

// The ')' that closes the '(' at `open`, looked for before `end`; `end` when there is none.
Token const* closingParen(Token const* open, Token const* end) {
    int depth = 0;
    for (Token const* t = open; t < end; ++t) {
        if (t->code == '(') ++depth;
        else if (t->code == ')' && --depth == 0) return t;
    }
    return end;
}

// True when the statement at t (past any newlines) stores the run's result whatever happens: an expression
// statement that starts with a name, or a for or while loop whose body is one, since the loop passes over its body
// once more when it ends.
bool replacesResult(Token const* t, Token const* end) {
    while (t < end && t->code == TK_NEWLINE) ++t;
    if (t >= end) return false;
    if (t->code == TK_IDENT) return true;
    if ((t->code != TK_FOR && t->code != TK_WHILE) || t + 1 >= end || t[1].code != '(') return false;
    t = closingParen(t + 1, end);
    if (t >= end) return false;
    for (++t; t < end && t->code == TK_NEWLINE; ++t) {
    }
    return t < end && t->code == TK_IDENT;
}

// Notes the statement at the cursor, which starts with a name: whether it is one call, name '(' ... ')' and its
// end, and whether its value is replaced unread. That holds for the unbraced body of a for or while loop, which
// the loop passes over once more when it ends (so the last value is that pass's), and for a statement followed
// by one that stores the result (replacesResult).
void noteStatement(Zarn::Engine& e) {
    Token const* t = e.cur;
    Token const* end = e.rangeEnd;
    e.statementHead = t;
    e.statementIsCall = false;
    e.storingStatement = t;
    e.storingStatementEnd = t;
    e.statementValueDropped = t == e.loopBodyStatement;
    int depth = 0;
    for (; t < end; ++t) {
        int c = t->code;
        if (c == '(' || c == '[' || c == '{') ++depth;
        else if (c == ')' || c == ']' || c == '}') --depth;
        else if (depth == 0 && (c == ';' || c == TK_NEWLINE)) break;
        if (depth < 0) return;
    }
    if (t >= end) return;
    e.storingStatementEnd = t;
    // The call's own parentheses must span the statement.
    e.statementIsCall = e.cur[1].code == '(' && t[-1].code == ')' && closingParen(e.cur + 1, t) == t - 1;
    if (replacesResult(t + 1, end)) e.statementValueDropped = true;
}

// Stores a statement's value as the run's result. A scalar another value holds is copied into the result's own
// scalar, whose room is kept.
void storeResult(Zarn::Engine& e, Variant&& v) {
    Variant& result = e.result;
    e.resultIsZero = false;
    if (isView(v) && result.degree == Variant::kOwns && result.obj) {
        int t = result.obj->type;
        if (t == DT_INT || t == DT_STRING || t == DT_FLOAT || t == DT_CHAR) {
            *static_cast<DataVar*>(result.obj) = *static_cast<DataVar const*>(v.obj);
            return;
        }
    }
    ownValue(v);
    moveInto(result, std::move(v));
}

// Notes the loop body at the cursor when it is not a block.
void noteLoopBody(Zarn::Engine& e) {
    Token const* t = e.cur;
    while (t < e.rangeEnd && t->code == TK_NEWLINE) ++t;
    if (t < e.rangeEnd && t->code != '{') e.loopBodyStatement = t;
}


} // namespace

bool Zarn::Engine::declarators(DeclMode mode) {
    while (declarator(mode, false)) {
    }
    return false;
}

// statements -> '{' compound | statement
void Zarn::Engine::statements() {
    checkStack(*this);
    skipNewlines(*this);
    if (accept(*this, '{')) compound_statement(static_cast<int>(symboltable.size()));
    else statement();
    skipNewlines(*this);
}

// compound -> declarations { statements } '}'   (the '{' has been read)
void Zarn::Engine::compound_statement(int mark, bool braced) {
    Token* blockStart = cur;
    skipNewlines(*this);
    int savedScope = currentscope;
    currentscope = mark;
    interp::ErasingScopeMark erasing(mark);
    declarators(DM_LOCAL);
    for (;;) {
        int c = peekCode(*this);
        if (c == '}' || isEndMarker(c)) {
            advance(*this);
            break;
        }
        if (breakFlag || returnFlag || continueFlag) break;
        statements();
    }
    if (breakFlag || returnFlag || continueFlag) {
        if (braced) {
            // Pass over the whole block from its '{', wherever inside it the flag was raised.
            cur = blockStart - 1;
            if (cur == functionBlock.open) passTo(*this, functionBlock.close + 1);
            else skippair('{', '}');
        } else {
            // The top-level statements of a run: nothing after them is executed.
            cur = rangeEnd;
        }
    }
    outofscope();
    currentscope = savedScope;
}

void Zarn::Engine::interactive_statement(int mark) {
    skipNewlines(*this);
    if (accept(*this, '{')) {
        compound_statement(mark);
        return;
    }
    if (declarator(DM_DETECT, false)) {
        for (;;) {
            int c = peekCode(*this);
            if (cur >= rangeEnd) return;
            advance(*this);
            if (c == '}' || isEndMarker(c) || c == ';' || c == TK_NEWLINE) return;
        }
    }
    for (;;) {
        int c = peekCode(*this);
        if (c == '}' || isEndMarker(c)) {
            advance(*this);
            return;
        }
        // A break, continue or return outside every brace ends the text's statements.
        if (breakFlag || returnFlag || continueFlag) return;
        statements();
    }
}

void Zarn::Engine::skip_statements() {
    skipNewlines(*this);
    if (peekCode(*this) == '{') {
        skippair('{', '}');
        return;
    }
    QuietScope quiet(*this);
    statements();
}

// The loops and the switch are kept out of line, so that the dispatch of the common statements stays small.

// for -> 'for' '(' [init] ';' [cond] ';' [step] ')' statements
[[gnu::noinline]] static void forStatement(Zarn::Engine& e) {
    Token* head = e.cur;
    need(e, '(');
    if (!accept(e, ';')) {
        e.expression(PT_ANY);
        need(e, ';');
    }
    Token* cond = e.cur;
    e.cur = head;
    e.skippair('(', ')');
    Token* body = e.cur;
    e.breakFlag = e.returnFlag = false;
    e.cur = cond;
    for (;;) {
        if (!accept(e, TK_STMT_END)) {
            Variant c = readValue(e, PT_SCALAR);
            if (e.quietDepth == 0 && typeOf(c) == DT_STRING) raise(e, ERR_SYNTAX);
            bool holds = condition(e, c);
            need(e, TK_STMT_END);
            if (!holds && e.quietDepth == 0) break;
        }
        e.continueFlag = false;
        Token* step = e.cur;
        if (e.quietDepth == 0) {
            e.cur = body;
            noteLoopBody(e);
            e.statements();
            if (e.breakFlag || e.returnFlag) break;
            e.cur = step;
        }
        if (!accept(e, ')')) {
            // Nobody reads the step's value.
            e.statementHead = e.cur;
            e.statementIsCall = false;
            e.statementValueDropped = true;
            readValue(e, PT_SCALAR);
            need(e, ')');
        }
        // Passing over code, the head is read once and the body passed over below.
        if (e.quietDepth > 0) break;
        e.cur = cond;
    }
    e.cur = body;
    e.skip_statements();
    e.breakFlag = e.returnFlag = e.continueFlag = false;
}

// while -> 'while' '(' cond ')' statements
[[gnu::noinline]] static void whileStatement(Zarn::Engine& e) {
    Token* start = e.cur;
    e.breakFlag = e.returnFlag = false;
    for (;;) {
        e.continueFlag = false;
        e.cur = start;
        need(e, '(');
        Variant c = readValue(e, PT_SCALAR);
        bool holds = condition(e, c);
        need(e, ')');
        if (!holds) {
            e.skip_statements();
            break;
        }
        noteLoopBody(e);
        e.statements();
        if (e.breakFlag || e.returnFlag) break;
    }
    e.breakFlag = e.returnFlag = e.continueFlag = false;
}

// do -> 'do' statements 'while' '(' cond ')'
[[gnu::noinline]] static void doStatement(Zarn::Engine& e) {
    Token* start = e.cur;
    e.breakFlag = e.returnFlag = false;
    for (;;) {
        e.continueFlag = false;
        e.cur = start;
        e.statements();
        need(e, TK_WHILE);
        need(e, '(');
        Variant c = readValue(e, PT_SCALAR);
        bool holds = condition(e, c);
        need(e, ')');
        if (!holds || e.breakFlag || e.returnFlag) break;
    }
    e.breakFlag = e.returnFlag = e.continueFlag = false;
}

// if -> 'if' '(' cond ')' statements [ 'else' statements ]
static void ifStatement(Zarn::Engine& e) {
    need(e, '(');
    Variant c = readValue(e, PT_SCALAR);
    bool holds = condition(e, c);
    need(e, ')');
    if (holds) {
        e.statements();
        skipNewlines(e);
        if (accept(e, TK_ELSE)) {
            skipNewlines(e);
            e.skip_statements();
        }
    } else {
        e.skip_statements();
        skipNewlines(e);
        if (accept(e, TK_ELSE)) {
            skipNewlines(e);
            e.statements();
        }
    }
}

// Moves the cursor up to the next case or default label of the block ending at `close` (its '}'),
// passing nested blocks whole.
static void searchForward(Zarn::Engine& e, Token* close) {
    while (e.cur < close) {
        int c = e.cur->code;
        if (c == TK_CASE || c == TK_DEFAULT) return;
        if (c == '{') e.skippair('{', '}');
        else advance(e);
    }
}

static void runCase(Zarn::Engine& e) {
    do {
        e.inSwitch = true;
        e.statements();
        e.inSwitch = false;
    } while (!e.breakFlag && !e.returnFlag && !e.continueFlag);
}

// switch -> 'switch' value '{' { 'case' value ':' | 'default' ':' | statements } '}'
[[gnu::noinline]] static void switchStatement(Zarn::Engine& e) {
    Variant v = e.expression(PT_SCALAR);
    skipNewlines(e);
    Token* open = e.cur;
    e.skippair('{', '}');
    Token* end = e.cur;
    if (e.quietDepth > 0) return;
    DataVar key = scalarOf(v);
    char const* keyText = textOf(key);
    e.cur = open + 1;
    Token* defaultPos = nullptr;
    for (;;) {
        skipNewlines(e);
        if (accept(e, TK_CASE)) {
            Variant cv = readValue(e, PT_SCALAR);
            bool match = std::strcmp(textOf(scalarOf(cv)), keyText) == 0;
            need(e, ':');
            if (match) {
                runCase(e);
                break;
            }
            searchForward(e, end - 1);
            continue;
        }
        if (accept(e, TK_DEFAULT)) {
            need(e, ':');
            defaultPos = e.cur;
            searchForward(e, end - 1);
            continue;
        }
        if (defaultPos) {
            e.cur = defaultPos;
            runCase(e);
        }
        break;
    }
    e.cur = end;
    e.breakFlag = e.returnFlag = e.continueFlag = false;
}

void Zarn::Engine::statement() {
    int code = peekCode(*this);
    // An end marker is an empty statement that stays for the enclosing block to end at.
    if (isEndMarker(code)) return;
    Token const& t = advance(*this);
    switch (t.code) {
    case ';':
        return;
    case TK_IDENT: {
        prevtoken();
        if (quietDepth == 0) noteStatement(*this);
        // A value replaced unread is not stored as the result.
        if (quietDepth == 0 && statementValueDropped) readValue(*this, PT_ANY);
        else storeResult(*this, readValue(*this, PT_ANY));
        need(*this, TK_STMT_END);
        return;
    }
    case TK_FOR: forStatement(*this); return;
    case TK_WHILE: whileStatement(*this); return;
    case TK_DO: doStatement(*this); return;
    case TK_IF: ifStatement(*this); return;
    case TK_SWITCH: switchStatement(*this); return;
    case TK_BREAK:
        need(*this, TK_STMT_END);
        if (quietDepth == 0) breakFlag = true;
        return;
    case TK_NEXT:
        if (quietDepth == 0) continueFlag = true;
        need(*this, TK_STMT_END);
        return;
    case TK_RETURN:
        if (!accept(*this, TK_STMT_END)) {
            if (quietDepth == 0) storeResult(*this, readValue(*this, PT_ANY));
            else readValue(*this, PT_ANY);
            need(*this, TK_STMT_END);
        }
        if (quietDepth == 0) returnFlag = true;
        return;
    case TK_CASE:
        if (inSwitch) {
            expression(PT_SCALAR);
            need(*this, ':');
            return;
        }
        break;
    case TK_DEFAULT:
        if (inSwitch) {
            need(*this, ':');
            return;
        }
        break;
    default: break;
    }
    prevtoken();
    Variant v = readValue(*this, PT_ANY);
    if (quietDepth == 0) storeResult(*this, std::move(v));
    need(*this, TK_STMT_END);
}

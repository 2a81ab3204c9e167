// The engine's token cursor: the functions every parse step reads tokens with.
//
// Engine code reads tokens only through these. The operator levels look at the next token's code many times per
// operand, so looking and consuming never copy a token. The cursor members of Zarn::Engine (nexttoken, istoken,
// needtoken, ...) are thin wrappers over them for callers that want tokens by value.
#pragma once

#include "interp/zarn.h"

namespace interp {

// The code of the token at the cursor; TK_END at the end of the range.
inline int peekCode(Zarn::Engine const& e) { return e.cur < e.rangeEnd ? int{e.cur->code} : int{TK_END}; }

// The rare ends of `advance`: the user-break poll (a break raises ZaBreakException), the end of the range
// ERR_UNEXPECTED_EOF.
void pollForBreak(Zarn::Engine& e);
[[noreturn]] void pastTheRange(Zarn::Engine& e);

// Consumes the token at the cursor, polling for a user break first when the countdown to the poll runs out; the end
// of the range raises ERR_UNEXPECTED_EOF.
inline Token const& advance(Zarn::Engine& e) {
    if (userBreakHook && --tokensBeforePoll <= 0) pollForBreak(e);
    if (e.cur >= e.rangeEnd) pastTheRange(e);
    return *e.cur++;
}

// Consumes the next token and returns true when its code is `code` (TK_STMT_END: ';' or a newline); otherwise
// leaves it unread. At the end of the range raises ERR_UNEXPECTED_EOF.
inline bool accept(Zarn::Engine& e, int code) {
    if (e.cur >= e.rangeEnd) advance(e);
    int c = e.cur->code;
    bool hit = code == TK_STMT_END ? (c == ';' || c == TK_NEWLINE) : c == code;
    if (hit) advance(e);
    return hit;
}

// Consumes the token that failed a `need` and raises ERR_MISSING naming what was wanted ("End of Statement" for
// TK_STMT_END, else the expected token's printable name in single quotes).
[[noreturn]] void missingToken(Zarn::Engine& e, int code);

// Consumes the token when it has `code` and returns it (for TK_STMT_END a newline token is returned as it is);
// otherwise raises the error of missingToken.
inline Token const& need(Zarn::Engine& e, int code) {
    if (!accept(e, code)) missingToken(e, code);
    return e.cur[-1];
}

// Moves the cursor forward to `to` (not past the end of the range) as reading each token on the way with `advance`
// would: the break polls fall on the same tokens, and the line of the last token passed is kept.
void passTo(Zarn::Engine& e, Token* to);

// Passes over tokens of one code, each read through `advance` so that the break poll applies.
inline void skipCode(Zarn::Engine& e, int code) {
    while (e.cur < e.rangeEnd && e.cur->code == code) advance(e);
}

inline void skipNewlines(Zarn::Engine& e) { skipCode(e, TK_NEWLINE); }

} // namespace interp

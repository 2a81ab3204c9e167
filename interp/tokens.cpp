// Token names, the reserved-word and operator tables, and the file and string character sources.
#include "interp/tokens.h"

#include "interp/zarn.h"
#include "values/fileaccess.h"

// Codes are matched by their low byte. The row with a null name ends the table for find_tok_name.
const TokenName token_names[] = {
    {',', ","},
    {'{', "{"},
    {'}', "}"},
    {'(', "("},
    {')', ")"},
    {'=', "="},
    {'~', "~"},
    {'!', "!"},
    {'<', "<"},
    {'>', ">"},
    {'&', "address-of"},
    {'|', "|"},
    {'?', "?"},
    {':', ":"},
    {';', ";"},
    {'[', "["},
    {']', "]"},
    {'*', "*"},
    {'%', "%"},
    {'/', "/"},
    {'+', "+"},
    {'-', "-"},
    {'^', "^"},
    {'A', "&&"},
    {'V', "||"},
    {'E', "=="},
    {'N', "!="},
    {'G', ">="},
    {'L', "<="},
    {'g', ">>"},
    {'l', "<<"},
    {'j', "<<="},
    {'k', ">>="},
    {'P', "++"},
    {'D', "--"},
    {'Q', "*="},
    {'R', "/="},
    {'S', "+="},
    {'T', "-="},
    {'M', "%="},
    {'U', "|="},
    {'W', "&="},
    {'Y', "^="},
    {'p', "exponent"},
    {'H', "hash-link-symbol"},
    {'F', "for"},
    {'d', "do"},
    {'w', "while"},
    {'n', "next"},
    {'f', "if"},
    {'e', "else"},
    {'s', "switch"},
    {'c', "case"},
    {'t', "default"},
    {'r', "return"},
    {'b', "break"},
    {'o', "void"},
    {'v', "variable"},
    {'h', "hash"},
    {'m', "list"},
    {'C', "constant"},
    {'I', "identifier"},
    {'K', "script-name"},
    {252, "newline"},
    {'X', "end-of-subprocess"},
    {'J', "end-of-input"},
    {'Z', "<empty>"},
    {0, nullptr},
};

const char* find_tok_name(unsigned char code) {
    // This is a linear scan, and the first row with the code wins.
    for (const TokenName* row = token_names; row->name; ++row) {
        if (row->code == code) return row->name;
    }
    return "unknown-token";
}

int Token::datatype() const {
    // Hash maps to 'H', list to 'L' and var to 'V'. Every other code, func included, gives 'v'.
    switch (code) {
    case TK_HASH: return 'H';
    case TK_LIST: return 'L';
    case TK_VAR: return 'V';
    default: return 'v';
    }
}

// "next" and "continue" give the same token. The row with the empty name ends the table.
const KeywordEntry Zarn::keywords[] = {
    {"for", Token(TK_FOR)},
    {"do", Token(TK_DO)},
    {"while", Token(TK_WHILE)},
    {"next", Token(TK_NEXT)},
    {"continue", Token(TK_NEXT)},
    {"if", Token(TK_IF)},
    {"else", Token(TK_ELSE)},
    {"switch", Token(TK_SWITCH)},
    {"case", Token(TK_CASE)},
    {"default", Token(TK_DEFAULT)},
    {"return", Token(TK_RETURN)},
    {"break", Token(TK_BREAK)},
    {"", Token(0)},
};

// "void" gives the same token as "func" and "function".
const KeywordEntry Zarn::datawords[] = {
    {"func", Token(TK_FUNC)},
    {"function", Token(TK_FUNC)},
    {"void", Token(TK_FUNC)},
    {"var", Token(TK_VAR)},
    {"variable", Token(TK_VAR)},
    {"hash", Token(TK_HASH)},
    {"list", Token(TK_LIST)},
    {"", Token(0)},
};

// These are the single-character operator codes in the order token_names lists them, ended by
// TK_END.
const short Zarn::tokentbl[] = {
    ',', '{', '}', '(', ')', '=', '~', '!', '<', '>', '&', '|', '?', ':', ';', '[', ']', '*', '%', '/', '+', '-', '^',
    TK_END,
};

// ---- FileSource

int FileSource::getsource() {
    // Pushed-back bytes come out last in, first out, ahead of the file, and they are not counted
    // again against the limit.
    if (pushedCount_ > 0) return pushed_[--pushedCount_];
    // A file that never ends (a device, a pipe) would grow the token list without bound; a regular file past the
    // bound is refused from its size before its first byte is read.
    if (read_ == 0 && exceedsByItsSize(fp, wholeFileLimit())) throw StrngTypeException(kFileTooLarge);
    // Every call that reaches the file is counted, the one that meets the end included.
    if (++read_ > wholeFileLimit()) throw StrngTypeException(kFileTooLarge);
    return std::getc(fp);
}

void FileSource::ungetsource(int c) {
    if (c < 0) return;
    // Bytes pushed beyond the four kept are dropped.
    if (pushedCount_ < static_cast<int>(sizeof pushed_ / sizeof pushed_[0])) pushed_[pushedCount_++] = c;
}

char* FileSource::getline(char* buffer, int size) {
    if (size <= 0) return nullptr;
    int n = 0;
    while (n < size - 1) {
        // Reading goes through getsource, so pushed-back bytes come first and the size limit
        // applies. A line of exactly size-1 bytes without a line feed is returned without one.
        const int c = getsource();
        if (c < 0) break;
        buffer[n++] = static_cast<char>(c);
        if (c == '\n') break;
    }
    buffer[n] = '\0';
    return n > 0 ? buffer : nullptr;
}

// ---- StringSource

StringSource::StringSource(const DataVar& source) {
    text = source;
    // The length is taken from the copy, so later changes to the caller's value are not seen.
    len = static_cast<int>(text.len);
    pos = -1;
}

int StringSource::getsource() {
    ++pos;
    if (pos < len && text.text) return static_cast<unsigned char>(text.text[pos]);
    // With len 3, reads return bytes 0 to 2 and then -1 with pos held at 3. One pushback then
    // moves pos to 2, and the next read returns -1 again, matching a pushed-back -1.
    if (pos > len) pos = len;  // reading on past the end stays at the end
    return -1;
}

void StringSource::ungetsource(int) {
    // The text is held whole, so a pushback only moves the position. The byte passed in is not
    // stored.
    if (pos > 0) --pos;
}

char* StringSource::getline(char*, int) {
    return nullptr;
}

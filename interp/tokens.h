// Tokens of the scripting language, their codes and printable names, the reserved words and the character sources.
#pragma once

#include <cstddef>
#include <cstdio>

#include "values/vardata.h"

// Token codes. A single-character operator uses its own character as its code: , { } ( ) = ~ ! < > & | ? : ; [ ] *
// % / + - ^. The names below are for the codes that are letters or numbers.
enum TokenCode : short {
    TK_END = -1,          // end of a script file's tokens (also the end of the source inside the scan)
    TK_AND = 'A',         // &&
    TK_OR = 'V',          // ||
    TK_EQ = 'E',          // ==
    TK_NE = 'N',          // !=
    TK_GE = 'G',          // >=
    TK_LE = 'L',          // <=
    TK_SHR = 'g',         // >>
    TK_SHL = 'l',         // <<
    TK_SHL_ASSIGN = 'j',  // <<=
    TK_SHR_ASSIGN = 'k',  // >>=
    TK_INC = 'P',         // ++
    TK_DEC = 'D',         // --
    TK_MUL_ASSIGN = 'Q',  // *=
    TK_DIV_ASSIGN = 'R',  // /=
    TK_ADD_ASSIGN = 'S',  // +=
    TK_SUB_ASSIGN = 'T',  // -=
    TK_MOD_ASSIGN = 'M',  // %=
    TK_OR_ASSIGN = 'U',   // |=
    TK_AND_ASSIGN = 'W',  // &=
    TK_XOR_ASSIGN = 'Y',  // ^=
    TK_POWER = 'p',       // **
    TK_HASHLINK = 'H',    // =>

    TK_FOR = 'F',
    TK_DO = 'd',
    TK_WHILE = 'w',
    TK_NEXT = 'n',  // next and continue
    TK_IF = 'f',
    TK_ELSE = 'e',
    TK_SWITCH = 's',
    TK_CASE = 'c',
    TK_DEFAULT = 't',
    TK_RETURN = 'r',
    TK_BREAK = 'b',

    TK_FUNC = 'o',  // func, function, void
    TK_VAR = 'v',   // var, variable
    TK_HASH = 'h',
    TK_LIST = 'm',

    TK_CONSTANT = 'C',    // a number, character constant, string, or a name bound to a constant
    TK_IDENT = 'I',       // identifier; the value is its number in `identifiers`
    TK_SCRIPTNAME = 'K',  // a word holding ':', '.', '/', '\' or '-'; the value is its number in `identifiers`
    TK_BACKTICK = 'y',    // back-tick command text

    TK_STATEMENTS_END = 'X',   // end of a text run as statements
    TK_INTERACTIVE_END = 'J',  // end of an interactive text
    TK_NEWLINE = 252,

    // Codes that are never stored in a token vector.
    TK_DROPPED = 'Z',    // a token the scan drops (carriage return, line continuation, a replaced #define name)
    TK_WORDLIST = 'q',   // the opener q{ of a word list, stored as '{'
    TK_STMT_END = 251,   // pseudo code of istoken and needtoken: ';' or a newline token
};

// One lexical token. Tokens are copied by value; a copy owns a copy of the value.
class Token {
public:
    short code;
    // Whether the expression from this token to its end was found to change nothing (kChangesNothing) or to hold a
    // call, assignment, increment or command (kMayChange) by its tokens alone; 0 while unknown, and for expressions
    // whose answer depends on what their names are. Noted by the engine when it first asks; a copy into another
    // token vector starts unknown again.
    static constexpr signed char kChangesNothing = 1, kMayChange = 2;
    mutable signed char changes = 0;
    int name = -1;      // identifier, script name: the name's number as the scan stored it, read without parsing
    DataVar value;      // constant: its value; identifier, script name: the name's number; back-tick: the text
    int seq = 0;        // 1-based position in the engine's token vector when the scan stored it
    int line = 0;       // source line stamped by the scan
    int filenumber = 0; // the global filenumber when the scan stored the token

    explicit Token(short code = 0) : code(code), value(0) {}

    // The parameter kind a data-word token gives a script function's parameter: 'h' 'H', 'm' 'L', 'v' 'V',
    // anything else 'v'.
    int datatype() const;
};

// A row of the printable token names.
struct TokenName {
    unsigned char code;
    const char* name;
};

extern const TokenName token_names[];

// The printable name of a token code (its low byte), "unknown-token" when the code has no row.
const char* find_tok_name(unsigned char code);

// True for the codes of '=' and the compound assignment operators.
inline bool isAssignmentToken(int code) {
    switch (code) {
    case '=':
    case TK_MUL_ASSIGN:
    case TK_DIV_ASSIGN:
    case TK_ADD_ASSIGN:
    case TK_SUB_ASSIGN:
    case TK_MOD_ASSIGN:
    case TK_OR_ASSIGN:
    case TK_AND_ASSIGN:
    case TK_XOR_ASSIGN:
    case TK_SHL_ASSIGN:
    case TK_SHR_ASSIGN: return true;
    default: return false;
    }
}

// A reserved word and the token it gives; an empty name ends a table.
struct KeywordEntry {
    DataVar name;
    Token token;
};

// ---- Character sources of the scanner

// The abstract character source. The scanner reaches a source only through these operations.
class SourceAccess {
public:
    DataVar text;  // the text of a string source

    virtual ~SourceAccess() = default;
    // The next byte as 0 to 255, or -1 at the end (and on every read after it).
    virtual int getsource() = 0;
    // Pushes back the byte just read, so the next getsource returns it again; the scanner pushes back at most two
    // bytes in a row, and may push back -1.
    virtual void ungetsource(int c) = 0;
    // Reads the rest of the current line (at most size-1 bytes, the line feed included, NUL after) into buffer and
    // returns it; null when nothing can be read.
    virtual char* getline(char* buffer, int size) = 0;
};

// A source over a stdio stream opened "rb" by its creator, who also closes it. Pushed-back bytes are kept here, not
// in the stream (a stream guarantees only one).
class FileSource : public SourceAccess {
public:
    FILE* fp;

    explicit FileSource(FILE* fp) : fp(fp) {}
    int getsource() override;
    void ungetsource(int c) override;  // pushing back -1 does nothing
    char* getline(char* buffer, int size) override;

private:
    int pushed_[4] = {};
    int pushedCount_ = 0;
    std::size_t read_ = 0;  // bytes taken from the file, bounded like every whole-file read
};

// A source over SourceAccess::text; it has no lines for the preprocessor.
class StringSource : public SourceAccess {
public:
    int len = 0;   // number of bytes of the text
    int pos = -1;  // index of the byte last returned; -1 before the first read

    StringSource() = default;
    // A source over a copy of the text, its length taken now, positioned before the first byte.
    explicit StringSource(const DataVar& source);
    int getsource() override;
    void ungetsource(int c) override;  // moves back by one, never below 0; the byte is ignored
    char* getline(char* buffer, int size) override;  // always null
};

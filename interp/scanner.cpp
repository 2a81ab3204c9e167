// The lexical scanner: a whole source becomes tokens (comments, strings, escapes, numbers, words, word lists,
// constants and #define names) in one pass, closed by the end marker of the run mode.
#include <cstdint>
#include <string>
#include <vector>

#include "interp/cursor.h"
#include "interp/define_cost.h"
#include "interp/text_helpers.h"
#include "interp/zarn.h"
#include "values/scalar_read.h"
#include "values/ascii.h"

namespace {

// Character classes are plain ASCII, whatever the locale.
bool isPathChar(int c) {
    // Path characters are word characters plus ':', '.', '/', '\\' and '-', so "./lib/x.z" reads
    // as a single word.
    return isLetter(c) || isDigit(c) || c == '_' || c == '#' || c == ':' || c == '.' || c == '/' || c == '\\' ||
           c == '-';
}
bool isWordChar(int c) { return isLetter(c) || isDigit(c) || c == '_' || c == '#'; }

bool isOperatorChar(int c) {
    // The operator table ends at TK_END and is searched in order.
    for (const short* code = Zarn::tokentbl; *code != TK_END; ++code) {
        if (*code == c) return true;
    }
    return false;
}

// The value of a number text: hexadecimal and octal as 64-bit integers (wrapping), decimal as written.
DataVar numberConstant(const std::string& text, int line) {
    const auto invalid = [line]() { return ZaException(ERR_INVALID_CONSTANT, line, DataVar("")); };
    // Hex text is read digit by digit into 64 bits, wrapping on overflow. "0x1F" gives 31, and
    // "0x" alone gives 0 because no digits are read.
    if (text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        std::uint64_t v = 0;
        for (std::size_t i = 2; i < text.size(); ++i) {
            if (!isHexDigit(static_cast<unsigned char>(text[i]))) throw invalid();
            v = v * 16 + static_cast<std::uint64_t>(hexDigitValue(static_cast<unsigned char>(text[i])));
        }
        return DataVar(static_cast<long long>(v));
    }
    // A leading 0 not followed by '.' is octal: "017" gives 15, and "018" is an invalid constant.
    // A lone "0" has size 1, so it falls through to the decimal case.
    if (text.size() >= 2 && text[0] == '0' && text[1] != '.') {
        std::uint64_t v = 0;
        for (std::size_t i = 1; i < text.size(); ++i) {
            if (!isOctalDigit(static_cast<unsigned char>(text[i]))) throw invalid();
            v = v * 8 + static_cast<std::uint64_t>(text[i] - '0');
        }
        return DataVar(static_cast<long long>(v));
    }
    bool isFloat = false;
    // Only digits and dots pass. Any dot makes the value a float, and the text is kept as written
    // rather than converted.
    for (const char ch : text) {
        if (ch == '.') {
            isFloat = true;
        } else if (!isDigit(static_cast<unsigned char>(ch))) {
            throw invalid();
        }
    }
    DataVar value = interp::stringValue(text);
    value.type = isFloat ? DT_FLOAT : DT_INT;
    return value;
}

// The scalar a constant or #define symbol holds; a missing value (the nil object), a list, a hash or a pointer is
// "Not a data variable".
const DataVar& scalarOf(const Symbol& symbol) { return readScalar(symbol.value, NilRule::refused); }

DataVar quotedByte(int c) {
    // The byte is wrapped in single quotes for the unrecognized-byte report.
    const char bytes[3] = {'\'', static_cast<char>(c), '\''};
    return DataVar(BinArray{bytes, 3});
}

}  // namespace

// ---- scans

bool Zarn::Engine::scan(SourceAccess* source, SiMode mode) {
    // A nested scan, such as a #define expansion, saves the outer source and line so that it can
    // hand them back. The scan is outermost when no source was active.
    SourceAccess* const savedSource = src;
    const int savedLine = line;
    const int savedIfDepth = owner->ifDepth;
    const bool outermost = savedSource == nullptr;
    src = source;
    lineFromTokens = false;
    line = 1;
    // The #define byte budget is reset only by the outermost scan. All expansions within one
    // top-level scan therefore share it.
    if (outermost) defineTokenBytes = 0;
    try {
        lexicalscan(mode);
    } catch (...) {
        // The line stays where the error arose, for the report; the open #if count goes back.
        owner->ifDepth = savedIfDepth;
        src = savedSource;
        throw;
    }
    src = savedSource;
    // After a nested scan the outer line comes back, so tokens following an expansion carry the
    // outer file's line.
    line = savedLine;
    if (outermost) lineFromTokens = true;
    return true;
}

void Zarn::Engine::lexicalscan(SiMode mode) {
    atLineStart = true;
    listDepth = 0;
    const int startIfDepth = owner->ifDepth;
    Token previous(0);
    for (;;) {
        // Each stored token is stamped with the current line, a sequence number counting from 1,
        // and the file number. A newline token gets the line it ends, and only then does the count
        // move on.
        Token t = nextStoredToken(previous);
        t.line = line;
        if (t.code == TK_NEWLINE) ++line;
        t.seq = static_cast<int>(tokens.size()) + 1;
        t.filenumber = filenumber;
        tokens.push_back(t);
        if (t.code == TK_END) break;
    }
    // A scan that opened more #if blocks than it closed is missing an #endif.
    if (owner->ifDepth > startIfDepth) throw ZaException(ERR_MISSING, line, DataVar("#endif"));

    // An inline scan drops its TK_END so that the expansion's tokens run straight into the
    // surrounding stream. Statement, subprocess and interactive scans relabel the end marker, and
    // other modes keep TK_END.
    switch (mode) {
    case SI_INLINE: tokens.pop_back(); break;
    case SI_STATEMENTS:
    case SI_SUBPROCESS: tokens.back().code = TK_STATEMENTS_END; break;
    case SI_INTERACTIVE: tokens.back().code = TK_INTERACTIVE_END; break;
    default: break;
    }
}

Token Zarn::Engine::nextStoredToken(Token& previous) {
    Token t(0);
    // Dropped tokens are never stored. previous still records each one, so a token that follows a
    // dropped one sees TK_DROPPED as its predecessor.
    do {
        t = compile_next_source_token(previous);
        previous = t;
    } while (t.code == TK_DROPPED);
    // A '}' closes a word list only while one is open. "q{" is stored as '{' and opens a level, so
    // the parser sees an ordinary brace.
    if (listDepth > 0 && t.code == '}') {
        --listDepth;
    } else if (t.code == TK_WORDLIST) {
        t.code = '{';
        ++listDepth;
    }
    return t;
}

// ---- character readers

int Zarn::Engine::getsourcechar() {
    for (;;) {
        int c = src->getsource();
        // Comments are removed here. A '//' comment returns its closing newline, or -1 at the end,
        // so the line still ends in a newline token.
        if (c != '/') return c;
        const int next = src->getsource();
        if (next == '/') {
            do c = src->getsource();
            while (c != '\n' && c != -1);
            return c;
        }
        // Newlines inside a block comment are counted, so later lines keep their numbers. A block
        // comment left open at the end of the source ends it without an error.
        if (next == '*') {
            int previous = 0;
            for (;;) {
                c = src->getsource();
                if (c == -1) return -1;
                if (c == '\n') ++line;
                if (previous == '*' && c == '/') break;
                previous = c;
            }
            // The loop continues after a block comment, so comments that follow one another are
            // all removed.
            continue;  // a comment that follows is removed as well
        }
        // A '/' that starts no comment is returned, and the byte after it is pushed back.
        src->ungetsource(next);
        return '/';
    }
}

int Zarn::Engine::getrawsourcechar() {
    const int c = src->getsource();
    // Raw reads happen inside quotes, escapes and operators, where reaching the end of the source
    // is an error.
    if (c < 0) throw ZaException(ERR_UNEXPECTED_EOF, line, DataVar(""));
    return c;
}

int Zarn::Engine::escseq() {
    const int c = getrawsourcechar();
    switch (c) {
    case 'n': return 10;
    case 'r': return 13;
    case 't': return 9;
    case 'f': return 12;
    case '"': return 34;
    case '\'': return 39;
    case '\\': return 92;
    case '0': return 0;
    default: src->ungetsource(c); return '\\';
    }
}

// ---- one token

namespace {

// The parts of the token scan that read on from the first byte. They live outside the engine's interface.
class TokenReader {
public:
    explicit TokenReader(Zarn::Engine& e) : e_(e) {}

    // Raw bytes up to the closing quote; a line feed joins the lines, a backslash takes an escape. Returns false
    // when a NUL byte ended the text.
    bool quoted(int quote, std::string& text) {
        for (;;) {
            int c = e_.getrawsourcechar();
            if (c == quote) return true;
            // Only a raw NUL ends the text early. An escaped "\0" is stored as a byte instead, and
            // that byte cuts the constant short where c_str is taken.
            if (c == 0) return false;
            if (c == '\r') continue;
            // Carriage returns and line feeds are left out of the text, so a string spanning two
            // lines joins them with nothing between. Each line feed is still counted.
            if (c == '\n') {
                ++e_.line;
                continue;
            }
            if (c == '\\') c = e_.escseq();
            text += static_cast<char>(c);
        }
    }

    void stringConstant(Token& t) {
        std::string text;
        // A missing closing quote is reported only when a NUL ends the text. The end of the source
        // fails in the raw read instead.
        if (!quoted('"', text)) throw ZaException(ERR_MISSING, e_.line, DataVar("double quote"));
        t.code = TK_CONSTANT;
        t.value = DataVar(text.c_str());  // the text up to its first NUL
    }

    void charConstant(Token& t) {
        // A character constant holds one byte or one escape followed by the closing quote, so 'ab'
        // is an error. Its value is the byte's code as a number.
        int c = e_.getrawsourcechar();
        if (c == '\\') c = e_.escseq();
        if (e_.getrawsourcechar() != '\'') throw ZaException(ERR_MISSING, e_.line, DataVar("single quote"));
        t.code = TK_CONSTANT;
        t.value = DataVar(c);
    }

    void backtick(Token& t) {
        std::string text;
        quoted('`', text);  // a NUL byte ends the text without an error
        t.code = TK_BACKTICK;
        t.value = DataVar(text.c_str());
    }

    void lineContinuation() {
        int c = e_.getrawsourcechar();
        // A backslash outside quotes must end its line. Every CR and LF after it is consumed, with
        // each LF counted, so blank lines after a continuation vanish as well.
        if (c != '\r' && c != '\n') throw ZaException(ERR_UNEXPECTED, e_.line, DataVar("escape sequence"));
        for (;;) {
            if (c == '\n') ++e_.line;
            c = e_.getrawsourcechar();
            if (c != '\r' && c != '\n') break;
        }
        e_.src->ungetsource(c);
    }

    void wordListItem(int first, Token& t) {
        // Inside a word list, '=' is accepted only as the start of "=>".
        if (first == '=') {
            const int c = e_.getrawsourcechar();
            if (c == '>') {
                t.code = TK_HASHLINK;
                return;
            }
            e_.src->ungetsource(c);
            throw ZaException(ERR_UNRECOGNIZED, e_.line, DataVar("'='"));
        }
        // An item takes bytes up to ',', '}', '=' or a NUL, which is pushed back for the next
        // token. Spaces before the item are already skipped, but inner and trailing spaces stay:
        // "q{a b , c}" gives "a b " and "c".
        std::string item(1, static_cast<char>(first));
        for (;;) {
            int c = e_.getrawsourcechar();
            if (c == ',' || c == '}' || c == '=' || c == 0) {
                e_.src->ungetsource(c);
                break;
            }
            if (c == '\r') continue;
            if (c == '\n') {
                ++e_.line;
                continue;
            }
            if (c == '\\') c = e_.escseq();
            item += static_cast<char>(c);
        }
        t.code = TK_CONSTANT;
        // An item that starts with a digit must be a valid number: "0x10" gives 16, and "12ab" is
        // an invalid constant. Any other item becomes a string.
        t.value = isDigit(first) ? numberConstant(item, e_.line) : interp::stringValue(item);
    }

    void general(int first, Token& t) {
        std::string work(1, static_cast<char>(first));
        int last = first;  // the last byte read: for an error, the byte after a word
        // take reads comment-stripped bytes while they belong, then pushes the first byte that
        // does not (or the end) back and records it in last.
        const auto take = [&](auto belongs) {
            for (;;) {
                const int c = e_.getsourcechar();
                if (c >= 0 && belongs(c)) {
                    work += static_cast<char>(c);
                } else {
                    e_.src->ungetsource(c);
                    last = c;
                    return;
                }
            }
        };

        // After a leading 0, an 'x' reads hex digits and a '.' reads a decimal fraction; anything
        // else reads octal digits.
        if (first == '0') {
            const int c = e_.getsourcechar();
            if (c == 'x' || c == 'X') {
                work += static_cast<char>(c);
                take(isHexDigit);
            } else if (c == '.') {
                work += '.';
                take([](int b) { return isDigit(b) || b == '.'; });
            } else {
                e_.src->ungetsource(c);
                take(isOctalDigit);
            }
        } else if (isDigit(first)) {
            take([](int b) { return isDigit(b) || b == '.'; });
        } else if (first == '.') {
            take(isPathChar);
        } else if (isLetter(first) || first == '_' || first == '#') {
            // A letter, '_' or '#' followed at once by ':' starts a path, as in a drive name.
            // Otherwise only word characters follow. Any other first byte leaves work as that one
            // byte.
            const int c = e_.getsourcechar();
            if (c == ':') {
                work += ':';
                take(isPathChar);
            } else {
                e_.src->ungetsource(c);
                take(isWordChar);
            }
        }
        classify(work, last, t);
    }

private:
    void classify(const std::string& work, int last, Token& t) {
        const int first = static_cast<unsigned char>(work[0]);
        // A single operator byte may combine with the bytes after it into a longer operator.
        if (work.size() == 1 && isOperatorChar(first)) {
            t.code = static_cast<short>(operatorCode(first));
            return;
        }

        const DataVar text = interp::stringValue(work);
        int index = 0;
        // A constant's name is replaced by its scalar value. A #define name is scanned into its
        // replacement tokens, and the name's own token is dropped.
        if (e_.findsymbol(index, text)) {
            const Symbol& symbol = symboltable[index];
            if (symbol.kind == SK_CONSTANT) {
                t.code = TK_CONSTANT;
                t.value = scalarOf(symbol);
                return;
            }
            if (symbol.kind == SK_DEFINE) {
                expandDefine(symbol, work);
                t.code = TK_DROPPED;
                return;
            }
        }

        // Data words are searched before keywords, and the first name that matches gives the
        // token.
        for (const KeywordEntry* table : {Zarn::datawords, Zarn::keywords}) {
            for (const KeywordEntry* row = table; row->name.len > 0; ++row) {
                if (interp::sameBytes(row->name, text)) {
                    t.code = row->token.code;
                    return;
                }
            }
        }

        // A name that holds any of ':', '.', '/', '\\' or '-' after its first byte is a script
        // name, for example "lib/x.z". Both identifiers and script names register the name and
        // carry it as their value.
        if (isLetter(first) || first == '_' || first == '.' || (work.size() > 1 && work[1] == ':')) {
            t.code = work.find_first_of(":./\\-", 1) != std::string::npos ? TK_SCRIPTNAME : TK_IDENT;
            t.name = e_.addidentifier(text);
            t.value = DataVar(t.name);
            return;
        }
        if (isDigit(first)) {
            t.code = TK_CONSTANT;
            t.value = numberConstant(work, e_.line);
            return;
        }
        // Anything left unrecognized is reported with last, which is the byte that stopped the
        // word.
        throw ZaException(ERR_UNRECOGNIZED, e_.line, quotedByte(last));
    }

    // The text of a #define name is scanned in place of the name, into the same token vector.
    void expandDefine(const Symbol& symbol, const std::string& name) {
        const DataVar& replacement = scalarOf(symbol);
        const int id = symbol.id;
        // The ids of every define currently being expanded are checked, so a loop such as A to B
        // to A is caught at any depth.
        for (const int open : expanding()) {
            if (open == id) {
                throw ZaException(ERR_OUT_OF_PLACE, e_.line,
                                  interp::stringValue("#define " + name + " refers to itself"));
            }
        }
        if (expanding().size() >= static_cast<std::size_t>(interp::kMaxDefineDepth)) {
            throw ZaException(ERR_OUT_OF_PLACE, e_.line,
                              interp::stringValue("#define " + name + " nested deeper than " +
                                                  std::to_string(interp::kMaxDefineDepth) + " defines"));
        }
        // When a cost measurer is attached, the name is charged to it and not expanded.
        if (e_.defineCost) {
            e_.defineCost->use(id, replacement);
            return;
        }
        // The memory the tokens of a name take is known before any of them is made: a scan whose names would take
        // more than the limit in all fails before it takes it.
        if (expanding().empty()) {
            const long long bytes = interp::DefineCost(e_).of(id, replacement);
            if (bytes > interp::kMaxDefineBytes - e_.defineTokenBytes) {
                throw ZaException(ERR_OUT_OF_PLACE, e_.line,
                                  interp::stringValue("#define " + name + " expands past " +
                                                      std::to_string(interp::kMaxDefineBytes) + " bytes"));
            }
            e_.defineTokenBytes += bytes;
        }
        // An expansion may run long: ESC is polled as the execution polls it, by tokens.
        if (interp::userBreakHook && --interp::tokensBeforePoll <= 0) interp::pollForBreak(e_);
        StringSource source(replacement);
        // The nested scan appends its tokens to the same vector without an end marker. The
        // word-list depth is restored afterwards, so braces in the replacement do not change the
        // outer count.
        const int savedListDepth = e_.listDepth;
        expanding().push_back(id);
        try {
            e_.scan(&source, SI_INLINE);
        } catch (...) {
            // The define's id is removed whether the nested scan succeeds or fails, so a later use
            // of the name is not mistaken for a loop.
            expanding().pop_back();
            throw;
        }
        expanding().pop_back();
        e_.listDepth = savedListDepth;
    }

    std::vector<int>& expanding() { return e_.expandingDefines; }

    // One more raw byte after an operator character may make a longer operator.
    int operatorCode(int c) {
        // follows and either read one raw byte and push it back when it does not match. This gives
        // up to three-byte operators such as "<<=".
        const auto follows = [this](int wanted) {
            const int next = e_.getrawsourcechar();
            if (next == wanted) return true;
            e_.src->ungetsource(next);
            return false;
        };
        const auto either = [this](int a, int codeA, int b, int codeB, int plain) {
            const int next = e_.getrawsourcechar();
            if (next == a) return codeA;
            if (next == b) return codeB;
            e_.src->ungetsource(next);
            return plain;
        };
        switch (c) {
        case '<': {
            const int next = e_.getrawsourcechar();
            if (next == '<') return follows('=') ? static_cast<int>(TK_SHL_ASSIGN) : TK_SHL;
            if (next == '=') return TK_LE;
            e_.src->ungetsource(next);
            return '<';
        }
        case '>': {
            const int next = e_.getrawsourcechar();
            if (next == '>') return follows('=') ? static_cast<int>(TK_SHR_ASSIGN) : TK_SHR;
            if (next == '=') return TK_GE;
            e_.src->ungetsource(next);
            return '>';
        }
        case '=': return either('=', TK_EQ, '>', TK_HASHLINK, '=');
        case '!': return follows('=') ? static_cast<int>(TK_NE) : '!';
        case '&': return either('&', TK_AND, '=', TK_AND_ASSIGN, '&');
        case '|': return either('|', TK_OR, '=', TK_OR_ASSIGN, '|');
        case '^': return follows('=') ? static_cast<int>(TK_XOR_ASSIGN) : '^';
        case '%': return follows('=') ? static_cast<int>(TK_MOD_ASSIGN) : '%';
        case '+': return either('+', TK_INC, '=', TK_ADD_ASSIGN, '+');
        case '-': return either('-', TK_DEC, '=', TK_SUB_ASSIGN, '-');
        // "**" becomes the power operator. "**=" is read as power followed by '='.
        case '*': return either('=', TK_MUL_ASSIGN, '*', TK_POWER, '*');
        case '/': return follows('=') ? static_cast<int>(TK_DIV_ASSIGN) : '/';
        default: return c;  // { ( ) ~ ? : ; [ ] read nothing more
        }
    }

    Zarn::Engine& e_;
};

}  // namespace

Token Zarn::Engine::compile_next_source_token(const Token& previous) {
    Token t(0);
    int c;
    // Only spaces and tabs are skipped here. A carriage return becomes a dropped token.
    do c = getsourcechar();
    while (c == ' ' || c == '\t');

    // A '#' at the start of a line hands that line to the preprocessor and then counts as a
    // newline.
    if (atLineStart && c == '#') {
        preprocess();
        c = '\n';
    }

    TokenReader reader(*this);
    switch (c) {
    case -1: t.code = TK_END; break;
    // A newline returns before the flag is cleared, so the next token starts a line.
    case '\n':
        t.code = TK_NEWLINE;
        atLineStart = true;
        return t;
    // A carriage return also leaves the next byte at line start, so a '#' after a CRLF line end is
    // still a directive.
    case '\r':
        t.code = TK_DROPPED;
        atLineStart = true;
        return t;
    case '\\':
        reader.lineContinuation();
        t.code = TK_DROPPED;
        return t;
    // ',' and '}' are always tokens of their own, which ends word-list items and hash values.
    case ',':
    case '}': t.code = static_cast<short>(c); break;
    case '"': reader.stringConstant(t); break;
    case '\'': reader.charConstant(t); break;
    case '`': reader.backtick(t); break;
    default:
        // "q{" opens a word list. A 'q' followed by anything else is read as the start of an
        // ordinary word.
        if (c == 'q') {
            const int next = getrawsourcechar();
            if (next == '{') {
                t.code = TK_WORDLIST;
                break;
            }
            src->ungetsource(next);
        }
        // Inside a word list, bytes become items unless the token just before was "=>". In that
        // case the value is read as an ordinary token, so in q{a => x} the x is an identifier.
        if (listDepth > 0 && previous.code != TK_HASHLINK) {
            reader.wordListItem(c, t);
        } else {
            reader.general(c, t);
        }
        break;
    }
    // Every token except a newline, a carriage return or a continuation clears line start.
    atLineStart = false;
    return t;
}

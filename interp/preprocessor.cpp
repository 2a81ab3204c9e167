// The preprocessor: directive lines of script files (include, define, ifdef, ifndef, if, else, endif) and the
// dropping of the lines of a branch that is not taken.
#include <cstdio>
#include <cstring>
#include <string>

#include "gen/saved_value.h"
#include "interp/text_helpers.h"
#include "interp/zarn.h"
#include "values/scalar_read.h"
#include "values/ascii.h"
#include "values/fileaccess.h"

namespace {

using Engine = Zarn::Engine;


const char* skipWhite(const char* p) {
    while (isWhite(*p)) ++p;
    return p;
}

const char* skipBlanks(const char* p) {
    while (isBlank(*p)) ++p;
    return p;
}

bool startsWith(const char* p, const char* word) {
    return std::strncmp(p, word, std::strlen(word)) == 0;
}

// A name runs to the next white space or the end of the line.
std::string wordAt(const char*& p) {
    const char* start = p;
    while (*p && !isWhite(*p)) ++p;
    return std::string(start, p);
}

// Nested #include scans in progress.
int includeDepth = 0;

// Reads the rest of a line into a buffer of kDirectiveLineSize bytes; false when nothing can be read. `cut` tells
// whether the line goes on past what the buffer holds. The buffer's last byte is marked before the read, so the test
// also holds for a line with NUL bytes in it. A line that fills the buffer exactly, its line end left over, is whole:
// that line end is taken with it.
bool readLine(Engine& e, char* buffer, bool& cut) {
    constexpr int size = interp::kDirectiveLineSize;
    cut = false;
    buffer[size - 1] = '\n';
    if (!e.src->getline(buffer, size)) return false;
    if (buffer[size - 1] != '\0' || buffer[size - 2] == '\n') return true;
    const int next = e.src->getsource();
    if (next < 0 || next == '\n') return true;
    e.src->ungetsource(next);
    cut = true;
    return true;
}

// Reads one line of a branch that is dropped, the rest of an over-long line included, and counts it.
bool readDroppedLine(Engine& e, char* buffer) {
    bool cut = false;
    if (!readLine(e, buffer, cut)) return false;
    ++e.line;
    char rest[interp::kDirectiveLineSize];
    while (cut && readLine(e, rest, cut)) {
    }
    return true;
}

// The scalar value of a symbol named in a condition; a list, hash or pointer is "Not a data variable", and nil
// has no text.
DataVar symbolScalar(int index) { return readScalar(symboltable[index].value, NilRule::textless); }

// Drops lines up to the else (when stopAtElse) or the endif of the current block. Blocks nested inside are dropped
// whole, their else lines included; they are counted here rather than by recursion, so no depth of nesting can
// exhaust the stack.
void dropBranch(Engine& e, bool stopAtElse) {
    char buffer[interp::kDirectiveLineSize];
    int nested = 0;
    for (;;) {
        if (!readDroppedLine(e, buffer)) throw ZaException(ERR_UNEXPECTED_EOF, e.line, DataVar(""));
        const char* p = skipWhite(buffer);
        if (*p != '#') continue;
        p = skipWhite(p + 1);
        if (startsWith(p, "if")) {
            ++e.owner->ifDepth;
            ++nested;
        } else if (startsWith(p, "else")) {
            if (stopAtElse && nested == 0) return;
        } else if (startsWith(p, "endif")) {
            if (e.owner->ifDepth == 0) throw ZaException(ERR_OUT_OF_PLACE, e.line, DataVar("#endif"));
            --e.owner->ifDepth;
            if (nested == 0) return;
            --nested;
        }
    }
}

void includeFile(Engine& e, const char* p) {
    p = skipWhite(p);
    if (*p == '"') ++p;
    const char* close = std::strchr(p, '"');
    const std::string written = close ? std::string(p, close) : std::string(p);
    const DataVar name = interp::stringValue(written);

    Zarn& z = *e.owner;
    DataVar found;
    if (!z.FindScript(found, name)) {
        throw ZaException(ERR_FILE_NOT_FOUND, e.line, name);
    }
    if (includeDepth >= interp::kMaxIncludeDepth) {
        throw ZaException(ERR_OUT_OF_PLACE, e.line,
                          interp::stringValue("#include nested deeper than " +
                                              std::to_string(interp::kMaxIncludeDepth) + " files: " + written));
    }
    FILE* fp = std::fopen(interp::bytesOf(found).c_str(), "rbe");  // "e": closed on exec
    if (!fp) throw ZaException(ERR_FILE_NOT_FOUND, e.line, name);

    // The file is closed however the scan ends; after an error its include-stack entry stays for the report,
    // and the entry point of the run puts the stack back.
    const OwnedFile open(fp);
    SavedValue<int> depth(includeDepth, includeDepth + 1);

    const int number = static_cast<int>(filenames.size());
    filenames.push_back(name);
    filenums.push_back(number);
    filenumber = number;
    FileSource source(fp);
    e.scan(&source, SI_INLINE);
    filenums.pop_back();
    filenumber = filenums.empty() ? -1 : filenums.back();
}

void defineName(Engine& e, const char* p) {
    p = skipBlanks(p);
    const std::string name = wordAt(p);
    if (name.empty()) return;  // no usable name: nothing is defined
    const int id = e.addidentifier(interp::stringValue(name));
    p = skipBlanks(p);
    const char* end = p;
    while (*end && *end != '\r' && *end != '\n') ++end;
    const DataVar text = interp::stringValue(std::string(p, end));

    Symbol symbol;
    symbol.kind = SK_DEFINE;
    symbol.id = id;
    int index = 0;
    if (e.findsymbol(index, text)) {
        symbol.value = symboltable[index].value;
    } else {
        symbol.value = text;
    }
    symboltable.push_back(symbol);
}

void ifDefined(Engine& e, const char* p, bool wantDefined) {
    p = skipBlanks(p);
    const std::string name = wordAt(p);
    ++e.owner->ifDepth;
    int index = 0;
    const bool defined = !name.empty() && e.findsymbol(index, interp::stringValue(name));
    if (defined != wantDefined) e.skiptoelse();
}

// #if NAME [op VALUE]
void ifCondition(Engine& e, const char* p) {
    p = skipBlanks(p);
    const std::string name = wordAt(p);
    if (name.empty()) throw ZaException(ERR_MISSING, e.line, DataVar("#if qualifier"));
    bool allDigits = true;
    for (const char c : name) allDigits = allDigits && isDigit(c);

    int index = 0;
    DataVar left;
    if (e.findsymbol(index, interp::stringValue(name))) {
        left = symbolScalar(index);
    } else if (allDigits) {
        left = DataVar(interp::stringValue(name).toInt32());
    } else {
        throw ZaException(ERR_IF_SYMBOL, e.line, interp::stringValue(name));
    }

    p = skipBlanks(p);
    static const char* const operators[] = {"==", "!=", "<=", ">=", "<", ">"};
    const char* op = nullptr;
    for (const char* candidate : operators) {
        if (startsWith(p, candidate)) {
            op = candidate;
            p += std::strlen(candidate);
            break;
        }
    }
    p = skipBlanks(p);

    const bool literal = !op || isDigit(*p) || *p == '"';
    if (*p == '"') ++p;
    const char* end = p;
    while (*end && *end != '"' && *end != '\r' && *end != '\n') ++end;
    const std::string word(p, end);
    DataVar right = interp::stringValue(word);
    if (!literal) {
        if (!e.findsymbol(index, right)) throw ZaException(ERR_IF_SYMBOL, e.line, right);
        right = symbolScalar(index);
    }

    bool holds = false;
    const std::string l = interp::bytesOf(left);
    if (!op) {
        holds = !l.empty() && left.toInt32() != 0;
    } else if (std::strcmp(op, "==") == 0) {
        holds = l == interp::bytesOf(right);
    } else if (std::strcmp(op, "!=") == 0) {
        holds = l != interp::bytesOf(right);
    } else {
        const int a = left.text ? left.toInt32() : 0;
        const int b = right.text ? right.toInt32() : 0;
        if (std::strcmp(op, "<=") == 0) holds = a <= b;
        if (std::strcmp(op, ">=") == 0) holds = a >= b;
        if (std::strcmp(op, "<") == 0) holds = a < b;
        if (std::strcmp(op, ">") == 0) holds = a > b;
    }
    ++e.owner->ifDepth;
    if (!holds) e.skiptoelse();
}

}  // namespace

int Zarn::Engine::preprocess() {
    char buffer[interp::kDirectiveLineSize];
    bool cut = false;
    if (!readLine(*this, buffer, cut)) return 0;
    if (cut) {
        throw ZaException(ERR_OUT_OF_PLACE, line,
                          interp::stringValue("# line longer than " +
                                              std::to_string(interp::kDirectiveLineSize - 1) + " characters"));
    }
    if (buffer[0] == '!') return 0;  // #! names the program that runs the script

    const char* p = skipWhite(buffer);
    if (startsWith(p, "include")) {
        includeFile(*this, p + 7);
    } else if (startsWith(p, "define")) {
        defineName(*this, p + 6);
    } else if (startsWith(p, "ifdef")) {
        ifDefined(*this, p + 5, true);
    } else if (startsWith(p, "ifndef")) {
        ifDefined(*this, p + 6, false);
    } else if (startsWith(p, "if")) {
        ifCondition(*this, p + 2);
    } else if (startsWith(p, "else")) {
        if (owner->ifDepth == 0) throw ZaException(ERR_OUT_OF_PLACE, line, DataVar("#else"));
        skiptoend();
    } else if (startsWith(p, "endif")) {
        if (owner->ifDepth == 0) throw ZaException(ERR_OUT_OF_PLACE, line, DataVar("#endif"));
        --owner->ifDepth;
    } else {
        throw ZaException(ERR_OUT_OF_PLACE, line, DataVar("#"));
    }
    return 0;
}

void Zarn::Engine::skiptoelse() {
    dropBranch(*this, true);
}

void Zarn::Engine::skiptoend() {
    dropBranch(*this, false);
}

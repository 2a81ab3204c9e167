// The shared fixture of the interpreter tests.
#include "interp_fixture.h"

#include <dirent.h>

#include <cstdio>

namespace interptest {

// Resets every process-wide table the scans use, plus the include stack and the break hook. The
// constructor and destructor both call it, so no test sees names, files or defines left by
// another.
void resetInterpreterState() {
    symboltable.clear();
    identifiers.clear();
    currentscope = 0;
    tabletop = 0;
    filenames.clear();
    filenums.clear();
    // -1 means no file is on the include stack; scanFile sets this value again whenever the stack
    // is emptied.
    filenumber = -1;
    interp::userBreakHook = nullptr;
    interp::generalBuiltins = {};
}

// The entries of /proc/self/fd, one for each open descriptor (and the listing's own).
int openDescriptors() {
    DIR* dir = opendir("/proc/self/fd");
    if (!dir) return -1;
    int count = 0;
    while (readdir(dir)) ++count;
    closedir(dir);
    return count;
}

std::string describe(const Token& t) {
    const auto text = [](const DataVar& v) { return v.text ? std::string(v.text, v.len) : std::string("<none>"); };
    switch (t.code) {
    case TK_CONSTANT: return "C(" + std::string(1, static_cast<char>(t.value.type)) + ":" + text(t.value) + ")";
    case TK_IDENT:
    case TK_SCRIPTNAME: {
        // A name token holds an index into identifiers; an index outside the vector prints "?"
        // instead of reading past it.
        const int id = t.value.toInt32();
        const std::string name = id >= 0 && id < static_cast<int>(identifiers.size()) ? text(identifiers[id]) : "?";
        return std::string(t.code == TK_IDENT ? "I(" : "K(") + name + ")";
    }
    case TK_BACKTICK: return "y(" + text(t.value) + ")";
    case TK_NEWLINE: return "NL";
    case TK_END: return "END";
    case TK_STATEMENTS_END: return "X";
    case TK_INTERACTIVE_END: return "J";
    // Every other code is looked up by its byte value, so operators print as names such as
    // "address-of".
    default: return find_tok_name(static_cast<unsigned char>(t.code));
    }
}

std::string describe(const std::vector<Token>& tokens) {
    std::string out;
    for (const Token& t : tokens) {
        if (!out.empty()) out += ' ';
        out += describe(t);
    }
    return out;
}

std::string describe(const ZaException& e) {
    const auto text = [](const DataVar& v) { return v.text ? std::string(v.text, v.len) : std::string(); };
    // Null texts print as empty, so an error without detail reads like "Unexpected end of
    // file||1".
    return text(e.message) + "|" + text(e.detail) + "|" + std::to_string(e.line);
}

InterpTest::InterpTest() {
    resetInterpreterState();
    pInterp = &zarn;
    freshEngine();
}

InterpTest::~InterpTest() {
    // The engine is deleted before the tables are cleared.
    delete engine;
    resetInterpreterState();
}

void InterpTest::freshEngine() {
    // Deleting the initial null engine does nothing. Each scan gets a new engine, so tokens of an
    // earlier scan never mix in.
    delete engine;
    engine = new Zarn::Engine(&zarn);
}

std::string InterpTest::scanText(const std::string& text, SiMode mode) {
    freshEngine();
    // The text goes in as a byte range with its size, so NUL bytes inside it are scanned rather
    // than ending it.
    StringSource source(DataVar(BinArray{text.data(), static_cast<unsigned>(text.size())}));
    engine->scan(&source, mode);
    rewind();
    return describe(engine->tokens);
}

std::string InterpTest::scanFile(const std::string& path, SiMode mode) {
    freshEngine();
    FILE* fp = std::fopen(path.c_str(), "rb");
    if (!fp) return "cannot open " + path;
    // The stack size before the push, so both the normal and the exception path cut the stack back
    // to it.
    const std::size_t depth = filenums.size();
    // The new number is the index the path gets in filenames: with no names yet the main file is 0
    // and a file it includes is 1.
    filenumber = static_cast<int>(filenames.size());
    filenames.push_back(DataVar(path.c_str()));
    filenums.push_back(filenumber);
    FileSource source(fp);
    try {
        engine->scan(&source, mode);
    } catch (...) {
        std::fclose(fp);
        filenums.resize(depth);
        filenumber = filenums.empty() ? -1 : filenums.back();
        throw;
    }
    std::fclose(fp);
    filenums.resize(depth);
    filenumber = filenums.empty() ? -1 : filenums.back();
    rewind();
    return describe(engine->tokens);
}

std::string InterpTest::scanOrError(const std::string& text, SiMode mode) {
    try {
        return scanText(text, mode);
    } catch (const ZaException& e) {
        return "error " + describe(e);
    } catch (const VarTypeException& e) {
        return std::string("value error ") + e.message;
    }
}

std::string InterpTest::scanError(const std::string& text, SiMode mode) {
    try {
        scanText(text, mode);
    } catch (const ZaException& e) {
        return describe(e);
    } catch (const VarTypeException& e) {
        return std::string("value error|") + e.message;
    }
    return "no error";
}

std::string InterpTest::scanFileError(const std::string& path) {
    try {
        scanFile(path);
    } catch (const ZaException& e) {
        return describe(e);
    } catch (const VarTypeException& e) {
        return std::string("value error|") + e.message;
    }
    return "no error";
}

void InterpTest::rewind() {
    engine->cur = engine->tokens.data();
    engine->rangeEnd = engine->tokens.data() + engine->tokens.size();
}

}  // namespace interptest

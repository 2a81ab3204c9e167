// One run of the interpreter: the engine's set-up, the run modes, main, and the script arguments ARGV and ARGC.
#include "interp/zarn.h"

#include "interp/evaluator.h"

#include <cstdio>

using namespace interp;

namespace {

// Puts the scope mark back when a run ends; a run that fails also removes what it declared
// below the level it keeps, so that its parameters and locals cannot hide names later.
class RunScope {
public:
    // The scope mark in force now is saved for the destructor. The kept level starts at the symbol
    // table size when the run begins.
    explicit RunScope(size_t kept) : saved_(currentscope), kept_(kept) {}
    ~RunScope() {
        // Only a failed run erases, from the kept level on. keep() can raise that level so that
        // some declarations survive.
        if (failed_) eraseSymbolsFrom(static_cast<int>(kept_));
        currentscope = saved_;
    }
    void keep(size_t n) { kept_ = n; }
    void fail() { failed_ = true; }
    RunScope(RunScope const&) = delete;
    RunScope& operator=(RunScope const&) = delete;

private:
    int saved_;
    size_t kept_;
    bool failed_ = false;
};

} // namespace

Variant Zarn::Engine::interpret(SiMode mode) {
    cur = tokens.data();
    rangeEnd = tokens.data() + tokens.size();
    // Symbols at or after this mark were declared by this run.
    size_t mark = symboltable.size();
    RunScope scope(mark);
    currentscope = static_cast<int>(mark);
    try {
        // ARGV and ARGC are declared first in every mode except interactive.
        if (mode != SI_INTERACTIVE) owner->addparams();
        DeclMode declMode;
        switch (mode) {
        case SI_MAIN: declMode = DM_GLOBAL; break;
        case SI_INLINE:
        case SI_STATEMENTS: declMode = DM_LOCAL; break;
        case SI_SCRIPT: declMode = DM_SCRIPT; break;
        case SI_INTERACTIVE: declMode = DM_INTERACTIVE; break;
        default:
            std::printf("\n @@@ Internal Error @@@ %s\n", "declaration mode error");
            throw ProgrammingGoof();
        }
        declarators(declMode);
        // Statement and interactive runs move the kept level past their declarations. A later
        // failure then removes only what came after them.
        bool keeps = mode == SI_STATEMENTS || mode == SI_INTERACTIVE;
        if (keeps) scope.keep(symboltable.size());

        int index = -1;
        // A main counts only if this run declared it (index >= mark). A main left over from an
        // earlier run is not called.
        bool hasMain = owner->findsymbol(index, DataVar("main")) && symboltable[index].kind == SK_FUNCTION &&
                       index >= static_cast<int>(mark);
        if (hasMain) {
            // The run jumps to main's stored token position, which must read "(", ")", then "{";
            // newlines are allowed between these.
            cur = tokens.data() + symboltable[index].position;
            need(*this, '(');
            skipNewlines(*this);
            need(*this, ')');
            skipNewlines(*this);
            need(*this, '{');
            running = true;
            compound_statement(static_cast<int>(symboltable.size()));
            outofscope();
        } else if (mode == SI_MAIN) {
            throw ZaException((ERR_NO_MAIN), 0, DataVar(""));
        } else {
            running = true;
            cur = stmtStart;
            if (mode == SI_INTERACTIVE) {
                interactive_statement(static_cast<int>(symboltable.size()));
            } else {
                compound_statement(static_cast<int>(symboltable.size()), false);
                // Statement runs leave their scope open, so their locals remain visible to later
                // runs.
                if (mode != SI_STATEMENTS) outofscope();
            }
        }
    } catch (...) {
        // Any failure clears running and marks the scope failed before rethrowing. RunScope's
        // destructor then erases the run's symbols and restores the scope mark.
        running = false;
        scope.fail();
        throw;
    }
    running = false;
    return copyOf(result);
}

int Zarn::addargs(std::vector<DataVar>& arguments) {
    Symbol argv;
    argv.kind = SK_VARIABLE;
    argv.id = addidentifier(DataVar("ARGV"));
    argv.readOnly = true;
    ListVar list;
    // ARGV lists the arguments in their given order. ARGC is their count, so an empty vector gives
    // an empty list and 0.
    for (DataVar const& a : arguments) list.push(a);
    argv.value = list;
    symboltable.push_back(argv);

    Symbol argc;
    argc.kind = SK_VARIABLE;
    argc.id = addidentifier(DataVar("ARGC"));
    argc.readOnly = true;
    argc.value = static_cast<int>(arguments.size());
    symboltable.push_back(argc);
    return 0;
}

int Zarn::addparams() { return addargs(args); }

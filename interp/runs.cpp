// Runs of the interpreter: the two entry points, the engine's run with main and ARGV/ARGC, script calls and stored bodies.
#include "interp/zarn.h"

#include "gen/display.h"
#include "interp/evaluator.h"
#include "state/shell_state.h"
#include "values/memory_failure.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>

using namespace interp;

namespace {

char const* cText(DataVar const& d) { return d.text ? d.text : ""; }

// An allocation that fails anywhere in a run is reported as the string library reports its own.
constexpr char const* kMemoryError = kMemoryAllocationError;
// A run that ran out of memory ends the program, unless something later sets another code, with the code of a fatal
// error: whether the allocator failed or the value library refused to grow a string, a list or a hash.
constexpr int kMemoryFailureExit = kFatalExitCode;

void noteMemoryFailure(Zarn& za, char const* message) {
    if (isMemoryFailure(message)) za.exitCode = kMemoryFailureExit;
}

// The reports both entry points give for a user break and for die, exit or quit inside a run.
void reportBreak(ZaBreakException const& e) {
    if (e.line >= 1) display("User Break: line %d\n", e.line);
    else display("User Break\n");
}

void reportExit(ZaExitException const& e) {
    if (e.message.text && e.message.text[0]) display("\n%s\n", (std::string(" *** User Break: ") + e.message.text).c_str());
}

// The integer a script run returns: the low 32 bits of its result's decimal reading; a list, a
// hash or a pointer gives 0.
int resultAsInt(Variant const& v) {
    if (isPointer(v) || !isScalarType(typeOf(v))) return 0;
    return int32Of(scalarOf(v));
}

} // namespace

int Zarn::interpret(DataVar name, SiMode mode) {
    // Made before the handlers below, so that they report with this run's file still on the include stack.
    RunState state;
    Variant outcome(0);
    FILE* fp = nullptr;
    bool fromStdin = false;
    std::unique_ptr<Engine> engine;
    int value = 0;
    // A value or string error names the file being read and the line the run had reached.
    auto reportValueError = [&](char const* message) {
        char const* file = filenumber >= 0 ? cText(filenames[filenumber]) : cText(name);
        display("\n%s in %s, line %d\n", message, file, engine ? engine->LineNumber() : 0);
    };
    try {
        RunNesting nesting;
        DataVar path;
        if (name.length() == 0) {
            fp = stdin;
            fromStdin = true;
            path = "stdin";
        } else {
            if (char const* z = std::getenv("ZPATH")) searchPath = z;
            if (!FindFirstScript(searchPath, path, name)) throw ZaException(ERR_FILE_NOT_FOUND, -1, DataVar(""));
            fp = std::fopen(path.text, "rbe");  // "e": not inherited by the commands the script runs
            if (!fp) throw ZaException(ERR_FILE_NOT_FOUND, -1, DataVar(""));
        }
        filenumber = static_cast<int>(filenames.size());
        filenames.push_back(path);
        filenums.push_back(filenumber);
        engine = std::make_unique<Engine>(this);
        {
            FileSource source(fp);
            engine->scan(&source, mode);
        }
        {
            SavedValue<Engine*> current(currentEngine, engine.get());
            moveInto(outcome, engine->interpret(mode));
        }
        value = resultAsInt(outcome);
    } catch (ZaBreakException const& e) {
        reportBreak(e);
    } catch (ZaExitException const& e) {
        reportExit(e);
    } catch (ZaException const& e) {
        char const* place = filenumber >= 0 ? cText(e.location) : cText(name);
        if (e.line < 0) display("\n *** %s: %s *** \n", cText(e.message), place);
        else if (e.detail.length() == 0) display("\n *** %s in %s, line %d ***\n", cText(e.message), place, e.line);
        else display("\n *** %s %s in %s, line %d ***\n", cText(e.message), cText(e.detail), place, e.line);
    } catch (VarTypeException const& e) {
        reportValueError(e.message);
        noteMemoryFailure(*this, e.message);
    } catch (StrngTypeException const& e) {
        reportValueError(e.message);
        noteMemoryFailure(*this, e.message);
    } catch (std::bad_alloc const&) {
        reportValueError(kMemoryError);
        exitCode = kMemoryFailureExit;
    } catch (...) {
        // Internal errors and the device layer's own failures end the run without a further report.
    }
    if (fp && !fromStdin) std::fclose(fp);
    return value;
}

Variant Zarn::evaluate(DataVar text, bool interactive) {
    auto engine = std::make_unique<Engine>(this);
    StringSource source(text);
    Variant value(0);
    SiMode mode = interactive ? SI_INTERACTIVE : SI_STATEMENTS;
    try {
        RunNesting nesting;
        bi_ERR = 0;
        engine->scan(&source, mode);
        SavedValue<Engine*> current(currentEngine, engine.get());
        moveInto(value, engine->interpret(mode));
    } catch (ZaBreakException const& e) {
        reportBreak(e);
    } catch (ZaExitException const& e) {
        reportExit(e);
    } catch (ZaException const& e) {
        bi_ERR = 1;
        if (e.line >= 1)
            display("\nEval error: %s %s in %s, line %d\n", cText(e.message), cText(e.detail), cText(e.location), e.line);
        else
            display("\nEval error: %s %s: %s\n", cText(e.message), cText(e.detail), cText(e.location));
    } catch (VarTypeException const& e) {
        bi_ERR = 2;
        display("\nVariable error: %s\n", e.message);
        noteMemoryFailure(*this, e.message);
    } catch (StrngTypeException const& e) {
        bi_ERR = 2;
        display("\nVariable error: %s\n", e.message);
        noteMemoryFailure(*this, e.message);
    } catch (std::bad_alloc const&) {
        bi_ERR = 2;
        display("\nVariable error: %s\n", kMemoryError);
        exitCode = kMemoryFailureExit;
    } catch (...) {
        // Internal errors and the device layer's own failures end the run without a further report.
    }
    return value;
}

Variant Zarn::Engine::interpret(SiMode mode) {
    cur = tokens.data();
    rangeEnd = tokens.data() + tokens.size();
    size_t mark = symboltable.size();
    // The run's own failure mark does not bound what its kept declarations may take over.
    const ErasingScope around = erasingScope;
    RunState scope;
    currentscope = static_cast<int>(mark);
    SavedValue<bool> stopped(running);
    if (mode != SI_INTERACTIVE) owner->addparams();
    DeclMode declMode;
    switch (mode) {
    case SI_MAIN: declMode = DM_GLOBAL; break;
    case SI_INLINE:
    case SI_STATEMENTS: declMode = DM_LOCAL; break;
    case SI_SCRIPT: declMode = DM_SCRIPT; break;
    case SI_INTERACTIVE: declMode = DM_INTERACTIVE; break;
    default:
        interp::internalError("declaration mode error");
    }
    // The run executes from its declarations on: their values are calls and expressions as any statement's.
    running = true;
    declarators(declMode);
    bool keeps = mode == SI_STATEMENTS || mode == SI_INTERACTIVE;
    if (keeps) {
        takeOverHiddenVariables(static_cast<int>(mark), around);
        scope.keep(symboltable.size());
    }

    int index = -1;
    bool hasMain = owner->findsymbol(index, DataVar("main")) && symboltable[index].kind == SK_FUNCTION &&
                   index >= static_cast<int>(mark);
    if (hasMain) {
        cur = tokens.data() + symboltable[index].position;
        need(*this, '(');
        skipNewlines(*this);
        need(*this, ')');
        skipNewlines(*this);
        need(*this, '{');
        compound_statement(static_cast<int>(symboltable.size()));
        outofscope();
    } else if (mode == SI_MAIN) {
        throw ZaException(ERR_NO_MAIN, 0, DataVar(""));
    } else {
        cur = stmtStart;
        if (mode == SI_INTERACTIVE) {
            interactive_statement(static_cast<int>(symboltable.size()));
        } else {
            compound_statement(static_cast<int>(symboltable.size()), false);
            if (mode != SI_STATEMENTS) outofscope();
        }
    }
    settleResult(*this);
    Variant value = copyOf(result);
    // The line's statements are done: what the eval texts among them kept may now take over the older kept
    // variables they hide, which a failure of the line had to leave in place.
    if (keeps) takeOverHiddenVariables(static_cast<int>(mark), around);
    return value;
}

int Zarn::addargs(std::vector<DataVar>& arguments) {
    Symbol argv;
    argv.kind = SK_VARIABLE;
    argv.id = addidentifier(DataVar("ARGV"));
    argv.readOnly = true;
    ListVar list;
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

// scriptcall -> name [ '(' ] { expression [ ',' ] } [ ')' ]
Variant Zarn::Engine::scriptcall(DataVar name) {
    Variant value(0);
    accept(*this, '(');
    std::vector<DataVar> arguments;
    arguments.push_back(name);
    for (;;) {
        // The list ends at a statement end, a closing brace or the end of the text, which stay
        // for the statement; a ')' is taken.
        int c = peekCode(*this);
        if (c == TK_INTERACTIVE_END || c == TK_END || c == TK_STATEMENTS_END || c == '}' || c == ';' || c == TK_NEWLINE)
            break;
        if (accept(*this, ')')) break;
        Variant v = expression(PT_ANY);
        if (quietDepth == 0) arguments.push_back(scalarOf(v));
        accept(*this, ',');
    }
    if (quietDepth == 0) {
        owner->args = arguments;
        // The called script's own exit ends only that script, also when it is named at the prompt.
        ScriptRunScope calledScript;
        value = owner->interpret(name, SI_SCRIPT);
    }
    return value;
}

void Zarn::exeFunction(std::vector<Token>* body) {
    auto engine = std::make_unique<Engine>(this);
    SavedValue<Engine*> current(currentEngine, engine.get());
    RunState state;
    RunNesting nesting;
    engine->exeFunction(body);
}

void Zarn::Engine::exeFunction(std::vector<Token>* body) {
    std::vector<Token> copy(*body);
    SavedValue<bool> bodyRuns(running, true);
    cur = copy.data();
    rangeEnd = copy.data() + copy.size();
    lineFromTokens = true;
    need(*this, '(');
    skipNewlines(*this);
    need(*this, ')');
    currentscope = static_cast<int>(symboltable.size());
    skipNewlines(*this);
    need(*this, '{');
    compound_statement(currentscope);
    cur = rangeEnd = nullptr;
}

// The script interpreter: the interpreter object Zarn, one run of it (Zarn::Engine), the include stack and hooks.
//
// This is the interpreter's public header; it brings in the errors, tokens, sources, symbols and registration rows.
#pragma once

#include <vector>

#include "interp/errors.h"
#include "interp/registration.h"
#include "interp/symbols.h"
#include "interp/tokens.h"
#include "values/vartype.h"

namespace interp {
class DefineCost;
}

// The run mode of a text: it decides the scanner's end marker, the declaration mode, whether ARGV and ARGC are
// added and whether the run's declarations survive it.
enum SiMode : int {
    SI_MAIN = 0,         // end token; declarations at DM_GLOBAL; needs main
    SI_INLINE = 1,       // no end marker: an included file or the text of a #define name
    SI_STATEMENTS = 2,   // 'X'; declarations kept
    SI_SCRIPT = 3,       // end token; a script file
    SI_SUBPROCESS = 4,   // 'X'; has no declaration mode (internal error)
    SI_INTERACTIVE = 5,  // 'J'; no ARGV/ARGC; declarations kept
};

// The context of a declaration.
enum DeclMode : int {
    DM_LOCAL = 0,        // braced blocks, SI_INLINE and SI_STATEMENTS runs, function parameters
    DM_GLOBAL = 1,       // a program with main: duplicates looked for in the whole table
    DM_SCRIPT = 2,       // the top of a script file
    DM_INTERACTIVE = 3,  // the start of an interactive statement
    DM_DETECT = 4,       // only recognises and consumes a declaration word
};

class Zarn {
public:
    class Engine;

    // ---- fields, in order
    DataVar ext;                       // default script extension; ".z" until start-up sets ".zs"
    int exitCode = 0;                  // set by die, exit and quit
    bool exitCodeGiven = false;        // a die, exit or quit set exitCode, so it stands at the end
    Engine* currentEngine = nullptr;   // the innermost run in progress (not owned)
    bool option = false;               // command-line option -o
    int ifDepth = 0;                   // open #if sections of the source being scanned and its includes
    DataVar searchPath;                // script search path list
    DataVar userPath;                  // user path list, searched before searchPath
    std::vector<DataVar> args;         // pending arguments of the next non-interactive run (ARGV, ARGC)

    // The reserved words (statement keywords and declaration words), each table ended by a row with an empty
    // name, and the 23 single-character operator codes ended by -1.
    static const KeywordEntry keywords[];
    static const KeywordEntry datawords[];
    static const short tokentbl[];

    // ---- implemented with the scanner, symbol table and registration (interpreter_object.cpp, symbols.cpp,
    //      registration.cpp, script_lookup.cpp)
    Zarn();   // the fields as above; pInterp = this; filenumber = -1
    ~Zarn();  // closes the script files still open first (closeFiles)
    Zarn(const Zarn&) = delete;
    Zarn& operator=(const Zarn&) = delete;

    // Closes every script file still open, each once, through cleanupHook. False when bytes written to one of them
    // could not be written (the file was reported on standard error).
    bool closeFiles();
    // Closes them as closeFiles does and gives the process exit code: exitCode, or interp::kFatalExitCode when
    // bytes written to a file were lost at that close and no die, exit or quit gave the code.
    int closeFilesForExit();

    int addidentifier(const DataVar& name);
    bool findsymbol(int& index, int id);                 // newest first over the whole table
    bool findsymbol(int& index, const DataVar& name);    // false for a name never interned

    int AddFunctions(const Function* table);   // returns the number of rows registered
    int AddVariables(const Variable* table);
    int AddConstants(const Constant* table);   // also sets tabletop
    int AddBuiltIns();                          // the general tables installed in interp::generalBuiltins

    // Look-up of a script file: the name, the name + ext, then (unless the name holds ':' or begins with '/' or
    // '\') each directory of the path list. True with the path in `found`.
    bool FindFirstScript(DataVar pathList, DataVar& found, DataVar name);
    // Its second half: the directories of the path list only, for a caller that has looked at the name itself.
    bool FindOnPath(DataVar pathList, DataVar& found, DataVar name);
    // The script a name given by a script or a typed line runs: the name itself (looked at once), then the
    // directories of userPath, then those of searchPath. True with the path in `found`.
    bool FindScript(DataVar& found, DataVar name);

    // ---- implemented with the run, statements and expressions (the engine's files)
    int interpret(DataVar name, SiMode mode);      // runs a script file; empty name: standard input
    Variant evaluate(DataVar text, bool interactive);
    int addargs(std::vector<DataVar>& arguments);  // adds ARGV and ARGC
    int addparams();                               // addargs(args)
    void exeFunction(std::vector<Token>* body);    // runs a stored function body in a fresh engine
};

// One run of the interpreter: the tokens of one source, the cursor, the result and the control flags.
class Zarn::Engine {
public:
    // ---- fields, in order
    SourceAccess* src = nullptr;      // the source being scanned; set only while scan runs
    bool atLineStart = true;          // the next token starts a line
    std::vector<Token> tokens;        // the scanned tokens, ended by the mode's end marker
    Token* cur = nullptr;             // the cursor: the next token to read
    Token* stmtStart = nullptr;       // where the last declaration attempt began
    Token* rangeEnd = nullptr;        // end of the range being executed; reading there raises ERR_UNEXPECTED_EOF
    Variant result{0};                // the run's result (owned)
    // A call sets the result to the integer 0 by raising this flag; the value is made only when the result is read
    // before a statement stores another (interp::settleResult).
    bool resultIsZero = false;
    bool running = false;             // the run is executing: its declarations, then its statements
    int quietDepth = 0;               // above 0 while statements are parsed without effect
    bool breakFlag = false;
    bool returnFlag = false;
    bool continueFlag = false;
    bool inSwitch = false;
    int listDepth = 0;                // open q{ } word lists in the scan
    int line = 1;                     // line counter of the scan
    bool lineFromTokens = false;      // after the scan: the current line is the current token's line
    Zarn* owner;
    // The first token of the running statement when it starts with a name; whether the statement is one call
    // (name '(' ... ')'), which stores the call's value as the result at once; and whether the statement's value
    // is replaced unread, by the next statement or by the pass over a loop's body that follows the loop.
    Token const* statementHead = nullptr;
    bool statementIsCall = false;
    bool statementValueDropped = false;
    // The tokens of the running statement that starts with a name, from that name to its end. Such a statement
    // stores its own value as the result, or has it replaced unread, so a call inside it need not keep a list or
    // hash it gives as the run's result too.
    Token const* storingStatement = nullptr;
    Token const* storingStatementEnd = nullptr;
    // The first token of an unbraced body of a for or while loop that was run.
    Token const* loopBodyStatement = nullptr;

    // ---- implemented with the token cursor (cursor.cpp)
    // Engine code reads tokens through the functions of interp/cursor.h (peekCode, advance, accept, need,
    // skipNewlines), which copy nothing; the reading members below are built on them and hand tokens out by value.
    explicit Engine(Zarn* owner);
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;
    void initialize();   // quiet depth 0, line 1, flags false, tokens emptied
    int LineNumber();    // after the scan: the line of the token at the cursor
    Token thistoken();   // a copy of the token at the cursor (an end token past the range)
    void prevtoken();    // moves the cursor back by one token
    Token bumpIter();    // polls for a user break, then reads the next token (ERR_UNEXPECTED_EOF at the range end)
    Token nexttoken();
    bool istoken(int code);      // consumes a matching token; TK_STMT_END matches ';' and a newline
    bool skiptoken(int code);
    Token needtoken(int code);   // ERR_MISSING when the next token does not match (it is consumed)
    void skiptokens(int code);   // passes over tokens of that code
    void skippair(int open, int close);  // passes over one balanced pair (ERR_BRACES for '{', else ERR_PARENS)
    Token skiptotoken(int code); // reads up to and including a token of that code or the end token
    int isDataType();            // 'h', 'm' or 'v' consumed, else 0
    int isAssignment();          // '=' or a compound assignment code consumed, else 0

    // ---- implemented with the scanner (scanner.cpp) and the preprocessor (preprocessor.cpp)
    bool scan(SourceAccess* source, SiMode mode);
    void lexicalscan(SiMode mode);
    Token compile_next_source_token(const Token& previous);
    // The next token a scan stores: dropped tokens are passed over, and the word lists opened and closed counted.
    Token nextStoredToken(Token& previous);
    int getsourcechar();     // a byte with comments removed, or -1
    int getrawsourcechar();  // a byte; ERR_UNEXPECTED_EOF at the end of the source
    int escseq();            // the value of an escape after a backslash
    int preprocess();        // the rest of a directive line
    void skiptoelse();
    void skiptoend();

    // ---- implemented with the symbol table (symbols.cpp)
    int addidentifier(const DataVar& name);
    bool findsymbol(int& index, int id, int from);
    bool findsymbol(int& index, const DataVar& name);
    void outofscope();               // erases the symbols of the innermost scope
    void svar(Symbol& symbol);       // stores a built-in variable's value into its bound global
    Variant evar(Symbol& symbol);    // the current value of a built-in variable or a constant

    // ---- implemented with the run, statements, declarations and expressions (the engine's files)
    Variant interpret(SiMode mode);
    // statements
    void statements();
    void statement();
    void compound_statement(int mark, bool braced = true);  // braced: the block was opened by a '{'
    void interactive_statement(int mark);
    void skip_statements();
    bool declarators(DeclMode mode);
    // declarations and script functions
    bool declarator(DeclMode mode, bool noinit);
    void buildproto(Symbol& symbol);
    void compilefunction(Symbol& symbol);
    // operator levels, loosest first, and the operand
    Variant expression(ParamType kind);
    Variant log_and();
    Variant bit_or();
    Variant bit_xor();
    Variant bit_and();
    Variant eq();
    Variant le();
    Variant shift();
    Variant plus();
    Variant mult();
    Variant powr();
    Variant primary();
    Variant getvalue(Token token);
    // literals, calls, script calls and stored bodies
    Variant accumlist();
    Variant accumhash();
    Variant function(Symbol& symbol);
    Variant scriptcall(DataVar name);
    void exeFunction(std::vector<Token>* body);
    // ---- end of the engine's members

    // Scanner state: the numbers of the #define names whose text is being scanned, innermost last (a name met
    // again inside its own text is an error, not an endless expansion).
    std::vector<int> expandingDefines;
    // The bytes of memory the tokens of the #define names of the outermost scan take so far.
    long long defineTokenBytes = 0;
    // Set while the memory a #define name's tokens would take is worked out: the names its text uses are then
    // counted, not scanned.
    interp::DefineCost* defineCost = nullptr;
};

// ---- module state of the interpreter

extern Zarn* pInterp;                 // the interpreter object in use
extern std::vector<DataVar> filenames;  // every file opened by the interpreter, in order; only grows
extern std::vector<int> filenums;     // the include stack: filenames indices, innermost last
extern int filenumber;                // the top of filenums, or -1; the operand parser sets it per token
extern Variant bi_ERR;                // the script variable ERROR (bound by the general built-ins)

namespace interp {

// Hooks installed by higher libraries; the interpreter never calls them by name.
// The user-break poll, called before a token is read once every userBreakInterval tokens: true asks for a break.
// Null: never a break.
extern bool (*userBreakHook)();
// The tokens read from one call of userBreakHook to the next; 1 (the default) polls before every token.
extern int userBreakInterval;
// The tokens left to read before the next call of userBreakHook.
extern int tokensBeforePoll;
// For built-ins that run long (the slices of a wait, the commands of a series): asks userBreakHook, when one is
// installed, whether the user asked for a break.
bool userBreakRequested();
// Ends the running script as a user break at a token does: ZaBreakException with the running engine's line.
[[noreturn]] void raiseUserBreak();
// Both at once: raises the break when one was requested.
inline void pollUserBreak() {
    if (userBreakRequested()) raiseUserBreak();
}
// Runs a back-tick command and returns its captured output. Null: the text "no output".
extern DataVar (*syscallHook)(const char* command);
// The exit code of a program whose run ran out of memory, or whose bytes written to a script file were lost when
// it ended, unless a die, exit or quit gave another.
constexpr int kFatalExitCode = 1;
// Closes every script file handle still open, reporting on standard error each file whose written bytes could not
// be written; false when there was one. Called by Zarn::closeFiles. Null: nothing to close.
extern bool (*cleanupHook)();
// True while a built-in handler runs whose result nobody reads: the call is a whole statement whose value the
// next statement (or the pass over a loop body) replaces unread. The handler may return any value of its type.
extern bool builtinResultUnused;

// The general built-in tables that Zarn::AddBuiltIns registers, installed by the general built-ins.
struct BuiltinTables {
    const Function* functions = nullptr;
    const Variable* variables = nullptr;
    const Constant* constants = nullptr;
};
extern BuiltinTables generalBuiltins;

// The end step of every reference to a built-in variable: a writable variable's symbol value is stored into its
// bound global (Zarn::Engine::svar); a read-only variable refuses an assignment with VarTypeException "Variable is
// Read Only" (the symbol's copy has changed, the global keeps its value) and ignores anything else.
void finishBuiltinReference(Zarn::Engine& engine, Symbol& symbol, bool assigned);

// The deepest #include nesting accepted.
inline constexpr int kMaxIncludeDepth = 32;
// The deepest nesting of #define texts within #define texts accepted.
inline constexpr int kMaxDefineDepth = 64;
// The most that the #define names of one scan may cost, in bytes: the memory of the tokens they produce, and a
// price for each replacement of a name.
inline constexpr long long kMaxDefineBytes = 256LL << 20;
// The size of the preprocessor's line buffer; a directive line must fit in it with its NUL.
inline constexpr int kDirectiveLineSize = 2048;

}  // namespace interp

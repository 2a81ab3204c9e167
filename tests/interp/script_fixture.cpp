// The script-running fixture: test built-ins, captured output and runs of texts and files.
#include "script_fixture.h"

#include <cstdio>
#include <new>

#include "gen/display.h"
#include "interp_fixture.h"
#include "values/memory_failure.h"

namespace scripttest {

namespace {

// Everything the display sink receives lands here. The constructor, run() and runFile() clear it
// first, so each call returns only the text printed during that call.
std::string captured;

// Appends exactly `length` bytes rather than stopping at a NUL, so output holding zero bytes is
// kept whole.
void capture(char const* text, std::size_t length) { captured.append(text, length); }

// A scalar with no text buffer reads as the empty string; otherwise `len` bounds the copy, not a
// terminator.
std::string bytes(DataVar const& d) { return d.text ? std::string(d.text, d.len) : std::string(); }

// Counter behind the `calls` built-in. The constructor zeroes it, so callCount() counts only the
// current test's calls.
int calls = 0;
// Storage bound to the RO and RW variables; resetState() puts back 5 and 0 after any script
// changed them.
Variant roValue(5);
Variant rwValue(0);

// The `newline` selector comes from the table row: 0 for print and 1 for println. Each argument is
// written through show(), so lists and hashes print in their bracketed forms.
Variant printArgs(Stak* args, int newline) {
    for (Variant const& v : *args) display("%s", show(v).c_str());
    if (newline) display("\n");
    return Variant(0);
}

// Shared by exit and die. A string argument becomes the message and any other scalar becomes the
// code, the last of each kind winning; lists and hashes are skipped.
Variant endScript(Stak* args, int) {
    int code = 0;
    std::string message;
    for (Variant const& v : *args) {
        DataVar* d = v.scalar();
        if (!d) continue;
        if (d->type == DT_STRING) message = bytes(*d);
        else code = d->toInt32();
    }
    // With no string, or an empty one, the message is the code's text; exit(3) ends with message
    // "3".
    if (message.empty()) message = std::to_string(code);
    // The code is stored on the interpreter before the throw, because nothing after the throw in
    // this function runs.
    pInterp->exitCode = code;
    throw ZaExitException(Strng(message.c_str()));
}

// Pointers are tested first and report "P" instead of the letter of their type.
Variant typeOfArg(Stak* args, int) {
    Variant const& v = (*args)[0];
    if (v.isPointer()) return Variant("P");
    // A one-letter string with its terminator, built from the value's type letter.
    char letter[2] = {static_cast<char>(v.typeLetter()), 0};
    return Variant(letter);
}

// The list may come directly or through a pointer, as in push(&l, v). A missing list or a
// non-scalar value raises "Not a list variable".
Variant pushArg(Stak* args, int) {
    Variant& p = (*args)[0];
    ListVar* list = p.isPointer() ? (*p).list() : p.list();
    DataVar* value = (*args)[1].scalar();
    if (!list || !value) throw VarTypeException("Not a list variable");
    return Variant(list->push(*value));
}

Variant seven(Stak*, int) { return Variant(7); }
Variant countArgs(Stak* args, int) { return Variant(static_cast<int>(args->size())); }
Variant same(Stak* args, int) { return (*args)[0]; }
// Pre-increment, so the first call of a test returns 1.
Variant countCalls(Stak*, int) { return Variant(++calls); }
Variant stringError(Stak*, int) { throw StrngTypeException("Invalid  element"); }
Variant noMemory(Stak*, int) { throw std::bad_alloc(); }
// The value library's own memory failures: a container past its bound, an item that could not be made.
Variant noRoom(Stak*, int) { throw StrngTypeException(kMemoryAllocationError); }
// Like noRoom, this raises the library's own memory message, here as a variable error rather than
// a string error.
Variant noItem(Stak*, int) { throw VarTypeException(kMemoryAllocError); }

// Runs the stored body of the script function named by the argument, as the device error
// callback does in the middle of a device command.
Variant runStoredBody(Stak* args, int) {
    // A name that is not a scalar or names no symbol returns -1 without running anything; a run
    // returns 1.
    int index = -1;
    DataVar* name = (*args)[0].scalar();
    if (!name || !pInterp->findsymbol(index, *name)) return Variant(-1);
    // exeFunction receives a vector owned by this call, not the one held in the symbol table.
    std::vector<Token> body = symboltable[index].body;
    pInterp->exeFunction(&body);
    return Variant(1);
}

// The empty Function() row ends the table. A later row with an already used name hides the earlier
// one.
Function const testFunctions[] = {
    Function(DT_VOID, DataVar("print"), printArgs, MPL(-1, 'Z'), 0),
    Function(DT_VOID, DataVar("println"), printArgs, MPL(-1, 'Z'), 1),
    Function(DT_VOID, DataVar("exit"), endScript, MPL(-1, 'V'), 0),
    Function(DT_VOID, DataVar("die"), endScript, MPL(-1, 'V'), 0),
    Function(DT_STRING, DataVar("type"), typeOfArg, MPL(1, 'Z'), 0),
    Function(DT_INT, DataVar("push"), pushArg, MPL(2, 'L', 'V'), 0),
    Function(DT_INT, DataVar("seven"), seven, MPL(0), 0),
    Function(DT_INT, DataVar("atleast2"), countArgs, MPL(-3, 'V', 'V', 'V'), 0),
    Function(DT_INT, DataVar("asint"), same, MPL(1, 'Z'), 0),
    Function(DT_STRING, DataVar("asstr"), same, MPL(1, 'Z'), 0),
    Function(DT_FLOAT, DataVar("asflt"), same, MPL(1, 'Z'), 0),
    Function(DT_CHAR, DataVar("aschr"), same, MPL(1, 'Z'), 0),
    Function(DT_LIST, DataVar("aslist"), same, MPL(1, 'Z'), 0),
    Function(DT_HASH, DataVar("ashash"), same, MPL(1, 'Z'), 0),
    Function(DT_INT, DataVar("calls"), countCalls, MPL(0), 0),
    Function(DT_INT, DataVar("strerr"), stringError, MPL(0), 0),
    Function(DT_INT, DataVar("nomem"), noMemory, MPL(0), 0),
    Function(DT_INT, DataVar("noroom"), noRoom, MPL(0), 0),
    Function(DT_INT, DataVar("noitem"), noItem, MPL(0), 0),
    Function(DT_INT, DataVar("callback"), runStoredBody, MPL(1, 'V'), 0),
    Function(),
};

// ERROR writes through to the interpreter's bi_ERR. RO carries the read-only flag, so assignments
// to it are refused.
Variable const testVariables[] = {
    Variable(DT_INT, DataVar("ERROR"), &bi_ERR, false),
    Variable(DT_INT, DataVar("RO"), &roValue, true),
    Variable(DT_INT, DataVar("RW"), &rwValue, false),
    Variable(),
};

Constant const testConstants[] = {
    Constant(DT_INT, DataVar("true"), DataVar(1)),
    Constant(DT_INT, DataVar("false"), DataVar(0)),
    Constant(),
};

// Called by both the constructor and the destructor, so values a script left in the bound globals
// never reach the next test.
void resetState() {
    interptest::resetInterpreterState();
    bi_ERR = 0;
    roValue = 5;
    rwValue = 0;
}

}  // namespace

// Pointers print as "&" without being followed. A list {1,2} prints "[1,2]". Hash items print in
// chain order as key=>value, each value shown recursively. Any other value prints nothing.
std::string show(Variant const& v) {
    if (v.isPointer()) return "&";
    if (DataVar* d = v.scalar()) return bytes(*d);
    if (ListVar* l = v.list()) {
        std::string out = "[";
        for (int i = 0; i < l->count; ++i) {
            if (i) out += ",";
            out += bytes(*l->addrs(static_cast<unsigned>(i)));
        }
        return out + "]";
    }
    if (HashVar* h = v.hash()) {
        std::string out = "{";
        for (HashItem* item = h->head; item; item = item->next) {
            if (item != h->head) out += ",";
            out += bytes(*item) + "=>" + show(Variant(item->value));
        }
        return out + "}";
    }
    return "";
}

// The sink is installed before any script can run, and the test tables are registered once per
// fixture.
ScriptTest::ScriptTest() {
    resetState();
    calls = 0;
    captured.clear();
    setDisplaySink(capture);
    zarn.ext = ".zs";
    zarn.AddFunctions(testFunctions);
    zarn.AddVariables(testVariables);
    zarn.AddConstants(testConstants);
}

// The sink is detached before the reset, so later display output no longer goes to the captured
// text.
ScriptTest::~ScriptTest() {
    setDisplaySink(nullptr);
    resetState();
}

// The text is passed as a byte array with an explicit size, so it need not end in a NUL. false
// selects the non-interactive mode; the interactive mode is used in the statement tests.
std::string ScriptTest::run(std::string const& text) {
    captured.clear();
    lastValue_ = zarn.evaluate(DataVar(BinArray{text.data(), static_cast<unsigned>(text.size())}), false);
    return captured;
}

std::string ScriptTest::runFile(std::string const& path) {
    captured.clear();
    // The interpreter's result is kept in fileResult; only the printed text is returned.
    fileResult = zarn.interpret(DataVar(path.c_str()), SI_SCRIPT);
    return captured;
}

int ScriptTest::callCount() { return calls; }

}  // namespace scripttest

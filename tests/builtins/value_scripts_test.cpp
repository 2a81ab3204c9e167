// The value built-ins run from script texts through the interpreter, comparing what the scripts print.
#include <gtest/gtest.h>

#include <string>

#include "builtins/builtins.h"
#include "builtins/system_builtins.h"
#include "gen/display.h"
#include "handler_call.h"
#include "interp/zarn.h"

namespace {

std::string captured;

void capture(const char* text, std::size_t length) { captured.append(text, length); }

Variant applicationRow(Stak*, int) { return Variant("application"); }

// Rows of the application's own that the general built-ins must hide, registered before them as start-up does.
Function applicationRows[] = {
    Function(DT_INT, "getch", applicationRow, MPL(-1, PT_SCALAR), 0),
    Function(DT_STRING, "getline", applicationRow, MPL(1, PT_SCALAR), 0),
    Function(DT_STRING, "readline", applicationRow, MPL(1, PT_SCALAR), 0),
    Function(DT_INT, "putch", applicationRow, MPL(-2, PT_SCALAR, PT_SCALAR), 0),
    Function(),
};

Zarn& interpreter() { return systest::sharedInterpreter(); }

// Runs the text as statements and returns what it printed; the print variables are reset afterwards. Texts
// that declare variables are braced blocks, so their declarations end with them.
std::string run(std::string const& text) {
    Zarn& za = interpreter();
    captured.clear();
    setDisplaySink(capture);
    za.evaluate(DataVar(text.c_str()), false);
    setDisplaySink(nullptr);
    bi_FS = "";
    bi_VS = "";
    bi_FMT = "%8.4f";
    return captured;
}

struct Case {
    const char* script;
    const char* output;
};

void expectOutputs(std::initializer_list<Case> cases) {
    for (Case const& c : cases) EXPECT_EQ(run(c.script), c.output) << c.script;
}

}  // namespace

TEST(ValueScripts, StringBuiltinsWriteBackThroughPointers) {
    expectOutputs({
        {"{ var s = \"abc\"; var c = chop(&s); print(c, \",\", s); }", "99,ab"},
        {"{ var t = \"  x  \"; trim(&t); print(\"[\", t, \"]\", trim(\"  a  \", 1), \"]\"); }", "[x]a  ]"},
        {"{ var n = 42; toupper(&n); print(is_int(n), tocaps(\"  hello\"), tolower(\"ABC\")); }", "1  Helloabc"},
        {"{ var line = \"ab\\r\\n\"; print(length(chomp(&line)), length(line)); }", "22"},
        {"print(index(\"hello\", \"l\"), rindex(\"hello\", \"l\"), index(\"lo\", \"hello\"));", "23-1"},
        {"print(substr(\"hello\", 1, 3), \"|\", substr(\"hello\", 2, -1), \"|\", fill(5), \"|\", fill(\"abcdef\", 3));",
         "ell|llo| |abc"},
        {"print(chr(65), length(chr(0)), is_chr(chr(65)));", "A10"},
    });
}

TEST(ValueScripts, FormatsAreCheckedAgainstTheirValues) {
    expectOutputs({
        {"print(fmt(\"%04x\", 255), fmt(\"[%s]\", \"ab\"), fmt(\"%5.2f\", 3.14159), fmt(\"%d\", 4294967296));",
         "00ff[ab] 3.144294967296"},
        {"print(format(\"%d-%s\", 7, \"x\"), format(\"abc\"));", "7-x0"},
        // Arguments past the row's kinds take the last kind.
        {"print(format(\"%d%d%d%d\", 1, 2, 3, 4));", "1234"},
        // Not rewritten to 64 bits: the low 32 bits.
        {"print(fmt(\"%i\", 4294967297));", "1"},
        {"print(format(\"%d %d\", 1));", "\nVariable error: Illegal format specifier\n"},
        {"print(fmt(\"%n\", 1));", "\nVariable error: Illegal format specifier\n"},
        {"print(fmt(\"%d\", \"abc\"));", "\nVariable error: Illegal format specifier\n"},
    });
}

TEST(ValueScripts, ListBuiltins) {
    expectOutputs({
        {"{ list l = {1, 2}; var r = push(&l, 3); println(l); println(pop(&l)); println(l); }", "123\n3\n12\n"},
        {"{ list l = {1, 2}; var r = push(l, 3); println(l); println(r); }", "12\n123\n"},
        {"{ FS = \",\"; println(combine(1, mklist(\"a\", \"b\"), 2.5)); }", "1,a,b,  2.5000\n"},
        {"{ FS = \"-\"; println(front(mklist(\"a\", \"b\", \"c\"), 5)); println(rear(mklist(\"a\", \"b\", \"c\"), 2)); }",
         "a-b-c--\nc-b\n"},
        {"{ FS = \",\"; println(sort(mklist(\"10\", \"9\", \"b\", \"B\", \"a\"))); }", "10,9,B,a,b\n"},
        {"println(join(\",\", \"x\", mklist(), mklist(\"y\", \"z\")));", "x,y,z\n"},
        {"{ list p = split(\",\", \"a,,b,\"); println(length(p)); }", "3\n"},
        {"{ var five = 5; clear(&five); println(five); }", "0\n"},
        {"{ hash h = {\"b\" => 1, \"a\" => 2}; FS = \",\"; println(keys(h)); println(size(h)); }", "b,a\n2\n"},
        {"println(keys(5));", "\nVariable error: Not a hash variable.\n"},
        // The key list is the script's own: changing it or the hash afterwards leaves the other as it was.
        {"{ hash h = {\"a\" => 1}; list k; FS = \",\"; k = keys(h); k[0] = \"z\"; h[\"b\"] = 2; "
         "println(k, \" \", keys(h)); }",
         "z a,b\n"},
        {"println(pop(5));", "\nVariable error: Not a list variable\n"},
    });
}

TEST(ValueScripts, PushAndPopThroughPointersChangeTheListInPlace) {
    expectOutputs({
        // Elements not removed keep their places, so pointers to them stay valid.
        {"{ list l = {1, 2}; var p = &l[0]; push(&l, 3); *p = 9; pop(&l); println(l); }", "92\n"},
        // A refused item leaves the list as it was.
        {"{ list l = {1}; var q = &l; push(&l, 2, q); }", "\nVariable error: Cannot set ParamType from this DataType\n"},
        {"{ list l = {1}; var q = &l; var r = 0; r = push(&l, 2, q); }", "\nVariable error: Cannot set ParamType from this DataType\n"},
        {"{ list l = {1}; var q = &l; var d = &l; push(d, 2, q); println(l); }",
         "\nVariable error: Cannot set ParamType from this DataType\n"},
    });
}

TEST(ValueScripts, CallsMadeWholeStatementsKeepTheirValueAsTheResult) {
    // A function's value is its last statement's: a push there, before another statement, or before one that
    // sets no value.
    expectOutputs({
        {"{ func f() { list l = {1}; push(&l, 2); } println(f()); }", "12\n"},
        {"{ func f() { list l = {1}; push(&l, 2); length(l); } println(f()); }", "2\n"},
        {"{ func f() { list l = {5}; push(&l, 6); if (0) { } } println(f()); }", "56\n"},
    });
    // A statement that assigns a call has the assigned value; a loop whose body starts with a name replaces it
    // with the value of its last pass over the body, a braced body or a do loop does not.
    expectOutputs({
        {"{ func f() { hash h; list k; h[\"a\"] = 1; h[\"b\"] = 2; k = keys(h); } println(f()); }", "ab\n"},
        {"{ func g() { list l = {3, 4}; return l; } func f() { list k; k = g(); } println(f(), length(f())); }",
         "342\n"},
        {"{ func f() { list k; var i = 0; k = mklist(3); for (i = 0; i < 2; i++) i; } println(f()); }", "0\n"},
        {"{ func f() { list k; var i = 0; k = mklist(3); while (i < 2) i++; } println(f()); }", "0\n"},
        {"{ func f() { list k; var i = 0; k = mklist(3); for (i = 0; i < 2; i++) { } } println(f()); }", "3\n"},
        {"{ func f() { list k; var i = 0; k = mklist(3); do i++; while (i < 2); } println(f()); }", "1\n"},
        // A call in a loop's head still leaves its value as the result.
        {"{ func f() { list k; for (k = mklist(5); 0;) ; } println(f()); }", "5\n"},
    });
}

TEST(ValueScripts, ConversionsAndTypeTests) {
    expectOutputs({
        {"print(int(\"12abc\"), \",\", int(\"-7.9\"), \",\", str(42), \",\", hex(255), \",\", hex(-1));",
         "12,-7,42,ff,ffffffffffffffff"},
        {"{ var one = 1; var b = format(\"%c%c\", 1, 2); print(btoi(b, 2), \",\", btoi(b, 2, &one)); }", "513,258"},
        {"print(btoi(\"ab\", 2, 1));", "\nVariable error: Not a pointer.\n"},
        {"print(sqrt(16));", "  4.0000"},
        // A text is read as decimal; the number written 0x10 in a script is 16 already.
        {"print(int(\"0x10\"), \",\", int(0x10));", "0,16"},
        {"print(sqrt(-4));", "\nVariable error: SQRT of negative number\n"},
        {"print(str(mklist(1)));", "\nVariable error: Not a data variable\n"},
        {"{ var five = 5; print(is_int(five), is_int(\"5\"), is_ptr(&five), is_intptr(&five), is_intptr(five)); }",
         "10110"},
    });
}

TEST(ValueScripts, PrintingFollowsVsFsAndFmt) {
    expectOutputs({
        {"{ VS = \", \"; print(1, \"a\", 2); }", "1, a, 2"},
        {"{ VS = \", \"; FS = \"-\"; print(mklist(1, 2), 7, 8); }", "1-27, 8"},
        {"{ FMT = \"<%8.4f>\"; print(2.25); }", "<  2.2500>"},
        {"{ FMT = \"%s\"; print(2.25); }", "\nVariable error: Illegal format specifier\n"},
        {"show(\"ab\", \"cd\");", "abcd\n"},
        {"show(mklist(1));", "Can only show scalar values\n\n"},
        {"println;", "\n"},
        {"print(show());", "0"},
    });
}

TEST(ValueScripts, VariablesAndConstants) {
    expectOutputs({
        {"print(true, false, null, nil, SEEK_SET, SEEK_CUR, SEEK_END, is_flt(PI), EOF);", "10000121-1"},
        {"{ eval(\"str(mklist(1));\"); print(ERROR); }", "\nVariable error: Not a data variable\n2"},
    });
    for (const char* name : {"EOF", "TickTock"})
        EXPECT_EQ(run(std::string(name) + " = 3;"), "\nVariable error: Variable is Read Only\n") << name;
    for (const char* name : {"FS", "VS", "FMT", "ERROR"}) {
        std::string out = run(std::string("{ ") + name + " = 7; print(" + name + "); }");
        EXPECT_EQ(out, "7") << name;
    }
}

TEST(ValueScripts, GeneralRowsHideTheApplicationsRows) {
    // As start-up does: the application's rows first, then the general tables.
    Zarn& za = interpreter();
    za.AddFunctions(applicationRows);
    za.AddBuiltIns();
    struct Expect { const char* name; BuiltinHandler handler; } rows[] = {
        {"getch", bi_getchar}, {"getline", bi_getline}, {"readline", bi_getline}, {"putch", bi_putchar},
    };
    for (auto const& r : rows) {
        int index = -1;
        ASSERT_TRUE(za.findsymbol(index, DataVar(r.name))) << r.name;
        EXPECT_EQ(symboltable[static_cast<std::size_t>(index)].handler, r.handler) << r.name;
    }
}

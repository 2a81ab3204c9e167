// Statements: blocks and scopes, loops, if, switch, break, continue and return, and passing over code.
#include "script_cases.h"

namespace scripttest {
namespace {

// Empty subclass so the cases get their own suite name.
class Statements : public ScriptCaseTest {};

// Each case compares everything printed, including error reports, with the expected text.
TEST_P(Statements, PrintsExpected) { expectOutput(); }

// Cases include bodies in untaken branches that would fail if evaluated (null pointers,
// out-of-scope addresses, divisions by zero behind && and ||). A stray closing brace ends the
// text, so nothing printed after it runs. A switch on 1.0 falls to default rather than case 1,
// while 10 matches case "10".
INSTANTIATE_TEST_SUITE_P(Control, Statements, ::testing::Values(
    ScriptCase{"var x; if (0) x = 5;\n\n else x = 6; print(x);", "6"},
    ScriptCase{"var i; for (i = 0; i < 3; i++) print(i);", "012"},
    ScriptCase{"var i = 0; for (;;) { if (i == 3) break; print(i); i++; }", "012"},
    ScriptCase{"var i; for (i = 0; i < 5; i++) { if (i == 2) continue; print(i); }", "0134"},
    ScriptCase{"var i = 0; while (i < 3) { print(i); i++; }", "012"},
    ScriptCase{"var i = 0; while (1) { i++; if (i > 4) break; if (i % 2) continue; print(i); }", "24"},
    ScriptCase{"var i = 0; do { print(i); i++; } while (i < 3);", "012"},
    ScriptCase{"var i = 0; do { i++; if (i < 3) continue; print(i); } while (i < 5);", "345"},
    ScriptCase{"var i = 0; do { print(i); break; } while (1);", "0"},
    ScriptCase{"var x = 2; switch (x) { case 1: print(1); break; case 2: print(2); break; case 3: print(3); break; }",
         "2"},
    ScriptCase{"var x = 2; switch (x) { case 1: print(1); break; case 2: print(2); case 3: print(3); break; }", "23"},
    ScriptCase{"switch \"z\" { case \"a\": print(1); break; }", ""},
    ScriptCase{"switch \"z\" { default: print(\"d\"); break; case \"a\": print(1); break; }", "d"},
    ScriptCase{"switch (1.0) { case 1: print(1); break; default: print(\"f\"); break; }", "f"},
    ScriptCase{"switch (10) { case \"10\": print(\"t\"); break; }", "t"},
    ScriptCase{"var i; for (i = 0; i < 3; i++) { switch (i) { case 1: continue; default: print(i); break; } print(\"-\"); }",
         "0--2-"},  // a continue in a case ends the switch only
    ScriptCase{"var i; for (i = 0; i < 2; i++) {\n var d = i * 10; print(d);\n}", "010"},
    ScriptCase{"var x = 1; { var x = 2; print(x); } print(x);", "21"},
    ScriptCase{"var x = 1; if (0) while (1) x = 9; print(x);", "1"},
    ScriptCase{"var x = 1; if (0) *x = 2; else print(x);", "1"},
    ScriptCase{"var x = 1; if (0) ++x; if (0) 5; print(x);", "1"},
    ScriptCase{"var x = 1;\n x = 2; }\n x = 3;", ""},
    ScriptCase{"var x = 1;\n x = 2; }\n x = 3;\n print(x);", ""},
    ScriptCase{"var s = 0; var i; for (i = 3; i >= 0; i--) s += 6 / (i + 1); print(s);", "12"},
    ScriptCase{"var d = 0; var n = 4; if (d != 0 && n / d > 2) print(\"big\"); else print(\"safe\");", "safe"},
    ScriptCase{"var d = 0; if (d == 0 || 5 / d) print(\"guard\");", "guard"},
    ScriptCase{"list l = {1}; if (0) l = {2, 3}; print(l);", "[1]"},
    ScriptCase{"var p = 0; if (p) print(*p); else print(\"null\");", "null"},
    ScriptCase{"var x; var p = 0; if (p) x = *p[0][1]; print(\"guarded\");", "guarded"},
    ScriptCase{"var s = \"ab\"; var p; if (0) p = &s[0]; print(\"no address\");", "no address"},
    ScriptCase{"var x; func f() { var l = 1; return &l; }\nvar q; q = f(); if (0) x = *q; print(\"gone\");", "gone"},
    ScriptCase{"var s = 5; if (0) print(s[0]); print(s);", "5"},
    ScriptCase{"print(1);\nreturn 5;\nprint(2);", "1"},
    ScriptCase{"var i = 0; while (i < 3) i++;\nprint(i);", "3"},
    ScriptCase{"var i; for (i = 0; i < 3; i++) { var d = i; if (i == 0) continue; print(d); }", "12"},
    ScriptCase{"if (seven) print(seven);", "7"},
    ScriptCase{"var x = 1;\n x = 2; }\n x = 3;\n", ""}));

// A function's value is the value of the last statement it ran, whether or not the statements before it keep
// their values; appending builds the same text in every form.
INSTANTIATE_TEST_SUITE_P(StatementValues, Statements, ::testing::Values(
    ScriptCase{"func f() { var t = \"x\"; t += \"y\"; } print(f());", "xy"},
    ScriptCase{"func f() { var t = \"q\"; var u = 1; t += t; t += \"r\"; u = t; } print(f());", "qqr"},
    ScriptCase{"func f() { var t = \"\"; var i; for (i = 0; i < 2; i++) t += \"ab\"; } print(f());", "0"},
    ScriptCase{"func f() { var t = \"q\"; var i = 0; while (i++ < 3) t += \"q\"; print(t); } f();", "qqqq"},
    ScriptCase{"var s = 0; func f() { s = s + 2; } print(f(), s);", "22"},
    ScriptCase{"var t = \"a\"; list l = {\"b\"}; t += l[0]; t += \"\"; print(t);", "ab"},
    ScriptCase{"var t = \"a\"; var i; for (i = 0; i < 3; i++) t += \"bc\" + \"d\"; print(t);", "abcdbcdbcd"},
    ScriptCase{"var t = \"a\"; t += 5; print(t);", "\nVariable error: cant add srings and numbers\n"}));

// The first run prints nothing: the stray brace stops it before y = 3. Its declarations and x = 2
// stay for the next run, which prints "21".
TEST_F(ScriptTest, StrayClosingBraceEndsTheStatementsOfAText) {
    run("var x = 1; var y = 1;\n x = 2; }\n y = 3;\n");
    EXPECT_EQ(run("print(x, y);"), "21");
}

// When a text defines main, only main runs, so "top" never prints. Its top-level declarations are
// gone afterwards, and g is then undeclared.
TEST_F(ScriptTest, MainRunsAloneAndItsDeclarationsGo) {
    EXPECT_EQ(run("var g = 1;\nfunc main() { print(\"main\", g); }\nprint(\"top\");"), "main1");
    EXPECT_EQ(run("print(g);"), "\nEval error: Undeclared identifier g in input, line 1\n");
}

// Not reset by the fixture; the one test using it expects it to start at 0.
int shellCommands = 0;
// Every command yields the text "out", whatever it names.
DataVar countShellCommand(char const*) {
    ++shellCommands;
    return DataVar("out");
}

// Only the taken branch's back-tick reaches the hook, so it counts exactly one command.
TEST_F(ScriptTest, BackTickRunsOnlyWhenExecuted) {
    interp::syscallHook = countShellCommand;
    EXPECT_EQ(run("var x; if (0) x = `a`; else x = `b`; print(x);"), "out");
    EXPECT_EQ(shellCommands, 1);
    // Reached even when an EXPECT above fails, since EXPECT does not stop the test, so the hook
    // never leaks into later tests.
    interp::syscallHook = nullptr;
}

// Same table form as Statements, kept apart so reports are grouped under their own suite.
class StatementErrors : public ScriptCaseTest {};

TEST_P(StatementErrors, ReportsTheError) { expectOutput(); }

INSTANTIATE_TEST_SUITE_P(Reports, StatementErrors, ::testing::Values(
    ScriptCase{"var s = \"a\"; for (; s; ) break;", "\nEval error: Syntax Error  in input, line 1\n"},
    ScriptCase{"switch (1) { case 1: print(1); }", "1\nEval error: Missing End of Statement in input, line 1\n"},
    ScriptCase{"print(1);\nvar x;", "1\nEval error: Out of place 'variable' in input, line 2\n"},
    ScriptCase{"if (1 print(1);", "\nEval error: Missing ')' in input, line 1\n"},
    ScriptCase{"do print(1); until (0);", "1\nEval error: Missing 'while' in input, line 1\n"},
    ScriptCase{"else print(1);", "\nEval error: Out of place 'else' in input, line 1\n"},
    ScriptCase{"print(1) print(2);", "1\nEval error: Missing End of Statement in input, line 1\n"},
    ScriptCase{"if (0) { print(1);", "\nEval error: Unexpected end of file  in input, line 1\n"},
    ScriptCase{"var x; if (0) x = nosuch;", "\nEval error: Undeclared identifier nosuch in input, line 1\n"},
    ScriptCase{"var x; if (0) x = &seven;", "\nEval error: Unexpected Invalid op with function call. in input, line 1\n"},
    ScriptCase{"list l = {1}; if (l) print(1);", "\nVariable error: Not a data variable\n"},
    ScriptCase{"var x = 1; { var x = 2; var x = 3; }", "\nEval error: Duplicate identifier x in input, line 1\n"},
    ScriptCase{"print(1 ? 2);", "\nEval error: Missing ':' in input, line 1\n"},
    ScriptCase{"print(0 ? 2);", "\nEval error: Unexpected end of file  in input, line 1\n"},
    ScriptCase{"var i = 0;\nwhile (i < 3) {\n i++;\n", "\nEval error: Unexpected end of file  in input, line 4\n"}));

// 6/1 + 6/2 + 6/3 = 6 + 3 + 2 = 11. On the read after the last pass, i is 4 or a placeholder and
// must not raise a value error.
TEST_F(ScriptTest, AnUnbracedBodyIsPassedOverAfterItsLastRunWithoutValueErrors) {
    // After the loop the body is read once more without effect, with placeholder values: the
    // division must not fail on them.
    EXPECT_EQ(run("var s = 0; var i; for (i = 1; i <= 3; i++) s += 6 / i; print(s);"), "11");
    // The unbraced body j-- is passed over once more after the loop without changing j, which
    // stays 0.
    EXPECT_EQ(run("var t = 0; var j = 3; while (j > 0) j--; print(j);"), "0");
}

// The block's variable is erased at its closing brace, so the later use reports it as undeclared.
TEST_F(ScriptTest, BlockDeclarationsAreGoneAfterTheBlock) {
    EXPECT_EQ(run("{ var inner = 1; } print(inner);"),
              "\nEval error: Undeclared identifier inner in input, line 1\n");
}

// Interactive mode (true) accepts statements ended by newlines and keeps declarations between
// calls. Here 3 * 2 gives 6, then k + 1 gives 4.
TEST_F(ScriptTest, InteractiveTextRunsAndKeepsItsDeclarations) {
    Variant v = zarn.evaluate(DataVar("var k = 3\nk * 2\n"), true);
    EXPECT_EQ(show(v), "6");
    v = zarn.evaluate(DataVar("k + 1;"), true);
    EXPECT_EQ(show(v), "4");
    v = zarn.evaluate(DataVar("{ return 9; }"), true);
    EXPECT_EQ(show(v), "9");
    // A break outside any loop or brace ends the statements, and the value is 0.
    v = zarn.evaluate(DataVar("break"), true);  // outside every brace: the statements end there
    EXPECT_EQ(show(v), "0");
}

}  // namespace
}  // namespace scripttest

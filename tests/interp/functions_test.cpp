// Script functions: declaration, parameters by value and by reference, results, recursion, main and stored bodies.
#include "script_cases.h"

namespace scripttest {
namespace {

// Parameterised over ScriptCase: each text declares script functions and must print exactly the
// given output.
class Functions : public ScriptCaseTest {};

// Worked values. In down, each level's mine starts at n and the deeper call adds its own total
// through p, so mine ends at n + (n-1) + ... + 1, and top gets 150 * 151 / 2 = 11325. In the
// nested f case the inner definition replaces f, so each call returns 1 + 2 = 3. In "25", the
// parameter x hides the global: f(1) = 2 while x stays 5.
TEST_P(Functions, PrintsExpected) { expectOutput(); }

INSTANTIATE_TEST_SUITE_P(Calls, Functions, ::testing::Values(
    ScriptCase{"func add(var a, var b) { return a + b; }\nprint(add(2, 3));", "5"},
    ScriptCase{"func f() { 7 * 6; }\nprint(f());", "42"},
    ScriptCase{"func f() { }\nprint(f());", "0"},
    ScriptCase{"func f() { var i = 0; while (1) { i++; if (i == 3) return i * 10; } }\nprint(f());", "30"},
    ScriptCase{"func f() { var i = 0; while (i < 5) { i++; if (i == 2) return 99; } i; }\nprint(f());", "2"},
    ScriptCase{"func fact(var n) { if (n <= 1) return 1; return n * fact(n - 1); }\nprint(fact(10));", "3628800"},
    ScriptCase{"func f(list l) { l[0] = 9; return l; }\nlist m = {1, 2}; print(f(m), m);", "[9,2][1,2]"},
    ScriptCase{"func f(list *l) { *l[0] = 9; }\nlist m = {1, 2}; f(&m); print(m);", "[9,2]"},
    ScriptCase{"func f(var *x) { *x += 5; }\nvar v = 1; f(&v); f(&v); print(v);", "11"},
    ScriptCase{"func f(hash h) { return h[\"k\"]; }\nhash g = {\"k\" => 3}; print(f(g));", "[3]"},
    ScriptCase{"var g = 1; func f() { return g + 1; }\nprint(f());", "2"},
    ScriptCase{"func f() { return caller + 1; }\nfunc h() { var caller = 41; return f(); }\nprint(h());", "42"},
    ScriptCase{"var x = 5; func f(var x) { return x * 2; }\nprint(f(1), x);", "25"},
    ScriptCase{"func f(\n var a, var b\n) { return a - b; }\nprint(f(5, 3));", "2"},
    ScriptCase{"func f(var n) { var i; for (i = 0; i < 3; i++) { if (i == n) return i; } return -1; }\nprint(f(1), f(7));",
         "-1-1"},  // a return inside a loop only leaves the loop
    ScriptCase{"func f() { continue; }\nvar i; for (i = 0; i < 3; i++) { f(); print(i); }", "012"},
    ScriptCase{"func f() { break; }\nvar i; for (i = 0; i < 3; i++) { f(); print(i); }", "012"},
    ScriptCase{"func f(var a) { return a; }\nprint(f(f(f(3))));", "3"},
    // A body that stores no value gives what the call's result was after its arguments: 0, or the value of a call
    // among them.
    ScriptCase{"func g() { return 5; }\nfunc f(var a) { if (a) {} }\nprint(f(g()), f(0));", "50"},
    ScriptCase{"func f(var a) { var x = seven(); }\nprint(f(asstr(5)), type(f(asstr(5))), f(1));", "7i7"},
    ScriptCase{"func f() { if (0) asstr(5); }\nprint(type(f()), f() == \"\");", "s1"},
    // Locals of deep recursion, and pointers to them and into their lists, stay valid while deeper calls add and
    // remove theirs.
    ScriptCase{"func down(var n, var *up) { var mine = n; var p = &mine; list l = {n}; var q = &l[0];\n"
               "  if (n > 0) down(n - 1, p); *up = *up + *p + *q - n; return mine; }\n"
               "var top = 0; down(150, &top); print(top);",
               "11325"},
    ScriptCase{"func f() { return 1; }\nvar x = 0; if (x) f(); print(\"ok\");", "ok"},
    ScriptCase{"func main() { print(\"main\"); }\nprint(\"top\");", "main"},
    ScriptCase{"var main = 1; print(\"top\");", "top"},
    ScriptCase{"func f() { func f() { return 2; } return 1 + f(); }\nprint(f(), f());", "33"},
    // Each definition keeps its own parameters: a block's f with two hides the outer one only inside the block.
    ScriptCase{"func f(var a) { return a; }\nprint(f(1));\n{ func f(var a, var b) { return a + b; } print(f(2, 3)); }\nprint(f(4));",
               "154"}));

// The same runner for function texts that must end with a report.
class FunctionErrors : public ScriptCaseTest {};

TEST_P(FunctionErrors, ReportsTheError) { expectOutput(); }

INSTANTIATE_TEST_SUITE_P(Reports, FunctionErrors, ::testing::Values(
    ScriptCase{"func f(var a, var b) { }\n\nf(1);", "\nEval error: Mismatched arguments  in input, line 3\n"},
    ScriptCase{"func f(var a) { }\nf();", "\nEval error: Mismatched arguments  in input, line 2\n"},
    ScriptCase{"func f(var a) { return a; }\nf(1);\n{ func f(var a, var b) { }\nf(2); }",
               "\nEval error: Mismatched arguments  in input, line 4\n"},
    ScriptCase{"func f(var a) { }\nf(1, 2);", "\nEval error: Missing ')' in input, line 2\n"},
    ScriptCase{"func f() { }\nf;", "\nEval error: Missing '(' in input, line 2\n"},
    ScriptCase{"func f(var a, var a) { }\nf(1, 2);", "\nEval error: Duplicate identifier a in input, line 1\n"},
    ScriptCase{"func f(list *l) { }\nlist m; f(m);", "\nVariable error: parameter eval does not result in pointer.\n"},
    ScriptCase{"func f(list *l) { }\nvar s; f(&s);",
              "\nVariable error: parameter eval does not result in desired data type.\n"},
    ScriptCase{"func f(var a) { }\nvar s; f(&s);", "\nVariable error: parameter eval results in pointer.\n"},
    ScriptCase{"func f(list l) { }\nf(1);", "\nVariable error: Not a list variable\n"},
    ScriptCase{"func f(var a,\nvar b) { }", "\nEval error: Bad param in function call Weird function prototype in input, line 2\n"},
    ScriptCase{"func f(a) { }", "\nEval error: Bad param in function call Weird function prototype in input, line 1\n"},
    ScriptCase{"func f(var a { }", "\nEval error: Bad param in function call Mismatched function parens in input, line 1\n"},
    ScriptCase{"var a, f() { }", "\nEval error: Syntax Error  in input, line 1\n"},
    ScriptCase{"func f() print(1);", "\nEval error: Unmatched Braces  in input, line 1\n"},
    ScriptCase{"func main(var a) { }", "\nEval error: Missing ')' in input, line 1\n"},
    ScriptCase{"var x; print(x());", "\nEval error: Missing ')' in input, line 1\n"},
    ScriptCase{"func f(var n) { return f(n + 1); }\nf(1);",
              "\nEval error: Internal program error calls nested too deeply in input, line 1\n"}));

// A pointer to a local outlives the call that made it; both dereferencing it and passing it to a
// pointer parameter are refused.
TEST_F(ScriptTest, PointerToAVariableWhoseScopeEndedIsRefused) {
    EXPECT_EQ(run("func f() { var local = 1; return &local; }\nvar p; p = f(); print(*p);"),
              "\nVariable error: Pointer to a variable that no longer exists\n");
    EXPECT_EQ(run("func g(var *x) { }\nfunc f() { var local = 1; return &local; }\nvar q; q = f(); g(q);"),
              "\nVariable error: Pointer to a variable that no longer exists\n");
}

TEST_F(ScriptTest, DeeplyNestedExpressionEndsWithAnErrorInsteadOfOverflowing) {
    // 100000 open parentheses: the depth limit ends the run with a report before the native stack
    // runs out.
    std::string text = "print(" + std::string(100000, '(') + "1" + std::string(100000, ')') + ");";
    EXPECT_EQ(run(text), "\nEval error: Internal program error calls nested too deeply in input, line 1\n");
}

TEST_F(ScriptTest, DeeplyNestedStatementsEndWithAnErrorInsteadOfOverflowing) {
    // 100000 nested braces reach the same limit through statements.
    std::string blocks = std::string(100000, '{') + std::string(100000, '}');
    EXPECT_EQ(run(blocks), "\nEval error: Internal program error calls nested too deeply in input, line 1\n");
    std::string loops = "var x;\n";
    for (int i = 0; i < 50000; ++i) loops += "do ";
    loops += "x;";
    for (int i = 0; i < 50000; ++i) loops += " while (0);";
    EXPECT_EQ(run(loops), "\nEval error: Internal program error calls nested too deeply in input, line 2\n");
}

TEST_F(ScriptTest, FailedRunRemovesTheParametersAndLocalsItDeclared) {
    // The parameter is named print and the local seven, the names of built-ins; the run fails
    // while both are declared.
    run("func f(var print) { var seven = 1; return 1 / 0; }\n");
    EXPECT_EQ(run("f(1);"), "\nEval error: Divide by zero  in input, line 1\n");
    // Neither the parameter nor the local may hide the built-ins of the same names.
    EXPECT_EQ(run("print(seven);"), "7");
}

TEST_F(ScriptTest, StoredBodyRunsOnDemandAndPutsBackTheEngine) {
    // onError counts its runs in hits, so the effect of each direct run can be checked afterwards.
    run("var hits = 0; func onError() { hits++; print(\"cb\"); }\n");
    int index = -1;
    ASSERT_TRUE(zarn.findsymbol(index, DataVar("onError")));
    // The body is copied out of the symbol table, so exeFunction runs the copy.
    std::vector<Token> body = symboltable[index].body;
    Zarn::Engine* before = zarn.currentEngine;
    int scope = currentscope;
    // Run twice: each run must put back the current engine and scope it found.
    zarn.exeFunction(&body);
    zarn.exeFunction(&body);
    EXPECT_EQ(zarn.currentEngine, before);
    EXPECT_EQ(currentscope, scope);
    EXPECT_EQ(run("print(hits);"), "2");
}

TEST_F(ScriptTest, StoredBodyRunInTheMiddleOfAStatementLeavesTheRunAsItWas) {
    // callback runs cb while the print's arguments are evaluated, so [cb] prints before the
    // values. The callback gives 1, and k keeps its value across it.
    EXPECT_EQ(run("func cb() { var local = 5; print(\"[cb]\"); }\n"
                  "var i; for (i = 0; i < 2; i++) { var k = i; print(k, callback(\"cb\"), k); }\nprint(\"end\");"),
              "[cb]010[cb]111end");
    // An error inside the called-back body ends the whole text, so "b" never prints.
    EXPECT_EQ(run("func bad() { print(1 / 0); }\nprint(\"a\"); callback(\"bad\"); print(\"b\");"),
              "a\nEval error: Divide by zero  in input, line 1\n");
    // Neither run leaves cb's local declared.
    EXPECT_EQ(run("print(local);"), "\nEval error: Undeclared identifier local in input, line 1\n");
}

TEST_F(ScriptTest, StoredBodyErrorReachesTheCaller) {
    // bad declares tmp before it fails; withArg takes a parameter.
    run("func bad() { var tmp = 1; print(1 / 0); }\nfunc withArg(var a) { }\n");
    int index = -1;
    ASSERT_TRUE(zarn.findsymbol(index, DataVar("bad")));
    std::vector<Token> body = symboltable[index].body;
    // The symbol count before the failing run; tmp must not remain after the error.
    size_t count = symboltable.size();
    // The error leaves exeFunction as a ZaException, and no engine stays current.
    EXPECT_THROW(zarn.exeFunction(&body), ZaException);
    EXPECT_EQ(zarn.currentEngine, nullptr);
    EXPECT_EQ(symboltable.size(), count);
    ASSERT_TRUE(zarn.findsymbol(index, DataVar("withArg")));
    body = symboltable[index].body;
    // A body with parameters is refused, and the error's detail is "')'".
    try {
        zarn.exeFunction(&body);
        FAIL() << "a body with parameters must be refused";
    } catch (ZaException const& e) {
        EXPECT_EQ(std::string(e.detail.text), "')'");
    }
}

}  // namespace
}  // namespace scripttest

// Expressions run through the evaluator: operands, unary operators, operator levels, references and assignment.
#include "script_cases.h"

namespace scripttest {
namespace {

// Parameterised over ScriptCase: each case is a statement text and the exact output it must print.
// A worked left-operand case: tick() + tick() is 1 + 2 = 3, tick() * 10 + tick() is 30 + 4 = 34,
// tick() - tick() is 5 - 6 = -1, n + tick() is 6 + 7 = 13, and tick() + n is 8 + 8 = 16.
class Expressions : public ScriptCaseTest {};

// Worked operator values. 2*-3+1 is 2 * -(3+1) = -8. In 2 * 3 - 1 == 5 | 8, 6 - 1 = 5 equals 5,
// giving 1, and 1 | 8 = 9. In 1 + 1 << 2 & 12 ^ 1, 2 << 2 = 8, 8 & 12 = 8 and 8 ^ 1 = 9. In 7 % 4
// != 3 ^ 2, 3 != 3 is 0, and 0 ^ 2 = 2. 1 << 33 prints 2, while 6 <<= 40 gives 6 * 2^40 =
// 6597069766656, which a further >>= 64 leaves unchanged.
TEST_P(Expressions, PrintsExpected) { expectOutput(); }

// Operands, unary operators and the operator levels, with the quirks the language has on purpose.
INSTANTIATE_TEST_SUITE_P(Operators, Expressions, ::testing::Values(
    ScriptCase{R"(print(1 + 2 * 3);)", "7"},
    ScriptCase{R"(print(2*-3+1);)", "-8"},               // unary minus takes the rest of the expression
    ScriptCase{R"(print(-2**2);)", "-4"},
    ScriptCase{R"(print(-1.5);)", "-1"},                 // no float negation
    ScriptCase{R"(print(-2147483648, " ", -4294967297);)", "-2147483648 -4294967297"},  // all 64 bits
    ScriptCase{R"(print(-3000000000, " ", -(-4294967280), " ", -"12", " ", -'A', " ", -2.9);)",
               "-3000000000 4294967280 -12 -65 -2"},
    ScriptCase{R"(var m = 0 - 9223372036854775807 - 1; print(-m, " ", -(0 - 9223372036854775807));)",
               "-9223372036854775808 9223372036854775807"},  // the most negative wraps to itself, as 0 - m does
    ScriptCase{R"(var x = 4294967280; print((-x) == 0 - x, " ", -x);)", "1 -4294967280"},
    ScriptCase{R"(print(~0, !4294967296, !"abc", !"7");)", "-1110"},
    ScriptCase{R"(print(7 / 2, " ", -7 % 2);)", "3 -1"},
    ScriptCase{R"(print(2 ** 3 == 8);)", "0"},           // ** gives a float, whose text is not 8
    ScriptCase{R"(print(1 == 1.0, 1 != 1.0, "a" == "a", "a" != "b");)", "0010"},
    ScriptCase{R"(print("3" < "10", "3" == "03");)", "10"},
    ScriptCase{R"(print(0.5 && 1, " ", "abc" && 1, " ", 2 || 0, " ", 0.9 || 0);)", "0.5 abc 2 0"},
    ScriptCase{R"(print(4294967296 && 1);)", "4294967296"},
    ScriptCase{R"(print(1 ? "y" : "n", 0 ? "y" : "n", 0 ? 1 : 0 ? 2 : 3);)", "yn3"},
    ScriptCase{R"(print(1 << 33, " ", 5 & 3, 5 | 3, 5 ^ 3);)", "2 176"},
    // Chains whose operators skip levels, each level's result the left operand of a looser one.
    ScriptCase{R"(print(2 * 3 - 1 == 5 | 8, " ", 1 + 1 << 2 & 12 ^ 1, " ", 2 ** 2 * 3 >= 12 && 1 < 2 || 0, " ", 7 % 4 != 3 ^ 2, " ", 1 << 2 < 5);)",
               "9 9 1 2 1"},
    ScriptCase{R"(print("ab" + "c", 2 + 0.5 > 2.4);)", "abc1"},
    ScriptCase{R"(print(`echo hi` == "");)", "0"},
    // Numbers are read as decimal only: hexadecimal, inf and nan texts read as 0 (their decimal prefix).
    ScriptCase{R"(print("0x10" < 1, "inf" > 1, "nan" != 0, "0x10" != 16, 2 ** "0x2" < 1.5, asflt("0x10") < 1);)", "100111"},
    ScriptCase{R"(print(aschr("300000000000"), " ", aschr("-129"));)", "-1 127"}));

// Variables, subscripts, pointers and the writes through them.
INSTANTIATE_TEST_SUITE_P(References, Expressions, ::testing::Values(
    ScriptCase{R"(var x = 5; x = "abc"; print(x, type(x));)", "abcs"},
    ScriptCase{R"(var a, b = 2, c; print(a, b, c, type(a), type(b));)", "020si"},
    ScriptCase{R"(list l = {1, 2, 3}; print(l[1], l[5], l[-1], " ", l);)", "200 [1,2,3]"},
    ScriptCase{R"(list l = {1,2,3}; l[5] = 1; print(l);)", "[1,2,3,,,1]"},
    ScriptCase{R"(list l = {}; print(l); l = {4, }; print(l);)", "[0][4,0]"},
    ScriptCase{R"(hash h = {"a" => 1, "b" => {2, 3}}; print(h, h["a"], h["zz"], h);)", "{a=>[1],b=>[2,3]}[1]0{a=>[1],b=>[2,3]}"},
    ScriptCase{R"(hash h = {"a", 1, "a" => 2}; print(h);)", "{a=>[2]}"},
    ScriptCase{R"(hash h; h["k"] = 7; h["n"] += 1; print(h);)", "{k=>7,n=>1}"},
    ScriptCase{R"(var s = "abc"; print(s[1]); s[0] = 65; print(s); s[0]++; print(s);)", "98AbcBbc"},
    ScriptCase{R"(var s = "abc"; print(s[0]++, s);)", "97bbc"},
    ScriptCase{R"(var s = "abc"; s[5] = 33; print(s[5], s[3]);)", "330"},
    ScriptCase{R"(list l = {1,2,3}; l[9]++; print(l[9] == "", l);)", "1[1,2,3,,,,,,,]"},
    ScriptCase{R"(list l = {1,2,3}; ++l[9]; print(l[9]);)", "1"},
    ScriptCase{R"(var x = 5; print(x++, " ", x, " ", ++x, " ", x--, " ", --x);)", "5 6 7 7 5"},
    ScriptCase{R"(var x = 5; var p = &x; *p = 3; print(x); *p += 1; print(x); print(*p++, x);)", "3445"},
    ScriptCase{R"(var x = 1; var p = &x; var q = p; x = 9; print(*q, type(p));)", "9P"},
    ScriptCase{R"(list l = {1,2,3}; var p = &l; print(*p[0], *p[2]);)", "13"},
    ScriptCase{R"(var a = 6; a <<= 40; print(a); a >>= 64; print(" ", a);)", "6597069766656 6597069766656"},
    ScriptCase{R"(var a = 12; a &= 10; print(a); a |= 1; print(a); a ^= 3; print(a); a %= 4; print(a);)", "89102"},
    ScriptCase{R"(list a = {1}; list b = {2}; list c = a + b; a += b; print(c, a, b);)", "[1,2][1,2][2]"},
    ScriptCase{R"(hash a = {"x" => 1, "y" => 2}; hash b = {"y" => 3, "z" => 4}; print(a + b);)", "{x=>[1],y=>[3],z=>[4]}"},
    ScriptCase{"var x; x =\n 5; print(x);", "5"},
    ScriptCase{R"(var a, b; a = b = "q"; print(a, b);)", "qq"},
    ScriptCase{R"(var x = 1; list l = {x, x + 1, x ? "y" : "n"}; print(l);)", "[1,2,y]"},
    ScriptCase{R"(hash h; var p = &h["k"]; *p = 4; print(h);)", "{k=>4}"},
    ScriptCase{R"(hash h = {"k" => {1, 2, 3}}; var p = &h["k"][5]; print(h);)", "{k=>[1,2,3,,,]}"},
    ScriptCase{R"(list l = {1, 2}; var p = &l[1]; *p = 7; print(l);)", "[1,7]"},
    ScriptCase{R"(var p; p = &p; print(type(p));)", "P"}));

// The values a call returns by declared type, and the ways it takes its arguments.
INSTANTIATE_TEST_SUITE_P(Calls, Expressions, ::testing::Values(
    ScriptCase{R"(print(seven, seven(), (seven));)", "777"},
    ScriptCase{R"(print(atleast2(1, 2), atleast2(1,2,3,4), atleast2(1, 2,));)", "242"},
    ScriptCase{R"(print(asint("12abc"), type(asstr(5)), aschr(321), type(aschr("A")));)", "12s65i"},
    ScriptCase{R"(print(asflt("2") > 1.9, asflt("2") < 2.1);)", "11"},
    ScriptCase{R"(print(0 && calls, calls, 1 || calls, calls);)", "0112"},
    ScriptCase{R"(var x = 1; var y = 0; if (y != 0 && x / y > 2) print("big"); else print("ok");)", "ok"},
    ScriptCase{R"(var s = 0; var i; for (i = 1; i <= 3; i++) s += 6 / i; print(s);)", "11"}));

// A left operand is the value read before the right operand runs, whatever the right operand changes: an increment,
// an assignment, a write through a pointer, a function that changes a global or returns a new value each call.
INSTANTIATE_TEST_SUITE_P(LeftOperands, Expressions, ::testing::Values(
    ScriptCase{R"(var x = 5; print(x + x++, " ", x++ + x, " ", x);)", "10 13 7"},
    ScriptCase{R"(var x = 5; print(x * (x = 3), " ", x - --x, x == x++, x < x++, x | x++, " ", x);)", "15 1104 5"},
    ScriptCase{R"(var x = 3; var p = &x; print(*p + (*p = 4), " ", x);)", "7 4"},
    ScriptCase{R"(list l = {1, 2}; print(l[0] + (l[0] = 5), " ", l);)", "6 [5,2]"},
    ScriptCase{R"(var s = "ab"; print(s + (s += "c"), " ", s);)", "ababc abc"},
    ScriptCase{"var x = 2;\nfunc bump() { x = x + 10; return 1; }\nprint(x + bump(), \" \", x);", "3 12"},
    ScriptCase{"var n = 0;\nfunc tick() { n++; return n; }\n"
               "print(tick() + tick(), \" \", tick() * 10 + tick(), \" \", tick() - tick(), \" \", n + tick(), tick() + n);",
               "3 34 -1 1316"},
    ScriptCase{"func t() { return 7; }\nfunc f() { return 0; }\n"
               "print(t() || f(), \" \", f() && t(), \" \", t() ? t() : f(), \" \", t() ** 2 > 48);",
               "7 0 7 1"}));

// The same runner for texts that fail. Evaluation errors name the place and line ("in input, line
// N"), while variable errors print only their message; the double spaces in some messages are as
// the interpreter words them.
class ExpressionErrors : public ScriptCaseTest {};

// Divide by zero also covers a string right operand ("abc" reads as 0) and a float zero. A leading
// + and a -- on a literal are reported as syntax errors.
TEST_P(ExpressionErrors, ReportsTheError) { expectOutput(); }

// On stores far past the end: after l[2097152] = 2 the list holds 2097153 items, and 3145730 lies
// 1048577 beyond that, one more than 2^20. Only that store is refused, so 12 prints before the
// report.
INSTANTIATE_TEST_SUITE_P(Reports, ExpressionErrors, ::testing::Values(
    ScriptCase{R"(var x = 1 / 0;)", "\nEval error: Divide by zero  in input, line 1\n"},
    ScriptCase{"var x = 5;\nx /= \"abc\";", "\nEval error: Divide by zero  in input, line 2\n"},
    ScriptCase{R"(print(1 % 0.0);)", "\nEval error: Divide by zero  in input, line 1\n"},
    ScriptCase{R"(print(+1);)", "\nEval error: Out of place '+' in input, line 1\n"},
    ScriptCase{R"(print(nosuch);)", "\nEval error: Undeclared identifier nosuch in input, line 1\n"},
    ScriptCase{R"(var x = 1; print(*x);)", "\nEval error: Unexpected deref a non pointer  in input, line 1\n"},
    ScriptCase{R"(var x = 1; print(x[0]);)", "\nEval error: Unexpected '['. Can only index string vars in input, line 1\n"},
    ScriptCase{R"(var s = "ab"; print(&s[0]);)", "\nEval error: Unexpected '['.  pointer op not available with indexing in input, line 1\n"},
    ScriptCase{R"(var x; print(&x++);)", "\nEval error: Unexpected Address-of operator in input, line 1\n"},
    ScriptCase{R"(print(&seven);)", "\nEval error: Unexpected Invalid op with function call. in input, line 1\n"},
    ScriptCase{R"(print(&RW);)", "\nEval error: Unexpected pointer token in input, line 1\n"},
    ScriptCase{R"(hash h; h["k"] = "ab"; h["k"][0]++;)", "\nEval error: Unexpected Autoinc of non primary in input, line 1\n"},
    ScriptCase{R"(print(--5);)", "\nEval error: Missing 'identifier' in input, line 1\n"},
    ScriptCase{R"(print(2 ** 2 ** 2);)", "\nEval error: Missing ')' in input, line 1\n"},
    ScriptCase{R"(print(1, 2)", "\nEval error: Missing ')' in input, line 1\n"},
    ScriptCase{R"(print(seven(1));)", "\nEval error: Missing ')' in input, line 1\n"},
    ScriptCase{R"(print(type());)", "\nEval error: Wrong number of parameters in function call  in input, line 1\n"},
    ScriptCase{R"(print(atleast2(1));)", "\nEval error: Too few parameters in function call  in input, line 1\n"},
    ScriptCase{R"(list l; l = 5;)", "\nVariable error: Not a list variable\n"},
    ScriptCase{R"(var x; x = {1};)", "\nEval error: Out of place '{' in input, line 1\n"},
    ScriptCase{R"(list l = {1}; print(l + 1);)", "\nVariable error: Not a list variable\n"},
    ScriptCase{R"(list l = {1}; print(1 + l);)", "\nVariable error: Not a data variable\n"},
    ScriptCase{R"(hash h; hash g; h += g;)", "\nVariable error: Not a data variable\n"},
    ScriptCase{R"(var x; var p = &x; p += 1;)", "\nVariable error: Not a data variable\n"},
    ScriptCase{R"(void v = 1;)", "\nVariable error: Cannot set ParamType from this DataType\n"},
    ScriptCase{R"(void v; v = 1;)", "\nVariable error: unknown data type\n"},
    ScriptCase{R"(RO = 1;)", "\nVariable error: Variable is Read Only\n"},
    ScriptCase{R"(ARGC = 1;)", "\nVariable error: Variable is Read Only\n"},
    ScriptCase{R"(var p = &ARGC; *p = 9;)", "\nVariable error: Variable is Read Only\n"},
    ScriptCase{R"(var p = &ARGV[0];)", "\nVariable error: Variable is Read Only\n"},
    ScriptCase{R"(hash h = {"a" => 1,};)", "\nEval error: Missing '}' in input, line 1\n"},
    ScriptCase{R"(list l = {1,2,3}; var p = &l[5];)", "\nVariable error: Bad index value\n"},
    ScriptCase{R"(hash h = {-1 => 2};)", "\nEval error: Missing '}' in input, line 1\n"},
    ScriptCase{R"(list l; l[-1] = 1;)", "\nVariable error: Bad index value\n"},
    ScriptCase{R"(list l; l[2000000000] = 1;)", "\nVariable error: Bad index value\n"},
    // Stores at up to 2^20 past the end grow the list, however long it is; one further out is refused.
    ScriptCase{R"(list l; l[1048576] = 1; l[2097152] = 2; print(l[1048576], l[2097152]); l[3145730] = 3;)",
               "12\nVariable error: Bad index value\n"},
    ScriptCase{R"(var s = "ab"; s[-3] = 65;)", "\nVariable error: Bad index value\n"},
    ScriptCase{R"(print(push(1, 2));)", "\nVariable error: Not a list variable\n"},
    ScriptCase{R"(list l = {{1}};)", "\nEval error: Out of place '{' in input, line 1\n"}));

// ++RO prints 6 and RO++ prints 5, yet RO reads 5 again each time, so the line prints 655; RW, by
// contrast, keeps its writes.
TEST_F(ScriptTest, ReadOnlyBuiltinVariableKeepsItsValueUnderIncrement) {
    EXPECT_EQ(run("print(++RO, RO++, RO);"), "655");  // each reference reads the global afresh
    EXPECT_EQ(run("RW = 3; RW += 2; print(RW);"), "5");
}

// ERROR tells which kind of failure came last: 1 for an evaluation error, 2 for a variable error,
// and 0 after a user exit.
TEST_F(ScriptTest, ErrorVariableTellsTheKindOfTheLastFailure) {
    run("print(1 / 0);");
    EXPECT_EQ(run("print(ERROR);"), "0");  // each text starts with ERROR 0
    run("list l; l = 1;");
    EXPECT_EQ(bi_ERR.scalar()->toInt32(), 2);
    run("print(1 / 0);");
    EXPECT_EQ(bi_ERR.scalar()->toInt32(), 1);
    run("exit(3);");
    EXPECT_EQ(bi_ERR.scalar()->toInt32(), 0);
}

// Unlike a file run, a statement text's declarations stay declared.
TEST_F(ScriptTest, DeclarationsOfAStatementTextStayForTheNextText) {
    run("var kept = 4;");
    EXPECT_EQ(run("print(kept);"), "4");
}

// A call skipped by if (0) still leaves the default of its declared result type as the text's
// value: a chr gives 32, a string is empty, a list is [] and a hash is {}.
TEST_F(ScriptTest, CallPassedOverGivesTheDefaultOfItsType) {
    struct {
        char const* script;
        char const* value;
    } const cases[] = {
        {"if (0) aschr(1);", "32"}, {"if (0) asstr(1);", ""},  {"if (0) aslist(1);", "[]"},
        {"if (0) ashash(1);", "{}"}, {"if (0) asint(1);", "0"}, {"if (0) calls;", "0"},
    };
    // Each case is checked on its own run, with the script shown on failure.
    for (auto const& c : cases) {
        run(c.script);
        EXPECT_EQ(value(), c.value) << c.script;
    }
    run("if (0) asflt(1);");
    // Only the first four characters of the float default's text are compared.
    EXPECT_EQ(value().substr(0, 4), "1.00");
    // None of the skipped calls ran, so the calls counter stays at 0.
    EXPECT_EQ(callCount(), 0);
}

// A text's value is its last expression statement (2 * 21 = 42) or, if it returns, the returned
// value.
TEST_F(ScriptTest, ResultIsTheLastExpressionStatement) {
    run("var x = 2; x * 21;");
    EXPECT_EQ(value(), "42");
    run("return 5;");
    EXPECT_EQ(value(), "5");
}

}  // namespace
}  // namespace scripttest

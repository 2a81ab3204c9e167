// Expressions run through the evaluator: operands, unary operators, operator levels, references and assignment.
#include "case_names.h"
#include "script_fixture.h"

namespace scripttest {
namespace {

struct Case {
    char const* script;
    char const* output;
};
void PrintTo(Case const& c, std::ostream* os) { *os << interptest::readableName(c.script); }

class Expressions : public ScriptTest, public ::testing::WithParamInterface<Case> {};

TEST_P(Expressions, PrintsExpected) {
    EXPECT_EQ(run(GetParam().script), GetParam().output) << GetParam().script;
}

// Operands, unary operators and the operator levels, with the quirks the language has on purpose.
INSTANTIATE_TEST_SUITE_P(Operators, Expressions, ::testing::Values(
    Case{R"(print(1 + 2 * 3);)", "7"},
    Case{R"(print(2*-3+1);)", "-8"},               // unary minus takes the rest of the expression
    Case{R"(print(-2**2);)", "-4"},
    Case{R"(print(-1.5);)", "-1"},                 // no float negation
    Case{R"(print(-2147483648, " ", -4294967297);)", "-2147483648 -1"},
    Case{R"(print(~0, !4294967296, !"abc", !"7");)", "-1110"},
    Case{R"(print(7 / 2, " ", -7 % 2);)", "3 -1"},
    Case{R"(print(2 ** 3 == 8);)", "0"},           // ** gives a float, whose text is not 8
    Case{R"(print(1 == 1.0, 1 != 1.0, "a" == "a", "a" != "b");)", "0010"},
    Case{R"(print("3" < "10", "3" == "03");)", "10"},
    Case{R"(print(0.5 && 1, " ", "abc" && 1, " ", 2 || 0, " ", 0.9 || 0);)", "0.5 abc 2 0"},
    Case{R"(print(4294967296 && 1);)", "4294967296"},
    Case{R"(print(1 ? "y" : "n", 0 ? "y" : "n", 0 ? 1 : 0 ? 2 : 3);)", "yn3"},
    Case{R"(print(1 << 33, " ", 5 & 3, 5 | 3, 5 ^ 3);)", "2 176"},
    Case{R"(print("ab" + "c", 2 + 0.5 > 2.4);)", "abc1"},
    Case{R"(print(`echo hi` == "");)", "0"}));

// Variables, subscripts, pointers and the writes through them.
INSTANTIATE_TEST_SUITE_P(References, Expressions, ::testing::Values(
    Case{R"(var x = 5; x = "abc"; print(x, type(x));)", "abcs"},
    Case{R"(var a, b = 2, c; print(a, b, c, type(a), type(b));)", "020si"},
    Case{R"(list l = {1, 2, 3}; print(l[1], l[5], l[-1], " ", l);)", "200 [1,2,3]"},
    Case{R"(list l = {1,2,3}; l[5] = 1; print(l);)", "[1,2,3,,,1]"},
    Case{R"(list l = {}; print(l); l = {4, }; print(l);)", "[0][4,0]"},
    Case{R"(hash h = {"a" => 1, "b" => {2, 3}}; print(h, h["a"], h["zz"], h);)", "{a=>[1],b=>[2,3]}[1]0{a=>[1],b=>[2,3]}"},
    Case{R"(hash h = {"a", 1, "a" => 2}; print(h);)", "{a=>[2]}"},
    Case{R"(hash h; h["k"] = 7; h["n"] += 1; print(h);)", "{k=>7,n=>1}"},
    Case{R"(var s = "abc"; print(s[1]); s[0] = 65; print(s); s[0]++; print(s);)", "98AbcBbc"},
    Case{R"(var s = "abc"; print(s[0]++, s);)", "97bbc"},
    Case{R"(var s = "abc"; s[5] = 33; print(s[5], s[3]);)", "330"},
    Case{R"(list l = {1,2,3}; l[9]++; print(l[9] == "", l);)", "1[1,2,3,,,,,,,]"},
    Case{R"(list l = {1,2,3}; ++l[9]; print(l[9]);)", "1"},
    Case{R"(var x = 5; print(x++, " ", x, " ", ++x, " ", x--, " ", --x);)", "5 6 7 7 5"},
    Case{R"(var x = 5; var p = &x; *p = 3; print(x); *p += 1; print(x); print(*p++, x);)", "3445"},
    Case{R"(var x = 1; var p = &x; var q = p; x = 9; print(*q, type(p));)", "9P"},
    Case{R"(list l = {1,2,3}; var p = &l; print(*p[0], *p[2]);)", "13"},
    Case{R"(var a = 6; a <<= 40; print(a); a >>= 64; print(" ", a);)", "6597069766656 6597069766656"},
    Case{R"(var a = 12; a &= 10; print(a); a |= 1; print(a); a ^= 3; print(a); a %= 4; print(a);)", "89102"},
    Case{R"(list a = {1}; list b = {2}; list c = a + b; a += b; print(c, a, b);)", "[1,2][1,2][2]"},
    Case{R"(hash a = {"x" => 1, "y" => 2}; hash b = {"y" => 3, "z" => 4}; print(a + b);)", "{x=>[1],y=>[3],z=>[4]}"},
    Case{"var x; x =\n 5; print(x);", "5"},
    Case{R"(var a, b; a = b = "q"; print(a, b);)", "qq"},
    Case{R"(var x = 1; list l = {x, x + 1, x ? "y" : "n"}; print(l);)", "[1,2,y]"},
    Case{R"(hash h; var p = &h["k"]; *p = 4; print(h);)", "{k=>4}"},
    Case{R"(hash h = {"k" => {1, 2, 3}}; var p = &h["k"][5]; print(h);)", "{k=>[1,2,3,,,]}"},
    Case{R"(list l = {1, 2}; var p = &l[1]; *p = 7; print(l);)", "[1,7]"},
    Case{R"(var p; p = &p; print(type(p));)", "P"}));

// The values a call returns by declared type, and the ways it takes its arguments.
INSTANTIATE_TEST_SUITE_P(Calls, Expressions, ::testing::Values(
    Case{R"(print(seven, seven(), (seven));)", "777"},
    Case{R"(print(atleast2(1, 2), atleast2(1,2,3,4), atleast2(1, 2,));)", "242"},
    Case{R"(print(asint("12abc"), type(asstr(5)), aschr(321), type(aschr("A")));)", "12s65i"},
    Case{R"(print(asflt("2") > 1.9, asflt("2") < 2.1);)", "11"},
    Case{R"(print(0 && calls, calls, 1 || calls, calls);)", "0112"},
    Case{R"(var x = 1; var y = 0; if (y != 0 && x / y > 2) print("big"); else print("ok");)", "ok"},
    Case{R"(var s = 0; var i; for (i = 1; i <= 3; i++) s += 6 / i; print(s);)", "11"}));

struct ErrorCase {
    char const* script;
    char const* report;
};
void PrintTo(ErrorCase const& c, std::ostream* os) { *os << interptest::readableName(c.script); }

class ExpressionErrors : public ScriptTest, public ::testing::WithParamInterface<ErrorCase> {};

TEST_P(ExpressionErrors, ReportsTheError) {
    EXPECT_EQ(run(GetParam().script), GetParam().report) << GetParam().script;
}

INSTANTIATE_TEST_SUITE_P(Reports, ExpressionErrors, ::testing::Values(
    ErrorCase{R"(var x = 1 / 0;)", "\nEval error: Divide by zero  in input, line 1\n"},
    ErrorCase{"var x = 5;\nx /= \"abc\";", "\nEval error: Divide by zero  in input, line 2\n"},
    ErrorCase{R"(print(1 % 0.0);)", "\nEval error: Divide by zero  in input, line 1\n"},
    ErrorCase{R"(print(+1);)", "\nEval error: Out of place '+' in input, line 1\n"},
    ErrorCase{R"(print(nosuch);)", "\nEval error: Undeclared identifier nosuch in input, line 1\n"},
    ErrorCase{R"(var x = 1; print(*x);)", "\nEval error: Unexpected deref a non pointer  in input, line 1\n"},
    ErrorCase{R"(var x = 1; print(x[0]);)", "\nEval error: Unexpected '['. Can only index string vars in input, line 1\n"},
    ErrorCase{R"(var s = "ab"; print(&s[0]);)", "\nEval error: Unexpected '['.  pointer op not available with indexing in input, line 1\n"},
    ErrorCase{R"(var x; print(&x++);)", "\nEval error: Unexpected Address-of operator in input, line 1\n"},
    ErrorCase{R"(print(&seven);)", "\nEval error: Unexpected Invalid op with function call. in input, line 1\n"},
    ErrorCase{R"(print(&RW);)", "\nEval error: Unexpected pointer token in input, line 1\n"},
    ErrorCase{R"(hash h; h["k"] = "ab"; h["k"][0]++;)", "\nEval error: Unexpected Autoinc of non primary in input, line 1\n"},
    ErrorCase{R"(print(--5);)", "\nEval error: Missing 'identifier' in input, line 1\n"},
    ErrorCase{R"(print(2 ** 2 ** 2);)", "\nEval error: Missing ')' in input, line 1\n"},
    ErrorCase{R"(print(1, 2)", "\nEval error: Missing ')' in input, line 1\n"},
    ErrorCase{R"(print(seven(1));)", "\nEval error: Missing ')' in input, line 1\n"},
    ErrorCase{R"(print(type());)", "\nEval error: Wrong number of parameters in function call  in input, line 1\n"},
    ErrorCase{R"(print(atleast2(1));)", "\nEval error: Too few parameters in function call  in input, line 1\n"},
    ErrorCase{R"(list l; l = 5;)", "\nVariable error: Not a list variable\n"},
    ErrorCase{R"(var x; x = {1};)", "\nEval error: Out of place '{' in input, line 1\n"},
    ErrorCase{R"(list l = {1}; print(l + 1);)", "\nVariable error: Not a list variable\n"},
    ErrorCase{R"(list l = {1}; print(1 + l);)", "\nVariable error: Not a data variable\n"},
    ErrorCase{R"(hash h; hash g; h += g;)", "\nVariable error: Not a data variable\n"},
    ErrorCase{R"(var x; var p = &x; p += 1;)", "\nVariable error: Not a data variable\n"},
    ErrorCase{R"(void v = 1;)", "\nVariable error: Cannot set ParamType from this DataType\n"},
    ErrorCase{R"(void v; v = 1;)", "\nVariable error: unknown data type\n"},
    ErrorCase{R"(RO = 1;)", "\nVariable error: Variable is Read Only\n"},
    ErrorCase{R"(ARGC = 1;)", "\nVariable error: Variable is Read Only\n"},
    ErrorCase{R"(hash h = {"a" => 1,};)", "\nEval error: Missing '}' in input, line 1\n"},
    ErrorCase{R"(list l = {1,2,3}; var p = &l[5];)", "\nVariable error: Bad index value\n"},
    ErrorCase{R"(hash h = {-1 => 2};)", "\nEval error: Missing '}' in input, line 1\n"},
    ErrorCase{R"(list l; l[-1] = 1;)", "\nVariable error: Bad index value\n"},
    ErrorCase{R"(list l; l[2000000000] = 1;)", "\nVariable error: Bad index value\n"},
    ErrorCase{R"(var s = "ab"; s[-3] = 65;)", "\nVariable error: Bad index value\n"},
    ErrorCase{R"(print(push(1, 2));)", "\nVariable error: Not a list variable\n"},
    ErrorCase{R"(list l = {{1}};)", "\nEval error: Out of place '{' in input, line 1\n"}));

TEST_F(ScriptTest, ReadOnlyBuiltinVariableKeepsItsValueUnderIncrement) {
    EXPECT_EQ(run("print(++RO, RO++, RO);"), "655");  // each reference reads the global afresh
    EXPECT_EQ(run("RW = 3; RW += 2; print(RW);"), "5");
}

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

TEST_F(ScriptTest, DeclarationsOfAStatementTextStayForTheNextText) {
    run("var kept = 4;");
    EXPECT_EQ(run("print(kept);"), "4");
}

TEST_F(ScriptTest, CallPassedOverGivesTheDefaultOfItsType) {
    struct {
        char const* script;
        char const* value;
    } const cases[] = {
        {"if (0) aschr(1);", "32"}, {"if (0) asstr(1);", ""},  {"if (0) aslist(1);", "[]"},
        {"if (0) ashash(1);", "{}"}, {"if (0) asint(1);", "0"}, {"if (0) calls;", "0"},
    };
    for (auto const& c : cases) {
        run(c.script);
        EXPECT_EQ(value(), c.value) << c.script;
    }
    run("if (0) asflt(1);");
    EXPECT_EQ(value().substr(0, 4), "1.00");
    EXPECT_EQ(callCount(), 0);
}

TEST_F(ScriptTest, ResultIsTheLastExpressionStatement) {
    run("var x = 2; x * 21;");
    EXPECT_EQ(value(), "42");
    run("return 5;");
    EXPECT_EQ(value(), "5");
}

}  // namespace
}  // namespace scripttest

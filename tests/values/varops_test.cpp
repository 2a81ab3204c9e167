// The scalar operators: sums, differences, products, quotients, remainders, bits, comparisons and compounds.
#include "values/vardata.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "test_helpers.h"

namespace {

// Builders for a nil value, a text, a single char, an integer and a float.
DataVar nil() { return DataVar(); }
DataVar str(const char* s) { return DataVar(s); }
DataVar chr(char c) { return DataVar(c); }
DataVar num(long long v) { return DataVar(v); }
DataVar flt(double v) { return DataVar(v); }

// op builds the result only when called, so each case runs inside its own test.
struct OpCase {
    const char* name;
    std::function<DataVar()> op;
    DataType type;
    std::string text;  // the result's text, or its start for floats
};

class ScalarOps : public ::testing::TestWithParam<OpCase> {};

// A float's text carries more digits than the check needs, so only its start is compared: 2*1.5 is
// checked against "3.".
TEST_P(ScalarOps, GivesTypeAndText) {
    const OpCase& c = GetParam();
    const DataVar r = c.op();
    EXPECT_EQ(r.type, c.type) << c.name;
    if (c.type == DT_FLOAT)
        EXPECT_EQ(bytes(r).substr(0, c.text.size()), c.text) << c.name;
    else
        EXPECT_EQ(bytes(r), c.text) << c.name;
}

// gtest prints each parameter through this, showing only its name.
void PrintTo(const OpCase& c, std::ostream* os) { *os << c.name; }

// Chars add by code, read as signed: 'A'+'B' is 65+66=131, and byte 0xC8 reads as -56. A char
// joined to a string concatenates, nil yields the other operand, a text of digits plus a C++
// integer adds as numbers ("7"+3LL gives 10), and the largest integer plus one wraps to the
// smallest.
INSTANTIATE_TEST_SUITE_P(Sums, ScalarOps, ::testing::Values(
    OpCase{"2+3", [] { return num(2) + num(3); }, DT_INT, "5"},
    OpCase{"2+0.5", [] { return num(2) + flt(0.5); }, DT_FLOAT, "2.5"},
    OpCase{"A+1", [] { return chr('A') + num(1); }, DT_INT, "66"},
    OpCase{"A+B", [] { return chr('A') + chr('B'); }, DT_INT, "131"},
    OpCase{"byte200+0", [] { return chr('\xC8') + num(0); }, DT_INT, "-56"},
    OpCase{"ab+c", [] { return str("ab") + chr('c'); }, DT_STRING, "abc"},
    OpCase{"c+ab", [] { return chr('c') + str("ab"); }, DT_STRING, "cab"},
    OpCase{"nil+5", [] { return nil() + num(5); }, DT_INT, "5"},
    OpCase{"nil+x", [] { return nil() + str("x"); }, DT_STRING, "x"},
    OpCase{"x+nil", [] { return str("x") + nil(); }, DT_STRING, "x"},
    OpCase{"wrap", [] { return num(9223372036854775807LL) + num(1); }, DT_INT, "-9223372036854775808"},
    OpCase{"binary", [] { return DataVar(BinArray{"a\0", 2}) + str("b"); }, DT_STRING, std::string("a\0b", 3)},
    OpCase{"mixed char", [] { return num(5) + 'A'; }, DT_INT, "70"},
    OpCase{"mixed str", [] { return str("ab") + 'c'; }, DT_STRING, "abc"},
    OpCase{"mixed text", [] { return num(5) + "x"; }, DT_STRING, "5x"},
    OpCase{"text mixed", [] { return "x" + num(5); }, DT_STRING, "x5"},
    OpCase{"mixed ll", [] { return str("7") + 3LL; }, DT_INT, "10"}));

// Division and remainder round toward zero: -7/2 is -3 and -7%2 is -1. 7 divided by 2^32 gives 0
// rather than a divide-by-zero error, so the divisor keeps its high bits. The smallest integer
// divided by -1 wraps to itself, and its remainder is 0. A text times n keeps its first n
// characters: n of 0 keeps none, and n past the length or negative keeps all. The char '7' times 3
// gives 21.
INSTANTIATE_TEST_SUITE_P(Products, ScalarOps, ::testing::Values(
    OpCase{"5-str2", [] { return num(5) - str("2"); }, DT_INT, "3"},
    OpCase{"5-0.5", [] { return num(5) - flt(0.5); }, DT_FLOAT, "4.5"},
    OpCase{"1.5-1", [] { return flt(1.5) - num(1); }, DT_FLOAT, "0.5"},
    OpCase{"B-A", [] { return chr('B') - chr('A'); }, DT_INT, "1"},
    OpCase{"min-1", [] { return num(-9223372036854775807LL - 1) - num(1); }, DT_INT, "9223372036854775807"},
    OpCase{"d-v", [] { return 2.5 - num(1); }, DT_FLOAT, "1.5"},
    OpCase{"abcdef*3", [] { return str("abcdef") * num(3); }, DT_STRING, "abc"},
    OpCase{"3*abcdef", [] { return num(3) * str("abcdef"); }, DT_STRING, "abc"},
    OpCase{"abc*10", [] { return str("abc") * num(10); }, DT_STRING, "abc"},
    OpCase{"abc*0", [] { return str("abc") * num(0); }, DT_STRING, ""},
    OpCase{"abc*-1", [] { return str("abc") * num(-1); }, DT_STRING, "abc"},
    OpCase{"char7*3", [] { return chr('7') * num(3); }, DT_INT, "21"},
    OpCase{"2*1.5", [] { return num(2) * flt(1.5); }, DT_FLOAT, "3."},
    OpCase{"7/2", [] { return num(7) / num(2); }, DT_INT, "3"},
    OpCase{"-7/2", [] { return num(-7) / num(2); }, DT_INT, "-3"},
    OpCase{"-7%2", [] { return num(-7) % num(2); }, DT_INT, "-1"},
    OpCase{"7/2^32", [] { return num(7) / num(4294967296LL); }, DT_INT, "0"},
    OpCase{"7.0/0.5", [] { return flt(7.0) / flt(0.5); }, DT_FLOAT, "14."},
    OpCase{"min/-1", [] { return num(-9223372036854775807LL - 1) / num(-1); }, DT_INT, "-9223372036854775808"},
    OpCase{"min%-1", [] { return num(-9223372036854775807LL - 1) % num(-1); }, DT_INT, "0"},
    OpCase{"big*big", [] { return num(4294967296LL) * num(4294967296LL); }, DT_INT, "0"}));

// 1<<31 gives -2147483648 and 1<<33 gives 2, as a 32-bit shift with its count taken modulo 32
// would. >> keeps the sign, so -8>>1 is -4.
INSTANTIATE_TEST_SUITE_P(Bits, ScalarOps, ::testing::Values(
    OpCase{"1<<31", [] { return num(1) << num(31); }, DT_INT, "-2147483648"},
    OpCase{"1<<33", [] { return num(1) << num(33); }, DT_INT, "2"},
    OpCase{"1<<int33", [] { return num(1) << 33; }, DT_INT, "2"},
    OpCase{"-8>>1", [] { return num(-8) >> num(1); }, DT_INT, "-4"},
    OpCase{"-8>>int1", [] { return num(-8) >> 1; }, DT_INT, "-4"},
    OpCase{"2^32+1&1", [] { return num(4294967297LL) & num(1); }, DT_INT, "1"},
    OpCase{"6|1", [] { return num(6) | num(1); }, DT_INT, "7"},
    OpCase{"6^3", [] { return num(6) ^ num(3); }, DT_INT, "5"},
    OpCase{"neg", [] { return -num(5); }, DT_INT, "-5"},
    OpCase{"negf", [] { return -flt(1.5); }, DT_FLOAT, "-1.5"}));

struct ErrorCase {
    const char* name;
    std::function<void()> op;
    const char* message;
};

class ScalarErrors : public ::testing::TestWithParam<ErrorCase> {};

// Each op runs inside varError, and the text it returns must match message exactly.
TEST_P(ScalarErrors, RaiseTheirText) { EXPECT_EQ(varError(GetParam().op), GetParam().message) << GetParam().name; }

void PrintTo(const ErrorCase& c, std::ostream* os) { *os << c.name; }

// nil on both sides fails, while nil+5 succeeds. A text of digits on the left of - fails, though
// on the right it is read as a number. A float zero divides by zero just as an integer zero does.
// An integer-typed DataVar with no text fails with the string error.
INSTANTIATE_TEST_SUITE_P(Messages, ScalarErrors, ::testing::Values(
    ErrorCase{"nil+nil", [] { nil() + nil(); }, "Neither Variable initialized"},
    ErrorCase{"ab+1", [] { str("ab") + num(1); }, "cant add srings and numbers"},
    ErrorCase{"1+ab", [] { num(1) + str("ab"); }, "cant add srings and numbers"},
    ErrorCase{"nil-1", [] { nil() - num(1); }, "Uninitialized Variable"},
    ErrorCase{"str5-2", [] { str("5") - num(2); }, "Must be number value for this op."},
    ErrorCase{"nil*1", [] { nil() * num(1); }, "Uninitialized variable"},
    ErrorCase{"a*b", [] { str("a") * str("b"); }, "Must be number value for this op."},
    ErrorCase{"nil/1", [] { num(1) / nil(); }, "Uninitialized variable"},
    ErrorCase{"7/0", [] { num(7) / num(0); }, "Divide by zero."},
    ErrorCase{"7/0.0", [] { num(7) / flt(0.0); }, "Divide by zero."},
    ErrorCase{"7%0", [] { num(7) % num(0); }, "Divide by zero."},
    ErrorCase{"7.5%2", [] { flt(7.5) % num(2); }, "Left operand not an integer for modulo op."},
    ErrorCase{"7%2.5", [] { num(7) % flt(2.5); }, "Right operand not an integer for modulo op."},
    ErrorCase{"nil%1", [] { nil() % num(1); }, "Uninitialized variable"},
    ErrorCase{"-str", [] { -str("1"); }, "must use number type here"},
    ErrorCase{"noText+1", [] { DataVar v; v.type = DT_INT; v + num(1); }, "Strng: Invalid  element"}));

// Comparisons give 1 or 0, and texts are read as numbers, so "10" > "9" holds and "abc" equals
// "xyz". The logical operators count 2^32 and "0.5" as false, so they do not test the full reading
// for nonzero.
TEST(ScalarCompare, FloatReadings) {
    EXPECT_EQ(str("10") > str("9"), 1);
    EXPECT_EQ(str("abc") == str("xyz"), 1);
    EXPECT_EQ(str("abc") != str("xyz"), 0);
    EXPECT_EQ(num(1) == flt(1.0), 1);
    EXPECT_EQ(num(1) < num(2), 1);
    EXPECT_EQ(num(2) <= num(2), 1);
    EXPECT_EQ(num(2) >= num(3), 0);
    EXPECT_EQ(num(4294967296LL) && num(1), 0);
    EXPECT_EQ(str("0.5") || num(0), 0);
    EXPECT_EQ(num(0) || num(3), 1);
}

TEST(ScalarCompound, AssignmentsAndTheirErrors) {
    DataVar n(5);
    n += num(2);
    EXPECT_EQ(bytes(n), "7");
    n += 10LL;
    EXPECT_EQ(bytes(n), "17");
    n -= num(7);
    EXPECT_EQ(bytes(n), "10");
    n *= num(3);
    EXPECT_EQ(bytes(n), "30");
    n /= num(4);
    EXPECT_EQ(bytes(n), "7");
    n %= num(4);
    EXPECT_EQ(bytes(n), "3");
    // A failed division leaves n at 3.
    EXPECT_EQ(varError([&] { n /= num(0); }), "Divide by zero.");
    EXPECT_EQ(bytes(n), "3");

    DataVar s(BinArray{"a\0", 2});
    s += DataVar(BinArray{"\0b", 2});
    EXPECT_EQ(bytes(s), std::string("a\0\0b", 4));
    // += with a C++ integer appends that code as one byte, so 65 gives "A"; += with an integer
    // DataVar is refused.
    s += 65LL;
    EXPECT_EQ(bytes(s), std::string("a\0\0bA", 5));
    EXPECT_EQ(varError([&] { s += num(1); }), "not same type");
    DataVar a, b;
    EXPECT_EQ(varError([&] { a += b; }), "wrong type for += operation");
    EXPECT_EQ(varError([&] { a += 1LL; }), "+= not correct type.");
    EXPECT_EQ(varError([&] { a -= num(1); }), "cant use nil type here");
    EXPECT_EQ(varError([&] { n *= b; }), "cant use nil type here");
}

// incdec adds its signed step to numbers, leaves a text as it is, and wraps the largest integer to
// the smallest.
TEST(ScalarCompound, IncDec) {
    DataVar i(5);
    i.incdec(1);
    EXPECT_EQ(bytes(i), "6");
    i.incdec(-2);
    EXPECT_EQ(bytes(i), "4");
    DataVar f(1.5);
    f.incdec(1);
    EXPECT_EQ(bytes(f).substr(0, 3), "2.5");
    DataVar s("x");
    s.incdec(1);
    EXPECT_EQ(bytes(s), "x");
    DataVar max(9223372036854775807LL);
    max.incdec(1);
    EXPECT_EQ(bytes(max), "-9223372036854775808");
}

// Operators build a new value: "abc" * 2 gives "ab", and both operands keep their text.
TEST(ScalarOpsOperands, AreNeverChanged) {
    const DataVar l("abc"), r(2);
    const DataVar product = l * r;
    EXPECT_EQ(bytes(l), "abc");
    EXPECT_EQ(bytes(r), "2");
    EXPECT_EQ(bytes(product), "ab");
}

}  // namespace

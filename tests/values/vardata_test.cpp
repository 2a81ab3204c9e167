// DataVar: storage by type, float clamping, byte access, appending, pieces, guards, BuildStr and nbr_base.
#include "values/vardata.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>

#include "test_helpers.h"

namespace {

// A default DataVar is nil with no text, and copying keeps it that way. Integers and chars store
// their plain text. A float is written with 32 digits after the point, so 1.5 becomes "1.5" plus
// 31 zeros, 34 bytes. Floats beyond the limit_flt bounds come out at the clamped value.
TEST(DataVarConstruct, StorageByType) {
    const DataVar nil;
    EXPECT_EQ(nil.type, DT_NIL);
    EXPECT_EQ(nil.text, nullptr);
    EXPECT_EQ(nil.len, 0u);
    const DataVar nilCopy(nil);
    EXPECT_EQ(nilCopy.type, DT_NIL);
    EXPECT_EQ(nilCopy.text, nullptr);

    struct Case {
        DataVar v;
        DataType type;
        std::string text;
    };
    const Case cases[] = {
        {DataVar(-5LL), DT_INT, "-5"},
        {DataVar(42), DT_INT, "42"},
        {DataVar(-9223372036854775807LL - 1), DT_INT, "-9223372036854775808"},
        {DataVar('q'), DT_CHAR, "q"},
        {DataVar("abc"), DT_STRING, "abc"},
        {DataVar(""), DT_STRING, ""},
        {DataVar(1.5), DT_FLOAT, "1.5" + std::string(31, '0')},
        {DataVar(-1.5), DT_FLOAT, "-1.5" + std::string(31, '0')},
        {DataVar(1e40), DT_FLOAT, "1267650600228229401496703205376." + std::string(32, '0')},
        {DataVar(1e-40), DT_FLOAT, "0.00000000000000000000000000000079"},
        {DataVar(-1e-40), DT_FLOAT, "-0.00000000000000000000000000000079"},
        {DataVar(0.0), DT_FLOAT, "0." + std::string(32, '0')},
        {DataVar(BinArray{"a\0b", 3}), DT_STRING, std::string("a\0b", 3)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.v.type, c.type) << c.text;
        EXPECT_EQ(bytes(c.v), c.text);
    }
    EXPECT_EQ(DataVar(1.5).len, 34u);
}

// limit_flt caps magnitudes above at H and raises tiny non-zero magnitudes to 1/H, keeping the
// sign. Zero and in-range values pass through unchanged.
TEST(DataVarConstruct, LimitFloatTable) {
    const double H = 1267650600228229401496703205376.0, S = 1.0 / H;
    EXPECT_EQ(DataVar::limit_flt(1e40), H);
    EXPECT_EQ(DataVar::limit_flt(-1e40), -H);
    EXPECT_EQ(DataVar::limit_flt(1e-40), S);
    EXPECT_EQ(DataVar::limit_flt(-1e-40), -S);
    EXPECT_EQ(DataVar::limit_flt(0.0), 0.0);
    EXPECT_EQ(DataVar::limit_flt(2.5), 2.5);
    EXPECT_EQ(DataVar::limit_flt(H), H);
}

// A binary copy is measured by len, not by the first NUL. The copy holds all 3 bytes although
// STREQ sees only "a".
TEST(DataVarConstruct, BinaryCopyKeepsEveryByte) {
    DataVar v;
    v = BinArray{"a\0b", 3};
    const DataVar copy(v);
    EXPECT_EQ(copy.len, 3u);
    EXPECT_EQ(bytes(copy), std::string("a\0b", 3));
    EXPECT_STREQ(copy.text, "a");
    DataVar assigned;
    assigned = v;
    EXPECT_EQ(bytes(assigned), std::string("a\0b", 3));
}

// Init replaces the old text with the type's starting text. Nil and string give an empty text,
// char, float and int give "0", and void and list give no text at all.
TEST(DataVarInit, InitialTextByType) {
    struct Case {
        DataType t;
        const char* text;  // null: no text
        unsigned len;
    };
    const Case cases[] = {
        {DT_NIL, "", 0}, {DT_STRING, "", 0}, {DT_CHAR, "0", 1},     {DT_FLOAT, "0", 1},
        {DT_INT, "0", 1}, {DT_VOID, nullptr, 0}, {DT_LIST, nullptr, 0},
    };
    for (const Case& c : cases) {
        DataVar v("old");
        v.Init(c.t);
        EXPECT_EQ(v.type, c.t);
        EXPECT_EQ(v.len, c.len);
        if (c.text)
            EXPECT_STREQ(v.text, c.text);
        else
            EXPECT_EQ(v.text, nullptr);
    }
    DataVar c;
    c.Init(DT_CHAR);
    // The char starts as the digit '0' (code 48), not as byte zero.
    EXPECT_EQ(c.text[0], 48);
}

// Assigning text sets the string type, and assigning the value's own text keeps its bytes.
// Assigning a textless DataVar takes its type (DT_INT) and leaves an empty text rather than none.
TEST(DataVarAssign, FromEachSource) {
    DataVar v(7);
    v = "xy";
    EXPECT_EQ(v.type, DT_STRING);
    EXPECT_EQ(bytes(v), "xy");
    v = v.text;  // its own text: only the type changes
    EXPECT_EQ(bytes(v), "xy");
    v = static_cast<const char*>(nullptr);
    EXPECT_EQ(bytes(v), "");
    v = 'c';
    EXPECT_EQ(v.type, DT_CHAR);
    v = 2.0;
    EXPECT_EQ(v.type, DT_FLOAT);
    v = -7LL;
    EXPECT_EQ(bytes(v), "-7");
    v = v;
    EXPECT_EQ(bytes(v), "-7");
    DataVar none;
    none.type = DT_INT;
    v = none;
    EXPECT_EQ(bytes(v), "");
    EXPECT_EQ(v.type, DT_INT);
}

// A substring view assigns as a string, except to a void value, which refuses and keeps its type.
TEST(DataVarAssign, SubStrAssignmentChecksTheType) {
    DataVar src("hello");
    DataVar v(5);
    v = src(1, 3);
    EXPECT_EQ(v.type, DT_STRING);
    EXPECT_EQ(bytes(v), "ell");
    DataVar untyped;
    untyped.Init(DT_VOID);
    EXPECT_EQ(varError([&] { untyped = src(0, 2); }), "Cannot change types here.");
    EXPECT_EQ(untyped.type, DT_VOID);
}

// DataVar("abc") gets capacity 27, its length plus 24. Writing through [] inside the length keeps
// len. An index past it grows the value to index + 1 bytes (31 for index 30), with zero bytes in
// the gap. A char value grows the same way and stays DT_CHAR.
TEST(DataVarBytes, IndexGrowsTheValue) {
    DataVar v("abc");
    ASSERT_EQ(v.capacity, 27u);
    *v[1] = 'B';
    EXPECT_EQ(v.len, 3u);
    EXPECT_EQ(bytes(v), "aBc");
    char* p = v[30];
    *p = 'z';
    EXPECT_EQ(v.len, 31u);
    for (unsigned i = 3; i < 30; ++i) EXPECT_EQ(v.text[i], '\0') << i;
    EXPECT_EQ(v.text[30], 'z');
    DataVar c('x');
    *c[2] = 'y';
    EXPECT_EQ(c.type, DT_CHAR);
    EXPECT_EQ(c.len, 3u);
}

// Growing and appending copy by len, so the bytes after an embedded NUL survive. x (2 bytes) plus
// w (7 bytes) gives 9.
TEST(DataVarBytes, GrowingKeepsBytesAfterANul) {
    DataVar v(BinArray{"a\0b", 3});
    *v[100] = 'q';
    EXPECT_EQ(v.len, 101u);
    EXPECT_EQ(v.text[2], 'b');
    DataVar w(BinArray{"a\0b", 3});
    w += "cd";
    EXPECT_EQ(bytes(w), std::string("a\0bcd", 5));
    w += BinArray{"\0e", 2};
    EXPECT_EQ(bytes(w), std::string("a\0bcd\0e", 7));
    DataVar x(BinArray{"x\0", 2});
    x.push(w);
    EXPECT_EQ(x.len, 9u);
}

// Nil gets its own message, and int and float refuse indexing. Huge indexes, from 0x80000000 up,
// are rejected without changing len.
TEST(DataVarBytes, IndexErrors) {
    DataVar nil;
    EXPECT_EQ(varError([&] { nil[0]; }), "Indexing an empty variable.");
    DataVar n(5);
    EXPECT_EQ(varError([&] { n[0]; }), "Bad DataVar index.");
    DataVar f(1.0);
    EXPECT_EQ(varError([&] { f[0]; }), "Bad DataVar index.");
    DataVar s("abc");
    EXPECT_EQ(varError([&] { s[0xFFFFFFFFu]; }), "Bad DataVar index.");
    EXPECT_EQ(varError([&] { s[0x80000000u]; }), "Bad DataVar index.");
    EXPECT_EQ(s.len, 3u);
}

// setlen must stay below the capacity. pop removes up to the given count and stops at empty.
TEST(DataVarBytes, SetlenAndPop) {
    DataVar v("abc");
    v.setlen(1);
    EXPECT_EQ(v.len, 1u);
    EXPECT_EQ(varError([&] { v.setlen(v.capacity); }), "Length parameter exceeds allocation.");
    DataVar none;
    EXPECT_EQ(varError([&] { none.setlen(0); }), "Strng: Invalid  element");
    DataVar p("abcd");
    p.pop(3);
    EXPECT_EQ(p.len, 1u);
    p.pop(5);
    EXPECT_EQ(p.len, 0u);
}

// Text edits turn a number into a string: 12 plus "3" gives "123" as DT_STRING. chop instead keeps
// DT_INT and returns the removed byte.
TEST(DataVarText, EditsMakeAString) {
    DataVar n(12);
    n += "3";
    EXPECT_EQ(n.type, DT_STRING);
    EXPECT_EQ(bytes(n), "123");
    DataVar t("  a b \t");
    t.trim();
    EXPECT_EQ(bytes(t), "a b");
    DataVar c("line\r\n");
    c.chomp();
    EXPECT_EQ(bytes(c), "line");
    DataVar r("a-b-c");
    r.replace("-", "+");
    EXPECT_EQ(bytes(r), "a+b+c");
    DataVar ch(7);
    EXPECT_EQ(ch.chop(), '7');
    EXPECT_EQ(ch.type, DT_INT);
    EXPECT_EQ(ch.len, 0u);
    DataVar f;
    f.format("%d-%s", 4, "x");
    EXPECT_EQ(bytes(f), "4-x");
    f.appendformat("%c", 'y');
    EXPECT_EQ(bytes(f), "4-xy");
    DataVar view("hello");
    view(0, 1) = "J";
    EXPECT_EQ(bytes(view), "Jello");
}

// Every edit that shortens the text in place brings the byte length down with it: no bytes of the old text
// stay behind the new end as part of the value.
TEST(DataVarText, ShorteningEditsKeepTheLengthOfTheText) {
    struct Case {
        const char* name;
        const char* before;
        std::function<void(DataVar&)> edit;
        const char* after;
    };
    const Case cases[] = {
        {"trim white", "ab \r\n", [](DataVar& d) { d.TrimWhite(); }, "ab"},
        {"trim mode 1", "  x  ", [](DataVar& d) { d.internal_trim(1); }, "x  "},
        {"trim mode 3", "  x  ", [](DataVar& d) { d.internal_trim(3); }, "x"},
        {"split", "get rest", [](DataVar& d) { EXPECT_STREQ(d.split(' ').text, "get"); }, "rest"},
        {"split last word", "word", [](DataVar& d) { d.split(' '); }, ""},
        {"assigned as a Strng", "longer text", [](DataVar& d) { static_cast<Strng&>(d) = "short"; }, "short"},
        {"adopting a heap text", "longer text",
         [](DataVar& d) {
             char* p = new char[4];
             std::strcpy(p, "new");
             d.setstr(p);
         },
         "new"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DataVar d(c.before);
        c.edit(d);
        EXPECT_EQ(bytes(d), c.after);
        // The copy is built from len, so any old bytes left past the new end would reappear here.
        EXPECT_EQ(bytes(DataVar(d)), c.after);
    }
}

// As with Strng, find_last_of finds the whole argument ("ab" in "abab" at 2). find returns -1 from
// the end or on an empty text, and substr clamps while keeping embedded NULs.
TEST(DataVarPieces, FindFindLastOfSubstr) {
    const DataVar abc("abc");
    EXPECT_EQ(abc.find_last_of("c"), 2);
    EXPECT_EQ(DataVar("abab").find_last_of("ab"), 2);
    EXPECT_EQ(abc.find("c", 0), 2);
    EXPECT_EQ(abc.find("", 1), 1);
    EXPECT_EQ(abc.find("a", 3), -1);
    EXPECT_EQ(DataVar("").find("", 0), -1);
    EXPECT_EQ(bytes(abc.substr(1, 10)), "bc");
    EXPECT_EQ(bytes(abc.substr(5, 1)), "");
    EXPECT_EQ(bytes(DataVar(BinArray{"a\0bc", 4}).substr(1, 2)), std::string("\0b", 2));
}

// Each guard throws its fixed message for the wrong kind of value and nothing for the right one.
TEST(DataVarGuards, Messages) {
    const DataVar s("x"), i(1), nil;
    EXPECT_EQ(varError([&] { s.sametype(i); }), "not same type");
    EXPECT_EQ(varError([&] { s.onlynumber(); }), "must use number type here");
    EXPECT_EQ(varError([&] { s.nostring(); }), "cant use string type here");
    EXPECT_EQ(varError([&] { nil.nonil(); }), "cant use nil type here");
    EXPECT_EQ(varError([&] { i.onlystring(); }), "must use string type here");
    EXPECT_EQ(varError([&] { i.onlynumber(); }), "(no exception)");
}

// BuildStr(text, pos, count) copies exact bytes, including NULs. BuildStr(text, count) stops at
// the text's end. A null text gives an empty string.
TEST(DataVarBuild, BuildStrForms) {
    EXPECT_EQ(bytes(BuildStr("a\0b", 0, 3)), std::string("a\0b", 3));
    EXPECT_EQ(bytes(BuildStr("xa\0b", 1, 3)), std::string("a\0b", 3));
    EXPECT_EQ(bytes(BuildStr(static_cast<const char*>(nullptr), 0, 3)), "");
    EXPECT_EQ(bytes(BuildStr("abc", 2)), "ab");
    EXPECT_EQ(bytes(BuildStr("abc", 10)), "abc");
    EXPECT_EQ(bytes(BuildStr(static_cast<const char*>(nullptr), 2)), "");
    EXPECT_EQ(bytes(BuildStr('z', 3)), "zzz");
    EXPECT_EQ(bytes(BuildStr(Strng("s"))), "s");
    EXPECT_EQ(BuildStr("abc").type, DT_STRING);
}

// nbr_base writes the number using the digit string as its base digits. Negatives come out as
// their unsigned 64-bit pattern, so -1 in hex is 16 F's and -2 in binary is 63 ones and then a 0.
TEST(DataVarNumbers, NbrBase) {
    const char* hex = "0123456789ABCDEF";
    EXPECT_EQ(bytes(DataVar(255).nbr_base(hex)), "FF");
    EXPECT_EQ(bytes(DataVar(0).nbr_base(hex)), "0");
    EXPECT_EQ(bytes(DataVar(-1).nbr_base(hex)), std::string(16, 'F'));
    EXPECT_EQ(bytes(DataVar(-2).nbr_base("01")), std::string(63, '1') + "0");
    EXPECT_EQ(bytes(DataVar(5).nbr_base("01")), "101");
    EXPECT_EQ(bytes(DataVar(4294967297LL).nbr_base(hex)), "7FFFFFFF");  // the 32-bit reading saturates
    DataVar none;
    EXPECT_EQ(varError([&] { none.nbr_base(hex); }), "Strng: Invalid  element");
}

// Readings take only the leading number. The integer stops at a point or exponent, so "1e3" gives
// 1 while its float is 1000. Hex, inf and nan read as 0, and integers saturate at the 64-bit
// limits.
TEST(DataVarNumbers, Readings) {
    struct Case {
        const char* text;
        long long i;
        double f;
    };
    const Case cases[] = {
        {"12abc", 12, 12.0},   {"1.9", 1, 1.9},          {"abc", 0, 0.0},
        {"  -7", -7, -7.0},    {"+3", 3, 3.0},           {"0x10", 0, 0.0},
        {"inf", 0, 0.0},       {"nan", 0, 0.0},          {"1e3", 1, 1000.0},
        {".5", 0, 0.5},        {"99999999999999999999", 9223372036854775807LL, 1e20},
        {"-99999999999999999999", -9223372036854775807LL - 1, -1e20},
    };
    for (const Case& c : cases) {
        const DataVar v(c.text);
        EXPECT_EQ(v.toInt64(), c.i) << c.text;
        EXPECT_DOUBLE_EQ(v.toFloat(), c.f) << c.text;
    }
    // Truth uses the low 32 bits of the integer reading: 4294967296 leaves 0 and 4294967297 leaves
    // 1. "0.5" reads as integer 0, so it is false.
    EXPECT_FALSE(DataVar(4294967296LL).isTrue());
    EXPECT_TRUE(DataVar(4294967297LL).isTrue());
    EXPECT_FALSE(DataVar("0.5").isTrue());
}

// Unlike Strng assignment, constructing from a FILE* takes the bytes from the current position
// through the end, so offset 3 skips "ab\0". readline keeps an embedded NUL and the newline.
TEST(DataVarFiles, ReadfileTakesTheBytesRead) {
    FILE* f = std::tmpfile();
    ASSERT_NE(f, nullptr);
    std::fwrite("ab\0cd\nef", 1, 8, f);
    std::fseek(f, 3, SEEK_SET);
    DataVar v(f);
    EXPECT_EQ(bytes(v), "cd\nef");
    std::rewind(f);
    DataVar line;
    line.readline(f);
    EXPECT_EQ(bytes(line), std::string("ab\0cd\n", 6));
    std::fclose(f);
    DataVar fromNull(static_cast<FILE*>(nullptr));
    EXPECT_EQ(bytes(fromNull), "");
}

}  // namespace

// The lexical scanner: every lexical form becomes the expected tokens, and malformed input its exact error.
#include <gtest/gtest.h>

#include <string_view>

#include "interp_fixture.h"

namespace interptest {
namespace {

using namespace std::string_view_literals;

struct ScanCase {
    const char* text;
    const char* tokens;
};

struct ErrorCase {
    std::string_view text;  // may hold NUL bytes
    const char* error;
};

class ScannerTest : public InterpTest {
protected:
    // A define put straight into the symbol table.
    void define(const std::string& name, const std::string& text) {
        Symbol s;
        s.kind = SK_DEFINE;
        s.id = zarn.addidentifier(DataVar(name.c_str()));
        s.value = DataVar(BinArray{text.data(), static_cast<unsigned>(text.size())});
        symboltable.push_back(s);
    }
    // Names 0 to 29 after the prefix, the first holding the text and each other using the one before twice, so
    // that name k expands to 2^k copies of the text.
    void chain(const std::string& prefix, const std::string& first) {
        for (int i = 0; i < 30; ++i) {
            const std::string before = prefix + std::to_string(i - 1);
            define(prefix + std::to_string(i), i == 0 ? first : before + " " + before);
        }
    }
};

TEST_F(ScannerTest, TurnsEveryLexicalFormIntoTokens) {
    const ScanCase cases[] = {
        // comments
        {"x = 1; // note\n", "I(x) = C(i:1) ; NL X"},
        {"/* a **/ y", "I(y) X"},
        {"a/*c*/b", "I(ab) X"},
        {"a /* one */ /* two */ b", "I(a) I(b) X"},
        {"1/2", "C(i:1) / C(i:2) X"},
        {"a/ b", "I(a) / I(b) X"},
        {"x // comment at the very end", "I(x) X"},
        {"x /* unclosed", "I(x) X"},
        // numbers
        {"0x1F", "C(i:31) X"},
        {"0XfF", "C(i:255) X"},
        {"0xFFFFFFFFFFFFFFFF", "C(i:-1) X"},
        {"0x", "C(i:0) X"},
        {"017", "C(i:15) X"},
        {"019", "C(i:1) C(i:9) X"},
        {"089", "C(i:0) C(i:89) X"},
        {"0", "C(i:0) X"},
        {"0.5", "C(f:0.5) X"},
        {"1.5", "C(f:1.5) X"},
        {"1.2.3", "C(f:1.2.3) X"},
        {"123456789012345678901234567890", "C(i:123456789012345678901234567890) X"},
        {"5abc", "C(i:5) I(abc) X"},
        // character constants and strings
        {"'A'", "C(i:65) X"},
        {"'\\n' '\\t' '\\0' '\\''", "C(i:10) C(i:9) C(i:0) C(i:39) X"},
        {"\"ab\\0cd\"", "C(s:ab) X"},
        {"\"a\\tb\\\"c\\\\\"", "C(s:a\tb\"c\\) X"},
        {"\"a\\qb\"", "C(s:a\\qb) X"},
        {"\"\xff\"", "C(s:\xff) X"},
        {"\"one\r\ntwo\"", "C(s:onetwo) X"},
        {"\"\"", "C(s:) X"},
        {"`ls -l`", "y(ls -l) X"},
        // names and script names
        {"b:c", "K(b:c) X"},
        {"b : c", "I(b) : I(c) X"},
        {".\\x.zs", "K(.\\x.zs) X"},
        {"c:/s/x", "K(c:/s/x) X"},
        {"a.b", "I(a) I(.b) X"},
        {". .5", "I(.) I(.5) X"},
        {"_a1 a#b", "I(_a1) I(a#b) X"},
        {"a-b", "I(a) - I(b) X"},
        // reserved words, matched exactly
        {"for do while next continue if else switch case default return break",
         "for do while next next if else switch case default return break X"},
        {"func function void var variable hash list", "void void void variable variable hash list X"},
        {"For IF", "I(For) I(IF) X"},
        // operators
        {"<<= >>= << >> <= >= == != && || => ++ -- **",
         "<<= >>= << >> <= >= == != && || hash-link-symbol ++ -- exponent X"},
        {"*= /= += -= %= |= &= ^=", "*= /= += -= %= |= &= ^= X"},
        {", { } ( ) = ~ ! < > & | ? : ; [ ] * % / + - ^ ;",
         ", { } ( ) = ~ ! < > address-of | ? : ; [ ] * % / + - ^ ; X"},
        {"a+++b", "I(a) ++ + I(b) X"},
        // line ends, carriage returns and continuations
        {"a\r\nb", "I(a) NL I(b) X"},
        {"a \\\n\n  b", "I(a) I(b) X"},
        {"a \\\r\n b\n", "I(a) I(b) NL X"},
        // word lists
        {"x = q{ red, green blue ,7}", "I(x) = { C(s:red) , C(s:green blue ) , C(i:7) } X"},
        {"q{a=>1, b}", "{ C(s:a) hash-link-symbol C(i:1) , C(s:b) } X"},
        {"q{a => x}", "{ C(s:a ) hash-link-symbol I(x) } X"},
        {"q{0x10, 017, \"q s\", 'c'}", "{ C(i:16) , C(i:15) , C(s:q s) , C(i:99) } X"},
        {"q{a\\tb}", "{ C(s:a\tb) } X"},
        {"q{a,\nb}", "{ C(s:a) , NL C(s:b) } X"},
        {"q{q{a}, b}", "{ { C(s:a) } , C(s:b) } X"},
        {"q{} {x}", "{ } { I(x) } X"},
        {"qx q;", "I(qx) I(q) ; X"},
        // a text source has no preprocessor lines: the '#' gives a line end, the rest is scanned
        {"#define N 5\nN", "NL I(define) I(N) C(i:5) NL I(N) X"},
    };
    for (const ScanCase& c : cases) {
        EXPECT_EQ(scanOrError(c.text), c.tokens) << "text: " << c.text;
    }
}

TEST_F(ScannerTest, ClosesEachModeWithItsEndMarker) {
    EXPECT_EQ(scanText("a", SI_STATEMENTS), "I(a) X");
    EXPECT_EQ(scanText("a", SI_INTERACTIVE), "I(a) J");
    EXPECT_EQ(scanText("a", SI_SCRIPT), "I(a) END");
    EXPECT_EQ(scanText("a", SI_MAIN), "I(a) END");
    EXPECT_EQ(scanText("a", SI_SUBPROCESS), "I(a) X");
    EXPECT_EQ(scanText("a", SI_INLINE), "I(a)");
    EXPECT_EQ(scanText("", SI_STATEMENTS), "X");
}

TEST_F(ScannerTest, StampsSequenceLineAndFileOnEveryToken) {
    filenumber = 3;
    scanText("a\n\"x\ny\" b /* c\n d */ e\nf");
    const std::vector<Token>& t = engine->tokens;
    ASSERT_EQ(describe(t), "I(a) NL C(s:xy) I(b) I(e) NL I(f) X");
    const int lines[] = {1, 1, 3, 3, 4, 4, 5, 5};  // a string carries the line where it ends
    for (std::size_t i = 0; i < t.size(); ++i) {
        EXPECT_EQ(t[i].line, lines[i]) << describe(t[i]);
        EXPECT_EQ(t[i].seq, static_cast<int>(i) + 1);
        EXPECT_EQ(t[i].filenumber, 3);
    }
    EXPECT_TRUE(engine->lineFromTokens);
    EXPECT_EQ(engine->src, nullptr);
}

TEST_F(ScannerTest, ReportsMalformedInputWithItsTextAndLine) {
    const ErrorCase cases[] = {
        {"x +", "Unexpected end of file||1"},
        {"x =\n\n<", "Unexpected end of file||3"},
        {"\"abc", "Unexpected end of file||1"},
        {"'a", "Unexpected end of file||1"},
        {"`abc", "Unexpected end of file||1"},
        {"q", "Unexpected end of file||1"},
        {"\"a\\", "Unexpected end of file||1"},
        {"a \\\n", "Unexpected end of file||2"},
        {"q{abc", "Unexpected end of file||1"},
        {"@", "Unrecognized|'@'|1"},
        {"\n\n  $", "Unrecognized|'$'|3"},
        {"/*\n\n*/ @", "Unrecognized|'@'|3"},
        {"\xff", "Unrecognized|'\xff'|1"},
        {"x #abc y", "Unrecognized|' '|1"},
        {"x #abc;", "Unrecognized|';'|1"},
        {"q{a = b}", "Unrecognized|'='|1"},
        {"\"ab\0cd\""sv, "Missing|double quote|1"},
        {"'ab'", "Missing|single quote|1"},
        {"'\\q'", "Missing|single quote|1"},
        {"a \\ b", "Unexpected|escape sequence|1"},
        {"q{019}", "Invalid constant||1"},
        {"q{12 }", "Invalid constant||1"},
        {"q{0xZ}", "Invalid constant||1"},
        {"q{1a}", "Invalid constant||1"},
    };
    for (const ErrorCase& c : cases) {
        EXPECT_EQ(scanError(std::string(c.text)), c.error) << "text: " << c.text;
    }
}

TEST_F(ScannerTest, EndsAtTheLastByteWhenNothingIsOpen) {
    EXPECT_EQ(scanText("f(x)"), "I(f) ( I(x) ) X");
    EXPECT_EQ(scanText("x;"), "I(x) ; X");
}

TEST_F(ScannerTest, ReplacesConstantsAndDefinesByTheirValues) {
    const Constant constants[] = {
        Constant(DT_INT, "TEN", "10"),
        Constant(DT_FLOAT, "HALF", "0.5"),
        Constant(DT_INT, "for", "1"),
        Constant(),
    };
    zarn.AddConstants(constants);
    define("SUM", "1 + TEN");

    filenumber = 2;
    EXPECT_EQ(scanText("x = TEN * HALF"), "I(x) = C(i:10) * C(f:0.5) X");
    EXPECT_EQ(scanText("for"), "C(i:1) X");  // a constant hides a keyword of the same name
    EXPECT_EQ(scanText("\n\ny = SUM;"), "NL NL I(y) = C(i:1) + C(i:10) ; X");
    const std::vector<Token>& t = engine->tokens;
    EXPECT_EQ(t[4].line, 1);  // the tokens of a define text carry that text's lines
    EXPECT_EQ(t[4].filenumber, 2);
    EXPECT_EQ(t[7].line, 3);  // and the scan's own line count goes on afterwards
}

TEST_F(ScannerTest, RefusesDefinesThatExpandToThemselves) {
    define("SELF", "1 + SELF");
    define("PING", "PONG");
    define("PONG", "PING");
    EXPECT_EQ(scanError("x = SELF"), "Out of place|#define SELF refers to itself|1");
    // raised inside the text of PONG, so with that text's line
    EXPECT_EQ(scanError("\n\nPING"), "Out of place|#define PING refers to itself|1");
    // the same define used twice in a row is no recursion
    define("TWO", "2");
    define("FOUR", "TWO + TWO");
    EXPECT_EQ(scanText("FOUR"), "C(i:2) + C(i:2) X");
}

TEST_F(ScannerTest, BoundsChainsOfDefines) {
    // D0 is "D1", D1 is "D2", ... 100 deep, each a different name
    for (int i = 0; i < 100; ++i) define("D" + std::to_string(i), "D" + std::to_string(i + 1));
    EXPECT_EQ(scanError("D0"), "Out of place|#define D64 nested deeper than 64 defines|1");
    EXPECT_EQ(scanText("D40"), "I(D100) X");
}

// D29 would expand to 2^29 tokens: the scan refuses it before it takes any of that memory, and it polls for a break
// while it expands.
TEST_F(ScannerTest, BoundsTheMemoryTheTokensOfADefineTake) {
    chain("D", "x");
    EXPECT_EQ(scanError("a\nD29"), "Out of place|#define D29 expands past 268435456 bytes|2");
    EXPECT_EQ(describe(engine->tokens), "I(a) NL");  // nothing of D29 was scanned
    EXPECT_EQ(scanText("D3"), "I(x) I(x) I(x) I(x) I(x) I(x) I(x) I(x) X");
    // Words in strings and comments are not names: they make one token or none.
    define("QUOTED", "\"D29\" /* D29 */ 'D'");
    EXPECT_EQ(scanText("QUOTED"), "C(s:D29) C(i:68) X");

    static int polls;
    polls = 0;
    interp::userBreakInterval = 1;
    interp::tokensBeforePoll = 1;
    interp::userBreakHook = [] { return ++polls == 1000; };
    EXPECT_THROW(scanText("D15"), ZaBreakException);
    EXPECT_EQ(polls, 1000);
}

// The names a define's text uses are found as the scan finds them, also where a quick reading of the text would
// miss them: a word continued past a comment, a name after the character constant of a quote.
TEST_F(ScannerTest, FindsTheNamesOfATextAsTheScanDoes) {
    chain("D", "x");
    const ScanCase cases[] = {
        {"D2/**/8", "error Out of place|#define T expands past 268435456 bytes|1"},
        {"''' D28 'x'", "error Out of place|#define T expands past 268435456 bytes|1"},
        {"D/**/2 ''' D1 '1'", "I(x) I(x) I(x) I(x) C(i:39) I(x) I(x) C(i:49) X"},
    };
    for (const ScanCase& c : cases) {
        define("T", c.text);
        EXPECT_EQ(scanOrError("T"), c.tokens) << c.text;
    }
}

// A token's value text that does not fit inside the token counts too: 2^12 tokens are few, but not when each holds
// a text of 100000 bytes.
TEST_F(ScannerTest, CountsTheTextsTheTokensHold) {
    chain("S", "\"" + std::string(100000, 's') + "\"");
    chain("D", "x");
    EXPECT_EQ(scanError("S12"), "Out of place|#define S12 expands past 268435456 bytes|1");
    scanText("D12");
    EXPECT_EQ(engine->tokens.size(), 4097u);
}

TEST_F(ScannerTest, EndsAWordListItemAtANulByte) {
    using namespace std::string_literals;
    EXPECT_EQ(scanOrError("q{a\0b}x"s), "{ C(s:a) C(s:\0b) } I(x) X"s);
}

TEST_F(ScannerTest, RefusesConstantsThatHoldNoScalar) {
    Symbol list;
    list.kind = SK_CONSTANT;
    list.id = zarn.addidentifier("LST");
    list.value = Variant(DT_LIST);
    symboltable.push_back(list);
    EXPECT_EQ(scanError("LST"), "value error|Not a data variable");
}

TEST_F(ScannerTest, KeepsTokensScannedBeforeAnError) {
    EXPECT_EQ(scanError("a b @"), "Unrecognized|'@'|1");
    EXPECT_EQ(describe(engine->tokens), "I(a) I(b)");
    // also when the error lies in a define's text
    define("BAD", "c @ d");
    EXPECT_EQ(scanError("a BAD"), "Unrecognized|'@'|1");
    EXPECT_EQ(describe(engine->tokens), "I(a) I(c)");
}

TEST_F(ScannerTest, InternsEachNameOnce) {
    scanText("alpha beta alpha");
    EXPECT_EQ(identifiers.size(), 2u);
    EXPECT_EQ(engine->tokens[0].value.toInt32(), engine->tokens[2].value.toInt32());
}

}  // namespace
}  // namespace interptest

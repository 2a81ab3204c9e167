// The token cursor, token names and the character sources.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "interp_fixture.h"
#include "support/temp_dir.h"

namespace interptest {
namespace {

// Adds helpers that scan a text and report the engine's next token or error as the describe
// strings used in the checks.
class CursorTest : public InterpTest {
protected:
    // Scans the text as a script, runs op on it and returns the described ZaException, or "no
    // error" when op returns normally.
    std::string error(void (*op)(Zarn::Engine&), const std::string& text) {
        scanText(text, SI_SCRIPT);
        try {
            op(*engine);
        } catch (const ZaException& e) {
            return describe(e);
        }
        return "no error";
    }
    std::string next() { return describe(engine->nexttoken()); }
};

TEST_F(CursorTest, EndsStatementsAtSemicolonsAndNewlines) {
    scanText("x = 1\n;y");
    engine->needtoken(TK_IDENT);
    engine->needtoken('=');
    engine->needtoken(TK_CONSTANT);
    const Token end = engine->needtoken(TK_STMT_END);
    EXPECT_EQ(end.code, ';');  // the newline is handed back as ';'
    // The first istoken matches the ';' and consumes it; the second sees y, does not match and
    // leaves y unread.
    EXPECT_TRUE(engine->istoken(TK_STMT_END));
    EXPECT_FALSE(engine->istoken(TK_STMT_END));
    EXPECT_EQ(next(), "I(y)");
}

TEST_F(CursorTest, LeavesAnUnmatchedTokenUnread) {
    scanText(")");
    EXPECT_FALSE(engine->istoken('('));
    EXPECT_FALSE(engine->skiptoken('('));
    EXPECT_EQ(next(), ")");
}

// Each error reads kind, quoted token name and line; the statement end is named without quotes,
// and its line is 3 because the two newlines before x were skipped.
TEST_F(CursorTest, ReportsMissingTokensByName) {
    const struct {
        const char* text;
        int code;
        const char* error;
    } cases[] = {
        {";", ')', "Missing|')'|1"},
        {";", TK_IDENT, "Missing|'identifier'|1"},
        {";", TK_WHILE, "Missing|'while'|1"},
        {"\n\nx", TK_STMT_END, "Missing|End of Statement|3"},
        {"x", '&', "Missing|'address-of'|1"},
    };
    for (const auto& c : cases) {
        scanText(c.text, SI_SCRIPT);
        engine->skiptokens(TK_NEWLINE);
        try {
            engine->needtoken(c.code);
            ADD_FAILURE() << "no error for " << c.text;
        } catch (const ZaException& e) {
            EXPECT_EQ(describe(e), c.error) << c.text;
        }
        EXPECT_EQ(describe(engine->thistoken()), "END");  // the rejected token was consumed
    }
}

// skippair starts on the opening token and counts nested pairs, so inner pairs and newlines are
// passed over up to the matching close.
TEST_F(CursorTest, PassesOverBalancedPairs) {
    scanText("{ a { b } \n c } d");
    engine->skippair('{', '}');
    EXPECT_EQ(next(), "I(d)");

    scanText("\n( (a) (b) ) d");
    engine->skippair('(', ')');
    EXPECT_EQ(next(), "I(d)");

    // The same counting holds for '?' and ':', so the inner "? b : c" does not end the outer pair.
    scanText("? a ? b : c : d");
    engine->skippair('?', ':');
    EXPECT_EQ(next(), "I(d)");

    // A missing close, or a first token that is not the opening one, is reported as unmatched; in
    // the last case the line is 3, reached after both newlines.
    EXPECT_EQ(error([](Zarn::Engine& e) { e.skippair('{', '}'); }, "{ a { b }"), "Unmatched Braces||1");
    EXPECT_EQ(error([](Zarn::Engine& e) { e.skippair('(', ')'); }, "x ( )"), "Unmatched Parens||1");
    EXPECT_EQ(error([](Zarn::Engine& e) { e.skippair('(', ')'); }, "(\n(\n"), "Unmatched Parens||3");
}

// SI_INLINE scans a bounded range, so reading past its last token raises an error instead of
// returning END, and the cursor is left on END.
TEST_F(CursorTest, ReadsPastTheRangeAsUnexpectedEnd) {
    scanText("a b", SI_INLINE);
    EXPECT_EQ(next(), "I(a)");
    EXPECT_EQ(next(), "I(b)");
    try {
        engine->nexttoken();
        ADD_FAILURE();
    } catch (const ZaException& e) {
        EXPECT_EQ(describe(e), "Unexpected end of file||1");
    }
    EXPECT_EQ(engine->LineNumber(), 1);  // no token past the range is read for the line
    EXPECT_EQ(describe(engine->thistoken()), "END");
}

// Each assignment operator maps to its own code; for a non-assignment isAssignment returns 0 and
// the cursor stays on the first token.
TEST_F(CursorTest, RecognisesAssignmentsAndDataTypes) {
    const struct {
        const char* text;
        int assignment;
    } assignments[] = {
        {"=", '='}, {"*=", 'Q'}, {"/=", 'R'}, {"+=", 'S'}, {"-=", 'T'}, {"%=", 'M'},
        {"|=", 'U'}, {"&=", 'W'}, {"^=", 'Y'}, {"<<=", 'j'}, {">>=", 'k'}, {"==", 0}, {"x", 0},
    };
    for (const auto& c : assignments) {
        scanText(std::string(c.text) + ";", SI_SCRIPT);
        EXPECT_EQ(engine->isAssignment(), c.assignment) << c.text;
        if (c.assignment == 0) {
            EXPECT_EQ(engine->cur, engine->tokens.data()) << c.text;
        }
    }
    const struct {
        const char* text;
        int type;
    } types[] = {{"hash", 'h'}, {"list", 'm'}, {"var", 'v'}, {"variable", 'v'}, {"func", 0}, {"x", 0}};
    // Both "var" and "variable" give 'v', while "func" is not a data type here.
    for (const auto& c : types) {
        scanText(c.text, SI_SCRIPT);
        EXPECT_EQ(engine->isDataType(), c.type) << c.text;
    }
}

// skiptotoken consumes the token it stops on and returns it, so the next token after the first ';'
// is b.
TEST_F(CursorTest, RunsToAToken) {
    scanText("a ; b ; c", SI_SCRIPT);
    EXPECT_EQ(describe(engine->skiptotoken(';')), ";");
    EXPECT_EQ(next(), "I(b)");
    EXPECT_EQ(describe(engine->skiptotoken(TK_END)), "END");
}

TEST_F(CursorTest, PollsForAUserBreakBeforeEveryToken) {
    scanText("a\nb\nc");
    // Static, so the lambda hook, which captures nothing, can count its calls; it is reset because
    // a static keeps its value between runs.
    static int polls;
    polls = 0;
    interp::userBreakHook = [] { return ++polls == 3; };
    engine->nexttoken();
    engine->nexttoken();
    try {
        engine->nexttoken();
        ADD_FAILURE();
    } catch (const ZaBreakException& e) {
        EXPECT_EQ(e.line, 2);  // the line of the token about to be read
        EXPECT_STREQ(e.location.text, "input");
    }
    EXPECT_EQ(polls, 3);
}

// With interval 3 and one token before the first poll, polls come before tokens 1, 4 and 7; the
// newline counts as a token, so the third poll breaks before f after six reads.
TEST_F(CursorTest, PollsOnceEveryIntervalAndReportsTheTokenReached) {
    scanText("a b c\nd e f\ng");
    static int polls;
    polls = 0;
    interp::userBreakInterval = 3;
    interp::tokensBeforePoll = 1;
    interp::userBreakHook = [] { return ++polls == 3; };
    int read = 0;
    try {
        for (;;) {
            engine->nexttoken();
            ++read;
        }
    } catch (const ZaBreakException& e) {
        EXPECT_EQ(e.line, 2);  // the poll before the seventh token, f
    }
    EXPECT_EQ(read, 6);
    EXPECT_EQ(polls, 3);
    EXPECT_EQ(next(), "I(f)");  // the break consumed nothing
    // userBreakInterval is global, so it is set back to 1 for the tests that follow.
    interp::userBreakInterval = 1;
}

TEST_F(CursorTest, ReportsTheLineOfTheTokenAtTheCursor) {
    scanText("a\n\nb");
    EXPECT_EQ(engine->LineNumber(), 1);
    engine->skiptokens(TK_IDENT);
    engine->skiptokens(TK_NEWLINE);
    EXPECT_EQ(engine->LineNumber(), 3);
    engine->prevtoken();
    EXPECT_EQ(engine->LineNumber(), 2);
}

// Codes without a name, including TK_END, give "unknown-token"; 'Z' has the name "<empty>".
TEST(TokenNamesTest, NamesCodesForMessages) {
    EXPECT_STREQ(find_tok_name(static_cast<unsigned char>(TK_END)), "unknown-token");
    EXPECT_STREQ(find_tok_name('y'), "unknown-token");
    EXPECT_STREQ(find_tok_name(251), "unknown-token");
    EXPECT_STREQ(find_tok_name('n'), "next");
    EXPECT_STREQ(find_tok_name('&'), "address-of");
    EXPECT_STREQ(find_tok_name(252), "newline");
    EXPECT_STREQ(find_tok_name('='), "=");
    EXPECT_STREQ(find_tok_name('o'), "void");
    EXPECT_STREQ(find_tok_name('Z'), "<empty>");
    EXPECT_STREQ(find_tok_name('q'), "unknown-token");
    EXPECT_EQ(Token(TK_FUNC).datatype(), 'v');
    EXPECT_EQ(Token(TK_HASH).datatype(), 'H');
    EXPECT_EQ(Token(TK_LIST).datatype(), 'L');
    EXPECT_EQ(Token(TK_VAR).datatype(), 'V');
}

// tokentbl ends at TK_END; the loop collects every code before it as one character.
TEST(TokenNamesTest, OperatorTableHoldsTheSingleCharacterOperatorsInOrder) {
    const std::string expected = ",{}()=~!<>&|?:;[]*%/+-^";
    std::string found;
    const short* code = Zarn::tokentbl;
    for (; *code != TK_END; ++code) found += static_cast<char>(*code);
    EXPECT_EQ(found, expected);
}

// Bytes come back unsigned, so 0xFF reads as 255; -1 marks the end, stays there, and pushing -1
// back does not move the source off it.
TEST(SourceTest, StringSourceReadsEveryByteAndStaysAtTheEnd) {
    StringSource empty(DataVar(""));
    EXPECT_EQ(empty.getsource(), -1);
    empty.ungetsource(-1);
    EXPECT_EQ(empty.getsource(), -1);

    const char bytes[] = {'a', static_cast<char>(0xFF)};
    StringSource s(DataVar(BinArray{bytes, 2}));
    EXPECT_EQ(s.getsource(), 'a');
    EXPECT_EQ(s.getsource(), 255);
    EXPECT_EQ(s.getsource(), -1);
    EXPECT_EQ(s.getsource(), -1);
    s.ungetsource(-1);
    EXPECT_EQ(s.getsource(), -1);
    char line[16];
    EXPECT_EQ(s.getline(line, sizeof line), nullptr);
}

// Two bytes pushed back come out in reverse order of pushing, so pushing b then a returns a first.
TEST(SourceTest, FileSourceKeepsTwoPushedBackBytes) {
    testsupport::TempDir dir;
    const std::string path = dir.write("f.zs", "ab\ncd");
    FILE* fp = std::fopen(path.c_str(), "rb");
    ASSERT_NE(fp, nullptr);
    {
        FileSource f(fp);
        const int a = f.getsource();
        const int b = f.getsource();
        f.ungetsource(b);
        f.ungetsource(a);
        EXPECT_EQ(f.getsource(), 'a');
        f.ungetsource('a');
        char line[16];
        EXPECT_STREQ(f.getline(line, sizeof line), "ab\n");
        // getline works like fgets: a buffer of 2 holds one byte and its terminating zero, so only
        // "c" is read.
        EXPECT_STREQ(f.getline(line, 2), "c");
        EXPECT_STREQ(f.getline(line, sizeof line), "d");
        EXPECT_EQ(f.getline(line, sizeof line), nullptr);
        EXPECT_EQ(f.getsource(), -1);
        f.ungetsource(-1);
        EXPECT_EQ(f.getsource(), -1);
    }
    std::fclose(fp);  // a FileSource does not close its stream
}

}  // namespace
}  // namespace interptest

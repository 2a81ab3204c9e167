// The preprocessor: directives of script files on a fixture folder, with every error text and no leaked file.
#include <gtest/gtest.h>

#include <string>

#include "interp_fixture.h"
#include "support/temp_dir.h"

namespace interptest {
namespace {

class PreprocessorTest : public InterpTest {
protected:
    // With the extension set, an include such as "#include \"deep\"" finds deep.zs.
    PreprocessorTest() { zarn.ext = ".zs"; }

    // Writes the script and scans it; the tokens or the error.
    std::string run(const std::string& text) {
        // Each call overwrites main.zs in the same folder, and scanFile makes a new engine, so
        // each run scans only the latest text.
        const std::string path = dir.write("main.zs", text);
        try {
            return scanFile(path);
        } catch (const ZaException& e) {
            // Kept so that location() can report which file the error named.
            lastError = e;
            return "error " + describe(e);
        } catch (const VarTypeException& e) {
            return std::string("value error ") + e.message;
        }
    }
    std::string location() const {
        // The location is read as a NUL-terminated text; an error without one gives an empty
        // string.
        return lastError.location.text ? std::string(lastError.location.text) : std::string();
    }

    testsupport::TempDir dir;
    ZaException lastError{ERR_UNEXPECTED_EOF, 0, DataVar("")};
};

TEST_F(PreprocessorTest, IgnoresTheInterpreterLine) {
    // The interpreter line leaves only its line end.
    EXPECT_EQ(run("#!/usr/bin/tolvo -f\nx"), "NL I(x) END");
}

TEST_F(PreprocessorTest, DefinesNamesWhoseTextReplacesThem) {
    EXPECT_EQ(run("#define N 5\nx = N;"), "NL I(x) = C(i:5) ; END");
    // The blanks after '#' and between the name and its text do not change the result.
    EXPECT_EQ(run("# define  T  a + b  \nT"), "NL I(a) + I(b) END");
    // A define without text expands to nothing.
    EXPECT_EQ(run("#define E\nx E y"), "NL I(x) I(y) END");
    const Constant cons[] = {Constant(DT_INT, "TEN", "10"), Constant()};
    zarn.AddConstants(cons);
    // A define whose text names a constant holds that constant's value and type, as the checks
    // below confirm.
    EXPECT_EQ(run("#define M TEN\nM"), "NL C(i:10) END");  // a copy of the symbol's value
    int index = 0;
    ASSERT_TRUE(zarn.findsymbol(index, DataVar("M")));
    EXPECT_EQ(symboltable[index].kind, SK_DEFINE);
    EXPECT_EQ(symboltable[index].value.typeLetter(), DT_INT);
}

TEST_F(PreprocessorTest, ChoosesLinesByConditions) {
    // A builtin named print gives "#ifdef print" something defined to find.
    Symbol print;
    print.kind = SK_BUILTIN_FUNCTION;
    print.id = zarn.addidentifier("print");
    symboltable.push_back(print);

    const struct {
        const char* condition;
        bool taken;
    } cases[] = {
        {"#if N == 5", true},
        {"#if N == 5 ", false},  // the literal is "5 " with its blank
        {"#if N != 6", true},
        {"#if N > \"-1\"", true},
        {"#if N >= 5", true},
        {"#if N < 5", false},
        {"#if N <= 4", false},
        {"#if 1", true},
        {"#if 0", false},
        {"#if 007 == 7", true},
        {"#if N", true},
        {"#ifdef print", true},
        {"#ifdef nothing", false},
        {"#ifndef nothing", true},
        {"#ifndef N", false},
        {"#ifdef", false},
    };
    for (const auto& c : cases) {
        // Both branches give the same shape of tokens, so only the chosen word tells which branch
        // was taken.
        const std::string text = std::string("#define N 5\n") + c.condition + "\nyes\n#else\nno\n#endif\nend";
        EXPECT_EQ(run(text), c.taken ? "NL NL I(yes) NL NL I(end) END" : "NL NL I(no) NL NL I(end) END")
            << c.condition;
        // Every matched #endif brings the count of open blocks back to zero.
        EXPECT_EQ(zarn.ifDepth, 0) << c.condition;
    }
}

TEST_F(PreprocessorTest, KeepsLineNumbersAcrossDroppedLines) {
    run("#if 0\na\nb\n#endif\nx\n");
    const std::vector<Token>& t = engine->tokens;
    ASSERT_EQ(describe(t), "NL I(x) NL END");
    EXPECT_EQ(t[1].line, 5);
    run("#if 1\na\n#else\nb\nc\n#endif\nx\n");
    ASSERT_EQ(describe(engine->tokens), "NL I(a) NL NL I(x) NL END");
    EXPECT_EQ(engine->tokens[4].line, 7);
}

TEST_F(PreprocessorTest, DropsNestedBlocksWhole) {
    const char* text =
        "#if 0\n"
        "#ifdef x\n"
        "a\n"
        "#else\n"
        "b\n"
        "#endif\n"
        "c\n"
        "#elsewhere\n"
        "d\n"
        "#endifs\n"
        "e";
    // "#elsewhere" and "#endifs" act as the outer #else and #endif, so directive words are matched
    // by their start. c stays dropped because the nested block is skipped whole.
    EXPECT_EQ(run(text), "NL I(d) NL NL I(e) END");
    EXPECT_EQ(zarn.ifDepth, 0);
}

TEST_F(PreprocessorTest, DropsDeeplyNestedBlocks) {
    std::string text = "#if 0\n";
    for (int i = 0; i < 50000; ++i) text += "#if 1\n#else\n";
    for (int i = 0; i < 50000; ++i) text += "#endif\n";
    EXPECT_EQ(run(text + "#endif\nx"), "NL I(x) END");
    EXPECT_EQ(engine->tokens[1].line, 150003);
    EXPECT_EQ(zarn.ifDepth, 0);
}

TEST_F(PreprocessorTest, IncludesFilesInPlace) {
    dir.write("inc.zs", "a\nb");
    const std::string lib = dir.path() + "/lib";
    // A subfolder for the search-path lookup below.
    ASSERT_EQ(system(("mkdir " + lib).c_str()), 0);
    dir.write("lib/deep.zs", "#include \"inc\"\nz");

    zarn.userPath = DataVar(dir.path().c_str());
    // inc.zs has no line end after b, so the NL before I(y) is the directive line's own.
    EXPECT_EQ(run("x\n#include \"inc.zs\"\ny"), "I(x) NL I(a) NL I(b) NL I(y) END");
    const std::vector<Token>& t = engine->tokens;
    EXPECT_EQ(t[2].line, 1);
    EXPECT_EQ(t[4].line, 2);
    EXPECT_EQ(t[4].filenumber, 1);  // the included file's own number
    EXPECT_EQ(t[6].line, 3);        // the including file's lines go on
    EXPECT_EQ(t[6].filenumber, 0);
    ASSERT_EQ(filenames.size(), 2u);
    EXPECT_STREQ(filenames[1].text, "inc.zs");  // the name as written
    // The include stack is empty again after the scan.
    EXPECT_EQ(filenumber, -1);

    // found without the extension on the search path, after the user path failed
    zarn.userPath = DataVar("/nonexistent");
    // The search path is split at ':'. deep.zs is found in lib, and its own include of inc is
    // found in the first folder.
    zarn.searchPath = DataVar((dir.path() + ":" + lib).c_str());
    // the included tokens come before the line end of the directive that included them
    EXPECT_EQ(run("#include \"deep\"\n"), "I(a) NL I(b) NL I(z) NL END");
    EXPECT_TRUE(filenums.empty());
}

TEST_F(PreprocessorTest, ReportsEveryDirectiveError) {
    zarn.userPath = DataVar(dir.path().c_str());
    dir.write("bad.zs", "ok\n\n@");
    const struct {
        const char* text;
        const char* error;
    } cases[] = {
        {"#include inc.zs\n", "error File not found|inc.zs\n|1"},
        {"x\n#include \"missing\"\n", "error File not found|missing|2"},
        {"#frobnicate\n", "error Out of place|#|1"},
        {"#\n", "error Out of place|#|1"},
        {"#else\n", "error Out of place|#else|1"},
        {"#endif\n", "error Out of place|#endif|1"},
        {"#if 0\n#endif\n#endif\n", "error Out of place|#endif|3"},
        {"#if\n", "error Missing|#if qualifier|1"},
        {"#if   \n", "error Missing|#if qualifier|1"},
        {"#if UNDEFINED\n#endif\n", "error Symbol not defined in #if statement:|UNDEFINED|1"},
        {"#define N 5\n#if N==5\n#endif\n", "error Symbol not defined in #if statement:|N==5|2"},
        {"#define N 5\n#if N > -1\n#endif\n", "error Symbol not defined in #if statement:|-1|2"},
        {"#iffy\n#endif\n", "error Symbol not defined in #if statement:|fy|1"},
        {"#if 0\na\n", "error Unexpected end of file||2"},
        {"#if 1\na\n", "error Missing|#endif|3"},
        {"#ifdef x\n#else\nb\n", "error Missing|#endif|4"},
        {"#include \"bad.zs\"\n", "error Unrecognized|'@'|3"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(run(c.text), c.error) << c.text;
        EXPECT_EQ(zarn.ifDepth, 0) << c.text;  // an error puts the count of open blocks back
        // Reset between cases so each one starts with an empty include stack and no current file.
        filenums.clear();
        filenumber = -1;
    }
}

TEST_F(PreprocessorTest, NamesTheIncludedFileInErrorsFromIt) {
    zarn.userPath = DataVar(dir.path().c_str());
    dir.write("bad.zs", "ok\n\n@");
    EXPECT_EQ(run("a\n#include \"bad.zs\"\n"), "error Unrecognized|'@'|3");
    // An included file is named as it was written, while an error in the main file names its full
    // path.
    EXPECT_EQ(location(), "file bad.zs");
    filenums.clear();
    filenumber = -1;
    EXPECT_EQ(run("a\n@"), "error Unrecognized|'@'|2");
    EXPECT_EQ(location(), "file " + dir.file("main.zs"));
}

TEST_F(PreprocessorTest, RefusesNonScalarSymbolsInConditions) {
    Symbol list;
    list.kind = SK_VARIABLE;
    list.id = zarn.addidentifier("L");
    list.value = Variant(DT_LIST);
    symboltable.push_back(list);
    // A list value raises a VarTypeException, not a ZaException, so run's "value error" branch
    // reports it.
    EXPECT_EQ(run("#if L\n#endif\n"), "value error Not a data variable");
    EXPECT_EQ(run("#if 1 == L\n#endif\n"), "value error Not a data variable");
    EXPECT_EQ(zarn.ifDepth, 0);
}

TEST_F(PreprocessorTest, AStrayBlockDoesNotLeakIntoTheNextScan) {
    // The missing #endif is reported one line past the last line, and the next scan starts without
    // the open block.
    EXPECT_EQ(run("#if 1\nx\n"), "error Missing|#endif|3");
    EXPECT_EQ(run("y\n"), "I(y) NL END");
    EXPECT_EQ(run("#else\n"), "error Out of place|#else|1");
}

TEST_F(PreprocessorTest, DoesNothingInTextSources) {
    // scanOrError scans a text source: the '#' gives a line end and "define N 5" is scanned as
    // code, so no symbol N is made.
    EXPECT_EQ(scanOrError("#define N 5\nN"), "NL I(define) I(N) C(i:5) NL I(N) X");
    int index = 0;
    EXPECT_FALSE(zarn.findsymbol(index, DataVar("N")));
}

TEST_F(PreprocessorTest, ScansIncludesAndDefinesInsideATakenBlock) {
    zarn.userPath = DataVar(dir.path().c_str());
    dir.write("inc.zs", "a");
    // Q is undefined, so the block is taken, and the define and include inside it both take
    // effect.
    EXPECT_EQ(run("#ifndef Q\n#define Q 1\n#include \"inc.zs\"\nQ\n#endif\n"), "NL NL I(a) NL C(i:1) NL NL END");
}

TEST_F(PreprocessorTest, BoundsIncludeNestingAndLeaksNoFile) {
    zarn.userPath = DataVar(dir.path().c_str());
    dir.write("self.zs", "x\n#include \"self.zs\"\n");
    dir.write("bad.zs", "@");
    const int before = openDescriptors();
    ASSERT_GT(before, 0);
    EXPECT_EQ(run("#include \"self.zs\"\n"), "error Out of place|#include nested deeper than 32 files: self.zs|2");
    filenums.clear();
    EXPECT_EQ(run("#include \"bad.zs\"\n"), "error Unrecognized|'@'|1");
    filenums.clear();
    EXPECT_EQ(run("#include \"missing.zs\"\n"), "error File not found|missing.zs|1");
    filenums.clear();
    dir.write("good.zs", "g");
    EXPECT_EQ(run("#include \"good.zs\"\n"), "I(g) NL END");
    // After runs that failed at nesting, at scanning and at lookup, the count is unchanged, so
    // each opened file was closed.
    EXPECT_EQ(openDescriptors(), before);
}

TEST_F(PreprocessorTest, RefusesDirectiveLinesLongerThanItsBuffer) {
    const std::string longName(3000, 'n');
    // 3000 characters exceed the 2047 that fit after the '#'.
    EXPECT_EQ(run("#define " + longName + " 1\nx"), "error Out of place|# line longer than 2047 characters|1");
    EXPECT_EQ(run("#if 0\n" + longName + "\n#endif\nx"), "NL I(x) END");  // a long dropped line is one line
    EXPECT_EQ(engine->tokens[1].line, 4);
    EXPECT_EQ(run("#define X " + std::string(2030, 'a')), "NL END");  // a last line without its line end

    // A NUL byte does not hide the length of a line: its rest is never scanned as code.
    const std::string withNul = std::string("#define X 1") + '\0' + longName + " @\nx";
    // The NUL byte does not shorten the line, so it still exceeds the bound.
    EXPECT_EQ(run(withNul), "error Out of place|# line longer than 2047 characters|1");
    EXPECT_EQ(run("#if 0\n" + withNul + "\n#endif\ny"), "NL I(y) END");
    EXPECT_EQ(engine->tokens[1].line, 5);
    // A directive line of exactly 2047 characters after the '#' fits, with its line end.
    const std::string fits = "#define F " + std::string(2047 - 9, 'f') + "\nz";
    EXPECT_EQ(run(fits), "NL I(z) END");
    EXPECT_EQ(engine->tokens[1].line, 2);
}

}  // namespace
}  // namespace interptest

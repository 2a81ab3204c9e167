// The entry points: script files run with their reports, script calls on the path lists, arguments and breaks.
#include "script_fixture.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>

namespace scripttest {
namespace {

// Fixture for the file-running tests: it adds the report place of a script file and clears ZPATH
// when each test ends.
class FileRuns : public ScriptTest {
protected:
    // Runs after each test, so a ZPATH set by one test never changes the search path of the next.
    ~FileRuns() override { unsetenv("ZPATH"); }
    // The place a report names for a script file.
    static std::string place(std::string const& path) { return "file " + path; }
};

// A file's result reaches fileResult as an integer: an explicit return, or else the last
// expression statement (x = 6, then 6 * 7 = 42); a string result gives 0.
TEST_F(FileRuns, ScriptResultIsReturnedAsAnInteger) {
    EXPECT_EQ(runFile(script("answer.zs", "return 42;")), "");
    EXPECT_EQ(fileResult, 42);
    EXPECT_EQ(runFile(script("last.zs", "var x = 6;\nx * 7;\n")), "");
    EXPECT_EQ(fileResult, 42);
    EXPECT_EQ(runFile(script("text.zs", "\"abc\";\n")), "");
    EXPECT_EQ(fileResult, 0);
}

// Each format's %s is filled with the place the report points at. The *** reports name it as "file
// <path>", while the "Not a list" report names the bare path. The two User Break cases have no %s
// and are compared as written.
TEST_F(FileRuns, ReportsNameTheFileAndLine) {
    struct {
        char const* text;
        char const* format;  // %s: the place
    } const cases[] = {
        {"var x = 1;\n\nprint(nosuch);\n", "\n *** Undeclared identifier nosuch in %s, line 3 ***\n"},
        {"var y;\nprint(1);\ny = 1 / 0;\n", "1\n *** Divide by zero in %s, line 3 ***\n"},
        {"list l;\nl = 5;\n", "\nNot a list variable in %s, line 2\n"},
        {"print(\"a\");\nexit(\"bye\");\nprint(\"b\");\n", "a\n *** User Break: bye\n"},
        {"exit(3);\n", "\n *** User Break: 3\n"},
    };
    for (auto const& c : cases) {
        std::string path = script("report.zs", c.text);
        std::string expected = c.format;
        size_t at = expected.find("%s");
        if (at != std::string::npos) {
            // Only the "Not a list" report uses the bare path; every other report with a place
            // gets place(path).
            bool value = expected.find("Not a list") != std::string::npos;
            expected.replace(at, 2, value ? path : place(path));
        }
        EXPECT_EQ(runFile(path), expected) << c.text;
        // No case reaches a result, so each leaves fileResult at 0, the exit(3) run included.
        EXPECT_EQ(fileResult, 0);
    }
    // The last case, exit(3), leaves its argument as the exit code.
    EXPECT_EQ(zarn.exitCode, 3);
}

// The report keeps a space before its final newline, and a failed open leaves no file entry
// pushed: filenums stays empty and filenumber stays -1.
TEST_F(FileRuns, MissingScriptIsReportedWithItsName) {
    EXPECT_EQ(runFile("no-such-script"), "\n *** File not found: no-such-script *** \n");
    EXPECT_TRUE(filenums.empty());
    EXPECT_EQ(filenumber, -1);
}

TEST_F(FileRuns, ArgumentsBecomeReadOnlyArgvAndArgc) {
    // ARGV holds every argument, the first included, so three arguments give ARGC 3; with none,
    // ARGV prints [] and ARGC 0.
    zarn.args = {DataVar("me"), DataVar("one"), DataVar("2")};
    EXPECT_EQ(runFile(script("args.zs", "print(ARGC, ARGV);\n")), "3[me,one,2]");
    zarn.args.clear();
    EXPECT_EQ(runFile(script("noargs.zs", "print(ARGC, ARGV);\nARGV = {1};\n")),
              "0[]\nVariable is Read Only in " + dir.file("noargs.zs") + ", line 2\n");
}

TEST_F(FileRuns, ScriptCallPassesArgumentsAndReturnsTheResult) {
    // helper prints ARGC, then ARGV[1] to ARGV[3], then returns twice ARGV[1]; ARGV[0] holds the
    // script's own path, as the ARGV[0] check below shows.
    script("helper.zs", "print(ARGC, \":\", ARGV[1], ARGV[2], ARGV[3], \";\");\nreturn ARGV[1] * 2;\n");
    zarn.searchPath = dir.path().c_str();
    std::string helper = dir.file("helper.zs");
    // helper(1, 2, 3) gives ARGC 4 (the path plus three arguments), prints 123 and returns 2, so 2
    // + 1 prints 3.
    EXPECT_EQ(run("print(helper(1, 2, 3) + 1);"), "4:123;3");
    // Without parentheses the words after the name are the arguments: ARGC is 3, the missing
    // ARGV[3] prints 0, and r = 5 * 2 = 10.
    EXPECT_EQ(run("var r = 0; r = helper 5 6;\nprint(r);"), "3:560;10");
    EXPECT_EQ(run("print(ARGV[0]);"), helper);  // the statement text's own ARGV is the last call's
    // A call passed over by if (0) does not run the script, so nothing of helper is printed.
    EXPECT_EQ(run("if (0) helper(1);\nprint(\"skipped\");"), "skipped");
    // The call ends at the brace; the statement then lacks its end, as any statement before a '}' does.
    EXPECT_EQ(run("var ok = 1; if (ok) { helper }\nprint(\"done\");"),
              "1:000;\nEval error: Missing End of Statement in input, line 1\n");
}

TEST_F(FileRuns, ScriptFileOnTheUserPathWins) {
    testsupport::TempDir user;
    // Both directories hold which.zs; the user path is searched first, so "user" prints.
    script("which.zs", "print(\"search\");");
    user.write("which.zs", "print(\"user\");");
    zarn.searchPath = dir.path().c_str();
    zarn.userPath = user.path().c_str();
    EXPECT_EQ(run("which;"), "user");
    EXPECT_EQ(run("var which = 1; print(which);"), "1");  // a variable hides the script
}

TEST_F(FileRuns, ErrorInACalledScriptIsReportedThereAndTheCallerGoesOn) {
    std::string bad = script("bad.zs", "\nprint(1 / 0);\n");
    zarn.searchPath = dir.path().c_str();
    EXPECT_EQ(runFile(script("caller.zs", "var r = bad();\nprint(\"after\", r);\n")),
              "\n *** Divide by zero in " + place(bad) + ", line 2 ***\nafter0");
    // Afterwards neither script has left a file entry or an engine behind.
    EXPECT_TRUE(filenums.empty());
    EXPECT_EQ(zarn.currentEngine, nullptr);
}

// With ZPATH set, the search path is replaced, not extended. only.zs in the ZPATH directory is
// found without its .zs suffix, while first.zs in dir is no longer found.
TEST_F(FileRuns, ZpathReplacesTheSearchPath) {
    testsupport::TempDir other;
    other.write("only.zs", "return 7;");
    script("first.zs", "return 1;");
    zarn.searchPath = dir.path().c_str();
    setenv("ZPATH", other.path().c_str(), 1);
    runFile("only");
    EXPECT_EQ(fileResult, 7);
    EXPECT_EQ(std::string(zarn.searchPath.text), other.path());
    EXPECT_EQ(runFile("first"), "\n *** File not found: first *** \n");
}

// A ./ path token names a script below the search path, here root/sub/x.zs, and calling it gives
// its return value 5.
TEST_F(FileRuns, ScriptNameTokenAlwaysCallsTheFile) {
    testsupport::TempDir root;
    std::filesystem::create_directory(root.file("sub"));
    root.write("sub/x.zs", "return 5;");
    zarn.searchPath = root.path().c_str();
    EXPECT_EQ(run("print(./sub/x());"), "5");
}

// Variables and functions that a file run declares are gone when it ends, unlike those of a
// statement text.
TEST_F(FileRuns, FileRunDropsItsDeclarations) {
    runFile(script("decl.zs", "var only_here = 1;\nfunc g() { }\n"));
    EXPECT_EQ(run("print(only_here);"), "\nEval error: Undeclared identifier only_here in input, line 1\n");
}

// strerr raises a string error; the double space is part of the message as the interpreter words
// it. Afterwards ERROR is 2, the code a variable error leaves.
TEST_F(FileRuns, StringErrorIsReportedAndSetsError) {
    std::string path = script("strerr.zs", "\nstrerr;\n");
    EXPECT_EQ(runFile(path), "\nInvalid  element in " + path + ", line 2\n");
    EXPECT_EQ(run("strerr;"), "\nVariable error: Invalid  element\n");
    EXPECT_EQ(bi_ERR.scalar()->toInt32(), 2);
}

TEST_F(FileRuns, AnErrorInAFunctionBodyNamesTheLineItWasReachedAt) {
    // The call's state is put back as the error leaves it, yet the report still names the body's line.
    std::string path = script("body.zs", "func inner() {\n  strerr;\n}\nfunc outer() {\n  inner();\n}\nouter();\n");
    EXPECT_EQ(runFile(path), "\nInvalid  element in " + path + ", line 2\n");
}

TEST_F(FileRuns, AFailedAllocationIsReportedNotSwallowed) {
    std::string path = script("nomem.zs", "print(1);\nnomem;\nprint(2);\n");
    EXPECT_EQ(runFile(path), "1\nMemory Allocation Error. in " + path + ", line 2\n");
    EXPECT_EQ(run("nomem;"), "\nVariable error: Memory Allocation Error.\n");
    EXPECT_EQ(bi_ERR.scalar()->toInt32(), 2);
}

// A memory failure the value library reports itself ends the run as a failed allocation does: with the fatal code.
TEST_F(FileRuns, TheValueLibrarysOwnMemoryFailuresSetTheFatalExitCode) {
    std::string path = script("noroom.zs", "print(1);\nnoroom;\nprint(2);\n");
    EXPECT_EQ(runFile(path), "1\nMemory Allocation Error. in " + path + ", line 2\n");
    EXPECT_EQ(zarn.exitCode, 1);
    // Reset between runs so that each check sees only the code set by its own run.
    zarn.exitCode = 0;
    // noitem's memory failure reads with a different message text, yet it sets the same exit code.
    EXPECT_EQ(run("noitem;"), "\nVariable error:  Memory alloc error.\n");
    EXPECT_EQ(zarn.exitCode, 1);
    zarn.exitCode = 0;
    EXPECT_EQ(run("strerr;"), "\nVariable error: Invalid  element\n");  // not a memory failure
    EXPECT_EQ(zarn.exitCode, 0);
}

TEST_F(FileRuns, AScriptFileThatNeverEndsStopsAtTheBound) {
    // A comment that never closes makes the scanner read on to the end of the file.
    const std::string path = dir.file("endless.zs");
    {
        // Binary mode writes exactly the two bytes that open the unclosed comment.
        std::FILE* f = std::fopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fputs("/*", f);
        std::fclose(f);
    }
    std::filesystem::resize_file(path, (std::uintmax_t{256} << 20) + 16);  // a sparse file of NULs
    EXPECT_EQ(runFile(path), "\nFile too large in " + path + ", line 1\n");
}

TEST_F(FileRuns, ErrorInAnIncludedFileNamesThatFile) {
    script("inc.zs", "var fromInclude = 1;\nprint(1 / 0);\n");
    zarn.searchPath = dir.path().c_str();
    std::string path = script("main.zs", "#include \"inc.zs\"\nprint(2);\n");
    // The include stack holds the name as the directive wrote it.
    EXPECT_EQ(runFile(path), "\n *** Divide by zero in file inc.zs, line 2 ***\n");
}

TEST_F(FileRuns, CalledScriptOfJustAReturnGivesItsValue) {
    // A script whose only statement is a return still hands its value to the caller: 42 + 1 prints
    // 43.
    script("just.zs", "return 42;");
    zarn.searchPath = dir.path().c_str();
    EXPECT_EQ(run("print(just() + 1);"), "43");
}

TEST_F(FileRuns, OptionOBindsADeclaredFunctionToAScriptFile) {
    script("twice.zs", "return ARGV[1] * 2;");
    zarn.searchPath = dir.path().c_str();
    // With option on, the call to twice runs twice.zs instead of the declared body that returns 0.
    // ARGV[1] is 4, so 8 prints, and main runs without any top-level call.
    zarn.option = true;
    EXPECT_EQ(run("func twice(var a) { return 0; }\nfunc main() { print(twice(4)); }\n"), "8");
    // Cleared so later tests call declared functions as written.
    zarn.option = false;
}

// Countdown for breakAfterCountdown. The hook answers false while the decremented value stays at
// zero or more, then true, so a value of 40 lets 40 checks pass before the break.
int breakCountdown = 0;
bool breakAfterCountdown() { return --breakCountdown < 0; }

TEST_F(FileRuns, UserBreakEndsTheRunWithItsLine) {
    breakCountdown = 40;
    interp::userBreakHook = breakAfterCountdown;
    EXPECT_EQ(runFile(script("loop.zs", "var i = 0;\n\nwhile (1) i++;\n")), "User Break: line 3\n");
    // At 0 the very first check breaks, so print(1) prints nothing.
    breakCountdown = 0;
    EXPECT_EQ(run("print(1);"), "User Break: line 1\n");
    interp::userBreakHook = nullptr;
}

// Token budget for outOfTokens, which counts down like breakCountdown; 20000 per run bounds every
// malformed text.
int tokenBudget = 0;
bool outOfTokens() { return --tokenBudget < 0; }

// Random token soup and truncated or mangled scripts end with a report or normally, never with a
// crash or a hang (each run is bounded by a user break after a number of tokens).
TEST_F(ScriptTest, MalformedTextsNeverCrashOrHang) {
    // The words the soup is built from: keywords, names declared below, built-ins, numbers (one
    // too large for 64 bits), operators, brackets and the special literals.
    static char const* const words[] = {
        "var", "list", "hash", "func", "if", "else", "while", "for", "do", "switch", "case", "default", "break",
        "continue", "return", "x", "l", "h", "p", "f", "seven", "print", "callback", "aschr", "ARGV", "RO", "main",
        "0", "-1", "99999999999999999999", "1.5", "\"ab\"", "'a'", "+", "-", "*", "/", "%", "**", "==", "!=", "<",
        "<<", "&", "|", "&&", "||", "!", "~", "++", "--", "=", "+=", "/=", "<<=", "?", ":", "(", ")", "{", "}", "[",
        "]", ";", "\n", ",", "=>", "`x`", "q{ a b }", "./a/b"};
    // Valid scripts that odd rounds cut short and splice a word into.
    static char const* const scripts[] = {
        "func add(var a, var b) { return a + b; }\nprint(add(2, 3));",
        "var i; for (i = 0; i < 5; i++) { if (i == 2) continue; print(i); }",
        "switch (x) { case 1: print(1); break; case 2: print(2); default: break; }",
        "list m = {1, 2, 3}; hash g = {\"a\" => 1, \"b\" => {2, 3}}; print(m[1], g[\"b\"]);",
        "var q = &x; *q = 3; *q += 1; print(*q++, x); func r(list *z) { *z[0] = 9; }\nr(&l);",
        "var i = 0; do { i++; if (i < 3) continue; print(i); } while (i < 5);",
    };
    // Declares x, l, h, p and an f that recurses without end, so soup words name real variables
    // and calls.
    run("var x = 1; list l = {1, 2}; hash h = {\"k\" => 1}; var p = &x; func f(var a) { return f(a); }\n");
    // The fixed seed 4 makes the 300 texts the same on every run, so a failure can be reproduced.
    std::mt19937 random(4);
    interp::userBreakHook = outOfTokens;
    for (int round = 0; round < 300; ++round) {
        std::string text;
        // Even rounds join 1 to 30 random words. Odd rounds cut a script to a random length from 0
        // up to its full size and, if anything is left, insert one word at a random position.
        if (round % 2 == 0) {
            for (unsigned n = 1 + random() % 30; n > 0; --n) text += std::string(words[random() % std::size(words)]) + " ";
        } else {
            text = scripts[random() % std::size(scripts)];
            text.resize(random() % (text.size() + 1));
            if (!text.empty()) text.insert(random() % text.size(), words[random() % std::size(words)]);
        }
        // The budget is reset before each of the two runs, so each gets its own 20000 tokens.
        tokenBudget = 20000;
        run(text);
        tokenBudget = 20000;
        // The same text also goes through evaluate as a binary value, a second entry point.
        zarn.evaluate(DataVar(BinArray{text.data(), static_cast<unsigned>(text.size())}), true);
        // Whatever the text did, no engine may be left current after the runs.
        ASSERT_EQ(zarn.currentEngine, nullptr) << text;
    }
    interp::userBreakHook = nullptr;
}

}  // namespace
}  // namespace scripttest

// Declarations that console lines and eval texts keep: one declared again and again costs one symbol, while
// pointers, blocks and failed runs see what they saw before.
#include <gtest/gtest.h>

#include <string>

#include "builtins/builtins.h"
#include "script_capture.h"

namespace {

class KeptDeclarations : public systest::ScriptCapture {
protected:
    // Runs a console line as the console does, an interactive statement ended by ';'; what it printed.
    static std::string line(const std::string& text) { return evaluate(text + ";", true); }
    static std::string run(const std::string& text) { return evaluate(text); }
};

TEST_F(KeptDeclarations, ConsoleDeclarationsOfOneNameKeepOneSymbol) {
    line("var v1 = 1");
    const std::size_t symbols = symboltable.size();
    // The count is exact, so that a few thousand lines show what a million would.
    for (int i = 0; i < 20000; ++i) line("var v1 = " + std::to_string(i));
    EXPECT_EQ(symboltable.size(), symbols);
    line("list v1 = {7, 8}");
    EXPECT_EQ(symboltable.size(), symbols);
    EXPECT_EQ(run("println(v1[1]);"), "8\n");
}

TEST_F(KeptDeclarations, EvalTextsInALoopKeepOneSymbolEach) {
    run("eval(\"var q = 0;\");");
    const std::size_t symbols = symboltable.size();
    const char* loop = "var i; for (i = 0; i < 20000; i++) eval(\"var q = 1;\"); eval(\"var q = 2;\"); println(q);";
    EXPECT_EQ(run(loop), "2\n");
    // At most the loop's counter and one eval's ARGV, ARGC and q are added, whatever the number of passes.
    EXPECT_LE(symboltable.size(), symbols + 4);
}

TEST_F(KeptDeclarations, ConsoleLinesOfEvalTextsKeepOneSymbolEach) {
    line("eval(\"var cq = 0;\")");
    const std::size_t symbols = symboltable.size();
    for (int i = 0; i < 20000; ++i) line("eval(\"var cq = " + std::to_string(i) + ";\")");
    // Two evals of one line, and a line that declares the name itself before its eval does.
    line("eval(\"var cq = 1;\"); eval(\"var cq = 2;\")");
    line("var cq = 3; eval(\"var cq = cq + 1;\")");
    EXPECT_EQ(symboltable.size(), symbols);
    EXPECT_EQ(run("println(cq);"), "4\n");

    // A pointer to the older variable keeps its value; the eval's own variable is then kept beside it.
    line("var cp = &cq");
    line("eval(\"var cq = 5;\")");
    EXPECT_EQ(run("println(*cp, \" \", cq);"), "4 5\n");
}

TEST_F(KeptDeclarations, APointerTakenEarlierKeepsItsValue) {
    EXPECT_EQ(line("var pv = 1"), "");
    EXPECT_EQ(line("var pp = &pv"), "");
    line("var pv = 2");
    EXPECT_EQ(run("println(*pp, \" \", pv);"), "1 2\n");
    line("list pl = {5, 6}");
    line("var pe = &pl[1]");
    line("list pl = {7}");
    EXPECT_EQ(run("println(*pe, \" \", pl[0]);"), "6 7\n");
}

TEST_F(KeptDeclarations, AnExpressionInFlightStillReadsTheOldValue) {
    line("var fq = 1");
    line("var fs = \"abc\"");
    EXPECT_EQ(run("println(fq + eval(\"var fq = 5;\"), \" \", fq);"), "1 5\n");
    EXPECT_EQ(run("println(fs, eval(\"var fs = \\\"xyz\\\";\"), fs);"), "abc0xyz\n");
}

TEST_F(KeptDeclarations, BlocksAndFailedLinesStillDropWhatTheyDeclared) {
    line("var bq = 1");
    // Within a block the evals' declarations go with the block.
    EXPECT_EQ(run("{ eval(\"var bq = 3;\"); eval(\"var bq = 4;\"); println(bq); } println(bq);"), "4\n1\n");
    // A console line that fails after an eval drops what the eval declared.
    EXPECT_NE(line("eval(\"var bq = 2;\"); undefined_thing(1)").find("Undeclared identifier"), std::string::npos);
    EXPECT_EQ(run("println(bq);"), "1\n");
}

}  // namespace

// The value built-ins run by the program itself, with -e statements and -f scripts, compared by what it prints.
#include <gtest/gtest.h>

#include <string>

#include "support/program.h"
#include "support/temp_dir.h"

using testsupport::runProgram;

TEST(ValueProgram, StatementsPrintThroughTheBuiltins) {
    struct Case { const char* statement; const char* out; } cases[] = {
        {"{ var s = \"abc\"; chop(&s); print(s, \"|\", toupper(s)); }", "ab|AB"},
        {"{ VS = \", \"; FS = \"-\"; print(mklist(1, 2), 7, fmt(\"%04x\", 255)); }", "1-27, 00ff"},
        {"{ list l = {3, 1, 2}; push(&l, 0); println(sort(l)); println(length(l)); }", "0123\n4\n"},
        {"show(\"A\\tB\");", "A.B\n"},
        {"print(format(\"%d %d\", 1));", "\nVariable error: Illegal format specifier\n"},
        {"EOF = 1;", "\nVariable error: Variable is Read Only\n"},
    };
    for (auto const& c : cases) {
        auto run = runProgram({"-e", c.statement});
        EXPECT_EQ(run.exitCode, 0) << c.statement;
        EXPECT_EQ(run.out, c.out) << c.statement;
    }
}

TEST(ValueProgram, ScriptFileWritesBackThroughPointers) {
    testsupport::TempDir dir;
    std::string script = dir.write("words.zs",
                                   "list words = split(\",\", \"b,a,,c\");\n"
                                   "var w = pop(&words);\n"
                                   "var t = \"  pad  \";\n"
                                   "FS = \"+\";\n"
                                   "println(w, \" \", words, \" \", join(\"/\", sort(words)));\n"
                                   "trim(&t, 2);\n"
                                   "println(\"[\", t, \"]\", hex(btoi(format(\"%c%c\", 1, 2), 2)));\n");
    auto run = runProgram({"-f", script});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.out, "c b+a+ /a/b\n[  pad]201\n");
}

// Pointers to elements that the list built-ins took away, and pointers to a function's local variable after it
// returned handed to built-ins, are refused instead of reaching freed memory.
TEST(ValueProgram, PointersToPlacesThatEndedAreRefused) {
    std::string locals;  // enough of them that their storage is given back when the function returns
    for (int i = 0; i < 40; ++i) locals += "var v" + std::to_string(i) + "; ";
    const std::string local = "func f() { " + locals + "return &v39; } var p; p = f(); ";
    const std::string value = "\nVariable error: Pointer to a value that no longer exists\n";
    const std::string variable = "\nVariable error: Pointer to a variable that no longer exists\n";
    struct Case { std::string statement; std::string out; } cases[] = {
        {"{ list l = {1, 2, 3}; var p = &l[2]; pop(&l); println(*p); }", value},
        {"{ list l = {1, 2, 3}; var p = &l[1]; clear(&l); *p = 4; }", value},
        {"{ hash h = {\"a\" => 1}; var p = &h[\"a\"][0]; clear(&h); println(*p); }", value},
        {local + "println(hex(p));", variable},
        {local + "chop(p);", variable},
    };
    for (const Case& c : cases) {
        auto run = runProgram({"-e", c.statement});
        EXPECT_EQ(run.exitCode, 0) << c.statement;
        EXPECT_EQ(run.out, c.out) << c.statement;
        EXPECT_EQ(run.err, "") << c.statement;
    }
}

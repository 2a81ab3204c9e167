// Directives in script files that run: included code runs in place, errors name the file they came from.
#include "interp_fixture.h"
#include "script_fixture.h"

namespace scripttest {
namespace {

class PreprocessedRuns : public ScriptTest {
protected:
    // The extension lets an include name a file without ".zs", and userPath points lookups at the
    // temporary folder.
    PreprocessedRuns() {
        zarn.ext = ".zs";
        zarn.userPath = DataVar(dir.path().c_str());
    }
};

TEST_F(PreprocessedRuns, RunsIncludedCodeWhereTheDirectiveStood) {
    script("inc.zs", "print(\"b\");\n");
    // "abc" shows that the included print ran between the two lines around the directive.
    EXPECT_EQ(runFile(script("main.zs", "print(\"a\");\n#include \"inc\"\nprint(\"c\");\n")), "abc");
    EXPECT_TRUE(filenums.empty());
    EXPECT_EQ(filenumber, -1);
}

TEST_F(PreprocessedRuns, NamesTheIncludedFileInReports) {
    script("runtime.zs", "var q = 1;\n\nprint(nosuch);\n");
    script("scan.zs", "print(1);\n@\n");
    // Taken before the three failing runs, so comparing afterwards shows that each failed include
    // closed its files.
    const int before = interptest::openDescriptors();
    EXPECT_EQ(runFile(script("a.zs", "#include \"runtime.zs\"\nprint(2);\n")),
              "\n *** Undeclared identifier nosuch in file runtime.zs, line 3 ***\n");
    EXPECT_EQ(runFile(script("b.zs", "\n#include \"scan.zs\"\n")),
              "\n *** Unrecognized '@' in file scan.zs, line 2 ***\n");
    EXPECT_EQ(runFile(script("c.zs", "#include \"none.zs\"\n")),
              "\n *** File not found none.zs in file " + dir.file("c.zs") + ", line 1 ***\n");
    EXPECT_TRUE(filenums.empty());  // the include stack is back at its depth
    EXPECT_EQ(interptest::openDescriptors(), before);
}

TEST_F(PreprocessedRuns, DefinesOfATopLevelScriptOutliveItsRun) {
    EXPECT_EQ(runFile(script("defs.zs", "#define GREETING \"hi\"\n")), "");
    // The second run prints the text defined by the first, so the define outlives the run that
    // made it.
    EXPECT_EQ(runFile(script("use.zs", "print(GREETING);\n")), "hi");
}

TEST_F(PreprocessedRuns, AnOpenBlockFailsOnlyItsOwnScript) {
    const std::string open = script("open.zs", "#ifdef print\nprint(1);\n");
    // The missing #endif is reported one line past the script's two lines.
    EXPECT_EQ(runFile(open), "\n *** Missing #endif in file " + open + ", line 3 ***\n");
    EXPECT_EQ(runFile(script("next.zs", "#if 1\nprint(2);\n#endif\n")), "2");
    // The failed script leaves no open block behind for the next one.
    EXPECT_EQ(zarn.ifDepth, 0);
}

}  // namespace
}  // namespace scripttest

// The console loop driven through a pipe: statements and their printed results, `_`, autoshow, script names
// with converted arguments, user commands, q, the exit code of a typed exit and the end of input.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/program.h"
#include "support/temp_dir.h"

namespace {

using testsupport::ProgramOptions;
using testsupport::ProgramRun;

// Runs the console loop without the banner on the typed lines, in dir, with ZPATH naming dir.
ProgramRun typeLines(const std::string& lines, const testsupport::TempDir& dir) {
    // The lines reach the program as its standard input, and the loop's output is compared as one
    // string, so prompts, echoes and values must match byte for byte.
    ProgramOptions options;
    options.input = lines;
    options.workDir = dir.path();
    // The working directory and ZPATH both name dir, so scripts the tests write there are found by
    // their bare names.
    options.env = {{"ZPATH", dir.path()}};
    return testsupport::runProgram({"-cq"}, options);
}

TEST(ConsoleLoop, PrintsResultsAndKeepsTheLastInUnderscore) {
    testsupport::TempDir dir;
    // The blank line changes nothing: x * 2 gives 10, and `_ + 1` then gives 11, so `_` still
    // holds the value from before the blank line.
    ProgramRun run =
        typeLines("var x = 5\nx * 2\n   \n_ + 1\n\"text\"\n1.5\nlist l = {1, 2, 3}\nl\n&x\nprintln(\"hi\")\n", dir);
    EXPECT_EQ(run.exitCode, 0);
    // A declaration prints 0, a float prints with six decimals, a list prints its items joined by
    // ", ", and an address prints as -> and the value it points to.
    EXPECT_EQ(run.out,
              " ? var x = 5\n0\n"
              " ? x * 2\n10\n"
              " ?    \n"           // a blank line gives a new prompt
              " ? _ + 1\n11\n"
              " ? \"text\"\ntext\n"
              " ? 1.5\n1.500000\n"
              " ? list l = {1, 2, 3}\n0\n"
              " ? l\n1, 2, 3\n"
              " ? &x\n->5\n"
              " ? println(\"hi\")\nhi\n\n"
              " ?  Quitting...\n");
}

TEST(ConsoleLoop, AutoshowZeroPrintsNothingAndErrorsLetTheLoopGoOn) {
    testsupport::TempDir dir;
    // With autoshow 0, `3` prints nothing. The undeclared call prints an error, yet the loop reads
    // on. `_` then shows 1, the value of the assignment autoshow = 1.
    ProgramRun run = typeLines("autoshow = 0\n3\nnosuch(1)\nautoshow = 1\n_\n", dir);
    EXPECT_EQ(run.out,
              " ? autoshow = 0\n"
              " ? 3\n"
              " ? nosuch(1)\n\nEval error: Undeclared identifier nosuch in input, line 1\n"
              " ? autoshow = 1\n1\n"
              " ? _\n1\n"
              " ?  Quitting...\n");
}

TEST(ConsoleLoop, ApplicationVariables) {
    testsupport::TempDir dir;
    ProgramRun run = typeLines("VERSION\nVERSION = 1\nAUTHOR\nAUTHOR = \"me\"\nAUTHOR\nlastcdb\n", dir);
    // VERSION refuses the assignment with a variable error and a 0, while AUTHOR takes the new
    // text and keeps it for the next line.
    EXPECT_EQ(run.out,
              " ? VERSION\n2.52\n"
              " ? VERSION = 1\n\nVariable error: Variable is Read Only\n0\n"
              " ? AUTHOR\nQuendel\n"
              " ? AUTHOR = \"me\"\nme\n"
              " ? AUTHOR\nme\n"
              " ? lastcdb\n18, 0, 0, 0, 255, 0\n"  // the bus scan's last INQUIRY
              " ?  Quitting...\n");
}

TEST(ConsoleLoop, ScriptNameRunsTheFileWithConvertedArgumentsAndPrintsNothing) {
    testsupport::TempDir dir;
    // FS makes print join ARGC and ARGV with "|". The script's return value of 99 is never
    // printed.
    dir.write("args.zs", "FS = \"|\";\nprint(ARGC, ARGV);\nreturn 99;\n");
    std::filesystem::create_directory(dir.file("sub"));
    // This script lies outside dir, so `other` is found only after setpath names the subdirectory.
    dir.write("sub/other.zs", "print(\"on the user path\");\n");
    ProgramRun run = typeLines(
        "args a 0x1F 017 09 0x1G 0xFFFFFFFF (b\n"
        "args.zs\n"
        "setpath(\"" + dir.file("sub") + "\")\n"
        "other\n",
        dir);
    // ARGC is 8 because it counts the script name. 0x1F becomes 31, 017 is read as octal 15, 09
    // gives 0, 0x1G gives 16, 0xFFFFFFFF gives -1 and "(b" loses its parenthesis. No line end
    // follows a script's output, so the next prompt comes right after it.
    EXPECT_EQ(run.out,
              " ? args a 0x1F 017 09 0x1G 0xFFFFFFFF (b\n8args|a|31|15|0|16|-1|b"
              " ? args.zs\n1args.zs"
              " ? setpath(\"" + dir.file("sub") + "\")\n0\n"
              " ? other\non the user path"
              " ?  Quitting...\n");
}

TEST(ConsoleLoop, UserCommandsRunWithTheirParametersAndShowAsAutoshowSays) {
    testsupport::TempDir dir;
    // Each entry has a name, six command bytes and a direction with a count, split by colons. In
    // rd the fifth byte `a` is filled from the typed parameter, so rd 0x10 asks for 16 bytes.
    dir.write("cmds",
              "tu : 0, 0, 0, 0, 0, 0 : n // test unit ready\n"
              "inq : 0x12, 0, 0, 0, 4, 0 : r 4\n"
              "rd : 0x12, 0, 0, 0, a, 0 : r 16\n");
    // At the default autoshow the returned data is dumped before the 0. After autoshow = 1 only
    // the 0 shows, and `_` holds that 0.
    ProgramRun run = typeLines("loadcmds(\"cmds\")\ntu\ninq\nrd 0x10\nrd\nautoshow = 1\ninq\n_\n", dir);
    EXPECT_EQ(run.out,
              " ? loadcmds(\"cmds\")\n0\n"
              " ? tu\n0\n"
              " ? inq\n00000000:  05 80 05 02                                     ....\r\n0\n"  // autoshow 2
              " ? rd 0x10\n"
              "00000000:  05 80 05 02 1f 00 00 00 54 4f 4c 56 4f 20 20 20 ........TOLVO   \r\n"  // allocation 16
              "                                                \r\n"
              "0\n"
              " ? rd\n Program Interface error - Parameter count mismatch\n"  // nothing printed or stored
              " ? autoshow = 1\n1\n"
              " ? inq\n0\n"
              " ? _\n0\n"
              " ?  Quitting...\n");
}

TEST(ConsoleLoop, HistoryBuiltInsTakeOneOrThreeArgumentsOrAskForTheName) {
    testsupport::TempDir dir;
    // Two arguments are refused with an error and a 0, three save the history, and none asks for
    // the file name, which the next typed line answers.
    ProgramRun run = typeLines(
        "1\nsavehistory(\"h1\", 1)\nsavehistory(\"h2\", 1, 2)\nsavehistory()\nasked\nloadhistory(\"none\")\n", dir);
    EXPECT_EQ(run.out,
              " ? 1\n1\n"
              " ? savehistory(\"h1\", 1)\n"
              "\nEval error: Too few parameters in function call  in call to save history in input, line 1\n0\n"
              " ? savehistory(\"h2\", 1, 2)\n1\n"
              " ? savehistory()\n asked\n1\n"
              " ? loadhistory(\"none\")\n\aCannot open none \n0\n"
              " ?  Quitting...\n");
    EXPECT_EQ(run.err, "Save history in file: ");
    EXPECT_EQ(dir.read("h1"), "");  // not written
    // A saved file holds each earlier line with a semicolon added. The refused call is included,
    // but the saving line itself is not.
    EXPECT_EQ(dir.read("h2"), "1;\nsavehistory(\"h1\", 1);\n");
    EXPECT_EQ(dir.read("asked"), "1;\nsavehistory(\"h1\", 1);\nsavehistory(\"h2\", 1, 2);\n");
}

TEST(ConsoleLoop, QAndTypedExitEndTheLoop) {
    testsupport::TempDir dir;
    struct Case {
        std::string lines;
        int code;
        std::string out;
    };
    // Each case gives the typed lines, the exit code and the whole output. The line after q or
    // exit never shows, and the numbers given to exit and die become the exit code.
    for (const Case& c : std::vector<Case>{
             {"q\n1\n", 0, " ? q\n Quitting...\n"},
             {"q right now\n1\n", 0, " ? q right now\n Quitting...\n"},
             {"exit(9)\n1\n", 9, " ? exit(9)\n Quitting...\n"},
             {"die(\"gone\", 2)\n", 2, " ? die(\"gone\", 2)\n Quitting...\n"},
             {"1\n", 0, " ? 1\n1\n ?  Quitting...\n"},  // the end of input quits
             {"2*3", 0, " ? 2*3\n6\n ?  Quitting...\n"},   // after a last line without its line end
             {"var quit = 1\n", 0, " ? var quit = 1\n0\n ?  Quitting...\n"},  // also with quit renamed
         }) {
        // Every case shares the same dir, which holds no q.zs, so q quits here.
        ProgramRun run = typeLines(c.lines, dir);
        EXPECT_EQ(run.exitCode, c.code) << c.lines;
        EXPECT_EQ(run.out, c.out) << c.lines;
    }
}

TEST(ConsoleLoop, AScriptNamedQRunsInsteadOfQuitting) {
    testsupport::TempDir dir;
    dir.write("q.zs", "print(\"script q\");\n");
    ProgramRun run = typeLines("q\nquit\n", dir);
    // A script named q takes the name, so only quit ends the loop.
    EXPECT_EQ(run.out, " ? q\nscript q ? quit\n Quitting...\n");
}

TEST(ConsoleLoop, DieInsideAScriptEndsOnlyTheScript) {
    testsupport::TempDir dir;
    // die prints a user break with its text and skips the rest of the script. The loop then goes
    // on and ends with 0.
    dir.write("stop.zs", "print(\"before\");\ndie(\"stopped\", 6);\nprint(\"after\");\n");
    ProgramRun run = typeLines("stop\n2\n", dir);
    EXPECT_EQ(run.exitCode, 0);  // the end of input quits with 0
    EXPECT_EQ(run.out, " ? stop\nbefore\n *** User Break: stopped\n ? 2\n2\n ?  Quitting...\n");
}

TEST(ConsoleLoop, ALineLongerThanTheEntryIsRefusedWhole) {
    testsupport::TempDir dir;
    // println("...") with a text that makes the line 1019 characters long, and one character more.
    const std::string fits = "println(\"" + std::string(1019 - 12, 'a') + "\");";
    // The 9 characters before the text and the 3 after it make 12, so fits is 1007 + 12 = 1019
    // characters long and longer is 1020.
    const std::string longer = "println(\"" + std::string(1019 - 11, 'b') + "\");";
    ASSERT_EQ(fits.size(), 1019u);
    ProgramRun run = typeLines(fits + "\n" + longer + "\n7\n", dir);
    EXPECT_NE(run.out.find(std::string(1019 - 12, 'a') + "\n"), std::string::npos) << "the line that fits runs";
    // The over-long line is refused with one message and no eval error, and the 7 typed after it
    // still runs.
    EXPECT_NE(run.out.find("\nLine too long: more than 1019 characters; nothing of it was run\n ? 7\n7\n"),
              std::string::npos)
        << run.out;
    EXPECT_EQ(run.out.find("Eval error"), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find(std::string(1019 - 11, 'b') + "\n"), std::string::npos) << "nothing of it ran";
}

TEST(ConsoleLoop, ExitInAScriptNamedInAnExpressionEndsOnlyThatScript) {
    testsupport::TempDir dir;
    // exit(4) inside a script called from an expression shows a user break of 4 and stops that
    // script before its println. The line's value is 0 and the loop goes on.
    dir.write("ex2.zs", "exit(4); println(\"after-exit\");\n");
    ProgramRun run = typeLines("ex2();\nvar r = 0;\nr = ex2();\n7\n", dir);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.out,
              " ? ex2();\n\n *** User Break: 4\n0\n"
              " ? var r = 0;\n0\n"
              " ? r = ex2();\n\n *** User Break: 4\n0\n"
              " ? 7\n7\n"
              " ?  Quitting...\n");
}

}  // namespace

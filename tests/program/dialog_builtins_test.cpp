// The dialog built-ins in -e and -f runs without a display: each answers at once, says so on standard error, and
// checks its arguments as it does with windows.
#include <gtest/gtest.h>

#include <string>

#include "support/program.h"
#include "support/temp_dir.h"

namespace {

using testsupport::runProgram;

// Each case runs as its own -e process with no window system; println prints the call's answer, so
// the output must be the answer plus a newline, and standard error must match the notice exactly.
TEST(DialogBuiltinsWithoutDisplay, AnswerAtOnceWithOneLineOnStandardError) {
    struct Case {
        const char* call;
        const char* answer;
        const char* notice;  // empty: nothing on standard error
    } cases[] = {
        {"inputnumber(\"n?\")", "0", "No window system: the number prompt answers 0\n"},
        {"getnumberdlg(\"n?\")", "0", "No window system: the number prompt answers 0\n"},
        {"okdlg(\"x\")", "1", "No window system: the message box answers 1\n"},
        {"yesnodlg(\"x\")", "0", "No window system: the message box answers 0\n"},
        {"okcnxdlg(\"x\")", "0", "No window system: the message box answers 0\n"},
        {"getbufcursor()", "0", ""},
    };
    for (const Case& c : cases) {
        auto run = runProgram({"-e", std::string("println(") + c.call + ");"});
        EXPECT_EQ(run.exitCode, 0) << c.call << run.err;
        EXPECT_EQ(run.out, std::string(c.answer) + "\n") << c.call;
        // An empty notice makes this check that standard error stays empty, as it does for
        // getbufcursor.
        EXPECT_EQ(run.err, c.notice) << c.call;
    }
}

// Every case must still exit with code 0, even when the statement stops on a variable error; such
// errors show on standard output after a newline, not on standard error.
TEST(DialogBuiltinsWithoutDisplay, ShowDialogEvaluatesItsExpressionsAndChecksItsArguments) {
    struct Case {
        const char* statement;
        const char* out;
    } cases[] = {
        // The expressions run (a failing one shows as 0) before the answer, also through a pointer to the list.
        {"var n = 0; list l = {\"a\", \"n = 5\", \"b\", \"1+\"}; println(showdialog(\"T\", l), n);",
         "\nEval error: Out of place ';' in input, line 1\n05\n"},
        {"list l = {\"a\", \"3\"}; println(showdialog(\"T\", &l));", "0\n"},
        {"list l = {\"only\"}; println(showdialog(\"T\", l));", "0\n"},
        {"var x = 5; showdialog(\"T\", &x);", "\nVariable error: Not a list variable\n"},
        {"list l = {\"a\", \"l\"}; showdialog(\"T\", l);", "\nVariable error: Not a data variable\n"},
        {"list l = {\"a\"}; showdialog(l, l);", "\nVariable error: Not a data variable\n"},
        {"list l = {1}; inputnumber(l);", "\nVariable error: Not a data variable\n"},
        {"var x = 1; okdlg(&x);", "\nVariable error: Not a data variable\n"},
    };
    // Each statement runs in a fresh process, so variables such as n and l never carry over from
    // one case to the next.
    for (const Case& c : cases) {
        auto run = runProgram({"-e", c.statement});
        EXPECT_EQ(run.exitCode, 0) << c.statement;
        EXPECT_EQ(run.out, c.out) << c.statement;
    }
}

// The same okdlg call is run in two modes: a -f script file, where the message box answers 1 so
// exit(1 + 4) gives exit code 5, and the console, where the name is not declared at all.
TEST(DialogBuiltinsWithoutDisplay, AScriptRunGetsThemAndTheConsoleModeDoesNot) {
    testsupport::TempDir dir;
    const std::string script = dir.write("ask.zs", "exit(okdlg(\"done\") + 4);\n");
    auto run = runProgram({"-f", script});
    EXPECT_EQ(run.exitCode, 5) << run.out << run.err;
    EXPECT_EQ(run.err, "No window system: the message box answers 1\n");

    testsupport::ProgramOptions console;
    // The input ends with quit so the console stops after the one typed line.
    console.input = "okdlg(\"x\")\nquit\n";
    auto typed = runProgram({"-cq"}, console);
    // Only the presence of the message is checked, not the rest of the console transcript.
    EXPECT_NE(typed.out.find("Undeclared identifier okdlg"), std::string::npos) << typed.out;
}

}  // namespace

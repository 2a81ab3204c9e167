// Interpreter control and shell commands run as scripts: die, exit and quit inside eval and call, the
// exit code, ERROR, calling scripts with arguments, the user path, and shell commands.
#include <gtest/gtest.h>

#include <string>
#include <unistd.h>

#include "builtins/builtins.h"
#include "builtins/system_builtins.h"
#include "gen/display.h"
#include "handler_call.h"
#include "state/shell_state.h"
#include "support/temp_dir.h"

using systest::call;
using systest::errorOf;
using systest::intOf;
using systest::textOf;

namespace {

// Display output from the scripts is gathered here; the length is passed, so NUL bytes are kept.
std::string captured;
void captureSink(const char* text, std::size_t length) { captured.append(text, length); }

// Interpreter shared with the other suites.
Zarn& interpreter() { return systest::sharedInterpreter(); }

// Runs script text as a -e statement runs, and returns what it printed.
class Scripts : public ::testing::Test {
protected:
    testsupport::TempDir dir;

    // Resets the global state scripts change: the display target, the scripting and done flags,
    // the exit code and both search paths.
    void SetUp() override {
        interpreter();
        captured.clear();
        setDisplaySink(captureSink);
        scripting = true;
        bDone = false;
        interpreter().exitCode = 0;
        interpreter().userPath = "";
        interpreter().searchPath = "";
    }
    // Sends display output back to its default target and leaves scripting off for the next suite.
    void TearDown() override {
        setDisplaySink(nullptr);
        scripting = false;
    }

    // Evaluates the text the way a -e statement is run and returns only what this run printed.
    std::string run(std::string const& text) {
        captured.clear();
        interpreter().evaluate(DataVar(text.c_str()), false);
        return captured;
    }
    // A script file in the temporary directory; its path.
    std::string script(std::string const& name, std::string const& text) { return dir.write(name, text); }
};

// Each case prints "\n *** User Break: " plus a message and never reaches the println after it.
// exitCode starts at 99 so a code of 0 must really be written. Examples: an integer alone is both
// message and code; a string alone is the message with code 0; 1.5 acts like no argument; "1, 2"
// gives 2 for both; "7, \"x\", 9" gives message x and code 7.
TEST_F(Scripts, DieMessagesAndCodes) {
    struct Case {
        const char* args;
        const char* message;
        int code;
    };
    const Case cases[] = {
        {"", "0", 0},           {"3", "3", 3},          {"\"bye\"", "bye", 0}, {"\"m\", 3", "m", 3},
        {"3, \"m\"", "m", 3},   {"5, \"\"", "5", 5},    {"1.5", "0", 0},       {"\"a\", \"b\"", "b", 0},
        {"1, 2", "2", 2},       {"-4", "-4", -4},       {"7, \"x\", 9", "x", 7},
    };
    for (Case const& c : cases) {
        interpreter().exitCode = 99;
        std::string out = run(std::string("die(") + c.args + "); println(\"after\");");
        EXPECT_EQ(out, std::string("\n *** User Break: ") + c.message + "\n") << c.args;
        EXPECT_EQ(interpreter().exitCode, c.code) << c.args;
    }
    // exit and quit stop the script the same way.
    EXPECT_EQ(run("exit(6);"), "\n *** User Break: 6\n");
    EXPECT_EQ(run("quit(\"q\", 8); println(1);"), "\n *** User Break: q\n");
    EXPECT_EQ(interpreter().exitCode, 8);
    // errcode reads back the exit code the last stop set.
    EXPECT_EQ(intOf(call(bi_errcode, {})), 8);
}

// When no script is running, die returns 0, sets bDone and the exit code, and prints nothing.
TEST_F(Scripts, DieOutsideAScriptEndsTheInteractiveRun) {
    scripting = false;
    Variant result = call(bi_die, {Variant(7)});
    EXPECT_EQ(intOf(result), 0);
    EXPECT_TRUE(bDone);
    EXPECT_EQ(interpreter().exitCode, 7);
    EXPECT_EQ(captured, "") << "the message is not shown";
}

// A stop or error inside eval ends only the evaluated text; the outer script goes on. eval returns
// the value of its last statement. Errors are printed with a prefix, and ERROR then reads 1 after
// the divide and 2 after the file index error. A nested exit ends only the innermost eval, so
// "inner" still prints.
TEST_F(Scripts, EvalNestsAndSetsErrorAndErrcode) {
    EXPECT_EQ(run("eval(\"die(2);\"); println(\"goes on\", errcode);"), "\n *** User Break: 2\ngoes on2\n");
    EXPECT_EQ(run("var x = eval(\"3 + 4;\"); println(x);"), "7\n");
    run("eval(\"1 / 0;\"); println(ERROR);");
    EXPECT_NE(captured.find("Eval error: Divide by zero"), std::string::npos) << captured;
    EXPECT_EQ(captured.substr(captured.size() - 2), "1\n");
    run("eval(\"fclose(-1);\"); println(ERROR);");
    EXPECT_NE(captured.find("\nVariable error: invalid file index.\n"), std::string::npos) << captured;
    EXPECT_EQ(captured.substr(captured.size() - 2), "2\n");
    EXPECT_EQ(run("eval(\"eval(\\\"exit(5);\\\"); println(\\\"inner\\\");\"); println(\"outer\", errcode);"),
              "\n *** User Break: 5\ninner\nouter5\n");
    EXPECT_EQ(errorOf([] { call(bi_eval, {Variant(ListVar())}); }), "Not a data variable");
}

// ARGC counts the arguments after the script name and ARGV holds them from index 0; call returns
// 0. A stop or error in the called script ends only that script, while a list argument is refused
// before it starts and a missing script stops the caller.
TEST_F(Scripts, CallRunsAScriptWithItsArguments) {
    script("args.zs", "println(ARGC); println(ARGV[0]); println(ARGV[1]);");
    interpreter().userPath = DataVar(dir.path().c_str());
    EXPECT_EQ(run("var r = call(\"args\", 1, \"two\"); println(\"r\", r);"), "2\n1\ntwo\nr0\n");
    EXPECT_TRUE(scripting) << "scripting is as call found it";

    script("ends.zs", "exit(4); println(\"not reached\");");
    EXPECT_EQ(run("call(\"ends\"); println(\"caller goes on\", errcode);"),
              "\n *** User Break: 4\ncaller goes on4\n");

    script("fails.zs", "fclose(-1); println(\"not reached\");");
    run("call(\"fails\"); println(\"after\");");
    EXPECT_NE(captured.find("invalid file index."), std::string::npos) << captured;
    EXPECT_EQ(captured.substr(captured.size() - 6), "after\n");

    script("never.zs", "println(\"ran\");");
    run("call(\"never\", mklist(1, 2)); println(\"not reached\");");
    EXPECT_NE(captured.find("Not a data variable"), std::string::npos) << captured;
    EXPECT_EQ(captured.find("ran"), std::string::npos);
    run("call(\"nowhere\"); println(\"not reached\");");
    EXPECT_NE(captured.find("script not found"), std::string::npos) << captured;
    EXPECT_EQ(captured.find("not reached"), std::string::npos);
}

// The user path is searched before the search path. setpath sets the user path and getpath reads
// it; with it empty the search path is used.
TEST_F(Scripts, CallSearchesTheUserPathFirst) {
    script("user/which.zs", "println(\"user\");");
    script("search/which.zs", "println(\"search\");");
    script("search/only.zs", "println(\"only\");");
    interpreter().searchPath = DataVar((dir.path() + "/search").c_str());
    EXPECT_EQ(run("setpath(\"" + dir.path() + "/user\"); call(\"which\"); call(\"only\"); println(getpath);"),
              "user\nonly\n" + dir.path() + "/user\n");
    EXPECT_EQ(run("setpath(\"\"); call(\"which\");"), "search\n");
}

// call restores the scripting flag it found, also when it throws.
TEST_F(Scripts, ScriptingIsRestoredWhenCallEnds) {
    script("s.zs", "println(1);");
    interpreter().userPath = DataVar(dir.path().c_str());
    scripting = false;
    call(bi_call, {Variant("s")});
    EXPECT_FALSE(scripting);
    EXPECT_EQ(errorOf([] { call(bi_call, {Variant("none")}); }), "script not found");
    EXPECT_FALSE(scripting);
}

// syscall returns the command's output with "\r\n" turned into "\n", and system returns the exit
// status. Back-tick text prints "hi\n", and println adds the second newline.
TEST_F(Scripts, ShellCommands) {
    EXPECT_EQ(textOf(call(bi_syscall, {Variant("printf 'a\\r\\nb\\n'")})), "a\nb\n");
    EXPECT_EQ(textOf(call(bi_syscall, {Variant("true")})), "") << "no output is the empty string";
    EXPECT_EQ(intOf(call(bi_system, {Variant("exit 3")})), 3);
    EXPECT_EQ(intOf(call(bi_system, {Variant("true"), Variant("ignored")})), 0);
    EXPECT_EQ(errorOf([] { call(bi_system, {Variant(ListVar())}); }), "Not a data variable");
    EXPECT_EQ(run("var x = `echo hi`; println(x);"), "hi\n\n") << "the back-tick text runs through syscall";
}

// The command's cd does not move this process, and listing the directory afterwards finds only the
// user file.
TEST_F(Scripts, SyscallLeavesTheCurrentDirectoryAndItsFilesAlone) {
    char* cwd = ::getcwd(nullptr, 0);
    std::string saved = cwd;
    std::free(cwd);
    ASSERT_EQ(::chdir(dir.path().c_str()), 0);
    dir.write("za-syscall", "user data");
    std::string out = textOf(call(bi_syscall, {Variant("cd / && pwd")}));
    char* after = ::getcwd(nullptr, 0);
    EXPECT_EQ(std::string(after), dir.path());
    std::free(after);
    EXPECT_EQ(out.substr(0, 2), "/\n");
    EXPECT_EQ(dir.read("za-syscall"), "user data");
    EXPECT_EQ(textOf(call(bi_syscall, {Variant("ls -A")})), "za-syscall\n") << "no capture file is left behind";
    (void)::chdir(saved.c_str());
}

// The script's open file must not be among the shell's descriptors, so grep counts 0.
TEST_F(Scripts, ShellCommandsDoNotInheritScriptFiles) {
    std::string path = dir.file("open-marker.txt");
    std::string out = run("var f = fopen(\"" + path + "\", \"w\"); "
                          "print(syscall(\"ls -l /proc/self/fd/ | grep -c open-marker\")); fclose(f);");
    EXPECT_EQ(out.substr(0, 2), "0\n") << out;
}

// A missing variable yields a text message, not an error, and setpath keeps its text as given.
TEST_F(Scripts, EnvironmentPathAndSelfCheck) {
    setenv("TOLVO_TEST_VALUE", "set here", 1);
    unsetenv("TOLVO_TEST_UNSET");
    EXPECT_EQ(textOf(call(bi_getenv, {Variant("TOLVO_TEST_VALUE")})), "set here");
    EXPECT_EQ(textOf(call(bi_getenv, {Variant("TOLVO_TEST_UNSET")})), "Environment variable not found");
    EXPECT_EQ(intOf(call(bi_setpath, {Variant("C:/a;C:/b")})), 0);
    EXPECT_EQ(textOf(call(bi_getpath, {})), "C:/a;C:/b");
    EXPECT_EQ(textOf(call(bi_TEST, {})), "55");
    EXPECT_EQ(textOf(call(bi_dump, {})), "");
}

}  // namespace

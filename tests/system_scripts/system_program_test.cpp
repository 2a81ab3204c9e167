// The system built-ins seen from outside the program: the process exit code after die, exit and quit in
// nested runs, handle numbers from the program's start, files closed at exit, standard input.
#include <gtest/gtest.h>

#include <string>
#include <sys/stat.h>

#include "support/program.h"
#include "support/temp_dir.h"

using testsupport::runProgram;

namespace {

TEST(SystemProgram, ExitCodeFollowsTheLastDieExitOrQuit) {
    testsupport::TempDir dir;
    dir.write("inner.zs", "quit(4); println(\"not reached\");");
    struct Case {
        std::string statement;
        int code;
        const char* printed;
    };
    const Case cases[] = {
        {"exit(5);", 5, "\n *** User Break: 5\n"},
        {"eval(\"exit(3);\"); println(errcode);", 3, "\n *** User Break: 3\n3\n"},
        {"eval(\"exit(3);\"); die(\"done\", 6);", 6, "\n *** User Break: 3\n\n *** User Break: done\n"},
        {"setpath(\"" + dir.path() + "\"); call(\"inner\"); println(\"back\");", 4, "\n *** User Break: 4\nback\n"},
        {"println(1);", 0, "1\n"},
    };
    for (Case const& c : cases) {
        testsupport::ProgramRun run = runProgram({"-e", c.statement});
        EXPECT_EQ(run.exitCode, c.code) << c.statement;
        EXPECT_EQ(run.out, c.printed) << c.statement;
    }
}

TEST(SystemProgram, DieAtThePromptEndsTheConsoleLoop) {
    testsupport::ProgramOptions options;
    options.input = "die(7);\nprintln(\"not reached\");\n";
    testsupport::ProgramRun run = runProgram({"-c", "-q"}, options);
    EXPECT_EQ(run.exitCode, 7);
    EXPECT_EQ(run.out.find("not reached"), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("User Break"), std::string::npos) << "the message is not shown at the prompt";
}

TEST(SystemProgram, HandlesStartAtZeroAndCloseAtExit) {
    testsupport::TempDir dir;
    dir.write("in", "x");
    std::string in = dir.file("in");
    testsupport::ProgramRun run = runProgram(
        {"-e", "var h; println(fopen(\"" + in + "\", \"r\")); println(fopen(\"" + dir.file("none") + "\", \"r\"));"
               "h = fopen(\"" + dir.file("out") + "\", \"wb\"); println(h); fwrite(h, \"kept\");"});
    EXPECT_EQ(run.out, "0\n-1\n1\n");
    EXPECT_EQ(dir.read("out"), "kept") << "a handle left open is closed, and its data written, at exit";
}

TEST(SystemProgram, ConsoleInputFromAPipe) {
    testsupport::ProgramOptions options;
    options.input = "AB";
    testsupport::ProgramRun run = runProgram({"-e", "println(getch); println(getch()); println(getch);"}, options);
    EXPECT_EQ(run.out, "65\n66\n-1\n");

    // A loop that reads standard input line by line until EOF ends at the end of the input; an empty line is "".
    options.input = "ab\n\nlast";
    run = runProgram({"-e",
                      "var s; var n = 0; while ((s = STDIN()) != EOF) { n = n + 1; print(length(s), \" \"); } "
                      "println(n, \" \", STDIN);"},
                     options);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.out, "2 0 4 3 -1\n");
}

TEST(SystemProgram, ShellCommandsKeepTheCurrentDirectory) {
    testsupport::TempDir dir;
    testsupport::ProgramOptions options;
    options.workDir = dir.path();
    testsupport::ProgramRun run = runProgram(
        {"-e", "var a = getcwd; var b = syscall(\"cd / && pwd\"); print(b); println(getcwd == a, system(\"exit 7\"));"},
        options);
    EXPECT_EQ(run.out, "/\n17\n");
    EXPECT_EQ(dir.read("za-syscall"), "") << "no capture file";

    // A user's file of the old capture file's name is neither overwritten nor deleted, and nothing is added. The
    // output is captured by a redirection at the end of the command line, so only the last command's output is
    // captured (the first one's goes to standard output), wherever the command moves to.
    dir.write("za-syscall", "mine");
    testsupport::TempDir tmp;
    const std::string odd = tmp.file("it's odd");
    ASSERT_EQ(::mkdir(odd.c_str(), 0700), 0);
    options.env = {{"TMPDIR", odd}};
    run = runProgram({"-e", "print(\"[\", syscall(\"echo out; echo more\"), \"]\", `cd / && echo tick`);"}, options);
    EXPECT_EQ(run.out, "out\n[more\n]tick\n");
    EXPECT_EQ(dir.read("za-syscall"), "mine");
    EXPECT_EQ(runProgram({"-e", "print(ls);"}, options).out, "za-syscall\n");
    EXPECT_EQ(runProgram({"-e", "print(syscall(\"ls -A \\\"$TMPDIR\\\" | wc -l\"));"}, options).out, "1\n")
        << "the capture file is gone after the command (only the listing's own is there)";
    options.env = {{"TMPDIR", "."}};
    run = runProgram({"-e", "print(syscall(\"echo relative\"), ls);"}, options);
    EXPECT_EQ(run.out, "relative\nza-syscall\n") << "a relative TMPDIR is not used";
}

TEST(SystemProgram, ShellCommandsDoNotInheritTheProgramsOwnFiles) {
    testsupport::TempDir dir;
    dir.write("fds.zs",
              "logfile(\"cmd.log\"); logging(1);\n"
              "println(syscall(\"ls -l /proc/self/fd/\"));\n"
              "system(\"ls -l /proc/self/fd/ > fds.txt\");\n"
              "logging(0);\n");
    dir.write("disc.iso", std::string(2048 * 4, 'x'));
    testsupport::ProgramOptions options;
    options.workDir = dir.path();
    options.env = {{"TOLVO_DEVICES", "virtual:cdrom:" + dir.file("disc.iso")}};
    testsupport::ProgramRun run = runProgram({"-f", dir.file("fds.zs")}, options);
    const std::string listed = run.out + dir.read("fds.txt");
    ASSERT_NE(listed.find("/proc/"), std::string::npos) << "both listings ran: " << listed;
    EXPECT_EQ(listed.find("cmd.log"), std::string::npos) << listed;  // the command log
    EXPECT_EQ(listed.find("fds.zs"), std::string::npos) << listed;   // the running script
    EXPECT_EQ(listed.find("disc.iso"), std::string::npos) << listed; // the virtual drive's image
}

}  // namespace

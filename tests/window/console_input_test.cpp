// The console window as a script's keyboard and screen: getch takes keys from the command entry while the window
// goes on, ESC breaks the wait, the program's own messages reach the log, a write to a FIFO whose reader went fails
// without ending the program, and no line typed while a device built-in runs is run before the built-in returns.
#include <string>

#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "console_fixture.h"

namespace {

using windowtest::ConsoleWindow;

TEST_F(ConsoleWindow, GetchTakesKeysFromTheEntryAndEscBreaksItsWait) {
    open();
    program->waitForLog(" Device set to 0, 0, 0\n");

    // The echo reaches the log before getch waits. The key typed is the script's: the entry keeps its text, so
    // the next line typed runs as typed.
    program->enter("var c = getch(); println(\"got \", c)");
    program->waitForLog(" > var c = getch(); println(\"got \", c)\n");
    program->type("x");
    std::string log = program->waitForLog("got 120\n");
    EXPECT_NE(log.find(" > var c = getch(); println(\"got \", c)\ngot 120\n"), std::string::npos) << log;

    // Enter gives 13 and runs no line; the window's own keys (the log's copy of waitForLog) go on meanwhile.
    program->enter("var d = getch(); d");
    program->waitForLog(" > var d = getch(); d\n");
    program->keys("Return");
    log = program->waitForLog(" > var d = getch(); d\n13\n");
    EXPECT_NE(log.find(" > var d = getch(); d\n13\n"), std::string::npos) << log;

    // ESC breaks a waiting getch; the statement after it does not run, and the next line runs as usual.
    program->enter("getch(); println(\"past getch\")");
    program->waitForLog(" > getch(); println(\"past getch\")\n");
    program->keys("Escape");
    log = program->waitForLog("User Break: line 1\n");
    EXPECT_NE(log.find(" > getch(); println(\"past getch\")\nUser Break: line 1\n"), std::string::npos) << log;
    program->enter("c + d");
    log = program->waitForLog(" > c + d\n133\n");
    EXPECT_NE(log.find(" > c + d\n133\n"), std::string::npos) << log;
    EXPECT_EQ(log.find("\npast getch"), std::string::npos) << log;

    program->enter("q");
    EXPECT_EQ(program->waitForExit(), 0) << program->err();
    expectNoAssertion();
}

TEST_F(ConsoleWindow, InterfaceErrorsAndCauseLinesShowInTheLog) {
    dir.write("cmds", "short : 0x28, 0, 0, 0, 0, 0x10, 0, 0, 2, 0 : r 2048\n");
    open("virtual:cdrom");
    program->waitForLog(" Device set to 0, 0, 0\n");

    // A user command's parameter-count error, then a request that fails before a status, with its cause line.
    program->enter("rd1 1 2");
    std::string log = program->waitForLog(" Program Interface error - Parameter count mismatch\n");
    EXPECT_NE(log.find(" > rd1 1 2\n Program Interface error - Parameter count mismatch\n"), std::string::npos)
        << log;
    program->enter("loadcmds(\"cmds\")");
    program->enter("short");
    log = program->waitForLog("Device command 28h: ");
    EXPECT_NE(log.find("Device command 28h: the host adapter failed the request before a status (the data phase "
                       "did not match)\n"),
              std::string::npos)
        << log;

    program->enter("q");
    EXPECT_EQ(program->waitForExit(), 0) << program->err();
    EXPECT_EQ(program->out().find("Program Interface error"), std::string::npos) << program->out();
    EXPECT_EQ(program->err().find("Device command"), std::string::npos) << program->err();
    expectNoAssertion();
}

// A script's write to a FIFO whose reader has gone fails as a write, with its report in the log; the windows stay.
TEST_F(ConsoleWindow, AWriteToAFifoWhoseReaderWentFailsAndTheWindowsStay) {
    ASSERT_EQ(::mkfifo(dir.file("fifo").c_str(), 0600), 0);
    // More than the pipe holds, to a reader that reads nothing and goes: the write cannot but find it gone.
    const pid_t reader = ::fork();
    if (reader == 0) {
        const int fd = ::open(dir.file("fifo").c_str(), O_RDONLY);
        ::_exit(fd >= 0 && ::close(fd) == 0 ? 0 : 1);
    }
    open();
    program->waitForLog(" Device set to 0, 0, 0\n");
    program->enter("var s = \"0123456789abcdef\"; while (length(s) < 100000) s = s + s; length(s)");
    program->waitForLog("\n131072\n");
    program->enter("var h = fopen(\"fifo\", \"wb\"); fwrite(h, s)");
    std::string log = program->waitForLog("fwrite: could not write fifo: Broken pipe\n");
    ::kill(reader, SIGKILL);
    ::waitpid(reader, nullptr, 0);
    EXPECT_NE(log.find("fwrite: could not write fifo: Broken pipe\n"), std::string::npos) << log;
    program->enter("fclose(h); println(\"still here\")");
    log = program->waitForLog("still here\n");
    EXPECT_NE(log.find("still here\n"), std::string::npos) << log;

    program->enter("q");
    EXPECT_EQ(program->waitForExit(), 0) << program->err();
    expectNoAssertion();
}

TEST_F(ConsoleWindow, NoLineTypedWhileADeviceBuiltInRunsRunsBeforeItReturns) {
    open();
    program->waitForLog(" Device set to 0, 0, 0\n");
    program->enter("pktsize = 1; reads(0, 4000); println(\"series done\")");
    program->enter("println(\"second line\")");
    std::string log = program->waitForLog("series done\n", 120);
    const std::size_t done = log.find("\nseries done\n");
    ASSERT_NE(done, std::string::npos) << log;
    // The second line either was refused while the series ran, or ran after it.
    program->enter("println(\"third line\")");
    log = program->waitForLog("\nthird line\n");
    const std::size_t second = log.find("\nsecond line\n");
    EXPECT_TRUE(second == std::string::npos || second > done) << log;

    program->enter("q");
    EXPECT_EQ(program->waitForExit(), 0) << program->err();
    expectNoAssertion();
}

}  // namespace

// An open that waits for a FIFO's other end keeps the console window live and stops at ESC.
#include <sys/stat.h>

#include <string>

#include "console_fixture.h"

namespace {

using windowtest::ConsoleWindow;

TEST_F(ConsoleWindow, EscEndsASaveThatWaitsForAFifosReader) {
    ASSERT_EQ(::mkfifo(dir.file("fifo").c_str(), 0600), 0);
    open();
    program->waitForLog(" Device set to 0, 0, 0\n");
    program->enter("println(\"waiting\"); saverd(\"fifo\", 16); println(\"not reached\")");
    program->waitForLog("\nwaiting\n");
    program->keys("Escape");
    std::string log = program->waitForLog("User Break: line 1\n");
    EXPECT_NE(log.find("\nwaiting\nUser Break: line 1\n"), std::string::npos) << log;
    program->enter("6 * 7");
    log = program->waitForLog(" > 6 * 7\n42\n");
    EXPECT_NE(log.find(" > 6 * 7\n42\n"), std::string::npos) << log;
    EXPECT_EQ(log.find("\nnot reached"), std::string::npos) << log;
    program->enter("   q");
    EXPECT_EQ(program->waitForExit(), 0) << program->err();
}

}  // namespace

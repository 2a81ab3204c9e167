// The window started from a terminal leaves it alone: a script's getch waits on the command entry, and keys typed
// into the terminal meanwhile stay there for the shell.
#include <cerrno>
#include <string>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <unistd.h>

#include "console_fixture.h"

namespace {

using windowtest::ConsoleWindow;

// A pseudo-terminal as a shell's terminal: line-edited, echoing. The test keeps both sides.
struct Terminal {
    int master = -1, slave = -1;
    Terminal() {
        if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) return;
        // Neither side leaks into the program past the standard input it is given.
        fcntl(master, F_SETFD, FD_CLOEXEC);
        fcntl(slave, F_SETFD, FD_CLOEXEC);
    }
    ~Terminal() {
        if (slave >= 0) close(slave);
        if (master >= 0) close(master);
    }
    Terminal(const Terminal&) = delete;
    Terminal& operator=(const Terminal&) = delete;

    void type(const std::string& keys) const {
        for (std::size_t done = 0; done < keys.size();) {
            const ssize_t n = write(master, keys.data() + done, keys.size() - done);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return;
            done += static_cast<std::size_t>(n);
        }
    }
    // The bytes typed and not read by anyone yet.
    std::string readPending() const {
        std::string got;
        char chunk[256];
        pollfd ready{slave, POLLIN, 0};
        while (poll(&ready, 1, 0) == 1 && (ready.revents & POLLIN)) {
            const ssize_t n = read(slave, chunk, sizeof chunk);
            if (n <= 0) break;
            got.append(chunk, static_cast<std::size_t>(n));
        }
        return got;
    }
};

TEST_F(ConsoleWindow, StartedFromATerminalItReadsNothingThereAndGetchTakesTheEntrysKey) {
    const Terminal terminal;
    ASSERT_GE(terminal.slave, 0) << "no pseudo-terminal";
    open("virtual", terminal.slave);
    program->waitForLog(" Device set to 0, 0, 0\n");

    // A line waiting in the terminal is not standard input: STDIN finds the input at its end at once.
    terminal.type("zq\n");
    program->enter("STDIN == EOF");
    std::string log = program->waitForLog(" > STDIN == EOF\n1\n");
    EXPECT_NE(log.find(" > STDIN == EOF\n1\n"), std::string::npos) << log;

    // A line typed into the terminal while getch waits is not the script's key; the one typed into the entry is.
    program->enter("var c = getch(); c");
    program->waitForLog(" > var c = getch(); c\n");
    terminal.type("w\n");
    program->type("x");
    log = program->waitForLog(" > var c = getch(); c\n120\n");
    EXPECT_NE(log.find(" > var c = getch(); c\n120\n"), std::string::npos) << log;

    program->enter("q");
    EXPECT_EQ(program->waitForExit(), 0) << program->err();
    // Every byte typed into the terminal is still there for the shell.
    EXPECT_EQ(terminal.readPending(), "zq\nw\n");
}

}  // namespace

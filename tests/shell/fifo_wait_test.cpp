// Built-ins that open a FIFO with no process at its other end: they wait for one, take it when it comes, and stop
// at ESC as a user break, with nothing written.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "pty_session.h"
#include "support/program.h"
#include "support/temp_dir.h"

namespace {

using shelltest::PtySession;
using Clock = std::chrono::steady_clock;

// The built-ins' opens of the FIFO "fifo" that have no process at its other end.
const std::vector<std::string> kWaitingOpens = {
    "fopen(\"fifo\", \"r\")",        "fopen(\"fifo\", \"w\")",     "fopen(\"fifo\", \"ab\")",
    "saverd(\"fifo\", 16)",          "savewt(\"fifo\", 16, 0, 1)", "hexsaverd(\"fifo\", 16)",
    "hexsavewt(\"fifo\", 16)",       "putfile(\"fifo\", \"x\")",   "savecmds(\"fifo\")",
    "saveerrors(\"fifo\")",          "savehistory(\"fifo\")",      "fileread(\"fifo\", 0, 2048)",
    "logfile(\"fifo\"); logging(1)",
};

// The bytes a reader that opens the FIFO after the delay gets until its writer closes; it gives up after 30 s.
std::string readFifoAfter(const std::string& fifo, std::chrono::milliseconds delay) {
    std::this_thread::sleep_for(delay);
    const int fd = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    std::string got;
    const auto end = Clock::now() + std::chrono::seconds(30);
    while (fd >= 0 && Clock::now() < end) {
        pollfd entry{fd, POLLIN, 0};
        if (::poll(&entry, 1, 100) <= 0) continue;
        char block[4096];
        const ssize_t n = ::read(fd, block, sizeof block);
        if (n > 0) got.append(block, static_cast<std::size_t>(n));
        // A hang-up comes only once a writer has been and gone.
        if (n == 0 && (entry.revents & POLLHUP) != 0) break;
    }
    if (fd >= 0) ::close(fd);
    return got;
}

// A writer that comes after the delay, sends the bytes and goes; false when no reader came within 30 s.
bool writeFifoAfter(const std::string& fifo, std::chrono::milliseconds delay, const std::string& bytes) {
    std::this_thread::sleep_for(delay);
    const auto end = Clock::now() + std::chrono::seconds(30);
    int fd = -1;
    while ((fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK)) < 0 && errno == ENXIO && Clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    if (fd < 0) return false;
    const bool sent = ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    ::close(fd);
    return sent;
}

}  // namespace

// ESC at the terminal ends each waiting open as a user break; the next line runs as usual.
TEST(FifoWait, EscEndsEveryOpenThatWaitsForAPeer) {
    testsupport::TempDir dir;
    const std::string fifo = dir.file("fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    PtySession session({"-cq"}, dir.path());
    ASSERT_TRUE(session.waitFor(" ? ")) << session.screen();
    for (const std::string& open : kWaitingOpens) {
        session.send("println(\"waiting\"); " + open + "; println(\"not reached\")\r");
        ASSERT_TRUE(session.waitFor("waiting\n")) << open << session.screen();
        // Time to reach the open; an ESC typed before it would end the line all the same.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        session.send("\x1b");
        ASSERT_TRUE(session.waitFor("User Break: line 1\n")) << open << session.screen();
        ASSERT_TRUE(session.waitFor("\n ? ")) << open << session.screen();
    }
    session.send("println(6 * 7)\r");
    EXPECT_TRUE(session.waitFor("\n42\n")) << session.screen();
    EXPECT_EQ(session.screen().find("\nnot reached"), std::string::npos) << session.screen();
    struct stat info {};
    ASSERT_EQ(::lstat(fifo.c_str(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode));
    session.send("quit\r");
    EXPECT_EQ(session.exitCode(), 0);
}

namespace {

// Runs the statement with -e in dir while the peer runs beside it; what the program printed.
std::string runBeside(const testsupport::TempDir& dir, const std::string& statement,
                      const std::function<void()>& peer) {
    std::thread beside(peer);
    testsupport::ProgramOptions options;
    options.workDir = dir.path();
    options.timeoutSeconds = 30;
    const auto run = testsupport::runProgram({"-e", statement + "; println(\"done\");"}, options);
    beside.join();
    return run.out + run.err;
}

}  // namespace

// A reader or writer that comes while the built-in waits is taken, and the bytes go through.
TEST(FifoWait, APeerThatComesDuringTheWaitIsTaken) {
    testsupport::TempDir dir;
    const std::string fifo = dir.file("fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const auto delay = std::chrono::milliseconds(300);
    struct Row {
        std::string statement;
        std::string bytes;  // what the reader that comes later gets first
        std::size_t size;   // and how many bytes in all
    };
    const std::vector<Row> rows = {
        {"var h = fopen(\"fifo\", \"w\"); fwrite(h, \"through\"); fclose(h)", "through", 7},
        {"putfile(\"fifo\", \"put\")", "put", 3},
        {"putrd(0, \"ABCD\"); saverd(\"fifo\", 4)", "ABCD", 4},
        {"putwt(0, \"AB\"); hexsavewt(\"fifo\", 2)", "41 42 ", 6},
        {"fileread(\"fifo\", 0, 4096)", "", 4096},
        // The log opens at logfile; logging(1) marks it and logging(0) ends it.
        {"logfile(\"fifo\"); logging(1); logging(0)", " *** Start Log *** \n-- Log Marker --\n", 55},
    };
    for (const Row& row : rows) {
        std::string got;
        const std::string out = runBeside(dir, row.statement, [&] { got = readFifoAfter(fifo, delay); });
        EXPECT_EQ(out, "done\n") << row.statement;
        EXPECT_EQ(got.substr(0, row.bytes.size()), row.bytes) << row.statement;
        EXPECT_EQ(got.size(), row.size) << row.statement;
    }
    // A writer that comes after fopen began to wait for one.
    bool sent = false;
    const std::string out = runBeside(dir, "var h = fopen(\"fifo\", \"r\"); print(getline(h)); fclose(h)",
                                      [&] { sent = writeFifoAfter(fifo, delay, "line one\n"); });
    EXPECT_TRUE(sent);
    EXPECT_EQ(out, "line one\ndone\n");
}

// Tests of the console keys: escape-sequence decoding, piped input, and a terminal (a pseudo-terminal).
#include "platform/platform.h"

#include "platform/platform_internal.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

namespace {

struct DecodeCase {
    std::string bytes;
    bool complete;
    std::vector<int> codes;
    std::size_t consumed;
};

std::string describe(const std::string& bytes) {
    std::string text;
    for (unsigned char c : bytes) {
        char hex[5];
        std::snprintf(hex, sizeof hex, "%02X ", c);
        text += hex;
    }
    return text;
}

TEST(KeyDecoder, DecodesTerminalKeysToPcCodes) {
    const DecodeCase cases[] = {
        {"a", false, {'a'}, 1},
        {"ab", false, {'a'}, 1},
        {"\x7f", false, {8}, 1},              // DEL is Backspace
        {"\r", false, {13}, 1},
        {"\x03", false, {3}, 1},
        {"\xe0\x48", false, {0xE0}, 1},       // PC codes given as bytes pass through
        {"\x1b", true, {27}, 1},              // a lone Esc
        {"\x1bx", false, {27}, 1},            // Esc, then x on its own
        {"\x1b\x1b[A", false, {27}, 1},
        {"\x1b[A", false, {0xE0, 0x48}, 3},   // up
        {"\x1b[B", false, {0xE0, 0x50}, 3},   // down
        {"\x1b[C", false, {0xE0, 0x4D}, 3},   // right
        {"\x1b[D", false, {0xE0, 0x4B}, 3},   // left
        {"\x1bOA", false, {0xE0, 0x48}, 3},   // up, application mode
        {"\x1b[H", false, {0xE0, 0x47}, 3},   // home
        {"\x1b[F", false, {0xE0, 0x4F}, 3},   // end
        {"\x1bOH", false, {0xE0, 0x47}, 3},
        {"\x1b[1~", false, {0xE0, 0x47}, 4},
        {"\x1b[4~", false, {0xE0, 0x4F}, 4},
        {"\x1b[2~", false, {0xE0, 0x52}, 4},  // insert
        {"\x1b[3~", false, {0xE0, 0x53}, 4},  // delete
        {"\x1b[3;5~", false, {0xE0, 0x53}, 6},
        {"\x1b[5~", false, {0xE0, 0x49}, 4},  // page up
        {"\x1b[6~", false, {0xE0, 0x51}, 4},  // page down
        {"\x1b[1;5D", false, {0xE0, 0x73}, 6},  // ctrl-left
        {"\x1b[1;5C", false, {0xE0, 0x74}, 6},  // ctrl-right
        {"\x1bOd", false, {0xE0, 0x73}, 3},
        {"\x1b[1;2A", false, {0xE0, 0x48}, 6},  // shift-up is up
        {"\x1bOP", false, {0, 0x3B}, 3},      // F1
        {"\x1bOQ", false, {0, 0x3C}, 3},      // F2
        {"\x1bOR", false, {0, 0x3D}, 3},      // F3
        {"\x1bOS", false, {0, 0x3E}, 3},      // F4
        {"\x1b[[C", false, {0, 0x3D}, 4},     // F3 on the Linux console
        {"\x1b[11~", false, {0, 0x3B}, 5},
        {"\x1b[15~", false, {0, 0x3F}, 5},    // F5
        {"\x1b[21~", false, {0, 0x44}, 5},    // F10
        {"\x1b[23~", false, {0xE0, 0x85}, 5}, // F11
        {"\x1b[24~x", false, {0xE0, 0x86}, 5},// F12, then x
        {"\x1b[99~", false, {}, 5},           // means nothing here: dropped whole
        {"\x1b[200~", false, {}, 6},          // bracketed paste start
        {"\x1b[9999999999~", false, {}, 13},  // a number no key has never wraps into one
        {"\x1b[1000000003~", false, {}, 13},
        {"\x1b[1;99999999999D", false, {}, 16},
        {"\x1b[Z", false, {}, 3},             // back-tab
        {"\x1b[1\x03", false, {}, 3},         // broken off by a control key
        {"\x1b[", true, {27}, 1},             // cut off: Esc, the rest typed
        {"\x1b[1;5", true, {27}, 1},
    };
    for (const DecodeCase& c : cases) {
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(c.bytes.data());
        const platform::internal::DecodedKey key = platform::internal::decodeKeyBytes(bytes, c.bytes.size(), c.complete);
        EXPECT_FALSE(key.needMore) << describe(c.bytes);
        EXPECT_EQ(key.consumed, c.consumed) << describe(c.bytes);
        EXPECT_EQ(std::vector<int>(key.codes, key.codes + key.count), c.codes) << describe(c.bytes);
    }
}

TEST(KeyDecoder, WaitsForTheRestOfASequence) {
    for (const std::string bytes : {"\x1b", "\x1b[", "\x1bO", "\x1b[1", "\x1b[1;", "\x1b[1;5", "\x1b[[", "\x1b[24"}) {
        const auto key = platform::internal::decodeKeyBytes(reinterpret_cast<const std::uint8_t*>(bytes.data()),
                                                            bytes.size(), false);
        EXPECT_TRUE(key.needMore) << describe(bytes);
    }
    const std::string endless = "\x1b[" + std::string(40, '1');  // no final byte ever: dropped, not kept
    const auto key = platform::internal::decodeKeyBytes(reinterpret_cast<const std::uint8_t*>(endless.data()),
                                                        endless.size(), false);
    EXPECT_FALSE(key.needMore);
    EXPECT_EQ(key.count, 0);
    EXPECT_EQ(key.consumed, endless.size());
}

// Standard input replaced for one test, put back afterwards.
class StdinTest : public ::testing::Test {
protected:
    void SetUp() override {
        saved = dup(STDIN_FILENO);
        ASSERT_GE(saved, 0);
    }
    void TearDown() override {
        dup2(saved, STDIN_FILENO);
        close(saved);
        std::clearerr(stdin);
    }
    void useAsStdin(int fd) {
        ASSERT_EQ(dup2(fd, STDIN_FILENO), STDIN_FILENO);
        close(fd);
        std::clearerr(stdin);
    }
    // A pipe that holds the bytes and then ends, as standard input.
    void pipeIn(const std::string& bytes) {
        int ends[2];
        ASSERT_EQ(pipe(ends), 0);
        ASSERT_EQ(write(ends[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
        close(ends[1]);
        useAsStdin(ends[0]);
    }
    int saved = -1;
};

// Piped keys already read into the C library's buffer are at hand, so the line editor need not write out its
// echo before each one; at the buffer's end a key may have to be waited for.
TEST_F(StdinTest, PipedKeysAreAtHandOnceBuffered) {
    pipeIn("ab");
    EXPECT_EQ(platform::getKey(), 'a');
    EXPECT_TRUE(platform::keyPending());
    EXPECT_EQ(platform::getKey(), 'b');
    EXPECT_FALSE(platform::keyPending());
    EXPECT_EQ(platform::getKey(), -1);
    EXPECT_FALSE(platform::keyPending());
}

TEST_F(StdinTest, APollNeverTakesPipedInput) {
    pipeIn("print(1);\n\x1b[A\x7fz\x1bx\x1b");
    EXPECT_FALSE(platform::stdinIsTerminal());
    for (int i = 0; i < 1000; ++i) ASSERT_FALSE(platform::keyHit());
    platform::enterRawMode();  // nothing to do off a terminal
    std::vector<int> keys;
    for (int key = platform::getKey(); key != -1; key = platform::getKey()) keys.push_back(key);
    const std::vector<int> expected{'p', 'r', 'i', 'n', 't', '(', '1', ')', ';', '\n', 0xE0, 0x48, 8, 'z', 27, 'x', 27};
    EXPECT_EQ(keys, expected);
    EXPECT_EQ(platform::getKey(), -1);  // the end stays the end
    platform::leaveRawMode();
}

TEST_F(StdinTest, PipedInputReachesOtherReadersWhole) {
    pipeIn("first line\nsecond\n");
    for (int i = 0; i < 100; ++i) ASSERT_FALSE(platform::keyHit());
    char line[64];
    ASSERT_NE(std::fgets(line, sizeof line, stdin), nullptr);
    EXPECT_STREQ(line, "first line\n");
    ASSERT_NE(std::fgets(line, sizeof line, stdin), nullptr);
    EXPECT_STREQ(line, "second\n");
    EXPECT_EQ(std::fgets(line, sizeof line, stdin), nullptr);
}

// A pseudo-terminal as standard input: the master side types.
class TerminalTest : public StdinTest {
protected:
    void SetUp() override {
        StdinTest::SetUp();
        master = posix_openpt(O_RDWR | O_NOCTTY);
        ASSERT_GE(master, 0);
        ASSERT_EQ(grantpt(master), 0);
        ASSERT_EQ(unlockpt(master), 0);
        slaveName = ptsname(master);
        const int slave = open(slaveName.c_str(), O_RDWR | O_NOCTTY);
        ASSERT_GE(slave, 0);
        useAsStdin(slave);
    }
    void TearDown() override {
        platform::leaveRawMode();
        close(master);
        StdinTest::TearDown();
    }
    void type(const std::string& bytes) {
        ASSERT_EQ(write(master, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }
    static termios mode() {
        termios t{};
        tcgetattr(STDIN_FILENO, &t);
        return t;
    }
    int master = -1;
    std::string slaveName;
};

TEST_F(TerminalTest, RawModeIsEnteredAndLeft) {
    ASSERT_TRUE(platform::stdinIsTerminal());
    const termios before = mode();
    ASSERT_TRUE(before.c_lflag & ICANON);
    platform::enterRawMode();
    const termios raw = mode();
    EXPECT_FALSE(raw.c_lflag & (ICANON | ECHO | ISIG));
    EXPECT_FALSE(raw.c_iflag & ICRNL);
    platform::leaveRawMode();
    const termios after = mode();
    EXPECT_EQ(after.c_lflag, before.c_lflag);
    EXPECT_EQ(after.c_iflag, before.c_iflag);
}

TEST_F(TerminalTest, ReadsKeysAndALoneEscape) {
    platform::enterRawMode();
    type("\x1b[Dx\x1b[3~");
    EXPECT_EQ(platform::getKey(), 0xE0);
    EXPECT_EQ(platform::getKey(), 0x4B);
    EXPECT_EQ(platform::getKey(), 'x');
    EXPECT_EQ(platform::getKey(), 0xE0);
    EXPECT_EQ(platform::getKey(), 0x53);
    type("\x1b");
    EXPECT_EQ(platform::getKey(), 27);  // after the wait for more
    type("\x03");
    EXPECT_EQ(platform::getKey(), 3);   // Ctrl-C is a key, not a signal
}

TEST_F(TerminalTest, PollSeesEscapeOutsideRawMode) {
    type("\x1b");  // no newline: a line-buffered terminal would hold it back
    usleep(20'000);
    EXPECT_TRUE(platform::keyHit());
    EXPECT_TRUE(mode().c_lflag & ICANON);  // the terminal's mode is left as it was
    EXPECT_EQ(platform::getKey(), 27);
    usleep(20'000);
    EXPECT_FALSE(platform::keyHit());
}

TEST_F(TerminalTest, ASignalThatEndsTheProgramRestoresTheTerminal) {
    for (const bool raw : {true, false}) {
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            if (raw) platform::enterRawMode();
            platform::getKey();  // waits, outside raw mode with the terminal changed too
            _exit(4);
        }
        for (int i = 0; i < 500 && (mode().c_lflag & ECHO); ++i) usleep(10'000);
        EXPECT_FALSE(mode().c_lflag & ECHO) << raw;  // the child has the terminal changed
        usleep(20'000);                               // and waits in its read
        kill(child, SIGTERM);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status)) << "exit " << WEXITSTATUS(status);
        EXPECT_EQ(WTERMSIG(status), SIGTERM);
        EXPECT_TRUE(mode().c_lflag & ICANON) << raw;
        EXPECT_TRUE(mode().c_lflag & ECHO) << raw;
    }
}

// A background job may not touch its controlling terminal: the system would
// stop it. Here the terminal is the controlling one of a new session, and the
// poll runs in a process group that is not in the foreground.
TEST_F(TerminalTest, ABackgroundJobNeitherPollsNorChangesTheTerminal) {
    const pid_t leader = fork();
    ASSERT_GE(leader, 0);
    if (leader == 0) {
        setsid();
        const int terminal = open(slaveName.c_str(), O_RDWR);  // becomes the controlling terminal
        if (terminal < 0 || tcgetpgrp(terminal) != getpgrp()) _exit(10);
        const pid_t job = fork();
        if (job == 0) {
            setpgid(0, 0);
            dup2(terminal, STDIN_FILENO);
            usleep(20'000);
            const bool hit = platform::keyHit();
            platform::enterRawMode();
            _exit(hit ? 11 : 0);
        }
        int status = 0;
        waitpid(job, &status, WUNTRACED);
        if (WIFSTOPPED(status)) {
            kill(job, SIGKILL);
            _exit(12);
        }
        _exit(WIFEXITED(status) ? WEXITSTATUS(status) : 13);
    }
    type("x");
    int status = 0;
    ASSERT_EQ(waitpid(leader, &status, 0), leader);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "10: no controlling terminal, 11: polled, 12: stopped by the system";
    EXPECT_TRUE(mode().c_lflag & ICANON);
}

}  // namespace

// The console loop at a terminal: the line editor's keys, the history and its files, ESC stopping a script, and
// the keys that end the loop.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "pty_session.h"
#include "support/temp_dir.h"

namespace {

using shelltest::PtySession;

// Terminal key sequences.
const std::string kUp = "\x1b[A", kDown = "\x1b[B", kRight = "\x1b[C", kLeft = "\x1b[D";
const std::string kHome = "\x1b[H", kEnd = "\x1b[F", kInsert = "\x1b[2~", kDelete = "\x1b[3~";
const std::string kF11 = "\x1b[23~", kBackspace = "\x7f", kEnter = "\r";
const std::string kCtrlD = "\x04", kCtrlW = "\x17", kCtrlX = "\x18", kCtrlC = "\x03";

class Terminal : public testing::Test {
protected:
    testsupport::TempDir dir;
    std::unique_ptr<PtySession> session;

    void start() {
        session = std::make_unique<PtySession>(std::vector<std::string>{"-cq"}, dir.path(),
                                               std::vector<std::string>{"ZPATH=" + dir.path()});
        ASSERT_TRUE(session->waitFor(" ? ")) << session->screen();
    }
    // Types the keys at the prompt and returns what the screen shows up to the next prompt.
    std::string enter(const std::string& keys) {
        session->send(keys);
        EXPECT_TRUE(session->waitFor("\n ? ")) << session->screen();
        return session->lastChunk();
    }
    // The value printed for a line: the text between the line's end and the next prompt.
    std::string valueOf(const std::string& keys) {
        std::string shown = enter(keys);
        std::size_t end = shown.rfind("\n ? ");
        std::size_t start = shown.rfind('\n', end - 1);
        return shown.substr(start + 1, end - start - 1);
    }
};

TEST_F(Terminal, CursorKeysInsertAndDeleteEditTheLine) {
    start();
    EXPECT_EQ(valueOf("3*4" + kHome + "1" + kEnd + "+1" + kEnter), "53");          // 13*4+1
    EXPECT_EQ(valueOf("1234" + kLeft + kLeft + kDelete + kBackspace + kEnter), "14");
    EXPECT_EQ(valueOf("999" + kHome + kInsert + "12" + kEnter), "129");             // overwrite
    EXPECT_EQ(valueOf("55" + kHome + "1" + kEnter), "155");                        // insert is back
    EXPECT_EQ(valueOf("2" + kLeft + kLeft + kRight + kRight + "0" + kEnter), "20");  // moves past the ends ring
    EXPECT_NE(session->screen().find('\a'), std::string::npos);
    session->send("quit" + kEnter);
    EXPECT_EQ(session->exitCode(), 0);
}

TEST_F(Terminal, HistoryBrowsesListsAndRecallsByNumber) {
    start();
    EXPECT_EQ(valueOf("2+3" + kEnter), "5");
    EXPECT_EQ(valueOf("7" + kEnter), "7");
    EXPECT_EQ(valueOf("7" + kEnter), "7");  // stored once
    EXPECT_EQ(valueOf("10" + kUp + kUp + kDown + kDown + "0" + kEnter), "100");  // the typed line comes back
    EXPECT_EQ(valueOf(kUp + kUp + kUp + kEnter), "5");
    session->send(kCtrlW);
    ASSERT_TRUE(session->waitFor("\n ? ")) << session->screen();
    EXPECT_EQ(session->lastChunk(), "\n1: 2+3\n2: 7\n3: 100\n4: 2+3\n5: \n ? ");
    EXPECT_EQ(valueOf(kCtrlX + "3" + kEnter), "100");
    session->send(kCtrlD);
    EXPECT_TRUE(session->waitFor(" Quitting...\n"));
    EXPECT_EQ(session->exitCode(), 0);
}

TEST_F(Terminal, SaveAndLoadHistoryFiles) {
    dir.write("in.txt", "6*6;;  \nx\n\n8*8\n");
    start();
    valueOf("1+1" + kEnter);
    valueOf("2+2" + kEnter);
    EXPECT_EQ(valueOf("savehistory(\"saved.txt\")" + kEnter), "1");
    EXPECT_EQ(dir.read("saved.txt"), "1+1;\n2+2;\n");
    EXPECT_EQ(valueOf("loadhistory(\"in.txt\")" + kEnter), "1");
    // The loaded lines come before the older ones: Up reaches them after the lines typed here.
    EXPECT_EQ(valueOf(kUp + kUp + kUp + kUp + kUp + kEnter), "64");
    EXPECT_EQ(valueOf(kUp + kUp + kUp + kUp + kUp + kUp + kUp + kEnter), "36");
    EXPECT_EQ(enter("loadhistory(\"missing.txt\")" + kEnter),
              "loadhistory(\"missing.txt\")\n\aCannot open missing.txt \n0\n ? ");

    // Without a name the file is asked for; F11 saves the editor's plain list, up to the slot being edited.
    session->send("savehistory()" + kEnter);
    ASSERT_TRUE(session->waitFor("Save history in file:  ")) << session->screen();
    EXPECT_EQ(valueOf("asked.txt" + kEnter), "1");
    session->send("9" + kF11);
    ASSERT_TRUE(session->waitFor("Save history in file:  ")) << session->screen();
    session->send("plain.txt" + kEnter);
    ASSERT_TRUE(session->waitFor(" ? ")) << session->screen();
    EXPECT_EQ(valueOf("5" + kEnter), "5");  // editing went on with an empty line
    const std::string asked = dir.read("asked.txt");
    EXPECT_EQ(asked.rfind("6*6;\n8*8;\n1+1;\n", 0), 0u) << asked;
    const std::string plain = dir.read("plain.txt");
    EXPECT_EQ(plain.rfind("6*6\n8*8\n1+1\n", 0), 0u) << plain;
    EXPECT_EQ(plain.substr(plain.size() - 15), "savehistory()\n\n") << plain;
    session->send(kCtrlC);
    EXPECT_TRUE(session->waitFor("^C\n Quitting...\n")) << session->screen();
    EXPECT_EQ(session->exitCode(), 0);
}

TEST_F(Terminal, EscStopsARunningScript) {
    dir.write("spin.zs", "print(\"spinning\");\nwhile (1) {\n}\n");
    start();
    session->send("spin" + kEnter);
    ASSERT_TRUE(session->waitFor("spinning")) << session->screen();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    session->send("x\x1b");
    ASSERT_TRUE(session->waitFor("User Break: line ")) << session->screen();
    ASSERT_TRUE(session->waitFor("\n ? ")) << session->screen();
    session->send("exit(4)" + kEnter);
    EXPECT_TRUE(session->waitFor(" Quitting...\n")) << session->screen();
    EXPECT_EQ(session->exitCode(), 4);
}

// However ESC came, a line typed the moment the next prompt shows arrives whole: its echo and its value, and
// nothing else, stand between that prompt and the one after it. Keys typed while a script runs, also those that
// follow the ESC that stops it, are swallowed; keys typed at the prompt just behind an ESC are kept.
TEST_F(Terminal, ALineTypedAsSoonAsThePromptShowsAfterEscArrivesWhole) {
    dir.write("spin.zs", "print(\"spinning\");\nwhile (1) {\n}\n");
    struct Case {
        const char* name;
        std::string keys;     // typed at the prompt
        std::string running;  // shown once a script runs, before the ESC is typed; empty: no script
        std::string esc;      // typed then
        bool lineWithTheEsc;  // the line is typed together with the ESC, before the prompt shows again
    };
    const Case cases[] = {
        {"ESC at an empty prompt", "", "", "\x1b", false},
        {"ESC as the last key of a line", "abc", "", "\x1b", false},
        {"a line right behind ESC", "abc", "", "\x1b", true},
        {"ESC stopping a script", "spin" + kEnter, "spinning", "\x1b", false},
        {"keys around the ESC that stops a script", "spin" + kEnter, "spinning", "typed\x1bjunk\x1b", false},
        {"ESC stopping a statement", "var i = 0; while (1) i++;" + kEnter, "while (1) i++;\n", "\x1b", false},
        {"ESC stopping a declaration's call", "var t = tagwrite(0, 100000000, 1);" + kEnter, "000, 1);\n", "\x1b",
         false},
    };
    start();
    int n = 10;
    for (const Case& c : cases) {
        for (int round = 0; round < 3; ++round, ++n) {
            const std::string line = "println(" + std::to_string(n) + ")";
            session->send(c.keys);
            if (!c.running.empty()) ASSERT_TRUE(session->waitFor(c.running)) << c.name << session->screen();
            if (c.lineWithTheEsc) {
                session->send(c.esc + line + kEnter);
                ASSERT_TRUE(session->waitFor("\n ? ")) << c.name << session->screen();
                ASSERT_TRUE(session->waitFor("\n ? ")) << c.name << session->screen();
                EXPECT_EQ(session->lastChunk(), line + "\n" + std::to_string(n) + "\n\n ? ") << c.name;
                continue;
            }
            session->send(c.esc);
            if (!c.running.empty()) ASSERT_TRUE(session->waitFor("User Break: line ")) << c.name << session->screen();
            ASSERT_TRUE(session->waitFor("\n ? ")) << c.name << session->screen();
            EXPECT_EQ(enter(line + kEnter), line + "\n" + std::to_string(n) + "\n\n ? ") << c.name;
        }
    }
    session->send("quit" + kEnter);
    EXPECT_EQ(session->exitCode(), 0);
}

// Keys typed while a line runs never reach the next prompt, also those a reader of standard input took from the
// terminal and left unread, and those typed in a pause of the break poll: nothing of them runs as a line.
TEST_F(Terminal, KeysTypedWhileALineRunsAreSwallowed) {
    start();
    session->send("println(getch())" + kEnter);
    ASSERT_TRUE(session->waitFor("println(getch())\n")) << session->screen();
    // getch takes a key of the line the terminal gives (the first, or the second when the break poll came first);
    // the rest of the line was typed while the line ran.
    session->send("abc" + kEnter);
    ASSERT_TRUE(session->waitFor("\n ? ")) << session->screen();
    EXPECT_EQ(enter("7" + kEnter), "7\n7\n ? ");
    // A second line typed behind the first, before its prompt is shown.
    for (int round = 0; round < 5; ++round) {
        session->send("println(1)" + kEnter + "println(2)" + kEnter);
        ASSERT_TRUE(session->waitFor("println(1)\n1\n\n ? ")) << session->screen();
        EXPECT_EQ(enter("8" + kEnter), "8\n8\n ? ") << round;
    }
}

// A key pressed at help's page prompt is taken whole, also an extended key: nothing of it reaches the next page or
// the prompt after help.
TEST_F(Terminal, HelpTakesAWholeKeyAtItsPagePrompt) {
    std::string tips;
    for (int i = 1; i <= 60; ++i) tips += "tip " + std::to_string(i) + "\n";
    dir.write("tolvotips.txt", tips);
    start();
    session->send("help()" + kEnter);
    for (const std::string& key : {kUp, std::string("x")}) {
        ASSERT_TRUE(session->waitFor("--- press a key to continue.\n")) << session->screen();
        session->send(key);
    }
    ASSERT_TRUE(session->waitFor("tip 60\n0\n ? ")) << session->screen();
    EXPECT_EQ(enter("7" + kEnter), "7\n7\n ? ");
}

// A built-in that sends a long series of commands stops at ESC as a script does, and the drive answers next.
TEST_F(Terminal, EscStopsASeriesOfDeviceCommands) {
    start();
    session->send("println(\"searching\"); search(0, \"zz\", -1, 2147483647); println(\"not reached\")" + kEnter);
    ASSERT_TRUE(session->waitFor("searching\n")) << session->screen();
    session->send("\x1b");
    ASSERT_TRUE(session->waitFor("User Break: line 1")) << session->screen();
    ASSERT_TRUE(session->waitFor("\n ? ")) << session->screen();
    EXPECT_EQ(valueOf("tur()" + kEnter), "0");
    EXPECT_EQ(session->screen().find("not reached\n"), std::string::npos);
    session->send("quit" + kEnter);
    EXPECT_EQ(session->exitCode(), 0);
}

}  // namespace

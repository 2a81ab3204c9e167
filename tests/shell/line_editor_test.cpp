// The line editor: keys, the history ring, browsing, recall and history files.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include "shell/line_editor.h"
#include "support/temp_dir.h"
#include "values/fileaccess.h"

namespace {

// Key codes of the extended keys as the key reader receives them.
std::vector<int> ext(int code) { return {0xE0, code}; }
const std::vector<int> kUp = ext(0x48), kDown = ext(0x50), kLeft = ext(0x4B), kRight = ext(0x4D),
                       kHome = ext(0x47), kInsert = ext(0x52), kDelete = ext(0x53);

std::vector<int> keys;
std::size_t next = 0;
int fakeKey() { return next < keys.size() ? keys[next++] : -1; }

// Types the keys (text as its bytes, vectors as codes) and returns the line
// the editor hands back, or "<null>".
struct Editor : testing::Test {
    History history;
    void SetUp() override {
        setKeySource(fakeKey);
        keys.clear();
        next = 0;
    }
    void TearDown() override { setKeySource(nullptr); }

    void type(const std::string& text) { keys.insert(keys.end(), text.begin(), text.end()); }
    void press(const std::vector<int>& codes) { keys.insert(keys.end(), codes.begin(), codes.end()); }
    void press(int code) { keys.push_back(code); }

    std::string read(int max = 1020) {
        char buffer[1024];
        testing::internal::CaptureStdout();
        char* got = getinputline(buffer, max, " ? ", &history);
        echo = testing::internal::GetCapturedStdout();
        return got ? std::string(got) : "<null>";
    }
    std::string echo;
};

TEST_F(Editor, EditsTheLineWithCursorKeys) {
    type("ac");
    press(kLeft);
    type("b");          // inserted before c
    press(kHome);
    press(kDelete);     // deletes a
    press(5);           // Ctrl-E: end
    type("d\n");
    EXPECT_EQ(read(), "bcd");
}

TEST_F(Editor, BackspaceAndKillKeys) {
    type("hello world");
    press(8);                          // backspace: hello worl
    for (int i = 0; i < 4; ++i) press(kLeft);
    press(11);                         // Ctrl-K: "hello "
    press(1);                          // start
    press(kRight);
    press(21);                         // Ctrl-U deletes the h: ello
    press(10);
    EXPECT_EQ(read(), "ello ");
}

TEST_F(Editor, InsertToggleOverwritesForOneLine) {
    type("abc");
    press(kHome);
    press(kInsert);
    type("XY\n");
    EXPECT_EQ(read(), "XYc");
    type("ab");
    press(kHome);
    type("Z\n");
    EXPECT_EQ(read(), "Zab");   // insert mode is back after Enter
}

TEST_F(Editor, RefusesCharactersPastTheLimit) {
    type("abcdef\n");
    EXPECT_EQ(read(5), "abcd");
    EXPECT_NE(echo.find('\a'), std::string::npos);
}

TEST_F(Editor, EscCancelsAndStoresNothing) {
    type("partial");
    press(27);
    EXPECT_EQ(read(), "<null>");
    EXPECT_FALSE(inputEnded());
    type("next\n");
    EXPECT_EQ(read(), "next");
    EXPECT_EQ(history.items[0], "next");
}

TEST_F(Editor, CtrlCBecomesQuit) {
    type("anything");
    press(3);
    EXPECT_EQ(read(), "quit");
}

TEST_F(Editor, BrowsesOlderAndNewerLinesAndKeepsTheEditedOne) {
    for (const char* text : {"one\n", "two\n", "two\n", "three\n"}) {
        type(text);
        read();
    }
    EXPECT_EQ(history.head, 3);   // the repeated line was stored once
    type("par");
    press(kUp);
    press(kUp);
    press(kDown);
    press(kDown);       // back at the partly typed line
    type("t\n");
    EXPECT_EQ(read(), "part");
    press(kUp);
    press(kUp);
    press(kUp);
    press(kUp);
    press(10);
    EXPECT_EQ(read(), "one");
}

TEST_F(Editor, UpAtTheOldestLineRings) {
    type("only\n");
    read();
    press(kUp);
    press(kUp);
    press(10);
    EXPECT_EQ(read(), "only");
    EXPECT_NE(echo.find('\a'), std::string::npos);
}

TEST_F(Editor, RecallByNumber) {
    for (const char* text : {"first\n", "second\n", "third\n"}) {
        type(text);
        read();
    }
    press(24);
    type("2\n");
    EXPECT_EQ(read(), "second");
    press(24);
    type("9\n");
    EXPECT_EQ(read(), "\n");
}

TEST_F(Editor, RingWrapsAtAThousandLinesAndRecallStaysRight) {
    for (int i = 0; i < 1005; ++i) {
        type("line" + std::to_string(i) + "\n");
        read();
    }
    EXPECT_EQ(history.items.size(), 1000u);
    press(kUp);
    press(10);
    EXPECT_EQ(read(), "line1004");
    press(kUp);
    press(kUp);
    press(10);
    EXPECT_EQ(read(), "line1003");   // the recalled line was not stored twice
}

TEST_F(Editor, RecallByNumberFollowsTheListAfterTheRingWraps) {
    for (int i = 0; i < 1005; ++i) {
        type("line" + std::to_string(i) + "\n");
        read();
    }
    press(23);  // the list numbers the oldest line 1
    press(27);
    read();
    EXPECT_NE(echo.find("\n1: line6\n"), std::string::npos);
    EXPECT_NE(echo.find("\n995: line1000\n"), std::string::npos);
    press(24);
    type("1\n");
    EXPECT_EQ(read(), "line6");
    press(24);
    type("995\n");
    EXPECT_EQ(read(), "line1000");
}

// Keys typed on a history of the lines one, two and three; the line handed back and the ring afterwards.
struct KeyCase {
    const char* what;
    std::vector<std::vector<int>> keys;  // each a text's bytes or a key's codes
    std::string line;
    std::string ring;   // the plain list after the line was entered
    bool rings;         // the bell was written
};

// ctest shows a case by what it types.
void PrintTo(const KeyCase& c, std::ostream* os) { *os << c.what; }

std::vector<int> text(const std::string& t) { return std::vector<int>(t.begin(), t.end()); }
const std::vector<int> kCtrlLeft = ext(0x73), kCtrlRight = ext(0x74), kPgUp = ext(0x49), kPgDn = ext(0x51);
const std::vector<int> kCtrlR = {18}, kCtrlT = {20}, kEnterKey = {10}, kTab = {9}, kF3 = {0, 0x3D};

class EditorKeys : public Editor, public testing::WithParamInterface<KeyCase> {};

TEST_P(EditorKeys, GiveTheLineAndTheRing) {
    for (const char* line : {"one\n", "two\n", "three\n"}) {
        type(line);
        read();
    }
    for (const auto& k : GetParam().keys) press(k);
    press(kEnterKey);
    EXPECT_EQ(read(), GetParam().line);
    EXPECT_EQ(echo.find('\a') != std::string::npos, GetParam().rings) << echo;
    testing::internal::CaptureStdout();
    DumpHistory(&history, false, stdout);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), GetParam().ring);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, EditorKeys,
    testing::Values(
        KeyCase{"word left", {text("ab, cd"), kCtrlLeft, text("X")}, "ab, Xcd", "one\ntwo\nthree\nab, Xcd\n", false},
        KeyCase{"word left twice", {text("ab, cd"), kCtrlLeft, kCtrlLeft, text("X")}, "Xab, cd",
                "one\ntwo\nthree\nXab, cd\n", false},
        KeyCase{"word right", {text("ab, cd"), kHome, kCtrlRight, text("X")}, "abX, cd",
                "one\ntwo\nthree\nabX, cd\n", false},
        KeyCase{"word right at the end", {text("ab"), kCtrlRight}, "ab", "one\ntwo\nthree\nab\n", true},
        KeyCase{"page up", {kPgUp}, "one", "one\ntwo\nthree\none\n", false},
        KeyCase{"page up and down", {text("x"), kPgUp, kPgDn}, "x", "one\ntwo\nthree\nx\n", false},
        KeyCase{"remove the shown line", {kUp, kCtrlR}, "two", "one\ntwo\n\n", false},  // stored once
        KeyCase{"remove at the prompt", {kCtrlR, text("four")}, "four", "one\ntwo\nthree\nfour\n", true},
        KeyCase{"remove with F3", {kUp, kUp, kF3}, "one", "one\nthree\none\n", false},
        KeyCase{"clear", {text("zz"), kCtrlT, kUp}, "", "\n", true},
        KeyCase{"tab", {text("a"), kTab, text("b")}, "ab", "one\ntwo\nthree\nab\n", true}),
    [](const testing::TestParamInfo<KeyCase>& info) {
        std::string name;
        for (const char* c = info.param.what; *c; ++c) name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
        return name;
    });

TEST_F(Editor, F10ShowsTheHeadAndTheBrowseSlot) {
    type("one\n");
    read();
    press(kUp);
    press({0, 0x44});
    press(10);
    read();
    EXPECT_NE(echo.find("to=1, from=0\n"), std::string::npos) << echo;
}

TEST_F(Editor, EndOfInputAndCtrlDOnAnEmptyLine) {
    press(4);
    EXPECT_EQ(read(), "<null>");
    EXPECT_TRUE(inputEnded());
    // A later cancelled line is no end of input, nor is a Ctrl-D that cancels the file-name question of F11.
    press(27);
    EXPECT_EQ(read(), "<null>");
    EXPECT_FALSE(inputEnded());
    press(ext(0x85));
    press(4);
    press(27);
    testing::internal::CaptureStderr();
    EXPECT_EQ(read(), "<null>");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Save history in file: ");
    EXPECT_FALSE(inputEnded());
    // At the end of the keys every prompt meets it, after a last line without its line end is handed back.
    type("last");
    EXPECT_EQ(read(), "last");
    EXPECT_FALSE(inputEnded());
    EXPECT_EQ(read(), "<null>");
    EXPECT_TRUE(inputEnded());
    EXPECT_EQ(read(), "<null>");
    EXPECT_TRUE(inputEnded());
}

TEST_F(Editor, HistoryFilesSaveAndLoad) {
    testsupport::TempDir dir;
    for (const char* text : {"alpha\n", "beta\n"}) {
        type(text);
        read();
    }
    std::string path = dir.file("hist.txt");
    SaveHistory(&history, path.c_str());
    EXPECT_EQ(dir.read("hist.txt"), "alpha\nbeta\n");

    History loaded;
    loaded.items = {""};
    dir.write("in.txt", "x\n\nkeep me   \r\nab\n");
    LoadHistory(&loaded, dir.file("in.txt").c_str());
    ASSERT_EQ(loaded.items.size(), 3u);
    EXPECT_EQ(loaded.items[0], "keep me");
    EXPECT_EQ(loaded.items[1], "ab");
    EXPECT_EQ(loaded.head, 2);

    testing::internal::CaptureStdout();
    LoadHistory(&loaded, dir.file("missing").c_str());
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "\aCannot open " + dir.file("missing") + " \n");
}

// Lines "<prefix>0" ... as a history file's text.
std::string numberedLines(const char* prefix, int count) {
    std::string text;
    for (int i = 0; i < count; ++i) text += prefix + std::to_string(i) + "\n";
    return text;
}

TEST_F(Editor, LoadingKeepsTheRingAtAThousandSlots) {
    testsupport::TempDir dir;
    dir.write("long.txt", numberedLines("f", 2000));

    // A ring that has not wrapped: the file's last lines come before the existing slots.
    History fresh;
    fresh.items = {"old1", "old2", ""};
    fresh.head = fresh.browse = 2;
    LoadHistory(&fresh, dir.file("long.txt").c_str());
    ASSERT_EQ(fresh.items.size(), 1000u);
    EXPECT_EQ(fresh.items.front(), "f1003");
    EXPECT_EQ(fresh.items[996], "f1999");
    EXPECT_EQ(fresh.items[997], "old1");
    EXPECT_EQ(fresh.head, 999);
    EXPECT_EQ(fresh.browse, 999);

    // A wrapped ring: the oldest slots, those after the head, make room.
    History wrapped;
    for (int i = 0; i < 1000; ++i) wrapped.items.push_back("w" + std::to_string(i));
    wrapped.head = 10;
    wrapped.browse = 9;
    dir.write("three.txt", "a1\na2\na3\n");
    LoadHistory(&wrapped, dir.file("three.txt").c_str());
    ASSERT_EQ(wrapped.items.size(), 1000u);
    EXPECT_EQ(std::vector<std::string>(wrapped.items.begin(), wrapped.items.begin() + 4),
              (std::vector<std::string>{"a1", "a2", "a3", "w0"}));
    EXPECT_EQ(wrapped.head, 13);
    EXPECT_EQ(wrapped.items[13], "w10");
    EXPECT_EQ(wrapped.items[14], "w14");  // w11 to w13 were the oldest
    EXPECT_EQ(wrapped.browse, 12);

    // Loading again and again never grows the ring.
    for (int i = 0; i < 3; ++i) LoadHistory(&wrapped, dir.file("long.txt").c_str());
    EXPECT_EQ(wrapped.items.size(), 1000u);
    EXPECT_EQ(wrapped.items[static_cast<std::size_t>(wrapped.head)], "w10");
}

TEST_F(Editor, AHistoryFileThatNeverEndsIsRefused) {
    History h;
    h.items = {"kept", ""};
    h.head = h.browse = 1;
    setWholeFileLimitForTesting(1 << 16);
    testing::internal::CaptureStdout();
    LoadHistory(&h, "/dev/zero");
    setWholeFileLimitForTesting(0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "\aFile too large: /dev/zero \n");
    EXPECT_EQ(h.items, (std::vector<std::string>{"kept", ""}));
    EXPECT_EQ(h.head, 1);
}

}  // namespace

// ESC in the windows: a press that a message box takes closes the box and breaks nothing, then or later, a press
// whose release went to another program's window costs no later break, and a line that declares a variable with a
// call as its value stops at ESC as the same call in a statement does.
#include <sys/stat.h>

#include <string>

#include "console_fixture.h"

namespace {

using windowtest::ConsoleWindow;

TEST_F(ConsoleWindow, EscInAYesNoBoxAnswersNoAndBreaksNothing) {
    open();
    program->waitForLog(" Device set to 0, 0, 0\n");

    // The box closes with 0 and the line goes on: getch waits on, with the window's events handled, past the
    // release of the ESC, and takes the key typed after it.
    const std::string line = "var a = yesnodlg(\"Press Escape\"); var k = getch(); println(a, \" \", k)";
    program->enter(line);
    std::string box = program->waitForActiveTitle("Message");
    ASSERT_FALSE(box.empty());
    program->keys("Escape");
    ASSERT_TRUE(program->waitUntilClosed(box)) << "ESC did not close the Yes/No box";
    ASSERT_TRUE(program->waitForConsole());
    program->type("k");
    std::string log = program->waitForLog("\n0 107\n");
    EXPECT_NE(log.find(" > " + line + "\n0 107\n"), std::string::npos) << log;

    // Two boxes answered by ESC, one after the other; the line typed next runs whole.
    const std::string two = "var b = yesnodlg(\"one\"); var c = yesnodlg(\"two\"); println(b + c)";
    program->enter(two);
    for (int k = 0; k < 2; ++k) {
        box = program->waitForActiveTitle("Message");
        ASSERT_FALSE(box.empty()) << k;
        program->keys("Escape");
        ASSERT_TRUE(program->waitUntilClosed(box)) << k;
    }
    program->waitForLog(" > " + two + "\n0\n");
    program->enter("println(\"after escape\")");
    log = program->waitForLog(" > println(\"after escape\")\nafter escape\n");
    EXPECT_NE(log.find(" > " + two + "\n0\n"), std::string::npos) << log;
    EXPECT_NE(log.find(" > println(\"after escape\")\nafter escape\n"), std::string::npos) << log;
    EXPECT_EQ(log.find("User Break"), std::string::npos) << log;

    program->enter("q");
    EXPECT_EQ(program->waitForExit(), 0) << program->err();
}

// ESC is held down in one of the program's windows, the focus goes to another program's window (an xmessage) and
// the key is released there: the program never sees that release.
class EscReleasedElsewhere : public ConsoleWindow {
protected:
    void SetUp() override {
        ConsoleWindow::SetUp();
        if (IsSkipped()) return;
        open();
        program->waitForLog(" Device set to 0, 0, 0\n");
        x.run("xmessage -title Elsewhere 'another program' >/dev/null 2>&1 &");
        other = windowtest::waitForVisibleWindow(x, "^Elsewhere$");
        ASSERT_FALSE(other.empty()) << "the xmessage window did not come up";
        ASSERT_TRUE(windowtest::activateWindow(x, program->window())) << "the console window did not come back";
    }

    // ESC goes down in the program's window that has the focus, a box when one is given, which closes on the
    // press; the key is still down when the box has gone.
    void pressHereAndReleaseElsewhere(const std::string& box = "") {
        x.run("xdotool keydown Escape");
        if (!box.empty()) ASSERT_TRUE(program->waitUntilClosed(box)) << "ESC did not close the Yes/No box";
        ASSERT_TRUE(windowtest::activateWindow(x, other)) << "the xmessage window did not come to the front";
        x.run("xdotool keyup Escape");
    }

    std::string other;
};

// The Yes/No box closes on the press; once the console window is back, one ESC breaks a long line.
TEST_F(EscReleasedElsewhere, APressTheBoxTookCostsTheNextLineNoBreak) {
    const std::string ask = "var r = yesnodlg(\"Press Escape and leave\"); println(\"box gave \", r);";
    program->enter(ask);
    const std::string box = program->waitForActiveTitle("Message");
    ASSERT_FALSE(box.empty());
    pressHereAndReleaseElsewhere(box);
    program->waitForLog(" > " + ask + "\nbox gave 0\n");

    const std::string loop = "var i = 0; while (i >= 0) i++; println(\"loop ended \", i);";
    program->enter(loop);
    program->waitForLog(" > " + loop + "\n");
    program->keys("Escape");
    const std::string log = program->waitForLog(" > " + loop + "\nUser Break: line 1\n");
    EXPECT_NE(log.find(" > " + loop + "\nUser Break: line 1\n"), std::string::npos) << log;
    program->enter("q");
    EXPECT_EQ(program->waitForExit(), 0) << program->err();
}

// The mirror case: the press was the console window's, with no line running. A box of the next line answered by
// a quick ESC breaks nothing: the line goes on to take the key typed after it.
TEST_F(EscReleasedElsewhere, APressOfTheWindowsBreaksNoLaterBox) {
    pressHereAndReleaseElsewhere();
    const std::string line = "var a = yesnodlg(\"Quick\"); var k = getch(); println(a, \" \", k)";
    program->logText();  // back in the console window, the focus in its entry
    program->enter(line);
    const std::string box = program->waitForActiveTitle("Message");
    ASSERT_FALSE(box.empty());
    program->keys("Escape");
    ASSERT_TRUE(program->waitUntilClosed(box)) << "ESC did not close the Yes/No box";
    ASSERT_TRUE(program->waitForConsole());
    program->type("k");
    const std::string log = program->waitForLog("\n0 107\n");
    EXPECT_NE(log.find(" > " + line + "\n0 107\n"), std::string::npos) << log;
    EXPECT_EQ(log.find("User Break"), std::string::npos) << log;
    program->enter("q");
    EXPECT_EQ(program->waitForExit(), 0) << program->err();
}

// Each call runs until ESC: a FIFO that no process writes or reads, a series far longer than the test. As a
// declaration's value and as a statement alike, the line ends with the break and the next line runs; the broken
// declaration leaves no variable behind, as at the terminal console.
TEST_F(ConsoleWindow, EscEndsADeclarationsCallAsItEndsTheCallInAStatement) {
    ASSERT_EQ(::mkfifo(dir.file("fifo").c_str(), 0600), 0);
    open();
    program->waitForLog(" Device set to 0, 0, 0\n");
    program->enter("var u");
    program->waitForLog(" > var u\n");
    const char* calls[] = {"fopen(\"fifo\", \"rb\")", "saverd(\"fifo\", 10)", "tagwrite(0, 100000000, 1)"};
    int n = 0;
    for (const char* call : calls) {
        const std::string name = "v" + std::to_string(n++);
        // Each line broken, the line typed next and what it gives.
        const struct {
            std::string text, next, given;
        } lines[] = {
            {"var " + name + " = " + call, name, "\nEval error: Undeclared identifier " + name + " in input, line 1\n"},
            {"u = " + std::string(call), "println(\"" + name + "\")", name + "\n"},
        };
        for (const auto& line : lines) {
            program->enter(line.text);
            program->waitForLog(" > " + line.text + "\n");
            program->keys("Escape");
            const std::string broken = " > " + line.text + "\nUser Break: line 1\n";
            std::string log = program->waitForLog(broken);
            EXPECT_NE(log.find(broken), std::string::npos) << log;
            const std::string next = " > " + line.next + "\n" + line.given;
            program->enter(line.next);
            log = program->waitForLog(next);
            EXPECT_NE(log.find(next), std::string::npos) << log;
        }
    }
    program->enter("q");
    EXPECT_EQ(program->waitForExit(), 0) << program->err();
}

}  // namespace

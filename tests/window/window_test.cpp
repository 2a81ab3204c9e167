// The console window end to end: typed lines and their results in the log, quitting and exit codes (and a lost
// write of a handle left open, said as the window closes), script files, user commands from the menu and the
// entry, the Target Device menu and the title, ESC, and the bytes of a script's output.
#include <cstdio>
#include <filesystem>
#include <string>

#include "console_fixture.h"

namespace {

using windowtest::answerFileDialog;
using windowtest::choose;
using windowtest::ConsoleWindow;

TEST_F(ConsoleWindow, RunsTypedLinesScriptsAndBreaksAndQuitsWithThreeBlanksAndQ) {
    open();
    std::string log = program->waitForLog(" Device set to 0, 0, 0\n");
    EXPECT_EQ(program->waitForTitle("Tolvo Exerciser: Device 0.0.0 -- ("),
              "Tolvo Exerciser: Device 0.0.0 -- (TOLVO   VIRTUAL ) ");
    EXPECT_EQ(log.rfind("Tolvo exerciser program: Rev. 2.52\nRead buffer has 8388608 bytes\n", 0), 0u) << log;
    // The windows open where they were placed: the viewer up and left of the console window, its edges showing.
    int consoleX = 0, consoleY = 0, viewerX = 0, viewerY = 0;
    std::sscanf(x.run("xdotool getwindowgeometry " + program->window() + " | sed -n 's/.*Position: *//p'").c_str(),
                "%d,%d", &consoleX, &consoleY);
    std::sscanf(x.run("xdotool search --onlyvisible --name '^Read Buffer$' getwindowgeometry %1 | sed -n "
                      "'s/.*Position: *//p'")
                    .c_str(),
                "%d,%d", &viewerX, &viewerY);
    EXPECT_GT(consoleX, viewerX + 50);
    EXPECT_GT(consoleY, viewerY + 50);

    program->enter("1+1");
    log = program->waitForLog(" > 1+1\n2\n");
    EXPECT_NE(log.find(" > 1+1\n2\n"), std::string::npos) << log;
    program->enter("_ * 10");
    program->enter("print(chr(233), \"x\", chr(10))");
    program->enter("hello");
    log = program->waitForLog("hello from a script");
    EXPECT_NE(log.find(" > _ * 10\n20\n"), std::string::npos) << log;
    // The byte 0xE9 is the character U+00E9 in the log, which the clipboard gives in UTF-8.
    EXPECT_NE(log.find(" > print(chr(233), \"x\", chr(10))\n\xC3\xA9x\n"), std::string::npos) << log;
    EXPECT_NE(log.find(" > hello\nhello from a script\n"), std::string::npos) << log;

    // A long output arrives whole and in order.
    program->enter("var k = 0; while (k < 3000) { println(k); k++; }");
    log = program->waitForLog("\n2999\n", 60);
    EXPECT_NE(log.find("\n0\n1\n2\n"), std::string::npos);
    EXPECT_NE(log.find("\n1499\n1500\n"), std::string::npos);
    EXPECT_NE(log.find("\n2998\n2999\n"), std::string::npos);

    // ESC stops a looping statement; the window goes on.
    program->enter("var i = 0; while (1) { i++; }");
    program->waitForLog(" > var i = 0; while (1) { i++; }\n");
    program->keys("Escape");
    log = program->waitForLog("User Break: line 1\n");
    EXPECT_NE(log.find("User Break: line 1\n"), std::string::npos) << log;
    program->enter("i > 0");
    log = program->waitForLog(" > i > 0\n1\n");
    EXPECT_NE(log.find(" > i > 0\n1\n"), std::string::npos) << log;

    const std::string shot = std::string(TOLVO_ARTEFACT_DIR) + "/console_window.png";
    program->screenshot(shot);
    std::printf("screenshot of the console window: %s\n", shot.c_str());
    EXPECT_TRUE(std::filesystem::exists(shot));

    program->enter("   q");
    EXPECT_EQ(program->waitForExit(), 0) << program->err();
}

TEST_F(ConsoleWindow, UserCommandsTargetDevicesAndTheExitCodeOfATypedExit) {
    open("virtual,virtual:disk");
    program->waitForLog(" Device set to 0, 0, 0\n");
    // User Cmds: "Load User Command file", a separator, then one item a command.
    choose(*program, "u", 1);
    std::string log = program->waitForLog(" Device set to 0, 0, 0\n0\n");
    EXPECT_NE(log.find(" Device set to 0, 0, 0\n0\n"), std::string::npos) << log;
    program->enter("tu");
    log = program->waitForLog(" > tu\n0\n");
    EXPECT_NE(log.find(" > tu\n0\n"), std::string::npos) << log;

    // A command of one parameter asks for it; OK with none typed is an interface error, and the window goes on.
    choose(*program, "u", 2);
    const std::string dialog = program->waitForActiveTitle("User Command Dialog");
    ASSERT_FALSE(dialog.empty());
    // The entry offers the command's name, and is read back once it has the focus (keys that come before the
    // dialog has set it go elsewhere); then Tab to OK and press it.
    EXPECT_TRUE(windowtest::waitUntil(windowtest::kPatience, [&] { return program->focusedText() == "rd1 "; }));
    program->keys("Tab space");
    EXPECT_TRUE(program->waitUntilClosed(dialog));
    log = program->waitForLog(" Program Interface error - Parameter count mismatch\n");
    EXPECT_NE(log.find(" > tu\n0\n Program Interface error - Parameter count mismatch\n"), std::string::npos)
        << log;
    EXPECT_EQ(program->out(), "");

    // Target Device: the second unit, a disk; the title follows, and so does the block size.
    program->enter("blksize");
    log = program->waitForLog(" > blksize\n2048\n");
    EXPECT_NE(log.find(" > blksize\n2048\n"), std::string::npos) << log;
    choose(*program, "t", 1);
    const std::string title = program->waitForTitle("Tolvo Exerciser: Device 1.0.0 -- (");
    EXPECT_EQ(title.rfind("Tolvo Exerciser: Device 1.0.0 -- (", 0), 0u) << title;
    program->enter("blksize");
    log = program->waitForLog(" > blksize\n512\n");
    EXPECT_NE(log.find(" > blksize\n512\n"), std::string::npos) << log;

    // A handle left open whose bytes cannot be written is said on standard error when the window closes; the
    // code exit gave stays.
    program->enter("var h = fopen(\"/dev/full\", \"wb\"); fwrite(h, \"x\")");
    log = program->waitForLog(" > var h = fopen(\"/dev/full\", \"wb\"); fwrite(h, \"x\")\n0\n");
    EXPECT_NE(log.find(" > var h = fopen(\"/dev/full\", \"wb\"); fwrite(h, \"x\")\n0\n"), std::string::npos)
        << log;
    program->enter("exit(3)");
    EXPECT_EQ(program->waitForExit(), 3) << program->err();
    EXPECT_NE(program->err().find("could not write /dev/full: No space left on device\n"), std::string::npos)
        << program->err();
}

TEST_F(ConsoleWindow, EditAndFileCommandsWorkOnTheEntryAndTheLog) {
    open();
    // The fresh server's clipboard is empty (reading the log would fill it).
    choose(*program, "e", 2);
    std::string log = program->waitForLog("Clipboard doesn't support requested format.\n");
    EXPECT_NE(log.find(" Device set to 0, 0, 0\nClipboard doesn't support requested format.\n"), std::string::npos)
        << log;

    // Copy leaves nothing selected with the caret at the end, so Paste appends; Cut empties the entry.
    program->type("copy me");
    program->keys("ctrl+a");
    choose(*program, "e", 1);
    EXPECT_EQ(program->waitForClipboard("copy me"), "copy me");
    choose(*program, "e", 2);
    program->keys("ctrl+a");
    choose(*program, "e", 0);
    EXPECT_EQ(program->waitForClipboard("copy mecopy me"), "copy mecopy me");

    // Load the entry from a file (the accelerator, with the focus in the entry), run its first line, save the
    // entry and the log.
    const std::string commands = dir.write("commands.zs", "print(\"loaded line\");\n1+2\n");
    program->keys("ctrl+o");
    answerFileDialog(*program, commands, true);
    log = program->waitForLog("Successfully loaded " + commands + "\n");
    EXPECT_NE(log.find("Successfully loaded " + commands + "\n"), std::string::npos) << log;
    program->keys("ctrl+Home Return");
    log = program->waitForLog("loaded line");
    EXPECT_NE(log.find(" > print(\"loaded line\");\nloaded line"), std::string::npos) << log;

    const std::string entrySaved = dir.file("entry.txt");
    choose(*program, "f", 1);
    answerFileDialog(*program, entrySaved, false);
    log = program->waitForLog("Successfully saved file " + entrySaved);
    EXPECT_NE(log.find("Successfully saved file " + entrySaved + " (file size = 26)\n"), std::string::npos) << log;
    EXPECT_EQ(program->waitForFile(entrySaved, "print(\"loaded line\");\n1+2\n"), "print(\"loaded line\");\n1+2\n");

    const std::string logSaved = dir.file("log.txt");
    choose(*program, "f", 3);
    answerFileDialog(*program, logSaved, false);
    log = program->waitForLog("Successfully saved file " + logSaved);
    const std::string saved = dir.read("log.txt");
    EXPECT_EQ(log.rfind(saved, 0), 0u) << saved;
    EXPECT_NE(saved.find("Successfully loaded " + commands), std::string::npos) << saved;
    // The message has no line break: what follows continues its line.
    program->enter("7");
    log = program->waitForLog(" > 7\n7\n");
    EXPECT_NE(log.find(" (file size = " + std::to_string(saved.size()) + ") > 7\n7\n"), std::string::npos) << log;

    choose(*program, "l", 0);
    program->enter("8");
    log = program->waitForLog(" > 8\n8\n");
    EXPECT_EQ(log, " > 8\n8\n");

    program->enter("q");
    EXPECT_EQ(program->waitForExit(), 0) << program->err();
}

TEST_F(ConsoleWindow, CtrlKAndCtrlSClearAndSaveThePaneHoldingTheFocus) {
    open();
    program->waitForLog(" Device set to 0, 0, 0\n");
    // In the entry: Ctrl-K clears the entry alone, Ctrl-S saves it.
    program->type("not run");
    program->keys("ctrl+k");
    program->enter("1+1");
    std::string log = program->waitForLog(" > 1+1\n2\n");
    EXPECT_EQ(log.rfind("Tolvo exerciser program", 0), 0u) << log;
    EXPECT_NE(log.find(" Device set to 0, 0, 0\n > 1+1\n2\n"), std::string::npos) << log;
    const std::string entrySaved = dir.file("entry.txt");
    program->keys("ctrl+s");
    answerFileDialog(*program, entrySaved, false);
    program->waitForLog("Successfully saved file " + entrySaved);
    EXPECT_EQ(dir.read("entry.txt"), "1+1\n");

    // In the log (Tab goes there): Ctrl-K clears the log, Ctrl-S saves it; the entry keeps its text.
    program->keys("Tab ctrl+k ctrl+s");
    const std::string logSaved = dir.file("log.txt");
    answerFileDialog(*program, logSaved, false);
    log = program->waitForLog("Successfully saved file " + logSaved);
    EXPECT_EQ(log.rfind("Successfully saved file " + logSaved, 0), 0u) << log;
    EXPECT_EQ(dir.read("log.txt"), "");
    program->keys("ctrl+Home Return");
    log = program->waitForLog(" > 1+1\n2\n");
    EXPECT_NE(log.find(") > 1+1\n2\n"), std::string::npos) << log;

    program->enter("q");
    EXPECT_EQ(program->waitForExit(), 0) << program->err();
}

}  // namespace

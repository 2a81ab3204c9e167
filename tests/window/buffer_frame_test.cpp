// The buffer viewer's window end to end: its buffer files, the View As menu of view scripts, and a close from the
// window manager while the console runs.
#include <filesystem>
#include <string>

#include "console_fixture.h"
#include "wm_close.h"

namespace {

using windowtest::answerFileDialog;
using windowtest::choose;
using windowtest::pause;

class BufferViewer : public windowtest::ConsoleWindow {
protected:
    void openViewer() {
        open();
        program->waitForLog(" Device set to 0, 0, 0\n");
        viewer = window("^(Read|Write) Buffer$");
        ASSERT_FALSE(viewer.empty()) << program->err();
    }

    // The first visible window whose title matches the pattern, or "".
    std::string window(const std::string& pattern) {
        std::string id;
        for (int k = 0; k < 50 && id.empty(); ++k) {
            id = x.run("xdotool search --onlyvisible --name '" + pattern + "' 2>/dev/null | head -1");
            while (!id.empty() && (id.back() == '\n' || id.back() == ' ')) id.pop_back();
            if (id.empty()) pause(100);
        }
        return id;
    }

    // Keys typed next go to the viewer.
    void focusViewer() {
        x.run("xdotool windowactivate --sync " + viewer + " >/dev/null 2>&1");
        pause(300);
    }

    std::string viewerTitle() {
        std::string name = x.run("xdotool getwindowname " + viewer);
        if (!name.empty() && name.back() == '\n') name.pop_back();
        return name;
    }

    // Runs a line in the console and waits for its echo and what follows it.
    std::string run(const std::string& line, const std::string& result) {
        program->logText();  // activates the console, the focus in its entry
        program->enter(line);
        return program->waitForLog(" > " + line + "\n" + result);
    }

    // Answers the File Size dialog with a length.
    void answerLength(const std::string& length) {
        pause(1000);
        program->keys("ctrl+a");
        program->type(length);
        program->keys("Tab space");
    }

    void quitCleanly() {
        program->logText();
        program->enter("q");
        EXPECT_EQ(program->waitForExit(), 0) << program->err();
        expectNoAssertion();
    }

    std::string viewer;
};

TEST_F(BufferViewer, SavesHexTextAndRawBytesAndLoadsHexTextUpToABadValue) {
    openViewer();
    run("fillrd(0x61, 1, 20)", "");

    focusViewer();
    program->keys("ctrl+s");
    answerFileDialog(*program, dir.file("x.txt"), false);
    answerLength("20");
    std::string log = program->waitForLog("File saved.");
    EXPECT_NE(log.find(": File saved.\n"), std::string::npos) << log;
    EXPECT_EQ(dir.read("x.txt"), "61 62 63 64 65 66 67 68 69 6a 6b 6c 6d 6e 6f 70 \n71 72 73 74 ");

    focusViewer();
    choose(*program, "f", 0);
    answerFileDialog(*program, dir.file("x.bin"), false);
    answerLength("0x14");
    program->waitForLog("File saved.\n" + std::string(""));
    for (int k = 0; k < 50 && dir.read("x.bin").empty(); ++k) pause(100);
    EXPECT_EQ(dir.read("x.bin"), "abcdefghijklmnopqrst");

    // A value above 255 ends the load; the bytes before it stay, those after it are not stored.
    const std::string bad = dir.write("bad.dat", "41 100 42\n");
    focusViewer();
    program->keys("ctrl+o");
    answerFileDialog(*program, bad, true);
    log = program->waitForLog("Data size error");
    EXPECT_NE(log.find(": Data size error\n\n"), std::string::npos) << log;
    log = run("getrd(0, 3)", "Abc\n");
    EXPECT_NE(log.find(" > getrd(0, 3)\nAbc\n"), std::string::npos) << log;

    // The length -1 is refused with its box and nothing is written.
    focusViewer();
    program->keys("ctrl+s");
    answerFileDialog(*program, dir.file("none.bin"), false);
    answerLength("0xffffffff");
    EXPECT_FALSE(window("^Input error$").empty());
    program->keys("Return");
    log = program->waitForLog("File save canceled.");
    EXPECT_NE(log.find(": File save canceled.\n"), std::string::npos) << log;
    EXPECT_FALSE(std::filesystem::exists(dir.file("none.bin")));

    quitCleanly();
}

TEST_F(BufferViewer, ViewAsListsTheViewScriptsAndRunsTheChosenOne) {
    std::filesystem::create_directory(dir.file("views"));
    // A name with a mnemonic sign, a blank and a format sign runs its script all the same.
    dir.write("views/a&b 50%d.view", "print(\"view a ran\\n\");\n");
    dir.write("views/.hidden.view", "print(\"hidden ran\\n\");\n");
    dir.write("views/notes.txt", "");
    openViewer();
    focusViewer();
    // Opening any menu of the viewer brings View As up to date with the folder.
    program->keys("alt+f");
    pause(300);
    program->keys("Escape");
    pause(300);
    choose(*program, "v", 0);
    const std::string log = program->waitForLog("view a ran");
    EXPECT_NE(log.find("view a ran\n"), std::string::npos) << log;
    EXPECT_EQ(log.find("hidden ran"), std::string::npos) << log;
    quitCleanly();
}

TEST_F(BufferViewer, ACloseFromTheWindowManagerLeavesTheViewerAndTheProgramEndsCleanly) {
    openViewer();
    ASSERT_TRUE(windowtest::askWindowToClose(x.display(), viewer));
    pause(1000);
    EXPECT_EQ(window("^Read Buffer$"), viewer);
    EXPECT_EQ(viewerTitle(), "Read Buffer");
    // The console goes on and refreshes the viewer after each line.
    const std::string log = run("1+2", "3\n");
    EXPECT_NE(log.find(" > 1+2\n3\n"), std::string::npos) << log;
    quitCleanly();
}

}  // namespace

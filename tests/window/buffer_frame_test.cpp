// The buffer viewer's window end to end: its buffer files, the View As menu of view scripts, and a close from the
// window manager while the console runs.
#include <cstdio>
#include <filesystem>
#include <string>

#include "console_fixture.h"
#include "menu_popup.h"
#include "wm_close.h"

namespace {

using windowtest::answerFileDialog;
using windowtest::choose;
using windowtest::kPatience;
using windowtest::waitUntil;

// Copy Ascii's text for a stretch of at most one line at a position: the dump line with its CR LF.
std::string dumpLine(unsigned position, const std::string& bytes) {
    char text[16];
    std::snprintf(text, sizeof text, "%08x:  ", position);
    std::string line = text;
    for (unsigned char c : bytes) {
        std::snprintf(text, sizeof text, "%02x ", c);
        line += text;
    }
    line += std::string(3 * (16 - bytes.size()), ' ');
    for (unsigned char c : bytes) line += c >= 0x20 && c <= 0x7F ? static_cast<char>(c) : '.';
    return line + "\r\n";
}

class BufferViewer : public windowtest::ConsoleWindow {
protected:
    void openViewer() {
        open();
        program->waitForLog(" Device set to 0, 0, 0\n");
        viewer = window("^(Read|Write) Buffer$");
        ASSERT_FALSE(viewer.empty()) << program->err();
    }

    // The first visible window whose title matches the pattern, or "".
    std::string window(const std::string& pattern) { return windowtest::waitForVisibleWindow(x, pattern); }

    // Keys typed next go to the viewer.
    void focusViewer() {
        ASSERT_TRUE(windowtest::activateWindow(x, viewer)) << "the viewer did not come to the front";
    }

    std::string viewerTitle() {
        std::string name = x.run("xdotool getwindowname " + viewer);
        if (!name.empty() && name.back() == '\n') name.pop_back();
        return name;
    }

    // The viewer's title once it reads `expected`, or as it reads after the time-out.
    std::string waitForTitle(const std::string& expected) {
        std::string title;
        waitUntil(kPatience, [&] { return (title = viewerTitle()) == expected; });
        return title;
    }

    // Answers the file selector that is coming up with a whole path.
    void answerFile(const std::string& path, bool open) { answerFileDialog(*program, path, open); }

    // Opens a dialog of the viewer with a key, types an answer into its entry and waits until it has closed.
    void answerDialog(const std::string& key, const std::string& text) {
        program->keys(key);
        const std::string dialog = program->waitForDialog();
        ASSERT_FALSE(dialog.empty()) << key;
        ASSERT_TRUE(program->typeIntoEntry("ctrl+a", text)) << key;
        program->keys("Return");
        EXPECT_TRUE(program->waitUntilClosed(dialog));
        focusViewer();  // the keys that follow are the viewer's
    }

    // Runs a line in the console and waits for its echo and what follows it.
    std::string run(const std::string& line, const std::string& result) {
        program->logText();  // activates the console, the focus in its entry
        program->enter(line);
        return program->waitForLog(" > " + line + "\n" + result);
    }

    // Answers the File Size dialog with a length: OK is next after the entry.
    void answerLength(const std::string& length) {
        const std::string dialog = program->waitForDialog();
        ASSERT_FALSE(dialog.empty());
        ASSERT_TRUE(program->typeIntoEntry("ctrl+a", length));
        program->keys("Tab space");
        EXPECT_TRUE(program->waitUntilClosed(dialog));
    }

    void quitCleanly() {
        program->logText();
        program->enter("q");
        EXPECT_EQ(program->waitForExit(), 0) << program->err();
    }

    // Copy Ascii from the Edit menu; the clipboard's text once it is `expected`, or as it is after a few seconds.
    std::string copyAscii(const std::string& expected) {
        choose(*program, "e", 2);
        return program->waitForClipboard(expected);
    }

    // Opens View As and reads its popup's height: once it differs from `before` when that is given (a correct
    // opening may be resized right after it is mapped), then closes it again.
    int openedHeight(int before = 0) {
        program->keys("alt+v");
        EXPECT_TRUE(program->waitForMenu());
        int height = 0;
        waitUntil(kPatience, [&] {
            height = windowtest::openMenuHeight(x.display());
            return height > 0 && height != before;
        });
        program->keys("Escape");
        EXPECT_TRUE(program->waitForMenu(false));
        return height;
    }

    // Opens View As and keeps a picture of the screen in the build tree; the menu is left open.
    void openViewAsForPicture(const std::string& file, const std::string& what) {
        program->keys("alt+v");
        ASSERT_TRUE(program->waitForMenu());
        const std::string shot = std::string(TOLVO_ARTEFACT_DIR) + "/" + file;
        program->screenshot(shot);
        std::printf("screenshot of %s: %s\n", what.c_str(), shot.c_str());
    }

    void expectNoToolkitWarning() {
        for (const char* warning : {"Invalid rectangle", "Gtk-WARNING", "Gtk-CRITICAL"})
            EXPECT_EQ(program->err().find(warning), std::string::npos) << program->err();
    }

    std::string viewer;
};

TEST_F(BufferViewer, SavesHexTextAndRawBytesAndLoadsHexTextUpToABadValue) {
    openViewer();
    run("fillrd(0x61, 1, 20)", "");

    focusViewer();
    program->keys("ctrl+s");
    ASSERT_FALSE(program->waitForDialog().empty());
    program->keys("Escape");
    std::string log = program->waitForLog("File not saved.");
    EXPECT_NE(log.find(": File not saved.\n"), std::string::npos) << log;

    focusViewer();
    program->keys("ctrl+s");
    answerFile(dir.file("x.txt"), false);
    answerLength("20");
    log = program->waitForLog("File saved.");
    EXPECT_NE(log.find(": File saved.\n"), std::string::npos) << log;
    EXPECT_EQ(dir.read("x.txt"), "61 62 63 64 65 66 67 68 69 6a 6b 6c 6d 6e 6f 70 \n71 72 73 74 ");

    focusViewer();
    choose(*program, "f", 0);
    answerFile(dir.file("x.bin"), false);
    answerLength("0x14");
    EXPECT_EQ(program->waitForFile(dir.file("x.bin"), "abcdefghijklmnopqrst"), "abcdefghijklmnopqrst");

    // Every file is read as hex text: a raw file of the bytes 41 42 gives the one byte 0xAB.
    focusViewer();
    program->keys("ctrl+o");
    answerFile(dir.write("raw.bin", "AB"), true);
    log = program->waitForLog("File loaded.");
    EXPECT_NE(log.find(": File loaded.\n"), std::string::npos) << log;
    log = run("getrd(0, 3) == chr(0xab) + \"bc\"", "1\n");
    EXPECT_NE(log.find("\n1\n"), std::string::npos) << log;

    // A value above 255 ends the load; the bytes before it stay, those after it are not stored.
    const std::string bad = dir.write("bad.dat", "41 100 42\n");
    focusViewer();
    program->keys("ctrl+o");
    answerFile(bad, true);
    log = program->waitForLog("Data size error");
    EXPECT_NE(log.find(": Data size error\n\n"), std::string::npos) << log;
    log = run("getrd(0, 3)", "Abc\n");
    EXPECT_NE(log.find(" > getrd(0, 3)\nAbc\n"), std::string::npos) << log;

    // The File Size dialog offers the length the last command filled: 8 after rdcap.
    run("rdcap", "");
    focusViewer();
    program->keys("ctrl+s");
    answerFile(dir.file("capacity.bin"), false);
    const std::string sizeDialog = program->waitForDialog();
    ASSERT_FALSE(sizeDialog.empty());
    EXPECT_TRUE(waitUntil(kPatience, [&] { return program->focusedText() == "8"; }));
    program->keys("Tab space");
    EXPECT_TRUE(program->waitUntilClosed(sizeDialog));
    waitUntil(kPatience, [&] { return dir.read("capacity.bin").size() >= 8; });
    EXPECT_EQ(dir.read("capacity.bin").size(), 8u);

    // The length -1 is refused with its box and nothing is written.
    focusViewer();
    program->keys("ctrl+s");
    answerFile(dir.file("none.bin"), false);
    answerLength("0xffffffff");
    ASSERT_FALSE(program->waitForActiveTitle("Input error").empty());
    program->keys("Tab ctrl+a ctrl+c");  // the box's text is selectable
    EXPECT_EQ(program->waitForClipboard("Length 0xffffffff (-1) is out of range!"),
              "Length 0xffffffff (-1) is out of range!");
    program->keys("Escape");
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
    ASSERT_TRUE(program->waitForMenu());
    program->keys("Escape");
    ASSERT_TRUE(program->waitForMenu(false));
    choose(*program, "v", 0);
    const std::string log = program->waitForLog("view a ran");
    EXPECT_NE(log.find("view a ran\n"), std::string::npos) << log;
    EXPECT_EQ(log.find("hidden ran"), std::string::npos) << log;
    quitCleanly();
}

// The first opening after a fresh start shows the views (a menu laid out for the one start item and then
// changed would show an empty sliver and make the toolkit complain), and an item runs its script.
TEST_F(BufferViewer, ViewAsShowsTheViewsAtItsFirstOpeningWithoutAToolkitWarning) {
    std::filesystem::create_directory(dir.file("views"));
    for (const std::string name : {"one", "two", "three", "four", "five"})
        dir.write("views/" + name + ".view", "print(\"view " + name + " ran\\n\");\n");
    openViewer();
    focusViewer();
    program->keys("alt+v");
    ASSERT_TRUE(program->waitForMenu());
    // Five items of a line of text each.
    const int height = windowtest::openMenuHeight(x.display());
    EXPECT_GE(height, 5 * 15);
    program->keys("Return");
    const std::string log = program->waitForLog(" ran\n");
    EXPECT_NE(log.find("view "), std::string::npos) << log;
    expectNoToolkitWarning();
    quitCleanly();
}

// Every opening of View As shows each view the folder holds then, at the height of that many items: GTK lays a
// menu out before it tells that it opens, and a menu changed after that kept the height of the items it had,
// showing three of eight items with a scroll arrow, or eight items' height for four, half of it blank.
TEST_F(BufferViewer, ViewAsShowsTheFolderAsItIsAtEveryOpeningAtTheHeightOfItsItems) {
    std::filesystem::create_directory(dir.file("views"));
    const auto addView = [&](const std::string& name) {
        dir.write("views/" + name + ".view", "print(\"view " + name + " ran\\n\");\n");
    };
    for (const std::string name : {"one", "two", "three", "four", "five"}) addView(name);
    openViewer();
    focusViewer();
    const int five = openedHeight(0);

    for (const std::string name : {"six", "seven", "eight"}) addView(name);
    const int eight = openedHeight(five);
    EXPECT_EQ(openedHeight(0), eight) << "the first opening after three views came had another height";

    for (const std::string name : {"one", "two", "three", "four"})
        std::filesystem::remove(dir.file("views/" + name + ".view"));
    const int four = openedHeight(eight);
    EXPECT_EQ(openedHeight(0), four) << "the first opening after four views went had another height";
    // Every item takes the same height.
    EXPECT_GT(five, four);
    EXPECT_EQ(eight - five, 3 * (five - four)) << four << " " << five << " " << eight;

    // A view that a script has just written shows at the next opening.
    run("fclose(fopen(\"views/nine.view\", \"w\"))", "");
    focusViewer();
    EXPECT_EQ(openedHeight(four), five);

    openViewAsForPicture("buffer_viewer_view_as.png", "the View As menu");
    program->keys("Escape");
    ASSERT_TRUE(program->waitForMenu(false));
    expectNoToolkitWarning();
    quitCleanly();
}

// A folder of no view shows one disabled item with the start item's text, at one item's height, at a fresh start
// and after the folder had views: a menu of no item popped up as a blank strip. The item runs nothing; the first
// view added takes its place.
TEST_F(BufferViewer, ViewAsOfAFolderWithNoViewShowsOneItemThatRunsNothing) {
    std::filesystem::create_directory(dir.file("views"));
    dir.write("views/notes.txt", "");
    openViewer();
    focusViewer();
    const int none = openedHeight();

    openViewAsForPicture("buffer_viewer_view_as_no_view.png", "the View As menu of no view");
    // Return on the disabled item leaves the menu open and runs nothing.
    program->keys("Return");
    program->keys("Escape");
    ASSERT_TRUE(program->waitForMenu(false));
    std::string log = run("println(\"after the item\")", "after the item\n");
    EXPECT_NE(log.find(" Device set to 0, 0, 0\n > println(\"after the item\")\n"), std::string::npos) << log;

    dir.write("views/one.view", "print(\"view one ran\\n\");\n");
    focusViewer();
    EXPECT_EQ(openedHeight(), none) << "one view and none gave popups of different heights";
    choose(*program, "v", 0);
    log = program->waitForLog("view one ran\n");
    EXPECT_NE(log.find("view one ran\n"), std::string::npos) << log;

    std::filesystem::remove(dir.file("views/one.view"));
    focusViewer();
    EXPECT_EQ(openedHeight(), none) << "the folder's last view gone, the popup had another height";
    expectNoToolkitWarning();
    quitCleanly();
}

TEST_F(BufferViewer, ACloseFromTheWindowManagerLeavesTheViewerAndItsExitEndsTheProgramCleanly) {
    openViewer();
    ASSERT_TRUE(windowtest::askWindowToClose(x.display(), viewer));
    // The console goes on and refreshes the viewer after each line; by then the request has been handled, as
    // it came before the line's keys.
    const std::string log = run("1+2", "3\n");
    EXPECT_NE(log.find(" > 1+2\n3\n"), std::string::npos) << log;
    EXPECT_EQ(window("^Read Buffer$"), viewer);
    EXPECT_EQ(viewerTitle(), "Read Buffer");
    // The viewer's Exit ends the program.
    focusViewer();
    program->keys("alt+x");
    EXPECT_EQ(program->waitForExit(), 0) << program->err();
}

TEST_F(BufferViewer, SwitchingBuffersKeepsEachOnesCursorAndSelection) {
    openViewer();
    run("fillrd(0x41, 1, 32)", "");
    run("fillwt(0x61, 1, 32)", "");
    focusViewer();
    // To byte 2 (a byte is two nibbles), then bytes 2 and 3 selected.
    program->keys("Right Right Right Right shift+Right shift+Right");
    program->keys("ctrl+t");
    EXPECT_EQ(waitForTitle("Write Buffer"), "Write Buffer");
    program->keys("ctrl+End shift+Left");
    const std::string lastByte = dumpLine(0x7ffffe, std::string(1, '\0'));
    EXPECT_EQ(copyAscii(lastByte), lastByte);
    program->keys("ctrl+t");
    EXPECT_EQ(waitForTitle("Read Buffer"), "Read Buffer");
    // The selection grows on from its anchor and cursor as they were: bytes 2 to 4.
    program->keys("shift+Right");
    const std::string grown = dumpLine(2, "CDE");
    EXPECT_EQ(copyAscii(grown), grown);
    quitCleanly();
}

TEST_F(BufferViewer, GoToFindFindAgainAndCopyAsciiOfAWholeLine) {
    openViewer();
    run("putrd(0, \"ABAB\")", "");
    run("fillrd(0x61, 1, 16, 16)", "");
    focusViewer();
    const std::string byte16 = dumpLine(16, "a");
    for (const std::string address : {"0x10", "020", "16"}) {
        program->keys("ctrl+Home");
        answerDialog("ctrl+g", address);
        program->keys("shift+Right");
        EXPECT_EQ(copyAscii(byte16), byte16) << address;
    }

    // A hex search from byte 0 finds byte 2; Find again wraps to byte 0. Each match is selected.
    program->keys("ctrl+Home");
    answerDialog("ctrl+f", "41 42");
    const std::string at2 = dumpLine(2, "AB"), at0 = dumpLine(0, "AB");
    EXPECT_EQ(copyAscii(at2), at2);
    program->keys("F3");
    EXPECT_EQ(copyAscii(at0), at0);

    // A whole line: the line, then the 48 blanks' line, each with CR LF.
    answerDialog("ctrl+g", "16");
    for (int k = 0; k < 16; ++k) program->keys("shift+Right");
    const std::string line = dumpLine(16, "abcdefghijklmnop") + std::string(48, ' ') + "\r\n";
    EXPECT_EQ(copyAscii(line), line);
    quitCleanly();
}

}  // namespace

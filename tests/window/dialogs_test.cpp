// The dialog built-ins and the About box, driven in the real program: the number prompt and the message boxes
// answered by each of their buttons, the viewer's cursor, the table dialog saved to a file, the link of the About box, and a -e run
// that shows a dialog.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "console_fixture.h"
#include "cursor_image.h"

namespace {

using windowtest::answerFileDialog;
using windowtest::ConsoleWindow;
using windowtest::kPatience;
using windowtest::waitForActiveTitle;
using windowtest::waitUntil;

class Dialogs : public ConsoleWindow {
protected:
    // Types a line that opens a dialog, waits for the dialog and answers it with the keys.
    void answer(const std::string& line, const std::string& title, const std::string& keys) {
        program->enter(line);
        ASSERT_FALSE(program->waitForActiveTitle(title).empty()) << line;
        program->keys(keys);
    }
};

TEST_F(Dialogs, NumberPromptAndMessageBoxesGiveTheValueOfEachButton) {
    open();
    program->waitForLog(" Device set to 0, 0, 0\n");
    struct Case {
        std::string line, title, keys, result;
    } cases[] = {
        // Typed digits are read up to the first other character; the close box and ESC give 0.
        {"inputnumber(\"n?\")", "User Data Input...", "1 2 a b c Return", "12"},
        {"getnumberdlg(\"n?\")", "User Data Input...", "alt+F4", "0"},
        // The release of the ESC that closed the prompt does not stop the line.
        {"var e = inputnumber(\"n?\"); var i = 0; while (i < 3000) { i++; } i + e", "User Data Input...",
         "4 Escape", "3000"},
        {"yesnodlg(\"sure?\")", "Message", "Return", "1"},
        {"yesnodlg(\"sure?\")", "Message", "alt+n", "0"},
        {"yesnodlg(\"sure?\")", "Message", "Escape", "0"},
        {"yesnodlg(\"sure?\")", "Message", "alt+F4", "0"},
        {"okcnxdlg(\"go?\")", "Message", "Return", "1"},
        {"okcnxdlg(\"go?\")", "Message", "Escape", "0"},
        {"okdlg(\"done\")", "Message", "Escape", "1"},
    };
    for (const Case& c : cases) {
        answer(c.line, c.title, c.keys);
        const std::string expected = " > " + c.line + "\n" + c.result + "\n";
        const std::string log = program->waitForLog(expected);
        EXPECT_NE(log.find(expected), std::string::npos) << log;
    }
    std::string log = program->logText();
    EXPECT_EQ(log.find("User Break"), std::string::npos) << log;

    // getbufcursor reads the viewer's cursor as it is now: after a click into the view and a line down.
    program->enter("getbufcursor()");
    program->waitForLog(" > getbufcursor()\n0\n");
    const std::string viewer = windowtest::waitForVisibleWindow(x, "^Read Buffer$");
    ASSERT_TRUE(windowtest::activateWindow(x, viewer));
    ASSERT_TRUE(windowtest::clickAt(x, "--window " + viewer + " 200 150"));
    program->keys("Down");
    program->logText();  // the console window in front again, the caret at the entry's end
    program->enter("getbufcursor() > 0");
    log = program->waitForLog(" > getbufcursor() > 0\n1\n");
    EXPECT_NE(log.find(" > getbufcursor()\n0\n"), std::string::npos) << log;
    EXPECT_NE(log.find(" > getbufcursor() > 0\n1\n"), std::string::npos) << log;

    // A user command whose entry is no list: the format error's box, under its caption.
    program->enter("cmdlist[\"bad\"] = \"x\"");
    program->waitForLog(" > cmdlist[\"bad\"] = \"x\"\n");
    windowtest::choose(*program, "u", 3);
    ASSERT_FALSE(program->waitForActiveTitle("Message").empty());
    program->keys("Return");
    ASSERT_TRUE(program->waitForConsole());

    program->enter("q");
    EXPECT_EQ(program->waitForExit(), 0) << program->err();
}

// The busy cursor is shown from the About box's start until it closes: over the console window and over the box
// itself. The busy cursor may be animated, so it is told by being neither picture the spots show otherwise: the
// log's text cursor, and the arrow of the menu bar, which a dialog's plain background shows too.
TEST_F(Dialogs, AboutBoxShowsTheBusyCursorUntilItCloses) {
    open();
    program->waitForLog(" Device set to 0, 0, 0\n");
    auto cursorAt = [&](const std::string& window, int left, int top) {
        x.run("xdotool mousemove --sync --window " + window + " " + std::to_string(left) + " " + std::to_string(top));
        return windowtest::cursorPicture(x.display());
    };
    // The log's spot lies left of the box, which is centred over the console window.
    const std::string console = program->window();
    const std::uint64_t text = cursorAt(console, 30, 120);
    const std::uint64_t arrow = cursorAt(console, 300, 10);
    ASSERT_NE(text, 0u) << "no XFixes";
    ASSERT_NE(text, arrow);

    program->keys("alt+a");
    const std::string box = program->waitForActiveTitle("About Tolvo");
    ASSERT_FALSE(box.empty());
    EXPECT_TRUE(waitUntil(kPatience, [&] { return cursorAt(console, 30, 120) != text; }));
    EXPECT_TRUE(waitUntil(kPatience, [&] { return cursorAt(box, 10, 140) != arrow; }));

    program->keys("Return");
    ASSERT_TRUE(program->waitForConsole());
    EXPECT_TRUE(waitUntil(kPatience, [&] { return cursorAt(console, 30, 120) == text; }));
    program->enter("q");
    EXPECT_EQ(program->waitForExit(), 0) << program->err();
}

TEST_F(Dialogs, ShowDialogShowsItsTableUnderItsTitleAndSavesItExactly) {
    open();
    program->waitForLog(" Device set to 0, 0, 0\n");
    program->enter("list l = {\"a\", \"1+1\", \"long\", \"2\"}");
    // The focus starts on OK; "Save in File" is next.
    answer("showdialog(\"T\", l)", "T", "Tab space");
    const std::string saved = dir.file("table.txt");
    answerFileDialog(*program, saved, false);
    EXPECT_EQ(program->waitForFile(saved, "   a  2\nlong  2\n"), "   a  2\nlong  2\n");
    // The dialog stays open after saving; ESC closes it and the call gives 0.
    ASSERT_FALSE(program->waitForActiveTitle("T").empty());
    program->keys("Escape");
    // The status message of the save comes before the result.
    std::string log = program->waitForLog(" File saved.\n0\n");
    EXPECT_NE(log.find(" > showdialog(\"T\", l)\n"), std::string::npos) << log;
    EXPECT_NE(log.find(" File saved.\n0\n"), std::string::npos) << log;

    program->enter("q");
    EXPECT_EQ(program->waitForExit(), 0) << program->err();
}

TEST_F(Dialogs, AboutBoxShowsTheRevisionAndItsLinkOpensTheAddressOnceOrShowsIt) {
    // A stand-in for the desktop's opener records what it is asked to open; the desktop knows no browser (the
    // data folders hold only the MIME database, which the toolkit needs to read its images).
    std::filesystem::create_directories(dir.file("bin"));
    std::filesystem::create_directories(dir.file("share"));
    std::filesystem::create_directory_symlink("/usr/share/mime", dir.file("share/mime"));
    std::filesystem::create_directory_symlink("/usr/share/icons", dir.file("share/icons"));
    const std::string opener = dir.write("bin/xdg-open", "#!/bin/sh\nprintf '%s\\n' \"$@\" >> \"" +
                                                             dir.file("opened.txt") + "\"\n");
    std::filesystem::permissions(opener, std::filesystem::perms::owner_all);
    program = std::make_unique<windowtest::WindowProgram>(
        x, exe, dir.path(),
        std::vector<std::pair<std::string, std::string>>{
            {"TOLVO_DEVICES", "virtual"},
            {"PATH", dir.file("bin") + ":" + std::getenv("PATH")},
            {"XDG_DATA_DIRS", dir.file("share")},
            {"LSAN_OPTIONS", "suppressions=" TOLVO_LSAN_SUPPRESSIONS ":print_suppressions=0"}});
    ASSERT_TRUE(program->waitForWindow()) << program->err();
    program->waitForLog(" Device set to 0, 0, 0\n");

    program->keys("alt+a");
    const std::string box = program->waitForActiveTitle("About Tolvo");
    ASSERT_FALSE(box.empty());
    const std::string shot = std::string(TOLVO_ARTEFACT_DIR) + "/about_box.png";
    program->screenshot(shot);
    std::printf("screenshot of the About box: %s\n", shot.c_str());

    // Pressing the button and releasing it over the label opens the address, once: the press opens nothing.
    x.run("xdotool mousemove --window " + box + " 70 118 mousedown 1 mouseup 1");
    const std::string opened = "https://quendel.example/tolvo/\n";
    EXPECT_EQ(program->waitForFile(dir.file("opened.txt"), opened), opened);

    // With no opener at all the link's error box, under its caption, shows the address in an entry whose text
    // can be copied (the focus starts on OK, the entry is next).
    std::filesystem::remove(opener);
    ASSERT_TRUE(windowtest::clickAt(x, "--window " + box + " 70 118"));
    ASSERT_TRUE(program->waitWhileActive(box));
    ASSERT_FALSE(program->waitForActiveTitle("Message").empty());
    program->keys("Tab ctrl+a ctrl+c");
    const std::string address = "https://quendel.example/tolvo/";
    EXPECT_EQ(program->waitForClipboard(address), address);
    program->keys("Return");
    ASSERT_FALSE(program->waitForActiveTitle("About Tolvo").empty());
    program->keys("Return");
    ASSERT_TRUE(program->waitForConsole());
    program->enter("q");
    EXPECT_EQ(program->waitForExit(), 0) << program->err();
    EXPECT_EQ(dir.read("opened.txt"), opened);
}

TEST_F(Dialogs, AStatementRunShowsItsDialogAndEndsWithTheAnswer) {
    // The program started with -e: no console window, the dialog alone.
    x.run("export DISPLAY=" + x.display() + "; cd '" + dir.path() + "' && (TOLVO_DEVICES=virtual GDK_BACKEND=x11 NO_AT_BRIDGE=1 HOME=. TOLVO_ASSERT_FATAL=1 "
          "LSAN_OPTIONS=suppressions=" TOLVO_LSAN_SUPPRESSIONS ":print_suppressions=0 ./tolvo -e "
          "'var n = inputnumber(\"How many?\"); println(n); exit(n);' > e.out 2> e.err; echo $? > e.rc) "
          ">/dev/null 2>&1 &");
    ASSERT_FALSE(waitForActiveTitle(x, "User Data Input...").empty()) << dir.read("e.err");
    ASSERT_TRUE(windowtest::typeIntoFocusedEntry(x, "ctrl+a", "42x"));
    x.run("xdotool key Return");
    windowtest::waitUntil(kPatience, [&] { return !dir.read("e.rc").empty(); });
    EXPECT_EQ(dir.read("e.rc"), "42\n") << dir.read("e.err");
    EXPECT_EQ(dir.read("e.out"), "42\n\n *** User Break: 42\n");
    expectNoComplaint(dir.read("e.err"));
}

}  // namespace

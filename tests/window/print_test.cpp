// Printing the console's log: the preview of a log of 150 lines and a line wider than the page, a print to a PDF
// file through the toolkit's own print dialog, whose pages are read back with poppler's tools, and the page and
// print setup dialogs. The tests need poppler's pdfinfo and pdftotext.
#include <cstdio>
#include <filesystem>
#include <string>
#include <utility>

#include "console_fixture.h"

namespace {

using windowtest::choose;
using windowtest::ConsoleWindow;
using windowtest::kPatience;
using windowtest::waitUntil;

// The id of the visible window with exactly this name, waiting for it; empty after the time-out.
std::string waitForWindow(const windowtest::XSession& x, const std::string& name, int seconds = kPatience) {
    return windowtest::waitForVisibleWindow(x, "^" + name + "$", seconds);
}

// The page count the preview of a log of more than one page shows: its last page's number, read from the page
// field after the "last page" button (the toolbar's buttons and field at their places in the frame); "" when it
// cannot be read. The clicks and the copy are made again until the field has left page 1: a click that comes
// while the preview is still laying out its toolbar is lost.
std::string previewPageCount(const windowtest::XSession& x, const windowtest::WindowProgram& program,
                             const std::string& preview) {
    std::string count;
    const bool read = waitUntil(kPatience, [&] {
        x.run("printf none | xclip -selection clipboard >/dev/null 2>&1");
        windowtest::clickAt(x, "--window " + preview + " 340 22");
        windowtest::clickAt(x, "--window " + preview + " 188 22");
        x.run("xdotool key ctrl+a ctrl+c");
        count = program.waitForClipboardChange("none", 10);
        return !count.empty() && count.find_first_not_of("0123456789") == std::string::npos && count != "1";
    });
    return read ? count : "";
}

TEST_F(ConsoleWindow, PreviewsAndPrintsEveryLineOfTheLogWholeWithAHeaderOnEveryPage) {
    open();
    program->waitForLog(" Device set to 0, 0, 0\n");
    // Log > Clear, then 150 lines and the result.
    choose(*program, "l", 0);
    program->enter("var i = 1; while (i <= 150) { println(\"line \", i); i++; }");
    program->waitForLog("\nline 150\n150\n");
    // A line of 200 characters, "00abcdefgh" to "19abcdefgh", wider than the page.
    std::string wide;
    for (int k = 0; k < 20; ++k) wide += (k < 10 ? "0" : "") + std::to_string(k) + "abcdefgh";
    program->enter("var s = \"\"; var j = 0; while (j < 20) { s = s + fmt(\"%02d\", j) + \"abcdefgh\"; j++; }");
    program->enter("println(s); 7");
    program->waitForLog("\n" + wide + "\n7\n");

    // Log > Print Preview, kept as a screenshot; its page count is read from its toolbar.
    choose(*program, "l", 2);
    const std::string preview = waitForWindow(x, "Print Preview");
    ASSERT_FALSE(preview.empty()) << program->err();
    ASSERT_TRUE(windowtest::activateWindow(x, preview));
    const std::string previewPages = previewPageCount(x, *program, preview);
    EXPECT_FALSE(previewPages.empty());
    const std::string shot = std::string(TOLVO_ARTEFACT_DIR) + "/print_preview.png";
    program->screenshot(shot);
    std::printf("screenshot of the print preview: %s\n", shot.c_str());
    EXPECT_TRUE(std::filesystem::exists(shot));
    ASSERT_TRUE(windowtest::activateWindow(x, preview));
    program->keys("alt+F4");
    // Once the preview has closed, typed keys reach the entry again.
    ASSERT_TRUE(program->waitForConsole());
    program->enter("6 * 7");
    std::string log = program->waitForLog(" > 6 * 7\n42\n");
    EXPECT_NE(log.find(" > 6 * 7\n42\n"), std::string::npos) << log;

    // Log > Print: the toolkit's dialog; its "Print to File" printer writes ~/output.pdf (the working folder is
    // the program's home). The one printer's row is 82, 66 into the dialog; it is chosen again, and Print
    // pressed again, for as long as the dialog stays open: the dialog fills its list of printers in the
    // background and takes neither before the row is there. Once it has closed, a click goes to the log
    // below and Alt-P to no menu.
    choose(*program, "l", 1);
    const std::string dialog = waitForWindow(x, "Print");
    ASSERT_FALSE(dialog.empty()) << program->err();
    int left = 0, top = 0;
    std::sscanf(x.run("xdotool getwindowgeometry " + dialog + " | sed -n 's/.*Position: *//p'").c_str(), "%d,%d",
                &left, &top);
    EXPECT_TRUE(waitUntil(kPatience, [&] {
        windowtest::clickAt(x, std::to_string(left + 82) + " " + std::to_string(top + 66));
        x.run("xdotool key alt+p");
        return program->waitUntilClosed(dialog, 5);
    })) << "the print dialog did not print";
    // The file is whole once poppler reads it.
    const std::string pdf = dir.file("output.pdf");
    std::string info;
    int status = -1;
    waitUntil(kPatience, [&] {
        info = x.run("pdfinfo '" + pdf + "' 2>/dev/null", &status);
        return status == 0;
    });
    ASSERT_EQ(status, 0) << program->err();
    const std::string kept = std::string(TOLVO_ARTEFACT_DIR) + "/print_log.pdf";
    std::filesystem::copy_file(pdf, kept, std::filesystem::copy_options::overwrite_existing);
    std::printf("the printed log: %s\n", kept.c_str());

    // Every line reached a page, and the preview has the print's pages.
    EXPECT_NE(info.find("Pages:           " + previewPages + "\n"), std::string::npos) << info;
    const std::string first = x.run("pdftotext -f 1 -l 1 '" + pdf + "' -");
    EXPECT_EQ(first.rfind("PAGE 1\nLog Data\n", 0), 0u) << first;
    EXPECT_NE(first.find("> var i = 1;"), std::string::npos) << first;
    const std::string last = x.run("pdftotext -f " + previewPages + " -l " + previewPages + " '" + pdf + "' -");
    EXPECT_EQ(last.rfind("PAGE " + previewPages + "\nLog Data\n", 0), 0u) << last;
    const std::string all = x.run("pdftotext '" + pdf + "' -");
    for (const std::string line : {"line 1\n", "line 75\n", "line 149\n"})
        EXPECT_NE(all.find(line), std::string::npos) << line;
    EXPECT_NE(all.find("line 150\n150\n"), std::string::npos) << all;
    // The wide line continues on the next printed lines: it is there whole, and no printed line holds it all.
    std::string joined;
    for (char c : all)
        if (c != '\n') joined += c;
    EXPECT_NE(joined.find(wide + "7"), std::string::npos) << all;
    EXPECT_EQ(all.find(wide), std::string::npos) << all;
    EXPECT_NE(last.find("\n7\n"), std::string::npos) << last;

    // File > Page Setup and File > Print Setup open the toolkit's dialogs; cancelled, the window goes on. ESC
    // goes again to a dialog that is still open (one still filling itself may not take it); the activation
    // waits only while the dialog is still there.
    for (const auto& [item, title] : {std::pair{4, "Page Setup"}, std::pair{5, "Print"}}) {
        program->logText();
        choose(*program, "f", item);
        const std::string id = waitForWindow(x, title);
        ASSERT_FALSE(id.empty()) << title;
        EXPECT_TRUE(waitUntil(kPatience, [&] {
            x.run("timeout 20 xdotool windowactivate --sync " + id + " key Escape");
            return program->waitUntilClosed(id, 5);
        })) << title;
    }
    program->logText();
    program->enter("6 * 8");
    log = program->waitForLog(" > 6 * 8\n48\n");
    EXPECT_NE(log.find(" > 6 * 8\n48\n"), std::string::npos) << log;

    program->enter("q");
    EXPECT_EQ(program->waitForExit(), 0) << program->err();
}

}  // namespace

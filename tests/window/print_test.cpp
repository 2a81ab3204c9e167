// Printing the console's log: the preview of a 150-line log, a print to a PDF file through the toolkit's own
// print dialog, whose pages are read back with poppler's tools, and the page and print setup dialogs.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <utility>

#include "console_fixture.h"

namespace {

using windowtest::choose;
using windowtest::ConsoleWindow;
using windowtest::pause;

// The id of the visible window with exactly this name, waiting for it; empty after the time-out.
std::string waitForWindow(const windowtest::XSession& x, const std::string& name, int seconds = 30) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    do {
        std::string id = x.run("xdotool search --onlyvisible --name '^" + name + "$' 2>/dev/null | head -1");
        while (!id.empty() && (id.back() == '\n' || id.back() == ' ')) id.pop_back();
        if (!id.empty()) return id;
        pause(200);
    } while (std::chrono::steady_clock::now() < deadline);
    return "";
}

TEST_F(ConsoleWindow, PreviewsAndPrintsTheLogWithAHeaderOnEveryPage) {
    open();
    program->waitForLog(" Device set to 0, 0, 0\n");
    // Log > Clear, then 150 lines and the echoed statement.
    choose(*program, "l", 0);
    program->enter("var k = 0; while (k < 150) { println(k); k++; }");
    program->waitForLog("\n149\n");

    // Log > Print Preview: page 1 of 3 with its header, kept as a screenshot.
    choose(*program, "l", 2);
    const std::string preview = waitForWindow(x, "Print Preview");
    ASSERT_FALSE(preview.empty()) << program->err();
    pause(1500);
    const std::string shot = std::string(TOLVO_ARTEFACT_DIR) + "/print_preview.png";
    program->screenshot(shot);
    std::printf("screenshot of the print preview: %s\n", shot.c_str());
    EXPECT_TRUE(std::filesystem::exists(shot));
    x.run("xdotool windowactivate --sync " + preview + " key alt+F4");
    for (int k = 0; k < 50 && !waitForWindow(x, "Print Preview", 0).empty(); ++k) pause(100);
    // Reading the log brings the console window back to the front.
    program->logText();

    // Log > Print: the toolkit's dialog; its "Print to File" printer writes ~/output.pdf (the working folder is
    // the program's home).
    choose(*program, "l", 1);
    const std::string dialog = waitForWindow(x, "Print");
    ASSERT_FALSE(dialog.empty()) << program->err();
    pause(1500);
    // The one printer's row, 82, 66 into the dialog.
    int left = 0, top = 0;
    std::sscanf(x.run("xdotool getwindowgeometry " + dialog + " | sed -n 's/.*Position: *//p'").c_str(), "%d,%d",
                &left, &top);
    x.run("xdotool mousemove " + std::to_string(left + 82) + " " + std::to_string(top + 66) + " click 1");
    pause(1000);
    program->keys("alt+p");
    const std::string pdf = dir.file("output.pdf");
    for (int k = 0; k < 200 && !std::filesystem::exists(pdf); ++k) pause(100);
    pause(2000);
    ASSERT_TRUE(std::filesystem::exists(pdf)) << program->err();

    if (x.run("command -v pdftotext >/dev/null && command -v pdfinfo >/dev/null && echo yes") == "yes\n") {
        EXPECT_NE(x.run("pdfinfo '" + pdf + "'").find("Pages:           3\n"), std::string::npos);
        const std::string first = x.run("pdftotext -f 1 -l 1 '" + pdf + "' -");
        EXPECT_EQ(first.rfind("PAGE 1\nLog Data\n", 0), 0u) << first;
        EXPECT_NE(first.find("> var k = 0;"), std::string::npos) << first;
        const std::string third = x.run("pdftotext -f 3 -l 3 '" + pdf + "' -");
        EXPECT_EQ(third.rfind("PAGE 3\nLog Data\n", 0), 0u) << third;
        EXPECT_NE(third.find("149"), std::string::npos) << third;
    } else {
        std::printf("pdftotext or pdfinfo missing: the printed pages are not read back\n");
    }

    // File > Page Setup and File > Print Setup open the toolkit's dialogs; cancelled, the window goes on.
    for (const auto& [item, title] : {std::pair{4, "Page Setup"}, std::pair{5, "Print"}}) {
        program->logText();
        choose(*program, "f", item);
        EXPECT_FALSE(waitForWindow(x, title).empty()) << title;
        pause(1000);
        program->keys("Escape");
        pause(1000);
    }
    program->enter("6 * 7");
    const std::string log = program->waitForLog(" > 6 * 7\n42\n");
    EXPECT_NE(log.find(" > 6 * 7\n42\n"), std::string::npos) << log;

    program->enter("q");
    EXPECT_EQ(program->waitForExit(), 0) << program->err();
    expectNoAssertion();
}

}  // namespace

// How a console printout divides its lines into pages.
#include "gui/logic/print_pages.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(PrintPages, PrintsEachStoredLineOnceWithoutTheEmptyLineAfterTheLast) {
    using Lines = std::vector<std::string>;
    struct Case {
        std::string text;
        Lines lines;
    } cases[] = {
        {"", Lines{""}},
        {"\n", Lines{""}},
        {"a", Lines{"a"}},
        {"a\nb\n", Lines{"a", "b"}},
        {"a\r\n\nb", Lines{"a", "", "b"}},
        {"\n\n", Lines{"", ""}},
        // A line far wider than any page is one control line here; the page breaks it.
        {std::string(500, 'x') + "\nend", Lines{std::string(500, 'x'), "end"}},
    };
    for (const Case& c : cases) EXPECT_EQ(gui::printedLines(c.text), c.lines) << c.text;
}

// A page that measures 10 units a character, 'W' 20 and 'M' 60.
long fakeWidth(const std::string& text) {
    long width = 0;
    for (char c : text) width += c == 'M' ? 60 : c == 'W' ? 20 : 10;
    return width;
}

TEST(PrintPages, ALineThatDoesNotFitContinuesOnTheNextPrintedLines) {
    using Lines = std::vector<std::string>;
    struct Case {
        Lines lines;
        long room;
        Lines printed;
    } cases[] = {
        {{"abcde", "", "abcdefghijkl"}, 50, {"abcde", "", "abcde", "fghij", "kl"}},
        {{"abWcdef"}, 50, {"abWc", "def"}},
        // A character wider than the room stands alone.
        {{"aMb"}, 50, {"a", "M", "b"}},
        {{"ab"}, 0, {"a", "b"}},
        {{}, 50, {}},
    };
    for (const Case& c : cases) EXPECT_EQ(gui::brokenLines(c.lines, c.room, fakeWidth), c.printed) << c.room;

    // A long line of mixed widths: every piece fits, holds as much as fits, and the pieces give the line back.
    std::string line;
    for (int k = 0; k < 200; ++k) line += "aWbcMdefgh"[(k * 7) % 10];
    const Lines printed = gui::brokenLines({line, "next"}, 235, fakeWidth);
    ASSERT_GT(printed.size(), 3u);
    EXPECT_EQ(printed.back(), "next");
    std::string joined;
    for (std::size_t k = 0; k + 1 < printed.size(); ++k) {
        EXPECT_LE(fakeWidth(printed[k]), 235) << k;
        if (k + 2 < printed.size()) EXPECT_GT(fakeWidth(printed[k] + printed[k + 1].substr(0, 1)), 235) << k;
        joined += printed[k];
    }
    EXPECT_EQ(joined, line);
}

TEST(PrintPages, TheRightMarginTakesAtLeastFivePercentOfThePage) {
    EXPECT_EQ(gui::printableWidth(816, 40), 735);  // Letter at 96 pixels an inch: a margin of 41
    EXPECT_EQ(gui::printableWidth(1000, 40), 910);
    EXPECT_EQ(gui::printableWidth(50, 40), 7);
    EXPECT_EQ(gui::printableWidth(42, 40), 0);
    EXPECT_EQ(gui::printableWidth(0, 40), 0);
    EXPECT_EQ(gui::printableWidth(-5, 0), 0);
}

TEST(PrintPages, LinesThatFitLeaveSevenForTheHeaderAndNeverDivideByZero) {
    struct Case {
        int height, lineHeight;
        double scale;
        int lines;
    } cases[] = {
        {660, 10, 1.0, 59},     // 66 lines of room
        {3300, 10, 5.0, 59},    // the printer's own scale
        {605, 10, 1.0, 53},     // a part line does not count
        {80, 10, 1.0, 1},
        {70, 10, 1.0, 0},       // no line fits below the header
        {50, 10, 1.0, 0},
        {660, 0, 1.0, 0},       // a font that measures nothing
        {660, 10, 0.0, 0},
        {660, 10, -1.0, 0},
        {0, 10, 1.0, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(gui::linesPerPage(c.height, c.lineHeight, c.scale), c.lines)
            << c.height << " / (" << c.lineHeight << " x " << c.scale << ")";
}

TEST(PrintPages, MeasuredCountAndTheLinesOfEachPage) {
    // 150 lines, 59 a page: lines 0-58, 59-117 and 118-149.
    EXPECT_EQ(gui::measuredPages(150, 59), 3);
    const gui::PageLines third = gui::linesOfPage(3, 150, 59);
    EXPECT_EQ(third.first, 118);
    EXPECT_EQ(third.count, 32);
    EXPECT_EQ(gui::linesOfPage(2, 150, 59).first, 59);
    EXPECT_EQ(gui::linesOfPage(2, 150, 59).count, 59);
    EXPECT_EQ(gui::linesOfPage(4, 150, 59).count, 0);

    EXPECT_EQ(gui::measuredPages(60, 53), 2);
    // No line fits: page 1 shows only its header and the job ends there.
    EXPECT_EQ(gui::measuredPages(150, 0), 1);
    EXPECT_EQ(gui::linesOfPage(1, 150, 0).count, 0);
    // No lines: no page.
    EXPECT_EQ(gui::measuredPages(0, 59), 0);
    EXPECT_EQ(gui::linesOfPage(1, 0, 59).count, 0);
}

}  // namespace

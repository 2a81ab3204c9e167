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
        // A line far wider than any page stays one line.
        {std::string(500, 'x') + "\nend", Lines{std::string(500, 'x'), "end"}},
    };
    for (const Case& c : cases) EXPECT_EQ(gui::printedLines(c.text), c.lines) << c.text;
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

// The buffer view's layout, scroll steps, cursor moves and hit test on given cell metrics.
#include "gui/logic/view_layout.h"

#include <gtest/gtest.h>

namespace {

using gui::AsciiPane;
using gui::HighNibble;
using gui::LowNibble;
using gui::ScrollKind;

TEST(ViewLayout, BytesPerLineAndLinesPerPageFollowTheArea) {
    struct Case {
        int width, charWidth, margins, bytes;
    } widths[] = {
        {690, 10, 0, 13},  // (69 - 14) / 4
        {690, 10, 10, 11},
        {220, 10, 0, 2},  // 22 cells
        {210, 10, 0, 1},  // fewer than 22 cells
        {100, 10, 0, 1},  // fewer cells than the overhead
        {690, 0, 0, 1},   // not measured
    };
    for (const Case& c : widths)
        EXPECT_EQ(gui::bytesForWidth(c.width, c.charWidth, c.margins), c.bytes) << c.width << " " << c.margins;

    struct Lines {
        int height, top, bottom, bpl, size, lines;
        bool fits;
    } heights[] = {
        {400, 0, 0, 16, 8 << 20, 25, false},
        {1000, 5, 4, 16, 8 << 20, 53, false},  // printer margins
        {400, 0, 0, 16, 20, 2, true},          // a short last line
        {400, 0, 0, 16, 32, 2, false},
        {10, 0, 0, 16, 8 << 20, 1, false},  // lower than a line: still one line
        {400, 0, 0, 16, 0, 1, false},
    };
    for (const Lines& c : heights) {
        const gui::PageLines page = gui::linesForHeight(c.height, 16, c.top, c.bottom, c.bpl, c.size);
        EXPECT_EQ(page.linesPerPage, c.lines) << c.height << " " << c.size;
        EXPECT_EQ(page.pageFits, c.fits) << c.height << " " << c.size;
    }
}

TEST(ViewLayout, ScrollStepsMoveTheTopAndKeepTheCursorOnThePage) {
    // 1024 bytes, 16 to a line, 4 lines to a page (64 bytes).
    struct Case {
        ScrollKind kind;
        long pos, top, cursor, wantTop, wantCursor;
    } cases[] = {
        {ScrollKind::LineDown, 0, 0, 0, 16, 16},
        {ScrollKind::LineDown, 0, 0, 40, 16, 40},
        {ScrollKind::LineDown, 0, 960, 1000, 960, 1000},  // the last page already shown
        {ScrollKind::LineUp, 0, 0, 5, 0, 5},
        {ScrollKind::LineUp, 0, 32, 95, 16, 79},  // the cursor below the page comes back onto it
        {ScrollKind::PageDown, 0, 0, 3, 64, 64},
        {ScrollKind::PageDown, 0, 960, 970, 960, 970},  // within a page of the end: nothing
        {ScrollKind::PageDown, 0, 950, 955, 1008, 1008},
        {ScrollKind::PageUp, 0, 0, 7, 0, 7},
        {ScrollKind::PageUp, 0, 192, 200, 128, 136},
        {ScrollKind::ThumbTrack, 5, 0, 7, 80, 80},
        {ScrollKind::ThumbTrack, 1000, 0, 7, 1008, 1008},  // past the last line
        {ScrollKind::ThumbTrack, -3, 64, 70, 0, 0},
        {ScrollKind::Other, 9, 64, 70, 64, 70},
    };
    for (const Case& c : cases) {
        const gui::ViewSpot spot = gui::scrollStep(c.kind, c.pos, {c.top, c.cursor}, 16, 4, 1024);
        EXPECT_EQ(spot.top, c.wantTop) << static_cast<int>(c.kind) << " from " << c.top;
        EXPECT_EQ(spot.cursor, c.wantCursor) << static_cast<int>(c.kind) << " from " << c.top;
    }
}

TEST(ViewLayout, MakeInViewMovesTheTopOnlyForAnIndexOffThePage) {
    // 9 lines of 16: the page holds top to top + 143; the byte at top + 144 is the first one below it.
    struct Case {
        long top, index, wantTop;
        bool moved;
    } cases[] = {
        {0, 0, 0, false},     {0, 143, 0, false},   {0, 144, 96, true},  // its line a third of a page down
        {96, 95, 32, true},   {96, 20, 0, true},    {96, 239, 96, false},
    };
    for (const Case& c : cases) {
        long top = c.top;
        EXPECT_EQ(gui::makeInView(c.index, top, 16, 9), c.moved) << c.top << " " << c.index;
        EXPECT_EQ(top, c.wantTop) << c.top << " " << c.index;
    }
}

TEST(ViewLayout, CursorMovesByNibblesInHexAndByBytesInAscii) {
    struct Case {
        long cursor;
        int pane, dx, dy;
        long wantCursor;
        int wantPane;
    } moves[] = {
        {5, HighNibble, -1, 0, 4, LowNibble},
        {4, LowNibble, 1, 0, 5, HighNibble},
        {5, HighNibble, 1, 0, 5, LowNibble},
        {5, LowNibble, -1, 0, 5, HighNibble},
        {0, HighNibble, -1, 0, 0, HighNibble},   // no byte before the first
        {99, LowNibble, 1, 0, 99, HighNibble},   // no byte after the last: the pane still changes
        {5, HighNibble, 0, 1, 21, HighNibble},
        {5, LowNibble, 0, -1, 5, LowNibble},     // no line above
        {90, AsciiPane, 0, 1, 90, AsciiPane},    // no line below
        {5, AsciiPane, -1, 0, 4, AsciiPane},
        {99, AsciiPane, 1, 0, 99, AsciiPane},
    };
    for (const Case& c : moves) {
        const gui::CursorSpot spot = gui::moveCursor({c.cursor, c.pane}, c.dx, c.dy, 16, 100);
        EXPECT_EQ(spot.cursor, c.wantCursor) << c.cursor << " pane " << c.pane << " by " << c.dx << "," << c.dy;
        EXPECT_EQ(spot.pane, c.wantPane) << c.cursor << " pane " << c.pane << " by " << c.dx << "," << c.dy;
    }
    // A selection grows by whole bytes: the hex pane goes to the high nibble.
    const gui::CursorSpot grown = gui::selectMoveCursor({4, LowNibble}, 1, 0, 16, 100);
    EXPECT_EQ(grown.cursor, 5);
    EXPECT_EQ(grown.pane, HighNibble);
    const gui::CursorSpot down = gui::selectMoveCursor({0, LowNibble}, 0, 1, 16, 100);
    EXPECT_EQ(down.cursor, 16);
    EXPECT_EQ(down.pane, LowNibble);
}

TEST(ViewLayout, HitTestFindsTheByteAndNibbleUnderAClick) {
    // 10 x 16 cells; hex column at cell 10, ASCII column at cell 60 (after 16 x 3 cells and two blanks).
    const gui::HitLayout layout{10, 16, 100, 600, 16, 4, 0, 1000};
    struct Case {
        int x, y;
        bool found;
        long cursor;
        int pane, column, row;
    } cases[] = {
        {315, 5, true, 7, HighNibble, 31, 0},   // byte 7's first digit
        {325, 5, true, 7, HighNibble, 31, 0},   // its second digit
        {335, 5, true, 7, LowNibble, 32, 0},    // the blank after it
        {5, 20, true, 16, HighNibble, 10, 1},   // the address column: the line's first byte
        {585, 20, true, 14, AsciiPane, 58, 1},  // the gap: the line above's last bytes
        {595, 20, true, 15, AsciiPane, 59, 1},
        {585, 5, false, 0, 0, 0, 0},            // the gap on the first line
        {625, 5, true, 2, AsciiPane, 62, 0},
        {775, 5, false, 0, 0, 0, 0},            // past the ASCII column
        {315, 64, false, 0, 0, 0, 0},           // under the page
        {-1, 5, false, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        const gui::Hit hit = gui::hitTest(c.x, c.y, layout);
        ASSERT_EQ(hit.found, c.found) << c.x << "," << c.y;
        if (!hit.found) continue;
        EXPECT_EQ(hit.cursor, c.cursor) << c.x << "," << c.y;
        EXPECT_EQ(hit.pane, c.pane) << c.x << "," << c.y;
        EXPECT_EQ(hit.column, c.column) << c.x << "," << c.y;
        EXPECT_EQ(hit.row, c.row) << c.x << "," << c.y;
    }
    gui::HitLayout small = layout;
    small.extent = 20;
    EXPECT_FALSE(gui::hitTest(700, 20, small).found);  // byte 26 of 20
    small.charWidth = 0;
    EXPECT_FALSE(gui::hitTest(315, 5, small).found);  // cells not measured yet
    EXPECT_EQ(gui::packCell(31, 2), (2LL << 32) | 31);
}

}  // namespace

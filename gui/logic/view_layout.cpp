// The buffer view's layout, scrolling, cursor movement and hit test on given cell metrics.
#include "gui/logic/view_layout.h"

#include <algorithm>
#include <cstdint>

namespace gui {

// Each byte takes four cells, three in the hex pane and one in the ASCII pane; the result is at
// least 1, also for a character width of 0 or less.
int bytesForWidth(int width, int charWidth, int margins) {
    if (charWidth <= 0) return 1;
    const int n = (width / charWidth - margins - kLineOverheadCells) / 4;
    return n > 0 ? n : 1;
}

PageLines linesForHeight(int height, int charHeight, int top, int bottom, int bpl, int size) {
    // A character height of 0 or less gives one line.
    PageLines page{charHeight > 0 ? height / charHeight - top - bottom : 1, false};
    // When a page holds more than size bytes, the line count becomes size/bpl rounded to nearest,
    // plus one for a partial line. For size 100 and bpl 16: (100+8)/16 = 6, and 100 % 16 = 4 makes
    // 7 lines with pageFits set.
    if (bpl > 0 && static_cast<long long>(bpl) * page.linesPerPage > size) {
        page.linesPerPage = (size + bpl / 2) / bpl;
        if (size % bpl != 0) {
            ++page.linesPerPage;
            page.pageFits = true;
        }
    }
    // A page without a line would never hold the cursor, and the paint's loop that brings the cursor onto the
    // page would not end.
    if (page.linesPerPage < 1) page.linesPerPage = 1;
    return page;
}

ViewSpot scrollStep(ScrollKind kind, long pos, ViewSpot at, int bpl, int linesPerPage, long extent) {
    const long B = bpl;
    const long P = B * linesPerPage;
    const long S = extent;
    const long T0 = at.top;
    long T = at.top;
    long C = at.cursor;
    switch (kind) {
    case ScrollKind::LineDown:
        // The view scrolls only while the page does not yet reach the end of the extent.
        if (T < S - P) {
            T += B;
            if (C < T) C = T;
        }
        break;
    case ScrollKind::LineUp:
        if (T > 0) {
            T = std::max(T - B, 0L);
            if (C < T) C = T;
            if (C >= T + P) C -= B;
        }
        break;
    case ScrollKind::PageDown:
        if (T < S - P) {
            T += P;
            if (T > S - P) {
                long k = 1;
                while (T + P + k * B < S) ++k;
                T = S - k * B;
            }
            if (C < T) C = T;
        }
        break;
    case ScrollKind::PageUp:
        if (T > 0) {
            T = std::max(T - P, 0L);
            C = std::max(C - P, 0L);
        }
        break;
    case ScrollKind::ThumbTrack:
        // A thumb dragged past the last line (the bar's range is the library's) shows the last line.
        T = std::max(pos, 0L) * B;
        // (S-1)/B*B is the start of the last line, so S 100 and B 16 cap T at 96.
        if (S > 0) T = std::min(T, (S - 1) / B * B);
        C = T;
        break;
    case ScrollKind::Other:
        break;
    }
    // A cursor the page has left behind follows it by the distance the page moved.
    const long moved = T > T0 ? T - T0 : T0 - T;
    if (C < T) C += moved;
    if (C >= T + P) C -= moved;
    T = std::max(T, 0L);
    // The cursor is clamped to the last byte; an empty extent gives 0.
    C = std::clamp(C, 0L, std::max(S - 1, 0L));
    return {T, C};
}

bool makeInView(long index, long& top, int bpl, int linesPerPage) {
    const long page = static_cast<long>(bpl) * linesPerPage;
    if (top <= index && index < top + page) return false;
    // Puts the index's line a third of the page down: index 200, bpl 16 and 12 lines give 192 -
    // 4*16 = 128.
    top = std::max(index / bpl * bpl - static_cast<long>(linesPerPage / 3) * bpl, 0L);
    return true;
}

namespace {

CursorSpot placed(CursorSpot at, long wanted, int pane, long extent) {
    at.pane = pane;
    // A target outside the extent keeps the old cursor but still takes the new pane.
    if (wanted >= 0 && wanted < extent) at.cursor = wanted;
    return at;
}

}  // namespace

CursorSpot moveCursor(CursorSpot at, int dx, int dy, int bpl, long extent) {
    const long c = at.cursor;
    const long down = static_cast<long>(dy) * bpl;
    switch (at.pane) {
    case HighNibble:
        // Left from a high nibble goes to the previous byte's low nibble; at byte 0 it stays on
        // the high nibble.
        if (dx < 0) return c == 0 ? placed(at, c + down, HighNibble, extent) : placed(at, c - 1 + down, LowNibble, extent);
        if (dx > 0) return placed(at, c + down, LowNibble, extent);
        return placed(at, c + down, HighNibble, extent);
    case LowNibble:
        if (dx > 0) return placed(at, c + 1 + down, HighNibble, extent);
        return placed(at, c + down, dx < 0 ? HighNibble : LowNibble, extent);
    default:
        // In the ASCII pane, dx moves whole bytes.
        return placed(at, c + dx + down, at.pane, extent);
    }
}

CursorSpot selectMoveCursor(CursorSpot at, int dx, int dy, int bpl, long extent) {
    // A sideways move outside the ASCII pane always lands on the high nibble.
    const int pane = at.pane != AsciiPane && dx != 0 ? HighNibble : at.pane;
    return placed(at, at.cursor + dx + static_cast<long>(dy) * bpl, pane, extent);
}

Hit hitTest(int x, int y, const HitLayout& l) {
    const Hit none{false, 0, 0, 0, 0};
    if (l.charWidth <= 0 || l.charHeight <= 0 || x < 0 || y < 0) return none;
    const int row = y / l.charHeight;
    // The row under the page is not drawn: nothing there to click on.
    if (row >= l.linesPerPage) return none;
    const long b = static_cast<long>(row) * l.bpl;
    // The test is b > extent, not >=: a row starting at extent passes here and is refused by the
    // cursor check below.
    if (b > l.extent) return none;
    const int col = x / l.charWidth;
    const int hexCol = l.hexX / l.charWidth;
    const int asciiCol = l.asciiX / l.charWidth;
    Hit hit{true, 0, HighNibble, col, row};
    if (col < hexCol) {
        hit.cursor = l.top + b;
        hit.column = hexCol;
    } else if (col < hexCol + 3 * l.bpl) {
        const int k = col - hexCol;
        if (k % 3 == 0) {
            hit.cursor = l.top + b + k / 3;
        } else {
            hit.cursor = l.top + b + (k - 1) / 3;
            // Cells k=1 and 2 are byte 0's high and low nibbles at hexCol and hexCol+1; k=3 (k % 3
            // == 0) is byte 1 with the column left at col; k=4 and 5 are byte 1's nibbles.
            hit.pane = (k - 1 - (k - 1) / 3) % 2 != 0 ? LowNibble : HighNibble;
            hit.column = hexCol + k - 1;
        }
    } else {
        if (col > asciiCol + l.bpl) return none;
        hit.cursor = l.top + b + col - asciiCol;
        hit.pane = AsciiPane;
    }
    if (hit.cursor < 0 || hit.cursor >= l.extent) return none;
    return hit;
}

long long packCell(int column, int row) {
    // The row goes in the high 32 bits and the column in the low 32, both unsigned so a negative
    // column cannot spread its sign into the row; packCell(3, 2) is 0x200000003.
    return static_cast<long long>(static_cast<std::uint64_t>(static_cast<std::uint32_t>(row)) << 32 |
                                  static_cast<std::uint32_t>(column));
}

}  // namespace gui

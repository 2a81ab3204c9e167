// The buffer view's arithmetic without a display: how many bytes and lines fit, where the page's top goes when
// it scrolls, how the cursor moves between bytes and nibbles, and which byte a click lands on. All of it works
// on given cell metrics, so the view only measures its font and draws.
//
// Indices count from the shown buffer's data pointer; `extent` is the number of bytes the view may touch. Every
// index these functions give lies inside the extent (0 to extent - 1) when the extent is not empty.
#pragma once

namespace gui {

// Where typing goes: the ASCII column, or the high or low nibble of the hex column.
enum Pane : int { AsciiPane = 1, HighNibble = 2, LowNibble = 3 };

// The cells a line of bpl bytes takes, besides its bytes: the address (ten cells), the two blanks before the
// ASCII column and two spare cells. Each byte takes four cells (three hex, one ASCII).
inline constexpr int kLineOverheadCells = 14;

// Bytes per line for a drawing area `width` pixels wide with cells `charWidth` wide and `margins` cells left
// out: at least 1.
int bytesForWidth(int width, int charWidth, int margins);

struct PageLines {
    int linesPerPage;
    bool pageFits;  // the whole buffer fits on the page and its last line is short
};
// Lines on a page `height` pixels high with `charHeight` lines, `top` and `bottom` lines left out, for a buffer
// of `size` bytes at bpl per line. Never fewer than 1 line, so a page always holds the cursor's line.
PageLines linesForHeight(int height, int charHeight, int top, int bottom, int bpl, int size);

// The top of the page and the cursor.
struct ViewSpot {
    long top;
    long cursor;
};

enum class ScrollKind { LineUp, LineDown, PageUp, PageDown, ThumbTrack, Other };

// One step of the vertical scroll bar (or of a key that scrolls), `pos` being the thumb's line for ThumbTrack.
// The cursor follows the page: it is moved onto it when the page leaves it behind.
ViewSpot scrollStep(ScrollKind kind, long pos, ViewSpot at, int bpl, int linesPerPage, long extent);

// The top that shows index: unchanged (and false) when index lies on the page (top <= index < top + page),
// otherwise the index's line a third of a page from the top, at least 0 (and true).
bool makeInView(long index, long& top, int bpl, int linesPerPage);

// The cursor and pane after a move by dx cells (-1, 0, +1) and dy lines: in a hex pane a cell is a nibble, in
// the ASCII pane a byte. A cursor that would leave the extent stays (a pane change stands).
struct CursorSpot {
    long cursor;
    int pane;
};
CursorSpot moveCursor(CursorSpot at, int dx, int dy, int bpl, long extent);
// The same for a move that grows a selection: whole bytes, so a hex pane goes to the high nibble.
CursorSpot selectMoveCursor(CursorSpot at, int dx, int dy, int bpl, long extent);

// The cell metrics and column positions of the drawing a click is tested against.
struct HitLayout {
    int charWidth;
    int charHeight;
    int hexX;
    int asciiX;
    int bpl;
    int linesPerPage;
    long top;
    long extent;
};
struct Hit {
    bool found;
    long cursor;
    int pane;
    int column;  // the caret's cell column and row
    int row;
};
// The byte and pane under the pixel (x, y); found is false where no byte is (past the ASCII column, below the
// page or the extent, or before the cells are measured).
Hit hitTest(int x, int y, const HitLayout& layout);

// CalcPos' packed result: the cell column in the low 32 bits, the row in the high 32 bits; -1 for no position.
long long packCell(int column, int row);

}  // namespace gui

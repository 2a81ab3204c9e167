// The buffer viewer's view: drawing, scrolling, keys, mouse, Go to, Find, the clipboard and the scratch pad.
#include "gui/wx/buffer_view.h"

#include <algorithm>
#include <cstring>

#include <wx/clipbrd.h>
#include <wx/dcclient.h>
#include <wx/textdlg.h>

#include "devcmds/devcmds.h"
#include "gen/display.h"
#include "gui/logic/view_find.h"
#include "gui/logic/view_layout.h"
#include "gui/wx/buffer.h"
#include "gui/wx/text_bytes.h"

namespace {

// Maps a nibble to its uppercase digit; callers index it with b >> 4 and b & 15, so the index
// stays within 0..15. For example, 0xA7 gives 'A' and '7'.
constexpr char hextable[] = "0123456789ABCDEF";

// Bytes from 0x20 to 0x7E are shown as themselves, and any other byte as '.', in both line drawers
// and the cursor cell. For example, 0x0A shows as '.'.
bool isPrintable(unsigned char b) { return b >= 0x20 && b <= 0x7E; }

// Turns the window's vertical scroll events into the kinds gui::scrollStep takes. Any other event
// type becomes Other, and what that does is left to gui::scrollStep.
gui::ScrollKind scrollKindOf(wxEventType type) {
    if (type == wxEVT_SCROLLWIN_LINEUP) return gui::ScrollKind::LineUp;
    if (type == wxEVT_SCROLLWIN_LINEDOWN) return gui::ScrollKind::LineDown;
    if (type == wxEVT_SCROLLWIN_PAGEUP) return gui::ScrollKind::PageUp;
    if (type == wxEVT_SCROLLWIN_PAGEDOWN) return gui::ScrollKind::PageDown;
    if (type == wxEVT_SCROLLWIN_THUMBTRACK) return gui::ScrollKind::ThumbTrack;
    return gui::ScrollKind::Other;
}

// The view's colours and font on a device context, before any drawing.
void prepareDC(wxDC& dc, const wxFont& font) {
    // Solid background mode makes each DrawText paint its own cell background, which the selection
    // and cursor colours depend on.
    dc.SetFont(font);
    dc.SetBackgroundMode(wxSOLID);
    dc.SetBackground(*wxWHITE_BRUSH);
    dc.SetTextForeground(*wxBLACK);
    dc.SetTextBackground(*wxWHITE);
}

}  // namespace

// Keys, mouse, paint, own size and scroll come here; the erase event gets a handler that does
// nothing.
wxBEGIN_EVENT_TABLE(MyBufferView, wxScrolledWindow)
    EVT_KEY_DOWN(MyBufferView::OnKeyDown)
    EVT_KEY_UP(MyBufferView::OnKeyUp)
    EVT_CHAR(MyBufferView::OnChar)
    EVT_TEXT(wxID_ANY, MyBufferView::OnText)
    EVT_MOUSE_EVENTS(MyBufferView::OnMouseEvent)
    EVT_PAINT(MyBufferView::OnPaint)
    EVT_SIZE(MyBufferView::OnOwnSize)
    EVT_SCROLLWIN(MyBufferView::OnScroll)
    EVT_ERASE_BACKGROUND(MyBufferView::OnErase)
wxEND_EVENT_TABLE()

MyBufferView::MyBufferView(MyBufferFrame* owner, wxPoint pos, wxSize size)
    : wxScrolledWindow(owner, wxID_ANY, pos, size, wxVSCROLL | wxWANTS_CHARS | wxFULL_REPAINT_ON_RESIZE, "panel"),
      frame(owner),
      font(12, wxFONTFAMILY_TELETYPE, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_NORMAL, false, wxEmptyString) {
    // The scrolled window's own handling of scroll, size, key and wheel events would move the window's
    // contents: the view scrolls by its top line, in its own handlers, so that handling is taken off.
    DeleteEvtHandler();
    // The view paints its whole area itself (UpdateSizes clears it), so no system erase is wanted.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    // Only `current` is reset. Both stored contexts are copied from it below, so each buffer
    // starts at top 0 and cursor 0, with no selection.
    InitContext();
    current.kind = ReadBufferView;
    current.viewBuffer = &ibuf;
    current.size = ibuf.size;
    // The write context takes every field of the read context and then changes only its kind and
    // buffer. Extent caps whatever size it holds by obuf's space.
    writeContext = current;
    writeContext.kind = WriteBufferView;
    writeContext.viewBuffer = &obuf;
    // Holds the read buffer's place until the first switch; swapIn overwrites it each time the
    // read buffer is parked.
    readContext = current;
    frame->SetTitle("Read Buffer");
    SetFont(font);
}

// Resets the cursor, the pane, the selection (-1 for none), the find history and the found flags
// of the current context. Kind, buffer and size stay. The constructor and Clear use it.
void MyBufferView::InitContext() {
    current.top = 0;
    current.cursor = 0;
    current.pane = gui::HighNibble;
    current.selStart = -1;
    current.selEnd = -1;
    current.caretX = 0;
    current.caretY = 0;
    current.lastHexFind.clear();
    current.lastAsciiFind.clear();
    current.hexFound = false;
    current.asciiFound = false;
}

// The number of bytes the view shows: the context's size capped by the buffer's space, and never
// below zero. A missing buffer or missing data gives 0. For example, size 4096 with space 2048
// gives 2048, and size -5 gives 0.
int MyBufferView::Extent() const {
    const Buffer* b = current.viewBuffer;
    if (b == nullptr || b->data == nullptr) return 0;
    return std::max(0, std::min(current.size, b->space));
}

bool MyBufferView::hasMemory() const { return Extent() > 0; }

// The extent shrinks when a script moves the data pointer on: the cursor, the top and the selection follow it.
void MyBufferView::keepInExtent() {
    // For example, ext 100, cursor 150 and top 120 give cursor 99 and top 99. The selection ends
    // clamp to ext, not ext - 1, because selEnd is exclusive. An empty extent leaves everything
    // unchanged.
    const int ext = Extent();
    if (ext == 0) return;
    current.cursor = std::clamp(current.cursor, 0, ext - 1);
    current.top = std::clamp(current.top, 0, current.cursor);
    if (current.selStart != -1) {
        current.selStart = std::clamp(current.selStart, 0, ext);
        current.selEnd = std::clamp(current.selEnd, 0, ext);
    }
}

// ---- layout and drawing

int MyBufferView::CalcPageWidth(wxSize size, int margins) {
    // Before the first measuring it returns 32 without storing it; after that it stores and
    // returns what gui::bytesForWidth gives for the width.
    if (!metricsKnown) return 32;
    bytesPerLine = gui::bytesForWidth(size.GetWidth(), charWidth, margins);
    return bytesPerLine;
}

// The font is a teletype family, so the width of "W" stands for every cell. The lower bound of 1
// keeps the later divisions and multiplications by cell size meaningful.
void MyBufferView::UpdateSizes(int left, int top, int right, int bottom, wxDC& dc) {
    const wxSize area = dc.GetSize();
    wxCoord w = 0;
    wxCoord h = 0;
    dc.GetTextExtent("W", &w, &h);
    charWidth = std::max(1, static_cast<int>(w));
    charHeight = std::max(1, static_cast<int>(h));
    // Fills the whole area with the white background brush. With erasing switched off, this is
    // what wipes the previous drawing.
    dc.Clear();
    metricsKnown = true;
    // While printing, the caret and the bytes per line are kept, so the printed lines have the
    // screen's width and only the number of lines is worked out for the page.
    if (sizeState != SizePrinting) {
        CreateEditCaret();
        bytesPerLine = CalcPageWidth(area, left + right);
    }
    const gui::PageLines page =
        gui::linesForHeight(area.GetHeight(), charHeight, top, bottom, bytesPerLine, current.size);
    linesPerPage = page.linesPerPage;
    pageFits = page.pageFits;
    // The cursor is brought onto the page before the bar is set, so the bar reflects the final
    // top.
    if (sizeState != SizePrinting) {
        MakeInView(current.cursor);
        UpdateScrollbars();
    }
    // Every call ends in the settled state, a printing one included.
    sizeState = SizeSettled;
}

// What one drawing needs besides the layout: the bytes, the bold stretch and the selection as shown.
struct MyBufferView::DrawPass {
    // Points at the viewed buffer's data. Indices come from DoDraw's range, which stops at the
    // extent.
    const unsigned char* bytes;
    long viewlimit;  // the bytes below it are bold
    bool printing;
    long selFrom;  // the selection, lower end first; -1 when there is none
    long selTo;
    bool hexSelection;  // the selection is shown in the hex column, or in the ASCII column
    bool asciiSelection;
    wxFont bold;
    // Half-open [selFrom, selTo). With -1 and -1 no index passes, since i >= -1 and i < -1 cannot
    // both hold.
    bool selected(long i) const { return i >= selFrom && i < selTo; }
};

// A start of 0 or more prints length bytes from start; -1 draws the screen from the top line to
// the end of the extent. For example, start 256, length 512 and ext 600 give end 600.
void MyBufferView::DoDraw(wxDC& dc, long start, long length, int left, int top, int right, int bottom) {
    const bool printing = start >= 0;
    const long ext = Extent();
    const long first = printing ? start : current.top;
    const long end = length < 0 ? ext : std::min(ext, start + length);
    // In the read buffer the bytes below last_size are bold; the write buffer has no bold stretch.
    // A printed selection turns the stretch off, so bold then marks only the selection.
    long viewlimit = current.kind == ReadBufferView ? last_size : 0;
    if (printing && current.selStart != -1) viewlimit = 0;
    filledLength = last_size;
    // With nothing to show, the screen is cleared and neither the layout nor the caret is touched.
    if (ext == 0) {
        if (!printing) dc.Clear();
        return;
    }
    // Done before the layout, so MakeInView in UpdateSizes sees a cursor within the data.
    keepInExtent();
    UpdateSizes(left, top, right, bottom, dc);
    measureColumns(dc, left);

    DrawPass pass{current.viewBuffer->data, viewlimit, printing, -1, -1, false, false, font};
    pass.bold.SetWeight(wxFONTWEIGHT_BOLD);
    GetSel(&pass.selFrom, &pass.selTo);
    // The selection is shown in one column only: the hex column while either nibble pane is
    // active, the ASCII column otherwise.
    pass.hexSelection = pass.selFrom != -1 && current.pane != gui::AsciiPane;
    pass.asciiSelection = pass.selFrom != -1 && current.pane == gui::AsciiPane;

    const int y0 = top * charHeight;
    for (int line = 0; line < linesPerPage; ++line) {
        const long p = first + static_cast<long>(line) * bytesPerLine;
        if (p >= end) break;
        const long lineEnd = std::min(p + bytesPerLine, end);
        const int y = y0 + line * charHeight;
        dc.SetFont(font);
        // Eight hex digits and two blanks, the same text measureColumns measures for the start of
        // the hex column.
        dc.DrawText(wxString::Format("%08lX  ", static_cast<unsigned long>(p)), addressX, y);
        // Cell by cell where the selection's colours (or, printed, its weight) change within the line.
        if (pass.hexSelection || pass.asciiSelection || printing)
            drawLineByCells(dc, pass, p, lineEnd, y);
        else
            drawLineByRuns(dc, pass, p, lineEnd, y);
    }
    dc.SetFont(font);
    // The caret position is set after the lines, and the cursor cell is drawn last so that it
    // covers the byte's ordinary text; it is left out of print.
    RepositionCaret(current.cursor);
    if (!printing) drawCursorCell(dc);
}

// The x of the three columns: the address after `left` cells, the hex column after it, the ASCII column after a
// whole line of hex cells and two blanks.
void MyBufferView::measureColumns(wxDC& dc, int left) {
    // The width of `left` 'w's gives the address x; the hex column follows the measured address
    // field. The ASCII column follows bytesPerLine "FF " cells and two blanks: with 16 bytes that
    // is 50 cells of text.
    addressX = left > 0 ? dc.GetTextExtent(wxString(left, 'w')).GetWidth() : 0;
    hexX = addressX + dc.GetTextExtent("00000000  ").GetWidth();
    wxString cells;
    for (int k = 0; k < bytesPerLine; ++k) cells += "FF ";
    asciiX = hexX + dc.GetTextExtent(cells + "  ").GetWidth();
}

void MyBufferView::drawLineByCells(wxDC& dc, const DrawPass& pass, long from, long to, int y) {
    // Each byte is drawn twice, as its hex cell (three characters wide) and as its ASCII
    // character, both at column c of the line.
    for (long i = from; i < to; ++i) {
        const int c = static_cast<int>(i - from);
        const unsigned char b = pass.bytes[i];
        const wxString hex = wxString::Format("%c%c ", hextable[b >> 4], hextable[b & 15]);
        const wxString ch(static_cast<wxChar>(isPrintable(b) ? b : '.'));
        for (int column = 0; column < 2; ++column) {
            // A byte counts as selected only in the column where the selection is shown.
            const bool inSelection = (column == 0 ? pass.hexSelection : pass.asciiSelection) && pass.selected(i);
            // Printed, the selection is bold (and the bold stretch is off while there is one).
            const bool heavy = (pass.printing && inSelection) || i < pass.viewlimit;
            dc.SetFont(heavy ? pass.bold : font);
            // On paper the colours stay black on white; only the weight marks the selection.
            if (!pass.printing) {
                dc.SetTextForeground(inSelection ? *wxWHITE : *wxBLACK);
                dc.SetTextBackground(inSelection ? *wxBLUE : *wxWHITE);
            }
            if (column == 0)
                dc.DrawText(hex, hexX + 3 * c * charWidth, y);
            else
                dc.DrawText(ch, asciiX + c * charWidth, y);
        }
    }
    // Leaves the DC in the plain colours that the later drawing expects.
    if (!pass.printing) {
        dc.SetTextForeground(*wxBLACK);
        dc.SetTextBackground(*wxWHITE);
    }
}

// Whole runs: the bold stretch, then the rest of the line in normal weight.
void MyBufferView::drawLineByRuns(wxDC& dc, const DrawPass& pass, long from, long to, int y) {
    // Clamps the bold limit into the line. For example, with from 32, to 48 and viewlimit 40,
    // bytes 32..39 are bold and the rest normal. With viewlimit 0, boldEnd is 32 and nothing is
    // bold.
    const long boldEnd = std::clamp(pass.viewlimit, from, to);
    wxString hexBold, hexNormal, asciiBold, asciiNormal;
    for (long i = from; i < to; ++i) {
        const unsigned char b = pass.bytes[i];
        wxString& hex = i < boldEnd ? hexBold : hexNormal;
        hex += hextable[b >> 4];
        hex += hextable[b & 15];
        hex += ' ';
        (i < boldEnd ? asciiBold : asciiNormal) += static_cast<wxChar>(isPrintable(b) ? b : '.');
    }
    // The normal hex run starts after the bold run's measured width. The normal ASCII run starts
    // one cell per bold character after the column start.
    int hexNormalX = hexX;
    if (!hexBold.empty()) {
        dc.SetFont(pass.bold);
        dc.DrawText(hexBold, hexX, y);
        hexNormalX += dc.GetTextExtent(hexBold).GetWidth();
        dc.DrawText(asciiBold, asciiX, y);
    }
    dc.SetFont(font);
    // Empty only when the whole line lies in the bold stretch.
    if (!hexNormal.empty()) {
        dc.DrawText(hexNormal, hexNormalX, y);
        dc.DrawText(asciiNormal, asciiX + static_cast<int>(asciiBold.length()) * charWidth, y);
    }
}

// The cursor's cell in inverse video: its first digit, its second digit or its character.
void MyBufferView::drawCursorCell(wxDC& dc) {
    // Index of the cursor relative to the top; a cursor off the page draws nothing. The cell is
    // drawn at caretPos, which RepositionCaret set.
    const long r = current.cursor - current.top;
    if (r < 0 || r >= static_cast<long>(bytesPerLine) * linesPerPage) return;
    const unsigned char b = current.viewBuffer->data[current.cursor];
    wxChar ch = '.';
    // The high nibble pane shows the first digit, the low nibble pane the second, and the ASCII
    // pane the character or '.' for a byte that is not printable.
    if (current.pane == gui::HighNibble)
        ch = hextable[b >> 4];
    else if (current.pane == gui::LowNibble)
        ch = hextable[b & 15];
    else if (isPrintable(b))
        ch = b;
    dc.SetFont(font);
    dc.SetTextForeground(*wxWHITE);
    dc.SetTextBackground(*wxBLACK);
    dc.DrawText(wxString(ch), caretPos);
    dc.SetTextForeground(*wxBLACK);
    dc.SetTextBackground(*wxWHITE);
}

void MyBufferView::OnPaint(wxPaintEvent&) {
    wxPaintDC dc(this);
    DoPrepareDC(dc);
    prepareDC(dc, font);
    // While set, Update and SetCaretPos ask for no further repaint, so drawing cannot queue
    // another paint of itself.
    painting = true;
    // After a size change, the top steps down one line at a time until the cursor is on the page.
    // For example, with a page of 16*20 = 320 bytes, cursor 700 and top 0, the top ends at 384.
    if (needsLayout) {
        UpdateSizes(0, 0, 0, 0, dc);
        const long page = static_cast<long>(bytesPerLine) * linesPerPage;
        while (current.cursor >= current.top + page) current.top += bytesPerLine;
        needsLayout = false;
    }
    DoDraw(dc, -1, -1, 0, 0, 0, 0);
    painting = false;
}

// Inside a paint it does nothing; otherwise it asks for a repaint without erasing and has it done
// at once. The base class is named so the call does not come back here.
void MyBufferView::Update() {
    if (painting) return;
    Refresh(false);
    wxWindow::Update();
}

// Left empty so the system never erases the background; each paint clears and redraws it.
void MyBufferView::OnErase(wxEraseEvent&) {}

// Receives the frame's size event. Above 500 wide or 400 high, the view takes that size; either
// way the layout is redone at the next paint.
void MyBufferView::OnSize(wxSizeEvent& event) {
    const wxSize size = event.GetSize();
    if (size.GetWidth() > 500 || size.GetHeight() > 400) SetSize(0, 0, size.GetWidth(), size.GetHeight());
    sizeState = SizeChanged;
    needsLayout = true;
    Refresh(false);
    event.Skip();
}

// The view's own size event: the layout is redone at the next paint, and the event goes on.
void MyBufferView::OnOwnSize(wxSizeEvent& event) {
    sizeState = SizeChanged;
    needsLayout = true;
    Refresh(false);
    event.Skip();
}

// ---- scrolling and the cursor

void MyBufferView::OnScroll(wxScrollWinEvent& event) {
    // Only the vertical bar is acted on; the view has no horizontal scrolling.
    if (event.GetOrientation() == wxVERTICAL) OnVScroll(event.GetEventType(), event.GetPosition());
}

void MyBufferView::OnVScroll(wxEventType type, int pos) {
    if (!hasMemory()) return;
    keepInExtent();
    // gui::scrollStep gives the new top and cursor for the event; pos matters for thumb tracking.
    const gui::ViewSpot spot = gui::scrollStep(scrollKindOf(type), pos, {current.top, current.cursor},
                                               bytesPerLine, linesPerPage, Extent());
    current.top = static_cast<int>(spot.top);
    current.cursor = static_cast<int>(spot.cursor);
    // The bar's thumb may have been moved by the window system: it is set whatever it was last set to.
    scrollPos = current.top / bytesPerLine;
    SetScrollPos(wxVERTICAL, scrollPos);
    Update();
    RepositionCaret(current.cursor);
}

// Forgets the cached position and range so that the next UpdateScrollbars sets the bar even when
// neither value changed.
void MyBufferView::AdjustScrollbars() {
    scrollPos = -1;
    scrollRange = -1;
    UpdateScrollbars();
}

void MyBufferView::UpdateScrollbars() {
    const int pos = current.top / bytesPerLine;
    // The extent in whole lines minus one, at least 1. For example, 4096 bytes at 16 per line give
    // 256 lines and range 255, with a thumb of one line.
    const int range = std::max(1, Extent() / bytesPerLine - 1);
    if (pos == scrollPos && range == scrollRange) return;
    scrollPos = pos;
    scrollRange = range;
    SetScrollbar(wxVERTICAL, pos, 1, range, true);
}

bool MyBufferView::MakeInView(long index) {
    long top = current.top;
    // Works on a copy of the top and reports whether gui::makeInView had to move it.
    const bool moved = gui::makeInView(index, top, bytesPerLine, linesPerPage);
    current.top = static_cast<int>(top);
    return moved;
}

void MyBufferView::ScrollIntoView(long index) {
    // The bar and the screen are refreshed only when the top moved.
    if (!MakeInView(index)) return;
    UpdateScrollbars();
    Update();
}

// Only records the cell size; the visible cursor is the inverse cell drawDraw paints.
void MyBufferView::CreateEditCaret() { caretSize = wxSize(charWidth, charHeight); }

void MyBufferView::SetCaretPos(wxPoint pos) {
    caretPos = pos;
    // The cursor cell is drawn by the paint handler: a move outside it asks for one.
    if (!painting) Refresh(false);
}

// x by pane, for c = 3 and charWidth 8: high nibble hexX + 72, low nibble hexX + 80, ASCII asciiX
// + 24. y is the row times charHeight, counted from the view's top edge.
void MyBufferView::RepositionCaret(long index) {
    const long r = index - current.top;
    const int c = static_cast<int>(r % bytesPerLine);
    const int row = static_cast<int>(r / bytesPerLine);
    int x = asciiX + c * charWidth;
    if (current.pane == gui::HighNibble) x = hexX + 3 * c * charWidth;
    if (current.pane == gui::LowNibble) x = hexX + charWidth + 3 * c * charWidth;
    current.caretX = x;
    current.caretY = row * charHeight;
    SetCaretPos(wxPoint(current.caretX, current.caretY));
}

void MyBufferView::Move(int dx, int dy) {
    const gui::CursorSpot spot =
        gui::moveCursor({current.cursor, current.pane}, dx, dy, bytesPerLine, Extent());
    current.cursor = static_cast<int>(spot.cursor);
    current.pane = static_cast<gui::Pane>(spot.pane);
    RepositionCaret(current.cursor);
    // A cursor just off the page scrolls by one line; ScrollIntoView then covers any longer jump.
    if (current.cursor < current.top)
        OnVScroll(wxEVT_SCROLLWIN_LINEUP, 0);
    else if (current.cursor >= current.top + bytesPerLine * linesPerPage)
        OnVScroll(wxEVT_SCROLLWIN_LINEDOWN, 0);
    ScrollIntoView(current.cursor);
}

void MyBufferView::SelectMove(int dx, int dy) {
    const gui::CursorSpot spot =
        gui::selectMoveCursor({current.cursor, current.pane}, dx, dy, bytesPerLine, Extent());
    current.cursor = static_cast<int>(spot.cursor);
    current.pane = static_cast<gui::Pane>(spot.pane);
    // Move(0, 0) places the caret and scrolls for the new cursor without stepping again.
    Move(0, 0);
}

// Returns -1 before the first measuring, with no data, or on a miss. A hit moves the cursor and
// the pane as a side effect and returns the cell packed with the column in the low 32 bits and the
// row above them, as OnMouseEvent unpacks it.
long long MyBufferView::CalcPos(int x, int y) {
    if (!metricsKnown || !hasMemory()) return -1;
    const gui::Hit hit = gui::hitTest(
        x, y, {charWidth, charHeight, hexX, asciiX, bytesPerLine, linesPerPage, current.top, Extent()});
    if (!hit.found) return -1;
    current.cursor = static_cast<int>(hit.cursor);
    current.pane = static_cast<gui::Pane>(hit.pane);
    return gui::packCell(hit.column, hit.row);
}

// ---- the two buffers

void MyBufferView::swapIn(ViewContext& park, ViewContext& next, const char* title) {
    // The parked context keeps its cursor, top, selection and find history for the next time that
    // buffer is viewed.
    park = current;
    current = next;
    frame->SetTitle(title);
    Refresh(false);
    UpdateScrollbars();
}

void MyBufferView::ViewWriteBuffer() {
    // Nothing happens when the write buffer is already shown, so its stored context is not
    // overwritten by itself.
    if (current.kind != WriteBufferView) swapIn(readContext, writeContext, "Write Buffer");
}

void MyBufferView::ViewReadBuffer() {
    if (current.kind != ReadBufferView) swapIn(writeContext, readContext, "Read Buffer");
}

// ---- selection

void MyBufferView::GetSel(long* start, long* end) {
    // The ends are given in order but stored as they are, so the anchor stays where the selection began.
    *start = std::min(current.selStart, current.selEnd);
    *end = std::max(current.selStart, current.selEnd);
}

// Stores the ends as given; -1 and -1 mean no selection.
void MyBufferView::SetSel(long start, long end) {
    current.selStart = static_cast<int>(start);
    current.selEnd = static_cast<int>(end);
}

void MyBufferView::removeSelection() {
    // Repaints only when there was a selection to remove.
    if (current.selStart == -1) return;
    SetSel(-1, -1);
    Update();
}

void MyBufferView::anchor() {
    // The start is set only when no selection exists yet, so further shifted moves extend from
    // where the selection began.
    if (current.selStart == -1) current.selStart = current.cursor;
}

// ---- keys and mouse

void MyBufferView::OnKeyDown(wxKeyEvent& event) {
    // With no data every key goes on unhandled.
    if (!hasMemory()) {
        event.Skip();
        return;
    }
    keepInExtent();
    const bool shift = event.ShiftDown();
    const bool ctrl = event.ControlDown();
    // Taken after keepInExtent, so they describe the clamped state.
    const int bpl = bytesPerLine;
    const int ext = Extent();
    int dx = 0;
    int dy = 0;
    wxEventType scroll = 0;
    bool handled = true;
    switch (event.GetKeyCode()) {
    case WXK_TAB:
        // Tab moves from either nibble pane to ASCII, and from ASCII to the high nibble. It skips
        // the selection handling below.
        current.pane = current.pane == gui::AsciiPane ? gui::HighNibble : gui::AsciiPane;
        Move(0, 0);
        break;
    case WXK_LEFT: dx = -1; break;
    case WXK_RIGHT: dx = 1; break;
    case WXK_UP: dy = -1; break;
    case WXK_DOWN: dy = 1; break;
    case WXK_PAGEUP: scroll = wxEVT_SCROLLWIN_PAGEUP; break;
    case WXK_PAGEDOWN: scroll = wxEVT_SCROLLWIN_PAGEDOWN; break;
    case WXK_HOME:
    case WXK_END: break;
    default: handled = false;
    }
    const int code = event.GetKeyCode();
    // Shift anchors the selection before the move; any other handled key drops it.
    if (handled && code != WXK_TAB) {
        if (shift)
            anchor();
        else
            removeSelection();
        if (dx != 0 || dy != 0) {
            if (shift)
                SelectMove(dx, dy);
            else
                Move(dx, dy);
        } else if (scroll != 0) {
            // The page scroll moves the top and the cursor; Move(0, 0) then places the caret for
            // them.
            OnVScroll(scroll, 0);
            Move(0, 0);
        } else if (code == WXK_HOME) {
            if (ctrl) OnVScroll(wxEVT_SCROLLWIN_THUMBTRACK, 0);
            current.cursor = ctrl ? 0 : current.cursor / bpl * bpl;
            Move(0, 0);
        } else if (ctrl) {  // Ctrl-End: the last byte, its line on the last page
            // Puts the top line so that the last line ends the page. For example, ext 1000, 16 per
            // line and 20 lines give (1000 + 8) / 16 - 20 = 43. A page that holds everything, or a
            // negative line, gives 0.
            int line = (ext + bpl / 2) / bpl - linesPerPage;
            if (pageFits || line < 0) line = 0;
            OnVScroll(wxEVT_SCROLLWIN_THUMBTRACK, line);
            current.cursor = ext - 1;
            Move(0, 0);
        } else {
            // End goes to the line's last byte, capped at the last byte of the data: cursor 37
            // becomes 47, or 39 when ext is 40.
            current.cursor = std::min(current.cursor / bpl * bpl + bpl - 1, ext - 1);
            Move(0, 0);
        }
        if (shift) {
            // selEnd is exclusive. After a downward move in a hex pane it is one past the cursor,
            // so the cursor's byte is included.
            current.selEnd = current.cursor + (dy > 0 && current.pane != gui::AsciiPane ? 1 : 0);
            Update();
        }
    }
    // Set whenever a selection remains after a key. While it is set, typing keeps the selection,
    // and a key release with Shift held clears the flag.
    if (current.selStart != -1) keepSelection = true;
    // Keys the view does not take go on to the frame: its accelerators, and the character event of a key.
    if (!handled) event.Skip();
}

void MyBufferView::OnChar(wxKeyEvent& event) {
    if (!hasMemory()) {
        event.Skip();
        return;
    }
    keepInExtent();
    const int code = event.GetKeyCode();
    // Tab was already handled on key down.
    if (code == WXK_TAB) return;
    if (event.AltDown()) {
        event.Skip();
        return;
    }
    if (event.ControlDown()) {
        // Code 22 pastes the scratch pad at the cursor; code 3 copies to it only when a selection
        // exists. Any other control character goes on.
        if (code == 22) {
            DoPasteFromScratchPad();
        } else if (code == 3) {
            if (current.selStart != -1) DoCopyToScratchPad();
        } else {
            event.Skip();  // the frame's accelerators
        }
        return;
    }
    // Backspace only moves the cursor back a byte; the data is not changed.
    if (code == WXK_BACK) {
        if (current.cursor > 0) {
            --current.cursor;
            RepositionCaret(current.cursor);
            ScrollIntoView(current.cursor);
            Update();
        }
        return;
    }
    // The cursor is within a non-empty extent here, so the pointer is to a byte of the data.
    unsigned char* byte = current.viewBuffer->data + current.cursor;
    int nibble = -1;
    // Only the digits and lowercase a-f count as hex digits here; any other character goes on
    // unhandled.
    if (code >= '0' && code <= '9') nibble = code - '0';
    if (code >= 'a' && code <= 'f') nibble = code - 'a' + 10;
    // In the ASCII pane any code from 32 to 127 is written as it is.
    const bool asciiByte = current.pane == gui::AsciiPane && code >= 32 && code <= 127;
    const bool hexDigit = current.pane != gui::AsciiPane && nibble >= 0;
    if (!asciiByte && !hexDigit) {
        event.Skip();
        return;
    }
    if (!keepSelection) SetSel(-1, -1);
    // The high nibble pane replaces the top four bits and the low nibble pane the bottom four. For
    // example, 0x3C with 'a' typed becomes 0xAC in the high pane; 0x3C with '5' typed becomes 0x35
    // in the low pane.
    if (asciiByte)
        *byte = static_cast<unsigned char>(code);
    else if (current.pane == gui::HighNibble)
        *byte = static_cast<unsigned char>(nibble << 4 | (*byte & 0x0F));
    else
        *byte = static_cast<unsigned char>((*byte & 0xF0) | nibble);
    // Steps on as the Right key would, so the next typed digit or character goes to the next cell.
    Move(1, 0);
    Update();
}

void MyBufferView::OnKeyUp(wxKeyEvent& event) {
    // A release while Shift is still down ends the guard that keepSelection gives.
    if (keepSelection && event.ShiftDown()) keepSelection = false;
    event.Skip();
}

void MyBufferView::OnMouseEvent(wxMouseEvent& event) {
    // Every mouse event goes on; only a left press is acted on here. Focus is taken even when
    // there is no data, so that keys reach the view.
    event.Skip();
    if (!event.LeftDown()) return;
    SetFocus();
    if (!metricsKnown || !hasMemory()) return;
    keepInExtent();
    // Kept because CalcPos moves the cursor to the clicked byte.
    const int before = current.cursor;
    const long long cell = CalcPos(event.GetX(), event.GetY());
    // A shifted click on a byte starts the selection at the old cursor, replacing any anchor. An
    // unshifted click drops the selection, even on a miss.
    if (event.ShiftDown()) {
        if (cell != -1) current.selStart = before;
    } else {
        removeSelection();
    }
    if (cell == -1) return;
    // Unpacks CalcPos's cell; its column and row go to caretX and caretY, and the caret goes to
    // their pixel position.
    const int column = static_cast<int>(cell & 0xFFFFFFFF);
    const int row = static_cast<int>(cell >> 32);
    current.caretX = column;
    current.caretY = row;
    SetCaretPos(wxPoint(column * charWidth, row * charHeight));
    // As with the keys, selEnd is one past the clicked byte in the hex panes.
    if (event.ShiftDown()) current.selEnd = current.cursor + (current.pane != gui::AsciiPane ? 1 : 0);
    Update();
}

void MyBufferView::OnText(wxCommandEvent&) {}

// ---- Go to and Find

void MyBufferView::Goto(long index) {
    // Any index outside the data is ignored. For example, with ext 256, index 256 does nothing.
    if (index < 0 || index >= Extent()) return;
    current.cursor = static_cast<int>(index);
    RepositionCaret(index);
    ScrollIntoView(index);
    removeSelection();
    Update();
}

void MyBufferView::DoGoto() {
    wxTextEntryDialog dialog(frame, "Enter Address \n 0xhex or decimal", "Go to Address..", wxEmptyString,
                             wxOK | wxCANCEL);
    // Only OK navigates; gui::AsciiToLong parses the typed text.
    if (dialog.ShowModal() == wxID_OK) Goto(gui::AsciiToLong(gui::fromWx(dialog.GetValue()).c_str()));
}

int MyBufferView::FindIt(const char* pattern, long start, int length) {
    if (!hasMemory()) return -1;
    // The search runs over the extent only; -1 means nothing was found.
    return static_cast<int>(gui::FindIt(current.viewBuffer->data, Extent(), pattern, start, length));
}

int MyBufferView::Find(wxString text) {
    if (!hasMemory()) return 0;
    keepInExtent();
    std::string pattern;
    if (current.pane == gui::AsciiPane) {
        // The text is stored as the pane's last find before the search, whether or not it then
        // matches. Hex text is turned into its bytes.
        current.lastAsciiFind = text;
        pattern = gui::fromWx(text);
    } else {
        current.lastHexFind = text;
        pattern = gui::HexAsciiToBinaryString(gui::fromWx(text).c_str());
    }
    const int n = static_cast<int>(pattern.size());
    // Searches from the byte after the cursor, then wraps to the start. For example, with cursor
    // 100 and the only match at 40, the second search finds 40.
    int b = FindIt(pattern.data(), current.cursor + 1, n);
    if (b < 0) b = FindIt(pattern.data(), 0, n);
    if (b < 0) return 0;
    current.cursor = b;
    RepositionCaret(b);
    ScrollIntoView(b);
    // The match becomes the selection [b, b + n), with the cursor on its first byte.
    SetSel(b, b + n);
    Update();
    return 1;
}

int MyBufferView::DoFind() {
    const bool ascii = current.pane == gui::AsciiPane;
    // The dialog starts with the pane's last text. Cancel leaves the found flag as it was, and the
    // flag is returned.
    wxTextEntryDialog dialog(frame, ascii ? "Enter ASCII text to find" : "Enter Hex value to find", wxEmptyString,
                             ascii ? current.lastAsciiFind : current.lastHexFind, wxOK | wxCANCEL);
    bool& found = ascii ? current.asciiFound : current.hexFound;
    if (dialog.ShowModal() == wxID_OK) found = Find(dialog.GetValue()) != 0;
    return found ? 1 : 0;
}

void MyBufferView::DoFindAgain() {
    // Repeats with the stored text of the current pane. The flag it sets is what CanFindAgain
    // reports to enable Find again.
    bool& found = current.pane == gui::AsciiPane ? current.asciiFound : current.hexFound;
    found = Find(current.pane == gui::AsciiPane ? current.lastAsciiFind : current.lastHexFind) != 0;
    if (!found) return;
    Update();
    UpdateScrollbars();
}

bool MyBufferView::CanFindAgain() const {
    return current.pane == gui::AsciiPane ? current.asciiFound : current.hexFound;
}

// ---- Clear, the clipboard and the scratch pad

void MyBufferView::Clear() {
    if (!hasMemory()) return;
    // Zeroes the viewed bytes and resets the context, find history included. last_size 0 ends the
    // bold stretch.
    std::memset(current.viewBuffer->data, 0, static_cast<std::size_t>(Extent()));
    InitContext();
    last_size = 0;
    Update();
    RepositionCaret(current.cursor);
    UpdateScrollbars();
}

void MyBufferView::DoCopyToClipboard() {
    long s = -1;
    long e = -1;
    GetSel(&s, &e);
    // s == e covers both no selection (-1, -1) and an empty one.
    if (s == e || !hasMemory()) return;
    const Variant dump = printbuffer(current.viewBuffer, static_cast<int>(s), e - s);
    // A range the dump refuses gives the integer 1, which is no text to copy.
    if (dump.typeLetter() != DT_STRING) return;
    const std::string text = dump.scalar()->getstr();
    if (text.empty()) return;
    // Uses the clipboard, not the primary selection; after SetData the clipboard owns the data
    // object.
    wxTheClipboard->UsePrimarySelection(false);
    if (!wxTheClipboard->Open()) {
        display("Error opening the clipboard.\n");
        return;
    }
    if (!wxTheClipboard->SetData(new wxTextDataObject(gui::toWx(text)))) display("Error while copying to the clipboard.\n");
    wxTheClipboard->Close();
}

void MyBufferView::DoCopyToScratchPad() {
    long s = -1;
    long e = -1;
    GetSel(&s, &e);
    if (s == -1 || !hasMemory()) return;
    keepInExtent();
    // Read again because keepInExtent may have clamped the ends.
    GetSel(&s, &e);
    // Raw bytes of [s, e) go to the scratch pad, and the selection is dropped afterwards.
    scratchPad.assign(reinterpret_cast<const char*>(current.viewBuffer->data + s), static_cast<std::size_t>(e - s));
    SetSel(-1, -1);
    Update();
}

void MyBufferView::DoPasteFromScratchPad() {
    if (scratchPad.empty()) {
        display("No data in the ScratchPad.\n");
        removeSelection();
        Update();
        return;
    }
    // With a selection nothing is pasted. Otherwise the bytes overwrite the data at the cursor,
    // and the cursor does not move.
    if (current.selStart != -1 || !hasMemory()) return;
    keepInExtent();
    // Bytes that would run past the end of the extent are left out.
    const std::size_t room = static_cast<std::size_t>(Extent() - current.cursor);
    std::memcpy(current.viewBuffer->data + current.cursor, scratchPad.data(), std::min(room, scratchPad.size()));
    SetSel(-1, -1);
    Update();
}

void MyBufferView::DoPasteFromClipboard() {
    // Every failure is reported through display, and the clipboard is closed whenever it was
    // opened.
    wxTheClipboard->UsePrimarySelection(false);
    if (!wxTheClipboard->Open()) {
        display("Error opening the clipboard.\n");
        return;
    }
    if (!wxTheClipboard->IsSupported(wxDF_TEXT)) {
        display("Clipboard doesn't support requested format.\n");
    } else {
        // What a paste of text into the buffer would write is not defined: the text is fetched and left.
        wxTextDataObject text;
        if (!wxTheClipboard->GetData(text)) display("Error getting data from the clipboard.\n");
    }
    wxTheClipboard->Close();
}

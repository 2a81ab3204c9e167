// The buffer viewer's view: the read or the write buffer as a hex dump (address, hex and ASCII columns) with a
// block cursor, a selection, the last command's data in bold, editing in either column, Go to, Find, the
// clipboard and the scratch pad.
//
// Indices (top, cursor, selection, the addresses shown) count from the shown buffer's data pointer. The view's
// extent is the bytes from there to the end of the buffer's memory, re-read at every drawing and operation, so a
// script that moves the pointer with setptrs never makes the view touch a byte outside the buffer.
//
// The view is a scrolled window whose vertical scroll bar is its own: the frame gives it scroll units, but the
// window itself never scrolls (its view start stays 0, 0); the view moves its top line and sets the bar itself.
// It draws only in its paint handler (the cursor cell in inverse video there); Update asks for a repaint and has
// it done at once. It takes the keys it handles (Tab, the arrows, Home, End, the page keys, typed digits and
// characters, Backspace, Ctrl-C, Ctrl-V) and passes every other key on, so the frame's accelerators work with the
// focus in the view.
#pragma once

#include <string>

#include <wx/font.h>
#include <wx/scrolwin.h>

#include "device/buffers.h"
#include "gui/logic/view_layout.h"

class MyBufferFrame;
class wxDC;

// The buffer a view context shows.
enum ViewKind : int { ReadBufferView = 1, WriteBufferView = 2 };

// What the next layout of the view has to do besides measuring: nothing more, follow a new window size (the
// caret and the bytes per line are set anew, the cursor kept on the page), or lay out a printed page (which keeps
// the bytes per line and leaves the caret and the scroll bar alone).
enum SizeState : int { SizeSettled = 0, SizeChanged = 1, SizePrinting = 2 };

// One buffer as seen in the view. The view shows `current`; the other buffer's context is parked.
struct ViewContext {
    ViewKind kind = ReadBufferView;
    Buffer* viewBuffer = nullptr;  // ibuf for the read buffer, obuf for the write buffer
    int size = 0;                  // bytes the view covers: the buffers' size at construction
    int top = 0;                   // first byte of the first line shown
    int cursor = 0;                // the current byte
    gui::Pane pane = gui::HighNibble;  // where typing goes: the ASCII column, or a nibble of the hex column
    int selStart = -1;             // the selection's anchor, -1 for none
    int selEnd = -1;               // its other end; the selection runs from the lower end up to the higher, excluded
    int caretX = 0;                // the caret as last set (pixels, or a click's cell column and row)
    int caretY = 0;
    wxString lastHexFind;          // the last texts searched for in a hex pane and in the ASCII pane
    wxString lastAsciiFind;
    bool hexFound = false;         // the last search of that kind found a match (Find again is enabled)
    bool asciiFound = false;
};

class MyBufferView : public wxScrolledWindow {
public:
    // Builds the view over the read buffer (cursor on byte 0, high nibble, no selection) as a child of frame,
    // and sets the frame's title to "Read Buffer".
    MyBufferView(MyBufferFrame* frame, wxPoint pos, wxSize size);

    // ---- drawing and layout

    // Redraws the whole view at once from the buffers and last_size; the console window calls it after every
    // line it runs.
    void Update() override;
    // Takes one of the frame's size events: relays the view out at the next paint. The event is passed on.
    void OnSize(wxSizeEvent& event);
    // Draws length bytes from start (-1: from the top of the page; -1: to the end of the extent) on dc, with
    // margins left and right in cells, top and bottom in lines. The screen draws with (-1, -1, 0, 0, 0, 0); a
    // printout draws an explicit range after setting sizeState to SizePrinting, the selection then in bold.
    void DoDraw(wxDC& dc, long start, long length, int left, int top, int right, int bottom);
    // Measures the font on dc, clears dc and computes bytesPerLine and linesPerPage for the margins.
    void UpdateSizes(int left, int top, int right, int bottom, wxDC& dc);
    // Bytes per line for a drawing area; 32 (and no change) until the font has been measured.
    int CalcPageWidth(wxSize size, int margins);

    // ---- scrolling and the cursor

    // One scroll step; type is a wxEVT_SCROLLWIN_ event type, pos the thumb's line for a thumb move.
    void OnVScroll(wxEventType type, int pos);
    void UpdateScrollbars();
    // True (and the top moved) when index was off the page.
    bool MakeInView(long index);
    void ScrollIntoView(long index);
    void RepositionCaret(long index);
    void Move(int dx, int dy);
    void SelectMove(int dx, int dy);
    // The cursor and pane under the pixel (the view's client coordinates), as a click sets them: the cell column
    // in the low 32 bits, the row in the high 32 bits; -1 where there is no byte (and nothing changes).
    long long CalcPos(int x, int y);

    // ---- the two buffers

    void ViewReadBuffer();   // title "Read Buffer"
    void ViewWriteBuffer();  // title "Write Buffer"
    void InitContext();      // top and cursor 0, high nibble, no selection, no searches

    // ---- selection

    // The selection's ends, lower first (stored back in that order); -1, -1 when there is none.
    void GetSel(long* start, long* end);
    // Sets the ends; (-1, -1) removes the selection.
    void SetSel(long start, long end);

    // ---- the Edit menu's operations

    // Asks for an address ("0x10", "020", "16") and goes there; one outside the extent is ignored.
    void DoGoto();
    void Goto(long index);
    // Asks for a hex text (hex panes) or an ASCII text (ASCII pane) and searches from the byte after the cursor,
    // wrapping to the start; a match is selected. Returns the found flag of the pane's kind.
    int DoFind();
    int Find(wxString text);
    // Repeats the last search of the pane's kind.
    void DoFindAgain();
    // The first index from start on where the n bytes of pattern stand in the extent; -1 when none.
    int FindIt(const char* pattern, long start, int length);
    // Whether Find again has something to repeat in the current pane (the Edit menu enables it on this).
    bool CanFindAgain() const;
    // Zeroes the shown buffer's extent, resets the context and sets last_size to 0.
    void Clear();
    // Copy Ascii: the selection's dump text onto the clipboard.
    void DoCopyToClipboard();
    // Copy binary and Paste binary through the scratch pad; a paste never writes past the extent.
    void DoCopyToScratchPad();
    void DoPasteFromScratchPad();
    // Fetches the clipboard's text and changes nothing; says why when the clipboard gives no text.
    void DoPasteFromClipboard();

    // ---- what the frame's file operations and the printout read

    // The shown buffer's context: kind, viewBuffer, cursor, selection.
    const ViewContext& context() const { return current; }
    // The bytes from the data pointer that the view may read and write: 0 for a buffer without memory.
    int Extent() const;
    // The read buffer's filled length (last_size) at the last drawing: the default length of Save file and the
    // length the buffer printout uses. getptrs and the dump positions are not affected by it.
    int FilledLength() const { return filledLength; }
    // The File menu's Load file and Save file (with the frame's code): true when the file was loaded or saved.
    bool LoadFile();
    bool SaveFile();

    // SizePrinting is set by the printout before it draws a page.
    SizeState sizeState = SizeChanged;
    int bytesPerLine = 16;
    int linesPerPage = 1;

    // The scrolled window's own bars are the view's: whenever the window library would set them from the
    // scroll units, the view's bar is set again as the view's top and extent give it.
    void AdjustScrollbars() override;

private:
    void OnPaint(wxPaintEvent& event);
    void OnOwnSize(wxSizeEvent& event);
    void OnScroll(wxScrollWinEvent& event);
    void OnErase(wxEraseEvent& event);
    void OnKeyDown(wxKeyEvent& event);
    void OnChar(wxKeyEvent& event);
    void OnKeyUp(wxKeyEvent& event);
    void OnMouseEvent(wxMouseEvent& event);
    void OnText(wxCommandEvent& event);
    void CreateEditCaret();
    void SetCaretPos(wxPoint pos);
    void swapIn(ViewContext& park, ViewContext& next, const char* title);
    void removeSelection();
    void anchor();
    bool hasMemory() const;
    void keepInExtent();
    void drawCursorCell(wxDC& dc);
    // The drawing's phases: the columns' places, then each line of the page, cell by cell or in whole runs.
    struct DrawPass;
    void measureColumns(wxDC& dc, int left);
    void drawLineByCells(wxDC& dc, const DrawPass& pass, long from, long to, int y);
    void drawLineByRuns(wxDC& dc, const DrawPass& pass, long from, long to, int y);

    MyBufferFrame* frame;
    bool needsLayout = true;
    bool painting = false;  // inside the paint handler, which must not ask for another paint
    bool keepSelection = true;
    ViewContext readContext;
    ViewContext writeContext;
    ViewContext current;
    std::string scratchPad;  // raw bytes, NUL bytes included
    bool metricsKnown = false;
    wxFont font;
    bool pageFits = true;
    // Start values until the first paint measures the font; a click before that is ignored.
    int charHeight = 16;
    int charWidth = 10;
    int hexX = 0;
    int asciiX = 0;
    int addressX = 0;
    int filledLength = 0;
    wxPoint caretPos;          // where the cursor cell is drawn
    wxSize caretSize{10, 10};  // one cell once the font is measured
    int scrollPos = -1;        // the scroll bar as last set, so a drawing sets it only when it changes
    int scrollRange = -1;

    wxDECLARE_EVENT_TABLE();
};

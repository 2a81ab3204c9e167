// How a console printout divides a text control's lines into pages: the estimate before any page is drawn, the
// lines that fit once a page is measured, and the lines of each page.
#pragma once

namespace gui {

// The page count guessed before a page is drawn: 60 lines a page, rounded up; 0 for no lines.
inline int estimatedPages(int lineCount) { return (lineCount + 59) / 60; }

// The lines of text that fit on a page of the given height (device units), for a line height in logical units
// drawn at the scale: the whole part of height / (lineHeight x scale), less 7 for the header and the margins.
// 0 when none fit (a page too small, or a line height or scale that is not positive).
int linesPerPage(int pageHeight, int lineHeight, double scale);

// The page count once a page was measured. A page on which no line fits shows only its header, and the job then
// ends after page 1; a text of no lines has no page.
int measuredPages(int lineCount, int perPage);

// The lines one page shows: from `first`, `count` of them (0 when the page is past the text or none fit).
struct PageLines {
    int first = 0;
    int count = 0;
};
PageLines linesOfPage(int page, int lineCount, int perPage);

}  // namespace gui

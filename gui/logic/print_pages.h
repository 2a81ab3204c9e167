// How a console printout divides a text control's text into pages: its lines, their breaks at the page's width,
// the lines that fit on a page and the lines of each page.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace gui {

// The control lines of a control's text, which the printout then breaks to the page's width: one for each line
// of the text as it is stored, split at each line break (a CR before it is dropped), however the control wraps
// them on the screen. The empty line after a
// final line break is not printed; an empty text has one empty line, so that its page shows the header.
std::vector<std::string> printedLines(const std::string& text);

// The width of a piece of text as the page measures it, in the units of the room it must fit.
using TextWidth = std::function<long(const std::string&)>;

// The room a printed line has on a page of the given width: what lies between the left margin (the line is drawn
// at `left`) and a right margin of at least 5 % of the page width. 0 when the page leaves none.
int printableWidth(int pageWidth, int left);

// Breaks control lines into printed lines for the room: a line that fits is one printed line; one that does not
// continues on the next printed line, as many as it takes, each holding as much as fits (a character too wide for
// the room on its own stands alone on its line). The pieces of a line joined give it back whole.
std::vector<std::string> brokenLines(const std::vector<std::string>& lines, long room, const TextWidth& width);

// The lines of text that fit on a page of the given height (device units), for a line height in logical units
// drawn at the scale: the whole part of height / (lineHeight x scale), less 7 for the header and the margins.
// 0 when none fit (a page too small, or a line height or scale that is not positive).
int linesPerPage(int pageHeight, int lineHeight, double scale);

// The page count of a text. A page on which no line fits shows only its header, and the job then ends after
// page 1; a text of no lines has no page.
int measuredPages(int lineCount, int perPage);

// The lines one page shows: from `first`, `count` of them (0 when the page is past the text or none fit).
struct PageLines {
    int first = 0;
    int count = 0;
};
PageLines linesOfPage(int page, int lineCount, int perPage);

}  // namespace gui

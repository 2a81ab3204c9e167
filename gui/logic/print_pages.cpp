// How a console printout divides a text control's text into pages.
#include "gui/logic/print_pages.h"

#include <algorithm>
#include <cmath>

namespace gui {

namespace {

constexpr int kReservedLines = 7;  // the header above the text and the margin below it
constexpr int kRightMarginPercent = 5;

// The longest start of text[from...] that fits the room, at least one character; `guess` is where the search
// starts (the length of the piece before, which the next one is likely to share). The search widens by
// doubling and then halves, so that a piece costs a few measurements of about its own length.
std::size_t fittingLength(const std::string& text, std::size_t from, std::size_t guess, long room,
                          const TextWidth& width) {
    const std::size_t rest = text.size() - from;
    auto fits = [&](std::size_t length) { return width(text.substr(from, length)) <= room; };
    std::size_t good = 1;        // a length known to fit, or the one character that must go on the line anyway
    std::size_t bad = rest + 1;  // a length known not to fit
    std::size_t probe = std::clamp<std::size_t>(guess, 1, rest);
    while (probe < bad && fits(probe)) {
        good = probe;
        if (probe == rest) return rest;
        probe = std::min(rest, probe * 2);
    }
    if (probe < bad) bad = probe;
    while (bad - good > 1) {
        const std::size_t middle = good + (bad - good) / 2;
        if (fits(middle))
            good = middle;
        else
            bad = middle;
    }
    return good;
}

}  // namespace

int printableWidth(int pageWidth, int left) {
    if (pageWidth <= 0) return 0;
    const long long margin = (static_cast<long long>(pageWidth) * kRightMarginPercent + 99) / 100;
    const long long room = pageWidth - margin - left;
    return room > 0 ? static_cast<int>(room) : 0;
}

std::vector<std::string> brokenLines(const std::vector<std::string>& lines, long room, const TextWidth& width) {
    std::vector<std::string> printed;
    printed.reserve(lines.size());
    for (const std::string& line : lines) {
        if (line.empty() || width(line) <= room) {
            printed.push_back(line);
            continue;
        }
        std::size_t from = 0;
        std::size_t guess = 1;
        while (from < line.size()) {
            const std::size_t length = fittingLength(line, from, guess, room, width);
            printed.push_back(line.substr(from, length));
            from += length;
            guess = length;
        }
    }
    return printed;
}

std::vector<std::string> printedLines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t from = 0;
    for (;;) {
        const std::size_t end = text.find('\n', from);
        if (end == std::string::npos) break;
        const std::size_t length = end > from && text[end - 1] == '\r' ? end - 1 - from : end - from;
        lines.push_back(text.substr(from, length));
        from = end + 1;
    }
    if (from < text.size() || lines.empty()) lines.push_back(text.substr(from));
    return lines;
}

int linesPerPage(int pageHeight, int lineHeight, double scale) {
    const double line = static_cast<double>(lineHeight) * scale;
    if (!(line > 0.0) || pageHeight <= 0) return 0;
    const double fit = std::floor(static_cast<double>(pageHeight) / line) - kReservedLines;
    return fit > 0.0 ? static_cast<int>(std::min(fit, 1e9)) : 0;
}

int measuredPages(int lineCount, int perPage) {
    if (lineCount <= 0) return 0;
    if (perPage <= 0) return 1;
    return static_cast<int>((static_cast<long long>(lineCount) + perPage - 1) / perPage);
}

PageLines linesOfPage(int page, int lineCount, int perPage) {
    PageLines lines;
    if (page < 1 || perPage <= 0) return lines;
    const long long first = static_cast<long long>(page - 1) * perPage;
    if (first >= lineCount) return lines;
    lines.first = static_cast<int>(first);
    lines.count = static_cast<int>(std::min<long long>(perPage, lineCount - first));
    return lines;
}

}  // namespace gui

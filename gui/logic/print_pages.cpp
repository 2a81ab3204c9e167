// How a console printout divides a text control's text into pages.
#include "gui/logic/print_pages.h"

#include <algorithm>
#include <cmath>

namespace gui {

namespace {
constexpr int kReservedLines = 7;  // the header above the text and the margin below it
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

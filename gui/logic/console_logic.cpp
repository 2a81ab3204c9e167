// The console window's logic that needs no display.
#include "gui/logic/console_logic.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "values/ascii.h"

namespace gui {

namespace {

// Walks back to just after the previous '\n', or to 0; a position that already follows a break is
// its own line start.
long lineStart(const std::string& text, long at) {
    while (at > 0 && text[static_cast<std::size_t>(at - 1)] != '\n') --at;
    return at;
}

// Stops on the '\n' itself, so the break is never part of the line; it returns text.size() on the
// last line.
long lineEnd(const std::string& text, long at) {
    const long size = static_cast<long>(text.size());
    while (at < size && text[static_cast<std::size_t>(at)] != '\n') ++at;
    return at;
}

// Keeps a position from the control inside 0..size, so substr and the index loops never run past
// the text.
long clampPosition(const std::string& text, long at) {
    const long size = static_cast<long>(text.size());
    return at < 0 ? 0 : (at > size ? size : at);
}

}  // namespace

EnterAction enterAction(const std::string& text, long caret, long selFrom, long selTo) {
    EnterAction action;
    long end;
    if (selFrom == selTo) {
        // An out-of-range caret reads the first or last line instead of indexing outside the text.
        caret = clampPosition(text, caret);
        const long start = lineStart(text, caret);
        end = lineEnd(text, caret);
        action.line = text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start));
    } else {
        // The ends are ordered and clamped first, so the line walk below always runs forwards
        // inside the text.
        if (selFrom > selTo) std::swap(selFrom, selTo);
        selFrom = clampPosition(text, selFrom);
        selTo = clampPosition(text, selTo);
        long lastStart = lineStart(text, selTo);
        // A selection ending in column 0 of a line does not take that line.
        if (lastStart == selTo && selTo > selFrom) lastStart = lineStart(text, selTo - 1);
        // end is the break after the last line taken. For "ab\ncd\nef" with the selection 1..3,
        // column 0 of "cd", only "ab\n" is taken and end is 2.
        end = lineEnd(text, lastStart);
        for (long start = lineStart(text, selFrom);;) {
            const long stop = lineEnd(text, start);
            action.line += text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(stop - start));
            action.line += '\n';
            // The walk ends with the line whose end is the last line's end, and every line taken
            // gets its own '\n'.
            if (stop >= end) break;
            start = stop + 1;
        }
    }
    // When a '\n' follows the last line handled, it is marked for selection; at the very end of
    // the text there is none, and selectBreak stays false.
    action.caret = end;
    if (end < static_cast<long>(text.size())) {
        action.selectBreak = true;
        action.breakFrom = end;
        action.breakTo = end + 1;
    }
    return action;
}

std::string commandOfLine(const std::string& line) {
    std::size_t from = 0;
    while (from < line.size() && isWhite(line[from])) ++from;
    std::string command = line.substr(from);
    // Only an exact "q" after trimming maps to "quit"; trailing blanks are kept, so "q " stays as
    // typed.
    return command == "q" ? std::string("quit") : command;
}

std::string escapeMenuText(const std::string& text) {
    std::string out;
    for (char c : text) {
        // Doubling '&' keeps it literal in the label, and nameFromLabel collapses it back.
        if (c == '&')
            out += "&&";
        else if (c == '\t' || c == '\n' || c == '\r')
            out += ' ';
        else
            out += c;
    }
    return out;
}

std::string userCommandLabel(const std::string& name, const std::string& comment) {
    // User commands put two blanks before the colon and devices one; nameFromLabel trims both the
    // same way.
    return escapeMenuText(name) + "  : " + escapeMenuText(comment);
}

std::string deviceLabel(const std::string& name, const std::string& description) {
    return escapeMenuText(name) + " : " + escapeMenuText(description);
}

bool nameFromLabel(const std::string& label, std::string& name) {
    std::string text;
    for (std::size_t k = 0; k < label.size(); ++k) {
        // Each "&&" becomes one '&' because its second character is skipped; a single '&' is kept.
        if (label[k] == '&' && k + 1 < label.size() && label[k + 1] == '&') ++k;
        text += label[k];
    }
    const std::size_t colon = text.find(':');
    // A ':' at index 0 or 1 is refused. "ab : x" gives "ab", while "a: x" gives false.
    if (colon == std::string::npos || colon < 2) return false;
    std::size_t from = 0, to = colon;
    while (from < to && isBlank(text[from])) ++from;
    while (to > from && isBlank(text[to - 1])) --to;
    name = text.substr(from, to - from);
    return true;
}

std::string userCommandPrompt(int n) {
    char prompt[96];
    // n == 1 gives "1 parameter,"; every other n, 0 and negatives included, gives the plural.
    std::snprintf(prompt, sizeof prompt, "This command requires %d parameter%s \nfill in below.", n,
                  n == 1 ? "," : "s,");
    return prompt;
}

bool readDialogNumber(const std::string& text, long& value) {
    std::uint64_t number = 0;  // wraps at 64 bits; only the low 32 are handed back
    // Hex is chosen only by a '0' followed by 'x' or 'X'; "0x" with no digits is refused.
    if (text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        if (text.size() == 2) return false;
        for (std::size_t k = 2; k < text.size(); ++k) {
            const int digit = hexDigitValue(text[k]);
            if (digit < 0) return false;
            number = number * 16u + static_cast<std::uint64_t>(digit);
        }
    } else {
        if (text.empty()) return false;
        for (char c : text) {
            if (!isDigit(c)) return false;
            number = number * 10u + static_cast<std::uint64_t>(c - '0');
        }
    }
    // The value is cut to 32 bits and then read as signed: "0xFFFFFFFF" gives -1 and "4294967296"
    // gives 0.
    value = static_cast<std::int32_t>(static_cast<std::uint32_t>(number));
    return true;
}

std::vector<std::string> paneLines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t end = text.find('\n', at);
        if (end == std::string::npos) {
            lines.push_back(text.substr(at));
            break;
        }
        lines.push_back(text.substr(at, end - at));
        at = end + 1;
        while (at < text.size() && (text[at] == '\n' || text[at] == '\r')) ++at;
    }
    return lines;
}

int paneLineCount(const std::string& text) {
    int count = 0;
    for (std::size_t at = 0; at < text.size(); ++at) {
        if (text[at] != '\n') continue;
        ++count;
        while (at + 1 < text.size() && (text[at + 1] == '\n' || text[at + 1] == '\r')) ++at;
    }
    return count;
}

std::string dialogTable(const std::vector<DialogRow>& rows) {
    std::size_t width = 0;
    // The widest label sets the right-aligned column that every label is padded to.
    for (const DialogRow& row : rows) width = std::max(width, row.label.size());
    std::string text;
    for (const DialogRow& row : rows) {
        text.append(width - row.label.size(), ' ');
        text += row.label;
        // A row without a value ends the table here, so later rows are never drawn; its label is
        // still padded.
        if (!row.hasValue) break;
        text += "  ";
        text += row.value;
        text += '\n';
    }
    return text;
}

std::string deviceTitle(const std::string& name, const std::string& description) {
    // substr(0, 16) cuts a longer description to 16 bytes, and a shorter one is kept whole.
    return "Tolvo Exerciser: Device " + name + " -- (" + description.substr(0, 16) + ") ";
}

}  // namespace gui

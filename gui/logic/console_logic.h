// The console window's logic that needs no display: which lines Enter runs, the menu labels built from user
// commands and units and the names read back from them, the number dialog's reading of its entry, the text
// pane's lines, showdialog's table, the panel's layout and the window title.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace gui {

// What Enter in the command entry does, computed from the entry's text (line breaks '\n', one position a byte)
// before the control's own handling of the key inserts its line break.
struct EnterAction {
    std::string line;       // the text to run: the caret's line, or each selected line followed by "\n"
    long caret = 0;         // where the caret goes before the control handles the key
    bool selectBreak = false;  // the line break after the last line handled is to be selected (not the last line)
    long breakFrom = 0;     // that line break: from the end of the line to the start of the next
    long breakTo = 0;
};

// selFrom == selTo means nothing is selected. A selection that ends in column 0 of a line leaves that line out.
EnterAction enterAction(const std::string& text, long caret, long selFrom, long selTo);

// The command the echoed line stands for: leading white space removed, "q" alone becoming "quit".
std::string commandOfLine(const std::string& line);

// A text for a menu label: '&' doubled so it is no mnemonic, tabs (which would start an accelerator) and line
// breaks turned into blanks.
std::string escapeMenuText(const std::string& text);
// The label of a User Cmds item: command name, "  : " and the comment.
std::string userCommandLabel(const std::string& name, const std::string& comment);
// The label of a Target Device item: unit name, " : " and the unit description.
std::string deviceLabel(const std::string& name, const std::string& description);
// The name a label was built from: the label's "&&" read back as '&', cut at its first ':' (which must lie at
// index 2 or later) and trimmed of blanks and tabs. False when the label holds no such ':'.
bool nameFromLabel(const std::string& label, std::string& name);

// The prompt of the user command dialog for a command of n parameters.
std::string userCommandPrompt(int n);

// The number dialog's reading of its entry: "0x"/"0X" and hexadecimal digits, or decimal digits alone (a leading
// 0 included), at 64-bit width; the value handed back is its low 32 bits, signed. False for anything else, the
// empty entry among it.
bool readDialogNumber(const std::string& text, long& value);

// The lines the text pane draws: each stretch that ends at a '\n', the '\n' and '\r' characters directly after a
// '\n' passed over with it. Text after the last '\n' is drawn as a last line too.
std::vector<std::string> paneLines(const std::string& text);
// The number of line breaks of the text pane, a run of '\n' and '\r' after a '\n' counting once.
int paneLineCount(const std::string& text);

// One pair of showdialog's list: a label and, unless it is a last label alone, the text of its value.
struct DialogRow {
    std::string label;
    bool hasValue = true;
    std::string value;
};
// showdialog's text: each label right-aligned by blanks to the longest label; a row with a value gets two blanks,
// the value and "\n", a last label alone ends the text without a line break.
std::string dialogTable(const std::vector<DialogRow>& rows);

// The panel's layout: the entry's height, a third of the client height rounded down; the log has the rest.
inline int entryHeight(int clientHeight) { return clientHeight / 3; }

// The window title for a unit: "Tolvo Exerciser: Device <name> -- (<first 16 bytes of the description>) ".
std::string deviceTitle(const std::string& name, const std::string& description);
// The number a unit is known by in the title: adapter x 100 + target x 10 + LUN.
inline int deviceNumber(int adapter, int target, int lun) { return adapter * 100 + target * 10 + lun; }

}  // namespace gui

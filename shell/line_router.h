// The routing of a typed line: whether it runs a script file, a user command or a statement, under the rules of
// the console it was typed in.
#pragma once

#include <string>
#include <vector>

#include "values/vardata.h"

class HashVar;
class Zarn;

enum class LineKind { Script, UserCommand, Statement };

// How one console routes its lines. Both consoles take the same steps; these are the points where they differ.
struct LineRules {
    bool scriptFirst;          // a script file is looked for before the user commands (else after them)
    bool scriptIsFirstWord;    // the first word names the script file (else the whole line does)
    bool convertArguments;     // the line's words, converted by EvalParam, become the script's arguments
    bool quitFirstWord;        // a first word "q" makes the line "quit" and is never a user command
    bool needsCommandTable;    // a command table that holds no hash raises "Not a hash variable." (else no line
                               // is a user command then)
    const char* statementEnd;  // appended to a statement before it is evaluated
};

// The terminal console's prompt: the first word names a script, whose arguments are the line's converted words;
// then "q" and the user commands; a statement ends with ";".
extern const LineRules kTerminalLineRules;
// The console window's entry: the user commands first; then the whole line names a script, whose arguments stay
// as they were; a statement ends with "\n". The entry itself turns a line of "q" alone into "quit".
extern const LineRules kWindowLineRules;

struct RoutedLine {
    LineKind kind = LineKind::Statement;
    std::string word;                // the first word; for a user command, its name
    std::string text;                // a user command's parameter text, or the statement to evaluate
    DataVar script;                  // the script file found
    bool setsArguments = false;      // arguments are the script's arguments (else they are left as they are)
    std::vector<DataVar> arguments;  // the line's words, converted, the script name first
};

// Routes one typed line: CR and LF at its end are dropped; the first word runs from the first character that is
// no blank or tab to the next white space, and the text after the character that ends it is the parameter text.
// Scripts are looked for by the interpreter's look-up (Zarn::FindScript: the name, its user path, its search
// path); `commands` is the user-command table, null when the table holds no hash. Throws VarTypeException "Not a
// hash variable." as the rules say.
RoutedLine routeLine(const std::string& line, const LineRules& rules, Zarn& za, HashVar* commands);

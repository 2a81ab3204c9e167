// Shell state that the built-in libraries rely on: flags, the last result, result printing and hex conversion.
#pragma once

#include "gen/saved_value.h"
#include "values/vartype.h"

// Print level of interactive results and of the device commands' after-command displays (0: print nothing).
// Bound to the script variable `autoshow`; read through its text each time it is needed.
extern Variant autoshow;
// When not 0 the device commands print the execution time of a successful command (script variable `showtime`).
extern Variant showtime;
// The last interactive result, behind the script variable `_`.
extern Variant lastResult;
// The revision text "2.52", behind the read-only script variable `VERSION`.
extern Variant progRev;

// True while a script file, a statement given with -e or a called script runs.
extern bool scripting;
// Held while a called script runs (named in an expression or given to call): die, exit and quit then end only
// that script. scripting is put back to what it was when the script ends.
class ScriptRunScope : SavedValue<bool> {
public:
    ScriptRunScope() : SavedValue(scripting, true) {}
};
// Set when die, exit or quit runs outside a script: the interactive run ends after the current line.
extern bool bDone;
// True while the console window is up.
extern bool windowing;
// In window mode: waits for one key typed into the console window's command entry (Enter gives 13) while the
// window's events are handled; false when a break (ESC) came first. Null in every other mode.
extern bool (*windowKeyReader)(int& key);

// The data directory with '/' separators and a trailing '/'.
extern Strng dataDir;

// Ends the interactive run: sets bDone and nothing else.
void CloseApp();

// True when autoshow's integer value (low 32 bits) is not 0.
bool autoshowIsOn();

// Prints an interactive result through display, ending with a newline; nothing when autoshow is 0.
void pr(Variant& result);
// Prints one scalar without a newline; nothing when autoshow is 0.
void prv(DataVar& value);

// Hexadecimal form of a value: the text of an integer, a list of the elements' texts; the integer 0 otherwise,
// -1 when more than eleven pointer levels would have to be followed.
Variant hx(Variant& value);
// Hexadecimal form of one scalar: the string of an integer's "%llx" text, the integer 0 for any other type.
Variant hxv(DataVar& value);

// A word with a number written in hexadecimal ("0x") or octal (leading 0) turned into decimal text;
// any other word comes back unchanged.
DataVar EvalParam(DataVar word);
// The value of one digit: its place among the first radix characters of "0123456789abcdef" (lower-case letters
// only); 0 when it is not among them or the radix lies outside 1 to 16.
int FindValue(char c, int radix);

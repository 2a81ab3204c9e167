// Start-up and the console shell: the application object, the output and break services, the console loop and
// the shell's own tables and history built-ins.
#pragma once

#include <string>
#include <vector>

#include "interp/zarn.h"
#include "shell/line_editor.h"
#include "shell/line_router.h"
#include "state/shell_state.h"

// ---------------------------------------------------------------- the application object and start-up

// The window system as start-up sees it. The shell knows no window library: the program entry installs these
// operations when the program has windows, and start-up calls them only in window mode.
struct WindowSystem {
    // Starts the window library; false (nothing started) when no display can be opened. Called right after the
    // options are read, so -c, -e, -f and -v never start it.
    bool (*start)(const char* programName);
    // Creates the console window and shows it; display writes into its log from then on (windowing is set).
    void (*openWindows)();
    // Runs the event loop until the console window has closed, then shuts the window library down.
    void (*run)();
    // Lets the window library handle pending user-interface and input events; called by CheckUserBreak.
    void (*yield)();
    // The dialog functions that scripts get when the program is not in console mode (window mode, and -e and -f
    // runs without -c); a table ended by a row without handler.
    Function* dialogFunctions;
    // Shuts down what the dialog functions started of the window library for a -e or -f run; called once that
    // run has ended. Nothing when they started nothing.
    void (*finish)();
    // getch without a handle in window mode: waits for one key typed into the console window's command entry
    // (Enter gives 13) while the window's events are handled. False when a user break came first.
    bool (*readKey)(int& key);
};

// The window system of the program; null when it has none (every mode is then console mode).
extern const WindowSystem* windowSystem;

// The application. OnInit does the whole start-up: in window mode it opens the console window and runs the event
// loop, otherwise it runs the statement, the script or the console loop; the process then ends with the
// interpreter's exit code.
class MyApp {
public:
    bool quiet = false;        // no banner at start; set by -q, -e and -f
    bool consoleMode = false;  // console mode: -c, or the default mode when no window can be opened

    // The start-up sequence and the run, on the interpreter object `za`. Returns true when the event loop ran.
    bool OnInit(int argc, char** argv, Zarn& za);
};

// The one application object.
extern MyApp theApp;

// The run modes held by `mode`; GetUserInput answers with the first two for the line it read.
enum RunMode : int {
    kRunScript = 16,     // run a script (-f), or a typed line that names one
    kRunStatement = 17,  // run a statement (-e), or a typed statement line
    kInteractive = 18,   // the console loop
};
// The run mode, one of RunMode.
extern int mode;
// The one block that holds both data buffers; null until start-up allocates it.
extern unsigned char* ba;
// The process exit code main returns: the code of the last die, exit or quit, 0 when none ran, 1 after bail; 1
// also when none ran and bytes written to a script file left open were lost as the program ended.
extern int nAppExitCode;
// The maker's name, behind the script variable AUTHOR.
extern Variant Author;

// ---------------------------------------------------------------- output and user break

// Fatal start-up message: writes the message and a newline to standard output and calls quit(1).
[[noreturn]] int bail(const char* message);
// Closes the script files still open (1 instead of a code 0 when bytes written to one were lost), writes
// "  Exiting..." and a newline to standard output and ends the process with the code.
[[noreturn]] void quit(int code);
// The user-break poll of device requests and of the interpreter (once every ten tokens): true when ESC was typed
// at the console (console mode only; other keys read here are dropped) or a break was requested through HaltApp.
// While the console window is up it lets the window system handle its events when the last yield is a few tens of
// milliseconds past; between yields it costs a clock reading.
bool CheckUserBreak();
// A break request from outside the poll; read and cleared by CheckUserBreak, and dropped when the console
// window's line ends, so that a line which ended without polling again leaves nothing for the next one.
extern bool HaltApp;

// ---------------------------------------------------------------- console loop

// The history of the console prompt (saved and loaded by savehistory and loadhistory).
extern History lineHistory;

// Reports the exception being handled, which escaped a run or a typed line, through display (an interface
// error's reason was written where it was raised, so it adds nothing). Call only inside a catch block.
void reportEscapedException();

// The read-run-print loop of console mode; returns once bDone is set (die, exit, quit or the end of input).
void interact();
// Reads one non-blank line at the prompt " ? " and routes it with the terminal's rules (the line without
// surrounding white space). Returns kRunScript when its first word names a script file (the words of the line,
// converted, then become the script arguments), kRunStatement for anything else, and 0 when the input has ended.
int GetUserInput(RoutedLine& line);
// Splits a text into words, converts each with EvalParam and appends it to words; returns the number of words.
// A '(' that starts a word is dropped together with the white space after it.
int FindParams(const std::string& text, std::vector<DataVar>& words);

// ---------------------------------------------------------------- the shell's tables and history built-ins

// The application's console-input functions (getch, getline, readline, putch), registered first; the general
// built-ins of the same names hide them.
extern Function localfns[];
// The console-mode functions savehistory and loadhistory.
extern Function uifuncs[];
// Window mode's getch row (bo_getchar), registered after the general built-ins, whose getch it hides.
extern Function windowInputFunctions[];
// The application variables VERSION, _ and AUTHOR.
extern Variable localvars[];

Variant bi_shist(Stak* args, int selector);    // savehistory([file]): 1 after writing, 0 on failure
Variant bi_lhist(Stak* args, int selector);    // loadhistory([file]): 1 after reading, 0 on failure
// The rows of localfns: the general built-ins' console handlers. getch without a handle takes a key from the
// console window's entry in window mode (ZaBreakException on a user break meanwhile).
Variant bo_getchar(Stak* args, int selector);
Variant bo_getline(Stak* args, int selector);
Variant bo_putchar(Stak* args, int selector);

// Writes the ring as "%s;\n" lines, oldest first, leaving out the line being edited and the newest line (the
// savehistory call itself). 1 after writing; 0, with the bell, for an empty ring or a file that cannot be opened.
int zSaveHistory(History* history, const char* path);
// Puts the lines of a file (trailing blanks and ';' dropped, lines shorter than two characters left out) before
// the ring's oldest slot. 1 after reading; 0, with the bell and "Cannot open %s \n", when it cannot be opened.
int zLoadHistory(History* history, const char* path);

// The console loop (lines read at the prompt run as script files, user commands or interactive statements), the
// shell's own registration tables and the savehistory and loadhistory built-ins.
#include "shell/shell.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <new>

#include "builtins/system_builtins.h"
#include "devcmds/devcmds.h"
#include "gen/display.h"
#include "gen/saved_value.h"
#include "platform/platform.h"
#include "shell/line_router.h"
#include "values/fileaccess.h"
#include "values/file_save.h"
#include "values/memory_failure.h"
#include "values/scalar_read.h"
#include "values/ascii.h"

History lineHistory;

namespace {

constexpr int kLineBuffer = 1024;
constexpr int kLineMax = 1020;
constexpr int kInputEnded = 0;


// Runs a routed line that is no script: a user command, or else an interactive statement. False when the
// statement ended the interactive run (nothing is printed then).
bool runStatementLine(const RoutedLine& line, Variant& result) {
    if (line.kind == LineKind::UserCommand) {
        result = exeCmdList(DataVar(line.word.c_str()), DataVar(line.text.c_str()));
        return true;
    }
    result = pInterp->evaluate(DataVar(line.text.c_str()), true);
    return !bDone;
}

void reportEscaped(const char* message) { display("\n%s\n", message ? message : ""); }

// Out of memory is a fatal error: the program ends with its code unless something later sets another.
void noteMemoryFailure(const char* message) {
    if (pInterp != nullptr && isMemoryFailure(message)) pInterp->exitCode = 1;
}

}  // namespace

void reportEscapedException() {
    try {
        throw;
    } catch (const ui_error&) {
        // Its reason was written where it was raised.
    } catch (const VarTypeException& e) {
        reportEscaped(e.message);
        noteMemoryFailure(e.message);
    } catch (const StrngTypeException& e) {
        reportEscaped(e.message);
        noteMemoryFailure(e.message);
    } catch (const ZaException& e) {
        reportEscaped(e.message.text);
    } catch (const std::bad_alloc&) {
        reportEscaped(kMemoryAllocationError);
        noteMemoryFailure(kMemoryAllocationError);
    } catch (const std::exception& e) {
        reportEscaped(e.what());
    } catch (...) {
        reportEscaped("Unexpected error");
    }
}

int FindParams(const std::string& text, std::vector<DataVar>& words) {
    std::size_t at = 0;
    int count = 0;
    for (;;) {
        while (at < text.size() && isWhite(text[at])) ++at;
        if (at < text.size() && text[at] == '(') {
            ++at;
            while (at < text.size() && isWhite(text[at])) ++at;
        }
        if (at >= text.size()) return count;
        std::size_t end = at;
        while (end < text.size() && !isWhite(text[end])) ++end;
        words.push_back(EvalParam(DataVar(text.substr(at, end - at).c_str())));
        ++count;
        at = end;
    }
}

int GetUserInput(RoutedLine& line) {
    char buffer[kLineBuffer];
    std::string text;
    for (;;) {
        std::fill(buffer, buffer + kLineBuffer, ' ');
        char* got = getinputline(buffer, kLineMax, " ? ", &lineHistory);
        if (got == nullptr && inputEnded()) return kInputEnded;
        if (got != nullptr && lineCutShort()) {
            // Running the part that fitted could do what was never meant: the whole line is refused.
            display("\nLine too long: more than %d characters; nothing of it was run\n", kLineMax - 1);
            continue;
        }
        text = got ? trim(got) : std::string();
        if (!text.empty()) break;
    }
    line = routeLine(text, kTerminalLineRules, *pInterp, cmdhash.hash());
    if (line.kind != LineKind::Script) return kRunStatement;
    pInterp->args = line.arguments;
    return kRunScript;
}

void interact() {
    Variant result(0);
    bool lineRan = false;
    while (!bDone) {
        scripting = false;
        // Keys typed while a line ran are swallowed, as the break poll swallows those it sees: the prompt starts
        // empty, and nothing of a line typed before it is shown runs, whole or in part.
        if (lineRan) platform::discardTypedKeys();
        try {
            RoutedLine line;
            const int kind = GetUserInput(line);
            lineRan = true;
            if (kind == kInputEnded) {
                // The end of input ends the loop as quit does, also when a script has given the name quit to
                // something else: no further line can come. Its code is none that the user gave.
                {
                    const SavedValue<bool> given(pInterp->exitCodeGiven);
                    pInterp->evaluate(DataVar("quit;"), true);
                }
                CloseApp();
                continue;
            }
            if (kind == kRunScript) {
                scripting = true;
                pInterp->interpret(line.script, SI_SCRIPT);
                continue;
            }
            if (!runStatementLine(line, result)) continue;
            pr(result);
            lastResult = result;
        } catch (...) {
            reportEscapedException();
        }
    }
    std::fputs(" Quitting...\n", stdout);
}

// ---------------------------------------------------------------- the shell tables and history built-ins

Variant Author("Quendel");

namespace {

constexpr int V = PT_SCALAR;
constexpr int kNameBuffer = 1024;
constexpr int kNameMax = 1022;

int slotCount(const History* h) { return static_cast<int>(h->items.size()); }

// The file name of a history built-in: its first argument, or a name asked for at the console. False when the
// prompt was cancelled.
bool historyFileName(Stak& args, const char* question, std::string& name) {
    const std::size_t n = args.size();
    if (n == 0) {
        std::fflush(stdout);
        std::fprintf(stderr, "%s ", question);
        char buffer[kNameBuffer];
        if (getinputline(buffer, kNameMax, " ", &fileHist) == nullptr) return false;
        name = buffer;
        return true;
    }
    if (n != 1 && n != 3) throw ZaException(ERR_TOO_FEW_PARAMS, 0, DataVar(" in call to save history"));
    name = readScalar(args[0], NilRule::refused).getstr();
    return true;
}

// Drops trailing line ends, then trailing white space and ';' in any mix.
void trimHistoryLine(std::string& text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    while (!text.empty() && (text.back() == ';' || std::strchr(" \t\v\f\r\n", text.back()) != nullptr))
        text.pop_back();
}

}  // namespace

// One row a line: return type, script name, handler, parameter set, selector.
Function localfns[] = {
    Function('i', "getch", bo_getchar, MPL(-1, V), 0),
    Function('s', "getline", bo_getline, MPL(-1, V), 0),
    Function('s', "readline", bo_getline, MPL(-1, V), 0),
    Function('i', "putch", bo_putchar, MPL(-2, V, V), 0),
    Function(),
};

Function windowInputFunctions[] = {
    Function('i', "getch", bo_getchar, MPL(-1, V), 0),
    Function(),
};

Function uifuncs[] = {
    Function('v', "savehistory", bi_shist, MPL(-1, V), 0),
    Function('v', "loadhistory", bi_lhist, MPL(-1, V), 0),
    Function(),
};

Variable localvars[] = {
    Variable('s', "VERSION", &progRev, true),
    Variable('d', "_", &lastResult, false),
    Variable('s', "AUTHOR", &Author, false),
    Variable(),
};

// The rows pass on to the general built-ins' handlers, getline without a handle reading a line of standard input;
// only getch without a handle in window mode reads the console window's command entry instead.
Variant bo_getchar(Stak* args, int selector) {
    if (!args->empty() || !windowing || windowSystem == nullptr || windowSystem->readKey == nullptr)
        return bi_getchar(args, selector);
    int key = 0;
    if (!windowSystem->readKey(key)) {
        Zarn::Engine* engine = pInterp != nullptr ? pInterp->currentEngine : nullptr;
        throw ZaBreakException(engine != nullptr ? engine->LineNumber() : 0);
    }
    return Variant(key);
}
Variant bo_getline(Stak* args, int selector) {
    return args->empty() ? bi_STDIN(args, selector) : bi_getline(args, selector);
}
Variant bo_putchar(Stak* args, int selector) { return bi_putchar(args, selector); }

Variant bi_shist(Stak* args, int) {
    std::string name;
    if (!historyFileName(*args, "Save history in file:", name)) return Variant(0);
    return Variant(zSaveHistory(&lineHistory, name.c_str()));
}

Variant bi_lhist(Stak* args, int) {
    std::string name;
    if (!historyFileName(*args, "Get history from file:", name)) return Variant(0);
    return Variant(zLoadHistory(&lineHistory, name.c_str()));
}

int zSaveHistory(History* h, const char* path) {
    const int slots = slotCount(h);
    if (slots == 0) {
        beep();
        return 0;
    }
    FileSave save(path);
    if (!save) {
        if (save.broken()) interp::raiseUserBreak();
        beep();
        return 0;
    }
    std::FILE* file = save.file();
    // Oldest first: the slots after the head, then those from the first on. The head slot (the line being
    // edited) and the newest line before it (the savehistory call) are left out, also when the head is slot 0.
    const int newest = h->head == 0 ? slots - 1 : h->head - 1;
    auto write = [&](int slot) {
        if (slot != newest) std::fprintf(file, "%s;\n", h->items[static_cast<std::size_t>(slot)].c_str());
    };
    for (int slot = h->head + 1; slot < slots; ++slot) write(slot);
    for (int slot = 0; slot < h->head && slot < slots; ++slot) write(slot);
    if (save.commit()) return 1;
    beep();
    display("Could not write %s: %s\n", path, save.reason().c_str());
    return 0;
}

int zLoadHistory(History* h, const char* path) {
    std::FILE* file = openInputFile(path, "rb");
    if (file == nullptr) {
        beep();
        display("Cannot open %s \n", path);
        return 0;
    }
    const bool loaded = insertHistoryLines(h, file, trimHistoryLine);
    closeFile(file);
    if (!loaded) {
        beep();
        display("%s: %s \n", kFileTooLarge, path);
        return 0;
    }
    return 1;
}

// The general built-in tables (functions, variables, constants), their bound globals and their registration.
#include "builtins/builtins.h"

#include "builtins/system_builtins.h"
#include "builtins/value_builtins.h"
#include "state/shell_state.h"

// Holds -1, the value that getch and getline return at the end of input. It is registered below as
// the script variable EOF, so a script can compare a read result against it.
Variant bi_EOF(-1);
// Starts as the empty text and is registered below as the script variable FS.
Variant bi_FS("");
// Starts as the empty text and is registered below as the script variable VS.
Variant bi_VS("");
// Registered as FMT, this is a printf-style float conversion with width 8 and 4 decimals; for
// example, 3.14159 prints as "  3.1416".
Variant bi_FMT("%8.4f");
// Scripts see this as TickTock. It is 0 until the first tick or tock; after that, bi_ticktock
// overwrites it on every call with the milliseconds that call returns, or 0 when tock finds no
// running timer.
Variant ticktockInterval(0);

namespace {

// Parameter kinds for the MPL sets in the rows below: V is a scalar, L a list, H a hash, Z any
// kind, N anything but a hash. Rows whose header entries show optional arguments, such as
// getch([handle]), cd([dir]) and fseek's origin, carry a negative count.
constexpr int V = PT_SCALAR;
constexpr int L = PT_LIST;
constexpr int H = PT_HASH;
constexpr int Z = PT_ANY;
// N appears where any value other than a hash may be passed: the values of print, println and
// show, the pieces of combine and mklist, and join's second argument.
constexpr int N = PT_NOTHASH;

}  // namespace

// One row a line: return type, script name, handler, parameter set, selector. The order is the table's own.
Function BuiltIns[] = {
    Function(DT_STRING, "getenv", bi_getenv, MPL(1, V), 0),
    Function(DT_STRING, "datetime", bi_date, MPL(0), 0),
    Function(DT_FLOAT, "sqrt", bi_sqrt, MPL(1, V), 0),
    Function(DT_STRING, "dump", bi_dump, MPL(0), 0),
    Function(DT_STRING, "STDIN", bi_STDIN, MPL(0), 0),
    Function(DT_INT, "getch", bi_getchar, MPL(-1, V), 0),
    Function(DT_STRING, "getline", bi_getline, MPL(1, V), 0),
    Function(DT_STRING, "readline", bi_getline, MPL(1, V), 0),
    Function(DT_INT, "chop", bi_chop, MPL(1, V), 0),
    Function(DT_STRING, "chomp", bi_chomp, MPL(1, V), 0),
    Function(DT_INT, "putch", bi_putchar, MPL(-2, V, V), 0),
    Function(DT_STRING, "print", bi_print, MPL(-2, N, N), 0),
    Function(DT_STRING, "println", bi_println, MPL(-1, N), 0),
    Function(DT_STRING, "show", bi_show, MPL(-1, N), 0),
    Function(DT_INT, "is_chr", bi_isChr, MPL(1, V), 0),
    Function(DT_INT, "is_int", bi_isInt, MPL(1, V), 0),
    Function(DT_INT, "is_flt", bi_isFlt, MPL(1, V), 0),
    Function(DT_INT, "is_str", bi_isStr, MPL(1, V), 0),
    Function(DT_INT, "is_ptr", bi_isPtr, MPL(1, V), 0),
    Function(DT_INT, "is_chrptr", bi_isPtrtoChr, MPL(1, V), 0),
    Function(DT_INT, "is_intptr", bi_isPtrtoInt, MPL(1, V), 0),
    Function(DT_INT, "is_fltptr", bi_isPtrtoFlt, MPL(1, V), 0),
    Function(DT_INT, "is_strptr", bi_isPtrtoStr, MPL(1, V), 0),
    Function(DT_INT, "size", bi_size, MPL(1, Z), 0),
    Function(DT_INT, "int", bi_int, MPL(1, V), 0),
    Function(DT_STRING, "str", bi_str, MPL(1, V), 0),
    Function(DT_STRING, "chr", bi_char, MPL(1, V), 0),
    Function(DT_FLOAT, "flt", bi_flt, MPL(1, V), 0),
    Function(DT_INT, "btoi", bi_btoi, MPL(-3, V, V, V), 0),
    Function(DT_STRING, "fmt", bi_fmt, MPL(2, V, V), 0),
    Function(DT_STRING, "format", bi_format, MPL(-2, V, V), 0),
    Function(DT_STRING, "fill", bi_fill, MPL(-2, V, V), 0),
    Function(DT_STRING, "trim", bi_trim, MPL(-2, V, V), 0),
    Function(DT_NIL, "hex", bi_hex, MPL(1, V), 0),
    Function(DT_INT, "length", bi_length, MPL(1, V), 0),
    Function(DT_STRING, "tolower", bi_casechg, MPL(1, V), 1),
    Function(DT_STRING, "toupper", bi_casechg, MPL(1, V), 2),
    Function(DT_STRING, "tocaps", bi_casechg, MPL(1, V), 3),
    Function(DT_STRING, "narrow", bi_casechg, MPL(1, V), 4),
    Function(DT_INT, "index", bi_index, MPL(-3, V, V, V), 0),
    Function(DT_INT, "rindex", bi_rindex, MPL(2, V, V), 0),
    Function(DT_STRING, "substr", bi_substr, MPL(3, V, V, V), 0),
    Function(DT_LIST, "combine", bi_combine, MPL(-1, N), 0),
    Function(DT_LIST, "mklist", bi_combine, MPL(-1, N), 0),
    Function(DT_LIST, "push", bi_push, MPL(-2, L, V), 0),
    Function(DT_NIL, "pop", bi_pop, MPL(1, L), 0),
    Function(DT_LIST, "front", bi_front, MPL(-2, L, V), 0),
    Function(DT_LIST, "rear", bi_rear, MPL(-2, L, V), 0),
    Function(DT_LIST, "sort", bi_sort, MPL(1, L), 0),
    Function(DT_STRING, "join", bi_join, MPL(-2, V, N), 0),
    Function(DT_LIST, "split", bi_split, MPL(2, V, V), 0),
    Function(DT_NIL, "clear", bi_clear, MPL(1, Z), 0),
    Function(DT_LIST, "keys", bi_keys, MPL(1, H), 0),
    Function(DT_INT, "setpath", bi_setpath, MPL(1, V), 0),
    Function(DT_STRING, "getpath", bi_getpath, MPL(0), 0),
    Function(DT_NIL, "eval", bi_eval, MPL(1, V), 0),
    Function(DT_INT, "call", bi_call, MPL(-2, V, Z), 0),
    Function(DT_STRING, "cd", bi_cd, MPL(-1, V), 0),
    Function(DT_STRING, "getcwd", bi_doDir, MPL(0), 1),
    Function(DT_STRING, "pwd", bi_doDir, MPL(0), 1),
    Function(DT_STRING, "mkdir", bi_doDir, MPL(1, V), 2),
    Function(DT_STRING, "rmdir", bi_doDir, MPL(1, V), 3),
    Function(DT_STRING, "ls", bi_List, MPL(-1, V), 1),
    Function(DT_STRING, "dir", bi_List, MPL(-1, V), 2),
    Function(DT_INT, "fopen", bi_fopen, MPL(2, V, V), 0),
    Function(DT_VOID, "fOK", bi_fOK, MPL(1, V), 0),
    Function(DT_VOID, "fclose", bi_fclose, MPL(1, V), 0),
    Function(DT_VOID, "rewind", bi_rewind, MPL(1, V), 0),
    Function(DT_VOID, "fseek", bi_fseek, MPL(-3, V, V, V), 0),
    Function(DT_INT, "fsize", bi_fsize, MPL(1, V), 0),
    Function(DT_INT, "fread", bi_fread, MPL(3, V, V, V), 0),
    Function(DT_INT, "fwrite", bi_fwrite, MPL(-3, V, V, V), 0),
    Function(DT_STRING, "getfile", bi_filerd, MPL(-2, V, V), 0),
    Function(DT_VOID, "putfile", bi_filewt, MPL(-3, V, V, V), 0),
    Function(DT_INT, "fscan", bi_fscan, MPL(-3, V, V, V), 0),
    Function(DT_INT, "fprint", bi_fprint, MPL(-3, V, V, V), 0),
    Function(DT_LIST, "glob", bi_glob, MPL(-2, V, V), 0),
    Function(DT_LIST, "wildcard", bi_glob, MPL(-2, V, V), 0),
    Function(DT_VOID, "unlink", bi_unlink, MPL(1, V), 0),
    Function(DT_VOID, "rename", bi_rename, MPL(2, V, V), 0),
    Function(DT_LIST, "stat", bi_stat, MPL(1, V), 0),
    Function(DT_VOID, "exists", bi_stat, MPL(1, V), 1),
    Function(DT_INT, "isfile", bi_stat, MPL(1, V), 2),
    Function(DT_INT, "isdir", bi_stat, MPL(1, V), 3),
    Function(DT_INT, "filesize", bi_stat, MPL(1, V), 4),
    Function(DT_VOID, "sleep", bi_sleep, MPL(1, V), 0),
    Function(DT_VOID, "die", bi_die, MPL(-1, V), 0),
    Function(DT_VOID, "exit", bi_die, MPL(-1, V), 0),
    Function(DT_VOID, "quit", bi_die, MPL(-1, V), 0),
    Function(DT_INT, "errcode", bi_errcode, MPL(0), 0),
    Function(DT_STRING, "now", bi_time, MPL(0), 0),
    Function(DT_INT, "time", bi_time, MPL(0), 1),
    Function(DT_STRING, "ctime", bi_time, MPL(1, V), 2),
    Function(DT_INT, "clock", bi_time, MPL(0), 3),
    Function(DT_INT, "tick", bi_ticktock, MPL(0), 0),
    Function(DT_INT, "tock", bi_ticktock, MPL(0), 1),
    Function(DT_INT, "system", bi_system, MPL(-2, V, V), 0),
    Function(DT_STRING, "syscall", bi_syscall, MPL(-2, V, V), 0),
    Function(DT_STRING, "TEST", bi_TEST, MPL(0), 0),
    Function(),
};

// Each row gives the type, script name, bound global's address and a flag. The flag is set only on
// EOF and TickTock, the two values this library sets itself. Like the function and constant
// tables, it ends in an all-empty row, and the three arrays are handed over without a count.
Variable BuiltinVars[] = {
    Variable(DT_INT, "ERROR", &bi_ERR, false),
    Variable(DT_INT, "EOF", &bi_EOF, true),
    Variable(DT_STRING, "FS", &bi_FS, false),
    Variable(DT_STRING, "VS", &bi_VS, false),
    Variable(DT_STRING, "FMT", &bi_FMT, false),
    Variable(DT_INT, "TickTock", &ticktockInterval, true),
    Variable(static_cast<DataType>(0), "", nullptr, false),
};

// true is 1, while false, null and nil are all 0, so a script cannot tell those three apart by
// value. SEEK_SET, SEEK_CUR and SEEK_END give the origin argument of fseek as 0, 1 and 2.
Constant BuiltinCons[] = {
    Constant(DT_INT, "true", DataVar(1)),
    Constant(DT_INT, "false", DataVar(0)),
    Constant(DT_INT, "null", DataVar(0)),
    Constant(DT_INT, "nil", DataVar(0)),
    Constant(DT_INT, "SEEK_SET", DataVar(0)),
    Constant(DT_INT, "SEEK_CUR", DataVar(1)),
    Constant(DT_INT, "SEEK_END", DataVar(2)),
    Constant(DT_FLOAT, "PI", DataVar(3.141592653589793)),
    Constant(static_cast<DataType>(0), "", DataVar(0)),
};

namespace {

// Hands the three tables to the interpreter, whose Zarn::AddBuiltIns registers them in their order, and installs
// the interpreter's hooks into this library: the back-tick capture and the file-handle clean-up that the
// interpreter object's destructor runs. Done while the program loads, before start-up registers anything.
[[maybe_unused]] const bool installed = [] {
    // Shared handlers tell names apart by the selector column: tolower through narrow reach
    // bi_casechg with 1 to 4, stat through filesize reach bi_stat with 0 to 4, and now through
    // clock reach bi_time with 0 to 3.
    interp::generalBuiltins = {BuiltIns, BuiltinVars, BuiltinCons};
    // The back-tick operand runs its command through syscall, which captures the command's
    // standard output through a pipe.
    interp::syscallHook = syscall;
    // BI_Cleanup closes every open script file and returns false if flushing or closing any of
    // them failed. A second run finds nothing open.
    interp::cleanupHook = BI_Cleanup;
    // The lambda runs once during static initialisation. Its result only gives the constant
    // something to hold.
    return true;
}();

}  // namespace

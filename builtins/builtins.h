// The general built-in library: its three registration tables and the globals bound to script variables.
#pragma once

#include "interp/zarn.h"

// The function table: 99 rows and a terminator row (type 'v', empty name, no handler).
extern Function BuiltIns[];
// The variable table: ERROR, EOF, FS, VS, FMT, TickTock and a terminator row without bound global.
extern Variable BuiltinVars[];
// The constant table: true, false, null, nil, SEEK_SET, SEEK_CUR, SEEK_END, PI and a terminator with an empty name.
extern Constant BuiltinCons[];

// Globals bound to the script variables of BuiltinVars (bi_ERR, behind ERROR, lives in the interpreter).
extern Variant bi_EOF;            // EOF: the integer -1, read-only
extern Variant bi_FS;             // FS: separator print writes between the elements of a list
extern Variant bi_VS;             // VS: separator print writes before every scalar argument but the first
extern Variant bi_FMT;            // FMT: format print writes a float with, "%8.4f" at start
extern Variant ticktockInterval;  // TickTock: milliseconds measured by the last tick or tock, read-only

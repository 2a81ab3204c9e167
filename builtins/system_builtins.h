// The system half of the general built-ins: file handles, the file system, console input, time and
// interpreter control, with the few plain functions the interpreter and the shell call.
#pragma once

#include <cstdio>

class DataVar;
class Variant;
class Stak;

// ---------------------------------------------------------------- script file handles
//
// Handles are positions in one process-wide table of streams, handed out in order by fopen and never
// reused; a closed handle keeps its (empty) slot for good.

Variant bi_fopen(Stak* args, int selector);    // fopen(name, mode): the new handle, or -1
Variant bi_fclose(Stak* args, int selector);   // fclose(handle): 0
Variant bi_fOK(Stak* args, int selector);      // fOK(handle): 1 when valid and open, else 0
Variant bi_rewind(Stak* args, int selector);   // rewind(handle): 0
Variant bi_fseek(Stak* args, int selector);    // fseek(handle, offset [, origin]): 0
Variant bi_fsize(Stak* args, int selector);    // fsize(handle): the size in bytes
Variant bi_fread(Stak* args, int selector);    // fread(handle, &value, n): 0; the pointee holds the bytes read
Variant bi_fwrite(Stak* args, int selector);   // fwrite(handle, value [, n]): 0
Variant bi_fprint(Stak* args, int selector);   // fprint(handle, values...): 0, binary value format
Variant bi_fscan(Stak* args, int selector);    // fscan(handle, &values...): the argument count
Variant bi_filerd(Stak* args, int selector);   // getfile(name [, binary]): the whole file
Variant bi_filewt(Stak* args, int selector);   // putfile(name, data [, binary]): 0

// Closes every open script file and empties its slot; handle numbers keep counting. A file open for writing has
// the bytes its stream still holds written first; when that or its close fails, "could not write NAME: REASON"
// goes to standard error (NAME as fopen was given it). False when that happened to any file. The interpreter calls
// it through its clean-up hook when the program ends (Zarn::closeFiles) and again from its destructor, which finds
// nothing left open.
bool BI_Cleanup();

// The stream behind a script file handle argument, after the shared handle check: throws
// VarTypeException "Not a data variable", "invalid file index." or "invalid file handle.".
std::FILE* checkedFileHandle(Variant& handle);

// ---------------------------------------------------------------- file system

Variant bi_List(Stak* args, int selector);     // ls, dir: matching names, one a line
Variant bi_glob(Stak* args, int selector);     // glob, wildcard: a list of matching names
Variant bi_stat(Stak* args, int selector);     // stat (0), exists (1), isfile (2), isdir (3), filesize (4)
Variant bi_doDir(Stak* args, int selector);    // getcwd and pwd (1), mkdir (2), rmdir (3)
Variant bi_cd(Stak* args, int selector);       // cd([dir]): the current directory afterwards
Variant bi_rename(Stak* args, int selector);   // rename(old, new): 0; never replaces an existing file
Variant bi_unlink(Stak* args, int selector);   // unlink(name): 0

// 1 when the name matches the pattern ('*' any run, '?' one character), else 0; a non-zero case flag
// compares ignoring case. The program's one file-name pattern matcher.
int wildcard_match(const char* pattern, const char* name, int caseFold);

// Turns every '\' into '/' and appends '/' unless the text already ends in one.
void preppath(DataVar& path);

// ---------------------------------------------------------------- console input and output

Variant bi_getchar(Stak* args, int selector);  // getch([handle]): a signed 8-bit character, -1 at the end
Variant bi_getline(Stak* args, int selector);  // getline, readline(handle): the next line, or -1 at the end
Variant bi_putchar(Stak* args, int selector);  // putch(value [, handle]): the byte written, or -1
Variant bi_STDIN(Stak* args, int selector);    // STDIN: a line of standard input

// ---------------------------------------------------------------- time

Variant bi_time(Stak* args, int selector);     // now (0), time (1), ctime (2), clock (3)
Variant bi_date(Stak* args, int selector);     // datetime: the time text of now
Variant bi_ticktock(Stak* args, int selector); // tick (0), tock (1)
Variant bi_sleep(Stak* args, int selector);    // sleep(milliseconds): 0

// ---------------------------------------------------------------- interpreter control and shell commands

Variant bi_die(Stak* args, int selector);      // die, exit, quit([code] [, message])
Variant bi_errcode(Stak* args, int selector);  // errcode: the exit code so far
Variant bi_eval(Stak* args, int selector);     // eval(text): the evaluated text's result
Variant bi_call(Stak* args, int selector);     // call(script, args...): 0
Variant bi_setpath(Stak* args, int selector);  // setpath(text): 0
Variant bi_getpath(Stak* args, int selector);  // getpath: the user path
Variant bi_getenv(Stak* args, int selector);   // getenv(name): the value, or "Environment variable not found"
Variant bi_system(Stak* args, int selector);   // system(command): the command's exit code
Variant bi_syscall(Stak* args, int selector);  // syscall(command): the command's standard output
Variant bi_dump(Stak* args, int selector);     // dump: prints the symbols; ""
Variant bi_TEST(Stak* args, int selector);     // TEST: a fixed self-check; "55"

// Runs the command through /bin/sh and returns what it wrote to standard output (line ends read as
// "\n"), the empty string when it wrote nothing, or "no output" when the output cannot be captured.
// The output comes through a pipe: no file is made or touched. The back-tick operand uses it.
DataVar syscall(const char* command);

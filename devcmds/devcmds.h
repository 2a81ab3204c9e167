// The device command built-ins: registration tables, module state, interface errors, user command lists, the
// after-command displays, the buffer dump and the device error callback.
#pragma once

#include "device/device.h"
#include "interp/zarn.h"

// ---- registration tables (start-up registers them on the one interpreter)

// The device built-in functions; a row with a null handler ends the table. Registered after the general built-ins.
extern Function tolvopers[];
// The device script variables (autoshow, showtime, cdb0 ... cdb15, pktsize, blksize, endian, cmdlist, lastcdb); a
// row with null storage ends the table. Registered after the application variables.
extern Variable vars[];
// The device constants (ON, OFF, on, off, BIG, LITTLE, BYTE, WORD, TRIP, QUAD); a row with an empty name ends the
// table. Registered last.
extern Constant cons[];

// ---- module state, alive until exit

// The name of the command-list file; start-up sets it to the data directory followed by "commandset".
extern DataVar cmdfile;
// The user-command table: a hash from command name to [comment, parameter count, elements..., direction text].
// Script variable `cmdlist`.
extern Variant cmdhash;
// The result of the last command a device built-in sent.
extern CmdRet cs;
// Bytes at the start of the read buffer that the last data-in command or buffer operation marked as filled.
extern int last_size;
extern Variant gBlockSize;   // blksize: integer 2048 at start
// Sets blksize by the current unit's device type, as every selection of a unit does (dev, start-up, the window's
// Target Device menu): 512 for a disk (type 0), 2048 for any other.
void setBlockSizeForUnit();
extern Variant gPacketSize;  // pktsize: integer 32 at start
extern Variant gEndian;      // endian: integer 0 (BIG) at start
// Read-only script variable `lastcdb`: integer 0 until start-up makes it refer (without owning) to the device
// interface's list of the last CDB bytes: `lastcdb.refer(&tap->lastCdb)`.
extern Variant lastcdb;
// The CDB bytes of makecdb, sendcdb and showcdb: script variables cdb0 ... cdb15.
extern Variant uCDB0, uCDB1, uCDB2, uCDB3, uCDB4, uCDB5, uCDB6, uCDB7;
extern Variant uCDB8, uCDB9, uCDBa, uCDBb, uCDBc, uCDBd, uCDBe, uCDBf;
// The CDB length of sendcdb and the number of bytes showcdb prints; makecdb sets it to its argument count.
extern int userCDBsize;
// Position in the symbol table of the script function chosen with on_error; 0 when none is chosen.
extern int onErrorFunctionIndex;

// ---- interface errors

// An error in how a device built-in was called or configured. It carries no data: the reason was already written
// to standard output by interfaceError.
class ui_error {};

// Writes " Program Interface error - %s\n" with the reason to standard output (not through display) and throws
// ui_error.
[[noreturn]] void interfaceError(const char* reason);

// ---- user command lists

// Reads the file named by cmdfile into cmdhash: a command of the same name is replaced in its place, new ones are
// added at the end, the others stay. A file that cannot be opened is passed over quietly without `report`; with
// it, "File not found: " and the name are reported as an interface error. VarTypeException "Not a hash
// variable." when cmdhash does not hold a hash.
void LoadCommandFile(bool report);
// Writes cmdhash to cmdfile in the command-list format, one line per entry, replacing the file only once the whole
// table is written. False when the file cannot be opened or written: "Could not write %s: <reason>\n" is then
// printed and the old file stays whole. VarTypeException "Not a hash variable." (before the file is touched).
bool SaveCommandFile();
// Runs the user command `name` of cmdhash with the words of `args` (the rest of the typed line, words separated
// by single blanks) and returns the target status as an integer. Interface errors: "Parameter count mismatch",
// "cdb value overflow: " and the word.
Variant exeCmdList(DataVar name, DataVar args);
// Fills one parameter field of a command's element list: the word (0x hexadecimal and leading-0 octal accepted)
// as an unsigned 32-bit value, most significant byte first, into elements position ... position + width - 1.
// Interface error "cdb value overflow: " and the word when the value needs more than width bytes.
void loadcdb(ListVar& cdb, DataVar value, int width, int position);
// Writes the low 8 bits of each element's number into CDB byte i, for at most the 16 bytes of a CDB.
// StrngTypeException "Invalid  element" for an element without text.
void SetCDB(CDB& cdb, ListVar& list);

// ---- after-command displays and the buffer dump

// Selector of the buffer handlers: 1 the read buffer ibuf, 0 the write buffer obuf.
enum RDWT : int { WT = 0, RD = 1 };

// After a data-in command (result in cs): prints the sense or the time and dumps min(length, bytes) bytes of the
// read buffer as autoshow and showtime ask, unless a script runs; last_size becomes length, or the sense length
// when the sense was printed.
void dataInDisplay(int length);
// The same, dumping at most `arrived` bytes: for a command whose cs byte count is not the bytes that came (MODE
// SENSE counts what its header claims).
void dataInDisplay(int length, int arrived);
// After a command without data in (result in cs): the sense or the time as autoshow and showtime ask, unless a
// script runs; nothing for the refused write (134). last_size is left.
void noDataDisplay();

// The dump text of `amount` bytes from `index` (counted from the data pointer) as a string value, or the integer 1
// when the range check fails (its report printed).
Variant printbuffer(Buffer* buffer, int index, long amount);
// Prints the dump of the chosen buffer through display: 0, or 1 when the range check fails.
int showbuffer(RDWT which, int index, int amount);

// ---- the device error callback

// Installed in Intf::errorCallback by on_error: runs the chosen script function's stored body through
// Zarn::exeFunction on pInterp; nothing when none is chosen or the choice no longer names it.
void ErrorCallback();

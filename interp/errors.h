// The interpreter's error codes, their fixed messages and its four exception types.
#pragma once

#include "values/strng.h"
#include "values/vardata.h"

// The interpreter's error codes; em[] holds the message of each, in this order.
enum errs {
    ERR_UNEXPECTED_EOF = 0,      // "Unexpected end of file"
    ERR_UNRECOGNIZED = 1,        // "Unrecognized"
    ERR_DUPLICATE = 2,           // "Duplicate identifier"
    ERR_UNDECLARED = 3,          // "Undeclared identifier"
    ERR_SYNTAX = 4,              // "Syntax Error"
    ERR_BRACES = 5,              // "Unmatched Braces"
    ERR_PARENS = 6,              // "Unmatched Parens"
    ERR_MISSING = 7,             // "Missing"
    ERR_NOT_FUNCTION = 8,        // "Not a function"
    ERR_MISPLACED_BREAK = 9,     // "Misplaced break" (no construct raises it)
    ERR_OUT_OF_PLACE = 10,       // "Out of place"
    ERR_UNEXPECTED = 11,         // "Unexpected"
    ERR_NOT_IDENTIFIER = 12,     // "Not an identifer" (no construct raises it)
    ERR_MISMATCHED_ARGS = 13,    // "Mismatched arguments"
    ERR_DIVIDE_BY_ZERO = 14,     // "Divide by zero"
    ERR_INVALID_CONSTANT = 15,   // "Invalid constant"
    ERR_INVALID_OPERATION = 16,  // "Invalid operation" (no construct raises it)
    ERR_NO_MAIN = 17,            // "No main function"
    ERR_FILE_NOT_FOUND = 18,     // "File not found"
    ERR_IF_SYMBOL = 19,          // "Symbol not defined in #if statement:"
    ERR_BAD_PARAM = 20,          // "Bad param in function call"
    ERR_GLOBAL_FUNCTIONS = 21,   // "Can only declare functions at global level" (no construct raises it)
    ERR_TOO_FEW_PARAMS = 22,     // "Too few parameters in function call"
    ERR_WRONG_PARAM_COUNT = 23,  // "Wrong number of parameters in function call"
    ERR_INTERNAL = 24,           // "Internal program error" (no construct raises it)
};

inline constexpr int kErrorCount = 25;

// The message of each error code, in code order, followed by a null entry.
extern const char* const em[kErrorCount + 1];

// An interpreter error. The message and the location are taken when the exception is made: the location is
// "input" while no file is being read (filenumber below 0), else "file " and the name of filenames[filenumber].
// A line of 0 is not yet known (the expression level stamps it); a negative line means the error has none.
class ZaException {
public:
    errs code;
    int line;
    DataVar detail;
    DataVar message;
    DataVar location;

    ZaException(errs code, int line, DataVar detail);
};

// A user break, with the line of the token about to be read and the location (made as ZaException's).
class ZaBreakException {
public:
    int line;
    DataVar location;

    explicit ZaBreakException(int line);
};

// The end of a script by die, exit or quit, with their message (the exit code in decimal when none was given).
class ZaExitException {
public:
    Strng message;

    explicit ZaExitException(const Strng& message) : message(message) {}
};

// The interpreter's internal error; it carries nothing.
class ProgrammingGoof {};

namespace interp {

// The location text of an error made now: "input", or "file " and the name of the file being read.
DataVar currentLocation();

// Prints "\n @@@ Internal Error @@@ %s\n" with the text on standard output (not through display) and throws
// ProgrammingGoof.
[[noreturn]] void internalError(const char* text);

}  // namespace interp

// The interpreter's error messages and the construction of its exceptions.
#include "interp/errors.h"

#include "gen/display.h"
#include "interp/text_helpers.h"
#include "interp/zarn.h"

// The entries must stay in the order of the errs codes, since ZaException indexes this array by
// code.
const char* const em[kErrorCount + 1] = {
    "Unexpected end of file",
    "Unrecognized",
    "Duplicate identifier",
    "Undeclared identifier",
    "Syntax Error",
    "Unmatched Braces",
    "Unmatched Parens",
    "Missing",
    "Not a function",
    "Misplaced break",
    "Out of place",
    "Unexpected",
    "Not an identifer",
    "Mismatched arguments",
    "Divide by zero",
    "Invalid constant",
    "Invalid operation",
    "No main function",
    "File not found",
    "Symbol not defined in #if statement:",
    "Bad param in function call",
    "Can only declare functions at global level",
    "Too few parameters in function call",
    "Wrong number of parameters in function call",
    "Internal program error",
    nullptr,
};

namespace interp {

DataVar currentLocation() {
    // A filenumber outside filenames, such as -1 between runs, gives "input".
    if (filenumber < 0 || filenumber >= static_cast<int>(filenames.size())) return DataVar("input");
    return stringValue("file " + bytesOf(filenames[filenumber]));
}

void internalError(const char* text) {
    // ProgrammingGoof is caught by the entry points' catch-all, which prints nothing more.
    notice(stdout, "\n @@@ Internal Error @@@ %s\n", text);
    throw ProgrammingGoof();
}

}  // namespace interp

ZaException::ZaException(errs code, int line, DataVar detail)
    : code(code), line(line), detail(detail), message(em[code]), location(interp::currentLocation()) {}

ZaBreakException::ZaBreakException(int line) : line(line), location(interp::currentLocation()) {}

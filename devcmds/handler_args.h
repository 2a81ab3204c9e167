// Argument and setting readings shared by the device built-in handlers of this folder.
#pragma once

#include <string>

#include "values/vartype.h"

namespace devcmds {

// The scalar an argument holds; VarTypeException "Not a data variable" for a list, a hash, a pointer or nil.
DataVar& scalarArg(Variant& value);
// The text of a scalar argument; StrngTypeException "Invalid  element" for a value without text.
std::string textArg(Variant& value);
// The low 32 bits of a scalar argument's integer reading.
int intArg(Variant& value);
// The full 64-bit integer reading of a scalar argument, for sizes and counts that must not be cut to 32 bits.
long long wideArg(Variant& value);
// The integer a setting variable (autoshow, showtime, blksize, ...) holds now, read through its text.
int settingInt(Variant& setting);

}  // namespace devcmds
